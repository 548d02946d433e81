/*
 * Checks material_c from its defaults and channel pointers through script keywords and texture
 * maps to the bytes of its "MTRL" chunk. Tests that load images build a textures_c, whose renderer
 * owns a texture cache, and then compare cache keys, texture pointers and use counts instead of
 * pixels. The chunk tests turn a material into bytes with WrittenBytes, pass bytes to
 * material_c::Read, and often compare the hex of two writes, so a difference in a stored field
 * shows up without a check of its own. Renderers are declared before the materials that use them,
 * because locals are destroyed in reverse and a material gives its textures back when it goes.
 */
#include "engine/material.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/script.h"
#include "engine/chunk.h"
#include "engine/renderer.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/geom_stream_support.h"
#include "engine/tests/mesh_test_support.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_def.h"
#include "engine/texture_map.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// Image files served from memory, and a renderer whose texture cache loads them.
struct textures_c
{
    textures_c()
    {
        // The first letter of the name is passed as the pattern's last argument, so f0, f1 and f2
        // all get 'f' and identical images. Tests have to tell those frames apart by cache key,
        // not by content.
        for (const char* name :
             {"wall.bmp", "glass.bmp", "chrome.bmp", "bumps.bmp", "f0.bmp", "f1.bmp", "f2.bmp"})
            files.Add(name, PatternImage(4, 2, FORMAT_BGR, static_cast<std::uint8_t>(name[0])));
    }

    std::string Key(texture_type_e _type, const char* _name, bool _mip, bool _hq)
    {
        // The key is built by texture_def_c itself, so the tests compare which texture was asked
        // for and do not depend on how the key is spelled.
        string_c key;
        texture_def_c(_type, _name, _mip, _hq).ToString(key);
        return key.c_str();
    }

    // The cache key of a map's texture at time 0.
    static std::string KeyOf(const map_c* _map)
    {
        // An empty slot yields a readable word instead of a null dereference, so a missing map
        // appears as a failed string comparison.
        if (!_map || !_map->GetTexture(0.0f))
            return "(none)";
        return _map->GetTexture(0.0f)->GetName().c_str();
    }

    // Declared before the renderer, so the image files are constructed first and destroyed last,
    // and outlive the texture cache that loads from them.
    image_files_c files;
    recording_renderer_c renderer;
};

script_record_c Record(const char* _line)
{
    return script_record_c(_line);
}

TEST(MaterialTest, StartsLitOpaqueWithSmallPointsAndNoMaps)
{
    recording_renderer_c renderer;
    material_c material("Skin", &renderer);
    EXPECT_STREQ(material.GetName().c_str(), "Skin");
    // 16 is the lighting bit: the keyword table further down expects "Lighting 0" to turn 16 into
    // 0.
    EXPECT_EQ(material.GetFlags(), 16u);
    EXPECT_EQ(material.pointSize, 0.005f);
    EXPECT_EQ(material.alphaThreshold, 0.01f);
    EXPECT_EQ(material.transparency, 0.0f);
    EXPECT_TRUE(material.IsOpaque());
    EXPECT_EQ(material.GetColorMap(0), nullptr);
    EXPECT_EQ(material.GetColorMap(1), nullptr);
    // A material has color channels 0 and 1 only. An index past them reads as an empty slot and is
    // not an error.
    EXPECT_EQ(material.GetColorMap(2), nullptr);
    EXPECT_EQ(material.GetReflectionMap(), nullptr);
    EXPECT_EQ(material.GetBumpMap(), nullptr);
    EXPECT_EQ(material.GetRenderer(), &renderer);
    EXPECT_TRUE(material.GetEnvelopes().IsEmpty());
}

