// Screen fonts over fontconfig and FreeType on the recording device: the file a face finds, sizes
// measured against ImageMagick's rendering of the same file, the styles' coverage, the text format
// bits, the drawing's device calls and a font file that cannot be read.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include "platform/d3d9/d3dx9_font.h"
#include "platform/testing/d3d9_recording.h"
#include "platform/tests/recording_device_support.h"
#include "tools/testing/run_command.h"
#include "tools/testing/temp_dir.h"

namespace
{
// The default quality is non-antialiased, so coverage is two-valued unless a test asks otherwise.
// The sign of the height matters: negative gives the em, positive the whole line.
LOGFONTA Logfont(const char* _face, LONG _height, LONG _weight = FW_NORMAL, bool _italic = false,
                 bool _underline = false, bool _strikeout = false, BYTE _quality = NONANTIALIASED_QUALITY)
{
    LOGFONTA logfont = {};
    logfont.lfHeight = _height;
    logfont.lfWeight = _weight;
    logfont.lfItalic = _italic;
    logfont.lfUnderline = _underline;
    logfont.lfStrikeOut = _strikeout;
    logfont.lfCharSet = DEFAULT_CHARSET;
    logfont.lfQuality = _quality;
    // Copies at most LF_FACESIZE - 1 characters; the last byte stays 0 from the initialisation, so
    // a longer name is cut but still terminated.
    std::strncpy(logfont.lfFaceName, _face, LF_FACESIZE - 1);
    return logfont;
}

// Width and height of ImageMagick's label of the text in the file at _pixels pixels per em, then
// of its ink (trimmed); all 0 when ImageMagick gives nothing.
struct label_size_c
{
    int width = 0;
    int height = 0;
    int inkWidth = 0;
    int inkHeight = 0;
};

// Runs convert twice, once for the full label and once trimmed to its ink. At a density of 72 a
// point is one pixel, so the point size equals pixels per em. File and text stand in single quotes
// in the command and must not contain one.
label_size_c MagickLabel(const std::string& _file, int _pixels, const char* _text)
{
    const std::string base = "convert -font '" + _file + "' -density 72 -pointsize " +
                             std::to_string(_pixels) + " label:'" + _text + "'";
    label_size_c size;
    // Output that does not parse leaves the zeros in place, which callers can test for.
    std::sscanf(RunCommand(base + " -format '%w %h' info:").c_str(), "%d %d", &size.width, &size.height);
    std::sscanf(RunCommand(base + " -trim -format '%w %h' info:").c_str(), "%d %d", &size.inkWidth,
                &size.inkHeight);
    return size;
}

// The smallest box around every covered pixel: width and height, 0 when nothing is covered.
struct ink_c
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // Total of the coverage values, not a pixel count. It tells apart texts whose boxes are the
    // same but whose strokes differ in weight.
    long long sum = 0;
};

