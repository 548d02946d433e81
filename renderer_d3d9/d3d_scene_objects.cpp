// The draws of the special scene objects: forest, terrain, sky box, trail, particle emitter and the
// sprites. Each draws only inside the scene pass, sets its complete device state through the
// render-state cache and draws straight from the object's device geometry.
#include <bit>
#include <cmath>

#include "engine/anim_sprite.h"
#include "engine/camera.h"
#include "engine/emitter.h"
#include "engine/forest.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/sky_box.h"
#include "engine/sprite.h"
#include "engine/terrain.h"
#include "engine/texture_map.h"
#include "engine/trail.h"
#include "renderer_d3d9/d3d_geometry.h"
#include "renderer_d3d9/d3d_object_states.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/d3d_utility.h"

namespace
{
// Item flags: a trail, emitter or sprite adds itself to what is behind it; a sprite may blend by
// its texture's alpha; an animated sprite cross-fades its frames.
constexpr std::uint32_t kAdditive = SPRITE_ADDITIVE;
static_assert(kAdditive == TRAIL_ADDITIVE && kAdditive == EMITTER_ADDITIVE);
constexpr std::uint32_t kAlphaBlending = SPRITE_ALPHA_BLENDING;
constexpr std::uint32_t kFiltering = ANIM_SPRITE_FILTERING;

constexpr d3d_stage_op_c kSelectTexture = {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT};
constexpr d3d_stage_op_c kTextureTimesCurrent = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT,
                                                 D3DTA_CURRENT};
constexpr d3d_stage_op_c kSelectCurrent = {D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT, D3DTA_CURRENT};
constexpr d3d_stage_op_c kCurrentTimesDiffuse = {D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE,
                                                 D3DTA_CURRENT};
// The first frame weighted by 1 - f, the next one added weighted by f (f in the texture factor).
constexpr d3d_stage_op_c kFadeOut = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR | D3DTA_COMPLEMENT,
                                     D3DTA_CURRENT};
constexpr d3d_stage_op_c kFadeIn = {D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT};

// The four corners of a sprite quad of the "Sprite Geometry" run as a strip of two triangles.
constexpr UINT kSpriteTriangles = 2;
constexpr std::uint32_t kTopQuad = 255;

// The device texture of a map at a time; null without a map or a texture.
texture_c* MapTexture(const map_c* _map, float _time)
{
    return _map ? _map->GetTexture(_time) : nullptr;
}

// The product of the camera's view and projection matrices: the program transform of vertices
// that are already in world space.
matrix4x4_c ViewProjection(const camera_c& _camera)
{
    matrix4x4_c view;
    return MulMatrix4x4(Matrix4x3To4x4(view, _camera.GetViewMatrix()), _camera.GetProjection());
}

