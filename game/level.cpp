/*
 * Loads one level and runs it until its clock stands at 0. The constructor shows a loading picture
 * while Load brings in the scene, wraps its items as props, reads the location lists, makes the
 * creatures and reads the settings, then hands the points and the time to the HUD. During play
 * UpdateView turns the view angles into an aim and stores the scene item under it, and Process
 * gives the shot to the creature or egg whose node is that item, so a shot is judged by the latest
 * pick. When the HUD has no time left, EndLevel compares the score with the goal and goes on to
 * the next level or to the high scores. The four level classes differ here only in the table they
 * pass on.
 */
#include "game/level.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <numbers>

#include "audio/dsound_audio.h"
#include "base/file.h"
#include "base/timer.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "game/chicken.h"
#include "game/creature.h"
#include "game/debug_log.h"
#include "game/egg.h"
#include "game/game.h"
#include "game/high_score.h"
#include "game/hud.h"
#include "game/rooster.h"
#include "game/scene_object.h"
#include "game/zvk_file.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/win/win_crt.h"
#include "platform/win/win_string.h"
#include "platform/win/win_time.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
// rand() / 32767 as the pickers compute it.
constexpr float random_scale = 3.051851e-5f;
constexpr double two_pi = 6.283185307179586;
// Load compares item names with this for exactly five characters, so a prefix of another length
// needs that count changed too. The comparison is case-sensitive.
constexpr const char* grass_prefix = "trawa";

// The five numbers in braces are the progress shown before each creature kind, the rooster last. A
// 0 shows no step: here the first kind follows directly on the 0.75 shown after the lists, and the
// bar runs 0.75, 0.8, 0.85, 0.9, 0.95, 1.
const level_table_c first_table = {1,
                                   "Level1",
                                   1,
                                   5,
                                   true,
                                   "Can't Load First Level Scene\n",
                                   "First Level:\n",
                                   0.75f,
                                   {0.0f, 0.8f, 0.85f, 0.9f, 0.95f},
                                   &game_c::StartLevel2};
// Here the 0 stands in the rooster's place, so the bar goes from 0.95 straight to 1.
const level_table_c second_table = {2,
                                    "Level2",
                                    1,
                                    0,
                                    false,
                                    "Can't Load Second Level Scene\n",
                                    "Second Level:\n",
                                    0.75f,
                                    {0.8f, 0.85f, 0.9f, 0.95f, 0.0f},
                                    &game_c::StartLevel3};
const level_table_c third_table = {3,
                                   "Level3",
                                   2,
                                   0,
                                   false,
                                   "Can't Load Third Level Scene\n",
                                   "Third Level:\n",
                                   0.7f,
                                   {0.8f, 0.85f, 0.9f, 0.95f, 0.0f},
                                   &game_c::StartLevel4};
// Without a next level, success in this one leads EndLevel to the congratulations picture and the
// high scores.
const level_table_c fourth_table = {4,
                                    "Level4",
                                    3,
                                    0,
                                    false,
                                    "Can't Load Fourth Level Scene\n",
                                    "Fourth Level:\n",
                                    0.7f,
                                    {0.75f, 0.8f, 0.85f, 0.9f, 0.95f},
                                    nullptr};

// The order in which the kinds are made, and their counts' places in the constructor's list.
constexpr int kind_order[4] = {creature_c::kind_slim_fast_flying, creature_c::kind_slim_fast_walking,
                               creature_c::kind_slow_fat_flying, creature_c::kind_slow_fat_walking};

// Seconds of the Windows millisecond clock, not of the level's timer. PickStart needs only
// differences between two of these readings, so where the clock began does not matter.
float NowSeconds()
{
    return static_cast<float>(timeGetTime()) / 1000.0f;
}

// ReadLocationList is a template over the record type, and these two overloads are what lets it
// fill either kind of list.
void StoreRecord(level_point_c& _record, float _x, float _z)
{
    _record.x = _x;
    _record.z = _z;
}

void StoreRecord(level_start_c& _record, float _x, float _z)
{
    _record.x = _x;
    _record.z = _z;
    // A start that was never used counts as last used at clock time 0, so it is free once the
    // system clock has passed the interval.
    _record.lastUse = 0.0f;
}

// Loads the loading picture or the level's scene, both seen through the scene's own camera. A
// LightWave scene cut at a line's end reads as a shorter scene, down to one without any item; one
// without its camera would show nothing, so it is refused as its file.
scene_c* LoadViewedScene(const std::string& _file, renderer_c* _renderer)
{
    // The pointer owns the scene until release, so the throw for a missing camera frees it again.
    std::unique_ptr<scene_c> scene(LoadScene(_file.c_str(), _renderer));
    if (!scene->GetCurrentCamera())
        throw file_error_c(_file.c_str(), "The scene has no camera!");
    return scene.release();
}
} // namespace

