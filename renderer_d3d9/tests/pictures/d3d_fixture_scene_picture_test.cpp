// The LightWave fixture scene with every bracketed object kind on the OpenGL device: its frames
// raise no OpenGL error and, once the first frame has been drawn, generate no further program; and a
// sprite shows its texture weighed by its opacity. Needs an X display with OpenGL 3.3; skips without.
#include "engine/sprite.h"
#include "platform/gl/gl_device.h"
#include "platform/testing/gl_error_test.h"
#include "renderer_d3d9/tests/fixture_scene_support.h"
#include "renderer_d3d9/tests/gl_renderer_support.h"

namespace
{
using namespace fixture_scene;

class GlFixtureScene : public gl_renderer_test_c
{
protected:
    level_files_c level;
};

TEST_F(GlFixtureScene, FramesRaiseNoErrorAndNoProgramAfterTheFirst)
{
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    auto* device = dynamic_cast<gl_device_c*>(r.GetDevice());
    ASSERT_NE(device, nullptr);
    std::unique_ptr<scene_c> scene = level.Load(r);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(gl_error_test::TakeErrors(), std::vector<unsigned>{});

    unsigned variants = 0;
    for (int frame = 0; frame < 4; ++frame)
    {
        Pose(*scene, 0.25f * float(frame));
        EXPECT_EQ(RenderedNames(*scene), kDrawn);
        r.Clear({0.0f, 0.0f, 0.0f}, 0, true, true, true, false);
        r.BeginScene();
        scene->Draw();
        r.EndScene();
        r.Present();
        EXPECT_EQ(gl_error_test::TakeErrors(), std::vector<unsigned>{}) << "frame " << frame;
        if (frame == 0)
            variants = device->GetProgramVariantCount();
        else
            EXPECT_EQ(device->GetProgramVariantCount(), variants) << "frame " << frame;
    }
    EXPECT_GT(variants, 0u);
    scene.reset();
}

// A sprite on the OpenGL device: the quad of its opacity carries the opacity in its vertex alpha,
// so a half-transparent sprite over black shows its texture at 127/255; an opaque one shows the
// texture as it is, over exactly the square the billboard spans.
TEST_F(GlFixtureScene, ASpriteShowsItsTextureWeighedByItsOpacity)
{
    image_c orange;
    orange.Create(4, 4, FORMAT_BGR);
    for (int i = 0; i < 16; ++i)
    {
        orange.GetPixels()[3 * i] = 50;
        orange.GetPixels()[3 * i + 1] = 100;
        orange.GetPixels()[3 * i + 2] = 200;
    }
    level.files.Add("\\levels\\fx\\orange.bmp", orange);
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    scene_c scene("scene", &r);
    camera_c camera("camera");
    camera.UpdateTransform(nullptr);
    camera.UpdateAspect(r);
    camera.UpdateProjection(0.5f, 100.0f);
    sprite_c sprite("glow", &r);
    sprite.SetMap("\\levels\\fx\\orange.bmp", false, false);
    sprite.SetPosition({0.0f, 0.0f, 10.0f});
    sprite.UpdateTransform(nullptr);
    sprite.FaceCamera(camera);

    const struct
    {
        float transparency;
        d3d9_argb_c centre;
    } cases[] = {
        {0.0f, {255, 200, 100, 50}},
        {0.5f, {255, 100, 50, 25}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.transparency);
        sprite.SetOwnTransparency(c.transparency);
        sprite.SetTransparency(0.0f);
        r.Clear({0.0f, 0.0f, 0.0f}, 0, true, true, false, false);
        r.BeginScene();
        r.BeginSceneDraw(&scene, &camera, {}, nullptr);
        r.DrawSprite(&sprite, true);
        r.EndSceneDraw();
        r.EndScene();
        r.Present();
        EXPECT_EQ(gl_error_test::TakeErrors(), std::vector<unsigned>{});
        image_c capture;
        r.CaptureScreen(capture);
        ASSERT_EQ(capture.GetWidth(), kWidth);
        const d3d9_argb_c centre = PixelOf(capture, kWidth / 2, kHeight / 2);
        EXPECT_NEAR(centre.r, c.centre.r, 2);
        EXPECT_NEAR(centre.g, c.centre.g, 2);
        EXPECT_NEAR(centre.b, c.centre.b, 2);
        // The square's half side on the screen: the projection's scale over the distance.
        const matrix4x4_c& projection = camera.GetProjection();
        const int half = int(projection[0][0] / 10.0f * kWidth / 2.0f);
        EXPECT_EQ(PixelOf(capture, kWidth / 2 + half + 2, kHeight / 2).r, 0);
        EXPECT_NEAR(PixelOf(capture, kWidth / 2 + half - 2, kHeight / 2).r, c.centre.r, 2);
    }
}
} // namespace
