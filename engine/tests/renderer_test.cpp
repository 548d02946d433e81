/*
 * Checks the renderer's bookkeeping through recording_renderer_c, which notes the calls it
 * receives as a name, an argument text and object pointers. The tests set a screen and viewport or
 * look up fonts, textures and geometries by definition, then compare the stored state with the
 * recorded calls. Find makes an element on a miss without counting a use, Acquire and Release move
 * its use count, and ReleaseUnused drops elements whose count is not above zero. Factory failures
 * surface as exceptions and must leave the cache as it was. Renderers are local to a test, so no
 * cache content or call log passes from one test to another.
 */
#include "engine/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/bound_box.h"
#include "engine/tests/render_test_support.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// Sets the position alone; the other vertex fields stay as the constructor of vertex_c leaves
// them, since the tests here count vertices or compare keys.
vertex_c At(float _x, float _y, float _z)
{
    vertex_c v;
    v.position = {_x, _y, _z};
    return v;
}

// A definition with one triangle set of the given vertices, joined as consecutive triangles.
geometry_def_c Triangles(const char* _name, std::vector<vertex_c> _vertices,
                         std::vector<triangle_c> _triangles)
{
    geometry_def_c definition(_name);
    // Definitions built here share one format, so two of them with the same name meet in the
    // cache. A test that needs a format mismatch has to replace this field afterwards.
    definition.format = vertex_format_c(true, 0, 0, false, false, 0);
    auto* set = new triangle_set_c;
    set->vertices = std::move(_vertices);
    for (const triangle_c& triangle : _triangles)
        set->indices.push_back(triangle);
    // The raw pointer is handed to the definition's list here, and nothing in this function
    // deletes it.
    definition.primitiveSets.emplace_back(set);
    return definition;
}

// A unit square cut along the diagonal from vertex 0 to vertex 2. The limit and total tests rely
// on its exact size of two triangles and four vertices.
geometry_def_c Quad(const char* _name)
{
    return Triangles(_name, {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0, 1, 0)}, {{0, 1, 2}, {0, 2, 3}});
}

// Goes through the renderer's own PrintStatistics, which covers the three caches in one text and
// is itself recorded as a call.
std::string Statistics(renderer_c& _renderer)
{
    std::ostringstream stream;
    _renderer.PrintStatistics(stream);
    return stream.str();
}

// ---- Screen, viewport, messages ----------------------------------------------------------------

TEST(RendererTest, StartsWithAnEmptyScreenAndUnitAspects)
{
    recording_renderer_c renderer;
    EXPECT_EQ(renderer.GetScreenWidth(), 0);
    EXPECT_EQ(renderer.GetScreenHeight(), 0);
    EXPECT_EQ(renderer.GetPixelAspect(), 1.0f);
    EXPECT_EQ(renderer.GetViewportWidth(), 0);
    EXPECT_EQ(renderer.GetHalfViewportWidth(), 0.0f);
    EXPECT_EQ(renderer.GetViewportAspect(), 1.0f);
    EXPECT_TRUE(renderer.GetMessageText().IsEmpty());
    EXPECT_TRUE(renderer.GetCalls().empty());
}

// One viewport request and the rectangle expected from it. The request is in fractions of the
// screen, the expectation in whole pixels.
struct viewport_case_s
{
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char* name;
    int screen_width, screen_height;
    float x, y, width, height;
    int expected_x, expected_y, expected_width, expected_height;
};

class ViewportTest : public testing::TestWithParam<viewport_case_s>
{
};

// Besides the clipped rectangle, this checks that the half sizes follow the clipped size and not
// the requested one, and that the aspect is stored as given even when the rectangle ends up empty.
TEST_P(ViewportTest, KeepsTheRectangleOnTheScreen)
{
    const viewport_case_s& c = GetParam();
    recording_renderer_c renderer;
    renderer.SetResolution(c.screen_width, c.screen_height);
    // SetResolution has already recorded OnResolution. Without clearing it, the count of one call
    // and the index 0 below would not refer to the viewport.
    renderer.ClearCalls();
    renderer.SetViewport(c.x, c.y, c.width, c.height, 1.5f);

    EXPECT_EQ(renderer.GetViewportX(), c.expected_x);
    EXPECT_EQ(renderer.GetViewportY(), c.expected_y);
    EXPECT_EQ(renderer.GetViewportWidth(), c.expected_width);
    EXPECT_EQ(renderer.GetViewportHeight(), c.expected_height);
    EXPECT_EQ(renderer.GetHalfViewportWidth(), static_cast<float>(c.expected_width) * 0.5f);
    EXPECT_EQ(renderer.GetHalfViewportHeight(), static_cast<float>(c.expected_height) * 0.5f);
    EXPECT_EQ(renderer.GetViewportAspect(), 1.5f);
    ASSERT_EQ(renderer.GetCalls().size(), 1u);
    EXPECT_EQ(renderer.GetCalls()[0].name, "OnViewport");
    // The hook gets the rectangle after clipping, in pixels. OnResolution differs: it is handed
    // the size as requested.
    EXPECT_EQ(renderer.GetCalls()[0].arguments,
              std::to_string(c.expected_x) + ", " + std::to_string(c.expected_y) + ", " +
                  std::to_string(c.expected_width) + ", " + std::to_string(c.expected_height));
}

