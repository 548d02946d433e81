// The steps that scene objects with a box in their own frame share. Their ray tests: the world ray
// carried into that frame and tried against the box's bounding sphere and the box, a hit carried
// back to a distance and a normal in world space, and the nearest triangle ahead of a ray's origin.
// Their frame: the view test of the box and its debug draw.
#pragma once

#include <cstdint>

#include "base/maths.h"
#include "base/vector_helpers.h"

class bound_box_c;
class camera_c;
class primitive_set_c;
class renderer_c;

// Carries the world ray into the object's frame by _to_local, the direction by the same matrix (so
// that an unevenly scaled object is hit where it is) and then normalised, and tries the box.
// False when the box's bounding sphere lies farther than _max_distance from the origin (or that
// distance is not a number) or when the ray misses the box; otherwise _box_distance is where the
// local ray meets the box.
bool RayMeetsObjectBox(ray_c& _local, float& _box_distance, const ray_c& _ray, const bound_box_c& _box,
                       const matrix4x3_c& _to_local, float _max_distance);

// The point _local_distance along the local ray, carried to world space by _world, measured from
// _world_origin.
float WorldHitDistance(const ray_c& _local, float _local_distance, const matrix4x3_c& _world,
                       const vector3_c& _world_origin);

// A hit _local_distance along the local ray that faces the object's up axis: the distance as
// WorldHitDistance gives it, and the second row of the world rotation, at unit length, as the normal.
void UpAxisHit(float& _distance, vector3_c& _normal, const ray_c& _local, float _local_distance,
               const matrix4x3_c& _world, const matrix3x3_c& _rotation, const vector3_c& _world_origin);
// A triangle hit _local_distance along the local ray: the distance as WorldHitDistance gives it, and
// the triangle's local normal turned by the world rotation and brought to unit length.
void TriangleHit(float& _distance, vector3_c& _normal, const ray_c& _local, float _local_distance,
                 const vector3_c& _local_normal, const matrix4x3_c& _world, const matrix3x3_c& _rotation,
                 const vector3_c& _world_origin);

// The nearest triangle of a set that the ray meets at or beyond its origin, with the triangle's
// normal turned towards the side the ray comes from. primitive_set_c::RayHits also counts the
// triangles behind the origin, which would let a face behind the ray's origin win.
bool NearestHitAhead(const primitive_set_c& _set, const ray_c& _ray, bool _two_sided, float& _distance,
                     vector3_c& _normal);

// Box matrix = world matrix x the camera's view matrix; the box's corners carried by it and the
// camera's projection and tested against the parent's clip code. False when the box is outside.
bool IsBoxInView(bound_box_c& _box, matrix4x3_c& _box_matrix, const matrix4x3_c& _world_matrix,
                 const camera_c& _camera, std::uint32_t _parent_clip_code);

// The debug draw of an object's box; nothing without a renderer.
void DrawItemBox(renderer_c* _renderer, const bound_box_c& _box, const matrix4x3_c& _box_matrix);
