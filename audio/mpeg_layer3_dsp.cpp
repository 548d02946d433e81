/*
 * Turns Layer III frequency lines back into subband samples. JointStereo rebuilds left and right,
 * Antialias mixes lines across subband borders, and ImdctSubband transforms 18 lines into 18
 * samples with windowing and overlap-add. The transforms use their input as workspace and return
 * half of the windowed samples, since the rest follow by symmetry through table factors. The
 * tables are built once and shared read-only. The caller's overlap array carries state between
 * blocks, so the blocks of one subband must be passed in time order.
 */
#include "audio/mpeg_layer3_dsp.h"

#include <cmath>

#include "audio/mpeg_audio_decoder.h"

namespace layer3_dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

constants_t BuildConstants()
{
    constants_t c{};
    for (int k = 0; k < 4; ++k)
    {
        c.quarter_powers[k] = static_cast<float>(std::pow(2.0, k / 4.0));
    }
    for (int x = 0; x < 8207; ++x)
    {
        c.pow43[x] = static_cast<float>(std::pow(static_cast<double>(x), 4.0 / 3.0));
    }
    for (int table = 0; table < 2; ++table)
    {
        const double io = std::pow(2.0, table == 0 ? -0.25 : -0.5);
        for (int p = 0; p < 32; ++p)
        {
            const bool odd = (p & 1) != 0;
            // An odd position attenuates left and an even one right, while the other channel keeps
            // factor 1. In table 0, position 3 gives left 2^-0.5, about 0.707, and position 4
            // gives right the same.
            c.ratios[table][p][0] = odd ? static_cast<float>(std::pow(io, (p + 1) / 2)) : 1.0f;
            c.ratios[table][p][1] = odd ? 1.0f : static_cast<float>(std::pow(io, p / 2));
        }
    }
    // Positions 7 and above code no intensity at all: their factors stay 0 and are never used.
    for (int p = 0; p < 7; ++p)
    {
        const double s = std::sin(p * pi / 12.0);
        const double co = std::cos(p * pi / 12.0);
        // Equals tan / (1 + tan) and 1 / (1 + tan), written without the tangent because that has a
        // pole at position 6. Each pair sums to 1; position 3 gives 0.5 and 0.5.
        c.ratios[2][p][0] = static_cast<float>(s / (s + co));
        c.ratios[2][p][1] = static_cast<float>(co / (s + co));
    }
    const double coefficients[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i)
    {
        const double root = std::sqrt(1.0 + coefficients[i] * coefficients[i]);
        // cs² + ca² = 1, so the butterfly in Antialias is a rotation that keeps the energy of each
        // line pair.
        c.antialias_cs[i] = static_cast<float>(1.0 / root);
        c.antialias_ca[i] = static_cast<float>(coefficients[i] / root);
    }
    for (int i = 0; i < 3; ++i)
    {
        c.cos6[i] = static_cast<float>(std::cos(i * pi / 6.0));
        c.half_secant12[i] = static_cast<float>(0.5 / std::cos((2 * i + 1) * pi / 12.0));
        c.cot24[i] = static_cast<float>(1.0 / std::tan((2 * i + 1) * pi / 24.0));
    }
    for (int i = 0; i < 9; ++i)
    {
        c.cos18[i] = static_cast<float>(std::cos(i * pi / 18.0));
        c.half_secant36[i] = static_cast<float>(0.5 / std::cos((2 * i + 1) * pi / 36.0));
        c.cot72[i] = static_cast<float>(1.0 / std::tan((2 * i + 1) * pi / 72.0));
    }
    for (int j = 0; j < 6; ++j)
    {
        const double angle = (2 * j + 1) * pi / 24.0;
        c.window12[j] = static_cast<float>(std::sin(angle - pi / 4.0) * 0.5 / std::cos(angle));
    }
    for (int j = 0; j < 18; ++j)
    {
        const double angle = (2 * j + 1) * pi / 72.0;
        // The factor 0.5 / cos(angle) undoes the first neighbour sums of Imdct36; the sine is the
        // window, negative for j below 9. window12 does the same for Imdct12.
        c.window36[j] = static_cast<float>(std::sin(angle - pi / 4.0) * 0.5 / std::cos(angle));
    }
    for (int m = 0; m < 12; ++m)
    {
        const double long_angle = (2 * m + 1) * pi / 72.0;
        const double short_window = std::sin((2 * m + 1) * pi / 24.0);
        // Dividing by the long window cancels what Imdct36 applied. Entries 0 to 5 leave a flat
        // window of 1, entries 6 to 11 put the short slope in its place. From 9 on the source
        // sample carries the cosine side of the long window, hence the other divisor.
        double factor = 1.0 / std::sin(long_angle);
        if (m >= 9)
        {
            factor = short_window / std::cos(long_angle);
        }
        else if (m >= 6)
        {
            factor = short_window / std::sin(long_angle);
        }
        c.transition[m] = static_cast<float>(factor);
    }
    return c;
}

