/*
 * Keeps a copy of the Direct3D 9 state it has sent, so that the setters for render states,
 * viewport, streams, vertex layout and programs reach the device only when a value differs. Create
 * reads the capabilities, builds the vertex declarations and programs the device can use, and then
 * sends start states that match the values ResetValues stored. From then on the copy is right only
 * if those states are changed through this class. Transforms and shader constants are not compared
 * and go out on each call. Constants addressed by name are looked up in the table of a program
 * slot and then written to the register found there.
 */
#include "renderer_d3d9/d3d_state_cache.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/vertex.h"
#include "renderer_d3d9/d3d_geometry.h"
#include "renderer_d3d9/d3d_utility.h"

namespace
{
// The version of a program's byte code as major and minor; a minor of 0xFF counts as 0.
void ReadProgramVersion(const DWORD* _code, std::uint32_t& _major, std::uint32_t& _minor)
{
    // The first DWORD of the byte code is the version token, with the major number in bits 8 to 15
    // and the minor in bits 0 to 7. 0xFFFE0200, a vertex shader 2.0, gives 2 and 0; 0xFFFE02FF,
    // the software profile, gives 2 and 255, which becomes 2.0 below.
    _major = (_code[0] >> 8) & 0xFF;
    _minor = _code[0] & 0xFF;
    if (_minor == 0xFF)
        _minor = 0;
}

} // namespace

d3d_state_cache_c::d3d_state_cache_c()
    : device(nullptr), mode(D3D_VP_SOFTWARE), tweening(false), skinning(false), wbuffer(false), stencil(false)
{
    // ResetValues leaves these arrays alone, so they are cleared here first. Release walks over
    // all of them, also when Create was not called or stopped halfway.
    std::fill(std::begin(declarations), std::end(declarations), nullptr);
    std::fill(std::begin(vertexPrograms), std::end(vertexPrograms), nullptr);
    std::fill(std::begin(vertexConstants), std::end(vertexConstants), nullptr);
    std::fill(std::begin(pixelPrograms), std::end(pixelPrograms), nullptr);
    std::fill(std::begin(pixelConstants), std::end(pixelConstants), nullptr);
    ResetValues();
}

d3d_state_cache_c::~d3d_state_cache_c()
{
    Release();
}

// Stores the values that SendStartStates gives the device. The two must stay in step: a start
// value changed in one alone would make a setter skip a call the device needs.
void d3d_state_cache_c::ResetValues()
{
    std::memset(pixelSamplers, 0, sizeof(pixelSamplers));
    std::memset(pixelSamplerCounts, 0, sizeof(pixelSamplerCounts));
    // An empty rectangle differs from any real one, so the first real viewport is sent.
    viewportX = viewportY = viewportWidth = viewportHeight = 0;
    viewportTargetChanges = targetSetup.GetFirstTargetChanges();
    cullMode = D3DCULL_NONE;
    fillMode = D3DFILL_SOLID;
    depthCompare = D3DCMP_LESS;
    stencilReference = 0;
    // Front and back start alike, with a test that passes and operations that keep the count, so a
    // face setting equal to this costs no calls.
    stencilFront = {D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP};
    stencilBack = stencilFront;
    alphaReference = 0;
    sourceBlend = D3DBLEND_ONE;
    destinationBlend = D3DBLEND_ZERO;
    fogMode = D3DFOG_LINEAR;
    fogColour = 0;
    fogStart = 0.0f;
    fogEnd = 1.0f;
    fogDensity = 1.0f;
    pointSize = 1.0f;
    blendWeights = 0;
    stream0 = stream1 = nullptr;
    indexBuffer = nullptr;
    tweenFactor = 0.0f;
    fvf = 0;
    declaration = nullptr;
    vertexProgram = 0;
    pixelProgram = 0;
    // With every bit clear, the on/off states count as off, shading as flat and vertex processing
    // as hardware.
    flags = 0;
}

// Gives back the device objects and returns to the state after construction. Create also starts
// with it, so a second Create does not leak the first one's objects.
void d3d_state_cache_c::Release()
{
    for (auto& object : declarations)
        ReleaseObject(object);
    for (auto& object : vertexPrograms)
        ReleaseObject(object);
    for (auto& object : vertexConstants)
        ReleaseObject(object);
    for (auto& object : pixelPrograms)
        ReleaseObject(object);
    for (auto& object : pixelConstants)
        ReleaseObject(object);
    targetSetup.Release();
    materialCache.Release();
    lightCache.Release();
    stageSetup.Release();
    samplerSetup.Release();
    caps.Clear();
    device = nullptr;
    mode = D3D_VP_SOFTWARE;
    tweening = skinning = wbuffer = stencil = false;
    // Comes last because the stored stream, index and declaration pointers must not outlive the
    // objects, and because it takes the target-change count from targetSetup after that has been
    // released.
    ResetValues();
}

void d3d_state_cache_c::PrintCaps(std::ostream& _stream) const
{
    caps.Print(_stream);
}

