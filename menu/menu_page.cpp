#include "menu/menu_page.h"

#include <algorithm>
#include <string>

#include "engine/renderer.h"
#include "menu/board_control.h"
#include "menu/button_control.h"
#include "menu/check_box_control.h"
#include "menu/combo_box_control.h"
#include "menu/control_common.h"
#include "menu/drag_control.h"
#include "menu/gfx_button_control.h"
#include "menu/list_box_control.h"
#include "menu/progress_bar_control.h"
#include "menu/slider_control.h"
#include "menu/tab_control.h"
#include "menu/text_box_control.h"
#include "menu/text_window_control.h"

namespace
{
bool HasAll(const script_record_c& _record, const char* _a, const char* _b, const char* _c, const char* _d)
{
    return _record.FindParameter(_a) && _record.FindParameter(_b) && _record.FindParameter(_c) &&
           _record.FindParameter(_d);
}

// A control record's rectangle in either form, the corner form winning; false when neither is
// complete, and the control keeps what its definition gave it.
bool ReadRectangle(const script_record_c& _record, float& _left, float& _top, float& _right, float& _bottom)
{
    bool placed = false;
    if (HasAll(_record, "w", "h", "x", "y"))
    {
        _left = _record.GetParameterFloat("x");
        _top = _record.GetParameterFloat("y");
        _right = _left + _record.GetParameterFloat("w");
        _bottom = _top + _record.GetParameterFloat("h");
        placed = true;
    }
    if (HasAll(_record, "x1", "x2", "y1", "y2"))
    {
        _left = _record.GetParameterFloat("x1");
        _right = _record.GetParameterFloat("x2");
        _top = _record.GetParameterFloat("y1");
        _bottom = _record.GetParameterFloat("y2");
        placed = true;
    }
    return placed;
}

// Places the control by the record's rectangle when the record gives one.
template <class control_t> void PlaceByRecord(const script_record_c& _record, control_t& _control)
{
    float left, top, right, bottom;
    if (ReadRectangle(_record, left, top, right, bottom))
        _control.SetRectangle(left, top, right, bottom);
}

void NotFound(const char* _name, const char* _operation)
{
    any_menu_control_c::ShowVirtualError((string_c(_name) + " Not found! - " + _operation).c_str());
}

template <class T> void DeleteAll(node_list_c<T>& _list)
{
    while (T* element = _list.GetTail())
    {
        _list.Remove(element);
        delete element;
    }
}
} // namespace

dialog_chain_c::~dialog_chain_c()
{
    DeleteAll(pages);
}

any_menu_c::any_menu_c(const char* _name, renderer_c* _renderer, audio_c* _audio)
    : virtual_named_node_c(_name), renderer(_renderer), audio(_audio)
{
}

any_menu_c::~any_menu_c()
{
    Clear();
    DeleteAll(states);
}

void any_menu_c::Clear()
{
    // From the end, so that a control never outlives one made after it.
    DeleteAll(controls);
    DeleteAll(chains);
    toolTip.reset();
    script.reset();
}

// ---- The page script ----------------------------------------------------------------------------

float any_menu_c::ExecuteScriptStep(const char* _file_name, std::uint32_t _count)
{
    if (!script)
        script = std::make_unique<script_c>(_file_name);
    std::uint32_t ran = 0;
    while (script->GetProgress() < 1.0)
    {
        if (_count != 0 && ran == _count)
            return static_cast<float>(script->GetProgress());
        if (script->NextRecord() == nullptr)
            break;
        RunRecord(script->GetRecord());
        ++ran;
    }
    script.reset();
    Process(0.0f);
    return 1.0f;
}

const char* any_menu_c::CheckedText(const script_record_c& _record, const char* _parameter,
                                    std::int32_t& _index)
{
    return CheckedStringText(&stringTable, _record, _parameter, _record.FindToken(1), _index);
}

void any_menu_c::ReadToolTip(const script_record_c& _record, any_menu_control_c& _control)
{
    std::int32_t index;
    CheckedText(_record, "tooltiptext", index);
    _control.SetToolTipText(index);
}

