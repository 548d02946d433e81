/*
 * Checks the tab control: a header that opens a panel of stacked buttons and selectors, and a
 * board on which a selector offers its elements. The fixture writes the definition files, a page
 * script loads them, and the tests send pointer events and run frames as a user would. Clicks
 * change the state, but rectangles are worked out by the next frame, so a frame stands between an
 * opening and a look at the layout or a click on something in it. Hidden and disabled parts have a
 * rectangle of zeros. Page time only goes forward, or stands still, from frame to frame.
 */
#include "menu/tab_control.h"

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "engine/font.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "menu/menu_page.h"
#include "menu/tests/check_fixture.h"

namespace
{
// Adds a tab definition, string table and click helper to the check box fixture. The pages borrow
// its renderer and audio.
class tab_test_c : public check_fixture_c
{
protected:
    void SetUp() override
    {
        check_fixture_c::SetUp();
        // Line numbers from 0 are the indexes used by text= and tooltiptext=: 0 is "Options", 2 is
        // "Detail", 5 is "High", and 6 is the first one outside the table.
        Write("strings.txt", "Options\nOpen the options\nDetail\nLow\nMedium\nHigh\n");
        Write("box.txt", Look() + "Size y=0.02\n");
        // Elements carry a check box and a caption font of their own.
        Write("element.txt", Body() +
                                 "Disabled start=0 end=0.25 loop=0\n"
                                 "Enabled start=1 end=2 loop=1\n"
                                 "MouseOver start=3 end=4 loop=1\n"
                                 "Action start=5 end=5.5 loop=0\n"
                                 "Charset name=Serif height=13 bold=0 italic=0 underline=0 strikeout=0 "
                                 "antialiasing=0\n"
                                 "CheckBoxControl mark \"" +
                                 dir.File("box.txt") + "\" x=0.005 y=0.005\n");
    }

    // The tab's definition: a close button, two buttons 0.05 and 0.04 high, a board 0.4 wide and a
    // selector "Detail" 0.06 high with three elements, then _extra.
    std::string Definition(const std::string& _extra = "") const
    {
        // The paths are quoted, so a directory with blanks in its name stays one parameter.
        const std::string button = " \"" + dir.File("button.txt") + "\" ";
        const std::string element = " \"" + dir.File("element.txt") + "\"";
        // The last element names its selector as "detail" to show that the lookup ignores case. Of
        // the y values given for the stacked controls only the height counts, because the open tab
        // puts them one above the other.
        return Look() + "HideButtonControl close" + button + "x=0 y=0 w=0.03 h=0.02\n" +
               "ButtonControl Sound" + button + "x1=0 x2=0.2 y1=0 y2=0.05\n" + "ButtonControl Music" +
               button + "x1=0 x2=0.2 y1=0 y2=0.04 text=4 tooltiptext=1\n" + "OptionsBoard board" + button +
               "x1=0 x2=0.4 y1=0 y2=0.3\n" + "OptionsControl Detail" + button +
               "x1=0 x2=0.2 y1=0 y2=0.06 text=2\n" + "AddOptionsElement Detail Low" + element + " text=3\n" +
               "AddOptionsElement Detail Medium" + element + " text=4\n" + "AddOptionsElement detail High" +
               element + " text=5\n" + _extra;
    }
    // A page holding the tab "Options" with its header at (0.1, 0.8), 0.2 by 0.05; returns what the
    // script showed.
    std::string MakePage(any_menu_c& _page, const std::string& _definition)
    {
        const std::string tab = Write("tab.txt", _definition);
        // The string table is loaded ahead of the tab, whose text=0 and tooltiptext=1 refer to it.
        const std::string script =
            Write("page.txt", "StringTableFile \"" + dir.File("strings.txt") + "\"\nTabControl Options \"" +
                                  tab + "\" x=0.1 y=0.8 w=0.2 h=0.05 text=0 tooltiptext=1\n");
        // Has to begin before the script runs, as messages about the definition are written to
        // stderr at that time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(_page.ExecuteScriptStep(script.c_str(), 0), 1.0f);
        return testing::internal::GetCapturedStderr();
    }
    static tab_control_c& TabOf(any_menu_c& _page)
    {
        // The cast to a reference throws std::bad_cast if "Options" is another kind of control,
        // which fails the test at once.
        return dynamic_cast<tab_control_c&>(*_page.FindControl("Options"));
    }
    // Gives left, top, right and bottom, while GetCheckArea gives x, y, width and height; expected
    // values must follow the form of the one compared.
    static std::array<float, 4> RectangleOf(const button_control_c& _button)
    {
        return {_button.GetLeft(), _button.GetTop(), _button.GetRight(), _button.GetBottom()};
    }
    // Collects the selector's elements in the order in which the definition added them. The
    // pointers stay owned by the tab's side and are good only while the page keeps its controls.
    static std::vector<button_control_c*> ElementsOf(const hide_button_control_c& _selector)
    {
        std::vector<button_control_c*> elements;
        for (any_menu_control_c* element = _selector.items.GetHead(); element;
             element = _selector.items.Next(element))
            elements.push_back(static_cast<button_control_c*>(element));
        return elements;
    }
    // A click at (_x, _y) from time _time: the pointer arrives, the frame sees it, the button is
    // released, and frames run until the clicked control's 0.5 s range has played and been read.
    static float Click(any_menu_c& _page, float _x, float _y, float _time)
    {
        _page.OnMouseMove(_x, _y, 0, 0);
        _page.Process(_time);
        // Both events come without a frame in between, so the release has to work from the pointer
        // position that the frame above has seen.
        _page.OnButtonPress();
        _page.OnButtonRelease();
        for (float step : {0.1f, 0.5f, 0.6f, 0.7f})
            _page.Process(_time + step);
        // Later than the last frame at 0.7, so a test can feed it into the next click and the
        // page's time keeps rising.
        return _time + 0.8f;
    }

