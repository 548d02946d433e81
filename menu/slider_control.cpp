/*
 * Lets the pointer move a value between 0 and 1, by holding an arrow at either end or by pointing
 * along the bar between them. The button handlers only record the press or drop a hold; the value
 * moves in Process, which lays out the three areas, updates hover and holds, and poses the scenes
 * that Render draws. Each arrow has its own state, which decides whether a press moves the value.
 */
#include "menu/slider_control.h"

#include <algorithm>

#include "audio/audio.h"
#include "audio/sample.h"
#include "engine/scene.h"
#include "menu/control_common.h"

any_slider_control_c::any_slider_control_c(bool _vertical, const char* _name, const char* _definition_file,
                                           renderer_c* _renderer, audio_c* _audio,
                                           string_array_c* _string_table)
    : placed_control_c(_name, _definition_file, _renderer, _audio, _string_table), vertical(_vertical)
{
    // Needs vertical, already set in the initializer list, to know which arrow keywords to look
    // for. It runs before Disable, which plays the clips loaded here.
    ProcessScript();
    value = 0.0f;
    // This start value is not used for a step: a hold begins in Process after that arrow's move,
    // so lastTime holds a real frame time by the arrow's first move.
    lastTime = 0.0f;
    press = press_none;
    Disable(true);
}

any_slider_control_c::~any_slider_control_c() = default;

void any_slider_control_c::ProcessScript()
{
    if (!script)
        return;
    const char* first_arrow_file = vertical ? "ArrowUpFile" : "ArrowRightFile";
    const char* second_arrow_file = vertical ? "ArrowDownFile" : "ArrowLeftFile";
    static constexpr const char* arrow_clip_names[] = {"Arrow_Disabled", "Arrow_Enabled", "Arrow_MouseOver",
                                                       "Arrow_Action"};
    static constexpr const char* bar_clip_names[] = {"Bar_Disabled", "Bar_Action"};
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
    {
        if (IsKeyword(keyword, first_arrow_file))
            arrowScenes[arrow_first] = LoadControlScene(record.GetToken(1), renderer, false);
        else if (IsKeyword(keyword, second_arrow_file))
            arrowScenes[arrow_second] = LoadControlScene(record.GetToken(1), renderer, false);
        else if (IsKeyword(keyword, "BarFile"))
            barScene = LoadControlScene(record.GetToken(1), renderer, false);
        else if (IsKeyword(keyword, "Speed"))
            speed = record.GetTokenFloat(1);
        // The position in the name list is also the clip's index, so the names must stay in the
        // order of clip_e.
        for (std::uint32_t clip = 0; clip < 4; ++clip)
        {
            if (!IsKeyword(keyword, arrow_clip_names[clip]))
                continue;
            const float first = record.GetParameterFloat("start");
            const float last = record.GetParameterFloat("end");
            const std::int32_t looping = record.GetParameterInt("loop");
            // One record sets the range for both arrows. This clips is one arrow's set and hides
            // the inherited member.
            for (auto& clips : arrowClips)
                clips[clip].Set(first, last, looping);
            if (clip != clip_mouse_over && clip != clip_action)
                continue;
            const char* sound = record.FindParameter("sound");
            // The sound is optional; without the parameter or an audio device the pointer keeps
            // what it had, so each use checks it for null.
            if (sound != nullptr && audio != nullptr)
                (clip == clip_mouse_over ? overSound : actionSound)
                    .reset(audio->CreateSource(sound, 0.5f, 0));
        }
        for (std::uint32_t clip = 0; clip < 2; ++clip)
            if (IsKeyword(keyword, bar_clip_names[clip]))
                barClips[clip].Set(record.GetParameterFloat("start"), record.GetParameterFloat("end"),
                                   record.GetParameterInt("loop"));
    }
}

