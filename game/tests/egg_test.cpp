// Eggs and splats on the test clocks: the flight at ten units a second up to the player, the hit's
// splat and time penalty, the broken egg shown for a time that grows with its distance, a throw
// without a direction, and the splat sliding off the screen.
#include "game/egg.h"

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "audio/sample.h"
#include "engine/scene.h"
#include "game/hud.h"
#include "game/tests/hud_test_support.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
using hud_test::game_parts_test_c;

// Builds a scene and one egg on top of the base fixture's game, so that a test can set the clock
// and call the egg's Update by hand, with no game frame in between.
class egg_test_c : public game_parts_test_c
{
protected:
    void SetUp() override
    {
        game_parts_test_c::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it is
        // checked here before the game is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        scene = std::make_unique<scene_c>("Level", game->GetRenderer());
        bool ok = false;
        egg = std::make_unique<egg_c>(game.get(), scene.get(), "hud\\element.lwo", "hud\\pocisk2.lwo", ok);
        ASSERT_TRUE(ok) << LogText();
    }

    void TearDown() override
    {
        // The egg was given plain pointers to the scene and the game, so it goes first, then the
        // scene, then the base's parts. After a skipped SetUp both pointers are null and the
        // resets do nothing.
        egg.reset();
        scene.reset();
        game_parts_test_c::TearDown();
    }

    // The egg starts at _start and flies at the player at the origin.
    void Throw(const vector3_c& _start)
    {
        const float start[3] = {_start.x, _start.y, _start.z};
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        egg->Start(start);
        egg->Throw(origin);
    }

    // An idle model stays in the scene and is only moved to the parking height, so the exact
    // height tells whether it is out of play.
    bool IsParked(const scene_object_c* _model) { return Position(_model).y == egg_c::parked_y; }

    std::unique_ptr<scene_c> scene;
    std::unique_ptr<egg_c> egg;
};

TEST_F(egg_test_c, StartsInactiveWithBothModelsInTheScene)
{
    EXPECT_FALSE(egg->IsActive());
    ASSERT_NE(egg->GetEggModel(), nullptr);
    ASSERT_NE(egg->GetBrokenModel(), nullptr);
    EXPECT_EQ(scene->GetItems().GetCount(), 2u);
}

TEST_F(egg_test_c, FromTenUnitsItTakes095SecondsToHitThePlayer)
{
    ASSERT_TRUE(game->Load(game_c::state_menu)) << LogText();
    hud_c* hud = game->GetHud();
    ASSERT_NE(hud, nullptr);
    hud->StartLevel(2000, 60, 1);

    Throw({0.0f, 0.3f, 10.0f});
    EXPECT_TRUE(egg->IsActive());
    // The direction (0, -0.3, -10) has length sqrt(0.09 + 100), about 10.0045; scaled to ten units
    // a second its z is about -9.9955.
    EXPECT_FLOAT_EQ(egg->GetVelocity()[2], -10.0f * 10.0f / std::sqrt(100.09f));

    SetSeconds(0.5);
    egg->Update(false);
    vector3_c p = Position(egg->GetEggModel());
    EXPECT_NEAR(p.z, 10.0f - 0.5f * 10.0f * 10.0f / std::sqrt(100.09f), 1e-4f);
    // It tumbles with the wall clock.
    vector3_c r = egg->GetEggModel()->GetNode()->GetRotation();
    float wall = static_cast<float>(hud_test::game_parts_test_c::start_milliseconds + 500) * 0.001f;
    // The angle is the clock's reading itself, not the time since the throw, so the clock's
    // starting value counts too.
    EXPECT_FLOAT_EQ(r.x, wall);
    EXPECT_FLOAT_EQ(r.z, wall);

    // The two updates bracket the hit: at 0.94 s the egg still has about 0.60 units to go, at 0.96
    // s about 0.40.
    SetSeconds(0.94);
    egg->Update(false);
    EXPECT_TRUE(egg->IsActive());
    EXPECT_FALSE(hud->GetSplat(0)->IsActive());

    SetSeconds(0.96);
    egg->Update(false);
    EXPECT_FALSE(egg->IsActive());
    EXPECT_TRUE(IsParked(egg->GetEggModel()));
    // The level began with 60 and less than a second has passed, so the other five are the hit's
    // penalty.
    EXPECT_EQ(hud->GetTimeLeft(), 55);
    ASSERT_TRUE(hud->GetSplat(0)->IsActive());
    EXPECT_FALSE(hud->GetSplat(1)->IsActive());
    hud->GetSplat(0)->Update();
    vector3_c splat = Position(hud->GetSplat(0)->GetModel());
    EXPECT_NEAR(splat.x, 0.0f, 1e-6f);
    // The splat takes the egg's height at the hit: 0.3 * (1 - 0.9596), about 0.012.
    EXPECT_NEAR(splat.y, 0.3f * (1.0f - 0.96f * 10.0f / std::sqrt(100.09f)), 1e-4f);
    EXPECT_FLOAT_EQ(splat.z, 2.0f);
}