// ---- Loading ---------------------------------------------------------------------------------------

level_c::level_c(const level_table_c& _table, game_c* _game, bool& _ok, std::uint32_t _slim_flying,
                 std::uint32_t _slim_walking, std::uint32_t _fat_flying, std::uint32_t _fat_walking)
    : table(_table), game(_game), renderer(_game->GetRenderer()), scoreFactor(_table.scoreFactor),
      randomSource(win::rand)
{
    // Only the last line of Load sets this to true, so each early return there reports a failed
    // load without further work.
    _ok = false;
    // Counts are 16-bit values.
    const std::uint32_t counts[4] = {_slim_flying & 0xFFFFu, _slim_walking & 0xFFFFu, _fat_flying & 0xFFFFu,
                                     _fat_walking & 0xFFFFu};
    // The extra one is the rooster. Counts of 3, 4, 2 and 1 give 11, which sizes both the egg
    // array and the creature slots.
    creatureCount = counts[0] + counts[1] + counts[2] + counts[3] + 1;

    // A loading picture that cannot be loaded throws to the caller: nothing is held yet.
    loading.reset(LoadViewedScene(FileName("loading_level_%d.lws"), renderer));
    Progress(0.0f);
    Load(_ok, counts);
}

// Joins the level's directory and a name: "Level_0%d.lws" in level 1 becomes
// "Level1\Level_01.lws". A pattern without %d ignores the number. The name alone must stay below
// 64 characters or it is cut.
std::string level_c::FileName(const char* _pattern) const
{
    char name[64];
    std::snprintf(name, sizeof(name), _pattern, table.number);
    return std::string(table.directory) + "\\" + name;
}

// The progress value doubles as the time in the loading picture's own animation, so its first
// second, from 0 to 1, is the whole bar. The loading scene must still be held when this is called.
void level_c::Progress(float _value)
{
    progressShown.push_back(_value);
    ShowPicture(loading.get(), _value);
}

