// Names in the file shell's form for the tests of the Win32 file calls.
#pragma once

#include <string>

// _name with its slashes turned into the shell's backslashes.
inline std::string WinName(std::string _name)
{
    for (char& c : _name)
        if (c == '/')
            c = '\\';
    return _name;
}
