/*
 * Checks the maths operations: the dispatched vector and matrix functions in their scalar and SSE
 * bodies, the direct matrix, angle and rotation helpers, and the random numbers. Expected values
 * come from sums in double that carry their own error bound, from cases worked out by hand, or
 * from a property such as a matrix times its inverse. The dispatched operations are global
 * function pointers that SetMathsBodiesForTesting switches; a test installs the bodies it wants
 * before calling, and the fixture puts the stubs back. The global random state is shared as well,
 * so the tests that use it set it first.
 */
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/cpu_features.h"
#include "base/maths.h"
#include "base/maths_bodies.h"
#include "base/tests/cpu_features_test_support.h"

namespace
{

// Kept in double so that PI / 2 and the like are rounded to float once, at the cast.
constexpr double PI = 3.14159265358979323846;

// ---- Reference arithmetic ------------------------------------------------------------------------

// A value computed in double together with the sum of the magnitudes of its terms, which bounds
// the rounding error of the same sum in float.
struct ref_c
{
    double value = 0.0;
    double magnitude = 0.0;

    // Adds one product to the sum. The arguments come from floats, whose 24-bit significands
    // multiply exactly in double. The magnitude keeps growing where the value cancels: 3 * 2 and
    // -5 * 1 give value 1 but magnitude 11, and the float rounding error goes with the 11.
    void Add(double _a, double _b)
    {
        value += _a * _b;
        magnitude += std::fabs(_a * _b);
    }
    // Adds a term that has no factor of its own, such as a translation, whose factor is an implied
    // one.
    void Add(double _a)
    {
        value += _a;
        magnitude += std::fabs(_a);
    }
};

// Allows a few float roundings relative to the magnitude rather than the value, so a sum that
// cancels is not held to an impossible bound. Magnitude 11 gives about 1.05e-5. The tiny constant
// keeps the bound above zero when all the terms are zero.
double Tolerance(const ref_c& _ref)
{
    return 8.0 * FLT_EPSILON * _ref.magnitude + 1e-30;
}

// Both arrays must hold _count elements in the same order, row by row for a matrix.
void ExpectMatches(const float* _actual, const ref_c* _ref, int _count, const char* _what)
{
    for (int i = 0; i < _count; ++i)
    {
        EXPECT_NEAR(_actual[i], _ref[i].value, Tolerance(_ref[i])) << _what << " element " << i;
    }
}

// Scalar and SSE results of the same operation agree to within the rounding of the sums.
void ExpectAgree(const float* _scalar, const float* _sse, const ref_c* _ref, int _count, const char* _what)
{
    for (int i = 0; i < _count; ++i)
    {
        // Each result may be off from the reference by one tolerance in opposite directions, hence
        // twice the tolerance between them.
        EXPECT_NEAR(_scalar[i], _sse[i], 2.0 * Tolerance(_ref[i])) << _what << " element " << i;
    }
}

// Row _row (of _n values) times the first _n rows of _m (each _cols wide), plus row _n of _m when
// _translation is set.
template <int rows, int cols>
void RefRowTimes(ref_c* _out, const float* _row, int _n, const float (&_m)[rows][cols], bool _translation)
{
    // Works out one output element per column. For the row (1, 2, 3) with _n = 3 and a 4x3 matrix,
    // column 0 is 1 * m[0][0] + 2 * m[1][0] + 3 * m[2][0], plus m[3][0] with the translation. _n
    // may be at most rows, and must be below it when _translation is set.
    for (int c = 0; c < cols; ++c)
    {
        // Clears what the caller's array held, as Add only accumulates.
        _out[c] = ref_c{};
        for (int k = 0; k < _n; ++k)
        {
            _out[c].Add(_row[k], _m[k][c]);
        }
        if (_translation)
        {
            _out[c].Add(_m[_n][c]);
        }
    }
}

// ---- Sample inputs -------------------------------------------------------------------------------

std::vector<matrix4x4_c> SampleMatrices()
{
    // Some tests pick matrices by index: 0 to 2 are the fixed ones below and 3 to 14 the random
    // ones. Adding a fixed matrix before the loop would shift what those tests use.
    std::vector<matrix4x4_c> samples;
    matrix4x4_c identity;
    identity.SetIdentity();
    samples.push_back(identity);
    // A quarter turn about z with a z scale of 2 and a translation; its last column is (0, 0, 0,
    // 1), as in an affine transform.
    samples.push_back(matrix4x4_c{{{0.0f, 1.0f, 0.0f, 0.0f},
                                   {-1.0f, 0.0f, 0.0f, 0.0f},
                                   {0.0f, 0.0f, 2.0f, 0.0f},
                                   {10.0f, -20.0f, 30.0f, 1.0f}}});
    // Elements from 2e-6 to 1e6 make the sums mix terms of very different sizes, and the last
    // column is not (0, 0, 0, 1), so a 4x4 body that took it for granted would fail.
    samples.push_back(matrix4x4_c{{{1e6f, -3e-4f, 7.5f, 0.25f},
                                   {2e-6f, 4e5f, -1.0f, 3.0f},
                                   {-8.0f, 0.125f, -6e4f, 1e-3f},
                                   {123.0f, 4567.0f, -89.0f, 2.0f}}});
    // The fixed seed makes every run draw the same numbers with a given standard library. The
    // engine's output is set by the standard, but the distribution's mapping to floats may differ
    // between libraries.
    std::mt19937 engine(20240611u);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    for (int n = 0; n < 12; ++n)
    {
        matrix4x4_c m;
        for (auto& row : m.m)
        {
            for (float& x : row)
            {
                x = value(engine);
            }
        }
        samples.push_back(m);
    }
    return samples;
}

std::vector<vector4_c> SampleVectors()
{
    // Six fixed vectors followed by six random ones; w takes values other than 1, which matters
    // only to the 4x4 transforms. The alignment test uses index 3, (3, 4, 5, 1).
    std::vector<vector4_c> samples = {
        {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f},     {0.0f, -1.0f, 0.0f, 1.0f},
        {3.0f, 4.0f, 5.0f, 1.0f}, {-2.5e4f, 1e-3f, 7.0f, 0.5f}, {1e-6f, -1e6f, 42.0f, -3.0f},
    };
    std::mt19937 engine(77u);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    for (int n = 0; n < 6; ++n)
    {
        // The elements of a braced list are evaluated from left to right, so x, y, z and w always
        // take the draws in that order.
        samples.push_back({value(engine), value(engine), value(engine), value(engine)});
    }
    return samples;
}

// Takes the upper left block, so one 4x4 sample also serves the 3x3 operations.
matrix3x3_c Part3x3(const matrix4x4_c& _m)
{
    matrix3x3_c r;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            r.m[i][j] = _m.m[i][j];
        }
    }
    return r;
}

// Drops the last column, which the 4x3 form takes to be (0, 0, 0, 1). For samples with another
// last column the result is a different transform, so each size gets its own reference.
matrix4x3_c Part4x3(const matrix4x4_c& _m)
{
    matrix4x3_c r;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            r.m[i][j] = _m.m[i][j];
        }
    }
    return r;
}

vector3_c Part3(const vector4_c& _v)
{
    return {_v.x, _v.y, _v.z};
}

// Lets the comparison helpers walk any of the types as a plain float array, which relies on the
// components lying next to each other. The pointer is good only as long as the object it came
// from.
const float* Floats(const vector3_c& _v)
{
    return &_v.x;
}
const float* Floats(const vector4_c& _v)
{
    return &_v.x;
}
// Serves the matrix types; for vectors the plain overloads above are the better match. The floats
// come row by row, so index 5 of a 4x3 matrix is m[1][2].
template <typename matrix_t> const float* Floats(const matrix_t& _m)
{
    return &_m.m[0][0];
}

// An object placed at a 16-byte boundary or 4 bytes past one.
template <typename object_t> class placed_c
{
public:
    // Builds a copy of _value inside the object's own storage, at offset 0 or 4. Offset 4 still
    // suits a float but is not on a 16-byte boundary. The object's destructor is never run, so
    // object_t should be a plain value type.
    placed_c(bool _aligned, const object_t& _value)
    {
        object = new (storage + (_aligned ? 0 : 4)) object_t(_value);
        EXPECT_EQ(IsAligned(object), _aligned);
    }
    // The object pointer refers to this instance's own storage, so a member-wise copy would point
    // into the original.
    placed_c(const placed_c&) = delete;
    placed_c& operator=(const placed_c&) = delete;

    object_t& operator*() const { return *object; }

    // An address is a multiple of 16 exactly when its low four bits are zero.
    static bool IsAligned(const void* _p) { return (reinterpret_cast<std::uintptr_t>(_p) & 15) == 0; }

private:
    // The alignment makes offset 0 a 16-byte boundary, and the spare bytes leave room for the
    // shift by 4.
    alignas(16) unsigned char storage[sizeof(object_t) + 16];
    object_t* object;
};

