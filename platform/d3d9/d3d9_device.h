// The front end both Direct3D 9 devices share. It owns what a device binds (textures on stages,
// vertex streams, indices, render targets and the back buffer, vertex declaration and FVF,
// programs, viewport and scissor rectangle, gamma ramp, palettes) with the device's own reference
// each binding holds (d3d9_child_c: one that does not hold the device), the state record, the
// frame pairing and the vertex-processing mode, and checks the arguments of every call once, as
// Direct3D does: the Get and Set calls, the draws, Clear, Present, the creators and the rest. A
// device keeps only its own part:
//
// - Announce opens every call here. The recording device logs the call and returns its scripted
//   result, which ends the call before any check when it is a failure; the OpenGL device has
//   nothing to say and lets every call through.
// - CanBind lets a device refuse objects of its own it cannot use (the OpenGL device: surfaces
//   that are not render-target textures as targets). An object another device made is refused
//   here before a device sees it.
// - The ...Bound and ...Changed hooks follow a binding or state that was taken: the OpenGL device
//   binds the texture or framebuffer, or marks its OpenGL state, its pipeline key or its programs'
//   uniforms to be brought up to date at the next flush or draw.
// - The Make..., Draw..., ClearTargets, Show and CopyFrontBuffer hooks do the work of a call whose
//   arguments passed; a device may still fail there for what it cannot do (a format it has no
//   storage for, a program that does not compile).
//
// A refused call changes nothing. A Get of an empty binding hands out null with D3D_OK (render
// targets: D3DERR_NOTFOUND); a Get without somewhere to put its answer is D3DERR_INVALIDCALL.
//
// Every check of a call's arguments and of the device's state is made here, before a device is
// called, so that the two devices refuse the same calls. Format, pool and usage support comes from
// one table (FormatSupport), which CheckDeviceFormat answers from too. What a device may still
// refuse after the front end let a call through is only what its own resources cannot do:
//
// - the OpenGL device: a program whose GLSL its compiler does not take although it passed the
//   front end's reading of it (ProgramWellFormed: a version line, one main, closed brackets and
//   comments), such as a name that is not declared; a window OpenGL does not draw into, or a
//   drawable size or context SDL will not give, for Present; a draw without an OpenGL context, or
//   whose pipeline program does not link;
// - both devices: memory they cannot get (a maker that returns null).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_objects.h"

// The floats a call passes, as count floats at data (none when count is 0), for Announce.
struct d3d9_floats_c
{
    const void* data;
    size_t count;
};

// Bytes a call reads from the caller's memory, for Announce (the draws from memory).
struct d3d9_bytes_c
{
    const void* data;
    size_t count;
};

// What a Direct3D object claims, for D3DCheckPresentParameters: its own answers to
// CheckDeviceType, CheckDeviceMultiSampleType and CheckDepthStencilMatch on the display format.
struct d3d9_claims_c
{
    std::function<HRESULT(D3DFORMAT _back_buffer, BOOL _windowed)> deviceType;
    std::function<HRESULT(D3DFORMAT _format, BOOL _windowed, D3DMULTISAMPLE_TYPE _samples)> multiSample;
    std::function<HRESULT(D3DFORMAT _target, D3DFORMAT _depth)> depthMatch;
};

// The present parameters CreateDevice takes on either Direct3D object, their defaults resolved but
// for a windowed back buffer of D3DFMT_UNKNOWN, which is the display's (_display_format): a back
// buffer its CheckDeviceType takes, at most three of them, none larger than the largest surface, a
// multisample type its CheckDeviceMultiSampleType takes, and a depth-stencil format its
// CheckDepthStencilMatch matches with the back buffer. A device is made only of what the object
// says it can make.
HRESULT D3DCheckPresentParameters(const D3DPRESENT_PARAMETERS& _parameters, D3DFORMAT _display_format,
                                  const d3d9_claims_c& _claims);

class d3d9_device_base_c : public d3d9_ref_c<IDirect3DDevice9>
{
public:
    static constexpr DWORD targetCount = 4;
    static constexpr UINT streamCount = 16;

