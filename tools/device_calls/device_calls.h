// The byte encoding of a sequence of Direct3D 9 device calls, read by the device-pair fuzz target
// (fuzz/device_pair_fuzz.cpp) and written by the seed writer (device_pair_seeds.h), so that a seed
// is a list of calls in source code rather than bytes made by hand.
//
// An input is a header that says how the devices are made, then calls until the input ends:
//
//   header: behaviour (choice of behaviours), depth-stencil format (choice of depth formats; the
//           first, D3DFMT_UNKNOWN, is none), back-buffer format (choice of formats), width and
//           height (one byte each, 0 asks for the default), multisample type (choice)
//   call:   one byte, the call (its number modulo the number of calls), then its arguments
//
// Arguments are read as:
//   - a choice: one byte, an index into the argument's table of likely values; 0xFF is followed by
//     the value itself (four bytes, little-endian); any other byte past the table wraps round;
//   - a count: one byte for 0 to 0xFD, 0xFE followed by two bytes, 0xFF by four;
//   - a float: one byte, an index into floats_table; 0xFF is followed by the float's four bytes;
//   - a handle: one byte; bit 7 asks for the object as the other device made it (each device gets
//     the other's object), the low seven bits pick among the live objects the argument takes, in
//     the order they came, modulo their number plus one: the one past the last is null;
//   - a flag: one byte, bit 0.
// Bytes past the end of the input read as 0, and the call they would start is not made.
//
// What each call reads is written next to it in device_call_e, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/d3d9/d3d9.h"

enum device_call_e : std::uint8_t
{
    // ---- Resources ----
    // Each starts with a flag: the output pointer is null.
    // no output, width, height, levels (counts), usage, format, pool
    DEVICE_CALL_CREATE_TEXTURE,
    // no output, edge, levels (counts), usage, format, pool
    DEVICE_CALL_CREATE_CUBE_TEXTURE,
    // no output, length (count), usage, FVF, pool
    DEVICE_CALL_CREATE_VERTEX_BUFFER,
    // no output, length (count), usage, format, pool
    DEVICE_CALL_CREATE_INDEX_BUFFER,
    // no output, width, height (counts), format, pool
    DEVICE_CALL_CREATE_PLAIN_SURFACE,
    // no output, with end marker (flag), element count (count, at most 16),
    // then each element: stream, offset (counts), type, method, usage,
    // usage index (one byte each)
    DEVICE_CALL_CREATE_DECLARATION,
    // no output, program (choice of programs_table)
    DEVICE_CALL_CREATE_VERTEX_SHADER,
    // no output, program
    DEVICE_CALL_CREATE_PIXEL_SHADER,

    // ---- Objects ----
    // handle (any object)
    DEVICE_CALL_RELEASE,
    // handle (any object)
    DEVICE_CALL_ADD_REF,
    // handle (any object), no output
    DEVICE_CALL_GET_DEVICE,
    // handle (any object), level (count), no output
    DEVICE_CALL_DESCRIBE,
    // handle (textures), face (choice), level (count), no output
    DEVICE_CALL_GET_SURFACE_LEVEL,
    // handle (lockables), face, level, with rectangle (flag), left, top,
    // right, bottom (counts), flags (choice of lock flags), no output
    DEVICE_CALL_LOCK_RECT,
    // handle (lockables), face, level
    DEVICE_CALL_UNLOCK_RECT,
    // handle (buffers), offset, size (counts), flags, no output
    DEVICE_CALL_LOCK_BUFFER,
    // handle (buffers)
    DEVICE_CALL_UNLOCK_BUFFER,
    // lock (count: which open lock), first byte, step (one byte each)
    DEVICE_CALL_FILL,

    // ---- Bindings ----
    // stage (count), handle (textures)
    DEVICE_CALL_SET_TEXTURE,
    // stage (count), no output
    DEVICE_CALL_GET_TEXTURE,
    // stream, handle (vertex buffers), offset, stride (counts)
    DEVICE_CALL_SET_STREAM_SOURCE,
    // stream (count), outputs left out (byte: bits 0, 1, 2)
    DEVICE_CALL_GET_STREAM_SOURCE,
    // handle (index buffers)
    DEVICE_CALL_SET_INDICES,
    // no output
    DEVICE_CALL_GET_INDICES,
    // index (count), handle (surfaces)
    DEVICE_CALL_SET_RENDER_TARGET,
    // index (count), no output
    DEVICE_CALL_GET_RENDER_TARGET,
    // swap chain, index (counts), no output
    DEVICE_CALL_GET_BACK_BUFFER,
    // handle (declarations)
    DEVICE_CALL_SET_DECLARATION,
    // no output
    DEVICE_CALL_GET_DECLARATION,
    // FVF (choice)
    DEVICE_CALL_SET_FVF,
    // no output
    DEVICE_CALL_GET_FVF,
    // handle (vertex programs)
    DEVICE_CALL_SET_VERTEX_SHADER,
    // no output
    DEVICE_CALL_GET_VERTEX_SHADER,
    // handle (pixel programs)
    DEVICE_CALL_SET_PIXEL_SHADER,
    // no output
    DEVICE_CALL_GET_PIXEL_SHADER,

