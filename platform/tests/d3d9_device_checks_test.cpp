// The argument checks of the two Direct3D devices: every call below is refused (or answered) the
// same way by the recording device and by the OpenGL device, whose front end is one. The OpenGL
// device needs an X display (Xvfb with software OpenGL will do); the test skips without one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/testing/d3d9_recording.h"
#include "platform/tests/gl_device_support.h"

namespace
{
// Keeps two devices side by side for the tests below: device, from the OpenGL fixture this class
// extends, and recordingDevice, made by a recording Direct3D object. A test sends the same calls
// to both and compares the results, so the two must be made alike: the same back buffer size and,
// through RemakeDevices, the same depth-stencil format. SetUp makes the OpenGL device first and
// the recording one after it, and TearDown goes the other way round.
class device_checks_test_c : public gl_device_test_c
{
protected:
    void SetUp() override
    {
        // The base set-up may skip the test, as it does without an X display, or fail. Either one
        // only returns from that function, so it has to be asked about here before a device is
        // made. GoogleTest still runs TearDown afterwards, which then finds both recording
        // pointers null.
        gl_device_test_c::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MakeDevice();
        recording = CreateRecordingDirect3D9();
        MakeRecordingDevice(D3DFMT_D24S8);
    }

    // A recording device like the OpenGL one, with the depth-stencil format _depth
    // (D3DFMT_UNKNOWN: none).
    void MakeRecordingDevice(D3DFORMAT _depth)
    {
        // No window is named, neither as the focus window nor in hDeviceWindow: the back buffer's
        // size is given outright. The depth-stencil buffer goes by its format, so D3DFMT_UNKNOWN
        // switches EnableAutoDepthStencil off and the device has neither depth nor stencil.
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = windowWidth;
        parameters.BackBufferHeight = windowHeight;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.EnableAutoDepthStencil = _depth != D3DFMT_UNKNOWN;
        parameters.AutoDepthStencilFormat = _depth;
        parameters.Windowed = TRUE;
        // ASSERT_EQ ends this function alone, not its caller. A test that gets here through
        // RemakeDevices must look at HasFatalFailure before it uses recordingDevice.
        ASSERT_EQ(recording->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                          &parameters, &recordingDevice),
                  D3D_OK);
    }

    // Both devices made again with the depth-stencil format _depth.
    void RemakeDevices(D3DFORMAT _depth)
    {
        // A count of 0 shows that nothing a test took from the old device still holds it. Each
        // pointer is cleared straight after its release, since a failing assertion further on
        // leaves TearDown to run, and it would otherwise release the same device a second time.
        ASSERT_EQ(device->Release(), 0u);
        device = nullptr;
        ASSERT_EQ(recordingDevice->Release(), 0u);
        recordingDevice = nullptr;
        MakeDevice(windowWidth, windowHeight, _depth);
        MakeRecordingDevice(_depth);
    }

    void TearDown() override
    {
        // The device goes before the Direct3D object that made it. Both counts have to come to 0,
        // so a test that forgets to release something that holds either of them fails here. The
        // null checks cover a set-up that stopped early and a remake that failed halfway.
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

    // Held as the recording class and not as IDirect3D9, because a test changes its caps.
    d3d9_recording_c* recording = nullptr;
    IDirect3DDevice9* recordingDevice = nullptr;
};

using call_t = std::function<HRESULT(IDirect3DDevice9*)>;

// One row of the table: a call, and the result both devices must give. The call is run on the
// recording device and then on the OpenGL device, so it must work through IDirect3DDevice9 alone
// and leave the device fit for the rows after it.
struct check_case_c
{
    // Shown by SCOPED_TRACE when a row fails, so it names the call and what is wrong with it.
    const char* name;
    HRESULT expected;
    call_t call;
};

// Runs _use on a new vertex buffer of 64 bytes, which goes afterwards.
HRESULT WithVertexBuffer(IDirect3DDevice9* _device,
                         const std::function<HRESULT(IDirect3DVertexBuffer9*)>& _use)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    // The helpers here answer E_FAIL when they cannot make what the check needs. No row expects
    // E_FAIL, so a broken preparation shows up as a failure instead of passing for a refusal with
    // D3DERR_INVALIDCALL.
    if (FAILED(_device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer, nullptr)))
        return E_FAIL;
    const HRESULT hr = _use(buffer);
    buffer->Release();
    return hr;
}

// Runs _use on a new managed index buffer and hands back its result. The 32 bytes hold 16 indices
// of 16 bits, the number the index rows count against: three indices from 13 end at 16 and fit,
// three from 14 end at 17 and do not.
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
    // Asking for 0 levels makes the whole chain: 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1. The last
    // level is therefore 4, and the rows that name level 5 are one past it.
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
    // The whole chain again: edges 8, 4, 2 and 1, so level 4 is the first that does not exist.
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

// Answers with the result of a second Lock on a buffer already locked. The first lock has to
// succeed for the answer to mean anything, and the single Unlock pairs with it, so the buffer is
// unlocked again before it is released.
HRESULT LockTwice(IDirect3DVertexBuffer9* _buffer)
{
    void* data = nullptr;
    if (FAILED(_buffer->Lock(0, 0, &data, 0)))
        return E_FAIL;
    const HRESULT hr = _buffer->Lock(0, 0, &data, 0);
    _buffer->Unlock();
    return hr;
}

// Answers with the result of locking one range of the 64-byte buffer, and unlocks only what was
// locked, since Unlock on an unlocked buffer is itself refused. Ranges the rows use: 48 + 16 ends
// at 64 and fits; 32 + 48 ends at 80; 16 + 0xFFFFFFF8 would come to 8 in 32 bits and look as if it
// fitted. A size of 0 means the whole buffer, accepted at offset 64 and refused at 65.
HRESULT LockAt(IDirect3DVertexBuffer9* _buffer, UINT _offset, UINT _size)
{
    void* data = nullptr;
    const HRESULT hr = _buffer->Lock(_offset, _size, &data, 0);
    if (SUCCEEDED(hr))
        _buffer->Unlock();
    return hr;
}

// Answers with the result of locking _rect on the surface, unlocking after a success. Right and
// bottom are exclusive: on the 16 x 8 level, {15, 7, 16, 8} is the last pixel, {8, 0, 17, 8} is
// one column too wide and {4, 4, 4, 8} has no width.
HRESULT LockRectOn(IDirect3DSurface9* _surface, RECT _rect)
{
    D3DLOCKED_RECT locked = {};
    const HRESULT hr = _surface->LockRect(&locked, &_rect, 0);
    if (SUCCEEDED(hr))
        _surface->UnlockRect();
    return hr;
}

// Four registers of four floats, enough for the rows that set 4 registers: from 254 they would end
// at 258, from 30 at 34.
const float constants[4 * 4] = {};

// The back buffer of both devices (the fixture's window).
constexpr UINT backWidth = 320, backHeight = 240;

// Runs _draw with a 64-byte stream of D3DFVF_XYZ vertices (5 of them and 4 bytes) on stream 0,
// unbound afterwards.
HRESULT WithStream(IDirect3DDevice9* _device, const std::function<HRESULT()>& _draw)
{
    return WithVertexBuffer(_device,
                            [&](IDirect3DVertexBuffer9* _buffer)
                            {
                                // The layout set here is left in place on return; the stream alone
                                // is unbound. With 12 bytes a vertex, a triangle from vertex 2
                                // ends at 5 x 12 = 60 bytes and fits the 64, while one from vertex
                                // 3 ends at 72 and does not.
                                _device->SetFVF(D3DFVF_XYZ);
                                _device->SetStreamSource(0, _buffer, 0, 12);
                                const HRESULT hr = _draw();
                                // Unbound before WithVertexBuffer releases the buffer, so that no
                                // later row finds this stream on the device.
                                _device->SetStreamSource(0, nullptr, 0, 0);
                                return hr;
                            });
}

// Runs _draw with that stream and 16 16-bit indices, unbound afterwards.
HRESULT WithStreamAndIndices(IDirect3DDevice9* _device, const std::function<HRESULT()>& _draw)
{
    return WithIndexBuffer(_device,
                           [&](IDirect3DIndexBuffer9* _indices)
                           {
                               _device->SetIndices(_indices);
                               const HRESULT hr = WithStream(_device, _draw);
                               _device->SetIndices(nullptr);
                               return hr;
                           });
}

// Three vertices of D3DFVF_XYZ, and indices into them.
const float triangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
// The highest index is 2, so a draw that declares three vertices takes them and one that declares
// two must refuse.
const WORD triangleIndices[3] = {0, 1, 2};

// Programs of a version newer than the devices' (both take 2.0), and one they take.
const D3DPROGRAM_DESC newVertexProgram = {D3DVS_VERSION(3, 0), "void main() {}", nullptr, 0, nullptr, 0};
// Serves two refusals: handed to CreateVertexShader it is a program of the wrong kind, handed to
// CreatePixelShader it is one of too high a version. The calls pass the address of Version, the
// first member, where Direct3D expects a pointer to the program.
const D3DPROGRAM_DESC newPixelProgram = {D3DPS_VERSION(3, 0), "void main() {}", nullptr, 0, nullptr, 0};

