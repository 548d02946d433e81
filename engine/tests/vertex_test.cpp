/*
 * Checks the vertex record, the format that selects which of its parts are stored, and the edge
 * lookup of a triangle. The usual path runs from a filled vertex through Write with a format into
 * an output stream, whose bytes are compared with a hand-built list, and back through Read into a
 * fresh record. Words and floats start on multiples of four counted from the start of the stream,
 * so the parts that come before decide where the next one lands. The tests share no state, but
 * several tables depend on the exact numbers in FullVertex.
 */
#include "engine/vertex.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/tests/geom_stream_support.h"

namespace
{

TEST(VertexFormatTest, DefaultSelectsNothing)
{
    const vertex_format_c format;
    EXPECT_FALSE(format.hasPosition);
    EXPECT_EQ(format.blendWeightCount, 0u);
    EXPECT_EQ(format.matrixIndexCount, 0u);
    EXPECT_FALSE(format.hasNormal);
    EXPECT_FALSE(format.hasColor);
    EXPECT_EQ(format.texCoordSetCount, 0u);
    // Selecting nothing counts as valid, and such a format takes 0 bytes in the size table further
    // down.
    EXPECT_TRUE(format.IsValid());
    EXPECT_EQ(format, vertex_format_c(false, 0, 0, false, false, 0));
}

// The rows pin three rules: at most 3 weights, at most 3 coordinate sets, and a matrix index count
// that is either 0 or one more than the weight count. So 2 weights go with 0 or 3 indices, while 2
// with 2 fails, and 4 with 5 fails although the difference is right.
TEST(VertexFormatTest, ValidityTable)
{
    struct row_c
    {
        std::uint32_t weights, indices, sets;
        bool valid;
    };
    const row_c rows[] = {
        {2, 3, 0, true},
        {2, 2, 0, false},
        {3, 0, 0, true},
        {0, 0, 4, false},
        // One matrix index without weights is one more than the weight count, hence valid.
        {0, 1, 0, true},
        {3, 4, 3, true},
        {1, 2, 1, true},
        {0, 0, 3, true},
        {4, 5, 0, false},
        {4, 0, 0, false},
        {3, 5, 0, false},
        {1, 0, 0, true},
        {0, 2, 0, false},
    };
    for (const row_c& row : rows)
    {
        SCOPED_TRACE(::testing::Message()
                     << row.weights << " weights, " << row.indices << " indices, " << row.sets << " sets");
        // The position is not required.
        EXPECT_EQ(vertex_format_c(false, row.weights, row.indices, false, false, row.sets).IsValid(),
                  row.valid);
        // The same counts are tried again with position, normal and colour switched on, because
        // these flags must not influence the verdict.
        EXPECT_EQ(vertex_format_c(true, row.weights, row.indices, true, true, row.sets).IsValid(), row.valid);
    }
}

TEST(VertexFormatTest, EveryFieldTakesPartInEquality)
{
    const vertex_format_c base(true, 2, 3, true, false, 1);
    // Each change moves one field away from its value in base, so a comparison that forgets a
    // field fails for exactly that entry. A new field in the format needs a new entry here.
    const std::function<void(vertex_format_c&)> changes[] = {
        [](vertex_format_c& _f) { _f.hasPosition = false; },
        [](vertex_format_c& _f) { _f.blendWeightCount = 1; },
        [](vertex_format_c& _f) { _f.matrixIndexCount = 0; },
        [](vertex_format_c& _f) { _f.hasNormal = false; },
        [](vertex_format_c& _f) { _f.hasColor = true; },
        [](vertex_format_c& _f) { _f.texCoordSetCount = 2; },
    };
    EXPECT_TRUE(base == vertex_format_c(true, 2, 3, true, false, 1));
    EXPECT_FALSE(base != vertex_format_c(true, 2, 3, true, false, 1));
    for (const auto& change : changes)
    {
        vertex_format_c other = base;
        change(other);
        EXPECT_FALSE(base == other);
        EXPECT_TRUE(base != other);
    }
}

// The flags take one byte each and the counts four, so the order of the fields creates two gaps:
// the first count starts at offset 4, and the last one at 16 after the flags at 12 and 13.
TEST(VertexFormatTest, StreamLayoutIsByteExactAndReadsBack)
{
    ofs_file_c out;
    vertex_format_c(true, 2, 3, true, false, 2).Write(out);
    const bytes_t expected = expected_bytes_c().Byte(1).Word(2).Word(3).Byte(1).Byte(0).Word(2).bytes;
    EXPECT_EQ(Contents(out), expected);
    ASSERT_EQ(expected.size(), 20u); // 1 + 3 padding + 4 + 4 + 1 + 1 + 2 padding + 4

    stream_image_c image(out);
    // Every field starts with a value other than the stored one, so a field that Read skips cannot
    // pass by accident.
    vertex_format_c read(false, 9, 9, false, true, 9);
    EXPECT_TRUE(read.Read(*image.file));
    EXPECT_EQ(read, vertex_format_c(true, 2, 3, true, false, 2));
    EXPECT_TRUE(image.file->IsAtEnd());
}

TEST(VertexFormatTest, TruncatedReadReportsIt)
{
    ofs_file_c out;
    vertex_format_c(true, 2, 3, true, true, 2).Write(out);
    bytes_t bytes = Contents(out);
    // The full format takes 20 bytes. With 19 left, the set count at offset 16 has only three of
    // its four bytes, so this read fails while the earlier fields are complete.
    bytes.resize(bytes.size() - 1);
    stream_image_c image(bytes);
    vertex_format_c read;
    EXPECT_FALSE(read.Read(*image.file));
    // The fields that fitted were read; the last one was left as it was.
    EXPECT_EQ(read, vertex_format_c(true, 2, 3, true, true, 0));
}

TEST(TexCoordStreamTest, PairIsTwoAlignedFloats)
{
    ofs_file_c out;
    // One leading byte puts the stream off alignment. The pair must then start at offset 4, after
    // three padding bytes, and end at 12.
    out << std::uint8_t(7);
    WriteTexCoord(out, {0.25f, -3.5f});
    EXPECT_EQ(Contents(out), expected_bytes_c().Byte(7).Float(0.25f).Float(-3.5f).bytes);

    stream_image_c image(out);
    std::uint8_t byte = 0;
    *image.file >> byte;
    vector2_c uv{};
    EXPECT_TRUE(ReadTexCoord(*image.file, uv));
    EXPECT_EQ(uv.x, 0.25f);
    EXPECT_EQ(uv.y, -3.5f);
    // The stream is used up by the first pair, so a second read must report failure.
    EXPECT_FALSE(ReadTexCoord(*image.file, uv));
}

// Gives every array element its own non-zero value, so a swapped or dropped element shows up. The
// equality table relies on position y being -2 and normal z being 0; the byte layout test repeats
// many of these numbers literally.
vertex_c FullVertex()
{
    vertex_c v;
    v.position = {1.0f, -2.0f, 3.5f};
    v.blendWeights[0] = 0.5f;
    v.blendWeights[1] = 0.25f;
    v.blendWeights[2] = 0.125f;
    v.matrixIndices[0] = 1;
    v.matrixIndices[1] = 2;
    v.matrixIndices[2] = 3;
    v.matrixIndices[3] = 4;
    v.normal = {0.0f, 1.0f, 0.0f};
    v.color = 0x80FF4020u;
    v.texCoords[0] = {0.1f, 0.2f};
    v.texCoords[1] = {0.3f, 0.4f};
    v.texCoords[2] = {0.5f, 0.6f};
    return v;
}

TEST(VertexTest, DefaultIsAllZeroAndCopiesAreWhole)
{
    const vertex_c zero;
    // Looking at raw bytes covers padding as well as fields. The memcmp checks in this suite need
    // that: two records with equal fields would still differ if padding held leftovers.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&zero);
    for (std::size_t i = 0; i < sizeof(vertex_c); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;

    const vertex_c full = FullVertex();
    vertex_c copy(full);
    EXPECT_EQ(std::memcmp(&copy, &full, sizeof(vertex_c)), 0);
    vertex_c assigned;
    assigned = full;
    EXPECT_EQ(std::memcmp(&assigned, &full, sizeof(vertex_c)), 0);
}

TEST(VertexTest, EqualityTable)
{
    // Each row changes one field of a copy; position, normal and coordinate rows move values near
    // zero, where 1e-8 and 2e-7 are real float differences.
    struct row_c
    {
        const char* change;
        std::function<void(vertex_c& _base, vertex_c& _other)> apply;
        bool equal;
    };
    // Positions, normals and coordinates are equal while each component differs by less than
    // FLT_EPSILON, about 1.19e-7: 1e-7 passes and 2e-7 does not. The limit is absolute, not
    // relative. One float step from -2.0 toward zero is 2^-23, which is FLT_EPSILON itself, so
    // even the smallest possible change there already counts.
    const row_c rows[] = {
        {"nothing", [](vertex_c&, vertex_c&) {}, true},
        {"position x by 1e-8",
         [](vertex_c& _b, vertex_c& _o)
         {
             _b.position = {0.0f, 0.0f, 0.0f};
             _o.position = {1e-8f, 0.0f, 0.0f};
         },
         true},
        {"position z by 1e-7",
         [](vertex_c& _b, vertex_c& _o)
         {
             _b.position = {0.0f, 0.0f, 0.0f};
             _o.position = {0.0f, 0.0f, 1e-7f};
         },
         true},
        {"position y by 2e-7",
         [](vertex_c& _b, vertex_c& _o)
         {
             _b.position = {0.0f, 0.0f, 0.0f};
             _o.position = {0.0f, 2e-7f, 0.0f};
         },
         false},
        {"position y by one step at 2.0",
         [](vertex_c&, vertex_c& _o) { _o.position.y = std::nextafter(-2.0f, 0.0f); }, false},
        {"weight 0 by 1e-8",
         [](vertex_c& _b, vertex_c& _o)
         {
             // Weights get no tolerance, unlike positions: a change of 1e-8 is enough to make the
             // vertices differ.
             _b.blendWeights[0] = 0.0f;
             _o.blendWeights[0] = 1e-8f;
         },
         false},
        {"weight 2 (unselected parts count too)", [](vertex_c&, vertex_c& _o) { _o.blendWeights[2] = 0.0f; },
         false},
        {"matrix index 3", [](vertex_c&, vertex_c& _o) { _o.matrixIndices[3] = 9; }, false},
        {"normal z by 1e-8", [](vertex_c&, vertex_c& _o) { _o.normal.z = 1e-8f; }, true},
        {"normal z by 2e-7", [](vertex_c&, vertex_c& _o) { _o.normal.z = 2e-7f; }, false},
        {"colour alpha", [](vertex_c&, vertex_c& _o) { _o.color ^= 0x01000000u; }, false},
        {"set 2 u by 1e-8",
         [](vertex_c& _b, vertex_c& _o)
         {
             _b.texCoords[2] = {0.0f, 0.0f};
             _o.texCoords[2] = {1e-8f, 0.0f};
         },
         true},
        {"set 1 v by 2e-7",
         [](vertex_c& _b, vertex_c& _o)
         {
             _b.texCoords[1] = {0.0f, 0.0f};
             _o.texCoords[1] = {0.0f, 2e-7f};
         },
         false},
        {"position NaN", [](vertex_c&, vertex_c& _o) { _o.position.x = std::nanf(""); }, false},
    };
    for (const row_c& row : rows)
    {
        SCOPED_TRACE(row.change);
        vertex_c base = FullVertex();
        vertex_c other = base;
        // The change gets both records, since rows that work near zero must first clear the value
        // in base as well; near 1.0 a step of 1e-8 would vanish in float rounding.
        row.apply(base, other);
        EXPECT_EQ(base == other, row.equal);
        // Equality must give the same answer from either side.
        EXPECT_EQ(other == base, row.equal);
        EXPECT_EQ(base != other, !row.equal);
    }

    // A difference of exactly FLT_EPSILON is a difference.
    vertex_c a;
    vertex_c b;
    b.position.x = FLT_EPSILON;
    EXPECT_FALSE(a == b);
    // The next float below the limit is the largest difference that still passes.
    b.position.x = std::nextafter(FLT_EPSILON, 0.0f);
    EXPECT_TRUE(a == b);
    // Weights compare as numbers: both zeros are equal, a NaN equals nothing.
    b = a;
    b.blendWeights[1] = -0.0f;
    EXPECT_TRUE(a == b);
    b.blendWeights[1] = std::nanf("");
    EXPECT_FALSE(b == b);
}

TEST(VertexTest, SerialisedSizeFollowsTheFormat)
{
    struct row_c
    {
        vertex_format_c format;
        std::uint32_t bytes;
    };
    // The sizes add up part by part. The full format gives 12 for the position, 12 for three
    // weights, 4 index bytes, 12 for the normal, 4 for the colour and 24 for three sets, 68
    // together. Four index bytes need no padding; one or two do.
    const row_c rows[] = {
        {vertex_format_c(), 0},
        {vertex_format_c(true, 0, 0, false, false, 0), 12},
        {vertex_format_c(true, 3, 4, true, true, 3), 68},
        {vertex_format_c(false, 0, 0, false, true, 0), 4},
        {vertex_format_c(false, 0, 0, false, false, 2), 16},
        // One weight, two index bytes, then the colour aligned past two padding bytes.
        {vertex_format_c(false, 1, 2, false, true, 0), 12},
        {vertex_format_c(true, 0, 1, true, false, 1), 12 + 1 + 3 + 12 + 8},
    };
    const vertex_c full = FullVertex();
    for (const row_c& row : rows)
    {
        ofs_file_c out;
        full.Write(out, row.format);
        EXPECT_EQ(out.GetSize(), row.bytes);

        // Reading fills the selected parts and leaves the others at their defaults.
        stream_image_c image(out);
        vertex_c read;
        EXPECT_TRUE(read.Read(*image.file, row.format));
        // The reader must stop exactly where the writer did, padding included, or the next record
        // in a stream would be read from the wrong place.
        EXPECT_EQ(image.file->GetPosition(), row.bytes);
        // Built from a default record by the same selection, so a part that Read touches without
        // being asked also breaks the comparison.
        vertex_c expected;
        if (row.format.hasPosition)
            expected.position = full.position;
        for (std::uint32_t i = 0; i < row.format.blendWeightCount; ++i)
            expected.blendWeights[i] = full.blendWeights[i];
        for (std::uint32_t i = 0; i < row.format.matrixIndexCount; ++i)
            expected.matrixIndices[i] = full.matrixIndices[i];
        if (row.format.hasNormal)
            expected.normal = full.normal;
        if (row.format.hasColor)
            expected.color = full.color;
        for (std::uint32_t i = 0; i < row.format.texCoordSetCount; ++i)
            expected.texCoords[i] = full.texCoords[i];
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof(vertex_c)), 0);
    }
}