    DWORD GetBehaviour() const { return behaviour; }
    // Frames begun and not yet ended (BeginScene / EndScene pairing).
    bool InScene() const { return inScene; }

    // The largest plain surface either side may have (the largest back buffer a device makes).
    static constexpr UINT largestSurface = 16384;

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D9** ppD3D9) override;
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override;
    void SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture, void** pSharedHandle) override;
    HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DCubeTexture9** ppCubeTexture, void** pSharedHandle) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, void** pSharedHandle) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer, void** pSharedHandle) override;
    HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                        IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                        D3DTEXTUREFILTERTYPE Filter) override;
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface, void** pSharedHandle) override;
    HRESULT GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil) override;
    HRESULT SetPaletteEntries(UINT PaletteNumber, const PALETTEENTRY* pEntries) override;
    HRESULT SetCurrentTexturePalette(UINT PaletteNumber) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                 UINT NumVertices, UINT startIndex, UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                            const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
                                   UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                   const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                    IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) override;
    HRESULT CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) override;
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override;
    void GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override;
    HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
    HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL9* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT9* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
    HRESULT SetScissorRect(const RECT* pRect) override;
    HRESULT SetSoftwareVertexProcessing(BOOL bSoftware) override;
    BOOL GetSoftwareVertexProcessing() override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT GetFVF(DWORD* pFVF) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** ppShader) override;
    HRESULT SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                     UINT Vector4fCount) override;
    HRESULT GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                            UINT* pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* pShader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** ppShader) override;
    HRESULT SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData,
                                    UINT Vector4fCount) override;
    HRESULT GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;