// Sets a falling gamma ramp on _swap_chain and tells from swap chain 0 whether it took effect.
// SetGammaRamp returns nothing, so reading the ramp before and after is the way to see a refusal.
HRESULT WithSetRamp(IDirect3DDevice9* _device, UINT _swap_chain)
{
    D3DGAMMARAMP before = {}, ramp = {}, after = {};
    _device->GetGammaRamp(0, &before);
    // Entry 0 becomes 65535 and entry 255 becomes 65535 - 255 x 257 = 0, the reverse of a plain
    // rising ramp, so a ramp that was taken differs from such a one before it.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(65535 - i * 257);
    _device->SetGammaRamp(_swap_chain, D3DSGR_NO_CALIBRATION, &ramp);
    _device->GetGammaRamp(0, &after);
    const bool changed = std::memcmp(&before, &after, sizeof before) != 0;
    // The ramp read at the start goes back, so the next row that sets one starts from the same
    // state.
    _device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &before);
    // D3D_OK when the ramp stayed, S_FALSE when it changed.
    return changed ? S_FALSE : D3D_OK;
}

// A plain A8R8G8B8 surface of _width x _height in memory.
HRESULT WithPlainSurface(IDirect3DDevice9* _device, UINT _width, UINT _height,
                         const std::function<HRESULT(IDirect3DSurface9*)>& _use)
{
    // System memory and A8R8G8B8 are what GetFrontBufferData copies into, which is what the
    // callers want the surface for; the size is left to them because one row needs a wrong one.
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(_device->CreateOffscreenPlainSurface(_width, _height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                    &surface, nullptr)))
        return E_FAIL;
    const HRESULT hr = _use(surface);
    surface->Release();
    return hr;
}

// Level 0 of a new texture of _width x _height, _usage, _format and _pool, which goes afterwards.
HRESULT WithLevel(IDirect3DDevice9* _device, UINT _width, UINT _height, DWORD _usage, D3DFORMAT _format,
                  D3DPOOL _pool, const std::function<HRESULT(IDirect3DSurface9*)>& _use)
{
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(_device->CreateTexture(_width, _height, 1, _usage, _format, _pool, &texture, nullptr)))
        return E_FAIL;
    IDirect3DSurface9* surface = nullptr;
    // hr starts as the result of fetching the level, so a failure there is returned as it is and
    // _use is not called. The surface is released before its texture.
    HRESULT hr = texture->GetSurfaceLevel(0, &surface);
    if (SUCCEEDED(hr))
    {
        hr = _use(surface);
        surface->Release();
    }
    texture->Release();
    return hr;
}

