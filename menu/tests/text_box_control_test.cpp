/*
 * Drives a text box control through its input calls and checks what it keeps, reports, plays and
 * draws. The fixture writes a definition file and builds the box from it at a known rectangle; a
 * case then moves the pointer, calls Process for a frame and sends buttons, characters or keys.
 * Results are read back as the text, the cursor index, the state number (0 disabled, 1 normal, 2
 * under the pointer, 3 editing) and the recorded sounds and draw calls. Those records pile up, so
 * a case clears them after its set-up and before the step it measures.
 */
#include "menu/text_box_control.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/sample.h"
#include "base/file.h"
#include "base/script.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/menu_page.h"
#include "menu/string_array.h"
#include "menu/tests/menu_sound_fixture.h"
#include "menu/tests/placed_access.h"
#include "platform/win/win_window.h"

namespace
{
class text_box_test_c : public menu_sound_fixture_c
{
protected:
    // A box taking _length characters of the allowed classes, with sounds, a font and a cursor.
    std::string Definition(const std::string& _mode, int _length = 3) const
    {
        // The default length of 3 is what the length test relies on. The keyword InputLenght is
        // spelt the way the box reads it, so the spelling has to stay.
        return Body() + Clips() +
               "Charset name=Sans height=20 bold=0 italic=0 underline=0 strikeout=0 antialiasing=1\n"
               "CharsetColor {0.5 0.25 1}\n"
               "LeftMargin 0.01\n"
               "InputMode " +
               _mode + "\nInputLenght " + std::to_string(_length) + "\nCursor char=_ color={1 0 0}\n";
    }
    static std::string Digits() { return "AllowNumbers=1 AllowLetters=0 AllowOther=0 AllowSpace=0"; }

    std::unique_ptr<text_box_control_c> Make(const std::string& _definition)
    {
        // A definition with a missing value makes the constructor throw, and the exception passes
        // through here to the caller. The rectangle spans x 0.1 to 0.3 and y 0.1 to 0.2, so the
        // point (0.2, 0.15) used throughout is its centre.
        const std::string path = Write("box.txt", _definition);
        auto box = std::make_unique<text_box_control_c>("Name", path.c_str(), &renderer, audio.get(), &table);
        box->SetRectangle(0.1f, 0.1f, 0.3f, 0.2f);
        return box;
    }
    // The pointer comes over the box, which is clicked: it is then editing.
    void StartEditing(text_box_control_c& _box, float _time = 0.0f)
    {
        // The release alone starts editing; no press is needed before it. A failed ASSERT_EQ
        // leaves only this helper, and the calling test runs on.
        _box.OnMouseMove(0.2f, 0.15f, 0, 0);
        _box.Process(_time);
        _box.OnButtonRelease();
        ASSERT_EQ(_box.GetStateValue(), 3u);
    }
    // Reading takes the key away: a second read with no key in between gives 0, so a case may read
    // each key just once.
    static std::uint32_t ReadKey(text_box_control_c& _box)
    {
        menu_ret_c ret;
        _box.GetState(ret);
        return ret.state;
    }

