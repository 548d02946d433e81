/*
 * Turns a release over the button into a click that is reported late: OnButtonRelease enters
 * state_active, Process raises clickPending once the action range has run its length, and GetState
 * hands the click over and leaves the active state. The caller therefore has to keep calling both
 * Process and GetState, or the button stays active. Drawing picks the caption's colour and shift
 * from the same state. The last two methods build a button whose caption is put together anew on
 * each frame.
 */
#include "menu/button_control.h"

#include <algorithm>

#include "audio/sample.h"
#include "base/file.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/check_box_control.h"
#include "menu/control_common.h"

button_control_c::button_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                                   audio_c* _audio, string_array_c* _string_table)
    : placed_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
    ProcessScript();
    Disable(true);
}

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// deleting them needs their full definitions.
button_control_c::~button_control_c() = default;

void button_control_c::ProcessScript()
{
    // Without a script the method leaves before the check at its end, so only a script that was
    // opened can be refused for having no button records.
    if (!script)
        return;
    const script_record_c& record = script->GetRecord();
    bool known = false;
    while (const char* keyword = script->NextRecord())
    {
        bool done = ReadBodyRecord(keyword, record, audio, &clickSound);
        // The order must match look_e, since the index found here is used directly for
        // captionColors and captionShifts.
        static constexpr const char* charset_names[] = {"Enabled_Charset", "MouseOver_Charset",
                                                        "Disabled_Charset", "Action_Charset"};
        for (std::uint32_t look = 0; look < 4 && !done; ++look)
        {
            if (!IsKeyword(keyword, charset_names[look]))
                continue;
            done = true;
            record.GetParameterVector(captionColors[look], "Color");
            captionShifts[look][1] = record.GetParameterFloat("DeltaY");
            captionShifts[look][0] = record.GetParameterFloat("DeltaX");
        }
        known = known || done;
        if (done)
            continue;
        if (IsKeyword(keyword, "Charset"))
        {
            font = ReadCharset(record, renderer);
        }
        else if (IsKeyword(keyword, "DeltaTextPos"))
        {
            captionY = record.GetParameterFloat("y");
            captionX = record.GetParameterFloat("x");
            captionPlacement = 1;
        }
        else if (IsKeyword(keyword, "CheckBoxControl"))
        {
            checkBox = std::make_unique<check_box_control_c>(record.GetToken(1), record.GetToken(2), renderer,
                                                             audio, stringTable);
            checkBoxX = record.GetParameterFloat("x");
            checkBoxY = record.GetParameterFloat("y");
        }
        else
            continue;
        known = true;
    }
    // Without a single record of a button (an empty file, a byte, bytes that are no script) the
    // button would be drawn as nothing and never come under the pointer: a menu that looks dead.
    if (!known)
        throw file_error_c(definitionFile.c_str(), "No button records in the definition!");
}

void button_control_c::Process(float _time)
{
    PlaceAndFollowPointer(_time);
    // With an action range of 0.5 started at 10, the click becomes pending on the first frame at
    // 10.5 or later. In other states the flag is left as it is.
    if (state == state_active)
        clickPending = actionStart + clips[clip_action].GetLength() <= _time ? 1 : 0;

    now = _time;
    AnimateScene(_time);
    if (checkBox)
    {
        // The position is set before the check box's own Process, which lays out its scenes from
        // that corner; the other order would leave them a frame behind a moving button.
        checkBox->SetPosition(rectangle.left + checkBoxX, rectangle.top + checkBoxY);
        checkBox->Process(_time);
    }
}

void button_control_c::OnButtonRelease()
{
    // The state is tested only after the pointer has been followed. A button still in state_active
    // at the test ignores the release, so a second click does not restart the action range.
    FollowPointerBeforeClick();
    if (state != state_over)
        return;
    if (clickSound)
        clickSound->Play();
    actionStart = now;
    state = state_active;
    PlayClip(clip_action, now);
}

void button_control_c::GetState(menu_ret_c& _ret)
{
    // Reading consumes the click: 2 is returned once, then the state goes to over or normal by the
    // last pointer position. Before that, calls during the action range return 1; otherwise the
    // answer is 0.
    if (clickPending != 0)
    {
        _ret.state = 2;
        clickPending = 0;
        if (IsInside(pointerX, pointerY))
        {
            state = state_over;
            PlayClip(clip_mouse_over, now);
        }
        else
        {
            state = state_normal;
            PlayClip(clip_enabled, now);
        }
        return;
    }
    _ret.state = state == state_active ? 1 : 0;
}

void button_control_c::OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2)
{
    if (rectangle.IsEmpty())
        placed_control_c::OnMouseMove(-4.0f, -4.0f, _button1, _button2);
    else
        placed_control_c::OnMouseMove(_x, _y, _button1, _button2);
}

void button_control_c::Disable(bool _enable)
{
    if (checkBox)
        checkBox->Disable(_enable);
    EnableAndPlay(_enable, clips[clip_enabled], clips[clip_disabled], scene.get(), now);
}

bool button_control_c::IsDisabled()
{
    // True means usable, in line with Disable, where a true argument enables.
    return state != state_disabled;
}

void button_control_c::SetVolume(float _decibels)
{
    if (overSound)
        overSound->SetVolume(_decibels);
    if (clickSound)
        clickSound->SetVolume(_decibels);
}

void button_control_c::Render()
{
    if (rectangle.IsEmpty())
        return;
    if (scene)
        scene->Draw();
    if (checkBox)
        checkBox->Render();
    if (!font)
        return;
    float x;
    float y;
    if (captionPlacement == 1)
    {
        x = rectangle.left + captionX;
        y = rectangle.top + captionY;
    }
    else
    {
        // Centring example: a rectangle at left 100, 200 wide, with a text 80 wide puts x at 100 +
        // 60 = 160. The look's shift is added afterwards, for both placements.
        float width = 0.0f;
        float height = 0.0f;
        font->MeasureText(width, height, caption.c_str());
        x = rectangle.left + (rectangle.Width() - width) / 2.0f;
        y = rectangle.top + (rectangle.Height() - height) / 2.0f;
    }
    // Indexed by the state's number, whose order differs from look_e; the bound keeps states of 4
    // and above inside the table by giving them the normal look.
    static constexpr look_e looks[] = {look_disabled, look_normal, look_mouse_over, look_action};
    look_e look = state < 4 ? looks[state] : look_normal;
    font->DrawText(x + captionShifts[look][0], y + captionShifts[look][1], caption.c_str(),
                   captionColors[look], fade, 0);
}

hide_button_control_c::~hide_button_control_c()
{
    // Each item leaves the list before it is deleted, so the list never holds a freed control and
    // GetHead moves on to the next one.
    while (any_menu_control_c* item = items.GetHead())
    {
        items.Remove(item);
        delete item;
    }
}

void hide_button_control_c::Process(float _time)
{
    // Prefix "Size" and an item "Large" give "Size > Large"; with no item the text ends after the
    // separator. A caption set through SetCaption lasts only until the next call.
    caption = prefix;
    caption += " > ";
    if (shownItem != nullptr)
        caption += shownItem->GetCaption();
    button_control_c::Process(_time);
}
