/*
 * Brings the device to a common starting state through the renderer's state cache, which mesh
 * draws use too, so settings left by a mesh are overwritten here. SetObjectStates leaves blending,
 * culling, alpha test, texture stages, streams and the vertex program alone, so a caller that
 * depends on them sets them itself.
 */
#include "renderer_d3d9/d3d_object_states.h"

#include "engine/mesh.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/texture_map.h"
#include "renderer_d3d9/d3d_geometry.h"
#include "renderer_d3d9/d3d_renderer.h"

void SetObjectStates(d3d_renderer_c& _renderer, std::uint32_t _object_flags, bool _clip, bool _depth_write,
                     bool _colour_vertex)
{
    d3d_state_cache_c& cache = _renderer.GetStateCache();
    d3d_target_setup_c& targets = cache.GetTargetSetup();
    targets.Setup(0, true, true, true, true, nullptr);
    // A mesh whose material has MATERIAL_RENDERER_64 leaves a glow buffer as target 1, which would
    // otherwise stay bound for this draw.
    targets.Reset(1);
    cache.SetStencilState(false, 0, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                          false, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
    cache.SetNormalizeNormals(false);
    cache.SetClipping(_clip);
    cache.SetDepthState(_renderer.GetSceneDepthTest() && (_object_flags & ITEM_DEPTH_TEST), _depth_write,
                        D3DCMP_LESS);
    const fog_record_c* fog = _renderer.GetSceneFog();
    if (fog && (_object_flags & ITEM_FOG))
        cache.SetFog(true, D3DFOG_LINEAR, fog->color, fog->start, fog->end, fog->density);
    else
        cache.SetFog(false, D3DFOG_LINEAR, {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 1.0f);
    cache.SetSpecular(false);
    cache.GetLightCache().SetLighting(false);
    cache.GetMaterialCache().SetColorVertex(_colour_vertex);
    cache.SetPixelShader(PP_FIXED_FUNCTION);
}

const d3d_geometry_c* DeviceGeometry(const mesh_c* _mesh)
{
    // The checked cast turns a geometry of another class into null, where the mesh draw's
    // static_cast would not, so callers test the result before use.
    return _mesh ? dynamic_cast<const d3d_geometry_c*>(_mesh->GetGeometry()) : nullptr;
}

void SetMapSampler(d3d_renderer_c& _renderer, std::uint32_t _stage, const map_c& _map,
                   const texture_c& _texture)
{
    _renderer.GetStateCache().GetSamplerSetup().Setup(_stage, !_map.GetFiltering(),
                                                      _texture.GetUploadCount() > 1, !_map.GetWrap());
}

void SetProgramFog(d3d_renderer_c& _renderer, std::uint32_t _object_flags)
{
    const fog_record_c* fog = _renderer.GetSceneFog();
    // Also guards the pointer: without a scene fog neither field is read, and the register gets 0
    // and 1, a range of nonzero length.
    const bool on = fog && (_object_flags & ITEM_FOG);
    _renderer.GetStateCache().SetVertexConstant(
        kProgramFogRegister, vector4_c{on ? fog->start : 0.0f, on ? fog->end : 1.0f, 0.0f, 0.0f});
}