// Restores the dispatch pointers and the processor test after every test.
class MathsTest : public cpu_features_test_c
{
protected:
    void TearDown() override
    {
        // Overriding TearDown replaces the base version, so it has to be called by name for the
        // processor test to be restored.
        cpu_features_test_c::TearDown();
        SetMathsBodiesForTesting(maths_bodies_e::stubs);
    }
};

// Runs _operation once with the scalar bodies and once with the SSE bodies installed.
template <typename result_t, typename operation_t>
void RunBoth(result_t& _scalar, result_t& _sse, operation_t _operation)
{
    // The operation must call through the dispatch pointers, or both runs would use the same body.
    // The SSE bodies are still installed on return, so later code in the same test that wants
    // scalar results has to name maths_scalar or switch again.
    SetMathsBodiesForTesting(maths_bodies_e::scalar);
    _operation(_scalar);
    SetMathsBodiesForTesting(maths_bodies_e::sse);
    _operation(_sse);
}

// Runs _operation with both bodies: the scalar result must match the reference, and the SSE
// result agree with the scalar one.
template <typename result_t, typename operation_t>
void ExpectBodiesMatch(const ref_c* _ref, int _count, const std::string& _name, operation_t _operation)
{
    // Callers name result_t explicitly because none of the arguments lets it be deduced. With the
    // checks below, the SSE result lies within three tolerances of the reference: one for scalar
    // against reference and two for SSE against scalar.
    result_t scalar{}, sse{};
    RunBoth(scalar, sse, _operation);
    ExpectMatches(Floats(scalar), _ref, _count, (_name + " scalar").c_str());
    ExpectAgree(Floats(scalar), Floats(sse), _ref, _count, _name.c_str());
}

// ---- Dispatch ------------------------------------------------------------------------------------

struct dispatch_snapshot_c
{
    // One field for each dispatched pointer; a trailing i marks the InPlace one. InvertMatrix4x4
    // has a single pointer, which is also used in place.
    transform_vector3x3_fn t33, t33i;
    transform_vector4x3_fn t43, t43i;
    multiply_matrix4x3_fn m43, m43i;
    multiply_matrix3x3_fn m33, m33i;
    transform_vector4x4_fn t44, t44i;
    multiply_matrix4x4_fn m44, m44i;
    invert_matrix4x4_fn i44;

    static dispatch_snapshot_c Take()
    {
        // The list is matched to the fields by position. An operation and its InPlace form are
        // stored in fields of the same type, so swapping the two would still compile.
        return {TransformVector3x3, TransformVector3x3InPlace, TransformVector4x3, TransformVector4x3InPlace,
                MultiplyMatrix4x3,  MultiplyMatrix4x3InPlace,  MultiplyMatrix3x3,  MultiplyMatrix3x3InPlace,
                TransformVector4x4, TransformVector4x4InPlace, MultiplyMatrix4x4,  MultiplyMatrix4x4InPlace,
                InvertMatrix4x4};
    }
    // Leaves the requested bodies installed, so the last Of in a test decides what later calls use
    // until the bodies are set again.
    static dispatch_snapshot_c Of(maths_bodies_e _bodies)
    {
        SetMathsBodiesForTesting(_bodies);
        return Take();
    }
};

// Compares every pointer of two snapshots; _same says whether each should be equal.
void ExpectPointers(const dispatch_snapshot_c& _a, const dispatch_snapshot_c& _b, bool _same)
{
    // With _same false each pointer on its own must differ; one pointer that the two snapshots
    // share is enough to fail.
    EXPECT_EQ(_a.t33 == _b.t33, _same) << "TransformVector3x3";
    EXPECT_EQ(_a.t33i == _b.t33i, _same) << "TransformVector3x3InPlace";
    EXPECT_EQ(_a.t43 == _b.t43, _same) << "TransformVector4x3";
    EXPECT_EQ(_a.t43i == _b.t43i, _same) << "TransformVector4x3InPlace";
    EXPECT_EQ(_a.m43 == _b.m43, _same) << "MultiplyMatrix4x3";
    EXPECT_EQ(_a.m43i == _b.m43i, _same) << "MultiplyMatrix4x3InPlace";
    EXPECT_EQ(_a.m33 == _b.m33, _same) << "MultiplyMatrix3x3";
    EXPECT_EQ(_a.m33i == _b.m33i, _same) << "MultiplyMatrix3x3InPlace";
    EXPECT_EQ(_a.t44 == _b.t44, _same) << "TransformVector4x4";
    EXPECT_EQ(_a.t44i == _b.t44i, _same) << "TransformVector4x4InPlace";
    EXPECT_EQ(_a.m44 == _b.m44, _same) << "MultiplyMatrix4x4";
    EXPECT_EQ(_a.m44i == _b.m44i, _same) << "MultiplyMatrix4x4InPlace";
    EXPECT_EQ(_a.i44 == _b.i44, _same) << "InvertMatrix4x4";
}

// One call of every dispatched operation, each checked on a small exact case.
void CallEveryOperation()
{
    // This matrix sends (x, y, z) to (-y, x, 2z), and m43 adds the translation (1, 2, 3) to that.
    // The values are small whole numbers, so the products can be compared exactly with either
    // body.
    const matrix3x3_c m3{{{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}}};
    const matrix4x3_c m43{{{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}, {1.0f, 2.0f, 3.0f}}};
    matrix4x4_c m4;
    m4.SetIdentity();
    m4.m[3][0] = 5.0f;

    vector3_c v{1.0f, 2.0f, 3.0f};
    vector3_c out;
    // (1, 2, 3) becomes (-2, 1, 6), and with the translation (-1, 3, 9). One component is checked
    // after each call, a different one for the InPlace form.
    TransformVector3x3(out, v, m3);
    EXPECT_EQ(out.x, -2.0f);
    TransformVector3x3InPlace(out, v, m3);
    EXPECT_EQ(out.y, 1.0f);
    TransformVector4x3(out, v, m43);
    EXPECT_EQ(out.z, 9.0f);
    TransformVector4x3InPlace(out, v, m43);
    EXPECT_EQ(out.x, -1.0f);

    matrix3x3_c p3;
    // Two quarter turns make a half turn, so m[0][0] is -1, and the z scale of 2 becomes 4.
    MultiplyMatrix3x3(p3, m3, m3);
    EXPECT_EQ(p3.m[0][0], -1.0f);
    MultiplyMatrix3x3InPlace(p3, m3, m3);
    EXPECT_EQ(p3.m[2][2], 4.0f);
    matrix4x3_c p43;
    // The last row is the translation sent through the matrix with the translation added again:
    // (-2, 1, 6) + (1, 2, 3) = (-1, 3, 9).
    MultiplyMatrix4x3(p43, m43, m43);
    EXPECT_EQ(p43.m[3][0], -1.0f);
    MultiplyMatrix4x3InPlace(p43, m43, m43);
    EXPECT_EQ(p43.m[3][2], 9.0f);

    vector4_c v4{1.0f, 2.0f, 3.0f, 1.0f};
    vector4_c out4;
    // m4 moves x by 5 times w, so x = 1 + 5 = 6. Its square moves by 10 and its inverse by -5.
    TransformVector4x4(out4, v4, m4);
    EXPECT_EQ(out4.x, 6.0f);
    TransformVector4x4InPlace(out4, v4, m4);
    EXPECT_EQ(out4.w, 1.0f);
    matrix4x4_c p4;
    MultiplyMatrix4x4(p4, m4, m4);
    EXPECT_EQ(p4.m[3][0], 10.0f);
    MultiplyMatrix4x4InPlace(p4, m4, m4);
    EXPECT_EQ(p4.m[3][3], 1.0f);
    InvertMatrix4x4(p4, m4);
    EXPECT_EQ(p4.m[3][0], -5.0f);
}

