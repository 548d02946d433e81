#include "engine/bound_box.h"

#include <cfloat>

#include "base/file.h"

namespace
{

constexpr vector3_c kEmptyMin = {FLT_MAX, FLT_MAX, FLT_MAX};
constexpr vector3_c kEmptyMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};

vector4_c WithUnitW(const vector3_c& _v)
{
    return {_v.x, _v.y, _v.z, 1.0f};
}

// Whether _p lies inside the side of the given bit. The comparisons are strict on the near, left
// and bottom sides and not on the others.
bool IsInsideSide(std::uint32_t _side, const vector4_c& _p)
{
    switch (_side)
    {
    case CLIP_NEAR:
        return _p.z > 0.0f;
    case CLIP_LEFT:
        return -_p.w < _p.x;
    case CLIP_RIGHT:
        return _p.x <= _p.w;
    case CLIP_TOP:
        return _p.y <= _p.w;
    case CLIP_BOTTOM:
        return -_p.w < _p.y;
    default:
        return _p.z <= _p.w;
    }
}

// 0 when some side has no point inside it; otherwise 64 plus the bit of every side that has all
// points inside. Sides whose bit is in _mask count as inside without a test.
std::uint32_t ClipTest(const vector4_c* _points, int _count, std::uint32_t _mask)
{
    std::uint32_t code = CLIP_VISIBLE;
    for (std::uint32_t side = CLIP_NEAR; side <= CLIP_FAR; side <<= 1)
    {
        if (_mask & side)
        {
            code |= side;
            continue;
        }
        int inside = 0;
        for (int i = 0; i < _count; ++i)
        {
            if (IsInsideSide(side, _points[i]))
            {
                ++inside;
            }
        }
        if (inside == 0)
        {
            return 0;
        }
        if (inside == _count)
        {
            code |= side;
        }
    }
    return code;
}

// Clip corners = (corner x _model_view, 1) x _projection.
void ProjectCorners(vector4_c* _clip_corners, const vector3_c* _corners, int _count,
                    const matrix4x3_c& _model_view, const matrix4x4_c& _projection)
{
    for (int i = 0; i < _count; ++i)
    {
        vector3_c v;
        TransformVector4x3(v, _corners[i], _model_view);
        const vector4_c h = WithUnitW(v);
        TransformVector4x4(_clip_corners[i], h, _projection);
    }
}

// A parent code of CLIP_INSIDE without a test; otherwise the clip test of the points.
std::uint32_t ClipCodeUnder(std::uint32_t _parent_code, const vector4_c* _points, int _count)
{
    return _parent_code == CLIP_INSIDE ? CLIP_INSIDE : ClipTest(_points, _count, _parent_code);
}

float Component(const vector3_c& _v, int _axis)
{
    return _axis == 0 ? _v.x : _axis == 1 ? _v.y : _v.z;
}

// The distance at which the ray meets the face on the plane of _axis (0 x, 1 y, 2 z) through _a,
// spanning _a to _b in the two other coordinates (bounds included); FLT_MAX when the ray runs
// parallel to the plane, the plane lies behind the origin or the hit is off the face.
float FaceHit(int _axis, const vector3_c& _a, const vector3_c& _b, const ray_c& _ray)
{
    const float d = Component(_ray.direction, _axis);
    if (d == 0.0f)
    {
        return FLT_MAX;
    }
    const float t = (Component(_a, _axis) - Component(_ray.origin, _axis)) / d;
    if (t < 0.0f)
    {
        return FLT_MAX;
    }
    for (int other = 0; other < 3; ++other)
    {
        if (other == _axis)
        {
            continue;
        }
        const float p = Component(_ray.origin, other) + t * Component(_ray.direction, other);
        // Written so that a NaN coordinate misses.
        if (!(Component(_a, other) <= p && p <= Component(_b, other)))
        {
            return FLT_MAX;
        }
    }
    return t;
}

struct face_c
{
    int axis;
    int a;
    int b;
};

// Near z, low x, far z, high x, high y, low y: the order decides between equal distances.
constexpr face_c kFaces[6] = {{2, 0, 3}, {0, 0, 6}, {2, 4, 7}, {0, 1, 7}, {1, 2, 7}, {1, 0, 5}};

float Clamp(float _value, float _low, float _high)
{
    return _value < _low ? _low : _value > _high ? _high : _value;
}

} // namespace

// ---- box_extent_c --------------------------------------------------------------------------------

void box_extent_c::SetEmpty()
{
    minimum = kEmptyMin;
    maximum = kEmptyMax;
}

void box_extent_c::SetFromBoundBox(const bound_box_c& _box)
{
    minimum = _box.GetCorner(0);
    maximum = _box.GetCorner(7);
}

bool box_extent_c::IsValid() const
{
    return !(minimum.x > maximum.x) && !(minimum.y > maximum.y) && !(minimum.z > maximum.z);
}

