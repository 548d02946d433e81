// Creatures on the test clocks, in a fixture scene of their own (a ground plane at y = 2 and a box)
// with fixture models and sounds: the behaviour-script reader, legs on the ground, the barrier
// search, the chickens' throw and points, and the rooster's route and bonus.
#include "game/creature.h"

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/vector_helpers.h"
#include "engine/bound_box.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "game/chicken.h"
#include "game/egg.h"
#include "game/hud.h"
#include "game/level.h"
#include "game/rooster.h"
#include "game/scene_object.h"
#include "game/tests/hud_test_support.h"
#include "game/zvk_file.h"
#include "platform/win/win_crt.h"
#include "tools/content/level_content.h"
#include "tools/content/sound_writer.h"
#include "tools/testing/temp_dir.h"

namespace
{
// The stream is opened in binary so that line ends, zero bytes and control bytes reach the disk as
// the case gives them; an existing file is replaced, not appended to.
void Write(const std::filesystem::path& _path, const std::string& _text)
{
    std::ofstream out(_path, std::ios::binary);
    out << _text;
}

// Puts in place of the file what a case names: "-" nothing, "/" a folder, "|" a FIFO, else the text.
void PutInPlace(const std::filesystem::path& _path, const std::string& _text)
{
    // Whatever the case before left must go first, since a folder or a FIFO in that place cannot
    // simply be written over. A failed assertion leaves just this function, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop their own test as well.
    std::filesystem::remove_all(_path);
    if (_text == "/")
        std::filesystem::create_directory(_path);
    else if (_text == "|")
        ASSERT_EQ(mkfifo(_path.c_str(), 0600), 0);
    else if (_text != "-")
        Write(_path, _text);
}

// ---- Behaviour scripts (no window needed) ---------------------------------------------------------

struct script_values_c
{
    // Zeroed buffers make a value that the reader did not set compare equal to "".
    char moving[256] = {};
    char dying[256] = {};
    char acting[256] = {};
    char scared[256] = {};
    char hit[256] = {};
};

TEST(creature_script_test, KeysAndNamesAreReadAsLowerCaseByTheirPrefix)
{
    struct case_c
    {
        const char* text;
        const char* moving;
        const char* dying;
        const char* acting;
        const char* hit;
    };
    const case_c cases[] = {
        {"MOVING Kura_Fruwa.LWS\nShot kura_smierc.lws\nAttacking rzut.lws\nHit traf.lws\n", "kura_fruwa.lws",
         "kura_smierc.lws", "rzut.lws", "traf.lws"},
        // A longer word that begins with a key is still that key's line.
        {"hitpoints 5\n", "", "", "", "5"},
        // The last line without its newline loses its last real character.
        {"moving kura.lws", "kura.lw", "", "", ""},
        // Scared lines change nothing; unknown lines are skipped.
        {"scared boo.lws\nflying x.lws\n", "", "", "", ""},
        // A key line without a blank has no value (the default is used).
        {"moving\nhit\n", "", "", "", ""},
        // The acting key of the chickens only.
        {"crowing kogut.lws\n", "", "", "", ""},
    };
    temp_dir_c dir;
    const std::string path = dir.File("script.zvk");
    for (const case_c& c : cases)
    {
        Write(path, c.text);
        // New buffers for each case: with shared ones, a name read from an earlier script could
        // pass for a value of this one.
        script_values_c v;
        // The key of the acting line is handed in by the caller. With "attacking" here, the line
        // "crowing kogut.lws" of the last case matches no key and leaves the acting value empty.
        ASSERT_TRUE(creature_c::ReadScript(nullptr, path.c_str(), "attacking", v.moving, v.dying, v.acting,
                                           v.scared, v.hit))
            << c.text;
        EXPECT_STREQ(v.moving, c.moving) << c.text;
        EXPECT_STREQ(v.dying, c.dying) << c.text;
        EXPECT_STREQ(v.acting, c.acting) << c.text;
        EXPECT_STREQ(v.hit, c.hit) << c.text;
        EXPECT_STREQ(v.scared, "") << c.text;
    }
    script_values_c v;
    // A script that is not there gives false. This call also leaves out the last argument, so the
    // reason for a failure is optional.
    EXPECT_FALSE(creature_c::ReadScript(nullptr, dir.File("missing.zvk").c_str(), "crowing", v.moving,
                                        v.dying, v.acting, v.scared, v.hit));
}

// What is wrong with a script is said beside its values: the values are read as always (a last line
// without its line end still loses its last character), and a file that cannot be read gives none.
TEST(creature_script_test, DamageIsSaidBesideTheValues)
{
    struct case_c
    {
        const char* name;
        std::string text; // "-": no file; "/": a folder; "|": a FIFO
        bool read;
        const char* why;
        const char* moving;
    };
    // The binary case passes its length because it is more than plain text: 13 characters of
    // "Moving a.lws" with its line end, then two control bytes, make 15. Its first line is whole,
    // yet the expected moving value is empty, as a refused file must give no values at all.
    const case_c cases[] = {
        {"whole", "Moving a.lws\nHit b.lws\n", true, "", "a.lws"},
        {"whole with CR LF", "Moving a.lws\r\nHit b.lws\r\n", true, "", "a.lws"},
        {"empty", "", true, zvk_empty_file, ""},
        {"one line end", "\n", true, "", ""},
        {"one byte", "M", true, zvk_cut_file, ""},
        {"cut inside a key", "Moving a.lws\nAtt", true, zvk_cut_file, "a.lws"},
        {"cut inside a value", "Moving a.lws\nHit b.l", true, zvk_cut_file, "a.lws"},
        {"last line without its line end", "Hit b.lws\nMoving a.lws", true, zvk_cut_file, "a.lw"},
        {"binary", std::string("Moving a.lws\n\x01\x02", 15), false, "Not a text file!", ""},
        {"missing", "-", false, zvk_missing_file, ""},
        {"a folder", "/", false, "Not a regular file!", ""},
        {"a FIFO", "|", false, "Not a regular file!", ""},
    };
    temp_dir_c dir;
    const std::string path = dir.File("script.zvk");
    for (const case_c& c : cases)
    {
        ASSERT_NO_FATAL_FAILURE(PutInPlace(path, c.text));
        script_values_c v;
        // The old text shows that the reader sets the reason itself: for a whole file it has to
        // come back empty, not merely be left alone.
        std::string why = "from before";
        EXPECT_EQ(creature_c::ReadScript(nullptr, path.c_str(), "attacking", v.moving, v.dying, v.acting,
                                         v.scared, v.hit, &why),
                  c.read)
            << c.name;
        // The reason and the result are separate answers. A cut file is read and returns true with
        // a reason beside it, while a binary, missing or irregular one returns false.
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_STREQ(v.moving, c.moving) << c.name;
    }
    // The last case leaves a FIFO in place; it is taken away while the folder is still there.
    std::filesystem::remove_all(path);
}

// ---- Creatures in a fixture scene -----------------------------------------------------------------

constexpr float pi = std::numbers::pi_v<float>;
// Heights in the tests build on this: a walking chicken is placed 1.05 above it, a flying one 10
// above it, which is y = 12.
constexpr float ground_y = 2.0f;

// SetUp writes a short wave file for each of these names. A chicken whose sound is missing is not
// made, so a sound that a creature starts to load has to be added here too.
const char* const all_sounds[] = {"drapanie_01",    "kura_09_odchodzi",
                                  "kura_22",        "kura_18",
                                  "kura_19",        "kura_03",
                                  "kura_04_strach", "kura_01",
                                  "kura_01_2",      "kura_02",
                                  "kura_06",        "kura_17",
                                  "kura_24",        "kogut_odchodzi_alternatywnie",
                                  "kogut_pieje",    "kogut_do_ataku_2",
                                  "kogut_odchodzi"};

// Writes models, scripts and sounds to the test folder, loads a ground and a box from them into a
// scene apart from the game's, and makes creatures there on request. A test usually calls Make,
// then Go for a leg, then sets the clock and calls Update; the level, the egg slots and the ground
// are shared by all creatures of the test.
class creature_test_c : public hud_test::game_parts_test_c
{
protected:
    void SetUp() override
    {
        game_parts_test_c::SetUp();
        // A fatal failure or a skip in the base returns from the base's SetUp alone, so it is
        // checked here before the game is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(game->Load(game_c::state_menu)) << LogText();
        // UseLevel can make level 1 or level 3, so both folders get the same fixtures. The
        // creatures from Make take theirs from Level1 in either case.
        for (const char* level : {"Level1", "Level3"})
        {
            const std::filesystem::path dir = folder / level;
            SaveBoxObject((dir / "fixture_chicken.lwo").string(), {-0.3f, 0.0f, -0.3f}, {0.3f, 0.8f, 0.3f},
                          {0.9f, 0.9f, 0.9f});
            SaveBoxObject((dir / "jajko.lwo").string(), {-0.1f, -0.1f, -0.1f}, {0.1f, 0.15f, 0.1f},
                          {1.0f, 1.0f, 1.0f});
            SaveBoxObject((dir / "jajko_zbite.lwo").string(), {-0.15f, -0.05f, -0.15f}, {0.15f, 0.05f, 0.15f},
                          {1.0f, 0.9f, 0.2f});
            // A thin slab whose upper face is at ground_y, reaching 300 units each way from the
            // origin. It is later set at the origin, so the height in the model is also the height
            // in the scene.
            SaveBoxObject((dir / "fixture_ground.lwo").string(), {-300.0f, ground_y - 0.1f, -300.0f},
                          {300.0f, ground_y, 300.0f}, {0.3f, 0.6f, 0.2f});
            // Two units along each axis and centred in x and z, so a box placed at z 35 turns its
            // near face at z 36 to a creature coming from larger z.
            SaveBoxObject((dir / "fixture_box.lwo").string(), {-1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 1.0f},
                          {0.6f, 0.4f, 0.2f});
            // One box model serves for all the animations. Tests therefore tell the states apart
            // by the animation index, not by the model.
            const std::string chicken = "Moving fixture_chicken.lwo\nShot fixture_chicken.lwo\nAttacking "
                                        "fixture_chicken.lwo\nHit fixture_chicken.lwo\n";
            for (const char* script : {"SlimFastChickenFlying.zvk", "SlimFastChickenWalking.zvk",
                                       "SlowFatChickenFlying.zvk", "SlowFatChickenWalking.zvk"})
                Write(dir / script, chicken);
            Write(dir / "Rooster.zvk", "Moving fixture_chicken.lwo\nShot fixture_chicken.lwo\nCrowing "
                                       "fixture_chicken.lwo\nHit fixture_chicken.lwo\n");
        }
        std::filesystem::create_directories(folder / "sounds");
        // At 22050 samples a second, 2205 samples last a tenth of a second.
        const std::vector<float> click(2205, 0.1f);
        for (const char* name : all_sounds)
            WriteWaveFile((folder / "sounds" / (std::string(name) + ".wav")).string(), 1, 22050, click);

        scene = std::make_unique<scene_c>("Fixture", game->GetRenderer());
        groundObject = LoadSceneObject(game.get(), scene.get(), "Level1\\fixture_ground.lwo");
        ASSERT_NE(groundObject, nullptr) << LogText();
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        groundObject->SetPosition(origin, 0);
        bool ok = false;
        // The prop is built on the node of groundObject, so groundObject has to outlive it;
        // TearDown keeps that order. Creatures get this prop as the ground they look for below
        // them.
        groundProp = std::make_unique<level_prop_c>(game.get(), scene.get(), groundObject->GetNode(), ok);
        ASSERT_TRUE(ok);
        box = LoadSceneObject(game.get(), scene.get(), "Level1\\fixture_box.lwo");
        ASSERT_NE(box, nullptr);
        // Parks the box far off, beyond the edge of the ground at z -300, so that it bars no way
        // until a test places it.
        PlaceBox(0.0f, -500.0f);
        UseLevel(1);
        // Seeding comes last, so draws made while the fixture is built do not matter, and each
        // test starts from the same sequence for its clucks and side-steps.
        win::srand(1);
    }

