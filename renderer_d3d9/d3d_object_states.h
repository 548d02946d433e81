// The device state shared by the draws of the special scene objects (forest, terrain, sky box,
// trail, emitter, sprites, water): what each of them sets the same way before its own states.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class d3d_geometry_c;
class d3d_renderer_c;
class geometry_c;
class map_c;
class mesh_c;
class texture_c;

// Render target 0 on the back buffer with all channels and no further targets; stencil, normalised
// normals, specular and lighting off; no pixel program; clipping and colour vertex as asked; the
// depth test when both the scene and the object ask for it (D3DCMP_LESS) with the given depth
// writes; the scene's fog when the object takes fog.
void SetObjectStates(d3d_renderer_c& _renderer, std::uint32_t _object_flags, bool _clip, bool _depth_write,
                     bool _colour_vertex = false);

// The device geometry of a mesh; null without a mesh or a geometry of this renderer's kind.
const d3d_geometry_c* DeviceGeometry(const mesh_c* _mesh);

// Sampler _stage as the map asks (filtering, wrapping), mipmapped when the texture has more than
// one level.
void SetMapSampler(d3d_renderer_c& _renderer, std::uint32_t _stage, const map_c& _map,
                   const texture_c& _texture);

// The register of the scene objects' vertex programs that holds the fog's start and end.
constexpr std::uint32_t kProgramFogRegister = 15;

// The fog's start and end for a vertex program that hands on its own fog factor: the scene's when
// the object takes fog (else the fog is off and the value unused).
void SetProgramFog(d3d_renderer_c& _renderer, std::uint32_t _object_flags);
