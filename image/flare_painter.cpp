// The lens-flare painter: a flare description drawn additively into an image, centred, from four
// round elements and up to three sets of streaks, in any of the five pixel formats.
//
// Each element is one pass over every pixel. Amounts are computed in single precision, in the
// order the formulas give them, truncated toward zero and added with saturation; the alpha byte of
// every touched pixel is cleared, so a flare image is transparent throughout.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/vector_helpers.h"
#include "image/flare_desc.h"
#include "image/image.h"

namespace
{

constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.28318530717959f;

// The angles of the random streaks come from this 16-bit sequence, shared by every flare painted
// in the program, so that two flares painted one after the other get different streaks.
constinit std::uint32_t flare_streak_state = 0x053E4A51u;

const vector3_c BLACK = {0.0f, 0.0f, 0.0f};

bool IsSet(const vector3_c& _colour)
{
    return Vector3NotEqual(_colour, BLACK);
}

// The image the painters walk: its rows, its centre and the radius unit in pixels.
struct flare_frame_c
{
    std::uint8_t* pixels;
    int width;
    int height;
    std::ptrdiff_t row_bytes;
    int cx;
    int cy;
    float m;
};

// How much one channel gains: the amount truncated toward zero. Negative and not-a-number amounts
// add nothing, and anything from 255 up saturates, so no value outside the byte range is ever
// converted and a channel never wraps.
unsigned ChannelGain(float _amount)
{
    if (!(_amount > 0.0f))
    {
        return 0;
    }
    if (_amount >= 255.0f)
    {
        return 255;
    }
    return static_cast<unsigned>(_amount);
}

void AddChannel(std::uint8_t& _channel, float _amount)
{
    const unsigned sum = _channel + ChannelGain(_amount);
    _channel = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
}

template <format_e F>
constexpr int PIXEL_BYTES = F == FORMAT_GREY                       ? 1
                            : (F == FORMAT_RGB || F == FORMAT_BGR) ? 3
                                                                   : 4;

// Adds (r, g, b) = (x, y, z) of _colour to one pixel. A grey pixel takes the blue amount alone.
template <format_e F> void AddPixelSaturated(std::uint8_t* _pixel, const vector3_c& _colour)
{
    if constexpr (F == FORMAT_GREY)
    {
        AddChannel(_pixel[0], _colour.z);
    }
    else if constexpr (F == FORMAT_RGB || F == FORMAT_RGBA)
    {
        AddChannel(_pixel[0], _colour.x);
        AddChannel(_pixel[1], _colour.y);
        AddChannel(_pixel[2], _colour.z);
    }
    else
    {
        AddChannel(_pixel[2], _colour.x);
        AddChannel(_pixel[1], _colour.y);
        AddChannel(_pixel[0], _colour.z);
    }
    if constexpr (F == FORMAT_RGBA || F == FORMAT_BGRA)
    {
        _pixel[3] = 0;
    }
}

// Calls _amount (x, y, colour) for every pixel and adds the colour where it returns true. The
// round elements count y downwards from the centre row; the streaks count it upwards from the row
// above it, so that a streak pointing up starts on the centre's own column.
template <format_e F, bool STREAK_Y, typename FN> void ForEachPixel(const flare_frame_c& _frame, FN _amount)
{
    vector3_c colour;
    for (int j = 0; j < _frame.height; ++j)
    {
        std::uint8_t* pixel = _frame.pixels + j * _frame.row_bytes;
        const float y = static_cast<float>(STREAK_Y ? _frame.cy - 1 - j : j - _frame.cy);
        for (int i = 0; i < _frame.width; ++i, pixel += PIXEL_BYTES<F>)
        {
            const float x = static_cast<float>(i - _frame.cx);
            if (_amount(x, y, colour))
            {
                AddPixelSaturated<F>(pixel, colour);
            }
        }
    }
}

float Distance(float _x, float _y)
{
    return std::sqrt(_x * _x + _y * _y);
}

// _colour x _factor x _intensity, multiplied in that order.
vector3_c& Tint(vector3_c& _out, const vector3_c& _colour, float _factor, float _intensity)
{
    ScaleVector3(_out, _colour, _factor);
    return ScaleVector3(_out, _out, _intensity);
}

// White at the centre, fading with (1 - r)^E to the rim; the hue moves from the main colour's at
// the centre to the glow colour's at the rim, and the rim takes the main colour's saturation. A
// black main colour paints the glow colour itself instead.
template <format_e F>
void PaintGlow(const flare_frame_c& _frame, float _radius, float _exponent, const vector3_c& _main,
               const vector3_c& _glow, float _intensity)
{
    const float unit = _frame.m * _radius;
    if (!(unit > 0.0f))
    {
        return;
    }
    const float k = 1.0f / unit;
    const float level = _intensity * 255.0f;
    if (!IsSet(_main))
    {
        ForEachPixel<F, false>(_frame,
                               [&](float _x, float _y, vector3_c& _colour)
                               {
                                   const float r = Distance(_x, _y) * k;
                                   if (!(r < 1.0f))
                                   {
                                       return false;
                                   }
                                   Tint(_colour, _glow, std::pow(1.0f - r, _exponent), level);
                                   return true;
                               });
        return;
    }
    vector3_c main_hsv;
    vector3_c glow_hsv;
    RgbToHsv(main_hsv, _main);
    RgbToHsv(glow_hsv, _glow);
    const bool same_hue = main_hsv.x == glow_hsv.x;
    ForEachPixel<F, false>(_frame,
                           [&](float _x, float _y, vector3_c& _colour)
                           {
                               const float r = Distance(_x, _y) * k;
                               if (!(r < 1.0f))
                               {
                                   return false;
                               }
                               const float p = std::pow(1.0f - r, _exponent);
                               const float s = (1.0f - p) * main_hsv.y;
                               HsvToRgb(_colour, {main_hsv.x, s, p});
                               if (!same_hue)
                               {
                                   vector3_c rim;
                                   HsvToRgb(rim, {glow_hsv.x, s, p});
                                   ScaleVector3(_colour, _colour, 1.0f - r);
                                   ScaleVector3(rim, rim, r);
                                   AddVector3(_colour, _colour, rim);
                               }
                               ScaleVector3(_colour, _colour, level);
                               return true;
                           });
}

template <format_e F>
void PaintHalo(const flare_frame_c& _frame, float _radius, float _exponent, const vector3_c& _halo,
               float _intensity)
{
    const float unit = _frame.m * _radius;
    if (!(unit > 0.0f))
    {
        return;
    }
    const float k = 1.0f / unit;
    const float level = _intensity * 255.0f;
    ForEachPixel<F, false>(_frame,
                           [&](float _x, float _y, vector3_c& _colour)
                           {
                               const float r = Distance(_x, _y) * k;
                               if (!(r < 1.0f))
                               {
                                   return false;
                               }
                               Tint(_colour, _halo, std::pow(std::cos(r * PI / 2.0f), _exponent), level);
                               return true;
                           });
}

// A band whose centre line lies _radius x m pixels out, _width x m pixels wide in all.
template <format_e F>
void PaintRing(const flare_frame_c& _frame, float _radius, float _width, const vector3_c& _ring,
               float _intensity)
{
    const float centre = _radius * _frame.m;
    const float band = _frame.m * _width;
    if (!(band > 0.0f))
    {
        return;
    }
    const float level = _intensity * 255.0f;
    ForEachPixel<F, false>(_frame,
                           [&](float _x, float _y, vector3_c& _colour)
                           {
                               const float d = std::fabs(Distance(_x, _y) - centre) * 2.0f / band;
                               if (!(d < 1.0f))
                               {
                                   return false;
                               }
                               const float c = std::cos(d * PI / 2.0f);
                               Tint(_colour, _ring, c * c, level);
                               return true;
                           });
}

// Full colour out to (R - E / 2) x m pixels, then a soft edge fading out at (R + E / 2) x m. An
// edge of 0 is a hard edge: full colour up to and including the radius, nothing beyond.
template <format_e F>
void PaintDisc(const flare_frame_c& _frame, float _radius, float _edge, const vector3_c& _disc,
               float _intensity)
{
    const float inner = (_radius - _edge / 2.0f) * _frame.m;
    const float fade = _frame.m * _edge;
    const float level = _intensity * 255.0f;
    if (!(fade > 0.0f))
    {
        ForEachPixel<F, false>(_frame,
                               [&](float _x, float _y, vector3_c& _colour)
                               {
                                   if (!(Distance(_x, _y) <= inner))
                                   {
                                       return false;
                                   }
                                   ScaleVector3(_colour, _disc, level);
                                   return true;
                               });
        return;
    }
    ForEachPixel<F, false>(_frame,
                           [&](float _x, float _y, vector3_c& _colour)
                           {
                               const float t = (Distance(_x, _y) - inner) / fade;
                               if (t <= 0.0f)
                               {
                                   ScaleVector3(_colour, _disc, level);
                                   return true;
                               }
                               if (!(t < 1.0f))
                               {
                                   return false;
                               }
                               const float c = std::cos(t * PI / 2.0f);
                               Tint(_colour, _disc, c * c, level);
                               return true;
                           });
}

// A ray from the centre at angle _angle (y up, pi / 2 pointing to the top), _length x m pixels
// long and fading along it, _width x m pixels wide across.
template <format_e F>
void PaintStreak(const flare_frame_c& _frame, float _angle, float _width, float _length,
                 const vector3_c& _streak, float _intensity)
{
    const float reach = _length * _frame.m;
    const float across = _frame.m * _width;
    if (!(reach > 0.0f) || !(across > 0.0f))
    {
        return;
    }
    const float ca = std::cos(_angle);
    const float sa = std::sin(_angle);
    const float level = _intensity * 255.0f;
    ForEachPixel<F, true>(_frame,
                          [&](float _x, float _y, vector3_c& _colour)
                          {
                              const float r = Distance(_x, _y) / reach;
                              if (!(r < 1.0f) || !(_x * ca + _y * sa >= 0.0f))
                              {
                                  return false;
                              }
                              const float d = std::fabs(_y * ca - _x * sa) * 2.0f / across;
                              if (!(d < 1.0f))
                              {
                                  return false;
                              }
                              const float c = std::cos(d * PI / 2.0f);
                              ScaleVector3(_colour, _streak, c * c);
                              ScaleVector3(_colour, _colour, 1.0f - r);
                              ScaleVector3(_colour, _colour, level);
                              return true;
                          });
}

template <format_e F>
void PaintStarStreaks(const flare_frame_c& _frame, std::uint32_t _count, float _start, float _width,
                      float _length, const vector3_c& _streak, float _intensity)
{
    const float step = TWO_PI / static_cast<float>(_count);
    for (std::uint32_t n = 0; n < _count; ++n)
    {
        PaintStreak<F>(_frame, _start + static_cast<float>(n) * step, _width, _length, _streak, _intensity);
    }
}

template <format_e F>
void PaintRandomStreaks(const flare_frame_c& _frame, std::uint32_t _count, float _width, float _length,
                        const vector3_c& _streak, float _intensity)
{
    for (std::uint32_t n = 0; n < _count; ++n)
    {
        flare_streak_state = (flare_streak_state * 20021u + 1u) & 0xFFFFu;
        const float angle = static_cast<float>(flare_streak_state) * TWO_PI / 65536.0f;
        PaintStreak<F>(_frame, angle, _width, _length, _streak, _intensity);
    }
}

template <format_e F> void PaintFlare(const flare_frame_c& _frame, const flare_image_desc_c& _desc)
{
    const float size = _desc.size;
    const float intensity = _desc.intensity;
    if (IsSet(_desc.glowColor) && _desc.glowRadius > 0.0f)
    {
        PaintGlow<F>(_frame, size * _desc.glowRadius, std::max(_desc.glowExponent, 1.0f), _desc.color,
                     _desc.glowColor, intensity);
    }
    if (IsSet(_desc.haloColor) && _desc.haloRadius > 0.0f)
    {
        PaintHalo<F>(_frame, size * _desc.haloRadius, std::max(_desc.haloExponent, 1.0f), _desc.haloColor,
                     intensity);
    }
    if (IsSet(_desc.discColor) && _desc.discRadius > 0.0f)
    {
        PaintDisc<F>(_frame, size * _desc.discRadius, std::max(_desc.discEdge, 0.0f), _desc.discColor,
                     intensity);
    }
    if (IsSet(_desc.ringColor) && _desc.ringRadius > 0.0f && _desc.ringWidth > 0.0f)
    {
        PaintRing<F>(_frame, size * _desc.ringRadius, _desc.ringWidth, _desc.ringColor, intensity);
    }
    if (!IsSet(_desc.color))
    {
        return;
    }
    if (_desc.starCount != 0 && _desc.starLength > 0.0f && _desc.starWidth > 0.0f &&
        _desc.starIntensity > 0.0f)
    {
        PaintStarStreaks<F>(_frame, _desc.starCount, _desc.streakAngle, _desc.starWidth,
                            size * _desc.starLength, _desc.color, intensity * _desc.starIntensity);
    }
    if (_desc.star2Count != 0 && _desc.star2Length > 0.0f && _desc.star2Width > 0.0f &&
        _desc.star2Intensity > 0.0f)
    {
        PaintStarStreaks<F>(_frame, _desc.star2Count,
                            _desc.streakAngle + PI / static_cast<float>(_desc.star2Count), _desc.star2Width,
                            size * _desc.star2Length, _desc.color, intensity * _desc.star2Intensity);
    }
    if (_desc.randomCount != 0 && _desc.randomLength > 0.0f && _desc.randomWidth > 0.0f &&
        _desc.randomIntensity > 0.0f)
    {
        PaintRandomStreaks<F>(_frame, _desc.randomCount, _desc.randomWidth, size * _desc.randomLength,
                              _desc.color, intensity * _desc.randomIntensity);
    }
}

} // namespace

