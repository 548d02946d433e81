// A byte stream that can only be read forward, over a copy of a block of memory: the shape of a
// source that cannot seek.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/byte_stream.h"

class forward_stream_c : public byte_stream_c
{
public:
    explicit forward_stream_c(std::vector<std::uint8_t> _bytes) : bytes(std::move(_bytes))
    {
        ResetStream(mode_open | mode_readable, static_cast<std::int32_t>(bytes.size()));
    }

    std::int32_t Read(void* _buffer, std::int32_t _bytes) override
    {
        const std::int32_t count = Peek(_buffer, _bytes);
        offset += count;
        return count;
    }

    std::int32_t Peek(void* _buffer, std::int32_t _bytes) override
    {
        const auto count = std::clamp<std::int32_t>(static_cast<std::int32_t>(bytes.size()) - offset, 0,
                                                    std::max(_bytes, 0));
        std::copy_n(bytes.begin() + offset, count, static_cast<std::uint8_t*>(_buffer));
        return count;
    }

    std::intptr_t Control(int _code, std::intptr_t _value, std::intptr_t _argument) override
    {
        if (_code == control_at_end)
        {
            return offset >= static_cast<std::int32_t>(bytes.size()) ? 1 : 0;
        }
        return byte_stream_c::Control(_code, _value, _argument);
    }

private:
    std::vector<std::uint8_t> bytes;
    std::int32_t offset = 0;
};
