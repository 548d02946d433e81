// The render-state cache: every draw changes device state through it. It holds the device's caps,
// makes the vertex declarations and the compiled programs when the device is created, puts the
// device into one known state and from then on sends a state only when it differs from the value
// last sent. Transforms and program constants are sent on every call.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/maths.h"
#include "base/vector_helpers.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3dx9.h"
#include "renderer_d3d9/d3d_caps.h"
#include "renderer_d3d9/d3d_lighting.h"
#include "renderer_d3d9/d3d_programs.h"
#include "renderer_d3d9/d3d_setups.h"

class d3d_geometry_c;
class vertex_format_c;

class d3d_state_cache_c
{
public:
    // Blend weights 0-3, blend indices, normal, colour, texture sets 0-3, second-stream position and
    // second-stream normal.
    static constexpr std::uint32_t kDeclarationCount = 4 * 2 * 2 * 2 * 4 * 2 * 2;
    static constexpr std::uint32_t kMaxSamplers = 16;

    // Bits of the flag word: the on/off states last sent.
    enum flag_e : std::uint32_t
    {
        FLAG_NORMALIZE_NORMALS = 0x1,
        FLAG_CLIPPING = 0x2,
        FLAG_DEPTH_TEST = 0x4,
        FLAG_DEPTH_WRITE = 0x8,
        FLAG_ALPHA_TEST = 0x10,
        FLAG_ALPHA_BLEND = 0x20,
        FLAG_GOURAUD = 0x40,
        FLAG_SPECULAR = 0x80,
        FLAG_POINT_SPRITES = 0x100,
        FLAG_FOG = 0x200,
        FLAG_POINT_SCALE = 0x400,
        FLAG_STENCIL = 0x800,
        FLAG_TWO_SIDED_STENCIL = 0x1000,
        FLAG_TWEEN_BLEND = 0x2000,
        FLAG_INDEXED_BLEND = 0x4000,
        FLAG_SOFTWARE_PROCESSING = 0x8000,
    };

    // Compare and three stencil operations of one face.
    struct stencil_face_c
    {
        DWORD compare;
        DWORD pass;
        DWORD fail;
        DWORD depthFail;

        bool operator==(const stencil_face_c&) const = default;
    };

    d3d_state_cache_c();
    d3d_state_cache_c(const d3d_state_cache_c&) = delete;
    d3d_state_cache_c& operator=(const d3d_state_cache_c&) = delete;
    ~d3d_state_cache_c();

    // Reads the caps, makes the declarations, programs and constant tables and sends the known
    // start state. False on the first failed call; what was made stays until Release. The device
    // stays the caller's. _programs is the program table (kProgramEntries entries).
    bool Create(IDirect3DDevice9* _device, std::int32_t _mode, bool _tweening, bool _skinning,
                std::uint32_t _bones, std::uint32_t _lights, bool _wbuffer, bool _stencil,
                std::uint32_t _filter_level, const DWORD* const* _programs = kProgramTable);
    // Releases every device object, forgets the device and the caps and restores the start values.
    void Release();
    // The capability report.
    void PrintCaps(std::ostream& _stream) const;

