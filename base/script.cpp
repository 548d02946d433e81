/*
 * Turns script text into records, one logical line at a time. ReadRecord has ReadLine strip
 * comments and join continued lines, then Parse splits the result into plain tokens, the first
 * being the keyword, and name=value parameters. Callers query the record through Find methods,
 * which fall back to null or a default, or Get methods, which throw command_error_c. An #include
 * opens a nested script whose records are handed out before the outer text resumes. Returned text
 * pointers refer to the record's own strings, so they last only until it is parsed again or
 * cleared.
 */
#include "base/script.h"

#include <cmath>
#include <cstdlib>
#include <locale>
#include <new>
#include <sstream>
#include <string>

#include "platform/win/win_string.h"

namespace
{
const char* const g_not_found = "Parameter not found!";

bool IsSpace(char _c)
{
    return _c == ' ' || _c == '\t' || _c == '\r' || _c == '\n';
}

// Unlike IsSpace, leaves out line ends, for scans that must not run into the next line.
bool IsBlank(char _c)
{
    return _c == ' ' || _c == '\t';
}

// A null name never matches, so that an absent alternative name cannot pick up a parameter
// written with an empty name ("=value").
bool NameMatches(const string_c& _name, const char* _wanted)
{
    return _wanted && _name.Equals(_wanted);
}

// Text that does not start with a number gives 0.
float ToFloat(const char* _text)
{
    return static_cast<float>(std::atof(_text));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// command_error_c

command_error_c::command_error_c(const char* _keyword, const char* _parameter, const char* _message)
    : std::runtime_error(_message ? _message : ""), keyword(_keyword), parameter(_parameter)
{
}

command_error_c::command_error_c(const command_error_c& _error)
    : std::runtime_error(_error), keyword(_error.keyword), parameter(_error.parameter)
{
}

command_error_c::~command_error_c() = default;

// ---------------------------------------------------------------------------------------------
// Vector conversions

vector3_c ParseVector(const char* _text)
{
    // The classic locale keeps the decimal point a dot whatever the program's global locale is.
    std::istringstream stream(_text ? _text : "");
    stream.imbue(std::locale::classic());
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // A missing or unreadable component stops the reading and stays 0, as do those after it: "1 2"
    // gives (1, 2, 0).
    stream >> x >> y >> z;
    vector3_c result;
    result.x = x;
    result.y = y;
    result.z = z;
    return result;
}

vector3_c ParseColorVector(const char* _text)
{
    vector3_c result = ParseVector(_text);
    // One component above 1 marks the whole vector as being on the larger scale, and all three are
    // then multiplied by about 1/255. "255 51 0" becomes about (1, 0.2, 0), while "1 0.5 0" is
    // returned as it is.
    if (result.x <= 1.0f && result.y <= 1.0f && result.z <= 1.0f)
        return result;
    const float scale = 0.003921569f;
    result.x *= scale;
    result.y *= scale;
    result.z *= scale;
    return result;
}

// ---------------------------------------------------------------------------------------------
// script_record_c

script_record_c::script_record_c() = default;

script_record_c::script_record_c(const char* _line)
{
    Parse(_line);
}

script_record_c::~script_record_c() = default;

void script_record_c::Clear()
{
    tokens.clear();
    names.clear();
    values.clear();
}

// Quotes, angle brackets and braces may open in the middle of a token and are dropped, so name="a
// b" is one token with the value "a b". Returns the keyword, or null when the text holds no plain
// token.
const char* script_record_c::Parse(const char* _text)
{
    Clear();
    if (!_text)
        return nullptr;
    const char* p = _text;
    std::string token;
    for (;;)
    {
        while (IsSpace(*p))
            ++p;
        if (!*p)
            break;
        token.clear();
        while (*p && !IsSpace(*p))
        {
            if (*p == '"' || *p == '<')
            {
                // A quoted run keeps its blanks; an unterminated one ends with the text.
                const char close = *p == '"' ? '"' : '>';
                ++p;
                while (*p && *p != close)
                    token += *p++;
                if (*p)
                    ++p;
            }
            else if (*p == '{')
            {
                // Inside braces leading white space is dropped and each later run becomes one
                // space, so "{ 1   2 }" yields "1 2 " with a trailing space. Quotes are ordinary
                // characters here.
                ++p;
                while (IsSpace(*p))
                    ++p;
                while (*p && *p != '}')
                {
                    if (IsSpace(*p))
                    {
                        token += ' ';
                        while (IsSpace(*p))
                            ++p;
                    }
                    else
                        token += *p++;
                }
                if (*p)
                    ++p;
            }
            else
                token += *p++;
        }
        // The split is at the first equals sign, so x=1=2 gives x the value "1=2". Quotes are
        // already gone by now, so a quoted "a=b" becomes a parameter too.
        const std::string::size_type equals = token.find('=');
        if (equals != std::string::npos)
        {
            // Names and values grow together; the lookups use one index for both.
            names.emplace_back(token.substr(0, equals));
            values.emplace_back(token.substr(equals + 1));
        }
        else
            tokens.emplace_back(token);
    }
    return GetKeyword();
}

const char* script_record_c::GetKeyword() const
{
    return tokens.empty() ? nullptr : tokens.front().c_str();
}

// Index 0 is the keyword, and parameters are not counted: in "light size=2 red", token 1 is "red".
const char* script_record_c::FindToken(int _index) const
{
    if (_index < 0 || static_cast<std::size_t>(_index) >= tokens.size())
        return nullptr;
    return tokens[static_cast<std::size_t>(_index)].c_str();
}

const char* script_record_c::FindParameter(const char* _name) const
{
    // When a name is repeated, the first occurrence wins.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (NameMatches(names[i], _name))
            return values[i].c_str();
    return nullptr;
}

const char* script_record_c::FindEitherParameter(const char* _name1, const char* _name2) const
{
    // The order in the record decides, not the order of the arguments: for "b=2 a=1", asking for a
    // or b gives "2".
    for (std::size_t i = 0; i < names.size(); ++i)
        if (NameMatches(names[i], _name1) || NameMatches(names[i], _name2))
            return values[i].c_str();
    return nullptr;
}

int script_record_c::FindEitherParameterInt(const char* _name1, const char* _name2, int _default) const
{
    const char* value = FindEitherParameter(_name1, _name2);
    // The default stands in only for an absent parameter; a value that is not a number gives 0.
    return value ? std::atoi(value) : _default;
}

float script_record_c::FindTokenFloat(int _index, float _default) const
{
    const char* token = FindToken(_index);
    return token ? ToFloat(token) : _default;
}

float script_record_c::FindParameterFloat(const char* _name, float _default) const
{
    const char* value = FindParameter(_name);
    return value ? ToFloat(value) : _default;
}

float script_record_c::FindEitherParameterFloat(const char* _name1, const char* _name2, float _default) const
{
    const char* value = FindEitherParameter(_name1, _name2);
    return value ? ToFloat(value) : _default;
}

vector3_c script_record_c::FindTokenVector(int _index, const vector3_c& _default) const
{
    const char* token = FindToken(_index);
    // The Find vector methods apply the colour scaling, while the Get ones return the numbers as
    // written: "255 0 0" gives (1, 0, 0) here and (255, 0, 0) from GetTokenVector. The default is
    // not scaled.
    return token ? ParseColorVector(token) : _default;
}

vector3_c script_record_c::FindParameterVector(const char* _name, const vector3_c& _default) const
{
    const char* value = FindParameter(_name);
    return value ? ParseColorVector(value) : _default;
}

vector3_c script_record_c::FindEitherParameterVector(const char* _name1, const char* _name2,
                                                     const vector3_c& _default) const
{
    const char* value = FindEitherParameter(_name1, _name2);
    return value ? ParseColorVector(value) : _default;
}

const char* script_record_c::GetToken(int _index) const
{
    const char* token = FindToken(_index);
    if (!token)
        throw command_error_c(GetKeyword(), string_c(_index).c_str(), g_not_found);
    return token;
}

const char* script_record_c::GetParameter(const char* _name) const
{
    const char* value = FindParameter(_name);
    if (!value)
        throw command_error_c(GetKeyword(), _name, g_not_found);
    return value;
}

const char* script_record_c::GetEitherParameter(const char* _name1, const char* _name2) const
{
    const char* value = FindEitherParameter(_name1, _name2);
    // The error names both alternatives, as in "a | b"; nulls are replaced because they must not
    // reach %s.
    if (!value)
        throw command_error_c(GetKeyword(),
                              string_c::Format("%s | %s", _name1 ? _name1 : "", _name2 ? _name2 : "").c_str(),
                              g_not_found);
    return value;
}

int script_record_c::GetTokenInt(int _index) const
{
    return std::atoi(GetToken(_index));
}

int script_record_c::GetParameterInt(const char* _name) const
{
    return std::atoi(GetParameter(_name));
}

float script_record_c::GetTokenFloat(int _index) const
{
    return ToFloat(GetToken(_index));
}

float script_record_c::GetParameterFloat(const char* _name) const
{
    return ToFloat(GetParameter(_name));
}

float script_record_c::GetEitherParameterFloat(const char* _name1, const char* _name2) const
{
    return ToFloat(GetEitherParameter(_name1, _name2));
}

vector3_c& script_record_c::GetTokenVector(vector3_c& _out, int _index) const
{
    // GetToken throws before the assignment, so a missing token leaves _out unchanged.
    _out = ParseVector(GetToken(_index));
    return _out;
}

vector3_c& script_record_c::GetParameterVector(vector3_c& _out, const char* _name) const
{
    _out = ParseVector(GetParameter(_name));
    return _out;
}

// ---------------------------------------------------------------------------------------------
// script_c

script_c::script_c(const char* _file_name) : script_c(_file_name, 0) {}

// The cursor and end point into the file member's data, which must stay in place while the script
// is read. An empty file leaves both null, so they compare equal and the first read reports the
// end.
script_c::script_c(const char* _file_name, int _depth)
    : file(_file_name), cursor(nullptr), end(nullptr), nested(nullptr), depth(_depth)
{
    if (file.GetSize() > 0)
    {
        cursor = reinterpret_cast<const char*>(file.GetData());
        end = cursor + file.GetSize();
    }
}

script_c::~script_c()
{
    // Each nested script deletes its own nested one, so the whole include chain is freed.
    delete nested;
}

double script_c::GetProgress() const
{
    const std::uint32_t size = file.GetSize();
    // Avoids dividing by zero. The end of an empty script shows only in the null from ReadRecord.
    if (size == 0)
        return 0.0;
    const char* start = reinterpret_cast<const char*>(file.GetData());
    // Counts this file's bytes alone: a cursor 50 bytes into 200 gives 0.25, however much an
    // include has delivered.
    double progress = static_cast<double>(cursor - start) / static_cast<double>(size);
    // The outer text may be used up while an included script still has records to give; a
    // reader looping while the progress is below 1 must not stop there.
    if (nested && nested->GetProgress() < 1.0 && progress >= 1.0)
        progress = std::nextafter(1.0, 0.0);
    return progress;
}

bool script_c::AtComment(const char* _p) const
{
    // The end is tested before any character is read, because the text is bounded by a pointer and
    // not by a terminator. Quotes are not considered, so a semicolon or double slash starts a
    // comment even within a quoted run.
    if (_p == end)
        return false;
    if (*_p == ';')
        return true;
    return *_p == '/' && _p + 1 != end && _p[1] == '/';
}

// Stops on the line end without consuming it, so callers still see where the line finishes.
const char* script_c::SkipToLineEnd(const char* _p) const
{
    while (!AtLineEnd(_p))
        ++_p;
    return _p;
}

// _p is at a backslash. When only blanks, tabs and a comment follow it on its line, the line
// goes on in the next one: returns where the text resumes (the line end consumed, the next
// line's leading blanks skipped). Otherwise returns null and the backslash is a character.
const char* script_c::FindContinuation(const char* _p) const
{
    const char* p = _p + 1;
    while (p != end && IsBlank(*p))
        ++p;
    // A comment may follow the backslash without breaking the continuation.
    if (AtComment(p))
        p = SkipToLineEnd(p);
    if (!AtLineEnd(p))
        return nullptr;
    if (p != end)
    {
        // A carriage return and line feed pair counts as one line end. Consuming just the first
        // would leave the second to end the logical line at once.
        if (*p == '\r')
        {
            ++p;
            if (p != end && *p == '\n')
                ++p;
        }
        else
            ++p;
    }
    while (p != end && IsBlank(*p))
        ++p;
    return p;
}

// Reads one logical line into the line buffer, the line end left unread. False at the end
// of the text.
bool script_c::ReadLine()
{
    // Passes over empty lines as well, since IsSpace includes line ends.
    while (cursor != end && IsSpace(*cursor))
        ++cursor;
    if (cursor == end)
        return false;
    line.Clear();
    while (!AtLineEnd(cursor))
    {
        // A line holding just a comment still returns true, with an empty buffer; ReadRecord then
        // finds no keyword and reads on.
        if (AtComment(cursor))
        {
            cursor = SkipToLineEnd(cursor);
            break;
        }
        if (*cursor == '\\')
        {
            if (const char* next = FindContinuation(cursor))
            {
                cursor = next;
                // The join separates tokens: "ab\" followed by "cd" reads as "ab cd", not "abcd".
                line += ' ';
                continue;
            }
        }
        line += *cursor++;
    }
    // True when the text stopped without a line end after this line.
    lineUnended = cursor == end;
    std::uint32_t length = line.GetLength();
    // Drops the blanks left before a comment or at the line's end: "cmd a ; note" is stored as
    // "cmd a".
    while (length > 0 && IsBlank(*line.At(static_cast<int>(length) - 1)))
        --length;
    if (length < line.GetLength())
        line.Truncate(static_cast<int>(length));
    return true;
}

// Moves the cursor over blank lines and comment-only lines, so that once the last record has
// been read the whole text counts as consumed. A line with anything else on it is left unread.
void script_c::SkipBlankLines()
{
    for (;;)
    {
        while (cursor != end && IsSpace(*cursor))
            ++cursor;
        // Looks ahead with a separate pointer, so the cursor moves only once the whole logical
        // line has proved blank.
        const char* p = cursor;
        for (;;)
        {
            if (AtLineEnd(p))
                break;
            if (AtComment(p))
            {
                p = SkipToLineEnd(p);
                break;
            }
            // A zero byte counts as blank here, as Parse would stop at it.
            if (IsBlank(*p) || *p == 0)
            {
                ++p;
                continue;
            }
            if (*p == '\\')
            {
                // A continuation is followed into the next line, so a backslash with nothing but
                // blanks around it is skipped as well.
                if (const char* next = FindContinuation(p))
                {
                    p = next;
                    continue;
                }
            }
            return;
        }
        cursor = p;
        if (cursor == end)
            return;
    }
}

// Fills the record and returns its keyword, or null once this script and its includes are used up.
// Lines without a keyword, including those with parameters alone, are passed over.
const char* script_c::ReadRecord(script_record_c& _record)
{
    for (;;)
    {
        if (nested)
        {
            if (const char* keyword = nested->ReadRecord(_record))
            {
                // The included record may be the last one of all. Moving past the blank rest of
                // the outer text lets GetProgress reach 1 together with it.
                SkipBlankLines();
                return keyword;
            }
            // The include is used up, so reading goes on after its #include line.
            delete nested;
            nested = nullptr;
        }
        if (!ReadLine())
        {
            // Parsing null empties the record, so no tokens of the previous one remain at the end.
            _record.Parse(nullptr);
            return nullptr;
        }
        const char* keyword = _record.Parse(line.c_str());
        if (!keyword)
            continue;
        if (_stricmp(keyword, "#include") == 0)
        {
            // A missing file name throws from GetToken.
            const char* name = _record.GetToken(1);
            // The outermost script has depth 0 and each include adds 1. This check stops a file
            // that includes itself, before another copy is opened.
            if (depth >= max_include_depth)
                throw command_error_c(keyword, name, "Too many nested includes!");
            // The name resolves against the current directory of the moment, through the
            // file image's own path folding. Without memory for the script or its text the
            // include is skipped.
            try
            {
                // Exceptions other than bad_alloc pass on to the caller. Nested is null at this
                // point, so no earlier script is lost.
                nested = new script_c(name, depth + 1);
            }
            catch (const std::bad_alloc&)
            {
                nested = nullptr;
            }
            // Back to the top, where the new nested script supplies the next record.
            continue;
        }
        // This moves the cursor but not the record, so the keyword stays valid. After the last
        // record it brings the progress to 1.
        SkipBlankLines();
        return keyword;
    }
}
