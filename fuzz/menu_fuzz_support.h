// Shared by the menu targets. The menu reads its scripts through the file shell and its string
// tables and texts with the C library, so each input's parts are written as files of a folder of
// the input's own (fuzz_input_folder.h), the working directory while the input runs: part 0 under
// the name the target gives it, part i as "i.txt", so that a script reaches the others by those
// names. Beside them go the files the scripts may name, made once and written into every input's
// folder: "body.scn", a scene with a camera and a box named "plakietka_credits" ten units ahead of
// it, "click.wav", a short sound, and the fixed files of the target. The world holds only those
// bytes; the renderer and the sound device belong to the input, so that nothing one input leaves in
// them (the renderer's call record, its caches, the wave cache) reaches the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/dsound_audio.h"
#include "engine/geom_object.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/tests/mesh_test_support.h"
#include "fuzz/fuzz_input_folder.h"
#include "fuzz/fuzz_support.h"
#include "platform/testing/dsound_test.h"
#include "tools/testing/recording_renderer.h"

struct menu_fuzz_world_c
{
    using files_t = std::vector<std::pair<std::string, bytes_t>>;

    // _kind names the target's input folders; _files are the target's fixed files.
    explicit menu_fuzz_world_c(const char* _kind, files_t _files = {}) : kind(_kind), files(std::move(_files))
    {
        {
            fuzz_input_folder_c folder(kind, true);
            recording_renderer_c renderer;
            scene_c body("body", &renderer);
            body.AddNewCamera("Camera");
            auto* box = new geom_object_c("plakietka_credits", &renderer);
            box->AddMesh(new mesh_c("box", CubeDefinition("box"), &renderer));
            box->GetPosition() = {0.0f, 0.0f, 10.0f};
            body.AddItem(box);
            body.Save("body.scn");
            std::ifstream saved("body.scn", std::ios::binary);
            files.emplace_back("body.scn", bytes_t((std::istreambuf_iterator<char>(saved)),
                                                   std::istreambuf_iterator<char>()));
        }
        files.emplace_back("click.wav", Sound());
    }

    // A fixed file of a text's bytes, without the terminating zero.
    template <std::size_t size>
    static std::pair<std::string, bytes_t> Fixed(const char* _name, const std::uint8_t (&_text)[size])
    {
        return {_name, bytes_t(_text, _text + size - 1)};
    }

    const files_t& GetFiles() const { return files; }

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

    const std::string kind;

private:
    static bytes_t Sound()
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
        return wav;
    }

    files_t files;
};

// An input's own folder, the working directory while it lives, holding the world's fixed files,
// and the input's own renderer and sound device, made anew for every input.
class menu_fuzz_input_c
{
public:
    explicit menu_fuzz_input_c(const menu_fuzz_world_c& _world) : folder(_world.kind, true)
    {
        for (const auto& [name, bytes] : _world.GetFiles())
            folder.Write(name, bytes.data(), bytes.size());
        renderer.SetResolution(640, 480);
        dsound_test::SetManualOutput(true);
        audio = std::make_unique<dsound_audio_c>(nullptr, 2, 44100, 16, 0);
        dsound_test::SetManualOutput(false);
    }

    // The input as one file.
    void Write(const char* _name, const std::uint8_t* _data, std::size_t _size) const
    {
        folder.Write(_name, _data, _size);
    }
    // The input's parts: part 0 as _first, part i as "i.txt".
    void WriteParts(const char* _first, const std::uint8_t* _data, std::size_t _size) const
    {
        const std::vector<bytes_t> parts = SplitFuzzInput(_data, _size);
        for (std::size_t i = 0; i < parts.size(); ++i)
            folder.Write(i == 0 ? std::string(_first) : std::to_string(i) + ".txt", parts[i].data(),
                         parts[i].size());
    }

private:
    // Made first and gone last: the renderer and the device live inside it.
    fuzz_input_folder_c folder;

public:
    recording_renderer_c renderer;
    std::unique_ptr<dsound_audio_c> audio;
};
