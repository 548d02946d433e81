// Whole-file operations of the Windows API over POSIX: names in the file shell's Windows form
// (backslashes, any letter case) are folded to disk paths as the runtime's file functions fold them.
#pragma once

#include "platform/win_types.h"

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;

// Renames a file; an existing file of the new name is replaced only with MOVEFILE_REPLACE_EXISTING,
// and then in one step, so that a reader sees the old file or the new one, never a part of either.
BOOL MoveFileExA(const char* _existing, const char* _new_name, DWORD _flags);
BOOL DeleteFileA(const char* _name);