// Runs _use on the device's first back buffer, then releases the reference that GetBackBuffer
// handed out; the buffer itself stays the device's.
HRESULT WithBackBuffer(IDirect3DDevice9* _device, const std::function<HRESULT(IDirect3DSurface9*)>& _use)
{
    IDirect3DSurface9* back = nullptr;
    if (FAILED(_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return E_FAIL;
    const HRESULT hr = _use(back);
    back->Release();
    return hr;
}

// Runs _create with somewhere for the texture it makes, which goes afterwards.
template <class T> HRESULT Made(const std::function<HRESULT(T**)>& _create)
{
    // Starts null, so after a refused call there is nothing to release. The release goes by the
    // pointer and not by hr, which also clears up after a call that made an object where a refusal
    // was expected. T cannot be deduced from a lambda, so the rows name it.
    T* made = nullptr;
    const HRESULT hr = _create(&made);
    if (made)
        made->Release();
    return hr;
}

// A vertex buffer of 65,548 bytes on stream 0 with _stride, unbound afterwards.
HRESULT WithWideStream(IDirect3DDevice9* _device, UINT _stride, const std::function<HRESULT()>& _draw)
{
    // The size is 65,536 + 12: a D3DFVF_XYZ vertex that starts 65,536 bytes in is the last that
    // fits. The first draw of StreamEndsDoNotWrapRound lands exactly there when it is worked out
    // in 32 bits.
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(_device->CreateVertexBuffer(65548, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr)))
        return E_FAIL;
    _device->SetFVF(D3DFVF_XYZ);
    HRESULT hr = _device->SetStreamSource(0, buffer, 0, _stride);
    // A device whose largest stride is below _stride refuses it in the line above, and the draw is
    // not tried; that refusal is then the answer.
    if (SUCCEEDED(hr))
        hr = _draw();
    _device->SetStreamSource(0, nullptr, 0, 0);
    // The draw may have bound an index buffer of its own, as the indexed case of
    // StreamEndsDoNotWrapRound does.
    _device->SetIndices(nullptr);
    buffer->Release();
    return hr;
}

// Programs that cannot compile for what they are, whichever compiler reads them.
const D3DPROGRAM_DESC unclosedVertexProgram = {
    D3DVS_VERSION(2, 0),
    "#version 330 core\nin vec3 position;\nvoid main() { gl_Position = vec4(position, 1.0; }\n",
    nullptr,
    0,
    nullptr,
    0};
// A complete program but for its missing version line.
const D3DPROGRAM_DESC unversionedVertexProgram = {
    D3DVS_VERSION(2, 0), "void main() { gl_Position = vec4(0.0); }\n", nullptr, 0, nullptr, 0};
const D3DPROGRAM_DESC mainlessPixelProgram = {
    D3DPS_VERSION(2, 0), "#version 330 core\nout vec4 colour;\n", nullptr, 0, nullptr, 0};
// Here main is whole and closed; the comment opened after it runs to the end of the text.
const D3DPROGRAM_DESC unendedPixelProgram = {
    D3DPS_VERSION(2, 0),
    "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); } /* end",
    nullptr,
    0,
    nullptr,
    0};

// Makes a device on the Direct3D object of _device, on _window, from present parameters the
// fixture's devices would take as _change leaves them; the device, if made, goes at once.
// _window is of the fixture's back buffers' size.
HRESULT MakeDeviceLike(IDirect3DDevice9* _device, HWND _window,
                       const std::function<void(D3DPRESENT_PARAMETERS&, D3DDEVTYPE&)>& _change)
{
    IDirect3D9* d3d = nullptr;
    if (FAILED(_device->GetDirect3D(&d3d)))
        return E_FAIL;
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = backWidth;
    parameters.BackBufferHeight = backHeight;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // The window is named as the device window as well as the focus window below, so a size of 0
    // has a window to be taken from.
    parameters.hDeviceWindow = _window;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    // The caller changes just what its row is about, a parameter or the device type, so a refusal
    // can be laid to that change.
    _change(parameters, type);
    IDirect3DDevice9* made = nullptr;
    HRESULT hr = d3d->CreateDevice(0, type, _window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &made);
    if (made)
    {
        // S_FALSE for a device whose back buffer is not of the window's size.
        D3DSURFACE_DESC desc = {};
        // A success from CreateDevice alone would not show that a size of 0 was replaced by the
        // window's, so the back buffer is measured too. hr keeps the creation's result when the
        // size is 320 x 240.
        hr = WithBackBuffer(made,
                            [&](IDirect3DSurface9* _back)
                            {
                                _back->GetDesc(&desc);
                                return desc.Width == backWidth && desc.Height == backHeight ? hr : S_FALSE;
                            });
        made->Release();
    }
    d3d->Release();
    return hr;
}

// Runs _check on the Direct3D object of _device.
HRESULT OnDirect3D(IDirect3DDevice9* _device, const std::function<HRESULT(IDirect3D9*)>& _check)
{
    // Some rows ask the Direct3D object and not the device. Reaching it through GetDirect3D keeps
    // their signature the same as the others', and the answer comes from the object that device
    // belongs to.
    IDirect3D9* d3d = nullptr;
    if (FAILED(_device->GetDirect3D(&d3d)))
        return E_FAIL;
    const HRESULT hr = _check(d3d);
    d3d->Release();
    return hr;
}

// _window: the fixture's, for the rows that make a device on it.
std::vector<check_case_c> Cases(HWND _window)
{
    // The rows run in order on the same two devices, and some count on what the others leave
    // alone: texture stage 3 empty, render target 1 unset, light 9 and palette 4 never set, no
    // frame open. A new row must undo what it binds, or a row after it may answer differently.
    // Those that need the window capture the handle by value.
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
             // Starts as an address that is not null and is not read through, so the check below
             // sees whether the call wrote null into it. D3D_OK without that write counts as
             // E_FAIL.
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
             // This row and the two after it leave out one output each and pass the other two, so
             // a missing check for any one of them is caught.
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
             // Target 1 exists as a slot but holds nothing, which is answered with D3DERR_NOTFOUND
             // and not with D3DERR_INVALIDCALL as for target 4.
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
             // Light 2 is enabled first, so that the missing output is what the call is refused
             // for and not a light unknown to the device.
             d->LightEnable(2, TRUE);
             return d->GetLightEnable(2, nullptr);
         }},
        {"SetViewport without a viewport", invalid, [](auto* d) { return d->SetViewport(nullptr); }},
        {"SetViewport beyond the target", invalid,
         [](auto* d)
         {
             // Reaches from 300 to 400 on a target 320 wide.
             const D3DVIEWPORT9 viewport = {300, 0, 100, 50, 0.0f, 1.0f};
             return d->SetViewport(&viewport);
         }},
        {"SetViewport whose corner wraps round into the target", invalid,
         [](auto* d)
         {
             // In 32 bits 0xFFFFFF00 + 0x200 comes to 0x100, or 256, which lies inside the 320
             // pixels of the target. The sum has to be made without wrapping, or X compared on its
             // own, for this to be refused.
             const D3DVIEWPORT9 viewport = {0xFFFFFF00u, 0, 0x200, 50, 0.0f, 1.0f};
             return d->SetViewport(&viewport);
         }},
        {"SetViewport with the depth range turned over", invalid,
         [](auto* d)
         {
             // MinZ 0.75 lies above MaxZ 0.25, though both are within 0 to 1.
             const D3DVIEWPORT9 viewport = {0, 0, 100, 50, 0.75f, 0.25f};
             return d->SetViewport(&viewport);
         }},
        {"SetViewport with a depth that is not a number", invalid,
         [](auto* d)
         {
             // Ordered comparisons with NaN are false, so a check that looks for values out of
             // range lets it through; the device has to ask whether the depth is in range and
             // refuse when it is not.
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
             // The second BeginScene is the one judged. EndScene closes the frame the first one
             // opened; left open, it would have the later Present rows refused for the wrong
             // reason.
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
                                        // 16 + 17 is 33, one byte past the 32 of the buffer.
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
                                        // Faces run from 0 to 5, so 6 is the first value that is
                                        // not one.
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
                                        // The face is the last valid one, so the refusal is for
                                        // level 4 alone.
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
             // The bottom, 9, is one past the height of 8, while left and right fit exactly.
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
        // Draws.
        {"DrawPrimitive of no primitives without a stream", D3D_OK,
         [](auto* d)
         {
             d->SetFVF(D3DFVF_XYZ);
             // A count of 0 is accepted without a stream: there is nothing to draw, so the missing
             // stream does not matter. The next row draws one triangle in the same state and is
             // refused.
             return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0);
         }},
        {"DrawPrimitive without a stream", invalid,
         [](auto* d)
         {
             d->SetFVF(D3DFVF_XYZ);
             return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
         }},
        {"DrawPrimitive without a vertex layout", invalid,
         [](auto* d)
         {
             return WithStream(d,
                               [d]
                               {
                                   // WithStream has set an FVF code, so the layout is taken away
                                   // here, inside the draw, with the stream still bound.
                                   d->SetVertexDeclaration(nullptr);
                                   return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
                               });
         }},
        {"DrawPrimitive of the stream's last vertices", D3D_OK,
         [](auto* d) { return WithStream(d, [d] { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1); }); }},
        {"DrawPrimitive past the end of the stream", invalid,
         [](auto* d) { return WithStream(d, [d] { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1); }); }},
        {"DrawPrimitive of an unknown primitive type", invalid,
         [](auto* d) { return WithStream(d, [d] { return d->DrawPrimitive(D3DPRIMITIVETYPE(7), 0, 1); }); }},
        {"DrawPrimitive of more primitives than a draw takes", invalid,
         [](auto* d)
         { return WithStream(d, [d] { return d->DrawPrimitive(D3DPT_POINTLIST, 0, 0x01000000); }); }},
        {"DrawIndexedPrimitive without an index buffer", invalid,
         [](auto* d)
         {
             return WithStream(d,
                               [d]
                               {
                                   // Said outright, so the row does not depend on what earlier
                                   // ones left bound.
                                   d->SetIndices(nullptr);
                                   return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
                               });
         }},
        {"DrawIndexedPrimitive of the index buffer's last indices", D3D_OK,
         [](auto* d)
         {
             return WithStreamAndIndices(
                 d, [d] { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 13, 1); });
         }},
        {"DrawIndexedPrimitive past the end of the index buffer", invalid,
         [](auto* d)
         {
             return WithStreamAndIndices(
                 d, [d] { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 14, 1); });
         }},
        {"DrawIndexedPrimitive of vertices past the end of the stream", invalid,
         [](auto* d)
         {
             // Base vertex 3 with vertices 0 to 2 means vertices 3 to 5 of the stream; vertex 5
             // would end at 72 bytes, past the 64. The three indices themselves lie well inside
             // the index buffer.
             return WithStreamAndIndices(
                 d, [d] { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 3, 0, 3, 0, 1); });
         }},
        {"DrawPrimitiveUP without vertices", invalid,
         [](auto* d)
         {
             d->SetFVF(D3DFVF_XYZ);
             return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 12);
         }},
        {"DrawPrimitiveUP of a stride of 0", invalid,
         [](auto* d)
         {
             d->SetFVF(D3DFVF_XYZ);
             return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 0);
         }},
        {"DrawPrimitiveUP of vertices narrower than the layout", invalid,
         [](auto* d)
         {
             d->SetFVF(D3DFVF_XYZ);
             // Four points 8 bytes apart start at 0, 8, 16 and 24, and the last would end at 24 +
             // 12 = 36, the size of the array. What is wrong is the stride of 8 alone, and a
             // device that took it would still read inside the array.
             return d->DrawPrimitiveUP(D3DPT_POINTLIST, 4, triangle, 8);
         }},
        {"DrawPrimitiveUP", D3D_OK,
         [](auto* d)
         {
             d->SetFVF(D3DFVF_XYZ);
             return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof triangle[0]);
         }},
        {"DrawIndexedPrimitiveUP of an index outside its vertices", invalid,
         [](auto* d)
         {
             d->SetFVF(D3DFVF_XYZ);
             // The indices are 0, 1 and 2 but the call declares two vertices, so index 2 lies
             // outside. The device has to read the indices from memory to find that out.
             return d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 2, 1, triangleIndices, D3DFMT_INDEX16,
                                              triangle, sizeof triangle[0]);
         }},
        {"DrawIndexedPrimitiveUP of an index format that is not one", invalid,
         [](auto* d)
         {
             d->SetFVF(D3DFVF_XYZ);
             return d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, triangleIndices, D3DFMT_A8R8G8B8,
                                              triangle, sizeof triangle[0]);
         }},
        // Clear.
        {"Clear of a count of rectangles without them", invalid,
         [](auto* d) { return d->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); }},
        {"Clear of a count of 0 with a rectangle", invalid,
         [](auto* d)
         {
             // The rectangle is a good one; what is refused is a pointer given with a count of 0,
             // the counterpart of the row above.
             const D3DRECT rect = {0, 0, 8, 8};
             return d->Clear(0, &rect, D3DCLEAR_TARGET, 0, 1.0f, 0);
         }},
        // Resources.
        {"CreateTexture without an output", invalid,
         [](auto* d)
         { return d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr, nullptr); }},
        {"CreateTexture of no width", invalid,
         [](auto* d)
         {
             IDirect3DTexture9* texture = nullptr;
             return d->CreateTexture(0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
         }},
        {"CreateTexture of a format that is not one", invalid,
         [](auto* d)
         {
             IDirect3DTexture9* texture = nullptr;
             return d->CreateTexture(8, 8, 1, 0, D3DFORMAT(12345), D3DPOOL_MANAGED, &texture, nullptr);
         }},
        {"CreateTexture of a render target in the managed pool", invalid,
         [](auto* d)
         {
             IDirect3DTexture9* texture = nullptr;
             // The same format and usage are accepted in the default pool, as the render targets
             // made through WithLevel show.
             return d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &texture, nullptr);
         }},
        {"CreateTexture of more levels than its chain", invalid,
         [](auto* d)
         {
             IDirect3DTexture9* texture = nullptr;
             // A 16 x 8 texture has 5 levels down to 1 x 1, so 6 is one too many.
             return d->CreateTexture(16, 8, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
         }},
        {"CreateTexture wider than the device takes", invalid,
         [](auto* d)
         {
             IDirect3DTexture9* texture = nullptr;
             // One row of one-byte pixels, so the width is what the device objects to.
             return d->CreateTexture(8192, 1, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture, nullptr);
         }},
        {"CreateCubeTexture of a render target in the managed pool", invalid,
         [](auto* d)
         {
             IDirect3DCubeTexture9* texture = nullptr;
             return d->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         &texture, nullptr);
         }},
        {"CreateCubeTexture of more levels than its chain", invalid,
         [](auto* d)
         {
             IDirect3DCubeTexture9* texture = nullptr;
             return d->CreateCubeTexture(8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
         }},
        {"CreateVertexBuffer of no bytes", invalid,
         [](auto* d)
         {
             IDirect3DVertexBuffer9* buffer = nullptr;
             return d->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr);
         }},
        {"CreateIndexBuffer of a format that is not an index format", invalid,
         [](auto* d)
         {
             IDirect3DIndexBuffer9* buffer = nullptr;
             return d->CreateIndexBuffer(32, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &buffer, nullptr);
         }},
        {"CreateOffscreenPlainSurface wider than the largest", invalid,
         [](auto* d)
         {
             IDirect3DSurface9* surface = nullptr;
             return d->CreateOffscreenPlainSurface(16385, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface,
                                                   nullptr);
         }},
        {"CreateVertexDeclaration without an output", invalid,
         [](auto* d)
         {
             const D3DVERTEXELEMENT9 elements[] = {
                 {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
             return d->CreateVertexDeclaration(elements, nullptr);
         }},
        {"CreateVertexShader of a pixel program", invalid,
         [](auto* d)
         {
             IDirect3DVertexShader9* shader = nullptr;
             // The version names a pixel program, which is the wrong kind here whatever its
             // number.
             return d->CreateVertexShader(&newPixelProgram.Version, &shader);
         }},
        {"CreateVertexShader newer than the device's", invalid,
         [](auto* d)
         {
             IDirect3DVertexShader9* shader = nullptr;
             return d->CreateVertexShader(&newVertexProgram.Version, &shader);
         }},
        {"CreatePixelShader newer than the device's", invalid,
         [](auto* d)
         {
             IDirect3DPixelShader9* shader = nullptr;
             return d->CreatePixelShader(&newPixelProgram.Version, &shader);
         }},
        // Presentation.
        {"Present inside a frame", invalid,
         [](auto* d)
         {
             d->BeginScene();
             // Judged inside the frame; EndScene then closes it for the rows that present outside
             // one.
             const HRESULT hr = d->Present(nullptr, nullptr, nullptr, nullptr);
             d->EndScene();
             return hr;
         }},
        {"Present of an empty source rectangle", invalid,
         [](auto* d)
         {
             const RECT source = {4, 4, 4, 8};
             return d->Present(&source, nullptr, nullptr, nullptr);
         }},
        {"Present to a window that is not there", invalid,
         [](auto* d) { return d->Present(nullptr, nullptr, reinterpret_cast<HWND>(0x1234), nullptr); }},
        {"GetFrontBufferData of a second swap chain", invalid,
         [](auto* d) {
             // The surface has the right size and format, as in the accepted row further down, so
             // swap chain 1 is the one thing wrong.
             return WithPlainSurface(d, backWidth, backHeight,
                                     [d](auto* s) { return d->GetFrontBufferData(1, s); });
         }},
        {"GetFrontBufferData into a surface of another size", invalid,
         [](auto* d)
         { return WithPlainSurface(d, backWidth, 8, [d](auto* s) { return d->GetFrontBufferData(0, s); }); }},
        {"GetFrontBufferData into the back buffer", invalid,
         [](auto* d)
         {
             IDirect3DSurface9* back = nullptr;
             if (FAILED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
                 return E_FAIL;
             // The size matches, but the back buffer is what the device draws into and not a
             // surface in system memory to copy to.
             const HRESULT hr = d->GetFrontBufferData(0, back);
             back->Release();
             return hr;
         }},
        {"GetFrontBufferData", D3D_OK,
         [](auto* d) {
             return WithPlainSurface(d, backWidth, backHeight,
                                     [d](auto* s) { return d->GetFrontBufferData(0, s); });
         }},
        {"StretchRect without a source", invalid,
         [](auto* d)
         {
             IDirect3DSurface9* back = nullptr;
             if (FAILED(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
                 return E_FAIL;
             const HRESULT hr = d->StretchRect(nullptr, nullptr, back, nullptr, D3DTEXF_NONE);
             back->Release();
             return hr;
         }},
        // Locks of what the device draws into.
        {"LockRect of a render-target texture level", invalid,
         [](auto* d)
         {
             return WithLevel(d, 16, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              [](auto* s) {
                                  // The rectangle covers the level exactly, so it is the
                                  // render-target usage that bars the lock.
                                  return LockRectOn(s, {0, 0, 16, 8});
                              });
         }},
        {"LockRect of the back buffer", invalid,
         [](auto* d) {
             return WithBackBuffer(d, [](auto* s) { return LockRectOn(s, {0, 0, 8, 8}); });
         }},
        // Where the front buffer may be copied to.
        {"GetFrontBufferData into a managed texture level", invalid,
         [](auto* d)
         {
             // Size and format are right and the pool is wrong; the next row changes nothing but
             // the pool, to system memory, and is accepted.
             return WithLevel(d, backWidth, backHeight, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                              [d](auto* s) { return d->GetFrontBufferData(0, s); });
         }},
        {"GetFrontBufferData into a system-memory texture level", D3D_OK,
         [](auto* d)
         {
             return WithLevel(d, backWidth, backHeight, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                              [d](auto* s) { return d->GetFrontBufferData(0, s); });
         }},
        // Copies between surfaces.
        {"StretchRect of the same size between render targets", D3D_OK,
         [](auto* d)
         {
             return WithBackBuffer(d,
                                   [d](auto* back)
                                   {
                                       return WithLevel(
                                           d, 64, 32, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                           [&](auto* s)
                                           {
                                               // 72 - 8 = 64 and 40 - 8 = 32, the size of the
                                               // level, so nothing is stretched and D3DTEXF_NONE
                                               // will do.
                                               const RECT from = {8, 8, 72, 40};
                                               return d->StretchRect(back, &from, s, nullptr, D3DTEXF_NONE);
                                           });
                                   });
         }},
        {"StretchRect that stretches between render targets", D3D_OK,
         [](auto* d)
         {
             return WithBackBuffer(
                 d,
                 [d](auto* back)
                 {
                     // 64 x 32 grows to the whole 320 x 240 back buffer, so this copy has to
                     // scale.
                     return WithLevel(d, 64, 32, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      [&](auto* s)
                                      { return d->StretchRect(s, nullptr, back, nullptr, D3DTEXF_LINEAR); });
                 });
         }},
        {"StretchRect from A8R8G8B8 into L8", invalid,
         [](auto* d)
         {
             return WithBackBuffer(
                 d,
                 [d](auto* back)
                 {
                     // Both surfaces are 320 x 240, so no stretching is involved and the refusal
                     // is about the surface copied into.
                     return WithLevel(d, backWidth, backHeight, 0, D3DFMT_L8, D3DPOOL_MANAGED,
                                      [&](auto* s)
                                      { return d->StretchRect(back, nullptr, s, nullptr, D3DTEXF_NONE); });
                 });
         }},
        {"StretchRect with a source rectangle outside the surface", invalid,
         [](auto* d)
         {
             return WithBackBuffer(d,
                                   [d](auto* back)
                                   {
                                       return WithLevel(
                                           d, 64, 32, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                           [&](auto* s)
                                           {
                                               // Also 64 x 32, but its right edge is 364 on a
                                               // surface 320 wide and its bottom 252 on one 240
                                               // high.
                                               const RECT from = {300, 220, 364, 252};
                                               return d->StretchRect(back, &from, s, nullptr, D3DTEXF_NONE);
                                           });
                                   });
         }},
        {"StretchRect with a filter the device lacks", invalid,
         [](auto* d)
         {
             return WithBackBuffer(d,
                                   [d](auto* back)
                                   {
                                       return WithLevel(d, 64, 32, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                        D3DPOOL_DEFAULT,
                                                        [&](auto* s) {
                                                            return d->StretchRect(back, nullptr, s, nullptr,
                                                                                  D3DTEXF_ANISOTROPIC);
                                                        });
                                   });
         }},
        // Formats, pools and usages, from the one table.
        {"CreateTexture of a depth-stencil D24S8 texture in the managed pool", invalid,
         [](auto* d)
         {
             return Made<IDirect3DTexture9>(
                 [d](auto** t) {
                     return d->CreateTexture(8, 8, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_MANAGED, t,
                                             nullptr);
                 });
         }},
        {"CreateTexture of a depth-stencil D24S8 texture in the default pool", invalid,
         [](auto* d)
         {
             return Made<IDirect3DTexture9>(
                 [d](auto** t) {
                     return d->CreateTexture(8, 8, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, t,
                                             nullptr);
                 });
         }},
        {"CreateTexture in DXT1", invalid,
         [](auto* d)
         {
             return Made<IDirect3DTexture9>(
                 [d](auto** t)
                 { return d->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, t, nullptr); });
         }},
        {"CreateTexture in P8", invalid,
         [](auto* d)
         {
             return Made<IDirect3DTexture9>(
                 [d](auto** t)
                 { return d->CreateTexture(8, 8, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, t, nullptr); });
         }},
        {"CreateTexture in R8G8B8", invalid,
         [](auto* d)
         {
             return Made<IDirect3DTexture9>(
                 [d](auto** t)
                 { return d->CreateTexture(8, 8, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, t, nullptr); });
         }},
        {"CreateTexture of a render target in L8", invalid,
         [](auto* d)
         {
             return Made<IDirect3DTexture9>(
                 [d](auto** t) {
                     return d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_L8, D3DPOOL_DEFAULT, t,
                                             nullptr);
                 });
         }},
        {"CreateTexture of a dynamic texture in the managed pool", invalid,
         [](auto* d)
         {
             return Made<IDirect3DTexture9>(
                 [d](auto** t) {
                     // The dynamic usage and the managed pool exclude each other; the next row has
                     // the same texture made in the default pool.
                     return d->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t,
                                             nullptr);
                 });
         }},
        {"CreateTexture of a dynamic texture in the default pool", D3D_OK,
         [](auto* d)
         {
             return Made<IDirect3DTexture9>(
                 [d](auto** t) {
                     return d->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, t,
                                             nullptr);
                 });
         }},
        {"CreateTexture in a pool that is not one", invalid,
         [](auto* d)
         {
             return Made<IDirect3DTexture9>(
                 [d](auto** t)
                 { return d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL(7), t, nullptr); });
         }},
        {"CreateCubeTexture in DXT1", invalid,
         [](auto* d)
         {
             return Made<IDirect3DCubeTexture9>(
                 [d](auto** t)
                 { return d->CreateCubeTexture(8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, t, nullptr); });
         }},
        {"CreateCubeTexture in V8U8", invalid,
         [](auto* d)
         {
             return Made<IDirect3DCubeTexture9>(
                 [d](auto** t)
                 { return d->CreateCubeTexture(8, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, t, nullptr); });
         }},
        {"CreateOffscreenPlainSurface in D24S8", invalid,
         [](auto* d)
         {
             return Made<IDirect3DSurface9>(
                 [d](auto** s) {
                     return d->CreateOffscreenPlainSurface(8, 8, D3DFMT_D24S8, D3DPOOL_SYSTEMMEM, s, nullptr);
                 });
         }},
        {"CreateOffscreenPlainSurface in DXT1", invalid,
         [](auto* d)
         {
             return Made<IDirect3DSurface9>(
                 [d](auto** s) {
                     return d->CreateOffscreenPlainSurface(8, 8, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM, s, nullptr);
                 });
         }},
        {"CreateOffscreenPlainSurface in the managed pool", invalid,
         [](auto* d)
         {
             return Made<IDirect3DSurface9>(
                 [d](auto** s) {
                     return d->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, s,
                                                           nullptr);
                 });
         }},
        {"CreateOffscreenPlainSurface of a scratch R8G8B8 surface", D3D_OK,
         [](auto* d)
         {
             return Made<IDirect3DSurface9>(
                 [d](auto** s) {
                     // R8G8B8 is refused for a managed texture above but taken for a surface in
                     // the scratch pool, so a format cannot be judged without the pool and the
                     // kind of resource.
                     return d->CreateOffscreenPlainSurface(8, 8, D3DFMT_R8G8B8, D3DPOOL_SCRATCH, s, nullptr);
                 });
         }},
        // Programs that do not compile.
        {"CreateVertexShader of a program with a bracket left open", invalid,
         [](auto* d)
         {
             return Made<IDirect3DVertexShader9>(
                 [d](auto** s) { return d->CreateVertexShader(&unclosedVertexProgram.Version, s); });
         }},
        {"CreateVertexShader of a program without its version line", invalid,
         [](auto* d)
         {
             return Made<IDirect3DVertexShader9>(
                 [d](auto** s) { return d->CreateVertexShader(&unversionedVertexProgram.Version, s); });
         }},
        {"CreatePixelShader of a program without main", invalid,
         [](auto* d)
         {
             return Made<IDirect3DPixelShader9>(
                 [d](auto** s) { return d->CreatePixelShader(&mainlessPixelProgram.Version, s); });
         }},
        {"CreatePixelShader of a program whose comment does not end", invalid,
         [](auto* d)
         {
             return Made<IDirect3DPixelShader9>(
                 [d](auto** s) { return d->CreatePixelShader(&unendedPixelProgram.Version, s); });
         }},
        // Strides, vertex counts, declarations, scissor rectangles and depths.
        {"SetStreamSource of a stride above the device's largest", invalid,
         [](auto* d)
         { return WithVertexBuffer(d, [d](auto* b) { return d->SetStreamSource(0, b, 0, 256); }); }},
        {"SetStreamSource of the device's largest stride", D3D_OK,
         [](auto* d)
         {
             return WithVertexBuffer(d,
                                     [d](auto* b)
                                     {
                                         // Unlike 256 in the row above, 255 is accepted, so the
                                         // stream is really bound and has to be unbound before the
                                         // buffer is released.
                                         const HRESULT hr = d->SetStreamSource(0, b, 0, 255);
                                         d->SetStreamSource(0, nullptr, 0, 0);
                                         return hr;
                                     });
         }},
        {"DrawPrimitive whose stream end wraps round", invalid,
         [](auto* d)
         {
             // Both devices refuse this stride already in SetStreamSource, their largest being
             // 255, and the draw is not reached. StreamEndsDoNotWrapRound lifts that limit to test
             // the draw itself.
             return WithWideStream(d, 0xFFFF0001u,
                                   [d] { return d->DrawPrimitive(D3DPT_POINTLIST, 0xFFFFFFFFu, 65538); });
         }},
        {"DrawPrimitiveUP of a stride above the device's largest", invalid,
         [](auto* d)
         {
             // Large enough for three vertices 256 bytes apart, so a device that accepted the
             // stride would not read past the array.
             static const BYTE vertices[3 * 256] = {};
             d->SetFVF(D3DFVF_XYZ);
             return d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 256);
         }},
        {"DrawIndexedPrimitive of no vertices", invalid,
         [](auto* d)
         {
             // One triangle of three indices, but a vertex range of 0: refused although the
             // indices are there.
             return WithStreamAndIndices(
                 d, [d] { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 0, 0, 1); });
         }},
        {"DrawIndexedPrimitiveUP of no vertices", invalid,
         [](auto* d)
         {
             d->SetFVF(D3DFVF_XYZ);
             // No vertices and no primitives. Unlike DrawPrimitive with a count of 0, which is
             // accepted above, this is refused: the vertex count is checked even when nothing
             // would be drawn.
             return d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 0, 0, triangleIndices, D3DFMT_INDEX16,
                                              triangle, sizeof triangle[0]);
         }},
        {"CreateVertexDeclaration of POSITION 0 twice", invalid,
         [](auto* d)
         {
             const D3DVERTEXELEMENT9 elements[] = {
                 {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                 {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                 D3DDECL_END()};
             // The two elements lie at different offsets, so they do not overlap; what clashes is
             // the same usage with the same usage index. The next row differs in the second index
             // alone and is accepted.
             return Made<IDirect3DVertexDeclaration9>([&](auto** v)
                                                      { return d->CreateVertexDeclaration(elements, v); });
         }},
        {"CreateVertexDeclaration of POSITION 0 and 1", D3D_OK,
         [](auto* d)
         {
             const D3DVERTEXELEMENT9 elements[] = {
                 {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                 {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
                 D3DDECL_END()};
             return Made<IDirect3DVertexDeclaration9>([&](auto** v)
                                                      { return d->CreateVertexDeclaration(elements, v); });
         }},
        {"SetScissorRect turned over", invalid,
         [](auto* d)
         {
             const RECT rect = {20, 0, 10, 10};
             return d->SetScissorRect(&rect);
         }},
        {"SetScissorRect turned upside down", invalid,
         [](auto* d)
         {
             const RECT rect = {0, 20, 10, 10};
             return d->SetScissorRect(&rect);
         }},
        {"Clear of the depth to a depth that is not a number", invalid,
         [](auto* d)
         { return d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, std::numeric_limits<float>::quiet_NaN(), 0); }},
        {"Clear of the depth to 2", invalid,
         [](auto* d) { return d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 2.0f, 0); }},
        {"Clear of the depth below 0", invalid,
         [](auto* d) { return d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, -0.5f, 0); }},
        {"Clear of the depth to 0", D3D_OK,
         [](auto* d) { return d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0); }},
        {"SetGammaRamp of a second swap chain changes nothing", D3D_OK,
         [](auto* d) { return WithSetRamp(d, 1); }},
        {"SetGammaRamp changes the ramp", S_FALSE, [](auto* d) { return WithSetRamp(d, 0); }},
        // The devices and formats a Direct3D object claims it has, on its one adapter.
        {"CreateDevice with an A4R4G4B4 back buffer", invalid,
         [_window](auto* d) {
             return MakeDeviceLike(d, _window,
                                   [](auto& _p, auto&) { _p.BackBufferFormat = D3DFMT_A4R4G4B4; });
         }},
        {"CreateDevice of no size takes the window's", D3D_OK,
         [_window](auto* d)
         {
             // Both sizes are 0. D3D_OK here also means that the back buffer came out as 320 x
             // 240, since MakeDeviceLike turns another size into S_FALSE.
             return MakeDeviceLike(d, _window,
                                   [](auto& _p, auto&) { _p.BackBufferWidth = _p.BackBufferHeight = 0; });
         }},
        {"CreateDevice of a reference device", D3DERR_NOTAVAILABLE,
         [_window](auto* d)
         { return MakeDeviceLike(d, _window, [](auto&, auto& _type) { _type = D3DDEVTYPE_REF; }); }},
        {"CreateDevice with a D15S1 depth-stencil buffer", invalid,
         [_window](auto* d) {
             return MakeDeviceLike(d, _window,
                                   [](auto& _p, auto&) { _p.AutoDepthStencilFormat = D3DFMT_D15S1; });
         }},
        {"CreateDevice with 2 samples a pixel", invalid,
         [_window](auto* d)
         {
             return MakeDeviceLike(d, _window,
                                   [](auto& _p, auto&) { _p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES; });
         }},
        {"CreateDevice of four back buffers", invalid,
         [_window](auto* d)
         { return MakeDeviceLike(d, _window, [](auto& _p, auto&) { _p.BackBufferCount = 4; }); }},
        {"CreateDevice wider than the largest surface", invalid,
         [_window](auto* d)
         { return MakeDeviceLike(d, _window, [](auto& _p, auto&) { _p.BackBufferWidth = 16385; }); }},
        {"CheckDeviceType of a second adapter", invalid,
         [](auto* d)
         {
             return OnDirect3D(d,
                               [](IDirect3D9* _d3d) {
                                   // Adapter 0 is the one there is, so 1 is the first wrong
                                   // number. This row and the three after it keep the other
                                   // arguments ordinary.
                                   return _d3d->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                                D3DFMT_X8R8G8B8, TRUE);
                               });
         }},
        {"CheckDeviceFormat of a second adapter", invalid,
         [](auto* d)
         {
             return OnDirect3D(d,
                               [](IDirect3D9* _d3d)
                               {
                                   return _d3d->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                                  D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8);
                               });
         }},
        {"CheckDeviceMultiSampleType of a second adapter", invalid,
         [](auto* d)
         {
             return OnDirect3D(d,
                               [](IDirect3D9* _d3d)
                               {
                                   return _d3d->CheckDeviceMultiSampleType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                                           TRUE, D3DMULTISAMPLE_NONE,
                                                                           nullptr);
                               });
         }},
        {"CheckDepthStencilMatch of a second adapter", invalid,
         [](auto* d)
         {
             return OnDirect3D(d,
                               [](IDirect3D9* _d3d) {
                                   return _d3d->CheckDepthStencilMatch(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                                       D3DFMT_X8R8G8B8, D3DFMT_D24S8);
                               });
         }},
        {"GetDeviceCaps of a reference device", D3DERR_NOTAVAILABLE,
         [](auto* d)
         {
             return OnDirect3D(d,
                               [](IDirect3D9* _d3d)
                               {
                                   D3DCAPS9 caps;
                                   // A device type that Direct3D knows but this object does not
                                   // offer is answered with D3DERR_NOTAVAILABLE, as when creating
                                   // such a device, and not with D3DERR_INVALIDCALL.
                                   return _d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps);
                               });
         }},
        {"SetPixelShaderConstantF beyond the last register reads none of its floats", invalid,
         [](auto* d)
         {
             // Floats for one register, the call naming 33: ASan reports a read past them.
             const std::vector<float> one(4, 1.0f);
             // 33 registers would be 132 floats and the vector holds 4. The register range has to
             // be checked before the first copy, not while copying.
             return d->SetPixelShaderConstantF(0, one.data(), 33);
         }},
        {"SetVertexShaderConstantF beyond the last register reads none of its floats", invalid,
         [](auto* d)
         {
             const std::vector<float> one(4, 1.0f);
             // 257 registers would be 1,028 floats, against the 4 held.
             return d->SetVertexShaderConstantF(0, one.data(), 257);
         }},
        {"CreateTexture for software vertex processing in the default pool", invalid,
         [](auto* d)
         {
             return Made<IDirect3DTexture9>(
                 [d](auto** t)
                 {
                     return d->CreateTexture(1, 30, 1, D3DUSAGE_SOFTWAREPROCESSING, D3DFMT_A1R5G5B5,
                                             D3DPOOL_DEFAULT, t, nullptr);
                 });
         }},
        // Palettes.
        {"SetPaletteEntries without entries", invalid,
         [](auto* d) { return d->SetPaletteEntries(3, nullptr); }},
        {"SetCurrentTexturePalette of a palette never set", invalid,
         [](auto* d) { return d->SetCurrentTexturePalette(4); }},
        {"SetCurrentTexturePalette of a palette set", D3D_OK,
         [](auto* d)
         {
             PALETTEENTRY entries[256] = {};
             const HRESULT hr = d->SetPaletteEntries(5, entries);
             // Palette 5 is set and then chosen, while the row above chooses 4, which nothing
             // sets. A failure to set it is returned as it is, so it does not look like a fault of
             // the choice.
             return FAILED(hr) ? hr : d->SetCurrentTexturePalette(5);
         }},
    };
}
} // namespace

