// What the menu tests share: a temporary folder with an empty body scene and a button definition
// that plays a range per state (the "Action" range lasts 0.5 s), and a recording renderer.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/script.h"
#include "engine/scene.h"
#include "tools/testing/recording_renderer.h"
#include "tools/testing/temp_dir.h"

class menu_fixture_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.IsValid());
        renderer.SetResolution(640, 480);
        {
            scene_c body("body", &renderer);
            body.Save(dir.File("body.scn").c_str());
        }
        Write("button.txt", Body() + "Disabled start=0 end=0.25 loop=0\n"
                                     "Enabled start=1 end=2 loop=1\n"
                                     "MouseOver start=3 end=4 loop=1\n"
                                     "Action start=5 end=5.5 loop=0\n");
    }

    std::string Write(const std::string& _name, const std::string& _text) const
    {
        const std::string path = dir.File(_name);
        std::ofstream(path) << _text;
        return path;
    }
    // The body record of a button definition.
    std::string Body() const { return "BodyFile \"" + dir.File("body.scn") + "\"\n"; }
    // A page-script record of a button made from the shared definition.
    std::string Button(const std::string& _name, const std::string& _parameters = "") const
    {
        return "ButtonControl " + _name + " \"" + dir.File("button.txt") + "\" " + _parameters + "\n";
    }

    // A definition script that a control refuses: a missing file (file_error_c) or a missing
    // parameter (command_error_c).
    struct bad_definition_c
    {
        const char* definition;
        bool fileError;
    };
    // Writes each definition to a file and expects _make (path) to throw its error.
    template <class make_t>
    void ExpectRefused(const std::vector<bad_definition_c>& _cases, make_t _make) const
    {
        for (const bad_definition_c& test : _cases)
        {
            const std::string path = Write("refused.txt", test.definition);
            if (test.fileError)
                EXPECT_THROW(_make(path.c_str()), file_error_c) << test.definition;
            else
                EXPECT_THROW(_make(path.c_str()), command_error_c) << test.definition;
        }
    }

    temp_dir_c dir;
    recording_renderer_c renderer;
};
