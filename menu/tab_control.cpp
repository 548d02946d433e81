/*
 * Runs a tab header that, when on, lifts above its resting place and shows a stack of buttons and
 * selectors under it, and above it a board with the elements of the one open selector. Reading the
 * definition creates the controls and notes their sizes, since rectangles are rewritten every
 * frame and emptied for whatever is hidden. Process first lays everything out from placement, then
 * reads clicks, which can change openSelector, so a board opened or closed there gets its new
 * rectangles at the next Process. Render draws from the state that Process left.
 */
#include "menu/tab_control.h"

#include <algorithm>

#include "engine/font.h"
#include "engine/scene.h"
#include "menu/control_common.h"
#include "menu/string_array.h"
#include "platform/win/win_string.h"

namespace
{
// Board margins: elements sit this far in from the board's left edge, the board's top rises by it,
// and the close button keeps it from the board's right edge.
constexpr float board_margin = 0.01f;
// The close button sits this far below the board's top.
constexpr float close_drop = 0.008f;
// An element's size as fractions of the board's width: two fit side by side in half the width each.
constexpr float element_width = 0.45454545454545453f;
// Taken from the width as well, so an element keeps its shape whatever the board's height. Rows
// are half the board's width apart: on a board 0.2 wide an element is about 0.068 tall in a row of
// 0.1.
constexpr float element_height = 0.34176349965823644f;

// A disabled control takes no room: the stack and the board close up over it instead of leaving a
// hole.
bool IsUsable(const any_menu_control_c& _control)
{
    return _control.GetStateValue() != any_menu_control_c::state_disabled;
}

button_control_c& AsButton(any_menu_control_c* _element)
{
    // Every element of a selector is a button the tab made.
    return *static_cast<button_control_c*>(_element);
}
} // namespace

tab_control_c::tab_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                             audio_c* _audio, string_array_c* _string_table)
    : checkable_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
    // While the constructor runs, virtual calls reach no further than this class, so an override
    // in a derived class would take no part in reading the definition.
    ProcessScript();
    Disable(true);
}

tab_control_c::~tab_control_c() = default;

// ---- The definition -----------------------------------------------------------------------------

template <class button_t>
std::unique_ptr<button_t> tab_control_c::MakeButton(const char* _name, const char* _definition_file,
                                                    const size_c& _size)
{
    auto button = std::make_unique<button_t>(_name, _definition_file, renderer, audio, stringTable);
    // The key is the button's address, which stays the same when the unique_ptr is moved into its
    // list. The size has to be kept apart from the rectangle, which is emptied whenever the button
    // is hidden.
    sizes[button.get()] = _size;
    return button;
}

const char* tab_control_c::TextOf(const script_record_c& _record, const char* _parameter,
                                  const char* _name) const
{
    std::int32_t index;
    return CheckedStringText(stringTable, _record, _parameter, _name, index);
}

// Gives the index, not the text, because that is what the callers pass to SetToolTipText; the text
// found by the lookup is dropped.
std::int32_t tab_control_c::ToolTipOf(const script_record_c& _record, const char* _name) const
{
    std::int32_t index;
    CheckedStringText(stringTable, _record, "tooltiptext", _name, index);
    return index;
}

// The selector named by an AddOptionsElement is looked up among those already read, so its
// OptionsControl record has to come first.
void tab_control_c::ReadOwnRecord(const char* _keyword, const script_record_c& _record)
{
    rectangle_c area;
    if (IsKeyword(_keyword, "HideButtonControl"))
    {
        const char* name = _record.GetToken(1);
        const char* file = _record.GetToken(2);
        const bool placed = ReadSizedRectangle(_record, area);
        const size_c size =
            placed ? size_c{_record.GetParameterFloat("w"), _record.GetParameterFloat("h")} : size_c{};
        closeButton = MakeButton<button_control_c>(name, file, size);
        if (placed)
            closeButton->SetRectangle(area.left, area.top, area.right, area.bottom);
    }
    else if (IsKeyword(_keyword, "ButtonControl") || IsKeyword(_keyword, "OptionsBoard") ||
             IsKeyword(_keyword, "OptionsControl"))
    {
        const char* name = _record.GetToken(1);
        const char* file = _record.GetToken(2);
        const bool placed = ReadCornerRectangle(_record, area);
        const size_c size{area.Width(), area.Height()};
        std::unique_ptr<button_control_c> button;
        if (IsKeyword(_keyword, "OptionsControl"))
        {
            auto selector = MakeButton<hide_button_control_c>(name, file, size);
            if (const char* prefix = TextOf(_record, "text", name))
                selector->prefix = prefix;
            selector->SetToolTipText(ToolTipOf(_record, name));
            if (placed)
                selector->SetRectangle(area.left, area.top, area.right, area.bottom);
            selectors.push_back(std::move(selector));
            return;
        }
        button = MakeButton<button_control_c>(name, file, size);
        if (placed)
            button->SetRectangle(area.left, area.top, area.right, area.bottom);
        // The board gets neither caption nor tooltip, and it must not join buttons, or PlaceStack
        // would give it a place in the stack.
        if (IsKeyword(_keyword, "OptionsBoard"))
        {
            optionsBoard = std::move(button);
            return;
        }
        if (const char* text = TextOf(_record, "text", name))
            button->SetCaption(text);
        button->SetToolTipText(ToolTipOf(_record, name));
        buttons.push_back(std::move(button));
    }
    else if (IsKeyword(_keyword, "AddOptionsElement"))
    {
        const char* selector_name = _record.GetToken(1);
        // Made without MakeButton, so it has no entry in sizes: PlaceBoard derives an element's
        // size from the board's width.
        auto element = std::make_unique<button_control_c>(_record.GetToken(2), _record.GetToken(3), renderer,
                                                          audio, stringTable);
        element->SetRectangle(0.0f, 0.0f, 0.0f, 0.0f);
        if (const char* text = TextOf(_record, "text", _record.GetToken(2)))
            element->SetCaption(text);
        hide_button_control_c* selector = FindSelector(selector_name);
        if (selector == nullptr)
        {
            // Nobody would own the element: it goes with the record.
            ShowVirtualError("Options not found!");
            return;
        }
        selector->items.PushBack(element.release());
    }
}

