/*
 * Tests a menu page from its script to the values the game reads. A script is written to the
 * temporary folder, run whole or record by record, and turned into controls, string indexes and
 * dialog chains. After that, pointer and button events go in through the page, Process advances
 * the time and takes a snapshot of the control states, and the reading calls answer from that
 * snapshot. An event therefore shows in the reported state after the next Process. Messages for
 * bad records are captured from stderr, while damaged files are expected as exceptions naming the
 * file at fault.
 */
#include "menu/menu_page.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/path.h"
#include "base/script.h"
#include "engine/scene.h"
#include "menu/board_control.h"
#include "menu/button_control.h"
#include "menu/check_box_control.h"
#include "menu/combo_box_control.h"
#include "menu/drag_control.h"
#include "menu/gfx_button_control.h"
#include "menu/list_box_control.h"
#include "menu/progress_bar_control.h"
#include "menu/slider_control.h"
#include "menu/tab_control.h"
#include "menu/tests/menu_fixture.h"
#include "menu/tests/placed_access.h"
#include "menu/text_box_control.h"
#include "menu/text_window_control.h"

namespace
{
// Adds a string table to the shared button definition and renderer, plus helpers that run a
// script, find a button and advance one frame. The pages themselves are made inside each test, so
// no page state passes from one to another.
class page_test_c : public menu_fixture_c
{
protected:
    void SetUp() override
    {
        menu_fixture_c::SetUp();
        // Blank lines, including one holding just a space, get no index, and the leading spaces of
        // "  Quit" are dropped. That leaves five strings: 0 Start, 1 Quit, 2 Credits, 3 High
        // scores, 4 Resolution. The expected captions and the "holds 5 strings" messages depend on
        // this order and count.
        Write("strings.txt", "Start\n\n  Quit\nCredits\n \nHigh scores\nResolution\n");
    }

