/*
 * Implements two growable NUL-terminated strings, one indexed by byte and one by character, and an
 * exception that carries an item name. Both strings start on a static empty buffer with capacity 0
 * and move to a heap block when they first need room; OwnsBlock tells the two states apart by
 * address, which decides whether the buffer may be written or deleted. Replacing text goes through
 * Assign, adding to it through InsertChars or InsertBytes. A failed block allocation does not
 * throw: Assign leaves the string empty, an insertion leaves it unchanged. Comparing and searching
 * ignore letter case.
 */
#include "base/string.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <istream>
#include <new>
#include <ostream>

#include "platform/win/win_string.h"

namespace
{
// Every empty string points here until it needs a block of its own, so that making empty
// strings never allocates.
char g_empty_string[1] = {0};
// mb_string_c has an empty buffer of its own, because each class's OwnsBlock compares data with
// one particular address; starting from the other buffer would get static memory deleted.
char g_empty_mb_string[1] = {0};

const char* NotNull(const char* _text)
{
    return _text ? _text : "";
}

std::uint32_t TextLength(const char* _text)
{
    return _text ? static_cast<std::uint32_t>(std::strlen(_text)) : 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// string_c

string_c::string_c() : data(g_empty_string), length(0), capacity(0) {}

string_c::string_c(const char* _text) : string_c()
{
    // A null text comes with a count of 0, and Assign then returns without reading it. The default
    // constructor has to run first, as Assign looks at data, length and capacity.
    Assign(_text, TextLength(_text));
}

string_c::string_c(const string_c& _string) : string_c()
{
    // Copies the text but not the spare room: a source of length 3 and capacity 20 gives a copy of
    // capacity 3.
    Assign(_string.data, _string.length);
}

string_c::string_c(const std::string& _string) : string_c()
{
    // Uses size() rather than strlen, so a NUL inside the std::string is copied and counted in
    // length.
    Assign(_string.data(), static_cast<std::uint32_t>(_string.size()));
}

string_c::string_c(int _value) : string_c()
{
    // The longest result, -2147483648, takes 11 characters and a NUL.
    char buffer[16];
    int n = std::snprintf(buffer, sizeof(buffer), "%d", _value);
    Assign(buffer, static_cast<std::uint32_t>(n));
}

string_c::string_c(unsigned _value) : string_c()
{
    char buffer[16];
    int n = std::snprintf(buffer, sizeof(buffer), "%u", _value);
    Assign(buffer, static_cast<std::uint32_t>(n));
}

string_c::~string_c()
{
    if (OwnsBlock())
        delete[] data;
}

string_c string_c::Format(const char* _format, ...)
{
    string_c result;
    if (!_format || !*_format)
        return result;
    char buffer[1024];
    va_list args;
    va_start(args, _format);
    int n = std::vsnprintf(buffer, sizeof(buffer), _format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had: 2000 characters give n = 2000
    // with 1023 of them in the buffer. A negative n is a formatting error and 0 an empty result;
    // both return an empty string.
    if (n < 1)
        return result;
    // Over-long output is cut at the buffer, never written past it.
    std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(n), sizeof(buffer) - 1);
    result.Assign(buffer, count);
    return result;
}

bool string_c::OwnsBlock() const
{
    return data != g_empty_string;
}

// Replaces the text with _count bytes of _text, which may point into this string's own block. A
// text too long for the block gets a new one of exactly _count + 1 bytes, filled before the old
// one is deleted; a shorter text reuses the block and keeps its capacity. Capacity leaves out the
// NUL, hence the + 1.
void string_c::Assign(const char* _text, std::uint32_t _count)
{
    if (_text == data && _count == length)
        return;
    if (std::max(length, _count) > capacity)
    {
        char* block = new (std::nothrow) char[static_cast<std::size_t>(_count) + 1];
        if (!block)
        {
            // Out of memory: the old block stays owned, with its capacity, but the string now
            // reads as empty.
            if (OwnsBlock())
                data[0] = 0;
            length = 0;
            return;
        }
        std::memcpy(block, _text, _count);
        block[_count] = 0;
        if (OwnsBlock())
            delete[] data;
        data = block;
        capacity = _count;
        length = _count;
        return;
    }
    // Returning here keeps the terminator below from being written into the shared empty buffer.
    if (_count == 0)
    {
        if (OwnsBlock())
            data[0] = 0;
        length = 0;
        return;
    }
    // The ranges may overlap: assigning "hello" its own text from offset 2 moves the 3 bytes "llo"
    // to the front of the same block.
    std::memmove(data, _text, _count);
    data[_count] = 0;
    length = _count;
}

void string_c::Append(const char* _text, std::uint32_t _count)
{
    InsertChars(static_cast<int>(length), _text, _count);
}

// Inserts before _position, which may count from the end and is clamped to the text: on "abcd", -1
// inserts before the d, -9 at the front and 9 at the end. A new block takes the larger of twice
// the capacity and the exact need, so that a run of small appends reallocates rarely: from
// capacity 10, a need of 11 gives 20 and a need of 50 gives 50.
void string_c::InsertChars(int _position, const char* _text, std::uint32_t _count)
{
    if (_count == 0)
        return;
    std::uint32_t at =
        static_cast<std::uint32_t>(std::clamp(Resolve(_position), 0, static_cast<int>(length)));
    std::uint32_t needed = length + _count;
    if (needed > capacity)
    {
        std::uint32_t grown = capacity * 2 > needed ? capacity * 2 : needed;
        char* block = new (std::nothrow) char[static_cast<std::size_t>(grown) + 1];
        // Out of memory: the insertion is dropped and the old text stays.
        if (!block)
            return;
        // The inserted text may live inside the old block, so it is copied before that goes.
        std::memcpy(block, data, at);
        std::memcpy(block + at, _text, _count);
        std::memcpy(block + at + _count, data + at, length - at);
        block[needed] = 0;
        if (OwnsBlock())
            delete[] data;
        data = block;
        capacity = grown;
        length = needed;
        return;
    }
    // Enough room: the text may overlap our own characters, so keep a copy while shifting.
    std::string copy(_text, _count);
    // The tail moves without its NUL, which is written again at the new end below.
    std::memmove(data + at + _count, data + at, length - at);
    std::memcpy(data + at, copy.data(), _count);
    length = needed;
    data[length] = 0;
}

char* string_c::At(int _position)
{
    return const_cast<char*>(static_cast<const string_c*>(this)->At(_position));
}

// Out-of-range positions still give a pointer into the buffer: on "abcd", -1 points at the d, -9
// at the a, and 4 or more at the terminating NUL.
const char* string_c::At(int _position) const
{
    int p = Resolve(_position);
    if (p < 0)
        return data;
    if (static_cast<std::uint32_t>(p) >= length)
        return data + length;
    return data + p;
}

// _stricmp ignores letter case, so "Door" equals "DOOR", and it stops at the first NUL without
// consulting the lengths.
bool string_c::operator==(const string_c& _string) const
{
    return _stricmp(data, _string.data) == 0;
}

// A null text compares as an empty one.
bool string_c::Equals(const char* _text) const
{
    return _stricmp(data, NotNull(_text)) == 0;
}

bool string_c::NotEquals(const char* _text) const
{
    return !Equals(_text);
}

// The block and its capacity are kept for the next text.
void string_c::Clear()
{
    if (OwnsBlock())
        data[0] = 0;
    length = 0;
}

void string_c::Erase(int _position, std::uint32_t _count)
{
    int p = Resolve(_position);
    if (_count == 0 || p < 0 || static_cast<std::uint32_t>(p) >= length)
        return;
    std::uint32_t at = static_cast<std::uint32_t>(p);
    // Measuring against length - at, rather than adding _count to at, keeps a huge count from
    // wrapping.
    std::uint32_t n = std::min(_count, length - at);
    // The + 1 takes the NUL along: Erase(1, 2) on "abcdef" moves "def" and its NUL, 4 bytes, to
    // offset 1 and leaves "adef".
    std::memmove(data + at, data + at + n, length - at - n + 1);
    length -= n;
}

// Cuts the text at _position; -1 drops the last character. A position outside the text changes
// nothing, and that test also keeps an empty string from writing into the shared buffer.
void string_c::Truncate(int _position)
{
    int p = Resolve(_position);
    if (p < 0 || static_cast<std::uint32_t>(p) >= length)
        return;
    data[p] = 0;
    length = static_cast<std::uint32_t>(p);
}

int string_c::Find(char _c) const
{
    return FindFrom(_c, 0);
}

// The sign of _start sets the direction: 0 or more searches forward from there, a negative one
// backward from that far before the end. In "abcb", looking for b from 0 gives 1, and from -1
// starts at index 3 and gives 3. The result counts from the front either way, with -1 for not
// found.
int string_c::FindFrom(char _c, int _start) const
{
    if (_c == 0 || length == 0)
        return -1;
    int wanted = AsciiToLower(static_cast<unsigned char>(_c));
    int n = static_cast<int>(length);
    if (_start >= 0)
    {
        for (int i = std::min(_start, n); i < n; ++i)
            if (AsciiToLower(static_cast<unsigned char>(data[i])) == wanted)
                return i;
        return -1;
    }
    // A start before the first character is clamped to 0, so that character is still tested.
    for (int i = std::clamp(n + _start, 0, n); i >= 0; --i)
        if (AsciiToLower(static_cast<unsigned char>(data[i])) == wanted)
            return i;
    return -1;
}

string_c string_c::SubString(int _position, std::uint32_t _count) const
{
    string_c result;
    int p = Resolve(_position);
    if (_count == 0 || p < 0 || static_cast<std::uint32_t>(p) >= length)
        return result;
    // The count is cut at the end of the text: on "abcdef", position -3 with count 2 gives "de",
    // and with count 9 "def".
    result.Assign(data + p, std::min(_count, length - static_cast<std::uint32_t>(p)));
    return result;
}

string_c string_c::Left(std::uint32_t _count) const
{
    string_c result;
    result.Assign(data, std::min(_count, length));
    return result;
}

string_c& string_c::operator=(const string_c& _string)
{
    if (this != &_string)
        Assign(_string.data, _string.length);
    return *this;
}

string_c& string_c::operator=(const char* _text)
{
    // Assigning the string its own c_str() changes nothing, while null empties it.
    if (_text != data)
        Assign(NotNull(_text), TextLength(_text));
    return *this;
}

string_c& string_c::operator=(char _c)
{
    // A lone character has no terminator, so its count is passed and Assign adds the NUL; a NUL
    // character empties the string.
    Assign(&_c, _c ? 1 : 0);
    return *this;
}

string_c& string_c::operator+=(const string_c& _string)
{
    // Appending a string to itself works, as InsertChars copies the added text before it shifts or
    // frees the block.
    Append(_string.data, _string.length);
    return *this;
}

string_c& string_c::operator+=(const char* _text)
{
    Append(NotNull(_text), TextLength(_text));
    return *this;
}

string_c& string_c::operator+=(char _c)
{
    if (_c)
        Append(&_c, 1);
    return *this;
}

string_c& string_c::operator+=(unsigned _value)
{
    char buffer[16];
    int n = std::snprintf(buffer, sizeof(buffer), "%u", _value);
    Append(buffer, static_cast<std::uint32_t>(n));
    return *this;
}

string_c string_c::operator+(const string_c& _string) const
{
    return *this + _string.data;
}

string_c string_c::operator+(const char* _text) const
{
    string_c result;
    std::uint32_t extra = TextLength(_text);
    std::uint32_t total = length + extra;
    if (total == 0)
        return result;
    char* block = new (std::nothrow) char[static_cast<std::size_t>(total) + 1];
    if (!block)
        return result;
    std::memcpy(block, data, length);
    std::memcpy(block + length, NotNull(_text), extra);
    block[total] = 0;
    // The result still points at the shared empty buffer, so it can take over the block with
    // nothing to free. If the allocation failed, the empty result was returned, not the left
    // operand.
    result.data = block;
    result.length = total;
    result.capacity = total;
    return result;
}

string_c string_c::operator+(char _c) const
{
    char text[2] = {_c, 0};
    return *this + text;
}

void string_c::Insert(int _position, const char* _text)
{
    InsertChars(_position, NotNull(_text), TextLength(_text));
}

void string_c::Insert(int _position, char _c)
{
    if (_c)
        InsertChars(_position, &_c, 1);
}

std::istream& operator>>(std::istream& _stream, string_c& _string)
{
    char buffer[1024];
    // Terminated up front, so that a read that stores nothing assigns an empty string.
    buffer[0] = 0;
    // The width limits a word to 1023 characters and the NUL; the rest of a longer word stays in
    // the stream for the next read.
    _stream >> std::setw(sizeof(buffer)) >> buffer;
    _string = buffer;
    return _stream;
}

std::ostream& operator<<(std::ostream& _stream, const string_c& _string)
{
    return _stream << _string.c_str();
}

// ---------------------------------------------------------------------------------------------
// mb_string_c

namespace
{
// No double-byte code page exists on this platform: no byte starts a two-byte character.
bool IsLeadByte(unsigned char)
{
    return false;
}

// A lead byte directly before the NUL counts as one byte, so that a walk cannot step over the
// terminator.
std::uint32_t CharBytes(const char* _at)
{
    return (IsLeadByte(static_cast<unsigned char>(_at[0])) && _at[1]) ? 2 : 1;
}
} // namespace

mb_string_c::mb_string_c() : data(g_empty_mb_string), count(0), bytes(0), capacity(0) {}

mb_string_c::mb_string_c(const mb_string_c& _string) : mb_string_c()
{
    Assign(_string.data, _string.bytes);
}

mb_string_c::mb_string_c(const string_c& _string) : mb_string_c()
{
    Assign(_string.c_str(), _string.GetLength());
}

mb_string_c::mb_string_c(const char* _text) : mb_string_c()
{
    Assign(NotNull(_text), TextLength(_text));
}

mb_string_c::~mb_string_c()
{
    if (OwnsBlock())
        delete[] data;
}

bool mb_string_c::OwnsBlock() const
{
    return data != g_empty_mb_string;
}

std::uint32_t mb_string_c::CountChars(const char* _text, std::uint32_t _bytes)
{
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < _bytes; i += CharBytes(_text + i))
        ++n;
    return n;
}

// Walks from the start, because characters may differ in width, so the cost grows with _index. An
// index past the last character gives the offset of the NUL.
std::uint32_t mb_string_c::ByteOffset(std::uint32_t _index) const
{
    std::uint32_t offset = 0;
    for (std::uint32_t i = 0; i < _index && offset < bytes; ++i)
        offset += CharBytes(data + offset);
    return std::min(offset, bytes);
}

// Writes a two-byte code high byte first, the order in which Find puts it together: 0x8140 becomes
// 0x81, 0x40. Code 0 gives no bytes, so adding it changes nothing. _out needs room for two bytes.
std::uint32_t mb_string_c::EncodeChar(unsigned _code, char* _out)
{
    if (_code == 0)
        return 0;
    if (_code > 255)
    {
        _out[0] = static_cast<char>((_code >> 8) & 0xFF);
        _out[1] = static_cast<char>(_code & 0xFF);
        return 2;
    }
    _out[0] = static_cast<char>(_code);
    return 1;
}

void mb_string_c::Assign(const char* _text, std::uint32_t _bytes)
{
    if (_text == data && _bytes == bytes)
        return;
    if (_bytes > capacity)
    {
        char* block = new (std::nothrow) char[static_cast<std::size_t>(_bytes) + 1];
        if (!block)
        {
            if (OwnsBlock())
                data[0] = 0;
            count = bytes = 0;
            return;
        }
        std::memcpy(block, _text, _bytes);
        block[_bytes] = 0;
        if (OwnsBlock())
            delete[] data;
        data = block;
        capacity = _bytes;
    }
    else if (_bytes > 0)
    {
        std::memmove(data, _text, _bytes);
        data[_bytes] = 0;
    }
    else if (OwnsBlock())
        data[0] = 0;
    bytes = _bytes;
    // Counted from data, since _text may have pointed into the block deleted above.
    count = CountChars(data, bytes);
}

// _offset must lie on a character boundary no further than bytes, and _bytes outside this string's
// block, because the in-place branch shifts the block before copying from it. The callers keep to
// this by passing the end or a ByteOffset result, and a local array.
void mb_string_c::InsertBytes(std::uint32_t _offset, const char* _bytes, std::uint32_t _count)
{
    if (_count == 0)
        return;
    std::uint32_t needed = bytes + _count;
    if (needed > capacity)
    {
        std::uint32_t grown = capacity * 2 > needed ? capacity * 2 : needed;
        char* block = new (std::nothrow) char[static_cast<std::size_t>(grown) + 1];
        if (!block)
            return;
        std::memcpy(block, data, _offset);
        std::memcpy(block + _offset, _bytes, _count);
        std::memcpy(block + _offset + _count, data + _offset, bytes - _offset);
        if (OwnsBlock())
            delete[] data;
        data = block;
        capacity = grown;
    }
    else
    {
        std::memmove(data + _offset + _count, data + _offset, bytes - _offset);
        std::memcpy(data + _offset, _bytes, _count);
    }
    bytes = needed;
    data[bytes] = 0;
    count = CountChars(data, bytes);
}

const char* mb_string_c::At(int _index) const
{
    int i = _index < 0 ? static_cast<int>(count) + _index : _index;
    if (i < 0)
        i = 0;
    if (static_cast<std::uint32_t>(i) >= count)
        return data + bytes;
    return data + ByteOffset(static_cast<std::uint32_t>(i));
}

void mb_string_c::Erase(int _index, std::uint32_t _count)
{
    int i = _index < 0 ? static_cast<int>(count) + _index : _index;
    if (_count == 0 || i < 0 || static_cast<std::uint32_t>(i) >= count)
        return;
    std::uint32_t from = ByteOffset(static_cast<std::uint32_t>(i));
    // Both ends become byte offsets before anything moves. With six single-byte characters,
    // Erase(-2, 5) has i = 4 and a count cut to 2, giving offsets 4 and 6, so just the NUL moves.
    std::uint32_t to = ByteOffset(static_cast<std::uint32_t>(i) + std::min(_count, count - i));
    std::memmove(data + from, data + to, bytes - to + 1);
    bytes -= to - from;
    count = CountChars(data, bytes);
}

void mb_string_c::Truncate(int _index)
{
    int i = _index < 0 ? static_cast<int>(count) + _index : _index;
    if (i < 0 || static_cast<std::uint32_t>(i) >= count)
        return;
    // Character i starts where the i kept characters end, so the new count is i without a recount.
    bytes = ByteOffset(static_cast<std::uint32_t>(i));
    data[bytes] = 0;
    count = static_cast<std::uint32_t>(i);
}

// Returns a character index, not a byte offset. Single-byte codes match regardless of ASCII case;
// two-byte codes must be equal.
int mb_string_c::Find(unsigned _code) const
{
    if (_code == 0 || count == 0)
        return -1;
    int index = 0;
    for (std::uint32_t offset = 0; offset < bytes; ++index)
    {
        std::uint32_t n = CharBytes(data + offset);
        unsigned code = n == 2 ? (static_cast<unsigned char>(data[offset]) << 8) |
                                     static_cast<unsigned char>(data[offset + 1])
                               : static_cast<unsigned char>(data[offset]);
        bool same =
            code == _code || (code < 256 && _code < 256 &&
                              AsciiToLower(static_cast<int>(code)) == AsciiToLower(static_cast<int>(_code)));
        if (same)
            return index;
        offset += n;
    }
    return -1;
}

mb_string_c& mb_string_c::operator=(const mb_string_c& _string)
{
    if (this != &_string)
        Assign(_string.data, _string.bytes);
    return *this;
}

mb_string_c& mb_string_c::operator=(const char* _text)
{
    if (_text != data)
        Assign(NotNull(_text), TextLength(_text));
    return *this;
}

mb_string_c& mb_string_c::operator+=(unsigned _code)
{
    char encoded[2];
    // Arguments are evaluated before the call, so the array is filled by the time InsertBytes
    // reads it.
    InsertBytes(bytes, encoded, EncodeChar(_code, encoded));
    return *this;
}

void mb_string_c::Insert(int _index, unsigned _code)
{
    int i = _index < 0 ? static_cast<int>(count) + _index : _index;
    // Clamping makes an index past the end append and one too far negative insert at the front.
    i = std::clamp(i, 0, static_cast<int>(count));
    char encoded[2];
    InsertBytes(ByteOffset(static_cast<std::uint32_t>(i)), encoded, EncodeChar(_code, encoded));
}

// ---------------------------------------------------------------------------------------------
// list_error_c

list_error_c::list_error_c(const char* _name, const char* _message)
    : std::runtime_error(NotNull(_message)), name(_name)
{
}

// Copies the item name along with the message, so a handler that catches by value sees both.
list_error_c::list_error_c(const list_error_c& _error) : std::runtime_error(_error), name(_error.name) {}

list_error_c::~list_error_c() = default;
