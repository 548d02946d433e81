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

namespace
{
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
    return {_p.x * _m._11 + _p.y * _m._21 + _p.z * _m._31 + _m._41,
            _p.x * _m._12 + _p.y * _m._22 + _p.z * _m._32 + _m._42,
            _p.x * _m._13 + _p.y * _m._23 + _p.z * _m._33 + _m._43};
}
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
    const float cx = _camera.x * _projection._11 + _camera.z * _projection._31;
    const float cy = _camera.y * _projection._22 + _camera.z * _projection._32;
    const float w = _camera.z * _projection._34 + _projection._44;
    const float sx = (cx / w + 1.0f) * float(_width) / 2.0f, sy = (1.0f - cy / w) * float(_height) / 2.0f;
    _x = int(std::floor(sx + 0.5f));
    _y = int(std::floor(sy + 0.5f));
}

int Byte(float _value)
{
    return int(std::lround(std::clamp(_value, 0.0f, 1.0f) * 255.0f));
}

// Direct3D's vertex lighting: emissive, ambient (global and each light's), diffuse and, when on,
// specular with the viewer at the camera; each term clamped, specular added after.
vec3_c LitColour(vec3_c _position, vec3_c _normal, const D3DMATERIAL9& _material, vec3_c _ambient,
                 const std::vector<D3DLIGHT9>& _lights, bool _specular)
{
    vec3_c ambient = _ambient, diffuse = {0, 0, 0}, specular = {0, 0, 0};
    for (const D3DLIGHT9& light : _lights)
    {
        vec3_c toLight;
        float factor = 1.0f;
        if (light.Type == D3DLIGHT_DIRECTIONAL)
            toLight = Normalised(vec3_c{light.Direction.x, light.Direction.y, light.Direction.z} * -1.0f);
        else
        {
            const vec3_c d = vec3_c{light.Position.x, light.Position.y, light.Position.z} - _position;
            const float distance = Length(d);
            toLight = d * (1.0f / distance);
            factor = distance > light.Range ? 0.0f
                                            : 1.0f / (light.Attenuation0 + light.Attenuation1 * distance +
                                                      light.Attenuation2 * distance * distance);
            if (light.Type == D3DLIGHT_SPOT)
            {
                const float rho =
                    Dot(toLight * -1.0f,
                        Normalised(vec3_c{light.Direction.x, light.Direction.y, light.Direction.z}));
                const float inner = std::cos(light.Theta / 2.0f), outer = std::cos(light.Phi / 2.0f);
                factor *= rho > inner    ? 1.0f
                          : rho <= outer ? 0.0f
                                         : std::pow((rho - outer) / (inner - outer), light.Falloff);
            }
        }
        ambient = ambient + Colour(light.Ambient) * factor;
        const float NdotL = Dot(_normal, toLight);
        if (NdotL > 0.0f)
        {
            diffuse = diffuse + Colour(light.Diffuse) * (factor * NdotL);
            if (_specular)
            {
                const vec3_c half = Normalised(Normalised(_position * -1.0f) + toLight);
                specular =
                    specular + Colour(light.Specular) *
                                   (factor * std::pow(std::max(Dot(_normal, half), 0.0f), _material.Power));
            }
        }
    }
    const vec3_c colour = Saturated(Colour(_material.Emissive) + Colour(_material.Ambient) * ambient +
                                    Colour(_material.Diffuse) * diffuse);
    return Saturated(colour + Saturated(Colour(_material.Specular) * specular));
}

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
    spot.Theta = 0.2f;
    spot.Phi = 0.6f;
    spot.Falloff = 2.0f;
    const struct
    {
        const char* name;
        std::vector<D3DLIGHT9> lights;
        bool specular;
    } cases[] = {{"directional", {directional}, false},
                 {"directional with specular", {directional}, true},
                 {"point with range", {point}, true},
                 {"spot", {spot}, false},
                 {"all three", {directional, point, spot}, true}};

    // A grid of points on the object, their normals turning across it.
    std::vector<lit_vertex_c> vertices;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
        {
            const vec3_c normal = Normalised({float(i - 2) * 0.4f, float(j - 1) * 0.5f, -1.0f});
            vertices.push_back({float(i - 2) * 0.9f, float(j - 1.5f) * 0.9f, float((i + j) % 3) * 0.7f - 0.7f,
                                normal.x, normal.y, normal.z, D3DCOLOR_XRGB(255, 255, 255)});
        }
    device->SetFVF(litFvf);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (DWORD i = 0; i < 3; ++i)
        {
            if (i < c.lights.size())
                device->SetLight(i, &c.lights[i]);
            device->LightEnable(i, i < c.lights.size());
        }
        device->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(vertices.size()), vertices.data(),
                                          sizeof(lit_vertex_c)),
                  D3D_OK);
        for (const lit_vertex_c& v : vertices)
        {
            const vec3_c position = Point({v.x, v.y, v.z}, world);
            const vec3_c normal = Normalised(Direction({v.nx, v.ny, v.nz}, world));
            const vec3_c expected = LitColour(position, normal, material,
                                              {20 / 255.0f, 30 / 255.0f, 40 / 255.0f}, c.lights, c.specular);
            int x = 0, y = 0;
            ScreenPixel(position, projection, windowWidth, windowHeight, x, y);
            const rgb_c got = BackBufferPixel(x, y);
            EXPECT_NEAR(got.r, Byte(expected.x), 2) << x << ", " << y;
            EXPECT_NEAR(got.g, Byte(expected.y), 2) << x << ", " << y;
            EXPECT_NEAR(got.b, Byte(expected.z), 2) << x << ", " << y;
        }
    }
}
