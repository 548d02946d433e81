/*
 * Supplies vector, matrix, angle and random number arithmetic, with points treated as row vectors
 * multiplied on the left of a matrix and translation kept in the last row. The heavier products,
 * transforms and the 4x4 inverse are called through global function pointers, which start at
 * stubs; the first call picks a scalar or SSE body, stores it in the pointer and runs it. The
 * remaining operations are plain functions, and the type methods are thin layers over both kinds.
 * Random numbers come from one generator step that works either on a global state or on the state
 * inside a random_c, both held XORed with the same mask.
 */
#include "base/maths.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/cpu_features.h"
#include "base/maths_bodies.h"

// ---- First-call dispatch -------------------------------------------------------------------------

namespace
{

// Stores the body for this processor in _pointer and runs it for the call that got here.
template <typename... args_t>
void Resolve(void (*&_pointer)(args_t...), void (*_scalar)(args_t...), void (*_sse)(args_t...),
             std::type_identity_t<args_t>... _args)
{
    // The pointer is overwritten before the call, so later calls through it skip the stub and the
    // processor test. The type_identity_t parameters keep _args out of deduction: args_t comes
    // from the function pointers alone, so the arguments stay references and the body writes to
    // the caller's own _out.
    _pointer = IsSseAvailable() ? _sse : _scalar;
    _pointer(_args...);
}

// The stubs share one pattern: each has the signature of its pointer, so it can sit there as the
// initial value, and passes that same pointer to Resolve to be replaced. A stub paired with the
// wrong pointer would leave its own pointer unresolved.
void TransformVector3x3Stub(vector3_c& _out, const vector3_c& _v, const matrix3x3_c& _m)
{
    Resolve(TransformVector3x3, maths_scalar::TransformVector3x3, maths_sse::TransformVector3x3, _out, _v,
            _m);
}

// The scalar side has a separate body for the in-place pointer, while the SSE side uses one body
// for both pointers. A change to that SSE body must therefore keep working when _out is also an
// input.
void TransformVector3x3InPlaceStub(vector3_c& _out, const vector3_c& _v, const matrix3x3_c& _m)
{
    Resolve(TransformVector3x3InPlace, maths_scalar::TransformVector3x3InPlace, maths_sse::TransformVector3x3,
            _out, _v, _m);
}

void TransformVector4x3Stub(vector3_c& _out, const vector3_c& _v, const matrix4x3_c& _m)
{
    Resolve(TransformVector4x3, maths_scalar::TransformVector4x3, maths_sse::TransformVector4x3, _out, _v,
            _m);
}

void TransformVector4x3InPlaceStub(vector3_c& _out, const vector3_c& _v, const matrix4x3_c& _m)
{
    Resolve(TransformVector4x3InPlace, maths_scalar::TransformVector4x3InPlace, maths_sse::TransformVector4x3,
            _out, _v, _m);
}

void MultiplyMatrix4x3Stub(matrix4x3_c& _out, const matrix4x3_c& _a, const matrix4x3_c& _b)
{
    Resolve(MultiplyMatrix4x3, maths_scalar::MultiplyMatrix4x3, maths_sse::MultiplyMatrix4x3, _out, _a, _b);
}

void MultiplyMatrix4x3InPlaceStub(matrix4x3_c& _out, const matrix4x3_c& _a, const matrix4x3_c& _b)
{
    Resolve(MultiplyMatrix4x3InPlace, maths_scalar::MultiplyMatrix4x3InPlace, maths_sse::MultiplyMatrix4x3,
            _out, _a, _b);
}

void MultiplyMatrix3x3Stub(matrix3x3_c& _out, const matrix3x3_c& _a, const matrix3x3_c& _b)
{
    Resolve(MultiplyMatrix3x3, maths_scalar::MultiplyMatrix3x3, maths_sse::MultiplyMatrix3x3, _out, _a, _b);
}

void MultiplyMatrix3x3InPlaceStub(matrix3x3_c& _out, const matrix3x3_c& _a, const matrix3x3_c& _b)
{
    Resolve(MultiplyMatrix3x3InPlace, maths_scalar::MultiplyMatrix3x3InPlace, maths_sse::MultiplyMatrix3x3,
            _out, _a, _b);
}

void TransformVector4x4Stub(vector4_c& _out, const vector4_c& _v, const matrix4x4_c& _m)
{
    Resolve(TransformVector4x4, maths_scalar::TransformVector4x4, maths_sse::TransformVector4x4, _out, _v,
            _m);
}

void TransformVector4x4InPlaceStub(vector4_c& _out, const vector4_c& _v, const matrix4x4_c& _m)
{
    Resolve(TransformVector4x4InPlace, maths_scalar::TransformVector4x4InPlace, maths_sse::TransformVector4x4,
            _out, _v, _m);
}

void MultiplyMatrix4x4Stub(matrix4x4_c& _out, const matrix4x4_c& _a, const matrix4x4_c& _b)
{
    Resolve(MultiplyMatrix4x4, maths_scalar::MultiplyMatrix4x4, maths_sse::MultiplyMatrix4x4, _out, _a, _b);
}

void MultiplyMatrix4x4InPlaceStub(matrix4x4_c& _out, const matrix4x4_c& _a, const matrix4x4_c& _b)
{
    Resolve(MultiplyMatrix4x4InPlace, maths_scalar::MultiplyMatrix4x4InPlace, maths_sse::MultiplyMatrix4x4,
            _out, _a, _b);
}

void InvertMatrix4x4Stub(matrix4x4_c& _out, const matrix4x4_c& _m)
{
    Resolve(InvertMatrix4x4, maths_scalar::InvertMatrix4x4, maths_sse::InvertMatrix4x4, _out, _m);
}

} // namespace

