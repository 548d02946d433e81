// Draws through the OpenGL device's generated pipeline, read back pixel by pixel and compared with
// what Direct3D's fixed-function formulas give, computed here on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gl_device.h"
#include "platform/tests/gl_device_support.h"

namespace
{
// A pre-transformed vertex with a colour and one coordinate pair.
struct screen_vertex_c
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD screenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct rgba_c
{
    int r, g, b, a;
};

class gl_pipeline_test_c : public gl_device_test_c
{
protected:
    // The back buffer as rows of pixels, top row first.
    std::vector<rgb_c> Picture()
    {
        gl->MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->GetBackBufferFramebuffer());
        std::vector<unsigned char> bytes(size_t(windowWidth) * windowHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<rgb_c> picture(size_t(windowWidth) * windowHeight);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2]};
        return picture;
    }

    // States that keep a picture test to what it looks at.
    void PlainStates()
    {
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
    }

    // A quad in pre-transformed vertices over the pixels left..right-1, top..bottom-1, drawn as
    // the screen quads are: corners half a pixel up and left, at the far plane.
    void Quad(int _left, int _top, int _right, int _bottom, D3DCOLOR _colour)
    {
        const float l = float(_left) - 0.5f, t = float(_top) - 0.5f, r = float(_right) - 0.5f,
                    b = float(_bottom) - 0.5f, rhw = 1.1920929e-07f;
        const screen_vertex_c quad[4] = {{l, t, 1.0f, rhw, _colour, 0.0f, 0.0f},
                                         {r, t, 1.0f, rhw, _colour, 1.0f, 0.0f},
                                         {l, b, 1.0f, rhw, _colour, 0.0f, 1.0f},
                                         {r, b, 1.0f, rhw, _colour, 1.0f, 1.0f}};
        ASSERT_EQ(device->SetFVF(screenFvf), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(screen_vertex_c)), D3D_OK);
    }
};
} // namespace

TEST_F(gl_pipeline_test_c, AColourQuadCoversExactlyItsPixels)
{
    MakeDevice();
    PlainStates();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    const D3DVIEWPORT9 viewport = {10, 20, 100, 200, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    Quad(10, 20, 110, 220, D3DCOLOR_XRGB(255, 0, 0));
    const std::vector<rgb_c> picture = Picture();
    int wrong = 0;
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x)
        {
            const bool inside = x >= 10 && x <= 109 && y >= 20 && y <= 219;
            const rgb_c expected = inside ? rgb_c{255, 0, 0} : rgb_c{0, 0, 0};
            if (!(picture[size_t(y) * windowWidth + size_t(x)] == expected) && ++wrong < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(gl_pipeline_test_c, TrianglesOfEitherWindingUnderEachCullMode)
{
    MakeDevice();
    PlainStates();
    const D3DCOLOR white = D3DCOLOR_XRGB(255, 255, 255);
    // Around the pixel (40, 40): clockwise on the screen (y runs down) and the same reversed.
    const screen_vertex_c clockwise[3] = {{10.0f, 10.0f, 0.5f, 1.0f, white, 0.0f, 0.0f},
                                          {90.0f, 10.0f, 0.5f, 1.0f, white, 0.0f, 0.0f},
                                          {10.0f, 90.0f, 0.5f, 1.0f, white, 0.0f, 0.0f}};
    const screen_vertex_c counterClockwise[3] = {clockwise[0], clockwise[2], clockwise[1]};
    const struct
    {
        DWORD cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    ASSERT_EQ(device->SetFVF(screenFvf), D3D_OK);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cull);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        for (const bool isClockwise : {true, false})
        {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1,
                                              isClockwise ? clockwise : counterClockwise,
                                              sizeof(screen_vertex_c)),
                      D3D_OK);
            const bool drawn = BackBufferPixel(40, 40) == rgb_c{255, 255, 255};
            EXPECT_EQ(drawn, isClockwise ? c.clockwiseDrawn : c.counterClockwiseDrawn) << isClockwise;
        }
    }
}

TEST_F(gl_pipeline_test_c, BufferDrawsIndexedOrNotMatchTheMemoryDraws)
{
    MakeDevice();
    PlainStates();
    const D3DCOLOR green = D3DCOLOR_XRGB(0, 255, 0);
    // Two quads side by side as four vertices each; the indexed draws use the second through a
    // base vertex of 4.
    std::vector<screen_vertex_c> vertices;
    for (float left : {20.0f, 120.0f})
        for (int corner = 0; corner < 4; ++corner)
            vertices.push_back({left - 0.5f + float(corner & 1) * 50.0f, 29.5f + float(corner >> 1) * 50.0f,
                                0.5f, 1.0f, green, 0.0f, 0.0f});
    const WORD quadIndices[6] = {0, 1, 2, 2, 1, 3};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(UINT(vertices.size() * sizeof(screen_vertex_c)), 0, screenFvf,
                                         D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(screen_vertex_c));
    buffer->Unlock();
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(sizeof quadIndices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer,
                                        nullptr),
              D3D_OK);
    ASSERT_EQ(indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quadIndices, sizeof quadIndices);
    indexBuffer->Unlock();
    ASSERT_EQ(device->SetFVF(screenFvf), D3D_OK);

    auto covered = [&](int _left)
    {
        const std::vector<rgb_c> picture = Picture();
        int count = 0;
        for (int y = 0; y < windowHeight; ++y)
            for (int x = 0; x < windowWidth; ++x)
                count += picture[size_t(y) * windowWidth + size_t(x)] == rgb_c{0, 255, 0};
        return count == 50 * 50 && BackBufferPixel(_left, 30) == rgb_c{0, 255, 0} &&
               BackBufferPixel(_left + 49, 79) == rgb_c{0, 255, 0};
    };
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 0, sizeof(screen_vertex_c)), D3D_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    EXPECT_TRUE(covered(120));

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->SetIndices(indexBuffer), D3D_OK);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    EXPECT_TRUE(covered(120));

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, quadIndices, D3DFMT_INDEX16,
                                             vertices.data(), sizeof(screen_vertex_c)),
              D3D_OK);
    EXPECT_TRUE(covered(20));
    // A memory draw leaves stream 0 and the indices unset.
    IDirect3DVertexBuffer9* stream = buffer;
    UINT offset = 1, stride = 1;
    ASSERT_EQ(device->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr);
    IDirect3DIndexBuffer9* bound = indexBuffer;
    ASSERT_EQ(device->GetIndices(&bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);

    // Indices outside the vertices the caller gave are refused, as are unknown primitive types.
    const WORD beyond[3] = {0, 1, 4};
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, beyond, D3DFMT_INDEX16,
                                             vertices.data(), sizeof(screen_vertex_c)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPRIMITIVETYPE(9), 1, vertices.data(), sizeof(screen_vertex_c)),
              D3DERR_INVALIDCALL);
    // An indexed draw reaching past its index buffer is refused.
    device->SetStreamSource(0, buffer, 0, sizeof(screen_vertex_c));
    device->SetIndices(indexBuffer);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    EXPECT_EQ(indexBuffer->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(gl_pipeline_test_c, ARepeatedFrameGeneratesNoNewProgram)
{
    MakeDevice();
    PlainStates();
    auto frame = [&]()
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        Quad(0, 0, 10, 10, D3DCOLOR_XRGB(1, 2, 3));
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        Quad(10, 0, 20, 10, D3DCOLOR_XRGB(4, 5, 6));
    };
    frame();
    const unsigned variants = gl->GetProgramVariantCount();
    EXPECT_EQ(variants, 2u);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(gl->GetProgramVariantCount(), variants);
}