    void SetViewport(DWORD _x, DWORD _y, DWORD _width, DWORD _height);
    void SetProjection(const matrix4x4_c& _matrix);
    // Index 0 always; the other palette entries only on a device created with skinning.
    void SetWorldMatrix(std::uint32_t _index, const matrix4x3_c& _matrix);
    void SetNormalizeNormals(bool _on);
    void SetCullMode(DWORD _mode);
    void SetClipping(bool _on);
    void SetFillMode(DWORD _mode);
    // Without the test neither compare nor write is on; the compare is sent only while testing.
    void SetDepthState(bool _test, bool _write, DWORD _compare);
    void SetStencilState(bool _enable, DWORD _reference, DWORD _compare, DWORD _pass, DWORD _fail,
                         DWORD _depth_fail, bool _two_sided, DWORD _back_compare, DWORD _back_pass,
                         DWORD _back_fail, DWORD _back_depth_fail);
    // The factors are sent only while blending.
    void SetBlendState(bool _enable, DWORD _source, DWORD _destination);
    void SetShadeMode(bool _gouraud);
    void SetSpecular(bool _on);
    void SetPointSprites(bool _on);
    // The reference is 0 to 1; it is sent only while testing.
    void SetAlphaTest(bool _enable, float _reference);
    // The fog values are sent only while fog is on.
    void SetFog(bool _enable, DWORD _mode, const vector3_c& _colour, float _start, float _end,
                float _density);
    void SetPointSize(float _size, bool _scale);
    // Only on a device created with tweening.
    void SetTweenFactor(float _factor);
    // Chooses software processing (mixed mode), the declaration or FVF code for the formats, the
    // program of the slot and the vertex blending.
    void SetVertexProgram(std::uint32_t _slot, const vertex_format_c& _format,
                          const vertex_format_c& _tween_format, bool _skinning, std::uint32_t _bones,
                          std::uint32_t _weights);
    void SetPixelShader(std::uint32_t _slot);
    // Binds the main geometry's vertex buffer to stream 0 and its index buffer, the second's vertex
    // buffer to stream 1; each only when it changed (none for a missing geometry).
    void SetStreams(const d3d_geometry_c* _main, const d3d_geometry_c* _second);

    void SetVertexConstant(std::uint32_t _register, const vector4_c& _value);
    void SetVertexConstant(std::uint32_t _register, float _x);
    void SetVertexConstant(std::uint32_t _register, const vector2_c& _value);
    void SetVertexConstant(std::uint32_t _register, const vector3_c& _value);
    void SetVertexConstant(std::uint32_t _register, const vector3_c& _value, float _w);
    // The matrix goes transposed into four registers.
    void SetVertexConstantMatrix(std::uint32_t _register, const matrix4x4_c& _matrix);
    // By the name in the slot's constant table: nothing for slot 0, for a slot whose program was not
    // made and for a name the table does not hold.
    void SetVertexConstantByName(std::uint32_t _slot, const char* _name, const vector4_c& _value);
    void SetVertexConstantByName(std::uint32_t _slot, const char* _name, float _x);
    void SetVertexConstantByName(std::uint32_t _slot, const char* _name, const vector2_c& _value);
    void SetVertexConstantByName(std::uint32_t _slot, const char* _name, const vector3_c& _value);
    void SetVertexConstantByName(std::uint32_t _slot, const char* _name, const vector3_c& _value, float _w);
    void SetVertexConstantMatrixByName(std::uint32_t _slot, const char* _name, const matrix4x4_c& _matrix);

    void SetPixelConstant(std::uint32_t _register, const vector4_c& _value);
    void SetPixelConstant(std::uint32_t _register, float _x);
    void SetPixelConstant(std::uint32_t _register, const vector2_c& _value);
    void SetPixelConstant(std::uint32_t _register, const vector3_c& _value);
    void SetPixelConstant(std::uint32_t _register, const vector3_c& _value, float _w);
    void SetPixelConstantByName(std::uint32_t _slot, const char* _name, const vector4_c& _value);
    void SetPixelConstantByName(std::uint32_t _slot, const char* _name, float _x);
    void SetPixelConstantByName(std::uint32_t _slot, const char* _name, const vector2_c& _value);
    void SetPixelConstantByName(std::uint32_t _slot, const char* _name, const vector3_c& _value);
    void SetPixelConstantByName(std::uint32_t _slot, const char* _name, const vector3_c& _value, float _w);

    // The declaration index of a combination.
    static std::uint32_t DeclarationIndex(std::uint32_t _weights, bool _indices, bool _normal, bool _colour,
                                          std::uint32_t _tex_sets, bool _tween_position, bool _tween_normal);
    // The elements of a combination's declaration, ended by D3DDECL_END; _elements holds at least 11.
    // Returns the element count without the end marker.
    static std::uint32_t BuildDeclaration(D3DVERTEXELEMENT9* _elements, std::uint32_t _index, bool _skinning);