// Sets only the closed position; header and covered follow when Process next copies placement into
// them.
void tab_control_c::SetPlacement(float _x, float _y, float _width, float _height)
{
    placement = rectangle_c::FromSize(_x, _y, _width, _height);
    headerSize = {_width, _height};
}

// Compares names without regard to case and returns the first match, or null. The tab keeps
// ownership, and _name must not be null.
button_control_c* tab_control_c::FindButton(const char* _name) const
{
    for (const auto& button : buttons)
        if (_stricmp(button->GetName().c_str(), _name) == 0)
            return button.get();
    return nullptr;
}

hide_button_control_c* tab_control_c::FindSelector(const char* _name) const
{
    for (const auto& selector : selectors)
        if (_stricmp(selector->GetName().c_str(), _name) == 0)
            return selector.get();
    return nullptr;
}

// ---- The frame ----------------------------------------------------------------------------------

void tab_control_c::PlaceAt(button_control_c& _button, float _x, float _y) const
{
    const size_c& size = SizeOf(&_button);
    _button.SetRectangle(_x, _y, _x + size.width, _y + size.height);
}

// Process still runs the board and the close button while they are hidden, so they are given empty
// rectangles rather than being skipped.
void tab_control_c::HideBoard()
{
    if (optionsBoard)
        optionsBoard->SetRectangle(0.0f, 0.0f, 0.0f, 0.0f);
    if (closeButton)
        closeButton->SetRectangle(0.0f, 0.0f, 0.0f, 0.0f);
}

// The stack grows upwards from a fixed bottom. Take a placement top of 0.90, a header 0.05 high, a
// stack_gap of 0.01, two buttons of 0.04 and one selector of 0.06. The stack is 0.14 high, so
// header.top becomes 0.75 and the buttons start at 0.80 and 0.84; after the gap the selector runs
// from 0.89 to 0.95, the bottom of the closed header. The header then moves up one more gap, to
// 0.74.
void tab_control_c::PlaceStack()
{
    float stack_height = 0.0f;
    for (const auto& button : buttons)
        if (IsUsable(*button))
            stack_height += SizeOf(button.get()).height;
    for (const auto& selector : selectors)
        if (IsUsable(*selector))
            stack_height += SizeOf(selector.get()).height;

    // The header rises above the stack, which ends where the closed header ends.
    header.top = placement.top - (stack_height + stack_gap);
    covered.top = header.top;
    float running = header.top + headerSize.height;
    for (const auto& button : buttons)
    {
        if (IsUsable(*button))
        {
            PlaceAt(*button, header.left, running);
            running += SizeOf(button.get()).height;
        }
        else
            button->SetRectangle(0.0f, 0.0f, 0.0f, 0.0f);
    }
    running += stack_gap;
    for (const auto& selector : selectors)
    {
        if (IsUsable(*selector))
        {
            PlaceAt(*selector, header.left, running);
            running += SizeOf(selector.get()).height;
        }
        else
            selector->SetRectangle(0.0f, 0.0f, 0.0f, 0.0f);
        // Empties the elements of every selector, the open one included; PlaceBoard, which runs
        // afterwards, gives rectangles back to the usable elements of the open selector alone.
        for (any_menu_control_c* element = selector->items.GetHead(); element;
             element = selector->items.Next(element))
            AsButton(element).SetRectangle(0.0f, 0.0f, 0.0f, 0.0f);
    }
    header.top -= stack_gap;
    header.bottom = header.top + headerSize.height;
    PlaceBoard(stack_height);
}