TEST(MaterialTest, ChannelTableFollowsTheFifteenFloats)
{
    material_c material("Skin", nullptr);
    // The position in this table is the channel number. Channel 0 drives nothing, and channels 1
    // to 15 follow the order in which the floats are stored in the chunk, so moving a field
    // affects both.
    const float* expected[] = {
        nullptr,
        &material.color.x,
        &material.color.y,
        &material.color.z,
        &material.scalar1,
        &material.scalar2,
        &material.color2.x,
        &material.color2.y,
        &material.color2.z,
        &material.scalar3,
        &material.scalar4,
        &material.transparency,
        &material.scalar6,
        &material.scalar7,
        &material.pointSize,
        &material.alphaThreshold,
    };
    for (std::uint32_t channel = 0; channel < 16; ++channel)
        EXPECT_EQ(material.GetChannel(channel), expected[channel]) << channel;
    // Channels from 16 up have no float behind them although the channel count is 22, so code that
    // loops up to the count must expect null pointers.
    for (std::uint32_t channel = 16; channel < 30; ++channel)
        EXPECT_EQ(material.GetChannel(channel), nullptr) << channel;
    EXPECT_EQ(material.GetChannelCount(), 22u);

    // The envelope is bound by the address of the field it drives. It runs from 0 at time 0 to 1
    // at time 2, so evaluating at time 1 writes 0.5 into transparency, which also ends opacity.
    material.AddEnvelope(LinearEnvelope(0.0f, 0.0f, 2.0f, 1.0f), &material.transparency);
    material.GetEnvelopes().Evaluate(material, 1.0f);
    EXPECT_FLOAT_EQ(material.transparency, 0.5f);
    EXPECT_FALSE(material.IsOpaque());
    // GetChannel can return null, and passing such a result straight on is refused here instead of
    // being stored as an envelope without a target.
    EXPECT_THROW(material.AddEnvelope(LinearEnvelope(0, 0, 1, 1), nullptr), std::invalid_argument);
}

TEST(MaterialTest, OpaqueOnlyWithoutTransparencyAndBlending)
{
    // Each row pairs a transparency with a flag word. Bits 4 and 128 each end opacity alone, while
    // 1, 2, 32 and 64 together do not. A transparency of -0.5 still counts as opaque, so the
    // condition is "greater than zero", not "different from zero".
    const struct
    {
        const char* what;
        float transparency;
        std::uint32_t flags;
        bool opaque;
    } cases[] = {
        {"plain", 0.0f, 16, true},
        {"negative transparency", -0.5f, 16, true},
        {"transparent", 0.01f, 16, false},
        {"additive (flag 4)", 0.0f, 16 | 4, false},
        {"alpha blended (flag 128)", 0.0f, 16 | 128, false},
        {"two-sided, smooth, point scale, 64", 0.0f, 1 | 2 | 32 | 64, true},
    };
    for (const auto& c : cases)
    {
        material_c material("Skin", nullptr);
        material.transparency = c.transparency;
        material.SetFlagWord(c.flags);
        EXPECT_EQ(material.IsOpaque(), c.opaque) << c.what;
    }
}

TEST(MaterialTest, KeywordsSetTheirFieldsInAnyCase)
{
    // Each row lists the flags and both floats, not just the field its keyword sets, so a keyword
    // that disturbs a neighbour fails too. "PointScale 1" adds 32 to the default 16 and gives 48;
    // "AlphaBlending 1" gives 144. "LIGHTING 2" shows that a nonzero value other than 1 keeps the
    // light on.
    const struct
    {
        const char* line;
        std::uint32_t flags;
        float point_size;
        float alpha_threshold;
    } cases[] = {
        {"Lighting 0", 0, 0.005f, 0.01f},         {"LIGHTING 2", 16, 0.005f, 0.01f},
        {"PointScale 1", 16 | 32, 0.005f, 0.01f}, {"pointscale 0", 16, 0.005f, 0.01f},
        {"PointSize 2.5", 16, 2.5f, 0.01f},       {"AlphaBlending 1", 16 | 128, 0.005f, 0.01f},
        {"alphablending 0", 16, 0.005f, 0.01f},   {"AlphaThreshold 0.5", 16, 0.005f, 0.5f},
    };
    for (const auto& c : cases)
    {
        // A fresh material for each row keeps the defaults as the starting point, so the rows do
        // not depend on their order.
        material_c material("Skin", nullptr);
        // True means the line was recognized and consumed; a keyword the material does not know
        // returns false.
        EXPECT_TRUE(material.ReadParameters(Record(c.line))) << c.line;
        EXPECT_EQ(material.GetFlags(), c.flags) << c.line;
        EXPECT_EQ(material.pointSize, c.point_size) << c.line;
        EXPECT_EQ(material.alphaThreshold, c.alpha_threshold) << c.line;
    }
}

