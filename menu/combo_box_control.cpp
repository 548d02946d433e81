/*
 * Runs a drop-down list whose flow hangs on the inherited state: a release over the box sets
 * state_active, and a pick, a press outside or a double click on the box sets state_normal again.
 * Process places the list and its slider and works out the fade from the time. Render turns the
 * slider's value into firstVisible, and OnButtonRelease adds that to the pointed row to get the
 * selected index. A frame therefore needs Process before Render, and a click is resolved against
 * the rows drawn last.
 */
#include "menu/combo_box_control.h"

#include <algorithm>

#include "audio/audio.h"
#include "audio/sample.h"
#include "base/script.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/control_common.h"

combo_box_control_c::combo_box_control_c(const char* _name, const char* _definition_file,
                                         renderer_c* _renderer, audio_c* _audio,
                                         string_array_c* _string_table)
    : placed_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
    // The script comes first because the later steps use what it read: Require checks the parts
    // and Disable plays one of the clips. Inside a constructor these virtual calls run this
    // class's versions, even when a derived class overrides them.
    ProcessScript();
    parts.Require("Combo box", _name);
    selected = 0;
    // True means enable here, as the argument is handed on as the enable flag.
    Disable(true);
}

combo_box_control_c::~combo_box_control_c() = default;

void combo_box_control_c::ProcessScript()
{
    // Without a script the defaults stay, such as 5 for maxItems.
    if (!script)
        return;
    // The order is fixed: ReadStateClip puts the record of name i into clips[i], and gives the
    // third name the mouse-over sound and the fourth the action sound.
    static constexpr const char* clip_names[] = {"MainBorder_Disabled", "MainBorder_Enabled",
                                                 "MainBorder_MouseOver", "MainBorder_Action"};
    // Taken once for the whole loop, so the reference has to show whichever record NextRecord has
    // just moved to.
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
    {
        // The shared parts get the first look at a keyword; one they accept does not reach the
        // tests below.
        if (parts.Read(keyword, record, renderer, audio, stringTable))
            continue;
        if (IsKeyword(keyword, "MainBorderFile"))
        {
            // False leaves the depth test flag of the scene as it was loaded.
            scene = LoadControlScene(record.GetToken(1), renderer, false);
            continue;
        }
        if (IsKeyword(keyword, "SelectBorderFile"))
        {
            listBorderScene = LoadControlScene(record.GetToken(1), renderer, false);
            continue;
        }
        if (IsKeyword(keyword, "MaxItems"))
        {
            // A negative count becomes 0 before the cast. Cast directly, -1 would turn into
            // 4294967295 and the list would show a line for every item.
            maxItems = static_cast<std::uint32_t>(std::max(0, record.GetTokenInt(1)));
            continue;
        }
        ReadStateClip(keyword, record, clip_names, clips.data(), audio, &overSound, &actionSound);
    }
}

bool combo_box_control_c::InList(bool _with_scroll_bar) const
{
    rectangle_c area = listArea;
    // The strip added on the right is one line height wide, the same width Process gives the
    // slider, so hit test and slider have to change together.
    if (_with_scroll_bar && items.size() >= maxItems)
        area.right += parts.font->GetLineHeight();
    return IsPointerIn(area);
}

void combo_box_control_c::PlaceList(float _line_height)
{
    // Positions are fractions of the screen, with 1.0 at the right and bottom edges. For a box
    // from 0.85 to 0.90 and three lines of 0.05, the height is 0.15; 0.90 + 0.15 passes 1.0, so
    // the list starts at 0.85 - 0.15 = 0.70.
    const std::size_t lines = std::min<std::size_t>(items.size(), maxItems);
    float left = rectangle.left;
    float top = rectangle.bottom;
    const float height = _line_height * static_cast<float>(lines);
    float width = rectangle.Width();
    // The list is at least as wide as the box. The test for an empty list guards the index, since
    // widestItem is 0 even when there is no item.
    if (!items.empty())
        width = std::max(width, parts.leftMargin + parts.rightMargin +
                                    parts.font->GetTextWidth(items[widestItem].c_str()));
    // No room below: the list opens upwards.
    if (top + height > 1.0f)
        top = rectangle.top - height;
    // At the right edge the list, and its scroll bar when it has one, shift left onto the screen.
    const float reach = left + width + (items.size() < maxItems ? 0.0f : _line_height);
    // With left 0.80, width 0.25 and a scroll bar of 0.05, reach is 1.10 and left moves to 0.70.
    if (reach > 1.0f)
        left -= reach - 1.0f;
    listArea = rectangle_c::FromSize(left, top, width, height);
    if (listBorderScene)
    {
        listBorderScene->SetViewport(left, top, width, height);
        listBorderScene->SetAspect(ViewportAspect(height, width));
    }
}

