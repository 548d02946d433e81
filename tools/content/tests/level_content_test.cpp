// The levels' generated content, checked by loading it as the game does: every file opens by the
// name the game spells, the scenes load, the ground sits at the index the levels take it from and a
// ray straight down at every listed location meets it.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/vector_helpers.h"
#include "engine/anim_sprite.h"
#include "engine/camera.h"
#include "engine/emitter.h"
#include "engine/flare.h"
#include "engine/forest.h"
#include "engine/light.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/sky_box.h"
#include "engine/sprite.h"
#include "engine/terrain.h"
#include "engine/trail.h"
#include "engine/water.h"
#include "platform/win/win_crt.h"
#include "tools/content/level_content.h"
#include "tools/content/tests/generated_content_fixture.h"

namespace
{
struct level_suite_c
{
    static constexpr const char* prefix = "tovrane_levels";
    static void Make(const std::string& _root) { MakeLevelContent(_root); }
};

class level_content_test_c : public generated_content_test_c<level_suite_c>
{
protected:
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
};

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
        // Each level's ground is its own object (its own name), since the levels stay loaded together.
        EXPECT_STREQ(ground->GetName().c_str(), ("ziemia_" + std::to_string(n)).c_str()) << n;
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

// Where the creatures start and run: every start at least 25 units from the player, the starts of
// levels 1 and 2 where the player can turn the view, the rooster lists in pairs with the rooster
// starting in front of the player, and no ray-testable prop on the line from any start to the
// player or along any rooster route (at a walking chicken's height and a flying one's).
TEST_F(level_content_test_c, CreaturesStartInViewAndRunOnClearLines)
{
    for (int n = 1; n <= 4; ++n)
    {
        const std::string level = "Level" + std::to_string(n) + "\\";
        const auto walking = Locations(level + "WalkingStartingLocations.zvk");
        const auto flying = Locations(level + "FlyingStartingLocations.zvk");
        const auto rooster_starts = Locations(level + "RoosterStartingPositions.zvk");
        const auto rooster_destinations = Locations(level + "RoosterDestinations.zvk");
        EXPECT_FALSE(walking.empty()) << n;
        EXPECT_FALSE(flying.empty()) << n;
        EXPECT_FALSE(rooster_starts.empty()) << n;
        EXPECT_EQ(rooster_destinations.size(), rooster_starts.size()) << n;
        for (const auto* list : {&walking, &flying, &rooster_starts})
            for (const auto& [x, z] : *list)
            {
                EXPECT_GE(std::hypot(x, z), 25.0f) << n << ": " << x << ", " << z;
                if (n <= 2)
                {
                    EXPECT_GE(std::atan2(x, z), view_angle_lowest) << n << ": " << x << ", " << z;
                    EXPECT_LE(std::atan2(x, z), view_angle_highest) << n << ": " << x << ", " << z;
                }
            }
        for (const auto& [x, z] : rooster_starts)
        {
            EXPECT_GE(z, 20.0f) << n;
            EXPECT_LE(z, 60.0f) << n;
        }

        std::unique_ptr<scene_c> scene = Load(level + "Level_0" + std::to_string(n) + ".lws");
        ASSERT_NE(scene, nullptr);
        renderer.SetResolution(640, 480);
        scene->SetTime(0.0f, true);
        scene->Prepare();
        // The creatures' own barrier search leaves the ground out.
        null_object_c* ground =
            scene->GetItems().At(LevelContent()[static_cast<std::size_t>(n - 1)].ground_index);
        ground->SetEnabled(true, false);
        // Level 1 makes its grass not ray-testable when it loads.
        for (null_object_c* item = scene->GetItems().GetHead(); item;
             item = node_list_c<null_object_c>::Next(item))
            if (n == 1 && std::string(item->GetName().c_str()).rfind("trawa", 0) == 0)
                item->SetEnabled(true, false);
        std::vector<std::pair<std::pair<float, float>, std::pair<float, float>>> lanes;
        for (const auto* list : {&walking, &flying})
            for (const auto& start : *list)
                lanes.push_back({start, {0.0f, 0.0f}});
        for (std::size_t i = 0; i < rooster_starts.size() && i < rooster_destinations.size(); ++i)
            lanes.push_back({rooster_starts[i], rooster_destinations[i]});
        for (const auto& [from, to] : lanes)
            for (float height : {1.2f, 10.0f})
            {
                const float dx = to.first - from.first, dz = to.second - from.second;
                const float length = std::hypot(dx, dz);
                ray_c ray{{from.first, ground_height + height, from.second},
                          {dx / length, 0.0f, dz / length}};
                float distance = FLT_MAX;
                vector3_c hit{};
                // The last few units before the player are the throw's, where nothing stands.
                const null_object_c* item = scene->Pick(distance, hit, ray, 0, 1, length - 5.0f);
                EXPECT_EQ(item, nullptr) << n << ": " << from.first << ", " << from.second << " at " << height
                                         << " meets " << (item ? item->GetName().c_str() : "");
            }
    }
}

// Between them the levels use every kind of engine scene object, each one complete enough to draw.
TEST_F(level_content_test_c, LevelsUseEveryKindOfSceneObject)
{
    std::set<std::string> kinds;
    for (int n = 1; n <= 4; ++n)
    {
        std::unique_ptr<scene_c> scene =
            Load("Level" + std::to_string(n) + "\\Level_0" + std::to_string(n) + ".lws");
        ASSERT_NE(scene, nullptr);
        renderer.SetResolution(640, 480);
        scene->SetTime(1.0f, true);
        scene->Prepare();
        for (null_object_c* item = scene->GetItems().GetHead(); item;
             item = node_list_c<null_object_c>::Next(item))
        {
            if (auto* sky = dynamic_cast<sky_box_c*>(item))
            {
                for (std::uint32_t face = 0; face < sky_box_c::face_count; ++face)
                    EXPECT_NE(sky->GetFaceMap(face), nullptr) << n << ": " << sky_box_c::face_names[face];
                kinds.insert("Sky");
            }
            else if (auto* terrain = dynamic_cast<terrain_c*>(item))
            {
                EXPECT_NE(terrain->GetMesh(), nullptr) << n;
                EXPECT_NE(terrain->GetColourMap(0), nullptr) << n;
                EXPECT_EQ(terrain->GetChildCount(), terrain_c::child_count) << n;
                kinds.insert("Terrain");
            }
            else if (auto* forest = dynamic_cast<forest_c*>(item))
            {
                EXPECT_FALSE(forest->GetMeshes().IsEmpty()) << n;
                EXPECT_NE(forest->GetMap(), nullptr) << n;
                kinds.insert("Forest");
            }
            else if (auto* water = dynamic_cast<water_c*>(item))
            {
                EXPECT_NE(water->GetReflectionMap(), nullptr) << n;
                kinds.insert("Water");
            }
            else if (auto* emitter = dynamic_cast<emitter_c*>(item))
            {
                EXPECT_GT(emitter->GetParticleCount(), 0u) << n;
                kinds.insert("Emitter");
            }
            else if (auto* trail = dynamic_cast<trail_c*>(item))
            {
                EXPECT_NE(trail->GetMap(), nullptr) << n;
                kinds.insert("Trail");
            }
            else if (dynamic_cast<anim_sprite_c*>(item))
                kinds.insert("Anim");
            else if (dynamic_cast<flare_c*>(item))
                kinds.insert("Flare");
            else if (auto* sprite = dynamic_cast<sprite_c*>(item))
            {
                EXPECT_NE(sprite->GetMap(), nullptr) << n;
                kinds.insert("Sprite");
            }
        }
        EXPECT_EQ(renderer.GetMessageText(), string_c("")) << n;
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"Anim", "Emitter", "Flare", "Forest", "Sky", "Sprite", "Terrain",
                                            "Trail", "Water"}));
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
