// The mixer's side of the test recorder: the text line of a recorded call, and the recorder and
// the mix hold that devices created now take.
#pragma once

#include <sstream>
#include <string>

#include "platform/dsound/dsound_test.h"

namespace dsound_record
{
// The recorder installed by dsound_test::SetRecorder, or null.
dsound_test::recorder_c* Installed();
// The hold installed by dsound_test::SetMixHold, or null.
dsound_test::mix_hold_c* InstalledHold();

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
