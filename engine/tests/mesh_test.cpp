/*
 * Checks how mesh_c keeps its materials and weight map names, how it obtains and releases its
 * geometry_c, and how it is stored in a "MESH" chunk. An ordinary definition gets its geometry
 * from the renderer's cache by key and shares it, while a dynamic one gets a geometry of its own
 * outside the cache. The recording renderer makes this visible through CreateGeometry calls,
 * cached elements and use counts. Each test declares the renderer first, so that it outlives the
 * meshes that release their geometry on destruction.
 */
#include "engine/mesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "engine/chunk.h"
#include "engine/material.h"
#include "engine/renderer.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/geom_stream_support.h"
#include "engine/tests/mesh_test_support.h"
#include "tools/testing/recording_renderer.h"

namespace
{

std::uint32_t CachedGeometries(const recording_renderer_c& _renderer)
{
    // The renderer contains a texture cache as well as a geometry cache, and both offer
    // GetElements, so the base class has to be named.
    return _renderer.geometry_cache_c::GetElements().GetCount();
}

geometry_def_c DynamicCube(const char* _name)
{
    geometry_def_c definition = CubeDefinition(_name);
    // This flag alone decides that the geometry bypasses the cache.
    definition.dynamic = true;
    return definition;
}

TEST(MeshTest, StartsWithEmptySlotsForEveryPartAndWeightMap)
{
    recording_renderer_c renderer;
    // Two primitive sets give two parts, even though the line set is empty, and the 3 gives the
    // number of weight map slots.
    geometry_def_c definition = Definition("Body", {CubeSet({0, 0, 0}, {1, 1, 1}), new line_set_c}, 3);
    mesh_c mesh("Body", definition, &renderer);
    EXPECT_STREQ(mesh.GetName().c_str(), "Body");
    EXPECT_EQ(mesh.GetMorphKey(), 0.0f);
    EXPECT_EQ(mesh.GetLodDistance(), 0.0f);
    EXPECT_EQ(mesh.GetRenderer(), &renderer);
    ASSERT_EQ(mesh.GetPartCount(), 2u);
    EXPECT_EQ(mesh.GetMaterial(0), nullptr);
    EXPECT_EQ(mesh.GetMaterial(1), nullptr);
    EXPECT_EQ(mesh.GetMaterial(2), nullptr);
    ASSERT_EQ(mesh.GetWeightMapCount(), 3u);
    // Goes one past the three slots: index 3 also returns an empty name, so an unset slot and a
    // missing one look the same to the caller.
    for (std::uint32_t index = 0; index < 4; ++index)
        EXPECT_TRUE(mesh.GetWeightMapName(index).IsEmpty()) << index;
    // The geometry is named after the definition's key and not after the mesh.
    EXPECT_STREQ(mesh.GetGeometry()->GetName().c_str(), definition.ToString().c_str());
    EXPECT_EQ(mesh.GetDefinition().primitiveSets.size(), 2u);
}

TEST(MeshTest, SettersIgnoreIndexesPastTheirArrays)
{
    recording_renderer_c renderer;
    mesh_c mesh("Body", Definition("Body", {CubeSet({0, 0, 0}, {1, 1, 1})}, 2), &renderer);
    // The material is a local object, so the mesh may only refer to it and must not delete it.
    material_c material("Skin", nullptr);
    mesh.SetMaterial(0, &material);
    // There is one part, so index 1 is dropped without an error and without growing the array.
    // Weight map index 2 is treated the same way below, where two slots exist.
    mesh.SetMaterial(1, &material);
    mesh.SetWeightMapName(1, "Arm");
    mesh.SetWeightMapName(2, "Leg");
    EXPECT_EQ(mesh.GetMaterial(0), &material);
    EXPECT_EQ(mesh.GetPartCount(), 1u);
    EXPECT_TRUE(mesh.GetWeightMapName(0).IsEmpty());
    EXPECT_STREQ(mesh.GetWeightMapName(1).c_str(), "Arm");
    EXPECT_EQ(mesh.GetWeightMapCount(), 2u);
    // A null name clears the slot, which later also keeps it out of the written chunk.
    mesh.SetWeightMapName(1, nullptr);
    EXPECT_TRUE(mesh.GetWeightMapName(1).IsEmpty());
}

TEST(MeshTest, MeshesOfOneKeyShareOneCachedGeometry)
{
    recording_renderer_c renderer;
    // Same name, format and flags, different vertices: the same key.
    auto first = std::make_unique<mesh_c>("A", CubeDefinition("Body", 1.0f), &renderer);
    auto second = std::make_unique<mesh_c>("B", CubeDefinition("Body", 2.0f), &renderer);
    geometry_c* geometry = first->GetGeometry();
    // The key leaves out the vertices, so the second mesh receives the geometry built from the
    // first definition and its own vertices are not used. Shapes that differ need different names.
    EXPECT_EQ(second->GetGeometry(), geometry);
    EXPECT_EQ(geometry->GetUseCount(), 2);
    EXPECT_EQ(renderer.CountCalls("CreateGeometry"), 1u);

    // Copying adds a user to the cached geometry and creates nothing: the count goes from 2 to 3.
    auto copy = std::make_unique<mesh_c>(*second);
    EXPECT_EQ(copy->GetGeometry(), geometry);
    EXPECT_EQ(geometry->GetUseCount(), 3);

    first.reset();
    EXPECT_EQ(geometry->GetUseCount(), 2);
    second.reset();
    copy.reset();
    EXPECT_EQ(geometry->GetUseCount(), 0);
    // The cache keeps it until the unused geometries are released.
    EXPECT_EQ(CachedGeometries(renderer), 1u);
    // Unused geometries leave the cache only through this call, so the pointer taken above is
    // valid up to here and must not be used afterwards.
    renderer.geometry_cache_c::ReleaseUnused();
    EXPECT_EQ(CachedGeometries(renderer), 0u);
}

TEST(MeshTest, ADynamicDefinitionGetsAGeometryOfItsOwnAndSoDoesItsCopy)
{
    recording_renderer_c renderer;
    auto mesh = std::make_unique<mesh_c>("Wave", DynamicCube("Wave"), &renderer);
    geometry_c* geometry = mesh->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    EXPECT_TRUE(mesh->IsDynamic());
    EXPECT_EQ(CachedGeometries(renderer), 0u);
    EXPECT_EQ(renderer.CountCalls("CreateGeometry"), 1u);

    mesh_c copy(*mesh);
    // A copy of a dynamic mesh builds a second geometry, so changing one does not affect the
    // other. The names are equal, which is possible because neither is looked up in the cache.
    EXPECT_NE(copy.GetGeometry(), geometry);
    EXPECT_EQ(copy.GetGeometry()->GetName(), geometry->GetName());
    EXPECT_EQ(renderer.CountCalls("CreateGeometry"), 2u);
    EXPECT_EQ(CachedGeometries(renderer), 0u);
    // Each mesh deletes its own; the sanitizer build would report a leak or a double delete.
    mesh.reset();
    // Reading the definition after the original is gone shows that the copy does not lean on the
    // deleted geometry. The cube has 8 vertices.
    EXPECT_EQ(copy.GetDefinition().GetVertexCount(), 8u);
}

TEST(MeshTest, ACopyHasNoMaterialsButKeepsTheRest)
{
    recording_renderer_c renderer;
    mesh_c mesh("Body", Definition("Body", {CubeSet({0, 0, 0}, {1, 1, 1})}, 2), &renderer);
    material_c material("Skin", nullptr);
    mesh.SetMaterial(0, &material);
    mesh.SetWeightMapName(0, "Arm");
    mesh.SetMorphKey(0.5f);
    mesh.SetLodDistance(25.0f);
    mesh.AddEnvelope(LinearEnvelope(0, 0, 1, 1), mesh.GetChannel(mesh_c::CHANNEL_MORPH_KEY));

    mesh_c copy(mesh);
    EXPECT_STREQ(copy.GetName().c_str(), "Body");
    EXPECT_EQ(copy.GetPartCount(), 1u);
    // The part slots are copied in number but come out empty, so whoever copies a mesh has to
    // assign its materials again.
    EXPECT_EQ(copy.GetMaterial(0), nullptr);
    EXPECT_STREQ(copy.GetWeightMapName(0).c_str(), "Arm");
    EXPECT_EQ(copy.GetMorphKey(), 0.5f);
    EXPECT_EQ(copy.GetLodDistance(), 25.0f);
    EXPECT_EQ(copy.GetEnvelopes().GetCount(), 1u);
    EXPECT_EQ(copy.previous, nullptr);
    EXPECT_EQ(copy.next, nullptr);
}

TEST(MeshTest, ChannelsDriveTheTwoDistances)
{
    recording_renderer_c renderer;
    mesh_c mesh("Body", CubeDefinition("Body"), &renderer);
    // Channel 0 is null, and so are 3 to 14, which leaves 1 and 2 for the morph key and the level
    // of detail distance. The channel count is 11 all the same, so it is no promise of a valid
    // pointer.
    EXPECT_EQ(mesh.GetChannel(0), nullptr);
    for (std::uint32_t channel = 3; channel < 15; ++channel)
        EXPECT_EQ(mesh.GetChannel(channel), nullptr) << channel;
    EXPECT_EQ(mesh.GetChannelCount(), 11u);
    mesh.AddEnvelope(LinearEnvelope(0, 0, 1, 2), mesh.GetChannel(mesh_c::CHANNEL_MORPH_KEY));
    mesh.AddEnvelope(LinearEnvelope(0, 10, 1, 30), mesh.GetChannel(mesh_c::CHANNEL_LOD_DISTANCE));
    // Halfway through, the first envelope has gone from 0 towards 2 and gives 1, and the second
    // from 10 towards 30 and gives 20.
    mesh.GetEnvelopes().Evaluate(mesh, 0.5f);
    EXPECT_FLOAT_EQ(mesh.GetMorphKey(), 1.0f);
    EXPECT_FLOAT_EQ(mesh.GetLodDistance(), 20.0f);
}

TEST(MeshTest, FactoryErrorsPassAndLeaveNothingHeld)
{
    recording_renderer_c renderer;
    geometry_def_c broken = CubeDefinition("Broken");
    // The cube has 8 vertices, so index 99 points past them and the renderer refuses to create the
    // geometry.
    static_cast<triangle_set_c*>(broken.primitiveSets[0].Get())->indices.push_back(triangle_c(0, 1, 99));
    EXPECT_THROW(mesh_c("Broken", broken, &renderer), d3d_error_c);
    // The failed creation must not leave an entry in the cache, or a later mesh with the same key
    // would be given it.
    EXPECT_EQ(CachedGeometries(renderer), 0u);
    EXPECT_THROW(mesh_c("Body", CubeDefinition("Body"), nullptr), std::logic_error);
}

// ---- "MESH" chunk ----------------------------------------------------------------------------

TEST(MeshChunkTest, WritesNameDefinitionEnvelopesDistancesAndNamedWeightMaps)
{
    recording_renderer_c renderer;
    // The definition has a different name from the mesh, so mixing up the two names would change
    // the bytes.
    mesh_c mesh("Body", Definition("Shape", {CubeSet({0, 0, 0}, {1, 1, 1})}, 3), &renderer);
    mesh.SetMorphKey(0.5f);
    mesh.SetLodDistance(40.0f);
    mesh.SetWeightMapName(0, "Arm");
    // Slot 1 stays unnamed between two named ones, so each record has to carry its index.
    mesh.SetWeightMapName(2, "Leg");

    ofs_file_c definition;
    // The definition writes its own bytes here, which limits this test to their place within the
    // mesh chunk.
    mesh.GetDefinition().Write(definition);
    const bytes_t definition_bytes = Contents(definition);
    auto expected =
        [&](std::vector<std::pair<std::uint32_t, const char*>> _records, float _morph, float _level)
    {
        expected_bytes_c body;
        body.Text("Body").Pad();
        body.bytes.insert(body.bytes.end(), definition_bytes.begin(), definition_bytes.end());
        // No envelopes, then the morph key in front of the level of detail distance.
        body.Word(0).Float(_morph).Float(_level);
        for (auto [index, name] : _records)
        {
            expected_bytes_c record;
            // A record's block is the slot index followed by the name, and the length in front of
            // it covers both.
            record.Word(index).Text(name);
            body.Word(MakeTag("wmap")).Word(static_cast<std::uint32_t>(record.bytes.size()));
            body.bytes.insert(body.bytes.end(), record.bytes.begin(), record.bytes.end());
        }
        expected_bytes_c chunk;
        // The same frame as a material chunk: tag, version, then the size of the body without
        // these 12 bytes.
        chunk.Word(MakeTag("MESH")).Word(3).Word(static_cast<std::uint32_t>(body.bytes.size()));
        chunk.bytes.insert(chunk.bytes.end(), body.bytes.begin(), body.bytes.end());
        return Hex(chunk.bytes);
    };
    EXPECT_EQ(Hex(WrittenBytes(mesh)), expected({{0u, "Arm"}, {2u, "Leg"}}, 0.5f, 40.0f));

    // Weight maps without names write no record.
    mesh_c unnamed("Body", Definition("Shape", {CubeSet({0, 0, 0}, {1, 1, 1})}, 3), &renderer);
    EXPECT_EQ(Hex(WrittenBytes(unnamed)), expected({}, 0.0f, 0.0f));
}

TEST(MeshChunkTest, ReadsBackWhatItWroteThroughTheCache)
{
    recording_renderer_c renderer;
    mesh_c mesh("Body", Definition("Shape", {CubeSet({0, 0, 0}, {1, 1, 1})}, 2), &renderer);
    mesh.SetWeightMapName(1, "Leg");
    mesh.SetLodDistance(12.0f);
    mesh.AddEnvelope(LinearEnvelope(0, 0, 1, 1), mesh.GetChannel(mesh_c::CHANNEL_MORPH_KEY));
    material_c material("Skin", nullptr);
    // Set only to show that materials are not stored: the mesh read back has an empty slot, and
    // its bytes still match.
    mesh.SetMaterial(0, &material);

    ofs_file_c out;
    mesh.Write(out);
    // Written directly behind the first mesh, so the second read also checks that the first one
    // stopped at the end of its chunk.
    mesh_c("Dyn", DynamicCube("Dyn"), &renderer).Write(out);
    stream_c stream(Contents(out));

    std::unique_ptr<mesh_c> read(mesh_c::Read(*stream.file, &renderer));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Hex(WrittenBytes(*read)), Hex(WrittenBytes(mesh)));
    // The definition read has the key of the original, so the cache hands out the same geometry.
    EXPECT_EQ(read->GetGeometry(), mesh.GetGeometry());
    EXPECT_EQ(mesh.GetGeometry()->GetUseCount(), 2);
    EXPECT_EQ(read->GetMaterial(0), nullptr);
    EXPECT_STREQ(read->GetWeightMapName(1).c_str(), "Leg");
    EXPECT_EQ(read->GetLodDistance(), 12.0f);
    EXPECT_EQ(read->GetEnvelopes().GetCount(), 1u);

