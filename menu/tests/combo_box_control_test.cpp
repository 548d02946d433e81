#include "menu/combo_box_control.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/script.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/menu_page.h"
#include "menu/slider_control.h"
#include "menu/tests/placed_access.h"
#include "menu/tests/scroll_fixture.h"

namespace
{
// Lines of the font are 20 of 480 pixels high, characters 10 of 640 wide.
constexpr float line_height = 20.0f / 480.0f;
constexpr float char_width = 10.0f / 640.0f;

class combo_box_test_c : public scroll_fixture_c
{
protected:
    void SetUp() override
    {
        scroll_fixture_c::SetUp();
        Write("combo.txt", Definition());
        Write("strings.txt", "Alpha\nALPHA\nbeta\ngamma\ndelta\nepsilon\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
    }

    std::string Definition(const std::string& _leave_out = "", int _max_items = 3) const
    {
        return Records({"MainBorderFile " + Quoted("body.scn"), "SelectBorderFile " + Quoted("body.scn"),
                        Charset().substr(0, Charset().size() - 1), "DefaultCharsetColor {1 1 1}",
                        "SelectedCharsetColor {0 1 0}", "SliderFile " + Quoted("slider_v.txt"),
                        "LeftMargin 0.01", "RightMargin 0.02", "MaxItems " + std::to_string(_max_items),
                        "MainBorder_Disabled start=0 end=0.5 loop=0",
                        "MainBorder_Enabled start=1 end=2 loop=1",
                        "MainBorder_MouseOver start=3 end=4 loop=1 sound=" + Quoted("over.wav"),
                        "MainBorder_Action start=5 end=6 loop=0 sound=" + Quoted("click.wav")},
                       _leave_out);
    }
    // A page with the string table and the combo box "cb" at the placement, holding the items given.
    std::unique_ptr<any_menu_c> MakePage(const std::string& _placement, const std::vector<int>& _items,
                                         const std::string& _more = "")
    {
        auto page = std::make_unique<any_menu_c>("main", &renderer, audio.get());
        std::string script = "StringTableFile " + Quoted("strings.txt") + "\nComboBoxControl cb " +
                             Quoted("combo.txt") + " " + _placement + "\n";
        for (int item : _items)
            script += "AddItem cb " + std::to_string(item) + "\n";
        Run(*page, script + _more);
        return page;
    }
    static combo_box_control_c& ComboOf(any_menu_c& _page)
    {
        return *dynamic_cast<combo_box_control_c*>(_page.FindControl("cb"));
    }
    // The pointer over the box, then the release that opens the list, then a frame.
    static void Open(any_menu_c& _page, float _x, float _y, float _time)
    {
        PointAt(_page, _x, _y, _time);
        _page.OnButtonPress();
        _page.OnButtonRelease();
        _page.Process(_time);
    }
};

TEST_F(combo_box_test_c, ReadsItsDefinitionAndStartsClosedWithItemZeroSelected)
{
    auto page = MakePage("x=0.2 y=0.2 w=0.3 h=0.05", {});
    combo_box_control_c& combo = ComboOf(*page);
    for (scene_c* scene : {combo.GetMainBorderScene(), combo.GetListBorderScene()})
    {
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->GetNearClipPlane(), 1.0f);
        EXPECT_EQ(scene->GetFarClipPlane(), 1000.0f);
    }
    EXPECT_EQ(combo.GetMaxItems(), 3u);
    const item_list_parts_c& parts = combo.GetParts();
    ASSERT_NE(parts.font, nullptr);
    ASSERT_NE(parts.slider, nullptr);
    EXPECT_EQ(ColourText(parts.selectedColor), "(0, 1, 0)");
    EXPECT_EQ(parts.rightMargin, 0.02f);
    EXPECT_EQ(combo.GetClip(combo_box_control_c::clip_action).lastFrame, 6.0f);
    EXPECT_NE(placed_access_c::OverSound(combo), nullptr);
    EXPECT_NE(combo.GetActionSound(), nullptr);
    EXPECT_EQ(combo.GetStateValue(), 1u);
    EXPECT_EQ(combo.GetSelected(), 0);
    EXPECT_EQ(combo.GetMainBorderScene()->GetFirstFrame(), 1.0f); // "MainBorder_Enabled"
    EXPECT_EQ(page->ControlGetStateNumber("cb"), 0u);
    EXPECT_STREQ(page->ControlGetText("cb").c_str(), "");
    // The box's border covers the box.
    ExpectPlaced(combo.GetMainBorderScene(), 0.2f, 0.2f, 0.3f, 0.05f, 0.05f / 0.3f, 0.0f, "main border");
    Draw(*page);
    EXPECT_TRUE(DrawnTexts().empty());
}

TEST_F(combo_box_test_c, ADefinitionWithoutFontOrScrollBarIsAScriptError)
{
    for (const char* left_out : {"Charset", "SliderFile"})
    {
        Write("combo.txt", Definition(left_out));
        ExpectScriptError("ComboBoxControl cb " + Quoted("combo.txt") + " x=0.2 y=0.2 w=0.3 h=0.05\n",
                          left_out, "Combo box \"cb\"");
    }
    ExpectDefinitionErrors<combo_box_control_c>(Definition(), {{"MainBorder_Action start=1 end=2\n", false},
                                                               {"MaxItems\n", false},
                                                               {"SelectBorderFile absent.scn\n", true}});
}

TEST_F(combo_box_test_c, TheReleaseThatOpensSelectsNothingAndAReleaseOnALineSelectsIt)
{
    // beta twice: duplicates are kept.
    auto page = MakePage("x=0.2 y=0.2 w=0.3 h=0.05", {2, 2, 3});
    combo_box_control_c& combo = ComboOf(*page);
    ASSERT_EQ(combo.GetItems().size(), 3u);
    sound.Clear();
    PointAt(*page, 0.35f, 0.225f, 1.0f);
    EXPECT_EQ(combo.GetStateValue(), 2u);
    EXPECT_EQ(combo.GetMainBorderScene()->GetFirstFrame(), 3.0f); // "MainBorder_MouseOver"
    EXPECT_EQ(combo.GetHoverStart(), 1.0f);
    page->OnButtonPress();
    page->OnButtonRelease();
    EXPECT_TRUE(combo.IsOpen());
    EXPECT_EQ(combo.GetSelected(), 0);
    EXPECT_EQ(combo.GetActionStart(), 1.0f);
    EXPECT_EQ(combo.GetMainBorderScene()->GetFirstFrame(), 5.0f); // "MainBorder_Action"
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), 2u);

    // The list opens under the box, as wide as the box, and fades in over 0.35 s.
    struct frame_c
    {
        float time, transparency;
    };
    for (const frame_c& frame : {frame_c{1.0f, 1.0f}, frame_c{1.175f, 0.5f}, frame_c{1.35f, 0.0f}})
    {
        page->Process(frame.time);
        const rectangle_c& list = combo.GetListArea();
        EXPECT_FLOAT_EQ(list.left, 0.2f);
        EXPECT_FLOAT_EQ(list.top, 0.25f);
        EXPECT_FLOAT_EQ(list.Width(), 0.3f);
        EXPECT_FLOAT_EQ(list.Height(), 3.0f * line_height);
        ExpectPlaced(combo.GetListBorderScene(), 0.2f, 0.25f, 0.3f, 3.0f * line_height,
                     3.0f * line_height / 0.3f, frame.transparency, "list border");
        EXPECT_NEAR(combo.GetListTransparency(), frame.transparency, 1e-6f);
        EXPECT_NEAR(combo.GetParts().slider->GetFade(), frame.transparency, 1e-6f);
        // The main border plays "MainBorder_Action" from the release; the list border holds its start.
        EXPECT_FLOAT_EQ(combo.GetMainBorderScene()->GetLocalTime(), 5.0f + frame.time - 1.0f);
        EXPECT_FLOAT_EQ(combo.GetListBorderScene()->GetLocalTime(), 0.0f);
    }
    EXPECT_EQ(page->ControlGetStateNumber("cb"), 0u);
    EXPECT_STREQ(page->ControlGetText("cb").c_str(), "beta");

    // The page's fade reaches the open list after its own fade-in.
    page->SetFade(0.5f);
    page->Process(1.4f);
    EXPECT_FLOAT_EQ(combo.GetListTransparency(), 0.5f);
    page->SetFade(0.0f);
    page->Process(1.45f);

    // The pointer on line 2: it is drawn in the default colour, the others in the selected one.
    PointAt(*page, 0.3f, 0.25f + 2.5f * line_height, 1.5f);
    Draw(*page);
    const std::vector<drawn_text_c> drawn = DrawnTexts();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].text, "beta"); // the box
    EXPECT_EQ(drawn[0].x, PixelX(0.21f));
    EXPECT_EQ(drawn[0].y, PixelY(0.225f - line_height * 0.5f));
    EXPECT_EQ(ColourText(drawn[0].colour), "(1, 1, 1)");
    const char* lines[] = {"beta", "beta", "gamma"};
    for (int line = 0; line < 3; ++line)
    {
        EXPECT_EQ(drawn[1 + line].text, lines[line]);
        EXPECT_EQ(drawn[1 + line].x, PixelX(0.21f));
        EXPECT_EQ(drawn[1 + line].y, PixelY(0.25f + line_height * static_cast<float>(line)));
        EXPECT_EQ(ColourText(drawn[1 + line].colour), line == 2 ? "(1, 1, 1)" : "(0, 1, 0)");
    }
    // Main border, list border; no scroll bar while the items fit.
    const std::vector<std::string> viewports = DrawnViewports();
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_EQ(viewports[1], ViewportOf(combo.GetListBorderScene()));

    page->OnButtonPress();
    page->OnButtonRelease();
    EXPECT_FALSE(combo.IsOpen());
    EXPECT_EQ(combo.GetSelected(), 2);
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), 3u);
    page->Process(1.6f);
    EXPECT_EQ(page->ControlGetStateNumber("cb"), 2u);
    EXPECT_STREQ(page->ControlGetText("cb").c_str(), "gamma");
    page->SetVolume(-6.0f);
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::SetVolume(-600").size(), 2u);
}

