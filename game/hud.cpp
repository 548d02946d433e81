/*
 * Runs the weapons and draws the display laid over a level: score, points still needed, clock,
 * shells, radar and broken eggs. The constructor loads the settings, the HUD scene, its models,
 * the weapon scenes and the sounds, and gives up with _ok false at the first part that fails.
 * Firing, weapon changes and level values merely change state; Process turns that state into a
 * frame. It ends the waits between shots, parks the digits, blips and shells, places those that
 * the current values call for, then draws the weapon's scene and the HUD scene over it. Shots,
 * points and the level clock are timed by one timer, so their times can be compared with each
 * other.
 */
#include "game/hud.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "audio/dsound_audio.h"
#include "audio/sample.h"
#include "base/timer.h"
#include "engine/camera.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "game/debug_log.h"
#include "game/egg.h"
#include "game/game.h"
#include "game/scene_object.h"
#include "game/zvk_file.h"
#include "platform/win/win_crt.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
const char* const settings_file = "hud\\settings.zvk";
const char* const time_between_shots_key = "ShotgunTimeBetweenShoots";
const char* const reload_time_key = "ReloadingTime";

const char* const red_digits = "hud\\numbers\\red\\%i.lwo";
const char* const blue_digits = "hud\\numbers\\blue\\%i.lwo";

// Sounds: a single shot, the looping uzi.
constexpr float sound_value = 0.5f;
constexpr float uzi_sound_value = 1.0f;
constexpr std::uint32_t looping = 256;

// Layout of the HUD camera's view: x grows to the right, y upwards, z into the view.
constexpr float score_x[hud_c::score_places] = {-0.75f, -0.68f, -0.61f, -0.54f, -0.47f, -0.40f};
constexpr float score_y = 0.55f;
// Neighbouring digits stand a tenth of their scale apart: 0.07 at scale 0.7 here, 0.04 at 0.4 for
// the points needed and 0.09 at 0.9 for the popup. A changed scale needs a new row of x values, or
// the digits overlap or drift apart.
constexpr float score_scale = 0.7f;
constexpr float needed_x[hud_c::needed_places] = {-0.76f, -0.72f, -0.68f, -0.64f, -0.60f, -0.56f};
constexpr float needed_y = 0.48f;
constexpr float needed_scale = 0.4f;
constexpr float digit_z = 1.9f;
// The gap between minutes and seconds is 0.09 instead of 0.07, which leaves room for the colon at
// 0.636.
constexpr float clock_x[hud_c::clock_places] = {0.52f, 0.59f, 0.68f, 0.75f};
constexpr float clock_y = 0.55f;
constexpr float clock_scale = 0.7f;
constexpr float colon_x = 0.636f;
constexpr float colon_y = 0.54f;
constexpr float face_x = 0.44f;
constexpr float face_y = 0.54f;
constexpr float face_scale = 0.04f;
constexpr float popup_x[hud_c::popup_places] = {-0.09f, 0.0f, 0.09f};
constexpr float popup_y = 0.55f;
constexpr float popup_scale = 0.9f;
constexpr float shell_x = 0.025f;
constexpr float shell_step = 0.04f;
constexpr float shell_y = -0.15f;
constexpr float shell_z = 0.6f;
constexpr float shell_scale = 0.03f;
constexpr float radar_x = -0.18f;
constexpr float radar_y = -0.12f;
constexpr float radar_z = 0.62f;
constexpr float radar_scale = 0.16f;
// A blip stands on the radar's disc, whose radius is this many HUD units.
constexpr float blip_radius = 0.045f;
// The blips have a centre of their own, close to radar_x and radar_y but not derived from them:
// moving the radar means moving both pairs.
constexpr float blip_x = -0.173f;
constexpr float blip_y = -0.113f;
constexpr float blip_z = 0.6f;
constexpr float blip_scale = 0.15f;

constexpr float crosshair_z = 1.0f;
constexpr float parked_crosshair_z = 75.0f;
constexpr float scope_z = 2.0f;

