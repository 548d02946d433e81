#include "renderer_d3d9/d3d_font.h"

#include <algorithm>
#include <cstring>

#include "base/vector_helpers.h"

namespace
{
constexpr float kMaxHeight = 65536.0f;

// The rows of the picture the font is drawn on: the device's back buffer. A full-screen device
// makes the screen that size, but the screen the window's context reports may be larger (a
// window on a bigger desktop), and text measured against it would come out too big. Without a
// back buffer to ask, the screen's rows.
int PictureRows(HDC _hdc, IDirect3DDevice9* _device)
{
    IDirect3DSurface9* back_buffer = nullptr;
    if (_device && SUCCEEDED(_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer)) &&
        back_buffer)
    {
        D3DSURFACE_DESC description{};
        const bool known = SUCCEEDED(back_buffer->GetDesc(&description)) && description.Height > 0;
        back_buffer->Release();
        if (known)
            return static_cast<int>(description.Height);
    }
    return GetDeviceCaps(_hdc, VERTRES);
}
} // namespace

LOGFONTA d3d_font_c::MakeLogFont(int _lines, const font_def_c& _definition)
{
    LOGFONTA logfont;
    std::memset(&logfont, 0, sizeof(logfont));
    // Points at the screen's rows: a negative height asks for the character height in pixels.
    const float height = static_cast<float>(_lines) * 0.14111111f * _definition.size * -0.013888889f;
    // A size from a script may be anything: a height beyond any screen is kept to one, and what is
    // not a number is none.
    logfont.lfHeight =
        !(height == height) ? 0 : static_cast<LONG>(std::clamp(height, -kMaxHeight, kMaxHeight));
    logfont.lfWeight = _definition.bold ? FW_BOLD : FW_NORMAL;
    logfont.lfItalic = _definition.italic ? 1 : 0;
    logfont.lfUnderline = _definition.underline ? 1 : 0;
    logfont.lfStrikeOut = _definition.strikeout ? 1 : 0;
    logfont.lfCharSet = DEFAULT_CHARSET;
    logfont.lfQuality = _definition.antialiasing ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
    CopyStringBounded(logfont.lfFaceName, _definition.faceName.c_str(), LF_FACESIZE - 1);
    return logfont;
}

d3d_font_c::d3d_font_c(HDC _hdc, IDirect3DDevice9* _device, const char* _name, const font_def_c& _definition)
    : font_c(_name, _definition), font(nullptr), externalLeading(_definition.externalLeading ? 1 : 0)
{
    const LOGFONTA logfont = MakeLogFont(PictureRows(_hdc, _device), _definition);
    if (FAILED(D3DXCreateFontIndirect(_device, &logfont, &font)) || !font)
        throw d3d_error_c("Could not create font!");
}

d3d_font_c::~d3d_font_c()
{
    if (font)
        font->Release();
}

void d3d_font_c::MeasurePrintText(std::int32_t& _width, std::int32_t& _height, const char* _text)
{
    MeasureText(_width, _height, _text);
}

void d3d_font_c::MeasureText(std::int32_t& _width, std::int32_t& _height, const char* _text)
{
    RECT rect = {0, 0, 0, 0};
    const DWORD format = DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX | (externalLeading ? DT_EXTERNALLEADING : 0);
    font->DrawTextA(_text, -1, &rect, format, 0xFFFFFFFF);
    _width = rect.right;
    _height = rect.bottom;
}

void d3d_font_c::DrawText(std::int32_t _x, std::int32_t _y, std::int32_t _width, std::int32_t _height,
                          const char* _text, const vector3_c& _colour, float _transparency)
{
    std::uint32_t colour;
    PackColorRgba(colour, _colour, 1.0f - _transparency);
    RECT rect = {_x, _y, _x + _width, _y + _height};
    const DWORD format = DT_NOCLIP | DT_NOPREFIX | (externalLeading ? DT_EXTERNALLEADING : 0);
    font->DrawTextA(_text, -1, &rect, format, colour);
}

void d3d_font_c::PrintText(std::int32_t _x, std::int32_t _y, std::int32_t _width, std::int32_t _height,
                           const char* _text, const vector3_c& _colour, float _transparency)
{
    DrawText(_x, _y, _width, _height, _text, _colour, _transparency);
}
