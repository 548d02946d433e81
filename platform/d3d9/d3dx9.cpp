/*
 * Implements matrix helpers for row vectors and a reflection layer over the platform's own program
 * descriptors. The matrix functions return their output pointer, so calls can be nested; only the
 * inverse can fail, which it reports with null. The reflection functions first pass the function
 * pointer through IsProgram and only then read the descriptor behind it. From there a constant
 * table copies what it needs into a list of entries, while the sampler query hands out the
 * program's own name pointers.
 */
#include "platform/d3d9/d3dx9.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_objects.h"

// ---- Matrices ----

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
                       float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44)
{
    _11 = f11, _12 = f12, _13 = f13, _14 = f14;
    _21 = f21, _22 = f22, _23 = f23, _24 = f24;
    _31 = f31, _32 = f32, _33 = f33, _34 = f34;
    _41 = f41, _42 = f42, _43 = f43, _44 = f44;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DMATRIX& other) const
{
    D3DXMATRIX result;
    const D3DXMATRIX right(other);
    D3DXMatrixMultiply(&result, this, &right);
    return result;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2)
{
    // The product is built apart from pOut, so pOut may be the same matrix as pM1 or pM2; writing
    // in place would overwrite elements later sums still need.
    D3DMATRIX product;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            product.m[row][column] = pM1->m[row][0] * pM2->m[0][column] + pM1->m[row][1] * pM2->m[1][column] +
                                     pM1->m[row][2] * pM2->m[2][column] + pM1->m[row][3] * pM2->m[3][column];
    *pOut = product;
    return pOut;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM)
{
    // A separate result again, so that a matrix can be transposed onto itself.
    D3DMATRIX transposed;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transposed.m[row][column] = pM->m[column][row];
    *pOut = transposed;
    return pOut;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut)
{
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, float Angle)
{
    // With row vectors the second row is where +y goes: a quarter turn (c = 0, s = 1) takes +y to
    // +z.
    const float c = std::cos(Angle);
    const float s = std::sin(Angle);
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, float Angle)
{
    // Here the third row is (s, 0, c), so a quarter turn takes +z to +x.
    const float c = std::cos(Angle);
    const float s = std::sin(Angle);
    *pOut = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return pOut;
}

// The offset sits in the fourth row, where a row vector with w = 1 picks it up; a vector with w =
// 0 is not moved.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, float x, float y, float z)
{
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return pOut;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    // The point gets w = 1, so translation applies. The result keeps its own w and is not divided
    // by it, which is left to the caller after a projection.
    const float v[4] = {pV->x, pV->y, pV->z, 1.0f};
    float r[4];
    for (int column = 0; column < 4; ++column)
        r[column] = v[0] * pM->m[0][column] + v[1] * pM->m[1][column] + v[2] * pM->m[2][column] +
                    v[3] * pM->m[3][column];
    *pOut = D3DXVECTOR4{r[0], r[1], r[2], r[3]};
    return pOut;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, float* pDeterminant, const D3DXMATRIX* pM)
{
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double a[4][8];
    // The left half holds the matrix and the right half the identity. The row operations that turn
    // the left half into the identity turn the right half into the inverse.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            a[row][column] = pM->m[row][column];
            a[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    double determinant = 1.0;
    for (int column = 0; column < 4; ++column)
    {
        // Taking the largest remaining value in the column avoids dividing by a zero or needlessly
        // small one, which would magnify rounding errors.
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column]))
                pivot = row;
        // Only an exact zero counts as singular; a nearly singular matrix still gives a result. On
        // this path pOut is left untouched.
        if (a[pivot][column] == 0.0)
        {
            if (pDeterminant)
                *pDeterminant = 0.0f;
            return nullptr;
        }
        if (pivot != column)
        {
            std::swap(a[pivot], a[column]);
            // Exchanging two rows flips the determinant's sign.
            determinant = -determinant;
        }
        const double scale = a[column][column];
        // The determinant is the product of the pivots before scaling: a diagonal of 2, 4, 1, 1
        // gives 8.
        determinant *= scale;
        for (double& value : a[column])
            value /= scale;
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed afterwards.
        for (int row = 0; row < 4; ++row)
            if (row != column && a[row][column] != 0.0)
            {
                // Copied first because the loop overwrites this very element when k reaches
                // column.
                const double factor = a[row][column];
                for (int k = 0; k < 8; ++k)
                    a[row][k] -= factor * a[column][k];
            }
    }
    if (pDeterminant)
        *pDeterminant = float(determinant);
    // pM was read completely at the start, so pOut may be the same matrix.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            pOut->m[row][column] = float(a[row][column + 4]);
    return pOut;
}

