// The D3DX helpers the renderer uses, with their original shapes: matrix arithmetic, the constant
// table and sampler list of a compiled program, surface loading and screen fonts.
//
// A compiled program here is a D3DPROGRAM_DESC (d3d9.h); D3DXGetShaderConstantTable and
// D3DXGetShaderSamplers read its tables. Both work without a device, as the originals did.
#pragma once

#include "platform/d3d9/d3d9.h"

// ---- Vectors and matrices ----

struct D3DXVECTOR2
{
    float x;
    float y;
};

struct D3DXVECTOR3 : D3DVECTOR
{
    D3DXVECTOR3() = default;
    D3DXVECTOR3(float _x, float _y, float _z) : D3DVECTOR{_x, _y, _z} {}
};

struct D3DXVECTOR4
{
    float x;
    float y;
    float z;
    float w;
};

struct D3DXMATRIX : D3DMATRIX
{
    D3DXMATRIX() = default;
    D3DXMATRIX(const D3DMATRIX& other) : D3DMATRIX(other) {}
    D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
               float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44);

    float& operator()(UINT row, UINT column) { return m[row][column]; }
    float operator()(UINT row, UINT column) const { return m[row][column]; }
    // The product this * other (row vectors: first this, then other).
    D3DXMATRIX operator*(const D3DMATRIX& other) const;
};

// out = m1 * m2; out may be either input. Returns out.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2);
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM);
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut);
// Null when the matrix is singular; *pDeterminant (when given) receives the determinant.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, float* pDeterminant, const D3DXMATRIX* pM);
// Rotations by an angle in radians about the x and the y axis, for row vectors: a point times
// the matrix turns from y toward z (x) and from z toward x (y).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, float Angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, float Angle);
// The translation by (x, y, z), in the bottom row.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, float x, float y, float z);
// (x, y, z, 1) times the matrix.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);

// ---- Constant tables ----

using D3DXHANDLE = const char*;

enum D3DXREGISTER_SET : DWORD
{
    D3DXRS_BOOL = 0,
    D3DXRS_INT4 = 1,
    D3DXRS_FLOAT4 = 2,
    D3DXRS_SAMPLER = 3,
};

enum D3DXPARAMETER_CLASS : DWORD
{
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
};

enum D3DXPARAMETER_TYPE : DWORD
{
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_STRING = 4,
    D3DXPT_TEXTURE = 5,
    D3DXPT_SAMPLER = 10,
    D3DXPT_SAMPLER1D = 11,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLER3D = 13,
    D3DXPT_SAMPLERCUBE = 14,
};

struct D3DXCONSTANTTABLE_DESC
{
    LPCSTR Creator;
    DWORD Version;
    UINT Constants;
};

struct D3DXCONSTANT_DESC
{
    LPCSTR Name;
    D3DXREGISTER_SET RegisterSet;
    UINT RegisterIndex;
    UINT RegisterCount;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT StructMembers;
    UINT Bytes;
    const void* DefaultValue;
};

class ID3DXConstantTable : public IUnknown
{
public:
    virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* pDesc) = 0;
    // pCount holds the room in pConstantDesc on entry and the number filled on return.
    virtual HRESULT GetConstantDesc(D3DXHANDLE hConstant, D3DXCONSTANT_DESC* pConstantDesc, UINT* pCount) = 0;
    // The sampler register of a sampler constant, or (UINT)-1.
    virtual UINT GetSamplerIndex(D3DXHANDLE hConstant) = 0;
    // Constant number Index of the table (hConstant null) or null.
    virtual D3DXHANDLE GetConstant(D3DXHANDLE hConstant, UINT Index) = 0;
    // The named constant of the table (hConstant null) or null when the table has none.
    virtual D3DXHANDLE GetConstantByName(D3DXHANDLE hConstant, LPCSTR pName) = 0;
};

using LPD3DXCONSTANTTABLE = ID3DXConstantTable*;

constexpr HRESULT D3DXERR_INVALIDDATA = MAKE_D3DHRESULT(2905);

// The constant table of a compiled program (D3DPROGRAM_DESC); D3DXERR_INVALIDDATA when pFunction
// is not a program.
HRESULT D3DXGetShaderConstantTable(const DWORD* pFunction, LPD3DXCONSTANTTABLE* ppConstantTable);
// pSamplers (room for 16; may be null) receives the names of the program's samplers in the order
// of their sampler registers, *pCount how many there are.
HRESULT D3DXGetShaderSamplers(const DWORD* pFunction, LPCSTR* pSamplers, UINT* pCount);

// ---- Surfaces ----

constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFF;
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;

// Converts a rectangle of pixels in SrcFormat into the surface's format.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                  const RECT* pDestRect, const void* pSrcMemory, D3DFORMAT SrcFormat,
                                  UINT SrcPitch, const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect,
                                  DWORD Filter, D3DCOLOR ColorKey);

// ---- Fonts ----

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr int LF_FACESIZE = 32;

struct LOGFONTA
{
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

// Text-drawing format flags.
constexpr DWORD DT_TOP = 0x000;
constexpr DWORD DT_LEFT = 0x000;
constexpr DWORD DT_CENTER = 0x001;
constexpr DWORD DT_RIGHT = 0x002;
constexpr DWORD DT_VCENTER = 0x004;
constexpr DWORD DT_BOTTOM = 0x008;
constexpr DWORD DT_WORDBREAK = 0x010;
constexpr DWORD DT_SINGLELINE = 0x020;
constexpr DWORD DT_EXPANDTABS = 0x040;
constexpr DWORD DT_NOCLIP = 0x100;
constexpr DWORD DT_EXTERNALLEADING = 0x200;
constexpr DWORD DT_CALCRECT = 0x400;
constexpr DWORD DT_NOPREFIX = 0x800;

class ID3DXFont : public IUnknown
{
public:
    // Draws (or with DT_CALCRECT measures into pRect) Count characters of pString, all when -1.
    // Returns the text height.
    virtual INT DrawTextA(LPCSTR pString, INT Count, RECT* pRect, DWORD Format, D3DCOLOR Color) = 0;
};

using LPD3DXFONT = ID3DXFont*;

HRESULT D3DXCreateFontIndirect(IDirect3DDevice9* pDevice, const LOGFONTA* pLogFont, LPD3DXFONT* ppFont);
