/*
 * Checks how a text window turns a text file into lines and prints them. LoadText joins the file's
 * lines into paragraphs and wraps them to the width between the margins, and Render prints those
 * that fit, spread out when justification is on. The fixture pairs a recording font with a 640 by
 * 512 screen, so widths and positions can be worked out by hand. Some cases call WrapText directly
 * and compare it with a plain reference wrap, others build a whole window and compare its recorded
 * print calls with those of the fixture's own font.
 */
#include "menu/text_window_control.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/script.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/menu_page.h"
#include "menu/string_array.h"
#include "menu/tests/greedy_wrap.h"
#include "menu/tests/menu_fixture.h"

namespace
{
// The recording font of height 20 draws each character 10 pixels wide: on a screen 640 wide that
// is 1/64 of its width, and a line 20 of 512 pixels high, both exact in binary.
constexpr float char_width = 1.0f / 64.0f;
// The spacing tests write this value out as 0.0390625, so a change of the font or the screen
// height must be carried over to them.
constexpr float line_height = 20.0f / 512.0f;

// Plain strings can be compared with literal lists, and a failed check prints them readably.
std::vector<std::string> Strings(const std::vector<mb_string_c>& _lines)
{
    std::vector<std::string> strings;
    for (const mb_string_c& line : _lines)
        strings.emplace_back(line.c_str());
    return strings;
}

// A text of words of 1 to 14 letters, now and then a word of 30, a double space, a tab inside a
// word or a paragraph end, from a fixed seed.
std::string MakeText(std::uint32_t _seed, std::size_t _words)
{
    std::uint32_t state = _seed;
    auto next = [&state](std::uint32_t _range)
    {
        // The unsigned arithmetic wraps at 32 bits, so a seed gives the same text on every run.
        // The low 8 bits are dropped because in such a generator they repeat after short periods.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % _range;
    };
    std::string text;
    for (std::size_t i = 0; i < _words; ++i)
    {
        // One word in twenty is 30 letters long, longer than the narrower widths tested, and one
        // in twenty gets a tab at its middle. A word of length 1 chosen for a tab is the tab
        // alone, as 1 / 2 is 0.
        const std::uint32_t kind = next(20);
        const std::uint32_t length = kind == 0 ? 30 : 1 + next(14);
        for (std::uint32_t c = 0; c < length; ++c)
            text += kind == 1 && c == length / 2 ? '\t' : static_cast<char>('a' + next(26));
        // Out of sixteen values, 0 gives a double space, 1 a space before a newline and 2 an empty
        // line; the other thirteen give a single space.
        const std::uint32_t gap = next(16);
        text += gap == 0 ? "  " : gap == 1 ? " \n" : gap == 2 ? "\n\n" : " ";
    }
    return text;
}

class text_window_test_c : public menu_fixture_c
{
protected:
    void SetUp() override
    {
        // The resolution is set once the base is ready and before anything is measured, since
        // widths are fractions of the screen. The font has the same name and height as Charset, so
        // what it measures holds for the window's font too.
        menu_fixture_c::SetUp();
        renderer.SetResolution(640, 512);
        font = std::make_unique<screen_font_c>(font_def_c("Sans", 20.0f), &renderer);
    }

    static std::string Charset()
    {
        return "Charset name=Sans height=20 bold=0 italic=0 underline=0 strikeout=0 antialiasing=0\n";
    }

    std::unique_ptr<text_window_control_c> Make(const std::string& _definition)
    {
        const std::string path = Write("window.txt", _definition);
        return std::make_unique<text_window_control_c>("Help", path.c_str(), &renderer, nullptr, &table);
    }
    // A window at (0.1, 0.1) _chars characters wide and _rows lines high, without margins, with
    // the text file _text loaded.
    std::unique_ptr<text_window_control_c> Window(float _chars, float _rows, const std::string& _text,
                                                  const std::string& _definition = "")
    {
        // The corner lies at 0.125, which is exact in binary like the character and line sizes, so
        // a line of exactly _chars characters fits without a rounding error. The rectangle is set
        // before LoadText because the lines are wrapped by the time that returns.
        auto window = Make(Charset() + _definition);
        window->SetRectangle(0.125f, 0.125f, 0.125f + _chars * char_width, 0.125f + _rows * line_height);
        window->LoadText(Write("text.txt", _text).c_str());
        return window;
    }
    float Measure(const char* _text) { return font->GetPrintTextWidth(_text); }
    // The returned function keeps a pointer to the fixture and must not be used after it.
    text_measure_t Measurer()
    {
        return [this](const char* _text) { return Measure(_text); };
    }

