/*
 * Checks a board control both alone and on a page run by a menu manager. The fixture writes
 * definition scripts and a scene file, the control reads them in its constructor, and the tests
 * then feed it times through Process and compare its state number, its scene's frame and the
 * recorded renderer calls. State 1 is the resting "Enabled" range, 4 the "GoIn" range and 5 the
 * "GoOut" range. Files must be written before the control or manager that reads them is made, and
 * a time must be processed before a show or hide begins, because the range starts at that time.
 */
#include "menu/board_control.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "engine/scene.h"
#include "menu/button_control.h"
#include "menu/menu_manager.h"
#include "menu/tests/menu_fixture.h"

namespace
{
class board_test_c : public menu_fixture_c
{
protected:
    void SetUp() override
    {
        menu_fixture_c::SetUp();
        // The board's own scene, with settings a control would otherwise replace.
        {
            // These values differ from the page's placement (0.5, 0.5, 0.1, 0.1) and from the clip
            // planes 1 and 1000 that button scenes get, so a board that overwrote them would be
            // noticed.
            scene_c frame("frame", &renderer);
            frame.SetClipPlanes(2.0f, 50.0f);
            frame.SetViewport(0.0625f, 0.125f, 0.75f, 0.75f);
            frame.SetAspect(0.75f);
            frame.Save(dir.File("frame.scn").c_str());
        }
        // The three ranges share no frame, so a frame number alone tells which one is playing. One
        // frame lasts one second: "GoIn" takes 2 - 0 = 2 s and "GoOut" 4 - 3 = 1 s.
        Write("board.txt", "BodyFile \"" + dir.File("frame.scn") +
                               "\"\nEnabled start=5 end=6 loop=1\nGoIn start=0 end=2 loop=0\n"
                               "GoOut start=3 end=4 loop=0\n");
    }

    // The board's scene keeps the file's viewport, aspect and transparency whatever the page does.
    static void ExpectFileSettings(scene_c& _scene, float _time)
    {
        EXPECT_FLOAT_EQ(_scene.GetViewportX(), 0.0625f) << _time;
        EXPECT_FLOAT_EQ(_scene.GetViewportY(), 0.125f) << _time;
        EXPECT_FLOAT_EQ(_scene.GetViewportWidth(), 0.75f) << _time;
        EXPECT_FLOAT_EQ(_scene.GetViewportHeight(), 0.75f) << _time;
        EXPECT_FLOAT_EQ(_scene.GetAspect(), 0.75f) << _time;
        // Stays 0 even while the page fades, when the button beside the board shows values such as
        // 0.75.
        EXPECT_EQ(_scene.GetTransparency(), 0.0f) << _time;
    }
};

TEST_F(board_test_c, ReadsItsDefinitionKeepingTheScenesOwnSettings)
{
    board_control_c board("board", dir.File("board.txt").c_str(), &renderer, nullptr, nullptr);
    scene_c* scene = board.GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetNearClipPlane(), 2.0f);
    EXPECT_EQ(scene->GetFarClipPlane(), 50.0f);
    EXPECT_NE(scene->GetFlags() & 4u, 0u);
    EXPECT_EQ(board.GetShowDuration(), 2.0f);
    EXPECT_EQ(board.GetHideDuration(), 1.0f);
    // Started on "Enabled" at time 0.
    EXPECT_EQ(board.GetStateValue(), 1u);
    EXPECT_EQ(scene->GetFirstFrame(), 5.0f);
    EXPECT_EQ(board.GetEnabledClip().startTime, 0.0f);
    EXPECT_FALSE(board.IsInside(0.5f, 0.5f));

    // A board cannot be disabled, and reports nothing.
    board.Disable(false);
    // The argument of Disable is the enabled state wanted, so false asks to disable; the board
    // stays in state 1.
    EXPECT_EQ(board.GetStateValue(), 1u);
    EXPECT_TRUE(board.IsDisabled());
    menu_ret_c ret;
    // A marker value: still finding 9 afterwards shows that neither GetState nor SetState wrote to
    // the structure.
    ret.state = 9;
    board.GetState(ret);
    board.SetState(&ret);
    EXPECT_EQ(ret.state, 9u);

    // The flag is true for the one definition that is complete but names an absent file; the
    // others each lack a parameter.
    ExpectRefused(
        {
            {"BodyFile\n", false},
            {"GoIn start=0 loop=0\n", false},
            {"GoOut end=1 loop=0\n", false},
            {"Enabled start=0 end=1\n", false},
            {"BodyFile absent.scn\n", true},
        },
        [&](const char* _path) { board_control_c board("bad", _path, &renderer, nullptr, nullptr); });
}

