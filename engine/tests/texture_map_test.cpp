/*
 * Checks texture maps from construction through drawing-time lookup to their stream form and back.
 * A map takes descriptors and a renderer, obtains its textures from the renderer's texture cache
 * and holds them by use count, so many assertions compare pointers and counts. The chunk tests
 * build the expected bytes by hand with layout_c, or patch and cut bytes that a map wrote, then
 * feed them to LoadMapFile. Flare descriptors serve as textures in most tests because they need no
 * image file. The renderer has to outlive the maps, so it is declared before them.
 */
#include "engine/texture_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/chunk.h"
#include "engine/renderer.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/render_test_support.h"
#include "tools/testing/recording_renderer.h"

namespace
{

bytes_t Written(const map_c& _map)
{
    ofs_file_c out;
    _map.Write(out);
    return Contents(out);
}

// The padding in these bytes is that of a descriptor starting at offset zero. They match a
// descriptor inside a chunk just where that one starts on a multiple of four, as in a still map,
// whose descriptor follows the 12-byte header.
bytes_t DescriptorBytes(const texture_def_c& _definition)
{
    ofs_file_c out;
    _definition.Write(out);
    return Contents(out);
}

// The stream form of a flare descriptor as it sits at the position the layout has reached: the
// kind as a single byte, then the aligned fields.
void AppendFlareDescriptor(layout_c& _layout, int _size)
{
    // Gives the bytes missing to the next multiple of four: size 5 pads 3, size 7 pads 1. The
    // outer remainder turns the 4 that an aligned size would give into 0.
    auto align = [&] { _layout.Pad(static_cast<int>((4 - _layout.bytes.size() % 4) % 4)); };
    _layout.U8(TEXTURE_FLARE);
    align();
    _layout.U32(0); // no path
    ofs_file_c flare;
    FlareTexture(_size).GetFlare().Write(flare);
    _layout.Append(Contents(flare));
    // Width and height, then two option bytes. They leave the layout two bytes past a word
    // boundary, which is why callers add Pad(2) before the next word.
    _layout.U32(static_cast<std::uint32_t>(_size)).U32(static_cast<std::uint32_t>(_size)).U8(1).U8(1);
}

// Frames told apart by their sizes 4, 5, 6, ...
std::vector<texture_def_c> Frames(int _count)
{
    // The sizes have to differ, since equal descriptors share one cached texture and a wrong frame
    // index could then not be told from the right one.
    std::vector<texture_def_c> frames;
    for (int i = 0; i < _count; ++i)
        frames.push_back(FlareTexture(4 + i));
    return frames;
}

// Null yields -100, a count no test expects, so a missing texture shows up as a failed comparison
// instead of a crash.
int UseCount(const texture_c* _texture)
{
    return _texture ? _texture->GetUseCount() : -100;
}

// Identity apart from one element of the last row. An argument of 0 gives the exact identity, and
// a tiny one a matrix that should compare equal to it.
matrix4x3_c Shifted(float _u)
{
    matrix4x3_c matrix;
    matrix.SetIdentity();
    matrix.m[3][0] = _u;
    return matrix;
}

// ---- Common map settings ------------------------------------------------------------------------

TEST(MapTest, StartsWithDefaults)
{
    recording_renderer_c renderer;
    still_map_c map(FlareTexture(4), &renderer);
    EXPECT_EQ(map.GetTexCoordSet(), 0u);
    EXPECT_EQ(map.GetTextureMatrix(), nullptr);
    EXPECT_TRUE(map.GetWrap());
    EXPECT_TRUE(map.GetFiltering());
    EXPECT_EQ(map.GetBlendMode(), 0u);
    EXPECT_EQ(map.GetFrameCount(), 1u);
    EXPECT_EQ(map.GetCache(), &renderer);
}

TEST(MapTest, TexCoordSetsAboveTwoBecomeZero)
{
    recording_renderer_c renderer;
    still_map_c map(FlareTexture(4), &renderer);
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 1}, {2, 2},          {3, 0},
                                                             {5, 0}, {0xFFFFFFFF, 0}, {0, 0}};
    for (const auto& [index, stored] : cases)
    {
        // Starting from 2 makes the zeros meaningful: if index 3 were merely ignored, the set
        // would stay 2 rather than become 0.
        map.SetTexCoordSet(2);
        map.SetTexCoordSet(index);
        EXPECT_EQ(map.GetTexCoordSet(), stored) << index;
    }
}

