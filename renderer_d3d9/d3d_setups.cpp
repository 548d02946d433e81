/*
 * Sets render targets, texture stages and samplers on the Direct3D device, keeping a record of
 * what was last sent so that a repeated request costs few calls. Create puts down the starting
 * records, Setup compares each request with them and updates both sides, and Reset runs Setup with
 * neutral values over the remaining slots. The records hold only while these states are changed
 * through these classes; a direct device call would leave them stale and a needed change could be
 * skipped. Release forgets the records without restoring the device.
 */
#include "renderer_d3d9/d3d_setups.h"

#include <stdexcept>

#include "base/vector_helpers.h"
#include "renderer_d3d9/d3d_texture.h"
#include "renderer_d3d9/d3d_utility.h"

namespace
{
// The cast gives null both for a null pointer and for a texture of another class, so callers treat
// the two alike.
const d3d_texture_c* AsDeviceTexture(const texture_c* _texture)
{
    return dynamic_cast<const d3d_texture_c*>(_texture);
}
} // namespace

// ---- Render targets ------------------------------------------------------------------------------

d3d_target_setup_c::target_settings_c::target_settings_c(IDirect3DDevice9* _device, std::uint32_t _index,
                                                         IDirect3DSurface9* _default_surface, bool _masks)
    : device(_device), index(_index), defaultSurface(_default_surface), bound(_default_surface),
      masks(_masks), r(true), g(true), b(true), a(true)
{
}

// Without a usable surface the target falls back to its default: the back buffer for index 0, null
// for the others, which unbinds them.
void d3d_target_setup_c::target_settings_c::Setup(bool _r, bool _g, bool _b, bool _a,
                                                  const texture_c* _texture)
{
    const d3d_texture_c* texture = AsDeviceTexture(_texture);
    IDirect3DSurface9* surface = texture ? texture->GetSurface() : nullptr;
    if (!surface)
        surface = defaultSurface;
    if (surface != bound)
    {
        device->SetRenderTarget(index, surface);
        bound = surface;
    }
    // The surface has already been switched by now, so the exception for a partial mask leaves the
    // new target bound.
    if (!masks)
    {
        if (!_r || !_g || !_b || !_a)
            throw std::invalid_argument("void d3d_target_setup_c::target_settings_c::Setup(bool _r, bool _g, "
                                        "bool _b, bool _a, const texture_c* _texture)");
        return;
    }
    if (_r == r && _g == g && _b == b && _a == a)
        return;
    static constexpr D3DRENDERSTATETYPE kMaskStates[] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                                         D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
    // Direct3D 9 has write-mask states for four targets only; further ones just record the mask.
    // Red is bit 0 and alpha bit 3, so red and alpha alone give 1 | 8 = 9.
    if (index < 4)
        device->SetRenderState(kMaskStates[index],
                               DWORD(_r) | DWORD(_g) << 1 | DWORD(_b) << 2 | DWORD(_a) << 3);
    r = _r;
    g = _g;
    b = _b;
    a = _a;
}

// On failure the target list stays empty, so later Setup and Reset calls do nothing. On success no
// mask is sent: the records start with all channels on, which is the Direct3D default.
bool d3d_target_setup_c::Create(IDirect3DDevice9* _device, std::uint32_t _count, bool _masks)
{
    Release();
    device = _device;
    // GetRenderTarget adds a reference to the surface, which is held until Release.
    if (FAILED(device->GetRenderTarget(0, &backBuffer)))
    {
        backBuffer = nullptr;
        return false;
    }
    targets.reserve(_count);
    for (std::uint32_t i = 0; i < _count; ++i)
        targets.emplace_back(device, i, i == 0 ? backBuffer : nullptr, _masks);
    return true;
}

void d3d_target_setup_c::Setup(std::uint32_t _index, bool _r, bool _g, bool _b, bool _a,
                               const texture_c* _texture)
{
    if (_index < targets.size())
        SetupTarget(_index, _r, _g, _b, _a, _texture);
}

void d3d_target_setup_c::SetupTarget(std::uint32_t _index, bool _r, bool _g, bool _b, bool _a,
                                     const texture_c* _texture)
{
    // Comparing the surface before and after counts real switches of target 0, not calls. Direct3D
    // resets the viewport to the whole surface on such a switch, so a viewport set earlier no
    // longer holds.
    const IDirect3DSurface9* before = targets[_index].GetBound();
    targets[_index].Setup(_r, _g, _b, _a, _texture);
    if (_index == 0 && targets[0].GetBound() != before)
        ++firstTargetChanges;
    // The flag is sticky: binding another surface afterwards does not clear it, only Watch or
    // Release does.
    if (watched && targets[_index].GetBound() == watched)
        watchedBound = true;
}