TEST(MaterialTest, AlphaBlendingTogglesOpacity)
{
    material_c material("Skin", nullptr);
    material.ReadParameters(Record("AlphaBlending 1"));
    EXPECT_FALSE(material.IsOpaque());
    material.ReadParameters(Record("AlphaBlending 0"));
    EXPECT_TRUE(material.IsOpaque());
    // Blending and transparency are independent reasons for not being opaque. Clearing the
    // blending bit leaves the transparency of 0.5 in place, so the material stays non-opaque.
    material.transparency = 0.5f;
    material.SetAlphaBlending(false);
    EXPECT_FALSE(material.IsOpaque());
}

TEST(MaterialTest, UnknownKeywordsAndMissingParameters)
{
    material_c material("Skin", nullptr);
    // Only the full keywords are known; abbreviations and other keywords change nothing.
    for (const char* line : {"", "AlphaBlend 1", "Light 0", "DepthTest 1", "PointSizes 3"})
    {
        // An unknown keyword is reported by the return value alone, without an exception, which
        // lets a caller offer the line to another reader. The empty line is treated the same way.
        EXPECT_FALSE(material.ReadParameters(Record(line))) << line;
        EXPECT_EQ(material.GetFlags(), 16u) << line;
        EXPECT_EQ(material.pointSize, 0.005f) << line;
    }
    // A known keyword without its value is an error in the script, so it throws where an unknown
    // keyword would return false.
    for (const char* line : {"Lighting", "PointScale", "PointSize", "AlphaBlending", "AlphaThreshold"})
        EXPECT_THROW(material.ReadParameters(Record(line)), command_error_c) << line;
}

// ---- Maps ----------------------------------------------------------------------------------------

TEST(MaterialMapTest, SettersMakeStillMapsOverTheirDescriptors)
{
    textures_c textures;
    material_c material("Skin", &textures.renderer);
    material.SetColorMap(0, "wall.bmp", true, false);
    material.SetColorMap(1, "glass.bmp", false, true);
    // This asks for the same key as the reflection map below. If channel 2 kept a map, the cache
    // would still hold four textures, but chrome's use count would be 2, which the loop below
    // rejects.
    material.SetColorMap(2, "chrome.bmp", true, true);
    // The flag after the name means different things in these two setters: high quality for the
    // reflection map, mipmapping for the bump map. The keys expected below show which one each
    // call changes.
    material.SetReflectionMap("chrome.bmp", true);
    material.SetBumpMap("bumps.bmp", false);

    EXPECT_EQ(textures.KeyOf(material.GetColorMap(0)), textures.Key(TEXTURE_IMAGE, "wall.bmp", true, false));
    EXPECT_EQ(textures.KeyOf(material.GetColorMap(1)), textures.Key(TEXTURE_IMAGE, "glass.bmp", false, true));
    // The reflection map is always mipmapped; the bump map never asks for high quality.
    EXPECT_EQ(textures.KeyOf(material.GetReflectionMap()),
              textures.Key(TEXTURE_IMAGE, "chrome.bmp", true, true));
    EXPECT_EQ(textures.KeyOf(material.GetBumpMap()), textures.Key(TEXTURE_BUMP, "bumps.bmp", false, false));
    for (map_c* map : {material.GetColorMap(0), material.GetColorMap(1), material.GetReflectionMap(),
                       material.GetBumpMap()})
    {
        // A single name gives a still map, where a list of names gives a sequence.
        ASSERT_NE(dynamic_cast<still_map_c*>(map), nullptr);
        EXPECT_EQ(map->GetTexture(0.0f)->GetUseCount(), 1);
    }
    // Channel 2 was ignored: wall, glass, chrome (reflection) and bumps are all the cache holds.
    EXPECT_EQ(textures.renderer.texture_cache_c::GetElements().GetCount(), 4u);

    // A null name empties each slot and gives its texture back.
    texture_c* wall = material.GetColorMap(0)->GetTexture(0.0f);
    material.SetColorMap(0, nullptr, true, false);
    material.SetReflectionMap(nullptr, false);
    material.SetBumpMap(nullptr, true);
    EXPECT_EQ(material.GetColorMap(0), nullptr);
    EXPECT_EQ(material.GetReflectionMap(), nullptr);
    EXPECT_EQ(material.GetBumpMap(), nullptr);
    EXPECT_NE(material.GetColorMap(1), nullptr);
    // Reading the texture after its last map is gone is valid because the cache keeps unused
    // textures; a use count of 0 does not delete them.
    EXPECT_EQ(wall->GetUseCount(), 0);
}

