// The importers' entries in the engine's tables: the scene formats in the order the scene loader
// tries them, and registering again changes nothing.
#include "importers/register_importers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/importer_registry.h"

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

} // namespace
