// The mesh draw, the stencil shadows and the phase gates of every draw on the recording device.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/file.h"
#include "engine/bone.h"
#include "engine/bound_box.h"
#include "engine/emitter.h"
#include "engine/font.h"
#include "engine/forest.h"
#include "engine/sky_box.h"
#include "engine/sprite.h"
#include "engine/terrain.h"
#include "engine/texture_map.h"
#include "engine/trail.h"
#include "engine/water.h"
#include "renderer_d3d9/d3d_texture.h"
#include "renderer_d3d9/d3d_utility.h"
#include "renderer_d3d9/tests/mesh_support.h"
#include "renderer_d3d9/tests/renderer_support.h"
#include "tools/testing/temp_dir.h"

namespace
{
using D3dMeshDraw = renderer_test_c;

// A scene pass over one box lit by one directional light from above, on a renderer already started.
struct pass_c
{
    explicit pass_c(d3d_renderer_c& _renderer) : renderer(_renderer), scene("scene", &_renderer)
    {
        renderer.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        scene.SetFlags(ITEM_DEPTH_TEST, true);
        AimCamera(camera, renderer, {0.0f, 4.0f, -10.0f}, {0.0f, 0.0f, 0.0f});
        light.SetType(LIGHT_CASTS_SHADOWS);
        AimLight(light, camera, {0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
        object = BoxObject(&renderer, "Box", {-1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 1.0f},
                           PlainMaterial(&renderer, {1.0f, 0.5f, 0.25f}));
        object->AddFlags(ITEM_SHADOW_CASTING);
        std::vector<null_object_c*> opaque, translucent, casters;
        object->Render(opaque, translucent, &scene, &camera, 0.0f, 0x3F, 0);
        object->CollectShadowCasters(casters, &camera);
    }

    // Opens the frame and the pass with the light as the shadow light when asked.
    void Open(bool _shadow_light = true)
    {
        renderer.BeginScene();
        renderer.BeginSceneDraw(&scene, &camera, {&light}, _shadow_light ? &light : nullptr);
    }

    material_c* Material() const { return object->GetMaterial(0); }

    d3d_renderer_c& renderer;
    scene_c scene;
    camera_c camera;
    light_c light;
    std::unique_ptr<geom_object_c> object;
};

// The device's stage state, as the recording device keeps it.
DWORD StageState(d3d9_recording_c* _d3d, DWORD _stage, D3DTEXTURESTAGESTATETYPE _type)
{
    DWORD value = 0;
    _d3d->LastDevice()->GetTextureStageState(_stage, _type, &value);
    return value;
}

DWORD RenderState(d3d9_recording_c* _d3d, D3DRENDERSTATETYPE _state)
{
    DWORD value = 0;
    _d3d->LastDevice()->GetRenderState(_state, &value);
    return value;
}

// Colour operation and its three arguments (1, 2, 0) of each stage up to the first disabled one.
std::vector<std::vector<DWORD>> ColourStages(d3d9_recording_c* _d3d)
{
    std::vector<std::vector<DWORD>> stages;
    for (DWORD stage = 0; stage < 8; ++stage)
    {
        const DWORD op = StageState(_d3d, stage, D3DTSS_COLOROP);
        if (op == D3DTOP_DISABLE)
            break;
        stages.push_back(
            {op, StageState(_d3d, stage, D3DTSS_COLORARG1), StageState(_d3d, stage, D3DTSS_COLORARG2),
             StageState(_d3d, stage, D3DTSS_COLORARG0), StageState(_d3d, stage, D3DTSS_TEXCOORDINDEX)});
    }
    return stages;
}

// Whether a colour stage looks its map up by the camera-space normal: on the lit path, the diffuse
// map.
bool ReadsTheDiffuseMap(d3d9_recording_c* _d3d)
{
    const std::vector<std::vector<DWORD>> stages = ColourStages(_d3d);
    return std::any_of(stages.begin(), stages.end(),
                       [](const std::vector<DWORD>& _stage)
                       { return _stage[4] == D3DTSS_TCI_CAMERASPACENORMAL; });
}

// The texture bound to a stage (the reference the device hands out given back).
IDirect3DBaseTexture9* BoundTexture(d3d9_recording_c* _d3d, DWORD _stage)
{
    IDirect3DBaseTexture9* bound = nullptr;
    _d3d->LastDevice()->GetTexture(_stage, &bound);
    if (bound)
        bound->Release();
    return bound;
}

std::size_t DrawCount(const d3d9_recording_c* _d3d)
{
    return _d3d->CallsNamed("DrawIndexedPrimitive").size() + _d3d->CallsNamed("DrawPrimitive").size() +
           _d3d->CallsNamed("DrawPrimitiveUP").size() + _d3d->CallsNamed("DrawIndexedPrimitiveUP").size();
}

// A 4 x 4 colour image written as a PNG file.
std::string WriteImage(const temp_dir_c& _dir, const char* _name, format_e _format = FORMAT_BGR)
{
    const std::string path = _dir.File(_name);
    const image_c image = PatternImage(4, 4, _format);
    ofs_file_c out(path.c_str());
    image.Save(out, IMAGE_FILE_PNG);
    return path;
}

// ---- Screen quads ---------------------------------------------------------------------------------

// The floats of a logged vertex at a byte offset.
std::vector<float> Floats(const d3d9_call_c& _call, std::size_t _offset, std::size_t _count)
{
    std::vector<float> values(_count);
    std::memcpy(values.data(), _call.bytes.data() + _offset, _count * sizeof(float));
    return values;
}

TEST_F(D3dMeshDraw, QuadCornersSitHalfAPixelUpAndLeftAtTheFarPlane)
{
    d3d_renderer_c& r = Start();
    const vector2_c uv[8] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.25f, 0.5f}, {0.75f, 1.5f},
                             {2.0f, 3.0f}, {4.0f, 5.0f}, {6.0f, 7.0f},  {8.0f, 9.0f}};
    r.DrawColorQuad(10, 20, 110, 220, 0x80FF0000u);
    r.DrawTexturedQuad(10, 20, 110, 220, 0x80FF0000u, uv);
    r.DrawBlurQuad(10, 20, 110, 220, uv);
    const auto quads = d3d->CallsNamed("DrawPrimitiveUP");
    ASSERT_EQ(quads.size(), 3u);
    const std::uint64_t strides[3] = {20, 28, 48};
    for (std::size_t q = 0; q < 3; ++q)
    {
        EXPECT_EQ(quads[q].args[0], std::uint64_t(D3DPT_TRIANGLESTRIP));
        EXPECT_EQ(quads[q].args[1], 2u);
        ASSERT_EQ(quads[q].args[3], strides[q]);
        ASSERT_EQ(quads[q].bytes.size(), 4 * strides[q]);
        // Left top, right top, left bottom, right bottom; z 1 and rhw 2^-23.
        const float corners[4][2] = {{9.5f, 19.5f}, {109.5f, 19.5f}, {9.5f, 219.5f}, {109.5f, 219.5f}};
        for (std::size_t v = 0; v < 4; ++v)
            EXPECT_EQ(Floats(quads[q], v * strides[q], 4),
                      (std::vector<float>{corners[v][0], corners[v][1], 1.0f, 1.1920929e-07f}))
                << q << " " << v;
    }
    DWORD colour;
    std::memcpy(&colour, quads[1].bytes.data() + 28 + 16, 4);
    EXPECT_EQ(colour, 0x80FF0000u);
    EXPECT_EQ(Floats(quads[1], 3 * 28 + 20, 2), (std::vector<float>{uv[3].x, uv[3].y}));
    // The blur quad's right bottom corner takes every set's right-bottom pair.
    EXPECT_EQ(Floats(quads[2], 3 * 48 + 16, 8), (std::vector<float>{1, 1, 0.75f, 1.5f, 4, 5, 8, 9}));
    EXPECT_EQ(Floats(quads[2], 16, 8), (std::vector<float>{0, 0, 0.25f, 0.5f, 2, 3, 6, 7}));
}

// ---- Pending mesh ---------------------------------------------------------------------------------

TEST_F(D3dMeshDraw, OneObjectIsPendingFromBeginToReset)
{
    d3d_renderer_c& r = Start();
    pass_c pass(r);
    const std::vector<bone_c*> noBones;

    // Outside the pass nothing starts.
    r.BeginMeshObject(pass.object.get(), noBones, false);
    EXPECT_FALSE(r.IsMeshPending());
    pass.Open();
    d3d->ClearCalls();

    r.BeginMeshObject(pass.object.get(), noBones, true);
    ASSERT_TRUE(r.IsMeshPending());
    EXPECT_EQ(r.GetPendingObject(), pass.object.get());
    EXPECT_EQ(RenderState(d3d, D3DRS_CLIPPING), 1u);
    const std::size_t calls = d3d->Calls().size();
    // A second object waits until the first is reset, and a shadow is refused meanwhile.
    geom_object_c other("Other", &r);
    r.BeginMeshObject(&other, noBones, false);
    r.DrawShadow(pass.object.get(), {0.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_EQ(d3d->Calls().size(), calls);
    EXPECT_EQ(r.GetPendingObject(), pass.object.get());

    r.DrawMesh(0, pass.Material(), 123.0f);
    EXPECT_EQ(d3d->CallsNamed("DrawIndexedPrimitive").size(), 1u);
    r.ResetPendingMesh();
    EXPECT_FALSE(r.IsMeshPending());
    EXPECT_EQ(r.GetPendingObject(), nullptr);
    r.DrawMesh(0, pass.Material(), 0.0f);
    EXPECT_EQ(d3d->CallsNamed("DrawIndexedPrimitive").size(), 1u);

    // An object without a mesh never becomes pending.
    r.BeginMeshObject(&other, noBones, false);
    EXPECT_FALSE(r.IsMeshPending());
}

TEST_F(D3dMeshDraw, TheMorphTargetIsTheOtherMeshWithTheLargestPositiveKey)
{
    d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kTweening));
    struct case_c
    {
        std::vector<float> keys; // of the meshes after the primary one
        int target;              // index into keys, -1 for none
    };
    const case_c cases[] = {{{0.0f, -0.5f}, -1}, {{0.3f, 0.3f}, 0}, {{0.2f, 0.7f, 0.1f}, 1}, {{}, -1}};
    for (const case_c& c : cases)
    {
        auto object = BoxObject(&r, "Morph", {-1, -1, -1}, {1, 1, 1}, PlainMaterial(&r, {1, 1, 1}));
        std::vector<mesh_c*> others;
        for (float key : c.keys)
        {
            mesh_c* mesh =
                object->AddMesh(new mesh_c("Key", BoxDefinition("Key", {-2, -2, -2}, {2, 2, 2}), &r));
            mesh->SetMorphKey(key);
            others.push_back(mesh);
        }
        mesh_c* expected = c.target < 0 ? nullptr : others[std::size_t(c.target)];
        EXPECT_EQ(d3d_renderer_c::FindMorphTarget(*object), expected) << c.keys.size();
        if (!expected)
            continue;
        // The target's vertices go to the second stream and its key to the tween factor.
        pass_c pass(r);
        pass.Open();
        d3d->ClearCalls();
        r.BeginMeshObject(object.get(), {}, false);
        EXPECT_EQ(r.GetPendingMorphTarget(), expected);
        const auto streams = d3d->CallsNamed("SetStreamSource");
        ASSERT_FALSE(streams.empty());
        EXPECT_EQ(streams.back().args[0], 1u);
        EXPECT_NE(streams.back().args[1], 0u);
        EXPECT_EQ(RenderState(d3d, D3DRS_VERTEXBLEND), DWORD(D3DVBF_TWEENING));
        float tween;
        const DWORD bits = RenderState(d3d, D3DRS_TWEENFACTOR);
        std::memcpy(&tween, &bits, sizeof(tween));
        EXPECT_EQ(tween, c.keys[std::size_t(c.target)]);
        // Morphed normals are renormalised.
        EXPECT_EQ(RenderState(d3d, D3DRS_NORMALIZENORMALS), 1u);
        r.ResetPendingMesh();
        r.EndSceneDraw();
        r.EndScene();
    }
}

TEST_F(D3dMeshDraw, MoreBonesThanTheSettingsAllowDrawWithTheObjectMatrixOnly)
{
    d3d_renderer_c& r = Start();
    pass_c pass(r);
    pass.Open();
    std::vector<std::unique_ptr<bone_c>> owned;
    std::vector<bone_c*> bones;
    for (std::uint32_t i = 0; i <= r.GetSettings().maxBones; ++i)
    {
        owned.push_back(std::make_unique<bone_c>("bone"));
        bones.push_back(owned.back().get());
    }
    auto worldMatrices = [&]
    {
        std::vector<std::uint64_t> indices;
        for (const d3d9_call_c& call : d3d->CallsNamed("SetTransform"))
            if (call.args[0] >= D3DTS_WORLDMATRIX(0) && call.args[0] <= D3DTS_WORLDMATRIX(255))
                indices.push_back(call.args[0] - D3DTS_WORLDMATRIX(0));
        return indices;
    };

    d3d->ClearCalls();
    r.BeginMeshObject(pass.object.get(), bones, false);
    EXPECT_EQ(worldMatrices(), std::vector<std::uint64_t>{0});
    r.ResetPendingMesh();

    // Within the count: the object, then one matrix per bone, a null bone taking the object's.
    bones.pop_back();
    bones[1] = nullptr;
    d3d->ClearCalls();
    r.BeginMeshObject(pass.object.get(), bones, false);
    ASSERT_EQ(worldMatrices().size(), bones.size() + 1);
    const auto transforms = d3d->CallsNamed("SetTransform");
    EXPECT_EQ(transforms[2].floats, transforms[0].floats);
    r.ResetPendingMesh();
}

// ---- Material states and stages -------------------------------------------------------------------

TEST_F(D3dMeshDraw, SpecularMapNumberIsClampedAndPowerZeroHasNone)
{
    const std::pair<float, std::int32_t> cases[] = {{0.0f, -1},  {-3.0f, -1}, {1.0f, 0},   {4.0f, 0},
                                                    {7.9f, 0},   {8.0f, 1},   {64.0f, 4},  {2048.0f, 9},
                                                    {1.0e6f, 9}, {0.01f, 0},  {4096.0f, 9}};
    for (const auto& [power, number] : cases)
        EXPECT_EQ(d3d_renderer_c::SpecularMapNumber(power), number) << power;
}

TEST_F(D3dMeshDraw, LitPathStagesColourMapThenOneLightMapPerLight)
{
    temp_dir_c dir;
    d3d_renderer_c& r = Start();
    pass_c pass(r);
    material_c* material = pass.Material();
    material->SetColorMap(0, WriteImage(dir, "colour.png").c_str(), false, true);
    material->scalar4 = 64.0f; // specular power: map 4
    pass.Open();
    r.BeginMeshObject(pass.object.get(), {}, false);
    r.DrawMesh(0, material, 0.0f);

    const std::vector<std::vector<DWORD>> expected = {
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, 0},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, D3DTSS_TCI_CAMERASPACENORMAL},
        {D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_SPECULAR, D3DTA_CURRENT,
         D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR},
    };
    EXPECT_EQ(ColourStages(d3d), expected);
    EXPECT_EQ(RenderState(d3d, D3DRS_LIGHTING), 1u);
    EXPECT_EQ(RenderState(d3d, D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(RenderState(d3d, D3DRS_ZENABLE), 1u);
    EXPECT_EQ(RenderState(d3d, D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(RenderState(d3d, D3DRS_ALPHABLENDENABLE), 0u);
    // The light maps: the diffuse map, then specular map 4 (exponent 64).
    EXPECT_EQ(BoundTexture(d3d, 1), static_cast<d3d_texture_c*>(r.GetDiffuseMap())->GetBaseTexture());
    EXPECT_EQ(BoundTexture(d3d, 2), static_cast<d3d_texture_c*>(r.GetSpecularMap(4))->GetBaseTexture());
    // The light looks straight down: its direction falls on the map's centre.
    D3DMATRIX matrix;
    d3d->LastDevice()->GetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + 1), &matrix);
    const matrix4x3_c& light = pass.light.GetCameraSpaceMatrix();
    vector3_c towards = {-light[2][0], -light[2][1], -light[2][2]};
    NormalizeVector3(towards);
    const float u =
        towards.x * matrix.m[0][0] + towards.y * matrix.m[1][0] + towards.z * matrix.m[2][0] + matrix.m[3][0];
    const float v =
        towards.x * matrix.m[0][1] + towards.y * matrix.m[1][1] + towards.z * matrix.m[2][1] + matrix.m[3][1];
    EXPECT_NEAR(u, 0.5f, 1e-5f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    r.ResetPendingMesh();

    // A specular power of 0 adds no specular stage.
    material->scalar4 = 0.0f;
    r.BeginMeshObject(pass.object.get(), {}, false);
    r.DrawMesh(0, material, 0.0f);
    EXPECT_EQ(ColourStages(d3d).size(), 2u);
    // An unlit material keeps its colour map only.
    material->SetFlags(MATERIAL_LIGHTING, false);
    r.DrawMesh(0, material, 0.0f);
    EXPECT_EQ(ColourStages(d3d).size(), 1u);
    EXPECT_EQ(RenderState(d3d, D3DRS_LIGHTING), 0u);
    r.ResetPendingMesh();
}

// The map coordinates (u, v) a camera-space vector reads through a stage's texture matrix.
std::pair<float, float> MapPoint(const D3DMATRIX& _matrix, const vector3_c& _vector)
{
    return {_vector.x * _matrix.m[0][0] + _vector.y * _matrix.m[1][0] + _vector.z * _matrix.m[2][0] +
                _matrix.m[3][0],
            _vector.x * _matrix.m[0][1] + _vector.y * _matrix.m[1][1] + _vector.z * _matrix.m[2][1] +
                _matrix.m[3][1]};
}

TEST_F(D3dMeshDraw, ASurfaceThatOnlyGlowsTakesNoDiffuseMap)
{
    d3d_renderer_c& r = Start();
    pass_c pass(r);
    material_c* material = pass.Material();
    material->scalar1 = 1.0f; // luminosity
    pass.Open();
    struct case_c
    {
        float diffuse;
        bool diffuseMap;
    };
    for (const case_c& c : {case_c{0.0f, false}, case_c{0.5f, true}})
    {
        material->scalar2 = c.diffuse;
        r.BeginMeshObject(pass.object.get(), {}, false);
        r.DrawMesh(0, material, 0.0f);
        EXPECT_EQ(ReadsTheDiffuseMap(d3d), c.diffuseMap) << "diffuse " << c.diffuse;
        EXPECT_EQ(RenderState(d3d, D3DRS_LIGHTING), 1u);
        r.ResetPendingMesh();
    }
}

TEST_F(D3dMeshDraw, AGlowingSurfaceThatTakesVertexColoursKeepsItsDiffuseMap)
{
    // Vertex colours stand in for the diffuse colour the surface lacks: the diffuse map shapes the
    // light they reflect, as long as the mesh has colours to give.
    d3d_renderer_c& r = Start();
    pass_c pass(r);
    material_c* material = PlainMaterial(&r, {1.0f, 0.5f, 0.25f}, "Coloured");
    material->scalar1 = 1.0f; // luminosity
    material->scalar2 = 0.0f; // no diffuse level
    auto coloured = std::make_unique<geom_object_c>("Coloured", &r);
    geometry_def_c definition = BoxDefinition("Coloured", {-1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 1.0f});
    definition.format = vertex_format_c(true, 0, 0, true, true, 1);
    mesh_c* mesh = coloured->AddMesh(new mesh_c("Coloured", definition, &r));
    coloured->SetMeshMaterial(mesh, 0, coloured->AddMaterial(material));
    coloured->UpdateTransform(nullptr);
    std::vector<null_object_c*> opaque, translucent;
    coloured->Render(opaque, translucent, &pass.scene, &pass.camera, 0.0f, 0x3F, 0);
    pass.Open();
    struct case_c
    {
        const char* name;
        geom_object_c* object;
        bool vertexColours;
        bool diffuseMap;
    };
    for (const case_c& c : {case_c{"coloured mesh, vertex colours", coloured.get(), true, true},
                            case_c{"coloured mesh, no vertex colours", coloured.get(), false, false},
                            case_c{"mesh without colours, vertex colours", pass.object.get(), true, false}})
    {
        SCOPED_TRACE(c.name);
        material->SetFlags(MATERIAL_VERTEX_COLORS, c.vertexColours);
        r.BeginMeshObject(c.object, {}, false);
        r.DrawMesh(0, material, 0.0f);
        ASSERT_GT(DrawCount(d3d), 0u);
        EXPECT_EQ(ReadsTheDiffuseMap(d3d), c.diffuseMap);
        EXPECT_EQ(RenderState(d3d, D3DRS_COLORVERTEX), c.diffuseMap ? 1u : 0u);
        r.ResetPendingMesh();
        d3d->ClearCalls();
    }
}

TEST_F(D3dMeshDraw, AScaledObjectMeetsTheDiffuseMapAsAnUnscaledOne)
{
    d3d_renderer_c& r = Start();
    pass_c pass(r);
    pass.Open();
    // The diffuse map's texture matrix (stage 0: the material has no colour map) of the box drawn
    // at a uniform scale, and whether the device renormalises its normals.
    auto drawn = [&](float _scale, DWORD& _normalised)
    {
        pass.object->SetScale({_scale, _scale, _scale});
        pass.object->UpdateTransform(nullptr);
        std::vector<null_object_c*> opaque, translucent;
        pass.object->Render(opaque, translucent, &pass.scene, &pass.camera, 0.0f, 0x3F, 0);
        r.BeginMeshObject(pass.object.get(), {}, false);
        r.DrawMesh(0, pass.Material(), 0.0f);
        EXPECT_EQ(StageState(d3d, 0, D3DTSS_TEXCOORDINDEX), DWORD(D3DTSS_TCI_CAMERASPACENORMAL));
        _normalised = RenderState(d3d, D3DRS_NORMALIZENORMALS);
        D3DMATRIX matrix;
        d3d->LastDevice()->GetTransform(D3DTS_TEXTURE0, &matrix);
        r.ResetPendingMesh();
        return matrix;
    };
    DWORD normalised = 1;
    const D3DMATRIX unit = drawn(1.0f, normalised);
    const float scale = 0.04f;
    const D3DMATRIX small = drawn(scale, normalised);
    // A uniform scale leaves the normals unnormalised: the device turns them by the inverse
    // transpose of the box matrix, which makes a unit normal 1 / scale long.
    ASSERT_EQ(normalised, 0u);
    const matrix4x3_c& light = pass.light.GetCameraSpaceMatrix();
    const vector3_c x = {light[0][0], light[0][1], light[0][2]};
    const vector3_c z = {light[2][0], light[2][1], light[2][2]};
    vector3_c between = {x.x + z.x, x.y + z.y, x.z + z.z};
    NormalizeVector3(between);
    vector3_c across = x;
    NormalizeVector3(across);
    vector3_c along = z;
    NormalizeVector3(along);
    for (const vector3_c& normal : {along, between, across})
    {
        const auto expected = MapPoint(unit, normal);
        const auto seen = MapPoint(small, {normal.x / scale, normal.y / scale, normal.z / scale});
        EXPECT_NEAR(seen.first, expected.first, 1e-4f);
        EXPECT_NEAR(seen.second, expected.second, 1e-4f);
        // Inside the map's disc, where it is not black.
        EXPECT_LT(std::hypot(seen.first - 0.5f, seen.second - 0.5f), 0.5f);
    }
}

TEST_F(D3dMeshDraw, PreLitPathStagesTheIlluminationMapTimesTheMaterial)
{
    temp_dir_c dir;
    d3d_renderer_c& r = Start();
    pass_c pass(r);
    pass.scene.SetIlluminationMap(WriteImage(dir, "light.png").c_str(), true);
    material_c* material = pass.Material();
    material->SetColorMap(0, WriteImage(dir, "colour.png").c_str(), false, true);
    material->transparency = 0.5f;
    pass.Open();
    r.BeginMeshObject(pass.object.get(), {}, false);
    r.DrawMesh(0, material, 0.0f);

    const std::vector<std::vector<DWORD>> expected = {
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTSS_TCI_CAMERASPACENORMAL},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT, 0},
    };
    EXPECT_EQ(ColourStages(d3d), expected);
    EXPECT_EQ(StageState(d3d, 0, D3DTSS_ALPHAARG2), DWORD(D3DTA_TFACTOR));
    // The material's diffuse colour (a colour map that does not multiply paints over it: white)
    // and its opacity.
    EXPECT_EQ(RenderState(d3d, D3DRS_TEXTUREFACTOR), 0x7FFFFFFFu);
    EXPECT_EQ(RenderState(d3d, D3DRS_LIGHTING), 0u);
    // Half transparent: blended, no depth writes.
    EXPECT_EQ(RenderState(d3d, D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(RenderState(d3d, D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(RenderState(d3d, D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(RenderState(d3d, D3DRS_ZWRITEENABLE), 0u);
    // The camera-space normal is turned back to world space: the camera's rotation, as a cube
    // texture's three coordinates.
    D3DMATRIX matrix;
    d3d->LastDevice()->GetTransform(D3DTS_TEXTURE0, &matrix);
    const matrix3x3_c& rotation = pass.camera.GetRotation();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_FLOAT_EQ(matrix.m[row][column], rotation.m[row][column]);
    r.ResetPendingMesh();
}

// ---- Shadows --------------------------------------------------------------------------------------

// The vertex program slot bound for the shadow draw: found by the program object in the state cache.
std::uint32_t BoundProgramSlot(d3d_renderer_c& _r, d3d9_recording_c* _d3d)
{
    IDirect3DVertexShader9* bound = nullptr;
    _d3d->LastDevice()->GetVertexShader(&bound);
    if (bound)
        bound->Release();
    for (std::uint32_t slot = 0; slot < kVertexProgramSlots; ++slot)
        if (bound && _r.GetStateCache().GetVertexProgram(slot, 0) == bound)
            return slot;
    return 0;
}

// The float4 registers of the shadow program after a draw.
std::vector<float> Registers(d3d9_recording_c* _d3d, UINT _first, UINT _count)
{
    std::vector<float> values(std::size_t(_count) * 4);
    _d3d->LastDevice()->GetVertexShaderConstantF(_first, values.data(), _count);
    return values;
}

TEST_F(D3dMeshDraw, ShadowProgramsTakeTheTransformTheLightAndTheDepth)
{
    d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kStencil));
    pass_c pass(r);
    // The object stands away from the origin and turned, so that its space differs from the world.
    pass.object->SetPosition({3.0f, 0.0f, 2.0f});
    pass.object->SetRotation({0.5f, 0.0f, 0.0f});
    pass.object->UpdateTransform(nullptr);
    std::vector<null_object_c*> casters;
    pass.object->CollectShadowCasters(casters, &pass.camera);
    const mesh_c& volume = *pass.object->GetShadowMesh();
    const matrix4x3_c& box = pass.object->GetBoxMatrix();
    const matrix4x3_c& toLocal = pass.object->GetWorldToLocal();

    // Columns of box x projection in c0-c3.
    matrix4x4_c wide, product;
    Matrix4x3To4x4(wide, box);
    product = MulMatrix4x4(wide, pass.camera.GetProjection());
    std::vector<float> columns;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            columns.push_back(product.m[row][column]);

    pass.Open();
    r.DrawShadowVolume(volume, box, toLocal, 5.0f, {0, 0, 0}, 1.0f);
    EXPECT_EQ(BoundProgramSlot(r, d3d), std::uint32_t(VP_SHADOW_DIRECTIONAL));
    const std::vector<float> registers = Registers(d3d, 0, 6);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(registers[std::size_t(i)], columns[std::size_t(i)], 1e-5f) << i;
    // Straight down in the world is straight down in the object's space too (it turned about y).
    EXPECT_NEAR(registers[16], 0.0f, 1e-5f);
    EXPECT_NEAR(registers[17], -1.0f, 1e-5f);
    EXPECT_NEAR(registers[18], 0.0f, 1e-5f);
    EXPECT_EQ(registers[20], 5.0f);

    r.DrawShadowVolume(volume, box, toLocal, FLT_MAX, {0, 0, 0}, 1.0f);
    EXPECT_EQ(BoundProgramSlot(r, d3d), std::uint32_t(VP_SHADOW_DIRECTIONAL_INFINITE));
    // The engine's volumes go to infinity.
    r.DrawShadow(pass.object.get(), {0, 0, 0}, 1.0f);
    EXPECT_EQ(BoundProgramSlot(r, d3d), std::uint32_t(VP_SHADOW_DIRECTIONAL_INFINITE));
    r.EndSceneDraw();
    r.EndScene();

    // A point light: its position in the object's space.
    pass.light.SetTypeBits(LIGHT_POINT);
    pass.Open();
    r.DrawShadowVolume(volume, box, toLocal, 5.0f, {0, 0, 0}, 1.0f);
    EXPECT_EQ(BoundProgramSlot(r, d3d), std::uint32_t(VP_SHADOW_POINT));
    vector3_c local;
    MulVector3Matrix4x3(local, {0.0f, 10.0f, 0.0f}, toLocal);
    const std::vector<float> point = Registers(d3d, 4, 1);
    EXPECT_NEAR(point[0], local.x, 1e-4f);
    EXPECT_NEAR(point[1], local.y, 1e-4f);
    EXPECT_NEAR(point[2], local.z, 1e-4f);
    r.DrawShadowVolume(volume, box, toLocal, FLT_MAX, {0, 0, 0}, 1.0f);
    EXPECT_EQ(BoundProgramSlot(r, d3d), std::uint32_t(VP_SHADOW_POINT_INFINITE));
}

// (state, value) pairs of the stencil and cull states sent, in order.
std::vector<std::pair<DWORD, DWORD>> StencilStates(const d3d9_recording_c* _d3d)
{
    std::vector<std::pair<DWORD, DWORD>> states;
    for (const auto& [state, value] : _d3d->RenderStates())
        if ((state >= D3DRS_STENCILENABLE && state <= D3DRS_STENCILREF) || state == D3DRS_CULLMODE ||
            (state >= D3DRS_TWOSIDEDSTENCILMODE && state <= D3DRS_CCW_STENCILFUNC))
            states.emplace_back(state, value);
    return states;
}

TEST_F(D3dMeshDraw, StencilCountingIsOneTwoSidedDrawOrTwoCulledDraws)
{
    for (bool twoSided : {true, false})
    {
        SCOPED_TRACE(twoSided ? "two-sided" : "two passes");
        if (!twoSided)
            d3d->caps.StencilCaps &= ~DWORD(D3DSTENCILCAPS_TWOSIDED);
        d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kStencil));
        auto pass = std::make_unique<pass_c>(r);
        pass->Open();
        d3d->ClearCalls();
        r.DrawShadow(pass->object.get(), {0, 0, 0}, 1.0f);
        using S = std::pair<DWORD, DWORD>;
        std::vector<S> expected;
        if (twoSided)
            // Culling is off from the start state already.
            expected = {S(D3DRS_STENCILENABLE, 1), S(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR),
                        S(D3DRS_TWOSIDEDSTENCILMODE, 1), S(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_INCR)};
        else
            expected = {S(D3DRS_CULLMODE, D3DCULL_CCW), S(D3DRS_STENCILENABLE, 1),
                        S(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR), S(D3DRS_CULLMODE, D3DCULL_CW),
                        S(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR)};
        EXPECT_EQ(StencilStates(d3d), expected);
        EXPECT_EQ(DrawCount(d3d), twoSided ? 1u : 2u);
        // No colour is written while counting.
        EXPECT_EQ(RenderState(d3d, D3DRS_COLORWRITEENABLE), 0u);
        EXPECT_EQ(RenderState(d3d, D3DRS_ZWRITEENABLE), 0u);
        EXPECT_EQ(RenderState(d3d, D3DRS_CULLMODE), DWORD(twoSided ? D3DCULL_NONE : D3DCULL_CW));
        r.EndSceneDraw();
        r.EndScene();
        pass.reset();
        renderer.reset();
    }
}

TEST_F(D3dMeshDraw, AVisibleVolumeTouchesNoStencilValue)
{
    d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kStencil));
    pass_c pass(r);
    pass.Open();
    d3d->ClearCalls();
    r.DrawShadow(pass.object.get(), {0.5f, 0.5f, 0.5f}, 0.75f);
    EXPECT_EQ(DrawCount(d3d), 1u);
    EXPECT_EQ(RenderState(d3d, D3DRS_STENCILENABLE), 0u);
    EXPECT_EQ(RenderState(d3d, D3DRS_ALPHABLENDENABLE), 1u);
    // The colour at a quarter opacity from the texture factor.
    EXPECT_EQ(RenderState(d3d, D3DRS_TEXTUREFACTOR), 0x3F7F7F7Fu);
    EXPECT_EQ(StageState(d3d, 0, D3DTSS_COLOROP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(StageState(d3d, 0, D3DTSS_COLORARG1), DWORD(D3DTA_TFACTOR));
    EXPECT_EQ(RenderState(d3d, D3DRS_COLORWRITEENABLE), 0xFu);
}

TEST_F(D3dMeshDraw, WithoutAStencilBufferNeitherCountNorFillDraws)
{
    for (bool stencil : {false, true})
    {
        d3d_renderer_c& r =
            Start(WithFlags(stencil ? d3d_settings_c::kStencil : 0, d3d_settings_c::kStencil * !stencil));
        auto pass = std::make_unique<pass_c>(r);
        pass->Open();
        d3d->ClearCalls();
        r.DrawShadow(pass->object.get(), {0, 0, 0}, 1.0f);
        r.EndSceneDraw();
        r.ShadeShadows({0.0f, 0.0f, 0.25f}, 0.5f);
        r.ShadeShadows({0.0f, 0.0f, 0.25f}, 0.0f); // level 0: nothing
        EXPECT_EQ(DrawCount(d3d), stencil ? 2u : 0u) << stencil;
        if (stencil)
        {
            EXPECT_EQ(RenderState(d3d, D3DRS_STENCILFUNC), DWORD(D3DCMP_LESS));
            EXPECT_EQ(RenderState(d3d, D3DRS_STENCILREF), 0u);
            EXPECT_EQ(RenderState(d3d, D3DRS_TWOSIDEDSTENCILMODE), 0u);
            const auto quads = d3d->CallsNamed("DrawPrimitiveUP");
            ASSERT_EQ(quads.size(), 1u);
            EXPECT_EQ(quads[0].args[0], DWORD(D3DPT_TRIANGLESTRIP));
            EXPECT_EQ(quads[0].args[1], 2u);
            EXPECT_EQ(quads[0].args[3], 20u);
            DWORD fvf = 0;
            d3d->LastDevice()->GetFVF(&fvf);
            EXPECT_EQ(fvf, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));
        }
        r.EndScene();
        pass.reset();
        renderer.reset();
    }
}

TEST_F(D3dMeshDraw, AMeshDrawsInItsViewportAfterAClearWithGlow)
{
    // The frame's clear with glow moves target 0 to the glow buffer and back; the device then
    // spreads its viewport over the whole target, and the draw must still find the scene's quarter.
    d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kGlow));
    ASSERT_NE(r.GetGlowBuffer(0), nullptr);
    pass_c pass(r);
    const std::int32_t width = r.GetScreenWidth() / 2, height = r.GetScreenHeight() / 2;
    r.OnViewport(width, height, width, height);
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        r.Clear({0.0f, 0.0f, 0.0f}, 0, true, true, false, true);
        pass.Open(false);
        r.BeginMeshObject(pass.object.get(), {}, false);
        d3d->ClearCalls();
        r.DrawMesh(0, pass.Material(), 0.0f);
        ASSERT_GT(DrawCount(d3d), 0u);
        D3DVIEWPORT9 viewport = {};
        ASSERT_EQ(d3d->LastDevice()->GetViewport(&viewport), D3D_OK);
        EXPECT_EQ(viewport.X, DWORD(width));
        EXPECT_EQ(viewport.Y, DWORD(height));
        EXPECT_EQ(viewport.Width, DWORD(width));
        EXPECT_EQ(viewport.Height, DWORD(height));
        r.ResetPendingMesh();
        r.EndSceneDraw();
        r.EndScene();
    }
}