    string_array_c table;
};

TEST_F(text_box_test_c, ReadsItsDefinitionAndStartsNormal)
{
    // A length of 12 differs from the helper's default of 3, which shows that the number comes
    // from the definition.
    auto box = Make(Definition(Digits(), 12));
    ASSERT_NE(box->GetScene(), nullptr);
    EXPECT_EQ(box->GetScene()->GetNearClipPlane(), 1.0f);
    EXPECT_EQ(box->GetScene()->GetFarClipPlane(), 1000.0f);
    EXPECT_NE(box->GetFont(), nullptr);
    EXPECT_NE(placed_access_c::OverSound(*box), nullptr);
    EXPECT_NE(box->GetActionSound(), nullptr);
    EXPECT_EQ(box->GetInputLength(), 12u);
    // The fractional 5.5 shows that a clip's frames are not cut to whole numbers.
    EXPECT_EQ(box->GetClip(text_box_control_c::clip_action).lastFrame, 5.5f);
    EXPECT_EQ(box->GetStateValue(), 1u);
    // IsDisabled answers the reverse of its name: true here in the normal state 1, false once
    // Disable(false) has brought the box to state 0.
    EXPECT_TRUE(box->IsDisabled());
    // The scene's first frame tells which clip is running: 0 is the disabled clip, 1 the enabled
    // one and 3 the one under the pointer.
    EXPECT_EQ(box->GetScene()->GetFirstFrame(), 1.0f); // "Enabled"

    // Without "InputLenght" nothing can be typed, and the cursor is a bar.
    box = Make(Body() + "InputMode AllowNumbers=1 AllowLetters=1 AllowOther=1 AllowSpace=1\n");
    // Every class of characters is allowed in this definition, so only the length of 0 can refuse
    // the '1' typed below.
    EXPECT_EQ(box->GetInputLength(), 0u);
    StartEditing(*box);
    box->OnChar('1');
    EXPECT_STREQ(box->GetText().c_str(), "");
}

TEST_F(text_box_test_c, MissingParametersAndFilesThrow)
{
    // Each definition leaves out something its command needs, such as the end of Enabled, the loop
    // of Action, AllowSpace or the cursor's colour. The error comes while the box is being built,
    // so no half-read box reaches a caller.
    const char* const definitions[] = {
        "Enabled start=1 loop=0\n",
        "Action start=1 end=2\n",
        "Charset name=Sans height=20 bold=1 italic=0 underline=0 strikeout=0\n",
        "InputMode AllowNumbers=1 AllowLetters=1 AllowOther=1\n",
        "InputLenght\n",
        "Cursor char=_\n",
        "BodyFile\n",
    };
    for (const char* definition : definitions)
        EXPECT_THROW(Make(definition), command_error_c) << definition;
    // A file that cannot be found raises another type than a missing parameter, so a caller can
    // tell the two apart.
    EXPECT_THROW(Make("BodyFile absent.scn\n"), file_error_c);
}

TEST_F(text_box_test_c, TypingStopsAtTheInputLength)
{
    auto box = Make(Definition(Digits()));
    StartEditing(*box);
    // Coming under the pointer already played a sound, which would otherwise be added to those of
    // the typing.
    sound.Clear();
    for (char c : {'1', '2', '3', '4'})
        box->OnChar(static_cast<std::uint32_t>(c));
    EXPECT_STREQ(box->GetText().c_str(), "123");
    EXPECT_EQ(box->GetCursor(), 3u);
    EXPECT_EQ(Plays(), 3u); // the refused fourth plays nothing
}

TEST_F(text_box_test_c, EachClassOfCharactersNeedsItsFlag)
{
    struct case_c
    {
        const char* mode;
        std::string accepted;
    };
    // The printable ASCII punctuation without '~', which stands in the list of refused characters
    // below.
    const std::string others = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}";
    const case_c cases[] = {
        {"AllowNumbers=1 AllowLetters=0 AllowOther=0 AllowSpace=0", "0123456789"},
        {"AllowNumbers=0 AllowLetters=1 AllowOther=0 AllowSpace=0", "AZaz"},
        {"AllowNumbers=0 AllowLetters=0 AllowOther=1 AllowSpace=0", others},
        {"AllowNumbers=0 AllowLetters=0 AllowOther=0 AllowSpace=1", " "},
        {"AllowNumbers=1 AllowLetters=1 AllowOther=1 AllowSpace=1", "09AZaz " + others},
    };
    // Everything typed: the four classes, then characters no flag allows.
    std::string typed = "09AZaz " + others;
    // No flag lets these in, even with all four set. 0x104 does not fit in a byte, so it must be
    // refused as a whole number and not cut down to its low byte first.
    const std::uint32_t never[] = {'~', 127, 0xE9, 0x104, '\t', '\r', 8, 0};
    for (const case_c& test : cases)
    {
        // A length of 200 is far above the 46 characters sent, so a refusal can only come from the
        // class of the character.
        auto box = Make(Definition(test.mode, 200));
        StartEditing(*box);
        for (char c : typed)
            box->OnChar(static_cast<unsigned char>(c));
        for (std::uint32_t c : never)
            box->OnChar(c);
        // Filtering the typed string keeps the typing order. With numbers allowed, the accepted
        // set holds ten digits but only 0 and 9 are typed, so "09" is expected.
        std::string expected;
        for (char c : typed)
            if (test.accepted.find(c) != std::string::npos)
                expected += c;
        EXPECT_EQ(std::string(box->GetText().c_str()), expected) << test.mode;
    }
}

