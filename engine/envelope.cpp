/*
 * Computes the value of keyframed curves at a given time, writes the results into the channels of
 * an animated object, and stores the curves in binary streams. A list evaluation asks its owner
 * for the float behind each channel number and assigns the curve's value there. A single curve
 * first brings a time outside its keys back into their range or extrapolates, then finds the
 * segment around it and interpolates by the shape of the key that ends that segment. Tangents are
 * expressed as value change over the whole segment, not per second, so they fit the normalised
 * segment position directly. Reading mirrors the writing order field by field.
 */
#include "engine/envelope.h"

#include <climits>
#include <cmath>
#include <utility>

#include "base/file.h"
#include "engine/chunk_io.h"

namespace
{
using keys_t = std::vector<envelope_key_c>;

// A ratio of two time spans. Keys at equal times make the divisor 0; the tangent it scales then
// belongs to a segment of no length, so 0 serves and keeps the result finite.
float TimeRatio(float _numerator, float _denominator)
{
    return _denominator != 0.0f ? _numerator / _denominator : 0.0f;
}

// Tangent leaving key _i towards key _i + 1, by the shape of key _i.
float Outgoing(const keys_t& _keys, std::size_t _i)
{
    // Needs a key after _i. Without a previous key the tangent is one-sided and unscaled.
    const envelope_key_c& k0 = _keys[_i];
    const envelope_key_c& k1 = _keys[_i + 1];
    const envelope_key_c* p = _i > 0 ? &_keys[_i - 1] : nullptr;
    float d = k1.value - k0.value;
    switch (k0.shape)
    {
    case SHAPE_TCB:
    {
        float a = (1.0f - k0.tension) * (1.0f + k0.continuity) * (1.0f + k0.bias);
        float b = (1.0f - k0.tension) * (1.0f - k0.continuity) * (1.0f - k0.bias);
        // The ratio corrects for unevenly spaced keys. With tension, continuity and bias 0, keys
        // (0, 0), (1, 2), (4, 8) give at the middle one 3/4 * (2 + 6) = 6 over the three-unit
        // segment.
        if (p)
            return TimeRatio(k1.time - k0.time, k1.time - p->time) * (a * (k0.value - p->value) + b * d);
        return b * d;
    }
    case SHAPE_HERMITE:
    {
        float out = k0.param[1];
        if (p)
            out *= TimeRatio(k1.time - k0.time, k1.time - p->time);
        return out;
    }
    case SHAPE_BEZIER2:
    {
        // The handle is an offset in time (param[2]) and value (param[3]); its slope times the
        // segment length is the tangent. A handle of (0.5, 1) on a segment of length 2 gives 1 * 2
        // / 0.5 = 4. An almost vertical handle is scaled as if its time offset were 0.00001, which
        // avoids dividing by 0.
        float out = k0.param[3] * (k1.time - k0.time);
        if (std::fabs(k0.param[2]) > 0.00001f)
            out /= k0.param[2];
        else
            out *= 100000.0f;
        return out;
    }
    case SHAPE_LINEAR:
        if (p)
            return TimeRatio(k1.time - k0.time, k1.time - p->time) * (k0.value - p->value + d);
        return d;
    // Any other shape leaves the key flat.
    default:
        return 0.0f;
    }
}

// Tangent arriving at key _i + 1 from key _i, by the shape of key _i + 1.
float Incoming(const keys_t& _keys, std::size_t _i)
{
    const envelope_key_c& k0 = _keys[_i];
    const envelope_key_c& k1 = _keys[_i + 1];
    // The mirror of Outgoing: here the neighbour is the key after the segment, null when the
    // segment is the last one.
    const envelope_key_c* n = _i + 2 < _keys.size() ? &_keys[_i + 2] : nullptr;
    float d = k1.value - k0.value;
    switch (k1.shape)
    {
    case SHAPE_TCB:
    {
        float a = (1.0f - k1.tension) * (1.0f - k1.continuity) * (1.0f + k1.bias);
        float b = (1.0f - k1.tension) * (1.0f + k1.continuity) * (1.0f - k1.bias);
        if (n)
            return TimeRatio(k1.time - k0.time, n->time - k0.time) * (a * d + b * (n->value - k1.value));
        return a * d;
    }
    case SHAPE_HERMITE:
    {
        float in = k1.param[0];
        if (n)
            in *= TimeRatio(k1.time - k0.time, n->time - k0.time);
        return in;
    }
    case SHAPE_BEZIER2:
    {
        // The arriving handle is param[0] in time and param[1] in value, relative to the key. When
        // it points backwards both may be negative, and the signs cancel in the quotient.
        float in = k1.param[1] * (k1.time - k0.time);
        if (std::fabs(k1.param[0]) > 0.00001f)
            in /= k1.param[0];
        else
            in *= 100000.0f;
        return in;
    }
    case SHAPE_LINEAR:
        if (n)
            return TimeRatio(k1.time - k0.time, n->time - k0.time) * (n->value - k1.value + d);
        return d;
    default:
        return 0.0f;
    }
}

float CubicBezier(float _p0, float _p1, float _p2, float _p3, float _s)
{
    // Polynomial form of the curve: _s = 0 gives _p0, and at 1 the coefficients add up to _p3.
    float c = 3.0f * (_p1 - _p0);
    float b = 3.0f * (_p2 - _p1) - c;
    float a = _p3 - _p0 - c - b;
    return a * _s * _s * _s + b * _s * _s + c * _s + _p0;
}

// Value of the two-dimensional Bezier segment from k0 to k1 at time _t: the curve parameter is
// found by bisection on its time coordinate.
float Bezier2(const envelope_key_c& _k0, const envelope_key_c& _k1, float _t)
{
    float x0 = _k0.time;
    float y0 = _k0.value;
    float x1;
    float y1;
    if (_k0.shape == SHAPE_BEZIER2)
    {
        x1 = _k0.time + _k0.param[2];
        y1 = _k0.value + _k0.param[3];
    }
    else
    {
        // A start key without a handle of its own gets one a third of the way along the segment,
        // with param[1] taken as the tangent over the whole segment.
        x1 = _k0.time + (_k1.time - _k0.time) * 0.33333334f;
        y1 = _k0.value + _k0.param[1] * 0.33333334f;
    }
    float x2 = _k1.time + _k1.param[0];
    float y2 = _k1.value + _k1.param[1];
    float x3 = _k1.time;
    float y3 = _k1.value;

    // Halving the interval relies on time growing with s along the segment.
    float low = 0.0f;
    float high = 1.0f;
    float s = low + (high - low) * 0.5f;
    for (int halving = 0; halving < envelope_c::max_bezier_halvings; ++halving)
    {
        float x = CubicBezier(x0, x1, x2, x3, s);
        // The negated test also stops at once when x or _t is not a number. The bound on the loop
        // matters at large times, where neighbouring floats lie further apart than 0.0001 and the
        // tolerance may never be met.
        if (!(std::fabs(_t - x) > 0.0001f))
            break;
        if (x > _t)
            high = s;
        else
            low = s;
        s = low + (high - low) * 0.5f;
    }
    return CubicBezier(y0, y1, y2, y3, s);
}

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
int TruncateToInt(float _value)
{
    if (!(_value == _value))
        return 0;
    // 2147483520 is the largest float below 2^31; converting anything beyond the int range would
    // be undefined.
    if (_value >= 2147483520.0f)
        return INT_MAX;
    // One above INT_MIN, because Evaluate negates the result and -INT_MIN would overflow.
    if (_value <= -2147483520.0f)
        return INT_MIN + 1;
    return static_cast<int>(_value);
}
} // namespace