TEST_F(device_checks_test_c, BothDevicesRefuseTheSameCalls)
{
    // The rows are built once, and each runs on both devices before the next begins, so what a row
    // leaves behind is left on both.
    for (const check_case_c& entry : Cases(window))
    {
        SCOPED_TRACE(entry.name);
        const HRESULT recorded = entry.call(recordingDevice);
        const HRESULT drawn = entry.call(device);
        // EXPECT and not ASSERT, so one failing row does not hide those after it. Both results are
        // compared with the expected value and not with each other, which would pass if the two
        // were wrong in the same way.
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
        // The offset and stride are not 0, so a stream 0 that a refused call cleared can be told
        // from one that kept its binding.
        ASSERT_EQ(d->SetStreamSource(0, buffer, 12, 12), D3D_OK);
        // Stream 16 does not exist. Cut to its low four bits, 16 becomes 0, and the null buffer
        // would then unbind the stream just set.
        EXPECT_EQ(d->SetStreamSource(16, nullptr, 0, 0), D3DERR_INVALIDCALL);
        ASSERT_EQ(d->SetFVF(D3DFVF_XYZ), D3D_OK);
        EXPECT_EQ(d->SetFVF(D3DFVF_NORMAL), D3DERR_INVALIDCALL);
        IDirect3DVertexBuffer9* bound = nullptr;
        UINT offset = 0, stride = 0;
        ASSERT_EQ(d->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
        EXPECT_EQ(bound, buffer);
        EXPECT_EQ(offset, 12u);
        EXPECT_EQ(stride, 12u);
        // GetStreamSource adds a reference. Without this release the count at the end of the loop
        // would not be 0.
        bound->Release();
        DWORD fvf = 0;
        ASSERT_EQ(d->GetFVF(&fvf), D3D_OK);
        EXPECT_EQ(fvf, DWORD(D3DFVF_XYZ));
        // The device's reference goes with the binding: unbound, the caller's is the last.
        ASSERT_EQ(d->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
        EXPECT_EQ(buffer->Release(), 0u);
    }
}

// A draw reads the vertex layout of the declaration or FVF code set last, and a refused SetFVF
// keeps the one before, on both devices: 5 vertices of 12 bytes, the last three read at offset 0
// fit the stream, at offset 8 they do not.
TEST_F(device_checks_test_c, DrawsReadTheLayoutSetLast)
{
    // Position starts 8 bytes into a 12-byte vertex. Vertex 4 then ends at 4 x 12 + 8 + 12 = 68
    // bytes, past the 64 of the buffer; with D3DFVF_XYZ it ends at 60. The same draw is thus
    // refused or accepted according to the layout in force, which is how the test tells the two
    // apart.
    const D3DVERTEXELEMENT9 shifted[] = {
        {0, 8, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    for (IDirect3DDevice9* d : {recordingDevice, device})
    {
        SCOPED_TRACE(d == device ? "OpenGL device" : "recording device");
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(d->CreateVertexDeclaration(shifted, &declaration), D3D_OK);
        const HRESULT hr = WithVertexBuffer(
            d,
            [&](IDirect3DVertexBuffer9* _buffer)
            {
                // EXPECT is used in here because ASSERT returns without a value, which a lambda
                // that returns an HRESULT cannot do.
                EXPECT_EQ(d->SetStreamSource(0, _buffer, 0, 12), D3D_OK);
                EXPECT_EQ(d->SetVertexDeclaration(declaration), D3D_OK);
                EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), D3DERR_INVALIDCALL) << "declaration";
                EXPECT_EQ(d->SetFVF(D3DFVF_XYZ), D3D_OK);
                EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), D3D_OK) << "FVF after the declaration";
                // Refused for lack of a position; the D3DFVF_XYZ set before must still decide the
                // draw after it.
                EXPECT_EQ(d->SetFVF(D3DFVF_NORMAL), D3DERR_INVALIDCALL);
                EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), D3D_OK) << "after a refused FVF";
                EXPECT_EQ(d->SetVertexDeclaration(declaration), D3D_OK);
                EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), D3DERR_INVALIDCALL)
                    << "declaration after the FVF";
                // The device lets go of the declaration, so the release at the end can come to 0.
                d->SetVertexDeclaration(nullptr);
                return d->SetStreamSource(0, nullptr, 0, 0);
            });
        EXPECT_EQ(hr, D3D_OK);
        EXPECT_EQ(declaration->Release(), 0u);
    }
}

