/*
 * Implements the scene node that has a transform but no geometry, and answers rendering, shadow,
 * ray and draw calls with neutral results that a derived class can replace. UpdateTransform builds
 * the world matrix and then derives the other matrices from it, so the matrix getters return
 * whatever the last update left. A parent has to be updated before its children, because its world
 * matrix is read as it stands. Loading and saving run through ReadBody and WriteBody, which must
 * keep the same field order.
 */
#include "engine/null_object.h"

#include <memory>

#include "base/file.h"
#include "base/script.h"
#include "engine/bound_box.h"
#include "engine/chunk.h"
#include "engine/chunk_io.h"
#include "platform/win/win_string.h"

namespace
{
constexpr std::uint32_t kNullTag = MakeTag("NULL");

// Copies the 3x3 part with rows and columns swapped. Row 3 of the source, the translation, is
// never read.
void TransposedPart(matrix3x3_c& _out, const matrix4x3_c& _m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            _out[row][column] = _m[column][row];
}
} // namespace

null_object_c::null_object_c(const char* _name)
    : virtual_named_node_c<null_object_c>(_name ? _name : "(Unnamed)"), transparency(0.0f),
      effective_transparency(0.0f), uniform_scale(true), flags(0)
{
    // Identity matrices keep the getters meaningful for an object that is used before its first
    // UpdateTransform.
    world_matrix.SetIdentity();
    normal_rotation.SetIdentity();
    world_to_local.SetIdentity();
    inverse_rotation.SetIdentity();
}

null_object_c::null_object_c(const null_object_c& _object)
    : virtual_node_c<null_object_c>(), virtual_named_node_c<null_object_c>(_object.GetName().c_str()),
      entity_c(_object), transparency(_object.transparency),
      effective_transparency(_object.effective_transparency), world_matrix(_object.world_matrix),
      normal_rotation(_object.normal_rotation), uniform_scale(_object.uniform_scale),
      world_to_local(_object.world_to_local), inverse_rotation(_object.inverse_rotation), flags(_object.flags)
{
    // The list links live in a virtual base, which the most derived class constructs: a derived
    // copy constructor may have copied them along, but the copy belongs to no list.
    previous = nullptr;
    next = nullptr;
}

null_object_c::~null_object_c() {}

null_object_c* null_object_c::Read(ifs_file_c& _file)
{
    ifs_file_c body;
    if (!OpenChunk(_file, kNullTag, chunk_version, body))
        return nullptr;
    // ReadBody throws on a body that is cut short, and the unique_ptr then frees the half-read
    // object. On success release() hands ownership to the caller.
    std::unique_ptr<null_object_c> object(new null_object_c());
    object->ReadBody(body);
    return object.release();
}

null_object_c* null_object_c::Clone() const
{
    // The copy is a plain null_object_c, so a derived class must override Clone to keep its own
    // type and fields. The caller owns the result.
    return new null_object_c(*this);
}

void null_object_c::Save(const char* _file_name)
{
    ofs_file_c file(_file_name);
    Write(file);
}

void null_object_c::Write(ofs_file_c& _file)
{
    ofs_file_c body;
    // The body is collected in its own file object first, so that WriteChunk gets it complete
    // together with the tag and version that Read asks for.
    WriteBody(body);
    WriteChunk(_file, kNullTag, chunk_version, body);
}

void null_object_c::PrepareMaps() {}

bool null_object_c::ReadParameters(const script_record_c& _record)
{
    const char* keyword = _record.GetKeyword();
    if (!keyword)
        return false;
    // Keywords match regardless of case, and any non-zero integer in token 1 switches the flag on.
    if (_stricmp(keyword, "DepthTest") == 0)
    {
        SetFlags(ITEM_DEPTH_TEST, _record.GetTokenInt(1) != 0);
        return true;
    }
    if (_stricmp(keyword, "ShadowCasting") == 0)
    {
        SetFlags(ITEM_SHADOW_CASTING, _record.GetTokenInt(1) != 0);
        return true;
    }
    return false;
}

void null_object_c::AddFlags(std::uint32_t _mask)
{
    flags |= _mask;
}

void null_object_c::RemoveFlags(std::uint32_t _mask)
{
    flags &= ~_mask;
}

void null_object_c::GetBoundingBox(box_extent_c& _box)
{
    _box.SetEmpty();
}

