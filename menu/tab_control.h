// The tab control: a collapsible panel. Its header (border scene, check scene, caption) opens and
// closes it with a click; open, it stacks its buttons and option selectors above the header. A
// clicked selector opens the options board above the panel with its elements in two columns;
// clicking an element checks that element's box, closes the board and names the choice on the
// selector. The tab owns all these controls, made by its own definition script.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "menu/button_control.h"
#include "menu/check_box_control.h"
#include "menu/menu_control.h"

class tab_control_c : public checkable_control_c
{
public:
    // The gap between the header and the stack, and between the buttons and the selectors.
    static constexpr float stack_gap = 0.007f;

    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a
    // missing file) and starts enabled and closed.
    tab_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer, audio_c* _audio,
                  string_array_c* _string_table);
    ~tab_control_c() override;

    void Render() override;
    void Process(float _time) override;
    void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2) override;
    void OnButtonRelease() override;
    // Whether the last pointer position is on the area the tab covers: its header when closed, the
    // stack and the open board too when open. The arguments are not used.
    bool IsInside(float _x, float _y) override;

    // The header as the page script places it.
    void SetPlacement(float _x, float _y, float _width, float _height);
    void SetCaption(const char* _caption) { caption = _caption; }

    bool IsOpen() const { return on != 0; }
    const string_c& GetCaption() const { return caption; }
    // The header as this frame places it.
    float GetLeft() const { return header.left; }
    float GetTop() const { return header.top; }
    float GetWidth() const { return headerSize.width; }
    float GetHeight() const { return headerSize.height; }
    // The covered area: left, top, width, height.
    std::array<float, 4> GetCheckArea() const
    {
        return {covered.left, covered.top, covered.Width(), covered.Height()};
    }
    button_control_c* FindButton(const char* _name) const;
    hide_button_control_c* FindSelector(const char* _name) const;
    hide_button_control_c* GetOpenSelector() const { return openSelector; }
    button_control_c* GetOptionsBoard() const { return optionsBoard.get(); }
    button_control_c* GetCloseButton() const { return closeButton.get(); }

private:
    void ReadOwnRecord(const char* _keyword, const script_record_c& _record) override;
    // The header alone, wherever it stands, is under the pointer.
    bool IsUnderPointer() override { return IsPointerIn(header); }

    struct size_c
    {
        float width = 0.0f;
        float height = 0.0f;
    };

    // A new button of the tab, given the size its definition record sets.
    template <class button_t>
    std::unique_ptr<button_t> MakeButton(const char* _name, const char* _definition_file,
                                         const size_c& _size);
    // The string-table text of the record's index parameter; an index outside the table shows the
    // message a page gives for it, naming _name.
    const char* TextOf(const script_record_c& _record, const char* _parameter, const char* _name) const;
    // The "tooltiptext" index of a record, -1 when it has none or the table has no such entry.
    std::int32_t ToolTipOf(const script_record_c& _record, const char* _name) const;
    const size_c& SizeOf(const button_control_c* _button) const { return sizes.at(_button); }
    // Places _button at (_x, _y) with the size its definition gave it.
    void PlaceAt(button_control_c& _button, float _x, float _y) const;
    void PlaceStack();
    void PlaceBoard(float _stack_height);
    void HideBoard();
    void ProcessSelector(hide_button_control_c& _selector, float _time);
    void SetOpen(bool _open);

    // The header as the page script places it, closed.
    rectangle_c placement;
    // Its size as the script gives it: the header's scenes are laid out by it.
    size_c headerSize;
    // The header this frame: raised above the stack while the tab is open.
    rectangle_c header;
    string_c caption;
    // What the tab covers this frame: the header, and while open the stack and the board too.
    rectangle_c covered;
    std::unique_ptr<button_control_c> optionsBoard;
    std::vector<std::unique_ptr<button_control_c>> buttons;
    std::vector<std::unique_ptr<hide_button_control_c>> selectors;
    hide_button_control_c* openSelector = nullptr;
    std::unique_ptr<button_control_c> closeButton;
    // The sizes of the buttons, selectors, board and close button: their rectangles are emptied
    // while they are not shown, so the stack is laid out from these.
    std::map<const button_control_c*, size_c> sizes;
};
