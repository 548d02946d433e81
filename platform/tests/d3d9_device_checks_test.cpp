// The argument checks of the two Direct3D devices: every call below is refused (or answered) the
// same way by the recording device and by the OpenGL device, whose front end is one. The OpenGL
// device needs an X display (Xvfb with software OpenGL will do); the test skips without one.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_recording.h"
#include "platform/tests/gl_device_support.h"

namespace
{
class device_checks_test_c : public gl_device_test_c
{
protected:
    void SetUp() override
    {
        gl_device_test_c::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MakeDevice();
        recording = CreateRecordingDirect3D9();
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = windowWidth;
        parameters.BackBufferHeight = windowHeight;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        parameters.Windowed = TRUE;
        ASSERT_EQ(recording->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                          &parameters, &recordingDevice),
                  D3D_OK);
    }

    void TearDown() override
    {
        if (recordingDevice)
        {
            EXPECT_EQ(recordingDevice->Release(), 0u);
        }
        if (recording)
        {
            EXPECT_EQ(recording->Release(), 0u);
        }
        gl_device_test_c::TearDown();
    }

    d3d9_recording_c* recording = nullptr;
    IDirect3DDevice9* recordingDevice = nullptr;
};

using call_t = std::function<HRESULT(IDirect3DDevice9*)>;

struct check_case_c
{
    const char* name;
    HRESULT expected;
    call_t call;
};

// Runs _use on a new vertex buffer of 64 bytes, which goes afterwards.
HRESULT WithVertexBuffer(IDirect3DDevice9* _device,
                         const std::function<HRESULT(IDirect3DVertexBuffer9*)>& _use)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(_device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer, nullptr)))
        return E_FAIL;
    const HRESULT hr = _use(buffer);
    buffer->Release();
    return hr;
}

HRESULT WithIndexBuffer(IDirect3DDevice9* _device, const std::function<HRESULT(IDirect3DIndexBuffer9*)>& _use)
{
    IDirect3DIndexBuffer9* buffer = nullptr;
    if (FAILED(_device->CreateIndexBuffer(32, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr)))
        return E_FAIL;
    const HRESULT hr = _use(buffer);
    buffer->Release();
    return hr;
}

