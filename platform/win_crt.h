// The runtime-library services the game takes from its original runtime: its random generator and
// the "C" number format. They live in the namespace win so the C library's own rand stays what it
// is for everything else in the process.
#pragma once

namespace win
{
// The original runtime's sequence: a 15-bit generator with its own seed, so the game's index
// arithmetic (rand() / 32767, truncated) behaves exactly as it did. srand(1) (and no srand at all)
// gives 41, 18467, 6334, ...
constexpr int rand_max = 32767;
int rand();
void srand(unsigned _seed);

// Sets the numeric locale to "C", so atof, sprintf and the script readers always use '.' as the
// decimal point whatever the user's language.
void UseClassicNumericLocale();
} // namespace win
