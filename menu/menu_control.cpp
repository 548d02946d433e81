/*
 * Supplies the common ground of the menu controls: state records, frame ranges and default
 * operations. A control is built around an optional definition script, which a derived class reads
 * in its own ProcessScript. Many defaults only show a message box naming the call, so a derived
 * class must override those that its page uses. The defaults for hiding and showing instead reset
 * the pointer and the hover time, working through the virtual OnMouseMove.
 */
#include "menu/menu_control.h"

#include "engine/font.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "menu/string_array.h"
#include "platform/win/win_window.h"

void menu_ret_c::Reset()
{
    flag = 0;
    value = 0;
    state = 0;
    text.Clear();
}

void anim_clip_c::Set(float _first_frame, float _last_frame, std::int32_t _looping)
{
    firstFrame = _first_frame;
    lastFrame = _last_frame;
    looping = _looping;
}

void anim_clip_c::Read(const script_record_c& _record)
{
    Set(_record.GetParameterFloat("start"), _record.GetParameterFloat("end"),
        _record.GetParameterInt("loop"));
}

void anim_clip_c::Play(scene_c* _scene, float _time)
{
    if (_scene != nullptr)
        _scene->StartAnimation(_time, firstFrame, lastFrame, looping != 0);
    // Remembered even without a scene, so that timing by the clip still works for a control that
    // has none.
    startTime = _time;
}

any_menu_control_c::any_menu_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                                       audio_c* _audio, string_array_c* _string_table)
    : virtual_named_node_c(_name), renderer(_renderer), audio(_audio), stringTable(_string_table)
{
    // Without a file the script stays null, so a ProcessScript override has to test it before
    // reading.
    if (_definition_file != nullptr)
    {
        definitionFile = _definition_file;
        script = std::make_unique<script_c>(_definition_file);
    }
}

any_menu_control_c::~any_menu_control_c() = default;

void any_menu_control_c::ShowVirtualError(const char* _text)
{
    // The box is modal: the call returns only when the user closes it, which holds up the frame
    // being processed.
    MessageBoxA(nullptr, _text, nullptr, 0);
}

void any_menu_control_c::Render()
{
    ShowVirtualError("void any_menu_control_c::Render() -  Virtual!");
}

void any_menu_control_c::Process(float _time)
{
    ShowVirtualError("void any_menu_control_c::Process(float Time) - Virtal!");
}

void any_menu_control_c::ProcessScript()
{
    ShowVirtualError("void any_menu_control_c::ProcessScript() - Virtal!");
}

void any_menu_control_c::AddItem(char* _item_name)
{
    ShowVirtualError(
        "void any_menu_control_c::AddItem(char *ItemName)- Nieprawidlowa nazwa kontroliki w additem ??");
}

void any_menu_control_c::RemoveItem(char* _item_name)
{
    ShowVirtualError("void any_menu_control_c::RemoveItem(char *ItemName)- Nieprawidlowa nazwa kontroliki??");
}

void any_menu_control_c::Disable(bool _enable)
{
    ShowVirtualError("void any_menu_control_c::Disable(bool Dis = true) -  virtual!");
}

bool any_menu_control_c::IsDisabled()
{
    ShowVirtualError("bool any_menu_control_c::IsDisabled() - virtual!");
    // The fixed answer once the message is closed; it says nothing about the control's state.
    return false;
}

void any_menu_control_c::GetState(menu_ret_c& _ret)
{
    ShowVirtualError("void any_menu_control_c::GetState(menu_ret_c &Ret) - virtual!");
}

void any_menu_control_c::SetState(menu_ret_c* _ret)
{
    ShowVirtualError("void any_menu_control_c::SetState(menu_ret_c *Ret) - virtual!");
}

void any_menu_control_c::BeginHide()
{
    // The pointer leaves: a control under it drops back to its normal state.
    OnMouseMove(-1.0f, -1.0f, 0, 0);
    hoverStart = now;
}

void any_menu_control_c::BeginShow()
{
    // Starts the page with no control under the pointer until the next mouse move reports where it
    // really is.
    OnMouseMove(-1.0f, -1.0f, 0, 0);
    hoverStart = now;
}

bool any_menu_control_c::IsInside(float _x, float _y)
{
    ShowVirtualError("any_menu_control_c::IsInside(float x, float y)");
    return false;
}

const char* any_menu_control_c::GetToolTipText() const
{
    if (state != state_over || stringTable == nullptr)
        return nullptr;
    // Looked up at each call, so the text follows the table's present contents.
    return stringTable->FindText(toolTipIndex);
}
