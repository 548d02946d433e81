/*
 * Translates between a compact byte stream and the arguments of Direct3D 9 calls. The tables list
 * argument values, and the stream names an entry by its index, so the order of entries is part of
 * the encoding. The reader draws bytes through Byte and builds words, table choices, counts and
 * floats from them; the writer emits the shortest form it has for a given value. A leading 0xFF
 * announces a raw 32-bit value in choices, counts and floats alike. An exhausted reader keeps
 * yielding zeros, so decoding still ends with usable values.
 */
#include "tools/device_calls/device_calls.h"

#include <bit>
#include <cmath>
#include <limits>

namespace
{
// Indexed directly by device_call_e, so the order here must follow the enum. Too many names fail
// to compile, but too few leave null pointers at the end, which DeviceCallName would hand out.
// GetDeviceCaps occurs twice, and the interface prefix on the first keeps the two distinguishable
// in output.
const char* const call_names[DEVICE_CALL_COUNT] = {
    "CreateTexture",
    "CreateCubeTexture",
    "CreateVertexBuffer",
    "CreateIndexBuffer",
    "CreateOffscreenPlainSurface",
    "CreateVertexDeclaration",
    "CreateVertexShader",
    "CreatePixelShader",
    "Release",
    "AddRef",
    "GetDevice",
    "GetDesc",
    "GetSurfaceLevel",
    "LockRect",
    "UnlockRect",
    "Lock",
    "Unlock",
    "Fill",
    "SetTexture",
    "GetTexture",
    "SetStreamSource",
    "GetStreamSource",
    "SetIndices",
    "GetIndices",
    "SetRenderTarget",
    "GetRenderTarget",
    "GetBackBuffer",
    "SetVertexDeclaration",
    "GetVertexDeclaration",
    "SetFVF",
    "GetFVF",
    "SetVertexShader",
    "GetVertexShader",
    "SetPixelShader",
    "GetPixelShader",
    "SetVertexShaderConstantF",
    "GetVertexShaderConstantF",
    "SetPixelShaderConstantF",
    "GetPixelShaderConstantF",
    "SetRenderState",
    "GetRenderState",
    "SetTextureStageState",
    "GetTextureStageState",
    "SetSamplerState",
    "GetSamplerState",
    "SetTransform",
    "GetTransform",
    "SetViewport",
    "GetViewport",
    "SetScissorRect",
    "SetMaterial",
    "GetMaterial",
    "SetLight",
    "GetLight",
    "LightEnable",
    "GetLightEnable",
    "SetPaletteEntries",
    "SetCurrentTexturePalette",
    "SetSoftwareVertexProcessing",
    "GetSoftwareVertexProcessing",
    "SetGammaRamp",
    "GetGammaRamp",
    "BeginScene",
    "EndScene",
    "Clear",
    "Present",
    "GetFrontBufferData",
    "StretchRect",
    "DrawPrimitive",
    "DrawIndexedPrimitive",
    "DrawPrimitiveUP",
    "DrawIndexedPrimitiveUP",
    "IDirect3DDevice9::GetDeviceCaps",
    "GetDisplayMode",
    "TestCooperativeLevel",
    "GetDirect3D",
    "CheckDeviceFormat",
    "CheckDeviceType",
    "CheckDepthStencilMatch",
    "CheckDeviceMultiSampleType",
    "GetDeviceCaps",
    "ReleaseDevice",
};

// Direct3D 9 wants exactly one of the three vertex processing flags. The last two entries break
// that rule, one with none and one with two of them.
const DWORD behaviours[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING,
                            D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                            D3DCREATE_MIXED_VERTEXPROCESSING,
                            D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
                            0,
                            D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING};
// Mixes depth formats with D3DFMT_UNKNOWN and a colour format, so a choice from here need not be a
// depth format at all.
const DWORD depth_formats[] = {D3DFMT_UNKNOWN,      D3DFMT_D24S8,   D3DFMT_D16,     D3DFMT_D24X8,
                               D3DFMT_D32,          D3DFMT_D15S1,   D3DFMT_D24X4S4, D3DFMT_D24FS8,
                               D3DFMT_D16_LOCKABLE, D3DFMT_A8R8G8B8};
// With 30 entries, a stream byte of 31 wraps round to index 1, D3DFMT_X8R8G8B8.
const DWORD formats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,        D3DFMT_L8,       D3DFMT_A8,
    D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5,      D3DFMT_R8G8B8,   D3DFMT_R3G3B2,
    D3DFMT_A8L8,     D3DFMT_V8U8,     D3DFMT_A8B8G8R8,      D3DFMT_X8B8G8R8, D3DFMT_X4R4G4B4,
    D3DFMT_DXT1,     D3DFMT_DXT3,     D3DFMT_DXT5,          D3DFMT_P8,       D3DFMT_D24S8,
    D3DFMT_D16,      D3DFMT_D24X8,    D3DFMT_D32,           D3DFMT_INDEX16,  D3DFMT_INDEX32,
    D3DFMT_UNKNOWN,  D3DFMT_A8R3G3B2, D3DFMT_A16B16G16R16F, D3DFMT_R32F,     D3DFMT_VERTEXDATA};
