// The procedural texture painters: the same seed paints the same pixels, the noise tiles, the
// PNG files they write read back the same through our reader and ImageMagick, and the shapes with
// alpha really hold both opaque and clear pixels.
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "image/image.h"
#include "tools/content/texture_art.h"
#include "tools/testing/run_command.h"
#include "tools/testing/temp_dir.h"

namespace
{
bool SamePixels(const art_canvas_c& _a, const art_canvas_c& _b)
{
    // Sizes are compared first because At throws outside its canvas, so a smaller _b would end the
    // loop with an exception instead of a plain false.
    if (_a.GetWidth() != _b.GetWidth() || _a.GetHeight() != _b.GetHeight())
        return false;
    for (int y = 0; y < _a.GetHeight(); ++y)
        for (int x = 0; x < _a.GetWidth(); ++x)
        {
            // The floats are compared without a tolerance: one seed has to repeat the same
            // arithmetic to the same values.
            const vector4_c &p = _a.At(x, y), &q = _b.At(x, y);
            if (p.x != q.x || p.y != q.y || p.z != q.z || p.w != q.w)
                return false;
        }
    return true;
}

struct painter_case_c
{
    const char* name;
    std::function<art_canvas_c(std::uint32_t)> paint;
};

// Each lambda fixes the size and the other arguments, which leaves just the seed to vary. Painters
// that take no seed, such as CheckerTexture, cannot stand in this table.
const painter_case_c painters[] = {
    {"grass", [](std::uint32_t _seed) { return GrassTexture(64, _seed); }},
    {"dirt", [](std::uint32_t _seed) { return DirtTexture(64, _seed); }},
    {"wood", [](std::uint32_t _seed) { return WoodTexture(64, _seed); }},
    {"bark", [](std::uint32_t _seed) { return BarkTexture(64, _seed); }},
    {"water", [](std::uint32_t _seed) { return WaterTexture(64, _seed); }},
    {"leaves", [](std::uint32_t _seed) { return LeavesTexture(64, _seed); }},
    {"sky side", [](std::uint32_t _seed) { return SkyFace(64, SKY_FACE_FRONT, {}, _seed); }},
    {"sky top", [](std::uint32_t _seed) { return SkyFace(64, SKY_FACE_UP, {}, _seed); }},
    {"flare",
     [](std::uint32_t _seed) {
         return FlareGlow(64, {1.0f, 0.8f, 0.5f}, 6, _seed);
     }},
};

TEST(texture_art_test, PaintersAreDeterministicAndFollowTheirSeed)
{
    for (const painter_case_c& painter : painters)
    {
        SCOPED_TRACE(painter.name);
        // Painting twice in one process would reveal state kept between calls, such as a shared
        // random generator. The second check needs the seed to reach the pixels: in FlareGlow it
        // does so through the twist of the rays alone, in SkyFace through the clouds alone.
        EXPECT_TRUE(SamePixels(painter.paint(5), painter.paint(5)));
        EXPECT_FALSE(SamePixels(painter.paint(5), painter.paint(6)));
    }
}

TEST(texture_art_test, NoiseRepeatsWithItsPeriodAndStaysInRange)
{
    for (float x : {0.0f, 0.37f, 2.5f, 7.9f})
        for (float y : {0.0f, 1.21f, 3.75f})
        {
            // At x = 7.9 the cell is column 7, whose right neighbour must wrap to column 0 for the
            // two sides to agree.
            EXPECT_NEAR(ValueNoise(x, y, 3, 8), ValueNoise(x + 8.0f, y, 3, 8), 1e-5f);
            // Shifting down by a period tests negative coordinates: y = 1.21 becomes -6.79, which
            // floors to row -7 and must wrap to row 1.
            EXPECT_NEAR(ValueNoise(x, y, 3, 8), ValueNoise(x, y - 8.0f, 3, 8), 1e-5f);
            // Both axes move at once here, and each octave has to repeat over the same 4 units
            // although its frequency doubles.
            EXPECT_NEAR(FractalNoise(x, y, 3, 4, 3), FractalNoise(x + 4.0f, y + 4.0f, 3, 4, 3), 1e-5f);
            const float n = FractalNoise(x, y, 9, 4, 4);
            EXPECT_GE(n, 0.0f);
            EXPECT_LE(n, 1.0f);
        }
}

// A tiling texture's opposite edges differ about as little as neighbouring rows (and columns) do on
// average inside it.
TEST(texture_art_test, NoiseTexturesTile)
{
    // Plain function pointers are enough here, as these painters share one signature. The local
    // table hides the file's painters inside this test.
    const struct
    {
        const char* name;
        art_canvas_c (*paint)(int, std::uint32_t);
    } painters[] = {{"grass", GrassTexture}, {"dirt", DirtTexture}, {"bark", BarkTexture}};
    constexpr int size = 64;
    for (const auto& painter : painters)
    {
        const art_canvas_c canvas = painter.paint(size, 2);
        for (const bool rows : {true, false})
        {
            // Reads the green channel with the line number as y when rows are compared and as x
            // when columns are, so one measure serves both directions.
            auto at = [&](int _line, int _i)
            { return rows ? canvas.At(_i, _line).y : canvas.At(_line, _i).y; };
            auto step = [&](int _a, int _b)
            {
                float sum = 0.0f;
                for (int i = 0; i < size; ++i)
                    sum += std::fabs(at(_a, i) - at(_b, i));
                return sum;
            };
            float inside = 0.0f;
            for (int line = 0; line + 1 < size; ++line)
                inside += step(line, line + 1);
            inside /= size - 1;
            // The added 0.5 is spread over 64 pixels, about 0.008 a pixel, and keeps a very smooth
            // texture from failing on a tiny average.
            EXPECT_LT(step(size - 1, 0), inside * 2.5f + 0.5f)
                << painter.name << (rows ? " rows" : " columns");
        }
    }
}

TEST(texture_art_test, AlphaShapesHaveClearAndOpaquePixels)
{
    for (const art_canvas_c& canvas : {LeavesTexture(64, 1), SoftSprite(32, {1.0f, 1.0f, 1.0f}, 1.5f),
                                       FlareGlow(64, {1.0f, 0.9f, 0.6f}, 4, 1)})
    {
        EXPECT_TRUE(canvas.HasTransparency());
        // Exactly zero is expected: no leaf reaches the corner, the sprite's radius is clamped to
        // 1 there, and the flare skips pixels outside its circle.
        EXPECT_EQ(canvas.At(0, 0).w, 0.0f);
        EXPECT_GT(canvas.At(canvas.GetWidth() / 2, canvas.GetHeight() / 2).w, 0.5f);
    }
    EXPECT_FALSE(GrassTexture(32, 1).HasTransparency());
}

TEST(texture_art_test, SkySideRunsFromUpperSkyToGround)
{
    sky_colours_c colours;
    // Without cover, clouds begin only where the noise passes 0.75, so the sky's own gradient is
    // what gets measured.
    colours.cloud_cover = 0.0f;
    const art_canvas_c side = SkyFace(64, SKY_FACE_RIGHT, colours, 1);
    // Blue above, the horizon's colour in the middle row, the ground's at the bottom.
    EXPECT_GT(side.At(10, 0).z, side.At(10, 0).x + 0.2f);
    // Row 32 of 64 already looks slightly down: v = 32 / 63 gives y = -0.016. A little of the
    // ground is mixed in, hence the wider tolerance.
    EXPECT_NEAR(side.At(10, 32).x, colours.horizon.x, 0.1f);
    EXPECT_NEAR(side.At(10, 63).y, colours.ground.y, 0.05f);
}

// Faces that share an edge in the box show the same colours along it, clouds included.
TEST(texture_art_test, SkyFacesMeetWithoutSeams)
{
    sky_colours_c colours;
    // Enough cover for clouds to be visible along the edges. The four faces must also share one
    // seed, or their cloud noise would differ.
    colours.cloud_cover = 0.6f;
    const art_canvas_c right = SkyFace(32, SKY_FACE_RIGHT, colours, 4);
    const art_canvas_c back = SkyFace(32, SKY_FACE_BACK, colours, 4);
    const art_canvas_c front = SkyFace(32, SKY_FACE_FRONT, colours, 4);
    const art_canvas_c up = SkyFace(32, SKY_FACE_UP, colours, 4);
    float worst = 0.0f;
    for (int i = 0; i < 32; ++i)
    {
        // The right face's right edge is the back face's left edge; the front face's right edge
        // the right face's left edge; the front face's top edge the up face's bottom edge.
        worst = std::max(worst, std::fabs(right.At(31, i).x - back.At(0, i).x));
        worst = std::max(worst, std::fabs(front.At(31, i).y - right.At(0, i).y));
        worst = std::max(worst, std::fabs(front.At(i, 0).z - up.At(i, 31).z));
    }
    // Far below one step of an 8-bit channel, which is about 0.004.
    EXPECT_LT(worst, 1e-4f);
}

TEST(texture_art_test, PngFilesReadBackThroughOurReaderAndImageMagick)
{
    temp_dir_c dir("tovrane_texture_art");
    ASSERT_TRUE(dir.IsValid());
    struct file_case_c
    {
        art_canvas_c canvas;
        const char* file;
        const char* magick_type;
    };
    // One opaque canvas and one with alpha, so that both pixel formats of ToImage are written and
    // read.
    const file_case_c cases[] = {
        {CheckerTexture(32, 4, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}), "checker.png", "srgb"},
        {SoftSprite(16, {0.0f, 1.0f, 0.0f}, 1.0f), "sprite.png", "srgba"},
    };
    for (const file_case_c& test : cases)
    {
        SCOPED_TRACE(test.file);
        const std::string path = dir.File(test.file);
        test.canvas.SavePng(path);
        image_c image;
        image.LoadFile(path.c_str(), FORMAT_RGBA);
        ASSERT_TRUE(image.IsValid());
        ASSERT_EQ(image.GetWidth(), test.canvas.GetWidth());
        for (int y : {0, test.canvas.GetHeight() / 2})
            for (int x : {0, 3, test.canvas.GetWidth() / 2})
            {
                const std::uint8_t* pixel = image.GetPixels() + y * image.RowBytes() + x * 4;
                const vector4_c& want = test.canvas.At(x, y);
                // Saving rounds each channel to a whole byte, so the value read back may lie a
                // fraction of a step from the float.
                EXPECT_NEAR(pixel[0], want.x * 255.0f, 1.0f);
                EXPECT_NEAR(pixel[1], want.y * 255.0f, 1.0f);
                // An opaque canvas is written without alpha, which our reader fills with 0.
                if (test.canvas.HasTransparency())
                {
                    EXPECT_NEAR(pixel[3], want.w * 255.0f, 1.0f);
                }
            }
        // An empty answer counts as identify being absent. The skip leaves the test at once, after
        // the reader's checks of the current file.
        const std::string magick = RunCommand("identify -format '%w %h %[channels]' '" + path + "'");
        if (magick.empty())
            GTEST_SKIP() << "ImageMagick's identify is not available";
        EXPECT_EQ(magick, std::to_string(test.canvas.GetWidth()) + " " +
                              std::to_string(test.canvas.GetHeight()) + " " + test.magick_type);
    }
}

TEST(texture_art_test, CanvasRefusesPixelsOutsideIt)
{
    art_canvas_c canvas(4, 2);
    // Column 4 is the first one past a width of 4, and a negative row must be refused as well.
    EXPECT_THROW(canvas.At(4, 0), std::out_of_range);
    EXPECT_THROW(canvas.At(0, -1), std::out_of_range);
    EXPECT_THROW(art_canvas_c(0, 3), std::invalid_argument);
    // A folder that does not exist makes the stream fail to open, and SavePng reports that after
    // its attempt to write.
    EXPECT_THROW(canvas.SavePng("/nonexistent-folder/x.png"), std::runtime_error);
}
} // namespace
