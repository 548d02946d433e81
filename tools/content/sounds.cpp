/*
 * Synthesises the game's sounds from sine tones and filtered noise and writes them under a content
 * root. Recipes is the one table behind both public functions: ContentSounds copies its sound
 * entries out, while MakeSounds gives each recipe a silent track, runs its maker, scales the
 * result to the recipe's peak and writes a mono WAVE file. Makers mix by adding into the track, so
 * their amplitudes matter only against each other. The music goes its own way, from two tracks
 * through an interleaved buffer to an OGG file.
 */
#include "tools/content/sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>

#include "tools/content/sound_writer.h"

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int effect_rate = 22050;
constexpr int weapon_rate = 44100;
constexpr int music_rate = 44100;

// A deterministic noise source.
class noise_c
{
public:
    explicit noise_c(std::uint32_t _seed) : state(_seed) {}
    float Next()
    {
        // Unsigned overflow wraps, which makes this a linear congruential generator modulo 2^32.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator are its least random, so the top 24 are used, which a
        // float holds exactly: 0 gives -1, 0x800000 gives 0, and the result stays below 1.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }

private:
    std::uint32_t state;
};

// Scales _samples so that the loudest is _peak.
void ScaleToPeak(std::vector<float>& _samples, float _peak)
{
    float loudest = 0.0f;
    for (float sample : _samples)
    {
        loudest = std::max(loudest, std::fabs(sample));
    }
    // Silence is left as it is, which also avoids dividing by zero.
    if (loudest > 0.0f)
    {
        for (float& sample : _samples)
        {
            sample *= _peak / loudest;
        }
    }
}

// One channel of sound being mixed. Tone and Noise hand Each a function of the time since the
// sound's start, and Each adds its values to what is already there, so sounds may overlap. Values
// may pass full scale until they are normalized.
class track_c
{
public:
    track_c(int _rate, double _seconds)
        : rate(_rate), samples(static_cast<std::size_t>(_rate * _seconds), 0.0f)
    {
    }

    // Attack, then exponential decay; the last 5 ms fade to 0 so that no sound ends in a click.
    static double Envelope(double _t, double _duration, double _attack, double _decay)
    {
        // With an attack of 0.002 and a decay of 0.1, a time of 0.001 gives a rise of 0.5, and a
        // time of 0.1 a fall of about 0.37. An attack or decay of 0 switches that part off instead
        // of dividing by it.
        double rise = _attack > 0.0 ? std::min(1.0, _t / _attack) : 1.0;
        double fall = _decay > 0.0 ? std::exp(-_t / _decay) : 1.0;
        // Counts back from the end: 2.5 ms before it the factor is 0.5. The buffer must hold the
        // whole sound for this to work, since Each cuts off what runs past it.
        double tail = std::min(1.0, (_duration - _t) / 0.005);
        return rise * fall * std::max(0.0, tail);
    }

    // A harmonic tone gliding exponentially from _from to _to hertz, with optional vibrato.
    void Tone(double _start, double _duration, double _from, double _to, double _amplitude, double _attack,
              double _decay, const std::vector<double>& _harmonics = {1.0}, double _vibrato = 0.0)
    {
        // The phase is summed sample by sample because the pitch moves; the current pitch times
        // the elapsed time would give a different glide.
        double phase = 0.0;
        Each(_start, _duration,
             [&](double _t)
             {
                 // Equal times give equal ratios, so 85 to 40 Hz passes about 58 Hz halfway. Both
                 // ends must be above zero.
                 double f = _from * std::pow(_to / _from, _t / _duration);
                 // The vibrato is a share of the pitch, 24 times a second: 0.06 swings it 6
                 // percent either way.
                 f *= 1.0 + _vibrato * std::sin(2.0 * pi * 24.0 * _t);
                 phase += 2.0 * pi * f / rate;
                 double value = 0.0;
                 for (std::size_t h = 0; h < _harmonics.size(); ++h)
                 {
                     // Entry h is the level of harmonic h + 1, so the first entry is the
                     // fundamental.
                     value += _harmonics[h] * std::sin(phase * static_cast<double>(h + 1));
                 }
                 return _amplitude * value * Envelope(_t, _duration, _attack, _decay);
             });
    }