void combo_box_control_c::Process(float _time)
{
    // Kept for the button handlers and Disable, which get no time of their own.
    now = _time;
    slider_control_c& slider = *parts.slider;
    const float line_height = parts.font->GetLineHeight();
    // A held arrow scrolls as many lines a second however long the list is.
    if (items.size() != maxItems)
        slider.SetSpeed(
            static_cast<float>(parts.sliderStep / (static_cast<double>(items.size()) - maxItems)));

    if (scene)
    {
        const float width = rectangle.Width();
        const float height = rectangle.Height();
        scene->SetOwnTransparency(fade);
        scene->SetViewport(rectangle.left, rectangle.top, width, height);
        scene->SetAspect(ViewportAspect(height, width));
    }
    FollowPointer(_time);

    // Placed again in each frame while open, so the list follows changes of the box, the font
    // height and the items. This must precede the slider's rectangle, which is built from
    // listArea.
    if (state == state_active)
        PlaceList(line_height);
    // The slider stands against the list's right edge, one line height wide and maxItems lines
    // high.
    slider.SetRectangle(listArea.right, listArea.top, listArea.right + line_height,
                        listArea.top + line_height * static_cast<float>(maxItems));

    // The list fades in after it opens, and then follows the page's fade.
    const float fade_end = actionStart + open_fade_time;
    // Runs from 1 (invisible) at the opening down to fade. With fade 0.2, halfway through the 0.35
    // seconds it is 0.8 * 0.5 + 0.2 = 0.6.
    if (now < fade_end)
        listTransparency = (1.0f - fade) * ((fade_end - now) / open_fade_time) + fade;
    else
        listTransparency = fade;
    slider.SetFade(listTransparency);
    if (listBorderScene)
        listBorderScene->SetOwnTransparency(listTransparency);

    slider.SetNow(_time);
    slider.Process(_time);
    if (listBorderScene)
    {
        // The list's border is held at time 0; the state clips play on the box's scene alone.
        listBorderScene->Prepare();
        listBorderScene->SetTime(0.0f, true);
    }
    AnimateScene(_time);
}

void combo_box_control_c::Render()
{
    if (scene)
        scene->Draw();
    screen_font_c& font = *parts.font;
    slider_control_c& slider = *parts.slider;
    const float line_height = font.GetLineHeight();
    // A selection may name no item (a stored state, or a release on the list's bottom edge).
    if (const string_c* item = ItemAt(items, selected))
    {
        // The room for the text is the box less both margins, and the cut is made at each draw, so
        // it follows the box's current width.
        const string_c text =
            CutText(font, item->c_str(), rectangle.Width() - parts.leftMargin - parts.rightMargin);
        font.DrawText(rectangle.left + parts.leftMargin,
                      rectangle.top + rectangle.Height() * 0.5f - line_height * 0.5f, text.c_str(),
                      parts.defaultColor, fade, 0);
    }
    // Done before the early return, so the first row is kept up to date while the list is closed
    // too.
    firstVisible = FirstShownItem(items.size(), maxItems, slider.GetValue());
    if (state != state_active)
        return;
    if (listBorderScene)
        listBorderScene->Draw();
    const std::size_t lines = std::min<std::size_t>(items.size(), maxItems);
    std::int64_t pointed = -1;
    if (line_height > 0.0f && InList(false))
        pointed = static_cast<std::int64_t>((pointerY - listArea.top) / line_height);
    // The second condition keeps the index inside items even if firstVisible lies too near the end
    // for a full set of lines.
    for (std::size_t line = 0; line < lines && firstVisible + line < items.size(); ++line)
        font.DrawText(listArea.left + parts.leftMargin, listArea.top + line_height * static_cast<float>(line),
                      items[firstVisible + line].c_str(),
                      static_cast<std::int64_t>(line) == pointed ? parts.defaultColor : parts.selectedColor,
                      listTransparency, 0);
    if (maxItems < items.size())
        slider.Render();
}