const matrix3x3_c& null_object_c::GetWorldRotation() const
{
    // This is the inverse transpose of the world matrix's 3x3 part, so it carries inverse scale:
    // at a uniform scale of 2 its rows have length 0.5. Normals turned by it need normalising.
    return normal_rotation;
}

const matrix4x3_c& null_object_c::GetWorldToLocal() const
{
    return world_to_local;
}

const matrix3x3_c& null_object_c::GetInverseRotation() const
{
    return inverse_rotation;
}

const matrix4x3_c& null_object_c::GetBoxMatrix() const
{
    return world_matrix;
}

bool null_object_c::Render(std::vector<null_object_c*>&, std::vector<null_object_c*>&, scene_c*, camera_c*,
                           float, std::uint32_t, int)
{
    return false;
}

bool null_object_c::CollectShadowCasters(std::vector<null_object_c*>&, camera_c*)
{
    return false;
}

bool null_object_c::RayTest(float&, vector3_c&, const ray_c&, std::uint32_t, std::uint32_t, float)
{
    // Reports no hit and leaves the distance and hit outputs untouched.
    return false;
}

void null_object_c::Draw(bool) {}

void null_object_c::DrawShadow() {}

void null_object_c::DrawShadowVolume() {}

void null_object_c::DrawBones() {}

void null_object_c::DrawBoundingBox() {}

void null_object_c::UpdateTransform(entity_c* _default_parent)
{
    // The object's own parent wins; the default one serves only objects without a parent.
    entity_c* parent_entity = parent ? parent : _default_parent;
    matrix4x3_c step;
    if (pivot_position_set)
    {
        // Moving the pivot to the origin first makes scaling and rotation act about it. With pivot
        // (1,0,0), scale 2, no rotation and position (5,0,0), the point (1,0,0) ends at x = 5 and
        // (2,0,0) at x = 7.
        TranslationMatrix4x3(world_matrix, -pivot_position);
        ScalingMatrix4x3(step, scale);
        world_matrix *= step;
    }
    else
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

    world_to_local.SetInverse(world_matrix);
    // These two depend on the finished world matrix and its inverse, so they stay last. The
    // transpose equals the true inverse only without scale, whereas the transposed inverse keeps
    // normals perpendicular under uneven scale too.
    TransposedPart(inverse_rotation, world_matrix);
    TransposedPart(normal_rotation, world_to_local);
    // One unevenly scaled ancestor clears the flag for everything below it, even where the own
    // scale is (2,2,2).
    uniform_scale =
        (!parent_entity || parent_entity->GetMatrixFlag()) && scale.x == scale.y && scale.x == scale.z;
}

float* null_object_c::GetChannel(std::uint32_t _channel)
{
    if (_channel == CHANNEL_TRANSPARENCY)
        return &transparency;
    // The effective transparency and the matrices are rebuilt every frame, and the flags are no
    // float: their slots drive nothing.
    return entity_c::GetChannel(_channel);
}

void null_object_c::SetFlags(std::uint32_t _mask, bool _on)
{
    // Goes through the virtual AddFlags and RemoveFlags, so an override of those sees these
    // changes as well.
    if (_on)
        AddFlags(_mask);
    else
        RemoveFlags(_mask);
}

void null_object_c::SetEnabled(bool _drawn, bool _ray_testable)
{
    SetFlags(ITEM_DRAWN, _drawn);
    SetFlags(ITEM_RAY_TESTABLE, _ray_testable);
}

void null_object_c::SetTransparency(float _parent_transparency)
{
    // Own 0.5 under a parent of 0.5 gives 0.5 * 0.5 + 0.5 = 0.75; an own value of 1 stays 1 under
    // any finite parent value.
    effective_transparency = (1.0f - transparency) * _parent_transparency + transparency;
}

void null_object_c::WriteBody(ofs_file_c& _file) const
{
    _file << name;
    WriteTransform(_file);
    _file << transparency << flags;
}

void null_object_c::ReadBody(ifs_file_c& _file)
{
    string_c read_name;
    ReadChecked(_file, read_name);
    ReadTransform(_file);
    float read_transparency = 0.0f;
    std::uint32_t read_flags = 0;
    ReadChecked(_file, read_transparency);
    ReadChecked(_file, read_flags);
    // Assigned only after all the reads succeeded, so a short body leaves the name, transparency
    // and flags as they were.
    name = read_name;
    transparency = read_transparency;
    flags = read_flags;
}
