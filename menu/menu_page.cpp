#include "menu/menu_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/file.h"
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
// A control record's rectangle in either form, the corner form winning; false when neither is
// complete, and the control keeps what its definition gave it.
bool ReadRectangle(const script_record_c& _record, rectangle_c& _rectangle)
{
    const bool sized = ReadSizedRectangle(_record, _rectangle);
    const bool cornered = ReadCornerRectangle(_record, _rectangle);
    return sized || cornered;
}

// What a control record reads after its control is made, in the order it reads them.
enum class reads_e : std::uint8_t
{
    nothing,
    // Where the control goes: what form depends on the control.
    placement,
    // The "text" string index: the control's text.
    text,
    // The "tooltiptext" string index: the control's tool-tip text.
    tool_tip,
    // The "TextFile" file, when given: the text the control shows.
    text_file,
};

using control_maker_t = std::unique_ptr<any_menu_control_c> (*)(const char* _name,
                                                                const char* _definition_file,
                                                                renderer_c* _renderer, audio_c* _audio,
                                                                string_array_c* _string_table);
using control_placer_t = void (*)(const script_record_c& _record, any_menu_control_c& _control);
using control_text_t = void (*)(any_menu_control_c& _control, const char* _text);

// One control keyword of the page script: the control it makes and what its record reads.
struct control_record_c
{
    const char* keyword;
    control_maker_t make;
    std::array<reads_e, 3> reads;
    // How reads_e::placement places the control.
    control_placer_t place = nullptr;
    // How the control takes the text of reads_e::text or the file of reads_e::text_file.
    control_text_t take_text = nullptr;
    // Token 2 names the control's definition file.
    bool defined = true;
};

template <class control_t>
std::unique_ptr<any_menu_control_c> Make(const char* _name, const char* _definition_file,
                                         renderer_c* _renderer, audio_c* _audio,
                                         string_array_c* _string_table)
{
    return std::make_unique<control_t>(_name, _definition_file, _renderer, _audio, _string_table);
}

// A square has no definition file.
std::unique_ptr<any_menu_control_c> MakeDragSquare(const char* _name, const char* _definition_file,
                                                   renderer_c* _renderer, audio_c* _audio,
                                                   string_array_c* _string_table)
{
    return std::make_unique<drag_square_control_c>(_name, _renderer, _audio, _string_table);
}

// "<keyword> <parameter>: <message>": the record that lacked what and what it lacked.
std::string DescribeCommandError(const command_error_c& _error)
{
    std::string text = _error.GetKeyword().c_str();
    if (!_error.GetParameter().IsEmpty())
        text += std::string(text.empty() ? "" : " ") + _error.GetParameter().c_str();
    return text.empty() ? _error.what() : text + ": " + _error.what();
}

// The script _file as the file that failed, with the file _error named and what it said as the
// reason.
file_error_c BlameScript(const char* _file, const file_error_c& _error)
{
    return file_error_c(_file, (std::string(_error.GetFileName().c_str()) + ": " + _error.what()).c_str());
}

