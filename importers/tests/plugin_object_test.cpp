/*
 * Checks how names and parameter lines in a text scene turn into engine objects. The first group
 * calls CreatePluginObject directly with bare names, while the second writes scene text into an
 * in-memory level and runs it through LoadScene. The expected names and kinds sit in tables in the
 * same order as the fixture's items, so one index picks out an item, its name and its type. Values
 * are then read back through typed getters, after drawing three frames, after deliberately bad
 * input, and after a save and reload.
 */
#include "importers/plugin_object.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/script.h"
#include "base/tests/file_test_support.h"
#include "engine/anim_sprite.h"
#include "engine/camera.h"
#include "engine/emitter.h"
#include "engine/flare.h"
#include "engine/forest.h"
#include "engine/geom_object.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/sky_box.h"
#include "engine/sprite.h"
#include "engine/terrain.h"
#include "engine/tests/render_test_support.h"
#include "engine/trail.h"
#include "engine/water.h"
#include "importers/tests/native_object_support.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// ---- Files ---------------------------------------------------------------------------------------

// A level folder in memory with the images and lists the scene objects of the fixture use. Paths
// start at the root, so that names resolved against the scene's folder stay as they are when the
// maps load them again.
struct level_c
{
    // The members are built before this body runs, so the renderer already exists when the crate
    // file is made with it.
    level_c()
    {
        files.Add("\\levels\\fx\\glow.bmp", PatternImage(4, 4, FORMAT_BGR, 1));
        files.Add("\\levels\\fx\\fire0.bmp", PatternImage(4, 4, FORMAT_BGR, 2));
        files.Add("\\levels\\fx\\fire1.bmp", PatternImage(4, 4, FORMAT_BGR, 3));
        // The list holds bare file names, and the fixture test expects the first to come out as
        // \levels\fx\fire0.bmp, so they are resolved against the list's own folder.
        const std::string list = "fire0.bmp\nfire1.bmp\n";
        files.AddBytes("\\levels\\fx\\fire.txt", bytes_t(list.begin(), list.end()));
        files.Add("\\levels\\fx\\smoke.bmp", PatternImage(2, 2, FORMAT_BGR, 4));
        files.Add("\\levels\\sky\\front.bmp", PatternImage(4, 4, FORMAT_BGR, 5));
        files.Add("\\levels\\sky\\up.bmp", PatternImage(4, 4, FORMAT_BGR, 6));
        files.Add("\\levels\\land\\lake.bmp", PatternImage(4, 4, FORMAT_GREY, 7));
        files.Add("\\levels\\land\\density.bmp", PatternImage(4, 4, FORMAT_GREY, 200));
        files.Add("\\levels\\land\\tree.bmp", PatternImage(4, 4, FORMAT_BGR, 8));
        // Four bytes that begin like a bitmap and then stop. The file exists but cannot be
        // decoded, which makes it a different failure from an absent one.
        files.AddBytes("\\levels\\land\\broken.bmp", bytes_t{'B', 'M', 1, 2});
        files.AddBytes("\\levels\\crate.geo", CrateObjectFile(renderer));
        renderer.SetResolution(640, 480);
    }

    // Puts the text into the in-memory files under the given name, then loads it by that name, so
    // the real path handling is used. The caller owns the scene, which was given this level's
    // renderer: declare the level before the scene, so that the scene is destroyed first.
    std::unique_ptr<scene_c> Load(const std::string& _text, const char* _name = "\\levels\\test.lws")
    {
        files.AddBytes(_name, bytes_t(_text.begin(), _text.end()));
        return std::unique_ptr<scene_c>(LoadScene(_name, &renderer));
    }

    image_files_c files;
    // Handed by address to the objects and scenes made here, and also where the loader's messages
    // are collected for the tests to read.
    recording_renderer_c renderer;
};

