/*
 * Implements indexed sets of points, lines and triangles, the projection of texture coordinates
 * onto triangles, and the ray tests. One template serves the three record types, with the Word
 * overloads giving it uniform access to their indices. For texture coordinates, ProjectTexCoords
 * gathers the corners of each triangle, ProjectPolygon projects them and mends the seam, and the
 * result is written back to the vertices. The ray tests share one convention: FLT_MAX means a
 * miss, so a search for the nearest hit can start from it.
 */
#include "engine/primitive_set.h"

#include <cfloat>
#include <cmath>
#include <numbers>

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;
// Neighbouring u values further apart than this are taken to straddle the seam.
constexpr float kSeamGap = 0.8125f;
// Determinants closer to zero than this count as a ray parallel to the triangle.
constexpr float kParallel = 0.00001f;

// Index word _k of a record.
std::uint32_t& Word(std::uint32_t& _record, std::uint32_t)
{
    return _record;
}
std::uint32_t Word(const std::uint32_t& _record, std::uint32_t)
{
    return _record;
}
std::uint32_t& Word(line_c& _record, std::uint32_t _k)
{
    // Any _k other than 0 selects b; the loops in the template pass only values below K.
    return _k == 0 ? _record.a : _record.b;
}
std::uint32_t Word(const line_c& _record, std::uint32_t _k)
{
    return _k == 0 ? _record.a : _record.b;
}
std::uint32_t& Word(triangle_c& _record, std::uint32_t _k)
{
    return _k == 0 ? _record.a : _k == 1 ? _record.b : _record.c;
}
std::uint32_t Word(const triangle_c& _record, std::uint32_t _k)
{
    return _k == 0 ? _record.a : _k == 1 ? _record.b : _record.c;
}

// -atan2(_a, _b) brought into [0, 2 pi); 0 at the pole where both are 0.
float Heading(float _a, float _b)
{
    if (_a == 0.0f && _b == 0.0f)
        return 0.0f;
    float angle = -std::atan2(_a, _b);
    // atan2 covers -pi to pi, so the negated angle needs a full turn added when it is negative.
    // For (1, 0) the angle is -pi/2 and becomes 3 pi/2.
    if (angle < 0.0f)
        angle += kTwoPi;
    return angle;
}

// The axis that the cubic projection uses for a polygon: the largest component of its normal, z
// winning ties with the leader.
std::uint32_t CubicAxis(const vector3_c* _positions)
{
    vector3_c e1;
    vector3_c e2;
    vector3_c n;
    // Only the first three positions are read, so the polygon should be flat. The normal needs no
    // unit length, since its components are only compared with each other.
    SubtractVector3(e1, _positions[1], _positions[0]);
    SubtractVector3(e2, _positions[2], _positions[0]);
    CrossVector3(n, e1, e2);
    const float x = std::fabs(n.x);
    const float y = std::fabs(n.y);
    const float z = std::fabs(n.z);
    // A tie between x and y goes to x: the normal (1,1,0) gives x, while (1,0,1) and (0,1,1) give
    // z. A degenerate polygon with a zero normal also ends at z.
    if (x >= y && x > z)
        return texture_axis_x;
    if (y > x && y > z)
        return texture_axis_y;
    return texture_axis_z;
}

void ProjectPlanar(vector2_c& _uv, const vector3_c& _r, const vector3_c& _size, std::uint32_t _axis)
{
    // The size spans one texture around the centre, and v runs downwards. With a size of 4, the
    // offsets -2 and 2 along u give 0 and 1, while along v they give 1 and 0.
    switch (_axis)
    {
    case texture_axis_x:
        _uv = {_r.z / _size.z + 0.5f, 0.5f - _r.y / _size.y};
        break;
    case texture_axis_y:
        _uv = {_r.x / _size.x + 0.5f, 0.5f - _r.z / _size.z};
        break;
    default:
        _uv = {_r.x / _size.x + 0.5f, 0.5f - _r.y / _size.y};
        break;
    }
}

