/*
 * Turns the engine's lights and material colours into Direct3D 9 fixed-function state and skips
 * device calls that would repeat what was last sent. Each cache remembers the values behind its
 * last call and compares new ones with them. That works only while the device agrees with the
 * memory, so creation sends the same defaults that the fields start from, and other code must not
 * change these states behind the caches. Create has to come before the setters, and again after
 * Release.
 */
#include "renderer_d3d9/d3d_lighting.h"

#include "base/vector_helpers.h"
#include "engine/light.h"

namespace
{
D3DCOLORVALUE ColourValue(const vector3_c& _colour, float _alpha)
{
    return {_colour.x, _colour.y, _colour.z, _alpha};
}

D3DVECTOR Vector(const vector3_c& _v)
{
    return {_v.x, _v.y, _v.z};
}

// Where the light is and where it points: the translation and the z axis of its camera-space
// matrix. The draws put the model-view matrix into the world transform and leave the view
// transform alone, so the device lights in the camera's space.
vector3_c PositionOf(const light_c& _light)
{
    const matrix4x3_c& matrix = _light.GetCameraSpaceMatrix();
    return {matrix[3][0], matrix[3][1], matrix[3][2]};
}

vector3_c DirectionOf(const light_c& _light)
{
    const matrix4x3_c& matrix = _light.GetCameraSpaceMatrix();
    return {matrix[2][0], matrix[2][1], matrix[2][2]};
}
} // namespace

// ---- Lights --------------------------------------------------------------------------------------

d3d_light_state_c::d3d_light_state_c(IDirect3DDevice9* _device, std::uint32_t _index)
    : device(_device), index(_index), flags(0), colour{}, position{}, direction{}, radius(0.0f), cone(0.0f),
      edge(0.0f), enabled(false)
{
    // Puts the device's light into a known state, switched off as the enabled field says. The
    // constant attenuation of 1 keeps the placeholder from dividing by zero.
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_POINT;
    light.Range = kUnlimitedLightRange;
    light.Attenuation0 = 1.0f;
    device->LightEnable(index, FALSE);
    device->SetLight(index, &light);
}

D3DLIGHT9 d3d_light_state_c::Build(const light_c& _light)
{
    D3DLIGHT9 out = {};
    const std::uint32_t bits = _light.GetFlags();
    // The tests run in sequence and the last match wins, so a light flagged both point and spot
    // becomes a spot.
    if (bits & LIGHT_DIRECTIONAL)
        out.Type = D3DLIGHT_DIRECTIONAL;
    if (bits & LIGHT_POINT)
        out.Type = D3DLIGHT_POINT;
    if (bits & LIGHT_SPOT)
        out.Type = D3DLIGHT_SPOT;
    // Diffuse and specular are separate choices; a light with neither flag keeps both colours
    // black and adds nothing to the picture.
    if (bits & LIGHT_DIFFUSE)
        out.Diffuse = ColourValue(_light.GetColor(), 0.0f);
    if (bits & LIGHT_SPECULAR)
        out.Specular = ColourValue(_light.GetColor(), 0.0f);
    out.Position = Vector(PositionOf(_light));
    out.Direction = Vector(DirectionOf(_light));

    // A negative or NaN parameter becomes 0.
    const float r = _light.GetParameter() > 0.0f ? _light.GetParameter() : 0.0f;
    if (_light.HasInverseSquareFalloff())
    {
        // The device divides by Attenuation2 * d * d, so brightness is (r / d) squared: 1 at
        // distance r, and 1/25 at the cut-off of 5r. For r = 10 that is a range of 50 and a factor
        // of 0.01.
        out.Range = r * 5.0f;
        out.Attenuation2 = 1.0f / (r * r);
    }
    else if (_light.HasInverseDistanceFalloff())
    {
        // Here brightness is r / d, which takes until 25r to fall to the same 1/25, hence the
        // longer range.
        out.Range = r * 25.0f;
        out.Attenuation1 = 1.0f / r;
    }
    else
    {
        out.Attenuation0 = 1.0f;
        out.Range = kUnlimitedLightRange;
    }
    if (out.Type == D3DLIGHT_SPOT)
    {
        out.Falloff = 1.0f;
        // Theta bounds the fully lit inner cone and Phi the outer edge where the light ends: a
        // cone of 1.0 with an edge of 0.25 gives 0.75 and 1.0.
        out.Theta = _light.GetConeAngle() - _light.GetEdgeAngle();
        out.Phi = _light.GetConeAngle();
    }
    return out;
}

// Position and direction are compared in camera space, so a light that stands still in the world
// is sent again once the camera moves.
void d3d_light_state_c::Set(const light_c& _light)
{
    const vector3_c newPosition = PositionOf(_light);
    const vector3_c newDirection = DirectionOf(_light);
    if (_light.GetFlags() == flags && !Vector3NotEqual(_light.GetColor(), colour) &&
        !Vector3NotEqual(newPosition, position) && !Vector3NotEqual(newDirection, direction) &&
        _light.GetParameter() == radius && _light.GetConeAngle() == cone && _light.GetEdgeAngle() == edge)
        return;
    const D3DLIGHT9 light = Build(_light);
    device->SetLight(index, &light);
    flags = _light.GetFlags();
    colour = _light.GetColor();
    position = newPosition;
    direction = newDirection;
    // The raw parameter is kept, not the clamped one from Build, because the test above compares
    // raw values.
    radius = _light.GetParameter();
    cone = _light.GetConeAngle();
    edge = _light.GetEdgeAngle();
}