TEST(MapTest, AnIdentityTextureMatrixIsNotSet)
{
    recording_renderer_c renderer;
    still_map_c map(FlareTexture(4), &renderer);
    // A real matrix goes in first, so the null found after the next call proves that a
    // near-identity removes an earlier matrix and isn't just skipped.
    map.SetTextureMatrix(Shifted(0.5f));
    ASSERT_NE(map.GetTextureMatrix(), nullptr);
    EXPECT_EQ(map.GetTextureMatrix()->m[3][0], 0.5f);
    // Within the matrix comparison's epsilon counts as the identity.
    map.SetTextureMatrix(Shifted(1e-8f));
    EXPECT_EQ(map.GetTextureMatrix(), nullptr);
    map.SetTextureMatrix(Shifted(0.0f));
    EXPECT_EQ(map.GetTextureMatrix(), nullptr);
}

// ---- Holding textures ---------------------------------------------------------------------------

TEST(StillMapTest, MapsOfOneDescriptorShareOneTexture)
{
    recording_renderer_c renderer;
    auto first = std::make_unique<still_map_c>(FlareTexture(8), &renderer);
    auto second = std::make_unique<still_map_c>(FlareTexture(8), &renderer);
    texture_c* texture = first->GetTexture(0.0f);
    ASSERT_NE(texture, nullptr);
    // A still map gives the same texture whatever the time, so 0 and 123 seconds must agree.
    EXPECT_EQ(second->GetTexture(123.0f), texture);
    EXPECT_EQ(texture->GetUseCount(), 2);

    std::unique_ptr<map_c> clone(second->Clone());
    EXPECT_EQ(clone->GetTexture(0.0f), texture);
    EXPECT_EQ(texture->GetUseCount(), 3);

    first.reset();
    second.reset();
    clone.reset();
    // The pointer may still be read here: the cache keeps a texture whose count has dropped to
    // zero until ReleaseUnused removes it.
    EXPECT_EQ(texture->GetUseCount(), 0);
    EXPECT_EQ(renderer.texture_cache_c::GetElements().GetCount(), 1u);
    renderer.texture_cache_c::ReleaseUnused();
    EXPECT_TRUE(renderer.texture_cache_c::GetElements().IsEmpty());
}

TEST(StillMapTest, ACloneKeepsTheSettings)
{
    recording_renderer_c renderer;
    still_map_c map(FlareTexture(8), &renderer);
    map.SetTexCoordSet(2);
    map.SetTextureMatrix(Shifted(0.25f));
    map.SetWrap(false);
    map.SetFiltering(false);
    map.SetBlendMode(3);
    std::unique_ptr<still_map_c> clone(map.Clone());
    EXPECT_EQ(clone->GetTexCoordSet(), 2u);
    ASSERT_NE(clone->GetTextureMatrix(), nullptr);
    EXPECT_EQ(clone->GetTextureMatrix()->m[3][0], 0.25f);
    EXPECT_FALSE(clone->GetWrap());
    EXPECT_FALSE(clone->GetFiltering());
    EXPECT_EQ(clone->GetBlendMode(), 3u);
    EXPECT_EQ(Written(*clone), Written(map));
}

TEST(StillMapTest, PrepareRebuildsTheTexture)
{
    recording_renderer_c renderer;
    still_map_c map(FlareTexture(8), &renderer);
    // The unchecked cast relies on the recording renderer creating its own texture type. It gives
    // access to the count of rebuilds.
    auto* texture = static_cast<recording_texture_c*>(map.GetTexture(0.0f));
    map.Prepare();
    // Creating the texture does not count as an assignment, so 1 stands for the Prepare call
    // alone. The rebuild happens in place: pointer and use count stay as they were.
    EXPECT_EQ(texture->GetAssignCount(), 1u);
    EXPECT_EQ(map.GetTexture(0.0f), texture);
    EXPECT_EQ(texture->GetUseCount(), 1);
}

