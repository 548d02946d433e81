// A level-like frame through the renderer on the OpenGL device at 1024 x 768, next to the same
// triangles drawn by the plainest OpenGL program (gl_raw_mesh_c: one trivial shader, no states).
//
// The frame: 50 closed meshes of 10,000 triangles each under a material of two colour maps lit by
// one diffuse and specular light (four texture stages), linear fog, the light casting stencil
// shadows of every mesh, the glow blur, 200 sprites and 100 lines of text. Each frame ends with
// OpenGL finished; neither side presents.
//
// The frame is also taken apart: BM_LevelFrame/part:N draws the parts up to N, each added to all
// before it: 0 the meshes alone under one unlit colour map, 1 the two maps lit by the light (four
// stages), 2 fog, 3 the stencil shadows, 4 the glow, 5 the sprites, 6 the text (the whole frame).
// Part 0 is matched by the raw program drawing the same triangles under the same texture.
//
// Counters: "fps" frames per second of the renderer; "ratio" its frame time over the raw frame's
// (measured in the same run, on a device of its own); "matched_ratio" over the textured raw
// frame's; "added_ms" what the part adds to the frame before it; on the whole frame, "share_<part>"
// each part's share of the whole; "variants_per_frame" the programs the fixed-function pipeline
// generated per frame after the warm-up frames, which must be 0.
//
// Both sides present once after their warm-up, as a game has by its second frame: until a window's
// first present, software OpenGL drew the same frames up to several times slower here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/tests/file_test_support.h"
#include "base/vector_helpers.h"
#include "bench/gl_bench_support.h"
#include "bench/level_scene_support.h"
#include "engine/camera.h"
#include "engine/font.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "image/image.h"
#include "platform/gl/gl_raw.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
using clock_type = std::chrono::steady_clock;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kMeshes = 50;
constexpr int kMeshColumns = 10;
constexpr float kSpacing = 6.0f;
// A torus of kAround x kAcross quads: 2 x 100 x 50 = 10,000 triangles, closed, every vertex shared.
constexpr int kAround = 100;
constexpr int kAcross = 50;
constexpr int kSprites = 200;
constexpr int kTextLines = 100;
constexpr int kWarmUpFrames = 3;

// The parts of the frame, each drawn with every part before it.
enum frame_part_e
{
    PART_MESHES,
    PART_STAGES,
    PART_FOG,
    PART_SHADOWS,
    PART_GLOW,
    PART_SPRITES,
    PART_TEXT,
    PART_COUNT
};
const char* const kPartNames[PART_COUNT] = {"meshes", "stages", "fog", "shadows", "glow", "sprites", "text"};
// The seconds of each part's frame, filled as the parts run in order.
double partSeconds[PART_COUNT] = {};

const vector3_c kEye = {27.0f, 22.0f, -26.0f};
const vector3_c kTarget = {27.0f, 0.0f, 12.0f};

vector3_c MeshPosition(int _index)
{
    return {kSpacing * float(_index % kMeshColumns), 1.5f, kSpacing * float(_index / kMeshColumns)};
}

