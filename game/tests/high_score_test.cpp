// The high-score table: where a score enters, typing a name, the 340-byte file (little-endian,
// round trip, short and damaged files, a file that cannot be written), the blinking cursor, and
// the screen's own loop driven by window messages.
#include "game/high_score.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/tests/hud_test_support.h"
#include "platform/tests/fifo_support.h"
#include "platform/win/win_file.h"

namespace
{
using hud_test::game_parts_test_c;

std::size_t Occurrences(const std::string& _text, const std::string& _line)
{
    std::size_t count = 0;
    for (std::size_t at = _text.find(_line); at != std::string::npos; at = _text.find(_line, at + 1))
        ++count;
    return count;
}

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
    // No name the game writes runs on past ten characters: each row is damage, shown as an empty one.
    for (int row = 0; row < high_score_c::entry_count; ++row)
    {
        EXPECT_EQ(Name(*table, row), "NoBody");
        EXPECT_EQ(table->GetEntries()[row].score, 0u);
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
        testing::internal::CaptureStderr();
        table->EndRun();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't Save High Scores \"highscore\"\n");
    }
    std::filesystem::remove("highscore.new");
    EXPECT_EQ(FileBytes("highscore"), before);
    EXPECT_NE(LogText().find("Can't Save High Scores \"highscore\"\n"), std::string::npos);
}

// A table that cannot be saved is told on stderr as well as in the log, naming the file, whether
// the new table cannot be written or cannot take the old one's place.
TEST_F(high_score_test_c, AFailedSaveIsToldOnStderrNamingTheTable)
{
    struct case_c
    {
        const char* what;
        const char* folder; // made after the table was read
    };
    const case_c cases[] = {
        {"the new table cannot be written", "highscore.new"},
        {"the new table cannot take the old one's place", "highscore"},
    };
    for (const case_c& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        std::filesystem::remove_all("highscore");
        auto table = Make();
        std::filesystem::create_directory(entry.folder);
        table->SetPendingScore(1000);
        table->BeginRun(1);
        testing::internal::CaptureStderr();
        table->EndRun();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't Save High Scores \"highscore\"\n");
        EXPECT_TRUE(std::filesystem::is_directory(entry.folder));
        EXPECT_FALSE(std::filesystem::is_regular_file("highscore.new"));
        std::filesystem::remove_all(entry.folder);
    }
    EXPECT_EQ(Occurrences(LogText(), "Can't Save High Scores \"highscore\"\n"), 2u);
}

// A table that is there but cannot be read is the player's all the same: the defaults shown in its
// place are never saved over it, and the player is told once (on stderr and in the log) that
// scores will not be kept, until the table reads again.
TEST_F(high_score_test_c, ATableThatCannotBeReadIsNeverSavedOverAndToldOnce)
{
    const std::vector<std::uint8_t> sound = []
    {
        auto bytes = high_score_c::WriteTable(
            Table({{"Ala", 500}, {"Bob", 400}, {"Cyd", 300}, {"Dan", 200}, {"Ewa", 100}}));
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }();
    struct case_c
    {
        const char* what;
        std::function<int()> damage; // gives a descriptor to close at the end, or -1
        std::function<bool()> still_there;
    };
    const case_c cases[] = {
        {"a folder",
         []
         {
             std::filesystem::create_directory("highscore");
             return -1;
         },
         [] { return std::filesystem::is_directory("highscore"); }},
        // Something has written a whole table into the FIFO for each start, so that only the type
        // of the file can refuse it.
        {"a FIFO with tables in it",
         [&]
         {
             MakeFifo("highscore");
             const int writer = open("highscore", O_RDWR | O_NONBLOCK | O_CLOEXEC);
             for (int start = 0; start < 2; ++start)
                 EXPECT_EQ(write(writer, sound.data(), sound.size()), static_cast<ssize_t>(sound.size()));
             return writer;
         },
         [] { return std::filesystem::is_fifo("highscore"); }},
        {"a link to itself",
         []
         {
             std::filesystem::create_symlink("highscore", "highscore");
             return -1;
         },
         [] { return std::filesystem::read_symlink("highscore") == "highscore"; }},
        // The link opens, as a file, but its first read fails.
        {"a file whose reads fail",
         []
         {
             std::filesystem::create_symlink("/proc/self/mem", "highscore");
             return -1;
         },
         [] { return std::filesystem::read_symlink("highscore") == "/proc/self/mem"; }},
    };
    const std::string told = "Can't Read High Scores \"highscore\": scores will not be kept this time\n";
    for (const case_c& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        std::filesystem::remove_all("highscore");
        const int descriptor = entry.damage();
        testing::internal::CaptureStderr();
        for (int start = 0; start < 2; ++start)
        {
            auto table = Make();
            for (int row = 0; row < high_score_c::entry_count; ++row)
            {
                EXPECT_EQ(Name(*table, row), "NoBody");
                EXPECT_EQ(table->GetEntries()[row].score, 0u);
            }
            // A game over and a look at the table: neither saves.
            table->SetPendingScore(700);
            table->BeginRun(1);
            Type(*table, "Ola");
            table->EndRun();
            table->BeginRun(0);
            table->EndRun();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), told);
        EXPECT_TRUE(entry.still_there());
        EXPECT_FALSE(std::filesystem::exists("highscore.new"));
        if (descriptor >= 0)
            close(descriptor);
        // Once the table reads again, it is kept, and a new loss is told again.
        std::filesystem::remove_all("highscore");
        WriteFile("highscore", sound);
        auto table = Make();
        EXPECT_EQ(Name(*table, 0), "Ala");
        table->SetPendingScore(450);
        table->BeginRun(1);
        table->EndRun();
        EXPECT_EQ(FileBytes("highscore").size(), 340u);
        EXPECT_NE(FileBytes("highscore"), sound);
    }
    EXPECT_EQ(Occurrences(LogText(), told), std::size(cases));
}

