// Draws through the OpenGL device's generated pipeline, read back pixel by pixel and compared with
// what Direct3D's fixed-function formulas give, computed here on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_resources.h"
#include "platform/tests/gl_device_support.h"

namespace
{
// A pre-transformed vertex with a colour and one coordinate pair.
struct screen_vertex_c
{
    // Positions are already in pixels, and rhw is the reciprocal of w. The fields must follow
    // screenFvf: 16 + 4 + 8 = 28 bytes.
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD screenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct rgba_c
{
    int r, g, b, a;
};

// Adds the read-back and drawing helpers the tests below share. It holds no data of its own; the
// device and the window come from the base class.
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
        // The rows are kept in the order OpenGL returns them, since the device's back buffer holds
        // the screen's top row as row 0. The bump map test depends on this when it indexes the
        // picture by its own y.
        glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<rgb_c> picture(size_t(windowWidth) * windowHeight);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2]};
        return picture;
    }

    // States that keep a picture test to what it looks at.
    void PlainStates()
    {
        // Lighting starts enabled on a Direct3D 9 device, and vertices without normals would come
        // out dark; culling and depth could drop whole primitives. Tests of those features turn
        // them on again afterwards.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
    }

    // A quad in pre-transformed vertices over the pixels left..right-1, top..bottom-1, drawn as
    // the screen quads are: corners half a pixel up and left, at the far plane.
    void Quad(int _left, int _top, int _right, int _bottom, D3DCOLOR _colour)
    {
        // Direct3D 9 puts pixel centres on whole coordinates, so an edge belongs half a pixel
        // before the first one: 10 to 20 becomes 9.5 to 19.5 and covers the centres 10 to 19. The
        // tiny rhw is the same at the four corners, so colours and coordinates still run linearly,
        // and 1 / rhw stays finite at about 8.4 million.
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
    // Clear is limited to the viewport, so it runs while that is still the whole window. After the
    // viewport is set, old contents outside it would survive.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // The viewport is the quad's own rectangle, columns 10 to 109 and rows 20 to 219, so an offset
    // of one pixel in either would cut off an edge or leave a black line.
    const D3DVIEWPORT9 viewport = {10, 20, 100, 200, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    Quad(10, 20, 110, 220, D3DCOLOR_XRGB(255, 0, 0));
    // Read as the program reads the screen: presented, then the front buffer's copy.
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(windowWidth, windowHeight, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(device->GetFrontBufferData(0, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<rgb_c> picture(size_t(windowWidth) * windowHeight);
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x)
        {
            // A8R8G8B8 is stored in memory as blue, green, red, alpha, hence red from byte 2. The
            // row step is the pitch, which need not be the width times 4.
            const BYTE* p = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 4;
            picture[size_t(y) * windowWidth + size_t(x)] = {p[2], p[1], p[0]};
        }
    copy->UnlockRect();
    // A count of 0 shows that the device kept no reference to the surface.
    EXPECT_EQ(copy->Release(), 0u);
    int wrong = 0;
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x)
        {
            const bool inside = x >= 10 && x <= 109 && y >= 20 && y <= 219;
            const rgb_c expected = inside ? rgb_c{255, 0, 0} : rgb_c{0, 0, 0};
            // The counter rises just for pixels that differ, and the first four are named; the
            // rest are counted without flooding the log.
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
    // Swapping the last two corners reverses the winding and covers the same pixels. The slanted
    // edge runs along x + y = 100, so the tested pixel, with a sum of 80, lies well inside.
    const screen_vertex_c counterClockwise[3] = {clockwise[0], clockwise[2], clockwise[1]};
    // The cull mode names the winding that is dropped: D3DCULL_CW removes clockwise triangles and
    // keeps the others.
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
            // Cleared before each triangle, or the one drawn just before would still be white at
            // the tested pixel.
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
    // Bit 0 of corner picks the right side and bit 1 the bottom. For left 20 the corners are 19.5
    // and 69.5 across, 29.5 and 79.5 down, so the quad covers columns 20 to 69 and rows 30 to 79.
    for (float left : {20.0f, 120.0f})
        for (int corner = 0; corner < 4; ++corner)
            vertices.push_back({left - 0.5f + float(corner & 1) * 50.0f, 29.5f + float(corner >> 1) * 50.0f,
                                0.5f, 1.0f, green, 0.0f, 0.0f});
    // Two triangles with the same winding over the strip's four corners; the shared edge runs from
    // corner 1 to corner 2.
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

    // Exactly 2500 green pixels, with both opposite corners of the expected square among them,
    // tells that this quad was drawn and the other one was not.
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
    // Starting at vertex 4 draws the second quad, at column 120; ignoring the start would draw the
    // first, at 20.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    EXPECT_TRUE(covered(120));

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->SetIndices(indexBuffer), D3D_OK);
    // The index values 0 to 3 become vertices 4 to 7 through the base vertex, so the result has to
    // be the same square as the draw without indices.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    EXPECT_TRUE(covered(120));

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Memory draws take no base vertex, so the same indices reach the first quad, at column 20.
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, quadIndices, D3DFMT_INDEX16,
                                             vertices.data(), sizeof(screen_vertex_c)),
              D3D_OK);
    EXPECT_TRUE(covered(20));
    // A memory draw leaves stream 0 and the indices unset.
    IDirect3DVertexBuffer9* stream = buffer;
    // The variables start with values other than the expected null, so the test sees the device
    // write them.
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
    // Direct3D 9's primitive types run from 1 to 6, so 9 names none of them.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPRIMITIVETYPE(9), 1, vertices.data(), sizeof(screen_vertex_c)),
              D3DERR_INVALIDCALL);
    // An indexed draw reaching past its index buffer is refused.
    device->SetStreamSource(0, buffer, 0, sizeof(screen_vertex_c));
    // The stream and the indices are bound again because the memory draws above left both unset.
    device->SetIndices(indexBuffer);
    // Two triangles from index 3 need the indices 3 to 8, but the buffer ends at 5.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    // So is a draw reaching past the vertices of its streams.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 5, 2), D3DERR_INVALIDCALL);
    // Index 3 plus base 5 is vertex 8, one past the last of eight.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // Index 0 plus base -1 falls before the first vertex.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // The buffers are unbound before the releases, which expect the reference count to reach 0.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    EXPECT_EQ(indexBuffer->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(gl_pipeline_test_c, ARepeatedFrameGeneratesNoNewProgram)
{
    MakeDevice();
    PlainStates();
    // One frame with two pipelines: stage 0 selecting a colour without alpha test, then stage 0
    // disabled with alpha test. The states are set again in each frame, so returning to an earlier
    // combination has to find the program already made for it.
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
    // Counted again after three more frames: six further draws, each after a change of state, and
    // the number must still be 2.
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(gl->GetProgramVariantCount(), variants);
}