    std::string Strings() const { return "StringTableFile \"" + dir.File("strings.txt") + "\"\n"; }
    // Runs a whole page script and captures what it shows.
    std::string Run(any_menu_c& _page, const std::string& _script)
    {
        const std::string path = Write("page.txt", _script);
        testing::internal::CaptureStderr();
        // A count of 0 means all records in one call, so the progress has to be 1 at once. A
        // script that throws leaves this helper before the captured text is fetched, so the tests
        // for damaged files call the page directly.
        EXPECT_EQ(_page.ExecuteScriptStep(path.c_str(), 0), 1.0f);
        return testing::internal::GetCapturedStderr();
    }
    button_control_c* ButtonOf(any_menu_c& _page, const char* _name)
    {
        // Null stands for two things here: no control of that name, or a control of another kind.
        // Tests that could meet either assert on the pointer first.
        return dynamic_cast<button_control_c*>(_page.FindControl(_name));
    }
    std::uint32_t Frame(any_menu_c& _page, float _time, const char* _name)
    {
        // Process has to come before the read, because the state number is looked up in the
        // snapshot that Process takes. Read the other way round, each value would be one frame
        // old.
        _page.Process(_time);
        return _page.ControlGetStateNumber(_name);
    }
};

TEST_F(page_test_c, StepsOneRecordAtATimeAndFinishesInTheCallOfTheLastRecord)
{
    any_menu_c page("main", &renderer, nullptr);
    const std::string path = Write("page.txt", Strings() + Button("Startgame") + Button("quit"));
    std::vector<float> progress;
    for (int i = 0; i < 3; ++i)
        progress.push_back(page.ExecuteScriptStep(path.c_str(), 1));
    EXPECT_LT(progress[0], 1.0f);
    EXPECT_LT(progress[1], 1.0f);
    EXPECT_LE(progress[0], progress[1]);
    // The third of three calls returns 1 itself. A caller looping until 1 needs no further call to
    // find out that the script has ended, and the script is released in that same call.
    EXPECT_EQ(progress[2], 1.0f);
    EXPECT_FALSE(page.HasScript());
    // The closing Process(0) took the first snapshot.
    EXPECT_EQ(page.GetStates().GetCount(), 2u);
    EXPECT_EQ(page.GetPageTime(), 0.0f);
    EXPECT_EQ(page.GetControls().GetCount(), 2u);
}

TEST_F(page_test_c, RectangleFormsAndTheirPrecedence)
{
    any_menu_c page("main", &renderer, nullptr);
    Run(page, Button("corner", "x=0.1 y=0.2 w=0.3 h=0.1") + Button("edges", "x1=0.1 x2=0.5 y1=0.6 y2=0.7") +
                  Button("both", "x=0.1 y=0.2 w=0.3 h=0.1 x1=0.5 x2=0.6 y1=0.7 y2=0.8") +
                  Button("partial", "x=0.1 y=0.2 w=0.3") + Button("none"));
    struct case_c
    {
        const char* name;
        std::array<float, 4> rectangle;
    };
    // Rectangles are listed as left, top, right, bottom. The corner form adds its size: 0.1 + 0.3
    // = 0.4 and 0.2 + 0.1 = 0.3. When both forms are complete the edges win, and a form lacking
    // one value ("partial" has no h) is dropped whole, leaving zeros instead of a half-set
    // rectangle.
    const case_c cases[] = {
        {"corner", {0.1f, 0.2f, 0.4f, 0.3f}}, {"edges", {0.1f, 0.6f, 0.5f, 0.7f}},
        {"both", {0.5f, 0.7f, 0.6f, 0.8f}},   {"partial", {0.0f, 0.0f, 0.0f, 0.0f}},
        {"none", {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const case_c& test : cases)
    {
        button_control_c* button = ButtonOf(page, test.name);
        ASSERT_NE(button, nullptr) << test.name;
        EXPECT_FLOAT_EQ(button->GetLeft(), test.rectangle[0]) << test.name;
        EXPECT_FLOAT_EQ(button->GetTop(), test.rectangle[1]) << test.name;
        EXPECT_FLOAT_EQ(button->GetRight(), test.rectangle[2]) << test.name;
        EXPECT_FLOAT_EQ(button->GetBottom(), test.rectangle[3]) << test.name;
    }
    // The closing Process(0) placed each scene.
    EXPECT_FLOAT_EQ(ButtonOf(page, "corner")->GetScene()->GetViewportY(), 0.2f);
}

TEST_F(page_test_c, TextIndexesPickNonBlankLinesAndIndexesOutsideTheTableAreRefused)
{
    any_menu_c page("main", &renderer, nullptr);
    std::string shown = Run(page, Strings() + Button("a", "text=3 tooltiptext=0") + Button("b", "text=9") +
                                      Button("c", "tooltiptext=-2") + Button("d"));
    // Index 3 counts non-blank lines. Counted over the raw lines of the file, it would give
    // "Credits".
    EXPECT_STREQ(ButtonOf(page, "a")->GetCaption().c_str(), "High scores");
    EXPECT_STREQ(ButtonOf(page, "b")->GetCaption().c_str(), "");
    EXPECT_STREQ(ButtonOf(page, "d")->GetCaption().c_str(), "");
    // The messages name the table's file and what it holds.
    const std::string table = " (string table \"" + dir.File("strings.txt") + "\" holds 5 strings)";
    EXPECT_NE(shown.find("b - text=9 - String index out of range!" + table), std::string::npos) << shown;
    EXPECT_NE(shown.find("c - tooltiptext=-2 - String index out of range!" + table), std::string::npos)
        << shown;

    // The tool tip shows under the pointer, by index.
    page.OnMouseMove(0.0f, 0.0f, 0, 0);
    EXPECT_EQ(ButtonOf(page, "a")->GetToolTipText(), nullptr);
}

// Whatever is wrong with a page's string table file, the page is made and its buttons act without
// their captions. A file that cannot be read is said once, naming it; every index the table lacks
// names the file and what it holds.
TEST_F(page_test_c, ADamagedStringTableIsNamedAndItsCaptionlessButtonsStillClick)
{
    // A folder under the table's name exists but cannot be read as a file, which separates "not
    // readable" from "not there". Both have to lead to the same message.
    std::filesystem::create_directory(dir.File("folder.txt"));
    struct case_c
    {
        const char* name;
        // The bytes of the file, written when given.
        std::optional<std::string> bytes;
        // The file the page script names; none: the page reads no string table.
        const char* file;
        // True where the file cannot be read at all. An empty or damaged file that can be read is
        // false here: it gives few or no strings and must not raise the unreadable message.
        bool unreadable;
        // The wording expected inside the index messages, with "1 string" in the singular. Null
        // goes with a page that names no table and gets a different sentence.
        const char* holds;
    };
    // The random bytes need an explicit length, since a string built from the literal alone would
    // stop at its zero byte. The single byte without a line end still counts as one string.
    const case_c cases[] = {
        {"empty", std::string(), "table.txt", false, "holds 0 strings"},
        {"one byte", std::string("x"), "table.txt", false, "holds 1 string"},
        {"random bytes", std::string("\x8f\xc3\0zz\n\xff\xfe\r\n", 9), "table.txt", false, "holds 2 strings"},
        {"missing", std::nullopt, "absent.txt", true, "holds 0 strings"},
        {"a folder", std::nullopt, "folder.txt", true, "holds 0 strings"},
        {"no table at all", std::nullopt, nullptr, false, nullptr},
    };
    for (const case_c& test : cases)
    {
        // Binary mode keeps the platform from translating line ends, so the file holds exactly the
        // bytes of the case. The cases without bytes name a different file or none, so what an
        // earlier case left in table.txt does not reach them.
        if (test.bytes)
            std::ofstream(dir.File("table.txt"), std::ios::binary) << *test.bytes;
        const std::string path = test.file ? dir.File(test.file) : "";
        const std::string record = test.file ? "StringTableFile \"" + path + "\"\n" : "";
        any_menu_c page("main", &renderer, nullptr);
        const std::string shown =
            Run(page, record + Button("quit", "x=0.1 y=0.1 w=0.2 h=0.1 text=4 tooltiptext=9"));

        const std::string unreadable = "Can't read string table file \"" + path + "\"";
        const std::size_t said = shown.find(unreadable);
        // Compares both ways: the message must appear for an unreadable file and must be absent
        // for the others.
        EXPECT_EQ(said != std::string::npos, test.unreadable) << test.name << "\n" << shown;
        if (said != std::string::npos)
        {
            // The first and the last occurrence being the same place proves that the message was
            // shown once, even though two indexes were looked up in the missing table.
            EXPECT_EQ(said, shown.rfind(unreadable)) << test.name << "\n" << shown;
            EXPECT_NE(shown.find("menu page main goes on without its texts", said), std::string::npos)
                << test.name << "\n"
                << shown;
        }
        // A file that was named but could not be read is still given by its path with 0 strings.
        // Just the page without any StringTableFile record gets the sentence without a path.
        const std::string table = test.file ? "(string table \"" + path + "\" " + test.holds + ")"
                                            : std::string("(no string table file was read: 0 strings)");
        for (const char* index : {"text=4", "tooltiptext=9"})
            EXPECT_NE(shown.find(std::string("quit - ") + index + " - String index out of range! " + table),
                      std::string::npos)
                << test.name << "\n"
                << shown;

        // No caption, no tool tip, and the button clicks as any other.
        button_control_c* quit = ButtonOf(page, "quit");
        ASSERT_NE(quit, nullptr) << test.name;
        EXPECT_STREQ(quit->GetCaption().c_str(), "") << test.name;
        // The button covers 0.1 to 0.3 across and 0.1 to 0.2 down, so (0.2, 0.15) is inside it.
        // The following null tool tip thus comes from the refused index, not from a pointer that
        // missed.
        page.OnMouseMove(0.2f, 0.15f, 0, 0);
        EXPECT_EQ(Frame(page, 0.1f, "quit"), 0u) << test.name;
        EXPECT_EQ(quit->GetToolTipText(), nullptr) << test.name;
        page.OnButtonPress();
        page.OnButtonRelease();
        std::vector<std::uint32_t> reported;
        for (float t : {0.2f, 0.6f, 0.7f})
            reported.push_back(Frame(page, t, "quit"));
        // The usual sequence of a click: 1 while the action plays, 2 in one frame when it is over,
        // then 0. A refused caption must not change it.
        EXPECT_EQ(reported, (std::vector<std::uint32_t>{1, 2, 0})) << test.name;
    }
}

TEST_F(page_test_c, RecordsNamingMissingControlsShowTheirMessage)
{
    any_menu_c page("main", &renderer, nullptr);
    std::string shown =
        Run(page, Strings() + Button("Startgame") + "AddItem nothing 1\nDisable nothing\n" +
                      "AddItemToDragSquare thing square\nAddItem Startgame 1\nAddItem Startgame 40\n"
                      "AddItem Startgame 3e9\nAddItem Startgame -1e10\nAddItem Startgame nan\n"
                      "Disable Startgame\nUnknownControl x y\n");
    EXPECT_NE(shown.find("Additem - nzla nazwa kontrolik!"), std::string::npos);
    EXPECT_NE(shown.find("Disable - nzla nazwa kontrolik!"), std::string::npos);
    EXPECT_NE(shown.find("thing - item Not found - (AddItemToDragSquare)"), std::string::npos);
    EXPECT_NE(shown.find("square - Square Not found - (AddItemToDragSquare)"), std::string::npos);
    // A button has no items: the base's message, once (index 40 is refused before).
    EXPECT_NE(shown.find("Nieprawidlowa nazwa kontroliki w additem"), std::string::npos);
    // Finding the same position from both ends shows that one AddItem out of five reached the
    // button: index 1, which the table has. The other four were refused by the page before the
    // control was asked.
    EXPECT_EQ(shown.find("Nieprawidlowa nazwa kontroliki w additem"),
              shown.rfind("Nieprawidlowa nazwa kontroliki w additem"));
    const std::string table = " (string table \"" + dir.File("strings.txt") + "\" holds 5 strings)";
    EXPECT_NE(shown.find("Startgame - AddItem 40 - String index out of range!" + table), std::string::npos)
        << shown;
    // Numbers beyond the range of an index, or none, name no entry either.
    for (const char* index : {"3e9", "-1e10", "nan"})
        EXPECT_NE(
            shown.find(std::string("Startgame - AddItem ") + index + " - String index out of range!" + table),
            std::string::npos)
            << index << "\n"
            << shown;
    EXPECT_EQ(ButtonOf(page, "Startgame")->GetStateValue(), 0u);
}

// Every failure of a page script is a file error naming the file at fault: the page script when a
// record lacks a token or its last line was cut (the name it read there may be cut: it is the
// reason), a control's definition when one of its records lacks a parameter or its own last line
// was cut, and a named file that is not there when the line naming it is whole.
TEST_F(page_test_c, EachFailureNamesTheFileAtFault)
{
    const std::string absent = dir.File("absent.txt");
    // The front part of "button.txt", as a script cut off in the middle of a path would leave it.
    // No file of this name exists in the folder.
    const std::string cut_path = dir.File("butto");
    // The file shell names a file by its folded path.
    auto folded = [](const std::string& _path) { return std::string(MakeFullPath(_path.c_str()).c_str()); };
    const std::string body = Body();
    struct case_c
    {
        std::string page;
        // A definition file "def.txt" the page's button record names, when not empty.
        std::string definition;
        // The file name the exception must carry. Opening errors carry the folded path, while
        // errors about the content of a page script or definition carry the path as it was given,
        // hence the mix of folded and plain names in the table.
        std::string failed;
        // Compared as a prefix of the message, so the part worded by the system can vary. An empty
        // reason matches any message.
        std::string reason;
    };
    const std::string page = dir.File("page.txt"), definition = dir.File("def.txt");
    const std::string use_definition = "ButtonControl b " + definition + " x=0 y=0 w=1 h=1";
    // What decides is whether the last line ends in a line feed. "ButtonControl b absent.txt" with
    // one blames absent.txt, since the name was read whole. A cut name without one blames the page
    // script, and the name that failed to open moves into the reason. The same holds one level
    // down, where a definition ending in "BodyFile .../bo" is itself at fault.
    const case_c cases[] = {
        {"ButtonControl lonely\n", "", page, "ButtonControl 2: Parameter not found!"},
        {"ButtonControl lonely", "", page, "ButtonControl 2: Parameter not found!"},
        {Button("ok") + "ButtonControl b " + cut_path, "", page, folded(cut_path) + ": "},
        {Button("ok") + "ButtonControl b " + dir.File("buttons"), "", page,
         folded(dir.File("buttons")) + ": "},
        {Button("ok") + "ButtonControl b " + absent + "\n", "", folded(absent), ""},
        {use_definition + "\n", body + "Charset", definition, "Charset "},
        {use_definition + "\n", body + "Charset name=Sans height=20\n", definition,
         "Charset bold: Parameter not found!"},
        {use_definition, body + "Charset", definition, "Charset "},
        {use_definition, ";", definition, "No button records in the definition!"},
        {use_definition + "\n", "BodyFile " + dir.File("bo"), definition, folded(dir.File("bo")) + ": "},
        {use_definition + "\n", "BodyFile " + absent + "\n", folded(absent), ""},
        {"ToolTip " + definition + "\n", "Time delay=1\n", definition, "Time fadein: Parameter not found!"},
    };
    // Makes the cut name "buttons" match something that exists but is not a file. The page script
    // is still the one to blame, so the rule cannot rest on the name being absent.
    std::filesystem::create_directory(dir.File("buttons"));
    for (const case_c& test : cases)
    {
        SCOPED_TRACE(test.page + " / " + test.definition);
        Write("page.txt", test.page);
        // The cases with an empty definition do not name def.txt, so the copy left by an earlier
        // case does no harm to them.
        if (!test.definition.empty())
            Write("def.txt", test.definition);
        any_menu_c menu("main", &renderer, nullptr);
        // EXPECT_THROW would check the type alone, and here the file name and the reason matter
        // too. Another exception type passes this handler and fails the test through the
        // framework.
        try
        {
            menu.ExecuteScriptStep(page.c_str(), 0);
            ADD_FAILURE() << "loaded";
        }
        catch (const file_error_c& error)
        {
            EXPECT_EQ(error.GetFileName().c_str(), test.failed);
            EXPECT_EQ(std::string(error.what()).substr(0, test.reason.size()), test.reason) << error.what();
        }
    }
    // The page script itself being absent is reported with the same exception type as a file named
    // inside it.
    any_menu_c third("main", &renderer, nullptr);
    EXPECT_THROW(third.ExecuteScriptStep(absent.c_str(), 0), file_error_c);
}

// A page script without a record (an empty file, or only blank lines) is a damaged file, whether
// it runs at once, a record a step, or as a dialog chain's page.
TEST_F(page_test_c, AScriptWithoutRecordsIsADamagedFile)
{
    const std::string empty = Write("empty_page.txt", "");
    const std::string blank = Write("blank_page.txt", "\n  \n\t\n");
    // The outer script is sound and has a record before the chain, so the error can come from the
    // empty inner page alone and must name that file.
    const std::string chained =
        Write("chained.txt", Button("ok") + "AddDialogChain more sure \"" + empty + "\"\n");
    struct case_c
    {
        std::string script, failed;
        std::uint32_t count;
    };
    for (const case_c& test : {case_c{empty, empty, 0}, case_c{empty, empty, 1}, case_c{blank, blank, 0},
                               case_c{blank, blank, 1}, case_c{chained, empty, 0}})
    {
        any_menu_c page("main", &renderer, nullptr);
        try
        {
            page.ExecuteScriptStep(test.script.c_str(), test.count);
            ADD_FAILURE() << test.script << " loaded";
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Empty page script!") << test.script;
            EXPECT_EQ(error.GetFileName().c_str(), test.failed) << test.script;
        }
        // When the page's own script failed, the page must not keep it, or it would seem to be
        // still loading. In the chained case the failing script belongs to the inner page, so
        // nothing is asserted about the outer one.
        if (test.script == test.failed)
        {
            EXPECT_FALSE(page.HasScript()) << test.script;
        }
    }
}

TEST_F(page_test_c, EachControlRecordMakesItsKindAndReadsWhatItsRowGives)
{
    // Every record offers a rectangle, a position, a placement, both indexes (outside the table, so
    // that each one read shows its message) and a text file; each kind takes what its row reads.
    const std::string empty = Write("empty.txt", "");
    // List and combo boxes get a definition with a character set and a slider file, where the
    // other kinds make do with an empty one. The inner Write runs while the text is being built,
    // so slider.txt exists before the file that names it.
    const std::string boxed = Write(
        "boxed.txt", "Charset name=Sans height=20 bold=0 italic=0 underline=0 strikeout=0 antialiasing=0\n"
                     "SliderFile \"" +
                         Write("slider.txt", "") + "\"\n");
    Write("help.txt", "Some help.\n");
    // Powers of two, so that a case can combine them with | and test each with &. The first three
    // differ in what is kept: a rectangle as four edges, a position as x and y, a placement as x,
    // y, width and height. The last flag is about order: the tool tip index is read before the
    // text index.
    enum reads_e
    {
        reads_rectangle = 1,
        reads_position = 2,
        reads_placement = 4,
        reads_text = 8,
        reads_tool_tip = 16,
        reads_text_file = 32,
        tool_tip_first = 64,
    };
    struct case_c
    {
        const char* keyword;
        std::string definition;
        // A lambda without captures converts to this plain function pointer, so each case can
        // carry its own cast.
        bool (*is_kind)(any_menu_control_c*);
        int reads;
    };
    const case_c cases[] = {
        {"ButtonControl", dir.File("button.txt"),
         [](any_menu_control_c* _c) { return dynamic_cast<button_control_c*>(_c) != nullptr; },
         reads_rectangle | reads_text | reads_tool_tip | tool_tip_first},
        {"TabControl", empty,
         [](any_menu_control_c* _c) { return dynamic_cast<tab_control_c*>(_c) != nullptr; },
         reads_placement | reads_text | reads_tool_tip},
        {"CheckBoxControl", empty,
         [](any_menu_control_c* _c) { return dynamic_cast<check_box_control_c*>(_c) != nullptr; },
         reads_position | reads_text | reads_tool_tip},
        {"TextBoxControl", empty,
         [](any_menu_control_c* _c) { return dynamic_cast<text_box_control_c*>(_c) != nullptr; },
         reads_rectangle | reads_text | reads_tool_tip},
        {"DragItemControl", empty,
         [](any_menu_control_c* _c) { return dynamic_cast<drag_item_control_c*>(_c) != nullptr; },
         reads_rectangle},
        {"DragSquareControl", empty,
         [](any_menu_control_c* _c) { return dynamic_cast<drag_square_control_c*>(_c) != nullptr; },
         reads_rectangle},
        {"GfxButtonControl", empty,
         [](any_menu_control_c* _c) { return dynamic_cast<gfx_button_control_c*>(_c) != nullptr; },
         reads_tool_tip},
        {"TextWindowControl", empty,
         [](any_menu_control_c* _c) { return dynamic_cast<text_window_control_c*>(_c) != nullptr; },
         reads_rectangle | reads_text_file},
        {"ProgressBarControl", empty,
         [](any_menu_control_c* _c) { return dynamic_cast<progress_bar_control_c*>(_c) != nullptr; },
         reads_rectangle},
        {"BoardControl", empty,
         [](any_menu_control_c* _c) { return dynamic_cast<board_control_c*>(_c) != nullptr; }, 0},
        {"SliderControl", empty,
         [](any_menu_control_c* _c)
         {
             auto* slider = dynamic_cast<slider_control_c*>(_c);
             // The direction is checked as well as the type, so that a horizontal slider made for
             // the vertical keyword fails even if the cast accepts it.
             return slider != nullptr && slider->IsVertical();
         },
         reads_rectangle | reads_tool_tip},
        {"SliderHorizontalControl", empty,
         [](any_menu_control_c* _c) { return dynamic_cast<slider_horizontal_control_c*>(_c) != nullptr; },
         reads_rectangle | reads_tool_tip},
        {"ListBoxControl", boxed,
         [](any_menu_control_c* _c) { return dynamic_cast<list_box_control_c*>(_c) != nullptr; },
         reads_rectangle | reads_tool_tip},
        {"ComboBoxControl", boxed,
         [](any_menu_control_c* _c) { return dynamic_cast<combo_box_control_c*>(_c) != nullptr; },
         reads_rectangle | reads_tool_tip},
    };
    for (const case_c& test : cases)
    {
        any_menu_c page("main", &renderer, nullptr);
        const std::string shown =
            Run(page, Strings() + test.keyword + " it \"" + test.definition +
                          "\" x=0.1 y=0.2 w=0.3 h=0.1 text=40 tooltiptext=41 TextFile=\"" +
                          dir.File("help.txt") + "\"\n");
        any_menu_control_c* control = page.FindControl("it");
        ASSERT_NE(control, nullptr) << test.keyword;
        EXPECT_TRUE(test.is_kind(control)) << test.keyword;
        // A control's own tooltiptext must not create the page's tool tip object, which has a
        // record of its own.
        EXPECT_EQ(page.GetToolTip(), nullptr) << test.keyword;

        // The record gives 40 for the text and 41 for the tool tip, both outside the table of
        // five. Each index that is read leaves its own message, and each one ignored leaves none,
        // so the output shows what the kind's record handling takes.
        const std::size_t text = shown.find("it - text=40 - String index out of range!");
        const std::size_t tool_tip = shown.find("it - tooltiptext=41 - String index out of range!");
        EXPECT_EQ(text != std::string::npos, (test.reads & reads_text) != 0) << test.keyword << "\n" << shown;
        EXPECT_EQ(tool_tip != std::string::npos, (test.reads & reads_tool_tip) != 0) << test.keyword << "\n"
                                                                                     << shown;
        if (text != std::string::npos && tool_tip != std::string::npos)
        {
            // The position in the captured output gives the order of reading. It can be compared
            // just for kinds that read both indexes; among these, ButtonControl is the one
            // expected to take the tool tip first.
            EXPECT_EQ(tool_tip < text, (test.reads & tool_tip_first) != 0) << test.keyword << "\n" << shown;
        }

        // Kinds outside this base class are passed over. A placed kind whose record takes no
        // rectangle must stay at 0, otherwise the bottom edge is 0.2 + 0.1 = 0.3.
        if (auto* placed = dynamic_cast<placed_control_c*>(control))
        {
            const bool placed_by_record = (test.reads & reads_rectangle) != 0;
            EXPECT_FLOAT_EQ(placed->GetLeft(), placed_by_record ? 0.1f : 0.0f) << test.keyword;
            EXPECT_FLOAT_EQ(placed->GetBottom(), placed_by_record ? 0.3f : 0.0f) << test.keyword;
        }
        if (test.reads & reads_position)
        {
            EXPECT_FLOAT_EQ(dynamic_cast<check_box_control_c*>(control)->GetX(), 0.1f);
            EXPECT_FLOAT_EQ(dynamic_cast<check_box_control_c*>(control)->GetY(), 0.2f);
        }
        if (test.reads & reads_placement)
        {
            const auto* tab = dynamic_cast<tab_control_c*>(control);
            EXPECT_FLOAT_EQ(tab->GetLeft(), 0.1f);
            EXPECT_FLOAT_EQ(tab->GetTop(), 0.2f);
            // The tab keeps the width as given, 0.3. Stored as a right edge it would be 0.4.
            EXPECT_FLOAT_EQ(tab->GetWidth(), 0.3f);
            EXPECT_FLOAT_EQ(tab->GetHeight(), 0.1f);
        }
        if (test.reads & reads_text_file)
        {
            EXPECT_FALSE(dynamic_cast<text_window_control_c*>(control)->GetLines().empty());
        }
    }
}

TEST_F(page_test_c, ADialogChainRunsItsPageScriptWholeAndHidesIt)
{
    const std::string chain_script =
        Write("chain.txt", Strings() + Button("ok", "x=0.1 y=0.1 w=0.2 h=0.1 text=1"));
    any_menu_c page("main", &renderer, nullptr);
    Run(page, Button("Startgame") + "AddDialogChain confirm sure \"" + chain_script + "\"\n" +
                  "AddDialogChain CONFIRM again \"" + chain_script + "\"\n");
    // "confirm" and "CONFIRM" are one chain, since names are compared without regard to case. The
    // second record adds a page to it instead of opening another chain.
    ASSERT_EQ(page.GetDialogChains().GetCount(), 1u);
    dialog_chain_c* chain = page.GetDialogChains().GetHead();
    ASSERT_EQ(chain->pages.GetCount(), 2u);
    any_menu_c* sure = chain->pages.GetHead();
    EXPECT_STREQ(sure->GetName().c_str(), "sure");
    EXPECT_FALSE(sure->IsVisible());
    // The outer script ran at once, and the inner one ended inside the AddDialogChain record. A
    // chain page is not left half loaded for later steps.
    EXPECT_FALSE(sure->HasScript());
    EXPECT_STREQ(ButtonOf(*sure, "ok")->GetCaption().c_str(), "Quit");
    // The inner page had its own closing Process, so the game can read its button's state although
    // the page is hidden.
    EXPECT_EQ(sure->GetStates().GetCount(), 1u);

    // Chain pages follow the page's fade.
    page.SetFade(0.5f);
    EXPECT_EQ(ButtonOf(*sure, "ok")->GetFade(), 0.5f);
}

TEST_F(page_test_c, APageScriptThatChainsItselfThrowsInsteadOfRecursingForever)
{
    const std::string path = dir.File("self.txt");
    // The path is taken before the file is written, which lets the script name itself. Each level
    // would load the same file again, so a limit on the nesting is what ends it.
    Write("self.txt", Button("ok") + "AddDialogChain again self \"" + path + "\"\n");
    any_menu_c page("main", &renderer, nullptr);
    try
    {
        page.ExecuteScriptStep(path.c_str(), 0);
        ADD_FAILURE() << "no error";
    }
    catch (const file_error_c& error)
    {
        EXPECT_EQ(error.what(), "AddDialogChain " + path + ": Dialog chains nest too deep!");
        EXPECT_EQ(error.GetFileName().c_str(), path);
    }
}

TEST_F(page_test_c, TheGameReadsTheSnapshotOfTheLastProcess)
{
    any_menu_c page("main", &renderer, nullptr);
    Run(page, Button("Startgame", "x=0.1 y=0.1 w=0.2 h=0.1"));
    // A second script that has not ended yet adds a control after the last Process.
    const std::string more = Write("more.txt", Button("late", "x=0.5 y=0.5 w=0.1 h=0.1") + Button("later"));
    // One of two records runs, so the script stays open and its closing Process does not happen.
    // "late" is already among the controls but not yet in the snapshot, which is the gap this test
    // looks into.
    EXPECT_LT(page.ExecuteScriptStep(more.c_str(), 1), 1.0f);
    EXPECT_NE(page.FindControl("late"), nullptr);
    menu_ret_c ret;
    // Any value other than 0 would do. It tells a record left untouched from one that was
    // overwritten with an empty state.
    ret.state = 7;
    testing::internal::CaptureStderr();
    page.ControlGetState("late", ret);
    // The form returning a number has no record to leave alone, so it answers 0 for a name the
    // snapshot lacks.
    EXPECT_EQ(page.ControlGetStateNumber("LATE"), 0u);
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ret.state, 7u); // left as it was
    EXPECT_NE(
        shown.find("late Not found! - void any_menu_c::ControlGetState(char *ControlName, menu_ret_c &Ret)"),
        std::string::npos);
    page.Process(0.1f);
    testing::internal::CaptureStderr();
    page.ControlGetState("late", ret);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The 7 is gone: after a Process the control is in the snapshot, and its state is copied over
    // the caller's record without a message.
    EXPECT_EQ(ret.state, 0u);
}

TEST_F(page_test_c, AClickThroughThePageIsReportedInExactlyOneFrame)
{
    any_menu_c page("main", &renderer, nullptr);
    Run(page, Button("Startgame", "x=0.1 y=0.1 w=0.2 h=0.1"));
    page.OnMouseMove(0.2f, 0.15f, 0, 0);
    EXPECT_EQ(Frame(page, 0.1f, "Startgame"), 0u);
    page.OnButtonPress();
    page.OnButtonRelease();
    std::vector<std::uint32_t> reported;
    for (float t : {0.2f, 0.5f, 0.6f, 0.7f, 0.8f})
        reported.push_back(Frame(page, t, "Startgame"));
    // The action lasts 0.5 s and counts from the time of the last Process before the click, 0.1,
    // not from the next frame at 0.2. It therefore still runs at 0.5 and is over at 0.6. The 2
    // lasts one frame, so a game that skips reading a frame can miss the click.
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{1, 1, 2, 0, 0}));
    // Input is stamped with the page time at which it arrived. The five later frames brought no
    // input and leave it at 0.1.
    EXPECT_EQ(page.GetLastInputTime(), 0.1f);
}

