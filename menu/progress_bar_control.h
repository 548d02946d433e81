// A value between 0 and 1 shown by posing the control's 3D scene at the matching point of its
// "Bar_Action" frame range. The game sets and reads the value through the state record.
#pragma once

#include "menu/placed_control.h"

// Its "Bar_Disabled" range is its disabled clip, its "Bar_Action" range its action clip.
class progress_bar_control_c : public placed_control_c
{
public:
    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a
    // file that does not load) and starts enabled.
    progress_bar_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                           audio_c* _audio, string_array_c* _string_table);
    ~progress_bar_control_c() override;

    void Render() override;
    void Process(float _time) override;
    void ProcessScript() override;
    void Disable(bool _enable = true) override;
    bool IsDisabled() override;
    // A fresh record whose value is the bar's value.
    void GetState(menu_ret_c& _ret) override;
    // The value becomes the record's value.
    void SetState(menu_ret_c* _ret) override;
    // The bar never comes under the pointer.
    bool IsInside(float _x, float _y) override { return false; }

    float GetValue() const { return value; }
    const anim_clip_c& GetDisabledClip() const { return clips[clip_disabled]; }
    const anim_clip_c& GetActionClip() const { return clips[clip_action]; }

private:
    float value = 0.0f;
};
