/*
 * Turns short texts into geometry from two built-in letter tables. DotLettering looks each
 * character up in a table of dot patterns and merges neighbouring dots of a row into rectangles;
 * StrokeLettering looks it up in a table of corner strings, which Corners parses into points, then
 * scales and shifts them. Both work out the text's full width first, so that the result is
 * centred, and then step one fixed advance per character. The tables are constant and shared by
 * all calls, and neither has lowercase letters.
 */
#include "tools/content/lettering.h"

#include <array>
#include <cstdlib>
#include <map>

namespace
{
constexpr int dot_glyph_columns = 5;
// One blank column follows the 5 of each glyph, so a run never joins two characters.
constexpr int dot_glyph_advance = 6;

using glyph_c = std::array<const char*, dot_glyph_rows>;

const std::map<char, glyph_c>& Glyphs()
{
    // Each glyph needs 7 strings of 5 characters, top row first. A missing string would be a null
    // pointer, which DotLettering would read. The space has a blank glyph so that it advances
    // without drawing.
    static const std::map<char, glyph_c> glyphs = {
        {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
        {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
        {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
        {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
        {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
        {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
        {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
        {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
        {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
        {':', {"     ", "  #  ", "  #  ", "     ", "  #  ", "  #  ", "     "}},
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
        {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
        {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
        {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
        {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
        {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    };
    return glyphs;
}

// Letters drawn as strokes on a grid 4 wide and 6 high (y up); each string is a polyline of
// "x,y" corners.
const std::map<char, std::vector<const char*>>& Strokes()
{
    // A closed outline repeats its first corner, as 'D' does with "0,0", because StrokeLettering
    // adds no closing segment. The space has an empty list, so it takes up width but yields no
    // stroke.
    static const std::map<char, std::vector<const char*>> strokes = {
        {'A', {"0,0 0,4 2,6 4,4 4,0", "0,3 4,3"}},
        {'B', {"0,0 0,6 3,6 4,5 4,4 3,3 0,3", "3,3 4,2 4,1 3,0 0,0"}},
        {'C', {"4,5 3,6 1,6 0,5 0,1 1,0 3,0 4,1"}},
        {'D', {"0,0 0,6 3,6 4,5 4,1 3,0 0,0"}},
        {'E', {"4,6 0,6 0,0 4,0", "0,3 3,3"}},
        {'F', {"4,6 0,6 0,0", "0,3 3,3"}},
        {'G', {"4,5 3,6 1,6 0,5 0,1 1,0 3,0 4,1 4,3 2,3"}},
        {'H', {"0,0 0,6", "4,0 4,6", "0,3 4,3"}},
        {'I', {"1,6 3,6", "2,6 2,0", "1,0 3,0"}},
        {'K', {"0,0 0,6", "4,6 0,2", "1,3 4,0"}},
        {'L', {"0,6 0,0 4,0"}},
        {'M', {"0,0 0,6 2,3 4,6 4,0"}},
        {'N', {"0,0 0,6 4,0 4,6"}},
        {'O', {"1,0 0,1 0,5 1,6 3,6 4,5 4,1 3,0 1,0"}},
        {'P', {"0,0 0,6 3,6 4,5 4,4 3,3 0,3"}},
        {'R', {"0,0 0,6 3,6 4,5 4,4 3,3 0,3", "2,3 4,0"}},
        {'S', {"4,5 3,6 1,6 0,5 0,4 1,3 3,3 4,2 4,1 3,0 1,0 0,1"}},
        {'T', {"0,6 4,6", "2,6 2,0"}},
        {'U', {"0,6 0,1 1,0 3,0 4,1 4,6"}},
        {'V', {"0,6 2,0 4,6"}},
        {'W', {"0,6 1,0 2,3 3,0 4,6"}},
        {'Y', {"0,6 2,3 4,6", "2,3 2,0"}},
        {'3', {"0,5 1,6 3,6 4,5 4,4 3,3 4,2 4,1 3,0 1,0 0,1", "1,3 3,3"}},
        {'!', {"2,6 2,2", "2,0.6 2,0"}},
        {' ', {}},
    };
    return strokes;
}

// The 4 units of a letter plus a gap of 2.
constexpr float letter_advance = 6.0f;

// Expects well-formed table text: "2,0.6 2,0" gives the corners (2, 0.6) and (2, 0), with z left
// at 0.
std::vector<vector3_c> Corners(const char* _polyline)
{
    std::vector<vector3_c> corners;
    const char* p = _polyline;
    while (*p)
    {
        char* end = nullptr;
        const float x = std::strtof(p, &end);
        // The first call stops at the comma, so end + 1 starts the second number.
        const float y = std::strtof(end + 1, &end);
        corners.push_back({x, y, 0.0f});
        p = end;
        while (*p == ' ')
            ++p;
    }
    return corners;
}
} // namespace

std::vector<dot_run_c> DotLettering(const std::string& _text, float _dot, float _cx, float _cy)
{
    std::vector<dot_run_c> runs;
    // The gap after the last character is left out: two characters span 2 * 6 - 1 = 11 columns.
    // With _dot 1 and the centre at (0, 0), left is -5.5 and top is 3.5. Empty text gives -1, but
    // then the loop adds no runs.
    const int columns = static_cast<int>(_text.size()) * dot_glyph_advance - 1;
    const float left = _cx - 0.5f * _dot * static_cast<float>(columns);
    const float top = _cy + 0.5f * _dot * static_cast<float>(dot_glyph_rows);
    for (std::size_t c = 0; c < _text.size(); ++c)
    {
        const glyph_c& glyph = Glyphs().at(_text[c]);
        for (int row = 0; row < dot_glyph_rows; ++row)
        {
            const char* dots = glyph[static_cast<std::size_t>(row)];
            int column = 0;
            while (column < dot_glyph_columns)
            {
                if (dots[column] != '#')
                {
                    ++column;
                    continue;
                }
                // Row "#  ##" gives the runs 0 to 1 and 3 to 5, where end is one past the last
                // dot. As dots[column] is set, end moves at least one column on and the outer loop
                // always advances.
                int end = column;
                while (end < dot_glyph_columns && dots[end] == '#')
                    ++end;
                const float x0 =
                    left + _dot * static_cast<float>(static_cast<int>(c) * dot_glyph_advance + column);
                const float x1 =
                    left + _dot * static_cast<float>(static_cast<int>(c) * dot_glyph_advance + end);
                // Rows count downwards while y points up, so the row's upper edge is y1. Runs in
                // neighbouring rows share an edge but stay separate rectangles.
                const float y1 = top - _dot * static_cast<float>(row);
                runs.push_back({x0, y1 - _dot, x1, y1});
                column = end;
            }
        }
    }
    return runs;
}

std::vector<std::vector<vector3_c>> StrokeLettering(const std::string& _text, float _unit)
{
    std::vector<std::vector<vector3_c>> strokes;
    // Two letters span 2 * 6 - 2 = 10 units, the last gap left out; with _unit 1 they start at x =
    // -5 and x = 1.
    const float width = (static_cast<float>(_text.size()) * letter_advance - 2.0f) * _unit;
    const float left = -0.5f * width;
    // Half the letter height of 6, which puts the middle of the text at y = 0.
    const float bottom = -3.0f * _unit;
    for (std::size_t c = 0; c < _text.size(); ++c)
    {
        const float x0 = left + static_cast<float>(c) * letter_advance * _unit;
        for (const char* polyline : Strokes().at(_text[c]))
        {
            // The reference stays valid while the corners are rewritten in place, since nothing is
            // added to strokes until the next polyline.
            std::vector<vector3_c>& corners = strokes.emplace_back(Corners(polyline));
            for (vector3_c& corner : corners)
                corner = {x0 + corner.x * _unit, bottom + corner.y * _unit, 0.0f};
        }
    }
    return strokes;
}
