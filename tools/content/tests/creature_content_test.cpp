// The creatures' generated content, loaded as the game loads it: every animation scene of every
// level loads and a ray meets the creature, the throw and dying scenes last as long as the creatures
// play them, and the behaviour scripts end their lines with line feeds.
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
#include "tools/content/tests/generated_content_fixture.h"

namespace
{
struct creature_suite_c
{
    static constexpr const char* prefix = "tovrane_creatures";
    static void Make(const std::string& _root)
    {
        MakeLevelContent(_root);
        MakeCreatureContent(_root);
    }
};

class creature_content_test_c : public generated_content_test_c<creature_suite_c>
{
protected:
};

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

TEST_F(creature_content_test_c, BehaviourScriptsEndTheirLinesWithLineFeeds)
{
    for (const level_content_info_c& level : LevelContent())
    {
        const std::string folder = std::string(level.directory) + "/";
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
