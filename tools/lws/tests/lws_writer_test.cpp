/*
 * Tests the scene writer by round trip: scenes are built in memory, saved to a temporary folder,
 * loaded with the engine's LoadScene and compared with what was put in. The fixture writes tri.lwo
 * before each test because the scenes refer to it, and it owns the renderer handed to the loader.
 * A separate test checks item identifiers as plain text, without any file.
 */
#include "tools/lws/lws_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/camera.h"
#include "engine/light.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "tools/lwo2/lwo2_writer.h"
#include "tools/testing/recording_renderer.h"
#include "tools/testing/temp_dir.h"

namespace
{
// A one-triangle object.
lwo2_object_c Triangle()
{
    lwo2_object_c object;
    // The tag and the surface below share the name "Skin"; LWO2 ties polygons to surfaces by that
    // name, so the two must change together.
    const std::uint16_t tag = object.AddTag("Skin");
    lwo2_layer_c layer;
    layer.AddPoint({0.0f, 0.0f, 0.0f});
    layer.AddPoint({1.0f, 0.0f, 0.0f});
    layer.AddPoint({0.0f, 1.0f, 0.0f});
    layer.Faces().AddPolygon({0, 1, 2}, tag);
    object.layers.push_back(layer);
    lwo2_surface_c surface;
    surface.name = "Skin";
    surface.color = lwo2_vector_value_c{{1.0f, 0.5f, 0.25f}, 0};
    object.surfaces.push_back(surface);
    return object;
}

struct loaded_c
{
    recording_renderer_c renderer;
    std::unique_ptr<scene_c> scene;
};

class LwsWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here also keeps the test body from running, so no test works with an
        // unusable folder.
        ASSERT_TRUE(folder.IsValid());
        SaveLwo2(Triangle(), folder.File("tri.lwo"));
    }

    std::unique_ptr<scene_c> Load(const lws_scene_c& _scene)
    {
        // The file name is fixed, so a second call within one test overwrites the first scene.
        const std::string path = folder.File("scene.lws");
        SaveLws(_scene, path);
        // The loader gets a pointer to the fixture's renderer, which outlives the scene because
        // the tests hold the scene in a local variable.
        return std::unique_ptr<scene_c>(LoadScene(path.c_str(), &renderer));
    }

    temp_dir_c folder{"lws_writer"};
    recording_renderer_c renderer;
};

