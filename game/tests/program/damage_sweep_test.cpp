// The game started on a damaged install: each file it reads at start, in its menu and at a level,
// and each file or folder it writes, under each damage a disk, a half-done copy or a hostile user
// can give it. The cases are every pair of a file and a damage that means something for it; a run
// of the test programs takes a sample of them that holds every file and every damage at least once,
// and TOVRANE_DAMAGE_SWEEP=all takes them all ("./build.sh sweep").
//
// Every case holds one promise: within seconds the game either ends with exit code 1 and its
// "Can't Load Data" message (or "Can't Initialize Game Engine") naming the file on stderr, or it
// runs on to where it uses the file (its menu, the high-score table, a level started from the
// menu) with a line on stderr naming the file, and ends cleanly when the player leaves. It never
// hangs, crashes, reports through a sanitizer, shows a menu without its buttons, or loses a score
// or a setting that was stored before the run.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/tests/program/program_test_support.h"

namespace
{
using namespace program_test;
namespace fs = std::filesystem;

// How far a run goes for the game to have read (and written) the file.
enum class stage_e
{
    menu,        // the game starts in its menu and the player leaves it with Escape
    high_scores, // then the menu's high-score table is opened and closed again
    level,       // then "Startgame" plays level 1, and Escape comes back to the menu
};

struct sweep_file_c
{
    const char* name;
    // Files of one kind are read by the same code.
    const char* kind;
    // Under the game's folder (its working directory); the store's under the configuration folder.
    const char* path;
    stage_e stage;
    // The game writes the file (or in the folder).
    bool written = false;
    // Absent on a first run: its absence is no damage.
    bool first_run = false;
    bool folder = false;
};

// The store of settings, under XDG_CONFIG_HOME.
constexpr const char* store_path = "config/tovrane3d/registry";
constexpr const char* store_folder = "config/tovrane3d";

// One file of every kind the game reads, and every file and folder it writes.
const sweep_file_c sweep_files[] = {
    {"menu_list", "script", "menu/allmenu.txt", stage_e::menu},
    {"main_page", "script", "menu/main.txt", stage_e::menu},
    {"other_page", "script", "menu/res_main.txt", stage_e::menu},
    {"string_table", "string_table", "menu/teksty_main.txt", stage_e::menu},
    {"control_script", "script", "menu/buttons/przycisk_main.txt", stage_e::menu},
    {"menu_scene", "scene", "menu/tlo/tlo.lws", stage_e::menu},
    {"menu_object", "object", "menu/tlo/laka.lwo", stage_e::menu},
    {"menu_sound", "sound", "menu/sfx/klik.wav", stage_e::menu},
    {"music", "music", "menu/sfx/muzyka.ogg", stage_e::menu},
    {"hud_settings", "zvk", "hud/settings.zvk", stage_e::menu},
    {"hud_object", "object", "hud/celownik.lwo", stage_e::menu},
    {"hud_image", "image", "hud/celownik.png", stage_e::menu},
    {"hud_sound", "sound", "hud/sfx/shotgun.wav", stage_e::menu},
    {"table_scene", "scene", "hud/hiscore.lws", stage_e::menu},
    {"level_scene", "scene", "Level1/Level_01.lws", stage_e::level},
    {"loading_scene", "scene", "Level1/loading_level_1.lws", stage_e::level},
    {"level_object", "object", "Level1/skrzynia.lwo", stage_e::level},
    {"level_image", "image", "Level1/skrzynia.png", stage_e::level},
    {"terrain", "terrain", "Level1/teren_1.ter", stage_e::level},
    {"level_counts", "zvk", "Level1/Chickens.zvk", stage_e::level},
    {"location_list", "location_list", "Level1/WalkingStartingLocations.zvk", stage_e::level},
    {"level_settings", "zvk", "Level1/Settings.zvk", stage_e::level},
    {"creature_script", "zvk", "Level1/SlowFatChickenWalking.zvk", stage_e::level},
    {"creature_sound", "sound", "sounds/kura_22.wav", stage_e::level},
    {"store", "store", store_path, stage_e::menu, true, true},
    {"store_folder", "store", store_folder, stage_e::menu, true, true, true},
    {"highscore", "highscore", "highscore", stage_e::high_scores, true, true},
    {"debug_log", "debug_log", "CorvisseDebug.txt", stage_e::menu, true, true},
};

enum class damage_e
{
    missing,
    empty,
    one_byte,
    random_bytes,
    cut_in_half,
    folder_in_place,
    fifo_in_place,
    unreadable,
    folder_read_only,
    folder_full,
};

const damage_e damages[] = {damage_e::missing,       damage_e::empty,       damage_e::one_byte,
                            damage_e::random_bytes,  damage_e::cut_in_half, damage_e::folder_in_place,
                            damage_e::fifo_in_place, damage_e::unreadable,  damage_e::folder_read_only,
                            damage_e::folder_full};

const char* DamageName(damage_e _damage)
{
    switch (_damage)
    {
    case damage_e::missing:
        return "missing";
    case damage_e::empty:
        return "empty";
    case damage_e::one_byte:
        return "one_byte";
    case damage_e::random_bytes:
        return "random_bytes";
    case damage_e::cut_in_half:
        return "cut_in_half";
    case damage_e::folder_in_place:
        return "folder_in_place";
    case damage_e::fifo_in_place:
        return "fifo_in_place";
    case damage_e::unreadable:
        return "unreadable";
    case damage_e::folder_read_only:
        return "folder_read_only";
    case damage_e::folder_full:
        return "folder_full";
    }
    return "?";
}

// Whether a damage means something for a file: a folder's read-only or full state only for what
// the game writes, a cut only of a file, a folder in place of a file only.
bool Applies(const sweep_file_c& _file, damage_e _damage)
{
    switch (_damage)
    {
    case damage_e::folder_read_only:
    case damage_e::folder_full:
        return _file.written;
    case damage_e::cut_in_half:
    case damage_e::folder_in_place:
        return !_file.folder;
    default:
        return true;
    }
}

struct sweep_case_c
{
    std::size_t file;
    damage_e damage;
};

void PrintTo(const sweep_case_c& _case, std::ostream* _out)
{
    *_out << sweep_files[_case.file].path << " " << DamageName(_case.damage);
}

std::vector<sweep_case_c> AllCases()
{
    std::vector<sweep_case_c> cases;
    for (std::size_t file = 0; file < std::size(sweep_files); ++file)
        for (damage_e damage : damages)
            if (Applies(sweep_files[file], damage))
                cases.push_back({file, damage});
    return cases;
}

// A sample with every kind of file and every damage in it: the k-th kind on one of its files (the
// k-th, counted round), under the k-th damage of a diagonal (the next one that applies), then each
// damage still left out on the first file from its own place on that diagonal that it applies to.
std::vector<sweep_case_c> SampleCases()
{
    const std::size_t file_count = std::size(sweep_files), damage_count = std::size(damages);
    std::vector<std::string> kinds;
    for (const sweep_file_c& file : sweep_files)
        if (std::find(kinds.begin(), kinds.end(), file.kind) == kinds.end())
            kinds.push_back(file.kind);
    std::vector<sweep_case_c> cases;
    std::vector<bool> covered(damage_count, false);
    for (std::size_t kind = 0; kind < kinds.size(); ++kind)
    {
        std::vector<std::size_t> of_kind;
        for (std::size_t file = 0; file < file_count; ++file)
            if (kinds[kind] == sweep_files[file].kind)
                of_kind.push_back(file);
        const std::size_t file = of_kind[kind % of_kind.size()];
        for (std::size_t step = 0; step < damage_count; ++step)
        {
            const std::size_t damage = (kind + step) % damage_count;
            if (Applies(sweep_files[file], damages[damage]))
            {
                cases.push_back({file, damages[damage]});
                covered[damage] = true;
                break;
            }
        }
    }
    for (std::size_t damage = 0; damage < damage_count; ++damage)
        for (std::size_t step = 0; step < file_count && !covered[damage]; ++step)
        {
            const std::size_t file = (damage + step) % file_count;
            if (Applies(sweep_files[file], damages[damage]))
            {
                cases.push_back({file, damages[damage]});
                covered[damage] = true;
            }
        }
    return cases;
}

std::vector<sweep_case_c> SelectedCases()
{
    const char* sweep = std::getenv("TOVRANE_DAMAGE_SWEEP");
    return sweep != nullptr && std::string(sweep) == "all" ? AllCases() : SampleCases();
}

std::string CaseName(const ::testing::TestParamInfo<sweep_case_c>& _info)
{
    return std::string(sweep_files[_info.param.file].name) + "_" + DamageName(_info.param.damage);
}

// The file's contents when it is a regular file (and nothing else: a FIFO must never be opened
// here), else empty.
std::string ReadRegular(const fs::path& _path)
{
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(_path, error)))
        return "";
    return ReadFile(_path);
}

