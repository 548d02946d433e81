/*
 * Turns the raw operations of a concrete stream into buffered reads, writes, seeks and bit access.
 * A public call first goes to the innermost stream of the chain, then to a buffer, and reaches the
 * raw virtuals when the buffer cannot serve it. A seekable stream uses read_buffer for both
 * directions, with buffer_offset + read_index equal to position; a forward-only stream collects
 * its writes in second_buffer. The raw stream may therefore stand elsewhere than position, which
 * the flushes put right. Memory and slice streams supply raw operations and call ResetStream on
 * opening to set their mode and length.
 */
#include "audio/byte_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Drops the old contents. A capacity of 1 to 8 uses the array inside the object and 9 or more a
// zeroed heap block. Capacity 0 leaves data null, which the callers take as unbuffered.
void byte_stream_c::buffer_c::Resize(std::int32_t _capacity)
{
    _capacity = std::max<std::int32_t>(_capacity, 0);
    large.reset();
    if (_capacity <= static_cast<std::int32_t>(sizeof(small)))
    {
        data = _capacity > 0 ? small : nullptr;
    }
    else
    {
        large = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(_capacity));
        data = large.get();
    }
    capacity = _capacity;
    fill = 0;
}

byte_stream_c::byte_stream_c() = default;

byte_stream_c::~byte_stream_c()
{
    // An inner stream that was chained without ownership is left alone.
    if (inner_owned)
    {
        delete inner;
    }
}

std::int32_t byte_stream_c::Close()
{
    return 0;
}

std::int32_t byte_stream_c::Read(void*, std::int32_t)
{
    return 0;
}

std::int32_t byte_stream_c::Peek(void*, std::int32_t)
{
    return 0;
}

std::int32_t byte_stream_c::Write(const void*, std::int32_t)
{
    return 0;
}

std::int32_t byte_stream_c::Seek(std::int32_t)
{
    return 0;
}

// Buffered bytes are thrown away, not written, so anything worth keeping has to be flushed before.
// Bit orders, pad bits, the fill byte and the inner stream survive the reset. Both capacities
// become 0, so buffering has to be asked for again through Control.
void byte_stream_c::ResetStream(std::uint32_t _mode, std::int32_t _length)
{
    read_buffer.Resize(0);
    second_buffer.Resize(0);
    read_index = 0;
    buffer_offset = 0;
    dirty = false;
    bit_offset = 0;
    bit_byte = 0;
    pending_bit_count = 0;
    pending_bits = 0;
    short_read = false;
    short_write = false;
    position = 0;
    passed = 0;
    length = _length;
    tap = nullptr;
    mode = _mode;
}

void byte_stream_c::SetInner(byte_stream_c* _inner, bool _owned)
{
    // Chaining the same stream again may change its ownership, so it must not be deleted in that
    // case.
    if (inner_owned && inner != _inner)
    {
        delete inner;
    }
    inner = _inner;
    inner_owned = _inner != nullptr && _owned;
}

// Follows the chain to its end, so the chain must not loop back on itself.
byte_stream_c* byte_stream_c::Innermost()
{
    byte_stream_c* stream = this;
    while (stream->inner != nullptr)
    {
        stream = stream->inner;
    }
    return stream;
}

const byte_stream_c* byte_stream_c::Innermost() const
{
    return const_cast<byte_stream_c*>(this)->Innermost();
}

std::uint32_t byte_stream_c::GetMode() const
{
    return Innermost()->mode;
}

void byte_stream_c::PassToTap(const void* _buffer, std::int32_t _bytes)
{
    if (tap != nullptr && _bytes > 0)
    {
        tap->WriteBytes(_buffer, _bytes);
    }
}

// Writes changed bytes back at buffer_offset, then restarts the buffer at position. The result is
// 0 just when mode 0 meets a short write; modes 1 and 2 drop the rest and go on.
int byte_stream_c::FlushRead(int _mode)
{
    if (dirty && read_buffer.fill > 0)
    {
        Seek(buffer_offset);
        std::int32_t written = Write(read_buffer.data, read_buffer.fill);
        if (written < read_buffer.fill)
        {
            short_write = true;
            if (_mode == 0)
            {
                // Keeps the unwritten tail at the front of the buffer. With 10 bytes filled and 4
                // written, the last 6 move down, buffer_offset grows by 4 and a read_index of 10
                // becomes 6, so both still describe the same position.
                const std::int32_t rest = read_buffer.fill - std::max<std::int32_t>(written, 0);
                std::memmove(read_buffer.data, read_buffer.data + read_buffer.fill - rest,
                             static_cast<std::size_t>(rest));
                buffer_offset += read_buffer.fill - rest;
                read_index = std::max<std::int32_t>(read_index - (read_buffer.fill - rest), 0);
                read_buffer.fill = rest;
                return 0;
            }
        }
        dirty = false;
        if (Has(mode_seekable))
        {
            Seek(position);
        }
    }
    // A forward-only stream keeps its unread bytes in modes 0 and 1, since they could not be read
    // from the source again.
    if (Has(mode_seekable) || _mode == 2)
    {
        read_buffer.fill = 0;
        read_index = 0;
        buffer_offset = position;
        if (Has(mode_seekable) && read_buffer.capacity > 0)
        {
            // The raw stream has run ahead by the bytes it read into the buffer, so it goes back
            // to where the caller stands.
            Seek(position);
        }
    }
    return 1;
}