TEST(MaterialMapTest, AFailingMapLeavesThePreviousOne)
{
    textures_c textures;
    material_c material("Skin", &textures.renderer);
    material.SetColorMap(0, "wall.bmp", true, false);
    map_c* before = material.GetColorMap(0);
    // The new map is made before the old one is let go, so a load that throws leaves the slot with
    // the same map object and its single texture use.
    EXPECT_THROW(material.SetColorMap(0, "missing.bmp", true, false), file_error_c);
    EXPECT_EQ(material.GetColorMap(0), before);
    EXPECT_EQ(before->GetTexture(0.0f)->GetUseCount(), 1);

    material_c without_renderer("Skin", nullptr);
    // Making a map needs a renderer to supply the texture, so this throws. Emptying a slot needs
    // none, and the null name on the next line is accepted.
    EXPECT_THROW(without_renderer.SetColorMap(0, "wall.bmp", true, false), std::logic_error);
    without_renderer.SetColorMap(0, nullptr, true, false);
    EXPECT_EQ(without_renderer.GetColorMap(0), nullptr);
}

TEST(MaterialMapTest, AListOfNamesMakesASequence)
{
    textures_c textures;
    material_c material("Skin", &textures.renderer);
    // Fills the channel first, so the list below has to replace an existing map and release its
    // texture.
    material.SetColorMap(1, "wall.bmp", true, false);
    // After the names come the frame offset, the frames per second, looping, bidirectional play,
    // mipmapping and high quality. The last two, false and true, reappear in the key expected for
    // each frame.
    material.SetColorMapList(1, {"f0.bmp", "f1.bmp", "f2.bmp"}, 2, 12.5f, true, true, false, true);
    auto* sequence = dynamic_cast<sequent_map_c*>(material.GetColorMap(1));
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->GetFrameCount(), 3u);
    const char* names[] = {"f0.bmp", "f1.bmp", "f2.bmp"};
    for (std::uint32_t frame = 0; frame < 3; ++frame)
        EXPECT_EQ(sequence->GetFrame(frame)->GetName().c_str(),
                  textures.Key(TEXTURE_IMAGE, names[frame], false, true));
    EXPECT_EQ(sequence->GetFrameOffset(), 2);
    EXPECT_EQ(sequence->GetFramesPerSecond(), 12.5f);
    EXPECT_TRUE(sequence->IsLooping());
    EXPECT_TRUE(sequence->IsBidirectional());

    // An empty list leaves the channel empty; channel 2 is ignored.
    material.SetColorMapList(1, {}, 0, 10.0f, false, false, true, false);
    EXPECT_EQ(material.GetColorMap(1), nullptr);
    material.SetColorMapList(2, {"f0.bmp"}, 0, 10.0f, false, false, true, false);
    // Walks the whole cache. Zero uses everywhere means that the replaced still map and the
    // emptied sequence both gave back their textures, and that the ignored channel 2 kept none.
    for (texture_c* texture = textures.renderer.texture_cache_c::GetElements().GetHead(); texture;
         texture = node_list_c<texture_c>::Next(texture))
        EXPECT_EQ(texture->GetUseCount(), 0) << texture->GetName().c_str();
}

