/*
 * Tests two page controls: a square area that takes part in pointer hits but draws nothing, and an
 * item that shows a scene inside its rectangle. The fixture writes definition files, a test builds
 * a page by running a short script through it, then finds a control by name and drives it through
 * the page or directly. Frame time, fade and pointer position are fed in by hand, and drawing is
 * checked through the calls the shared renderer has recorded. That record accumulates, so it has
 * to be cleared before the render being measured.
 */
#include "menu/drag_control.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/scene.h"
#include "menu/menu_page.h"
#include "menu/tests/menu_fixture.h"
#include "menu/tests/placed_access.h"

namespace
{
class drag_test_c : public menu_fixture_c
{
protected:
    void SetUp() override
    {
        menu_fixture_c::SetUp();
        // The first frames 0, 10, 20 and 30 differ, so a scene's first frame alone tells which
        // clip it plays.
        Write("item.txt", Body() + "Disabled start=0 end=1 loop=0\n"
                                   "Enabled start=10 end=11 loop=1\n"
                                   "MouseOver start=20 end=21 loop=1\n"
                                   "Action start=30 end=31 loop=0\n");
        // Without the body lines an item made from this definition has no scene.
        Write("bare.txt", "Enabled start=10 end=11 loop=1\n");
    }

    // Runs the script as one step and returns what it printed to stderr. Googletest allows one
    // stderr capture at a time, so this must not be called while a test holds its own capture
    // open.
    std::string Run(any_menu_c& _page, const std::string& _script)
    {
        const std::string path = Write("page.txt", _script);
        testing::internal::CaptureStderr();
        // EXPECT rather than ASSERT: ASSERT returns without a value, which does not compile in a
        // function returning a string, and here the capture must still be ended.
        EXPECT_EQ(_page.ExecuteScriptStep(path.c_str(), 0), 1.0f);
        return testing::internal::GetCapturedStderr();
    }
    // Builds one complete script line, newline included, so that results can be joined. Empty
    // parameters give an item without a placement.
    std::string Item(const char* _name, const char* _definition, const std::string& _parameters) const
    {
        return std::string("DragItemControl ") + _name + " \"" + dir.File(_definition) + "\" " + _parameters +
               "\n";
    }
};

TEST_F(drag_test_c, ADragSquareDrawsNothingAndKeepsItsState)
{
    any_menu_c page("board", &renderer, nullptr);
    EXPECT_EQ(Run(page, "DragSquareControl area x1=0.1 x2=0.4 y1=0.1 y2=0.3\n"), "");
    auto& square = dynamic_cast<drag_square_control_c&>(*page.FindControl("area"));
    EXPECT_EQ(square.GetDefinitionScript(), nullptr);

    // Its hit test works on the pointer it is given.
    page.OnMouseMove(0.2f, 0.2f, 1, 0);
    // The arguments do not decide the result. The pointer last moved to 0.2, 0.2 lies within 0.1
    // .. 0.4 by 0.1 .. 0.3, so even 0, 0 counts as inside; with the pointer at x 0.5 the square is
    // missed although the arguments lie in it.
    EXPECT_TRUE(square.IsInside(0.0f, 0.0f));
    page.OnMouseMove(0.5f, 0.2f, 0, 0);
    EXPECT_FALSE(square.IsInside(0.2f, 0.2f));

    // This capture stays open until the end of the frame loop, so a message from any call in
    // between fails the test.
    testing::internal::CaptureStderr();
    page.OnMouseMove(0.2f, 0.2f, 0, 0);
    page.OnButtonPress();
    page.OnButtonRelease();
    page.ControlSetState("area", std::uint32_t{2});
    // The flag means enabled: false switches a control off, true switches it on.
    page.ControlDisable("area", false);
    EXPECT_FALSE(page.ControlIsDisabled("area"));
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        page.Process(t);
        menu_ret_c ret;
        page.ControlGetState("area", ret);
        EXPECT_EQ(ret.flag, 0);
        EXPECT_EQ(ret.value, 0);
        EXPECT_EQ(ret.state, 0u);
        EXPECT_STREQ(ret.text.c_str(), "");
    }
    EXPECT_EQ(square.GetStateValue(), 0u);
    // No operation of the square is one it lacks.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    renderer.ClearCalls();
    square.Render();
    EXPECT_TRUE(renderer.GetCalls().empty());
}

