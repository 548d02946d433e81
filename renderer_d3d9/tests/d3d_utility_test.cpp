/*
 * Checks the matrix widening, matrix product, vector sum and ambient scaling helpers against
 * hand-worked values; exact float comparison holds because these inputs and results are exact in
 * binary.
 */
#include "renderer_d3d9/d3d_utility.h"

#include <gtest/gtest.h>

#include "engine/scene.h"

namespace
{
TEST(D3dUtility, WideningPutsTheTranslationRowLastAndOneInTheCorner)
{
    matrix4x3_c m43;
    matrix3x3_c m33;
    // Cell (r, c) gets 3r + c + 1, so no two match and a transposed copy would fail.
    for (int i = 0; i < 12; ++i)
        m43.m[i / 3][i % 3] = static_cast<float>(i + 1);
    for (int i = 0; i < 9; ++i)
        m33.m[i / 3][i % 3] = static_cast<float>(i + 1);

    matrix4x4_c wide;
    Matrix4x3To4x4(wide, m43);
    const float expected43[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(wide.m[r][c], expected43[r][c]) << r << c;

    // Reusing wide leaves 10, 11, 12 in its last row, so the zeros expected below prove that row
    // is overwritten.
    Matrix3x3To4x4(wide, m33);
    const float expected33[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(wide.m[r][c], expected33[r][c]) << r << c;
}

TEST(D3dUtility, ProductSumsAndScaledAmbient)
{
    matrix4x4_c a, b;
    a.SetIdentity();
    b.SetIdentity();
    a.m[3][0] = 2.0f; // translate x by 2
    b.m[0][0] = 3.0f; // then scale x by 3
    // Row-vector order: m[3][0] = 2 * 3 + 1 * 0 = 6, while b times a would leave 2.
    const matrix4x4_c product = MulMatrix4x4(a, b);
    EXPECT_EQ(product.m[3][0], 6.0f);
    EXPECT_EQ(product.m[0][0], 3.0f);

    vector2_c sum;
    AddVector2(sum, {1.0f, 2.0f}, {0.5f, -4.0f});
    EXPECT_EQ(sum.x, 1.5f);
    EXPECT_EQ(sum.y, -2.0f);

    scene_c scene("Scene", nullptr);
    scene.SetAmbientColor({0.5f, 1.0f, 0.25f});
    scene.SetAmbientIntensity(0.5f);
    // Three different channels, each halved by the intensity, would expose a swap.
    const vector3_c ambient = GetScaledColour(scene);
    EXPECT_EQ(ambient.x, 0.25f);
    EXPECT_EQ(ambient.y, 0.5f);
    EXPECT_EQ(ambient.z, 0.125f);
}
} // namespace
