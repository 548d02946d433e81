// The game's menu: every page of "menu\allmenu.txt" on one menu manager, the menu music, the
// pointer and clicks passed on to the pages, and the game's commands read from the clicked buttons
// of the pages "main" and "res_main": start the game, quit, the credits, the high scores and the
// three screen sizes.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class any_menu_c;
class game_c;
class menu_manager_c;
class sample_c;
class timer_c;

class game_menu_c
{
public:
    static constexpr const char* list_file = "menu\\allmenu.txt";
    static constexpr const char* music_file = "menu\\sfx\\muzyka.ogg";
    // The music plays its opening once, then loops from here to its end.
    static constexpr float music_loop_start = 5.977f;

    // Makes the music, loads every page and starts showing "main". _ok is false when the music
    // cannot be made ("Can't Load Music") or a menu script, scene or page fails ("Menu sie
    // skisilo: " and the error's text), both logged.
    game_menu_c(game_c* _game, bool& _ok);
    game_menu_c(const game_menu_c&) = delete;
    game_menu_c& operator=(const game_menu_c&) = delete;
    // Stops the music, then releases it, the pages and the clock.
    ~game_menu_c();

    // One menu frame inside the game's open frame: the music, the commands clicked in the last
    // frame, then the pages advanced and drawn. False after a screen-size command: nothing is
    // drawn and the game is to be built again at the new size.
    bool Process();
    // The pointer in window fractions.
    void OnMouseMove(float _x, float _y);
    // A press of the left button is a whole click: press and release at once, where the press
    // happened (window fractions). The pointer goes there first, so that the click acts on what is
    // under it even when no frame has run since the pointer's last move.
    void OnClick(float _x, float _y);

    menu_manager_c* GetManager() const { return manager.get(); }
    sample_c* GetMusic() const { return music.get(); }
    bool IsMusicPlaying() const { return musicPlaying != 0; }

private:
    // True when the page's snapshot reports the control clicked (state 2). A control the page
    // lacks is reported once (shown and logged, naming the page) and is never clicked.
    bool Clicked(any_menu_c* _page, const char* _control);
    // A timed switch to a page the list has; a missing page leaves the menu as it is.
    void ShowPage(const char* _name);
    void StopMusic();
    // A start of level 1 that failed: the pointer back, and the failing file told (log, stderr and
    // a message box).
    void TellLevelNotStarted();
    float Now() const;

    game_c* game;
    std::unique_ptr<menu_manager_c> manager;
    std::unique_ptr<timer_c> timer;
    std::unique_ptr<sample_c> music;
    std::uint32_t musicPlaying = 0;
    // "page/control" of each control found missing, told once.
    std::set<std::string> missingControls;
};
