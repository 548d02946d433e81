// The renderer's screen font: a D3DX font made from a font definition, which measures text and
// draws it into a rectangle of the screen.
#pragma once

#include <cstdint>

#include "engine/renderer.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/win/win_window.h"

class d3d_font_c : public font_c
{
public:
    // Throws d3d_error_c "Could not create font!" when the D3DX font cannot be made.
    d3d_font_c(HDC _hdc, IDirect3DDevice9* _device, const char* _name, const font_def_c& _definition);
    ~d3d_font_c() override;

    d3d_font_c(const d3d_font_c&) = delete;
    d3d_font_c& operator=(const d3d_font_c&) = delete;

    // The print path measures as the draw path does.
    void MeasurePrintText(std::int32_t& _width, std::int32_t& _height, const char* _text) override;
    // The text's size in pixels (lines of the font's height, widest line).
    void MeasureText(std::int32_t& _width, std::int32_t& _height, const char* _text) override;

    // Draws the text from the rectangle's top left, unclipped, in the colour at opacity
    // 1 - transparency.
    void DrawText(std::int32_t _x, std::int32_t _y, std::int32_t _width, std::int32_t _height,
                  const char* _text, const vector3_c& _colour, float _transparency);
    // The same through the print path.
    void PrintText(std::int32_t _x, std::int32_t _y, std::int32_t _width, std::int32_t _height,
                   const char* _text, const vector3_c& _colour, float _transparency);

    // The font record for a definition on a screen of _lines pixel rows: a character height
    // proportional to the rows, the style flags and at most 31 characters of the face name.
    static LOGFONTA MakeLogFont(int _lines, const font_def_c& _definition);

    ID3DXFont* GetD3DXFont() const { return font; }
    bool HasExternalLeading() const { return externalLeading != 0; }

private:
    ID3DXFont* font;
    std::uint8_t externalLeading;
};
