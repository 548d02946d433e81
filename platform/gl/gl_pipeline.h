// The programs that stand in for Direct3D's fixed-function pipeline on the OpenGL device.
//
// A draw's stored state (render states, texture stages, lights, the vertex layout, the bound
// programs) is boiled down to a key that holds exactly what changes the GLSL text; the numbers
// (matrices, colours, fog distances, ...) go in as uniforms. The first draw with a key generates
// GLSL 330 core for it, links it and keeps it; every later draw with the same key reuses it, so a
// repeated frame generates nothing.
//
// The generated stages and the renderer's programs meet through fixed names. Vertex inputs (bound
// by name for programs): "position", "blendweight", "blendindices", "normal", "color0", "color1",
// "position1", "normal1", "texcoord0" to "texcoord7". Between the stages: vec4 "oD0" (diffuse),
// "oD1" (specular), "oT0" to "oT7" (texture coordinates) and float "oFog" (1 no fog, 0 all fog).
// A vertex program writes the ones it has; the generated fragment stage takes white for a missing
// oD0, black for oD1, 0 for the coordinates and no fog. Fragment outputs are at locations 0 to 3
// (render targets 0 to 3); the generated fragment stage writes its colour to all four, the colour
// write masks choosing which targets keep it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/d3d9/d3d9_objects.h"

// What a texture stage contributes to the program text.
struct gl_stage_key_c
{
    std::uint32_t colourOp, colourArgs[3]; // operation, arguments 1, 2, 0
    std::uint32_t alphaOp, alphaArgs[3];
    std::uint32_t result;         // D3DTA_CURRENT or D3DTA_TEMP
    std::uint32_t texture;        // 0 none, 1 two-dimensional, 2 cube
    std::uint32_t coordinates;    // D3DTSS_TEXCOORDINDEX: set index and generation mode
    std::uint32_t coordinateSize; // components of that set in the vertex (0: none)
    std::uint32_t transform;      // D3DTSS_TEXTURETRANSFORMFLAGS
};

// What the whole draw contributes. Every field is a 32-bit word, so the key compares as bytes.
struct gl_pipeline_key_c
{
    std::uint32_t vertexProgram; // serial number of the bound vertex program, 0 for none
    std::uint32_t pixelProgram;
    std::uint32_t pretransformed;
    std::uint32_t inputs;            // bit n: vertex attribute location n is fed
    std::uint32_t indicesNormalised; // blend indices come as D3DCOLOR
    std::uint32_t weights;           // blend weights in the vertex
    std::uint32_t vertexBlend;       // D3DRS_VERTEXBLEND as it applies to this draw
    std::uint32_t indexedBlend;      // D3DRS_INDEXEDVERTEXBLENDENABLE as it applies
    std::uint32_t lighting;
    std::uint32_t lights[8]; // types of the enabled lights in index order, 0 past the last
    std::uint32_t localViewer, normalise, specular, colourVertex;
    std::uint32_t sources[4]; // diffuse, specular, ambient, emissive material sources
    std::uint32_t fog;        // 0 off; 1 exp, 2 exp2, 3 linear; 4 the specular alpha
    std::uint32_t rangeFog;
    std::uint32_t flat;
    std::uint32_t alphaFunction; // 0 without alpha test
    std::uint32_t points, pointSprite, pointScale;
    std::uint32_t stageCount; // stages up to the first disabled one
    gl_stage_key_c stages[d3d9_state_record_c::stageCount];
    // Which of the interface values a bound vertex program writes: bit 0 oD0, 1 oD1, 2 oFog,
    // 8 + n oTn, 16 gl_PointSize.
    std::uint32_t programOutputs;
};
// Keys are found and compared by their bytes: a padding byte would make equal keys differ.
static_assert(std::has_unique_object_representations_v<gl_pipeline_key_c>, "the pipeline key has padding");

