/*
 * Checks a scrolling list box inside a menu page: how it is read from its definition, laid out,
 * drawn, clicked and changed by script. The fixture writes a definition and a string table, and
 * MakePage runs a script that creates the list "lb" and adds items by their string numbers.
 * Pointer moves and releases go through the page, and the tests then compare the list's selection,
 * its scroll bar and the recorded drawing. Much of the arithmetic rests on three visible rows:
 * with more items than that the scroll bar works, otherwise it is disabled. States are 0 disabled,
 * 1 enabled and 2 under the pointer.
 */
#include "menu/list_box_control.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/script.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/combo_box_control.h"
#include "menu/menu_page.h"
#include "menu/slider_control.h"
#include "menu/tests/scroll_fixture.h"

namespace
{
// The list "lb" lies at 0.1, 0.1 .. 0.5, 0.26. With the font's line 20 of 480 pixels high and margins
// of 0.02 above and 0.01 below, three lines fit; the text area ends a line height before the right
// edge, where the scroll bar runs.
constexpr float line_height = 20.0f / 480.0f;
// A character's width as a fraction of the screen, 0.015625, in the same units as the list's
// position.
constexpr float char_width = 10.0f / 640.0f;
// The list's top 0.1 plus the upper margin 0.02.
constexpr float lines_top = 0.12f;

class list_box_test_c : public scroll_fixture_c
{
protected:
    void SetUp() override
    {
        scroll_fixture_c::SetUp();
        Write("list.txt", Definition());
        // Scripts name these by number from 0. Numbers 0 and 1 differ only in case, to try the
        // refusal of duplicates, and number 6 is too wide for a row.
        Write("strings.txt", "Alpha\nALPHA\nbeta\ngamma\ndelta\nepsilon\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
    }

    std::string Definition(const std::string& _leave_out = "") const
    {
        // Charset() ends in a newline, which is cut off here because Records is given its records
        // without one.
        return Records({"BorderFile " + Quoted("body.scn"), "MarkFile " + Quoted("body.scn"),
                        Charset().substr(0, Charset().size() - 1), "DefaultCharsetColor {1 1 1}",
                        "SelectedCharsetColor {1 0 0}", "SliderFile " + Quoted("slider_v.txt"),
                        "LeftMargin 0.01", "RightMargin 0.02", "UpMargin 0.02", "DownMargin 0.01",
                        "Disabled start=0 end=0.5 loop=0",
                        "Enabled start=1 end=2 loop=1 sound=" + Quoted("click.wav")},
                       _leave_out);
    }
    // A page with the string table and the list "lb" holding the string-table items given.
    std::unique_ptr<any_menu_c> MakePage(const std::vector<int>& _items, const std::string& _more = "")
    {
        auto page = std::make_unique<any_menu_c>("main", &renderer, audio.get());
        std::string script = "StringTableFile " + Quoted("strings.txt") + "\nListBoxControl lb " +
                             Quoted("list.txt") + " x=0.1 y=0.1 w=0.4 h=0.16\n";
        // These lines follow the record that creates "lb", since AddItem refers to the list by
        // name; _more runs after them and so finds the list filled.
        for (int item : _items)
            script += "AddItem lb " + std::to_string(item) + "\n";
        Run(*page, script + _more);
        return page;
    }
    static list_box_control_c& ListOf(any_menu_c& _page)
    {
        // The page must hold a list box named "lb", because the result of the cast is
        // dereferenced.
        return *dynamic_cast<list_box_control_c*>(_page.FindControl("lb"));
    }
    // The pointer on line _line of the list, then a release.
    static void ClickLine(any_menu_c& _page, float _line, float _time)
    {
        // _line is measured in line heights from the top of the first row, so 1.5 is the middle of
        // row 1, at y = 0.12 + 1.5 / 24 = 0.1825. The x of 0.2 lies well inside the text area.
        PointAt(_page, 0.2f, lines_top + line_height * _line, _time);
        _page.OnButtonPress();
        _page.OnButtonRelease();
    }
    std::vector<std::string> Texts(const std::vector<drawn_text_c>& _drawn) const
    {
        std::vector<std::string> texts;
        for (const drawn_text_c& drawn : _drawn)
            texts.push_back(drawn.text);
        return texts;
    }
};

TEST_F(list_box_test_c, ReadsItsDefinitionAndStartsEnabledWithNothingSelected)
{
    auto page = MakePage({});
    list_box_control_c& list = ListOf(*page);
    for (scene_c* scene : {list.GetBorderScene(), list.GetMarkScene()})
    {
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->GetNearClipPlane(), 1.0f);
        EXPECT_EQ(scene->GetFarClipPlane(), 1000.0f);
        EXPECT_EQ(scene->GetFlags() & 4u, 0u); // no depth test
    }
    const item_list_parts_c& parts = list.GetParts();
    ASSERT_NE(parts.font, nullptr);
    EXPECT_FLOAT_EQ(parts.font->GetLineHeight(), line_height);
    EXPECT_EQ(ColourText(parts.defaultColor), "(1, 1, 1)");
    EXPECT_EQ(ColourText(parts.selectedColor), "(1, 0, 0)");
    EXPECT_EQ(parts.leftMargin, 0.01f);
    EXPECT_EQ(parts.rightMargin, 0.02f);
    EXPECT_EQ(list.GetUpMargin(), 0.02f);
    EXPECT_EQ(list.GetDownMargin(), 0.01f);
    ASSERT_NE(parts.slider, nullptr);
    EXPECT_STREQ(parts.slider->GetName().c_str(), "Slider");
    EXPECT_STREQ(parts.sliderFile.c_str(), dir.File("slider_v.txt").c_str());
    EXPECT_EQ(parts.sliderStep, 0.5f);
    EXPECT_EQ(list.GetDisabledClip().lastFrame, 0.5f);
    EXPECT_EQ(list.GetEnabledClip().firstFrame, 1.0f);
    EXPECT_NE(list.GetEnabledSound(), nullptr);

