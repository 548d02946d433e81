// The game object of the game tests, for the tests of its parts: the clocks under the test's
// control, content files hidden or replaced in the test's folder, and the models' placement.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/null_object.h"
#include "game/scene_object.h"
#include "game/tests/game_fixture.h"

namespace hud_test
{
// Moves a file of the working folder out of the way for the life of the object.
class hidden_file_c
{
public:
    explicit hidden_file_c(const std::string& _relative) : path(_relative), aside(_relative + ".aside")
    {
        std::filesystem::rename(path, aside);
    }
    ~hidden_file_c() { std::filesystem::rename(aside, path); }
    hidden_file_c(const hidden_file_c&) = delete;
    hidden_file_c& operator=(const hidden_file_c&) = delete;

private:
    std::filesystem::path path;
    std::filesystem::path aside;
};

// Replaces the text of a file of the working folder for the life of the object.
class replaced_file_c
{
public:
    replaced_file_c(const std::string& _relative, const std::string& _text)
        : hidden(_relative), path(_relative)
    {
        std::ofstream out(path, std::ios::binary);
        out << _text;
    }
    ~replaced_file_c() { std::filesystem::remove(path); }
    replaced_file_c(const replaced_file_c&) = delete;
    replaced_file_c& operator=(const replaced_file_c&) = delete;

private:
    hidden_file_c hidden;
    std::filesystem::path path;
};

class game_parts_test_c : public game_test_c
{
protected:
    void SetUp() override
    {
        game_test_c::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LARGE_INTEGER frequency{};
        ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
        ticksPerSecond = static_cast<double>(frequency.QuadPart);
        SetSeconds(0.0);
    }

    // Both clocks (the timers' performance counter and the millisecond clock) at _seconds after the
    // test's start. Timers made before the first call count from the real clock.
    void SetSeconds(double _seconds)
    {
        seconds = _seconds;
        win_time_test::SetFakePerformanceCounter(start_ticks + std::llround(_seconds * ticksPerSecond));
        win_time_test::SetFakeMilliseconds(
            static_cast<DWORD>(start_milliseconds + std::llround(_seconds * 1000.0)));
    }
    void AddSeconds(double _seconds) { SetSeconds(seconds + _seconds); }

    static vector3_c Position(const scene_object_c* _object)
    {
        const float* p = _object->GetPosition();
        return {p[0], p[1], p[2]};
    }
    static vector3_c Scale(const scene_object_c* _object) { return _object->GetNode()->GetScale(); }

    static constexpr std::int64_t start_ticks = 1000000000;
    static constexpr std::int64_t start_milliseconds = 5000000;

    double ticksPerSecond = 1.0;
    double seconds = 0.0;
};
} // namespace hud_test