// The processor flags are not set in this test, unlike the scalar one below, so the choice of SSE
// rests on the processor test finding it usable.
TEST_F(MathsTest, StubsChooseTheSseBodiesOnFirstCall)
{
    const dispatch_snapshot_c stubs = dispatch_snapshot_c::Of(maths_bodies_e::stubs);
    const dispatch_snapshot_c scalar = dispatch_snapshot_c::Of(maths_bodies_e::scalar);
    const dispatch_snapshot_c sse = dispatch_snapshot_c::Of(maths_bodies_e::sse);
    ExpectPointers(stubs, scalar, false);
    ExpectPointers(stubs, sse, false);

    // The SSE bodies serve both pointers of an operation; the scalar ones do not.
    EXPECT_EQ(sse.t33, sse.t33i);
    EXPECT_EQ(sse.m43, sse.m43i);
    EXPECT_EQ(sse.m44, sse.m44i);
    EXPECT_NE(scalar.t33, scalar.t33i);
    EXPECT_NE(scalar.m43, scalar.m43i);
    EXPECT_NE(scalar.m44, scalar.m44i);

    // Taking the snapshots left the SSE bodies installed. Without going back to the stubs the
    // comparison below would hold without any choice having been made.
    SetMathsBodiesForTesting(maths_bodies_e::stubs);
    CallEveryOperation();
    ExpectPointers(dispatch_snapshot_c::Take(), sse, true);
    // Later calls go straight to the stored body.
    CallEveryOperation();
    ExpectPointers(dispatch_snapshot_c::Take(), sse, true);
}

TEST_F(MathsTest, StubsChooseTheScalarBodiesWithoutSse)
{
    const dispatch_snapshot_c scalar = dispatch_snapshot_c::Of(maths_bodies_e::scalar);
    // Presents the processor test as already done with SSE not usable, so the stubs have to settle
    // on the scalar bodies. Both flags are global and are restored in TearDown.
    cpu_sse_tested = true;
    cpu_sse_usable = false;
    // Has to come after the snapshot, which left the scalar bodies installed; otherwise the final
    // comparison would pass without the stubs being called.
    SetMathsBodiesForTesting(maths_bodies_e::stubs);
    CallEveryOperation();
    ExpectPointers(dispatch_snapshot_c::Take(), scalar, true);
}

// ---- Scalar and SSE bodies against a double reference --------------------------------------------

TEST_F(MathsTest, VectorTransformsAgreeAndMatchReference)
{
    // 15 matrices and 12 vectors give 180 pairs, each run through six operations with both bodies.
    const auto matrices = SampleMatrices();
    const auto vectors = SampleVectors();
    for (const matrix4x4_c& m4 : matrices)
    {
        const matrix3x3_c m3 = Part3x3(m4);
        const matrix4x3_c m43 = Part4x3(m4);
        for (const vector4_c& v4 : vectors)
        {
            const vector3_c v3 = Part3(v4);
            ref_c ref3[3], ref43[3], ref4[4];
            // The three references differ in the fourth term: none for 3x3, the last row as it is
            // for 4x3, and the last row times w for 4x4.
            RefRowTimes(ref3, Floats(v3), 3, m3.m, false);
            RefRowTimes(ref43, Floats(v3), 3, m43.m, true);
            RefRowTimes(ref4, Floats(v4), 4, m4.m, false);

            ExpectBodiesMatch<vector3_c>(ref3, 3, "TransformVector3x3",
                                         [&](vector3_c& _out) { TransformVector3x3(_out, v3, m3); });
            ExpectBodiesMatch<vector3_c>(ref3, 3, "TransformVector3x3InPlace",
                                         [&](vector3_c& _out)
                                         {
                                             // The output is loaded with the input first, then
                                             // passed as both. Reading a component after
                                             // overwriting it would give a wrong result: y must be
                                             // computed from the old x.
                                             _out = v3;
                                             TransformVector3x3InPlace(_out, _out, m3);
                                         });

            ExpectBodiesMatch<vector3_c>(ref43, 3, "TransformVector4x3",
                                         [&](vector3_c& _out) { TransformVector4x3(_out, v3, m43); });
            ExpectBodiesMatch<vector3_c>(ref43, 3, "TransformVector4x3InPlace",
                                         [&](vector3_c& _out)
                                         {
                                             _out = v3;
                                             TransformVector4x3InPlace(_out, _out, m43);
                                         });

            ExpectBodiesMatch<vector4_c>(ref4, 4, "TransformVector4x4",
                                         [&](vector4_c& _out) { TransformVector4x4(_out, v4, m4); });
            ExpectBodiesMatch<vector4_c>(ref4, 4, "TransformVector4x4InPlace",
                                         [&](vector4_c& _out)
                                         {
                                             _out = v4;
                                             TransformVector4x4InPlace(_out, _out, m4);
                                         });
        }
    }
}

TEST_F(MathsTest, MatrixProductsAgreeAndMatchReference)
{
    const auto matrices = SampleMatrices();
    // Every sample is paired with every sample, itself included, which makes 225 products of each
    // kind.
    for (const matrix4x4_c& a4 : matrices)
    {
        for (const matrix4x4_c& b4 : matrices)
        {
            const matrix3x3_c a3 = Part3x3(a4), b3 = Part3x3(b4);
            const matrix4x3_c a43 = Part4x3(a4), b43 = Part4x3(b4);
            ref_c ref3[9], ref43[12], ref4[16];
            for (int r = 0; r < 3; ++r)
            {
                // Row r of the product is row r of the first factor times the second, and it takes
                // the three references from 3 * r on.
                RefRowTimes(ref3 + 3 * r, a3.m[r], 3, b3.m, false);
            }
            for (int r = 0; r < 4; ++r)
            {
                // The implied last column of a 4x3 matrix is (0, 0, 0, 1), so only row 3 of the
                // product picks up the translation of the second factor.
                RefRowTimes(ref43 + 3 * r, a43.m[r], 3, b43.m, r == 3);
                RefRowTimes(ref4 + 4 * r, a4.m[r], 4, b4.m, false);
            }

            ExpectBodiesMatch<matrix3x3_c>(ref3, 9, "MultiplyMatrix3x3",
                                           [&](matrix3x3_c& _out) { MultiplyMatrix3x3(_out, a3, b3); });
            ExpectBodiesMatch<matrix3x3_c>(ref3, 9, "MultiplyMatrix3x3InPlace",
                                           [&](matrix3x3_c& _out)
                                           {
                                               _out = a3;
                                               // The output overlaps the first factor only. That is
                                               // the case the InPlace form has to handle with both
                                               // bodies; overlap with the second factor is tested
                                               // for SSE alone, further below.
                                               MultiplyMatrix3x3InPlace(_out, _out, b3);
                                           });

            ExpectBodiesMatch<matrix4x3_c>(ref43, 12, "MultiplyMatrix4x3",
                                           [&](matrix4x3_c& _out) { MultiplyMatrix4x3(_out, a43, b43); });
            ExpectBodiesMatch<matrix4x3_c>(ref43, 12, "MultiplyMatrix4x3InPlace",
                                           [&](matrix4x3_c& _out)
                                           {
                                               _out = a43;
                                               MultiplyMatrix4x3InPlace(_out, _out, b43);
                                           });

            ExpectBodiesMatch<matrix4x4_c>(ref4, 16, "MultiplyMatrix4x4",
                                           [&](matrix4x4_c& _out) { MultiplyMatrix4x4(_out, a4, b4); });
            ExpectBodiesMatch<matrix4x4_c>(ref4, 16, "MultiplyMatrix4x4InPlace",
                                           [&](matrix4x4_c& _out)
                                           {
                                               _out = a4;
                                               MultiplyMatrix4x4InPlace(_out, _out, b4);
                                           });
        }
    }
}

