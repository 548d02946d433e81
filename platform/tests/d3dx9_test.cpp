/*
 * Checks lookups in shader program descriptors and the D3DX matrix helpers, without a device. The
 * shader tests hand over the address of a descriptor's Version field where Direct3D expects shader
 * code, then look for the constants and samplers of the tables in that same descriptor. The matrix
 * tests treat points as row vectors, so the left matrix of a product acts first. Results that
 * involve rounding are compared within a tolerance, and values that should come out whole are
 * compared exactly.
 */
#include "platform/d3d9/d3dx9.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const D3DPROGRAM_CONSTANT waterConstants[] = {
    {"transformation", 0, 4}, {"orientation", 4, 3}, {"camera_pos", 12, 1}};
const D3DPROGRAM_SAMPLER blurSamplers[] = {{"image", 0}, {"glow", 3}};
// The number after each table is its length and has to match the array; an absent table is nullptr
// with 0.
const D3DPROGRAM_DESC waterProgram = {
    D3DVS_VERSION(2, 0), "#version 330 core\nvoid main() {}\n", waterConstants, 3, nullptr, 0};
const D3DPROGRAM_DESC blurProgram = {
    D3DPS_VERSION(2, 0), "#version 330 core\nvoid main() {}\n", nullptr, 0, blurSamplers, 2};

void ExpectMatrixNear(const D3DMATRIX& _actual, const D3DMATRIX& _expected)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(_actual.m[row][column], _expected.m[row][column], 1e-5f) << row << ", " << column;
}
} // namespace

TEST(d3dx9_test, ConstantTablesFindNamedRegisters)
{
    ID3DXConstantTable* table = nullptr;
    // Only the address of Version goes in, yet the names come from the descriptor around it, so it
    // must be the field inside the D3DPROGRAM_DESC and not a copy.
    ASSERT_EQ(D3DXGetShaderConstantTable(&waterProgram.Version, &table), D3D_OK);
    const struct
    {
        const char* name;
        UINT index;
        UINT count;
    } cases[] = {{"transformation", 0, 4}, {"orientation", 4, 3}, {"camera_pos", 12, 1}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        D3DXHANDLE handle = table->GetConstantByName(nullptr, entry.name);
        ASSERT_NE(handle, nullptr);
        D3DXCONSTANT_DESC desc;
        // Goes in as the room for descriptions and comes back as the number filled in.
        UINT count = 1;
        ASSERT_EQ(table->GetConstantDesc(handle, &desc, &count), D3D_OK);
        EXPECT_EQ(count, 1u);
        EXPECT_STREQ(desc.Name, entry.name);
        EXPECT_EQ(desc.RegisterSet, D3DXRS_FLOAT4);
        EXPECT_EQ(desc.RegisterIndex, entry.index);
        EXPECT_EQ(desc.RegisterCount, entry.count);
    }
    EXPECT_EQ(table->GetConstantByName(nullptr, "waves_amp"), nullptr);
    EXPECT_EQ(table->GetConstantByName(nullptr, "Transformation"), nullptr); // names keep their case
    D3DXCONSTANTTABLE_DESC tableDesc;
    ASSERT_EQ(table->GetDesc(&tableDesc), D3D_OK);
    EXPECT_EQ(tableDesc.Version, D3DVS_VERSION(2, 0));
    EXPECT_EQ(tableDesc.Constants, 3u);
    EXPECT_EQ(table->Release(), 0u);
}

