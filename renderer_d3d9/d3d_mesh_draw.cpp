// The mesh draw: a mesh object binds its geometry, matrices and morph target once, then draws one
// primitive set per material, lit either by the device's lights and the light-map textures or,
// in a scene with a global illumination map, pre-lit by that map.
#include <algorithm>
#include <cmath>

#include "engine/bone.h"
#include "engine/camera.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/texture_map.h"
#include "renderer_d3d9/d3d_geometry.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
// How a second colour map combines with what is below it, by the blend mode the importers store:
// 1 multiplies, 3 adds, anything else lays the map over by its alpha.
constexpr std::uint32_t kBlendMultiply = 1;
constexpr std::uint32_t kBlendAdd = 3;

constexpr d3d_stage_op_c Op(DWORD _op, DWORD _arg1, DWORD _arg2 = D3DTA_CURRENT, DWORD _arg0 = D3DTA_CURRENT)
{
    return {_op, _arg1, _arg2, _arg0};
}

constexpr d3d_stage_op_c kKeepAlpha = Op(D3DTOP_SELECTARG1, D3DTA_CURRENT);
// How far across the diffuse map a normal side-on to the light reaches: the map there is
// sqrt(1 - 0.8^2) = 0.6, the darkest a directional light's stage makes a face.
constexpr float kDiffuseMapReach = 0.8f;

d3d_geometry_c* DeviceGeometry(const mesh_c* _mesh)
{
    return _mesh ? static_cast<d3d_geometry_c*>(_mesh->GetGeometry()) : nullptr;
}

// The texture matrix of a light map: a camera-space vector is measured along the light's own x and
// y axes, so that the light's direction (its z axis) lands on the map's centre and the distance
// from the centre grows with the sine of the angle to it, times _reach. The diffuse stage
// multiplies everything lit so far, ambient included, so a reach below 1 keeps a face side-on to
// the light from going black (the HUD's light turns with the view, and would black out the
// weapons at some headings). Normals that the device leaves unnormalised come out _normal_length
// long; the matrix measures them as if they were of unit length.
matrix4x3_c LightMapMatrix(const light_c& _light, float _reach = 1.0f, float _normal_length = 1.0f)
{
    _reach /= _normal_length;
    const matrix4x3_c& light = _light.GetCameraSpaceMatrix();
    vector3_c x = {light[0][0], light[0][1], light[0][2]};
    vector3_c y = {light[1][0], light[1][1], light[1][2]};
    NormalizeVector3(x);
    NormalizeVector3(y);
    matrix4x3_c out;
    const float xs[3] = {x.x, x.y, x.z};
    const float ys[3] = {y.x, y.y, y.z};
    for (int row = 0; row < 3; ++row)
    {
        out[row][0] = 0.5f * _reach * xs[row];
        out[row][1] = 0.5f * _reach * ys[row];
        out[row][2] = 0.0f;
    }
    out[3][0] = 0.5f;
    out[3][1] = 0.5f;
    out[3][2] = 0.0f;
    return out;
}

// Turns camera-space vectors back into world space: the camera's rotation, or none without a camera.
matrix4x3_c CameraToWorld(const camera_c* _camera)
{
    matrix4x3_c out;
    if (_camera)
        out.SetFromMatrix3x3(_camera->GetRotation());
    else
        out.SetIdentity();
    return out;
}

// Whether the material's colours come from the mesh's vertices.
bool TakesVertexColours(const material_c& _material, const mesh_c* _mesh)
{
    return (_material.GetFlags() & MATERIAL_VERTEX_COLORS) && DeviceGeometry(_mesh) &&
           DeviceGeometry(_mesh)->GetFormat().hasColor;
}

texture_c* MapTexture(const map_c* _map, float _time)
{
    return _map ? _map->GetTexture(_time) : nullptr;
}

// The material's diffuse colour as lighting sees it: its colour, unless a colour map that does not
// multiply paints over it, times its diffuse level.
vector3_c EvaluatedDiffuse(const material_c& _material)
{
    const map_c* map = _material.GetColorMap(0);
    const bool coloured = !map || !map->GetTexture(0.0f) || map->GetBlendMode() == kBlendMultiply;
    vector3_c out;
    if (coloured)
        return ScaleVector3(out, _material.color, _material.scalar2);
    return {_material.scalar2, _material.scalar2, _material.scalar2};
}

d3d_stage_op_c SecondMapOp(const map_c& _map)
{
    switch (_map.GetBlendMode())
    {
    case kBlendMultiply:
        return Op(D3DTOP_MODULATE, D3DTA_TEXTURE);
    case kBlendAdd:
        return Op(D3DTOP_ADD, D3DTA_TEXTURE);
    default:
        return Op(D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE);
    }
}
} // namespace

