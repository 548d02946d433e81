/*
 * Runs a scene's frame ranges as a small state machine: BeginShow and BeginHide start the in and
 * out ranges, and Process watches for their end and then returns to "Enabled". Both ranges start
 * at now, the time of the last Process call, not at the moment of the event itself. The
 * constructor reads the script before it calls Disable, because Disable plays a range that the
 * script fills.
 */
#include "menu/board_control.h"

#include "engine/scene.h"
#include "engine/scene_file.h"
#include "menu/control_common.h"

board_control_c::board_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                                 audio_c* _audio, string_array_c* _string_table)
    : any_menu_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
    ProcessScript();
    Disable(true);
}

board_control_c::~board_control_c() = default;

void board_control_c::ProcessScript()
{
    if (!script)
        return;
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
    {
        // The board's scene keeps the clip planes, flags and viewport its file gives.
        if (IsKeyword(keyword, "BodyFile"))
            scene.reset(LoadScene(record.GetToken(1), renderer));
        else if (IsKeyword(keyword, "GoIn"))
            goIn.Read(record);
        else if (IsKeyword(keyword, "GoOut"))
            goOut.Read(record);
        else if (IsKeyword(keyword, "Enabled"))
            enabled.Read(record);
    }
}

void board_control_c::Disable(bool _enable)
{
    enabled.Play(scene.get(), 0.0f);
    state = state_normal;
}

void board_control_c::BeginHide()
{
    any_menu_control_c::BeginHide();
    goOut.Play(scene.get(), now);
    state = state_going_out;
}

void board_control_c::BeginShow()
{
    any_menu_control_c::BeginShow();
    goIn.Play(scene.get(), now);
    state = state_going_in;
}

void board_control_c::FinishClip(const anim_clip_c& _clip, float _time)
{
    // The comparison is strict: a range of length 2 started at 10 still counts as running at 12
    // and ends on the first frame after that.
    if (_clip.GetLength() < _time - _clip.startTime)
    {
        enabled.Play(scene.get(), 0.0f);
        state = state_normal;
    }
}

void board_control_c::Process(float _time)
{
    // The end of a range is checked before the scene gets the new time, so that same frame is
    // already posed from "Enabled".
    if (state == state_going_in)
        FinishClip(goIn, _time);
    else if (state == state_going_out)
        FinishClip(goOut, _time);
    now = _time;
    // A board without a body still keeps its timing; it only has nothing to pose.
    if (scene)
    {
        scene->SetTime(_time, true);
        scene->Prepare();
    }
}

void board_control_c::Render()
{
    if (scene)
        scene->Draw();
}
