// One menu page: the controls its script builds, its string table and its dialog chains. Each frame
// the page takes a snapshot of every control's state, from which the game reads them by name.
#pragma once

#include <cstdint>
#include <memory>

#include "base/node_list.h"
#include "base/script.h"
#include "base/string.h"
#include "menu/menu_control.h"
#include "menu/string_array.h"
#include "menu/tool_tip.h"

class audio_c;
class renderer_c;
class any_menu_c;

// A named list of further pages that a page script attaches; it owns them.
class dialog_chain_c : public virtual_named_node_c<dialog_chain_c>
{
public:
    explicit dialog_chain_c(const char* _name) : virtual_named_node_c(_name) {}
    ~dialog_chain_c() override;

    dialog_chain_c(const dialog_chain_c&) = delete;
    dialog_chain_c& operator=(const dialog_chain_c&) = delete;

    node_list_c<any_menu_c> pages;
};

class any_menu_c : public virtual_named_node_c<any_menu_c>
{
public:
    // Dialog-chain pages nest at most this deep below a page the manager made; deeper ones (in
    // practice a page script that chains itself) fail, naming the script, instead of exhausting the
    // stack.
    static constexpr std::uint32_t max_chain_depth = 16;

    // A new page is shown, with empty lists and no script.
    any_menu_c(const char* _name, renderer_c* _renderer, audio_c* _audio);
    ~any_menu_c() override;

    any_menu_c(const any_menu_c&) = delete;
    any_menu_c& operator=(const any_menu_c&) = delete;

    virtual void Render();
    virtual void Process(float _time);
    virtual void Show(bool _show) { hidden = !_show; }
    virtual bool IsVisible() { return !hidden; }
    // Runs up to _count records of the page script (0: all of it), opening _file_name on the first
    // call; returns the script's progress, 1.0 once it has ended (the page's Process(0) then runs).
    // Errors of the script and of the controls' definitions pass to the caller as file_error_c
    // naming the file at fault (a record that lacks a parameter names its script; a file named on
    // a cut last line names the cut script, with that name in the reason); a script that ends
    // without a single record throws file_error_c.
    virtual float ExecuteScriptStep(const char* _file_name, std::uint32_t _count);
    virtual void Clear();
    virtual void SetVolume(float _decibels);
    virtual float GetHideDuration();
    virtual float GetShowDuration();
    virtual void BeginHide();
    virtual void BeginShow();
    virtual any_menu_control_c* FindControl(const char* _name);
    virtual void ControlDisable(const char* _name, bool _enable);
    virtual bool ControlIsDisabled(const char* _name);
    // From the snapshot of the last Process, not from the live control.
    virtual void ControlGetState(const char* _name, menu_ret_c& _ret);
    virtual void ControlSetState(const char* _name, menu_ret_c* _ret);
    virtual void ControlSetState(const char* _name, std::int32_t _value);
    virtual void ControlSetState(const char* _name, std::uint32_t _state);
    virtual void ControlSetState(const char* _name, const string_c& _text);
    virtual void ControlSetState(const char* _name, std::uint8_t _flag);
    virtual float ControlGetValue(const char* _name);
    virtual std::uint32_t ControlGetStateNumber(const char* _name);
    virtual string_c ControlGetText(const char* _name);
    virtual std::uint8_t ControlGetFlag(const char* _name);
    virtual void SetFade(float _fade);
    virtual void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2);
    virtual void OnMouseWheel(std::int32_t _delta);
    virtual void OnButtonPress();
    virtual void OnButtonDoubleClick();
    virtual void OnButtonRelease();
    virtual void OnRightButtonPress();
    virtual void OnRightButtonDoubleClick();
    virtual void OnRightButtonRelease();
    virtual void OnMiddleButtonPress();
    virtual void OnMiddleButtonDoubleClick();
    virtual void OnMiddleButtonRelease();
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();
    virtual void OnFocusLost();
    virtual void OnKeyDown(std::uint32_t _virtual_key);
    virtual void OnKeyUp(std::uint32_t _virtual_key);
    virtual void OnSysKeyDown(std::uint32_t _virtual_key);
    virtual void OnChar(std::uint32_t _character);

    const node_list_c<any_menu_control_c>& GetControls() const { return controls; }
    const node_list_c<dialog_chain_c>& GetDialogChains() const { return chains; }
    const node_list_c<control_state_record_c>& GetStates() const { return states; }
    string_array_c& GetStringTable() { return stringTable; }
    tool_tip_c* GetToolTip() const { return toolTip.get(); }
    bool HasScript() const { return script != nullptr; }
    // The page script last run on the page.
    const string_c& GetScriptFile() const { return scriptFile; }
    float GetPageTime() const { return pageTime; }
    float GetLastInputTime() const { return lastInputTime; }

protected:
    // The record just read from the page script. Its errors name the file at fault: a control's
    // definition, or this script when the record lacks a parameter or its line was cut.
    void RunRecordOfScript();
    // A control record makes its control; the other records act on the page.
    void RunRecord(const script_record_c& _record);
    void RunStringTableFile(const script_record_c& _record);
    void RunToolTip(const script_record_c& _record);
    void RunAddItem(const script_record_c& _record);
    void RunDisable(const script_record_c& _record);
    void RunAddItemToDragSquare(const script_record_c& _record);
    void RunAddDialogChain(const script_record_c& _record);
    control_state_record_c* FindState(const char* _name) const;
    // The tool tip's text and transparency from the hover timing of the controls, then its update.
    void UpdateToolTip(float _time);
    // _call on every page of every dialog chain, in order.
    template <class call_t> void ForEachChainPage(call_t _call)
    {
        for (dialog_chain_c* chain = chains.GetHead(); chain;
             chain = node_list_c<dialog_chain_c>::Next(chain))
            for (any_menu_c* page = chain->pages.GetHead(); page; page = node_list_c<any_menu_c>::Next(page))
                _call(page);
    }
    // Every dialog-chain page gets _page_call, then (when given) every control _control_call; nothing
    // while the page is hidden.
    template <class page_call_t, class control_call_t>
    void ForwardInput(page_call_t _page_call, control_call_t _control_call);

    node_list_c<dialog_chain_c> chains;
    renderer_c* renderer;
    audio_c* audio;
    std::unique_ptr<script_c> script;
    node_list_c<any_menu_control_c> controls;
    string_array_c stringTable;
    std::unique_ptr<tool_tip_c> toolTip;
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    std::uint8_t hidden = 0;
    float lastInputTime = 0.0f;
    float pageTime = 0.0f;
    std::uint32_t button1 = 0;
    std::uint32_t button2 = 0;
    node_list_c<control_state_record_c> states;
    // How many dialog chains this page is nested in.
    std::uint32_t chainDepth = 0;
    // The script being run, and how many of its records have run so far.
    string_c scriptFile;
    std::uint32_t scriptRecords = 0;
};
