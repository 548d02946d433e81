// The engine's own byte string and its multibyte sibling, plus the named-list exception.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>

class string_c
{
public:
    string_c();
    string_c(const char* _text);
    string_c(const string_c& _string);
    string_c(const std::string& _string);
    explicit string_c(int _value);
    explicit string_c(unsigned _value);
    ~string_c();

    // printf-style construction; the result is cut at 1023 characters.
    static string_c Format(const char* _format, ...) __attribute__((format(printf, 1, 2)));

    const char* c_str() const { return data; }
    std::uint32_t GetLength() const { return length; }
    std::uint32_t GetCapacity() const { return capacity; }
    bool IsEmpty() const { return length == 0; }

    char* At(int _position);
    const char* At(int _position) const;

    bool operator==(const string_c& _string) const;
    bool operator==(const char* _text) const { return Equals(_text); }
    bool operator!=(const string_c& _string) const { return !(*this == _string); }
    bool operator!=(const char* _text) const { return NotEquals(_text); }
    bool Equals(const char* _text) const;
    bool NotEquals(const char* _text) const;

    void Clear();
    void Erase(int _position, std::uint32_t _count);
    void Truncate(int _position);

    int Find(char _c) const;
    int FindFrom(char _c, int _start) const;

    string_c SubString(int _position, std::uint32_t _count) const;
    string_c Left(std::uint32_t _count) const;

    string_c& operator=(const string_c& _string);
    string_c& operator=(const char* _text);
    string_c& operator=(char _c);

    string_c& operator+=(const string_c& _string);
    string_c& operator+=(const char* _text);
    string_c& operator+=(char _c);
    string_c& operator+=(unsigned _value);

    string_c operator+(const string_c& _string) const;
    string_c operator+(const char* _text) const;
    string_c operator+(char _c) const;

    void Insert(int _position, const char* _text);
    void Insert(int _position, char _c);

private:
    void Assign(const char* _text, std::uint32_t _count);
    void Append(const char* _text, std::uint32_t _count);
    void InsertChars(int _position, const char* _text, std::uint32_t _count);
    // Resolves a position that may count from the end; the result may still be negative.
    int Resolve(int _position) const
    {
        return _position < 0 ? static_cast<int>(length) + _position : _position;
    }
    bool OwnsBlock() const;

    char* data;
    std::uint32_t length;
    std::uint32_t capacity;
};

std::istream& operator>>(std::istream& _stream, string_c& _string);
std::ostream& operator<<(std::ostream& _stream, const string_c& _string);

// A string over a multibyte character set, indexed by characters rather than bytes.
// This platform has no double-byte code page, so every byte is one character; the
// walking code still goes through the lead-byte test so that the shape stays general.
class mb_string_c
{
public:
    mb_string_c();
    mb_string_c(const mb_string_c& _string);
    mb_string_c(const string_c& _string);
    mb_string_c(const char* _text);
    ~mb_string_c();

    const char* c_str() const { return data; }
    std::uint32_t GetCount() const { return count; }
    std::uint32_t GetBytes() const { return bytes; }
    std::uint32_t GetCapacity() const { return capacity; }

    // Pointer to the character at a character index; negative counts from the end,
    // an index at or past the count gives the terminating NUL.
    const char* At(int _index) const;

    void Erase(int _index, std::uint32_t _count);
    void Truncate(int _index);
    int Find(unsigned _code) const;

    mb_string_c& operator=(const mb_string_c& _string);
    mb_string_c& operator=(const char* _text);
    mb_string_c& operator+=(unsigned _code);
    void Insert(int _index, unsigned _code);

private:
    void Assign(const char* _text, std::uint32_t _bytes);
    void InsertBytes(std::uint32_t _offset, const char* _bytes, std::uint32_t _count);
    std::uint32_t ByteOffset(std::uint32_t _index) const;
    static std::uint32_t CountChars(const char* _text, std::uint32_t _bytes);
    static std::uint32_t EncodeChar(unsigned _code, char* _out);
    bool OwnsBlock() const;

    char* data;
    std::uint32_t count;
    std::uint32_t bytes;
    std::uint32_t capacity;
};

// Thrown when a named list has no item of the requested name.
class list_error_c : public std::runtime_error
{
public:
    list_error_c(const char* _name, const char* _message);
    list_error_c(const list_error_c& _error);
    virtual ~list_error_c();

    const string_c& GetItemName() const { return name; }

private:
    string_c name;
};
