/*
 * Drives anim_sprite_c through script lines, animation, drawing, cloning and its saved chunk,
 * against a recording renderer and files held by a test stage. A MapList line turns a list file
 * into a sequent_map_c of textures; Animate then multiplies local time by the frame rate, and the
 * map picks a frame from that product. The chunk tests write a sprite, read it back and damage the
 * bytes to see which inputs are left unread and which throw. Tests that load frames build the
 * stage first, since its constructor registers the images and lists the sprite opens by path.
 */
#include "engine/anim_sprite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/script.h"
#include "engine/engine_object.h"
#include "engine/tests/sprite_test_support.h"
#include "engine/texture_map.h"

namespace
{

std::string FrameName(int _index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "f%02d.bmp", _index);
    return name;
}

// A stage with _count frame images in the folder "\data\fx" and the list file "\data\fx\fire.txt"
// naming them relative to itself, with blanks, tabs and empty lines around the names.
struct anim_stage_c : sprite_stage_c
{
    explicit anim_stage_c(int _count)
    {
        std::string list = "\n";
        for (int i = 0; i < _count; ++i)
        {
            images.Add(("\\data\\fx\\" + FrameName(i)).c_str(),
                       PatternImage(2, 2, FORMAT_BGR, static_cast<std::uint8_t>(i)));
            // Entry 0 becomes "f00.bmp" after two blanks, with a bare newline and then a line of
            // blanks; entry 1 becomes "f01.bmp" after a tab, ending in blank, tab and CRLF. The
            // three moduli differ so that lead, ending and extra line come in varied combinations.
            list +=
                (i % 2 ? "\t " : "  ") + FrameName(i) + (i % 3 ? " \t\r\n" : "\n") + (i % 4 ? "" : "   \n");
        }
        images.system.Add("\\data\\fx\\fire.txt", list);
        images.system.Add("blank.txt", std::string(" \n\t\n\n  \t \n"));
    }
};

const sequent_map_c* Sequence(const anim_sprite_c& _sprite)
{
    // Gives null both for a sprite without a map and for a map of another type, so one null check
    // covers both.
    return dynamic_cast<const sequent_map_c*>(_sprite.GetMap());
}

std::string FramePath(const sequent_map_c* _map, std::uint32_t _index)
{
    const texture_c* frame = _map->GetFrame(_index);
    return frame ? frame->GetDefinition().GetImagePath().c_str() : "(none)";
}

// ---- Construction and parameters -----------------------------------------------------------------

TEST(AnimSpriteTest, ConstructionDefaults)
{
    recording_renderer_c renderer;
    anim_sprite_c sprite("fire", &renderer);
    EXPECT_EQ(sprite.GetFlags(), 0x10001u);
    EXPECT_EQ(sprite.GetFrameRate(), 30.0f);
    EXPECT_EQ(sprite.GetFrameTime(), 0.0f);
    EXPECT_EQ(sprite.GetAlphaThreshold(), 0.01f);
    EXPECT_EQ(sprite.GetMap(), nullptr);
    EXPECT_EQ(sprite.GetChannelCount(), 137u);
    EXPECT_EQ(*sprite.GetChannel(anim_sprite_c::CHANNEL_FRAME_RATE), 30.0f);
    EXPECT_EQ(sprite.GetChannel(anim_sprite_c::CHANNEL_FRAME_RATE + 1), nullptr);
}