// One item of each bracketed kind with its parameter lines, then the bracketed word alone, a name
// in angle brackets and a plain null.
const char* const kFixture = "LWSC\n3\n\n"
                             "AddNullObject [Sprite]Glow\n"
                             "// Map \\levels\\fx\\glow.bmp HQ=1\n"
                             "// AlphaThreshold 0.5\n"
                             "\nAddNullObject [anim]Fire\n"
                             "// MapList \\levels\\fx\\fire.txt FPS=12\n"
                             "// Filtering 0\n"
                             "\nAddNullObject [FLARE]Sun\n"
                             "// NominalDistance 4\n"
                             "// FadeInFog 1\n"
                             "\nAddNullObject [Emitter]Smoke\n"
                             "// Particles 20\n"
                             "// Gravity {0 -9.5 0}\n"
                             "// Map \\levels\\fx\\smoke.bmp\n"
                             "\nAddNullObject [Trail]Tail\n"
                             "// Segments 8\n"
                             "// SegmentSize 0.5\n"
                             "\nAddNullObject [Sky]Clouds\n"
                             "// Map FRONT=\\levels\\sky\\front.bmp UP=\\levels\\sky\\up.bmp\n"
                             "\nAddNullObject [Terrain]Hills\n"
                             "// Accuracy 0.25\n"
                             "\nAddNullObject [Water]Lake\n"
                             "// Extent 30\n"
                             "// GeographyMap \\levels\\land\\lake.bmp\n"
                             "\nAddNullObject [Forest]Woods\n"
                             "// Extent 50\n"
                             "// VisibilityRange 100\n"
                             "// TreeDensity 0.5 MAP=\\levels\\land\\density.bmp\n"
                             "// Map \\levels\\land\\tree.bmp\n"
                             "\nAddNullObject [Sprite]\n"
                             "AddNullObject <crate.geo>\n"
                             "AddNullObject Plain\n";

// In scene order, so a position here is the index to pass to Item. Bracketed items keep their
// whole name, whereas the item written as <crate.geo> takes the name Crate stored in the loaded
// file.
const std::vector<std::string> kFixtureNames = {
    "[Sprite]Glow",   "[anim]Fire",  "[FLARE]Sun",    "[Emitter]Smoke", "[Trail]Tail", "[Sky]Clouds",
    "[Terrain]Hills", "[Water]Lake", "[Forest]Woods", "[Sprite]",       "Crate",       "Plain",
};

// Runs parallel to kFixtureNames: a new fixture item needs an entry at the same position in both.
// Index 9 is a plain null because nothing follows its closing bracket.
const std::vector<std::type_index> kFixtureKinds = {
    typeid(sprite_c), typeid(anim_sprite_c), typeid(flare_c),       typeid(emitter_c),
    typeid(trail_c),  typeid(sky_box_c),     typeid(terrain_c),     typeid(water_c),
    typeid(forest_c), typeid(null_object_c), typeid(geom_object_c), typeid(null_object_c),
};

// Follows the scene's linked list from the head until Next gives null, so the result has the
// list's order and an empty scene gives an empty vector.
std::vector<std::string> Names(const scene_c& _scene)
{
    std::vector<std::string> names;
    for (null_object_c* item = _scene.GetItems().GetHead(); item;
         item = node_list_c<null_object_c>::Next(item))
        names.push_back(item->GetName().c_str());
    return names;
}

std::vector<std::type_index> Kinds(const scene_c& _scene)
{
    std::vector<std::type_index> kinds;
    // The static type of every item is null_object_c. Applying typeid to the dereferenced pointer
    // gives the dynamic type, for example sprite_c for the first fixture item.
    for (null_object_c* item = _scene.GetItems().GetHead(); item;
         item = node_list_c<null_object_c>::Next(item))
        kinds.emplace_back(typeid(*item));
    return kinds;
}

// Gives typed access to an item that the scene still owns, so the reference must not outlive the
// scene. A null item fails the cast just as a wrong kind does, and both end the test with an
// exception instead of a null dereference.
template <class T> T& Item(const scene_c& _scene, int _index)
{
    null_object_c* item = _scene.GetItems().At(_index);
    T* object = dynamic_cast<T*>(item);
    if (!object)
        throw std::logic_error("item " + std::to_string(_index) + " is not of the kind asked for");
    return *object;
}