    const d3d_caps_c& GetCaps() const { return caps; }
    d3d_target_setup_c& GetTargetSetup() { return targetSetup; }
    d3d_material_cache_c& GetMaterialCache() { return materialCache; }
    d3d_light_cache_c& GetLightCache() { return lightCache; }
    d3d_stage_setup_c& GetStageSetup() { return stageSetup; }
    d3d_sampler_setup_c& GetSamplerSetup() { return samplerSetup; }
    IDirect3DDevice9* GetDevice() const { return device; }
    std::int32_t GetMode() const { return mode; }
    std::uint32_t GetFlags() const { return flags; }
    IDirect3DVertexDeclaration9* GetDeclaration(std::uint32_t _index) const
    {
        return _index < kDeclarationCount ? declarations[_index] : nullptr;
    }
    IDirect3DVertexShader9* GetVertexProgram(std::uint32_t _slot, std::uint32_t _variant) const;
    IDirect3DPixelShader9* GetPixelProgram(std::uint32_t _slot) const;
    // The sampler names of a pixel program in the order of their sampler registers.
    std::uint32_t GetPixelSamplerCount(std::uint32_t _slot) const;
    const LPCSTR* GetPixelSamplers(std::uint32_t _slot) const;

private:
    void ResetValues();
    bool CreatePrograms(const DWORD* const* _programs);
    void SendStartStates();
    void SetState(D3DRENDERSTATETYPE _state, DWORD _value);
    void SetFloatState(D3DRENDERSTATETYPE _state, float _value);
    // Sends the state when the flag's value changes, and records it.
    void SetFlagState(flag_e _flag, bool _on, D3DRENDERSTATETYPE _state);
    bool TestFlag(flag_e _flag) const { return (flags & _flag) != 0; }
    void StoreFlag(flag_e _flag, bool _on);
    // The register of a named constant in a table; false without the table or the name.
    static bool FindRegister(ID3DXConstantTable* _table, const char* _name, UINT& _register);
    ID3DXConstantTable* GetVertexConstants(std::uint32_t _slot) const;
    ID3DXConstantTable* GetPixelConstants(std::uint32_t _slot) const;

    d3d_caps_c caps;
    d3d_target_setup_c targetSetup;
    d3d_material_cache_c materialCache;
    d3d_light_cache_c lightCache;
    d3d_stage_setup_c stageSetup;
    d3d_sampler_setup_c samplerSetup;

    IDirect3DDevice9* device;
    std::int32_t mode;
    bool tweening;
    bool skinning;
    bool wbuffer;
    bool stencil;

    IDirect3DVertexDeclaration9* declarations[kDeclarationCount];

    IDirect3DVertexShader9* vertexPrograms[kVertexProgramSlots * kVertexProgramVariants];
    ID3DXConstantTable* vertexConstants[kVertexProgramSlots];
    IDirect3DPixelShader9* pixelPrograms[kPixelProgramSlots];
    ID3DXConstantTable* pixelConstants[kPixelProgramSlots];
    LPCSTR pixelSamplers[kPixelProgramSlots][kMaxSamplers];
    UINT pixelSamplerCounts[kPixelProgramSlots];

    DWORD viewportX;
    DWORD viewportY;
    DWORD viewportWidth;
    DWORD viewportHeight;
    // The target setup's count of target-0 changes when the viewport above was sent: a change
    // since then put the device's viewport over the whole new target.
    std::uint32_t viewportTargetChanges;
    DWORD cullMode;
    DWORD fillMode;
    DWORD depthCompare;
    DWORD stencilReference;
    stencil_face_c stencilFront;
    stencil_face_c stencilBack;
    std::uint8_t alphaReference;
    DWORD sourceBlend;
    DWORD destinationBlend;
    DWORD fogMode;
    DWORD fogColour;
    float fogStart;
    float fogEnd;
    float fogDensity;
    float pointSize;
    std::uint32_t blendWeights;
    float tweenFactor;
    DWORD fvf;
    IDirect3DVertexDeclaration9* declaration;
    std::uint32_t vertexProgram;
    std::uint32_t pixelProgram;
    std::uint32_t flags;
    IDirect3DVertexBuffer9* stream0;
    IDirect3DVertexBuffer9* stream1;
    IDirect3DIndexBuffer9* indexBuffer;
};