    // The texts and the arguments of the print calls of one Render.
    std::vector<recorded_call_c> Prints(text_window_control_c& _window)
    {
        // Clearing first leaves only this Render in the result, which is returned as a copy and so
        // survives the next clear.
        renderer.ClearCalls();
        _window.Render();
        return renderer.GetCalls("PrintText");
    }
    // The arguments a print of _text at (_x, _y) records.
    std::string Expected(float _x, float _y, const char* _text, const vector3_c& _colour = {0, 0, 0},
                         float _transparency = 0.0f)
    {
        // This clears the recorder as well, so the prints of the window must be fetched before the
        // first call. A text that records no print gives an empty string instead of an access past
        // the end.
        renderer.ClearCalls();
        font->PrintText(_x, _y, _text, _colour, _transparency, 0);
        const std::vector<recorded_call_c> calls = renderer.GetCalls("PrintText");
        return calls.empty() ? std::string() : calls[0].arguments;
    }

    string_array_c table;
    std::unique_ptr<screen_font_c> font;
};

TEST_F(text_window_test_c, ReadsItsDefinitionAndPlacesTheTextInsideTheMargins)
{
    // The last line, "Other 1", is no command of the window; the definition must still be read
    // without an error. Justyfy and JustyfyMaxSpace are spelt as the window reads them.
    auto window = Make(Body() + Charset() +
                       "CharsetColor {0.5 0.25 1}\nJustyfy 1\nJustyfyMaxSpace 0.05\nLeftMargin 0.01\n"
                       "RightMargin 0.02\nUpMargin 0.03\nDownMargin 0.04\nYSpacing 0.005\nOther 1\n");
    ASSERT_NE(window->GetScene(), nullptr);
    EXPECT_EQ(window->GetScene()->GetNearClipPlane(), 1.0f);
    EXPECT_EQ(window->GetScene()->GetFarClipPlane(), 1000.0f);
    EXPECT_NE(window->GetFont(), nullptr);
    EXPECT_TRUE(window->IsJustified());
    EXPECT_FLOAT_EQ(window->GetJustifyMaxSpace(), 0.05f);
    EXPECT_FLOAT_EQ(window->GetLineSpacing(), 0.005f);
    // The window takes no input and reports nothing.
    EXPECT_FALSE(window->IsDisabled());
    EXPECT_FALSE(window->IsInside(0.5f, 0.5f));
    menu_ret_c ret;
    // The 7 is a marker: GetState has to leave it as it is.
    ret.state = 7;
    window->GetState(ret);
    EXPECT_EQ(ret.state, 7u);

    window->SetRectangle(0.2f, 0.3f, 0.6f, 0.7f);
    window->LoadText(Write("one.txt", "Hello\n").c_str());
    // The margins go inwards from the rectangle: 0.2 + 0.01, 0.6 - 0.02, 0.3 + 0.03 and 0.7 -
    // 0.04.
    EXPECT_FLOAT_EQ(window->GetTextLeft(), 0.21f);
    EXPECT_FLOAT_EQ(window->GetTextRight(), 0.58f);
    EXPECT_FLOAT_EQ(window->GetTextTop(), 0.33f);
    EXPECT_FLOAT_EQ(window->GetTextBottom(), 0.66f);

    window->Process(2.0f);
    scene_c* scene = window->GetScene();
    // The body scene takes the whole rectangle; the margins move the text alone.
    EXPECT_FLOAT_EQ(scene->GetViewportX(), 0.2f);
    EXPECT_FLOAT_EQ(scene->GetViewportY(), 0.3f);
    EXPECT_FLOAT_EQ(scene->GetViewportWidth(), 0.4f);
    EXPECT_FLOAT_EQ(scene->GetViewportHeight(), 0.4f);
    EXPECT_FLOAT_EQ(scene->GetAspect(), 1.0f);

    const std::vector<recorded_call_c> prints = Prints(*window);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].arguments, Expected(0.21f, 0.33f, "Hello", {0.5f, 0.25f, 1.0f}));
}

TEST_F(text_window_test_c, MissingParametersAndFilesThrow)
{
    // The first three lack their value and the last one lacks strikeout and antialiasing.
    const char* const definitions[] = {"LeftMargin\n", "Justyfy\n", "YSpacing\n",
                                       "Charset name=Sans height=20 bold=0 italic=0 underline=0\n"};
    for (const char* definition : definitions)
        EXPECT_THROW(Make(definition), command_error_c) << definition;
    EXPECT_THROW(Make("BodyFile absent.scn\n"), file_error_c);
    // No colour given: black.
    auto window = Make("CharsetColor\n");
    // The font comes from the Charset command only. A CharsetColor without a value is accepted,
    // unlike the commands above.
    EXPECT_EQ(window->GetFont(), nullptr);
}

