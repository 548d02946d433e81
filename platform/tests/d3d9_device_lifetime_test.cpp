// How long a Direct3D 9 device and the objects it makes live, on the recording device and on the
// OpenGL device alike: an object holds its device while a caller holds the object, the device's
// bindings and its back buffer hold nothing that holds the device, and in whatever order the caller
// lets go, every object stays usable up to its own last reference and the device ends with the
// last reference of all. AddressSanitizer and LeakSanitizer watch that nothing is used after it
// ends and nothing outlives it. The OpenGL device needs an X display (Xvfb with software OpenGL
// will do); the tests skip without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/d3d9_recording.h"
#include "platform/testing/gl_error_test.h"
#include "platform/tests/gl_device_support.h"

namespace
{
class lifetime_test_c : public gl_device_test_c
{
protected:
    void SetUp() override
    {
        gl_device_test_c::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        recording = CreateRecordingDirect3D9();
    }

    void TearDown() override
    {
        if (recording)
        {
            EXPECT_EQ(recording->Release(), 0u);
        }
        gl_device_test_c::TearDown();
    }

    // The Direct3D object of each kind of device, the OpenGL one first.
    std::vector<IDirect3D9*> Kinds() const { return {d3d, recording}; }
    static const char* KindName(size_t _kind) { return _kind == 0 ? "OpenGL device" : "recording device"; }

    // A new device of _direct3d on the fixture's window, with a depth-stencil buffer.
    IDirect3DDevice9* NewDevice(IDirect3D9* _direct3d)
    {
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = windowWidth;
        parameters.BackBufferHeight = windowHeight;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = window;
        parameters.Windowed = TRUE;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        IDirect3DDevice9* made = nullptr;
        EXPECT_EQ(_direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                          &parameters, &made),
                  D3D_OK);
        return made;
    }

    d3d9_recording_c* recording = nullptr;
};

// The references to _direct3d besides the test's own: one for each device of it still there.
ULONG DevicesOf(IDirect3D9* _direct3d)
{
    _direct3d->AddRef();
    return _direct3d->Release() - 1;
}

// An object the test holds and what it does with it between two releases.
struct held_c
{
    std::string name;
    IUnknown* object;
    std::function<HRESULT()> use;
    // The device GetDevice hands out, with the reference it added.
    std::function<HRESULT(IDirect3DDevice9**)> device;
};

template <class T> held_c Held(std::string _name, T* _object, std::function<HRESULT()> _use)
{
    return {std::move(_name), _object, std::move(_use),
            [_object](IDirect3DDevice9** _device) { return _object->GetDevice(_device); }};
}

HRESULT LockAndUnlock(IDirect3DSurface9* _surface)
{
    D3DLOCKED_RECT locked = {};
    HRESULT hr = _surface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    std::memset(locked.pBits, 0x7F, 4);
    return _surface->UnlockRect();
}

template <class T> HRESULT LockAndUnlockBuffer(T* _buffer)
{
    void* data = nullptr;
    HRESULT hr = _buffer->Lock(0, 0, &data, 0);
    if (FAILED(hr))
        return hr;
    std::memset(data, 0, 4);
    return _buffer->Unlock();
}

template <class T> HRESULT ReadFunction(T* _shader)
{
    UINT size = 0;
    return _shader->GetFunction(nullptr, &size);
}

const D3DPROGRAM_DESC vertexProgram = {D3DVS_VERSION(2, 0),
                                       "#version 330 core\n"
                                       "in vec3 position;\n"
                                       "void main() { gl_Position = vec4(position, 1.0); }\n",
                                       nullptr,
                                       0,
                                       nullptr,
                                       0};
const D3DPROGRAM_DESC pixelProgram = {D3DPS_VERSION(2, 0),
                                      "#version 330 core\n"
                                      "out vec4 colour;\n"
                                      "void main() { colour = vec4(1.0); }\n",
                                      nullptr,
                                      0,
                                      nullptr,
                                      0};