// The states of the ribbons and particles: two-sided, blended over the scene without depth writes,
// the map's texture modulated by the program's colour; the texture may be absent.
void SetEffectStates(d3d_renderer_c& _renderer, const null_object_c& _item, texture_c* _texture,
                     const map_c* _map, bool _clip, bool _gouraud)
{
    d3d_state_cache_c& cache = _renderer.GetStateCache();
    SetObjectStates(_renderer, _item.GetFlags(), _clip, false);
    cache.SetCullMode(D3DCULL_NONE);
    cache.SetAlphaTest(true, 0.01f);
    cache.SetBlendState(true, D3DBLEND_SRCALPHA,
                        (_item.GetFlags() & kAdditive) ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    cache.SetShadeMode(_gouraud);
    d3d_stage_setup_c& stages = cache.GetStageSetup();
    stages.Setup(0, kTextureTimesCurrent, kTextureTimesCurrent, _texture, -1, nullptr, 0.0f);
    stages.Reset(1);
    if (_texture && _map)
        SetMapSampler(_renderer, 0, *_map, *_texture);
}

// The sprite states shared by both sprite draws (world matrix, culling, blending, alpha test,
// depth writes, the "Sprite Geometry"); false, with nothing set, for a sprite that is wholly
// transparent (or whose transparency is not a number).
bool SetSpriteStates(d3d_renderer_c& _renderer, const sprite_c& _sprite, bool _clip,
                     const texture_c& _texture, float& _opacity)
{
    _opacity = 1.0f - _sprite.GetEffectiveTransparency();
    const auto* geometry = static_cast<const d3d_geometry_c*>(_renderer.GetSpriteGeometry());
    if (!(_opacity > 0.0f) || !geometry)
        return false;

    const std::uint32_t flags = _sprite.GetFlags();
    const bool textureAlpha = _texture.HasAlpha();
    const bool alphaBlending = _opacity < 1.0f || (textureAlpha && (flags & kAlphaBlending));
    const bool additive = (flags & kAdditive) != 0;
    const bool blended = alphaBlending || additive;

    d3d_state_cache_c& cache = _renderer.GetStateCache();
    cache.SetWorldMatrix(0, _sprite.GetBillboardMatrix());
    SetObjectStates(_renderer, flags, _clip, !blended, _opacity < 1.0f);
    cache.SetCullMode(D3DCULL_NONE);
    cache.SetBlendState(blended, alphaBlending ? D3DBLEND_SRCALPHA : D3DBLEND_ONE,
                        additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    const float threshold = _sprite.GetAlphaThreshold();
    cache.SetAlphaTest(textureAlpha && threshold > 0.0f, threshold);
    cache.SetShadeMode(false);
    cache.SetStreams(geometry, nullptr);
    cache.SetVertexProgram(VP_FIXED_FUNCTION, geometry->GetFormat(), vertex_format_c(), false, 0, 0);
    return true;
}

// Draws the quad of the "Sprite Geometry" whose number is the opacity x 255, so that its vertex
// alpha carries the opacity; an opacity of 1 or more draws the last quad, never one beyond it.
void DrawOpacityQuad(d3d_renderer_c& _renderer, float _opacity)
{
    std::uint32_t quad = kTopQuad;
    if (_opacity < 1.0f)
        quad = static_cast<std::uint32_t>(_opacity * 255.0f);
    _renderer.GetDevice()->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4 * quad, kSpriteTriangles);
}

// One texture on the sprite's quad: taken as it is for an opaque sprite, else times the vertex
// colour, whose alpha is the opacity.
void DrawPlainSprite(d3d_renderer_c& _renderer, const sprite_c& _sprite, bool _clip, const map_c& _map,
                     texture_c& _texture)
{
    float opacity;
    if (!SetSpriteStates(_renderer, _sprite, _clip, _texture, opacity))
        return;
    d3d_state_cache_c& cache = _renderer.GetStateCache();
    const bool opaque = opacity >= 1.0f;
    const d3d_stage_op_c& op = opaque ? kSelectTexture : kTextureTimesCurrent;
    cache.GetStageSetup().Setup(0, op, op, &_texture, -1, nullptr, 0.0f);
    cache.GetStageSetup().Reset(1);
    SetMapSampler(_renderer, 0, _map, _texture);
    DrawOpacityQuad(_renderer, opacity);
}

// Whether the vertex program of the slot was made for this device.
bool HasProgram(const d3d_state_cache_c& _cache, std::uint32_t _slot)
{
    return _cache.GetVertexProgram(_slot, 0) || _cache.GetVertexProgram(_slot, 1);
}
} // namespace