// The uniforms a pipeline program looks up by name (gl_pipeline.cpp names them).
constexpr unsigned gl_uniform_count = 27;

// The uniforms in groups, each loaded from its own part of the stored state: a program loads a
// group again only when that part changed since it last loaded it.
enum gl_uniform_group_e : unsigned
{
    GL_UNIFORM_GROUP_TRANSFORMS, // world, view and projection matrices, the tween factor
    GL_UNIFORM_GROUP_MATERIAL,   // the material and the ambient light
    GL_UNIFORM_GROUP_LIGHTS,     // the lights (in camera space, so the view matrix too)
    GL_UNIFORM_GROUP_FOG,
    GL_UNIFORM_GROUP_STAGES,    // texture matrices, texture factor, stage constants and bump matrices
    GL_UNIFORM_GROUP_SCREEN,    // viewport, alpha reference, point size and scale
    GL_UNIFORM_GROUP_CONSTANTS, // vertex and pixel program constants
    GL_UNIFORM_GROUP_COUNT
};

// A linked program of the pipeline and where its uniforms are.
struct gl_pipeline_program_c
{
    unsigned name = 0;
    int uniforms[gl_uniform_count] = {};
    // For each uniform group, the change number of the state it was last loaded from (0: never).
    std::uint64_t loaded[GL_UNIFORM_GROUP_COUNT] = {};
    unsigned worldCount = 1;
    unsigned constantCount = 0;      // registers of "c" the program declares
    unsigned pixelConstantCount = 0; // registers of "pc"
};

// The draw's stored state the uniforms are loaded from.
struct gl_pipeline_state_c
{
    const d3d9_state_record_c* state;
    D3DVIEWPORT9 viewport;
    // For each uniform group, the change number of its part of the state; a program loads the
    // groups it last loaded at another number.
    const std::uint64_t* changes;
};

// A program made from a D3DPROGRAM_DESC: its shader object, a serial number no other program
// gets, and the names its descriptor gives the sampler registers.
struct gl_program_shader_c
{
    unsigned shader = 0;
    std::uint32_t serial = 0;
    const D3DPROGRAM_DESC* program = nullptr;
};

class gl_pipeline_c
{
public:
    // Deletes the programs; the device's context must be current.
    void Release();

    // The program for _key (generating it the first time the key is seen); null when it does not
    // link. _vertex and _pixel are the bound programs the key names (null for none).
    gl_pipeline_program_c* Program(const gl_pipeline_key_c& _key, const gl_program_shader_c* _vertex,
                                   const gl_program_shader_c* _pixel);
    // Loads the uniforms of _program (its program in use) from the stored state: the groups whose
    // part of the state changed since the program last loaded them.
    static void LoadUniforms(gl_pipeline_program_c& _program, const gl_pipeline_key_c& _key,
                             const gl_pipeline_state_c& _state);

    // Programs generated since the device was made.
    unsigned VariantCount() const { return variants; }

    // The GLSL text of the two stages for _key (empty for a stage a bound program supplies).
    static std::string VertexSource(const gl_pipeline_key_c& _key);
    static std::string FragmentSource(const gl_pipeline_key_c& _key);

private:
    std::map<std::string, gl_pipeline_program_c> programs;
    unsigned variants = 0;
};

// The text a vertex program's source is compiled from: its main renamed and called by a main
// that moves the position by half a pixel (Direct3D's pixel centres sit on whole screen
// coordinates, OpenGL's half a pixel on), through the uniform "uPixelOffset".
std::string GLVertexProgramSource(const char* _source);

// A compiled shader object of GLSL _source, or 0 (with "<_what> did not compile" and the log on
// stderr) when it does not compile.
unsigned GLCompileShader(bool _vertex, const char* _source, const char* _what);

// Which interface values (the bits of gl_pipeline_key_c::programOutputs) a vertex program's
// source writes.
std::uint32_t GLProgramOutputs(const char* _source);