// Rows the game could not have written show as empty ones, and control characters show as nothing;
// the table written back is the one shown.
TEST_F(high_score_test_c, DamagedRowsShowCleanedAndAreSavedAsShown)
{
    struct case_c
    {
        std::string name; // the name bytes (the rest of the 64 are 0 unless given)
        std::uint32_t score;
        std::string shown;
        std::uint32_t shown_score;
    };
    const case_c cases[] = {
        {"Ala", 500, "Ala", 500},
        {"Kurolowca1", 0x7FFFFFFF, "Kurolowca1", 0x7FFFFFFF},
        {"Kurolowca12", 400, "NoBody", 0},
        {std::string(63, 'x'), 400, "NoBody", 0},
        {"Ala", 0x80000000u, "NoBody", 0},
        {"Ala", 0xFFFFFFFFu, "NoBody", 0},
        {"A\tb\x1b"
         "c\x7f",
         300, "Abc", 300},
        {"\x85"
         "Ed\x9f",
         300, "Ed", 300},
        {"\xe9t\xe9", 200, "\xe9t\xe9", 200},
        {"\x01\x02", 100, "", 100},
        {std::string("Bob\0garbage after", 18), 100, "Bob", 100},
    };
    for (std::size_t first = 0; first < std::size(cases); first += high_score_c::entry_count)
    {
        std::vector<std::uint8_t> bytes(high_score_c::file_bytes, 0);
        std::vector<const case_c*> rows;
        for (std::size_t i = first; i < first + high_score_c::entry_count; ++i)
        {
            const case_c& row = cases[i % std::size(cases)];
            std::uint8_t* entry = bytes.data() + rows.size() * high_score_c::entry_bytes;
            std::memcpy(entry, row.name.data(), row.name.size());
            for (int b = 0; b < 4; ++b)
                entry[high_score_c::name_bytes + b] = static_cast<std::uint8_t>(row.score >> (8 * b));
            rows.push_back(&row);
        }
        WriteFile("highscore", bytes);
        auto table = Make();
        for (std::size_t row = 0; row < rows.size(); ++row)
        {
            SCOPED_TRACE(rows[row]->name);
            EXPECT_EQ(Name(*table, static_cast<int>(row)), rows[row]->shown);
            EXPECT_EQ(table->GetEntries()[row].score, rows[row]->shown_score);
        }
        table->BeginRun(0);
        table->EndRun();
        const auto shown = high_score_c::WriteTable(table->GetEntries());
        EXPECT_EQ(FileBytes("highscore"), std::vector<std::uint8_t>(shown.begin(), shown.end()));
    }
}