// A fresh sprite per row makes the expected flags start from the default 0x10001, so "Additive 1"
// gives 0x10001 + 0x1000 = 0x11001 and "Filtering 0" leaves 0x1. Thresholds are clamped to 0..1: 7
// becomes 1 and -3 becomes 0. A keyword the sprite does not know returns false and changes none of
// the checked values.
TEST(AnimSpriteParameterTest, KeywordTable)
{
    struct parameter_case_c
    {
        const char* line;
        bool known;
        std::uint32_t flags;
        float alpha_threshold;
    } cases[] = {
        {"Filtering 0", true, 0x1, 0.01f},           {"FILTERING 1", true, 0x10001, 0.01f},
        {"Additive 1", true, 0x11001, 0.01f},        {"AlphaBlending 1", true, 0x12001, 0.01f},
        {"AlphaThreshold 7", true, 0x10001, 1.0f},   {"AlphaThreshold -3", true, 0x10001, 0.0f},
        {"AlphaThreshold 0.5", true, 0x10001, 0.5f}, {"DepthTest 1", true, 0x10005, 0.01f},
        {"Map smoke.bmp", false, 0x10001, 0.01f},    {"FadeOffScreen 1", false, 0x10001, 0.01f},
    };
    for (const parameter_case_c& test : cases)
    {
        anim_sprite_c sprite("s", nullptr);
        EXPECT_EQ(sprite.ReadParameters(script_record_c(test.line)), test.known) << test.line;
        EXPECT_EQ(sprite.GetFlags(), test.flags) << test.line;
        EXPECT_EQ(sprite.GetAlphaThreshold(), test.alpha_threshold) << test.line;
        EXPECT_EQ(sprite.GetMap(), nullptr) << test.line;
    }
    // A keyword without its argument throws instead of returning false. In "MapList FPS=10" the
    // path is missing, and the rate must still be 30 afterwards, so an option may not take effect
    // before the line is accepted.
    for (const char* line : {"MapList", "Filtering", "MapList FPS=10"})
    {
        anim_sprite_c sprite("s", nullptr);
        EXPECT_THROW(sprite.ReadParameters(script_record_c(line)), command_error_c) << line;
        EXPECT_EQ(sprite.GetFrameRate(), 30.0f) << line;
    }
}

TEST(AnimSpriteParameterTest, MapListReadsTheFramesRelativeToTheListFile)
{
    anim_stage_c stage(30);
    anim_sprite_c sprite("fire", &stage.renderer);
    ASSERT_TRUE(sprite.ReadParameters(script_record_c("MapList \\data\\fx\\fire.txt FPS=10 OFFSET=5")));
    const sequent_map_c* map = Sequence(sprite);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->GetFrameCount(), 30u);
    for (int i : {0, 1, 2, 29})
        EXPECT_EQ(FramePath(map, i), MakeFullPath(("\\data\\fx\\" + FrameName(i)).c_str()).c_str()) << i;
    EXPECT_EQ(map->GetFrameOffset(), 5);
    // The sprite hands the map a time already counted in frames, so the map has to run at one
    // frame per unit; passing on FPS=10 here would apply the rate twice.
    EXPECT_EQ(map->GetFramesPerSecond(), 1.0f);
    EXPECT_TRUE(map->IsLooping());
    EXPECT_FALSE(map->IsBidirectional());
    EXPECT_FALSE(map->GetWrap());
    const texture_def_c& first = map->GetFrame(0)->GetDefinition();
    EXPECT_TRUE(first.IsMipmapping());
    EXPECT_FALSE(first.IsHighQuality());
    EXPECT_EQ(sprite.GetFrameRate(), 10.0f);
    // The list file's folder was current only while the list was read.
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "");

    // At local time 2.5 the frame time is 25; less the offset 5 that is frame 20.
    EXPECT_EQ(sprite.Animate(2.5f), 2.5f);
    EXPECT_EQ(sprite.GetFrameTime(), 25.0f);
    EXPECT_EQ(map->FrameAt(sprite.GetFrameTime()), 20u);
    // Looping: frame time 45 shows frame (45 - 5) mod 30.
    sprite.Animate(4.5f);
    EXPECT_EQ(map->FrameAt(sprite.GetFrameTime()), 10u);
}

