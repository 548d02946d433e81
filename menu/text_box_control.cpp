/*
 * Lets the user edit one line of text in a menu. The definition script sets the clips, font,
 * colours and typing limits once, at construction. A click released over the box makes it active,
 * and from then on key and character input edits the text at the cursor until Return or a press
 * outside ends the editing. The handlers share the state, the text, the cursor and the last key,
 * and the cursor must stay between 0 and the text's length. Process computes the blink that the
 * next Render draws with.
 */
#include "menu/text_box_control.h"

#include <algorithm>
#include <cmath>

#include "audio/sample.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/control_common.h"
#include "platform/win/win_window.h"

namespace
{
bool IsBetween(std::uint32_t _c, std::uint32_t _low, std::uint32_t _high)
{
    return _low <= _c && _c <= _high;
}
} // namespace

text_box_control_c::text_box_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                                       audio_c* _audio, string_array_c* _string_table)
    : placed_control_c(_name, _definition_file, _renderer, _audio, _string_table), cursorText("|")
{
    // The script is read first, so that its clips are loaded when the next call plays the enabled
    // one.
    ProcessScript();
    Disable(true);
}

text_box_control_c::~text_box_control_c() = default;

void text_box_control_c::ProcessScript()
{
    // Without a script the members keep their initial values.
    if (!script)
        return;
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
    {
        // State clips get the first look at each record; a keyword that matches nothing here or
        // below is skipped.
        if (ReadStateClip(keyword, record, state_clip_names, clips.data(), audio, &overSound, &actionSound))
            continue;
        if (IsKeyword(keyword, "BodyFile"))
            scene = LoadControlScene(record.GetToken(1), renderer, false);
        else if (IsKeyword(keyword, "Charset"))
            font = ReadCharset(record, renderer);
        else if (IsKeyword(keyword, "CharsetColor"))
            record.GetTokenVector(textColor, 1);
        else if (IsKeyword(keyword, "LeftMargin"))
            leftMargin = record.GetTokenFloat(1);
        else if (IsKeyword(keyword, "InputMode"))
        {
            allowNumbers = record.GetParameterInt("AllowNumbers") != 0;
            allowLetters = record.GetParameterInt("AllowLetters") != 0;
            allowOther = record.GetParameterInt("AllowOther") != 0;
            allowSpace = record.GetParameterInt("AllowSpace") != 0;
        }
        else if (IsKeyword(keyword, "InputLenght"))
        {
            // A negative length accepts no typing, as an absent one does.
            inputLength = static_cast<std::uint32_t>(std::max(record.GetTokenInt(1), 0));
        }
        else if (IsKeyword(keyword, "Cursor"))
        {
            cursorText = record.GetParameter("char");
            record.GetParameterVector(cursorColor, "color");
        }
    }
}

// The input length is not applied here: a longer text is kept whole, and typing is refused until
// enough of it has been deleted.
void text_box_control_c::SetText(const char* _text)
{
    text = _text;
    cursor = std::min(cursor, text.GetLength());
}

void text_box_control_c::Process(float _time)
{
    // The value swings between 0.5 and 1.5, about 2.4 times a second.
    cursorBlink = 1.0f + 0.5f * std::sin(15.0f * _time);
    PlaceScene(true);
    FollowPointer(_time);
    AnimateScene(_time);
}

void text_box_control_c::Render()
{
    if (scene)
        scene->Draw();
    if (!font)
        return;
    const float x = rectangle.left + leftMargin;
    // Centres the line in the box: with top 0.2, height 0.1 and line height 0.04, y is 0.2 + 0.05
    // - 0.02 = 0.23.
    const float y = rectangle.top + rectangle.Height() * 0.5f - font->GetLineHeight() * 0.5f;
    font->DrawText(x, y, text.c_str(), textColor, fade, 0);
    if (state != state_active)
        return;
    // The cursor stands after the text's first characters; the screen text is not drawn at a
    // transparency of 1 or more, so it shows during half of each blink.
    const string_c before = text.Left(cursor);
    font->DrawText(x + font->GetTextWidth(before.c_str()), y, cursorText.c_str(), cursorColor, cursorBlink,
                   0);
}

void text_box_control_c::SetVolume(float _decibels)
{
    if (overSound)
        overSound->SetVolume(_decibels);
    if (actionSound)
        actionSound->SetVolume(_decibels);
}

