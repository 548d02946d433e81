/*
 * Checks the check box control in three settings: alone, on a page built from a script, and
 * carried by a button. Definitions are written to files and read by the constructors; pointer
 * moves, releases and times are then fed in, and the tests compare the state number, the checked
 * flag, the first frames of the border and check scenes, the sounds played and the recorded draw
 * calls. A frame (Process) updates the hover state and places the scenes, while a release flips
 * the flag at once. Recorded sounds and draw calls pile up until cleared, so each count depends on
 * where the last clearing stands.
 */
#include "menu/check_box_control.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/sample.h"
#include "base/file.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/button_control.h"
#include "menu/menu_page.h"
#include "menu/tests/check_fixture.h"

namespace
{
class check_box_test_c : public check_fixture_c
{
protected:
    void SetUp() override
    {
        check_fixture_c::SetUp();
        // The page script refers to these lines by index: text=0 gives the label "Sound" and
        // tooltiptext=1 the tool tip "Loud music".
        Write("strings.txt", "Sound\nLoud music\n");
    }

    // A box with no page around it: the test itself must set its position, label and fade and call
    // Process. The definition goes to the same box.txt that MakePage uses.
    std::unique_ptr<check_box_control_c> Make(const std::string& _definition)
    {
        const std::string path = Write("box.txt", _definition);
        return std::make_unique<check_box_control_c>("Sound", path.c_str(), &renderer, audio.get(), &table);
    }
    // A page with the box "Sound" at (0.2, 0.3), labelled "Sound", made from _definition plus _page.
    std::string MakePage(any_menu_c& _page, const std::string& _definition,
                         const std::string& _page_records = "")
    {
        const std::string box = Write("box.txt", _definition);
        const std::string script = Write(
            "page.txt", "StringTableFile \"" + dir.File("strings.txt") + "\"\nCheckBoxControl Sound \"" +
                            box + "\" x=0.2 y=0.3 text=0 tooltiptext=1\n" + _page_records);
        // Messages the script prints are captured and handed to the caller. A script expected to
        // throw should not be run through here: the capture would stay open, and googletest allows
        // one at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(_page.ExecuteScriptStep(script.c_str(), 0), 1.0f);
        return testing::internal::GetCapturedStderr();
    }
    // The page must already hold a control named "Sound", as MakePage gives it; a control of
    // another type makes the cast throw std::bad_cast.
    static check_box_control_c& BoxOf(any_menu_c& _page)
    {
        return dynamic_cast<check_box_control_c&>(*_page.FindControl("Sound"));
    }
    // Which scenes drew since the last ClearCalls, in order, told apart by their viewports: the
    // test moves one to cover the whole screen. Text drawing, which follows, sets viewports too.
    std::vector<bool> MarkedDraws(std::size_t _scenes) const
    {
        // An entry is true for the scene moved to cover the whole 640 by 480 screen. If fewer than
        // _scenes viewports were set, the result is shorter and the caller's comparison fails.
        std::vector<bool> marked;
        for (const recorded_call_c& call : renderer.GetCalls("OnViewport"))
            if (marked.size() < _scenes)
                marked.push_back(call.arguments == "0, 0, 640, 480");
        return marked;
    }
    // The arguments of the DrawText call a font of the look's definition makes.
    std::string ExpectedLabel(float _x, float _y, const char* _text, float _transparency)
    {
        // Clearing first makes the reference's call the one at index 0, and clearing afterwards
        // keeps it out of the test's own count. Everything recorded earlier is lost, so call this
        // before rendering the box under test.
        screen_font_c reference(font_def_c("Sans", 20.0f), &renderer);
        renderer.ClearCalls();
        reference.DrawText(_x, _y, _text, vector3_c{1.0f, 0.5f, 0.0f}, _transparency, 0);
        std::string arguments = renderer.GetCalls("DrawText").at(0).arguments;
        renderer.ClearCalls();
        return arguments;
    }

