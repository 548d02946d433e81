// The 4x3 matrix on the native stream: twelve aligned little-endian floats in storage order.
#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/maths.h"
#include "base/tests/file_test_support.h"

namespace
{

// Rows (1, 2, 3), (4, 5, 6), (7, 8, 9), (-1, 0.5, 100).
matrix4x3_c SampleMatrix()
{
    // The outermost braces start the struct, the next pair its array member m, and the inner ones
    // the four rows, so the values land in storage order.
    return {{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}, {-1.0f, 0.5f, 100.0f}}};
}

// The same matrix as IEEE single-precision words, least significant byte first.
const bytes_t kSampleBytes = Bytes({
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // 1 2 3
    0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0xA0, 0x40, 0x00, 0x00, 0xC0, 0x40, // 4 5 6
    0x00, 0x00, 0xE0, 0x40, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x10, 0x41, // 7 8 9
    0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0xC8, 0x42, // -1 0.5 100
});

// The stream is given only a name and finds its bytes through the current file system, so _system
// must be the current one when this runs.
std::unique_ptr<ifs_file_c> LoadImage(memory_file_system_c& _system, const bytes_t& _bytes)
{
    // The key goes into the map directly, without the folding that Add does, so it has to be
    // exactly the path the shell asks for.
    _system.files["matrix.bin"] = _bytes;
    return std::make_unique<ifs_file_c>("matrix.bin");
}

// Gives every element a known value before a read, so an element that the read did not write can
// be told from one that it did.
matrix4x3_c Filled(float _value)
{
    matrix4x3_c m;
    for (auto& row : m.m)
    {
        for (float& element : row)
        {
            element = _value;
        }
    }
    return m;
}

TEST(MatrixStream, WritesTwelveFloatsInStorageOrder)
{
    ofs_file_c file;
    WriteMatrix4x3(file, SampleMatrix());
    EXPECT_EQ(Contents(file), kSampleBytes);
}

TEST(MatrixStream, WritingAfterASingleByteAlignsToFour)
{
    ofs_file_c file;
    file << std::uint8_t(0xAB);
    WriteMatrix4x3(file, SampleMatrix());
    // The single byte sits at offset 0, so three zero bytes pad the stream to offset 4 before the
    // 48 bytes of the matrix.
    bytes_t expected = Bytes({0xAB, 0x00, 0x00, 0x00});
    expected.insert(expected.end(), kSampleBytes.begin(), kSampleBytes.end());
    EXPECT_EQ(Contents(file), expected);
}

TEST(MatrixStream, RoundTripsExactly)
{
    matrix4x3_c m;
    RotationMatrix4x3(m, 0.3f, -1.2f, 2.9f);
    // A tiny value, one close to FLT_MAX and one with no exact binary form: passing through text
    // or a narrower format would change their bits.
    m.m[3][0] = -1e-30f;
    m.m[3][1] = 3.4e38f;
    m.m[3][2] = 0.1f;

    ofs_file_c out;
    out << std::uint8_t(7); // read back from an unaligned position too
    WriteMatrix4x3(out, m);
    memory_file_system_c system;
    auto in = LoadImage(system, Contents(out));
    std::uint8_t lead = 0;
    *in >> lead;
    matrix4x3_c read = Filled(-9.0f);
    ReadMatrix4x3(*in, read);
    EXPECT_EQ(lead, 7);
    EXPECT_EQ(std::memcmp(&read, &m, sizeof(m)), 0);
    // The lead byte, three padding bytes and twelve floats make 1 + 3 + 48 = 52 bytes, and reading
    // has to skip the same padding that writing put in.
    EXPECT_TRUE(in->IsAtEnd());
}

TEST(MatrixStream, ReadsTheHandWrittenBytes)
{
    memory_file_system_c system;
    auto in = LoadImage(system, kSampleBytes);
    matrix4x3_c read = Filled(0.0f);
    ReadMatrix4x3(*in, read);
    const matrix4x3_c expected = SampleMatrix();
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof(read)), 0);
}

// An image that ends inside the matrix gives the whole floats it holds; the others keep their
// values and the position stops after the last whole float.
TEST(MatrixStream, TruncatedInputLeavesTheRestUnchanged)
{
    // The cuts are an empty image, one that ends inside the first float, one of exactly five
    // floats, and one a single byte short of the full 48.
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(20), std::size_t(47)})
    {
        memory_file_system_c system;
        auto in = LoadImage(system, bytes_t(kSampleBytes.begin(), kSampleBytes.begin() + cut));
        matrix4x3_c read = Filled(-9.0f);
        ReadMatrix4x3(*in, read);
        const std::size_t whole = cut / 4;
        const matrix4x3_c expected = SampleMatrix();
        for (std::size_t i = 0; i < 12; ++i)
        {
            const float actual = read.m[i / 3][i % 3];
            // Element i is row i / 3, column i % 3. With cut 20 whole is 5, so elements 0 to 4
            // hold 1 to 5 and element 5 is still -9.
            EXPECT_EQ(actual, i < whole ? expected.m[i / 3][i % 3] : -9.0f)
                << "cut " << cut << " element " << i;
        }
        // A partial float is not consumed: with cut 47 the position is 44, after eleven whole
        // floats.
        EXPECT_EQ(in->GetPosition(), whole * 4) << "cut " << cut;
    }
}

} // namespace
