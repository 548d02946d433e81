// Loading a level-sized third-generation LightWave scene from its text: 1,000 nulls, each with a
// nine-channel motion of two keys per channel and a parent in the item before it (every tenth a
// root), twenty lights with lens flares and two cameras. Half of the nulls share their name with
// another, so the duplicate-name pass has work to do.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/scene_load_bench_support.h"

namespace
{
constexpr int kNullCount = 1000;
constexpr int kLightCount = 20;

std::string Motion(int _channels, float _offset)
{
    std::string text = "NumChannels " + std::to_string(_channels) + "\n";
    for (int channel = 0; channel < _channels; ++channel)
    {
        const float base = channel >= 6 ? 1.0f : _offset;
        text += "Channel " + std::to_string(channel) + "\n{ Envelope\n  2\n";
        text += "  Key " + std::to_string(base) + " 0 0 0 0 0 0 0 0\n";
        text += "  Key " + std::to_string(base + 1.0f) + " 2 3 0 0 0 0 0 0\n";
        text += "  Behaviors 1 1\n}\n";
    }
    return text;
}

std::string LevelScene()
{
    std::string text = "LWSC\n3\n\nFirstFrame 0\nLastFrame 120\nFramesPerSecond 30\n\n";
    for (int i = 0; i < kNullCount; ++i)
    {
        text += "AddNullObject Item" + std::to_string(i / 2) + "\nShowObject 6 2\nObjectMotion\n";
        text += Motion(9, static_cast<float>(i));
        if (i % 10 != 0)
        {
            char parent[16];
            std::snprintf(parent, sizeof(parent), "%08X", 0x10000000 + i - 1);
            text += std::string("ParentItem ") + parent + "\n";
        }
        text += "\n";
    }
    text += "EnableLensFlares 1\n";
    for (int i = 0; i < kLightCount; ++i)
    {
        text += "AddLight\nLightName Lamp\nLightMotion\n" + Motion(9, static_cast<float>(i));
        text += "LightColor 1 0.9 0.8\nLightIntensity 1\nLightType 1\nLensFlare 1\nFlareIntensity 0.5\n"
                "LensFlareOptions 7\nFlareStarFilter 4\n\n";
    }
    for (int i = 0; i < 2; ++i)
        text += "AddCamera\nCameraName Eye\nCameraMotion\n" + Motion(9, 0.0f) + "ZoomFactor 3.2\n\n";
    return text;
}

void BM_LoadLwsScene(benchmark::State& _state)
{
    RunSceneLoad(_state, LevelScene());
}
BENCHMARK(BM_LoadLwsScene)->Unit(benchmark::kMillisecond);
} // namespace
