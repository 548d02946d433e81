// The passes over the whole viewport outside the scene pass: the glow blur, the viewport clear, the
// background and foreground images, the colour fill and the wipe. Each sets its complete state
// through the render-state cache and draws one or two screen quads.
#include <cmath>
#include <cstring>

#include "engine/texture_map.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
constexpr std::uint32_t kBlurTaps = 8;
constexpr float kAlphaReference = 0.01f;

const vertex_format_c kColourFormat(false, 0, 0, false, true, 0);
const vertex_format_c kTexturedFormat(false, 0, 0, false, true, 1);
const vertex_format_c kBlurFormat(false, 0, 0, false, false, 4);

// The state every pass here starts from: the back buffer with every channel, the viewport, no
// culling, clipping, depth, stencil, shading extras, streams or programs, pre-transformed vertices
// of the given format.
void SetScreenPassStates(d3d_state_cache_c& _cache, std::uint32_t _x, std::uint32_t _y, std::uint32_t _width,
                         std::uint32_t _height, const vertex_format_c& _format)
{
    d3d_target_setup_c& targets = _cache.GetTargetSetup();
    targets.Setup(0, true, true, true, true, nullptr);
    targets.Reset(1);
    _cache.SetViewport(_x, _y, _width, _height);
    _cache.SetNormalizeNormals(false);
    _cache.SetCullMode(D3DCULL_NONE);
    _cache.SetClipping(false);
    _cache.SetFillMode(D3DFILL_SOLID);
    _cache.SetDepthState(false, false, D3DCMP_LESS);
    _cache.SetStencilState(false, 0, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                           false, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
    _cache.SetShadeMode(false);
    _cache.SetSpecular(false);
    _cache.SetFog(false, D3DFOG_LINEAR, {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 1.0f);
    _cache.GetLightCache().SetLighting(false);
    _cache.SetStreams(nullptr, nullptr);
    _cache.SetVertexProgram(VP_FIXED_FUNCTION, _format, vertex_format_c(), false, 0, 0);
    _cache.SetPixelShader(PP_FIXED_FUNCTION);
}

// The blend factors of the fill and the images: modulate multiplies the picture, additive adds to
// it, an alpha below 1 mixes over it.
void SetImageBlend(d3d_state_cache_c& _cache, bool _wanted, bool _additive, bool _modulate, bool _translucent)
{
    const DWORD source = _modulate ? D3DBLEND_DESTCOLOR : _translucent ? D3DBLEND_SRCALPHA : D3DBLEND_ONE;
    const DWORD destination = _additive ? D3DBLEND_ONE : _translucent ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO;
    _cache.SetBlendState(_wanted, source, destination);
}

// Stage 0 with the map's texture, colour and alpha from texture and diffuse, the coordinates
// through the map's texture matrix; the further stages off.
void SetImageStage(d3d_state_cache_c& _cache, const map_c& _map, texture_c* _texture)
{
    const d3d_stage_op_c modulate = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT};
    d3d_stage_setup_c& stages = _cache.GetStageSetup();
    stages.Setup(0, modulate, modulate, _texture, 0, _map.GetTextureMatrix(), 0.0f);
    stages.Reset(1);
    _cache.GetSamplerSetup().Setup(0, !_map.GetFiltering(), false, !_map.GetWrap());
}

// The register of a named constant of the blur program.
std::uint32_t BlurRegister(const char* _name)
{
    const d3d_program_layout_c& layout = GetPixelProgramLayout(PP_GLOW_BLUR);
    for (UINT i = 0; i < layout.constantCount; ++i)
        if (std::strcmp(layout.constants[i].Name, _name) == 0)
            return layout.constants[i].RegisterIndex;
    return 0;
}

// The sampler through which the blur program reads its image.
std::uint32_t BlurSampler(const d3d_state_cache_c& _cache)
{
    const LPCSTR* names = _cache.GetPixelSamplers(PP_GLOW_BLUR);
    for (std::uint32_t i = 0; names && i < _cache.GetPixelSamplerCount(PP_GLOW_BLUR); ++i)
        if (names[i] && std::strcmp(names[i], "image") == 0)
            return i;
    return 0;
}

// The four coordinate sets of a blur quad, all mapping the quad onto the same source rectangle.
void BlurCoordinates(vector2_c (&_uv)[8], float _left, float _top, float _right, float _bottom)
{
    for (std::uint32_t set = 0; set < 4; ++set)
    {
        _uv[2 * set] = {_left, _top};
        _uv[2 * set + 1] = {_right, _bottom};
    }
}
} // namespace