    // ---- State ----
    // A value is a choice of values_table.
    // start, count (counts), no data (flag), first float
    DEVICE_CALL_SET_VERTEX_CONSTANTS,
    // start, count, no output
    DEVICE_CALL_GET_VERTEX_CONSTANTS,
    // start, count, no data, first float
    DEVICE_CALL_SET_PIXEL_CONSTANTS,
    // start, count, no output
    DEVICE_CALL_GET_PIXEL_CONSTANTS,
    // state (choice), value
    DEVICE_CALL_SET_RENDER_STATE,
    // state, no output
    DEVICE_CALL_GET_RENDER_STATE,
    // stage, type (counts), value
    DEVICE_CALL_SET_STAGE_STATE,
    // stage, type, no output
    DEVICE_CALL_GET_STAGE_STATE,
    // sampler, type (counts), value
    DEVICE_CALL_SET_SAMPLER_STATE,
    // sampler, type, no output
    DEVICE_CALL_GET_SAMPLER_STATE,
    // state (choice), no matrix (flag), 16 floats
    DEVICE_CALL_SET_TRANSFORM,
    // state, no output
    DEVICE_CALL_GET_TRANSFORM,
    // no viewport (flag), x, y, width, height (counts), min z, max z
    DEVICE_CALL_SET_VIEWPORT,
    // no output
    DEVICE_CALL_GET_VIEWPORT,
    // no rectangle (flag), left, top, right, bottom (counts)
    DEVICE_CALL_SET_SCISSOR,
    // no material (flag), 17 floats
    DEVICE_CALL_SET_MATERIAL,
    // no output
    DEVICE_CALL_GET_MATERIAL,
    // index (count), no light (flag), type (choice), 25 floats
    DEVICE_CALL_SET_LIGHT,
    // index, no output
    DEVICE_CALL_GET_LIGHT,
    // index (count), enable (value)
    DEVICE_CALL_LIGHT_ENABLE,
    // index, no output
    DEVICE_CALL_GET_LIGHT_ENABLE,
    // palette (count), no entries (flag), first byte
    DEVICE_CALL_SET_PALETTE,
    // palette (count)
    DEVICE_CALL_SET_CURRENT_PALETTE,
    // software (value)
    DEVICE_CALL_SET_SOFTWARE_PROCESSING,
    DEVICE_CALL_GET_SOFTWARE_PROCESSING,
    // swap chain (count), flags (value), no ramp (flag), first level (byte)
    DEVICE_CALL_SET_GAMMA_RAMP,
    // swap chain (count), no output
    DEVICE_CALL_GET_GAMMA_RAMP,

    // ---- Frames and pixels ----
    DEVICE_CALL_BEGIN_SCENE,
    DEVICE_CALL_END_SCENE,
    // count (count; at most 16 with rectangles), with rectangles (flag), the rectangles (four
    // counts each), flags (choice of clear flags), colour (four bytes), z (float), stencil (value)
    DEVICE_CALL_CLEAR,
    // with source (flag), its four counts, with destination (flag), its four counts, window
    // (choice of windows: none, the device's, one that is not there)
    DEVICE_CALL_PRESENT,
    // swap chain (count), handle (surfaces)
    DEVICE_CALL_GET_FRONT_BUFFER_DATA,
    // source handle (surfaces), with source rectangle (flag), its four
    // counts, destination handle, with destination rectangle (flag), its
    // four counts, filter (value)
    DEVICE_CALL_STRETCH_RECT,
    // type (choice of primitives), start, count (counts)
    DEVICE_CALL_DRAW_PRIMITIVE,
    // type, base vertex (four bytes, signed), min index, vertex count, start
    // index, count (counts)
    DEVICE_CALL_DRAW_INDEXED_PRIMITIVE,
    // type, count, stride (counts), no vertices (flag), first byte
    DEVICE_CALL_DRAW_PRIMITIVE_UP,
    // type, min index, vertex count, count (counts), index format (choice of
    // formats), no indices, no vertices (flags), first index, index step
    // (counts), stride (count), first byte
    DEVICE_CALL_DRAW_INDEXED_PRIMITIVE_UP,