// True makes the control usable and false disables it; IsDisabled likewise returns true while it
// is usable. Either value ends editing, and the text is kept.
void text_box_control_c::Disable(bool _enable)
{
    if (_enable)
    {
        state = state_normal;
        PlayClip(clip_enabled, now);
        cursor = text.GetLength();
    }
    else
    {
        state = state_disabled;
        PlayClip(clip_disabled, now);
    }
}

bool text_box_control_c::IsDisabled()
{
    return state != state_disabled;
}

void text_box_control_c::GetState(menu_ret_c& _ret)
{
    _ret.Reset();
    _ret.text = text;
    _ret.state = lastKey;
    // Clearing the key here means that one key press is reported to a single caller.
    lastKey = 0;
}

void text_box_control_c::SetState(menu_ret_c* _ret)
{
    // No record, no new state.
    if (_ret == nullptr)
        return;
    SetText(_ret->text.c_str());
    lastKey = 0;
}

void text_box_control_c::OnButtonPress()
{
    // A press inside the box leaves the editing and the cursor as they are.
    if (state == state_active && !IsInside(pointerX, pointerY))
    {
        PlayClip(clip_enabled, now);
        state = state_normal;
    }
}

void text_box_control_c::OnButtonRelease()
{
    // The state is tested only after this call, which may change it. A box that is already active
    // fails the test, so a second click does not move its cursor.
    FollowPointerBeforeClick();
    if (state != state_over)
        return;
    PlayActionSound();
    PlayClip(clip_action, now);
    state = state_active;
    cursor = text.GetLength();
}

void text_box_control_c::PlayActionSound()
{
    if (actionSound)
        actionSound->Play();
}

void text_box_control_c::EndEditing()
{
    // The pointer may still be over the box when Return is pressed; going back to the over state
    // then lets the next click start editing again.
    if (IsInside(pointerX, pointerY))
    {
        PlayClip(clip_mouse_over, now);
        state = state_over;
    }
    else
    {
        PlayClip(clip_enabled, now);
        state = state_normal;
    }
}

void text_box_control_c::OnKeyDown(std::uint32_t _virtual_key)
{
    // Stored before the state test, so GetState reports keys even when the box is not being
    // edited.
    lastKey = _virtual_key;
    if (state != state_active)
        return;
    const std::uint32_t length = text.GetLength();
    switch (_virtual_key)
    {
    case VK_LEFT:
        // The cursor is unsigned, so stepping left from 0 would wrap to a huge value.
        if (cursor > 0)
        {
            PlayActionSound();
            --cursor;
        }
        break;
    case VK_RIGHT:
        if (cursor < length)
        {
            PlayActionSound();
            ++cursor;
        }
        break;
    case VK_DELETE:
        PlayActionSound();
        // At the end there is no character under the cursor.
        if (cursor < length)
            text.Erase(static_cast<int>(cursor), 1);
        break;
    case VK_BACK:
        if (cursor > 0)
        {
            // Removes the character before the cursor: "abc" with the cursor at 2 loses index 1
            // and becomes "ac" with the cursor at 1.
            text.Erase(static_cast<int>(cursor) - 1, 1);
            PlayActionSound();
            --cursor;
        }
        break;
    case VK_HOME:
        PlayActionSound();
        cursor = 0;
        break;
    case VK_END:
        PlayActionSound();
        cursor = length;
        break;
    case VK_RETURN:
        PlayActionSound();
        EndEditing();
        break;
    default:
        break;
    }
}

// Accepted codes end at 125, so the cast to char in OnChar loses nothing; accented letters are
// refused even when letters are allowed.
bool text_box_control_c::IsAllowed(std::uint32_t _c) const
{
    if (IsBetween(_c, '0', '9'))
        return allowNumbers;
    if (IsBetween(_c, 'A', 'Z') || IsBetween(_c, 'a', 'z'))
        return allowLetters;
    if (_c == ' ')
        return allowSpace;
    if (IsBetween(_c, 33, 47) || IsBetween(_c, 58, 64) || IsBetween(_c, 91, 96) || IsBetween(_c, 123, 125))
        return allowOther;
    // Control characters, the tilde and everything above it are never typed in.
    return false;
}

void text_box_control_c::OnChar(std::uint32_t _character)
{
    // Replaces the virtual key stored by OnKeyDown if GetState has not fetched it yet.
    lastKey = _character;
    if (state != state_active || text.GetLength() >= inputLength || !IsAllowed(_character))
        return;
    text.Insert(static_cast<int>(cursor), static_cast<char>(_character));
    ++cursor;
    PlayActionSound();
}