// The SSE bodies load all inputs first, so even the output being the second factor works.
TEST_F(MathsTest, SseBodiesAllowOutputToBeAnyInput)
{
    // Indexes 3 and 4 are the first two random matrices, so no element is zero or one by design
    // and a mixed-up row shows.
    const auto matrices = SampleMatrices();
    const matrix4x4_c& a4 = matrices[3];
    const matrix4x4_c& b4 = matrices[4];
    const matrix3x3_c a3 = Part3x3(a4), b3 = Part3x3(b4);
    const matrix4x3_c a43 = Part4x3(a4), b43 = Part4x3(b4);

    // The wanted values come from the scalar bodies with outputs separate from the inputs, so
    // overlap plays no part in them.
    SetMathsBodiesForTesting(maths_bodies_e::scalar);
    matrix3x3_c want3;
    matrix4x3_c want43;
    matrix4x4_c want4;
    MultiplyMatrix3x3(want3, a3, b3);
    MultiplyMatrix4x3(want43, a43, b43);
    MultiplyMatrix4x4(want4, a4, b4);
    vector3_c want_v3, want_v43;
    vector4_c want_v4;
    const vector4_c v4{1.5f, -2.0f, 0.25f, 1.0f};
    TransformVector3x3(want_v3, Part3(v4), a3);
    TransformVector4x3(want_v43, Part3(v4), a43);
    TransformVector4x4(want_v4, v4, a4);

    SetMathsBodiesForTesting(maths_bodies_e::sse);
    auto expect_near_all = [](const float* _got, const float* _want, int _count, const char* _what)
    {
        for (int i = 0; i < _count; ++i)
        {
            // The bound is absolute near zero and relative for large values: 1e-4 for a wanted 0
            // and about 0.01 for a wanted 100.
            EXPECT_NEAR(_got[i], _want[i], 1e-4f * (1.0f + std::fabs(_want[i]))) << _what << " " << i;
        }
    };

    matrix3x3_c x3 = a3;
    MultiplyMatrix3x3(x3, x3, b3);
    expect_near_all(Floats(x3), Floats(want3), 9, "3x3 out=A");
    x3 = b3;
    // Each output row needs all rows of the second factor, so storing the first row before the
    // others have been worked out from the old values would corrupt them.
    MultiplyMatrix3x3(x3, a3, x3);
    expect_near_all(Floats(x3), Floats(want3), 9, "3x3 out=B");

    matrix4x3_c x43 = a43;
    MultiplyMatrix4x3(x43, x43, b43);
    expect_near_all(Floats(x43), Floats(want43), 12, "4x3 out=A");
    x43 = b43;
    MultiplyMatrix4x3(x43, a43, x43);
    expect_near_all(Floats(x43), Floats(want43), 12, "4x3 out=B");

    // The overlap has to work with the matrix on a 16-byte boundary and 4 bytes past one.
    for (bool aligned : {true, false})
    {
        placed_c<matrix4x4_c> x4(aligned, a4);
        MultiplyMatrix4x4(*x4, *x4, b4);
        expect_near_all(Floats(*x4), Floats(want4), 16, "4x4 out=A");
        placed_c<matrix4x4_c> y4(aligned, b4);
        MultiplyMatrix4x4(*y4, a4, *y4);
        expect_near_all(Floats(*y4), Floats(want4), 16, "4x4 out=B");
    }

    vector3_c v3 = Part3(v4);
    TransformVector3x3(v3, v3, a3);
    expect_near_all(Floats(v3), Floats(want_v3), 3, "3x3 out=v");
    // The previous call overwrote v3, so the input is loaded again.
    v3 = Part3(v4);
    TransformVector4x3(v3, v3, a43);
    expect_near_all(Floats(v3), Floats(want_v43), 3, "4x3 out=v");
    for (bool aligned : {true, false})
    {
        placed_c<matrix4x4_c> m(aligned, a4);
        vector4_c v = v4;
        TransformVector4x4(v, v, *m);
        expect_near_all(Floats(v), Floats(want_v4), 4, "4x4 out=v");
    }
}

// Every combination of 16-byte alignment of the output, the matrix and the other factor.
TEST_F(MathsTest, FourByFourBodiesHandleEveryAlignment)
{
    const auto matrices = SampleMatrices();
    const auto vectors = SampleVectors();
    const matrix4x4_c& a = matrices[5];
    const matrix4x4_c& b = matrices[6];
    ref_c ref[16];
    for (int r = 0; r < 4; ++r)
    {
        RefRowTimes(ref + 4 * r, a.m[r], 4, b.m, false);
    }
    ref_c ref_v[4];
    RefRowTimes(ref_v, Floats(vectors[3]), 4, b.m, false);

    for (maths_bodies_e bodies : {maths_bodies_e::scalar, maths_bodies_e::sse})
    {
        SetMathsBodiesForTesting(bodies);
        // Each bit of mask sets one object on a 16-byte boundary: 1 the output, 2 the first
        // factor, 4 the second. Mask 5 aligns the output and the second factor and shifts the
        // first.
        for (int mask = 0; mask < 8; ++mask)
        {
            placed_c<matrix4x4_c> out(mask & 1, matrix4x4_c{});
            // The masked value converts to bool, so 2 counts as true just as 1 does.
            placed_c<matrix4x4_c> pa(mask & 2, a);
            placed_c<matrix4x4_c> pb(mask & 4, b);
            MultiplyMatrix4x4(*out, *pa, *pb);
            ExpectMatches(Floats(*out), ref, 16, "MultiplyMatrix4x4");
            // The InPlace form is called here with three separate objects, and must then give the
            // same product as the plain one.
            MultiplyMatrix4x4InPlace(*out, *pa, *pb);
            ExpectMatches(Floats(*out), ref, 16, "MultiplyMatrix4x4InPlace");

            // The first two bits are used again, now for the input vector and the output vector,
            // while the matrix keeps bit 4.
            placed_c<vector4_c> v(mask & 1, vectors[3]);
            placed_c<vector4_c> vout(mask & 2, vector4_c{});
            TransformVector4x4(*vout, *v, *pb);
            ExpectMatches(Floats(*vout), ref_v, 4, "TransformVector4x4");
            TransformVector4x4InPlace(*vout, *v, *pb);
            ExpectMatches(Floats(*vout), ref_v, 4, "TransformVector4x4InPlace");
        }
    }
}

// Inputs and outputs sit at the very end of their own heap blocks, so a body that touched the
// float after a three-float row or vector would trip the address sanitizer; the guard words after
// objects inside one block catch the same in plain builds.
TEST_F(MathsTest, BodiesStayWithinTheirObjects)
{
    const auto matrices = SampleMatrices();
    for (maths_bodies_e bodies : {maths_bodies_e::scalar, maths_bodies_e::sse})
    {
        SetMathsBodiesForTesting(bodies);
        // Each object gets a heap block of its own size, so for a three-float vector the next
        // float already lies outside the block.
        auto v = std::make_unique<vector3_c>(vector3_c{1.0f, 2.0f, 3.0f});
        auto out = std::make_unique<vector3_c>();
        auto m3 = std::make_unique<matrix3x3_c>(Part3x3(matrices[7]));
        auto m43 = std::make_unique<matrix4x3_c>(Part4x3(matrices[8]));
        auto p3 = std::make_unique<matrix3x3_c>();
        auto p43 = std::make_unique<matrix4x3_c>();
        TransformVector3x3(*out, *v, *m3);
        // The values are not checked in this test, so it does not matter that v and p3 are
        // overwritten and used again; only the memory touched counts.
        TransformVector3x3InPlace(*v, *v, *m3);
        TransformVector4x3(*out, *v, *m43);
        TransformVector4x3InPlace(*v, *v, *m43);
        MultiplyMatrix3x3(*p3, *m3, *m3);
        MultiplyMatrix3x3InPlace(*p3, *p3, *m3);
        MultiplyMatrix4x3(*p43, *m43, *m43);
        MultiplyMatrix4x3InPlace(*p43, *p43, *m43);

        // Each guard directly follows the object in front of it: a fourth float stored with g.v
        // would land in guard1, and one stored after the last row of g.m3 in guard2.
        struct guarded_c
        {
            vector3_c v;
            float guard1;
            matrix3x3_c m3;
            float guard2;
            matrix4x3_c m43;
            float guard3;
        } g;
        // 27 floats with no padding. Padding between an object and its guard would take the stray
        // store and leave the guard unchanged.
        static_assert(sizeof(guarded_c) == (3 + 1 + 9 + 1 + 12 + 1) * sizeof(float));
        g.v = {1.0f, 2.0f, 3.0f};
        g.m3 = Part3x3(matrices[7]);
        g.m43 = Part4x3(matrices[8]);
        // 12345 is exact in float, so the guards can be compared with ==.
        g.guard1 = g.guard2 = g.guard3 = 12345.0f;
        TransformVector3x3(g.v, *v, g.m3);
        TransformVector4x3InPlace(g.v, g.v, g.m43);
        MultiplyMatrix3x3(g.m3, *m3, *m3);
        MultiplyMatrix4x3(g.m43, *m43, *m43);
        EXPECT_EQ(g.guard1, 12345.0f);
        EXPECT_EQ(g.guard2, 12345.0f);
        EXPECT_EQ(g.guard3, 12345.0f);
    }
}

