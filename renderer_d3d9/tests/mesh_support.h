// Mesh objects, a camera, lights and a scene for the mesh and shadow tests of the renderer.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/scene.h"

// A box from _low to _high: four corners of its own per face with the face's outward normal and the
// face's texture coordinates (0, 0) to (1, 1); each face turns clockwise seen from outside, the
// front of a face in Direct3D.
inline triangle_set_c* BoxSet(const vector3_c& _low, const vector3_c& _high)
{
    auto* set = new triangle_set_c;
    const float lo[3] = {_low.x, _low.y, _low.z};
    const float hi[3] = {_high.x, _high.y, _high.z};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
        {
            // u and v span the face; n = u x v points out of the box on the high side.
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            float normal[3] = {0.0f, 0.0f, 0.0f};
            normal[axis] = side ? 1.0f : -1.0f;
            const std::uint32_t first = static_cast<std::uint32_t>(set->vertices.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                float p[3];
                p[axis] = side ? hi[axis] : lo[axis];
                p[u] = (corner & 1) ? hi[u] : lo[u];
                p[v] = (corner & 2) ? hi[v] : lo[v];
                vertex_c vertex;
                vertex.position = {p[0], p[1], p[2]};
                vertex.normal = {normal[0], normal[1], normal[2]};
                vertex.texCoords[0] = {(corner & 1) ? 1.0f : 0.0f, (corner & 2) ? 1.0f : 0.0f};
                set->vertices.push_back(vertex);
            }
            // Corners 0, 1, 2 run along u then v: (1 - 0) x (2 - 0) = u x v, the outward normal of
            // the high side; the low side takes the other turn.
            if (side)
            {
                set->indices.push_back(triangle_c(first, first + 1, first + 2));
                set->indices.push_back(triangle_c(first + 1, first + 3, first + 2));
            }
            else
            {
                set->indices.push_back(triangle_c(first, first + 2, first + 1));
                set->indices.push_back(triangle_c(first + 1, first + 2, first + 3));
            }
        }
    return set;
}

// A definition of one box with position, normal and one texture-coordinate set.
inline geometry_def_c BoxDefinition(const char* _name, const vector3_c& _low, const vector3_c& _high)
{
    geometry_def_c definition(_name);
    definition.format = vertex_format_c(true, 0, 0, true, false, 1);
    definition.primitiveSets.emplace_back(BoxSet(_low, _high));
    return definition;
}

// A lit material of the colour, diffuse level 1, opaque, no maps.
inline material_c* PlainMaterial(renderer_c* _renderer, const vector3_c& _colour, const char* _name = "Plain")
{
    auto* material = new material_c(_name, _renderer);
    material->color = _colour;
    material->scalar2 = 1.0f;
    return material;
}

// A mesh object of one box mesh whose one part takes the material (owned by the object).
inline std::unique_ptr<geom_object_c> BoxObject(renderer_c* _renderer, const char* _name,
                                                const vector3_c& _low, const vector3_c& _high,
                                                material_c* _material)
{
    auto object = std::make_unique<geom_object_c>(_name, _renderer);
    mesh_c* mesh = object->AddMesh(new mesh_c(_name, BoxDefinition(_name, _low, _high), _renderer));
    object->SetMeshMaterial(mesh, 0, object->AddMaterial(_material));
    object->UpdateTransform(nullptr);
    return object;
}

// A camera at _position looking at _target (y up), with its projection for the renderer's viewport.
inline void AimCamera(camera_c& _camera, const renderer_c& _renderer, const vector3_c& _position,
                      const vector3_c& _target, float _near = 0.5f, float _far = 400.0f)
{
    vector3_c direction;
    SubtractVector3(direction, _target, _position);
    const angles_c angles(direction, 0.0f);
    _camera.SetPosition(_position);
    _camera.SetRotation({angles.heading, angles.pitch, angles.roll});
    _camera.UpdateTransform(nullptr);
    _camera.UpdateAspect(_renderer);
    _camera.UpdateProjection(_near, _far);
}

// A light at _position pointing along _direction, carried into the camera's space.
inline void AimLight(light_c& _light, const camera_c& _camera, const vector3_c& _position,
                     const vector3_c& _direction)
{
    const angles_c angles(_direction, 0.0f);
    _light.SetPosition(_position);
    _light.SetRotation({angles.heading, angles.pitch, angles.roll});
    _light.UpdateTransform(nullptr);
    _light.Prepare(_camera);
}