vector3_c& RgbToHsv(vector3_c& _hsv, const vector3_c& _rgb)
{
    const float r = _rgb.x;
    const float g = _rgb.y;
    const float b = _rgb.z;
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float delta = max - min;
    float hue = -1.0f;
    float saturation = 0.0f;
    if (max != 0.0f)
    {
        saturation = delta / max;
        if (saturation != 0.0f)
        {
            if (r == max)
            {
                hue = (g - b) / delta;
            }
            else if (g == max)
            {
                hue = 2.0f + (b - r) / delta;
            }
            else
            {
                hue = 4.0f + (r - g) / delta;
            }
            hue *= 60.0f;
            if (hue < 0.0f)
            {
                hue += 360.0f;
            }
        }
    }
    _hsv = {hue, saturation, max};
    return _hsv;
}

vector3_c& HsvToRgb(vector3_c& _rgb, const vector3_c& _hsv)
{
    float hue = _hsv.x;
    const float s = _hsv.y;
    const float v = _hsv.z;
    if (s == 0.0f || !(hue >= 0.0f))
    {
        _rgb = {v, v, v};
        return _rgb;
    }
    if (hue >= 360.0f)
    {
        // Whole turns fall away (exactly 360 is 0); an infinite hue has no place on the circle.
        hue = std::fmod(hue, 360.0f);
        if (!(hue >= 0.0f))
        {
            _rgb = {v, v, v};
            return _rgb;
        }
    }
    int i = static_cast<int>(hue * 0.016666668f);
    const float f = hue / 60.0f - static_cast<float>(i);
    // A hue a hair below 360 can round up into a seventh sector; it is the first one again.
    if (i >= 6)
    {
        i -= 6;
    }
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - f * s);
    const float t = v * (1.0f - (1.0f - f) * s);
    switch (i)
    {
    case 0:
        _rgb = {v, t, p};
        break;
    case 1:
        _rgb = {q, v, p};
        break;
    case 2:
        _rgb = {p, v, t};
        break;
    case 3:
        _rgb = {p, q, v};
        break;
    case 4:
        _rgb = {t, p, v};
        break;
    default:
        _rgb = {v, p, q};
        break;
    }
    return _rgb;
}

