/*
 * Turns a camera's transform and zoom into view and projection matrices and into rays through
 * screen points. UpdateTransform builds the world matrix and derives the view and rotation
 * matrices from it. UpdateAspect computes the two view extents that UpdateProjection and
 * ScreenToRay both read, so it has to run before them and again after a zoom change. Read and
 * Write store only name, transform and zoom, since the rest is derived.
 */
#include "engine/camera.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include "base/file.h"
#include "engine/chunk.h"
#include "engine/chunk_io.h"
#include "engine/renderer.h"

namespace
{
constexpr std::uint32_t kCameraTag = MakeTag("CMRA");

// Leaves out row 3, the translation. For a pure rotation the transpose is also the inverse, which
// UpdateTransform relies on to get each rotation from the opposite matrix.
void TransposedPart(matrix3x3_c& _out, const matrix4x3_c& _m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            _out[row][column] = _m[column][row];
}
} // namespace

void OrientedWorldMatrix(matrix4x3_c& _out, const entity_c& _entity, const entity_c* _parent)
{
    angles_c orientation(_entity.GetRotation().x, _entity.GetRotation().y, _entity.GetRotation().z);
    if (const entity_c* target = _entity.GetTarget())
    {
        // Row 3 holds the target's world position, taken as it stands, so the target should be
        // updated before this entity.
        const matrix4x3_c& aim = target->GetWorldMatrix();
        const vector3_c& from = _entity.GetPosition();
        orientation = angles_c(vector3_c{aim[3][0] - from.x, aim[3][1] - from.y, aim[3][2] - from.z}, 0.0f);
    }
    // Factors apply from left to right: turning comes before the translation, so that rotation
    // leaves the entity's position alone, and the parent comes last.
    RotationMatrix4x3(_out, orientation);
    matrix4x3_c step;
    if (_entity.IsPivotRotationSet())
    {
        const vector3_c& pivot = _entity.GetPivotRotation();
        RotationMatrix4x3(step, pivot.x, pivot.y, pivot.z);
        _out *= step;
    }
    TranslationMatrix4x3(step, _entity.GetPosition());
    _out *= step;
    if (_parent)
        _out *= _parent->GetWorldMatrix();
}

camera_c::camera_c(const char* _name)
    : named_node_c<camera_c>(_name ? _name : "(Unnamed)"), zoom(default_zoom), uniform_scale(true),
      aspect(0.0f), inverse_zoom(0.0f)
{
    world_matrix.SetIdentity();
    rotation_matrix.SetIdentity();
    view_matrix.SetIdentity();
    inverse_rotation.SetIdentity();
    // Stands until the first UpdateProjection, which needs the aspect of a viewport.
    projection.SetIdentity();
}

camera_c::camera_c(const camera_c& _camera)
    : node_c<camera_c>(), entity_c(_camera), named_node_c<camera_c>(_camera.GetName().c_str()),
      zoom(_camera.zoom), world_matrix(_camera.world_matrix), rotation_matrix(_camera.rotation_matrix),
      uniform_scale(_camera.uniform_scale), view_matrix(_camera.view_matrix),
      inverse_rotation(_camera.inverse_rotation), aspect(_camera.aspect), inverse_zoom(_camera.inverse_zoom),
      projection(_camera.projection)
{
}

camera_c::~camera_c() {}

camera_c* camera_c::Read(ifs_file_c& _file)
{
    ifs_file_c body;
    if (!OpenChunk(_file, kCameraTag, chunk_version, body))
        return nullptr;
    // Owned here until the end, so a checked read that throws does not leak the camera. The reads
    // must keep the order used in Write.
    auto camera = std::make_unique<camera_c>();
    ReadChecked(body, camera->name);
    camera->ReadTransform(body);
    ReadChecked(body, camera->zoom);
    return camera.release();
}

void camera_c::Write(ofs_file_c& _file) const
{
    ofs_file_c body;
    body << name;
    WriteTransform(body);
    body << zoom;
    WriteChunk(_file, kCameraTag, chunk_version, body);
}

void camera_c::SetFieldOfView(float _angle)
{
    // A right angle gives 1 / tan(45 degrees) = 1; narrower angles give larger zooms. The extents
    // stay unchanged until the next UpdateAspect.
    zoom = 1.0f / std::tan(_angle * 0.5f);
}

void camera_c::UpdateAspect(const renderer_c& _renderer)
{
    aspect = _renderer.GetHalfViewportWidth() * _renderer.GetViewportAspect() * _renderer.GetPixelAspect() /
             (_renderer.GetHalfViewportHeight() * zoom);
    inverse_zoom = 1.0f / zoom;
}

void camera_c::UpdateProjection(float _near, float _far)
{
    const float n = _near > 0.0f ? _near : 0.0f;
    const float f = _far > 0.0f ? _far : 0.0f;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            projection[row][column] = 0.0f;
    // Divides by both extents, which a newly constructed camera holds as 0 until UpdateAspect has
    // run.
    projection[0][0] = 1.0f / aspect;
    projection[1][1] = 1.0f / inverse_zoom;
    // Copies view-space z into w, which gives the perspective divide.
    projection[2][3] = 1.0f;
    if (n < f && f < FLT_MAX)
    {
        // Maps the near plane to depth 0 and the far plane to 1. With n = 1 and f = 101 the terms
        // are 1.01 and -1.01: z = 1 gives 0, and z = 101 gives 101, which divided by w = 101 is 1.
        projection[2][2] = f / (f - n);
        projection[3][2] = f * n / (n - f);
    }
    else
    {
        // An infinite far plane: depth tends to 1 with distance.
        projection[2][2] = 1.0f;
        projection[3][2] = -n;
    }
}

ray_c camera_c::ScreenToRay(float _x, float _y) const
{
    // The point on the plane at z = 1: (0.5, 0.5) gives (0, 0, 1), and the top right corner (1, 0)
    // gives (aspect, inverse_zoom, 1). The y term is flipped because _y grows downwards.
    const vector3_c local = {(2.0f * _x - 1.0f) * aspect, (1.0f - 2.0f * _y) * inverse_zoom, 1.0f};
    ray_c ray;
    MulVector3Matrix3x3(ray.direction, local, rotation_matrix);
    NormalizeVector3(ray.direction);
    ray.origin = {world_matrix[3][0], world_matrix[3][1], world_matrix[3][2]};
    return ray;
}

void camera_c::UpdateTransform(entity_c* _default_parent)
{
    // The camera's own parent takes precedence over the default one; with neither, the world
    // matrix has no parent factor.
    const entity_c* parent_entity = parent ? parent : _default_parent;
    OrientedWorldMatrix(world_matrix, *this, parent_entity);
    view_matrix.SetInverse(world_matrix);
    TransposedPart(rotation_matrix, view_matrix);
    TransposedPart(inverse_rotation, world_matrix);
    uniform_scale = parent_entity ? parent_entity->GetMatrixFlag() : true;
}

float* camera_c::GetChannel(std::uint32_t _channel)
{
    if (_channel == CHANNEL_ZOOM)
        return &zoom;
    // The matrices, the aspect and the inverse zoom are rebuilt every frame: their slots drive
    // nothing.
    return entity_c::GetChannel(_channel);
}
