/*
 * Shows a scrolling list of texts and lets a click choose one. The definition script must yield a
 * font and a slider, because the methods use both without testing for null. Each frame Process
 * lays out the text area and the scroll bar and counts the lines that fit; Render then turns the
 * slider's position into the first shown item. Selection marking and clicks work from those two
 * stored numbers, rows and firstVisible, so they refer to the lines last laid out and drawn. The
 * free helpers hold the index and scroll arithmetic that does not depend on the list box itself.
 */
#include "menu/list_box_control.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/audio.h"
#include "audio/sample.h"
#include "base/script.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/control_common.h"
#include "platform/win/win_string.h"

// ---- What list and combo boxes share --------------------------------------------------------------

item_list_parts_c::item_list_parts_c() = default;
// Defined here because the header only declares the font class, and unique_ptr needs the complete
// type to delete it.
item_list_parts_c::~item_list_parts_c() = default;

bool item_list_parts_c::Read(const char* _keyword, const script_record_c& _record, renderer_c* _renderer,
                             audio_c* _audio, string_array_c* _string_table)
{
    const vector3_c black{0.0f, 0.0f, 0.0f};
    if (IsKeyword(_keyword, "Charset"))
    {
        font = ReadCharset(_record, _renderer);
    }
    else if (IsKeyword(_keyword, "DefaultCharsetColor"))
    {
        defaultColor = _record.FindTokenVector(1, black);
    }
    else if (IsKeyword(_keyword, "SelectedCharsetColor"))
    {
        selectedColor = _record.FindTokenVector(1, black);
    }
    else if (IsKeyword(_keyword, "SliderFile"))
    {
        sliderFile = _record.GetToken(1);
        // A repeated record replaces the slider made by the earlier one.
        slider = std::make_unique<slider_control_c>("Slider", sliderFile.c_str(), _renderer, _audio,
                                                    _string_table);
        // Taken now, before Process starts overwriting the slider's speed with one scaled to the
        // list length.
        sliderStep = slider->GetSpeed();
    }
    else if (IsKeyword(_keyword, "LeftMargin"))
    {
        leftMargin = _record.GetTokenFloat(1);
    }
    else if (IsKeyword(_keyword, "RightMargin"))
    {
        rightMargin = _record.GetTokenFloat(1);
    }
    else
    {
        // Tells the caller that the record is not a shared one, so that it can try its own
        // keywords.
        return false;
    }
    return true;
}

void item_list_parts_c::Require(const char* _kind, const char* _name) const
{
    if (!font)
        throw command_error_c(
            "Charset", _name,
            string_c::Format("%s \"%s\": its definition has no \"Charset\" record!", _kind, _name).c_str());
    if (!slider)
        throw command_error_c(
            "SliderFile", _name,
            string_c::Format("%s \"%s\": its definition has no \"SliderFile\" record!", _kind, _name)
                .c_str());
}

const string_c* ItemAt(const std::vector<string_c>& _items, std::int32_t _index)
{
    // With three items, 0 to 2 give a pointer, while -1 and 3 give null. The pointer leads into
    // the vector, so it must not be kept across adding or removing items.
    return _index >= 0 && static_cast<std::size_t>(_index) < _items.size()
               ? &_items[static_cast<std::size_t>(_index)]
               : nullptr;
}

void ReportSelection(menu_ret_c& _ret, const std::vector<string_c>& _items, std::int32_t _selected)
{
    // Clearing first leaves the text empty when the index names no item, so no text from an
    // earlier report survives.
    _ret.Reset();
    _ret.state = static_cast<std::uint32_t>(_selected);
    if (const string_c* item = ItemAt(_items, _selected))
        _ret.text = *item;
}

std::uint32_t LinesThatFit(float _height, float _line_height)
{
    // Written as negated comparisons so that a NaN also gives 0.
    if (!(_line_height > 0.0f) || !(_height > 0.0f))
        return 0;
    // A line height far below a pixel would not leave a count that fits the type.
    const double lines = std::floor(static_cast<double>(_height) / _line_height);
    // For a height of 100 and a line height of 16 this is 6.25 rounded down, 6 lines. The cap
    // keeps the conversion within 32 bits, as converting a larger double would be undefined.
    return static_cast<std::uint32_t>(std::min(lines, 1.0e9));
}

std::uint32_t FirstShownItem(std::size_t _count, std::uint32_t _shown, float _position)
{
    // Everything fits, so the list starts at its top; this also keeps the unsigned subtraction
    // below from wrapping.
    if (_count <= _shown)
        return 0;
    // A NaN position fails the comparison and counts as 0.
    const float position = _position > 0.0f ? std::min(_position, 1.0f) : 0.0f;
    // Rounds to the nearest item: with 20 items and 5 lines, position 0.5 gives 7.5 + 0.5 = 8, and
    // position 1 gives 15, which puts the last item on the last line.
    return static_cast<std::uint32_t>(static_cast<double>(_count - _shown) * position + 0.5);
}

// ---- The list box ---------------------------------------------------------------------------------

