// The check box: a border scene and a check-mark scene, with an optional label beside them in a
// screen font. A release while the pointer is over it flips the checked flag. The tab control's
// header is drawn and animated the same way, so the two share the look record below.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/maths.h"
#include "menu/menu_control.h"
#include "menu/placed_control.h"

class sample_c;
class scene_c;
class screen_font_c;

// What a check box and a tab header read from their definitions alike: the border and check
// scenes with three ranges each, the sounds of the pointer's arrival and of checking and
// unchecking, and the label's font and colour. The scenes belong to the control: the border scene,
// its ranges and the arrival's sound are the placed control's scene, state ranges and over sound;
// the look reaches them through references and keeps the check ranges, the other sounds and the
// label's font and colour.
class check_look_c
{
public:
    // Ranges in this order; the first three play on the border scene, the others on the check scene.
    enum clip_e : std::uint32_t
    {
        clip_border_disabled,
        clip_border_enabled,
        clip_border_mouse_over,
        clip_check_disabled,
        clip_check_on,
        clip_check_off,
    };

    // The six ranges by clip_e: the border's are the control's disabled, enabled and mouse-over
    // state ranges, which stand in the same order.
    class clips_c
    {
    public:
        explicit clips_c(std::array<anim_clip_c, 4>& _border) : border(_border) {}

        static constexpr std::uint32_t size() { return 6; }
        anim_clip_c& operator[](std::uint32_t _clip)
        {
            return _clip < clip_check_disabled ? border[_clip] : check[_clip - clip_check_disabled];
        }
        const anim_clip_c& operator[](std::uint32_t _clip) const
        {
            return _clip < clip_check_disabled ? border[_clip] : check[_clip - clip_check_disabled];
        }

    private:
        std::array<anim_clip_c, 4>& border;
        std::array<anim_clip_c, 3> check{};
    };

    // The control's scenes; its state ranges and over sound serve as the border's.
    check_look_c(std::unique_ptr<scene_c>& _border_scene, std::unique_ptr<scene_c>& _check_scene,
                 std::array<anim_clip_c, 4>& _border_clips, std::unique_ptr<sample_c>& _over_sound);
    ~check_look_c();

    check_look_c(const check_look_c&) = delete;
    check_look_c& operator=(const check_look_c&) = delete;

    // Takes one definition record of the shared keywords; false for any other keyword. Missing
    // parameters throw command_error_c, missing files file_error_c.
    bool ReadRecord(const script_record_c& _record, renderer_c* _renderer, audio_c* _audio);

    void Play(clip_e _clip, float _time);
    void PlaySound(sample_c* _sound);
    // The ranges of an enabled control, showing _checked, or of a disabled one.
    void ShowEnabled(bool _enabled, bool _checked, float _time);
    // The check range for _checked; a disabled control shows unchecked until it is enabled.
    void ShowChecked(bool _checked, bool _enabled, float _time);
    // Both scenes on one box, transparent by the fade, their aspect kept positive.
    void PlaceScenes(float _fade, float _x, float _y, float _width, float _height);
    // Check scene, then border scene: the time and the frame's preparation.
    void Animate(float _time);
    void SetVolume(float _decibels);

    std::unique_ptr<scene_c>& borderScene;
    std::unique_ptr<scene_c>& checkScene;
    clips_c clips;
    std::unique_ptr<sample_c>& overSound;
    std::unique_ptr<sample_c> onSound;
    std::unique_ptr<sample_c> offSound;
    std::unique_ptr<screen_font_c> font;
    vector3_c colour{};
};

// A control drawn with the check look that holds an on / off flag: the check box (checked) and the
// tab control (open). The state record's flag is that flag. The placed control's scene, state
// ranges and over sound are the look's border, and the pointer is followed as on every placed
// control; the box or the header is an area of the control's own, so the placed control's
// rectangle stays empty, as for every control that no rectangle record places.
class checkable_control_c : public placed_control_c
{
public:
    using placed_control_c::placed_control_c;

    void SetVolume(float _decibels) override;
    void Disable(bool _enable = true) override;
    bool IsDisabled() override;
    // The flag in the record's flag.
    void GetState(menu_ret_c& _ret) override;
    // The flag = the record's flag; the check mark shows it only while the control is enabled.
    void SetState(menu_ret_c* _ret) override;
    // The definition script: the look's records here, every other one through ReadOwnRecord.
    void ProcessScript() override;

    const check_look_c& GetLook() const { return look; }

protected:
    // A definition record that is not the look's.
    virtual void ReadOwnRecord(const char* _keyword, const script_record_c& _record) = 0;

    // The check-mark scene, beside the border scene (scene).
    std::unique_ptr<scene_c> checkScene;
    check_look_c look{scene, checkScene, clips, overSound};
    std::uint8_t on = 0;
};

class check_box_control_c : public checkable_control_c
{
public:
    // Where the label goes: right of the box and centred on it, or at an offset from its corner.
    enum label_placement_e : std::int32_t
    {
        label_beside,
        label_offset,
    };

    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a
    // missing file) and starts enabled and unchecked.
    check_box_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                        audio_c* _audio, string_array_c* _string_table);
    ~check_box_control_c() override;

    void Render() override;
    void Process(float _time) override;
    void OnButtonRelease() override;
    // On the last pointer position; the arguments are not used. Beside the box, the label is part
    // of the area.
    bool IsInside(float _x, float _y) override;

    // The box's top-left corner.
    void SetPosition(float _x, float _y) { box = rectangle_c::FromSize(_x, _y, size, size); }
    void SetLabel(const char* _label) { label = _label; }

    bool IsChecked() const { return on != 0; }
    float GetX() const { return box.left; }
    float GetY() const { return box.top; }
    // The box is square: "Size" gives its side.
    float GetSize() const { return size; }
    label_placement_e GetLabelPlacement() const { return labelPlacement; }
    bool HasInverseRenderOrder() const { return inverseRenderOrder != 0; }

private:
    void ReadOwnRecord(const char* _keyword, const script_record_c& _record) override;

    rectangle_c box;
    // The box's side, as "Size" gives it: the scenes are laid out by it.
    float size = 0.0f;
    string_c label;
    label_placement_e labelPlacement = label_beside;
    float labelX = 0.0f;
    float labelY = 0.0f;
    // The check scene is drawn before the border.
    std::uint8_t inverseRenderOrder = 0;
};
