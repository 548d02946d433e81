// The four levels of the game. A level's constructor is its loader: behind a loading picture with a
// progress value it loads the level scene, wraps every item as a prop, reads the location lists and
// the settings, makes the creatures and prepares the HUD. Each frame the game object turns the view
// (UpdateView) and runs the level (Process): the scene plays, the creatures and the flying eggs act
// and the level ends when the HUD's clock has run out, with the next level, a game-over picture or
// the congratulations.
//
// The four classes differ only in their table (directory, score factor, ground prop, the grass rule,
// messages and progress values, the next level); level_c holds what they share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class camera_c;
class creature_c;
class debug_log_c;
class egg_c;
class game_c;
class level_prop_c;
class null_object_c;
class renderer_c;
class scene_c;
class timer_c;

// A point on the ground plane.
struct level_point_c
{
    float x = 0.0f;
    float z = 0.0f;
};

// A start location and when it last started a chicken (timeGetTime seconds; 0 after reading).
struct level_start_c
{
    float x = 0.0f;
    float z = 0.0f;
    float lastUse = 0.0f;
};

// What tells the four levels apart.
struct level_table_c
{
    int number;
    const char* directory;
    std::uint32_t scoreFactor;
    // The prop the creatures take as the ground.
    std::uint32_t groundProp;
    // Items named "trawa..." are drawn but let rays pass.
    bool grassPassesRays;
    const char* sceneMessage;
    const char* countTitle;
    // Progress shown once the location lists are read.
    float afterLists;
    // Progress shown before each kind is made (slim flying, slim walking, fat flying, fat walking,
    // rooster); 0 shows nothing there.
    float beforeKind[5];
    // The next level's start on success; null after the last level.
    bool (game_c::*next)();
};

class level_c
{
public:
    static constexpr float degrees = 0.017453292f;
    static constexpr float default_normal_fov = 35.0f;
    static constexpr float default_sniper_fov = 10.0f;
    static constexpr float default_walking_interval = 3.0f;
    static constexpr float default_flying_interval = 2.0f;
    static constexpr std::uint32_t default_level_time = 180;
    static constexpr std::uint32_t default_level_points = 2000;
    // How long the game-over and congratulations pictures stay.
    static constexpr float end_picture_seconds = 3.0f;

    level_c(const level_c&) = delete;
    level_c& operator=(const level_c&) = delete;
    // The creatures (with their eggs) and the props go before the scene they refer to. Virtual: the
    // game holds its four levels as level_c.
    virtual ~level_c();

    // Draws one still of the picture at _time, twice (both buffers of the swap chain).
    void ShowPicture(scene_c* _picture, float _time);
    // Kind -1: the creature count (the rooster's place included); else the creatures of that kind.
    std::uint32_t CountCreatures(int _kind) const;
    // Every creature out of play and every egg reset.
    void StopCreatures();

    // _angles = (yaw, -pitch, 0) of the game object; the recoil only shifts the unused recoil point.
    void UpdateView(float _angles[3], float _recoil);
    void AimAndPick(const float _aim_point[3], const float _recoil_point[3]);
    // One frame; _fire = 1 when a shot was fired in it. Always true.
    bool Process(std::uint32_t _fire);

    // False when the file cannot be opened or is empty (the defaults then hold). A level time the
    // clock cannot show (below 0 or above its 9:59) is logged and kept out; the level does not load.
    bool ReadLevelSettings(const char* _file);
    // Whether the last settings read met a value the level cannot be played with.
    bool HasBadSettings() const { return badSettings; }
    // Reads a location list (one "x z" line a location) into _list, logging to _log; false when the
    // file cannot be opened. For level_point_c and level_start_c.
    template <class T>
    static bool ReadLocationList(debug_log_c* _log, const char* _file, const char* _header,
                                 std::vector<T>& _list);
    bool PickWalkingStart(float _out[2]);
    bool PickFlyingStart(float _out[2]);
    bool PickRoosterRoute(float _start[2], float _destination[2]);
    std::uint32_t GetScoreFactor() const { return scoreFactor; }

    // ---- For the creatures and the tests ----------------------------------------------------

    const level_table_c& GetTable() const { return table; }
    scene_c* GetScene() const { return scene.get(); }
    camera_c* GetCamera() const { return camera; }
    null_object_c* GetPickedItem() const { return pickedItem; }
    const float* GetAim() const { return aim; }
    std::uint32_t GetPropCount() const { return static_cast<std::uint32_t>(props.size()); }
    level_prop_c* GetProp(std::uint32_t _index) const { return props[_index].get(); }
    level_prop_c* GetGroundProp() const;
    timer_c* GetTimer() const { return timer.get(); }
    // The egg table the chickens fill: room for one egg per creature.
    egg_c** GetEggs() { return eggs.data(); }
    std::uint32_t& GetEggCount() { return eggCount; }
    creature_c* GetCreature(std::uint32_t _index) const { return creatures[_index].get(); }
    // Takes over a creature: into the first free place, else after the others.
    void AdoptCreature(std::unique_ptr<creature_c> _creature);

