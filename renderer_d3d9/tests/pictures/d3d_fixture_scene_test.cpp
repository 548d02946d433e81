// A LightWave scene holding every kind of bracketed scene object, loaded by the engine's scene
// readers and drawn through the renderer: on the recording device every object reaches the device
// with a draw of its own; on the OpenGL device the frames raise no OpenGL error and, once the first
// frame has been drawn, the pipeline generates no further program.
#include <memory>
#include <string>
#include <vector>

#include "base/tests/file_test_support.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/sprite.h"
#include "engine/tests/render_test_support.h"
#include "importers/register_importers.h"
#include "platform/gl_device.h"
#include "platform/gl_error_test.h"
#include "renderer_d3d9/tests/gl_renderer_support.h"
#include "tools/terrain/terrain_writer.h"

namespace
{
// One item of each bracketed kind with the parameter lines that make it drawable, a bracketed
// terrain (which stays empty: its tree comes only from a native file) and a terrain loaded from
// its native file, and the camera.
const char* const kScene = "LWSC\n3\n\n"
                           "AddNullObject [Sprite]Glow\n"
                           "// Map \\levels\\fx\\glow.bmp\n"
                           "// Additive 1\n"
                           "\nAddNullObject [Anim]Fire\n"
                           "// MapList \\levels\\fx\\fire.txt FPS=12\n"
                           "// AlphaBlending 1\n"
                           "\nAddNullObject [Flare]Sun\n"
                           "// Map \\levels\\fx\\glow.bmp\n"
                           "\nAddNullObject [Emitter]Smoke\n"
                           "// Particles 20\n"
                           "// Velocity 1\n"
                           "// Lifetime 2\n"
                           "// Gravity {0 -1 0}\n"
                           "// Map \\levels\\fx\\smoke.bmp\n"
                           "\nAddNullObject [Trail]Tail\n"
                           "// Segments 8\n"
                           "// SegmentSize 0.5\n"
                           "// Lifetime 2\n"
                           "// Map \\levels\\fx\\glow.bmp\n"
                           "\nAddNullObject [Sky]Clouds\n"
                           "// Map FRONT=\\levels\\sky\\front.bmp UP=\\levels\\sky\\up.bmp\n"
                           "\nAddNullObject [Terrain]Flat\n"
                           "\nAddNullObject <hills.tern>\n"
                           "\nAddNullObject [Water]Lake\n"
                           "// Extent 30\n"
                           "// GeographyMap \\levels\\land\\lake.bmp\n"
                           "// ReflectionMap \\levels\\water\\sky.bmp\n"
                           "// CausticMapList \\levels\\water\\caustics.txt\n"
                           "// CausticScale 4\n"
                           "// CausticIntensity 0.5\n"
                           "// WaveAmplitude 0.2 0.1 0.05\n"
                           "// WaveLength 8 4 2\n"
                           "// WaveVelocity {1 0 0} {0 0 1} {1 0 1}\n"
                           "\nAddNullObject [Forest]Woods\n"
                           "// Extent 50\n"
                           "// VisibilityRange 100\n"
                           "// TreeDensity 0.5 MAP=\\levels\\land\\density.bmp\n"
                           "// Map \\levels\\land\\tree.bmp\n"
                           "\nAddCamera\nCameraName Eye\n";

// The drawn objects: everything but the bracketed terrain, which has no mesh.
const std::vector<std::string> kDrawn = {"[Sprite]Glow",   "[Anim]Fire",  "[Flare]Sun",
                                         "[Emitter]Smoke", "[Trail]Tail", "[Sky]Clouds",
                                         "Hills",          "[Water]Lake", "[Forest]Woods"};

null_object_c* FindItem(const scene_c& _scene, const std::string& _name)
{
    for (null_object_c* item = _scene.GetItems().GetHead(); item;
         item = node_list_c<null_object_c>::Next(item))
        if (_name == item->GetName().c_str())
            return item;
    return nullptr;
}

// The level folder in memory: the images and lists of the scene and its terrain file.
struct level_files_c
{
    level_files_c()
    {
        RegisterImporters();
        files.Add("\\levels\\fx\\glow.bmp", PatternImage(4, 4, FORMAT_BGR, std::uint8_t(1)));
        files.Add("\\levels\\fx\\fire0.png", PatternImage(4, 4, FORMAT_BGRA, std::uint8_t(2)),
                  IMAGE_FILE_PNG);
        files.Add("\\levels\\fx\\fire1.png", PatternImage(4, 4, FORMAT_BGRA, std::uint8_t(3)),
                  IMAGE_FILE_PNG);
        AddText("\\levels\\fx\\fire.txt", "fire0.png\nfire1.png\n");
        files.Add("\\levels\\fx\\smoke.bmp", PatternImage(4, 4, FORMAT_BGR, std::uint8_t(4)));
        files.Add("\\levels\\sky\\front.bmp", PatternImage(4, 4, FORMAT_BGR, std::uint8_t(5)));
        files.Add("\\levels\\sky\\up.bmp", PatternImage(4, 4, FORMAT_BGR, std::uint8_t(6)));
        image_c lake;
        lake.Create(8, 8, FORMAT_GREY);
        std::fill(lake.GetPixels(), lake.GetPixels() + 64, std::uint8_t(255));
        files.Add("\\levels\\land\\lake.bmp", lake);
        files.Add("\\levels\\land\\density.bmp", lake);
        files.Add("\\levels\\land\\tree.bmp", PatternImage(8, 4, FORMAT_BGR, std::uint8_t(7)));
        files.Add("\\levels\\land\\grass.bmp", PatternImage(8, 8, FORMAT_BGR, std::uint8_t(8)));
        files.Add("\\levels\\water\\sky.bmp", PatternImage(24, 4, FORMAT_BGR, std::uint8_t(9)));
        files.Add("\\levels\\water\\caustic0.bmp", PatternImage(8, 8, FORMAT_BGR, std::uint8_t(10)));
        files.Add("\\levels\\water\\caustic1.bmp", PatternImage(8, 8, FORMAT_BGR, std::uint8_t(11)));
        AddText("\\levels\\water\\caustics.txt",
                "\\levels\\water\\caustic0.bmp\n\\levels\\water\\caustic1.bmp\n");
        AddText("\\levels\\test.lws", kScene);
    }

