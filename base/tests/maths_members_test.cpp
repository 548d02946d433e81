// The member operations of the maths types that the scene graph uses: vector negation and
// normalisation, and the 4x3 matrix's set-from-3x3, product-assignment and inverse.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <gtest/gtest.h>

#include "base/maths.h"

namespace
{

// The members must not cost the types their triviality: they are copied as bytes and streamed.
static_assert(std::is_trivial_v<vector3_c> && std::is_trivial_v<matrix4x3_c> &&
              std::is_trivial_v<matrix4x4_c>);
// A trivial type may still have its copy assignment deleted, so the assignment itself is asked for
// separately.
static_assert(std::is_trivially_copy_assignable_v<matrix4x4_c>);

// Compares bytes because == takes 0.0f and -0.0f as equal, which would hide a changed sign of
// zero.
bool SameBits(const vector3_c& _a, const vector3_c& _b)
{
    return std::memcmp(&_a, &_b, sizeof(_a)) == 0;
}

// The tolerance is absolute and the same for each element, so callers choose it to suit the
// largest values they expect.
void ExpectMatrixNear(const matrix4x3_c& _actual, const matrix4x3_c& _expected, float _tolerance)
{
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_NEAR(_actual.m[i][j], _expected.m[i][j], _tolerance) << "element " << i << "," << j;
        }
    }
}

// A rotation-and-scale part with a translation, far from the identity and well conditioned.
matrix4x3_c SampleMatrix()
{
    // The products apply scale, then rotation, then translation to a row vector. The first two
    // have a zero last row, so the last row of the result is exactly (4, -5, 6).
    matrix4x3_c rotation;
    RotationMatrix4x3(rotation, 0.7f, -0.3f, 1.1f);
    matrix4x3_c scaling;
    ScalingMatrix4x3(scaling, {2.0f, 0.5f, 3.0f});
    matrix4x3_c translation;
    TranslationMatrix4x3(translation, {4.0f, -5.0f, 6.0f});
    matrix4x3_c result;
    MultiplyMatrix4x3(result, scaling, rotation);
    matrix4x3_c with_translation;
    MultiplyMatrix4x3(with_translation, result, translation);
    return with_translation;
}

// The installed bodies are global, so the stubs are put back after each test; otherwise the bodies
// forced by one test would stay in use for those that follow.
class MathsMembersTest : public testing::Test
{
protected:
    void TearDown() override { SetMathsBodiesForTesting(maths_bodies_e::stubs); }
};

TEST(Vector3Members, NegationFlipsEveryComponent)
{
    const vector3_c v{1.5f, -2.0f, 0.0f};
    const vector3_c n = -v;
    EXPECT_EQ(n.x, -1.5f);
    EXPECT_EQ(n.y, 2.0f);
    // Negating 0.0f gives -0.0f, which == cannot tell from 0.0f. A negation written as 0 - z would
    // give +0.0f and fail here.
    EXPECT_TRUE(std::signbit(n.z));
}

TEST(Vector3Members, NormalizedScalesToUnitLength)
{
    // The squared length is 9 + 16 = 25, so the factor is 1/5 and the result (0.6, 0, -0.8).
    const vector3_c n = vector3_c{3.0f, 0.0f, -4.0f}.Normalized();
    EXPECT_NEAR(n.x, 0.6f, 1e-6f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_NEAR(n.z, -0.8f, 1e-6f);
}

// Where InvSqrt gives a factor above FLT_MAX, the input comes back bit for bit.
TEST(Vector3Members, NormalizedLeavesDegenerateVectorsAsTheyAre)
{
    // In the last case the components are not zero, but 1e-30 squared is 1e-60, far below the
    // smallest float, so the squared length is zero all the same.
    const struct
    {
        const char* what;
        vector3_c v;
    } cases[] = {
        {"zero", {0.0f, 0.0f, 0.0f}},
        {"negative zero", {-0.0f, 0.0f, -0.0f}},
        {"squared length underflows to zero", {1e-30f, -1e-30f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(SameBits(c.v.Normalized(), c.v)) << c.what;
    }
}

TEST(Matrix4x3Members, SetFromMatrix3x3CopiesThePartAndClearsTheTranslation)
{
    matrix3x3_c part{{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}}};
    // Starts from a matrix whose last row is (4, -5, 6), so a translation that was not cleared
    // would show.
    matrix4x3_c m = SampleMatrix();
    matrix4x3_c& result = m.SetFromMatrix3x3(part);
    EXPECT_EQ(&result, &m);
    const matrix4x3_c expected{
        {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}, {0.0f, 0.0f, 0.0f}}};
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof(m)), 0);
}