// Clear refuses a buffer the device lacks, on both devices.
TEST_F(device_checks_test_c, ClearRefusesABufferTheDeviceLacks)
{
    // One step: the depth-stencil format both devices are made with, the flags passed to Clear,
    // and the result expected from either device.
    struct clear_case_c
    {
        D3DFORMAT depth;
        DWORD flags;
        HRESULT expected;
    };
    // D3DFMT_UNKNOWN means no depth-stencil buffer, so depth and stencil are both refused and the
    // target alone can be cleared. D3DFMT_D24X8 has depth but no stencil bits, so only the stencil
    // is refused. D3DFMT_D24S8 has both.
    const clear_case_c cases[] = {
        {D3DFMT_UNKNOWN, D3DCLEAR_ZBUFFER, D3DERR_INVALIDCALL},
        {D3DFMT_UNKNOWN, D3DCLEAR_STENCIL, D3DERR_INVALIDCALL},
        {D3DFMT_UNKNOWN, D3DCLEAR_TARGET, D3D_OK},
        {D3DFMT_D24X8, D3DCLEAR_STENCIL, D3DERR_INVALIDCALL},
        {D3DFMT_D24X8, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3D_OK},
        {D3DFMT_D24S8, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, D3D_OK},
    };
    for (const clear_case_c& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << "depth format " << entry.depth << ", flags " << entry.flags);
        RemakeDevices(entry.depth);
        // RemakeDevices reports through assertions that end it and not this test, so a failure
        // must be picked up here before the devices are used.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(recordingDevice->Clear(0, nullptr, entry.flags, 0, 1.0f, 0), entry.expected)
            << "recording device";
        EXPECT_EQ(device->Clear(0, nullptr, entry.flags, 0, 1.0f, 0), entry.expected) << "OpenGL device";
    }
}

