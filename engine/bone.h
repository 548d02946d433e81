// One joint of a mesh object's skeleton: an animated entity with a rest pose and the name of the
// weight map whose vertices follow it. Each frame the mesh object brings every bone's rest, world,
// camera-space and skinning matrices up to date, parents first.
#pragma once

#include <cstdint>

#include "base/maths.h"
#include "base/node_list.h"
#include "base/string.h"
#include "engine/chunk.h"
#include "engine/graph.h"

class camera_c;
class ifs_file_c;
class ofs_file_c;

// Channel table of bone_c: entity_c's channels 0-20, then its own fields in order. The rest pose
// (position, rotation, length) can be animated; the matrices are rebuilt every frame and drive
// nothing, nor do the flag and the name.
//
//   21-23 rest position       24-26 rest rotation       27 rest length
//   28-39 rest matrix         40-51 rest inverse        52-63 world matrix
//   64 uniform scale flag     65-76 view matrix         77-88 skin matrix
//   89-91 weight-map name (data, length, capacity)
class bone_c : public named_node_c<bone_c>, public entity_c
{
public:
    static constexpr std::uint32_t CHANNEL_REST_POSITION = 21;
    static constexpr std::uint32_t CHANNEL_REST_ROTATION = 24;
    static constexpr std::uint32_t CHANNEL_REST_LENGTH = 27;
    static constexpr std::uint32_t channel_count = 92;
    static constexpr std::uint32_t tag = MakeTag("BONE");
    static constexpr std::uint32_t chunk_version = 1;

    explicit bone_c(const char* _name);
    // Copies every field; the copy is in no list and, as every entity copy, has no parent.
    bone_c(const bone_c& _bone);
    bone_c& operator=(const bone_c&) = delete;
    ~bone_c() override;

    // Reads a "BONE" chunk into a new bone; null, with nothing consumed, when the next chunk is not
    // "BONE" of this version. A chunk that is cut short throws file_error_c.
    static bone_c* Read(ifs_file_c& _file);
    // Name, transform record, rest position, rest rotation, rest length, weight-map name.
    void Write(ofs_file_c& _file) const;

    // The rest pose: rotation, pivot rotation (when set), translation, then the parent's rest
    // matrix when the parent is a bone; and its inverse.
    void UpdateRest();
    // The current pose: scale, rotation, pivot rotation (when set), translation, then the world
    // matrix of the parent, or of _default_parent (the mesh object) for a root bone.
    void UpdateTransform(entity_c* _default_parent) override;
    const matrix4x3_c& GetWorldMatrix() const override { return world_matrix; }
    bool GetMatrixFlag() const override { return uniform_scale; }
    // The current pose carried into the camera's space.
    void UpdateView(const camera_c& _camera);
    // The rest inverse times the camera-space pose: what carries a vertex of the weight map from
    // the mesh into camera space.
    void UpdateSkin();

    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

    const vector3_c& GetRestPosition() const { return rest_position; }
    void SetRestPosition(const vector3_c& _position) { rest_position = _position; }
    const vector3_c& GetRestRotation() const { return rest_rotation; }
    void SetRestRotation(const vector3_c& _rotation) { rest_rotation = _rotation; }
    float GetRestLength() const { return rest_length; }
    void SetRestLength(float _length) { rest_length = _length; }
    const string_c& GetWeightMapName() const { return weight_map_name; }
    void SetWeightMapName(const char* _name) { weight_map_name = _name ? _name : ""; }

    const matrix4x3_c& GetRestMatrix() const { return rest_matrix; }
    const matrix4x3_c& GetRestInverse() const { return rest_inverse; }
    const matrix4x3_c& GetViewMatrix() const { return view_matrix; }
    const matrix4x3_c& GetSkinMatrix() const { return skin_matrix; }

private:
    vector3_c rest_position;
    vector3_c rest_rotation;
    float rest_length;
    matrix4x3_c rest_matrix;
    matrix4x3_c rest_inverse;
    matrix4x3_c world_matrix;
    bool uniform_scale;
    matrix4x3_c view_matrix;
    matrix4x3_c skin_matrix;
    string_c weight_map_name;
};
