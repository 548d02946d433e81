// Chunk tags of the engine's native files. A tag is four characters stored in file order and read
// as one aligned little-endian 32-bit word, so its first character is the word's low byte; the
// byte reader's MakeTag makes them.
#pragma once

#include "base/byte_reader.h"
