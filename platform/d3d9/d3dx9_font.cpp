/*
 * Draws text with a Direct3D 9 device: fontconfig chooses a font file, FreeType renders a
 * character when it is first needed, and its coverage is kept in square atlas pages with matching
 * textures. Text is split into lines, laid out as pixel rectangles that point into those pages,
 * clipped, and then sent to the device or composed into a memory buffer. Create has to succeed
 * before either use, because it sizes the face and makes page 0, whose solid corner block the
 * underline and strikeout bars sample. Changed pages must reach their textures after layout and
 * before drawing, since layout may add glyphs. Device state touched by drawing is recorded and put
 * back around the draw calls.
 */
#include "platform/d3d9/d3dx9_font.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "platform/d3d9/d3d9_objects.h"

namespace
{
// Side of an ordinary atlas page in texels. Place doubles it until a larger glyph fits, so a glyph
// 300 pixels high gets a page of 512.
constexpr UINT kPageSize = 256;
// Glyphs stay this far apart in an atlas page so that no sample reaches a neighbour.
constexpr int kGlyphGap = 1;
// Taken when lfHeight is 0, and then used as a character height, like a negative lfHeight.
constexpr LONG kDefaultHeight = 16;
// Positions from here on lie beyond any screen: text is laid out only within them.
constexpr long long kFar = 1LL << 24;
// Heights beyond this are taken as this: no screen shows a larger character.
constexpr long long kMaxHeight = 2048;

// One glyph of the cache: where its coverage lies in which page, where it sits against the pen on
// the baseline, and how far it moves the pen.
struct glyph_c
{
    int page = 0;
    int x = 0;
    int y = 0;
    // A zero width or height marks a glyph with nothing to draw: Layout adds no rectangle for it
    // but still moves the pen by its advance.
    int width = 0;
    int height = 0;
    // Offset from the pen to the left edge of the bitmap. The offset to its top edge counts upward
    // from the baseline, so Layout subtracts that one from a y that grows downward.
    int left = 0;
    int top = 0;
    int advance = 0;
};

// An atlas page: its texture, a copy of its coverage, and the shelf being filled.
struct page_c
{
    IDirect3DTexture9* texture = nullptr;
    int size = 0;
    // One byte per texel, size * size of them, row after row without padding. Upload builds the
    // texture from it, and text coverage is read from it without locking the texture.
    std::vector<BYTE> coverage;
    // The next free column and the top row of the open shelf. Blocks go in from left to right, and
    // the tallest one so far decides where the next shelf begins.
    int shelfX = 0;
    int shelfY = 0;
    int shelfHeight = 0;
    // Set when the coverage differs from the texture; Upload clears it after the copy has been
    // written.
    bool dirty = false;
};

// A rectangle of pixels taken from a page at (sourceX, sourceY), or a solid bar: its destination
// in pixels.
struct quad_c
{
    // For a bar the page is 0 and the source position is not used, so Clip may cut it without
    // moving a source.
    bool bar;
    int page;
    int left;
    int top;
    int right;
    int bottom;
    int sourceX;
    int sourceY;
};

// The field order is the one kFontFvf describes: transformed position with rhw, then diffuse
// colour, then one pair of texture coordinates. Changing either without the other makes the device
// misread the vertices.
struct font_vertex_c
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

constexpr DWORD kFontFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A character of a line and whether a prefix mark underlines it.
struct character_c
{
    // The byte of the text as a value from 0 to 255, used unchanged as a Unicode code point
    // because Latin-1 is the first 256 code points.
    unsigned code;
    bool prefixed;
};

// Values from 0x80 up need exactly two UTF-8 bytes: 0xE9 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29
// = 0xA9.
std::string Latin1ToUtf8(const char* _text)
{
    std::string out;
    for (const char* c = _text; *c; ++c)
    {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // pass the test for ASCII.
        const auto value = static_cast<unsigned char>(*c);
        if (value < 0x80)
        {
            out += static_cast<char>(value);
        }
        else
        {
            out += static_cast<char>(0xC0 | (value >> 6));
            out += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return out;
}

// The font file fontconfig gives for the face, weight and slant. The family list is the face, then
// DejaVu Sans, so that aliases of the face (added right after it) come before the fallback.
bool MatchFontFile(const LOGFONTA& _logfont, std::string& _file, int& _index, bool& _embolden, bool& _oblique)
{
    if (!FcInit())
        return false;
    // One byte longer than lfFaceName, so a name that fills all 32 bytes is still terminated.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, _logfont.lfFaceName, LF_FACESIZE);
    const std::string family = Latin1ToUtf8(face);
    // A weight of zero or less means normal, and larger ones stop at 1000, the top of the OpenType
    // scale converted below.
    const LONG weight = _logfont.lfWeight > 0 ? std::min<LONG>(_logfont.lfWeight, 1000) : FW_NORMAL;
    const bool bold = weight >= 600;
    const bool italic = _logfont.lfItalic != 0;

    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    // fontconfig has its own weight scale, so the value is converted first: 400 becomes its
    // regular and 700 its bold.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(static_cast<int>(weight)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before FcFontMatch, which expects a pattern with the
    // configuration's rules and the defaults filled in.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    // The string belongs to the matched pattern, so it is copied into _file before that pattern is
    // destroyed.
    FcChar8* file = nullptr;
    int index = 0;
    int matched_weight = FC_WEIGHT_REGULAR;
    int matched_slant = FC_SLANT_ROMAN;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (found)
        _file = reinterpret_cast<const char*>(file);
    // A font collection holds several faces in one file; the index tells which one to open, and 0
    // is the first.
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;
    // If the match has no weight or slant, the variables keep regular and roman, so a bold or
    // italic request is then synthesised.
    FcPatternGetInteger(match, FC_WEIGHT, 0, &matched_weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &matched_slant);
    FcPatternDestroy(match);
    _index = index;
    // Bold is synthesised only where the matched file is lighter than demibold. A request for 700
    // answered by a regular file is emboldened; one answered by a bold file is not, or it would be
    // thickened twice.
    _embolden = bold && matched_weight < FC_WEIGHT_DEMIBOLD;
    _oblique = italic && matched_slant == FC_SLANT_ROMAN;
    return found;
}

// Rounds FreeType's 26.6 fixed point, 64 units to a pixel, to the nearest pixel with halves going
// up: 95 gives 127 >> 6 = 1 and 96 gives 128 >> 6 = 2.
int RoundPixels(FT_Pos _value)
{
    return static_cast<int>((_value + 32) >> 6);
}

// A font with its glyph cache. Glyphs and pages are added on demand and kept until the font is
// destroyed, so page indices stored in glyphs stay valid. Measuring text also fills the cache,
// because widths come from the same glyph records that drawing uses.
class d3dx_font_c final : public d3d9_ref_c<ID3DXFont>
{
public:
    d3dx_font_c(IDirect3DDevice9* _device, const LOGFONTA& _logfont) : device(_device), logfont(_logfont)
    {
        // The page textures belong to this device, so the font keeps it alive; the destructor
        // gives the reference back last.
        device->AddRef();
    }

    // Opens and sizes the face and makes the first atlas page; false on any failure.
    HRESULT Create()
    {
        bool embolden = false;
        bool oblique = false;
        if (!MatchFontFile(logfont, file, index, embolden, oblique))
            return D3DXERR_INVALIDDATA;
        emboldened = embolden;
        slanted = oblique;
        // Every quality other than ANTIALIASED_QUALITY, the default included, gives one-bit glyphs
        // with hard edges.
        monochrome = logfont.lfQuality != ANTIALIASED_QUALITY;
        // From here on a failure simply returns: what has been opened is held in members, and the
        // destructor frees those that are not null.
        if (FT_Init_FreeType(&library) != 0)
            return E_OUTOFMEMORY;
        if (FT_New_Face(library, file.c_str(), index, &face) != 0)
            return D3DXERR_INVALIDDATA;
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        FT_Error error = 0;
        // A positive height is that of the whole cell, ascender to descender, while a negative one
        // gives the character height without the internal leading. The same number thus yields
        // smaller characters when it is positive.
        if (logfont.lfHeight > 0)
        {
            const FT_Long height = static_cast<FT_Long>(std::min<long long>(logfont.lfHeight, kMaxHeight));
            // The request takes 26.6 units, hence the shift: 20 pixels become 1280. A width of 0
            // lets FreeType derive it from the height.
            FT_Size_RequestRec request = {FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, height << 6, 0, 0};
            error = FT_Request_Size(face, &request);
        }
        else
        {
            // Widened before the sign is turned, because the lowest 32-bit value has no positive
            // counterpart in 32 bits.
            const long long height =
                logfont.lfHeight < 0 ? -static_cast<long long>(logfont.lfHeight) : kDefaultHeight;
            error =
                FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::min<long long>(height, kMaxHeight)));
        }
        // Only scalable faces are accepted: the measures below are font units multiplied by
        // y_scale, and the glyphs are rendered from outlines.
        if (error != 0 || !FT_IS_SCALABLE(face))
            return D3DXERR_INVALIDDATA;

        const FT_Size_Metrics& metrics = face->size->metrics;
        ascent = RoundPixels(metrics.ascender);
        // FreeType gives the descender as a negative number below the baseline; it is kept here as
        // a positive distance, so ascent + descent is the line height.
        descent = -RoundPixels(metrics.descender);
        // The line gap the font asks for beyond ascent and descent.
        externalLeading = std::max(
            0, RoundPixels(FT_MulFix(face->height - (face->ascender - face->descender), metrics.y_scale)));
        // A 16.16 factor from font units to 26.6 pixels, so a value multiplied by it can go
        // straight to RoundPixels.
        const FT_Fixed scale = metrics.y_scale;
        // At least one pixel, so that the bar does not vanish at small sizes.
        underlineThickness = std::max(1, RoundPixels(FT_MulFix(face->underline_thickness, scale)));
        // The underline position is the centre of the bar below the baseline.
        underlineTop = -RoundPixels(FT_MulFix(face->underline_position, scale)) - underlineThickness / 2;
        // FreeType marks a missing OS/2 table with version 0xFFFF. A font without usable strikeout
        // values gets a bar derived from the underline and the ascent.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0)
        {
            strikeThickness = std::max(1, RoundPixels(FT_MulFix(os2->yStrikeoutSize, scale)));
            // The OS/2 position is the top edge of the bar above the baseline, so turning the sign
            // is enough; unlike the underline, no half thickness is taken off.
            strikeTop = -RoundPixels(FT_MulFix(os2->yStrikeoutPosition, scale));
        }
        else
        {
            strikeThickness = underlineThickness;
            // Centres the bar three tenths of the ascent above the baseline. With an ascent of 20
            // and a thickness of 2 it starts at -6 - 1 = -7.
            strikeTop = -(ascent * 3 / 10) - strikeThickness / 2;
        }
        // The first page holds a solid block at its corner for the bars.
        if (!AddPage(kPageSize))
            return E_OUTOFMEMORY;
        page_c& first = *pages.front();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                first.coverage[std::size_t(y) * std::size_t(first.size) + std::size_t(x)] = 255;
        // Columns 0 and 1 hold the block and column 2 is the gap, so the first glyph starts at 3.
        // The shelf height of 2 keeps the next shelf below the block even if no glyph joins it
        // here.
        first.shelfX = 2 + kGlyphGap;
        first.shelfHeight = 2;
        first.dirty = true;
        return D3D_OK;
    }

    // Text starts at the top left corner of the rectangle. The height returned is that of the
    // lines themselves, whether or not clipping or a failed upload kept them off the screen.
    INT DrawTextA(LPCSTR pString, INT Count, RECT* pRect, DWORD Format, D3DCOLOR Color) override
    {
        if (!pString || !pRect)
            return 0;
        // A count of zero or more is taken as it is, without looking for a terminator, so the
        // buffer must hold that many bytes.
        const std::size_t length = Count < 0 ? std::strlen(pString) : std::size_t(Count);
        std::vector<std::vector<character_c>> lines;
        SplitLines(pString, length, (Format & DT_NOPREFIX) == 0, lines);
        const int line_height = ascent + descent + ((Format & DT_EXTERNALLEADING) ? externalLeading : 0);
        // Multiplied in 64 bits and capped at kFar, so that a huge number of lines still fits an
        // int.
        const int height =
            static_cast<int>(std::min<long long>(static_cast<long long>(lines.size()) * line_height, kFar));
        // Measuring moves the right and bottom edges and leaves left and top alone. Empty text has
        // no lines and collapses the rectangle to its top left corner.
        if (Format & DT_CALCRECT)
        {
            long long width = 0;
            for (const auto& line : lines)
                width = std::max(width, LineWidth(line));
            pRect->right = static_cast<LONG>(std::min<long long>(pRect->left + width, 0x7FFFFFFF));
            pRect->bottom = static_cast<LONG>(
                std::min<long long>(static_cast<long long>(pRect->top) + height, 0x7FFFFFFF));
            return height;
        }
        std::vector<quad_c> quads;
        Layout(lines, line_height, pRect->left, pRect->top, quads);
        if (!(Format & DT_NOCLIP))
            Clip(quads, *pRect);
        // Upload comes after Layout because laying out may have rendered new glyphs into a page.
        // If it fails, nothing is drawn.
        if (!quads.empty() && Upload())
            Draw(quads, Color);
        return height;
    }

    // Composes the text in memory with the layout and clipping DrawTextA uses, starting at (0, 0).
    // The result has _width * _height bytes, row after row; it is empty for a size of zero or
    // less.
    bool Coverage(const char* _text, DWORD _format, int _width, int _height, std::vector<BYTE>& _coverage)
    {
        // Negative sizes are raised to 0 first, as they would turn into enormous values when
        // converted to size_t.
        _coverage.assign(std::size_t(std::max(0, _width)) * std::size_t(std::max(0, _height)), 0);
        if (!_text || _width <= 0 || _height <= 0)
            return true;
        std::vector<std::vector<character_c>> lines;
        SplitLines(_text, std::strlen(_text), (_format & DT_NOPREFIX) == 0, lines);
        const int line_height = ascent + descent + ((_format & DT_EXTERNALLEADING) ? externalLeading : 0);
        std::vector<quad_c> quads;
        Layout(lines, line_height, 0, 0, quads);
        Clip(quads, RECT{0, 0, _width, _height});
        for (const quad_c& quad : quads)
        {
            const page_c& page = *pages[std::size_t(quad.page)];
            for (int y = std::max(quad.top, 0); y < std::min(quad.bottom, _height); ++y)
                for (int x = std::max(quad.left, 0); x < std::min(quad.right, _width); ++x)
                {
                    const BYTE source = quad.bar ? BYTE(255)
                                                 : page.coverage[std::size_t(quad.sourceY + y - quad.top) *
                                                                     std::size_t(page.size) +
                                                                 std::size_t(quad.sourceX + x - quad.left)];
                    BYTE& target = _coverage[std::size_t(y) * std::size_t(_width) + std::size_t(x)];
                    // Lays the new coverage over the old where glyphs or bars overlap. 128 over
                    // 128 gives 128 + 128 * 127 / 255 = 191, and the sum cannot pass 255.
                    target = static_cast<BYTE>(source + target * (255 - source) / 255);
                }
        }
        return true;
    }

    const std::string& File() const { return file; }
    int Index() const { return index; }

protected:
    // The order matters: the face goes before the library, which would destroy its remaining faces
    // itself, and the device goes after the textures. The null checks cover a Create that stopped
    // halfway.
    ~d3dx_font_c() override
    {
        for (auto& page : pages)
            if (page->texture)
                page->texture->Release();
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
        device->Release();
    }

private:
    // With prefixes on, an ampersand is dropped and marks the next character, while a double one
    // stands for itself: "a&b&&c" gives a, a marked b, an unmarked ampersand and c.
    void SplitLines(const char* _text, std::size_t _length, bool _prefixes,
                    std::vector<std::vector<character_c>>& _lines) const
    {
        // Empty text has no lines and so no height, whereas "a\n" has two lines, the second one
        // empty.
        if (_length == 0)
            return;
        _lines.emplace_back();
        bool prefix = false;
        for (std::size_t i = 0; i < _length; ++i)
        {
            const auto code = static_cast<unsigned char>(_text[i]);
            if (code == '\r' || code == '\n')
            {
                // A carriage return followed by a line feed is one break; without this step it
                // would add an empty line.
                if (code == '\r' && i + 1 < _length && _text[i + 1] == '\n')
                    ++i;
                _lines.emplace_back();
                // A mark still waiting at the end of a line is dropped, so it does not reach the
                // first character of the next one.
                prefix = false;
                continue;
            }
            if (_prefixes && code == '&' && !prefix)
            {
                prefix = true;
                continue;
            }
            _lines.back().push_back({code, prefix && code != '&'});
            prefix = false;
        }
    }

    // Kept within reach of a screen.
    long long LineWidth(const std::vector<character_c>& _line)
    {
        long long width = 0;
        for (const character_c& character : _line)
        {
            width += GetGlyph(character.code).advance;
            if (width >= kFar)
                return kFar;
        }
        return width;
    }

    // The glyphs and bars of every line, the first line's top at _top. Only what lies within reach
    // of a screen is laid out, so that no position overflows.
    void Layout(const std::vector<std::vector<character_c>>& _lines, int _line_height, int _left, int _top,
                std::vector<quad_c>& _quads)
    {
        const bool underline = logfont.lfUnderline != 0;
        const bool strikeout = logfont.lfStrikeOut != 0;
        // Kept in 64 bits, so that adding line heights to a position near the end of the int range
        // does not overflow.
        long long top = _top;
        for (const auto& line : _lines)
        {
            if (top >= kFar)
                break;
            const long long baseline = top + ascent;
            // Advanced before the skip below, so a line too far up still takes its place and later
            // lines land where they should.
            top += _line_height;
            if (baseline <= -kFar)
                continue;
            const int y = static_cast<int>(baseline);
            long long pen = _left;
            for (const character_c& character : line)
            {
                if (pen >= kFar)
                    break;
                const glyph_c& glyph = GetGlyph(character.code);
                // Characters too far to the left are not emitted but still move the pen, which
                // keeps the rest of the line in position.
                if (pen > -kFar)
                {
                    const int x = static_cast<int>(pen);
                    // With the pen at 100, the baseline at 50, left 1, top 12 and a bitmap of 8 x
                    // 12, the rectangle runs from (101, 38) to (109, 50).
                    if (glyph.width > 0 && glyph.height > 0)
                        _quads.push_back({false, glyph.page, x + glyph.left, y - glyph.top,
                                          x + glyph.left + glyph.width, y - glyph.top + glyph.height, glyph.x,
                                          glyph.y});
                    // The bar under a marked character spans its advance. It is left out when the
                    // whole line is underlined, since that bar covers the same pixels.
                    if (character.prefixed && !underline)
                        AddBar(_quads, x, x + glyph.advance, y + underlineTop, underlineThickness);
                }
                pen += glyph.advance;
            }
            const int bar_left = static_cast<int>(std::max<long long>(_left, -kFar));
            const int bar_right = static_cast<int>(std::min(pen, kFar));
            if (underline)
                AddBar(_quads, bar_left, bar_right, y + underlineTop, underlineThickness);
            if (strikeout)
                AddBar(_quads, bar_left, bar_right, y + strikeTop, strikeThickness);
        }
    }

    // A solid bar: drawn from the solid block at the corner of the first page.
    static void AddBar(std::vector<quad_c>& _quads, int _left, int _right, int _top, int _thickness)
    {
        // An empty line starts and ends at the same pen position and therefore gets no bar.
        if (_right > _left)
            _quads.push_back({true, 0, _left, _top, _right, _top + _thickness, 0, 0});
    }

    // Intersects the rectangles with _rect and drops those left without area. Cutting the left or
    // top edge moves the source by the same amount, so texels still map one to one: a top of -2
    // with sourceY 10, cut at 0, becomes top 0 with sourceY 12.
    static void Clip(std::vector<quad_c>& _quads, const RECT& _rect)
    {
        std::vector<quad_c> kept;
        for (quad_c quad : _quads)
        {
            const int left = std::max<int>(quad.left, _rect.left);
            const int top = std::max<int>(quad.top, _rect.top);
            const int right = std::min<int>(quad.right, _rect.right);
            const int bottom = std::min<int>(quad.bottom, _rect.bottom);
            if (left >= right || top >= bottom)
                continue;
            if (!quad.bar)
            {
                quad.sourceX += left - quad.left;
                quad.sourceY += top - quad.top;
            }
            kept.push_back({quad.bar, quad.page, left, top, right, bottom, quad.sourceX, quad.sourceY});
        }
        _quads.swap(kept);
    }

    // Finds a glyph or renders it on first use. The returned reference survives later calls,
    // because inserting into a std::map does not move its entries.
    const glyph_c& GetGlyph(unsigned _code)
    {
        auto found = glyphs.find(_code);
        if (found != glyphs.end())
            return found->second;
        // The entry is made before anything can fail, so a character that cannot be loaded or
        // placed stays cached as a blank and is not tried again.
        glyph_c& glyph = glyphs[_code];
        const FT_UInt glyph_index = FT_Get_Char_Index(face, _code);
        // Without embedded bitmaps the slot holds an outline, which slanting, emboldening and the
        // choice of render mode below depend on.
        const FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT;
        if (FT_Load_Glyph(face, glyph_index, flags) != 0)
            return glyph;
        FT_GlyphSlot slot = face->glyph;
        if (slanted)
            FT_GlyphSlot_Oblique(slot);
        if (emboldened)
            FT_GlyphSlot_Embolden(slot);
        // Read after emboldening, which widens the advance, and before rendering, so that a glyph
        // that fails to render or has no ink still moves the pen.
        glyph.advance = RoundPixels(slot->advance.x);
        if (FT_Render_Glyph(slot, monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            return glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int width = static_cast<int>(bitmap.width);
        const int height = static_cast<int>(bitmap.rows);
        if (width <= 0 || height <= 0 || !HasInk(bitmap))
            return glyph;
        int x = 0;
        int y = 0;
        const int page_index = Place(width, height, x, y);
        if (page_index < 0)
            return glyph;
        page_c& page = *pages[std::size_t(page_index)];
        for (int row = 0; row < height; ++row)
        {
            // The pitch is signed and may include padding, so rows are stepped by it and not by
            // the width.
            const unsigned char* source = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
            BYTE* target = &page.coverage[std::size_t(y + row) * std::size_t(page.size) + std::size_t(x)];
            for (int column = 0; column < width; ++column)
            {
                // One-bit bitmaps pack eight pixels to a byte, the leftmost in the highest bit:
                // column 10 is in byte 1, shifted right by 7 - 2 = 5.
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    target[column] = ((source[column >> 3] >> (7 - (column & 7))) & 1) ? 255 : 0;
                else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays > 1)
                    target[column] = static_cast<BYTE>(source[column] * 255 / (bitmap.num_grays - 1));
            }
        }
        page.dirty = true;
        glyph.page = page_index;
        glyph.x = x;
        glyph.y = y;
        glyph.width = width;
        glyph.height = height;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        return glyph;
    }

    // Whether any pixel of the bitmap is covered: an empty outline may still come out one blank pixel.
    static bool HasInk(const FT_Bitmap& _bitmap)
    {
        // Counts only bytes that hold pixels, leaving row padding out of the test. A one-bit row 9
        // pixels wide uses (9 + 7) / 8 = 2 bytes.
        const unsigned row_bytes =
            _bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (_bitmap.width + 7) / 8 : _bitmap.width;
        for (unsigned row = 0; row < _bitmap.rows; ++row)
        {
            const unsigned char* bytes = _bitmap.buffer + std::ptrdiff_t(row) * _bitmap.pitch;
            if (std::any_of(bytes, bytes + row_bytes, [](unsigned char _byte) { return _byte != 0; }))
                return true;
        }
        return false;
    }

    // A place for a _width x _height block in a page: the page index, or -1 when no page can be made.
    int Place(int _width, int _height, int& _x, int& _y)
    {
        // Takes the first page with room on its open shelf or on a new shelf below it. Space left
        // on closed shelves is not used again.
        for (std::size_t i = 0; i < pages.size(); ++i)
        {
            page_c& page = *pages[i];
            // A block too wide for the rest of the shelf closes it. On a page of 256 with shelfX
            // 250, shelfY 0 and shelfHeight 20, a block 10 wide opens a new shelf at row 21.
            if (page.shelfX + _width > page.size)
            {
                page.shelfY += page.shelfHeight + kGlyphGap;
                page.shelfX = 0;
                page.shelfHeight = 0;
            }
            if (page.shelfX + _width <= page.size && page.shelfY + _height <= page.size)
            {
                _x = page.shelfX;
                _y = page.shelfY;
                page.shelfX += _width + kGlyphGap;
                page.shelfHeight = std::max(page.shelfHeight, _height);
                return static_cast<int>(i);
            }
        }
        int size = static_cast<int>(kPageSize);
        while (size < _width || size < _height)
            size *= 2;
        if (!AddPage(static_cast<UINT>(size)))
            return -1;
        // Goes one level deep at most: the new page is empty and at least as large as the block in
        // both directions, so the search succeeds there at the latest.
        return Place(_width, _height, _x, _y);
    }

    // Appends an empty page, leaving the indices of earlier pages unchanged. It starts dirty so
    // that its cleared texels reach the texture before anything samples it. Managed textures keep
    // their contents through a device reset, so the pages need no rebuilding.
    bool AddPage(UINT _size)
    {
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(device->CreateTexture(_size, _size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                         nullptr)) ||
            !texture)
            return false;
        auto page = std::make_unique<page_c>();
        page->texture = texture;
        page->size = static_cast<int>(_size);
        page->coverage.assign(std::size_t(_size) * _size, 0);
        page->dirty = true;
        pages.push_back(std::move(page));
        return true;
    }

    // Sends the changed pages to their textures: white texels with the coverage as alpha.
    bool Upload()
    {
        for (auto& page : pages)
        {
            if (!page->dirty)
                continue;
            D3DLOCKED_RECT locked;
            // On failure the page stays dirty, so the next draw tries it again.
            if (FAILED(page->texture->LockRect(0, &locked, nullptr, 0)))
                return false;
            for (int y = 0; y < page->size; ++y)
            {
                // Rows are stepped by the texture's pitch, which may be larger than four bytes per
                // texel times the width.
                auto* row = static_cast<BYTE*>(locked.pBits) + std::ptrdiff_t(y) * locked.Pitch;
                const BYTE* coverage = &page->coverage[std::size_t(y) * std::size_t(page->size)];
                for (int x = 0; x < page->size; ++x)
                {
                    // Coverage 128 gives 0x80FFFFFF. White leaves the text colour unchanged when
                    // the two are multiplied, and the alpha carries the shape.
                    const DWORD texel = (DWORD(coverage[x]) << 24) | 0x00FFFFFFu;
                    std::memcpy(row + std::ptrdiff_t(x) * 4, &texel, 4);
                }
            }
            page->texture->UnlockRect(0);
            page->dirty = false;
        }
        return true;
    }

    // Defined further down, because it needs the complete type saved_states_c.
    void Draw(const std::vector<quad_c>& _quads, D3DCOLOR _colour);

    IDirect3DDevice9* device;
    LOGFONTA logfont;
    std::string file;
    int index = 0;
    bool emboldened = false;
    bool slanted = false;
    bool monochrome = true;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int ascent = 0;
    int descent = 0;
    int externalLeading = 0;
    // Bar tops are offsets from the baseline that grow downward, so a positive one lies below the
    // baseline and a negative one above it.
    int underlineTop = 0;
    int underlineThickness = 1;
    int strikeTop = 0;
    int strikeThickness = 1;
    std::map<unsigned, glyph_c> glyphs;
    // Held by pointer, so a page object stays where it is when the vector grows. Page 0 is the one
    // with the solid block.
    std::vector<std::unique_ptr<page_c>> pages;
};

// The device states the text drawing sets, put back as they were when it is done.
class saved_states_c
{
public:
    // The getters for objects add a reference to what they return; the destructor drops it after
    // the object has been set again. The other states are recorded one by one as they are changed.
    explicit saved_states_c(IDirect3DDevice9* _device) : device(_device)
    {
        device->GetFVF(&fvf);
        device->GetVertexDeclaration(&declaration);
        device->GetVertexShader(&vertexShader);
        device->GetPixelShader(&pixelShader);
        device->GetTexture(0, &texture);
        device->GetStreamSource(0, &stream, &streamOffset, &streamStride);
    }

