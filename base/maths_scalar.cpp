// Scalar bodies of the dispatched maths operations, for processors without SSE. The plain forms
// read their inputs while they write, so the output must be a different object; the InPlace forms
// load what they need first.
#include "base/maths_bodies.h"

namespace maths_scalar
{

// Each output component is the dot product of _v with one column of _m. With rows (0, 1, 0), (-1,
// 0, 0), (0, 0, 1), the vector (1, 2, 0) becomes (-2, 1, 0). If _out were _v, the y line would
// read the new x of -2 and give -2 instead of 1.
void TransformVector3x3(vector3_c& _out, const vector3_c& _v, const matrix3x3_c& _m)
{
    _out.x = _v.x * _m.m[0][0] + _v.y * _m.m[1][0] + _v.z * _m.m[2][0];
    _out.y = _v.x * _m.m[0][1] + _v.y * _m.m[1][1] + _v.z * _m.m[2][1];
    _out.z = _v.x * _m.m[0][2] + _v.y * _m.m[1][2] + _v.z * _m.m[2][2];
}

void TransformVector3x3InPlace(vector3_c& _out, const vector3_c& _v, const matrix3x3_c& _m)
{
    const float x = _v.x;
    const float y = _v.y;
    const float z = _v.z;
    _out.x = x * _m.m[0][0] + y * _m.m[1][0] + z * _m.m[2][0];
    _out.y = x * _m.m[0][1] + y * _m.m[1][1] + z * _m.m[2][1];
    _out.z = x * _m.m[0][2] + y * _m.m[1][2] + z * _m.m[2][2];
}

// The translation row is added unscaled, as if _v had a fourth component of 1. That suits points;
// a direction that must ignore translation needs only the 3x3 part.
void TransformVector4x3(vector3_c& _out, const vector3_c& _v, const matrix4x3_c& _m)
{
    _out.x = _v.x * _m.m[0][0] + _v.y * _m.m[1][0] + _v.z * _m.m[2][0] + _m.m[3][0];
    _out.y = _v.x * _m.m[0][1] + _v.y * _m.m[1][1] + _v.z * _m.m[2][1] + _m.m[3][1];
    _out.z = _v.x * _m.m[0][2] + _v.y * _m.m[1][2] + _v.z * _m.m[2][2] + _m.m[3][2];
}

void TransformVector4x3InPlace(vector3_c& _out, const vector3_c& _v, const matrix4x3_c& _m)
{
    const float x = _v.x;
    const float y = _v.y;
    const float z = _v.z;
    _out.x = x * _m.m[0][0] + y * _m.m[1][0] + z * _m.m[2][0] + _m.m[3][0];
    _out.y = x * _m.m[0][1] + y * _m.m[1][1] + z * _m.m[2][1] + _m.m[3][1];
    _out.z = x * _m.m[0][2] + y * _m.m[1][2] + z * _m.m[2][2] + _m.m[3][2];
}

void MultiplyMatrix4x3(matrix4x3_c& _out, const matrix4x3_c& _a, const matrix4x3_c& _b)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            _out.m[r][c] = _a.m[r][0] * _b.m[0][c] + _a.m[r][1] * _b.m[1][c] + _a.m[r][2] * _b.m[2][c];
        }
    }
    // The rows of a 4x3 matrix have an implied fourth column of 0, 0, 0, 1, so only the last row
    // takes on the translation of _b. For two pure translations by 1 and 2 along x, the loop above
    // leaves 1 in _out.m[3][0] and this step makes it 3.
    for (int c = 0; c < 3; ++c)
    {
        _out.m[3][c] += _b.m[3][c];
    }
}

// A result row depends on just the same row of _a, so saving one row at a time is enough when _out
// is _a. The rows of _b are read again for every r, which is why _out must not be _b.
void MultiplyMatrix4x3InPlace(matrix4x3_c& _out, const matrix4x3_c& _a, const matrix4x3_c& _b)
{
    for (int r = 0; r < 4; ++r)
    {
        const float x = _a.m[r][0];
        const float y = _a.m[r][1];
        const float z = _a.m[r][2];
        for (int c = 0; c < 3; ++c)
        {
            float value = x * _b.m[0][c] + y * _b.m[1][c] + z * _b.m[2][c];
            if (r == 3)
            {
                value += _b.m[3][c];
            }
            _out.m[r][c] = value;
        }
    }
}

// Element (r, 0) is stored before (r, 1) reads _a.m[r][0] again, so sharing storage with _a would
// spoil the rest of the row.
void MultiplyMatrix3x3(matrix3x3_c& _out, const matrix3x3_c& _a, const matrix3x3_c& _b)
{
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            _out.m[r][c] = _a.m[r][0] * _b.m[0][c] + _a.m[r][1] * _b.m[1][c] + _a.m[r][2] * _b.m[2][c];
        }
    }
}

