/*
 * Drives a menu button drawn as a 3D scene, from the reading of its text definition to the click
 * that a menu page reports. The fixture saves a small scene to disk, the tests write definitions
 * that point to it, and pointer moves, frames and releases are then fed in by hand. One frame has
 * to lay out the scene before a pick can find an item, so the order is move, frame, then check or
 * release. The states met here are 0 disabled, 1 normal, 2 under the pointer, 3 clicked, 4 showing
 * and 5 hiding.
 */
#include "menu/gfx_button_control.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/sample.h"
#include "base/file.h"
#include "base/script.h"
#include "engine/scene.h"
#include "importers/register_importers.h"
#include "menu/menu_page.h"
#include "menu/string_array.h"
#include "menu/tests/menu_sound_fixture.h"
#include "menu/tests/placed_access.h"
#include "tools/content/level_content.h"

namespace
{
// Pointer positions on the button's scene: its camera at the origin looks along z at two boxes,
// "Credits" on the left and "Frame" on the right, with a gap between them straight ahead.
constexpr float on_credits = 0.1f;
constexpr float on_frame = 0.9f;
constexpr float on_nothing = 0.5f;

class gfx_button_test_c : public menu_sound_fixture_c
{
protected:
    void SetUp() override
    {
        menu_sound_fixture_c::SetUp();
        // The button's body is made of LWO2 objects.
        RegisterImporters();
        {
            // The inner block ends this scene once it is saved, so a button works only on what it
            // loads from the file.
            scene_c scene("button", &renderer);
            scene.AddNewCamera("Camera");
            const char* const names[] = {"Credits", "Frame"};
            const float sides[] = {-1.0f, 1.0f};
            for (int i = 0; i < 2; ++i)
            {
                const std::string path = dir.File(std::string(names[i]) + ".lwo");
                const float near_x = sides[i] * 1.0f;
                const float far_x = sides[i] * 20.0f;
                // The near side is not the smaller x on the left: there near_x is -1 and far_x is
                // -20, so min and max put the corners in order, -20 to -1. The right box runs from
                // 1 to 20.
                SaveBoxObject(path, {std::min(near_x, far_x), -3.0f, 9.0f},
                              {std::max(near_x, far_x), 3.0f, 11.0f}, {0.5f, 0.5f, 0.5f});
                ifs_file_c file(path.c_str());
                null_object_c* item = scene.LoadItem(file, false);
                ASSERT_NE(item, nullptr);
                // This is the name that an ObjToRayTestName record is matched against.
                item->SetName(names[i]);
            }
            scene.Save(dir.File("gfx.scn").c_str());
        }
    }

    // A definition whose "Action" range lasts 0.5 s, "GoIn" 0.25 s and "GoOut" 0.75 s.
    std::string Definition(const std::string& _ray_test = "ObjToRayTestName Credits\n") const
    {
        // A range lasts end minus start in seconds, so "GoIn" gives 6.25 - 6 = 0.25. Clips()
        // supplies the other ranges, which the tests recognise by their first frames: 0, 1, 3 and
        // 5.
        return "BodyFile \"" + dir.File("gfx.scn") + "\"\n" + _ray_test + Clips() +
               "GoIn start=6 end=6.25 loop=0\n"
               "GoOut start=7 end=7.75 loop=0\n";
    }
    std::unique_ptr<gfx_button_control_c> Make(const std::string& _definition)
    {
        const std::string path = Write("gfx.txt", _definition);
        // The constructor reads the definition, so a bad record or an absent body throws out of
        // Make itself.
        return std::make_unique<gfx_button_control_c>("credits", path.c_str(), &renderer, audio.get(),
                                                      &table);
    }
    // One page frame of the button alone: Process, then the state read.
    static std::uint32_t Frame(gfx_button_control_c& _button, float _time)
    {
        // OnButtonRelease, BeginShow and BeginHide take no time of their own; they use the one
        // given here, so it has to be set before them.
        _button.SetNow(_time);
        _button.Process(_time);
        menu_ret_c ret;
        _button.GetState(ret);
        return ret.state;
    }