// Expects rows from top to bottom, _width bytes each without padding, and at least _width *
// _height bytes.
ink_c InkOf(const std::vector<BYTE>& _coverage, int _width, int _height)
{
    // The bounds start inside out, so the first covered pixel sets all four, and right stays -1
    // when there is none.
    int left = _width, top = _height, right = -1, bottom = -1;
    ink_c ink;
    for (int y = 0; y < _height; ++y)
        for (int x = 0; x < _width; ++x)
        {
            const BYTE value = _coverage[std::size_t(y) * std::size_t(_width) + std::size_t(x)];
            ink.sum += value;
            if (value == 0)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    // Both edges are inclusive, hence the + 1: columns 3 to 7 are 5 wide. Without ink the box
    // keeps its zeros.
    if (right >= 0)
        ink = {left, top, right - left + 1, bottom - top + 1, ink.sum};
    return ink;
}

// Collects the fonts made through Make and releases them at teardown, so tests do not release
// them. Measure gives a text's logical size and Coverage its pixels; tests compare the two with
// each other, with ImageMagick or between styles.
class d3dx9_font_test_c : public recording_device_test_c
{
protected:
    void TearDown() override
    {
        // Fonts hold a texture made on the device, so they go before the base fixture takes down
        // its own objects.
        for (ID3DXFont* font : fonts)
            font->Release();
        recording_device_test_c::TearDown();
    }

    // The fixture keeps the reference. The result is null when creation failed, so tests that go
    // on to use the font check it first.
    ID3DXFont* Make(const LOGFONTA& _logfont)
    {
        ID3DXFont* font = nullptr;
        EXPECT_EQ(D3DXCreateFontIndirect(device, &_logfont, &font), D3D_OK);
        if (font)
            fonts.push_back(font);
        return font;
    }

    // Measures from an empty rectangle at the origin, so right and bottom come back as width and
    // height. A length of -1 reads up to the terminating zero. The returned height must agree with
    // the rectangle.
    static RECT Measure(ID3DXFont* _font, const char* _text, DWORD _format = DT_NOCLIP | DT_NOPREFIX)
    {
        RECT rect = {0, 0, 0, 0};
        const INT height = _font->DrawTextA(_text, -1, &rect, _format | DT_CALCRECT, 0xFFFFFFFF);
        EXPECT_EQ(height, rect.bottom);
        return rect;
    }

    // Renders into a box of kWidth x kHeight, the same size InkOf must be given afterwards. Ink
    // outside the box is not in the result, so a text compared by its ink has to fit.
    static std::vector<BYTE> Coverage(ID3DXFont* _font, const char* _text,
                                      DWORD _format = DT_NOCLIP | DT_NOPREFIX)
    {
        std::vector<BYTE> coverage;
        EXPECT_TRUE(D3DXGetTextCoverage(_font, _text, _format, kWidth, kHeight, coverage));
        return coverage;
    }

    static constexpr int kWidth = 200;
    static constexpr int kHeight = 60;

    std::vector<ID3DXFont*> fonts;
};

TEST_F(d3dx9_font_test_c, FacesAreMatchedByFontconfigWithAFallback)
{
    struct face_case_c
    {
        LOGFONTA logfont;
        const char* file;
    };
    // Letter case in the name makes no difference, weight and slant lead to files of their own,
    // and an unknown or empty name falls back to DejaVu Sans. The expected names rely on the
    // Liberation and DejaVu fonts being installed and on fontconfig substituting Liberation for
    // Arial and Times New Roman.
    const face_case_c cases[] = {
        {Logfont("Arial", -18), "LiberationSans-Regular.ttf"},
        {Logfont("arial", -18, FW_BOLD), "LiberationSans-Bold.ttf"},
        {Logfont("Arial", -18, FW_NORMAL, true), "LiberationSans-Italic.ttf"},
        {Logfont("Times New Roman", -18), "LiberationSerif-Regular.ttf"},
        {Logfont("No Such Face At All", -18), "DejaVuSans.ttf"},
        {Logfont("", -18), "DejaVuSans.ttf"},
    };
    for (const face_case_c& c : cases)
    {
        ID3DXFont* font = Make(c.logfont);
        ASSERT_NE(font, nullptr) << c.logfont.lfFaceName;
        std::string file;
        // Starts at -1 so that the expected 0 must have been written by the call.
        int index = -1;
        ASSERT_TRUE(D3DXGetFontFile(font, file, index));
        // The file name alone is compared, since font directories differ between systems.
        EXPECT_EQ(std::filesystem::path(file).filename().string(), c.file) << c.logfont.lfFaceName;
        EXPECT_EQ(index, 0);
    }
}

TEST_F(d3dx9_font_test_c, MeasuredWidthsMatchImageMagicksRenderingOfTheSameFile)
{
    if (RunCommand("convert -version").find("ImageMagick") == std::string::npos)
        GTEST_SKIP() << "ImageMagick is not installed";
    const char* const texts[] = {"Hello World", "Chickens 123", "Score: 4711"};
    for (const char* face : {"Arial", "DejaVu Sans"})
        for (LONG pixels : {11, 18, 30})
        {
            // A negative height sets the em in pixels, the same measure MagickLabel passes as its
            // point size.
            ID3DXFont* font = Make(Logfont(face, -pixels));
            ASSERT_NE(font, nullptr);
            std::string file;
            int index = 0;
            ASSERT_TRUE(D3DXGetFontFile(font, file, index));
            for (const char* text : texts)
            {
                const label_size_c magick = MagickLabel(file, int(pixels), text);
                // A width of 0 means ImageMagick gave no usable answer, and comparing against it
                // would say nothing about the font.
                ASSERT_GT(magick.width, 0) << file;
                const RECT rect = Measure(font, text);
                // The advance width is compared here and the ink box below, each within two
                // pixels, because two renderers may round and hint differently.
                EXPECT_NEAR(rect.right, magick.width, 2) << face << " " << pixels << " " << text;
                const ink_c ink = InkOf(Coverage(font, text), kWidth, kHeight);
                EXPECT_NEAR(ink.width, magick.inkWidth, 2) << face << " " << pixels << " " << text;
                EXPECT_NEAR(ink.height, magick.inkHeight, 2) << face << " " << pixels << " " << text;
            }
        }
}

TEST_F(d3dx9_font_test_c, LineHeightIsAscentPlusDescentAndExternalLeadingIsAddedOnRequest)
{
    ID3DXFont* font = Make(Logfont("Arial", -18));
    ASSERT_NE(font, nullptr);
    // Liberation Sans at 18 pixels: ascent ceil(1854 x 18 / 2048) = 17, descent ceil(434 x 18 / 2048)
    // = 4; the line gap of 67 units, 0.59 pixels, rounds to an external leading of 1.
    const RECT one = Measure(font, "Egg");
    EXPECT_EQ(one.bottom, 21);
    // The external leading adds its one pixel: 21 + 1.
    EXPECT_EQ(Measure(font, "Egg", DT_NOCLIP | DT_NOPREFIX | DT_EXTERNALLEADING).bottom, 22);
    const RECT three = Measure(font, "Egg\nChicken\r\nA");
    // Three lines of 21. The pair \r\n counts as one break, and the width is that of the widest
    // line.
    EXPECT_EQ(three.bottom, 63);
    EXPECT_EQ(three.right, Measure(font, "Chicken").right);
    // A lone \r breaks the line as well.
    EXPECT_EQ(Measure(font, "A\rB").bottom, 42);
    // A trailing newline opens an empty second line, and the leading is added to both: 2 x 22.
    EXPECT_EQ(Measure(font, "Egg\n", DT_NOCLIP | DT_NOPREFIX | DT_EXTERNALLEADING).bottom, 44);
    EXPECT_EQ(Measure(font, "").bottom, 0);
    EXPECT_EQ(Measure(font, "").right, 0);

    // With a length of 2 just "Eg" is read. The rectangle keeps its corner and grows from there,
    // so bottom is 20 + 21 = 41, while the return value is the height alone.
    RECT offset = {10, 20, 10, 20};
    EXPECT_EQ(font->DrawTextA("Egg", 2, &offset, DT_CALCRECT | DT_NOPREFIX, 0), 21);
    EXPECT_EQ(offset.right - offset.left, Measure(font, "Eg").right);
    EXPECT_EQ(offset.bottom, 41);
}

TEST_F(d3dx9_font_test_c, PrefixMarksAreReadOnlyWithoutNoPrefix)
{
    ID3DXFont* font = Make(Logfont("Arial", -18));
    ASSERT_NE(font, nullptr);
    // Without DT_NOPREFIX a double ampersand stands for one drawn ampersand, and a single one
    // takes no width of its own.
    EXPECT_EQ(Measure(font, "&&A", DT_NOCLIP).right, Measure(font, "&A", DT_NOCLIP | DT_NOPREFIX).right);
    EXPECT_EQ(Measure(font, "&Egg", DT_NOCLIP).right, Measure(font, "Egg").right);
    // With DT_NOPREFIX, the default of Measure, both ampersands are drawn and add width.
    EXPECT_GT(Measure(font, "&&A").right, Measure(font, "&A").right);
    // The prefixed character is underlined.
    const ink_c marked = InkOf(Coverage(font, "&Egg", DT_NOCLIP), kWidth, kHeight);
    const ink_c plain = InkOf(Coverage(font, "Egg"), kWidth, kHeight);
    // The letters are the same, so the extra ink comes from the underline.
    EXPECT_GT(marked.sum, plain.sum);
}

TEST_F(d3dx9_font_test_c, EightBitCharactersAreLatin1)
{
    ID3DXFont* font = Make(Logfont("Arial", -18));
    ASSERT_NE(font, nullptr);
    // e acute and a diaeresis: the advances of e and a, with the marks above.
    EXPECT_EQ(Measure(font, "\xE9").right, Measure(font, "e").right);
    EXPECT_EQ(Measure(font, "\xE4").right, Measure(font, "a").right);
    const ink_c accented = InkOf(Coverage(font, "\xE9"), kWidth, kHeight);
    const ink_c plain = InkOf(Coverage(font, "e"), kWidth, kHeight);
    // The accent raises the top of the ink, while the bottom stays where the plain letter has it.
    EXPECT_LT(accented.top, plain.top);
    EXPECT_EQ(accented.top + accented.height, plain.top + plain.height);
}

TEST_F(d3dx9_font_test_c, StylesChangeTheCoverage)
{
    const char* text = "Chicken";
    const std::vector<BYTE> plain = Coverage(Make(Logfont("Arial", -18)), text);
    const ink_c plain_ink = InkOf(plain, kWidth, kHeight);
    ASSERT_GT(plain_ink.sum, 0);

    const std::vector<BYTE> bold = Coverage(Make(Logfont("Arial", -18, FW_BOLD)), text);
    // More than a tenth of extra ink is asked for, so a slight difference does not pass as bold.
    // Multiplying before dividing keeps the integer arithmetic from losing the factor.
    EXPECT_GT(InkOf(bold, kWidth, kHeight).sum, plain_ink.sum * 11 / 10);

    const std::vector<BYTE> italic = Coverage(Make(Logfont("Arial", -18, FW_NORMAL, true)), text);
    EXPECT_NE(italic, plain);

    const std::vector<BYTE> underline = Coverage(Make(Logfont("Arial", -18, FW_NORMAL, false, true)), text);
    const ink_c underline_ink = InkOf(underline, kWidth, kHeight);
    EXPECT_GT(underline_ink.sum, plain_ink.sum);
    // "Chicken" has no descenders, so ink lower than the plain text's can only be the underline.
    EXPECT_GT(underline_ink.top + underline_ink.height, plain_ink.top + plain_ink.height);
    // The bar runs under the whole text: a full row below the baseline.
    const int bar_row = underline_ink.top + underline_ink.height - 1;
    const RECT size = Measure(Make(Logfont("Arial", -18)), text);
    // Runs over the full advance width, so gaps between letters and the margins at both ends must
    // be covered too.
    for (int x = 0; x < size.right; ++x)
        EXPECT_EQ(underline[std::size_t(bar_row) * kWidth + std::size_t(x)], 255) << x;

    const std::vector<BYTE> strikeout =
        Coverage(Make(Logfont("Arial", -18, FW_NORMAL, false, false, true)), text);
    const ink_c strikeout_ink = InkOf(strikeout, kWidth, kHeight);
    EXPECT_GT(strikeout_ink.sum, plain_ink.sum);
    // The bar crosses the letters: it adds ink but leaves the top and height of the box unchanged.
    EXPECT_EQ(strikeout_ink.top, plain_ink.top);
    EXPECT_EQ(strikeout_ink.height, plain_ink.height);
    // A synthesised style where the face has none: DejaVu Sans is matched for an unknown face in
    // every style, and its bold still thickens.
    const std::vector<BYTE> unknown = Coverage(Make(Logfont("No Such Face", -18)), text);
    EXPECT_NE(unknown, plain);
}

TEST_F(d3dx9_font_test_c, GlyphsAreMonochromeUnlessAntialiasingIsAsked)
{
    const std::vector<BYTE> mono = Coverage(Make(Logfont("Arial", -18)), "Rooster");
    EXPECT_TRUE(
        std::all_of(mono.begin(), mono.end(), [](BYTE _value) { return _value == 0 || _value == 255; }));
    const std::vector<BYTE> smooth =
        Coverage(Make(Logfont("Arial", -18, FW_NORMAL, false, false, false, ANTIALIASED_QUALITY)), "Rooster");
    // One partly covered pixel is enough, since the inside of a stroke may still be fully covered.
    EXPECT_TRUE(
        std::any_of(smooth.begin(), smooth.end(), [](BYTE _value) { return _value > 0 && _value < 255; }));
}

TEST_F(d3dx9_font_test_c, CharacterHeightIsTheEmAndCellHeightTheLine)
{
    // Negative: the em is that many pixels; positive: the line (ascent + descent) is.
    // Liberation Sans at 36 pixels: ascent ceil(32.6) = 33, descent ceil(7.6) = 8.
    EXPECT_EQ(Measure(Make(Logfont("Arial", -36)), "x").bottom, 41);
    // Liberation Sans has a line of 1854 + 434 = 2288 units to an em of 2048, so 41 pixels call
    // for an em of about 36.7. Rounded to 36 the line is 41, rounded to 37 it is 34 + 8 = 42,
    // hence the tolerance of one.
    EXPECT_NEAR(Measure(Make(Logfont("Arial", 41)), "x").bottom, 41, 1);
    // A height of 0 leaves the size to the implementation; the line just has to have some height.
    EXPECT_GT(Measure(Make(Logfont("Arial", 0)), "x").bottom, 0);
}

TEST_F(d3dx9_font_test_c, ClippingKeepsTheTextInsideTheRectangle)
{
    ID3DXFont* font = Make(Logfont("Arial", -18));
    ASSERT_NE(font, nullptr);
    const ink_c unclipped = InkOf(Coverage(font, "Chicken\nChicken"), kWidth, kHeight);
    std::vector<BYTE> clipped;
    // DT_NOCLIP is left out, and the box of 30 x 10 is lower than one line of 21 pixels. The
    // second line is lost whole and the first in part, which is why less than a quarter of the ink
    // may remain.
    ASSERT_TRUE(D3DXGetTextCoverage(font, "Chicken\nChicken", DT_NOPREFIX, 30, 10, clipped));
    const ink_c clipped_ink = InkOf(clipped, 30, 10);
    EXPECT_GT(clipped_ink.sum, 0);
    EXPECT_LT(clipped_ink.sum, unclipped.sum / 4);
}

TEST_F(d3dx9_font_test_c, DrawingDrawsQuadsAndPutsBackEveryState)
{
    ID3DXFont* font = Make(Logfont("Arial", -18, FW_NORMAL, false, true));
    ASSERT_NE(font, nullptr);
    // Known values are set before the drawing and read back after it, so a state the font changes
    // and does not restore shows up.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    d3d->ClearCalls();

    RECT rect = {5, 5, 100, 40};
    EXPECT_EQ(font->DrawTextA("Egg egg", -1, &rect, DT_NOCLIP | DT_NOPREFIX, 0xFF102030), 21);
    const std::vector<d3d9_call_c> draws = d3d->CallsNamed("DrawPrimitiveUP");
    // Glyphs and underline go out in a single call: seven quads make 14 triangles.
    ASSERT_EQ(draws.size(), 1u);
    // Six glyphs with ink (the space has none) and the underline, two triangles each.
    EXPECT_EQ(draws[0].args[0], std::uint64_t(D3DPT_TRIANGLELIST));
    EXPECT_EQ(draws[0].args[1], 14u);

    DWORD value = 0;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, DWORD(FALSE));
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, DWORD(TRUE));
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CW));
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_SELECTARG1));
    device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR));
    device->GetFVF(&value);
    EXPECT_EQ(value, DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
    // A non-null start value that is never dereferenced. No texture was bound before the drawing,
    // so GetTexture has to overwrite it with null.
    IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    device->GetTexture(0, &texture);
    EXPECT_EQ(texture, nullptr);

    // Measuring draws nothing; clipped-away text draws nothing.
    d3d->ClearCalls();
    RECT measured = {0, 0, 0, 0};
    font->DrawTextA("Egg", -1, &measured, DT_CALCRECT, 0xFFFFFFFF);
    // An empty rectangle without DT_NOCLIP clips away the whole text, and no call with zero
    // triangles may be issued for it.
    RECT empty = {0, 0, 0, 0};
    font->DrawTextA("Egg", -1, &empty, DT_NOPREFIX, 0xFFFFFFFF);
    EXPECT_TRUE(d3d->CallsNamed("DrawPrimitiveUP").empty());
}

