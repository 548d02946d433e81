#include "platform/win/win_crt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <stdio.h>
#include <string>

#include "platform/win/win_io.h"
#include "platform/win/win_open.h"

namespace
{
// Each thread has its own sequence, starting as if seeded with 1, as in the original runtime.
thread_local unsigned long random_state = 1;
} // namespace

namespace win
{
int rand()
{
    random_state = (random_state * 214013ul + 2531011ul) & 0xFFFFFFFFul;
    return static_cast<int>((random_state >> 16) & 0x7FFF);
}

void srand(unsigned _seed)
{
    random_state = _seed;
}

void UseClassicNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}
} // namespace win

namespace
{
// A text-mode read over a binary stream: a CR that comes right before an LF is dropped.
struct text_reader_c
{
    std::FILE* file = nullptr;
    // A CR read at the end of the last chunk, not yet known to come before an LF.
    bool pending_cr = false;
};

ssize_t TextRead(void* _cookie, char* _buffer, size_t _size)
{
    auto* reader = static_cast<text_reader_c*>(_cookie);
    size_t out = 0;
    while (out < _size)
    {
        int c = std::fgetc(reader->file);
        if (c == EOF)
        {
            if (reader->pending_cr)
            {
                reader->pending_cr = false;
                _buffer[out++] = '\r';
                continue;
            }
            break;
        }
        if (reader->pending_cr)
        {
            reader->pending_cr = false;
            if (c != '\n')
            {
                _buffer[out++] = '\r';
                if (out == _size)
                {
                    std::ungetc(c, reader->file);
                    break;
                }
            }
        }
        if (c == '\r')
        {
            reader->pending_cr = true;
            continue;
        }
        _buffer[out++] = static_cast<char>(c);
    }
    if (out == 0 && std::ferror(reader->file))
        return -1;
    return static_cast<ssize_t>(out);
}

int TextSeek(void* _cookie, off64_t* _offset, int _whence)
{
    // Offsets of a filtered stream do not match the file's; only the rewind is meaningful.
    auto* reader = static_cast<text_reader_c*>(_cookie);
    if (*_offset != 0 || _whence != SEEK_SET)
    {
        errno = EINVAL;
        return -1;
    }
    if (std::fseek(reader->file, 0, SEEK_SET) != 0)
        return -1;
    reader->pending_cr = false;
    return 0;
}

int TextClose(void* _cookie)
{
    auto* reader = static_cast<text_reader_c*>(_cookie);
    int result = std::fclose(reader->file);
    delete reader;
    return result;
}

// The C library's fopen, but through the platform's one way of opening a file, so that a FIFO or
// device in place of a file of the game is refused (EACCES, as the runtime refuses a folder) and
// never waited on.
std::FILE* OpenStream(const std::string& _path, const std::string& _mode)
{
    int flags = 0;
    switch (_mode.empty() ? 0 : _mode[0])
    {
    case 'r':
        flags = O_RDONLY;
        break;
    case 'w':
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_WRONLY | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    if (_mode.find('+') != std::string::npos)
        flags = (flags & ~O_ACCMODE) | O_RDWR;
    if (_mode.find('x') != std::string::npos)
        flags |= O_EXCL;
    const int descriptor = OpenWithoutWaiting(_path.c_str(), flags, 0666);
    if (descriptor < 0)
    {
        if (errno == EISDIR || errno == ENXIO)
            errno = EACCES;
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, _mode.c_str());
    if (!file)
    {
        const int error = errno;
        close(descriptor);
        errno = error;
    }
    return file;
}

locale_t ClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return classic;
}
} // namespace

namespace win
{
std::FILE* fopen(const char* _name, const char* _mode)
{
    if (!_name || !_mode)
    {
        errno = EINVAL;
        return nullptr;
    }
    // The C library knows no "t"; "b" means nothing to it either.
    std::string mode;
    bool text = true;
    for (const char* m = _mode; *m; ++m)
    {
        if (*m == 't')
            continue;
        if (*m == 'b')
            text = false;
        mode += *m;
    }
    const bool reading_only = !mode.empty() && mode[0] == 'r' && mode.find('+') == std::string::npos;
    std::FILE* file = OpenStream(ResolveDiskPath(_name), mode);
    if (!file || !text || !reading_only)
        return file;

    auto* reader = new text_reader_c;
    reader->file = file;
    cookie_io_functions_t functions{};
    functions.read = TextRead;
    functions.seek = TextSeek;
    functions.close = TextClose;
    std::FILE* stream = fopencookie(reader, "r", functions);
    if (!stream)
    {
        std::fclose(file);
        delete reader;
    }
    return stream;
}

int atoi(const char* _text)
{
    // As the runtime does: the integer part of the leading number, 0 when there is none;
    // beyond the range of int the value saturates.
    long value = strtol_l(_text, nullptr, 10, ClassicLocale());
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double atof(const char* _text)
{
    return strtod_l(_text, nullptr, ClassicLocale());
}
} // namespace win