    ~saved_states_c()
    {
        // The records are replayed backwards, so if a state was changed twice, its oldest value is
        // set last and remains.
        for (auto it = samplers.rbegin(); it != samplers.rend(); ++it)
            device->SetSamplerState(0, it->first, it->second);
        for (auto it = stages.rbegin(); it != stages.rend(); ++it)
            device->SetTextureStageState(std::get<0>(*it), std::get<1>(*it), std::get<2>(*it));
        for (auto it = states.rbegin(); it != states.rend(); ++it)
            device->SetRenderState(it->first, it->second);
        device->SetTexture(0, texture);
        device->SetPixelShader(pixelShader);
        device->SetVertexShader(vertexShader);
        // A vertex declaration and an FVF code replace one another on the device, so just one of
        // them is put back.
        if (declaration)
            device->SetVertexDeclaration(declaration);
        else
            device->SetFVF(fvf);
        // DrawPrimitiveUP clears the source of stream 0, so it has to be restored although Draw
        // does not set it itself.
        device->SetStreamSource(0, stream, streamOffset, streamStride);
        for (IUnknown* object : {static_cast<IUnknown*>(texture), static_cast<IUnknown*>(pixelShader),
                                 static_cast<IUnknown*>(vertexShader), static_cast<IUnknown*>(declaration),
                                 static_cast<IUnknown*>(stream)})
            if (object)
                object->Release();
    }