TEST(MaterialMapTest, ACopyClonesTheMapsAndOutlivesItsSource)
{
    textures_c textures;
    // Held on the heap so that the source can be destroyed while its copy is still alive.
    auto source = std::make_unique<material_c>("Skin", &textures.renderer);
    source->SetColorMap(0, "wall.bmp", true, false);
    source->SetColorMapList(1, {"f0.bmp", "f1.bmp"}, 0, 10.0f, false, false, true, false);
    source->SetReflectionMap("chrome.bmp", false);
    source->SetBumpMap("bumps.bmp", true);
    source->color = {0.1f, 0.2f, 0.3f};
    source->scalar7 = 7.0f;
    source->SetFlagWord(1 | 2 | 16 | 64);
    // The target is a pointer into the source. The byte comparison below also covers the
    // envelopes, so the copy's envelope has to be written the same way as this one.
    source->AddEnvelope(LinearEnvelope(0, 0, 1, 1), &source->scalar1);

    material_c copy(*source);
    const std::vector<map_c*> maps = {copy.GetColorMap(0), copy.GetColorMap(1), copy.GetReflectionMap(),
                                      copy.GetBumpMap()};
    const std::vector<map_c*> originals = {source->GetColorMap(0), source->GetColorMap(1),
                                           source->GetReflectionMap(), source->GetBumpMap()};
    // A copy gets map objects of its own but shares the textures. Each texture checked is
    // therefore used twice, once by the source's map and once by the copy's.
    for (std::size_t i = 0; i < maps.size(); ++i)
    {
        ASSERT_NE(maps[i], nullptr) << i;
        EXPECT_NE(maps[i], originals[i]) << i;
        EXPECT_EQ(maps[i]->GetTexture(0.0f), originals[i]->GetTexture(0.0f)) << i;
        EXPECT_EQ(maps[i]->GetTexture(0.0f)->GetUseCount(), 2) << i;
    }
    // The list links are not copied: a new material belongs to no list, even if its source is in
    // one.
    EXPECT_EQ(copy.previous, nullptr);
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(Hex(WrittenBytes(copy)), Hex(WrittenBytes(*source)));

    // From here the pointers in originals dangle and only maps may be used. The use counts fall
    // from 2 to 1, because the copy's maps hold their own uses.
    source.reset();
    for (map_c* map : maps)
        EXPECT_EQ(map->GetTexture(0.0f)->GetUseCount(), 1);
    EXPECT_EQ(textures_c::KeyOf(copy.GetColorMap(0)), textures.Key(TEXTURE_IMAGE, "wall.bmp", true, false));
}