    // Heights of "Sound", "Music" and "Detail" together, 0.15, without the header and the gap.
    static constexpr float stack_height = 0.05f + 0.04f + 0.06f;
};

// Compares number by number with a tolerance, since both sides are sums of floats that may be
// rounded differently; _what and the index tell which edge is off.
void ExpectRectangle(const std::array<float, 4>& _actual, const std::array<float, 4>& _expected,
                     const char* _what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(_actual[i], _expected[i], 1e-5f) << _what << " " << i;
}

TEST_F(tab_test_c, ClosedItCoversItsHeaderAndOpenItReachesOverEveryUsableButtonAndSelector)
{
    any_menu_c page("options", &renderer, audio.get());
    // An empty text means that the definition was read without a message.
    EXPECT_EQ(MakePage(page, Definition()), "");
    tab_control_c& tab = TabOf(page);
    EXPECT_STREQ(tab.GetCaption().c_str(), "Options");
    // Found under a lower-case name; its caption is entry 4 of the string table.
    EXPECT_STREQ(tab.FindButton("music")->GetCaption().c_str(), "Medium");
    EXPECT_STREQ(tab.FindSelector("Detail")->prefix.c_str(), "Detail");
    EXPECT_EQ(ElementsOf(*tab.FindSelector("Detail")).size(), 3u);

    ExpectRectangle(tab.GetCheckArea(), {0.1f, 0.8f, 0.2f, 0.05f}, "closed");
    // Zeros keep a hidden button from being found under the pointer.
    ExpectRectangle(RectangleOf(*tab.FindButton("Sound")), {0, 0, 0, 0}, "closed button");
    struct probe_c
    {
        float y;
        bool inside;
    };
    for (probe_c probe : {probe_c{0.79f, false}, {0.82f, true}, {0.7f, false}})
    {
        page.OnMouseMove(0.2f, probe.y, 0, 0);
        // The arguments are the same for each probe while the answer changes, so it depends on the
        // pointer position given to the page.
        EXPECT_EQ(tab.IsInside(0.0f, 0.0f), probe.inside) << probe.y;
    }

    // A click on the header opens the panel.
    sound.Clear();
    page.OnMouseMove(0.2f, 0.82f, 0, 0);
    page.Process(0.1f);
    EXPECT_EQ(tab.GetStateValue(), 2u);
    EXPECT_EQ(tab.GetLook().borderScene->GetFirstFrame(), border_over);
    // The release does the opening, at once and without a frame; only the layout waits for the
    // next one.
    page.OnButtonRelease();
    EXPECT_TRUE(tab.IsOpen());
    EXPECT_EQ(tab.GetLook().checkScene->GetFirstFrame(), check_on);
    EXPECT_EQ(Plays(), 2u); // the arrival and the opening
    page.Process(0.2f);
    EXPECT_EQ(page.ControlGetFlag("Options"), 1);

    // The stack ends where the header ended; the header rises above it.
    const float stack_top = 0.8f - (stack_height + 0.007f);
    ExpectRectangle(tab.GetCheckArea(), {0.1f, stack_top, 0.2f, 0.85f - stack_top}, "open");
    // The header's own top is 0.636, a further 0.007 above the area that IsInside checks.
    EXPECT_NEAR(tab.GetTop(), stack_top - 0.007f, 1e-6f);
    EXPECT_NEAR(tab.GetLook().borderScene->GetViewportY(), stack_top - 0.007f, 1e-6f);
    // The header's height of 0.05 comes first, then the buttons: "Sound" from 0.693 to 0.743 and
    // "Music" to 0.783. After the gap of 0.007 "Detail" runs from 0.79 to 0.85, the closed
    // header's bottom edge.
    const float sound_top = stack_top + 0.05f;
    ExpectRectangle(RectangleOf(*tab.FindButton("Sound")), {0.1f, sound_top, 0.3f, sound_top + 0.05f},
                    "Sound");
    ExpectRectangle(RectangleOf(*tab.FindButton("Music")), {0.1f, sound_top + 0.05f, 0.3f, sound_top + 0.09f},
                    "Music");
    ExpectRectangle(RectangleOf(*tab.FindSelector("Detail")), {0.1f, 0.79f, 0.3f, 0.85f}, "Detail");
    // Just inside the top edge at 0.644, near the bottom, and just above the area at 0.641.
    for (probe_c probe : {probe_c{stack_top + 0.001f, true}, {0.84f, true}, {stack_top - 0.002f, false}})
    {
        page.OnMouseMove(0.2f, probe.y, 0, 0);
        EXPECT_EQ(tab.IsInside(0.0f, 0.0f), probe.inside) << probe.y;
    }

    // A disabled button takes no place: the stack and the area shrink by its height.
    tab.FindButton("Music")->Disable(false);
    // The new layout needs a frame; disabling alone does not move the others.
    page.Process(0.3f);
    const float shorter_top = 0.8f - (stack_height - 0.04f + 0.007f);
    ExpectRectangle(tab.GetCheckArea(), {0.1f, shorter_top, 0.2f, 0.85f - shorter_top}, "without Music");
    ExpectRectangle(RectangleOf(*tab.FindButton("Music")), {0, 0, 0, 0}, "Music disabled");
    // "Sound" comes down by the 0.04 that "Music" took, from 0.693 to 0.733, while "Detail" stays,
    // because the stack is fixed at its bottom.
    ExpectRectangle(RectangleOf(*tab.FindButton("Sound")),
                    {0.1f, shorter_top + 0.05f, 0.3f, shorter_top + 0.1f}, "Sound without Music");
    ExpectRectangle(RectangleOf(*tab.FindSelector("Detail")), {0.1f, 0.79f, 0.3f, 0.85f},
                    "Detail without Music");
    // The same for a disabled selector.
    tab.FindSelector("Detail")->Disable(false);
    page.Process(0.4f);
    // Only "Sound" is left: 0.8 - 0.057 = 0.743.
    const float buttons_top = 0.8f - (0.05f + 0.007f);
    ExpectRectangle(tab.GetCheckArea(), {0.1f, buttons_top, 0.2f, 0.85f - buttons_top}, "Sound alone");
    ExpectRectangle(RectangleOf(*tab.FindSelector("Detail")), {0, 0, 0, 0}, "Detail disabled");

    // A second click on the header, now at the top, closes the panel.
    page.OnMouseMove(0.2f, buttons_top - 0.005f, 0, 0);
    // The pointer at 0.738 is on the header, whose top is now 0.736, though still above the
    // checked area that begins at 0.743. The click counts all the same.
    page.Process(0.5f);
    page.OnButtonRelease();
    EXPECT_FALSE(tab.IsOpen());
    EXPECT_EQ(tab.GetLook().checkScene->GetFirstFrame(), check_off);
    page.Process(0.6f);
    ExpectRectangle(tab.GetCheckArea(), {0.1f, 0.8f, 0.2f, 0.05f}, "closed again");
    ExpectRectangle(RectangleOf(*tab.FindButton("Sound")), {0, 0, 0, 0}, "Sound closed");
    EXPECT_EQ(page.ControlGetFlag("Options"), 0);
}

TEST_F(tab_test_c, ChoosingAnElementChecksOnlyItsBoxClosesTheBoardAndNamesTheChoice)
{
    any_menu_c page("options", &renderer, audio.get());
    MakePage(page, Definition());
    tab_control_c& tab = TabOf(page);
    hide_button_control_c& detail = *tab.FindSelector("Detail");
    const std::vector<button_control_c*> elements = ElementsOf(detail);
    menu_ret_c checked;
    checked.flag = 1;
    // "Low" starts checked, so that the choice of "Medium" has a box to clear.
    elements[0]->GetCheckBox()->SetState(&checked);

    float t = Click(page, 0.2f, 0.82f, 0.0f); // opens the panel
    // Places the open panel; without it "Detail" would have no rectangle for the next click to
    // hit.
    page.Process(t);
    ASSERT_TRUE(tab.IsOpen());
    t = Click(page, 0.2f, 0.82f, t); // "Detail" now lies there
    EXPECT_EQ(tab.GetOpenSelector(), &detail);
    page.Process(t);

    // Two rows of elements on the board, above the stack.
    const float board_top = 0.8f - (2 * 0.2f + stack_height + 0.014f);
    ExpectRectangle(RectangleOf(*tab.GetOptionsBoard()), {0.1f, board_top - 0.01f, 0.5f, board_top + 0.3f},
                    "board");
    // Comes to about 0.182 wide and 0.137 high, less than the spacing of 0.2, so columns at 0.11
    // and 0.31 leave room between them.
    const float element_width = 0.4f * 0.45454545f;
    const float element_height = 0.4f * 0.34176349f;
    ExpectRectangle(RectangleOf(*elements[0]),
                    {0.11f, board_top, 0.11f + element_width, board_top + element_height}, "Low");
    ExpectRectangle(RectangleOf(*elements[1]),
                    {0.31f, board_top, 0.31f + element_width, board_top + element_height}, "Medium");
    ExpectRectangle(RectangleOf(*elements[2]),
                    {0.11f, board_top + 0.2f, 0.11f + element_width, board_top + 0.2f + element_height},
                    "High");
    ExpectRectangle(RectangleOf(*tab.GetCloseButton()), {0.46f, board_top - 0.002f, 0.5f, board_top + 0.018f},
                    "close");
    // The area now starts at the board's top edge, 0.226, and still ends at 0.85, so the pointer
    // over the board counts as inside the tab.
    EXPECT_NEAR(tab.GetCheckArea()[1], board_top - 0.01f, 1e-6f);
    EXPECT_NEAR(tab.GetCheckArea()[3], 0.85f - (board_top - 0.01f), 1e-6f);

    // The open board draws: board, close button and elements with their boxes, then the stack.
    renderer.ClearCalls();
    tab.Render();
    // The board's scene first: 0.4 wide at (0.1, 0.226) on the 640 by 480 screen.
    EXPECT_EQ(renderer.GetCalls("OnViewport").at(0).arguments.rfind("64, 108, 256, ", 0), 0u);

    // y 0.286 and x 0.35 lie within "Medium", which spans 0.31 to about 0.49.
    t = Click(page, 0.35f, board_top + 0.05f, t); // "Medium"
    page.Process(t);
    EXPECT_EQ(tab.GetOpenSelector(), nullptr);
    EXPECT_EQ(detail.shownItem, elements[1]);
    EXPECT_EQ(detail.flag, 1);
    // The caption is put together from the selector's prefix and the caption of the chosen
    // element.
    EXPECT_STREQ(detail.GetCaption().c_str(), "Detail > Medium");
    // The boxes of one selector exclude each other: the mark set on "Low" at the start is gone.
    EXPECT_FALSE(elements[0]->GetCheckBox()->IsChecked());
    EXPECT_TRUE(elements[1]->GetCheckBox()->IsChecked());
    EXPECT_FALSE(elements[2]->GetCheckBox()->IsChecked());
    ExpectRectangle(RectangleOf(*tab.GetOptionsBoard()), {0, 0, 0, 0}, "board closed");
    ExpectRectangle(RectangleOf(*elements[1]), {0, 0, 0, 0}, "Medium hidden");
    ExpectRectangle(RectangleOf(*tab.GetCloseButton()), {0, 0, 0, 0}, "close hidden");
    EXPECT_TRUE(tab.IsOpen()); // the panel stays open

    // The close button closes the board again without changing the choice.
    t = Click(page, 0.2f, 0.82f, t);
    page.Process(t);
    ASSERT_EQ(tab.GetOpenSelector(), &detail);
    // y 0.235 is inside the close button, which starts at 0.234, but above the elements, which
    // start at 0.236. The column of "Medium" also covers x 0.48, so a lower point could hit both.
    t = Click(page, 0.48f, board_top - 0.001f, t);
    page.Process(t);
    EXPECT_EQ(tab.GetOpenSelector(), nullptr);
    EXPECT_EQ(detail.shownItem, elements[1]);
    EXPECT_STREQ(detail.GetCaption().c_str(), "Detail > Medium");
    EXPECT_TRUE(elements[1]->GetCheckBox()->IsChecked());
    EXPECT_FALSE(elements[0]->GetCheckBox()->IsChecked());

    // A selector whose elements are all disabled opens no board.
    for (button_control_c* element : elements)
        element->Disable(false);
    t = Click(page, 0.2f, 0.82f, t);
    page.Process(t);
    // The selector still counts as the open one; it is the board that gets no place.
    EXPECT_EQ(tab.GetOpenSelector(), &detail);
    ExpectRectangle(RectangleOf(*tab.GetOptionsBoard()), {0, 0, 0, 0}, "no usable elements");
}

TEST_F(tab_test_c, AnElementNamingASelectorTheTabDoesNotHaveIsDeletedAfterItsMessage)
{
    // Same face and height as the Charset line of element.txt, so the elements share this font
    // object and its use count tells how many of them are alive.
    font_def_c definition("Serif", 13.0f);
    screen_font_c reference(definition, &renderer);
    // Only the reference holds the font before the page is built.
    ASSERT_EQ(reference.GetFont()->GetUseCount(), 1);
    any_menu_c page("options", &renderer, audio.get());
    const std::string shown = MakePage(
        page, Definition("AddOptionsElement Nowhere Stray \"" + dir.File("element.txt") + "\" text=3\n"));
    EXPECT_NE(shown.find("Options not found!"), std::string::npos) << shown;
    // The three elements of "Detail" hold the font; the stray element let it go with itself.
    EXPECT_EQ(reference.GetFont()->GetUseCount(), 4);
    EXPECT_EQ(ElementsOf(*TabOf(page).FindSelector("Detail")).size(), 3u);
    page.Clear();
    // Clearing the page deletes the elements, and each gives up its share of the font.
    EXPECT_EQ(reference.GetFont()->GetUseCount(), 1);
}

// String indexes outside the table in the tab's definition give the message a page gives for
// them, name the control of the record and leave its text empty.
TEST_F(tab_test_c, StringIndexesOutsideTheTableShowThePagesMessage)
{
    any_menu_c page("options", &renderer, audio.get());
    const std::string button = " \"" + dir.File("button.txt") + "\" ";
    // The table has the indexes 0 to 5, so 6 is just past the end, 40 far past it, and -1 and -2
    // lie before it. Button, tooltip, selector and element are each covered.
    const std::string shown = MakePage(
        page, Definition("ButtonControl Extra" + button + "x1=0 x2=0.2 y1=0 y2=0.04 text=6 tooltiptext=-1\n" +
                         "OptionsControl Quality" + button + "x1=0 x2=0.2 y1=0 y2=0.06 text=40\n" +
                         "AddOptionsElement Quality Best \"" + dir.File("element.txt") + "\" text=-2\n"));
    for (const char* expected :
         {"Extra - text=6 - String index out of range!",
          "Extra - tooltiptext=-1 - String index out of range!",
          "Quality - text=40 - String index out of range!", "Best - text=-2 - String index out of range!"})
        EXPECT_NE(shown.find(expected), std::string::npos) << expected << "\n" << shown;
    // The indexes inside the table gave no message.
    EXPECT_EQ(shown.find("Music"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Detail"), std::string::npos) << shown;
    tab_control_c& tab = TabOf(page);
    // The button exists in spite of its bad indexes; only its text is left empty.
    ASSERT_NE(tab.FindButton("Extra"), nullptr);
    EXPECT_STREQ(tab.FindButton("Extra")->GetCaption().c_str(), "");
    EXPECT_STREQ(tab.FindButton("Music")->GetCaption().c_str(), "Medium");
    hide_button_control_c* quality = tab.FindSelector("Quality");
    ASSERT_NE(quality, nullptr);
    EXPECT_STREQ(quality->prefix.c_str(), "");
    const std::vector<button_control_c*> elements = ElementsOf(*quality);
    // Guards the access to the first element below.
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_STREQ(elements[0]->GetCaption().c_str(), "");
}

// A release between two frames opens the tab by where the pointer is at the release, not by
// where it was at the last frame.
TEST_F(tab_test_c, AReleaseActsOnThePointerAtTheReleaseNotAtTheLastFrame)
{
    struct case_c
    {
        // Pointer heights seen by the last frame and at the release; the two cases swap them.
        float frameY, releaseY;
        bool open;
    };
    // The header spans y 0.8 .. 0.85.
    for (const case_c& test : {case_c{0.5f, 0.82f, true}, case_c{0.82f, 0.5f, false}})
    {
        // A new page for each case, so the second starts with a closed tab.
        any_menu_c page("options", &renderer, audio.get());
        MakePage(page, Definition());
        page.OnMouseMove(0.2f, test.frameY, 0, 0);
        page.Process(0.1f);
        // No frame follows, so the state kept from the last one is out of date when the release
        // comes.
        page.OnMouseMove(0.2f, test.releaseY, 0, 0);
        page.OnButtonPress();
        page.OnButtonRelease();
        EXPECT_EQ(TabOf(page).IsOpen(), test.open) << test.frameY << " to " << test.releaseY;
    }
}

TEST_F(tab_test_c, AClickedTabButtonComesBackOnceItsRangeHasPlayed)
{
    any_menu_c page("options", &renderer, audio.get());
    MakePage(page, Definition());
    tab_control_c& tab = TabOf(page);
    float t = Click(page, 0.2f, 0.82f, 0.0f);
    page.Process(t);
    button_control_c& sound_button = *tab.FindButton("Sound");
    // Worked out after the panel has been placed; on a closed tab both edges would be 0.
    const float sound_y = (sound_button.GetTop() + sound_button.GetBottom()) / 2.0f;
    page.OnMouseMove(0.2f, sound_y, 0, 0);
    page.Process(t);
    page.OnButtonRelease();
    // State 3 begins with the release itself, before a frame has run.
    EXPECT_EQ(sound_button.GetStateValue(), 3u);
    // The clip has played by then, and with the pointer still there the state falls back to 2, not
    // to 1.
    page.Process(t + 0.6f);
    EXPECT_EQ(sound_button.GetStateValue(), 2u);
    // A second click works only because the button has left state 3.
    page.OnButtonRelease();
    EXPECT_EQ(sound_button.GetStateValue(), 3u);
}

TEST_F(tab_test_c, SomeNamedButtonsAndSelectorsNeverComeUnderThePointer)
{
    // The same file and size for all six, so the name is the only thing in which they differ.
    const std::string button = " \"" + dir.File("button.txt") + "\" x1=0 x2=0.2 y1=0 y2=0.05\n";
    any_menu_c page("options", &renderer, audio.get());
    MakePage(page, Look() + "ButtonControl Kamikaze" + button + "ButtonControl Destruct" + button +
                       "ButtonControl Plain" + button + "OptionsControl Sensors" + button +
                       "OptionsControl BEHEVIOUR" + button + "OptionsControl Other" + button);
    tab_control_c& tab = TabOf(page);
    // Opens the panel without a click, which leaves the pointer out of the picture.
    page.ControlSetState("Options", std::uint8_t{1});
    // Places the stack, whose rectangles the loop reads to aim the pointer.
    page.Process(0.0f);
    struct case_c
    {
        button_control_c* control;
        std::uint32_t state;
    };
    // "Plain" and "Other" are there for comparison: they reach state 2, while the other four stay
    // at 1.
    const case_c cases[] = {
        {tab.FindButton("Kamikaze"), 1},  {tab.FindButton("Destruct"), 1},    {tab.FindButton("Plain"), 2},
        {tab.FindSelector("Sensors"), 1}, {tab.FindSelector("BEHEVIOUR"), 1}, {tab.FindSelector("Other"), 2},
    };
    float t = 0.1f;
    for (const case_c& test : cases)
    {
        page.OnMouseMove(0.2f, (test.control->GetTop() + test.control->GetBottom()) / 2.0f, 0, 0);
        // Moves the time on by 0.1 for each control, so the frames never run backwards.
        page.Process(t += 0.1f);
        EXPECT_EQ(test.control->GetStateValue(), test.state) << test.control->GetName().c_str();
    }
}

TEST_F(tab_test_c, StateDisablingAndTheCaption)
{
    any_menu_c page("options", &renderer, audio.get());
    MakePage(page, Definition());
    tab_control_c& tab = TabOf(page);
    EXPECT_EQ(tab.GetStateValue(), 1u);
    // True while enabled; the same reversed sense holds for the flag of ControlDisable and Disable
    // below.
    EXPECT_TRUE(tab.IsDisabled());
    EXPECT_EQ(tab.GetLook().borderScene->GetFirstFrame(), border_enabled);

    page.ControlSetState("Options", std::uint8_t{1});
    EXPECT_TRUE(tab.IsOpen());
    EXPECT_EQ(tab.GetLook().checkScene->GetFirstFrame(), check_on);
    page.ControlDisable("Options", false);
    EXPECT_EQ(tab.GetStateValue(), 0u);
    EXPECT_FALSE(tab.IsDisabled());
    EXPECT_EQ(tab.GetLook().borderScene->GetFirstFrame(), border_disabled);
    // The disabled look takes over the check scene although the tab is still open.
    EXPECT_EQ(tab.GetLook().checkScene->GetFirstFrame(), check_disabled);
    // Disabled, the header takes no clicks.
    page.OnMouseMove(0.2f, 0.7f, 0, 0);
    page.Process(1.0f);
    page.OnButtonRelease();
    EXPECT_TRUE(tab.IsOpen());
    EXPECT_EQ(tab.GetStateValue(), 0u);
    page.ControlDisable("Options", true);
    // Enabling brings back the look of the open state, which was kept while disabled.
    EXPECT_EQ(tab.GetLook().checkScene->GetFirstFrame(), check_on);
    // The typed zero picks the call that takes a number; a bare 0 could also be read as a null
    // pointer for the one that takes a menu_ret_c.
    page.ControlSetState("Options", std::uint8_t{0});
    EXPECT_EQ(tab.GetLook().checkScene->GetFirstFrame(), check_off);

    // The caption at the header's corner, with the fade as transparency, halved while disabled.
    for (bool disabled : {false, true})
    {
        tab.Disable(!disabled);
        tab.SetFade(0.5f);
        page.Process(2.0f);
        // Draws the same text with a font of the same definition, so the expected arguments come
        // from the renderer's own record and need not be written out.
        screen_font_c reference(font_def_c("Sans", 20.0f), &renderer);
        renderer.ClearCalls();
        reference.DrawText(0.11f, 0.8f, "Options", vector3_c{1.0f, 0.5f, 0.0f}, disabled ? 0.25f : 0.5f, 0);
        const std::string expected = renderer.GetCalls("DrawText").at(0).arguments;
        renderer.ClearCalls();
        tab.Render();
        // Exactly one text: a closed tab draws its header caption and none from the panel.
        ASSERT_EQ(renderer.GetCalls("DrawText").size(), 1u);
        EXPECT_EQ(renderer.GetCalls("DrawText")[0].arguments, expected) << disabled;
    }

    sound.Clear();
    page.SetVolume(-6.0f);
    // -6 dB is -600 in DirectSound's hundredths of a decibel.
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::SetVolume(-600").size(), 3u);
}

TEST_F(tab_test_c, MissingPlacementAndUnknownFilesThrow)
{
    const std::string tab = Write("tab.txt", Look());
    // Each leaves out one value: the height, the width, then the left edge.
    for (const char* placement : {"x=0.1 y=0.8 w=0.2", "x=0.1 y=0.8 h=0.05", "y=0.8 w=0.2 h=0.05"})
    {
        // Each placement gets a page of its own, so nothing from a failed script carries over.
        any_menu_c page("options", &renderer, nullptr);
        const std::string script =
            Write("page.txt", "TabControl Options \"" + tab + "\" " + std::string(placement) + "\n");
        EXPECT_THROW(page.ExecuteScriptStep(script.c_str(), 0), file_error_c) << placement;
    }
    any_menu_c page("options", &renderer, nullptr);
    // The element has no definition file. The page line itself is complete, so the error must come
    // from reading the tab's file.
    const std::string broken = Write("broken.txt", "AddOptionsElement Detail Low\n");
    const std::string script = Write("page.txt", "TabControl Options \"" + broken + "\" x=0 y=0 w=1 h=1\n");
    EXPECT_THROW(page.ExecuteScriptStep(script.c_str(), 0), file_error_c);
}
} // namespace