void any_slider_control_c::Process(float _time)
{
    const float width = rectangle.Width();
    const float height = rectangle.Height();
    for (scene_c* scene : {arrowScenes[arrow_first].get(), arrowScenes[arrow_second].get(), barScene.get()})
        if (scene)
            scene->SetOwnTransparency(fade);

    // Square arrows at the two ends, the bar between them.
    const float side = vertical ? width : height;
    // With width 0.5 and height 0.1, the arrows are 0.1 wide and the bar gets 0.3. The areas are
    // set even for scenes that did not load, so the hit tests do not depend on them.
    const float bar_length = (vertical ? height : width) - 2.0f * side;
    const float left = rectangle.left;
    const float top = rectangle.top;
    if (vertical)
    {
        arrowAreas[arrow_first] = rectangle_c::FromSize(left, top, side, side);
        arrowAreas[arrow_second] = rectangle_c::FromSize(left, rectangle.bottom - side, side, side);
        barArea = rectangle_c::FromSize(left, top + side, side, bar_length);
    }
    else
    {
        arrowAreas[arrow_first] = rectangle_c::FromSize(rectangle.right - side, top, side, side);
        arrowAreas[arrow_second] = rectangle_c::FromSize(left, top, side, side);
        barArea = rectangle_c::FromSize(left + side, top, bar_length, side);
    }
    // The sizes as laid out, not as the edges give them back.
    auto place = [](scene_c* _scene, const rectangle_c& _area, float _width, float _height)
    {
        if (!_scene)
            return;
        _scene->SetViewport(_area.left, _area.top, _width, _height);
        _scene->SetAspect(ViewportAspect(_height, _width));
    };
    place(arrowScenes[arrow_first].get(), arrowAreas[arrow_first], side, side);
    place(arrowScenes[arrow_second].get(), arrowAreas[arrow_second], side, side);
    place(barScene.get(), barArea, vertical ? side : bar_length, vertical ? bar_length : side);

    if (state != state_disabled)
    {
        // This tracks the control as a whole, and hoverStart is set only on arrival. Arrow clips
        // and sounds follow the separate arrow states below.
        if (IsInside(pointerX, pointerY))
        {
            if (state != state_over)
                hoverStart = _time;
            state = state_over;
        }
        else
        {
            state = state_normal;
        }
    }
    // A held first arrow stays held when the pointer slides off it; the second lets go.
    FollowPointerOnArrow(arrow_first, false, _time);
    FollowPointerOnArrow(arrow_second, true, _time);

    // Disable sets both arrow states together, so a nonzero first one means the control is
    // enabled. For a bar from 0.2 with length 0.3, a pointer at 0.275 gives 0.25.
    if (arrowStates[arrow_first] != 0 && press == press_held && IsPointerIn(barArea))
    {
        // A bar squeezed to nothing between the arrows has no positions to point at.
        if (bar_length > 0.0f)
            value = (vertical ? pointerY - barArea.top : pointerX - barArea.left) / bar_length;
    }

    // The value moves on the frames after the one that starts a hold.
    const float first_direction = vertical ? -1.0f : 1.0f;
    // On a vertical slider the first arrow is the upper one and lowers the value, as values grow
    // downwards from the top of the bar.
    MoveHeld(arrow_second, -first_direction, _time);
    StartHold(arrow_second, _time);
    MoveHeld(arrow_first, first_direction, _time);
    StartHold(arrow_first, _time);

    if (barScene)
    {
        barScene->SetTime(barClips[bar_action].GetLength() * value, true);
        barScene->Prepare();
    }
    for (auto& scene : arrowScenes)
        if (scene)
        {
            scene->SetTime(_time, true);
            scene->Prepare();
        }
    // Set last, because MoveHeld measures its step from the previous frame's time.
    lastTime = _time;
}

