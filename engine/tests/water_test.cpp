/*
 * Exercises the water object from its setters and script keywords to its grid, ray tests, drawing
 * and file chunk. A geography image and an extent are turned into a grid of coloured vertices by
 * BuildMesh, which works only while the mesh flag is set; setters raise that flag, the chunk
 * reader does not. Ray tests use the transform, so UpdateTransform has to follow a move before the
 * ray is cast. A recording renderer stands behind the objects, keeps the draw calls as text and
 * owns the texture and geometry caches whose use counts several tests check. Expected grids,
 * bounds and bytes are worked out by hand from small images.
 */
#include "engine/water.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/maths.h"
#include "base/script.h"
#include "engine/engine_object.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/mesh_test_support.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_map.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// A grey image of the given rows, one string per row, '#' for water (255) and '.' for land (0).
image_c Geography(const std::vector<std::string>& _rows)
{
    // The first string sets the width, so there must be at least one row and no later row may be
    // longer. Pixels are addressed through RowBytes because a stored row can be wider than the
    // image.
    image_c image;
    image.Create(static_cast<int>(_rows[0].size()), static_cast<int>(_rows.size()), FORMAT_GREY);
    for (std::size_t row = 0; row < _rows.size(); ++row)
        for (std::size_t column = 0; column < _rows[row].size(); ++column)
            image.GetPixels()[row * image.RowBytes() + column] = _rows[row][column] == '#' ? 255 : 0;
    return image;
}

// A filled image of any format.
image_c Filled(int _width, int _height, format_e _format, std::uint32_t _colour)
{
    image_c image;
    image.Create(_width, _height, _format);
    image.Fill(_colour);
    return image;
}

// Needs a mesh, so callers run BuildMesh first and check GetMesh. Even an image without any water
// yields a primitive set, only an empty one.
const triangle_set_c& Grid(const water_c& _water)
{
    const auto* set =
        dynamic_cast<const triangle_set_c*>(_water.GetMesh()->GetDefinition().primitiveSets.at(0).Get());
    EXPECT_NE(set, nullptr);
    return *set;
}

std::uint32_t Alpha(const vertex_c& _vertex)
{
    // The colour is unsigned, so the shift brings in zeros and leaves the top byte as 0 to 255.
    return _vertex.color >> 24;
}

// The number in a definition name "<name> (<number>)".
int BuildNumber(const std::string& _definition_name, const std::string& _object_name)
{
    // Stays -1 if the name does not match, and the expectation reports the name. The object name
    // becomes part of the scan pattern, so it must not contain a percent sign.
    int number = -1;
    const std::string pattern = _object_name + " (%d)";
    EXPECT_EQ(std::sscanf(_definition_name.c_str(), pattern.c_str(), &number), 1) << _definition_name;
    return number;
}

// A water object of extent _extent over the image, at the origin, transform updated.
std::unique_ptr<water_c> Pond(renderer_c& _renderer, const std::vector<std::string>& _rows, float _extent,
                              float _border = 0.05f)
{
    // The water keeps a plain pointer to the renderer, so tests declare the renderer first and it
    // is destroyed last. The mesh is not built here; setting the image only flags it, and each
    // test decides when to build.
    auto water = std::make_unique<water_c>("Pond", &_renderer);
    water->SetExtent(_extent);
    water->SetBorder(_border);
    water->SetGeographyMap(Geography(_rows));
    water->UpdateTransform(nullptr);
    return water;
}

// Image files in memory and a renderer whose texture cache loads them.
struct files_c
{
    files_c()
    {
        files.Add("sky.bmp", Filled(12, 2, FORMAT_BGR, 0x336699));
        files.Add("c0.bmp", Filled(2, 2, FORMAT_BGR, 0x102030));
        files.Add("c1.bmp", Filled(2, 2, FORMAT_BGR, 0x405060));
        files.Add("lake.bmp", Geography({"..#.", ".##.", "....", "...."}));
        files.Add("wide.bmp", Filled(300, 200, FORMAT_BGR, 0x808080));
        // Begins with the two letters of a bitmap but does not decode, so it tests a failing
        // decoder, not a missing file.
        files.AddBytes("broken.bmp", Bytes("BM this is no bitmap at all"));
        // Mixes tabs, blanks, both kinds of line end, empty lines, a repeated name and a last line
        // without a line end. Three names must come out of it.
        files.AddBytes("caustics.txt", Bytes("\t c0.bmp  \r\n\r\n   \n c1.bmp\t\nc0.bmp"));
    }

    // Gives the name a texture with this definition carries in the cache. Comparing names lets a
    // test check type, file and quality in one step.
    static std::string Key(texture_type_e _type, const char* _name, bool _hq)
    {
        string_c key;
        texture_def_c(_type, _name, true, _hq).ToString(key);
        return key.c_str();
    }

    image_files_c files;
    recording_renderer_c renderer;
};

// ---- State ---------------------------------------------------------------------------------------

TEST(WaterTest, StartsWithDefaultsAndNothingToDraw)
{
    view_c view;
    water_c water("Lake", &view.renderer);
    EXPECT_STREQ(water.GetName().c_str(), "Lake");
    // The same 23 is expected after Write has settled bounds and mesh, so neither of the two dirty
    // flags is part of it: a new object has nothing waiting to be rebuilt.
    EXPECT_EQ(water.GetFlags(), 23u);
    EXPECT_EQ(water.GetExtent(), 0.0f);
    EXPECT_EQ(water.GetBorder(), 0.05f);
    for (std::uint32_t wave = 0; wave < 3; ++wave)
    {
        EXPECT_EQ(water.GetWaveAmplitude(wave), 0.0f);
        EXPECT_EQ(water.GetWaveLength(wave), 1.0f);
        ExpectVectorNear(water.GetWaveVelocity(wave), {0, 0, 0}, "velocity", 0.0f);
    }
    EXPECT_EQ(water.GetCausticScale(), 0.0f);
    EXPECT_EQ(water.GetCausticIntensity(), 0.0f);
    EXPECT_FALSE(water.GetGeography().IsValid());
    EXPECT_EQ(water.GetMesh(), nullptr);
    EXPECT_EQ(water.GetReflectionMap(), nullptr);
    EXPECT_EQ(water.GetCausticMap(), nullptr);
    EXPECT_EQ(water.GetRenderer(), &view.renderer);
    ExpectMatrixNear(water.GetBoxMatrix(), Identity(), "box matrix", 0.0f);
    box_extent_c box;
    water.GetBoundingBox(box);
    // With no setter called, no bounds were ever asked for, and the box stays invalid. The coarse
    // ray test below then has nothing to hit.
    EXPECT_FALSE(box.IsValid());

    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
    water.UpdateTransform(nullptr);
    EXPECT_FALSE(water.Render(opaque, translucent, nullptr, &view.camera, 0.0f, 0, 0));
    float distance = 0.0f;
    vector3_c normal{0, 0, 0};
    EXPECT_FALSE(water.RayTest(distance, normal, {{0, 1, 0}, {0, -1, 0}}, 0, 0, FLT_MAX));
    EXPECT_TRUE(view.renderer.GetCalls().empty());
}