TEST(VertexTest, SerialisedLayoutIsByteExact)
{
    ofs_file_c out;
    out << std::uint8_t(0xEE); // the vertex starts unaligned
    FullVertex().Write(out, vertex_format_c(true, 1, 2, true, true, 2));
    // The odd first byte moves the position to offset 4. The two index bytes sit at 20 and 21, two
    // padding bytes follow, and the normal starts at 24; the whole stream is 56 bytes. Padding
    // thus follows the stream position, not the start of the vertex.
    const bytes_t expected = expected_bytes_c()
                                 .Byte(0xEE)
                                 .Float(1.0f)
                                 .Float(-2.0f)
                                 .Float(3.5f)
                                 .Float(0.5f)
                                 .Byte(1)
                                 .Byte(2)
                                 .Float(0.0f)
                                 .Float(1.0f)
                                 .Float(0.0f)
                                 .Word(0x80FF4020u)
                                 .Float(0.1f)
                                 .Float(0.2f)
                                 .Float(0.3f)
                                 .Float(0.4f)
                                 .bytes;
    EXPECT_EQ(Contents(out), expected);
}

TEST(VertexTest, TruncatedVertexReportsIt)
{
    const vertex_format_c format(true, 0, 0, true, false, 0);
    ofs_file_c out;
    FullVertex().Write(out, format);
    bytes_t bytes = Contents(out);
    // Position and normal take 24 bytes, so removing 4 cuts off the last component of the normal.
    // The parts read before that stay in the record.
    bytes.resize(bytes.size() - 4);
    stream_image_c image(bytes);
    vertex_c read;
    EXPECT_FALSE(read.Read(*image.file, format));
    EXPECT_EQ(read.position.z, 3.5f);
    EXPECT_EQ(read.normal.z, 0.0f);
}

