// The front end both Direct3D 9 devices share. It owns what a device binds (textures on stages,
// vertex streams, indices, render targets and the back buffer, vertex declaration and FVF,
// programs, viewport and scissor rectangle, gamma ramp) with the reference each binding holds, the
// state record, the frame pairing and the vertex-processing mode, and checks every argument of
// their Get and Set calls once, as Direct3D does. A device keeps only its own part:
//
// - Announce opens every call here. The recording device logs the call and returns its scripted
//   result, which ends the call before any check when it is a failure; the OpenGL device has
//   nothing to say and lets every call through.
// - CanBind lets a device refuse objects it cannot use (the OpenGL device: textures and render
//   targets of another device).
// - The ...Bound and ...Changed hooks follow a binding or state that was taken: the OpenGL device
//   binds the texture or framebuffer, or marks its OpenGL state to be flushed.
//
// A refused call changes nothing. A Get of an empty binding hands out null with D3D_OK (render
// targets: D3DERR_NOTFOUND); a Get without somewhere to put its answer is D3DERR_INVALIDCALL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_objects.h"

// The floats a call passes, as count floats at data (none when count is 0), for Announce.
struct d3d9_floats_c
{
    const void* data;
    size_t count;
};

class d3d9_device_base_c : public d3d9_ref_c<IDirect3DDevice9>
{
public:
    static constexpr DWORD targetCount = 4;
    static constexpr UINT streamCount = 16;

    DWORD GetBehaviour() const { return behaviour; }
    // Frames begun and not yet ended (BeginScene / EndScene pairing).
    bool InScene() const { return inScene; }

    HRESULT TestCooperativeLevel() override;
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
    d3d9_device_base_c(DWORD _behaviour, bool _auto_depth_stencil);
    // Releases what ReleaseBindings has not, and the back buffer.
    ~d3d9_device_base_c() override;

    // Every call of the front end starts here with its name and its logged arguments (integers,
    // enumerations, flags, pointers as their address); a failure is the call's result.
    virtual HRESULT Announce(const char* _call, std::initializer_list<std::uint64_t> _args,
                             d3d9_floats_c _floats = {nullptr, 0});
    // Whether this device can sample _texture, or draw into _target (neither null).
    virtual bool CanBind(IDirect3DBaseTexture9* _texture);
    virtual bool CanBind(IDirect3DSurface9* _target);
    // After a binding or state was taken.
    virtual void TextureBound(DWORD _stage);
    // _index 0 also sets a viewport and scissor rectangle of the new target's whole size.
    virtual void RenderTargetBound(DWORD _index);
    virtual void RenderStateChanged(D3DRENDERSTATETYPE _state);
    virtual void ViewportChanged();
    virtual void ScissorChanged();

    // Takes the creation reference of _surface as the back buffer and binds it as render target 0.
    void StartBackBuffer(IDirect3DSurface9* _surface);
    // Drops every binding but the back buffer's own reference (the OpenGL device does it while
    // its context still exists, since the objects hold OpenGL names).
    void ReleaseBindings();
    // Width and height of render target 0.
    void TargetSize(UINT& _width, UINT& _height) const;
    // Leaves stream 0 unset, as a draw from memory does; with _indices the indices too.
    void ForgetMemoryDrawInputs(bool _indices);

    struct stream_c
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };

    DWORD behaviour;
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
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    D3DVIEWPORT9 viewport = {};
    RECT scissor = {};
    D3DGAMMARAMP gammaRamp = {};

private:
    using store_t = HRESULT (d3d9_state_record_c::*)(UINT, const float*, UINT);
    using load_t = HRESULT (d3d9_state_record_c::*)(UINT, float*, UINT) const;

    // The calls that only hold an object, and the ones that hand it out.
    template <class T> HRESULT Hold(const char* _call, T*& _slot, T* _object);
    template <class T> HRESULT HandOut(const char* _call, T* _bound, T** _out);
    // The constant registers of one program kind.
    HRESULT StoreConstants(const char* _call, store_t _store, UINT _start, const float* _data, UINT _count);
    HRESULT LoadConstants(const char* _call, load_t _load, UINT _start, float* _data, UINT _count);
};