TEST(WaterTest, ChannelsAreTheWaveAndCausticValues)
{
    recording_renderer_c renderer;
    water_c water("Lake", &renderer);
    water.SetWaveAmplitude(1, 4.0f);
    water.SetWaveLength(2, 5.0f);
    water.SetWaveVelocity(1, {6, 7, 8});
    water.SetCausticScale(9.0f);
    water.SetCausticIntensity(0.5f);
    // The channels run in blocks: amplitudes from 132, lengths from 135, velocities from 138 with
    // three components per wave. The x velocity of wave 1 is therefore 138 + 1 * 3 = 141.
    const struct
    {
        std::uint32_t channel;
        float value;
    } expected[] = {{133, 4.0f}, {137, 5.0f}, {141, 6.0f}, {142, 7.0f},
                    {143, 8.0f}, {150, 9.0f}, {151, 0.5f}};
    for (const auto& entry : expected)
    {
        ASSERT_NE(water.GetChannel(entry.channel), nullptr) << entry.channel;
        EXPECT_EQ(*water.GetChannel(entry.channel), entry.value) << entry.channel;
    }
    // The scan starts below the water's own channels and runs past the last one, so the gap from
    // 147 to 149 must give null, as must the numbers around the blocks.
    for (std::uint32_t channel = 67; channel < 170; ++channel)
    {
        const bool animated = (channel >= 132 && channel <= 146) || channel == 150 || channel == 151;
        EXPECT_EQ(water.GetChannel(channel) != nullptr, animated) << channel;
    }
    EXPECT_EQ(water.GetChannel(null_object_c::CHANNEL_TRANSPARENCY), water.null_object_c::GetChannel(21));
    EXPECT_EQ(water.GetChannelCount(), 166u);

    // An envelope drives a wave value at the object's local time.
    water.AddEnvelope(LinearEnvelope(0.0f, 0.0f, 2.0f, 2.0f),
                      water.GetChannel(water_c::CHANNEL_WAVE_AMPLITUDE));
    water.SetStartTime(1.0f);
    // Started at 1 and animated at 2, the object has a local time of 1. The envelope rises from 0
    // at time 0 to 2 at time 2, so wave 0 gets an amplitude of 1.
    EXPECT_EQ(water.Animate(2.0f), 1.0f);
    EXPECT_EQ(water.GetTime(), 1.0f);
    EXPECT_FLOAT_EQ(water.GetWaveAmplitude(0), 1.0f);
}

TEST(WaterTest, SettersClampAndMarkTheirUpdates)
{
    recording_renderer_c renderer;
    water_c water("Lake", &renderer);
    // The extent changes both the box and the grid. The border only changes vertex colours, so it
    // marks the mesh alone; an amplitude only changes the height of the box, so it marks the
    // bounds alone.
    const std::uint32_t dirty = WATER_BOUNDS_DIRTY | WATER_MESH_DIRTY;

    water.SetExtent(-3.0f);
    EXPECT_EQ(water.GetExtent(), 0.0f);
    EXPECT_EQ(water.GetFlags() & dirty, dirty);
    // Clearing the flags before a setter is what proves that this setter raised them.
    water.RemoveFlags(dirty);
    water.SetBorder(0.7f);
    EXPECT_EQ(water.GetBorder(), 0.5f);
    // Adding 0u turns the enumerator into an unsigned number, the same type as the masked flags it
    // is compared with.
    EXPECT_EQ(water.GetFlags() & dirty, WATER_MESH_DIRTY + 0u);
    water.SetBorder(-1.0f);
    EXPECT_EQ(water.GetBorder(), 0.0f);
    // A NaN fails every comparison, so a clamp written the wrong way round would let it through;
    // the border must end at 0.
    water.SetBorder(NAN);
    EXPECT_EQ(water.GetBorder(), 0.0f);
    water.RemoveFlags(dirty);
    water.SetWaveAmplitude(1, -2.0f);
    EXPECT_EQ(water.GetWaveAmplitude(1), 0.0f);
    EXPECT_EQ(water.GetFlags() & dirty, WATER_BOUNDS_DIRTY + 0u);
    water.RemoveFlags(dirty);
    water.SetWaveLength(0, 0.0f);
    // The length is kept above zero, so it can be used as a divisor.
    EXPECT_EQ(water.GetWaveLength(0), FLT_EPSILON);
    water.SetCausticIntensity(2.0f);
    EXPECT_EQ(water.GetCausticIntensity(), 1.0f);
    water.SetCausticScale(-1.0f);
    EXPECT_EQ(water.GetCausticScale(), 0.0f);
    // Wave length, caustic scale and caustic intensity have left both flags clear: neither the
    // grid nor the box depends on them.
    EXPECT_EQ(water.GetFlags() & dirty, 0u);

    // Index 3 and above are ignored.
    water.SetWaveAmplitude(3, 5.0f);
    water.SetWaveLength(3, 5.0f);
    water.SetWaveVelocity(3, {5, 5, 5});
    EXPECT_EQ(water.GetFlags() & dirty, 0u);
    // Reading past the last wave gives 0 and does not touch memory behind the array.
    EXPECT_EQ(water.GetWaveAmplitude(3), 0.0f);
}

// ---- Keywords ------------------------------------------------------------------------------------

TEST(WaterParameterTest, KeywordTable)
{
    struct case_s
    {
        const char* line;
        float extent, border, amplitude[3], length[3], velocity1_y, scale, intensity;
    };
    const float e = FLT_EPSILON;
    // Each row holds the complete expected state, not just the value its keyword sets, so a
    // keyword that disturbs another value is caught as well. Keywords ignore case, the setters'
    // limits apply, and text that is no number reads as 0.
    const case_s cases[] = {
        {"Extent 12.5", 12.5f, 0.05f, {0, 0, 0}, {1, 1, 1}, 0, 0, 0},
        {"extent -4", 0, 0.05f, {0, 0, 0}, {1, 1, 1}, 0, 0, 0},
        {"Extent abc", 0, 0.05f, {0, 0, 0}, {1, 1, 1}, 0, 0, 0},
        {"BORDER 0.7", 0, 0.5f, {0, 0, 0}, {1, 1, 1}, 0, 0, 0},
        {"Border -1", 0, 0, {0, 0, 0}, {1, 1, 1}, 0, 0, 0},
        {"Border 0.2", 0, 0.2f, {0, 0, 0}, {1, 1, 1}, 0, 0, 0},
        {"WaveAmplitude -2 1 3", 0, 0.05f, {0, 1, 3}, {1, 1, 1}, 0, 0, 0},
        {"WaveLength 0 2 -1", 0, 0.05f, {0, 0, 0}, {e, 2, e}, 0, 0, 0},
        {"WaveVelocity {1 2 3} {4 5 6} {7 8 9}", 0, 0.05f, {0, 0, 0}, {1, 1, 1}, 5, 0, 0},
        {"CausticScale 0.25", 0, 0.05f, {0, 0, 0}, {1, 1, 1}, 0, 0.25f, 0},
        {"CausticScale -1", 0, 0.05f, {0, 0, 0}, {1, 1, 1}, 0, 0, 0},
        {"CausticIntensity 2", 0, 0.05f, {0, 0, 0}, {1, 1, 1}, 0, 0, 1},
        {"causticintensity 0.5", 0, 0.05f, {0, 0, 0}, {1, 1, 1}, 0, 0, 0.5f},
    };
    recording_renderer_c renderer;
    for (const case_s& test : cases)
    {
        // A fresh object for every line keeps one row's values out of the next.
        water_c water("Lake", &renderer);
        EXPECT_TRUE(water.ReadParameters(script_record_c(test.line))) << test.line;
        EXPECT_EQ(water.GetExtent(), test.extent) << test.line;
        EXPECT_EQ(water.GetBorder(), test.border) << test.line;
        for (std::uint32_t wave = 0; wave < 3; ++wave)
        {
            EXPECT_EQ(water.GetWaveAmplitude(wave), test.amplitude[wave]) << test.line;
            EXPECT_EQ(water.GetWaveLength(wave), test.length[wave]) << test.line;
        }
        EXPECT_EQ(water.GetWaveVelocity(1).y, test.velocity1_y) << test.line;
        EXPECT_EQ(water.GetCausticScale(), test.scale) << test.line;
        EXPECT_EQ(water.GetCausticIntensity(), test.intensity) << test.line;
    }

    water_c water("Lake", &renderer);
    EXPECT_TRUE(water.ReadParameters(script_record_c("WaveVelocity {1 2 3} {4 5 6} {7 8 9}")));
    ExpectVectorNear(water.GetWaveVelocity(0), {1, 2, 3}, "velocity 0", 0.0f);
    ExpectVectorNear(water.GetWaveVelocity(2), {7, 8, 9}, "velocity 2", 0.0f);
    // The item's own keywords come first.
    EXPECT_TRUE(water.ReadParameters(script_record_c("DepthTest 0")));
    EXPECT_EQ(water.GetFlags() & ITEM_DEPTH_TEST, 0u);
    // A keyword must match as a whole: Wave alone is not a prefix for the three wave keywords. An
    // unknown line returns false and does not throw, so it can be told apart from a known keyword
    // with a missing value.
    EXPECT_FALSE(water.ReadParameters(script_record_c("Wave 1")));
    EXPECT_FALSE(water.ReadParameters(script_record_c("size=3")));
}