void level_c::Load(bool& _ok, const std::uint32_t _counts[4])
{
    debug_log_c* log = game->GetDebugLog();
    // The array gets its full size before any creature is made, because the chickens are handed
    // its data pointer. Growing it later could move the storage and leave such a pointer dangling.
    eggs.assign(creatureCount, nullptr);

    Progress(0.1f);
    const std::string scene_file = FileName("Level_0%d.lws");
    try
    {
        scene.reset(LoadViewedScene(scene_file, renderer));
    }
    catch (const std::exception& error)
    {
        log->Print("", "%s", table.sceneMessage);
        LogFailedFile(log, error);
        return;
    }

    Progress(0.5f);
    const std::uint32_t itemCount = scene->GetItems().GetCount();
    scene->SetClipPlanes(0.5f, 400.0f);

    camera = scene->GetCurrentCamera();
    // Whatever position and rotation the scene file gave the camera, the level is played from the
    // origin. UpdateView and the sound listener's fixed position both fit this.
    camera->entity_c::GetRotation() = {0.0f, 0.0f, 0.0f};
    camera->GetPosition() = {0.0f, 0.0f, 0.0f};
    // The settings are not read yet, so this is the default angle. Process sets the angle again in
    // each frame, and the file's value takes effect there.
    camera->SetFieldOfView(normalFov * degrees);

    log->Print("", "%i Objects In Level%d File: \n", static_cast<int>(itemCount), table.number);
    // The creatures take their ground from the props: a scene without that many items cannot be
    // played.
    if (itemCount <= table.groundProp)
    {
        // groundProp is an index counted from 0, so an index of 5 needs at least six items.
        log->Print("", "Level%d File Has No Ground Object %u\n", table.number, table.groundProp);
        LogFailedFile(log, scene_file.c_str(), "The scene has no ground object!");
        return;
    }

    props.reserve(itemCount);
    // Props are kept in the order of the scene's item list, because GetGroundProp finds the ground
    // by its place in that order. Skipping an item here would shift the index.
    for (null_object_c* item = scene->GetItems().GetHead(); item;
         item = node_list_c<null_object_c>::Next(item))
    {
        bool made = false;
        props.push_back(std::make_unique<level_prop_c>(game, scene.get(), item, made));
        if (!made)
            return;
        if (table.grassPassesRays && std::strncmp(item->GetName().c_str(), grass_prefix, 5) == 0)
            item->SetEnabled(true, false);
    }

    Progress(0.6f);
    // The chain stops at the first list that cannot be read, and the level is then refused. An
    // empty file counts as read, so it passes here and is dealt with below.
    if (!ReadLocationList(log, FileName("WalkingStartingLocations.zvk").c_str(),
                          "- Reading Starting Locations For Walking Chickens: %s\n", walkingStarts) ||
        !ReadLocationList(log, FileName("FlyingStartingLocations.zvk").c_str(),
                          "- Reading Starting Locations For Flying Chickens: %s\n", flyingStarts) ||
        !ReadLocationList(log, FileName("WalkingHidingLocations.zvk").c_str(),
                          "- Reading Hiding Locations For Walking Chickens: %s\n", walkingHiding) ||
        !ReadLocationList(log, FileName("RoosterStartingPositions.zvk").c_str(),
                          "- Reading Rooster Starting Locations: %s\n", roosterStarts) ||
        !ReadLocationList(log, FileName("RoosterDestinations.zvk").c_str(),
                          "- Reading Rooster Destinations: %s\n", roosterDestinations))
        return;
    // An empty start list is a list the level may have, but its chickens then never come: the
    // player hears of it, as the level plays on without them.
    const std::uint32_t walking = _counts[1] + _counts[3], flying = _counts[0] + _counts[2];
    if (walking > 0 && walkingStarts.empty())
        TellPlayer(log, "%s: empty, no walking chicken comes in level %d\n",
                   FileName("WalkingStartingLocations.zvk").c_str(), table.number);
    if (flying > 0 && flyingStarts.empty())
        TellPlayer(log, "%s: empty, no flying chicken comes in level %d\n",
                   FileName("FlyingStartingLocations.zvk").c_str(), table.number);

    Progress(table.afterLists);
    // Makes empty slots, which AdoptCreature fills from the front. The creatures therefore stand
    // in the order of kind_order, with the rooster last.
    creatures.resize(creatureCount);

    for (int k = 0; k < 4; ++k)
    {
        if (table.beforeKind[k] > 0.0f)
            Progress(table.beforeKind[k]);
        if (!MakeCreatures(kind_order[k], _counts[k]))
            return;
    }

    if (table.beforeKind[4] > 0.0f)
        Progress(table.beforeKind[4]);
    // PickRoosterRoute pairs start i with destination i. With three starts and two destinations
    // the third start would lead nowhere, so the level is refused; spare destinations do no harm.
    if (roosterStarts.size() > roosterDestinations.size())
        return;
    // The rooster is optional: without locations the level still loads. creatureCount keeps its
    // place for it all the same.
    if (roosterStarts.empty() || roosterDestinations.empty())
        log->Print("", "Can't Init Rooster, Not Enuff Locations\n");
    else if (!MakeCreatures(creature_c::kind_rooster, 1))
        return;

    Progress(1.0f);
    // Process and ShowEndPicture read this timer without testing it, so it must exist before the
    // level is run.
    timer = std::make_unique<timer_c>();

    log->Print(
        "",
        "%s  - %i SlimFastFlying\n  - %i SlimFastWalking\n  - %i SlowFatFlying\n  - %i SlowFatWalking\n"
        "  - %i Rooster\n",
        table.countTitle, static_cast<int>(CountCreatures(creature_c::kind_slim_fast_flying)),
        static_cast<int>(CountCreatures(creature_c::kind_slim_fast_walking)),
        static_cast<int>(CountCreatures(creature_c::kind_slow_fat_flying)),
        static_cast<int>(CountCreatures(creature_c::kind_slow_fat_walking)),
        static_cast<int>(CountCreatures(creature_c::kind_rooster)));

    // The result is not tested, because false also covers a missing or empty file, with which the
    // level may be played. Only badSettings refuses the level.
    ReadLevelSettings(FileName("Settings.zvk").c_str());
    if (badSettings)
        return;

    if (hud_c* hud = game->GetHud())
    {
        // The settings must have been read by now, as they supply both values. The score is read
        // back only after StartLevel, which has been told to clear it, so scoreAtStart is the base
        // that EndLevel measures from.
        hud->StartLevel(levelPoints, levelTime, 1);
        hud->SetUziAvailable(0, 1);
        scoreAtStart = hud->GetScore();
    }

    // The picture is dropped only on success; after a failed load it goes with the level object.
    // Progress must not be called from here on.
    loading.reset();
    _ok = true;
}

// Stops at the first creature that cannot be made. Those made before it stay in their slots and
// are freed with the level.
bool level_c::MakeCreatures(int _kind, std::uint32_t _count)
{
    for (std::uint32_t i = 0; i < _count; ++i)
    {
        std::unique_ptr<creature_c> creature = MakeCreature(_kind);
        if (!creature)
        {
            game->GetDebugLog()->Print("", "Can't Create Creature Of Kind %i\n", _kind);
            return false;
        }
        AdoptCreature(std::move(creature));
    }
    return true;
}

