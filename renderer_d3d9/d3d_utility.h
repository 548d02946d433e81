// Small vector, matrix and colour operations of the drawing code.
#pragma once

#include "base/maths.h"
#include "engine/vector_helpers.h"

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