TEST_F(egg_test_c, ShotEggShowsBrokenForAQuarterSecondPerUnitAtMostOne)
{
    struct case_c
    {
        float distance;
        float shown;
    };
    // Four units reach the one-second limit exactly; eight would give two seconds without it.
    const case_c cases[] = {{2.0f, 0.5f}, {4.0f, 1.0f}, {8.0f, 1.0f}};
    for (const case_c& test : cases)
    {
        SetSeconds(0.0);
        Throw({0.0f, 0.0f, test.distance + 2.0f});
        // Two units of flight, then the shot.
        SetSeconds(0.2);
        // Both updates read the same clock, so the shot finds the egg after exactly two units:
        // thrown from 4, it breaks at 2.
        egg->Update(false);
        egg->Update(true);
        EXPECT_FLOAT_EQ(egg->GetBrokenTime(), 0.2f);
        EXPECT_TRUE(IsParked(egg->GetEggModel()));
        vector3_c broken = Position(egg->GetBrokenModel());
        EXPECT_NEAR(broken.z, test.distance, 1e-5f);

        // The egg stays where it was hit, broken, whatever the frames say.
        SetSeconds(0.2 + test.shown - 0.01);
        egg->Update(false);
        EXPECT_TRUE(egg->IsActive()) << test.distance;
        EXPECT_NEAR(Position(egg->GetBrokenModel()).z, test.distance, 1e-5f);

        SetSeconds(0.2 + test.shown + 0.01);
        egg->Update(false);
        EXPECT_FALSE(egg->IsActive()) << test.distance;
        EXPECT_TRUE(IsParked(egg->GetBrokenModel()));
        EXPECT_TRUE(IsParked(egg->GetEggModel()));
    }
}

TEST_F(egg_test_c, ThrowAtItsOwnStartResetsTheEgg)
{
    const float point[3] = {3.0f, 1.0f, 7.0f};
    egg->Start(point);
    egg->Throw(point);
    EXPECT_FALSE(egg->IsActive());
    for (int i = 0; i < 3; ++i)
    {
        // Comparing with zero also catches a NaN, which dividing by the zero distance would give.
        EXPECT_EQ(egg->GetVelocity()[i], 0.0f);
    }
    EXPECT_TRUE(IsParked(egg->GetEggModel()));
}

TEST_F(egg_test_c, SplatFromY02SlidesDownAndGoesAfter11Seconds)
{
    bool ok = false;
    broken_egg_c splat(game.get(), scene.get(), ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(splat.IsActive());
    EXPECT_EQ(Position(splat.GetModel()).y, broken_egg_c::parked_y);

    splat.Start(0.1f, 0.2f);
    splat.Update();
    // Either of the two sounds may be the one played, so the test accepts both.
    EXPECT_TRUE(splat.GetSound(0)->IsPlaying() || splat.GetSound(1)->IsPlaying());
    vector3_c p = Position(splat.GetModel());
    EXPECT_FLOAT_EQ(p.x, 0.1f);
    EXPECT_FLOAT_EQ(p.y, 0.2f);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
    EXPECT_FLOAT_EQ(Scale(splat.GetModel()).x, 0.1f);

    SetSeconds(10.9);
    splat.Update();
    EXPECT_TRUE(splat.IsActive());
    // At 0.2 units a second the splat is at -1.98 here and would reach -2.0 at 11 s, between the
    // two updates.
    EXPECT_NEAR(Position(splat.GetModel()).y, 0.2f - 0.2f * 10.9f, 1e-5f);

    SetSeconds(11.1);
    splat.Update();
    EXPECT_FALSE(splat.IsActive());
    EXPECT_EQ(Position(splat.GetModel()).y, broken_egg_c::parked_y);
    EXPECT_FALSE(splat.GetSound(0)->IsPlaying() || splat.GetSound(1)->IsPlaying());
}
} // namespace
