// The renderer's compiled programs: eight vertex program slots of two variants each and two pixel
// program slots, with the named constants and samplers through which the drawing code loads them.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

constexpr std::uint32_t kVertexProgramSlots = 8;
constexpr std::uint32_t kVertexProgramVariants = 2;
constexpr std::uint32_t kPixelProgramSlots = 2;
constexpr std::uint32_t kProgramEntries = kVertexProgramSlots * kVertexProgramVariants + kPixelProgramSlots;

// Vertex program slots. Slot 0 is the fixed-function pipeline.
enum d3d_vertex_program_e : std::uint32_t
{
    VP_FIXED_FUNCTION = 0,
    VP_PARTICLE_EMITTER = 1,
    VP_TRAIL_RIBBON = 2,
    VP_WATER = 3,
    VP_SHADOW_DIRECTIONAL = 4,
    VP_SHADOW_POINT = 5,
    VP_SHADOW_DIRECTIONAL_INFINITE = 6,
    VP_SHADOW_POINT_INFINITE = 7,
};

// Pixel program slots. Slot 0 is the fixed-function pipeline.
enum d3d_pixel_program_e : std::uint32_t
{
    PP_FIXED_FUNCTION = 0,
    PP_GLOW_BLUR = 1,
};

// The named constants (float4 registers) and samplers of one program slot, in register order.
struct d3d_program_layout_c
{
    const D3DPROGRAM_CONSTANT* constants;
    UINT constantCount;
    const D3DPROGRAM_SAMPLER* samplers;
    UINT samplerCount;
};

// The program byte code: entry slot x 2 + variant for a vertex program, 16 + slot for a pixel
// program; null where there is no program.
extern const DWORD* const kProgramTable[kProgramEntries];

// The named constants of vertex program slot _slot (both variants share them) and of pixel program
// slot _slot; an empty layout for the slots that take their registers by number and for slots out
// of range.
const d3d_program_layout_c& GetVertexProgramLayout(std::uint32_t _slot);
const d3d_program_layout_c& GetPixelProgramLayout(std::uint32_t _slot);
