// The creatures' generated content, loaded as the game loads it: every animation scene of every
// level loads and a ray meets the creature, the throw and dying scenes last as long as the creatures
// play them, walkers stand on the ground, creatures face -z, the loading pictures hold every
// progress value, every image an object names loads, and the behaviour scripts end their lines with
// line feeds.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/vector_helpers.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "tools/content/creature_content.h"
#include "tools/content/level_content.h"
#include "tools/content/tests/content_test_support.h"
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
    // The distance along the ray to the first item the scene's pick meets, FLT_MAX for none.
    static float Pick(scene_c& _scene, const vector3_c& _origin, const vector3_c& _direction)
    {
        float distance = FLT_MAX;
        vector3_c hit{};
        ray_c ray{_origin, _direction};
        return _scene.Pick(distance, hit, ray, 1, 1, FLT_MAX) ? distance : FLT_MAX;
    }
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
            // Somewhere on the line up through the creature's middle, a ray from behind meets it.
            bool met = false;
            for (float y = -1.5f; y <= 2.5f && !met; y += 0.1f)
                met = Pick(*scene, {0.0f, y, 10.0f}, {0.0f, 0.0f, -1.0f}) < FLT_MAX;
            EXPECT_TRUE(met) << name;
        }
}

TEST_F(creature_content_test_c, ThrowAndDyingLastAsLongAsTheCreaturesPlayThem)
{
    for (const level_content_info_c& level : LevelContent())
        for (const std::string& file : CreatureSceneFiles())
        {
            const bool throwing = file.find("rzuca") != std::string::npos;
            const bool dying = file.find("smierc") != std::string::npos;
            if (!throwing && !dying)
                continue;
            const std::string name = std::string(level.directory) + "\\" + file;
            std::unique_ptr<scene_c> scene(LoadScene(name.c_str(), &renderer));
            ASSERT_NE(scene, nullptr) << name;
            const float length = scene->GetLastFrame() - scene->GetFirstFrame();
            EXPECT_GE(length, throwing ? 1.5f : 5.0f) << name;
            // The creature still moves at the egg's release and has fallen still by the end.
            auto at = [&](float _time)
            {
                scene->SetTime(_time, true);
                scene->UpdateTransforms(nullptr);
                return scene->GetItems().GetHead()->GetPosition();
            };
            if (throwing)
            {
                const vector3_c before = at(creature_release_seconds - 0.1f);
                const vector3_c release = at(creature_release_seconds);
                EXPECT_GT(std::fabs(release.z - before.z) + std::fabs(release.y - before.y), 1e-3f) << name;
            }
            else
            {
                const vector3_c late = at(creature_dying_seconds - 1.0f);
                const vector3_c end = at(creature_dying_seconds - 0.01f);
                EXPECT_NEAR(late.y, end.y, 1e-4f) << name;
                EXPECT_LT(end.y, at(0.0f).y) << name << " does not fall";
            }
        }
}

TEST_F(creature_content_test_c, WalkersStandOnTheGroundAtTheirWalkingHeight)
{
    const std::pair<const char*, float> walkers[] = {{"Level1\\kura_chuda_biegnie.lws", slim_walking_height},
                                                     {"Level1\\kura_gruba1_idzie.lws", fat_walking_height},
                                                     {"Level1\\kogut_idzie.lws", 0.0f}};
    for (const auto& [name, height] : walkers)
    {
        std::unique_ptr<scene_c> scene(LoadScene(name, &renderer));
        ASSERT_NE(scene, nullptr) << name;
        scene->SetTime(0.0f, true);
        scene->UpdateTransforms(nullptr);
        // The lowest point any upward ray meets under the creature is its feet.
        float lowest = FLT_MAX;
        for (float x = -0.5f; x <= 0.5f; x += 0.02f)
            for (float z = -0.8f; z <= 0.8f; z += 0.02f)
            {
                const float distance = Pick(*scene, {x, -5.0f, z}, {0.0f, 1.0f, 0.0f});
                if (distance < FLT_MAX)
                    lowest = std::min(lowest, -5.0f + distance);
            }
        EXPECT_NEAR(lowest, -height, 0.12f) << name;
    }
}

TEST_F(creature_content_test_c, CreaturesFaceMinusZ)
{
    // The head is in front: the frontmost point rays from far ahead meet lies well ahead of the
    // origin, and rays from ahead still meet the creature above its origin (its head).
    for (const char* name : {"Level1\\kura_chuda_biegnie.lws", "Level1\\kura_gruba1_idzie.lws",
                             "Level1\\kogut_idzie.lws", "Level1\\kura_chuda_fruwa.lws"})
    {
        std::unique_ptr<scene_c> scene(LoadScene(name, &renderer));
        ASSERT_NE(scene, nullptr) << name;
        scene->SetTime(0.0f, true);
        scene->UpdateTransforms(nullptr);
        float front = FLT_MAX, top = -FLT_MAX;
        for (float y = -1.5f; y <= 2.5f; y += 0.02f)
        {
            const float from_front = Pick(*scene, {0.0f, y, -10.0f}, {0.0f, 0.0f, 1.0f});
            if (from_front < FLT_MAX)
            {
                front = std::min(front, -10.0f + from_front);
                top = y;
            }
        }
        EXPECT_LT(front, -0.3f) << name;
        EXPECT_GT(top, 0.0f) << name;
    }
}

TEST_F(creature_content_test_c, LoadingPicturesHoldEveryProgressValue)
{
    for (int n = 1; n <= 4; ++n)
    {
        const std::string name =
            "Level" + std::to_string(n) + "\\loading_level_" + std::to_string(n) + ".lws";
        std::unique_ptr<scene_c> picture(LoadScene(name.c_str(), &renderer));
        ASSERT_NE(picture, nullptr) << name;
        ASSERT_NE(picture->GetCurrentCamera(), nullptr) << name;
        // A progress value is a time in seconds: up to 1.0 must neither wrap round nor end the
        // picture, so its last key lies after 1.0 s.
        EXPECT_EQ(picture->GetFlags() & ITEM_SCENE_LOOPING, 0u) << name;
        EXPECT_FLOAT_EQ(picture->SetTime(1.0f, true), 1.0f) << name;
        EXPECT_GT(LastKey("Level" + std::to_string(n) + "/loading_level_" + std::to_string(n) + ".lws"), 1.0f)
            << name;
    }
}

TEST_F(creature_content_test_c, EveryImageAnObjectNamesIsBesideItAndLoads)
{
    EXPECT_GT(CheckObjectImages("."), 0);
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
