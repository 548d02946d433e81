/*
 * Checks font descriptors and screen fonts against a renderer that records its calls, so expected
 * results are compared as text and counters instead of pixels. A descriptor is turned into a key
 * string, while a screen font takes a cached font from the renderer, measures text with it and
 * passes pixel rectangles back to the renderer. Positions and measured sizes are fractions of the
 * screen, converted with the current resolution. Creating a font is itself recorded, so tests that
 * inspect drawing calls clear the record after construction or expect the extra entry.
 */
#include "engine/font.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// Returns a std::string copy, so the result stays valid after the local text is destroyed.
std::string Key(const font_def_c& _definition)
{
    string_c text;
    return _definition.ToString(text).c_str();
}

const vector3_c kWhite = {1.0f, 1.0f, 1.0f};

// A 1024 x 768 screen with no calls recorded yet.
struct screen_c
{
    screen_c()
    {
        // The record is cleared last, so anything logged while setting the resolution is dropped
        // too.
        renderer.SetResolution(1024, 768);
        renderer.ClearCalls();
    }
    recording_renderer_c renderer;
};

// ---- Descriptors --------------------------------------------------------------------------------

TEST(FontDefTest, KeyNamesFaceSizeAndFlags)
{
    font_def_c bold("Arial", 12);
    bold.bold = 1;
    bold.antialiasing = 1;
    font_def_c all("Courier New", 10.5f);
    all.bold = all.italic = all.underline = all.strikeout = all.antialiasing = all.externalLeading = 1;

    EXPECT_EQ(Key(font_def_c("Arial", 12)), "Font={\"Arial\" 12 0 0 0 0 0 0}");
    // Bold is the first flag after the size and antialiasing the fifth.
    EXPECT_EQ(Key(bold), "Font={\"Arial\" 12 1 0 0 0 1 0}");
    EXPECT_EQ(Key(all), "Font={\"Courier New\" 10.5 1 1 1 1 1 1}");
    EXPECT_EQ(Key(font_def_c(nullptr, 8)), "Font={\"(Unnamed)\" 8 0 0 0 0 0 0}");
    EXPECT_EQ(Key(font_def_c("", 8)), "Font={\"(Unnamed)\" 8 0 0 0 0 0 0}");
    EXPECT_EQ(Key(font_def_c()), "Font={\"(Unnamed)\" 0 0 0 0 0 0 0}");

    // A long face name is kept whole.
    const std::string face(2000, 'f');
    EXPECT_EQ(Key(font_def_c(face.c_str(), 1)), "Font={\"" + face + "\" 1 0 0 0 0 0 0}");
}

// ---- Screen fonts -------------------------------------------------------------------------------

TEST(ScreenFontTest, TwoScreenFontsShareOneCachedFont)
{
    recording_renderer_c renderer;
    auto first = std::make_unique<screen_font_c>(font_def_c("Arial", 12), &renderer);
    // The face differs only in case, yet it must find the same cached font, so CreateFont runs
    // once.
    auto second = AcquireFont(font_def_c("ARIAL", 12), renderer);
    ASSERT_NE(first->GetFont(), nullptr);
    EXPECT_EQ(second->GetFont(), first->GetFont());
    EXPECT_EQ(second->GetRenderer(), &renderer);
    // The raw pointer stays usable after both screen fonts are gone because the cache keeps a font
    // whose use count is 0. It is not dereferenced once ReleaseUnused has run.
    font_c* font = first->GetFont();
    EXPECT_EQ(font->GetUseCount(), 2);
    EXPECT_EQ(renderer.CountCalls("CreateFont"), 1u);

    first.reset();
    second.reset();
    EXPECT_EQ(font->GetUseCount(), 0);
    // Still cached until the unused fonts are released.
    EXPECT_EQ(renderer.font_cache_c::GetElements().GetHead(), font);
    renderer.font_cache_c::ReleaseUnused();
    EXPECT_TRUE(renderer.font_cache_c::GetElements().IsEmpty());
}

TEST(ScreenFontTest, AnInvalidSizeMakesNoFont)
{
    recording_renderer_c renderer;
    // A try block is used instead of EXPECT_THROW because the message is checked as well as the
    // type.
    try
    {
        screen_font_c font(font_def_c("Arial", 0), &renderer);
        FAIL() << "no exception";
    }
    catch (const d3d_error_c& _error)
    {
        EXPECT_STREQ(_error.what(), "Invalid font definition!");
    }
    // The failed construction must leave no entry behind in the cache.
    EXPECT_TRUE(renderer.font_cache_c::GetElements().IsEmpty());
    EXPECT_THROW(screen_font_c(font_def_c("Arial", 12), nullptr), std::invalid_argument);
}