std::string Lower(std::string _text)
{
    std::transform(_text.begin(), _text.end(), _text.begin(),
                   [](unsigned char _c) { return static_cast<char>(std::tolower(_c)); });
    return _text;
}

// FNV-1a: a seed of its own for each case, the same on every machine.
std::uint32_t Seed(const std::string& _name)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : _name)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

// A table of five real scores, as the game writes it: 64-byte names and little-endian scores.
std::string StoredScores()
{
    const char* names[5] = {"Ada", "Brygida", "Czesio", "Dorota", "Emil"};
    const std::uint32_t scores[5] = {9100, 7300, 5200, 2600, 1300};
    std::string bytes;
    for (int i = 0; i < 5; ++i)
    {
        std::string name(64, '\0');
        name.replace(0, std::string(names[i]).size(), names[i]);
        bytes += name;
        for (int b = 0; b < 4; ++b)
            bytes += static_cast<char>(scores[i] >> (8 * b) & 0xff);
    }
    return bytes;
}

void WriteBytes(const fs::path& _path, const std::string& _bytes)
{
    std::ofstream out(_path, std::ios::binary | std::ios::trunc);
    out.write(_bytes.data(), static_cast<std::streamsize>(_bytes.size()));
}

class damage_sweep_test_c : public screen_program_test_c, public ::testing::WithParamInterface<sweep_case_c>
{
protected:
    void SetUp() override
    {
        screen_program_test_c::SetUp();
        if (IsSkipped())
            return;
        // The game's folder is one level down, so that a file system of its own can take its place
        // while the test's files (the frame gate, the output) stay where they are.
        game_folder = folder / "game";
        fs::create_directories(game_folder);
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path() != game_folder && entry.path().filename() != "config")
                fs::rename(entry.path(), game_folder / entry.path().filename());
        fs::create_directories(game_folder / "config");
        // The root user reads and writes whatever the modes say: the game then runs without the
        // capabilities that let it, as a player's game would.
        if (Shell("test \"$(id -u)\" -ne 0") != 0)
        {
            if (Shell("setpriv --inh-caps=-dac_override,-dac_read_search "
                      "--bounding-set=-dac_override,-dac_read_search true 2>/dev/null") != 0)
                GTEST_SKIP() << "running as root without setpriv: modes cannot keep the game out";
            as_player = "setpriv --inh-caps=-dac_override,-dac_read_search "
                        "--bounding-set=-dac_override,-dac_read_search ";
        }
    }

    void TearDown() override
    {
        if (!folder.empty())
        {
            // A game left running (a hang) goes now, whatever it waits for.
            const std::string pid = ReadFile(folder / "pid.txt");
            if (!pid.empty() && ReadFile(folder / "exit_code.txt").empty())
            {
                const std::string id = pid.substr(0, pid.find('\n'));
                Shell("pkill -KILL -P " + id + " 2>/dev/null; kill -KILL " + id + " 2>/dev/null");
                Ended(30);
            }
            RestoreAccess();
        }
        screen_program_test_c::TearDown();
    }

    fs::path Where(const sweep_file_c& _file) const { return game_folder / _file.path; }

    // What was there before the run: a stored setting and five stored scores.
    void StoreBefore()
    {
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        const std::string saved_value = saved != nullptr ? saved : "";
        setenv("XDG_CONFIG_HOME", (game_folder / "config").c_str(), 1);
        {
            registry_writer_c writer(HKEY_CURRENT_USER, window_settings_key);
            ASSERT_TRUE(writer.SetDword("Width", 1024));
            ASSERT_TRUE(writer.SetDword("Height", 768));
        }
        if (saved != nullptr)
            setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        WriteBytes(game_folder / "highscore", StoredScores());
        stored_settings = ReadFile(game_folder / store_path);
        ASSERT_FALSE(stored_settings.empty());
        stored_scores = StoredScores();
    }

    void Damage(const sweep_file_c& _file, damage_e _damage, const std::string& _name)
    {
        const fs::path path = Where(_file);
        const std::string original = ReadRegular(path);
        std::error_code ignored;
        auto replace = [&](const std::string& _bytes)
        {
            fs::remove_all(path, ignored);
            WriteBytes(path, _bytes);
        };
        switch (_damage)
        {
        case damage_e::missing:
            fs::remove_all(path, ignored);
            break;
        case damage_e::empty:
            if (_file.folder)
            {
                fs::remove_all(path, ignored);
                fs::create_directories(path);
            }
            else
                replace("");
            break;
        case damage_e::one_byte:
            replace(original.empty() ? std::string("x") : original.substr(0, 1));
            break;
        case damage_e::random_bytes:
        {
            std::mt19937 random(Seed(_name));
            std::string bytes(original.empty() ? 4096 : original.size(), '\0');
            for (char& byte : bytes)
                byte = static_cast<char>(random() & 0xff);
            replace(bytes);
            break;
        }
        case damage_e::cut_in_half:
            replace(original.substr(0, original.size() / 2));
            break;
        case damage_e::folder_in_place:
            fs::remove_all(path, ignored);
            fs::create_directories(path);
            break;
        case damage_e::fifo_in_place:
            fs::remove_all(path, ignored);
            ASSERT_EQ(Shell("mkfifo " + Quote(path)), 0);
            break;
        case damage_e::unreadable:
            // A file a first run lacks (the debug log) is there as the run before left it.
            if (!fs::exists(fs::symlink_status(path, ignored)))
                WriteBytes(path, "Left by the run before\n");
            fs::permissions(path, fs::perms::none);
            locked.push_back({path, fs::is_directory(path) ? fs::perms::owner_all
                                                           : fs::perms::owner_read | fs::perms::owner_write});
            break;
        case damage_e::folder_read_only:
        {
            const fs::path parent = _file.folder ? path : path.parent_path();
            fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec);
            locked.push_back({parent, fs::perms::owner_all});
            break;
        }
        case damage_e::folder_full:
            if (!CanMount())
                GTEST_SKIP() << "no mount namespace here: a full file system cannot be made";
            full = true;
            break;
        }
    }

    // Gives the test back what a damage took from it.
    void RestoreAccess()
    {
        std::error_code ignored;
        for (const auto& [path, perms] : locked)
            fs::permissions(path, perms, ignored);
        locked.clear();
    }

    // Starts the game held, as the player, in a full file system when the case says so.
    void StartGame()
    {
        std::string wrapper = as_player;
        if (full)
        {
            // A file system of its own for the game's folder (in a mount namespace of the game's,
            // gone with it), filled to the last block. What the game leaves there is copied back
            // beside the test afterwards, for the checks.
            const std::string script =
                "set -e; src=$PWD; mkdir -p \"$src.orig\"; mount --bind \"$src\" \"$src.orig\"; "
                "mount -t tmpfs -o size=" +
                std::to_string(FolderBytes() + 4 * 1024 * 1024) +
                " tmpfs \"$src\"; cp -a \"$src.orig\"/. \"$src\"/; "
                "cd \"$src\"; dd if=/dev/zero of=filler bs=4096 2>/dev/null || true; "
                "set +e; \"$@\"; code=$?; rm -f filler; "
                "mkdir -p \"$src.orig/after\"; cp -a highscore CorvisseDebug.txt config "
                "\"$src.orig/after/\" 2>/dev/null; exit $code";
            WriteBytes(folder / "full.sh", script);
            wrapper =
                "unshare --mount --propagation private sh " + Quote(folder / "full.sh") + " " + as_player;
        }
        gate = std::make_unique<frame_gate_test::frame_gate_c>((folder / "gate").string());
        ASSERT_TRUE(gate->Listening());
        int width = 0, height = 0;
        ScreenSize(width, height);
        ASSERT_EQ(Shell("xdotool mousemove " + std::to_string(width / 2) + " " + std::to_string(height / 2)),
                  0);
        const std::string command = "cd " + Quote(game_folder) +
                                    " && (XDG_CONFIG_HOME=" + Quote(game_folder / "config") +
                                    " TOVRANE_MESSAGE_BOX=stderr " + HeldEnvironment(gate->Path()) + " " +
                                    wrapper + TOVRANE3D_BINARY +
                                    " > ../output.txt 2>&1 & echo $! > ../pid.txt; wait $!; echo $? > "
                                    "../exit_code.txt) &";
        ASSERT_EQ(Shell(command), 0);
    }

    // Whether the game can be given a full file system of its own (a mount namespace needs the
    // administrator's capability).
    bool CanMount()
    {
        const fs::path probe = folder / "probe";
        fs::create_directories(probe);
        const bool can =
            Shell("unshare --mount --propagation private sh -c 'mount -t tmpfs -o size=64k tmpfs " +
                  probe.string() + "' 2>/dev/null") == 0;
        fs::remove(probe);
        return can;
    }

    std::uintmax_t FolderBytes()
    {
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(game_folder))
            if (entry.is_regular_file())
                bytes += entry.file_size();
        return bytes;
    }

    bool GameEnded() { return !ReadFile(folder / "exit_code.txt").empty(); }

    // Whether a thread of the game waits to open a FIFO that nobody will ever open from the other
    // end: a hang, known at once rather than when the time runs out.
    bool WaitsForAFifo()
    {
        const std::string pid = ReadFile(folder / "pid.txt");
        const fs::path tasks = "/proc/" + pid.substr(0, pid.find('\n')) + "/task";
        std::error_code error;
        for (const auto& task : fs::directory_iterator(tasks, error))
            if (ReadFile(task.path() / "wchan") == "wait_for_partner")
                return true;
        return false;
    }

    // Lets the game go once its first frame shows; false when it ended first or none came within
    // _seconds (a hang).
    bool FirstFrame(double _seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(_seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (gate->Step(0.5))
                return gate->RunFree();
            if (GameEnded() || WaitsForAFifo())
                return false;
        }
        return false;
    }

    // The buttons of a page as shipped (the copy in the game's folder may be the damaged one).
    static std::vector<page_button_c> ShippedButtons(const std::string& _page)
    {
        return ReadPageButtons(fs::path(TOVRANE_TEST_CONTENT) / "normal" / "menu" / (_page + ".txt"));
    }

    bool MainPageShown(std::string& _why)
    {
        const screen_c screen = ReadScreen();
        if (screen.pixels.empty())
            return false;
        _why.clear();
        // A damaged page script or string table that stderr names may leave the page with some of
        // its buttons, or without captions: the game runs on and has said why.
        const bool named =
            damaged != nullptr &&
            (std::string(damaged->kind) == "script" || std::string(damaged->kind) == "string_table") &&
            OutputNames(*damaged);
        bool all = true, any = false;
        for (const page_button_c& button : ShippedButtons("main"))
        {
            std::string one;
            const bool shown = CaptionedButtonShown(screen, button, one, !named);
            all = shown && all;
            any = shown || any;
            _why += one + "\n";
        }
        return all || (named && any);
    }

    // Waits until the main page shows with every button, or the game ends.
    bool WaitForMainPageOrEnd(std::string& _why, double _seconds = 60)
    {
        return WaitFor(_seconds, [&] { return GameEnded() || WaitsForAFifo() || MainPageShown(_why); }) &&
               !GameEnded() && !WaitsForAFifo();
    }

    // The shipped page's button: the game's own copy may be the damaged file.
    bool ClickMain(const std::string& _name)
    {
        for (const page_button_c& button : ShippedButtons("main"))
            if (button.name == _name)
                return ClickPageButton(button);
        return false;
    }

    // What the game did, for a failure's message: its output, the end of its log, and where it
    // waits when it still runs.
    std::string Report()
    {
        std::string report = "\n--- stderr:\n" + Output();
        const std::string log = ReadRegular(game_folder / "CorvisseDebug.txt");
        report += "\n--- log (end):\n" + log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
        const std::string pid = ReadFile(folder / "pid.txt");
        if (!pid.empty() && !GameEnded())
        {
            const std::string id = pid.substr(0, pid.find('\n'));
            report += "\n--- still running; waits in: " + ReadFile("/proc/" + id + "/wchan");
        }
        return report;
    }

    // Whether stderr names the file (its name, whichever separator the game writes before it).
    bool OutputNames(const sweep_file_c& _file)
    {
        return Lower(Output()).find(Lower(fs::path(_file.path).filename().string())) != std::string::npos;
    }

    fs::path game_folder;
    // The file the case damaged.
    const sweep_file_c* damaged = nullptr;
    std::string as_player;
    bool full = false;
    std::vector<std::pair<fs::path, fs::perms>> locked;
    std::string stored_settings, stored_scores;
};