TEST(WaterParameterTest, AMissingValueThrowsAfterTheValuesBeforeIt)
{
    recording_renderer_c renderer;
    for (const char* line :
         {"Extent", "Border", "GeographyMap", "WaveAmplitude 1 2", "WaveLength", "WaveVelocity {1 2 3}",
          "ReflectionMap HQ=1", "CausticMapList", "CausticScale", "CausticIntensity"})
    {
        water_c water("Lake", &renderer);
        // Written out as try and catch because the message is checked too, which EXPECT_THROW
        // cannot do.
        try
        {
            water.ReadParameters(script_record_c(line));
            ADD_FAILURE() << line << ": no error";
        }
        catch (const command_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Parameter not found!") << line;
        }
    }
    water_c water("Lake", &renderer);
    // Values are stored as they are read, with no rollback: after the exception waves 0 and 1 hold
    // 1 and 2, and wave 2 still has its default.
    EXPECT_THROW(water.ReadParameters(script_record_c("WaveAmplitude 1 2")), command_error_c);
    EXPECT_EQ(water.GetWaveAmplitude(0), 1.0f);
    EXPECT_EQ(water.GetWaveAmplitude(1), 2.0f);
    EXPECT_EQ(water.GetWaveAmplitude(2), 0.0f);
}

TEST(WaterParameterTest, GeographyMapLoadsGreyAndSquare)
{
    files_c files;
    water_c water("Lake", &files.renderer);
    // Clears the flag, so that finding it set afterwards proves the keyword asked for a rebuild.
    water.RemoveFlags(WATER_MESH_DIRTY);
    EXPECT_TRUE(water.ReadParameters(script_record_c("GeographyMap lake.bmp")));
    const image_c& lake = water.GetGeography();
    ASSERT_TRUE(lake.IsValid());
    EXPECT_EQ(lake.GetFormat(), FORMAT_GREY);
    EXPECT_EQ(lake.GetWidth(), 4);
    // The first row of the file is "..#.", so pixel 2 is water, and the second row ".##." starts
    // with land. This also shows that the rows come out of the bitmap from top to bottom.
    EXPECT_EQ(lake.GetPixels()[2], 255);
    EXPECT_EQ(lake.GetPixels()[1 * lake.RowBytes() + 0], 0);
    EXPECT_NE(water.GetFlags() & WATER_MESH_DIRTY, 0u);

    // A colour image of 300 x 200 becomes 200 x 200 grey and a grid of 201 x 201 places.
    EXPECT_TRUE(water.ReadParameters(script_record_c("GeographyMap wide.bmp")));
    // The shorter side wins: 300 x 200 becomes 200 x 200. The image is one even grey that counts
    // as water everywhere, so no place or cell is left out of the grid.
    EXPECT_EQ(water.GetGeography().GetWidth(), 200);
    EXPECT_EQ(water.GetGeography().GetHeight(), 200);
    EXPECT_EQ(water.GetGeography().GetFormat(), FORMAT_GREY);
    water.SetExtent(10.0f);
    water.BuildMesh();
    ASSERT_NE(water.GetMesh(), nullptr);
    EXPECT_EQ(Grid(water).vertices.size(), 201u * 201u);
    // The index list stores whole triangles, two for each cell, which makes 80000.
    EXPECT_EQ(Grid(water).indices.size(), 2u * 200u * 200u);

    // An image that is missing or does not decode fails and leaves the current one.
    EXPECT_THROW(water.ReadParameters(script_record_c("GeographyMap missing.bmp")), file_error_c);
    EXPECT_THROW(water.ReadParameters(script_record_c("GeographyMap broken.bmp")), file_error_c);
    EXPECT_EQ(water.GetGeography().GetWidth(), 200);
}

TEST(WaterParameterTest, ReflectionMapIsACubeOfTheImage)
{
    files_c files;
    water_c water("Lake", &files.renderer);
    EXPECT_TRUE(water.ReadParameters(script_record_c("ReflectionMap sky.bmp HQ=1")));
    auto* still = dynamic_cast<still_map_c*>(water.GetReflectionMap());
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->GetTexture(0.0f)->GetName().c_str(), files.Key(TEXTURE_CUBE, "sky.bmp", true));
    // HQ and HIGH_QUALITY are two spellings of one option, and the cache name shows that both take
    // effect.
    EXPECT_TRUE(water.ReadParameters(script_record_c("reflectionmap sky.bmp HIGH_QUALITY=0")));
    EXPECT_EQ(water.GetReflectionMap()->GetTexture(0.0f)->GetName().c_str(),
              files.Key(TEXTURE_CUBE, "sky.bmp", false));

    // A texture that fails leaves the map it had; a null name removes it.
    map_c* before = water.GetReflectionMap();
    EXPECT_THROW(water.ReadParameters(script_record_c("ReflectionMap missing.bmp")), file_error_c);
    // The very same map object must survive, so the new texture has to be obtained before the old
    // map is given up.
    EXPECT_EQ(water.GetReflectionMap(), before);
    water.SetReflectionMap(nullptr, false);
    EXPECT_EQ(water.GetReflectionMap(), nullptr);

    // Removing a map works without a texture source, but loading one needs the renderer's cache,
    // so a null renderer is an error as soon as a name is given.
    water_c without_renderer("Lake", nullptr);
    EXPECT_THROW(without_renderer.SetReflectionMap("sky.bmp", false), std::logic_error);
}

