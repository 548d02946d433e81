#include "menu/progress_bar_control.h"

#include <algorithm>

#include "engine/scene.h"
#include "menu/control_common.h"

namespace
{
// The smallest aspect handed to the scene: a flat rectangle still gives a camera.
constexpr float min_aspect = 1.1920929e-7f;
} // namespace

progress_bar_control_c::progress_bar_control_c(const char* _name, const char* _definition_file,
                                               renderer_c* _renderer, audio_c* _audio,
                                               string_array_c* _string_table)
    : any_menu_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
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
            disabledClip.Read(record);
        else if (IsKeyword(keyword, "Bar_Action"))
            actionClip.Read(record);
    }
}

void progress_bar_control_c::SetRectangle(float _left, float _top, float _right, float _bottom)
{
    left = _left;
    top = _top;
    right = _right;
    bottom = _bottom;
}

void progress_bar_control_c::Process(float _time)
{
    if (!scene)
        return;
    const float width = right - left;
    const float height = bottom - top;
    scene->SetViewport(left, top, width, height);
    // An unplaced bar has no shape to keep.
    if (width != 0.0f)
        scene->SetAspect(std::max(height / width, min_aspect));
    scene->SetOwnTransparency(fade);
    // Both ranges start at time 0, so this time shows the frame at the value's share of the range.
    scene->SetTime(actionClip.GetLength() * value, true);
    scene->Prepare();
}

void progress_bar_control_c::Render()
{
    if (scene)
        scene->Draw();
}

void progress_bar_control_c::Disable(bool _enable)
{
    EnableAndPlay(_enable, actionClip, disabledClip, scene.get(), 0.0f);
}

bool progress_bar_control_c::IsDisabled()
{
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
