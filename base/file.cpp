#include "base/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "base/file_shell.h"
#include "base/path.h"
#include "platform/win/win_io.h"

namespace
{
// Constant-initialised, so that they are valid before any constructor of this unit runs.
file_system_c* g_file_system = nullptr;
file_writer_c* g_file_writer = nullptr;

std::uint32_t AlignUp(std::uint32_t _position, std::uint32_t _alignment)
{
    // The sum may pass 2^32 near the top of the range; the caller tests the result against
    // a size it can never exceed in that case.
    std::uint64_t aligned =
        (static_cast<std::uint64_t>(_position) + _alignment - 1) & ~std::uint64_t(_alignment - 1);
    return aligned > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(aligned);
}

bool Fits(std::uint32_t _position, std::uint64_t _count, std::uint32_t _size)
{
    return static_cast<std::uint64_t>(_position) + _count <= _size;
}

// Largest count handed to one low-level read or write, which count in int.
constexpr std::uint32_t kMaxTransfer = 1u << 30;

// The position a seek counts from: 0 the start, 1 the position, 2 the end. False for any other
// origin, which leaves the position alone.
bool SeekBase(int _origin, std::uint32_t _position, std::uint32_t _size, std::int64_t& _base)
{
    switch (_origin)
    {
    case 0:
        _base = 0;
        return true;
    case 1:
        _base = _position;
        return true;
    case 2:
        _base = _size;
        return true;
    default:
        return false;
    }
}

// Closes a disk handle and forgets it with its name; it counts as closed even when the close
// fails, and the error then names the file it was.
void CloseHandle(int& _handle, string_c& _name)
{
    if (_handle == -1)
        return;
    string_c closed_name = _name;
    int result = _close(_handle);
    _handle = -1;
    _name.Clear();
    if (result != 0)
        throw file_error_c(closed_name.c_str(), "Invalid file handle!");
}

// The current file system and file writer each head a stack linked through _previous. One that
// is destroyed while current hands over to the one before it; one destroyed out of order is
// unlinked, so that no stored pointer is left dangling.
template <typename entry_t>
void LeaveCurrentStack(entry_t*& _current, entry_t* _leaving, entry_t* entry_t::*_previous)
{
    if (_current == _leaving)
    {
        _current = _leaving->*_previous;
        return;
    }
    for (entry_t* entry = _current; entry; entry = entry->*_previous)
        if (entry->*_previous == _leaving)
        {
            entry->*_previous = _leaving->*_previous;
            break;
        }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// file_error_c

file_error_c::file_error_c(const char* _file_name, const char* _message)
    : std::runtime_error(_message ? _message : ""), file_name(_file_name)
{
}

file_error_c::file_error_c(const file_error_c& _error)
    : std::runtime_error(_error), file_name(_error.file_name)
{
}

file_error_c::~file_error_c() {}

// ---------------------------------------------------------------------------------------------
// ifs_file_c

ifs_file_c::ifs_file_c() : data(nullptr), position(0), size(0), owns_data(false) {}

ifs_file_c::ifs_file_c(const char* _file_name)
    : file_c(MakeFullPath(_file_name)), data(nullptr), position(0), size(0), owns_data(false)
{
    file_system_c* system = file_system_c::GetCurrent();
    if (!system)
        throw file_error_c(name.c_str(), "Could not open file!");
    std::uint32_t file_size = system->FileSize(name.c_str());
    if (file_size == 0)
        return;
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[file_size]);
    std::uint32_t read = system->ReadFile(name.c_str(), block.get(), file_size);
    data = block.release();
    owns_data = true;
    // A file system that delivers fewer bytes than it announced leaves the rest unread,
    // never readable as garbage.
    size = std::min(read, file_size);
}

ifs_file_c::ifs_file_c(const ifs_file_c& _file)
    : file_c(_file), data(nullptr), position(0), size(0), owns_data(false)
{
    if (_file.size == 0 || !_file.data)
        return;
    data = new std::uint8_t[_file.size];
    std::memcpy(data, _file.data, _file.size);
    size = _file.size;
    owns_data = true;
}

ifs_file_c::~ifs_file_c()
{
    ReleaseData();
}

void ifs_file_c::ReleaseData()
{
    if (owns_data)
        delete[] data;
    data = nullptr;
    owns_data = false;
    position = 0;
    size = 0;
}

ifs_file_c& ifs_file_c::operator>>(char& _value)
{
    if (position < size)
        _value = static_cast<char>(data[position++]);
    return *this;
}

ifs_file_c& ifs_file_c::operator>>(std::uint8_t& _value)
{
    if (position < size)
        _value = data[position++];
    return *this;
}

ifs_file_c& ifs_file_c::operator>>(std::uint32_t& _value)
{
    std::uint32_t aligned = AlignUp(position, 4);
    if (!Fits(aligned, 4, size))
        return *this;
    _value = LoadU32Le(data + aligned);
    position = aligned + 4;
    return *this;
}

ifs_file_c& ifs_file_c::operator>>(std::int32_t& _value)
{
    std::uint32_t value = static_cast<std::uint32_t>(_value);
    *this >> value;
    _value = static_cast<std::int32_t>(value);
    return *this;
}

ifs_file_c& ifs_file_c::operator>>(float& _value)
{
    std::uint32_t value;
    std::memcpy(&value, &_value, sizeof(value));
    *this >> value;
    std::memcpy(&_value, &value, sizeof(value));
    return *this;
}

ifs_file_c& ifs_file_c::operator>>(string_c& _string)
{
    std::uint32_t before = position;
    std::uint32_t count = 0;
    *this >> count;
    if (position == before)
        return *this;
    if (count == 0)
    {
        _string.Clear();
        return *this;
    }
    // The NUL after the characters is part of the item, so it must fit as well.
    if (!Fits(position, static_cast<std::uint64_t>(count) + 1, size))
        return *this;
    _string = string_c(std::string(reinterpret_cast<const char*>(data + position), count));
    position += count + 1;
    return *this;
}

ifs_file_c& ifs_file_c::operator>>(ifs_file_c& _block)
{
    // A block cannot be a view of itself.
    if (&_block == this)
        return *this;
    std::uint32_t before = position;
    std::uint32_t count = 0;
    *this >> count;
    if (position == before)
        return *this;
    if (count == 0)
    {
        _block.ReleaseData();
        _block.name = name;
        return *this;
    }
    if (!Fits(position, count, size))
        return *this;
    _block.ReleaseData();
    _block.name = name;
    _block.data = data + position;
    _block.size = count;
    position += count;
    return *this;
}

std::uint32_t ifs_file_c::Seek(int _offset, int _origin)
{
    std::int64_t base;
    if (!SeekBase(_origin, position, size, base))
        return position;
    position = static_cast<std::uint32_t>(std::clamp<std::int64_t>(base + _offset, 0, size));
    return position;
}

const std::uint8_t* ifs_file_c::GetPosPointer() const
{
    return position < size ? data + position : nullptr;
}

const std::uint8_t* ifs_file_c::PeekByte() const
{
    return Fits(position, 1, size) ? data + position : nullptr;
}

const std::uint8_t* ifs_file_c::PeekWord() const
{
    std::uint32_t aligned = AlignUp(position, 2);
    return Fits(aligned, 2, size) ? data + aligned : nullptr;
}

const std::uint8_t* ifs_file_c::PeekDword() const
{
    std::uint32_t aligned = AlignUp(position, 4);
    return Fits(aligned, 4, size) ? data + aligned : nullptr;
}

// ---------------------------------------------------------------------------------------------
// ofs_file_c

ofs_file_c::ofs_file_c() : data(nullptr), position(0), size(0), capacity(0) {}

ofs_file_c::ofs_file_c(const char* _file_name)
    : file_c(MakeFullPath(_file_name)), data(nullptr), position(0), size(0), capacity(0)
{
}

ofs_file_c::~ofs_file_c() noexcept(false)
{
    std::unique_ptr<std::uint8_t[]> block(data);
    data = nullptr;
    if (name.IsEmpty())
        return;
    try
    {
        file_writer_c* writer = file_writer_c::GetCurrent();
        if (!writer)
            throw file_error_c(name.c_str(), "Could not create file!");
        writer->WriteFile(name.c_str(), block.get(), size);
    }
    catch (...)
    {
        // Thrown while another exception unwinds the stack, the error would end the program;
        // the first failure is the one the caller gets to see.
        if (std::uncaught_exceptions() == 0)
            throw;
    }
}

void ofs_file_c::Grow(std::uint32_t _target)
{
    if (_target <= size)
        return;
    if (_target > capacity)
    {
        std::uint64_t grown = capacity == 0 ? 1 : static_cast<std::uint64_t>(capacity) * 2;
        grown = std::min<std::uint64_t>(std::max<std::uint64_t>(grown, _target), 0xFFFFFFFFu);
        std::uint8_t* block = new std::uint8_t[grown];
        if (size > 0)
            std::memcpy(block, data, size);
        std::memset(block + size, 0, grown - size);
        delete[] data;
        data = block;
        capacity = static_cast<std::uint32_t>(grown);
    }
    size = _target;
}

std::uint32_t ofs_file_c::Seek(int _offset, int _origin)
{
    std::int64_t base;
    if (!SeekBase(_origin, position, size, base))
        return position;
    std::int64_t target = base + _offset;
    if (target < 0)
    {
        position = 0;
        return 0;
    }
    if (target > 0xFFFFFFFF)
        throw file_error_c(name.c_str(), "Could not write file!");
    Grow(static_cast<std::uint32_t>(target));
    position = static_cast<std::uint32_t>(target);
    return position;
}

bool ofs_file_c::IsOwnBlock(const void* _bytes) const
{
    const std::uint8_t* source = static_cast<const std::uint8_t*>(_bytes);
    return data && source >= data && source < data + capacity;
}

void ofs_file_c::WriteBytes(const void* _bytes, std::uint32_t _count)
{
    if (_count == 0 || !_bytes)
        return;
    std::uint64_t end = static_cast<std::uint64_t>(position) + _count;
    if (end > 0xFFFFFFFF)
        throw file_error_c(name.c_str(), "Could not write file!");
    // Bytes taken from this file's own block would move when it grows.
    if (IsOwnBlock(_bytes))
    {
        std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(_bytes),
                                       static_cast<const std::uint8_t*>(_bytes) + _count);
        WriteBytes(copy.data(), _count);
        return;
    }
    Grow(static_cast<std::uint32_t>(end));
    std::memcpy(data + position, _bytes, _count);
    position = static_cast<std::uint32_t>(end);
}

