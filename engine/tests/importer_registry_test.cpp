// The engine's table of foreign-format readers, with formats of the test's own: the loaders try
// the entries in their order before the engine's chunks, and an image no entry claims reads as
// before. The formats here claim only images (or, for one, what follows the read position) that
// start with "\x01TV", which no other test makes.
#include "engine/importer_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "engine/engine_object.h"
#include "engine/geom_object.h"
#include "engine/material.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "tools/testing/recording_renderer.h"

namespace
{

int last_reader = 0;

bool StartsWith(const ifs_file_c& _file, const char* _magic)
{
    const std::size_t length = std::strlen(_magic);
    return _file.GetData() && _file.GetSize() >= length && std::memcmp(_file.GetData(), _magic, length) == 0;
}

bool ClaimsTva(const ifs_file_c& _file)
{
    return StartsWith(_file, "\x01TVA");
}

bool ClaimsTv(const ifs_file_c& _file)
{
    return StartsWith(_file, "\x01TV");
}

bool ClaimsNothing(const ifs_file_c&)
{
    return false;
}

void SceneReaderA(ifs_file_c&, scene_c&, renderer_c*)
{
    last_reader = 1;
}

void SceneReaderB(ifs_file_c&, scene_c&, renderer_c*)
{
    last_reader = 2;
}

// Claims what follows the read position, as a reader of an item inside a larger image must.
bool ClaimsTvsHere(const ifs_file_c& _file)
{
    return _file.GetRemaining() >= 4 && std::memcmp(_file.GetPosPointer(), "\x01TVS", 4) == 0;
}

// Reads a copy of the image, leaving the read position where it was.
void SceneReaderS(ifs_file_c&, scene_c&, renderer_c*)
{
    last_reader = 3;
}

bool ClaimsTvoLayer1(const ifs_file_c& _file, std::uint32_t _layer)
{
    return _layer == 1 && StartsWith(_file, "\x01TVO");
}

void ObjectReader(ifs_file_c&, geom_object_c&, std::uint32_t _layer, renderer_c*)
{
    last_reader = 10 + static_cast<int>(_layer);
}

bool ClaimsTvm(const ifs_file_c& _file)
{
    return StartsWith(_file, "\x01TVM");
}

void MaterialReader(ifs_file_c&, material_c&)
{
    last_reader = 20;
}

class ImporterRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { last_reader = 0; }

    std::unique_ptr<scene_c> LoadSceneBytes(const std::string& _bytes)
    {
        files.Add("\\levels\\odd.scn", Bytes(_bytes));
        return std::unique_ptr<scene_c>(LoadScene("\\levels\\odd.scn", &renderer));
    }

    memory_file_system_c files;
    recording_renderer_c renderer;
};

TEST_F(ImporterRegistryTest, SceneFormatsAreTriedInTheirOrderAndReaddingOneKeepsItsPlace)
{
    AddSceneImporter({"test scene A", ClaimsTva, SceneReaderA});
    AddSceneImporter({"test scene B", ClaimsTv, SceneReaderB});
    const std::size_t count = GetSceneImporters().size();

    std::unique_ptr<scene_c> scene = LoadSceneBytes("\x01TVA scene");
    EXPECT_EQ(last_reader, 1);
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->GetName().c_str(), "odd");
    LoadSceneBytes("\x01TVB scene");
    EXPECT_EQ(last_reader, 2);

    // An image that no entry claims is read as the engine's own, and is no scene.
    last_reader = 0;
    try
    {
        LoadSceneBytes("\x02TVA scene");
        ADD_FAILURE() << "loaded";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Unknown file format!");
    }
    EXPECT_EQ(last_reader, 0);

    // The same format again replaces its entry where it stands.
    AddSceneImporter({"test scene A", ClaimsNothing, SceneReaderA});
    EXPECT_EQ(GetSceneImporters().size(), count);
    LoadSceneBytes("\x01TVA scene");
    EXPECT_EQ(last_reader, 2);
}

