/*
 * Widens 3x3 and 4x3 matrices to 4x4 by copying their elements and filling in the rest, multiplies
 * 4x4 matrices into a new one and scales a scene's ambient colour by its intensity.
 */
#include "renderer_d3d9/d3d_utility.h"

#include "engine/scene.h"

matrix4x4_c& Matrix3x3To4x4(matrix4x4_c& _out, const matrix3x3_c& _m)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            _out.m[row][column] = _m.m[row][column];
        _out.m[row][3] = 0.0f;
    }
    _out.m[3][0] = _out.m[3][1] = _out.m[3][2] = 0.0f;
    _out.m[3][3] = 1.0f;
    return _out;
}

matrix4x4_c& Matrix4x3To4x4(matrix4x4_c& _out, const matrix4x3_c& _m)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
            _out.m[row][column] = _m.m[row][column];
        _out.m[row][3] = row == 3 ? 1.0f : 0.0f;
    }
    // Returning _out lets a caller nest the call, as the water draw does inside MulMatrix4x4.
    return _out;
}

matrix4x4_c MulMatrix4x4(const matrix4x4_c& _a, const matrix4x4_c& _b)
{
    matrix4x4_c product;
    MultiplyMatrix4x4(product, _a, _b);
    return product;
}

vector3_c GetScaledColour(const scene_c& _scene)
{
    vector3_c colour;
    return ScaleVector3(colour, _scene.GetAmbientColor(), _scene.GetAmbientIntensity());
}
