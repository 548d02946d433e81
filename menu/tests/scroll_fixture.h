// What the slider, list box and combo box tests share: pages built from scripts written in the test,
// a horizontal and a vertical slider definition whose three scenes are the shared empty body, a
// sound device that records what it plays, and the texts the renderer was asked to draw.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/script.h"
#include "engine/scene.h"
#include "menu/menu_page.h"
#include "menu/tests/menu_sound_fixture.h"

// One DrawText call: pixel position, text, colour and transparency.
struct drawn_text_c
{
    int x = 0;
    int y = 0;
    std::string text;
    vector3_c colour{0.0f, 0.0f, 0.0f};
    float transparency = 0.0f;
};

class scroll_fixture_c : public menu_sound_fixture_c
{
protected:
    void SetUp() override
    {
        menu_sound_fixture_c::SetUp();
        Write("slider_h.txt", SliderDefinition(false));
        Write("slider_v.txt", SliderDefinition(true));
    }
    std::string Quoted(const std::string& _name) const { return "\"" + dir.File(_name) + "\""; }
    // Arrow ranges Disabled 0-0.5, Enabled 1-2, MouseOver 3-4 (hover sound), Action 5-6 (click
    // sound); the bar's 7-8 and 10-30; speed 0.5.
    std::string SliderDefinition(bool _vertical) const
    {
        const std::string body = Quoted("body.scn");
        return std::string(_vertical ? "ArrowUpFile " : "ArrowRightFile ") + body + "\n" +
               (_vertical ? "ArrowDownFile " : "ArrowLeftFile ") + body + "\nBarFile " + body +
               "\n"
               "Arrow_Disabled start=0 end=0.5 loop=0\n"
               "Arrow_Enabled start=1 end=2 loop=1\n"
               "Arrow_MouseOver start=3 end=4 loop=1 sound=" +
               Quoted("over.wav") +
               "\n"
               "Arrow_Action start=5 end=6 loop=0 sound=" +
               Quoted("click.wav") +
               "\n"
               "Bar_Disabled start=7 end=8 loop=0\n"
               "Bar_Action start=10 end=30 loop=0\n"
               "Speed 0.5\n";
    }
    // A "Charset" record of a font 20 high.
    static std::string Charset()
    {
        return "Charset name=Sans height=20 bold=0 italic=0 underline=0 strikeout=0 antialiasing=0\n";
    }

