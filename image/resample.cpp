// The three resamplers behind image_c::Scale. Nearest and bilinear step through the source in
// 16.16 fixed point (held in 64 bits so that wide sources cannot overflow the position); only the
// bicubic filter uses floating point. The pixel size is chosen once per call.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/image.h"

namespace
{

// The parts of a resample call that every filter shares.
struct resample_job_s
{
    std::uint8_t* destination;
    int destination_width;
    int destination_height;
    std::size_t destination_skip; // bytes of padding at the end of a destination row
    const std::uint8_t* source;
    int source_width;
    int source_height;
    std::size_t source_row_bytes; // distance between source rows, padding included
};

// 16.16 step from one destination pixel's centre to the next, in source pixels.
std::int64_t FixedStep(int _source_size, int _destination_size)
{
    return static_cast<std::int64_t>(static_cast<double>(_source_size) * 65536.0 / _destination_size);
}

template <int BPP> void ResampleNearest(const resample_job_s& _job)
{
    const std::int64_t step_x = FixedStep(_job.source_width, _job.destination_width);
    const std::int64_t step_y = FixedStep(_job.source_height, _job.destination_height);
    std::uint8_t* out = _job.destination;
    std::int64_t position_y = step_y / 2;
    for (int y = 0; y < _job.destination_height; ++y, position_y += step_y)
    {
        const std::uint8_t* row =
            _job.source + static_cast<std::size_t>(position_y >> 16) * _job.source_row_bytes;
        std::int64_t position_x = step_x / 2;
        for (int x = 0; x < _job.destination_width; ++x, position_x += step_x)
        {
            std::memcpy(out, row + static_cast<std::size_t>(position_x >> 16) * BPP, BPP);
            out += BPP;
        }
        out += _job.destination_skip;
    }
}

// The two source indices and the 8-bit weight of one bilinear position p, where p is the source
// coordinate of the destination pixel's centre (from the centre of source pixel 0) plus 1.0.
struct bilinear_tap_s
{
    std::size_t first;
    std::size_t second;
    int weight;
};

bilinear_tap_s BilinearTap(std::int64_t _position, int _size)
{
    const std::int64_t last = _size - 1;
    bilinear_tap_s tap;
    tap.first = _position < 0x20000 ? 0 : static_cast<std::size_t>(std::min((_position - 65536) >> 16, last));
    tap.second = _position < static_cast<std::int64_t>(_size) * 65536
                     ? static_cast<std::size_t>(_position >> 16)
                     : static_cast<std::size_t>(last);
    tap.weight = static_cast<int>((_position >> 8) & 255);
    return tap;
}

std::vector<bilinear_tap_s> BilinearTaps(int _source_size, int _destination_size)
{
    const std::int64_t step = FixedStep(_source_size, _destination_size);
    std::vector<bilinear_tap_s> taps(static_cast<std::size_t>(_destination_size));
    std::int64_t position = step / 2 + 32768;
    for (bilinear_tap_s& tap : taps)
    {
        tap = BilinearTap(position, _source_size);
        position += step;
    }
    return taps;
}

template <int BPP> void ResampleBilinear(const resample_job_s& _job)
{
    const std::vector<bilinear_tap_s> columns = BilinearTaps(_job.source_width, _job.destination_width);
    const std::vector<bilinear_tap_s> rows = BilinearTaps(_job.source_height, _job.destination_height);
    std::uint8_t* out = _job.destination;
    for (const bilinear_tap_s& row : rows)
    {
        const std::uint8_t* upper = _job.source + row.first * _job.source_row_bytes;
        const std::uint8_t* lower = _job.source + row.second * _job.source_row_bytes;
        const int wy = row.weight;
        for (const bilinear_tap_s& column : columns)
        {
            const std::size_t left = column.first * BPP;
            const std::size_t right = column.second * BPP;
            const int wx = column.weight;
            for (int channel = 0; channel < BPP; ++channel)
            {
                const int a = upper[left + channel];
                const int b = upper[right + channel];
                const int c = lower[left + channel];
                const int d = lower[right + channel];
                const int top = a * 256 + (b - a) * wx;
                const int bottom = c * 256 + (d - c) * wx;
                out[channel] = static_cast<std::uint8_t>((top * 256 + (bottom - top) * wy) >> 16);
            }
            out += BPP;
        }
        out += _job.destination_skip;
    }
}

// The four source indices and the cubic convolution weights (a = -0.5) of one bicubic position.
struct bicubic_tap_s
{
    std::size_t index[4];
    float weight[4];
};

std::vector<bicubic_tap_s> BicubicTaps(int _source_size, int _destination_size)
{
    constexpr float a = -0.5f;
    const double ratio = static_cast<double>(_source_size) / _destination_size;
    const float step = static_cast<float>(ratio);
    float position = static_cast<float>((ratio + 1.0) * 0.5);
    const long long last = _source_size - 1;
    std::vector<bicubic_tap_s> taps(static_cast<std::size_t>(_destination_size));
    for (bicubic_tap_s& tap : taps)
    {
        const long long k = static_cast<long long>(position);
        const float t = position - static_cast<float>(k);
        const float t2 = t * t;
        const float t3 = t2 * t;
        // The lower taps are raised to the first pixel, the upper ones lowered to the last; each
        // is also kept inside the source on the other side, which rounding alone could leave.
        const long long indices[4] = {k - 2, k - 1, k, k + 1};
        for (int i = 0; i < 4; ++i)
        {
            tap.index[i] = static_cast<std::size_t>(std::clamp(indices[i], 0LL, last));
        }
        tap.weight[0] = a * (t3 - 2.0f * t2 + t);
        tap.weight[1] = (a + 2.0f) * t3 - (a + 3.0f) * t2 + 1.0f;
        tap.weight[2] = (2.0f * a + 3.0f) * t2 - (a + 2.0f) * t3 - a * t;
        tap.weight[3] = a * (t2 - t3);
        position += step;
    }
    return taps;
}

// The single-precision weights of a tap sum to 1 only within a few units in the last place, so a
// flat area would come out one level darker at scattered pixels if the sum were truncated bare.
// The slack is far above that rounding noise (about 1/8000 at 255) and far below one level.
constexpr float kTruncationSlack = 1.0f / 1024.0f;

template <int BPP> void ResampleBicubic(const resample_job_s& _job)
{
    const std::vector<bicubic_tap_s> columns = BicubicTaps(_job.source_width, _job.destination_width);
    const std::vector<bicubic_tap_s> rows = BicubicTaps(_job.source_height, _job.destination_height);
    std::uint8_t* out = _job.destination;
    for (const bicubic_tap_s& row : rows)
    {
        const std::uint8_t* source_rows[4];
        for (int j = 0; j < 4; ++j)
        {
            source_rows[j] = _job.source + row.index[j] * _job.source_row_bytes;
        }
        for (const bicubic_tap_s& column : columns)
        {
            for (int channel = 0; channel < BPP; ++channel)
            {
                float sum = 0.0f;
                for (int j = 0; j < 4; ++j)
                {
                    float row_sum = 0.0f;
                    for (int i = 0; i < 4; ++i)
                    {
                        row_sum += column.weight[i] *
                                   static_cast<float>(source_rows[j][column.index[i] * BPP + channel]);
                    }
                    sum += row.weight[j] * row_sum;
                }
                const int value = static_cast<int>(sum + kTruncationSlack);
                out[channel] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
            }
            out += BPP;
        }
        out += _job.destination_skip;
    }
}

using resampler_f = void (*)(const resample_job_s&);

template <int BPP> resampler_f PickResampler(resample_e _resample)
{
    switch (_resample)
    {
    case RESAMPLE_NEAREST:
        return ResampleNearest<BPP>;
    case RESAMPLE_BILINEAR:
        return ResampleBilinear<BPP>;
    case RESAMPLE_BICUBIC:
        return ResampleBicubic<BPP>;
    default:
        return nullptr;
    }
}

} // namespace

