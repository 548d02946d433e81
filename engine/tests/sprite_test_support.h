// Helpers of the sprite, lens-flare and animated-sprite tests: a scene with a camera on a recording
// renderer, small images served from memory, and the byte layouts of the item chunks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/render_test_support.h"
#include "engine/tests/scene_test_support.h"
#include "tools/testing/recording_renderer.h"

// A scene "stage" on a 1024 x 768 screen whose camera "eye" stands at the origin, looks along +z
// and has zoom 1: after Prepare its aspect is 4/3 and its inverse zoom 1, so a point (x, y, z) in
// camera space sits at the right edge of the view for x = 4/3 z and at the top edge for y = z.
struct sprite_stage_c
{
    sprite_stage_c() : scene("stage", &renderer)
    {
        renderer.SetResolution(1024, 768);
        camera = scene.AddNewCamera("eye");
        camera->SetZoom(1.0f);
        images.Add("smoke.bmp", PatternImage(4, 4, FORMAT_BGR, 1));
        images.Add("glow.bmp", PatternImage(2, 2, FORMAT_BGR, 2));
    }

    // Brings the camera's matrices, aspect and projection up to date, as the scene's Prepare does.
    void PrepareCamera()
    {
        renderer.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        camera->UpdateTransform(nullptr);
        camera->UpdateAspect(renderer);
        camera->UpdateProjection(scene.GetNearClipPlane(), scene.GetFarClipPlane());
    }

    recording_renderer_c renderer;
    scene_c scene;
    camera_c* camera;
    image_files_c images;
};

// Adds a plain sprite of the kind at depth 5 and an additive one at depth 20 to the stage's scene
// and prepares the frame: the plain one must be the only opaque item, the additive one the only
// translucent one. Returns the plain one.
template <class T> T* ExpectPlainOpaqueAndAdditiveTranslucent(sprite_stage_c& _stage)
{
    auto* plain = new T("plain", &_stage.renderer);
    plain->SetPosition({0, 0, 5});
    auto* glow = new T("glow", &_stage.renderer);
    glow->AddFlags(SPRITE_ADDITIVE);
    glow->SetPosition({1, 0, 20});
    _stage.scene.AddItem(plain);
    _stage.scene.AddItem(glow);
    _stage.scene.Prepare();
    EXPECT_EQ(_stage.scene.GetOpaqueList(), std::vector<null_object_c*>{plain});
    EXPECT_EQ(_stage.scene.GetTranslucentList(), std::vector<null_object_c*>{glow});
    return plain;
}

// A chunk as the engine frames it: tag, version, block length, block.
inline bytes_t ItemChunk(const char* _tag, std::uint32_t _version, const bytes_t& _body)
{
    layout_c chunk;
    chunk.Text(_tag).U32(_version).U32(static_cast<std::uint32_t>(_body.size())).Append(_body);
    return chunk.bytes;
}

// The null-object body of an item named "ab" with the default transform, transparency 0 and the
// given flags.
inline layout_c ItemBody(std::uint32_t _flags)
{
    layout_c body;
    body.U32(2).Text("ab").U8(0).Pad(1); // name, NUL, padding to 8
    body.U32(0);                         // no envelopes
    body.F32(0).F32(0).F32(0);           // position
    body.F32(0).F32(0).F32(0);           // rotation
    body.F32(1).F32(1).F32(1);           // scale
    body.F32(0).F32(0).F32(0);           // pivot position
    body.U8(0).Pad(3);                   // pivot position not set
    body.F32(0).F32(0).F32(0);           // pivot rotation
    body.U8(0).Pad(3);                   // pivot rotation not set
    body.F32(0);                         // start time
    body.F32(0);                         // transparency
    body.U32(_flags);                    // flags
    return body;
}

inline bytes_t Written(null_object_c& _item)
{
    ofs_file_c out;
    _item.Write(out);
    return Contents(out);
}

// Reads the chunk cut short at every size, and the chunk with its block's first _fixed_size bytes
// (the fields before the sub-chunks) cut short at every size, through the reader; each must throw
// file_error_c "Unexpected end of file!".
template <class READ>
void ExpectCutShortChunksFail(const char* _tag, std::uint32_t _version, const bytes_t& _body,
                              std::size_t _fixed_size, READ _read)
{
    auto expect = [&](const bytes_t& _bytes, const std::string& _what)
    {
        input_stream_c input(_bytes);
        try
        {
            std::unique_ptr<null_object_c> object(_read(*input.file));
            ADD_FAILURE() << _what << ": read without error";
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Unexpected end of file!") << _what;
        }
    };
    const bytes_t whole = ItemChunk(_tag, _version, _body);
    for (std::size_t size = 4; size < whole.size(); ++size)
        expect(bytes_t(whole.begin(), whole.begin() + size), "chunk cut at " + std::to_string(size));
    for (std::size_t size = 0; size < _fixed_size; ++size)
        expect(ItemChunk(_tag, _version, bytes_t(_body.begin(), _body.begin() + size)),
               "body cut at " + std::to_string(size));
}