// Returns null for an unknown kind and for a creature whose constructor reported a failure. The
// four chicken kinds are given the shared egg array and its count; the rooster gets neither.
std::unique_ptr<creature_c> level_c::MakeCreature(int _kind)
{
    bool made = false;
    std::unique_ptr<creature_c> creature;
    // Not null while Load runs: the item count was checked against the index and a prop was made
    // for each item before the first creature.
    level_prop_c* groundProp = GetGroundProp();
    const char* directory = table.directory;
    switch (_kind)
    {
    case creature_c::kind_slim_fast_flying:
        creature = std::make_unique<slim_fast_flying_chicken_c>(game, this, scene.get(), groundProp,
                                                                directory, eggs.data(), eggCount, made);
        break;
    case creature_c::kind_slim_fast_walking:
        creature = std::make_unique<slim_fast_walking_chicken_c>(game, this, scene.get(), groundProp,
                                                                 directory, eggs.data(), eggCount, made);
        break;
    case creature_c::kind_slow_fat_flying:
        creature = std::make_unique<slow_fat_flying_chicken_c>(game, this, scene.get(), groundProp, directory,
                                                               eggs.data(), eggCount, made);
        break;
    case creature_c::kind_slow_fat_walking:
        creature = std::make_unique<slow_fat_walking_chicken_c>(game, this, scene.get(), groundProp,
                                                                directory, eggs.data(), eggCount, made);
        break;
    case creature_c::kind_rooster:
        creature = std::make_unique<rooster_c>(game, this, scene.get(), groundProp, directory, made);
        break;
    default:
        return nullptr;
    }
    // Whatever it made goes with it; a creature missing a part is never run.
    if (!made)
        return nullptr;
    return creature;
}

// Takes ownership and uses the first empty slot. Load has made enough slots for its own creatures,
// so only a creature beyond those is appended. Appending can move the vector's storage, so it must
// not happen while a loop such as the one in Process is walking the creatures.
void level_c::AdoptCreature(std::unique_ptr<creature_c> _creature)
{
    for (std::unique_ptr<creature_c>& slot : creatures)
        if (!slot)
        {
            slot = std::move(_creature);
            return;
        }
    creatures.push_back(std::move(_creature));
}

level_c::~level_c()
{
    // The creatures own their eggs; both refer to items of the scene.
    creatures.clear();
    // This array holds plain pointers, so clearing it frees no egg; it only drops pointers to eggs
    // that went with the creatures. The props follow and the scene comes after them, since the
    // props were built on its items.
    eggs.clear();
    props.clear();
    scene.reset();
    loading.reset();
    timer.reset();
}

// Null until Load has made enough props to reach the index.
level_prop_c* level_c::GetGroundProp() const
{
    return table.groundProp < props.size() ? props[table.groundProp].get() : nullptr;
}

// ---- Data files ------------------------------------------------------------------------------------

template <class T>
bool level_c::ReadLocationList(debug_log_c* _log, const char* _file, const char* _header,
                               std::vector<T>& _list)
{
    // The lines are all checked before any is stored, so a damaged file leaves the list empty
    // rather than half filled. False means that the file could not be read or holds a bad line;
    // true with an empty list means an empty file.
    _log->Print("", _header, _file);
    _list.clear();
    std::vector<std::string> lines;
    std::string why;
    if (!ReadZvkLines(_file, lines, why))
    {
        _log->Print("", "Can't Open Location File: %s\n", _file);
        LogFailedFile(_log, _file, why.c_str());
        return false;
    }
    if (lines.empty())
        return true;
    // Every line is a location: a line that is not one, or a last line cut inside its location,
    // is a damaged list, which would put chickens where the file never said.
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // Only the last line can lack its line end, and then it may have been cut inside a number:
        // "-4" could be the start of "-40". Such a line is checked with the flag set and, if
        // refused, reported as a cut file instead of by its number, which counts from 1.
        const bool last = i + 1 == lines.size();
        if (!ZvkLocationLine(lines[i].c_str(), last && !ZvkLineEnded(lines[i])))
        {
            const std::string reason = last && !ZvkLineEnded(lines[i])
                                           ? std::string(zvk_cut_file)
                                           : "Line " + std::to_string(i + 1) + " is not a location!";
            _log->Print("", "Can't Read Location File: %s\n", _file);
            LogFailedFile(_log, _file, reason.c_str());
            return false;
        }
    }
    _log->Print("", "  - Number Of Locations: %i\n", static_cast<int>(lines.size()));
    _list.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const char* line = lines[i].c_str();
        // atof stops at the end of the first number, which is x. z comes from the same reader that
        // fetches the value behind the key in a settings line.
        const float x = static_cast<float>(win::atof(line));
        float z = 0.0f;
        ZvkReadFloat(line, z);
        StoreRecord(_list[i], x, z);
        _log->Print("", "    - %f, %f\n", static_cast<double>(x), static_cast<double>(z));
    }
    _log->Print("", "  - Done\n");
    return true;
}