void MultiplyMatrix3x3InPlace(matrix3x3_c& _out, const matrix3x3_c& _a, const matrix3x3_c& _b)
{
    for (int r = 0; r < 3; ++r)
    {
        const float x = _a.m[r][0];
        const float y = _a.m[r][1];
        const float z = _a.m[r][2];
        for (int c = 0; c < 3; ++c)
        {
            _out.m[r][c] = x * _b.m[0][c] + y * _b.m[1][c] + z * _b.m[2][c];
        }
    }
}

// Here w is a real input: it scales the last matrix row, so w = 1 adds that row in full and w = 0
// drops it. The resulting w is stored as it comes, without dividing x, y and z by it.
void TransformVector4x4(vector4_c& _out, const vector4_c& _v, const matrix4x4_c& _m)
{
    _out.x = _v.x * _m.m[0][0] + _v.y * _m.m[1][0] + _v.z * _m.m[2][0] + _v.w * _m.m[3][0];
    _out.y = _v.x * _m.m[0][1] + _v.y * _m.m[1][1] + _v.z * _m.m[2][1] + _v.w * _m.m[3][1];
    _out.z = _v.x * _m.m[0][2] + _v.y * _m.m[1][2] + _v.z * _m.m[2][2] + _v.w * _m.m[3][2];
    _out.w = _v.x * _m.m[0][3] + _v.y * _m.m[1][3] + _v.z * _m.m[2][3] + _v.w * _m.m[3][3];
}

// The SSE body also calls this one when the matrix is not 16-byte aligned, and that body serves
// both pointers, so the copies must stay ahead of the first store.
void TransformVector4x4InPlace(vector4_c& _out, const vector4_c& _v, const matrix4x4_c& _m)
{
    const float x = _v.x;
    const float y = _v.y;
    const float z = _v.z;
    const float w = _v.w;
    _out.x = x * _m.m[0][0] + y * _m.m[1][0] + z * _m.m[2][0] + w * _m.m[3][0];
    _out.y = x * _m.m[0][1] + y * _m.m[1][1] + z * _m.m[2][1] + w * _m.m[3][1];
    _out.z = x * _m.m[0][2] + y * _m.m[1][2] + z * _m.m[2][2] + w * _m.m[3][2];
    _out.w = x * _m.m[0][3] + y * _m.m[1][3] + z * _m.m[2][3] + w * _m.m[3][3];
}

// No column is taken as 0, 0, 0, 1, unlike in the 4x3 product, so projective matrices multiply
// correctly too.
void MultiplyMatrix4x4(matrix4x4_c& _out, const matrix4x4_c& _a, const matrix4x4_c& _b)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            _out.m[r][c] = _a.m[r][0] * _b.m[0][c] + _a.m[r][1] * _b.m[1][c] + _a.m[r][2] * _b.m[2][c] +
                           _a.m[r][3] * _b.m[3][c];
        }
    }
}

void MultiplyMatrix4x4InPlace(matrix4x4_c& _out, const matrix4x4_c& _a, const matrix4x4_c& _b)
{
    for (int r = 0; r < 4; ++r)
    {
        const float x = _a.m[r][0];
        const float y = _a.m[r][1];
        const float z = _a.m[r][2];
        const float w = _a.m[r][3];
        for (int c = 0; c < 4; ++c)
        {
            _out.m[r][c] = x * _b.m[0][c] + y * _b.m[1][c] + z * _b.m[2][c] + w * _b.m[3][c];
        }
    }
}

// Builds the adjugate from shared 2x2 determinants, then divides it by the determinant. A
// determinant of 0 is not caught: the reciprocal becomes infinite and the output is no longer
// finite.
void InvertMatrix4x4(matrix4x4_c& _out, const matrix4x4_c& _m)
{
    const float(&a)[4][4] = _m.m;

    // 2x2 determinants of the top two rows (s) and of the bottom two rows (c).
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    // The suffixes 0 to 5 stand for the column pairs (0,1), (0,2), (0,3), (1,2), (1,3), (2,3), in
    // both the s and the c group.
    const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];

    // Results gather in a local array because _out may be the matrix that a still refers to.
    float r[4][4];
    // r[i][j] is the signed cofactor of a[j][i], so the transposition is already done. Columns 0
    // and 1 leave out one of the top rows and use the c terms; columns 2 and 3 leave out one of
    // the bottom rows and use the s terms.
    r[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
    r[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
    r[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
    r[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
    r[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
    r[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
    r[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
    r[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
    r[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
    r[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
    r[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
    r[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
    r[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
    r[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
    r[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
    r[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;

    // Each s term meets the c term of the two columns it does not use, such as s0 with c5. For the
    // diagonal 2, 4, 5, 10, s0 is 8 and c5 is 50, so det is 400; r[0][0] is 4 * 50 = 200, which
    // scales to 0.5, the inverse of 2.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const float inv_det = 1.0f / det;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            _out.m[i][j] = r[i][j] * inv_det;
        }
    }
}

} // namespace maths_scalar
