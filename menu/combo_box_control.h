// The combo box: closed, the selected item's text in a bordered box; a release over the box opens a
// list under it (above it when there is no room below) that fades in, with a vertical slider as scroll
// bar when there are more items than lines. A release over a line selects it and closes the list, as
// does a press outside box and list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/string.h"
#include "menu/list_box_control.h"
#include "menu/menu_control.h"

class sample_c;

class combo_box_control_c : public any_menu_control_c
{
public:
    // The list fades in over this time after it opens, in seconds.
    static constexpr float open_fade_time = 0.35f;

    enum clip_e : std::uint32_t
    {
        clip_disabled,
        clip_enabled,
        clip_mouse_over,
        clip_action,
    };

    // left, top, width, height in screen fractions.
    struct area_c
    {
        float left = 0.0f;
        float top = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };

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
    void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2) override;
    // While open, a press outside box and list closes the list.
    void OnButtonPress() override;
    // While open, the page's second button event over the box closes the list.
    void OnButtonDoubleClick() override;
    // Over the closed box it opens the list; over a line of the open list it selects that line.
    void OnButtonRelease() override;
    // On the last pointer position: the box, or the list with its scroll bar; the arguments are not used.
    bool IsInside(float _x, float _y) override;

    // left, top, right, bottom in screen fractions.
    void SetRectangle(float _left, float _top, float _right, float _bottom);

    bool IsOpen() const { return state == state_active; }
    const std::vector<string_c>& GetItems() const { return items; }
    std::int32_t GetSelected() const { return selected; }
    std::uint32_t GetMaxItems() const { return maxItems; }
    std::uint32_t GetFirstVisible() const { return firstVisible; }
    const area_c& GetListArea() const { return listArea; }
    // The transparency of the open list, its lines and its scroll bar.
    float GetListTransparency() const { return listTransparency; }
    const item_list_parts_c& GetParts() const { return parts; }
    scene_c* GetMainBorderScene() const { return mainBorderScene.get(); }
    scene_c* GetListBorderScene() const { return listBorderScene.get(); }
    const anim_clip_c& GetClip(clip_e _clip) const { return clips[_clip]; }
    sample_c* GetOverSound() const { return overSound.get(); }
    sample_c* GetActionSound() const { return actionSound.get(); }
    float GetLeft() const { return left; }
    float GetTop() const { return top; }
    float GetRight() const { return right; }
    float GetBottom() const { return bottom; }

protected:
    bool InBox() const
    {
        return left <= pointerX && pointerX <= right && top <= pointerY && pointerY <= bottom;
    }
    // In the open list; with _with_scroll_bar and at least max items, also on its scroll bar.
    bool InList(bool _with_scroll_bar) const;
    // The list's place for the items, kept on the screen.
    void PlaceList(float _line_height);
    void PlayClip(clip_e _clip, float _time) { clips[_clip].Play(mainBorderScene.get(), _time); }

    std::uint32_t firstVisible = 0;
    std::uint32_t maxItems = 5;
    item_list_parts_c parts;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    std::unique_ptr<scene_c> mainBorderScene;
    std::unique_ptr<scene_c> listBorderScene;
    std::array<anim_clip_c, 4> clips{};
    std::vector<string_c> items;
    // The widest item, found as items come so that an open list costs the same however many items it
    // holds (measured again each frame, so that the width follows the screen's size).
    std::size_t widestItem = 0;
    std::int32_t selected = 0;
    float pointerX = -1.0f;
    float pointerY = -1.0f;
    area_c listArea;
    float listTransparency = 0.0f;
    std::unique_ptr<sample_c> overSound;
    std::unique_ptr<sample_c> actionSound;
};