// The template's body is in this source file, so other sources can link only to the record types
// listed here. A third type needs its own line and a StoreRecord overload above.
template bool level_c::ReadLocationList(debug_log_c*, const char*, const char*, std::vector<level_point_c>&);
template bool level_c::ReadLocationList(debug_log_c*, const char*, const char*, std::vector<level_start_c>&);

// True means that lines were found and gone through, not that they were good: a bad time or a cut
// last line still returns true with badSettings set. A caller must look at badSettings in either
// case.
bool level_c::ReadLevelSettings(const char* _file)
{
    debug_log_c* log = game->GetDebugLog();
    badSettings = false;
    std::vector<std::string> lines;
    std::string why;
    if (!ReadZvkLines(_file, lines, why) || lines.empty())
    {
        // Without the file the level plays with the defaults, and the player is told so; a file
        // that is there but cannot be read as text is damaged, and the level does not load.
        const bool missing = why == zvk_missing_file;
        // Three cases meet here. A reason other than a missing file means damage and refuses the
        // level; a missing file, or one read without error but holding no lines, leaves the
        // defaults in force.
        if (!why.empty() && !missing)
        {
            log->Print("", "Can't Read Level Settings: %s\n", _file);
            LogFailedFile(log, _file, why.c_str());
            badSettings = true;
        }
        else
        {
            log->Print("", "No Level Settings In %s, Playing With The Defaults\n", _file);
            std::fprintf(stderr, "%s: %s, playing level %d with the default settings\n", _file,
                         missing ? "missing" : "empty", table.number);
        }
        return false;
    }
    for (std::string& text : lines)
    {
        char* line = text.data();
        // The keys below are in lower case, so lowering the line first makes the file's spelling
        // of them free. It is done in place, and the check of the last line sees the lowered text
        // too.
        _strlwr(line);
        float real = 0.0f;
        int whole = 0;
        bool read = false;
        if (ZvkKeyMatches(line, "normalfov"))
        {
            // The field is assigned inside the argument of the log call, here and in the three
            // branches below, so removing the Print would lose the setting. A value that cannot be
            // read leaves the default, and a key given twice takes the later value.
            if ((read = ZvkReadFloat(line, real)))
                log->Print("", "- NormalFOV: %f\n", static_cast<double>(normalFov = real));
        }
        else if (ZvkKeyMatches(line, "sniperfov"))
        {
            if ((read = ZvkReadFloat(line, real)))
                log->Print("", "- SniperFOV: %f\n", static_cast<double>(sniperFov = real));
        }
        else if (ZvkKeyMatches(line, "timebetweenstartingwalkingchickens"))
        {
            if ((read = ZvkReadFloat(line, real)))
                log->Print("", "- TimeBetweenStartingWalkingChickens: %f\n",
                           static_cast<double>(walkingInterval = real));
        }
        else if (ZvkKeyMatches(line, "timebetweenstartingflyingchickens"))
        {
            if ((read = ZvkReadFloat(line, real)))
                log->Print("", "- TimeBetweenStartingFlyingChickens: %f\n",
                           static_cast<double>(flyingInterval = real));
        }
        else if (ZvkKeyMatches(line, "leveltime"))
        {
            if ((read = ZvkReadInt(line, whole)))
            {
                log->Print("", "- LevelTime: %i\n", whole);
                // A time beyond the clock's digits would show as 00:00 or 9:59 while the level
                // went on, and from about 2^24 s the clock would not move at all.
                if (whole < 0 || whole > hud_c::max_shown_seconds)
                {
                    // With a limit of 599, which the clock shows as 9:59, a time of 600 is
                    // refused. The loop still goes on, so other faults in the file are logged in
                    // the same run.
                    log->Print("", "LevelTime %i Is Not A Time The Clock Can Show (0 To %i): %s\n", whole,
                               hud_c::max_shown_seconds, _file);
                    LogFailedFile(log, _file, "LevelTime is not a time the clock can show!");
                    badSettings = true;
                }
                else
                {
                    levelTime = static_cast<std::uint32_t>(whole);
                }
            }
        }
        else if (ZvkKeyMatches(line, "levelpoints"))
        {
            if ((read = ZvkReadInt(line, whole)))
            {
                levelPoints = static_cast<std::uint32_t>(whole);
                log->Print("", "- LevelPoints: %i\n", whole);
            }
        }
        // A last line cut short lost its key or its value: which setting it held is not known.
        if (&text == &lines.back() && !ZvkLastSettingWhole(text, read))
        {
            log->Print("", "Can't Read Level Settings: %s\n", _file);
            LogFailedFile(log, _file, zvk_cut_file);
            badSettings = true;
        }
    }
    return true;
}