    const std::vector<level_start_c>& GetWalkingStarts() const { return walkingStarts; }
    const std::vector<level_start_c>& GetFlyingStarts() const { return flyingStarts; }
    const std::vector<level_point_c>& GetWalkingHiding() const { return walkingHiding; }
    const std::vector<level_point_c>& GetRoosterStarts() const { return roosterStarts; }
    const std::vector<level_point_c>& GetRoosterDestinations() const { return roosterDestinations; }
    float GetNormalFov() const { return normalFov; }
    float GetSniperFov() const { return sniperFov; }
    float GetWalkingInterval() const { return walkingInterval; }
    float GetFlyingInterval() const { return flyingInterval; }
    std::uint32_t GetLevelTime() const { return levelTime; }
    std::uint32_t GetLevelPoints() const { return levelPoints; }
    std::uint32_t GetScoreAtStart() const { return scoreAtStart; }
    // The progress values the loading picture showed, in order.
    const std::vector<float>& GetProgressShown() const { return progressShown; }

    // The random source of the pickers (the runtime's rand unless a test replaces it).
    void SetRandomSource(int (*_rand)()) { randomSource = _rand; }

protected:
    // Loads the level; _ok is true on success. A loading picture that cannot be loaded throws out of
    // here (the caller reports it); every other failure leaves _ok false.
    level_c(const level_table_c& _table, game_c* _game, bool& _ok, std::uint32_t _slim_flying,
            std::uint32_t _slim_walking, std::uint32_t _fat_flying, std::uint32_t _fat_walking);

private:
    void Load(bool& _ok, const std::uint32_t _counts[4]);
    void Progress(float _value);
    // Creates _count creatures of the kind; false when one cannot be made.
    bool MakeCreatures(int _kind, std::uint32_t _count);
    std::unique_ptr<creature_c> MakeCreature(int _kind);
    bool PickStart(std::vector<level_start_c>& _list, float _interval, float _out[2]);
    // The end of the level once the clock has run out.
    void EndLevel();
    // The picture for three seconds of the level clock, then released; _message when it cannot load.
    void ShowEndPicture(const char* _file, const char* _message);
    std::string FileName(const char* _name) const;

    const level_table_c& table;
    game_c* game;
    renderer_c* renderer;
    // The scene and the picture come first so that, as members go in reverse order, they go after the
    // props and creatures whatever way the level goes (the destructor keeps that order too).
    std::unique_ptr<scene_c> scene;
    std::unique_ptr<scene_c> loading;
    std::vector<std::unique_ptr<level_prop_c>> props;
    std::vector<std::unique_ptr<creature_c>> creatures;
    camera_c* camera = nullptr;
    null_object_c* pickedItem = nullptr;
    std::vector<level_start_c> walkingStarts;
    std::vector<level_point_c> walkingHiding;
    std::vector<level_start_c> flyingStarts;
    std::vector<level_point_c> roosterStarts;
    std::vector<level_point_c> roosterDestinations;
    std::unique_ptr<timer_c> timer;
    // The chickens' eggs, which the chickens own.
    std::vector<egg_c*> eggs;
    float aim[3] = {0.0f, 0.0f, 0.0f};
    std::uint32_t eggCount = 0;
    std::uint32_t creatureCount = 0;
    std::uint32_t scoreFactor;
    std::uint32_t scoreAtStart = 0;
    float normalFov = default_normal_fov;
    float sniperFov = default_sniper_fov;
    float walkingInterval = default_walking_interval;
    float flyingInterval = default_flying_interval;
    std::uint32_t levelTime = default_level_time;
    std::uint32_t levelPoints = default_level_points;
    bool badSettings = false;
    std::vector<float> progressShown;
    int (*randomSource)();
};

class first_level_c : public level_c
{
public:
    first_level_c(game_c* _game, bool& _ok, std::uint32_t _slim_flying, std::uint32_t _slim_walking,
                  std::uint32_t _fat_flying, std::uint32_t _fat_walking);
};

class second_level_c : public level_c
{
public:
    second_level_c(game_c* _game, bool& _ok, std::uint32_t _slim_flying, std::uint32_t _slim_walking,
                   std::uint32_t _fat_flying, std::uint32_t _fat_walking);
};

class third_level_c : public level_c
{
public:
    third_level_c(game_c* _game, bool& _ok, std::uint32_t _slim_flying, std::uint32_t _slim_walking,
                  std::uint32_t _fat_flying, std::uint32_t _fat_walking);
};

class fourth_level_c : public level_c
{
public:
    fourth_level_c(game_c* _game, bool& _ok, std::uint32_t _slim_flying, std::uint32_t _slim_walking,
                   std::uint32_t _fat_flying, std::uint32_t _fat_walking);
};
