// Eggs that chickens throw at the player, and the splat an egg leaves on the screen.
//
// egg_c is one egg, owned by the creature that throws it: it flies in a straight line at constant
// speed, tumbling; reaching the player it splats on the HUD and costs five seconds; shot first, it
// shows as a broken egg where it was hit for a moment. broken_egg_c is the splat, one of the HUD's
// ten: it plays a hit sound, slides down the screen and vanishes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class aggregate_c;
class game_c;
class sample_c;
class scene_object_c;
class timer_c;

class egg_c
{
public:
    static constexpr float default_speed = 10.0f;
    // The player is hit once the egg is this close to the origin, where the camera stands.
    static constexpr float hit_distance = 0.5f;
    // Seconds of level time an egg hit costs.
    static constexpr std::uint32_t hit_penalty = 5;
    static constexpr float parked_y = -2000.0f;

    // Loads the whole and the broken egg into _scene (a level scene); _ok is false as soon as one
    // cannot be loaded. The egg starts inactive.
    egg_c(game_c* _game, aggregate_c* _scene, const char* _egg_file, const char* _broken_file, bool& _ok);
    egg_c(const egg_c&) = delete;
    egg_c& operator=(const egg_c&) = delete;
    ~egg_c();

    // Inactive, both models parked, the flight clock stopped.
    void Reset();
    // The flight begins at _start (three floats); the flight clock runs from 0.
    void Start(const float _start[3]);
    // Aims the egg at _target (three floats) at its speed. A target at the start point gives no
    // direction: the egg is reset instead of flying nowhere.
    void Throw(const float _target[3]);
    // One frame of an active egg; _shot is true when this frame's shot hit the egg's model.
    void Update(bool _shot);

    bool IsActive() const { return active != 0; }
    scene_object_c* GetEggModel() const { return eggModel.get(); }
    scene_object_c* GetBrokenModel() const { return brokenModel.get(); }
    const float* GetVelocity() const { return velocity; }
    float GetBrokenTime() const { return brokenTime; }

private:
    // Start + velocity x _seconds.
    void PositionAt(float _seconds, float _out[3]) const;

    game_c* game;
    std::unique_ptr<timer_c> timer;
    std::unique_ptr<scene_object_c> eggModel;
    std::unique_ptr<scene_object_c> brokenModel;
    float start[3] = {0.0f, 0.0f, 0.0f};
    float target[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float speed = default_speed;
    // 0 while flying; else the flight time at which the egg was shot.
    float brokenTime = 0.0f;
    float brokenSpin = 0.0f;
    std::uint32_t active = 0;
};

class broken_egg_c
{
public:
    // HUD units per second the splat slides down.
    static constexpr float slide_speed = 0.2f;
    // Below this the splat has left the screen.
    static constexpr float lowest_y = -2.0f;
    static constexpr float depth = 2.0f;
    static constexpr float scale = 0.1f;
    static constexpr float parked_y = -2000.0f;

    // Loads "Hud\jajecznica.lwo" into the HUD scene and the two hit sounds; _ok is false when the
    // model or the timer is missing or the sound system fails.
    broken_egg_c(game_c* _game, aggregate_c* _scene, bool& _ok);
    broken_egg_c(const broken_egg_c&) = delete;
    broken_egg_c& operator=(const broken_egg_c&) = delete;
    ~broken_egg_c();

    // Off the screen, sounds stopped, the model parked.
    void Reset();
    // The splat starts at the HUD position (x, y).
    void Start(float _x, float _y);
    bool IsActive() const { return active != 0; }
    // One frame: the hit sound on the first, then the slide; off the screen it resets.
    void Update();

    scene_object_c* GetModel() const { return model.get(); }
    sample_c* GetSound(int _index) const { return sounds[_index].get(); }

private:
    game_c* game;
    std::unique_ptr<scene_object_c> model;
    std::unique_ptr<timer_c> timer;
    aggregate_c* scene;
    std::array<std::unique_ptr<sample_c>, 2> sounds;
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t active = 0;
    std::uint32_t soundPlayed = 0;
};