// ---- Start pickers ---------------------------------------------------------------------------------

bool level_c::PickStart(std::vector<level_start_c>& _list, float _interval, float _out[2])
{
    const std::size_t count = _list.size();
    // Also keeps the search below from indexing an empty list.
    if (count == 0)
        return false;
    // A random place to begin the search. With 8 starts, a draw of 16384 gives about 4.0001 and so
    // index 4. The largest draw, 32767, scales to 1 and gives 8, one past the end; the first loop
    // then does nothing and the second covers the whole list.
    const auto first = static_cast<std::size_t>(static_cast<float>(randomSource()) * random_scale *
                                                static_cast<float>(count));
    const float now = NowSeconds();
    // The interval must be exceeded, not just reached, before a start is used again. This keeps
    // two chickens from coming out of one place at nearly the same time.
    auto usable = [&](std::size_t _i) { return now - _list[_i].lastUse > _interval; };
    std::size_t found = count;
    for (std::size_t i = first; i < count && found == count; ++i)
        if (usable(i))
            found = i;
    // Wraps round to the starts before the random one. Beginning at 4 of 8, the order tried is 4
    // to 7 and then 0 to 3, so a free start is found if there is one.
    for (std::size_t i = 0; i < first && i < count && found == count; ++i)
        if (usable(i))
            found = i;
    // Every start was used too recently. _out is left untouched, so the caller must not read it
    // after false.
    if (found == count)
        return false;
    _out[0] = _list[found].x;
    _out[1] = _list[found].z;
    // Marks the start as taken, which is what makes the next call pass over it until the interval
    // is over.
    _list[found].lastUse = now;
    return true;
}

// The walking and flying lists have their own intervals and times of last use, so a walking
// chicken never blocks a flying start.
bool level_c::PickWalkingStart(float _out[2])
{
    return PickStart(walkingStarts, walkingInterval, _out);
}

bool level_c::PickFlyingStart(float _out[2])
{
    return PickStart(flyingStarts, flyingInterval, _out);
}

bool level_c::PickRoosterRoute(float _start[2], float _destination[2])
{
    const std::size_t count = roosterStarts.size();
    // Needs a destination for each start, because the one index below serves both lists.
    if (count == 0 || roosterDestinations.size() < count)
        return false;
    auto i = static_cast<std::size_t>(static_cast<float>(randomSource()) * random_scale *
                                      static_cast<float>(count));
    // The largest random draw gives an index equal to count, so it is brought back to the last
    // route.
    if (i >= count)
        i = count - 1;
    _start[0] = roosterStarts[i].x;
    _start[1] = roosterStarts[i].z;
    _destination[0] = roosterDestinations[i].x;
    _destination[1] = roosterDestinations[i].z;
    return true;
}

// ---- Pictures and creatures ------------------------------------------------------------------------

void level_c::ShowPicture(scene_c* _picture, float _time)
{
    // Each pass clears, draws and presents, so the same picture goes into two presented frames in
    // a row. The time must be set before Prepare and Draw, or they would work on the previous
    // moment.
    for (int pass = 0; pass < 2; ++pass)
    {
        renderer->Clear(vector3_c{0.0f, 0.0f, 0.0f}, 0, true, true, true, false);
        renderer->BeginScene();
        renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        _picture->SetTime(_time, true);
        _picture->Prepare();
        _picture->Draw();
        renderer->EndScene();
        renderer->Present();
    }
}

// -1 asks for the planned number, with the rooster counted even if none was made. For a kind, the
// filled slots are counted, whether or not the creature is active at the moment.
std::uint32_t level_c::CountCreatures(int _kind) const
{
    if (_kind == -1)
        return creatureCount;
    std::uint32_t count = 0;
    for (const auto& creature : creatures)
        if (creature && creature->GetKind() == _kind)
            ++count;
    return count;
}

// Puts the creatures and eggs at rest without freeing them. Slots and egg pointers may be null,
// and the egg loop is held to both the count and the array's size.
void level_c::StopCreatures()
{
    for (const auto& creature : creatures)
        if (creature)
            creature->Deactivate();
    for (std::uint32_t i = 0; i < eggCount && i < eggs.size(); ++i)
        if (eggs[i])
            eggs[i]->Reset();
}

// ---- View and aim ----------------------------------------------------------------------------------

