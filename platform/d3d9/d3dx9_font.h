// What the screen fonts of D3DXCreateFontIndirect (d3dx9.h) tell beyond the D3DX interface: the
// font file behind a font and the coverage its text lays down, for tests and diagnostics.
//
// The fonts come from fontconfig (the face name matched as a family, with the installed metric
// aliases, so "Arial" finds Liberation Sans; a face it does not know falls back to DejaVu Sans) and
// are rasterised by FreeType. lfHeight below 0 is the character (em) height in pixels, above 0 the
// cell height, 0 a default of 16 pixels. Weights from 600 up are bold, italic and bold are
// synthesised when the matched file has no such style, underline and strike-out are drawn as bars.
// NONANTIALIASED_QUALITY (or any quality but ANTIALIASED_QUALITY) gives monochrome glyphs.
// Characters are bytes read as Latin-1. DrawTextA knows DT_CALCRECT, DT_NOCLIP, DT_NOPREFIX and
// DT_EXTERNALLEADING; lines break at CR, LF and CR LF; other format bits are ignored. Drawn glyphs
// are cached in atlas textures and drawn as pre-transformed quads through DrawPrimitiveUP, with every
// device state the drawing changes put back afterwards.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d9/d3dx9.h"

// The font file and face index a font was made from; false for an object that is not such a font.
bool D3DXGetFontFile(ID3DXFont* _font, std::string& _file, int& _index);

// The coverage DrawTextA would lay down for the text in the format, as 8-bit values in a
// _width x _height buffer whose top left is pixel (0, 0) (the rectangle starts there). Clipping to
// the rectangle (without DT_NOCLIP) clips to the rectangle (0, 0, _width, _height). False for an
// object that is not such a font.
bool D3DXGetTextCoverage(ID3DXFont* _font, const char* _text, DWORD _format, int _width, int _height,
                         std::vector<BYTE>& _coverage);
