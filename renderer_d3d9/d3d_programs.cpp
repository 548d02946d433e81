#include "renderer_d3d9/d3d_programs.h"

namespace
{
constexpr D3DPROGRAM_CONSTANT kWaterConstants[] = {
    {"transformation", 0, 4},     {"orientation", 4, 3},        {"waves_dir_x", 7, 1}, {"waves_dir_z", 8, 1},
    {"waves_offset", 9, 1},       {"waves_amp", 10, 1},         {"waves_freq", 11, 1}, {"camera_pos", 12, 1},
    {"inv_caustic_scale", 13, 1}, {"caustic_intensity", 14, 1},
};
constexpr D3DPROGRAM_CONSTANT kShadowDirectionalConstants[] = {
    {"transform", 0, 4}, {"lt_dir", 4, 1}, {"depth", 5, 1}};
constexpr D3DPROGRAM_CONSTANT kShadowPointConstants[] = {
    {"transform", 0, 4}, {"lt_pos", 4, 1}, {"depth", 5, 1}};
constexpr D3DPROGRAM_CONSTANT kShadowDirectionalInfiniteConstants[] = {{"transform", 0, 4}, {"lt_dir", 4, 1}};
constexpr D3DPROGRAM_CONSTANT kShadowPointInfiniteConstants[] = {{"transform", 0, 4}, {"lt_pos", 4, 1}};
constexpr D3DPROGRAM_CONSTANT kGlowBlurConstants[] = {{"weight", 0, 8}, {"delta", 8, 7}};
constexpr D3DPROGRAM_SAMPLER kGlowBlurSamplers[] = {{"image", 0}};

template <std::size_t N> constexpr d3d_program_layout_c Layout(const D3DPROGRAM_CONSTANT (&_constants)[N])
{
    return {_constants, N, nullptr, 0};
}

constexpr d3d_program_layout_c kNoLayout = {nullptr, 0, nullptr, 0};

constexpr d3d_program_layout_c kVertexLayouts[kVertexProgramSlots] = {
    kNoLayout,
    kNoLayout,
    kNoLayout,
    Layout(kWaterConstants),
    Layout(kShadowDirectionalConstants),
    Layout(kShadowPointConstants),
    Layout(kShadowDirectionalInfiniteConstants),
    Layout(kShadowPointInfiniteConstants),
};

constexpr d3d_program_layout_c kPixelLayouts[kPixelProgramSlots] = {
    kNoLayout,
    {kGlowBlurConstants, 2, kGlowBlurSamplers, 1},
};

// ---- Shadow volumes ----
//
// A shadow volume is the caster's triangles, each with its own corners carrying the face normal,
// and a quad of zero area along every shared edge. The corners of a face turned away from the light
// move away from it, so the edge quads open up along the silhouette into the volume's sides; the
// faces towards the light stay as the near cap, the turned ones become the far cap. Registers:
// c0-c3 the columns of world x view x projection, c4 the light's direction or position in the
// volume's space, c5.x the extrusion depth. A corner extruded to infinity is the point at infinity
// in the direction of extrusion (w = 0). Every corner lies a hair deeper than the surface it came
// from, so a cap never fights the caster's own faces for the depth test: the caster's lit faces
// stay outside its shadow.

constexpr const char* kShadowDirectionalSource = R"(#version 330 core
in vec3 position;
in vec3 normal;
uniform vec4 c[6];
void main()
{
    vec3 moved = position;
    if (dot(normal, c[4].xyz) > 0.0)
        moved += c[4].xyz * c[5].x;
    vec4 p = vec4(moved, 1.0);
    gl_Position = vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));
    gl_Position.z += 3.8e-6 * gl_Position.w;
}
)";

constexpr const char* kShadowPointSource = R"(#version 330 core
in vec3 position;
in vec3 normal;
uniform vec4 c[6];
void main()
{
    vec3 away = position - c[4].xyz;
    vec3 moved = position;
    if (dot(normal, away) > 0.0)
        moved += normalize(away) * c[5].x;
    vec4 p = vec4(moved, 1.0);
    gl_Position = vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));
    gl_Position.z += 3.8e-6 * gl_Position.w;
}
)";

