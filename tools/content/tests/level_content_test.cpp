// The levels' generated content, checked by loading it as the game does: every file opens by the
// name the game spells, the scenes load, the ground sits at the index the levels take it from and a
// ray straight down at every listed location meets it.
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/light.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "platform/win_crt.h"
#include "tools/content/level_content.h"
#include "tools/testing/recording_renderer.h"
#include "tools/testing/temp_dir.h"

namespace
{
class level_content_test_c : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new temp_dir_c("tovrane_levels");
        if (!dir->IsValid())
            return;
        root = dir->File("content");
        MakeLevelContent(root);
    }

    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(root.empty());
        saved = std::filesystem::current_path();
        // The game opens its files relative to the working directory.
        std::filesystem::current_path(root);
    }

    void TearDown() override { std::filesystem::current_path(saved); }

    std::unique_ptr<scene_c> Load(const std::string& _name)
    {
        return std::unique_ptr<scene_c>(LoadScene(_name.c_str(), &renderer));
    }

    // The points of a location list as the game reads them.
    static std::vector<std::pair<float, float>> Locations(const std::string& _name)
    {
        std::vector<std::pair<float, float>> points;
        std::FILE* file = win::fopen(_name.c_str(), "rt");
        if (!file)
            return points;
        char line[256];
        while (std::fgets(line, sizeof(line), file))
        {
            float x = 0.0f, z = 0.0f;
            if (std::sscanf(line, "%f %f", &x, &z) == 2)
                points.push_back({x, z});
        }
        std::fclose(file);
        return points;
    }

    static temp_dir_c* dir;
    static std::string root;
    std::filesystem::path saved;
    recording_renderer_c renderer;
};

temp_dir_c* level_content_test_c::dir = nullptr;
std::string level_content_test_c::root;

TEST_F(level_content_test_c, EveryFileOpensByTheNameTheGameSpells)
{
    for (int n = 1; n <= 4; ++n)
    {
        const std::string level = "Level" + std::to_string(n) + "\\";
        for (const char* name :
             {"Chickens.zvk", "Settings.zvk", "WalkingStartingLocations.zvk", "WalkingHidingLocations.zvk",
              "FlyingStartingLocations.zvk", "RoosterStartingPositions.zvk", "RoosterDestinations.zvk"})
        {
            std::FILE* file = win::fopen((level + name).c_str(), "rt");
            EXPECT_NE(file, nullptr) << level << name;
            if (file)
                std::fclose(file);
        }
    }
    for (const std::string& file : LevelContentFiles())
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
}

TEST_F(level_content_test_c, LevelScenesHaveTheirCameraSunAndGround)
{
    for (int n = 1; n <= 4; ++n)
    {
        const level_content_info_c& info = LevelContent()[static_cast<std::size_t>(n - 1)];
        std::unique_ptr<scene_c> scene =
            Load("Level" + std::to_string(n) + "\\Level_0" + std::to_string(n) + ".lws");
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(scene->GetCurrentCamera(), nullptr) << n;
        EXPECT_EQ(info.ground_index, n == 1 ? 5u : 0u);
        ASSERT_GT(scene->GetItems().GetCount(), info.ground_index) << n;
        null_object_c* ground = scene->GetItems().At(info.ground_index);
        EXPECT_STREQ(ground->GetName().c_str(), "ziemia") << n;
        EXPECT_NE(ground->GetFlags() & ITEM_RAY_TESTABLE, 0u);

        // A sun that casts no shadow, and ambient light.
        ASSERT_GE(scene->GetLights().GetCount(), 1u);
        for (light_c* light = scene->GetLights().GetHead(); light; light = node_list_c<light_c>::Next(light))
            EXPECT_EQ(light->GetFlags() & LIGHT_CASTS_SHADOWS, 0u) << n;
        EXPECT_NE(scene->GetLights().GetHead()->GetFlags() & LIGHT_DIRECTIONAL, 0u);
        EXPECT_GT(scene->GetAmbientIntensity(), 0.0f);

        // Grass only in level 1, before and after the ground.
        int grass = 0;
        for (null_object_c* item = scene->GetItems().GetHead(); item;
             item = node_list_c<null_object_c>::Next(item))
            if (std::string(item->GetName().c_str()).rfind("trawa", 0) == 0)
                ++grass;
        EXPECT_EQ(grass > 0, n == 1) << n;

        EXPECT_EQ(renderer.GetMessageText(), string_c("")) << n;
        renderer.SetResolution(640, 480);
        scene->SetTime(0.0f, true);
        scene->Prepare();

        // Straight down from above at every location the creatures use, and across the ground's
        // reach, the ray meets the ground about 6 units below the player.
        const std::string level = "Level" + std::to_string(n) + "\\";
        std::vector<std::pair<float, float>> points;
        for (const char* list :
             {"WalkingStartingLocations.zvk", "WalkingHidingLocations.zvk", "FlyingStartingLocations.zvk",
              "RoosterStartingPositions.zvk", "RoosterDestinations.zvk"})
            for (const auto& point : Locations(level + list))
                points.push_back(point);
        EXPECT_GE(points.size(), 10u) << n;
        for (float x : {-100.0f, 0.0f, 100.0f})
            for (float z : {-100.0f, 0.0f, 100.0f})
                points.push_back({x, z});
        for (const auto& [x, z] : points)
        {
            float distance = FLT_MAX;
            vector3_c hit{};
            ray_c ray{{x, 10.0f, z}, {0.0f, -1.0f, 0.0f}};
            ASSERT_TRUE(ground->RayTest(distance, hit, ray, 1, 1, FLT_MAX)) << n << ": " << x << ", " << z;
            EXPECT_GT(10.0f - distance, -7.0f) << x << ", " << z;
            EXPECT_LT(10.0f - distance, -5.0f) << x << ", " << z;
        }
    }
}

TEST_F(level_content_test_c, SettingsGiveAClockBelowTenMinutes)
{
    for (const level_content_info_c& info : LevelContent())
    {
        EXPECT_GT(info.level_time, 0u);
        EXPECT_LT(info.level_time, 600u);
        EXPECT_GT(info.level_points, 0u);
    }
}
} // namespace