// The first row leaves the options out to fix their defaults; the other two ask for the same
// switches by short and by long names and must agree. Each switch in them is the opposite of its
// default, so an ignored keyword would show.
TEST(AnimSpriteParameterTest, MapListOptionsInLongAndShortForms)
{
    struct option_case_c
    {
        const char* line;
        bool looping;
        bool bidirectional;
        bool mipmapping;
        bool high_quality;
        float rate;
    } cases[] = {
        {"MapList \\data\\fx\\fire.txt", true, false, true, false, 30.0f},
        {"MapList \\data\\fx\\fire.txt LOOP=0 BIDI=1 MIP=0 HQ=1", false, true, false, true, 30.0f},
        {"MapList \\data\\fx\\fire.txt LOOPING=0 BIDIRECTIONAL=1 MIPMAPPING=0 HIGH_QUALITY=1 FPS=12.5", false,
         true, false, true, 12.5f},
    };
    for (const option_case_c& test : cases)
    {
        anim_stage_c stage(3);
        anim_sprite_c sprite("s", &stage.renderer);
        ASSERT_TRUE(sprite.ReadParameters(script_record_c(test.line))) << test.line;
        const sequent_map_c* map = Sequence(sprite);
        ASSERT_NE(map, nullptr) << test.line;
        EXPECT_EQ(map->GetFrameCount(), 3u) << test.line;
        EXPECT_EQ(map->GetFrameOffset(), 0) << test.line;
        EXPECT_EQ(map->IsLooping(), test.looping) << test.line;
        EXPECT_EQ(map->IsBidirectional(), test.bidirectional) << test.line;
        EXPECT_EQ(map->GetFrame(2)->GetDefinition().IsMipmapping(), test.mipmapping) << test.line;
        EXPECT_EQ(map->GetFrame(2)->GetDefinition().IsHighQuality(), test.high_quality) << test.line;
        EXPECT_EQ(sprite.GetFrameRate(), test.rate) << test.line;
    }
}

TEST(AnimSpriteParameterTest, AListOfBlankLinesLeavesNoMapButSetsTheRate)
{
    anim_stage_c stage(2);
    anim_sprite_c sprite("s", &stage.renderer);
    ASSERT_TRUE(sprite.ReadParameters(script_record_c("MapList \\data\\fx\\fire.txt")));
    const texture_c* frame = Sequence(sprite)->GetFrame(0);
    EXPECT_EQ(frame->GetUseCount(), 1);
    ASSERT_TRUE(sprite.ReadParameters(script_record_c("MapList blank.txt FPS=8")));
    EXPECT_EQ(sprite.GetMap(), nullptr);
    EXPECT_EQ(sprite.GetFrameRate(), 8.0f);
    // The old map gave up its use although no new map took its place. The raw pointer is still
    // read here, so the texture object must go on existing at a use count of 0.
    EXPECT_EQ(frame->GetUseCount(), 0);

    // A list file that is not there, or a frame that is not there, fails cleanly.
    EXPECT_THROW(sprite.ReadParameters(script_record_c("MapList missing.txt")), file_error_c);
    // The first name exists and the second does not, so a list that is partly good has to fail as
    // a whole and leave no map.
    stage.images.system.Add("broken.txt", std::string("f00.bmp\nnothing.bmp\n"));
    EXPECT_THROW(sprite.ReadParameters(script_record_c("MapList broken.txt")), file_error_c);
    EXPECT_EQ(sprite.GetMap(), nullptr);
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "");
}

// ---- Frame time and draw -------------------------------------------------------------------------

TEST(AnimSpriteRenderTest, DrawPassesWhetherTheFrameTimeIsNotZero)
{
    sprite_stage_c stage;
    anim_sprite_c sprite("s", &stage.renderer);
    // Local time is the time given to Animate less this start, so time 2 gives 1 x 30 = 30 and
    // time 1 gives 0.
    sprite.SetStartTime(1.0f);
    stage.renderer.ClearCalls();
    sprite.Draw(true);
    sprite.Animate(2.0f);
    EXPECT_EQ(sprite.GetFrameTime(), 30.0f);
    sprite.Draw(true);
    sprite.Animate(1.0f);
    sprite.Draw(false);
    *sprite.GetChannel(anim_sprite_c::CHANNEL_FRAME_RATE) = std::numeric_limits<float>::quiet_NaN();
    // Local time 2 times a NaN rate is NaN, which compares unequal to zero and therefore counts as
    // true.
    sprite.Animate(3.0f);
    sprite.Draw(false);
    // Draw was given true, true, false, false, while the recorded values run false, true, false,
    // true: they follow the frame time and not the argument.
    EXPECT_EQ(CallLines(stage.renderer),
              (std::vector<std::string>{"DrawSprite object, false", "DrawSprite object, true",
                                        "DrawSprite object, false", "DrawSprite object, true"}));
}