    // The records one a line, but those that start with _leave_out (when not empty).
    static std::string Records(const std::vector<std::string>& _records, const std::string& _leave_out)
    {
        std::string text;
        for (const std::string& record : _records)
            if (_leave_out.empty() || record.compare(0, _leave_out.size(), _leave_out) != 0)
                text += record + "\n";
        return text;
    }
    // A definition record that is broken, and whether the error is the file shell's.
    struct broken_record_c
    {
        const char* record;
        bool fileError;
    };
    // Each broken record after _definition makes the constructor throw: file_error_c for a file that
    // is not there, command_error_c for a parameter left out.
    template <class control_t>
    void ExpectDefinitionErrors(const std::string& _definition, const std::vector<broken_record_c>& _cases)
    {
        for (const broken_record_c& test : _cases)
        {
            const std::string path = Write("broken.txt", _definition + test.record);
            auto make = [&] { control_t control("broken", path.c_str(), &renderer, nullptr, nullptr); };
            if (test.fileError)
                EXPECT_THROW(make(), file_error_c) << test.record;
            else
                EXPECT_THROW(make(), command_error_c) << test.record;
        }
    }
    // The page record _record fails with command_error_c that names _left_out (also as its keyword)
    // and contains _naming; no control is made.
    void ExpectScriptError(const std::string& _record, const char* _left_out, const std::string& _naming)
    {
        any_menu_c page("main", &renderer, nullptr);
        const std::string path = Write("page.txt", _record);
        try
        {
            page.ExecuteScriptStep(path.c_str(), 0);
            ADD_FAILURE() << "no error without " << _left_out;
        }
        catch (const file_error_c& error)
        {
            // The definition is the file at fault; the record it lacks leads the reason.
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(_left_out, 0), 0u) << message;
            EXPECT_NE(message.find(_naming), std::string::npos) << message;
            EXPECT_TRUE(std::string(error.GetFileName().c_str()).ends_with(".txt"))
                << error.GetFileName().c_str();
        }
        EXPECT_EQ(page.GetControls().GetCount(), 0u);
    }

    // Runs a whole page script and returns what it showed.
    std::string Run(any_menu_c& _page, const std::string& _script)
    {
        const std::string path = Write("page.txt", _script);
        testing::internal::CaptureStderr();
        EXPECT_EQ(_page.ExecuteScriptStep(path.c_str(), 0), 1.0f);
        return testing::internal::GetCapturedStderr();
    }
    // The pointer moves to (x, y); the page then runs a frame at _time.
    static void PointAt(any_menu_c& _page, float _x, float _y, float _time)
    {
        _page.OnMouseMove(_x, _y, 0, 0);
        _page.Process(_time);
    }
    // The page's Render with the calls recorded before it dropped.
    void Draw(any_menu_c& _page)
    {
        renderer.ClearCalls();
        _page.Render();
    }
    std::vector<drawn_text_c> DrawnTexts() const
    {
        std::vector<drawn_text_c> texts;
        for (const recorded_call_c& call : renderer.GetCalls("DrawText"))
        {
            // object, x, y, width, height, "text", (r, g, b), transparency
            drawn_text_c drawn;
            const std::string& arguments = call.arguments;
            std::sscanf(arguments.c_str(), "object, %d, %d", &drawn.x, &drawn.y);
            const std::size_t open = arguments.find('"');
            const std::size_t close = arguments.rfind('"');
            drawn.text = arguments.substr(open + 1, close - open - 1);
            std::sscanf(arguments.c_str() + close + 1, ", (%f, %f, %f), %f", &drawn.colour.x, &drawn.colour.y,
                        &drawn.colour.z, &drawn.transparency);
            texts.push_back(drawn);
        }
        return texts;
    }
    // The viewports set while drawing, in order, but for the whole screen (which the font sets for
    // each text): an empty scene's Draw sets its viewport and nothing else.
    std::vector<std::string> DrawnViewports() const
    {
        std::vector<std::string> viewports;
        for (const recorded_call_c& call : renderer.GetCalls("OnViewport"))
            if (call.arguments != "0, 0, 640, 480")
                viewports.push_back(call.arguments);
        return viewports;
    }
    // The viewport that the scene's Draw sets. Call before drawing: it records a call of its own.
    std::string ViewportOf(const scene_c* _scene)
    {
        renderer.SetViewport(_scene->GetViewportX(), _scene->GetViewportY(), _scene->GetViewportWidth(),
                             _scene->GetViewportHeight(), _scene->GetAspect());
        return renderer.GetCalls("OnViewport").back().arguments;
    }
    // Pixels of a screen fraction, as the font places text.
    int PixelX(float _x) const { return static_cast<int>(640.0f * _x + 0.5f); }
    int PixelY(float _y) const { return static_cast<int>(480.0f * _y + 0.5f); }
};

// A colour as (r, g, b), the recording renderer's form.
inline std::string ColourText(const vector3_c& _colour)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", _colour.x, _colour.y, _colour.z);
    return text;
}

// Viewport, aspect, transparency and clip time (the frame the scene shows) of a scene.
inline void ExpectPlaced(const scene_c* _scene, float _x, float _y, float _width, float _height,
                         float _aspect, float _transparency, const char* _what,
                         float _transparency_tolerance = 1e-6f)
{
    ASSERT_NE(_scene, nullptr) << _what;
    EXPECT_FLOAT_EQ(_scene->GetViewportX(), _x) << _what;
    EXPECT_FLOAT_EQ(_scene->GetViewportY(), _y) << _what;
    EXPECT_FLOAT_EQ(_scene->GetViewportWidth(), _width) << _what;
    EXPECT_FLOAT_EQ(_scene->GetViewportHeight(), _height) << _what;
    EXPECT_FLOAT_EQ(_scene->GetAspect(), _aspect) << _what;
    EXPECT_NEAR(_scene->GetTransparency(), _transparency, _transparency_tolerance) << _what;
}