    // Goes from user to used: creatures hold on to the level, scene and ground they were made
    // with, the prop to the ground's node, and the scene objects to the scene. The base comes last
    // because all of these were made with its game.
    void TearDown() override
    {
        creatures.clear();
        level.reset();
        box.reset();
        groundProp.reset();
        groundObject.reset();
        scene.reset();
        game_parts_test_c::TearDown();
    }

    // Replaces the level and drops all creatures first, since they were made with the old one.
    // Pointers from an earlier Make are dead afterwards, so a test has to call this before Make.
    void UseLevel(int _number)
    {
        creatures.clear();
        level.reset();
        bool ok = false;
        if (_number == 1)
            level = std::make_unique<first_level_c>(game.get(), ok, 0, 0, 0, 0);
        else
            level = std::make_unique<third_level_c>(game.get(), ok, 0, 0, 0, 0);
        ASSERT_TRUE(ok) << LogText();
        // A chicken adds its egg to these slots and raises eggCount. Eight slots bound the
        // chickens a test may make after one UseLevel; a rooster takes none. The reset is done
        // after the creatures are cleared, so none is left that was given the old slots.
        eggs.assign(8, nullptr);
        eggCount = 0;
    }

    void PlaceBox(float _x, float _z)
    {
        const float at[3] = {_x, ground_y, _z};
        box->SetPosition(at, 0);
        // Carries the new position into the scene at once, because tests search for barriers
        // straight after placing the box, with no frame drawn between.
        scene->UpdateTransforms(nullptr);
    }

