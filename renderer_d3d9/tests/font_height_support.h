// What the font-height tests share: the height of a text in a font made straight through D3DX for a
// screen of so many rows, and in the renderer's own font, so that a test can tell which screen the
// renderer's font was made for.
#pragma once

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "engine/font.h"
#include "renderer_d3d9/d3d_font.h"
#include "renderer_d3d9/d3d_renderer.h"

// The height of _text in a D3DX font made from _definition for a screen of _lines rows.
inline std::int32_t DirectFontHeight(d3d_renderer_c& _renderer, int _lines, const font_def_c& _definition,
                                     const char* _text)
{
    const LOGFONTA logfont = d3d_font_c::MakeLogFont(_lines, _definition);
    ID3DXFont* direct = nullptr;
    EXPECT_EQ(D3DXCreateFontIndirect(_renderer.GetDevice(), &logfont, &direct), D3D_OK);
    if (direct == nullptr)
        return -1;
    RECT rect = {0, 0, 0, 0};
    direct->DrawTextA(_text, -1, &rect, DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX, 0xFFFFFFFF);
    direct->Release();
    return static_cast<std::int32_t>(rect.bottom);
}

// The height the renderer's own font of _definition measures for _text.
inline std::int32_t RendererFontHeight(d3d_renderer_c& _renderer, const font_def_c& _definition,
                                       const char* _text)
{
    std::unique_ptr<font_c> font(_renderer.CreateFont("font", _definition));
    std::int32_t width = 0;
    std::int32_t height = 0;
    font->MeasureText(width, height, _text);
    return height;
}
