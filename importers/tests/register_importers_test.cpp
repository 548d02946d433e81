// The importers' entries in the engine's tables: the scene formats in the order the scene loader
// tries them, and registering again changes nothing.
#include "importers/register_importers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "engine/engine_object.h"
#include "engine/importer_registry.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "importers/lws_v1_reader.h"
#include "importers/lws_v3_reader.h"
#include "tools/testing/recording_renderer.h"

namespace
{

template <class T> std::vector<std::string> Formats(std::span<const T> _entries)
{
    std::vector<std::string> formats;
    for (const T& entry : _entries)
        formats.push_back(entry.format);
    return formats;
}

TEST(RegisterImporters, AddsEveryFormatOnceInTheLoadersOrder)
{
    // The test program registered them at start; once more changes nothing.
    RegisterImporters();
    const std::vector<std::string> scenes = {"LightWave scene 3", "LightWave scene 1", "3ds Max ASCII export",
                                             "3D Studio"};
    const std::vector<std::string> objects = {"LWO2", "LWOB"};
    const std::vector<std::string> materials = {"LWOB"};
    EXPECT_EQ(Formats(GetSceneImporters()), scenes);
    EXPECT_EQ(Formats(GetObjectImporters()), objects);
    EXPECT_EQ(Formats(GetMaterialImporters()), materials);
}

// A reader that reads objects until none is left (an aggregate's children, a fuzz run) gets each
// foreign scene once: the scene takes the rest of its image, and at the end no format finds it
// again. The LightWave scanner reads its image from the first byte, so a read from anywhere else
// is no LightWave scene.
TEST(RegisterImporters, AForeignSceneIsReadOnceFromItsImage)
{
    const struct
    {
        const char* what;
        std::string bytes;
        bool lightwave;
    } cases[] = {
        {"LightWave scene 3", "LWSC\n3\nAddNullObject A\n", true},
        {"LightWave scene 3, CR LF", "LWSC\r\n3\r\nAddNullObject A\r\n", true},
        {"LightWave scene 1", "LWSC\n1\nAddNullObject A\n", true},
        {"LightWave scene 3 of unknown words", std::string("LWSC\n3*DSMAX_ASC\xff\xff\xffIEXP\0\0\0\0", 27),
         true},
        {"3ds Max ASCII export", "*3DSMAX_ASCIIEXPORT\t200\n", false},
        {"3D Studio", std::string("\x4D\x4D\x06\0\0\0", 6), false},
    };
    memory_file_system_c files;
    recording_renderer_c renderer;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        files.Add("\\levels\\scene.lws", c.bytes);
        ifs_file_c file("\\levels\\scene.lws");
        std::unique_ptr<null_object_c> first(ReadEngineObject(file, &renderer, false));
        EXPECT_NE(dynamic_cast<scene_c*>(first.get()), nullptr);
        EXPECT_TRUE(file.IsAtEnd());
        EXPECT_EQ(std::unique_ptr<null_object_c>(ReadEngineObject(file, &renderer, false)), nullptr);
        if (!c.lightwave)
            continue;
        for (const std::uint32_t position : {0u, 1u, file.GetSize() - 1, file.GetSize()})
        {
            file.Seek(static_cast<int>(position), 0);
            EXPECT_EQ(IsLwsV3File(file) || IsLwsV1File(file), position == 0) << "at " << position;
        }
    }
}

} // namespace