TEST_F(board_test_c, TheBoardsRangesTimeThePageSwitches)
{
    // The button is there to show the page's fade, which the board's own scene does not take on.
    Write("main.txt", "BoardControl board \"" + dir.File("board.txt") + "\" x=0.5 y=0.5 w=0.1 h=0.1\n" +
                          Button("Startgame", "x=0.1 y=0.1 w=0.2 h=0.1"));
    const std::string list = Write("allmenu.txt", "AddMenu main \"" + dir.File("main.txt") + "\"\n");
    menu_manager_c manager(&renderer, nullptr);
    manager.LoadMenus(list.c_str(), 0);
    any_menu_c* page = manager.FindMenu("main");
    auto& board = dynamic_cast<board_control_c&>(*page->FindControl("board"));
    scene_c& body = *board.GetScene();
    scene_c& button = *dynamic_cast<button_control_c&>(*page->FindControl("Startgame")).GetScene();
    EXPECT_EQ(page->GetShowDuration(), 2.0f);
    EXPECT_EQ(page->GetHideDuration(), 1.0f);

    // Sets the time the switch starts from: "GoIn" begins at 1 s and so ends at 3 s.
    manager.Process(1.0f);
    manager.ShowMenu("main", 0.5f); // the board's 2 s win over the 0.5 s asked for
    EXPECT_EQ(manager.GetSwitchDuration(), 2.0f);
    EXPECT_EQ(board.GetStateValue(), 4u);
    EXPECT_EQ(board.GetGoInClip().startTime, 1.0f);

    // One expected frame. At 1.5 s a quarter of the 2 s switch has passed, so the fade is 1 - 0.25
    // = 0.75 and the board is at frame 0.5.
    struct frame_c
    {
        float time;
        std::uint32_t state;
        // The page's fade as its button's scene shows it, and the board's frame.
        float fade;
        float frame;
    };
    // "GoIn" plays frames 0 .. 2 from 1 s; the first frame later than 3 s is back on "Enabled"
    // (frames 5 .. 6, looping, from time 0).
    const frame_c going_in[] = {
        {1.5f, 4, 0.75f, 0.5f}, {2.0f, 4, 0.5f, 1.0f},   {2.5f, 4, 0.25f, 1.5f},
        {3.0f, 4, 0.0f, 2.0f},  {3.25f, 1, 0.0f, 5.25f}, {3.5f, 1, 0.0f, 5.5f},
    };
    auto run = [&](const frame_c& _frame)
    {
        manager.Process(_frame.time);
        EXPECT_EQ(board.GetStateValue(), _frame.state) << _frame.time;
        EXPECT_EQ(button.GetTransparency(), _frame.fade) << _frame.time;
        EXPECT_FLOAT_EQ(body.GetLocalTime(), _frame.frame) << _frame.time;
        ExpectFileSettings(body, _frame.time);
    };
    for (const frame_c& frame : going_in)
    {
        run(frame);
        renderer.ClearCalls();
        manager.Render();
        // The page's viewport, the board's (from its file), the button's.
        std::vector<recorded_call_c> viewports = renderer.GetCalls("OnViewport");
        ASSERT_EQ(viewports.size(), 3u) << frame.time;
        // The file's viewport on the 640 by 480 screen: 0.0625 * 640 = 40, 0.125 * 480 = 60, 0.75
        // * 640 = 480 and 0.75 * 480 = 360.
        EXPECT_EQ(viewports[1].arguments, "40, 60, 480, 360") << frame.time;
    }
    EXPECT_EQ(manager.GetCurrentMenu(), page);

    // Hiding: "GoOut" (frames 3 .. 4) from 4 s sets a 1 s fade out.
    manager.Process(4.0f);
    manager.ShowMenu(nullptr, 0.5f);
    EXPECT_EQ(manager.GetSwitchDuration(), 1.0f);
    EXPECT_EQ(board.GetStateValue(), 5u);
    // The end is inclusive here too: at 5.0 s the board is still in state 5 on frame 4, and the
    // next frame finds it back on "Enabled" with the page hidden.
    const frame_c going_out[] = {
        {4.5f, 5, 0.5f, 3.5f},
        {5.0f, 5, 1.0f, 4.0f},
        {5.25f, 1, 0.0f, 5.25f},
    };
    for (const frame_c& frame : going_out)
        run(frame);
    EXPECT_FALSE(page->IsVisible());
}

TEST_F(board_test_c, ABoardWithoutABodyKeepsItsTimingAndDrawsNothing)
{
    // With no BodyFile record there is no scene, but the ranges are still read and time the
    // states.
    Write("bare.txt", "GoIn start=0 end=2 loop=0\nGoOut start=3 end=4 loop=0\n");
    board_control_c board("bare", dir.File("bare.txt").c_str(), &renderer, nullptr, nullptr);
    EXPECT_EQ(board.GetScene(), nullptr);
    // BeginShow counts from this time, so the 2 s range holds state 4 up to and including 3 s.
    board.Process(1.0f);
    board.BeginShow();
    EXPECT_EQ(board.GetStateValue(), 4u);
    for (float t : {2.0f, 3.0f})
    {
        board.Process(t);
        EXPECT_EQ(board.GetStateValue(), 4u) << t;
    }
    board.Process(3.5f);
    EXPECT_EQ(board.GetStateValue(), 1u);
    EXPECT_EQ(board.GetNow(), 3.5f);
    renderer.ClearCalls();
    board.Render();
    EXPECT_TRUE(renderer.GetCalls().empty());
}
} // namespace
