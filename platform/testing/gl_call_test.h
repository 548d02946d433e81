// Test access: the OpenGL calls of the draw path, counted. Linking this in puts a counter in front
// of each of the functions below for the whole program (each then calls OpenGL's own), so tests and
// benchmarks can tell what the OpenGL device asks of OpenGL for a draw.
//
// Counted: state switches (glEnable, glDisable, depth, stencil, blend, colour masks, culling, fill,
// offset, point size, viewport, depth range, scissor), vertex input (vertex arrays, attribute
// arrays and pointers, buffer bindings and data), programs (glUseProgram), every glUniform*,
// samplers, texture units and bindings, and the draws.
#pragma once

#include <cstdint>

namespace gl_call_test
{
struct counts_c
{
    std::uint64_t calls = 0;    // every counted call
    std::uint64_t uniforms = 0; // glUniform*
    std::uint64_t programs = 0; // glUseProgram
    std::uint64_t draws = 0;    // glDraw*
};

// The calls counted since the program started, on every thread.
counts_c Counts();
// What _later counted beyond _earlier.
counts_c operator-(const counts_c& _later, const counts_c& _earlier);
} // namespace gl_call_test
