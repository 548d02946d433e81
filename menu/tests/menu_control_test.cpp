/*
 * Tests the behaviour that menu controls inherit from their base class, together with the small
 * records used around them. A thin derived class stands in for a real control: it swaps the
 * pointer handler for a counter and can be put straight into a state. Most tests build it without
 * a renderer or a definition file, call base operations, then read the result back through
 * getters, the counter or captured stderr. The time that hover and clips start from is handed in
 * by the test, so the expected values are exact.
 */
#include "menu/menu_control.h"

#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/file.h"
#include "engine/scene.h"
#include "menu/string_array.h"
#include "tools/testing/recording_renderer.h"
#include "tools/testing/temp_dir.h"

namespace
{
// A control kind that keeps the base's behaviour and counts the pointer events it gets.
class plain_control_c : public any_menu_control_c
{
public:
    using any_menu_control_c::any_menu_control_c;

    // Replaces the base handler without calling it, so the values seen in the tests are just the
    // arguments passed in. BeginHide and BeginShow reach it by virtual dispatch, which makes their
    // otherwise internal pointer move countable. The two button arguments are dropped.
    void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2) override
    {
        lastX = _x;
        lastY = _y;
        ++moves;
    }
    // Writes the inherited state directly, since the override above leaves pointer moves with no
    // effect on it. The tool tip test needs this to get the control under the pointer.
    void Enter(std::uint32_t _state) { state = _state; }

    float lastX = 0.0f;
    float lastY = 0.0f;
    int moves = 0;
};

TEST(MenuRetTest, AFreshRecordIsZeroAndResetEmptiesIt)
{
    menu_ret_c ret;
    EXPECT_EQ(ret.flag, 0);
    EXPECT_EQ(ret.value, 0);
    EXPECT_EQ(ret.state, 0u);
    EXPECT_TRUE(ret.text.IsEmpty());

    ret.flag = 1;
    // A quarter has an exact binary form, so the position can be compared with EXPECT_EQ after the
    // round trip.
    ret.SetPosition(0.25f);
    ret.state = 2;
    ret.text = "x";
    EXPECT_EQ(ret.GetPosition(), 0.25f);
    ret.Reset();
    EXPECT_EQ(ret.flag, 0);
    EXPECT_EQ(ret.value, 0);
    EXPECT_EQ(ret.state, 0u);
    EXPECT_TRUE(ret.text.IsEmpty());
}

TEST(AnimClipTest, PlayStartsTheRangeOnTheSceneAndKeepsTheTime)
{
    anim_clip_c clip;
    EXPECT_EQ(clip.firstFrame, 0.0f);
    EXPECT_EQ(clip.lastFrame, 0.0f);
    EXPECT_EQ(clip.looping, 0);
    EXPECT_EQ(clip.startTime, 0.0f);

    clip.Set(1.0f, 2.5f, 1);
    // A null scene is a legal argument: no range is started anywhere, yet the start time is still
    // taken, so the clip can be timed without a scene.
    clip.Play(nullptr, 3.0f);
    EXPECT_EQ(clip.startTime, 3.0f);

    recording_renderer_c renderer;
    scene_c scene("button", &renderer);
    clip.Play(&scene, 4.0f);
    EXPECT_EQ(clip.startTime, 4.0f);
    EXPECT_EQ(scene.GetFirstFrame(), 1.0f);
    EXPECT_EQ(scene.GetLastFrame(), 2.5f);
    // The length is last frame minus first frame: 2.5 - 1.0 = 1.5. It does not depend on the start
    // time of 4.0.
    EXPECT_EQ(clip.GetLength(), 1.5f);
}

TEST(ControlStateRecordTest, CarriesTheControlNameAndAFreshRecord)
{
    control_state_record_c record("Startgame");
    EXPECT_STREQ(record.GetName().c_str(), "Startgame");
    EXPECT_EQ(record.ret.state, 0u);
}

TEST(AnyMenuControlTest, StartsWithTheBaseValuesAndNoScriptWithoutADefinitionFile)
{
    string_array_c table;
    plain_control_c control("Start", nullptr, nullptr, nullptr, &table);
    EXPECT_STREQ(control.GetName().c_str(), "Start");
    EXPECT_EQ(control.GetDefinitionScript(), nullptr);
    EXPECT_EQ(control.GetStateValue(), 0u);
    EXPECT_EQ(control.GetFade(), 0.0f);
    EXPECT_EQ(control.GetNow(), 0.0f);
    // Ten million is below 2^24, so a float holds it exactly and the comparison needs no
    // tolerance.
    EXPECT_EQ(control.GetActionStart(), -10000000.0f);
    EXPECT_EQ(control.GetHideDuration(), 0.0f);
    EXPECT_EQ(control.GetShowDuration(), 0.0f);
    control.SetFade(0.5f);
    EXPECT_EQ(control.GetFade(), 0.5f);
}