    // Stays empty in these tests; the page test loads its strings through the page's own script.
    string_array_c table;
};

TEST_F(gfx_button_test_c, ReadsItsDefinitionAndStartsNormal)
{
    // The extra record "Other 1" must not stop the definition from loading.
    auto button = Make(Definition() + "Other 1\n");
    scene_c* scene = button->GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetFlags() & 4u, 0u);
    EXPECT_STREQ(button->GetRayTestName().c_str(), "Credits");
    EXPECT_EQ(button->GetClip(gfx_button_control_c::clip_go_out).lastFrame, 7.75f);
    EXPECT_NE(placed_access_c::OverSound(*button), nullptr);
    EXPECT_NE(button->GetActionSound(), nullptr);
    EXPECT_FLOAT_EQ(button->GetShowDuration(), 0.25f);
    EXPECT_FLOAT_EQ(button->GetHideDuration(), 0.75f);
    EXPECT_EQ(button->GetStateValue(), 1u);
    // The flag reads the other way round from its name: true goes with a button that works, and
    // Disable(false) is what switches it off.
    EXPECT_TRUE(button->IsDisabled());
    EXPECT_EQ(scene->GetFirstFrame(), 1.0f); // "Enabled"
    // Until the first OnMouseMove the pointer's x is -1, left of the screen positions used in
    // these tests.
    EXPECT_EQ(placed_access_c::PointerX(*button), -1.0f);

    // Each definition lacks one needed part: the loop value, the end, the item name and the file
    // name.
    const char* const broken[] = {"GoIn start=1 end=2\n", "MouseOver start=1 loop=0\n", "ObjToRayTestName\n",
                                  "BodyFile\n"};
    for (const char* definition : broken)
        EXPECT_THROW(Make(definition), command_error_c) << definition;
    // The record is well formed here and the file is what is missing, so the error has another
    // type.
    EXPECT_THROW(Make("BodyFile absent.scn\n"), file_error_c);

    // Without a body nothing is ever under the pointer.
    button = Make("Enabled start=1 end=2 loop=1\n");
    // The two frames are what a button with a body needs to reach state 2 from this position, so
    // staying at 1 comes from the missing body.
    button->OnMouseMove(on_credits, 0.5f, 0, 0);
    Frame(*button, 0.0f);
    Frame(*button, 0.1f);
    EXPECT_EQ(button->GetStateValue(), 1u);
    EXPECT_FALSE(button->IsInside(on_credits, 0.5f));
}

TEST_F(gfx_button_test_c, ANamedItemCountsAloneAndNoNameCountsAnyItem)
{
    struct case_c
    {
        // Holds the whole record with its newline; an empty string leaves the record out, and then
        // either box counts.
        const char* rayTest;
        float x;
        bool inside;
    };
    // The lower-case "credits" still finds the item "Credits", so the match ignores case.
    const case_c cases[] = {
        {"ObjToRayTestName Credits\n", on_credits, true},
        {"ObjToRayTestName Credits\n", on_frame, false},
        {"ObjToRayTestName credits\n", on_credits, true},
        {"ObjToRayTestName Credits\n", on_nothing, false},
        {"", on_credits, true},
        {"", on_frame, true},
        {"", on_nothing, false},
    };
    for (const case_c& test : cases)
    {
        auto button = Make(Definition(test.rayTest));
        button->OnMouseMove(test.x, 0.5f, 0, 0);
        Frame(*button, 0.0f); // lays out the scene: the pick follows what was prepared
        // The arguments do not decide the result: the same 0, 0 gives true or false depending on
        // where OnMouseMove last put the pointer.
        EXPECT_EQ(button->IsInside(0.0f, 0.0f), test.inside) << test.rayTest << test.x;
        Frame(*button, 0.1f);
        EXPECT_EQ(button->GetStateValue(), test.inside ? 2u : 1u) << test.rayTest << test.x;
    }
}

