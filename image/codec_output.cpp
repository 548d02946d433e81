// Output for the write callbacks of the C codec libraries, which an exception must never unwind.
#include <cstdio>
#include <exception>
#include <new>

#include "base/file.h"
#include "image/codecs.h"

bool WriteCodecBytes(ofs_file_c& _out, const void* _bytes, std::uint32_t _count, char* _message,
                     std::size_t _message_size)
{
    try
    {
        _out.WriteBytes(_bytes, _count);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        std::snprintf(_message, _message_size, "%s", "Out of memory!");
    }
    catch (const std::exception& _error)
    {
        std::snprintf(_message, _message_size, "%s", _error.what());
    }
    catch (...)
    {
        std::snprintf(_message, _message_size, "%s", "Could not write file!");
    }
    return false;
}
