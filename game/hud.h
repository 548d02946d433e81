// The player's heads-up display and the owner of the three weapons. Everything it shows is a model
// in a small scene of its own named "HUD", drawn over the level without depth testing: a model is
// shown by moving it in front of the HUD camera and hidden by parking it far below. The HUD keeps
// the score, the points still needed, the level clock, the popup of the last credited points, the
// shotgun's shells, the radar and the ten broken-egg splats, and the weapon state: the weapon in
// hand, the fire gate, the shotgun's reload and the four weapon sounds. It never tests shots against
// creatures; a creature that is hit credits its points with AddPoints.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class broken_egg_c;
class game_c;
class light_c;
class sample_c;
class scene_c;
class scene_object_c;
class timer_c;

class hud_c
{
public:
    // Weapon codes: the low three bits of the weapon flags; at most one is set.
    static constexpr std::uint16_t weapon_shotgun = 1;
    static constexpr std::uint16_t weapon_sniper_rifle = 2;
    static constexpr std::uint16_t weapon_uzi = 4;
    static constexpr std::uint16_t weapon_bits = 7;

    static constexpr int digit_count = 10;
    // Digit places, left to right within each display.
    static constexpr int score_places = 6;
    static constexpr int needed_places = 6;
    static constexpr int clock_places = 4;
    static constexpr int popup_places = 3;
    static constexpr int first_score_place = 0;
    static constexpr int first_needed_place = first_score_place + score_places;
    static constexpr int first_clock_place = first_needed_place + needed_places;
    static constexpr int first_popup_place = first_clock_place + clock_places;
    static constexpr int place_count = first_popup_place + popup_places;

    static constexpr int shell_count = 6;
    static constexpr int radar_capacity = 64;
    static constexpr int splat_count = 10;

    // The largest values the digit places can show: six digits of points, three of a single
    // credit and a clock below ten minutes.
    static constexpr std::uint32_t max_shown_points = 999999;
    static constexpr std::uint32_t max_shown_credit = 999;
    static constexpr int max_shown_seconds = 599;

    // Hidden models wait here, below the view.
    static constexpr float parked_y = -2000.0f;
    static constexpr float parked_shell_y = -1000.0f;
    // How long the popup of the last credited points stays, in seconds.
    static constexpr float popup_seconds = 1.5f;

    // Reads "hud\settings.zvk", builds the HUD scene with its camera and light, loads every model,
    // the five weapon scenes, the splats and the four sounds, and takes the shotgun. _ok is false
    // when anything but a sound is missing (or the sound system fails).
    hud_c(game_c* _game, bool& _ok);
    hud_c(const hud_c&) = delete;
    hud_c& operator=(const hud_c&) = delete;
    ~hud_c();

    // One frame in a level: the fire gate and the reload, the layout of every model, the splats,
    // then the weapon scene and the HUD scene are drawn. Returns 1.
    std::uint32_t Process();
    // A shot of the weapon in hand; nothing when the weapon may not fire. Returns 1.
    std::uint32_t Fire();
    // The left button is released: the uzi stops.
    void StopFiring();
    std::uint32_t CanFire() const { return canFire; }
    int GetWeapon() const { return weaponFlags & weapon_bits; }
    // Shotgun, sniper rifle, the uzi where the level has made it available, and round again; the
    // new weapon may fire at once.
    void NextWeapon();
    bool SelectShotgun(bool _on);
    bool SelectSniper(bool _on);
    bool SelectUzi(bool _on);
    // With _reset = 1 the shotgun is taken first.
    void SetUziAvailable(std::uint32_t _available, std::uint32_t _reset);

    // A level begins with a stopped clock of _seconds, _points_needed to reach, six shells, and the
    // score cleared when _reset_score is 1.
    void StartLevel(std::uint32_t _points_needed, std::uint32_t _seconds, std::uint32_t _reset_score);
    void StartClock() { clockRunning = 1; }
    // Whole seconds left; a time beyond the range of int reads as its largest.
    int GetTimeLeft() const;
    std::uint32_t GetScore() const { return score; }
    // Credits the whole part of the absolute value: the score grows, the points still needed shrink
    // (to 0 at least), and the popup shows the amount.
    void AddPoints(float _points);
    // An egg hit takes seconds off the clock, down to 0.
    void SubtractTime(std::uint32_t _seconds);
    // A splat starts at the HUD position (x, y) unless all ten are on screen.
    void ShowBrokenEgg(float _x, float _y);
    // End of a level: every weapon sound stops.
    void StopSounds();

    void ClearRadar() { radarPointCount = 0; }
    // A world point (x, z) for this frame's radar; beyond 64 points are dropped.
    void AddRadarPoint(float _x, float _z);
    void SetRadarHeading(float _radians) { radarHeading = _radians; }
    void SetLightRotation(const float _rotation[3]);

    // ---- Read by the game's other parts and by tests -----------------------------------------