// Returns false at the first failure and leaves what was made so far in place; the destructor or
// the next Create releases it. The order matters: the capabilities decide the sizes of the helper
// caches and which programs can be made.
bool d3d_state_cache_c::Create(IDirect3DDevice9* _device, std::int32_t _mode, bool _tweening, bool _skinning,
                               std::uint32_t _bones, std::uint32_t _lights, bool _wbuffer, bool _stencil,
                               std::uint32_t _filter_level, const DWORD* const* _programs)
{
    Release();
    device = _device;
    if (!caps.Read(device, _mode))
        return false;

    const D3DCAPS9& deviceCaps = caps.GetCaps();
    if (!targetSetup.Create(device, deviceCaps.NumSimultaneousRTs,
                            (deviceCaps.PrimitiveMiscCaps & D3DPMISCCAPS_COLORWRITEENABLE) != 0))
        return false;
    materialCache.Create(device);
    lightCache.Create(device, _lights);
    stageSetup.Create(device, deviceCaps.MaxTextureBlendStages, deviceCaps.MaxSimultaneousTextures);
    // The requested level is cut to what the device offers: a request of 16 on a device with a
    // maximum of 8 gives 8.
    samplerSetup.Create(device, kMaxSamplers, std::min(_filter_level, caps.GetMaxAnisotropy()));

    tweening = _tweening;
    skinning = _skinning;
    wbuffer = _wbuffer;
    stencil = _stencil;
    mode = _mode;

    // The largest layout has position, weights, indices, normal, colour, three coordinate sets and
    // the two tween elements. That makes 10 entries, 11 with the end marker, so 12 are enough.
    D3DVERTEXELEMENT9 elements[12];
    // Each index is itself the description of its layout, which lets SetVertexProgram find a
    // declaration by arithmetic instead of a search.
    for (std::uint32_t index = 0; index < kDeclarationCount; ++index)
    {
        BuildDeclaration(elements, index, skinning);
        if (FAILED(device->CreateVertexDeclaration(elements, &declarations[index])))
            return false;
    }

    if (!CreatePrograms(_programs))
        return false;

    // Has to follow the assignments above, since it reads mode, tweening, skinning, stencil and
    // the capabilities to choose which states to send.
    SendStartStates();
    return true;
}

// _programs is one flat table: first the variants of vertex slot 0, then those of slot 1 and so
// on, and after all vertex entries one entry for each pixel slot. A null entry, or a version the
// device does not support, leaves its program null without failing; an error from Direct3D ends
// the creation.
bool d3d_state_cache_c::CreatePrograms(const DWORD* const* _programs)
{
    std::uint32_t major, minor;
    for (std::uint32_t entry = 0; entry < kVertexProgramSlots * kVertexProgramVariants; ++entry)
    {
        const DWORD* code = _programs[entry];
        if (!code)
            continue;
        ReadProgramVersion(code, major, minor);
        // The last argument is true here, while SetVertexProgram passes the current
        // software-processing flag. A program can therefore be created here and still be passed
        // over later, when the vertices are processed in hardware.
        if (caps.SupportsVertexShader(major, minor, true) &&
            FAILED(device->CreateVertexShader(code, &vertexPrograms[entry])))
            return false;
    }
    // One table serves all variants of a slot and comes from variant 0. Since SetVertexProgram may
    // bind variant 1, both variants must keep a constant of the same name in the same register.
    // Without a variant 0 program the slot has no table.
    for (std::uint32_t slot = 0; slot < kVertexProgramSlots; ++slot)
    {
        const DWORD* code = _programs[slot * kVertexProgramVariants];
        if (vertexPrograms[slot * kVertexProgramVariants] &&
            FAILED(D3DXGetShaderConstantTable(code, &vertexConstants[slot])))
            return false;
    }

    for (std::uint32_t slot = 0; slot < kPixelProgramSlots; ++slot)
    {
        const DWORD* code = _programs[kVertexProgramSlots * kVertexProgramVariants + slot];
        if (!code)
            continue;
        ReadProgramVersion(code, major, minor);
        if (caps.SupportsPixelShader(major, minor) &&
            FAILED(device->CreatePixelShader(code, &pixelPrograms[slot])))
            return false;
    }
    for (std::uint32_t slot = 0; slot < kPixelProgramSlots; ++slot)
    {
        const DWORD* code = _programs[kVertexProgramSlots * kVertexProgramVariants + slot];
        if (!pixelPrograms[slot])
            continue;
        if (FAILED(D3DXGetShaderConstantTable(code, &pixelConstants[slot])))
            return false;
        // The names returned point into the byte code and are not copied, so the code must stay in
        // memory for as long as GetPixelSamplers is used.
        UINT count = kMaxSamplers;
        if (FAILED(D3DXGetShaderSamplers(code, pixelSamplers[slot], &count)))
            return false;
        // The limit keeps a reader that loops up to this count inside the slot's row of names.
        pixelSamplerCounts[slot] = std::min<UINT>(count, kMaxSamplers);
    }
    return true;
}