TEST_F(MathsMembersTest, ProductAssignmentMatchesTheProductWithEitherBody)
{
    const matrix4x3_c a = SampleMatrix();
    matrix4x3_c b;
    RotationMatrix4x3(b, -1.2f, 0.4f, 0.0f);
    // Gives b a translation as well, so the last row of the product depends on the last rows of
    // both factors.
    b.m[3][0] = 10.0f;
    b.m[3][2] = -3.0f;

    // The expected product is computed anew under each body, so *= is compared with the plain
    // product of the same body.
    for (maths_bodies_e bodies : {maths_bodies_e::scalar, maths_bodies_e::sse})
    {
        SetMathsBodiesForTesting(bodies);
        matrix4x3_c expected;
        MultiplyMatrix4x3(expected, a, b);
        matrix4x3_c m = a;
        matrix4x3_c& result = (m *= b);
        EXPECT_EQ(&result, &m);
        ExpectMatrixNear(m, expected, 1e-5f);

        // Multiplying by itself must use the old value for both factors.
        matrix4x3_c square_expected;
        MultiplyMatrix4x3(square_expected, a, a);
        matrix4x3_c square = a;
        square *= square;
        ExpectMatrixNear(square, square_expected, 1e-4f);
    }
}

TEST(Matrix4x3Members, SetInverseUndoesTheTransformAlsoInPlace)
{
    const matrix4x3_c m = SampleMatrix();
    matrix4x3_c identity;
    identity.SetIdentity();

    matrix4x3_c inverse;
    EXPECT_EQ(&inverse.SetInverse(m), &inverse);
    matrix4x3_c product;
    // With row vectors, m times its inverse applies the transform first and then undoes it.
    MultiplyMatrix4x3(product, m, inverse);
    ExpectMatrixNear(product, identity, 1e-5f);

    matrix4x3_c in_place = m;
    // Source and target are the same object here, so SetInverse must not read an element of the
    // source after overwriting it.
    in_place.SetInverse(in_place);
    ExpectMatrixNear(in_place, inverse, 1e-6f);

    // A point carried there and back lands where it started.
    vector3_c p{1.0f, 2.0f, 3.0f};
    vector3_c q;
    TransformVector4x3(q, p, m);
    vector3_c back;
    TransformVector4x3(back, q, inverse);
    EXPECT_NEAR(back.x, 1.0f, 1e-4f);
    EXPECT_NEAR(back.y, 2.0f, 1e-4f);
    EXPECT_NEAR(back.z, 3.0f, 1e-4f);
}

TEST(Matrix4x4Members, AssignmentCopiesAllSixteenFloats)
{
    matrix4x4_c source;
    for (int i = 0; i < 16; ++i)
    {
        // The values run from -7.5 to 7.5 in steps of one. None is a whole number, so any element
        // left over from the identity, 0 or 1, differs from its source.
        source.m[i / 4][i % 4] = static_cast<float>(i) - 7.5f;
    }
    matrix4x4_c target;
    target.SetIdentity();
    matrix4x4_c& result = (target = source);
    EXPECT_EQ(&result, &target);
    EXPECT_EQ(std::memcmp(&target, &source, sizeof(target)), 0);
}

} // namespace