namespace
{
// The CPU side of the comparisons. Row vectors are used throughout, as in Direct3D, so a point is
// multiplied by its matrix from the left.
struct vec3_c
{
    float x, y, z;
};

vec3_c operator+(vec3_c _a, vec3_c _b)
{
    return {_a.x + _b.x, _a.y + _b.y, _a.z + _b.z};
}
vec3_c operator-(vec3_c _a, vec3_c _b)
{
    return {_a.x - _b.x, _a.y - _b.y, _a.z - _b.z};
}
vec3_c operator*(vec3_c _a, float _s)
{
    return {_a.x * _s, _a.y * _s, _a.z * _s};
}
// Multiplies component by component, which is how a material's colour filters a light's; Dot gives
// the scalar product.
vec3_c operator*(vec3_c _a, vec3_c _b)
{
    return {_a.x * _b.x, _a.y * _b.y, _a.z * _b.z};
}
float Dot(vec3_c _a, vec3_c _b)
{
    return _a.x * _b.x + _a.y * _b.y + _a.z * _b.z;
}
float Length(vec3_c _a)
{
    return std::sqrt(Dot(_a, _a));
}
// The vector must not be zero, as its length is divided by.
vec3_c Normalised(vec3_c _a)
{
    return _a * (1.0f / Length(_a));
}
vec3_c Colour(const D3DCOLORVALUE& _c)
{
    return {_c.r, _c.g, _c.b};
}
vec3_c Saturated(vec3_c _a)
{
    return {std::clamp(_a.x, 0.0f, 1.0f), std::clamp(_a.y, 0.0f, 1.0f), std::clamp(_a.z, 0.0f, 1.0f)};
}

// p * M for a point (w 1) and a direction (w 0).
vec3_c Point(vec3_c _p, const D3DMATRIX& _m)
{
    // The fourth column is left out, so the matrix must be affine. Projections go through
    // ScreenPixel, which does the division by w.
    return {_p.x * _m._11 + _p.y * _m._21 + _p.z * _m._31 + _m._41,
            _p.x * _m._12 + _p.y * _m._22 + _p.z * _m._32 + _m._42,
            _p.x * _m._13 + _p.y * _m._23 + _p.z * _m._33 + _m._43};
}
// Leaves out the move in the fourth row. Used for normals this is correct for turns and moves,
// which is what the tests' world matrices are made of; a stretched matrix would need its inverse
// transpose.
vec3_c Direction(vec3_c _p, const D3DMATRIX& _m)
{
    return {_p.x * _m._11 + _p.y * _m._21 + _p.z * _m._31, _p.x * _m._12 + _p.y * _m._22 + _p.z * _m._32,
            _p.x * _m._13 + _p.y * _m._23 + _p.z * _m._33};
}

D3DMATRIX Identity()
{
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// A left-handed perspective projection: camera at the origin looking along +z.
D3DMATRIX Perspective(float _fov, float _aspect, float _near, float _far)
{
    D3DMATRIX m = {};
    // The angle is the vertical one; the horizontal scale follows by dividing by the aspect. Depth
    // runs from 0 at _near to 1 at _far, and w takes the camera-space z through _34.
    const float yScale = 1.0f / std::tan(_fov / 2.0f);
    m._11 = yScale / _aspect;
    m._22 = yScale;
    m._33 = _far / (_far - _near);
    m._34 = 1.0f;
    m._43 = -_near * _far / (_far - _near);
    return m;
}

// A turn of _angle about y, then a move by _move.
D3DMATRIX TurnAndMove(float _angle, vec3_c _move)
{
    D3DMATRIX m = Identity();
    // With row vectors the x axis goes to (cos, 0, -sin) and the z axis to (sin, 0, cos). An angle
    // of 0 leaves a pure move, which the blending test uses.
    m._11 = std::cos(_angle);
    m._13 = -std::sin(_angle);
    m._31 = std::sin(_angle);
    m._33 = std::cos(_angle);
    m._41 = _move.x;
    m._42 = _move.y;
    m._43 = _move.z;
    return m;
}

// The pixel a camera-space point lands on, Direct3D's pixel centres on whole coordinates.
void ScreenPixel(vec3_c _camera, const D3DMATRIX& _projection, int _width, int _height, int& _x, int& _y)
{
    // Works out just the clip coordinates a pixel position needs; depth is left out. The point
    // must lie in front of the camera, since w is its z in the projections used here.
    const float cx = _camera.x * _projection._11 + _camera.z * _projection._31;
    const float cy = _camera.y * _projection._22 + _camera.z * _projection._32;
    const float w = _camera.z * _projection._34 + _projection._44;
    // Clip x from -1 to 1 becomes 0 to the width, and y is turned over because rows count
    // downwards. A point on the axis lands at half the width and half the height.
    const float sx = (cx / w + 1.0f) * float(_width) / 2.0f, sy = (1.0f - cy / w) * float(_height) / 2.0f;
    // Rounds to the nearest whole coordinate, where the pixel's centre is: 12.4 gives pixel 12 and
    // 12.6 gives 13.
    _x = int(std::floor(sx + 0.5f));
    _y = int(std::floor(sy + 0.5f));
}

// Clamps, then rounds to the nearest of 256 steps, as a write to an eight-bit target does: 0.5 is
// 127.5 and becomes 128, and values outside 0 to 1 end at 0 or 255.
int Byte(float _value)
{
    return int(std::lround(std::clamp(_value, 0.0f, 1.0f) * 255.0f));
}

// Direct3D's vertex lighting: emissive, ambient (global and each light's), diffuse and, when on,
// specular with the viewer at the camera; each term clamped, specular added after.
vec3_c LitColour(vec3_c _position, vec3_c _normal, const D3DMATERIAL9& _material, vec3_c _ambient,
                 const std::vector<D3DLIGHT9>& _lights, bool _specular)
{
    // The global ambient seeds the sum, and the lights add their own to it; the material's ambient
    // colour multiplies the total once at the end.
    vec3_c ambient = _ambient, diffuse = {0, 0, 0}, specular = {0, 0, 0};
    for (const D3DLIGHT9& light : _lights)
    {
        vec3_c toLight;
        float factor = 1.0f;
        // A directional light has no distance, so its factor stays 1, and the way to it is the
        // reverse of the way it shines.
        if (light.Type == D3DLIGHT_DIRECTIONAL)
            toLight = Normalised(vec3_c{light.Direction.x, light.Direction.y, light.Direction.z} * -1.0f);
        else
        {
            const vec3_c d = vec3_c{light.Position.x, light.Position.y, light.Position.z} - _position;
            // The vertex must not sit exactly on the light, as the distance is divided by.
            const float distance = Length(d);
            toLight = d * (1.0f / distance);
            // Past the range the light gives nothing. Within it the factor may exceed 1: with this
            // test's point light, distance 2 gives 1 / (0.2 + 0.2 + 0.2), about 1.67. The sums are
            // clamped later, not here.
            factor = distance > light.Range ? 0.0f
                                            : 1.0f / (light.Attenuation0 + light.Attenuation1 * distance +
                                                      light.Attenuation2 * distance * distance);
            if (light.Type == D3DLIGHT_SPOT)
            {
                // rho is the cosine of the angle between the spot's axis and the ray from the
                // light to the vertex, so a larger value means nearer the axis.
                const float rho =
                    Dot(toLight * -1.0f,
                        Normalised(vec3_c{light.Direction.x, light.Direction.y, light.Direction.z}));
                // Theta and Phi are whole cone angles, hence the halves. For 0.2 and 0.6 the
                // cosines are about 0.995 and 0.955; a rho of 0.975 lies half way, and a falloff
                // of 2 turns that into about 0.25.
                const float inner = std::cos(light.Theta / 2.0f), outer = std::cos(light.Phi / 2.0f);
                factor *= rho > inner    ? 1.0f
                          : rho <= outer ? 0.0f
                                         : std::pow((rho - outer) / (inner - outer), light.Falloff);
            }
        }
        // Added outside the test of the normal: a light's ambient part fades with distance and
        // cone but also reaches vertices turned away.
        ambient = ambient + Colour(light.Ambient) * factor;
        const float NdotL = Dot(_normal, toLight);
        // A vertex turned away from the light gets neither diffuse nor specular light, even where
        // the half vector would still give a highlight.
        if (NdotL > 0.0f)
        {
            diffuse = diffuse + Colour(light.Diffuse) * (factor * NdotL);
            if (_specular)
            {
                // The camera is at the origin, so the way to the viewer is the reversed position.
                // This needs the position and the light in camera space; the tests leave the view
                // matrix alone, which makes world space the same thing.
                const vec3_c half = Normalised(Normalised(_position * -1.0f) + toLight);
                specular =
                    specular + Colour(light.Specular) *
                                   (factor * std::pow(std::max(Dot(_normal, half), 0.0f), _material.Power));
            }
        }
    }
    // Clamped before the specular term is added. Clamping the whole sum once would differ: 1.4 + 0
    // ends at 1 either way, but a negative or overbright part would otherwise mix with the
    // highlight.
    const vec3_c colour = Saturated(Colour(_material.Emissive) + Colour(_material.Ambient) * ambient +
                                    Colour(_material.Diffuse) * diffuse);
    return Saturated(colour + Saturated(Colour(_material.Specular) * specular));
}

// Matches litFvf: 12 + 12 + 4 = 28 bytes, with the colour used for lighting just when the states
// name it as a source.
struct lit_vertex_c
{
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR colour;
};
constexpr DWORD litFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
} // namespace

TEST_F(gl_pipeline_test_c, VertexLightingFollowsTheDirect3DFormula)
{
    MakeDevice();
    PlainStates();
    const D3DMATRIX projection = Perspective(1.2f, float(windowWidth) / float(windowHeight), 1.0f, 100.0f);
    // The turn makes sure that normals go through the world matrix too; with a pure move an
    // untransformed normal would give the same light.
    const D3DMATRIX world = TurnAndMove(0.4f, {0.5f, -0.25f, 6.0f});
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(20, 30, 40));
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    D3DMATERIAL9 material = {};
    material.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    material.Ambient = {0.5f, 0.5f, 1.0f, 0.0f};
    material.Emissive = {0.05f, 0.1f, 0.0f, 0.0f};
    material.Specular = {0.5f, 0.5f, 0.5f, 0.0f};
    material.Power = 12.0f;
    device->SetMaterial(&material);

    D3DLIGHT9 directional = {};
    directional.Type = D3DLIGHT_DIRECTIONAL;
    directional.Diffuse = {0.9f, 0.8f, 0.7f, 0.0f};
    directional.Specular = {1.0f, 1.0f, 1.0f, 0.0f};
    directional.Ambient = {0.1f, 0.0f, 0.1f, 0.0f};
    directional.Direction = {0.3f, -0.5f, 1.0f};
    directional.Range = 1e19f;
    directional.Attenuation0 = 1.0f;
    D3DLIGHT9 point = directional;
    point.Type = D3DLIGHT_POINT;
    point.Position = {1.0f, 1.0f, 4.0f};
    point.Range = 4.5f;
    point.Attenuation0 = 0.2f;
    point.Attenuation1 = 0.1f;
    point.Attenuation2 = 0.05f;
    D3DLIGHT9 spot = point;
    spot.Type = D3DLIGHT_SPOT;
    spot.Position = {0.0f, 0.0f, 2.0f};
    spot.Direction = {0.0f, 0.0f, 1.0f};
    spot.Range = 50.0f;
    // Half of each angle is 0.1 and 0.3 radians, so 4 units ahead the cones have radii of about
    // 0.4 and 1.24. The grid is 3.6 wide and thus reaches from the falloff zone to well outside
    // the light.
    spot.Theta = 0.2f;
    spot.Phi = 0.6f;
    spot.Falloff = 2.0f;
    const struct
    {
        const char* name;
        std::vector<D3DLIGHT9> lights;
        bool specular;
        bool colourVertex; // diffuse and ambient from the vertex colour
    } cases[] = {{"directional", {directional}, false, false},
                 {"directional with specular", {directional}, true, false},
                 {"point with range", {point}, true, false},
                 {"spot", {spot}, false, false},
                 {"all three", {directional, point, spot}, true, false},
                 {"vertex colours", {directional, point}, true, true}};
    // The sources name the vertex colour from the start. D3DRS_COLORVERTEX decides whether that
    // counts: while it is off the material's own colours are used, so each case needs to switch
    // one state.
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);

    // A grid of points on the object, their normals turning across it.
    std::vector<lit_vertex_c> vertices;
    // Twenty vertices, drawn as points so that each lands on its own pixel with its own lit colour
    // and no interpolation between vertices comes into the comparison.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
        {
            const vec3_c normal = Normalised({float(i - 2) * 0.4f, float(j - 1) * 0.5f, -1.0f});
            // The depth cycles through -0.7, 0 and 0.7, so distances to the point and spot lights
            // vary, and the colours differ from vertex to vertex for the case that reads them.
            vertices.push_back({float(i - 2) * 0.9f, float(j - 1.5f) * 0.9f, float((i + j) % 3) * 0.7f - 0.7f,
                                normal.x, normal.y, normal.z, D3DCOLOR_ARGB(255, i * 50, j * 60 + 20, 200)});
        }
    device->SetFVF(litFvf);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Goes through the three slots in every case, so that lights left over from a longer list
        // are switched off.
        for (DWORD i = 0; i < 3; ++i)
        {
            if (i < c.lights.size())
                device->SetLight(i, &c.lights[i]);
            device->LightEnable(i, i < c.lights.size());
        }
        device->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
        device->SetRenderState(D3DRS_COLORVERTEX, c.colourVertex);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(vertices.size()), vertices.data(),
                                          sizeof(lit_vertex_c)),
                  D3D_OK);
        for (const lit_vertex_c& v : vertices)
        {
            const vec3_c position = Point({v.x, v.y, v.z}, world);
            const vec3_c normal = Normalised(Direction({v.nx, v.ny, v.nz}, world));
            // The expected side copies the material and swaps diffuse and ambient for the vertex
            // colour, as the source states say; emissive and specular stay the material's.
            D3DMATERIAL9 sourced = material;
            if (c.colourVertex)
            {
                const D3DCOLORVALUE colour = {float((v.colour >> 16) & 0xFF) / 255.0f,
                                              float((v.colour >> 8) & 0xFF) / 255.0f,
                                              float(v.colour & 0xFF) / 255.0f, 1.0f};
                sourced.Diffuse = sourced.Ambient = colour;
            }
            // The ambient numbers repeat those given to D3DRS_AMBIENT above and have to change
            // together with them.
            const vec3_c expected = LitColour(position, normal, sourced,
                                              {20 / 255.0f, 30 / 255.0f, 40 / 255.0f}, c.lights, c.specular);
            int x = 0, y = 0;
            ScreenPixel(position, projection, windowWidth, windowHeight, x, y);
            const rgb_c got = BackBufferPixel(x, y);
            // Two steps of 255 are allowed for the difference between the graphics card's
            // arithmetic and the CPU's.
            EXPECT_NEAR(got.r, Byte(expected.x), 2) << x << ", " << y;
            EXPECT_NEAR(got.g, Byte(expected.y), 2) << x << ", " << y;
            EXPECT_NEAR(got.b, Byte(expected.z), 2) << x << ", " << y;
        }
    }
}