// Sends the collected writes of a forward-only stream to the raw Write. In mode 0 unwritten bytes
// move to the front and the result is 0; in the other modes they are dropped.
int byte_stream_c::FlushSecond(int _mode)
{
    if (second_buffer.fill > 0)
    {
        std::int32_t written = Write(second_buffer.data, second_buffer.fill);
        // A negative result from Write counts as nothing written.
        written = std::max<std::int32_t>(written, 0);
        if (written < second_buffer.fill)
        {
            short_write = true;
            if (_mode == 0)
            {
                std::memmove(second_buffer.data, second_buffer.data + written,
                             static_cast<std::size_t>(second_buffer.fill - written));
                second_buffer.fill -= written;
                return 0;
            }
        }
        second_buffer.fill = 0;
    }
    return 1;
}

// Forces the raw result into 0 to _bytes, so an error code never reaches the position arithmetic.
std::int32_t byte_stream_c::ReadUnbuffered(std::uint8_t* _buffer, std::int32_t _bytes)
{
    std::int32_t count = std::max<std::int32_t>(Read(_buffer, _bytes), 0);
    count = std::min(count, _bytes);
    return count;
}

// Serves what the buffer holds, then refills it for a small rest or reads a large one straight
// into the caller's memory. With capacity 1024 and 100 bytes unread, a request for 300 copies 100,
// refills, takes 200 and leaves up to 824 for later; a request for 5000 reads the remaining 4900
// directly. The position is left for ReadBytes to advance.
std::int32_t byte_stream_c::ReadBuffered(std::uint8_t* _buffer, std::int32_t _bytes)
{
    std::int32_t done = std::min(read_buffer.fill - read_index, _bytes);
    if (done > 0)
    {
        std::memcpy(_buffer, read_buffer.data + read_index, static_cast<std::size_t>(done));
        read_index += done;
    }
    std::int32_t rest = _bytes - done;
    if (rest <= 0)
    {
        return done;
    }
    // The flush restarts the buffer (and moves a seekable source) at `position`, which must count
    // the bytes just served; the caller adds the whole count afterwards.
    position += done;
    const int flushed = FlushRead(0);
    position -= done;
    if (flushed == 0)
    {
        return done;
    }
    // The source now stands right after the bytes served.
    if (rest < read_buffer.capacity)
    {
        // Start the buffer over at the stream's position and fill all of it.
        read_buffer.fill = 0;
        read_index = 0;
        buffer_offset = position + done;
        std::int32_t got = std::clamp(Read(read_buffer.data, read_buffer.capacity), 0, read_buffer.capacity);
        read_buffer.fill = got;
        std::int32_t take = std::min(got, rest);
        std::memcpy(_buffer + done, read_buffer.data, static_cast<std::size_t>(take));
        read_index = take;
        return done + take;
    }
    // A rest at least as large as the buffer would gain nothing from an extra copy. The buffer is
    // left empty, starting where the direct read ended.
    std::int32_t got = ReadUnbuffered(_buffer + done, rest);
    read_buffer.fill = 0;
    read_index = 0;
    buffer_offset = position + done + got;
    return done + got;
}

// Returns the number of bytes really read, which is 0 for a stream that is not readable. A null
// _buffer skips the bytes instead of storing them.
std::int32_t byte_stream_c::ReadBytes(void* _buffer, std::int32_t _bytes)
{
    byte_stream_c* stream = Innermost();
    if (stream != this)
    {
        return stream->ReadBytes(_buffer, _bytes);
    }
    if (!Has(mode_readable) || _bytes < 1)
    {
        return 0;
    }
    if (_buffer == nullptr)
    {
        // A skip, read in pieces.
        std::uint8_t piece[256];
        std::int32_t done = 0;
        while (done < _bytes)
        {
            const std::int32_t want = std::min<std::int32_t>(_bytes - done, sizeof(piece));
            // Each piece goes through this same method, so skipped bytes still count in position
            // and reach the tap.
            const std::int32_t got = ReadBytes(piece, want);
            done += got;
            if (got < want)
            {
                break;
            }
        }
        return done;
    }
    auto* bytes = static_cast<std::uint8_t*>(_buffer);
    const std::int32_t count =
        read_buffer.capacity > 0 ? ReadBuffered(bytes, _bytes) : ReadUnbuffered(bytes, _bytes);
    position += count;
    passed += count;
    if (count < _bytes)
    {
        short_read = true;
        // The filling is not part of the result: with fill byte 0, a request for 10 that finds 6
        // clears the last 4 and returns 6. The tap gets just the 6.
        if (fill_byte >= 0)
        {
            std::memset(bytes + count, fill_byte, static_cast<std::size_t>(_bytes - count));
        }
    }
    PassToTap(bytes, count);
    return count;
}