// NaN makes every ordered comparison false, so a plain test such as size <= 0 lets it through. The
// viewport and font tests use it to cover that path.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Edges are scaled, truncated and then clipped. In Truncated, 0.1 * 768 = 76.8 gives 76, not 77.
// In NegativeXShortensWidth, x is -200 and the width 400, so the part left of the screen is lost
// and 200 pixels remain from 0. In RightOverhangCut, 600 + 400 passes 800 and the width drops to
// 200. NaN counts as 0, and huge values must end at the screen edge instead of overflowing an int.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, ViewportTest,
    testing::Values(viewport_case_s{"WholeScreen", 1024, 768, 0, 0, 1, 1, 0, 0, 1024, 768},
                    viewport_case_s{"Truncated", 1024, 768, 0.1f, 0.1f, 0.3333f, 0.5f, 102, 76, 341, 384},
                    viewport_case_s{"NegativeXShortensWidth", 800, 600, -0.25f, 0, 0.5f, 1, 0, 0, 200, 600},
                    viewport_case_s{"NegativeYShortensHeight", 800, 600, 0, -0.5f, 1, 1, 0, 0, 800, 300},
                    viewport_case_s{"RightOverhangCut", 800, 600, 0.75f, 0.5f, 0.5f, 1, 600, 300, 200, 300},
                    viewport_case_s{"XBeyondTheScreen", 800, 600, 1.5f, 0, 0.2f, 1, 800, 0, 0, 600},
                    viewport_case_s{"NegativeSizes", 800, 600, 0.5f, 0.5f, -0.25f, -1, 400, 300, 0, 0},
                    viewport_case_s{"WhollyLeftOfTheScreen", 800, 600, -2, 0, 1, 1, 0, 0, 0, 600},
                    viewport_case_s{"NotANumber", 800, 600, kNaN, kNaN, kNaN, 1, 0, 0, 0, 600},
                    viewport_case_s{"Huge", 800, 600, 0, 0, 1e30f, 1e30f, 0, 0, 800, 600},
                    viewport_case_s{"HugeOnBothSides", 800, 600, -1e30f, 0, 1e30f, 1, 0, 0, 0, 600},
                    viewport_case_s{"NoScreen", 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<viewport_case_s>& _info) { return std::string(_info.param.name); });

// One resolution request with the size and pixel aspect expected to be stored.
struct resolution_case_s
{
    const char* name;
    // The aspect pair is read only when with_aspect is set; the other rows leave it at 0.
    int width, height, aspect_x, aspect_y;
    // Chooses between SetResolutionAndAspect and SetResolution.
    bool with_aspect;
    int stored_width, stored_height;
    // Compared for exact equality, so the table writes it as a quotient of floats rather than as a
    // rounded decimal.
    float factor;
};

class ResolutionTest : public testing::TestWithParam<resolution_case_s>
{
};

// Stored sizes and reported sizes are checked apart, because they differ for a negative request:
// -5 is stored as 0 but reaches OnResolution as -5.
TEST_P(ResolutionTest, StoresTheScreenAndThePixelAspect)
{
    const resolution_case_s& c = GetParam();
    recording_renderer_c renderer;
    if (c.with_aspect)
        renderer.SetResolutionAndAspect(c.width, c.height, c.aspect_x, c.aspect_y);
    else
        renderer.SetResolution(c.width, c.height);
    EXPECT_EQ(renderer.GetScreenWidth(), c.stored_width);
    EXPECT_EQ(renderer.GetScreenHeight(), c.stored_height);
    EXPECT_EQ(renderer.GetPixelAspect(), c.factor);
    // The implementing renderer hears of the size as it was asked for.
    ASSERT_EQ(renderer.GetCalls().size(), 1u);
    EXPECT_EQ(renderer.GetCalls()[0].name, "OnResolution");
    EXPECT_EQ(renderer.GetCalls()[0].arguments, std::to_string(c.width) + ", " + std::to_string(c.height));
}