void ResampleImage(std::uint8_t* _destination, int _destination_width, int _destination_height,
                   int _destination_padding, const std::uint8_t* _source, int _source_width,
                   int _source_height, int _source_padding, format_e _format, resample_e _resample)
{
    if (!IsValidImage(_destination_width, _destination_height, _destination_padding, _format, _destination) ||
        !IsValidImage(_source_width, _source_height, _source_padding, _format, _source) ||
        (_destination_width == _source_width && _destination_height == _source_height) ||
        _format < FORMAT_GREY || _format > FORMAT_BGRA)
    {
        return;
    }
    const int bytes_per_pixel = BytesPerPixel(_format);
    resampler_f resampler = nullptr;
    switch (bytes_per_pixel)
    {
    case 1:
        resampler = PickResampler<1>(_resample);
        break;
    case 3:
        resampler = PickResampler<3>(_resample);
        break;
    case 4:
        resampler = PickResampler<4>(_resample);
        break;
    default:
        break;
    }
    if (resampler == nullptr)
    {
        return;
    }
    resample_job_s job;
    job.destination = _destination;
    job.destination_width = _destination_width;
    job.destination_height = _destination_height;
    job.destination_skip =
        static_cast<std::size_t>(_destination_padding) * static_cast<std::size_t>(bytes_per_pixel);
    job.source = _source;
    job.source_width = _source_width;
    job.source_height = _source_height;
    job.source_row_bytes =
        (static_cast<std::size_t>(_source_width) + static_cast<std::size_t>(_source_padding)) *
        static_cast<std::size_t>(bytes_per_pixel);
    resampler(job);
}
