/*
 * Drives horizontal and vertical sliders through a menu page and checks their value, clips,
 * placement, drawing order and sounds. A one-line script builds the page, pointer and button
 * events go to the page, and frames are run with an absolute time, so a held arrow moves the value
 * by the time between two frames. A press alone does not change the value: a frame has to follow
 * before it is read. The renderer and sound records belong to the fixture and are cleared just
 * before the calls that are to be counted.
 */
#include "menu/slider_control.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/sample.h"
#include "base/file.h"
#include "base/script.h"
#include "engine/scene.h"
#include "menu/menu_page.h"
#include "menu/tests/placed_access.h"
#include "menu/tests/scroll_fixture.h"

namespace
{
// One orientation's slider on a page: its rectangle in the page script and where its parts lie.
struct orientation_c
{
    // Also picks the definition file in MakePage, slider_v.txt or slider_h.txt.
    bool vertical;
    // Script command that creates the control; the one without a direction in its name makes the
    // vertical slider.
    const char* keyword;
    // Used when a test gives no placement of its own. One entry is written as corner and size, the
    // other as edges, so both forms get read.
    const char* placement;
    // Centres of the arrow that raises the value and of the one that lowers it.
    float raiseX, raiseY, lowerX, lowerY;
};

// Horizontal: 0.1, 0.2 .. 0.5, 0.3; arrows 0.1 square at each end, the bar 0.2 wide between them.
// Vertical: 0.1, 0.2 .. 0.15, 0.6; arrows 0.05 square, the bar 0.3 high.
const orientation_c orientations[] = {
    {false, "SliderHorizontalControl", "x=0.1 y=0.2 w=0.4 h=0.1", 0.45f, 0.25f, 0.15f, 0.25f},
    {true, "SliderControl", "x1=0.1 x2=0.15 y1=0.2 y2=0.6", 0.125f, 0.575f, 0.125f, 0.225f},
};

// The pages borrow the fixture's renderer and audio, so a page must be gone before the fixture is
// torn down; the tests hold it in a local unique_ptr.
class slider_test_c : public scroll_fixture_c
{
protected:
    // A page holding one slider "s" of the orientation, placed as given.
    std::unique_ptr<any_menu_c> MakePage(const orientation_c& _orientation,
                                         const std::string& _placement = "")
    {
        auto page = std::make_unique<any_menu_c>("main", &renderer, audio.get());
        // An empty _placement stands for the orientation's own. For the horizontal entry the line
        // reads SliderHorizontalControl s, the quoted path of slider_h.txt, then x=0.1 y=0.2 w=0.4
        // h=0.1.
        Run(*page, std::string(_orientation.keyword) + " s " +
                       Quoted(_orientation.vertical ? "slider_v.txt" : "slider_h.txt") + " " +
                       (_placement.empty() ? _orientation.placement : _placement) + "\n");
        return page;
    }
    // Needs a slider named "s" on the page; the reference is good only while the page lives.
    static any_slider_control_c& SliderOf(any_menu_c& _page)
    {
        return *dynamic_cast<any_slider_control_c*>(_page.FindControl("s"));
    }
    // Sets the value by the control's name, carried as the position of a menu_ret_c. Values
    // outside 0..1 get through as they are.
    static void SetValue(any_menu_c& _page, float _value)
    {
        menu_ret_c ret;
        ret.SetPosition(_value);
        _page.ControlSetState("s", &ret);
    }
};

TEST_F(slider_test_c, ReadsItsDefinitionAndStartsEnabledAtZero)
{
    for (const orientation_c& orientation : orientations)
    {
        auto page = MakePage(orientation);
        any_slider_control_c& slider = SliderOf(*page);
        EXPECT_EQ(slider.IsVertical(), orientation.vertical);
        for (scene_c* scene :
             {slider.GetArrowScene(any_slider_control_c::arrow_first),
              slider.GetArrowScene(any_slider_control_c::arrow_second), slider.GetBarScene()})
        {
            // Stops the test here on a missing scene, as the next lines dereference it.
            ASSERT_NE(scene, nullptr);
            EXPECT_EQ(scene->GetNearClipPlane(), 1.0f);
            EXPECT_EQ(scene->GetFarClipPlane(), 1000.0f);
        }
        // In value per second: the full way from 0 to 1 takes two seconds.
        EXPECT_EQ(slider.GetSpeed(), 0.5f);
        const anim_clip_c& action =
            slider.GetArrowClip(any_slider_control_c::arrow_second, any_slider_control_c::clip_action);
        EXPECT_EQ(action.firstFrame, 5.0f);
        EXPECT_EQ(action.lastFrame, 6.0f);
        EXPECT_EQ(slider.GetBarClip(any_slider_control_c::bar_action).lastFrame, 30.0f);
        EXPECT_NE(placed_access_c::OverSound(slider), nullptr);
        EXPECT_NE(slider.GetActionSound(), nullptr);

        // State 1 is enabled, 2 is pointed at and 0 is disabled, as the later tests show.
        EXPECT_EQ(slider.GetStateValue(), 1u);
        EXPECT_TRUE(slider.IsDisabled()); // true while enabled
        EXPECT_EQ(slider.GetArrowState(any_slider_control_c::arrow_first), 1);
        EXPECT_EQ(slider.GetPress(), any_slider_control_c::press_none);
        EXPECT_EQ(page->ControlGetValue("s"), 0.0f);
        // "Enabled" on the arrows, "Bar_Action" on the bar, held at value 0: frame 10.
        EXPECT_EQ(slider.GetArrowScene(any_slider_control_c::arrow_first)->GetFirstFrame(), 1.0f);
        // The value is mapped onto the clip's frames 10 to 30, so value 0 gives frame 10 and value
        // 1 gives frame 30.
        EXPECT_EQ(slider.GetBarScene()->GetFirstFrame(), 10.0f);
        EXPECT_FLOAT_EQ(slider.GetBarScene()->GetLocalTime(), 10.0f);
    }
}

TEST_F(slider_test_c, MissingParametersAndScenesThrowAndMissingScenesAreSkipped)
{
    // Four of the lines leave out a parameter: the file name, the loop flag, the start frame and
    // the speed. The flag is true just for the line that names a scene file which does not exist.
    ExpectDefinitionErrors<slider_horizontal_control_c>("", {{"BarFile\n", false},
                                                             {"BarFile absent.scn\n", true},
                                                             {"Arrow_Enabled start=1 end=2\n", false},
                                                             {"Bar_Action end=2 loop=0\n", false},
                                                             {"Speed\n", false}});

    // Without scenes or sounds the slider still works; nothing is drawn and the speed is 0.
    const std::string path = Write("bare.txt", "Bar_Action start=0 end=1 loop=0\n");
    // Built without a page, so the test itself has to give it the rectangle, the pointer, the
    // press and the frame. The rectangle is passed as edges: left 0.1, top 0.2, right 0.5, bottom
    // 0.3.
    slider_horizontal_control_c bare("s", path.c_str(), &renderer, audio.get(), nullptr);
    bare.SetRectangle(0.1f, 0.2f, 0.5f, 0.3f);
    // The arrows take 0.1 at each end, which leaves the bar from 0.2 to 0.4; x 0.3 is its middle
    // and so gives the value 0.5.
    bare.OnMouseMove(0.3f, 0.25f, 0, 0);
    bare.OnButtonPress();
    bare.Process(1.0f);
    EXPECT_FLOAT_EQ(bare.GetValue(), 0.5f);
    EXPECT_EQ(bare.GetSpeed(), 0.0f);
    // Drops what was recorded so far, so that an empty list speaks for Render alone.
    renderer.ClearCalls();
    bare.Render();
    EXPECT_TRUE(renderer.GetCalls().empty());
}

TEST_F(slider_test_c, EachFramePlacesTheArrowsAndTheBarWithThePageFade)
{
    struct case_c
    {
        // Chooses the entry of orientations that goes with the expected parts.
        bool vertical;
        // first arrow, second arrow, bar: x, y, width, height, aspect
        float parts[3][5];
    };
    // The aspect is height divided by width: 0.1 / 0.2 = 0.5 for the horizontal bar, 0.3 / 0.05 =
    // 6 for the vertical one, and 1 for the square arrows. The first arrow lies right or at the
    // top, the second left or at the bottom.
    const case_c cases[] = {
        {false,
         {{0.4f, 0.2f, 0.1f, 0.1f, 1.0f}, {0.1f, 0.2f, 0.1f, 0.1f, 1.0f}, {0.2f, 0.2f, 0.2f, 0.1f, 0.5f}}},
        {true,
         {{0.1f, 0.2f, 0.05f, 0.05f, 1.0f},
          {0.1f, 0.55f, 0.05f, 0.05f, 1.0f},
          {0.1f, 0.25f, 0.05f, 0.3f, 6.0f}}},
    };
    for (const case_c& test : cases)
    {
        auto page = MakePage(orientations[test.vertical ? 1 : 0]);
        any_slider_control_c& slider = SliderOf(*page);
        SetValue(*page, 0.25f);
        // Set before the frame, because the frame hands the page's fade on to the three scenes
        // checked below.
        page->SetFade(0.25f);
        page->Process(1.5f);
        const scene_c* scenes[] = {slider.GetArrowScene(any_slider_control_c::arrow_first),
                                   slider.GetArrowScene(any_slider_control_c::arrow_second),
                                   slider.GetBarScene()};
        for (int part = 0; part < 3; ++part)
        {
            const float* p = test.parts[part];
            ExpectPlaced(
                scenes[part], p[0], p[1], p[2], p[3], p[4], 0.25f,
                (std::string(test.vertical ? "vertical " : "horizontal ") + std::to_string(part)).c_str());
        }
        // The arrows run on the page's clock (looping "Enabled" 1-2), the bar shows the value.
        EXPECT_FLOAT_EQ(scenes[0]->GetLocalTime(), 1.5f);
        // Frame 10 + 0.25 x 20 = 15.
        EXPECT_FLOAT_EQ(scenes[2]->GetLocalTime(), 15.0f);
        EXPECT_FLOAT_EQ(page->ControlGetValue("s"), 0.25f);

        // Drawn bar first, then the first and the second arrow.
        const std::vector<std::string> order = {ViewportOf(scenes[2]), ViewportOf(scenes[0]),
                                                ViewportOf(scenes[1])};
        Draw(*page);
        EXPECT_EQ(DrawnViewports(), order);
    }
}

TEST_F(slider_test_c, AHeldArrowMovesTheValueAtItsSpeedAndStopsAtTheEnd)
{
    for (const orientation_c& orientation : orientations)
    {
        auto page = MakePage(orientation);
        any_slider_control_c& slider = SliderOf(*page);
        // The raising arrow is the right one on a horizontal slider but the bottom one on a
        // vertical slider, so it is the first part in one case and the second in the other.
        const auto raise =
            orientation.vertical ? any_slider_control_c::arrow_second : any_slider_control_c::arrow_first;
        SetValue(*page, 0.2f);
        PointAt(*page, orientation.raiseX, orientation.raiseY, 0.0f);
        EXPECT_EQ(slider.GetArrowState(raise), 2);
        EXPECT_EQ(slider.GetArrowScene(raise)->GetFirstFrame(), 3.0f); // "MouseOver"
        EXPECT_EQ(slider.GetStateValue(), 2u);
        page->OnButtonPress();
        page->Process(0.0f); // the hold starts; the value moves from the next frame on
        EXPECT_EQ(slider.GetArrowState(raise), 3);
        EXPECT_EQ(slider.GetArrowScene(raise)->GetFirstFrame(), 5.0f); // "Action"
        std::vector<float> values;
        // Steps of 0.5 are exact in a float, so the loop runs exactly eight times, from 0.5 to
        // 4.0.
        for (float t = 0.5f; t <= 4.0f; t += 0.5f)
        {
            page->Process(t);
            values.push_back(page->ControlGetValue("s"));
        }
        // Each frame adds 0.5 s x 0.5 per second = 0.25 to the starting 0.2. The fourth step would
        // reach 1.2 and is held at 1.0, where the value stays while the arrow is still held.
        const std::vector<float> expected = {0.45f, 0.7f, 0.95f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        // Must stop on a mismatch, since the loop below indexes values by the size of expected.
        ASSERT_EQ(values.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_FLOAT_EQ(values[i], expected[i]) << orientation.keyword << " frame " << i;
        // The bar's clip shows the end of its range.
        EXPECT_FLOAT_EQ(slider.GetBarScene()->GetLocalTime(), 30.0f);

        // The second button event lets go: back to pointed at, "MouseOver".
        page->OnButtonDoubleClick();
        EXPECT_EQ(slider.GetArrowState(raise), 2);
        EXPECT_EQ(slider.GetArrowScene(raise)->GetFirstFrame(), 3.0f);

        // The other arrow lowers it at the same speed.
        PointAt(*page, orientation.lowerX, orientation.lowerY, 5.0f);
        page->OnButtonPress();
        page->Process(5.0f);
        // One second at 0.5 per second takes 1.0 down to 0.5. The frame at 5.0 only starts the new
        // hold, so the time since the frame at 4.0 does not count.
        page->Process(6.0f);
        EXPECT_FLOAT_EQ(page->ControlGetValue("s"), 0.5f) << orientation.keyword;
    }
}

TEST_F(slider_test_c, APressOnTheBarTakesThePointersPlaceAndFollowsIt)
{
    for (const orientation_c& orientation : orientations)
    {
        auto page = MakePage(orientation);
        any_slider_control_c& slider = SliderOf(*page);
        const rectangle_c& bar = slider.GetBarArea();
        // A frame comes before at() reads the bar's edges, so the pointer positions are worked out
        // from a slider that has been placed.
        page->Process(0.0f);
        // Gives the point at _fraction along the slider's axis and halfway across it. With the bar
        // from x 0.2 to 0.4, the fraction 0.75 gives x 0.35 and y 0.25 on the horizontal slider;
        // on the vertical one, with the bar from y 0.25 to 0.55, it gives y 0.475.
        auto at = [&](float _fraction, float& _x, float& _y)
        {
            _x = orientation.vertical ? bar.left + bar.Width() * 0.5f : bar.left + bar.Width() * _fraction;
            _y = orientation.vertical ? bar.top + bar.Height() * _fraction : bar.top + bar.Height() * 0.5f;
        };
        float x, y;
        at(0.5f, x, y);
        page->OnMouseMove(x, y, 0, 0);
        // Pointing without a press leaves the value alone.
        EXPECT_EQ(page->ControlGetValue("s"), 0.0f);
        page->OnButtonPress();
        page->Process(0.1f);
        EXPECT_FLOAT_EQ(page->ControlGetValue("s"), 0.5f) << orientation.keyword;
        EXPECT_FLOAT_EQ(slider.GetBarScene()->GetLocalTime(), 20.0f); // frame 10 + 0.5 x 20
        // No button event comes in between: the bar is still held from the press above, so moving
        // the pointer is enough to change the value.
        at(0.75f, x, y);
        PointAt(*page, x, y, 0.2f);
        EXPECT_FLOAT_EQ(page->ControlGetValue("s"), 0.75f) << orientation.keyword;
    }
}

TEST_F(slider_test_c, ABarSqueezedToNothingTakesNoValueFromAClick)
{
    // Rectangles exactly two arrows long, and shorter: the bar has no length.
    struct case_c
    {
        // Refers into the namespace-scope table, which outlives the cases.
        const orientation_c& orientation;
        const char* placement;
        float x, y;
    };
    // An arrow is as long as the slider is thick. In the first case 0.25 - 2 x 0.125 = 0, in the
    // third 0.2 - 0.25 is below zero. The pointer is put in the middle of the slider, where the
    // bar would be. The sizes of the first two cases are exact in binary, so the length is exactly
    // zero and not merely close to it.
    const case_c cases[] = {
        {orientations[0], "x=0.25 y=0.25 w=0.25 h=0.125", 0.375f, 0.3125f},
        {orientations[1], "x=0.25 y=0.25 w=0.125 h=0.25", 0.3125f, 0.375f},
        {orientations[0], "x=0.25 y=0.25 w=0.2 h=0.125", 0.35f, 0.3125f},
    };
    for (const case_c& test : cases)
    {
        auto page = MakePage(test.orientation, test.placement);
        SetValue(*page, 0.3f);
        page->Process(0.0f);
        page->OnMouseMove(test.x, test.y, 0, 0);
        page->OnButtonPress();
        page->Process(0.1f);
        // Compared exactly, because the value must be left untouched and not worked out anew.
        EXPECT_EQ(page->ControlGetValue("s"), 0.3f) << test.placement;
        // A place on the bar divided by a length of zero could give NaN, which would travel from
        // the value into the clip's time.
        EXPECT_FALSE(std::isnan(SliderOf(*page).GetBarScene()->GetLocalTime())) << test.placement;
    }
}

TEST_F(slider_test_c, AStoredValueIsKeptUnclampedUntilAnArrowMovesIt)
{
    auto page = MakePage(orientations[0]);
    SetValue(*page, 1.5f);
    page->Process(0.0f);
    EXPECT_EQ(page->ControlGetValue("s"), 1.5f);
    PointAt(*page, orientations[0].raiseX, orientations[0].raiseY, 0.1f);
    page->OnButtonPress();
    page->Process(0.1f);
    // The hold starts at 0.1, so this frame would add 0.1 x 0.5 = 0.05 to 1.5; the limit applies
    // to the result of the move and brings it to 1.0.
    page->Process(0.2f);
    EXPECT_EQ(page->ControlGetValue("s"), 1.0f);
}

TEST_F(slider_test_c, LeavingAHeldArrowKeepsTheFirstHeldAndLetsTheSecondGo)
{
    auto page = MakePage(orientations[0]);
    any_slider_control_c& slider = SliderOf(*page);
    SetValue(*page, 0.5f);
    // The right arrow, held, then left behind: still "Action", still moving.
    PointAt(*page, 0.45f, 0.25f, 0.0f);
    page->OnButtonPress();
    page->Process(0.0f);
    // The pointer leaves before the frame at 0.2, yet the 0.2 s since the hold began still count:
    // 0.5 + 0.2 x 0.5 = 0.6.
    PointAt(*page, 0.9f, 0.9f, 0.2f);
    EXPECT_EQ(slider.GetArrowState(any_slider_control_c::arrow_first), 3);
    EXPECT_EQ(slider.GetArrowScene(any_slider_control_c::arrow_first)->GetFirstFrame(), 5.0f);
    EXPECT_FLOAT_EQ(page->ControlGetValue("s"), 0.6f);
    page->OnButtonDoubleClick();
    EXPECT_EQ(slider.GetArrowState(any_slider_control_c::arrow_first), 1); // let go away from it
    EXPECT_EQ(slider.GetArrowScene(any_slider_control_c::arrow_first)->GetFirstFrame(), 1.0f);

    // The left arrow, held, then left behind: "Enabled" and the value stays.
    PointAt(*page, 0.15f, 0.25f, 1.0f);
    page->OnButtonPress();
    page->Process(1.0f);
    // The left arrow lowers the value by 0.2 x 0.5 = 0.1, from 0.6 to 0.5.
    page->Process(1.2f);
    EXPECT_FLOAT_EQ(page->ControlGetValue("s"), 0.5f);
    // No button event lets go here; leaving the arrow ends the hold by itself, and this frame no
    // longer moves the value.
    PointAt(*page, 0.9f, 0.9f, 1.4f);
    EXPECT_EQ(slider.GetArrowState(any_slider_control_c::arrow_second), 1);
    EXPECT_EQ(slider.GetArrowScene(any_slider_control_c::arrow_second)->GetFirstFrame(), 1.0f);
    // Over half a second more would show a hold that had merely paused: the value would drop by
    // 0.3.
    page->Process(2.0f);
    EXPECT_FLOAT_EQ(page->ControlGetValue("s"), 0.5f);
    EXPECT_EQ(slider.GetStateValue(), 1u);
}

TEST_F(slider_test_c, ADisabledSliderIgnoresThePointer)
{
    auto page = std::make_unique<any_menu_c>("main", &renderer, audio.get());
    // The slider is disabled by the page script itself, before a frame has run.
    Run(*page, std::string("SliderHorizontalControl s ") + Quoted("slider_h.txt") + " " +
                   orientations[0].placement + "\nDisable s\n");
    any_slider_control_c& slider = SliderOf(*page);
    EXPECT_EQ(slider.GetStateValue(), 0u);
    // Returns false while disabled, the reverse of its name.
    EXPECT_FALSE(slider.IsDisabled());
    EXPECT_EQ(slider.GetArrowState(any_slider_control_c::arrow_second), 0);
    EXPECT_EQ(slider.GetArrowScene(any_slider_control_c::arrow_second)->GetLastFrame(), 0.5f); // "Disabled"
    EXPECT_EQ(slider.GetBarScene()->GetFirstFrame(), 7.0f); // "Bar_Disabled"
    // x 0.45 is on the raising arrow and 0.3 on the middle of the bar, the two places where a
    // press would change the value.
    for (float x : {0.45f, 0.3f})
    {
        PointAt(*page, x, 0.25f, 1.0f);
        page->OnButtonPress();
        page->Process(2.0f);
    }
    EXPECT_EQ(page->ControlGetValue("s"), 0.0f);
    EXPECT_EQ(slider.GetStateValue(), 0u);

    // The flag means enabled, so true switches the slider back on. The arrow's clip changes at
    // once, without a frame.
    page->ControlDisable("s", true);
    EXPECT_EQ(slider.GetArrowScene(any_slider_control_c::arrow_second)->GetFirstFrame(), 1.0f);
    page->Process(3.0f);
    // The pointer was not moved again: it still lies on the bar from the loop above, and the first
    // frame after enabling finds it there and takes its own time, 3.0, as the start of the hover.
    EXPECT_EQ(slider.GetStateValue(), 2u);
    EXPECT_EQ(slider.GetHoverStart(), 3.0f);
}

TEST_F(slider_test_c, ArrowsSoundOnTheirHoverAndTheirHoldAndTakeTheVolume)
{
    auto page = MakePage(orientations[0]);
    // Makes the counts below start from zero.
    sound.Clear();
    PointAt(*page, 0.45f, 0.25f, 0.0f);
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), 1u);
    page->Process(0.1f); // still over it
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), 1u);
    page->OnButtonPress();
    page->Process(0.2f);
    // The count adds up: one for the arrival over the arrow and one for the hold.
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), 2u);
    page->SetVolume(-6.0f);
    // DirectSound takes volumes in hundredths of a decibel, so -6 dB becomes -600. Two calls are
    // expected, one for the hover sound and one for the action sound.
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::SetVolume(-600").size(), 2u);
}
} // namespace