TEST(StillMapTest, AFailingTextureMakesNoMap)
{
    image_files_c files;
    recording_renderer_c renderer;
    EXPECT_THROW(still_map_c(texture_def_c("missing.bmp", false, false), &renderer), file_error_c);
    EXPECT_THROW(still_map_c(FlareTexture(4), nullptr), std::invalid_argument);
    // Neither failure may leave an entry behind: not the missing image, nor the null renderer,
    // which is refused with a different exception type.
    EXPECT_TRUE(renderer.texture_cache_c::GetElements().IsEmpty());
}

TEST(SequentMapTest, HoldsEveryFrameOnce)
{
    recording_renderer_c renderer;
    std::vector<texture_def_c> frames = Frames(3);
    frames.push_back(FlareTexture(4)); // the first frame again
    // Four frames but three descriptors: frames 0 and 3 share a texture and each holds it, which
    // gives a count of 2. An index past the end, such as 4, gives null.
    auto map = std::make_unique<sequent_map_c>(frames, 0, 10.0f, true, false, &renderer);
    EXPECT_EQ(map->GetFrameCount(), 4u);
    EXPECT_EQ(renderer.texture_cache_c::GetElements().GetCount(), 3u);
    EXPECT_EQ(map->GetFrame(3), map->GetFrame(0));
    EXPECT_EQ(UseCount(map->GetFrame(0)), 2);
    EXPECT_EQ(UseCount(map->GetFrame(1)), 1);
    EXPECT_EQ(map->GetFrame(4), nullptr);

    std::unique_ptr<map_c> clone(map->Clone());
    // The clone takes its own hold per frame, so the shared texture goes from 2 to 4 and a texture
    // used once goes from 1 to 2.
    EXPECT_EQ(UseCount(map->GetFrame(0)), 4);
    EXPECT_EQ(UseCount(map->GetFrame(2)), 2);
    EXPECT_EQ(clone->GetFrameCount(), 4u);

    map->Prepare();
    // Prepare goes through frames, not distinct textures, so the one shared by frames 0 and 3 is
    // rebuilt twice.
    EXPECT_EQ(static_cast<recording_texture_c*>(map->GetFrame(0))->GetAssignCount(), 2u);
    EXPECT_EQ(static_cast<recording_texture_c*>(map->GetFrame(1))->GetAssignCount(), 1u);

    texture_c* first = map->GetFrame(0);
    map.reset();
    clone.reset();
    EXPECT_EQ(first->GetUseCount(), 0);
}

// A destructor does not run for an object whose constructor threw, so the holds on the first two
// frames must be released on the way out. The textures themselves stay cached with a count of
// zero.
TEST(SequentMapTest, AFailingFrameGivesBackTheFramesBefore)
{
    image_files_c files;
    recording_renderer_c renderer;
    std::vector<texture_def_c> frames = Frames(2);
    frames.push_back(texture_def_c("missing.bmp", false, false));
    EXPECT_THROW(sequent_map_c(frames, 0, 10.0f, false, false, &renderer), file_error_c);
    const node_list_c<texture_c>& textures = renderer.texture_cache_c::GetElements();
    ASSERT_EQ(textures.GetCount(), 2u);
    for (const texture_c* texture = textures.GetHead(); texture;
         texture = node_list_c<texture_c>::Next(texture))
        EXPECT_EQ(texture->GetUseCount(), 0);
}

TEST(SequentMapTest, AMapWithoutFramesShowsNothing)
{
    recording_renderer_c renderer;
    // Looping and bidirectional are both on, so wrapping has to cope with a count of zero. FrameAt
    // answers 0 although there is no frame 0, so callers must check the texture for null.
    sequent_map_c map({}, 0, 10.0f, true, true, &renderer);
    EXPECT_EQ(map.GetFrameCount(), 0u);
    EXPECT_EQ(map.FrameAt(1.0f), 0u);
    EXPECT_EQ(map.GetTexture(1.0f), nullptr);
}

// ---- Frame selection ----------------------------------------------------------------------------

struct frame_case_s
{
    float time;
    std::int32_t offset;
    bool looping, bidirectional;
    std::uint32_t expected;
};

