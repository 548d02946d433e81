// The steps that the ray tests of scene objects with a box in their own frame share: the world ray
// carried into that frame and tried against the box's bounding sphere and the box, a hit carried
// back to a distance in world space, and the nearest triangle ahead of a ray's origin.
#pragma once

#include "base/maths.h"
#include "engine/vector_helpers.h"

class bound_box_c;
class primitive_set_c;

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

// The nearest triangle of a set that the ray meets at or beyond its origin, with the triangle's
// normal turned towards the side the ray comes from. primitive_set_c::RayHits also counts the
// triangles behind the origin, which would let a face behind the ray's origin win.
bool NearestHitAhead(const primitive_set_c& _set, const ray_c& _ray, bool _two_sided, float& _distance,
                     vector3_c& _normal);
