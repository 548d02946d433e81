// Case-insensitive comparisons that fold ASCII letters only, whatever the process locale,
// so names compare the same on every machine.
#pragma once

#include <cstddef>

inline int AsciiToLower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

inline int AsciiToUpper(int c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, std::size_t n);

// Lower-cases the text in place, ASCII letters only; returns it.
char* _strlwr(char* _text);