TEST(d3dx9_test, SamplersComeInRegisterOrder)
{
    LPCSTR names[16] = {};
    UINT count = 0;
    ASSERT_EQ(D3DXGetShaderSamplers(&blurProgram.Version, names, &count), D3D_OK);
    ASSERT_EQ(count, 2u);
    // Names are packed without gaps: glow sits at register 3 but comes second, and GetSamplerIndex
    // gives the register back.
    EXPECT_STREQ(names[0], "image");
    EXPECT_STREQ(names[1], "glow");
    ID3DXConstantTable* table = nullptr;
    ASSERT_EQ(D3DXGetShaderConstantTable(&blurProgram.Version, &table), D3D_OK);
    EXPECT_EQ(table->GetSamplerIndex(table->GetConstantByName(nullptr, "glow")), 3u);
    table->Release();
    // A null name array asks for the count alone, and the 2 left from before has to be overwritten
    // with 0.
    ASSERT_EQ(D3DXGetShaderSamplers(&waterProgram.Version, nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 0u);
}

TEST(d3dx9_test, ANonProgramIsInvalidData)
{
    const DWORD notAProgram[] = {0x12345678, 0};
    // A non-null start value shows that failure clears the output; the test never follows the
    // pointer.
    ID3DXConstantTable* table = reinterpret_cast<ID3DXConstantTable*>(1);
    EXPECT_EQ(D3DXGetShaderConstantTable(notAProgram, &table), D3DXERR_INVALIDDATA);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(D3DXGetShaderConstantTable(nullptr, &table), D3DXERR_INVALIDDATA);
    UINT count = 0;
    EXPECT_EQ(D3DXGetShaderSamplers(notAProgram, nullptr, &count), D3DXERR_INVALIDDATA);
    // Register 16 lies past the sixteen samplers 0 to 15, which makes an otherwise well-formed
    // program invalid.
    const D3DPROGRAM_SAMPLER badSampler[] = {{"far", 16}};
    const D3DPROGRAM_DESC badProgram = {D3DPS_VERSION(2, 0), "", nullptr, 0, badSampler, 1};
    EXPECT_EQ(D3DXGetShaderSamplers(&badProgram.Version, nullptr, &count), D3DXERR_INVALIDDATA);
}

TEST(d3dx9_test, MatrixProductsFollowRowVectors)
{
    // Scale by 2, then move by (1, 2, 3): a point p goes to p * S * T.
    const D3DXMATRIX scale(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    const D3DXMATRIX move(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &scale, &move);
    // The move stays (1, 2, 3) because the scale comes first; the other order would double it to
    // (2, 4, 6).
    ExpectMatrixNear(product, D3DXMATRIX(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1));
    ExpectMatrixNear(scale * move, product);
    // The output may be an input.
    D3DXMATRIX inPlace = scale;
    D3DXMatrixMultiply(&inPlace, &inPlace, &move);
    ExpectMatrixNear(inPlace, product);

    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &move);
    EXPECT_EQ(transposed._14, 1.0f);
    EXPECT_EQ(transposed._41, 0.0f);

    D3DXMATRIX inverse;
    float determinant = 0.0f;
    ASSERT_NE(D3DXMatrixInverse(&inverse, &determinant, &product), nullptr);
    EXPECT_NEAR(determinant, 8.0f, 1e-5f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ExpectMatrixNear(product * inverse, identity);
    // The second row is twice the first, so no inverse exists: the call returns null but still
    // writes the determinant, replacing the 8 from before.
    const D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(D3DXMatrixInverse(&inverse, &determinant, &singular), nullptr);
    EXPECT_EQ(determinant, 0.0f);
}

TEST(d3dx9_test, RotationsAndTranslationTransformRowVectors)
{
    const float quarter = 1.5707963f;
    const D3DXVECTOR3 forward(0.0f, 0.0f, 1.0f);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX m;
    D3DXVECTOR4 out{};
    // The matrix calls all return &m, and the dereference copies the result into its case before
    // the next call overwrites m.
    const struct
    {
        const char* name;
        D3DXMATRIX matrix;
        D3DXVECTOR3 in;
        D3DXVECTOR4 expected;
    } cases[] = {
        // About y, z turns toward x; about x, y turns toward z and z toward -y.
        {"y quarter", *D3DXMatrixRotationY(&m, quarter), forward, {1, 0, 0, 1}},
        {"x quarter, up", *D3DXMatrixRotationX(&m, quarter), up, {0, 0, 1, 1}},
        {"x quarter, forward", *D3DXMatrixRotationX(&m, quarter), forward, {0, -1, 0, 1}},
        {"translation", *D3DXMatrixTranslation(&m, 1, 2, 3), forward, {1, 2, 4, 1}},
    };
    for (const auto& c : cases)
    {
        D3DXVec3Transform(&out, &c.in, &c.matrix);
        EXPECT_NEAR(out.x, c.expected.x, 1e-6f) << c.name;
        EXPECT_NEAR(out.y, c.expected.y, 1e-6f) << c.name;
        EXPECT_NEAR(out.z, c.expected.z, 1e-6f) << c.name;
        EXPECT_EQ(out.w, c.expected.w) << c.name;
    }
    // Translation then rotation: the point moves first, then turns about the origin.
    D3DXMATRIX move, turn, both;
    D3DXMatrixTranslation(&move, 0, 0, 1);
    D3DXMatrixRotationY(&turn, quarter);
    D3DXMatrixMultiply(&both, &move, &turn);
    // The origin goes to (0, 0, 1) and then turns to (1, 0, 0); with the product reversed it would
    // end at (0, 0, 1).
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVec3Transform(&out, &origin, &both);
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);
}