mesh_c* d3d_renderer_c::FindMorphTarget(const geom_object_c& _object)
{
    const node_list_c<mesh_c>& meshes = _object.GetMeshes();
    if (meshes.GetCount() < 2)
        return nullptr;
    mesh_c* target = nullptr;
    for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
        if (mesh != _object.GetPrimaryMesh() && mesh->GetMorphKey() > 0.0f &&
            (!target || mesh->GetMorphKey() > target->GetMorphKey()))
            target = mesh;
    return target;
}

std::int32_t d3d_renderer_c::SpecularMapNumber(float _power)
{
    if (!(_power > 0.0f))
        return -1;
    const float number = std::floor(std::log2(_power) - 2.0f);
    return static_cast<std::int32_t>(std::clamp(number, 0.0f, 9.0f));
}

void d3d_renderer_c::BeginMeshObject(geom_object_c* _object, const std::vector<bone_c*>& _bones, bool _clip)
{
    if (!scenePassOpen || meshPending || !_object || !device)
        return;
    mesh_c* morph = FindMorphTarget(*_object);
    mesh_c* base = _object->GetPrimaryMesh();
    d3d_geometry_c* geometry = DeviceGeometry(base);
    if (!geometry)
        return;
    d3d_geometry_c* morphGeometry = DeviceGeometry(morph);
    if (!morphGeometry)
        morph = nullptr;

    const matrix4x3_c& box = _object->GetBoxMatrix();
    stateCache.SetWorldMatrix(0, box);
    const bool skinning =
        !_bones.empty() && settings.Has(d3d_settings_c::kSkinning) && _bones.size() <= settings.maxBones;
    if (skinning)
        for (std::size_t i = 0; i < _bones.size(); ++i)
            stateCache.SetWorldMatrix(static_cast<std::uint32_t>(i + 1),
                                      _bones[i] ? _bones[i]->GetSkinMatrix() : box);
    const std::uint32_t weights = skinning ? geometry->GetFormat().blendWeightCount : 0;

    const bool normalise = !(_object->GetUniformScale() && !morph && !skinning);
    stateCache.SetNormalizeNormals(normalise);
    // Without renormalisation the device turns normals by the inverse transpose of the box matrix:
    // a uniform scale s leaves them 1 / s long (25 for a HUD model shown at scale 0.04).
    pendingNormalLength = 1.0f;
    if (!normalise)
    {
        const float scale = Vector3Length({box[0][0], box[0][1], box[0][2]});
        if (scale > 0.0f && std::isfinite(scale))
            pendingNormalLength = 1.0f / scale;
    }
    stateCache.SetClipping(_clip);
    stateCache.SetStencilState(false, 0, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_KEEP, false, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_KEEP);
    stateCache.SetStreams(geometry, morphGeometry);
    stateCache.SetVertexProgram(VP_FIXED_FUNCTION, geometry->GetFormat(),
                                morphGeometry ? morphGeometry->GetFormat() : vertex_format_c(), skinning,
                                static_cast<std::uint32_t>(skinning ? _bones.size() : 0), weights);
    stateCache.SetPixelShader(PP_FIXED_FUNCTION);
    if (morph)
        stateCache.SetTweenFactor(morph->GetMorphKey());

    pendingObject = _object;
    pendingMesh = base;
    pendingMorphTarget = morph;
    meshPending = 1;
}

void d3d_renderer_c::ResetPendingMesh()
{
    if (!meshPending)
        return;
    pendingObject = nullptr;
    pendingMesh = nullptr;
    pendingMorphTarget = nullptr;
    pendingNormalLength = 1.0f;
    meshPending = 0;
}

void d3d_renderer_c::DrawMesh(std::uint32_t _part, material_c* _material, float)
{
    if (!meshPending || !scenePassOpen || !_material || !device)
        return;
    d3d_geometry_c* geometry = DeviceGeometry(pendingMesh);
    if (!geometry)
        return;
    const float opacity =
        (1.0f - _material->transparency) * (1.0f - pendingObject->GetEffectiveTransparency());
    SetUpMeshMaterial(*_material, opacity, sceneIlluminationMap != nullptr);

    d3d_target_setup_c& targets = stateCache.GetTargetSetup();
    targets.Setup(0, true, true, true, true, nullptr);
    if (glowBuffers[0] && (_material->GetFlags() & MATERIAL_RENDERER_64))
    {
        targets.Setup(1, true, true, true, true, glowBuffers[0]);
        targets.Reset(2);
    }
    else
        targets.Reset(1);
    geometry->Draw(_part, 0);
}

