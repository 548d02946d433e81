// Size limits shared by the image readers. A file's header is outside data: a few bytes can
// claim a picture of many gigabytes, so every reader checks the claimed size against these
// limits before it allocates anything.
#pragma once

#include <cstdint>

constexpr std::int64_t max_image_dimension = 32768;
constexpr std::int64_t max_image_bytes = std::int64_t(256) << 20;

// True when a picture of this size fits the limits (width and height at least 1).
inline bool ImageSizeAllowed(std::int64_t _width, std::int64_t _height, std::int64_t _bytes_per_pixel)
{
    if (_width < 1 || _height < 1 || _width > max_image_dimension || _height > max_image_dimension)
    {
        return false;
    }
    return _width * _height * _bytes_per_pixel <= max_image_bytes;
}