void ProjectCylindrical(vector2_c& _uv, const vector3_c& _r, const texture_layer_def_c& _layer)
{
    float angle;
    float height;
    float size;
    switch (_layer.axis)
    {
    case texture_axis_x:
        angle = Heading(_r.z, -_r.y);
        height = _r.x;
        size = _layer.size.x;
        break;
    case texture_axis_y:
        angle = Heading(-_r.x, _r.z);
        height = _r.y;
        size = _layer.size.y;
        break;
    default:
        angle = Heading(-_r.x, -_r.y);
        height = _r.z;
        size = _layer.size.z;
        break;
    }
    // The angle is measured around the axis and the height along it. An angle of 3 pi/2 gives u =
    // 0.25 * widthWrap; v is not multiplied by a wrap count.
    _uv = {(1.0f - angle / kTwoPi) * _layer.widthWrap, 0.5f - height / size};
}

void ProjectSpherical(vector2_c& _uv, const vector3_c& _r, const texture_layer_def_c& _layer)
{
    float a;
    float b;
    float c;
    // In each case b is the coordinate along the pole, while a and c span the equator's plane.
    switch (_layer.axis)
    {
    case texture_axis_x:
        a = _r.z;
        b = _r.x;
        c = -_r.y;
        break;
    case texture_axis_y:
        a = -_r.x;
        b = _r.y;
        c = _r.z;
        break;
    default:
        a = -_r.x;
        b = _r.z;
        c = -_r.y;
        break;
    }
    float longitude = 0.0f;
    float latitude;
    // On the pole line the longitude is undefined and the division below would be by zero, so the
    // longitude stays 0 and the latitude is a quarter turn up or down. The centre itself counts as
    // lying on the equator.
    if (a == 0.0f && c == 0.0f)
        latitude = b == 0.0f ? 0.0f : b > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
    else
    {
        longitude = Heading(a, c);
        latitude = std::atan(b / std::sqrt(a * a + c * c));
    }
    // Only the direction from the centre matters here, not the layer's size. With a = 1, b = 1 and
    // c = 0 the latitude is pi/4, which gives v = 0.25 * heightWrap.
    _uv = {(1.0f - longitude / kTwoPi) * _layer.widthWrap, (0.5f - latitude / kPi) * _layer.heightWrap};
}