TEST_F(MathsTest, InvertMatrix4x4TimesOriginalIsIdentity)
{
    matrix4x3_c affine;
    RotationMatrix4x3(affine, 0.3f, -1.1f, 2.0f);
    // A diagonal matrix, a projection, a rotation with translation, and a full symmetric matrix.
    // The projection has a zero as its last diagonal element but can be inverted: its determinant
    // is 1.5 * 2 * 0.101 = 0.303.
    const matrix4x4_c cases[] = {
        {{{2.0f, 0.0f, 0.0f, 0.0f},
          {0.0f, 4.0f, 0.0f, 0.0f},
          {0.0f, 0.0f, 0.5f, 0.0f},
          {0.0f, 0.0f, 0.0f, 1.0f}}},
        // A perspective projection (row-vector form).
        {{{1.5f, 0.0f, 0.0f, 0.0f},
          {0.0f, 2.0f, 0.0f, 0.0f},
          {0.0f, 0.0f, 1.01f, 1.0f},
          {0.0f, 0.0f, -0.101f, 0.0f}}},
        {{{affine.m[0][0], affine.m[0][1], affine.m[0][2], 0.0f},
          {affine.m[1][0], affine.m[1][1], affine.m[1][2], 0.0f},
          {affine.m[2][0], affine.m[2][1], affine.m[2][2], 0.0f},
          {3.0f, -7.0f, 11.0f, 1.0f}}},
        {{{4.0f, 1.0f, -2.0f, 0.5f},
          {1.0f, 5.0f, 0.0f, -1.0f},
          {-2.0f, 0.0f, 6.0f, 2.0f},
          {0.5f, -1.0f, 2.0f, 7.0f}}},
    };
    for (const matrix4x4_c& m : cases)
    {
        matrix4x4_c s, e;
        RunBoth(s, e, [&](matrix4x4_c& _out) { InvertMatrix4x4(_out, m); });
        for (const matrix4x4_c* inverse : {&s, &e})
        {
            matrix4x4_c product;
            // Multiplied with the scalar body by name, since RunBoth has left the SSE bodies
            // installed and both inverses should be judged by the same product.
            maths_scalar::MultiplyMatrix4x4(product, *inverse, m);
            for (int i = 0; i < 4; ++i)
            {
                for (int j = 0; j < 4; ++j)
                {
                    EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
                }
            }
        }
        for (int i = 0; i < 16; ++i)
        {
            // The bound grows with the element, as an inverse can hold large values: 1e-5 near
            // zero, about 1.1e-4 for an element of 10.
            EXPECT_NEAR(Floats(s)[i], Floats(e)[i], 1e-5f * (1.0f + std::fabs(Floats(s)[i])));
        }
        // In place.
        RunBoth(s, e,
                [&](matrix4x4_c& _out)
                {
                    _out = m;
                    InvertMatrix4x4(_out, _out);
                });
        matrix4x4_c expected;
        // Computed into a separate object, as the measure for the two results that were inverted
        // in place.
        maths_scalar::InvertMatrix4x4(expected, m);
        for (int i = 0; i < 16; ++i)
        {
            // The scalar body must give equal values in place and out of place, while SSE, being
            // other arithmetic, only has to come close.
            EXPECT_EQ(Floats(s)[i], Floats(expected)[i]);
            EXPECT_NEAR(Floats(e)[i], Floats(expected)[i], 1e-5f * (1.0f + std::fabs(Floats(expected)[i])));
        }
    }
}

// ---- Direct operations ---------------------------------------------------------------------------

TEST_F(MathsTest, InvSqrtIsAccurateAndInfiniteAtZero)
{
    // FLT_EPSILON is the spacing of floats just above 1, so multiplying it by the wanted value
    // makes the bound relative: two spacings here, four in the loop below.
    EXPECT_NEAR(InvSqrt(4.0f), 0.5f, 0.5f * 2 * FLT_EPSILON);
    EXPECT_NEAR(InvSqrt(1.0f), 1.0f, 2 * FLT_EPSILON);
    // The inputs run from 1e-30 to 3e38, close to FLT_MAX, so an estimate that is good only around
    // 1 would fail.
    for (float x : {1e-30f, 1e-6f, 0.01f, 0.3f, 2.0f, 3.0f, 10.0f, 12345.0f, 1e20f, 3e38f})
    {
        const double want = 1.0 / std::sqrt(static_cast<double>(x));
        EXPECT_NEAR(InvSqrt(x), want, want * 4 * FLT_EPSILON) << x;
    }
    // Callers normalising a zero vector rely on a factor above FLT_MAX.
    EXPECT_GT(InvSqrt(0.0f), FLT_MAX);
}

TEST_F(MathsTest, SinCos)
{
    // Preset to a value no sine or cosine can have, so an output that was not written is noticed.
    float s = -5.0f, c = -5.0f;
    SinCos(s, c, 0.0f);
    EXPECT_EQ(s, 0.0f);
    // The comparison above takes -0.0f as equal to 0.0f, so the sign is checked separately.
    EXPECT_FALSE(std::signbit(s));
    EXPECT_EQ(c, 1.0f);
    // Negative zero is not the shortcut's pattern: it is computed and keeps its sign.
    SinCos(s, c, -0.0f);
    EXPECT_TRUE(std::signbit(s));
    EXPECT_EQ(c, 1.0f);
    for (float a : {0.5f, -1.25f, 3.14159265f, 100.0f, 1e-20f})
    {
        SinCos(s, c, a);
        // The reference takes the sine of the float widened to double, so the rounding of an angle
        // such as 3.14159265f is not counted as an error of SinCos. At 100 the angle spans almost
        // 16 turns.
        EXPECT_NEAR(s, std::sin(static_cast<double>(a)), 2e-7) << a;
        EXPECT_NEAR(c, std::cos(static_cast<double>(a)), 2e-7) << a;
    }
}

TEST_F(MathsTest, RotateAboutAxis)
{
    struct case_c
    {
        int axis;
        vector3_c want;
    };
    // (1, 2, 3) a quarter turn about each axis, worked out by hand from the axis rules.
    const case_c cases[] = {
        {0, {1.0f, -3.0f, 2.0f}},
        {1, {3.0f, 2.0f, -1.0f}},
        {2, {-2.0f, 1.0f, 3.0f}},
    };
    for (const case_c& c : cases)
    {
        vector3_c v{1.0f, 2.0f, 3.0f};
        // PI / 2 rounded to float is not an exact quarter turn, so the cosine is tiny rather than
        // zero and the results are compared with a tolerance.
        RotateAboutAxis(v, c.axis, static_cast<float>(PI / 2));
        EXPECT_NEAR(v.x, c.want.x, 1e-6f) << c.axis;
        EXPECT_NEAR(v.y, c.want.y, 1e-6f) << c.axis;
        EXPECT_NEAR(v.z, c.want.z, 1e-6f) << c.axis;

        // The same turn as RotationMatrix3x3 of that axis.
        matrix3x3_c r;
        // An angle whose sine and cosine both differ from 0 and 1, so that a swapped sine and
        // cosine or a wrong sign would show against the matrix.
        RotationMatrix3x3(r, c.axis, 0.7f);
        vector3_c by_matrix;
        maths_scalar::TransformVector3x3(by_matrix, vector3_c{1.0f, 2.0f, 3.0f}, r);
        vector3_c by_rotation{1.0f, 2.0f, 3.0f};
        RotateAboutAxis(by_rotation, c.axis, 0.7f);
        EXPECT_NEAR(by_rotation.x, by_matrix.x, 1e-6f);
        EXPECT_NEAR(by_rotation.y, by_matrix.y, 1e-6f);
        EXPECT_NEAR(by_rotation.z, by_matrix.z, 1e-6f);
    }
    for (int axis : {0, 1, 2, 3, -1})
    {
        vector3_c v{1.0f, 2.0f, 3.0f};
        // Two ways to leave the vector exactly as it was: a zero angle about a valid axis, and a
        // nonzero angle about an axis outside 0 to 2.
        RotateAboutAxis(v, axis, axis >= 0 && axis <= 2 ? 0.0f : 1.0f);
        EXPECT_EQ(v.x, 1.0f);
        EXPECT_EQ(v.y, 2.0f);
        EXPECT_EQ(v.z, 3.0f);
    }
}