namespace
{
// Matches litScreenFvf: 16 bytes of position and rhw, two packed colours and a coordinate pair, 32
// in all. Since these vertices skip lighting, the specular colour is given directly.
struct lit_screen_vertex_c
{
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr DWORD litScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// A colour as four floats 0..1 in the order r, g, b, a.
struct colour4_c
{
    float c[4];
};

// Takes the packed alpha, red, green, blue apart and puts alpha last, so that index 3 is alpha and
// 0 to 2 line up with the channels read back.
colour4_c Unpacked(D3DCOLOR _colour)
{
    return {{float((_colour >> 16) & 0xFF) / 255.0f, float((_colour >> 8) & 0xFF) / 255.0f,
             float(_colour & 0xFF) / 255.0f, float(_colour >> 24) / 255.0f}};
}

// A 2 x 2 A8R8G8B8 texture of the four colours, row by row.
IDirect3DTexture9* SmallTexture(IDirect3DDevice9* _device, const D3DCOLOR _texels[4])
{
    IDirect3DTexture9* texture = nullptr;
    // Returns null when creation fails, which callers that read through the texture check. The
    // caller owns the reference and releases it after unbinding.
    if (_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK)
        return nullptr;
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, &_texels[y * 2], 8);
    texture->UnlockRect(0);
    return texture;
}
} // namespace

TEST_F(gl_pipeline_test_c, EachStageOperationGivesItsFormula)
{
    MakeDevice();
    PlainStates();
    const D3DCOLOR texels[4] = {D3DCOLOR_ARGB(200, 250, 10, 120), D3DCOLOR_ARGB(60, 30, 200, 90),
                                D3DCOLOR_ARGB(255, 128, 128, 128), D3DCOLOR_ARGB(0, 0, 60, 255)};
    const D3DCOLOR diffuseColour = D3DCOLOR_ARGB(160, 200, 100, 50), factor = D3DCOLOR_ARGB(90, 70, 140, 210);
    IDirect3DTexture9* texture = SmallTexture(device, texels);
    ASSERT_NE(texture, nullptr);
    const float rhw = 1.0f;
    // The quad covers pixels 40 and 41 both ways, one for each texel: pixel 40 has u = (40 - 39.5)
    // / 2 = 0.25, the centre of the first texel. Each draw thus tests four different texture
    // colours.
    const lit_screen_vertex_c quad[4] = {{39.5f, 39.5f, 0.5f, rhw, diffuseColour, 0, 0.0f, 0.0f},
                                         {41.5f, 39.5f, 0.5f, rhw, diffuseColour, 0, 1.0f, 0.0f},
                                         {39.5f, 41.5f, 0.5f, rhw, diffuseColour, 0, 0.0f, 1.0f},
                                         {41.5f, 41.5f, 0.5f, rhw, diffuseColour, 0, 1.0f, 1.0f}};
    device->SetFVF(litScreenFvf);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    // Stage 0 makes a current colour of its own (diffuse x factor); stage 1 runs the operation on
    // the texture, the current colour and the diffuse colour as the third argument.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetTexture(1, texture);
    // A stage reads the coordinate set of its own number by default, and these vertices have just
    // set 0.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    // The order is argument 1, argument 2, then argument 0, the third one that MULTIPLYADD and
    // LERP read. It has to agree with the order in which the formulas below are called.
    const DWORD args[3] = {D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_DIFFUSE};
    for (DWORD stage = 1; stage < 3; ++stage)
    {
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, args[0]);
        device->SetTextureStageState(stage, D3DTSS_COLORARG2, args[1]);
        device->SetTextureStageState(stage, D3DTSS_COLORARG0, args[2]);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, args[0]);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, args[1]);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG0, args[2]);
    }

    using formula_t = float (*)(float a1, float a2, float a0, float texture, float diffuse, float factor,
                                float current, const colour4_c& arg1);
    const struct
    {
        DWORD op;
        // Computes one channel from the three arguments and the alphas that blending operations
        // use; the last parameter is the whole first argument, for operations that mix its alpha
        // with its colour.
        formula_t formula;
        // False for the four operations that combine colour with alpha, which Direct3D defines for
        // colour alone. Their alpha pass selects the texture's alpha.
        bool alphaToo;
    } cases[] = {
        {D3DTOP_SELECTARG1,
         [](float a1, float, float, float, float, float, float, const colour4_c&) { return a1; }, true},
        {D3DTOP_SELECTARG2,
         [](float, float a2, float, float, float, float, float, const colour4_c&) { return a2; }, true},
        {D3DTOP_MODULATE,
         [](float a1, float a2, float, float, float, float, float, const colour4_c&) { return a1 * a2; },
         true},
        {D3DTOP_MODULATE2X,
         [](float a1, float a2, float, float, float, float, float, const colour4_c&) { return a1 * a2 * 2; },
         true},
        {D3DTOP_MODULATE4X,
         [](float a1, float a2, float, float, float, float, float, const colour4_c&) { return a1 * a2 * 4; },
         true},
        {D3DTOP_ADD,
         [](float a1, float a2, float, float, float, float, float, const colour4_c&) { return a1 + a2; },
         true},
        {D3DTOP_ADDSIGNED,
         [](float a1, float a2, float, float, float, float, float, const colour4_c&)
         { return a1 + a2 - 0.5f; },
         true},
        {D3DTOP_ADDSIGNED2X,
         [](float a1, float a2, float, float, float, float, float, const colour4_c&)
         { return (a1 + a2 - 0.5f) * 2; },
         true},
        {D3DTOP_SUBTRACT,
         [](float a1, float a2, float, float, float, float, float, const colour4_c&) { return a1 - a2; },
         true},
        {D3DTOP_ADDSMOOTH,
         [](float a1, float a2, float, float, float, float, float, const colour4_c&)
         { return a1 + a2 - a1 * a2; },
         true},
        {D3DTOP_BLENDDIFFUSEALPHA,
         [](float a1, float a2, float, float, float d, float, float, const colour4_c&)
         { return a1 * d + a2 * (1 - d); },
         true},
        {D3DTOP_BLENDTEXTUREALPHA,
         [](float a1, float a2, float, float t, float, float, float, const colour4_c&)
         { return a1 * t + a2 * (1 - t); },
         true},
        {D3DTOP_BLENDFACTORALPHA,
         [](float a1, float a2, float, float, float, float f, float, const colour4_c&)
         { return a1 * f + a2 * (1 - f); },
         true},
        {D3DTOP_BLENDTEXTUREALPHAPM,
         [](float a1, float a2, float, float t, float, float, float, const colour4_c&)
         { return a1 + a2 * (1 - t); },
         true},
        {D3DTOP_BLENDCURRENTALPHA,
         [](float a1, float a2, float, float, float, float, float c, const colour4_c&)
         { return a1 * c + a2 * (1 - c); },
         true},
        {D3DTOP_MODULATEALPHA_ADDCOLOR,
         [](float a1, float a2, float, float, float, float, float, const colour4_c& x)
         { return a1 + x.c[3] * a2; },
         false},
        {D3DTOP_MODULATECOLOR_ADDALPHA,
         [](float a1, float a2, float, float, float, float, float, const colour4_c& x)
         { return a1 * a2 + x.c[3]; },
         false},
        {D3DTOP_MODULATEINVALPHA_ADDCOLOR,
         [](float a1, float a2, float, float, float, float, float, const colour4_c& x)
         { return (1 - x.c[3]) * a2 + a1; },
         false},
        {D3DTOP_MODULATEINVCOLOR_ADDALPHA,
         [](float a1, float a2, float, float, float, float, float, const colour4_c& x)
         { return (1 - a1) * a2 + x.c[3]; },
         false},
        {D3DTOP_MULTIPLYADD,
         [](float a1, float a2, float a0, float, float, float, float, const colour4_c&)
         { return a0 + a1 * a2; },
         true},
        {D3DTOP_LERP,
         [](float a1, float a2, float a0, float, float, float, float, const colour4_c&)
         { return a0 * a1 + (1 - a0) * a2; },
         true},
    };
    const colour4_c diffuse = Unpacked(diffuseColour), tfactor = Unpacked(factor);
    colour4_c current;
    // The result of stage 0 is rounded to eight bits before the formulas use it. Red is 200 x 70 /
    // 255 = 54.9 and counts as 55. The MODULATE4X case would enlarge a difference here four times.
    for (int k = 0; k < 4; ++k)
        current.c[k] = float(Byte(diffuse.c[k] * tfactor.c[k])) / 255.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.op);
        device->SetTextureStageState(1, D3DTSS_COLOROP, c.op);
        // The replacement operation gives argument 1, the texture's alpha, which is the value the
        // alpha pass expects in that case.
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, c.alphaToo ? c.op : DWORD(D3DTOP_SELECTARG1));
        // The colour, then the alpha shown as grey by a third stage.
        for (const bool alpha : {false, true})
        {
            // In the colour pass stage 2 is off and stage 1's colour reaches the screen. In the
            // alpha pass stage 2 copies stage 1's alpha into red, green and blue, because the
            // read-back carries no alpha.
            device->SetTextureStageState(2, D3DTSS_COLOROP, alpha ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
            device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(lit_screen_vertex_c)),
                      D3D_OK);
            for (int texel = 0; texel < 4; ++texel)
            {
                const colour4_c t = Unpacked(texels[texel]);
                const rgb_c got = BackBufferPixel(40 + texel % 2, 40 + texel / 2);
                const int channels[3] = {got.r, got.g, got.b};
                for (int k = 0; k < 3; ++k)
                {
                    // In the alpha pass the three channels read back are each compared with
                    // channel 3, the alpha.
                    const int channel = alpha ? 3 : k;
                    // Values above 1 or below 0 are left as they come; Byte clamps them, as the
                    // stage does with its result.
                    const float value = alpha && !c.alphaToo
                                            ? t.c[3]
                                            : c.formula(t.c[channel], current.c[channel], diffuse.c[channel],
                                                        t.c[3], diffuse.c[3], tfactor.c[3], current.c[3], t);
                    EXPECT_NEAR(channels[k], Byte(value), 2) << "texel " << texel << " channel " << channel;
                }
            }
        }
    }

    // The dot product of the arguments as signed vectors, in every channel.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(lit_screen_vertex_c));
    for (int texel = 0; texel < 4; ++texel)
    {
        const colour4_c t = Unpacked(texels[texel]);
        float dot = 0.0f;
        // Both colours are stretched from 0..1 to -1..1 before multiplying, so a middle grey
        // counts as nearly zero. A negative sum ends at 0 through Byte.
        for (int k = 0; k < 3; ++k)
            dot += (t.c[k] - 0.5f) * 2.0f * (current.c[k] - 0.5f) * 2.0f;
        // The operation writes the same value to each channel, so reading green is enough.
        EXPECT_NEAR(BackBufferPixel(40 + texel % 2, 40 + texel / 2).g, Byte(dot), 2) << texel;
    }

    // Modifiers and the temporary register: stage 1 puts the complemented texture into temp, stage
    // 2 selects temp's alpha replicated; current is untouched by stage 1.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The complement applies to the colour argument; the alpha argument below has none, so the
    // temporary register receives the texture's plain alpha.
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_RESULTARG, D3DTA_TEMP);
    // Adding shows both registers in one pixel. For the first texel blue is alpha 200 plus stage
    // 0's blue, 50 x 210 / 255 = 41, so 241; if stage 1 had written to current, the second part
    // would be wrong.
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEMP | D3DTA_ALPHAREPLICATE);
    device->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(lit_screen_vertex_c));
    for (int texel = 0; texel < 4; ++texel)
    {
        const colour4_c t = Unpacked(texels[texel]);
        EXPECT_NEAR(BackBufferPixel(40 + texel % 2, 40 + texel / 2).b, Byte(t.c[3] + current.c[2]), 2)
            << texel;
    }
    device->SetTextureStageState(1, D3DTSS_RESULTARG, D3DTA_CURRENT);

    // A disabled stage 0 gives the diffuse colour whatever follows; specular is added after the stages.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    lit_screen_vertex_c withSpecular[4];
    std::copy(quad, quad + 4, withSpecular);
    for (lit_screen_vertex_c& v : withSpecular)
        v.specular = D3DCOLOR_XRGB(20, 100, 250);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, withSpecular, sizeof(lit_screen_vertex_c));
    // The diffuse colour (200, 100, 50) plus the specular (20, 100, 250) is (220, 200, 300), and
    // blue stops at 255.
    EXPECT_EQ(BackBufferPixel(40, 40), (rgb_c{220, 200, 255}));
    device->SetTexture(1, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}

