// The trail: a ribbon left behind a moving item (a streak behind a thrown or flying object). While
// the item moves, a new cross-section (a pair of vertices) is dropped each time it has covered a
// set distance; cross-sections expire after a lifetime, and the newest one stays glued to the item.
// Each cross-section lies across the motion as seen on screen, so the ribbon faces the camera. The
// renderer's DrawTrail joins and fades the cross-sections; parameter scripts configure the trail,
// and it travels as "TRAL".
#pragma once

#include <cstdint>

#include "base/maths.h"
#include "engine/chunk.h"
#include "engine/clocked_effect.h"

class triangle_set_c;

// Item flags with a trail meaning.
enum trail_flag_e : std::uint32_t
{
    TRAIL_ADDITIVE = 0x1000,
    TRAIL_MESH_DIRTY = 0x10000,
};

// Channel table of trail_c: null_object_c's channels 0-66, then its own fields in order in 4-byte
// slots. None of them is animated: the size, lifetime and measure keep their floors through their
// setters, and the rest is state.
//
//   67-123 box              124 ribbon mesh          125 segments           126 segment size
//   127 lifetime            128 measure              129-140 box matrix     141 map
//   142 renderer            143 trail time           144 previous trail time
//   145 last local time     146 last drop time       147 head index         148-150 drop position
//   151 reset pending       152-154 head edge A      155-157 head edge B
//   158-160 previous world position                  161 maximum speed      162 has previous position
class trail_c : public clocked_effect_c
{
public:
    static constexpr std::uint32_t channel_count = 163;
    static constexpr std::uint32_t tag = MakeTag("TRAL");
    static constexpr std::uint32_t chunk_version = 5;
    static constexpr effect_kind_c effect_kind{tag, chunk_version, TRAIL_MESH_DIRTY, TRAIL_ADDITIVE};
    // Drawn, depth-tested, fogged.
    static constexpr std::uint32_t default_flags = ITEM_DRAWN | ITEM_DEPTH_TEST | ITEM_FOG;
    // Two vertices a cross-section and two more: the most whose vertices a 20-bit device index
    // still reaches, and a bound on what a script or a file can make the trail allocate.
    static constexpr std::uint32_t max_segments = 524286;
    // The head marker of the newest cross-section's two edges.
    static constexpr float head_marker_a = 1.0f;
    static constexpr float head_marker_b = 2.0f;

    // _renderer is kept unowned; the ribbon mesh and the map are made with it.
    trail_c(const char* _name, renderer_c* _renderer);
    // Copies every setting and the running state, the ribbon mesh with vertices of its own, and
    // clones the map.
    trail_c(const trail_c& _trail);

    // Reads a "TRAL" chunk of this version into a new trail; null, with nothing consumed, for any
    // other chunk. A chunk cut short or corrupt throws file_error_c; a map without a renderer
    // std::invalid_argument.
    static trail_c* Read(ifs_file_c& _file, renderer_c* _renderer);

    // ---- Settings ---------------------------------------------------------------------------

    // A different count marks the ribbon mesh for rebuilding. Counts above max_segments give
    // max_segments.
    void SetSegments(std::uint32_t _segments);
    // 0 or less gives 0.
    void SetSegmentSize(float _size);
    // Not above FLT_EPSILON gives FLT_EPSILON.
    void SetLifetime(float _lifetime);
    void SetMeasure(float _measure);

    std::uint32_t GetSegments() const { return segments; }
    float GetSegmentSize() const { return segment_size; }
    float GetLifetime() const { return lifetime; }
    float GetMeasure() const { return measure; }

    // ---- Running state ----------------------------------------------------------------------

    // The two ends of the cross-section through the item's current position; the renderer's
    // DrawTrail uses them for the vertices that carry the head markers.
    void GetHeadEdges(vector3_c& _a, vector3_c& _b) const;
    float GetTrailTime() const { return clock.time; }
    float GetLastDropTime() const { return last_drop_time; }
    // -1 for an empty ribbon.
    std::int32_t GetHeadIndex() const { return head_index; }
    const vector3_c& GetDropPosition() const { return drop_position; }

    // The ribbon's vertices, null while there is no mesh: vertex 2i is edge A and 2i+1 edge B of
    // cross-section i; the normal carries (drop time, head marker, join weight) and coordinate set 0
    // (across, along). The set holds the vertices in use.
    triangle_set_c* GetRibbon() const;

    // The cube that the ribbon can reach, around the item.
    void UpdateBoundingCube() override;
    // The head edges across the item's motion as the camera sees it; unchanged while the item has
    // not left the last drop position.
    void UpdateHeadEdges(const camera_c& _camera);
    // Drops a cross-section when the item has covered the measure since the last one.
    void Drop();

    // ---- null_object_c ----------------------------------------------------------------------

    trail_c* Clone() const override;

    // ---- entity_c ---------------------------------------------------------------------------

    // The trail clock runs with the local time (clocked_effect_c::Animate); a rewind keeps the
    // clock, lets the ribbon expire, and takes the drop position afresh from the item. Nothing of
    // the trail's own is driven by an envelope.
    std::uint32_t GetChannelCount() const override { return channel_count; }

private:
    // The ribbon mesh, made when it is marked (Build): none for 0 segments or without a renderer. A
    // new mesh starts an empty ribbon.
    void BuildMesh() override;
    void ReadFields(ifs_file_c& _body) override;
    void WriteFields(ofs_file_c& _body) override;
    bool ReadKeyword(const char* _keyword, const script_record_c& _record) override;
    // In view: a trail out of view drops nothing, and starts afresh when it comes back after its
    // lifetime.
    void Step(const camera_c& _camera) override;
    void Rewind() override;
    void DrawPass(renderer_c& _renderer, float _time, bool _clip) override;
    // Moves cross-sections _from.. down to 0.. and lowers the head index by _from.
    void ShiftDown(triangle_set_c& _ribbon, std::uint32_t _from);

    std::uint32_t segments;
    float segment_size;
    float lifetime;
    float measure;
    float last_drop_time;
    std::int32_t head_index;
    vector3_c drop_position;
    bool reset_pending;
    vector3_c head_edge_a;
    vector3_c head_edge_b;
};