ofs_file_c& ofs_file_c::operator<<(std::uint8_t _value)
{
    WriteBytes(&_value, 1);
    return *this;
}

ofs_file_c& ofs_file_c::operator<<(char _value)
{
    WriteBytes(&_value, 1);
    return *this;
}

ofs_file_c& ofs_file_c::operator<<(std::uint32_t _value)
{
    std::uint32_t aligned = AlignUp(position, 4);
    if (static_cast<std::uint64_t>(aligned) + 4 > 0xFFFFFFFF || aligned < position)
        throw file_error_c(name.c_str(), "Could not write file!");
    // Growing to the end first zero-fills the padding in front of the value.
    Grow(aligned + 4);
    StoreU32Le(data + aligned, _value);
    position = aligned + 4;
    return *this;
}

ofs_file_c& ofs_file_c::operator<<(std::int32_t _value)
{
    return *this << static_cast<std::uint32_t>(_value);
}

ofs_file_c& ofs_file_c::operator<<(float _value)
{
    std::uint32_t value;
    std::memcpy(&value, &_value, sizeof(value));
    return *this << value;
}

ofs_file_c& ofs_file_c::operator<<(const string_c& _string)
{
    WriteString(_string.c_str(), _string.GetLength());
    return *this;
}

ofs_file_c& ofs_file_c::operator<<(const ofs_file_c& _block)
{
    WriteBlock(_block.data, _block.size);
    return *this;
}