// Brings the device to the values ResetValues has stored. It sends without comparing, because the
// device may hold anything at this point.
void d3d_state_cache_c::SendStartStates()
{
    // The comparison is fixed here and has no setter: with alpha testing on, a pixel passes when
    // its alpha is at least the reference given to SetAlphaTest.
    SetState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    SetState(D3DRS_RANGEFOGENABLE, TRUE);
    // With A and B at 0 and C at 1, a scaled point shrinks in proportion to its distance: the size
    // on screen is viewport height times size divided by distance. Size 2 at distance 10 in a
    // viewport 600 high gives 120 pixels.
    SetFloatState(D3DRS_POINTSCALE_A, 0.0f);
    SetFloatState(D3DRS_POINTSCALE_B, 0.0f);
    SetFloatState(D3DRS_POINTSCALE_C, 1.0f);
    SetState(D3DRS_NORMALIZENORMALS, FALSE);
    SetState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetState(D3DRS_CLIPPING, FALSE);
    SetState(D3DRS_FILLMODE, D3DFILL_SOLID);
    SetState(D3DRS_ZENABLE, D3DZB_FALSE);
    SetState(D3DRS_ZWRITEENABLE, FALSE);
    SetState(D3DRS_ZFUNC, D3DCMP_LESS);
    // The stencil states are sent only when Create was told there is a stencil buffer, and the
    // counter-clockwise set only where the device can treat both faces in one pass.
    if (stencil)
    {
        SetState(D3DRS_STENCILENABLE, FALSE);
        SetState(D3DRS_STENCILREF, 0);
        SetState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        SetState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        SetState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        SetState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        if (caps.GetCaps().StencilCaps & D3DSTENCILCAPS_TWOSIDED)
        {
            SetState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
            SetState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP);
            SetState(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP);
            SetState(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP);
            SetState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
        }
    }
    SetState(D3DRS_ALPHATESTENABLE, FALSE);
    SetState(D3DRS_ALPHAREF, 0);
    SetState(D3DRS_ALPHABLENDENABLE, FALSE);
    SetState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    SetState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    SetState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    SetState(D3DRS_SPECULARENABLE, FALSE);
    SetState(D3DRS_FOGENABLE, FALSE);
    SetState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    SetState(D3DRS_FOGCOLOR, 0);
    SetFloatState(D3DRS_FOGSTART, 0.0f);
    SetFloatState(D3DRS_FOGEND, 1.0f);
    SetFloatState(D3DRS_FOGDENSITY, 1.0f);
    SetFloatState(D3DRS_POINTSIZE, 1.0f);
    SetState(D3DRS_POINTSCALEENABLE, FALSE);
    SetState(D3DRS_POINTSPRITEENABLE, FALSE);
    // The blend states are touched only when tweening or skinning is in use; SetVertexProgram and
    // SetTweenFactor keep to the same condition.
    if (tweening || skinning)
        SetState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if (tweening)
        SetFloatState(D3DRS_TWEENFACTOR, 0.0f);

    // Matches the null stream, index and program entries in the cache. Anything still bound would
    // otherwise stay bound, since setting null later would look unchanged.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetIndices(nullptr);
    // Only a device created with mixed vertex processing may switch between hardware and software,
    // so the other modes skip the call.
    if (mode == D3D_VP_MIXED)
        device->SetSoftwareVertexProcessing(FALSE);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
}

// ---- Declarations --------------------------------------------------------------------------------

std::uint32_t d3d_state_cache_c::DeclarationIndex(std::uint32_t _weights, bool _indices, bool _normal,
                                                  bool _colour, std::uint32_t _tex_sets, bool _tween_position,
                                                  bool _tween_normal)
{
    // Packs the layout into bits: tween normal in bit 0, tween position in 1, coordinate sets in 2
    // and 3, colour in 4, normal in 5, indices in 6, weights in 7 and 8. Position, normal and one
    // coordinate set give 32 + 4 = 36. Weights and sets must not exceed 3, or they spill into the
    // neighbouring field; the largest index is 511.
    return (((((_weights * 2 + _indices) * 2 + _normal) * 2 + _colour) * 4 + _tex_sets) * 2 +
            _tween_position) *
               2 +
           _tween_normal;
}