// One placement, given as screen fractions and expected in pixels. The name becomes part of the
// test name, so it must be unique and hold only letters, digits or underscores.
struct place_case_s
{
    const char* name;
    float x, y;
    const char* text;
    // Bit 1 moves the text left by its width and bit 2 moves it up by its height. With 3, "abc" at
    // (1, 1) starts at 1024 - 30 = 994 and 768 - 20 = 748.
    std::uint32_t alignment;
    const char* expected; // the renderer call's arguments after the font
};

class ScreenFontPlaceTest : public testing::TestWithParam<place_case_s>
{
};

// Size 20: 10 pixels per character, 20 pixels high.
TEST_P(ScreenFontPlaceTest, DrawAndPrintPlaceTheTextInPixels)
{
    const place_case_s& c = GetParam();
    for (bool print : {false, true})
    {
        SCOPED_TRACE(print ? "PrintText" : "DrawText");
        // A new screen for each pass gives a new cached font, so the measure counters below start
        // at zero. The font is declared after it and is therefore destroyed before its renderer.
        screen_c screen;
        screen_font_c font(font_def_c("Arial", 20), &screen.renderer);
        screen.renderer.ClearCalls();
        if (print)
            font.PrintText(c.x, c.y, c.text, {1.0f, 0.5f, 0.0f}, 0.25f, c.alignment);
        else
            font.DrawText(c.x, c.y, c.text, {1.0f, 0.5f, 0.0f}, 0.25f, c.alignment);

        // The whole screen becomes the viewport first.
        ASSERT_EQ(screen.renderer.GetCalls().size(), 2u);
        EXPECT_EQ(screen.renderer.GetCalls()[0].name, "OnViewport");
        EXPECT_EQ(screen.renderer.GetCalls()[0].arguments, "0, 0, 1024, 768");
        const recorded_call_c& call = screen.renderer.GetCalls()[1];
        EXPECT_EQ(call.name, print ? "PrintText" : "DrawText");
        EXPECT_EQ(call.arguments, std::string("object, ") + c.expected);
        // The argument text shows the font only as "object", so its identity is checked here by
        // address.
        EXPECT_EQ(call.objects, std::vector<const void*>{&font});

        // Each path measures through its own font slot.
        auto* cached = static_cast<recording_font_c*>(font.GetFont());
        EXPECT_EQ(cached->GetPrintMeasureCount(), print ? 1u : 0u);
        EXPECT_EQ(cached->GetMeasureCount(), print ? 0u : 1u);
    }
}

// Rounding shows in two cases: 102.4 and 76.8 become 102 and 77, and -0.5 gives -512, where the
// expected -511 matches adding one half and truncating toward zero.
INSTANTIATE_TEST_SUITE_P(
    Places, ScreenFontPlaceTest,
    testing::Values(
        place_case_s{"Centre", 0.5f, 0.5f, "0123456789", 0,
                     "512, 384, 100, 20, \"0123456789\", (1, 0.5, 0), 0.25"},
        place_case_s{"RightEdge", 0.5f, 0.5f, "0123456789", 1,
                     "412, 384, 100, 20, \"0123456789\", (1, 0.5, 0), 0.25"},
        place_case_s{"BottomEdge", 0.5f, 0.5f, "abc", 2, "512, 364, 30, 20, \"abc\", (1, 0.5, 0), 0.25"},
        place_case_s{"BottomRight", 1.0f, 1.0f, "abc", 3, "994, 748, 30, 20, \"abc\", (1, 0.5, 0), 0.25"},
        place_case_s{"Rounded", 0.1f, 0.1f, "a", 0, "102, 77, 10, 20, \"a\", (1, 0.5, 0), 0.25"},
        place_case_s{"OffTheScreen", -0.5f, 2.0f, "a", 0, "-511, 1536, 10, 20, \"a\", (1, 0.5, 0), 0.25"}),
    [](const testing::TestParamInfo<place_case_s>& _info) { return std::string(_info.param.name); });

