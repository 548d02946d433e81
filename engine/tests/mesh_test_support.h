// Helpers of the bone, material, mesh and mesh-object tests: matrices applied and compared, small
// geometry definitions built in code, a camera looking into a recording renderer's viewport, and
// stream images of what an object writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/maths.h"
#include "base/tests/file_test_support.h"
#include "engine/camera.h"
#include "engine/envelope.h"
#include "engine/geometry_def.h"
#include "engine/null_object.h"
#include "engine/primitive_set.h"
#include "engine/tests/engine_test_support.h"
#include "tools/testing/recording_renderer.h"

inline void ExpectMatrixNear(const matrix4x3_c& _actual, const matrix4x3_c& _expected,
                             const std::string& _what, float _tolerance = 1e-5f)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(_actual[row][column], _expected[row][column], _tolerance)
                << _what << " [" << row << "][" << column << "]";
}

inline matrix4x3_c Product(const matrix4x3_c& _a, const matrix4x3_c& _b)
{
    matrix4x3_c out;
    MultiplyMatrix4x3(out, _a, _b);
    return out;
}

inline matrix4x3_c Translation(const vector3_c& _v)
{
    matrix4x3_c m;
    TranslationMatrix4x3(m, _v);
    return m;
}

inline matrix4x3_c Identity()
{
    matrix4x3_c m;
    m.SetIdentity();
    return m;
}

// An envelope of two linear keys.
inline envelope_c LinearEnvelope(float _t0, float _v0, float _t1, float _v1)
{
    envelope_c envelope;
    for (auto [time, value] : {std::pair{_t0, _v0}, std::pair{_t1, _v1}})
    {
        envelope_key_c key;
        key.time = time;
        key.value = value;
        key.shape = SHAPE_LINEAR;
        envelope.keys.push_back(key);
    }
    return envelope;
}

inline vertex_c Vertex(const vector3_c& _position)
{
    vertex_c vertex;
    vertex.position = _position;
    return vertex;
}

// The eight corners of the box from _low to _high, corner k at (x of bit 0, y of bit 1, z of bit 2),
// as twelve triangles wound so that e1 x e2 points out of the box.
inline triangle_set_c* CubeSet(const vector3_c& _low, const vector3_c& _high)
{
    auto* set = new triangle_set_c;
    for (int corner = 0; corner < 8; ++corner)
        set->vertices.push_back(Vertex(
            {corner & 1 ? _high.x : _low.x, corner & 2 ? _high.y : _low.y, corner & 4 ? _high.z : _low.z}));
    const std::uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 4, 2}, {2, 4, 6},
                                        {1, 3, 5}, {3, 7, 5}, {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7}};
    for (const auto& face : faces)
        set->indices.push_back(triangle_c(face[0], face[1], face[2]));
    return set;
}

// A definition with position and normal and the given sets.
inline geometry_def_c Definition(const char* _name, std::vector<primitive_set_c*> _sets,
                                 std::uint32_t _weight_maps = 0)
{
    geometry_def_c definition(_name);
    definition.format = vertex_format_c(true, 0, 0, true, false, 0);
    for (primitive_set_c* set : _sets)
        definition.primitiveSets.emplace_back(set);
    definition.weightMapCount = _weight_maps;
    return definition;
}

inline geometry_def_c CubeDefinition(const char* _name, float _half = 1.0f,
                                     const vector3_c& _centre = {0, 0, 0})
{
    return Definition(_name, {CubeSet({_centre.x - _half, _centre.y - _half, _centre.z - _half},
                                      {_centre.x + _half, _centre.y + _half, _centre.z + _half})});
}

// A recording renderer with a 1024 x 768 viewport and a camera at the origin looking along +z.
struct view_c
{
    view_c()
    {
        renderer.SetResolution(1024, 768);
        renderer.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        Update();
        renderer.ClearCalls();
    }

    // Takes the camera's transform and projection afresh.
    void Update()
    {
        camera.UpdateTransform(nullptr);
        camera.UpdateAspect(renderer);
        camera.UpdateProjection(0.5f, 10000.0f);
    }

    recording_renderer_c renderer;
    camera_c camera;
};

// A view with the two render lists that a scene's Prepare fills: Render brings the item's transform
// up to date and renders it into emptied lists.
struct render_frame_c : view_c
{
    bool Render(null_object_c& _item, float _parent_transparency = 0.0f, std::uint32_t _parent_code = 0)
    {
        opaque.clear();
        translucent.clear();
        _item.UpdateTransform(nullptr);
        return _item.Render(opaque, translucent, nullptr, &camera, _parent_transparency, _parent_code, 0);
    }

    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
};

// An input image over a stream's bytes, kept in a memory file system of its own.
struct stream_c : input_stream_c
{
    explicit stream_c(const bytes_t& _bytes, const char* _name = "object.bin") : input_stream_c(_bytes, _name)
    {
    }
};

// The first _size bytes of a chunk; once the block length is there (_size 12 or more) it is mended
// to what is left, so that the block itself is whole and only its fields are missing.
inline bytes_t CutWithMendedLength(const bytes_t& _chunk, std::size_t _size)
{
    bytes_t cut(_chunk.begin(), _chunk.begin() + static_cast<std::ptrdiff_t>(_size));
    if (_size >= 12)
    {
        const std::uint32_t length = static_cast<std::uint32_t>(_size - 12);
        for (int i = 0; i < 4; ++i)
            cut[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    return cut;
}

template <class T> bytes_t WrittenBytes(T&& _object)
{
    ofs_file_c out;
    _object.Write(out);
    return Contents(out);
}