TEST_F(LwsWriterTest, ItemsParentsAndLightsLoadAsWritten)
{
    lws_scene_c scene;
    scene.first_frame = 0;
    scene.last_frame = 45;
    scene.ambient_color = vector3_c{1.0f, 1.0f, 1.0f};
    scene.ambient_intensity = 0.75f;

    lws_camera_c camera;
    camera.name = "Eye";
    camera.motion = lws_motion_c::Still({0.0f, 2.0f, -5.0f});
    camera.parameters = {"Looping 0"};
    scene.cameras.push_back(camera);

    lws_object_c body;
    // Scenes name objects by the paths of the machine they were made on.
    body.file = "C:/Work/Objects/tri.lwo";
    // The position differs on each axis, so reading z from a wrong position channel would give 1
    // or 2 instead of 3.
    body.motion = lws_motion_c::Still({1.0f, 2.0f, 3.0f}, {0.5f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
    scene.objects.push_back(body);
    lws_object_c child;
    child.null_name = "Pivot";
    // Index 0 means the first entry of scene.objects, so body has to be pushed before any other
    // object.
    child.parent = lws_item_ref_c{lws_item_ref_c::OBJECT, 0};
    child.unseen_by_rays = true;
    child.parameters = {"DepthTest 0"};
    scene.objects.push_back(child);

    lws_light_c sun;
    sun.name = "Sun";
    sun.color = {1.0f, 0.9f, 0.8f};
    sun.motion = lws_motion_c::Still({0.0f, 10.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    scene.lights.push_back(sun);

    std::unique_ptr<scene_c> loaded = Load(scene);
    ASSERT_NE(loaded, nullptr);
    loaded->SetTime(0.0f, true);

    ASSERT_NE(loaded->GetCurrentCamera(), nullptr);
    EXPECT_STREQ(loaded->GetCurrentCamera()->GetName().c_str(), "Eye");
    // The flag is off because of the camera's "Looping 0" line; the next test leaves that line out
    // and expects the scene to repeat.
    EXPECT_EQ(loaded->GetFlags() & ITEM_SCENE_LOOPING, 0u);
    // The result is in seconds: frame 45 at the default 30 frames per second is 1.5.
    EXPECT_FLOAT_EQ(loaded->GetLastFrame(), 1.5f);
    EXPECT_FLOAT_EQ(loaded->GetAmbientIntensity(), 0.75f);
    EXPECT_FLOAT_EQ(loaded->GetAmbientColor().x, 1.0f);

    ASSERT_EQ(loaded->GetItems().GetCount(), 2u);
    null_object_c* first = loaded->GetItems().At(0);
    null_object_c* second = loaded->GetItems().At(1);
    // The expected name is the file path without its folders and extension.
    EXPECT_STREQ(first->GetName().c_str(), "tri");
    EXPECT_FLOAT_EQ(first->GetPosition().z, 3.0f);
    EXPECT_FLOAT_EQ(first->GetRotation().x, 0.5f);
    EXPECT_FLOAT_EQ(first->GetScale().y, 2.0f);
    EXPECT_NE(first->GetFlags() & ITEM_RAY_TESTABLE, 0u);
    EXPECT_STREQ(second->GetName().c_str(), "Pivot");
    EXPECT_EQ(second->GetParent(), first);
    EXPECT_EQ(second->GetFlags() & ITEM_RAY_TESTABLE, 0u);
    EXPECT_EQ(second->GetFlags() & ITEM_DEPTH_TEST, 0u);

    ASSERT_EQ(loaded->GetLights().GetCount(), 1u);
    light_c* light = loaded->GetLights().At(0);
    EXPECT_STREQ(light->GetName().c_str(), "Sun");
    // Light type 0 must arrive as directional, and shadow type 0 as a light that casts no shadows.
    EXPECT_NE(light->GetFlags() & LIGHT_DIRECTIONAL, 0u);
    EXPECT_EQ(light->GetFlags() & LIGHT_CASTS_SHADOWS, 0u);
    EXPECT_FLOAT_EQ(light->GetColor().y, 0.9f);
}

TEST_F(LwsWriterTest, KeyedMotionsPlayAndLoop)
{
    lws_scene_c scene;
    // Frame 30 at 30 frames per second is 1 s, the time of the last key, so the loop and the
    // motion end together.
    scene.last_frame = 30;
    lws_camera_c camera;
    scene.cameras.push_back(camera);
    lws_object_c spinner;
    spinner.file = "tri.lwo";
    // Clears the pose that the default motion already holds; otherwise the first Key call would
    // leave two keys at time 0.
    spinner.motion = lws_motion_c{};
    spinner.motion.Key(0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    spinner.motion.Key(0.5f, {4.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    spinner.motion.Key(1.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    scene.objects.push_back(spinner);

    std::unique_ptr<scene_c> loaded = Load(scene);
    null_object_c* item = loaded->GetItems().At(0);
    loaded->SetTime(0.25f, true);
    // Halfway between x = 0 at 0 s and x = 4 at 0.5 s, linear keys give 2.
    EXPECT_NEAR(item->GetPosition().x, 2.0f, 1e-4f);
    loaded->SetTime(0.5f, true);
    EXPECT_NEAR(item->GetRotation().x, 1.0f, 1e-4f);
    // The scene loops by default: 1.25 s plays as 0.25 s.
    loaded->SetTime(1.25f, true);
    EXPECT_NEAR(item->GetPosition().x, 2.0f, 1e-4f);
}

TEST(LwsWriterTextTest, ItemIdentifiersNameKindAndIndex)
{
    EXPECT_EQ(LwsItemId({lws_item_ref_c::OBJECT, 2}), "10000002");
    EXPECT_EQ(LwsItemId({lws_item_ref_c::LIGHT, 0}), "20000000");
    // Index 11 shows that the digits are hexadecimal: it ends in B.
    EXPECT_EQ(LwsItemId({lws_item_ref_c::CAMERA, 11}), "3000000B");
}
} // namespace
