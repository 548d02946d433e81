#include "platform/win/win_io.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/win_open.h"
#include "platform/win/win_string.h"

namespace
{
std::string Join(const std::string& _directory, const std::string& _name)
{
    if (_directory.empty())
        return _name;
    if (_directory.back() == '/')
        return _directory + _name;
    return _directory + "/" + _name;
}

// The entry of _directory whose name equals _name without regard to case; of several, the
// smallest by byte order, so that the choice does not depend on the directory's order.
bool FindFolded(const std::string& _directory, const std::string& _name, std::string& _found)
{
    DIR* dir = opendir(_directory.empty() ? "." : _directory.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir))
    {
        if (_stricmp(entry->d_name, _name.c_str()) != 0)
            continue;
        if (!found || std::strcmp(entry->d_name, _found.c_str()) < 0)
            _found = entry->d_name;
        found = true;
    }
    closedir(dir);
    return found;
}

// The Windows error codes for causes that POSIX names differently: a file in place of a
// directory is a missing path there, and a directory, a FIFO or device, or a read-only medium is
// access denied.
int WindowsErrno(int _error)
{
    switch (_error)
    {
    case ENOTDIR:
    case ENAMETOOLONG:
        return ENOENT;
    case EISDIR:
    case ENXIO:
    case EPERM:
    case EROFS:
        return EACCES;
    case ENFILE:
        return EMFILE;
    default:
        return _error;
    }
}

// Moves _count bytes with _transfer (read or write), which may move fewer per call: repeats
// through interruptions until all are moved or the transfer moves none (the end of a file).
template <typename byte_t, typename transfer_t>
int TransferAll(int _handle, byte_t* _bytes, unsigned _count, transfer_t _transfer)
{
    if (_count > static_cast<unsigned>(INT_MAX) || (!_bytes && _count > 0))
    {
        errno = EINVAL;
        return -1;
    }
    unsigned total = 0;
    while (total < _count)
    {
        ssize_t n = _transfer(_handle, _bytes + total, _count - total);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            errno = WindowsErrno(errno);
            return -1;
        }
        if (n == 0)
            break;
        total += static_cast<unsigned>(n);
    }
    return static_cast<int>(total);
}
} // namespace

std::string ResolveDiskPath(const char* _name)
{
    std::string path = _name ? _name : "";
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty())
        return path;

    std::string result = path[0] == '/' ? "/" : "";
    // Once a component exists in no case, nothing below it can exist either.
    bool missing = false;
    std::size_t start = 0;
    while (start < path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;

        std::string candidate = Join(result, component);
        if (!missing && component != "." && component != "..")
        {
            struct stat info;
            if (lstat(candidate.c_str(), &info) != 0)
            {
                std::string folded;
                if (FindFolded(result, component, folded))
                    candidate = Join(result, folded);
                else
                    missing = true;
            }
        }
        result = candidate;
    }
    if (path.back() == '/' && (result.empty() || result.back() != '/'))
        result += '/';
    return result;
}

int _open(const char* _name, int _flags, int _mode)
{
    if (!_name)
    {
        errno = EINVAL;
        return -1;
    }
    int flags = O_CLOEXEC;
    switch (_flags & 3)
    {
    case _O_RDONLY:
        flags |= O_RDONLY;
        break;
    case _O_WRONLY:
        flags |= O_WRONLY;
        break;
    case _O_RDWR:
        flags |= O_RDWR;
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    if (_flags & _O_CREAT)
        flags |= O_CREAT;
    if (_flags & _O_TRUNC)
        flags |= O_TRUNC;
    if (_flags & _O_EXCL)
        flags |= O_EXCL;
    if (_flags & _O_APPEND)
        flags |= O_APPEND;
    mode_t mode = 0;
    if (_mode & _S_IREAD)
        mode |= S_IRUSR;
    if (_mode & _S_IWRITE)
        mode |= S_IWUSR;

    std::string path = ResolveDiskPath(_name);
    if (path.empty())
    {
        errno = ENOENT;
        return -1;
    }
    // A folder, FIFO or device is not a file to the shell: it is refused as the runtime refuses a
    // folder.
    int handle = OpenWithoutWaiting(path.c_str(), flags, mode);
    if (handle < 0)
    {
        errno = WindowsErrno(errno);
        return -1;
    }
    return handle;
}

int _read(int _handle, void* _buffer, unsigned _count)
{
    return TransferAll(_handle, static_cast<char*>(_buffer), _count, read);
}

int _write(int _handle, const void* _buffer, unsigned _count)
{
    return TransferAll(_handle, static_cast<const char*>(_buffer), _count, write);
}

long _lseek(int _handle, long _offset, int _origin)
{
    int whence;
    switch (_origin)
    {
    case 0:
        whence = SEEK_SET;
        break;
    case 1:
        whence = SEEK_CUR;
        break;
    case 2:
        whence = SEEK_END;
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    off_t result = lseek(_handle, static_cast<off_t>(_offset), whence);
    if (result < 0)
    {
        errno = WindowsErrno(errno);
        return -1;
    }
    return static_cast<long>(result);
}

int _close(int _handle)
{
    if (close(_handle) != 0 && errno != EINTR)
    {
        // After EINTR the descriptor is released all the same on this platform.
        errno = WindowsErrno(errno);
        return -1;
    }
    return 0;
}