void level_c::UpdateView(float _angles[3], float _recoil)
{
    const vector3_c& at = camera->GetPosition();
    const D3DXVECTOR3 forward(0.0f, 0.0f, 1.0f);
    // With row vectors the point (0, 0, 1) is moved to the camera, then pitched, then turned.
    // _angles[0] is the yaw and _angles[1] the pitch, in radians. A yaw of 0.5 gives about (0.48,
    // 0, 0.88); a pitch of 0.1 gives about (0, -0.10, 0.995), so a positive pitch looks down.
    // Moving before turning is harmless only because the camera stands at the origin.
    auto look = [&](float _out[3])
    {
        D3DXMATRIX pitch, yaw, turn, move, view;
        D3DXMatrixRotationX(&pitch, _angles[1]);
        D3DXMatrixRotationY(&yaw, _angles[0]);
        D3DXMatrixMultiply(&turn, &pitch, &yaw);
        D3DXMatrixTranslation(&move, at.x, at.y, at.z);
        D3DXMatrixMultiply(&view, &move, &turn);
        D3DXVECTOR4 point{};
        D3DXVec3Transform(&point, &forward, &view);
        _out[0] = point.x;
        _out[1] = point.y;
        _out[2] = point.z;
    };
    float aimPoint[3];
    look(aimPoint);
    // The recoil is added after the aim point has been taken, so this call still aims without it.
    // It goes into the caller's own array and stays there for later calls.
    _angles[1] += _recoil;
    float recoilPoint[3];
    look(recoilPoint);
    AimAndPick(aimPoint, recoilPoint);
}

void level_c::AimAndPick(const float _aim_point[3], const float _recoil_point[3])
{
    const vector3_c origin = camera->GetPosition();
    vector3_c direction{};
    SubtractVector3(direction, vector3_c{_aim_point[0], _aim_point[1], _aim_point[2]}, origin);
    aim[0] = direction.x;
    aim[1] = direction.y;
    aim[2] = direction.z;

    const float length = std::sqrt(aim[0] * aim[0] + aim[1] * aim[1] + aim[2] * aim[2]);
    // atan2 undoes the yaw with its sign reversed: an aim of (0.48, 0, 0.88), from a yaw of 0.5,
    // gives a heading of -0.5. The elevation is the reversed pitch in the same way. The camera's
    // rotation takes both in this sense.
    const float heading = -std::atan2(aim[0], aim[2]);
    // An aim of zero length would divide by zero, so it counts as level.
    const float elevation = length > 0.0f ? std::asin(aim[1] / length) : 0.0f;

    hud_c* hud = game->GetHud();
    if (hud)
        hud->SetRadarHeading(heading);
    camera->entity_c::GetRotation() = {heading, elevation, 0.0f};
    if (hud)
    {
        // The heading lies between -pi and pi, so this angle is always positive: a heading of -0.5
        // gives about 6.78.
        const float light[3] = {static_cast<float>(two_pi - heading), 0.0f, 0.0f};
        hud->SetLightRotation(light);
    }

    // x and y are reversed for the pick while z is kept, so an aim of (0.48, 0, 0.88) is tested
    // along (-0.48, 0, 0.88). The signs here and those of the heading and elevation belong
    // together; changing one set alone would make shots miss what the crosshair covers.
    ray_c ray{origin, {-aim[0], -aim[1], aim[2]}};
    NormalizeVector3(ray.direction);
    try
    {
        float distance = 0.0f;
        vector3_c hit{};
        // If Pick throws, the assignment does not take place and pickedItem keeps its former
        // value. The failure is logged and the frame goes on.
        pickedItem = scene->Pick(distance, hit, ray, 1, 1, FLT_MAX);
    }
    catch (const std::exception&)
    {
        game->GetDebugLog()->Print("", "Can't Find Intersection");
    }

    if (dsound_audio_c* audio = game->GetAudio())
        audio->SetListenerPosition(vector3_c{0.0f, 0.0f, 0.0f});
}

// ---- The frame and the end -------------------------------------------------------------------------

bool level_c::Process(std::uint32_t _fire)
{
    hud_c* hud = game->GetHud();
    // The HUD starts a level with its clock stopped, so the time spent loading is not counted.
    // Starting it again in later frames changes nothing.
    if (hud)
        hud->StartClock();
    const bool sniper = hud && hud->GetWeapon() == hud_c::weapon_sniper_rifle;
    // Set in each frame, so changing to or from the sniper rifle changes the zoom at once. Without
    // a HUD the normal angle is used.
    camera->SetFieldOfView((sniper ? sniperFov : normalFov) * degrees);

    // The scene's animation is set first, the creatures and eggs then act on it, and Prepare and
    // Draw come last so that the picture shows their changes.
    scene->SetTime(static_cast<float>(timer->GetSeconds()), true);

    for (const auto& creature : creatures)
    {
        if (!creature)
            continue;
        // All creatures are updated, but only the one under the aim learns of the shot; the others
        // get 0 for both values.
        const bool targeted = creature->GetNode() == pickedItem;
        creature->Update(targeted ? 1 : 0, targeted ? static_cast<std::int32_t>(_fire) : 0);
    }
    for (std::uint32_t i = 0; i < eggCount && i < eggs.size(); ++i)
    {
        egg_c* egg = eggs[i];
        if (!egg || !egg->IsActive())
            continue;
        // _fire comes first so that no model is looked up without a shot, and the model is tested
        // before its node is asked for.
        const bool shot = _fire != 0 && egg->GetEggModel() && egg->GetEggModel()->GetNode() == pickedItem;
        egg->Update(shot);
    }

    scene->Prepare();
    scene->Draw();

    // Tested after drawing and as the last step of the frame, since EndLevel may hold the picture
    // for a while or start another level.
    if (hud && hud->GetTimeLeft() == 0)
        EndLevel();
    return true;
}

