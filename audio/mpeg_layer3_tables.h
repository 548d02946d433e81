// Constant tables of the Layer III decoder: the Huffman code trees, the scale-factor band
// boundaries of the nine sample rates, the pre-emphasis table and the scale-factor partitions of
// the low sample rates.
#pragma once

#include <cstdint>

namespace layer3_tables
{
// A code tree as a flat array: a non-negative entry is a leaf holding the decoded value (a pair
// as x << 4 | y, a quadruple as v, w, x, y in bits 3..0); an entry -n is a branch that continues at
// the next entry on a 0 bit and n entries further on on a 1 bit.
struct huffman_table_t
{
    const std::int32_t* tree; // null: the select codes no lines (0) or names no table (4, 14)
    std::int32_t linbits;
};

extern const huffman_table_t pair_tables[32];
// Count1 tables: index 0 for the tree code, 1 for the fixed 4-bit code.
extern const std::int32_t* const quad_trees[2];

// Band boundaries in lines: 22 long bands (23 boundaries up to 576), 13 short bands per window
// (14 boundaries up to 192). Index: version x 3 + sample-rate index.
struct band_table_t
{
    std::int16_t long_bands[23];
    std::int16_t short_bands[14];
};

extern const band_table_t band_tables[9];

// Added to the long-block scale factors when preflag is set.
extern const std::uint8_t pretab[22];

// Bands per scale-factor partition at the low sample rates: [partition table][long, short,
// mixed][partition]. Tables 0..2 by scalefac_compress, 3..5 for the intensity-stereo right channel.
extern const std::uint8_t partition_bands[6][3][4];
} // namespace layer3_tables