    std::unique_ptr<mesh_c> dynamic(mesh_c::Read(*stream.file, &renderer));
    ASSERT_NE(dynamic, nullptr);
    EXPECT_TRUE(dynamic->IsDynamic());
    // Still one, the geometry shared by the first two meshes. The dynamic mesh stays outside the
    // cache when it comes from a file, too.
    EXPECT_EQ(CachedGeometries(renderer), 1u);
    EXPECT_TRUE(stream.file->IsAtEnd());
}

TEST(MeshChunkTest, OtherChunksAndVersionsAreLeftUnread)
{
    recording_renderer_c renderer;
    bytes_t version_2 = WrittenBytes(mesh_c("Body", CubeDefinition("Body"), &renderer));
    // Lowers the version word from 3 to 2 through its low byte and leaves the rest of the chunk
    // intact.
    version_2[4] = 2;
    const struct
    {
        const char* what;
        bytes_t bytes;
    } cases[] = {
        {"version 2", version_2},
        {"another tag", Bytes({'M', 'T', 'R', 'L', 6, 0, 0, 0, 0, 0, 0, 0})},
        {"one byte", Bytes({'M'})},
        {"nothing", {}},
    };
    for (const auto& c : cases)
    {
        stream_c stream(c.bytes);
        EXPECT_EQ(mesh_c::Read(*stream.file, &renderer), nullptr) << c.what;
        // The reader must go back to the start of a chunk it does not take, so that the caller can
        // try another type there.
        EXPECT_EQ(stream.file->GetPosition(), 0u) << c.what;
    }
}