TEST(AnyMenuControlTest, OpensItsDefinitionScriptAndAMissingOneThrows)
{
    temp_dir_c dir;
    ASSERT_TRUE(dir.IsValid());
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file before the control opens it on the next line.
    std::ofstream(dir.File("button.txt")) << "BodyFile a.scn\n";
    plain_control_c control("Start", dir.File("button.txt").c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(control.GetDefinitionScript(), nullptr);
    EXPECT_STREQ(control.GetDefinitionScript()->NextRecord(), "BodyFile");
    EXPECT_THROW(plain_control_c("Quit", dir.File("absent.txt").c_str(), nullptr, nullptr, nullptr),
                 file_error_c);
}

TEST(AnyMenuControlTest, BaseOperationsShowTheirMessageAndDoNothingElse)
{
    plain_control_c control("Start", nullptr, nullptr, nullptr, nullptr);
    menu_ret_c ret;
    char item[] = "item";
    struct case_c
    {
        std::function<void()> call;
        const char* text;
    };
    // The lambdas capture by reference, so each case acts on the same control and the same record.
    // The two state checks after the loop therefore cover the whole series of calls. The texts
    // must match the messages letter for letter, odd spellings included.
    const case_c cases[] = {
        {[&] { control.Render(); }, "void any_menu_control_c::Render() -  Virtual!"},
        {[&] { control.Process(1.0f); }, "void any_menu_control_c::Process(float Time) - Virtal!"},
        {[&] { control.ProcessScript(); }, "void any_menu_control_c::ProcessScript() - Virtal!"},
        {[&] { control.AddItem(item); },
         "void any_menu_control_c::AddItem(char *ItemName)- Nieprawidlowa nazwa kontroliki w additem ??"},
        {[&] { control.RemoveItem(item); },
         "void any_menu_control_c::RemoveItem(char *ItemName)- Nieprawidlowa nazwa kontroliki??"},
        {[&] { control.Disable(false); }, "void any_menu_control_c::Disable(bool Dis = true) -  virtual!"},
        {[&] { EXPECT_FALSE(control.IsDisabled()); }, "bool any_menu_control_c::IsDisabled() - virtual!"},
        {[&] { control.GetState(ret); }, "void any_menu_control_c::GetState(menu_ret_c &Ret) - virtual!"},
        {[&] { control.SetState(&ret); }, "void any_menu_control_c::SetState(menu_ret_c *Ret) - virtual!"},
        {[&] { EXPECT_FALSE(control.IsInside(0.5f, 0.5f)); },
         "any_menu_control_c::IsInside(float x, float y)"},
    };
    for (const case_c& test : cases)
    {
        testing::internal::CaptureStderr();
        test.call();
        std::string shown = testing::internal::GetCapturedStderr();
        // The added line feed ties the match to the end of a line: a message with extra words
        // after the expected text would fail, while a prefix before it is accepted.
        EXPECT_NE(shown.find(std::string(test.text) + "\n"), std::string::npos)
            << test.text << " / " << shown;
    }
    EXPECT_EQ(control.GetStateValue(), 0u);
    EXPECT_EQ(ret.state, 0u);

    // The input slots and SetVolume are silent.
    testing::internal::CaptureStderr();
    control.SetVolume(-3.0f);
    control.OnButtonPress();
    control.OnButtonRelease();
    control.OnKeyDown(13);
    control.OnChar('a');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AnyMenuControlTest, BeginHideAndBeginShowMoveThePointerAwayAndRestartTheHover)
{
    plain_control_c control("Start", nullptr, nullptr, nullptr, nullptr);
    control.SetNow(2.5f);
    control.BeginHide();
    // BeginHide sends exactly one pointer move, to (-1, -1), which lies outside the 0 to 1 range
    // used for control rectangles. The hover start takes the time last given to SetNow.
    EXPECT_EQ(control.moves, 1);
    EXPECT_EQ(control.lastX, -1.0f);
    EXPECT_EQ(control.lastY, -1.0f);
    EXPECT_EQ(control.GetHoverStart(), 2.5f);
    control.SetNow(3.0f);
    control.BeginShow();
    EXPECT_EQ(control.moves, 2);
    EXPECT_EQ(control.GetHoverStart(), 3.0f);
}

TEST(AnyMenuControlTest, ToolTipTextOnlyUnderThePointerAndOnlyForAnIndexInTheTable)
{
    string_array_c table;
    table.PushBack("Start");
    table.PushBack("Starts a new game");
    plain_control_c control("Start", nullptr, nullptr, nullptr, &table);
    control.SetToolTipText(1);
    EXPECT_EQ(control.GetToolTipText(), nullptr); // normal state
    control.Enter(any_menu_control_c::state_over);
    EXPECT_STREQ(control.GetToolTipText(), "Starts a new game");

    // The table grows and is filled anew: the control still finds its text by index.
    for (int i = 0; i < 40; ++i)
        table.PushBack("more");
    table.Clear();
    table.PushBack("Begin");
    table.PushBack("Begins a new game");
    EXPECT_STREQ(control.GetToolTipText(), "Begins a new game");

    // The table holds two strings by now, so 2 is the first index past its end and -1 lies below
    // its start. The control is still in the over state, so the null can come from the index
    // alone.
    control.SetToolTipText(2);
    EXPECT_EQ(control.GetToolTipText(), nullptr);
    control.SetToolTipText(-1);
    EXPECT_EQ(control.GetToolTipText(), nullptr);
}
} // namespace
