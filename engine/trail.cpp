/*
 * A moving node leaves a ribbon of cross-sections behind it, each made of two vertices, with the
 * oldest at index 0 and the head at head_index. Every Step turns the motion since the last drop
 * into two head edges facing the camera, and Drop then decides by distance and age whether to add
 * a cross-section, make room or start over. The vertex normals carry times and markers instead of
 * directions, and Drop reads them back to find what has expired. A head_index of -1 means that the
 * ribbon is empty.
 */
#include "engine/trail.h"

#include <algorithm>
#include <cfloat>

#include "base/file.h"
#include "base/script.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/chunk_io.h"
#include "engine/geometry_def.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "platform/win/win_string.h"

namespace
{
// A NaN fails the comparison and so becomes FLT_EPSILON too, just like zero and negative values.
float AtLeastEpsilon(float _value)
{
    return _value > FLT_EPSILON ? _value : FLT_EPSILON;
}

// Places cross-section _index at the head edges with the head marker 0.
void PlaceCrossSection(triangle_set_c& _ribbon, std::size_t _index, const vector3_c& _a, const vector3_c& _b)
{
    vertex_c& a = _ribbon.vertices[2 * _index];
    vertex_c& b = _ribbon.vertices[2 * _index + 1];
    a.position = _a;
    b.position = _b;
    // Only the marker changes. The drop time in x and the join weight in z stay as they were set
    // when this cross-section became the head, so its age counts from that earlier drop.
    a.normal.y = 0.0f;
    b.normal.y = 0.0f;
}

// Fills cross-section _index: the head edges, (drop time, head marker, join weight) as the normal,
// and (across, along) as the texture coordinates.
void SetCrossSection(triangle_set_c& _ribbon, std::size_t _index, const vector3_c& _a, const vector3_c& _b,
                     float _drop_time, bool _head, float _join_weight)
{
    const float along = _index % 2 == 1 ? 1.0f : 0.0f;
    vertex_c& a = _ribbon.vertices[2 * _index];
    vertex_c& b = _ribbon.vertices[2 * _index + 1];
    a.position = _a;
    b.position = _b;
    // Both edges get the same time and weight. The expiry loop in Drop looks only at the first
    // vertex of a pair, so the two must agree.
    a.normal = {_drop_time, _head ? trail_c::head_marker_a : 0.0f, _join_weight};
    b.normal = {_drop_time, _head ? trail_c::head_marker_b : 0.0f, _join_weight};
    a.texCoords[0] = {0.0f, along};
    b.texCoords[0] = {1.0f, along};
}
} // namespace

// A last drop time of -FLT_MAX makes the ribbon count as expired at the first Drop, and
// reset_pending makes that Drop take its starting position from the node.
trail_c::trail_c(const char* _name, renderer_c* _renderer)
    : clocked_effect_c(_name, _renderer, effect_kind), segments(0), segment_size(1.0f), lifetime(0.0f),
      measure(0.0f), last_drop_time(-FLT_MAX), head_index(-1), drop_position{0.0f, 0.0f, 0.0f},
      reset_pending(true), head_edge_a{0.0f, 0.0f, 0.0f}, head_edge_b{0.0f, 0.0f, 0.0f}
{
    flags |= default_flags;
}

// The running state is copied along with the settings, so the copy goes on from the same last drop
// time and position.
trail_c::trail_c(const trail_c& _trail)
    : virtual_node_c<null_object_c>(), clocked_effect_c(_trail), segments(_trail.segments),
      segment_size(_trail.segment_size), lifetime(_trail.lifetime), measure(_trail.measure),
      last_drop_time(_trail.last_drop_time), head_index(_trail.head_index),
      drop_position(_trail.drop_position), reset_pending(_trail.reset_pending),
      head_edge_a(_trail.head_edge_a), head_edge_b(_trail.head_edge_b)
{
}

trail_c* trail_c::Clone() const
{
    return new trail_c(*this);
}

// ---------------------------------------------------------------------------------------------
// The "TRAL" chunk

void trail_c::ReadFields(ifs_file_c& _body)
{
    // The order of the four fields must match WriteFields. ReadCount gets the limit on segments,
    // as this number sizes the vertex array in BuildMesh.
    segments = ReadCount(_body, max_segments, "Too many segments!");
    ReadChecked(_body, segment_size);
    ReadChecked(_body, lifetime);
    ReadChecked(_body, measure);
}

void trail_c::WriteFields(ofs_file_c& _body)
{
    _body << segments << segment_size << lifetime << measure;
}

trail_c* trail_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    return ReadEffect<trail_c>(_file, _renderer);
}