// The image a map shows first, as a full path; empty for no map.
std::string TexturePath(const map_c* _map)
{
    // The characters are copied into the returned string before temporaries of this expression
    // end. Time 0 selects the first frame of an animated map.
    return _map ? _map->GetTexture(0.0f)->GetDefinition().GetImagePath().c_str() : "";
}

// Puts an expected path through the same MakeFullPath form as the stored ones, so comparisons do
// not depend on how the root is spelled out.
std::string FullPath(const char* _name)
{
    return MakeFullPath(_name).c_str();
}

// ---- Names ---------------------------------------------------------------------------------------

TEST(PluginObjectTest, BracketWordsMakeTheirKindInAnyCase)
{
    recording_renderer_c renderer;
    // The word ends at the first closing bracket: "[Sky]]" is a sky named "]", and
    // "[Sprite][Flare]x" is a sprite, with the second bracket pair merely part of its name.
    const struct
    {
        const char* name;
        std::type_index kind;
    } cases[] = {
        {"[Sprite]Glow", typeid(sprite_c)},    {"[sprite]Glow", typeid(sprite_c)},
        {"[SPRITE]Glow", typeid(sprite_c)},    {"[Anim]Fire", typeid(anim_sprite_c)},
        {"[Flare]Sun", typeid(flare_c)},       {"[EMITTER]x", typeid(emitter_c)},
        {"[trail]x", typeid(trail_c)},         {"[Sky]]", typeid(sky_box_c)},
        {"[Terrain]a b c", typeid(terrain_c)}, {"[wAtEr]x", typeid(water_c)},
        {"[Forest]x", typeid(forest_c)},       {"[Sprite][Flare]x", typeid(sprite_c)},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<null_object_c> object(CreatePluginObject(c.name, &renderer));
        ASSERT_NE(object, nullptr) << c.name;
        // The type is polymorphic, so typeid on this reference reports the class actually created,
        // not null_object_c.
        const null_object_c& made = *object;
        EXPECT_EQ(std::type_index(typeid(made)), c.kind) << c.name;
        // The object keeps the whole item name, brackets included.
        EXPECT_STREQ(object->GetName().c_str(), c.name);
    }
}

TEST(PluginObjectTest, OtherNamesMakeNoObject)
{
    recording_renderer_c renderer;
    // Near misses that must give null without an exception: a known word with nothing after it, an
    // unknown or shortened word, a missing bracket, a space inside or before the brackets, and
    // angle brackets that are empty, unclosed or not at the start.
    for (const char* name : {"", "[", "[]", "[]x", "[Sprite]", "[Sky]", "[Skybox]Clouds", "[Spr]x", "[Sprite",
                             "Sprite]x", " [Sprite]x", "x[Sprite]y", "[ Sprite]x", "[Unknown]x", "<>", "<x",
                             "x>", "Plain <crate.geo>", "[Nothing]<crate.geo>"})
        EXPECT_EQ(CreatePluginObject(name, &renderer), nullptr) << name;
}

TEST(PluginObjectTest, AngleBracketsLoadTheNamedObjectFile)
{
    level_c level;
    // Without LoadScene, the test itself has to set the folder that relative names start from.
    // This path makes <crate.geo> mean \levels\crate.geo; no test.lws has to exist for that.
    directory_cache_c scope("\\levels\\test.lws");
    std::unique_ptr<null_object_c> crate(CreatePluginObject("<crate.geo>", &level.renderer));
    ASSERT_NE(crate, nullptr);
    const null_object_c& made = *crate;
    EXPECT_EQ(std::type_index(typeid(made)), std::type_index(typeid(geom_object_c)));
    EXPECT_STREQ(crate->GetName().c_str(), "Crate");
    // Once the name is well formed, a failed load throws. Null is kept for names that ask for no
    // object.
    EXPECT_THROW(CreatePluginObject("<absent.geo>", &level.renderer), file_error_c);
    // A file that holds no engine object.
    EXPECT_THROW(CreatePluginObject("<fx\\glow.bmp>", &level.renderer), file_error_c);
}