// Starts a new watch. A surface that is bound at this moment counts as bound at once, since
// drawing could reach it without a further Setup. With no surface to watch the flag stays false.
void d3d_target_setup_c::Watch(const texture_c* _texture)
{
    const d3d_texture_c* texture = AsDeviceTexture(_texture);
    watched = texture ? texture->GetSurface() : nullptr;
    watchedBound = false;
    for (const target_settings_c& target : targets)
        watchedBound = watchedBound || (watched && target.GetBound() == watched);
}

// Starting from 1 keeps the first target and unbinds the rest; starting from 0 also brings back
// the back buffer.
void d3d_target_setup_c::Reset(std::uint32_t _from)
{
    for (std::uint32_t i = _from; i < targets.size(); ++i)
        SetupTarget(i, true, true, true, true, nullptr);
}

void d3d_target_setup_c::Release()
{
    ReleaseObject(backBuffer);
    targets.clear();
    firstTargetChanges = 0;
    watched = nullptr;
    watchedBound = false;
    device = nullptr;
}

// ---- Texture stages ------------------------------------------------------------------------------

void d3d_stage_setup_c::Create(IDirect3DDevice9* _device, std::uint32_t _stages, std::uint32_t _textures)
{
    Release();
    device = _device;
    stages.reserve(_stages);
    for (std::uint32_t s = 0; s < _stages; ++s)
    {
        // This record has to match the device calls below, because Setup sends only differences
        // from it. Stages numbered _textures and up are marked as having no texture unit.
        stages.push_back({device, s, s < _textures, {}, {}, nullptr, s, false, 0.0f});
        device->SetTexture(s, nullptr);
        // The off-diagonal bump terms stay zero from here on; Setup writes only the two diagonal
        // ones, which makes the bump matrix a uniform scale.
        device->SetTextureStageState(s, D3DTSS_BUMPENVMAT01, 0);
        device->SetTextureStageState(s, D3DTSS_BUMPENVMAT10, 0);
        device->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
        device->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device->SetTextureStageState(s, D3DTSS_BUMPENVMAT00, 0);
        device->SetTextureStageState(s, D3DTSS_BUMPENVMAT11, 0);
    }
    textureFactor = 0;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
}

void d3d_stage_setup_c::Setup(std::uint32_t _stage, const d3d_stage_op_c& _colour,
                              const d3d_stage_op_c& _alpha, const texture_c* _texture,
                              std::int32_t _tex_coord_index, const matrix4x3_c* _transform, float _bump_scale)
{
    if (_stage >= stages.size())
        return;
    stage_c& stage = stages[_stage];
    if (!(_colour == stage.colour))
    {
        device->SetTextureStageState(_stage, D3DTSS_COLOROP, _colour.op);
        device->SetTextureStageState(_stage, D3DTSS_COLORARG1, _colour.arg1);
        device->SetTextureStageState(_stage, D3DTSS_COLORARG2, _colour.arg2);
        device->SetTextureStageState(_stage, D3DTSS_COLORARG0, _colour.arg0);
        stage.colour = _colour;
    }
    if (!(_alpha == stage.alpha))
    {
        device->SetTextureStageState(_stage, D3DTSS_ALPHAOP, _alpha.op);
        device->SetTextureStageState(_stage, D3DTSS_ALPHAARG1, _alpha.arg1);
        device->SetTextureStageState(_stage, D3DTSS_ALPHAARG2, _alpha.arg2);
        device->SetTextureStageState(_stage, D3DTSS_ALPHAARG0, _alpha.arg0);
        stage.alpha = _alpha;
    }

    const d3d_texture_c* texture = AsDeviceTexture(_texture);
    // A stage without a unit still takes operations and coordinates, but its texture is never
    // bound by Setup.
    if (stage.hasUnit)
    {
        IDirect3DBaseTexture9* base = texture ? texture->GetBaseTexture() : nullptr;
        if (base != stage.texture)
        {
            device->SetTexture(_stage, base);
            stage.texture = base;
        }
    }
    if (_texture)
    {
        // A negative index selects the set with the stage's own number, so -1 on stage 2 reads set
        // 2. Without a texture the index is left as it was.
        const std::uint32_t index = _tex_coord_index < 0 ? _stage : std::uint32_t(_tex_coord_index);
        if (index != stage.texCoordIndex)
        {
            device->SetTextureStageState(_stage, D3DTSS_TEXCOORDINDEX, index);
            stage.texCoordIndex = index;
        }
    }
    // The matrix has no record to compare with, so it is sent on each call that passes one. Only
    // switching the transform off is filtered, through the stage's flag.
    if (_transform)
    {
        matrix4x4_c wide;
        const D3DMATRIX matrix = ToD3DMatrix(Matrix4x3To4x4(wide, *_transform));
        // The texture transform states are numbered consecutively, so adding 2 for stage 2 gives
        // D3DTS_TEXTURE2.
        device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + _stage), &matrix);
        // A cube map is looked up by a three-part direction, a flat texture by two coordinates.
        const bool cube = texture && texture->IsCube();
        device->SetTextureStageState(_stage, D3DTSS_TEXTURETRANSFORMFLAGS,
                                     cube ? D3DTTFF_COUNT3 : D3DTTFF_COUNT2);
        stage.transform = true;
    }
    else if (stage.transform)
    {
        device->SetTextureStageState(_stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        stage.transform = false;
    }
    // Other operations ignore the bump matrix, so their scale is neither sent nor recorded. The
    // record thus keeps the last scale on the device, and a later bump stage with the same scale
    // needs no call.
    if (_colour.op == D3DTOP_BUMPENVMAP && _bump_scale != stage.bumpScale)
    {
        // The state takes a DWORD that carries the bit pattern of a float; a plain conversion
        // would turn 0.5 into 0.
        device->SetTextureStageState(_stage, D3DTSS_BUMPENVMAT00, FloatBits(_bump_scale));
        device->SetTextureStageState(_stage, D3DTSS_BUMPENVMAT11, FloatBits(_bump_scale));
        stage.bumpScale = _bump_scale;
    }
}