// The expected factor is 4 * height / (3 * width), taken from the aspect pair when one is given
// and from the screen size otherwise. For 1280 by 1024 that is 4096 / 3840, about 1.07; for a 1920
// by 1080 display it is 4320 / 5760 = 0.75, and 4:3 sizes give 1. A zero or negative side falls
// back to 1, which also avoids a division by zero.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ResolutionTest,
    testing::Values(
        resolution_case_s{"FourThree", 1024, 768, 0, 0, false, 1024, 768, 1.0f},
        resolution_case_s{"FiveFour", 1280, 1024, 0, 0, false, 1280, 1024, 4096.0f / 3840.0f},
        resolution_case_s{"ZeroWidth", 0, 768, 0, 0, false, 0, 768, 1.0f},
        resolution_case_s{"NegativeHeight", 800, -5, 0, 0, false, 800, 0, 1.0f},
        resolution_case_s{"DisplayAspect", 800, 600, 1280, 1024, true, 800, 600, 4096.0f / 3840.0f},
        resolution_case_s{"WideDisplay", 1024, 768, 1920, 1080, true, 1024, 768, 4320.0f / 5760.0f},
        resolution_case_s{"NoDisplayAspect", 1024, 768, 0, 1024, true, 1024, 768, 1.0f}),
    [](const testing::TestParamInfo<resolution_case_s>& _info) { return std::string(_info.param.name); });

TEST(RendererTest, MessagesEndWithANewlineAndStopAtTheLimit)
{
    recording_renderer_c renderer;
    renderer.AddMessage("Unknown keyword: FOO");
    // A null message counts as an empty one and still adds its newline, hence the three newlines
    // in a row in the expected text.
    renderer.AddMessage(nullptr);
    renderer.AddMessage("");
    EXPECT_STREQ(renderer.GetMessageText().c_str(), "Unknown keyword: FOO\n\n\n");

    // A message that starts below the limit is taken whole, even when it ends above it.
    const std::string filler(renderer_c::kMessageLimit - 1 - renderer.GetMessageText().GetLength(), 'x');
    // The text holds 23 characters so far. The filler brings it to one below the limit and its
    // newline lands exactly on the limit, so the next message is refused.
    renderer.AddMessage(filler.c_str());
    EXPECT_EQ(renderer.GetMessageText().GetLength(), renderer_c::kMessageLimit);
    renderer.AddMessage("dropped");
    EXPECT_EQ(renderer.GetMessageText().GetLength(), renderer_c::kMessageLimit);

    recording_renderer_c other;
    // With the newline this text ends one below the limit, so one more message is still let in.
    // "taken" adds five letters and a newline, which gives the limit plus 5, and "dropped" then
    // changes nothing.
    other.AddMessage(std::string(renderer_c::kMessageLimit - 2, 'y').c_str());
    EXPECT_EQ(other.GetMessageText().GetLength(), renderer_c::kMessageLimit - 1);
    other.AddMessage("taken");
    other.AddMessage("dropped");
    EXPECT_EQ(other.GetMessageText().GetLength(), renderer_c::kMessageLimit + 5);
}

// ---- Caches ---------------------------------------------------------------------------------

TEST(CacheTest, FindCreatesOnAMissAndFindsWithoutRegardToCase)
{
    recording_renderer_c renderer;
    font_c* arial = renderer.Find(font_def_c("Arial", 12));
    ASSERT_NE(arial, nullptr);
    EXPECT_STREQ(arial->GetName().c_str(), "Font={\"Arial\" 12 0 0 0 0 0 0}");
    // A lookup is not a use. A caller that wants to keep the element has to call Acquire, or the
    // next ReleaseUnused removes it.
    EXPECT_EQ(arial->GetUseCount(), 0);
    EXPECT_EQ(renderer.Find(font_def_c("ARIAL", 12)), arial);
    EXPECT_EQ(renderer.Find(font_def_c("arial", 12)), arial);
    EXPECT_EQ(renderer.CountCalls("CreateFont"), 1u);
    EXPECT_EQ(arial->GetUseCount(), 0);

    // New keys are appended at the tail.
    font_c* courier = renderer.Find(font_def_c("Courier", 12));
    font_c* bigger = renderer.Find(font_def_c("Arial", 14));
    // The renderer contains one cache per element kind with equal member names, so the class name
    // before GetElements picks the font cache.
    const node_list_c<font_c>& fonts = renderer.font_cache_c::GetElements();
    ASSERT_EQ(fonts.GetCount(), 3u);
    EXPECT_EQ(fonts.At(0), arial);
    EXPECT_EQ(fonts.At(1), courier);
    EXPECT_EQ(fonts.At(2), bigger);
    // Index 2 is the third creation. The two lookups that differed only in case made no call, so
    // Arial 12, Courier and Arial 14 are the whole list.
    EXPECT_EQ(renderer.GetCalls("CreateFont")[2].arguments, "\"Font={\"Arial\" 14 0 0 0 0 0 0}\"");
}

