// The content's two fonts, as geometry any model writer can draw: a dot font of 5 by 7 glyphs (the
// HUD's digits and captions, drawn as flat rectangles) and a stroke font (the menu's solid titles,
// drawn as bars along polylines).
#pragma once

#include <string>
#include <vector>

#include "base/maths.h"

// Rows of a dot-font glyph (a line of text is this many dots high).
constexpr int dot_glyph_rows = 7;

struct dot_run_c
{
    float x0, y0, x1, y1;
};

// The dots of _text in the dot font, centred on (_cx, _cy), each dot _dot wide and high (y up).
// Dots that touch within a row make one run. Throws std::out_of_range for a character the font
// lacks.
std::vector<dot_run_c> DotLettering(const std::string& _text, float _dot, float _cx, float _cy);

// The strokes of _text in the stroke font, centred on (0, 0) in the plane z = 0, each grid unit
// (a letter is 4 wide and 6 high) _unit long: one polyline of corners per stroke. Throws
// std::out_of_range for a character the font lacks.
std::vector<std::vector<vector3_c>> StrokeLettering(const std::string& _text, float _unit);
