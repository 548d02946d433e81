// The software mixer's arithmetic, apart from the objects that hold its state: how loud each
// channel of a buffer plays (volume, pan, 3D distance and direction), how fast its cursor moves
// (frequency and Doppler), the linear resampling that adds it into the mix, which notification
// offsets a span of cursor movement passes, and the output limiter. Everything here is a function
// of its arguments (the limiter of its own carried gain too), so the callback thread calls it with
// the state it read under the device lock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dsound/dsound.h"

namespace dsound_mix
{
// Output rate and channel count of every device.
constexpr DWORD output_rate = 44100;
constexpr DWORD output_channels = 2;

struct vec_c
{
    float x = 0, y = 0, z = 0;
};
vec_c Sub(const vec_c& _a, const vec_c& _b);
float Dot(const vec_c& _a, const vec_c& _b);
vec_c Cross(const vec_c& _a, const vec_c& _b);
vec_c Scale(const vec_c& _a, float _s);
float Length(const vec_c& _a);
vec_c Normalized(const vec_c& _a, const vec_c& _fallback);

struct listener_state_c
{
    vec_c position;
    vec_c velocity;
    vec_c front{0, 0, 1};
    vec_c top{0, 1, 0};
    float doppler = DS3D_DEFAULTDOPPLERFACTOR;
    float rolloff = DS3D_DEFAULTROLLOFFFACTOR;
};

struct source_state_c
{
    vec_c position;
    vec_c velocity;
    float min_distance = DS3D_DEFAULTMINDISTANCE;
    float max_distance = DS3D_DEFAULTMAXDISTANCE;
    DWORD mode = DS3DMODE_NORMAL;
};

// What a buffer's own settings ask of the mix.
struct voice_c
{
    DWORD flags = 0;
    DWORD rate = 0; // of the samples
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0; // 0: the samples' own rate
    source_state_c source;
};

// Channel gains as amplitude factors.
struct stereo_c
{
    double left;
    double right;
};

// Volume in hundredths of a decibel as 10^(v/2000); pan attenuates the far channel by the same law.
stereo_c VolumeAndPan(LONG _volume, LONG _pan);

// Where a source lies for the listener: the offset from the listener, its length and the sideways
// part (towards the listener's right).
struct placement_c
{
    vec_c offset;
    float distance;
    float side;
};
placement_c Place(const listener_state_c& _listener, const source_state_c& _source);

// 1 within the minimum distance, min / (min + rolloff x (d - min)) beyond, frozen at the maximum
// distance, or silent there when _mute_at_max.
double DistanceGain(float _distance, float _min_distance, float _max_distance, float _rolloff,
                    bool _mute_at_max);

// Constant-power pan across the front half-plane by the sideways share of the direction.
stereo_c DirectionGains(float _side, float _distance);

// The pitch factor (c - f vl) / (c - f vs) with the velocities projected on the line from the
// source to the listener; a head-relative source moves with the listener.
float DopplerRatio(const listener_state_c& _listener, const source_state_c& _source,
                   const placement_c& _placement, bool _relative);

// Gains and source frames per output frame of one period.
struct period_c
{
    float gain_left;
    float gain_right;
    std::uint64_t step; // source frames per output frame, in units of 2^-32
};
// The step that plays samples of _rate Hz at the output rate.
std::uint64_t StepFor(double _rate);
period_c Period(const voice_c& _voice, const listener_state_c& _listener);

// A buffer's PCM as the mixer reads it.
struct pcm_c
{
    const std::uint8_t* bytes;
    std::uint64_t frames;
    unsigned align;
    unsigned channels;
    bool eight_bit;
};
pcm_c PcmOf(const std::vector<std::uint8_t>& _bytes, const WAVEFORMATEX& _format);

// A play cursor between two source frames.
struct cursor_c
{
    std::uint64_t frame = 0;
    std::uint64_t fraction = 0; // of a source frame, in units of 2^-32
};

// Adds _frames frames read from _cursor on, which it moves; returns the source frames passed. A
// buffer that does not loop ends (_ended) at its last frame, with the cursor back at 0.
std::uint64_t Accumulate(float* _accumulator, std::uint32_t _frames, const pcm_c& _pcm, bool _looping,
                         const period_c& _period, cursor_c& _cursor, bool& _ended);

// Whether a cursor moving forward from byte _start to byte _end (unwrapped: it may run past the
// end of a buffer of _size bytes) passes _offset; offset 0 counts as the end of the buffer.
bool Passes(DWORD _offset, std::uint64_t _start, std::uint64_t _end, std::uint64_t _size);

// The output limiter. A mix whose every sample fits the 16-bit range leaves at unit gain, bit for
// bit. Where the sum would leave the range, one gain for both channels brings its peaks down to
// the ceiling instead of cutting them flat: it falls along a straight line of at most the attack
// step per frame, starting early enough (the period and the frames previewed after it are known in
// advance) to reach each peak's gain at that peak, and it rises again at the release rate. Only a
// peak that no earlier period could foresee (a sound started at this period's first frames) makes
// it fall faster. The gain carries from period to period; nothing else is read, so the same calls
// give the same samples.
class limiter_c
{
public:
    static constexpr float ceiling = 32440.0f;
    static constexpr std::uint32_t lookahead_frames = 64;
    static constexpr float attack_step = 1.0f / static_cast<float>(lookahead_frames);
    static constexpr double release_db_per_second = 40.0;

    // Converts the first _frames frames of _accumulator (interleaved stereo, the period followed
    // by the frames previewed after it) to the output.
    void Apply(const std::vector<float>& _accumulator, std::uint32_t _frames, float _master,
               std::int16_t* _out);

private:
    std::vector<float> bound;
    float gain = 1.0f;
};
} // namespace dsound_mix