    // ---- The device and the Direct3D objects ----
    // no output
    DEVICE_CALL_GET_DEVICE_CAPS,
    // swap chain (count), no output
    DEVICE_CALL_GET_DISPLAY_MODE,
    DEVICE_CALL_TEST_COOPERATIVE_LEVEL,
    // no output
    DEVICE_CALL_GET_DIRECT3D,
    // adapter (count), adapter format, usage, resource type, format
    DEVICE_CALL_CHECK_DEVICE_FORMAT,
    // adapter (count), adapter format, back-buffer format, windowed
    DEVICE_CALL_CHECK_DEVICE_TYPE,
    // adapter (count), adapter format, target format, depth format
    DEVICE_CALL_CHECK_DEPTH_STENCIL_MATCH,
    // adapter (count), format, windowed (value), type (choice)
    DEVICE_CALL_CHECK_MULTISAMPLE,
    // adapter (count), no output
    DEVICE_CALL_D3D_GET_DEVICE_CAPS,
    // The device's own reference goes: later device calls are not made (the
    // objects' still are).
    DEVICE_CALL_RELEASE_DEVICE,
    DEVICE_CALL_COUNT
};

// The name of a call, as the skip file and the report name it (the Direct3D method it makes).
const char* DeviceCallName(device_call_e _call);

// The kinds of object a handle picks among.
enum device_object_e : std::uint8_t
{
    DEVICE_OBJECT_TEXTURE = 1,
    DEVICE_OBJECT_CUBE_TEXTURE = 2,
    DEVICE_OBJECT_SURFACE = 4,
    DEVICE_OBJECT_VERTEX_BUFFER = 8,
    DEVICE_OBJECT_INDEX_BUFFER = 16,
    DEVICE_OBJECT_DECLARATION = 32,
    DEVICE_OBJECT_VERTEX_SHADER = 64,
    DEVICE_OBJECT_PIXEL_SHADER = 128,
    DEVICE_OBJECTS_TEXTURES = DEVICE_OBJECT_TEXTURE | DEVICE_OBJECT_CUBE_TEXTURE,
    DEVICE_OBJECTS_LOCKABLE = DEVICE_OBJECTS_TEXTURES | DEVICE_OBJECT_SURFACE,
    DEVICE_OBJECTS_BUFFERS = DEVICE_OBJECT_VERTEX_BUFFER | DEVICE_OBJECT_INDEX_BUFFER,
    DEVICE_OBJECTS_ANY = 255,
};

// The tables of likely values.
extern const std::span<const DWORD> behaviours_table;
extern const std::span<const DWORD> depth_formats_table;
extern const std::span<const DWORD> formats_table;
extern const std::span<const DWORD> multisamples_table;
extern const std::span<const DWORD> usages_table;
extern const std::span<const DWORD> pools_table;
extern const std::span<const DWORD> fvfs_table;
extern const std::span<const DWORD> faces_table;
extern const std::span<const DWORD> lock_flags_table;
extern const std::span<const DWORD> render_states_table;
extern const std::span<const DWORD> transforms_table;
extern const std::span<const DWORD> light_types_table;
extern const std::span<const DWORD> values_table;
extern const std::span<const DWORD> clear_flags_table;
extern const std::span<const DWORD> windows_table;
extern const std::span<const DWORD> primitives_table;
extern const std::span<const DWORD> resource_types_table;
extern const std::span<const DWORD> device_types_table;
extern const std::span<const float> floats_table;
// The programs a shader call passes: index i stands for programs_table[i], and the last for a null
// pointer.
extern const std::span<const D3DPROGRAM_DESC> programs_table;

// Reads an input as the header says.
class device_call_reader_c
{
public:
    device_call_reader_c(const std::uint8_t* _data, std::size_t _size) : data(_data), size(_size) {}

    // True once a read went past the end.
    bool Ended() const { return ended; }
    bool AtEnd() const { return at >= size; }

    std::uint8_t Byte();
    std::uint32_t Word();
    DWORD Choice(std::span<const DWORD> _table);
    std::uint32_t Count();
    float Float();
    bool Flag() { return (Byte() & 1) != 0; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool ended = false;
};

// Writes an input: the seeds.
class device_call_writer_c
{
public:
    const std::vector<std::uint8_t>& Bytes() const { return bytes; }

    void Byte(std::uint8_t _value) { bytes.push_back(_value); }
    void Word(std::uint32_t _value);
    void Choice(std::span<const DWORD> _table, DWORD _value);
    void Count(std::uint32_t _value);
    void Float(float _value);
    void Flag(bool _value) { Byte(_value ? 1 : 0); }
    void Call(device_call_e _call) { Byte(_call); }

private:
    std::vector<std::uint8_t> bytes;
};
