// Small value-returning vector and number helpers for the content writers (the base library's
// vector operations write through an out argument, which makes expressions of geometry and
// colour hard to read).
#pragma once

#include <algorithm>
#include <numbers>

#include "base/maths.h"

constexpr float pi = std::numbers::pi_v<float>;

inline vector3_c Add(const vector3_c& _a, const vector3_c& _b)
{
    return {_a.x + _b.x, _a.y + _b.y, _a.z + _b.z};
}

inline vector3_c Sub(const vector3_c& _a, const vector3_c& _b)
{
    return {_a.x - _b.x, _a.y - _b.y, _a.z - _b.z};
}

inline vector3_c Scale(const vector3_c& _v, float _s)
{
    return {_v.x * _s, _v.y * _s, _v.z * _s};
}

inline float Dot(const vector3_c& _a, const vector3_c& _b)
{
    return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z;
}

inline vector3_c Cross(const vector3_c& _a, const vector3_c& _b)
{
    return {_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x};
}

inline float Clamp01(float _t)
{
    return std::clamp(_t, 0.0f, 1.0f);
}

// _a at 0, _b at 1, straight between.
inline float Mix(float _a, float _b, float _t)
{
    return _a + (_b - _a) * _t;
}

inline vector3_c Mix(const vector3_c& _a, const vector3_c& _b, float _t)
{
    return {Mix(_a.x, _b.x, _t), Mix(_a.y, _b.y, _t), Mix(_a.z, _b.z, _t)};
}

// The same line as Mix written as the weighted sum _a (1 - _t) + _b _t, which rounds differently:
// it gives _b exactly at _t = 1, where Mix may be a rounding off.
inline vector3_c Blend(const vector3_c& _a, const vector3_c& _b, float _t)
{
    return Add(Scale(_a, 1.0f - _t), Scale(_b, _t));
}

// 0 up to _t = 0, 1 from _t = 1, and an S-curve between.
inline float Smooth(float _t)
{
    _t = Clamp01(_t);
    return _t * _t * (3.0f - 2.0f * _t);
}

// Smooth from _edge0 (0) to _edge1 (1).
inline float SmoothStep(float _edge0, float _edge1, float _x)
{
    return Smooth((_x - _edge0) / (_edge1 - _edge0));
}