TEST_F(drag_test_c, ADragItemWithoutASceneSkipsDrawingButKeepsItsTime)
{
    any_menu_c page("board", &renderer, nullptr);
    Run(page, Item("piece", "bare.txt", "x=0.1 y=0.1 w=0.2 h=0.2"));
    auto& item = dynamic_cast<drag_item_control_c&>(*page.FindControl("piece"));
    EXPECT_EQ(item.GetScene(), nullptr);
    EXPECT_EQ(item.GetStateValue(), 1u);
    EXPECT_EQ(item.GetClip(drag_item_control_c::clip_enabled).firstFrame, 10.0f);
    item.Process(2.5f);
    EXPECT_EQ(item.GetNow(), 2.5f);
    // Disable takes no time of its own. The clip starts at the time kept from the last Process,
    // hence 2.5, even with no scene to play it.
    item.Disable(false);
    EXPECT_EQ(item.GetStateValue(), 0u);
    EXPECT_EQ(item.GetClip(drag_item_control_c::clip_disabled).startTime, 2.5f);
    renderer.ClearCalls();
    item.Render();
    EXPECT_TRUE(renderer.GetCalls().empty());
}

TEST_F(drag_test_c, ADragItemPlacesAndAnimatesItsScene)
{
    struct case_c
    {
        const char* extra;
        float fade;
        // Without FadeSize the fade becomes the transparency and the rectangle stays whole. With
        // it, a fade of 0.5 halves the size about the centre 0.3, 0.3: width 0.4 becomes 0.2, so x
        // is 0.3 - 0.1 = 0.2, and y is 0.3 - 0.05 = 0.25, while transparency stays 0. The aspect
        // is then 0.375, not the plain height over width of 0.5.
        float x, y, width, height, aspect, transparency;
    };
    // The rectangle 0.1, 0.2 .. 0.5, 0.4, in either form of the record.
    const case_c cases[] = {
        {"", 0.25f, 0.1f, 0.2f, 0.4f, 0.2f, 0.5f, 0.25f},
        {"FadeSize\n", 0.5f, 0.2f, 0.25f, 0.2f, 0.1f, 0.375f, 0.0f},
    };
    for (const case_c& test : cases)
    {
        // Rewritten for each case, and before the page runs its script, which reads it.
        Write("sized.txt",
              Body() + "Enabled start=10 end=11 loop=1\nDisabled start=0 end=1 loop=0\n" + test.extra);
        for (const char* placement : {"x=0.1 y=0.2 w=0.4 h=0.2", "x1=0.1 x2=0.5 y1=0.2 y2=0.4"})
        {
            any_menu_c page("board", &renderer, nullptr);
            Run(page, Item("piece", "sized.txt", placement));
            auto& item = dynamic_cast<drag_item_control_c&>(*page.FindControl("piece"));
            scene_c* scene = item.GetScene();
            ASSERT_NE(scene, nullptr);
            EXPECT_EQ(scene->GetFarClipPlane(), 1000.0f);
            EXPECT_EQ(scene->GetFlags() & 4u, 0u);
            // A non-empty extra is the FadeSize line.
            EXPECT_EQ(placed_access_c::IsFadeSize(item), test.extra[0] != 0);
            EXPECT_EQ(scene->GetFirstFrame(), 10.0f); // "Enabled" from the start
            // The fade is set on the page and has reached the item's scene after the next Process.
            page.SetFade(test.fade);
            page.Process(1.0f);
            EXPECT_FLOAT_EQ(scene->GetViewportX(), test.x) << placement;
            EXPECT_FLOAT_EQ(scene->GetViewportY(), test.y) << placement;
            EXPECT_FLOAT_EQ(scene->GetViewportWidth(), test.width) << placement;
            EXPECT_FLOAT_EQ(scene->GetViewportHeight(), test.height) << placement;
            EXPECT_FLOAT_EQ(scene->GetAspect(), test.aspect) << placement;
            EXPECT_FLOAT_EQ(scene->GetTransparency(), test.transparency) << placement;
            EXPECT_EQ(item.GetNow(), 1.0f);

            // Nothing gives the item the pointer: it stays in its normal state.
            page.OnMouseMove(0.3f, 0.3f, 0, 0);
            page.Process(1.1f);
            EXPECT_EQ(item.GetStateValue(), 1u);
            EXPECT_FALSE(item.IsDisabled());
            // The scene switches to the "Disabled" range, first frame 0, at once, without another
            // frame being processed.
            page.ControlDisable("piece", false);
            EXPECT_EQ(scene->GetFirstFrame(), 0.0f);
            EXPECT_FALSE(page.ControlIsDisabled("piece"));

            renderer.ClearCalls();
            item.Render();
            EXPECT_EQ(renderer.CountCalls("OnViewport"), 1u);
            // While a scene is attached the item is not drawn.
            scene_c other("other", &renderer);
            item.SetAttachedScene(&other);
            renderer.ClearCalls();
            item.Render();
            EXPECT_TRUE(renderer.GetCalls().empty());
        }
    }
}