void ofs_file_c::WriteString(const char* _text, std::uint32_t _count)
{
    if (!_text)
        _count = 0;
    if (_count > 0 && IsOwnBlock(_text))
    {
        std::string copy(_text, _count);
        WriteString(copy.c_str(), _count);
        return;
    }
    *this << _count;
    if (_count == 0)
        return;
    WriteBytes(_text, _count);
    // The terminator is written as such, so a count shorter than the text still ends the item.
    *this << std::uint8_t(0);
}

void ofs_file_c::WriteBlock(const void* _bytes, std::uint32_t _count)
{
    if (!_bytes)
        _count = 0;
    // The length word may grow the file, which would move bytes taken from its own block.
    if (_count > 0 && IsOwnBlock(_bytes))
    {
        std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(_bytes),
                                       static_cast<const std::uint8_t*>(_bytes) + _count);
        WriteBlock(copy.data(), _count);
        return;
    }
    *this << _count;
    WriteBytes(_bytes, _count);
}

// ---------------------------------------------------------------------------------------------
// file_system_c and file_writer_c

file_system_c::file_system_c() : previous(g_file_system)
{
    g_file_system = this;
}

file_system_c::~file_system_c()
{
    LeaveCurrentStack(g_file_system, this, &file_system_c::previous);
}

