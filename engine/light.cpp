/*
 * Keeps a light's colour, type and falloff flags, streams them as a chunk, and derives the
 * effective colour and matrices from them and the transform. UpdateTransform has to run before
 * Prepare, which joins the world matrix and scale flag it leaves behind with those of a camera.
 * UpdateColor is independent of both and is needed again after the colour or intensity changes,
 * for instance through an envelope.
 */
#include "engine/light.h"

#include <memory>

#include "base/file.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/chunk.h"
#include "engine/chunk_io.h"

namespace
{
constexpr std::uint32_t kLightTag = MakeTag("LGHT");

// Copies the upper 3x3 part with rows and columns swapped; the fourth row of _m is not read.
void TransposedPart(matrix3x3_c& _out, const matrix4x3_c& _m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            _out[row][column] = _m[column][row];
}

} // namespace

light_c::light_c(const char* _name)
    : named_node_c<light_c>(_name ? _name : "(Unnamed)"), color{0.0f, 0.0f, 0.0f},
      intensity(1.0f), effective_color{0.0f, 0.0f, 0.0f}, parameter(0.0f), cone_angle(0.0f),
      edge_angle(0.0f), shadow_color{0.0f, 0.0f, 0.0f}, shadow_strength(1.0f), uniform_scale(true),
      uniform_with_camera(true), flags(default_flags)
{
    // Identity matrices keep the light usable before the first UpdateTransform and Prepare; the
    // effective colour stays black until UpdateColor.
    world_matrix.SetIdentity();
    rotation_matrix.SetIdentity();
    world_to_local.SetIdentity();
    inverse_rotation.SetIdentity();
    camera_matrix.SetIdentity();
    camera_rotation.SetIdentity();
}

// The node_c base is built afresh, and the entity_c copy drops the parent and target. The matrices
// are copied as they are, so they still reflect the source's parent until UpdateTransform runs.
light_c::light_c(const light_c& _light)
    : node_c<light_c>(), entity_c(_light), named_node_c<light_c>(_light.GetName().c_str()),
      color(_light.color), intensity(_light.intensity), effective_color(_light.effective_color),
      parameter(_light.parameter), cone_angle(_light.cone_angle), edge_angle(_light.edge_angle),
      shadow_color(_light.shadow_color), shadow_strength(_light.shadow_strength),
      world_matrix(_light.world_matrix), rotation_matrix(_light.rotation_matrix),
      uniform_scale(_light.uniform_scale), world_to_local(_light.world_to_local),
      inverse_rotation(_light.inverse_rotation), camera_matrix(_light.camera_matrix),
      camera_rotation(_light.camera_rotation), uniform_with_camera(_light.uniform_with_camera),
      flags(_light.flags)
{
}

light_c::~light_c() {}

light_c* light_c::Read(ifs_file_c& _file)
{
    ifs_file_c body;
    if (!OpenChunk(_file, kLightTag, chunk_version, body))
        return nullptr;
    // Owned here until the last field is read, so a throw on a short body frees the half-filled
    // light. On success the caller takes ownership.
    auto light = std::make_unique<light_c>();
    ReadChecked(body, light->name);
    light->ReadTransform(body);
    ReadChecked(body, light->color);
    ReadChecked(body, light->intensity);
    ReadChecked(body, light->parameter);
    ReadChecked(body, light->cone_angle);
    ReadChecked(body, light->edge_angle);
    ReadChecked(body, light->shadow_color);
    ReadChecked(body, light->shadow_strength);
    ReadChecked(body, light->flags);
    return light.release();
}

void light_c::Write(ofs_file_c& _file) const
{
    // The fields are gathered in a body of their own, in the order Read expects, before being
    // wrapped as a chunk. The matrices and effective colour are left out because they are derived.
    ofs_file_c body;
    body << name;
    WriteTransform(body);
    body << color.x << color.y << color.z << intensity << parameter << cone_angle << edge_angle;
    body << shadow_color.x << shadow_color.y << shadow_color.z << shadow_strength << flags;
    WriteChunk(_file, kLightTag, chunk_version, body);
}

