/*
 * Does the Direct3D 9 bookkeeping that needs no drawing: format and vertex layout arithmetic, a
 * fixed capability profile, default states, a record of the current state, and surfaces backed by
 * memory. The size helpers build on each other, from bits per pixel through row pitch to the size
 * of a level, which is what a surface allocates when it is kept in memory. The profile's checks
 * answer from two constant format tables. The state record starts from the default-state
 * functions, and its setters validate before they store, so a refused call leaves the earlier
 * value in place. A surface is locked and unlocked in strict pairs, with the lock flags kept in
 * between.
 */
#include "platform/d3d9/d3d9_objects.h"

#include <algorithm>

// Returns bits per pixel, not bytes, because DXT1 needs only half a byte per pixel. Formats
// outside the switch give 0, and that 0 carries through D3DFormatPitch and D3DFormatLevelSize as a
// size of zero.
UINT D3DFormatBits(D3DFORMAT _format)
{
    switch (_format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_INDEX32:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
        return 32;
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_L16:
    case D3DFMT_INDEX16:
    case D3DFMT_R16F:
        return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
        return 8;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 64;
    case D3DFMT_A32B32G32R32F:
        return 128;
    // Block formats are given as an average: a DXT1 block takes 8 bytes for 4x4 pixels, so 64 / 16
    // = 4 bits. D3DFormatPitch handles these formats before it divides by 8, since 4 / 8 would
    // round down to 0 bytes.
    case D3DFMT_DXT1:
        return 4;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return 8;
    default:
        return 0;
    }
}

// Decides whether rows are counted in pixels or in 4x4 blocks, so D3DFormatPitch,
// D3DFormatLevelSize and LockRect must all agree with this list. A block format added here needs
// its block size in D3DFormatPitch too.
bool D3DFormatIsCompressed(D3DFORMAT _format)
{
    return _format == D3DFMT_DXT1 || _format == D3DFMT_DXT2 || _format == D3DFMT_DXT3 ||
           _format == D3DFMT_DXT4 || _format == D3DFMT_DXT5;
}

// Classifies by format alone and covers more formats than the profile offers. Whether a depth
// format can be used on this device is decided by depthFormats further down.
bool D3DFormatIsDepth(D3DFORMAT _format)
{
    switch (_format)
    {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
        return true;
    default:
        return false;
    }
}

bool D3DFormatHasStencil(D3DFORMAT _format)
{
    return _format == D3DFMT_D15S1 || _format == D3DFMT_D24S8 || _format == D3DFMT_D24X4S4 ||
           _format == D3DFMT_D24FS8;
}

// Bytes from one row to the next, with no padding for alignment: a 5 pixel wide D3DFMT_R8G8B8 row
// is 15 bytes. For compressed formats the row is a row of blocks, rounded up.
UINT D3DFormatPitch(D3DFORMAT _format, UINT _width)
{
    // A partly covered block is still stored whole: DXT1 at width 10 gives (10 + 3) / 4 = 3 blocks
    // of 8 bytes, so 24. The lower bound of 1 keeps the result at one block or more.
    if (D3DFormatIsCompressed(_format))
        return std::max(1u, (_width + 3) / 4) * (_format == D3DFMT_DXT1 ? 8 : 16);
    return _width * (D3DFormatBits(_format) / 8);
}

UINT D3DFormatLevelSize(D3DFORMAT _format, UINT _width, UINT _height)
{
    // Block rows are rounded up like block columns. DXT5 at 10x6 has a pitch of 3 * 16 = 48 and (6
    // + 3) / 4 = 2 rows, so 96 bytes.
    const UINT rows = D3DFormatIsCompressed(_format) ? std::max(1u, (_height + 3) / 4) : _height;
    return D3DFormatPitch(_format, _width) * rows;
}

// Counts the levels of a full mipmap chain by halving the longer side down to 1. A 100x30 image
// goes 100, 50, 25, 12, 6, 3, 1 and so has 7 levels. A 0x0 size still counts as one level.
UINT D3DFullLevelCount(UINT _width, UINT _height)
{
    UINT levels = 1;
    for (UINT size = std::max(_width, _height); size > 1; size /= 2)
        ++levels;
    return levels;
}

// Size in bytes of one vertex element. The 0 for D3DDECLTYPE_UNUSED and unknown types doubles as a
// validity test in D3DReadDeclaration, so a type left out of this switch is also refused in
// declarations.
UINT D3DDeclTypeSize(BYTE _type)
{
    switch (_type)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2:
        return 4;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    default:
        return 0;
    }
}

