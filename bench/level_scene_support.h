// What the level-like benchmark frames are made of: a closed torus mesh and the images their
// materials and sprites name, served from memory.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/tests/file_test_support.h"
#include "engine/primitive_set.h"
#include "image/image.h"

// A torus around the y axis of _around x _across quads (2 x _around x _across triangles), closed,
// every vertex shared, with the major radius _major and the minor radius _minor.
inline triangle_set_c* TorusSet(int _around, int _across, float _major, float _minor)
{
    auto* set = new triangle_set_c;
    constexpr float kTwoPi = 6.28318531f;
    for (int i = 0; i < _around; ++i)
        for (int j = 0; j < _across; ++j)
        {
            const float u = kTwoPi * float(i) / float(_around);
            const float v = kTwoPi * float(j) / float(_across);
            vertex_c vertex;
            vertex.normal = {std::cos(v) * std::cos(u), std::sin(v), std::cos(v) * std::sin(u)};
            const float ring = _major + _minor * std::cos(v);
            vertex.position = {ring * std::cos(u), _minor * std::sin(v), ring * std::sin(u)};
            vertex.texCoords[0] = {4.0f * float(i) / float(_around), float(j) / float(_across)};
            vertex.texCoords[1] = vertex.texCoords[0];
            set->vertices.push_back(vertex);
        }
    auto at = [_around, _across](int _i, int _j)
    { return std::uint32_t((_i % _around) * _across + _j % _across); };
    for (int i = 0; i < _around; ++i)
        for (int j = 0; j < _across; ++j)
        {
            set->indices.push_back(triangle_c(at(i, j), at(i, j + 1), at(i + 1, j)));
            set->indices.push_back(triangle_c(at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)));
        }
    return set;
}

// The images the materials and sprites name, served from memory while the level lives.
struct level_files_s
{
    level_files_s()
    {
        Add("\\bench\\stone.bmp", 64, 64, FORMAT_BGR, 3);
        Add("\\bench\\moss.bmp", 32, 32, FORMAT_BGR, 7);
        Add("\\bench\\spark.bmp", 16, 16, FORMAT_BGR, 11);
    }

    // The bytes of the images, BGR rows top-down.
    static void Fill(image_c& _image, int _width, int _height, format_e _format, int _step)
    {
        _image.Create(_width, _height, _format);
        for (int i = 0; i < _image.RowBytes() * _height; ++i)
            _image.GetPixels()[i] = static_cast<std::uint8_t>(i * _step);
    }

    void Add(const char* _name, int _width, int _height, format_e _format, int _step)
    {
        image_c image;
        Fill(image, _width, _height, _format, _step);
        ofs_file_c out;
        image.Save(out, IMAGE_FILE_BMP);
        files.Add(_name, Contents(out));
    }

    memory_file_system_c files;
};