const DWORD multisamples[] = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES,
                              D3DMULTISAMPLE_NONMASKABLE};
const DWORD usages[] = {0,
                        D3DUSAGE_RENDERTARGET,
                        D3DUSAGE_DYNAMIC,
                        D3DUSAGE_WRITEONLY,
                        D3DUSAGE_DEPTHSTENCIL,
                        D3DUSAGE_AUTOGENMIPMAP,
                        D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                        D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC,
                        D3DUSAGE_POINTS,
                        D3DUSAGE_SOFTWAREPROCESSING};
const DWORD pools[] = {D3DPOOL_MANAGED, D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM, D3DPOOL_SCRATCH};
// The entries 0 and D3DFVF_NORMAL carry no position, so code taking a choice from here can't
// assume that a vertex has one.
const DWORD fvfs[] = {D3DFVF_XYZ,
                      D3DFVF_XYZ | D3DFVF_DIFFUSE,
                      D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                      D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
                      D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                      0,
                      D3DFVF_NORMAL,
                      D3DFVF_XYZB4 | D3DFVF_NORMAL,
                      D3DFVF_XYZW,
                      D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_SPECULAR | D3DFVF_TEX8};
// The cube faces run from 0 to 5, so the closing 6 is the first value past them.
const DWORD faces[] = {D3DCUBEMAP_FACE_POSITIVE_X,
                       D3DCUBEMAP_FACE_NEGATIVE_X,
                       D3DCUBEMAP_FACE_POSITIVE_Y,
                       D3DCUBEMAP_FACE_NEGATIVE_Y,
                       D3DCUBEMAP_FACE_POSITIVE_Z,
                       D3DCUBEMAP_FACE_NEGATIVE_Z,
                       6};
const DWORD lock_flags[] = {
    0, D3DLOCK_READONLY, D3DLOCK_DISCARD, D3DLOCK_NOOVERWRITE, D3DLOCK_NOSYSLOCK, D3DLOCK_DONOTWAIT};
const DWORD render_states[] = {
    D3DRS_ZENABLE,           D3DRS_SCISSORTESTENABLE, D3DRS_CULLMODE,     D3DRS_ALPHABLENDENABLE,
    D3DRS_SRCBLEND,          D3DRS_DESTBLEND,         D3DRS_ZWRITEENABLE, D3DRS_ZFUNC,
    D3DRS_STENCILENABLE,     D3DRS_STENCILFUNC,       D3DRS_STENCILPASS,  D3DRS_COLORWRITEENABLE,
    D3DRS_FILLMODE,          D3DRS_LIGHTING,          D3DRS_FOGENABLE,    D3DRS_FOGTABLEMODE,
    D3DRS_ALPHATESTENABLE,   D3DRS_ALPHAREF,          D3DRS_ALPHAFUNC,    D3DRS_POINTSIZE,
    D3DRS_POINTSPRITEENABLE, D3DRS_BLENDOP,           D3DRS_VERTEXBLEND,  D3DRS_SLOPESCALEDEPTHBIAS,
    D3DRS_TEXTUREFACTOR,     D3DRS_SHADEMODE,         D3DRS_COUNT,        D3DRS_COUNT - 1};
