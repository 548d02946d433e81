/*
 * Loads a list of menu pages and then drives whichever of them is shown. LoadMenus opens the list
 * and RunListCommand works through its records, leaving each loaded page hidden until
 * SetActiveMenu or ShowMenu picks it. ShowMenu starts a timed switch and Process carries it on,
 * with current as the page going out and next as the one coming in. A fade of 0 means fully shown
 * and 1 fully faded out. Process also keeps the clock that ShowMenu starts from, so both must be
 * on the same time scale.
 */
#include "menu/menu_manager.h"

#include <algorithm>

#include "engine/scene.h"
#include "engine/scene_file.h"
#include "platform/win/win_string.h"

namespace
{
// The highest progress of a list still loading.
constexpr float below_one = 1.0f - 0x1p-24f;

// The part of a fade done: a fade of no length is done at once instead of dividing by zero.
float Done(float _elapsed, float _duration)
{
    return _duration > 0.0f ? _elapsed / _duration : 1.0f;
}

// Compares without regard to case. A record without a keyword matches nothing, so the list reader
// skips it.
bool Is(const char* _keyword, const char* _name)
{
    return _keyword != nullptr && _stricmp(_keyword, _name) == 0;
}
} // namespace

menu_manager_c::menu_manager_c(renderer_c* _renderer, audio_c* _audio) : renderer(_renderer), audio(_audio) {}

menu_manager_c::~menu_manager_c()
{
    script.reset();
    background.reset();
    // Each page leaves the list before it is deleted, so the list never holds a dead page.
    while (any_menu_c* page = pages.GetTail())
    {
        pages.Remove(page);
        delete page;
    }
}

// ---- Loading ------------------------------------------------------------------------------------

bool menu_manager_c::IsListDone() const
{
    // Counted and run alike, the records agree; should an included script change between the two
    // readings, the list still ends, at whichever end comes first.
    return recordFinished != 0 && (listEnded != 0 || recordsStarted >= recordTotal);
}

// recordFinished decides what a call does: when set, the next record is read; when clear, the
// current one is taken up again. An AddMenu record therefore stays current over many calls, while
// its page script runs.
float menu_manager_c::RunListCommand()
{
    for (;;)
    {
        // The list is done only once its last record is: a page script may still be running after
        // the last record has been read.
        if (IsListDone())
            return 0.0f;
        if (recordFinished != 0)
        {
            // A record is started only when the reader gives one, as the count took them: text
            // after the last record that holds none (a line of parameters alone) ends the list.
            if (script->NextRecord() == nullptr)
            {
                listEnded = 1;
                return 0.0f;
            }
            ++recordsStarted;
            recordFinished = 0;
        }
        const script_record_c& record = script->GetRecord();
        const char* keyword = record.GetKeyword();
        if (Is(keyword, "BackgroundScene"))
        {
            background.reset(LoadScene(record.GetToken(1), renderer));
            // Set only after the load: if LoadScene throws, the record stays open and the next
            // call tries it again.
            recordFinished = 1;
            return 0.0f;
        }
        if (!Is(keyword, "AddMenu"))
        {
            // Any other record is skipped, so that loading cannot stall on it.
            recordFinished = 1;
            continue;
        }
        const char* name = record.GetToken(1);
        const char* page_script = record.GetToken(2);
        // The page is looked up on every step, which is how a half-run page script finds its page
        // again. A second AddMenu with the same name adds to the existing page.
        any_menu_c* page = FindMenu(name);
        if (page == nullptr)
        {
            page = new any_menu_c(name, renderer, audio);
            pages.PushBack(page);
        }
        // Runs at most one record of the page script. Exactly 1.0 comes back only when that script
        // has ended.
        const float progress = page->ExecuteScriptStep(page_script, 1);
        if (progress == 1.0f)
        {
            recordFinished = 1;
            page->Show(false);
            return 0.0f;
        }
        return progress;
    }
}