TEST(MaterialMapTest, PrepareRebuildsEveryMapInOrder)
{
    textures_c textures;
    material_c material("Skin", &textures.renderer);
    material.SetColorMap(0, "wall.bmp", true, false);
    material.SetColorMap(1, "glass.bmp", true, false);
    material.SetReflectionMap("chrome.bmp", false);
    material.SetBumpMap("bumps.bmp", true);
    material.PrepareMaps();
    // An assign count of 1 means that the texture object the map already held took over the
    // rebuilt content once. Pointers to it therefore stay valid through PrepareMaps.
    for (map_c* map : {material.GetColorMap(0), material.GetColorMap(1), material.GetReflectionMap(),
                       material.GetBumpMap()})
        EXPECT_EQ(static_cast<recording_texture_c*>(map->GetTexture(0.0f))->GetAssignCount(), 1u);
    // Every rebuild made one fresh texture through the factory, in the order of the slots.
    std::vector<std::string> created;
    for (const recorded_call_c& call : textures.renderer.GetCalls("CreateTexture"))
        created.push_back(call.arguments);
    // Four textures come from the setters and four from the rebuild. Comparing entry 4 + i with
    // entry i works only because the setters above were called in slot order: color 0, color 1,
    // reflection, bump.
    ASSERT_EQ(created.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(created[4 + i], created[i]);
}

// ---- "MTRL" chunk ----------------------------------------------------------------------------

TEST(MaterialChunkTest, WritesNameEnvelopesFloatsAndFlags)
{
    material_c material("Skin", nullptr);
    // The fifteen floats all get different values, so two fields written in swapped order cannot
    // cancel out.
    material.color = {0.1f, 0.2f, 0.3f};
    material.scalar1 = 1.0f;
    material.scalar2 = 2.0f;
    material.color2 = {0.4f, 0.5f, 0.6f};
    material.scalar3 = 3.0f;
    material.scalar4 = 4.0f;
    material.transparency = 0.25f;
    material.scalar6 = 6.0f;
    material.scalar7 = 7.0f;
    material.pointSize = 0.5f;
    material.alphaThreshold = 0.75f;
    material.SetFlagWord(1 | 16 | 128);

    expected_bytes_c body;
    body.Text("Skin").Word(0); // no envelopes
    // The floats come in channel order, 1 to 15, with no count in front, so a reader must know the
    // number in advance.
    for (float value :
         {0.1f, 0.2f, 0.3f, 1.0f, 2.0f, 0.4f, 0.5f, 0.6f, 3.0f, 4.0f, 0.25f, 6.0f, 7.0f, 0.5f, 0.75f})
        body.Float(value);
    body.Word(1 | 16 | 128);
    expected_bytes_c chunk;
    // The header is three words: tag, version 6 and the size of the body. The size leaves out the
    // 12 bytes of the header itself.
    chunk.Word(MakeTag("MTRL")).Word(6).Word(static_cast<std::uint32_t>(body.bytes.size()));
    chunk.bytes.insert(chunk.bytes.end(), body.bytes.begin(), body.bytes.end());
    EXPECT_EQ(Hex(WrittenBytes(material)), Hex(chunk.bytes));
}

TEST(MaterialChunkTest, OnlyTheMapsPresentAreWrittenAndRead)
{
    textures_c textures;
    material_c material("Skin", &textures.renderer);
    // Only the second color channel is filled. Records are recognized by their tag and not by
    // position, so the empty slot before it needs no placeholder.
    material.SetColorMap(1, "glass.bmp", true, false);
    const bytes_t bytes = WrittenBytes(material);

    // The body ends with one record: "col1" and a block holding the map's own chunk.
    ofs_file_c map_chunk;
    // The map writes itself here, so this test checks only where its bytes are placed and how they
    // are framed, not what a map chunk contains.
    material.GetColorMap(1)->Write(map_chunk);
    expected_bytes_c record;
    record.Word(MakeTag("col1")).Word(map_chunk.GetSize());
    const bytes_t map_bytes = Contents(map_chunk);
    record.bytes.insert(record.bytes.end(), map_bytes.begin(), map_bytes.end());
    // Guards the subtraction below, which would otherwise step in front of the first byte when the
    // output is too short.
    ASSERT_GE(bytes.size(), record.bytes.size());
    EXPECT_EQ(Hex(bytes_t(bytes.end() - static_cast<std::ptrdiff_t>(record.bytes.size()), bytes.end())),
              Hex(record.bytes));
    // A material with the same name and no maps gives the size of the fixed part. The difference
    // must be exactly one record, so empty slots cost no bytes.
    material_c plain("Skin", nullptr);
    EXPECT_EQ(bytes.size(), WrittenBytes(plain).size() + record.bytes.size());

    stream_c stream(bytes);
    // Read returns a new material that the caller owns, hence the unique_ptr.
    std::unique_ptr<material_c> read(material_c::Read(*stream.file, &textures.renderer));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetColorMap(0), nullptr);
    EXPECT_EQ(read->GetReflectionMap(), nullptr);
    EXPECT_EQ(read->GetBumpMap(), nullptr);
    ASSERT_NE(read->GetColorMap(1), nullptr);
    // The texture is found again through its key, so both maps point to the same cached object.
    EXPECT_EQ(read->GetColorMap(1)->GetTexture(0.0f), material.GetColorMap(1)->GetTexture(0.0f));
    EXPECT_EQ(read->GetRenderer(), &textures.renderer);
}

