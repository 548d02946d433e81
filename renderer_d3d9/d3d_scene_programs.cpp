// The vertex programs of the scene objects that move their vertices on the device: the particle
// emitter, the trail ribbon and the water surface (a vs_1_1 and a vs_2_0 variant). Each reads the
// float4 registers the drawing code loads (register c<n> is c[n]) and its vertex attributes at the
// locations of their declaration usages: position 0, normal 3, colour 4, texture sets from 8.
#include "renderer_d3d9/d3d_programs.h"

#include <string>

namespace
{
// What every program shares: the uniform registers, the transform by the matrix in c[0..3] (held
// transposed, so the row vector p times the matrix is (p.c0, p.c1, p.c2, p.c3)) and the linear fog
// factor of a depth (1 keeps the colour) from the fog's start and end in c[15]. A program writes
// only the outputs it means: the diffuse and specular colours oD0 and oD1, the texture sets oT<n>
// and the fog factor oFog.
const std::string kHead = R"(#version 330 core
uniform vec4 c[16];
vec4 Transform(vec3 _p)
{
    vec4 p = vec4(_p, 1.0);
    return vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));
}
float FogFactor(float _depth)
{
    if (c[15].y == c[15].x)
        return _depth < c[15].y ? 1.0 : 0.0;
    return clamp((c[15].y - _depth) / (c[15].y - c[15].x), 0.0, 1.0);
}
)";

// Particles are born at a world position with a velocity and live for a while; the program moves
// them under gravity, grows or shrinks them, fades their colour and opens each into a square that
// faces the screen. A particle not alive at the emitter time goes beyond the far plane.
//   c0-c3  view x projection          c8.x   emitter time
//   c9     half the gravity           c10    colour at birth
//   c11    size at birth (x) and its change over the life (y)
//   c12    the projection's x and y scale (x, y)
//   c13    change of the colour over the life
// Attributes: position = birth position, normal = velocity, set 0 = corner of the square (0..1),
// set 1 = (birth time, lifetime).
const std::string kEmitterSource = kHead + R"(
layout(location = 0) in vec3 position;
layout(location = 3) in vec3 normal;
layout(location = 8) in vec2 texcoord0;
layout(location = 9) in vec2 texcoord1;
out vec4 oD0;
out vec4 oT0;
out float oFog;
void main()
{
    float age = c[8].x - texcoord1.x;
    float life = texcoord1.y;
    oT0 = vec4(texcoord0, 0.0, 1.0);
    if (!(age >= 0.0 && age < life))
    {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        oD0 = vec4(0.0);
        oFog = 1.0;
        return;
    }
    float t = age / life;
    vec4 clip = Transform(position + normal * age + c[9].xyz * (age * age));
    vec2 corner = vec2(texcoord0.x - 0.5, 0.5 - texcoord0.y);
    clip.xy += corner * (c[11].x + c[11].y * t) * c[12].xy;
    gl_Position = clip;
    oD0 = vec4(c[10].rgb + c[13].rgb * t, 1.0 - t);
    oFog = FogFactor(clip.w);
}
)";

// The ribbon of cross-sections a trail dropped: the head pair follows the item's current edges,
// and each cross-section fades out over the lifetime since its drop; the first one of a ribbon
// starts transparent.
//   c0-c3  view x projection          c8     (trail time, 1 / lifetime)
//   c9     head edge A                c10    head edge B
// Attributes: position = edge point, normal = (drop time, head marker 0, 1 or 2, join weight),
// set 0 = (across, along).
const std::string kTrailSource = kHead + R"(
layout(location = 0) in vec3 position;
layout(location = 3) in vec3 normal;
layout(location = 8) in vec2 texcoord0;
out vec4 oD0;
out vec4 oT0;
out float oFog;
void main()
{
    vec3 at = normal.y > 1.5 ? c[10].xyz : normal.y > 0.5 ? c[9].xyz : position;
    vec4 clip = Transform(at);
    float age = c[8].x - normal.x;
    gl_Position = clip;
    oD0 = vec4(1.0, 1.0, 1.0, clamp(1.0 - age * c[8].y, 0.0, 1.0) * normal.z);
    oT0 = vec4(texcoord0, 0.0, 1.0);
    oFog = FogFactor(clip.w);
}
)";

// The water grid raised by three travelling waves. Set 0 is the reflection of the view ray in
// world space for the reflection cube map, set 1 the caustic map's coordinates over the surface,
// the specular colour the caustic brightness; the vertex colour fades the border out. The vs_2_0
// variant tilts the surface normal with the waves' slopes; the vs_1_1 variant, short of
// instructions, reflects on the undisturbed surface.
//   c0-c3  world x view x projection  c4-c6  world rotation
//   c7, c8 the waves' directions, x and z      c9  how far each wave has travelled
//   c10    amplitudes                 c11    2 pi / wave lengths
//   c12    the camera in the water's space     c13.x  1 / caustic scale   c14.x caustic intensity
const std::string kWaterBody = R"(
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 color0;
out vec4 oD0;
out vec4 oD1;
out vec4 oT0;
out vec4 oT1;
out float oFog;
void main()
{
    vec3 phase = (c[7].xyz * position.x + c[8].xyz * position.z - c[9].xyz) * c[11].xyz;
    vec3 p = vec3(position.x, position.y + dot(c[10].xyz, sin(phase)), position.z);
    vec4 clip = Transform(p);
    vec3 n = vec3(0.0, 1.0, 0.0);
    if (waveNormals)
    {
        vec3 slope = c[10].xyz * c[11].xyz * cos(phase);
        n = normalize(vec3(-dot(slope, c[7].xyz), 1.0, -dot(slope, c[8].xyz)));
    }
    vec3 view = p - c[12].xyz;
    vec4 r = vec4(reflect(normalize(view), n), 0.0);
    gl_Position = clip;
    oD0 = color0;
    oD1 = vec4(vec3(c[14].x * color0.a), 0.0);
    oT0 = vec4(dot(r, c[4]), dot(r, c[5]), dot(r, c[6]), 1.0);
    oT1 = vec4(position.xz * c[13].x, 0.0, 1.0);
    oFog = FogFactor(length(view));
}
)";

const std::string kWater11Source = kHead + "const bool waveNormals = false;\n" + kWaterBody;
const std::string kWater20Source = kHead + "const bool waveNormals = true;\n" + kWaterBody;

const d3d_program_layout_c& kWaterLayout = GetVertexProgramLayout(VP_WATER);
} // namespace

extern const D3DPROGRAM_DESC kEmitterProgram = {
    D3DVS_VERSION(1, 1), kEmitterSource.c_str(), nullptr, 0, nullptr, 0};
extern const D3DPROGRAM_DESC kTrailProgram = {
    D3DVS_VERSION(1, 1), kTrailSource.c_str(), nullptr, 0, nullptr, 0};
extern const D3DPROGRAM_DESC kWaterProgram11 = {D3DVS_VERSION(1, 1),
                                                kWater11Source.c_str(),
                                                kWaterLayout.constants,
                                                kWaterLayout.constantCount,
                                                nullptr,
                                                0};
extern const D3DPROGRAM_DESC kWaterProgram20 = {D3DVS_VERSION(2, 0),
                                                kWater20Source.c_str(),
                                                kWaterLayout.constants,
                                                kWaterLayout.constantCount,
                                                nullptr,
                                                0};
