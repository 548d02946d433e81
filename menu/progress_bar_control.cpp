/*
 * Shows a value by choosing a moment of a scene's animation instead of letting it run. The
 * constructor loads the scene and ranges, the state record sets the value, and each Process poses
 * the scene for Render to draw.
 */
#include "menu/progress_bar_control.h"

#include "engine/scene.h"
#include "menu/control_common.h"

progress_bar_control_c::progress_bar_control_c(const char* _name, const char* _definition_file,
                                               renderer_c* _renderer, audio_c* _audio,
                                               string_array_c* _string_table)
    : placed_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
    // The script comes first, since Disable plays the clips and the scene that it loads.
    ProcessScript();
    Disable(true);
}

progress_bar_control_c::~progress_bar_control_c() = default;

void progress_bar_control_c::ProcessScript()
{
    if (!script)
        return;
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
    {
        if (IsKeyword(keyword, "BarFile"))
            scene = LoadControlScene(record.GetToken(1), renderer, false);
        else if (IsKeyword(keyword, "Bar_Disabled"))
            clips[clip_disabled].Read(record);
        else if (IsKeyword(keyword, "Bar_Action"))
            clips[clip_action].Read(record);
    }
}

// The frame time is not used; the pose depends on the value alone. A range of length 2 with value
// 0.25 is shown at time 0.5.
void progress_bar_control_c::Process(float _time)
{
    if (!scene)
        return;
    // A flat rectangle still gives a camera: the aspect is kept positive.
    PlaceScene(true);
    // Both ranges start at time 0, so this time shows the frame at the value's share of the range.
    scene->SetTime(clips[clip_action].GetLength() * value, true);
    scene->Prepare();
}

void progress_bar_control_c::Render()
{
    if (scene)
        scene->Draw();
}

void progress_bar_control_c::Disable(bool _enable)
{
    // The start is 0 and not the current time, because Process counts its time from the beginning
    // of the range.
    EnableAndPlay(_enable, clips[clip_action], clips[clip_disabled], scene.get(), 0.0f);
}

bool progress_bar_control_c::IsDisabled()
{
    // Same sense as the argument of Disable: true while the bar is enabled.
    return state != state_disabled;
}

void progress_bar_control_c::GetState(menu_ret_c& _ret)
{
    _ret.Reset();
    _ret.SetPosition(value);
}

void progress_bar_control_c::SetState(menu_ret_c* _ret)
{
    // No record, no new state.
    if (_ret == nullptr)
        return;
    value = _ret->GetPosition();
}