float envelope_c::Evaluate(float _time) const
{
    if (keys.empty())
        return 0.0f;
    if (keys.size() == 1)
        return keys[0].value;

    // From here on there are at least two keys, so keys[1] and keys[count - 2] exist.
    const envelope_key_c& first = keys.front();
    const envelope_key_c& last = keys.back();
    const std::size_t count = keys.size();
    float t = _time;
    float offset = 0.0f;

    // Constant doubles as the mark for "no wrapping": times within the keys keep it, and the
    // constant behaviours themselves return early.
    std::uint32_t behavior = BEHAVIOR_CONSTANT;
    if (t < first.time)
    {
        switch (pre_behavior)
        {
        case BEHAVIOR_RESET:
            return 0.0f;
        case BEHAVIOR_LINEAR:
        {
            float span = keys[1].time - first.time;
            if (span == 0.0f)
                return first.value;
            // Dividing the tangent by the span turns it into a slope. Two linear keys (0, 0) and
            // (2, 6) have tangent 6, so time -1 gives -1 * 6 / 2 = -3.
            return first.value + (t - first.time) * Outgoing(keys, 0) / span;
        }
        case BEHAVIOR_REPEAT:
        case BEHAVIOR_OSCILLATE:
        case BEHAVIOR_OFFSET_REPEAT:
            behavior = pre_behavior;
            break;
        default:
            // Constant, and any code this engine does not know.
            return first.value;
        }
    }
    else if (t > last.time)
    {
        switch (post_behavior)
        {
        case BEHAVIOR_RESET:
            return 0.0f;
        case BEHAVIOR_LINEAR:
        {
            float span = last.time - keys[count - 2].time;
            if (span == 0.0f)
                return last.value;
            return last.value + (t - last.time) * Incoming(keys, count - 2) / span;
        }
        case BEHAVIOR_REPEAT:
        case BEHAVIOR_OSCILLATE:
        case BEHAVIOR_OFFSET_REPEAT:
            behavior = post_behavior;
            break;
        default:
            return last.value;
        }
    }

    if (behavior != BEHAVIOR_CONSTANT)
    {
        float span = last.time - first.time;
        int cycle = 0;
        if (span == 0.0f)
            t = first.time;
        else
        {
            float wrapped = t - span * std::floor((t - first.time) / span);
            // The half makes the truncation round to the nearest whole cycle, absorbing float
            // error. For keys from 1 to 3, time 6 wraps to 2 and (2 - 6) / 2 - 0.5 = -2.5 gives
            // cycle 2; time 0 also wraps to 2, in cycle -1.
            cycle = -TruncateToInt((wrapped - t) / span + (wrapped > t ? 0.5f : -0.5f));
            t = wrapped;
        }
        // Odd cycles run backwards: the mirror image within the keys' own time range, which
        // need not start at 0.
        if (behavior == BEHAVIOR_OSCILLATE && cycle % 2 != 0)
            t = first.time + last.time - t;
        else if (behavior == BEHAVIOR_OFFSET_REPEAT)
            offset = static_cast<float>(cycle) * (last.value - first.value);
    }

    // The segment that ends at the first key not before t; the last one when no key qualifies
    // (a time that is not a number, or keys out of order).
    std::size_t i = 0;
    // Among keys at the same time the first one ends the segment, so that exact time yields its
    // value, while later times start from the last of them.
    while (i + 2 < count && !(keys[i + 1].time >= t))
        ++i;
    const envelope_key_c& k0 = keys[i];
    const envelope_key_c& k1 = keys[i + 1];
    if (t == k0.time)
        return k0.value + offset;
    // Hitting a key exactly returns its stored value, which also makes a stepped segment jump at
    // its end key.
    if (t == k1.time)
        return k1.value + offset;
    float duration = k1.time - k0.time;
    // Still reachable when the time is not a number and the last two keys coincide.
    if (duration == 0.0f)
        return k1.value + offset;
    float u = (t - k0.time) / duration;

    switch (k1.shape)
    {
    case SHAPE_TCB:
    case SHAPE_HERMITE:
    {
        // Hermite blend: h1 and h2 weigh the key values and sum to 1, h3 and h4 weigh the
        // tangents. Halfway along they are 0.5, 0.5, 0.125 and -0.125.
        float out = Outgoing(keys, i);
        float in = Incoming(keys, i);
        float u2 = u * u;
        float u3 = u2 * u;
        float h2 = 3.0f * u2 - 2.0f * u3;
        float h1 = 1.0f - h2;
        float h4 = u3 - u2;
        float h3 = h4 - u2 + u;
        return h1 * k0.value + h2 * k1.value + h3 * out + h4 * in + offset;
    }
    case SHAPE_BEZIER2:
        return Bezier2(k0, k1, t) + offset;
    case SHAPE_LINEAR:
        return k0.value + u * (k1.value - k0.value) + offset;
    // Holds the earlier value until the end key is reached.
    case SHAPE_STEP:
        return k0.value + offset;
    default:
        return offset;
    }
}

