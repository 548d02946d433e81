#include "platform/win/win_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/win/win_io.h"
#include "platform/win/win_open.h"

namespace
{
std::function<void(const std::string&)>& SyncObserver()
{
    static std::function<void(const std::string&)> observer;
    return observer;
}

win_file_test::sync_call_t sync_call = fsync;

// Flushes a file's or a folder's contents to the disk.
bool Sync(const std::string& _path, bool _folder)
{
    // A FIFO moved in place of a file is refused rather than waited on.
    const int descriptor = _folder ? open(_path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY)
                                   : OpenWithoutWaiting(_path.c_str(), O_RDONLY);
    if (descriptor < 0)
        return false;
    if (SyncObserver())
        SyncObserver()(_path);
    const bool synced = sync_call(descriptor) == 0;
    close(descriptor);
    return synced;
}
} // namespace

BOOL MoveFileExA(const char* _existing, const char* _new_name, DWORD _flags)
{
    if (!_existing || !_new_name)
        return FALSE;
    std::string from = ResolveDiskPath(_existing);
    std::string to = ResolveDiskPath(_new_name);
    struct stat status;
    if ((_flags & MOVEFILE_REPLACE_EXISTING) == 0 && lstat(to.c_str(), &status) == 0)
        return FALSE;
    const bool write_through = (_flags & MOVEFILE_WRITE_THROUGH) != 0;
    // The contents first: a rename that reached the disk before them could leave an empty file
    // under the new name.
    if (write_through && lstat(from.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && !Sync(from, false))
        return FALSE;
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return FALSE;
    if (!write_through)
        return TRUE;
    // Then the folder, which holds the rename itself.
    std::string folder = std::filesystem::path(to).parent_path().string();
    return Sync(folder.empty() ? "." : folder, true) ? TRUE : FALSE;
}

namespace win_file_test
{
void SetSyncObserver(std::function<void(const std::string&)> _observer)
{
    SyncObserver() = std::move(_observer);
}

void SetSyncCall(sync_call_t _call)
{
    sync_call = _call != nullptr ? _call : fsync;
}
} // namespace win_file_test

BOOL DeleteFileA(const char* _name)
{
    if (!_name)
        return FALSE;
    return unlink(ResolveDiskPath(_name).c_str()) == 0 ? TRUE : FALSE;
}
