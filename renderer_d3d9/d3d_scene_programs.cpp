// The vertex programs of the scene objects that move their vertices on the device: the particle
// emitter, the trail ribbon and the water surface (a vs_1_1 and a vs_2_0 variant). Each reads the
// float4 registers the drawing code loads (register c<n> is c[n]) and its vertex attributes at the
// locations of their declaration usages: position 0, normal 3, colour 4, texture sets from 8.
#include "renderer_d3d9/d3d_programs.h"

namespace
{
// What every program hands on to the pipeline's fragment stage, named after the output registers:
// the diffuse and specular colours, the texture-coordinate sets and the fog distance.
#define PROGRAM_OUTPUTS                                                                                      \
    "out vec4 oD0;\n"                                                                                        \
    "out vec4 oD1;\n"                                                                                        \
    "out vec4 oT[8];\n"                                                                                      \
    "out float oFog;\n"

// Clears the outputs a program leaves alone, so that the fragment stage never reads garbage.
#define CLEAR_OUTPUTS                                                                                        \
    "void ClearOutputs()\n"                                                                                  \
    "{\n"                                                                                                    \
    "    oD0 = vec4(1.0);\n"                                                                                 \
    "    oD1 = vec4(0.0);\n"                                                                                 \
    "    for (int i = 0; i < 8; ++i)\n"                                                                      \
    "        oT[i] = vec4(0.0, 0.0, 0.0, 1.0);\n"                                                            \
    "    oFog = 0.0;\n"                                                                                      \
    "}\n"

// c[0..3] hold a transposed matrix: the row vector p times the matrix is (p.c0, p.c1, p.c2, p.c3).
#define TRANSFORM                                                                                            \
    "vec4 Transform(vec3 _p)\n"                                                                              \
    "{\n"                                                                                                    \
    "    vec4 p = vec4(_p, 1.0);\n"                                                                          \
    "    return vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));\n"                             \
    "}\n"

// Particles are born at a world position with a velocity and live for a while; the program moves
// them under gravity, grows or shrinks them, fades their colour and opens each into a square that
// faces the screen. A particle not alive at the emitter time is put beyond the far plane.
//   c0-c3  view x projection          c8.x   emitter time
//   c9     half the gravity           c10    colour at birth
//   c11    size at birth (x) and its change over the life (y)
//   c12    the projection's x and y scale (x, y)
//   c13    change of the colour over the life
// Attributes: position = birth position, normal = velocity, set 0 = corner of the square (0..1),
// set 1 = (birth time, lifetime).
constexpr const char kEmitterSource[] =
    "#version 330 core\n"
    "uniform vec4 c[14];\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 3) in vec3 normal;\n"
    "layout(location = 8) in vec2 texCoord0;\n"
    "layout(location = 9) in vec2 texCoord1;\n" PROGRAM_OUTPUTS CLEAR_OUTPUTS TRANSFORM "void main()\n"
    "{\n"
    "    ClearOutputs();\n"
    "    float age = c[8].x - texCoord1.x;\n"
    "    float life = texCoord1.y;\n"
    "    if (!(age >= 0.0 && age < life))\n"
    "    {\n"
    "        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);\n"
    "        oD0 = vec4(0.0);\n"
    "        return;\n"
    "    }\n"
    "    float t = age / life;\n"
    "    vec4 clip = Transform(position + normal * age + c[9].xyz * (age * age));\n"
    "    vec2 corner = vec2(texCoord0.x - 0.5, 0.5 - texCoord0.y);\n"
    "    clip.xy += corner * (c[11].x + c[11].y * t) * c[12].xy;\n"
    "    gl_Position = clip;\n"
    "    oD0 = vec4(c[10].rgb + c[13].rgb * t, 1.0 - t);\n"
    "    oT[0] = vec4(texCoord0, 0.0, 1.0);\n"
    "    oFog = clip.w;\n"
    "}\n";

// The ribbon of cross-sections a trail dropped: the head pair follows the item's current edges,
// and each cross-section fades out over the lifetime since its drop; the first one of a ribbon
// starts transparent.
//   c0-c3  view x projection          c8     (trail time, 1 / lifetime)
//   c9     head edge A                c10    head edge B
// Attributes: position = edge point, normal = (drop time, head marker 0, 1 or 2, join weight),
// set 0 = (across, along).
constexpr const char kTrailSource[] =
    "#version 330 core\n"
    "uniform vec4 c[11];\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 3) in vec3 normal;\n"
    "layout(location = 8) in vec2 texCoord0;\n" PROGRAM_OUTPUTS CLEAR_OUTPUTS TRANSFORM "void main()\n"
    "{\n"
    "    ClearOutputs();\n"
    "    vec3 at = normal.y > 1.5 ? c[10].xyz : normal.y > 0.5 ? c[9].xyz : position;\n"
    "    vec4 clip = Transform(at);\n"
    "    float age = c[8].x - normal.x;\n"
    "    gl_Position = clip;\n"
    "    oD0 = vec4(1.0, 1.0, 1.0, clamp(1.0 - age * c[8].y, 0.0, 1.0) * normal.z);\n"
    "    oT[0] = vec4(texCoord0, 0.0, 1.0);\n"
    "    oFog = clip.w;\n"
    "}\n";

// The water grid raised by three travelling waves. Set 0 is the reflection vector of the view ray
// in world space for the reflection cube map, set 1 the caustic map's coordinates over the
// surface, the specular colour the caustic brightness; the vertex colour fades the border out.
// The vs_2_0 variant tilts the surface normal with the waves' slopes; the vs_1_1 variant, short
// of instructions, reflects on the undisturbed surface.
#define WATER_SOURCE(_WAVE_NORMALS)                                                                          \
    "#version 330 core\n"                                                                                    \
    "uniform vec4 c[15];\n"                                                                                  \
    "layout(location = 0) in vec3 position;\n"                                                               \
    "layout(location = 4) in vec4 colour;\n" PROGRAM_OUTPUTS CLEAR_OUTPUTS TRANSFORM "void main()\n"         \
    "{\n"                                                                                                    \
    "    ClearOutputs();\n"                                                                                  \
    "    vec3 phase = (c[7].xyz * position.x + c[8].xyz * position.z - c[9].xyz) * c[11].xyz;\n"             \
    "    vec3 p = vec3(position.x, position.y + dot(c[10].xyz, sin(phase)), position.z);\n"                  \
    "    vec4 clip = Transform(p);\n"                                                                        \
    "    vec3 n = vec3(0.0, 1.0, 0.0);\n"                                                                    \
    "    if (" _WAVE_NORMALS ")\n"                                                                           \
    "    {\n"                                                                                                \
    "        vec3 slope = c[10].xyz * c[11].xyz * cos(phase);\n"                                             \
    "        n = normalize(vec3(-dot(slope, c[7].xyz), 1.0, -dot(slope, c[8].xyz)));\n"                      \
    "    }\n"                                                                                                \
    "    vec4 r = vec4(reflect(normalize(p - c[12].xyz), n), 0.0);\n"                                        \
    "    gl_Position = clip;\n"                                                                              \
    "    oD0 = colour;\n"                                                                                    \
    "    oD1 = vec4(vec3(c[14].x * colour.a), 0.0);\n"                                                       \
    "    oT[0] = vec4(dot(r, c[4]), dot(r, c[5]), dot(r, c[6]), 1.0);\n"                                     \
    "    oT[1] = vec4(position.xz * c[13].x, 0.0, 1.0);\n"                                                   \
    "    oFog = clip.w;\n"                                                                                   \
    "}\n"

constexpr const char kWater11Source[] = WATER_SOURCE("false");
constexpr const char kWater20Source[] = WATER_SOURCE("true");

const d3d_program_layout_c& kWaterLayout = GetVertexProgramLayout(VP_WATER);
} // namespace

extern const D3DPROGRAM_DESC kEmitterProgram = {D3DVS_VERSION(1, 1), kEmitterSource, nullptr, 0, nullptr, 0};
extern const D3DPROGRAM_DESC kTrailProgram = {D3DVS_VERSION(1, 1), kTrailSource, nullptr, 0, nullptr, 0};
extern const D3DPROGRAM_DESC kWaterProgram11 = {
    D3DVS_VERSION(1, 1), kWater11Source, kWaterLayout.constants, kWaterLayout.constantCount, nullptr, 0};
extern const D3DPROGRAM_DESC kWaterProgram20 = {
    D3DVS_VERSION(2, 0), kWater20Source, kWaterLayout.constants, kWaterLayout.constantCount, nullptr, 0};
