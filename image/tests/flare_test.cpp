#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/string.h"
#include "base/tests/file_test_support.h"
#include "image/flare_desc.h"
#include "image/image.h"

namespace
{

// Captured before any test runs: the random streak state the program starts with.
const std::uint32_t initial_streak_state = GetFlareStreakStateForTesting();

constexpr float PI = 3.14159265358979f;
const format_e ALL_FORMATS[] = {FORMAT_GREY, FORMAT_RGB, FORMAT_BGR, FORMAT_RGBA, FORMAT_BGRA};

std::uint32_t FloatBits(float _value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &_value, sizeof(bits));
    return bits;
}

// The 38 values of a description as the stream words they should become, written out by hand.
std::vector<std::uint32_t> Words(const flare_image_desc_c& _d)
{
    return {FloatBits(_d.color.x),
            FloatBits(_d.color.y),
            FloatBits(_d.color.z),
            FloatBits(_d.intensity),
            FloatBits(_d.size),
            FloatBits(_d.glowColor.x),
            FloatBits(_d.glowColor.y),
            FloatBits(_d.glowColor.z),
            FloatBits(_d.glowRadius),
            FloatBits(_d.glowExponent),
            FloatBits(_d.haloColor.x),
            FloatBits(_d.haloColor.y),
            FloatBits(_d.haloColor.z),
            FloatBits(_d.haloRadius),
            FloatBits(_d.haloExponent),
            FloatBits(_d.ringColor.x),
            FloatBits(_d.ringColor.y),
            FloatBits(_d.ringColor.z),
            FloatBits(_d.ringRadius),
            FloatBits(_d.ringWidth),
            FloatBits(_d.discColor.x),
            FloatBits(_d.discColor.y),
            FloatBits(_d.discColor.z),
            FloatBits(_d.discRadius),
            FloatBits(_d.discEdge),
            FloatBits(_d.streakAngle),
            _d.starCount,
            FloatBits(_d.starLength),
            FloatBits(_d.starWidth),
            FloatBits(_d.starIntensity),
            _d.star2Count,
            FloatBits(_d.star2Length),
            FloatBits(_d.star2Width),
            FloatBits(_d.star2Intensity),
            _d.randomCount,
            FloatBits(_d.randomLength),
            FloatBits(_d.randomWidth),
            FloatBits(_d.randomIntensity)};
}

// A description whose 38 values all differ, so a value in the wrong place shows.
flare_image_desc_c DistinctDesc()
{
    flare_image_desc_c d;
    d.color = {0.11f, 0.12f, 0.13f};
    d.intensity = 0.5f;
    d.size = 1.25f;
    d.glowColor = {0.21f, 0.22f, 0.23f};
    d.glowRadius = 0.8f;
    d.glowExponent = 3.5f;
    d.haloColor = {0.31f, 0.32f, 0.33f};
    d.haloRadius = 0.6f;
    d.haloExponent = 1.5f;
    d.ringColor = {0.41f, 0.42f, 0.43f};
    d.ringRadius = 0.35f;
    d.ringWidth = 0.05f;
    d.discColor = {0.51f, 0.52f, 0.53f};
    d.discRadius = 0.45f;
    d.discEdge = 0.09f;
    d.streakAngle = 0.25f;
    d.starCount = 6;
    d.starLength = 0.9f;
    d.starWidth = 0.03f;
    d.starIntensity = 0.4f;
    d.star2Count = 0x80000001u;
    d.star2Length = 0.7f;
    d.star2Width = 0.04f;
    d.star2Intensity = 0.3f;
    d.randomCount = 7;
    d.randomLength = 0.65f;
    d.randomWidth = 0.02f;
    d.randomIntensity = 0.06f;
    return d;
}

std::uint32_t WordAt(const bytes_t& _bytes, std::size_t _offset)
{
    return static_cast<std::uint32_t>(_bytes[_offset]) |
           static_cast<std::uint32_t>(_bytes[_offset + 1]) << 8 |
           static_cast<std::uint32_t>(_bytes[_offset + 2]) << 16 |
           static_cast<std::uint32_t>(_bytes[_offset + 3]) << 24;
}

bytes_t Written(const flare_image_desc_c& _desc)
{
    ofs_file_c out;
    _desc.Write(out);
    return Contents(out);
}

// ---- An independent model of the painted picture --------------------------------------------------
//
// Channel sums per pixel, built from the painting rules written out plainly: each contribution is
// truncated toward zero and added with saturation at 255.

struct model_c
{
    model_c(int _width, int _height) : width(_width), height(_height), rgb(_width * _height) {}

    int Cx() const { return width / 2; }
    int Cy() const { return height / 2; }
    float M() const { return static_cast<float>(std::min(width / 2, height / 2) - 1); }

    void Add(int _i, int _j, float _r, float _g, float _b)
    {
        const float amounts[3] = {_r, _g, _b};
        for (int c = 0; c < 3; ++c)
        {
            const int amount = static_cast<int>(std::trunc(amounts[c]));
            rgb[_j * width + _i][c] = std::min(255, rgb[_j * width + _i][c] + amount);
        }
    }

    // The bytes of the picture in one format, alpha 0, grey taking the blue sum.
    bytes_t Bytes(format_e _format) const
    {
        bytes_t bytes;
        for (const std::array<int, 3>& p : rgb)
        {
            const std::uint8_t r = static_cast<std::uint8_t>(p[0]);
            const std::uint8_t g = static_cast<std::uint8_t>(p[1]);
            const std::uint8_t b = static_cast<std::uint8_t>(p[2]);
            switch (_format)
            {
            case FORMAT_GREY:
                bytes.push_back(b);
                break;
            case FORMAT_RGB:
                bytes.insert(bytes.end(), {r, g, b});
                break;
            case FORMAT_BGR:
                bytes.insert(bytes.end(), {b, g, r});
                break;
            case FORMAT_RGBA:
                bytes.insert(bytes.end(), {r, g, b, 0});
                break;
            default:
                bytes.insert(bytes.end(), {b, g, r, 0});
                break;
            }
        }
        return bytes;
    }

    int width;
    int height;
    std::vector<std::array<int, 3>> rgb;
};

using colour_t = std::array<float, 3>;

// Calls _f (i, j, x, y, distance) for every pixel; y counts down from the centre row, or, for the
// streaks, up from the row above it.
void ForPixels(const model_c& _model, bool _streak,
               const std::function<void(int, int, float, float, float)>& _f)
{
    for (int j = 0; j < _model.height; ++j)
    {
        for (int i = 0; i < _model.width; ++i)
        {
            const float x = static_cast<float>(i - _model.Cx());
            const float y = static_cast<float>(_streak ? _model.Cy() - 1 - j : j - _model.Cy());
            _f(i, j, x, y, std::sqrt(x * x + y * y));
        }
    }
}