// Field order and widths must stay in step with Read and key_stream_size; shape and behaviours
// take one byte each.
void envelope_c::Write(ofs_file_c& _file) const
{
    _file << channel << static_cast<std::uint32_t>(keys.size());
    for (const envelope_key_c& key : keys)
    {
        _file << key.value << key.time << static_cast<std::uint8_t>(key.shape);
        _file << key.tension << key.continuity << key.bias;
        for (float param : key.param)
            _file << param;
    }
    _file << static_cast<std::uint8_t>(pre_behavior) << static_cast<std::uint8_t>(post_behavior);
}

// Fills local variables and assigns the members only at the end, so a throw on the way leaves the
// envelope as it was.
void envelope_c::Read(ifs_file_c& _file)
{
    std::uint32_t new_channel = 0;
    std::uint32_t count = 0;
    ReadChecked(_file, new_channel);
    ReadChecked(_file, count);
    // The keys start aligned and take a fixed size each, and the two behaviour bytes follow: a
    // count that the bytes left cannot hold is corrupt, and is refused before anything is sized.
    if (static_cast<std::uint64_t>(count) * key_stream_size + 2 > _file.GetRemaining())
        ThrowUnexpectedEnd(_file);
    std::vector<envelope_key_c> new_keys(count);
    for (envelope_key_c& key : new_keys)
    {
        std::uint8_t shape = 0;
        ReadChecked(_file, key.value);
        ReadChecked(_file, key.time);
        ReadChecked(_file, shape);
        key.shape = shape;
        ReadChecked(_file, key.tension);
        ReadChecked(_file, key.continuity);
        ReadChecked(_file, key.bias);
        for (float& param : key.param)
            ReadChecked(_file, param);
    }
    std::uint8_t pre = 0;
    std::uint8_t post = 0;
    ReadChecked(_file, pre);
    ReadChecked(_file, post);
    channel = new_channel;
    keys = std::move(new_keys);
    pre_behavior = pre;
    post_behavior = post;
}

