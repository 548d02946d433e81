// The word-level scanner beneath the LightWave scene readers. A scene file is plain text: a
// command word per line and its values, with a few brace-delimited blocks. The scanner turns the
// loaded file image into white-space separated words and offers typed reads on top of them.
// Every read that finds nothing left throws file_error_c with the scene file's name, so the
// readers only test for the end of the file in their command loops.
#pragma once

#include <cstdint>

#include "base/maths.h"
#include "base/path.h"
#include "base/string.h"

class ifs_file_c;

class lws_token_reader_c
{
public:
    explicit lws_token_reader_c(const ifs_file_c& _file);

    lws_token_reader_c(const lws_token_reader_c&) = delete;
    lws_token_reader_c& operator=(const lws_token_reader_c&) = delete;

    // The next word, at most 1023 characters (a longer word is split there); false at the end.
    bool NextToken(string_c& _token);
    string_c& ReadToken(string_c& _token);
    // The rest of the line from the next non-blank character, at most 1023 characters; line
    // ends count as blanks, so an empty line is passed over.
    string_c& ReadLine(string_c& _line);
    // Everything between the next double quote and the one after it, line ends included.
    string_c& ReadQuoted(string_c& _text);
    // The typed reads take one word each and read a word that does not parse as 0. Numbers
    // beyond their type saturate: an int at INT_MIN or INT_MAX, a float at an infinity, a
    // hexadecimal identifier (negative or wider than 32 bits) at 0xFFFFFFFF.
    int ReadInt();
    float ReadFloat();
    std::uint32_t ReadHex();
    vector3_c ReadVector();
    // Three angles in degrees, in file order, turned into radians.
    vector3_c ReadAngles();
    // Three integers red, green and blue packed as 0x00RRGGBB.
    std::uint32_t ReadColor();

    const string_c& GetFileName() const { return file_name; }

protected:
    [[noreturn]] void ThrowUnexpectedEnd() const;
    // file_error_c with the scene file's name and _message.
    [[noreturn]] void Fail(const char* _message) const;

    text_file_stream_c stream;
    string_c file_name;
};

// A word converted as atof does (0 when it holds no number), narrowed to float; a number beyond
// the float range gives the infinity of its sign.
float LwsWordToFloat(const char* _word);

// Whether the file image begins with "LWSC", a line end (LF or CR LF) and the version digit, and is
// read from its beginning.
bool IsLwsFile(const ifs_file_c& _file, char _version);

// Scene files write file names with forward slashes; the file shell wants backslashes.
void SlashesToBackslashes(string_c& _text);
// Appends " (n)", as the readers do to tell items of the same name apart.
void AppendNumberSuffix(string_c& _text, unsigned _number);
