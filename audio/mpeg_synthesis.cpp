#include "audio/mpeg_synthesis.h"

#include <cmath>

namespace
{
// Lee's factors: the transform of 2n points uses entries n .. 2n - 1.
struct factors_t
{
    float values[32];
    factors_t()
    {
        const double pi = 3.14159265358979323846;
        values[0] = 0.0f;
        for (int s = 0; s < 5; ++s)
        {
            const int n = 1 << s;
            for (int j = 0; j < n; ++j)
            {
                values[n + j] = static_cast<float>(0.5 / std::cos((2 * j + 1) * pi / (4.0 * n)));
            }
        }
    }
};

const factors_t& Factors()
{
    static const factors_t factors;
    return factors;
}

// Lee's recursion: the sums and the scaled differences of mirrored inputs make the even and the odd
// outputs, each a transform of half the size. Expanded at compile time, so that every size is one
// straight run of arithmetic.
// The slots of a batch, one in each lane of a vector: each lane takes the steps of one transform.
typedef float lanes_t __attribute__((vector_size(synthesis_batch * sizeof(float))));

template <int N>
[[gnu::always_inline]] inline void Cosine(lanes_t* _out, const lanes_t* _in, const float* _factors)
{
    if constexpr (N == 1)
    {
        _out[0] = _in[0];
    }
    else
    {
        constexpr int half = N / 2;
        lanes_t sums[half];
        lanes_t differences[half];
        for (int i = 0; i < half; ++i)
        {
            sums[i] = _in[i] + _in[N - 1 - i];
            differences[i] = (_in[i] - _in[N - 1 - i]) * _factors[half + i];
        }
        lanes_t even[half];
        lanes_t odd[half];
        Cosine<half>(even, sums, _factors);
        Cosine<half>(odd, differences, _factors);
        for (int k = 0; k < half; ++k)
        {
            _out[2 * k] = even[k];
            _out[2 * k + 1] = k + 1 < half ? odd[k] + odd[k + 1] : odd[k];
        }
    }
}

// Every output keeps its own running sum in the order of the slots, so the outputs run side by side.
template <int BANDS>
[[gnu::always_inline]] inline void Window(float* _samples, const float (*_history)[64], int _ring_index,
                                          const float* _window)
{
    float sums[BANDS] = {};
    for (int i = 0; i < 8; ++i)
    {
        const float* even = _history[(_ring_index + 2 * i) & 15];
        const float* odd = _history[(_ring_index + 2 * i + 1) & 15] + BANDS;
        const float* even_window = _window + 2 * BANDS * i;
        const float* odd_window = even_window + BANDS;
        for (int j = 0; j < BANDS; ++j)
        {
            sums[j] += even_window[j] * even[j];
            sums[j] += odd_window[j] * odd[j];
        }
    }
    for (int j = 0; j < BANDS; ++j)
    {
        _samples[j] = sums[j];
    }
}
} // namespace

template <int N> void Cosines(float (*_out)[32], const float* const* _in)
{
    lanes_t in[N];
    for (int i = 0; i < N; ++i)
    {
        for (int b = 0; b < synthesis_batch; ++b)
        {
            in[i][b] = _in[b][i];
        }
    }
    lanes_t out[N];
    Cosine<N>(out, in, Factors().values);
    for (int b = 0; b < synthesis_batch; ++b)
    {
        for (int k = 0; k < N; ++k)
        {
            _out[b][k] = out[k][b];
        }
    }
}

void SynthesisCosines(float (*_out)[32], const float* const* _in, int _n)
{
    switch (_n)
    {
    case 32:
        Cosines<32>(_out, _in);
        break;
    case 16:
        Cosines<16>(_out, _in);
        break;
    default:
        Cosines<8>(_out, _in);
        break;
    }
}

void SynthesisWindow(float* _samples, const float (*_history)[64], int _ring_index, const float* _window,
                     int _bands)
{
    switch (_bands)
    {
    case 32:
        Window<32>(_samples, _history, _ring_index, _window);
        break;
    case 16:
        Window<16>(_samples, _history, _ring_index, _window);
        break;
    default:
        Window<8>(_samples, _history, _ring_index, _window);
        break;
    }
}