    // Noise through a one-pole low-pass (cutoff in hertz; 0 leaves it white), or what the low-pass
    // takes out (a high-pass; it needs a cutoff).
    void Noise(double _start, double _duration, double _amplitude, double _attack, double _decay,
               double _cutoff, std::uint32_t _seed, bool _high_pass = false)
    {
        // Generator and filter start afresh on each call, so the same seed repeats the same noise.
        noise_c noise(_seed);
        double smooth = 0.0;
        // The share of the gap to the new sample that each step closes: 5000 Hz at a rate of 44100
        // gives about 0.51. At 1, smooth equals the white noise, which leaves nothing for the
        // high-pass.
        double coefficient = _cutoff > 0.0 ? 1.0 - std::exp(-2.0 * pi * _cutoff / rate) : 1.0;
        Each(_start, _duration,
             [&](double _t)
             {
                 double white = noise.Next();
                 smooth += coefficient * (white - smooth);
                 double value = _high_pass ? white - smooth : smooth;
                 return _amplitude * value * Envelope(_t, _duration, _attack, _decay);
             });
    }

    // Scales the loudest sample to _peak.
    void Normalize(float _peak) { ScaleToPeak(samples, _peak); }

    int rate;
    std::vector<float> samples;

private:
    // Calls _value once for each sample in rising order, which the running phase in Tone and the
    // filter in Noise rely on. _start must not be negative, as it becomes an unsigned index.
    // Samples past the end of the buffer are neither computed nor stored.
    void Each(double _start, double _duration, const std::function<double(double)>& _value)
    {
        std::size_t first = static_cast<std::size_t>(_start * rate);
        std::size_t count = static_cast<std::size_t>(_duration * rate);
        for (std::size_t i = 0; i < count && first + i < samples.size(); ++i)
        {
            samples[first + i] += static_cast<float>(_value(static_cast<double>(i) / rate));
        }
    }
};

const std::vector<double> cluck_harmonics = {1.0, 0.7, 0.45, 0.3, 0.2, 0.12};
const std::vector<double> squawk_harmonics = {1.0, 0.8, 0.6, 0.5, 0.4, 0.3, 0.2, 0.15};

// A falling tone with a 20 ms tick of noise at its front. _pitch lies between the ends of the
// glide: 450 falls from 607.5 to 360 Hz.
void Cluck(track_c& _track, double _start, double _pitch, double _length, std::uint32_t _seed)
{
    _track.Tone(_start, _length, _pitch * 1.35, _pitch * 0.8, 0.5, 0.004, _length / 3.0, cluck_harmonics);
    _track.Noise(_start, 0.02, 0.25, 0.001, 0.006, 3000.0, _seed);
}

// Rougher than a cluck: the noise lasts as long as the tone, and the tone wavers by 6 percent.
void Squawk(track_c& _track, double _start, double _from, double _to, double _length, std::uint32_t _seed)
{
    _track.Tone(_start, _length, _from, _to, 0.45, 0.02, _length * 0.8, squawk_harmonics, 0.06);
    _track.Noise(_start, _length, 0.18, 0.02, _length * 0.6, 4000.0, _seed);
}

// "Cock-a-doodle-doo": three short rising syllables and a long falling one.
void Crow(track_c& _track, double _start, double _base, std::uint32_t _seed)
{
    // Each row holds an offset from _start, a length, both in seconds, and a factor on _base.
    const double syllables[][3] = {{0.0, 0.13, 1.0}, {0.17, 0.11, 1.2}, {0.32, 0.16, 1.5}, {0.52, 0.8, 1.35}};
    for (const auto& syllable : syllables)
    {
        double f = _base * syllable[2];
        // The length picks the direction: with a base of 500, the last syllable falls from 675 to
        // 472.5 Hz, while the first rises from 500 to 525.
        double end = syllable[1] > 0.5 ? f * 0.7 : f * 1.05;
        _track.Tone(_start + syllable[0], syllable[1], f, end, 0.45, 0.015, syllable[1], squawk_harmonics,
                    0.04);
    }
    // One breath of noise runs under all four syllables, the last of which ends 1.32 s after
    // _start.
    _track.Noise(_start, 1.35, 0.08, 0.05, 0.6, 5000.0, _seed);
}

using maker_t = std::function<void(track_c&)>;

// One sound file and how to make it. seconds must reach past the last sound that make adds, or
// that sound is cut off before its fade.
struct sound_recipe_c
{
    content_sound_c sound;
    int rate;
    double seconds;
    // The sound's loudest sample, as a share of full scale. The game plays every sound at its
    // full volume and the mixer adds them up, so these levels keep the loudest likely moment of a
    // level (a shot as the shotgun reloads, an egg's splat, chickens calling close by) below full
    // scale.
    float peak;
    maker_t make;
};

// The sounds' levels, loudest first.
constexpr float shot_peak = 0.42f;
constexpr float splat_peak = 0.34f;
constexpr float rooster_peak = 0.32f;
constexpr float chicken_peak = 0.28f;
constexpr float reload_peak = 0.28f;
constexpr float scratching_peak = 0.26f;
constexpr float button_peak = 0.3f;
// The menu's buttons sound over the music.
constexpr float music_peak = 0.5f;

// Built on the first call and kept, so references to it stay valid. A new row is enough for a
// sound to be both listed and written. Each recipe has noise seeds of its own, so no two share a
// noise pattern.
const std::vector<sound_recipe_c>& Recipes()
{
    static const std::vector<sound_recipe_c> recipes = {
        {{"hud/sfx/shotgun.wav", false},
         weapon_rate,
         0.9,
         shot_peak,
         [](track_c& _t)
         {
             // A burst of noise over a falling thump; the duller noise is the tail and ends at
             // 0.87 s of 0.9.
             _t.Noise(0.0, 0.5, 1.0, 0.001, 0.09, 5000.0, 11);
             _t.Tone(0.0, 0.35, 85.0, 40.0, 0.9, 0.002, 0.1);
             _t.Noise(0.02, 0.85, 0.3, 0.01, 0.3, 900.0, 12);
         }},
        // Eight rounds, each ending inside its own slot, so the buffer loops without a seam.
        {{"hud/sfx/uzi.wav", false},
         weapon_rate,
         0.6,
         shot_peak,
         [](track_c& _t)
         {
             for (int i = 0; i < 8; ++i)
             {
                 // A slot is 0.075 s and a round 0.07 s, so the last round ends at 0.595 s.
                 double start = i * 0.075;
                 _t.Noise(start, 0.07, 1.0, 0.0005, 0.012, 6000.0, 20 + i);
                 _t.Tone(start, 0.07, 160.0, 90.0, 0.6, 0.001, 0.015);
             }
         }},
        {{"hud/sfx/shotgun_reload.wav", false},
         weapon_rate,
         0.8,
         reload_peak,
         [](track_c& _t)
         {
             _t.Tone(0.04, 0.03, 3200.0, 2800.0, 0.5, 0.0005, 0.006, {1.0, 0.5, 0.3});
             _t.Noise(0.04, 0.03, 0.6, 0.0005, 0.004, 2000.0, 31, true);
             _t.Noise(0.12, 0.32, 0.25, 0.05, 0.4, 2500.0, 32);
             // Two matching clacks: they share a seed, and the first ends at 0.54 s, before the
             // second begins.
             for (double start : {0.5, 0.58})
             {
                 _t.Tone(start, 0.04, 2400.0, 2000.0, 0.6, 0.0005, 0.008, {1.0, 0.6, 0.4});
                 _t.Noise(start, 0.04, 0.7, 0.0005, 0.005, 2000.0, 33, true);
             }
         }},
        {{"hud/sfx/sniper.wav", false},
         weapon_rate,
         1.6,
         shot_peak,
         [](track_c& _t)
         {
             // A cutoff of 0 leaves this crack white, and so brighter than the tail, which is cut
             // at 700 Hz.
             _t.Noise(0.0, 0.04, 1.0, 0.0002, 0.006, 0.0, 41);
             _t.Tone(0.0, 0.45, 1900.0, 1500.0, 0.2, 0.001, 0.1);
             _t.Tone(0.0, 0.3, 120.0, 50.0, 0.7, 0.001, 0.08);
             _t.Noise(0.01, 1.55, 0.35, 0.01, 0.5, 700.0, 42);
         }},
        // Scratching loops while a chicken walks: bursts that all end before the buffer does.
        {{"sounds/drapanie_01.wav", true},
         effect_rate,
         1.2,
         scratching_peak,
         [](track_c& _t)
         {
             // Uneven gaps, and bursts growing from 0.07 to 0.12 s, keep the loop from sounding
             // like a steady beat; the last burst ends at 1.05 s.
             const double starts[] = {0.02, 0.19, 0.31, 0.55, 0.74, 0.93};
             for (int i = 0; i < 6; ++i)
             {
                 _t.Noise(starts[i], 0.07 + 0.01 * i, 0.6, 0.005, 0.03, 1500.0, 50 + i, true);
             }
         }},
        {{"sounds/kura_01.wav", true},
         effect_rate,
         0.75,
         chicken_peak,
         [](track_c& _t)
         {
             for (int i = 0; i < 3; ++i)
                 Cluck(_t, 0.02 + i * 0.2, 450.0, 0.13, 60 + i);
         }},
        {{"sounds/kura_01_2.wav", true},
         effect_rate,
         0.55,
         chicken_peak,
         [](track_c& _t)
         {
             for (int i = 0; i < 2; ++i)
                 Cluck(_t, 0.02 + i * 0.24, 520.0, 0.16, 70 + i);
         }},
        {{"sounds/kura_02.wav", true},
         effect_rate,
         0.8,
         chicken_peak,
         [](track_c& _t)
         {
             const double starts[] = {0.02, 0.24, 0.42, 0.56};
             for (int i = 0; i < 4; ++i)
                 Cluck(_t, starts[i], 400.0 + 20.0 * i, 0.12, 80 + i);
         }},
        {{"sounds/kura_06.wav", true},
         effect_rate,
         0.9,
         chicken_peak,
         [](track_c& _t)
         {
             Cluck(_t, 0.02, 480.0, 0.12, 90);
             // A long call rising from 600 to 900 Hz follows the cluck and ends at 0.8 s.
             _t.Tone(0.2, 0.6, 600.0, 900.0, 0.45, 0.03, 0.4, cluck_harmonics, 0.03);
         }},
        {{"sounds/kura_17.wav", true},
         effect_rate,
         0.7,
         chicken_peak,
         [](track_c& _t)
         {
             for (int i = 0; i < 3; ++i)
                 Cluck(_t, 0.02 + i * 0.17, 600.0, 0.1, 100 + i);
         }},
        {{"sounds/kura_24.wav", true},
         effect_rate,
         0.8,
         chicken_peak,
         [](track_c& _t)
         {
             Cluck(_t, 0.02, 380.0, 0.15, 110);
             Cluck(_t, 0.24, 380.0, 0.15, 111);
             // The third cluck stands out: it falls from 945 to 560 Hz, the two before it from 513
             // to 304.
             Cluck(_t, 0.48, 700.0, 0.2, 112);
         }},
        {{"sounds/kura_03.wav", true},
         effect_rate,
         1.0,
         chicken_peak,
         [](track_c& _t)
         {
             // Each cluck is pitched 15 Hz below the one before, from 480 down to 420.
             for (int i = 0; i < 5; ++i)
                 Cluck(_t, 0.02 + i * 0.18, 480.0 - 15.0 * i, 0.1, 120 + i);
         }},
        {{"sounds/kura_04_strach.wav", true},
         effect_rate,
         0.8,
         chicken_peak,
         [](track_c& _t)
         {
             // These squawks rise; those of the other recipes fall.
             for (int i = 0; i < 3; ++i)
                 Squawk(_t, 0.02 + i * 0.25, 1000.0, 1400.0, 0.2, 130 + i);
         }},
        {{"sounds/kura_09_odchodzi.wav", true},
         effect_rate,
         1.1,
         chicken_peak,
         [](track_c& _t) { Squawk(_t, 0.02, 1100.0, 500.0, 1.0, 140); }},
        {{"sounds/kura_22.wav", true},
         effect_rate,
         0.8,
         chicken_peak,
         [](track_c& _t) { Squawk(_t, 0.02, 1300.0, 700.0, 0.7, 150); }},
        {{"sounds/kura_18.wav", true},
         effect_rate,
         1.3,
         chicken_peak,
         [](track_c& _t)
         {
             Squawk(_t, 0.02, 900.0, 400.0, 0.9, 160);
             // Begins 0.06 s after the long squawk ends, so the two stay apart.
             Squawk(_t, 0.98, 700.0, 500.0, 0.25, 161);
         }},
        {{"sounds/kura_19.wav", true},
         effect_rate,
         1.1,
         chicken_peak,
         [](track_c& _t)
         {
             Squawk(_t, 0.02, 1200.0, 600.0, 0.5, 170);
             Squawk(_t, 0.55, 1150.0, 550.0, 0.5, 171);
         }},
        {{"sounds/kogut_pieje.wav", true},
         effect_rate,
         1.5,
         rooster_peak,
         [](track_c& _t) { Crow(_t, 0.02, 500.0, 180); }},
        {{"sounds/kogut_odchodzi.wav", true},
         effect_rate,
         1.3,
         rooster_peak,
         [](track_c& _t) { Squawk(_t, 0.02, 800.0, 300.0, 1.2, 190); }},
        {{"sounds/kogut_odchodzi_alternatywnie.wav", true},
         effect_rate,
         1.4,
         rooster_peak,
         [](track_c& _t)
         {
             Squawk(_t, 0.02, 900.0, 400.0, 0.6, 200);
             Squawk(_t, 0.7, 700.0, 300.0, 0.65, 201);
         }},
        {{"sounds/kogut_do_ataku_2.wav", true},
         effect_rate,
         0.9,
         rooster_peak,
         [](track_c& _t)
         {
             for (int i = 0; i < 3; ++i)
             {
                 _t.Tone(0.02 + i * 0.26, 0.2, 600.0, 650.0, 0.5, 0.005, 0.15, squawk_harmonics, 0.1);
                 _t.Noise(0.02 + i * 0.26, 0.2, 0.3, 0.005, 0.1, 2500.0, 210 + i);
             }
         }},
        {{"sounds/jajko_trafienie.wav", false},
         effect_rate,
         0.45,
         splat_peak,
         [](track_c& _t)
         {
             _t.Noise(0.0, 0.4, 1.0, 0.002, 0.08, 1500.0, 220);
             _t.Tone(0.0, 0.18, 120.0, 60.0, 0.6, 0.002, 0.05);
         }},
        {{"sounds/jajko_trafienie2.wav", false},
         effect_rate,
         0.5,
         splat_peak,
         [](track_c& _t)
         {
             _t.Noise(0.0, 0.45, 1.0, 0.002, 0.12, 2500.0, 230);
             const double blips[][2] = {{0.1, 320.0}, {0.16, 450.0}, {0.24, 380.0}};
             // Blips over the splat's dying noise, each climbing to 1.4 times its first pitch: 320
             // to 448 Hz for the first.
             for (const auto& blip : blips)
                 _t.Tone(blip[0], 0.05, blip[1], blip[1] * 1.4, 0.3, 0.002, 0.015);
         }},
        // The menu buttons: a soft rising blip as the pointer arrives, and a wooden knock under a
        // bright two-note chime for a click (falling for the way back).
        {{"menu/sfx/najazd.wav", false},
         weapon_rate,
         0.12,
         button_peak,
         [](track_c& _t)
         {
             // The paths of the three button sounds are repeated in menu_content.h as
             // menu_over_sound, menu_click_sound and menu_back_sound, so a renamed file must
             // change in both places.
             _t.Tone(0.0, 0.11, 1400.0, 1900.0, 0.5, 0.003, 0.03, {1.0, 0.2});
             _t.Noise(0.0, 0.01, 0.15, 0.0005, 0.002, 6000.0, 240);
         }},
        {{"menu/sfx/klik.wav", false},
         weapon_rate,
         0.4,
         button_peak,
         [](track_c& _t)
         {
             _t.Tone(0.0, 0.06, 420.0, 300.0, 0.6, 0.001, 0.015, {1.0, 0.5, 0.25});
             _t.Noise(0.0, 0.02, 0.3, 0.0005, 0.004, 3000.0, 250);
             // The chime is a C and the G above it, the second note entering while the first still
             // rings. The way back below plays the same two in the opposite order.
             _t.Tone(0.02, 0.2, 1046.5, 1046.5, 0.35, 0.002, 0.06, {1.0, 0.3, 0.1});
             _t.Tone(0.09, 0.3, 1568.0, 1568.0, 0.35, 0.002, 0.09, {1.0, 0.3, 0.1});
         }},
        {{"menu/sfx/powrot.wav", false},
         weapon_rate,
         0.4,
         button_peak,
         [](track_c& _t)
         {
             _t.Tone(0.0, 0.06, 420.0, 300.0, 0.6, 0.001, 0.015, {1.0, 0.5, 0.25});
             _t.Noise(0.0, 0.02, 0.3, 0.0005, 0.004, 3000.0, 260);
             _t.Tone(0.02, 0.2, 1568.0, 1568.0, 0.35, 0.002, 0.06, {1.0, 0.3, 0.1});
             _t.Tone(0.09, 0.3, 1046.5, 1046.5, 0.35, 0.002, 0.09, {1.0, 0.3, 0.1});
         }},
    };
    return recipes;
}

// Menu music: 44.1 kHz stereo. An intro up to the loop start, then 32 beats at 120 per minute
// that repeat seamlessly: the pad's frequencies make whole cycles over the loop, and every note
// and drum hit ends inside its own beat.
std::vector<float> Music()
{
    // Half a second a beat, so the 32 beats make a loop of 16 s.
    constexpr double beat = 0.5;
    constexpr int loop_beats = 32;
    constexpr double loop_length = beat * loop_beats;
    const double total = music_loop_start + loop_length;
    track_c left(music_rate, total);
    track_c right(music_rate, total);

    // Chords (A minor, F, C, G) as pad frequencies rounded to whole cycles per loop.
    const double chords[4][3] = {
        {220.0, 261.63, 329.63}, {174.61, 220.0, 261.63}, {261.63, 329.63, 392.0}, {196.0, 246.94, 293.66}};
    // A multiple of 1/16 Hz makes whole cycles in 16 s: 261.63 becomes 4186 / 16 = 261.625.
    auto whole = [&](double _f) { return std::round(_f * loop_length) / loop_length; };
    const std::size_t count = left.samples.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        // In the intro the time less music_loop_start is negative; the two loop lengths added
        // below keep the remainder in range for an intro of up to 32 s.
        double t = static_cast<double>(i) / music_rate;
        // Position inside the loop; the intro runs through the loop's end first.
        double u = std::fmod(t - music_loop_start + 2.0 * loop_length, loop_length);
        // A chord spans 8 beats, or 4 s, so bar runs from 0 to 4 over the loop.
        double bar = u / (beat * 8.0);
        // The pad swells over the file's first 4 s. An intro shorter than that would carry the
        // swell into the loop.
        double fade_in = std::min(1.0, t / 4.0);
        double l = 0.0;
        double r = 0.0;
        for (int c = 0; c < 4; ++c)
        {
            // Raised-cosine weight of each chord, periodic over the loop.
            double distance = std::fmod(bar - c + 4.0, 4.0);
            // The shorter way round the ring of four, so the last chord blends into the first. At
            // u = 2 bar is 0.5, and chords 0 and 1 each weigh 0.5; the weights add up to 1 at
            // every point.
            distance = std::min(distance, 4.0 - distance);
            double weight = distance < 1.0 ? 0.5 + 0.5 * std::cos(pi * distance) : 0.0;
            if (weight == 0.0)
            {
                continue;
            }
            for (int n = 0; n < 3; ++n)
            {
                double f = whole(chords[c][n]);
                l += weight * std::sin(2.0 * pi * f * u);
                // Detuning by 0.3 percent and shifting by n radians set the right channel apart
                // from the left. The detuned pitch needs rounding again to fit the loop: 220
                // becomes 220.6875.
                r += weight * std::sin(2.0 * pi * whole(f * 1.003) * u + n);
            }
        }
        left.samples[i] += static_cast<float>(0.05 * fade_in * l);
        right.samples[i] += static_cast<float>(0.05 * fade_in * r);
    }