// Whether the file can be read at all.
bool Readable(const char* _file_name)
{
    try
    {
        ifs_file_c file(_file_name);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Whether a file error met on a script's record is the script's own fault: the record's line is the
// script's last and has no line end (what a file cut short leaves) and the file it names cannot be
// read, so that the name may be a cut one.
bool NamesACutFile(bool _line_unended, const file_error_c& _error)
{
    return _line_unended && !Readable(_error.GetFileName().c_str());
}

// Whether the script's last record sits on a last line without its line end (false when it cannot
// be read at all).
bool EndsUnended(const char* _file_name)
{
    try
    {
        script_c script(_file_name);
        while (script.NextRecord() != nullptr)
        {
        }
        return script.LastLineUnended();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// _make() made from a definition file, whose faults the error names as a file error does: a record
// the definition lacks a parameter of, and a file named on a cut last line of it (the name may be
// cut, and stays in the reason).
template <class make_t> auto MakeDefined(const char* _definition_file, make_t _make)
{
    try
    {
        return _make();
    }
    catch (const command_error_c& error)
    {
        if (_definition_file == nullptr)
            throw;
        throw file_error_c(_definition_file, DescribeCommandError(error).c_str());
    }
    catch (const file_error_c& error)
    {
        if (_definition_file == nullptr || !NamesACutFile(EndsUnended(_definition_file), error))
            throw;
        throw BlameScript(_definition_file, error);
    }
}

// Places the control by the record's rectangle when the record gives one.
template <class control_t> void PlaceByRectangle(const script_record_c& _record, any_menu_control_c& _control)
{
    rectangle_c rectangle;
    if (ReadRectangle(_record, rectangle))
        static_cast<control_t&>(_control).SetRectangle(rectangle.left, rectangle.top, rectangle.right,
                                                       rectangle.bottom);
}

// Gives the control the text (or file name) through _set.
template <class control_t, void (control_t::*_set)(const char*)>
void TakeText(any_menu_control_c& _control, const char* _text)
{
    (static_cast<control_t&>(_control).*_set)(_text);
}

const control_record_c control_records[] = {
    {"ButtonControl",
     Make<button_control_c>,
     {reads_e::placement, reads_e::tool_tip, reads_e::text},
     PlaceByRectangle<button_control_c>,
     TakeText<button_control_c, &button_control_c::SetCaption>},
    {"TabControl",
     Make<tab_control_c>,
     {reads_e::placement, reads_e::text, reads_e::tool_tip},
     [](const script_record_c& _record, any_menu_control_c& _control)
     {
         static_cast<tab_control_c&>(_control).SetPlacement(
             _record.GetParameterFloat("x"), _record.GetParameterFloat("y"), _record.GetParameterFloat("w"),
             _record.GetParameterFloat("h"));
     },
     TakeText<tab_control_c, &tab_control_c::SetCaption>},
    {"CheckBoxControl",
     Make<check_box_control_c>,
     {reads_e::placement, reads_e::text, reads_e::tool_tip},
     [](const script_record_c& _record, any_menu_control_c& _control)
     {
         static_cast<check_box_control_c&>(_control).SetPosition(_record.GetParameterFloat("x"),
                                                                 _record.GetParameterFloat("y"));
     },
     TakeText<check_box_control_c, &check_box_control_c::SetLabel>},
    {"TextBoxControl",
     Make<text_box_control_c>,
     {reads_e::placement, reads_e::text, reads_e::tool_tip},
     PlaceByRectangle<text_box_control_c>,
     TakeText<text_box_control_c, &text_box_control_c::SetText>},
    {"DragItemControl",
     Make<drag_item_control_c>,
     {reads_e::placement},
     PlaceByRectangle<drag_item_control_c>},
    {"DragSquareControl",
     MakeDragSquare,
     {reads_e::placement},
     PlaceByRectangle<drag_square_control_c>,
     nullptr,
     false},
    {"GfxButtonControl", Make<gfx_button_control_c>, {reads_e::tool_tip}},
    // The text is wrapped to the rectangle: the window is placed first.
    {"TextWindowControl",
     Make<text_window_control_c>,
     {reads_e::placement, reads_e::text_file},
     PlaceByRectangle<text_window_control_c>,
     TakeText<text_window_control_c, &text_window_control_c::LoadText>},
    {"ProgressBarControl",
     Make<progress_bar_control_c>,
     {reads_e::placement},
     PlaceByRectangle<progress_bar_control_c>},
    {"BoardControl", Make<board_control_c>, {}},
    {"SliderControl",
     Make<slider_control_c>,
     {reads_e::placement, reads_e::tool_tip},
     PlaceByRectangle<slider_control_c>},
    {"SliderHorizontalControl",
     Make<slider_horizontal_control_c>,
     {reads_e::placement, reads_e::tool_tip},
     PlaceByRectangle<slider_horizontal_control_c>},
    {"ListBoxControl",
     Make<list_box_control_c>,
     {reads_e::placement, reads_e::tool_tip},
     PlaceByRectangle<list_box_control_c>},
    {"ComboBoxControl",
     Make<combo_box_control_c>,
     {reads_e::placement, reads_e::tool_tip},
     PlaceByRectangle<combo_box_control_c>},
};

// The control of a control record, made and given what its record reads. A string index outside
// the table shows its message and gives no text.
std::unique_ptr<any_menu_control_c> MakeControl(const control_record_c& _kind, const script_record_c& _record,
                                                renderer_c* _renderer, audio_c* _audio,
                                                string_array_c& _string_table)
{
    const char* name = _record.GetToken(1);
    const char* definition_file = _kind.defined ? _record.GetToken(2) : nullptr;
    std::unique_ptr<any_menu_control_c> control =
        MakeDefined(definition_file,
                    [&] { return _kind.make(name, definition_file, _renderer, _audio, &_string_table); });
    std::int32_t index;
    for (reads_e read : _kind.reads)
    {
        switch (read)
        {
        case reads_e::nothing:
            break;
        case reads_e::placement:
            _kind.place(_record, *control);
            break;
        case reads_e::text:
            if (const char* text =
                    CheckedStringText(&_string_table, _record, "text", _record.FindToken(1), index))
                _kind.take_text(*control, text);
            break;
        case reads_e::tool_tip:
            CheckedStringText(&_string_table, _record, "tooltiptext", _record.FindToken(1), index);
            control->SetToolTipText(index);
            break;
        case reads_e::text_file:
            if (const char* file = _record.FindParameter("TextFile"))
                _kind.take_text(*control, file);
            break;
        }
    }
    return control;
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
    {
        script = std::make_unique<script_c>(_file_name);
        scriptFile = _file_name;
        scriptRecords = 0;
    }
    std::uint32_t ran = 0;
    while (script->GetProgress() < 1.0)
    {
        if (_count != 0 && ran == _count)
            return static_cast<float>(script->GetProgress());
        if (script->NextRecord() == nullptr)
            break;
        RunRecordOfScript();
        ++ran;
        ++scriptRecords;
    }
    script.reset();
    // A page script without a single record is a file that was lost or cut short, not a page.
    if (scriptRecords == 0)
        throw file_error_c(scriptFile.c_str(), "Empty page script!");
    Process(0.0f);
    return 1.0f;
}

void any_menu_c::RunRecordOfScript()
{
    try
    {
        RunRecord(script->GetRecord());
    }
    catch (const command_error_c& error)
    {
        // The record lacks what it needs: this script is the malformed file.
        throw file_error_c(scriptFile.c_str(), DescribeCommandError(error).c_str());
    }
    catch (const file_error_c& error)
    {
        // A file that reads (a definition at fault) stays the one named.
        if (!NamesACutFile(script->LastLineUnended(), error))
            throw;
        throw BlameScript(scriptFile.c_str(), error);
    }
}

void any_menu_c::RunRecord(const script_record_c& _record)
{
    const char* keyword = _record.GetKeyword();
    if (keyword == nullptr)
        return;
    for (const control_record_c& kind : control_records)
        if (IsKeyword(keyword, kind.keyword))
        {
            controls.PushBack(MakeControl(kind, _record, renderer, audio, stringTable).release());
            return;
        }
    // The records that make no control. Any other keyword does nothing.
    static constexpr struct
    {
        const char* keyword;
        void (any_menu_c::*run)(const script_record_c& _record);
    } page_records[] = {
        {"StringTableFile", &any_menu_c::RunStringTableFile},
        {"ToolTip", &any_menu_c::RunToolTip},
        {"AddItem", &any_menu_c::RunAddItem},
        {"Disable", &any_menu_c::RunDisable},
        {"AddItemToDragSquare", &any_menu_c::RunAddItemToDragSquare},
        {"AddDialogChain", &any_menu_c::RunAddDialogChain},
    };
    for (const auto& page_record : page_records)
        if (IsKeyword(keyword, page_record.keyword))
        {
            (this->*page_record.run)(_record);
            return;
        }
}

void any_menu_c::RunStringTableFile(const script_record_c& _record)
{
    const char* file_name = _record.GetToken(1);
    // The page is still made: its controls show no text where they would show the table's.
    if (const int error = ReadStringTable(stringTable, file_name))
        any_menu_control_c::ShowVirtualError(
            string_c::Format(
                "Can't read string table file \"%s\" (%s) - menu page %s goes on without its texts",
                file_name, std::strerror(error), GetName().c_str())
                .c_str());
}

void any_menu_c::RunToolTip(const script_record_c& _record)
{
    const char* definition_file = _record.GetToken(1);
    toolTip =
        MakeDefined(definition_file, [&]
                    { return std::make_unique<tool_tip_c>(definition_file, renderer, audio, &stringTable); });
}

void any_menu_c::RunAddItem(const script_record_c& _record)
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
            string_c::Format("%s - AddItem %s - String index out of range! %s", _record.GetToken(1),
                             _record.GetToken(2), DescribeStringTable(&stringTable).c_str())
                .c_str());
        return;
    }
    std::string item(text);
    control->AddItem(item.data());
}

void any_menu_c::RunDisable(const script_record_c& _record)
{
    any_menu_control_c* control = FindControl(_record.GetToken(1));
    if (control == nullptr)
    {
        any_menu_control_c::ShowVirtualError("Disable - nzla nazwa kontrolik!");
        return;
    }
    control->Disable(false);
}

void any_menu_c::RunAddItemToDragSquare(const script_record_c& _record)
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

void any_menu_c::RunAddDialogChain(const script_record_c& _record)
{
    const char* chain_name = _record.GetToken(1);
    if (chainDepth >= max_chain_depth)
        throw command_error_c(_record.GetKeyword(), _record.GetToken(3), "Dialog chains nest too deep!");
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
