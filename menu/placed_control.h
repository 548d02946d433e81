// The rectangle every menu control is placed by, and the base of the controls that sit in one: the
// rectangle, the last pointer position, the control's scene with its four state ranges and the
// sound of the pointer's arrival, with the placement, the hit test and the pointer following that
// those controls share.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "menu/menu_control.h"

class sample_c;
class scene_c;

// Edges in screen fractions.
class rectangle_c
{
public:
    // The rectangle of that corner and size.
    static rectangle_c FromSize(float _x, float _y, float _width, float _height)
    {
        return {_x, _y, _x + _width, _y + _height};
    }

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    // All four edges 0: a control not placed.
    bool IsEmpty() const { return left == 0.0f && top == 0.0f && right == 0.0f && bottom == 0.0f; }
    // The point is in the rectangle, edges included.
    bool Holds(float _x, float _y) const { return left <= _x && _x <= right && top <= _y && _y <= bottom; }
    // The point is strictly inside, edges excluded.
    bool HoldsWithin(float _x, float _y) const { return left < _x && _x < right && top < _y && _y < bottom; }

    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// A rectangle in a record, when all four of its parameters are there (else false, and _rectangle
// stays): the sized form "x", "y", "w", "h" or the corner form "x1", "y1", "x2", "y2".
bool ReadSizedRectangle(const script_record_c& _record, rectangle_c& _rectangle);
bool ReadCornerRectangle(const script_record_c& _record, rectangle_c& _rectangle);

class placed_control_c : public any_menu_control_c
{
public:
    // The state ranges, in this order.
    enum clip_e : std::uint32_t
    {
        clip_disabled,
        clip_enabled,
        clip_mouse_over,
        clip_action,
    };

    placed_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer, audio_c* _audio,
                     string_array_c* _string_table);
    ~placed_control_c() override;

    // Keeps the pointer position.
    void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2) override;
    // On the last pointer position, edges included; the arguments are not used.
    bool IsInside(float _x, float _y) override;

    // left, top, right, bottom in screen fractions.
    void SetRectangle(float _left, float _top, float _right, float _bottom);

    float GetLeft() const { return rectangle.left; }
    float GetTop() const { return rectangle.top; }
    float GetRight() const { return rectangle.right; }
    float GetBottom() const { return rectangle.bottom; }
    scene_c* GetScene() const { return scene.get(); }
    const anim_clip_c& GetClip(clip_e _clip) const { return clips[_clip]; }

protected:
    // Takes a "BodyFile" record (the scene, drawn over what is on the screen), "FadeSize" or one of
    // the four state ranges, whose "MouseOver" range may give the over sound and whose "Action"
    // range may give _action_sound, when there is an audio device (null: the sounds are not
    // read). False for any other keyword.
    bool ReadBodyRecord(const char* _keyword, const script_record_c& _record, audio_c* _audio,
                        std::unique_ptr<sample_c>* _action_sound);
    bool IsPointerIn(const rectangle_c& _area) const { return _area.Holds(pointerX, pointerY); }
    void PlayClip(clip_e _clip, float _time) { clips[_clip].Play(scene.get(), _time); }
    // The scene (when there is one) on the rectangle for the fade: made transparent by it or, in
    // fade-size mode, shrunk by it about the rectangle's centre.
    void PlaceFadingScene();
    // The scene (when there is one) on the rectangle, its aspect kept positive; with _fade, also
    // made transparent by the fade.
    void PlaceScene(bool _fade);
    // A control in the normal state comes under the pointer when it is _inside: the over sound
    // (when there is one) and the "MouseOver" range play, and the hover starts at _time. A control
    // under the pointer that is no longer _inside plays the "Enabled" range and is normal again.
    // Other states stay.
    void FollowPointer(bool _inside, float _time);
    // Unless the control is disabled, FollowPointer with IsUnderPointer.
    void FollowPointer(float _time);
    // Whether the last pointer position puts the control under the pointer: inside it, unless a
    // kind hovers on a part of itself only.
    virtual bool IsUnderPointer() { return IsInside(pointerX, pointerY); }
    // A click can come between two frames, after moves that no frame has followed yet: the hover is
    // brought up to the pointer the click carries first, as the next frame would, so that the click
    // acts on what lies under it and not on what lay under the pointer at the last frame.
    void FollowPointerBeforeClick() { FollowPointer(now); }
    // How a control that fades with its page starts each frame: placed by the fade, then, unless
    // it is disabled, following the pointer.
    void PlaceAndFollowPointer(float _time);
    // The scene's time and the frame's preparation.
    void AnimateScene(float _time);

    rectangle_c rectangle;
    float pointerX = -1.0f;
    float pointerY = -1.0f;
    std::unique_ptr<scene_c> scene;
    std::array<anim_clip_c, 4> clips{};
    std::unique_ptr<sample_c> overSound;
    // The fade shrinks the control instead of making it transparent.
    std::uint8_t fadeSize = 0;
};