    // Records the old value before setting the new one. A state that already has the wanted value
    // is neither set nor recorded, which saves device calls both now and at the end.
    void State(D3DRENDERSTATETYPE _state, DWORD _value)
    {
        DWORD old = 0;
        device->GetRenderState(_state, &old);
        if (old == _value)
            return;
        states.emplace_back(_state, old);
        device->SetRenderState(_state, _value);
    }

    void Stage(DWORD _stage, D3DTEXTURESTAGESTATETYPE _type, DWORD _value)
    {
        DWORD old = 0;
        device->GetTextureStageState(_stage, _type, &old);
        if (old == _value)
            return;
        stages.emplace_back(_stage, _type, old);
        device->SetTextureStageState(_stage, _type, _value);
    }

    // Covers sampler 0, the one stage from which the text is textured.
    void Sampler(D3DSAMPLERSTATETYPE _type, DWORD _value)
    {
        DWORD old = 0;
        device->GetSamplerState(0, _type, &old);
        if (old == _value)
            return;
        samplers.emplace_back(_type, old);
        device->SetSamplerState(0, _type, _value);
    }

private:
    IDirect3DDevice9* device;
    DWORD fvf = 0;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DBaseTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT streamOffset = 0;
    UINT streamStride = 0;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
    std::vector<std::tuple<DWORD, D3DTEXTURESTAGESTATETYPE, DWORD>> stages;
    std::vector<std::pair<D3DSAMPLERSTATETYPE, DWORD>> samplers;
};

// Issues one draw call for each page that has rectangles in this text. Upload must have run
// before, as the textures are sampled as they stand; saved puts the device back when the function
// ends.
void d3dx_font_c::Draw(const std::vector<quad_c>& _quads, D3DCOLOR _colour)
{
    saved_states_c saved(device);
    saved.State(D3DRS_ALPHABLENDENABLE, TRUE);
    saved.State(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    saved.State(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    saved.State(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    saved.State(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    saved.State(D3DRS_CULLMODE, D3DCULL_NONE);
    // Depth and stencil tests are off, so the text lies on top of what has been drawn and leaves
    // the depth buffer as it was.
    saved.State(D3DRS_ZENABLE, FALSE);
    saved.State(D3DRS_ZWRITEENABLE, FALSE);
    saved.State(D3DRS_STENCILENABLE, FALSE);
    saved.State(D3DRS_FILLMODE, D3DFILL_SOLID);
    saved.State(D3DRS_FOGENABLE, FALSE);
    saved.State(D3DRS_SPECULARENABLE, FALSE);
    saved.State(D3DRS_LIGHTING, FALSE);
    saved.State(D3DRS_COLORWRITEENABLE, 0xF);
    // Texture times vertex colour: the white texels pass the colour through, and coverage
    // multiplies its alpha, so coverage 128 with alpha 128 blends at about a quarter.
    saved.Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    saved.Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    saved.Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    saved.Stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    saved.Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    saved.Stage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    saved.Stage(0, D3DTSS_TEXCOORDINDEX, 0);
    saved.Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    // Disabling stage 1 ends the texture cascade, so states left on later stages have no effect on
    // the text.
    saved.Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    saved.Stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    saved.Sampler(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    saved.Sampler(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // Texels and pixels match one to one, so point sampling reproduces the coverage exactly.
    saved.Sampler(D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    saved.Sampler(D3DSAMP_MINFILTER, D3DTEXF_POINT);
    saved.Sampler(D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    // Without shaders the fixed pipeline runs, and that is what the texture stage states above
    // apply to.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(kFontFvf);

    std::vector<font_vertex_c> vertices;
    for (std::size_t page_index = 0; page_index < pages.size(); ++page_index)
    {
        const page_c& page = *pages[page_index];
        const float scale = 1.0f / static_cast<float>(page.size);
        vertices.clear();
        for (const quad_c& quad : _quads)
        {
            if (quad.page != static_cast<int>(page_index))
                continue;
            // Pixel corners moved by half a pixel put texel centres on pixel centres.
            const float left = static_cast<float>(quad.left) - 0.5f;
            const float top = static_cast<float>(quad.top) - 0.5f;
            const float right = static_cast<float>(quad.right) - 0.5f;
            const float bottom = static_cast<float>(quad.bottom) - 0.5f;
            // Texel edges divided by the page size: sourceX 3 and a width of 8 on a page of 256
            // span 3/256 to 11/256.
            float u0 = static_cast<float>(quad.sourceX) * scale;
            float v0 = static_cast<float>(quad.sourceY) * scale;
            float u1 = static_cast<float>(quad.sourceX + quad.right - quad.left) * scale;
            float v1 = static_cast<float>(quad.sourceY + quad.bottom - quad.top) * scale;
            // Position (1, 1) is the corner shared by the block's four texels, so whichever of
            // them point sampling picks is solid.
            if (quad.bar)
            {
                // A bar samples the centre of the solid block however long it is.
                u0 = u1 = v0 = v1 = 1.0f * scale;
            }
            const font_vertex_c corners[4] = {{left, top, 0.0f, 1.0f, _colour, u0, v0},
                                              {right, top, 0.0f, 1.0f, _colour, u1, v0},
                                              {left, bottom, 0.0f, 1.0f, _colour, u0, v1},
                                              {right, bottom, 0.0f, 1.0f, _colour, u1, v1}};
            // Two triangles, 0 1 2 and 2 1 3, that share the diagonal from the top right to the
            // bottom left corner.
            for (int corner : {0, 1, 2, 2, 1, 3})
                vertices.push_back(corners[corner]);
        }
        if (vertices.empty())
            continue;
        device->SetTexture(0, page.texture);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                                sizeof(font_vertex_c));
    }
}

// Gives null for a null pointer and for a font of another class, so the functions below can refuse
// both.
d3dx_font_c* AsFont(ID3DXFont* _font)
{
    return dynamic_cast<d3dx_font_c*>(_font);
}
} // namespace

// On success the caller owns the font and ends it with Release. Once the arguments have been
// accepted, a failure leaves *ppFont null.
HRESULT D3DXCreateFontIndirect(IDirect3DDevice9* pDevice, const LOGFONTA* pLogFont, LPD3DXFONT* ppFont)
{
    if (!pDevice || !pLogFont || !ppFont)
        return D3DERR_INVALIDCALL;
    *ppFont = nullptr;
    // The font keeps its own copy of the LOGFONTA, so the caller's may go away after the call.
    auto* font = new d3dx_font_c(pDevice, *pLogFont);
    const HRESULT result = font->Create();
    if (FAILED(result))
    {
        // The destructor is protected, so the unfinished font is given up through Release, which
        // also frees what Create had already opened.
        font->Release();
        return result;
    }
    *ppFont = font;
    return D3D_OK;
}

// Reports the file and face index that were actually matched, which may be a fallback for the
// requested name. Both outputs stay untouched when false is returned.
bool D3DXGetFontFile(ID3DXFont* _font, std::string& _file, int& _index)
{
    d3dx_font_c* font = AsFont(_font);
    if (!font)
        return false;
    _file = font->File();
    _index = font->Index();
    return true;
}

// Returns false, with _coverage unchanged, when the font is not one made here.
bool D3DXGetTextCoverage(ID3DXFont* _font, const char* _text, DWORD _format, int _width, int _height,
                         std::vector<BYTE>& _coverage)
{
    d3dx_font_c* font = AsFont(_font);
    return font && font->Coverage(_text, _format, _width, _height, _coverage);
}
