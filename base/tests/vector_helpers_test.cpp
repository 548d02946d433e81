// The vector and colour helpers.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/string.h"
#include "base/tests/file_test_support.h"
#include "base/vector_helpers.h"

namespace
{

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Compares bytes rather than values: 0.0 and -0.0 differ, and a NaN matches an identical NaN. That
// makes it stricter than == about zero signs, and it suits only results expected to be exact.
bool SameBits(const vector3_c& _a, const vector3_c& _b)
{
    return std::memcmp(&_a, &_b, sizeof(_a)) == 0;
}

// ---- Vectors -------------------------------------------------------------------------------------

TEST(VectorHelpers, LengthAndArithmetic)
{
    EXPECT_FLOAT_EQ(Vector3Length({2.0f, -3.0f, 6.0f}), 7.0f);
    EXPECT_EQ(Vector3Length({0.0f, 0.0f, 0.0f}), 0.0f);

    // The output starts with values that match no expected result, so a component left unwritten
    // shows up. The address checks below confirm that each helper returns its out argument, which
    // lets calls be chained.
    vector3_c out{9.0f, 9.0f, 9.0f};
    EXPECT_EQ(&SubtractVector3(out, {1.0f, 2.0f, 3.0f}, {0.5f, 4.0f, -1.0f}), &out);
    EXPECT_TRUE(SameBits(out, {0.5f, -2.0f, 4.0f}));
    EXPECT_EQ(&AddVector3(out, {1.0f, 2.0f, 3.0f}, {0.5f, 4.0f, -1.0f}), &out);
    EXPECT_TRUE(SameBits(out, {1.5f, 6.0f, 2.0f}));
    EXPECT_EQ(&ScaleVector3(out, {1.0f, -2.0f, 0.25f}, 4.0f), &out);
    EXPECT_TRUE(SameBits(out, {4.0f, -8.0f, 1.0f}));

    vector2_c out2{9.0f, 9.0f};
    EXPECT_EQ(&SubtractVector2(out2, {1.0f, 2.0f}, {3.0f, -0.5f}), &out2);
    EXPECT_EQ(out2.x, -2.0f);
    EXPECT_EQ(out2.y, 2.5f);
}

TEST(VectorHelpers, CrossProductFollowsTheAxesAndMayOverwriteAnInput)
{
    vector3_c out;
    // x cross y gives z, and y cross z gives x; swapping the operands would flip the sign, so
    // these two lines fix the handedness.
    CrossVector3(out, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(SameBits(out, {0.0f, 0.0f, 1.0f}));
    CrossVector3(out, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(SameBits(out, {1.0f, 0.0f, 0.0f}));

    vector3_c a{1.0f, 2.0f, 3.0f};
    // The output is also the first input. Its y is 3 * 4 - 1 * 6 = 6 and needs the old x; had x
    // already been overwritten with -3, y would come out as 30.
    CrossVector3(a, a, {4.0f, 5.0f, 6.0f});
    EXPECT_TRUE(SameBits(a, {-3.0f, 6.0f, -3.0f}));
}

TEST(VectorHelpers, MatrixProductsAllowTheInputAsOutput)
{
    // The vector is a row multiplied from the left: x is 1 * 0 + 2 * -1 + 3 * 0 = -2. Treating it
    // as a column would give (2, -1, 6), so the matrix is deliberately asymmetric.
    const matrix3x3_c m3{{{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}}};
    vector3_c v{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(&MulVector3Matrix3x3(v, v, m3), &v);
    EXPECT_TRUE(SameBits(v, {-2.0f, 1.0f, 6.0f}));

    matrix4x3_c m4;
    m4.SetFromMatrix3x3(m3);
    // Row 3 holds the translation, added after the 3x3 product: (-2, 1, 6) + (10, 20, 30) = (8,
    // 21, 36).
    m4.m[3][0] = 10.0f;
    m4.m[3][1] = 20.0f;
    m4.m[3][2] = 30.0f;
    vector3_c w{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(&MulVector3Matrix4x3(w, w, m4), &w);
    EXPECT_TRUE(SameBits(w, {8.0f, 21.0f, 36.0f}));
}

TEST(VectorHelpers, NormalizeScalesInPlaceAndLeavesTheZeroVector)
{
    vector3_c v{0.0f, 3.0f, -4.0f};
    EXPECT_EQ(&NormalizeVector3(v), &v);
    EXPECT_EQ(v.x, 0.0f);
    // The length is 5, so y is 3 / 5 and z is -4 / 5. A tolerance is used because the inverse
    // square root and the multiplication round, whereas the zero x stays exact.
    EXPECT_NEAR(v.y, 0.6f, 1e-6f);
    EXPECT_NEAR(v.z, -0.8f, 1e-6f);

    // InvSqrt of 0 is infinity, above FLT_MAX: the vector stays as it was.
    vector3_c zero{0.0f, -0.0f, 0.0f};
    NormalizeVector3(zero);
    // A bit comparison is needed here, since == would not notice the -0.0 losing its sign.
    // Multiplying by the infinite factor would have turned the components into NaN.
    EXPECT_TRUE(SameBits(zero, {0.0f, -0.0f, 0.0f}));
}

TEST(VectorHelpers, InitRayLooksAlongZFromTheOrigin)
{
    ray_c ray{{5.0f, 5.0f, 5.0f}, {1.0f, 1.0f, 1.0f}};
    EXPECT_EQ(&InitRay(ray), &ray);
    EXPECT_TRUE(SameBits(ray.origin, {0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(SameBits(ray.direction, {0.0f, 0.0f, 1.0f}));
}

// Equal means every difference is strictly below FLT_EPSILON; NaN differences are never equal.
TEST(VectorHelpers, EqualityIsStrictAgainstEpsilonOnEveryComponent)
{
    // FLT_EPSILON is about 1.19e-7, which is why 1e-7 passes and 2e-7 fails. The limit is absolute
    // and does not scale with the size of the numbers.
    const struct
    {
        const char* what;
        vector3_c a;
        vector3_c b;
        bool equal;
    } cases[] = {
        {"identical", {1.0f, -2.0f, 3.0f}, {1.0f, -2.0f, 3.0f}, true},
        {"1e-7 apart", {0.0f, 0.0f, 0.0f}, {1e-7f, 0.0f, 0.0f}, true},
        {"2e-7 apart", {0.0f, 0.0f, 0.0f}, {2e-7f, 0.0f, 0.0f}, false},
        {"exactly epsilon apart", {1.0f, 0.0f, 0.0f}, {1.0f + FLT_EPSILON, 0.0f, 0.0f}, false},
        {"just below epsilon", {0.0f, 0.0f, 0.0f}, {0.0f, std::nextafter(FLT_EPSILON, 0.0f), 0.0f}, true},
        {"y differs", {0.0f, 0.0f, 0.0f}, {0.0f, 1e-6f, 0.0f}, false},
        {"z differs", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1e-6f}, false},
        {"NaN on one side", {kNaN, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},
        {"NaN on both sides", {0.0f, 0.0f, kNaN}, {0.0f, 0.0f, kNaN}, false},
        {"infinities (their difference is NaN)", {kInf, 0.0f, 0.0f}, {kInf, 0.0f, 0.0f}, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Vector3Equal(c.a, c.b), c.equal) << c.what;
        // Inequality must be the exact opposite of equality, NaN included: a vector holding NaN is
        // unequal even to itself.
        EXPECT_EQ(Vector3NotEqual(c.a, c.b), !c.equal) << c.what;
        EXPECT_EQ(Vector3Equal(c.b, c.a), c.equal) << c.what << " (swapped)";
    }

    EXPECT_TRUE(Vector2Equal({0.0f, 0.0f}, {1e-7f, -1e-7f}));
    EXPECT_FALSE(Vector2Equal({0.0f, 0.0f}, {0.0f, 2e-7f}));
    // 1 + FLT_EPSILON is the next float after 1, so the difference is exactly the limit, and the
    // strict comparison rejects it.
    EXPECT_FALSE(Vector2Equal({0.0f, 1.0f}, {0.0f, 1.0f + FLT_EPSILON}));
    EXPECT_FALSE(Vector2Equal({kNaN, 0.0f}, {kNaN, 0.0f}));
}

// ---- Colours -------------------------------------------------------------------------------------

TEST(ColourHelpers, PackTruncatesThenClampsEachChannel)
{
    // Each channel is multiplied by 255 and truncated: 0.5 gives 127.5, hence 0x7F, and 254.9 /
    // 255 gives 254, hence 0xFE. Values outside the range end at 0 or 255 instead of spilling into
    // the neighbouring channel, as 1.004 would with its 256.
    const struct
    {
        const char* what;
        vector3_c colour;
        float alpha;
        std::uint32_t rgb;
        std::uint32_t rgba;
    } cases[] = {
        {"half truncates to 127", {1.0f, 0.5f, -0.2f}, 1.5f, 0x00FF7F00u, 0xFFFF7F00u},
        {"black, clear", {0.0f, 0.0f, 0.0f}, 0.0f, 0x00000000u, 0x00000000u},
        {"white, opaque", {1.0f, 1.0f, 1.0f}, 1.0f, 0x00FFFFFFu, 0xFFFFFFFFu},
        {"blue in the low byte", {0.0f, 0.0f, 1.0f}, 0.5f, 0x000000FFu, 0x7F0000FFu},
        {"just under one step",
         {0.9f / 255.0f, 1.0f / 255.0f, 254.9f / 255.0f},
         -0.5f,
         0x000001FEu,
         0x000001FEu},
        {"above one and far outside", {1.004f, 1e30f, -1e30f}, 1e30f, 0x00FFFF00u, 0xFFFFFF00u},
        {"small negatives truncate to 0", {-0.003f, -0.0f, 0.0f}, -0.003f, 0x00000000u, 0x00000000u},
        {"NaN gives 0", {kNaN, 1.0f, kNaN}, kNaN, 0x0000FF00u, 0x0000FF00u},
        {"infinities clamp", {kInf, -kInf, 0.2f}, kInf, 0x00FF0033u, 0xFFFF0033u},
    };
    for (const auto& c : cases)
    {
        // Starting from a non-zero pattern shows that packing replaces the whole value; for the
        // form without alpha the top byte must come out as 0. It is set again before the second
        // call so that nothing carries over from the first.
        std::uint32_t out = 0xDEADBEEF;
        EXPECT_EQ(&PackColorRgb(out, c.colour), &out);
        EXPECT_EQ(out, c.rgb) << c.what << std::hex << " got 0x" << out;
        out = 0xDEADBEEF;
        EXPECT_EQ(&PackColorRgba(out, c.colour, c.alpha), &out);
        EXPECT_EQ(out, c.rgba) << c.what << std::hex << " got 0x" << out;
    }

    // In memory the packed colour is B, G, R, A.
    std::uint32_t packed;
    // Packs to 0x33FF7F00, as an alpha of 0.2 gives 51, or 0x33. Written to the file low byte
    // first, that reads 00 7F FF 33.
    PackColorRgba(packed, {1.0f, 0.5f, 0.0f}, 0.2f);
    ofs_file_c file;
    file << packed;
    EXPECT_EQ(Contents(file), Bytes({0x00, 0x7F, 0xFF, 0x33}));
}

} // namespace
