// The engine's vector, colour and name helpers and the chunk tag helper.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/string.h"
#include "base/tests/file_test_support.h"
#include "engine/chunk.h"
#include "engine/vector_helpers.h"

namespace
{

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Compares the stored bits, which is stricter than ==: 0 and -0 differ, and a NaN equals itself
// when its bits match.
bool SameBits(const vector3_c& _a, const vector3_c& _b)
{
    return std::memcmp(&_a, &_b, sizeof(_a)) == 0;
}

// ---- Chunk tags ----------------------------------------------------------------------------------

TEST(ChunkTag, WrittenAsAWordGivesItsCharactersInOrder)
{
    // Checked while compiling, so the helper must stay usable in constant expressions. The first
    // character is the lowest byte: 'S' is 0x53. A little-endian write therefore puts the letters
    // in reading order.
    static_assert(MakeTag("SCNE") == 0x454E4353u);
    ofs_file_c file;
    file << MakeTag("GEOM") << MakeTag("prnt");
    EXPECT_EQ(Contents(file), Bytes("GEOMprnt"));
}

// ---- Vectors -------------------------------------------------------------------------------------

TEST(VectorHelpers, LengthAndArithmetic)
{
    // The square root of 4 + 9 + 36 = 49.
    EXPECT_FLOAT_EQ(Vector3Length({2.0f, -3.0f, 6.0f}), 7.0f);
    EXPECT_EQ(Vector3Length({0.0f, 0.0f, 0.0f}), 0.0f);

    // The 9s would show up in a component that a helper forgot to write. Comparing addresses
    // checks that each helper returns its output, so calls can be chained.
    vector3_c out{9.0f, 9.0f, 9.0f};
    EXPECT_EQ(&SubtractVector3(out, {1.0f, 2.0f, 3.0f}, {0.5f, 4.0f, -1.0f}), &out);
    EXPECT_TRUE(SameBits(out, {0.5f, -2.0f, 4.0f}));
    EXPECT_EQ(&AddVector3(out, {1.0f, 2.0f, 3.0f}, {0.5f, 4.0f, -1.0f}), &out);
    EXPECT_TRUE(SameBits(out, {1.5f, 6.0f, 2.0f}));
    EXPECT_EQ(&ScaleVector3(out, {1.0f, -2.0f, 0.25f}, 4.0f), &out);
    EXPECT_TRUE(SameBits(out, {4.0f, -8.0f, 1.0f}));

    vector2_c out2{9.0f, 9.0f};
    EXPECT_EQ(&SubtractVector2(out2, {1.0f, 2.0f}, {3.0f, -0.5f}), &out2);
    EXPECT_EQ(out2.x, -2.0f);
    EXPECT_EQ(out2.y, 2.5f);
}

TEST(VectorHelpers, CrossProductFollowsTheAxesAndMayOverwriteAnInput)
{
    vector3_c out;
    CrossVector3(out, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(SameBits(out, {0.0f, 0.0f, 1.0f}));
    CrossVector3(out, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(SameBits(out, {1.0f, 0.0f, 0.0f}));

    vector3_c a{1.0f, 2.0f, 3.0f};
    // Each component needs the old values of the others: y is 3 * 4 - 1 * 6 = 6. If x were stored
    // first, as -3, y would come out as 3 * 4 + 3 * 6 = 30.
    CrossVector3(a, a, {4.0f, 5.0f, 6.0f});
    EXPECT_TRUE(SameBits(a, {-3.0f, 6.0f, -3.0f}));
}

TEST(VectorHelpers, MatrixProductsAllowTheInputAsOutput)
{
    const matrix3x3_c m3{{{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}}};
    vector3_c v{1.0f, 2.0f, 3.0f};
    // The vector is a row multiplied from the left: x = 2 * -1 = -2, y = 1 * 1 = 1, z = 3 * 2 = 6.
    // Writing x too early would make y -2.
    EXPECT_EQ(&MulVector3Matrix3x3(v, v, m3), &v);
    EXPECT_TRUE(SameBits(v, {-2.0f, 1.0f, 6.0f}));

    matrix4x3_c m4;
    m4.SetFromMatrix3x3(m3);
    // Row 3 is the translation, added after the rotation part: -2 + 10, 1 + 20 and 6 + 30.
    m4.m[3][0] = 10.0f;
    m4.m[3][1] = 20.0f;
    m4.m[3][2] = 30.0f;
    vector3_c w{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(&MulVector3Matrix4x3(w, w, m4), &w);
    EXPECT_TRUE(SameBits(w, {8.0f, 21.0f, 36.0f}));
}

TEST(VectorHelpers, NormalizeScalesInPlaceAndLeavesTheZeroVector)
{
    vector3_c v{0.0f, 3.0f, -4.0f};
    EXPECT_EQ(&NormalizeVector3(v), &v);
    EXPECT_EQ(v.x, 0.0f);
    // The length is 5, so the components become 3 / 5 and -4 / 5. The tolerance leaves room for a
    // rounded inverse square root.
    EXPECT_NEAR(v.y, 0.6f, 1e-6f);
    EXPECT_NEAR(v.z, -0.8f, 1e-6f);

    // InvSqrt of 0 is infinity, above FLT_MAX: the vector stays as it was.
    vector3_c zero{0.0f, -0.0f, 0.0f};
    NormalizeVector3(zero);
    EXPECT_TRUE(SameBits(zero, {0.0f, -0.0f, 0.0f}));
}

TEST(VectorHelpers, InitRayLooksAlongZFromTheOrigin)
{
    ray_c ray{{5.0f, 5.0f, 5.0f}, {1.0f, 1.0f, 1.0f}};
    EXPECT_EQ(&InitRay(ray), &ray);
    EXPECT_TRUE(SameBits(ray.origin, {0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(SameBits(ray.direction, {0.0f, 0.0f, 1.0f}));
}

// Equal means every difference is strictly below FLT_EPSILON; NaN differences are never equal.
TEST(VectorHelpers, EqualityIsStrictAgainstEpsilonOnEveryComponent)
{
    // FLT_EPSILON is about 1.19e-7, which is why 1e-7 counts as equal and 2e-7 does not. The row
    // starting at 1 is exact, since 1 + FLT_EPSILON is the next float after 1, and it shows that a
    // difference of exactly epsilon is too much.
    const struct
    {
        const char* what;
        vector3_c a;
        vector3_c b;
        bool equal;
    } cases[] = {
        {"identical", {1.0f, -2.0f, 3.0f}, {1.0f, -2.0f, 3.0f}, true},
        {"1e-7 apart", {0.0f, 0.0f, 0.0f}, {1e-7f, 0.0f, 0.0f}, true},
        {"2e-7 apart", {0.0f, 0.0f, 0.0f}, {2e-7f, 0.0f, 0.0f}, false},
        {"exactly epsilon apart", {1.0f, 0.0f, 0.0f}, {1.0f + FLT_EPSILON, 0.0f, 0.0f}, false},
        {"just below epsilon", {0.0f, 0.0f, 0.0f}, {0.0f, std::nextafter(FLT_EPSILON, 0.0f), 0.0f}, true},
        {"y differs", {0.0f, 0.0f, 0.0f}, {0.0f, 1e-6f, 0.0f}, false},
        {"z differs", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1e-6f}, false},
        {"NaN on one side", {kNaN, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},
        {"NaN on both sides", {0.0f, 0.0f, kNaN}, {0.0f, 0.0f, kNaN}, false},
        {"infinities (their difference is NaN)", {kInf, 0.0f, 0.0f}, {kInf, 0.0f, 0.0f}, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Vector3Equal(c.a, c.b), c.equal) << c.what;
        // Inequality must be the plain opposite, also for NaN, where it is true even for a vector
        // compared with itself.
        EXPECT_EQ(Vector3NotEqual(c.a, c.b), !c.equal) << c.what;
        // Swapping the arguments flips the sign of each difference, so a missing absolute value
        // would show here.
        EXPECT_EQ(Vector3Equal(c.b, c.a), c.equal) << c.what << " (swapped)";
    }

    EXPECT_TRUE(Vector2Equal({0.0f, 0.0f}, {1e-7f, -1e-7f}));
    EXPECT_FALSE(Vector2Equal({0.0f, 0.0f}, {0.0f, 2e-7f}));
    EXPECT_FALSE(Vector2Equal({0.0f, 1.0f}, {0.0f, 1.0f + FLT_EPSILON}));
    EXPECT_FALSE(Vector2Equal({kNaN, 0.0f}, {kNaN, 0.0f}));
}

// ---- Colours -------------------------------------------------------------------------------------

TEST(ColourHelpers, PackTruncatesThenClampsEachChannel)
{
    // Each channel is multiplied by 255 and cut towards zero: 0.5 gives 127.5, then 127 or 0x7F.
    // The clamp comes after that: 1.004 gives 256, which without it would spill into the next
    // byte. The rows with 1e30, infinity and NaN pin down results that a bare conversion to an
    // integer leaves undefined in C++.
    const struct
    {
        const char* what;
        vector3_c colour;
        float alpha;
        std::uint32_t rgb;
        std::uint32_t rgba;
    } cases[] = {
        {"half truncates to 127", {1.0f, 0.5f, -0.2f}, 1.5f, 0x00FF7F00u, 0xFFFF7F00u},
        {"black, clear", {0.0f, 0.0f, 0.0f}, 0.0f, 0x00000000u, 0x00000000u},
        {"white, opaque", {1.0f, 1.0f, 1.0f}, 1.0f, 0x00FFFFFFu, 0xFFFFFFFFu},
        {"blue in the low byte", {0.0f, 0.0f, 1.0f}, 0.5f, 0x000000FFu, 0x7F0000FFu},
        {"just under one step",
         {0.9f / 255.0f, 1.0f / 255.0f, 254.9f / 255.0f},
         -0.5f,
         0x000001FEu,
         0x000001FEu},
        {"above one and far outside", {1.004f, 1e30f, -1e30f}, 1e30f, 0x00FFFF00u, 0xFFFFFF00u},
        {"small negatives truncate to 0", {-0.003f, -0.0f, 0.0f}, -0.003f, 0x00000000u, 0x00000000u},
        {"NaN gives 0", {kNaN, 1.0f, kNaN}, kNaN, 0x0000FF00u, 0x0000FF00u},
        {"infinities clamp", {kInf, -kInf, 0.2f}, kInf, 0x00FF0033u, 0xFFFF0033u},
    };
    for (const auto& c : cases)
    {
        // The filler has bits set in the top byte, so the RGB form has to clear that byte and
        // can't just leave it. It is set again before the second call for the same reason.
        std::uint32_t out = 0xDEADBEEF;
        EXPECT_EQ(&PackColorRgb(out, c.colour), &out);
        EXPECT_EQ(out, c.rgb) << c.what << std::hex << " got 0x" << out;
        out = 0xDEADBEEF;
        EXPECT_EQ(&PackColorRgba(out, c.colour, c.alpha), &out);
        EXPECT_EQ(out, c.rgba) << c.what << std::hex << " got 0x" << out;
    }

    // In memory the packed colour is B, G, R, A.
    std::uint32_t packed;
    // The word is 0x33FF7F00, with alpha 0.2 * 255 = 51 or 0x33 on top, and its low byte is
    // written first.
    PackColorRgba(packed, {1.0f, 0.5f, 0.0f}, 0.2f);
    ofs_file_c file;
    file << packed;
    EXPECT_EQ(Contents(file), Bytes({0x00, 0x7F, 0xFF, 0x33}));
}

// ---- Names ---------------------------------------------------------------------------------------

TEST(NameHelpers, StripPathAndExtension)
{
    // Only the last dot after the last backslash starts an extension: "rock.large.lwo" keeps its
    // first dot, and the dot in the folder of "a.b\c" is ignored.
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        {"models\\tree.lwo", "tree"},
        {"tree", "tree"},
        {"a.b\\c", "c"},
        {"c:\\data\\objects\\rock.large.lwo", "rock.large"},
        {"models\\", ""},
        {".lwo", ""},
        {"tree.", "tree"},
        {"models/tree.lwo", "models/tree"}, // only the backslash separates folders
        {"", ""},
    };
    for (const auto& c : cases)
    {
        string_c name("unchanged");
        EXPECT_EQ(&StripPathAndExtension(name, c.path), &name);
        EXPECT_STREQ(name.c_str(), c.name) << c.path;
    }

    // A null path counts as an empty one and still replaces the old text.
    string_c none("unchanged");
    StripPathAndExtension(none, nullptr);
    EXPECT_STREQ(none.c_str(), "");

    // The path may be the output's own text.
    string_c self("objects\\barn.lwo");
    // The input points into the string being replaced, so the helper must finish reading it before
    // the old text is overwritten or released.
    StripPathAndExtension(self, self.c_str());
    EXPECT_STREQ(self.c_str(), "barn");
}

// A native object chunk: tag, version, then a nested body that starts with the item name.
void WriteChunk(ofs_file_c& _file, const char* _tag, const char* _name, std::uint32_t _version = 1)
{
    // The body is built in its own file first because its length is written ahead of it. The
    // values after the name give the walk something to skip.
    ofs_file_c body;
    body << string_c(_name) << std::uint8_t(1) << 2.5f << std::uint32_t(7);
    std::uint32_t tag;
    std::memcpy(&tag, _tag, 4);
    _file << tag << _version << body;
}

// Puts the bytes into an in-memory file system and opens them as a file. The system is declared
// first, so it is ready before the file is opened and is destroyed after it.
struct object_image_c
{
    explicit object_image_c(const bytes_t& _bytes)
    {
        system.files["object.bin"] = _bytes;
        file = std::make_unique<ifs_file_c>("object.bin");
    }

    memory_file_system_c system;
    std::unique_ptr<ifs_file_c> file;
};

// Reads a name and checks on the way that the file position is restored. The preset text means
// that an empty result was really written, not left over.
std::string LayerName(ifs_file_c& _file, std::uint32_t _layer)
{
    string_c name("unchanged");
    const std::uint32_t before = _file.GetPosition();
    EXPECT_EQ(&ReadObjectLayerName(name, _file, _layer), &name);
    EXPECT_EQ(_file.GetPosition(), before) << "layer " << _layer;
    return name.c_str();
}

TEST(NameHelpers, ReadObjectLayerNameWalksTheGeomChunksFromThePosition)
{
    // Four chunks with a foreign one in third place: the last GEOM chunk must stay out of reach,
    // because the walk doesn't look past another tag.
    ofs_file_c out;
    out << std::uint8_t(0x55); // the chunks start at the next aligned position
    WriteChunk(out, "GEOM", "hull");
    WriteChunk(out, "GEOM", "turret", 3); // the version does not matter
    WriteChunk(out, "MTRL", "paint");
    WriteChunk(out, "GEOM", "unreachable");
    object_image_c image(Contents(out));
    ifs_file_c& file = *image.file;

    // At the start the walk meets the single byte's padding word first, which is no tag.
    EXPECT_EQ(LayerName(file, 0), "");

    std::uint8_t lead = 0;
    file >> lead;
    EXPECT_EQ(LayerName(file, 0), "hull");
    EXPECT_EQ(LayerName(file, 1), "turret");
    // The walk stops at the first other tag.
    EXPECT_EQ(LayerName(file, 2), "");
    // The largest possible number must simply run off the end of the walk, without wrapping round
    // to a valid layer.
    EXPECT_EQ(LayerName(file, 0xFFFFFFFFu), "");

    // From the second chunk on, that chunk counts as 0.
    std::uint32_t word;
    // The last word read stays in the variable, so it holds the body length. The seek from the
    // current position then lands on the second chunk.
    file >> word >> word >> word; // tag, version, body length
    file.Seek(static_cast<int>(word), 1);
    EXPECT_EQ(LayerName(file, 0), "turret");
    EXPECT_EQ(LayerName(file, 1), "");

    // At the end of the file there is no tag to read, and that gives an empty name, not an error.
    file.Seek(0, 2);
    EXPECT_EQ(LayerName(file, 0), "");
}

TEST(NameHelpers, ReadObjectLayerNameRejectsCutChunksAndKeepsThePosition)
{
    ofs_file_c out;
    WriteChunk(out, "GEOM", "hull");
    WriteChunk(out, "GEOM", "turret");
    const bytes_t whole = Contents(out);
    const std::size_t first_end = whole.size() / 2; // both chunks have the same size

    // Cut inside the second chunk's version, length word, body and name.
    for (std::size_t cut : {first_end + 6, first_end + 10, first_end + 14, first_end + 17, whole.size() - 1})
    {
        object_image_c image(bytes_t(whole.begin(), whole.begin() + cut));
        // Layer 0 is found before the walk reaches the damaged chunk, so the cut does no harm.
        EXPECT_EQ(LayerName(*image.file, 0), "hull") << "cut " << cut;
        string_c name("unchanged");
        // A try block is used because the message and the position after the failure are both
        // checked. With one byte missing at the very end the name itself is complete, yet the
        // chunk must still be refused.
        try
        {
            ReadObjectLayerName(name, *image.file, 1);
            ADD_FAILURE() << "no error at cut " << cut;
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Unexpected end of file!");
            EXPECT_EQ(image.file->GetPosition(), 0u);
        }
    }

    // A body too short to hold a name is malformed too.
    ofs_file_c empty_body;
    // The length of 0 is consistent with the file, so it is the missing name that must raise the
    // error here.
    empty_body << MakeTag("GEOM") << std::uint32_t(1) << std::uint32_t(0);
    object_image_c image(Contents(empty_body));
    string_c name;
    EXPECT_THROW(ReadObjectLayerName(name, *image.file, 0), file_error_c);
    EXPECT_EQ(image.file->GetPosition(), 0u);
}

TEST(NameHelpers, ReadObjectLayerNameOfAnLwo2ImageIsTheNameInItsLayerChunk)
{
    // "FORM", "LWO2", then "LAYR" with number 0, flags, a zero pivot and the name "Top".
    bytes_t bytes = Bytes("FORM");
    // Sizes in this format have their high byte first. The 32 covers what follows: 4 for "LWO2", 8
    // for the LAYR tag and its size, and 20 for its contents.
    bytes_t rest = Bytes({0, 0, 0, 32});
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    rest = Bytes("LWO2LAYR");
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    // The 20 bytes are 2 for the number, 2 for the flags, 12 for the pivot and 4 for "Top" with
    // its closing zero.
    rest = Bytes({0, 0, 0, 20, 0, 0, 0, 0});
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    rest = bytes_t(12, 0);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    rest = Bytes({'T', 'o', 'p', 0});
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    object_image_c image(bytes);
    EXPECT_EQ(LayerName(*image.file, 0), "Top");
    // The image holds a single layer, so number 1 gives an empty name, as with the native chunks.
    EXPECT_EQ(LayerName(*image.file, 1), "");
}

} // namespace