    scene_c* GetScene() const { return hudScene.get(); }
    light_c* GetPlayerLight() const { return playerLight; }
    std::uint32_t GetPointsNeeded() const { return pointsNeeded; }
    std::uint32_t GetLastPoints() const { return lastPoints; }
    float GetExactTimeLeft() const { return timeLeft; }
    int GetShells() const { return shells; }
    bool IsReloading() const { return reloading != 0; }
    bool IsClockRunning() const { return clockRunning != 0; }
    bool IsUziAvailable() const { return uziAvailable != 0; }
    float GetTimeBetweenShots() const { return timeBetweenShots; }
    float GetReloadTime() const { return reloadTime; }
    std::uint32_t GetRadarPointCount() const { return radarPointCount; }
    scene_object_c* GetDigit(int _place, int _digit) const { return digits[_place][_digit].get(); }
    scene_object_c* GetColon() const { return colon.get(); }
    scene_object_c* GetClockFace() const { return clockFace.get(); }
    scene_object_c* GetCrosshair() const { return crosshair.get(); }
    scene_object_c* GetScope() const { return scope.get(); }
    scene_object_c* GetRadar() const { return radar.get(); }
    scene_object_c* GetLoadedShell(int _slot) const { return loadedShells[_slot].get(); }
    scene_object_c* GetSpentShell(int _slot) const { return spentShells[_slot].get(); }
    scene_object_c* GetRadarBlip(int _index) const { return radarBlips[_index].get(); }
    broken_egg_c* GetSplat(int _index) const { return splats[_index].get(); }
    // The weapon scene drawn now: the shotgun's idle, shot or reload scene, the uzi's idle or firing
    // scene.
    scene_c* GetShotgunScene() const { return shotgunCurrent; }
    scene_c* GetUziScene() const { return uziCurrent; }
    scene_c* GetShotgunIdle() const { return shotgunIdle.get(); }
    scene_c* GetShotgunShot() const { return shotgunShot.get(); }
    scene_c* GetShotgunReload() const { return shotgunReload.get(); }
    scene_c* GetUziIdle() const { return uziIdle.get(); }
    scene_c* GetUziFiring() const { return uziFiring.get(); }
    sample_c* GetShotgunSound() const { return shotgunSound.get(); }
    sample_c* GetUziSound() const { return uziSound.get(); }
    sample_c* GetReloadSound() const { return reloadSound.get(); }
    sample_c* GetSniperSound() const { return sniperSound.get(); }

private:
    bool ReadSettings();
    bool BuildScene();
    // A model of the HUD scene; null (logged by the loader) when it cannot be loaded.
    std::unique_ptr<scene_object_c> LoadModel(const char* _file_name);
    bool LoadPlace(int _place, const char* _pattern);
    // The shotgun and the uzi: the crosshair in front of the camera and the weapon's bit set, or
    // the crosshair parked and no weapon; false without the weapon's scene or the crosshair.
    bool SelectWithCrosshair(const scene_c* _weapon_scene, std::uint16_t _weapon, bool _on);
    // Every radar blip and digit goes below the view, the shells a little higher.
    void ParkModels();
    // Puts every model of the current values in front of the camera.
    void UpdateLayout();
    void AdvanceClock(float _now);
    void PlaceRadarBlips();
    void ShowDigit(int _place, std::uint32_t _digit, float _x, float _y, float _z, float _scale);
    void PlaceModel(scene_object_c& _model, float _x, float _y, float _z, float _scale);
    void DrawScene(scene_c* _scene, float _now);
    float Now() const;

    using model_t = std::unique_ptr<scene_object_c>;

    game_c* game;
    // Everything the HUD holds goes with it, in the members' reverse order: the HUD scene is
    // declared before the models and splats, whose items belong to it, so that it goes after them.
    std::unique_ptr<scene_c> hudScene;
    model_t crosshair;
    model_t scope;
    // The weapon scenes stand alone; the current ones point at one of them.
    std::unique_ptr<scene_c> shotgunIdle;
    std::unique_ptr<scene_c> shotgunShot;
    std::unique_ptr<scene_c> shotgunReload;
    std::unique_ptr<scene_c> uziIdle;
    std::unique_ptr<scene_c> uziFiring;
    scene_c* shotgunCurrent = nullptr;
    scene_c* uziCurrent = nullptr;
    std::unique_ptr<sample_c> shotgunSound;
    std::unique_ptr<sample_c> uziSound;
    std::unique_ptr<sample_c> reloadSound;
    std::unique_ptr<sample_c> sniperSound;
    std::array<std::array<model_t, digit_count>, place_count> digits;
    model_t colon;
    model_t clockFace;
    std::array<model_t, shell_count> loadedShells;
    std::array<model_t, shell_count> spentShells;
    model_t radar;
    std::array<model_t, radar_capacity> radarBlips;
    std::array<std::unique_ptr<broken_egg_c>, splat_count> splats;
    std::uint32_t radarPointCount = 0;
    struct radar_point_c
    {
        float x;
        float z;
    };
    std::array<radar_point_c, radar_capacity> radarPoints = {};
    std::int32_t shells = shell_count;
    std::uint32_t score = 0;
    std::uint32_t lastPoints = 0;
    std::uint32_t pointsNeeded = 0;
    float reloadTime = 2.0f;
    float timeLeft = 0.0f;
    float clockTick = 0.0f;
    // So that no popup shows at the start.
    float lastPointsTime = -4.0f;
    light_c* playerLight = nullptr;
    std::unique_ptr<timer_c> timer;
    float timeBetweenShots = 1.5f;
    float lastShotTime = 0.0f;
    // World units the radar's radius covers.
    float radarRangeX = 50.0f;
    float radarRangeZ = 50.0f;
    float radarHeading = 0.0f;
    std::uint16_t weaponFlags = 0;
    std::uint32_t canFire = 1;
    std::uint32_t reloading = 0;
    std::uint32_t clockRunning = 0;
    std::uint32_t uziAvailable = 0;
};