// A 16 x 8 texture of 5 levels.
HRESULT WithTexture(IDirect3DDevice9* _device, const std::function<HRESULT(IDirect3DTexture9*)>& _use)
{
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(_device->CreateTexture(16, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
        return E_FAIL;
    const HRESULT hr = _use(texture);
    texture->Release();
    return hr;
}

// A cube texture of edge 8 and 4 levels.
HRESULT WithCubeTexture(IDirect3DDevice9* _device, const std::function<HRESULT(IDirect3DCubeTexture9*)>& _use)
{
    IDirect3DCubeTexture9* texture = nullptr;
    if (FAILED(_device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
        return E_FAIL;
    const HRESULT hr = _use(texture);
    texture->Release();
    return hr;
}

// Level 0 of a 16 x 8 texture.
HRESULT WithSurface(IDirect3DDevice9* _device, const std::function<HRESULT(IDirect3DSurface9*)>& _use)
{
    return WithTexture(_device,
                       [&](IDirect3DTexture9* _texture)
                       {
                           IDirect3DSurface9* surface = nullptr;
                           if (FAILED(_texture->GetSurfaceLevel(0, &surface)))
                               return E_FAIL;
                           const HRESULT hr = _use(surface);
                           surface->Release();
                           return hr;
                       });
}

HRESULT LockTwice(IDirect3DVertexBuffer9* _buffer)
{
    void* data = nullptr;
    if (FAILED(_buffer->Lock(0, 0, &data, 0)))
        return E_FAIL;
    const HRESULT hr = _buffer->Lock(0, 0, &data, 0);
    _buffer->Unlock();
    return hr;
}

HRESULT LockAt(IDirect3DVertexBuffer9* _buffer, UINT _offset, UINT _size)
{
    void* data = nullptr;
    const HRESULT hr = _buffer->Lock(_offset, _size, &data, 0);
    if (SUCCEEDED(hr))
        _buffer->Unlock();
    return hr;
}

HRESULT LockRectOn(IDirect3DSurface9* _surface, RECT _rect)
{
    D3DLOCKED_RECT locked = {};
    const HRESULT hr = _surface->LockRect(&locked, &_rect, 0);
    if (SUCCEEDED(hr))
        _surface->UnlockRect();
    return hr;
}

const float constants[4 * 4] = {};

std::vector<check_case_c> Cases()
{
    constexpr HRESULT invalid = D3DERR_INVALIDCALL;
    return {
        // Textures on stages.
        {"SetTexture beyond the last stage", invalid, [](auto* d) { return d->SetTexture(16, nullptr); }},
        {"GetTexture beyond the last stage", invalid,
         [](auto* d)
         {
             IDirect3DBaseTexture9* texture = nullptr;
             return d->GetTexture(16, &texture);
         }},
        {"GetTexture without an output", invalid, [](auto* d) { return d->GetTexture(0, nullptr); }},
        {"GetTexture of an empty stage", D3D_OK,
         [](auto* d)
         {
             IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
             const HRESULT hr = d->GetTexture(3, &texture);
             return texture == nullptr ? hr : E_FAIL;
         }},
        // Streams and indices.
        {"SetStreamSource beyond the last stream", invalid,
         [](auto* d) { return d->SetStreamSource(16, nullptr, 0, 0); }},
        {"GetStreamSource beyond the last stream", invalid,
         [](auto* d)
         {
             IDirect3DVertexBuffer9* buffer = nullptr;
             UINT offset = 0, stride = 0;
             return d->GetStreamSource(16, &buffer, &offset, &stride);
         }},
        {"GetStreamSource without a buffer output", invalid,
         [](auto* d)
         {
             UINT offset = 0, stride = 0;
             return d->GetStreamSource(0, nullptr, &offset, &stride);
         }},
        {"GetStreamSource without an offset output", invalid,
         [](auto* d)
         {
             IDirect3DVertexBuffer9* buffer = nullptr;
             UINT stride = 0;
             return d->GetStreamSource(0, &buffer, nullptr, &stride);
         }},
        {"GetStreamSource without a stride output", invalid,
         [](auto* d)
         {
             IDirect3DVertexBuffer9* buffer = nullptr;
             UINT offset = 0;
             return d->GetStreamSource(0, &buffer, &offset, nullptr);
         }},
        {"GetIndices without an output", invalid, [](auto* d) { return d->GetIndices(nullptr); }},
        // Render targets.
        {"SetRenderTarget beyond the last target", invalid,
         [](auto* d) { return d->SetRenderTarget(4, nullptr); }},
        {"SetRenderTarget of no first target", invalid,
         [](auto* d) { return d->SetRenderTarget(0, nullptr); }},
        {"SetRenderTarget of a texture level not made to be drawn into", invalid,
         [](auto* d) { return WithSurface(d, [d](auto* s) { return d->SetRenderTarget(1, s); }); }},
        {"GetRenderTarget beyond the last target", invalid,
         [](auto* d)
         {
             IDirect3DSurface9* target = nullptr;
             return d->GetRenderTarget(4, &target);
         }},
        {"GetRenderTarget without an output", invalid,
         [](auto* d) { return d->GetRenderTarget(0, nullptr); }},
        {"GetRenderTarget of an unset target", D3DERR_NOTFOUND,
         [](auto* d)
         {
             IDirect3DSurface9* target = nullptr;
             return d->GetRenderTarget(1, &target);
         }},
        {"GetBackBuffer of a second swap chain", invalid,
         [](auto* d)
         {
             IDirect3DSurface9* back = nullptr;
             return d->GetBackBuffer(1, 0, D3DBACKBUFFER_TYPE_MONO, &back);
         }},
        {"GetBackBuffer of a second back buffer", invalid,
         [](auto* d)
         {
             IDirect3DSurface9* back = nullptr;
             return d->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &back);
         }},
        {"GetBackBuffer without an output", invalid,
         [](auto* d) { return d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, nullptr); }},
        // Vertex layout and programs.
        {"GetVertexDeclaration without an output", invalid,
         [](auto* d) { return d->GetVertexDeclaration(nullptr); }},
        {"GetFVF without an output", invalid, [](auto* d) { return d->GetFVF(nullptr); }},
        {"SetFVF without a position", invalid, [](auto* d) { return d->SetFVF(D3DFVF_NORMAL); }},
        {"GetVertexShader without an output", invalid, [](auto* d) { return d->GetVertexShader(nullptr); }},
        {"GetPixelShader without an output", invalid, [](auto* d) { return d->GetPixelShader(nullptr); }},
        {"SetVertexShaderConstantF beyond the last register", invalid,
         [](auto* d) { return d->SetVertexShaderConstantF(254, constants, 4); }},
        {"GetVertexShaderConstantF without an output", invalid,
         [](auto* d) { return d->GetVertexShaderConstantF(0, nullptr, 1); }},
        {"SetPixelShaderConstantF beyond the last register", invalid,
         [](auto* d) { return d->SetPixelShaderConstantF(30, constants, 4); }},
        {"GetPixelShaderConstantF without an output", invalid,
         [](auto* d) { return d->GetPixelShaderConstantF(0, nullptr, 1); }},
        // States.
        {"SetRenderState beyond the last state", invalid,
         [](auto* d) { return d->SetRenderState(D3DRENDERSTATETYPE(D3DRS_COUNT), 0); }},
        {"GetRenderState without an output", invalid,
         [](auto* d) { return d->GetRenderState(D3DRS_ZENABLE, nullptr); }},
        {"SetTextureStageState beyond the last stage", invalid,
         [](auto* d) { return d->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_DISABLE); }},
        {"GetTextureStageState without an output", invalid,
         [](auto* d) { return d->GetTextureStageState(0, D3DTSS_COLOROP, nullptr); }},
        {"SetSamplerState beyond the last sampler", invalid,
         [](auto* d) { return d->SetSamplerState(16, D3DSAMP_MAGFILTER, D3DTEXF_POINT); }},
        {"GetSamplerState without an output", invalid,
         [](auto* d) { return d->GetSamplerState(0, D3DSAMP_MAGFILTER, nullptr); }},
        {"SetTransform without a matrix", invalid,
         [](auto* d) { return d->SetTransform(D3DTS_VIEW, nullptr); }},
        {"GetTransform without an output", invalid,
         [](auto* d) { return d->GetTransform(D3DTS_VIEW, nullptr); }},
        {"SetMaterial without a material", invalid, [](auto* d) { return d->SetMaterial(nullptr); }},
        {"GetMaterial without an output", invalid, [](auto* d) { return d->GetMaterial(nullptr); }},
        {"SetLight without a light", invalid, [](auto* d) { return d->SetLight(0, nullptr); }},
        {"GetLight of a light never set", invalid,
         [](auto* d)
         {
             D3DLIGHT9 light;
             return d->GetLight(9, &light);
         }},
        {"GetLightEnable without an output", invalid,
         [](auto* d)
         {
             d->LightEnable(2, TRUE);
             return d->GetLightEnable(2, nullptr);
         }},
        {"SetViewport without a viewport", invalid, [](auto* d) { return d->SetViewport(nullptr); }},
        {"SetViewport beyond the target", invalid,
         [](auto* d)
         {
             const D3DVIEWPORT9 viewport = {300, 0, 100, 50, 0.0f, 1.0f};
             return d->SetViewport(&viewport);
         }},
        {"SetViewport whose corner wraps round into the target", invalid,
         [](auto* d)
         {
             const D3DVIEWPORT9 viewport = {0xFFFFFF00u, 0, 0x200, 50, 0.0f, 1.0f};
             return d->SetViewport(&viewport);
         }},
        {"SetViewport with the depth range turned over", invalid,
         [](auto* d)
         {
             const D3DVIEWPORT9 viewport = {0, 0, 100, 50, 0.75f, 0.25f};
             return d->SetViewport(&viewport);
         }},
        {"SetViewport with a depth that is not a number", invalid,
         [](auto* d)
         {
             const D3DVIEWPORT9 viewport = {0, 0, 100, 50, std::numeric_limits<float>::quiet_NaN(), 1.0f};
             return d->SetViewport(&viewport);
         }},
        {"GetViewport without an output", invalid, [](auto* d) { return d->GetViewport(nullptr); }},
        {"SetScissorRect without a rectangle", invalid, [](auto* d) { return d->SetScissorRect(nullptr); }},
        {"SetSoftwareVertexProcessing on a hardware device", invalid,
         [](auto* d) { return d->SetSoftwareVertexProcessing(TRUE); }},
        // Frames and the device itself.
        {"EndScene outside a frame", invalid, [](auto* d) { return d->EndScene(); }},
        {"BeginScene inside a frame", invalid,
         [](auto* d)
         {
             d->BeginScene();
             const HRESULT hr = d->BeginScene();
             d->EndScene();
             return hr;
         }},
        {"GetDirect3D without an output", invalid, [](auto* d) { return d->GetDirect3D(nullptr); }},
        {"GetDeviceCaps without an output", invalid, [](auto* d) { return d->GetDeviceCaps(nullptr); }},
        {"GetDisplayMode without an output", invalid, [](auto* d) { return d->GetDisplayMode(0, nullptr); }},
        {"GetDisplayMode of a second swap chain", invalid,
         [](auto* d)
         {
             D3DDISPLAYMODE mode;
             return d->GetDisplayMode(1, &mode);
         }},
        // Buffers.
        {"Lock of a range past the end", invalid,
         [](auto* d) { return WithVertexBuffer(d, [](auto* b) { return LockAt(b, 32, 48); }); }},
        {"Lock of an offset past the end", invalid,
         [](auto* d) { return WithVertexBuffer(d, [](auto* b) { return LockAt(b, 65, 0); }); }},
        {"Lock of a range whose end wraps around", invalid,
         [](auto* d) { return WithVertexBuffer(d, [](auto* b) { return LockAt(b, 16, 0xFFFFFFF8u); }); }},
        {"Lock of the whole buffer from its end", D3D_OK,
         [](auto* d) { return WithVertexBuffer(d, [](auto* b) { return LockAt(b, 64, 0); }); }},
        {"Lock of the last bytes", D3D_OK,
         [](auto* d) { return WithVertexBuffer(d, [](auto* b) { return LockAt(b, 48, 16); }); }},
        {"Lock without an output", invalid,
         [](auto* d) { return WithVertexBuffer(d, [](auto* b) { return b->Lock(0, 0, nullptr, 0); }); }},
        {"Lock of a locked buffer", invalid, [](auto* d) { return WithVertexBuffer(d, LockTwice); }},
        {"Unlock of an unlocked buffer", invalid,
         [](auto* d) { return WithVertexBuffer(d, [](auto* b) { return b->Unlock(); }); }},
        {"GetDesc of a vertex buffer without an output", invalid,
         [](auto* d) { return WithVertexBuffer(d, [](auto* b) { return b->GetDesc(nullptr); }); }},
        {"Lock of an index range past the end", invalid,
         [](auto* d)
         {
             return WithIndexBuffer(d,
                                    [](auto* b)
                                    {
                                        void* data = nullptr;
                                        return b->Lock(16, 17, &data, 0);
                                    });
         }},
        {"GetDesc of an index buffer without an output", invalid,
         [](auto* d) { return WithIndexBuffer(d, [](auto* b) { return b->GetDesc(nullptr); }); }},
        // Texture levels and surfaces.
        {"GetSurfaceLevel beyond the last level", invalid,
         [](auto* d)
         {
             return WithTexture(d,
                                [](auto* t)
                                {
                                    IDirect3DSurface9* surface = nullptr;
                                    return t->GetSurfaceLevel(5, &surface);
                                });
         }},
        {"GetSurfaceLevel without an output", invalid,
         [](auto* d) { return WithTexture(d, [](auto* t) { return t->GetSurfaceLevel(0, nullptr); }); }},
        {"GetLevelDesc beyond the last level", invalid,
         [](auto* d)
         {
             return WithTexture(d,
                                [](auto* t)
                                {
                                    D3DSURFACE_DESC desc;
                                    return t->GetLevelDesc(5, &desc);
                                });
         }},
        {"GetLevelDesc without an output", invalid,
         [](auto* d) { return WithTexture(d, [](auto* t) { return t->GetLevelDesc(0, nullptr); }); }},
        {"LockRect beyond the last level", invalid,
         [](auto* d)
         {
             return WithTexture(d,
                                [](auto* t)
                                {
                                    D3DLOCKED_RECT locked;
                                    return t->LockRect(5, &locked, nullptr, 0);
                                });
         }},
        {"UnlockRect beyond the last level", invalid,
         [](auto* d) { return WithTexture(d, [](auto* t) { return t->UnlockRect(5); }); }},
        {"UnlockRect of an unlocked level", invalid,
         [](auto* d) { return WithTexture(d, [](auto* t) { return t->UnlockRect(1); }); }},
        {"GetCubeMapSurface beyond the last face", invalid,
         [](auto* d)
         {
             return WithCubeTexture(d,
                                    [](auto* t)
                                    {
                                        IDirect3DSurface9* surface = nullptr;
                                        return t->GetCubeMapSurface(D3DCUBEMAP_FACES(6), 0, &surface);
                                    });
         }},
        {"LockRect of a cube level beyond the last", invalid,
         [](auto* d)
         {
             return WithCubeTexture(d,
                                    [](auto* t)
                                    {
                                        D3DLOCKED_RECT locked;
                                        return t->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 4, &locked, nullptr,
                                                           0);
                                    });
         }},
        {"LockRect of a rectangle past the right edge", invalid,
         [](auto* d) {
             return WithSurface(d, [](auto* s) { return LockRectOn(s, {8, 0, 17, 8}); });
         }},
        {"LockRect of a rectangle past the bottom edge", invalid,
         [](auto* d) {
             return WithSurface(d, [](auto* s) { return LockRectOn(s, {0, 4, 16, 9}); });
         }},
        {"LockRect of an empty rectangle", invalid,
         [](auto* d) {
             return WithSurface(d, [](auto* s) { return LockRectOn(s, {4, 4, 4, 8}); });
         }},
        {"LockRect of the bottom right corner", D3D_OK,
         [](auto* d) {
             return WithSurface(d, [](auto* s) { return LockRectOn(s, {15, 7, 16, 8}); });
         }},
        {"LockRect without an output", invalid,
         [](auto* d) { return WithSurface(d, [](auto* s) { return s->LockRect(nullptr, nullptr, 0); }); }},
        {"GetDesc of a surface without an output", invalid,
         [](auto* d) { return WithSurface(d, [](auto* s) { return s->GetDesc(nullptr); }); }},
    };
}
} // namespace

