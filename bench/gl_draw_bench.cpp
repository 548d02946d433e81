// The OpenGL device's draw path on a level frame, with the pipeline key built and the uniforms
// loaded on change against the same frame with both done for every draw (GLRebuildEveryDraw: the
// device as it was before), frame by frame in turn in the same run.
//
// The level frame: 120 small closed meshes under a material of two colour maps lit by one
// shadow-casting light (four texture stages, stencil shadows), linear fog, the glow blur, 200
// sprites and 100 lines of text, through the renderer on the OpenGL device at 320 x 240, so that
// the picture is small and the frame's processor time is mostly the draws' own work, as it is on
// a machine with a graphics processor.
//
// Counters, each "_before" for the every-draw baseline and "_after" for the on-change path:
// "draws" per frame; "calls_per_draw", "uniforms_per_draw" and "programs_per_draw" the OpenGL
// calls of the draw path (gl_call_test.h), glUniform* and glUseProgram per draw;
// "cpu_us_per_draw" the median processor time of the drawing thread per draw (the frame up to
// glFinish over its draws); "cpu_ratio" after over before, "calls_ratio" likewise.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/tests/file_test_support.h"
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
#include "platform/testing/gl_call_test.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kMeshes = 120;
constexpr int kMeshColumns = 12;
constexpr float kSpacing = 4.0f;
// A torus of kAround x kAcross quads: 2 x 16 x 8 = 256 triangles.
constexpr int kAround = 16;
constexpr int kAcross = 8;
constexpr int kSprites = 200;
constexpr int kTextLines = 100;
constexpr int kWarmUpFrames = 3;

const vector3_c kEye = {22.0f, 18.0f, -20.0f};
const vector3_c kTarget = {22.0f, 0.0f, 18.0f};

struct level_s
{
    explicit level_s(d3d_renderer_c& _renderer) : scene("level", &_renderer)
    {
        scene.SetFlags(ITEM_DEPTH_TEST, true);
        scene.SetFlags(ITEM_SHADOW_CASTING, true);
        scene.SetFlags(ITEM_SCENE_BLUR, true);
        scene.SetClipPlanes(0.5f, 400.0f);
        scene.SetAmbientColor({0.3f, 0.3f, 0.3f});
        scene.SetBlurStrength(1.0f);
        fog_record_c& fog = scene.GetFog();
        fog.flag = 1;
        fog.color = {0.5f, 0.55f, 0.6f};
        fog.start = 20.0f;
        fog.end = 90.0f;
        camera_c* camera = scene.AddCamera(new camera_c("camera"));
        light_c* light = scene.AddLight(new light_c("sun"));
        light->SetColor({1.0f, 1.0f, 1.0f});
        light->SetType(LIGHT_CASTS_SHADOWS);
        light->SetShadowStrength(0.6f);
        const angles_c down({0.3f, -1.0f, 0.2f}, 0.0f);
        light->SetRotation({down.heading, down.pitch, down.roll});

        geometry_def_c definition("torus");
        definition.format = vertex_format_c(true, 0, 0, true, false, 2);
        definition.primitiveSets.emplace_back(TorusSet(kAround, kAcross, 1.2f, 0.5f));
        for (int i = 0; i < kMeshes; ++i)
        {
            const std::string name = "Torus" + std::to_string(i);
            auto object = std::make_unique<geom_object_c>(name.c_str(), &_renderer);
            mesh_c* mesh = object->AddMesh(new mesh_c(name.c_str(), definition, &_renderer));
            auto* material = new material_c("Stone", &_renderer);
            material->color = {0.8f, 0.75f, 0.7f};
            material->SetColorMap(0, "\\bench\\stone.bmp", true, false);
            material->scalar2 = 1.0f;  // diffuse
            material->scalar4 = 32.0f; // specular power: a specular map stage
            material->SetColorMap(1, "\\bench\\moss.bmp", true, false);
            object->SetMeshMaterial(mesh, 0, object->AddMaterial(material));
            object->SetPosition(
                {kSpacing * float(i % kMeshColumns), 1.0f, kSpacing * float(i / kMeshColumns)});
            object->AddFlags(ITEM_SHADOW_CASTING);
            object->UpdateTransform(nullptr);
            object->BuildShadowVolume();
            scene.AddItem(object.release());
        }
        for (int i = 0; i < kSprites; ++i)
        {
            auto* sprite = new sprite_c(("Spark" + std::to_string(i)).c_str(), &_renderer);
            sprite->SetMap("\\bench\\spark.bmp", true, false);
            sprite->SetPosition({float(i % 20) * 2.5f, 4.0f + float(i / 20) * 0.8f, float(i % 7) * 4.0f});
            scene.AddItem(sprite);
        }
        vector3_c direction;
        SubtractVector3(direction, kTarget, kEye);
        const angles_c look(direction, 0.0f);
        camera->SetPosition(kEye);
        camera->SetRotation({look.heading, look.pitch, look.roll});
        scene.Prepare();
        font = AcquireFont(font_def_c("Arial", 10.0f), _renderer);
    }

