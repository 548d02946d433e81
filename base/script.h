// Parameter scripts: the engine's text form for settings. A script is read record by record;
// a record is one logical line split into positional tokens (the first is the keyword) and
// name=value parameters, with lookups that either fall back to a default or throw.
#pragma once

#include <stdexcept>
#include <vector>

#include "base/file.h"
#include "base/maths.h"
#include "base/string.h"

// Thrown by a lookup that must succeed. Besides the message it names the record's keyword and
// the parameter asked for (its name, its index as text, or both names of an either-lookup).
class command_error_c : public std::runtime_error
{
public:
    command_error_c(const char* _keyword, const char* _parameter, const char* _message);
    command_error_c(const command_error_c& _error);
    virtual ~command_error_c();

    const string_c& GetKeyword() const { return keyword; }
    const string_c& GetParameter() const { return parameter; }

private:
    string_c keyword;
    string_c parameter;
};

// Three floats separated by blanks.
vector3_c ParseVector(const char* _text);
// Like ParseVector, but a triple with any component above 1 is taken as 0..255 and scaled to
// 0..1, so that colours may be written either way.
vector3_c ParseColorVector(const char* _text);

class script_record_c
{
public:
    script_record_c();
    explicit script_record_c(const char* _line);
    ~script_record_c();

    // Clears the record, splits the text into tokens and parameters and returns the keyword.
    const char* Parse(const char* _text);

    const std::vector<string_c>& GetTokens() const { return tokens; }
    const std::vector<string_c>& GetNames() const { return names; }
    const std::vector<string_c>& GetValues() const { return values; }

    // Lookups that give null or the default when the token or parameter is absent.
    const char* GetKeyword() const;
    const char* FindToken(int _index) const;
    const char* FindParameter(const char* _name) const;
    const char* FindEitherParameter(const char* _name1, const char* _name2) const;
    int FindEitherParameterInt(const char* _name1, const char* _name2, int _default) const;
    float FindTokenFloat(int _index, float _default) const;
    float FindParameterFloat(const char* _name, float _default) const;
    float FindEitherParameterFloat(const char* _name1, const char* _name2, float _default) const;
    vector3_c FindTokenVector(int _index, const vector3_c& _default) const;
    vector3_c FindParameterVector(const char* _name, const vector3_c& _default) const;
    vector3_c FindEitherParameterVector(const char* _name1, const char* _name2,
                                        const vector3_c& _default) const;

    // Lookups that throw command_error_c ("Parameter not found!") when absent.
    const char* GetToken(int _index) const;
    const char* GetParameter(const char* _name) const;
    const char* GetEitherParameter(const char* _name1, const char* _name2) const;
    int GetTokenInt(int _index) const;
    int GetParameterInt(const char* _name) const;
    float GetTokenFloat(int _index) const;
    float GetParameterFloat(const char* _name) const;
    float GetEitherParameterFloat(const char* _name1, const char* _name2) const;
    vector3_c& GetTokenVector(vector3_c& _out, int _index) const;
    vector3_c& GetParameterVector(vector3_c& _out, const char* _name) const;

private:
    void Clear();

    std::vector<string_c> tokens;
    std::vector<string_c> names;
    std::vector<string_c> values;
};

// A whole script file read record by record, "#include" lines expanded in place.
class script_c
{
public:
    // Includes nest at most this deep below the outermost script; deeper ones (in practice a
    // script that includes itself) throw command_error_c instead of exhausting the stack.
    static constexpr int max_include_depth = 64;

    explicit script_c(const char* _file_name);
    ~script_c();

    script_c(const script_c&) = delete;
    script_c& operator=(const script_c&) = delete;

    // Reads the next record into the target and returns its keyword; null (and an emptied
    // target) at the end of the script.
    const char* ReadRecord(script_record_c& _record);
    const char* NextRecord() { return ReadRecord(record); }

    script_record_c& GetRecord() { return record; }
    const script_record_c& GetRecord() const { return record; }

    // The part of the text consumed, 0 to 1; 0 for an empty file. It is exactly 1 once the
    // last record has been read, and stays below 1 while an included script has records left.
    double GetProgress() const;
    // True when the record last read from this script's own text came from a last line without
    // its line end: how a file cut short ends, so that what the record names may be cut too.
    bool LastLineUnended() const { return nested == nullptr && lineUnended; }

private:
    script_c(const char* _file_name, int _depth);

    bool ReadLine();
    void SkipBlankLines();
    bool AtLineEnd(const char* _p) const { return _p == end || *_p == '\r' || *_p == '\n'; }
    bool AtComment(const char* _p) const;
    const char* SkipToLineEnd(const char* _p) const;
    const char* FindContinuation(const char* _p) const;

    script_record_c record;
    ifs_file_c file;
    const char* cursor;
    const char* end;
    string_c line;
    script_c* nested;
    int depth;
    bool lineUnended = false;
};
