// Sliders: a value between 0 and 1 picked with two arrows and a bar between them, each a 3D scene
// laid side by side in the control's rectangle. Holding the button on an arrow moves the value at
// the slider's speed; a press on the bar jumps the value to the pointer; the bar scene shows the value
// as a time in its "Bar_Action" range. The horizontal slider has a right and a left arrow, the
// vertical one (also the scroll bar of list and combo boxes) an up and a down arrow.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "menu/placed_control.h"

class sample_c;

// What both sliders share; they differ only in orientation. The arrows and the bar have scenes
// of their own: the slider has none, and its state ranges are each arrow's.
class any_slider_control_c : public placed_control_c
{
public:
    enum arrow_e : std::uint32_t
    {
        // Right (horizontal) or up (vertical).
        arrow_first,
        // Left or down.
        arrow_second,
    };
    enum bar_clip_e : std::uint32_t
    {
        bar_disabled,
        bar_action,
    };
    // Press values: the button went down inside the control and no end of the hold came yet; or not.
    static constexpr std::int32_t press_held = 1;
    static constexpr std::int32_t press_none = 2;

    ~any_slider_control_c() override;

    // The bar, then the first and the second arrow, each when present.
    void Render() override;
    void Process(float _time) override;
    void ProcessScript() override;
    void SetVolume(float _decibels) override;
    void Disable(bool _enable = true) override;
    bool IsDisabled() override;
    // The value's float bits in the record's value word.
    void GetState(menu_ret_c& _ret) override;
    // The value from the record's value word, not clamped.
    void SetState(menu_ret_c* _ret) override;
    // A hold starts when the pointer is in the rectangle.
    void OnButtonPress() override;
    // The page's second button event (the one after a press) ends the hold.
    void OnButtonDoubleClick() override;

    bool IsVertical() const { return vertical; }
    float GetValue() const { return value; }
    void SetValue(float _value) { value = _value; }
    // Value units per second while an arrow is held.
    float GetSpeed() const { return speed; }
    void SetSpeed(float _speed) { speed = _speed; }
    std::int32_t GetPress() const { return press; }
    std::int32_t GetArrowState(arrow_e _arrow) const { return arrowStates[_arrow]; }
    scene_c* GetArrowScene(arrow_e _arrow) const { return arrowScenes[_arrow].get(); }
    scene_c* GetBarScene() const { return barScene.get(); }
    const anim_clip_c& GetArrowClip(arrow_e _arrow, clip_e _clip) const { return arrowClips[_arrow][_clip]; }
    const anim_clip_c& GetBarClip(bar_clip_e _clip) const { return barClips[_clip]; }
    const rectangle_c& GetArrowArea(arrow_e _arrow) const { return arrowAreas[_arrow]; }
    const rectangle_c& GetBarArea() const { return barArea; }
    sample_c* GetActionSound() const { return actionSound.get(); }

protected:
    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a scene
    // that does not load) and starts enabled with value 0.
    any_slider_control_c(bool _vertical, const char* _name, const char* _definition_file,
                         renderer_c* _renderer, audio_c* _audio, string_array_c* _string_table);

    void PlayArrow(arrow_e _arrow, clip_e _clip, float _time)
    {
        arrowClips[_arrow][_clip].Play(arrowScenes[_arrow].get(), _time);
    }
    // Pointer over and leaving an arrow; the second arrow also lets go of a hold when the pointer leaves.
    void FollowPointerOnArrow(arrow_e _arrow, bool _leaving_ends_hold, float _time);
    // A press on a pointed arrow starts its hold.
    void StartHold(arrow_e _arrow, float _time);
    // While an arrow is held the value moves by _direction x speed per second, kept in 0..1.
    void MoveHeld(arrow_e _arrow, float _direction, float _time);

    bool vertical;
    std::array<rectangle_c, 2> arrowAreas{};
    rectangle_c barArea{};
    float value = 0.0f;
    float speed = 0.0f;
    float lastTime = 0.0f;
    std::array<std::unique_ptr<scene_c>, 2> arrowScenes;
    std::unique_ptr<scene_c> barScene;
    std::array<std::array<anim_clip_c, 4>, 2> arrowClips{};
    std::array<anim_clip_c, 2> barClips{};
    std::int32_t press = press_none;
    std::array<std::int32_t, 2> arrowStates{};
    std::unique_ptr<sample_c> actionSound;
};

// "SliderHorizontalControl": right and left arrows; the right one raises the value.
class slider_horizontal_control_c : public any_slider_control_c
{
public:
    slider_horizontal_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                                audio_c* _audio, string_array_c* _string_table)
        : any_slider_control_c(false, _name, _definition_file, _renderer, _audio, _string_table)
    {
    }
};

// "SliderControl": up and down arrows; the value is 0 at the top and the down arrow raises it.
class slider_control_c : public any_slider_control_c
{
public:
    slider_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer, audio_c* _audio,
                     string_array_c* _string_table)
        : any_slider_control_c(true, _name, _definition_file, _renderer, _audio, _string_table)
    {
    }
};
