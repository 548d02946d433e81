/*
 * Compares C strings byte by byte after ASCII case folding, and lower-cases them in place.
 */
#include "platform/win/win_string.h"

int _stricmp(const char* a, const char* b)
{
    // Read as unsigned, bytes from 0x80 up sort after ASCII letters, not before them.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y)
    {
        int cx = AsciiToLower(*x);
        int cy = AsciiToLower(*y);
        // Equal bytes of 0 mean both strings ended; "ab" against "abc" gives 0 - 99, so -99.
        if (cx != cy || cx == 0)
            return cx - cy;
    }
}

int _strnicmp(const char* a, const char* b, std::size_t n)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++x, ++y)
    {
        int cx = AsciiToLower(*x);
        int cy = AsciiToLower(*y);
        if (cx != cy || cx == 0)
            return cx - cy;
    }
    return 0;
}

char* _strlwr(char* _text)
{
    for (char* c = _text; *c; ++c)
        *c = static_cast<char>(AsciiToLower(static_cast<unsigned char>(*c)));
    return _text;
}
