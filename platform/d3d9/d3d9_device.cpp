#include "platform/d3d9/d3d9_device.h"

namespace
{
std::uint64_t Ptr(const void* _pointer)
{
    return reinterpret_cast<std::uintptr_t>(_pointer);
}

// Hands out a binding (null when nothing is bound) with a reference added.
template <class T> HRESULT HandOutBinding(T* _bound, T** _out)
{
    if (!_out)
        return D3DERR_INVALIDCALL;
    if (_bound)
        _bound->AddRef();
    *_out = _bound;
    return D3D_OK;
}

template <class T> void Drop(T*& _slot)
{
    D3DHold(_slot, static_cast<T*>(nullptr));
}
} // namespace

d3d9_device_base_c::d3d9_device_base_c(DWORD _behaviour, bool _auto_depth_stencil)
    : behaviour(_behaviour),
      softwareProcessing((_behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE),
      state(_auto_depth_stencil)
{
}

d3d9_device_base_c::~d3d9_device_base_c()
{
    ReleaseBindings();
    if (backBuffer)
        backBuffer->Release();
}

HRESULT d3d9_device_base_c::Announce(const char*, std::initializer_list<std::uint64_t>, d3d9_floats_c)
{
    return D3D_OK;
}

bool d3d9_device_base_c::CanBind(IDirect3DBaseTexture9*)
{
    return true;
}

bool d3d9_device_base_c::CanBind(IDirect3DSurface9*)
{
    return true;
}

void d3d9_device_base_c::TextureBound(DWORD) {}
void d3d9_device_base_c::RenderTargetBound(DWORD) {}
void d3d9_device_base_c::RenderStateChanged(D3DRENDERSTATETYPE) {}
void d3d9_device_base_c::ViewportChanged() {}
void d3d9_device_base_c::ScissorChanged() {}

void d3d9_device_base_c::StartBackBuffer(IDirect3DSurface9* _surface)
{
    backBuffer = _surface;
    D3DHold(renderTargets[0], _surface);
    UINT width = 0, height = 0;
    TargetSize(width, height);
    viewport = {0, 0, width, height, 0.0f, 1.0f};
    scissor = {0, 0, LONG(width), LONG(height)};
}

void d3d9_device_base_c::ReleaseBindings()
{
    for (IDirect3DBaseTexture9*& texture : textures)
        Drop(texture);
    for (IDirect3DSurface9*& target : renderTargets)
        Drop(target);
    for (stream_c& stream : streams)
        Drop(stream.buffer);
    Drop(indices);
    Drop(declaration);
    Drop(vertexShader);
    Drop(pixelShader);
}

void d3d9_device_base_c::TargetSize(UINT& _width, UINT& _height) const
{
    D3DSURFACE_DESC desc = {};
    if (renderTargets[0])
        renderTargets[0]->GetDesc(&desc);
    _width = desc.Width;
    _height = desc.Height;
}

void d3d9_device_base_c::ForgetMemoryDrawInputs(bool _indices)
{
    Drop(streams[0].buffer);
    streams[0].offset = streams[0].stride = 0;
    if (_indices)
        Drop(indices);
}

template <class T> HRESULT d3d9_device_base_c::Hold(const char* _call, T*& _slot, T* _object)
{
    const HRESULT hr = Announce(_call, {Ptr(_object)});
    if (SUCCEEDED(hr))
        D3DHold(_slot, _object);
    return hr;
}

template <class T> HRESULT d3d9_device_base_c::HandOut(const char* _call, T* _bound, T** _out)
{
    const HRESULT hr = Announce(_call, {});
    return FAILED(hr) ? hr : HandOutBinding(_bound, _out);
}

HRESULT d3d9_device_base_c::StoreConstants(const char* _call, store_t _store, UINT _start, const float* _data,
                                           UINT _count)
{
    const HRESULT hr = Announce(_call, {_start, _count}, {_data, _data ? size_t(_count) * 4 : 0});
    return FAILED(hr) ? hr : (state.*_store)(_start, _data, _count);
}

HRESULT d3d9_device_base_c::LoadConstants(const char* _call, load_t _load, UINT _start, float* _data,
                                          UINT _count)
{
    const HRESULT hr = Announce(_call, {_start, _count});
    return FAILED(hr) ? hr : (state.*_load)(_start, _data, _count);
}

// ---- The device itself and its frames ----

HRESULT d3d9_device_base_c::TestCooperativeLevel()
{
    return Announce("TestCooperativeLevel", {});
}

HRESULT d3d9_device_base_c::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                          IDirect3DSurface9** ppBackBuffer)
{
    const HRESULT hr = Announce("GetBackBuffer", {iSwapChain, iBackBuffer, std::uint64_t(Type)});
    if (FAILED(hr))
        return hr;
    if (iSwapChain != 0 || iBackBuffer != 0 || !backBuffer)
        return D3DERR_INVALIDCALL;
    return FAILED(HandOutBinding(backBuffer, ppBackBuffer)) ? D3DERR_INVALIDCALL : hr;
}