    // Makes a creature that the fixture owns; the returned pointer lasts until UseLevel or
    // TearDown clears the list. The check is an EXPECT since an ASSERT cannot return from a
    // function with a result, so a creature that failed is still handed back.
    template <class T> T* Make()
    {
        bool ok = false;
        std::unique_ptr<creature_c> made;
        // The rooster's constructor takes no egg slots. The choice must be made at compile time,
        // as with a plain if both calls would have to compile for each type.
        if constexpr (std::is_same_v<T, rooster_c>)
            made = std::make_unique<rooster_c>(game.get(), level.get(), scene.get(), groundProp.get(),
                                               "Level1", ok);
        else
            made = std::make_unique<T>(game.get(), level.get(), scene.get(), groundProp.get(), "Level1",
                                       eggs.data(), eggCount, ok);
        EXPECT_TRUE(ok) << LogText();
        creatures.push_back(std::move(made));
        return static_cast<T*>(creatures.back().get());
    }

    // Starts a leg from (x, z) to (dx, dz) as the level's start would.
    static void Go(creature_c* _c, float _x, float _z, float _dx, float _dz)
    {
        const float start[2] = {_x, _z};
        const float destination[2] = {_dx, _dz};
        // The start goes first because the direction and speed of the leg are worked out from it
        // when the destination is set. The leg's time runs from the clock at this call, and the
        // creature stands at the start after the next Update.
        _c->SetStart(start);
        _c->SetDestination(destination, 1);
    }

