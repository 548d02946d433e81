// The animated transform part of the scene graph: graph_c holds the envelopes that drive an
// item's float fields, entity_c the position, rotation, scale and pivots that every positioned
// thing (scene items, cameras, lights, bones) carries, with its parent and target links.
#pragma once

#include <cstdint>

#include "base/maths.h"
#include "engine/envelope.h"

class ifs_file_c;
class ofs_file_c;

// The envelope list of an animated object. Envelopes name the float they drive by a channel
// number from the owning class's channel table (GetChannel). Slot 0 of every table is the
// envelope list itself and drives nothing.
class graph_c : public animated_c
{
public:
    static constexpr std::uint32_t CHANNEL_ENVELOPES = 0;
    static constexpr std::uint32_t channel_count = 1;

    // Appends a copy of the envelope driving _member, a float of this object. A pointer that is
    // not an animatable float of this object's channel table throws std::invalid_argument; an
    // envelope of fewer than two keys is not added and the member keeps its value.
    void AddEnvelope(const envelope_c& _envelope, float* _member);

    // The channel of an animatable float of this object; 0 when _member is none.
    std::uint32_t ChannelOf(const float* _member);

    float* GetChannel(std::uint32_t _channel) override;
    // One past the last channel of this class's table.
    virtual std::uint32_t GetChannelCount() const { return channel_count; }

    envelope_list_c& GetEnvelopes() { return envelopes; }
    const envelope_list_c& GetEnvelopes() const { return envelopes; }

protected:
    envelope_list_c envelopes;
};

// Channel table of entity_c, in the order and 4-byte slots of its fields. The slots that hold no
// float (the two pivot flags, the parent and target links) keep their numbers but drive nothing.
//
//   0 envelope list      1-3 position x, y, z      4-6 rotation x, y, z (heading, pitch, bank)
//   7-9 scale x, y, z    10-12 pivot position      13 pivot-position-set flag
//   14-16 pivot rotation 17 pivot-rotation-set flag 18 parent   19 target   20 start time
class entity_c : public graph_c
{
public:
    static constexpr std::uint32_t CHANNEL_POSITION = 1;
    static constexpr std::uint32_t CHANNEL_ROTATION = 4;
    static constexpr std::uint32_t CHANNEL_SCALE = 7;
    static constexpr std::uint32_t CHANNEL_PIVOT_POSITION = 10;
    static constexpr std::uint32_t CHANNEL_PIVOT_POSITION_SET = 13;
    static constexpr std::uint32_t CHANNEL_PIVOT_ROTATION = 14;
    static constexpr std::uint32_t CHANNEL_PIVOT_ROTATION_SET = 17;
    static constexpr std::uint32_t CHANNEL_PARENT = 18;
    static constexpr std::uint32_t CHANNEL_TARGET = 19;
    static constexpr std::uint32_t CHANNEL_START_TIME = 20;
    static constexpr std::uint32_t channel_count = 21;

    entity_c();
    // Copies the envelopes and every field but the parent and target links, which start null.
    entity_c(const entity_c& _entity);
    entity_c& operator=(const entity_c&) = delete;
    virtual ~entity_c();

    // Sets every driven field to the first key of its envelope.
    virtual void Rewind();
    // Evaluates the envelopes at the local time (_time - start time) and returns it.
    virtual float Animate(float _time);
    // Rebuilds the world transform; _default_parent stands in when the entity has no parent.
    virtual void UpdateTransform(entity_c* _default_parent) = 0;
    virtual const matrix4x3_c& GetWorldMatrix() const = 0;
    // True when this entity and all its parents are scaled equally on the three axes.
    virtual bool GetMatrixFlag() const = 0;

    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

    vector3_c& GetPosition() { return position; }
    const vector3_c& GetPosition() const { return position; }
    void SetPosition(const vector3_c& _position) { position = _position; }
    vector3_c& GetRotation() { return rotation; }
    const vector3_c& GetRotation() const { return rotation; }
    void SetRotation(const vector3_c& _rotation) { rotation = _rotation; }
    vector3_c& GetScale() { return scale; }
    const vector3_c& GetScale() const { return scale; }
    void SetScale(const vector3_c& _scale) { scale = _scale; }

    // The pivot counts as set when any component is not 0 (a NaN counts as not 0).
    void SetPivotPosition(const vector3_c& _pivot);
    const vector3_c& GetPivotPosition() const { return pivot_position; }
    bool IsPivotPositionSet() const { return pivot_position_set; }
    void SetPivotRotation(const vector3_c& _pivot);
    const vector3_c& GetPivotRotation() const { return pivot_rotation; }
    bool IsPivotRotationSet() const { return pivot_rotation_set; }

    entity_c* GetParent() const { return parent; }
    void SetParent(entity_c* _parent) { parent = _parent; }
    entity_c* GetTarget() const { return target; }
    void SetTarget(entity_c* _target) { target = _target; }
    float GetStartTime() const { return start_time; }
    void SetStartTime(float _time) { start_time = _time; }

    // The transform record: envelope list, position, rotation, scale, pivot position (aligned
    // floats), pivot-position-set byte, pivot rotation, pivot-rotation-set byte, start time.
    void WriteTransform(ofs_file_c& _file) const;
    // Throws file_error_c ("Unexpected end of file!") when the record is cut short.
    void ReadTransform(ifs_file_c& _file);

protected:
    vector3_c position;
    vector3_c rotation;
    vector3_c scale;
    vector3_c pivot_position;
    bool pivot_position_set;
    vector3_c pivot_rotation;
    bool pivot_rotation_set;
    entity_c* parent;
    entity_c* target;
    float start_time;
};
