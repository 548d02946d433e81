// The page's tool tip: the tool-tip text of the control under the pointer in a small 3D box next to
// the pointer. The page picks the text and the transparency from its hover timing each frame; the
// tool tip keeps the box on the screen, animates its scene and draws it.
#pragma once

#include <memory>

#include "base/maths.h"
#include "base/string.h"
#include "menu/menu_control.h"
#include "menu/placed_control.h"

class screen_font_c;

class tool_tip_c : public any_menu_control_c
{
public:
    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a
    // file that does not load).
    tool_tip_c(const char* _definition_file, renderer_c* _renderer, audio_c* _audio,
               string_array_c* _string_table);
    ~tool_tip_c() override;

    void Render() override;
    void ProcessScript() override;

    // Shows _text (null: none) next to the pointer and poses the box's scene at _time with the
    // transparency the page set.
    void Update(float _time, float _pointer_x, float _pointer_y, const char* _text);
    // 0 opaque .. 1 invisible.
    void SetTransparency(float _transparency) { transparency = _transparency; }
    // The transparency after _hover seconds under the pointer: invisible until the delay has
    // passed, then fading in over the fade time (at once without one).
    float TransparencyAfter(float _hover) const;

    float GetFadeTime() const { return fadeTime; }
    float GetDelay() const { return delay; }
    scene_c* GetScene() const { return scene.get(); }
    screen_font_c* GetFont() const { return font.get(); }
    const vector3_c& GetColour() const { return colour; }
    float GetOffsetX() const { return offsetX; }
    float GetOffsetY() const { return offsetY; }
    // Null while no text is shown.
    const char* GetText() const { return hasText ? text.c_str() : nullptr; }
    float GetTransparency() const { return transparency; }
    float GetLeft() const { return textArea.left; }
    float GetTop() const { return textArea.top; }
    float GetRight() const { return textArea.right; }
    float GetBottom() const { return textArea.bottom; }

private:
    float fadeTime = 0.0f;
    float delay = 0.0f;
    std::unique_ptr<scene_c> scene;
    std::unique_ptr<screen_font_c> font;
    vector3_c colour{0.0f, 0.0f, 0.0f};
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // A copy: the page's string table may be read again while the text is shown.
    string_c text;
    bool hasText = false;
    float transparency = 0.5f;
    // Where the text goes.
    rectangle_c textArea;
};