// A function address is a constant initializer, so these pointers are set before any dynamic
// initialization runs. Constructors of globals in other source files can therefore already call
// through them.
transform_vector3x3_fn TransformVector3x3 = TransformVector3x3Stub;
transform_vector3x3_fn TransformVector3x3InPlace = TransformVector3x3InPlaceStub;
transform_vector4x3_fn TransformVector4x3 = TransformVector4x3Stub;
transform_vector4x3_fn TransformVector4x3InPlace = TransformVector4x3InPlaceStub;
multiply_matrix4x3_fn MultiplyMatrix4x3 = MultiplyMatrix4x3Stub;
multiply_matrix4x3_fn MultiplyMatrix4x3InPlace = MultiplyMatrix4x3InPlaceStub;
multiply_matrix3x3_fn MultiplyMatrix3x3 = MultiplyMatrix3x3Stub;
multiply_matrix3x3_fn MultiplyMatrix3x3InPlace = MultiplyMatrix3x3InPlaceStub;
transform_vector4x4_fn TransformVector4x4 = TransformVector4x4Stub;
transform_vector4x4_fn TransformVector4x4InPlace = TransformVector4x4InPlaceStub;
multiply_matrix4x4_fn MultiplyMatrix4x4 = MultiplyMatrix4x4Stub;
multiply_matrix4x4_fn MultiplyMatrix4x4InPlace = MultiplyMatrix4x4InPlaceStub;
invert_matrix4x4_fn InvertMatrix4x4 = InvertMatrix4x4Stub;