// Moves u[_to] by one wrap towards u[_from] when the two lie a seam apart.
void MendSeam(vector2_c* _uvs, std::uint32_t _from, std::uint32_t _to, float _wrap)
{
    // With a wrap of 1, going from 0.95 to 0.05 gives d = -0.9, so the second value becomes 1.05.
    // The edge then crosses the seam directly instead of running back over the whole texture.
    const float d = _uvs[_to].x - _uvs[_from].x;
    if (std::fabs(d) >= kSeamGap)
        _uvs[_to].x += d >= 0.0f ? -_wrap : _wrap;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// primitive_set_c

primitive_set_c::~primitive_set_c() {}

void primitive_set_c::ProjectTexCoords(std::uint32_t, const texture_layer_def_c&) {}

bool primitive_set_c::RayHits(float&, vector3_c&, const ray_c&, bool) const
{
    return false;
}

template <class T, std::uint32_t K>
std::uint32_t indexed_primitive_set_c<T, K>::GetPrimitiveCount(std::uint32_t _kind) const
{
    // Kind 0 accepts any set; otherwise the kind must equal the number of corners per primitive.
    if (_kind != 0 && _kind != K)
        return 0;
    if (!indices.empty())
        return static_cast<std::uint32_t>(indices.size());
    const std::size_t n = vertices.size();
    // Without this check the unsigned subtraction below would wrap round for short sets. Five
    // vertices without indices make 5 - 2 = 3 triangles.
    if (n < K)
        return 0;
    // A strip: every vertex after the first K - 1 ends one primitive.
    return static_cast<std::uint32_t>(n - (K - 1));
}

template <class T, std::uint32_t K> bool indexed_primitive_set_c<T, K>::Validate() const
{
    const std::size_t n = vertices.size();
    // Without indices the set is a strip, which must be either empty or long enough for one
    // primitive.
    if (indices.empty())
        return n == 0 || n >= K;
    if (n == 0)
        return false;
    for (const T& record : indices)
        for (std::uint32_t k = 0; k < K; ++k)
            if (Word(record, k) >= n)
                return false;
    return true;
}

template <class T, std::uint32_t K>
void indexed_primitive_set_c<T, K>::RemapIndices(const std::vector<std::uint32_t>& _table)
{
    if (vertices.empty() || indices.empty())
        return;
    const std::size_t n = vertices.size();
    // Thrown before any index has changed, so the set is still intact when the caller catches it.
    if (_table.size() < n)
        throw std::invalid_argument("void primitive_set_c::RemapIndices(const std::vector<std::uint32_t>&)");

    // The passes run over v = 0, 1, 2, ... and replace the values equal to v by table[v]. A value
    // x therefore becomes table[x] at pass x; when that is above x, pass table[x] is still to come
    // and takes it further; when it is at or below x, no later pass sees it again. So each value
    // ends at the end of its rising chain x -> table[x] -> ..., which final[] holds, filled from
    // the top down so that every rising step finds its target already done. A table that never
    // maps up (the welding map) makes this a single lookup.
    std::vector<std::uint32_t> final(n);
    // Counts from n - 1 down to 0; testing before the decrement keeps the unsigned counter from
    // wrapping.
    for (std::size_t v = n; v-- > 0;)
    {
        const std::uint32_t target = _table[v];
        // With the table {2, 1, 3, 3}, final[3] = 3, final[2] = 3 and final[1] = 1, and final[0]
        // follows 2 to reach 3. A target at or beyond n has no table entry and ends the chain.
        final[v] = target > v && target < n ? final[target] : target;
    }
    for (T& record : indices)
        for (std::uint32_t k = 0; k < K; ++k)
        {
            std::uint32_t& index = Word(record, k);
            // An index that was already out of range is left as it is, since final[] has no entry
            // for it.
            if (index < n)
                index = final[index];
        }
}

// The template's member bodies live in this source file, so other files can link only against the
// types instantiated here. A new record type needs its own line and a pair of Word overloads.
template class indexed_primitive_set_c<std::uint32_t, 1>;
template class indexed_primitive_set_c<line_c, 2>;
template class indexed_primitive_set_c<triangle_c, 3>;

// ---------------------------------------------------------------------------------------------
// triangle_set_c

void triangle_set_c::ProjectTexCoords(std::uint32_t _set, const texture_layer_def_c& _projection)
{
    // _set indexes a fixed array inside each vertex, so it is checked before any vertex is
    // touched.
    if (vertices.empty() || indices.empty() || _set >= vertex_c::kMaxTexCoordSets ||
        _projection.projection == texture_projection_none)
        return;
    const std::size_t n = vertices.size();
    for (const triangle_c& triangle : indices)
    {
        const std::uint32_t corners[3] = {triangle.a, triangle.b, triangle.c};
        if (corners[0] >= n || corners[1] >= n || corners[2] >= n)
            continue;
        vector3_c positions[3];
        vector2_c uvs[3];
        for (int k = 0; k < 3; ++k)
        {
            positions[k] = vertices[corners[k]].position;
            // The present coordinates are loaded first because ProjectPolygon returns without
            // writing for some projections; the loop below then stores them back unchanged.
            uvs[k] = vertices[corners[k]].texCoords[_set];
        }
        ProjectPolygon(uvs, positions, 3, _projection);
        for (int k = 0; k < 3; ++k)
            vertices[corners[k]].texCoords[_set] = uvs[k];
    }
}

bool triangle_set_c::RayHits(float& _distance, vector3_c& _normal, const ray_c& _ray, bool _two_sided) const
{
    if (vertices.empty() || indices.empty())
        return false;
    const std::size_t n = vertices.size();
    float nearest = FLT_MAX;
    const triangle_c* hit = nullptr;
    for (const triangle_c& triangle : indices)
    {
        // A set read from a file may point past its vertices; such a triangle has no place.
        if (triangle.a >= n || triangle.b >= n || triangle.c >= n)
            continue;
        const float distance =
            IntersectTriangle(_ray, vertices[triangle.a].position, vertices[triangle.b].position,
                              vertices[triangle.c].position, _two_sided);
        // There is no lower bound, so a triangle behind the origin can win: of -2 and 5 this keeps
        // -2. NearestHitAhead is the search that looks only forward.
        if (distance < nearest)
        {
            nearest = distance;
            hit = &triangle;
        }
    }
    if (!hit)
        return false;

    // The normal is worked out once, for the winning triangle only, and not for every candidate.
    const vector3_c& p0 = vertices[hit->a].position;
    vector3_c e1;
    vector3_c e2;
    vector3_c normal;
    SubtractVector3(e1, vertices[hit->b].position, p0);
    SubtractVector3(e2, vertices[hit->c].position, p0);
    CrossVector3(normal, e1, e2);
    NormalizeVector3(normal);
    vector3_c direction = _ray.direction;
    NormalizeVector3(direction);
    // A normal pointing against the ray is kept and any other is flipped, so the result faces the
    // side the ray comes from whatever the winding.
    if (DotVector3(normal, direction) < 0.0f)
        _normal = normal;
    else
        _normal = {-normal.x, -normal.y, -normal.z};
    _distance = nearest;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Free functions

float IntersectTriangle(const ray_c& _ray, const vector3_c& _p0, const vector3_c& _p1, const vector3_c& _p2,
                        bool _two_sided)
{
    // Solves origin + t * direction = p0 + u * e1 + v * e2 by the Möller-Trumbore method. For the
    // triangle (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25, 0.25, 1) along (0,0,-1), det is 1,
    // u and v are 0.25 and t is 1.
    vector3_c e1;
    vector3_c e2;
    vector3_c pv;
    vector3_c s;
    vector3_c q;
    SubtractVector3(e1, _p1, _p0);
    SubtractVector3(e2, _p2, _p0);
    CrossVector3(pv, _ray.direction, e2);
    const float det = DotVector3(e1, pv);
    SubtractVector3(s, _ray.origin, _p0);
    CrossVector3(q, s, e1);
    if (_two_sided)
    {
        // Either sign of the determinant is accepted here, so both faces can be hit; only
        // near-parallel rays drop out.
        if (det > -kParallel && det < kParallel)
            return FLT_MAX;
        const float inv = 1.0f / det;
        const float u = DotVector3(s, pv) * inv;
        // The negated form also turns a NaN into a miss.
        if (!(u >= 0.0f && u <= 1.0f))
            return FLT_MAX;
        const float v = DotVector3(_ray.direction, q) * inv;
        if (!(v >= 0.0f && u + v <= 1.0f))
            return FLT_MAX;
        // This can be negative for a triangle behind the origin, and it counts in lengths of the
        // ray's direction, so it is a true distance only for a unit direction.
        return DotVector3(e2, q) * inv;
    }
    // A negative determinant means that the ray meets the back face. Along (0,0,1) the example
    // triangle above gives det = -1 and is missed.
    if (!(det >= kParallel))
        return FLT_MAX;
    const float u = DotVector3(s, pv);
    // u and v are still multiplied by det here, so they are compared with det instead of 1. The
    // division is then needed only for a real hit.
    if (!(u >= 0.0f && u <= det))
        return FLT_MAX;
    const float v = DotVector3(_ray.direction, q);
    if (!(v >= 0.0f && u + v <= det))
        return FLT_MAX;
    return DotVector3(e2, q) / det;
}

void ProjectPolygon(vector2_c* _uvs, const vector3_c* _positions, std::uint32_t _count,
                    const texture_layer_def_c& _projection)
{
    const std::uint32_t kind = _projection.projection;
    // The range test relies on planar being the lowest and cubic the highest of the accepted
    // kinds. Three positions are the least that CubicAxis can work with.
    if (_count < 3 || kind < texture_projection_planar || kind > texture_projection_cubic)
        return;
    // An axis beyond z places nothing, rather than reading a coordinate that is not there.
    if (kind != texture_projection_cubic && _projection.axis > texture_axis_z)
        return;
    // One axis is chosen for the whole polygon, so its corners are never split between two faces
    // of the cube. The choice uses the positions before the projection's rotation is undone.
    const std::uint32_t axis = kind == texture_projection_cubic ? CubicAxis(_positions) : _projection.axis;

    for (std::uint32_t i = 0; i < _count; ++i)
    {
        vector3_c r;
        // Brings the point into the projection's frame: first relative to its centre, then turned
        // back by the negated angles. Rotations do not commute, so the order must stay, as must
        // the pairing of rotation.x with axis 1 and rotation.y with axis 0.
        SubtractVector3(r, _positions[i], _projection.center);
        RotateAboutAxis(r, 1, -_projection.rotation.x);
        RotateAboutAxis(r, 0, -_projection.rotation.y);
        RotateAboutAxis(r, 2, -_projection.rotation.z);
        switch (kind)
        {
        case texture_projection_cylindrical:
            ProjectCylindrical(_uvs[i], r, _projection);
            break;
        case texture_projection_spherical:
            ProjectSpherical(_uvs[i], r, _projection);
            break;
        // Planar and cubic both land here; cubic is a planar projection along the axis chosen
        // above.
        default:
            ProjectPlanar(_uvs[i], r, _projection.size, axis);
            break;
        }
    }

    if (kind == texture_projection_cylindrical || kind == texture_projection_spherical)
    {
        // Each corner is compared with its already mended predecessor, so a shift carries along
        // the polygon. With a wrap of 1, 0.95, 0.05, 0.1 becomes 0.95, 1.05, 1.1. The call after
        // the loop closes the ring from the last corner to the first.
        for (std::uint32_t i = 0; i + 1 < _count; ++i)
            MendSeam(_uvs, i, i + 1, _projection.widthWrap);
        MendSeam(_uvs, _count - 1, 0, _projection.widthWrap);
    }
}

// ---------------------------------------------------------------------------------------------
// Ray-test primitives

rt_primitive_c::~rt_primitive_c() {}

rt_primitive_c* rt_primitive_c::Clone() const
{
    // A derived primitive has to override Clone to be copyable; the base has nothing to copy.
    throw std::logic_error("rt_primitive_c* rt_primitive_c::Clone() const");
}

rt_plane_c::rt_plane_c(const vector3_c& _normal, float _distance)
{
    // Takes the plane as normal . p + _distance = 0 and stores it as unit normal . p = distance,
    // hence the changed sign. The normal (0,2,0) with -6 becomes (0,1,0) with 3, the plane y = 3.
    // The normal must not be zero, since its length divides.
    const float length = Vector3Length(_normal);
    normal = {_normal.x / length, _normal.y / length, _normal.z / length};
    distance = -_distance / length;
}

float rt_plane_c::Intersect(const ray_c& _ray) const
{
    const float denominator = DotVector3(normal, _ray.direction);
    // A ray parallel to the plane never meets it, and one lying within the plane is reported as a
    // miss too.
    if (denominator == 0.0f)
        return FLT_MAX;
    // For the plane y = 3, a ray from (0,5,0) along (0,-1,0) gives (3 - 5) / -1 = 2. Along (0,1,0)
    // it gives -2, which lies behind the origin and becomes a miss.
    const float t = (distance - DotVector3(normal, _ray.origin)) / denominator;
    return t >= 0.0f ? t : FLT_MAX;
}