// ---------------------------------------------------------------------------------------------
// Settings

void trail_c::SetSegments(std::uint32_t _segments)
{
    SetMeshCount(segments, _segments, max_segments);
}

void trail_c::SetSegmentSize(float _size)
{
    // Negative sizes and NaN become 0, which puts both edges on the centre line.
    segment_size = _size > 0.0f ? _size : 0.0f;
}

void trail_c::SetLifetime(float _lifetime)
{
    lifetime = AtLeastEpsilon(_lifetime);
}

void trail_c::SetMeasure(float _measure)
{
    // With a measure above 0, a node at rest has moved less than the measure and drops nothing; at
    // exactly 0 it would pass the distance test in Drop on every step.
    measure = AtLeastEpsilon(_measure);
}

bool trail_c::ReadKeyword(const char* _keyword, const script_record_c& _record)
{
    // Keywords match without regard to case.
    auto is = [_keyword](const char* _word) { return _stricmp(_keyword, _word) == 0; };

    if (is("Segments"))
    {
        // A negative count is turned into 0 before the cast, as -1 would become 4294967295
        // segments.
        const int count = _record.GetTokenInt(1);
        SetSegments(count > 0 ? static_cast<std::uint32_t>(count) : 0u);
    }
    else if (is("SegmentSize"))
        SetSegmentSize(_record.GetTokenFloat(1));
    else if (is("Lifetime"))
        SetLifetime(_record.GetTokenFloat(1));
    else if (is("Measure"))
        SetMeasure(_record.GetTokenFloat(1));
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The ribbon

void trail_c::GetHeadEdges(vector3_c& _a, vector3_c& _b) const
{
    // These edges are refreshed by Step while the node moves, so between drops they can be ahead
    // of the head stored in the ribbon.
    _a = head_edge_a;
    _b = head_edge_b;
}

triangle_set_c* trail_c::GetRibbon() const
{
    return FirstTriangleSet(mesh.get());
}

void trail_c::BuildMesh()
{
    // The cross-sections of the old mesh are gone; the head index must not point into them.
    head_index = -1;
    if (segments > 0 && renderer)
    {
        triangle_set_c* ribbon = nullptr;
        geometry_def_c definition =
            DynamicDefinition(GetName().c_str(), vertex_format_c(true, 0, 0, true, false, 1), ribbon);
        // A ribbon of n segments has n + 1 cross-sections of two vertices, so 10 segments need 22.
        // The mesh is created at this full size, and the resize in Drop stays within it.
        ribbon->vertices.resize(2 * static_cast<std::size_t>(segments) + 2);
        mesh = std::make_unique<mesh_c>(GetName().c_str(), definition, renderer);
    }
}

void trail_c::UpdateBoundingCube()
{
    // The reach is the way covered at top speed within one lifetime plus half the ribbon's width:
    // speed 10, lifetime 2 and size 1 give 20.5.
    SetCube(box, motion.maximum_speed * lifetime + segment_size * 0.5f);
}

void trail_c::UpdateHeadEdges(const camera_c& _camera)
{
    const vector3_c position = WorldPosition(world_matrix);
    // Without motion since the last drop there is no direction to normalise, so the previous edges
    // stay.
    if (!Vector3NotEqual(position, drop_position))
        return;
    // In camera axes the motion's screen direction is (x, y); the side runs across it.
    vector3_c direction;
    NormalizeVector3(SubtractVector3(direction, position, drop_position));
    MulVector3Matrix3x3(direction, direction, _camera.GetInverseRotation());
    // With segment_size 2, a motion of (1, 0) on the screen gives the side (0, -1), so edge a lies
    // 1 below the centre in y and edge b 1 above. The side is not normalised again, so the ribbon
    // narrows as the motion turns towards the view axis.
    vector3_c side{direction.y, -direction.x, 0.0f};
    ScaleVector3(side, side, segment_size * 0.5f);
    vector3_c centre;
    // Only the rotation is applied, without the camera's position; turning the edges back with the
    // opposite rotation returns them to world space.
    MulVector3Matrix3x3(centre, position, _camera.GetInverseRotation());
    vector3_c edge;
    MulVector3Matrix3x3(head_edge_a, AddVector3(edge, centre, side), _camera.GetRotation());
    MulVector3Matrix3x3(head_edge_b, SubtractVector3(edge, centre, side), _camera.GetRotation());
}

void trail_c::ShiftDown(triangle_set_c& _ribbon, std::uint32_t _from)
{
    // The end must be worked out from the old head_index. With the head at 4 and _from 2, vertices
    // 4 to 9 move to 0 to 5 and the head becomes 2. Copying forwards is right for this overlap,
    // because the target starts before the source.
    const std::size_t end = 2 * static_cast<std::size_t>(head_index) + 2;
    std::copy(_ribbon.vertices.begin() + static_cast<std::ptrdiff_t>(2 * static_cast<std::size_t>(_from)),
              _ribbon.vertices.begin() + static_cast<std::ptrdiff_t>(end), _ribbon.vertices.begin());
    head_index -= static_cast<std::int32_t>(_from);
}

void trail_c::Drop()
{
    Build();
    triangle_set_c* ribbon = GetRibbon();
    if (!ribbon)
        return;
    const vector3_c position = WorldPosition(world_matrix);
    // After a rewind the present position becomes the starting point, so a jump made in the
    // meantime is not bridged by a long segment.
    if (reset_pending)
    {
        drop_position = position;
        reset_pending = false;
    }
    const float now = clock.time;
    // When even the latest drop has outlived the lifetime, the whole ribbon has. This comes before
    // the distance test so that it also applies to a node at rest.
    if (lifetime <= now - last_drop_time)
        head_index = -1;
    vector3_c moved;
    // drop_position stays put on this return, so small moves add up: with measure 1 and steps of
    // 0.4 in a straight line, the third step drops. It is the straight distance that counts, not
    // the path length.
    if (Vector3Length(SubtractVector3(moved, position, drop_position)) < measure)
        return;
    drop_position = position;

    const std::int32_t capacity = static_cast<std::int32_t>(segments);
    if (head_index >= capacity)
    {
        // The head's marker is not 0, so it is never counted.
        std::uint32_t expired = 0;
        // Cross-sections are in order of age, so the search ends at the first live one. With 4
        // segments, stamps 1, 1, 2, 3, time 4.5 and lifetime 3, the first two have expired and the
        // head moves from 4 to 2.
        while (static_cast<std::int32_t>(expired) < head_index)
        {
            const vector3_c& stamp = ribbon->vertices[2 * static_cast<std::size_t>(expired)].normal;
            if (stamp.y != 0.0f || !(now - stamp.x >= lifetime))
                break;
            ++expired;
        }
        if (expired > 0)
            ShiftDown(*ribbon, expired);
        else
        {
            // Nothing has expired: the oldest cross-section goes, and the ribbon starts afresh at the
            // new first one.
            ShiftDown(*ribbon, 1);
            // The new first cross-section has no predecessor left to join, so it gets the same
            // weight 0 as the first one of a fresh ribbon.
            ribbon->vertices[0].normal.z = 0.0f;
            ribbon->vertices[1].normal.z = 0.0f;
        }
    }
    // Below capacity, the head added next gets at most the index segments, which keeps the
    // vertices within the size made by BuildMesh.
    if (head_index >= capacity)
        return;
    if (head_index < 0)
    {
        // A fresh ribbon needs two cross-sections at once: a fixed one at index 0 and the head at
        // index 1, both on the same edges until the next drop.
        SetCrossSection(*ribbon, 0, head_edge_a, head_edge_b, now, false, 0.0f);
        head_index = 0;
    }
    else
        PlaceCrossSection(*ribbon, static_cast<std::size_t>(head_index), head_edge_a, head_edge_b);
    ++head_index;
    const std::size_t head = static_cast<std::size_t>(head_index);
    // Shrinking matters as much as growing here: after a shift or a restart, this cuts off the old
    // vertices beyond the head.
    ribbon->vertices.resize(2 * head + 2);
    SetCrossSection(*ribbon, head, head_edge_a, head_edge_b, now, true, 1.0f);
    // Refresh follows the last vertex change, so the geometry is refreshed with both
    // cross-sections in place.
    mesh->GetGeometry()->Refresh();
    last_drop_time = now;
}

// ---------------------------------------------------------------------------------------------
// The frame

void trail_c::Step(const camera_c& _camera)
{
    // The edges come first, because Drop may move drop_position up to the node, and then no motion
    // would be left to take a direction from.
    UpdateHeadEdges(_camera);
    Drop();
}

void trail_c::DrawPass(renderer_c& _renderer, float _time, bool _clip)
{
    // The trail itself is passed, which gives the renderer the current head edges as well as the
    // ribbon.
    _renderer.DrawTrail(this, _time, _clip);
}

// ---------------------------------------------------------------------------------------------
// Animation

void trail_c::Rewind()
{
    // The old vertices stay until the next Drop, where this time makes them count as expired and
    // head_index returns to -1.
    last_drop_time = -FLT_MAX;
    reset_pending = true;
}
