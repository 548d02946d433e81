// Cross-checks of the 3D Studio reader against an independent importer: the command-line tool of
// the Open Asset Import Library ("assimp", Debian's assimp-utils). Skipped where it is missing.
#include "importers/reader_3ds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "engine/texture_map.h"
#include "importers/tests/tds_fixtures.h"
#include "tools/lwo2/lwo2_writer.h"

namespace
{
bool HasAssimp()
{
    return std::system("command -v assimp >/dev/null 2>&1") == 0;
}

// The tool's output, standard error included; empty when it fails.
std::string RunTool(const std::string& _command)
{
    std::string output;
    FILE* pipe = popen((_command + " 2>&1").c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    return pclose(pipe) == 0 ? output : std::string();
}

std::string Quote(const std::filesystem::path& _path)
{
    return "'" + _path.string() + "'";
}

struct counts_c
{
    int meshes = -1;
    int materials = -1;
    int faces = -1;
    int cameras = -1;
    int lights = -1;

    bool operator==(const counts_c&) const = default;
};

std::ostream& operator<<(std::ostream& _out, const counts_c& _counts)
{
    return _out << "meshes " << _counts.meshes << ", materials " << _counts.materials << ", faces "
                << _counts.faces << ", cameras " << _counts.cameras << ", lights " << _counts.lights;
}

// The statistics block of "assimp info": the first "Name:  value" line of each.
counts_c AssimpCounts(const std::filesystem::path& _file)
{
    counts_c counts;
    std::istringstream lines(RunTool("assimp info " + Quote(_file)));
    std::string line;
    auto take = [&line](const char* _label, int& _value)
    {
        const std::string label = std::string(_label) + ":";
        if (_value < 0 && line.rfind(label, 0) == 0)
            _value = std::atoi(line.c_str() + label.size());
    };
    while (std::getline(lines, line))
    {
        take("Meshes", counts.meshes);
        take("Materials", counts.materials);
        take("Faces", counts.faces);
        take("Cameras", counts.cameras);
        take("Lights", counts.lights);
    }
    return counts;
}

// The same figures of a loaded scene: a mesh per part (a material's faces in one object), the
// materials by name over all parts, triangles, cameras and lights.
counts_c SceneCounts(const scene_c& _scene)
{
    counts_c counts{0, 0, 0, 0, 0};
    std::set<std::string> materials;
    for (const geom_object_c* object : MeshObjects(_scene))
    {
        const mesh_c* mesh = object->GetPrimaryMesh();
        counts.meshes += static_cast<int>(mesh->GetPartCount());
        for (std::uint32_t part = 0; part < mesh->GetPartCount(); ++part)
        {
            materials.insert(mesh->GetMaterial(part)->GetName().c_str());
            counts.faces += static_cast<int>(mesh->GetDefinition().primitiveSets[part]->GetPrimitiveCount(3));
        }
    }
    counts.materials = static_cast<int>(materials.size());
    counts.cameras = static_cast<int>(_scene.GetCameras().GetCount());
    counts.lights = static_cast<int>(_scene.GetLights().GetCount());
    return counts;
}

class Reader3dsAssimp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HasAssimp())
            GTEST_SKIP() << "assimp is not on PATH";
        std::string pattern = (std::filesystem::temp_directory_path() / "reader3ds_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override
    {
        if (!directory.empty())
            std::filesystem::remove_all(directory);
    }

    std::filesystem::path directory;
};

TEST_F(Reader3dsAssimp, FixturesGiveTheSameCounts)
{
    struct fixture_c
    {
        const char* name;
        tds_file_c file;
    };
    tds_file_c materials_only = FoldFile(1, 2, 3);
    materials_only.objects.push_back(TriangleObject("Loose", {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}));
    // A wrapped, textured triangle with a spot and a camera, and no materials at all.
    tds_file_c wrapped;
    wrapped.objects.push_back(TriangleObject("Seam", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    wrapped.objects[0].mesh->uvs = {{0.9f, 0.0f}, {0.95f, 0.0f}, {0.05f, 0.0f}};
    wrapped.objects[0].mesh->faces[0].flags = 16;
    for (const tds_object_c& object : ShowcaseFile().objects)
        if (object.name == "Spot" || object.name == "Top")
            wrapped.objects.push_back(object);
    const fixture_c fixtures[] = {
        {"showcase", ShowcaseFile()},
        {"fold", materials_only},
        {"wrapped", wrapped},
    };
    for (const fixture_c& fixture : fixtures)
    {
        const std::vector<std::uint8_t> bytes = BuildTds(fixture.file);
        const std::filesystem::path path = directory / (std::string(fixture.name) + ".3ds");
        SaveBytes(bytes, path.string());

        tds_scene_files_c files;
        std::unique_ptr<scene_c> scene = files.Load(bytes, "\\levels\\fixture.3ds");
        const counts_c ours = SceneCounts(*scene);
        EXPECT_EQ(ours, AssimpCounts(path)) << fixture.name;
    }
    // The showcase's figures, so that a tool which reads nothing cannot pass.
    tds_scene_files_c files;
    EXPECT_EQ(SceneCounts(*files.Load(ShowcaseFile(), "\\levels\\show.3ds")), (counts_c{5, 3, 8, 2, 2}));
}

TEST_F(Reader3dsAssimp, FileExportedFromAWavefrontObjectLoads)
{
    // Two objects, a quad and a triangle in two textured materials, and a triangle left on the
    // last material; the tool triangulates and splits the objects by material.
    const char* object = "mtllib parts.mtl\n"
                         "o Hull\n"
                         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                         "usemtl Oak\n"
                         "f 1/1 2/2 3/3 4/4\n"
                         "usemtl Granite\n"
                         "f 1/1 2/2 5/3\n"
                         "o Bare\n"
                         "v 3 0 0\nv 4 0 0\nv 4 1 0\n"
                         "f 6 7 8\n";
    const char* library = "newmtl Oak\nKd 0.6 0.4 0.2\nmap_Kd wood.bmp\n"
                          "newmtl Granite\nKd 0.5 0.5 0.5\nmap_Kd rock.bmp\n";
    std::ofstream(directory / "parts.obj") << object;
    std::ofstream(directory / "parts.mtl") << library;
    const std::filesystem::path exported = directory / "parts.3ds";
    ASSERT_FALSE(RunTool("assimp export " + Quote(directory / "parts.obj") + " " + Quote(exported)).empty());

    std::ifstream in(exported, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    tds_scene_files_c files;
    std::unique_ptr<scene_c> scene = files.Load(bytes, "\\levels\\parts.3ds");
    const counts_c ours = SceneCounts(*scene);
    EXPECT_EQ(ours, AssimpCounts(exported));
    EXPECT_EQ(ours, (counts_c{3, 2, 4, 0, 0}));

    // The textures named in the object's library came through.
    std::set<std::string> textures;
    for (const geom_object_c* item : MeshObjects(*scene))
        for (const material_c* material = item->GetMaterials().GetHead(); material;
             material = node_list_c<material_c>::Next(material))
            if (const map_c* map = material->GetColorMap(0))
                textures.insert(map->GetTexture(0.0f)->GetDefinition().GetImagePath().c_str());
    EXPECT_EQ(textures, (std::set<std::string>{MakeFullPath("\\levels\\wood.bmp").c_str(),
                                               MakeFullPath("\\levels\\rock.bmp").c_str()}));
}
} // namespace