list_box_control_c::list_box_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                                       audio_c* _audio, string_array_c* _string_table)
    : placed_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
    ProcessScript();
    // Must come before Disable, which uses the slider without a test.
    parts.Require("List box", _name);
    // True enables: the list enters its normal state and its "Enabled" range starts.
    Disable(true);
}

list_box_control_c::~list_box_control_c() = default;

void list_box_control_c::ProcessScript()
{
    if (!script)
        return;
    // Taken once, as the loop relies on NextRecord refilling this same record.
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
    {
        // The shared keywords are tried first; one that neither this call nor the branches below
        // know is skipped.
        if (parts.Read(keyword, record, renderer, audio, stringTable))
            continue;
        if (IsKeyword(keyword, "BorderFile"))
        {
            scene = LoadControlScene(record.GetToken(1), renderer, true);
        }
        else if (IsKeyword(keyword, "MarkFile"))
        {
            markScene = LoadControlScene(record.GetToken(1), renderer, true);
        }
        else if (IsKeyword(keyword, "UpMargin"))
        {
            upMargin = record.GetTokenFloat(1);
        }
        else if (IsKeyword(keyword, "DownMargin"))
        {
            downMargin = record.GetTokenFloat(1);
        }
        else if (IsKeyword(keyword, "Disabled") || IsKeyword(keyword, "Enabled"))
        {
            const bool enabled = IsKeyword(keyword, "Enabled");
            clips[enabled ? clip_enabled : clip_disabled].Set(record.GetParameterFloat("start"),
                                                              record.GetParameterFloat("end"),
                                                              record.GetParameterInt("loop"));
            const char* sound = record.FindParameter("sound");
            // Only the "Enabled" record's sound is used, at a click that changes the selection.
            // Without an audio object the pointer stays null, hence the tests before its use.
            if (enabled && sound != nullptr && audio != nullptr)
                enabledSound.reset(audio->CreateSource(sound, 0.5f, 0));
        }
    }
}

std::int32_t list_box_control_c::SelectedLine() const
{
    if (ItemAt(items, selected) == nullptr)
        return -1;
    const std::int64_t line = static_cast<std::int64_t>(selected) - firstVisible;
    return line >= 0 && line < rows ? static_cast<std::int32_t>(line) : -1;
}

void list_box_control_c::FollowPointerQuietly()
{
    // Only a change acts, so hoverStart is not restarted while the pointer stays over the list.
    const bool inside = IsInside(pointerX, pointerY);
    if (inside && state == state_normal)
    {
        state = state_over;
        hoverStart = now;
    }
    else if (!inside && state == state_over)
    {
        state = state_normal;
    }
}

void list_box_control_c::Process(float _time)
{
    slider_control_c& slider = *parts.slider;
    // The scroll bar's clips start on the page's clock, as the list's own do.
    slider.SetNow(_time);
    // A held arrow scrolls as many lines a second however long the list is.
    const double hidden = static_cast<double>(items.size()) - rows;
    // The slider's whole travel covers the hidden lines: with 15 hidden and a step of 3 the speed
    // is 0.2, and 0.2 of 15 lines is 3 lines. With none hidden the plain step avoids a division by
    // zero.
    slider.SetSpeed(hidden == 0.0 ? parts.sliderStep : static_cast<float>(parts.sliderStep / hidden));

    FollowPointerQuietly();
    slider.SetFade(fade);

    const float line_height = parts.font->GetLineHeight();
    rows = LinesThatFit(rectangle.Height() - upMargin - downMargin, line_height);
    // The scroll bar works only while some items are hidden.
    if (rows < items.size() && slider.GetStateValue() == state_disabled && state != state_disabled)
        slider.Disable(true);
    else if (rows >= items.size() && slider.GetStateValue() != state_disabled)
        slider.Disable(false);

    // The scroll bar is a strip as wide as a line is high: a 200 wide box with a line height of 16
    // leaves 184 for the text.
    textArea = {rectangle.left, rectangle.top, rectangle.right - line_height, rectangle.bottom};
    scrollBarArea = {rectangle.right - line_height, rectangle.top, rectangle.right, rectangle.bottom};
    slider.SetRectangle(scrollBarArea.left, scrollBarArea.top, scrollBarArea.right, scrollBarArea.bottom);

    const float text_width = textArea.Width();
    const float text_height = textArea.Height();
    if (scene)
    {
        scene->SetOwnTransparency(fade);
        scene->SetViewport(textArea.left, textArea.top, text_width, text_height);
        scene->SetAspect(ViewportAspect(text_height, text_width));
        AnimateScene(_time);
    }
    if (markScene)
    {
        markScene->SetOwnTransparency(fade);
        // Uses the new row count but the firstVisible of the last Render.
        const std::int32_t line = SelectedLine();
        if (line >= 0)
        {
            const float width = text_width - parts.leftMargin - parts.rightMargin;
            // The mark's viewport covers just the selected line between the side margins, at the
            // same height at which Render draws its text.
            markScene->SetViewport(textArea.left + parts.leftMargin,
                                   rectangle.top + upMargin + static_cast<float>(line) * line_height, width,
                                   line_height);
            markScene->SetAspect(ViewportAspect(line_height, width));
            markScene->SetTime(_time, true);
            markScene->Prepare();
        }
    }

    // Comes last, once the slider has this frame's clock, speed, fade, state and rectangle.
    slider.Process(_time);
}

