/*
 * Checks a recording Direct3D 9 through the ordinary interfaces: tests make calls on it, then read
 * back the call log, scripted results, adjustable capabilities and the objects' own state. The
 * fixture installs a fresh recording object as the one Direct3DCreate9 hands out, and teardown
 * uninstalls it and expects its reference count to reach zero. A test must therefore release what
 * it took before it ends. The FVF test at the end needs neither fixture nor device and checks two
 * conversion functions alone.
 */
#include "platform/testing/d3d9_recording.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d9/d3dx9.h"
#include "platform/tests/texture_support.h"

namespace
{
class recording_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        d3d = CreateRecordingDirect3D9();
        InstallRecordingDirect3D9(d3d);
    }
    void TearDown() override
    {
        // Uninstalled before the release, so the global hook does not point at an object that may
        // just have gone. A reference still held at this point, such as an unreleased result of
        // Direct3DCreate9, makes the count below nonzero and fails the test.
        InstallRecordingDirect3D9(nullptr);
        EXPECT_EQ(d3d->Release(), 0u);
    }

    // The caller owns the returned device and must release it. EXPECT is used because ASSERT
    // cannot return from a function with a value, so after a failed creation the result may be
    // null.
    IDirect3DDevice9* MakeDevice(DWORD _behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING)
    {
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = 640;
        parameters.BackBufferHeight = 480;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        IDirect3DDevice9* device = nullptr;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, _behaviour, &parameters, &device), D3D_OK);
        return device;
    }

    d3d9_recording_c* d3d = nullptr;
};
} // namespace

TEST_F(recording_test_c, Direct3DCreate9HandsOutTheInstalledObjectAndLogsTheCall)
{
    IDirect3D9* created = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_EQ(created, d3d);
    // A log entry holds the name, the integer arguments and the float arguments. D3D_SDK_VERSION
    // is 31 here; asking for 30 below gives no object.
    EXPECT_EQ(d3d->Calls().at(0), (d3d9_call_c{"Direct3DCreate9", {31}, {}}));
    // The object handed out carries a reference of its own, which has to go for the teardown's
    // zero to hold.
    created->Release();
    EXPECT_EQ(Direct3DCreate9(30), nullptr);
    // A scripted failure makes no object (and no OpenGL one in its place).
    d3d->ScriptResult("Direct3DCreate9", E_FAIL);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
}

TEST_F(recording_test_c, EveryCallIsLoggedWithItsArguments)
{
    IDirect3DDevice9* device = MakeDevice();
    // Drops what creating the device logged, so the whole log can be compared below.
    d3d->ClearCalls();
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    // This state takes a float as its bit pattern in a DWORD, 0x40200000 for 2.5, which is why it
    // is expected among the integers.
    device->SetRenderState(D3DRS_FOGSTART, D3DFloatToDWORD(2.5f));
    const D3DVIEWPORT9 viewport = {1, 2, 3, 4, 0.25f, 0.75f};
    device->SetViewport(&viewport);
    device->SetStreamSource(1, nullptr, 0, 0);
    // A viewport is split over both lists: X, Y, width and height as integers, the depth range as
    // floats. A null buffer is logged as 0. Comparing whole vectors also catches an extra, missing
    // or reordered call.
    const std::vector<d3d9_call_c> expected = {
        {"SetRenderState", {D3DRS_ZFUNC, D3DCMP_GREATER}, {}},
        {"SetRenderState", {D3DRS_FOGSTART, D3DFloatToDWORD(2.5f)}, {}},
        {"SetViewport", {1, 2, 3, 4}, {0.25f, 0.75f}},
        {"SetStreamSource", {1, 0, 0, 0}, {}},
    };
    EXPECT_EQ(d3d->Calls(), expected);
    const std::vector<std::pair<DWORD, DWORD>> states = {{D3DRS_ZFUNC, D3DCMP_GREATER},
                                                         {D3DRS_FOGSTART, D3DFloatToDWORD(2.5f)}};
    // The state changes alone, in call order; the viewport and stream calls do not appear.
    EXPECT_EQ(d3d->RenderStates(), states);
    DWORD value = 0;
    device->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_GREATER));
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->LiveDevices(), 0);
}

