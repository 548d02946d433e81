// Screen text through the renderer's fonts, the debug drawings of bones, boxes and lights, and the
// statistics report.
#include <algorithm>
#include <ostream>

#include "engine/bone.h"
#include "engine/bound_box.h"
#include "engine/light.h"
#include "renderer_d3d9/d3d_font.h"
#include "renderer_d3d9/d3d_renderer.h"

// A debug shape: corners, triangles and edges as index lists.
struct debug_shape_c
{
    // Room for the box, the largest shape here; the pyramid fills 6 corners and the arrow head 5.
    // DrawDebugShape copies the corners into an array of 8 as well, so a larger shape needs both
    // enlarged.
    vector3_c corners[8];
    std::uint32_t cornerCount;
    // Three corner numbers per triangle, and faceCount counts triangles: the box's 36 entries make
    // 12. The pointer is not owned; it refers to one of the constant tables below, so a shape can
    // be copied and returned freely.
    const WORD* faces;
    std::uint32_t faceCount;
    // Two corner numbers per line, with edgeCount counting lines, so 24 entries make 12.
    const WORD* edges;
    std::uint32_t edgeCount;
};

namespace
{
struct debug_vertex_c
{
    float x, y, z;
    D3DCOLOR colour;
};
// The size is the stride given to the draw calls: three floats and a packed colour, 3 x 4 + 4 = 16
// bytes. Padding or a new member would break the match with the vertex format set in
// DrawDebugShape.
static_assert(sizeof(debug_vertex_c) == 16);

// Corner i of a box has the maximum's x when bit 0 is set, y for bit 1, z for bit 2.
constexpr WORD kBoxFaces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
// Grouped by axis: the first four pairs differ in bit 0 (along x), the next four in bit 1 (y), the
// last four in bit 2 (z).
constexpr WORD kBoxEdges[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 3, 4, 6, 5, 7, 0, 4, 1, 5, 2, 6, 3, 7};

// A double pyramid: corner 0 at the base, 1 at the tip, 2-5 the waist around the axis.
constexpr WORD kPyramidFaces[] = {0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 2, 1, 3, 2, 1, 4, 3, 1, 5, 4, 1, 2, 5};
// Four edges from the base, four from the tip, then the closed ring of the waist.
constexpr WORD kPyramidEdges[] = {0, 2, 0, 3, 0, 4, 0, 5, 1, 2, 1, 3, 1, 4, 1, 5, 2, 3, 3, 4, 4, 5, 5, 2};

// An arrow head: corner 0 the tip, 1-4 the square base.
constexpr WORD kArrowFaces[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 3, 2, 1, 4, 3};
constexpr WORD kArrowEdges[] = {0, 1, 0, 2, 0, 3, 0, 4, 1, 2, 2, 3, 3, 4, 4, 1};

// The size of the light icons in the light's units.
constexpr float kIconSize = 0.25f;

// Takes two opposite corners in either order, since each axis is sorted on its own. For (1, 0, 5)
// and (0, 2, 3), low is (0, 0, 3) and high is (1, 2, 5); corner 5, with bits 0 and 2 set, becomes
// (1, 0, 5).
debug_shape_c BoxShape(const vector3_c& _a, const vector3_c& _b)
{
    const vector3_c low = {std::min(_a.x, _b.x), std::min(_a.y, _b.y), std::min(_a.z, _b.z)};
    const vector3_c high = {std::max(_a.x, _b.x), std::max(_a.y, _b.y), std::max(_a.z, _b.z)};
    debug_shape_c shape = {{}, 8, kBoxFaces, 12, kBoxEdges, 12};
    for (std::uint32_t i = 0; i < 8; ++i)
        shape.corners[i] = {(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z};
    return shape;
}

// From _base to _tip along z with a waist of four points at _waist along and _radius off the axis.
debug_shape_c PyramidShape(float _base, float _tip, float _waist, float _radius)
{
    // The order must match the pyramid tables: base, tip, then the waist points in turn around the
    // axis, so that neighbours in the list share an edge.
    return {{{0.0f, 0.0f, _base},
             {0.0f, 0.0f, _tip},
             {_radius, 0.0f, _waist},
             {0.0f, _radius, _waist},
             {-_radius, 0.0f, _waist},
             {0.0f, -_radius, _waist}},
            6,
            kPyramidFaces,
            8,
            kPyramidEdges,
            12};
}
} // namespace

// ---- Fonts and text --------------------------------------------------------------------------------

font_c* d3d_renderer_c::CreateFont(const char* _key, const font_def_c& _definition)
{
    // Written as a negated comparison so that a size that is not a number is refused along with
    // zero and negative ones.
    if (!(_definition.size > 0.0f))
        throw d3d_error_c("Invalid font definition!");
    if (!device)
        throw d3d_error_c("Could not create font!");
    return new d3d_font_c(windowDc, device, _key, _definition);
}

void d3d_renderer_c::DrawText(screen_font_c* _font, std::int32_t _x, std::int32_t _y, std::int32_t _width,
                              std::int32_t _height, const char* _text, const vector3_c& _colour,
                              float _transparency)
{
    if (d3d_font_c* font = PrepareText(_font, _text))
        font->DrawText(_x, _y, _width, _height, _text, _colour, _transparency);
}

void d3d_renderer_c::PrintText(screen_font_c* _font, std::int32_t _x, std::int32_t _y, std::int32_t _width,
                               std::int32_t _height, const char* _text, const vector3_c& _colour,
                               float _transparency)
{
    if (d3d_font_c* font = PrepareText(_font, _text))
        font->PrintText(_x, _y, _width, _height, _text, _colour, _transparency);
}

// Shared gate and state setup of DrawText and PrintText. Null means that nothing is to be drawn,
// and both callers then return silently. Every check comes before the first state change, so a
// refused call leaves the state cache as it was.
d3d_font_c* d3d_renderer_c::PrepareText(screen_font_c* _font, const char* _text)
{
    // Text belongs outside the scene pass, the reverse of the debug drawings, which need it open.
    if (!IsDrawable() || scenePassOpen || !_font || !_text)
        return nullptr;
    // Yields null for a missing font as well as for one that is not a d3d_font_c.
    auto* font = dynamic_cast<d3d_font_c*>(_font->GetFont());
    if (!font)
        return nullptr;
    d3d_target_setup_c& targets = stateCache.GetTargetSetup();
    targets.Setup(0, true, true, true, true, nullptr);
    targets.Reset(1);
    stateCache.SetViewport(viewportPixelX, viewportPixelY, viewportPixelWidth, viewportPixelHeight);
    stateCache.SetAlphaTest(true, 0.01f);
    return font;
}

// ---- Debug drawings --------------------------------------------------------------------------------

void d3d_renderer_c::DrawBone(bone_c* _bone, const vector3_c& _colour, float _alpha)
{
    if (!CanDrawDebug() || !_bone)
        return;
    // The bone's view matrix is its world matrix carried into the camera's space.
    const float length = _bone->GetRestLength();
    // The bone's thickness follows its length: a length of 2 puts the tip at 2 and the waist at
    // 0.2, with a radius of 0.2.
    const debug_shape_c shape = PyramidShape(0.0f, length, 0.1f * length, 0.1f * length);
    std::uint32_t colour;
    // _alpha counts as transparency: 0 packs full opacity, 0.25 packs 0.75 and 1 packs 0. The box
    // drawings do the same.
    PackColorRgba(colour, _colour, 1.0f - _alpha);
    DrawDebugShape(shape, _bone->GetViewMatrix(), false, colour, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
}

void d3d_renderer_c::DrawBoundingBox(const bound_box_c& _box, const vector3_c& _colour, float _alpha,
                                     const matrix4x3_c& _matrix)
{
    if (!CanDrawDebug())
        return;
    const debug_shape_c shape = BoxShape(_box.GetCorner(0), _box.GetCorner(7));
    std::uint32_t colour;
    PackColorRgba(colour, _colour, 1.0f - _alpha);
    // Follows the scene's depth test setting, whereas DrawBone passes false and so shows bones
    // through whatever covers them.
    DrawDebugShape(shape, _matrix, sceneDepthTest != 0, colour, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
}

void d3d_renderer_c::DrawBox(const bound_rect_c& _box, const vector3_c& _colour, float _alpha,
                             const matrix4x3_c& _matrix)
{
    if (!CanDrawDebug())
        return;
    // The box spanned by the rectangle's first and last corners.
    const debug_shape_c shape = BoxShape(_box.GetCorner(0), _box.GetCorner(3));
    std::uint32_t colour;
    PackColorRgba(colour, _colour, 1.0f - _alpha);
    DrawDebugShape(shape, _matrix, sceneDepthTest != 0, colour, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
}

void d3d_renderer_c::DrawLightIcon(light_c* _light)
{
    if (!CanDrawDebug() || !_light)
        return;
    // Left uninitialised here; both branches below assign the whole shape.
    debug_shape_c shape;
    if (_light->GetFlags() & LIGHT_DIRECTIONAL)
    {
        // An arrow head along the light's direction (its z axis).
        shape = {{{0.0f, 0.0f, 2.0f * kIconSize},
                  {kIconSize, kIconSize, 0.0f},
                  {-kIconSize, kIconSize, 0.0f},
                  {-kIconSize, -kIconSize, 0.0f},
                  {kIconSize, -kIconSize, 0.0f}},
                 5,
                 kArrowFaces,
                 6,
                 kArrowEdges,
                 8};
    }
    else
    {
        // A diamond around the light's position.
        shape = PyramidShape(-kIconSize, kIconSize, 0.0f, kIconSize);
    }
    std::uint32_t colour;
    // The faces are added with factors of one, so their alpha has no effect, but the edge pass
    // multiplies by it and needs the 1. A black light adds nothing and its icon stays invisible.
    PackColorRgba(colour, _light->GetColor(), 1.0f);
    // The light's world matrix carried into the camera's space, as every world transform here.
    DrawDebugShape(shape, _light->GetCameraSpaceMatrix(), sceneDepthTest != 0, colour, D3DBLEND_ONE,
                   D3DBLEND_ONE);
}

bool d3d_renderer_c::CanDrawDebug() const
{
    return device && scenePassOpen && !meshPending;
}

// Draws the faces with the caller's blend factors, then the edges over them. The device is used
// unchecked, so callers must pass CanDrawDebug first. The full state is set on each call because
// the cache still holds whatever the previous draw chose.
void d3d_renderer_c::DrawDebugShape(const debug_shape_c& _shape, const matrix4x3_c& _matrix, bool _depth_test,
                                    std::uint32_t _colour, DWORD _source, DWORD _destination)
{
    stateCache.SetWorldMatrix(0, _matrix);
    d3d_target_setup_c& targets = stateCache.GetTargetSetup();
    targets.Setup(0, true, true, true, true, nullptr);
    targets.Reset(1);
    stateCache.SetNormalizeNormals(false);
    // Both sides are drawn, so the winding of the index tables does not matter and the far faces
    // show through the near ones.
    stateCache.SetCullMode(D3DCULL_NONE);
    stateCache.SetClipping(true);
    // With a strict LESS, a face at exactly the depth already stored fails the test.
    stateCache.SetDepthState(_depth_test, false, D3DCMP_LESS);
    stateCache.SetStencilState(false, 0, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_KEEP, false, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_KEEP);
    stateCache.SetShadeMode(false);
    stateCache.SetSpecular(false);
    stateCache.SetFog(false, D3DFOG_LINEAR, {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 1.0f);
    // With lighting off the vertex colour is used as packed, and the vertices need no normals.
    stateCache.GetLightCache().SetLighting(false);
    stateCache.GetMaterialCache().SetColorVertex(true);
    stateCache.GetStageSetup().Reset(0);
    // The vertices and indices come from memory below. Direct3D clears stream 0 and the index
    // buffer itself after such a draw, so unbinding them here keeps the cache in step with the
    // device.
    stateCache.SetStreams(nullptr, nullptr);
    stateCache.SetVertexProgram(VP_FIXED_FUNCTION, vertex_format_c(true, 0, 0, false, true, 0),
                                vertex_format_c(), false, 0, 0);
    stateCache.SetPixelShader(PP_FIXED_FUNCTION);

    // Only the first cornerCount entries are filled, and the draws are told that same count, so
    // the rest is never read.
    debug_vertex_c vertices[8];
    for (std::uint32_t i = 0; i < _shape.cornerCount; ++i)
        vertices[i] = {_shape.corners[i].x, _shape.corners[i].y, _shape.corners[i].z, _colour};
    stateCache.SetBlendState(true, _source, _destination);
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, _shape.cornerCount, _shape.faceCount, _shape.faces,
                                   D3DFMT_INDEX16, vertices, sizeof(debug_vertex_c));
    // The edges reuse the same vertices but are added to the picture, which makes them stand out
    // brighter than the faces.
    stateCache.SetBlendState(true, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    device->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, _shape.cornerCount, _shape.edgeCount, _shape.edges,
                                   D3DFMT_INDEX16, vertices, sizeof(debug_vertex_c));
}

// ---- Slots without a drawing ------------------------------------------------------------------------

void d3d_renderer_c::DrawSpriteQuad(sprite_c*) {}

void d3d_renderer_c::DrawScreenEffect(std::int32_t, float, std::uint32_t, std::uint32_t, std::uint32_t) {}

// ---- Statistics ------------------------------------------------------------------------------------

void d3d_renderer_c::PrintStatistics(std::ostream& _stream)
{
    string_c driver;
    string_c description;
    string_c version;
    GetAdapterInfo(driver, description, version);
    _stream << "Adapter Driver: \"" << driver.c_str() << "\"\n";
    _stream << "Adapter Description: " << description.c_str() << "\n";
    _stream << "Adapter Version: " << version.c_str() << "\n";
    stateCache.PrintCaps(_stream);
    _stream << "\n";
    // The qualified name is needed: a plain call would enter this override again without end.
    renderer_c::PrintStatistics(_stream);
}
