// Helpers of the emitter, trail and sky-box tests: a camera and the two render lists, image files
// served from memory, the random numbers the next draws will give, and the bytes of a default item
// body spelled out by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/maths.h"
#include "base/tests/file_test_support.h"
#include "engine/null_object.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/mesh_test_support.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_def.h"
#include "engine/texture_map.h"
#include "image/image.h"

// A recording renderer, a camera at the origin looking along +z, the two lists a scene's Prepare
// fills, and image files a map can be made of.
struct effect_frame_c : render_frame_c
{
    effect_frame_c()
    {
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"})
            images.Add(name, PatternImage(2, 2, FORMAT_BGR, static_cast<std::uint8_t>(name[0])));
    }

    // The recorded calls but the factories', as "Name(arguments)".
    std::vector<std::string> DrawCalls() const
    {
        std::vector<std::string> texts;
        for (const recorded_call_c& call : renderer.GetCalls())
            if (call.name != "CreateGeometry" && call.name != "CreateTexture")
                texts.push_back(call.name + "(" + call.arguments + ")");
        return texts;
    }

    image_files_c images;
};

// The next _count values of the global random sequence, the sequence left where it was.
inline std::vector<float> NextRandoms(int _count)
{
    const std::uint32_t state = GetRandomStateForTesting();
    std::vector<float> values;
    for (int i = 0; i < _count; ++i)
        values.push_back(Random());
    SetRandomStateForTesting(state);
    return values;
}

// a + r (b - a) in the precision RandomRange works in.
inline float Between(float _a, float _b, float _r)
{
    return static_cast<float>(_a + static_cast<double>(_r) * (static_cast<double>(_b) - _a));
}

// The item body of an item with the default transform: name, transform record, transparency 0 and
// the flags.
inline layout_c& AppendItemBody(layout_c& _body, const char* _name, std::uint32_t _flags)
{
    return ItemHeadLayout(_body, _name).F32(0).U32(_flags);
}

// The map's own chunk.
inline bytes_t MapBytes(const map_c& _map)
{
    ofs_file_c out;
    _map.Write(out);
    return Contents(out);
}

// Every cut of a chunk: the first four bytes or fewer read as nothing, longer cuts fail cleanly.
template <class F> void ExpectCutsFail(const bytes_t& _bytes, F _read)
{
    for (std::size_t size = 0; size < _bytes.size(); ++size)
    {
        stream_c stream(bytes_t(_bytes.begin(), _bytes.begin() + static_cast<std::ptrdiff_t>(size)));
        if (size < 4)
            EXPECT_EQ(_read(*stream.file), nullptr) << size;
        else
            EXPECT_THROW(_read(*stream.file), file_error_c) << size;
    }
}