// The file name counts only on the call that opens the reader. The reader is then kept until the
// manager is destroyed, so a call after the end just returns 1.0.
float menu_manager_c::LoadMenus(const char* _file_name, std::int32_t _incremental)
{
    if (!script)
    {
        script = std::make_unique<script_c>(_file_name);
        recordTotal = 0;
        if (_incremental != 0)
            recordsStarted = 0;
        // This pass only counts the records, as the divisor for the progress. It uses up the
        // reader, so a new one is opened to run the list.
        while (script->NextRecord() != nullptr)
            ++recordTotal;
        script = std::make_unique<script_c>(_file_name);
        // Makes the first RunListCommand read a record instead of resuming one.
        recordFinished = 1;
        listEnded = 0;
    }
    // An empty list is done at once, which also keeps the division below from a zero total.
    if (recordTotal == 0)
        return 1.0f;
    if (_incremental == 0)
    {
        // Every call reads a record of the list or of a page script, so this ends.
        while (!IsListDone())
            RunListCommand();
        return 1.0f;
    }
    float progress = RunListCommand();
    if (IsListDone())
        return 1.0f;
    // A 0 means that a record has just ended, so it counts as a whole one. With 4 records and the
    // second one half run, the progress is (0.5 + 2 - 1) / 4 = 0.375; when that record ends it is
    // (1 + 2 - 1) / 4 = 0.5.
    if (progress == 0.0f)
        progress = 1.0f;
    // Only the end of the list gives 1.
    return std::min((progress + static_cast<float>(recordsStarted) - 1.0f) / static_cast<float>(recordTotal),
                    below_one);
}

// ---- Switching ----------------------------------------------------------------------------------

void menu_manager_c::SetActiveMenu(const char* _name)
{
    // Also drops a switch under way, which ShowMenu relies on.
    if (_name == nullptr)
    {
        current = nullptr;
        next = nullptr;
        switchState = switch_idle;
        for (any_menu_c* page = pages.GetHead(); page; page = pages.Next(page))
            page->Show(false);
        return;
    }
    for (any_menu_c* page = pages.GetHead(); page; page = pages.Next(page))
    {
        if (_stricmp(page->GetName().c_str(), _name) == 0)
        {
            page->Show(true);
            page->SetFade(0.0f);
            // A hidden page ignores pointer moves, so the last known position is passed on once
            // the page is shown.
            page->OnMouseMove(pointerX, pointerY, 0, 0);
            current = page;
            next = nullptr;
            switchState = switch_idle;
        }
        else
        {
            page->Show(false);
        }
    }
}

void menu_manager_c::ShowMenu(const char* _name, float _length)
{
    // A switch still running is cut off: all pages are hidden and current becomes null, so the new
    // page comes in without a hide phase.
    if (switchState != switch_idle)
        SetActiveMenu(nullptr);
    if (_name != nullptr)
    {
        next = FindMenu(_name);
        if (next == nullptr)
            throw list_error_c(_name, "Could not find item!");
    }
    else
    {
        next = nullptr;
    }
    // Starts from the time of the last Process call, as no time is passed in here.
    switchStart = now;
    if (current != nullptr)
    {
        switchState = next == nullptr ? switch_hide : switch_hide_then_show;
        // The page's own duration, the longest among its controls, wins; _length serves only when
        // that is 0.
        switchDuration = current->GetHideDuration();
        if (switchDuration == 0.0f)
            switchDuration = _length;
        current->BeginHide();
    }
    else if (next != nullptr)
    {
        switchState = switch_show;
        next->Show(true);
        switchDuration = next->GetShowDuration();
        if (switchDuration == 0.0f)
            switchDuration = _length;
        next->BeginShow();
    }
}

// ---- The frame ----------------------------------------------------------------------------------

