// The light and material caches: the fixed-function lighting of the device fed from the engine's
// lights and material values, each sent only when it changed. Colours and vectors count as changed
// when a component moves by FLT_EPSILON or more; single floats are compared exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "base/maths.h"
#include "platform/d3d9/d3d9.h"

class light_c;

// The square root of FLT_MAX: the range of a light without falloff.
constexpr float kUnlimitedLightRange = 1.8446743e19f;

class d3d_light_state_c
{
public:
    d3d_light_state_c(IDirect3DDevice9* _device, std::uint32_t _index);

    // Sends the light when any of its values differs from the copy last sent.
    void Set(const light_c& _light);
    // LightEnable on a change.
    void Enable(bool _on);

    // The device light of an engine light: type, colours by its diffuse and specular bits,
    // position and direction, range and attenuation by its falloff, spot cone.
    static D3DLIGHT9 Build(const light_c& _light);

private:
    IDirect3DDevice9* device;
    std::uint32_t index;
    std::uint32_t flags;
    vector3_c colour;
    vector3_c position;
    vector3_c direction;
    float radius;
    float cone;
    float edge;
    bool enabled;
};

class d3d_light_cache_c
{
public:
    // Each slot starts as a disabled colourless point light without falloff; ambient 0, lighting off.
    void Create(IDirect3DDevice9* _device, std::uint32_t _count);
    void SetAmbient(const vector3_c& _colour);
    void SetLighting(bool _on);
    // The first min(n, slots) slots on, the others off.
    void SetActiveCount(std::uint32_t _count);
    // A slot beyond the count does nothing.
    void SetLight(std::uint32_t _index, const light_c& _light);
    void Release();

    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(slots.size()); }

private:
    IDirect3DDevice9* device = nullptr;
    std::vector<d3d_light_state_c> slots;
    std::uint32_t ambient = 0;
    bool lighting = false;
};

class d3d_material_cache_c
{
public:
    // Colour vertex off and an all-zero material.
    void Create(IDirect3DDevice9* _device);
    // Nothing when all five equal the values last sent. A specular term only with a specular
    // colour and a power above 0.
    void SetMaterial(const vector3_c& _colour, const vector3_c& _emissive, const vector3_c& _specular,
                     float _alpha, float _power);
    void SetColorVertex(bool _on);
    void Release();

    static D3DMATERIAL9 Build(const vector3_c& _colour, const vector3_c& _emissive,
                              const vector3_c& _specular, float _alpha, float _power);

private:
    IDirect3DDevice9* device = nullptr;
    vector3_c colour = {};
    vector3_c emissive = {};
    vector3_c specular = {};
    float alpha = 0.0f;
    float power = 0.0f;
    bool colorVertex = false;
};