file_system_c* file_system_c::GetCurrent()
{
    return g_file_system;
}

file_writer_c::file_writer_c() : previous(g_file_writer)
{
    g_file_writer = this;
}

file_writer_c::~file_writer_c()
{
    LeaveCurrentStack(g_file_writer, this, &file_writer_c::previous);
}

file_writer_c* file_writer_c::GetCurrent()
{
    return g_file_writer;
}

// ---------------------------------------------------------------------------------------------
// Disk file system and writer

file_handle_c::~file_handle_c()
{
    try
    {
        Close();
    }
    catch (const file_error_c&)
    {
    }
}

void file_handle_c::Open(const char* _name)
{
    Close();
    int opened = _open(_name, _O_RDONLY | _O_BINARY | _O_SEQUENTIAL);
    if (opened == -1)
    {
        switch (errno)
        {
        case ENOENT:
            throw file_error_c(_name, "File does not exist!");
        case EACCES:
            throw file_error_c(_name, "Access denied!");
        case EMFILE:
            throw file_error_c(_name, "Too many open files!");
        default:
            throw file_error_c(_name, "Could not open file!");
        }
    }
    name = _name;
    handle = opened;
}

void file_handle_c::Attach(const char* _name, int _handle)
{
    if (handle != -1)
        throw file_error_c(_name, "Could not reassign file handle!");
    name = _name;
    handle = _handle;
}

std::uint32_t file_handle_c::Read(void* _buffer, std::uint32_t _count)
{
    if (handle == -1)
        return 0;
    std::uint8_t* bytes = static_cast<std::uint8_t*>(_buffer);
    std::uint32_t total = 0;
    while (total < _count)
    {
        std::uint32_t chunk = std::min(_count - total, kMaxTransfer);
        int read = _read(handle, bytes + total, chunk);
        if (read < 0)
            throw file_error_c(name.c_str(), "Invalid file handle!");
        if (static_cast<std::uint32_t>(read) < chunk)
            throw file_error_c(name.c_str(), "Could not read file!");
        total += chunk;
    }
    return total;
}