TEST(WaterParameterTest, CausticMapListReadsTheListFile)
{
    files_c files;
    const std::vector<string_c> list = ReadStringList("caustics.txt");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0].c_str(), "c0.bmp");
    EXPECT_STREQ(list[1].c_str(), "c1.bmp");
    EXPECT_STREQ(list[2].c_str(), "c0.bmp");
    EXPECT_THROW(ReadStringList("missing.txt"), file_error_c);
    // A line longer than a line buffer is kept whole, and so are the lines after it.
    const std::string long_name(1500, 'x');
    // A name of 1500 characters with a blank on each side: it must come out trimmed, in one piece,
    // and must not swallow the line after it.
    files.files.AddBytes("long.txt", Bytes(" " + long_name + " \nlast.bmp"));
    const std::vector<string_c> long_list = ReadStringList("long.txt");
    ASSERT_EQ(long_list.size(), 2u);
    EXPECT_EQ(std::string(long_list[0].c_str()), long_name);
    EXPECT_STREQ(long_list[1].c_str(), "last.bmp");

    water_c water("Lake", &files.renderer);
    EXPECT_TRUE(water.ReadParameters(script_record_c("CausticMapList caustics.txt")));
    auto* sequence = dynamic_cast<sequent_map_c*>(water.GetCausticMap());
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->GetFrameCount(), 3u);
    EXPECT_EQ(sequence->GetFrame(1)->GetName().c_str(), files.Key(TEXTURE_IMAGE, "c1.bmp", false));
    // Naming a file twice gives two frames but one cached texture, so both frames point to the
    // same object.
    EXPECT_EQ(sequence->GetFrame(0), sequence->GetFrame(2));
    // The list gave no options, so these are the defaults: 30 frames per second, looping, played
    // in one direction.
    EXPECT_EQ(sequence->GetFrameOffset(), 0);
    EXPECT_EQ(sequence->GetFramesPerSecond(), 30.0f);
    EXPECT_TRUE(sequence->IsLooping());
    EXPECT_FALSE(sequence->IsBidirectional());

    EXPECT_TRUE(water.ReadParameters(script_record_c("CausticMapList caustics.txt FPS=12 BIDI=1 HQ=1")));
    // Fetched again because the second list replaced the map; the earlier pointer must not be used
    // any more.
    sequence = dynamic_cast<sequent_map_c*>(water.GetCausticMap());
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetFramesPerSecond(), 12.0f);
    EXPECT_TRUE(sequence->IsBidirectional());
    EXPECT_EQ(sequence->GetFrame(0)->GetName().c_str(), files.Key(TEXTURE_IMAGE, "c0.bmp", true));
    EXPECT_TRUE(
        water.ReadParameters(script_record_c("CausticMapList caustics.txt BIDIRECTIONAL=0 HIGH_QUALITY=0")));
    EXPECT_FALSE(dynamic_cast<sequent_map_c*>(water.GetCausticMap())->IsBidirectional());

    // A list file that is missing fails; an empty list leaves no caustic map.
    EXPECT_THROW(water.ReadParameters(script_record_c("CausticMapList missing.txt")), file_error_c);
    water.SetCausticMapList({}, 30.0f, false, false);
    EXPECT_EQ(water.GetCausticMap(), nullptr);
    // The cache keeps unused textures, so a map that failed to give back its reference would show
    // here as a count above 0. The cache is named explicitly because the renderer also has a
    // geometry cache with elements of its own.
    for (texture_c* texture = files.renderer.texture_cache_c::GetElements().GetHead(); texture;
         texture = node_list_c<texture_c>::Next(texture))
        EXPECT_EQ(texture->GetUseCount(), 0) << texture->GetName().c_str();
}

// ---- The grid ------------------------------------------------------------------------------------

TEST(WaterMeshTest, OnePixelGivesFourPlacesAndOneCell)
{
    recording_renderer_c renderer;
    // The only wet pixel is row 1, column 2. Its corners are the places in rows 1 and 2, columns 2
    // and 3, and only these get vertices, numbered row by row.
    auto water = Pond(renderer, {"....", "..#.", "....", "...."}, 4.0f, 0.5f);
    // Each vertex takes a random grey from a shared generator. Starting from a known state here
    // and again before the comparison lets the loop draw the same numbers in the same order.
    SetRandomStateForTesting(12345);
    water->BuildMesh();
    ASSERT_NE(water->GetMesh(), nullptr);
    EXPECT_EQ(water->GetFlags() & WATER_MESH_DIRTY, 0u);

    // h = 2, step = 1: place (r, c) stands at x = c - 2, z = 2 - r; s = 1 / (0.5 x 4) = 0.5.
    const triangle_set_c& grid = Grid(*water);
    ASSERT_EQ(grid.vertices.size(), 4u);
    const vector3_c positions[] = {{0, 0, 1}, {1, 0, 1}, {0, 0, 0}, {1, 0, 0}};
    // Fades: (0, 1) f(1) = 0.5; (1, 1) f(1) f(1) = 0.25; (0, 0) 1; (1, 0) f(1) = 0.5.
    const float fades[] = {0.5f, 0.25f, 1.0f, 0.5f};
    // The alpha is 255 times the fade with the fraction cut off: 127.5 gives 127 and 63.75 gives
    // 63.
    const std::uint32_t alphas[] = {127, 63, 255, 127};
    SetRandomStateForTesting(12345);
    for (std::size_t i = 0; i < 4; ++i)
    {
        ExpectVectorNear(grid.vertices[i].position, positions[i], "position " + std::to_string(i), 0.0f);
        // The random grey is scaled by the same fade as the alpha, then multiplied by 0x010101 to
        // copy it into all three colour bytes.
        const std::uint32_t grey = static_cast<std::uint32_t>(RandomRange(0.0f, 255.0f) * fades[i]);
        EXPECT_EQ(grid.vertices[i].color, alphas[i] << 24 | grey * 0x010101u) << i;
        ExpectVectorNear(grid.vertices[i].normal, {0, 0, 0}, "normal", 0.0f);
    }
    ASSERT_EQ(grid.indices.size(), 2u);
    // Both triangles run the same way round: the cross product of the edges leaving their first
    // corner points along +y in either case. Reversing one would turn it away from the viewer.
    EXPECT_EQ(grid.indices[0], triangle_c(0, 1, 2));
    EXPECT_EQ(grid.indices[1], triangle_c(1, 3, 2));

    const geometry_def_c& definition = water->GetMesh()->GetDefinition();
    // Only position and colour are selected; the normals stay zero in the vertices and are not
    // part of the format.
    EXPECT_EQ(definition.format, vertex_format_c(true, 0, 0, false, true, 0));
    EXPECT_TRUE(definition.procedural);
    EXPECT_FALSE(definition.dynamic);
    EXPECT_STREQ(water->GetMesh()->GetName().c_str(), "Pond");
}

TEST(WaterMeshTest, PlacesJoinOnlyWhereAllFourCornersHaveAVertex)
{
    struct case_s
    {
        std::vector<std::string> rows;
        std::vector<vector3_c> positions;
        std::vector<triangle_c> triangles;
    };
    // Extent 2: h = 1, step 1 for two pixels a side.
    const case_s cases[] = {
        {{"#.", ".."}, {{-1, 0, 1}, {0, 0, 1}, {-1, 0, 0}, {0, 0, 0}}, {{0, 1, 2}, {1, 3, 2}}},
        {{"#.", ".#"},
         {{-1, 0, 1}, {0, 0, 1}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {1, 0, -1}},
         {{0, 1, 2}, {1, 3, 2}, {3, 4, 5}, {4, 6, 5}}},
        {{"##", "##"},
         {{-1, 0, 1},
          {0, 0, 1},
          {1, 0, 1},
          {-1, 0, 0},
          {0, 0, 0},
          {1, 0, 0},
          {-1, 0, -1},
          {0, 0, -1},
          {1, 0, -1}},
         {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}, {3, 4, 6}, {4, 7, 6}, {4, 5, 7}, {5, 8, 7}}},
        {{"..", ".."}, {}, {}},
    };
    recording_renderer_c renderer;
    for (const case_s& test : cases)
    {
        const std::string what = test.rows[0] + "/" + test.rows[1];
        auto water = Pond(renderer, test.rows, 2.0f);
        water->BuildMesh();
        ASSERT_NE(water->GetMesh(), nullptr) << what;
        const triangle_set_c& grid = Grid(*water);
        ASSERT_EQ(grid.vertices.size(), test.positions.size()) << what;
        for (std::size_t i = 0; i < test.positions.size(); ++i)
            ExpectVectorNear(grid.vertices[i].position, test.positions[i], what, 0.0f);
        ASSERT_EQ(grid.indices.size(), test.triangles.size()) << what;
        for (std::size_t i = 0; i < test.triangles.size(); ++i)
            EXPECT_EQ(grid.indices[i], test.triangles[i]) << what << " triangle " << i;
    }
}