TEST_F(d3dx9_font_test_c, TextFarOffTheScreenIsMeasuredWithoutOverflowAndDrawsNothing)
{
    // Underline and strikeout are on so that their bars go through the extreme coordinates as
    // well.
    ID3DXFont* font = Make(Logfont("Arial", -18, FW_NORMAL, false, true, true));
    ASSERT_NE(font, nullptr);
    d3d->ClearCalls();
    // The positive value lies 255 below the largest LONG and the negative one 256 above the
    // smallest. Two lines of 21 pixels still fit in that margin, so the measured rectangle must
    // stay in order.
    for (LONG far : {LONG(0x7FFFFF00), LONG(-0x7FFFFF00)})
    {
        RECT rect = {far, far, far, far};
        // The height is returned as usual, 2 x 21, although no quad is drawn and DT_NOCLIP is set.
        EXPECT_EQ(font->DrawTextA("Egg\nEgg", -1, &rect, DT_NOCLIP | DT_NOPREFIX, 0xFFFFFFFF), 42);
        RECT measured = {far, far, far, far};
        EXPECT_EQ(font->DrawTextA("Egg\nEgg", -1, &measured, DT_CALCRECT | DT_NOPREFIX, 0xFFFFFFFF), 42);
        EXPECT_GE(measured.right, measured.left);
        EXPECT_GE(measured.bottom, measured.top);
    }
    EXPECT_TRUE(d3d->CallsNamed("DrawPrimitiveUP").empty());
}