void ModelHalo(model_c& _model, float _radius, float _exponent, colour_t _k, float _intensity)
{
    const float k = 1.0f / (_model.M() * _radius);
    const float level = _intensity * 255.0f;
    ForPixels(_model, false,
              [&](int _i, int _j, float, float, float _distance)
              {
                  const float r = _distance * k;
                  if (r < 1.0f)
                  {
                      const float f = std::pow(std::cos(r * PI / 2.0f), _exponent);
                      _model.Add(_i, _j, _k[0] * f * level, _k[1] * f * level, _k[2] * f * level);
                  }
              });
}

// A glow whose main colour is black: the glow colour fading with (1 - r)^E.
void ModelPlainGlow(model_c& _model, float _radius, float _exponent, colour_t _k, float _intensity)
{
    const float k = 1.0f / (_model.M() * _radius);
    const float level = _intensity * 255.0f;
    ForPixels(_model, false,
              [&](int _i, int _j, float, float, float _distance)
              {
                  const float r = _distance * k;
                  if (r < 1.0f)
                  {
                      const float p = std::pow(1.0f - r, _exponent);
                      _model.Add(_i, _j, _k[0] * p * level, _k[1] * p * level, _k[2] * p * level);
                  }
              });
}

// A glow from pure red (hue 0, saturation 1) at the centre to pure blue (hue 240) at the rim. With
// value p and saturation s = 1 - p, hue 0 is (p, p (1 - s), p (1 - s)) and hue 240 is
// (p (1 - s), p (1 - s), p).
void ModelRedBlueGlow(model_c& _model, float _radius, float _exponent, float _intensity)
{
    const float k = 1.0f / (_model.M() * _radius);
    const float level = _intensity * 255.0f;
    ForPixels(_model, false,
              [&](int _i, int _j, float, float, float _distance)
              {
                  const float r = _distance * k;
                  if (r < 1.0f)
                  {
                      const float p = std::pow(1.0f - r, _exponent);
                      const float s = (1.0f - p) * 1.0f;
                      const float low = p * (1.0f - s);
                      const colour_t centre = {p, low, low};
                      const colour_t rim = {low, low, p};
                      colour_t c;
                      for (int n = 0; n < 3; ++n)
                      {
                          c[n] = (centre[n] * (1.0f - r) + rim[n] * r) * level;
                      }
                      _model.Add(_i, _j, c[0], c[1], c[2]);
                  }
              });
}

void ModelRing(model_c& _model, float _radius, float _width, colour_t _k, float _intensity)
{
    const float m = _model.M();
    const float level = _intensity * 255.0f;
    ForPixels(_model, false,
              [&](int _i, int _j, float, float, float _distance)
              {
                  const float d = std::fabs(_distance - _radius * m) * 2.0f / (m * _width);
                  if (d < 1.0f)
                  {
                      const float c = std::cos(d * PI / 2.0f);
                      const float f = c * c;
                      _model.Add(_i, _j, _k[0] * f * level, _k[1] * f * level, _k[2] * f * level);
                  }
              });
}

void ModelDisc(model_c& _model, float _radius, float _edge, colour_t _k, float _intensity)
{
    const float m = _model.M();
    const float inner = (_radius - _edge / 2.0f) * m;
    const float level = _intensity * 255.0f;
    ForPixels(_model, false,
              [&](int _i, int _j, float, float, float _distance)
              {
                  const float t = (_distance - inner) / (m * _edge);
                  if (t <= 0.0f)
                  {
                      _model.Add(_i, _j, _k[0] * level, _k[1] * level, _k[2] * level);
                  }
                  else if (t < 1.0f)
                  {
                      const float c = std::cos(t * PI / 2.0f);
                      const float f = c * c;
                      _model.Add(_i, _j, _k[0] * f * level, _k[1] * f * level, _k[2] * f * level);
                  }
              });
}

void ModelStreak(model_c& _model, float _angle, float _width, float _length, colour_t _k, float _intensity)
{
    const float m = _model.M();
    const float level = _intensity * 255.0f;
    ForPixels(_model, true,
              [&](int _i, int _j, float _x, float _y, float _distance)
              {
                  const float r = _distance / (_length * m);
                  if (r < 1.0f && _x * std::cos(_angle) + _y * std::sin(_angle) >= 0.0f)
                  {
                      const float d =
                          std::fabs(_y * std::cos(_angle) - _x * std::sin(_angle)) * 2.0f / (m * _width);
                      if (d < 1.0f)
                      {
                          const float c = std::cos(d * PI / 2.0f);
                          const float f = c * c;
                          _model.Add(_i, _j, _k[0] * f * (1.0f - r) * level, _k[1] * f * (1.0f - r) * level,
                                     _k[2] * f * (1.0f - r) * level);
                      }
                  }
              });
}

void ModelStars(model_c& _model, std::uint32_t _count, float _start, float _width, float _length, colour_t _k,
                float _intensity)
{
    const float step = 2.0f * PI / static_cast<float>(_count);
    for (std::uint32_t n = 0; n < _count; ++n)
    {
        ModelStreak(_model, _start + static_cast<float>(n) * step, _width, _length, _k, _intensity);
    }
}

// The random streak angles: a 16-bit sequence, state x 20021 + 1.
std::uint32_t NextStreakState(std::uint32_t _state)
{
    return (_state * 20021u + 1u) % 65536u;
}

float StreakAngle(std::uint32_t _state)
{
    return static_cast<float>(_state) * (2.0f * PI) / 65536.0f;
}

// A description with every colour black and every count 0: paints nothing by itself.
flare_image_desc_c Blank()
{
    return flare_image_desc_c();
}

bytes_t PixelRows(const image_c& _image)
{
    bytes_t bytes;
    const int row_bytes = _image.GetWidth() * _image.BytesPerPixel();
    for (int y = 0; y < _image.GetHeight(); ++y)
    {
        const std::uint8_t* row = _image.GetPixels() + y * _image.RowBytes();
        bytes.insert(bytes.end(), row, row + row_bytes);
    }
    return bytes;
}

// The image, filled with bytes that a painter must overwrite, painted with _desc.
image_c Painted(const flare_image_desc_c& _desc, int _width, int _height, format_e _format)
{
    image_c image;
    image.Create(_width, _height, _format);
    std::memset(image.GetPixels(), 0xA5, static_cast<std::size_t>(image.ByteSize()));
    image.DrawFlare(_desc);
    return image;
}

