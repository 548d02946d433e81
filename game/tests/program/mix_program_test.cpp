// What a player hears, recorded on the test run's X display (skipped without one or without xwd and
// ImageMagick) through SDL's disk audio driver, which writes the game's output to a file at the
// pace of a sound card: the menu with its music and button sounds, then level 1 with chickens
// about, eggs thrown and the shotgun fired again and again. No sample of it is cut flat at full
// scale.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/tests/program/program_test_support.h"

namespace
{
using namespace program_test;

// The output: 16-bit stereo at 44100 Hz, as the mixer asks of SDL.
constexpr std::uintmax_t bytes_per_second = 44100 * 4;

struct loudness_c
{
    int peak = 0;
    std::size_t clipped = 0;
};

// The loudest sample and the samples at either end of the 16-bit range in the recording from byte
// _from on.
loudness_c Loudness(const std::string& _pcm, std::size_t _from)
{
    loudness_c loudness;
    for (std::size_t at = _from & ~std::size_t{1}; at + 1 < _pcm.size(); at += 2)
    {
        const int value = static_cast<std::int16_t>(static_cast<std::uint8_t>(_pcm[at]) |
                                                    static_cast<std::uint8_t>(_pcm[at + 1]) << 8);
        loudness.peak = std::max(loudness.peak, std::abs(value));
        loudness.clipped += value == 32767 || value == -32768;
    }
    return loudness;
}

class mix_program_test_c : public screen_program_test_c
{
protected:
    std::uintmax_t Recorded()
    {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(folder / "mix.raw", error);
        return error ? 0 : size;
    }
};

TEST_F(mix_program_test_c, MenuAndLevelOneAreNeverCutAtFullScale)
{
    Start("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quote(folder / "mix.raw"));
    std::string window;
    ASSERT_TRUE(WaitForWindow(window)) << Output();
    std::string why;
    ASSERT_TRUE(WaitForPage("main", why)) << why << Log();
    ASSERT_TRUE(WaitFor(30, [&] { return Recorded() > 0; })) << "nothing recorded\n" << Output();

    // Eight seconds of the menu's music, then "Startgame" (its button sounds over the music).
    const std::uintmax_t menu_start = Recorded();
    ASSERT_TRUE(WaitFor(120, [&] { return Recorded() >= menu_start + 8 * bytes_per_second; }));
    ASSERT_TRUE(ClickButton("main", "Startgame"));
    ASSERT_TRUE(WaitFor(120, [&] { return Log().find("First Level:\n") != std::string::npos; })) << Log();

    // Ten seconds of level 1, the pointer clicked often enough for the shotgun to fire whenever it
    // is loaded.
    const std::uintmax_t level_start = Recorded();
    int clicks = 0;
    while (Recorded() < level_start + 10 * bytes_per_second && clicks < 600)
    {
        Shell("xdotool click 1");
        ++clicks;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_GE(Recorded(), level_start + 10 * bytes_per_second) << "the level's sound stopped";
    EXPECT_NE(Log().find("First Level:\n"), std::string::npos);

    ASSERT_EQ(Shell("xdotool key --window " + window + " Escape"), 0);
    ASSERT_TRUE(WaitForPage("main", why)) << why << Log();
    ASSERT_TRUE(ClickButton("main", "quit"));
    ASSERT_TRUE(Ended(60)) << Log();
    EXPECT_EQ(ExitCode(), 0) << Output();

    const std::string pcm = ReadFile(folder / "mix.raw");
    const loudness_c menu = Loudness(pcm.substr(0, static_cast<std::size_t>(level_start)), 0);
    const loudness_c level = Loudness(pcm, static_cast<std::size_t>(level_start));
    // Both parts are heard...
    EXPECT_GT(menu.peak, 3000);
    EXPECT_GT(level.peak, 3000);
    // ...and none of it is cut flat.
    EXPECT_EQ(menu.clipped, 0u) << "menu peak " << menu.peak;
    EXPECT_EQ(level.clipped, 0u) << "level peak " << level.peak;
    std::printf("peaks: menu %.3f, level %.3f of full scale\n", menu.peak / 32768.0, level.peak / 32768.0);
}
} // namespace