TEST_F(combo_box_test_c, TheListOpensUpwardsAtTheBottomAndShiftsLeftAtTheRightEdge)
{
    const float widest = 0.03f + 26.0f * char_width; // the alphabet and both margins
    struct case_c
    {
        const char* placement;
        std::vector<int> items;
        float left, top, width;
    };
    const case_c cases[] = {
        // Near the bottom: above the box.
        {"x=0.2 y=0.9 w=0.3 h=0.05", {2, 3, 4}, 0.2f, 0.9f - 3.0f * line_height, 0.3f},
        // Fewer items than lines: the list's right edge at 1.0.
        {"x=0.8 y=0.2 w=0.15 h=0.05", {2, 6}, 1.0f - widest, 0.25f, widest},
        // A full list: its scroll bar's right edge at 1.0.
        {"x=0.8 y=0.2 w=0.15 h=0.05", {2, 6, 3, 4}, 1.0f - widest - line_height, 0.25f, widest},
    };
    for (const case_c& test : cases)
    {
        auto page = MakePage(test.placement, test.items);
        combo_box_control_c& combo = ComboOf(*page);
        Open(*page, combo.GetLeft() + 0.01f, combo.GetTop() + 0.01f, 1.0f);
        ASSERT_TRUE(combo.IsOpen()) << test.placement;
        const rectangle_c& list = combo.GetListArea();
        const float height = line_height * static_cast<float>(std::min<std::size_t>(test.items.size(), 3));
        EXPECT_FLOAT_EQ(list.left, test.left) << test.placement;
        EXPECT_FLOAT_EQ(list.top, test.top) << test.placement;
        EXPECT_FLOAT_EQ(list.Width(), test.width) << test.placement;
        EXPECT_FLOAT_EQ(list.Height(), height) << test.placement;
        ExpectPlaced(combo.GetListBorderScene(), test.left, test.top, test.width, height, height / test.width,
                     1.0f, test.placement);
        // The scroll bar stands at the list's right, max items high.
        const slider_control_c& slider = *combo.GetParts().slider;
        EXPECT_FLOAT_EQ(slider.GetLeft(), test.left + test.width) << test.placement;
        EXPECT_FLOAT_EQ(slider.GetRight(), test.left + test.width + line_height) << test.placement;
        EXPECT_FLOAT_EQ(slider.GetBottom(), test.top + 3.0f * line_height) << test.placement;
    }
}