TEST_F(gfx_button_test_c, AClickIsReportedOnceTheActionRangeHasRun)
{
    auto button = Make(Definition());
    button->OnMouseMove(on_credits, 0.5f, 0, 0);
    Frame(*button, 0.0f);
    // Drops the calls made so far, so that Plays() counts one sound for the hover and a second for
    // the click.
    sound.Clear();
    EXPECT_EQ(Frame(*button, 0.1f), 0u);
    EXPECT_EQ(button->GetStateValue(), 2u);
    EXPECT_EQ(button->GetScene()->GetFirstFrame(), 3.0f); // "MouseOver"
    EXPECT_EQ(Plays(), 1u);

    button->OnButtonPress(); // the press alone does nothing
    EXPECT_EQ(button->GetStateValue(), 2u);
    button->OnButtonRelease();
    EXPECT_EQ(button->GetStateValue(), 3u);
    // The click is dated by the last frame's time, not by a time of the release.
    EXPECT_EQ(button->GetActionStart(), 0.1f);
    EXPECT_EQ(button->GetScene()->GetFirstFrame(), 5.0f); // "Action"
    EXPECT_EQ(Plays(), 2u);

    std::vector<std::uint32_t> reported;
    // The range runs 0.5 s from 0.1, so it ends at 0.6. Until then the button reports 1, the frame
    // that finds it over reports 2 once, and later frames report 0.
    for (float t : {0.2f, 0.4f, 0.55f, 0.6f, 0.7f, 0.8f})
        reported.push_back(Frame(*button, t));
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{1, 1, 1, 2, 0, 0}));
    EXPECT_EQ(button->GetStateValue(), 2u);

    // Clicked with the pointer gone: back to normal.
    button->OnButtonRelease();
    // Leaving after the release does not cancel the click. It started at 0.8, the last frame's
    // time, so it is still running at 1.0 and over at 1.6.
    button->OnMouseMove(on_nothing, 0.5f, 0, 0);
    reported.clear();
    for (float t : {1.0f, 1.6f, 1.7f})
        reported.push_back(Frame(*button, t));
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{1, 2, 0}));
    EXPECT_EQ(button->GetStateValue(), 1u);
    EXPECT_EQ(button->GetScene()->GetFirstFrame(), 1.0f);

    // A release away from the button clicks nothing.
    button->OnButtonRelease();
    EXPECT_EQ(button->GetStateValue(), 1u);
}

// A release between two frames acts on the item under the pointer at the release, not on what
// was under it at the last frame.
TEST_F(gfx_button_test_c, AReleaseActsOnThePointerAtTheReleaseNotAtTheLastFrame)
{
    struct case_c
    {
        float frameX, releaseX;
        std::uint32_t state;
    };
    // The middle case was in state 2 at its frame, yet the release over "Frame" clicks nothing and
    // drops it to 1.
    for (const case_c& test : {case_c{on_nothing, on_credits, 3}, case_c{on_credits, on_frame, 1},
                               case_c{on_frame, on_credits, 3}})
    {
        auto button = Make(Definition());
        button->OnMouseMove(test.frameX, 0.5f, 0, 0);
        // This single frame lays out the scene, without which the release would have nothing to
        // pick from.
        Frame(*button, 1.0f);
        button->OnMouseMove(test.releaseX, 0.5f, 0, 0);
        button->OnButtonPress();
        button->OnButtonRelease();
        EXPECT_EQ(button->GetStateValue(), test.state) << test.frameX << " to " << test.releaseX;
    }
}

