// Makes the game's generated content under the folder given (by default "content").
#include <cstdio>
#include <exception>

#include "tools/content/hud_content.h"
#include "tools/content/sounds.h"

int main(int _argc, char** _argv)
{
    const char* root = _argc > 1 ? _argv[1] : "content";
    try
    {
        MakeSounds(root);
        MakeHudContent(root);
    }
    catch (const std::exception& _error)
    {
        std::fprintf(stderr, "tovrane_content: %s\n", _error.what());
        return 1;
    }
    return 0;
}