// Unpacks what DeclarationIndex packed and lists the elements in memory order. Index 36 gives a
// position at byte 0, a normal at 12 and a coordinate set at 24, 32 bytes in all. The result, 3
// here, leaves out the end marker, so _elements needs room for one entry more.
std::uint32_t d3d_state_cache_c::BuildDeclaration(D3DVERTEXELEMENT9* _elements, std::uint32_t _index,
                                                  bool _skinning)
{
    const bool tweenNormal = _index & 1;
    const bool tweenPosition = (_index >> 1) & 1;
    const std::uint32_t texSets = (_index >> 2) & 3;
    const bool colour = (_index >> 4) & 1;
    const bool normal = (_index >> 5) & 1;
    const bool indices = (_index >> 6) & 1;
    const std::uint32_t weights = (_index >> 7) & 3;

    std::uint32_t count = 0;
    WORD offset = 0;
    // Elements follow each other without gaps, so the order of the calls below is the layout a
    // vertex buffer must have. Moving one call shifts the offsets of all elements after it in the
    // stream.
    auto add = [&](WORD _stream, BYTE _type, BYTE _usage, BYTE _usage_index, WORD _size)
    {
        _elements[count++] = {_stream, offset, _type, D3DDECLMETHOD_DEFAULT, _usage, _usage_index};
        offset = static_cast<WORD>(offset + _size);
    };

    add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
    if (weights > 0)
    {
        // One to three weights are stored as that many floats, hence the type at weights - 1 and 4
        // bytes for each.
        static constexpr BYTE kWeightTypes[] = {D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3};
        add(0, kWeightTypes[weights - 1], D3DDECLUSAGE_BLENDWEIGHT, 0, static_cast<WORD>(4 * weights));
    }
    // Both types take 4 bytes, so the offsets after them are the same. UBYTE4 delivers the bytes
    // as numbers from 0 to 255, while D3DCOLOR scales them to 0 to 1 and exchanges the first and
    // third byte.
    if (indices)
        add(0, _skinning ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0, 4);
    if (normal)
        add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (colour)
        add(0, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    for (std::uint32_t set = 0; set < texSets; ++set)
        add(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(set), 8);
    // The tween target lies in stream 1 and counts its bytes from 0 again. Usage index 1 sets its
    // position and normal apart from those of the main mesh; the normal is at byte 12 after a
    // position and at 0 without one.
    offset = 0;
    if (tweenPosition)
        add(1, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 1, 12);
    if (tweenNormal)
        add(1, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 1, 12);
    _elements[count] = D3DDECL_END();
    return count;
}

// ---- Setters -------------------------------------------------------------------------------------

void d3d_state_cache_c::SetState(D3DRENDERSTATETYPE _state, DWORD _value)
{
    device->SetRenderState(_state, _value);
}

void d3d_state_cache_c::SetFloatState(D3DRENDERSTATETYPE _state, float _value)
{
    // Direct3D takes a float state as the bits of the float in a DWORD: 1.0f is sent as
    // 0x3F800000, not as 1.
    device->SetRenderState(_state, FloatBits(_value));
}

void d3d_state_cache_c::StoreFlag(flag_e _flag, bool _on)
{
    flags = _on ? (flags | _flag) : (flags & ~static_cast<std::uint32_t>(_flag));
}

// Fits states that take plain TRUE or FALSE. Depth testing and shading have values of their own
// and therefore pair SetState with StoreFlag themselves.
void d3d_state_cache_c::SetFlagState(flag_e _flag, bool _on, D3DRENDERSTATETYPE _state)
{
    if (TestFlag(_flag) == _on)
        return;
    SetState(_state, _on ? TRUE : FALSE);
    StoreFlag(_flag, _on);
}

void d3d_state_cache_c::SetViewport(DWORD _x, DWORD _y, DWORD _width, DWORD _height)
{
    // Comparing the rectangle alone is not enough. After target 0 has moved to another surface the
    // device no longer has the stored viewport, so a changed count sends even the same four
    // numbers again. Targets must therefore be bound before the viewport is set.
    const std::uint32_t targetChanges = targetSetup.GetFirstTargetChanges();
    if (_x == viewportX && _y == viewportY && _width == viewportWidth && _height == viewportHeight &&
        targetChanges == viewportTargetChanges)
        return;
    const D3DVIEWPORT9 viewport = {_x, _y, _width, _height, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    viewportTargetChanges = targetChanges;
    viewportX = _x;
    viewportY = _y;
    viewportWidth = _width;
    viewportHeight = _height;
}

// Not compared with an earlier matrix, so each call reaches the device.
void d3d_state_cache_c::SetProjection(const matrix4x4_c& _matrix)
{
    const D3DMATRIX matrix = ToD3DMatrix(_matrix);
    device->SetTransform(D3DTS_PROJECTION, &matrix);
}

void d3d_state_cache_c::SetWorldMatrix(std::uint32_t _index, const matrix4x3_c& _matrix)
{
    // Matrices above 0 are used only by indexed vertex blending; without skinning they are dropped
    // before they reach the device.
    if (_index != 0 && !skinning)
        return;
    matrix4x4_c wide;
    const D3DMATRIX matrix = ToD3DMatrix(Matrix4x3To4x4(wide, _matrix));
    device->SetTransform(D3DTS_WORLDMATRIX(_index), &matrix);
}

void d3d_state_cache_c::SetNormalizeNormals(bool _on)
{
    SetFlagState(FLAG_NORMALIZE_NORMALS, _on, D3DRS_NORMALIZENORMALS);
}

void d3d_state_cache_c::SetCullMode(DWORD _mode)
{
    if (_mode == cullMode)
        return;
    SetState(D3DRS_CULLMODE, _mode);
    cullMode = _mode;
}

void d3d_state_cache_c::SetClipping(bool _on)
{
    SetFlagState(FLAG_CLIPPING, _on, D3DRS_CLIPPING);
}

void d3d_state_cache_c::SetFillMode(DWORD _mode)
{
    if (_mode == fillMode)
        return;
    SetState(D3DRS_FILLMODE, _mode);
    fillMode = _mode;
}

// Without the depth test the device writes no depth either, so writing is stored as off whatever
// _write says. After (false, true) a call with (true, true) sends both states again. The
// comparison is left as it was while the test is off.
void d3d_state_cache_c::SetDepthState(bool _test, bool _write, DWORD _compare)
{
    if (TestFlag(FLAG_DEPTH_TEST) != _test)
    {
        // A w-buffer needs its own enable value, which is why this state cannot go through
        // SetFlagState.
        SetState(D3DRS_ZENABLE, !_test ? D3DZB_FALSE : wbuffer ? D3DZB_USEW : D3DZB_TRUE);
        StoreFlag(FLAG_DEPTH_TEST, _test);
    }
    SetFlagState(FLAG_DEPTH_WRITE, _test && _write, D3DRS_ZWRITEENABLE);
    if (_test && _compare != depthCompare)
    {
        SetState(D3DRS_ZFUNC, _compare);
        depthCompare = _compare;
    }
}

// The first set of operations belongs to clockwise triangles, or to all triangles when _two_sided
// is false; the second belongs to counter-clockwise ones. For both to count in one draw, culling
// must be off as well, as the shadow volumes do it.
void d3d_state_cache_c::SetStencilState(bool _enable, DWORD _reference, DWORD _compare, DWORD _pass,
                                        DWORD _fail, DWORD _depth_fail, bool _two_sided, DWORD _back_compare,
                                        DWORD _back_pass, DWORD _back_fail, DWORD _back_depth_fail)
{
    SetFlagState(FLAG_STENCIL, _enable, D3DRS_STENCILENABLE);
    const bool twoSidedCaps = (caps.GetCaps().StencilCaps & D3DSTENCILCAPS_TWOSIDED) != 0;
    // Reference and operations stay unsent while the stencil is off. The cache still holds what
    // the device has, so enabling it later sends only the differences.
    if (!_enable)
    {
        SetFlagState(FLAG_TWO_SIDED_STENCIL, false, D3DRS_TWOSIDEDSTENCILMODE);
        return;
    }

    if (_reference != stencilReference)
    {
        SetState(D3DRS_STENCILREF, _reference);
        stencilReference = _reference;
    }
    // Sends the fields of one face that differ from its cached copy. The state names are passed in
    // because the two faces use separate render states for the same four fields.
    auto sendFace = [this](stencil_face_c& _cached, const stencil_face_c& _face, D3DRENDERSTATETYPE _func,
                           D3DRENDERSTATETYPE _pass_state, D3DRENDERSTATETYPE _fail_state,
                           D3DRENDERSTATETYPE _depth_fail_state)
    {
        if (_face.compare != _cached.compare)
            SetState(_func, _face.compare);
        if (_face.pass != _cached.pass)
            SetState(_pass_state, _face.pass);
        if (_face.fail != _cached.fail)
            SetState(_fail_state, _face.fail);
        if (_face.depthFail != _cached.depthFail)
            SetState(_depth_fail_state, _face.depthFail);
        _cached = _face;
    };
    sendFace(stencilFront, {_compare, _pass, _fail, _depth_fail}, D3DRS_STENCILFUNC, D3DRS_STENCILPASS,
             D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL);
    // Without two-sided support the back values are dropped here; the caller then has to draw once
    // for each facing, as DrawShadowVolume does.
    if (!twoSidedCaps)
        return;
    SetFlagState(FLAG_TWO_SIDED_STENCIL, _two_sided, D3DRS_TWOSIDEDSTENCILMODE);
    if (_two_sided)
        sendFace(stencilBack, {_back_compare, _back_pass, _back_fail, _back_depth_fail},
                 D3DRS_CCW_STENCILFUNC, D3DRS_CCW_STENCILPASS, D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL);
}

void d3d_state_cache_c::SetBlendState(bool _enable, DWORD _source, DWORD _destination)
{
    SetFlagState(FLAG_ALPHA_BLEND, _enable, D3DRS_ALPHABLENDENABLE);
    // The factors have no effect with blending off, so they are neither sent nor stored and the
    // cache keeps those the device still has.
    if (!_enable)
        return;
    if (_source != sourceBlend)
    {
        SetState(D3DRS_SRCBLEND, _source);
        sourceBlend = _source;
    }
    if (_destination != destinationBlend)
    {
        SetState(D3DRS_DESTBLEND, _destination);
        destinationBlend = _destination;
    }
}

void d3d_state_cache_c::SetShadeMode(bool _gouraud)
{
    if (TestFlag(FLAG_GOURAUD) == _gouraud)
        return;
    SetState(D3DRS_SHADEMODE, _gouraud ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
    StoreFlag(FLAG_GOURAUD, _gouraud);
}

void d3d_state_cache_c::SetSpecular(bool _on)
{
    SetFlagState(FLAG_SPECULAR, _on, D3DRS_SPECULARENABLE);
}

void d3d_state_cache_c::SetPointSprites(bool _on)
{
    SetFlagState(FLAG_POINT_SPRITES, _on, D3DRS_POINTSPRITEENABLE);
}

void d3d_state_cache_c::SetAlphaTest(bool _enable, float _reference)
{
    SetFlagState(FLAG_ALPHA_TEST, _enable, D3DRS_ALPHATESTENABLE);
    if (!_enable)
        return;
    // The comparison uses the converted byte, since that is what the device stores: two references
    // that give the same byte cause no second call.
    const auto reference = static_cast<std::uint8_t>(vector_helpers_detail::ColourByte(_reference));
    if (reference != alphaReference)
    {
        SetState(D3DRS_ALPHAREF, reference);
        alphaReference = reference;
    }
}

// Vertex fog is used. Linear fog reads start and end, the exponential modes read density; all
// three are kept up to date whatever the mode, so a later change of mode finds them right.
void d3d_state_cache_c::SetFog(bool _enable, DWORD _mode, const vector3_c& _colour, float _start, float _end,
                               float _density)
{
    SetFlagState(FLAG_FOG, _enable, D3DRS_FOGENABLE);
    if (!_enable)
        return;
    if (_mode != fogMode)
    {
        SetState(D3DRS_FOGVERTEXMODE, _mode);
        fogMode = _mode;
    }
    std::uint32_t colour;
    PackColorRgb(colour, _colour);
    // Compared after packing, so colours that differ by less than a byte step count as equal.
    if (colour != fogColour)
    {
        SetState(D3DRS_FOGCOLOR, colour);
        fogColour = colour;
    }
    if (_start != fogStart)
    {
        SetFloatState(D3DRS_FOGSTART, _start);
        fogStart = _start;
    }
    if (_end != fogEnd)
    {
        SetFloatState(D3DRS_FOGEND, _end);
        fogEnd = _end;
    }
    if (_density != fogDensity)
    {
        SetFloatState(D3DRS_FOGDENSITY, _density);
        fogDensity = _density;
    }
}

// With scaling off the size is in pixels. With it on the size is in camera-space units and shrinks
// with distance by the factors sent at the start.
void d3d_state_cache_c::SetPointSize(float _size, bool _scale)
{
    if (_size != pointSize)
    {
        SetFloatState(D3DRS_POINTSIZE, _size);
        pointSize = _size;
    }
    SetFlagState(FLAG_POINT_SCALE, _scale, D3DRS_POINTSCALEENABLE);
}

void d3d_state_cache_c::SetTweenFactor(float _factor)
{
    // Leaves the cached factor alone when tweening is off, since nothing was sent that it could
    // stand for.
    if (!tweening || _factor == tweenFactor)
        return;
    SetFloatState(D3DRS_TWEENFACTOR, _factor);
    tweenFactor = _factor;
}

// Chooses, in this order, hardware or software processing, the vertex layout, the program and the
// fixed-function blending. A tween format with a position or normal makes the draw a tweened one,
// which takes precedence over skinning.
void d3d_state_cache_c::SetVertexProgram(std::uint32_t _slot, const vertex_format_c& _format,
                                         const vertex_format_c& _tween_format, bool _skinning,
                                         std::uint32_t _bones, std::uint32_t _weights)
{
    const bool tweened = _tween_format.hasPosition || _tween_format.hasNormal;

    // Must come before the choice of program, which reads the flag stored here to decide whether
    // variant 1 can run. In the other modes the flag stays clear.
    if (mode == D3D_VP_MIXED)
    {
        const bool software = caps.NeedsSoftwareProcessing(_slot != 0, tweened, _skinning, _bones);
        if (software != TestFlag(FLAG_SOFTWARE_PROCESSING))
        {
            device->SetSoftwareVertexProcessing(software ? TRUE : FALSE);
            StoreFlag(FLAG_SOFTWARE_PROCESSING, software);
        }
    }

    DWORD code = 0;
    IDirect3DVertexDeclaration9* layout = nullptr;
    if (_format.hasPosition)
    {
        // The limits keep each count within its two bits of the index; a fourth coordinate set,
        // for example, is left out of the layout.
        layout = declarations[DeclarationIndex(
            std::min<std::uint32_t>(_format.blendWeightCount, 3), _format.matrixIndexCount != 0,
            _format.hasNormal, _format.hasColor, std::min<std::uint32_t>(_format.texCoordSetCount, 3),
            _tween_format.hasPosition, _tween_format.hasNormal)];
    }
    else if (!_format.hasNormal)
    {
        // A format with neither position nor normal means vertices already in screen coordinates.
        // With a colour the code is 0x044, and with one coordinate set as well 0x144, since the
        // set count starts at bit 8.
        code = D3DFVF_XYZRHW | (_format.hasColor ? D3DFVF_DIFFUSE : 0) |
               (std::min<std::uint32_t>(_format.texCoordSetCount, 8) << D3DFVF_TEXCOUNT_SHIFT);
    }
    // Setting a vertex format code replaces the declaration on the device and the other way round,
    // so the two are compared and stored as a pair.
    if (code != fvf || layout != declaration)
    {
        if (code != 0)
            device->SetFVF(code);
        else
            device->SetVertexDeclaration(layout);
        fvf = code;
        declaration = layout;
    }

    // Variant 1 is preferred when it exists and vertex shader 2.0 can run under the current
    // processing; otherwise variant 0 is taken. If that is null too, the device falls back to
    // fixed-function vertices. A slot out of range keeps the bound program.
    if (_slot != vertexProgram && _slot < kVertexProgramSlots)
    {
        IDirect3DVertexShader9* program = vertexPrograms[_slot * kVertexProgramVariants + 1];
        if (!program || !caps.SupportsVertexShader(2, 0, TestFlag(FLAG_SOFTWARE_PROCESSING)))
            program = vertexPrograms[_slot * kVertexProgramVariants];
        device->SetVertexShader(program);
        vertexProgram = _slot;
    }

    if (tweening || skinning)
    {
        const bool indexed = _skinning && !tweened;
        // These three values settle both states sent below: tweened decides first, then indexed,
        // which equals _skinning when nothing is tweened, and then the number of weights.
        if (tweened != TestFlag(FLAG_TWEEN_BLEND) || indexed != TestFlag(FLAG_INDEXED_BLEND) ||
            _weights != blendWeights)
        {
            DWORD blend = D3DVBF_DISABLE;
            if (tweened)
                blend = D3DVBF_TWEENING;
            else if (_skinning)
                blend = (_weights >= 1 && _weights <= 3) ? _weights : D3DVBF_0WEIGHTS;
            SetState(D3DRS_INDEXEDVERTEXBLENDENABLE, indexed ? TRUE : FALSE);
            SetState(D3DRS_VERTEXBLEND, blend);
            StoreFlag(FLAG_TWEEN_BLEND, tweened);
            StoreFlag(FLAG_INDEXED_BLEND, indexed);
            blendWeights = _weights;
        }
    }
}

void d3d_state_cache_c::SetPixelShader(std::uint32_t _slot)
{
    if (_slot == pixelProgram || _slot >= kPixelProgramSlots)
        return;
    // A slot without a program passes null, which selects the fixed-function texture stages.
    device->SetPixelShader(pixelPrograms[_slot]);
    pixelProgram = _slot;
}

// Binds the main mesh to stream 0 and the tween target to stream 1. The indices come from the main
// mesh alone, so the second one must have its vertices in the same order.
void d3d_state_cache_c::SetStreams(const d3d_geometry_c* _main, const d3d_geometry_c* _second)
{
    IDirect3DVertexBuffer9* main = _main ? _main->GetVertexBuffer() : nullptr;
    IDirect3DVertexBuffer9* second = _second ? _second->GetVertexBuffer() : nullptr;
    IDirect3DIndexBuffer9* indices = _main ? _main->GetIndexBuffer() : nullptr;
    // The stride goes out only together with a different buffer, so one vertex buffer has to keep
    // one stride.
    if (main != stream0)
    {
        device->SetStreamSource(0, main, 0, _main ? _main->GetStride() : 0);
        stream0 = main;
    }
    if (second != stream1)
    {
        device->SetStreamSource(1, second, 0, _second ? _second->GetStride() : 0);
        stream1 = second;
    }
    if (indices != indexBuffer)
    {
        device->SetIndices(indices);
        indexBuffer = indices;
    }
}

// ---- Program constants ---------------------------------------------------------------------------

IDirect3DVertexShader9* d3d_state_cache_c::GetVertexProgram(std::uint32_t _slot, std::uint32_t _variant) const
{
    // The variant is checked as well, because one too large would reach into the programs of the
    // next slot. Null also means a program that was not made, which DrawShadowVolume uses to skip
    // a volume it cannot extrude.
    if (_slot >= kVertexProgramSlots || _variant >= kVertexProgramVariants)
        return nullptr;
    return vertexPrograms[_slot * kVertexProgramVariants + _variant];
}

IDirect3DPixelShader9* d3d_state_cache_c::GetPixelProgram(std::uint32_t _slot) const
{
    return _slot < kPixelProgramSlots ? pixelPrograms[_slot] : nullptr;
}

std::uint32_t d3d_state_cache_c::GetPixelSamplerCount(std::uint32_t _slot) const
{
    return _slot < kPixelProgramSlots ? pixelSamplerCounts[_slot] : 0;
}

const LPCSTR* d3d_state_cache_c::GetPixelSamplers(std::uint32_t _slot) const
{
    // Only as many entries as GetPixelSamplerCount reports are to be read; both reject the same
    // slots.
    return _slot < kPixelProgramSlots ? pixelSamplers[_slot] : nullptr;
}

ID3DXConstantTable* d3d_state_cache_c::GetVertexConstants(std::uint32_t _slot) const
{
    // Slot 0 stands for the fixed-function path and has no constants, so setting one by name for
    // it does nothing.
    return _slot != 0 && _slot < kVertexProgramSlots ? vertexConstants[_slot] : nullptr;
}

ID3DXConstantTable* d3d_state_cache_c::GetPixelConstants(std::uint32_t _slot) const
{
    return _slot != 0 && _slot < kPixelProgramSlots ? pixelConstants[_slot] : nullptr;
}

bool d3d_state_cache_c::FindRegister(ID3DXConstantTable* _table, const char* _name, UINT& _register)
{
    // A slot whose program was not made has no table: its names load nothing.
    if (!_table || !_name)
        return false;
    // The null parent searches the top-level constants. The search runs on each call; no register
    // is remembered.
    const D3DXHANDLE handle = _table->GetConstantByName(nullptr, _name);
    if (!handle)
        return false;
    D3DXCONSTANT_DESC description;
    // On entry the room for descriptions, on return the number written. Only the first description
    // is asked for, and its register is used.
    UINT count = 1;
    if (FAILED(_table->GetConstantDesc(handle, &description, &count)) || count == 0)
        return false;
    _register = description.RegisterIndex;
    return true;
}

// The shorter constant forms widen to four floats: a scalar as (x, 0, 0, 0), a two-vector as
// (x, y, 0, 1), a three-vector as (x, y, z, 1) or with its own w.
static vector4_c AsConstant(float _x)
{
    return {_x, 0.0f, 0.0f, 0.0f};
}

static vector4_c AsConstant(const vector2_c& _v)
{
    return {_v.x, _v.y, 0.0f, 1.0f};
}

static vector4_c AsConstant(const vector3_c& _v, float _w = 1.0f)
{
    return {_v.x, _v.y, _v.z, _w};
}

// Writes one register of four floats, which relies on the vector's members lying next to each
// other from x on. Registers belong to the device and not to a program, so a value stays until
// something writes the same register again.
void d3d_state_cache_c::SetVertexConstant(std::uint32_t _register, const vector4_c& _value)
{
    device->SetVertexShaderConstantF(_register, &_value.x, 1);
}

// clang-format off
void d3d_state_cache_c::SetVertexConstant(std::uint32_t _register, float _x) { SetVertexConstant(_register, AsConstant(_x)); }
void d3d_state_cache_c::SetVertexConstant(std::uint32_t _register, const vector2_c& _value) { SetVertexConstant(_register, AsConstant(_value)); }
void d3d_state_cache_c::SetVertexConstant(std::uint32_t _register, const vector3_c& _value) { SetVertexConstant(_register, AsConstant(_value)); }
// The explicit w separates directions from points: the directional shadow light passes 0, while
// the point light uses the form above and gets 1.
void d3d_state_cache_c::SetVertexConstant(std::uint32_t _register, const vector3_c& _value, float _w) { SetVertexConstant(_register, AsConstant(_value, _w)); }
// clang-format on

void d3d_state_cache_c::SetVertexConstantMatrix(std::uint32_t _register, const matrix4x4_c& _matrix)
{
    // Turns the matrix so that each register holds one of its columns, letting a shader get each
    // result component with one dot product against a row vector. The translation in m[3][0] to
    // m[3][2] ends up in the w of the first three registers. Four registers are overwritten, from
    // _register to _register + 3.
    float transposed[4][4];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transposed[row][column] = _matrix.m[column][row];
    device->SetVertexShaderConstantF(_register, &transposed[0][0], 4);
}

void d3d_state_cache_c::SetVertexConstantByName(std::uint32_t _slot, const char* _name,
                                                const vector4_c& _value)
{
    // The slot serves only to find the name; whether its program is bound is not checked. A name
    // the table lacks is ignored, so callers may set constants that a program does not use.
    UINT reg;
    if (FindRegister(GetVertexConstants(_slot), _name, reg))
        SetVertexConstant(reg, _value);
}

// clang-format off
void d3d_state_cache_c::SetVertexConstantByName(std::uint32_t _slot, const char* _name, float _x) { SetVertexConstantByName(_slot, _name, AsConstant(_x)); }
void d3d_state_cache_c::SetVertexConstantByName(std::uint32_t _slot, const char* _name, const vector2_c& _value) { SetVertexConstantByName(_slot, _name, AsConstant(_value)); }
void d3d_state_cache_c::SetVertexConstantByName(std::uint32_t _slot, const char* _name, const vector3_c& _value) { SetVertexConstantByName(_slot, _name, AsConstant(_value)); }
void d3d_state_cache_c::SetVertexConstantByName(std::uint32_t _slot, const char* _name, const vector3_c& _value, float _w) { SetVertexConstantByName(_slot, _name, AsConstant(_value, _w)); }
// clang-format on

void d3d_state_cache_c::SetVertexConstantMatrixByName(std::uint32_t _slot, const char* _name,
                                                      const matrix4x4_c& _matrix)
{
    UINT reg;
    // The name gives the first of the four registers the matrix fills.
    if (FindRegister(GetVertexConstants(_slot), _name, reg))
        SetVertexConstantMatrix(reg, _matrix);
}

void d3d_state_cache_c::SetPixelConstant(std::uint32_t _register, const vector4_c& _value)
{
    // Pixel registers are separate from vertex registers, so the same number in both does not
    // collide.
    device->SetPixelShaderConstantF(_register, &_value.x, 1);
}

// clang-format off
void d3d_state_cache_c::SetPixelConstant(std::uint32_t _register, float _x) { SetPixelConstant(_register, AsConstant(_x)); }
void d3d_state_cache_c::SetPixelConstant(std::uint32_t _register, const vector2_c& _value) { SetPixelConstant(_register, AsConstant(_value)); }
void d3d_state_cache_c::SetPixelConstant(std::uint32_t _register, const vector3_c& _value) { SetPixelConstant(_register, AsConstant(_value)); }
void d3d_state_cache_c::SetPixelConstant(std::uint32_t _register, const vector3_c& _value, float _w) { SetPixelConstant(_register, AsConstant(_value, _w)); }
// clang-format on

void d3d_state_cache_c::SetPixelConstantByName(std::uint32_t _slot, const char* _name,
                                               const vector4_c& _value)
{
    UINT reg;
    // Works like the vertex form but searches the pixel slot's table, so a slot number must not be
    // carried over from one kind to the other.
    if (FindRegister(GetPixelConstants(_slot), _name, reg))
        SetPixelConstant(reg, _value);
}

// clang-format off
void d3d_state_cache_c::SetPixelConstantByName(std::uint32_t _slot, const char* _name, float _x) { SetPixelConstantByName(_slot, _name, AsConstant(_x)); }
void d3d_state_cache_c::SetPixelConstantByName(std::uint32_t _slot, const char* _name, const vector2_c& _value) { SetPixelConstantByName(_slot, _name, AsConstant(_value)); }
void d3d_state_cache_c::SetPixelConstantByName(std::uint32_t _slot, const char* _name, const vector3_c& _value) { SetPixelConstantByName(_slot, _name, AsConstant(_value)); }
void d3d_state_cache_c::SetPixelConstantByName(std::uint32_t _slot, const char* _name, const vector3_c& _value, float _w) { SetPixelConstantByName(_slot, _name, AsConstant(_value, _w)); }
// clang-format on
