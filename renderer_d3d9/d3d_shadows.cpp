// Stencil shadows: shadow-volume meshes are extruded away from the scene's shadow light by a vertex
// program and counted into the stencil buffer where they lie behind what was drawn (depth-fail
// counting); after the scene pass one screen quad darkens every pixel whose count is not 0.
#include <cfloat>

#include "engine/camera.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "renderer_d3d9/d3d_geometry.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/d3d_utility.h"

namespace
{
// A direction carried by the rotation part of a matrix only.
vector3_c TurnVector(const vector3_c& _v, const matrix4x3_c& _m)
{
    return {_v.x * _m[0][0] + _v.y * _m[1][0] + _v.z * _m[2][0],
            _v.x * _m[0][1] + _v.y * _m[1][1] + _v.z * _m[2][1],
            _v.x * _m[0][2] + _v.y * _m[1][2] + _v.z * _m[2][2]};
}

// Flat shading without normalising, alpha test, specular, fog, point sprites, lighting or vertex
// colours: the states the volumes and the fill share.
void SetFlatUnlitStates(d3d_state_cache_c& _cache)
{
    _cache.SetNormalizeNormals(false);
    _cache.SetAlphaTest(false, 0.01f);
    _cache.SetShadeMode(false);
    _cache.SetSpecular(false);
    _cache.SetFog(false, D3DFOG_LINEAR, {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 1.0f);
    _cache.SetPointSprites(false);
    _cache.GetLightCache().SetLighting(false);
    _cache.GetMaterialCache().SetColorVertex(false);
}

void DrawAllSets(const d3d_geometry_c& _geometry)
{
    for (std::uint32_t range = 0; range < _geometry.GetRanges().size(); ++range)
        _geometry.Draw(range, 0);
}
} // namespace

void d3d_renderer_c::DrawShadow(geom_object_c* _object, const vector3_c& _colour, float _alpha)
{
    if (!_object || !_object->GetShadowMesh())
        return;
    // The engine's volumes are closed at infinity: they reach beyond anything they can shade.
    DrawShadowVolume(*_object->GetShadowMesh(), _object->GetBoxMatrix(), _object->GetWorldToLocal(), FLT_MAX,
                     _colour, _alpha);
}

void d3d_renderer_c::DrawShadowVolume(const mesh_c& _volume, const matrix4x3_c& _box,
                                      const matrix4x3_c& _world_to_local, float _depth,
                                      const vector3_c& _colour, float _alpha)
{
    const auto* geometry = static_cast<const d3d_geometry_c*>(_volume.GetGeometry());
    if (!scenePassOpen || meshPending || !sceneShadowLight || !sceneCamera || !geometry || !device)
        return;
    const bool counting = _alpha >= 1.0f;
    // Without a stencil buffer there is nothing to count into.
    if (counting && !settings.Has(d3d_settings_c::kStencil))
        return;

    const bool directional = (sceneShadowLight->GetFlags() & LIGHT_DIRECTIONAL) != 0;
    const bool infinite = !(_depth < FLT_MAX);
    const std::uint32_t slot = directional
                                   ? (infinite ? VP_SHADOW_DIRECTIONAL_INFINITE : VP_SHADOW_DIRECTIONAL)
                                   : (infinite ? VP_SHADOW_POINT_INFINITE : VP_SHADOW_POINT);
    // Without its program the volume cannot be extruded: drawn as it is it would count nonsense.
    if (!stateCache.GetVertexProgram(slot, 0))
        return;

    const D3DCAPS9& caps = stateCache.GetCaps().GetCaps();
    d3d_target_setup_c& targets = stateCache.GetTargetSetup();
    d3d_stage_setup_c& stages = stateCache.GetStageSetup();
    if (counting)
    {
        if (caps.PrimitiveMiscCaps & D3DPMISCCAPS_COLORWRITEENABLE)
        {
            targets.Setup(0, false, false, false, false, nullptr);
            stateCache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
        }
        else
        {
            targets.Setup(0, true, true, true, true, nullptr);
            stateCache.SetBlendState(true, D3DBLEND_ZERO, D3DBLEND_ONE);
        }
        stages.Reset(0);
    }
    else
    {
        targets.Setup(0, true, true, true, true, nullptr);
        stateCache.SetBlendState(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        stages.SetTextureFactor(_colour, 1.0f - _alpha);
        const d3d_stage_op_c factor = {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTA_CURRENT};
        stages.Setup(0, factor, factor, nullptr, -1, nullptr, 0.0f);
        stages.Reset(1);
    }
    targets.Reset(1);
    SetFlatUnlitStates(stateCache);
    stateCache.SetClipping(true);
    stateCache.SetDepthState(sceneDepthTest != 0, false, D3DCMP_LESS);
    stateCache.SetStreams(geometry, nullptr);
    stateCache.SetVertexProgram(slot, geometry->GetFormat(), vertex_format_c(), false, 0, 0);
    stateCache.SetPixelShader(PP_FIXED_FUNCTION);

    // The box matrix already holds the view: world x view x projection is box x projection.
    matrix4x4_c world;
    Matrix4x3To4x4(world, _box);
    stateCache.SetVertexConstantMatrixByName(slot, "transform",
                                             MulMatrix4x4(world, sceneCamera->GetProjection()));
    const matrix4x3_c& light = sceneShadowLight->GetWorldMatrix();
    if (directional)
    {
        vector3_c direction = TurnVector({light[2][0], light[2][1], light[2][2]}, _world_to_local);
        stateCache.SetVertexConstantByName(slot, "lt_dir", NormalizeVector3(direction), 0.0f);
    }
    else
    {
        vector3_c position;
        MulVector3Matrix4x3(position, {light[3][0], light[3][1], light[3][2]}, _world_to_local);
        stateCache.SetVertexConstantByName(slot, "lt_pos", position);
    }
    if (!infinite)
        stateCache.SetVertexConstantByName(slot, "depth", _depth);

    if (!counting)
    {
        stateCache.SetCullMode(D3DCULL_NONE);
        stateCache.SetStencilState(false, 0, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                                   D3DSTENCILOP_KEEP, false, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP,
                                   D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
        DrawAllSets(*geometry);
        return;
    }
    // Depth-fail counting: a face behind the scene counts +1 when it faces away from the camera and
    // -1 when it faces it, so a pixel ends inside as many volumes as its count says.
    if (caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED)
    {
        stateCache.SetCullMode(D3DCULL_NONE);
        stateCache.SetStencilState(true, 0, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                                   D3DSTENCILOP_DECR, true, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP,
                                   D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR);
        DrawAllSets(*geometry);
        return;
    }
    stateCache.SetCullMode(D3DCULL_CCW);
    stateCache.SetStencilState(true, 0, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_DECR, false, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_KEEP);
    DrawAllSets(*geometry);
    stateCache.SetCullMode(D3DCULL_CW);
    stateCache.SetStencilState(true, 0, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_INCR, false, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_KEEP);
    DrawAllSets(*geometry);
}

void d3d_renderer_c::ShadeShadows(const vector3_c& _colour, float _level)
{
    // Without a stencil buffer every pixel would pass and the whole viewport would darken.
    if (!frameOpen || scenePassOpen || !(_level > 0.0f) || !device || !settings.Has(d3d_settings_c::kStencil))
        return;
    d3d_target_setup_c& targets = stateCache.GetTargetSetup();
    targets.Setup(0, true, true, true, true, nullptr);
    targets.Reset(1);
    stateCache.SetViewport(viewportPixelX, viewportPixelY, viewportPixelWidth, viewportPixelHeight);
    SetFlatUnlitStates(stateCache);
    stateCache.SetCullMode(D3DCULL_NONE);
    stateCache.SetClipping(false);
    stateCache.SetFillMode(D3DFILL_SOLID);
    stateCache.SetDepthState(false, false, D3DCMP_LESS);
    // Reference 0 less than the count: the pixels inside at least one volume.
    stateCache.SetStencilState(true, 0, D3DCMP_LESS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               false, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
    stateCache.SetBlendState(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    stateCache.GetStageSetup().Reset(0);
    stateCache.SetStreams(nullptr, nullptr);
    stateCache.SetVertexProgram(VP_FIXED_FUNCTION, vertex_format_c(false, 0, 0, false, true, 0),
                                vertex_format_c(), false, 0, 0);
    stateCache.SetPixelShader(PP_FIXED_FUNCTION);
    std::uint32_t colour;
    PackColorRgba(colour, _colour, _level);
    DrawColorQuad(std::int32_t(viewportPixelX), std::int32_t(viewportPixelY),
                  std::int32_t(viewportPixelX + viewportPixelWidth),
                  std::int32_t(viewportPixelY + viewportPixelHeight), colour);
}