    std::unique_ptr<scene_c> scene;
    std::unique_ptr<scene_object_c> groundObject;
    std::unique_ptr<level_prop_c> groundProp;
    std::unique_ptr<scene_object_c> box;
    std::unique_ptr<level_c> level;
    std::vector<egg_c*> eggs;
    std::uint32_t eggCount = 0;
    std::vector<std::unique_ptr<creature_c>> creatures;
};

TEST_F(creature_test_c, EveryKindIsMadeWithItsCodeAndTheChickensWithAnEgg)
{
    EXPECT_EQ(Make<slow_fat_flying_chicken_c>()->GetKind(), 0);
    EXPECT_EQ(Make<slow_fat_walking_chicken_c>()->GetKind(), 1);
    EXPECT_EQ(Make<slim_fast_flying_chicken_c>()->GetKind(), 2);
    EXPECT_EQ(Make<slim_fast_walking_chicken_c>()->GetKind(), 3);
    EXPECT_EQ(Make<rooster_c>()->GetKind(), 4);
    EXPECT_EQ(eggCount, 4u);
    for (auto& c : creatures)
        EXPECT_FALSE(c->IsActive());
}

TEST_F(creature_test_c, AMissingSoundFailsTheChicken)
{
    std::filesystem::remove(folder / "sounds" / "kura_24.wav");
    // Starts as true so that the constructor itself has to report the failure. The count below
    // shows that a chicken that failed has put no egg in the slots.
    bool ok = true;
    slim_fast_walking_chicken_c chicken(game.get(), level.get(), scene.get(), groundProp.get(), "Level1",
                                        eggs.data(), eggCount, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(eggCount, 0u);
    EXPECT_NE(LogText().find("Can't Load Sound : Slim Fast Walking Chicken"), std::string::npos);
}

TEST_F(creature_test_c, AMissingScriptLogsTheKindAndUsesTheDefaults)
{
    std::filesystem::remove(folder / "Level1" / "SlowFatChickenWalking.zvk");
    bool ok = true;
    slow_fat_walking_chicken_c chicken(game.get(), level.get(), scene.get(), groundProp.get(), "Level1",
                                       eggs.data(), eggCount, ok);
    ASSERT_TRUE(ok) << LogText();
    EXPECT_NE(LogText().find("ERROR - Can't Open Script File For SlowFatChickenWalking"), std::string::npos);
    // Listed in the order of the animation indices. The null entry is skipped by the loop, and
    // that this chicken has no scared animation is checked after it.
    const char* defaults[5] = {"Level1\\kura_gruba1_idzie.lws", "Level1\\kura_gruba1_smierc.lws",
                               "Level1\\kura_gruba1_rzuca.lws", nullptr, "Level1\\kura_gruba1_hit_idacy.lws"};
    for (int i = 0; i < 5; ++i)
        if (defaults[i])
        {
            EXPECT_STREQ(chicken.GetAnimation(i)->GetFileName().c_str(), defaults[i]);
        }
    EXPECT_EQ(chicken.GetAnimation(creature_c::anim_scared), nullptr);
}

// A script that is missing or empty leaves the defaults, and the player is told so on stderr; one
// that is there but cannot be read whole fails the creature and is kept as the failed file.
TEST_F(creature_test_c, AScriptMissingOrEmptyIsToldAndADamagedOneFailsTheCreature)
{
    struct case_c
    {
        const char* name;
        std::string text; // "-": no file; "/": a folder; "|": a FIFO
        const char* why;  // null: the chicken is made
        const char* told; // what stderr says (empty: nothing)
    };
    const std::string script = "Level1\\SlowFatChickenWalking.zvk";
    // The lengths given for "random bytes" keep the zero byte in the middle: without the 9, the
    // string would end before "ving". The "cut in half" script has two good lines before the
    // broken one, and still the chicken must fail instead of taking those two.
    const case_c cases[] = {
        {"missing", "-", nullptr,
         "Level1\\SlowFatChickenWalking.zvk: missing, its creatures take their default animations\n"},
        {"empty", "", nullptr,
         "Level1\\SlowFatChickenWalking.zvk: empty, its creatures take their default animations\n"},
        {"whole", "Moving kura_gruba1_idzie.lws\nShot kura_gruba1_smierc.lws\n", nullptr, ""},
        {"one byte", "M", zvk_cut_file, ""},
        {"cut in half", "Moving kura_gruba1_idzie.lws\nShot kura_gruba1_smierc.lws\nAt", zvk_cut_file, ""},
        {"random bytes", std::string("\x93\x07Mo\x00ving", 9), "Not a text file!", ""},
        {"a folder", "/", "Not a regular file!", ""},
        {"a FIFO", "|", "Not a regular file!", ""},
    };
    const std::filesystem::path path = folder / "Level1" / "SlowFatChickenWalking.zvk";
    for (const case_c& c : cases)
    {
        ASSERT_NO_FATAL_FAILURE(PutInPlace(path, c.text));
        // The log keeps the last failed file until told to forget it, so each case starts clean;
        // otherwise a reason from the case before could be taken for this one's. The egg count
        // goes back to zero because the chicken of the last case is gone.
        log->ForgetFailedFile();
        eggCount = 0;
        bool ok = false;
        // Capturing starts before the constructor, which is where the message is written. The
        // chicken lives in a block of its own, so it is also destroyed before the text is
        // collected, and nothing between the two calls can leave the loop with the capture still
        // open.
        testing::internal::CaptureStderr();
        {
            slow_fat_walking_chicken_c chicken(game.get(), level.get(), scene.get(), groundProp.get(),
                                               "Level1", eggs.data(), eggCount, ok);
        }
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.why == nullptr) << c.name;
        EXPECT_EQ(told, c.told) << c.name;
        if (c.why != nullptr)
        {
            EXPECT_EQ(log->GetFailedFile(), script) << c.name;
            EXPECT_EQ(log->GetFailedReason(), c.why) << c.name;
        }
        else
        {
            EXPECT_EQ(log->GetFailedFile(), "") << c.name;
        }
    }
    std::filesystem::remove_all(path);
    // Forgetting the failed file does not empty the log text, so the entry left by the damaged
    // cases can be looked for once after the loop.
    const std::string text = LogText();
    EXPECT_NE(text.find("Can't Read Script File: " + script + "\n  - Failed File: " + script + "\n"),
              std::string::npos)
        << text;
}

TEST_F(creature_test_c, ALegRunsFromItsStartAtTheSpeedOnTheGround)
{
    auto* c = Make<slim_fast_walking_chicken_c>();
    Go(c, 30.0f, 40.0f, 0.0f, 0.0f);
    // The leg is 50 long with direction (-0.6, -0.8), and the speed is 6, hence velocities of -3.6
    // and -4.8. The half turn is added because the models face -z: atan2 gives about -2.498, and
    // the heading becomes 0.644.
    EXPECT_FLOAT_EQ(c->GetHeading(), pi + std::atan2(-30.0f, -40.0f));
    EXPECT_FLOAT_EQ(c->GetVelocity()[0], -0.6f * 6.0f);
    EXPECT_FLOAT_EQ(c->GetVelocity()[1], -0.8f * 6.0f);
    SetSeconds(2.0);
    c->Update(0, 0);
    vector3_c p = Position(c->GetAnimation(creature_c::anim_moving));
    EXPECT_NEAR(p.x, 30.0f - 2.0f * 3.6f, 1e-3f);
    EXPECT_NEAR(p.z, 40.0f - 2.0f * 4.8f, 1e-3f);
    EXPECT_NEAR(p.y, ground_y + 1.05f, 1e-3f);

    // A destination at the leg start keeps the leg as it was.
    const float here[2] = {30.0f, 40.0f};
    // From the leg's start to itself there is no direction to work out, so velocity and heading
    // have to stay those of the old leg.
    c->SetDestination(here, 0);
    EXPECT_FLOAT_EQ(c->GetVelocity()[0], -3.6f);
    EXPECT_FLOAT_EQ(c->GetHeading(), pi + std::atan2(-30.0f, -40.0f));
}

TEST_F(creature_test_c, AGroundRayThatFailsIsLoggedAndTakesHeightTen)
{
    bool ok = false;
    // A prop without a node gives the ground ray nothing to meet. The flyer then adds its own 10
    // to the substitute height of 10 and is placed at y = 20, where the fixture's ground would
    // have given 12.
    level_prop_c nothing(game.get(), scene.get(), nullptr, ok);
    slim_fast_flying_chicken_c c(game.get(), level.get(), scene.get(), &nothing, "Level1", eggs.data(),
                                 eggCount, ok);
    ASSERT_TRUE(ok) << LogText();
    Go(&c, 0.0f, 60.0f, 0.0f, 0.0f);
    c.Update(0, 0);
    EXPECT_NEAR(Position(c.GetAnimation(creature_c::anim_moving)).y, 10.0f + 10.0f, 1e-3f);
    EXPECT_NE(LogText().find("Can't Find Intersection"), std::string::npos);
}

TEST_F(creature_test_c, ABoxFourUnitsAheadIsABarrierAtSixNotYetAndGrassNever)
{
    auto* c = Make<slim_fast_walking_chicken_c>();
    Go(c, 0.0f, 40.0f, 0.0f, 0.0f);
    c->Update(0, 0); // placed at its start
    // Each result is a pair of x and z: a is where the chicken stands, b the point beside the box,
    // and m the point halfway between them.
    float a[2], m[2], b[2];
    PlaceBox(0.0f, 33.0f); // near face at z 34
    EXPECT_EQ(c->FindBarrier(a, m, b), 0);
    PlaceBox(0.0f, 35.0f); // near face at z 36
    // The side depends on the draw, so at first just a is checked; b and m follow below with
    // chosen seeds.
    ASSERT_EQ(c->FindBarrier(a, m, b), 1);
    EXPECT_NEAR(a[0], 0.0f, 1e-4f);
    EXPECT_NEAR(a[1], 40.0f, 1e-4f);
    // The side-step leaves half the box's largest extent behind, one unit at a time, to the side
    // that the draw chose: towards +x (the left of a walk towards -z) below one half, else -x.
    box_extent_c extent{};
    box->GetNode()->GetBoundingBox(extent);
    const float half =
        std::fmax(extent.maximum.x - extent.minimum.x,
                  std::fmax(extent.maximum.y - extent.minimum.y, extent.maximum.z - extent.minimum.z)) /
        2.0f;
    // The steps are the unit direction of the walk as the engine normalises it, so they may fall a
    // hair short of a whole unit.
    vector3_c direction{c->GetVelocity()[0], 0.0f, c->GetVelocity()[1]};
    NormalizeVector3(direction);
    float steps = 0.0f;
    // Counts steps as the search does. The box gives half = 1, so a direction of exactly one unit
    // needs one step, but one of 0.9999999 falls short after the first and takes a second, which
    // puts b nearly 2 units aside.
    while (steps * std::fabs(direction.z) < half)
        steps += 1.0f;
    steps *= std::fabs(direction.z);
    for (bool low : {true, false})
    {
        unsigned seed = 1;
        for (;; ++seed)
        {
            // Looks for a seed whose first value falls in the wanted half of the range: 16384 is
            // half of 32768. The trial uses up that value, so the same seed is set again before
            // FindBarrier draws.
            win::srand(seed);
            if ((win::rand() < 16384) == low)
                break;
        }
        win::srand(seed);
        ASSERT_EQ(c->FindBarrier(a, m, b), 1);
        EXPECT_NEAR(a[0], 0.0f, 1e-4f);
        EXPECT_NEAR(a[1], 40.0f, 1e-4f);
        EXPECT_NEAR(b[0], low ? steps : -steps, 1e-4f) << half;
        // The side-step starts from the box's centre at z 35, not from its near face, and m is
        // halfway from 40 to 35, at 37.5.
        EXPECT_NEAR(b[1], 35.0f, 1e-4f);
        EXPECT_NEAR(m[0], b[0] / 2.0f, 1e-4f);
        EXPECT_NEAR(m[1], 37.5f, 1e-4f);
    }

    // Place and size stay the same as in the search that just found the box, so the different
    // result comes from the name alone.
    box->GetNode()->SetName("trawa_kepa");
    EXPECT_EQ(c->FindBarrier(a, m, b), 0);
}

TEST_F(creature_test_c, AHugeBoxEndsTheSideStep)
{
    auto* c = Make<slim_fast_walking_chicken_c>();
    SaveBoxObject((folder / "Level1" / "fixture_wall.lwo").string(), {-5000.0f, 0.0f, -0.5f},
                  {5000.0f, 4.0f, 0.5f}, {0.5f, 0.5f, 0.9f});
    std::unique_ptr<scene_object_c> wall =
        LoadSceneObject(game.get(), scene.get(), "Level1\\fixture_wall.lwo");
    ASSERT_NE(wall, nullptr);
    // The near face is at z 37, three units ahead and so close enough for a barrier. Half the
    // wall's width is 5000, however, and at one unit a step the search gives up before it is past
    // and reports no barrier.
    const float at[3] = {0.0f, ground_y, 36.5f};
    wall->SetPosition(at, 0);
    scene->UpdateTransforms(nullptr);
    Go(c, 0.0f, 40.0f, 0.0f, 0.0f);
    c->Update(0, 0);
    float a[2], m[2], b[2];
    EXPECT_EQ(c->FindBarrier(a, m, b), 0);
}

TEST_F(creature_test_c, AWalkerCloseToThePlayerThrowsItsEggAtPointEight)
{
    auto* c = Make<slim_fast_walking_chicken_c>();
    Go(c, 3.0f, 15.0f, 0.0f, 0.0f);
    c->Update(0, 0); // placed
    EXPECT_EQ(c->GetAnimationIndex(), creature_c::anim_moving);
    // The distance to the player is judged from where the animation was placed by the frame
    // before. The first Update therefore just places the chicken, and the second, at the same
    // clock, starts the throw.
    c->Update(0, 0);
    EXPECT_EQ(c->GetAnimationIndex(), creature_c::anim_acting);
    SetSeconds(0.7);
    c->Update(0, 0);
    EXPECT_FALSE(c->IsEggThrown());
    SetSeconds(0.85);
    c->Update(0, 0);
    ASSERT_TRUE(c->IsEggThrown());
    egg_c* egg = c->GetEgg();
    ASSERT_TRUE(egg->IsActive());
    // Towards the origin from (x - 1.5, ground + height + lift, z).
    const float* v = egg->GetVelocity();
    // From (1.5, 3.55, 15) the way to the origin is about 15.49 long; the egg's velocity is that
    // direction times its default speed.
    const float from[3] = {3.0f - 1.5f, ground_y + 1.05f + 0.5f, 15.0f};
    const float length = std::sqrt(from[0] * from[0] + from[1] * from[1] + from[2] * from[2]);
    EXPECT_NEAR(v[0], -from[0] / length * egg_c::default_speed, 1e-3f);
    EXPECT_NEAR(v[1], -from[1] / length * egg_c::default_speed, 1e-3f);
    // By now the throw is over, and the chicken is on its way to a place behind the player.
    SetSeconds(1.6);
    c->Update(0, 0);
    EXPECT_TRUE(c->IsFleeing());
    EXPECT_FLOAT_EQ(c->GetFinalDestination()[0], 10.0f);
    EXPECT_FLOAT_EQ(c->GetFinalDestination()[1], -10.0f);
}

TEST_F(creature_test_c, AFlyerThrowsOnlyBelowTwentyUnitsOfThreeDimensionalDistance)
{
    auto* c = Make<slim_fast_flying_chicken_c>();
    // 17.5 along the ground but (0, 12, 17.5) in the air: 21.2 away.
    Go(c, 0.0f, 17.5f, 0.0f, 0.0f);
    c->Update(0, 0);
    c->Update(0, 0);
    EXPECT_EQ(c->GetAnimationIndex(), creature_c::anim_moving);
    SetSeconds(0.5); // 15 along: (0, 12, 15) is 19.2 away
    // The first Update moves the flyer to z 15, and the second measures from there.
    c->Update(0, 0);
    c->Update(0, 0);
    EXPECT_EQ(c->GetAnimationIndex(), creature_c::anim_acting);
}

TEST_F(creature_test_c, PointsAreTheFactorTimesZAndASecondShotGivesNothing)
{
    // Comes before Make, because changing the level drops the creatures.
    UseLevel(3);
    hud_c* hud = game->GetHud();
    hud->StartLevel(2000, 60, 1);
    auto* c = Make<slow_fat_walking_chicken_c>();
    Go(c, 0.0f, -42.7f, 0.0f, 0.0f);
    SetSeconds(6.0); // 30 units on: z = -12.7
    c->Update(0, 0);
    c->Update(1, 1);
    // At z = -12.7 a factor of two gives 25.4, and the fraction is dropped. The sign of z does not
    // count.
    EXPECT_EQ(hud->GetScore(), 25u);
    EXPECT_EQ(c->GetAnimationIndex(), creature_c::anim_hit);
    // The chicken is already in its hit animation, so this shot must leave the score at 25.
    c->Update(1, 1);
    EXPECT_EQ(hud->GetScore(), 25u);
    SetSeconds(6.0 + 0.4);
    c->Update(0, 0);
    EXPECT_EQ(c->GetAnimationIndex(), creature_c::anim_dying);
    SetSeconds(6.0 + 5.0);
    c->Update(0, 0);
    EXPECT_FALSE(c->IsActive());
    // After dying the chicken is inactive and back on its moving animation, ready for another
    // start.
    EXPECT_EQ(c->GetAnimationIndex(), creature_c::anim_moving);
}

TEST_F(creature_test_c, TheRoosterLeavesBehindThePlayerAndUnlocksTheUziWhenShot)
{
    auto* r = Make<rooster_c>();
    Go(r, 5.0f, 2.0f, 5.0f, -30.0f);
    r->Update(0, 0);
    EXPECT_TRUE(r->IsActive());
    SetSeconds(1.0); // z = -2
    r->Update(0, 0);
    EXPECT_FALSE(r->IsActive());

    hud_c* hud = game->GetHud();
    hud->StartLevel(2000, 60, 1);
    // Takes the uzi away first, so that finding it available at the end has to come from the shot.
    hud->SetUziAvailable(0, 1);
    const int weapon = hud->GetWeapon();
    // A new start brings the inactive rooster back. The clock stands at 1, so at 2 it has gone 4
    // units, from 35.6 to 31.6, which scores 31.
    Go(r, 0.0f, 35.6f, 0.0f, 0.0f);
    SetSeconds(2.0); // one second on: z 31.6
    r->Update(0, 0);
    r->Update(1, 1);
    EXPECT_EQ(hud->GetScore(), 31u);
    EXPECT_TRUE(hud->IsUziAvailable());
    // Unlocking the uzi must not change the weapon in hand.
    EXPECT_EQ(hud->GetWeapon(), weapon);
}
} // namespace