TEST(WaterMeshTest, TheBorderFadesTheAlpha)
{
    recording_renderer_c renderer;
    const std::vector<std::string> wet = {"####", "####", "####", "####"};

    // With no border the rim must be opaque too, so the fade cannot simply be the distance to the
    // rim divided by the border width, which would be 0 by 0 there.
    auto sharp = Pond(renderer, wet, 4.0f, 0.0f);
    sharp->BuildMesh();
    for (const vertex_c& vertex : Grid(*sharp).vertices)
        EXPECT_EQ(Alpha(vertex), 255u);

    auto soft = Pond(renderer, wet, 4.0f, 0.5f);
    soft->BuildMesh();
    const triangle_set_c& grid = Grid(*soft);
    ASSERT_EQ(grid.vertices.size(), 25u);
    // Half the extent as border leaves no flat area: of the 5 x 5 places only the middle one,
    // index 12, reaches 255.
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_EQ(Alpha(grid.vertices[i]) == 255u, i == 12) << i;
    // The rim is fully transparent; place (1, 1) has f(1)^2 = 0.25.
    EXPECT_EQ(Alpha(grid.vertices[0]), 0u);
    EXPECT_EQ(grid.vertices[0].color & 0xFFFFFFu, 0u);
    EXPECT_EQ(Alpha(grid.vertices[6]), 63u);

    // A zero extent puts every vertex on the origin, fully opaque.
    auto point = Pond(renderer, wet, 0.0f, 0.25f);
    point->BuildMesh();
    for (const vertex_c& vertex : Grid(*point).vertices)
    {
        EXPECT_EQ(Alpha(vertex), 255u);
        ExpectVectorNear(vertex.position, {0, 0, 0}, "position", 0.0f);
    }
}

TEST(WaterMeshTest, EveryBuildIsANewCacheEntry)
{
    recording_renderer_c renderer;
    auto water = std::make_unique<water_c>("Lake", &renderer);
    water->SetExtent(4.0f);
    water->SetGeographyMap(Geography({"#"}));
    water->BuildMesh();
    ASSERT_NE(water->GetMesh(), nullptr);
    // The number in the name goes up with every build. A name used twice would make the cache hand
    // back the old geometry in place of the new grid.
    const std::string first = water->GetMesh()->GetGeometry()->GetDefinition().name.c_str();
    geometry_c* first_geometry = water->GetMesh()->GetGeometry();

    // Nothing flagged: nothing rebuilt.
    water->BuildMesh();
    EXPECT_EQ(water->GetMesh()->GetGeometry(), first_geometry);
    water->SetBorder(0.1f);
    water->BuildMesh();
    const std::string second = water->GetMesh()->GetGeometry()->GetDefinition().name.c_str();
    EXPECT_EQ(BuildNumber(second, "Lake"), BuildNumber(first, "Lake") + 1);
    // The replaced geometry is no longer used but stays in the cache, which is why the old pointer
    // can still be read and the cache counts two entries.
    EXPECT_EQ(first_geometry->GetUseCount(), 0);
    EXPECT_EQ(renderer.geometry_cache_c::GetElements().GetCount(), 2u);

    // An image that is not valid leaves no mesh.
    water->SetGeographyMap(image_c());
    water->BuildMesh();
    EXPECT_EQ(water->GetMesh(), nullptr);
    // The flag is cleared although nothing could be built, so an object without an image does not
    // try again at every call.
    EXPECT_EQ(water->GetFlags() & WATER_MESH_DIRTY, 0u);
}

TEST(WaterMeshTest, BoundsHalfHeightIsTheSumOfTheAmplitudes)
{
    recording_renderer_c renderer;
    water_c water("Lake", &renderer);
    water.SetExtent(10.0f);
    water.SetWaveAmplitude(0, 0.5f);
    water.SetWaveAmplitude(1, 0.25f);
    water.SetWaveAmplitude(2, 1.0f);
    // A long wave must not change the box; only the amplitudes count. All three crests may meet in
    // one point, so the half height is 0.5 + 0.25 + 1 = 1.75.
    water.SetWaveLength(0, 100.0f);
    box_extent_c box;
    water.GetBoundingBox(box);
    ExpectVectorNear(box.minimum, {-5, -1.75f, -5}, "minimum", 0.0f);
    ExpectVectorNear(box.maximum, {5, 1.75f, 5}, "maximum", 0.0f);
    EXPECT_EQ(water.GetFlags() & WATER_BOUNDS_DIRTY, 0u);
}

// ---- Ray tests -----------------------------------------------------------------------------------

TEST(WaterRayTest, PreciseTestsHitOnlyTheWetPixels)
{
    recording_renderer_c renderer;
    // Pixel (row 1, column 2) covers x in [0, 1], z in [0, 1].
    auto water = Pond(renderer, {"....", "..#.", "....", "...."}, 4.0f);
    struct case_s
    {
        vector3_c origin, direction;
        bool precise_hit, coarse_hit;
        float distance;
    };
    // Distances are in world units, not in multiples of the direction: with direction (0, 2, 0) a
    // start 3 below gives 3, not 1.5. The slanted ray drops 3 while moving 3 along x, from -2.5 to
    // 0.5, and travels the root of 18. The ray along the plane never crosses it, so only the box
    // is hit, at x = -2, 3 away from the start.
    const case_s cases[] = {
        {{0.5f, 5, 0.5f}, {0, -1, 0}, true, true, 5},                 // wet pixel from above
        {{0.5f, -3, 0.5f}, {0, 2, 0}, true, true, 3},                 // and from below
        {{-1.5f, 5, 1.5f}, {0, -1, 0}, false, true, 5},               // dry pixel: the box alone is hit
        {{3.0f, 5, 0.5f}, {0, -1, 0}, false, false, 0},               // beside the square
        {{0.5f, 5, 0.5f}, {0, 1, 0}, false, false, 0},                // pointing away
        {{-5, 0, 0.5f}, {1, 0, 0}, false, true, 3},                   // along the plane
        {{-2.5f, 3, 0.5f}, {1, -1, 0}, true, true, std::sqrt(18.0f)}, // slanted onto the wet pixel
    };
    for (const case_s& test : cases)
    {
        const std::string what = std::to_string(test.origin.x) + ", " + std::to_string(test.origin.y);
        // A precise test asks the plane and then the image; a coarse one is content with the box.
        // The water here has no waves, so its box is flat and both give the same distance.
        for (std::uint32_t precise : {1u, 0u})
        {
            float distance = -1.0f;
            vector3_c normal{0, 0, 0};
            const bool hit =
                water->RayTest(distance, normal, {test.origin, test.direction}, 0, precise, FLT_MAX);
            EXPECT_EQ(hit, precise ? test.precise_hit : test.coarse_hit) << what << " precise " << precise;
            if (!hit)
                continue;
            EXPECT_NEAR(distance, test.distance, 1e-5f) << what;
            // The normal points up even for the ray that comes from below; it is not turned toward
            // the origin of the ray.
            ExpectVectorNear(normal, {0, 1, 0}, what);
        }
    }

    // Too far, not ray-testable, or without a geography image.
    float distance = 0.0f;
    vector3_c normal{0, 0, 0};
    EXPECT_FALSE(water->RayTest(distance, normal, {{0.5f, 100, 0.5f}, {0, -1, 0}}, 0, 1, 10.0f));
    // The limit itself is included: the water lies exactly 100 away and is hit.
    EXPECT_TRUE(water->RayTest(distance, normal, {{0.5f, 100, 0.5f}, {0, -1, 0}}, 0, 1, 100.0f));
    water->RemoveFlags(ITEM_RAY_TESTABLE);
    EXPECT_FALSE(water->RayTest(distance, normal, {{0.5f, 5, 0.5f}, {0, -1, 0}}, 0, 0, FLT_MAX));
    water->AddFlags(ITEM_RAY_TESTABLE);
    water->SetGeographyMap(image_c());
    // Without an image no pixel can be wet, so the precise test misses, while the box from the
    // extent still answers the coarse one.
    EXPECT_FALSE(water->RayTest(distance, normal, {{0.5f, 5, 0.5f}, {0, -1, 0}}, 0, 1, FLT_MAX));
    EXPECT_TRUE(water->RayTest(distance, normal, {{0.5f, 5, 0.5f}, {0, -1, 0}}, 0, 0, FLT_MAX));
}

