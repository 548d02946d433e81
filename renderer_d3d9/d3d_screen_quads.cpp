// Screen quads: rectangles of pre-transformed vertices put straight on the screen by the full-screen
// passes, which set every state before they call one of them.
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
// Far plane, and the smallest reciprocal W: nothing in front of the far plane is covered by depth.
constexpr float kQuadDepth = 1.0f;
constexpr float kQuadRhw = 1.1920929e-07f;

struct colour_vertex_c
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};
static_assert(sizeof(colour_vertex_c) == 20);

struct textured_vertex_c
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(textured_vertex_c) == 28);

struct blur_vertex_c
{
    float x, y, z, rhw;
    float uv[4][2];
};
static_assert(sizeof(blur_vertex_c) == 48);

// The corners in strip order, each moved by half a pixel so that pixel centres fall on texel
// centres and the quad covers exactly the pixels from left to right - 1 and top to bottom - 1.
template <class V>
void PlaceCorners(V (&_vertices)[4], std::int32_t _left, std::int32_t _top, std::int32_t _right,
                  std::int32_t _bottom)
{
    const float left = static_cast<float>(_left) - 0.5f;
    const float top = static_cast<float>(_top) - 0.5f;
    const float right = static_cast<float>(_right) - 0.5f;
    const float bottom = static_cast<float>(_bottom) - 0.5f;
    const float xs[4] = {left, right, left, right};
    const float ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i)
    {
        _vertices[i].x = xs[i];
        _vertices[i].y = ys[i];
        _vertices[i].z = kQuadDepth;
        _vertices[i].rhw = kQuadRhw;
    }
}
} // namespace

void d3d_renderer_c::DrawColorQuad(std::int32_t _left, std::int32_t _top, std::int32_t _right,
                                   std::int32_t _bottom, D3DCOLOR _colour)
{
    if (!device)
        return;
    colour_vertex_c vertices[4];
    PlaceCorners(vertices, _left, _top, _right, _bottom);
    for (colour_vertex_c& vertex : vertices)
        vertex.colour = _colour;
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(colour_vertex_c));
}

void d3d_renderer_c::DrawTexturedQuad(std::int32_t _left, std::int32_t _top, std::int32_t _right,
                                      std::int32_t _bottom, D3DCOLOR _colour, const vector2_c _uv[4])
{
    if (!device)
        return;
    textured_vertex_c vertices[4];
    PlaceCorners(vertices, _left, _top, _right, _bottom);
    for (int i = 0; i < 4; ++i)
    {
        vertices[i].colour = _colour;
        vertices[i].u = _uv[i].x;
        vertices[i].v = _uv[i].y;
    }
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(textured_vertex_c));
}

void d3d_renderer_c::DrawBlurQuad(std::int32_t _left, std::int32_t _top, std::int32_t _right,
                                  std::int32_t _bottom, const vector2_c _uv[8])
{
    if (!device)
        return;
    blur_vertex_c vertices[4];
    PlaceCorners(vertices, _left, _top, _right, _bottom);
    for (int i = 0; i < 4; ++i)
    {
        const bool right = (i & 1) != 0;
        const bool bottom = (i & 2) != 0;
        for (int set = 0; set < 4; ++set)
        {
            vertices[i].uv[set][0] = right ? _uv[2 * set + 1].x : _uv[2 * set].x;
            vertices[i].uv[set][1] = bottom ? _uv[2 * set + 1].y : _uv[2 * set].y;
        }
    }
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(blur_vertex_c));
}
