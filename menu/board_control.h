// A decorative animated scene of a page: it plays its "GoIn" range when the page is shown and its
// "GoOut" range when it is hidden, and the lengths of those ranges set how long a page switch takes.
#pragma once

#include <cstdint>
#include <memory>

#include "menu/menu_control.h"

class board_control_c : public any_menu_control_c
{
public:
    // States of a board besides normal.
    static constexpr std::uint32_t state_going_in = 4;
    static constexpr std::uint32_t state_going_out = 5;

    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a
    // file that does not load) and starts playing "Enabled".
    board_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer, audio_c* _audio,
                    string_array_c* _string_table);
    ~board_control_c() override;

    void Render() override;
    void Process(float _time) override;
    void ProcessScript() override;
    // A board cannot be disabled: whatever the argument, "Enabled" from time 0.
    void Disable(bool _enable = true) override;
    bool IsDisabled() override { return true; }
    // A board reports nothing and takes no state.
    void GetState(menu_ret_c& _ret) override {}
    void SetState(menu_ret_c* _ret) override {}
    float GetHideDuration() override { return goOut.GetLength(); }
    float GetShowDuration() override { return goIn.GetLength(); }
    void BeginHide() override;
    void BeginShow() override;
    // The board never comes under the pointer.
    bool IsInside(float _x, float _y) override { return false; }

    scene_c* GetScene() const { return scene.get(); }
    const anim_clip_c& GetEnabledClip() const { return enabled; }
    const anim_clip_c& GetGoInClip() const { return goIn; }
    const anim_clip_c& GetGoOutClip() const { return goOut; }

private:
    // Back to "Enabled" once _clip, started when the board went in or out, has played.
    void FinishClip(const anim_clip_c& _clip, float _time);

    anim_clip_c enabled;
    anim_clip_c goIn;
    anim_clip_c goOut;
    std::unique_ptr<scene_c> scene;
};