// Both renderers hold a font with the same key, so the foreign font can be told apart only by its
// address, not by its name.
TEST(CacheTest, AcquireAndReleaseCountUsesOfOwnElementsOnly)
{
    recording_renderer_c renderer;
    recording_renderer_c other;
    font_c* font = renderer.Find(font_def_c("Arial", 12));
    font_c* foreign = other.Find(font_def_c("Arial", 12));

    EXPECT_EQ(renderer.Acquire(font), font);
    EXPECT_EQ(renderer.Acquire(font), font);
    EXPECT_EQ(font->GetUseCount(), 2);
    renderer.Release(font);
    EXPECT_EQ(font->GetUseCount(), 1);

    // An element of another cache is refused with null, and releasing it here must not touch the
    // count its own cache keeps.
    EXPECT_EQ(renderer.Acquire(foreign), nullptr);
    renderer.Release(foreign);
    EXPECT_EQ(foreign->GetUseCount(), 0);
    // A bare nullptr fits the pointer type of each cache, so the qualified name is needed to
    // choose one.
    EXPECT_EQ(renderer.font_cache_c::Acquire(nullptr), nullptr);
    renderer.font_cache_c::Release(nullptr);
}

// Covers the ways a count can fail to be above zero: never acquired, released below zero, and
// acquired then released. The one element with a count of 1 stays.
TEST(CacheTest, ReleaseUnusedDeletesElementsWithoutHolders)
{
    recording_renderer_c renderer;
    font_c* kept = renderer.Acquire(renderer.Find(font_def_c("Kept", 10)));
    renderer.Find(font_def_c("Unused", 10));
    font_c* negative = renderer.Find(font_def_c("Negative", 10));
    // Released without a matching Acquire, so the count goes from 0 to -1. It is not held at 0,
    // and ReleaseUnused must treat negative counts as unused too.
    renderer.Release(negative);
    EXPECT_EQ(negative->GetUseCount(), -1);
    font_c* released = renderer.Acquire(renderer.Find(font_def_c("Released", 10)));
    renderer.Release(released);

    renderer.font_cache_c::ReleaseUnused();
    // A reference to the live list, so the checks further down see later removals without fetching
    // it again.
    const node_list_c<font_c>& fonts = renderer.font_cache_c::GetElements();
    ASSERT_EQ(fonts.GetCount(), 1u);
    EXPECT_EQ(fonts.GetHead(), kept);
    EXPECT_EQ(kept->GetUseCount(), 1);

    // Another cache's release leaves the fonts alone.
    renderer.Release(kept);
    renderer.texture_cache_c::ReleaseUnused();
    renderer.geometry_cache_c::ReleaseUnused();
    EXPECT_EQ(fonts.GetCount(), 1u);
    renderer.font_cache_c::ReleaseUnused();
    EXPECT_TRUE(fonts.IsEmpty());
}

// The one valid font goes in first, so the final count of 1 shows both that the failures added
// nothing and that they removed nothing.
TEST(CacheTest, AFailingFactoryLeavesTheCacheUnchanged)
{
    recording_renderer_c renderer;
    renderer.Find(font_def_c("Arial", 12));
    // EXPECT_THROW cannot look at the message, so the exception is caught by hand. FAIL also
    // leaves the test, which keeps a missing exception from going unnoticed.
    try
    {
        renderer.Find(font_def_c("Arial", 0));
        FAIL() << "no exception";
    }
    catch (const d3d_error_c& _error)
    {
        EXPECT_STREQ(_error.what(), "Invalid font definition!");
    }
    EXPECT_THROW(renderer.Find(font_def_c("Arial", -3)), d3d_error_c);
    EXPECT_THROW(renderer.Find(font_def_c("Arial", kNaN)), d3d_error_c);
    EXPECT_EQ(renderer.font_cache_c::GetElements().GetCount(), 1u);

    EXPECT_THROW(renderer.Find(texture_def_c()), d3d_error_c);
    EXPECT_TRUE(renderer.texture_cache_c::GetElements().IsEmpty());
}