// Sets the whole group of pointers at once, so scalar and SSE bodies are not mixed. Choosing stubs
// re-arms the first-call selection. A newly dispatched function needs an entry in the list below,
// or it keeps its previous body when the others switch.
void SetMathsBodiesForTesting(maths_bodies_e _bodies)
{
    // Each entry: the pointer, its stub, its scalar body, its SSE body.
#define MATHS_DISPATCHED(X)                                                                                  \
    X(TransformVector3x3, TransformVector3x3Stub, maths_scalar::TransformVector3x3,                          \
      maths_sse::TransformVector3x3)                                                                         \
    X(TransformVector3x3InPlace, TransformVector3x3InPlaceStub, maths_scalar::TransformVector3x3InPlace,     \
      maths_sse::TransformVector3x3)                                                                         \
    X(TransformVector4x3, TransformVector4x3Stub, maths_scalar::TransformVector4x3,                          \
      maths_sse::TransformVector4x3)                                                                         \
    X(TransformVector4x3InPlace, TransformVector4x3InPlaceStub, maths_scalar::TransformVector4x3InPlace,     \
      maths_sse::TransformVector4x3)                                                                         \
    X(MultiplyMatrix4x3, MultiplyMatrix4x3Stub, maths_scalar::MultiplyMatrix4x3,                             \
      maths_sse::MultiplyMatrix4x3)                                                                          \
    X(MultiplyMatrix4x3InPlace, MultiplyMatrix4x3InPlaceStub, maths_scalar::MultiplyMatrix4x3InPlace,        \
      maths_sse::MultiplyMatrix4x3)                                                                          \
    X(MultiplyMatrix3x3, MultiplyMatrix3x3Stub, maths_scalar::MultiplyMatrix3x3,                             \
      maths_sse::MultiplyMatrix3x3)                                                                          \
    X(MultiplyMatrix3x3InPlace, MultiplyMatrix3x3InPlaceStub, maths_scalar::MultiplyMatrix3x3InPlace,        \
      maths_sse::MultiplyMatrix3x3)                                                                          \
    X(TransformVector4x4, TransformVector4x4Stub, maths_scalar::TransformVector4x4,                          \
      maths_sse::TransformVector4x4)                                                                         \
    X(TransformVector4x4InPlace, TransformVector4x4InPlaceStub, maths_scalar::TransformVector4x4InPlace,     \
      maths_sse::TransformVector4x4)                                                                         \
    X(MultiplyMatrix4x4, MultiplyMatrix4x4Stub, maths_scalar::MultiplyMatrix4x4,                             \
      maths_sse::MultiplyMatrix4x4)                                                                          \
    X(MultiplyMatrix4x4InPlace, MultiplyMatrix4x4InPlaceStub, maths_scalar::MultiplyMatrix4x4InPlace,        \
      maths_sse::MultiplyMatrix4x4)                                                                          \
    X(InvertMatrix4x4, InvertMatrix4x4Stub, maths_scalar::InvertMatrix4x4, maths_sse::InvertMatrix4x4)

// A value other than stubs or scalar selects SSE, and IsSseAvailable is not asked here, so the
// caller must know that the processor has it.
#define MATHS_SET_BODY(POINTER, STUB, SCALAR, SSE)                                                           \
    POINTER = _bodies == maths_bodies_e::stubs ? STUB : _bodies == maths_bodies_e::scalar ? SCALAR : SSE;

    MATHS_DISPATCHED(MATHS_SET_BODY)

#undef MATHS_SET_BODY
#undef MATHS_DISPATCHED
}

// ---- Types ---------------------------------------------------------------------------------------

void matrix3x3_c::SetIdentity()
{
    *this = matrix3x3_c{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

// The fourth row is the translation, hence zero; the fourth column 0, 0, 0, 1 is implied and not
// stored.
void matrix4x3_c::SetIdentity()
{
    *this = matrix4x3_c{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}};
}

void matrix4x4_c::SetIdentity()
{
    *this = matrix4x4_c{{{1.0f, 0.0f, 0.0f, 0.0f},
                         {0.0f, 1.0f, 0.0f, 0.0f},
                         {0.0f, 0.0f, 1.0f, 0.0f},
                         {0.0f, 0.0f, 0.0f, 1.0f}}};
}

// Scales by the reciprocal length and returns a copy. A zero vector comes back unchanged: for 0
// the halved value in InvSqrt wraps to the bits of minus infinity, the factor becomes plus
// infinity, and the test below rejects it.
vector3_c vector3_c::Normalized() const
{
    const float factor = InvSqrt(x * x + y * y + z * z);
    // Also refuses a NaN factor: the comparison is false for it.
    if (!(factor <= FLT_MAX))
    {
        return *this;
    }
    return {x * factor, y * factor, z * factor};
}

matrix4x3_c& matrix4x3_c::SetFromMatrix3x3(const matrix3x3_c& _m)
{
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            m[i][j] = _m.m[i][j];
        }
    }
    // The 3x3 source has no translation, so the old one must be cleared explicitly.
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
    return *this;
}

