/*
 * Checks a progress bar control both standing alone and driven through a menu page. Each test
 * reads definition files written into the fixture's folder. The page route sends a value or a
 * state record to the control by name, runs Process, then reads the result from the bar's scene
 * and from the calls the recording renderer kept. The last test covers a bar without a full
 * rectangle and one whose definition names no scene.
 */
#include "menu/progress_bar_control.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "engine/scene.h"
#include "menu/menu_page.h"
#include "menu/tests/menu_fixture.h"

namespace
{
// The two ranges written here don't overlap (40-60 and 10-30), so the scene's frame alone tells
// which range is in use.
class progress_bar_test_c : public menu_fixture_c
{
protected:
    void SetUp() override
    {
        // Runs first, because Write and dir below come from the base fixture.
        menu_fixture_c::SetUp();
        Write("bar.txt", "BarFile \"" + dir.File("body.scn") +
                             "\"\nBar_Disabled start=40 end=60 loop=0\nBar_Action start=10 end=30 loop=0\n");
    }

    // A page with one bar, "bar", placed by _placement; the page script has run.
    std::unique_ptr<any_menu_c> MakePage(const std::string& _placement)
    {
        auto page = std::make_unique<any_menu_c>("options", &renderer, nullptr);
        const std::string script =
            Write("page.txt", "ProgressBarControl bar \"" + dir.File("bar.txt") + "\" " + _placement + "\n");
        EXPECT_EQ(page->ExecuteScriptStep(script.c_str(), 0), 1.0f);
        return page;
    }
    static progress_bar_control_c& BarOf(any_menu_c& _page)
    {
        // The cast is to a reference, so a control of another type throws std::bad_cast instead of
        // yielding a null pointer.
        return dynamic_cast<progress_bar_control_c&>(*_page.FindControl("bar"));
    }
};

TEST_F(progress_bar_test_c, ReadsItsDefinitionAndStartsOnTheActionRange)
{
    progress_bar_control_c bar("bar", dir.File("bar.txt").c_str(), &renderer, nullptr, nullptr);
    scene_c* scene = bar.GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetNearClipPlane(), 1.0f);
    EXPECT_EQ(scene->GetFarClipPlane(), 1000.0f);
    // Unlike the other controls, the bar keeps the depth test its file gives.
    EXPECT_NE(scene->GetFlags() & 4u, 0u);
    EXPECT_EQ(bar.GetDisabledClip().firstFrame, 40.0f);
    EXPECT_EQ(bar.GetActionClip().lastFrame, 30.0f);
    EXPECT_EQ(bar.GetStateValue(), 1u);
    // IsDisabled() is true here although the scene is on the Bar_Action range; the next test gets
    // false from the page after switching to Bar_Disabled.
    EXPECT_TRUE(bar.IsDisabled());
    EXPECT_EQ(scene->GetFirstFrame(), 10.0f);
    EXPECT_EQ(scene->GetLastFrame(), 30.0f);
    EXPECT_EQ(bar.GetValue(), 0.0f);
    EXPECT_FALSE(bar.IsInside(0.0f, 0.0f));

    // The flag is true only for the record naming an absent file. The others lack a parameter: the
    // file name, end, and loop.
    ExpectRefused(
        {
            {"BarFile\n", false},
            {"Bar_Action start=1 loop=0\n", false},
            {"Bar_Disabled start=1 end=2\n", false},
            {"BarFile absent.scn\n", true},
        },
        [&](const char* _path) { progress_bar_control_c bar("bad", _path, &renderer, nullptr, nullptr); });
}