namespace
{
// Matches colouredFvf: 12 + 4 = 16 bytes, an untransformed position with a colour and no normal,
// for draws without lighting.
struct coloured_vertex_c
{
    float x, y, z;
    D3DCOLOR colour;
};
constexpr DWORD colouredFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
} // namespace

TEST_F(gl_pipeline_test_c, VertexFogAtKnownDepths)
{
    MakeDevice();
    PlainStates();
    const D3DMATRIX projection = Perspective(1.2f, float(windowWidth) / float(windowHeight), 1.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 64, 255));
    // The fog distances and the density are floats whose bits travel in the state's DWORD.
    device->SetRenderState(D3DRS_FOGSTART, D3DFloatToDWORD(5.0f));
    device->SetRenderState(D3DRS_FOGEND, D3DFloatToDWORD(25.0f));
    device->SetRenderState(D3DRS_FOGDENSITY, D3DFloatToDWORD(0.08f));
    device->SetFVF(colouredFvf);
    // Points at depths before, across and past the fog's range, some off the axis so that range
    // fog (the distance) and plain fog (the depth) differ.
    std::vector<coloured_vertex_c> points;
    for (int i = 0; i < 8; ++i)
    {
        // Depths run from 4 to 28.5 in steps of 3.5: one before the fog's start at 5, one exactly
        // at its end at 25 and one past it.
        const float z = 4.0f + float(i) * 3.5f;
        // x and y grow with the depth, so the projection cancels it and each point keeps its own
        // column on the screen, clear of the others.
        points.push_back(
            {float(i - 4) * 0.08f * z, (i % 2 ? 0.2f : -0.25f) * z, z, D3DCOLOR_XRGB(255, 255, 255)});
    }
    const struct
    {
        DWORD mode;
        bool range;
    } cases[] = {{D3DFOG_LINEAR, false}, {D3DFOG_LINEAR, true}, {D3DFOG_EXP, false}, {D3DFOG_EXP2, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << (c.range ? " range" : ""));
        device->SetRenderState(D3DRS_FOGVERTEXMODE, c.mode);
        device->SetRenderState(D3DRS_RANGEFOGENABLE, c.range);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(points.size()), points.data(),
                                          sizeof(coloured_vertex_c)),
                  D3D_OK);
        for (const coloured_vertex_c& p : points)
        {
            // Range fog measures the distance from the camera, plain fog the depth alone. They
            // differ for points off the axis, which is why the grid spreads to the sides.
            const float d = c.range ? Length({p.x, p.y, p.z}) : p.z;
            // 1 means no fog. At a distance of 11 the linear factor is (25 - 11) / 20 = 0.7, the
            // exponential e^-0.88 = 0.41 and the squared one e^-0.77 = 0.46. The clamp holds 4 at
            // 1 and 28.5 at 0.
            const float f = std::clamp(c.mode == D3DFOG_LINEAR ? (25.0f - d) / 20.0f
                                       : c.mode == D3DFOG_EXP  ? std::exp(-0.08f * d)
                                                               : std::exp(-(0.08f * d) * (0.08f * d)),
                                       0.0f, 1.0f);
            int x = 0, y = 0;
            ScreenPixel({p.x, p.y, p.z}, projection, windowWidth, windowHeight, x, y);
            const rgb_c got = BackBufferPixel(x, y);
            // White mixed with the fog colour (0, 64, 255): red is the factor itself, green ends
            // at 64 and blue stays at 255. With a factor of 0.7 green is 198.
            EXPECT_NEAR(got.r, Byte(f), 2) << "depth " << p.z;
            EXPECT_NEAR(got.g, Byte(f + (1 - f) * 64 / 255.0f), 2) << "depth " << p.z;
            EXPECT_NEAR(got.b, 255, 2) << "depth " << p.z;
        }
    }
}

TEST_F(gl_pipeline_test_c, StencilCountsTheVolumesThatCrossThePlaneInOneOrTwoPasses)
{
    MakeDevice();
    PlainStates();
    device->SetFVF(screenFvf);
    // Draws rows 40 to 99 between two columns at one depth. Swapping the middle two corners of the
    // strip reverses its winding without changing what it covers.
    auto quad = [&](int _left, int _right, float _z, bool _clockwise, D3DCOLOR _colour = 0xFFFFFFFF)
    {
        const float l = float(_left) - 0.5f, r = float(_right) - 0.5f, t = 39.5f, b = 99.5f;
        screen_vertex_c v[4] = {{l, t, _z, 1.0f, _colour, 0, 0},
                                {r, t, _z, 1.0f, _colour, 0, 0},
                                {l, b, _z, 1.0f, _colour, 0, 0},
                                {r, b, _z, 1.0f, _colour, 0, 0}};
        if (!_clockwise)
            std::swap(v[1], v[2]);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(screen_vertex_c)), D3D_OK);
    };
    // A volume is its near face, clockwise, and its far face, counter-clockwise on the screen.
    const struct
    {
        // Measured against the plane at 0.5, the first volume crosses it, the second lies wholly
        // in front and the third wholly behind. Only the first should leave a count.
        int left, right;
        float near, far;
    } volumes[] = {{30, 60, 0.3f, 0.7f}, {70, 90, 0.1f, 0.2f}, {95, 115, 0.8f, 0.9f}};
    for (const bool twoSided : {true, false})
    {
        SCOPED_TRACE(twoSided ? "two-sided" : "two passes");
        // The stencil is cleared along with colour and depth, so that counts from the two-sided
        // run don't reach the second one.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
        // The plane the volumes are counted against.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        quad(20, 120, 0.5f, true, D3DCOLOR_XRGB(0, 0, 255));
        // Depth-fail counting: a far face behind the plane counts up, a near face behind it down.
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        // With colour and depth writes off the volumes leave their mark in the stencil alone, and
        // the plane's depth stays the one they are tested against.
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP);
        device->SetRenderState(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP);
        if (twoSided)
        {
            device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
            // Clockwise faces use the plain states and counter-clockwise ones the CCW states. The
            // volume behind the plane fails twice: its near face takes 0 down to 255 and its far
            // face brings it back to 0. That needs the wrapping DECR and INCR; the saturating
            // kinds would leave 1.
            device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR);
            device->SetRenderState(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_INCR);
            for (const auto& v : volumes)
            {
                quad(v.left, v.right, v.near, true);
                quad(v.left, v.right, v.far, false);
            }
        }
        else
        {
            device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
            // The first pass culls counter-clockwise faces, so the near faces count down; the
            // second culls clockwise ones, and the far faces count up. The counts wrap below 0 in
            // between and must match the two-sided result.
            for (const DWORD cull : {DWORD(D3DCULL_CCW), DWORD(D3DCULL_CW)})
            {
                device->SetRenderState(D3DRS_CULLMODE, cull);
                device->SetRenderState(D3DRS_STENCILZFAIL,
                                       cull == D3DCULL_CCW ? D3DSTENCILOP_DECR : D3DSTENCILOP_INCR);
                for (const auto& v : volumes)
                {
                    quad(v.left, v.right, v.near, true);
                    quad(v.left, v.right, v.far, false);
                }
            }
        }
        // The fill: red where the count is not 0.
        device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Depth testing is off for the fill, so the stencil alone decides. The write mask is
        // opened again after the counting closed it, which also serves the next run's plane.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
        device->SetRenderState(D3DRS_STENCILREF, 0);
        device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        quad(0, 200, 0.0f, true, D3DCOLOR_XRGB(255, 0, 0));
        // Turned off so that the next run's plane is drawn without a stencil test.
        device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        // The columns run past the plane at both ends, so the test also shows that the fill stays
        // out where nothing was drawn.
        for (int x = 10; x < 130; ++x)
        {
            const rgb_c expected = x >= 30 && x < 60    ? rgb_c{255, 0, 0}
                                   : x >= 20 && x < 120 ? rgb_c{0, 0, 255}
                                                        : rgb_c{0, 0, 0};
            EXPECT_EQ(BackBufferPixel(x, 70), expected) << x;
        }
    }
}