// ---- Constant tables ----

namespace
{
// Checks the high word of the first token, FFFE for vertex and FFFF for pixel programs, before the
// descriptor is looked at; the low word is ignored. An array may be null only when its count is 0.
bool IsProgram(const DWORD* _function)
{
    if (!_function)
        return false;
    const DWORD kind = *_function & 0xFFFF0000u;
    if (kind != 0xFFFE0000u && kind != 0xFFFF0000u)
        return false;
    const D3DPROGRAM_DESC* program = D3DProgramFromFunction(_function);
    return program->Source && (program->ConstantCount == 0 || program->Constants) &&
           (program->SamplerCount == 0 || program->Samplers);
}

// The table keeps its own copies of the names, so it stays valid whatever happens to the program.
class constant_table_c : public d3d9_ref_c<ID3DXConstantTable>
{
public:
    explicit constant_table_c(const D3DPROGRAM_DESC& _program) : version(_program.Version)
    {
        // Constants come first and samplers after them, which fixes the indices GetConstant takes:
        // with 3 constants, the first sampler is index 3.
        for (UINT i = 0; i < _program.ConstantCount; ++i)
            entries.push_back({_program.Constants[i].Name ? _program.Constants[i].Name : "", D3DXRS_FLOAT4,
                               _program.Constants[i].RegisterIndex, _program.Constants[i].RegisterCount});
        for (UINT i = 0; i < _program.SamplerCount; ++i)
            entries.push_back({_program.Samplers[i].Name ? _program.Samplers[i].Name : "", D3DXRS_SAMPLER,
                               _program.Samplers[i].Index, 1});
    }

    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* pDesc) override
    {
        if (!pDesc)
            return D3DERR_INVALIDCALL;
        *pDesc = {"Tovrane3D", version, UINT(entries.size())};
        return D3D_OK;
    }

    // pCount is the room in pConstantDesc on entry and 1 on return. A null pConstantDesc or a room
    // of 0 just asks for the count. The Name handed out points into this table and lasts as long
    // as it does.
    HRESULT GetConstantDesc(D3DXHANDLE hConstant, D3DXCONSTANT_DESC* pConstantDesc, UINT* pCount) override
    {
        const entry_c* entry = Find(hConstant);
        if (!entry || !pCount)
            return D3DERR_INVALIDCALL;
        if (pConstantDesc && *pCount > 0)
        {
            D3DXCONSTANT_DESC desc = {};
            desc.Name = entry->name.c_str();
            desc.RegisterSet = entry->set;
            desc.RegisterIndex = entry->index;
            desc.RegisterCount = entry->count;
            if (entry->set == D3DXRS_SAMPLER)
            {
                desc.Class = D3DXPC_OBJECT;
                desc.Type = D3DXPT_SAMPLER2D;
                desc.Rows = desc.Columns = 1;
                desc.Bytes = 4;
            }
            else
            {
                // A range of float4 registers reads as a matrix (4 registers) or an array of vectors.
                desc.Type = D3DXPT_FLOAT;
                // Four registers become one 4 x 4 matrix of 64 bytes; three become an array of 3
                // vectors, 1 x 4 each, 48 bytes in all.
                desc.Class = entry->count == 4 ? D3DXPC_MATRIX_COLUMNS : D3DXPC_VECTOR;
                desc.Rows = entry->count == 4 ? 4 : 1;
                desc.Columns = 4;
                desc.Elements = entry->count == 4 ? 1 : entry->count;
                desc.Bytes = 16 * entry->count;
            }
            *pConstantDesc = desc;
            *pCount = 1;
        }
        else
            *pCount = 1;
        return D3D_OK;
    }

