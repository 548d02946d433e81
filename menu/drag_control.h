// Controls for dragging: the drag item, a scene with the usual state ranges, and the drag square,
// an invisible area that holds the list of items a page script attaches to it. What stands is their
// placement, animation and hit test; neither moves anything or reports a state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "menu/menu_control.h"

class drag_item_control_c : public any_menu_control_c
{
public:
    // Clips in this order.
    enum clip_e : std::uint32_t
    {
        clip_disabled,
        clip_enabled,
        clip_mouse_over,
        clip_action,
    };

    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a
    // missing file) and starts in the normal state.
    drag_item_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                        audio_c* _audio, string_array_c* _string_table);
    ~drag_item_control_c() override;

    void Render() override;
    void Process(float _time) override;
    void ProcessScript() override;
    void Disable(bool _enable = true) override;
    bool IsDisabled() override { return false; }
    void GetState(menu_ret_c& _ret) override {}
    void SetState(menu_ret_c* _ret) override {}
    // On the last pointer position; the arguments are not used.
    bool IsInside(float _x, float _y) override;

    void SetRectangle(float _left, float _top, float _right, float _bottom);
    // While a scene is attached the item is not drawn.
    void SetAttachedScene(scene_c* _scene) { attachedScene = _scene; }

    scene_c* GetScene() const { return scene.get(); }
    const anim_clip_c& GetClip(clip_e _clip) const { return clips[_clip]; }
    bool IsFadeSize() const { return fadeSize != 0; }

private:
    void PlayClip(clip_e _clip, float _time) { clips[_clip].Play(scene.get(), _time); }

    // Nothing moves the item's pointer yet: it stays off the screen.
    float pointerX = -1.0f;
    float pointerY = -1.0f;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    scene_c* attachedScene = nullptr;
    std::unique_ptr<scene_c> scene;
    std::array<anim_clip_c, 4> clips;
    // The fade shrinks the item instead of making it transparent.
    std::uint8_t fadeSize = 0;
};

class drag_square_control_c : public any_menu_control_c
{
public:
    // A square has no definition script.
    drag_square_control_c(const char* _name, renderer_c* _renderer, audio_c* _audio,
                          string_array_c* _string_table);
    ~drag_square_control_c() override;

    void Render() override {}
    void Process(float _time) override {}
    void ProcessScript() override {}
    void Disable(bool _enable = true) override {}
    bool IsDisabled() override { return false; }
    void GetState(menu_ret_c& _ret) override {}
    void SetState(menu_ret_c* _ret) override {}
    void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2) override;
    // On the last pointer position; the arguments are not used.
    bool IsInside(float _x, float _y) override;

    void SetRectangle(float _left, float _top, float _right, float _bottom);
    // Attaches an item, once. The item stays a control of its page, which draws it, finds it by
    // name and deletes it; the square keeps only the attachment.
    void AddDragItem(any_menu_control_c* _item);
    const std::vector<any_menu_control_c*>& GetItems() const { return items; }

private:
    float pointerX = -1.0f;
    float pointerY = -1.0f;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    std::vector<any_menu_control_c*> items;
};