void any_menu_c::RunRecord(const script_record_c& _record)
{
    const char* keyword = _record.GetKeyword();
    if (keyword == nullptr)
        return;
    if (IsKeyword(keyword, "StringTableFile"))
    {
        ReadStringTable(stringTable, _record.GetToken(1));
    }
    else if (IsKeyword(keyword, "ButtonControl"))
    {
        auto button = std::make_unique<button_control_c>(_record.GetToken(1), _record.GetToken(2), renderer,
                                                         audio, &stringTable);
        PlaceByRecord(_record, *button);
        ReadToolTip(_record, *button);
        if (_record.FindParameter("text") != nullptr)
        {
            std::int32_t index;
            const char* text = CheckedText(_record, "text", index);
            button->SetCaption(text != nullptr ? text : "");
        }
        controls.PushBack(button.release());
    }
    else if (IsKeyword(keyword, "TabControl"))
    {
        auto tab = std::make_unique<tab_control_c>(_record.GetToken(1), _record.GetToken(2), renderer, audio,
                                                   &stringTable);
        tab->SetPlacement(_record.GetParameterFloat("x"), _record.GetParameterFloat("y"),
                          _record.GetParameterFloat("w"), _record.GetParameterFloat("h"));
        std::int32_t index;
        if (const char* text = CheckedText(_record, "text", index))
            tab->SetCaption(text);
        ReadToolTip(_record, *tab);
        controls.PushBack(tab.release());
    }
    else if (IsKeyword(keyword, "CheckBoxControl"))
    {
        auto box = std::make_unique<check_box_control_c>(_record.GetToken(1), _record.GetToken(2), renderer,
                                                         audio, &stringTable);
        box->SetPosition(_record.GetParameterFloat("x"), _record.GetParameterFloat("y"));
        std::int32_t index;
        if (const char* text = CheckedText(_record, "text", index))
            box->SetLabel(text);
        ReadToolTip(_record, *box);
        controls.PushBack(box.release());
    }
    else if (IsKeyword(keyword, "TextBoxControl"))
    {
        auto box = std::make_unique<text_box_control_c>(_record.GetToken(1), _record.GetToken(2), renderer,
                                                        audio, &stringTable);
        PlaceByRecord(_record, *box);
        std::int32_t index;
        if (_record.FindParameter("text") != nullptr)
        {
            const char* text = CheckedText(_record, "text", index);
            box->SetText(text != nullptr ? text : "");
        }
        ReadToolTip(_record, *box);
        controls.PushBack(box.release());
    }
    else if (IsKeyword(keyword, "DragItemControl"))
    {
        auto item = std::make_unique<drag_item_control_c>(_record.GetToken(1), _record.GetToken(2), renderer,
                                                          audio, &stringTable);
        PlaceByRecord(_record, *item);
        controls.PushBack(item.release());
    }
    else if (IsKeyword(keyword, "DragSquareControl"))
    {
        auto square =
            std::make_unique<drag_square_control_c>(_record.GetToken(1), renderer, audio, &stringTable);
        PlaceByRecord(_record, *square);
        controls.PushBack(square.release());
    }
    else if (IsKeyword(keyword, "GfxButtonControl"))
    {
        auto button = std::make_unique<gfx_button_control_c>(_record.GetToken(1), _record.GetToken(2),
                                                             renderer, audio, &stringTable);
        ReadToolTip(_record, *button);
        controls.PushBack(button.release());
    }
    else if (IsKeyword(keyword, "TextWindowControl"))
    {
        auto window = std::make_unique<text_window_control_c>(_record.GetToken(1), _record.GetToken(2),
                                                              renderer, audio, &stringTable);
        PlaceByRecord(_record, *window);
        if (const char* file = _record.FindParameter("TextFile"))
            window->LoadText(file);
        controls.PushBack(window.release());
    }
    else if (IsKeyword(keyword, "ToolTip"))
    {
        toolTip = std::make_unique<tool_tip_c>(_record.GetToken(1), renderer, audio, &stringTable);
    }
    else if (IsKeyword(keyword, "ProgressBarControl"))
    {
        auto bar = std::make_unique<progress_bar_control_c>(_record.GetToken(1), _record.GetToken(2),
                                                            renderer, audio, &stringTable);
        PlaceByRecord(_record, *bar);
        controls.PushBack(bar.release());
    }
    else if (IsKeyword(keyword, "BoardControl"))
    {
        controls.PushBack(
            new board_control_c(_record.GetToken(1), _record.GetToken(2), renderer, audio, &stringTable));
    }
    else if (IsKeyword(keyword, "SliderControl") || IsKeyword(keyword, "SliderHorizontalControl") ||
             IsKeyword(keyword, "ListBoxControl") || IsKeyword(keyword, "ComboBoxControl"))
    {
        // Placed by the record's rectangle, with a tool-tip text.
        const char* name = _record.GetToken(1);
        const char* definition = _record.GetToken(2);
        auto add = [&](auto _control)
        {
            PlaceByRecord(_record, *_control);
            ReadToolTip(_record, *_control);
            controls.PushBack(_control.release());
        };
        if (IsKeyword(keyword, "SliderControl"))
            add(std::make_unique<slider_control_c>(name, definition, renderer, audio, &stringTable));
        else if (IsKeyword(keyword, "SliderHorizontalControl"))
            add(std::make_unique<slider_horizontal_control_c>(name, definition, renderer, audio,
                                                              &stringTable));
        else if (IsKeyword(keyword, "ListBoxControl"))
            add(std::make_unique<list_box_control_c>(name, definition, renderer, audio, &stringTable));
        else
            add(std::make_unique<combo_box_control_c>(name, definition, renderer, audio, &stringTable));
    }
    else if (IsKeyword(keyword, "AddItem"))
    {
        any_menu_control_c* control = FindControl(_record.GetToken(1));
        if (control == nullptr)
        {
            any_menu_control_c::ShowVirtualError("Additem - nzla nazwa kontrolik!");
            return;
        }
        // The index is written as a number of any form and taken whole. One beyond the range of
        // int (or not a number at all) names no entry: converting it would be undefined.
        const float position = _record.GetTokenFloat(2);
        const bool whole = position >= -2147483648.0f && position < 2147483648.0f;
        const char* text = whole ? stringTable.FindText(static_cast<std::int32_t>(position)) : nullptr;
        if (text == nullptr)
        {
            any_menu_control_c::ShowVirtualError(
                string_c::Format("%s - AddItem %s - String index out of range!", _record.GetToken(1),
                                 _record.GetToken(2))
                    .c_str());
            return;
        }
        std::string item(text);
        control->AddItem(item.data());
    }
    else if (IsKeyword(keyword, "Disable"))
    {
        any_menu_control_c* control = FindControl(_record.GetToken(1));
        if (control == nullptr)
        {
            any_menu_control_c::ShowVirtualError("Disable - nzla nazwa kontrolik!");
            return;
        }
        control->Disable(false);
    }
    else if (IsKeyword(keyword, "AddItemToDragSquare"))
    {
        const char* item_name = _record.GetToken(1);
        const char* square_name = _record.GetToken(2);
        any_menu_control_c* item = FindControl(item_name);
        // Only a drag square takes items.
        auto* square = dynamic_cast<drag_square_control_c*>(FindControl(square_name));
        if (item == nullptr)
            any_menu_control_c::ShowVirtualError(
                (string_c(item_name) + " - item Not found - (AddItemToDragSquare)").c_str());
        if (square == nullptr)
            any_menu_control_c::ShowVirtualError(
                (string_c(square_name) + " - Square Not found - (AddItemToDragSquare)").c_str());
        // The item stays on the page (drawn, found by name, deleted with the page); the square
        // holds the attachment. A square never holds itself.
        if (item == nullptr || square == nullptr || item == square)
            return;
        square->AddDragItem(item);
    }
    else if (IsKeyword(keyword, "AddDialogChain"))
    {
        const char* chain_name = _record.GetToken(1);
        if (chainDepth >= max_chain_depth)
            throw command_error_c(keyword, _record.GetToken(3), "Dialog chains nest too deep!");
        auto page = std::make_unique<any_menu_c>(_record.GetToken(2), renderer, audio);
        page->chainDepth = chainDepth + 1;
        page->ExecuteScriptStep(_record.GetToken(3), 0);
        page->Show(false);
        dialog_chain_c* chain = chains.FindByName(chain_name);
        if (chain == nullptr)
        {
            chain = new dialog_chain_c(chain_name);
            chains.PushBack(chain);
        }
        chain->pages.PushBack(page.release());
    }
}

