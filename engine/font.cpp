/*
 * Places text given in screen fractions: positions become pixels, the text is measured for
 * alignment, and the renderer draws it. Drawing goes through Place and measuring through Measure,
 * with a flag choosing between the plain and the print path. A screen font takes one use of a
 * cached font when constructed and gives it back when destroyed, so the renderer must outlive it.
 */
#include "engine/font.h"

#include <cmath>
#include <cstdio>

#include "engine/renderer.h"

namespace
{
// The integer part of a pixel position; a value that is not a number or lies outside the int range
// is pinned, since converting it would be undefined.
int PixelOf(float _value)
{
    // Only a value that is not a number differs from itself.
    if (!(_value == _value))
        return 0;
    // 2147483520 is the largest float below 2 to the power 31, so the pinned value converts to int
    // exactly. The cast below drops the fraction, which is why Place adds 0.5 first.
    if (_value >= 2147483520.0f)
        return 2147483520;
    if (_value <= -2147483520.0f)
        return -2147483520;
    return static_cast<int>(_value);
}
} // namespace

font_def_c::font_def_c(const char* _face_name, float _size)
    : faceName(_face_name && *_face_name ? _face_name : "(Unnamed)"), size(_size), bold(0), italic(0),
      underline(0), strikeout(0), antialiasing(0), externalLeading(0)
{
}

string_c& font_def_c::ToString(string_c& _text) const
{
    // The face name is appended rather than formatted, so that no length of name is ever cut.
    _text = "Font={\"";
    _text += faceName;
    char tail[160];
    // The tail has a bounded length and fits the buffer. A bold face at size 12 ends in " 12 1 0 0
    // 0 0 0}. %g keeps six significant digits, so sizes that differ only beyond those share a key.
    std::snprintf(tail, sizeof(tail), "\" %g %d %d %d %d %d %d}", static_cast<double>(size), bold, italic,
                  underline, strikeout, antialiasing, externalLeading);
    _text += tail;
    return _text;
}

screen_font_c::screen_font_c(const font_def_c& _definition, renderer_c* _renderer)
    : font(nullptr), renderer(_renderer)
{
    if (!_renderer)
        throw std::invalid_argument(
            "screen_font_c::screen_font_c(const font_def_c& _definition, renderer_c* _renderer)");
    // The use taken here is paired with the Release in the destructor. Copying is deleted, since a
    // copy would release the same use twice.
    font = renderer->font_cache_c::Acquire(renderer->font_cache_c::Find(_definition));
}

screen_font_c::~screen_font_c()
{
    renderer->font_cache_c::Release(font);
}

void screen_font_c::DrawText(float _x, float _y, const char* _text, const vector3_c& _colour,
                             float _transparency, std::uint32_t _alignment)
{
    Place(_x, _y, _text, _colour, _transparency, _alignment, false);
}

void screen_font_c::PrintText(float _x, float _y, const char* _text, const vector3_c& _colour,
                              float _transparency, std::uint32_t _alignment)
{
    Place(_x, _y, _text, _colour, _transparency, _alignment, true);
}

void screen_font_c::Place(float _x, float _y, const char* _text, const vector3_c& _colour,
                          float _transparency, std::uint32_t _alignment, bool _print)
{
    if (!_text || !*_text || _transparency >= 1.0f || !font)
        return;
    // The full-screen viewport must be set before its size is read, or the fractions would refer
    // to whatever viewport was active. It stays set after the call.
    renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    const int viewport_width = renderer->GetViewportWidth();
    const int viewport_height = renderer->GetViewportHeight();
    if (viewport_width == 0 || viewport_height == 0)
        return;
    // Adding 0.5 rounds to the nearest pixel: 0.3 of a width of 1366 is 409.8, which becomes 410.
    int x = PixelOf(static_cast<float>(viewport_width) * _x + 0.5f);
    int y = PixelOf(static_cast<float>(viewport_height) * _y + 0.5f);
    int width = 0;
    int height = 0;
    if (_print)
        font->MeasurePrintText(width, height, _text);
    else
        font->MeasureText(width, height, _text);
    // Turns the right edge into the left one: x = 800 with a text 120 wide starts at 680. The
    // width comes from the same path that draws, so the edge matches.
    if (_alignment & TEXT_ALIGN_RIGHT)
        x -= width;
    if (_alignment & TEXT_ALIGN_BOTTOM)
        y -= height;
    if (_print)
        renderer->PrintText(this, x, y, width, height, _text, _colour, _transparency);
    else
        renderer->DrawText(this, x, y, width, height, _text, _colour, _transparency);
}

void screen_font_c::Measure(float& _width, float& _height, const char* _text, bool _print)
{
    // Cleared first so that the early return reports a size of 0.
    _width = 0.0f;
    _height = 0.0f;
    if (!_text || !*_text || !font)
        return;
    renderer->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    int width = 0;
    int height = 0;
    if (_print)
        font->MeasurePrintText(width, height, _text);
    else
        font->MeasureText(width, height, _text);
    const int viewport_width = renderer->GetViewportWidth();
    const int viewport_height = renderer->GetViewportHeight();
    // The inverse of the scaling in Place: 200 pixels in a viewport 800 wide give 0.25. A viewport
    // without extent gives 0 instead of a division by zero.
    _width = viewport_width != 0 ? static_cast<float>(width) / static_cast<float>(viewport_width) : 0.0f;
    _height = viewport_height != 0 ? static_cast<float>(height) / static_cast<float>(viewport_height) : 0.0f;
}

void screen_font_c::MeasureText(float& _width, float& _height, const char* _text)
{
    Measure(_width, _height, _text, false);
}

void screen_font_c::MeasurePrintText(float& _width, float& _height, const char* _text)
{
    Measure(_width, _height, _text, true);
}

float screen_font_c::GetTextWidth(const char* _text)
{
    float width = 0.0f;
    float height = 0.0f;
    MeasureText(width, height, _text);
    return width;
}

float screen_font_c::GetPrintTextWidth(const char* _text)
{
    float width = 0.0f;
    float height = 0.0f;
    MeasurePrintText(width, height, _text);
    return width;
}

float screen_font_c::GetLineHeight()
{
    float width = 0.0f;
    float height = 0.0f;
    // A space is measured because an empty text would return a height of 0.
    MeasureText(width, height, " ");
    return height;
}

std::unique_ptr<screen_font_c> AcquireFont(const font_def_c& _definition, renderer_c& _renderer)
{
    return std::make_unique<screen_font_c>(_definition, &_renderer);
}