    EXPECT_EQ(list.GetStateValue(), 1u);
    EXPECT_EQ(list.GetSelected(), -1);
    // The height 0.16 less the margins 0.03 leaves 0.13, and 0.13 over a line height of 0.0417 is
    // 3.12, so three whole rows fit.
    EXPECT_EQ(list.GetRows(), 3u);
    // The page gives the selection as an unsigned number, in which -1 for nothing selected becomes
    // 0xFFFFFFFF.
    EXPECT_EQ(page->ControlGetStateNumber("lb"), 0xFFFFFFFFu);
    EXPECT_STREQ(page->ControlGetText("lb").c_str(), "");
    // An empty list needs no scroll bar.
    EXPECT_EQ(parts.slider->GetStateValue(), 0u);
}

TEST_F(list_box_test_c, ADefinitionWithoutFontOrScrollBarIsAScriptError)
{
    for (const char* left_out : {"Charset", "SliderFile"})
    {
        // Replaces the complete definition from SetUp, so the list is read with exactly one kind
        // of record missing.
        Write("list.txt", Definition(left_out));
        ExpectScriptError("ListBoxControl lb " + Quoted("list.txt") + " x=0.1 y=0.1 w=0.4 h=0.16\n", left_out,
                          "List box \"lb\"");
    }
    // The flag is true only for the record that names an absent file; the others are malformed
    // records.
    ExpectDefinitionErrors<list_box_control_c>(Definition(), {{"Enabled start=1 end=2\n", false},
                                                              {"Disabled start=1 loop=0\n", false},
                                                              {"Charset name=Sans height=20 bold=0\n", false},
                                                              {"LeftMargin\n", false},
                                                              {"BorderFile absent.scn\n", true},
                                                              {"MarkFile\n", false}});
}

TEST_F(list_box_test_c, AnItemAlreadyThereInAnyCaseIsRefused)
{
    // "ALPHA" and the second "Alpha" are both refused, so the four additions leave two items and
    // the first spelling stays.
    auto page = MakePage({0, 1, 2, 0});
    const std::vector<string_c>& items = ListOf(*page).GetItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[0].c_str(), "Alpha");
    EXPECT_STREQ(items[1].c_str(), "beta");
}