TEST_F(gfx_button_test_c, ADisabledButtonIsNeverUnderThePointer)
{
    auto button = Make(Definition());
    button->Disable(false);
    EXPECT_EQ(button->GetStateValue(), 0u);
    EXPECT_FALSE(button->IsDisabled());
    EXPECT_EQ(button->GetScene()->GetFirstFrame(), 0.0f); // "Disabled"
    button->OnMouseMove(on_credits, 0.5f, 0, 0);
    for (float t : {0.0f, 0.1f})
        Frame(*button, t);
    button->OnButtonRelease();
    EXPECT_EQ(Frame(*button, 1.0f), 0u);
    EXPECT_EQ(button->GetStateValue(), 0u);
    // One frame is enough now: the pointer position was kept and the scene is already laid out.
    button->Disable(true);
    Frame(*button, 1.1f);
    EXPECT_EQ(button->GetStateValue(), 2u);
}

TEST_F(gfx_button_test_c, ShowingAndHidingPlayTheirRangesThenSettle)
{
    struct case_c
    {
        bool enabled;
        bool hide;
        std::uint32_t settled;
    };
    // The settled state follows the enabled flag alone, 1 or 0, whether the button was shown or
    // hidden.
    const case_c cases[] = {{true, false, 1}, {true, true, 1}, {false, true, 0}, {false, false, 0}};
    for (const case_c& test : cases)
    {
        auto button = Make(Definition());
        button->Disable(test.enabled);
        button->OnMouseMove(on_credits, 0.5f, 0, 0);
        Frame(*button, 0.0f);
        button->SetNow(1.0f);
        if (test.hide)
            button->BeginHide();
        else
            button->BeginShow();
        EXPECT_EQ(button->GetStateValue(), test.hide ? 5u : 4u);
        EXPECT_EQ(button->GetScene()->GetFirstFrame(), test.hide ? 7.0f : 6.0f);
        EXPECT_EQ(placed_access_c::PointerX(*button), -1.0f); // the pointer left
        EXPECT_EQ(button->GetHoverStart(), 1.0f);
        const float length = test.hide ? 0.75f : 0.25f;
        // At exactly the range's length, 1.75 for hiding, the range still counts as playing; it
        // settles only past that, here 0.01 s later.
        Frame(*button, 1.0f + length);
        EXPECT_EQ(button->GetStateValue(), test.hide ? 5u : 4u);
        Frame(*button, 1.0f + length + 0.01f);
        EXPECT_EQ(button->GetStateValue(), test.settled) << test.enabled << test.hide;
    }
}

TEST_F(gfx_button_test_c, APageReadsItsClickAndTimesItsSwitchByIt)
{
    // String numbers count from 0, so tooltiptext=1 names the second line.
    Write("strings.txt", "Credits\nWho made the game\n");
    any_menu_c page("main", &renderer, audio.get());
    const std::string definition = Write("gfx.txt", Definition());
    const std::string script =
        Write("page.txt", "StringTableFile \"" + dir.File("strings.txt") + "\"\nGfxButtonControl credits \"" +
                              definition + "\" tooltiptext=1\n");
    ASSERT_EQ(page.ExecuteScriptStep(script.c_str(), 0), 1.0f);
    // The button is the page's only control, so the page's times are the lengths of its "GoOut"
    // and "GoIn" ranges.
    EXPECT_FLOAT_EQ(page.GetHideDuration(), 0.75f);
    EXPECT_FLOAT_EQ(page.GetShowDuration(), 0.25f);

    page.OnMouseMove(on_credits, 0.5f, 0, 0);
    page.Process(0.1f);
    EXPECT_STREQ(page.FindControl("credits")->GetToolTipText(), "Who made the game");
    page.OnButtonPress();
    page.OnButtonRelease();
    std::vector<std::uint32_t> reported;
    // The state is read after every frame because the value 2, which tells of the finished click,
    // lasts for one frame only.
    for (float t : {0.2f, 0.5f, 0.6f, 0.7f})
    {
        page.Process(t);
        reported.push_back(page.ControlGetStateNumber("credits"));
    }
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{1, 1, 2, 0}));

    renderer.ClearCalls();
    page.Render();
    EXPECT_GT(renderer.CountCalls("BeginSceneDraw"), 0u);
}
} // namespace
