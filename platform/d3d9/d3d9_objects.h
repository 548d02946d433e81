// Pieces both Direct3D 9 implementations share: reference counting, the format and vertex-layout
// tables, and the capability profile of the OpenGL device (which the recording device starts from).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"

// Implements the reference count of interface I; the object deletes itself at the last Release.
template <class I> class d3d9_ref_c : public I
{
public:
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ~d3d9_ref_c() override = default;

private:
    std::atomic<ULONG> references{1};
};

// Hands out _object with a reference added; D3DERR_INVALIDCALL when there is none or nowhere to
// put it.
template <class T, class I> HRESULT D3DHandOut(T* _object, I** _out)
{
    if (!_object || !_out)
        return D3DERR_INVALIDCALL;
    _object->AddRef();
    *_out = _object;
    return D3D_OK;
}

// What a device made, counted as Direct3D 9 counts it. The caller's references (AddRef, Release)
// hold the device from the first to the last, so that a device outlives every object of it that a
// caller holds. The device's own references (a binding, the back buffer) are Keep and LetGo: they
// hold nothing, so that a device that holds what holds it still ends with the caller's last
// reference, and lets go of its own as it ends. An object goes when it has neither kind left.
class d3d9_child_c
{
public:
    virtual void Keep() = 0;
    virtual void LetGo() = 0;
    // The device that made this object.
    virtual IDirect3DDevice9* Maker() const = 0;

protected:
    virtual ~d3d9_child_c() = default;
};

// The object another one is part of (a texture, for the surfaces of its levels): every reference
// to the part is one to it, so a level keeps its texture alive, and the texture ends its parts.
struct d3d9_owner_c
{
    IUnknown* counted = nullptr;
    d3d9_child_c* child = nullptr;
};

// Implements d3d9_child_c and GetDevice for an object of interface I made by _device, alone or as
// part of _owner.
template <class I> class d3d9_child_ref_c : public I, public d3d9_child_c
{
public:
    explicit d3d9_child_ref_c(IDirect3DDevice9* _device, d3d9_owner_c _owner = {})
        : device(_device), owner(_owner)
    {
        if (!owner.counted)
            device->AddRef();
    }

    ULONG AddRef() override
    {
        if (owner.counted)
            return owner.counted->AddRef();
        // Held by the caller again after the device alone held it: the device is held again too.
        if (references++ == 0)
            device->AddRef();
        return references;
    }
    ULONG Release() override
    {
        if (owner.counted)
            return owner.counted->Release();
        const ULONG left = --references;
        if (left == 0)
        {
            // The object may need its device while it ends.
            IDirect3DDevice9* maker = device;
            if (kept == 0)
                delete this;
            maker->Release();
        }
        return left;
    }
    void Keep() override
    {
        if (owner.child)
            owner.child->Keep();
        else
            ++kept;
    }
    void LetGo() override
    {
        if (owner.child)
            owner.child->LetGo();
        else if (--kept == 0 && references == 0)
            delete this;
    }
    IDirect3DDevice9* Maker() const override { return device; }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override { return D3DHandOut(device, ppDevice); }

    // For the owner alone: ends a part of it.
    void EndPart() { delete this; }

protected:
    ~d3d9_child_ref_c() override = default;

private:
    IDirect3DDevice9* device;
    d3d9_owner_c owner;
    // Device objects are used on one thread.
    ULONG references = 1;
    ULONG kept = 0;
};

// A texture whose levels are surfaces: levels_t makes them (from the texture as their owner and the
// arguments after the device) and gives Surface(face, level), null outside its faces and levels,
// and LevelCount(). Every level operation is the surface's own; a level that is not there is
// D3DERR_INVALIDCALL.
template <class I, class levels_t, D3DRESOURCETYPE type>
class d3d9_levels_texture_c : public d3d9_child_ref_c<I>
{
public:
    template <class... args_t>
    explicit d3d9_levels_texture_c(IDirect3DDevice9* _device, args_t&&... _levels)
        : d3d9_child_ref_c<I>(_device), levels(d3d9_owner_c{this, this}, std::forward<args_t>(_levels)...)
    {
    }