TEST_F(combo_box_test_c, ManyItemsScrollWithTheSliderWhichIsDrawnAndTakesThePointer)
{
    auto page = MakePage("x=0.2 y=0.2 w=0.3 h=0.05", {0, 2, 3, 4, 5});
    combo_box_control_c& combo = ComboOf(*page);
    slider_control_c& slider = *combo.GetParts().slider;
    EXPECT_FLOAT_EQ(slider.GetSpeed(), 0.25f); // 0.5 over the 2 hidden items
    Open(*page, 0.3f, 0.22f, 1.0f);
    page->Process(1.5f);
    // A press at the bottom of the scroll bar's bar: inside the widened list, so the list stays open.
    const rectangle_c& bar = slider.GetBarArea();
    page->OnMouseMove(bar.left + bar.Width() * 0.5f, bar.bottom, 0, 0);
    page->OnButtonPress();
    EXPECT_TRUE(combo.IsOpen());
    page->Process(1.6f);
    EXPECT_NEAR(slider.GetValue(), 1.0f, 1e-6f);
    Draw(*page);
    EXPECT_EQ(combo.GetFirstVisible(), 2u);
    const std::vector<drawn_text_c> drawn = DrawnTexts();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[1].text, "gamma");
    EXPECT_EQ(drawn[3].text, "epsilon");
    // Main border, list border, then the scroll bar's bar and arrows.
    EXPECT_EQ(DrawnViewports().size(), 5u);

    // A release on line 1 picks item 3 of the scrolled list.
    page->OnButtonDoubleClick();
    PointAt(*page, 0.3f, 0.25f + 1.5f * line_height, 1.7f);
    page->OnButtonRelease();
    EXPECT_EQ(combo.GetSelected(), 3);
}