// A refused draw from memory leaves the streams and indices as they were; an accepted one unsets
// stream 0 and (indexed) the indices.
TEST_F(device_checks_test_c, OnlyAnAcceptedDrawFromMemoryUnsetsItsInputs)
{
    for (IDirect3DDevice9* d : {recordingDevice, device})
    {
        SCOPED_TRACE(d == device ? "OpenGL device" : "recording device");
        WithStreamAndIndices(
            d,
            [d]
            {
                // Two vertices are declared and the three indices include a 2: refused.
                EXPECT_EQ(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 2, 1, triangleIndices,
                                                    D3DFMT_INDEX16, triangle, sizeof triangle[0]),
                          D3DERR_INVALIDCALL);
                IDirect3DIndexBuffer9* indices = nullptr;
                EXPECT_EQ(d->GetIndices(&indices), D3D_OK);
                EXPECT_NE(indices, nullptr);
                // GetIndices adds a reference, given back at once so that the buffer can go. The
                // pointer is used again below, where the second GetIndices has to overwrite it
                // with null.
                if (indices)
                    indices->Release();
                // The same draw with three vertices declared is accepted, and that costs the
                // device its indices: it holds none afterwards.
                EXPECT_EQ(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, triangleIndices,
                                                    D3DFMT_INDEX16, triangle, sizeof triangle[0]),
                          D3D_OK);
                EXPECT_EQ(d->GetIndices(&indices), D3D_OK);
                EXPECT_EQ(indices, nullptr);
                return D3D_OK;
            });
    }
}

