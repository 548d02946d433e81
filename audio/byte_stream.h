// The audio library's buffered byte stream: a few raw virtual operations that a concrete stream
// implements (read, peek, write, seek, control), with buffering, bit reading and writing,
// big-endian readers and a numeric control call on top. Memory streams hold a block of memory;
// slice streams are a window of another stream; the MPEG audio decoder is a stream of PCM bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class byte_stream_c
{
public:
    // Mode bits.
    static constexpr std::uint32_t mode_open = 0x1;
    static constexpr std::uint32_t mode_readable = 0x2;
    static constexpr std::uint32_t mode_writable = 0x4;
    static constexpr std::uint32_t mode_seekable = 0x8;
    static constexpr std::uint32_t mode_growable = 0x10;

    // Control codes with a name of their own.
    static constexpr int control_position = 0;
    static constexpr int control_passed = 1;
    static constexpr int control_read_end = 2;
    static constexpr int control_write_end = 3;
    static constexpr int control_length = 4;
    static constexpr int control_short_read = 9;
    static constexpr int control_take_short_read = 10;
    static constexpr int control_short_write = 11;
    static constexpr int control_take_short_write = 12;
    static constexpr int control_remaining = 13;
    static constexpr int control_resize_read_buffer = 15;
    static constexpr int control_read_buffer_capacity = 16;
    static constexpr int control_buffered = 17;
    static constexpr int control_resize_buffer = 18;
    static constexpr int control_buffer_capacity = 19;
    static constexpr int control_read_index = 20;
    static constexpr int control_set_fill_byte = 21;
    static constexpr int control_fill_byte = 22;
    static constexpr int control_set_read_msb_first = 23;
    static constexpr int control_read_msb_first = 24;
    static constexpr int control_set_bit_order = 25;
    static constexpr int control_bit_order = 26;
    static constexpr int control_set_pad_bits = 27;
    static constexpr int control_pad_bits = 28;
    static constexpr int control_flush_read = 29;
    static constexpr int control_flush_second = 32;
    static constexpr int control_finish_reading = 42;
    static constexpr int control_finish_writing = 43;
    static constexpr int control_flush_writing = 44;
    static constexpr int control_at_end = 49;
    static constexpr int control_write_at_end = 50;
    static constexpr int control_set_tap = 51;

    byte_stream_c();
    byte_stream_c(const byte_stream_c&) = delete;
    byte_stream_c& operator=(const byte_stream_c&) = delete;

    // Raw operations of the concrete stream.
    virtual std::int32_t Close();
    virtual std::int32_t Read(void* _buffer, std::int32_t _bytes);
    virtual std::int32_t Peek(void* _buffer, std::int32_t _bytes);
    virtual std::int32_t Write(const void* _buffer, std::int32_t _bytes);
    virtual std::int32_t Seek(std::int32_t _position);
    // _value is an integer or a pointer as the code says; _argument a size, flag or pointer.
    virtual std::intptr_t Control(int _code, std::intptr_t _value, std::intptr_t _argument);
    virtual ~byte_stream_c();

    // Buffered operations, on the innermost stream.
    std::int32_t ReadBytes(void* _buffer, std::int32_t _bytes);
    std::int32_t PeekBytes(void* _buffer, std::int32_t _bytes);
    std::int32_t WriteBytes(const void* _buffer, std::int32_t _bytes);
    std::int32_t SeekTo(std::int32_t _position);
    std::int32_t SeekBy(std::int32_t _delta);
    std::int32_t SeekFromEnd(std::int32_t _delta);
    std::uint32_t GetMode() const;

    std::uint32_t ReadU8();
    std::uint32_t ReadU16BE();
    std::uint32_t ReadU32BE();
    std::uint32_t PeekU16BE();
    std::uint32_t PeekU32BE();

    // Bits, most significant first when the read bit order says so, else least significant.
    std::uint32_t ReadBits(int _count);
    void SkipBits(std::int32_t _count);
    void AlignBits();
    void WriteBits(std::uint32_t _value, int _count);
    void FlushBits();

    // Chains this stream to _inner: every public operation then works on the innermost stream.
    void SetInner(byte_stream_c* _inner, bool _owned);
    byte_stream_c* GetInner() const { return inner; }

protected:
    // Back to the state of a fresh stream (buffers released, position and length 0), with _mode.
    void ResetStream(std::uint32_t _mode, std::int32_t _length);
    void SetLength(std::int32_t _length) { length = _length; }
    void SetModeBits(std::uint32_t _mode) { mode = _mode; }
    std::int32_t GetPosition() const { return position; }
    std::int32_t GetLength() const { return length; }
    // The base's own answer to a control code, without the inner stream.
    std::intptr_t BaseControl(int _code, std::intptr_t _value, std::intptr_t _argument);

private:
    // A buffer whose capacity of up to 8 bytes lives inside the object.
    struct buffer_c
    {
        std::uint8_t* data = nullptr;
        std::int32_t capacity = 0;
        std::int32_t fill = 0;
        std::uint8_t small[8] = {};
        std::unique_ptr<std::uint8_t[]> large;

        void Resize(std::int32_t _capacity);
    };

    byte_stream_c* Innermost();
    const byte_stream_c* Innermost() const;
    bool Has(std::uint32_t _bits) const { return (mode & _bits) == _bits; }
    // Flush modes: 0 keeps what could not be written, 1 and 2 drop it; the buffer restarts at
    // the position on a seekable stream or in mode 2. 0 when bytes stay buffered.
    int FlushRead(int _mode);
    int FlushSecond(int _mode);
    std::int32_t ReadBuffered(std::uint8_t* _buffer, std::int32_t _bytes);
    std::int32_t ReadUnbuffered(std::uint8_t* _buffer, std::int32_t _bytes);
    void PassToTap(const void* _buffer, std::int32_t _bytes);
    std::uint32_t PeekBigEndian(int _bytes);
    std::uint32_t ReadBigEndian(int _bytes);

    buffer_c read_buffer;
    std::int32_t read_index = 0;
    std::int32_t buffer_offset = 0;
    bool dirty = false;
    buffer_c second_buffer;

    int bit_offset = 0;
    std::uint32_t bit_byte = 0;
    bool read_msb_first = true;
    bool write_msb_first = true;
    int pending_bit_count = 0;
    std::uint32_t pending_bits = 0;
    std::uint32_t pad_bits = 0;
    int fill_byte = -1;

    bool short_read = false;
    bool short_write = false;
    std::int32_t position = 0;
    std::int32_t length = 0;
    std::int32_t passed = 0;
    byte_stream_c* inner = nullptr;
    bool inner_owned = false;
    byte_stream_c* tap = nullptr;
    std::uint32_t mode = 0;
};

