// The HUD's generated content, checked by loading it as the game does: every model and scene opens
// by the name the game spells, the weapon scenes have a camera and a light and loop without a
// seam, the end pictures play long enough, the high-score screen leaves the table's place dark, the
// scope covers the view but its hole, and the digits fit their places.
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "base/file.h"
#include "engine/camera.h"
#include "engine/light.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "tools/content/hud_content.h"
#include "tools/content/tests/content_test_support.h"
#include "tools/content/tests/generated_content_fixture.h"

namespace
{
// The item that the ray through a point of the view (fractions from the top left) meets first:
// every child is tested, drawn this frame or not.
null_object_c* PickAt(scene_c& _scene, float _x, float _y)
{
    float distance = FLT_MAX;
    vector3_c hit{0.0f, 0.0f, 0.0f};
    return _scene.Pick(distance, hit, _scene.GetCurrentCamera()->ScreenToRay(_x, _y), 1, 1, FLT_MAX);
}

struct hud_suite_c
{
    static constexpr const char* prefix = "tovrane_hud";
    static void Make(const std::string& _root) { MakeHudContent(_root); }
};

class hud_content_test_c : public generated_content_test_c<hud_suite_c>
{
protected:
    void SetUp() override
    {
        generated_content_test_c::SetUp();
        renderer.SetResolution(1024, 768);
        renderer.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    }

    std::unique_ptr<scene_c> Load(const char* _name)
    {
        return std::unique_ptr<scene_c>(LoadScene(_name, &renderer));
    }