constexpr float player_light_rotation[3] = {0.7853982f, 0.0043633f, 0.0f};
// Must stay below the nearest depth in the layout, 0.6 for the shells and the blips, or they are
// clipped away.
constexpr float hud_near_clip = 0.5f;
constexpr float hud_far_clip = 400.0f;
constexpr float hud_ambient_intensity = 0.75f;

// The digit d (0 to 9) of a value: d = value / 10^power, taken modulo 10 so that a value beyond a
// display's places still names a model that exists.
std::uint32_t DigitOf(std::uint32_t _value, std::uint32_t _power)
{
    // For 4527 and power 2 the divisor is 100, 4527 / 100 is 45, and 45 % 10 gives 5. A power
    // above 9 would overflow the 32-bit divisor.
    std::uint32_t divisor = 1;
    for (std::uint32_t i = 0; i < _power; ++i)
        divisor *= 10;
    return _value / divisor % 10;
}

std::uint32_t Cap(std::uint32_t _value, std::uint32_t _limit)
{
    // Holds a display at its highest value. Without it DigitOf would drop the leading digits, and
    // 1234567 would read 234567 on six places.
    return _value < _limit ? _value : _limit;
}
} // namespace

// Failure is told through _ok, not by an exception, so a half-built object still goes through its
// destructor. The order of the steps counts: LoadModel and the splats need the scene from
// BuildScene, and SelectShotgun needs both the crosshair and shotgunCurrent.
hud_c::hud_c(game_c* _game, bool& _ok) : game(_game)
{
    _ok = false;
    if (!ReadSettings())
        return;
    if (!BuildScene())
        return;

    crosshair = LoadModel("hud\\celownik.lwo");
    if (!crosshair)
        return;
    // Needed before the first call of Now, which SelectUzi, StartLevel, AddPoints, Fire and
    // Process make without testing the pointer.
    timer = std::make_unique<timer_c>();
    radar = LoadModel("hud\\radar.lwo");
    if (!radar)
        return;
    clockFace = LoadModel("hud\\zegar.lwo");
    if (!clockFace)
        return;

    renderer_c* renderer = game->GetRenderer();
    try
    {
        uziIdle.reset(LoadScene("hud\\uzi_01.lws", renderer));
        uziFiring.reset(LoadScene("hud\\uzi_02anim.lws", renderer));
        // uziCurrent and shotgunCurrent own nothing: they point at whichever of the loaded scenes
        // is to be drawn, and an animation is changed by moving the pointer.
        uziCurrent = uziIdle.get();
        shotgunIdle.reset(LoadScene("hud\\szotgan_01.lws", renderer));
        shotgunReload.reset(LoadScene("hud\\szotgan_01anim.lws", renderer));
        shotgunShot.reset(LoadScene("hud\\szotgan_01strzal.lws", renderer));
        shotgunCurrent = shotgunIdle.get();
    }
    catch (const std::exception& error)
    {
        game->GetDebugLog()->Print("", "Can't Load Scene: %s\n", error.what());
        // Any of the five scenes may have thrown, so no file name is passed along with the error
        // here.
        LogFailedFile(game->GetDebugLog(), error);
        return;
    }

    scope = LoadModel("hud\\sniper.lwo");
    if (!scope)
        return;
    colon = LoadModel("hud\\numbers\\blue\\dwukropek.lwo");
    if (!colon)
        return;
    for (model_t& blip : radarBlips)
    {
        blip = LoadModel("hud\\element.lwo");
        if (!blip)
            return;
    }
    // Each slot of the row has a spent and a loaded model, so a slot changes its look by placing
    // one of the two while the other stays parked.
    for (model_t& shell : spentShells)
    {
        shell = LoadModel("hud\\pocisk2.lwo");
        if (!shell)
            return;
    }
    for (model_t& shell : loadedShells)
    {
        shell = LoadModel("hud\\pocisk1.lwo");
        if (!shell)
            return;
    }
    // Every place gets its own ten digit models, because one model can stand in just one spot and
    // a number such as 333 needs the same digit three times.
    for (int place = first_needed_place; place < first_needed_place + needed_places; ++place)
        if (!LoadPlace(place, red_digits))
            return;
    for (int place = first_score_place; place < first_score_place + score_places; ++place)
        if (!LoadPlace(place, red_digits))
            return;
    for (int place = first_clock_place; place < first_clock_place + clock_places; ++place)
        if (!LoadPlace(place, blue_digits))
            return;
    for (int place = first_popup_place; place < first_popup_place + popup_places; ++place)
        if (!LoadPlace(place, red_digits))
            return;

    game->GetDebugLog()->Print("", "Loading Broken Eggs\n");
    for (std::unique_ptr<broken_egg_c>& splat : splats)
    {
        bool splat_ok = false;
        splat = std::make_unique<broken_egg_c>(game, hudScene.get(), splat_ok);
        if (!splat_ok)
            return;
    }
    game->GetDebugLog()->Print("", "Broken Eggs Loaded\n");

    // Comes after the crosshair and the shotgun scenes are loaded: with either missing the call
    // returns false and no weapon would be selected.
    SelectShotgun(true);

    try
    {
        dsound_audio_c* audio = game->GetAudio();
        shotgunSound.reset(audio->CreateSource("hud\\sfx\\shotgun.wav", sound_value, 0));
        reloadSound.reset(audio->CreateSource("hud\\sfx\\shotgun_reload.wav", sound_value, 0));
        sniperSound.reset(audio->CreateSource("hud\\sfx\\sniper.wav", sound_value, 0));
        uziSound.reset(audio->CreateSource("hud\\sfx\\uzi.wav", uzi_sound_value, looping));
    }
    catch (const std::exception& error)
    {
        game->GetDebugLog()->Print("", "Can't Load HUD's Sounds\n");
        LogFailedFile(game->GetDebugLog(), error);
        return;
    }

    // Moves through every digit, blip and shell without testing for null, so it can run only once
    // all of them are loaded.
    ParkModels();
    _ok = true;
}