// The 9-point cosine transform out_k = sum over m of y_m cos(m (2k + 1) pi / 18), inputs _stride
// apart. Outputs k and 8 - k share the even-m and odd-m partial sums.
void Dct9(float* _out, const float* _in, int _stride, const float* _c)
{
    const float y0 = _in[0], y1 = _in[_stride], y2 = _in[2 * _stride], y3 = _in[3 * _stride];
    const float y4 = _in[4 * _stride], y5 = _in[5 * _stride], y6 = _in[6 * _stride];
    const float y7 = _in[7 * _stride], y8 = _in[8 * _stride];

    // Products are shared through cos 20° = cos 40° + cos 80°: output 0 needs y4 times cos 40°,
    // which arises as _c[2] - _c[8] from a and c.
    const float a = _c[2] * (y2 + y4);
    const float b = _c[4] * (y2 + y8);
    const float c = _c[8] * (y8 - y4);
    const float d = y0 + _c[6] * y6;
    const float e = _c[6] * (y4 + y8 - y2);
    const float p0 = d + a + c;
    const float p1 = y0 - y6 - e;
    const float p2 = d - a + b;
    const float p3 = d - b - c;
    const float p4 = y0 - y2 + y4 - y6 + y8;

    const float f = _c[1] * (y1 + y5);
    const float g = _c[5] * (y1 + y7);
    const float h = _c[7] * (y7 - y5);
    const float i = _c[3] * y3;
    const float q0 = i + f + h;
    const float q1 = _c[3] * (y1 - y5 - y7);
    const float q2 = g + h - i;
    const float q3 = f - g - i;

    _out[0] = p0 + q0;
    _out[8] = p0 - q0;
    _out[1] = p1 + q1;
    _out[7] = p1 - q1;
    _out[2] = p2 + q2;
    _out[6] = p2 - q2;
    _out[3] = p3 + q3;
    _out[5] = p3 - q3;
    _out[4] = p4;
}

// The 3-point transform out_k = sum over m of y_m cos(m (2k + 1) pi / 6), inputs _stride apart.
void Dct3(float* _out, const float* _in, int _stride, const float* _c)
{
    const float p = _in[0] + 0.5f * _in[2 * _stride];
    const float q = _c[1] * _in[_stride];
    _out[0] = p + q;
    // Here the angles are multiples of 90 degrees, so the odd input drops out. _in is read after
    // _out[0] is written, so the two arrays must not overlap.
    _out[1] = _in[0] - _in[2 * _stride];
    _out[2] = p - q;
}
} // namespace

const constants_t& Constants()
{
    // Built on the first call; C++ guarantees that concurrent first calls initialise it once.
    static const constants_t constants = BuildConstants();
    return constants;
}

// Works in place, line by line. A line with an intensity position takes both channels from _left
// and ignores _right; other lines are mid/side decoded if _mid_side is set, else left unchanged.
// _ratio_table must be 0 to 2.
void JointStereo(float* _left, float* _right, const std::uint8_t* _positions, int _count, int _ratio_table,
                 bool _mid_side)
{
    const float(*ratios)[2] = Constants().ratios[_ratio_table];
    const float root_half = static_cast<float>(1.0 / std::sqrt(2.0));
    for (int i = 0; i < _count; ++i)
    {
        const int position = _positions[i];
        if (position != no_intensity)
        {
            const float value = _left[i];
            _left[i] = value * ratios[position & 31][0];
            _right[i] = value * ratios[position & 31][1];
        }
        else if (_mid_side)
        {
            const float mid = _left[i];
            const float side = _right[i];
            _left[i] = (mid + side) * root_half;
            _right[i] = (mid - side) * root_half;
        }
    }
}

void Antialias(float* _lines, int _boundaries)
{
    const constants_t& c = Constants();
    for (int sb = 0; sb < _boundaries; ++sb)
    {
        float* upper = _lines + 18 * sb + 17;
        float* lower = _lines + 18 * (sb + 1);
        for (int i = 0; i < 8; ++i)
        {
            const float bu = upper[-i];
            const float bd = lower[i];
            upper[-i] = bu * c.antialias_cs[i] - bd * c.antialias_ca[i];
            lower[i] = bd * c.antialias_cs[i] + bu * c.antialias_ca[i];
        }
    }
}
} // namespace layer3_dsp

using layer3_dsp::Constants;
using layer3_dsp::constants_t;