TEST_F(combo_box_test_c, APressOutsideOrTheSecondButtonEventOverTheBoxCloses)
{
    auto page = MakePage("x=0.2 y=0.2 w=0.3 h=0.05", {2, 3});
    combo_box_control_c& combo = ComboOf(*page);
    Open(*page, 0.3f, 0.22f, 1.0f);
    PointAt(*page, 0.3f, 0.26f, 1.1f); // on the list
    page->OnButtonPress();
    EXPECT_TRUE(combo.IsOpen());
    PointAt(*page, 0.9f, 0.9f, 1.2f);
    page->OnButtonPress();
    EXPECT_FALSE(combo.IsOpen());
    EXPECT_EQ(combo.GetSelected(), 0);

    Open(*page, 0.3f, 0.22f, 2.0f);
    ASSERT_TRUE(combo.IsOpen());
    page->OnButtonDoubleClick();
    EXPECT_FALSE(combo.IsOpen());
}

TEST_F(combo_box_test_c, ASelectionPastTheItemsDrawsNoItem)
{
    // Line and screen sizes of exact binary fractions, so that the list's bottom edge is exact.
    renderer.SetResolution(640, 512);
    Write("combo.txt", Definition("", 5));
    auto page = MakePage("x=0.25 y=0.25 w=0.25 h=0.0625", {2, 3, 4, 5});
    combo_box_control_c& combo = ComboOf(*page);

    // A stored index.
    page->ControlSetState("cb", std::uint32_t{7});
    page->Process(1.0f);
    EXPECT_EQ(page->ControlGetStateNumber("cb"), 7u);
    EXPECT_STREQ(page->ControlGetText("cb").c_str(), "");
    Draw(*page);
    EXPECT_TRUE(DrawnTexts().empty());

    // A release on the bottom edge of the open list lands one past the last line.
    page->ControlSetState("cb", std::uint32_t{0});
    Open(*page, 0.3f, 0.28f, 2.0f);
    const rectangle_c& list = combo.GetListArea();
    ASSERT_EQ(list.Height(), 4.0f * 20.0f / 512.0f);
    PointAt(*page, 0.3f, list.bottom, 2.1f);
    page->OnButtonRelease();
    EXPECT_FALSE(combo.IsOpen());
    EXPECT_EQ(combo.GetSelected(), 4);
    page->Process(2.2f);
    EXPECT_STREQ(page->ControlGetText("cb").c_str(), "");
    Draw(*page);
    EXPECT_TRUE(DrawnTexts().empty());
}

// A release between two frames opens the list by where the pointer is at the release, not by
// where it was at the last frame.
TEST_F(combo_box_test_c, AReleaseActsOnThePointerAtTheReleaseNotAtTheLastFrame)
{
    struct case_c
    {
        float frameX, releaseX;
        bool open;
    };
    // The box spans x 0.2 .. 0.5 at y 0.2 .. 0.25.
    for (const case_c& test : {case_c{0.9f, 0.35f, true}, case_c{0.35f, 0.9f, false}})
    {
        auto page = MakePage("x=0.2 y=0.2 w=0.3 h=0.05", {2, 3});
        PointAt(*page, test.frameX, 0.225f, 1.0f);
        page->OnMouseMove(test.releaseX, 0.225f, 0, 0);
        page->OnButtonPress();
        page->OnButtonRelease();
        EXPECT_EQ(ComboOf(*page).IsOpen(), test.open) << test.frameX << " to " << test.releaseX;
    }
}

TEST_F(combo_box_test_c, ADisabledComboIgnoresThePointer)
{
    auto page = MakePage("x=0.2 y=0.2 w=0.3 h=0.05", {2, 3}, "Disable cb\n");
    combo_box_control_c& combo = ComboOf(*page);
    EXPECT_EQ(combo.GetStateValue(), 0u);
    EXPECT_FALSE(combo.IsDisabled());
    EXPECT_EQ(combo.GetMainBorderScene()->GetLastFrame(), 0.5f); // "MainBorder_Disabled"
    Open(*page, 0.3f, 0.22f, 1.0f);
    EXPECT_EQ(combo.GetStateValue(), 0u);
    page->ControlDisable("cb", true);
    EXPECT_EQ(combo.GetStateValue(), 1u);
    Open(*page, 0.3f, 0.22f, 2.0f);
    EXPECT_TRUE(combo.IsOpen());
}
} // namespace
