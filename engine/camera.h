// The scene's eye: an animated transform with a zoom, from which the view matrix, the projection
// and the rays through screen points are made.
#pragma once

#include <cstdint>

#include "base/maths.h"
#include "base/node_list.h"
#include "base/vector_helpers.h"
#include "engine/graph.h"

class ifs_file_c;
class ofs_file_c;
class renderer_c;

// Channel table of camera_c: entity_c's channels 0-20, then its own fields in order. Only the zoom
// is animatable; everything after it is rebuilt each frame from the transform and the renderer.
//
//   21 zoom                   22-33 world matrix        34-42 rotation
//   43 uniform scale flag     44-55 view matrix         56-64 inverse rotation
//   65 aspect                 66 inverse zoom           67-82 projection
class camera_c : public entity_c, public named_node_c<camera_c>
{
public:
    static constexpr std::uint32_t CHANNEL_ZOOM = 21;
    static constexpr std::uint32_t channel_count = 83;
    static constexpr std::uint32_t chunk_version = 1;
    static constexpr float default_zoom = 3.2f;

    explicit camera_c(const char* _name = "(Unnamed)");
    // Copies the name, the entity part (without parent and target) and every field; the copy is
    // in no list.
    camera_c(const camera_c& _camera);
    camera_c& operator=(const camera_c&) = delete;
    ~camera_c() override;

    // Reads a "CMRA" chunk into a new camera; null, with nothing consumed, when the next chunk is
    // not "CMRA" of this version. Throws file_error_c for a chunk that is cut short.
    static camera_c* Read(ifs_file_c& _file);
    // Name, transform record, zoom.
    void Write(ofs_file_c& _file) const;

    // zoom = 1 / tan(_angle / 2), the angle in radians.
    void SetFieldOfView(float _angle);
    float GetZoom() const { return zoom; }
    void SetZoom(float _zoom) { zoom = _zoom; }

    // Takes the horizontal extent of the view from the renderer's viewport:
    // aspect = half width x viewport aspect x pixel aspect / (half height x zoom).
    void UpdateAspect(const renderer_c& _renderer);
    // Builds the projection for the clip planes; a plane at or below 0 counts as 0, and a far plane
    // not beyond the near one or at FLT_MAX gives an infinite far plane.
    void UpdateProjection(float _near, float _far);
    // The ray through a point of the viewport given as fractions from the top left corner: from the
    // camera's position, along a direction of unit length.
    ray_c ScreenToRay(float _x, float _y) const;

    float GetAspect() const { return aspect; }
    float GetInverseZoom() const { return inverse_zoom; }
    const matrix4x4_c& GetProjection() const { return projection; }
    // Camera to world rotation.
    const matrix3x3_c& GetRotation() const { return rotation_matrix; }
    // World to camera.
    const matrix4x3_c& GetViewMatrix() const { return view_matrix; }
    const matrix3x3_c& GetInverseRotation() const { return inverse_rotation; }

    // entity_c. A target makes the camera look from its position at the target's world position,
    // without roll; otherwise the rotation vector turns it. Scale and pivot position are not used.
    void UpdateTransform(entity_c* _default_parent) override;
    const matrix4x3_c& GetWorldMatrix() const override { return world_matrix; }
    bool GetMatrixFlag() const override { return uniform_scale; }
    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

private:
    float zoom;
    matrix4x3_c world_matrix;
    matrix3x3_c rotation_matrix;
    bool uniform_scale;
    matrix4x3_c view_matrix;
    matrix3x3_c inverse_rotation;
    float aspect;
    float inverse_zoom;
    matrix4x4_c projection;
};

// The world matrix of a camera or light: the orientation (the rotation vector, or heading and pitch
// from the entity's position towards its target's world position), then the pivot rotation when
// set, the translation by the position, and the parent's world matrix when there is a parent.
void OrientedWorldMatrix(matrix4x3_c& _out, const entity_c& _entity, const entity_c* _parent);