TEST_F(list_box_test_c, FiveItemsInThreeRowsWithTheSliderAtTheEndShowItemsTwoToFour)
{
    auto page = MakePage({0, 1, 2, 3, 4, 5});
    list_box_control_c& list = ListOf(*page);
    ASSERT_EQ(list.GetItems().size(), 5u); // "ALPHA" was refused
    slider_control_c& slider = *list.GetParts().slider;
    // More items than rows: the scroll bar works, one line per step.
    EXPECT_EQ(slider.GetStateValue(), 1u);
    // The scroll bar starts where the text area ends, one line height before the list's right
    // edge: 0.5 - 0.0417 = 0.4583.
    EXPECT_EQ(slider.GetLeft(), list.GetTextArea().right);
    EXPECT_FLOAT_EQ(slider.GetLeft(), 0.5f - line_height);
    EXPECT_EQ(slider.GetBottom(), 0.26f);
    page->Process(0.05f);
    // The step of 0.5 is divided by the rows that do not fit, 5 - 3 = 2, so the speed depends on
    // the number of items.
    EXPECT_FLOAT_EQ(slider.GetSpeed(), 0.25f);

    // A press at the bottom of the scroll bar's bar.
    const rectangle_c& bar = slider.GetBarArea();
    // The bar's own rectangle is used instead of fixed numbers, so the press lands at its end
    // wherever the slider puts it.
    page->OnMouseMove(bar.left + bar.Width() * 0.5f, bar.bottom, 0, 0);
    page->OnButtonPress();
    // The fade set on the page has to reach the border and the texts, which are both checked for
    // 0.25 below.
    page->SetFade(0.25f);
    page->Process(0.1f);
    EXPECT_NEAR(slider.GetValue(), 1.0f, 1e-6f);

    // The border covers the text area; its "Enabled" range loops from 1 on the page's clock.
    const rectangle_c& area = list.GetTextArea();
    EXPECT_FLOAT_EQ(area.right, 0.5f - line_height);
    ExpectPlaced(list.GetBorderScene(), 0.1f, 0.1f, area.right - 0.1f, 0.16f, 0.16f / (area.right - 0.1f),
                 0.25f, "border");
    // The range starts at frame 1 and the page's clock stands at 0.1, hence 1.1.
    EXPECT_FLOAT_EQ(list.GetBorderScene()->GetLocalTime(), 1.1f);

    Draw(*page);
    // With the slider at 1 the list is scrolled by all the rows that do not fit, 5 - 3 = 2, so
    // items 2, 3 and 4 fill the three rows.
    EXPECT_EQ(list.GetFirstVisible(), 2u);
    const std::vector<drawn_text_c> drawn = DrawnTexts();
    ASSERT_EQ(drawn.size(), 3u);
    const char* expected[] = {"gamma", "delta", "epsilon"};
    for (int line = 0; line < 3; ++line)
    {
        EXPECT_EQ(drawn[line].text, expected[line]);
        // The left edge 0.1 plus the left margin 0.01.
        EXPECT_EQ(drawn[line].x, PixelX(0.11f));
        EXPECT_EQ(drawn[line].y, PixelY(lines_top + line_height * static_cast<float>(line)));
        EXPECT_EQ(ColourText(drawn[line].colour), "(1, 1, 1)");
        EXPECT_EQ(drawn[line].transparency, 0.25f);
    }
    // The border first; the scroll bar's three scenes after the texts; no highlight without a selection.
    const std::vector<std::string> viewports = DrawnViewports();
    ASSERT_EQ(viewports.size(), 4u);
    EXPECT_EQ(viewports[0], ViewportOf(list.GetBorderScene()));
    EXPECT_EQ(viewports[1], ViewportOf(slider.GetBarScene()));
}