    // Melody (left of centre) and bass (centre) on the beat grid of the loop.
    const int melody[loop_beats] = {0, 2, 4, 2, 5, 4, 2, 0, 0, 2, 4, 5, 7,  5, 4, 2,
                                    4, 5, 7, 9, 7, 5, 4, 2, 2, 4, 2, 0, -1, 0, 2, 0};
    // Melody steps index this table, so they must not go above 9.
    const double scale[] = {440.0, 493.88, 523.25, 587.33, 659.26, 698.46, 783.99, 880.0, 987.77, 1046.5};
    for (int k = 0; k < loop_beats; ++k)
    {
        double start = music_loop_start + k * beat;
        int step = melody[k];
        // A step of -1 is the G just below the table's first note.
        double f = step >= 0 ? scale[step] : 392.0;
        left.Tone(start, 0.42, f, f, 0.16, 0.01, 0.25, {1.0, 0.3, 0.1});
        right.Tone(start, 0.42, f, f, 0.07, 0.01, 0.25, {1.0, 0.3, 0.1});
        // The chord's first note an octave down, changing every 8 beats: 110 Hz for beats 0 to 7,
        // then about 87.
        double bass = chords[(k / 8) % 4][0] / 2.0;
        left.Tone(start, 0.45, bass, bass, 0.18, 0.01, 0.3, {1.0, 0.5});
        right.Tone(start, 0.45, bass, bass, 0.18, 0.01, 0.3, {1.0, 0.5});
        // Kick on the beat, hat on the off-beat.
        left.Tone(start, 0.2, 90.0, 45.0, 0.35, 0.001, 0.06);
        right.Tone(start, 0.2, 90.0, 45.0, 0.35, 0.001, 0.06);
        // The hat is twice as loud on the right, and each side and beat has its own seed, so the
        // channels' noise differs.
        right.Noise(start + beat / 2, 0.06, 0.12, 0.001, 0.015, 5000.0, 300 + k, true);
        left.Noise(start + beat / 2, 0.06, 0.06, 0.001, 0.015, 5000.0, 400 + k, true);
    }
    // The intro: an arpeggio rising into the loop, each note inside its own quarter beat.
    for (int k = 0; k < 22; ++k)
    {
        // The last of the 22 notes ends at 5.77 s; an earlier loop start would put intro notes
        // inside the loop.
        double start = 0.3 + k * 0.25;
        double f = scale[k % 8];
        // The level climbs with the start time, from 0.01 for the first note to the full 0.1 from
        // 3 s on.
        right.Tone(start, 0.22, f, f, 0.1 * std::min(1.0, start / 3.0), 0.005, 0.1, {1.0, 0.4});
    }