// A table the game could not have written (cut short, longer, rows it never writes) is told once on
// stderr and in the log, naming the file and its damaged rows; an empty file (a table that held no
// score) and every table the game writes, typed control characters included, read back silently.
TEST_F(high_score_test_c, ADamagedTableIsToldOnceAndARealOneIsNot)
{
    const auto image = [](const high_score_c::table_c& _table)
    {
        const auto bytes = high_score_c::WriteTable(_table);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    const std::vector<std::uint8_t> real =
        image(Table({{"Ala", 500}, {"Bob", 400}, {"Cyd", 300}, {"Dan", 200}, {"Ewa", 100}}));
    const auto with = [&](std::size_t _at, std::vector<std::uint8_t> _bytes)
    {
        std::vector<std::uint8_t> bytes = real;
        std::copy(_bytes.begin(), _bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(_at));
        return bytes;
    };
    std::vector<std::uint8_t> longer = real;
    longer.push_back('+');
    const std::string shown =
        " show as NoBody with 0 where they could not be read, and will be saved as shown\n";
    struct case_c
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string told; // empty when nothing is
    };
    const case_c cases[] = {
        {"a real table", real, ""},
        {"an empty file", {}, ""},
        {"one byte",
         {real.begin(), real.begin() + 1},
         "High Scores \"highscore\" Damaged (1 of 340 bytes): rows 1, 2, 3, 4, 5" + shown},
        {"cut in half",
         {real.begin(), real.begin() + 170},
         "High Scores \"highscore\" Damaged (170 of 340 bytes): rows 3, 4, 5" + shown},
        {"two whole rows",
         {real.begin(), real.begin() + 136},
         "High Scores \"highscore\" Damaged (136 of 340 bytes): rows 3, 4, 5" + shown},
        {"one byte short",
         {real.begin(), real.end() - 1},
         "High Scores \"highscore\" Damaged (339 of 340 bytes): row 5" + shown},
        {"a byte more", longer,
         "High Scores \"highscore\" Damaged (more than 340 bytes): "
         "what follows the table is dropped when it is saved\n"},
        {"a score that shows as negative", with(2 * 68 + 64, {0, 0, 0, 0x80}),
         "High Scores \"highscore\" Damaged: row 3" + shown},
        {"names without their end", with(0, std::vector<std::uint8_t>(68 * 2 - 4, 'x')),
         "High Scores \"highscore\" Damaged: rows 1, 2" + shown},
        {"typed control characters", with(68 + 3, {'\t', 0x1b}), ""},
        {"bytes after a name", with(4 * 68 + 10, {'?', '?'}), ""},
    };
    std::size_t told = 0;
    for (const case_c& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        WriteFile("highscore", entry.bytes);
        testing::internal::CaptureStderr();
        // A second game object (a change of resolution) reads the same damage unsaid.
        for (int start = 0; start < 2; ++start)
            Make();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), entry.told);
        told += entry.told.empty() ? 0 : 1;
        // The table written back as shown reads back unsaid.
        auto table = Make();
        table->BeginRun(0);
        table->EndRun();
        testing::internal::CaptureStderr();
        Make();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(Occurrences(LogText(), "\"highscore\" Damaged"), told);
}

// A table of random bytes shows only rows the game could have written.
TEST_F(high_score_test_c, RandomBytesShowNoRawBytes)
{
    std::mt19937 generator(49);
    for (int file = 0; file < 20; ++file)
    {
        std::vector<std::uint8_t> bytes(high_score_c::file_bytes);
        for (std::uint8_t& byte : bytes)
            byte = static_cast<std::uint8_t>(generator());
        WriteFile("highscore", bytes);
        auto table = Make();
        for (const high_score_c::entry_c& entry : table->GetEntries())
        {
            const std::string name = entry.name;
            EXPECT_LE(name.size(), high_score_c::max_name_length) << file;
            for (unsigned char c : name)
                EXPECT_TRUE(c >= 0x20 && (c < 0x7F || c >= 0xA0)) << file << ": " << static_cast<int>(c);
            EXPECT_LE(entry.score, 0x7FFFFFFFu) << file;
        }
    }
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