    // One character of the 20-pixel font on the 640-pixel-wide screen.
    static constexpr float character = 10.0f / 640.0f;
};

TEST_F(check_box_test_c, ReadsItsDefinitionAndStartsEnabledAndUnchecked)
{
    // The record named Unknown is there to show that a record the box does not know is passed over
    // without an error.
    auto box = Make(Look() + "Size y=0.05\nInverseRenderOrder\nUnknown a=1\n");
    const check_look_c& look = box->GetLook();
    // The list holds pointers because an initializer list copies its elements, and a unique_ptr
    // cannot be copied.
    for (const std::unique_ptr<scene_c>* scene : {&look.borderScene, &look.checkScene})
    {
        ASSERT_TRUE(*scene);
        EXPECT_EQ((*scene)->GetNearClipPlane(), 1.0f);
        EXPECT_EQ((*scene)->GetFarClipPlane(), 1000.0f);
        EXPECT_EQ((*scene)->GetFlags() & 4u, 0u);
    }
    EXPECT_NE(look.overSound, nullptr);
    EXPECT_NE(look.onSound, nullptr);
    EXPECT_NE(look.offSound, nullptr);
    EXPECT_NE(look.font, nullptr);
    EXPECT_EQ(look.colour.x, 1.0f);
    EXPECT_EQ(look.colour.y, 0.5f);
    EXPECT_EQ(look.clips[check_look_c::clip_check_on].lastFrame, 41.0f);
    EXPECT_EQ(look.clips[check_look_c::clip_border_mouse_over].looping, 1);
    EXPECT_EQ(box->GetSize(), 0.05f);
    EXPECT_TRUE(box->HasInverseRenderOrder());
    EXPECT_EQ(box->GetLabelPlacement(), check_box_control_c::label_beside);

    EXPECT_EQ(box->GetStateValue(), 1u);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(look.borderScene->GetFirstFrame(), border_enabled);
    EXPECT_EQ(look.checkScene->GetFirstFrame(), check_off);
    menu_ret_c ret;
    // A marker value: reading 0 back proves that GetState writes the state, and does not just
    // leave it alone as a board does.
    ret.state = 7;
    box->GetState(ret);
    EXPECT_EQ(ret.flag, 0);
    EXPECT_EQ(ret.state, 0u);

    // A DeltaTextPos record is what switches the label from beside the box to an offset.
    EXPECT_EQ(Make("DeltaTextPos x=0.06 y=0.01\n")->GetLabelPlacement(), check_box_control_c::label_offset);
    // Without a device or sound parameters there are no sounds; without a definition nothing at all.
    box.reset();
    // The box holding sounds made with this device has just been released, before the device
    // itself. The reference look pointed into that box and must not be used from here on.
    audio.reset();
    auto silent = Make(Look());
    EXPECT_EQ(silent->GetLook().onSound, nullptr);
    // A null definition path is accepted: the box is still enabled, but has no font.
    check_box_control_c bare("bare", nullptr, &renderer, nullptr, &table);
    EXPECT_EQ(bare.GetStateValue(), 1u);
    EXPECT_EQ(bare.GetLook().font, nullptr);
}

TEST_F(check_box_test_c, MissingParametersAndFilesThrow)
{
    // Each record lacks something it needs: y for Size and DeltaTextPos, loop for Check_ON, the
    // colour, the file name, and the antialiasing value for Charset.
    for (const char* definition : {"Size\n", "DeltaTextPos x=0.1\n", "Check_ON start=1 end=2\n",
                                   "CharsetColor\n", "BorderFile\n", "Charset name=Sans height=20\n"})
        EXPECT_THROW(Make(definition), command_error_c) << definition;
    EXPECT_THROW(Make("CheckFile absent.scn\n"), file_error_c);

    any_menu_c page("options", &renderer, nullptr);
    const std::string box = Write("box.txt", Look());
    // The box's definition file exists here, so the error comes from the record, which stops after
    // x. A page reports that as file_error_c, while a definition script reports a missing
    // parameter as command_error_c.
    const std::string script = Write("page.txt", "CheckBoxControl Sound \"" + box + "\" x=0.2\n");
    EXPECT_THROW(page.ExecuteScriptStep(script.c_str(), 0), file_error_c);
}

TEST_F(check_box_test_c, TheLabelBesideTheBoxIsClickableButNotAtAnOffset)
{
    struct case_c
    {
        const char* placement;
        float pointerX;
        std::uint32_t state;
        std::uint8_t checked;
    };
    // The box spans 0.2 .. 0.25; the label "Sound" is five characters wide after it.
    const float label_end = 0.25f + 5.0f * character;
    // The pointer 0.01 before the label's end hits and 0.01 after it misses. With the offset the
    // label starts at 0.2 + 0.06 = 0.26, so 0.27 is on the label but off the box, and the click
    // does nothing.
    const case_c cases[] = {
        {"", 0.22f, 2, 1},
        {"", label_end - 0.01f, 2, 1},
        {"", label_end + 0.01f, 1, 0},
        {"DeltaTextPos x=0.06 y=0\n", 0.22f, 2, 1},
        {"DeltaTextPos x=0.06 y=0\n", 0.27f, 1, 0},
    };
    for (const case_c& test : cases)
    {
        any_menu_c page("options", &renderer, audio.get());
        MakePage(page, Look() + "Size y=0.05\n" + test.placement);
        page.OnMouseMove(test.pointerX, 0.32f, 0, 0);
        // The hover state changes in Process, so a frame must follow the move before the state is
        // read.
        page.Process(0.1f);
        EXPECT_EQ(BoxOf(page).GetStateValue(), test.state) << test.placement << test.pointerX;
        page.OnButtonPress();
        page.OnButtonRelease();
        page.Process(0.2f);
        EXPECT_EQ(page.ControlGetFlag("Sound"), test.checked) << test.placement << test.pointerX;
    }
}

TEST_F(check_box_test_c, AReleaseOverTheBoxFlipsItWithItsRangeAndSound)
{
    any_menu_c page("options", &renderer, audio.get());
    MakePage(page, Look() + "Size y=0.05\n");
    check_box_control_c& box = BoxOf(page);
    const check_look_c& look = box.GetLook();
    // Drops the sounds recorded while the page was made. The counts below are running totals from
    // here: 1 after the hover, 2 after switching on, 3 after switching off.
    sound.Clear();
    page.OnMouseMove(0.22f, 0.32f, 0, 0);
    page.Process(0.5f);
    EXPECT_EQ(box.GetStateValue(), 2u);
    EXPECT_EQ(box.GetHoverStart(), 0.5f);
    EXPECT_EQ(look.borderScene->GetFirstFrame(), border_over);
    EXPECT_EQ(Plays(), 1u);
    EXPECT_STREQ(box.GetToolTipText(), "Loud music");

    // The flip, its range and its sound come with the release itself; no frame is needed in
    // between.
    page.OnButtonRelease();
    EXPECT_TRUE(box.IsChecked());
    EXPECT_EQ(look.checkScene->GetFirstFrame(), check_on);
    EXPECT_EQ(Plays(), 2u);
    page.Process(0.6f);
    EXPECT_EQ(page.ControlGetFlag("Sound"), 1);
    EXPECT_EQ(page.ControlGetStateNumber("Sound"), 0u); // the flag alone reports the box

    // The pointer has not left the box, so this second release flips it back and adds one sound,
    // with no second hover sound.
    page.OnButtonRelease();
    EXPECT_FALSE(box.IsChecked());
    EXPECT_EQ(look.checkScene->GetFirstFrame(), check_off);
    EXPECT_EQ(Plays(), 3u);

    // The pointer leaves: back to normal, and a release elsewhere changes nothing.
    page.OnMouseMove(0.9f, 0.9f, 0, 0);
    page.Process(0.7f);
    EXPECT_EQ(box.GetStateValue(), 1u);
    EXPECT_EQ(look.borderScene->GetFirstFrame(), border_enabled);
    page.OnButtonRelease();
    EXPECT_FALSE(box.IsChecked());
    EXPECT_EQ(box.GetToolTipText(), nullptr);

    // DirectSound takes volume in hundredths of a decibel, so -6 becomes -600, set once for each
    // of the hover, on and off sounds.
    page.SetVolume(-6.0f);
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::SetVolume(-600").size(), 3u);
}

// A release between two frames flips the box by where the pointer is at the release, not by
// where it was at the last frame.
TEST_F(check_box_test_c, AReleaseActsOnThePointerAtTheReleaseNotAtTheLastFrame)
{
    // The two cases are opposites: a box that used the pointer of the last frame would give the
    // wrong flag in both.
    struct case_c
    {
        float frameX, releaseX;
        bool checked;
    };
    // The box spans x 0.2 .. 0.25; its label follows.
    for (const case_c& test : {case_c{0.9f, 0.22f, true}, case_c{0.22f, 0.9f, false}})
    {
        // A new page for each case, so that the box starts unchecked.
        any_menu_c page("options", &renderer, audio.get());
        MakePage(page, Look() + "Size y=0.05\n");
        page.OnMouseMove(test.frameX, 0.32f, 0, 0);
        page.Process(0.1f);
        // No Process follows this move; the release has to notice the new position by itself.
        page.OnMouseMove(test.releaseX, 0.32f, 0, 0);
        page.OnButtonPress();
        page.OnButtonRelease();
        EXPECT_EQ(BoxOf(page).IsChecked(), test.checked) << test.frameX << " to " << test.releaseX;
    }
}

TEST_F(check_box_test_c, ADisabledBoxIgnoresClicks)
{
    any_menu_c page("options", &renderer, audio.get());
    MakePage(page, Look() + "Size y=0.05\n", "Disable Sound\n");
    check_box_control_c& box = BoxOf(page);
    EXPECT_EQ(box.GetStateValue(), 0u);
    // IsDisabled returns false in state 0, the disabled state, and true in the others.
    EXPECT_FALSE(box.IsDisabled());
    EXPECT_EQ(box.GetLook().borderScene->GetFirstFrame(), border_disabled);
    EXPECT_EQ(box.GetLook().checkScene->GetFirstFrame(), check_disabled);
    // Cleared before the pointer moves, so the zero below covers the hover sound as well as the
    // click.
    sound.Clear();
    page.OnMouseMove(0.22f, 0.32f, 0, 0);
    page.Process(0.1f);
    page.OnButtonRelease();
    page.Process(0.2f);
    EXPECT_EQ(box.GetStateValue(), 0u);
    EXPECT_EQ(page.ControlGetFlag("Sound"), 0);
    EXPECT_EQ(Plays(), 0u);
}

TEST_F(check_box_test_c, SetStateOnADisabledBoxShowsTheOffRangeUntilItIsEnabled)
{
    any_menu_c page("options", &renderer, audio.get());
    MakePage(page, Look() + "Size y=0.05\n", "Disable Sound\n");
    check_box_control_c& box = BoxOf(page);
    page.Process(1.0f);
    // The flag and the picture part ways here: the flag becomes 1 at once, but the check scene
    // plays its off range, up to frame 51, for as long as the box is disabled.
    page.ControlSetState("Sound", std::uint8_t{1});
    EXPECT_TRUE(box.IsChecked());
    EXPECT_EQ(box.GetLook().checkScene->GetFirstFrame(), check_off);
    EXPECT_EQ(box.GetLook().checkScene->GetLastFrame(), 51.0f);
    page.Process(1.5f);
    EXPECT_EQ(page.ControlGetFlag("Sound"), 1);

    // Passing true enables the box. The check scene then catches up with the stored flag and plays
    // the on range, with no further SetState.
    page.ControlDisable("Sound", true);
    EXPECT_EQ(box.GetStateValue(), 1u);
    EXPECT_EQ(box.GetLook().checkScene->GetFirstFrame(), check_on);
    EXPECT_EQ(box.GetLook().borderScene->GetFirstFrame(), border_enabled);
    // Enabled, SetState shows the flag at once.
    page.ControlSetState("Sound", std::uint8_t{0});
    EXPECT_EQ(box.GetLook().checkScene->GetFirstFrame(), check_off);
    page.ControlSetState("Sound", std::uint8_t{1});
    EXPECT_EQ(box.GetLook().checkScene->GetFirstFrame(), check_on);
}

TEST_F(check_box_test_c, DrawsItsScenesInOrderAndTheLabelBesideOrAtItsOffset)
{
    struct case_c
    {
        const char* extra;
        bool inverse;
        bool offset;
        bool disabled;
    };
    // The rows cover the default order, the reversed order, a label at an offset and a disabled
    // box, each with a fade of 0.5.
    const case_c cases[] = {
        {"", false, false, false},
        {"InverseRenderOrder\n", true, false, false},
        {"DeltaTextPos x=0.06 y=0.01\n", false, true, false},
        {"", false, false, true},
    };
    for (const case_c& test : cases)
    {
        auto box = Make(Look() + "Size y=0.05\n" + test.extra);
        box->SetPosition(0.2f, 0.3f);
        box->SetLabel("Sound");
        box->SetFade(0.5f);
        if (test.disabled)
            box->Disable(false);
        // Process places both scenes from the position, size and fade set above, so those calls
        // must come before it.
        box->Process(1.0f);
        const check_look_c& look = box->GetLook();
        for (scene_c* scene : {look.borderScene.get(), look.checkScene.get()})
        {
            EXPECT_FLOAT_EQ(scene->GetViewportX(), 0.2f);
            EXPECT_FLOAT_EQ(scene->GetViewportY(), 0.3f);
            EXPECT_FLOAT_EQ(scene->GetViewportWidth(), 0.05f);
            EXPECT_FLOAT_EQ(scene->GetViewportHeight(), 0.05f);
            EXPECT_FLOAT_EQ(scene->GetAspect(), 1.0f);
            EXPECT_FLOAT_EQ(scene->GetTransparency(), 0.5f);
        }
        const float line = 20.0f / 480.0f;
        // Beside the box the label starts at its right edge, 0.2 + 0.05 = 0.25; at an offset it
        // starts at 0.2 + 0.06 = 0.26.
        const float x = test.offset ? 0.26f : 0.25f;
        // Beside the box the label's line is centred on the box's middle: 0.3 + 0.025 less half of
        // 20 / 480 gives about 0.304. At an offset it is simply 0.3 + 0.01.
        const float y = test.offset ? 0.31f : 0.3f + 0.025f - line * 0.5f;
        // A disabled box draws its label at transparency 0.25 under the 0.5 fade, though its
        // scenes stay at 0.5. This must run before Render, because it clears the recorded calls.
        const std::string expected = ExpectedLabel(x, y, "Sound", test.disabled ? 0.25f : 0.5f);

        // Marks the check scene for MarkedDraws. It has to come after Process, which would set the
        // viewport back to the box's place.
        look.checkScene->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
        box->Render();
        // The border is drawn first by default, giving false then true; InverseRenderOrder puts
        // the marked check scene first.
        EXPECT_EQ(MarkedDraws(2), (std::vector<bool>{test.inverse, !test.inverse})) << test.extra;
        std::vector<recorded_call_c> drawn = renderer.GetCalls("DrawText");
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].arguments, expected) << test.extra << test.disabled;
        renderer.ClearCalls();
    }
}

