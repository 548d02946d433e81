// The base of every menu control, the record through which controls report and take their state,
// and the animation clip record with which controls play frame ranges of their scenes.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>

#include "base/node_list.h"
#include "base/script.h"
#include "base/string.h"

class audio_c;
class renderer_c;
class scene_c;
class screen_font_c;
class string_array_c;

// A control's state as the page reads it each frame, or a state to set on a control.
class menu_ret_c
{
public:
    menu_ret_c() { Reset(); }

    // Flag, value and state 0, text empty.
    void Reset();

    float GetPosition() const { return std::bit_cast<float>(value); }
    void SetPosition(float _position) { value = std::bit_cast<std::int32_t>(_position); }

    std::uint8_t flag;
    // A float's bits for the controls that have a position (sliders).
    std::int32_t value;
    // 2 reports a click.
    std::uint32_t state;
    string_c text;
};

// One named frame range of a control's scene.
class anim_clip_c
{
public:
    void Set(float _first_frame, float _last_frame, std::int32_t _looping);
    // From a definition record's "start" and "end" (float frames) and "loop" (non-zero loops).
    void Read(const script_record_c& _record);
    // Starts the range on the scene (when there is one) at _time; the clip remembers _time.
    void Play(scene_c* _scene, float _time);

    float GetLength() const { return lastFrame - firstFrame; }

    float firstFrame = 0.0f;
    float lastFrame = 0.0f;
    std::int32_t looping = 0;
    float startTime = 0.0f;
};

// The state of one control in a page's per-frame snapshot.
class control_state_record_c : public virtual_named_node_c<control_state_record_c>
{
public:
    explicit control_state_record_c(const char* _control_name) : virtual_named_node_c(_control_name) {}

    menu_ret_c ret;
};

// The base of every menu control: what all controls share, and the operations through which a page
// drives them. The operations a control kind does not have report the call in a message box.
class any_menu_control_c : public virtual_named_node_c<any_menu_control_c>
{
public:
    // States of every control (the board also uses 4 going in and 5 going out).
    static constexpr std::uint32_t state_disabled = 0;
    static constexpr std::uint32_t state_normal = 1;
    static constexpr std::uint32_t state_over = 2;
    static constexpr std::uint32_t state_active = 3;

    // _definition_file may be null: the control then has no definition script.
    any_menu_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                       audio_c* _audio, string_array_c* _string_table);
    ~any_menu_control_c() override;

    any_menu_control_c(const any_menu_control_c&) = delete;
    any_menu_control_c& operator=(const any_menu_control_c&) = delete;

    virtual void Render();
    virtual void Process(float _time);
    virtual void ProcessScript();
    virtual void AddItem(char* _item_name);
    virtual void RemoveItem(char* _item_name);
    virtual void SetVolume(float _decibels) {}
    virtual void Disable(bool _enable = true);
    virtual bool IsDisabled();
    virtual void GetState(menu_ret_c& _ret);
    virtual void SetState(menu_ret_c* _ret);
    virtual float GetHideDuration() { return 0.0f; }
    virtual float GetShowDuration() { return 0.0f; }
    virtual void BeginHide();
    virtual void BeginShow();
    virtual void SetFade(float _fade) { fade = _fade; }
    virtual void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2) {}
    virtual void OnMouseWheel(std::int32_t _delta) {}
    virtual void OnButtonPress() {}
    virtual void OnButtonDoubleClick() {}
    // A click is taken on the release.
    virtual void OnButtonRelease() {}
    virtual void OnRightButtonPress() {}
    virtual void OnRightButtonDoubleClick() {}
    virtual void OnRightButtonRelease() {}
    virtual void OnMiddleButtonPress() {}
    virtual void OnMiddleButtonDoubleClick() {}
    virtual void OnMiddleButtonRelease() {}
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    virtual void OnFocusLost() {}
    virtual void OnKeyDown(std::uint32_t _virtual_key) {}
    virtual void OnKeyUp(std::uint32_t _virtual_key) {}
    virtual void OnSysKeyDown(std::uint32_t _virtual_key) {}
    virtual void OnChar(std::uint32_t _character) {}
    virtual bool IsInside(float _x, float _y);

    // The tool-tip text while the control is under the pointer, else null.
    const char* GetToolTipText() const;
    // An index into the page's string table (negative: none). The index, not the text, is kept so
    // that the table may grow or be read again while the control lives.
    void SetToolTipText(std::int32_t _string_index) { toolTipIndex = _string_index; }

    std::uint32_t GetStateValue() const { return state; }
    script_c* GetDefinitionScript() const { return script.get(); }
    float GetFade() const { return fade; }
    float GetNow() const { return now; }
    void SetNow(float _now) { now = _now; }
    float GetHoverStart() const { return hoverStart; }
    void SetHoverStart(float _time) { hoverStart = _time; }
    float GetActionStart() const { return actionStart; }

    // A message box with the text, no owner and no caption: how menu failures that do not throw
    // are shown.
    static void ShowVirtualError(const char* _text);

protected:
    // Enabled: the normal state and the _enabled range on _scene from _time; else the disabled
    // state and the _disabled range.
    void EnableAndPlay(bool _enable, anim_clip_c& _enabled, anim_clip_c& _disabled, scene_c* _scene,
                       float _time)
    {
        state = _enable ? state_normal : state_disabled;
        (_enable ? _enabled : _disabled).Play(_scene, _time);
    }

    std::uint32_t state = state_disabled;
    float hoverStart = 0.0f;
    std::unique_ptr<script_c> script;
    // The definition file given to the constructor (empty without one), for the errors that name it.
    string_c definitionFile;
    renderer_c* renderer;
    audio_c* audio;
    float fade = 0.0f;
    float now = 0.0f;
    float actionStart = -10000000.0f;
    string_array_c* stringTable;
    std::int32_t toolTipIndex = -1;
};