void any_slider_control_c::FollowPointerOnArrow(arrow_e _arrow, bool _leaving_ends_hold, float _time)
{
    // 0 is disabled, 1 normal, 2 under the pointer and 3 held. A disabled arrow ignores the
    // pointer until Disable(true) sets it to 1.
    std::int32_t& arrow_state = arrowStates[_arrow];
    if (arrow_state == 0)
        return;
    const bool inside = IsPointerIn(arrowAreas[_arrow]);
    if (inside && arrow_state == 1)
    {
        if (overSound)
            overSound->Play();
        arrow_state = 2;
        PlayArrow(_arrow, clip_mouse_over, _time);
    }
    else if (!inside && (arrow_state == 2 || (_leaving_ends_hold && arrow_state == 3)))
    {
        PlayArrow(_arrow, clip_enabled, _time);
        arrow_state = 1;
    }
}

void any_slider_control_c::StartHold(arrow_e _arrow, float _time)
{
    // Only an arrow already under the pointer can be held. A press begun on the bar also starts a
    // hold once the pointer slides onto an arrow. State 3 then keeps the sound from repeating on
    // each frame.
    if (arrowStates[_arrow] != 2 || press != press_held)
        return;
    if (actionSound)
        actionSound->Play();
    PlayArrow(_arrow, clip_action, _time);
    arrowStates[_arrow] = 3;
}

void any_slider_control_c::MoveHeld(arrow_e _arrow, float _direction, float _time)
{
    if (arrowStates[_arrow] != 3 || press != press_held)
        return;
    // Scaled by elapsed time, so the pace does not depend on the frame rate: speed 0.5 over 0.02
    // moves the value by 0.01. The clamp stops it at either end.
    value = std::clamp(value + _direction * (_time - lastTime) * speed, 0.0f, 1.0f);
}

void any_slider_control_c::Render()
{
    if (barScene)
        barScene->Draw();
    for (auto& scene : arrowScenes)
        if (scene)
            scene->Draw();
}

void any_slider_control_c::SetVolume(float _decibels)
{
    if (overSound)
        overSound->SetVolume(_decibels);
    if (actionSound)
        actionSound->SetVolume(_decibels);
}

void any_slider_control_c::Disable(bool _enable)
{
    // True enables and false disables. Enabling puts the arrows at 1 even under the pointer, so
    // the next Process treats it as a new arrival.
    const clip_e arrow_clip = _enable ? clip_enabled : clip_disabled;
    state = _enable ? state_normal : state_disabled;
    for (arrow_e arrow : {arrow_first, arrow_second})
    {
        arrowStates[arrow] = _enable ? 1 : 0;
        PlayArrow(arrow, arrow_clip, now);
    }
    barClips[_enable ? bar_action : bar_disabled].Play(barScene.get(), now);
}

bool any_slider_control_c::IsDisabled()
{
    // True while the slider is enabled, matching the argument of Disable.
    return state != state_disabled;
}

void any_slider_control_c::GetState(menu_ret_c& _ret)
{
    _ret.Reset();
    _ret.SetPosition(value);
}

void any_slider_control_c::SetState(menu_ret_c* _ret)
{
    // No record, no new state.
    if (_ret == nullptr)
        return;
    // Stored without a clamp, so the caller keeps it between 0 and 1. The bar shows it at the next
    // Process.
    value = _ret->GetPosition();
}

void any_slider_control_c::OnButtonPress()
{
    // No check for a disabled slider is needed here: with both arrow states at 0, Process neither
    // starts a hold nor reads the bar position.
    if (IsInside(pointerX, pointerY))
        press = press_held;
}

void any_slider_control_c::OnButtonDoubleClick()
{
    // Ending the press is not enough: an arrow left at 3 would move the value again at the next
    // press anywhere on the slider. Each held arrow therefore returns to hover or normal, by where
    // the pointer is now.
    press = press_none;
    for (arrow_e arrow : {arrow_first, arrow_second})
    {
        if (arrowStates[arrow] != 3)
            continue;
        if (IsPointerIn(arrowAreas[arrow]))
        {
            arrowStates[arrow] = 2;
            PlayArrow(arrow, clip_mouse_over, now);
        }
        else
        {
            arrowStates[arrow] = 1;
            PlayArrow(arrow, clip_enabled, now);
        }
    }
}
