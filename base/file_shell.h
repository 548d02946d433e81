// Internal to the file shell: the one current-directory string, defined next to the global
// disk file system and writer so that the three are built in a fixed order before main.
#pragma once

#include "base/string.h"

string_c& CurrentDirectory();