void combo_box_control_c::AddItem(char* _item_name)
{
    if (_item_name == nullptr)
        return;
    items.emplace_back(_item_name);
    screen_font_c& font = *parts.font;
    // The new item is already in the vector, so a size of 1 means it is the first and wins without
    // measuring. On equal widths the earlier item stays the widest.
    if (items.size() == 1 || font.GetTextWidth(_item_name) > font.GetTextWidth(items[widestItem].c_str()))
        widestItem = items.size() - 1;
}

void combo_box_control_c::SetVolume(float _decibels)
{
    if (overSound)
        overSound->SetVolume(_decibels);
    if (actionSound)
        actionSound->SetVolume(_decibels);
}

void combo_box_control_c::Disable(bool _enable)
{
    EnableAndPlay(_enable, clips[clip_enabled], clips[clip_disabled], scene.get(), now);
}

bool combo_box_control_c::IsDisabled()
{
    return state != state_disabled;
}

void combo_box_control_c::GetState(menu_ret_c& _ret)
{
    ReportSelection(_ret, items, selected);
}

void combo_box_control_c::SetState(menu_ret_c* _ret)
{
    // No record, no new state.
    if (_ret == nullptr)
        return;
    // Stored without a range check, so a state can be set before its items are added; Render draws
    // no text for an index that names no item.
    selected = static_cast<std::int32_t>(_ret->state);
}

void combo_box_control_c::OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2)
{
    // The base class gets the move whether the list is open or closed; the slider hears of it only
    // while open.
    placed_control_c::OnMouseMove(_x, _y, _button1, _button2);
    if (state == state_active)
        parts.slider->OnMouseMove(_x, _y, _button1, _button2);
}

void combo_box_control_c::OnButtonPress()
{
    if (state != state_active)
        return;
    // The scroll bar counts as part of the list here, or a press on it would close the list
    // instead of scrolling.
    if (!InList(true) && !InBox())
        state = state_normal;
    parts.slider->OnButtonPress();
}

void combo_box_control_c::OnButtonDoubleClick()
{
    // The state is tested again below, so the double click that closes the list is not passed on
    // to the slider.
    if (state == state_active && InBox())
        state = state_normal;
    if (state == state_active)
        parts.slider->OnButtonDoubleClick();
}

void combo_box_control_c::OnButtonRelease()
{
    // Must come before the state tests, which depend on where the pointer is at the click.
    FollowPointerBeforeClick();
    if (state == state_over)
    {
        if (actionSound)
            actionSound->Play();
        // Starts the fade-in: Process counts open_fade_time from this moment.
        actionStart = now;
        state = state_active;
        PlayClip(clip_action, now);
    }
    if (state == state_active && InList(false))
    {
        if (actionSound)
            actionSound->Play();
        const float line_height = parts.font->GetLineHeight();
        // Row under the pointer plus first visible item: row 2 with firstVisible 3 selects item 5.
        // With a line height of 0 the selection stays as it was, but the list still closes.
        if (line_height > 0.0f)
            selected = static_cast<std::int32_t>((pointerY - listArea.top) / line_height) +
                       static_cast<std::int32_t>(firstVisible);
        state = state_normal;
    }
    // Reached with the list open only when no line was picked, so a pick is not also a release on
    // the slider.
    if (state == state_active)
        parts.slider->OnButtonRelease();
}

bool combo_box_control_c::IsInside(float _x, float _y)
{
    return InBox() || InList(true);
}