TEST_F(text_box_test_c, ARefusedLetterIsStillReportedOnceAsTheLastKey)
{
    any_menu_c page("name", &renderer, audio.get());
    const std::string definition = Write("box.txt", Definition(Digits()));
    const std::string script =
        Write("page.txt", "TextBoxControl Name \"" + definition + "\" x=0.1 y=0.1 w=0.2 h=0.1\n");
    ASSERT_EQ(page.ExecuteScriptStep(script.c_str(), 0), 1.0f);
    // The script's x=0.1 w=0.2 and y=0.1 h=0.1 give the same rectangle as Make, so the same point
    // lies inside. Process has to run before the click, as in StartEditing.
    page.OnMouseMove(0.2f, 0.15f, 0, 0);
    page.Process(0.1f);
    page.OnButtonPress();
    page.OnButtonRelease();
    page.Process(0.2f);
    ASSERT_EQ(page.FindControl("Name")->GetStateValue(), 3u);

    page.OnChar('a');
    page.Process(0.3f);
    // 97 is the code of 'a'. The key is reported although the box takes digits only and its text
    // stays empty; after one more frame without a key the number is back to 0.
    EXPECT_EQ(page.ControlGetStateNumber("Name"), 97u);
    EXPECT_STREQ(page.ControlGetText("Name").c_str(), "");
    page.Process(0.4f);
    EXPECT_EQ(page.ControlGetStateNumber("Name"), 0u);

    page.OnChar('7');
    page.Process(0.5f);
    // An accepted character is reported in the same way as a refused one, and also enters the
    // text.
    EXPECT_EQ(page.ControlGetStateNumber("Name"), static_cast<std::uint32_t>('7'));
    EXPECT_STREQ(page.ControlGetText("Name").c_str(), "7");
}

TEST_F(text_box_test_c, CursorKeysMoveAndDelete)
{
    // The cursor counts the characters before it, from 0 to the text's length. In these rows Left,
    // Right and Backspace are silent when they have nowhere to go or nothing to remove, while
    // Delete sounds even at the end. For Left, Left, Backspace the cursor goes 4, 3, 2, the '2'
    // before it is removed, and "134" stays with the cursor at 1 after three sounds.
    struct case_c
    {
        std::vector<std::uint32_t> keys;
        const char* text;
        std::uint32_t cursor;
        std::size_t plays;
    };
    // Each case starts editing "1234" with the cursor at its end.
    const case_c cases[] = {
        {{VK_LEFT}, "1234", 3, 1},
        {{VK_RIGHT}, "1234", 4, 0},
        {{VK_HOME, VK_LEFT}, "1234", 0, 1},
        {{VK_HOME, VK_RIGHT, VK_RIGHT}, "1234", 2, 3},
        {{VK_HOME, VK_END}, "1234", 4, 2},
        {{VK_BACK}, "123", 3, 1},
        {{VK_HOME, VK_BACK}, "1234", 0, 1},
        {{VK_LEFT, VK_LEFT, VK_BACK}, "134", 1, 3},
        {{VK_HOME, VK_DELETE}, "234", 0, 2},
        {{VK_LEFT, VK_LEFT, VK_DELETE}, "124", 2, 3},
        // Delete at the end has nothing under the cursor.
        {{VK_DELETE}, "1234", 4, 1},
        {{VK_DELETE, VK_DELETE, VK_BACK}, "123", 3, 3},
        {{VK_UP, VK_DOWN, 'A'}, "1234", 4, 0},
    };
    for (const case_c& test : cases)
    {
        auto box = Make(Definition(Digits(), 10));
        StartEditing(*box);
        for (char c : {'1', '2', '3', '4'})
            box->OnChar(static_cast<std::uint32_t>(c));
        // The four typed digits each played a sound; only those of the keys below may count.
        sound.Clear();
        for (std::uint32_t key : test.keys)
            box->OnKeyDown(key);
        EXPECT_STREQ(box->GetText().c_str(), test.text) << test.keys.size() << " " << test.keys[0];
        EXPECT_EQ(box->GetCursor(), test.cursor) << test.keys.size() << " " << test.keys[0];
        EXPECT_EQ(Plays(), test.plays) << test.keys.size() << " " << test.keys[0];
        // The last key is reported even when it changed nothing. 'A' sent as a key writes no
        // letter, since text comes in through OnChar alone.
        EXPECT_EQ(ReadKey(*box), test.keys.back());
        EXPECT_EQ(box->GetStateValue(), 3u);
    }
}