TEST_F(page_test_c, AHiddenPageIgnoresInputAndDrawsNothingButStillProcesses)
{
    any_menu_c page("main", &renderer, nullptr);
    Run(page, Button("Startgame", "x=0.1 y=0.1 w=0.2 h=0.1"));
    page.Show(false);
    EXPECT_FALSE(page.IsVisible());
    page.OnMouseMove(0.2f, 0.15f, 0, 0);
    // The pointer stayed at -1, so the move was stopped at the page and did not reach the button.
    EXPECT_EQ(placed_access_c::PointerX(*ButtonOf(page, "Startgame")), -1.0f);
    page.Process(1.0f);
    // Time still reaches the controls of a hidden page, so they do not see a large jump when the
    // page is shown again.
    EXPECT_EQ(ButtonOf(page, "Startgame")->GetNow(), 1.0f);
    renderer.ClearCalls();
    page.Render();
    EXPECT_TRUE(renderer.GetCalls().empty());

    page.Show(true);
    page.Render();
    const std::vector<std::string> names = renderer.GetCallNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(renderer.GetCalls("ClearViewport").at(0).arguments, "(0, 0, 0), 0, false, true, false");
}

TEST_F(page_test_c, AnOpenControlHoldingThePointerTakesItAlone)
{
    any_menu_c page("main", &renderer, nullptr);
    // The two buttons overlap between 0.25 and 0.3. The pointer positions below are chosen around
    // that strip: 0.15 is in "a" alone, 0.4 in "b" alone, 0.27 and 0.28 in both.
    Run(page, Button("a", "x1=0.1 x2=0.3 y1=0.1 y2=0.2") + Button("b", "x1=0.25 x2=0.5 y1=0.1 y2=0.2"));
    button_control_c* a = ButtonOf(page, "a");
    button_control_c* b = ButtonOf(page, "b");
    page.OnMouseMove(0.15f, 0.15f, 0, 0);
    page.Process(0.1f);
    page.OnButtonRelease();
    // The release alone puts the button in its action state, before any further Process. The
    // values follow the order of the ranges in the definition: 1 Enabled, 2 MouseOver, 3 Action.
    ASSERT_EQ(a->GetStateValue(), 3u);
    // A button asks about its own last pointer: while that is inside the pressed button, the pressed
    // button takes the events alone.
    page.OnMouseMove(0.4f, 0.15f, 0, 0);
    EXPECT_EQ(placed_access_c::PointerX(*a), 0.4f);
    // The question was asked with the old pointer of "a", 0.15, which is inside it. So "a" took
    // this move alone although 0.4 is outside it, and "b" missed the move.
    EXPECT_EQ(placed_access_c::PointerX(*b), 0.15f);
    page.OnMouseMove(0.4f, 0.15f, 0, 0);
    // Now the last pointer of "a" is 0.4, outside it, and the same move goes to both. A fast
    // pointer thus needs a second event to get away from a button in action.
    EXPECT_EQ(placed_access_c::PointerX(*b), 0.4f);
    page.Process(0.2f);
    ASSERT_EQ(b->GetStateValue(), 2u);

    page.OnMouseMove(0.27f, 0.15f, 0, 0); // into both: still every control
    EXPECT_EQ(placed_access_c::PointerX(*a), 0.27f);
    EXPECT_EQ(placed_access_c::PointerX(*b), 0.27f);
    page.OnMouseMove(0.28f, 0.15f, 0, 0);
    EXPECT_EQ(placed_access_c::PointerX(*a), 0.28f);
    // The last pointer of "a" was 0.27, inside it, so it takes the event alone again. This time
    // "b" had the pointer inside it too and is sent to -1; at the first exclusive move its 0.15
    // lay outside it and was kept.
    EXPECT_EQ(placed_access_c::PointerX(*b), -1.0f); // it lost the pointer
    page.Process(0.3f);
    EXPECT_EQ(b->GetStateValue(), 1u);

    // Drawn last, on top.
    renderer.ClearCalls();
    // The action begun at 0.1 lasts until 0.6, so at 0.3 "a" is still the open control and has to
    // be drawn after "b", though it comes first in the script.
    page.Render();
    EXPECT_EQ(renderer.CountCalls("ClearViewport"), 1u);
    std::vector<recorded_call_c> viewports = renderer.GetCalls("OnViewport");
    ASSERT_GE(viewports.size(), 2u);
    // Viewports are in pixels of the 640 wide screen: "b" starts at 0.25 * 640 = 160 and "a" at
    // 0.1 * 640 = 64. A search from the back limited to position 0 is a test for how the text
    // starts.
    EXPECT_EQ(viewports[viewports.size() - 2].arguments.rfind("160, ", 0), 0u)
        << viewports[viewports.size() - 2].arguments;
    EXPECT_EQ(viewports.back().arguments.rfind("64, ", 0), 0u) << viewports.back().arguments;
}