// Whatever part of the HUD was made goes, the HUD scene after the models and splats (see the members).
hud_c::~hud_c() = default;

// Returns false when the file cannot be read or its last setting is cut, and true for an empty
// file, which leaves the members' initial times in force. A line with neither key is passed over.
bool hud_c::ReadSettings()
{
    std::vector<std::string> lines;
    std::string why;
    if (!ReadZvkLines(settings_file, lines, why))
    {
        // The HUD cannot start without its settings: the player is told which file stopped it.
        game->GetDebugLog()->Print("", "Can't Read HUD Settings\n");
        LogFailedFile(game->GetDebugLog(), settings_file, why.c_str());
        return false;
    }
    if (lines.empty())
    {
        // An empty file sets nothing: the weapons keep their usual times, and the player hears why.
        TellPlayer(game->GetDebugLog(),
                   "%s: empty, the shotgun waits %.1f s between shots and reloads in %.1f s\n", settings_file,
                   static_cast<double>(timeBetweenShots), static_cast<double>(reloadTime));
        return true;
    }
    // The last line is recognised by its address, not its text, so an equal line earlier in the
    // file is not taken for it. This works because the loop binds a reference to the element; a
    // copy would never match.
    for (const std::string& line : lines)
    {
        bool read = false;
        if (ZvkKeyMatches(line.c_str(), time_between_shots_key))
            read = ZvkReadFloat(line.c_str(), timeBetweenShots);
        else if (ZvkKeyMatches(line.c_str(), reload_time_key))
            read = ZvkReadFloat(line.c_str(), reloadTime);
        // A file cut inside its last setting lost a time the game cannot know.
        if (&line == &lines.back() && !ZvkLastSettingWhole(line, read))
        {
            game->GetDebugLog()->Print("", "Can't Read HUD Settings\n");
            LogFailedFile(game->GetDebugLog(), settings_file, zvk_cut_file);
            return false;
        }
    }
    return true;
}