// Needs a HUD and does not test for one; Process calls it only when there is one.
void level_c::EndLevel()
{
    hud_c* hud = game->GetHud();
    StopCreatures();
    hud->StopSounds();
    // Read before anything else is started, because a level that loads clears the HUD's score.
    const std::uint32_t score = hud->GetScore();
    // Reaching the goal exactly is enough: with 300 points to make and a base of 0, a score of 300
    // succeeds and 299 fails.
    const bool success = score >= levelPoints + scoreAtStart;
    high_score_c* highScore = game->GetHighScore();

    if (!success)
    {
        // The picture is shown to its end before the high scores are entered. If it cannot be
        // loaded, that is logged and the high scores follow at once.
        ShowEndPicture("Hud\\gameover.lws", "Can't Load GameOver Pic\n");
        if (highScore)
            highScore->SetPendingScore(score);
        game->EnterHighScore();
        return;
    }
    if (table.next)
    {
        // The score must be handed over before the next line loads a level, which would reset it.
        if (highScore)
            highScore->SetPendingScore(score);
        // A next level that cannot be loaded ends the game here rather than leaving this level
        // ending again every frame.
        if (!(game->*table.next)())
            game->EnterHighScore();
        return;
    }
    ShowEndPicture("Hud\\gratulacje.lws", "Can't Load Congratulations Pic\n");
    if (highScore)
        highScore->SetPendingScore(score);
    game->EnterHighScore();
}

// Does not return until the picture has been shown for end_picture_seconds, so no level frame runs
// meanwhile. The scene is freed on return.
void level_c::ShowEndPicture(const char* _file, const char* _message)
{
    std::unique_ptr<scene_c> picture;
    try
    {
        picture.reset(LoadScene(_file, renderer));
    }
    catch (const std::exception& error)
    {
        game->GetDebugLog()->Print("", "%s", _message);
        LogFailedFile(game->GetDebugLog(), error, _file);
        return;
    }
    // The level's timer is already running, so its value now is taken off and the picture's
    // animation begins at 0.
    const double start = timer->GetSeconds();
    for (double shown = 0.0; shown < end_picture_seconds; shown = timer->GetSeconds() - start)
        ShowPicture(picture.get(), static_cast<float>(shown));
}

// ---- The four levels -------------------------------------------------------------------------------

first_level_c::first_level_c(game_c* _game, bool& _ok, std::uint32_t _slim_flying,
                             std::uint32_t _slim_walking, std::uint32_t _fat_flying,
                             std::uint32_t _fat_walking)
    : level_c(first_table, _game, _ok, _slim_flying, _slim_walking, _fat_flying, _fat_walking)
{
}

// As in the other three, all the work is in the base constructor. The counts must keep their
// order, because Load matches them by position with kind_order.
second_level_c::second_level_c(game_c* _game, bool& _ok, std::uint32_t _slim_flying,
                               std::uint32_t _slim_walking, std::uint32_t _fat_flying,
                               std::uint32_t _fat_walking)
    : level_c(second_table, _game, _ok, _slim_flying, _slim_walking, _fat_flying, _fat_walking)
{
}

third_level_c::third_level_c(game_c* _game, bool& _ok, std::uint32_t _slim_flying,
                             std::uint32_t _slim_walking, std::uint32_t _fat_flying,
                             std::uint32_t _fat_walking)
    : level_c(third_table, _game, _ok, _slim_flying, _slim_walking, _fat_flying, _fat_walking)
{
}

fourth_level_c::fourth_level_c(game_c* _game, bool& _ok, std::uint32_t _slim_flying,
                               std::uint32_t _slim_walking, std::uint32_t _fat_flying,
                               std::uint32_t _fat_walking)
    : level_c(fourth_table, _game, _ok, _slim_flying, _slim_walking, _fat_flying, _fat_walking)
{
}