// Channels for which the owner returns null are skipped. If two envelopes share a channel, the
// later one in the list wins.
void envelope_list_c::Evaluate(animated_c& _owner, float _time) const
{
    for (const envelope_c& envelope : envelopes)
        if (float* member = _owner.GetChannel(envelope.channel))
            *member = envelope.Evaluate(_time);
}

// Uses the first key's value whatever the pre-behaviour, so it can differ from Evaluate at time 0:
// with a first key at 2 and a reset pre-behaviour, Evaluate gives 0 there.
void envelope_list_c::Rewind(animated_c& _owner) const
{
    for (const envelope_c& envelope : envelopes)
        if (float* member = _owner.GetChannel(envelope.channel))
            *member = envelope.keys.empty() ? 0.0f : envelope.keys.front().value;
}

void envelope_list_c::Write(ofs_file_c& _file) const
{
    _file << static_cast<std::uint32_t>(envelopes.size());
    for (const envelope_c& envelope : envelopes)
        envelope.Write(_file);
}

void envelope_list_c::Read(ifs_file_c& _file)
{
    // Unlike a single envelope, the list drops its old contents first, so a failed read leaves it
    // empty, not partly filled.
    envelopes.clear();
    std::uint32_t count = 0;
    ReadChecked(_file, count);
    // Channel, key count and the two behaviour bytes: no envelope is shorter.
    constexpr std::uint64_t smallest_envelope = 10;
    if (count * smallest_envelope > _file.GetRemaining())
        ThrowUnexpectedEnd(_file);
    std::vector<envelope_c> read(count);
    for (envelope_c& envelope : read)
        envelope.Read(_file);
    envelopes = std::move(read);
}