// The result is this times _other, so with row vectors the transform already held here applies
// first and _other second.
matrix4x3_c& matrix4x3_c::operator*=(const matrix4x3_c& _other)
{
    if (&_other == this)
    {
        // The in-place product may take this as its first factor only.
        const matrix4x3_c copy = _other;
        MultiplyMatrix4x3InPlace(*this, *this, copy);
    }
    else
    {
        MultiplyMatrix4x3InPlace(*this, *this, _other);
    }
    return *this;
}

// _m may be this matrix, because the inversion reads its input into locals before it writes.
matrix4x3_c& matrix4x3_c::SetInverse(const matrix4x3_c& _m)
{
    InvertMatrix4x3(*this, _m);
    return *this;
}

// A direction does not determine a roll, so the caller's value is stored as given and only heading
// and pitch are computed.
angles_c::angles_c(const vector3_c& _direction, float _roll) : roll(_roll)
{
    AnglesFromDirection(_direction, heading, pitch);
}

angles_c::angles_c(const vector3_c& _direction) : angles_c(_direction, 0.0f) {}

// ---- Direct operations ---------------------------------------------------------------------------

float InvSqrt(float _x)
{
    // The bits are copied with memcpy because reading a float through an integer pointer would
    // break the aliasing rules. The argument is expected to be a positive normal number, since
    // both integer steps below work on its exponent field.
    std::uint32_t i;
    std::memcpy(&i, &_x, sizeof(i));
    // Shifting the bits right halves the exponent and the subtraction negates it, which gives a
    // rough first guess of the result. For 4.0 the guess is about 0.4831.
    const std::uint32_t y_bits = (0xBE6EB508u - i) >> 1;
    // Halving by taking one off the exponent.
    const std::uint32_t h_bits = i - 0x00800000u;
    float y;
    float h;
    std::memcpy(&y, &y_bits, sizeof(y));
    std::memcpy(&h, &h_bits, sizeof(h));
    // Each line is one Newton step for 1/sqrt(x), with h being x/2. For 4.0, h is 2.0 and the
    // guess goes from 0.4831 to 0.49916, then 0.499998, then 0.5 to within float rounding.
    y = y * (1.5f - h * y * y);
    y = y * (1.5f - h * y * y);
    y = y * (1.5f - h * y * y);
    return y;
}

void SinCos(float& _sine, float& _cosine, float _angle)
{
    std::uint32_t bits;
    std::memcpy(&bits, &_angle, sizeof(bits));
    // Only +0.0 has all bits clear. -0.0 goes on to std::sin, which keeps its sign.
    if (bits == 0)
    {
        _sine = 0.0f;
        _cosine = 1.0f;
        return;
    }
    _sine = std::sin(_angle);
    _cosine = std::cos(_angle);
}

