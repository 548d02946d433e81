// Small operations on plain float vectors, rays and colours.
//
// They are inline and need nothing but the maths types, so that every library above the base one
// (the image library's flare code included) shares them.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "base/maths.h"

struct vector2_c
{
    float x, y;
};

// Six floats: the origin, then the direction (not necessarily of unit length).
struct ray_c
{
    vector3_c origin;
    vector3_c direction;
};

static_assert(sizeof(vector2_c) == 2 * sizeof(float) && std::is_standard_layout_v<vector2_c> &&
              std::is_trivial_v<vector2_c>);
static_assert(sizeof(ray_c) == 6 * sizeof(float) && std::is_standard_layout_v<ray_c> &&
              std::is_trivial_v<ray_c>);

namespace vector_helpers_detail
{
// |_a - _b| < FLT_EPSILON in float arithmetic; a difference of exactly FLT_EPSILON, or one that is
// not a number, is not close.
inline bool Close(float _a, float _b)
{
    return std::fabs(_a - _b) < FLT_EPSILON;
}

// Times 255.0, truncated toward zero, clamped to 0..255. The clamp comes first so that no value
// outside the integer range (or NaN, which gives 0) is ever converted.
inline std::uint32_t ColourByte(float _value)
{
    const double scaled = static_cast<double>(_value) * 255.0;
    if (!(scaled > 0.0))
    {
        return 0;
    }
    if (scaled >= 255.0)
    {
        return 255;
    }
    return static_cast<std::uint32_t>(scaled);
}
} // namespace vector_helpers_detail

// ---- Vectors -------------------------------------------------------------------------------------
//
// Every operation with an out argument allows it to be one of the inputs.

inline float Vector3Length(const vector3_c& _v)
{
    return std::sqrt(_v.x * _v.x + _v.y * _v.y + _v.z * _v.z);
}

inline float DotVector3(const vector3_c& _a, const vector3_c& _b)
{
    return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z;
}

inline float Vector3Distance(const vector3_c& _a, const vector3_c& _b)
{
    return Vector3Length({_a.x - _b.x, _a.y - _b.y, _a.z - _b.z});
}

// Scales _v to unit length by InvSqrt of its squared length; leaves it as it was when that factor
// is above FLT_MAX or not a number (the zero vector gives infinity).
inline vector3_c& NormalizeVector3(vector3_c& _v)
{
    _v = _v.Normalized();
    return _v;
}

// Origin (0, 0, 0), direction (0, 0, 1).
inline ray_c& InitRay(ray_c& _ray)
{
    _ray = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    return _ray;
}

inline vector2_c& SubtractVector2(vector2_c& _out, const vector2_c& _a, const vector2_c& _b)
{
    _out = {_a.x - _b.x, _a.y - _b.y};
    return _out;
}

// The component of _index: 0 x, 1 y, any other z. For channel tables.
inline float* Vector3Component(vector3_c& _vector, std::uint32_t _index)
{
    return _index == 0 ? &_vector.x : _index == 1 ? &_vector.y : &_vector.z;
}

inline vector3_c& SubtractVector3(vector3_c& _out, const vector3_c& _a, const vector3_c& _b)
{
    _out = {_a.x - _b.x, _a.y - _b.y, _a.z - _b.z};
    return _out;
}

inline vector3_c& AddVector3(vector3_c& _out, const vector3_c& _a, const vector3_c& _b)
{
    _out = {_a.x + _b.x, _a.y + _b.y, _a.z + _b.z};
    return _out;
}

inline vector3_c& ScaleVector3(vector3_c& _out, const vector3_c& _v, float _s)
{
    _out = {_v.x * _s, _v.y * _s, _v.z * _s};
    return _out;
}

// _out = _a x _b.
inline vector3_c& CrossVector3(vector3_c& _out, const vector3_c& _a, const vector3_c& _b)
{
    _out = {_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x};
    return _out;
}

// _out = _v x _m.
inline vector3_c& MulVector3Matrix3x3(vector3_c& _out, const vector3_c& _v, const matrix3x3_c& _m)
{
    TransformVector3x3InPlace(_out, _v, _m);
    return _out;
}

// _out = _v x the 3x3 part of _m + the translation row.
inline vector3_c& MulVector3Matrix4x3(vector3_c& _out, const vector3_c& _v, const matrix4x3_c& _m)
{
    TransformVector4x3InPlace(_out, _v, _m);
    return _out;
}

// Both components differ by less than FLT_EPSILON.
inline bool Vector2Equal(const vector2_c& _a, const vector2_c& _b)
{
    using vector_helpers_detail::Close;
    return Close(_a.x, _b.x) && Close(_a.y, _b.y);
}

// All three components differ by less than FLT_EPSILON.
inline bool Vector3Equal(const vector3_c& _a, const vector3_c& _b)
{
    using vector_helpers_detail::Close;
    return Close(_a.x, _b.x) && Close(_a.y, _b.y) && Close(_a.z, _b.z);
}

// Any component differs by FLT_EPSILON or more, or by a NaN. Also serves R, G, B colours.
inline bool Vector3NotEqual(const vector3_c& _a, const vector3_c& _b)
{
    return !Vector3Equal(_a, _b);
}

// ---- Colours -------------------------------------------------------------------------------------
//
// A colour is R, G, B in x, y, z, each 0..1. Packed it is 0xAARRGGBB: in memory B, G, R, A.

inline std::uint32_t& PackColorRgb(std::uint32_t& _out, const vector3_c& _colour)
{
    using vector_helpers_detail::ColourByte;
    _out = ColourByte(_colour.x) << 16 | ColourByte(_colour.y) << 8 | ColourByte(_colour.z);
    return _out;
}

inline std::uint32_t& PackColorRgba(std::uint32_t& _out, const vector3_c& _colour, float _alpha)
{
    PackColorRgb(_out, _colour);
    _out |= vector_helpers_detail::ColourByte(_alpha) << 24;
    return _out;
}