// Puts the open selector's usable elements in two columns whose rows end at the raised header's
// top. With a placement top of 0.90, a stack of 0.14, a gap of 0.01, a board 0.2 wide and three
// usable elements there are two rows of 0.1, so board_top is 0.54 and the rows end at 0.74.
void tab_control_c::PlaceBoard(float _stack_height)
{
    std::uint32_t usable = 0;
    if (openSelector != nullptr)
        for (any_menu_control_c* element = openSelector->items.GetHead(); element;
             element = openSelector->items.Next(element))
            usable += IsUsable(*element) ? 1 : 0;
    if (openSelector == nullptr || !optionsBoard || usable == 0)
    {
        HideBoard();
        return;
    }

    const size_c& board = SizeOf(optionsBoard.get());
    const float row_height = board.width * 0.5f;
    // Rounds up, so that an odd last element still gets a row: 3 elements take 2 rows, 4 also take
    // 2.
    const std::uint32_t rows = (usable + 1) / 2;
    const float board_top =
        placement.top - (static_cast<float>(rows) * row_height + _stack_height + 2.0f * stack_gap);
    std::uint32_t index = 0;
    for (any_menu_control_c* element = openSelector->items.GetHead(); element;
         element = openSelector->items.Next(element))
    {
        if (!IsUsable(*element))
            continue;
        // Even indices go left and odd ones right: index 3 lands in the right column of the second
        // row. The index counts usable elements only, so a disabled one leaves no empty cell.
        float element_x = placement.left + board_margin + (index % 2 == 1 ? row_height : 0.0f);
        float element_y = board_top + static_cast<float>(index / 2) * row_height;
        AsButton(element).SetRectangle(element_x, element_y, element_x + board.width * element_width,
                                       element_y + board.width * element_height);
        ++index;
    }
    const float raised_top = board_top - board_margin;
    optionsBoard->SetRectangle(placement.left, raised_top, placement.left + board.width,
                               board_top + board.height);
    // y grows downwards, so the smaller top is the higher one, and covered stretches up to take in
    // the board.
    covered.top = std::min(covered.top, raised_top);
    if (closeButton)
    {
        const size_c& close = SizeOf(closeButton.get());
        const float board_right = placement.left + board.width;
        closeButton->SetRectangle(board_right - close.width - board_margin, raised_top + close_drop,
                                  board_right, raised_top + close.height + close_drop);
    }
}

// A state of 2 from GetState counts as a click. Elements are read before the selector itself, so a
// click on the selector has the last word in a frame; clicking the one already open leaves it
// open.
void tab_control_c::ProcessSelector(hide_button_control_c& _selector, float _time)
{
    _selector.Process(_time);
    for (any_menu_control_c* element = _selector.items.GetHead(); element;
         element = _selector.items.Next(element))
    {
        menu_ret_c ret;
        element->GetState(ret);
        if (ret.state == 2)
        {
            // The choice: only its box is checked, the selector names it and the board closes.
            _selector.flag = 1;
            for (any_menu_control_c* other = _selector.items.GetHead(); other;
                 other = _selector.items.Next(other))
            {
                if (check_box_control_c* box = AsButton(other).GetCheckBox())
                {
                    menu_ret_c checked;
                    checked.flag = other == element ? 1 : 0;
                    box->SetState(&checked);
                }
            }
            // Only a pointer is kept: the element still belongs to the selector's list and has to
            // stay there while it is shown.
            _selector.shownItem = &AsButton(element);
            openSelector = nullptr;
        }
        element->Process(_time);
    }
    menu_ret_c ret;
    _selector.GetState(ret);
    if (ret.state == 2)
        openSelector = &_selector;
}

