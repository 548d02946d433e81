// Keyframed animation curves. An envelope drives one float member of its owner, named by a
// channel number; every frame the owner's envelope list is evaluated at the owner's time and each
// result is written into the member its channel names.
#pragma once

#include <cstdint>
#include <vector>

class ifs_file_c;
class ofs_file_c;

// Anything whose float members envelopes drive. Channel numbers are fixed per class by an
// explicit table, never by the compiler's layout, so that files keep their meaning everywhere.
class animated_c
{
public:
    virtual ~animated_c() = default;

    // The float that a channel drives, or null when the channel names no animatable float of
    // this object (such channels are ignored, whatever a file says).
    virtual float* GetChannel(std::uint32_t _channel) = 0;
};

// Shape of the segment that ends at a key.
enum envelope_shape_e : std::uint32_t
{
    SHAPE_TCB = 0,
    SHAPE_HERMITE = 1,
    SHAPE_BEZIER2 = 2,
    SHAPE_LINEAR = 3,
    SHAPE_STEP = 4,
};

// How an envelope continues before its first and after its last key.
enum envelope_behavior_e : std::uint32_t
{
    BEHAVIOR_RESET = 0,
    BEHAVIOR_CONSTANT = 1,
    BEHAVIOR_REPEAT = 2,
    BEHAVIOR_OSCILLATE = 3,
    BEHAVIOR_OFFSET_REPEAT = 4,
    BEHAVIOR_LINEAR = 5,
};

class envelope_key_c
{
public:
    float value = 0.0f;
    float time = 0.0f;
    std::uint32_t shape = SHAPE_TCB;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    // Hermite: incoming, outgoing tangent. Two-dimensional Bezier: incoming handle (time, value
    // offsets), then outgoing handle.
    float param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class envelope_c
{
public:
    // Bytes one key takes in a stream: ten aligned 32-bit slots (the shape byte is padded).
    static constexpr std::uint32_t key_stream_size = 40;
    // Halvings of the Bezier parameter search: far more than single precision can tell apart, and a
    // bound for curves whose time coordinate never comes within the tolerance.
    static constexpr int max_bezier_halvings = 64;

    explicit envelope_c(std::uint32_t _channel = 0) : channel(_channel) {}

    // The curve's value at a time.
    float Evaluate(float _time) const;

    void Write(ofs_file_c& _file) const;
    // Throws file_error_c ("Unexpected end of file!") when the stream does not hold the whole
    // envelope, in particular when its key count claims more keys than the bytes left can hold.
    void Read(ifs_file_c& _file);

    std::uint32_t channel;
    // In ascending time.
    std::vector<envelope_key_c> keys;
    std::uint32_t pre_behavior = BEHAVIOR_CONSTANT;
    std::uint32_t post_behavior = BEHAVIOR_CONSTANT;
};

// The envelopes of one owner, copied by value with it.
class envelope_list_c
{
public:
    // Writes each envelope's value at the time into the owner's float at its channel.
    void Evaluate(animated_c& _owner, float _time) const;
    // Writes each envelope's first key value (0 without keys) into the owner's float at its channel.
    void Rewind(animated_c& _owner) const;

    void Add(const envelope_c& _envelope) { envelopes.push_back(_envelope); }
    void Clear() { envelopes.clear(); }
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(envelopes.size()); }
    bool IsEmpty() const { return envelopes.empty(); }
    envelope_c& operator[](std::uint32_t _index) { return envelopes[_index]; }
    const envelope_c& operator[](std::uint32_t _index) const { return envelopes[_index]; }

    void Write(ofs_file_c& _file) const;
    // Replaces the list. Throws file_error_c ("Unexpected end of file!") for a stream that does not
    // hold the whole list; the list is then left empty.
    void Read(ifs_file_c& _file);

private:
    std::vector<envelope_c> envelopes;
};