TEST_F(device_checks_test_c, BothDevicesRefuseTheSameCalls)
{
    for (const check_case_c& entry : Cases())
    {
        SCOPED_TRACE(entry.name);
        const HRESULT recorded = entry.call(recordingDevice);
        const HRESULT drawn = entry.call(device);
        EXPECT_EQ(recorded, entry.expected) << "recording device";
        EXPECT_EQ(drawn, entry.expected) << "OpenGL device";
    }
}

// A refused call changes nothing: what was bound before is bound after, on both devices.
TEST_F(device_checks_test_c, RefusedBindingsKeepWhatWasBound)
{
    for (IDirect3DDevice9* d : {recordingDevice, device})
    {
        SCOPED_TRACE(d == device ? "OpenGL device" : "recording device");
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
        ASSERT_EQ(d->SetStreamSource(0, buffer, 12, 12), D3D_OK);
        EXPECT_EQ(d->SetStreamSource(16, nullptr, 0, 0), D3DERR_INVALIDCALL);
        ASSERT_EQ(d->SetFVF(D3DFVF_XYZ), D3D_OK);
        EXPECT_EQ(d->SetFVF(D3DFVF_NORMAL), D3DERR_INVALIDCALL);
        IDirect3DVertexBuffer9* bound = nullptr;
        UINT offset = 0, stride = 0;
        ASSERT_EQ(d->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
        EXPECT_EQ(bound, buffer);
        EXPECT_EQ(offset, 12u);
        EXPECT_EQ(stride, 12u);
        bound->Release();
        DWORD fvf = 0;
        ASSERT_EQ(d->GetFVF(&fvf), D3D_OK);
        EXPECT_EQ(fvf, DWORD(D3DFVF_XYZ));
        // The device's reference goes with the binding: unbound, the caller's is the last.
        ASSERT_EQ(d->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
        EXPECT_EQ(buffer->Release(), 0u);
    }
}
