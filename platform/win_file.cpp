/*
 * Carries out Windows-style rename and delete calls through POSIX, resolving each name to a disk
 * path first.
 */
#include "platform/win_file.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win_io.h"

BOOL MoveFileExA(const char* _existing, const char* _new_name, DWORD _flags)
{
    if (!_existing || !_new_name)
        return FALSE;
    std::string from = ResolveDiskPath(_existing);
    std::string to = ResolveDiskPath(_new_name);
    struct stat status;
    // rename would replace an existing target, so that case is refused beforehand; lstat counts
    // even a dangling symbolic link as existing.
    if ((_flags & MOVEFILE_REPLACE_EXISTING) == 0 && lstat(to.c_str(), &status) == 0)
        return FALSE;
    return std::rename(from.c_str(), to.c_str()) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileA(const char* _name)
{
    if (!_name)
        return FALSE;
    return unlink(ResolveDiskPath(_name).c_str()) == 0 ? TRUE : FALSE;
}