TEST_F(d3dx9_font_test_c, AFontWithoutItsAtlasTextureIsNotMade)
{
    // Scripted before the creation because the atlas texture is made there; its error code must
    // reach the caller unchanged.
    d3d->ScriptResult("CreateTexture", E_OUTOFMEMORY);
    const LOGFONTA logfont = Logfont("Arial", -18);
    // A non-null start value shows that a failed creation sets the output to null.
    ID3DXFont* font = reinterpret_cast<ID3DXFont*>(1);
    EXPECT_EQ(D3DXCreateFontIndirect(device, &logfont, &font), E_OUTOFMEMORY);
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(D3DXCreateFontIndirect(nullptr, &logfont, &font), D3DERR_INVALIDCALL);
}

TEST_F(d3dx9_font_test_c, AnUnreadableFontFileFailsTheCreation)
{
    temp_dir_c dir;
    ASSERT_TRUE(dir.IsValid());
    const std::string broken = dir.File("broken.ttf");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // fontconfig or FreeType opens the file.
    std::ofstream(broken) << "not a font at all";
    // The system's configuration with every match pointed at the broken file.
    const std::string config =
        "<?xml version=\"1.0\"?><fontconfig><include ignore_missing=\"yes\">" +
        std::string("/etc/fonts/fonts.conf") +
        "</include><match target=\"font\"><edit name=\"file\" mode=\"assign\"><string>" + broken +
        "</string></edit></match></fontconfig>";
    ASSERT_TRUE(FcInit());
    // Takes a reference to the current configuration. Setting another one drops the library's own
    // reference, and without this one the old configuration could be destroyed before it is put
    // back.
    FcConfig* previous = FcConfigReference(nullptr);
    FcConfig* test = FcConfigCreate();
    ASSERT_TRUE(
        FcConfigParseAndLoadFromMemory(test, reinterpret_cast<const FcChar8*>(config.c_str()), FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(test));
    ASSERT_TRUE(FcConfigSetCurrent(test));
    // The library holds its own reference to the configuration now in use; this gives up the one
    // from FcConfigCreate.
    FcConfigDestroy(test);

    const LOGFONTA logfont = Logfont("Arial", -18);
    ID3DXFont* font = nullptr;
    EXPECT_TRUE(FAILED(D3DXCreateFontIndirect(device, &logfont, &font)));
    EXPECT_EQ(font, nullptr);

    // The current configuration is shared by the whole process, so it is put back for the tests
    // that follow, and then the reference taken above is returned.
    FcConfigSetCurrent(previous);
    FcConfigDestroy(previous);
    // The same description works again, which ties the failure to the broken file and shows that
    // it was not remembered.
    EXPECT_NE(Make(logfont), nullptr);
}
} // namespace