// Writes 18 of the 36 windowed samples: _result[0..8] holds samples 27 to 35, _result[9..17] holds
// samples 0 to 8 negated. Overwrites _lines.
void Imdct36(float* _result, float* _lines)
{
    const constants_t& c = Constants();
    float* a = _lines;
    for (int k = 17; k >= 1; --k)
    {
        // Running downwards adds the neighbour's old value: 1, 2, 3 becomes 1, 3, 5. Upwards it
        // would give running totals.
        a[k] += a[k - 1];
    }
    for (int k = 17; k >= 3; k -= 2)
    {
        // The same step among the odd lines makes them a 9-point transform too; half_secant36
        // undoes it below.
        a[k] += a[k - 2];
    }
    float even[9];
    float odd[9];
    layer3_dsp::Dct9(even, a, 2, c.cos18);
    layer3_dsp::Dct9(odd, a + 1, 2, c.cos18);
    for (int k = 0; k < 9; ++k)
    {
        const float p = odd[k] * c.half_secant36[k];
        _result[k] = (even[k] + p) * c.window36[k];
        _result[17 - k] = (p - even[k]) * c.window36[17 - k];
    }
}

// Short counterpart of Imdct36: _result[0..2] holds samples 9 to 11 of 12, _result[3..5] holds
// samples 0 to 2 negated. It changes just every third line, so the other two interleaved windows
// stay intact.
void Imdct12(float* _result, float* _lines)
{
    const constants_t& c = Constants();
    float* a = _lines; // line m of the window stands at a[3 m]
    for (int k = 5; k >= 1; --k)
    {
        a[3 * k] += a[3 * (k - 1)];
    }
    for (int k = 5; k >= 3; k -= 2)
    {
        a[3 * k] += a[3 * (k - 2)];
    }
    float even[3];
    float odd[3];
    layer3_dsp::Dct3(even, a, 6, c.cos6);
    layer3_dsp::Dct3(odd, a + 3, 6, c.cos6);
    for (int k = 0; k < 3; ++k)
    {
        const float p = odd[k] * c.half_secant12[k];
        _result[k] = (even[k] + p) * c.window12[k];
        _result[5 - k] = (p - even[k]) * c.window12[5 - k];
    }
}

// Adds the first half of the new block to _overlap to form _out, then stores the second half in
// _overlap for the next call. _lines is destroyed, and _out must not share memory with _overlap.
void ImdctSubband(float* _out, float* _lines, float* _overlap, int _block_type)
{
    const constants_t& c = Constants();
    if (_block_type == 2)
    {
        // Three short windows of 12 samples each, overlapped at samples 6, 12 and 18 of the 36.
        float z[36] = {};
        for (int w = 0; w < 3; ++w)
        {
            float t[6];
            Imdct12(t, _lines + w);
            // The windows cover samples 6 to 17, 12 to 23 and 18 to 29, so neighbours share six
            // samples and must be accumulated. Samples 0 to 5 and 30 to 35 stay 0.
            float* y = z + 6 + 6 * w;
            for (int j = 0; j < 3; ++j)
            {
                y[j] -= t[3 + j];
                y[5 - j] += c.cot24[j] * t[3 + j];
                y[6 + j] += c.cot24[j] * t[2 - j];
                y[11 - j] += t[2 - j];
            }
        }
        for (int i = 0; i < 18; ++i)
        {
            _out[i] = z[i] + _overlap[i];
            _overlap[i] = z[18 + i];
        }
        return;
    }

    float t[18];
    Imdct36(t, _lines);
    if (_block_type == 3)
    {
        for (int i = 0; i < 6; ++i)
        {
            // The window of type 3 is 0 over these six samples, so the previous block passes
            // through alone.
            _out[i] = _overlap[i];
        }
        for (int m = 0; m < 9; ++m)
        {
            _out[17 - m] = c.transition[m] * t[9 + m] + _overlap[17 - m];
        }
        for (int m = 9; m < 12; ++m)
        {
            // Samples 8 to 6 are read directly from t[17] to t[15], which hold them negated, hence
            // the subtraction.
            _out[17 - m] = _overlap[17 - m] - c.transition[m] * t[26 - m];
        }
    }
    else
    {
        for (int j = 0; j < 9; ++j)
        {
            _out[j] = _overlap[j] - t[9 + j];
            // Sample 17 - j is the negated mirror of sample j before windowing; the cotangent
            // swaps window value sin for cos.
            _out[17 - j] = _overlap[17 - j] + c.cot72[j] * t[9 + j];
        }
    }
    if (_block_type == 1)
    {
        for (int m = 0; m < 9; ++m)
        {
            // Type 1 keeps the long rise above but reshapes its tail: flat for six samples, a
            // short slope for six, then 0. Samples 18 to 26 come from their mirrors 35 to 27.
            _overlap[m] = c.transition[m] * t[8 - m];
        }
        for (int m = 9; m < 12; ++m)
        {
            _overlap[m] = c.transition[m] * t[m - 9];
        }
        for (int m = 12; m < 18; ++m)
        {
            _overlap[m] = 0.0f;
        }
    }
    else
    {
        for (int j = 0; j < 9; ++j)
        {
            // The second half is symmetric, so t[8 - j] serves both sample 35 - j directly and
            // sample 18 + j after the cotangent.
            _overlap[j] = c.cot72[j] * t[8 - j];
            _overlap[17 - j] = t[8 - j];
        }
    }
}