    // A scene of the one model, seen by a camera at the origin (the HUD's own arrangement).
    std::unique_ptr<scene_c> ModelScene(const char* _name, const vector3_c& _position, float _scale)
    {
        auto scene = std::make_unique<scene_c>("Model", &renderer);
        scene->AddNewCamera("Camera");
        ifs_file_c file(_name);
        null_object_c* item = scene->LoadItem(file, false);
        EXPECT_NE(item, nullptr) << _name;
        if (item)
        {
            item->SetPosition(_position);
            item->SetScale({_scale, _scale, _scale});
        }
        scene->SetTime(0.0f, true);
        scene->Prepare();
        return scene;
    }
};

TEST_F(hud_content_test_c, EveryModelOpensByTheNameTheGameSpells)
{
    for (const std::string& file : HudContentFiles())
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    const char* const models[] = {
        "hud\\celownik.lwo", "hud\\sniper.lwo",     "hud\\zegar.lwo",
        "hud\\pocisk1.lwo",  "hud\\pocisk2.lwo",    "hud\\radar.lwo",
        "hud\\element.lwo",  "Hud\\jajecznica.lwo", "hud\\numbers\\blue\\dwukropek.lwo"};
    for (const char* model : models)
        ModelScene(model, {0.0f, 0.0f, 1.0f}, 1.0f);
    for (const char* colour : {"red", "blue"})
        for (int digit = 0; digit < 10; ++digit)
        {
            std::string name = std::string("hud\\numbers\\") + colour + "\\" + std::to_string(digit) + ".lwo";
            ModelScene(name.c_str(), {0.0f, 0.0f, 1.0f}, 1.0f);
        }
}

TEST_F(hud_content_test_c, EveryImageAModelNamesIsBesideItAndLoads)
{
    // The digits, the crosshair, the scope, the clock, the shells, the radar and the weapons.
    EXPECT_GE(CheckObjectImages("hud"), 9);
}

TEST_F(hud_content_test_c, DigitsFitTheirPlaces)
{
    // Each display's step between places and the scale it shows its digits at, 1.9 in front.
    const float steps[][2] = {{0.07f, 0.7f}, {0.04f, 0.4f}, {0.09f, 0.9f}};
    const float depth = 1.9f;
    const float half_height = depth / camera_c::default_zoom;
    const float half_width = half_height * 4.0f / 3.0f;
    auto fx = [&](float _x) { return 0.5f + _x / (2.0f * half_width); };
    auto fy = [&](float _y) { return 0.5f - _y / (2.0f * half_height); };
    for (const char* colour : {"red", "blue"})
        for (int digit = 0; digit < 10; ++digit)
        {
            std::string name = std::string("hud\\numbers\\") + colour + "\\" + std::to_string(digit) + ".lwo";
            for (const auto& step : steps)
            {
                auto scene = ModelScene(name.c_str(), {0.0f, 0.0f, depth}, step[1]);
                int hits = 0;
                for (float y = -0.06f; y <= 0.06f; y += 0.002f)
                {
                    // Nothing reaches into the neighbouring places.
                    for (float x : {-0.5f * step[0], 0.5f * step[0]})
                        EXPECT_EQ(PickAt(*scene, fx(x), fy(y)), nullptr) << name << " " << y;
                    for (float x = -0.4f * step[0]; x <= 0.4f * step[0]; x += 0.05f * step[0])
                        hits += PickAt(*scene, fx(x), fy(y)) != nullptr;
                }
                EXPECT_GT(hits, 10) << name << " at scale " << step[1];
            }
        }
}

TEST_F(hud_content_test_c, WeaponScenesHaveCameraAndLightAndLoopWithoutASeam)
{
    const char* const scenes[] = {"hud\\uzi_01.lws", "hud\\uzi_02anim.lws", "hud\\szotgan_01.lws",
                                  "hud\\szotgan_01anim.lws", "hud\\szotgan_01strzal.lws"};
    for (const char* name : scenes)
    {
        auto scene = Load(name);
        ASSERT_NE(scene, nullptr) << name;
        EXPECT_NE(scene->GetCurrentCamera(), nullptr) << name;
        EXPECT_EQ(scene->GetLights().GetCount(), 1u) << name;
        ASSERT_EQ(scene->GetItems().GetCount(), 1u) << name;
        EXPECT_NE(scene->GetFlags() & ITEM_SCENE_LOOPING, 0u) << name;
        float length = scene->GetLastFrame() - scene->GetFirstFrame();
        EXPECT_GT(length, 0.1f) << name;

        null_object_c* weapon = scene->GetItems().GetHead();
        scene->SetTime(0.0f, true);
        vector3_c start = weapon->GetPosition();
        vector3_c start_turn = weapon->GetRotation();
        // In front of the camera, low on the right.
        EXPECT_GT(start.z, 0.0f) << name;
        EXPECT_GT(start.x, 0.0f) << name;
        EXPECT_LT(start.y, 0.0f) << name;
        scene->SetTime(length * 0.25f, true);
        vector3_c middle = weapon->GetPosition();
        EXPECT_GT(std::fabs(middle.x - start.x) + std::fabs(middle.y - start.y) +
                      std::fabs(middle.z - start.z),
                  1e-3f)
            << name << " does not move";
        scene->SetTime(length - 1e-4f, true);
        vector3_c end = weapon->GetPosition();
        vector3_c end_turn = weapon->GetRotation();
        EXPECT_NEAR(end.x, start.x, 1e-3f) << name;
        EXPECT_NEAR(end.y, start.y, 1e-3f) << name;
        EXPECT_NEAR(end.z, start.z, 1e-3f) << name;
        EXPECT_NEAR(end_turn.x, start_turn.x, 1e-3f) << name;
        EXPECT_NEAR(end_turn.y, start_turn.y, 1e-3f) << name;
        EXPECT_NEAR(end_turn.z, start_turn.z, 1e-3f) << name;
    }
}

TEST_F(hud_content_test_c, EndPicturesPlayAtLeastThreeSeconds)
{
    for (const char* name : {"Hud\\gameover.lws", "Hud\\gratulacje.lws"})
    {
        auto scene = Load(name);
        ASSERT_NE(scene, nullptr) << name;
        EXPECT_NE(scene->GetCurrentCamera(), nullptr) << name;
        EXPECT_GE(scene->GetLastFrame() - scene->GetFirstFrame(), 3.0f) << name;
        EXPECT_GE(scene->GetLights().GetCount(), 1u) << name;
        // A backdrop fills the view; the text has arrived in its middle by the end of the picture.
        null_object_c* backdrop = scene->GetItems().GetHead();
        null_object_c* text = scene->GetItems().GetTail();
        ASSERT_NE(backdrop, text) << name;
        scene->SetTime(3.0f, true);
        scene->Prepare();
        int hits = 0;
        for (float x = 0.3f; x <= 0.7f; x += 0.01f)
            for (float y = 0.45f; y <= 0.55f; y += 0.01f)
                hits += PickAt(*scene, x, y) == text;
        EXPECT_GT(hits, 40) << name;
        for (auto [x, y] :
             {std::pair{0.05f, 0.05f}, {0.95f, 0.95f}, {0.05f, 0.95f}, {0.95f, 0.05f}, {0.2f, 0.2f}})
            EXPECT_EQ(PickAt(*scene, x, y), backdrop) << name << " " << x << ", " << y;
        // Not yet at the start.
        scene->SetTime(0.0f, true);
        scene->Prepare();
        EXPECT_NE(PickAt(*scene, 0.3f, 0.4f), text) << name;
    }
}

TEST_F(hud_content_test_c, HighScoreScreenIsDarkWhereTheTableIsWritten)
{
    auto scene = Load("hud\\hiscore.lws");
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->GetCurrentCamera(), nullptr);
    scene->SetTime(0.0f, true);
    scene->Prepare();
    // The rows are written from 0.35 to past 0.65 across, from 0.3 to 0.7 down.
    for (float x = 0.33f; x <= 0.8f; x += 0.01f)
        for (float y = 0.25f; y <= 0.75f; y += 0.01f)
            EXPECT_EQ(PickAt(*scene, x, y), nullptr) << x << ", " << y;
    // The frame around it is there.
    EXPECT_NE(PickAt(*scene, 0.5f, 0.775f), nullptr);
}

TEST_F(hud_content_test_c, ScopeCoversTheViewButItsHole)
{
    auto scene = ModelScene("hud\\sniper.lwo", {0.0f, 0.0f, 2.0f}, 1.0f);
    for (auto [x, y] : {std::pair{0.01f, 0.01f}, {0.99f, 0.99f}, {0.05f, 0.5f}, {0.5f, 0.02f}})
        EXPECT_NE(PickAt(*scene, x, y), nullptr) << x << ", " << y;
    for (auto [x, y] : {std::pair{0.5f, 0.5f}, {0.45f, 0.3f}, {0.6f, 0.6f}})
        EXPECT_EQ(PickAt(*scene, x, y), nullptr) << x << ", " << y;
    // The reticle crosses the hole.
    EXPECT_NE(PickAt(*scene, 0.5f, 0.2f), nullptr);
}
} // namespace
