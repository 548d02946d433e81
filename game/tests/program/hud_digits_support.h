// The HUD's digits read off the screen: each digit model's outline, as the HUD camera shows it,
// matched against the coloured pixels at a place of the HUD's numbers, and the level's clock read
// that way while it runs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

namespace program_test
{
// A digit model's outline as the HUD shows it: the axis-aligned boxes of its polygons, in model
// units, read from the content's LightWave object (big-endian IFF: points, then faces).
struct model_box_c
{
    float x0, y0, x1, y1;
};

inline std::uint32_t BigEndian(const std::string& _bytes, std::size_t _at, int _width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < _width; ++i)
        value = value << 8 | static_cast<std::uint8_t>(_bytes.at(_at + static_cast<std::size_t>(i)));
    return value;
}

inline std::vector<model_box_c> ReadModelBoxes(const std::filesystem::path& _path)
{
    std::ifstream in(_path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<model_box_c> boxes;
    if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "LWO2") != 0)
        return boxes;
    std::vector<std::array<float, 2>> points;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = BigEndian(bytes, at + 4, 4), body = at + 8, end = body + size;
        if (end > bytes.size())
            break;
        if (id == "PNTS")
            for (std::size_t p = body; p + 12 <= end; p += 12)
            {
                std::array<float, 2> point;
                for (int axis = 0; axis < 2; ++axis)
                {
                    const std::uint32_t bits = BigEndian(bytes, p + 4 * static_cast<std::size_t>(axis), 4);
                    std::memcpy(&point[static_cast<std::size_t>(axis)], &bits, 4);
                }
                points.push_back(point);
            }
        else if (id == "POLS" && bytes.compare(body, 4, "FACE") == 0)
            for (std::size_t p = body + 4; p + 2 <= end;)
            {
                const std::uint32_t count = BigEndian(bytes, p, 2) & 0x3FF;
                p += 2;
                model_box_c box = {1e9f, 1e9f, -1e9f, -1e9f};
                for (std::uint32_t v = 0; v < count && p < end; ++v)
                {
                    std::uint32_t index = 0;
                    if (static_cast<std::uint8_t>(bytes[p]) == 0xFF)
                        index = BigEndian(bytes, p, 4) & 0xFFFFFF, p += 4;
                    else
                        index = BigEndian(bytes, p, 2), p += 2;
                    const auto& point = points.at(index);
                    box = {std::min(box.x0, point[0]), std::min(box.y0, point[1]), std::max(box.x1, point[0]),
                           std::max(box.y1, point[1])};
                }
                boxes.push_back(box);
            }
        at = end + (size & 1);
    }
    return boxes;
}

// Where the HUD camera (at the origin, looking along +z with the engine's default zoom of 3.2 and
// square pixels) puts a point of its view on a screen of _width by _height pixels.
constexpr float hud_zoom = 3.2f;

inline float ScreenX(float _x, float _z, int _width)
{
    const float aspect = 4.0f / (3.0f * hud_zoom);
    return (1.0f + _x / (aspect * _z)) * 0.5f * static_cast<float>(_width);
}

inline float ScreenY(float _y, float _z, int _height)
{
    return (1.0f - _y * hud_zoom / _z) * 0.5f * static_cast<float>(_height);
}

// One place of a HUD number: its digit models' centre in the HUD's view, their scale and colour.
struct digit_place_c
{
    float x, y, scale;
    bool blue;
};

// The screen pixels of one colour of digit: the lit digits stand out of the level behind them.
// The digits are drawn unlit in their full colours; the blue ones in a blue of full strength that a
// blue sky behind them never reaches.
inline bool DigitColoured(const BYTE* _rgb, bool _blue)
{
    const int r = _rgb[0], g = _rgb[1], b = _rgb[2];
    return _blue ? (b > 240 && r < 120 && g > r + 40 && g < 200) : (r > 150 && r > g + 80 && r > b + 80);
}

// Which digit a place shows: each of the ten models' outlines, drawn where the place is, against
// the coloured pixels around it, shifted by half pixels up to four either way for rounding; the best overlap
// wins.
struct digit_match_c
{
    int digit = -1;
    double overlap = 0.0;
    // The best overlap of any other digit.
    double runner_up = 0.0;
    // The shift, in half pixels, at which the digit fits best.
    int shift_x = 0, shift_y = 0;
};