TEST(VertexTest, FormatBeyondTheRecordIsRefused)
{
    // The record holds 3 weights, 4 matrix indices and 3 coordinate sets. Each format asks for one
    // more than fits in one of these arrays, which would run past its end.
    const vertex_format_c formats[] = {vertex_format_c(true, 4, 0, false, false, 0),
                                       vertex_format_c(true, 0, 5, false, false, 0),
                                       vertex_format_c(true, 0, 0, false, false, 4)};
    for (const vertex_format_c& format : formats)
    {
        ofs_file_c out;
        EXPECT_THROW(FullVertex().Write(out, format), std::invalid_argument);
        // The format is checked before the first byte goes out, so a refused vertex leaves no
        // half-written record behind.
        EXPECT_EQ(out.GetSize(), 0u);
        // A hundred bytes are more than any of these formats needs, so the exception comes from
        // the format and not from a short stream.
        stream_image_c image(bytes_t(100, 0));
        vertex_c read;
        EXPECT_THROW(read.Read(*image.file, format), std::invalid_argument);
    }
}

TEST(TriangleTest, EdgesWrapAroundInBothDirections)
{
    const triangle_c triangle(10, 20, 30);
    struct row_c
    {
        int side;
        line_c edge;
    };
    // The side is taken modulo 3 and brought into 0 to 2: -1 becomes 2, the closing edge from 30
    // to 10. INT_MIN leaves a remainder of -2, which becomes 1, and INT_MAX leaves 1. The extremes
    // also catch an implementation that negates the side, since INT_MIN has no positive
    // counterpart in int.
    const row_c rows[] = {
        {0, {10, 20}},  {1, {20, 30}},  {2, {30, 10}},  {3, {10, 20}},       {4, {20, 30}},
        {-1, {30, 10}}, {-2, {20, 30}}, {-3, {10, 20}}, {INT_MIN, {20, 30}}, {INT_MAX, {20, 30}},
    };
    for (const row_c& row : rows)
    {
        const line_c edge = triangle.GetEdge(row.side);
        EXPECT_EQ(edge.a, row.edge.a) << "side " << row.side;
        EXPECT_EQ(edge.b, row.edge.b) << "side " << row.side;
    }
    const line_c line;
    EXPECT_EQ(line.a, 0u);
    EXPECT_EQ(line.b, 0u);
}

} // namespace