// ---- Scenes --------------------------------------------------------------------------------------

TEST(PluginObjectSceneTest, EachBracketedKindLoadsWithItsParameterLines)
{
    level_c level;
    std::unique_ptr<scene_c> scene = level.Load(kFixture);
    ASSERT_NE(scene, nullptr);
    // Names and kinds are asserted, not just expected, because the checks below pick items by
    // index and would be meaningless after a shift.
    ASSERT_EQ(Names(*scene), kFixtureNames);
    ASSERT_EQ(Kinds(*scene), kFixtureKinds);
    // An unrecognised parameter line leaves an "Unknown command!" message, so empty text shows
    // that the fixture's lines were all understood.
    EXPECT_EQ(level.renderer.GetMessageText().GetLength(), 0u) << level.renderer.GetMessageText().c_str();

    const sprite_c& glow = Item<sprite_c>(*scene, 0);
    EXPECT_EQ(TexturePath(glow.GetMap()), FullPath("\\levels\\fx\\glow.bmp"));
    EXPECT_TRUE(glow.GetMap()->GetTexture(0.0f)->GetDefinition().IsHighQuality());
    // Exact comparison works here and below because values such as 0.5, 0.25 and -9.5 have exact
    // binary forms.
    EXPECT_EQ(glow.GetAlphaThreshold(), 0.5f);

    const anim_sprite_c& fire = Item<anim_sprite_c>(*scene, 1);
    EXPECT_EQ(fire.GetFrameRate(), 12.0f);
    EXPECT_EQ(fire.GetFlags() & ANIM_SPRITE_FILTERING, 0u);
    EXPECT_EQ(TexturePath(fire.GetMap()), FullPath("\\levels\\fx\\fire0.bmp"));

    const flare_c& sun = Item<flare_c>(*scene, 2);
    EXPECT_EQ(sun.GetNominalDistance(), 4.0f);
    EXPECT_NE(sun.GetFlags() & FLARE_FADE_IN_FOG, 0u);

    const emitter_c& smoke = Item<emitter_c>(*scene, 3);
    EXPECT_EQ(smoke.GetParticleCount(), 20u);
    // The braces hold x, y and z in that order, so the middle number of {0 -9.5 0} arrives in y.
    EXPECT_EQ(smoke.GetGravity().y, -9.5f);
    EXPECT_EQ(TexturePath(smoke.GetMap()), FullPath("\\levels\\fx\\smoke.bmp"));

    const trail_c& tail = Item<trail_c>(*scene, 4);
    EXPECT_EQ(tail.GetSegments(), 8u);
    EXPECT_EQ(tail.GetSegmentSize(), 0.5f);

    const sky_box_c& clouds = Item<sky_box_c>(*scene, 5);
    // FRONT fills face 4 and UP fills face 2. Face 0 is not named on the Map line and so keeps a
    // null map.
    EXPECT_EQ(TexturePath(clouds.GetFaceMap(4)), FullPath("\\levels\\sky\\front.bmp"));
    EXPECT_EQ(TexturePath(clouds.GetFaceMap(2)), FullPath("\\levels\\sky\\up.bmp"));
    EXPECT_EQ(clouds.GetFaceMap(0), nullptr);

    EXPECT_EQ(Item<terrain_c>(*scene, 6).GetAccuracy(), 0.25f);

    const water_c& lake = Item<water_c>(*scene, 7);
    EXPECT_EQ(lake.GetExtent(), 30.0f);
    // Validity is asserted first, since the width means something only for an image that was
    // loaded. The 4 is the width of lake.bmp.
    ASSERT_TRUE(lake.GetGeography().IsValid());
    EXPECT_EQ(lake.GetGeography().GetWidth(), 4);

    const forest_c& woods = Item<forest_c>(*scene, 8);
    EXPECT_EQ(woods.GetExtent(), 50.0f);
    EXPECT_EQ(woods.GetTreeDensity(), 0.5f);
    EXPECT_EQ(woods.GetDensity().GetWidth(), 4);
    EXPECT_EQ(TexturePath(woods.GetMap()), FullPath("\\levels\\land\\tree.bmp"));
}