// Looks ahead without moving position, in one of three ways: a seekable stream reads and seeks
// back, an unbuffered one asks the raw Peek, and a buffered forward-only one looks into its
// buffer.
std::int32_t byte_stream_c::PeekBytes(void* _buffer, std::int32_t _bytes)
{
    byte_stream_c* stream = Innermost();
    if (stream != this)
    {
        return stream->PeekBytes(_buffer, _bytes);
    }
    if (!Has(mode_readable) || _bytes <= 0 || _buffer == nullptr)
    {
        return 0;
    }
    auto* bytes = static_cast<std::uint8_t*>(_buffer);
    if (Has(mode_seekable))
    {
        // Reading and seeking back must not reach the tap twice.
        byte_stream_c* saved_tap = tap;
        tap = nullptr;
        const std::int32_t count = ReadBytes(bytes, _bytes);
        // The seek restores position but not passed, so the count is taken back by hand.
        passed -= count;
        SeekBy(-count);
        tap = saved_tap;
        return count;
    }
    if (read_buffer.capacity <= 0)
    {
        std::int32_t count = std::clamp(Peek(bytes, _bytes), 0, _bytes);
        if (count < _bytes)
        {
            short_read = true;
            if (fill_byte >= 0)
            {
                std::memset(bytes + count, fill_byte, static_cast<std::size_t>(_bytes - count));
            }
        }
        return count;
    }
    // On this path a peek can show no more than the buffer holds, so a request beyond its capacity
    // comes back short.
    std::int32_t unread = read_buffer.fill - read_index;
    if (unread < _bytes && unread < read_buffer.capacity)
    {
        // Makes room behind the unread bytes. With capacity 8, read_index 5 and fill 8, a peek of
        // 4 moves the 3 unread bytes to the front, raises buffer_offset by 5 and reads up to 5
        // more. The sum of buffer_offset and read_index stays the same.
        std::memmove(read_buffer.data, read_buffer.data + read_index, static_cast<std::size_t>(unread));
        buffer_offset += read_index;
        read_index = 0;
        read_buffer.fill = unread;
        const std::int32_t room = read_buffer.capacity - unread;
        read_buffer.fill += std::clamp(Read(read_buffer.data + unread, room), 0, room);
        unread = read_buffer.fill;
    }
    const std::int32_t count = std::min(unread, _bytes);
    std::memcpy(bytes, read_buffer.data + read_index, static_cast<std::size_t>(count));
    if (count < _bytes)
    {
        short_read = true;
    }
    return count;
}