TEST(WaterRayTest, MovedTurnedAndStretchedWater)
{
    recording_renderer_c renderer;
    auto water = Pond(renderer, {"....", "..#.", "....", "...."}, 4.0f);

    // Stretched twice along x and moved: the wet pixel covers world x in [0, 2] + 10.
    water->SetScale({2, 1, 1});
    water->SetPosition({10, 0, 0});
    water->UpdateTransform(nullptr);
    float distance = 0.0f;
    vector3_c normal{0, 0, 0};
    // The ray meets the plane at world x = 11, which is local (11 - 10) / 2 = 0.5 and wet. The
    // distance must be measured in the world, not in the stretched local space. Starting two units
    // further left ends at x = 9, local -0.5, on land.
    ASSERT_TRUE(water->RayTest(distance, normal, {{8, 3, 0.5f}, {1, -1, 0}}, 0, 1, FLT_MAX));
    EXPECT_NEAR(distance, std::sqrt(18.0f), 1e-5f);
    ExpectVectorNear(normal, {0, 1, 0}, "stretched normal");
    EXPECT_FALSE(water->RayTest(distance, normal, {{6, 3, 0.5f}, {1, -1, 0}}, 0, 1, FLT_MAX));

    // Turned a quarter about z: the water stands upright and faces the local up axis in world space.
    water->SetScale({1, 1, 1});
    water->SetPosition({0, 0, 0});
    water->SetRotation({0, 0, 1.5707963f});
    water->UpdateTransform(nullptr);
    const matrix4x3_c& world = water->GetWorldMatrix();
    // Row 1 of the world matrix is the local y axis as seen in the world. It is used as the start
    // direction and as the expected normal, so the test does not depend on the sense of the
    // rotation.
    const vector3_c up{world[1][0], world[1][1], world[1][2]};
    const vector3_c wet = ApplyPoint(world, {0.5f, 0, 0.5f});
    // Starts 5 units off the middle of the wet pixel and looks straight back at it, so the
    // distance must come out as 5.
    ASSERT_TRUE(water->RayTest(
        distance, normal, {{wet.x + 5 * up.x, wet.y + 5 * up.y, wet.z + 5 * up.z}, {-up.x, -up.y, -up.z}}, 0,
        1, FLT_MAX));
    EXPECT_NEAR(distance, 5.0f, 1e-4f);
    ExpectVectorNear(normal, up, "turned normal");
}

// ---- The frame -----------------------------------------------------------------------------------

TEST(WaterFrameTest, RendersIntoTheTranslucentListAndDrawsThroughTheWaterPass)
{
    render_frame_c frame;
    auto water = Pond(frame.renderer, {"##", "##"}, 4.0f);
    water->SetPosition({0, 0, 10});
    // BuildMesh is not called by the test; the flagged mesh is settled on the way through the
    // frame.
    ASSERT_TRUE(frame.Render(*water));
    EXPECT_TRUE(frame.opaque.empty());
    ASSERT_EQ(frame.translucent.size(), 1u);
    EXPECT_EQ(frame.translucent[0], water.get());
    ExpectMatrixNear(water->GetBoxMatrix(), Product(water->GetWorldMatrix(), frame.camera.GetViewMatrix()),
                     "box matrix");
    EXPECT_EQ(water->GetBounds().GetClipCode(), 127u);

    water->SetStartTime(1.0f);
    // Started at 1 and animated at 3.5, so the local time handed to the water pass is 2.5.
    water->Animate(3.5f);
    // Drops whatever the earlier steps recorded, so the list holds the two draw calls and nothing
    // else.
    frame.renderer.ClearCalls();
    water->Draw(true);
    water->DrawBoundingBox();
    const std::vector<recorded_call_c>& calls = frame.renderer.GetCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "DrawWater");
    // The last argument tells whether the pass has to clip. At a distance of 10 the whole sheet is
    // in view, so it is false.
    EXPECT_EQ(calls[0].arguments, "object, 2.5, false");
    EXPECT_EQ(calls[0].objects.at(0), water.get());
    EXPECT_EQ(calls[1].name, "DrawBoundingBox");
    // Without waves the box is flat; its minimum height is the negated sum of no amplitudes.
    EXPECT_EQ(calls[1].arguments.substr(0, 43), "(-2, -0, -2), (2, 0, 2), (0.5, 0.75, 0.75),");

    // Near enough to cross the sides of the view, the pass clips.
    water->SetPosition({0, 0, 1});
    ASSERT_TRUE(frame.Render(*water));
    frame.renderer.ClearCalls();
    water->Draw(true);
    EXPECT_EQ(frame.renderer.GetCalls().at(0).arguments, "object, 2.5, true");
}

TEST(WaterFrameTest, NothingIsRenderedThatCannotBeSeen)
{
    render_frame_c frame;
    auto water = Pond(frame.renderer, {"##", "##"}, 4.0f);
    water->SetPosition({0, 0, 10});
    ASSERT_TRUE(frame.Render(*water));

    // A passed-in transparency of 1 hides the water completely, so it is not even put into a list.
    EXPECT_FALSE(frame.Render(*water, 1.0f));
    water->SetOwnTransparency(0.5f);
    EXPECT_TRUE(frame.Render(*water, 0.5f));
    // The two opacities are multiplied: half of one half is left, so the transparency is 1 - 0.5 *
    // 0.5 = 0.75, neither the sum nor the larger of the two.
    EXPECT_FLOAT_EQ(water->GetEffectiveTransparency(), 0.75f);
    water->SetOwnTransparency(0.0f);
    water->RemoveFlags(ITEM_DRAWN);
    EXPECT_FALSE(frame.Render(*water));
    water->AddFlags(ITEM_DRAWN);
    // The camera is at the origin looking along +z, so this places the water behind it.
    water->SetPosition({0, 0, -10});
    EXPECT_FALSE(frame.Render(*water));
    EXPECT_TRUE(frame.translucent.empty());

    // Without geography there is no mesh and nothing to render.
    water->SetPosition({0, 0, 10});
    water->SetGeographyMap(image_c());
    EXPECT_FALSE(frame.Render(*water));
}