TEST_F(gl_pipeline_test_c, VertexBlendingAndTweeningMoveTheVertices)
{
    MakeDevice();
    PlainStates();
    const D3DMATRIX projection = Perspective(1.2f, float(windowWidth) / float(windowHeight), 1.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // Tells whether the pixel a camera-space point should land on is white. The view matrix is
    // left alone, so the blended world positions can be passed as they are.
    auto lit = [&](vec3_c _camera)
    {
        int x = 0, y = 0;
        ScreenPixel(_camera, projection, windowWidth, windowHeight, x, y);
        return BackBufferPixel(x, y) == rgb_c{255, 255, 255};
    };
    auto moved = [](vec3_c _by) { return TurnAndMove(0.0f, _by); };

    // Two matrices and one weight in the vertex: w x first + (1 - w) x second.
    struct one_weight_c
    {
        float x, y, z, weight;
        D3DCOLOR colour;
    };
    const D3DMATRIX first = moved({-2.0f, 0.0f, 10.0f}), second = moved({2.0f, 1.0f, 10.0f});
    device->SetTransform(D3DTS_WORLDMATRIX(0), &first);
    device->SetTransform(D3DTS_WORLDMATRIX(1), &second);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    device->SetFVF(D3DFVF_XYZB1 | D3DFVF_DIFFUSE);
    // The weights cover a mixture and both ends. The first vertex lies a quarter of the way from
    // the second matrix to the first: 0.25 x (-2, 0, 10) + 0.75 x (2, 1, 10) = (1, 0.75, 10).
    const one_weight_c weighted[3] = {{0.0f, 0.0f, 0.0f, 0.25f, 0xFFFFFFFF},
                                      {0.5f, -1.0f, 0.0f, 1.0f, 0xFFFFFFFF},
                                      {-0.5f, 0.5f, 2.0f, 0.0f, 0xFFFFFFFF}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 3, weighted, sizeof(one_weight_c)), D3D_OK);
    for (const one_weight_c& v : weighted)
    {
        const vec3_c p = {v.x, v.y, v.z};
        EXPECT_TRUE(lit(Point(p, first) * v.weight + Point(p, second) * (1.0f - v.weight))) << v.weight;
    }

    // Indexed: two weights and three matrix indices (up to 20) in the last beta's bytes.
    struct indexed_c
    {
        // Two weights are stored and the third follows as what is left to 1. The four index bytes
        // take the place of the third beta, as D3DFVF_LASTBETA_UBYTE4 says.
        float x, y, z, w0, w1;
        BYTE indices[4];
        D3DCOLOR colour;
    };
    const DWORD matrices[3] = {5, 12, 20};
    const vec3_c moves[3] = {{-3.0f, 0.0f, 12.0f}, {1.0f, 2.0f, 8.0f}, {3.0f, -1.0f, 9.0f}};
    for (int i = 0; i < 3; ++i)
    {
        const D3DMATRIX m = moved(moves[i]);
        device->SetTransform(D3DTS_WORLDMATRIX(matrices[i]), &m);
    }
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_2WEIGHTS);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    device->SetFVF(D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE);
    // The first vertex is 0.2 x (-3, 0, 12) + 0.3 x (1, 2, 8) + 0.5 x (3, -1, 9) = (1.2, 0.1,
    // 9.3). The others list the matrices in another order and name one twice, so indices taken by
    // position would show.
    const indexed_c indexed[3] = {{0.0f, 0.0f, 0.0f, 0.2f, 0.3f, {5, 12, 20, 0}, 0xFFFFFFFF},
                                  {0.5f, 0.5f, 0.0f, 0.6f, 0.0f, {20, 5, 12, 0}, 0xFFFFFFFF},
                                  {-0.5f, 0.0f, 1.0f, 0.0f, 1.0f, {12, 12, 5, 0}, 0xFFFFFFFF}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 3, indexed, sizeof(indexed_c)), D3D_OK);
    for (const indexed_c& v : indexed)
    {
        const vec3_c p = {v.x, v.y, v.z};
        const float weights[3] = {v.w0, v.w1, 1.0f - v.w0 - v.w1};
        vec3_c expected = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
        {
            // Finds the move that belongs to the matrix index the vertex names: 5 is the first, 12
            // the second and 20 the third.
            const int slot = v.indices[k] == 5 ? 0 : v.indices[k] == 12 ? 1 : 2;
            expected = expected + Point(p, moved(moves[slot])) * weights[k];
        }
        EXPECT_TRUE(lit(expected)) << v.w0 << ", " << v.w1;
    }
    // Turned off before the tweening draw, whose vertices carry no indices.
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);

    // Tweening: the second stream's positions, a quarter of the way.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    const coloured_vertex_c from[2] = {{-2.0f, 0.0f, 8.0f, 0xFFFFFFFF}, {0.0f, 1.0f, 6.0f, 0xFFFFFFFF}};
    const vec3_c to[2] = {{2.0f, -1.0f, 12.0f}, {1.0f, -1.0f, 6.0f}};
    IDirect3DVertexBuffer9* streams[2] = {};
    const void* sources[2] = {from, to};
    const UINT sizes[2] = {sizeof from, sizeof to};
    for (int i = 0; i < 2; ++i)
    {
        // No FVF is given, since the vertex declaration describes the layout of both streams.
        ASSERT_EQ(device->CreateVertexBuffer(sizes[i], 0, 0, D3DPOOL_MANAGED, &streams[i], nullptr), D3D_OK);
        void* data = nullptr;
        streams[i]->Lock(0, 0, &data, 0);
        std::memcpy(data, sources[i], sizes[i]);
        streams[i]->Unlock();
    }
    const D3DMATRIX identity = Identity();
    // D3DTS_WORLD is the same matrix as D3DTS_WORLDMATRIX(0), which still holds the first blend's
    // move and would shift the tweened points.
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, streams[0], 0, sizeof(coloured_vertex_c));
    device->SetStreamSource(1, streams[1], 0, sizeof(vec3_c));
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
    device->SetRenderState(D3DRS_TWEENFACTOR, D3DFloatToDWORD(0.25f));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, 0, 2), D3D_OK);
    // With a factor of 0.25 the first point is three quarters of (-2, 0, 8) and a quarter of (2,
    // -1, 12), which makes (-1, -0.25, 9).
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(lit(vec3_c{from[i].x, from[i].y, from[i].z} * 0.75f + to[i] * 0.25f)) << i;
    // Both streams and the declaration are unbound so that the releases after them can reach 0.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetVertexDeclaration(nullptr);
    EXPECT_EQ(declaration->Release(), 0u);
    for (IDirect3DVertexBuffer9* stream : streams)
        EXPECT_EQ(stream->Release(), 0u);
}

namespace
{
// Red and green in the first row, blue and yellow in the second. The four differ in full channels,
// so a lookup turned over or mirrored gives a clearly different colour.
const D3DCOLOR quadrantTexels[4] = {D3DCOLOR_ARGB(255, 255, 0, 0), D3DCOLOR_ARGB(255, 0, 255, 0),
                                    D3DCOLOR_ARGB(255, 0, 0, 255), D3DCOLOR_ARGB(255, 255, 255, 0)};

rgb_c Rgb(D3DCOLOR _colour)
{
    return {int((_colour >> 16) & 0xFF), int((_colour >> 8) & 0xFF), int(_colour & 0xFF)};
}
} // namespace