TEST(AnimSpriteRenderTest, RendersAsASprite)
{
    sprite_stage_c stage;
    const anim_sprite_c* fire = ExpectPlainOpaqueAndAdditiveTranslucent<anim_sprite_c>(stage);
    EXPECT_NEAR(fire->GetBillboardMatrix()[3][2], 5.0f, 1e-6f);
}

TEST(AnimSpriteTest, CopiesClonesTheFramesAndPrepareMapsRebuildsThem)
{
    anim_stage_c stage(3);
    anim_sprite_c sprite("s", &stage.renderer);
    ASSERT_TRUE(sprite.ReadParameters(script_record_c("MapList \\data\\fx\\fire.txt FPS=5")));
    sprite.Animate(2.0f);
    {
        std::unique_ptr<anim_sprite_c> copy(sprite.Clone());
        EXPECT_EQ(copy->GetFrameRate(), 5.0f);
        EXPECT_EQ(copy->GetFrameTime(), 10.0f);
        ASSERT_NE(Sequence(*copy), nullptr);
        // The clone owns a map of its own but shares the textures, so frame 1 then has two uses,
        // and leaving this block gives one back.
        EXPECT_NE(copy->GetMap(), sprite.GetMap());
        EXPECT_EQ(Sequence(*copy)->GetFrame(1), Sequence(sprite)->GetFrame(1));
        EXPECT_EQ(Sequence(sprite)->GetFrame(1)->GetUseCount(), 2);
    }
    EXPECT_EQ(Sequence(sprite)->GetFrame(1)->GetUseCount(), 1);
    stage.renderer.ClearCalls();
    sprite.PrepareMaps();
    EXPECT_EQ(stage.renderer.CountCalls("CreateTexture"), 3u);
}

// ---- The "ANIM" chunk ------------------------------------------------------------------------------

TEST(AnimSpriteChunkTest, SmallSpriteHasTheDocumentedBytes)
{
    anim_sprite_c sprite("ab", nullptr);
    // An empty list leaves no map and needs no renderer, yet the rate of 12 is kept and written.
    sprite.SetMapList({}, 0, 12.0f, true, false, true, false);
    // The alpha threshold is not part of the chunk.
    sprite.SetAlphaThreshold(0.5f);
    const bytes_t expected = ChunkLayout("ANIM", 3, ItemBody(0x10001).F32(12.0f).bytes);
    // A 12-byte header, 92 bytes of item fields and the 4-byte rate make 108.
    ASSERT_EQ(expected.size(), 108u);
    EXPECT_EQ(Hex(Written(sprite)), Hex(expected));
}

TEST(AnimSpriteChunkTest, RoundTripKeepsRateAndFramesButNotTheThreshold)
{
    anim_stage_c stage(4);
    anim_sprite_c sprite("Campfire", &stage.renderer);
    ASSERT_TRUE(
        sprite.ReadParameters(script_record_c("MapList \\data\\fx\\fire.txt FPS=24 OFFSET=2 BIDI=1")));
    sprite.AddFlags(SPRITE_ALPHA_BLENDING);
    sprite.SetAlphaThreshold(0.5f);
    sprite.SetPosition({1, 2, 3});
    ofs_file_c file;
    sprite.Write(file);
    // A marker behind the chunk: reading 77 afterwards shows that the reader stopped exactly at
    // the chunk's end.
    file << std::uint32_t(77);

    input_stream_c input(Contents(file));
    std::unique_ptr<null_object_c> read(ReadEngineObject(*input.file, &stage.renderer, false));
    auto* copy = dynamic_cast<anim_sprite_c*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName().c_str(), "Campfire");
    EXPECT_EQ(copy->GetFlags(), 0x12001u);
    EXPECT_EQ(copy->GetFrameRate(), 24.0f);
    EXPECT_EQ(copy->GetAlphaThreshold(), 0.01f);
    EXPECT_EQ(copy->GetPosition().y, 2.0f);
    const sequent_map_c* map = Sequence(*copy);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetFrameCount(), 4u);
    EXPECT_EQ(map->GetFrameOffset(), 2);
    EXPECT_TRUE(map->IsBidirectional());
    // Both sprites use one renderer, which must hand out the same texture for the same file.
    EXPECT_EQ(map->GetFrame(3), Sequence(sprite)->GetFrame(3));
    EXPECT_EQ(Hex(Written(*copy)), Hex(Written(sprite)));
    std::uint32_t after = 0;
    *input.file >> after;
    EXPECT_EQ(after, 77u);
}

