// Object-space bounding boxes carried into clip space for view culling, their six-bit clip codes
// and ray tests, the four-corner rectangle of the sprite family, and plain axis-aligned extents.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/maths.h"
#include "base/vector_helpers.h"

class ifs_file_c;
class ofs_file_c;
class bound_box_c;

// Clip-code bits: set when every corner lies inside that side of the view volume.
enum clip_code_e : std::uint32_t
{
    CLIP_NEAR = 1,    // z > 0
    CLIP_LEFT = 2,    // x > -w
    CLIP_RIGHT = 4,   // x <= w
    CLIP_TOP = 8,     // y <= w
    CLIP_BOTTOM = 16, // y > -w
    CLIP_FAR = 32,    // z <= w
    CLIP_SIDES = 63,
    CLIP_VISIBLE = 64,
    // Visible and wholly inside: children below such a parent skip their own test.
    CLIP_INSIDE = 127,
};

// An axis-aligned box in some space: what every scene item's GetBoundingBox returns.
struct box_extent_c
{
    vector3_c minimum;
    vector3_c maximum;

    // Minimum +FLT_MAX and maximum -FLT_MAX on every axis: not valid.
    void SetEmpty();
    // Corner 0 of the box as the minimum, corner 7 as the maximum.
    void SetFromBoundBox(const bound_box_c& _box);
    // The minimum is not above the maximum on any axis.
    bool IsValid() const;
};

static_assert(sizeof(box_extent_c) == 6 * sizeof(float) && std::is_trivial_v<box_extent_c>);

// Corner order from min to max: 0 (min.x, min.y, min.z), 1 (max.x, min.y, min.z),
// 2 (min.x, max.y, min.z), 3 (max.x, max.y, min.z), 4 (min.x, min.y, max.z), 5 (max.x, min.y, max.z),
// 6 (min.x, max.y, max.z), 7 (max.x, max.y, max.z).
class bound_box_c
{
public:
    static constexpr int kCornerCount = 8;

    // The empty box: from (FLT_MAX, FLT_MAX, FLT_MAX) to (-FLT_MAX, -FLT_MAX, -FLT_MAX).
    bound_box_c();
    bound_box_c(const vector3_c& _min, const vector3_c& _max);

    // Also sets the clip corners to the corners with w = 1 and the clip code to 0.
    void Set(const vector3_c& _min, const vector3_c& _max);

    const vector3_c& GetCorner(int _index) const { return corners[_index]; }
    const vector4_c& GetClipCorner(int _index) const { return clip_corners[_index]; }
    std::uint32_t GetClipCode() const { return clip_code; }

    // Component-wise minimum and maximum of the eight clip corners (w included).
    vector4_c GetMin() const;
    vector4_c GetMax() const;

    // Clip corners = (corner x _m, 1); clip code 0.
    void Transform(const matrix4x3_c& _m);
    // Clip corners = (corner x _model_view, 1) x _projection; clip code 0.
    void Project(const matrix4x3_c& _model_view, const matrix4x4_c& _projection);
    // A parent code of 127 gives 127 without a test; otherwise the clip test of the clip corners,
    // the parent's side bits counting as already inside. Stores and returns the code.
    std::uint32_t UpdateClipCode(std::uint32_t _parent_code);
    // Visible but crossing at least one side.
    bool NeedsClipping() const { return (clip_code & CLIP_SIDES) < CLIP_SIDES; }

    // The smallest distance (in units of the ray's direction) at which the ray meets a face of the
    // box in object space, faces behind the origin ignored; FLT_MAX when it meets none.
    float RayTest(const ray_c& _ray) const;
    // The point of the box nearest to _point: each coordinate clamped into the box.
    vector3_c ClosestPoint(const vector3_c& _point) const;

private:
    vector3_c corners[kCornerCount];
    vector4_c clip_corners[kCornerCount];
    std::uint32_t clip_code;
};

// The extent of _extent's box carried through _m, as an axis-aligned box in _m's space.
box_extent_c& TransformBoxExtent(box_extent_c& _out, const box_extent_c& _extent, const matrix4x3_c& _m);

// Corner 0 (x, y, z), then corner 7 (x, y, z): six aligned 32-bit floats.
ofs_file_c& operator<<(ofs_file_c& _file, const bound_box_c& _box);
// Reads six floats and sets the box from them. Floats that are not there keep the box's current
// corner values.
ifs_file_c& operator>>(ifs_file_c& _file, bound_box_c& _box);

// The sprite family's flat rectangle. From a first point a and a second point b its corners are
// (a.x, a.y, a.z), (b.x, a.y, a.z), (a.x, b.y, a.z), (b.x, b.y, a.z): all at the depth of a.
class bound_rect_c
{
public:
    static constexpr int kCornerCount = 4;

    // The empty rectangle: a = (FLT_MAX, FLT_MAX, FLT_MAX), b = (-FLT_MAX, -FLT_MAX).
    bound_rect_c();
    bound_rect_c(const vector3_c& _a, const vector3_c& _b);

    // b's z is not used. Also sets the clip corners to the corners with w = 1 and the code to 0.
    void Set(const vector3_c& _a, const vector3_c& _b);

    const vector3_c& GetCorner(int _index) const { return corners[_index]; }
    const vector4_c& GetClipCorner(int _index) const { return clip_corners[_index]; }
    std::uint32_t GetClipCode() const { return clip_code; }

    // Clip corners = (corner x _world, 1) x _view_projection; clip code 0.
    void Project(const matrix4x3_c& _world, const matrix4x4_c& _view_projection);
    std::uint32_t UpdateClipCode(std::uint32_t _parent_code);
    bool NeedsClipping() const { return (clip_code & CLIP_SIDES) < CLIP_SIDES; }

private:
    vector3_c corners[kCornerCount];
    vector4_c clip_corners[kCornerCount];
    std::uint32_t clip_code;
};
