// A one-line text field on a body scene. A click puts it into editing, with a blinking cursor;
// typed characters of the allowed classes are inserted up to the input length, and the cursor keys
// move the cursor and delete. Return or a press outside the field ends editing. The page reads the
// text and the last key the field received as its state.
#pragma once

#include <cstdint>
#include <memory>

#include "base/maths.h"
#include "base/string.h"
#include "menu/placed_control.h"

class sample_c;
class screen_font_c;

class text_box_control_c : public placed_control_c
{
public:
    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a
    // missing file) and starts in the normal state.
    text_box_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                       audio_c* _audio, string_array_c* _string_table);
    ~text_box_control_c() override;

    void Render() override;
    void Process(float _time) override;
    void ProcessScript() override;
    void SetVolume(float _decibels) override;
    void Disable(bool _enable = true) override;
    bool IsDisabled() override;
    // The text, and the last key received as the state (0 once read).
    void GetState(menu_ret_c& _ret) override;
    // Replaces the text; the cursor stays where it was unless that is past the new end.
    void SetState(menu_ret_c* _ret) override;
    void OnButtonPress() override;
    void OnButtonRelease() override;
    // Left, right, delete, backspace, home, end and return while editing. The game's window sends
    // no key-down messages: only a direct call reaches this.
    void OnKeyDown(std::uint32_t _virtual_key) override;
    void OnChar(std::uint32_t _character) override;

    void SetText(const char* _text);

    const string_c& GetText() const { return text; }
    std::uint32_t GetCursor() const { return cursor; }
    std::uint32_t GetInputLength() const { return inputLength; }
    float GetCursorBlink() const { return cursorBlink; }
    screen_font_c* GetFont() const { return font.get(); }
    sample_c* GetActionSound() const { return actionSound.get(); }

private:
    void PlayActionSound();
    bool IsAllowed(std::uint32_t _character) const;
    // Editing ends: under the pointer or normal, as the pointer lies.
    void EndEditing();

    std::uint32_t lastKey = 0;
    string_c text;
    std::unique_ptr<screen_font_c> font;
    vector3_c textColor{};
    float leftMargin = 0.0f;
    bool allowNumbers = false;
    bool allowLetters = false;
    bool allowOther = false;
    bool allowSpace = false;
    // The most characters the text may hold; 0 accepts no typing.
    std::uint32_t inputLength = 0;
    string_c cursorText;
    vector3_c cursorColor{};
    // The insertion point, in characters from the start.
    std::uint32_t cursor = 0;
    // The cursor's transparency: it shows while this is below 1.
    float cursorBlink = 1.0f;
    std::unique_ptr<sample_c> actionSound;
};