class memory_stream_c : public byte_stream_c
{
public:
    // Open flags.
    static constexpr std::uint32_t open_writable = 0x1;
    static constexpr std::uint32_t open_owned = 0x2;

    static constexpr int control_take_changed = 36;
    static constexpr int control_changed = 37;

    memory_stream_c() = default;
    ~memory_stream_c() override;

    void Open(void* _memory, std::int32_t _size, std::uint32_t _flags);
    // Makes the stream growable: writes past the end reallocate with _reserve bytes to spare.
    void SetGrowable(std::int32_t _reserve);
    const std::uint8_t* GetMemory() const { return memory; }

    std::int32_t Close() override;
    std::int32_t Read(void* _buffer, std::int32_t _bytes) override;
    std::int32_t Peek(void* _buffer, std::int32_t _bytes) override;
    std::int32_t Write(const void* _buffer, std::int32_t _bytes) override;
    std::int32_t Seek(std::int32_t _position) override;
    std::intptr_t Control(int _code, std::intptr_t _value, std::intptr_t _argument) override;

private:
    void Free();

    std::uint8_t* memory = nullptr;
    std::int32_t size = 0;
    std::int32_t offset = 0;
    std::int32_t allocated = 0;
    std::int32_t reserve = 0;
    bool owned = false;
    bool changed = false;
};

class slice_stream_c : public byte_stream_c
{
public:
    slice_stream_c() = default;
    ~slice_stream_c() override;

    // 0, or -1 when the inner stream cannot carry the slice.
    std::int32_t Open(byte_stream_c* _inner, std::int32_t _offset, std::int32_t _length);

    std::int32_t Close() override;
    std::int32_t Read(void* _buffer, std::int32_t _bytes) override;
    std::int32_t Peek(void* _buffer, std::int32_t _bytes) override;
    std::int32_t Write(const void* _buffer, std::int32_t _bytes) override;
    std::int32_t Seek(std::int32_t _position) override;

private:
    // _bytes cut to what the slice has left, with the inner stream moved to the slice position
    // (for reading only when it is seekable).
    std::int32_t Prepare(std::int32_t _bytes, bool _writing);

    byte_stream_c* slice_inner = nullptr;
    std::int32_t slice_offset = 0;
    std::int32_t slice_position = 0;
    std::int32_t slice_length = 0;
};