// The camera stands at the origin without rotation, so the layout constants can be used directly
// as positions in its view. Must run before any LoadModel, which hands hudScene to the loader.
bool hud_c::BuildScene()
{
    hudScene = std::make_unique<scene_c>("HUD", game->GetRenderer());
    camera_c* camera = hudScene->AddNewCamera("Player");
    if (!camera)
        return false;
    camera->SetPosition({0.0f, 0.0f, 0.0f});
    camera->SetRotation({0.0f, 0.0f, 0.0f});
    hudScene->SetClipPlanes(hud_near_clip, hud_far_clip);
    hudScene->SetAmbientColor({1.0f, 1.0f, 1.0f});
    hudScene->SetAmbientIntensity(hud_ambient_intensity);

    playerLight = hudScene->AddNewLight("PlayerLight");
    if (!playerLight)
        return false;
    playerLight->SetColor({1.0f, 1.0f, 1.0f});
    // Has to follow the assignment of playerLight, since SetLightRotation does nothing while the
    // pointer is null.
    SetLightRotation(player_light_rotation);
    playerLight->SetPosition({0.0f, 0.0f, 0.0f});
    playerLight->SetType(LIGHT_DIRECTIONAL);
    return true;
}

std::unique_ptr<scene_object_c> hud_c::LoadModel(const char* _file_name)
{
    return LoadSceneObject(game, hudScene.get(), _file_name);
}

// The model of digit d is stored at index d, which lets ShowDigit pick it by the value itself. The
// pattern must hold exactly one "%i"; the first digit that fails to load ends the work with false.
bool hud_c::LoadPlace(int _place, const char* _pattern)
{
    for (int digit = 0; digit < digit_count; ++digit)
    {
        // The longest name the patterns give, "hud\numbers\blue\9.lwo", has 22 characters;
        // snprintf would cut a longer one.
        char file_name[64];
        std::snprintf(file_name, sizeof file_name, _pattern, digit);
        digits[_place][digit] = LoadModel(file_name);
        if (!digits[_place][digit])
            return false;
    }
    return true;
}

float hud_c::Now() const
{
    return static_cast<float>(timer->GetSeconds());
}

// ---- Weapons ---------------------------------------------------------------------------------

std::uint32_t hud_c::Fire()
{
    // A held-back shot returns 1 just as a fired one does, so the caller cannot tell them apart by
    // the result.
    if (canFire == 0)
        return 1;
    // Process measures both the wait between shots and the reload from this moment.
    lastShotTime = Now();
    debug_log_c* log = game->GetDebugLog();
    switch (GetWeapon())
    {
    case weapon_uzi:
        // The uzi is never held back: while the button is down every frame is a shot, and the
        // looping sound runs until StopFiring.
        uziCurrent = uziFiring.get();
        // Not stopped and rewound first, unlike the other weapons: this runs on every firing frame
        // and would keep starting the loop again.
        if (uziSound)
            uziSound->Play();
        else
            log->Print("", "SoundUZI is NULL!!!\n");
        break;
    case weapon_shotgun:
        shotgunCurrent = shotgunShot.get();
        if (shotgunSound)
        {
            // Rewound so that each shot is heard from its beginning, even when the sound of the
            // last one is still playing.
            shotgunSound->Stop();
            shotgunSound->Seek(0.0f);
            shotgunSound->Play();
        }
        else
        {
            log->Print("", "SoundSHOTGUN is NULL!!!\n");
        }
        --shells;
        // The last shell starts the reload by itself. The reload scene replaces the shot scene set
        // above, and the reloading flag makes Process wait for reloadTime instead of
        // timeBetweenShots.
        if (shells == 0)
        {
            shotgunCurrent = shotgunReload.get();
            if (reloadSound)
                reloadSound->Play();
            reloading = 1;
        }
        // Process sets it back once the wait is over; NextWeapon does so at once.
        canFire = 0;
        break;
    case weapon_sniper_rifle:
        if (sniperSound)
        {
            sniperSound->Stop();
            sniperSound->Seek(0.0f);
            sniperSound->Play();
        }
        else
        {
            log->Print("", "SoundSNIPER is NULL!!!\n");
        }
        // The rifle uses no shells and never reloads: its shots are spaced by timeBetweenShots
        // alone.
        canFire = 0;
        break;
    default:
        break;
    }
    return 1;
}