TEST_F(text_window_test_c, TheLinesOfAParagraphRunTogetherAndAnEmptyLineEndsIt)
{
    auto window = Window(40, 10,
                         "  Mouse to aim,\tleft button\t\r\n"
                         "to fire.\r\n"
                         "\r\n"
                         "Space to turn.\n"
                         " \t \n"
                         "\n"
                         "Escape for the menu.");
    // Blanks and the carriage return at a line's ends go, the tab inside stays, and joined lines
    // get one space between them. The first empty line only ends the paragraph; the next one in a
    // row adds an empty line. A line of blanks counts as empty, so the two before "Escape" leave
    // one "". The last line needs no newline.
    EXPECT_EQ(Strings(window->GetLines()),
              (std::vector<std::string>{"Mouse to aim,\tleft button to fire.", "Space to turn.", "",
                                        "Escape for the menu."}));
}

TEST_F(text_window_test_c, AWordLongerThanTheLineBreaksAtTheCharacterThatOverflows)
{
    // The long word starts on a line of its own instead of filling up the one with "ab", and is
    // cut every 4 characters. Its rest "ij" stays alone because "ij cd" would take 5.
    auto window = Window(4, 10, "ab abcdefghij cd\n");
    EXPECT_EQ(Strings(window->GetLines()), (std::vector<std::string>{"ab", "abcd", "efgh", "ij", "cd"}));
}

TEST_F(text_window_test_c, TheWrapMatchesAPlainGreedyWrapOverTheSameMeasure)
{
    for (std::uint32_t seed : {1u, 2u, 3u})
    {
        const std::string text = MakeText(seed, 400);
        // The widths run from a single character to wide lines; 2.5 checks a limit that falls
        // inside a character.
        for (float chars : {1.0f, 2.5f, 7.0f, 16.0f, 33.0f, 80.0f})
        {
            const float width = chars * char_width;
            std::vector<mb_string_c> lines;
            WrapText(text.c_str(), width, Measurer(), lines);
            EXPECT_EQ(Strings(lines), GreedyWrap(text, width, Measurer())) << seed << " " << chars;
        }
    }
    // A whole file goes the same way once its lines have run together.
    auto window = Window(20, 10, "A short first line\nand a longer second line that wraps\n\nNext\n");
    // The reference text has the form the loader makes: a space after each line of a paragraph,
    // and a newline where an empty line ended it.
    EXPECT_EQ(Strings(window->GetLines()),
              GreedyWrap("A short first line and a longer second line that wraps \nNext ", 20 * char_width,
                         Measurer()));
}

