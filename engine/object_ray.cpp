/*
 * Carries a world-space ray into an object's local frame, rejects it cheaply against the box, and
 * turns a local hit back into a world distance and normal. RayMeetsObjectBox comes first: the
 * local ray it fills is the input that WorldHitDistance, UpAxisHit and TriangleHit expect.
 * Distances found in the local frame are not comparable between objects, which is why the hit
 * functions measure again in world space. The remaining functions prepare the box matrix for the
 * view test and pass a box to the renderer.
 */
#include "engine/object_ray.h"

#include <cfloat>

#include "engine/bound_box.h"
#include "engine/camera.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"

bool RayMeetsObjectBox(ray_c& _local, float& _box_distance, const ray_c& _ray, const bound_box_c& _box,
                       const matrix4x3_c& _to_local, float _max_distance)
{
    MulVector3Matrix4x3(_local.origin, _ray.origin, _to_local);
    // The first and last corners are taken as opposite ends of the box, so their midpoint is the
    // sphere's centre and half their distance its radius.
    const vector3_c& low = _box.GetCorner(0);
    const vector3_c& high = _box.GetCorner(bound_box_c::kCornerCount - 1);
    const vector3_c centre{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    // For a box from (-1,-1,-1) to (1,1,1) the radius is about 1.73, so an origin 10 from the
    // centre passes with a limit of 9 and fails with 8. The negated <= also rejects NaN, which a
    // plain > would let through. On this exit only the origin of _local has been written.
    if (!(Vector3Distance(_local.origin, centre) - Vector3Distance(low, high) * 0.5f <= _max_distance))
        return false;
    // The 3x3 part alone: a direction has no place to move.
    const vector3_c& d = _ray.direction;
    _local.direction = {d.x * _to_local[0][0] + d.y * _to_local[1][0] + d.z * _to_local[2][0],
                        d.x * _to_local[0][1] + d.y * _to_local[1][1] + d.z * _to_local[2][1],
                        d.x * _to_local[0][2] + d.y * _to_local[1][2] + d.z * _to_local[2][2]};
    NormalizeVector3(_local.direction);
    _box_distance = _box.RayTest(_local);
    // FLT_MAX is the box test's answer for a miss.
    return _box_distance < FLT_MAX;
}

float WorldHitDistance(const ray_c& _local, float _local_distance, const matrix4x3_c& _world,
                       const vector3_c& _world_origin)
{
    // The point is carried over rather than the length, because uneven scale stretches each
    // direction differently. At a uniform scale of 2, a local distance of 3 becomes 6.
    const vector3_c local_hit{_local.origin.x + _local.direction.x * _local_distance,
                              _local.origin.y + _local.direction.y * _local_distance,
                              _local.origin.z + _local.direction.z * _local_distance};
    vector3_c hit;
    MulVector3Matrix4x3(hit, local_hit, _world);
    return Vector3Distance(hit, _world_origin);
}

void UpAxisHit(float& _distance, vector3_c& _normal, const ray_c& _local, float _local_distance,
               const matrix4x3_c& _world, const matrix3x3_c& _rotation, const vector3_c& _world_origin)
{
    _distance = WorldHitDistance(_local, _local_distance, _world, _world_origin);
    // With row vectors, row 1 is the image of the local axis (0,1,0).
    _normal = {_rotation[1][0], _rotation[1][1], _rotation[1][2]};
    NormalizeVector3(_normal);
}

void TriangleHit(float& _distance, vector3_c& _normal, const ray_c& _local, float _local_distance,
                 const vector3_c& _local_normal, const matrix4x3_c& _world, const matrix3x3_c& _rotation,
                 const vector3_c& _world_origin)
{
    _distance = WorldHitDistance(_local, _local_distance, _world, _world_origin);
    // Under uneven scale _rotation has to be the inverse transpose for the normal to stay
    // perpendicular; its overall scale drops out in the normalising.
    MulVector3Matrix3x3(_normal, _local_normal, _rotation);
    NormalizeVector3(_normal);
}

bool NearestHitAhead(const primitive_set_c& _set, const ray_c& _ray, bool _two_sided, float& _distance,
                     vector3_c& _normal)
{
    const triangle_set_c* triangles = dynamic_cast<const triangle_set_c*>(&_set);
    // Anything but an indexed triangle set counts as a miss, including a strip without indices.
    if (!triangles || triangles->vertices.empty() || triangles->indices.empty())
        return false;
    const std::size_t n = triangles->vertices.size();
    float nearest = FLT_MAX;
    const triangle_c* hit = nullptr;
    for (const triangle_c& triangle : triangles->indices)
    {
        if (triangle.a >= n || triangle.b >= n || triangle.c >= n)
            continue;
        const float distance = IntersectTriangle(_ray, triangles->vertices[triangle.a].position,
                                                 triangles->vertices[triangle.b].position,
                                                 triangles->vertices[triangle.c].position, _two_sided);
        // Of the distances -2, 5 and 3 this keeps 3. A miss returns FLT_MAX and never passes the
        // second test, and on equal distances the earlier triangle stays.
        if (distance >= 0.0f && distance < nearest)
        {
            nearest = distance;
            hit = &triangle;
        }
    }
    if (!hit)
        return false;
    const vector3_c& p0 = triangles->vertices[hit->a].position;
    vector3_c e1;
    vector3_c e2;
    vector3_c normal;
    SubtractVector3(e1, triangles->vertices[hit->b].position, p0);
    SubtractVector3(e2, triangles->vertices[hit->c].position, p0);
    NormalizeVector3(CrossVector3(normal, e1, e2));
    vector3_c direction = _ray.direction;
    NormalizeVector3(direction);
    _normal = DotVector3(normal, direction) < 0.0f ? normal : -normal;
    _distance = nearest;
    return true;
}

bool IsBoxInView(bound_box_c& _box, matrix4x3_c& _box_matrix, const matrix4x3_c& _world_matrix,
                 const camera_c& _camera, std::uint32_t _parent_clip_code)
{
    // World comes before view because vectors multiply from the left. The caller gets the matrix
    // back even when the box is out of view.
    MultiplyMatrix4x3(_box_matrix, _world_matrix, _camera.GetViewMatrix());
    // Project has to run before UpdateClipCode, which is given only the parent's code and works
    // from the box's projected state.
    _box.Project(_box_matrix, _camera.GetProjection());
    return _box.UpdateClipCode(_parent_clip_code) != 0;
}

void DrawItemBox(renderer_c* _renderer, const bound_box_c& _box, const matrix4x3_c& _box_matrix)
{
    if (_renderer)
        _renderer->DrawBoundingBox(_box, {0.5f, 0.75f, 0.75f}, 0.75f, _box_matrix);
}
