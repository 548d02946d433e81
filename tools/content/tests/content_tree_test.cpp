// The whole generated tree, as the game meets it: every name the game and the menu spell opens
// through the file shell as they spell it (backslashes and capitals included), so do the animations
// the behaviour scripts name, every scene the game shows on its own has a camera, every sound in
// the tree is one the sound list holds and the ones the creatures play in 3D are mono, every stream is the
// music's stereo at 44.1 kHz past its loop start, the loading pictures animate up to the loader's last
// progress value, and the throws and dying scenes the scripts name last as long as the creatures
// need them.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/ogg.h"
#include "audio/wave.h"
#include "base/file.h"
#include "engine/envelope.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "platform/win/win_crt.h"
#include "tools/content/creature_content.h"
#include "tools/content/game_content.h"
#include "tools/content/hud_content.h"
#include "tools/content/level_content.h"
#include "tools/content/menu_content.h"
#include "tools/content/sounds.h"
#include "tools/content/tests/generated_content_fixture.h"

namespace
{
struct tree_suite_c
{
    static constexpr const char* prefix = "tovrane_tree";
    // The generator's whole run.
    static void Make(const std::string& _root) { MakeGameContent(_root); }
};

class content_tree_test_c : public generated_content_test_c<tree_suite_c>
{
protected:
    // Every file under the root whose name ends in _extension (lower case), relative to the root.
    static std::vector<std::string> FilesEndingIn(const std::string& _extension)
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
        {
            if (!entry.is_regular_file())
                continue;
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char _c) { return static_cast<char>(std::tolower(_c)); });
            if (extension == _extension)
                files.push_back(entry.path().lexically_relative(".").string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    static bool Opens(const std::string& _name)
    {
        ifs_file_c file(_name.c_str());
        return file.GetSize() > 0;
    }

    // The animation a creature's behaviour script gives for a keyword, read as the game reads it:
    // the line lower-cased, the value after the first blank up to the line's end.
    static std::string ScriptValue(const std::string& _script, const char* _keyword)
    {
        std::FILE* file = win::fopen(_script.c_str(), "rt");
        if (!file)
            return "";
        std::string value;
        char line[256];
        while (value.empty() && std::fgets(line, sizeof(line), file))
        {
            std::string text(line);
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char _c) { return static_cast<char>(std::tolower(_c)); });
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            const std::size_t blank = text.find(' ', 1);
            if (text.rfind(_keyword, 0) == 0 && blank != std::string::npos)
                value = text.substr(blank + 1);
        }
        std::fclose(file);
        return value;
    }

    // The time of the latest key of any envelope in the scene.
    static float LastKeyTime(scene_c& _scene)
    {
        float last = 0.0f;
        for (null_object_c* item = _scene.GetItems().GetHead(); item;
             item = node_list_c<null_object_c>::Next(item))
        {
            const envelope_list_c& envelopes = item->GetEnvelopes();
            for (std::uint32_t i = 0; i < envelopes.GetCount(); ++i)
                if (!envelopes[i].keys.empty())
                    last = std::max(last, envelopes[i].keys.back().time);
        }
        return last;
    }

    std::unique_ptr<scene_c> Load(const std::string& _name)
    {
        return std::unique_ptr<scene_c>(LoadScene(_name.c_str(), &renderer));
    }
};

// The names as the game's and the menu's code spell them, with the level number and the digit
// filled in. The level files and the HUD's models and scenes are spelled out by the level and HUD
// content tests.
TEST_F(content_tree_test_c, EveryNameTheGameSpellsOpensAsSpelled)
{
    std::vector<std::string> names = {
        "menu\\allmenu.txt",           "menu\\credits\\credits.lws",
        "menu\\sfx\\muzyka.ogg",       "hud\\settings.zvk",
        "hud\\sfx\\shotgun.wav",       "hud\\sfx\\shotgun_reload.wav",
        "hud\\sfx\\sniper.wav",        "hud\\sfx\\uzi.wav",
        "sounds\\jajko_trafienie.wav", "sounds\\jajko_trafienie2.wav",
    };
    for (int n = 1; n <= 4; ++n)
    {
        const std::string level = "Level" + std::to_string(n) + "\\";
        for (const char* name :
             {"Rooster.zvk", "SlimFastChickenFlying.zvk", "SlimFastChickenWalking.zvk",
              "SlowFatChickenFlying.zvk", "SlowFatChickenWalking.zvk", "jajko.lwo", "jajko_zbite.lwo"})
            names.push_back(level + name);
    }
    for (const std::string& name : names)
        EXPECT_TRUE(Opens(name)) << name;
}

// The files the behaviour scripts name, in each level's folder, open and load as scenes.
TEST_F(content_tree_test_c, EveryAnimationTheScriptsNameLoads)
{
    const struct
    {
        const char* script;
        const char* acting;
    } scripts[] = {{"Rooster.zvk", "crowing"},
                   {"SlimFastChickenFlying.zvk", "attacking"},
                   {"SlimFastChickenWalking.zvk", "attacking"},
                   {"SlowFatChickenFlying.zvk", "attacking"},
                   {"SlowFatChickenWalking.zvk", "attacking"}};
    for (int n = 1; n <= 4; ++n)
    {
        const std::string level = "Level" + std::to_string(n) + "\\";
        for (const auto& script : scripts)
            for (const char* keyword : {"moving", "shot", script.acting, "hit"})
            {
                const std::string value = ScriptValue(level + script.script, keyword);
                ASSERT_FALSE(value.empty()) << level << script.script << " " << keyword;
                std::unique_ptr<scene_c> scene = Load(level + value);
                ASSERT_NE(scene, nullptr) << level << value;
                EXPECT_GT(scene->GetItems().GetCount(), 0u) << level << value;
            }
    }
}