void d3d9_device_base_c::GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp)
{
    Announce("GetGammaRamp", {iSwapChain});
    if (pRamp)
        *pRamp = gammaRamp;
}

HRESULT d3d9_device_base_c::BeginScene()
{
    const HRESULT hr = Announce("BeginScene", {});
    if (FAILED(hr))
        return hr;
    if (inScene)
        return D3DERR_INVALIDCALL;
    inScene = true;
    return hr;
}

HRESULT d3d9_device_base_c::EndScene()
{
    const HRESULT hr = Announce("EndScene", {});
    if (FAILED(hr))
        return hr;
    if (!inScene)
        return D3DERR_INVALIDCALL;
    inScene = false;
    return hr;
}

HRESULT d3d9_device_base_c::SetSoftwareVertexProcessing(BOOL bSoftware)
{
    const HRESULT hr = Announce("SetSoftwareVertexProcessing", {std::uint64_t(bSoftware)});
    if (FAILED(hr))
        return hr;
    // Only a mixed-mode device switches; the others keep the mode they were made with.
    if (!(behaviour & D3DCREATE_MIXED_VERTEXPROCESSING))
        return (bSoftware != FALSE) == (softwareProcessing != FALSE) ? hr : D3DERR_INVALIDCALL;
    softwareProcessing = bSoftware ? TRUE : FALSE;
    return hr;
}

BOOL d3d9_device_base_c::GetSoftwareVertexProcessing()
{
    Announce("GetSoftwareVertexProcessing", {});
    return softwareProcessing;
}

// ---- Render targets, viewport and scissor rectangle ----

HRESULT d3d9_device_base_c::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget)
{
    const HRESULT hr = Announce("SetRenderTarget", {RenderTargetIndex, Ptr(pRenderTarget)});
    if (FAILED(hr))
        return hr;
    if (RenderTargetIndex >= targetCount || (RenderTargetIndex == 0 && !pRenderTarget))
        return D3DERR_INVALIDCALL;
    if (pRenderTarget && pRenderTarget != backBuffer)
    {
        // Only surfaces made to be drawn into can be.
        D3DSURFACE_DESC desc = {};
        if (FAILED(pRenderTarget->GetDesc(&desc)) || !(desc.Usage & D3DUSAGE_RENDERTARGET) ||
            !CanBind(pRenderTarget))
            return D3DERR_INVALIDCALL;
    }
    D3DHold(renderTargets[RenderTargetIndex], pRenderTarget);
    if (RenderTargetIndex == 0)
    {
        // A new first target gets a viewport and scissor rectangle of its whole size.
        UINT width = 0, height = 0;
        TargetSize(width, height);
        viewport = {0, 0, width, height, 0.0f, 1.0f};
        scissor = {0, 0, LONG(width), LONG(height)};
    }
    RenderTargetBound(RenderTargetIndex);
    return hr;
}