namespace
{
TEST_F(creature_test_c, TwoChickensOfAKindWithinATenthOfASecondStartOneDetour)
{
    auto* first = Make<slim_fast_walking_chicken_c>();
    auto* second = Make<slim_fast_walking_chicken_c>();
    auto* other = Make<slow_fat_walking_chicken_c>();
    // The time of the last detour is shared by all chickens of a kind and outlives a test, so it
    // is cleared before use.
    chicken_c::LastDetourTime(creature_c::kind_slim_fast_walking) = 0.0f;
    chicken_c::LastDetourTime(creature_c::kind_slow_fat_walking) = 0.0f;
    for (creature_c* c :
         {static_cast<creature_c*>(first), static_cast<creature_c*>(second), static_cast<creature_c*>(other)})
    {
        Go(c, 0.0f, 40.0f, 0.0f, 0.0f);
        c->Update(0, 0);
    }
    // Half a second on, the slim ones are 3 units on and the box's face a unit ahead of them; the
    // fat one is 2.5 units on.
    PlaceBox(0.0f, 35.0f);
    SetSeconds(0.5);
    first->Update(0, 0);
    second->Update(0, 0);
    other->Update(0, 0);
    EXPECT_TRUE(first->IsDetouring());
    EXPECT_FALSE(second->IsDetouring());
    // One detour leaves its start time behind, as the fat chicken's 0.5 below shows. For the slim
    // kind, the second chicken's refused attempt has put the time back to zero.
    EXPECT_EQ(chicken_c::LastDetourTime(creature_c::kind_slim_fast_walking), 0.0f);
    // Another kind keeps its own time.
    EXPECT_TRUE(other->IsDetouring());
    EXPECT_FLOAT_EQ(chicken_c::LastDetourTime(creature_c::kind_slow_fat_walking), 0.5f);
}

TEST_F(creature_test_c, ALevelWithoutChickensHasTheRoosterAlone)
{
    EXPECT_EQ(level->CountCreatures(-1), 1u);
    // Both counts are one and the sole creature is the rooster. Creatures from Make are kept by
    // the fixture and do not count here.
    EXPECT_EQ(level->CountCreatures(creature_c::kind_rooster), 1u);
    ASSERT_NE(level->GetCreature(0), nullptr);
    EXPECT_EQ(level->GetCreature(0)->GetKind(), creature_c::kind_rooster);
}
} // namespace