// Puts the uzi back to idle whichever weapon is selected, so it can be called on any release of
// the button. With no weapon selected it does nothing.
void hud_c::StopFiring()
{
    if (GetWeapon() == 0)
        return;
    uziCurrent = uziIdle.get();
    if (uziSound)
        uziSound->Stop();
    else
        game->GetDebugLog()->Print("", "SoundUZI is NULL!!!\n");
}

// The scene is tested but not changed: a weapon that was not loaded cannot be selected. On failure
// the crosshair and the flags stay as they were. Switching off clears all the weapon bits, not
// just those of _weapon.
bool hud_c::SelectWithCrosshair(const scene_c* _weapon_scene, std::uint16_t _weapon, bool _on)
{
    if (!_weapon_scene || !crosshair)
        return false;
    const float position[3] = {0.0f, _on ? 0.0f : parked_y, _on ? crosshair_z : parked_crosshair_z};
    const float rotation[3] = {0.0f, 0.0f, 0.0f};
    crosshair->SetPosition(position, 0);
    crosshair->SetRotation(rotation);
    // Replaces the weapon bits and keeps whatever other bits weaponFlags holds.
    weaponFlags = static_cast<std::uint16_t>((weaponFlags & ~weapon_bits) | (_on ? _weapon : 0));
    return true;
}

bool hud_c::SelectShotgun(bool _on)
{
    return SelectWithCrosshair(shotgunCurrent, weapon_shotgun, _on);
}

bool hud_c::SelectUzi(bool _on)
{
    if (!SelectWithCrosshair(uziCurrent, weapon_uzi, _on))
        return false;
    // Set when the uzi is put away as well as when it is taken, so Process counts the next wait
    // from the change of weapon.
    lastShotTime = Now();
    return true;
}

// Shows the scope in place of the crosshair. The crosshair is tested but not moved, so the weapon
// before must be switched off first, which parks it.
bool hud_c::SelectSniper(bool _on)
{
    if (!scope || !crosshair)
        return false;
    const float position[3] = {0.0f, _on ? 0.0f : parked_y, scope_z};
    scope->SetPosition(position, 0);
    const float rotation[3] = {0.0f, 0.0f, 0.0f};
    scope->SetRotation(rotation);
    if (_on)
        weaponFlags = static_cast<std::uint16_t>((weaponFlags & ~weapon_bits) | weapon_sniper_rifle);
    else
        weaponFlags = static_cast<std::uint16_t>(weaponFlags & ~weapon_bits);
    return true;
}

// Goes from uzi to shotgun to sniper rifle, then to the uzi if it is available and otherwise back
// to the shotgun. The old weapon is switched off before the new one is switched on: the other way
// round would clear the new weapon's bits and could park the crosshair it has just placed.
void hud_c::NextWeapon()
{
    switch (GetWeapon())
    {
    case weapon_uzi:
        SelectUzi(false);
        SelectShotgun(true);
        break;
    case weapon_shotgun:
        SelectShotgun(false);
        SelectSniper(true);
        break;
    // Takes in the sniper rifle and also the state with no weapon selected, where switching off
    // the rifle merely parks the scope again.
    default:
        SelectSniper(false);
        if (uziAvailable != 0)
            SelectUzi(true);
        else
            SelectShotgun(true);
        break;
    }
    // The new weapon may fire at once, whatever wait the old one had left.
    canFire = 1;
}

