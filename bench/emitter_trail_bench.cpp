// One frame of the two effect items that rewrite a dynamic mesh every frame, on the recording
// renderer: animate, update the transform, render into the lists and draw.
//
// The emitter erupts 10,000 particles that live one to two seconds, 30 emissions a second, so
// every frame walks the whole pool and gives about one particle in forty a new birth. The trail
// holds 1,000 cross-sections and its item moves more than the measure every frame without any
// cross-section expiring, so every frame pushes the whole ribbon along by one: its dearest case.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/maths.h"
#include "base/script.h"
#include "engine/camera.h"
#include "engine/emitter.h"
#include "engine/trail.h"
#include "tools/testing/recording_renderer.h"

namespace
{
constexpr float kFrame = 1.0f / 30.0f;

// A 1024 x 768 view from the origin along +z.
struct view_c
{
    view_c()
    {
        renderer.SetResolution(1024, 768);
        renderer.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        camera.UpdateTransform(nullptr);
        camera.UpdateAspect(renderer);
        camera.UpdateProjection(0.5f, 10000.0f);
    }

    // Animates the item to the frame's time, renders and draws it.
    void Frame(null_object_c& _item, float _time)
    {
        _item.Animate(_time);
        _item.UpdateTransform(nullptr);
        opaque.clear();
        translucent.clear();
        if (_item.Render(opaque, translucent, nullptr, &camera, 0.0f, 0, 0))
            _item.Draw(true);
        renderer.ClearCalls();
    }

    recording_renderer_c renderer;
    camera_c camera;
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
};

void BM_EmitterFrame(benchmark::State& _state)
{
    SetRandomStateForTesting(12345);
    view_c view;
    emitter_c emitter("Fountain", &view.renderer);
    for (const char* line : {"Particles 10000", "Eruption F=30", "Lifetime 1 MAX=2", "Velocity 2 MAX=4",
                             "Angle 30", "Gravity {0 -9.8 0}", "Disc R=0.5"})
        emitter.ReadParameters(script_record_c(line));
    emitter.SetPosition({0.0f, -5.0f, 40.0f});
    float time = 0.0f;
    // The first frame gives every particle its birth.
    view.Frame(emitter, time);
    for (auto _ : _state)
    {
        time += kFrame;
        view.Frame(emitter, time);
    }
    _state.SetItemsProcessed(_state.iterations() * emitter.GetParticleCount());
}

void BM_TrailFrame(benchmark::State& _state)
{
    view_c view;
    trail_c trail("Streak", &view.renderer);
    for (const char* line : {"Segments 1000", "Lifetime 100000", "Measure 0.01", "SegmentSize 0.5"})
        trail.ReadParameters(script_record_c(line));
    float time = 0.0f;
    int step = 0;
    // Round and round a circle in front of the camera, a drop every frame.
    auto move = [&]
    {
        ++step;
        time += kFrame;
        const float angle = step * 0.05f;
        trail.SetPosition({10.0f * std::cos(angle), 10.0f * std::sin(angle), 60.0f});
        view.Frame(trail, time);
    };
    while (trail.GetHeadIndex() < static_cast<int>(trail.GetSegments()) && step < 10000)
        move();
    for (auto _ : _state)
        move();
    _state.SetItemsProcessed(_state.iterations() * trail.GetSegments());
}

BENCHMARK(BM_EmitterFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrailFrame)->Unit(benchmark::kMicrosecond);
} // namespace
