// The root of the menu system: reads the menu list script (background scene and pages), owns the
// pages, switches between them with timed fades, forwards the window's pointer and button events
// and draws the menu each frame.
#pragma once

#include <cstdint>
#include <memory>

#include "base/node_list.h"
#include "base/script.h"
#include "menu/menu_page.h"

class audio_c;
class renderer_c;
class scene_c;

class menu_manager_c
{
public:
    // Switch states.
    static constexpr std::uint32_t switch_idle = 0;
    static constexpr std::uint32_t switch_hide = 1;
    static constexpr std::uint32_t switch_hide_then_show = 2;
    static constexpr std::uint32_t switch_show = 3;
    static constexpr std::uint32_t switch_cross_fade = 4;

    menu_manager_c(renderer_c* _renderer, audio_c* _audio);
    ~menu_manager_c();

    menu_manager_c(const menu_manager_c&) = delete;
    menu_manager_c& operator=(const menu_manager_c&) = delete;

    // All at once (_incremental 0): the whole list, returning 1.0. Otherwise one step per call,
    // returning the loading progress (never falling, 1.0 at the end). Errors of the scripts, the
    // scenes and the controls pass to the caller.
    float LoadMenus(const char* _file_name, std::int32_t _incremental);
    void Process(float _time);
    void Render();
    // Makes the page current at once (null: no page), hiding every other page.
    void SetActiveMenu(const char* _name);
    any_menu_c* FindMenu(const char* _name) const { return pages.FindByName(_name); }
    // A timed switch to the page (null: hides the current page); list_error_c for an unknown name.
    void ShowMenu(const char* _name, float _length);
    void OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2);
    void OnButtonPress();
    void OnButtonRelease();

    scene_c* GetBackgroundScene() const { return background.get(); }
    const node_list_c<any_menu_c>& GetPages() const { return pages; }
    any_menu_c* GetCurrentMenu() const { return current; }
    any_menu_c* GetNextMenu() const { return next; }
    std::uint32_t GetSwitchState() const { return switchState; }
    float GetSwitchDuration() const { return switchDuration; }
    std::int32_t GetRecordTotal() const { return recordTotal; }
    std::int32_t GetRecordsStarted() const { return recordsStarted; }

private:
    // One step of the list script: 0 when a record ended, else the running page script's progress.
    float RunListCommand();
    // The last record is finished: the reader has no more, or as many have run as were counted.
    bool IsListDone() const;

    std::unique_ptr<scene_c> background;
    std::unique_ptr<script_c> script;
    renderer_c* renderer;
    audio_c* audio;
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    node_list_c<any_menu_c> pages;
    // A page drawn last that alone receives input; nothing sets it yet.
    any_menu_c* modal = nullptr;
    std::uint32_t modalState = 0;
    float modalStart = 0.0f;
    float modalDuration = 0.0f;
    any_menu_c* current = nullptr;
    any_menu_c* next = nullptr;
    std::uint32_t switchState = switch_idle;
    float switchDuration = 0.0f;
    float switchStart = 0.0f;
    float now = 0.0f;
    std::uint8_t recordFinished = 1;
    std::int32_t recordTotal = 0;
    std::int32_t recordsStarted = 0;
    // The reader found no further record.
    std::uint8_t listEnded = 0;
};
