// A button made of one 3D scene, its body, hit by picking: the pointer is over the button when the
// ray through it hits the item named by "ObjToRayTestName" (any item when no name is given). It
// plays a range per state and one each for showing ("GoIn") and hiding ("GoOut") with its page, and
// reports a click once its "Action" range has run to its end.
#pragma once

#include <array>
#include <cstdint>

#include "base/string.h"
#include "menu/placed_control.h"

class sample_c;

// It follows the pointer as the placed controls do, but is hit by picking: its rectangle stays
// empty.
class gfx_button_control_c : public placed_control_c
{
public:
    // Besides the common states: showing (the "GoIn" range playing) and hiding ("GoOut").
    static constexpr std::uint32_t state_showing = 4;
    static constexpr std::uint32_t state_hiding = 5;

    // The state ranges, then the ranges of showing and hiding.
    enum clip_e : std::uint32_t
    {
        clip_disabled,
        clip_enabled,
        clip_mouse_over,
        clip_action,
        clip_go_in,
        clip_go_out,
    };

    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a
    // missing file) and starts in the normal state.
    gfx_button_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                         audio_c* _audio, string_array_c* _string_table);
    ~gfx_button_control_c() override;

    void Render() override;
    void Process(float _time) override;
    void ProcessScript() override;
    void SetVolume(float _decibels) override;
    void Disable(bool _enable = true) override;
    bool IsDisabled() override;
    void GetState(menu_ret_c& _ret) override;
    void SetState(menu_ret_c* _ret) override {}
    float GetHideDuration() override { return GetClip(clip_go_out).GetLength(); }
    float GetShowDuration() override { return GetClip(clip_go_in).GetLength(); }
    void BeginHide() override;
    void BeginShow() override;
    void OnButtonRelease() override;
    // A pick through the body scene's camera at the last pointer position; the arguments are not
    // used.
    bool IsInside(float _x, float _y) override;

    const string_c& GetRayTestName() const { return rayTestName; }
    const anim_clip_c& GetClip(clip_e _clip) const
    {
        return _clip < clip_go_in ? clips[_clip] : goClips[_clip - clip_go_in];
    }
    sample_c* GetActionSound() const { return actionSound.get(); }

private:
    anim_clip_c& Clip(clip_e _clip)
    {
        return _clip < clip_go_in ? clips[_clip] : goClips[_clip - clip_go_in];
    }
    void PlayClip(clip_e _clip, float _time) { Clip(_clip).Play(scene.get(), _time); }

    // 1 once the "Action" range has run, until GetState reports the click.
    std::int32_t clicked = 0;
    // Empty: any item of the scene counts.
    string_c rayTestName;
    // "GoIn" and "GoOut".
    std::array<anim_clip_c, 2> goClips{};
    std::unique_ptr<sample_c> actionSound;
    // The last Disable flag: the state the button settles in after showing or hiding.
    std::uint8_t enabled = 1;
};