void SetFlareStreakStateForTesting(std::uint32_t _state)
{
    flare_streak_state = _state;
}

std::uint32_t GetFlareStreakStateForTesting()
{
    return flare_streak_state;
}

void image_c::DrawFlare(const flare_image_desc_c& _desc)
{
    if (!IsValid())
    {
        return;
    }
    Fill(0);
    if (!(_desc.size > 0.0f) || !(_desc.intensity > 0.0f))
    {
        return;
    }
    const int cx = width / 2;
    const int cy = height / 2;
    const int m = std::min(cx, cy) - 1;
    // Below 4 pixels across there is no radius unit to measure the elements by.
    if (m < 1)
    {
        return;
    }
    const flare_frame_c frame = {
        pixels, width, height, static_cast<std::ptrdiff_t>(RowBytes()), cx, cy, static_cast<float>(m)};
    switch (format)
    {
    case FORMAT_GREY:
        PaintFlare<FORMAT_GREY>(frame, _desc);
        break;
    case FORMAT_RGB:
        PaintFlare<FORMAT_RGB>(frame, _desc);
        break;
    case FORMAT_BGR:
        PaintFlare<FORMAT_BGR>(frame, _desc);
        break;
    case FORMAT_RGBA:
        PaintFlare<FORMAT_RGBA>(frame, _desc);
        break;
    case FORMAT_BGRA:
        PaintFlare<FORMAT_BGRA>(frame, _desc);
        break;
    default:
        break;
    }
}