TEST_F(ImporterRegistryTest, AForeignSceneReadInsideAnImageTakesItsRest)
{
    // A scene read as one item of a larger image, by the scene reader and by the reader of any
    // item: whatever its reader left unread belongs to the foreign format, so a reader of items
    // until none is left stops after it.
    AddSceneImporter({"test scene S", ClaimsTvsHere, SceneReaderS});
    files.Add("\\levels\\items.dat", Bytes(std::string("item\x01TVS scene")));
    struct reader_c
    {
        const char* name;
        null_object_c* (*read)(ifs_file_c&, renderer_c*);
    };
    const reader_c readers[] = {
        {"ReadSceneFile",
         [](ifs_file_c& _file, renderer_c* _renderer) -> null_object_c*
         { return ReadSceneFile(_file, _renderer); }},
        {"ReadEngineObject",
         [](ifs_file_c& _file, renderer_c* _renderer) { return ReadEngineObject(_file, _renderer, false); }},
    };
    for (const reader_c& reader : readers)
    {
        SCOPED_TRACE(reader.name);
        last_reader = 0;
        ifs_file_c file("\\levels\\items.dat");
        file.Seek(4, 0);
        std::unique_ptr<null_object_c> item(reader.read(file, &renderer));
        ASSERT_NE(dynamic_cast<scene_c*>(item.get()), nullptr);
        EXPECT_EQ(last_reader, 3);
        EXPECT_TRUE(file.IsAtEnd());
        last_reader = 0;
        EXPECT_EQ(std::unique_ptr<null_object_c>(reader.read(file, &renderer)), nullptr);
        EXPECT_EQ(last_reader, 0);
    }
}

TEST_F(ImporterRegistryTest, AForeignSceneOfTheWholeImageIsReadOnce)
{
    // A format that looks at the whole image whatever the read position: after its scene the
    // image is read to its end, and a reader of items until none is left stops there.
    AddSceneImporter({"test scene B", ClaimsTv, SceneReaderB});
    files.Add("\\levels\\whole.scn", Bytes(std::string("\x01TVB scene")));
    for (const bool as_item : {false, true})
    {
        SCOPED_TRACE(as_item ? "ReadEngineObject" : "ReadSceneFile");
        ifs_file_c file("\\levels\\whole.scn");
        for (const bool first : {true, false})
        {
            last_reader = 0;
            std::unique_ptr<null_object_c> item(as_item ? ReadEngineObject(file, &renderer, false)
                                                        : ReadSceneFile(file, &renderer));
            EXPECT_EQ(item != nullptr, first);
            EXPECT_EQ(last_reader, first ? 2 : 0);
            EXPECT_TRUE(file.IsAtEnd());
        }
    }
}

TEST_F(ImporterRegistryTest, ObjectFormatsChooseByLayerAndNameTheObjectAfterTheFile)
{
    AddObjectImporter({"test object", ClaimsTvoLayer1, ObjectReader});
    files.Add("\\objects\\thing.obj", Bytes(std::string("\x01TVO object")));
    ifs_file_c file("\\objects\\thing.obj");
    std::unique_ptr<geom_object_c> object(geom_object_c::Read(file, &renderer, 1));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(last_reader, 11);
    EXPECT_STREQ(object->GetName().c_str(), "thing");

    last_reader = 0;
    EXPECT_EQ(geom_object_c::Read(file, &renderer, 0), nullptr);
    EXPECT_EQ(last_reader, 0);
}

TEST_F(ImporterRegistryTest, MaterialFormatsFillAnUnnamedMaterial)
{
    AddMaterialImporter({"test material", ClaimsTvm, MaterialReader});
    files.Add("\\objects\\paint.mat", Bytes(std::string("\x01TVM material")));
    ifs_file_c file("\\objects\\paint.mat");
    std::unique_ptr<material_c> material(material_c::Read(file, &renderer));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(last_reader, 20);
    EXPECT_STREQ(material->GetName().c_str(), "(Unnamed)");
}

} // namespace