box_extent_c& TransformBoxExtent(box_extent_c& _out, const box_extent_c& _extent, const matrix4x3_c& _m)
{
    bound_box_c box(_extent.minimum, _extent.maximum);
    box.Transform(_m);
    const vector4_c low = box.GetMin();
    const vector4_c high = box.GetMax();
    _out.minimum = {low.x, low.y, low.z};
    _out.maximum = {high.x, high.y, high.z};
    if (low.w != 1.0f)
    {
        DivideVector3(_out.minimum, low.w);
    }
    if (high.w != 1.0f)
    {
        DivideVector3(_out.maximum, high.w);
    }
    return _out;
}

// ---- bound_box_c ---------------------------------------------------------------------------------

bound_box_c::bound_box_c()
{
    Set(kEmptyMin, kEmptyMax);
}

bound_box_c::bound_box_c(const vector3_c& _min, const vector3_c& _max)
{
    Set(_min, _max);
}

void bound_box_c::Set(const vector3_c& _min, const vector3_c& _max)
{
    for (int i = 0; i < kCornerCount; ++i)
    {
        corners[i] = {(i & 1) ? _max.x : _min.x, (i & 2) ? _max.y : _min.y, (i & 4) ? _max.z : _min.z};
        clip_corners[i] = WithUnitW(corners[i]);
    }
    clip_code = 0;
}

vector4_c bound_box_c::GetMin() const
{
    vector4_c result = clip_corners[0];
    for (int i = 1; i < kCornerCount; ++i)
    {
        const vector4_c& c = clip_corners[i];
        result = {c.x < result.x ? c.x : result.x, c.y < result.y ? c.y : result.y,
                  c.z < result.z ? c.z : result.z, c.w < result.w ? c.w : result.w};
    }
    return result;
}

vector4_c bound_box_c::GetMax() const
{
    vector4_c result = clip_corners[0];
    for (int i = 1; i < kCornerCount; ++i)
    {
        const vector4_c& c = clip_corners[i];
        result = {c.x > result.x ? c.x : result.x, c.y > result.y ? c.y : result.y,
                  c.z > result.z ? c.z : result.z, c.w > result.w ? c.w : result.w};
    }
    return result;
}

void bound_box_c::Transform(const matrix4x3_c& _m)
{
    for (int i = 0; i < kCornerCount; ++i)
    {
        vector3_c v;
        TransformVector4x3(v, corners[i], _m);
        clip_corners[i] = WithUnitW(v);
    }
    clip_code = 0;
}

void bound_box_c::Project(const matrix4x3_c& _model_view, const matrix4x4_c& _projection)
{
    ProjectCorners(clip_corners, corners, kCornerCount, _model_view, _projection);
    clip_code = 0;
}

std::uint32_t bound_box_c::UpdateClipCode(std::uint32_t _parent_code)
{
    clip_code = ClipCodeUnder(_parent_code, clip_corners, kCornerCount);
    return clip_code;
}

float bound_box_c::RayTest(const ray_c& _ray) const
{
    float nearest = FLT_MAX;
    for (const face_c& face : kFaces)
    {
        const float t = FaceHit(face.axis, corners[face.a], corners[face.b], _ray);
        if (t < nearest)
        {
            nearest = t;
        }
    }
    return nearest;
}

vector3_c bound_box_c::ClosestPoint(const vector3_c& _point) const
{
    const vector3_c& low = corners[0];
    const vector3_c& high = corners[7];
    return {Clamp(_point.x, low.x, high.x), Clamp(_point.y, low.y, high.y), Clamp(_point.z, low.z, high.z)};
}

ofs_file_c& operator<<(ofs_file_c& _file, const bound_box_c& _box)
{
    const vector3_c& low = _box.GetCorner(0);
    const vector3_c& high = _box.GetCorner(7);
    return _file << low.x << low.y << low.z << high.x << high.y << high.z;
}

ifs_file_c& operator>>(ifs_file_c& _file, bound_box_c& _box)
{
    vector3_c low = _box.GetCorner(0);
    vector3_c high = _box.GetCorner(7);
    _file >> low.x >> low.y >> low.z >> high.x >> high.y >> high.z;
    _box.Set(low, high);
    return _file;
}

// ---- bound_rect_c --------------------------------------------------------------------------------

bound_rect_c::bound_rect_c()
{
    Set(kEmptyMin, kEmptyMax);
}

bound_rect_c::bound_rect_c(const vector3_c& _a, const vector3_c& _b)
{
    Set(_a, _b);
}

void bound_rect_c::Set(const vector3_c& _a, const vector3_c& _b)
{
    corners[0] = {_a.x, _a.y, _a.z};
    corners[1] = {_b.x, _a.y, _a.z};
    corners[2] = {_a.x, _b.y, _a.z};
    corners[3] = {_b.x, _b.y, _a.z};
    for (int i = 0; i < kCornerCount; ++i)
    {
        clip_corners[i] = WithUnitW(corners[i]);
    }
    clip_code = 0;
}

void bound_rect_c::Project(const matrix4x3_c& _world, const matrix4x4_c& _view_projection)
{
    ProjectCorners(clip_corners, corners, kCornerCount, _world, _view_projection);
    clip_code = 0;
}

std::uint32_t bound_rect_c::UpdateClipCode(std::uint32_t _parent_code)
{
    clip_code = ClipCodeUnder(_parent_code, clip_corners, kCornerCount);
    return clip_code;
}
