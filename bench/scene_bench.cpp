// A level-sized scene of 1,000 items: writing and reading it as a "SCNE" file, and one frame of
// SetTime, Prepare and Draw on the recording renderer.
//
// The file scene holds plain items (every tenth an aggregate with three members), a parent chain
// through every fifth item, ten lights and two cameras. The frame scene holds 1,000 items with boxes
// spread in front of the camera, a quarter of them translucent and a tenth casting shadows, so that
// Prepare sorts both lists and collects shadow casters and Draw walks every phase.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "engine/bound_box.h"
#include "engine/camera.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "tools/testing/recording_renderer.h"

namespace
{
constexpr int kItemCount = 1000;

std::unique_ptr<scene_c> MakeFileScene(renderer_c* _renderer)
{
    auto scene = std::make_unique<scene_c>("bench", _renderer);
    null_object_c* previous = nullptr;
    for (int i = 0; i < kItemCount; ++i)
    {
        const std::string name = "item" + std::to_string(i);
        null_object_c* item;
        if (i % 10 == 0)
        {
            auto* group = new aggregate_c(name.c_str(), _renderer);
            for (int member = 0; member < 3; ++member)
                group->AddItem(new null_object_c(("member" + std::to_string(member)).c_str()));
            item = group;
        }
        else
            item = new null_object_c(name.c_str());
        item->SetPosition({static_cast<float>(i % 40), 0.0f, static_cast<float>(i / 40)});
        item->AddFlags(ITEM_DRAWN | ITEM_RAY_TESTABLE);
        scene->AddItem(item);
        if (i % 5 == 0)
        {
            if (previous)
                scene->SetParent(item, previous);
            previous = item;
        }
    }
    for (int i = 0; i < 10; ++i)
        scene->AddNewLight(("light" + std::to_string(i)).c_str())->SetColor({1.0f, 0.5f, 0.25f});
    scene->AddNewCamera("eye");
    scene->AddNewCamera("spare");
    return scene;
}

std::vector<std::uint8_t> Written(scene_c& _scene)
{
    ofs_file_c file;
    _scene.Write(file);
    return std::vector<std::uint8_t>(file.GetData(), file.GetData() + file.GetSize());
}

void BM_SceneWrite(benchmark::State& _state)
{
    recording_renderer_c renderer;
    std::unique_ptr<scene_c> scene = MakeFileScene(&renderer);
    std::size_t bytes = 0;
    for (auto _ : _state)
    {
        ofs_file_c file;
        scene->Write(file);
        bytes = file.GetSize();
        benchmark::DoNotOptimize(file.GetData());
    }
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations() * bytes));
}

void BM_SceneLoad(benchmark::State& _state)
{
    recording_renderer_c renderer;
    std::unique_ptr<scene_c> source = MakeFileScene(&renderer);
    memory_file_system_c system;
    system.files["bench.scn"] = Written(*source);
    const std::size_t bytes = system.files["bench.scn"].size();
    for (auto _ : _state)
    {
        std::unique_ptr<scene_c> scene(LoadScene("bench.scn", &renderer));
        benchmark::DoNotOptimize(scene.get());
    }
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations() * bytes));
}

// An item with a box that enters the lists the way drawable objects do and draws through the
// renderer.
class box_item_c : public null_object_c
{
public:
    box_item_c(const char* _name, renderer_c* _renderer) : null_object_c(_name), renderer(_renderer)
    {
        AddFlags(ITEM_DRAWN | ITEM_RAY_TESTABLE);
        box_matrix.SetIdentity();
    }
    void GetBoundingBox(box_extent_c& _box) override { _box = {{-1, -1, -1}, {1, 1, 1}}; }
    const matrix4x3_c& GetBoxMatrix() const override { return box_matrix; }
    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent, scene_c*,
                camera_c* _camera, float _parent_transparency, std::uint32_t, int) override
    {
        SetTransparency(_parent_transparency);
        if (GetEffectiveTransparency() >= 1.0f)
            return false;
        box_matrix = GetWorldMatrix();
        box_matrix *= _camera->GetViewMatrix();
        (GetEffectiveTransparency() > 0.0f ? _translucent : _opaque).push_back(this);
        return true;
    }
    bool CollectShadowCasters(std::vector<null_object_c*>& _casters, camera_c*) override
    {
        if (!(GetFlags() & ITEM_SHADOW_CASTING))
            return false;
        _casters.push_back(this);
        return true;
    }
    void Draw(bool _translucent) override
    {
        renderer->DrawScreenEffect(0, _translucent ? 1.0f : 0.0f, 0, 0, 0);
    }
    void DrawShadow() override { renderer->DrawScreenEffect(0, 2.0f, 0, 0, 0); }

private:
    renderer_c* renderer;
    matrix4x3_c box_matrix;
};

void BM_ScenePrepareAndDraw(benchmark::State& _state)
{
    recording_renderer_c renderer;
    renderer.SetResolution(1024, 768);
    scene_c scene("frame", &renderer);
    scene.AddFlags(ITEM_SHADOW_CASTING);
    scene.SetClipPlanes(0.5f, 1000.0f);
    scene.AddNewCamera("eye")->SetPosition({20.0f, 10.0f, -30.0f});
    for (int i = 0; i < 8; ++i)
    {
        light_c* light = scene.AddNewLight(("light" + std::to_string(i)).c_str());
        light->SetColor({0.1f * static_cast<float>(i + 1), 0.5f, 0.25f});
        if (i == 3)
            light->SetType(LIGHT_CASTS_SHADOWS);
    }
    // A fixed scatter: the order of the items is not their depth order.
    std::uint32_t random = 2463534242u;
    for (int i = 0; i < kItemCount; ++i)
    {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        auto* item = new box_item_c(("box" + std::to_string(i)).c_str(), &renderer);
        item->SetPosition({static_cast<float>(random % 40), static_cast<float>((random >> 8) % 20),
                           static_cast<float>((random >> 16) % 200)});
        if (i % 4 == 0)
            item->SetOwnTransparency(0.5f);
        if (i % 10 == 0)
            item->AddFlags(ITEM_SHADOW_CASTING);
        scene.AddItem(item);
    }
    float time = 0.0f;
    for (auto _ : _state)
    {
        scene.SetTime(time, true);
        scene.Prepare();
        scene.Draw();
        renderer.ClearCalls();
        time += 1.0f / 60.0f;
    }
    _state.counters["opaque"] = static_cast<double>(scene.GetOpaqueList().size());
    _state.counters["translucent"] = static_cast<double>(scene.GetTranslucentList().size());
    _state.counters["shadow"] = static_cast<double>(scene.GetShadowList().size());
}
} // namespace

BENCHMARK(BM_SceneWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScenePrepareAndDraw)->Unit(benchmark::kMicrosecond);
