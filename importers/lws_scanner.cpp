#include "importers/lws_scanner.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>

#include "base/file.h"

namespace
{
constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
constexpr std::streamsize LINE_LIMIT = 1023;
} // namespace

lws_token_reader_c::lws_token_reader_c(const ifs_file_c& _file) : stream(_file), file_name(_file.GetName()) {}

void lws_token_reader_c::ThrowUnexpectedEnd() const
{
    Fail("Unexpected end of file!");
}

void lws_token_reader_c::Fail(const char* _message) const
{
    throw file_error_c(file_name.c_str(), _message);
}

bool lws_token_reader_c::NextToken(string_c& _token)
{
    // The word extraction keeps at most 1023 characters and leaves the rest of a longer word
    // in the stream. A word that ends exactly at the end of the text raises the end flag but
    // is still a word: only a failed extraction means nothing was left.
    if (stream.fail())
    {
        _token.Clear();
        return false;
    }
    stream >> _token;
    return !stream.fail();
}

string_c& lws_token_reader_c::ReadToken(string_c& _token)
{
    if (!NextToken(_token))
        ThrowUnexpectedEnd();
    return _token;
}

string_c& lws_token_reader_c::ReadLine(string_c& _line)
{
    _line.Clear();
    if (stream.fail())
        ThrowUnexpectedEnd();
    stream >> std::ws;
    char buffer[LINE_LIMIT + 1];
    // get() leaves the line end in the stream and fails when it takes nothing.
    stream.get(buffer, sizeof(buffer), '\n');
    if (stream.fail())
        ThrowUnexpectedEnd();
    _line = buffer;
    return _line;
}

string_c& lws_token_reader_c::ReadQuoted(string_c& _text)
{
    _text.Clear();
    if (stream.fail())
        ThrowUnexpectedEnd();
    stream >> std::ws;
    if (stream.peek() != '"')
        ThrowUnexpectedEnd();
    stream.get();
    for (;;)
    {
        int c = stream.get();
        if (c == std::char_traits<char>::eof())
            ThrowUnexpectedEnd();
        if (c == '"')
            return _text;
        _text += static_cast<char>(c);
    }
}

int lws_token_reader_c::ReadInt()
{
    string_c token;
    ReadToken(token);
    // The leading digits as atoi takes them; a number too large for an int saturates
    // instead of being undefined.
    long value = std::strtol(token.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float lws_token_reader_c::ReadFloat()
{
    string_c token;
    ReadToken(token);
    return LwsWordToFloat(token.c_str());
}

std::uint32_t lws_token_reader_c::ReadHex()
{
    string_c token;
    ReadToken(token);
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(token.c_str(), &end, 16);
    if (end == token.c_str())
        return 0;
    // Identifiers are 32-bit; anything wider saturates.
    if (errno == ERANGE || value > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

vector3_c lws_token_reader_c::ReadVector()
{
    vector3_c v;
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
    return v;
}

vector3_c lws_token_reader_c::ReadAngles()
{
    vector3_c v;
    v.x = static_cast<float>(ReadFloat() * DEGREES_TO_RADIANS);
    v.y = static_cast<float>(ReadFloat() * DEGREES_TO_RADIANS);
    v.z = static_cast<float>(ReadFloat() * DEGREES_TO_RADIANS);
    return v;
}

std::uint32_t lws_token_reader_c::ReadColor()
{
    // Each component keeps its own byte: a value above 255 must not spill into its neighbour.
    std::uint32_t red = static_cast<std::uint32_t>(ReadInt()) & 0xFF;
    std::uint32_t green = static_cast<std::uint32_t>(ReadInt()) & 0xFF;
    std::uint32_t blue = static_cast<std::uint32_t>(ReadInt()) & 0xFF;
    return red << 16 | green << 8 | blue;
}

float LwsWordToFloat(const char* _word)
{
    double value = std::atof(_word);
    // Narrowing a double beyond the float range is undefined; give the infinity that the
    // hardware conversion would.
    if (value > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

void SlashesToBackslashes(string_c& _text)
{
    for (std::uint32_t i = 0; i < _text.GetLength(); ++i)
    {
        char* c = _text.At(static_cast<int>(i));
        if (*c == '/')
            *c = '\\';
    }
}

void AppendNumberSuffix(string_c& _text, unsigned _number)
{
    _text += " (";
    _text += _number;
    _text += ")";
}

bool IsLwsFile(const ifs_file_c& _file, char _version)
{
    const std::uint8_t* data = _file.GetData();
    const std::uint32_t size = _file.GetSize();
    // The scanner reads the whole image from its first byte: a read that starts anywhere else (the
    // next item after a scene already read from this image) is no scene of this kind.
    if (!data || _file.GetPosition() != 0)
        return false;
    if (size >= 6 && std::memcmp(data, "LWSC\n", 5) == 0)
        return data[5] == static_cast<std::uint8_t>(_version);
    return size >= 7 && std::memcmp(data, "LWSC\r\n", 6) == 0 &&
           data[6] == static_cast<std::uint8_t>(_version);
}