    D3DRESOURCETYPE GetType() override { return type; }
    DWORD GetLevelCount() override { return levels.LevelCount(); }
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override
    {
        auto* surface = levels.Surface(0, Level);
        return surface ? surface->GetDesc(pDesc) : D3DERR_INVALIDCALL;
    }

    const levels_t& Levels() const { return levels; }

protected:
    HRESULT HandOutLevel(UINT _face, UINT _level, IDirect3DSurface9** _out)
    {
        return D3DHandOut(levels.Surface(_face, _level), _out);
    }
    HRESULT LockLevel(UINT _face, UINT _level, D3DLOCKED_RECT* _locked, const RECT* _rect, DWORD _flags)
    {
        auto* surface = levels.Surface(_face, _level);
        return surface ? surface->LockRect(_locked, _rect, _flags) : D3DERR_INVALIDCALL;
    }
    HRESULT UnlockLevel(UINT _face, UINT _level)
    {
        auto* surface = levels.Surface(_face, _level);
        return surface ? surface->UnlockRect() : D3DERR_INVALIDCALL;
    }

private:
    levels_t levels;
};

// A 2D texture: one face of levels.
template <class levels_t>
class d3d9_texture_c : public d3d9_levels_texture_c<IDirect3DTexture9, levels_t, D3DRTYPE_TEXTURE>
{
public:
    using d3d9_levels_texture_c<IDirect3DTexture9, levels_t, D3DRTYPE_TEXTURE>::d3d9_levels_texture_c;

    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override
    {
        return this->HandOutLevel(0, Level, ppSurfaceLevel);
    }
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override
    {
        return this->LockLevel(0, Level, pLockedRect, pRect, Flags);
    }
    HRESULT UnlockRect(UINT Level) override { return this->UnlockLevel(0, Level); }
};

// A cube texture: six faces of levels, in D3DCUBEMAP_FACES order.
template <class levels_t>
class d3d9_cube_texture_c
    : public d3d9_levels_texture_c<IDirect3DCubeTexture9, levels_t, D3DRTYPE_CUBETEXTURE>
{
public:
    using d3d9_levels_texture_c<IDirect3DCubeTexture9, levels_t, D3DRTYPE_CUBETEXTURE>::d3d9_levels_texture_c;

    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level,
                              IDirect3DSurface9** ppCubeMapSurface) override
    {
        return this->HandOutLevel(UINT(FaceType), Level, ppCubeMapSurface);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     DWORD Flags) override
    {
        return this->LockLevel(UINT(FaceType), Level, pLockedRect, pRect, Flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) override
    {
        return this->UnlockLevel(UINT(FaceType), Level);
    }
};

// A vertex declaration: the elements it was made from.
class d3d9_declaration_c : public d3d9_child_ref_c<IDirect3DVertexDeclaration9>
{
public:
    d3d9_declaration_c(IDirect3DDevice9* _device, std::vector<D3DVERTEXELEMENT9> _elements)
        : d3d9_child_ref_c(_device), elements(std::move(_elements))
    {
    }

    HRESULT GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) override
    {
        if (!pNumElements)
            return D3DERR_INVALIDCALL;
        if (pElement)
        {
            std::copy(elements.begin(), elements.end(), pElement);
            pElement[elements.size()] = D3DDECL_END();
        }
        *pNumElements = UINT(elements.size() + 1);
        return D3D_OK;
    }

    // Without the end marker.
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements; }

private:
    std::vector<D3DVERTEXELEMENT9> elements;
};