// A "MESH" chunk around a body written by hand: name, definition, no envelopes, two distances,
// then _records.
bytes_t MeshChunk(const geometry_def_c& _definition, const bytes_t& _records)
{
    ofs_file_c body;
    body << string_c("Body");
    _definition.Write(body);
    body << std::uint32_t{0} << 0.0f << 0.0f;
    body.WriteBytes(_records.data(), static_cast<std::uint32_t>(_records.size()));
    ofs_file_c chunk;
    // Streaming one file into another puts its size in front of its bytes, which supplies the
    // chunk's length word.
    chunk << MakeTag("MESH") << std::uint32_t{3} << body;
    return Contents(chunk);
}

TEST(MeshChunkTest, WeightMapRecordsOutOfRangeAndOtherRecordsAreSkipped)
{
    recording_renderer_c renderer;
    expected_bytes_c records;
    // The mesh has two weight maps, so index 5 is out of range. It comes first to show that
    // skipping it does not stop the reader from reaching the valid record.
    for (auto [index, name] : {std::pair{5u, "Far"}, std::pair{1u, "Leg"}})
    {
        expected_bytes_c record;
        record.Word(index).Text(name);
        records.Word(MakeTag("wmap")).Word(static_cast<std::uint32_t>(record.bytes.size()));
        records.bytes.insert(records.bytes.end(), record.bytes.begin(), record.bytes.end());
    }
    records.Word(MakeTag("junk")).Word(4).Word(7);
    // Two bytes are too few for another tag; they are passed over and the stream still ends at the
    // end of the chunk.
    records.Byte(9).Byte(9);
    stream_c stream(MeshChunk(Definition("Shape", {CubeSet({0, 0, 0}, {1, 1, 1})}, 2), records.bytes));
    std::unique_ptr<mesh_c> read(mesh_c::Read(*stream.file, &renderer));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->GetWeightMapName(0).IsEmpty());
    EXPECT_STREQ(read->GetWeightMapName(1).c_str(), "Leg");
    EXPECT_TRUE(stream.file->IsAtEnd());
}