// A throw runs at least 1.5 s (the egg leaves the hand within it) and dying at least 5 s, for every
// animation the scripts give those parts.
TEST_F(content_tree_test_c, ThrowsAndDyingLastLongEnough)
{
    for (int n = 1; n <= 4; ++n)
    {
        const std::string level = "Level" + std::to_string(n) + "\\";
        for (const char* script : {"SlimFastChickenFlying.zvk", "SlimFastChickenWalking.zvk",
                                   "SlowFatChickenFlying.zvk", "SlowFatChickenWalking.zvk", "Rooster.zvk"})
        {
            std::vector<std::pair<const char*, float>> parts = {{"shot", 5.0f}};
            if (std::string(script) != "Rooster.zvk")
                parts.push_back({"attacking", 1.5f});
            for (const auto& [keyword, shortest] : parts)
            {
                const std::string value = ScriptValue(level + script, keyword);
                std::unique_ptr<scene_c> scene = Load(level + value);
                ASSERT_NE(scene, nullptr) << level << script << " " << keyword;
                EXPECT_GE(scene->GetLastFrame() - scene->GetFirstFrame(), shortest) << level << value;
            }
        }
    }
}

// Every scene in the tree that is shown on its own has a camera to be seen through; only the
// creatures' animations are loaded into a level's scene and need none.
TEST_F(content_tree_test_c, EveryStandaloneSceneHasACamera)
{
    std::set<std::string> animations;
    for (const std::string& file : CreatureSceneFiles())
    {
        std::string name = std::filesystem::path(file).filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char _c) { return static_cast<char>(std::tolower(_c)); });
        animations.insert(name);
    }
    const std::vector<std::string> scenes = FilesEndingIn(".lws");
    EXPECT_GT(scenes.size(), 4 * animations.size());
    int standalone = 0;
    for (const std::string& file : scenes)
    {
        std::string name = std::filesystem::path(file).filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char _c) { return static_cast<char>(std::tolower(_c)); });
        if (animations.count(name))
            continue;
        ++standalone;
        std::unique_ptr<scene_c> scene = Load(file);
        ASSERT_NE(scene, nullptr) << file;
        EXPECT_NE(scene->GetCurrentCamera(), nullptr) << file;
    }
    EXPECT_GT(standalone, 0);
}

// Every WAV in the tree is one the sound list names, so that the sound tests' check of each listed
// sound (16-bit PCM, audible) reaches the whole tree; the ones the creatures play in 3D, as the game
// names them, have one channel.
TEST_F(content_tree_test_c, EveryWaveIsAListedSoundAndThe3DOnesMono)
{
    std::set<std::string> listed;
    for (const content_sound_c& sound : ContentSounds())
        listed.insert(std::filesystem::path(sound.file).lexically_normal().string());
    const std::vector<std::string> waves = FilesEndingIn(".wav");
    EXPECT_EQ(waves.size(), listed.size());
    for (const std::string& file : waves)
        EXPECT_EQ(listed.count(file), 1u) << file << " is not in the sound list";
    for (const char* name :
         {"Sounds\\drapanie_01.wav", "Sounds\\kura_09_odchodzi.wav", "Sounds\\kura_22.wav",
          "Sounds\\kura_18.wav", "Sounds\\kura_19.wav", "Sounds\\kura_03.wav", "Sounds\\kura_04_strach.wav",
          "Sounds\\kura_01.wav", "Sounds\\kura_01_2.wav", "Sounds\\kura_02.wav", "Sounds\\kura_06.wav",
          "Sounds\\kura_17.wav", "Sounds\\kura_24.wav", "Sounds\\kogut_odchodzi_alternatywnie.wav",
          "Sounds\\kogut_pieje.wav", "Sounds\\kogut_do_ataku_2.wav", "Sounds\\kogut_odchodzi.wav"})
    {
        ASSERT_TRUE(Opens(name)) << name;
        wave_memory_data_c data(name);
        EXPECT_EQ(data.GetFormat()->nChannels, 1) << name;
    }
}

// Every stream in the tree is stereo at 44.1 kHz and runs past the music's loop start.
TEST_F(content_tree_test_c, EveryStreamIsStereoAt44100PastTheLoopStart)
{
    std::vector<std::string> streams = FilesEndingIn(".ogg");
    EXPECT_FALSE(streams.empty());
    for (const std::string& file : streams)
    {
        ogg_stream_c stream(file.c_str(), 0);
        EXPECT_EQ(stream.GetChannels(), 2) << file;
        EXPECT_EQ(stream.GetFrequency(), 44100) << file;
        EXPECT_GE(stream.GetLength(), 5.977) << file;
    }
    // The game knows no other stream format of its own; an MPEG file would not be played.
    EXPECT_TRUE(FilesEndingIn(".mp3").empty());
}

// The loader shows its progress as the loading picture's time, up to 1.0: the picture's animation
// must reach that far, or the last steps of the load show nothing new.
TEST_F(content_tree_test_c, LoadingPicturesAnimateUpToTheLastProgressValue)
{
    for (int n = 1; n <= 4; ++n)
    {
        const std::string name =
            "Level" + std::to_string(n) + "\\loading_level_" + std::to_string(n) + ".lws";
        std::unique_ptr<scene_c> picture = Load(name);
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_GE(LastKeyTime(*picture), 1.0f) << name;
    }
}
} // namespace