namespace
{
// The pixel at _x, _y of what _device last presented, as A8R8G8B8.
D3DCOLOR PresentedPixel(IDirect3DDevice9* _device, UINT _x, UINT _y)
{
    // Stays 0 when a step fails. The colours the tests compare with have an alpha of 0xFF, so 0
    // matches none of them and the failure shows.
    D3DCOLOR colour = 0;
    // The front buffer is read, so a test has to call Present after drawing. Each call copies the
    // whole 320 x 240 picture to fetch one pixel.
    WithPlainSurface(_device, backWidth, backHeight,
                     [&](IDirect3DSurface9* _copy)
                     {
                         D3DLOCKED_RECT locked = {};
                         if (FAILED(_device->GetFrontBufferData(0, _copy)) ||
                             FAILED(_copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
                             return E_FAIL;
                         // Rows are Pitch bytes apart, which need not be 320 x 4, and pixels are 4
                         // bytes: the pixel at (100, 50) lies at 50 x Pitch + 400.
                         std::memcpy(
                             &colour,
                             static_cast<const BYTE*>(locked.pBits) + size_t(_y) * locked.Pitch + _x * 4, 4);
                         return _copy->UnlockRect();
                     });
    return colour;
}
} // namespace

// Clear keeps to the scissor rectangle while the scissor test is on, on both devices, and to the
// viewport alone while it is off.
TEST_F(device_checks_test_c, ClearKeepsToTheScissorRectangle)
{
    constexpr D3DCOLOR black = 0xFF000000, red = 0xFFFF0000, green = 0xFF00FF00;
    for (IDirect3DDevice9* d : {recordingDevice, device})
    {
        SCOPED_TRACE(d == device ? "OpenGL device" : "recording device");
        // The whole target starts black with the scissor test still off, so black later marks what
        // the scissored clears did not touch.
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, black, 1.0f, 0), D3D_OK);
        const RECT scissor = {0, 0, 10, 10};
        ASSERT_EQ(d->SetScissorRect(&scissor), D3D_OK);
        ASSERT_EQ(d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE), D3D_OK);
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, red, 1.0f, 0), D3D_OK);
        // Rectangles are cut by it too.
        const D3DRECT rect = {5, 5, 200, 200};
        // The rectangle from 5 to 200 is cut by the scissor to 5 to 10, so green covers columns
        // and rows 5 to 9, and red remains above and to the left of them.
        ASSERT_EQ(d->Clear(1, &rect, D3DCLEAR_TARGET, green, 1.0f, 0), D3D_OK);
        ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // (2, 2) was cleared red and lies outside the green; (7, 7) lies in both; (100, 100) is in
        // the clear rectangle but outside the scissor; (12, 3) is just outside both.
        EXPECT_EQ(PresentedPixel(d, 2, 2), red);
        EXPECT_EQ(PresentedPixel(d, 7, 7), green);
        EXPECT_EQ(PresentedPixel(d, 100, 100), black);
        EXPECT_EQ(PresentedPixel(d, 12, 3), black);
        // The scissor rectangle itself stays as set. With the test off it must have no effect, so
        // red now reaches (100, 100).
        ASSERT_EQ(d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE), D3D_OK);
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, red, 1.0f, 0), D3D_OK);
        ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(PresentedPixel(d, 100, 100), red);
    }
}

// A copy between render targets carries the pixels, on both devices: a green square copied out of
// the back buffer into a render-target texture and back to another place.
TEST_F(device_checks_test_c, StretchRectCopiesBetweenRenderTargets)
{
    constexpr D3DCOLOR black = 0xFF000000, green = 0xFF00FF00;
    for (IDirect3DDevice9* d : {recordingDevice, device})
    {
        SCOPED_TRACE(d == device ? "OpenGL device" : "recording device");
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, black, 1.0f, 0), D3D_OK);
        const D3DRECT square = {10, 10, 26, 26};
        ASSERT_EQ(d->Clear(1, &square, D3DCLEAR_TARGET, green, 1.0f, 0), D3D_OK);
        const HRESULT hr = WithBackBuffer(
            d,
            [d](IDirect3DSurface9* _back)
            {
                return WithLevel(
                    d, 32, 32, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                    [&](IDirect3DSurface9* _level)
                    {
                        // Both rectangles are 32 x 32, the size of the level, so neither copy
                        // scales. The green square fills the top left 16 x 16 of the copy and
                        // lands on columns 100 to 115 and rows 50 to 65.
                        const RECT from = {10, 10, 42, 42}, to = {100, 50, 132, 82};
                        const HRESULT out = d->StretchRect(_back, &from, _level, nullptr, D3DTEXF_NONE);
                        // The way back runs only if the way out worked, and the first error is the
                        // one reported.
                        return FAILED(out) ? out : d->StretchRect(_level, nullptr, _back, &to, D3DTEXF_POINT);
                    });
            });
        ASSERT_EQ(hr, D3D_OK);
        ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // The first and last green pixels on the square's diagonal, then the pixel after it and
        // one to the left of it, both black. (12, 12) shows that the source was not changed by the
        // copying.
        EXPECT_EQ(PresentedPixel(d, 100, 50), green);
        EXPECT_EQ(PresentedPixel(d, 115, 65), green);
        EXPECT_EQ(PresentedPixel(d, 116, 66), black);
        EXPECT_EQ(PresentedPixel(d, 99, 50), black);
        EXPECT_EQ(PresentedPixel(d, 12, 12), green);
    }
}

// The end of a stream is found without wrapping round, however wide a stride the device takes: the
// recording device is told to take any, and the calls that wrapped round into a small buffer are
// refused.
TEST_F(device_checks_test_c, StreamEndsDoNotWrapRound)
{
    // The limit is lifted on the recording Direct3D object, so SetStreamSource lets these strides
    // through and the draw's own check of the stream's end gives the answer. The OpenGL device is
    // left out, as its limit stands.
    recording->caps.MaxStreamStride = 0xFFFFFFFFu;
    IDirect3DDevice9* d = recordingDevice;
    // Last vertex: 0xFFFFFFFF + 65,538 - 1 is 65,536 in 32 bits. Times the stride 0xFFFF0001 that
    // is 65,536 again in 32 bits, and 12 bytes more make 65,548, exactly the size of the buffer.
    // Arithmetic in 32 bits would accept a draw whose true end lies far beyond it.
    EXPECT_EQ(
        WithWideStream(d, 0xFFFF0001u, [d] { return d->DrawPrimitive(D3DPT_POINTLIST, 0xFFFFFFFFu, 65538); }),
        D3DERR_INVALIDCALL);
    // The smallest index and the vertex count are both 0xFFFFFFFF, so the last vertex is 2^33 - 3.
    // Times the stride of 2^31 that is just under 2^64, more than a signed 64-bit number holds, so
    // widening to one need not be enough to refuse it.
    EXPECT_EQ(WithWideStream(d, 0x80000000u,
                             [d]
                             {
                                 return WithIndexBuffer(d,
                                                        [d](IDirect3DIndexBuffer9* _indices)
                                                        {
                                                            d->SetIndices(_indices);
                                                            return d->DrawIndexedPrimitive(D3DPT_POINTLIST, 0,
                                                                                           0xFFFFFFFFu,
                                                                                           0xFFFFFFFFu, 0, 1);
                                                        });
                             }),
              D3DERR_INVALIDCALL);
    // A wide stride that does fit: the second vertex starts 65,536 bytes in.
    EXPECT_EQ(WithWideStream(d, 65536, [d] { return d->DrawPrimitive(D3DPT_POINTLIST, 0, 2); }), D3D_OK);
}

