/*
 * Moves a bounded reader to aligned positions and raises errors that name its file.
 */
#include "base/byte_reader.h"

#include "base/file.h"

void byte_reader_c::Align(std::uint32_t _alignment)
{
    // Position 5 with alignment 4 gives 8; the 64-bit sum cannot wrap.
    const std::uint64_t aligned =
        (static_cast<std::uint64_t>(position) + _alignment - 1) & ~static_cast<std::uint64_t>(_alignment - 1);
    position = aligned < size ? static_cast<std::uint32_t>(aligned) : size;
}

void byte_reader_c::ThrowUnexpectedEnd() const
{
    Fail("Unexpected end of file!");
}

void byte_reader_c::Fail(const char* _message) const
{
    throw file_error_c(file_name ? file_name : "", _message);
}
