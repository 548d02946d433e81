#include "menu/tool_tip.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/button_control.h"
#include "menu/menu_page.h"
#include "menu/tests/menu_fixture.h"

namespace
{
// The recording font is 10 pixels wide per character and 20 high at height 20; on 640 x 480 the
// text "Start" is 50 / 640 by 20 / 480 of the screen.
constexpr float text_width = 50.0f / 640.0f;
constexpr float text_height = 20.0f / 480.0f;
constexpr float margin = 0.01f;

class tool_tip_test_c : public menu_fixture_c
{
protected:
    void SetUp() override
    {
        menu_fixture_c::SetUp();
        Write("strings.txt", "Start\nQuit\n");
    }

    static std::string Charset()
    {
        return "Charset name=Sans height=20 bold=0 italic=0 underline=0 strikeout=0 antialiasing=1\n";
    }
    // A tool-tip definition with a box, a font, a colour and the given timing and offset.
    std::string Definition(const std::string& _time = "Time fadein=1 delay=0.5\n",
                           const std::string& _offset = "Offset x=0.02 y=0.03\n") const
    {
        return Body() + Charset() + "CharsetColor {1 0.5 0}\n" + _time + _offset;
    }
    // A page with the string table, a tool tip of _definition and one button, "Startgame", over
    // _rectangle with the tool-tip text "Start", then the records of _more. The page script has run
    // (page time 0).
    std::unique_ptr<any_menu_c> MakePage(const std::string& _definition,
                                         const std::string& _rectangle = "x1=0.1 x2=0.3 y1=0.1 y2=0.2",
                                         const std::string& _more = "")
    {
        Write("tip.txt", _definition);
        const std::string script = "StringTableFile \"" + dir.File("strings.txt") + "\"\nToolTip \"" +
                                   dir.File("tip.txt") + "\"\n" +
                                   Button("Startgame", _rectangle + " tooltiptext=0") + _more;
        auto page = std::make_unique<any_menu_c>("main", &renderer, nullptr);
        EXPECT_EQ(page->ExecuteScriptStep(Write("page.txt", script).c_str(), 0), 1.0f);
        return page;
    }
    // The DrawText call that a font of the tool tip's definition makes for "Start".
    std::string ExpectedText(float _x, float _y, float _transparency)
    {
        font_def_c definition("Sans", 20.0f);
        definition.antialiasing = 1;
        screen_font_c reference(definition, &renderer);
        renderer.ClearCalls();
        reference.DrawText(_x, _y, "Start", vector3_c{1.0f, 0.5f, 0.0f}, _transparency, 0);
        std::vector<recorded_call_c> calls = renderer.GetCalls("DrawText");
        renderer.ClearCalls();
        return calls.empty() ? "" : calls[0].arguments;
    }
    // The viewport call with which the renderer draws into the tool tip's box.
    std::string BoxViewport(tool_tip_c& _tip)
    {
        scene_c* scene = _tip.GetScene();
        renderer.ClearCalls();
        renderer.SetViewport(scene->GetViewportX(), scene->GetViewportY(), scene->GetViewportWidth(),
                             scene->GetViewportHeight(), scene->GetAspect());
        const std::string arguments = renderer.GetCalls("OnViewport").at(0).arguments;
        renderer.ClearCalls();
        return arguments;
    }
    // The frame's scene of the tool tip: its box around the text at (_x, _y), its transparency and
    // its time (the box plays its whole scene at the page's time).
    void ExpectBox(tool_tip_c& _tip, float _time, float _x, float _y, float _transparency,
                   const std::string& _label)
    {
        scene_c* scene = _tip.GetScene();
        EXPECT_NEAR(scene->GetViewportX(), _x - margin, 1e-5f) << _label;
        EXPECT_NEAR(scene->GetViewportY(), _y - margin, 1e-5f) << _label;
        EXPECT_NEAR(scene->GetViewportWidth(), text_width + 2 * margin, 1e-5f) << _label;
        EXPECT_NEAR(scene->GetViewportHeight(), text_height + 2 * margin, 1e-5f) << _label;
        EXPECT_NEAR(scene->GetAspect(), (text_height + 2 * margin) / (text_width + 2 * margin), 1e-5f)
            << _label;
        EXPECT_FLOAT_EQ(scene->GetTransparency(), _transparency) << _label;
        EXPECT_EQ(scene->GetLocalTime(), _time) << _label;
        EXPECT_NEAR(_tip.GetLeft(), _x, 1e-5f) << _label;
        EXPECT_NEAR(_tip.GetTop(), _y, 1e-5f) << _label;
        EXPECT_NEAR(_tip.GetRight(), _x + text_width, 1e-5f) << _label;
        EXPECT_NEAR(_tip.GetBottom(), _y + text_height, 1e-5f) << _label;
    }
    // The tool tip's transparency after a page frame at _time.
    float Frame(any_menu_c& _page, float _time)
    {
        _page.Process(_time);
        return _page.GetToolTip()->GetTransparency();
    }
};

TEST_F(tool_tip_test_c, ReadsItsDefinition)
{
    Write("tip.txt", Definition("Time fadein=0.75 delay=0.25\n", "Offset x=-0.5 y=0.125\nUnknown a=1\n"));
    tool_tip_c tip(dir.File("tip.txt").c_str(), &renderer, nullptr, nullptr);
    EXPECT_STREQ(tip.GetName().c_str(), "ToolTip");
    EXPECT_EQ(tip.GetFadeTime(), 0.75f);
    EXPECT_EQ(tip.GetDelay(), 0.25f);
    EXPECT_EQ(tip.GetOffsetX(), -0.5f);
    EXPECT_EQ(tip.GetOffsetY(), 0.125f);
    EXPECT_EQ(tip.GetColour().x, 1.0f);
    EXPECT_EQ(tip.GetColour().y, 0.5f);
    EXPECT_EQ(tip.GetColour().z, 0.0f);
    EXPECT_NE(tip.GetFont(), nullptr);
    ASSERT_NE(tip.GetScene(), nullptr);
    EXPECT_EQ(tip.GetScene()->GetNearClipPlane(), 1.0f);
    EXPECT_EQ(tip.GetScene()->GetFarClipPlane(), 1000.0f);
    EXPECT_EQ(tip.GetScene()->GetFlags() & 4u, 0u);
    EXPECT_EQ(tip.GetText(), nullptr);
    EXPECT_EQ(tip.GetTransparency(), 0.5f);

    // A colour record without a colour is black.
    Write("black.txt", "CharsetColor {1 1 1}\nCharsetColor\n");
    tool_tip_c black(dir.File("black.txt").c_str(), &renderer, nullptr, nullptr);
    EXPECT_EQ(black.GetColour().x + black.GetColour().y + black.GetColour().z, 0.0f);
}

TEST_F(tool_tip_test_c, MissingParametersAndFilesThrow)
{
    ExpectRefused(
        {
            {"Time fadein=1\n", false},
            {"Time delay=1\n", false},
            {"Offset x=0.1\n", false},
            {"BodyFile\n", false},
            {"Charset name=Sans height=20 bold=0 italic=0 underline=0 strikeout=0\n", false},
            {"BodyFile absent.scn\n", true},
        },
        [&](const char* _path) { tool_tip_c tip(_path, &renderer, nullptr, nullptr); });
    // Through the page script too.
    any_menu_c page("main", &renderer, nullptr);
    const std::string script = Write("page.txt", "ToolTip \"" + dir.File("refused.txt") + "\"\n");
    EXPECT_THROW(page.ExecuteScriptStep(script.c_str(), 0), file_error_c);
    any_menu_c lonely("main", &renderer, nullptr);
    EXPECT_THROW(lonely.ExecuteScriptStep(Write("lonely.txt", "ToolTip\n").c_str(), 0), file_error_c);
}

TEST_F(tool_tip_test_c, TheBoxIsKeptOnTheScreenAtEachEdgeAndCorner)
{
    struct case_c
    {
        const char* label;
        const char* offset;
        float pointerX, pointerY;
        // Where the text goes.
        float x, y;
    };
    const float at_right = 1.0f - margin - text_width;
    const float at_bottom = 1.0f - margin - text_height;
    const case_c cases[] = {
        {"inside", "Offset x=0.02 y=0.03\n", 0.5f, 0.5f, 0.52f, 0.53f},
        {"right", "Offset x=0.02 y=0.03\n", 0.97f, 0.4f, at_right, 0.43f},
        {"bottom", "Offset x=0.02 y=0.03\n", 0.4f, 0.98f, 0.42f, at_bottom},
        {"bottom right", "Offset x=0.02 y=0.03\n", 0.99f, 0.99f, at_right, at_bottom},
        {"left", "Offset x=-0.12 y=-0.08\n", 0.02f, 0.5f, margin, 0.42f},
        {"top", "Offset x=-0.12 y=-0.08\n", 0.5f, 0.02f, 0.38f, margin},
        {"top left", "Offset x=-0.12 y=-0.08\n", 0.01f, 0.01f, margin, margin},
        {"top right", "Offset x=0.02 y=-0.08\n", 0.99f, 0.02f, at_right, margin},
        {"bottom left", "Offset x=-0.12 y=0.03\n", 0.02f, 0.99f, margin, at_bottom},
    };
    for (const case_c& test : cases)
    {
        // Shown at once, over a button that covers the screen.
        auto page = MakePage(Definition("Time fadein=0.5 delay=0\n", test.offset), "x1=0 x2=1 y1=0 y2=1");
        page->OnMouseMove(test.pointerX, test.pointerY, 0, 0);
        page->Process(0.25f);
        page->Process(0.5f);
        tool_tip_c& tip = *page->GetToolTip();
        ASSERT_STREQ(tip.GetText(), "Start") << test.label;
        ExpectBox(tip, 0.5f, test.x, test.y, 0.5f, test.label);

        const std::string box = BoxViewport(tip);
        const std::string expected = ExpectedText(test.x, test.y, 0.5f);
        page->Render();
        // The page, the button, the tip's box, the text (on the whole screen).
        std::vector<recorded_call_c> viewports = renderer.GetCalls("OnViewport");
        ASSERT_EQ(viewports.size(), 4u) << test.label;
        EXPECT_EQ(viewports[2].arguments, box) << test.label;
        const std::vector<recorded_call_c>& calls = renderer.GetCalls();
        ASSERT_EQ(calls.back().name, "DrawText") << test.label;
        EXPECT_EQ(calls.back().arguments, expected) << test.label;
    }
}

TEST_F(tool_tip_test_c, TheTipFadesInAfterTheDelay)
{
    // Delay 0.5 s, fade 1 s, every time exact in binary.
    auto page = MakePage(Definition());
    tool_tip_c& tip = *page->GetToolTip();
    page->OnMouseMove(0.2f, 0.15f, 0, 0); // the last input: page time 0
    struct frame_c
    {
        float time;
        float transparency;
    };
    // The pointer reached the button in the frame at 0.25 s; from 0.5 s on no input is recent.
    const frame_c frames[] = {{0.25f, 1.0f}, {0.5f, 1.0f},  {0.75f, 1.0f}, {1.0f, 0.75f},
                              {1.25f, 0.5f}, {1.75f, 0.0f}, {2.5f, 0.0f}};
    for (const frame_c& frame : frames)
    {
        EXPECT_EQ(Frame(*page, frame.time), frame.transparency) << frame.time;
        ExpectBox(tip, frame.time, 0.22f, 0.18f, frame.transparency, std::to_string(frame.time));
        const std::string box = BoxViewport(tip);
        const std::string expected = ExpectedText(0.22f, 0.18f, frame.transparency);
        page->Render();
        const std::vector<recorded_call_c>& calls = renderer.GetCalls();
        // The tip's box is drawn in every frame (its scene as transparent as the text); the text
        // only once it is not fully transparent.
        std::vector<recorded_call_c> viewports = renderer.GetCalls("OnViewport");
        ASSERT_GE(viewports.size(), 3u) << frame.time;
        EXPECT_EQ(viewports[2].arguments, box) << frame.time;
        if (frame.transparency < 1.0f)
            EXPECT_EQ(calls.back().arguments, expected) << frame.time;
        else
            EXPECT_EQ(renderer.CountCalls("DrawText"), 0u) << frame.time;
        renderer.ClearCalls();
    }
}

TEST_F(tool_tip_test_c, NoControlUnderThePointerShowsNoTextAndDrawsNoTip)
{
    auto page = MakePage(Definition("Time fadein=0 delay=0\n"));
    tool_tip_c& tip = *page->GetToolTip();
    for (float pointer : {-1.0f, 0.5f})
    {
        page->OnMouseMove(pointer, pointer, 0, 0);
        page->Process(1.0f);
        EXPECT_EQ(tip.GetText(), nullptr) << pointer;
        renderer.ClearCalls();
        page->Render();
        // The page's viewport and the button's scene only.
        EXPECT_EQ(renderer.CountCalls("OnViewport"), 2u) << pointer;
        EXPECT_EQ(renderer.CountCalls("DrawText"), 0u) << pointer;
    }

    // A control with a text that has left the pointer takes its text with it.
    page->OnMouseMove(0.2f, 0.15f, 0, 0);
    page->Process(2.0f);
    EXPECT_STREQ(tip.GetText(), "Start");
    page->OnMouseMove(0.5f, 0.5f, 0, 0);
    page->Process(3.0f);
    EXPECT_EQ(tip.GetText(), nullptr);
    renderer.ClearCalls();
    page->Render();
    EXPECT_EQ(renderer.CountCalls("DrawText"), 0u);

    // A control without a tool-tip text shows none either.
    Write("tip.txt", Definition("Time fadein=0 delay=0\n"));
    any_menu_c plain("plain", &renderer, nullptr);
    plain.ExecuteScriptStep(
        Write("plain.txt", "ToolTip \"" + dir.File("tip.txt") + "\"\n" + Button("b", "x=0 y=0 w=1 h=1"))
            .c_str(),
        0);
    plain.OnMouseMove(0.5f, 0.5f, 0, 0);
    plain.Process(1.0f);
    EXPECT_EQ(plain.GetToolTip()->GetText(), nullptr);
}

// Of two controls under the pointer the last in the page's order gives the text, and its hover
// time the transparency.
TEST_F(tool_tip_test_c, TheLastControlUnderThePointerGivesTheTextAndTheHover)
{
    auto page = MakePage(Definition("Time fadein=1 delay=0\n"), "x1=0.1 x2=0.5 y1=0.1 y2=0.5",
                         Button("Quitgame", "x1=0.3 x2=0.5 y1=0.3 y2=0.5 tooltiptext=1"));
    tool_tip_c& tip = *page->GetToolTip();
    // Over the first button alone from 0.25 s: its text.
    page->OnMouseMove(0.2f, 0.2f, 0, 0);
    EXPECT_EQ(Frame(*page, 0.25f), 1.0f);
    EXPECT_STREQ(tip.GetText(), "Start");
    EXPECT_EQ(Frame(*page, 1.0f), 0.25f);
    // Over both from 1.25 s: the second's text, faded in from its own arrival.
    page->OnMouseMove(0.4f, 0.4f, 0, 0);
    EXPECT_EQ(Frame(*page, 1.25f), 1.0f);
    EXPECT_STREQ(tip.GetText(), "Quit");
    EXPECT_EQ(Frame(*page, 1.75f), 0.5f);
    EXPECT_STREQ(tip.GetText(), "Quit");
    EXPECT_EQ(page->FindControl("Startgame")->GetStateValue(), 2u);
    EXPECT_EQ(page->FindControl("Quitgame")->GetStateValue(), 2u);
}

TEST_F(tool_tip_test_c, RepeatedInputRestartsTheDelay)
{
    auto page = MakePage(Definition());
    button_control_c* button = dynamic_cast<button_control_c*>(page->FindControl("Startgame"));
    page->OnMouseMove(0.2f, 0.15f, 0, 0);
    // The pointer keeps moving over the button: every frame the delay starts again.
    for (float t : {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f})
    {
        EXPECT_EQ(Frame(*page, t), 1.0f) << t;
        EXPECT_EQ(button->GetHoverStart(), t) << t;
        page->OnMouseMove(t < 1.0f ? 0.21f : 0.2f, 0.15f, 0, 0);
    }
    // The last move came at 1.5 s: the frame before that input is 0.5 s old restarts it once more.
    const float frames[][2] = {{1.75f, 1.0f}, {2.0f, 1.0f}, {2.25f, 1.0f}, {2.75f, 0.5f}, {3.25f, 0.0f}};
    for (const auto& frame : frames)
        EXPECT_EQ(Frame(*page, frame[0]), frame[1]) << frame[0];
    EXPECT_EQ(button->GetHoverStart(), 1.75f);

    // A click restarts it as the arrival does: no tip while the button plays its 0.5 s "Action"
    // range, then the fade runs from the click's time plus the delay.
    page->OnButtonRelease(); // action start 3.25 s
    for (float t : {3.5f, 3.75f})
    {
        page->Process(t);
        EXPECT_EQ(page->GetToolTip()->GetText(), nullptr) << t;
    }
    const float after[][2] = {{4.0f, 0.75f}, {4.25f, 0.5f}, {4.75f, 0.0f}};
    for (const auto& frame : after)
    {
        EXPECT_EQ(Frame(*page, frame[0]), frame[1]) << frame[0];
        EXPECT_STREQ(page->GetToolTip()->GetText(), "Start") << frame[0];
    }
}

TEST_F(tool_tip_test_c, WithoutATimeRecordTheTipIsOpaqueAtOnce)
{
    auto page = MakePage(Definition(""));
    tool_tip_c& tip = *page->GetToolTip();
    EXPECT_EQ(tip.GetDelay(), 0.0f);
    EXPECT_EQ(tip.GetFadeTime(), 0.0f);
    page->OnMouseMove(0.2f, 0.15f, 0, 0);
    // In the first frame under the pointer the hover is 0: no delay and no fade.
    for (float t : {0.25f, 0.5f})
    {
        EXPECT_EQ(Frame(*page, t), 0.0f) << t;
        ExpectBox(tip, t, 0.22f, 0.18f, 0.0f, std::to_string(t));
    }
    const std::string expected = ExpectedText(0.22f, 0.18f, 0.0f);
    page->Render();
    EXPECT_EQ(renderer.GetCalls().back().arguments, expected);
}

TEST_F(tool_tip_test_c, ThePageDrawsTheTipLastAndClearDeletesIt)
{
    const std::string chain = Write("chain.txt", Button("ok", "x1=0.5 x2=0.75 y1=0.5 y2=0.6"));
    auto page = MakePage(Definition("Time fadein=0 delay=0\n"), "x1=0.1 x2=0.3 y1=0.1 y2=0.2",
                         "AddDialogChain confirm sure \"" + chain + "\"\n");
    page->GetDialogChains().GetHead()->pages.GetHead()->Show(true);
    page->OnMouseMove(0.2f, 0.15f, 0, 0);
    page->Process(1.0f);
    const std::string box = BoxViewport(*page->GetToolTip());
    renderer.ClearCalls();
    page->Render();
    // The page and its button, the chain page and its button, then the tip's box and its text.
    EXPECT_EQ(renderer.GetCallNames().back(), "DrawText");
    std::vector<recorded_call_c> viewports = renderer.GetCalls("OnViewport");
    ASSERT_EQ(viewports.size(), 6u);
    EXPECT_EQ(viewports[1].arguments, "64, 48, 128, 48");
    EXPECT_EQ(viewports[3].arguments, "320, 240, 160, 48");
    EXPECT_EQ(viewports[4].arguments, box);

    // A hidden page draws no tip.
    page->Show(false);
    renderer.ClearCalls();
    page->Render();
    EXPECT_TRUE(renderer.GetCalls().empty());

    page->Clear();
    EXPECT_EQ(page->GetToolTip(), nullptr);
    page->Process(2.0f);
}
} // namespace