TEST_F(list_box_test_c, AReleaseSelectsTheLineUnderThePointerAndBelowTheLastItemClears)
{
    auto page = MakePage({2, 3});
    list_box_control_c& list = ListOf(*page);
    // Forgets earlier sounds, so that the count of one belongs to the click.
    sound.Clear();
    ClickLine(*page, 1.5f, 0.1f);
    EXPECT_EQ(list.GetSelected(), 1);
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), 1u);
    page->Process(0.2f);
    // The page reports the selected index as the control's state number and the item itself as its
    // text.
    EXPECT_EQ(page->ControlGetStateNumber("lb"), 1u);
    EXPECT_STREQ(page->ControlGetText("lb").c_str(), "gamma");
    EXPECT_EQ(list.GetStateValue(), 2u); // a click leaves the state as it was

    // The highlight lies behind line 1, inside the margins.
    const float width = list.GetTextArea().right - 0.1f - 0.03f;
    ExpectPlaced(list.GetMarkScene(), 0.11f, lines_top + line_height, width, line_height, line_height / width,
                 0.0f, "mark");
    Draw(*page);
    const std::vector<drawn_text_c> drawn = DrawnTexts();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(ColourText(drawn[0].colour), "(1, 1, 1)");
    EXPECT_EQ(ColourText(drawn[1].colour), "(1, 0, 0)");
    // The highlight is the last scene drawn, so its viewport closes the list; with nothing
    // selected the scroll bar's second arrow takes that place.
    EXPECT_EQ(DrawnViewports().back(), ViewportOf(list.GetMarkScene()));

    // The same line again: no sound. The margin above the lines and the scroll bar select nothing.
    ClickLine(*page, 1.2f, 0.3f);
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), 1u);
    // The y of 0.11 is inside the list but above the first row, which starts at 0.12. Such a
    // release must leave the selection alone, unlike one below the last item.
    PointAt(*page, 0.2f, 0.11f, 0.4f);
    page->OnButtonRelease();
    // The x of 0.49 is past the text area's end at 0.4583 but still inside the list, so it belongs
    // to the scroll bar.
    PointAt(*page, 0.49f, lines_top + 0.01f, 0.5f);
    page->OnButtonRelease();
    EXPECT_EQ(list.GetSelected(), 1);

    // Line 2 holds no item: the selection goes.
    ClickLine(*page, 2.5f, 0.6f);
    EXPECT_EQ(list.GetSelected(), -1);
    page->Process(0.7f);
    EXPECT_EQ(page->ControlGetStateNumber("lb"), 0xFFFFFFFFu);
    EXPECT_STREQ(page->ControlGetText("lb").c_str(), "");
    Draw(*page);
    EXPECT_EQ(DrawnViewports().back(),
              ViewportOf(list.GetParts().slider->GetArrowScene(any_slider_control_c::arrow_second)));
}

// Each frame brings the list under the pointer (its hover starting then) or takes it away, with
// no click.
TEST_F(list_box_test_c, EachFrameFollowsThePointer)
{
    auto page = MakePage({2, 3});
    list_box_control_c& list = ListOf(*page);
    PointAt(*page, 0.2f, lines_top, 0.1f);
    EXPECT_EQ(list.GetStateValue(), 2u);
    EXPECT_EQ(list.GetHoverStart(), 0.1f);
    PointAt(*page, 0.9f, 0.9f, 0.2f);
    EXPECT_EQ(list.GetStateValue(), 1u);
}

// A release between two frames selects by where the pointer is at the release, even when the
// pointer was off the list at the last frame.
TEST_F(list_box_test_c, AReleaseActsOnThePointerAtTheReleaseNotAtTheLastFrame)
{
    struct case_c
    {
        float frameX, releaseX;
        std::int32_t selected;
    };
    // The list spans x 0.1 .. 0.5; line 0 holds "beta".
    for (const case_c& test : {case_c{0.9f, 0.2f, 0}, case_c{0.2f, 0.9f, -1}})
    {
        auto page = MakePage({2, 3});
        const float line_0 = lines_top + line_height * 0.5f;
        PointAt(*page, test.frameX, line_0, 0.1f);
        // Only the pointer moves here; no frame runs before the release, so the list still has the
        // state of the last frame.
        page->OnMouseMove(test.releaseX, line_0, 0, 0);
        page->OnButtonPress();
        page->OnButtonRelease();
        EXPECT_EQ(ListOf(*page).GetSelected(), test.selected) << test.frameX << " to " << test.releaseX;
    }
}