// A vertex or pixel program: the descriptor it was made from (which its maker keeps alive).
template <class I> class d3d9_shader_c : public d3d9_child_ref_c<I>
{
public:
    d3d9_shader_c(IDirect3DDevice9* _device, const D3DPROGRAM_DESC* _program)
        : d3d9_child_ref_c<I>(_device), program(_program)
    {
    }

    HRESULT GetFunction(void* pData, UINT* pSizeOfData) override
    {
        if (!pSizeOfData)
            return D3DERR_INVALIDCALL;
        if (pData)
            std::memcpy(pData, program, sizeof(D3DPROGRAM_DESC));
        *pSizeOfData = sizeof(D3DPROGRAM_DESC);
        return D3D_OK;
    }

    const D3DPROGRAM_DESC* Program() const { return program; }

private:
    const D3DPROGRAM_DESC* program;
};

// Bits per pixel of a format (4 for DXT1, 8 for DXT2-5); 0 for formats this platform does not know.
UINT D3DFormatBits(D3DFORMAT _format);
bool D3DFormatIsCompressed(D3DFORMAT _format);
bool D3DFormatIsDepth(D3DFORMAT _format);
// Whether a depth format has stencil bits.
bool D3DFormatHasStencil(D3DFORMAT _format);
// Bytes of one row of _width pixels (of one row of 4x4 blocks for compressed formats).
UINT D3DFormatPitch(D3DFORMAT _format, UINT _width);
// Bytes of a whole _width x _height level.
UINT D3DFormatLevelSize(D3DFORMAT _format, UINT _width, UINT _height);
// Number of levels of a full mipmap chain down to 1 x 1.
UINT D3DFullLevelCount(UINT _width, UINT _height);

// A surface whose pixels live in memory as Direct3D lays them out: LockRect hands them out (a
// rectangle within the surface, or all of it), UnlockRect passes the lock's flags to Unlocked,
// where a device sends the pixels on. A surface made without memory (a render target drawn into
// elsewhere) cannot be locked. A level of a texture has the texture as its owner.
class d3d9_surface_c : public d3d9_child_ref_c<IDirect3DSurface9>
{
public:
    d3d9_surface_c(IDirect3DDevice9* _device, const D3DSURFACE_DESC& _desc, bool _in_memory,
                   d3d9_owner_c _owner = {});

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    const D3DSURFACE_DESC& Desc() const { return desc; }
    BYTE* Bits() { return bytes.data(); }
    UINT Pitch() const { return D3DFormatPitch(desc.Format, desc.Width); }

protected:
    ~d3d9_surface_c() override = default;
    // After an unlock of a lock made with _flags.
    virtual void Unlocked(DWORD _flags);

private:
    D3DSURFACE_DESC desc;
    std::vector<BYTE> bytes;
    bool locked = false;
    DWORD lockFlags = 0;
};

// The surfaces of a texture's levels, for each face: Surface(face, level) is null outside them.
// Parts of the texture, which they end with.
template <class surface_t> class d3d9_levels_c
{
public:
    d3d9_levels_c(const d3d9_levels_c&) = delete;
    d3d9_levels_c& operator=(const d3d9_levels_c&) = delete;
    ~d3d9_levels_c()
    {
        for (surface_t* surface : surfaces)
            surface->EndPart();
    }

    surface_t* Surface(UINT _face, UINT _level) const
    {
        return _face < faces && _level < levelCount ? surfaces[size_t(_face) * levelCount + _level] : nullptr;
    }
    UINT LevelCount() const { return levelCount; }

protected:
    d3d9_levels_c() = default;

    // Makes _faces chains of _count levels, the first _width x _height, each next one half as wide
    // and high down to 1; _make(face, level, desc) makes the surface of one.
    template <class make_t>
    void MakeLevels(UINT _faces, UINT _count, UINT _width, UINT _height, DWORD _usage, D3DFORMAT _format,
                    D3DPOOL _pool, make_t&& _make)
    {
        faces = _faces;
        levelCount = _count;
        for (UINT face = 0; face < _faces; ++face)
        {
            UINT width = _width, height = _height;
            for (UINT level = 0; level < _count; ++level)
            {
                const D3DSURFACE_DESC desc = {
                    _format, D3DRTYPE_SURFACE, _usage, _pool, D3DMULTISAMPLE_NONE, 0, width, height};
                surfaces.push_back(_make(face, level, desc));
                width = std::max(1u, width / 2);
                height = std::max(1u, height / 2);
            }
        }
    }

private:
    std::vector<surface_t*> surfaces;
    UINT faces = 0;
    UINT levelCount = 0;
};