// Turns _v in place by _angle radians about x, y or z for _axis 0, 1 or 2, with the same sense as
// multiplying it by RotationMatrix3x3. About axis 2, a quarter turn takes (1, 0, 0) to (0, 1, 0).
// Another axis number leaves _v alone.
void RotateAboutAxis(vector3_c& _v, int _axis, float _angle)
{
    if (_angle == 0.0f || _axis < 0 || _axis > 2)
    {
        return;
    }
    float s;
    float c;
    SinCos(s, c, _angle);
    // Both new components need both old ones, so the original is kept while _v is overwritten.
    const vector3_c v = _v;
    switch (_axis)
    {
    case 0:
        _v.y = v.y * c - v.z * s;
        _v.z = v.y * s + v.z * c;
        break;
    case 1:
        _v.x = v.x * c + v.z * s;
        _v.z = v.z * c - v.x * s;
        break;
    default:
        _v.x = v.x * c - v.y * s;
        _v.y = v.x * s + v.y * c;
        break;
    }
}

void DivideVector3(vector3_c& _v, float _s)
{
    // One division and three multiplications, so the last bit may differ from dividing each
    // component. _s must not be zero: the factor would be infinite, and zero components would turn
    // into NaN.
    const float factor = 1.0f / _s;
    _v.x *= factor;
    _v.y *= factor;
    _v.z *= factor;
}

namespace
{

// Inverse of a 3x3 block by cofactors times 1/det; _out may be _m.
void Invert3x3(float (&_out)[3][3], const float (&_m)[3][3])
{
    // Copying the nine elements first is what lets _out be the same array as _m.
    const float a00 = _m[0][0], a01 = _m[0][1], a02 = _m[0][2];
    const float a10 = _m[1][0], a11 = _m[1][1], a12 = _m[1][2];
    const float a20 = _m[2][0], a21 = _m[2][1], a22 = _m[2][2];

    // These cofactors of the first row serve twice: they expand the determinant, then become the
    // first column of the inverse. For a diagonal of 2, 4, 5, c00 is 20 and the determinant 40, so
    // the first element becomes 0.5.
    const float c00 = a11 * a22 - a12 * a21;
    const float c01 = a12 * a20 - a10 * a22;
    const float c02 = a10 * a21 - a11 * a20;
    // There is no test for a singular block: a zero determinant makes inv_det infinite and the
    // result infinite or NaN, so callers must pass an invertible matrix.
    const float inv_det = 1.0f / (a00 * c00 + a01 * c01 + a02 * c02);

    _out[0][0] = c00 * inv_det;
    _out[0][1] = (a02 * a21 - a01 * a22) * inv_det;
    _out[0][2] = (a01 * a12 - a02 * a11) * inv_det;
    _out[1][0] = c01 * inv_det;
    _out[1][1] = (a00 * a22 - a02 * a20) * inv_det;
    _out[1][2] = (a02 * a10 - a00 * a12) * inv_det;
    _out[2][0] = c02 * inv_det;
    _out[2][1] = (a01 * a20 - a00 * a21) * inv_det;
    _out[2][2] = (a00 * a11 - a01 * a10) * inv_det;
}

void Invert4x3(matrix4x3_c& _out, const matrix4x3_c& _m)
{
    // Translation and 3x3 part are read out before the first write, so _out may be _m.
    const float tx = _m.m[3][0];
    const float ty = _m.m[3][1];
    const float tz = _m.m[3][2];
    const float part[3][3] = {{_m.m[0][0], _m.m[0][1], _m.m[0][2]},
                              {_m.m[1][0], _m.m[1][1], _m.m[1][2]},
                              {_m.m[2][0], _m.m[2][1], _m.m[2][2]}};
    float r[3][3];
    Invert3x3(r, part);
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            _out.m[i][j] = r[i][j];
        }
    }
    for (int j = 0; j < 3; ++j)
    {
        // Undoing p * M + t means (p - t) * inverse(M), so the new translation is -t * inverse(M).
        // With a uniform scale of 2 and a translation of (6, 0, 0), the inverse scales by 0.5 and
        // moves by (-3, 0, 0).
        _out.m[3][j] = -(tx * r[0][j] + ty * r[1][j] + tz * r[2][j]);
    }
}

} // namespace

void InvertMatrix4x3(matrix4x3_c& _out, const matrix4x3_c& _m)
{
    Invert4x3(_out, _m);
}

