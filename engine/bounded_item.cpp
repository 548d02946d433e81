/*
 * Runs the shared opening of a ground item's ray test and keeps its box, placement matrix and
 * local time. RayTest refreshes the bounds, rejects rays that miss the box, then either answers
 * from the box or hands over to the derived item's PreciseRayTest.
 */
#include "engine/bounded_item.h"

#include <cfloat>

#include "engine/object_ray.h"

bounded_item_c::bounded_item_c(const char* _name, renderer_c* _renderer)
    : null_object_c(_name), time(0.0f), renderer(_renderer)
{
    // DrawBoundingBox reads this matrix, so it has to hold a usable placement from the start.
    box_matrix.SetIdentity();
}

bounded_item_c::bounded_item_c(const bounded_item_c& _item)
    : virtual_node_c<null_object_c>(), null_object_c(_item), bounds(_item.bounds),
      box_matrix(_item.box_matrix), time(_item.time), renderer(_item.renderer)
{
}

bool bounded_item_c::RayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, std::uint32_t _pass_on,
                             std::uint32_t _precise, float _max_distance)
{
    if (!(flags & ITEM_RAY_TESTABLE))
        return false;
    // Must precede the box test, which reads bounds; the flag check above spares untestable items
    // this work.
    UpdateBounds();

    // The direction goes through the whole inverse of the world matrix: the transposed rotation
    // alone would turn it wrongly on an object scaled unevenly.
    ray_c local;
    float box_distance = FLT_MAX;
    if (!RayMeetsObjectBox(local, box_distance, _ray, bounds, GetWorldToLocal(), _max_distance))
        return false;

    if (!_precise)
    {
        UpAxisHit(_distance, _normal, local, box_distance, world_matrix, GetWorldRotation(), _ray.origin);
        return true;
    }
    // Both forms of the ray are passed on, so the item can test in its own space without
    // converting again.
    return PreciseRayTest(_distance, _normal, _ray, local, _pass_on, _precise, _max_distance);
}

void bounded_item_c::DrawBoundingBox()
{
    DrawItemBox(renderer, bounds, box_matrix);
}

float bounded_item_c::Animate(float _time)
{
    time = null_object_c::Animate(_time);
    return time;
}

float* bounded_item_c::GetChannel(std::uint32_t _channel)
{
    // Channels at or past the base class's count yield null, so the fields added here cannot be
    // animated.
    if (_channel >= null_object_c::channel_count)
        return nullptr;
    return null_object_c::GetChannel(_channel);
}
