// The menu's push button: a 3D scene playing a frame range per state, optional hover and click
// sounds and an optional caption whose colour and offset follow the state. A click is taken on the
// release over the button and reported by GetState once the "Action" range has played.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/maths.h"
#include "menu/menu_control.h"

class check_box_control_c;
class sample_c;
class screen_font_c;

class button_control_c : public any_menu_control_c
{
public:
    // Clips, caption colours and caption shifts are kept in this order.
    enum clip_e : std::uint32_t
    {
        clip_disabled,
        clip_enabled,
        clip_mouse_over,
        clip_action,
    };
    enum look_e : std::uint32_t
    {
        look_normal,
        look_mouse_over,
        look_disabled,
        look_action,
    };

    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a
    // missing file) and starts in the normal state.
    button_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer, audio_c* _audio,
                     string_array_c* _string_table);
    ~button_control_c() override;

    void Render() override;
    void Process(float _time) override;
    void ProcessScript() override;
    void SetVolume(float _decibels) override;
    void Disable(bool _enable = true) override;
    bool IsDisabled() override;
    void GetState(menu_ret_c& _ret) override;
    void SetState(menu_ret_c* _ret) override {}
    void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2) override;
    void OnButtonRelease() override;
    // On the last pointer position; the arguments are not used.
    bool IsInside(float _x, float _y) override;

    // Screen fractions; all four 0 leaves the button unplaced: not drawn, never under the pointer.
    void SetRectangle(float _left, float _top, float _right, float _bottom);
    void SetCaption(const char* _caption) { caption = _caption; }
    const string_c& GetCaption() const { return caption; }

    scene_c* GetScene() const { return scene.get(); }
    screen_font_c* GetFont() const { return font.get(); }
    const anim_clip_c& GetClip(clip_e _clip) const { return clips[_clip]; }
    sample_c* GetOverSound() const { return overSound.get(); }
    sample_c* GetClickSound() const { return clickSound.get(); }
    // The check box the button carries, or null.
    check_box_control_c* GetCheckBox() const { return checkBox.get(); }
    bool IsFadeSize() const { return fadeSize != 0; }
    float GetLeft() const { return left; }
    float GetTop() const { return top; }
    float GetRight() const { return right; }
    float GetBottom() const { return bottom; }
    float GetPointerX() const { return pointerX; }
    float GetPointerY() const { return pointerY; }

protected:
    bool IsPlaced() const { return left != 0.0f || top != 0.0f || right != 0.0f || bottom != 0.0f; }
    void PlayClip(clip_e _clip, float _time) { clips[_clip].Play(scene.get(), _time); }

    std::int32_t clickPending = 0;
    string_c caption;
    // 0 centred in the rectangle, 1 at the offset from its top-left corner.
    std::int32_t captionPlacement = 0;
    float captionX = 0.0f;
    float captionY = 0.0f;
    std::unique_ptr<scene_c> scene;
    std::array<anim_clip_c, 4> clips;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float pointerX = -1.0f;
    float pointerY = -1.0f;
    // The fade shrinks the button instead of making it transparent.
    std::uint8_t fadeSize = 0;
    std::unique_ptr<screen_font_c> font;
    std::array<vector3_c, 4> captionColors{};
    std::array<std::array<float, 2>, 4> captionShifts{};
    std::unique_ptr<sample_c> overSound;
    std::unique_ptr<sample_c> clickSound;
    // Carried at this offset from the rectangle's top-left corner.
    std::unique_ptr<check_box_control_c> checkBox;
    float checkBoxX = 0.0f;
    float checkBoxY = 0.0f;
};

// A button whose caption names the item chosen on a tab control's option board: prefix, then
// " > " and the shown item's caption. The tab control fills its fields.
class hide_button_control_c : public button_control_c
{
public:
    using button_control_c::button_control_c;
    ~hide_button_control_c() override;

    void Process(float _time) override;

    std::int32_t flag = 0;
    string_c prefix;
    string_c secondText;
    // The buttons of the option board, owned.
    node_list_c<any_menu_control_c> items;
    button_control_c* shownItem = nullptr;
};
