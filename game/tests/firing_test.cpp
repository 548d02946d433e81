// The game object's firing on level 1 of the generated content, with both clocks under the test's
// control and a stand-in creature on what the crosshair points at: which frames hand the level a
// shot for each weapon, the fire gate, the recoil, the sniper rifle's slow view, and the right click
// on the high-score screen.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "game/high_score.h"
#include "game/hud.h"
#include "game/level.h"
#include "game/tests/fake_creature.h"
#include "game/tests/hud_test_support.h"

namespace
{
// A stand-in that is always what the crosshair picks, so that every frame hands it the frame's shot.
class crosshair_creature_c : public fake_creature_c
{
public:
    explicit crosshair_creature_c(level_c* _level)
        : fake_creature_c(nullptr, creature_c::kind_slim_fast_walking), level(_level)
    {
    }
    null_object_c* GetNode() override { return level->GetPickedItem(); }

private:
    level_c* level;
};

class firing_test_c : public hud_test::game_parts_test_c
{
protected:
    void SetUp() override
    {
        game_parts_test_c::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(game->Load(game_c::state_menu));
        // No chickens, no eggs and no rooster: nothing takes time off the clock.
        std::ofstream(folder / "Level1" / "Chickens.zvk")
            << "FatWalking 0\nFatFlying 0\nSlimWalking 0\nSlimFlying 0\n";
        {
            std::ofstream empty(folder / "Level1" / "RoosterStartingPositions.zvk");
        }
        ASSERT_TRUE(game->StartLevel1());
        level = game->GetLevel(0);
        ASSERT_NE(level, nullptr);
        hud = game->GetHud();
        target = AdoptNew<crosshair_creature_c>(*level, level);
        ASSERT_EQ(hud->GetWeapon(), hud_c::weapon_shotgun);
    }

    // The shot value that each of _frames frames handed the stand-in under the crosshair.
    std::vector<int> Frames(int _frames)
    {
        target->updates.clear();
        for (int i = 0; i < _frames; ++i)
            EXPECT_TRUE(game->Frame());
        std::vector<int> shots;
        for (const auto& [targeted, fired] : target->updates)
        {
            EXPECT_EQ(targeted, 1);
            shots.push_back(fired);
        }
        return shots;
    }

    // A right click: the next weapon.
    void Switch() { game->OnRightButtonDown(); }