// Returns how many bytes were taken, which may still sit in a buffer rather than in the raw
// stream. Fewer than asked sets short_write.
std::int32_t byte_stream_c::WriteBytes(const void* _buffer, std::int32_t _bytes)
{
    byte_stream_c* stream = Innermost();
    if (stream != this)
    {
        return stream->WriteBytes(_buffer, _bytes);
    }
    if (!Has(mode_writable) || _bytes < 1 || _buffer == nullptr)
    {
        return 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(_buffer);
    std::int32_t done = 0;
    // Reads and writes of a seekable stream share one buffer, so a read right after a write sees
    // the new bytes before they are flushed.
    if (Has(mode_seekable))
    {
        if (read_buffer.capacity <= 0)
        {
            done = std::clamp(Write(bytes, _bytes), 0, _bytes);
        }
        else
        {
            while (done < _bytes)
            {
                // With an empty buffer of 8, writing 20 bytes stores 8, flushes, stores 8, flushes
                // and leaves 4 in the buffer.
                if (read_index >= read_buffer.capacity)
                {
                    if (FlushRead(0) == 0)
                    {
                        break;
                    }
                }
                const std::int32_t take = std::min(read_buffer.capacity - read_index, _bytes - done);
                std::memcpy(read_buffer.data + read_index, bytes + done, static_cast<std::size_t>(take));
                read_index += take;
                // Overwriting the middle must not cut off the valid bytes behind it: with fill 8
                // and read_index 2, writing 3 moves the index to 5 and fill stays 8.
                read_buffer.fill = std::max(read_buffer.fill, read_index);
                dirty = true;
                done += take;
                // Advanced inside the loop, because the next FlushRead restarts the buffer at
                // position.
                position += take;
            }
            length = std::max(length, position);
            if (done < _bytes)
            {
                short_write = true;
            }
            passed += done;
            return done;
        }
    }
    else if (second_buffer.capacity <= 0)
    {
        done = std::clamp(Write(bytes, _bytes), 0, _bytes);
    }
    else
    {
        while (done < _bytes)
        {
            // Room is made when the buffer is full, and the loop ends at the first flush that
            // cannot write everything.
            if (second_buffer.fill >= second_buffer.capacity && FlushSecond(0) == 0)
            {
                break;
            }
            const std::int32_t take = std::min(second_buffer.capacity - second_buffer.fill, _bytes - done);
            std::memcpy(second_buffer.data + second_buffer.fill, bytes + done,
                        static_cast<std::size_t>(take));
            second_buffer.fill += take;
            done += take;
        }
    }
    // The buffered seekable path has moved position already and returned above; the other paths
    // are counted here.
    position += done;
    passed += done;
    if (Has(mode_seekable))
    {
        length = std::max(length, position);
    }
    if (done < _bytes)
    {
        short_write = true;
    }
    return done;
}

// Returns the position reached, which may differ from the one asked for. A stream that cannot seek
// stays where it is and reports that place.
std::int32_t byte_stream_c::SeekTo(std::int32_t _position)
{
    byte_stream_c* stream = Innermost();
    if (stream != this)
    {
        return stream->SeekTo(_position);
    }
    if (!Has(mode_seekable) || _position == position)
    {
        return position;
    }
    _position = std::max<std::int32_t>(_position, 0);
    // A partly used byte belongs to the old place, so the next ReadBits has to load a new one.
    bit_offset = 0;
    // Within an unchanged buffer just the index moves: with buffer_offset 100 and fill 50, targets
    // from 100 to 150 need no raw seek. A dirty buffer goes the long way, so its bytes are written
    // first.
    if (!dirty && read_buffer.capacity > 0 && _position >= buffer_offset &&
        _position <= buffer_offset + read_buffer.fill)
    {
        read_index = _position - buffer_offset;
        position = _position;
    }
    else
    {
        // Mode 1 gives up bytes that cannot be written, so the seek goes ahead regardless.
        FlushRead(1);
        _position = std::min(_position, length);
        position = std::max<std::int32_t>(Seek(_position), 0);
        read_buffer.fill = 0;
        read_index = 0;
        buffer_offset = position;
    }
    if (tap != nullptr)
    {
        // The tap follows to the position reached, which keeps later copies at matching offsets.
        tap->SeekTo(position);
    }
    return position;
}

// Adds to the innermost position, because the outer streams of a chain do not track one.
std::int32_t byte_stream_c::SeekBy(std::int32_t _delta)
{
    byte_stream_c* stream = Innermost();
    return stream->SeekTo(stream->position + _delta);
}

// The offset is added to the length, so going back from the end takes a negative one: -10 in a
// stream of 100 leads to 90.
std::int32_t byte_stream_c::SeekFromEnd(std::int32_t _delta)
{
    byte_stream_c* stream = Innermost();
    return stream->SeekTo(stream->length + _delta);
}

// Takes at most 4 bytes, the size of the local array. The bytes 0x12 0x34 give 0x1234. Bytes that
// could not be read stay zero unless a fill byte is set, so with just 0x12 left a two-byte read
// gives 0x1200.
std::uint32_t byte_stream_c::ReadBigEndian(int _bytes)
{
    std::uint8_t bytes[4] = {};
    ReadBytes(bytes, _bytes);
    std::uint32_t value = 0;
    for (int i = 0; i < _bytes; ++i)
    {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Combines bytes as ReadBigEndian does but leaves the position alone. Bytes beyond what the peek
// can reach count as zero.
std::uint32_t byte_stream_c::PeekBigEndian(int _bytes)
{
    std::uint8_t bytes[4] = {};
    PeekBytes(bytes, _bytes);
    std::uint32_t value = 0;
    for (int i = 0; i < _bytes; ++i)
    {
        value = (value << 8) | bytes[i];
    }
    return value;
}

std::uint32_t byte_stream_c::ReadU8()
{
    return ReadBigEndian(1);
}

std::uint32_t byte_stream_c::ReadU16BE()
{
    return ReadBigEndian(2);
}

std::uint32_t byte_stream_c::ReadU32BE()
{
    return ReadBigEndian(4);
}

std::uint32_t byte_stream_c::PeekU16BE()
{
    return PeekBigEndian(2);
}

std::uint32_t byte_stream_c::PeekU32BE()
{
    return PeekBigEndian(4);
}

// Takes bits one by one from bit_byte, of which bit_offset bits are used up. For the byte 0xB4,
// reading 3 bits and then 5 gives 5 and 20 with the most significant bit first; with the least
// significant first, the first 3 bits give 4. More than 32 bits are cut to 32.
std::uint32_t byte_stream_c::ReadBits(int _count)
{
    byte_stream_c* stream = Innermost();
    if (stream != this)
    {
        return stream->ReadBits(_count);
    }
    std::uint32_t value = 0;
    for (int i = 0; i < _count && i < 32; ++i)
    {
        if (bit_offset == 0)
        {
            // The byte position moves past the whole byte as soon as its first bit is needed.
            bit_byte = ReadU8();
        }
        const std::uint32_t bit =
            read_msb_first ? (bit_byte >> (7 - bit_offset)) & 1u : (bit_byte >> bit_offset) & 1u;
        value = read_msb_first ? (value << 1) | bit : value | (bit << i);
        bit_offset = (bit_offset + 1) & 7;
    }
    return value;
}

// Skips in three steps: the rest of the current byte, whole bytes, then single bits. From
// bit_offset 3, skipping 20 uses 5 bits to finish the byte, passes 1 whole byte and reads the last
// 7 bits.
void byte_stream_c::SkipBits(std::int32_t _count)
{
    byte_stream_c* stream = Innermost();
    if (stream != this)
    {
        stream->SkipBits(_count);
        return;
    }
    if (_count <= 0)
    {
        return;
    }
    // Finish the current byte first.
    while (bit_offset != 0 && _count > 0)
    {
        bit_offset = (bit_offset + 1) & 7;
        --_count;
    }
    const std::int32_t bytes = _count / 8;
    if (Has(mode_seekable))
    {
        SeekBy(bytes);
    }
    else
    {
        ReadBytes(nullptr, bytes);
    }
    _count %= 8;
    if (_count > 0)
    {
        // These bits are read rather than counted, since bit_byte must hold the byte that the next
        // ReadBits continues in.
        ReadBits(_count);
    }
}

void byte_stream_c::AlignBits()
{
    byte_stream_c* stream = Innermost();
    // The current byte is already counted in position, so forgetting its remaining bits is enough
    // to start at the next byte.
    stream->bit_offset = 0;
}

// Collects bits in pending_bits and writes a byte whenever 8 are together; _count must not exceed
// 32. With the most significant bit first, the value 5 in 3 bits and then 20 in 5 bits give the
// byte 0xB4. Fewer than 8 bits wait for later calls or FlushBits.
void byte_stream_c::WriteBits(std::uint32_t _value, int _count)
{
    byte_stream_c* stream = Innermost();
    if (stream != this)
    {
        stream->WriteBits(_value, _count);
        return;
    }
    const bool msb_first = write_msb_first || (Has(mode_seekable) && read_msb_first);
    for (int i = 0; i < _count && i < 32; ++i)
    {
        const std::uint32_t bit = msb_first ? (_value >> (_count - 1 - i)) & 1u : (_value >> i) & 1u;
        pending_bits = msb_first ? (pending_bits << 1) | bit : pending_bits | (bit << pending_bit_count);
        if (++pending_bit_count == 8)
        {
            const std::uint8_t byte = static_cast<std::uint8_t>(pending_bits);
            WriteBytes(&byte, 1);
            pending_bits = 0;
            pending_bit_count = 0;
        }
    }
}

void byte_stream_c::FlushBits()
{
    byte_stream_c* stream = Innermost();
    if (stream != this)
    {
        stream->FlushBits();
        return;
    }
    if (pending_bit_count > 0)
    {
        // Fills up the last byte, which makes WriteBits send it. Three pending bits 101, most
        // significant first, become 0xA0 with zero padding and 0xBF with ones.
        WriteBits(pad_bits, 8 - pending_bit_count);
    }
}

// Passes the code on through the virtual call, so that a concrete inner stream can answer codes of
// its own before the base does.
std::intptr_t byte_stream_c::Control(int _code, std::intptr_t _value, std::intptr_t _argument)
{
    if (inner != nullptr)
    {
        return inner->Control(_code, _value, _argument);
    }
    return BaseControl(_code, _value, _argument);
}

std::intptr_t byte_stream_c::BaseControl(int _code, std::intptr_t _value, std::intptr_t _argument)
{
    const bool seekable = Has(mode_seekable);
    // Sets a flag and returns its former value, which lets the take codes read and clear in one
    // call.
    auto swap_flag = [](bool& _flag, bool _new_value)
    {
        const bool old = _flag;
        _flag = _new_value;
        return static_cast<std::intptr_t>(old);
    };
    switch (_code)
    {
    case control_position:
        return position;
    case control_passed:
        return seekable ? position : passed;
    case control_read_end:
        if (!Has(mode_readable))
        {
            return 1;
        }
        // Unread bytes in the buffer mean there is more to read, wherever the source stands. With
        // none left, the virtual Control is asked, so a concrete stream can decide its own end.
        if (read_buffer.fill - read_index != 0)
        {
            return 0;
        }
        return Control(control_at_end, 0, 0);
    case control_write_end:
        if (!Has(mode_writable))
        {
            return 1;
        }
        if (seekable)
        {
            // A growable stream has no end for writing.
            return position == length && !Has(mode_growable) ? 1 : 0;
        }
        return Control(control_write_at_end, 0, 0);
    case control_length:
        return length;
    case control_short_read:
        return short_read;
    case control_take_short_read:
        return swap_flag(short_read, false);
    case control_short_write:
        return short_write;
    case control_take_short_write:
        return swap_flag(short_write, false);
    case 13:
    case 14:
        return length - position;
    case control_resize_read_buffer:
        // Unread bytes of a forward-only stream would be lost with the old buffer, so the resize
        // is refused with 0 until they are read. A seekable stream can read them again, and its
        // flush empties the buffer.
        if (FlushRead(0) == 0 || read_buffer.fill - read_index > 0)
        {
            return 0;
        }
        // The new size comes in _argument and is held between 0 and 16777216 bytes.
        read_buffer.Resize(static_cast<std::int32_t>(std::clamp<std::intptr_t>(_argument, 0, 1 << 24)));
        read_index = 0;
        buffer_offset = position;
        return 1;
    case control_read_buffer_capacity:
        return read_buffer.capacity;
    case control_buffered:
        return read_buffer.fill - read_index;
    case control_resize_buffer:
        if (seekable)
        {
            // A seekable stream writes through the read buffer, so that is the one to resize.
            return BaseControl(control_resize_read_buffer, _value, _argument);
        }
        if (FlushSecond(0) == 0)
        {
            return 0;
        }
        second_buffer.Resize(static_cast<std::int32_t>(std::clamp<std::intptr_t>(_argument, 0, 1 << 24)));
        return 1;
    case control_buffer_capacity:
        return seekable ? read_buffer.capacity : second_buffer.capacity;
    case control_read_index:
        return read_index;
    case control_set_fill_byte:
    {
        const int old = fill_byte;
        // Negative turns filling off; otherwise the low 8 bits count, so 0x1FF becomes 0xFF.
        fill_byte = _argument < 0 ? -1 : static_cast<int>(_argument & 0xFF);
        return old;
    }
    case control_fill_byte:
        return fill_byte;
    case control_set_read_msb_first:
        return swap_flag(read_msb_first, _argument != 0);
    case control_read_msb_first:
        return read_msb_first;
    case control_set_bit_order:
        return swap_flag(seekable ? read_msb_first : write_msb_first, _argument != 0);
    case control_bit_order:
        return seekable ? read_msb_first : write_msb_first;
    case control_set_pad_bits:
    {
        const std::intptr_t old = pad_bits;
        // A full word of equal bits pads correctly for any number of missing bits and either bit
        // order.
        pad_bits = _argument > 0 ? 0xFFFFFFFFu : 0u;
        return old;
    }
    case control_pad_bits:
        return pad_bits;
    case 29:
    case 30:
    case 31:
        // The flush mode is part of the code: 29, 30 and 31 stand for modes 0, 1 and 2, and 32 to
        // 34 do the same for the second buffer.
        return FlushRead(_code - 29);
    case 32:
    case 33:
    case 34:
        return FlushSecond(_code - 32);
    case control_finish_reading:
        if (Has(mode_readable))
        {
            AlignBits();
            if (FlushRead(2) == 0)
            {
                return 0;
            }
            if (!seekable)
            {
                // Its buffered bytes are gone and cannot be fetched again, so a forward-only
                // stream stops being readable; a seekable one stays readable.
                mode &= ~mode_readable;
            }
        }
        return 1;
    case control_finish_writing:
        if (Has(mode_writable))
        {
            // The bits come first because the padded byte may itself land in the second buffer. If
            // that buffer cannot be emptied, the stream stays writable and the call can be
            // repeated.
            FlushBits();
            if (FlushSecond(0) == 0)
            {
                return 0;
            }
            mode &= ~mode_writable;
        }
        return 1;
    case control_flush_writing:
        // Mode 1 drops what the raw stream does not take, so the answer is 1 in either case.
        FlushSecond(1);
        return 1;
    case control_at_end:
        return position == length ? 1 : 0;
    case control_write_at_end:
        return 0;
    case control_set_tap:
        // The tap is not owned and must stay alive while it is set. ResetStream clears it, so it
        // has to be set after the stream is opened.
        tap = reinterpret_cast<byte_stream_c*>(_value);
        return 0;
    default:
        return 0;
    }
}

memory_stream_c::~memory_stream_c()
{
    Free();
}

// Owned memory must come from the malloc family, since it is released with free and resized with
// realloc. Clearing the fields makes a second call harmless.
void memory_stream_c::Free()
{
    if (owned)
    {
        std::free(memory);
    }
    memory = nullptr;
    size = 0;
    offset = 0;
    allocated = 0;
    owned = false;
}

// Ends the use of any earlier block first. With open_owned the stream takes over the block and
// frees it later; otherwise the caller must keep it alive while the stream is open. Null memory
// gives an open stream of size 0.
void memory_stream_c::Open(void* _memory, std::int32_t _size, std::uint32_t _flags)
{
    Close();
    memory = static_cast<std::uint8_t*>(_memory);
    size = memory != nullptr ? std::max<std::int32_t>(_size, 0) : 0;
    allocated = size;
    offset = 0;
    owned = (_flags & open_owned) != 0;
    changed = false;
    std::uint32_t new_mode = mode_open | mode_readable | mode_seekable;
    if ((_flags & open_writable) != 0)
    {
        new_mode |= mode_writable;
    }
    ResetStream(new_mode, size);
}

// Has to follow Open, which resets the mode bits. Growth also needs the block to be owned, as
// Write checks.
void memory_stream_c::SetGrowable(std::int32_t _reserve)
{
    reserve = std::max<std::int32_t>(_reserve, 0);
    SetModeBits(GetMode() | mode_growable);
}

std::int32_t memory_stream_c::Close()
{
    if ((GetMode() & mode_open) == 0)
    {
        return 0;
    }
    // Code 29 flushes changed bytes into the block, so it must run before the block is released.
    // BaseControl keeps the call on this stream even when an inner one is chained.
    BaseControl(29, 0, 0);
    if ((GetMode() & mode_growable) != 0 && owned && size < allocated)
    {
        // At least one byte is asked for, because realloc with size 0 may free the block. The
        // pointer is replaced on success alone, as a failed realloc leaves the old block valid.
        if (auto* shrunk = static_cast<std::uint8_t*>(std::realloc(memory, std::max<std::int32_t>(size, 1))))
        {
            memory = shrunk;
            allocated = size;
        }
    }
    Free();
    ResetStream(0, 0);
    return 0;
}

std::int32_t memory_stream_c::Read(void* _buffer, std::int32_t _bytes)
{
    // Peek never returns a negative count, so offset cannot move backwards or past size.
    const std::int32_t count = Peek(_buffer, _bytes);
    offset += count;
    return count;
}

std::int32_t memory_stream_c::Peek(void* _buffer, std::int32_t _bytes)
{
    if (_buffer == nullptr || _bytes <= 0 || offset >= size)
    {
        return 0;
    }
    // Cuts the request at the end of the data: size 10 and offset 7 leave 3 bytes for a request of
    // 5.
    const std::int32_t count = std::min(_bytes, size - offset);
    std::memcpy(_buffer, memory + offset, static_cast<std::size_t>(count));
    return count;
}

// Stores bytes at offset, first enlarging an owned growable block when they would pass its end. A
// block that cannot grow takes what fits: size 100 and offset 90 accept 10 of 30 bytes.
std::int32_t memory_stream_c::Write(const void* _buffer, std::int32_t _bytes)
{
    if (_buffer == nullptr || _bytes <= 0 || offset < 0)
    {
        return 0;
    }
    // Computed in 64 bits, as the sum could overflow 32; the limit of 1 << 30 then keeps the new
    // sizes within int32.
    const std::int64_t end = static_cast<std::int64_t>(offset) + _bytes;
    if (end > size && (GetMode() & mode_growable) != 0 && owned && end + reserve < (1 << 30))
    {
        // With size and allocated 100, offset 90, 30 bytes and a reserve of 50, end is 120 and the
        // block grows to 170, while size becomes just 120.
        const std::int64_t grown = end + reserve;
        if (grown > allocated)
        {
            auto* bigger = static_cast<std::uint8_t*>(std::realloc(memory, static_cast<std::size_t>(grown)));
            if (bigger != nullptr)
            {
                std::memset(bigger + allocated, 0, static_cast<std::size_t>(grown - allocated));
                memory = bigger;
                allocated = static_cast<std::int32_t>(grown);
            }
        }
        // Tested apart from the realloc result, because the old block may have room enough even
        // when enlarging it failed.
        if (end <= allocated)
        {
            size = static_cast<std::int32_t>(end);
            // The base clamps seeks to its own length, which therefore has to follow the growth.
            SetLength(std::max(GetLength(), size));
        }
    }
    if (offset >= size)
    {
        return 0;
    }
    const std::int32_t count = std::min(_bytes, size - offset);
    std::memcpy(memory + offset, _buffer, static_cast<std::size_t>(count));
    offset += count;
    // Set by the raw write, so bytes still waiting in a buffer do not show as a change until they
    // are flushed.
    changed = true;
    return count;
}

std::int32_t memory_stream_c::Seek(std::int32_t _position)
{
    offset = std::clamp(_position, 0, size);
    return offset;
}

std::intptr_t memory_stream_c::Control(int _code, std::intptr_t _value, std::intptr_t _argument)
{
    if (GetInner() == nullptr && (_code == control_take_changed || _code == control_changed))
    {
        const bool old = changed;
        if (_code == control_take_changed)
        {
            // Taking the flag normally clears it; a growable stream can have it set again through
            // a nonzero _argument.
            changed = (GetMode() & mode_growable) != 0 && _argument != 0;
        }
        return old;
    }
    return byte_stream_c::Control(_code, _value, _argument);
}

slice_stream_c::~slice_stream_c() = default;

// Sets up a window of _inner, which is borrowed and must outlive its use here. A failed open
// leaves this stream closed, because the reset comes before the checks.
std::int32_t slice_stream_c::Open(byte_stream_c* _inner, std::int32_t _offset, std::int32_t _length)
{
    ResetStream(0, 0);
    slice_inner = nullptr;
    if (_inner == nullptr)
    {
        return -1;
    }
    const std::uint32_t inner_mode = _inner->GetMode();
    if (inner_mode == 0 || (inner_mode & ~mode_open) == mode_growable)
    {
        return -1;
    }
    // A negative offset or length means nothing of the inner stream.
    _offset = std::max<std::int32_t>(_offset, 0);
    _length = std::max<std::int32_t>(_length, 0);
    if ((inner_mode & mode_seekable) != 0)
    {
        // Cuts the window to the inner stream: with length 100, offset 80 and a requested length
        // of 50, 20 bytes remain.
        const auto inner_length = static_cast<std::int32_t>(_inner->Control(control_length, 0, 0));
        _offset = std::min(_offset, std::max<std::int32_t>(inner_length, 0));
        _length = std::min(_length, std::max<std::int32_t>(inner_length - _offset, 0));
    }
    else if ((inner_mode & mode_readable) == 0 || _inner->Control(control_position, 0, 0) != _offset)
    {
        // A forward-only inner stream cannot be moved, so it has to be readable and stand exactly
        // at the offset.
        return -1;
    }
    // Held apart from the base's inner link, since chaining with SetInner would send the public
    // calls past the window.
    slice_inner = _inner;
    slice_offset = _offset;
    slice_position = 0;
    slice_length = _length;
    // The growable bit is not taken over, so the window keeps its fixed length.
    ResetStream(mode_open | (inner_mode & (mode_readable | mode_writable | mode_seekable)), _length);
    return 0;
}

std::int32_t slice_stream_c::Close()
{
    // Lets go of the inner stream without closing it.
    slice_inner = nullptr;
    slice_offset = slice_position = slice_length = 0;
    ResetStream(0, 0);
    return 0;
}

std::int32_t slice_stream_c::Prepare(std::int32_t _bytes, bool _writing)
{
    if (slice_inner == nullptr)
    {
        return 0;
    }
    _bytes = std::clamp(_bytes, 0, std::max<std::int32_t>(slice_length - slice_position, 0));
    // A forward-only inner stream is read where it stands, which is where the slice stands.
    if (_bytes > 0 && (_writing || (slice_inner->GetMode() & mode_seekable) != 0))
    {
        // Done before each access, because other users of the inner stream may have moved it. A
        // slice at offset 80 and position 5 continues at 85.
        slice_inner->SeekTo(slice_offset + slice_position);
    }
    return _bytes;
}

std::int32_t slice_stream_c::Read(void* _buffer, std::int32_t _bytes)
{
    _bytes = Prepare(_bytes, false);
    if (_bytes == 0)
    {
        return 0;
    }
    // Uses the inner stream's buffered call, so its buffer and position stay in step. The slice
    // advances by what really arrived.
    const std::int32_t count = std::clamp(slice_inner->ReadBytes(_buffer, _bytes), 0, _bytes);
    slice_position += count;
    return count;
}

std::int32_t slice_stream_c::Peek(void* _buffer, std::int32_t _bytes)
{
    _bytes = Prepare(_bytes, false);
    // slice_position stays as it is, so the next Read returns the same bytes.
    return _bytes == 0 ? 0 : std::clamp(slice_inner->PeekBytes(_buffer, _bytes), 0, _bytes);
}

std::int32_t slice_stream_c::Write(const void* _buffer, std::int32_t _bytes)
{
    _bytes = Prepare(_bytes, true);
    if (_bytes == 0)
    {
        return 0;
    }
    const std::int32_t count = std::clamp(slice_inner->WriteBytes(_buffer, _bytes), 0, _bytes);
    slice_position += count;
    return count;
}

std::int32_t slice_stream_c::Seek(std::int32_t _position)
{
    // Just notes the place within the window; Prepare moves the inner stream at the next access.
    slice_position = std::clamp(_position, 0, slice_length);
    return slice_position;
}
