// Shared by the LightWave object writer and reader tests: a temporary folder on disk, the
// `assimp info` command as an independent reader, the triangulated box fixture, and looks at the
// meshes and maps that the readers build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "base/string.h"
#include "base/vector_helpers.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "engine/tests/engine_test_support.h"
#include "engine/texture_def.h"
#include "engine/texture_map.h"
#include "tools/lwo2/lwo2_writer.h"

class temp_dir_c
{
public:
    temp_dir_c()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrane_lwo2_XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (mkdtemp(buffer.data()))
            path = buffer.data();
    }
    ~temp_dir_c()
    {
        if (!path.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    bool IsValid() const { return !path.empty(); }
    std::string File(const std::string& _name) const { return path + "/" + _name; }

private:
    std::string path;
};

// The `assimp` program on PATH (Debian package assimp-utils), or "" when there is none.
inline std::string AssimpPath()
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    while (start <= folders.size())
    {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/assimp";
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// Runs `assimp info` on the file and returns its standard output.
inline std::string AssimpInfo(const std::string& _file, const char* _options)
{
    std::string command = AssimpPath() + " info '" + _file + "'" + _options + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        std::size_t read;
        while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, read);
        pclose(pipe);
    }
    return output;
}

// The first number after "<label>:" at the start of a line (white space allowed around), or -1.
inline double ReportedNumber(const std::string& _output, const std::string& _label)
{
    std::size_t at = 0;
    while ((at = _output.find(_label, at)) != std::string::npos)
    {
        bool line_start = at == 0 || _output[at - 1] == '\n';
        std::size_t after = at + _label.size();
        at = after;
        if (!line_start)
            continue;
        while (after < _output.size() && (_output[after] == ' ' || _output[after] == '\t'))
            ++after;
        if (after < _output.size() && _output[after] == ':')
            ++after;
        while (after < _output.size() &&
               (_output[after] == ' ' || _output[after] == '\t' || _output[after] == '('))
            ++after;
        const char* begin = _output.c_str() + after;
        char* end = nullptr;
        double value = std::strtod(begin, &end);
        if (end != begin)
            return value;
    }
    return -1;
}

// A unit cube of 12 triangles, every one tagged with the one surface.
inline lwo2_object_c TriangulatedBox()
{
    lwo2_object_c object;
    std::uint16_t tag = object.AddTag("Box");
    lwo2_layer_c layer;
    layer.name = "Box";
    for (int i = 0; i < 8; ++i)
        layer.AddPoint({float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)});
    const std::uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& quad : quads)
    {
        layer.Faces().AddPolygon({quad[0], quad[1], quad[2]}, tag);
        layer.Faces().AddPolygon({quad[0], quad[2], quad[3]}, tag);
    }
    object.layers.push_back(layer);
    lwo2_surface_c surface;
    surface.name = "Box";
    surface.color = lwo2_vector_value_c{{0.8f, 0.2f, 0.1f}, 0};
    surface.diffuse = lwo2_value_c{1.0f, 0};
    surface.specularity = lwo2_value_c{0.2f, 0};
    surface.glossiness = lwo2_value_c{0.4f, 0};
    surface.smoothing_angle = 0.5f;
    surface.sidedness = 1;
    object.surfaces.push_back(surface);
    return object;
}

// A test fixture that runs only where assimp is installed, with a temporary folder for the files
// it reads.
template <class BASE> class assimp_test_c : public BASE
{
protected:
    void SetUp() override
    {
        if (AssimpPath().empty())
        {
            GTEST_SKIP() << "assimp (Debian package assimp-utils) is not installed";
        }
        ASSERT_TRUE(directory.IsValid());
    }

    temp_dir_c directory;
};

// Every polygon corner of a set in index order: the vertices as the reader made them, before the
// geometry's welding merged equal ones (welding only renumbers).
inline std::vector<vertex_c> Corners(const primitive_set_c& _set)
{
    std::vector<vertex_c> corners;
    const std::uint32_t per = _set.GetVerticesPerPrimitive();
    const std::uint32_t count = _set.GetPrimitiveCount(0);
    const std::uint32_t* indices = static_cast<const std::uint32_t*>(_set.GetIndices());
    for (std::uint32_t i = 0; i < count * per; ++i)
        corners.push_back(_set.vertices[indices[i]]);
    return corners;
}

inline const primitive_set_c& Set(const mesh_c& _mesh, std::uint32_t _index)
{
    return *_mesh.GetDefinition().primitiveSets.at(_index).Get();
}

inline std::string TextureName(const texture_c* _texture)
{
    return _texture ? _texture->GetName().c_str() : "(none)";
}

inline std::string MapKey(const map_c* _map)
{
    return _map ? TextureName(_map->GetTexture(0.0f)) : "(none)";
}

inline std::string Key(texture_type_e _type, const char* _name, bool _mip, bool _high_quality)
{
    string_c key;
    texture_def_c(_type, _name, _mip, _high_quality).ToString(key);
    return key.c_str();
}

inline vector3_c Normalized(vector3_c _v)
{
    return NormalizeVector3(_v);
}

inline vector3_c FaceNormal(const vector3_c& _p0, const vector3_c& _p1, const vector3_c& _p2)
{
    vector3_c e1;
    vector3_c e2;
    vector3_c normal;
    SubtractVector3(e1, _p1, _p0);
    SubtractVector3(e2, _p2, _p0);
    return Normalized(CrossVector3(normal, e1, e2));
}

// Hands _read every prefix of _original and every copy of it with one byte replaced by 0x00,
// 0x7F or 0xFF, each with a text that says which.
template <class READ> void ForEachDamagedCopy(const std::vector<std::uint8_t>& _original, READ _read)
{
    for (std::size_t size = 0; size < _original.size(); ++size)
        _read(std::vector<std::uint8_t>(_original.begin(), _original.begin() + std::ptrdiff_t(size)),
              "cut at " + std::to_string(size));
    for (std::size_t at = 0; at < _original.size(); ++at)
        for (std::uint8_t value : {0x00, 0x7F, 0xFF})
        {
            std::vector<std::uint8_t> bytes = _original;
            bytes[at] = value;
            _read(bytes, "byte " + std::to_string(at) + " := " + std::to_string(value));
        }
}