TEST_F(progress_bar_test_c, TheValuePosesTheSceneOnTheActionRangeWhateverThePageTime)
{
    auto page = MakePage("x=0.1 y=0.2 w=0.4 h=0.1 tooltiptext=0");
    progress_bar_control_c& bar = BarOf(*page);
    // The right edge is x + w: 0.1 + 0.4.
    EXPECT_FLOAT_EQ(bar.GetRight(), 0.5f);
    EXPECT_EQ(bar.GetToolTipText(), nullptr);
    scene_c* scene = bar.GetScene();

    menu_ret_c half;
    half.SetPosition(0.5f);
    page->ControlSetState("bar", &half);
    struct frame_c
    {
        float time;
        float fade;
        float value;
        float frame;
    };
    // Range 10 .. 30: the value picks the frame; the page's time does not matter.
    const frame_c frames[] = {{0.5f, 0.0f, 0.5f, 20.0f},
                              {7.0f, 0.25f, 0.5f, 20.0f},
                              {9.0f, 1.0f, 0.0f, 10.0f},
                              {9.5f, 0.0f, 1.0f, 30.0f}};
    for (const frame_c& frame : frames)
    {
        // This overload takes the float's bit pattern in an integer. A plain conversion would turn
        // 0.5 into 0 and lose the value.
        page->ControlSetState("bar", std::bit_cast<std::int32_t>(frame.value));
        page->SetFade(frame.fade);
        page->Process(frame.time);
        EXPECT_FLOAT_EQ(scene->GetViewportX(), 0.1f) << frame.time;
        EXPECT_FLOAT_EQ(scene->GetViewportY(), 0.2f) << frame.time;
        EXPECT_FLOAT_EQ(scene->GetViewportWidth(), 0.4f) << frame.time;
        EXPECT_FLOAT_EQ(scene->GetViewportHeight(), 0.1f) << frame.time;
        // Height over width of the rectangle: 0.1 / 0.4.
        EXPECT_FLOAT_EQ(scene->GetAspect(), 0.25f) << frame.time;
        EXPECT_EQ(scene->GetTransparency(), frame.fade) << frame.time;
        // The frame is 10 + (30 - 10) x value, so 0.5 gives 20, 0 gives 10 and 1 gives 30.
        EXPECT_FLOAT_EQ(scene->GetLocalTime(), frame.frame) << frame.time;
        EXPECT_EQ(page->ControlGetValue("bar"), frame.value) << frame.time;

        renderer.ClearCalls();
        page->Render();
        std::vector<recorded_call_c> viewports = renderer.GetCalls("OnViewport");
        // Must stop the test on a mismatch, since the next line indexes the second entry.
        ASSERT_EQ(viewports.size(), 2u);
        // The rectangle in pixels of a 640 x 480 screen: 0.1 x 640, 0.2 x 480, 0.4 x 640, 0.1 x
        // 480.
        EXPECT_EQ(viewports[1].arguments, "64, 96, 256, 48") << frame.time;
    }

    // Disabled, the same time runs on the "Bar_Disabled" range: frame 40 + 20 x 0.5.
    page->ControlSetState("bar", &half);
    // Passing false selects the Bar_Disabled range and passing true returns to Bar_Action. The
    // value 0.5 survives both switches, so the last frame is 10 + 20 x 0.5 = 20.
    page->ControlDisable("bar", false);
    EXPECT_FALSE(page->ControlIsDisabled("bar"));
    page->Process(10.0f);
    EXPECT_EQ(scene->GetFirstFrame(), 40.0f);
    EXPECT_FLOAT_EQ(scene->GetLocalTime(), 50.0f);
    page->ControlDisable("bar", true);
    page->Process(11.0f);
    EXPECT_FLOAT_EQ(scene->GetLocalTime(), 20.0f);
}

TEST_F(progress_bar_test_c, SetStateTakesOnlyTheValueAndGetStateReportsOnlyTheValue)
{
    // The same rectangle as in the test above, given by its edges instead of a size.
    auto page = MakePage("x1=0.1 x2=0.5 y1=0.2 y2=0.3");
    menu_ret_c full;
    full.SetPosition(1.0f);
    full.flag = 1;
    full.state = 2;
    full.text = "ignored";
    page->ControlSetState("bar", &full);
    EXPECT_EQ(BarOf(*page).GetValue(), 1.0f);
    page->Process(1.0f);
    menu_ret_c ret;
    // Filled with leftovers so that a field GetState failed to reset would show.
    ret.flag = 7;
    ret.state = 7;
    ret.text = "left";
    page->ControlGetState("bar", ret);
    EXPECT_EQ(ret.GetPosition(), 1.0f);
    EXPECT_EQ(ret.state, 0u);
    EXPECT_EQ(ret.flag, 0);
    EXPECT_STREQ(ret.text.c_str(), "");
    // The bar's own GetState resets whatever record it is given.
    BarOf(*page).GetState(ret);
    EXPECT_EQ(ret.GetPosition(), 1.0f);
    EXPECT_EQ(ret.state, 0u);
}

TEST_F(progress_bar_test_c, AnUnplacedBarAndABarWithoutAScene)
{
    // Without a rectangle the bar keeps all 0 and its scene keeps its aspect.
    auto page = MakePage("x=0.1 y=0.2");
    progress_bar_control_c& bar = BarOf(*page);
    // The script gave x=0.1, yet the left edge stays 0: a position without a size is not applied
    // even in part.
    EXPECT_EQ(bar.GetLeft(), 0.0f);
    EXPECT_EQ(bar.GetRight(), 0.0f);
    page->Process(1.0f);
    EXPECT_EQ(bar.GetScene()->GetViewportWidth(), 0.0f);
    // Compared with a new scene's aspect. Height over width would be 0 / 0 here, a NaN that equals
    // nothing.
    EXPECT_EQ(bar.GetScene()->GetAspect(), scene_c("fresh", &renderer).GetAspect());

    Write("empty.txt", "Bar_Action start=0 end=1 loop=0\n");
    // Leaving out the BarFile record is accepted, unlike a BarFile record without a name, which
    // the first test expects to be refused.
    progress_bar_control_c bare("bare", dir.File("empty.txt").c_str(), &renderer, nullptr, nullptr);
    bare.Process(1.0f);
    // Cleared after Process so that only calls made by Render are counted.
    renderer.ClearCalls();
    bare.Render();
    EXPECT_TRUE(renderer.GetCalls().empty());
}
} // namespace