// One object of every kind _device makes, each bound where it can be, in the order made; a level
// comes after its texture.
std::vector<held_c> MakeAndBind(IDirect3DDevice9* _device)
{
    std::vector<held_c> held;
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(_device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    EXPECT_EQ(_device->SetTexture(0, texture), D3D_OK);
    held.push_back(Held("texture", texture,
                        [texture]
                        {
                            D3DLOCKED_RECT locked = {};
                            const HRESULT hr = texture->LockRect(1, &locked, nullptr, 0);
                            return FAILED(hr) ? hr : texture->UnlockRect(1);
                        }));
    IDirect3DSurface9* level = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    held.push_back(Held("level of the texture", level, [level] { return LockAndUnlock(level); }));

    IDirect3DTexture9* target = nullptr;
    EXPECT_EQ(_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     &target, nullptr),
              D3D_OK);
    held.push_back(Held("render-target texture", target,
                        [target]
                        {
                            D3DSURFACE_DESC desc = {};
                            return target->GetLevelDesc(0, &desc);
                        }));
    IDirect3DSurface9* targetLevel = nullptr;
    EXPECT_EQ(target->GetSurfaceLevel(0, &targetLevel), D3D_OK);
    EXPECT_EQ(_device->SetRenderTarget(1, targetLevel), D3D_OK);
    held.push_back(Held("level of the render-target texture", targetLevel,
                        [targetLevel]
                        {
                            D3DSURFACE_DESC desc = {};
                            return targetLevel->GetDesc(&desc);
                        }));

    IDirect3DCubeTexture9* cube = nullptr;
    EXPECT_EQ(_device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    EXPECT_EQ(_device->SetTexture(1, cube), D3D_OK);
    held.push_back(Held("cube texture", cube,
                        [cube]
                        {
                            D3DLOCKED_RECT locked = {};
                            const HRESULT hr =
                                cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &locked, nullptr, 0);
                            return FAILED(hr) ? hr : cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0);
                        }));

    IDirect3DSurface9* plain = nullptr;
    EXPECT_EQ(_device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr),
              D3D_OK);
    held.push_back(Held("plain surface", plain, [plain] { return LockAndUnlock(plain); }));

    IDirect3DVertexBuffer9* vertices = nullptr;
    EXPECT_EQ(_device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vertices, nullptr), D3D_OK);
    EXPECT_EQ(_device->SetStreamSource(0, vertices, 0, 12), D3D_OK);
    held.push_back(Held("vertex buffer", vertices, [vertices] { return LockAndUnlockBuffer(vertices); }));

    IDirect3DIndexBuffer9* indices = nullptr;
    EXPECT_EQ(_device->CreateIndexBuffer(32, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    EXPECT_EQ(_device->SetIndices(indices), D3D_OK);
    held.push_back(Held("index buffer", indices, [indices] { return LockAndUnlockBuffer(indices); }));

    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    EXPECT_EQ(_device->SetVertexDeclaration(declaration), D3D_OK);
    held.push_back(Held("vertex declaration", declaration,
                        [declaration]
                        {
                            UINT count = 0;
                            return declaration->GetDeclaration(nullptr, &count);
                        }));

    IDirect3DVertexShader9* vertexShader = nullptr;
    EXPECT_EQ(_device->CreateVertexShader(&vertexProgram.Version, &vertexShader), D3D_OK);
    EXPECT_EQ(_device->SetVertexShader(vertexShader), D3D_OK);
    held.push_back(
        Held("vertex shader", vertexShader, [vertexShader] { return ReadFunction(vertexShader); }));

    IDirect3DPixelShader9* pixelShader = nullptr;
    EXPECT_EQ(_device->CreatePixelShader(&pixelProgram.Version, &pixelShader), D3D_OK);
    EXPECT_EQ(_device->SetPixelShader(pixelShader), D3D_OK);
    held.push_back(Held("pixel shader", pixelShader, [pixelShader] { return ReadFunction(pixelShader); }));

    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    held.push_back(Held("back buffer", back,
                        [back]
                        {
                            D3DSURFACE_DESC desc = {};
                            return back->GetDesc(&desc);
                        }));
    return held;
}

// An order of release: the objects as made or in reverse, and the device after none, half or all
// of them.
struct order_c
{
    const char* name;
    bool reversed;
    // Halves of the objects released before the device: 0, 1 or 2.
    int deviceAfterHalves;
};

const order_c orders[] = {
    {"the device first, then the objects as made", false, 0},
    {"the device first, then the objects in reverse (each level before its texture)", true, 0},
    {"the objects as made (each texture before its level), then the device", false, 2},
    {"half the objects in reverse, the device, the rest", true, 1},
    {"half the objects as made, the device, the rest", false, 1},
};
} // namespace

TEST_F(lifetime_test_c, TheDeviceEndsWithTheLastReferenceInAnyOrder)
{
    for (size_t kind = 0; kind < Kinds().size(); ++kind)
        for (const order_c& order : orders)
        {
            SCOPED_TRACE(std::string(KindName(kind)) + ": " + order.name);
            IDirect3D9* direct3d = Kinds()[kind];
            IDirect3DDevice9* made = NewDevice(direct3d);
            ASSERT_NE(made, nullptr);
            std::vector<held_c> held = MakeAndBind(made);
            ASSERT_FALSE(HasFailure());
            if (order.reversed)
                std::reverse(held.begin(), held.end());
            const size_t deviceAt = held.size() * size_t(order.deviceAfterHalves) / 2;
            bool deviceReleased = false;
            for (size_t step = 0; step <= held.size(); ++step)
            {
                if (step == deviceAt)
                {
                    // Every object left holds the device: its Release is not the last.
                    const ULONG left = made->Release();
                    deviceReleased = true;
                    if (step < held.size())
                        EXPECT_GT(left, 0u) << "the device went while its objects lived";
                    else
                        EXPECT_EQ(left, 0u);
                }
                if (step < held.size())
                {
                    held[step].object->Release();
                    held[step].object = nullptr;
                }
                // Every object still held works and hands out its device, which is still there.
                for (const held_c& entry : held)
                {
                    if (!entry.object)
                        continue;
                    SCOPED_TRACE(entry.name);
                    EXPECT_EQ(entry.use(), D3D_OK);
                    IDirect3DDevice9* owner = nullptr;
                    ASSERT_EQ(entry.device(&owner), D3D_OK);
                    EXPECT_EQ(owner, made);
                    owner->Release();
                }
                const bool anyHeld =
                    std::any_of(held.begin(), held.end(), [](const held_c& _entry) { return _entry.object; });
                EXPECT_EQ(DevicesOf(direct3d), !deviceReleased || anyHeld ? 1u : 0u) << "after step " << step;
            }
        }
}