TEST(MeshChunkTest, ACutOrCorruptChunkFailsWithAFileError)
{
    recording_renderer_c renderer;
    mesh_c mesh("Body", Definition("Shape", {CubeSet({0, 0, 0}, {1, 1, 1})}, 2), &renderer);
    mesh.SetWeightMapName(1, "Leg");
    mesh.AddEnvelope(LinearEnvelope(0, 0, 1, 1), mesh.GetChannel(mesh_c::CHANNEL_LOD_DISTANCE));
    const bytes_t bytes = WrittenBytes(mesh);
    // A twin that differs only in lacking the weight map name, so its size marks where the records
    // begin in the full chunk. The envelope has to be repeated, since it belongs to the fixed
    // part.
    mesh_c unnamed("Body", Definition("Shape", {CubeSet({0, 0, 0}, {1, 1, 1})}, 2), &renderer);
    unnamed.AddEnvelope(LinearEnvelope(0, 0, 1, 1), unnamed.GetChannel(mesh_c::CHANNEL_LOD_DISTANCE));
    const std::size_t fixed_end = WrittenBytes(unnamed).size();
    for (std::size_t size = 4; size < bytes.size(); ++size)
    {
        stream_c stream(CutWithMendedLength(bytes, size));
        // Cuts that leave zero to three bytes after the fixed part hold no record and still give a
        // mesh. Shorter ones lose a required field, and longer ones break off inside a record.
        if (size < fixed_end || size > fixed_end + 3)
            EXPECT_THROW(mesh_c::Read(*stream.file, &renderer), file_error_c) << size;
        else
            EXPECT_NE(std::unique_ptr<mesh_c>(mesh_c::Read(*stream.file, &renderer)), nullptr) << size;
    }

    // Indices past the vertices, and more weight maps than vertices can address.
    geometry_def_c broken = CubeDefinition("Broken");
    // The constructor reports this same index as d3d_error_c. Coming from a file, it has to be
    // reported as a file error instead.
    static_cast<triangle_set_c*>(broken.primitiveSets[0].Get())->indices.push_back(triangle_c(0, 1, 99));
    geometry_def_c too_many = CubeDefinition("Many");
    too_many.weightMapCount = 0xFFFFFFFF;
    for (const geometry_def_c* definition : {&broken, &too_many})
    {
        stream_c stream(MeshChunk(*definition, {}));
        EXPECT_THROW(mesh_c::Read(*stream.file, &renderer), file_error_c) << definition->name.c_str();
    }
    // Both meshes and the successful reads share the key of "Shape", which makes one geometry.
    // None of the failed reads may add another.
    EXPECT_EQ(CachedGeometries(renderer), 1u);
}

} // namespace
