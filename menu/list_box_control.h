// The list box: text items in a bordered rectangle, one per line, with a vertical slider at its right
// edge as scroll bar. A release over a line selects its item; the page reads the selection (index
// and text) from the state record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "base/string.h"
#include "menu/placed_control.h"
#include "menu/slider_control.h"

class sample_c;
class screen_font_c;
class script_record_c;

// What list and combo boxes read alike from their definitions: the font, the two text colours, the
// left and right margins and the scroll bar.
class item_list_parts_c
{
public:
    item_list_parts_c();
    ~item_list_parts_c();

    // Takes a "Charset", "DefaultCharsetColor", "SelectedCharsetColor", "SliderFile", "LeftMargin" or
    // "RightMargin" record; false for any other keyword. A colour that cannot be read is black.
    bool Read(const char* _keyword, const script_record_c& _record, renderer_c* _renderer, audio_c* _audio,
              string_array_c* _string_table);
    // Without a font nothing can be laid out, and without a scroll bar the box cannot scroll: either
    // throws command_error_c, naming the control.
    void Require(const char* _kind, const char* _name) const;

    std::unique_ptr<screen_font_c> font;
    vector3_c defaultColor{0.0f, 0.0f, 0.0f};
    vector3_c selectedColor{0.0f, 0.0f, 0.0f};
    float leftMargin = 0.0f;
    float rightMargin = 0.0f;
    string_c sliderFile;
    // Named "Slider".
    std::unique_ptr<slider_control_c> slider;
    // The slider's speed as its definition gave it; the boxes divide it by the lines hidden, so that a
    // held arrow scrolls this many lines a second.
    float sliderStep = 0.0f;
};

// Its scene is the list's border ("BorderFile"), on which its "Disabled" and "Enabled" ranges
// play.
class list_box_control_c : public placed_control_c
{
public:
    // Reads the definition script; a definition without "Charset" or "SliderFile" throws
    // command_error_c, as do missing parameters (a scene that does not load: file_error_c). Starts
    // enabled with nothing selected.
    list_box_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                       audio_c* _audio, string_array_c* _string_table);
    ~list_box_control_c() override;

    void Render() override;
    void Process(float _time) override;
    void ProcessScript() override;
    // Appends the text unless an item equals it without regard to case.
    void AddItem(char* _item_name) override;
    // Null clears the list; any other name removes the selected item. Nothing is selected after.
    void RemoveItem(char* _item_name) override;
    void SetVolume(float _decibels) override;
    void Disable(bool _enable = true) override;
    bool IsDisabled() override;
    // The selected index in the state word (none reads as 0xFFFFFFFF) and the item's text.
    void GetState(menu_ret_c& _ret) override;
    // A text selects the first item equal to it (no match: no change); an empty text selects by the
    // state word.
    void SetState(menu_ret_c* _ret) override;
    // The scroll bar gets the pointer too.
    void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2) override;
    void OnButtonPress() override;
    void OnButtonDoubleClick() override;
    // Selects the item of the line under the pointer; below the last item, none.
    void OnButtonRelease() override;

    const std::vector<string_c>& GetItems() const { return items; }
    std::int32_t GetSelected() const { return selected; }
    std::uint32_t GetRows() const { return rows; }
    std::uint32_t GetFirstVisible() const { return firstVisible; }
    const item_list_parts_c& GetParts() const { return parts; }
    scene_c* GetBorderScene() const { return scene.get(); }
    scene_c* GetMarkScene() const { return markScene.get(); }
    const anim_clip_c& GetDisabledClip() const { return clips[clip_disabled]; }
    const anim_clip_c& GetEnabledClip() const { return clips[clip_enabled]; }
    sample_c* GetEnabledSound() const { return enabledSound.get(); }
    const rectangle_c& GetTextArea() const { return textArea; }
    const rectangle_c& GetScrollBarArea() const { return scrollBarArea; }
    float GetUpMargin() const { return upMargin; }
    float GetDownMargin() const { return downMargin; }

protected:
    // The selected item when there is one and it is on a shown line: its line; else -1.
    std::int32_t SelectedLine() const;
    // The list comes under the pointer (the hover starting now) or leaves it, silently and with no
    // range of its own; a disabled list stays so. A release runs it first too, so that it selects
    // by where the pointer is, not by where it was at the last frame.
    void FollowPointerQuietly();

    item_list_parts_c parts;
    float upMargin = 0.0f;
    float downMargin = 0.0f;
    rectangle_c textArea;
    rectangle_c scrollBarArea;
    std::uint32_t rows = 0;
    std::uint32_t firstVisible = 0;
    std::unique_ptr<scene_c> markScene;
    std::vector<string_c> items;
    std::int32_t selected = -1;
    std::unique_ptr<sample_c> enabledSound;
};

// The item at _index; null when _index names none (a selection may be stored past the items).
const string_c* ItemAt(const std::vector<string_c>& _items, std::int32_t _index);
// Reset, then the index in the state word and the text of the item it names, if any.
void ReportSelection(menu_ret_c& _ret, const std::vector<string_c>& _items, std::int32_t _selected);
// How many lines of _line_height fit in _height: 0 for no room or a line height of 0.
std::uint32_t LinesThatFit(float _height, float _line_height);
// The first shown item of a list of _count items with _shown lines, for a scroll position 0..1
// (positions outside are taken as the nearest end).
std::uint32_t FirstShownItem(std::size_t _count, std::uint32_t _shown, float _position);