TEST(MaterialChunkTest, ReadsBackWhatItWrote)
{
    textures_c textures;
    material_c material("Skin", &textures.renderer);
    material.color = {0.1f, 0.2f, 0.3f};
    material.transparency = 0.25f;
    // Leaves out the default bit 16, so a reader that kept the constructor's flags instead of the
    // stored ones would be noticed.
    material.SetFlagWord(2 | 4 | 32);
    material.AddEnvelope(LinearEnvelope(0, 0, 1, 1), &material.color2.y);
    material.AddEnvelope(LinearEnvelope(0, 2, 3, 4), &material.alphaThreshold);
    material.SetColorMap(0, "wall.bmp", true, false);
    material.GetColorMap(0)->SetTexCoordSet(2);
    material.SetColorMapList(1, {"f0.bmp", "f1.bmp"}, 1, 5.0f, true, false, true, false);
    material.SetReflectionMap("chrome.bmp", true);
    material.SetBumpMap("bumps.bmp", true);

    // Two materials in one stream: each reader stops at the end of its chunk.
    ofs_file_c out;
    material.Write(out);
    // This material has no maps, which is why it can be read back below with a null renderer.
    material_c("Second", nullptr).Write(out);
    stream_c stream(Contents(out));
    std::unique_ptr<material_c> read(material_c::Read(*stream.file, &textures.renderer));
    ASSERT_NE(read, nullptr);
    // Writing the result again and comparing the bytes covers the fields, envelopes and maps at
    // once; the checks after it give clearer messages for a few of them.
    EXPECT_EQ(Hex(WrittenBytes(*read)), Hex(WrittenBytes(material)));
    EXPECT_STREQ(read->GetName().c_str(), "Skin");
    EXPECT_EQ(read->GetEnvelopes().GetCount(), 2u);
    EXPECT_EQ(read->GetColorMap(0)->GetTexCoordSet(), 2u);
    EXPECT_NE(dynamic_cast<sequent_map_c*>(read->GetColorMap(1)), nullptr);
    std::unique_ptr<material_c> second(material_c::Read(*stream.file, nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName().c_str(), "Second");
    EXPECT_TRUE(stream.file->IsAtEnd());
}

TEST(MaterialChunkTest, OtherChunksAndVersionsAreLeftUnread)
{
    bytes_t version_5 = WrittenBytes(material_c("Skin", nullptr));
    // Byte 4 is the low byte of the version word, which follows the four bytes of the tag.
    // Changing it from 6 to 5 leaves the rest of the chunk valid.
    version_5[4] = 5;
    const struct
    {
        const char* what;
        bytes_t bytes;
    } cases[] = {
        {"version 5", version_5},
        {"another tag", Bytes({'M', 'E', 'S', 'H', 3, 0, 0, 0, 0, 0, 0, 0})},
        {"two bytes", Bytes({'M', 'T'})},
        {"nothing", {}},
    };
    for (const auto& c : cases)
    {
        stream_c stream(c.bytes);
        EXPECT_EQ(material_c::Read(*stream.file, nullptr), nullptr) << c.what;
        // A chunk that is refused must leave the stream where it was, so the caller can try
        // another reader at the same position. This holds even when there are too few bytes for a
        // tag, which is not treated as an error.
        EXPECT_EQ(stream.file->GetPosition(), 0u) << c.what;
    }
}

// Builds a chunk from a body written by hand.
bytes_t Chunk(std::uint32_t _version, const bytes_t& _body)
{
    expected_bytes_c chunk;
    // The size is taken from the body, so the outer frame is consistent and a failure must come
    // from what the body holds.
    chunk.Word(MakeTag("MTRL")).Word(_version).Word(static_cast<std::uint32_t>(_body.size()));
    chunk.bytes.insert(chunk.bytes.end(), _body.begin(), _body.end());
    return chunk.bytes;
}

// The smallest complete body: name, no envelopes, fifteen zero floats and flags 16. Tests append
// map records to it, since records begin right after the flags.
expected_bytes_c PlainBody()
{
    expected_bytes_c body;
    body.Text("Skin").Word(0);
    for (int i = 0; i < 15; ++i)
        body.Float(0.0f);
    body.Word(16);
    return body;
}

TEST(MaterialChunkTest, RecordsWithoutAMapEmptyTheSlotAndOthersAreSkipped)
{
    textures_c textures;
    material_c source("Skin", &textures.renderer);
    source.SetColorMap(0, "wall.bmp", true, false);
    ofs_file_c map_chunk;
    source.GetColorMap(0)->Write(map_chunk);
    const bytes_t map_bytes = Contents(map_chunk);

    expected_bytes_c body = PlainBody();
    // col0 with a map, then col0 again with a block that holds no map, then refl with a map, an
    // unknown record, and three trailing bytes that hold no record.
    body.Word(MakeTag("col0")).Word(static_cast<std::uint32_t>(map_bytes.size()));
    body.bytes.insert(body.bytes.end(), map_bytes.begin(), map_bytes.end());
    // The later record wins: its four-byte block contains no map chunk, so the map read just
    // before is dropped. The block's length, not its content, tells the reader where the next
    // record starts.
    body.Word(MakeTag("col0")).Word(4).Word(MakeTag("JUNK"));
    // The same map bytes are used under another tag. The slot is chosen by the record and not by
    // anything in the map.
    body.Word(MakeTag("refl")).Word(static_cast<std::uint32_t>(map_bytes.size()));
    body.bytes.insert(body.bytes.end(), map_bytes.begin(), map_bytes.end());
    body.Word(MakeTag("xxxx")).Word(0);
    // Three bytes are one too few for a tag, so they cannot start a record. The reader still has
    // to move past them to the end of the chunk.
    body.Byte(1).Byte(2).Byte(3);

    stream_c stream(Chunk(6, body.bytes));
    std::unique_ptr<material_c> read(material_c::Read(*stream.file, &textures.renderer));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetColorMap(0), nullptr);
    ASSERT_NE(read->GetReflectionMap(), nullptr);
    EXPECT_EQ(read->GetReflectionMap()->GetTexture(0.0f), source.GetColorMap(0)->GetTexture(0.0f));
    EXPECT_TRUE(stream.file->IsAtEnd());
}

