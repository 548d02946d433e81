// Vectors, 3x3, 4x3 and 4x4 matrices, angles and random numbers.
//
// Vectors are row vectors multiplied from the left (v x M); matrices are stored row by row. The
// operations that run for every node every frame exist as scalar and as packed SSE bodies and are
// called through function pointers: each pointer starts at a stub that asks IsSseAvailable once,
// stores the chosen body in the pointer and runs it.
#pragma once

#include <cstdint>
#include <type_traits>

class ifs_file_c;
class ofs_file_c;

struct vector3_c
{
    float x, y, z;

    vector3_c operator-() const { return {-x, -y, -z}; }
    // This vector times InvSqrt of its squared length; returned unchanged when that factor is above
    // FLT_MAX or not a number (a zero vector gives infinity).
    vector3_c Normalized() const;
};

struct vector4_c
{
    float x, y, z, w;
};

// Three rows of three. Also serves as a 2D homogeneous transform whose last row is the translation.
struct matrix3x3_c
{
    float m[3][3];

    float (&operator[](int _row))[3] { return m[_row]; }
    const float (&operator[](int _row) const)[3] { return m[_row]; }

    void SetIdentity();
};

// The affine transform of the scene graph: three rows of the rotation-and-scale part, then the
// translation row. v x M means (v x the 3x3 part) + translation row.
struct matrix4x3_c
{
    float m[4][3];

    float (&operator[](int _row))[3] { return m[_row]; }
    const float (&operator[](int _row) const)[3] { return m[_row]; }

    void SetIdentity();
    // The 3x3 part copied, the translation row 0.
    matrix4x3_c& SetFromMatrix3x3(const matrix3x3_c& _m);
    // this = this x _other; _other may be this matrix.
    matrix4x3_c& operator*=(const matrix4x3_c& _other);
    // this = inverse of _m (InvertMatrix4x3); _m may be this matrix.
    matrix4x3_c& SetInverse(const matrix4x3_c& _m);
};

// Deliberately not over-aligned: the SSE bodies check the alignment of each argument per call.
struct matrix4x4_c
{
    float m[4][4];

    float (&operator[](int _row))[4] { return m[_row]; }
    const float (&operator[](int _row) const)[4] { return m[_row]; }

    void SetIdentity();
};

// Euler angles in radians.
struct angles_c
{
    float heading, pitch, roll;

    angles_c() = default;
    angles_c(float _heading, float _pitch, float _roll) : heading(_heading), pitch(_pitch), roll(_roll) {}
    // Heading and pitch that make the forward row of RotationMatrix4x3 point along _direction.
    angles_c(const vector3_c& _direction, float _roll);
    explicit angles_c(const vector3_c& _direction);
};

// A minimal-standard (Park-Miller) sequence of its own. Its state word is kept XORed with a mask
// between steps; SetSeed stores the seed unmasked, so the first step starts from the seed XOR mask.
class random_c
{
public:
    void SetSeed(std::uint32_t _seed);
    // Steps the sequence; a value in (0, 1].
    float Next();
    // _a when _a >= _b, else _a + r (_b - _a).
    float Range(float _a, float _b);
    // _begin when _end <= _begin, else _begin + the integer part of (r (_end - _begin) + 0.5).
    // Only the addresses are used, so null-based "pointers" work as plain indexes.
    const std::uint8_t* Pick(const std::uint8_t* _begin, const std::uint8_t* _end);

private:
    std::uint32_t state = 0;
};

static_assert(sizeof(vector3_c) == 3 * sizeof(float) && std::is_standard_layout_v<vector3_c> &&
              std::is_trivial_v<vector3_c>);
static_assert(sizeof(vector4_c) == 4 * sizeof(float) && std::is_standard_layout_v<vector4_c> &&
              std::is_trivial_v<vector4_c>);
static_assert(sizeof(matrix3x3_c) == 9 * sizeof(float) && std::is_standard_layout_v<matrix3x3_c> &&
              std::is_trivial_v<matrix3x3_c>);
static_assert(sizeof(matrix4x3_c) == 12 * sizeof(float) && std::is_standard_layout_v<matrix4x3_c> &&
              std::is_trivial_v<matrix4x3_c>);
static_assert(sizeof(matrix4x4_c) == 16 * sizeof(float) && std::is_standard_layout_v<matrix4x4_c> &&
              std::is_trivial_v<matrix4x4_c>);
static_assert(sizeof(angles_c) == 3 * sizeof(float) && std::is_standard_layout_v<angles_c> &&
              std::is_trivial_v<angles_c>);
static_assert(sizeof(random_c) == sizeof(std::uint32_t) && std::is_standard_layout_v<random_c>);

// ---- Operations chosen at their first call -------------------------------------------------------
//
// Where an operation has two pointers, the plain one must not be given the same object as output
// and (first) input, while the InPlace one may. The SSE bodies load every input before they write,
// so they serve both pointers.

using transform_vector3x3_fn = void (*)(vector3_c& _out, const vector3_c& _v, const matrix3x3_c& _m);
using transform_vector4x3_fn = void (*)(vector3_c& _out, const vector3_c& _v, const matrix4x3_c& _m);
using multiply_matrix4x3_fn = void (*)(matrix4x3_c& _out, const matrix4x3_c& _a, const matrix4x3_c& _b);
using multiply_matrix3x3_fn = void (*)(matrix3x3_c& _out, const matrix3x3_c& _a, const matrix3x3_c& _b);
using transform_vector4x4_fn = void (*)(vector4_c& _out, const vector4_c& _v, const matrix4x4_c& _m);
using multiply_matrix4x4_fn = void (*)(matrix4x4_c& _out, const matrix4x4_c& _a, const matrix4x4_c& _b);
using invert_matrix4x4_fn = void (*)(matrix4x4_c& _out, const matrix4x4_c& _m);

