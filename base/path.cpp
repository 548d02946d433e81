#include "base/path.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/file_shell.h"

namespace
{
// The innermost live directory scope.
directory_cache_c* g_directory_stack = nullptr;

// Goes up one directory from a folded result, which is empty or ends with a backslash or a
// drive colon. Going up from nothing, or from a result that already climbs (ends with ".."),
// climbs further; a root stays the root.
void GoUp(std::string& _result)
{
    if (_result.empty())
    {
        _result = "..\\";
        return;
    }
    std::size_t end = _result.back() == '\\' ? _result.size() - 1 : _result.size();
    std::size_t start = _result.find_last_of("\\:", end == 0 ? std::string::npos : end - 1);
    start = (start == std::string::npos || end == 0) ? 0 : start + 1;
    if (end < start)
        end = start;
    std::string component = _result.substr(start, end - start);
    if (component.empty())
        return;
    if (component == "..")
    {
        _result += "..\\";
        return;
    }
    _result.resize(start);
}

// Folds a name into the result: an absolute name replaces it, leading dot runs climb.
void NormalizePath(std::string& _result, const std::string& _name)
{
    if (_name.empty())
        return;
    if (_name[0] == '\\' || _name.find(':') != std::string::npos)
    {
        _result = _name;
        return;
    }
    std::size_t at = 0;
    while (at < _name.size() && _name[at] == '.')
    {
        ++at;
        while (at < _name.size() && _name[at] == '.')
        {
            GoUp(_result);
            ++at;
        }
        if (at == _name.size())
            break;
        if (_name[at] != '\\')
            throw file_error_c(_name.c_str(), "Invalid path!");
        while (at < _name.size() && _name[at] == '\\')
            ++at;
    }
    _result.append(_name, at, std::string::npos);
}
} // namespace

string_c MakeFullPath(const char* _name)
{
    // Names from the Linux side use slashes; the shell works on backslashes throughout.
    std::string name = _name ? _name : "";
    for (char& c : name)
        if (c == '/')
            c = '\\';

    std::string result = CurrentDirectory().c_str();
    NormalizePath(result, name);

    std::string collapsed;
    collapsed.reserve(result.size());
    for (char c : result)
        if (c != '\\' || collapsed.empty() || collapsed.back() != '\\')
            collapsed += c;
    return string_c(collapsed);
}

string_c ExtractDirectory(const char* _path)
{
    if (!_path)
        return string_c();
    const char* backslash = std::strrchr(_path, '\\');
    if (backslash)
        return string_c(std::string(_path, static_cast<std::size_t>(backslash - _path) + 1));
    const char* colon = std::strchr(_path, ':');
    if (colon)
        return string_c(std::string(_path, static_cast<std::size_t>(colon - _path) + 1));
    return string_c();
}

string_c StripPath(const char* _path, bool _and_extension)
{
    std::string_view name = _path ? _path : "";
    const std::size_t backslash = name.rfind('\\');
    if (backslash != std::string_view::npos)
        name.remove_prefix(backslash + 1);
    if (_and_extension)
        name = name.substr(0, name.rfind('.'));
    return string_c(std::string(name));
}

const string_c& GetCurrentDirectory()
{
    return CurrentDirectory();
}

// ---------------------------------------------------------------------------------------------
// directory_cache_c

directory_cache_c::directory_cache_c() : next(g_directory_stack), saved_directory(CurrentDirectory())
{
    g_directory_stack = this;
    CurrentDirectory().Clear();
}

directory_cache_c::directory_cache_c(const string_c& _path)
    : next(g_directory_stack), saved_directory(CurrentDirectory())
{
    g_directory_stack = this;
    if (!_path.IsEmpty())
        CurrentDirectory() = ExtractDirectory(_path.c_str());
}

directory_cache_c::~directory_cache_c() noexcept(false)
{
    if (g_directory_stack != this)
    {
        // Leave no dangling link behind: the scope just inside this one takes over its place
        // and will restore the directory that was current before this one.
        for (directory_cache_c* scope = g_directory_stack; scope; scope = scope->next)
            if (scope->next == this)
            {
                scope->next = next;
                scope->saved_directory = saved_directory;
                break;
            }
        throw std::logic_error("directory_cache_c::~directory_cache_c()");
    }
    g_directory_stack = next;
    CurrentDirectory() = saved_directory;
}

// ---------------------------------------------------------------------------------------------
// text_file_stream_c

text_file_stream_c::text_file_stream_c(const char* _file_name) : std::istream(nullptr), text(nullptr)
{
    ifs_file_c file(_file_name);
    Load(file);
}

text_file_stream_c::text_file_stream_c(const ifs_file_c& _file) : std::istream(nullptr), text(nullptr)
{
    Load(_file);
}

text_file_stream_c::~text_file_stream_c()
{
    delete[] text;
}

void text_file_stream_c::Load(const ifs_file_c& _file)
{
    const std::uint8_t* bytes = _file.GetData();
    std::uint32_t count = bytes ? _file.GetSize() : 0;
    text = new char[static_cast<std::size_t>(count) + 1];
    std::size_t length = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (bytes[i] != 0 && bytes[i] != 13)
            text[length++] = static_cast<char>(bytes[i]);
    text[length] = 0;
    buffer.Set(text, text + length);
    // Attaching the buffer clears the bad state that the null buffer of construction set.
    rdbuf(&buffer);
}

std::istream& GetLine(std::istream& _stream, string_c& _target, char _delimiter)
{
    char line[1024];
    line[0] = 0;
    _stream.getline(line, sizeof(line), _delimiter);
    if (_stream.fail() || _stream.bad())
        _target.Clear();
    else
        _target = line;
    return _stream;
}
