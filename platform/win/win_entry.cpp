#include "platform/win/win_entry.h"

#include <string>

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
    return _win_main(GetModuleHandleA(nullptr), nullptr, command_line.data(), SW_SHOWDEFAULT);
}