    std::vector<float> interleaved(count * 2);
    for (std::size_t i = 0; i < count; ++i)
    {
        interleaved[2 * i] = left.samples[i];
        interleaved[2 * i + 1] = right.samples[i];
    }
    return interleaved;
}
} // namespace

// Filled from the recipes on the first call, in their order. The music has no recipe and so is not
// listed.
const std::vector<content_sound_c>& ContentSounds()
{
    static const std::vector<content_sound_c> sounds = []
    {
        std::vector<content_sound_c> list;
        for (const sound_recipe_c& recipe : Recipes())
        {
            list.push_back(recipe.sound);
        }
        return list;
    }();
    return sounds;
}

// Existing files are overwritten. A failure throws and ends the run, leaving the files written
// before it in place.
void MakeSounds(const std::string& _root)
{
    namespace fs = std::filesystem;
    for (const sound_recipe_c& recipe : Recipes())
    {
        track_c track(recipe.rate, recipe.seconds);
        recipe.make(track);
        // Comes after the maker, since the loudest sample is known only once all layers are mixed.
        track.Normalize(recipe.peak);
        fs::path path = fs::path(_root) / recipe.sound.file;
        fs::create_directories(path.parent_path());
        WriteWaveFile(path.string(), 1, recipe.rate, track.samples);
    }
    fs::path music = fs::path(_root) / music_file;
    fs::create_directories(music.parent_path());
    std::vector<float> samples = Music();
    // Scaling the interleaved channels together keeps the balance between left and right.
    ScaleToPeak(samples, music_peak);
    WriteOggFile(music.string(), 2, music_rate, samples, 0.3f);
}