TEST(PluginObjectSceneTest, TheLoadedObjectsAnimateAndDraw)
{
    level_c level;
    // The fixture ends with a newline, so the camera commands start on a line of their own. The
    // fixture has no camera, and the next step takes the head of the camera list.
    std::unique_ptr<scene_c> scene = level.Load(std::string(kFixture) + "AddCamera\nCameraName Eye\n");
    ASSERT_NE(scene, nullptr);
    scene->GetCameras().GetHead()->SetPosition({0.0f, 1.0f, -20.0f});
    // Each frame sets the time, prepares and then draws, in that order. Three different times let
    // the animated kinds move on between frames.
    for (float time : {0.0f, 0.5f, 1.0f})
    {
        scene->SetTime(time, true);
        scene->Prepare();
        scene->Draw();
    }
    // Every object the parameter lines made complete takes part in the frame; a terrain has its
    // quadtree only from a native file, so a bracketed one stays empty.
    std::vector<std::string> rendered;
    // Read after the last frame, at time 1. Every expected name appears once despite three frames,
    // so the list must not build up from frame to frame. The plain nulls and the crate are not
    // expected in it.
    for (const null_object_c* item : scene->GetRenderedItems())
        rendered.push_back(item->GetName().c_str());
    EXPECT_EQ(rendered,
              (std::vector<std::string>{"[Sprite]Glow", "[anim]Fire", "[FLARE]Sun", "[Emitter]Smoke",
                                        "[Trail]Tail", "[Sky]Clouds", "[Water]Lake", "[Forest]Woods"}));
}

TEST(PluginObjectSceneTest, KeywordsOfAnotherKindAreUnknownCommands)
{
    level_c level;
    // Extent is understood by water and forest but not by terrain, while DepthTest works on a
    // terrain. One accepted line between two rejected ones shows that an unknown command does not
    // stop the load.
    std::unique_ptr<scene_c> scene = level.Load("LWSC\n3\n"
                                                "AddNullObject [Terrain]Hills\n"
                                                "// Extent 5\n"
                                                "// DepthTest 0\n"
                                                "AddNullObject [Sprite]\n"
                                                "// Map \\levels\\fx\\glow.bmp\n");
    ASSERT_NE(scene, nullptr);
    // The terrain has no extent, but reads the keywords every scene item knows; the bracketed word
    // alone is a plain null, which has no map.
    EXPECT_EQ(Item<terrain_c>(*scene, 0).GetFlags() & ITEM_DEPTH_TEST, 0u);
    // A message gives the scene name without folder or extension, the item name, then the
    // offending line. The doubled brackets come from item names that carry brackets themselves.
    // DepthTest leaves no message.
    EXPECT_EQ(std::string(level.renderer.GetMessageText().c_str()),
              "[test] [[Terrain]Hills] [Extent 5] Unknown command!\n"
              "[test] [[Sprite]] [Map \\levels\\fx\\glow.bmp] Unknown command!\n");
}

