// Shared by the menu targets. The menu reads its scripts through the file shell and its string
// tables and texts with the C library, so the input's parts are written as files of a private
// folder on disk that is the working directory while the input runs: part 0 under the name the
// target gives it, part i as "i.txt", so that a script reaches the others by those names. The files
// the scripts may name besides are made once: "body.scn", a scene with a camera and a box named
// "plakietka_credits" ten units ahead of it, and "click.wav", a short sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsound_audio.h"
#include "engine/geom_object.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/tests/mesh_test_support.h"
#include "fuzz/fuzz_support.h"
#include "platform/dsound/dsound_test.h"
#include "tools/testing/recording_renderer.h"

struct menu_fuzz_world_c
{
    menu_fuzz_world_c()
    {
        fuzz_folder_scope_c scope;
        renderer.SetResolution(640, 480);
        {
            scene_c body("body", &renderer);
            body.AddNewCamera("Camera");
            auto* box = new geom_object_c("plakietka_credits", &renderer);
            box->AddMesh(new mesh_c("box", CubeDefinition("box"), &renderer));
            box->GetPosition() = {0.0f, 0.0f, 10.0f};
            body.AddItem(box);
            body.Save("body.scn");
        }
        WriteSound();
        dsound_test::SetManualOutput(true);
        audio = std::make_unique<dsound_audio_c>(nullptr, 2, 44100, 16, 0);
        dsound_test::SetManualOutput(false);
    }

    // Writes the parts; the parts of a longer input before go.
    void WriteParts(const char* _first, const std::uint8_t* _data, std::size_t _size)
    {
        const std::vector<bytes_t> parts = SplitFuzzInput(_data, _size);
        for (std::size_t i = 0; i < parts.size(); ++i)
            WriteFuzzDiskFile(i == 0 ? std::string(_first) : std::to_string(i) + ".txt", parts[i].data(),
                              parts[i].size());
        for (std::size_t i = parts.size(); i < written; ++i)
            std::remove((std::to_string(i) + ".txt").c_str());
        written = parts.size();
    }

    // Moves the pointer over a grid of the screen with the button up, and clicks at each point.
    template <class TARGET> static void Poke(TARGET& _target, float _time)
    {
        float time = _time;
        for (float y = 0.05f; y < 1.0f; y += 0.15f)
            for (float x = 0.05f; x < 1.0f; x += 0.15f)
            {
                _target.OnMouseMove(x, y, 0, 0);
                _target.OnButtonPress();
                time += 0.1f;
                _target.Process(time);
                _target.OnButtonRelease();
                _target.OnMouseMove(x + 0.01f, y + 0.02f, 1, 0);
                _target.Process(time + 0.05f);
            }
        _target.Render();
    }

    recording_renderer_c renderer;
    std::unique_ptr<dsound_audio_c> audio;
    std::size_t written = 0;

private:
    static void WriteSound()
    {
        // 16-bit mono PCM, 100 samples of a ramp.
        std::vector<std::uint8_t> wav;
        auto text = [&](const char* _text) { wav.insert(wav.end(), _text, _text + 4); };
        auto number = [&](std::uint32_t _value, int _bytes)
        {
            for (int i = 0; i < _bytes; ++i)
                wav.push_back(static_cast<std::uint8_t>(_value >> (8 * i)));
        };
        const std::uint32_t samples = 100;
        text("RIFF");
        number(36 + 2 * samples, 4);
        text("WAVE");
        text("fmt ");
        number(16, 4);
        number(1, 2);
        number(1, 2);
        number(22050, 4);
        number(44100, 4);
        number(2, 2);
        number(16, 2);
        text("data");
        number(2 * samples, 4);
        for (std::uint32_t i = 0; i < samples; ++i)
            number(i * 300, 2);
        WriteFuzzDiskFile("click.wav", wav.data(), wav.size());
    }
};