constexpr const char* kShadowDirectionalInfiniteSource = R"(#version 330 core
in vec3 position;
in vec3 normal;
uniform vec4 c[5];
void main()
{
    vec4 p = dot(normal, c[4].xyz) > 0.0 ? vec4(c[4].xyz, 0.0) : vec4(position, 1.0);
    gl_Position = vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));
    gl_Position.z += 3.8e-6 * gl_Position.w;
}
)";

constexpr const char* kShadowPointInfiniteSource = R"(#version 330 core
in vec3 position;
in vec3 normal;
uniform vec4 c[5];
void main()
{
    vec3 away = position - c[4].xyz;
    vec4 p = dot(normal, away) > 0.0 ? vec4(away, 0.0) : vec4(position, 1.0);
    gl_Position = vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));
    gl_Position.z += 3.8e-6 * gl_Position.w;
}
)";

template <std::size_t N>
constexpr D3DPROGRAM_DESC VertexProgram(const char* _source, const D3DPROGRAM_CONSTANT (&_constants)[N])
{
    return {D3DVS_VERSION(1, 1), _source, _constants, N, nullptr, 0};
}

constexpr D3DPROGRAM_DESC kShadowDirectionalProgram =
    VertexProgram(kShadowDirectionalSource, kShadowDirectionalConstants);
constexpr D3DPROGRAM_DESC kShadowPointProgram = VertexProgram(kShadowPointSource, kShadowPointConstants);
constexpr D3DPROGRAM_DESC kShadowDirectionalInfiniteProgram =
    VertexProgram(kShadowDirectionalInfiniteSource, kShadowDirectionalInfiniteConstants);
constexpr D3DPROGRAM_DESC kShadowPointInfiniteProgram =
    VertexProgram(kShadowPointInfiniteSource, kShadowPointInfiniteConstants);

// ---- Glow blur ----
//
// One pass of the separable blur: the image at the pixel's coordinate and at plus and minus each of
// the seven offsets, weighted. Registers: pc0-pc7 the weights of the taps 0 to 7 (alpha weight 0),
// pc8-pc14 the offsets of the taps 1 to 7. The four coordinate sets of the blur quad all carry the
// pixel's coordinate; the first is read.

constexpr const char* kGlowBlurSource = R"(#version 330 core
in vec4 oT0;
uniform vec4 pc[15];
uniform sampler2D image;
layout(location = 0) out vec4 oC0;
void main()
{
    vec2 uv = oT0.xy;
    vec4 sum = texture(image, uv) * pc[0];
    for (int k = 1; k < 8; ++k)
        sum += (texture(image, uv + pc[7 + k].xy) + texture(image, uv - pc[7 + k].xy)) * pc[k];
    oC0 = sum;
}
)";

constexpr D3DPROGRAM_DESC kGlowBlurProgram = {
    D3DPS_VERSION(2, 0), kGlowBlurSource, kGlowBlurConstants, 2, kGlowBlurSamplers, 1};
} // namespace

// The scene objects' programs (d3d_scene_programs.cpp).
extern const D3DPROGRAM_DESC kEmitterProgram;
extern const D3DPROGRAM_DESC kTrailProgram;
extern const D3DPROGRAM_DESC kWaterProgram11;
extern const D3DPROGRAM_DESC kWaterProgram20;

// Entry slot x 2 + variant; null where there is no program.
const DWORD* const kProgramTable[kProgramEntries] = {
    nullptr,
    nullptr, // fixed function
    &kEmitterProgram.Version,
    nullptr, // particle emitter
    &kTrailProgram.Version,
    nullptr, // trail ribbon
    &kWaterProgram11.Version,
    &kWaterProgram20.Version, // water
    &kShadowDirectionalProgram.Version,
    nullptr,
    &kShadowPointProgram.Version,
    nullptr,
    &kShadowDirectionalInfiniteProgram.Version,
    nullptr,
    &kShadowPointInfiniteProgram.Version,
    nullptr,
    nullptr,                   // pixel: fixed function
    &kGlowBlurProgram.Version, // glow blur
};

const d3d_program_layout_c& GetVertexProgramLayout(std::uint32_t _slot)
{
    return _slot < kVertexProgramSlots ? kVertexLayouts[_slot] : kNoLayout;
}

const d3d_program_layout_c& GetPixelProgramLayout(std::uint32_t _slot)
{
    return _slot < kPixelProgramSlots ? kPixelLayouts[_slot] : kNoLayout;
}