    // Constants that are not samplers and unknown handles both give UINT(-1), so 0 stays a valid
    // register.
    UINT GetSamplerIndex(D3DXHANDLE hConstant) override
    {
        const entry_c* entry = Find(hConstant);
        return entry && entry->set == D3DXRS_SAMPLER ? entry->index : UINT(-1);
    }

    // Entries have no members, so a parent handle finds nothing.
    D3DXHANDLE GetConstant(D3DXHANDLE hConstant, UINT Index) override
    {
        if (hConstant || Index >= entries.size())
            return nullptr;
        // This pointer is the handle. It stays valid because entries is filled in the constructor
        // and not changed later; growing the vector could move the strings.
        return entries[Index].name.c_str();
    }

    D3DXHANDLE GetConstantByName(D3DXHANDLE hConstant, LPCSTR pName) override
    {
        if (hConstant || !pName)
            return nullptr;
        for (const entry_c& entry : entries)
            if (entry.name == pName)
                return entry.name.c_str();
        return nullptr;
    }

private:
    struct entry_c
    {
        std::string name;
        D3DXREGISTER_SET set;
        UINT index;
        UINT count;
    };

    // Handles are the table's own name pointers; anything else is looked up by name.
    const entry_c* Find(D3DXHANDLE _handle) const
    {
        if (!_handle)
            return nullptr;
        // Pointers are compared before text, so that a handle finds its own entry even when two
        // entries share a name.
        for (const entry_c& entry : entries)
            if (entry.name.c_str() == _handle)
                return &entry;
        // The handle is read as a null-terminated name here, and the first entry with that name
        // wins.
        for (const entry_c& entry : entries)
            if (entry.name == _handle)
                return &entry;
        return nullptr;
    }

    DWORD version;
    std::vector<entry_c> entries;
};
} // namespace

HRESULT D3DXGetShaderConstantTable(const DWORD* pFunction, LPD3DXCONSTANTTABLE* ppConstantTable)
{
    // The output is cleared before the program is checked, so a rejected program leaves null
    // there. On success the caller owns the new table's one reference.
    if (!ppConstantTable)
        return D3DERR_INVALIDCALL;
    *ppConstantTable = nullptr;
    if (!IsProgram(pFunction))
        return D3DXERR_INVALIDDATA;
    *ppConstantTable = new constant_table_c(*D3DProgramFromFunction(pFunction));
    return D3D_OK;
}

HRESULT D3DXGetShaderSamplers(const DWORD* pFunction, LPCSTR* pSamplers, UINT* pCount)
{
    if (!IsProgram(pFunction))
        return D3DXERR_INVALIDDATA;
    const D3DPROGRAM_DESC* program = D3DProgramFromFunction(pFunction);
    // Indexed by register, so the names come out in register order whatever the order in the
    // program; null marks an unused register.
    LPCSTR byRegister[16] = {};
    UINT count = 0;
    for (UINT i = 0; i < program->SamplerCount; ++i)
    {
        const D3DPROGRAM_SAMPLER& sampler = program->Samplers[i];
        // Keeps the index within byRegister. The check runs before any output is written, so a
        // failure leaves pSamplers and pCount as they were.
        if (sampler.Index >= 16)
            return D3DXERR_INVALIDDATA;
        // Two samplers on one register count once, and the later name replaces the earlier.
        if (!byRegister[sampler.Index])
            ++count;
        byRegister[sampler.Index] = sampler.Name ? sampler.Name : "";
    }
    if (pSamplers)
    {
        // Gaps are closed: samplers on registers 0 and 3 fill pSamplers[0] and [1]. The caller's
        // array needs room for every register used, 16 at most; passing null first gets the count.
        UINT filled = 0;
        for (LPCSTR name : byRegister)
            if (name)
                pSamplers[filled++] = name;
    }
    if (pCount)
        *pCount = count;
    return D3D_OK;
}
