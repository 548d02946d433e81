#include "game/high_score.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "engine/font.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "platform/win/win_crt.h"
#include "platform/win/win_file.h"
#include "platform/win/win_time.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
const char* const table_file = "highscore";
// The table is written beside the old one and renamed over it, so that a failed write never
// leaves a cut table behind.
const char* const new_table_file = "highscore.new";
const char* const scene_file = "hud\\hiscore.lws";
const char* const default_name = "NoBody";

constexpr float font_height = 32.0f;
constexpr float first_row_y = 0.3f;
constexpr float row_step = 0.1f;
constexpr float rank_x = 0.35f;
constexpr float name_x = 0.4f;
constexpr float score_x = 0.65f;

constexpr std::uint32_t key_enter = 13;
constexpr std::uint32_t key_backspace = 8;

// What the player is told of a damaged table: its rows that were cut or could not have been written
// by the game (bit i for row i), and the file's size when it is not a table's (_size is at most one
// byte more than a table: what was read of it).
std::string DamageText(std::uint32_t _rows, std::size_t _size)
{
    std::string text = std::string("High Scores \"") + table_file + "\" Damaged";
    const std::string table_size = std::to_string(high_score_c::file_bytes);
    if (_size > high_score_c::file_bytes)
        text += " (more than " + table_size + " bytes)";
    else if (_size < high_score_c::file_bytes)
        text += " (" + std::to_string(_size) + " of " + table_size + " bytes)";
    std::string rows;
    int count = 0;
    for (int row = 0; row < high_score_c::entry_count; ++row)
        if ((_rows >> row & 1) != 0)
            rows += (count++ == 0 ? "" : ", ") + std::to_string(row + 1);
    if (count == 0)
        return text + ": what follows the table is dropped when it is saved\n";
    return text + ": " + (count == 1 ? "row " : "rows ") + rows +
           " show as NoBody with 0 where they could not be read, and will be saved as shown\n";
}
} // namespace

high_score_c::high_score_c(game_c* _game, bool& _ok) : renderer(_game->GetRenderer()), game(_game)
{
    _ok = false;
    FillDefaults(entries);
    Load();
    try
    {
        scene.reset(LoadScene(scene_file, renderer));
    }
    catch (const std::exception& error)
    {
        game->GetDebugLog()->Print("", "Can't Load Scene: %s\n", error.what());
        LogFailedFile(game->GetDebugLog(), error, scene_file);
        return;
    }
    try
    {
        font_def_c definition("Arial", font_height);
        definition.antialiasing = 1;
        font = AcquireFont(definition, *renderer);
    }
    catch (const std::exception& error)
    {
        game->GetDebugLog()->Print("", "Can't Create Font: %s\n", error.what());
        return;
    }
    _ok = font != nullptr;
}

high_score_c::~high_score_c()
{
    font.reset();
    scene.reset();
}

void high_score_c::FillDefaults(table_c& _table)
{
    for (entry_c& entry : _table)
    {
        std::memset(entry.name, 0, sizeof entry.name);
        std::strcpy(entry.name, default_name);
        entry.score = 0;
    }
}

bool high_score_c::CleanEntry(entry_c& _entry)
{
    // A name longer than a typed one, or a score beyond what "%i" shows, was never written by the
    // game: the row is damage, and shows as an empty one.
    const void* end = std::memchr(_entry.name, 0, max_name_length + 1);
    if (end == nullptr || _entry.score > static_cast<std::uint32_t>(INT32_MAX))
    {
        std::memset(_entry.name, 0, sizeof _entry.name);
        std::strcpy(_entry.name, default_name);
        _entry.score = 0;
        return true;
    }
    // Control characters (a Tab or Escape typed into the name) show as nothing: they are dropped,
    // and what follows the name is cleared, so that the file written back holds what was shown.
    char name[name_bytes] = {};
    std::size_t length = 0;
    for (const char* c = _entry.name; *c != 0; ++c)
    {
        const auto code = static_cast<unsigned char>(*c);
        if (code >= 0x20 && (code < 0x7F || code >= 0xA0))
            name[length++] = *c;
    }
    std::memcpy(_entry.name, name, sizeof name);
    return false;
}

std::uint32_t high_score_c::ReadTable(table_c& _table, const std::uint8_t* _bytes, std::size_t _size)
{
    std::uint32_t damaged = 0;
    for (int i = 0; i < entry_count; ++i)
    {
        std::size_t offset = static_cast<std::size_t>(i) * entry_bytes;
        // The game writes every row: one a file cut short lacks (in full or in part) is lost.
        if (_size != 0 && offset + entry_bytes > _size)
            damaged |= 1u << i;
        const std::uint8_t* entry = _bytes + offset;
        if (offset + name_bytes <= _size)
        {
            std::memcpy(_table[i].name, entry, name_bytes);
            // A damaged file may hold a name without its end.
            _table[i].name[name_bytes - 1] = 0;
        }
        else if (offset < _size)
        {
            std::memcpy(_table[i].name, entry, _size - offset);
            _table[i].name[name_bytes - 1] = 0;
        }
        if (offset + entry_bytes <= _size)
        {
            const std::uint8_t* score = entry + name_bytes;
            _table[i].score =
                static_cast<std::uint32_t>(score[0]) | static_cast<std::uint32_t>(score[1]) << 8 |
                static_cast<std::uint32_t>(score[2]) << 16 | static_cast<std::uint32_t>(score[3]) << 24;
        }
        if (CleanEntry(_table[i]))
            damaged |= 1u << i;
    }
    return damaged;
}