// ---- The frame ----------------------------------------------------------------------------------

void any_menu_c::Process(float _time)
{
    ForEachChainPage(
        [&](any_menu_c* page)
        {
            if (page->IsVisible())
                page->OnMouseMove(pointerX, pointerY, 0, 0);
        });
    ForEachChainPage([&](any_menu_c* page) { page->Process(_time); });

    pageTime = _time;
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
        control->SetNow(_time);
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
        control->Process(_time);
    if (toolTip)
        UpdateToolTip(_time);

    DeleteAll(states);
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
    {
        auto* record = new control_state_record_c(control->GetName().c_str());
        control->GetState(record->ret);
        states.PushBack(record);
    }
}

void any_menu_c::UpdateToolTip(float _time)
{
    const char* text = nullptr;
    float hover = 0.0f;
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
    {
        const char* control_text = control->GetToolTipText();
        if (control_text == nullptr)
            continue;
        // A click restarts the delay as the pointer's arrival does.
        const float control_hover =
            std::min(_time - control->GetActionStart(), _time - control->GetHoverStart());
        // While input keeps coming the delay starts again, so that a tip does not open under a
        // moving pointer.
        if (control_hover < toolTip->GetDelay() && _time - lastInputTime < toolTip->GetDelay())
            control->SetHoverStart(_time);
        text = control_text;
        hover = control_hover;
    }
    toolTip->SetTransparency(toolTip->TransparencyAfter(hover));
    toolTip->Update(_time, pointerX, pointerY, text);
}