TEST_F(text_box_test_c, TypingGoesInAtTheCursor)
{
    auto box = Make(Definition(Digits(), 10));
    StartEditing(*box);
    for (char c : {'1', '2', '3'})
        box->OnChar(static_cast<std::uint32_t>(c));
    // The cursor goes from 3 to 2, so '9' makes "1293" and moves it to 3. Home brings it to 0, '0'
    // makes "01293", and the cursor ends just behind the new character at 1.
    box->OnKeyDown(VK_LEFT);
    box->OnChar('9');
    box->OnKeyDown(VK_HOME);
    box->OnChar('0');
    EXPECT_STREQ(box->GetText().c_str(), "01293");
    EXPECT_EQ(box->GetCursor(), 1u);
}

TEST_F(text_box_test_c, KeysAndCharactersOutsideEditingOnlyReportThemselves)
{
    auto box = Make(Definition(Digits()));
    box->SetText("12");
    sound.Clear();
    box->OnChar('3');
    EXPECT_EQ(ReadKey(*box), static_cast<std::uint32_t>('3'));
    box->OnKeyDown(VK_BACK);
    EXPECT_EQ(ReadKey(*box), static_cast<std::uint32_t>(VK_BACK));
    // The read before this one took the Backspace, so nothing is left to report.
    EXPECT_EQ(ReadKey(*box), 0u);
    EXPECT_STREQ(box->GetText().c_str(), "12");
    EXPECT_EQ(Plays(), 0u);

    // A disabled box is never under the pointer, so never edits.
    box->Disable(false);
    EXPECT_EQ(box->GetStateValue(), 0u);
    EXPECT_FALSE(box->IsDisabled());
    EXPECT_EQ(box->GetScene()->GetFirstFrame(), 0.0f); // "Disabled"
    // The steps of StartEditing are written out because that helper demands state 3, which this
    // box must not reach.
    box->OnMouseMove(0.2f, 0.15f, 0, 0);
    box->Process(1.0f);
    box->OnButtonRelease();
    EXPECT_EQ(box->GetStateValue(), 0u);
}

TEST_F(text_box_test_c, ReturnAndAPressOutsideEndEditing)
{
    // Return with the pointer over the box: under the pointer again.
    auto box = Make(Definition(Digits()));
    StartEditing(*box);
    sound.Clear();
    box->OnKeyDown(VK_RETURN);
    EXPECT_EQ(box->GetStateValue(), 2u);
    EXPECT_EQ(box->GetScene()->GetFirstFrame(), 3.0f); // "MouseOver"
    EXPECT_EQ(Plays(), 1u);
    // A refused '1' proves that Return really ended the editing, beyond the change of the state
    // number.
    box->OnChar('1');
    EXPECT_STREQ(box->GetText().c_str(), "");

    // Return with the pointer elsewhere: normal.
    StartEditing(*box);
    // No Process follows this move, so Return has to choose between normal and under the pointer
    // by the present position and not by the last frame's.
    box->OnMouseMove(0.9f, 0.9f, 0, 0);
    box->OnKeyDown(VK_RETURN);
    EXPECT_EQ(box->GetStateValue(), 1u);
    EXPECT_EQ(box->GetScene()->GetFirstFrame(), 1.0f); // "Enabled"

    // A press inside keeps editing, a press outside ends it.
    StartEditing(*box);
    box->OnButtonPress();
    EXPECT_EQ(box->GetStateValue(), 3u);
    box->OnMouseMove(0.5f, 0.5f, 0, 0);
    box->OnButtonPress();
    EXPECT_EQ(box->GetStateValue(), 1u);
    EXPECT_EQ(box->GetScene()->GetFirstFrame(), 1.0f);
}