void d3d_renderer_c::GetBlurWeights(float _intensity, float _weights[8])
{
    double sum = 0.0;
    for (int k = -7; k <= 7; ++k)
        sum += std::exp(-double(k * k) / 18.0);
    for (int k = 0; k < int(kBlurTaps); ++k)
        _weights[k] = static_cast<float>(std::exp(-double(k * k) / 18.0) * double(_intensity) / sum);
}

void d3d_renderer_c::BlurGlow(float _strength)
{
    if (!frameOpen || scenePassOpen || !device || !glowBuffers[0] || !glowBuffers[1] || !(_strength > 0.0f))
        return;
    // A viewport narrower or lower than 8 pixels has no pixel in the small buffer to blur into.
    const std::uint32_t small_width = viewportPixelWidth / 8;
    const std::uint32_t small_height = viewportPixelHeight / 8;
    if (small_width == 0 || small_height == 0)
        return;
    // Nothing drawn into the full buffer since its clear: the blur of black adds nothing.
    if (glowCleared && stateCache.GetTargetSetup().IsWatchedUntouched())
        return;
    const std::uint32_t small_x = viewportPixelX / 8;
    const std::uint32_t small_y = viewportPixelY / 8;

    float weights[kBlurTaps];
    GetBlurWeights(_strength, weights);
    const float tx = 1.0f / static_cast<float>(small_width);
    const float ty = 1.0f / static_cast<float>(small_height);
    const std::uint32_t weight_register = BlurRegister("weight");
    const std::uint32_t delta_register = BlurRegister("delta");
    const std::uint32_t sampler = BlurSampler(stateCache);

    SetScreenPassStates(stateCache, small_x, small_y, small_width, small_height, kBlurFormat);
    stateCache.SetAlphaTest(false, kAlphaReference);
    stateCache.GetMaterialCache().SetColorVertex(false);

    // First pass: across, from the full buffer into the small one, one tap for every 8 pixels.
    d3d_target_setup_c& targets = stateCache.GetTargetSetup();
    targets.Setup(0, true, true, true, true, glowBuffers[1]);
    targets.Reset(1);
    stateCache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
    const d3d_stage_op_c select = {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT};
    d3d_stage_setup_c& stages = stateCache.GetStageSetup();
    stages.Setup(0, select, select, glowBuffers[0], 0, nullptr, 0.0f);
    stages.Reset(1);
    stateCache.GetSamplerSetup().Setup(sampler, true, false, true);
    stateCache.SetPixelShader(PP_GLOW_BLUR);
    for (std::uint32_t k = 0; k < kBlurTaps; ++k)
        stateCache.SetPixelConstant(weight_register + k, vector4_c{weights[k], weights[k], weights[k], 0.0f});
    for (std::uint32_t k = 1; k < kBlurTaps; ++k)
        stateCache.SetPixelConstant(delta_register + k - 1, vector4_c{float(k) * tx, 0.0f, 0.0f, 0.0f});
    // Small pixel i samples the full buffer's pixel 8 i + 4 of the viewport: half a texel in, so that
    // no sample falls on a texel's edge.
    const float full_width = static_cast<float>(glowBuffers[0]->GetWidth());
    const float full_height = static_cast<float>(glowBuffers[0]->GetHeight());
    vector2_c uv[8];
    BlurCoordinates(uv, (float(viewportPixelX) + 0.5f) / full_width,
                    (float(viewportPixelY) + 0.5f) / full_height,
                    (float(viewportPixelX + 8 * small_width) + 0.5f) / full_width,
                    (float(viewportPixelY + 8 * small_height) + 0.5f) / full_height);
    DrawBlurQuad(std::int32_t(small_x), std::int32_t(small_y), std::int32_t(small_x + small_width),
                 std::int32_t(small_y + small_height), uv);

    // Second pass: down, from the small buffer filtered onto the picture, added to it.
    targets.Setup(0, true, true, true, true, nullptr);
    targets.Reset(1);
    stateCache.SetViewport(viewportPixelX, viewportPixelY, viewportPixelWidth, viewportPixelHeight);
    stateCache.SetBlendState(true, D3DBLEND_ONE, D3DBLEND_ONE);
    stages.Setup(0, select, select, glowBuffers[1], 0, nullptr, 0.0f);
    stateCache.GetSamplerSetup().Setup(sampler, false, false, true);
    for (std::uint32_t k = 1; k < kBlurTaps; ++k)
        stateCache.SetPixelConstant(delta_register + k - 1, vector4_c{0.0f, float(k) * ty, 0.0f, 0.0f});
    const float small_buffer_width = static_cast<float>(glowBuffers[1]->GetWidth());
    const float small_buffer_height = static_cast<float>(glowBuffers[1]->GetHeight());
    BlurCoordinates(uv, float(small_x) / small_buffer_width, float(small_y) / small_buffer_height,
                    float(small_x + small_width) / small_buffer_width,
                    float(small_y + small_height) / small_buffer_height);
    DrawBlurQuad(std::int32_t(viewportPixelX), std::int32_t(viewportPixelY),
                 std::int32_t(viewportPixelX + viewportPixelWidth),
                 std::int32_t(viewportPixelY + viewportPixelHeight), uv);
}

