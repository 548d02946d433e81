// Layer III signal processing without decoder state: the computed constants (requantisation
// powers, intensity-stereo ratios, antialias butterflies, the factors of the folded IMDCT), joint
// stereo over a granule's lines and the antialias butterflies between subbands. The IMDCT itself
// is declared with the decoder.
#pragma once

#include <cstdint>

namespace layer3_dsp
{
// An intensity position that codes no intensity stereo for its line.
constexpr std::uint8_t no_intensity = 255;

struct constants_t
{
    float quarter_powers[4]; // 2^(k/4)
    float pow43[8207];       // |x|^(4/3)
    float ratios[3][32][2];  // intensity stereo (left, right) factors: MPEG-2 scale bit 0, bit 1, MPEG-1
    float antialias_cs[8];   // butterfly factors
    float antialias_ca[8];
    float cos6[3];          // cos(i pi / 6)
    float cos18[9];         // cos(i pi / 18)
    float half_secant12[3]; // 0.5 / cos((2k + 1) pi / 12)
    float half_secant36[9]; // 0.5 / cos((2k + 1) pi / 36)
    float window12[6];      // the window folded into the last stage of the 6-line transform
    float window36[18];     // the same for 18 lines
    float cot24[3];         // cot((2j + 1) pi / 24), completing the short window's samples
    float cot72[9];         // cot((2j + 1) pi / 72)
    float transition[12];   // start and stop window halves over the completed samples
};

// Built once, on first use, and constant afterwards (so decoders on several threads may share it).
const constants_t& Constants();

// Joint stereo over the first _count lines of a granule. A line whose intensity position is not
// no_intensity takes the left line times the position's factors of ratio table _ratio_table
// (0 and 1: MPEG-2 by intensity-scale bit, 2: MPEG-1); any other line is mid/side decoded when
// _mid_side is set and left alone otherwise.
void JointStereo(float* _left, float* _right, const std::uint8_t* _positions, int _count, int _ratio_table,
                 bool _mid_side);

// The alias-reduction butterflies across the boundaries between subbands sb and sb + 1 for
// sb < _boundaries.
void Antialias(float* _lines, int _boundaries);
} // namespace layer3_dsp