std::uint32_t file_handle_c::Seek(long _offset, int _origin)
{
    if (handle == -1)
        return 0;
    long result = _lseek(handle, _offset, _origin);
    if (result == -1)
    {
        switch (errno)
        {
        case EBADF:
            throw file_error_c(name.c_str(), "Invalid file handle!");
        case EINVAL:
            throw file_error_c(name.c_str(), "Invalid function arguments!");
        default:
            throw file_error_c(name.c_str(), "Could not seek file!");
        }
    }
    // Sizes and positions are 32-bit throughout the shell; a larger file is refused rather
    // than read in part.
    if (static_cast<unsigned long>(result) > 0xFFFFFFFFul)
        throw file_error_c(name.c_str(), "File is too large!");
    return static_cast<std::uint32_t>(result);
}

void file_handle_c::Close()
{
    CloseHandle(handle, name);
}

output_file_c::~output_file_c()
{
    try
    {
        Close();
    }
    catch (const file_error_c&)
    {
    }
}

void output_file_c::Create(const char* _name)
{
    Close();
    int opened =
        _open(_name, _O_BINARY | _O_TRUNC | _O_CREAT | _O_SEQUENTIAL | _O_WRONLY, _S_IREAD | _S_IWRITE);
    if (opened == -1)
    {
        switch (errno)
        {
        case ENOENT:
            throw file_error_c(_name, "Invalid path!");
        case EACCES:
            throw file_error_c(_name, "Access denied!");
        case EMFILE:
            throw file_error_c(_name, "Too many open files!");
        default:
            throw file_error_c(_name, "Could not create file!");
        }
    }
    name = _name;
    handle = opened;
}

void output_file_c::Write(const void* _data, std::uint32_t _count)
{
    if (_count == 0)
        return;
    if (handle == -1 || !_data)
        throw file_error_c(name.c_str(), "Invalid file handle!");
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(_data);
    std::uint32_t total = 0;
    while (total < _count)
    {
        std::uint32_t chunk = std::min(_count - total, kMaxTransfer);
        int written = _write(handle, bytes + total, chunk);
        if (written < 0)
        {
            switch (errno)
            {
            case EBADF:
                throw file_error_c(name.c_str(), "Invalid file handle!");
            case ENOSPC:
                throw file_error_c(name.c_str(), "Disk full!");
            default:
                throw file_error_c(name.c_str(), "Could not write file!");
            }
        }
        if (static_cast<std::uint32_t>(written) < chunk)
            throw file_error_c(name.c_str(), "Could not write file!");
        total += chunk;
    }
}

void output_file_c::Close()
{
    CloseHandle(handle, name);
}

std::uint32_t disk_file_system_c::FileSize(const char* _name)
{
    file_handle_c file;
    file.Open(_name);
    std::uint32_t file_size = file.Seek(0, 2);
    file.Close();
    return file_size;
}

std::uint32_t disk_file_system_c::ReadFile(const char* _name, void* _buffer, std::uint32_t _buffer_size)
{
    file_handle_c file;
    file.Open(_name);
    std::uint32_t file_size = file.Seek(0, 2);
    if (_buffer_size < file_size)
        throw file_error_c(_name, "Out of buffer!");
    file.Seek(0, 0);
    file.Read(_buffer, file_size);
    file.Close();
    return file_size;
}

void disk_file_writer_c::WriteFile(const char* _name, const void* _data, std::uint32_t _size)
{
    output_file_c file;
    file.Create(_name);
    file.Write(_data, _size);
    file.Close();
}

// ---------------------------------------------------------------------------------------------
// The file shell's global objects, built before main in this order and destroyed in reverse
// at exit. They live in this one unit so that the order is defined, and in the unit of
// ifs_file_c so that every program that loads a file links them in.

namespace
{
disk_file_system_c g_disk_file_system;
string_c g_current_directory;
disk_file_writer_c g_disk_file_writer;
} // namespace

string_c& CurrentDirectory()
{
    return g_current_directory;
}