TEST_F(recording_test_c, ScriptedResultsComeBackTheGivenNumberOfTimes)
{
    IDirect3DDevice9* device = MakeDevice();
    // The third argument counts the calls that get the result: two fail, the third succeeds again.
    // Failed calls are logged too, hence three entries.
    d3d->ScriptResult("Present", D3DERR_DEVICELOST, 2);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(d3d->CallsNamed("Present").size(), 3u);

    // A count of -1 does not run out: the result comes back on each pass of the loop, and the
    // output pointer stays null.
    d3d->ScriptResult("CreateVertexDeclaration", E_OUTOFMEMORY, -1);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    for (int i = 0; i < 3; ++i)
    {
        IDirect3DVertexDeclaration9* declaration = nullptr;
        EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), E_OUTOFMEMORY);
        EXPECT_EQ(declaration, nullptr);
    }
    device->Release();
}

TEST_F(recording_test_c, CapsAndFormatSupportAreSettable)
{
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);
    // The capabilities are a public member that GetDeviceCaps reads at the time of the call, so a
    // change shows in the next query.
    d3d->caps.StencilCaps &= ~D3DSTENCILCAPS_TWOSIDED;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_FALSE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);

    auto check = [&](D3DFORMAT _format)
    { return d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, _format); };
    // DXT1 starts unsupported and L8 supported, so switching is tested in both directions.
    EXPECT_EQ(check(D3DFMT_DXT1), D3DERR_NOTAVAILABLE);
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, true);
    EXPECT_EQ(check(D3DFMT_DXT1), D3D_OK);
    EXPECT_EQ(check(D3DFMT_L8), D3D_OK);
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_L8, false);
    EXPECT_EQ(check(D3DFMT_L8), D3DERR_NOTAVAILABLE);

    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D15S1),
              D3DERR_NOTAVAILABLE);
    d3d->SetDepthStencilMatch(D3DFMT_D15S1, true);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D15S1),
              D3D_OK);
}