// Computes the same result as InvertMatrix4x3, through the same helper.
void InvertMatrix4x3B(matrix4x3_c& _out, const matrix4x3_c& _m)
{
    Invert4x3(_out, _m);
}

bool EqualMatrix4x3(const matrix4x3_c& _a, const matrix4x3_c& _b)
{
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            // The tolerance is absolute. From 1.0 upwards neighbouring floats are at least
            // FLT_EPSILON apart, so such elements must match exactly. The negated test also makes
            // a NaN difference count as unequal, including that of two equal infinities.
            if (!(std::fabs(_a.m[i][j] - _b.m[i][j]) < FLT_EPSILON))
            {
                return false;
            }
        }
    }
    return true;
}

void TranslationMatrix4x3(matrix4x3_c& _out, const vector3_c& _translation)
{
    _out.SetIdentity();
    _out.m[3][0] = _translation.x;
    _out.m[3][1] = _translation.y;
    _out.m[3][2] = _translation.z;
}

void ScalingMatrix4x3(matrix4x3_c& _out, const vector3_c& _scale)
{
    _out = matrix4x3_c{};
    _out.m[0][0] = _scale.x;
    _out.m[1][1] = _scale.y;
    _out.m[2][2] = _scale.z;
}

// Builds the product of bank about z, then pitch about x, then heading about y, in the order a row
// vector meets them. The third row, the image of +z, is (cos(pitch) sin(heading), -sin(pitch),
// cos(pitch) cos(heading)), which is the direction AnglesFromDirection takes apart.
void RotationMatrix4x3(matrix4x3_c& _out, float _heading, float _pitch, float _bank)
{
    if (_heading == 0.0f && _pitch == 0.0f && _bank == 0.0f)
    {
        _out.SetIdentity();
        return;
    }
    float sh, ch, sp, cp, sb, cb;
    SinCos(sh, ch, _heading);
    SinCos(sp, cp, _pitch);
    SinCos(sb, cb, _bank);
    _out.m[0][0] = sp * sh * sb + cb * ch;
    _out.m[0][1] = sb * cp;
    _out.m[0][2] = sb * sp * ch - cb * sh;
    _out.m[1][0] = sp * sh * cb - sb * ch;
    _out.m[1][1] = cb * cp;
    _out.m[1][2] = sp * ch * cb + sb * sh;
    _out.m[2][0] = cp * sh;
    _out.m[2][1] = -sp;
    _out.m[2][2] = cp * ch;
    _out.m[3][0] = 0.0f;
    _out.m[3][1] = 0.0f;
    _out.m[3][2] = 0.0f;
}

void InvertMatrix3x3(matrix3x3_c& _out, const matrix3x3_c& _m)
{
    Invert3x3(_out.m, _m.m);
}

// Swaps the three pairs across the diagonal; the diagonal itself stays.
void TransposeMatrix3x3(matrix3x3_c& _m)
{
    std::swap(_m.m[0][1], _m.m[1][0]);
    std::swap(_m.m[0][2], _m.m[2][0]);
    std::swap(_m.m[1][2], _m.m[2][1]);
}

void TransposedMatrix3x3(matrix3x3_c& _out, const matrix3x3_c& _m)
{
    // Copying first and transposing the copy keeps this correct when _out is _m.
    _out = _m;
    TransposeMatrix3x3(_out);
}

void TranslationMatrix3x3(matrix3x3_c& _out, const vector3_c& _translation)
{
    _out.SetIdentity();
    // The whole last row comes from _translation, including the corner element, where z replaces
    // the 1 of the identity. (5, 7, 1) gives the last row 5, 7, 1.
    _out.m[2][0] = _translation.x;
    _out.m[2][1] = _translation.y;
    _out.m[2][2] = _translation.z;
}