TEST_F(gl_pipeline_test_c, AVertexProgramRunsWithTheGeneratedStages)
{
    MakeDevice();
    PlainStates();
    // Clip-space positions through the transposed matrix in c0-c3, the texture coordinates scaled
    // by c4, the vertex colour as diffuse.
    static const D3DPROGRAM_DESC program = {
        D3DVS_VERSION(2, 0),
        "#version 330 core\n"
        "uniform vec4 c[8];\n"
        "in vec3 position;\n"
        "in vec4 color0;\n"
        "out vec4 oD0;\n"
        "out vec4 oT0;\n"
        "void main()\n"
        "{\n"
        "    gl_Position = vec4(position, 1.0) * mat4(c[0], c[1], c[2], c[3]);\n"
        "    oD0 = color0;\n"
        "    oT0 = vec4(position.xy * c[4].xy + 0.5, 0.0, 1.0);\n"
        "}\n",
        nullptr,
        0,
        nullptr,
        0};
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(device->CreateVertexShader(&program.Version, &shader), D3D_OK);
    IDirect3DTexture9* texture = SmallTexture(device, quadrantTexels);
    ASSERT_NE(texture, nullptr);
    // The identity, which is its own transpose, so the positions are used as clip coordinates
    // directly.
    const float transposed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The negative y scale turns the picture the right way up: at the top y is 1 and v = -0.5 +
    // 0.5 = 0, the texture's first row.
    const float scale[4] = {0.5f, -0.5f, 0.0f, 0.0f};
    device->SetVertexShaderConstantF(0, transposed, 4);
    device->SetVertexShaderConstantF(4, scale, 1);
    device->SetVertexShader(shader);
    device->SetFVF(colouredFvf);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    const D3DCOLOR grey = D3DCOLOR_XRGB(128, 128, 128);
    const coloured_vertex_c screen[4] = {
        {-1, 1, 0.5f, grey}, {1, 1, 0.5f, grey}, {-1, -1, 0.5f, grey}, {1, -1, 0.5f, grey}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, screen, sizeof(coloured_vertex_c)), D3D_OK);
    // Each quarter of the screen shows its texel at half brightness.
    const int xs[2] = {windowWidth / 4, windowWidth * 3 / 4},
              ys[2] = {windowHeight / 4, windowHeight * 3 / 4};
    for (int texel = 0; texel < 4; ++texel)
    {
        const rgb_c full = Rgb(quadrantTexels[texel]);
        const rgb_c got = BackBufferPixel(xs[texel % 2], ys[texel / 2]);
        // The grey vertex colour scales the texel by 128 / 255, so a full channel gives 128 and an
        // empty one 0.
        EXPECT_NEAR(got.r, full.r * 128 / 255, 2) << texel;
        EXPECT_NEAR(got.g, full.g * 128 / 255, 2) << texel;
        EXPECT_NEAR(got.b, full.b * 128 / 255, 2) << texel;
    }
    // The program's constants come from the registers at each draw.
    const float flip[4] = {-0.5f, -0.5f, 0.0f, 0.0f};
    device->SetVertexShaderConstantF(4, flip, 1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, screen, sizeof(coloured_vertex_c));
    EXPECT_NEAR(BackBufferPixel(xs[0], ys[0]).g, 128, 2);
    device->SetVertexShader(nullptr);
    device->SetTexture(0, nullptr);
    EXPECT_EQ(shader->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(gl_pipeline_test_c, APixelProgramRunsOnPreTransformedVertices)
{
    MakeDevice();
    PlainStates();
    static const D3DPROGRAM_CONSTANT constants[] = {{"scale", 0, 1}, {"offset", 1, 1}};
    static const D3DPROGRAM_SAMPLER samplers[] = {{"image", 0}};
    static const D3DPROGRAM_DESC program = {
        D3DPS_VERSION(2, 0),
        "#version 330 core\n"
        "uniform vec4 pc[2];\n"
        "uniform sampler2D image;\n"
        "in vec4 oT0;\n"
        "out vec4 colour;\n"
        "void main() { colour = texture(image, oT0.xy) * pc[0] + pc[1]; }\n",
        constants,
        2,
        samplers,
        1};
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(&program.Version, &shader), D3D_OK);
    IDirect3DTexture9* texture = SmallTexture(device, quadrantTexels);
    device->SetTexture(0, texture);
    // The first four floats are the factor and the next four the offset. A full red channel
    // becomes 0.5 + 0.25 = 0.75 and an empty one 0.25, while green and blue are halved.
    const float registers[8] = {0.5f, 0.5f, 0.5f, 1.0f, 0.25f, 0.0f, 0.0f, 0.0f};
    device->SetPixelShaderConstantF(0, registers, 2);
    device->SetPixelShader(shader);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Quad(50, 60, 60, 70, D3DCOLOR_XRGB(255, 255, 255));
    for (int texel = 0; texel < 4; ++texel)
    {
        const rgb_c full = Rgb(quadrantTexels[texel]);
        // Samples at 1 and 8 pixels into the 10-pixel quad, on either side of the texel border at
        // 5.
        const rgb_c got = BackBufferPixel(51 + (texel % 2) * 7, 61 + (texel / 2) * 7);
        EXPECT_NEAR(got.r, Byte(float(full.r) / 255.0f * 0.5f + 0.25f), 2) << texel;
        EXPECT_NEAR(got.g, Byte(float(full.g) / 255.0f * 0.5f), 2) << texel;
        EXPECT_NEAR(got.b, Byte(float(full.b) / 255.0f * 0.5f), 2) << texel;
    }
    // The pixels next to the left and right edges must stay black, so the half-pixel placement
    // holds with a pixel program as well.
    EXPECT_EQ(BackBufferPixel(49, 60), (rgb_c{0, 0, 0}));
    EXPECT_EQ(BackBufferPixel(60, 69), (rgb_c{0, 0, 0}));
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    EXPECT_EQ(shader->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(gl_pipeline_test_c, TwoRenderTargetsTakeTheColourTheirMasksLetThrough)
{
    MakeDevice();
    PlainStates();
    IDirect3DTexture9* glow = nullptr;
    // As large as the back buffer, because the two are drawn to together.
    ASSERT_EQ(device->CreateTexture(windowWidth, windowHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &glow, nullptr),
              D3D_OK);
    IDirect3DSurface9* glowSurface = nullptr;
    glow->GetSurfaceLevel(0, &glowSurface);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->SetRenderTarget(1, glowSurface), D3D_OK);
    // Cleared again now that the second target is bound; the clear before it reached the back
    // buffer alone.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Quad(10, 10, 20, 20, D3DCOLOR_XRGB(255, 0, 0));
    // Closes the second target for writing and leaves the first one open, so the next quad may
    // change just the back buffer.
    device->SetRenderState(D3DRS_COLORWRITEENABLE1, 0);
    // Overlaps the first quad in columns 15 to 19 and goes on to 24, so there are pixels that both
    // quads, the first alone or the second alone cover.
    Quad(15, 10, 25, 20, D3DCOLOR_XRGB(0, 255, 0));
    // The second target is unbound before its texture is read back.
    ASSERT_EQ(device->SetRenderTarget(1, nullptr), D3D_OK);

    EXPECT_EQ(BackBufferPixel(12, 12), (rgb_c{255, 0, 0}));
    EXPECT_EQ(BackBufferPixel(22, 12), (rgb_c{0, 255, 0}));
    gl->MakeCurrent();
    unsigned target = 0;
    glBindTexture(GL_TEXTURE_2D, GLTextureOf(glow, target));
    std::vector<BYTE> pixels(size_t(windowWidth) * windowHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Indexes the texture with row 0 at the top, the same order in which the device keeps the back
    // buffer.
    auto at = [&](int _x, int _y)
    {
        const BYTE* p = &pixels[(size_t(_y) * windowWidth + size_t(_x)) * 4];
        return rgb_c{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(12, 12), (rgb_c{255, 0, 0}));
    EXPECT_EQ(at(17, 12), (rgb_c{255, 0, 0})); // the second quad left target 1 alone
    EXPECT_EQ(at(22, 12), (rgb_c{0, 0, 0}));
    glowSurface->Release();
    EXPECT_EQ(glow->Release(), 0u);
}

TEST_F(gl_pipeline_test_c, AlphaTestComparesTheEightBitAlpha)
{
    MakeDevice();
    PlainStates();
    // The alpha is taken from the vertex, since no texture is bound and each quad carries the
    // value under test.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 150);
    // Drawn or not for one alpha just below the reference of 150, one equal to it and one above.
    // The equal value separates GREATEREQUAL from a plain greater, and 149 shows that no rounding
    // blurs the comparison.
    const struct
    {
        DWORD function;
        bool drawn[3]; // alpha 149, 150, 200
    } cases[] = {{D3DCMP_GREATEREQUAL, {false, true, true}},
                 {D3DCMP_LESS, {true, false, false}},
                 {D3DCMP_EQUAL, {false, true, false}},
                 {D3DCMP_NOTEQUAL, {true, false, true}},
                 {D3DCMP_NEVER, {false, false, false}}};
    const DWORD alphas[3] = {149, 150, 200};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.function);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.function);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // Three quads of 10 pixels starting at columns 10, 30 and 50; their middles, at 15, 35 and
        // 55, are read back below.
        for (int i = 0; i < 3; ++i)
            Quad(10 + i * 20, 10, 20 + i * 20, 20, D3DCOLOR_ARGB(alphas[i], 255, 255, 255));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(BackBufferPixel(15 + i * 20, 15) == (rgb_c{255, 255, 255}), c.drawn[i]) << alphas[i];
    }
}