TEST_P(damage_sweep_test_c, EndsNamingTheFileOrRunsOnSayingSo)
{
    const sweep_file_c& file = sweep_files[GetParam().file];
    const damage_e damage = GetParam().damage;
    const std::string name = std::string(file.name) + "_" + DamageName(damage);
    const fs::path content = fs::path(TOVRANE_TEST_CONTENT) / "normal" / (file.folder ? "" : file.path);
    if (!file.written)
    {
        ASSERT_TRUE(fs::is_regular_file(content)) << content << " is not in the generated content";
    }
    ASSERT_NO_FATAL_FAILURE(StoreBefore());
    ASSERT_NO_FATAL_FAILURE(Damage(file, damage, name));
    if (IsSkipped())
        return;
    damaged = &file;
    ASSERT_NO_FATAL_FAILURE(StartGame());

    // A hang before the first frame (a FIFO opened for reading) or after it fails here, in seconds.
    bool ran_on = FirstFrame(60);
    ASSERT_TRUE(ran_on || GameEnded()) << "no frame within 60 s, or waits for a FIFO" << Report();
    std::string why;
    if (ran_on)
    {
        ran_on = WaitForMainPageOrEnd(why);
        ASSERT_TRUE(ran_on || GameEnded()) << "the menu never showed its buttons:\n" << why << Report();
    }
    std::string window;
    if (ran_on && file.stage == stage_e::high_scores)
    {
        ASSERT_TRUE(ClickMain("highscore")) << Report();
        // The table covers the menu; a click closes it and the menu comes back. The click waits
        // for the table's rows: one that comes before the table runs is the menu's.
        ASSERT_TRUE(WaitFor(60, [&] { return GameEnded() || HighScoresShown(ReadScreen()); })) << Report();
        ASSERT_FALSE(GameEnded()) << Report();
        ASSERT_EQ(Shell("xdotool click 1"), 0);
        ASSERT_TRUE(WaitForMainPageOrEnd(why)) << "no menu after the high-score table:\n" << why << Report();
    }
    if (ran_on && file.stage == stage_e::level)
    {
        ASSERT_TRUE(ClickMain("Startgame")) << Report();
        // Either the level plays, or the player is told and the menu comes back.
        bool level = false;
        ASSERT_TRUE(WaitFor(60,
                            [&]
                            {
                                if (GameEnded() || WaitsForAFifo())
                                    return true;
                                const screen_c screen = ReadScreen();
                                level = HudClockShown(screen);
                                return level || (OutputNames(file) && MainPageShown(why));
                            }))
            << "neither the level nor the menu with a word on stderr" << Report();
        ASSERT_FALSE(WaitsForAFifo()) << "waits for a FIFO" << Report();
        ran_on = !GameEnded();
        if (ran_on && level)
        {
            ASSERT_TRUE(WaitForWindow(window, 30)) << Report();
            ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
            ASSERT_TRUE(WaitForMainPageOrEnd(why)) << "no menu after Escape in the level:\n"
                                                   << why << Report();
        }
    }
    if (ran_on)
    {
        // In a file system of its own the game is the child of the shell that made it.
        if (full)
        {
            const std::string pid = ReadFile(folder / "pid.txt");
            Shell("pgrep -P " + pid.substr(0, pid.find('\n')) + " > " + Quote(folder / "child.txt"));
            const std::string child = ReadFile(folder / "child.txt");
            WriteBytes(folder / "pid.txt", child.substr(0, child.find('\n')) + "\n");
        }
        ASSERT_TRUE(WaitForWindow(window, 30)) << Report();
        ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    }
    ASSERT_TRUE(Ended(30)) << "the game did not end" << Report();
    RestoreAccess();

    const std::string output = Output();
    if (!ran_on)
    {
        // A refusal: exit code 1 with the message, naming the file.
        EXPECT_FALSE(file.first_run && damage == damage_e::missing) << "a first run was refused" << Report();
        EXPECT_EQ(ExitCode(), 1) << Report();
        EXPECT_TRUE(output.find("Can't Load Data") != std::string::npos ||
                    output.find("Can't Initialize Game Engine") != std::string::npos)
            << Report();
        EXPECT_TRUE(OutputNames(file)) << "the refusal does not name " << file.path << Report();
    }
    else
    {
        EXPECT_EQ(ExitCode(), 0) << Report();
        // Running on without a word is right only where nothing was lost: a file a first run does
        // not have, and a debug log the game made anew in full.
        const fs::path after = full ? game_folder / "after" : game_folder;
        const std::string log = ReadRegular(after / "CorvisseDebug.txt");
        const std::string closed = "App Closed Successfully\n";
        const bool log_made = log.size() >= closed.size() &&
                              log.compare(log.size() - closed.size(), closed.size(), closed) == 0;
        // An empty score table is a short one: it leaves the default rows, and held no score to lose.
        const bool silent_is_right =
            (file.first_run && (damage == damage_e::missing || (file.folder && damage == damage_e::empty))) ||
            (std::string(file.kind) == "highscore" && damage == damage_e::empty) ||
            (std::string(file.kind) == "debug_log" && log_made);
        EXPECT_TRUE(silent_is_right || OutputNames(file))
            << "ran on without a line on stderr naming " << file.path << Report();
    }

    // Scores and settings that were stored stay stored, unless the damage itself took them.
    const fs::path after = full ? game_folder / "after" : game_folder;
    const bool store_damaged = std::string(file.name) == "store" || std::string(file.name) == "store_folder";
    const bool keeps_original = damage == damage_e::unreadable || damage == damage_e::folder_read_only ||
                                damage == damage_e::folder_full;
    if (!store_damaged || keeps_original)
    {
        EXPECT_EQ(ReadRegular(after / store_path), stored_settings)
            << "the stored settings changed" << Report();
    }
    if (std::string(file.kind) != "highscore" || keeps_original)
    {
        EXPECT_EQ(ReadRegular(after / "highscore"), stored_scores) << "the stored scores changed" << Report();
    }
}

INSTANTIATE_TEST_SUITE_P(damage, damage_sweep_test_c, ::testing::ValuesIn(SelectedCases()), CaseName);
} // namespace