void ScalingMatrix3x3(matrix3x3_c& _out, const vector3_c& _scale)
{
    _out = matrix3x3_c{};
    _out.m[0][0] = _scale.x;
    _out.m[1][1] = _scale.y;
    _out.m[2][2] = _scale.z;
}

// Zero angle gives the identity for any axis number. With another angle, an axis outside 0 to 2
// leaves _out as it was.
void RotationMatrix3x3(matrix3x3_c& _out, int _axis, float _angle)
{
    if (_angle == 0.0f)
    {
        _out.SetIdentity();
        return;
    }
    float s;
    float c;
    SinCos(s, c, _angle);
    switch (_axis)
    {
    case 0:
        _out = matrix3x3_c{{{1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c}}};
        break;
    case 1:
        _out = matrix3x3_c{{{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}}};
        break;
    case 2:
        _out = matrix3x3_c{{{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
        break;
    default:
        break;
    }
}

// Finds the heading about y and the pitch about x, in radians, that turn +z to _direction, which
// need not have unit length. Pitch lies within a quarter turn of zero and is negative when the
// direction points up +y; heading runs from 0 to a full turn.
void AnglesFromDirection(const vector3_c& _direction, float& _heading, float& _pitch)
{
    const float length =
        std::sqrt(_direction.x * _direction.x + _direction.y * _direction.y + _direction.z * _direction.z);
    // Written as a negation so that a NaN length also ends here with zero angles, as a length too
    // short to divide by does.
    if (!(length > FLT_EPSILON))
    {
        _heading = 0.0f;
        _pitch = 0.0f;
        return;
    }
    const float nx = _direction.x / length;
    const float ny = _direction.y / length;
    const float nz = _direction.z / length;

    // Rounding can push a normalized component just past 1, where asin and acos return NaN, hence
    // the clamps here and below.
    _pitch = std::asin(std::clamp(-ny, -1.0f, 1.0f));
    // Straight up or down the heading is undefined; cos(pitch) would be (nearly) zero.
    if (1.0f - std::fabs(ny) <= FLT_EPSILON)
    {
        _heading = 0.0f;
        return;
    }
    _heading = std::acos(std::clamp(nz / std::cos(_pitch), -1.0f, 1.0f));
    // acos yields only 0 to pi, so the sign of x chooses the half. For (-1, 0, 0) acos gives pi/2
    // and the heading becomes 3 pi/2, about 4.712.
    if (nx < 0.0f)
    {
        _heading = static_cast<float>(6.283185307179586 - _heading);
    }
}

// ---- Random numbers ------------------------------------------------------------------------------

namespace
{

constexpr std::uint32_t RANDOM_MASK = 0x768CA170u;
constexpr std::uint32_t RANDOM_MODULUS = 2147483647u; // 2^31 - 1
constexpr std::uint32_t RANDOM_MULTIPLIER = 16807u;
constexpr std::uint32_t RANDOM_QUOTIENT = RANDOM_MODULUS / RANDOM_MULTIPLIER;

// The global state, kept masked.
std::uint32_t random_state = 1u ^ RANDOM_MASK;

// s 16807 mod (2^31 - 1) without a 64-bit product: s 16807 - (s div q)(2^31 - 1) equals Schrage's
// 16807 (s mod q) - 2836 (s div q), which lies within one modulus of zero, so 32-bit wrap-around
// in the two products cancels out.
std::uint32_t ParkMillerStep(std::uint32_t _state)
{
    // State 1 gives 16807. State 127773, which equals RANDOM_QUOTIENT, gives 2147480811 -
    // 2147483647 = -2836, and adding the modulus below makes it 2147480811. Zero maps to zero, so
    // the unmasked state has to be nonzero for the sequence to move.
    const std::uint32_t wrapped = _state * RANDOM_MULTIPLIER - (_state / RANDOM_QUOTIENT) * RANDOM_MODULUS;
    std::int32_t value = static_cast<std::int32_t>(wrapped);
    if (value < 0)
    {
        value += static_cast<std::int32_t>(RANDOM_MODULUS);
    }
    return static_cast<std::uint32_t>(value);
}

float StateToUnit(std::uint32_t _state)
{
    // The factor is 1 / (2^31 - 1). The largest states round to exactly 1.0 as a float, so the
    // result can reach 1, and code using it must allow for that.
    return static_cast<float>(static_cast<double>(_state) * 4.656612875245797e-10);
}

// Removes the mask, advances, and stores the new state masked again. The returned number comes
// from the unmasked state.
float StepMasked(std::uint32_t& _masked_state)
{
    const std::uint32_t state = ParkMillerStep(_masked_state ^ RANDOM_MASK);
    _masked_state = state ^ RANDOM_MASK;
    return StateToUnit(state);
}

float UnitToRange(float _r, float _a, float _b)
{
    // Working in double keeps _b - _a from overflowing when the float range is very wide. With _r
    // 0.25, _a 2 and _b 10 the result is 4.
    return static_cast<float>(_a + static_cast<double>(_r) * (static_cast<double>(_b) - _a));
}

} // namespace

float Random()
{
    return StepMasked(random_state);
}

float RandomRange(float _a, float _b)
{
    // An empty or reversed range returns _a without drawing, so the global sequence does not
    // advance.
    if (_a >= _b)
    {
        return _a;
    }
    return UnitToRange(Random(), _a, _b);
}

int RandomInt(int _a, int _b)
{
    if (_a >= _b)
    {
        return _a;
    }
    // The span is taken in double because _b - _a can exceed the range of int.
    const double span = static_cast<double>(_b) - _a;
    // Adding 0.5 and truncating rounds to the nearest offset, so both ends can occur, each with
    // about half the chance of an inner value. For 0 to 3, draws below 1/6 give 0, and those from
    // 5/6 up give 3.
    const auto offset = static_cast<std::int64_t>(static_cast<double>(Random()) * span + 0.5);
    return static_cast<int>(_a + offset);
}

void SetRandomStateForTesting(std::uint32_t _state)
{
    // Takes the unmasked state. After setting 1, the next Random steps to 16807 and returns about
    // 0.0000078.
    random_state = _state ^ RANDOM_MASK;
}

std::uint32_t GetRandomStateForTesting()
{
    return random_state ^ RANDOM_MASK;
}

void random_c::SetSeed(std::uint32_t _seed)
{
    // Keeps 31 bits, so seeds differing only in the top bit give the same sequence. The seed is
    // stored as the already masked state, unlike in SetRandomStateForTesting, so the same number
    // given to both starts different sequences.
    state = _seed & 0x7FFFFFFFu;
}

float random_c::Next()
{
    // Advances only this object's state, so its sequence is unaffected by draws from Random or
    // from other generators.
    return StepMasked(state);
}

float random_c::Range(float _a, float _b)
{
    if (_a >= _b)
    {
        return _a;
    }
    return UnitToRange(Next(), _a, _b);
}

// Picks an address from _begin to _end by the rounding RandomInt uses. _end itself can be
// returned, so it must be the last candidate and not one past it: null-based 0 and 3 yield 0, 1, 2
// or 3.
const std::uint8_t* random_c::Pick(const std::uint8_t* _begin, const std::uint8_t* _end)
{
    // Addresses as integers: callers also pick plain indexes by passing null-based pointers.
    const auto begin = reinterpret_cast<std::uintptr_t>(_begin);
    const auto end = reinterpret_cast<std::uintptr_t>(_end);
    // Nothing to choose from: _begin is returned and the state does not advance.
    if (end <= begin)
    {
        return _begin;
    }
    const double span = static_cast<double>(end - begin);
    const auto offset = static_cast<std::uintptr_t>(static_cast<double>(Next()) * span + 0.5);
    return reinterpret_cast<const std::uint8_t*>(begin + offset);
}