// Passing no texture and no transform unbinds the texture and switches the matrix off, while the
// coordinate index keeps its last value.
void d3d_stage_setup_c::Reset(std::uint32_t _from)
{
    for (std::uint32_t s = _from; s < stages.size(); ++s)
        Setup(s, d3d_stage_op_c(), d3d_stage_op_c(), nullptr, -1, nullptr, 0.0f);
}

void d3d_stage_setup_c::SetTextureFactor(const vector3_c& _colour, float _alpha)
{
    std::uint32_t packed;
    PackColorRgba(packed, _colour, _alpha);
    // The comparison is made on the packed value, so colours that differ only below its precision
    // cause no call.
    if (packed == textureFactor)
        return;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, packed);
    textureFactor = packed;
}

void d3d_stage_setup_c::Release()
{
    stages.clear();
    textureFactor = 0;
    device = nullptr;
}

// ---- Samplers ------------------------------------------------------------------------------------

void d3d_sampler_setup_c::Create(IDirect3DDevice9* _device, std::uint32_t _samplers,
                                 std::uint32_t _anisotropy)
{
    Release();
    device = _device;
    anisotropy = _anisotropy;
    // Point filtering, no mipmaps and clamping: the same state the loop below sends, so that the
    // first Setup compares correctly.
    samplers.assign(_samplers, {0, false, true});
    for (std::uint32_t s = 0; s < _samplers; ++s)
    {
        device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
}

void d3d_sampler_setup_c::Setup(std::uint32_t _sampler, bool _unfiltered, bool _mipmapped, bool _clamp)
{
    if (_sampler >= samplers.size())
        return;
    sampler_c& sampler = samplers[_sampler];
    // The filter number is 0 for point, 1 for linear and above 1 for anisotropic with that level.
    // With an anisotropy of 4, a filtered request gives 4 and an unfiltered one 0; with an
    // anisotropy of 0, filtered requests also end up as point.
    const std::uint32_t filter = _unfiltered ? 0 : anisotropy;
    if (filter != sampler.filter || _mipmapped != sampler.mipmapped)
    {
        // D3DTEXF_NONE makes the device read only the largest level, so it stands unless mipmaps
        // are asked for.
        DWORD mip = D3DTEXF_NONE;
        if (filter == 0)
        {
            device->SetSamplerState(_sampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            device->SetSamplerState(_sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            if (_mipmapped)
                mip = D3DTEXF_POINT;
        }
        else if (filter == 1)
        {
            device->SetSamplerState(_sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(_sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            if (_mipmapped)
                mip = D3DTEXF_LINEAR;
        }
        else
        {
            // Only minification is anisotropic here; magnification stays linear.
            device->SetSamplerState(_sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(_sampler, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
            device->SetSamplerState(_sampler, D3DSAMP_MAXANISOTROPY, filter);
            if (_mipmapped)
                mip = D3DTEXF_LINEAR;
        }
        device->SetSamplerState(_sampler, D3DSAMP_MIPFILTER, mip);
        sampler.filter = filter;
        sampler.mipmapped = _mipmapped;
    }
    // Addressing is compared apart from filtering, so a change of one does not resend the other.
    if (_clamp != sampler.clamp)
    {
        const DWORD address = _clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        device->SetSamplerState(_sampler, D3DSAMP_ADDRESSU, address);
        device->SetSamplerState(_sampler, D3DSAMP_ADDRESSV, address);
        sampler.clamp = _clamp;
    }
}

// With the list empty, Setup returns at its range check until Create runs again.
void d3d_sampler_setup_c::Release()
{
    samplers.clear();
    anisotropy = 0;
    device = nullptr;
}