// _pixels are the top _rows of a screen of _width by _height pixels. The shifts tried are those
// within _reach half pixels of (_shift_x, _shift_y), every _step of them, and no further than
// eight from none.
inline digit_match_c ReadDigit(const std::vector<BYTE>& _pixels, int _rows, int _width, int _height,
                               const std::vector<std::vector<model_box_c>>& _models,
                               const digit_place_c& _place, int _shift_x = 0, int _shift_y = 0,
                               int _reach = 8, int _step = 1)
{
    constexpr float digit_z = 1.9f;
    constexpr int margin = 8, shift = 8;
    // The area every model of the place may cover.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& model : _models)
        for (const model_box_c& box : model)
        {
            x0 = std::min(x0, ScreenX(_place.x + _place.scale * box.x0, digit_z, _width));
            x1 = std::max(x1, ScreenX(_place.x + _place.scale * box.x1, digit_z, _width));
            y0 = std::min(y0, ScreenY(_place.y + _place.scale * box.y1, digit_z, _height));
            y1 = std::max(y1, ScreenY(_place.y + _place.scale * box.y0, digit_z, _height));
        }
    const int left = std::max(0, static_cast<int>(x0) - margin),
              right = std::min(_width, static_cast<int>(x1) + margin);
    const int top = std::max(0, static_cast<int>(y0) - margin),
              bottom = std::min(_rows, static_cast<int>(y1) + margin);
    if (right <= left || bottom <= top)
        return {};
    // The coloured pixels of the area, and each model's boxes on the screen.
    const std::size_t area_width = static_cast<std::size_t>(right - left);
    std::vector<char> seen(area_width * static_cast<std::size_t>(bottom - top));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            seen[static_cast<std::size_t>(y - top) * area_width + static_cast<std::size_t>(x - left)] =
                DigitColoured(&_pixels[(static_cast<std::size_t>(y) * _width + x) * 3], _place.blue);
    std::vector<std::vector<model_box_c>> placed(_models.size());
    for (std::size_t digit = 0; digit < _models.size(); ++digit)
        for (const model_box_c& box : _models[digit])
            placed[digit].push_back({ScreenX(_place.x + _place.scale * box.x0, digit_z, _width),
                                     ScreenY(_place.y + _place.scale * box.y1, digit_z, _height),
                                     ScreenX(_place.x + _place.scale * box.x1, digit_z, _width),
                                     ScreenY(_place.y + _place.scale * box.y0, digit_z, _height)});
    digit_match_c best;
    for (int digit = 0; digit < static_cast<int>(_models.size()); ++digit)
    {
        double overlap = 0.0;
        int shift_x = 0, shift_y = 0;
        for (int dy = std::max(-shift, _shift_y - _reach); dy <= std::min(shift, _shift_y + _reach);
             dy += _step)
            for (int dx = std::max(-shift, _shift_x - _reach); dx <= std::min(shift, _shift_x + _reach);
                 dx += _step)
            {
                std::size_t both = 0, either = 0;
                for (int y = top; y < bottom; ++y)
                    for (int x = left; x < right; ++x)
                    {
                        // The pixel's centre against the model's boxes.
                        const float px = static_cast<float>(x) + 0.5f - 0.5f * static_cast<float>(dx),
                                    py = static_cast<float>(y) + 0.5f - 0.5f * static_cast<float>(dy);
                        bool drawn = false;
                        for (const model_box_c& box : placed[static_cast<std::size_t>(digit)])
                            drawn = drawn || (px >= box.x0 && px < box.x1 && py >= box.y0 && py < box.y1);
                        const bool shown = seen[static_cast<std::size_t>(y - top) * area_width +
                                                static_cast<std::size_t>(x - left)] != 0;
                        both += drawn && shown;
                        either += drawn || shown;
                    }
                if (either && static_cast<double>(both) / static_cast<double>(either) > overlap)
                {
                    overlap = static_cast<double>(both) / static_cast<double>(either);
                    shift_x = dx;
                    shift_y = dy;
                }
            }
        if (overlap > best.overlap)
            best = {digit, overlap, best.overlap, shift_x, shift_y};
        else
            best.runner_up = std::max(best.runner_up, overlap);
    }
    return best;
}

// The blue digit models of the content in _folder, 0 to 9; empty when one cannot be read.
inline std::vector<std::vector<model_box_c>> BlueDigitModels(const std::filesystem::path& _folder)
{
    std::vector<std::vector<model_box_c>> models;
    for (int digit = 0; digit < 10; ++digit)
    {
        models.push_back(
            ReadModelBoxes(_folder / "hud" / "numbers" / "blue" / (std::to_string(digit) + ".lwo")));
        if (models.back().empty())
            return {};
    }
    return models;
}

// The clock's four places (minutes, then seconds), at the HUD's layout.
constexpr float clock_place_x[4] = {0.52f, 0.59f, 0.68f, 0.75f};

// Reads the seconds left on a level's clock. The first clear reading of each place looks for the
// digit's exact position on the screen; later ones look only around it, which is quick enough to
// read the clock every time the screen is looked at.
class hud_clock_reader_c
{
public:
    explicit hud_clock_reader_c(const std::filesystem::path& _folder) : models(BlueDigitModels(_folder)) {}

    // The seconds the clock shows, or -1 when a place cannot be read (covered, or no level).
    int SecondsLeft(const std::vector<BYTE>& _pixels, int _width, int _height)
    {
        if (models.empty() || _pixels.size() != static_cast<std::size_t>(_width) * _height * 3)
            return -1;
        int digits[4] = {};
        for (int i = 0; i < 4; ++i)
        {
            const digit_place_c place{clock_place_x[i], 0.55f, 0.7f, true};
            digit_match_c match;
            if (!found[i])
            {
                // Every other shift first, then those around the best.
                match = ReadDigit(_pixels, _height / 4, _width, _height, models, place, 0, 0, 8, 2);
                shift[i][0] = match.shift_x;
                shift[i][1] = match.shift_y;
            }
            match =
                ReadDigit(_pixels, _height / 4, _width, _height, models, place, shift[i][0], shift[i][1], 1);
            if (match.overlap < 0.8 || match.overlap < match.runner_up + 0.1)
                return -1;
            found[i] = true;
            shift[i][0] = match.shift_x;
            shift[i][1] = match.shift_y;
            digits[i] = match.digit;
        }
        return (digits[0] * 10 + digits[1]) * 60 + digits[2] * 10 + digits[3];
    }

private:
    std::vector<std::vector<model_box_c>> models;
    bool found[4] = {};
    int shift[4][2] = {};
};
} // namespace program_test