HRESULT d3d9_device_base_c::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget)
{
    const HRESULT hr = Announce("GetRenderTarget", {RenderTargetIndex});
    if (FAILED(hr))
        return hr;
    if (RenderTargetIndex >= targetCount || !ppRenderTarget)
        return D3DERR_INVALIDCALL;
    if (!renderTargets[RenderTargetIndex])
        return D3DERR_NOTFOUND;
    HandOutBinding(renderTargets[RenderTargetIndex], ppRenderTarget);
    return hr;
}

HRESULT d3d9_device_base_c::SetViewport(const D3DVIEWPORT9* pViewport)
{
    if (!pViewport)
    {
        Announce("SetViewport", {});
        return D3DERR_INVALIDCALL;
    }
    const HRESULT hr =
        Announce("SetViewport", {pViewport->X, pViewport->Y, pViewport->Width, pViewport->Height},
                 {&pViewport->MinZ, 2});
    if (FAILED(hr))
        return hr;
    // The viewport lies within render target 0 (summed wide, so a huge corner cannot wrap round
    // into it) and its depth range within 0 to 1.
    UINT width = 0, height = 0;
    TargetSize(width, height);
    if (!(pViewport->MinZ >= 0.0f && pViewport->MaxZ <= 1.0f && pViewport->MinZ <= pViewport->MaxZ) ||
        std::uint64_t(pViewport->X) + pViewport->Width > width ||
        std::uint64_t(pViewport->Y) + pViewport->Height > height)
        return D3DERR_INVALIDCALL;
    viewport = *pViewport;
    ViewportChanged();
    return hr;
}

HRESULT d3d9_device_base_c::GetViewport(D3DVIEWPORT9* pViewport)
{
    const HRESULT hr = Announce("GetViewport", {});
    if (FAILED(hr))
        return hr;
    if (!pViewport)
        return D3DERR_INVALIDCALL;
    *pViewport = viewport;
    return hr;
}

HRESULT d3d9_device_base_c::SetScissorRect(const RECT* pRect)
{
    if (!pRect)
    {
        Announce("SetScissorRect", {});
        return D3DERR_INVALIDCALL;
    }
    const HRESULT hr =
        Announce("SetScissorRect", {std::uint64_t(pRect->left), std::uint64_t(pRect->top),
                                    std::uint64_t(pRect->right), std::uint64_t(pRect->bottom)});
    if (FAILED(hr))
        return hr;
    scissor = *pRect;
    ScissorChanged();
    return hr;
}

// ---- The state record ----

HRESULT d3d9_device_base_c::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value)
{
    const HRESULT hr = Announce("SetRenderState", {std::uint64_t(State), Value});
    if (FAILED(hr))
        return hr;
    if (State >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    // A device acts only on a change.
    if (state.RenderState(State) != Value)
    {
        state.SetRenderState(State, Value);
        RenderStateChanged(State);
    }
    return D3D_OK;
}

HRESULT d3d9_device_base_c::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue)
{
    const HRESULT hr = Announce("GetRenderState", {std::uint64_t(State)});
    return FAILED(hr) ? hr : state.GetRenderState(State, pValue);
}

HRESULT d3d9_device_base_c::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    const HRESULT hr = Announce("SetTransform", {std::uint64_t(State)},
                                {pMatrix, pMatrix ? sizeof(D3DMATRIX) / sizeof(float) : 0});
    return FAILED(hr) ? hr : state.SetTransform(State, pMatrix);
}

HRESULT d3d9_device_base_c::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix)
{
    const HRESULT hr = Announce("GetTransform", {std::uint64_t(State)});
    return FAILED(hr) ? hr : state.GetTransform(State, pMatrix);
}

HRESULT d3d9_device_base_c::SetMaterial(const D3DMATERIAL9* pMaterial)
{
    const HRESULT hr =
        Announce("SetMaterial", {}, {pMaterial, pMaterial ? sizeof(D3DMATERIAL9) / sizeof(float) : 0});
    return FAILED(hr) ? hr : state.SetMaterial(pMaterial);
}

HRESULT d3d9_device_base_c::GetMaterial(D3DMATERIAL9* pMaterial)
{
    const HRESULT hr = Announce("GetMaterial", {});
    return FAILED(hr) ? hr : state.GetMaterial(pMaterial);
}