TEST_F(drag_test_c, ASquareHoldsTheItemsThePageScriptAttachesWhileThePageKeepsThem)
{
    const std::string controls = "DragSquareControl area x=0 y=0 w=0.5 h=0.5\n" +
                                 Item("piece", "item.txt", "x=0.1 y=0.1 w=0.1 h=0.1") +
                                 Item("other", "item.txt", "");
    any_menu_c page("board", &renderer, nullptr);
    // Of the four attachments only the first adds anything: the second names an item as the
    // square, the third the square itself, and the last repeats the first.
    const std::string shown = Run(page, controls + "AddItemToDragSquare piece area\n" +
                                            "AddItemToDragSquare other piece\nAddItemToDragSquare area area\n"
                                            "AddItemToDragSquare piece area\n");
    auto& square = dynamic_cast<drag_square_control_c&>(*page.FindControl("area"));
    ASSERT_EQ(square.GetItems().size(), 1u);
    EXPECT_STREQ(square.GetItems().front()->GetName().c_str(), "piece");
    // Attaching changes neither control: the item is still the page's, found by name, with its
    // state in the page's snapshot.
    EXPECT_EQ(page.FindControl("piece"), square.GetItems().front());
    EXPECT_EQ(page.GetControls().GetCount(), 3u);
    EXPECT_EQ(page.GetStates().GetCount(), 3u);
    // Only a drag square takes items, a square never takes itself, and an item attached twice is
    // held once; none of these is a control that is missing.
    EXPECT_NE(shown.find("piece - Square Not found - (AddItemToDragSquare)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("item Not found"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("area - "), std::string::npos) << shown;
    EXPECT_NE(page.FindControl("other"), nullptr);

    // The attached item is drawn as it is on a page where nothing is attached.
    any_menu_c plain("plain", &renderer, nullptr);
    // The same controls without attachments give the expected viewport count, so no number is
    // fixed here.
    Run(plain, controls);
    page.Process(1.0f);
    plain.Process(1.0f);
    renderer.ClearCalls();
    plain.Render();
    const std::size_t unattached = renderer.CountCalls("OnViewport");
    renderer.ClearCalls();
    page.Render();
    // A higher count would mean that the square draws its item a second time.
    EXPECT_EQ(renderer.CountCalls("OnViewport"), unattached);
    // The piece's scene is one of them.
    auto& piece = dynamic_cast<drag_item_control_c&>(*page.FindControl("piece"));
    scene_c elsewhere("elsewhere", &renderer);
    // An item with an attached scene is not drawn, so the count must drop by exactly one if the
    // piece was drawn once before.
    piece.SetAttachedScene(&elsewhere);
    renderer.ClearCalls();
    page.Render();
    EXPECT_EQ(renderer.CountCalls("OnViewport"), unattached - 1);
    piece.SetAttachedScene(nullptr);

    // The page deletes every control once (the leak and use-after-free checks see any mistake),
    // whichever of the square and its item goes first.
    page.Clear();
    EXPECT_EQ(page.GetControls().GetCount(), 0u);
}
} // namespace