// _out = _v x _m.
extern transform_vector3x3_fn TransformVector3x3;
extern transform_vector3x3_fn TransformVector3x3InPlace;
// _out = _v x the 3x3 part of _m + the translation row.
extern transform_vector4x3_fn TransformVector4x3;
extern transform_vector4x3_fn TransformVector4x3InPlace;
// _out = _a x _b: each row of _a times _b, the translation row of _a also getting _b's translation.
// The InPlace form allows _out to be _a (not _b).
extern multiply_matrix4x3_fn MultiplyMatrix4x3;
extern multiply_matrix4x3_fn MultiplyMatrix4x3InPlace;
// _out = _a x _b; the InPlace form allows _out to be _a (not _b).
extern multiply_matrix3x3_fn MultiplyMatrix3x3;
extern multiply_matrix3x3_fn MultiplyMatrix3x3InPlace;
// _out = _v x _m. The SSE body takes its fastest path when _out and _m are 16-byte aligned.
extern transform_vector4x4_fn TransformVector4x4;
extern transform_vector4x4_fn TransformVector4x4InPlace;
// _out = _a x _b; the SSE body picks one of four paths by the alignment of _out and _b. The
// InPlace form allows _out to be _a (not _b).
extern multiply_matrix4x4_fn MultiplyMatrix4x4;
extern multiply_matrix4x4_fn MultiplyMatrix4x4InPlace;
// _out = inverse of _m (by cofactors; _m must be invertible). _out may be _m.
extern invert_matrix4x4_fn InvertMatrix4x4;

// Test and benchmark seam: puts every dispatch pointer back at its stub (so the next call chooses
// again), or straight at the scalar or the SSE bodies.
enum class maths_bodies_e
{
    stubs,
    scalar,
    sse,
};
void SetMathsBodiesForTesting(maths_bodies_e _bodies);

// ---- Direct operations ---------------------------------------------------------------------------

// 1/sqrt(_x) from the bit-pattern estimate and three Newton steps; 0 gives infinity.
float InvSqrt(float _x);
// An angle of exactly +0.0 gives 0 and 1 without computing.
void SinCos(float& _sine, float& _cosine, float _angle);
// Rotates _v in place about the x (0), y (1) or z (2) axis; an angle of 0 or another axis number
// leaves it unchanged.
void RotateAboutAxis(vector3_c& _v, int _axis, float _angle);
// Scales _v in place by 1/_s.
void DivideVector3(vector3_c& _v, float _s);

// Inverse of an affine transform (by cofactors, _m must be invertible). _out may be _m.
void InvertMatrix4x3(matrix4x3_c& _out, const matrix4x3_c& _m);
void InvertMatrix4x3B(matrix4x3_c& _out, const matrix4x3_c& _m);
// True when all twelve elements differ by less than FLT_EPSILON.
bool EqualMatrix4x3(const matrix4x3_c& _a, const matrix4x3_c& _b);
// Twelve aligned 32-bit floats in storage order.
void ReadMatrix4x3(ifs_file_c& _file, matrix4x3_c& _m);
void WriteMatrix4x3(ofs_file_c& _file, const matrix4x3_c& _m);

void TranslationMatrix4x3(matrix4x3_c& _out, const vector3_c& _translation);
void ScalingMatrix4x3(matrix4x3_c& _out, const vector3_c& _scale);
// Rotation by heading (about y), pitch (about x) and bank (about z); exactly zero angles give
// exactly the identity. The forward (third) row is (cos p sin h, -sin p, cos p cos h).
void RotationMatrix4x3(matrix4x3_c& _out, float _heading, float _pitch, float _bank);
inline void RotationMatrix4x3(matrix4x3_c& _out, const angles_c& _angles)
{
    RotationMatrix4x3(_out, _angles.heading, _angles.pitch, _angles.roll);
}

// _out may be _m.
void InvertMatrix3x3(matrix3x3_c& _out, const matrix3x3_c& _m);
void TransposeMatrix3x3(matrix3x3_c& _m);
// _out may be _m.
void TransposedMatrix3x3(matrix3x3_c& _out, const matrix3x3_c& _m);
// 2D translation: identity 2x2 part, last row = _translation (give z = 1 for a homogeneous one).
void TranslationMatrix3x3(matrix3x3_c& _out, const vector3_c& _translation);
void ScalingMatrix3x3(matrix3x3_c& _out, const vector3_c& _scale);
// Rotation about the x (0), y (1) or z (2) axis; an angle of 0 gives the identity, another axis
// number leaves _out unchanged.
void RotationMatrix3x3(matrix3x3_c& _out, int _axis, float _angle);

// Heading and pitch of a direction (both 0 for a vector shorter than FLT_EPSILON); heading lies in
// [0, 2 pi], pitch in [-pi/2, pi/2].
void AnglesFromDirection(const vector3_c& _direction, float& _heading, float& _pitch);

// ---- The global random generator -----------------------------------------------------------------

// Steps the global sequence; a value in (0, 1].
float Random();
// _a when _a >= _b (without stepping), else _a + r (_b - _a).
float RandomRange(float _a, float _b);
// _a when _a >= _b (without stepping), else _a + the integer part of (r (_b - _a) + 0.5): a value
// in _a .. _b, the two ends half as likely as the inner values.
int RandomInt(int _a, int _b);

// Test seam: the global generator's state, unmasked (1 .. 2^31 - 2 for a proper sequence).
void SetRandomStateForTesting(std::uint32_t _state);
std::uint32_t GetRandomStateForTesting();