// Each kind of element reports its own figure: bytes of vertex data for geometries, texels for
// textures and zero for fonts.
TEST(CacheTest, TotalsSumTheElementFigures)
{
    recording_renderer_c renderer;
    EXPECT_EQ(renderer.geometry_cache_c::GetTotal(), 0u);
    EXPECT_EQ(renderer.texture_cache_c::GetTotal(), 0u);
    EXPECT_EQ(renderer.font_cache_c::GetTotal(), 0u);

    renderer.Find(Quad("a"));
    renderer.Find(Triangles("b", {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {{0, 1, 2}}));
    // Four vertices of the quad and three of the triangle make 7 * 68 = 476. The indices are not
    // part of the figure.
    EXPECT_EQ(renderer.geometry_cache_c::GetTotal(), 7u * 68u);
    renderer.Find(FlareTexture(8));
    renderer.Find(FlareTexture(16));
    // One unit per texel: 8 * 8 = 64 and 16 * 16 = 256.
    EXPECT_EQ(renderer.texture_cache_c::GetTotal(), 64u + 256u);
    renderer.Find(font_def_c("Arial", 12));
    EXPECT_EQ(renderer.font_cache_c::GetTotal(), 0u);
}

TEST(CacheTest, EmptyCachesPrintTheirTitlesOnly)
{
    recording_renderer_c renderer;
    EXPECT_EQ(Statistics(renderer), "Geometry Cache: 0 KB, 0 element(s)\n\n"
                                    "Texture Cache: 0 KB, 0 element(s)\n\n"
                                    "Font Cache: 0 KB, 0 element(s)\n");
    // Printing is recorded as one call of the renderer; the printing of the separate caches adds
    // no entries.
    EXPECT_EQ(renderer.GetCallNames(), std::vector<std::string>{"PrintStatistics"});
}

// The hits printed are the use counts at that moment, so the number of Acquire and Release calls
// below decides the expected text.
TEST(CacheTest, StatisticsListEveryElementWithItsHits)
{
    recording_renderer_c renderer;
    // 31 vertices of 68 bytes: 2108 bytes, 2 KB.
    std::vector<vertex_c> vertices;
    for (int i = 0; i < 31; ++i)
        vertices.push_back(At(static_cast<float>(i), 0, 0));
    const geometry_def_c strip = Triangles("Strip", vertices, {{0, 1, 2}});
    // Three Acquire calls in total give the 3 hits expected below.
    geometry_c* geometry = renderer.Acquire(renderer.Find(strip));
    renderer.Acquire(geometry);
    renderer.Acquire(geometry);

    texture_c* flare = renderer.Acquire(renderer.Find(FlareTexture(64)));
    ASSERT_NE(flare, nullptr);
    flare_image_desc_c plain;
    texture_c* small = renderer.Find(texture_def_c(plain, 8));
    // This flare was not acquired, so its count becomes -1 and must be printed as a negative
    // number.
    renderer.Release(small);

    renderer.Find(font_def_c("Arial", 12));

    string_c flare_key;
    FlareTexture(64).ToString(flare_key);
    string_c small_key;
    texture_def_c(plain, 8).ToString(small_key);
    // Sizes are cut to whole KB. The large flare has 64 * 64 = 4096 texels, so 4 KB; the small one
    // has 64, so 0 KB; their sum of 4160 still prints as 4 KB. Elements come in the order they
    // were created.
    const std::string expected = std::string("Geometry Cache: 2 KB, 1 element(s)\n") +
                                 strip.ToString().c_str() +
                                 ", 2 KB, 3 hit(s)\n\n"
                                 "Texture Cache: 4 KB, 2 element(s)\n" +
                                 flare_key.c_str() + ", 64x64x24, 4 KB, 1 hit(s)\n" + small_key.c_str() +
                                 ", 8x8x24, 0 KB, -1 hit(s)\n\n"
                                 "Font Cache: 0 KB, 1 element(s)\n"
                                 "Font={\"Arial\" 12 0 0 0 0 0 0}, 0 KB, 0 hit(s)\n";
    EXPECT_EQ(Statistics(renderer), expected);

    // Printed alone, a cache ends with a single newline. The blank line between caches belongs to
    // the renderer's combined output.
    std::ostringstream one;
    renderer.texture_cache_c::PrintStatistics(one);
    EXPECT_EQ(one.str(), std::string("Texture Cache: 4 KB, 2 element(s)\n") + flare_key.c_str() +
                             ", 64x64x24, 4 KB, 1 hit(s)\n" + small_key.c_str() +
                             ", 8x8x24, 0 KB, -1 hit(s)\n");
}

// Holders keep plain pointers, so Prepare must refresh the same object instead of replacing it in
// the list. The factory runs again under the same name and the result is assigned to the existing
// texture, whose address and use count stay.
TEST(CacheTest, PrepareRebuildsATextureInPlace)
{
    recording_renderer_c renderer;
    // The cast relies on the recording renderer making its textures as recording_texture_c, which
    // adds the assign and upload counters.
    auto* texture = static_cast<recording_texture_c*>(renderer.Acquire(renderer.Find(FlareTexture(8))));
    ASSERT_NE(texture, nullptr);
    renderer.Acquire(texture);
    const std::string name = texture->GetName().c_str();

    renderer.Prepare(texture);
    EXPECT_EQ(renderer.CountCalls("CreateTexture"), 2u);
    EXPECT_EQ(renderer.GetCalls("CreateTexture")[1].arguments, "\"" + name + "\"");
    EXPECT_EQ(texture->GetAssignCount(), 1u);
    // One upload from the first creation and one from the rebuild.
    EXPECT_EQ(texture->GetUploadCount(), 2u);
    // Still the two uses acquired above: the assignment must not carry over the use count of the
    // rebuilt texture.
    EXPECT_EQ(texture->GetUseCount(), 2);
    EXPECT_STREQ(texture->GetName().c_str(), name.c_str());
    EXPECT_EQ(texture->GetWidth(), 8);
    ASSERT_EQ(renderer.texture_cache_c::GetElements().GetCount(), 1u);
    EXPECT_EQ(renderer.texture_cache_c::GetElements().GetHead(), texture);

    // A texture of another cache, or none, is left alone.
    recording_renderer_c other;
    texture_c* foreign = other.Find(FlareTexture(8));
    renderer.Prepare(foreign);
    renderer.Prepare(nullptr);
    EXPECT_EQ(renderer.CountCalls("CreateTexture"), 2u);
    EXPECT_EQ(other.CountCalls("CreateTexture"), 1u);
}

// ---- The geometry factory's contract ------------------------------------------------------------

TEST(GeometryFactoryTest, RejectsANonIntegralDefinition)
{
    recording_renderer_c renderer;
    // Index 7 points past the three vertices.
    const geometry_def_c broken = Triangles("broken", {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {{0, 1, 7}});
    try
    {
        renderer.Find(broken);
        FAIL() << "no exception";
    }
    catch (const d3d_error_c& _error)
    {
        EXPECT_STREQ(_error.what(), "Non integral geometry!");
    }
    EXPECT_TRUE(renderer.geometry_cache_c::GetElements().IsEmpty());
}

TEST(GeometryFactoryTest, WeldsBeforeBuilding)
{
    recording_renderer_c renderer;
    // Vertex 2 repeats vertex 0.
    geometry_def_c definition =
        Triangles("welded", {At(0, 0, 0), At(1, 0, 0), At(0, 0, 0), At(0, 1, 0)}, {{0, 1, 3}, {2, 3, 1}});
    // Switched on by hand, as Triangles leaves it alone. Welding merges vertex 2 into vertex 0, so
    // four vertices become three.
    definition.needsWelding = true;
    geometry_c* geometry = renderer.Find(definition);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->GetDefinition().GetVertexCount(), 3u);
    // The flag is cleared in the stored definition once the work is done.
    EXPECT_FALSE(geometry->GetDefinition().needsWelding);
    // The sets are shared, so the caller's definition sees the welded vertices too.
    EXPECT_EQ(definition.GetVertexCount(), 3u);
    EXPECT_EQ(geometry->GetMemorySize(), 3u * 68u);
}

// Device limits for one run and the error they should cause when a quad is built.
struct limit_case_s
{
    const char* name;
    std::uint32_t max_primitives, max_vertices;
    const char* error; // null when the geometry is built
};

class GeometryLimitTest : public testing::TestWithParam<limit_case_s>
{
};

// The limits belong to the renderer and are read when the factory runs, so they must be set before
// Find.
TEST_P(GeometryLimitTest, ChecksTheDeviceLimits)
{
    const limit_case_s& c = GetParam();
    recording_renderer_c renderer;
    renderer.maxPrimitiveCount = c.max_primitives;
    renderer.maxVertexCount = c.max_vertices;
    // Two triangles on four vertices.
    if (!c.error)
    {
        EXPECT_NE(renderer.Find(Quad("quad")), nullptr);
        return;
    }
    try
    {
        renderer.Find(Quad("quad"));
        FAIL() << "no exception";
    }
    catch (const d3d_error_c& _error)
    {
        EXPECT_STREQ(_error.what(), c.error);
    }
    EXPECT_TRUE(renderer.geometry_cache_c::GetElements().IsEmpty());
}

// Limits are inclusive: two triangles pass with a limit of 2 and fail with 1. When both are
// exceeded, the primitive count is reported, which fixes the order of the two checks.
INSTANTIATE_TEST_SUITE_P(
    Limits, GeometryLimitTest,
    testing::Values(limit_case_s{"AtTheLimits", 2, 4, nullptr},
                    limit_case_s{"TooManyPrimitives", 1, 4, "Maximum primitive count exceeded!"},
                    limit_case_s{"TooManyVertices", 2, 3, "Maximum vertex count exceeded!"},
                    limit_case_s{"PrimitivesComeFirst", 1, 3, "Maximum primitive count exceeded!"}),
    [](const testing::TestParamInfo<limit_case_s>& _info) { return std::string(_info.param.name); });

// The key is made of the name, without regard to case, and the format. A definition with other
// vertices therefore returns the geometry built first, with its old data.
TEST(GeometryFactoryTest, SharedByKeyAndUpdatedOnlyInItsFormat)
{
    recording_renderer_c renderer;
    geometry_c* first = renderer.Find(Quad("quad"));
    // The vertex data take no part in the key.
    EXPECT_EQ(renderer.Find(Triangles("QUAD", {At(5, 5, 5), At(6, 5, 5), At(5, 6, 5)}, {{0, 1, 2}})), first);
    EXPECT_EQ(renderer.CountCalls("CreateGeometry"), 1u);

    auto* geometry = static_cast<recording_geometry_c*>(first);
    geometry->Refresh();
    // Refresh counts as the first update, so building the geometry did not count as one.
    EXPECT_EQ(geometry->GetUpdateCount(), 1u);
    geometry_def_c other = Quad("quad");
    // Only the fourth argument differs from the format that Triangles sets, which is enough for
    // Update to throw before the update is counted.
    other.format = vertex_format_c(true, 0, 0, true, false, 0);
    EXPECT_THROW(geometry->Update(other), std::invalid_argument);
    EXPECT_EQ(geometry->GetUpdateCount(), 1u);
}

// ---- Texture factory -------------------------------------------------------------------------

TEST(TextureFactoryTest, ChecksTheImageFormatOfTheKind)
{
    // Must be alive during the lookups below, since the files are served from its memory.
    image_files_c files;
    files.Add("grey.bmp", PatternImage(12, 2, FORMAT_GREY));
    files.Add("colour.bmp", PatternImage(12, 2, FORMAT_BGR));

    recording_renderer_c renderer;
    // Every kind converts its image to the format it needs, so each of these is accepted.
    const texture_def_c accepted[] = {texture_def_c(TEXTURE_IMAGE, "grey.bmp", false, false),
                                      texture_def_c(TEXTURE_ALPHA, "colour.bmp", false, false),
                                      texture_def_c(TEXTURE_BUMP, "colour.bmp", false, false),
                                      texture_def_c(TEXTURE_CUBE, "grey.bmp", false, false),
                                      texture_def_c(TEXTURE_CUBE, "colour.bmp", true, false),
                                      FlareTexture(4)};
    // Six definitions with six different keys, so each lookup runs the factory and leaves one
    // element in the cache.
    for (const texture_def_c& definition : accepted)
    {
        string_c key;
        SCOPED_TRACE(definition.ToString(key).c_str());
        auto* texture = static_cast<recording_texture_c*>(renderer.Find(definition));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetImageFormat(), texture->GetImage().GetFormat());
        EXPECT_EQ(texture->IsCube(), definition.GetType() == TEXTURE_CUBE);
    }
    // This key was already built in the loop, so the lookup returns the cached cube and adds
    // nothing.
    auto* cube = static_cast<recording_texture_c*>(
        renderer.Find(texture_def_c(TEXTURE_CUBE, "colour.bmp", true, false)));
    EXPECT_EQ(cube->GetWidth(), 2);
    EXPECT_EQ(cube->GetHeight(), 2);
    // The image of 12 by 2 pixels is split into six faces of 2 by 2, and 6 * 4 = 24 texels.
    EXPECT_EQ(cube->GetTexelCount(), 24u);

    // No image at all, or a flare too large to paint.
    const texture_def_c rejected[] = {texture_def_c(), texture_def_c(nullptr, false, false),
                                      texture_def_c(flare_image_desc_c(), 0),
                                      texture_def_c(flare_image_desc_c(), 0x7FFFFFFF)};
    for (const texture_def_c& definition : rejected)
    {
        try
        {
            renderer.Find(definition);
            // Unlike FAIL, this does not leave the test, so the remaining definitions are still
            // tried.
            ADD_FAILURE() << "no exception";
        }
        catch (const d3d_error_c& _error)
        {
            EXPECT_STREQ(_error.what(), "Invalid texture image!");
        }
    }
    // File errors pass as they are.
    EXPECT_THROW(renderer.Find(texture_def_c("missing.bmp", false, false)), file_error_c);
    // The six accepted textures remain; the repeated cube, the four rejected definitions and the
    // missing file added none.
    EXPECT_EQ(renderer.texture_cache_c::GetElements().GetCount(), 6u);
}