TEST_F(gl_pipeline_test_c, PointSpritesCarryTheWholeTextureTopDownAndScaleWithDistance)
{
    MakeDevice();
    PlainStates();
    IDirect3DTexture9* texture = SmallTexture(device, quadrantTexels);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    // Sprites of 8 pixels centred on 100 run from 96 up to and including 103, which the black
    // pixels at 95 and 104 below confirm.
    device->SetRenderState(D3DRS_POINTSIZE, D3DFloatToDWORD(8.0f));
    device->SetRenderState(D3DRS_POINTSIZE_MAX, D3DFloatToDWORD(64.0f));
    device->SetFVF(screenFvf);
    const screen_vertex_c sprite = {100.0f, 100.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &sprite, sizeof sprite), D3D_OK);
    // Pixels 96..103 both ways, the texture's first row on top.
    for (int texel = 0; texel < 4; ++texel)
        EXPECT_EQ(BackBufferPixel(97 + (texel % 2) * 5, 97 + (texel / 2) * 5), Rgb(quadrantTexels[texel]))
            << texel;
    EXPECT_EQ(BackBufferPixel(95, 97), (rgb_c{0, 0, 0}));
    EXPECT_EQ(BackBufferPixel(104, 97), (rgb_c{0, 0, 0}));

    // Scaled: the size falls with the distance as height x size / sqrt(A + B d + C d^2).
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSIZE, D3DFloatToDWORD(0.2f));
    device->SetRenderState(D3DRS_POINTSCALE_A, D3DFloatToDWORD(0.0f));
    device->SetRenderState(D3DRS_POINTSCALE_B, D3DFloatToDWORD(0.0f));
    // With the first two factors 0 and the last 1 the root is just the distance, so the size is
    // the height x 0.2 / distance and halves from 4 to 8.
    device->SetRenderState(D3DRS_POINTSCALE_C, D3DFloatToDWORD(1.0f));
    const D3DMATRIX projection = Perspective(1.2f, float(windowWidth) / float(windowHeight), 1.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetFVF(colouredFvf);
    for (const float distance : {4.0f, 8.0f})
    {
        const coloured_vertex_c point = {0.0f, 0.0f, distance, 0xFFFFFFFF};
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
        const std::vector<rgb_c> picture = Picture();
        const int area = int(std::count(picture.begin(), picture.end(), rgb_c{255, 255, 255}));
        const float size = float(windowHeight) * 0.2f / distance;
        // The exact outline of a sprite with a fractional size depends on rounding, so the area
        // may differ by one pixel in width and height. For a size of 20 that allows 361 to 441
        // pixels, far from the area of a sprite half as large.
        EXPECT_GE(area, int((size - 1) * (size - 1))) << distance;
        EXPECT_LE(area, int((size + 1) * (size + 1))) << distance;
    }
    device->SetTexture(0, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(gl_pipeline_test_c, GeneratedTextureCoordinatesThroughTheirTransforms)
{
    MakeDevice();
    PlainStates();
    const D3DMATRIX projection = Perspective(1.2f, float(windowWidth) / float(windowHeight), 1.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    IDirect3DTexture9* texture = SmallTexture(device, quadrantTexels);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetFVF(litFvf);
    // Draws a single point, so that the pixel it lands on shows one texture lookup. The view and
    // world matrices are untouched, so the point's position is already in camera space.
    auto drawn = [&](const lit_vertex_c& _point)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &_point, sizeof _point), D3D_OK);
        int x = 0, y = 0;
        ScreenPixel({_point.x, _point.y, _point.z}, projection, windowWidth, windowHeight, x, y);
        return BackBufferPixel(x, y);
    };

    // The camera-space normal's x and y to u and v: a two-component transform of a generated
    // (x, y, z, 1), its move in the fourth row.
    device->SetTexture(0, texture);
    // Makes u = 0.5 x + 0.5 and v = -0.5 y + 0.5. The normal (-0.6, 0.6) gives (0.2, 0.2), inside
    // the first texel.
    D3DMATRIX toUv = Identity();
    toUv._11 = 0.5f;
    toUv._22 = -0.5f;
    toUv._41 = 0.5f;
    toUv._42 = 0.5f;
    device->SetTransform(D3DTS_TEXTURE0, &toUv);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    // Their length is about 0.985, so the texel is the same whether or not the normal is
    // normalised on the way.
    const vec3_c normals[4] = {
        {-0.6f, 0.6f, -0.5f}, {0.6f, 0.6f, -0.5f}, {-0.6f, -0.6f, -0.5f}, {0.6f, -0.6f, -0.5f}};
    for (int texel = 0; texel < 4; ++texel)
        EXPECT_EQ(drawn({0.0f, 0.0f, 5.0f, normals[texel].x, normals[texel].y, normals[texel].z, 0}),
                  Rgb(quadrantTexels[texel]))
            << "normal " << texel;

    // The camera-space position, scaled into the texture.
    toUv._11 = 0.25f;
    // The move of 0.5 stays from the matrix above. The position (-1, 1) gives u = v = 0.25, the
    // centre of the first texel.
    toUv._22 = -0.25f;
    device->SetTransform(D3DTS_TEXTURE0, &toUv);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    const vec3_c positions[4] = {
        {-1.0f, 1.0f, 6.0f}, {1.0f, 1.0f, 6.0f}, {-1.0f, -1.0f, 6.0f}, {1.0f, -1.0f, 6.0f}};
    for (int texel = 0; texel < 4; ++texel)
        EXPECT_EQ(drawn({positions[texel].x, positions[texel].y, positions[texel].z, 0, 0, -1, 0}),
                  Rgb(quadrantTexels[texel]))
            << "position " << texel;

    // The reflection vector into a cube map through a three-component transform: a point facing
    // the camera reflects back along -z, one turned 45 degrees along +x; the transform here turns
    // x into y.
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    const D3DCOLOR faces[6] = {D3DCOLOR_XRGB(255, 0, 0),   D3DCOLOR_XRGB(0, 255, 0),
                               D3DCOLOR_XRGB(0, 0, 255),   D3DCOLOR_XRGB(255, 255, 0),
                               D3DCOLOR_XRGB(0, 255, 255), D3DCOLOR_XRGB(255, 0, 255)};
    // A single texel per face in a colour of its own, so the colour read back names the face that
    // the lookup vector points to.
    for (DWORD face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked;
        cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0);
        std::memcpy(locked.pBits, &faces[face], 4);
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    device->SetTexture(0, cube);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    // The vector is used as it is for the first two lookups; the transform comes in for the third.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    const float side = std::sqrt(0.5f);
    EXPECT_EQ(drawn({0.0f, 0.0f, 5.0f, 0.0f, 0.0f, -1.0f, 0}), Rgb(faces[D3DCUBEMAP_FACE_NEGATIVE_Z]));
    // The ray to the point is (0, 0, 1) and its product with the normal is -0.707. The reflection
    // is (0, 0, 1) + 2 x 0.707 x (0.707, 0, -0.707) = (1, 0, 0), the positive x face.
    EXPECT_EQ(drawn({0.0f, 0.0f, 5.0f, side, 0.0f, -side, 0}), Rgb(faces[D3DCUBEMAP_FACE_POSITIVE_X]));
    D3DMATRIX xToY = {};
    xToY._12 = 1.0f; // x goes to y
    xToY._21 = -1.0f;
    xToY._33 = xToY._44 = 1.0f;
    device->SetTransform(D3DTS_TEXTURE0, &xToY);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    // The same reflection, (1, 0, 0), becomes (0, 1, 0) through the matrix, so it must now find
    // the positive y face.
    EXPECT_EQ(drawn({0.0f, 0.0f, 5.0f, side, 0.0f, -side, 0}), Rgb(faces[D3DCUBEMAP_FACE_POSITIVE_Y]));
    device->SetTexture(0, nullptr);
    EXPECT_EQ(cube->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
}

namespace
{
vec3_c Cross(vec3_c _a, vec3_c _b)
{
    return {_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x};
}

// A position, a normal and a coordinate pair, 32 bytes. The offsets 0, 12 and 24 in the test's
// vertex declaration depend on this order.
struct textured_vertex_c
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
} // namespace

TEST_F(gl_pipeline_test_c, ALitTexturedCubeMatchesTheDirect3DFormula)
{
    MakeDevice();
    // PlainStates is not called: depth test and culling are wanted here, as the cube's far faces
    // have to disappear behind the near ones.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    const D3DMATRIX projection = Perspective(1.0f, float(windowWidth) / float(windowHeight), 1.0f, 50.0f);
    D3DMATRIX turnX = Identity();
    turnX._22 = std::cos(0.5f);
    turnX._23 = std::sin(0.5f);
    turnX._32 = -std::sin(0.5f);
    turnX._33 = std::cos(0.5f);
    D3DMATRIX world = {};
    const D3DMATRIX turnY = TurnAndMove(0.6f, {0.3f, -0.2f, 6.0f});
    // Multiplies turnX by turnY. With row vectors the left one acts first, so the cube turns about
    // x, then about y, and is moved last. The sum needs world to start as zeros.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                world.m[r][c] += turnX.m[r][k] * turnY.m[k][c];
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_WORLD, &world);

    // Six faces, each clockwise seen from outside, with the texture's first row at its top.
    const struct
    {
        // down is the direction in which the texture's v grows on the face; the direction of u
        // follows from it and the normal.
        vec3_c normal, down;
    } faces[6] = {{{0, 0, -1}, {0, -1, 0}}, {{0, 0, 1}, {0, -1, 0}}, {{1, 0, 0}, {0, -1, 0}},
                  {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},  {{0, -1, 0}, {0, 0, -1}}};
    std::vector<textured_vertex_c> vertices;
    std::vector<WORD> indices;
    for (const auto& face : faces)
    {
        // For the front face, normal (0, 0, -1) and down (0, -1, 0), this gives (1, 0, 0), which
        // is to the right for a camera looking along +z.
        const vec3_c right = Cross(face.down, face.normal);
        // The corners are not shared between faces, because their normals and coordinates differ:
        // 24 vertices, and the indices of a face start at its first one.
        const WORD first = WORD(vertices.size());
        for (int corner = 0; corner < 4; ++corner)
        {
            const float u = float(corner & 1), v = float(corner >> 1);
            // The normal is also the face's centre, as the cube has half an edge of 1. Corner 0 of
            // the front face is (-1, 1, -1), the top left, and u and v step to the opposite side.
            const vec3_c p = face.normal + right * (2 * u - 1) + face.down * (2 * v - 1);
            vertices.push_back({p.x, p.y, p.z, face.normal.x, face.normal.y, face.normal.z, u, v});
        }
        for (WORD index : {0, 1, 2, 2, 1, 3})
            indices.push_back(WORD(first + index));
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(UINT(vertices.size() * sizeof(textured_vertex_c)), 0, 0,
                                         D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(textured_vertex_c));
    buffer->Unlock();
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(UINT(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                        &indexBuffer, nullptr),
              D3D_OK);
    indexBuffer->Lock(0, 0, &data, 0);
    std::memcpy(data, indices.data(), indices.size() * 2);
    indexBuffer->Unlock();

    const D3DCOLOR texels[4] = {D3DCOLOR_XRGB(200, 100, 50), D3DCOLOR_XRGB(60, 180, 90),
                                D3DCOLOR_XRGB(120, 120, 220), D3DCOLOR_XRGB(250, 240, 30)};
    IDirect3DTexture9* texture = SmallTexture(device, texels);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);

    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(40, 40, 40));
    D3DMATERIAL9 material = {};
    material.Diffuse = {0.9f, 0.8f, 0.7f, 1.0f};
    material.Ambient = {0.3f, 0.3f, 0.3f, 0.0f};
    device->SetMaterial(&material);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.95f, 0.9f, 0.0f};
    light.Direction = {0.4f, -0.6f, 1.0f};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, buffer, 0, sizeof(textured_vertex_c));
    device->SetIndices(indexBuffer);

    auto frame = [&]()
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
        // Six faces of two triangles make the 12 primitives, and the 24 vertices are given as the
        // range that the indices reach.
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(vertices.size()), 0, 12),
                  D3D_OK);
    };
    frame();
    // The count is taken after the first frame has generated what it needs. The second frame must
    // add nothing, and it is the one sampled below.
    const unsigned variants = gl->GetProgramVariantCount();
    frame();
    EXPECT_EQ(gl->GetProgramVariantCount(), variants);

    // Sample points inside the texels of every face that faces the camera.
    const float samples[7][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f},
                                 {0.3f, 0.6f},   {0.65f, 0.3f},  {0.4f, 0.4f}};
    const vec3_c toLight =
        Normalised(vec3_c{light.Direction.x, light.Direction.y, light.Direction.z} * -1.0f);
    int checked = 0;
    for (const auto& face : faces)
    {
        const vec3_c normal = Normalised(Direction(face.normal, world));
        // The face's normal doubles as its centre before the transform, so its world position is
        // the line of sight from the camera at the origin.
        const vec3_c centre = Point(face.normal, world);
        if (Dot(normal, centre) >= 0.0f)
            continue; // turned away
        const vec3_c right = Cross(face.down, face.normal);
        // The light is directional and the normal is the same over a face, so one lit colour
        // serves all its samples and only the texel changes.
        const vec3_c lit = Saturated(Colour(material.Ambient) * (40.0f / 255.0f) +
                                     Colour(material.Diffuse) * Colour(light.Diffuse) *
                                         std::max(Dot(normal, toLight), 0.0f));
        for (const auto& sample : samples)
        {
            // The same expression that placed the corners, now with the sample's coordinates, so
            // that the point and its texel belong together.
            const vec3_c p = face.normal + right * (2 * sample[0] - 1) + face.down * (2 * sample[1] - 1);
            int x = 0, y = 0;
            ScreenPixel(Point(p, world), projection, windowWidth, windowHeight, x, y);
            // Texels lie row by row, so v past the middle adds 2 and u past it adds 1. The samples
            // keep away from 0.5, where the choice could go either way.
            const rgb_c texel = Rgb(texels[(sample[1] > 0.5f ? 2 : 0) + (sample[0] > 0.5f ? 1 : 0)]);
            const rgb_c got = BackBufferPixel(x, y);
            EXPECT_NEAR(got.r, Byte(float(texel.r) / 255.0f * lit.x), 2) << x << ", " << y;
            EXPECT_NEAR(got.g, Byte(float(texel.g) / 255.0f * lit.y), 2) << x << ", " << y;
            EXPECT_NEAR(got.b, Byte(float(texel.b) / 255.0f * lit.z), 2) << x << ", " << y;
            ++checked;
        }
    }
    // Three visible faces give 21 samples and two give 14, so this fails if the turned cube
    // doesn't show three sides.
    EXPECT_GE(checked, 20);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetVertexDeclaration(nullptr);
    device->SetTexture(0, nullptr);
    EXPECT_EQ(declaration->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(indexBuffer->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(gl_pipeline_test_c, FlatShadingTakesTheFirstVertexColour)
{
    MakeDevice();
    PlainStates();
    // Passes the diffuse colour through stage 0 unchanged, so that no texture enters the result.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    const screen_vertex_c triangle[3] = {{10.0f, 10.0f, 0.5f, 1.0f, D3DCOLOR_XRGB(255, 0, 0), 0, 0},
                                         {90.0f, 10.0f, 0.5f, 1.0f, D3DCOLOR_XRGB(0, 255, 0), 0, 0},
                                         {10.0f, 90.0f, 0.5f, 1.0f, D3DCOLOR_XRGB(0, 0, 255), 0, 0}};
    device->SetFVF(screenFvf);
    for (const DWORD shade : {DWORD(D3DSHADE_FLAT), DWORD(D3DSHADE_GOURAUD)})
    {
        device->SetRenderState(D3DRS_SHADEMODE, shade);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(screen_vertex_c)), D3D_OK);
        const bool flat = shade == D3DSHADE_FLAT;
        // OpenGL by default takes a flat colour from a triangle's last vertex, Direct3D from its
        // first. Red at both pixels shows the first was used; with smooth shading (80, 12), close
        // to the green corner, is far from pure red.
        EXPECT_EQ(BackBufferPixel(40, 40) == (rgb_c{255, 0, 0}), flat);
        EXPECT_EQ(BackBufferPixel(80, 12) == (rgb_c{255, 0, 0}), flat);
    }
}

