/*
 * The file is opened with O_NONBLOCK, judged by fstat on the open descriptor, and then set back to
 * blocking, so the check and later reads concern the same file even if the name is replaced
 * meanwhile.
 */
#include "platform/win/win_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenWithoutWaiting(const char* _path, int _flags, mode_t _mode)
{
    const int descriptor = open(_path, _flags | O_NONBLOCK | O_CLOEXEC, _mode);
    if (descriptor < 0)
        return -1;
    struct stat info
    {
    };
    const bool writing_only = (_flags & O_ACCMODE) == O_WRONLY;
    int refusal = 0;
    if (fstat(descriptor, &info) != 0)
        refusal = errno;
    else if (S_ISDIR(info.st_mode))
        refusal = EISDIR;
    else if (!S_ISREG(info.st_mode) && !(writing_only && S_ISCHR(info.st_mode)))
        refusal = ENXIO;
    // From here on reads and writes wait as they do on any file.
    if (refusal == 0 && (_flags & O_NONBLOCK) == 0)
    {
        const int status = fcntl(descriptor, F_GETFL);
        if (status < 0 || fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0)
            refusal = errno;
    }
    if (refusal != 0)
    {
        // close may change errno, so the reason waits in refusal and is put back afterwards.
        close(descriptor);
        errno = refusal;
        return -1;
    }
    return descriptor;
}