TEST(PluginObjectSceneTest, MissingAndMalformedValues)
{
    // Values that are not numbers read as 0, which each object clips to its own range.
    {
        level_c level;
        std::unique_ptr<scene_c> scene = level.Load("LWSC\n3\n"
                                                    "AddNullObject [Terrain]Hills\n// Accuracy high\n"
                                                    "AddNullObject [Trail]Tail\n// Segments many\n"
                                                    "AddNullObject [Emitter]Smoke\n// Particles -4\n"
                                                    "// Gravity {0 x}\n"
                                                    "AddNullObject [Water]Lake\n// Extent deep\n");
        ASSERT_NE(scene, nullptr);
        // Zero is below the range for accuracy, so it is raised to FLT_EPSILON and stays positive.
        // The counts and the extent below accept 0 as it is.
        EXPECT_EQ(Item<terrain_c>(*scene, 0).GetAccuracy(), FLT_EPSILON);
        EXPECT_EQ(Item<trail_c>(*scene, 1).GetSegments(), 0u);
        // The text was -4, which is a number but a negative one; it must end as 0 and not wrap
        // round to a huge unsigned count.
        EXPECT_EQ(Item<emitter_c>(*scene, 2).GetParticleCount(), 0u);
        // In {0 x} the second part is not a number and the third is absent, yet the load goes on
        // and y reads as 0.
        EXPECT_EQ(Item<emitter_c>(*scene, 2).GetGravity().y, 0.0f);
        EXPECT_EQ(Item<water_c>(*scene, 3).GetExtent(), 0.0f);
    }

    // A value that must be there and is not ends the load with the keyword's error; so does an
    // image that is missing or does not decode.
    const struct
    {
        const char* item;
        const char* line;
        // True when the line lacks a required value, as in TreeDensity without its MAP, which
        // gives command_error_c. False when the line is complete but its file is absent or broken,
        // which gives file_error_c.
        bool command_error;
    } failures[] = {
        {"[Terrain]Hills", "Accuracy", true},
        {"[Sprite]Glow", "Map", true},
        {"[Trail]Tail", "SegmentSize", true},
        {"[Flare]Sun", "NominalDistance", true},
        {"[Forest]Woods", "TreeDensity 0.5", true},
        {"[Water]Lake", "WaveAmplitude 1 2", true},
        {"[Anim]Fire", "MapList \\levels\\fx\\absent.txt", false},
        {"[Water]Lake", "GeographyMap \\levels\\land\\broken.bmp", false},
        {"[Sprite]Glow", "Map \\levels\\fx\\absent.bmp", false},
    };
    for (const auto& f : failures)
    {
        // A new level for each case keeps whatever a failed load leaves behind away from the next
        // one.
        level_c level;
        // The first case becomes a scene with the item [Terrain]Hills followed by the line "//
        // Accuracy", a keyword with nothing after it.
        const std::string text = std::string("LWSC\n3\nAddNullObject ") + f.item + "\n// " + f.line + "\n";
        if (f.command_error)
            EXPECT_THROW(level.Load(text), command_error_c) << f.line;
        else
            EXPECT_THROW(level.Load(text), file_error_c) << f.line;
    }
}

TEST(PluginObjectSceneTest, SavedAsANativeSceneTheObjectsKeepTheirKinds)
{
    level_c level;
    std::unique_ptr<scene_c> scene = level.Load(kFixture);
    ASSERT_NE(scene, nullptr);

    // Has to exist before Save, because the test takes the written bytes from it and not from a
    // disk.
    memory_file_writer_c writer;
    scene->Save("\\levels\\saved.scn");
    const std::string name = MakeFullPath("\\levels\\saved.scn").c_str();
    // Asserted before the lookup below, since operator[] on a map would quietly insert an empty
    // entry for a missing key.
    ASSERT_EQ(writer.files.count(name), 1u);
    const bytes_t& saved = writer.files[name];
    // Guards the iterator arithmetic on the next line, which needs at least four bytes.
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "SCNE");

    // Written files and readable files are kept apart, so the saved bytes must be added to the
    // level before LoadScene can open them.
    level.files.AddBytes("\\levels\\saved.scn", saved);
    std::unique_ptr<scene_c> read(LoadScene("\\levels\\saved.scn", &level.renderer));
    ASSERT_NE(read, nullptr);
    // The same tables serve for both forms, so order, names and kinds must all survive the save,
    // including the crate and the two plain nulls. The values checked after them sample what the
    // parameter lines had set.
    EXPECT_EQ(Names(*read), kFixtureNames);
    EXPECT_EQ(Kinds(*read), kFixtureKinds);
    EXPECT_EQ(Item<terrain_c>(*read, 6).GetAccuracy(), 0.25f);
    EXPECT_EQ(Item<trail_c>(*read, 4).GetSegments(), 8u);
    EXPECT_EQ(TexturePath(Item<sky_box_c>(*read, 5).GetFaceMap(4)), FullPath("\\levels\\sky\\front.bmp"));
}

} // namespace