void list_box_control_c::Render()
{
    if (scene)
        scene->Draw();
    slider_control_c& slider = *parts.slider;
    screen_font_c& font = *parts.font;
    // Stored, not local, because clicks and the selection mark must use the same first item as the
    // drawn lines.
    firstVisible = FirstShownItem(items.size(), rows, slider.GetValue());
    const float line_height = font.GetLineHeight();
    const float width = textArea.Width() - parts.leftMargin - parts.rightMargin;
    // Only the shown lines cost anything, however long the list is.
    for (std::uint32_t line = 0; line < rows && firstVisible + static_cast<std::size_t>(line) < items.size();
         ++line)
    {
        const std::size_t item = firstVisible + static_cast<std::size_t>(line);
        // Only the drawn copy is cut to the width; the item keeps its full text for reports and
        // comparisons.
        const string_c text = CutText(font, items[item].c_str(), width);
        // Compared as signed 64-bit values so that a selection of -1 matches no item.
        const bool chosen = static_cast<std::int64_t>(item) == selected;
        font.DrawText(rectangle.left + parts.leftMargin,
                      line_height * static_cast<float>(line) + rectangle.top + upMargin, text.c_str(),
                      chosen ? parts.selectedColor : parts.defaultColor, fade, 0);
    }
    slider.Render();
    // Drawn after the texts and the slider, and only when the selected item is on a shown line.
    if (markScene && SelectedLine() >= 0)
        markScene->Draw();
}

void list_box_control_c::AddItem(char* _item_name)
{
    if (_item_name == nullptr)
        return;
    // Scans the whole list, so each addition costs more as the list grows.
    for (const string_c& item : items)
        if (_stricmp(item.c_str(), _item_name) == 0)
            return;
    items.emplace_back(_item_name);
}

void list_box_control_c::RemoveItem(char* _item_name)
{
    if (_item_name == nullptr)
        items.clear();
    else if (ItemAt(items, selected) != nullptr)
        items.erase(items.begin() + selected);
    // Erasing shifts the later items down, so a kept index would name a different item or none.
    selected = -1;
}

void list_box_control_c::SetVolume(float _decibels)
{
    if (enabledSound)
        enabledSound->SetVolume(_decibels);
}

void list_box_control_c::Disable(bool _enable)
{
    EnableAndPlay(_enable, clips[clip_enabled], clips[clip_disabled], scene.get(), now);
    // The slider is switched along with the list even when all items fit; the next Process turns
    // it off again in that case.
    parts.slider->Disable(_enable);
}

bool list_box_control_c::IsDisabled()
{
    // True while the list is enabled, in the same sense as the flag of Disable.
    return state != state_disabled;
}

void list_box_control_c::GetState(menu_ret_c& _ret)
{
    ReportSelection(_ret, items, selected);
}

void list_box_control_c::SetState(menu_ret_c* _ret)
{
    // No record, no new state.
    if (_ret == nullptr)
        return;
    if (_ret->text.IsEmpty())
    {
        // Stored unchecked, so it may lie past the items; ItemAt guards its later uses. A reported
        // 0xFFFFFFFF comes back as -1, no selection.
        selected = static_cast<std::int32_t>(_ret->state);
        return;
    }
    for (std::size_t item = 0; item < items.size(); ++item)
        if (_stricmp(items[item].c_str(), _ret->text.c_str()) == 0)
        {
            selected = static_cast<std::int32_t>(item);
            return;
        }
}

void list_box_control_c::OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2)
{
    placed_control_c::OnMouseMove(_x, _y, _button1, _button2);
    parts.slider->OnMouseMove(_x, _y, _button1, _button2);
}

void list_box_control_c::OnButtonPress()
{
    // The press serves the slider alone; the list itself selects on the release.
    parts.slider->OnButtonPress();
}

void list_box_control_c::OnButtonDoubleClick()
{
    parts.slider->OnButtonDoubleClick();
}

void list_box_control_c::OnButtonRelease()
{
    FollowPointerQuietly();
    if (state == state_over)
    {
        // Strictly inside the lines of the text area.
        const float lines_top = rectangle.top + upMargin;
        const float line_height = parts.font->GetLineHeight();
        // Leaves out the margins above and below as well as the scroll bar. With no rows the
        // rectangle has no height, so nothing lies within it and the division by the line height
        // is not reached.
        const rectangle_c lines{textArea.left, lines_top, textArea.right,
                                lines_top + static_cast<float>(rows) * line_height};
        if (lines.HoldsWithin(pointerX, pointerY))
        {
            const std::size_t item =
                static_cast<std::size_t>((pointerY - lines_top) / line_height) + firstVisible;
            const std::int32_t index = item < items.size() ? static_cast<std::int32_t>(item) : -1;
            // A release on the item already selected is silent.
            if (index != selected && enabledSound)
                enabledSound->Play();
            selected = index;
        }
    }
    // Passed on wherever the pointer is, so that the slider also learns of a release outside it.
    parts.slider->OnButtonRelease();
}