// The level: the meshes, the shadow-casting light, fog, the sprites and the font of the text.
struct level_s
{
    level_s(d3d_renderer_c& _renderer, frame_part_e _part) : scene("level", &_renderer), part(_part)
    {
        scene.SetFlags(ITEM_DEPTH_TEST, true);
        scene.SetFlags(ITEM_SHADOW_CASTING, part >= PART_SHADOWS);
        scene.SetFlags(ITEM_SCENE_BLUR, part >= PART_GLOW);
        scene.SetClipPlanes(0.5f, 400.0f);
        scene.SetAmbientColor({0.3f, 0.3f, 0.3f});
        scene.SetBlurStrength(1.0f);
        fog_record_c& fog = scene.GetFog();
        fog.flag = part >= PART_FOG ? 1 : 0;
        fog.color = {0.5f, 0.55f, 0.6f};
        fog.start = 20.0f;
        fog.end = 90.0f;
        camera = scene.AddCamera(new camera_c("camera"));
        if (part >= PART_STAGES)
        {
            light = scene.AddLight(new light_c("sun"));
            light->SetColor({1.0f, 1.0f, 1.0f});
            if (part >= PART_SHADOWS)
            {
                light->SetType(LIGHT_CASTS_SHADOWS);
                light->SetShadowStrength(0.6f);
            }
            const angles_c down({0.3f, -1.0f, 0.2f}, 0.0f);
            light->SetRotation({down.heading, down.pitch, down.roll});
        }

        geometry_def_c definition("torus");
        definition.format = vertex_format_c(true, 0, 0, true, false, 2);
        definition.primitiveSets.emplace_back(TorusSet(kAround, kAcross, 2.0f, 0.7f));
        for (int i = 0; i < kMeshes; ++i)
        {
            const std::string name = "Torus" + std::to_string(i);
            auto object = std::make_unique<geom_object_c>(name.c_str(), &_renderer);
            mesh_c* mesh = object->AddMesh(new mesh_c(name.c_str(), definition, &_renderer));
            auto* material = new material_c("Stone", &_renderer);
            material->color = {0.8f, 0.75f, 0.7f};
            material->SetColorMap(0, "\\bench\\stone.bmp", true, false);
            if (part >= PART_STAGES)
            {
                material->scalar2 = 1.0f;  // diffuse
                material->scalar4 = 32.0f; // specular power: a specular map stage
                material->SetColorMap(1, "\\bench\\moss.bmp", true, false);
            }
            else
                material->SetFlags(MATERIAL_LIGHTING, false);
            object->SetMeshMaterial(mesh, 0, object->AddMaterial(material));
            object->SetPosition(MeshPosition(i));
            if (part >= PART_SHADOWS)
                object->AddFlags(ITEM_SHADOW_CASTING);
            object->UpdateTransform(nullptr);
            if (part >= PART_SHADOWS)
                object->BuildShadowVolume();
            scene.AddItem(object.release());
        }
        for (int i = 0; part >= PART_SPRITES && i < kSprites; ++i)
        {
            auto* sprite = new sprite_c(("Spark" + std::to_string(i)).c_str(), &_renderer);
            sprite->SetMap("\\bench\\spark.bmp", true, false);
            sprite->SetPosition({float(i % 20) * 3.0f, 4.0f + float(i / 20) * 0.8f, float(i % 7) * 4.0f});
            scene.AddItem(sprite);
        }
        vector3_c direction;
        SubtractVector3(direction, kTarget, kEye);
        const angles_c look(direction, 0.0f);
        camera->SetPosition(kEye);
        camera->SetRotation({look.heading, look.pitch, look.roll});
        scene.Prepare();
        font = AcquireFont(font_def_c("Arial", 12.0f), _renderer);
    }

    void Frame(d3d_renderer_c& _renderer)
    {
        _renderer.Clear({0.5f, 0.55f, 0.6f}, 0, true, true, true, true);
        _renderer.BeginScene();
        scene.Draw();
        for (int line = 0; part >= PART_TEXT && line < kTextLines; ++line)
        {
            const int x = 8 + (line / 50) * (kWidth / 2);
            const int y = 8 + (line % 50) * 15;
            _renderer.DrawText(font.get(), x, y, kWidth / 2 - 16, 15,
                               "The quick brown fox jumps over 13 eggs.", {1.0f, 1.0f, 0.8f}, 0.0f);
        }
        _renderer.EndScene();
        GLFinish(_renderer.GetDevice());
    }

    scene_c scene;
    frame_part_e part;
    camera_c* camera = nullptr;
    light_c* light = nullptr;
    std::unique_ptr<screen_font_c> font;
};

