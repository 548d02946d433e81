// The mixer's side of the call recorder (dsound_seams.h): the text line of a recorded call.
#pragma once

#include <sstream>
#include <string>

#include "platform/dsound/dsound.h"

namespace dsound_record
{
// One argument of a recorded call as text.
inline void Put(std::ostringstream& _out, const void* _pointer)
{
    _out << (_pointer != nullptr ? "ptr" : "null");
}
inline void Put(std::ostringstream& _out, float _value)
{
    _out << _value;
}
inline void Put(std::ostringstream& _out, DWORD _value)
{
    _out << _value;
}
inline void Put(std::ostringstream& _out, LONG _value)
{
    _out << _value;
}

// "Name(argument, argument...)".
template <class... A> std::string CallLine(const char* _call, const A&... _arguments)
{
    std::ostringstream out;
    out << _call << "(";
    const char* separator = "";
    ((out << separator, Put(out, _arguments), separator = ", "), ...);
    static_cast<void>(separator);
    out << ")";
    return out.str();
}
} // namespace dsound_record