    // One frame; the processor seconds of this thread until OpenGL is asked to finish.
    double Frame(d3d_renderer_c& _renderer)
    {
        timespec start = {}, end = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        _renderer.Clear({0.5f, 0.55f, 0.6f}, 0, true, true, true, true);
        _renderer.BeginScene();
        scene.Draw();
        for (int line = 0; line < kTextLines; ++line)
            _renderer.DrawText(font.get(), 4 + (line / 25) * (kWidth / 4), 4 + (line % 25) * 9,
                               kWidth / 4 - 8, 9, "Eggs 13", {1.0f, 1.0f, 0.8f}, 0.0f);
        _renderer.EndScene();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        GLFinish(_renderer.GetDevice());
        return double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec);
    }

    scene_c scene;
    std::unique_ptr<screen_font_c> font;
};

double Median(std::vector<double> _values)
{
    std::sort(_values.begin(), _values.end());
    return _values.empty() ? 0.0 : _values[_values.size() / 2];
}

// One side of the comparison: its frames' processor times and its counted calls.
struct side_s
{
    std::vector<double> seconds;
    gl_call_test::counts_c counted;
    std::uint64_t frames = 0;
};

void BM_LevelFrameDrawPath(benchmark::State& _state)
{
    gl_renderer_s r(kWidth, kHeight, d3d_settings_c::kStencil | d3d_settings_c::kGlow);
    if (!r.Device())
    {
        _state.SkipWithError("no OpenGL device (no X display)");
        return;
    }
    level_files_s files;
    level_s level(*r.renderer);
    for (int i = 0; i < kWarmUpFrames; ++i)
    {
        GLRebuildEveryDraw(r.Device(), i % 2 == 0);
        level.Frame(*r.renderer);
    }
    r.renderer->Present();
    side_s sides[2]; // 0 every draw, 1 on change
    for (auto _ : _state)
        for (int s = 0; s < 2; ++s)
        {
            GLRebuildEveryDraw(r.Device(), s == 0);
            const gl_call_test::counts_c before = gl_call_test::Counts();
            sides[s].seconds.push_back(level.Frame(*r.renderer));
            const gl_call_test::counts_c counted = gl_call_test::Counts() - before;
            sides[s].counted.calls += counted.calls;
            sides[s].counted.uniforms += counted.uniforms;
            sides[s].counted.programs += counted.programs;
            sides[s].counted.draws += counted.draws;
            ++sides[s].frames;
        }
    GLRebuildEveryDraw(r.Device(), false);
    const char* const names[2] = {"_before", "_after"};
    double cpuPerDraw[2] = {}, callsPerDraw[2] = {};
    for (int s = 0; s < 2; ++s)
    {
        const side_s& side = sides[s];
        const double draws = double(std::max<std::uint64_t>(side.counted.draws, 1));
        const double drawsPerFrame = draws / double(side.frames);
        cpuPerDraw[s] = Median(side.seconds) / drawsPerFrame;
        callsPerDraw[s] = double(side.counted.calls) / draws;
        _state.counters[std::string("draws") + names[s]] = drawsPerFrame;
        _state.counters[std::string("calls_per_draw") + names[s]] = callsPerDraw[s];
        _state.counters[std::string("uniforms_per_draw") + names[s]] = double(side.counted.uniforms) / draws;
        _state.counters[std::string("programs_per_draw") + names[s]] = double(side.counted.programs) / draws;
        _state.counters[std::string("cpu_us_per_draw") + names[s]] = 1e6 * cpuPerDraw[s];
    }
    _state.counters["cpu_ratio"] = cpuPerDraw[1] / cpuPerDraw[0];
    _state.counters["calls_ratio"] = callsPerDraw[1] / callsPerDraw[0];
}
BENCHMARK(BM_LevelFrameDrawPath)->Unit(benchmark::kMillisecond)->MinTime(5.0);
} // namespace