HRESULT d3d9_device_base_c::SetLight(DWORD Index, const D3DLIGHT9* pLight)
{
    // The type goes with the integers, the rest of the light with the floats.
    const HRESULT hr = pLight ? Announce("SetLight", {Index, std::uint64_t(pLight->Type)},
                                         {&pLight->Diffuse, sizeof(D3DLIGHT9) / sizeof(float) - 1})
                              : Announce("SetLight", {Index});
    return FAILED(hr) ? hr : state.SetLight(Index, pLight);
}

HRESULT d3d9_device_base_c::GetLight(DWORD Index, D3DLIGHT9* pLight)
{
    const HRESULT hr = Announce("GetLight", {Index});
    return FAILED(hr) ? hr : state.GetLight(Index, pLight);
}

HRESULT d3d9_device_base_c::LightEnable(DWORD Index, BOOL Enable)
{
    const HRESULT hr = Announce("LightEnable", {Index, std::uint64_t(Enable)});
    return FAILED(hr) ? hr : state.LightEnable(Index, Enable);
}

HRESULT d3d9_device_base_c::GetLightEnable(DWORD Index, BOOL* pEnable)
{
    const HRESULT hr = Announce("GetLightEnable", {Index});
    return FAILED(hr) ? hr : state.GetLightEnable(Index, pEnable);
}

HRESULT d3d9_device_base_c::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value)
{
    const HRESULT hr = Announce("SetTextureStageState", {Stage, std::uint64_t(Type), Value});
    return FAILED(hr) ? hr : state.SetTextureStageState(Stage, Type, Value);
}

HRESULT d3d9_device_base_c::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue)
{
    const HRESULT hr = Announce("GetTextureStageState", {Stage, std::uint64_t(Type)});
    return FAILED(hr) ? hr : state.GetTextureStageState(Stage, Type, pValue);
}

HRESULT d3d9_device_base_c::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value)
{
    const HRESULT hr = Announce("SetSamplerState", {Sampler, std::uint64_t(Type), Value});
    return FAILED(hr) ? hr : state.SetSamplerState(Sampler, Type, Value);
}

HRESULT d3d9_device_base_c::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue)
{
    const HRESULT hr = Announce("GetSamplerState", {Sampler, std::uint64_t(Type)});
    return FAILED(hr) ? hr : state.GetSamplerState(Sampler, Type, pValue);
}

HRESULT d3d9_device_base_c::SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                                     UINT Vector4fCount)
{
    return StoreConstants("SetVertexShaderConstantF", &d3d9_state_record_c::SetVertexConstants, StartRegister,
                          pConstantData, Vector4fCount);
}

HRESULT d3d9_device_base_c::GetVertexShaderConstantF(UINT StartRegister, float* pConstantData,
                                                     UINT Vector4fCount)
{
    return LoadConstants("GetVertexShaderConstantF", &d3d9_state_record_c::GetVertexConstants, StartRegister,
                         pConstantData, Vector4fCount);
}

HRESULT d3d9_device_base_c::SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData,
                                                    UINT Vector4fCount)
{
    return StoreConstants("SetPixelShaderConstantF", &d3d9_state_record_c::SetPixelConstants, StartRegister,
                          pConstantData, Vector4fCount);
}

HRESULT d3d9_device_base_c::GetPixelShaderConstantF(UINT StartRegister, float* pConstantData,
                                                    UINT Vector4fCount)
{
    return LoadConstants("GetPixelShaderConstantF", &d3d9_state_record_c::GetPixelConstants, StartRegister,
                         pConstantData, Vector4fCount);
}

// ---- Textures, vertex input and programs ----

HRESULT d3d9_device_base_c::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture)
{
    const HRESULT hr = Announce("SetTexture", {Stage, Ptr(pTexture)});
    if (FAILED(hr))
        return hr;
    if (Stage >= d3d9_state_record_c::samplerCount || (pTexture && !CanBind(pTexture)))
        return D3DERR_INVALIDCALL;
    D3DHold(textures[Stage], pTexture);
    TextureBound(Stage);
    return hr;
}