void d3d_renderer_c::DrawForest(forest_c* _forest, bool _clip)
{
    if (!scenePassOpen || !_forest)
        return;
    const map_c* map = _forest->GetMap();
    texture_c* texture = MapTexture(map, _forest->GetTime());

    stateCache.SetWorldMatrix(0, _forest->GetBoxMatrix());
    SetObjectStates(*this, _forest->GetFlags(), _clip, true);
    stateCache.SetCullMode(D3DCULL_NONE);
    stateCache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
    stateCache.SetAlphaTest(texture && texture->HasAlpha(), 0.5f);
    stateCache.SetShadeMode(true);
    d3d_stage_setup_c& stages = stateCache.GetStageSetup();
    // The alpha is the texture's alone: the planter packs the trees' colours without alpha (0),
    // and a product with it would fail every pixel of the alpha test.
    stages.Setup(0, kSelectTexture, kSelectTexture, texture, -1, nullptr, 0.0f);
    stages.Reset(1);
    if (texture)
        SetMapSampler(*this, 0, *map, *texture);

    // A large forest keeps its trees in several meshes of one format.
    for (const mesh_c* mesh = _forest->GetMeshes().GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
    {
        const d3d_geometry_c* geometry = DeviceGeometry(mesh);
        if (!geometry)
            continue;
        stateCache.SetStreams(geometry, nullptr);
        stateCache.SetVertexProgram(VP_FIXED_FUNCTION, geometry->GetFormat(), vertex_format_c(), false, 0, 0);
        geometry->Draw(0, 0);
    }
}

void d3d_renderer_c::DrawTerrain(terrain_c* _terrain, bool _clip)
{
    if (!scenePassOpen || !_terrain)
        return;
    const d3d_geometry_c* geometry = DeviceGeometry(_terrain->GetMesh());
    if (!geometry)
        return;
    const float time = _terrain->GetTime();
    const map_c* colourMap = _terrain->GetColourMap(0);
    const map_c* detailMap = _terrain->GetColourMap(1);
    texture_c* colour = MapTexture(colourMap, time);
    texture_c* detail = MapTexture(detailMap, time);

    stateCache.SetWorldMatrix(0, _terrain->GetBoxMatrix());
    SetObjectStates(*this, _terrain->GetFlags(), _clip, true);
    stateCache.SetCullMode(D3DCULL_CCW);
    stateCache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
    stateCache.SetAlphaTest(false, 0.0f);
    stateCache.SetShadeMode(false);

    d3d_stage_setup_c& stages = stateCache.GetStageSetup();
    stages.Setup(0, kSelectTexture, kSelectTexture, colour, -1,
                 colourMap ? colourMap->GetTextureMatrix() : nullptr, 0.0f);
    if (colour)
        SetMapSampler(*this, 0, *colourMap, *colour);
    std::uint32_t used = 1;
    const D3DCAPS9& caps = stateCache.GetCaps().GetCaps();
    if (detail && caps.MaxTextureBlendStages >= 2 && caps.MaxSimultaneousTextures >= 2)
    {
        // The camera-space position taken back into the terrain's own space keeps the detail map
        // fixed to the ground however the camera moves.
        matrix4x3_c transform;
        transform.SetInverse(_terrain->GetBoxMatrix());
        if (const matrix4x3_c* own = detailMap->GetTextureMatrix())
            transform *= *own;
        stages.Setup(1, kTextureTimesCurrent, kSelectCurrent, detail,
                     static_cast<std::int32_t>(D3DTSS_TCI_CAMERASPACEPOSITION | 1), &transform, 0.0f);
        SetMapSampler(*this, 1, *detailMap, *detail);
        used = 2;
    }
    stages.Reset(used);

    stateCache.SetStreams(geometry, nullptr);
    stateCache.SetVertexProgram(VP_FIXED_FUNCTION, geometry->GetFormat(), vertex_format_c(), false, 0, 0);
    geometry->Draw(0, 0);
}

void d3d_renderer_c::DrawSkyBox(sky_box_c* _sky_box, bool _clip)
{
    if (!scenePassOpen || !_sky_box)
        return;
    const d3d_geometry_c* geometry = DeviceGeometry(_sky_box->GetMesh());
    if (!geometry)
        return;

    stateCache.SetWorldMatrix(0, _sky_box->GetBoxMatrix());
    // The sky never hides anything.
    SetObjectStates(*this, _sky_box->GetFlags(), _clip, false);
    stateCache.SetCullMode(D3DCULL_CCW);
    stateCache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
    stateCache.SetAlphaTest(false, 0.0f);
    stateCache.SetShadeMode(false);
    stateCache.SetStreams(geometry, nullptr);
    stateCache.SetVertexProgram(VP_FIXED_FUNCTION, geometry->GetFormat(), vertex_format_c(), false, 0, 0);

    d3d_stage_setup_c& stages = stateCache.GetStageSetup();
    for (std::uint32_t face = 0; face < sky_box_c::face_count; ++face)
    {
        const map_c* map = _sky_box->GetFaceMap(face);
        texture_c* texture = MapTexture(map, _sky_box->GetTime());
        if (!texture)
            continue;
        stages.Setup(0, kSelectTexture, kSelectTexture, texture, -1, map->GetTextureMatrix(), 0.0f);
        stages.Reset(1);
        SetMapSampler(*this, 0, *map, *texture);
        geometry->Draw(face, 0);
    }
}

void d3d_renderer_c::DrawTrail(trail_c* _trail, float _time, bool _clip)
{
    if (!scenePassOpen || !_trail || !sceneCamera || !HasProgram(stateCache, VP_TRAIL_RIBBON))
        return;
    const d3d_geometry_c* geometry = DeviceGeometry(_trail->GetMesh());
    if (!geometry)
        return;
    const map_c* map = _trail->GetMap();
    SetEffectStates(*this, *_trail, MapTexture(map, _time), map, _clip, true);

    stateCache.SetStreams(geometry, nullptr);
    stateCache.SetVertexProgram(VP_TRAIL_RIBBON, geometry->GetFormat(), vertex_format_c(), false, 0, 0);
    stateCache.SetVertexConstantMatrix(0, ViewProjection(*sceneCamera));
    // The program fades each cross-section over the lifetime since its drop time.
    stateCache.SetVertexConstant(8, vector4_c{_time, 1.0f / _trail->GetLifetime(), 0.0f, 0.0f});
    vector3_c a;
    vector3_c b;
    _trail->GetHeadEdges(a, b);
    stateCache.SetVertexConstant(9, a);
    stateCache.SetVertexConstant(10, b);
    SetProgramFog(*this, _trail->GetFlags());
    geometry->Draw(0, 0);
}

void d3d_renderer_c::DrawEmitter(emitter_c* _emitter, float _time, bool _clip)
{
    if (!scenePassOpen || !_emitter || !sceneCamera || !HasProgram(stateCache, VP_PARTICLE_EMITTER))
        return;
    const d3d_geometry_c* geometry = DeviceGeometry(_emitter->GetMesh());
    if (!geometry)
        return;
    const map_c* map = _emitter->GetMap();
    SetEffectStates(*this, *_emitter, MapTexture(map, _time), map, _clip, false);

    stateCache.SetStreams(geometry, nullptr);
    stateCache.SetVertexProgram(VP_PARTICLE_EMITTER, geometry->GetFormat(), vertex_format_c(), false, 0, 0);
    stateCache.SetVertexConstantMatrix(0, ViewProjection(*sceneCamera));
    stateCache.SetVertexConstant(8, _time);
    vector3_c halfGravity;
    stateCache.SetVertexConstant(9, ScaleVector3(halfGravity, _emitter->GetGravity(), 0.5f), 0.0f);
    stateCache.SetVertexConstant(10, _emitter->GetColorStart());
    const float sizeStart = _emitter->GetSizeStart();
    stateCache.SetVertexConstant(11, vector2_c{sizeStart, _emitter->GetSizeEnd() - sizeStart});
    // A square opened in clip space faces the screen: its corners move by the projection's scales.
    const matrix4x4_c& projection = sceneCamera->GetProjection();
    stateCache.SetVertexConstant(12, vector4_c{projection[0][0], projection[1][1], 0.0f, 0.0f});
    vector3_c colourChange;
    stateCache.SetVertexConstant(
        13, SubtractVector3(colourChange, _emitter->GetColorEnd(), _emitter->GetColorStart()), 0.0f);
    SetProgramFog(*this, _emitter->GetFlags());
    geometry->Draw(0, 0);
}

void d3d_renderer_c::DrawSprite(sprite_c* _sprite, bool _flag)
{
    if (!scenePassOpen || meshPending || !_sprite)
        return;
    const map_c* map = _sprite->GetMap();
    const auto* animated = dynamic_cast<const anim_sprite_c*>(_sprite);
    if (texture_c* texture = MapTexture(map, animated ? animated->GetFrameTime() : 0.0f))
        DrawPlainSprite(*this, *_sprite, _flag, *map, *texture);
}

void d3d_renderer_c::DrawBlendedSprite(sprite_c* _sprite, std::uint32_t _first, std::uint32_t _second)
{
    if (!scenePassOpen || meshPending || !_sprite)
        return;
    // The words are the frame position (the bits of a float) and the clip flag.
    const float position = std::bit_cast<float>(_first);
    const bool clip = _second != 0;
    const map_c* map = _sprite->GetMap();
    texture_c* texture = MapTexture(map, position);
    if (!texture)
        return;
    texture_c* next = MapTexture(map, position + 1.0f);
    const bool translucent = _sprite->GetEffectiveTransparency() > 0.0f;
    // A translucent sprite takes a third stage for its vertex alpha.
    const D3DCAPS9& caps = stateCache.GetCaps().GetCaps();
    if (!(_sprite->GetFlags() & kFiltering) || !next || !std::isfinite(position) ||
        caps.MaxTextureBlendStages < (translucent ? 3u : 2u) || caps.MaxSimultaneousTextures < 2)
    {
        DrawPlainSprite(*this, *_sprite, clip, *map, *texture);
        return;
    }

    float opacity;
    if (!SetSpriteStates(*this, *_sprite, clip, *texture, opacity))
        return;
    const float f = position - std::floor(position);
    const bool opaque = opacity >= 1.0f;
    d3d_stage_setup_c& stages = stateCache.GetStageSetup();
    stages.SetTextureFactor({f, f, f}, f);
    stages.Setup(0, kFadeOut, kFadeOut, texture, 0, nullptr, 0.0f);
    stages.Setup(1, kFadeIn, kFadeIn, next, 0, nullptr, 0.0f);
    if (!opaque)
        stages.Setup(2, kSelectCurrent, kCurrentTimesDiffuse, nullptr, -1, nullptr, 0.0f);
    stages.Reset(opaque ? 2 : 3);
    SetMapSampler(*this, 0, *map, *texture);
    SetMapSampler(*this, 1, *map, *next);
    DrawOpacityQuad(*this, opacity);
}