    level_c* level = nullptr;
    hud_c* hud = nullptr;
    crosshair_creature_c* target = nullptr;
};

TEST_F(firing_test_c, TheUziFiresInEveryFrameWhileHeldTheOtherWeaponsOnlyAtThePress)
{
    using shots_c = std::vector<int>;
    // The shotgun: the press is one shot, the frames while it is held are none.
    game->OnLeftButtonDown(0, 0);
    EXPECT_TRUE(game->IsButtonHeld());
    EXPECT_EQ(Frames(3), (shots_c{1, 0, 0}));
    game->OnLeftButtonUp();
    EXPECT_FALSE(game->IsButtonHeld());
    EXPECT_EQ(Frames(1), (shots_c{0}));

    // The sniper rifle alike.
    Switch();
    ASSERT_EQ(hud->GetWeapon(), hud_c::weapon_sniper_rifle);
    game->OnLeftButtonDown(0, 0);
    EXPECT_EQ(Frames(3), (shots_c{1, 0, 0}));
    game->OnLeftButtonUp();

    // The uzi, once the level has made it available: every frame while the button is down.
    hud->SetUziAvailable(1, 0);
    Switch();
    ASSERT_EQ(hud->GetWeapon(), hud_c::weapon_uzi);
    game->OnLeftButtonDown(0, 0);
    EXPECT_EQ(Frames(4), (shots_c{1, 1, 1, 1}));
    game->OnLeftButtonUp();
    EXPECT_EQ(Frames(2), (shots_c{0, 0}));
}

// A shotgun or sniper-rifle press while the HUD holds the weapon back is no shot and leaves the
// recoil alone; the HUD lets it fire again once the time between shots has passed. The uzi is never
// held back.
TEST_F(firing_test_c, TheFireGateHoldsBackTheShotgunAndTheSniperRifleButNeverTheUzi)
{
    using shots_c = std::vector<int>;
    for (std::uint32_t weapon : {hud_c::weapon_shotgun, hud_c::weapon_sniper_rifle})
    {
        while (static_cast<std::uint32_t>(hud->GetWeapon()) != weapon)
            Switch();
        ASSERT_EQ(hud->CanFire(), 1u) << weapon;
        const int shells = hud->GetShells();
        game->OnLeftButtonDown(0, 0);
        game->OnLeftButtonUp();
        EXPECT_EQ(hud->CanFire(), 0u) << weapon;
        const float recoil = game->GetRecoil();
        EXPECT_GT(recoil, 0.0f) << weapon;
        EXPECT_EQ(Frames(1), (shots_c{1})) << weapon;

        // Held back: no shot, no recoil of its own, no shell.
        AddSeconds(0.02);
        const float left = game->GetRecoil();
        game->OnLeftButtonDown(0, 0);
        game->OnLeftButtonUp();
        EXPECT_EQ(game->GetRecoil(), left) << weapon;
        EXPECT_EQ(Frames(1), (shots_c{0})) << weapon;
        EXPECT_EQ(hud->GetShells(), weapon == hud_c::weapon_shotgun ? shells - 1 : shells) << weapon;

        // Free again after the time between shots.
        AddSeconds(2.0);
        Frames(1);
        ASSERT_EQ(hud->CanFire(), 1u) << weapon;
        game->OnLeftButtonDown(0, 0);
        game->OnLeftButtonUp();
        EXPECT_EQ(Frames(1), (shots_c{1})) << weapon;
        AddSeconds(2.0);
        Frames(1);
    }

    hud->SetUziAvailable(1, 0);
    while (hud->GetWeapon() != hud_c::weapon_uzi)
        Switch();
    for (int press = 0; press < 3; ++press)
    {
        game->OnLeftButtonDown(0, 0);
        EXPECT_EQ(hud->CanFire(), 1u) << press;
        game->OnLeftButtonUp();
        EXPECT_EQ(Frames(1), (shots_c{1})) << press;
    }
}

// The recoil shows 0.15 of the time it has left per second: the shotgun's lasts 80 ms, the sniper
// rifle's 40 ms, and the uzi has none.
TEST_F(firing_test_c, RecoilLastsEightyMillisecondsForTheShotgunFortyForTheSniperRifleAndNoneForTheUzi)
{
    struct case_c
    {
        std::uint32_t weapon;
        float at_press;
        float after_20_ms;
        float after_40_ms;
    };
    const case_c cases[] = {
        {hud_c::weapon_shotgun, 0.08f * 0.15f, 0.06f * 0.15f, 0.04f * 0.15f},
        {hud_c::weapon_sniper_rifle, 0.04f * 0.15f, 0.02f * 0.15f, 0.0f},
        {hud_c::weapon_uzi, 0.0f, 0.0f, 0.0f},
    };
    hud->SetUziAvailable(1, 0);
    for (const case_c& test : cases)
    {
        while (static_cast<std::uint32_t>(hud->GetWeapon()) != test.weapon)
            Switch();
        // The weapon is free to fire.
        AddSeconds(2.0);
        Frames(1);
        game->OnLeftButtonDown(0, 0);
        game->OnLeftButtonUp();
        EXPECT_NEAR(game->GetRecoil(), test.at_press, 1e-6f) << test.weapon;
        AddSeconds(0.02);
        EXPECT_NEAR(game->GetRecoil(), test.after_20_ms, 1e-6f) << test.weapon;
        AddSeconds(0.02);
        EXPECT_NEAR(game->GetRecoil(), test.after_40_ms, 1e-6f) << test.weapon;
        AddSeconds(0.04);
        EXPECT_EQ(game->GetRecoil(), 0.0f) << test.weapon;
        AddSeconds(10.0);
        EXPECT_EQ(game->GetRecoil(), 0.0f) << test.weapon;
    }
}

// Through the sniper rifle's scope the pointer turns the view a twentieth as far.
TEST_F(firing_test_c, TheSniperRifleTurnsTheViewATwentiethAsFar)
{
    const float yaw = game->GetYaw();
    const float pitch = game->GetPitch();
    Switch();
    ASSERT_EQ(hud->GetWeapon(), hud_c::weapon_sniper_rifle);
    // The window's left edge is one radian left of the centre, its bottom one radian down.
    MoveTo(0.0f, 0.5f);
    EXPECT_NEAR(game->GetYaw(), yaw + 0.05f, 1e-5f);
    MoveTo(0.5f, 1.0f);
    EXPECT_NEAR(game->GetPitch(), pitch + 0.05f, 1e-5f);
    // Any other weapon turns it the whole way.
    Switch();
    ASSERT_NE(hud->GetWeapon(), hud_c::weapon_sniper_rifle);
    MoveTo(0.25f, 0.5f);
    EXPECT_NEAR(game->GetYaw(), yaw + 0.55f, 1e-5f);
}

// A right click on the high-score screen closes it and also switches the weapon; in the menu it
// switches nothing.
TEST_F(firing_test_c, ARightClickOnTheHighScoreScreenClosesItAndSwitchesTheWeapon)
{
    high_score_c* table = game->GetHighScore();
    ASSERT_NE(table, nullptr);
    table->BeginRun(0);
    ASSERT_TRUE(table->IsRunning());
    game->SetState(game_c::state_high_score);
    game->OnRightButtonDown();
    EXPECT_FALSE(table->IsRunning());
    EXPECT_EQ(hud->GetWeapon(), hud_c::weapon_sniper_rifle);
    table->EndRun();

    game->SetState(game_c::state_menu);
    game->OnRightButtonDown();
    EXPECT_EQ(hud->GetWeapon(), hud_c::weapon_sniper_rifle);
}
} // namespace