HRESULT d3d9_device_base_c::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture)
{
    const HRESULT hr = Announce("GetTexture", {Stage});
    if (FAILED(hr))
        return hr;
    if (Stage >= d3d9_state_record_c::samplerCount)
        return D3DERR_INVALIDCALL;
    return FAILED(HandOutBinding(textures[Stage], ppTexture)) ? D3DERR_INVALIDCALL : hr;
}

HRESULT d3d9_device_base_c::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                            UINT OffsetInBytes, UINT Stride)
{
    const HRESULT hr = Announce("SetStreamSource", {StreamNumber, Ptr(pStreamData), OffsetInBytes, Stride});
    if (FAILED(hr))
        return hr;
    if (StreamNumber >= streamCount)
        return D3DERR_INVALIDCALL;
    stream_c& stream = streams[StreamNumber];
    D3DHold(stream.buffer, pStreamData);
    stream.offset = OffsetInBytes;
    stream.stride = Stride;
    return hr;
}

HRESULT d3d9_device_base_c::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                            UINT* pOffsetInBytes, UINT* pStride)
{
    const HRESULT hr = Announce("GetStreamSource", {StreamNumber});
    if (FAILED(hr))
        return hr;
    if (StreamNumber >= streamCount || !ppStreamData || !pOffsetInBytes || !pStride)
        return D3DERR_INVALIDCALL;
    const stream_c& stream = streams[StreamNumber];
    HandOutBinding(stream.buffer, ppStreamData);
    *pOffsetInBytes = stream.offset;
    *pStride = stream.stride;
    return hr;
}

HRESULT d3d9_device_base_c::SetIndices(IDirect3DIndexBuffer9* pIndexData)
{
    return Hold("SetIndices", indices, pIndexData);
}

HRESULT d3d9_device_base_c::GetIndices(IDirect3DIndexBuffer9** ppIndexData)
{
    return HandOut("GetIndices", indices, ppIndexData);
}

HRESULT d3d9_device_base_c::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl)
{
    const HRESULT hr = Announce("SetVertexDeclaration", {Ptr(pDecl)});
    if (FAILED(hr))
        return hr;
    // The declaration and the FVF code stand for each other: setting one unsets the other.
    D3DHold(declaration, pDecl);
    fvf = 0;
    return hr;
}

HRESULT d3d9_device_base_c::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl)
{
    return HandOut("GetVertexDeclaration", declaration, ppDecl);
}

HRESULT d3d9_device_base_c::SetFVF(DWORD FVF)
{
    const HRESULT hr = Announce("SetFVF", {FVF});
    if (FAILED(hr))
        return hr;
    // A code without a position lays out no vertices.
    if (FVF != 0 && D3DFvfVertexSize(FVF) == 0)
        return D3DERR_INVALIDCALL;
    fvf = FVF;
    Drop(declaration);
    return hr;
}

HRESULT d3d9_device_base_c::GetFVF(DWORD* pFVF)
{
    const HRESULT hr = Announce("GetFVF", {});
    if (FAILED(hr))
        return hr;
    if (!pFVF)
        return D3DERR_INVALIDCALL;
    *pFVF = fvf;
    return hr;
}

HRESULT d3d9_device_base_c::SetVertexShader(IDirect3DVertexShader9* pShader)
{
    return Hold("SetVertexShader", vertexShader, pShader);
}

HRESULT d3d9_device_base_c::GetVertexShader(IDirect3DVertexShader9** ppShader)
{
    return HandOut("GetVertexShader", vertexShader, ppShader);
}

HRESULT d3d9_device_base_c::SetPixelShader(IDirect3DPixelShader9* pShader)
{
    return Hold("SetPixelShader", pixelShader, pShader);
}

HRESULT d3d9_device_base_c::GetPixelShader(IDirect3DPixelShader9** ppShader)
{
    return HandOut("GetPixelShader", pixelShader, ppShader);
}
