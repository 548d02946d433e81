/*
 * Runs a button whose shape is its scene: the pointer is over it when a pick into the scene hits.
 * A release over the button starts the action clip, Process sets clicked once that clip has run
 * its length, and GetState reports the click once and puts the button back to over or normal. A
 * click therefore needs both Process and GetState to be called after the release. BeginShow and
 * BeginHide play their own clips, after which Process restores the look that enabled remembers.
 */
#include "menu/gfx_button_control.h"

#include <cfloat>
#include <exception>

#include "audio/sample.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "menu/control_common.h"

namespace
{
// Flag bit of a scene item: depth test.
constexpr std::uint32_t depth_test_flag = 4;
} // namespace

gfx_button_control_c::gfx_button_control_c(const char* _name, const char* _definition_file,
                                           renderer_c* _renderer, audio_c* _audio,
                                           string_array_c* _string_table)
    : placed_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
    // Reads the clips before Disable plays the enabled one.
    ProcessScript();
    Disable(true);
}

gfx_button_control_c::~gfx_button_control_c() = default;

void gfx_button_control_c::ProcessScript()
{
    if (!script)
        return;
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
    {
        // The four state ranges are tried first, and two of them can bring a sound. The GoIn and
        // GoOut records below are read without a sound target, so a sound named there is not
        // loaded.
        if (ReadStateClip(keyword, record, state_clip_names, clips.data(), audio, &overSound, &actionSound))
            continue;
        if (IsKeyword(keyword, "BodyFile"))
        {
            // Loaded directly rather than with LoadControlScene, so the scene keeps its own clip
            // planes.
            scene.reset(LoadScene(record.GetToken(1), renderer));
            if (scene)
                scene->SetFlags(depth_test_flag, false);
        }
        else if (IsKeyword(keyword, "ObjToRayTestName"))
            rayTestName = record.GetToken(1);
        else if (IsKeyword(keyword, "GoIn"))
            ReadClip(record, Clip(clip_go_in));
        else if (IsKeyword(keyword, "GoOut"))
            ReadClip(record, Clip(clip_go_out));
    }
}

void gfx_button_control_c::Process(float _time)
{
    if (scene && state != state_disabled)
    {
        // Shown or hidden: the button settles in the look of its last Disable.
        const anim_clip_c& go_in = GetClip(clip_go_in);
        const anim_clip_c& go_out = GetClip(clip_go_out);
        // The comparison is strict: a clip of length 0.5 with startTime 10 still counts as running
        // at 10.5 and settles in the first frame after that. Disable then leaves state_showing, so
        // the hiding test below does not fire as well.
        if (state == state_showing && go_in.GetLength() < _time - go_in.startTime)
            Disable(enabled != 0);
        if (state == state_hiding && go_out.GetLength() < _time - go_out.startTime)
            Disable(enabled != 0);
        FollowPointer(IsInside(pointerX, pointerY), _time);
    }
    // The click counts only when the action clip is over: started at 4.0 with length 0.5, clicked
    // stays 0 until 4.5. In other states it keeps its value.
    if (state == state_active)
        clicked = actionStart + clips[clip_action].GetLength() <= _time ? 1 : 0;

    now = _time;
    AnimateScene(_time);
}

void gfx_button_control_c::Render()
{
    if (scene)
        scene->Draw();
}

void gfx_button_control_c::GetState(menu_ret_c& _ret)
{
    // State 2 is the finished click. Clearing clicked makes it show up in one call only, so a
    // second caller in the same frame would not see it.
    if (clicked == 1)
    {
        _ret.state = 2;
        clicked = 0;
        // The pointer may have moved away while the action clip played, so it is tested again to
        // choose the next look.
        if (IsInside(pointerX, pointerY))
        {
            PlayClip(clip_mouse_over, now);
            state = state_over;
        }
        else
        {
            PlayClip(clip_enabled, 0.0f);
            state = state_normal;
        }
        return;
    }
    // 1 while the action clip is still running, 0 otherwise.
    _ret.state = state == state_active ? 1 : 0;
}

void gfx_button_control_c::Disable(bool _enable)
{
    if (_enable)
    {
        PlayClip(clip_enabled, 0.0f);
        state = state_normal;
        enabled = 1;
    }
    else
    {
        // Disabling twice does not restart the clip. The enabled field is written in either case,
        // because Process reads it when a show or hide clip ends.
        if (state != state_disabled)
        {
            PlayClip(clip_disabled, now);
            state = state_disabled;
        }
        enabled = 0;
    }
}

bool gfx_button_control_c::IsDisabled()
{
    return state != state_disabled;
}

void gfx_button_control_c::SetVolume(float _decibels)
{
    if (actionSound)
        actionSound->SetVolume(_decibels);
    if (overSound)
        overSound->SetVolume(_decibels);
}

void gfx_button_control_c::BeginHide()
{
    any_menu_control_c::BeginHide();
    PlayClip(clip_go_out, now);
    // Makes Process wait for the GoOut clip. A Disable(true) in the meantime sets the normal state
    // at once and ends the wait.
    state = state_hiding;
}

void gfx_button_control_c::BeginShow()
{
    any_menu_control_c::BeginShow();
    PlayClip(clip_go_in, now);
    state = state_showing;
}

void gfx_button_control_c::OnButtonRelease()
{
    FollowPointerBeforeClick();
    // A release during the action clip is ignored, so it neither restarts the clip nor delays the
    // click.
    if (state != state_over)
        return;
    if (actionSound)
        actionSound->Play();
    PlayClip(clip_action, now);
    state = state_active;
    // Process measures the length of the action clip from here.
    actionStart = now;
    hoverStart = now;
}

bool gfx_button_control_c::IsInside(float _x, float _y)
{
    if (!scene)
        return false;
    null_object_c* hit = nullptr;
    try
    {
        hit = scene->PickAtScreenPoint(pointerX, pointerY, 1, 1, FLT_MAX);
    }
    catch (const std::exception&)
    {
        // A pick that fails hits nothing.
        return false;
    }
    // With no "ObjToRayTestName" record a hit on any object counts. With one, only the named
    // object does, so the active area can be smaller than the visible scene.
    return hit != nullptr && (rayTestName.IsEmpty() || hit->GetName() == rayTestName);
}