void any_menu_c::Render()
{
    if (hidden)
        return;
    if (renderer != nullptr)
    {
        renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        // Depth only: the page's 3D controls go over what is on the screen.
        renderer->ClearViewport(vector3_c{0.0f, 0.0f, 0.0f}, 0, false, true, false);
    }
    any_menu_control_c* on_top = nullptr;
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
    {
        if (on_top == nullptr && control->GetStateValue() == any_menu_control_c::state_active)
            on_top = control;
        else
            control->Render();
    }
    if (on_top != nullptr)
        on_top->Render();
    ForEachChainPage([&](any_menu_c* page) { page->Render(); });
    if (toolTip)
        toolTip->Render();
}

// ---- Page-wide operations -----------------------------------------------------------------------

void any_menu_c::SetVolume(float _decibels)
{
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
        control->SetVolume(_decibels);
}

float any_menu_c::GetHideDuration()
{
    float longest = 0.0f;
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
        longest = std::max(longest, control->GetHideDuration());
    return longest;
}

float any_menu_c::GetShowDuration()
{
    float longest = 0.0f;
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
        longest = std::max(longest, control->GetShowDuration());
    return longest;
}

void any_menu_c::BeginHide()
{
    ForEachChainPage([&](any_menu_c* page) { page->BeginHide(); });
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
        control->BeginHide();
}

void any_menu_c::BeginShow()
{
    ForEachChainPage([&](any_menu_c* page) { page->BeginShow(); });
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
        control->BeginShow();
}

void any_menu_c::SetFade(float _fade)
{
    ForEachChainPage([&](any_menu_c* page) { page->SetFade(_fade); });
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
        control->SetFade(_fade);
}

// ---- Controls by name ---------------------------------------------------------------------------

any_menu_control_c* any_menu_c::FindControl(const char* _name)
{
    return controls.FindByName(_name);
}

control_state_record_c* any_menu_c::FindState(const char* _name) const
{
    return states.FindByName(_name);
}

void any_menu_c::ControlDisable(const char* _name, bool _enable)
{
    if (any_menu_control_c* control = FindControl(_name))
        control->Disable(_enable);
    else
        NotFound(_name, "void any_menu_c::ControlDisable(char *ControlName, bool dis)");
}

bool any_menu_c::ControlIsDisabled(const char* _name)
{
    if (any_menu_control_c* control = FindControl(_name))
        return control->IsDisabled();
    NotFound(_name, "bool any_menu_c::ControlIsDisabled(char *ControlName)");
    return false;
}

void any_menu_c::ControlGetState(const char* _name, menu_ret_c& _ret)
{
    control_state_record_c* record = FindState(_name);
    if (record == nullptr)
    {
        NotFound(_name, "void any_menu_c::ControlGetState(char *ControlName, menu_ret_c &Ret)");
        return;
    }
    _ret.flag = record->ret.flag;
    _ret.value = record->ret.value;
    _ret.state = record->ret.state;
    _ret.text = record->ret.text;
}

void any_menu_c::ControlSetState(const char* _name, menu_ret_c* _ret)
{
    if (any_menu_control_c* control = FindControl(_name))
        control->SetState(_ret);
    else
        NotFound(_name, "void any_menu_c::ControlSetState(char *ControlName, menu_ret_c *Ret)");
}

void any_menu_c::ControlSetState(const char* _name, std::int32_t _value)
{
    menu_ret_c ret;
    ret.value = _value;
    ControlSetState(_name, &ret);
}

void any_menu_c::ControlSetState(const char* _name, std::uint32_t _state)
{
    menu_ret_c ret;
    ret.state = _state;
    ControlSetState(_name, &ret);
}

