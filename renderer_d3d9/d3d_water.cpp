// The water draw: the grid raised by three travelling waves in the water program, the reflection
// cube map and, where the device has a second stage, the animated caustics added through the
// specular colour. The surface blends over what is drawn and writes no depth.
#include "engine/camera.h"
#include "engine/mesh.h"
#include "engine/texture_map.h"
#include "engine/water.h"
#include "renderer_d3d9/d3d_geometry.h"
#include "renderer_d3d9/d3d_object_states.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/d3d_utility.h"

namespace
{
constexpr float kTwoPi = 6.283185307179586f;

constexpr d3d_stage_op_c kReflection = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT};
constexpr d3d_stage_op_c kDiffuseAlpha = {D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT};
// current + caustic texture x specular (the program's caustic brightness).
constexpr d3d_stage_op_c kCaustics = {D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_SPECULAR, D3DTA_CURRENT};
constexpr d3d_stage_op_c kKeepAlpha = {D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT};

// The ten named constants of the water program.
struct water_constants_c
{
    matrix4x4_c transformation;
    matrix4x4_c orientation;
    vector3_c dirX;
    vector3_c dirZ;
    vector3_c offset;
    vector3_c amplitude;
    vector3_c frequency;
    vector3_c cameraPosition;
    float inverseCausticScale;
    float causticIntensity;
};

water_constants_c BuildConstants(const water_c& _water, const camera_c& _camera, float _time)
{
    water_constants_c constants;
    matrix4x4_c world;
    constants.transformation =
        MulMatrix4x4(Matrix4x3To4x4(world, _water.GetBoxMatrix()), _camera.GetProjection());
    Matrix3x3To4x4(constants.orientation, _water.GetWorldRotation());
    float* components[6] = {&constants.dirX.x, &constants.dirX.y, &constants.dirX.z,
                            &constants.dirZ.x, &constants.dirZ.y, &constants.dirZ.z};
    float* offsets[3] = {&constants.offset.x, &constants.offset.y, &constants.offset.z};
    float* amplitudes[3] = {&constants.amplitude.x, &constants.amplitude.y, &constants.amplitude.z};
    float* frequencies[3] = {&constants.frequency.x, &constants.frequency.y, &constants.frequency.z};
    for (std::uint32_t i = 0; i < water_c::wave_count; ++i)
    {
        // A wave vector of length 0 has no direction and does not travel.
        vector3_c direction = _water.GetWaveVelocity(i);
        const float speed = Vector3Length(direction);
        NormalizeVector3(direction);
        *components[i] = direction.x;
        *components[3 + i] = direction.z;
        *offsets[i] = speed * _time;
        *amplitudes[i] = _water.GetWaveAmplitude(i);
        // A stored length of 0 would put infinities into the program.
        const float length = _water.GetWaveLength(i);
        *frequencies[i] = length > 0.0f ? kTwoPi / length : 0.0f;
    }
    const matrix4x3_c& eye = _camera.GetWorldMatrix();
    MulVector3Matrix4x3(constants.cameraPosition, {eye[3][0], eye[3][1], eye[3][2]},
                        _water.GetWorldToLocal());
    // A scale of 0 leaves the caustics off; the program then gets 0, not an infinity.
    const float scale = _water.GetCausticScale();
    constants.inverseCausticScale = scale > 0.0f ? 1.0f / scale : 0.0f;
    constants.causticIntensity = _water.GetCausticIntensity();
    return constants;
}
} // namespace

void d3d_renderer_c::DrawWater(water_c* _water, float _time, bool _clip)
{
    if (!scenePassOpen || !_water || !sceneCamera ||
        !(stateCache.GetVertexProgram(VP_WATER, 0) || stateCache.GetVertexProgram(VP_WATER, 1)))
        return;
    const d3d_geometry_c* geometry = DeviceGeometry(_water->GetMesh());
    const map_c* reflection = _water->GetReflectionMap();
    texture_c* reflectionTexture = reflection ? reflection->GetTexture(_time) : nullptr;
    if (!geometry || !reflectionTexture)
        return;

    stateCache.SetWorldMatrix(0, _water->GetBoxMatrix());
    SetObjectStates(*this, _water->GetFlags(), _clip, false);
    stateCache.SetCullMode(D3DCULL_CCW);
    stateCache.SetAlphaTest(false, 0.01f);
    stateCache.SetBlendState(true, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA);
    stateCache.SetShadeMode(true);

    d3d_stage_setup_c& stages = stateCache.GetStageSetup();
    stages.Setup(0, kReflection, kDiffuseAlpha, reflectionTexture, -1, nullptr, 0.0f);
    SetMapSampler(*this, 0, *reflection, *reflectionTexture);
    std::uint32_t used = 1;
    const D3DCAPS9& caps = stateCache.GetCaps().GetCaps();
    const map_c* caustic = _water->GetCausticMap();
    texture_c* causticTexture = caustic ? caustic->GetTexture(_time) : nullptr;
    if (causticTexture && caps.MaxTextureBlendStages >= 2 && caps.MaxSimultaneousTextures >= 2 &&
        _water->GetCausticIntensity() > 0.0f && _water->GetCausticScale() > 0.0f)
    {
        stages.Setup(1, kCaustics, kKeepAlpha, causticTexture, 1, nullptr, 0.0f);
        SetMapSampler(*this, 1, *caustic, *causticTexture);
        used = 2;
    }
    stages.Reset(used);

    stateCache.SetStreams(geometry, nullptr);
    stateCache.SetVertexProgram(VP_WATER, geometry->GetFormat(), vertex_format_c(), false, 0, 0);
    const water_constants_c constants = BuildConstants(*_water, *sceneCamera, _time);
    // The orientation is three registers of a four-register matrix: the directions set after it
    // take the fourth back.
    stateCache.SetVertexConstantMatrixByName(VP_WATER, "transformation", constants.transformation);
    stateCache.SetVertexConstantMatrixByName(VP_WATER, "orientation", constants.orientation);
    stateCache.SetVertexConstantByName(VP_WATER, "waves_dir_x", constants.dirX);
    stateCache.SetVertexConstantByName(VP_WATER, "waves_dir_z", constants.dirZ);
    stateCache.SetVertexConstantByName(VP_WATER, "waves_offset", constants.offset);
    stateCache.SetVertexConstantByName(VP_WATER, "waves_amp", constants.amplitude);
    stateCache.SetVertexConstantByName(VP_WATER, "waves_freq", constants.frequency);
    stateCache.SetVertexConstantByName(VP_WATER, "camera_pos", constants.cameraPosition);
    stateCache.SetVertexConstantByName(VP_WATER, "inv_caustic_scale", constants.inverseCausticScale);
    stateCache.SetVertexConstantByName(VP_WATER, "caustic_intensity", constants.causticIntensity);
    SetProgramFog(*this, _water->GetFlags());
    geometry->Draw(0, 0);
}