TEST_F(MathsTest, DivideVector3)
{
    vector3_c v{2.0f, -4.0f, 8.0f};
    // The divisor is a power of two, so the results are exact whether the code divides or
    // multiplies by the reciprocal.
    DivideVector3(v, 4.0f);
    EXPECT_EQ(v.x, 0.5f);
    EXPECT_EQ(v.y, -1.0f);
    EXPECT_EQ(v.z, 2.0f);
}

TEST_F(MathsTest, InvertMatrix4x3TimesOriginalIsIdentity)
{
    struct case_c
    {
        float heading, pitch, bank;
        vector3_c scale, translation;
    };
    // Going down the list: the identity, a rigid motion, an uneven scale, and a mirror, whose x
    // scale is negative so that the determinant is below zero.
    const case_c cases[] = {
        {0.0f, 0.0f, 0.0f, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
        {0.4f, -0.3f, 1.2f, {1.0f, 1.0f, 1.0f}, {10.0f, -5.0f, 2.5f}},
        {2.5f, 1.0f, -0.7f, {2.0f, 0.5f, 3.0f}, {-100.0f, 20.0f, 7.0f}},
        {-1.0f, 0.2f, 3.0f, {-1.0f, 4.0f, 0.25f}, {0.001f, 1000.0f, -3.0f}},
    };
    for (const case_c& c : cases)
    {
        matrix4x3_c scale, rotation, translation, sr, m;
        ScalingMatrix4x3(scale, c.scale);
        RotationMatrix4x3(rotation, c.heading, c.pitch, c.bank);
        TranslationMatrix4x3(translation, c.translation);
        // Scale, rotation and translation are applied to a row vector in that order, so the last
        // row of m is the translation itself, unscaled and unrotated.
        maths_scalar::MultiplyMatrix4x3(sr, scale, rotation);
        maths_scalar::MultiplyMatrix4x3(m, sr, translation);

        matrix4x3_c inverse, inverse_b, product, product_back;
        InvertMatrix4x3(inverse, m);
        InvertMatrix4x3B(inverse_b, m);
        // Both inversion functions must give the same bits, not just close values.
        EXPECT_EQ(std::memcmp(&inverse, &inverse_b, sizeof(inverse)), 0);
        maths_scalar::MultiplyMatrix4x3(product, m, inverse);
        // Checked from both sides, as the rounding of the two products falls on different
        // elements.
        maths_scalar::MultiplyMatrix4x3(product_back, inverse, m);
        // The translation row carries the rounding of the translation's size.
        const float t_size = std::fmax(std::fabs(c.translation.x),
                                       std::fmax(std::fabs(c.translation.y), std::fabs(c.translation.z)));
        for (int i = 0; i < 4; ++i)
        {
            // With a translation of 1000 the last row is allowed 1e-5 * 1001, about 0.01, while
            // the rotation part keeps 1e-5.
            const float tolerance = i < 3 ? 1e-5f : 1e-5f * (1.0f + t_size);
            for (int j = 0; j < 3; ++j)
            {
                const float want = i == j ? 1.0f : 0.0f;
                EXPECT_NEAR(product.m[i][j], want, tolerance) << i << "," << j;
                EXPECT_NEAR(product_back.m[i][j], want, tolerance) << i << "," << j;
            }
        }
        // A point goes there and back.
        vector3_c p{1.0f, -2.0f, 3.0f}, q, back;
        maths_scalar::TransformVector4x3(q, p, m);
        maths_scalar::TransformVector4x3(back, q, inverse);
        EXPECT_NEAR(back.x, p.x, 1e-3f);
        EXPECT_NEAR(back.y, p.y, 1e-3f);
        EXPECT_NEAR(back.z, p.z, 1e-3f);

        // In place gives the same bits.
        matrix4x3_c in_place = m;
        InvertMatrix4x3(in_place, in_place);
        EXPECT_EQ(std::memcmp(&in_place, &inverse, sizeof(inverse)), 0);
    }
}

TEST_F(MathsTest, EqualMatrix4x3UsesStrictEpsilon)
{
    matrix4x3_c a;
    RotationMatrix4x3(a, 0.1f, 0.2f, 0.3f);
    // Exact values replace the translation, so the differences made below are exactly the ones
    // written.
    a.m[3][0] = 0.0f;
    a.m[3][1] = 1.0f;
    matrix4x3_c b = a;
    EXPECT_TRUE(EqualMatrix4x3(a, b));

    // Next to zero the difference is exactly FLT_EPSILON, which already counts as different; half
    // of it does not.
    b.m[3][0] = FLT_EPSILON;
    EXPECT_FALSE(EqualMatrix4x3(a, b));
    b.m[3][0] = FLT_EPSILON * 0.5f;
    EXPECT_TRUE(EqualMatrix4x3(a, b));

    b = a;
    // The next float after 1, so this is the smallest increase possible there and it must still be
    // seen as a difference.
    b.m[3][1] = 1.0f + FLT_EPSILON;
    EXPECT_FALSE(EqualMatrix4x3(a, b));

    b = a;
    // Comparisons with NaN are false, so a test for a difference that is too large would let it
    // pass; the function has to ask for a small difference instead.
    b.m[1][2] = std::nanf("");
    EXPECT_FALSE(EqualMatrix4x3(a, b));
}

TEST_F(MathsTest, Matrix4x3Builders)
{
    matrix4x3_c m;
    TranslationMatrix4x3(m, {1.0f, 2.0f, 3.0f});
    const matrix4x3_c translation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}};
    EXPECT_EQ(std::memcmp(&m, &translation, sizeof(m)), 0);

    // m still holds the translation from above, so this also shows that the last row is cleared.
    ScalingMatrix4x3(m, {2.0f, 3.0f, 4.0f});
    const matrix4x3_c scaling{{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {0, 0, 0}}};
    EXPECT_EQ(std::memcmp(&m, &scaling, sizeof(m)), 0);
}

TEST_F(MathsTest, RotationMatrix4x3)
{
    matrix4x3_c m;
    // Fills every element with a huge value, so any that the function leaves unwritten differs
    // from the identity.
    std::memset(&m, 0x7F, sizeof(m));
    RotationMatrix4x3(m, 0.0f, 0.0f, 0.0f);
    matrix4x3_c identity;
    identity.SetIdentity();
    // The byte comparison also asks for +0.0f: a zero angle may not leave a -0.0f in the matrix.
    EXPECT_EQ(std::memcmp(&m, &identity, sizeof(m)), 0);

    // Row 2 is the image of the z axis. A quarter turn of heading takes it to +x, which fixes the
    // direction of positive heading.
    RotationMatrix4x3(m, static_cast<float>(PI / 2), 0.0f, 0.0f);
    EXPECT_NEAR(m.m[2][0], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[2][1], 0.0f, 1e-6f);
    EXPECT_NEAR(m.m[2][2], 0.0f, 1e-6f);

    // Heading 30, pitch 45 and bank 60 degrees, worked out by hand with sh = 1/2, ch = sqrt(3)/2,
    // sp = cp = sqrt(2)/2, sb = sqrt(3)/2, cb = 1/2.
    RotationMatrix4x3(
        m, angles_c(static_cast<float>(PI / 6), static_cast<float>(PI / 4), static_cast<float>(PI / 3)));
    // Row 2 is (sh cp, -sp, ch cp) = (0.354, -0.707, 0.612), and m[0][0] is ch cb + sh sp sb =
    // 0.433 + 0.306 = 0.739. Since sp equals cp here, a mix-up of those two would only show in the
    // tests with other angles.
    const float want[4][3] = {
        {0.7391989f, 0.6123724f, 0.2803301f},
        {-0.5732233f, 0.3535534f, 0.7391989f},
        {0.3535534f, -0.7071068f, 0.6123724f},
        {0.0f, 0.0f, 0.0f},
    };
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_NEAR(m.m[i][j], want[i][j], 1e-6f) << i << "," << j;
        }
    }
    // The rows are orthonormal.
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            // The dot product of rows i and j is 1 for a row with itself and 0 for two different
            // rows.
            const float dot = m.m[i][0] * m.m[j][0] + m.m[i][1] * m.m[j][1] + m.m[i][2] * m.m[j][2];
            EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-6f);
        }
    }
}

