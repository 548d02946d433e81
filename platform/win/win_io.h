// The runtime library's low-level file functions as the file shell knows them, over POSIX.
// Names arrive in the shell's Windows form (backslashes, any letter case); they are turned
// into POSIX paths here, and a path component that does not exist with its exact case is
// looked up case-insensitively in its directory. Failures return -1 and set errno to the
// same codes (ENOENT, EACCES, EMFILE, EBADF, EINVAL, ENOSPC) as the originals.
#pragma once

#include <string>

// Open flags. Binary and sequential access mean nothing on this platform.
constexpr int _O_RDONLY = 0x0000;
constexpr int _O_WRONLY = 0x0001;
constexpr int _O_RDWR = 0x0002;
constexpr int _O_APPEND = 0x0008;
constexpr int _O_CREAT = 0x0100;
constexpr int _O_TRUNC = 0x0200;
constexpr int _O_EXCL = 0x0400;
constexpr int _O_BINARY = 0;
constexpr int _O_SEQUENTIAL = 0;

// Permission mode of a created file.
constexpr int _S_IREAD = 0x0100;
constexpr int _S_IWRITE = 0x0080;

int _open(const char* _name, int _flags, int _mode = 0);
// Reads up to _count bytes; fewer only at the end of the file. _count is at most INT_MAX.
int _read(int _handle, void* _buffer, unsigned _count);
// Writes _count bytes, or fails; _count is at most INT_MAX.
int _write(int _handle, const void* _buffer, unsigned _count);
long _lseek(int _handle, long _offset, int _origin);
int _close(int _handle);

// The POSIX path that _open would use for a Windows-form name: backslashes become slashes and
// each component that does not exist with its exact case is replaced by an entry of its
// directory whose name matches without regard to case. A final component that does not
// exist in any case is kept as given (a file about to be created).
std::string ResolveDiskPath(const char* _name);