TEST_F(recording_test_c, OnlyAMixedModeDeviceSwitchesToSoftwareProcessing)
{
    IDirect3DDevice9* hardware = MakeDevice(D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_EQ(hardware->SetSoftwareVertexProcessing(TRUE), D3DERR_INVALIDCALL);
    hardware->Release();
    IDirect3DDevice9* mixed = MakeDevice(D3DCREATE_MIXED_VERTEXPROCESSING);
    EXPECT_EQ(mixed->SetSoftwareVertexProcessing(TRUE), D3D_OK);
    EXPECT_TRUE(mixed->GetSoftwareVertexProcessing());
    mixed->Release();
}

TEST_F(recording_test_c, ObjectsKeepWhatTheyWereMadeFrom)
{
    IDirect3DDevice9* device = MakeDevice();
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    UINT count = 0;
    // A null array asks for the element count alone. The end marker is included: two elements and
    // D3DDECL_END give 3.
    declaration->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 3u);
    device->SetVertexDeclaration(declaration);
    // The caller's last reference; the device's binding keeps it, uncounted, as Direct3D 9 does.
    EXPECT_EQ(declaration->Release(), 0u);
    IDirect3DVertexDeclaration9* bound = nullptr;
    ASSERT_EQ(device->GetVertexDeclaration(&bound), D3D_OK);
    EXPECT_EQ(bound, declaration);
    count = 0;
    bound->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 3u);
    // GetVertexDeclaration added a reference to an object whose count stood at 0, so giving it
    // back leads to 0 again.
    EXPECT_EQ(bound->Release(), 0u);

    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    // A second lock is refused while the first is open.
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    // 60 + 8 = 68 reaches past the 64 bytes of the buffer.
    EXPECT_EQ(buffer->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
    buffer->Release();

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    // Zero levels asks for the full chain, which follows the longer side: 64, 32, 16, 8, 4, 2, 1
    // is seven.
    EXPECT_EQ(texture->GetLevelCount(), 7u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(2, &locked, nullptr, 0), D3D_OK);
    // Level 2 is 64 >> 2 = 16 pixels wide, at four bytes each.
    EXPECT_EQ(locked.Pitch, 16 * 4);
    texture->UnlockRect(2);
    texture->Release();
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(recording_test_c, TexturesRefuseLevelsAndFacesOutsideTheirChain)
{
    IDirect3DDevice9* device = MakeDevice();
    ExpectTextureLevelsRefusedOutsideTheChain(device);
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(recording_test_c, DrawsFromMemoryKeepTheirBytesAndUnsetStreamZero)
{
    IDirect3DDevice9* device = MakeDevice();
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer, nullptr),
              D3D_OK);
    device->SetStreamSource(0, buffer, 0, 16);
    device->SetIndices(indexBuffer);
    // A draw reads vertices only through a vertex layout.
    device->SetFVF(D3DFVF_XYZRHW);

    const float strip[4][4] = {{1, 2, 0, 1}, {3, 4, 0, 1}, {5, 6, 0, 1}, {7, 8, 0, 1}};
    // A strip of two triangles reads 2 + 2 = 4 vertices of 16 bytes, so the log must hold all 64
    // bytes of the array.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof strip[0]), D3D_OK);
    const d3d9_call_c drawn = d3d->CallsNamed("DrawPrimitiveUP").back();
    ASSERT_EQ(drawn.bytes.size(), sizeof strip);
    EXPECT_EQ(std::memcmp(drawn.bytes.data(), strip, sizeof strip), 0);
    // Starting values that differ from the expected ones, so the null and the 0 must have been
    // written by GetStreamSource.
    IDirect3DVertexBuffer9* stream = buffer;
    UINT offset = 1, stride = 1;
    device->GetStreamSource(0, &stream, &offset, &stride);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(stride, 0u);

    const WORD indices[3] = {2, 0, 1};
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16, strip,
                                             sizeof strip[0]),
              D3D_OK);
    const d3d9_call_c indexed = d3d->CallsNamed("DrawIndexedPrimitiveUP").back();
    // Three vertices make 48 bytes, followed by three 16-bit indices: 54 in all, with the indices
    // starting at byte 48.
    ASSERT_EQ(indexed.bytes.size(), 3 * sizeof strip[0] + sizeof indices);
    EXPECT_EQ(std::memcmp(indexed.bytes.data() + 3 * sizeof strip[0], indices, sizeof indices), 0);
    IDirect3DIndexBuffer9* bound = indexBuffer;
    device->GetIndices(&bound);
    EXPECT_EQ(bound, nullptr);
    // Both draws have dropped their bindings, and the caller's reference is the last one.
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(indexBuffer->Release(), 0u);
    EXPECT_EQ(device->Release(), 0u);
}

TEST(d3d9_fvf_test, FvfCodesGiveTheirDeclarations)
{
    const std::vector<D3DVERTEXELEMENT9> screen =
        D3DFvfToDeclaration(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // No end marker is counted in the returned vector. Position with RHW takes 16 bytes and the
    // colour 4, so the coordinates start at 20 and end at 28.
    ASSERT_EQ(screen.size(), 3u);
    EXPECT_EQ(screen[0].Usage, D3DDECLUSAGE_POSITIONT);
    EXPECT_EQ(screen[1].Offset, 16);
    EXPECT_EQ(screen[1].Type, D3DDECLTYPE_D3DCOLOR);
    EXPECT_EQ(screen[2].Offset, 20);
    EXPECT_EQ(screen[2].Usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(D3DFvfVertexSize(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), 28u);
    // Two weights and UBYTE4 indices, normal, two coordinate sets of which the second has three.
    const DWORD skinned =
        D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1);
    const std::vector<D3DVERTEXELEMENT9> elements = D3DFvfToDeclaration(skinned);
    // XYZB3 has three blend values, the last of which holds the packed indices, leaving two float
    // weights. With position, normal and two coordinate sets that makes six elements and 56 bytes.
    ASSERT_EQ(elements.size(), 6u);
    EXPECT_EQ(elements[1].Type, D3DDECLTYPE_FLOAT2);
    EXPECT_EQ(elements[2].Type, D3DDECLTYPE_UBYTE4);
    EXPECT_EQ(elements[5].Type, D3DDECLTYPE_FLOAT3);
    EXPECT_EQ(D3DFvfVertexSize(skinned), 12u + 8 + 4 + 12 + 8 + 12);
    // A code without a position gives no declaration.
    EXPECT_TRUE(D3DFvfToDeclaration(D3DFVF_DIFFUSE).empty());
}
