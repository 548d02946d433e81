// Makes the game's generated content under the folder given (by default "content").
//   tovrane_content [ROOT] [--level-time SECONDS] [--level-points POINTS] [--aim-line]
// --level-time gives every level a clock of that many seconds (a short game for the tests).
// --level-points asks every level for that many points (0: every level passes when its clock ends).
// --aim-line starts every level's walking chickens on a clear line straight ahead (for aiming tests).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "tools/content/game_content.h"

int main(int _argc, char** _argv)
{
    const char* root = "content";
    level_content_options_c options;
    for (int i = 1; i < _argc; ++i)
    {
        if (std::strcmp(_argv[i], "--level-time") == 0 && i + 1 < _argc)
            options.level_time = static_cast<std::uint32_t>(std::strtoul(_argv[++i], nullptr, 10));
        else if (std::strcmp(_argv[i], "--level-points") == 0 && i + 1 < _argc)
            options.level_points = static_cast<std::int32_t>(std::strtol(_argv[++i], nullptr, 10));
        else if (std::strcmp(_argv[i], "--aim-line") == 0)
            options.aim_line = true;
        else
            root = _argv[i];
    }
    try
    {
        MakeGameContent(root, options);
    }
    catch (const std::exception& _error)
    {
        std::fprintf(stderr, "tovrane_content: %s\n", _error.what());
        return 1;
    }
    return 0;
}