// The raw side's geometry: the torus's positions and indices, and one matrix per mesh from its
// place to clip space, seen from the same eye with a 60-degree vertical field of view.
struct raw_geometry_s
{
    raw_geometry_s()
    {
        std::unique_ptr<triangle_set_c> set(TorusSet(kAround, kAcross, 2.0f, 0.7f));
        for (const vertex_c& vertex : set->vertices)
        {
            positions.insert(positions.end(), {vertex.position.x, vertex.position.y, vertex.position.z});
            texCoords.insert(texCoords.end(), {vertex.texCoords[0].x, vertex.texCoords[0].y});
        }
        // The stone map as the renderer's colour map holds it: BGRA, opaque.
        image_c stone;
        level_files_s::Fill(stone, 64, 64, FORMAT_BGR, 3);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const std::uint8_t* pixel = stone.GetPixels() + y * stone.RowBytes() + x * 3;
                stonePixels.insert(stonePixels.end(), {pixel[0], pixel[1], pixel[2], 255});
            }
        for (const triangle_c& triangle : set->indices)
            indices.insert(indices.end(), {triangle.a, triangle.b, triangle.c});

        // View: left-handed, x right, y up, z forward, as the engine's camera space.
        vector3_c forward;
        SubtractVector3(forward, kTarget, kEye);
        forward = Normalised(forward);
        vector3_c right = Normalised(Cross({0.0f, 1.0f, 0.0f}, forward));
        const vector3_c up = Cross(forward, right);
        const float f = 1.0f / std::tan(0.5f * 1.04719755f);
        const float aspect = float(kWidth) / float(kHeight);
        const float n = 0.5f, fa = 400.0f;
        for (int i = 0; i < kMeshes; ++i)
        {
            const vector3_c p = MeshPosition(i);
            const vector3_c d = {p.x - kEye.x, p.y - kEye.y, p.z - kEye.z};
            // Camera-space rows of the mesh's translation-only world matrix.
            const float view[3][4] = {{right.x, right.y, right.z, Dot(right, d)},
                                      {up.x, up.y, up.z, Dot(up, d)},
                                      {forward.x, forward.y, forward.z, Dot(forward, d)}};
            float clip[4][4] = {};
            for (int c = 0; c < 4; ++c)
            {
                clip[0][c] = f / aspect * view[0][c];
                clip[1][c] = f * view[1][c];
                clip[2][c] = (fa + n) / (fa - n) * view[2][c] - (c == 3 ? 2.0f * fa * n / (fa - n) : 0.0f);
                clip[3][c] = view[2][c];
            }
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    matrices.push_back(clip[r][c]);
        }
    }

    static float Dot(const vector3_c& _a, const vector3_c& _b)
    {
        return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z;
    }
    static vector3_c Cross(const vector3_c& _a, const vector3_c& _b)
    {
        return {_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x};
    }
    static vector3_c Normalised(const vector3_c& _v)
    {
        const float length = std::sqrt(Dot(_v, _v));
        return {_v.x / length, _v.y / length, _v.z / length};
    }

    std::vector<float> positions;
    std::vector<float> texCoords;
    std::vector<std::uint8_t> stonePixels;
    std::vector<unsigned> indices;
    std::vector<float> matrices;
};

std::unique_ptr<gl_raw_mesh_c> MakeRawMesh(IDirect3DDevice9* _device, const raw_geometry_s& _geometry,
                                           bool _textured)
{
    const auto vertices = unsigned(_geometry.positions.size() / 3);
    const auto indices = unsigned(_geometry.indices.size());
    if (_textured)
        return std::make_unique<gl_raw_mesh_c>(_device, _geometry.positions.data(),
                                               _geometry.texCoords.data(), vertices, _geometry.indices.data(),
                                               indices, _geometry.stonePixels.data(), 64, 64);
    return std::make_unique<gl_raw_mesh_c>(_device, _geometry.positions.data(), vertices,
                                           _geometry.indices.data(), indices);
}

double Seconds(clock_type::time_point _start)
{
    return std::chrono::duration<double>(clock_type::now() - _start).count();
}