void any_menu_c::ControlSetState(const char* _name, const string_c& _text)
{
    menu_ret_c ret;
    ret.text = _text;
    ControlSetState(_name, &ret);
}

void any_menu_c::ControlSetState(const char* _name, std::uint8_t _flag)
{
    menu_ret_c ret;
    ret.flag = _flag;
    ControlSetState(_name, &ret);
}

float any_menu_c::ControlGetValue(const char* _name)
{
    menu_ret_c ret;
    ControlGetState(_name, ret);
    return ret.GetPosition();
}

std::uint32_t any_menu_c::ControlGetStateNumber(const char* _name)
{
    menu_ret_c ret;
    ControlGetState(_name, ret);
    return ret.state;
}

string_c any_menu_c::ControlGetText(const char* _name)
{
    menu_ret_c ret;
    ControlGetState(_name, ret);
    return ret.text;
}

std::uint8_t any_menu_c::ControlGetFlag(const char* _name)
{
    menu_ret_c ret;
    ControlGetState(_name, ret);
    return ret.flag;
}

// ---- Input --------------------------------------------------------------------------------------

void any_menu_c::OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2)
{
    if (hidden)
        return;
    ForEachChainPage([&](any_menu_c* page) { page->OnMouseMove(_x, _y, _button1, _button2); });
    pointerX = _x;
    pointerY = _y;
    button1 = _button1;
    button2 = _button2;
    lastInputTime = pageTime;

    any_menu_control_c* hovered = nullptr;
    any_menu_control_c* active = nullptr;
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
    {
        if (hovered == nullptr && control->GetStateValue() == any_menu_control_c::state_over)
            hovered = control;
        if (active == nullptr && control->GetStateValue() == any_menu_control_c::state_active)
            active = control;
    }
    if (active != nullptr && hovered != nullptr && active->IsInside(_x, _y))
        hovered->OnMouseMove(-1.0f, -1.0f, 0, 0);
    // An open control that holds the pointer takes it alone.
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
        if (control->GetStateValue() == any_menu_control_c::state_active && control->IsInside(_x, _y))
        {
            control->OnMouseMove(_x, _y, _button1, _button2);
            return;
        }
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
        control->OnMouseMove(_x, _y, _button1, _button2);
}

template <class page_call_t, class control_call_t>
void any_menu_c::ForwardInput(page_call_t _page_call, control_call_t _control_call)
{
    if (hidden)
        return;
    ForEachChainPage([&](any_menu_c* page) { _page_call(*page); });
    lastInputTime = pageTime;
    for (any_menu_control_c* control = controls.GetHead(); control; control = controls.Next(control))
        _control_call(*control);
}

#define TOVRANE_FORWARD(operation)                                                                           \
    void any_menu_c::operation()                                                                             \
    {                                                                                                        \
        ForwardInput([](any_menu_c& _page) { _page.operation(); },                                           \
                     [](any_menu_control_c& _control) { _control.operation(); });                            \
    }
#define TOVRANE_FORWARD_VALUE(operation, type)                                                               \
    void any_menu_c::operation(type _value)                                                                  \
    {                                                                                                        \
        ForwardInput([_value](any_menu_c& _page) { _page.operation(_value); },                               \
                     [_value](any_menu_control_c& _control) { _control.operation(_value); });                \
    }

TOVRANE_FORWARD_VALUE(OnMouseWheel, std::int32_t)
TOVRANE_FORWARD(OnButtonPress)
TOVRANE_FORWARD(OnButtonDoubleClick)
TOVRANE_FORWARD(OnButtonRelease)
TOVRANE_FORWARD(OnRightButtonPress)
TOVRANE_FORWARD(OnRightButtonDoubleClick)
TOVRANE_FORWARD(OnRightButtonRelease)
TOVRANE_FORWARD(OnMiddleButtonPress)
TOVRANE_FORWARD(OnMiddleButtonDoubleClick)
TOVRANE_FORWARD(OnMiddleButtonRelease)
TOVRANE_FORWARD(OnMouseEnter)
TOVRANE_FORWARD(OnMouseLeave)
TOVRANE_FORWARD(OnFocusLost)
TOVRANE_FORWARD_VALUE(OnKeyDown, std::uint32_t)
TOVRANE_FORWARD_VALUE(OnKeyUp, std::uint32_t)
TOVRANE_FORWARD_VALUE(OnSysKeyDown, std::uint32_t)
TOVRANE_FORWARD_VALUE(OnChar, std::uint32_t)

#undef TOVRANE_FORWARD
#undef TOVRANE_FORWARD_VALUE