// A vertex or index buffer whose bytes live in memory: Lock hands out a range of them (size 0:
// from the offset to the end), Unlock passes the range and the lock's flags to Unlocked, where a
// device sends them on.
template <class I, class DESC> class d3d9_buffer_c : public d3d9_child_ref_c<I>
{
public:
    d3d9_buffer_c(IDirect3DDevice9* _device, const DESC& _desc)
        : d3d9_child_ref_c<I>(_device), desc(_desc), bytes(_desc.Size)
    {
    }

    D3DRESOURCETYPE GetType() override { return desc.Type; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override
    {
        // The end is compared as what is left past the offset, so a huge size cannot wrap round.
        if (!ppbData || locked || OffsetToLock > bytes.size() ||
            (SizeToLock != 0 && SizeToLock > bytes.size() - OffsetToLock))
            return D3DERR_INVALIDCALL;
        locked = true;
        lockStart = OffsetToLock;
        lockSize = SizeToLock == 0 ? UINT(bytes.size()) - OffsetToLock : SizeToLock;
        lockFlags = Flags;
        *ppbData = bytes.data() + OffsetToLock;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!locked)
            return D3DERR_INVALIDCALL;
        locked = false;
        Unlocked(lockStart, lockSize, lockFlags);
        return D3D_OK;
    }
    HRESULT GetDesc(DESC* pDesc) override
    {
        if (!pDesc)
            return D3DERR_INVALIDCALL;
        *pDesc = desc;
        return D3D_OK;
    }

    const DESC& Desc() const { return desc; }
    const std::vector<BYTE>& Bytes() const { return bytes; }

protected:
    ~d3d9_buffer_c() override = default;
    // After an unlock: the lock handed out _size bytes from _start, with _flags.
    virtual void Unlocked(UINT _start, UINT _size, DWORD _flags) {}

private:
    DESC desc;
    std::vector<BYTE> bytes;
    bool locked = false;
    UINT lockStart = 0;
    UINT lockSize = 0;
    DWORD lockFlags = 0;
};

// Vertices (or indices) that _count primitives of _type take; 0 for an unknown type.
UINT D3DPrimitiveVertexCount(D3DPRIMITIVETYPE _type, UINT _count);

// Bytes of one element of a declaration type; 0 for D3DDECLTYPE_UNUSED and unknown types.
UINT D3DDeclTypeSize(BYTE _type);
// Bytes of one vertex of an FVF code; 0 for a code without a position.
UINT D3DFvfVertexSize(DWORD _fvf);
// The declaration (without the end marker) an FVF code stands for, on stream 0; empty for a code
// without a position.
std::vector<D3DVERTEXELEMENT9> D3DFvfToDeclaration(DWORD _fvf);
// The elements before the end marker; false when there is no end marker within MAXD3DDECLLENGTH
// elements or an element is malformed (unknown type or usage, stream above 15).
bool D3DReadDeclaration(const D3DVERTEXELEMENT9* _elements, std::vector<D3DVERTEXELEMENT9>& _out);