// The frame position is the truncated product of time and rate, minus the offset; below zero it
// becomes 0. At 0.35 with offset 2, 3 - 2 gives frame 1; at 0.15, 1 - 2 gives 0. Without looping
// the last frame holds, bidirectional or not. Looping wraps at four: position 5 gives 1. Looping
// both ways has a period of eight, 0 1 2 3 3 2 1 0, showing the end frames twice: position 5 gives
// 2, and 13 wraps to 5 and gives 2 as well.
TEST(SequentMapTest, FrameAtTime)
{
    // Not-a-number counts as position 0 before the offset applies, so offset -1 leads to frame 1.
    // Infinities of either sign show frame 0 when looping, while a huge finite time without
    // looping holds the last frame.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Four frames at 10 frames per second. The product is taken in float: 0.7f x 10 rounds to 7
    // there, where a double product would give 6.
    const frame_case_s cases[] = {
        {0.0f, 0, false, false, 0},   {0.25f, 0, false, false, 2},   {0.39f, 0, false, false, 3},
        {0.5f, 0, true, false, 1},    {0.5f, 0, false, false, 3},    {0.5f, 0, true, true, 2},
        {0.5f, 0, false, true, 3},    {-1.0f, 0, true, true, 0},     {-0.05f, 0, true, false, 0},
        {0.15f, 2, true, false, 0},   {0.35f, 2, true, false, 1},    {0.0f, -2, false, false, 2},
        {0.9f, 0, true, true, 1},     {1.3f, 0, true, true, 2},      {0.7f, 0, true, true, 0},
        {0.8f, 0, true, true, 0},     {0.6f, 0, true, true, 1},      {1.1f, 0, true, false, 3},
        {100.0f, 0, false, false, 3}, {nan, 0, true, false, 0},      {nan, -1, true, false, 1},
        {1e30f, 0, false, false, 3},  {infinity, 0, true, false, 0}, {-infinity, 0, true, false, 0},
        {1e30f, 0, true, true, 0},
    };
    recording_renderer_c renderer;
    const std::vector<texture_def_c> frames = Frames(4);
    for (const frame_case_s& c : cases)
    {
        sequent_map_c map(frames, c.offset, 10.0f, c.looping, c.bidirectional, &renderer);
        EXPECT_EQ(map.FrameAt(c.time), c.expected) << "t " << c.time << " offset " << c.offset << " looping "
                                                   << c.looping << " bidirectional " << c.bidirectional;
        // The texture lookup must agree with FrameAt. Comparing pointers is enough because the
        // four frames have four distinct textures.
        EXPECT_EQ(map.GetTexture(c.time), map.GetFrame(c.expected));
    }
}

TEST(SequentMapTest, ASingleFrameShowsAtEveryTime)
{
    recording_renderer_c renderer;
    // Any wrap within one frame has to land on 0: at 7.5 seconds, 187 - 3 is position 184, far
    // past the end, yet frame 0 shows.
    sequent_map_c map(Frames(1), 3, 25.0f, true, true, &renderer);
    for (float time : {-5.0f, 0.0f, 0.2f, 7.5f, 1000.0f})
        EXPECT_EQ(map.FrameAt(time), 0u) << time;
}

// ---- Chunks -------------------------------------------------------------------------------------

TEST(StillMapTest, WritesItsChunk)
{
    recording_renderer_c renderer;
    still_map_c map(FlareTexture(8), &renderer);
    map.SetTexCoordSet(1);
    map.SetTextureMatrix(Shifted(0.5f));
    map.SetWrap(false);
    // The value exceeds a byte on purpose: 0x103 is stored as 3, the last byte of the body below.
    map.SetBlendMode(0x103);

    layout_c body;
    AppendFlareDescriptor(body, 8);
    // The padding brings the layout back to a word boundary after the descriptor's option bytes;
    // the word 1 is the texture coordinate set.
    body.Pad(2).U32(1);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            body.F32(Shifted(0.5f).m[row][column]);
    // In order: a texture matrix is set, wrap is off, filtering is on, blend mode 3.
    body.U8(1).U8(0).U8(1).U8(3);
    layout_c expected;
    // The header is tag, version and body length, 12 bytes in all. The length does not include the
    // header itself.
    expected.Text("STIL").U32(3).U32(static_cast<std::uint32_t>(body.bytes.size())).Append(body.bytes);
    EXPECT_EQ(Hex(Written(map)), Hex(expected.bytes));
}

