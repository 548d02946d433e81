// The menu fixture with a sound device that records its calls instead of playing, and two short
// sounds for the controls' definitions: "over.wav" and "click.wav" in the fixture's folder. The
// fixtures of the check, scroll and button tests build on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/dsound_audio.h"
#include "menu/tests/menu_fixture.h"
#include "platform/testing/dsound_test.h"
#include "tools/content/sound_writer.h"

class menu_sound_fixture_c : public menu_fixture_c
{
protected:
    void SetUp() override
    {
        menu_fixture_c::SetUp();
        WriteWaveFile(dir.File("over.wav"), 1, 22050, std::vector<float>(2205, 0.25f));
        WriteWaveFile(dir.File("click.wav"), 1, 22050, std::vector<float>(2205, -0.25f));
        dsound_test::SetManualOutput(true);
        dsound_test::SetRecorder(&sound);
        audio = std::make_unique<dsound_audio_c>(nullptr, 2, 44100, 16, 0x2);
    }
    void TearDown() override
    {
        audio.reset();
        dsound_test::SetRecorder(nullptr);
        dsound_test::SetManualOutput(false);
    }

    // The four state ranges: Disabled 0-0.25, Enabled 1-2 (looping), MouseOver 3-4 (looping, with
    // "over.wav") and Action 5-5.5 (with "click.wav").
    std::string Clips() const
    {
        return "Disabled start=0 end=0.25 loop=0\n"
               "Enabled start=1 end=2 loop=1\n"
               "MouseOver start=3 end=4 loop=1 sound=\"" +
               dir.File("over.wav") +
               "\"\n"
               "Action start=5 end=5.5 loop=0 sound=\"" +
               dir.File("click.wav") + "\"\n";
    }

    // How many times a sound has started since the last sound.Clear().
    std::size_t Plays() const { return sound.CallsOf("IDirectSoundBuffer::Play").size(); }

    dsound_test::recorder_c sound;
    std::unique_ptr<dsound_audio_c> audio;
};
