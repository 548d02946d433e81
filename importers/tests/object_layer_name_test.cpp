// The layer names of object files as the LightWave scene readers look them up.
#include "importers/object_layer_name.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/string.h"
#include "base/tests/file_test_support.h"
#include "engine/chunk.h"
#include "engine/geom_object.h"
#include "engine/mesh.h"
#include "engine/tests/mesh_test_support.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// A native object chunk: tag, version, then a nested body that starts with the item name.
void WriteChunk(ofs_file_c& _file, const char* _tag, const char* _name, std::uint32_t _version = 1)
{
    ofs_file_c body;
    body << string_c(_name) << std::uint8_t(1) << 2.5f << std::uint32_t(7);
    std::uint32_t tag;
    std::memcpy(&tag, _tag, 4);
    _file << tag << _version << body;
}

struct object_image_c
{
    explicit object_image_c(const bytes_t& _bytes)
    {
        system.files["object.bin"] = _bytes;
        file = std::make_unique<ifs_file_c>("object.bin");
    }

    memory_file_system_c system;
    std::unique_ptr<ifs_file_c> file;
};

std::string LayerName(ifs_file_c& _file, std::uint32_t _layer)
{
    string_c name("unchanged");
    const std::uint32_t before = _file.GetPosition();
    EXPECT_EQ(&ReadObjectLayerName(name, _file, _layer), &name);
    EXPECT_EQ(_file.GetPosition(), before) << "layer " << _layer;
    return name.c_str();
}

TEST(NameHelpers, ReadObjectLayerNameWalksTheGeomChunksFromThePosition)
{
    ofs_file_c out;
    out << std::uint8_t(0x55); // the chunks start at the next aligned position
    WriteChunk(out, "GEOM", "hull");
    WriteChunk(out, "GEOM", "turret", 3); // the version does not matter
    WriteChunk(out, "MTRL", "paint");
    WriteChunk(out, "GEOM", "unreachable");
    object_image_c image(Contents(out));
    ifs_file_c& file = *image.file;

    // At the start the walk meets the single byte's padding word first, which is no tag.
    EXPECT_EQ(LayerName(file, 0), "");

    std::uint8_t lead = 0;
    file >> lead;
    EXPECT_EQ(LayerName(file, 0), "hull");
    EXPECT_EQ(LayerName(file, 1), "turret");
    // The walk stops at the first other tag.
    EXPECT_EQ(LayerName(file, 2), "");
    EXPECT_EQ(LayerName(file, 0xFFFFFFFFu), "");

    // From the second chunk on, that chunk counts as 0.
    std::uint32_t word;
    file >> word >> word >> word; // tag, version, body length
    file.Seek(static_cast<int>(word), 1);
    EXPECT_EQ(LayerName(file, 0), "turret");
    EXPECT_EQ(LayerName(file, 1), "");

    file.Seek(0, 2);
    EXPECT_EQ(LayerName(file, 0), "");
}

TEST(NameHelpers, ReadObjectLayerNameRejectsCutChunksAndKeepsThePosition)
{
    ofs_file_c out;
    WriteChunk(out, "GEOM", "hull");
    WriteChunk(out, "GEOM", "turret");
    const bytes_t whole = Contents(out);
    const std::size_t first_end = whole.size() / 2; // both chunks have the same size

    // Cut inside the second chunk's version, length word, body and name.
    for (std::size_t cut : {first_end + 6, first_end + 10, first_end + 14, first_end + 17, whole.size() - 1})
    {
        object_image_c image(bytes_t(whole.begin(), whole.begin() + cut));
        EXPECT_EQ(LayerName(*image.file, 0), "hull") << "cut " << cut;
        string_c name("unchanged");
        try
        {
            ReadObjectLayerName(name, *image.file, 1);
            ADD_FAILURE() << "no error at cut " << cut;
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Unexpected end of file!");
            EXPECT_EQ(image.file->GetPosition(), 0u);
        }
    }

    // A body too short to hold a name is malformed too.
    ofs_file_c empty_body;
    empty_body << MakeTag("GEOM") << std::uint32_t(1) << std::uint32_t(0);
    object_image_c image(Contents(empty_body));
    string_c name;
    EXPECT_THROW(ReadObjectLayerName(name, *image.file, 0), file_error_c);
    EXPECT_EQ(image.file->GetPosition(), 0u);
}

TEST(NameHelpers, ReadObjectLayerNameOfAnLwo2ImageIsTheNameInItsLayerChunk)
{
    // "FORM", "LWO2", then "LAYR" with number 0, flags, a zero pivot and the name "Top".
    bytes_t bytes = Bytes("FORM");
    bytes_t rest = Bytes({0, 0, 0, 32});
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    rest = Bytes("LWO2LAYR");
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    rest = Bytes({0, 0, 0, 20, 0, 0, 0, 0});
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    rest = bytes_t(12, 0);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    rest = Bytes({'T', 'o', 'p', 0});
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    object_image_c image(bytes);
    EXPECT_EQ(LayerName(*image.file, 0), "Top");
    EXPECT_EQ(LayerName(*image.file, 1), "");
}

TEST(NameHelpers, ReadObjectLayerNameAgreesWithTheObjectLoader)
{
    recording_renderer_c renderer;
    const char* names[] = {"First", "Second", "Cube"};
    ofs_file_c out;
    for (const char* name : names)
    {
        geom_object_c object(name, &renderer);
        object.AddMesh(new mesh_c(name, CubeDefinition(name), &renderer));
        object.Write(out);
    }
    const bytes_t bytes = Contents(out);
    for (std::uint32_t layer = 0; layer < 3; ++layer)
    {
        object_image_c image(bytes);
        std::unique_ptr<geom_object_c> read(geom_object_c::Read(*image.file, &renderer, layer));
        ASSERT_NE(read, nullptr) << layer;
        EXPECT_STREQ(read->GetName().c_str(), names[layer]);
        object_image_c names_image(bytes);
        string_c layer_name;
        EXPECT_STREQ(ReadObjectLayerName(layer_name, *names_image.file, layer).c_str(), names[layer]);
    }
}

} // namespace
