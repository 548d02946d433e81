/*
 * Turns buffer settings and PCM bytes into 16-bit stereo output. Period reduces a voice and the
 * listener to two gains and a fixed-point step, calling on the volume, placement, distance,
 * direction and Doppler helpers. Accumulate then uses that result to resample the PCM described by
 * PcmOf into a shared float sum, kept in 16-bit sample units. After all voices are added,
 * limiter_c::Apply scales the sum and converts it, and its gain is the only state carried here
 * between calls.
 */
#include "platform/dsound/dsound_mix.h"

#include <algorithm>
#include <cmath>

namespace dsound_mix
{
namespace
{
constexpr float speed_of_sound = 343.3f;
constexpr double half_pi = 1.57079632679489661923;
} // namespace

vec_c Sub(const vec_c& _a, const vec_c& _b)
{
    return {_a.x - _b.x, _a.y - _b.y, _a.z - _b.z};
}

float Dot(const vec_c& _a, const vec_c& _b)
{
    return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z;
}

vec_c Cross(const vec_c& _a, const vec_c& _b)
{
    return {_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x};
}

vec_c Scale(const vec_c& _a, float _s)
{
    return {_a.x * _s, _a.y * _s, _a.z * _s};
}

float Length(const vec_c& _a)
{
    return std::sqrt(Dot(_a, _a));
}

// A zero vector has no direction and would divide by zero, so the fallback is returned exactly as
// given.
vec_c Normalized(const vec_c& _a, const vec_c& _fallback)
{
    float length = Length(_a);
    return length > 0.0f ? Scale(_a, 1.0f / length) : _fallback;
}

// Only the side away from the pan is turned down. Volume -2000 with pan -2000 gives left 0.1 and
// right 0.1 * 0.1 = 0.01.
stereo_c VolumeAndPan(LONG _volume, LONG _pan)
{
    double left = std::pow(10.0, _volume / 2000.0);
    double right = left;
    if (_pan < 0)
    {
        right *= std::pow(10.0, _pan / 2000.0);
    }
    else if (_pan > 0)
    {
        left *= std::pow(10.0, -_pan / 2000.0);
    }
    return {left, right};
}

placement_c Place(const listener_state_c& _listener, const source_state_c& _source)
{
    const bool relative = _source.mode == DS3DMODE_HEADRELATIVE;
    vec_c front = Normalized(_listener.front, {0, 0, 1});
    // top x front points to the listener's right: (0, 1, 0) x (0, 0, 1) = (1, 0, 0). A
    // head-relative position is already in the listener's axes, so its x serves as the side
    // directly.
    vec_c right_axis = Normalized(Cross(_listener.top, front), {1, 0, 0});
    vec_c offset = relative ? _source.position : Sub(_source.position, _listener.position);
    float distance = Length(offset);
    float side = relative ? offset.x : Dot(offset, right_axis);
    return {offset, distance, side};
}

double DistanceGain(float _distance, float _min_distance, float _max_distance, float _rolloff,
                    bool _mute_at_max)
{
    // A maximum below the minimum is raised to it. With minimum 1, maximum 100 and rolloff 1,
    // distance 4 gives 1 / (1 + 3) = 0.25, and distance 200 is held at 1 / 100.
    const float max_distance = std::max(_max_distance, _min_distance);
    if (_distance >= max_distance && _mute_at_max)
    {
        return 0.0;
    }
    const float clamped = std::min(_distance, max_distance);
    if (clamped > _min_distance)
    {
        return _min_distance / (_min_distance + _rolloff * (clamped - _min_distance));
    }
    return 1.0;
}

stereo_c DirectionGains(float _side, float _distance)
{
    // Rounding could push the quotient just past 1 and the angle out of its quarter circle, hence
    // the clamp. A source at the listener counts as centred: both gains are cos(pi / 4), about
    // 0.707, while one fully left gives 1 and 0.
    double side = _distance > 0.0f ? std::clamp(_side / _distance, -1.0f, 1.0f) : 0.0;
    double angle = (side + 1.0) * 0.5 * half_pi;
    return {std::cos(angle), std::sin(angle)};
}

// Distance and Doppler factor must both be above zero, since each is a divisor; Period checks
// this. With factor 1, a source approaching a still listener at 34.33 gives 343.3 / 308.97, about
// 1.11.
float DopplerRatio(const listener_state_c& _listener, const source_state_c& _source,
                   const placement_c& _placement, bool _relative)
{
    vec_c to_listener = Scale(_placement.offset, -1.0f / _placement.distance);
    // Caps each approach speed so that factor times speed stays at 99% of the speed of sound,
    // which keeps the numerator and denominator of the ratio above zero.
    float limit = speed_of_sound / _listener.doppler * 0.99f;
    float listener_speed = _relative ? 0.0f : std::min(Dot(to_listener, _listener.velocity), limit);
    float source_speed = std::min(Dot(to_listener, _source.velocity), limit);
    return (speed_of_sound - _listener.doppler * listener_speed) /
           (speed_of_sound - _listener.doppler * source_speed);
}

// 44100 Hz gives 2^32, one whole source frame per output frame; 22050 Hz gives 2^31, half a frame.
std::uint64_t StepFor(double _rate)
{
    return static_cast<std::uint64_t>(std::llround(_rate * 4294967296.0 / output_rate));
}

period_c Period(const voice_c& _voice, const listener_state_c& _listener)
{
    stereo_c gains = VolumeAndPan(_voice.volume, _voice.pan);
    double rate = _voice.frequency != 0 ? _voice.frequency : _voice.rate;
    const source_state_c& source = _voice.source;
    if ((_voice.flags & DSBCAPS_CTRL3D) != 0 && source.mode != DS3DMODE_DISABLE)
    {
        const bool relative = source.mode == DS3DMODE_HEADRELATIVE;
        const placement_c placement = Place(_listener, source);
        const double gain =
            DistanceGain(placement.distance, source.min_distance, source.max_distance, _listener.rolloff,
                         (_voice.flags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0);
        const stereo_c direction = DirectionGains(placement.side, placement.distance);
        // The 3D gains multiply the volume and pan gains and do not replace them.
        gains.left *= gain * direction.left;
        gains.right *= gain * direction.right;
        if (_listener.doppler > 0.0f && placement.distance > 0.0f)
        {
            rate *= DopplerRatio(_listener, source, placement, relative);
        }
    }
    return {static_cast<float>(gains.left), static_cast<float>(gains.right), StepFor(rate)};
}

pcm_c PcmOf(const std::vector<std::uint8_t>& _bytes, const WAVEFORMATEX& _format)
{
    // An alignment of 0 yields no frames instead of a division by zero, and an incomplete frame at
    // the end is not counted. The result points into _bytes, so it is valid only while that vector
    // is neither resized nor destroyed.
    const unsigned align = _format.nBlockAlign;
    return {_bytes.data(), align != 0 ? _bytes.size() / align : 0, align, _format.nChannels,
            _format.wBitsPerSample == 8};
}

// The PCM must have at least one frame and the cursor must lie inside it, because a sample is read
// before any bound is checked. _ended is only ever set to true, so the caller clears it
// beforehand.
std::uint64_t Accumulate(float* _accumulator, std::uint32_t _frames, const pcm_c& _pcm, bool _looping,
                         const period_c& _period, cursor_c& _cursor, bool& _ended)
{
    const std::uint64_t total = _pcm.frames;
    const std::uint64_t step = _period.step;
    const float gain_left = _period.gain_left;
    const float gain_right = _period.gain_right;
    const bool stereo = _pcm.channels == 2;
    const bool eight_bit = _pcm.eight_bit;
    const std::uint8_t* bytes = _pcm.bytes;
    const unsigned align = _pcm.align;
    const unsigned channel_bytes = align / _pcm.channels;

    auto sample = [&](std::uint64_t _at, int _channel) -> float
    {
        const std::uint8_t* p = bytes + _at * align + _channel * channel_bytes;
        if (eight_bit)
        {
            // 8-bit samples are unsigned around 128: 0 becomes -32768 and 255 becomes 32512.
            return static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
        }
        return static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
    };

    std::uint64_t frame = _cursor.frame;
    std::uint64_t fraction = _cursor.fraction;
    std::uint64_t advanced = 0;
    for (std::uint32_t i = 0; i < _frames; ++i)
    {
        // The last frame blends towards frame 0 when looping, which joins the ends, and otherwise
        // holds its own value.
        std::uint64_t next = frame + 1 < total ? frame + 1 : (_looping ? 0 : frame);
        float t = static_cast<float>(static_cast<double>(fraction) / 4294967296.0);
        float l = sample(frame, 0);
        float r = stereo ? sample(frame, 1) : l;
        if (fraction != 0)
        {
            float l2 = sample(next, 0);
            float r2 = stereo ? sample(next, 1) : l2;
            l += (l2 - l) * t;
            r += (r2 - r) * t;
        }
        _accumulator[2 * i] += l * gain_left;
        _accumulator[2 * i + 1] += r * gain_right;

        fraction += step;
        // The carry can exceed one frame: a fraction of 0.75 plus a step of 1.5 makes 2.25, so the
        // cursor moves 2 frames and keeps 0.25.
        std::uint64_t carry = fraction >> 32;
        fraction &= 0xFFFFFFFFu;
        frame += carry;
        advanced += carry;
        if (frame >= total)
        {
            if (_looping)
            {
                // A remainder, not one subtraction, because a fast step can cross a short buffer
                // more than once: frame 7 of 3 becomes 1. The returned count stays unwrapped, as
                // Passes expects.
                frame %= total;
            }
            else
            {
                // Takes back the overshoot. From frame 8 of 10, a step of 3 reaches 11, and 3 - 1
                // = 2 frames were really passed.
                advanced -= frame - total;
                frame = 0;
                fraction = 0;
                _ended = true;
                break;
            }
        }
    }
    _cursor = {frame, fraction};
    return advanced;
}

bool Passes(DWORD _offset, std::uint64_t _start, std::uint64_t _end, std::uint64_t _size)
{
    std::uint64_t target = _offset;
    if (target <= _start)
    {
        // Lifts the target to its first occurrence after _start. With size 1000 and a span from
        // 900 to 1100, offset 50 becomes 1050 and is passed, while offset 900 becomes 1900 and is
        // not. Leaving _start out keeps adjoining spans from both reporting one offset.
        target += _size * ((_start - target) / _size + 1);
    }
    return target <= _end;
}

void limiter_c::Apply(const std::vector<float>& _accumulator, std::uint32_t _frames, float _master,
                      std::int16_t* _out)
{
    const std::size_t total = _accumulator.size() / 2;
    // The gain each frame needs: 1 when both channels fit, else the ceiling over the larger one.
    bound.resize(total);
    for (std::size_t i = 0; i < total; ++i)
    {
        const float left = _accumulator[2 * i] * _master;
        const float right = _accumulator[2 * i + 1] * _master;
        // The limits lie half a unit outside the 16-bit range because the value is rounded later:
        // 32767.4 still becomes 32767. A peak of 64880 does not fit and needs 32440 / 64880 = 0.5.
        const bool fits = left > -32768.5f && left < 32767.5f && right > -32768.5f && right < 32767.5f;
        bound[i] = fits ? 1.0f : ceiling / std::max(std::fabs(left), std::fabs(right));
    }
    // From the end back: the most each frame may have so that the gain can still fall to every
    // later bound at the attack's pace.
    float most = 1.0f;
    for (std::size_t i = total; i-- > 0;)
    {
        // A bound of 0.5 allows 0.5 + 1/64 one frame earlier and the full 1 from 32 frames
        // earlier. Even a fall from 1 to 0 takes 64 frames, the length of the preview.
        most = std::min(bound[i], most + attack_step);
        bound[i] = most;
    }
    // The growth factor per frame, worked out once. At 40 dB per second, a gain of 0.5 needs about
    // 0.15 seconds to return to 1.
    static const float release =
        static_cast<float>(std::pow(10.0, release_db_per_second / 20.0 / output_rate));
    float current = gain;
    for (std::size_t i = 0; i < _frames; ++i)
    {
        current = std::min({bound[i], current * release, 1.0f});
        for (std::size_t c = 2 * i; c < 2 * i + 2; ++c)
        {
            const float value = std::nearbyint(_accumulator[c] * _master * current);
            // The gain keeps every value inside the range; the clamp only guards the conversion.
            _out[c] = static_cast<std::int16_t>(std::clamp(value, -32768.0f, 32767.0f));
        }
    }
    // This is the gain at the last frame output, not the last previewed, so the next period
    // continues from it.
    gain = current;
}
} // namespace dsound_mix