protected:
    // The present parameters say whether there is a depth-stencil buffer, and its format.
    d3d9_device_base_c(DWORD _behaviour, const D3DPRESENT_PARAMETERS& _parameters);
    // Releases what ReleaseBindings has not, and the back buffer.
    ~d3d9_device_base_c() override;

    // Every call of the front end starts here with its name and its logged arguments (integers,
    // enumerations, flags, pointers as their address), floats and the bytes it reads from memory;
    // a failure is the call's result.
    virtual HRESULT Announce(const char* _call, std::span<const std::uint64_t> _args, d3d9_floats_c _floats,
                             d3d9_bytes_c _vertices, d3d9_bytes_c _indices);
    HRESULT Announce(const char* _call, std::initializer_list<std::uint64_t> _args,
                     d3d9_floats_c _floats = {nullptr, 0})
    {
        return Announce(_call, std::span<const std::uint64_t>(_args.begin(), _args.size()), _floats, {}, {});
    }
    // Whether this device can sample _texture, or draw into _target (neither null, both its own).
    virtual bool CanBind(IDirect3DBaseTexture9* _texture);
    virtual bool CanBind(IDirect3DSurface9* _target);
    // After a binding or state was taken.
    virtual void TextureBound(DWORD _stage);
    // _index 0 also sets a viewport and scissor rectangle of the new target's whole size.
    virtual void RenderTargetBound(DWORD _index);
    virtual void RenderStateChanged(D3DRENDERSTATETYPE _state);
    virtual void ViewportChanged();
    virtual void ScissorChanged();
    virtual void GammaRampChanged();
    // After a stored state that only the draws read was set: a transform, the material, a light or
    // whether it is on, a texture stage state, vertex or pixel program constants.
    virtual void TransformChanged(D3DTRANSFORMSTATETYPE _state);
    virtual void MaterialChanged();
    virtual void LightChanged(DWORD _index);
    virtual void StageStateChanged(DWORD _stage, D3DTEXTURESTAGESTATETYPE _type);
    virtual void ConstantsChanged();

    // What the device is and claims. Direct3D hands out no reference.
    virtual IDirect3D9* Direct3D() = 0;
    virtual void Caps(D3DCAPS9& _caps) = 0;
    // Whether the device has _format for a resource of type _resource with _usage, as
    // CheckDeviceFormat answers on the display format: the capability profile's table unless the
    // device claims otherwise.
    virtual HRESULT FormatSupport(DWORD _usage, D3DRESOURCETYPE _resource, D3DFORMAT _format);
    virtual HRESULT DisplayMode(D3DDISPLAYMODE& _mode) = 0;

    // The work of a call whose arguments passed. The makers return null for what the device cannot
    // make; _levels is the number of levels, the full chain resolved.
    virtual IDirect3DTexture9* MakeTexture(UINT _width, UINT _height, UINT _levels, DWORD _usage,
                                           D3DFORMAT _format, D3DPOOL _pool) = 0;
    virtual IDirect3DCubeTexture9* MakeCubeTexture(UINT _edge, UINT _levels, DWORD _usage, D3DFORMAT _format,
                                                   D3DPOOL _pool) = 0;
    virtual IDirect3DVertexBuffer9* MakeVertexBuffer(const D3DVERTEXBUFFER_DESC& _desc) = 0;
    virtual IDirect3DIndexBuffer9* MakeIndexBuffer(const D3DINDEXBUFFER_DESC& _desc) = 0;
    virtual IDirect3DSurface9* MakePlainSurface(const D3DSURFACE_DESC& _desc) = 0;
    virtual IDirect3DVertexShader9* MakeVertexShader(const DWORD* _function) = 0;
    virtual IDirect3DPixelShader9* MakePixelShader(const DWORD* _function) = 0;
    // The picture to _window (null: the device's own), from _source of the back buffer into
    // _destination of the window (null: the whole of each; neither empty).
    virtual HRESULT Show(const RECT* _source, const RECT* _destination, HWND _window) = 0;
    // Into _destination: an A8R8G8B8 surface of this device of the back buffer's size.
    virtual HRESULT CopyFrontBuffer(IDirect3DSurface9* _destination) = 0;
    virtual HRESULT Stretch(IDirect3DSurface9* _source, const RECT* _source_rect,
                            IDirect3DSurface9* _destination, const RECT* _destination_rect,
                            D3DTEXTUREFILTERTYPE _filter) = 0;
    // _count rectangles at _rects (none: the viewport); the buffers _flags name exist.
    virtual HRESULT ClearTargets(DWORD _count, const D3DRECT* _rects, DWORD _flags, D3DCOLOR _colour,
                                 float _z, DWORD _stencil) = 0;
    // Draws of at least one primitive whose streams (and indices) hold what they read.
    virtual HRESULT DrawStreams(D3DPRIMITIVETYPE _type, UINT _start, UINT _count) = 0;
    virtual HRESULT DrawIndexedStreams(D3DPRIMITIVETYPE _type, INT _base, UINT _start_index, UINT _count) = 0;
    // Stream 0 (and the indices) already unset, as a draw from memory leaves them.
    virtual HRESULT DrawMemory(D3DPRIMITIVETYPE _type, UINT _count, const void* _vertices, UINT _stride) = 0;
    virtual HRESULT DrawIndexedMemory(D3DPRIMITIVETYPE _type, UINT _min_index, UINT _vertex_count,
                                      UINT _count, const void* _indices, D3DFORMAT _index_format,
                                      const void* _vertices, UINT _stride) = 0;

    // Takes the creation reference of _surface (made by this device) as the back buffer, turned
    // into one of the device's own, and binds it as render target 0.
    void StartBackBuffer(IDirect3DSurface9* _surface);
    // Drops every binding but the back buffer's own reference (the OpenGL device does it while
    // its context still exists, since the objects hold OpenGL names).
    void ReleaseBindings();
    // Width and height of render target 0.
    void TargetSize(UINT& _width, UINT& _height) const;
    // What Clear may touch: the viewport, within the scissor rectangle while the scissor test is on.
    RECT ClearArea() const;

    struct stream_c
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };

    // What is bound, for the device's own work.
    IDirect3DSurface9* BackBuffer() const { return backBuffer; }
    IDirect3DSurface9* RenderTarget(DWORD _index) const { return renderTargets[_index]; }
    IDirect3DBaseTexture9* BoundTexture(DWORD _stage) const { return textures[_stage]; }
    const stream_c& Stream(UINT _stream) const { return streams[_stream]; }
    IDirect3DIndexBuffer9* Indices() const { return indices; }
    // The elements the declaration (or the FVF code) lays out; empty with neither.
    const std::vector<D3DVERTEXELEMENT9>& VertexLayout() const { return layout; }
    IDirect3DVertexShader9* VertexProgram() const { return vertexShader; }
    IDirect3DPixelShader9* PixelProgram() const { return pixelShader; }
    const D3DVIEWPORT9& Viewport() const { return viewport; }
    const RECT& Scissor() const { return scissor; }
    const d3d9_state_record_c& State() const { return state; }
    const D3DGAMMARAMP& GammaRamp() const { return gammaRamp; }
    // The depth-stencil buffer's format; D3DFMT_UNKNOWN without one.
    D3DFORMAT DepthFormat() const { return depthFormat; }

