// Loading a level-sized first-generation LightWave scene from its text: 1,000 nulls, each with a
// nine-channel motion of two keys and a parent in the item before it (every tenth a root), twenty
// lights with lens flares and a camera. Half of the nulls share their name with another, so the
// duplicate-name pass has work to do.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/scene_load_bench_support.h"

namespace
{
constexpr int kNullCount = 1000;
constexpr int kLightCount = 20;

std::string Motion(float _offset)
{
    const std::string at = std::to_string(_offset);
    const std::string later = std::to_string(_offset + 1.0f);
    return "(unnamed)\n  9\n  2\n  " + at + " " + at + " " + at + " 0 0 0 1 1 1\n  0 1 0 0 0\n  " + later +
           " " + later + " " + later + " 90 0 0 1 1 1\n  60 0 0 0 0\nEndBehavior 1\n";
}

std::string LevelScene()
{
    std::string text = "LWSC\n1\n\nFirstFrame 0\nLastFrame 120\nFramesPerSecond 30\n\n";
    for (int i = 0; i < kNullCount; ++i)
    {
        text += "AddNullObject Item" + std::to_string(i / 2) + "\nShowObject 6 2\nObjectMotion ";
        text += Motion(static_cast<float>(i));
        if (i % 10 != 0)
            text += "ParentObject " + std::to_string(i) + "\n";
        text += "\n";
    }
    text += "EnableLensFlare 1\n";
    for (int i = 0; i < kLightCount; ++i)
    {
        text += "AddLight\nLightName Lamp\nLightMotion " + Motion(static_cast<float>(i));
        text += "LightColor 255 230 204\nLgtIntensity 1\nLightType 1\nLensFlare 1\nFlareIntensity 0.5\n"
                "LensFlareOptions 7\nFlareStarFilter 4\n\n";
    }
    text += "ShowCamera 1 -1\nCameraMotion " + Motion(0.0f) + "ZoomFactor 3.2\n\n";
    return text;
}

void BM_LoadLwsV1Scene(benchmark::State& _state)
{
    RunSceneLoad(_state, LevelScene());
}
BENCHMARK(BM_LoadLwsV1Scene)->Unit(benchmark::kMillisecond);
} // namespace
