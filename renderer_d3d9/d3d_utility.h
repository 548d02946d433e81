// Small vector, matrix and colour operations of the drawing code.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/maths.h"
#include "base/vector_helpers.h"
#include "platform/d3d9/d3d9.h"

class scene_c;

// _out = _a + _b; _out may be one of the inputs.
inline vector2_c& AddVector2(vector2_c& _out, const vector2_c& _a, const vector2_c& _b)
{
    _out = {_a.x + _b.x, _a.y + _b.y};
    return _out;
}

// The three rotation rows widened with a fourth column 0, then the translation row ((0, 0, 0) for
// a 3x3), with 1 in the corner.
matrix4x4_c& Matrix3x3To4x4(matrix4x4_c& _out, const matrix3x3_c& _m);
matrix4x4_c& Matrix4x3To4x4(matrix4x4_c& _out, const matrix4x3_c& _m);

// The product _a x _b.
matrix4x4_c MulMatrix4x4(const matrix4x4_c& _a, const matrix4x4_c& _b);

// The scene's ambient colour times its ambient intensity.
vector3_c GetScaledColour(const scene_c& _scene);

// Releases a device object and forgets it.
template <class T> void ReleaseObject(T*& _object)
{
    if (_object)
    {
        _object->Release();
        _object = nullptr;
    }
}

// A float as the DWORD a render or stage state carries.
inline DWORD FloatBits(float _value)
{
    DWORD bits;
    std::memcpy(&bits, &_value, sizeof(bits));
    return bits;
}

// The 4x4 matrix as the device's matrix record (same row order).
inline D3DMATRIX ToD3DMatrix(const matrix4x4_c& _m)
{
    D3DMATRIX out;
    std::memcpy(out.m, _m.m, sizeof(out.m));
    return out;
}
