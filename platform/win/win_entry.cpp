#include "platform/win/win_entry.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/win/win_crt.h"

int CallWinMain(int _argc, char** _argv, WINMAIN _win_main)
{
    win::UseClassicNumericLocale();
    std::string command_line;
    for (int i = 1; i < _argc; ++i)
    {
        if (i > 1)
            command_line += ' ';
        command_line += _argv[i];
    }
    const int code = _win_main(GetModuleHandleA(nullptr), nullptr, command_line.data(), SW_SHOWDEFAULT);
    if (VideoStartLeftWaiting())
    {
        // A thread still waits inside the X library for a display that never answered. The
        // library's exit handlers would free what that thread is about to use, so the process
        // ends without them, once what the program wrote is out.
        std::fflush(nullptr);
        _exit(code);
    }
    return code;
}