// Besides named transforms this holds bare numbers that fall outside the view, projection, texture
// and world ranges: 24 follows the last texture transform (23) and 512 the last world matrix
// (511).
const DWORD transforms[] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD, D3DTS_TEXTURE0, 0, 1, 24, 512};
const DWORD light_types[] = {D3DLIGHT_DIRECTIONAL, D3DLIGHT_POINT, D3DLIGHT_SPOT, 0, 4};
// Holds small numbers and the edges of 8, 16, 31 and 32 bits. 0x3F800000 is the bit pattern of
// 1.0f, which matters for states that take a float through a DWORD.
const DWORD values[] = {0,  1,    2,     3,      4,          5,           6,           8,
                        15, 0xFF, 0x100, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0x3F800000u};
const DWORD clear_flags[] = {D3DCLEAR_TARGET,
                             D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                             D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                             D3DCLEAR_ZBUFFER,
                             D3DCLEAR_STENCIL,
                             0,
                             8};
const DWORD windows[] = {0, 1, 2};
// The valid primitive types are 1 to 6; 0 and 7 lie just outside on either side.
const DWORD primitives[] = {D3DPT_TRIANGLELIST,
                            D3DPT_POINTLIST,
                            D3DPT_LINELIST,
                            D3DPT_LINESTRIP,
                            D3DPT_TRIANGLESTRIP,
                            D3DPT_TRIANGLEFAN,
                            0,
                            7};
const DWORD resource_types[] = {D3DRTYPE_TEXTURE,      D3DRTYPE_SURFACE,     D3DRTYPE_CUBETEXTURE,
                                D3DRTYPE_VERTEXBUFFER, D3DRTYPE_INDEXBUFFER, D3DRTYPE_VOLUMETEXTURE};
const DWORD device_types[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF, 0};
const float floats[] = {0.0f,
                        1.0f,
                        -1.0f,
                        0.5f,
                        2.0f,
                        0.25f,
                        255.0f,
                        100.0f,
                        std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(),
                        -0.0f,
                        1e30f,
                        1e-30f};

// The programs a shader call can pass: one each the devices take, ones too new for them, one of
// the other kind, ones that do not compile, and one without its text.
const D3DPROGRAM_DESC programs[] = {
    {D3DVS_VERSION(1, 1),
     "#version 330 core\nuniform vec4 c[8];\nin vec3 position;\n"
     "void main() { gl_Position = vec4(position, 1.0) * mat4(c[0], c[1], c[2], c[3]); }\n",
     nullptr, 0, nullptr, 0},
    {D3DPS_VERSION(2, 0), "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n",
     nullptr, 0, nullptr, 0},
    {D3DVS_VERSION(2, 0), "#version 330 core\nvoid main() { nonsense; }\n", nullptr, 0, nullptr, 0},
    {D3DPS_VERSION(2, 0), "#version 330 core\nvoid main() { nonsense; }\n", nullptr, 0, nullptr, 0},
    {D3DVS_VERSION(3, 0), "#version 330 core\nvoid main() {}\n", nullptr, 0, nullptr, 0},
    {D3DPS_VERSION(3, 0), "#version 330 core\nvoid main() {}\n", nullptr, 0, nullptr, 0},
    {D3DVS_VERSION(2, 0), nullptr, nullptr, 0, nullptr, 0},
    {0x12345678u, "void main() {}\n", nullptr, 0, nullptr, 0},
};
} // namespace

// Each span takes its length from its array, so an added entry needs no count changed. Appending
// keeps the existing indices but changes where larger bytes wrap: with four pools byte 5 means
// entry 1, with five it would mean entry 0.
const std::span<const DWORD> behaviours_table = behaviours;
const std::span<const DWORD> depth_formats_table = depth_formats;
const std::span<const DWORD> formats_table = formats;
const std::span<const DWORD> multisamples_table = multisamples;
const std::span<const DWORD> usages_table = usages;
const std::span<const DWORD> pools_table = pools;
const std::span<const DWORD> fvfs_table = fvfs;
const std::span<const DWORD> faces_table = faces;
const std::span<const DWORD> lock_flags_table = lock_flags;
const std::span<const DWORD> render_states_table = render_states;
const std::span<const DWORD> transforms_table = transforms;
const std::span<const DWORD> light_types_table = light_types;
const std::span<const DWORD> values_table = values;
const std::span<const DWORD> clear_flags_table = clear_flags;
const std::span<const DWORD> windows_table = windows;
const std::span<const DWORD> primitives_table = primitives;
const std::span<const DWORD> resource_types_table = resource_types;
const std::span<const DWORD> device_types_table = device_types;
// Both Float methods use this table. It must stay at 255 entries or fewer, since index 0xFF would
// read back as the escape.
const std::span<const float> floats_table = floats;
// These are whole program descriptions, not DWORDs, so Choice can't pick from them and a caller
// has to index the span itself.
const std::span<const D3DPROGRAM_DESC> programs_table = programs;

