// Screen fonts: a font descriptor (the font cache's key) and the screen font that places, aligns and
// measures text in screen fractions and hands the drawing to the renderer.
#pragma once

#include <cstdint>
#include <memory>

#include "base/maths.h"
#include "base/string.h"

class font_c;
class renderer_c;

class font_def_c
{
public:
    // A null or empty face name gives "(Unnamed)". The six flags start off; the renderer's font
    // factory reads them.
    explicit font_def_c(const char* _face_name = nullptr, float _size = 0.0f);

    // The cache key: Font={"face" size bold italic underline strikeout antialiasing leading}.
    string_c& ToString(string_c& _text) const;

    string_c faceName;
    float size;
    std::uint8_t bold;
    std::uint8_t italic;
    std::uint8_t underline;
    std::uint8_t strikeout;
    std::uint8_t antialiasing;
    std::uint8_t externalLeading;
};

// Alignment bits of DrawText and PrintText: x is the right edge, y is the bottom edge.
enum text_align_e : std::uint32_t
{
    TEXT_ALIGN_RIGHT = 1,
    TEXT_ALIGN_BOTTOM = 2,
};

// A font of the renderer's font cache, held with one use while the screen font lives.
class screen_font_c
{
public:
    // Finds or creates the font; the factory's d3d_error_c passes to the caller.
    screen_font_c(const font_def_c& _definition, renderer_c* _renderer);
    ~screen_font_c();

    screen_font_c(const screen_font_c&) = delete;
    screen_font_c& operator=(const screen_font_c&) = delete;

    // x and y are fractions of the screen. Nothing is drawn for a null or empty text or a
    // transparency of 1 or more. DrawText and PrintText differ only in the font's measuring path
    // and the renderer operation that draws.
    void DrawText(float _x, float _y, const char* _text, const vector3_c& _colour, float _transparency,
                  std::uint32_t _alignment);
    void PrintText(float _x, float _y, const char* _text, const vector3_c& _colour, float _transparency,
                   std::uint32_t _alignment);

    // The size of a text in fractions of the screen; 0, 0 for a null or empty text.
    void MeasureText(float& _width, float& _height, const char* _text);
    void MeasurePrintText(float& _width, float& _height, const char* _text);
    float GetTextWidth(const char* _text);
    float GetPrintTextWidth(const char* _text);
    // The height of one line: that of the text " ".
    float GetLineHeight();

    font_c* GetFont() const { return font; }
    renderer_c* GetRenderer() const { return renderer; }

private:
    void Place(float _x, float _y, const char* _text, const vector3_c& _colour, float _transparency,
               std::uint32_t _alignment, bool _print);
    void Measure(float& _width, float& _height, const char* _text, bool _print);

    font_c* font;
    renderer_c* renderer;
};

// A new screen font on the renderer's font cache; the caller owns it.
std::unique_ptr<screen_font_c> AcquireFont(const font_def_c& _definition, renderer_c& _renderer);