TEST(WaterFrameTest, PrepareMapsRebuildsBothMapsAndCopiesStandAlone)
{
    files_c files;
    auto water = std::make_unique<water_c>("Lake", &files.renderer);
    water->SetExtent(8.0f);
    water->SetWaveVelocity(2, {1, 2, 3});
    water->SetGeographyMap(Geography({"#."}));
    water->SetReflectionMap("sky.bmp", false);
    water->SetCausticMapList({"c0.bmp", "c1.bmp"}, 10.0f, true, false);
    water->BuildMesh();
    auto* sky = static_cast<recording_texture_c*>(water->GetReflectionMap()->GetTexture(0.0f));
    auto* frame0 = static_cast<recording_texture_c*>(water->GetCausticMap()->GetTexture(0.0f));
    // Each first texture has been assigned once after this call, which shows that both the
    // reflection and the caustic map are reached.
    water->PrepareMaps();
    EXPECT_EQ(sky->GetAssignCount(), 1u);
    EXPECT_EQ(frame0->GetAssignCount(), 1u);

    std::unique_ptr<water_c> copy(water->Clone());
    EXPECT_EQ(copy->GetExtent(), 8.0f);
    ExpectVectorNear(copy->GetWaveVelocity(2), {1, 2, 3}, "velocity", 0.0f);
    // The image was given as 2 x 1 pixels and had been made square, hence a width of 1 in the
    // copy.
    EXPECT_EQ(copy->GetGeography().GetWidth(), 1);
    ASSERT_NE(copy->GetMesh(), nullptr);
    // A copy has its own mesh and map objects but shares the cached geometry and textures behind
    // them. Changing a map of one water therefore leaves the other alone, at no cost in texture
    // memory.
    EXPECT_NE(copy->GetMesh(), water->GetMesh());
    EXPECT_EQ(copy->GetMesh()->GetGeometry(), water->GetMesh()->GetGeometry());
    EXPECT_NE(copy->GetReflectionMap(), water->GetReflectionMap());
    EXPECT_EQ(copy->GetReflectionMap()->GetTexture(0.0f), sky);
    EXPECT_EQ(copy->GetCausticMap()->GetFrameCount(), 2u);
    // One use for each of the two waters. Destroying the original gives back exactly one, and the
    // copy must go on working with the rest.
    EXPECT_EQ(sky->GetUseCount(), 2);
    water.reset();
    EXPECT_EQ(sky->GetUseCount(), 1);
    EXPECT_EQ(copy->GetMesh()->GetGeometry()->GetUseCount(), 1);
}

// ---- The "WATR" chunk ----------------------------------------------------------------------------

// The fixed part of the body of a water named "ab" at the default transform with the given flags.
layout_c SmallBody(std::uint32_t _flags)
{
    layout_c body;
    ItemHeadLayout(body, "ab");
    body.F32(0); // transparency
    body.U32(_flags);
    body.F32(-1).F32(-0.75f).F32(-1).F32(1).F32(0.75f).F32(1);            // box
    body.F32(2).F32(0.25f);                                               // extent, border
    body.F32(0.5f).F32(0.25f).F32(0);                                     // amplitudes
    body.F32(1).F32(2).F32(1);                                            // lengths
    body.F32(1).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(-1); // velocities
    body.F32(3).F32(0.5f);                                                // caustic scale, intensity
    return body;
}

std::unique_ptr<water_c> SmallWater(renderer_c& _renderer)
{
    auto water = std::make_unique<water_c>("ab", &_renderer);
    water->SetExtent(2.0f);
    water->SetBorder(0.25f);
    water->SetWaveAmplitude(0, 0.5f);
    water->SetWaveAmplitude(1, 0.25f);
    water->SetWaveLength(1, 2.0f);
    water->SetWaveVelocity(0, {1, 0, 0});
    water->SetWaveVelocity(2, {0, 0, -1});
    water->SetCausticScale(3.0f);
    water->SetCausticIntensity(0.5f);
    return water;
}

TEST(WaterChunkTest, SmallWaterHasTheDocumentedBytes)
{
    recording_renderer_c renderer;
    auto water = SmallWater(renderer);
    // Write settles the bounds and the mesh first, so no rebuild flag goes into the file.
    EXPECT_EQ(Hex(WrittenBytes(*water)), Hex(ChunkLayout("WATR", 7, SmallBody(23).bytes)));
    // The setters had raised both dirty flags; writing has settled them in the object as well, not
    // only in the file.
    EXPECT_EQ(water->GetFlags(), 23u);

    // With a geography image: the image as a BMP block, then the mesh built from it.
    water->SetGeographyMap(Geography({"#"}));
    const bytes_t written = WrittenBytes(*water);
    ASSERT_NE(water->GetMesh(), nullptr);
    ofs_file_c bmp;
    water->GetGeography().Save(bmp, IMAGE_FILE_BMP);
    layout_c body = SmallBody(23);
    const std::uint32_t bmp_size = static_cast<std::uint32_t>(Contents(bmp).size());
    ASSERT_EQ(bmp_size, 1082u); // headers, 256 palette entries, one row of 4 bytes
    // The stored length counts the image alone. 1082 leaves a remainder of 2 when divided by 4, so
    // two padding bytes follow to bring the next chunk to a multiple of 4.
    body.Text("geog").U32(bmp_size).Append(Contents(bmp)).Pad(2); // the mesh chunk starts aligned
    body.Append(WrittenBytes(*water->GetMesh()));
    EXPECT_EQ(Hex(written), Hex(ChunkLayout("WATR", 7, body.bytes)));
}

TEST(WaterChunkTest, ReadsBackWhatItWrote)
{
    files_c files;
    auto water = SmallWater(files.renderer);
    water->SetPosition({1, 2, 3});
    water->SetGeographyMap(Geography({"#.#", "...", "##."}));
    water->SetReflectionMap("sky.bmp", true);
    water->SetCausticMapList({"c0.bmp", "c1.bmp"}, 15.0f, true, false);
    ofs_file_c out;
    water->Write(out);
    // A marker behind the chunk: reading it back as 77 proves that the reader stopped exactly at
    // the end of the chunk.
    out << std::uint32_t(77);
    const bytes_t bytes = Contents(out);

    stream_c stream(bytes);
    // Goes through the general object reader, which has to pick the water class from the chunk
    // tag.
    std::unique_ptr<null_object_c> object(ReadEngineObject(*stream.file, &files.renderer, false));
    auto* read = dynamic_cast<water_c*>(object.get());
    ASSERT_NE(read, nullptr);
    std::uint32_t after = 0;
    *stream.file >> after;
    EXPECT_EQ(after, 77u);

    EXPECT_STREQ(read->GetName().c_str(), "ab");
    ExpectVectorNear(read->GetPosition(), {1, 2, 3}, "position", 0.0f);
    EXPECT_EQ(read->GetFlags(), 23u);
    EXPECT_EQ(read->GetExtent(), 2.0f);
    EXPECT_EQ(read->GetBorder(), 0.25f);
    EXPECT_EQ(read->GetWaveAmplitude(1), 0.25f);
    EXPECT_EQ(read->GetWaveLength(1), 2.0f);
    ExpectVectorNear(read->GetWaveVelocity(2), {0, 0, -1}, "velocity", 0.0f);
    EXPECT_EQ(read->GetCausticScale(), 3.0f);
    EXPECT_EQ(read->GetCausticIntensity(), 0.5f);
    ExpectVectorNear(read->GetBounds().GetCorner(7), {1, 0.75f, 1}, "box", 0.0f);
    ASSERT_TRUE(read->GetGeography().IsValid());
    EXPECT_EQ(read->GetGeography().GetFormat(), FORMAT_GREY);
    // Row 2 is "##.", so column 1 is water. Row 0 has land in that column, so an image read upside
    // down would fail here.
    EXPECT_EQ(read->GetGeography().GetPixels()[2 * read->GetGeography().RowBytes() + 1], 255);
    ASSERT_NE(dynamic_cast<still_map_c*>(read->GetReflectionMap()), nullptr);
    // The same renderer serves writer and reader, so the stored definition finds the texture
    // already in the cache.
    EXPECT_EQ(read->GetReflectionMap()->GetTexture(0.0f), water->GetReflectionMap()->GetTexture(0.0f));
    auto* caustics = dynamic_cast<sequent_map_c*>(read->GetCausticMap());
    ASSERT_NE(caustics, nullptr);
    EXPECT_EQ(caustics->GetFramesPerSecond(), 15.0f);
    EXPECT_TRUE(caustics->IsBidirectional());
    // The stored mesh is taken as it is: writing again gives the same bytes, same build number.
    ASSERT_NE(read->GetMesh(), nullptr);
    EXPECT_EQ(read->GetMesh()->GetGeometry(), water->GetMesh()->GetGeometry());
    bytes_t again = WrittenBytes(*read);
    // Appends the marker as four bytes, lowest first, to match the stream written above.
    again.push_back(77);
    again.insert(again.end(), {0, 0, 0});
    EXPECT_EQ(again, bytes);
}