TEST(ScreenFontTest, NothingIsDrawnWithoutTextOrWhenInvisible)
{
    screen_c screen;
    screen_font_c font(font_def_c("Arial", 20), &screen.renderer);
    screen.renderer.ClearCalls();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    font.DrawText(0.5f, 0.5f, "", kWhite, 0.0f, 0);
    font.DrawText(0.5f, 0.5f, nullptr, kWhite, 0.0f, 0);
    font.DrawText(0.5f, 0.5f, "text", kWhite, 1.0f, 0);
    font.PrintText(0.5f, 0.5f, "text", kWhite, 1.5f, 0);
    font.PrintText(0.5f, 0.5f, "", kWhite, 0.0f, 0);
    // An empty record also shows that these calls return before the viewport is set.
    EXPECT_TRUE(screen.renderer.GetCalls().empty());

    // A transparency that is not a number is not 1 or more.
    font.DrawText(0.5f, 0.5f, "text", kWhite, nan, 0);
    EXPECT_EQ(screen.renderer.CountCalls("DrawText"), 1u);
}

TEST(ScreenFontTest, NothingIsDrawnOnAScreenWithoutPixels)
{
    recording_renderer_c renderer;
    screen_font_c font(font_def_c("Arial", 20), &renderer);
    font.DrawText(0.5f, 0.5f, "text", kWhite, 0.0f, 0);
    font.PrintText(0.5f, 0.5f, "text", kWhite, 0.0f, 0);
    // No resolution was set, so each call sets the viewport and then stops before drawing.
    // CreateFont is listed because the record was not cleared.
    EXPECT_EQ(renderer.GetCallNames(), (std::vector<std::string>{"CreateFont", "OnViewport", "OnViewport"}));

    // Starting at -1 proves that both outputs are written, and the zeros show that no division by
    // a zero screen size leaks out.
    float width = -1.0f;
    float height = -1.0f;
    font.MeasureText(width, height, "text");
    EXPECT_EQ(width, 0.0f);
    EXPECT_EQ(height, 0.0f);
}

TEST(ScreenFontTest, MeasuresInFractionsOfTheScreen)
{
    screen_c screen;
    // 16 pixels per character: 16 characters make 256 pixels, a quarter of the screen.
    screen_font_c font(font_def_c("Arial", 32), &screen.renderer);
    const char* text = "0123456789abcdef";
    float width = 0.0f;
    float height = 0.0f;
    font.MeasureText(width, height, text);
    EXPECT_EQ(width, 0.25f);
    // 32 / 768 has no exact binary form, so the expected value repeats the same float division.
    EXPECT_EQ(height, 32.0f / 768.0f);
    font.MeasurePrintText(width, height, "01234567");
    EXPECT_EQ(width, 0.125f);
    EXPECT_EQ(height, 32.0f / 768.0f);
    EXPECT_EQ(font.GetTextWidth(text), 0.25f);
    EXPECT_EQ(font.GetPrintTextWidth("0123"), 0.0625f);
    EXPECT_EQ(font.GetLineHeight(), 32.0f / 768.0f);

    auto* cached = static_cast<recording_font_c*>(font.GetFont());
    EXPECT_EQ(cached->GetMeasureCount(), 3u);      // MeasureText, GetTextWidth, GetLineHeight
    EXPECT_EQ(cached->GetPrintMeasureCount(), 2u); // MeasurePrintText, GetPrintTextWidth

    // Measuring sets the whole screen as the viewport, as drawing does.
    screen.renderer.SetViewport(0.5f, 0.5f, 0.5f, 0.5f, 1.0f);
    // Measured against the half-size viewport, 256 of 512 pixels would give 0.5. Getting 0.25
    // shows that the full width of 1024 was restored first.
    EXPECT_EQ(font.GetTextWidth(text), 0.25f);
    EXPECT_EQ(screen.renderer.GetViewportWidth(), 1024);

    // Reset to -1 so that zeros left by an earlier call cannot pass for a result; empty and null
    // text must both write 0.
    width = height = -1.0f;
    font.MeasureText(width, height, "");
    EXPECT_EQ(width, 0.0f);
    EXPECT_EQ(height, 0.0f);
    width = height = -1.0f;
    font.MeasurePrintText(width, height, nullptr);
    EXPECT_EQ(width, 0.0f);
    EXPECT_EQ(height, 0.0f);
}

} // namespace