// ---- Objects of another device ----

namespace
{
// A call of the device under test given an object of the other device.
struct foreign_case_c
{
    const char* name;
    // Makes something on _other and hands it to _device; the result is _device's answer. There is
    // no expected value beside it, as each of these calls must answer D3DERR_INVALIDCALL.
    std::function<HRESULT(IDirect3DDevice9* _device, IDirect3DDevice9* _other)> call;
};

// Level 0 of a 16 x 16 render-target texture.
HRESULT WithTargetSurface(IDirect3DDevice9* _device, const std::function<HRESULT(IDirect3DSurface9*)>& _use)
{
    // A level that can be drawn into, in the default pool as render targets need. Its usage fits
    // it to be a target, so a refusal is about whose it is.
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      &texture, nullptr)))
        return E_FAIL;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = texture->GetSurfaceLevel(0, &surface);
    if (SUCCEEDED(hr))
    {
        hr = _use(surface);
        surface->Release();
    }
    texture->Release();
    return hr;
}

// Runs _use on a new declaration of a single FLOAT3 position at offset 0, then drops the reference
// made here.
HRESULT WithDeclaration(IDirect3DDevice9* _device,
                        const std::function<HRESULT(IDirect3DVertexDeclaration9*)>& _use)
{
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(_device->CreateVertexDeclaration(elements, &declaration)))
        return E_FAIL;
    const HRESULT hr = _use(declaration);
    declaration->Release();
    return hr;
}

// Programs both devices compile.
const D3DPROGRAM_DESC plainVertexProgram = {D3DVS_VERSION(2, 0),
                                            "#version 330 core\n"
                                            "in vec3 position;\n"
                                            "void main() { gl_Position = vec4(position, 1.0); }\n",
                                            nullptr,
                                            0,
                                            nullptr,
                                            0};
// Compiles on both devices, so when another device refuses the shader made from it, the text is
// not the reason.
const D3DPROGRAM_DESC plainPixelProgram = {D3DPS_VERSION(2, 0),
                                           "#version 330 core\n"
                                           "out vec4 colour;\n"
                                           "void main() { colour = vec4(1.0); }\n",
                                           nullptr,
                                           0,
                                           nullptr,
                                           0};

// Makes a shader of _program through _create, runs _use on it and releases it. T, the shader
// interface, is named by the caller; the type of _create is deduced, so a lambda that forwards its
// arguments can stand for CreateVertexShader or CreatePixelShader.
template <class T, class create_t>
HRESULT WithShader(create_t _create, const D3DPROGRAM_DESC& _program, const std::function<HRESULT(T*)>& _use)
{
    T* shader = nullptr;
    if (FAILED(_create(&_program.Version, &shader)))
        return E_FAIL;
    const HRESULT hr = _use(shader);
    shader->Release();
    return hr;
}

// Lists calls that take an object, each with one from the wrong device: d is the device asked, o
// the one that makes the object. The objects are otherwise ordinary, so their origin is the reason
// for the refusal. The helper releases the object once the call has answered; since d refused it,
// d should not hold it any longer than that.
std::vector<foreign_case_c> ForeignCases()
{
    return {
        {"SetRenderTarget of a render-target texture level", [](auto* d, auto* o)
         { return WithTargetSurface(o, [d](auto* s) { return d->SetRenderTarget(1, s); }); }},
        {"SetRenderTarget of the first target to a back buffer", [](auto* d, auto* o)
         { return WithBackBuffer(o, [d](auto* s) { return d->SetRenderTarget(0, s); }); }},
        {"SetTexture of a texture",
         [](auto* d, auto* o) { return WithTexture(o, [d](auto* t) { return d->SetTexture(0, t); }); }},
        {"SetTexture of a cube texture",
         [](auto* d, auto* o) { return WithCubeTexture(o, [d](auto* t) { return d->SetTexture(3, t); }); }},
        {"SetStreamSource of a vertex buffer", [](auto* d, auto* o)
         { return WithVertexBuffer(o, [d](auto* b) { return d->SetStreamSource(0, b, 0, 12); }); }},
        {"SetIndices of an index buffer",
         [](auto* d, auto* o) { return WithIndexBuffer(o, [d](auto* b) { return d->SetIndices(b); }); }},
        {"SetVertexDeclaration of a declaration", [](auto* d, auto* o)
         { return WithDeclaration(o, [d](auto* v) { return d->SetVertexDeclaration(v); }); }},
        {"SetVertexShader of a vertex program",
         [](auto* d, auto* o)
         {
             return WithShader<IDirect3DVertexShader9>(
                 [o](auto... _args) { return o->CreateVertexShader(_args...); }, plainVertexProgram,
                 [d](auto* s) { return d->SetVertexShader(s); });
         }},
        {"SetPixelShader of a pixel program",
         [](auto* d, auto* o)
         {
             return WithShader<IDirect3DPixelShader9>(
                 [o](auto... _args) { return o->CreatePixelShader(_args...); }, plainPixelProgram,
                 [d](auto* s) { return d->SetPixelShader(s); });
         }},
        {"StretchRect from a render target into the back buffer",
         [](auto* d, auto* o)
         {
             return WithTargetSurface(
                 o,
                 [d](auto* s)
                 {
                     // The back buffer is d's own, so just one end of the copy is foreign; the
                     // next row swaps the two ends, so that both arguments are checked.
                     return WithBackBuffer(d,
                                           [d, s](auto* back) {
                                               return d->StretchRect(s, nullptr, back, nullptr, D3DTEXF_NONE);
                                           });
                 });
         }},
        {"StretchRect from the back buffer into a render target",
         [](auto* d, auto* o)
         {
             return WithTargetSurface(
                 o,
                 [d](auto* s)
                 {
                     return WithBackBuffer(d,
                                           [d, s](auto* back) {
                                               return d->StretchRect(back, nullptr, s, nullptr, D3DTEXF_NONE);
                                           });
                 });
         }},
        {"GetFrontBufferData into a plain surface",
         [](auto* d, auto* o) {
             // The size, format and pool are those of the accepted GetFrontBufferData row, so the
             // maker of the surface is the one difference.
             return WithPlainSurface(o, backWidth, backHeight,
                                     [d](auto* s) { return d->GetFrontBufferData(0, s); });
         }},
    };
}
} // namespace

// Every call that takes an object refuses one that another device made, before it takes it for one
// of its own: an object of the recording device given to the OpenGL device, one of the OpenGL device
// given to the recording device, and one of another device of the same kind. A refused object is not
// bound: a Clear and the draws afterwards go on as on a device never given it.
TEST_F(device_checks_test_c, ObjectsOfAnotherDeviceAreRefused)
{
    // Common to the two extra devices. They share the window with the fixture's OpenGL device and
    // get no depth-stencil buffer, since they serve as makers of objects and nothing is drawn on
    // them.
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = backWidth;
    parameters.BackBufferHeight = backHeight;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* secondGl = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                &secondGl),
              D3D_OK);
    IDirect3DDevice9* secondRecording = nullptr;
    ASSERT_EQ(recording->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &parameters, &secondRecording),
              D3D_OK);
    // Two pairings across kinds and two within one kind. An object of the same kind can have the
    // very class the device uses itself, so telling it apart takes its owner and not its type.
    const struct
    {
        const char* name;
        IDirect3DDevice9* device;
        IDirect3DDevice9* other;
    } pairs[] = {
        {"OpenGL device given a recording device's object", device, recordingDevice},
        {"recording device given an OpenGL device's object", recordingDevice, device},
        {"OpenGL device given another OpenGL device's object", device, secondGl},
        {"recording device given another recording device's object", recordingDevice, secondRecording},
    };
    for (const auto& pair : pairs)
        for (const foreign_case_c& entry : ForeignCases())
        {
            SCOPED_TRACE(std::string(pair.name) + ": " + entry.name);
            IDirect3DDevice9* d = pair.device;
            // A failure to make the object is E_FAIL, which does not pass for the refusal wanted
            // here.
            EXPECT_EQ(entry.call(d, pair.other), D3DERR_INVALIDCALL);
            // Goes to the device's own target, which a foreign one must not have replaced.
            EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
            // Nothing on stream 0 to draw from, and a draw from memory with what the device had.
            ASSERT_EQ(d->SetFVF(D3DFVF_XYZ), D3D_OK);
            // Had the foreign vertex buffer stayed on stream 0, this draw would find its 64 bytes
            // with a stride of 12 and fit; refused, it shows that the stream is empty.
            EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
            EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof triangle[0]), D3D_OK);
        }
    // Released after the loop, as they make objects in it. A count of 0 shows that nothing still
    // holds them.
    EXPECT_EQ(secondRecording->Release(), 0u);
    EXPECT_EQ(secondGl->Release(), 0u);
}
