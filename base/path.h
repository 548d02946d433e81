// The file shell's current directory, directory scopes, path folding and text-file streams.
// Names met inside a data file resolve against that file's directory while its reader's
// directory_cache_c lives.
#pragma once

#include <istream>
#include <streambuf>

#include "base/string.h"

class ifs_file_c;

// Joins a name to the current directory and folds ".", "..", "..." and doubled backslashes.
// A name from the Linux side ("/tmp/x") has its slashes turned into backslashes first, so a
// leading backslash marks it absolute.
string_c MakeFullPath(const char* _name);

// Everything up to and including the last backslash; else up to the first drive colon; else "".
string_c ExtractDirectory(const char* _path);

// The file name of _path: what follows its last backslash (only the backslash separates folders),
// and with _and_extension also without its extension (from the last dot of that name on). Scenes
// and objects are named after their files this way, and referenced files are opened by bare name.
// A null path gives "".
string_c StripPath(const char* _path, bool _and_extension = false);

// The file shell's current directory (empty, or ending with a backslash).
const string_c& GetCurrentDirectory();

class directory_cache_c
{
public:
    directory_cache_c();
    explicit directory_cache_c(const string_c& _path);
    ~directory_cache_c() noexcept(false);

    directory_cache_c(const directory_cache_c&) = delete;
    directory_cache_c& operator=(const directory_cache_c&) = delete;

private:
    directory_cache_c* next;
    string_c saved_directory;
};

// An input stream over a whole text file with every NUL and carriage-return byte left out.
class text_file_stream_c : public std::istream
{
public:
    explicit text_file_stream_c(const char* _file_name);
    explicit text_file_stream_c(const ifs_file_c& _file);
    ~text_file_stream_c();

private:
    void Load(const ifs_file_c& _file);

    struct text_buffer_c : std::streambuf
    {
        void Set(char* _begin, char* _end) { setg(_begin, _begin, _end); }
    };

    text_buffer_c buffer;
    char* text;
};

// Reads one line of at most 1023 characters up to the delimiter (consumed, not stored).
// A failed read, or a line too long for the buffer, leaves the target empty.
std::istream& GetLine(std::istream& _stream, string_c& _target, char _delimiter = '\n');