// ---- Phases ---------------------------------------------------------------------------------------

// Where a draw is asked to draw: outside any frame, in the frame outside the scene pass, in the
// scene pass, and in the scene pass while a mesh is pending.
enum phase_e
{
    NO_FRAME = 1,
    FRAME = 2,
    PASS = 4,
    PENDING = 8,
};

TEST_F(D3dMeshDraw, NoDrawOutsideItsPhaseMakesADeviceCall)
{
    temp_dir_c dir;
    d3d_renderer_c& r = Start(WithFlags(d3d_settings_c::kStencil | d3d_settings_c::kGlow));
    pass_c pass(r);
    material_c* material = pass.Material();
    forest_c forest("forest", &r);
    water_c water("water", &r);
    terrain_c terrain("terrain", &r);
    sky_box_c sky("sky", &r);
    trail_c trail("trail", &r);
    emitter_c emitter("emitter", &r);
    sprite_c sprite("sprite", &r);
    sprite.SetMap(WriteImage(dir, "sprite.png").c_str(), false, true);
    bone_c bone("bone");
    bound_box_c box;
    box.Set({-1, -1, -1}, {1, 1, 1});
    bound_rect_c rect({-1, -1, 0}, {1, 1, 0});
    matrix4x3_c identity;
    identity.SetIdentity();
    still_map_c background(texture_def_c(WriteImage(dir, "back.png").c_str(), false, true), &r);
    const vector3_c grey = {0.5f, 0.5f, 0.5f};
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    const std::unique_ptr<screen_font_c> font = AcquireFont(font_def_c("Arial", 12.0f), r);
    ASSERT_NE(font->GetFont(), nullptr);

    struct slot_c
    {
        const char* name;
        int silent; // the phases in which the draw makes no device call
        std::function<void()> draw;
    };
    constexpr int kSceneItem = NO_FRAME | FRAME;
    constexpr int kNoMesh = NO_FRAME | FRAME | PENDING;
    constexpr int kScreen = NO_FRAME | PASS | PENDING;
    constexpr int kNever = NO_FRAME | FRAME | PASS | PENDING;
    constexpr int kText = PASS | PENDING;
    const slot_c slots[] = {
        {"BeginMeshObject", kNoMesh, [&] { r.BeginMeshObject(pass.object.get(), {}, false); }},
        {"DrawForest", kSceneItem, [&] { r.DrawForest(&forest, false); }},
        {"DrawWater", kSceneItem, [&] { r.DrawWater(&water, 1.0f, false); }},
        {"DrawTerrain", kSceneItem, [&] { r.DrawTerrain(&terrain, false); }},
        {"DrawSkyBox", kSceneItem, [&] { r.DrawSkyBox(&sky, false); }},
        {"DrawTrail", kSceneItem, [&] { r.DrawTrail(&trail, 1.0f, false); }},
        {"DrawEmitter", kSceneItem, [&] { r.DrawEmitter(&emitter, 1.0f, false); }},
        {"DrawBlendedSprite", kNoMesh, [&] { r.DrawBlendedSprite(&sprite, 0, 0); }},
        {"DrawSprite", kNoMesh, [&] { r.DrawSprite(&sprite, false); }},
        {"DrawMesh", NO_FRAME | FRAME | PASS, [&] { r.DrawMesh(0, material, 0.0f); }},
        {"DrawShadow", kNoMesh, [&] { r.DrawShadow(pass.object.get(), grey, 1.0f); }},
        {"DrawBone", kNoMesh, [&] { r.DrawBone(&bone, grey, 0.5f); }},
        {"DrawBoundingBox", kNoMesh, [&] { r.DrawBoundingBox(box, grey, 0.5f, identity); }},
        {"DrawBox", kNoMesh, [&] { r.DrawBox(rect, grey, 0.5f, identity); }},
        {"DrawSpriteQuad", kNever, [&] { r.DrawSpriteQuad(&sprite); }},
        {"ClearViewport", kScreen, [&] { r.ClearViewport(grey, 0, true, true, true); }},
        {"DrawBackground", kScreen, [&] { r.DrawBackground(&background, 0.0f, false, false); }},
        {"FadeViewport", kScreen, [&] { r.FadeViewport(grey, 0.5f, false, false); }},
        {"DrawScreenEffect", kNever, [&] { r.DrawScreenEffect(1, 0.5f, 1, 1, 1); }},
        {"ShadeShadows", kScreen, [&] { r.ShadeShadows(grey, 0.5f); }},
        {"BlurGlow", kScreen, [&] { r.BlurGlow(1.0f); }},
        // Text needs a drawable frame and no scene pass: it draws outside a frame as well.
        {"PrintText", kText, [&] { r.PrintText(font.get(), 0, 0, 100, 20, "text", grey, 0.0f); }},
        {"DrawText", kText, [&] { r.DrawText(font.get(), 0, 0, 100, 20, "text", grey, 0.0f); }},
    };

    auto enter = [&](phase_e _phase)
    {
        if (_phase == NO_FRAME)
            return;
        r.BeginScene();
        if (_phase == FRAME)
            return;
        r.BeginSceneDraw(&pass.scene, &pass.camera, {&pass.light}, &pass.light);
        if (_phase == PENDING)
            r.BeginMeshObject(pass.object.get(), {}, false);
    };
    auto leave = [&]
    {
        r.ResetPendingMesh();
        r.EndSceneDraw();
        r.EndScene();
    };
    for (const slot_c& slot : slots)
        for (phase_e phase : {NO_FRAME, FRAME, PASS, PENDING})
        {
            if (!(slot.silent & phase))
                continue;
            enter(phase);
            d3d->ClearCalls();
            slot.draw();
            EXPECT_TRUE(d3d->Calls().empty()) << slot.name << " in phase " << phase << ": "
                                              << (d3d->Calls().empty() ? "" : ToString(d3d->Calls()[0]));
            leave();
        }

    // The draws of this renderer that have their arguments draw in their own phase.
    const std::pair<const char*, phase_e> drawing[] = {
        {"DrawMesh", PENDING}, {"DrawShadow", PASS},   {"ShadeShadows", FRAME}, {"PrintText", NO_FRAME},
        {"PrintText", FRAME},  {"DrawText", NO_FRAME}, {"DrawText", FRAME}};
    for (const auto& [name, phase] : drawing)
        for (const slot_c& slot : slots)
            if (std::string(slot.name) == name)
            {
                enter(phase);
                d3d->ClearCalls();
                slot.draw();
                EXPECT_GT(DrawCount(d3d), 0u) << name;
                leave();
            }
}
} // namespace
