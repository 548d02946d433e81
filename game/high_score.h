// The five best scores with the players' names, kept in the file "highscore" in the working
// directory and shown on a screen of their own over the scene "hud\hiscore.lws". At the end of a
// game a score that enters the table takes its row and the player types a name into it.
//
// The file is five entries of 68 bytes, best first, with no header: a 64-byte zero-terminated name
// and a little-endian 32-bit score.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class game_c;
class renderer_c;
class scene_c;
class screen_font_c;

class high_score_c
{
public:
    static constexpr int entry_count = 5;
    static constexpr int name_bytes = 64;
    static constexpr int entry_bytes = name_bytes + 4;
    static constexpr int file_bytes = entry_count * entry_bytes;
    // A typed name keeps at most this many characters.
    static constexpr std::uint32_t max_name_length = 10;

    struct entry_c
    {
        char name[name_bytes];
        std::uint32_t score;
    };
    using table_c = std::array<entry_c, entry_count>;

    // Reads the table from "highscore" (defaults where the file is missing or short) and loads the
    // screen's scene and font; _ok is false when the scene cannot be loaded. A file that is there but
    // cannot be read is never saved over: the player is told, and the table is not kept this time.
    high_score_c(game_c* _game, bool& _ok);
    high_score_c(const high_score_c&) = delete;
    high_score_c& operator=(const high_score_c&) = delete;
    ~high_score_c();

    void SetPendingScore(std::uint32_t _score) { pendingScore = _score; }
    // Shows the screen with its own message loop until it is closed, then saves the table. With
    // _enter = 1 the pending score enters the table when it beats a row, and a name is typed into
    // that row.
    void Run(std::uint32_t _enter);
    // A character typed while the screen runs: Enter closes it, Backspace and other characters
    // edit the name being typed.
    void OnChar(std::uint32_t _character);
    // A mouse click closes the screen.
    void Close() { running = 0; }

    // The steps of Run, apart so that each can be driven on its own: the start (and the entry of
    // the pending score), one drawn frame, and the end that saves the table.
    void BeginRun(std::uint32_t _enter);
    void DrawFrame();
    void EndRun();

    const table_c& GetEntries() const { return entries; }
    std::uint32_t GetPendingScore() const { return pendingScore; }
    bool IsRunning() const { return running != 0; }
    bool IsEditing() const { return editing != 0; }
    std::uint32_t GetEditRow() const { return editRow; }
    std::uint32_t GetCursor() const { return cursor; }
    scene_c* GetScene() const { return scene.get(); }

    // The table of a file image: each entry's name and its score read little-endian. Entries beyond
    // the end of _bytes keep what _table held. Every entry is then cleaned (CleanEntry). Returns the
    // damaged rows, bit i for row i: those the image holds only in part or not at all (unless it is
    // empty, a table that held no score) and those cleaned into the default entry.
    static std::uint32_t ReadTable(table_c& _table, const std::uint8_t* _bytes, std::size_t _size);
    // An entry as the table shows it: one the game could not have written (a name longer than a
    // typed one, a score that would show as negative) becomes the default entry, and true is
    // returned; otherwise control characters (which a player can type) are dropped from the name and
    // the bytes after it cleared.
    static bool CleanEntry(entry_c& _entry);
    // The 340-byte file image of the table.
    static std::array<std::uint8_t, file_bytes> WriteTable(const table_c& _table);
    static void FillDefaults(table_c& _table);

private:
    void Load();
    void Save();

    renderer_c* renderer;
    game_c* game;
    std::unique_ptr<scene_c> scene;
    std::unique_ptr<screen_font_c> font;
    table_c entries = {};
    std::uint32_t pendingScore = 0;
    std::uint32_t editRow = 0;
    std::uint32_t cursor = 0;
    std::uint32_t running = 0;
    std::uint32_t editing = 0;
    // False when the file was there but could not be read: nothing is saved over it.
    bool keep = true;
};