// ---- The recording renderer's call texts -------------------------------------------------------

TEST(RecordingRendererTest, RecordsEveryOperationWithItsArguments)
{
    recording_renderer_c renderer;
    // Plain ints stand in for engine objects. Their distinct addresses are what the recorder
    // stores; the pointers must not be dereferenced, as no such objects exist behind them.
    int scene = 0, camera = 0, light_a = 0, light_b = 0, object = 0, bone = 0;
    auto* scene_ptr = reinterpret_cast<scene_c*>(&scene);
    auto* camera_ptr = reinterpret_cast<camera_c*>(&camera);
    std::vector<light_c*> lights = {reinterpret_cast<light_c*>(&light_a),
                                    reinterpret_cast<light_c*>(&light_b)};
    auto* object_ptr = reinterpret_cast<geom_object_c*>(&object);
    std::vector<bone_c*> bones = {reinterpret_cast<bone_c*>(&bone), nullptr};
    matrix4x3_c matrix;
    matrix.SetIdentity();
    // A value outside the identity shows the order of the matrix text: four rows of three numbers,
    // with row 3 printed last as 2.5 0 0.
    matrix.m[3][0] = 2.5f;
    const bound_box_c box(vector3_c{-1, -2, -3}, vector3_c{1, 2, 3});
    image_c capture;

    renderer.BeginScene();
    renderer.Clear({0, 0, 0}, 0, true, true, true, false);
    renderer.BeginSceneDraw(scene_ptr, camera_ptr, lights, nullptr);
    renderer.BeginMeshObject(object_ptr, bones, true);
    renderer.DrawMesh(3, nullptr, 0.25f);
    renderer.ResetPendingMesh();
    renderer.DrawShadow(object_ptr, {0.5f, 0.5f, 0.5f}, 0.75f);
    renderer.DrawBoundingBox(box, {0.5f, 0.75f, 0.75f}, 0.75f, matrix);
    renderer.EndSceneDraw();
    renderer.ShadeShadows({0.1f, 0.2f, 0.3f}, 0.5f);
    renderer.BlurGlow(2);
    renderer.DrawBackground(nullptr, 0, false, false);
    renderer.DrawScreenEffect(-1, 0.5f, 1, 2, 3);
    renderer.SetGammaRamp(std::vector<vector3_c>(256));
    renderer.CaptureScreen(capture);
    renderer.EndScene();
    renderer.Present();

    // Must follow the order of the calls above, as entries are compared by index. Pointers appear
    // as object or null, so the text does not depend on addresses, and the gamma ramp is recorded
    // by its number of entries.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"BeginScene", ""},
        {"Clear", "(0, 0, 0), 0, true, true, true, false"},
        {"BeginSceneDraw", "object, object, [object, object], null"},
        {"BeginMeshObject", "object, [object, null], true"},
        {"DrawMesh", "3, null, 0.25"},
        {"ResetPendingMesh", ""},
        {"DrawShadow", "object, (0.5, 0.5, 0.5), 0.75"},
        {"DrawBoundingBox", "(-1, -2, -3), (1, 2, 3), (0.5, 0.75, 0.75), 0.75, [1 0 0 0 1 0 0 0 1 2.5 0 0]"},
        {"EndSceneDraw", ""},
        {"ShadeShadows", "(0.1, 0.2, 0.3), 0.5"},
        {"BlurGlow", "2"},
        {"DrawBackground", "null, 0, false, false"},
        {"DrawScreenEffect", "-1, 0.5, 1, 2, 3"},
        {"SetGammaRamp", "256"},
        {"CaptureScreen", "object"},
        {"EndScene", ""},
        {"Present", ""},
    };
    ASSERT_EQ(renderer.GetCalls().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(renderer.GetCalls()[i].name, expected[i].first);
        EXPECT_EQ(renderer.GetCalls()[i].arguments, expected[i].second) << expected[i].first;
    }
    // The texts cannot tell one object from another, so the addresses are checked as well. Lists
    // are flattened in argument order, and null arguments keep their place, like the last one of
    // BeginSceneDraw.
    const std::vector<const void*> scene_objects = {&scene, &camera, &light_a, &light_b, nullptr};
    EXPECT_EQ(renderer.GetCalls()[2].objects, scene_objects);
    const std::vector<const void*> mesh_objects = {&object, &bone, nullptr};
    EXPECT_EQ(renderer.GetCalls()[3].objects, mesh_objects);
    EXPECT_EQ(renderer.CountCalls("DrawMesh"), 1u);
    EXPECT_EQ(renderer.GetCalls("Present").size(), 1u);
    renderer.ClearCalls();
    EXPECT_TRUE(renderer.GetCalls().empty());
}