// Any value from DEVICE_CALL_COUNT upwards gives "?". The result points to a string literal, so
// the caller must not free it.
const char* DeviceCallName(device_call_e _call)
{
    return _call < DEVICE_CALL_COUNT ? call_names[_call] : "?";
}

std::uint8_t device_call_reader_c::Byte()
{
    // The flag is raised by the first read past the end, not by reading the last byte, so input
    // that is used up exactly doesn't count as ended.
    if (at >= size)
    {
        ended = true;
        return 0;
    }
    return data[at++];
}

std::uint32_t device_call_reader_c::Word()
{
    std::uint32_t value = 0;
    // Low byte first. If the input stops midway the remaining bytes are zero: 34 12 and then the
    // end gives 0x1234.
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(Byte()) << (8 * i);
    return value;
}

// The table must not be empty, because its size is the divisor. Exhausted input reads as index 0,
// which makes the first entry of each table its default.
DWORD device_call_reader_c::Choice(std::span<const DWORD> _table)
{
    const std::uint8_t index = Byte();
    // The escape lets the stream carry values the table lacks.
    if (index == 0xFF)
        return Word();
    // The modulo gives every other byte a meaning: with the four pools, byte 6 selects entry 2,
    // D3DPOOL_SYSTEMMEM.
    return _table[index % _table.size()];
}

std::uint32_t device_call_reader_c::Count()
{
    const std::uint8_t first = Byte();
    if (first == 0xFE)
        return std::uint32_t(Byte()) | std::uint32_t(Byte()) << 8;
    // The full-width form: FF 70 11 01 00 gives 70000.
    if (first == 0xFF)
        return Word();
    return first;
}

float device_call_reader_c::Float()
{
    const std::uint8_t index = Byte();
    // The word is taken as a bit pattern, not converted as a number, so 0x3F800000 becomes 1.0f.
    if (index == 0xFF)
        return std::bit_cast<float>(Word());
    return floats_table[index % floats_table.size()];
}

void device_call_writer_c::Word(std::uint32_t _value)
{
    for (int i = 0; i < 4; ++i)
        Byte(std::uint8_t(_value >> (8 * i)));
}

void device_call_writer_c::Choice(std::span<const DWORD> _table, DWORD _value)
{
    // The first match wins when a table holds duplicates. Stopping before 0xFF keeps an index from
    // being mistaken for the escape, even in a longer table.
    for (std::size_t i = 0; i < _table.size() && i < 0xFF; ++i)
        if (_table[i] == _value)
        {
            Byte(std::uint8_t(i));
            return;
        }
    // A value not found in the table costs five bytes.
    Byte(0xFF);
    Word(_value);
}

void device_call_writer_c::Count(std::uint32_t _value)
{
    // 0xFD is the largest count that fits in one byte, since 0xFE and 0xFF are markers.
    if (_value < 0xFE)
        Byte(std::uint8_t(_value));
    else if (_value <= 0xFFFF)
    {
        // 300 is 0x012C and goes out as FE 2C 01; 254 also needs this form and becomes FE FE 00.
        Byte(0xFE);
        Byte(std::uint8_t(_value));
        Byte(std::uint8_t(_value >> 8));
    }
    else
    {
        Byte(0xFF);
        Word(_value);
    }
}

void device_call_writer_c::Float(float _value)
{
    // Comparing bits rather than values matters twice: NaN never equals itself, so == would miss
    // its entry, and -0.0f equals 0.0f, so == would store it as index 0 and lose the sign. Here
    // -0.0f gets its own index, 11.
    for (std::size_t i = 0; i < floats_table.size(); ++i)
        if (std::bit_cast<std::uint32_t>(floats_table[i]) == std::bit_cast<std::uint32_t>(_value))
        {
            Byte(std::uint8_t(i));
            return;
        }
    // A NaN with other bits than the table's also comes here, and its exact pattern is written.
    Byte(0xFF);
    Word(std::bit_cast<std::uint32_t>(_value));
}
