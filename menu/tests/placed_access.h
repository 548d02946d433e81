// What a placed control keeps that only tests read: the last pointer position, the over sound and
// the fade-size mode. A subclass may name its base's protected members; the pointers to them formed
// here read them on any placed control, however it was made.
#pragma once

#include "menu/placed_control.h"

class placed_access_c : public placed_control_c
{
public:
    placed_access_c() = delete;

    static float PointerX(const placed_control_c& _control) { return _control.*&placed_access_c::pointerX; }
    static float PointerY(const placed_control_c& _control) { return _control.*&placed_access_c::pointerY; }
    static sample_c* OverSound(const placed_control_c& _control)
    {
        return (_control.*&placed_access_c::overSound).get();
    }
    static bool IsFadeSize(const placed_control_c& _control)
    {
        return _control.*&placed_access_c::fadeSize != 0;
    }
};