TEST_F(gl_pipeline_test_c, ABumpMapMovesTheNextStagesLookupByItsMatrix)
{
    MakeDevice();
    PlainStates();
    // Stage 1 looks up an 8 x 8 texture of distinct point-sampled texels, wrapped; stage 0 moves
    // that lookup by the V8U8 offsets of its own texture turned by its bump matrix.
    constexpr int kTexels = 8;
    IDirect3DTexture9* colours = nullptr;
    ASSERT_EQ(
        device->CreateTexture(kTexels, kTexels, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &colours, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(colours->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Each texel has its own colour: the column in red and the row in green, in steps of 32 from
    // 16 to 240. A wrong lookup thus tells from its colour which texel it hit.
    auto texel = [](int _x, int _y) { return D3DCOLOR_ARGB(255, _x * 32 + 16, _y * 32 + 16, 128); };
    for (int y = 0; y < kTexels; ++y)
        for (int x = 0; x < kTexels; ++x)
        {
            const D3DCOLOR c = texel(x, y);
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, &c, 4);
        }
    colours->UnlockRect(0);
    IDirect3DTexture9* bump = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &bump, nullptr), D3D_OK);

    // No two entries are alike and the off-diagonal ones have different signs, so a transposed
    // matrix or swapped offsets would give another shift.
    const float matrix[4] = {0.25f, 0.1f, -0.2f, 0.5f}; // M00, M01, M10, M11
    const D3DTEXTURESTAGESTATETYPE entries[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01,
                                                 D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11};
    for (int i = 0; i < 4; ++i)
    {
        // The bump matrix states take the bits of a float in their DWORD.
        DWORD bits;
        std::memcpy(&bits, &matrix[i], 4);
        device->SetTextureStageState(0, entries[i], bits);
    }
    device->SetTexture(0, bump);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTexture(1, colours);
    // Both stages use the quad's one coordinate set, so without an offset stage 1 would look up
    // the point that stage 0 does.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    for (DWORD sampler = 0; sampler < 2; ++sampler)
    {
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        // The shifted coordinates leave 0..1 at the quad's edges and have to come back in on the
        // other side; the expected texel is wrapped the same way.
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }

    // Offsets as signed bytes: 0 is no offset, 127 is 1.
    const struct
    {
        const char* name;
        signed char du, dv;
    } cases[] = {{"flat", 0, 0}, {"right and up", 64, -32}, {"left and down", -100, 90}};
    constexpr int kLeft = 20, kTop = 30, kSize = 64;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(bump->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // The same offset goes into each texel of the bump map, so the whole quad shifts evenly
        // and the result doesn't depend on which bump texel a pixel reads.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                BYTE* p = static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 2;
                // V8U8 keeps U in the low byte and V in the high one, both signed; the cast keeps
                // the bit pattern of a negative offset.
                p[0] = BYTE(c.du);
                p[1] = BYTE(c.dv);
            }
        bump->UnlockRect(0);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        Quad(kLeft, kTop, kLeft + kSize, kTop + kSize, D3DCOLOR_XRGB(255, 255, 255));
        // One read-back for the quad's 4096 pixels, where BackBufferPixel would be called for each
        // of them.
        const std::vector<rgb_c> picture = Picture();

        const float du = float(c.du) / 127.0f, dv = float(c.dv) / 127.0f;
        // The offset is a row vector times the matrix, so U gathers M00 and M10. For 64 and -32
        // the offsets are 0.504 and -0.252, and the shifts 0.126 + 0.050 = 0.176 and 0.050 - 0.126
        // = -0.076.
        const float shiftU = matrix[0] * du + matrix[2] * dv, shiftV = matrix[1] * du + matrix[3] * dv;
        int checked = 0, wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Takes the coordinate at the pixel's centre, hence the half: the first of 64
                // pixels is at 0.5 / 64.
                const float u = (float(x) + 0.5f) / kSize + shiftU, v = (float(y) + 0.5f) / kSize + shiftV;
                // Points on a texel's edge could fall either way.
                const float fu = u * kTexels - std::floor(u * kTexels),
                            fv = v * kTexels - std::floor(v * kTexels);
                if (fu < 0.02f || fu > 0.98f || fv < 0.02f || fv > 0.98f)
                    continue;
                // The remainder of a negative number is negative in C++, so 8 is added and the
                // remainder taken again: texel -1 becomes 7, while 9 becomes 1.
                const int tx = ((int(std::floor(u * kTexels)) % kTexels) + kTexels) % kTexels;
                const int ty = ((int(std::floor(v * kTexels)) % kTexels) + kTexels) % kTexels;
                const D3DCOLOR want = texel(tx, ty);
                const rgb_c expected = {int((want >> 16) & 0xFF), int((want >> 8) & 0xFF), int(want & 0xFF)};
                const rgb_c got = picture[size_t(kTop + y) * windowWidth + size_t(kLeft + x)];
                ++checked;
                if (!(got == expected) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": got " << got.r << " " << got.g << " "
                                  << got.b << ", texel " << tx << ", " << ty;
            }
        // Skipping pixels near texel edges must not empty the test; more than half of the 4096
        // have to be compared.
        EXPECT_GT(checked, kSize * kSize / 2);
        EXPECT_EQ(wrong, 0);
    }
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    EXPECT_EQ(bump->Release(), 0u);
    EXPECT_EQ(colours->Release(), 0u);
}

TEST_F(gl_pipeline_test_c, AStageReadingOnlyTheSpecularColourSeesTheLight)
{
    // Nothing reads the diffuse colour, so linking drops the diffuse and ambient light uniforms:
    // the light's direction must still arrive for the specular term.
    MakeDevice();
    PlainStates();
    const D3DMATRIX projection = Perspective(1.2f, float(windowWidth) / float(windowHeight), 1.0f, 100.0f);
    const D3DMATRIX world = TurnAndMove(0.3f, {0.0f, 0.0f, 5.0f});
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    // Without global ambient, and with a material that has just a specular colour, whatever
    // appears must come from the specular term.
    device->SetRenderState(D3DRS_AMBIENT, 0);
    D3DMATERIAL9 material = {};
    material.Specular = {0.3f, 0.25f, 0.2f, 0.0f};
    material.Power = 4.0f;
    device->SetMaterial(&material);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Specular = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.2f, -0.3f, 1.0f};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The stage puts the specular colour where the diffuse one would normally go.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_SPECULAR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_SPECULAR);

    std::vector<lit_vertex_c> vertices;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
        {
            const vec3_c normal = Normalised({float(i - 2) * 0.3f, float(j - 1) * 0.3f, -1.0f});
            vertices.push_back({float(i - 2) * 0.8f, float(j - 1.5f) * 0.8f, 0.0f, normal.x, normal.y,
                                normal.z, D3DCOLOR_XRGB(255, 255, 255)});
        }
    device->SetFVF(litFvf);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(vertices.size()), vertices.data(),
                                      sizeof(lit_vertex_c)),
              D3D_OK);
    D3DMATERIAL9 specularOnly = {};
    specularOnly.Specular = material.Specular;
    specularOnly.Power = material.Power;
    int bright = 0;
    for (const lit_vertex_c& v : vertices)
    {
        const vec3_c position = Point({v.x, v.y, v.z}, world);
        const vec3_c normal = Normalised(Direction({v.nx, v.ny, v.nz}, world));
        // The stage gives the specular colour, and the enabled specular adds it once more.
        const vec3_c specular = LitColour(position, normal, specularOnly, {0, 0, 0}, {light}, true);
        // A specular red of 0.2 is thus expected as 0.4. The clamp comes after the doubling.
        const vec3_c expected = Saturated(specular * 2.0f);
        int x = 0, y = 0;
        ScreenPixel(position, projection, windowWidth, windowHeight, x, y);
        const rgb_c got = BackBufferPixel(x, y);
        EXPECT_NEAR(got.r, Byte(expected.x), 2) << x << ", " << y;
        EXPECT_NEAR(got.g, Byte(expected.y), 2) << x << ", " << y;
        EXPECT_NEAR(got.b, Byte(expected.z), 2) << x << ", " << y;
        // Counts the vertices that should be clearly lit, so that the comparison can't succeed on
        // a grid that is black everywhere.
        bright += Byte(expected.x) > 40;
    }
    EXPECT_GT(bright, 3);
}

TEST(gl_pipeline_source, WorldMatrixArraysHoldTheMatricesTheBlendUses)
{
    // A tweened draw reads its first world matrix only: arrays of 256 would ask for more uniform
    // space than OpenGL 3.3 promises (1024 components for the vertex stage).
    D3DCAPS9 caps;
    // The indexed case takes its expected length from the device's own caps: a vertex may name any
    // matrix up to the highest index, so the array needs one more than that.
    d3d9_profile::GetCaps(&caps);
    const struct
    {
        const char* name;
        std::uint32_t vertexBlend, indexed;
        // Blending with n weights uses n + 1 matrices, as the last weight is what is left to 1:
        // two weights need 3. Tweening and no weights need the first matrix alone.
        unsigned matrices;
    } cases[] = {{"no blending", 0, 0, 1},
                 {"tweening", D3DVBF_TWEENING, 0, 1},
                 {"no weights", D3DVBF_0WEIGHTS, 0, 1},
                 {"two weights", D3DVBF_2WEIGHTS, 0, 3},
                 {"indexed", D3DVBF_1WEIGHTS, 1, unsigned(caps.MaxVertexBlendMatrixIndex) + 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gl_pipeline_key_c key = {};
        key.inputs = 1u;
        key.vertexBlend = c.vertexBlend;
        key.indexedBlend = c.indexed;
        // The source is generated from the key alone, so this test needs neither a device nor a
        // window.
        const std::string source = gl_pipeline_c::VertexSource(key);
        // The brackets are part of the text searched for, so a length of 1 cannot match the start
        // of a longer number such as 16.
        const std::string count = "[" + std::to_string(c.matrices) + "];";
        EXPECT_NE(source.find("uniform mat4 uWorldView" + count), std::string::npos)
            << source.substr(0, 2000);
        // The normal matrices must have the same length as the position matrices, as a blended
        // normal uses the same indices.
        EXPECT_NE(source.find("uniform mat3 uNormal" + count), std::string::npos);
    }
}