// The (r, g, b) amounts at a pixel as the format holds them; grey holds only the blue amount.
std::array<int, 3> At(const image_c& _image, int _i, int _j)
{
    const std::uint8_t* p = _image.GetPixels() + _j * _image.RowBytes() + _i * _image.BytesPerPixel();
    switch (_image.GetFormat())
    {
    case FORMAT_GREY:
        return {-1, -1, p[0]};
    case FORMAT_RGB:
    case FORMAT_RGBA:
        return {p[0], p[1], p[2]};
    default:
        return {p[2], p[1], p[0]};
    }
}

struct spot_c
{
    int x; // from the centre column
    int y; // round elements: down from the centre row; streaks: up from the row above it
    std::array<int, 3> rgb;
};

// Checks hand-computed spots in a BGR and a grey painting of _desc on 16 x 16 pixels (m = 7).
void ExpectSpots(const flare_image_desc_c& _desc, bool _streak, const std::vector<spot_c>& _spots)
{
    for (format_e format : {FORMAT_BGR, FORMAT_GREY})
    {
        const image_c image = Painted(_desc, 16, 16, format);
        for (const spot_c& spot : _spots)
        {
            const int j = _streak ? 8 - 1 - spot.y : 8 + spot.y;
            const std::array<int, 3> got = At(image, 8 + spot.x, j);
            SCOPED_TRACE("format " + std::to_string(format) + " at (" + std::to_string(spot.x) + ", " +
                         std::to_string(spot.y) + ")");
            if (format == FORMAT_GREY)
            {
                EXPECT_EQ(got[2], spot.rgb[2]);
            }
            else
            {
                EXPECT_EQ(got, spot.rgb);
            }
        }
    }
}

// Compares a painting of _desc in every format with the model.
void ExpectModel(const flare_image_desc_c& _desc, const model_c& _model)
{
    for (format_e format : ALL_FORMATS)
    {
        SCOPED_TRACE("format " + std::to_string(format));
        const image_c image = Painted(_desc, _model.width, _model.height, format);
        EXPECT_EQ(PixelRows(image), _model.Bytes(format));
    }
}

int LitPixels(const image_c& _image)
{
    int lit = 0;
    for (std::uint8_t byte : PixelRows(_image))
    {
        lit += byte != 0;
    }
    return lit;
}

} // namespace

// ---- The description ------------------------------------------------------------------------------