TEST_F(MathsTest, Matrix3x3Operations)
{
    matrix3x3_c m;
    // The vector becomes row 2, so (x, y, 1) times the matrix gives (x + 5, y + 6, 1).
    TranslationMatrix3x3(m, {5.0f, 6.0f, 1.0f});
    const matrix3x3_c translation{{{1, 0, 0}, {0, 1, 0}, {5, 6, 1}}};
    EXPECT_EQ(std::memcmp(&m, &translation, sizeof(m)), 0);

    ScalingMatrix3x3(m, {2.0f, 3.0f, 4.0f});
    const matrix3x3_c scaling{{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}};
    EXPECT_EQ(std::memcmp(&m, &scaling, sizeof(m)), 0);

    // The last element is 10 because with 9 the rows would be dependent and the determinant zero;
    // with 10 it is -3 and the matrix can be inverted.
    const matrix3x3_c a{{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}};
    const matrix3x3_c at{{{1, 4, 7}, {2, 5, 8}, {3, 6, 10}}};
    m = a;
    TransposeMatrix3x3(m);
    EXPECT_EQ(std::memcmp(&m, &at, sizeof(m)), 0);
    TransposedMatrix3x3(m, a);
    EXPECT_EQ(std::memcmp(&m, &at, sizeof(m)), 0);
    m = a;
    // Source and target are the same, so an element must be saved before its mirror image
    // overwrites it.
    TransposedMatrix3x3(m, m);
    EXPECT_EQ(std::memcmp(&m, &at, sizeof(m)), 0);

    matrix3x3_c inverse, product;
    InvertMatrix3x3(inverse, a);
    maths_scalar::MultiplyMatrix3x3(product, a, inverse);
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
        }
    }
    m = a;
    // The inverse in place must have the same bits as the one written to a separate matrix.
    InvertMatrix3x3(m, m);
    EXPECT_EQ(std::memcmp(&m, &inverse, sizeof(m)), 0);
}

TEST_F(MathsTest, RotationMatrix3x3)
{
    const float s = std::sin(0.5f), c = std::cos(0.5f);
    // One matrix for each axis, with a row and a column of the identity where the axis is. The
    // minus sign is below the diagonal for axes 0 and 2 but above it for axis 1.
    const matrix3x3_c want[3] = {
        {{{1, 0, 0}, {0, c, s}, {0, -s, c}}},
        {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}},
        {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}},
    };
    matrix3x3_c identity;
    identity.SetIdentity();
    for (int axis = 0; axis < 3; ++axis)
    {
        matrix3x3_c m;
        RotationMatrix3x3(m, axis, 0.5f);
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_FLOAT_EQ(Floats(m)[i], Floats(want[axis])[i]) << axis << " " << i;
        }
        std::memset(&m, 0x7F, sizeof(m));
        RotationMatrix3x3(m, axis, 0.0f);
        EXPECT_EQ(std::memcmp(&m, &identity, sizeof(m)), 0);
    }
    matrix3x3_c m = want[0];
    // Axis 3 is not valid, and the matrix must then keep what it held.
    RotationMatrix3x3(m, 3, 0.5f);
    EXPECT_EQ(std::memcmp(&m, &want[0], sizeof(m)), 0);
}

TEST_F(MathsTest, AnglesFromDirectionEdgeCases)
{
    struct case_c
    {
        vector3_c direction;
        float heading, pitch;
    };
    // Heading is measured from +z towards +x and kept in one positive turn, so -x gives 3/2 PI
    // rather than -1/2 PI. Pointing up gives a negative pitch. Straight up or down has no heading
    // of its own and gives 0. The last vector points along +x but is so short that it is treated
    // like zero; at length 1 its heading would be PI / 2.
    const case_c cases[] = {
        {{0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
        {{-1.0f, 0.0f, 0.0f}, static_cast<float>(3 * PI / 2), 0.0f},
        {{1.0f, 0.0f, 0.0f}, static_cast<float>(PI / 2), 0.0f},
        {{0.0f, 0.0f, -2.0f}, static_cast<float>(PI), 0.0f},
        {{0.0f, 5.0f, 0.0f}, 0.0f, static_cast<float>(-PI / 2)},
        {{0.0f, -0.5f, 0.0f}, 0.0f, static_cast<float>(PI / 2)},
        {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
        {{1e-8f, 0.0f, 0.0f}, 0.0f, 0.0f},
    };
    for (const case_c& c : cases)
    {
        // Preset to a value that no case expects, so an output left unwritten is noticed.
        float heading = -1.0f, pitch = -1.0f;
        AnglesFromDirection(c.direction, heading, pitch);
        EXPECT_NEAR(heading, c.heading, 1e-6f)
            << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_NEAR(pitch, c.pitch, 1e-6f) << c.direction.x << " " << c.direction.y << " " << c.direction.z;

        const angles_c with_roll(c.direction, 0.75f);
        // Compared exactly, as the constructor must give the same angles as the function, and roll
        // is simply kept.
        EXPECT_EQ(with_roll.heading, heading);
        EXPECT_EQ(with_roll.pitch, pitch);
        EXPECT_EQ(with_roll.roll, 0.75f);
        const angles_c without_roll(c.direction);
        EXPECT_EQ(without_roll.heading, heading);
        EXPECT_EQ(without_roll.roll, 0.0f);
    }
}

TEST_F(MathsTest, AnglesFromDirectionRoundTrip)
{
    // The fixed directions cover different signs of x, y and z, so the heading falls in different
    // quadrants; 20 random ones follow.
    std::vector<vector3_c> directions = {
        {1.0f, 1.0f, 1.0f},    {-3.0f, 0.5f, 2.0f}, {0.2f, -4.0f, -1.0f},
        {-0.1f, 0.0f, -10.0f}, {7.0f, 2.0f, -0.3f},
    };
    std::mt19937 engine(5u);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int n = 0; n < 20; ++n)
    {
        directions.push_back({value(engine), value(engine), value(engine)});
    }
    for (const vector3_c& d : directions)
    {
        const angles_c angles(d);
        EXPECT_GE(angles.heading, 0.0f);
        // The upper end is allowed, since a heading just below a full turn can round up to it.
        EXPECT_LE(angles.heading, static_cast<float>(2 * PI));
        matrix4x3_c m;
        RotationMatrix4x3(m, angles);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Row 2 is where the rotation takes the z axis, so turning the angles back into a matrix
        // must give the normalised direction.
        EXPECT_NEAR(m.m[2][0], d.x / length, 1e-5f);
        EXPECT_NEAR(m.m[2][1], d.y / length, 1e-5f);
        EXPECT_NEAR(m.m[2][2], d.z / length, 1e-5f);
    }
}

// ---- Random numbers ------------------------------------------------------------------------------

constexpr std::uint64_t MODULUS = 2147483647u;
// XORed with a random_c seed to get the state its sequence starts from. Its top bit is clear, so
// the XOR of a 31-bit seed stays within 31 bits.
constexpr std::uint32_t MASK = 0x768CA170u;

// The same step as the generator, done directly in 64 bits: the product can reach about 3.6e13,
// which does not fit in 32. State 1 goes to 16807 and then to 282475249.
std::uint32_t NextState(std::uint32_t _s)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(_s) * 16807u % MODULUS);
}

// Divides in double and rounds to float at the end. The largest state, 2147483646, therefore gives
// exactly 1.0f, so the draw can reach its upper end.
float Unit(std::uint32_t _s)
{
    return static_cast<float>(_s / static_cast<double>(MODULUS));
}

// The state whose next step is _target: _target times the inverse of 16807 modulo 2^31 - 1.
std::uint32_t StateBefore(std::uint32_t _target)
{
    // The modulus is prime, so by Fermat's little theorem the inverse of 16807 is 16807 to the
    // power MODULUS - 2.
    std::uint64_t inverse = 1, base = 16807, exponent = MODULUS - 2;
    while (exponent != 0)
    {
        // Square and multiply: base holds 16807 to the powers 1, 2, 4 and so on, and those whose
        // bit is set in the exponent go into the result. The factors stay below 2^31, so each
        // product fits in 64 bits.
        if (exponent & 1)
        {
            inverse = inverse * base % MODULUS;
        }
        base = base * base % MODULUS;
        exponent >>= 1;
    }
    return static_cast<std::uint32_t>(_target * inverse % MODULUS);
}

