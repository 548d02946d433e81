// The creatures' generated content, loaded as the game loads it: every animation scene of every
// level loads and a ray meets the creature, the throw and dying scenes last as long as the creatures
// play them, and the levels' routes and starts leave the player room.
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/vector_helpers.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "tools/content/creature_content.h"
#include "tools/content/level_content.h"
#include "tools/testing/recording_renderer.h"
#include "tools/testing/temp_dir.h"

namespace
{
class creature_content_test_c : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new temp_dir_c("tovrane_creatures");
        if (!dir->IsValid())
            return;
        root = dir->File("content");
        MakeLevelContent(root);
        MakeCreatureContent(root);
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
        std::filesystem::current_path(root);
    }

    void TearDown() override { std::filesystem::current_path(saved); }

    static std::vector<std::pair<float, float>> Points(const std::string& _name)
    {
        std::ifstream in(_name);
        std::vector<std::pair<float, float>> points;
        float x = 0.0f, z = 0.0f;
        while (in >> x >> z)
            points.push_back({x, z});
        return points;
    }

    static temp_dir_c* dir;
    static std::string root;
    std::filesystem::path saved;
    recording_renderer_c renderer;
};

temp_dir_c* creature_content_test_c::dir = nullptr;
std::string creature_content_test_c::root;

TEST_F(creature_content_test_c, EveryAnimationLoadsAndARayMeetsTheCreature)
{
    for (const level_content_info_c& level : LevelContent())
        for (const std::string& file : CreatureSceneFiles())
        {
            const std::string name = std::string(level.directory) + "\\" + file;
            std::unique_ptr<scene_c> scene(LoadScene(name.c_str(), &renderer));
            ASSERT_NE(scene, nullptr) << name;
            EXPECT_GE(scene->GetItems().GetCount(), 6u) << name;
            scene->SetTime(0.0f, true);
            scene->UpdateTransforms(nullptr);
            bool met = false;
            for (float y : {0.0f, 0.75f, 0.95f})
            {
                ray_c ray{{0.0f, y, 10.0f}, {0.0f, 0.0f, -1.0f}};
                float distance = 0.0f;
                vector3_c hit{};
                met = met || scene->Pick(distance, hit, ray, 1, 1, FLT_MAX) != nullptr;
            }
            EXPECT_TRUE(met) << name;
            if (file.find("rzuca") != std::string::npos)
            {
                EXPECT_NEAR(scene->GetLastFrame(), creature_throw_seconds, 0.04f) << name;
            }
            if (file.find("smierc") != std::string::npos)
            {
                EXPECT_NEAR(scene->GetLastFrame(), creature_dying_seconds, 0.04f) << name;
            }
        }
}

TEST_F(creature_content_test_c, RoutesAndStartsLeaveThePlayerRoom)
{
    for (const level_content_info_c& level : LevelContent())
    {
        const std::string folder = std::string(level.directory) + "/";
        const auto starts = Points(folder + "RoosterStartingPositions.zvk");
        const auto destinations = Points(folder + "RoosterDestinations.zvk");
        EXPECT_FALSE(starts.empty()) << level.directory;
        EXPECT_GE(destinations.size(), starts.size()) << level.directory;
        for (const char* list :
             {"RoosterStartingPositions.zvk", "WalkingStartingLocations.zvk", "FlyingStartingLocations.zvk"})
            for (const auto& [x, z] : Points(folder + list))
                EXPECT_GE(std::hypot(x, z), 25.0f) << level.directory << " " << list;
        for (const auto& [x, z] : starts)
        {
            EXPECT_GE(z, 20.0f) << level.directory;
            EXPECT_LE(z, 60.0f) << level.directory;
        }
        for (const char* script : {"Rooster.zvk", "SlimFastChickenFlying.zvk", "SlimFastChickenWalking.zvk",
                                   "SlowFatChickenFlying.zvk", "SlowFatChickenWalking.zvk"})
        {
            std::ifstream in(folder + script, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(text.find('\r'), std::string::npos) << script;
            EXPECT_EQ(text.back(), '\n') << script;
        }
    }
}
} // namespace
