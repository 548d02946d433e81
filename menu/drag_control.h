// Controls for dragging: the drag item, a scene with the usual state ranges, and the drag square,
// an invisible area that holds the list of items a page script attaches to it. What stands is their
// placement, animation and hit test; neither moves anything or reports a state.
#pragma once

#include <cstdint>
#include <vector>

#include "menu/placed_control.h"

class drag_item_control_c : public placed_control_c
{
public:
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
    // Nothing moves the item's pointer yet: it stays off the screen.
    void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2) override {}

    // While a scene is attached the item is not drawn.
    void SetAttachedScene(scene_c* _scene) { attachedScene = _scene; }

private:
    scene_c* attachedScene = nullptr;
};

// The square has no scene: only its rectangle and the pointer.
class drag_square_control_c : public placed_control_c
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

    // Attaches an item, once. The item stays a control of its page, which draws it, finds it by
    // name and deletes it; the square keeps only the attachment.
    void AddDragItem(any_menu_control_c* _item);
    const std::vector<any_menu_control_c*>& GetItems() const { return items; }

private:
    std::vector<any_menu_control_c*> items;
};
