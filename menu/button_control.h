// The menu's push button: a 3D scene playing a frame range per state, optional hover and click
// sounds and an optional caption whose colour and offset follow the state. A click is taken on the
// release over the button and reported by GetState once the "Action" range has played.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/maths.h"
#include "menu/placed_control.h"

class check_box_control_c;
class sample_c;
class screen_font_c;

class button_control_c : public placed_control_c
{
public:
    // Caption colours and caption shifts are kept in this order.
    enum look_e : std::uint32_t
    {
        look_normal,
        look_mouse_over,
        look_disabled,
        look_action,
    };

    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a
    // missing file or a definition without a single record of a button) and starts in the normal
    // state.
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
    // An unplaced button (a rectangle of all 0) keeps its pointer off the screen: it is never under
    // the pointer.
    void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2) override;
    void OnButtonRelease() override;

    void SetCaption(const char* _caption) { caption = _caption; }
    const string_c& GetCaption() const { return caption; }

    screen_font_c* GetFont() const { return font.get(); }
    sample_c* GetClickSound() const { return clickSound.get(); }
    // The check box the button carries, or null.
    check_box_control_c* GetCheckBox() const { return checkBox.get(); }

protected:
    std::int32_t clickPending = 0;
    string_c caption;
    // 0 centred in the rectangle, 1 at the offset from its top-left corner.
    std::int32_t captionPlacement = 0;
    float captionX = 0.0f;
    float captionY = 0.0f;
    std::unique_ptr<screen_font_c> font;
    std::array<vector3_c, 4> captionColors{};
    std::array<std::array<float, 2>, 4> captionShifts{};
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
