// The runtime-library services the game takes from its original runtime: its random generator and
// the "C" number format. They live in the namespace win so the C library's own rand stays what it
// is for everything else in the process.
#pragma once

#include <cstdio>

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

// Opens a file of the game's data by its Windows-form name (backslashes, any letter case), folded
// as the file shell folds it. The mode is the runtime's: "r", "w", "a" with "+", "b" and "t". A file
// read in text mode gives every CR LF as LF; writing and binary mode pass the bytes unchanged. The
// stream is an ordinary one for fgets, fread, fwrite, fseek (text reads seek to 0 only) and fclose.
std::FILE* fopen(const char* _name, const char* _mode);

// The runtime's number readers, always in the "C" number format whatever the process locale.
int atoi(const char* _text);
double atof(const char* _text);
} // namespace win
