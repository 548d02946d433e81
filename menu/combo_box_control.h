// The combo box: closed, the selected item's text in a bordered box; a release over the box opens a
// list under it (above it when there is no room below) that fades in, with a vertical slider as scroll
// bar when there are more items than lines. A release over a line selects it and closes the list, as
// does a press outside box and list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/string.h"
#include "menu/list_box_control.h"
#include "menu/placed_control.h"

class sample_c;

// Its scene is the box's border ("MainBorderFile"), and its state ranges play on it.
class combo_box_control_c : public placed_control_c
{
public:
    // The list fades in over this time after it opens, in seconds.
    static constexpr float open_fade_time = 0.35f;

    // Reads the definition script; a definition without "Charset" or "SliderFile" throws
    // command_error_c, as do missing parameters (a scene that does not load: file_error_c). Starts
    // closed and enabled with item 0 selected.
    combo_box_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                        audio_c* _audio, string_array_c* _string_table);
    ~combo_box_control_c() override;

    void Render() override;
    void Process(float _time) override;
    void ProcessScript() override;
    // Appends the text; the same text twice shows twice.
    void AddItem(char* _item_name) override;
    void SetVolume(float _decibels) override;
    void Disable(bool _enable = true) override;
    bool IsDisabled() override;
    // The selected index in the state word, and its item's text when there is such an item.
    void GetState(menu_ret_c& _ret) override;
    // Selects by the state word; the text is not used.
    void SetState(menu_ret_c* _ret) override;
    // The open list's scroll bar gets the pointer too.
    void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2) override;
    // While open, a press outside box and list closes the list.
    void OnButtonPress() override;
    // While open, the page's second button event over the box closes the list.
    void OnButtonDoubleClick() override;
    // Over the closed box it opens the list; over a line of the open list it selects that line.
    void OnButtonRelease() override;
    // On the last pointer position: the box, or the list with its scroll bar; the arguments are not used.
    bool IsInside(float _x, float _y) override;

    bool IsOpen() const { return state == state_active; }
    const std::vector<string_c>& GetItems() const { return items; }
    std::int32_t GetSelected() const { return selected; }
    std::uint32_t GetMaxItems() const { return maxItems; }
    std::uint32_t GetFirstVisible() const { return firstVisible; }
    const rectangle_c& GetListArea() const { return listArea; }
    // The transparency of the open list, its lines and its scroll bar.
    float GetListTransparency() const { return listTransparency; }
    const item_list_parts_c& GetParts() const { return parts; }
    scene_c* GetMainBorderScene() const { return scene.get(); }
    scene_c* GetListBorderScene() const { return listBorderScene.get(); }
    sample_c* GetActionSound() const { return actionSound.get(); }

protected:
    bool InBox() const { return IsPointerIn(rectangle); }
    // The box alone: the open list does not count as under the pointer.
    bool IsUnderPointer() override { return InBox(); }
    // In the open list; with _with_scroll_bar and at least max items, also on its scroll bar.
    bool InList(bool _with_scroll_bar) const;
    // The list's place for the items, kept on the screen, and its border scene on it.
    void PlaceList(float _line_height);

    std::uint32_t firstVisible = 0;
    std::uint32_t maxItems = 5;
    item_list_parts_c parts;
    std::unique_ptr<scene_c> listBorderScene;
    std::vector<string_c> items;
    // The widest item, found as items come so that an open list costs the same however many items it
    // holds (measured again each frame, so that the width follows the screen's size).
    std::size_t widestItem = 0;
    std::int32_t selected = 0;
    rectangle_c listArea;
    float listTransparency = 0.0f;
    std::unique_ptr<sample_c> actionSound;
};
