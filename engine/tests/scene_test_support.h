// Helpers of the scene tests: an item with a box that puts itself into the render lists and draws
// through the renderer, so that a recording renderer shows where in a frame each item is drawn.
#pragma once

#include <cfloat>
#include <string>
#include <vector>

#include "base/vector_helpers.h"
#include "engine/bound_box.h"
#include "engine/camera.h"
#include "engine/null_object.h"
#include "engine/renderer.h"
#include "tools/testing/recording_renderer.h"

// Draws as DrawScreenEffect (id, pass, 0, 0, 0): pass 0 opaque, 1 translucent, 2 its shadow volume.
class drawn_item_c : public null_object_c
{
public:
    drawn_item_c(const char* _name, renderer_c* _renderer, int _id, const vector3_c& _min = {-1, -1, -1},
                 const vector3_c& _max = {1, 1, 1})
        : null_object_c(_name), renderer(_renderer), id(_id)
    {
        extent = {_min, _max};
        AddFlags(ITEM_DRAWN | ITEM_RAY_TESTABLE);
        box_matrix.SetIdentity();
    }
    null_object_c* Clone() const override { return new drawn_item_c(*this); }
    void GetBoundingBox(box_extent_c& _box) override { _box = extent; }
    const matrix4x3_c& GetBoxMatrix() const override { return box_matrix; }
    void PrepareMaps() override { ++prepare_calls; }

    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent, scene_c*,
                camera_c* _camera, float _parent_transparency, std::uint32_t, int) override
    {
        SetTransparency(_parent_transparency);
        if (!(GetFlags() & ITEM_DRAWN) || GetEffectiveTransparency() >= 1.0f)
            return false;
        box_matrix = GetWorldMatrix();
        box_matrix *= _camera->GetViewMatrix();
        (GetEffectiveTransparency() > 0.0f ? _translucent : _opaque).push_back(this);
        return true;
    }

    bool CollectShadowCasters(std::vector<null_object_c*>& _casters, camera_c*) override
    {
        if (!(GetFlags() & ITEM_SHADOW_CASTING))
            return false;
        _casters.push_back(this);
        return true;
    }

    // Hits its box in world space; the distance is in units of the world ray's direction.
    bool RayTest(float& _distance, vector3_c& _hit, const ray_c& _ray, std::uint32_t, std::uint32_t,
                 float _max_distance) override
    {
        if (!(GetFlags() & ITEM_RAY_TESTABLE))
            return false;
        const matrix4x3_c& m = GetWorldToLocal();
        ray_c local;
        MulVector3Matrix4x3(local.origin, _ray.origin, m);
        const vector3_c& d = _ray.direction;
        local.direction = {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0],
                           d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                           d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
        const float t = bound_box_c(extent.minimum, extent.maximum).RayTest(local);
        if (t >= FLT_MAX || t > _max_distance)
            return false;
        _distance = t;
        _hit = {_ray.origin.x + t * d.x, _ray.origin.y + t * d.y, _ray.origin.z + t * d.z};
        return true;
    }

    void Draw(bool _translucent) override
    {
        renderer->DrawScreenEffect(id, _translucent ? 1.0f : 0.0f, 0, 0, 0);
    }
    void DrawShadow() override { renderer->DrawScreenEffect(id, 2.0f, 0, 0, 0); }

    renderer_c* renderer;
    int id;
    box_extent_c extent;
    matrix4x3_c box_matrix;
    int prepare_calls = 0;
};

// The recorded calls as "Name arguments" lines.
inline std::vector<std::string> CallLines(const recording_renderer_c& _renderer)
{
    std::vector<std::string> lines;
    for (const recorded_call_c& call : _renderer.GetCalls())
        lines.push_back(call.arguments.empty() ? call.name : call.name + " " + call.arguments);
    return lines;
}