    void AddText(const char* _name, const std::string& _text)
    {
        files.AddBytes(_name, bytes_t(_text.begin(), _text.end()));
    }

    // The terrain file, built with the renderer the scene will load on: a small hill of 2 x 2
    // nodes under a root, with a grass map.
    void AddTerrain(renderer_c& _renderer)
    {
        height_field_c field(9, 2.0f);
        field.At(4, 4) = 3.0f;
        terrain_layout_c layout;
        layout.nodeCells = 4;
        layout.colourMaps[0] = texture_def_c("\\levels\\land\\grass.bmp", true, false);
        memory_file_writer_c writer;
        WriteTerrainFile("\\levels\\hills.tern", "Hills", field, layout, &_renderer);
        ASSERT_EQ(writer.files.size(), 1u);
        files.AddBytes("\\levels\\hills.tern", writer.files.begin()->second);
    }

    std::unique_ptr<scene_c> Load(renderer_c& _renderer)
    {
        AddTerrain(_renderer);
        std::unique_ptr<scene_c> scene(LoadScene("\\levels\\test.lws", &_renderer));
        if (scene)
        {
            camera_c* camera = scene->GetCameras().GetHead();
            camera->SetPosition({0.0f, 2.0f, -20.0f});
            // The sky around the camera, seen from inside.
            if (null_object_c* sky = FindItem(*scene, "[Sky]Clouds"))
                sky->SetScale({100.0f, 100.0f, 100.0f});
        }
        return scene;
    }

    image_files_c files;
};

// Poses the scene at a time: the trail's item moves, so that it drops cross-sections.
void Pose(scene_c& _scene, float _time)
{
    if (null_object_c* tail = FindItem(_scene, "[Trail]Tail"))
        tail->SetPosition({_time * 4.0f, 1.0f, 0.0f});
    _scene.SetTime(_time, true);
    _scene.Prepare();
}

std::vector<std::string> RenderedNames(const scene_c& _scene)
{
    std::vector<std::string> names;
    for (const null_object_c* item : _scene.GetRenderedItems())
        names.push_back(item->GetName().c_str());
    return names;
}

class D3dFixtureScene : public renderer_test_c
{
protected:
    level_files_c level;
};

TEST_F(D3dFixtureScene, EveryObjectKindReachesTheDevice)
{
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    std::unique_ptr<scene_c> scene = level.Load(r);
    ASSERT_NE(scene, nullptr);
    for (float time : {0.0f, 0.25f})
    {
        Pose(*scene, time);
        EXPECT_EQ(RenderedNames(*scene), kDrawn);
        r.BeginScene();
        r.BeginSceneDraw(scene.get(), scene->GetCameras().GetHead(), {}, nullptr);
        for (null_object_c* item : scene->GetRenderedItems())
        {
            d3d->ClearCalls();
            item->Draw(false);
            EXPECT_GE(
                d3d->CallsNamed("DrawPrimitive").size() + d3d->CallsNamed("DrawIndexedPrimitive").size(), 1u)
                << item->GetName().c_str() << " at " << time;
        }
        r.EndSceneDraw();
        r.EndScene();
    }
    scene.reset();
}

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