// ---- CopyStringBounded ----------------------------------------------------------------------

TEST(CopyStringBoundedTest, CopiesAtMostTheCountAndAlwaysTerminates)
{
    // The count leaves out the terminator, so a destination needs room for count + 1 characters
    // when the source is long enough.
    struct copy_case_s
    {
        const char* source;
        std::size_t count;
        const char* expected;
    };
    // A count of 31 is larger than the buffer of 8, which works because copying stops at the end
    // of the source. A null source gives an empty string.
    const copy_case_s cases[] = {{"Arial", 31, "Arial"}, {"Arial", 5, "Arial"},
                                 {"Arial", 3, "Ari"},    {"", 4, ""},
                                 {nullptr, 4, ""},       {"A", 1, "A"}};
    for (const copy_case_s& c : cases)
    {
        char buffer[8];
        // Filled with a marker so that a write past the terminator shows, such as the zero padding
        // that strncpy would add.
        std::fill(std::begin(buffer), std::end(buffer), '#');
        EXPECT_EQ(CopyStringBounded(buffer, c.source, c.count), buffer);
        EXPECT_STREQ(buffer, c.expected);
        // Nothing is written past the terminator.
        EXPECT_EQ(buffer[std::strlen(c.expected) + 1], '#');
    }

    // Longer than the count, so the copy is cut at 31 letters and the terminator takes the last of
    // the 32 places.
    const std::string face(40, 'F');
    char face_name[32];
    CopyStringBounded(face_name, face.c_str(), 31);
    EXPECT_EQ(std::string(face_name), std::string(31, 'F'));
}

} // namespace