TEST_F(page_test_c, PageWideOperationsReachEveryControlAndLookupsFindTheFirstOfAName)
{
    any_menu_c page("main", &renderer, nullptr);
    Run(page, Button("same", "x=0.1 y=0.1 w=0.1 h=0.1") + Button("SAME", "x=0.5 y=0.5 w=0.1 h=0.1"));
    // Both buttons match this name when case is ignored, and the one added first is returned: its
    // left edge is 0.1, the other's 0.5.
    EXPECT_FLOAT_EQ(ButtonOf(page, "Same")->GetLeft(), 0.1f);
    EXPECT_EQ(page.GetHideDuration(), 0.0f);
    EXPECT_EQ(page.GetShowDuration(), 0.0f);

    page.ControlDisable("same", false);
    EXPECT_FALSE(page.ControlIsDisabled("same"));
    testing::internal::CaptureStderr();
    page.ControlDisable("other", false);
    EXPECT_FALSE(page.ControlIsDisabled("other"));
    // The cast selects the overload taking a state number. The message expected below still names
    // the form taking a record.
    page.ControlSetState("other", std::uint32_t(2));
    // A missing control gives neutral answers (0, an empty text, a zero flag) along with a
    // message, so a caller cannot tell it from a control that really holds these values.
    EXPECT_EQ(page.ControlGetValue("other"), 0.0f);
    EXPECT_STREQ(page.ControlGetText("other").c_str(), "");
    EXPECT_EQ(page.ControlGetFlag("other"), 0);
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("other Not found! - void any_menu_c::ControlDisable(char *ControlName, bool dis)"),
              std::string::npos);
    EXPECT_NE(shown.find("other Not found! - bool any_menu_c::ControlIsDisabled(char *ControlName)"),
              std::string::npos);
    EXPECT_NE(
        shown.find("other Not found! - void any_menu_c::ControlSetState(char *ControlName, menu_ret_c *Ret)"),
        std::string::npos);

    // Clearing takes the controls out of the page, and a later lookup by name gives null just as
    // for a name that was never there.
    page.Clear();
    EXPECT_EQ(page.GetControls().GetCount(), 0u);
    EXPECT_EQ(page.FindControl("same"), nullptr);
}
} // namespace
