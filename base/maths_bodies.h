// The scalar and SSE bodies behind the dispatch pointers of maths.h. Only the maths sources, the
// dispatch stubs and the tests of the bodies include this.
#pragma once

#include "base/maths.h"

namespace maths_scalar
{
void TransformVector3x3(vector3_c& _out, const vector3_c& _v, const matrix3x3_c& _m);
void TransformVector3x3InPlace(vector3_c& _out, const vector3_c& _v, const matrix3x3_c& _m);
void TransformVector4x3(vector3_c& _out, const vector3_c& _v, const matrix4x3_c& _m);
void TransformVector4x3InPlace(vector3_c& _out, const vector3_c& _v, const matrix4x3_c& _m);
void MultiplyMatrix4x3(matrix4x3_c& _out, const matrix4x3_c& _a, const matrix4x3_c& _b);
void MultiplyMatrix4x3InPlace(matrix4x3_c& _out, const matrix4x3_c& _a, const matrix4x3_c& _b);
void MultiplyMatrix3x3(matrix3x3_c& _out, const matrix3x3_c& _a, const matrix3x3_c& _b);
void MultiplyMatrix3x3InPlace(matrix3x3_c& _out, const matrix3x3_c& _a, const matrix3x3_c& _b);
void TransformVector4x4(vector4_c& _out, const vector4_c& _v, const matrix4x4_c& _m);
void TransformVector4x4InPlace(vector4_c& _out, const vector4_c& _v, const matrix4x4_c& _m);
void MultiplyMatrix4x4(matrix4x4_c& _out, const matrix4x4_c& _a, const matrix4x4_c& _b);
void MultiplyMatrix4x4InPlace(matrix4x4_c& _out, const matrix4x4_c& _a, const matrix4x4_c& _b);
void InvertMatrix4x4(matrix4x4_c& _out, const matrix4x4_c& _m);
} // namespace maths_scalar

// Every SSE body loads all its inputs before it writes, so each serves both pointers of its
// operation.
namespace maths_sse
{
void TransformVector3x3(vector3_c& _out, const vector3_c& _v, const matrix3x3_c& _m);
void TransformVector4x3(vector3_c& _out, const vector3_c& _v, const matrix4x3_c& _m);
void MultiplyMatrix4x3(matrix4x3_c& _out, const matrix4x3_c& _a, const matrix4x3_c& _b);
void MultiplyMatrix3x3(matrix3x3_c& _out, const matrix3x3_c& _a, const matrix3x3_c& _b);
// Aligned path when _out and _m are 16-byte aligned, unaligned-output path when only _m is, the
// in-place-safe scalar body otherwise.
void TransformVector4x4(vector4_c& _out, const vector4_c& _v, const matrix4x4_c& _m);
// One of four paths by the 16-byte alignment of _out and _b.
void MultiplyMatrix4x4(matrix4x4_c& _out, const matrix4x4_c& _a, const matrix4x4_c& _b);
void InvertMatrix4x4(matrix4x4_c& _out, const matrix4x4_c& _m);
} // namespace maths_sse
