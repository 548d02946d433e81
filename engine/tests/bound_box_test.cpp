// Bounding boxes and sprite rectangles: corners, clip codes under a real perspective projection,
// box ray tests, closest points, extents and the stream layout.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "engine/bound_box.h"

namespace
{

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;

// Compares bytes rather than values, so -0.0 differs from 0.0 and no tolerance hides a rounding
// step. It suits results that are copied or picked, such as corners, and relies on vector3_c
// having no padding bytes.
bool SameBits(const vector3_c& _a, const vector3_c& _b)
{
    return std::memcmp(&_a, &_b, sizeof(_a)) == 0;
}

// A left-handed perspective projection for row vectors: the camera looks along +z, clip-space
// z runs from 0 at the near plane to w at the far plane, and w is the camera-space depth.
matrix4x4_c Perspective(float _fov_y, float _aspect, float _near, float _far)
{
    // A quarter turn gives 1 / tan(45 degrees) = 1, so y / w reaches 1 exactly where y equals the
    // depth. Dividing by the aspect then narrows or widens x alone.
    const float ys = 1.0f / std::tan(_fov_y / 2.0f);
    const float xs = ys / _aspect;
    // Scales depth so that the near plane lands on 0 and the far plane on its own w. With near 1
    // and far 100, q is 100 / 99: z = 1 gives q - q = 0, and z = 100 gives 99q = 100, which equals
    // w.
    const float q = _far / (_far - _near);
    // The 1 that closes the third row copies the camera depth into w, and the last row adds the
    // -near * q offset. Both depend on points being row vectors with w = 1 on the left of the
    // matrix.
    return {{{xs, 0.0f, 0.0f, 0.0f},
             {0.0f, ys, 0.0f, 0.0f},
             {0.0f, 0.0f, q, 1.0f},
             {0.0f, 0.0f, -_near * q, 0.0f}}};
}

matrix4x3_c Identity4x3()
{
    matrix4x3_c m;
    m.SetIdentity();
    return m;
}

matrix4x3_c Translation(const vector3_c& _t)
{
    matrix4x3_c m;
    TranslationMatrix4x3(m, _t);
    return m;
}

matrix4x4_c Identity4x4()
{
    matrix4x4_c m;
    m.SetIdentity();
    return m;
}

// Fixture for tests that choose between implementations of the maths routines. The choice outlives
// the test that makes it, so it is undone in TearDown, which runs even after a failed expectation;
// otherwise later tests would run on whichever bodies were picked last.
class BoundBoxTest : public testing::Test
{
protected:
    void TearDown() override { SetMathsBodiesForTesting(maths_bodies_e::stubs); }
};

// ---- Corners and extents -------------------------------------------------------------------------

TEST(BoundBox, CornersRunFromMinimumToMaximumWithUnitW)
{
    const bound_box_c box({-1.0f, -2.0f, -3.0f}, {4.0f, 5.0f, 6.0f});
    // The index works as three bits: bit 0 takes x from the maximum, bit 1 takes y and bit 2 takes
    // z. Corner 5 is binary 101, so it has the maximum x and z with the minimum y: (4, -2, 6).
    const vector3_c expected[8] = {{-1, -2, -3}, {4, -2, -3}, {-1, 5, -3}, {4, 5, -3},
                                   {-1, -2, 6},  {4, -2, 6},  {-1, 5, 6},  {4, 5, 6}};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE(SameBits(box.GetCorner(i), expected[i])) << "corner " << i;
        const vector4_c& c = box.GetClipCorner(i);
        EXPECT_TRUE(c.x == expected[i].x && c.y == expected[i].y && c.z == expected[i].z && c.w == 1.0f)
            << "clip corner " << i;
    }
    EXPECT_EQ(box.GetClipCode(), 0u);

    // A default box is inverted, with its minimum at FLT_MAX and its maximum at -FLT_MAX. The
    // corner numbering still applies, so corner 1 mixes the maximum's x with the minimum's y and
    // z.
    const bound_box_c empty;
    EXPECT_TRUE(SameBits(empty.GetCorner(0), {FLT_MAX, FLT_MAX, FLT_MAX}));
    EXPECT_TRUE(SameBits(empty.GetCorner(7), {-FLT_MAX, -FLT_MAX, -FLT_MAX}));
    EXPECT_TRUE(SameBits(empty.GetCorner(1), {-FLT_MAX, FLT_MAX, FLT_MAX}));
}