private:
    using palette_t = std::array<PALETTEENTRY, 256>;

    DWORD behaviour;
    // The depth-stencil buffer's format; D3DFMT_UNKNOWN without one.
    D3DFORMAT depthFormat;
    BOOL softwareProcessing = FALSE;
    bool inScene = false;
    d3d9_state_record_c state;
    // The back buffer as a surface (GetBackBuffer, and render target 0 until another is set).
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* renderTargets[targetCount] = {};
    IDirect3DBaseTexture9* textures[d3d9_state_record_c::samplerCount] = {};
    stream_c streams[streamCount];
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    DWORD fvf = 0;
    // What the declaration or the FVF code lays out, made when either is set: every draw reads it.
    std::vector<D3DVERTEXELEMENT9> layout;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    D3DVIEWPORT9 viewport = {};
    RECT scissor = {};
    D3DGAMMARAMP gammaRamp = {};
    std::map<UINT, palette_t> palettes;
    UINT currentPalette = 0;

    using store_t = HRESULT (d3d9_state_record_c::*)(UINT, const float*, UINT);
    using load_t = HRESULT (d3d9_state_record_c::*)(UINT, float*, UINT) const;

    // The calls that only hold an object, and the ones that hand it out.
    template <class T> HRESULT Hold(const char* _call, T*& _slot, T* _object);
    template <class T> HRESULT HandOut(const char* _call, T* _bound, T** _out);
    // The constant registers of one program kind.
    // The constant registers of one program kind, _registers of them.
    HRESULT StoreConstants(const char* _call, store_t _store, UINT _registers, UINT _start,
                           const float* _data, UINT _count);
    HRESULT LoadConstants(const char* _call, load_t _load, UINT _start, float* _data, UINT _count);
    // The checks every draw shares: a known type, no more primitives than the device takes, a
    // vertex layout. D3D_OK for a draw to go on, S_FALSE for one of no primitives (which draws
    // nothing), else the refusal.
    HRESULT CheckDraw(D3DPRIMITIVETYPE _type, UINT _count);
    // Whether every stream the layout reads holds vertices _first to _first + _count - 1. A draw
    // from memory passes the stride of its vertices (0 otherwise): stream 0 is that memory, whose
    // vertices must each hold what the layout reads of them.
    bool StreamsHold(std::int64_t _first, UINT _count, UINT _memory_stride) const;
    // Whether _object (not null) was made by this device. Every call given an object asks first:
    // another device's object is refused before it is taken for this device's kind.
    bool Owns(IUnknown* _object) const;
    // Whether a texture, cube texture or plain surface (_resource) of _format may be made with
    // _usage in _pool.
    bool ResourceAllowed(D3DRESOURCETYPE _resource, DWORD _usage, D3DFORMAT _format, D3DPOOL _pool);
    // Forgets stream 0, as a draw from memory does; with _indices the indices too.
    void ForgetMemoryDrawInputs(bool _indices);
    // The level count CreateTexture and CreateCubeTexture make: the full chain for 0; 0 for a
    // count beyond it.
    static UINT LevelsOf(UINT _width, UINT _height, UINT _levels);
};
