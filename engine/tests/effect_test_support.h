// Helpers of the emitter, trail and sky-box tests: a camera and the two render lists, image files
// served from memory, the random numbers the next draws will give, and the bytes of a default item
// body spelled out by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
struct effect_frame_c : view_c
{
    effect_frame_c()
    {
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"})
            images.Add(name, PatternImage(2, 2, FORMAT_BGR, static_cast<std::uint8_t>(name[0])));
    }

    // Updates the item's transform and renders it into emptied lists.
    bool Render(null_object_c& _item, float _parent_transparency = 0.0f, std::uint32_t _parent_code = 0)
    {
        opaque.clear();
        translucent.clear();
        _item.UpdateTransform(nullptr);
        return _item.Render(opaque, translucent, nullptr, &camera, _parent_transparency, _parent_code, 0);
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
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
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
    const std::size_t length = std::strlen(_name);
    _body.U32(static_cast<std::uint32_t>(length)).Text(_name).U8(0);
    _body.Pad(static_cast<int>((4 - (length + 1) % 4) % 4));
    _body.U32(0);                                    // no envelopes
    _body.F32(0).F32(0).F32(0).F32(0).F32(0).F32(0); // position, rotation
    _body.F32(1).F32(1).F32(1);                      // scale
    _body.F32(0).F32(0).F32(0).U8(0).Pad(3);         // pivot position, not set
    _body.F32(0).F32(0).F32(0).U8(0).Pad(3);         // pivot rotation, not set
    _body.F32(0);                                    // start time
    _body.F32(0).U32(_flags);                        // transparency, flags
    return _body;
}

// A chunk: the tag's characters, the version and the body as a nested block.
inline bytes_t ChunkBytes(const char* _tag, std::uint32_t _version, const bytes_t& _body)
{
    layout_c chunk;
    chunk.Text(_tag).U32(_version).U32(static_cast<std::uint32_t>(_body.size())).Append(_body);
    return chunk.bytes;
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

// A chunk of another tag or another version is left unread.
template <class F> void ExpectLeftUnread(const bytes_t& _bytes, F _read)
{
    stream_c stream(_bytes);
    EXPECT_EQ(_read(*stream.file), nullptr);
    EXPECT_EQ(stream.file->GetPosition(), 0u);
}