std::array<std::uint8_t, high_score_c::file_bytes> high_score_c::WriteTable(const table_c& _table)
{
    std::array<std::uint8_t, file_bytes> bytes{};
    for (int i = 0; i < entry_count; ++i)
    {
        std::uint8_t* entry = bytes.data() + static_cast<std::size_t>(i) * entry_bytes;
        std::memcpy(entry, _table[i].name, name_bytes);
        std::uint32_t score = _table[i].score;
        for (int b = 0; b < 4; ++b)
            entry[name_bytes + b] = static_cast<std::uint8_t>(score >> (8 * b));
    }
    return bytes;
}

void high_score_c::Load()
{
    // What the player was last told of the table: told once, not at every game object a change of
    // resolution makes, until the table reads clean again.
    static std::string told;
    std::string trouble;
    errno = 0;
    std::FILE* file = win::fopen(table_file, "rb");
    bool unreadable = file == nullptr && errno != ENOENT;
    if (file != nullptr)
    {
        // One byte more than a table, to know a file longer than one.
        std::array<std::uint8_t, file_bytes + 1> bytes{};
        std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
        unreadable = std::ferror(file) != 0;
        std::fclose(file);
        if (!unreadable)
        {
            // An empty file is a short table that held no score: it shows the defaults unsaid.
            const std::uint32_t damaged =
                ReadTable(entries, bytes.data(), std::min<std::size_t>(read, file_bytes));
            if (damaged != 0 || (read != 0 && read != file_bytes))
                trouble = DamageText(damaged, read);
        }
    }
    // A table that is there but cannot be read is the player's all the same: the defaults shown in
    // its place must never be saved over it.
    keep = !unreadable;
    if (unreadable)
        trouble =
            std::string("Can't Read High Scores \"") + table_file + "\": scores will not be kept this time\n";
    if (!trouble.empty() && trouble != told)
        TellPlayer(game->GetDebugLog(), "%s", trouble.c_str());
    told = trouble;
}

void high_score_c::Save()
{
    if (!keep)
        return;
    std::array<std::uint8_t, file_bytes> bytes = WriteTable(entries);
    std::FILE* file = win::fopen(new_table_file, "wb");
    if (!file)
    {
        TellPlayer(game->GetDebugLog(), "Can't Save High Scores \"%s\"\n", table_file);
        return;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    // Written through to the disk: a power cut leaves the old table or the new one, never an empty
    // file.
    if (!written ||
        !MoveFileExA(new_table_file, table_file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        DeleteFileA(new_table_file);
        TellPlayer(game->GetDebugLog(), "Can't Save High Scores \"%s\"\n", table_file);
    }
}

void high_score_c::Run(std::uint32_t _enter)
{
    BeginRun(_enter);
    while (running != 0)
    {
        MSG message{};
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        else
        {
            DrawFrame();
        }
    }
    EndRun();
}

void high_score_c::BeginRun(std::uint32_t _enter)
{
    running = 1;
    editRow = 0;
    cursor = 0;
    editing = 0;
    if (_enter != 1)
        return;
    for (int row = 0; row < entry_count; ++row)
    {
        if (entries[row].score < pendingScore)
        {
            for (int below = entry_count - 1; below > row; --below)
                entries[below] = entries[below - 1];
            std::memset(entries[row].name, 0, name_bytes);
            entries[row].score = pendingScore;
            editing = 1;
            editRow = static_cast<std::uint32_t>(row);
            return;
        }
    }
}

void high_score_c::DrawFrame()
{
    renderer->Clear(vector3_c{0.0f, 0.0f, 0.0f}, 0, true, true, true, false);
    renderer->BeginScene();
    renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    scene->SetTime(0.0f, true);
    scene->Prepare();
    scene->Draw();

    if (editing != 0 && cursor < max_name_length)
    {
        double seconds = static_cast<double>(timeGetTime()) * 0.001;
        double fraction = seconds - std::floor(seconds);
        entries[editRow].name[cursor] = fraction <= 0.5 ? 0 : '_';
    }

    const vector3_c white{1.0f, 1.0f, 1.0f};
    for (int row = 0; row < entry_count; ++row)
    {
        float y = first_row_y + row_step * static_cast<float>(row);
        char text[16];
        std::snprintf(text, sizeof text, "%i.", row + 1);
        font->DrawText(rank_x, y, text, white, 0.0f, 0);
        font->DrawText(name_x, y, entries[row].name, white, 0.0f, 0);
        std::snprintf(text, sizeof text, "%i", static_cast<int>(entries[row].score));
        font->DrawText(score_x, y, text, white, 0.0f, 0);
    }

    renderer->EndScene();
    renderer->Present();
}

void high_score_c::EndRun()
{
    // A blinking "_" must not be saved as part of the name.
    if (editing != 0 && cursor < name_bytes)
        entries[editRow].name[cursor] = 0;
    Save();
}

void high_score_c::OnChar(std::uint32_t _character)
{
    if (_character == key_enter)
    {
        running = 0;
        return;
    }
    if (editing == 0)
    {
        game->GetDebugLog()->Print("", "High Score Key: %i\n", static_cast<int>(_character));
        return;
    }
    char* name = entries[editRow].name;
    if (_character == key_backspace)
    {
        if (cursor > 0)
        {
            name[cursor] = 0;
            --cursor;
            name[cursor] = 0;
        }
        return;
    }
    if (cursor < max_name_length)
    {
        name[cursor] = static_cast<char>(_character);
        ++cursor;
    }
}
