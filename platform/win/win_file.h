// Whole-file operations of the Windows API over POSIX: names in the file shell's Windows form
// (backslashes, any letter case) are folded to disk paths as the runtime's file functions fold them.
#pragma once

#include <functional>
#include <string>

#include "platform/win/win_types.h"

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Renames a file; an existing file of the new name is replaced only with MOVEFILE_REPLACE_EXISTING,
// and then in one step, so that a reader sees the old file or the new one, never a part of either.
// With MOVEFILE_WRITE_THROUGH the call returns once the move is on the disk: the file's contents are
// flushed before the rename and its folder after it, so that a power cut leaves the old file or the
// whole new one. FALSE when a flush fails (the rename may then have been made).
BOOL MoveFileExA(const char* _existing, const char* _new_name, DWORD _flags);
BOOL DeleteFileA(const char* _name);

namespace win_file_test
{
// Called with the disk path of each file or folder that a write-through move flushes, just before
// the flush; null for none.
void SetSyncObserver(std::function<void(const std::string&)> _observer);

// The call that flushes an open file or folder to the disk: fsync's shape, and fsync itself until a
// test puts another in its place (null puts fsync back). A test's call sees the very descriptor the
// move flushes and decides what the flush returns.
using sync_call_t = int (*)(int _descriptor);
void SetSyncCall(sync_call_t _call);
} // namespace win_file_test