// With _reset equal to 1 all three weapons are put away and the shotgun is taken. Without it an
// uzi in use stays selected even when _available is 0, until NextWeapon moves on from it.
void hud_c::SetUziAvailable(std::uint32_t _available, std::uint32_t _reset)
{
    if (_reset == 1)
    {
        SelectShotgun(false);
        SelectSniper(false);
        SelectUzi(false);
        SelectShotgun(true);
    }
    uziAvailable = _available;
}

// ---- Level values ----------------------------------------------------------------------------

void hud_c::StartLevel(std::uint32_t _points_needed, std::uint32_t _seconds, std::uint32_t _reset_score)
{
    // The level clock stands still after this: AdvanceClock takes time off only while clockRunning
    // is 1.
    clockRunning = 0;
    clockTick = Now();
    timeLeft = static_cast<float>(_seconds);
    pointsNeeded = _points_needed;
    shells = shell_count;
    if (_reset_score == 1)
        score = 0;
}

void hud_c::AddPoints(float _points)
{
    // The sign and the fraction are dropped, so -12.7 counts as 12 points. The size must fit 32
    // bits, as a larger float has no defined conversion.
    auto points = static_cast<std::uint32_t>(std::fabs(_points));
    // Stops at zero, where an unsigned subtraction would wrap: 12 points against 5 needed leave 0,
    // while the score still gains all 12.
    pointsNeeded = points < pointsNeeded ? pointsNeeded - points : 0;
    lastPoints = points;
    score += points;
    lastPointsTime = Now();
}

int hud_c::GetTimeLeft() const
{
    // 2^31 is the first float beyond int: converting it or more would be undefined.
    constexpr float beyond_int = 2147483648.0f;
    // The fraction is cut, not rounded: 59.9 seconds left give 59.
    return timeLeft >= beyond_int ? std::numeric_limits<int>::max() : static_cast<int>(timeLeft);
}

// The comparison comes first so that the time left ends at zero and not below it. clockRunning is
// not touched here.
void hud_c::SubtractTime(std::uint32_t _seconds)
{
    if (static_cast<float>(_seconds) >= timeLeft)
        timeLeft = 0.0f;
    else
        timeLeft -= static_cast<float>(_seconds);
}

// Uses the first splat that is not active. When all of them are showing, the new egg leaves no
// mark.
void hud_c::ShowBrokenEgg(float _x, float _y)
{
    for (const std::unique_ptr<broken_egg_c>& splat : splats)
    {
        if (splat && !splat->IsActive())
        {
            splat->Start(_x, _y);
            return;
        }
    }
}

void hud_c::StopSounds()
{
    for (sample_c* sound : {reloadSound.get(), shotgunSound.get(), uziSound.get(), sniperSound.get()})
        if (sound)
            sound->Stop();
}

void hud_c::AddRadarPoint(float _x, float _z)
{
    // Points beyond the capacity are dropped. PlaceRadarBlips pairs point i with blip i, so the
    // capacity must not exceed the number of blip models.
    if (radarPointCount >= radar_capacity)
        return;
    radarPoints[radarPointCount] = {_x, _z};
    ++radarPointCount;
}

void hud_c::SetLightRotation(const float _rotation[3])
{
    if (playerLight)
        playerLight->SetRotation({_rotation[0], _rotation[1], _rotation[2]});
}

// ---- The frame -------------------------------------------------------------------------------