TEST(FlareDesc, DefaultsPaintNothingAndMatchTheTable)
{
    const flare_image_desc_c d;
    const std::vector<std::uint32_t> expected = {FloatBits(0.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(1.0f),
                                                 FloatBits(1.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(1.0f),
                                                 FloatBits(6.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(1.0f),
                                                 FloatBits(2.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(0.22f),
                                                 FloatBits(0.02f),
                                                 FloatBits(0.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(0.0f),
                                                 FloatBits(0.97f),
                                                 FloatBits(0.06f),
                                                 FloatBits(1.5707964f),
                                                 0u,
                                                 FloatBits(1.0f),
                                                 FloatBits(0.07f),
                                                 FloatBits(0.18f),
                                                 0u,
                                                 FloatBits(0.5f),
                                                 FloatBits(0.07f),
                                                 FloatBits(0.1f),
                                                 0u,
                                                 FloatBits(1.0f),
                                                 FloatBits(0.016666668f),
                                                 FloatBits(0.03f)};
    EXPECT_EQ(Words(d), expected);
    EXPECT_EQ(LitPixels(Painted(d, 32, 32, FORMAT_BGR)), 0);
}

TEST(FlareDesc, WritesThe38ValuesInOrderAsAlignedWords)
{
    const flare_image_desc_c d = DistinctDesc();
    ofs_file_c out;
    out << static_cast<std::uint8_t>(0x7E);
    d.Write(out);
    const bytes_t bytes = Contents(out);
    ASSERT_EQ(bytes.size(), 4u + 152u);
    EXPECT_EQ(bytes[0], 0x7E);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0);
    const std::vector<std::uint32_t> words = Words(d);
    for (std::size_t n = 0; n < words.size(); ++n)
    {
        EXPECT_EQ(WordAt(bytes, 4 + 4 * n), words[n]) << "value " << n;
    }
    EXPECT_EQ(WordAt(bytes, 4 + 4 * 26), 6u);
    EXPECT_EQ(WordAt(bytes, 4 + 4 * 30), 0x80000001u);
}

TEST(FlareDesc, ReadsBackWhatWasWritten)
{
    memory_file_system_c system;
    for (const flare_image_desc_c& d : {flare_image_desc_c(), DistinctDesc()})
    {
        system.files["flare.bin"] = Written(d);
        ASSERT_EQ(system.files["flare.bin"].size(), 152u);
        ifs_file_c in("flare.bin");
        flare_image_desc_c back;
        back.color = {9.0f, 9.0f, 9.0f};
        back.starCount = 99;
        EXPECT_TRUE(back.Read(in));
        EXPECT_EQ(in.GetPosition(), 152u);
        EXPECT_EQ(Words(back), Words(d));
    }
}

// A short stream reads the values that fit and leaves the rest as they were, whatever the cut; the
// input image holds exactly the bytes given, so a read past them would be caught.
TEST(FlareDesc, ShortStreamReadsOnlyWhatFits)
{
    memory_file_system_c system;
    const bytes_t full = Written(DistinctDesc());
    const flare_image_desc_c before = []
    {
        flare_image_desc_c d;
        d.color = {-1.0f, -2.0f, -3.0f};
        d.randomIntensity = 42.0f;
        return d;
    }();
    for (std::size_t length : {0u, 1u, 3u, 4u, 10u, 12u, 101u, 148u, 151u})
    {
        SCOPED_TRACE("length " + std::to_string(length));
        system.files["short.bin"] = bytes_t(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        ifs_file_c in("short.bin");
        flare_image_desc_c d = before;
        EXPECT_FALSE(d.Read(in));
        const std::size_t fitted = length / 4;
        EXPECT_EQ(in.GetPosition(), fitted * 4);
        const std::vector<std::uint32_t> got = Words(d);
        const std::vector<std::uint32_t> written = Words(DistinctDesc());
        const std::vector<std::uint32_t> kept = Words(before);
        for (std::size_t n = 0; n < got.size(); ++n)
        {
            EXPECT_EQ(got[n], n < fitted ? written[n] : kept[n]) << "value " << n;
        }
    }
}

// Reading starts at the next aligned position, like every 32-bit value of the stream.
TEST(FlareDesc, ReadSkipsPaddingToTheNextAlignedValue)
{
    memory_file_system_c system;
    ofs_file_c out;
    out << static_cast<std::uint8_t>(1);
    DistinctDesc().Write(out);
    system.files["padded.bin"] = Contents(out);
    ifs_file_c in("padded.bin");
    std::uint8_t first = 0;
    in >> first;
    flare_image_desc_c d;
    EXPECT_TRUE(d.Read(in));
    EXPECT_EQ(in.GetPosition(), 156u);
    EXPECT_EQ(Words(d), Words(DistinctDesc()));
}

TEST(FlareDesc, TextFormOfTheDefaults)
{
    string_c text;
    flare_image_desc_c().ToString(text, 64, 64);
    EXPECT_STREQ(text.c_str(),
                 "Flare={0x000000 1 1 0x000000 1 6 0x000000 1 2 0x000000 0.97 0.06 0x000000 0.22 0.02 "
                 "90 0 1 0.07 0.18 0 0.5 0.07 0.1 0 1 0.0166667 0.03} W=64 H=64");
}

// Colours packed with truncation and clamping, the disc group before the ring group, the angle in
// degrees, and counts printed as signed numbers.
TEST(FlareDesc, TextFormOfASetDescription)
{
    flare_image_desc_c d;
    d.color = {1.0f, 0.5f, 0.25f};
    d.intensity = 0.8f;
    d.size = 1.5f;
    d.glowColor = {0.0f, 0.0f, 1.0f};
    d.glowRadius = 0.3f;
    d.haloColor = {0.1f, 0.2f, 0.3f};
    d.ringColor = {2.0f, -1.0f, 0.1f};
    d.ringRadius = 0.4f;
    d.discColor = {0.2f, 0.4f, 0.6f};
    d.discRadius = 0.5f;
    d.streakAngle = 0.7853982f;
    d.starCount = 6;
    d.star2Count = 3;
    d.randomCount = 0xFFFFFFFFu;
    d.randomWidth = 0.125f;
    string_c text;
    EXPECT_STREQ(d.ToString(text, 128, 32).c_str(),
                 "Flare={0xFF7F3F 0.8 1.5 0x0000FF 0.3 6 0x19334C 1 2 0x336699 0.5 0.06 0xFF0019 0.4 0.02 "
                 "45 6 1 0.07 0.18 3 0.5 0.07 0.1 -1 1 0.125 0.03} W=128 H=32");
}

// ---- Colour helpers -------------------------------------------------------------------------------

TEST(FlareColour, RgbToHsv)
{
    struct case_c
    {
        vector3_c rgb;
        vector3_c hsv;
    };
    const case_c cases[] = {
        {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f}},   {{0.0f, 1.0f, 0.0f}, {120.0f, 1.0f, 1.0f}},
        {{0.0f, 0.0f, 1.0f}, {240.0f, 1.0f, 1.0f}}, {{1.0f, 0.0f, 1.0f}, {300.0f, 1.0f, 1.0f}},
        {{1.0f, 0.5f, 0.0f}, {30.0f, 1.0f, 1.0f}},  {{0.2f, 0.4f, 0.8f}, {220.0f, 0.75f, 0.8f}},
        {{0.5f, 0.5f, 0.5f}, {-1.0f, 0.0f, 0.5f}},  {{0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    };
    for (const case_c& c : cases)
    {
        vector3_c hsv = {7.0f, 7.0f, 7.0f};
        RgbToHsv(hsv, c.rgb);
        EXPECT_NEAR(hsv.x, c.hsv.x, 1e-4f) << c.rgb.x << " " << c.rgb.y << " " << c.rgb.z;
        EXPECT_NEAR(hsv.y, c.hsv.y, 1e-6f);
        EXPECT_NEAR(hsv.z, c.hsv.z, 1e-6f);
    }
}

TEST(FlareColour, HsvToRgb)
{
    struct case_c
    {
        vector3_c hsv;
        vector3_c rgb;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const case_c cases[] = {
        {{0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
        {{120.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
        {{240.0f, 1.0f, 0.5f}, {0.0f, 0.0f, 0.5f}},
        {{30.0f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.0f}},
        {{180.0f, 0.5f, 1.0f}, {0.5f, 1.0f, 1.0f}},
        {{300.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f}},
        {{330.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.5f}},
        {{360.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
        {{-1.0f, 0.5f, 0.7f}, {0.7f, 0.7f, 0.7f}},
        {{90.0f, 0.0f, 0.3f}, {0.3f, 0.3f, 0.3f}},
        // Hues past a whole turn wrap; one without a place on the circle is grey.
        {{420.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f}},
        {{inf, 1.0f, 0.4f}, {0.4f, 0.4f, 0.4f}},
        {{std::nanf(""), 1.0f, 0.4f}, {0.4f, 0.4f, 0.4f}},
    };
    for (const case_c& c : cases)
    {
        vector3_c rgb = {7.0f, 7.0f, 7.0f};
        HsvToRgb(rgb, c.hsv);
        EXPECT_NEAR(rgb.x, c.rgb.x, 1e-6f) << "hue " << c.hsv.x;
        EXPECT_NEAR(rgb.y, c.rgb.y, 1e-6f) << "hue " << c.hsv.x;
        EXPECT_NEAR(rgb.z, c.rgb.z, 1e-6f) << "hue " << c.hsv.x;
    }
}

// A hue a hair below 360 rounds into a seventh sector (sixtieths taken by the float constant); the
// colour must still be written, and be the red it is.
TEST(FlareColour, HueJustBelow360IsStillRed)
{
    const float hue = 359.99997f;
    ASSERT_LT(hue, 360.0f);
    ASSERT_EQ(static_cast<int>(hue * 0.016666668f), 6);
    vector3_c rgb = {7.0f, 7.0f, 7.0f};
    HsvToRgb(rgb, {hue, 1.0f, 1.0f});
    EXPECT_NEAR(rgb.x, 1.0f, 1e-5f);
    EXPECT_NEAR(rgb.y, 0.0f, 1e-5f);
    EXPECT_NEAR(rgb.z, 0.0f, 1e-5f);

    // Such a hue comes out of a red with a trace of blue.
    vector3_c hsv;
    RgbToHsv(hsv, {1.0f, 0.0f, 5e-7f});
    EXPECT_EQ(static_cast<int>(hsv.x * 0.016666668f), 6);
    HsvToRgb(rgb, hsv);
    EXPECT_NEAR(rgb.x, 1.0f, 1e-5f);
    EXPECT_NEAR(rgb.y, 0.0f, 1e-5f);
    EXPECT_NEAR(rgb.z, 0.0f, 1e-5f);
}

// ---- The painter: each element alone --------------------------------------------------------------

TEST(FlarePainter, HaloAlone)
{
    flare_image_desc_c d = Blank();
    d.haloColor = {0.5f, 0.25f, 1.0f};
    d.haloRadius = 1.0f;
    d.haloExponent = 2.0f;
    // K x cos(r pi / 2)^2 x 255 with r = distance / 7.
    ExpectSpots(d, false,
                {{0, 0, {127, 63, 255}},
                 {3, 0, {77, 38, 155}},
                 {2, -3, {60, 30, 121}},
                 {-4, 4, {11, 5, 22}},
                 {-8, -8, {0, 0, 0}}});
    model_c model(16, 16);
    ModelHalo(model, 1.0f, 2.0f, {0.5f, 0.25f, 1.0f}, 1.0f);
    ExpectModel(d, model);

    // The radius is times the size, the brightness times the intensity; the halo's exponent
    // below 1 counts as 1.
    d.size = 1.5f;
    d.haloRadius = 0.5f;
    d.intensity = 0.5f;
    d.haloExponent = 0.25f;
    model_c scaled(20, 14);
    ModelHalo(scaled, 0.75f, 1.0f, {0.5f, 0.25f, 1.0f}, 0.5f);
    ExpectModel(d, scaled);
}

TEST(FlarePainter, GlowAloneInTheGlowColour)
{
    flare_image_desc_c d = Blank();
    d.glowColor = {1.0f, 0.5f, 0.25f};
    d.glowRadius = 1.0f;
    d.glowExponent = 2.0f;
    // C1 x (1 - r)^2 x 255.
    ExpectSpots(d, false,
                {{0, 0, {255, 127, 63}}, {2, 1, {118, 59, 29}}, {-3, -3, {39, 19, 9}}, {7, 0, {0, 0, 0}}});
    model_c model(16, 16);
    ModelPlainGlow(model, 1.0f, 2.0f, {1.0f, 0.5f, 0.25f}, 1.0f);
    ExpectModel(d, model);
}

// With a main colour the glow is white at the centre and turns from the main colour's hue to the
// glow colour's towards the rim.
TEST(FlarePainter, GlowAloneFromTheMainHueToTheGlowHue)
{
    flare_image_desc_c d = Blank();
    d.color = {1.0f, 0.0f, 0.0f};
    d.glowColor = {0.0f, 0.0f, 1.0f};
    d.glowRadius = 1.0f;
    d.glowExponent = 1.0f;
    ExpectSpots(d, false, {{0, 0, {255, 255, 255}}, {3, 0, {118, 83, 110}}, {2, -4, {54, 33, 70}}});
    model_c model(16, 16);
    ModelRedBlueGlow(model, 1.0f, 1.0f, 1.0f);
    ExpectModel(d, model);

    // Only the hue of the glow colour counts, not its brightness or saturation.
    d.glowColor = {0.25f, 0.25f, 0.5f};
    ExpectModel(d, model);
}

TEST(FlarePainter, GlowExponentBelowOneCountsAsOne)
{
    for (const vector3_c main : {vector3_c{0.0f, 0.0f, 0.0f}, vector3_c{0.2f, 0.9f, 0.3f}})
    {
        flare_image_desc_c d = Blank();
        d.color = main;
        d.glowColor = {0.3f, 0.6f, 0.9f};
        d.glowRadius = 0.9f;
        d.glowExponent = 0.5f;
        const bytes_t half = PixelRows(Painted(d, 24, 24, FORMAT_RGB));
        d.glowExponent = 1.0f;
        EXPECT_EQ(half, PixelRows(Painted(d, 24, 24, FORMAT_RGB)));
        EXPECT_GT(LitPixels(Painted(d, 24, 24, FORMAT_RGB)), 0);
    }
}

TEST(FlarePainter, RingAlone)
{
    flare_image_desc_c d = Blank();
    d.ringColor = {1.0f, 0.6f, 0.2f};
    d.ringRadius = 0.5f;
    d.ringWidth = 0.4f;
    // Centre line 3.5 pixels out, 2.8 pixels wide in all.
    ExpectSpots(d, false,
                {{3, 2, {251, 150, 50}},
                 {4, 0, {182, 109, 36}},
                 {0, -3, {182, 109, 36}},
                 {0, 0, {0, 0, 0}},
                 {0, 6, {0, 0, 0}}});
    model_c model(16, 16);
    ModelRing(model, 0.5f, 0.4f, {1.0f, 0.6f, 0.2f}, 1.0f);
    ExpectModel(d, model);
}

// On 64 x 64 pixels m is 31: a ring of radius 0.5 and width 0.1 lies 15.5 pixels out, 3.1 wide.
TEST(FlarePainter, RingPlacementOnA64Image)
{
    flare_image_desc_c d = Blank();
    d.ringColor = {0.0f, 0.0f, 1.0f};
    d.ringRadius = 0.5f;
    d.ringWidth = 0.1f;
    d.intensity = 1000.0f; // every touched pixel shows
    const image_c image = Painted(d, 64, 64, FORMAT_GREY);
    for (int x = 0; x < 32; ++x)
    {
        // Along the row through the centre the distance is x: lit for |x - 15.5| < 1.55.
        const bool lit = At(image, 32 + x, 32)[2] != 0;
        EXPECT_EQ(lit, x >= 14 && x <= 17) << "x " << x;
    }
}

TEST(FlarePainter, DiscAlone)
{
    flare_image_desc_c d = Blank();
    d.discColor = {0.2f, 0.4f, 0.8f};
    d.discRadius = 0.6f;
    d.discEdge = 0.3f;
    // Full colour to 3.15 pixels, fading out at 5.25.
    ExpectSpots(d, false,
                {{0, 0, {51, 102, 204}},
                 {3, 0, {51, 102, 204}},
                 {4, 1, {28, 56, 113}},
                 {-3, -3, {23, 47, 95}},
                 {5, 1, {0, 1, 2}},
                 {-6, 0, {0, 0, 0}}});
    model_c model(16, 16);
    ModelDisc(model, 0.6f, 0.3f, {0.2f, 0.4f, 0.8f}, 1.0f);
    ExpectModel(d, model);
}

// An edge of 0 (or a negative one) is a hard edge: full colour up to and including the radius.
TEST(FlarePainter, DiscWithoutEdgeIsHardEdged)
{
    flare_image_desc_c d = Blank();
    d.discColor = {0.0f, 0.0f, 1.0f};
    d.discRadius = 0.75f; // 3 pixels on 10 x 10 (m = 4)
    for (float edge : {0.0f, -0.5f})
    {
        d.discEdge = edge;
        const image_c image = Painted(d, 10, 10, FORMAT_GREY);
        for (int j = 0; j < 10; ++j)
        {
            for (int i = 0; i < 10; ++i)
            {
                const int x = i - 5;
                const int y = j - 5;
                EXPECT_EQ(At(image, i, j)[2], x * x + y * y <= 9 ? 255 : 0) << i << ", " << j;
            }
        }
    }
    // The smallest soft edge agrees on the pixels at the radius.
    d.discEdge = 1e-30f;
    const image_c soft = Painted(d, 10, 10, FORMAT_GREY);
    EXPECT_EQ(At(soft, 8, 5)[2], 255);
    EXPECT_EQ(At(soft, 5, 2)[2], 255);
    EXPECT_EQ(At(soft, 9, 5)[2], 0);
}

TEST(FlarePainter, StreakAlone)
{
    flare_image_desc_c d = Blank();
    d.color = {1.0f, 0.5f, 1.0f};
    d.streakAngle = 0.0f;
    d.starCount = 1;
    d.starLength = 1.0f;
    d.starWidth = 0.3f;
    d.starIntensity = 1.0f;
    // K x cos(d pi / 2)^2 x (1 - r) x 255 along the ray to the right; nothing on its other side.
    ExpectSpots(d, true,
                {{3, 0, {145, 72, 145}},
                 {3, -1, {0, 0, 0}},
                 {5, 1, {0, 0, 0}},
                 {-2, 0, {0, 0, 0}},
                 {0, 0, {255, 127, 255}}});
    model_c model(16, 16);
    ModelStreak(model, 0.0f, 0.3f, 1.0f, {1.0f, 0.5f, 1.0f}, 1.0f);
    ExpectModel(d, model);
}

// A streak pointing up lights the centre column and its two neighbours above the centre only.
TEST(FlarePainter, UpwardStreakLightsOnlyTheColumnAboveTheCentre)
{
    flare_image_desc_c d = Blank();
    d.color = {1.0f, 1.0f, 1.0f};
    d.starCount = 1;
    d.starIntensity = 1.0f;
    const image_c image = Painted(d, 64, 64, FORMAT_GREY);
    int columns[3] = {0, 0, 0};
    for (int j = 0; j < 64; ++j)
    {
        for (int i = 0; i < 64; ++i)
        {
            if (At(image, i, j)[2] == 0)
            {
                continue;
            }
            ASSERT_TRUE(i >= 31 && i <= 33 && j <= 31) << i << ", " << j;
            ++columns[i - 31];
        }
    }
    EXPECT_GT(columns[0], 0);
    EXPECT_GT(columns[1], 0);
    EXPECT_GT(columns[2], 0);
    model_c model(64, 64);
    ModelStreak(model, 1.5707964f, 0.07f, 1.0f, {1.0f, 1.0f, 1.0f}, 1.0f);
    EXPECT_EQ(PixelRows(image), model.Bytes(FORMAT_GREY));
}

TEST(FlarePainter, StarSetsSpreadOverTheTurn)
{
    flare_image_desc_c d = Blank();
    d.color = {0.9f, 0.8f, 0.7f};
    d.streakAngle = 0.3f;
    d.starCount = 5;
    d.starLength = 0.9f;
    d.starWidth = 0.1f;
    d.starIntensity = 0.8f;
    d.intensity = 1.2f;
    d.size = 1.1f;
    model_c model(40, 30);
    ModelStars(model, 5, 0.3f, 0.1f, 1.1f * 0.9f, {0.9f, 0.8f, 0.7f}, 1.2f * 0.8f);
    ExpectModel(d, model);
}

// The second set is turned by half its own spacing: four streaks from pi / 2 point at 135, 225, 315
// and 45 degrees.
TEST(FlarePainter, SecondStarSetIsTurnedByHalfItsSpacing)
{
    flare_image_desc_c d = Blank();
    d.color = {0.0f, 0.0f, 1.0f};
    d.star2Count = 4;
    d.star2Length = 1.0f;
    d.star2Intensity = 1.0f;
    const image_c image = Painted(d, 32, 32, FORMAT_GREY);
    // Streak coordinates: column 16 + x, row 15 - y.
    const auto lit = [&](int _x, int _y) { return At(image, 16 + _x, 15 - _y)[2] != 0; };
    EXPECT_TRUE(lit(5, 5));
    EXPECT_TRUE(lit(-5, 5));
    EXPECT_TRUE(lit(-5, -5));
    EXPECT_TRUE(lit(5, -5));
    EXPECT_FALSE(lit(0, 7));
    EXPECT_FALSE(lit(7, 0));
    EXPECT_FALSE(lit(0, -7));
    EXPECT_FALSE(lit(-7, 0));
    model_c model(32, 32);
    ModelStars(model, 4, 1.5707964f + PI / 4.0f, 0.07f, 1.0f, {0.0f, 0.0f, 1.0f}, 1.0f);
    EXPECT_EQ(PixelRows(image), model.Bytes(FORMAT_GREY));
}

// The random angles come from the shared 16-bit sequence: from the start state the first angle
// is that of state 4294, and the state moves on, so the next flare gets other streaks.
TEST(FlarePainter, RandomStreaksFollowTheSharedSequence)
{
    EXPECT_EQ(initial_streak_state, 0x053E4A51u);
    flare_image_desc_c d = Blank();
    d.color = {1.0f, 1.0f, 1.0f};
    d.randomCount = 1;
    d.randomLength = 1.0f;
    d.randomWidth = 0.2f;
    d.randomIntensity = 1.0f;

    SetFlareStreakStateForTesting(0x053E4A51u);
    const image_c first = Painted(d, 24, 24, FORMAT_BGR);
    EXPECT_EQ(GetFlareStreakStateForTesting(), 4294u);
    model_c model(24, 24);
    ModelStreak(model, StreakAngle(4294), 0.2f, 1.0f, {1.0f, 1.0f, 1.0f}, 1.0f);
    EXPECT_EQ(PixelRows(first), model.Bytes(FORMAT_BGR));

    const image_c second = Painted(d, 24, 24, FORMAT_BGR);
    EXPECT_EQ(GetFlareStreakStateForTesting(), NextStreakState(4294));
    EXPECT_NE(PixelRows(second), PixelRows(first));

    // Several streaks in one flare take successive states.
    d.randomCount = 3;
    SetFlareStreakStateForTesting(1234);
    model_c three(24, 24);
    std::uint32_t state = 1234;
    for (int n = 0; n < 3; ++n)
    {
        state = NextStreakState(state);
        ModelStreak(three, StreakAngle(state), 0.2f, 1.0f, {1.0f, 1.0f, 1.0f}, 1.0f);
    }
    EXPECT_EQ(PixelRows(Painted(d, 24, 24, FORMAT_BGR)), three.Bytes(FORMAT_BGR));
    EXPECT_EQ(GetFlareStreakStateForTesting(), state);
}

// ---- The painter: whole flares --------------------------------------------------------------------

// Every element at once, against the model in all five formats; the additions saturate.
TEST(FlarePainter, WholeFlareInEveryFormat)
{
    flare_image_desc_c d;
    d.color = {1.0f, 0.5f, 0.0f};
    d.intensity = 1.3f;
    d.size = 0.9f;
    d.glowColor = {0.0f, 0.5f, 1.0f};
    d.glowRadius = 0.9f;
    d.glowExponent = 3.0f;
    d.haloColor = {0.3f, 0.2f, 0.6f};
    d.haloRadius = 0.8f;
    d.haloExponent = 2.5f;
    d.ringColor = {0.1f, 0.6f, 0.4f};
    d.ringRadius = 0.7f;
    d.ringWidth = 0.08f;
    d.discColor = {0.05f, 0.1f, 0.2f};
    d.discRadius = 0.5f;
    d.discEdge = 0.1f;
    d.streakAngle = 0.4f;
    d.starCount = 4;
    d.starIntensity = 0.5f;
    d.star2Count = 4;
    d.star2Intensity = 0.3f;
    d.randomCount = 5;
    d.randomIntensity = 0.2f;
    d.randomWidth = 0.05f;

    for (format_e format : ALL_FORMATS)
    {
        SCOPED_TRACE("format " + std::to_string(format));
        model_c model(48, 40);
        // The glow: main colour hue 30 (saturation 1), glow colour hue 210. With value p and
        // saturation s, both fall half way into their sixty-degree sectors: hue 30 is
        // (p, p (1 - s / 2), p (1 - s)) and hue 210 is (p (1 - s), p (1 - s / 2), p).
        {
            const float k = 1.0f / (model.M() * (0.9f * 0.9f));
            const float level = 1.3f * 255.0f;
            ForPixels(model, false,
                      [&](int _i, int _j, float, float, float _distance)
                      {
                          const float r = _distance * k;
                          if (r < 1.0f)
                          {
                              const float p = std::pow(1.0f - r, 3.0f);
                              const float s = (1.0f - p) * 1.0f;
                              const float half = p * (1.0f - 0.5f * s);
                              const float low = p * (1.0f - s);
                              const colour_t a = {p, half, low};
                              const colour_t b = {low, half, p};
                              model.Add(_i, _j, (a[0] * (1.0f - r) + b[0] * r) * level,
                                        (a[1] * (1.0f - r) + b[1] * r) * level,
                                        (a[2] * (1.0f - r) + b[2] * r) * level);
                          }
                      });
        }
        ModelHalo(model, 0.9f * 0.8f, 2.5f, {0.3f, 0.2f, 0.6f}, 1.3f);
        ModelDisc(model, 0.9f * 0.5f, 0.1f, {0.05f, 0.1f, 0.2f}, 1.3f);
        ModelRing(model, 0.9f * 0.7f, 0.08f, {0.1f, 0.6f, 0.4f}, 1.3f);
        const colour_t main = {1.0f, 0.5f, 0.0f};
        ModelStars(model, 4, 0.4f, 0.07f, 0.9f * 1.0f, main, 1.3f * 0.5f);
        ModelStars(model, 4, 0.4f + PI / 4.0f, 0.07f, 0.9f * 0.5f, main, 1.3f * 0.3f);
        std::uint32_t state = 777;
        for (int n = 0; n < 5; ++n)
        {
            state = NextStreakState(state);
            ModelStreak(model, StreakAngle(state), 0.05f, 0.9f * 1.0f, main, 1.3f * 0.2f);
        }
        SetFlareStreakStateForTesting(777);
        const image_c image = Painted(d, 48, 40, format);
        EXPECT_EQ(PixelRows(image), model.Bytes(format));
    }
}

// The glow's hues: the model above relies on them.
TEST(FlarePainter, WholeFlareGlowHues)
{
    vector3_c hsv;
    RgbToHsv(hsv, {1.0f, 0.5f, 0.0f});
    EXPECT_EQ(hsv.x, 30.0f);
    EXPECT_EQ(hsv.y, 1.0f);
    RgbToHsv(hsv, {0.0f, 0.5f, 1.0f});
    EXPECT_EQ(hsv.x, 210.0f);
}

// A colour counts as set when a component differs from black by the float epsilon or more. Below
// that, the main colour leaves the glow in its own colour and lights no streaks.
TEST(FlarePainter, ColoursBelowEpsilonCountAsBlack)
{
    flare_image_desc_c plain = Blank();
    plain.glowColor = {0.5f, 0.7f, 0.9f};
    plain.starCount = 3;
    plain.starIntensity = 1.0f;
    plain.randomCount = 2;
    plain.randomIntensity = 1.0f;
    SetFlareStreakStateForTesting(5);
    const bytes_t black_main = PixelRows(Painted(plain, 20, 20, FORMAT_RGB));

    flare_image_desc_c tiny = plain;
    tiny.color = {1e-7f, 0.0f, -1e-7f};
    EXPECT_EQ(PixelRows(Painted(tiny, 20, 20, FORMAT_RGB)), black_main);
    EXPECT_EQ(GetFlareStreakStateForTesting(), 5u) << "no random streaks drawn";

    // From the epsilon up the main colour is set: the glow turns white at the centre.
    flare_image_desc_c set = plain;
    set.color = {0.0f, 0.0f, 1.1920929e-7f};
    const image_c white = Painted(set, 20, 20, FORMAT_RGB);
    EXPECT_EQ(At(white, 10, 10), (std::array<int, 3>{255, 255, 255}));
    EXPECT_NE(PixelRows(white), black_main);
    EXPECT_NE(GetFlareStreakStateForTesting(), 5u);
}

// Each element is skipped when its colour is black, even with every other value set; so is a
// description without size or intensity.
TEST(FlarePainter, NothingIsPaintedWithoutColourSizeOrIntensity)
{
    flare_image_desc_c lit;
    lit.color = {0.0f, 0.0f, 0.0f};
    lit.glowRadius = 1.0f;
    lit.starCount = 3;
    lit.star2Count = 3;
    lit.randomCount = 3;
    lit.discEdge = 0.0f;
    const std::function<void(flare_image_desc_c&)> cases[] = {
        [](flare_image_desc_c&) {},
        [](flare_image_desc_c& d) {
            d.glowColor = {1e-8f, 1e-8f, 1e-8f};
        },
        [](flare_image_desc_c& d)
        {
            d.glowColor = {1.0f, 1.0f, 1.0f};
            d.glowRadius = 0.0f;
        },
        [](flare_image_desc_c& d)
        {
            d.ringColor = {1.0f, 1.0f, 1.0f};
            d.ringWidth = 0.0f;
        },
        [](flare_image_desc_c& d)
        {
            d.haloColor = {1.0f, 1.0f, 1.0f};
            d.haloRadius = -1.0f;
        },
        [](flare_image_desc_c& d)
        {
            d.color = {1.0f, 1.0f, 1.0f};
            d.starLength = 0.0f;
            d.star2Width = 0.0f;
            d.randomIntensity = 0.0f;
        },
        [](flare_image_desc_c& d)
        {
            d.discColor = {1.0f, 1.0f, 1.0f};
            d.size = 0.0f;
        },
        [](flare_image_desc_c& d)
        {
            d.discColor = {1.0f, 1.0f, 1.0f};
            d.intensity = 0.0f;
        },
        [](flare_image_desc_c& d)
        {
            d.discColor = {1.0f, 1.0f, 1.0f};
            d.size = std::nanf("");
        },
    };
    int n = 0;
    for (const auto& change : cases)
    {
        flare_image_desc_c d = lit;
        change(d);
        for (format_e format : ALL_FORMATS)
        {
            EXPECT_EQ(LitPixels(Painted(d, 16, 16, format)), 0) << "case " << n << " format " << format;
        }
        ++n;
    }
}

// The alpha byte stays 0 in every pixel, also where the elements add up.
TEST(FlarePainter, AlphaIsZeroEverywhere)
{
    flare_image_desc_c d;
    d.color = {1.0f, 1.0f, 1.0f};
    d.glowColor = {1.0f, 1.0f, 1.0f};
    d.discColor = {1.0f, 1.0f, 1.0f};
    d.starCount = 8;
    for (format_e format : {FORMAT_RGBA, FORMAT_BGRA})
    {
        const image_c image = Painted(d, 16, 16, format);
        for (int n = 0; n < 16 * 16; ++n)
        {
            ASSERT_EQ(image.GetPixels()[4 * n + 3], 0) << "pixel " << n;
        }
        EXPECT_EQ(At(image, 8, 8), (std::array<int, 3>{255, 255, 255}));
    }
}

// Amounts are clamped to the byte: huge ones saturate, negative ones and ones that are not numbers
// add nothing, so no channel wraps.
TEST(FlarePainter, AmountsSaturateAndNeverWrap)
{
    flare_image_desc_c d = Blank();
    d.discColor = {1.0f, -1.0f, 0.5f};
    d.discRadius = 0.5f;
    d.discEdge = 0.0f;
    d.intensity = 1e30f;
    for (format_e format : ALL_FORMATS)
    {
        const image_c image = Painted(d, 16, 16, format);
        const std::array<int, 3> centre = At(image, 8, 8);
        if (format == FORMAT_GREY)
        {
            EXPECT_EQ(centre[2], 255);
        }
        else
        {
            EXPECT_EQ(centre, (std::array<int, 3>{255, 0, 255}));
        }
    }
    d.intensity = 1.0f;
    d.discColor = {std::nanf(""), 0.5f, std::numeric_limits<float>::infinity()};
    const image_c odd = Painted(d, 16, 16, FORMAT_RGB);
    EXPECT_EQ(At(odd, 8, 8), (std::array<int, 3>{0, 127, 255}));

    // Overlapping elements add up to 255 and stay there.
    flare_image_desc_c both = Blank();
    both.discColor = {0.8f, 0.8f, 0.8f};
    both.haloColor = {0.8f, 0.8f, 0.8f};
    const image_c sum = Painted(both, 16, 16, FORMAT_BGR);
    EXPECT_EQ(At(sum, 8, 8), (std::array<int, 3>{255, 255, 255}));
}

// Below 4 pixels across there is no radius unit: the image is cleared and nothing painted. From
// 4 pixels on (m = 1) the elements appear.
TEST(FlarePainter, TinyImagesAreOnlyCleared)
{
    flare_image_desc_c d;
    d.color = {1.0f, 1.0f, 1.0f};
    d.glowColor = {1.0f, 1.0f, 1.0f};
    d.haloColor = {1.0f, 1.0f, 1.0f};
    d.ringColor = {1.0f, 1.0f, 1.0f};
    d.discColor = {1.0f, 1.0f, 1.0f};
    d.starCount = 4;
    d.star2Count = 4;
    d.randomCount = 4;
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 3}, {3, 40}, {40, 2}};
    for (const auto& size : sizes)
    {
        for (format_e format : ALL_FORMATS)
        {
            EXPECT_EQ(LitPixels(Painted(d, size[0], size[1], format)), 0) << size[0] << " x " << size[1];
        }
    }
    EXPECT_GT(LitPixels(Painted(d, 4, 4, FORMAT_GREY)), 0);
}

TEST(FlarePainter, InvalidImageIsLeftAlone)
{
    flare_image_desc_c d;
    d.discColor = {1.0f, 1.0f, 1.0f};
    image_c empty;
    empty.DrawFlare(d);
    EXPECT_FALSE(empty.IsValid());
}

// Painting into a view walks its rows over the source's padding and touches nothing outside it.
TEST(FlarePainter, ViewIsPaintedWithinItsRectangle)
{
    flare_image_desc_c d;
    d.color = {0.9f, 0.5f, 0.1f};
    d.glowColor = {0.5f, 0.5f, 1.0f};
    d.haloColor = {0.2f, 0.2f, 0.2f};
    d.starCount = 6;
    image_c source;
    source.Create(30, 20, FORMAT_BGRA);
    std::memset(source.GetPixels(), 0x5A, static_cast<std::size_t>(source.ByteSize()));
    sub_image_c view(source, 7, 3, 16, 12);
    view.DrawFlare(d);

    const image_c alone = Painted(d, 16, 12, FORMAT_BGRA);
    for (int j = 0; j < 20; ++j)
    {
        for (int i = 0; i < 30; ++i)
        {
            const std::uint8_t* p = source.GetPixels() + (j * 30 + i) * 4;
            const bool inside = i >= 7 && i < 23 && j >= 3 && j < 15;
            const std::uint8_t* q = inside ? alone.GetPixels() + ((j - 3) * 16 + (i - 7)) * 4 : nullptr;
            for (int c = 0; c < 4; ++c)
            {
                ASSERT_EQ(p[c], inside ? q[c] : 0x5A) << i << ", " << j << " byte " << c;
            }
        }
    }
}