void d3d_light_state_c::Enable(bool _on)
{
    if (_on == enabled)
        return;
    device->LightEnable(index, _on ? TRUE : FALSE);
    enabled = _on;
}

void d3d_light_cache_c::Create(IDirect3DDevice9* _device, std::uint32_t _count)
{
    // Drops the old slots first; otherwise the new ones would be appended and slot numbers would
    // no longer match device light indices.
    Release();
    device = _device;
    slots.reserve(_count);
    for (std::uint32_t i = 0; i < _count; ++i)
        slots.emplace_back(device, i);
    ambient = 0;
    lighting = false;
    device->SetRenderState(D3DRS_AMBIENT, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

void d3d_light_cache_c::SetAmbient(const vector3_c& _colour)
{
    std::uint32_t packed;
    PackColorRgb(packed, _colour);
    // The packed words are compared, so colours that pack to the same value cost no device call.
    if (packed == ambient)
        return;
    device->SetRenderState(D3DRS_AMBIENT, packed);
    ambient = packed;
}

void d3d_light_cache_c::SetLighting(bool _on)
{
    if (_on == lighting)
        return;
    device->SetRenderState(D3DRS_LIGHTING, _on ? TRUE : FALSE);
    lighting = _on;
}

// Switches on the first _count lights and the rest off. Going from 3 to 5 touches only lights 3
// and 4; a count beyond the slots turns them all on.
void d3d_light_cache_c::SetActiveCount(std::uint32_t _count)
{
    for (std::uint32_t i = 0; i < slots.size(); ++i)
        slots[i].Enable(i < _count);
}

// Only describes the light; SetActiveCount decides whether it shines. An index beyond the slots is
// ignored.
void d3d_light_cache_c::SetLight(std::uint32_t _index, const light_c& _light)
{
    if (_index < slots.size())
        slots[_index].Set(_light);
}

// Forgets the cached state without resetting the device, so lights that were on stay on there.
void d3d_light_cache_c::Release()
{
    slots.clear();
    ambient = 0;
    lighting = false;
    device = nullptr;
}

// ---- Materials -----------------------------------------------------------------------------------

void d3d_material_cache_c::Create(IDirect3DDevice9* _device)
{
    // Resets the remembered values to zero and false, which the two calls below then make true on
    // the device.
    Release();
    device = _device;
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    const D3DMATERIAL9 material = {};
    device->SetMaterial(&material);
}

D3DMATERIAL9 d3d_material_cache_c::Build(const vector3_c& _colour, const vector3_c& _emissive,
                                         const vector3_c& _specular, float _alpha, float _power)
{
    D3DMATERIAL9 out = {};
    out.Diffuse = ColourValue(_colour, _alpha);
    // Ambient light is tinted by the same colour as diffuse light. Opacity goes into the diffuse
    // alpha alone, where fixed-function lighting takes it from.
    out.Ambient = ColourValue(_colour, 0.0f);
    out.Emissive = ColourValue(_emissive, 0.0f);
    // A power of 0 would make the highlight factor 1 at every angle, so such a material gets no
    // specular part at all.
    if (Vector3NotEqual(_specular, vector3_c{0.0f, 0.0f, 0.0f}) && _power > 0.0f)
    {
        out.Specular = ColourValue(_specular, 0.0f);
        out.Power = _power;
    }
    return out;
}

void d3d_material_cache_c::SetMaterial(const vector3_c& _colour, const vector3_c& _emissive,
                                       const vector3_c& _specular, float _alpha, float _power)
{
    if (!Vector3NotEqual(_colour, colour) && !Vector3NotEqual(_emissive, emissive) &&
        !Vector3NotEqual(_specular, specular) && _alpha == alpha && _power == power)
        return;
    const D3DMATERIAL9 material = Build(_colour, _emissive, _specular, _alpha, _power);
    device->SetMaterial(&material);
    // The inputs are remembered rather than the built record, since the next call compares its
    // arguments with them.
    colour = _colour;
    emissive = _emissive;
    specular = _specular;
    alpha = _alpha;
    power = _power;
}

// While this state is on, the device may take material colours from the vertices instead of from
// the material set above.
void d3d_material_cache_c::SetColorVertex(bool _on)
{
    if (_on == colorVertex)
        return;
    device->SetRenderState(D3DRS_COLORVERTEX, _on ? TRUE : FALSE);
    colorVertex = _on;
}

void d3d_material_cache_c::Release()
{
    colour = emissive = specular = {};
    alpha = power = 0.0f;
    colorVertex = false;
    device = nullptr;
}