std::uint32_t hud_c::Process()
{
    float now = Now();
    int weapon = GetWeapon();
    float delay = (weapon == weapon_shotgun || weapon == weapon_sniper_rifle) ? timeBetweenShots : 0.0f;
    // The reload has its own branch so that the shorter wait between shots cannot end it early.
    if (reloading != 0)
    {
        if (now - lastShotTime > reloadTime)
        {
            canFire = 1;
            shotgunCurrent = shotgunIdle.get();
            reloading = 0;
            if (reloadSound)
                reloadSound->Stop();
            // Refilled at the end of the reload, so the row shows spent shells for as long as it
            // lasts.
            shells = shell_count;
        }
    }
    else if (now - lastShotTime > delay)
    {
        shotgunCurrent = shotgunIdle.get();
        canFire = 1;
        if (reloadSound)
            reloadSound->Stop();
    }

    // Parking comes before the layout, which places just the models it needs. Without it a digit
    // changing from 7 to 8 would leave the 7 standing under the 8.
    ParkModels();
    UpdateLayout();
    for (const std::unique_ptr<broken_egg_c>& splat : splats)
        splat->Update();

    // The sniper rifle has no scene here: its scope is a model of the HUD scene drawn below.
    if (weapon == weapon_shotgun)
        DrawScene(shotgunCurrent, now);
    else if (weapon == weapon_uzi)
        DrawScene(uziCurrent, now);

    // With the depth test off, the weapon drawn just before cannot hide the HUD, however near its
    // parts are. It is switched on again after the draw.
    hudScene->SetFlags(ITEM_DEPTH_TEST, false);
    DrawScene(hudScene.get(), now);
    hudScene->SetFlags(ITEM_DEPTH_TEST, true);
    return 1;
}

void hud_c::DrawScene(scene_c* _scene, float _now)
{
    _scene->SetTime(_now, true);
    _scene->Prepare();
    _scene->Draw();
}

// The clock face, the colon and the radar are left out because UpdateLayout places them in every
// frame.
void hud_c::ParkModels()
{
    const float parked[3] = {0.0f, parked_y, 0.0f};
    const float parked_shell[3] = {0.0f, parked_shell_y, 0.0f};
    for (const model_t& blip : radarBlips)
        blip->SetPosition(parked, 0);
    for (const auto& place : digits)
        for (const model_t& digit : place)
            digit->SetPosition(parked, 0);
    for (int slot = 0; slot < shell_count; ++slot)
    {
        loadedShells[slot]->SetPosition(parked_shell, 0);
        spentShells[slot]->SetPosition(parked_shell, 0);
    }
}

void hud_c::PlaceModel(scene_object_c& _model, float _x, float _y, float _z, float _scale)
{
    const float position[3] = {_x, _y, _z};
    const float scale[3] = {_scale, _scale, _scale};
    _model.SetPosition(position, 0);
    _model.SetScale(scale);
}

// The remainder lets a caller pass a number with higher digits still in it, as the clock does with
// its minutes: 12 shows as 2.
void hud_c::ShowDigit(int _place, std::uint32_t _digit, float _x, float _y, float _z, float _scale)
{
    PlaceModel(*digits[_place][_digit % digit_count], _x, _y, _z, _scale);
}

void hud_c::AdvanceClock(float _now)
{
    if (timeLeft > 0.0f && clockRunning == 1)
    {
        // Takes off the time since the last step. clockTick is moved here only while the clock
        // runs, so a pause is charged in one step unless clockTick is set anew: stopped at 10 s
        // and resumed at 25 s, the first step would take 15 s.
        timeLeft -= _now - clockTick;
        clockTick = _now;
        if (timeLeft <= 0.0f)
        {
            timeLeft = 0.0f;
            clockRunning = 0;
        }
    }
}

