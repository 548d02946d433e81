/*
 * Ties envelopes to the float members of an object by channel number, and copies, animates and
 * streams an entity's transform. AddEnvelope turns a member pointer into a channel by searching
 * the object's own GetChannel table, so what is stored is a number, not an address. Rewind and
 * Animate then pass the object itself to the envelope list. A class that adds floats overrides
 * GetChannel and GetChannelCount together and hands other numbers down to its base.
 */
#include "engine/graph.h"

#include <stdexcept>

#include "base/file.h"
#include "base/vector_helpers.h"
#include "engine/chunk_io.h"

namespace
{
bool AnyNonZero(const vector3_c& _vector)
{
    // != is true for a NaN as well.
    return _vector.x != 0.0f || _vector.y != 0.0f || _vector.z != 0.0f;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// graph_c

void graph_c::AddEnvelope(const envelope_c& _envelope, float* _member)
{
    std::uint32_t channel = ChannelOf(_member);
    if (channel == 0)
        throw std::invalid_argument("void graph_c::AddEnvelope()");
    // The channel test comes first, so a foreign pointer throws even when the envelope is too
    // short to be added.
    if (_envelope.keys.size() < 2)
        return;
    envelope_c copy(_envelope);
    copy.channel = channel;
    envelopes.Add(copy);
}

std::uint32_t graph_c::ChannelOf(const float* _member)
{
    // Slots without a float give null from GetChannel, so a null _member would otherwise match one
    // of them: slot 13 in an entity_c.
    if (!_member)
        return 0;
    const std::uint32_t count = GetChannelCount();
    for (std::uint32_t channel = 1; channel < count; ++channel)
        if (GetChannel(channel) == _member)
            return channel;
    return 0;
}

float* graph_c::GetChannel(std::uint32_t)
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// entity_c

entity_c::entity_c()
    : position{0.0f, 0.0f, 0.0f}, rotation{0.0f, 0.0f, 0.0f}, scale{1.0f, 1.0f, 1.0f}, pivot_position{0.0f,
                                                                                                      0.0f,
                                                                                                      0.0f},
      pivot_position_set(false), pivot_rotation{0.0f, 0.0f, 0.0f}, pivot_rotation_set(false), parent(nullptr),
      target(nullptr), start_time(0.0f)
{
}

// The copied envelopes drive the copy's own fields, because they refer to them by channel number.
entity_c::entity_c(const entity_c& _entity)
    : graph_c(_entity), position(_entity.position), rotation(_entity.rotation), scale(_entity.scale),
      pivot_position(_entity.pivot_position), pivot_position_set(_entity.pivot_position_set),
      pivot_rotation(_entity.pivot_rotation), pivot_rotation_set(_entity.pivot_rotation_set), parent(nullptr),
      target(nullptr), start_time(_entity.start_time)
{
}

entity_c::~entity_c() {}

void entity_c::Rewind()
{
    envelopes.Rewind(*this);
}

float entity_c::Animate(float _time)
{
    // Taken before Evaluate, because the start time is itself channel 20 and an envelope may
    // change it. With a start time of 2, a _time of 5 gives 3.
    float local = _time - start_time;
    envelopes.Evaluate(*this, local);
    return local;
}

float* entity_c::GetChannel(std::uint32_t _channel)
{
    // The lower bound is tested first so that the unsigned subtraction cannot wrap. Channel 5
    // fails here and becomes component 1 of the rotation.
    if (_channel >= CHANNEL_POSITION && _channel < CHANNEL_POSITION + 3)
        return Vector3Component(position, _channel - CHANNEL_POSITION);
    if (_channel >= CHANNEL_ROTATION && _channel < CHANNEL_ROTATION + 3)
        return Vector3Component(rotation, _channel - CHANNEL_ROTATION);
    if (_channel >= CHANNEL_SCALE && _channel < CHANNEL_SCALE + 3)
        return Vector3Component(scale, _channel - CHANNEL_SCALE);
    if (_channel >= CHANNEL_PIVOT_POSITION && _channel < CHANNEL_PIVOT_POSITION + 3)
        return Vector3Component(pivot_position, _channel - CHANNEL_PIVOT_POSITION);
    if (_channel >= CHANNEL_PIVOT_ROTATION && _channel < CHANNEL_PIVOT_ROTATION + 3)
        return Vector3Component(pivot_rotation, _channel - CHANNEL_PIVOT_ROTATION);
    if (_channel == CHANNEL_START_TIME)
        return &start_time;
    // The pivot flags and the links are no floats; channel 0 is the envelope list.
    return graph_c::GetChannel(_channel);
}

void entity_c::SetPivotPosition(const vector3_c& _pivot)
{
    pivot_position = _pivot;
    // Worked out again on each call, so a zero pivot clears the flag.
    pivot_position_set = AnyNonZero(_pivot);
}

void entity_c::SetPivotRotation(const vector3_c& _pivot)
{
    pivot_rotation = _pivot;
    pivot_rotation_set = AnyNonZero(_pivot);
}

void entity_c::WriteTransform(ofs_file_c& _file) const
{
    envelopes.Write(_file);
    WriteVector3(_file, position);
    WriteVector3(_file, rotation);
    WriteVector3(_file, scale);
    WriteVector3(_file, pivot_position);
    _file << static_cast<std::uint8_t>(pivot_position_set ? 1 : 0);
    WriteVector3(_file, pivot_rotation);
    _file << static_cast<std::uint8_t>(pivot_rotation_set ? 1 : 0);
    _file << start_time;
}

void entity_c::ReadTransform(ifs_file_c& _file)
{
    // Must follow the field order of WriteTransform. Fields are filled in place, so a throw
    // part-way leaves the earlier ones changed.
    envelopes.Read(_file);
    ReadChecked(_file, position);
    ReadChecked(_file, rotation);
    ReadChecked(_file, scale);
    ReadChecked(_file, pivot_position);
    // Taken from the record as stored, not derived from the pivot.
    pivot_position_set = ReadCheckedFlag(_file);
    ReadChecked(_file, pivot_rotation);
    pivot_rotation_set = ReadCheckedFlag(_file);
    ReadChecked(_file, start_time);
}
