// The high-score table: where a score enters, typing a name, the 340-byte file (little-endian,
// round trip, short and damaged files, a file that cannot be written), the blinking cursor, and
// the screen's own loop driven by window messages.
#include "game/high_score.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/tests/hud_test_support.h"
#include "platform/win/win_file.h"

namespace
{
using hud_test::game_parts_test_c;

std::vector<std::uint8_t> FileBytes(const char* _name)
{
    std::ifstream in(_name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const char* _name, const std::vector<std::uint8_t>& _bytes)
{
    std::ofstream out(_name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
}

high_score_c::table_c Table(const std::vector<std::pair<const char*, std::uint32_t>>& _rows)
{
    high_score_c::table_c table{};
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        std::strncpy(table[i].name, _rows[i].first, high_score_c::name_bytes - 1);
        table[i].score = _rows[i].second;
    }
    return table;
}

class high_score_test_c : public game_parts_test_c
{
protected:
    std::unique_ptr<high_score_c> Make()
    {
        bool ok = false;
        auto table = std::make_unique<high_score_c>(game.get(), ok);
        EXPECT_TRUE(ok) << LogText();
        return table;
    }

    void Save(const high_score_c::table_c& _table)
    {
        auto bytes = high_score_c::WriteTable(_table);
        WriteFile("highscore", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }

    static std::string Name(const high_score_c& _table, int _row) { return _table.GetEntries()[_row].name; }

    void Type(high_score_c& _table, const std::string& _text)
    {
        for (char c : _text)
            _table.OnChar(static_cast<unsigned char>(c));
    }
};

TEST_F(high_score_test_c, MissingFileGivesTheDefaultTable)
{
    auto table = Make();
    for (int row = 0; row < high_score_c::entry_count; ++row)
    {
        EXPECT_EQ(Name(*table, row), "NoBody");
        EXPECT_EQ(table->GetEntries()[row].score, 0u);
    }
    // Nobody beats a table of zeros with 0.
    table->SetPendingScore(0);
    table->BeginRun(1);
    EXPECT_FALSE(table->IsEditing());
}

TEST_F(high_score_test_c, PendingScoreEntersBelowEveryRowItDoesNotBeat)
{
    struct case_c
    {
        std::uint32_t pending;
        int row; // -1: not entered
        std::vector<std::uint32_t> scores;
        std::vector<std::string> names;
    };
    const case_c cases[] = {
        {0, -1, {500, 400, 300, 200, 100}, {"Ala", "Bob", "Cyd", "Dan", "Ewa"}},
        {100, -1, {500, 400, 300, 200, 100}, {"Ala", "Bob", "Cyd", "Dan", "Ewa"}},
        {101, 4, {500, 400, 300, 200, 101}, {"Ala", "Bob", "Cyd", "Dan", ""}},
        {300, 3, {500, 400, 300, 300, 200}, {"Ala", "Bob", "Cyd", "", "Dan"}},
        {450, 1, {500, 450, 400, 300, 200}, {"Ala", "", "Bob", "Cyd", "Dan"}},
        {900, 0, {900, 500, 400, 300, 200}, {"", "Ala", "Bob", "Cyd", "Dan"}},
    };
    for (const case_c& test : cases)
    {
        Save(Table({{"Ala", 500}, {"Bob", 400}, {"Cyd", 300}, {"Dan", 200}, {"Ewa", 100}}));
        auto table = Make();
        table->SetPendingScore(test.pending);
        table->BeginRun(1);
        EXPECT_EQ(table->IsEditing(), test.row >= 0) << test.pending;
        if (test.row >= 0)
        {
            EXPECT_EQ(table->GetEditRow(), static_cast<std::uint32_t>(test.row)) << test.pending;
        }
        for (int row = 0; row < high_score_c::entry_count; ++row)
        {
            EXPECT_EQ(table->GetEntries()[row].score, test.scores[row]) << test.pending << " row " << row;
            EXPECT_EQ(Name(*table, row), test.names[row]) << test.pending << " row " << row;
        }
        // Display mode never enters.
        table->BeginRun(0);
        EXPECT_FALSE(table->IsEditing());
    }
}

TEST_F(high_score_test_c, TypingKeepsTenCharactersAndBackspaceEdits)
{
    auto table = Make();
    table->SetPendingScore(10);
    table->BeginRun(1);
    ASSERT_TRUE(table->IsEditing());
    table->OnChar(8); // at an empty name: nothing
    EXPECT_EQ(table->GetCursor(), 0u);
    Type(*table, "Kurolowca11");
    EXPECT_EQ(Name(*table, 0), "Kurolowca1");
    EXPECT_EQ(table->GetCursor(), 10u);
    table->OnChar(8);
    table->OnChar(8);
    EXPECT_EQ(Name(*table, 0), "Kurolowc");
    Type(*table, "a!");
    EXPECT_EQ(Name(*table, 0), "Kurolowca!");
    EXPECT_TRUE(table->IsRunning());
    table->OnChar(13);
    EXPECT_FALSE(table->IsRunning());
    table->EndRun();
    EXPECT_EQ(Name(*table, 0), "Kurolowca!");
    EXPECT_EQ(table->GetEntries()[0].score, 10u);
}

TEST_F(high_score_test_c, DisplayModeIgnoresTypingButEnterAndClicksClose)
{
    auto table = Make();
    table->SetPendingScore(10);
    table->BeginRun(0);
    Type(*table, "abc");
    EXPECT_EQ(Name(*table, 0), "NoBody");
    EXPECT_TRUE(table->IsRunning());
    table->OnChar(13);
    EXPECT_FALSE(table->IsRunning());
    table->BeginRun(0);
    table->Close();
    EXPECT_FALSE(table->IsRunning());
}

TEST_F(high_score_test_c, FileIsAlways340LittleEndianBytesAndRoundTrips)
{
    Save(Table({{"Ala", 0x01020304}, {"Bob", 400}, {"Cyd", 300}, {"Dan", 200}, {"Ewa", 100}}));
    {
        auto table = Make();
        table->SetPendingScore(350);
        table->BeginRun(1);
        Type(*table, "Zuza");
        table->EndRun();
    }
    EXPECT_FALSE(std::filesystem::exists("highscore.new"));
    std::vector<std::uint8_t> bytes = FileBytes("highscore");
    ASSERT_EQ(bytes.size(), 340u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Ala");
    EXPECT_EQ(bytes[64], 0x04);
    EXPECT_EQ(bytes[65], 0x03);
    EXPECT_EQ(bytes[66], 0x02);
    EXPECT_EQ(bytes[67], 0x01);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 2 * 68)), "Zuza");
    EXPECT_EQ(bytes[2 * 68 + 64], 350 & 0xFF);
    EXPECT_EQ(bytes[2 * 68 + 65], 350 >> 8);

    auto again = Make();
    const char* names[] = {"Ala", "Bob", "Zuza", "Cyd", "Dan"};
    const std::uint32_t scores[] = {0x01020304, 400, 350, 300, 200};
    for (int row = 0; row < high_score_c::entry_count; ++row)
    {
        EXPECT_EQ(Name(*again, row), names[row]);
        EXPECT_EQ(again->GetEntries()[row].score, scores[row]);
    }
    // A display run saves the same bytes again.
    again->BeginRun(0);
    again->EndRun();
    EXPECT_EQ(FileBytes("highscore"), bytes);
}

// Saving flushes the new table to the disk under its temporary name, then the folder that holds the
// rename.
TEST_F(high_score_test_c, SavingFlushesTheNewTableBeforeTheRenameAndTheFolderAfter)
{
    Save(Table({{"Ala", 500}, {"Bob", 400}, {"Cyd", 300}, {"Dan", 200}, {"Ewa", 100}}));
    auto table = Make();
    struct sync_c
    {
        std::string path;
        bool renamed;
    };
    std::vector<sync_c> synced;
    win_file_test::SetSyncObserver(
        [&](const std::string& _path)
        {
            const std::vector<std::uint8_t> saved = FileBytes("highscore");
            synced.push_back({_path, saved.size() == 340 && saved[64] == 0xBC});
        });
    table->SetPendingScore(700); // 0x2BC
    table->BeginRun(1);
    table->EndRun();
    win_file_test::SetSyncObserver(nullptr);
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_EQ(std::filesystem::path(synced[0].path).filename(), "highscore.new");
    EXPECT_FALSE(synced[0].renamed);
    EXPECT_TRUE(std::filesystem::equivalent(synced[1].path, std::filesystem::current_path()))
        << synced[1].path;
    EXPECT_TRUE(synced[1].renamed);
}

TEST_F(high_score_test_c, DamagedFileWithoutNulsReadsAndDrawsSafely)
{
    WriteFile("highscore", std::vector<std::uint8_t>(340, 'A'));
    auto table = Make();
    for (int row = 0; row < high_score_c::entry_count; ++row)
    {
        EXPECT_EQ(Name(*table, row), std::string(63, 'A'));
        EXPECT_EQ(table->GetEntries()[row].score, 0x41414141u);
    }
    table->SetPendingScore(0xFFFFFFFFu);
    table->BeginRun(1);
    table->DrawFrame();
    Type(*table, "Ola");
    table->DrawFrame();
    table->EndRun();
    EXPECT_EQ(FileBytes("highscore").size(), 340u);

    // A short file fills what it holds; the rest keeps the defaults.
    std::vector<std::uint8_t> bytes(70, 0);
    std::memcpy(bytes.data(), "Jan", 4);
    bytes[64] = 7;
    bytes[68] = 'X';
    bytes[69] = 'Y';
    WriteFile("highscore", bytes);
    auto short_table = Make();
    EXPECT_EQ(Name(*short_table, 0), "Jan");
    EXPECT_EQ(short_table->GetEntries()[0].score, 7u);
    EXPECT_EQ(Name(*short_table, 1), "XYBody");
    EXPECT_EQ(short_table->GetEntries()[1].score, 0u);
    EXPECT_EQ(Name(*short_table, 4), "NoBody");
}

TEST_F(high_score_test_c, CursorBlinksAndTheBlinkIsNotSaved)
{
    auto table = Make();
    table->SetPendingScore(5);
    table->BeginRun(1);
    Type(*table, "Ed");
    SetSeconds(0.7); // the whole second below is start_milliseconds / 1000: 0.7 past it
    table->DrawFrame();
    EXPECT_EQ(Name(*table, 0), "Ed_");
    SetSeconds(1.3);
    table->DrawFrame();
    EXPECT_EQ(Name(*table, 0), "Ed");
    SetSeconds(1.8);
    table->DrawFrame();
    EXPECT_EQ(Name(*table, 0), "Ed_");
    table->EndRun();
    EXPECT_EQ(Name(*table, 0), "Ed");
    std::vector<std::uint8_t> bytes = FileBytes("highscore");
    ASSERT_EQ(bytes.size(), 340u);
    EXPECT_EQ(bytes[2], 0);
}

TEST_F(high_score_test_c, MissingSceneFailsAndAnUnwritableFileIsLeftAsItWas)
{
    {
        hud_test::hidden_file_c hidden("hud/hiscore.lws");
        bool ok = true;
        high_score_c table(game.get(), ok);
        EXPECT_FALSE(ok);
    }

    Save(Table({{"Ala", 500}, {"Bob", 400}, {"Cyd", 300}, {"Dan", 200}, {"Ewa", 100}}));
    std::vector<std::uint8_t> before = FileBytes("highscore");
    std::filesystem::create_directory("highscore.new");
    {
        auto table = Make();
        table->SetPendingScore(1000);
        table->BeginRun(1);
        table->EndRun();
    }
    std::filesystem::remove("highscore.new");
    EXPECT_EQ(FileBytes("highscore"), before);
    EXPECT_NE(LogText().find("Can't Save High Scores\n"), std::string::npos);
}
// The screen's own loop: the window's messages reach the table through the game while it runs.
TEST_F(high_score_test_c, RunTakesTypedCharactersFromTheWindowUntilEnter)
{
    high_score_c* table = game->GetHighScore();
    ASSERT_NE(table, nullptr);
    the_game = game.get();
    game->SetState(game_c::state_high_score);
    table->SetPendingScore(77);
    for (char c : std::string("Ola\b\bla\r"))
        PostMessageA(window, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    table->Run(1);
    EXPECT_FALSE(table->IsRunning());
    EXPECT_EQ(Name(*table, 0), "Ola");
    EXPECT_EQ(table->GetEntries()[0].score, 77u);
    EXPECT_EQ(FileBytes("highscore").size(), 340u);

    // A click closes the display.
    PostMessageA(window, WM_LBUTTONDOWN, 0, 0);
    table->Run(0);
    EXPECT_FALSE(table->IsRunning());
    the_game = nullptr;
}
} // namespace