void menu_manager_c::Process(float _time)
{
    now = _time;
    if (background)
    {
        background->SetTime(_time, true);
        background->Prepare();
    }
    const float elapsed = _time - switchStart;
    if (switchState == switch_cross_fade)
    {
        current->SetFade(Done(elapsed, switchDuration));
        next->SetFade(1.0f - Done(elapsed, switchDuration));
        if (switchStart + switchDuration < _time)
        {
            current->Show(false);
            current = next;
            next = nullptr;
            current->SetFade(0.0f);
            switchState = switch_idle;
        }
    }
    // The phases are tested in this order so that a finished hide runs on into the show block in
    // the same call. With a start of 2.0 and a duration of 0.5, the fade is 0.5 at 2.25; the phase
    // ends on the first frame after 2.5.
    if (switchState == switch_hide_then_show)
    {
        current->SetFade(Done(_time - switchStart, switchDuration));
        if (switchStart + switchDuration < _time)
        {
            current->Show(false);
            current = nullptr;
            // The show is timed from this frame, not from the planned end of the hide, so a late
            // frame does not shorten it.
            switchStart = _time;
            // If the new page has no show duration of its own, it fades in over the length the
            // hide used.
            if (next->GetShowDuration() != 0.0f)
                switchDuration = next->GetShowDuration();
            switchState = switch_show;
            next->Show(true);
            next->BeginShow();
        }
    }
    if (switchState == switch_show)
    {
        next->SetFade(1.0f - Done(_time - switchStart, switchDuration));
        if (switchStart + switchDuration < _time)
        {
            // The new page becomes current only when its fade is over; until then GetNextMenu
            // gives it.
            current = next;
            next = nullptr;
            current->SetFade(0.0f);
            switchState = switch_idle;
        }
    }
    if (switchState == switch_hide)
    {
        current->SetFade(Done(_time - switchStart, switchDuration));
        if (switchStart + switchDuration < _time)
        {
            // Clears the fade so that the hidden page does not keep it.
            current->SetFade(0.0f);
            current->Show(false);
            switchState = switch_idle;
        }
    }
    if (modal != nullptr)
    {
        if (modalState == 3)
        {
            modal->SetFade(1.0f - Done(_time - modalStart, modalDuration));
            if (modalStart + modalDuration < _time)
                modalState = 0;
        }
        else if (modalState == 1)
        {
            modal->SetFade(Done(_time - modalStart, modalDuration));
            if (modalStart + modalDuration < _time)
            {
                modalState = 0;
                modal->Show(false);
                modal = nullptr;
            }
        }
    }
    // Runs after the switch, so the pages see this frame's fades. Hidden pages are processed too,
    // which keeps their control states up to date.
    for (any_menu_c* page = pages.GetHead(); page; page = pages.Next(page))
        page->Process(_time);
}

void menu_manager_c::Render()
{
    if (background)
        background->Draw();
    // A hidden page returns from its Render at once, so visibility needs no test here.
    for (any_menu_c* page = pages.GetHead(); page; page = pages.Next(page))
        if (page != modal)
            page->Render();
    if (modal != nullptr)
        modal->Render();
}

// ---- Input --------------------------------------------------------------------------------------

void menu_manager_c::OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2)
{
    // Kept even when no page is visible, for SetActiveMenu to hand on later.
    pointerX = _x;
    pointerY = _y;
    for (any_menu_c* page = pages.GetHead(); page; page = pages.Next(page))
    {
        if (modal == nullptr || page == modal)
            page->OnMouseMove(_x, _y, _button1, _button2);
        else
            page->OnMouseMove(-1.0f, -1.0f, 0, 0);
    }
}

void menu_manager_c::OnButtonPress()
{
    if (modal != nullptr)
    {
        modal->OnButtonPress();
        return;
    }
    // A press carries no position: the controls go by the last pointer move. Hidden pages ignore
    // it, but a page that is still fading receives it.
    for (any_menu_c* page = pages.GetHead(); page; page = pages.Next(page))
        page->OnButtonPress();
}

void menu_manager_c::OnButtonRelease()
{
    if (modal != nullptr)
    {
        modal->OnButtonRelease();
        return;
    }
    for (any_menu_c* page = pages.GetHead(); page; page = pages.Next(page))
        page->OnButtonRelease();
}