namespace
{
// The seed after which the platform generator gives first a value that _first accepts and then
// _second exactly: the last state is built from _second and walked back through the inverse step.
unsigned SeedGiving(bool (*_first)(int), int _second)
{
    constexpr std::uint32_t multiplier = 214013u;
    constexpr std::uint32_t increment = 2531011u;
    // Finds the inverse of the multiplier modulo 2^32, which exists because the multiplier is odd.
    // An odd number is its own inverse in the lowest 3 bits, and each round doubles the correct
    // bits: 3, 6, 12, 24, then more than 32, so five rounds are enough. Unsigned wrap-around does
    // the modulo.
    std::uint32_t inverse = multiplier;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - multiplier * inverse;
    const auto back = [&](std::uint32_t _state) { return (_state - increment) * inverse; };
    // A value is bits 16 to 30 of the state, so bit 31 and the low 16 bits are free. That leaves
    // 131072 states that all give _second, and each is stepped back once to see which value came
    // before it. _second must fit in 15 bits, or it would spill into bit 31.
    for (std::uint32_t high = 0; high < 2; ++high)
        for (std::uint32_t low = 0; low < 0x10000u; ++low)
        {
            const std::uint32_t last = (high << 31) | (static_cast<std::uint32_t>(_second) << 16) | low;
            const std::uint32_t previous = back(last);
            if (_first(static_cast<int>((previous >> 16) & 0x7FFFu)))
                return back(previous);
        }
    return 0;
}

TEST(creature_random_test, TheSeedHelperGivesTheAskedSequence)
{
    for (bool low : {true, false})
    {
        win::srand(SeedGiving(
            low ? +[](int _v) { return _v < 100; } : +[](int _v) { return _v >= 30000; }, win::rand_max));
        const int first = win::rand();
        EXPECT_EQ(first < 100, low) << first;
        EXPECT_EQ(win::rand(), win::rand_max);
    }
}

TEST_F(creature_test_c, RandAtItsTopPicksTheSixthCluckAndTheFourthDyingSound)
{
    auto* c = Make<slim_fast_walking_chicken_c>();
    Go(c, 0.0f, 40.0f, 0.0f, 0.0f);
    // Below the cluck chance, then the top value for the cluck's pick.
    win::srand(SeedGiving(
        +[](int _v) { return _v < 100; }, win::rand_max));
    // This frame draws twice: a value below 100 starts a cluck, and the next one picks it. The
    // seed is set right before the call since any other draw would shift the pair. The top value
    // must pick the last of the six clucks, index 5, and not run past it.
    c->Update(0, 0);
    EXPECT_TRUE(c->IsClucking());
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(c->GetSound(chicken_c::sound_cluck + i)->IsPlaying(), i == 5) << i;

    // No cluck this frame, then the top value for the dying sound.
    win::srand(SeedGiving(
        +[](int _v) { return _v >= 1000; }, win::rand_max));
    // The first value keeps the chicken from clucking, so the second goes to the choice among the
    // four dying sounds, where the top value must pick index 3.
    c->Update(1, 1);
    EXPECT_EQ(c->GetAnimationIndex(), creature_c::anim_hit);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(c->GetSound(chicken_c::sound_dying + i)->IsPlaying(), i == 3) << i;
}

TEST_F(creature_test_c, AChickenShotWhileThrowingLiesFurtherAlongItsApproach)
{
    auto* c = Make<slow_fat_flying_chicken_c>();
    // (0, 12, 15) is 19.2 from the player: it throws at once, standing at z 15.
    Go(c, 0.0f, 15.0f, 0.0f, 0.0f);
    c->Update(0, 0);
    c->Update(0, 0);
    ASSERT_EQ(c->GetAnimationIndex(), creature_c::anim_acting);
    SetSeconds(0.5);
    c->Update(0, 0);
    EXPECT_NEAR(Position(c->GetAnimation(creature_c::anim_acting)).z, 15.0f, 1e-3f);
    // Shot a second into the throw: the state time ran on, so the body lies at 15 - 5 x 1.
    SetSeconds(1.0);
    c->Update(1, 1);
    ASSERT_EQ(c->GetAnimationIndex(), creature_c::anim_hit);
    const vector3_c hit = Position(c->GetAnimation(creature_c::anim_hit));
    EXPECT_NEAR(hit.x, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.z, 10.0f, 1e-3f);
    EXPECT_NEAR(hit.y, ground_y + 10.0f, 1e-3f);
    SetSeconds(1.4);
    c->Update(0, 0);
    ASSERT_EQ(c->GetAnimationIndex(), creature_c::anim_dying);
    SetSeconds(2.0); // the dying animation is placed from the next frame on
    c->Update(0, 0);
    const vector3_c dying = Position(c->GetAnimation(creature_c::anim_dying));
    EXPECT_NEAR(dying.z, 10.0f, 1e-3f);
    // The height of flight is gone: the hit body was still at y = 12, while the dying one lies on
    // the ground at the same z.
    EXPECT_NEAR(dying.y, ground_y, 1e-3f);
}

TEST_F(creature_test_c, TheDetourTurnsAtMThenAtBAndReturnsToTheFinalDestination)
{
    auto* c = Make<slim_fast_walking_chicken_c>();
    chicken_c::LastDetourTime(creature_c::kind_slim_fast_walking) = 0.0f;
    Go(c, 0.0f, 40.0f, 0.0f, 0.0f);
    c->Update(0, 0);
    PlaceBox(0.0f, 35.0f);
    SetSeconds(0.2); // at z 38.8, the box's face 2.8 ahead
    c->Update(0, 0);
    ASSERT_TRUE(c->IsDetouring());
    ASSERT_EQ(c->GetDetourStage(), 0);
    // The box leaves the way so that no second search restarts the detour.
    PlaceBox(0.0f, -500.0f);
    // These are read on the first frame of the detour. At speed 6 the chicken has gone 1.2 units
    // from z 40, so a is at 38.8 and m at z 36.9.
    const float a[2] = {0.0f, 38.8f};
    const float m[2] = {c->GetLegDestination()[0], c->GetLegDestination()[1]};
    EXPECT_NEAR(m[1], (38.8f + 35.0f) / 2.0f, 1e-3f);
    EXPECT_GT(std::fabs(m[0]), 0.1f);
    // Not known yet: the chicken shows b as its destination after the first switch, and it is
    // filled in there.
    float b[2] = {0.0f, 0.0f};
    const auto distance = [](const float* _p, const float* _q)
    { return std::hypot(_p[0] - _q[0], _p[1] - _q[1]); };

    int switches = 0;
    // The bound ends the loop if the detour never does. Each part of it is about 2 units long and
    // a frame covers 0.12, so a part takes some 17 or 18 frames, far fewer than 200.
    for (int frame = 1; frame < 200 && c->IsDetouring(); ++frame)
    {
        // Place, stage and destination are taken before the Update, because the switch is decided
        // from where the chicken stood when the frame began.
        const vector3_c placed = Position(c->GetAnimation(creature_c::anim_moving));
        const float q[2] = {placed.x, placed.z};
        const int stage = c->GetDetourStage();
        const float* destination = c->GetLegDestination();
        const bool legBegun = stage == 0 || (destination[0] == b[0] && destination[1] == b[1]);
        SetSeconds(0.2 + 0.02 * frame);
        c->Update(0, 0);
        if (stage == 0)
        {
            // The switch comes with the first frame that starts |M - A| or more from A.
            EXPECT_EQ(c->GetDetourStage(), distance(q, a) >= distance(m, a) ? 1 : 0) << frame;
            if (c->GetDetourStage() == 1)
            {
                ++switches;
                // B is next: the following frame heads for it from where the chicken stands.
                SetSeconds(0.2 + 0.02 * ++frame);
                // The stage changes one frame before the destination does, so an extra frame is
                // run here to see b. Raising frame inside the time keeps the clock going on by
                // 0.02.
                c->Update(0, 0);
                b[0] = c->GetLegDestination()[0];
                b[1] = c->GetLegDestination()[1];
                EXPECT_NEAR(b[1], 35.0f, 1e-3f);
                // m is halfway between a and b, and a has x = 0, so b lies twice as far aside.
                EXPECT_NEAR(b[0], 2.0f * m[0], 1e-3f);
                EXPECT_EQ(c->GetDetourStage(), 1);
            }
        }
        else if (stage == 1 && legBegun)
        {
            EXPECT_EQ(c->GetDetourStage(), distance(q, m) >= distance(b, m) ? 2 : 1) << frame;
            if (c->GetDetourStage() == 2)
            {
                ++switches;
                SetSeconds(0.2 + 0.02 * ++frame);
                c->Update(0, 0);
                EXPECT_FALSE(c->IsDetouring());
                EXPECT_EQ(c->GetDetourStage(), 0);
                EXPECT_FLOAT_EQ(c->GetLegDestination()[0], 0.0f);
                EXPECT_FLOAT_EQ(c->GetLegDestination()[1], 0.0f);
            }
        }
    }
    // Shows that both switches were really seen; a detour that ended early would otherwise skip
    // the checks in the loop.
    EXPECT_EQ(switches, 2);
    EXPECT_FALSE(c->IsDetouring());
}

TEST_F(creature_test_c, AChickenPlacedOnALegFacesAlongIt)
{
    // The creature models are built facing -z in their own space.
    const float legs[][2] = {{0.0f, -1.0f}, {1.0f, 0.0f}, {-3.0f, 4.0f}, {0.6f, 0.8f}, {-1.0f, -1.0f}};
    auto* c = Make<slow_fat_walking_chicken_c>();
    for (const auto& leg : legs)
    {
        // Starting from (50, 50) keeps the chicken some 70 units from the player, too far to
        // throw, and the same chicken is started anew for each leg.
        Go(c, 50.0f, 50.0f, 50.0f + 30.0f * leg[0], 50.0f + 30.0f * leg[1]);
        c->Update(0, 0);
        // The world matrix is read directly from the node, so the new place and heading have to be
        // carried into it first.
        scene->UpdateTransforms(nullptr);
        const matrix4x3_c& world = c->GetAnimation(creature_c::anim_moving)->GetNode()->GetWorldMatrix();
        // The legs are not all of unit length, while the matrix row is: (-3, 4) is 5 long and has
        // to show as (-0.6, 0.8).
        const float length = std::hypot(leg[0], leg[1]);
        // Row vectors: the local -z axis goes to minus the third row.
        EXPECT_NEAR(-world[2][0], leg[0] / length, 1e-4f) << leg[0] << " " << leg[1];
        EXPECT_NEAR(-world[2][1], 0.0f, 1e-4f);
        EXPECT_NEAR(-world[2][2], leg[1] / length, 1e-4f) << leg[0] << " " << leg[1];
    }
}
} // namespace