// Expands a flexible vertex format code into explicit elements on stream 0. The code fixes the
// order of the fields in memory, so the add calls must stay in this order or the offsets no longer
// match the vertex data. XYZ, normal and one 2D texture coordinate give offsets 0, 12 and 24. The
// result carries no D3DDECL_END marker; code that needs a terminated array has to append one.
std::vector<D3DVERTEXELEMENT9> D3DFvfToDeclaration(DWORD _fvf)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    WORD offset = 0;
    auto add = [&](BYTE _type, BYTE _usage, BYTE _index)
    {
        // The element takes the running offset before it is advanced, which packs the fields
        // without gaps.
        elements.push_back({0, offset, _type, D3DDECLMETHOD_DEFAULT, _usage, _index});
        offset = WORD(offset + D3DDeclTypeSize(_type));
    };

    const DWORD position = _fvf & D3DFVF_POSITION_MASK;
    // Without a position the other bits are ignored and the list stays empty, so D3DFvfVertexSize
    // returns 0 for such a code.
    if (position == 0)
        return elements;
    // D3DFVF_XYZRHW vertices are already in screen space. The separate POSITIONT usage is what
    // tells them apart from the four-component D3DFVF_XYZW position, which still has to be
    // transformed.
    if (position == D3DFVF_XYZRHW)
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    else if (position == D3DFVF_XYZW)
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
    else
    {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        // XYZB1 .. XYZB5: 1 to 5 "beta" values; with a LASTBETA flag the last one is the packed
        // blend indices instead of a weight.
        if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5)
        {
            // The position codes from D3DFVF_XYZRHW (4) to D3DFVF_XYZB5 (14) go up in steps of
            // two, so D3DFVF_XYZB3 (10) gives (10 - 4) / 2 = 3.
            int betas = int((position - D3DFVF_XYZRHW) / 2);
            BYTE indices_type = D3DDECLTYPE_UNUSED;
            if (_fvf & D3DFVF_LASTBETA_UBYTE4)
                indices_type = D3DDECLTYPE_UBYTE4;
            else if (_fvf & D3DFVF_LASTBETA_D3DCOLOR)
                indices_type = D3DDECLTYPE_D3DCOLOR;
            // Packed indices take the place of one beta: XYZB4 with D3DFVF_LASTBETA_UBYTE4 has
            // three weights plus indices. XYZB1 with such a flag has no weight left, so only the
            // indices are added.
            const int weights = indices_type != D3DDECLTYPE_UNUSED ? betas - 1 : betas;
            if (weights > 0)
                add(BYTE(D3DDECLTYPE_FLOAT1 + std::min(weights, 4) - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
            if (indices_type != D3DDECLTYPE_UNUSED)
                add(indices_type, D3DDECLUSAGE_BLENDINDICES, 0);
        }
    }
    if (_fvf & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (_fvf & D3DFVF_PSIZE)
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (_fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (_fvf & D3DFVF_SPECULAR)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    // The count field can hold up to 15, but only eight sets have format bits. The limit also
    // keeps the shift below in range: set 7 shifts by 30, while set 8 would shift a 32-bit value
    // by 32, which is undefined.
    const DWORD sets = std::min<DWORD>((_fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (DWORD set = 0; set < sets; ++set)
    {
        // Indexed by the two format bits of a texture coordinate set, whose codes do not follow
        // the number of floats: 0 means two floats, 1 three, 2 four and 3 one. A set with no
        // format bits is therefore an ordinary 2D coordinate.
        static const BYTE types[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                      D3DDECLTYPE_FLOAT1};
        add(types[(_fvf >> (set * 2 + 16)) & 3], D3DDECLUSAGE_TEXCOORD, BYTE(set));
    }
    return elements;
}

// Turns a primitive count into the number of vertices read. Lists share no vertices, so 10
// triangles need 30; strips and fans reuse two per triangle, so 10 need 12. An unknown type gives
// 0.
UINT D3DPrimitiveVertexCount(D3DPRIMITIVETYPE _type, UINT _count)
{
    switch (_type)
    {
    case D3DPT_POINTLIST:
        return _count;
    case D3DPT_LINELIST:
        return _count * 2;
    case D3DPT_LINESTRIP:
        return _count + 1;
    case D3DPT_TRIANGLELIST:
        return _count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return _count + 2;
    default:
        return 0;
    }
}

// The plain sum is the vertex stride because D3DFvfToDeclaration packs elements without gaps.
// Position, normal, diffuse and one 2D coordinate give 12 + 12 + 4 + 8 = 36.
UINT D3DFvfVertexSize(DWORD _fvf)
{
    UINT size = 0;
    for (const D3DVERTEXELEMENT9& element : D3DFvfToDeclaration(_fvf))
        size += D3DDeclTypeSize(element.Type);
    return size;
}

// Copies a declaration up to its end marker, which is not stored in _out. Use _out only when this
// returns true: after a failure it may hold the elements accepted before the bad one.
bool D3DReadDeclaration(const D3DVERTEXELEMENT9* _elements, std::vector<D3DVERTEXELEMENT9>& _out)
{
    _out.clear();
    if (!_elements)
        return false;
    // The bound stops the read when no end marker turns up; running out of entries counts as
    // failure.
    for (UINT i = 0; i < MAXD3DDECLLENGTH; ++i)
    {
        const D3DVERTEXELEMENT9& element = _elements[i];
        // The end marker has to be tested first, because its stream number 0xFF and its type of
        // size 0 would both fail the validity check that follows.
        if (element.Stream == 0xFF && element.Type == D3DDECLTYPE_UNUSED)
            return true;
        if (element.Stream > 15 || D3DDeclTypeSize(element.Type) == 0 || element.Usage > D3DDECLUSAGE_SAMPLE)
            return false;
        _out.push_back(element);
    }
    return false;
}

// ---- The capability profile ----

void d3d9_profile::GetCaps(D3DCAPS9* _caps)
{
    // Everything starts at zero, so a capability not named below is reported as absent.
    D3DCAPS9 caps = {};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = 0;
    caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES;
    caps.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY |
                   D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TLVERTEXVIDEOMEMORY |
                   D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                   D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX |
                   D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                             D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP |
                             D3DPMISCCAPS_INDEPENDENTWRITEMASKS | D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                      D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_ANISOTROPY |
                      D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS |
                      D3DPRASTERCAPS_DEPTHBIAS;
    caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF; // all eight compare functions
    caps.SrcBlendCaps = caps.DestBlendCaps =
        D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_INVSRCCOLOR |
        D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTALPHA |
        D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR |
        D3DPBLENDCAPS_SRCALPHASAT | D3DPBLENDCAPS_BOTHSRCALPHA | D3DPBLENDCAPS_BOTHINVSRCALPHA |
        D3DPBLENDCAPS_BLENDFACTOR;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                     D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    // Powers of two with conditional non-power-of-two support, as the hardware of the programs
    // 2.0 generation reported: textures are fitted to powers of two, screen-sized render targets
    // without mipmaps are allowed.
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                       D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_PROJECTED |
                       D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP |
                       D3DPTEXTURECAPS_CUBEMAP_POW2;
    caps.TextureFilterCaps = caps.CubeTextureFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
        D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
        D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                              D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    caps.LineCaps =
        D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    // The size limits are powers of two, in keeping with D3DPTEXTURECAPS_POW2 above.
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 16;
    caps.MaxVertexW = 1.0e10f;
    caps.GuardBandLeft = caps.GuardBandTop = -32768.0f;
    caps.GuardBandRight = caps.GuardBandBottom = 32767.0f;
    caps.StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                       D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT |
                       D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR | D3DSTENCILCAPS_TWOSIDED;
    // The low bits hold the number of texture coordinate sets, 8, the same limit
    // D3DFvfToDeclaration applies. The flag is added on top for the point size field.
    caps.FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    // Each texture operation has one bit, at its D3DTEXTUREOP value minus one, so the 26 low bits
    // reach up to D3DTOP_LERP.
    caps.TextureOpCaps = 0x03FFFFFF & ~(D3DTEXOPCAPS_BUMPENVMAPLUMINANCE); // every operation but one
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                                D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                                D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_TWEENING | D3DVTXPCAPS_TEXGEN_SPHEREMAP;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxVertexBlendMatrixIndex = 63;
    // Same value as the default of D3DRS_POINTSIZE_MAX in D3DDefaultRenderStates; change the two
    // together, or a fresh device starts with a limit that differs from the reported one.
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0x00FFFFFF;
    caps.MaxVertexIndex = 0x00FFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    caps.PixelShader1xMaxValue = 8.0f;
    caps.MasterAdapterOrdinal = 0;
    caps.AdapterOrdinalInGroup = 0;
    caps.NumberOfAdaptersInGroup = 1;
    caps.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                     D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N | D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    // One D3DRS_COLORWRITEENABLE state exists per target, 0 to 3, and
    // D3DPMISCCAPS_INDEPENDENTWRITEMASKS above says they may differ.
    caps.NumSimultaneousRTs = 4;
    caps.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                 D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    // Positional values in structure order: flags, dynamic flow control depth, temporary
    // registers, static flow control depth. The pixel version below adds the number of instruction
    // slots at the end.
    caps.VS20Caps = {0, 0, 12, 1};
    caps.PS20Caps = {0, 0, 12, 0, 96};
    *_caps = caps;
}

namespace
{
bool IsBackBufferFormat(D3DFORMAT _format)
{
    return _format == D3DFMT_X8R8G8B8 || _format == D3DFMT_A8R8G8B8;
}

// Formats a texture of this device may have, with what else they may be used for.
struct texture_format_c
{
    D3DFORMAT format;
    // Consulted only when a caller asks for D3DUSAGE_RENDERTARGET; false does not stop plain
    // texture use.
    bool renderTarget;
    bool cube;
};

// CheckDeviceFormat refuses colour formats missing from this table, even where the size helpers
// above can handle them. It stops at the first entry with a matching format, so each format should
// appear once.
const texture_format_c textureFormats[] = {
    {D3DFMT_A8R8G8B8, true, true},  {D3DFMT_X8R8G8B8, true, true},  {D3DFMT_A8B8G8R8, false, true},
    {D3DFMT_X8B8G8R8, false, true}, {D3DFMT_R5G6B5, false, true},   {D3DFMT_X1R5G5B5, false, true},
    {D3DFMT_A1R5G5B5, false, true}, {D3DFMT_A4R4G4B4, false, true}, {D3DFMT_X4R4G4B4, false, true},
    {D3DFMT_L8, false, true},       {D3DFMT_A8, false, true},       {D3DFMT_A8L8, false, true},
    {D3DFMT_V8U8, false, false},
};

// Shared by CheckDeviceFormat and CheckDepthStencilMatch, so that a depth format accepted by one
// is not refused by the other on account of its format.
const D3DFORMAT depthFormats[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};
} // namespace

HRESULT d3d9_profile::CheckDeviceType(D3DDEVTYPE _type, D3DFORMAT _adapter_format,
                                      D3DFORMAT _back_buffer_format, BOOL _windowed)
{
    if (_type != D3DDEVTYPE_HAL || _adapter_format != displayFormat)
        return D3DERR_NOTAVAILABLE;
    // A windowed device may leave the back buffer format unknown, which in Direct3D 9 means taking
    // the current display format. In full screen the format has to be named, so D3DFMT_UNKNOWN
    // falls through and is refused.
    if (_back_buffer_format == D3DFMT_UNKNOWN && _windowed)
        return D3D_OK;
    return IsBackBufferFormat(_back_buffer_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Tests run from general to specific: device and display mode, usage flags, depth formats, then
// the colour table. D3DUSAGE_DYNAMIC and D3DUSAGE_AUTOGENMIPMAP are accepted but do not change the
// answer.
HRESULT d3d9_profile::CheckDeviceFormat(D3DDEVTYPE _type, D3DFORMAT _adapter_format, DWORD _usage,
                                        D3DRESOURCETYPE _resource, D3DFORMAT _format)
{
    if (_type != D3DDEVTYPE_HAL || _adapter_format != displayFormat)
        return D3DERR_NOTAVAILABLE;
    const DWORD known =
        D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
    // A usage bit outside the known set is refused rather than ignored, so a caller probing for
    // some other feature does not get a false yes.
    if (_usage & ~known)
        return D3DERR_NOTAVAILABLE;
    // Depth formats are offered as surfaces only, not as textures, and cannot be render targets as
    // well. This branch returns in every case, so a depth request never reaches the colour table.
    if (_usage & D3DUSAGE_DEPTHSTENCIL)
    {
        if (_usage & D3DUSAGE_RENDERTARGET || _resource != D3DRTYPE_SURFACE)
            return D3DERR_NOTAVAILABLE;
        return std::find(std::begin(depthFormats), std::end(depthFormats), _format) != std::end(depthFormats)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }
    for (const texture_format_c& entry : textureFormats)
    {
        if (entry.format != _format)
            continue;
        // D3DFMT_A8B8G8R8, for example, is accepted as a texture but refused here once
        // D3DUSAGE_RENDERTARGET is set.
        if ((_usage & D3DUSAGE_RENDERTARGET) && !entry.renderTarget)
            return D3DERR_NOTAVAILABLE;
        switch (_resource)
        {
        case D3DRTYPE_SURFACE:
        case D3DRTYPE_TEXTURE:
            return D3D_OK;
        case D3DRTYPE_CUBETEXTURE:
            return entry.cube ? D3D_OK : D3DERR_NOTAVAILABLE;
        // Volume textures and the remaining resource types end here, whatever the format.
        default:
            return D3DERR_NOTAVAILABLE;
        }
    }
    return D3DERR_NOTAVAILABLE;
}

// Each back buffer format goes with each entry of depthFormats; there are no pairs that exclude
// each other, such as 32-bit colour with 16-bit depth.
HRESULT d3d9_profile::CheckDepthStencilMatch(D3DDEVTYPE _type, D3DFORMAT _adapter_format,
                                             D3DFORMAT _render_target_format, D3DFORMAT _depth_format)
{
    if (_type != D3DDEVTYPE_HAL || _adapter_format != displayFormat ||
        !IsBackBufferFormat(_render_target_format))
        return D3DERR_NOTAVAILABLE;
    return std::find(std::begin(depthFormats), std::end(depthFormats), _depth_format) !=
                   std::end(depthFormats)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT d3d9_profile::CheckDeviceMultiSampleType(D3DDEVTYPE _type, D3DFORMAT _format, BOOL _windowed,
                                                 D3DMULTISAMPLE_TYPE _samples, DWORD* _quality_levels)
{
    // Only rendering without multisampling is offered, so the format and the windowed flag play no
    // part. On refusal _quality_levels is left untouched.
    if (_type != D3DDEVTYPE_HAL || _samples != D3DMULTISAMPLE_NONE)
        return D3DERR_NOTAVAILABLE;
    if (_quality_levels)
        *_quality_levels = 1;
    return D3D_OK;
}

// ---- Start values ----

void D3DDefaultRenderStates(DWORD _states[D3DRS_COUNT], bool _auto_depth_stencil)
{
    // States not set below start at zero, which also covers the unused numbers between the real
    // states. The array must have room for D3DRS_COUNT entries.
    std::fill(_states, _states + D3DRS_COUNT, 0);
    const float one = 1.0f;
    // Depth testing starts switched on only if the device was created with its own depth buffer.
    _states[D3DRS_ZENABLE] = _auto_depth_stencil ? D3DZB_TRUE : D3DZB_FALSE;
    _states[D3DRS_FILLMODE] = D3DFILL_SOLID;
    _states[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    _states[D3DRS_ZWRITEENABLE] = TRUE;
    _states[D3DRS_LASTPIXEL] = TRUE;
    _states[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    _states[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    _states[D3DRS_CULLMODE] = D3DCULL_CCW;
    _states[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    _states[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Render states are DWORDs, so float states hold the bit pattern of the float: 1.0f is stored
    // as 0x3F800000, not as 1.
    _states[D3DRS_FOGEND] = D3DFloatToDWORD(one);
    _states[D3DRS_FOGDENSITY] = D3DFloatToDWORD(one);
    _states[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    _states[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    _states[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    _states[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    _states[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    _states[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    _states[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    _states[D3DRS_CLIPPING] = TRUE;
    _states[D3DRS_LIGHTING] = TRUE;
    _states[D3DRS_COLORVERTEX] = TRUE;
    _states[D3DRS_LOCALVIEWER] = TRUE;
    _states[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    _states[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    _states[D3DRS_POINTSIZE] = D3DFloatToDWORD(one);
    _states[D3DRS_POINTSIZE_MIN] = D3DFloatToDWORD(one);
    _states[D3DRS_POINTSCALE_A] = D3DFloatToDWORD(one);
    _states[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    _states[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    _states[D3DRS_POINTSIZE_MAX] = D3DFloatToDWORD(64.0f);
    _states[D3DRS_COLORWRITEENABLE] = 0xF;
    _states[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    _states[D3DRS_POSITIONDEGREE] = 3;
    _states[D3DRS_NORMALDEGREE] = 1;
    _states[D3DRS_MINTESSELLATIONLEVEL] = D3DFloatToDWORD(one);
    _states[D3DRS_MAXTESSELLATIONLEVEL] = D3DFloatToDWORD(one);
    _states[D3DRS_ADAPTIVETESS_W] = D3DFloatToDWORD(one);
    _states[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
    _states[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    _states[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    _states[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    _states[D3DRS_COLORWRITEENABLE1] = 0xF;
    _states[D3DRS_COLORWRITEENABLE2] = 0xF;
    _states[D3DRS_COLORWRITEENABLE3] = 0xF;
    _states[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    _states[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    _states[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    _states[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
}

// Only stage 0 starts active; the others are disabled until a program sets them, so by default a
// single texture is modulated with the current colour.
void D3DDefaultStageStates(DWORD _stage, DWORD _states[D3DTSS_COUNT])
{
    std::fill(_states, _states + D3DTSS_COUNT, 0);
    _states[D3DTSS_COLOROP] = _stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    _states[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    _states[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    _states[D3DTSS_ALPHAOP] = _stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    _states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    _states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage reads the texture coordinate set with its own number by default, so the value
    // depends on _stage.
    _states[D3DTSS_TEXCOORDINDEX] = _stage;
    _states[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    _states[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    _states[D3DTSS_RESULTARG] = D3DTA_CURRENT;
}

void D3DDefaultSamplerStates(DWORD _states[D3DSAMP_COUNT])
{
    std::fill(_states, _states + D3DSAMP_COUNT, 0);
    _states[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    _states[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    _states[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    _states[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    _states[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    // Without a mipmap filter only one level is sampled until a program asks for more.
    _states[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    _states[D3DSAMP_MAXANISOTROPY] = 1;
}

namespace
{
// Copies _count float4 registers from _data into _registers from _start on, or back out.
HRESULT StoreConstants(std::vector<float>& _registers, UINT _start, const float* _data, UINT _count)
{
    // Registers are four floats each, so a vector of 1024 floats has 256. Start 250 with count 6
    // just fits, count 7 is refused. The check covers the whole range before any copying, so
    // nothing is written in part.
    if (!_data || size_t(_start) + _count > _registers.size() / 4)
        return D3DERR_INVALIDCALL;
    std::copy(_data, _data + size_t(_count) * 4, _registers.begin() + ptrdiff_t(_start) * 4);
    return D3D_OK;
}

HRESULT LoadConstants(const std::vector<float>& _registers, UINT _start, float* _data, UINT _count)
{
    // The same bounds as in StoreConstants, so any range that can be written can also be read
    // back.
    if (!_data || size_t(_start) + _count > _registers.size() / 4)
        return D3DERR_INVALIDCALL;
    std::copy_n(_registers.begin() + ptrdiff_t(_start) * 4, size_t(_count) * 4, _data);
    return D3D_OK;
}
} // namespace

// ---- The state record ----

d3d9_state_record_c::d3d9_state_record_c(bool _auto_depth_stencil)
    : vertexConstants(size_t(vertexRegisters) * 4, 0.0f), pixelConstants(size_t(pixelRegisters) * 4, 0.0f)
{
    // The constant vectors get their full size in the initializer list and the state arrays are
    // filled here, so the getters have defined values before the first setter call.
    D3DDefaultRenderStates(renderStates, _auto_depth_stencil);
    for (DWORD stage = 0; stage < stageCount; ++stage)
        D3DDefaultStageStates(stage, stageStates[stage]);
    for (DWORD sampler = 0; sampler < samplerCount; ++sampler)
        D3DDefaultSamplerStates(samplerStates[sampler]);
}

HRESULT d3d9_state_record_c::SetRenderState(D3DRENDERSTATETYPE _state, DWORD _value)
{
    // The number is checked only against the array bound. Unused numbers below D3DRS_COUNT are
    // stored and read back like real states.
    if (_state >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    renderStates[_state] = _value;
    return D3D_OK;
}

HRESULT d3d9_state_record_c::GetRenderState(D3DRENDERSTATETYPE _state, DWORD* _value) const
{
    if (_state >= D3DRS_COUNT || !_value)
        return D3DERR_INVALIDCALL;
    *_value = renderStates[_state];
    return D3D_OK;
}

// Transforms sit in a map because the state numbers are sparse: world matrices start at 256, view
// and projection are 2 and 3. An entry appears on the first set and is replaced by later ones.
HRESULT d3d9_state_record_c::SetTransform(D3DTRANSFORMSTATETYPE _state, const D3DMATRIX* _matrix)
{
    if (!_matrix)
        return D3DERR_INVALIDCALL;
    transforms[_state] = *_matrix;
    return D3D_OK;
}

HRESULT d3d9_state_record_c::GetTransform(D3DTRANSFORMSTATETYPE _state, D3DMATRIX* _matrix) const
{
    if (!_matrix)
        return D3DERR_INVALIDCALL;
    auto entry = transforms.find(_state);
    if (entry != transforms.end())
        *_matrix = entry->second;
    else
    {
        *_matrix = {};
        // A transform that was never set reads as the identity matrix, and reading it adds no
        // entry to the map.
        _matrix->_11 = _matrix->_22 = _matrix->_33 = _matrix->_44 = 1.0f;
    }
    return D3D_OK;
}

HRESULT d3d9_state_record_c::SetMaterial(const D3DMATERIAL9* _material)
{
    if (!_material)
        return D3DERR_INVALIDCALL;
    material = *_material;
    return D3D_OK;
}

HRESULT d3d9_state_record_c::GetMaterial(D3DMATERIAL9* _material) const
{
    if (!_material)
        return D3DERR_INVALIDCALL;
    *_material = material;
    return D3D_OK;
}

HRESULT d3d9_state_record_c::SetLight(DWORD _index, const D3DLIGHT9* _light)
{
    // The three light types have consecutive values from 1 to 3, so a range test is enough. A
    // zeroed D3DLIGHT9 has type 0 and is refused.
    if (!_light || _light->Type < D3DLIGHT_POINT || _light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    lights[_index] = *_light;
    return D3D_OK;
}

HRESULT d3d9_state_record_c::GetLight(DWORD _index, D3DLIGHT9* _light) const
{
    auto entry = lights.find(_index);
    if (!_light || entry == lights.end())
        return D3DERR_INVALIDCALL;
    *_light = entry->second;
    return D3D_OK;
}

// Enabling or disabling an index that was never set first creates a default light there, a white
// directional one shining along +z. GetLight then succeeds for that index too.
HRESULT d3d9_state_record_c::LightEnable(DWORD _index, BOOL _enable)
{
    if (lights.find(_index) == lights.end())
    {
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        lights[_index] = light;
    }
    // Callers may pass any nonzero BOOL; storing TRUE or FALSE makes the value read back uniform.
    lightEnabled[_index] = _enable ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT d3d9_state_record_c::GetLightEnable(DWORD _index, BOOL* _enable) const
{
    auto entry = lightEnabled.find(_index);
    if (!_enable || entry == lightEnabled.end())
        return D3DERR_INVALIDCALL;
    *_enable = entry->second;
    return D3D_OK;
}

HRESULT d3d9_state_record_c::SetTextureStageState(DWORD _stage, D3DTEXTURESTAGESTATETYPE _type, DWORD _value)
{
    // Both indices are checked because they address a two-dimensional array directly.
    if (_stage >= stageCount || _type >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    stageStates[_stage][_type] = _value;
    return D3D_OK;
}

HRESULT d3d9_state_record_c::GetTextureStageState(DWORD _stage, D3DTEXTURESTAGESTATETYPE _type,
                                                  DWORD* _value) const
{
    if (_stage >= stageCount || _type >= D3DTSS_COUNT || !_value)
        return D3DERR_INVALIDCALL;
    *_value = stageStates[_stage][_type];
    return D3D_OK;
}

HRESULT d3d9_state_record_c::SetSamplerState(DWORD _sampler, D3DSAMPLERSTATETYPE _type, DWORD _value)
{
    if (_sampler >= samplerCount || _type >= D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    samplerStates[_sampler][_type] = _value;
    return D3D_OK;
}

HRESULT d3d9_state_record_c::GetSamplerState(DWORD _sampler, D3DSAMPLERSTATETYPE _type, DWORD* _value) const
{
    if (_sampler >= samplerCount || _type >= D3DSAMP_COUNT || !_value)
        return D3DERR_INVALIDCALL;
    *_value = samplerStates[_sampler][_type];
    return D3D_OK;
}

// _start and _count are in float4 registers, not floats: a 4x4 matrix is a count of 4 and reads 16
// floats from _data. The other three constant methods count the same way.
HRESULT d3d9_state_record_c::SetVertexConstants(UINT _start, const float* _data, UINT _count)
{
    return StoreConstants(vertexConstants, _start, _data, _count);
}

HRESULT d3d9_state_record_c::GetVertexConstants(UINT _start, float* _data, UINT _count) const
{
    return LoadConstants(vertexConstants, _start, _data, _count);
}

HRESULT d3d9_state_record_c::SetPixelConstants(UINT _start, const float* _data, UINT _count)
{
    return StoreConstants(pixelConstants, _start, _data, _count);
}

HRESULT d3d9_state_record_c::GetPixelConstants(UINT _start, float* _data, UINT _count) const
{
    return LoadConstants(pixelConstants, _start, _data, _count);
}

// Exactly one of the three vertex processing modes must be chosen. None at all, or two combined
// such as software with hardware, matches none of the comparisons.
bool D3DVertexProcessingValid(DWORD _behaviour)
{
    // Other creation flags are masked out first, so D3DCREATE_MULTITHREADED and the like do not
    // affect the result.
    const DWORD processing =
        _behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                      D3DCREATE_MIXED_VERTEXPROCESSING);
    return processing == D3DCREATE_SOFTWARE_VERTEXPROCESSING ||
           processing == D3DCREATE_HARDWARE_VERTEXPROCESSING ||
           processing == D3DCREATE_MIXED_VERTEXPROCESSING;
}

// ---- Resources ----

d3d9_surface_c::d3d9_surface_c(IDirect3DDevice9* _device, const D3DSURFACE_DESC& _desc, bool _in_memory,
                               d3d9_owner_c _owner)
    : d3d9_child_ref_c(_device, _owner), desc(_desc)
{
    // Without this allocation bytes stays empty, and LockRect takes that as a sign that the
    // surface cannot be locked. A format of unknown size also leaves it empty, since
    // D3DFormatLevelSize gives 0.
    if (_in_memory)
        bytes.resize(D3DFormatLevelSize(desc.Format, desc.Width, desc.Height));
}

HRESULT d3d9_surface_c::GetDesc(D3DSURFACE_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = desc;
    return D3D_OK;
}

// Hands out a pointer straight into bytes, so the caller's writes land in the surface at once.
// Only one lock can be open at a time; a second call fails until UnlockRect.
HRESULT d3d9_surface_c::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags)
{
    // What the device draws into is its own, whether or not a device keeps it in memory too.
    if (!pLockedRect || locked || bytes.empty() ||
        (desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return D3DERR_INVALIDCALL;
    // The pitch reported is that of the whole surface even when only part is locked, because the
    // caller steps through full rows.
    const UINT pitch = Pitch();
    size_t offset = 0;
    if (pRect)
    {
        // The rectangle must be non-empty and lie fully inside the surface; right and bottom are
        // exclusive and may equal the width and height. This test comes before locked is set, so a
        // refused rectangle leaves the surface unlocked.
        if (pRect->left < 0 || pRect->top < 0 || pRect->right > LONG(desc.Width) ||
            pRect->bottom > LONG(desc.Height) || pRect->left >= pRect->right || pRect->top >= pRect->bottom)
            return D3DERR_INVALIDCALL;
        // A row of a compressed format's pitch holds four rows of pixels.
        const UINT row = D3DFormatIsCompressed(desc.Format) ? UINT(pRect->top) / 4 : UINT(pRect->top);
        offset = size_t(row) * pitch + D3DFormatPitch(desc.Format, UINT(pRect->left));
    }
    locked = true;
    // Kept because UnlockRect has no flags parameter of its own but passes them on to Unlocked.
    lockFlags = Flags;
    pLockedRect->Pitch = INT(pitch);
    pLockedRect->pBits = bytes.data() + offset;
    return D3D_OK;
}

HRESULT d3d9_surface_c::UnlockRect()
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    // Cleared before the call to Unlocked, so code running there sees the surface as unlocked and
    // could lock it again.
    locked = false;
    Unlocked(lockFlags);
    return D3D_OK;
}

// Runs once per completed lock, with the flags given to LockRect. Nothing is needed here, as the
// caller has already written directly into bytes.
void d3d9_surface_c::Unlocked(DWORD) {}