TEST(AnimSpriteChunkTest, OtherTagsAndVersionsAreLeftUnread)
{
    // This body is valid for version 3, so in the four full chunks below the header alone is the
    // reason for the refusal.
    const bytes_t body = ItemBody(0x10001).F32(30.0f).bytes;
    for (const bytes_t& bytes :
         {ChunkLayout("ANIM", 2, body), ChunkLayout("ANIM", 4, body), ChunkLayout("anim", 3, body),
          ChunkLayout("FLRE", 3, body), bytes_t{'A', 'N', 'I'}})
    {
        ExpectLeftUnread(bytes, [](ifs_file_c& _file) { return anim_sprite_c::Read(_file, nullptr); });
        ExpectLeftUnread(bytes, [](ifs_file_c& _file) { return ReadEngineObject(_file, nullptr, false); });
    }
    // Another sub-chunk is skipped.
    input_stream_c input(ChunkLayout("ANIM", 3, ItemBody(1).F32(6.0f).Text("xtra").U32(0).bytes));
    std::unique_ptr<anim_sprite_c> sprite(anim_sprite_c::Read(*input.file, nullptr));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetFrameRate(), 6.0f);
    // The stored 1 replaces the constructor's 0x10001 instead of being added to it.
    EXPECT_EQ(sprite->GetFlags(), 1u);
    EXPECT_EQ(sprite->GetMap(), nullptr);
}

TEST(AnimSpriteChunkTest, CutShortOrCorruptChunksFailCleanly)
{
    anim_stage_c stage(2);
    anim_sprite_c sprite("ab", &stage.renderer);
    sprite.SetMapList({"\\data\\fx\\f00.bmp", "\\data\\fx\\f01.bmp"}, 0, 10.0f, true, false, true, false);
    const bytes_t whole = Written(sprite);
    const bytes_t body(whole.begin() + 12, whole.end());
    const std::size_t fixed = ItemBody(1).F32(0).bytes.size();
    ExpectCutShortChunksFail("ANIM", 3, body, fixed,
                             [&](ifs_file_c& _file) { return anim_sprite_c::Read(_file, &stage.renderer); });

    // A frame count far beyond the block.
    bytes_t many_frames = body;
    // Past the fixed part come 8 bytes of sub-chunk header and 12 further bytes, then the
    // little-endian frame count. Setting its lowest byte to 0xFF and its highest to 0x7F turns 2
    // into 0x7F0000FF, over two billion, which the reader must reject with a file error.
    many_frames[fixed + 8 + 12] = 0xFF;
    many_frames[fixed + 8 + 15] = 0x7F;
    input_stream_c input(ChunkLayout("ANIM", 3, many_frames));
    EXPECT_THROW(std::unique_ptr<anim_sprite_c>(anim_sprite_c::Read(*input.file, &stage.renderer)),
                 file_error_c);

    // The bytes are whole this time, but frames cannot be loaded without a renderer. That is the
    // caller's mistake and not the file's, hence another exception type; a chunk without frames
    // reads with a null renderer.
    input_stream_c no_renderer(whole);
    EXPECT_THROW(std::unique_ptr<anim_sprite_c>(anim_sprite_c::Read(*no_renderer.file, nullptr)),
                 std::invalid_argument);
}

} // namespace