TEST(WaterChunkTest, OtherChunksAndVersionsAreLeftUnread)
{
    recording_renderer_c renderer;
    const bytes_t body = SmallBody(23).bytes;
    // Another tag, the neighbouring versions 6 and 8, and an empty stream. Each gives null and
    // leaves the position at 0, so the caller can offer the same chunk to another reader.
    for (const bytes_t& bytes : {ChunkLayout("NULL", 2, body), ChunkLayout("WATR", 6, body),
                                 ChunkLayout("WATR", 8, body), ChunkLayout("TERN", 7, body), bytes_t{}})
    {
        stream_c stream(bytes);
        EXPECT_EQ(water_c::Read(*stream.file, &renderer), nullptr) << Hex(bytes);
        EXPECT_EQ(stream.file->GetPosition(), 0u);
    }
}

TEST(WaterChunkTest, ACutOrCorruptChunkFailsCleanly)
{
    files_c files;
    auto water = SmallWater(files.renderer);
    water->SetGeographyMap(Geography({"#."}));
    water->SetCausticMapList({"c0.bmp"}, 15.0f, false, false);
    const bytes_t whole = WrittenBytes(*water);
    // Every cut inside the block: the block length now claims more than there is, or, with the
    // length mended, a field, record or image inside is cut.
    for (std::size_t size = 12; size < whole.size(); ++size)
    {
        bytes_t cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        stream_c as_is(cut);
        EXPECT_THROW(water_c::Read(*as_is.file, &files.renderer), file_error_c) << size;

        // With the length corrected, the outer check passes and the cut is met by whichever field
        // or record it falls in. Either a valid object or a file error is accepted; any other
        // exception fails the test.
        stream_c mended(CutWithMendedLength(whole, size));
        try
        {
            std::unique_ptr<water_c> read(water_c::Read(*mended.file, &files.renderer));
            // A cut that falls between whole records leaves a shorter, valid object.
            EXPECT_NE(read, nullptr) << size;
        }
        catch (const file_error_c&)
        {
        }
    }

    // A geography block that is no image.
    layout_c body = SmallBody(23);
    // The length is correct and the first two letters look like a bitmap, so the failure has to
    // come from the image decoder.
    body.Text("geog").U32(8).Text("BMxxxxxx");
    stream_c corrupt(ChunkLayout("WATR", 7, body.bytes));
    EXPECT_THROW(water_c::Read(*corrupt.file, &files.renderer), file_error_c);
}

TEST(WaterChunkTest, ForeignRecordsAreSkippedAndOddImagesMadeSquare)
{
    recording_renderer_c renderer;
    ofs_file_c bmp;
    Filled(3, 2, FORMAT_BGR, 0xFFFFFF).Save(bmp, IMAGE_FILE_BMP);
    layout_c body = SmallBody(23);
    // Both records state their own length, 4 bytes here, so a reader can step over an unknown tag
    // or an unknown mesh version and still find the image behind them.
    body.Text("xtra").U32(4).U32(99);
    body.Text("MESH").U32(99).U32(4).U32(0); // a mesh of another version
    body.Text("geog").U32(static_cast<std::uint32_t>(Contents(bmp).size())).Append(Contents(bmp));
    stream_c stream(ChunkLayout("WATR", 7, body.bytes));
    std::unique_ptr<water_c> read(water_c::Read(*stream.file, &renderer));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetMesh(), nullptr);
    EXPECT_EQ(read->GetGeography().GetFormat(), FORMAT_GREY);
    // The 3 x 2 colour image gets the same treatment as one loaded by keyword: grey, and as wide
    // as its shorter side.
    EXPECT_EQ(read->GetGeography().GetWidth(), 2);
    EXPECT_EQ(read->GetGeography().GetHeight(), 2);

    // The reader does not ask for a rebuild; a setter does.
    read->BuildMesh();
    EXPECT_EQ(read->GetMesh(), nullptr);
    read->SetBorder(0.1f);
    read->BuildMesh();
    ASSERT_NE(read->GetMesh(), nullptr);
    // All 2 x 2 pixels are white and count as water, so all 3 x 3 places get a vertex.
    EXPECT_EQ(Grid(*read).vertices.size(), 9u);
}

} // namespace

namespace
{

TEST(WaterChunkTest, StoredValuesOutsideTheSettersRangesStayHarmless)
{
    recording_renderer_c renderer;
    ofs_file_c bmp;
    Geography({"#.", "##"}).Save(bmp, IMAGE_FILE_BMP);
    // A negative extent and a border that is not a number, as only a file can give them.
    layout_c body;
    // The body is written out by hand in the order used by SmallBody, because the setters would
    // clamp the extent to 0 and the border to 0 before they could reach a file.
    ItemHeadLayout(body, "odd");
    body.F32(0).U32(23);
    body.F32(-1).F32(0).F32(-1).F32(1).F32(0).F32(1);
    body.F32(-4).F32(NAN);
    body.F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
    body.F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0);
    body.F32(0).F32(0);
    body.Text("geog").U32(static_cast<std::uint32_t>(Contents(bmp).size())).Append(Contents(bmp)).Pad(2);
    stream_c stream(ChunkLayout("WATR", 7, body.bytes));
    std::unique_ptr<water_c> read(water_c::Read(*stream.file, &renderer));
    ASSERT_NE(read, nullptr);
    // The reader takes the values over as they are; the limits belong to the setters.
    EXPECT_EQ(read->GetExtent(), -4.0f);
    EXPECT_TRUE(std::isnan(read->GetBorder()));

    // The grid is built whatever the values; every colour stays a byte.
    read->SetGeographyMap(read->GetGeography());
    read->BuildMesh();
    ASSERT_NE(read->GetMesh(), nullptr);
    // Of the 9 places only the top right one touches no wet pixel, which leaves 8.
    EXPECT_EQ(Grid(*read).vertices.size(), 8u);
    // A square of negative side holds no point: the precise test misses, the box is still hit.
    read->UpdateTransform(nullptr);
    float distance = 0.0f;
    vector3_c normal{0, 0, 0};
    EXPECT_FALSE(read->RayTest(distance, normal, {{0.5f, 5, 0.5f}, {0, -1, 0}}, 0, 1, FLT_MAX));
    // The coarse test uses the box stored in the file, from -1 to 1, and not one derived from the
    // negative extent.
    EXPECT_TRUE(read->RayTest(distance, normal, {{0.5f, 5, 0.5f}, {0, -1, 0}}, 0, 0, FLT_MAX));

    // Water of no extent is hit only at its centre, on pixel (0, 0).
    auto point = Pond(renderer, {"#.", ".."}, 0.0f);
    EXPECT_TRUE(point->RayTest(distance, normal, {{0, 5, 0}, {0, -1, 0}}, 0, 1, FLT_MAX));
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_FALSE(point->RayTest(distance, normal, {{0.5f, 5, 0}, {0, -1, 0}}, 0, 1, FLT_MAX));
}

} // namespace
