/*
 * Computes a bone's matrices for skinning and reads and writes its chunk. UpdateRest builds the
 * rest pose and its inverse, UpdateTransform the current pose, UpdateView carries that pose into
 * camera space, and UpdateSkin joins the rest inverse with the result. UpdateSkin therefore has to
 * come last, and a parent must be updated before its children, because they read its matrices as
 * they stand.
 */
#include "engine/bone.h"

#include <memory>

#include "base/file.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/chunk_io.h"

bone_c::bone_c(const char* _name)
    : named_node_c<bone_c>(_name ? _name : ""), rest_position{0.0f, 0.0f, 0.0f}, rest_rotation{0.0f, 0.0f,
                                                                                               0.0f},
      rest_length(0.0f), uniform_scale(true)
{
    // Identity matrices agree with the zero rest pose and with uniform_scale being true, so a bone
    // read before its first update gives a neutral result.
    rest_matrix.SetIdentity();
    rest_inverse.SetIdentity();
    world_matrix.SetIdentity();
    view_matrix.SetIdentity();
    skin_matrix.SetIdentity();
}

bone_c::bone_c(const bone_c& _bone)
    : node_c<bone_c>(), named_node_c<bone_c>(_bone.GetName().c_str()), entity_c(_bone),
      rest_position(_bone.rest_position), rest_rotation(_bone.rest_rotation), rest_length(_bone.rest_length),
      rest_matrix(_bone.rest_matrix), rest_inverse(_bone.rest_inverse), world_matrix(_bone.world_matrix),
      uniform_scale(_bone.uniform_scale), view_matrix(_bone.view_matrix), skin_matrix(_bone.skin_matrix),
      weight_map_name(_bone.weight_map_name)
{
}

bone_c::~bone_c() {}

bone_c* bone_c::Read(ifs_file_c& _file)
{
    ifs_file_c body;
    if (!OpenChunk(_file, tag, chunk_version, body))
        return nullptr;
    string_c name;
    ReadChecked(body, name);
    // Held by a smart pointer so that a throw from one of the reads below frees the half-read
    // bone. The reads must keep the order in which Write stores the fields.
    std::unique_ptr<bone_c> bone(new bone_c(name.c_str()));
    bone->ReadTransform(body);
    ReadChecked(body, bone->rest_position);
    ReadChecked(body, bone->rest_rotation);
    ReadChecked(body, bone->rest_length);
    ReadChecked(body, bone->weight_map_name);
    return bone.release();
}

void bone_c::Write(ofs_file_c& _file) const
{
    ofs_file_c body;
    body << name;
    WriteTransform(body);
    body << rest_position.x << rest_position.y << rest_position.z;
    body << rest_rotation.x << rest_rotation.y << rest_rotation.z;
    body << rest_length;
    body << weight_map_name;
    WriteChunk(_file, tag, chunk_version, body);
}

void bone_c::UpdateRest()
{
    matrix4x3_c step;
    RotationMatrix4x3(rest_matrix, rest_rotation.x, rest_rotation.y, rest_rotation.z);
    if (pivot_rotation_set)
    {
        RotationMatrix4x3(step, pivot_rotation.x, pivot_rotation.y, pivot_rotation.z);
        rest_matrix *= step;
    }
    TranslationMatrix4x3(step, rest_position);
    rest_matrix *= step;
    // Only a bone has a rest pose to inherit.
    if (const bone_c* parent_bone = dynamic_cast<const bone_c*>(parent))
        rest_matrix *= parent_bone->rest_matrix;
    // Inverted only after the parent's part is in. With no rotations, a root at (0, 2, 0) and a
    // child at (0, 3, 0) give the child a rest translation of (0, 5, 0), which the inverse takes
    // back to the origin.
    rest_inverse.SetInverse(rest_matrix);
}

void bone_c::UpdateTransform(entity_c* _default_parent)
{
    entity_c* parent_entity = parent ? parent : _default_parent;
    matrix4x3_c step;
    // Scaling comes first so that it acts along the bone's own axes, before any rotation.
    ScalingMatrix4x3(world_matrix, scale);
    RotationMatrix4x3(step, rotation.x, rotation.y, rotation.z);
    world_matrix *= step;
    if (pivot_rotation_set)
    {
        RotationMatrix4x3(step, pivot_rotation.x, pivot_rotation.y, pivot_rotation.z);
        world_matrix *= step;
    }
    TranslationMatrix4x3(step, position);
    world_matrix *= step;
    if (parent_entity)
        world_matrix *= parent_entity->GetWorldMatrix();
    // A scale of (2, 2, 2) keeps the flag if the parent has it, while (2, 2, 1) clears it for this
    // bone and for the bones below it.
    uniform_scale =
        (!parent_entity || parent_entity->GetMatrixFlag()) && scale.x == scale.y && scale.x == scale.z;
}

void bone_c::UpdateView(const camera_c& _camera)
{
    MultiplyMatrix4x3(view_matrix, world_matrix, _camera.GetViewMatrix());
}

void bone_c::UpdateSkin()
{
    // When the current pose equals the rest pose, the two cancel and only the mesh object's world
    // matrix and the camera's view remain.
    MultiplyMatrix4x3(skin_matrix, rest_inverse, view_matrix);
}

float* bone_c::GetChannel(std::uint32_t _channel)
{
    // Channel 22, for example, is component 1 of the rest position. These tests for the bone's own
    // floats must stay ahead of the catch-all below, which gives null from 21 upwards.
    if (_channel >= CHANNEL_REST_POSITION && _channel < CHANNEL_REST_POSITION + 3)
        return Vector3Component(rest_position, _channel - CHANNEL_REST_POSITION);
    if (_channel >= CHANNEL_REST_ROTATION && _channel < CHANNEL_REST_ROTATION + 3)
        return Vector3Component(rest_rotation, _channel - CHANNEL_REST_ROTATION);
    if (_channel == CHANNEL_REST_LENGTH)
        return &rest_length;
    // The matrices are rebuilt every frame; the flag and the name are no floats.
    if (_channel >= CHANNEL_REST_POSITION)
        return nullptr;
    return entity_c::GetChannel(_channel);
}