// The capability profile of the OpenGL device: programs 2.0, two-sided stencil, no W-buffer, no
// DXT or palette formats, no multisampling. One table for caps and format support, so that what
// GetDeviceCaps promises and what the Check calls accept agree.
namespace d3d9_profile
{
void GetCaps(D3DCAPS9* _caps);
// The one display format the device knows.
constexpr D3DFORMAT displayFormat = D3DFMT_X8R8G8B8;
HRESULT CheckDeviceType(D3DDEVTYPE _type, D3DFORMAT _adapter_format, D3DFORMAT _back_buffer_format,
                        BOOL _windowed);
HRESULT CheckDeviceFormat(D3DDEVTYPE _type, D3DFORMAT _adapter_format, DWORD _usage,
                          D3DRESOURCETYPE _resource, D3DFORMAT _format);
HRESULT CheckDepthStencilMatch(D3DDEVTYPE _type, D3DFORMAT _adapter_format, D3DFORMAT _render_target_format,
                               D3DFORMAT _depth_format);
HRESULT CheckDeviceMultiSampleType(D3DDEVTYPE _type, D3DFORMAT _format, BOOL _windowed,
                                   D3DMULTISAMPLE_TYPE _samples, DWORD* _quality_levels);
} // namespace d3d9_profile

// Whether CreateDevice's behaviour flags name exactly one way of processing vertices.
bool D3DVertexProcessingValid(DWORD _behaviour);

// The values a new device starts with.
void D3DDefaultRenderStates(DWORD _states[D3DRS_COUNT], bool _auto_depth_stencil);
void D3DDefaultStageStates(DWORD _stage, DWORD _states[D3DTSS_COUNT]);
void D3DDefaultSamplerStates(DWORD _states[D3DSAMP_COUNT]);

// The part of a device's state both implementations keep alike, with Direct3D's checks: render
// states, transforms (identity until set), material, lights (enabling a light never set gives it
// Direct3D's default white directional light along +z), texture-stage and sampler states, and the
// float4 constant registers of both program kinds.
class d3d9_state_record_c
{
public:
    static constexpr DWORD stageCount = 8;
    static constexpr DWORD samplerCount = 16;
    static constexpr UINT vertexRegisters = 256;
    static constexpr UINT pixelRegisters = 32;

    explicit d3d9_state_record_c(bool _auto_depth_stencil);

    HRESULT SetRenderState(D3DRENDERSTATETYPE _state, DWORD _value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE _state, DWORD* _value) const;
    DWORD RenderState(D3DRENDERSTATETYPE _state) const { return renderStates[_state]; }
    const DWORD* RenderStates() const { return renderStates; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE _state, const D3DMATRIX* _matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE _state, D3DMATRIX* _matrix) const;
    HRESULT SetMaterial(const D3DMATERIAL9* _material);
    HRESULT GetMaterial(D3DMATERIAL9* _material) const;
    HRESULT SetLight(DWORD _index, const D3DLIGHT9* _light);
    HRESULT GetLight(DWORD _index, D3DLIGHT9* _light) const;
    HRESULT LightEnable(DWORD _index, BOOL _enable);
    HRESULT GetLightEnable(DWORD _index, BOOL* _enable) const;
    HRESULT SetTextureStageState(DWORD _stage, D3DTEXTURESTAGESTATETYPE _type, DWORD _value);
    HRESULT GetTextureStageState(DWORD _stage, D3DTEXTURESTAGESTATETYPE _type, DWORD* _value) const;
    HRESULT SetSamplerState(DWORD _sampler, D3DSAMPLERSTATETYPE _type, DWORD _value);
    HRESULT GetSamplerState(DWORD _sampler, D3DSAMPLERSTATETYPE _type, DWORD* _value) const;
    HRESULT SetVertexConstants(UINT _start, const float* _data, UINT _count);
    HRESULT GetVertexConstants(UINT _start, float* _data, UINT _count) const;
    HRESULT SetPixelConstants(UINT _start, const float* _data, UINT _count);
    HRESULT GetPixelConstants(UINT _start, float* _data, UINT _count) const;

private:
    DWORD renderStates[D3DRS_COUNT];
    std::map<DWORD, D3DMATRIX> transforms;
    D3DMATERIAL9 material = {};
    std::map<DWORD, D3DLIGHT9> lights;
    std::map<DWORD, BOOL> lightEnabled;
    DWORD stageStates[stageCount][D3DTSS_COUNT];
    DWORD samplerStates[samplerCount][D3DSAMP_COUNT];
    std::vector<float> vertexConstants;
    std::vector<float> pixelConstants;
};