void d3d_renderer_c::SetUpMeshMaterial(const material_c& _material, float _opacity, bool _pre_lit)
{
    const std::uint32_t flags = _material.GetFlags();
    const float time = pendingObject->GetTime();
    const texture_c* colourTexture = MapTexture(_material.GetColorMap(0), time);
    const bool textureAlpha = colourTexture && colourTexture->HasAlpha();
    const bool additive = (flags & MATERIAL_NOT_OPAQUE) != 0;
    // An additive material adds its light at any opacity: drawn unblended, an opaque one would
    // paint its dark texels over whatever lies behind it instead of leaving it as it is.
    const bool blended = _opacity < 1.0f || additive || (textureAlpha && (flags & MATERIAL_ALPHA_BLENDING));

    stateCache.SetCullMode((flags & MATERIAL_TWO_SIDED) ? D3DCULL_NONE : D3DCULL_CCW);
    stateCache.SetDepthState(sceneDepthTest && (pendingObject->GetFlags() & ITEM_DEPTH_TEST), !blended,
                             D3DCMP_LESS);
    stateCache.SetBlendState(blended, D3DBLEND_SRCALPHA, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    stateCache.SetAlphaTest(textureAlpha && _material.alphaThreshold > 0.0f, _material.alphaThreshold);
    if (sceneFog && (pendingObject->GetFlags() & ITEM_FOG))
    {
        // Added light fades to nothing in the fog instead of to the fog's colour.
        const vector3_c colour = additive ? vector3_c{0.0f, 0.0f, 0.0f} : sceneFog->color;
        stateCache.SetFog(true, D3DFOG_LINEAR, colour, sceneFog->start, sceneFog->end, sceneFog->density);
    }
    else
        stateCache.SetFog(false, D3DFOG_LINEAR, {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 1.0f);
    stateCache.SetShadeMode(true);
    // The specular light-map stages multiply their map by the vertex specular colour, which the
    // device's lighting computes only with specular on.
    stateCache.SetSpecular(TakesSpecularStages(_material, _pre_lit));

    const bool pointScale = (flags & MATERIAL_POINT_SCALE) != 0;
    stateCache.SetPointSprites(_material.pointSize > 0.0f);
    if (_material.pointSize > 0.0f)
    {
        const float scale =
            pointScale && sceneCamera ? sceneCamera->GetZoom() * 0.5f : static_cast<float>(screenPixelHeight);
        stateCache.SetPointSize(_material.pointSize * scale, pointScale);
    }

    const vector3_c diffuse = EvaluatedDiffuse(_material);
    d3d_material_cache_c& materials = stateCache.GetMaterialCache();
    materials.SetColorVertex(TakesVertexColours(_material, pendingMesh));
    std::uint32_t used = 0;
    if (_pre_lit)
    {
        stateCache.GetLightCache().SetLighting(false);
        used = SetUpPreLitStages(_material, _opacity);
    }
    else
    {
        vector3_c emissive, specular;
        ScaleVector3(emissive, _material.color, _material.scalar1);
        ScaleVector3(specular, _material.color2, _material.scalar3);
        materials.SetMaterial(diffuse, emissive, specular, _opacity, _material.scalar4);
        stateCache.GetLightCache().SetLighting((flags & MATERIAL_LIGHTING) != 0);
        used = SetUpLitStages(_material);
    }
    stateCache.GetStageSetup().Reset(used);
}

bool d3d_renderer_c::TakesSpecularStages(const material_c& _material, bool _pre_lit) const
{
    return !_pre_lit && (_material.GetFlags() & MATERIAL_LIGHTING) && !specularLights.empty() &&
           SpecularMapNumber(_material.scalar4) >= 0;
}

bool d3d_renderer_c::SetUpStage(std::uint32_t _stage, const d3d_stage_op_c& _colour,
                                const d3d_stage_op_c& _alpha, texture_c* _texture,
                                std::int32_t _tex_coord_index, const matrix4x3_c* _transform, bool _filtered,
                                bool _wrap, float _bump_scale)
{
    const D3DCAPS9& caps = stateCache.GetCaps().GetCaps();
    if (!_texture || _stage >= stateCache.GetStageSetup().GetCount() ||
        _stage >= caps.MaxSimultaneousTextures)
        return false;
    stateCache.GetStageSetup().Setup(_stage, _colour, _alpha, _texture, _tex_coord_index, _transform,
                                     _bump_scale);
    stateCache.GetSamplerSetup().Setup(_stage, !_filtered, _texture->GetUploadCount() > 1, !_wrap);
    return true;
}

bool d3d_renderer_c::SetUpMapStage(std::uint32_t _stage, const d3d_stage_op_c& _colour,
                                   const d3d_stage_op_c& _alpha, const map_c* _map, float _bump_scale)
{
    return _map && SetUpStage(_stage, _colour, _alpha, MapTexture(_map, pendingObject->GetTime()),
                              std::int32_t(_map->GetTexCoordSet()), _map->GetTextureMatrix(),
                              _map->GetFiltering(), _map->GetWrap(), _bump_scale);
}

std::uint32_t d3d_renderer_c::SetUpPreLitStages(const material_c& _material, float _opacity)
{
    const float time = pendingObject->GetTime();
    const bool takesLight = (_material.GetFlags() & MATERIAL_LIGHTING) != 0;
    const matrix4x3_c toWorld = CameraToWorld(sceneCamera);
    std::uint32_t stage = 0;

    bool illuminated = false;
    if (takesLight)
    {
        stateCache.GetStageSetup().SetTextureFactor(EvaluatedDiffuse(_material), _opacity);
        const d3d_stage_op_c op = Op(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
        illuminated = SetUpStage(stage, op, op, MapTexture(sceneIlluminationMap, time),
                                 D3DTSS_TCI_CAMERASPACENORMAL, &toWorld, true, false);
        stage += illuminated ? 1 : 0;
    }
    const d3d_stage_op_c first =
        illuminated ? Op(D3DTOP_MODULATE, D3DTA_TEXTURE) : Op(D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    stage += SetUpMapStage(stage, first, first, _material.GetColorMap(0)) ? 1 : 0;
    const map_c* second = _material.GetColorMap(1);
    stage += second && SetUpMapStage(stage, SecondMapOp(*second), kKeepAlpha, second) ? 1 : 0;
    if (takesLight && sceneReflectionMap && _material.scalar6 >= 0.5f)
        if (SetUpStage(stage, Op(D3DTOP_ADD, D3DTA_TEXTURE), kKeepAlpha, MapTexture(sceneReflectionMap, time),
                       D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, &toWorld, true, false))
            ++stage;
    return stage;
}

std::uint32_t d3d_renderer_c::SetUpLitStages(const material_c& _material)
{
    const float time = pendingObject->GetTime();
    std::uint32_t stage = 0;

    const d3d_stage_op_c first = Op(D3DTOP_MODULATE, D3DTA_TEXTURE);
    stage += SetUpMapStage(stage, first, first, _material.GetColorMap(0)) ? 1 : 0;
    const map_c* second = _material.GetColorMap(1);
    stage += second && SetUpMapStage(stage, SecondMapOp(*second), kKeepAlpha, second) ? 1 : 0;
    stage += SetUpMapStage(stage, Op(D3DTOP_BUMPENVMAP, D3DTA_TEXTURE), kKeepAlpha, _material.GetBumpMap(),
                           _material.scalar7)
                 ? 1
                 : 0;
    const map_c* reflection =
        _material.GetReflectionMap() ? _material.GetReflectionMap() : sceneReflectionMap;
    const float reflectivity = _material.scalar6;
    if (reflection && reflectivity > 0.0f)
    {
        const matrix4x3_c toWorld = CameraToWorld(sceneCamera);
        const d3d_stage_op_c op = reflectivity >= 1.0f
                                      ? Op(D3DTOP_ADD, D3DTA_TEXTURE)
                                      : Op(D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT);
        stateCache.GetStageSetup().SetTextureFactor({reflectivity, reflectivity, reflectivity}, 1.0f);
        if (SetUpStage(stage, op, kKeepAlpha, MapTexture(reflection, time), D3DTSS_TCI_CAMERASPACENORMAL,
                       &toWorld, true, false))
            ++stage;
    }

    // A material that takes no lighting takes no light maps either.
    if (!(_material.GetFlags() & MATERIAL_LIGHTING))
        return stage;
    // The diffuse map shapes the light a surface reflects diffusely (its ambient share follows the
    // diffuse colour too). A surface that reflects none, a luminous one that only glows, has
    // nothing for it to shape: multiplying its glow by the map would dim it as the light turns.
    if (_material.scalar2 > 0.0f || TakesVertexColours(_material, pendingMesh))
        for (light_c* light : diffuseLights)
        {
            const matrix4x3_c matrix = LightMapMatrix(*light, kDiffuseMapReach, pendingNormalLength);
            if (!SetUpStage(stage, Op(D3DTOP_MODULATE, D3DTA_TEXTURE), kKeepAlpha, diffuseMap,
                            D3DTSS_TCI_CAMERASPACENORMAL, &matrix, true, false))
                break;
            ++stage;
        }
    const std::int32_t specular = SpecularMapNumber(_material.scalar4);
    if (specular >= 0)
        for (light_c* light : specularLights)
        {
            const matrix4x3_c matrix = LightMapMatrix(*light);
            if (!SetUpStage(stage, Op(D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_SPECULAR, D3DTA_CURRENT),
                            kKeepAlpha, specularMaps[specular], D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR,
                            &matrix, true, false))
                break;
            ++stage;
        }
    return stage;
}
