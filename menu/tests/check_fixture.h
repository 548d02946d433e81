// What the check box and tab tests share: a sound device that records into a recorder, the
// sounds of the pointer's arrival and of checking and unchecking, and the definition records of
// a check look whose ranges tell the playing clip by its first frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "menu/string_array.h"
#include "menu/tests/menu_sound_fixture.h"
#include "tools/content/sound_writer.h"

class check_fixture_c : public menu_sound_fixture_c
{
protected:
    // First frames of the six ranges of Look().
    static constexpr float border_disabled = 0.0f;
    static constexpr float border_enabled = 10.0f;
    static constexpr float border_over = 20.0f;
    static constexpr float check_disabled = 30.0f;
    static constexpr float check_on = 40.0f;
    static constexpr float check_off = 50.0f;

    void SetUp() override
    {
        menu_sound_fixture_c::SetUp();
        for (const char* name : {"on.wav", "off.wav"})
            WriteWaveFile(dir.File(name), 1, 22050, std::vector<float>(2205, 0.25f));
    }

    // Both scenes, the six ranges with their sounds, a 20-pixel font (10 pixels a character on the
    // recording renderer) and its colour.
    std::string Look() const
    {
        const std::string body = "\"" + dir.File("body.scn") + "\"";
        auto sound_of = [&](const char* _name) { return " sound=\"" + dir.File(_name) + "\""; };
        return "BorderFile " + body + "\nCheckFile " + body +
               "\n"
               "Border_Disabled start=0 end=1 loop=0\n"
               "Border_Enabled start=10 end=11 loop=1\n"
               "Border_MouseOver start=20 end=21 loop=1" +
               sound_of("over.wav") +
               "\n"
               "Check_Disabled start=30 end=31 loop=0\n"
               "Check_ON start=40 end=41 loop=0" +
               sound_of("on.wav") + "\nCheck_OFF start=50 end=51 loop=0" + sound_of("off.wav") +
               "\n"
               "Charset name=Sans height=20 bold=0 italic=0 underline=0 strikeout=0 antialiasing=0\n"
               "CharsetColor {1 0.5 0}\n";
    }
    string_array_c table;
};
