// Whole-file input images, memory output files and the replaceable global file system and
// file writer. Every native binary format of the engine is a sequence of the stream items
// read and written here: single bytes, 4-byte-aligned 32-bit values, strings and nested blocks.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "base/string.h"

// The file exception: the full file name and a message such as "File does not exist!".
class file_error_c : public std::runtime_error
{
public:
    file_error_c(const char* _file_name, const char* _message);
    file_error_c(const file_error_c& _error);
    virtual ~file_error_c();

    const string_c& GetFileName() const { return file_name; }

private:
    string_c file_name;
};

class file_c
{
public:
    file_c() = default;
    explicit file_c(const string_c& _name) : name(_name) {}

    const string_c& GetName() const { return name; }

protected:
    string_c name;
};

// A whole file held in memory. Reads that do not fit read nothing and leave the position
// where it was, except that the length word of a string or block whose body does not fit
// stays consumed.
class ifs_file_c : public file_c
{
public:
    ifs_file_c();
    explicit ifs_file_c(const char* _file_name);
    ifs_file_c(const ifs_file_c& _file);
    ~ifs_file_c();

    ifs_file_c& operator=(const ifs_file_c&) = delete;

    ifs_file_c& operator>>(char& _value);
    ifs_file_c& operator>>(std::uint8_t& _value);
    ifs_file_c& operator>>(std::uint32_t& _value);
    ifs_file_c& operator>>(std::int32_t& _value);
    ifs_file_c& operator>>(float& _value);
    ifs_file_c& operator>>(string_c& _string);
    // Makes _block a view of the next length-prefixed block of this image.
    ifs_file_c& operator>>(ifs_file_c& _block);

    std::uint32_t Seek(int _offset, int _origin);
    const std::uint8_t* GetPosPointer() const;
    const std::uint8_t* PeekByte() const;
    const std::uint8_t* PeekWord() const;
    const std::uint8_t* PeekDword() const;

    const std::uint8_t* GetData() const { return data; }
    std::uint32_t GetPosition() const { return position; }
    std::uint32_t GetSize() const { return size; }
    std::uint32_t GetRemaining() const { return position < size ? size - position : 0; }
    bool IsAtEnd() const { return position >= size; }

private:
    void ReleaseData();

    std::uint8_t* data;
    std::uint32_t position;
    std::uint32_t size;
    bool owns_data;
};

// A growable memory output file. A named one is handed whole to the current file writer
// when it is destroyed; an unnamed one serves to build nested blocks.
class ofs_file_c : public file_c
{
public:
    ofs_file_c();
    explicit ofs_file_c(const char* _file_name);
    ~ofs_file_c() noexcept(false);

    ofs_file_c(const ofs_file_c&) = delete;
    ofs_file_c& operator=(const ofs_file_c&) = delete;

    std::uint32_t Seek(int _offset, int _origin);

    ofs_file_c& operator<<(std::uint8_t _value);
    ofs_file_c& operator<<(char _value);
    ofs_file_c& operator<<(std::uint32_t _value);
    ofs_file_c& operator<<(std::int32_t _value);
    ofs_file_c& operator<<(float _value);
    ofs_file_c& operator<<(const string_c& _string);
    // Writes a nested block: the length word, then the block's bytes.
    ofs_file_c& operator<<(const ofs_file_c& _block);
    void WriteString(const char* _text, std::uint32_t _count);
    void WriteBlock(const void* _bytes, std::uint32_t _count);
    // Raw bytes at the position, no length word and no alignment; the codecs use it.
    void WriteBytes(const void* _bytes, std::uint32_t _count);

    const std::uint8_t* GetData() const { return data; }
    std::uint32_t GetPosition() const { return position; }
    std::uint32_t GetSize() const { return size; }
    std::uint32_t GetCapacity() const { return capacity; }

private:
    void Grow(std::uint32_t _target);
    bool IsOwnBlock(const void* _bytes) const;

    std::uint8_t* data;
    std::uint32_t position;
    std::uint32_t size;
    std::uint32_t capacity;
};

// The current file system loads whole input files. Constructing one makes it current;
// destroying it makes the previous one current again.
class file_system_c
{
public:
    file_system_c();
    virtual ~file_system_c();
    virtual std::uint32_t FileSize(const char* _name) = 0;
    virtual std::uint32_t ReadFile(const char* _name, void* _buffer, std::uint32_t _buffer_size) = 0;

    static file_system_c* GetCurrent();

private:
    file_system_c* previous;
};

// The current file writer receives every named output file when it closes.
class file_writer_c
{
public:
    file_writer_c();
    virtual ~file_writer_c();
    virtual void WriteFile(const char* _name, const void* _data, std::uint32_t _size) = 0;

    static file_writer_c* GetCurrent();

private:
    file_writer_c* previous;
};

class disk_file_system_c : public file_system_c
{
public:
    std::uint32_t FileSize(const char* _name) override;
    std::uint32_t ReadFile(const char* _name, void* _buffer, std::uint32_t _buffer_size) override;
};

class disk_file_writer_c : public file_writer_c
{
public:
    void WriteFile(const char* _name, const void* _data, std::uint32_t _size) override;
};

// Reading handle of the disk file system; every failure throws file_error_c naming the file.
class file_handle_c
{
public:
    file_handle_c() : handle(-1) {}
    ~file_handle_c();

    void Open(const char* _name);
    void Attach(const char* _name, int _handle);
    std::uint32_t Read(void* _buffer, std::uint32_t _count);
    std::uint32_t Seek(long _offset, int _origin);
    void Close();
    bool IsOpen() const { return handle != -1; }

private:
    string_c name;
    int handle;
};

// Writing handle of the disk file writer.
class output_file_c
{
public:
    output_file_c() : handle(-1) {}
    ~output_file_c();

    void Create(const char* _name);
    void Write(const void* _data, std::uint32_t _count);
    void Close();

private:
    string_c name;
    int handle;
};