TEST(BoxExtent, EmptyIsInvalidAndBoxesGiveTheirExtremeCorners)
{
    box_extent_c extent;
    extent.SetEmpty();
    EXPECT_TRUE(SameBits(extent.minimum, {FLT_MAX, FLT_MAX, FLT_MAX}));
    EXPECT_TRUE(SameBits(extent.maximum, {-FLT_MAX, -FLT_MAX, -FLT_MAX}));
    EXPECT_FALSE(extent.IsValid());

    extent.SetFromBoundBox(bound_box_c({-1.0f, -2.0f, -3.0f}, {4.0f, 5.0f, 6.0f}));
    EXPECT_TRUE(SameBits(extent.minimum, {-1.0f, -2.0f, -3.0f}));
    EXPECT_TRUE(SameBits(extent.maximum, {4.0f, 5.0f, 6.0f}));
    EXPECT_TRUE(extent.IsValid());

    // Equal bounds count as valid, so a point is a box. The other rows invert one axis each, which
    // shows that a single bad axis is enough to make the extent invalid.
    const struct
    {
        box_extent_c extent;
        bool valid;
    } cases[] = {
        {{{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}}, true}, // a single point
        {{{2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, false},
        {{{0.0f, 2.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, false},
        {{{0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f}}, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.extent.IsValid(), c.valid);
    }
}

TEST(BoxExtent, TransformGivesTheAxisAlignedBoxInTheMatrixSpace)
{
    // A quarter turn about y carries x to -z and z to x; then a move by (10, 20, 30).
    matrix4x3_c turn;
    RotationMatrix4x3(turn, kQuarterTurn, 0.0f, 0.0f);
    matrix4x3_c m;
    // With row vectors the left matrix acts first, so the box is turned about the origin and then
    // moved. The other order would turn the offset as well.
    MultiplyMatrix4x3(m, turn, Translation({10.0f, 20.0f, 30.0f}));

    box_extent_c extent{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 7.0f}};
    TransformBoxExtent(extent, extent, m); // the output may be the input
    // The new x is the old z plus 10, so 3..7 becomes 13..17. The new z is 30 minus the old x, so
    // 1..4 becomes 26..29 with its ends swapped; moving just the two extreme corners without
    // sorting them again would leave z inverted.
    EXPECT_NEAR(extent.minimum.x, 13.0f, 1e-5f);
    EXPECT_NEAR(extent.minimum.y, 22.0f, 1e-5f);
    EXPECT_NEAR(extent.minimum.z, 26.0f, 1e-5f);
    EXPECT_NEAR(extent.maximum.x, 17.0f, 1e-5f);
    EXPECT_NEAR(extent.maximum.y, 25.0f, 1e-5f);
    EXPECT_NEAR(extent.maximum.z, 29.0f, 1e-5f);
}

TEST_F(BoundBoxTest, TransformAndProjectFillTheClipCornersAndResetTheCode)
{
    // Both implementations have to meet the same expectations, so the whole sequence runs once for
    // each of them.
    for (maths_bodies_e bodies : {maths_bodies_e::scalar, maths_bodies_e::sse})
    {
        SetMathsBodiesForTesting(bodies);
        bound_box_c box({-1.0f, -1.0f, -1.0f}, {1.0f, 2.0f, 3.0f});
        // A new box already has code 0. Updating the code first gives Transform something to
        // clear, so the zero expected below shows a real reset.
        box.UpdateClipCode(0);
        box.Transform(Translation({10.0f, 0.0f, 0.0f}));
        EXPECT_EQ(box.GetClipCode(), 0u);
        const vector4_c low = box.GetMin();
        const vector4_c high = box.GetMax();
        EXPECT_TRUE(low.x == 9.0f && low.y == -1.0f && low.z == -1.0f && low.w == 1.0f);
        EXPECT_TRUE(high.x == 11.0f && high.y == 2.0f && high.z == 3.0f && high.w == 1.0f);

        // Through a projection w takes the camera depth, and GetMin/GetMax take it separately.
        box.UpdateClipCode(0);
        // The box spans z from -1 to 3, and the move by 10 puts it at depths 9 to 13. Those depths
        // are what the w checks below expect, since the projection copies the depth into w.
        box.Project(Translation({0.0f, 0.0f, 10.0f}), Perspective(kQuarterTurn, 1.0f, 1.0f, 100.0f));
        EXPECT_EQ(box.GetClipCode(), 0u);
        EXPECT_NEAR(box.GetMin().w, 9.0f, 1e-5f);
        EXPECT_NEAR(box.GetMax().w, 13.0f, 1e-5f);
        const vector4_c& corner7 = box.GetClipCorner(7); // (1, 2, 13) in camera space
        // Clip corners are kept before the division by w: x is still 1 here and not 1 / 13. The
        // clip tests need it that way, because they compare the coordinates with w.
        EXPECT_NEAR(corner7.x, 1.0f, 1e-5f);
        EXPECT_NEAR(corner7.y, 2.0f, 1e-5f);
        EXPECT_NEAR(corner7.z, (13.0f - 1.0f) * 100.0f / 99.0f, 1e-4f);

        // A copy takes every field along.
        box.UpdateClipCode(0);
        // The byte comparison covers the corners, the clip corners and the code together. The code
        // was updated just before, so a copy that left it at its initial 0 would be noticed.
        const bound_box_c copy(box);
        EXPECT_EQ(std::memcmp(&copy, &box, sizeof(box)), 0);
    }
}

// ---- Clip codes ----------------------------------------------------------------------------------

TEST(BoundBox, ClipCodesUnderAPerspectiveProjection)
{
    // 90 degrees both ways: the sides are x = +-z and y = +-z; near 1, far 100.
    const matrix4x4_c projection = Perspective(kQuarterTurn, 1.0f, 1.0f, 100.0f);
    // The side bits are near 1, left 2, right 4, top 8, bottom 16 and far 32, each set when all
    // the corners are inside that side. 64 means that no side has the whole box outside it;
    // otherwise the code is 0. The box crossing the right side has x = 10 beyond depths 5 and 6
    // but x = 0 within them, so it loses just bit 4 and gets 123.
    const struct
    {
        const char* what;
        vector3_c min;
        vector3_c max;
        vector3_c move; // the model-view translation
        std::uint32_t code;
        bool needs_clipping;
    } cases[] = {
        {"wholly inside", {-1, -1, 5}, {1, 1, 6}, {0, 0, 0}, 127, false},
        {"moved inside by the model view", {-1, -1, -1}, {1, 1, 1}, {0, 0, 10}, 127, false},
        // Corners before the near plane have z <= 0 and, so close, lie outside the four sides too.
        {"cut by the near plane", {-1, -1, 0.5f}, {1, 1, 3}, {0, 0, 0}, 64 | 32, true},
        // Wholly outside: the flag is raised too (the rule looks at the side bits only), but such
        // a box is never drawn.
        {"behind the camera", {-1, -1, -5}, {1, 1, -2}, {0, 0, 0}, 0, true},
        {"behind, moved there", {-1, -1, -1}, {1, 1, 1}, {0, 0, -10}, 0, true},
        {"beyond the far plane", {-1, -1, 200}, {1, 1, 300}, {0, 0, 0}, 0, true},
        {"left of the view", {-50, -1, 5}, {-40, 1, 6}, {0, 0, 0}, 0, true},
        {"above the view", {-1, 40, 5}, {1, 50, 6}, {0, 0, 0}, 0, true},
        {"crossing the right side", {0, -1, 5}, {10, 1, 6}, {0, 0, 0}, 127 & ~4u, true},
        {"crossing the bottom side", {-1, -10, 5}, {1, 0, 6}, {0, 0, 0}, 127 & ~16u, true},
        {"crossing the far plane", {-1, -1, 50}, {1, 1, 150}, {0, 0, 0}, 127 & ~32u, true},
    };
    for (const auto& c : cases)
    {
        bound_box_c box(c.min, c.max);
        // Project has to come before UpdateClipCode, which tests the stored clip corners and knows
        // nothing of the matrices. The parent code 0 passed next means that no side is known to be
        // clear, so all six are tested.
        box.Project(Translation(c.move), projection);
        EXPECT_EQ(box.UpdateClipCode(0), c.code) << c.what;
        EXPECT_EQ(box.GetClipCode(), c.code) << c.what;
        EXPECT_EQ(box.NeedsClipping(), c.needs_clipping) << c.what;
    }
}

// With identity matrices the clip corners are the corners with w = 1, which puts points exactly
// on the sides: near, left and bottom are strict, the others include their side.
TEST(BoundBox, ClipTestComparisonsOnTheSides)
{
    // The values survive identity matrices without rounding, so equality with w is really reached.
    // A box flat at x = -1 fails the strict left test at every corner and counts as wholly
    // outside, giving 0. The same box at x = 1 passes the right test at every corner and gets 127.
    const struct
    {
        const char* what;
        vector3_c min;
        vector3_c max;
        std::uint32_t code;
    } cases[] = {
        {"inside", {-0.5f, -0.5f, 0.25f}, {0.5f, 0.5f, 0.75f}, 127},
        {"touching right, top and far", {0.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 1.0f}, 127},
        {"touching left", {-1.0f, -0.5f, 0.5f}, {0.0f, 0.5f, 0.75f}, 127 & ~2u},
        {"touching bottom", {-0.5f, -1.0f, 0.5f}, {0.5f, 0.0f, 0.75f}, 127 & ~16u},
        {"touching near", {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, 127 & ~1u},
        {"flat on the near plane", {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, 0},
        {"flat on the left side", {-1.0f, -0.5f, 0.5f}, {-1.0f, 0.5f, 0.75f}, 0},
        {"flat on the right side", {1.0f, -0.5f, 0.5f}, {1.0f, 0.5f, 0.75f}, 127},
    };
    for (const auto& c : cases)
    {
        bound_box_c box(c.min, c.max);
        box.Project(Identity4x3(), Identity4x4());
        EXPECT_EQ(box.UpdateClipCode(0), c.code) << c.what;
    }
}

TEST(BoundBox, ParentCodeMasksSidesAndShortCutsWhenWhollyInside)
{
    const matrix4x4_c projection = Perspective(kQuarterTurn, 1.0f, 1.0f, 100.0f);

    // Behind the camera: 127 from the parent wins without a test.
    bound_box_c behind({-1, -1, -5}, {1, 1, -2});
    behind.Project(Identity4x3(), projection);
    // The parent's 127 is also stored as the box's own code, which is why NeedsClipping turns
    // false although the box lies behind the camera. Callers must therefore pass 127 only when the
    // parent really encloses the box.
    EXPECT_EQ(behind.UpdateClipCode(127), 127u);
    EXPECT_FALSE(behind.NeedsClipping());
    // Updating does not consume the clip corners, so one projection can be tested again under
    // different parent codes.
    EXPECT_EQ(behind.UpdateClipCode(0), 0u);

    // Wholly left of the view: outside on its own, but a parent known to be inside the left side
    // masks that test, and the remaining sides are all inside.
    bound_box_c left({-50, -1, 5}, {-40, 1, 6});
    left.Project(Identity4x3(), projection);
    EXPECT_EQ(left.UpdateClipCode(0), 0u);
    // With bit 2 masked, the corners at x = -50..-40 are no longer held against the left side.
    // They pass the right test, and y and z are within their sides, so every bit is set.
    EXPECT_EQ(left.UpdateClipCode(64 | 2), 127u);
    // 64 on its own names no side, so nothing is masked and the left side rejects the box again.
    EXPECT_EQ(left.UpdateClipCode(64), 0u);

    // A mask bit adds its side to a crossing code.
    bound_box_c right({0, -1, 5}, {10, 1, 6});
    right.Project(Identity4x3(), projection);
    // On its own this box gets 123, lacking just the right side's 4. A parent with bit 4 fills the
    // gap and makes 127; bit 8 in the next call belongs to the top side, which the box is already
    // inside, so the code stays 123.
    EXPECT_EQ(right.UpdateClipCode(64 | 4), 127u);
    EXPECT_EQ(right.UpdateClipCode(64 | 8), 127u & ~4u);
}

TEST(BoundRect, CornersShareTheFirstPointsDepthAndClipLikeABox)
{
    // The second point's z of 99 is ignored: a rectangle is flat and takes its depth from the
    // first point. Corner bits work as for a box, with bit 0 for x and bit 1 for y.
    const bound_rect_c rect({-1.0f, -2.0f, 3.0f}, {4.0f, 5.0f, 99.0f});
    const vector3_c expected[4] = {{-1, -2, 3}, {4, -2, 3}, {-1, 5, 3}, {4, 5, 3}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(SameBits(rect.GetCorner(i), expected[i])) << "corner " << i;
        EXPECT_EQ(rect.GetClipCorner(i).w, 1.0f);
    }
    EXPECT_EQ(rect.GetClipCode(), 0u);

    const bound_rect_c empty;
    EXPECT_TRUE(SameBits(empty.GetCorner(0), {FLT_MAX, FLT_MAX, FLT_MAX}));
    // The last coordinate stays at +FLT_MAX even in the far corner, because an empty rectangle
    // also takes z from its first point.
    EXPECT_TRUE(SameBits(empty.GetCorner(3), {-FLT_MAX, -FLT_MAX, FLT_MAX}));

    const matrix4x4_c projection = Perspective(kQuarterTurn, 1.0f, 1.0f, 100.0f);
    // At depth 2 a half width of 5 passes both vertical sides, while y = +-0.25 stays within +-2.
    // Bits 2 and 4 drop out and 121 remains. At depth 0.5 the projected z is negative for all four
    // corners, so the near side rejects the rectangle.
    const struct
    {
        const char* what;
        float half_width;
        vector3_c move;
        std::uint32_t parent;
        std::uint32_t code;
    } cases[] = {
        {"in front", 1.0f, {0, 0, 10}, 0, 127},
        {"crossing the left and right sides", 5.0f, {0, 0, 2}, 0, 64 | 1 | 8 | 16 | 32},
        {"before the near plane", 1.0f, {0, 0, 0.5f}, 0, 0},
        {"behind", 1.0f, {0, 0, -10}, 0, 0},
        {"behind under an inside parent", 1.0f, {0, 0, -10}, 127, 127},
    };
    for (const auto& c : cases)
    {
        // The rectangle is built at z = 0, so the move alone decides its depth.
        bound_rect_c flat({-c.half_width, -0.25f, 0.0f}, {c.half_width, 0.25f, 0.0f});
        flat.Project(Translation(c.move), projection);
        EXPECT_EQ(flat.UpdateClipCode(c.parent), c.code) << c.what;
        EXPECT_EQ(flat.GetClipCode(), c.code) << c.what;
        EXPECT_EQ(flat.NeedsClipping(), c.code != 127) << c.what;
    }
}

// ---- Ray tests and closest points ----------------------------------------------------------------

TEST(BoundBox, RayTestGivesTheEntryDistance)
{
    const bound_box_c box({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    // The result counts multiples of the direction vector, which is not normalized: from z = -5 to
    // the face at -1 is 4 units, and a direction of length 2 needs t = 2. A start inside the box
    // gives the exit instead, as 0.5 to 1 does with t = 0.5. Touching an edge or corner counts as
    // a hit, and a miss returns FLT_MAX.
    const struct
    {
        const char* what;
        ray_c ray;
        float t;
    } cases[] = {
        {"from the front", {{0, 0, -5}, {0, 0, 1}}, 4.0f},
        {"from the back", {{0.5f, 0.5f, 5}, {0, 0, -1}}, 4.0f},
        {"from the right", {{5, 0.5f, 0}, {-1, 0, 0}}, 4.0f},
        {"from the left", {{-5, 0.5f, 0}, {1, 0, 0}}, 4.0f},
        {"from above", {{0, 5, 0}, {0, -1, 0}}, 4.0f},
        {"from below", {{0, -5, 0}, {0, 1, 0}}, 4.0f},
        {"longer direction", {{0, 0, -5}, {0, 0, 2}}, 2.0f},
        {"from inside: the face it leaves through", {{0, 0, 0.5f}, {0, 0, 1}}, 0.5f},
        {"from inside, sideways", {{0.25f, 0, 0}, {-1, 0, 0}}, 1.25f},
        {"parallel to two faces", {{-5, 0.25f, 0.5f}, {1, 0, 0}}, 4.0f},
        {"along an edge", {{-5, 1, 0}, {1, 0, 0}}, 4.0f},
        {"through a corner", {{-3, -3, -3}, {1, 1, 1}}, 2.0f},
        {"slanting into the front", {{0, 0, -2}, {0.5f, 0, 1}}, 1.0f},
        {"just off the edge", {{-5, 1.0001f, 0}, {1, 0, 0}}, FLT_MAX},
        {"passing by", {{0, 5, -5}, {0, 0, 1}}, FLT_MAX},
        {"pointing away", {{0, 0, -5}, {0, 0, -1}}, FLT_MAX},
        {"no direction", {{0, 0, 0}, {0, 0, 0}}, FLT_MAX},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(box.RayTest(c.ray), c.t) << c.what;
    }

    // An off-centre box.
    const bound_box_c offset({2.0f, 3.0f, 4.0f}, {5.0f, 7.0f, 9.0f});
    // The ray starts at x = 0 and meets the face at x = 2, while y = 4 and z = 5 are within 3..7
    // and 4..9. The next ray runs along z at x = 0, outside 2..5, and so can never enter.
    EXPECT_EQ(offset.RayTest({{0.0f, 4.0f, 5.0f}, {1.0f, 0.0f, 0.0f}}), 2.0f);
    EXPECT_EQ(offset.RayTest({{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}), FLT_MAX);
    // The empty box is met by nothing.
    EXPECT_EQ(bound_box_c().RayTest({{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}), FLT_MAX);
}

TEST(BoundBox, ClosestPointClampsIntoTheBox)
{
    const bound_box_c box({-1.0f, 0.0f, 2.0f}, {1.0f, 4.0f, 3.0f});
    // Each axis is clamped without regard to the others: (-5, 1, 10) becomes (-1, 1, 3), where y
    // is untouched because it already lies in 0..4. Points inside or on a face must come back bit
    // for bit.
    const struct
    {
        const char* what;
        vector3_c point;
        vector3_c closest;
    } cases[] = {
        {"inside", {0.5f, 1.0f, 2.5f}, {0.5f, 1.0f, 2.5f}},
        {"on a face", {1.0f, 2.0f, 2.5f}, {1.0f, 2.0f, 2.5f}},
        {"beyond one face", {0.5f, 9.0f, 2.5f}, {0.5f, 4.0f, 2.5f}},
        {"beyond an edge", {-5.0f, 1.0f, 10.0f}, {-1.0f, 1.0f, 3.0f}},
        {"beyond a corner", {-5.0f, -5.0f, -5.0f}, {-1.0f, 0.0f, 2.0f}},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(SameBits(box.ClosestPoint(c.point), c.closest)) << c.what;
    }
}

// ---- Stream --------------------------------------------------------------------------------------

std::unique_ptr<ifs_file_c> LoadImage(memory_file_system_c& _system, const bytes_t& _bytes)
{
    // The stream is opened by name, so the bytes have to be registered first. A later call
    // replaces the entry of the same name.
    _system.files["box.bin"] = _bytes;
    return std::make_unique<ifs_file_c>("box.bin");
}

TEST(BoundBoxStream, WritesCornerZeroThenCornerSeven)
{
    ofs_file_c file;
    // The first x, 1, is greater than the second, 0.5. The box is written as it was given, without
    // sorting or checking, as six floats.
    file << std::uint8_t(0xAB) << bound_box_c({1.0f, 2.0f, -1.0f}, {0.5f, 4.0f, 8.0f});
    EXPECT_EQ(Contents(file),
              Bytes({0xAB, 0,    0,    0, // aligned after the byte
                     0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xBF,
                     0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0x41}));

    // An empty box has no marker of its own in the stream; its inverted bounds are written like
    // those of other boxes and take 24 bytes.
    ofs_file_c empty;
    empty << bound_box_c();
    EXPECT_EQ(Contents(empty),
              Bytes({0xFF, 0xFF, 0x7F, 0x7F, 0xFF, 0xFF, 0x7F, 0x7F, 0xFF, 0xFF, 0x7F, 0x7F,
                     0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}));
}

TEST(BoundBoxStream, ReadSetsTheBoxAndKeepsWhatIsNotThere)
{
    ofs_file_c out;
    out << bound_box_c({-1.0f, -2.0f, -3.0f}, {4.0f, 5.0f, 6.0f});
    const bytes_t bytes = Contents(out);

    memory_file_system_c system;
    auto in = LoadImage(system, bytes);
    bound_box_c box;
    // Leaves clip corners and a code behind from another state, so that the comparison below fails
    // if reading sets the corners alone.
    box.Project(Identity4x3(), Identity4x4());
    box.UpdateClipCode(0);
    *in >> box;
    const bound_box_c expected({-1.0f, -2.0f, -3.0f}, {4.0f, 5.0f, 6.0f});
    EXPECT_EQ(std::memcmp(&box, &expected, sizeof(box)), 0); // clip corners and code set as well
    EXPECT_TRUE(in->IsAtEnd());

    // Four floats there: the minimum and the maximum's x are read, the rest stays.
    auto cut = LoadImage(system, bytes_t(bytes.begin(), bytes.begin() + 18));
    bound_box_c partial({10.0f, 20.0f, 30.0f}, {40.0f, 50.0f, 60.0f});
    *cut >> partial;
    EXPECT_TRUE(SameBits(partial.GetCorner(0), {-1.0f, -2.0f, -3.0f}));
    EXPECT_TRUE(SameBits(partial.GetCorner(7), {4.0f, 50.0f, 60.0f}));
    // The two spare bytes are not consumed: a float that cannot be read whole leaves both its
    // target and the position alone.
    EXPECT_EQ(cut->GetPosition(), 16u);
}

} // namespace
