#include "platform/win_crt.h"

#include <clocale>

namespace
{
// Each thread has its own sequence, starting as if seeded with 1, as in the original runtime.
thread_local unsigned long random_state = 1;
} // namespace

namespace win
{
int rand()
{
    random_state = (random_state * 214013ul + 2531011ul) & 0xFFFFFFFFul;
    return static_cast<int>((random_state >> 16) & 0x7FFF);
}

void srand(unsigned _seed)
{
    random_state = _seed;
}

void UseClassicNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}
} // namespace win