// An object the device alone holds, handed out again by a Get call, holds the device again.
TEST_F(lifetime_test_c, AnObjectHandedOutAgainHoldsItsDevice)
{
    for (size_t kind = 0; kind < Kinds().size(); ++kind)
    {
        SCOPED_TRACE(KindName(kind));
        IDirect3D9* direct3d = Kinds()[kind];
        IDirect3DDevice9* made = NewDevice(direct3d);
        ASSERT_NE(made, nullptr);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(made->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        ASSERT_EQ(made->SetTexture(2, texture), D3D_OK);
        // The caller's last reference: the binding keeps the texture without a count.
        EXPECT_EQ(texture->Release(), 0u);
        IDirect3DBaseTexture9* bound = nullptr;
        ASSERT_EQ(made->GetTexture(2, &bound), D3D_OK);
        ASSERT_EQ(bound, texture);
        EXPECT_EQ(made->Release(), 1u); // the texture holds it
        EXPECT_EQ(DevicesOf(direct3d), 1u);
        IDirect3DDevice9* owner = nullptr;
        ASSERT_EQ(bound->GetDevice(&owner), D3D_OK);
        EXPECT_EQ(owner, made);
        EXPECT_EQ(owner->Release(), 1u);
        EXPECT_EQ(bound->Release(), 0u);
        EXPECT_EQ(DevicesOf(direct3d), 0u);
    }
}

// A level of a texture holds its texture: written after the caller let go of the texture, it still
// reaches it.
TEST_F(lifetime_test_c, ALevelHoldsItsTexture)
{
    for (size_t kind = 0; kind < Kinds().size(); ++kind)
    {
        SCOPED_TRACE(KindName(kind));
        IDirect3D9* direct3d = Kinds()[kind];
        IDirect3DDevice9* made = NewDevice(direct3d);
        ASSERT_NE(made, nullptr);
        IDirect3DCubeTexture9* cube = nullptr;
        ASSERT_EQ(made->CreateCubeTexture(8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
        IDirect3DSurface9* face = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Z, 1, &face), D3D_OK);
        EXPECT_EQ(cube->Release(), 1u) << "the level holds its texture";
        EXPECT_EQ(made->Release(), 1u) << "the texture holds the device";
        if (kind == 0)
        {
            static_cast<gl_device_c*>(made)->MakeCurrent();
            gl_error_test::TakeErrors();
        }
        EXPECT_EQ(LockAndUnlock(face), D3D_OK);
        if (kind == 0)
        {
            static_cast<gl_device_c*>(made)->MakeCurrent();
            EXPECT_EQ(gl_error_test::TakeErrors(), std::vector<unsigned>())
                << "the upload reached no texture";
        }
        EXPECT_EQ(face->Release(), 0u);
        EXPECT_EQ(DevicesOf(direct3d), 0u);
    }
}

// An OpenGL program goes on its own device's context, whichever device's context is current when
// the caller lets go of it: another device's context sees no call about a shader it does not have.
TEST_F(lifetime_test_c, AProgramEndsOnItsOwnDevice)
{
    IDirect3DDevice9* first = NewDevice(d3d);
    ASSERT_NE(first, nullptr);
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(first->CreateVertexShader(&vertexProgram.Version, &shader), D3D_OK);
    // The second device has made no program of its own: the first one's shader is no name of its.
    IDirect3DDevice9* second = NewDevice(d3d);
    ASSERT_NE(second, nullptr);
    static_cast<gl_device_c*>(second)->MakeCurrent();
    gl_error_test::TakeErrors();
    EXPECT_EQ(shader->Release(), 0u);
    static_cast<gl_device_c*>(second)->MakeCurrent();
    EXPECT_EQ(gl_error_test::TakeErrors(), std::vector<unsigned>());
    static_cast<gl_device_c*>(first)->MakeCurrent();
    EXPECT_EQ(gl_error_test::TakeErrors(), std::vector<unsigned>());
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(first->Release(), 0u);
}