TEST_F(text_window_test_c, NarrowWindowsEndWithOneCharacterALine)
{
    // Two characters wide, and narrower than one: every window ends its wrap.
    struct case_c
    {
        float chars;
        std::vector<std::string> lines;
    };
    // A line takes at least one character even if that does not fit, otherwise the wrap would
    // never move on. This holds for widths below one character, of zero and below zero.
    const case_c cases[] = {
        {2.0f, {"ab", "c", "de", "fg", "h"}},
        {0.5f, {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {0.0f, {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {-3.0f, {"a", "b", "c", "d", "e", "f", "g", "h"}},
    };
    for (const case_c& test : cases)
    {
        std::vector<mb_string_c> lines;
        WrapText("ab c defgh", test.chars * char_width, Measurer(), lines);
        EXPECT_EQ(Strings(lines), test.lines) << test.chars;
    }
    // Margins wider than the window.
    auto window = Window(2, 10, "one two\n", "LeftMargin 0.2\nRightMargin 0.2\n");
    // Two characters are 0.03125 wide and the margins take 0.4, so the width is negative. The
    // space between the words makes no line of its own.
    EXPECT_EQ(Strings(window->GetLines()), (std::vector<std::string>{"o", "n", "e", "t", "w", "o"}));
}

TEST_F(text_window_test_c, AnyTextWrapsWithoutLosingOrInventingCharacters)
{
    std::uint32_t state = 7;
    auto next = [&state](std::uint32_t _range)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % _range;
    };
    for (int round = 0; round < 40; ++round)
    {
        std::string text;
        // The length runs from 0 to 599, so an empty text is allowed too.
        const std::uint32_t length = next(600);
        for (std::uint32_t i = 0; i < length; ++i)
        {
            const std::uint32_t pick = next(10);
            // The value is never 0, which would end the C string early and spoil the comparison. A
            // space or a newline can also come up this way.
            text += pick == 0 ? ' ' : pick == 1 ? '\n' : static_cast<char>(1 + next(255));
        }
        // This gives -2.0 to 17.9 characters, so some rounds have a width that nothing fits.
        const float width = (static_cast<float>(next(200)) - 20.0f) / 10.0f * char_width;
        std::vector<mb_string_c> lines;
        WrapText(text.c_str(), width, Measurer(), lines);

        std::string kept;
        for (const mb_string_c& line : lines)
        {
            const std::string s = line.c_str();
            // Only a line of one character may be wider than the limit, since it cannot be cut
            // further.
            EXPECT_TRUE(s.size() <= 1 || Measure(s.c_str()) <= width) << round << ": " << s;
            for (char c : s)
                if (c != ' ')
                    kept += c;
        }
        // Spaces may vanish at a break and newlines turn into line ends, so both are left out of
        // the comparison. What remains must come back complete and in order.
        std::string expected;
        for (char c : text)
            if (c != ' ' && c != '\n')
                expected += c;
        EXPECT_EQ(kept, expected) << round;
        EXPECT_EQ(Strings(lines), GreedyWrap(text, width, Measurer())) << round;
    }
}

TEST_F(text_window_test_c, FilesAreOutsideData)
{
    // A missing file leaves the window empty, also after lines of an earlier text.
    auto window = Window(40, 10, "Some text\n");
    ASSERT_EQ(window->GetLines().size(), 1u);
    // A missing text file does not throw, unlike a missing body file, and the earlier lines must
    // not stay on show.
    window->LoadText(dir.File("absent.txt").c_str());
    EXPECT_TRUE(window->GetLines().empty());
    EXPECT_TRUE(Prints(*window).empty());

    // A line over 2048 characters keeps its first 2048; the next line is read as usual.
    const std::string long_line(3000, 'x');
    // The width keeps everything on one line, so only the reader's limit cuts. The 952 characters
    // too many are dropped up to the newline and do not become a line of their own; a line of
    // exactly 2048 stays whole.
    window = Window(100000, 10, long_line + "\r\nnext\n" + std::string(2048, 'y') + "\nlast");
    EXPECT_EQ(Strings(window->GetLines()), (std::vector<std::string>{std::string(2048, 'x') + " next " +
                                                                     std::string(2048, 'y') + " last"}));

    // Bytes of every value but the newline's and the space's are kept as characters.
    std::string binary;
    // The 253 bytes include the tab and the carriage return, which stay because they stand inside
    // the line and not at its ends.
    for (int c = 1; c < 256; ++c)
        if (c != '\n' && c != ' ')
            binary += static_cast<char>(c);
    window = Window(3, 10, binary);
    std::string kept;
    for (const std::string& line : Strings(window->GetLines()))
    {
        EXPECT_LE(line.size(), 3u);
        kept += line;
    }
    EXPECT_EQ(kept, binary);
}

TEST_F(text_window_test_c, JustifiedLinesSpreadTheirWordsUnlessTheGapWouldBeTooWide)
{
    // 20 characters wide: "aaaa bbbb cccc dddd" leaves 4 characters over 3 gaps; the paragraph's
    // last line "eeee ffff" would need a gap of 12; a line without spaces has no gap.
    auto window = Window(20, 10, "aaaa bbbb cccc dddd eeee ffff\n\nhhhhhhhhhhhhhhhh\n",
                         "Justyfy 1\nJustyfyMaxSpace 0.05\n");
    ASSERT_EQ(Strings(window->GetLines()),
              (std::vector<std::string>{"aaaa bbbb cccc dddd", "eeee ffff", "hhhhhhhhhhhhhhhh"}));
    // The prints are taken before Expected is called, as that clears the recorder.
    const std::vector<recorded_call_c> prints = Prints(*window);
    const float left = 0.125f;
    // The words take 16 of the 20 characters. The 4 left over 3 gaps give about 0.021 each, below
    // the limit of 0.05, and the last word ends exactly at the right edge. The gap of 12
    // characters in "eeee ffff" would be 0.1875, so that line prints whole in one call.
    const float gap = 4.0f * char_width / 3.0f;
    std::vector<std::string> expected;
    const char* const words[] = {"aaaa", "bbbb", "cccc", "dddd"};
    for (int i = 0; i < 4; ++i)
        expected.push_back(
            Expected(left + static_cast<float>(i) * (4.0f * char_width + gap), 0.125f, words[i]));
    expected.push_back(Expected(left, 0.125f + line_height, "eeee ffff"));
    expected.push_back(Expected(left, 0.125f + 2.0f * line_height, "hhhhhhhhhhhhhhhh"));
    std::vector<std::string> printed;
    for (const recorded_call_c& call : prints)
        printed.push_back(call.arguments);
    EXPECT_EQ(printed, expected);

    // Without justification every line prints whole at the left.
    window = Window(20, 10, "aaaa bbbb cccc dddd eeee ffff\n");
    EXPECT_EQ(Prints(*window).at(0).arguments, Expected(left, 0.125f, "aaaa bbbb cccc dddd"));
}

TEST_F(text_window_test_c, OnlyTheLinesThatFitArePrintedFromTheFirst)
{
    // The height of 2.5 lines holds two full ones; the third would be cut and is left out.
    auto window = Window(3, 2.5f, "one two six ten\n", "YSpacing 0\n");
    ASSERT_EQ(window->GetLines().size(), 4u);
    const std::vector<recorded_call_c> prints = Prints(*window);
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].arguments, Expected(0.125f, 0.125f, "one"));
    EXPECT_EQ(prints[1].arguments, Expected(0.125f, 0.125f + line_height, "two"));

    // The spacing adds to the line step.
    window = Window(3, 3.0f, "one two six ten\n", "YSpacing 0.0390625\n");
    // The step is now two lines high. The spacing counts as part of the room a line needs, so the
    // second would need 4 of the 3 lines available, although its letters alone would end at the
    // bottom edge.
    EXPECT_EQ(Prints(*window).size(), 1u);
}

TEST_F(text_window_test_c, ALineStepOfZeroOrLessDrawsNoText)
{
    // The first spacing cancels the line height to a step of exactly 0, the second makes it
    // negative. Neither would ever reach the bottom, so no count of fitting lines exists. The text
    // is still wrapped into its two lines.
    for (const char* spacing : {"YSpacing -0.0390625\n", "YSpacing -1\n"})
    {
        auto window = Window(20, 10, "one\n\ntwo\n", spacing);
        ASSERT_EQ(window->GetLines().size(), 2u);
        EXPECT_TRUE(Prints(*window).empty()) << spacing;
    }
}

TEST_F(text_window_test_c, AZeroRectangleDrawsNothingAndAWindowWithoutFontOnlyItsBody)
{
    // SetRectangle is not called, so the rectangle is empty and even the body is not drawn.
    // Process runs before the clear, so that only calls of Render are checked.
    auto window = Make(Body() + Charset());
    window->LoadText(Write("text.txt", "Hello\n").c_str());
    window->Process(0.0f);
    renderer.ClearCalls();
    window->Render();
    EXPECT_TRUE(renderer.GetCalls().empty());

    // Without a Charset there is no font to measure with, and loading a text must still work.
    window = Make(Body());
    window->SetRectangle(0.1f, 0.1f, 0.5f, 0.5f);
    window->LoadText(Write("text.txt", "Hello\n").c_str());
    window->Process(0.0f);
    renderer.ClearCalls();
    window->Render();
    EXPECT_FALSE(renderer.GetCalls().empty()); // the body scene
    EXPECT_EQ(renderer.CountCalls("PrintText"), 0u);
}

TEST_F(text_window_test_c, APageScriptPlacesTheWindowAndLoadsItsText)
{
    any_menu_c page("main", &renderer, nullptr);
    const std::string definition = Write("window.txt", Charset());
    const std::string text = Write("help.txt", "Mouse to aim\n");
    // Both controls share one definition. The second has neither a place nor a text file and must
    // still be created.
    const std::string script = Write("page.txt", "TextWindowControl Help \"" + definition +
                                                     "\" x=0.1 y=0.2 w=0.5 h=0.3 TextFile=\"" + text +
                                                     "\"\nTextWindowControl Empty \"" + definition + "\"\n");
    EXPECT_EQ(page.ExecuteScriptStep(script.c_str(), 0), 1.0f);
    auto* help = dynamic_cast<text_window_control_c*>(page.FindControl("Help"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(Strings(help->GetLines()), (std::vector<std::string>{"Mouse to aim"}));
    // The definition has no margins, so the text's edges are those of the rectangle: 0.1 + 0.5 and
    // 0.2 + 0.3.
    EXPECT_FLOAT_EQ(help->GetTextRight(), 0.6f);
    EXPECT_FLOAT_EQ(help->GetTextBottom(), 0.5f);
    auto* empty = dynamic_cast<text_window_control_c*>(page.FindControl("Empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetLines().empty());
}
} // namespace
