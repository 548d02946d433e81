// Runs a shell command for a test and hands back what it printed on its standard output (its
// errors dropped). Header-only, so that tests of any layer can ask outside tools.
#pragma once

#include <cstdio>
#include <string>

inline std::string RunCommand(const std::string& _command)
{
    std::string out;
    if (FILE* pipe = popen((_command + " 2>/dev/null").c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}