TEST_F(check_box_test_c, ABoxWithoutSizeKeepsAPositiveAspect)
{
    // No Size record is added to the definition. The aspect is a ratio of the box's sides, so the
    // comparison below fails for a zero as well as for a NaN from dividing by zero.
    auto box = Make(Look());
    box->Process(0.0f);
    EXPECT_GT(box->GetLook().borderScene->GetAspect(), 0.0f);
    box->Render();
}

TEST_F(check_box_test_c, AButtonCarriesItsCheckBoxAtAnOffset)
{
    Write("box.txt", Look() + "Size y=0.03\n");
    // Inside a button's definition, x and y are offsets from the button's top left corner, not a
    // position on the page.
    const std::string button_path = Write("carrier.txt", Body() +
                                                             "Enabled start=1 end=2 loop=1\n"
                                                             "CheckBoxControl mark \"" +
                                                             dir.File("box.txt") + "\" x=0.01 y=0.02\n");
    button_control_c button("Detail", button_path.c_str(), &renderer, audio.get(), &table);
    check_box_control_c* box = button.GetCheckBox();
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->GetName().c_str(), "mark");
    button.SetRectangle(0.1f, 0.2f, 0.3f, 0.3f);
    // The button's Process passes its time on to the box and places it: 0.1 + 0.01 = 0.11 across
    // and 0.2 + 0.02 = 0.22 down.
    button.Process(0.5f);
    EXPECT_FLOAT_EQ(box->GetX(), 0.11f);
    EXPECT_FLOAT_EQ(box->GetY(), 0.22f);
    EXPECT_EQ(box->GetNow(), 0.5f);
    EXPECT_FLOAT_EQ(box->GetLook().checkScene->GetViewportX(), 0.11f);

    // Marks the check scene again, after Process has placed it, so that the order of the three
    // scenes can be read.
    box->GetLook().checkScene->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
    renderer.ClearCalls();
    button.Render();
    // The button's scene, then the box's border and check.
    EXPECT_EQ(MarkedDraws(3), (std::vector<bool>{false, false, true}));

    // Disabling or enabling the button does the same to the box it carries.
    button.Disable(false);
    EXPECT_EQ(box->GetStateValue(), 0u);
    button.Disable(true);
    EXPECT_EQ(box->GetStateValue(), 1u);

    // Here y is missing. As this is a button's definition and not a page script, the error is
    // command_error_c.
    const std::string lacking =
        Write("lacking.txt", "CheckBoxControl mark \"" + dir.File("box.txt") + "\" x=0.01\n");
    EXPECT_THROW(button_control_c("Detail", lacking.c_str(), &renderer, nullptr, &table), command_error_c);
}
} // namespace