void light_c::SetType(std::uint32_t _bits)
{
    // Adds to the bits already set, then settles clashes: directional wins over point, and point
    // over spot. A spot light given the point bit becomes a point light.
    flags |= _bits;
    if (flags & LIGHT_DIRECTIONAL)
        flags &= ~(LIGHT_POINT | LIGHT_SPOT);
    if (flags & LIGHT_POINT)
        flags &= ~(LIGHT_DIRECTIONAL | LIGHT_SPOT);
    // The two falloffs exclude each other, and inverse distance wins.
    if (flags & LIGHT_INVERSE_DISTANCE)
        flags &= ~LIGHT_INVERSE_SQUARE;
}

void light_c::SetTypeBits(std::uint32_t _bits)
{
    // Replaces the type and keeps the other flags. Bits naming no type give a directional light,
    // and point together with spot gives point.
    std::uint32_t type = LIGHT_DIRECTIONAL;
    if (_bits & LIGHT_DIRECTIONAL)
        type = LIGHT_DIRECTIONAL;
    else if (_bits & LIGHT_POINT)
        type = LIGHT_POINT;
    else if (_bits & LIGHT_SPOT)
        type = LIGHT_SPOT;
    flags = (flags & ~LIGHT_TYPES) | type;
}

void light_c::ClearFlags(std::uint32_t _bits)
{
    flags &= ~_bits;
    // A light must keep a type, so clearing the last one falls back to directional.
    if (!(flags & LIGHT_TYPES))
        flags |= LIGHT_DIRECTIONAL;
}

bool light_c::HasFalloff() const
{
    // A directional light has no falloff even when a falloff bit is set; the bit stays and counts
    // again once the type changes.
    return !(flags & LIGHT_DIRECTIONAL) && (flags & (LIGHT_INVERSE_DISTANCE | LIGHT_INVERSE_SQUARE)) != 0;
}

bool light_c::HasInverseDistanceFalloff() const
{
    return !(flags & LIGHT_DIRECTIONAL) && (flags & LIGHT_INVERSE_DISTANCE) != 0;
}

bool light_c::HasInverseSquareFalloff() const
{
    return !(flags & LIGHT_DIRECTIONAL) && (flags & LIGHT_INVERSE_SQUARE) != 0;
}

void light_c::UpdateColor(float _global_intensity)
{
    // Not clamped: an intensity of 4 and a global intensity of 0.5 double the colour.
    const float factor = intensity * _global_intensity;
    effective_color = {color.x * factor, color.y * factor, color.z * factor};
}

void light_c::Prepare(const camera_c& _camera)
{
    camera_matrix = world_matrix;
    // World first, then view, so the product takes light space to camera space. The transposed
    // part below must be taken after this step.
    camera_matrix *= _camera.GetViewMatrix();
    TransposedPart(camera_rotation, camera_matrix);
    // True only if neither the light's parents nor the camera bring in unequal scaling.
    uniform_with_camera = uniform_scale && _camera.GetMatrixFlag();
}

void light_c::UpdateTransform(entity_c* _default_parent)
{
    const entity_c* parent_entity = parent ? parent : _default_parent;
    OrientedWorldMatrix(world_matrix, *this, parent_entity);
    world_to_local.SetInverse(world_matrix);
    // The transposed inverse equals the rotation itself when there is no scaling, and keeps
    // normals perpendicular under unequal scaling. It needs the inverse from the step above.
    TransposedPart(rotation_matrix, world_to_local);
    TransposedPart(inverse_rotation, world_matrix);
    // Comes from the parent alone; the light's own scale is not consulted.
    uniform_scale = parent_entity ? parent_entity->GetMatrixFlag() : true;
}

float* light_c::GetChannel(std::uint32_t _channel)
{
    if (_channel >= CHANNEL_COLOR && _channel < CHANNEL_COLOR + 3)
        return Vector3Component(color, _channel - CHANNEL_COLOR);
    if (_channel == CHANNEL_INTENSITY)
        return &intensity;
    if (_channel == CHANNEL_PARAMETER)
        return &parameter;
    if (_channel == CHANNEL_CONE_ANGLE)
        return &cone_angle;
    if (_channel == CHANNEL_EDGE_ANGLE)
        return &edge_angle;
    if (_channel >= CHANNEL_SHADOW_COLOR && _channel < CHANNEL_SHADOW_COLOR + 3)
        return Vector3Component(shadow_color, _channel - CHANNEL_SHADOW_COLOR);
    if (_channel == CHANNEL_SHADOW_STRENGTH)
        return &shadow_strength;
    // Position, rotation and the other transform channels are resolved by the base, which gives
    // null for slots that hold no float.
    return entity_c::GetChannel(_channel);
}