TEST_F(text_box_test_c, ThePointerTakesItUnderAndAwayEdgesIncluded)
{
    auto box = Make(Definition(Digits()));
    sound.Clear();
    // Both edges belong to the box. A move alone changes no state; the Process after it does, and
    // its time of 0.5 becomes the start of the hover.
    box->OnMouseMove(0.3f, 0.2f, 0, 0); // the bottom right corner
    box->Process(0.5f);
    EXPECT_EQ(box->GetStateValue(), 2u);
    EXPECT_EQ(box->GetHoverStart(), 0.5f);
    EXPECT_EQ(Plays(), 1u);
    box->Process(0.6f);
    // The sound belongs to the entry, so a second frame with the pointer still inside adds none.
    EXPECT_EQ(Plays(), 1u);
    box->OnMouseMove(0.31f, 0.2f, 0, 0);
    box->Process(0.7f);
    EXPECT_EQ(box->GetStateValue(), 1u);
    EXPECT_EQ(box->GetScene()->GetFirstFrame(), 1.0f);

    // The body scene fills the rectangle and takes the fade.
    box->SetFade(0.25f);
    // The rectangle and the fade reach the scene in Process, so the values below are only valid
    // after a frame.
    box->Process(0.8f);
    scene_c* scene = box->GetScene();
    EXPECT_FLOAT_EQ(scene->GetViewportX(), 0.1f);
    EXPECT_FLOAT_EQ(scene->GetViewportY(), 0.1f);
    EXPECT_FLOAT_EQ(scene->GetViewportWidth(), 0.2f);
    EXPECT_FLOAT_EQ(scene->GetViewportHeight(), 0.1f);
    // The aspect is height over width, here 0.1 / 0.2 = 0.5.
    EXPECT_FLOAT_EQ(scene->GetAspect(), 0.5f);
    EXPECT_FLOAT_EQ(scene->GetTransparency(), 0.25f);
}

// A release between two frames starts editing by where the pointer is at the release, not by
// where it was at the last frame.
TEST_F(text_box_test_c, AReleaseActsOnThePointerAtTheReleaseNotAtTheLastFrame)
{
    struct case_c
    {
        // frameX is where the last frame saw the pointer, releaseX where it is when the button
        // goes. The two rows cross the edge in opposite directions, so a box acting on the frame's
        // position would fail both.
        float frameX, releaseX;
        std::uint32_t state;
    };
    // The box spans x 0.1 .. 0.3.
    for (const case_c& test : {case_c{0.5f, 0.2f, 3}, case_c{0.2f, 0.5f, 1}})
    {
        auto box = Make(Definition(Digits()));
        box->OnMouseMove(test.frameX, 0.15f, 0, 0);
        box->Process(1.0f);
        box->OnMouseMove(test.releaseX, 0.15f, 0, 0);
        box->OnButtonPress();
        box->OnButtonRelease();
        EXPECT_EQ(box->GetStateValue(), test.state) << test.frameX << " to " << test.releaseX;
    }
}

TEST_F(text_box_test_c, SetStateReplacesTheTextAndKeepsTheCursorInsideIt)
{
    auto box = Make(Definition(Digits(), 10));
    StartEditing(*box);
    for (char c : {'1', '2', '3', '4', '5', '6'})
        box->OnChar(static_cast<std::uint32_t>(c));
    menu_ret_c ret;
    ret.text = "78";
    // The cursor stood at 6 and is pulled back to the new length of 2. The '6' typed last is no
    // longer reported, and editing goes on, as the '9' typed next shows.
    box->SetState(&ret);
    EXPECT_STREQ(box->GetText().c_str(), "78");
    EXPECT_EQ(box->GetCursor(), 2u);
    EXPECT_EQ(ReadKey(*box), 0u);
    box->OnChar('9');
    EXPECT_STREQ(box->GetText().c_str(), "789");
    box->OnKeyDown(VK_DELETE);
    EXPECT_STREQ(box->GetText().c_str(), "789");

    // A longer text keeps the cursor where it was, until a click or Disable(true) puts it at the end.
    ret.text = "123456";
    box->SetState(&ret);
    EXPECT_EQ(box->GetCursor(), 3u);
    box->Disable(true);
    EXPECT_EQ(box->GetCursor(), 6u);
}