void tab_control_c::Process(float _time)
{
    // Both start again from the closed position each frame, because PlaceStack and PlaceBoard only
    // adjust them; without this a closed tab would keep its raised header.
    header = placement;
    covered = placement;
    if (on != 0)
        PlaceStack();
    else
    {
        // openSelector is left alone here and in SetOpen, so a board that was open when the tab
        // closed comes back when it opens again.
        for (const auto& button : buttons)
            button->SetRectangle(0.0f, 0.0f, 0.0f, 0.0f);
        for (const auto& selector : selectors)
        {
            selector->SetRectangle(0.0f, 0.0f, 0.0f, 0.0f);
            for (any_menu_control_c* element = selector->items.GetHead(); element;
                 element = selector->items.Next(element))
                AsButton(element).SetRectangle(0.0f, 0.0f, 0.0f, 0.0f);
        }
        HideBoard();
    }

    for (const auto& button : buttons)
    {
        button->Process(_time);
        // Nothing reads a tab button's click, but reading it lets the button leave its pressed
        // state once its "Action" range has played, as a page's button does.
        menu_ret_c ret;
        button->GetState(ret);
    }
    for (const auto& selector : selectors)
        ProcessSelector(*selector, _time);
    // Read after the selectors, so that closing wins over a selector opened in the same frame.
    if (closeButton)
    {
        menu_ret_c ret;
        closeButton->GetState(ret);
        if (ret.state == 2)
            openSelector = nullptr;
    }
    if (optionsBoard)
        optionsBoard->Process(_time);

    // Uses the header as PlaceStack has just moved it, so it must come after the layout.
    look.PlaceScenes(fade, header.left, header.top, headerSize.width, headerSize.height);
    FollowPointer(_time);
    look.Animate(_time);
    if (closeButton)
        closeButton->Process(_time);
}

// The board is drawn before the close button and the elements that lie on it; the tab's own header
// comes last and is drawn whether the tab is on or off.
void tab_control_c::Render()
{
    if (on != 0)
    {
        if (openSelector != nullptr)
        {
            if (optionsBoard)
                optionsBoard->Render();
            if (closeButton)
                closeButton->Render();
            // Disabled elements are not filtered out here, but PlaceStack has left them with empty
            // rectangles.
            for (any_menu_control_c* element = openSelector->items.GetHead(); element;
                 element = openSelector->items.Next(element))
                element->Render();
        }
        for (const auto& button : buttons)
            if (IsUsable(*button))
                button->Render();
        for (const auto& selector : selectors)
            if (IsUsable(*selector))
                selector->Render();
    }
    if (look.borderScene)
        look.borderScene->Draw();
    if (look.checkScene)
        look.checkScene->Draw();
    if (look.font)
        look.font->DrawText(header.left + 0.01f, header.top, caption.c_str(), look.colour,
                            state == state_disabled ? fade * 0.5f : fade, 0);
}

// ---- Input and state ----------------------------------------------------------------------------

void tab_control_c::OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2)
{
    for (const auto& button : buttons)
    {
        const char* name = button->GetName().c_str();
        // These two get a pointer at (-1, -1) with no button down in place of the real one, so
        // they do not follow the mouse.
        if (IsKeyword(name, "Kamikaze") || IsKeyword(name, "Destruct"))
            button->OnMouseMove(-1.0f, -1.0f, 0, 0);
        else
            button->OnMouseMove(_x, _y, _button1, _button2);
    }
    for (const auto& selector : selectors)
    {
        const char* name = selector->GetName().c_str();
        if (IsKeyword(name, "BEHEVIOUR") || IsKeyword(name, "Sensors"))
        {
            selector->OnMouseMove(-1.0f, -1.0f, 0, 0);
            // Also skips the selector's elements, which therefore receive no pointer at all, not
            // even the one at (-1, -1).
            continue;
        }
        selector->OnMouseMove(_x, _y, _button1, _button2);
        for (any_menu_control_c* element = selector->items.GetHead(); element;
             element = selector->items.Next(element))
            element->OnMouseMove(_x, _y, _button1, _button2);
    }
    if (closeButton)
        closeButton->OnMouseMove(_x, _y, _button1, _button2);
    placed_control_c::OnMouseMove(_x, _y, _button1, _button2);
}

void tab_control_c::OnButtonRelease()
{
    for (const auto& button : buttons)
        button->OnButtonRelease();
    for (const auto& selector : selectors)
    {
        selector->OnButtonRelease();
        for (any_menu_control_c* element = selector->items.GetHead(); element;
             element = selector->items.Next(element))
            element->OnButtonRelease();
    }
    // Brings the state up to date with the pointer before it is tested below, since the last
    // Process may have seen an older position.
    FollowPointerBeforeClick();
    if (state == state_over)
    {
        // The sound is picked while on still holds the old value: a tab that is on is about to
        // close and plays offSound. Calling SetOpen first would swap the two sounds.
        look.PlaySound(on != 0 ? look.offSound.get() : look.onSound.get());
        SetOpen(on == 0);
    }
    if (closeButton)
        closeButton->OnButtonRelease();
}

// Starts the check animation but plays no sound, which is left to the click handler. The stack
// appears or vanishes when Process next lays the tab out.
void tab_control_c::SetOpen(bool _open)
{
    on = _open ? 1 : 0;
    look.Play(_open ? check_look_c::clip_check_on : check_look_c::clip_check_off, now);
}

// Tests against covered, not the header alone, so that the open stack and board count as part of
// the tab. The arguments are not used, and covered is as fresh as the last Process.
bool tab_control_c::IsInside(float _x, float _y)
{
    return IsPointerIn(covered);
}