TEST_F(list_box_test_c, AnItemWiderThanTheLineIsCutWithDotsToTheRowWidth)
{
    auto page = MakePage({6, 2});
    list_box_control_c& list = ListOf(*page);
    screen_font_c& font = *list.GetParts().font;
    // A row's usable width is 0.3583 - 0.03 = 0.3283. At 0.015625 a character, 21 characters take
    // 0.3281 and just fit, while 22 take 0.3438.
    const float limit = list.GetTextArea().right - list.GetTextArea().left - 0.03f;
    Draw(*page);
    const std::vector<drawn_text_c> drawn = DrawnTexts();
    ASSERT_EQ(drawn.size(), 2u);
    // 21 characters fit: 18 of the item and the dots.
    EXPECT_EQ(drawn[0].text, "ABCDEFGHIJKLMNOPQR...");
    EXPECT_LE(font.GetTextWidth(drawn[0].text.c_str()), limit);
    EXPECT_GT(font.GetTextWidth("ABCDEFGHIJKLMNOPQRS..."), limit);
    EXPECT_LE(21 * char_width, limit);
    EXPECT_EQ(drawn[1].text, "beta");
}

TEST_F(list_box_test_c, SetStateSelectsByTextOrIndexAndRemoveItemTakesTheSelection)
{
    auto page = MakePage({2, 3, 4, 5});
    list_box_control_c& list = ListOf(*page);
    // Matching by text ignores case, so "DELTA" selects "delta" at index 2; a text that no item
    // has leaves the selection as it was.
    page->ControlSetState("lb", string_c("DELTA"));
    EXPECT_EQ(list.GetSelected(), 2);
    page->ControlSetState("lb", string_c("zeta"));
    EXPECT_EQ(list.GetSelected(), 2);
    // The explicit type picks the numeric form of the call, which takes the value as an index.
    page->ControlSetState("lb", std::uint32_t{1});
    EXPECT_EQ(list.GetSelected(), 1);

    char any_name[] = "whatever";
    // The name is not looked at: a name that matches nothing still removes the selected item, here
    // "gamma" at index 1, and clears the selection.
    list.RemoveItem(any_name);
    EXPECT_EQ(list.GetSelected(), -1);
    ASSERT_EQ(list.GetItems().size(), 3u);
    EXPECT_STREQ(list.GetItems()[1].c_str(), "delta");
    list.RemoveItem(any_name); // nothing selected: nothing removed
    EXPECT_EQ(list.GetItems().size(), 3u);

    // A stored index past the items names no item: no text and no highlight.
    page->ControlSetState("lb", std::uint32_t{2});
    page->Process(1.0f);
    // A null name empties the list: three items were left, and this one call removes them all.
    list.RemoveItem(nullptr);
    EXPECT_TRUE(list.GetItems().empty());
    // The index is stored without a check against the item count, so 7 is reported back even
    // though the list is empty.
    page->ControlSetState("lb", std::uint32_t{7});
    page->Process(1.1f);
    EXPECT_EQ(page->ControlGetStateNumber("lb"), 7u);
    EXPECT_STREQ(page->ControlGetText("lb").c_str(), "");
    Draw(*page);
    EXPECT_TRUE(DrawnTexts().empty());
}

TEST_F(list_box_test_c, ADisabledListIgnoresReleasesAndKeepsItsScrollBarDisabled)
{
    // Five items for three rows would switch the scroll bar on, so its state 0 below comes from
    // the list being disabled.
    auto page = MakePage({2, 3, 4, 5, 6}, "Disable lb\n");
    list_box_control_c& list = ListOf(*page);
    EXPECT_EQ(list.GetStateValue(), 0u);
    // As with the button, the flag is false while the list is switched off, and ControlDisable
    // with true switches it on again.
    EXPECT_FALSE(list.IsDisabled());
    EXPECT_EQ(list.GetBorderScene()->GetLastFrame(), 0.5f); // "Disabled"
    slider_control_c& slider = *list.GetParts().slider;
    EXPECT_EQ(slider.GetStateValue(), 0u);
    ClickLine(*page, 0.5f, 0.1f);
    EXPECT_EQ(list.GetSelected(), -1);
    EXPECT_EQ(slider.GetStateValue(), 0u);

    page->ControlDisable("lb", true);
    EXPECT_EQ(list.GetBorderScene()->GetFirstFrame(), 1.0f);
    // The scroll bar comes back together with the list, before any frame, because five items still
    // exceed the three rows.
    EXPECT_EQ(slider.GetStateValue(), 1u);
    page->Process(0.2f);
    ClickLine(*page, 0.5f, 0.3f);
    EXPECT_EQ(list.GetSelected(), 0);

    // Fewer items than rows: the scroll bar is disabled again.
    list.RemoveItem(nullptr);
    char item[] = "one";
    list.AddItem(item);
    page->Process(0.4f);
    EXPECT_EQ(slider.GetStateValue(), 0u);
    // Its "Arrow_Disabled" range starts on the page's clock.
    EXPECT_EQ(
        slider.GetArrowClip(any_slider_control_c::arrow_first, any_slider_control_c::clip_disabled).startTime,
        0.4f);
    EXPECT_FLOAT_EQ(slider.GetSpeed(), -0.25f); // 0.5 over 1 - 3: unused while the bar is off
}