TEST(MaterialChunkTest, ACutOrCorruptChunkFailsWithAFileError)
{
    textures_c textures;
    material_c material("Skin", &textures.renderer);
    material.AddEnvelope(LinearEnvelope(0, 0, 1, 1), &material.scalar2);
    material.SetColorMap(0, "wall.bmp", true, false);
    const bytes_t bytes = WrittenBytes(material);
    material_c without_maps(material);
    without_maps.SetColorMap(0, nullptr, false, false);
    // The same material without its map ends where the records would begin, so this is the offset
    // that separates the required fields from the optional records.
    const std::size_t fixed_end = WrittenBytes(without_maps).size();
    // Starts at 4 because a shorter stream lacks a whole tag and gives null instead of an
    // exception. It stops one byte before the complete chunk.
    for (std::size_t size = 4; size < bytes.size(); ++size)
    {
        stream_c stream(CutWithMendedLength(bytes, size));
        if (size < fixed_end)
        {
            EXPECT_THROW(material_c::Read(*stream.file, &textures.renderer), file_error_c) << size;
            continue;
        }
        // A cut at the end of the fields, or that leaves fewer than four bytes of a record, reads
        // a material without the map; a cut inside the record fails cleanly.
        try
        {
            std::unique_ptr<material_c> read(material_c::Read(*stream.file, &textures.renderer));
            ASSERT_NE(read, nullptr) << size;
            EXPECT_EQ(read->GetColorMap(0), nullptr) << size;
            // With up to three bytes left over no tag can be read and the material is complete.
            // From the fourth byte on a record has begun and must be whole.
            EXPECT_LE(size, fixed_end + 3) << size;
        }
        catch (const file_error_c&)
        {
            EXPECT_GT(size, fixed_end + 3) << size;
        }
    }
    // A map record whose block runs past the body, and an envelope count far beyond it.
    expected_bytes_c long_record = PlainBody();
    // The record announces 1000 bytes and the body ends right after that number.
    long_record.Word(MakeTag("col0")).Word(1000);
    expected_bytes_c many_envelopes;
    // The count must be rejected as a file error. Reserving memory for it first could end in a
    // different exception, which the check below would not accept.
    many_envelopes.Text("Skin").Word(0x7FFFFFFF);
    for (const bytes_t& body : {long_record.bytes, many_envelopes.bytes})
    {
        stream_c stream(Chunk(6, body));
        EXPECT_THROW(material_c::Read(*stream.file, &textures.renderer), file_error_c);
    }
    // Maps cannot be read without a renderer to hold their textures.
    stream_c stream(bytes);
    // These bytes contain a map record. The reader reports the missing renderer as a logic error,
    // because the file itself is fine.
    EXPECT_THROW(material_c::Read(*stream.file, nullptr), std::logic_error);
}

} // namespace
