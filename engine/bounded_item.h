// What the ground items (forest, terrain) share: a box in their own space that bounds what
// they draw, the matrix it was last placed with, the renderer that draws them, the local time of
// their animation, and the opening of their ray test. Each item draws itself through its own
// renderer call and tests a ray that meets its box in its own way.
#pragma once

#include <cstdint>

#include "base/maths.h"
#include "engine/bound_box.h"
#include "engine/null_object.h"

class renderer_c;

class bounded_item_c : public null_object_c
{
public:
    const bound_box_c& GetBounds() const { return bounds; }
    float GetTime() const { return time; }
    renderer_c* GetRenderer() const { return renderer; }

    // The local box from the item's settings.
    virtual void UpdateBounds() = 0;

    // null_object_c
    const matrix4x3_c& GetBoxMatrix() const override { return box_matrix; }
    // An item that is not ray-testable, or whose box the ray misses within _max_distance, is not
    // hit; without _precise the box's hit counts, its normal the item's up axis; with it the item
    // tests its own contents (PreciseRayTest).
    bool RayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, std::uint32_t _pass_on,
                 std::uint32_t _precise, float _max_distance) override;
    void DrawBoundingBox() override;

    // entity_c
    // Keeps the local time.
    float Animate(float _time) override;
    // null_object_c's channels; nothing else of the item is driven by an envelope.
    float* GetChannel(std::uint32_t _channel) override;

protected:
    // _renderer is kept unowned.
    bounded_item_c(const char* _name, renderer_c* _renderer);
    bounded_item_c(const bounded_item_c& _item);

    // A ray whose form in the item's space, _local, meets the box.
    virtual bool PreciseRayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, const ray_c& _local,
                                std::uint32_t _pass_on, std::uint32_t _precise, float _max_distance) = 0;

    bound_box_c bounds;
    matrix4x3_c box_matrix;
    float time;
    renderer_c* renderer;
};