TEST_F(list_box_test_c, PageRecordsPlaceEveryKindAndGiveItsToolTipText)
{
    // The combo box gets just a border, a font and a scroll bar, which is enough for it to load
    // here.
    Write("combo.txt", "MainBorderFile " + Quoted("body.scn") + "\n" + Charset() + "SliderFile " +
                           Quoted("slider_v.txt") + "\n");
    // No audio object is passed, although the list's definition names a sound; the page still has
    // to load.
    any_menu_c page("main", &renderer, nullptr);
    // Places come either as x, y, w, h or as edges x1, x2, y1, y2. The bottom of "v" is thus 0.1 +
    // 0.3 = 0.4, while the right edge of "h" is x2 itself, 0.6.
    Run(page, "StringTableFile " + Quoted("strings.txt") + "\n" + "SliderControl v " +
                  Quoted("slider_v.txt") + " x=0.1 y=0.1 w=0.05 h=0.3 tooltiptext=2\n" +
                  "SliderHorizontalControl h " + Quoted("slider_h.txt") + " x1=0.2 x2=0.6 y1=0.1 y2=0.15\n" +
                  "ListBoxControl lb " + Quoted("list.txt") + " x=0.2 y=0.2 w=0.4 h=0.2 tooltiptext=3\n" +
                  "ComboBoxControl cb " + Quoted("combo.txt") +
                  " x1=0.2 x2=0.5 y1=0.5 y2=0.55 tooltiptext=4\n" + "SliderControl unplaced " +
                  Quoted("slider_v.txt") + "\n");
    auto* vertical = dynamic_cast<slider_control_c*>(page.FindControl("v"));
    auto* horizontal = dynamic_cast<slider_horizontal_control_c*>(page.FindControl("h"));
    auto* list = dynamic_cast<list_box_control_c*>(page.FindControl("lb"));
    auto* combo = dynamic_cast<combo_box_control_c*>(page.FindControl("cb"));
    auto* unplaced = dynamic_cast<slider_control_c*>(page.FindControl("unplaced"));
    ASSERT_TRUE(vertical && horizontal && list && combo && unplaced);
    EXPECT_FLOAT_EQ(vertical->GetBottom(), 0.4f);
    EXPECT_FLOAT_EQ(horizontal->GetRight(), 0.6f);
    EXPECT_FLOAT_EQ(list->GetBottom(), 0.4f);
    EXPECT_FLOAT_EQ(combo->GetBottom(), 0.55f);
    // Without any placing values the control is still created, with its right edge at 0.
    EXPECT_EQ(unplaced->GetRight(), 0.0f);

    struct case_c
    {
        const char* name;
        float x, y;
        const char* tip;
    };
    // Each position lies inside its own control, and the expected tips are strings 2, 3 and 4
    // counted from 0.
    const case_c cases[] = {{"v", 0.12f, 0.3f, "beta"},
                            {"h", 0.4f, 0.12f, nullptr},
                            {"lb", 0.3f, 0.3f, "gamma"},
                            {"cb", 0.3f, 0.52f, "delta"}};
    for (const case_c& test : cases)
    {
        PointAt(page, test.x, test.y, 1.0f);
        const any_menu_control_c* control = page.FindControl(test.name);
        EXPECT_EQ(control->GetStateValue(), 2u) << test.name;
        // A record without tooltiptext gives a null pointer, not an empty string.
        if (test.tip == nullptr)
            EXPECT_EQ(control->GetToolTipText(), nullptr);
        else
            EXPECT_STREQ(control->GetToolTipText(), test.tip) << test.name;
    }
}
} // namespace
