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
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr, // pixel: fixed function
    nullptr, // glow blur
};

const d3d_program_layout_c& GetVertexProgramLayout(std::uint32_t _slot)
{
    return _slot < kVertexProgramSlots ? kVertexLayouts[_slot] : kNoLayout;
}

const d3d_program_layout_c& GetPixelProgramLayout(std::uint32_t _slot)
{
    return _slot < kPixelProgramSlots ? kPixelLayouts[_slot] : kNoLayout;
}