TEST(SequentMapTest, WritesItsChunk)
{
    recording_renderer_c renderer;
    sequent_map_c map(Frames(2), -3, 12.5f, true, false, &renderer);

    layout_c body;
    // The frame count leads the body, so the first descriptor starts at offset 4 and pads 3 bytes
    // after its kind. The second starts two bytes past a word boundary and pads 1, so the two
    // differ in padding as well as size.
    body.U32(2);
    AppendFlareDescriptor(body, 4);
    AppendFlareDescriptor(body, 5);
    body.Pad(2).U32(static_cast<std::uint32_t>(-3)).F32(12.5f).U8(1).U8(0).Pad(2).U32(0);
    // Without a texture matrix the twelve floats are still written, as the identity, and the zero
    // flag after them says that none is set. The body thus has the same length either way.
    matrix4x3_c identity;
    identity.SetIdentity();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            body.F32(identity.m[row][column]);
    body.U8(0).U8(1).U8(1).U8(0);
    layout_c expected;
    expected.Text("SQNT").U32(2).U32(static_cast<std::uint32_t>(body.bytes.size())).Append(body.bytes);
    EXPECT_EQ(Hex(Written(map)), Hex(expected.bytes));
}

TEST(MapChunkTest, StillAndSequentMapsReadBackAsWritten)
{
    recording_renderer_c renderer;
    still_map_c still(FlareTexture(8), &renderer);
    still.SetTexCoordSet(2);
    still.SetTextureMatrix(Shifted(-1.5f));
    still.SetFiltering(false);
    still.SetBlendMode(1);
    sequent_map_c sequent(Frames(3), 2, 7.5f, false, true, &renderer);
    sequent.SetWrap(false);
    sequent.SetBlendMode(0x1FF);

    ofs_file_c out;
    still.Write(out);
    sequent.Write(out);
    // Both chunks lie back to back in one stream, so the second load works only if the first stops
    // exactly at the end of its chunk. A third load at the end returns null instead of throwing.
    input_stream_c input(Contents(out));

    std::unique_ptr<map_c> first(LoadMapFile(*input.file, &renderer));
    std::unique_ptr<map_c> second(LoadMapFile(*input.file, &renderer));
    EXPECT_TRUE(input.file->IsAtEnd());
    EXPECT_EQ(LoadMapFile(*input.file, &renderer), nullptr);

    auto* still_read = dynamic_cast<still_map_c*>(first.get());
    ASSERT_NE(still_read, nullptr);
    // Equal pointers are expected because the descriptor read back matches the one already in this
    // renderer's cache.
    EXPECT_EQ(still_read->GetTexture(0.0f), still.GetTexture(0.0f));
    EXPECT_EQ(still_read->GetTexCoordSet(), 2u);
    ASSERT_NE(still_read->GetTextureMatrix(), nullptr);
    EXPECT_EQ(still_read->GetTextureMatrix()->m[3][0], -1.5f);
    EXPECT_TRUE(still_read->GetWrap());
    EXPECT_FALSE(still_read->GetFiltering());
    EXPECT_EQ(still_read->GetBlendMode(), 1u);
    EXPECT_EQ(Written(*still_read), Written(still));

    auto* sequent_read = dynamic_cast<sequent_map_c*>(second.get());
    ASSERT_NE(sequent_read, nullptr);
    ASSERT_EQ(sequent_read->GetFrameCount(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(sequent_read->GetFrame(i), sequent.GetFrame(i));
    EXPECT_EQ(sequent_read->GetFrameOffset(), 2);
    EXPECT_EQ(sequent_read->GetFramesPerSecond(), 7.5f);
    EXPECT_FALSE(sequent_read->IsLooping());
    EXPECT_TRUE(sequent_read->IsBidirectional());
    EXPECT_EQ(sequent_read->GetTextureMatrix(), nullptr);
    EXPECT_FALSE(sequent_read->GetWrap());
    // Only the low byte of the blend mode travels.
    EXPECT_EQ(sequent_read->GetBlendMode(), 0xFFu);

    // Every texture is held by the original and the read map.
    EXPECT_EQ(UseCount(still.GetTexture(0.0f)), 2);
    EXPECT_EQ(UseCount(sequent.GetFrame(1)), 2);
    // One texture for the still map and three for the frames. Loading both maps again created
    // none.
    EXPECT_EQ(renderer.CountCalls("CreateTexture"), 4u);
}

TEST(MapChunkTest, AMapAskingForAnOversizedFlareFailsBeforePainting)
{
    // A still map chunk whose descriptor asks for a 1084 x 1024 flare with 458,752 streaks, as a
    // fuzzed 430-byte map file did.
    recording_renderer_c renderer;
    const texture_def_c small = FlareTexture(8);
    const bytes_t written = Written(still_map_c(small, &renderer));
    flare_image_desc_c flare = small.GetFlare();
    flare.color = {1.0f, 1.0f, 1.0f};
    flare.starCount = 458752;
    texture_def_c oversized(flare, 1024);
    const bytes_t small_bytes = DescriptorBytes(small);
    bytes_t oversized_bytes = DescriptorBytes(oversized);
    // Equal sizes allow the descriptor to be replaced in place, with the chunk's block length
    // still correct.
    ASSERT_EQ(oversized_bytes.size(), small_bytes.size());
    // The width is the word before the height and the two option bytes.
    oversized_bytes[oversized_bytes.size() - 10] = 1084 & 0xFF;
    // 1084 is 0x43C, stored low byte first as 0x3C and 0x04. The word held 1024, so its upper two
    // bytes are already zero.
    oversized_bytes[oversized_bytes.size() - 9] = 1084 >> 8;
    bytes_t bytes = written;
    const auto at = std::search(bytes.begin(), bytes.end(), small_bytes.begin(), small_bytes.end());
    ASSERT_NE(at, bytes.end());
    std::copy(oversized_bytes.begin(), oversized_bytes.end(), at);

    // Writing the small map has already created a texture, so the check compares against this
    // count and not against zero.
    const std::uint32_t textures_before = renderer.CountCalls("CreateTexture");
    input_stream_c input(bytes);
    try
    {
        // Deleting the result keeps a load that unexpectedly succeeds from leaking its map.
        delete LoadMapFile(*input.file, &renderer);
        ADD_FAILURE() << "no error";
    }
    catch (const file_error_c& _error)
    {
        // The message matters as much as the type: it shows that the streak count stopped the
        // load, not a damaged chunk.
        EXPECT_STREQ(_error.what(), "Invalid number of streaks!");
    }
    EXPECT_EQ(renderer.CountCalls("CreateTexture"), textures_before);
}

TEST(MapChunkTest, ReadsTexturesFromImageFiles)
{
    image_files_c files;
    files.Add("\\maps\\wall.bmp", PatternImage(4, 4, FORMAT_BGR));
    files.Add("\\maps\\mask.bmp", PatternImage(4, 4, FORMAT_GREY));
    recording_renderer_c writer_side;
    sequent_map_c map({texture_def_c("\\maps\\wall.bmp", true, false),
                       texture_def_c(TEXTURE_ALPHA, "\\maps\\mask.bmp", false, false)},
                      0, 1.0f, true, false, &writer_side);

    // The chunk comes from the same file system as the images.
    recording_renderer_c reader_side;
    files.system.files["stream.bin"] = Written(map);
    ifs_file_c input("stream.bin");
    std::unique_ptr<map_c> read(LoadMapFile(input, &reader_side));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(reader_side.GetCalls("CreateTexture").size(), 2u);
    // At one frame per second, time 1 selects the second frame, the alpha texture.
    auto* alpha = static_cast<recording_texture_c*>(read->GetTexture(1.0f));
    EXPECT_EQ(alpha->GetImageFormat(), FORMAT_GREY);
    EXPECT_STREQ(alpha->GetName().c_str(), "Alpha=\"\\maps\\mask.bmp\" Mip=0 HQ=0");
}

TEST(MapChunkTest, OtherChunksAndVersionsAreLeftUnread)
{
    recording_renderer_c renderer;
    sequent_map_c sequent(Frames(1), 0, 1.0f, false, false, &renderer);
    still_map_c still(FlareTexture(4), &renderer);
    const bytes_t sequent_bytes = Written(sequent);
    const bytes_t still_bytes = Written(still);

    struct unread_case_s
    {
        const char* name;
        bytes_t bytes;
    };
    bytes_t old_sequent = sequent_bytes;
    // Byte 4 is the low byte of the version word that follows the four-character tag.
    old_sequent[4] = 1; // "SQNT" of version 1
    bytes_t new_still = still_bytes;
    new_still[4] = 4; // "STIL" of version 4
    bytes_t other_tag = still_bytes;
    other_tag[0] = 'X';
    // A stream too short to hold the tag counts as unrecognised and gives null. Once the tag is
    // complete, a cut is an error instead, as AChunkCutShortFailsCleanly checks.
    const unread_case_s cases[] = {{"OldSequent", old_sequent},
                                   {"NewStill", new_still},
                                   {"OtherTag", other_tag},
                                   {"Empty", {}},
                                   {"TagOnlyPartly", bytes_t(still_bytes.begin(), still_bytes.begin() + 3)}};
    for (const unread_case_s& c : cases)
    {
        // The three readers share one stream, so each must put the position back when it declines;
        // otherwise the next would start in the middle of the chunk.
        input_stream_c input(c.bytes);
        EXPECT_EQ(still_map_c::Read(*input.file, &renderer), nullptr) << c.name;
        EXPECT_EQ(sequent_map_c::Read(*input.file, &renderer), nullptr) << c.name;
        EXPECT_EQ(LoadMapFile(*input.file, &renderer), nullptr) << c.name;
        EXPECT_EQ(input.file->GetPosition(), 0u) << c.name;
    }

    // Each reader leaves the other's chunk alone.
    input_stream_c input(still_bytes);
    EXPECT_EQ(sequent_map_c::Read(*input.file, &renderer), nullptr);
    EXPECT_EQ(input.file->GetPosition(), 0u);
}

TEST(MapChunkTest, AChunkCutShortFailsCleanly)
{
    recording_renderer_c renderer;
    std::vector<bytes_t> chunks;
    {
        // The maps live in this inner scope so that their own holds are gone before the loads. Any
        // count left at the end then comes from a failed load.
        still_map_c still(FlareTexture(4), &renderer);
        chunks.push_back(Written(still));
        sequent_map_c sequent(Frames(3), 1, 5.0f, true, true, &renderer);
        chunks.push_back(Written(sequent));
    }
    for (const bytes_t& chunk : chunks)
    {
        // From the tag on, any cut either leaves the chunk unrecognised or fails as a cut file.
        for (std::size_t length = 4; length < chunk.size(); ++length)
        {
            input_stream_c input(bytes_t(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(length)));
            // Any return, even of null, is reported as a failure, so with the tag complete every
            // cut length must throw.
            try
            {
                std::unique_ptr<map_c> map(LoadMapFile(*input.file, &renderer));
                ADD_FAILURE() << "read a chunk of " << length << " bytes";
            }
            catch (const file_error_c& _error)
            {
                EXPECT_STREQ(_error.what(), "Unexpected end of file!") << length;
            }
        }
        // A block whose length says less than the fields need fails the same way.
        bytes_t short_block = chunk;
        const std::uint32_t body_length = static_cast<std::uint32_t>(chunk.size() - 12);
        // The block length starts at byte 8, low byte first. Both bytes are rewritten because
        // subtracting one can borrow: 256 becomes 255, or 0xFF and 0x00. Two bytes suffice while
        // the body is shorter than 65536.
        short_block[8] = static_cast<std::uint8_t>(body_length - 1);
        short_block[9] = static_cast<std::uint8_t>((body_length - 1) >> 8);
        input_stream_c input(short_block);
        EXPECT_THROW(std::unique_ptr<map_c>(LoadMapFile(*input.file, &renderer)), file_error_c);
    }
    // Every texture that a failed read found was given back.
    const node_list_c<texture_c>& textures = renderer.texture_cache_c::GetElements();
    for (const texture_c* texture = textures.GetHead(); texture;
         texture = node_list_c<texture_c>::Next(texture))
        EXPECT_EQ(texture->GetUseCount(), 0);
}

TEST(MapChunkTest, AFrameCountBeyondTheBlockIsRejectedBeforeAllocating)
{
    recording_renderer_c renderer;
    // The block holds a single descriptor. The huge counts must fail without an allocation of that
    // size, and 2 is the smallest count that asks for more than is there.
    for (std::uint32_t count : {0xFFFFFFFFu, 0x10000000u, 2u})
    {
        layout_c body;
        body.U32(count).Append(DescriptorBytes(FlareTexture(4)));
        layout_c chunk;
        chunk.Text("SQNT").U32(2).U32(static_cast<std::uint32_t>(body.bytes.size())).Append(body.bytes);
        input_stream_c input(chunk.bytes);
        try
        {
            std::unique_ptr<map_c> map(LoadMapFile(*input.file, &renderer));
            ADD_FAILURE() << count << " frames read";
        }
        catch (const file_error_c& _error)
        {
            EXPECT_STREQ(_error.what(), "Unexpected end of file!");
        }
    }
    // This covers the count of 2 as well: although its first descriptor is complete, no texture
    // may be created for it before the second is found missing.
    EXPECT_TRUE(renderer.texture_cache_c::GetElements().IsEmpty());
}

TEST(MapChunkTest, AnOutOfRangeTexCoordSetReadsAsZero)
{
    recording_renderer_c renderer;
    still_map_c map(FlareTexture(4), &renderer);
    map.SetTexCoordSet(2);
    bytes_t bytes = Written(map);
    // The set is the first word after the descriptor; find it by its value 2 after the descriptor.
    const std::size_t descriptor_end = 12 + DescriptorBytes(FlareTexture(4)).size();
    // Rounds up to the next multiple of four, for example 50 to 52, since the word is aligned
    // after the descriptor. The 12 added above is the chunk header.
    const std::size_t set_at = (descriptor_end + 3) / 4 * 4;
    // Guards the computed offset: if the layout changed, the patch below would otherwise hit some
    // other field unnoticed.
    ASSERT_EQ(bytes[set_at], 2);
    bytes[set_at] = 7;
    input_stream_c input(bytes);
    std::unique_ptr<map_c> read(LoadMapFile(*input.file, &renderer));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetTexCoordSet(), 0u);
}

// ---- Map files ----------------------------------------------------------------------------------

TEST(MapFileTest, SavedMapsLoadBack)
{
    memory_file_writer_c writer;
    recording_renderer_c renderer;
    {
        // While this object lives, the bare names given to Save resolve against the scene file's
        // directory, so water.map lands in \levels\one. It is gone by the time of the loads, which
        // therefore use full paths.
        directory_cache_c scope(string_c("\\levels\\one\\scene.lws"));
        sequent_map_c map(Frames(2), 0, 4.0f, true, false, &renderer);
        map.Save("water.map");
        still_map_c still(FlareTexture(9), &renderer);
        still.Save("sun.map");
    }
    ASSERT_EQ(writer.files.count("\\levels\\one\\water.map"), 1u);
    ASSERT_EQ(writer.files.count("\\levels\\one\\sun.map"), 1u);

    memory_file_system_c system;
    // The files captured by the writer are handed to the file system that ifs_file_c reads from,
    // so the round trip stays in memory.
    system.files = writer.files;
    ifs_file_c water("\\levels\\one\\water.map");
    std::unique_ptr<map_c> sequent(LoadMapFile(water, &renderer));
    ASSERT_NE(dynamic_cast<sequent_map_c*>(sequent.get()), nullptr);
    EXPECT_EQ(sequent->GetFrameCount(), 2u);
    // 0.3 seconds at 4 frames per second is 1.2, which truncates to frame 1.
    EXPECT_EQ(sequent->GetTexture(0.3f), static_cast<sequent_map_c*>(sequent.get())->GetFrame(1));

    ifs_file_c sun("\\levels\\one\\sun.map");
    std::unique_ptr<map_c> still(LoadMapFile(sun, &renderer));
    ASSERT_NE(dynamic_cast<still_map_c*>(still.get()), nullptr);
    // The width 9 occurs in no other texture here, so it identifies the descriptor that was saved.
    EXPECT_EQ(still->GetTexture(0.0f)->GetWidth(), 9);
}

} // namespace