TEST_F(text_box_test_c, DrawsTheTextAndWhileEditingTheBlinkingCursor)
{
    auto box = Make(Definition(Digits(), 10));
    box->SetText("12");
    // The reference font repeats the name, height and antialiasing of the definition, so that its
    // recorded arguments can be equal to those of the box.
    font_def_c definition("Sans", 20.0f);
    definition.antialiasing = 1;
    screen_font_c reference(definition, &renderer);
    // The line is centred on the rectangle's middle, y = 0.15. The x of 0.11 used below is the
    // left edge 0.1 plus the LeftMargin of 0.01.
    const float y = 0.15f - reference.GetLineHeight() * 0.5f;
    // This clears the recorded calls before drawing, so the box's own calls have to be copied out
    // before it is used.
    auto expected = [&](float _x, const char* _text, const vector3_c& _colour, float _transparency)
    {
        renderer.ClearCalls();
        reference.DrawText(_x, y, _text, _colour, _transparency, 0);
        return renderer.GetCalls("DrawText").at(0).arguments;
    };
    const std::string text = expected(0.11f, "12", {0.5f, 0.25f, 1.0f}, 0.0f);

    box->Process(0.0f);
    renderer.ClearCalls();
    box->Render();
    std::vector<recorded_call_c> drawn = renderer.GetCalls("DrawText");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].arguments, text);
    EXPECT_EQ(renderer.GetCallNames().front(), "OnViewport"); // the body scene first

    // Editing, the cursor follows the text's first characters at the blink's transparency: shown
    // while the sine is negative, hidden while it is positive.
    StartEditing(*box);
    // The click put the cursor at the end, 2; Left brings it to 1, so it has to be drawn right
    // after the "1".
    box->OnKeyDown(VK_LEFT);
    const float hidden_time = 0.1f;                      // sin(1.5) > 0
    const float shown_time = 3.14159265f / 15.0f + 0.1f; // sin(pi + 1.5) < 0
    box->Process(hidden_time);
    // At 0.1 the blink is 1 + 0.5 * sin(1.5), about 1.5. From a transparency of 1 the cursor is
    // left out, and one draw call remains.
    EXPECT_GE(box->GetCursorBlink(), 1.0f);
    renderer.ClearCalls();
    box->Render();
    EXPECT_EQ(renderer.GetCalls("DrawText").size(), 1u);

    box->Process(shown_time);
    const float blink = box->GetCursorBlink();
    // Half a period later the sine is about -1, so the blink is about 0.5 and the cursor shows
    // half transparent as a second draw call.
    EXPECT_FLOAT_EQ(blink, 1.0f + 0.5f * std::sin(15.0f * shown_time));
    EXPECT_LT(blink, 1.0f);
    renderer.ClearCalls();
    box->Render();
    drawn = renderer.GetCalls("DrawText");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].arguments, text);
    EXPECT_EQ(drawn[1].arguments,
              expected(0.11f + reference.GetTextWidth("1"), "_", {1.0f, 0.0f, 0.0f}, blink));
}

TEST_F(text_box_test_c, APageScriptPlacesTheBoxAndGivesItsTexts)
{
    Write("strings.txt", "Player\nYour name\n");
    any_menu_c page("name", &renderer, nullptr);
    const std::string definition = Write("box.txt", Definition(Digits()));
    // The numbers after text and tooltiptext are indices into the string table, counted from 0.
    // The position is given here by its edges, where the other page test gives a corner and a
    // size.
    const std::string script =
        Write("page.txt", "StringTableFile \"" + dir.File("strings.txt") + "\"\nTextBoxControl Name \"" +
                              definition + "\" x1=0.1 x2=0.5 y1=0.2 y2=0.3 text=0 tooltiptext=1\n");
    ASSERT_EQ(page.ExecuteScriptStep(script.c_str(), 0), 1.0f);
    // "Player" has six letters in a box for three digits: the mode and the length bind what is
    // typed, not a text given by the script.
    EXPECT_STREQ(page.ControlGetText("Name").c_str(), "Player");
    page.OnMouseMove(0.5f, 0.3f, 0, 0);
    page.Process(1.0f);
    any_menu_control_c* box = page.FindControl("Name");
    EXPECT_EQ(box->GetStateValue(), 2u);
    EXPECT_STREQ(box->GetToolTipText(), "Your name");
}
} // namespace