// Expects the models parked, and advances the level clock as well as placing them, so it belongs
// once in each frame.
void hud_c::UpdateLayout()
{
    float now = Now();

    std::uint32_t shown_score = Cap(score, max_shown_points);
    std::uint32_t shown_needed = Cap(pointsNeeded, max_shown_points);
    for (int i = 0; i < score_places; ++i)
    {
        // The leftmost place takes the highest power, and leading zeros are shown: 1250 on six
        // places reads 001250.
        auto power = static_cast<std::uint32_t>(score_places - 1 - i);
        ShowDigit(first_score_place + i, DigitOf(shown_score, power), score_x[i], score_y, digit_z,
                  score_scale);
        ShowDigit(first_needed_place + i, DigitOf(shown_needed, power), needed_x[i], needed_y, digit_z,
                  needed_scale);
    }

    PlaceModel(*clockFace, face_x, face_y, digit_z, face_scale);
    // Before the time is read below, so that the digits show this frame's time.
    AdvanceClock(now);
    int whole = GetTimeLeft();
    auto t =
        static_cast<std::uint32_t>(whole < 0 ? 0 : (whole > max_shown_seconds ? max_shown_seconds : whole));
    // For t = 754 the values are 1, 12, 34 / 10 = 3 and 4; ShowDigit reduces the 12 to 2, and the
    // clock reads 12:34. Four digits can show at most 5999 seconds, 99:59.
    const std::uint32_t clock_digits[clock_places] = {t / 600, t / 60, t % 60 / 10, t % 60 % 10};
    for (int i = 0; i < clock_places; ++i)
        ShowDigit(first_clock_place + i, clock_digits[i], clock_x[i], clock_y, digit_z, clock_scale);
    PlaceModel(*colon, colon_x, colon_y, digit_z, clock_scale);

    // Once the time is over the popup's digits are simply not placed, and stay where ParkModels
    // put them.
    if (now - lastPointsTime < popup_seconds)
    {
        std::uint32_t shown = Cap(lastPoints, max_shown_credit);
        const std::uint32_t popup_digits[popup_places] = {shown / 100, shown % 100 / 10, shown % 10};
        for (int i = 0; i < popup_places; ++i)
            ShowDigit(first_popup_place + i, popup_digits[i], popup_x[i], popup_y, digit_z, popup_scale);
    }

    if (GetWeapon() == weapon_shotgun)
    {
        // A shot made during a reload can take the count below zero: the row shows it as empty.
        int loaded = shells < 0 ? 0 : (shells > shell_count ? shell_count : shells);
        // Spent shells fill the row from the left: after two shots slots 0 and 1 hold spent models
        // and the rest loaded ones.
        int spent = shell_count - loaded;
        for (int slot = 0; slot < shell_count; ++slot)
        {
            scene_object_c& shell = slot < spent ? *spentShells[slot] : *loadedShells[slot];
            PlaceModel(shell, shell_x + shell_step * static_cast<float>(slot), shell_y, shell_z, shell_scale);
        }
    }

    PlaceModel(*radar, radar_x, radar_y, radar_z, radar_scale);
    PlaceRadarBlips();
}

// Turns the points by radarHeading about the radar's centre and puts a blip on each one within
// range. A point left out keeps its blip parked, since blip i belongs to point i.
void hud_c::PlaceRadarBlips()
{
    float cosine = std::cos(radarHeading);
    float sine = std::sin(radarHeading);
    for (std::uint32_t i = 0; i < radarPointCount; ++i)
    {
        radar_point_c& point = radarPoints[i];
        // The stored point itself is scaled, so the points must be added afresh before each frame.
        // With a range of 100, a point at 50 becomes 0.5, and a second pass over it would give
        // 0.005.
        point.x /= radarRangeX;
        point.z /= radarRangeZ;
        // A quick test against the square around the disc; the corners are left to the test of the
        // distance below.
        if (std::fabs(point.x) >= 1.0f || std::fabs(point.z) >= 1.0f)
            continue;
        float x = (point.x * cosine - point.z * sine) * blip_radius;
        float z = (point.z * cosine + point.x * sine) * blip_radius;
        // Keeps the blips on the round disc: a point at (0.9, 0.9) passes the square, but its
        // distance is about 0.057, beyond the radius of 0.045. The point's z becomes the height on
        // the screen.
        if (std::sqrt(x * x + z * z) <= blip_radius)
            PlaceModel(*radarBlips[i], x + blip_x, z + blip_y, blip_z, blip_scale);
    }
}