void d3d_renderer_c::ClearViewport(const vector3_c& _colour, std::uint32_t _stencil, bool _target,
                                   bool _depth, bool _stencil_buffer)
{
    if (!frameOpen || scenePassOpen || !device)
        return;
    const bool stencil = _stencil_buffer && settings.Has(d3d_settings_c::kStencil);
    if (!_target && !_depth && !stencil)
        return;
    SetScreenPassStates(stateCache, viewportPixelX, viewportPixelY, viewportPixelWidth, viewportPixelHeight,
                        kColourFormat);
    if (_target)
    {
        stateCache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
    }
    else if (stateCache.GetCaps().GetCaps().PrimitiveMiscCaps & D3DPMISCCAPS_COLORWRITEENABLE)
    {
        stateCache.GetTargetSetup().Setup(0, false, false, false, false, nullptr);
        stateCache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
    }
    else
    {
        // Without colour-write masks the colours stay by blending: nothing of the quad, all of the
        // picture.
        stateCache.SetBlendState(true, D3DBLEND_ZERO, D3DBLEND_ONE);
    }
    stateCache.SetDepthState(_depth, _depth, D3DCMP_ALWAYS);
    stateCache.SetStencilState(stencil, _stencil, D3DCMP_ALWAYS, D3DSTENCILOP_REPLACE, D3DSTENCILOP_REPLACE,
                               D3DSTENCILOP_REPLACE, false, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
    stateCache.SetAlphaTest(false, kAlphaReference);
    stateCache.GetMaterialCache().SetColorVertex(true);
    stateCache.GetStageSetup().Reset(0);
    std::uint32_t colour;
    PackColorRgba(colour, _colour, 1.0f);
    DrawColorQuad(std::int32_t(viewportPixelX), std::int32_t(viewportPixelY),
                  std::int32_t(viewportPixelX + viewportPixelWidth),
                  std::int32_t(viewportPixelY + viewportPixelHeight), colour);
}

void d3d_renderer_c::FadeViewport(const vector3_c& _colour, float _level, bool _first, bool _second)
{
    FillViewport(_colour, _level, _first, _second);
}

void d3d_renderer_c::FillViewport(const vector3_c& _colour, float _transparency, bool _additive,
                                  bool _modulate)
{
    if (!frameOpen || scenePassOpen || !device || !(_transparency < 1.0f))
        return;
    const float alpha = 1.0f - _transparency;
    const bool translucent = alpha < 1.0f;
    SetScreenPassStates(stateCache, viewportPixelX, viewportPixelY, viewportPixelWidth, viewportPixelHeight,
                        kColourFormat);
    SetImageBlend(stateCache, _additive || _modulate || translucent, _additive, _modulate, translucent);
    stateCache.SetAlphaTest(false, kAlphaReference);
    stateCache.GetMaterialCache().SetColorVertex(true);
    stateCache.GetStageSetup().Reset(0);
    std::uint32_t colour;
    PackColorRgba(colour, _colour, alpha);
    DrawColorQuad(std::int32_t(viewportPixelX), std::int32_t(viewportPixelY),
                  std::int32_t(viewportPixelX + viewportPixelWidth),
                  std::int32_t(viewportPixelY + viewportPixelHeight), colour);
}

void d3d_renderer_c::DrawBackground(map_c* _map, float _value, bool _first, bool _second)
{
    if (!frameOpen || scenePassOpen || !device || !_map || !(_value < 1.0f))
        return;
    // A map without an image has nothing to show.
    texture_c* texture = _map->GetTexture(GetMapTime());
    if (!texture)
        return;
    const bool texture_alpha = texture->HasAlpha();
    const float alpha = 1.0f - _value;
    const bool translucent = alpha < 1.0f;
    SetScreenPassStates(stateCache, viewportPixelX, viewportPixelY, viewportPixelWidth, viewportPixelHeight,
                        kTexturedFormat);
    SetImageBlend(stateCache, translucent || texture_alpha || _first || _second, _first, _second,
                  translucent || texture_alpha);
    stateCache.SetAlphaTest(texture_alpha, kAlphaReference);
    stateCache.GetMaterialCache().SetColorVertex(true);
    SetImageStage(stateCache, *_map, texture);
    DrawImageQuad(alpha);
}

void d3d_renderer_c::DrawWipe(map_c* _map, float _progress, bool _additive, bool _modulate)
{
    if (!frameOpen || scenePassOpen || !device || !_map || !(_progress > 0.0f))
        return;
    texture_c* texture = _map->GetTexture(GetMapTime());
    if (!texture)
        return;
    SetScreenPassStates(stateCache, viewportPixelX, viewportPixelY, viewportPixelWidth, viewportPixelHeight,
                        kTexturedFormat);
    stateCache.SetBlendState(_additive || _modulate, _modulate ? D3DBLEND_DESTCOLOR : D3DBLEND_ONE,
                             _additive ? D3DBLEND_ONE : D3DBLEND_ZERO);
    // The texels whose alpha exceeds what is still to come show.
    stateCache.SetAlphaTest(true, 1.0f - _progress);
    stateCache.GetMaterialCache().SetColorVertex(true);
    SetImageStage(stateCache, *_map, texture);
    DrawImageQuad(1.0f);
}

void d3d_renderer_c::DrawImageQuad(float _alpha)
{
    std::uint32_t colour;
    PackColorRgba(colour, {1.0f, 1.0f, 1.0f}, _alpha);
    const vector2_c uv[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    DrawTexturedQuad(std::int32_t(viewportPixelX), std::int32_t(viewportPixelY),
                     std::int32_t(viewportPixelX + viewportPixelWidth),
                     std::int32_t(viewportPixelY + viewportPixelHeight), colour, uv);
}
