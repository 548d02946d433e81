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

// The null-object body of an item named "ab" with the default transform, transparency 0 and the
// given flags.
inline layout_c ItemBody(std::uint32_t _flags)
{
    layout_c body;
    ItemHeadLayout(body, "ab").F32(0).U32(_flags);
    return body;
}

inline bytes_t Written(null_object_c& _item)
{
    ofs_file_c out;
    _item.Write(out);
    return Contents(out);
}