// The raw frame's best time in seconds, untextured or under the stone map, on a device of its own;
// 0 without an OpenGL device.
double RawFrameSeconds(bool _textured)
{
    static double best[2] = {-1.0, -1.0};
    double& found = best[_textured ? 1 : 0];
    if (found >= 0.0)
        return found;
    found = 0.0;
    gl_renderer_s r(kWidth, kHeight);
    if (!r.Device())
        return found;
    const raw_geometry_s geometry;
    std::unique_ptr<gl_raw_mesh_c> mesh = MakeRawMesh(r.Device(), geometry, _textured);
    if (!mesh->IsValid())
        return found;
    mesh->DrawFrame(geometry.matrices.data(), kMeshes);
    r.renderer->Present();
    double fastest = 1e9;
    for (int i = 0; i < 5; ++i)
    {
        const auto start = clock_type::now();
        mesh->DrawFrame(geometry.matrices.data(), kMeshes);
        fastest = std::min(fastest, Seconds(start));
    }
    found = fastest;
    return found;
}

void BM_LevelFrameRawGL(benchmark::State& _state)
{
    gl_renderer_s r(kWidth, kHeight);
    if (!r.Device())
    {
        _state.SkipWithError("no OpenGL device (no X display)");
        return;
    }
    const raw_geometry_s geometry;
    std::unique_ptr<gl_raw_mesh_c> mesh = MakeRawMesh(r.Device(), geometry, _state.range(0) != 0);
    if (!mesh->IsValid())
    {
        _state.SkipWithError("the raw program did not build");
        return;
    }
    mesh->DrawFrame(geometry.matrices.data(), kMeshes);
    r.renderer->Present();
    double total = 0.0;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        mesh->DrawFrame(geometry.matrices.data(), kMeshes);
        total += Seconds(start);
    }
    _state.counters["fps"] = static_cast<double>(_state.iterations()) / total;
}
BENCHMARK(BM_LevelFrameRawGL)->ArgName("textured")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LevelFrame(benchmark::State& _state)
{
    const auto part = static_cast<frame_part_e>(_state.range(0));
    const double raw = RawFrameSeconds(false), matched = RawFrameSeconds(true);
    std::uint32_t flags = 0;
    if (part >= PART_SHADOWS)
        flags |= d3d_settings_c::kStencil;
    if (part >= PART_GLOW)
        flags |= d3d_settings_c::kGlow;
    gl_renderer_s r(kWidth, kHeight, flags);
    if (!r.Device() || raw <= 0.0 || matched <= 0.0)
    {
        _state.SkipWithError("no OpenGL device (no X display)");
        return;
    }
    level_files_s files;
    level_s level(*r.renderer, part);
    for (int i = 0; i < kWarmUpFrames; ++i)
        level.Frame(*r.renderer);
    r.renderer->Present();
    const unsigned variants = GLProgramVariantCount(r.Device());
    double total = 0.0;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        level.Frame(*r.renderer);
        total += Seconds(start);
    }
    const double frames = static_cast<double>(_state.iterations());
    const double seconds = total / frames;
    partSeconds[part] = seconds;
    _state.counters["fps"] = 1.0 / seconds;
    _state.counters["ratio"] = seconds / raw;
    _state.counters["matched_ratio"] = seconds / matched;
    _state.counters["raw_fps"] = 1.0 / raw;
    if (part > PART_MESHES && partSeconds[part - 1] > 0.0)
        _state.counters["added_ms"] = 1000.0 * (seconds - partSeconds[part - 1]);
    if (part == PART_TEXT)
        for (int p = 0; p < PART_COUNT; ++p)
        {
            const double before = p == 0 ? 0.0 : partSeconds[p - 1];
            if (partSeconds[p] > 0.0)
                _state.counters[std::string("share_") + kPartNames[p]] = (partSeconds[p] - before) / seconds;
        }
    _state.counters["variants_per_frame"] = double(GLProgramVariantCount(r.Device()) - variants) / frames;
    _state.counters["variants"] = variants;
}
BENCHMARK(BM_LevelFrame)->ArgName("part")->DenseRange(0, PART_COUNT - 1)->Unit(benchmark::kMillisecond);
} // namespace