TEST_F(MathsTest, GlobalGeneratorFollowsTheMinimalStandardSequence)
{
    // The classic check value: 10000 steps from 1 reach 1043618065.
    SetRandomStateForTesting(1);
    for (int i = 0; i < 10000; ++i)
    {
        Random();
    }
    EXPECT_EQ(GetRandomStateForTesting(), 1043618065u);

    // States at the edges of Schrage's split and of the range.
    const std::uint32_t starts[] = {1u,     2u,          127772u, 127773u,     127774u,
                                    16807u, 1043618065u, MASK,    2147483645u, 2147483646u};
    // 127773 is 2147483647 / 16807 rounded down, so the quotient in the split goes from 0 to 1
    // there.
    for (std::uint32_t start : starts)
    {
        SetRandomStateForTesting(start);
        std::uint32_t s = start;
        for (int i = 0; i < 5; ++i)
        {
            s = NextState(s);
            EXPECT_EQ(Random(), Unit(s)) << start << " step " << i;
            // The state is compared as well, because a float has too few bits to tell neighbouring
            // states apart.
            EXPECT_EQ(GetRandomStateForTesting(), s) << start << " step " << i;
        }
    }
}

TEST_F(MathsTest, RandomObjectStartsFromTheMaskedSeed)
{
    const std::uint32_t seeds[] = {0u, 1u, 12345u, 0x7FFFFFFEu, 0xDEADBEEFu};
    for (std::uint32_t seed : seeds)
    {
        random_c random;
        random.SetSeed(seed);
        // SetSeed stores the seed unmasked, so the first step unmasks it into seed XOR mask.
        std::uint32_t s = (seed & 0x7FFFFFFFu) ^ MASK;
        for (int i = 0; i < 5; ++i)
        {
            s = NextState(s);
            EXPECT_EQ(random.Next(), Unit(s)) << seed << " step " << i;
        }
    }

    random_c a, b;
    // The two seeds differ only in the top bit, so both objects start from 5 XOR MASK.
    a.SetSeed(0x80000005u);
    b.SetSeed(5u);
    EXPECT_EQ(a.Next(), b.Next());

    // Objects do not touch the global sequence, nor one another.
    SetRandomStateForTesting(99u);
    random_c c;
    c.SetSeed(7u);
    c.Next();
    EXPECT_EQ(GetRandomStateForTesting(), 99u);
}

TEST_F(MathsTest, RangesReturnTheFirstEndWithoutSteppingWhenEmpty)
{
    SetRandomStateForTesting(4242u);
    EXPECT_EQ(RandomInt(3, 3), 3);
    EXPECT_EQ(RandomInt(5, 2), 5);
    EXPECT_EQ(RandomRange(2.0f, 1.0f), 2.0f);
    EXPECT_EQ(RandomRange(1.5f, 1.5f), 1.5f);
    // Still the value set above, so none of the four calls took a draw.
    EXPECT_EQ(GetRandomStateForTesting(), 4242u);

    random_c random;
    random.SetSeed(31u);
    // The test has no view of an object's state, so it is copied. If the next draws of both are
    // equal at the end, neither Range nor Pick has stepped the generator.
    random_c twin = random;
    EXPECT_EQ(random.Range(4.0f, -4.0f), 4.0f);
    std::uint8_t bytes[4] = {};
    EXPECT_EQ(random.Pick(bytes + 2, bytes + 2), bytes + 2);
    EXPECT_EQ(random.Pick(bytes + 3, bytes + 1), bytes + 3);
    EXPECT_EQ(random.Next(), twin.Next());
}

TEST_F(MathsTest, RangesScaleTheDraw)
{
    // Force the next draw to known values by choosing the state before it.
    struct case_c
    {
        // The state the generator reaches on the next step, followed by the integers that draw
        // must give in the ranges 0 to 10 and -3 to 3.
        std::uint32_t next_state;
        int int_0_10;
        int int_neg3_3;
    };
    const std::uint32_t m = static_cast<std::uint32_t>(MODULUS);
    // An integer is the range times r plus 0.5, rounded down and counted from the lower end. For 0
    // to 10, r = 0.0499 gives 0.999 and so 0, while 0.0501 gives 1.001 and so 1. For -3 to 3, r =
    // 0.0501 gives 0.8, still the first value, -3.
    const case_c cases[] = {
        {1u, 0, -3},                                     // smallest draw
        {static_cast<std::uint32_t>(0.0499 * m), 0, -3}, // r 10 + 0.5 just below 1
        {static_cast<std::uint32_t>(0.0501 * m), 1, -3}, // just above
        {static_cast<std::uint32_t>(0.5 * m), 5, 0},     // the middle
        {static_cast<std::uint32_t>(0.9499 * m), 9, 3},  // last inner value
        {static_cast<std::uint32_t>(0.9501 * m), 10, 3}, // top end
        {m - 1, 10, 3},                                  // largest draw
    };
    for (const case_c& c : cases)
    {
        const float r = Unit(c.next_state);
        // Each call steps the generator, so the state is set again before every one to give them
        // all the same draw.
        SetRandomStateForTesting(StateBefore(c.next_state));
        EXPECT_EQ(RandomInt(0, 10), c.int_0_10) << r;
        SetRandomStateForTesting(StateBefore(c.next_state));
        EXPECT_EQ(RandomInt(-3, 3), c.int_neg3_3) << r;
        SetRandomStateForTesting(StateBefore(c.next_state));
        EXPECT_FLOAT_EQ(RandomRange(-2.0f, 6.0f), -2.0f + r * 8.0f) << r;
        SetRandomStateForTesting(StateBefore(c.next_state));
        // The width of this range, 4294967295, does not fit in an int, so it must be worked out in
        // a wider type. The largest draw has r = 1 and lands on INT_MAX.
        const int wide = RandomInt(INT_MIN, INT_MAX);
        EXPECT_NEAR(static_cast<double>(wide), INT_MIN + static_cast<double>(r) * 4294967295.0, 1.0) << r;

        // random_c: SetSeed x gives a first step from x XOR mask.
        random_c random;
        // XORing with MASK here cancels the XOR in the first step, so the object starts exactly
        // from the state before the wanted one.
        random.SetSeed(StateBefore(c.next_state) ^ MASK);
        EXPECT_FLOAT_EQ(random.Range(1.0f, 3.0f), 1.0f + 2.0f * r);
        random.SetSeed(StateBefore(c.next_state) ^ MASK);
        // Eleven bytes because Pick can return its second pointer too: the range is 0 to 10 with
        // both ends included.
        static std::uint8_t bytes[11];
        const std::uint8_t* picked = random.Pick(bytes, bytes + 10);
        EXPECT_EQ(picked - bytes, c.int_0_10) << r;
        // Null-based pointers pick plain indexes.
        random.SetSeed(StateBefore(c.next_state) ^ MASK);
        const std::uint8_t* index =
            random.Pick(nullptr, reinterpret_cast<const std::uint8_t*>(std::uintptr_t{10}));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(index), static_cast<std::uintptr_t>(c.int_0_10)) << r;
    }
}

TEST_F(MathsTest, RandomIntEndsAreHalfAsLikely)
{
    // With a fixed seed the counts are the same on every run, so the bounds below cannot fail by
    // chance.
    SetRandomStateForTesting(2024u);
    int counts[7] = {};
    const int draws = 120000;
    for (int i = 0; i < draws; ++i)
    {
        const int n = RandomInt(0, 6);
        // These stop the test at once, before a value outside 0 to 6 could index past counts.
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 6);
        ++counts[n];
    }
    // Six equal slices of the draw: the ends get half a slice each.
    const double slice = draws / 6.0;
    // Rounding to the nearest integer gives 0 only for r below 1/12, but 1 for r from 1/12 to
    // 3/12. Of 120000 draws that is about 10000 for each end and 20000 for each inner value, both
    // with a margin of 1000.
    EXPECT_NEAR(counts[0], slice / 2, slice * 0.05);
    EXPECT_NEAR(counts[6], slice / 2, slice * 0.05);
    for (int n = 1; n < 6; ++n)
    {
        EXPECT_NEAR(counts[n], slice, slice * 0.05) << n;
    }
}

} // namespace
