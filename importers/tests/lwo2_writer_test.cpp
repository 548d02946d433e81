// The LWO2 writer that fixtures and demo content are made with: byte layouts checked by hand,
// the chunk tree read back through chunk_reader_c, and (when it is installed) the file read by
// assimp as an independent LWO2 reader.
#include "tools/lwo2/lwo2_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/file.h"
#include "engine/chunk_reader.h"
#include "importers/tests/lwo2_test_support.h"

namespace
{

using bytes_t = std::vector<std::uint8_t>;

// Expected bytes written out by hand, big-endian.
class be_bytes_c
{
public:
    // Takes ints so that hex values and character literals can be listed without casts; each one
    // is cut to its low byte. Returns the object itself so that a whole chunk can be written as
    // one chain of calls.
    be_bytes_c& Raw(std::initializer_list<int> _bytes)
    {
        for (int b : _bytes)
            bytes.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    // Adds the characters alone, with no terminator and no pad. Identifiers go in as they are,
    // while a string needs its zeros added by hand: Text("Red").Raw({0}) makes the four bytes of
    // an S0.
    be_bytes_c& Text(const std::string& _text)
    {
        bytes.insert(bytes.end(), _text.begin(), _text.end());
        return *this;
    }
    // The masks drop anything above 16 bits, high byte first. U4 builds on this: 0x3F800000 is
    // split into 0x3F80 and 0x0000 and gives 3F 80 00 00.
    be_bytes_c& U2(std::uint32_t _value) { return Raw({int(_value >> 8 & 0xFF), int(_value & 0xFF)}); }
    be_bytes_c& U4(std::uint32_t _value) { return U2(_value >> 16).U2(_value & 0xFFFF); }

    bytes_t bytes;
};

// Byte vectors are compared as hex text so that a failed expectation prints two readable rows
// instead of a container dump.
std::string Hex(const bytes_t& _bytes)
{
    std::string text;
    // Room for two hex digits, the blank and the terminator that snprintf adds.
    char digits[4];
    for (std::uint8_t byte : _bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x ", byte);
        text += digits;
    }
    return text;
}

// Gives each case a fresh builder, so nothing written by one can shift another. The parameter is a
// plain function pointer, which a lambda converts to as long as it captures nothing.
bytes_t Written(void (*_write)(iff_builder_c&))
{
    iff_builder_c builder;
    _write(builder);
    return builder.GetBytes();
}

// ---------------------------------------------------------------------------------------------
// Primitive values

struct value_case_c
{
    const char* what;
    void (*write)(iff_builder_c&);
    bytes_t expected;
};

// googletest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the raw bytes of the struct.
void PrintTo(const value_case_c& _case, std::ostream* _stream)
{
    *_stream << _case.what;
}

class Lwo2ValueTest : public ::testing::TestWithParam<value_case_c>
{
};

// One body serves all value cases: run the case's function on an empty builder and compare the
// complete output, so a stray extra byte fails as surely as a wrong one.
TEST_P(Lwo2ValueTest, WritesTheBigEndianEncoding)
{
    EXPECT_EQ(Hex(Written(GetParam().write)), Hex(GetParam().expected));
}

// The VX cases sit on both sides of the switch at 0xFF00. Below it an index takes two bytes; from
// there on it takes four, a leading FF and then 24 bits, so 74565 (0x012345) becomes FF 01 23 45.
// A first byte of FF therefore marks the long form, which is why 0xFEFF is the last short index.
INSTANTIATE_TEST_SUITE_P(
    Values, Lwo2ValueTest,
    ::testing::Values(
        value_case_c{"VX 0", [](iff_builder_c& _b) { _b.WriteVx(0); }, {0x00, 0x00}},
        value_case_c{"VX 65279 is the largest short index",
                     [](iff_builder_c& _b) { _b.WriteVx(65279); },
                     {0xFE, 0xFF}},
        value_case_c{"VX 65280 takes the long form",
                     [](iff_builder_c& _b) { _b.WriteVx(0xFF00); },
                     {0xFF, 0x00, 0xFF, 0x00}},
        value_case_c{"VX 74565", [](iff_builder_c& _b) { _b.WriteVx(74565); }, {0xFF, 0x01, 0x23, 0x45}},
        value_case_c{
            "VX of 24 bits", [](iff_builder_c& _b) { _b.WriteVx(0xFFFFFF); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        value_case_c{"F4 1.0", [](iff_builder_c& _b) { _b.WriteF4(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
        value_case_c{"F4 -2.5", [](iff_builder_c& _b) { _b.WriteF4(-2.5f); }, {0xC0, 0x20, 0x00, 0x00}},
        value_case_c{"F4 0.1", [](iff_builder_c& _b) { _b.WriteF4(0.1f); }, {0x3D, 0xCC, 0xCC, 0xCD}},
        value_case_c{"VEC12 in x, y, z order",
                     [](iff_builder_c& _b) {
                         _b.WriteVec12({1.0f, 0.5f, -2.0f});
                     },
                     {0x3F, 0x80, 0, 0, 0x3F, 0x00, 0, 0, 0xC0, 0x00, 0, 0}},
        value_case_c{"U2, U4, I2 and U1",
                     [](iff_builder_c& _b)
                     {
                         // Nine bytes come out, an odd number: plain values are not padded, unlike
                         // strings and chunks. The -2 is stored in two's complement as FF FE.
                         _b.WriteU2(0x1234);
                         _b.WriteU4(0x89ABCDEF);
                         _b.WriteI2(-2);
                         _b.WriteU1(7);
                     },
                     {0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 0xFF, 0xFE, 0x07}},
        value_case_c{"S0 of odd length needs no pad",
                     [](iff_builder_c& _b) { _b.WriteS0("Red"); },
                     {'R', 'e', 'd', 0}},
        value_case_c{
            "S0 of even length is padded", [](iff_builder_c& _b) { _b.WriteS0("ab"); }, {'a', 'b', 0, 0}},
        value_case_c{"empty S0 takes two bytes", [](iff_builder_c& _b) { _b.WriteS0(""); }, {0, 0}},
        value_case_c{
            "ID4 keeps its blank", [](iff_builder_c& _b) { _b.WriteId("RGB "); }, {'R', 'G', 'B', ' '}},
        value_case_c{"chunk of odd size gets a pad byte after its body",
                     [](iff_builder_c& _b)
                     {
                         // The size field says 1 although two bytes follow it: the pad byte is not
                         // counted in the size of the chunk it pads.
                         _b.BeginChunk("ABCD");
                         _b.WriteU1(9);
                         _b.EndChunk();
                     },
                     {'A', 'B', 'C', 'D', 0, 0, 0, 1, 9, 0}},
        value_case_c{"sub-chunk has a 2-byte size and is padded too",
                     [](iff_builder_c& _b)
                     {
                         // The sub-chunk's own size is 3, without its pad, but the pad does count
                         // in the parent: 4 for the identifier, 2 for the size, 3 for the body and
                         // 1 for the pad make the 10 in SURF. Each EndChunk closes the innermost
                         // open chunk, so two are needed.
                         _b.BeginChunk("SURF");
                         _b.BeginSubChunk("XYZW");
                         _b.WriteBytes("abc", 3);
                         _b.EndChunk();
                         _b.EndChunk();
                     },
                     {'S', 'U', 'R', 'F', 0, 0, 0, 10, 'X', 'Y', 'Z', 'W', 0, 3, 'a', 'b', 'c', 0}}));

TEST(Lwo2WriterTest, RefusesWhatItCannotEncode)
{
    iff_builder_c builder;
    // One more than 0xFFFFFF, the largest index that fits the 24 bits of the long form.
    EXPECT_THROW(builder.WriteVx(0x1000000), std::invalid_argument);
    EXPECT_THROW(builder.WriteId("RGB"), std::invalid_argument);
    EXPECT_THROW(builder.WriteId("TOOLONG"), std::invalid_argument);
    // No chunk has been opened on this builder yet, so there is nothing to close.
    EXPECT_THROW(builder.EndChunk(), std::logic_error);
    // A sub-chunk's size field has 16 bits, so a body may hold at most 65535 bytes. The body's
    // length is settled when the chunk is closed, so the error is expected from EndChunk and not
    // from WriteS0.
    builder.BeginSubChunk("CMNT");
    builder.WriteS0(std::string(70000, 'x'));
    EXPECT_THROW(builder.EndChunk(), std::length_error);

    lwo2_layer_c layer;
    // The corner count shares a 16-bit word with the flags and has the low 10 bits, so 1023
    // corners is the limit and 1024 is the first count refused.
    layer.Faces().polygons.push_back({std::vector<std::uint32_t>(1024, 0), 0});
    EXPECT_THROW(lwo2_writer_c().WriteLayer(layer), std::invalid_argument);
    // Six bits are left for the flags, so 63 is the largest value and 64 would need a seventh. The
    // corner list is valid here, which leaves the flags as the reason for the throw.
    layer.Faces().polygons[0] = {{0, 1, 2}, 64};
    EXPECT_THROW(lwo2_writer_c().WriteLayer(layer), std::invalid_argument);

    // The map declares two values per entry but its entry brings one. Written as it stands, it
    // would make a reader take the following bytes as the second value.
    lwo2_vertex_map_c map{"TXUV", 2, "uv", {{0, 0, {0.5f}}}};
    EXPECT_THROW(lwo2_writer_c().WriteVertexMap(map, false), std::invalid_argument);

    // An open chunk has no final size yet, so Finish must refuse. A writer can also be finished
    // just once, which the next one checks.
    lwo2_writer_c open;
    open.Builder().BeginChunk("XXXX");
    EXPECT_THROW(open.Finish(), std::logic_error);
    lwo2_writer_c done;
    done.Finish();
    EXPECT_THROW(done.Finish(), std::logic_error);
}

// ---------------------------------------------------------------------------------------------
// A small file, byte by byte

TEST(Lwo2WriterTest, SmallObjectHasTheHandWrittenLayout)
{
    lwo2_object_c object;
    std::uint16_t red = object.AddTag("Red");
    // Adding a tag that is already there returns its old index and stores no second string, which
    // is why TAGS below holds a single "Red" in 4 bytes.
    EXPECT_EQ(object.AddTag("Red"), red);
    lwo2_layer_c layer;
    layer.number = 1;
    layer.flags = 0;
    layer.pivot = {1.0f, 0.0f, -2.5f};
    layer.name = "L";
    // Setting the parent, even to 0, makes the writer append two bytes to LAYR. A layer whose
    // parent is left unset ends after its name, as "Body" in RichObject does.
    layer.parent = 0;
    layer.AddPoint({0.0f, 0.0f, 0.0f});
    layer.AddPoint({1.0f, 0.0f, 0.0f});
    layer.AddPoint({0.0f, 1.0f, 0.0f});
    // Passing a tag also records a SURF entry for the polygon, and that entry becomes the PTAG
    // chunk: polygon 0, tag 0.
    layer.Faces().AddPolygon({0, 1, 2}, red);
    // An entry holds point, polygon and values. In a VMAP the polygon index is not written, so the
    // bytes below go straight from point 2 to the value 0.5.
    layer.vertex_maps.push_back({"WGHT", 1, "w", {{2, 0, {0.5f}}}});
    object.layers.push_back(layer);
    lwo2_surface_c surface;
    surface.name = "Red";
    surface.color = lwo2_vector_value_c{{1.0f, 0.0f, 0.0f}, 0};
    surface.sidedness = 3;
    object.surfaces.push_back(surface);

    be_bytes_c expected;
    // Each term after the form type's 4 is a chunk's body plus its 8-byte header: TAGS 4 + 8 = 12,
    // LAYR 20 + 8 = 28, and so on down to SURF 34 + 8 = 42. The sum is 188; FORM's own header is
    // not part of it.
    expected.Text("FORM").U4(4 + 12 + 28 + 44 + 22 + 20 + 16 + 42).Text("LWO2");
    expected.Text("TAGS").U4(4).Text("Red").Raw({0});
    // The body is number 2, flags 2, pivot 12, name 2 and parent 2, 20 bytes in all. 0xC0200000 is
    // -2.5 as a float.
    expected.Text("LAYR").U4(20).U2(1).U2(0).U4(0x3F800000).U4(0).U4(0xC0200000).Text("L").Raw({0}).U2(0);
    expected.Text("PNTS").U4(36).U4(0).U4(0).U4(0).U4(0x3F800000).U4(0).U4(0).U4(0).U4(0x3F800000).U4(0);
    expected.Text("VMAP").U4(14).Text("WGHT").U2(1).Text("w").Raw({0}).U2(2).U4(0x3F000000);
    // No polygon count is stored; the chunk's size tells where the list ends. The body is 4 for
    // the type, 2 for the corner count and 3 times 2 for the indices.
    expected.Text("POLS").U4(12).Text("FACE").U2(3).U2(0).U2(1).U2(2);
    expected.Text("PTAG").U4(8).Text("SURF").U2(0).U2(0);
    // The two zeros after the name are a second, empty S0. The 34 bytes are 4 + 2 for the strings,
    // 6 + 14 for COLR and 6 + 2 for SIDE.
    expected.Text("SURF").U4(34).Text("Red").Raw({0}).Raw({0, 0});
    expected.Text("COLR").U2(14).U4(0x3F800000).U4(0).U4(0).U2(0);
    expected.Text("SIDE").U2(2).U2(3);

    bytes_t bytes = BuildLwo2(object);
    EXPECT_EQ(Hex(bytes), Hex(expected.bytes));
}

TEST(Lwo2WriterTest, PolygonsCarryTheirCornerCountFlagsAndLongIndices)
{
    // Two polygons of different length stand in one chunk so that a wrong length in the first
    // would shift the second.
    lwo2_polygon_chunk_c chunk;
    chunk.type = "FACE";
    chunk.polygons.push_back({{5}, 0});
    chunk.polygons.push_back({{0, 65280, 70000, 65279}, 3});
    lwo2_writer_c writer;
    writer.WritePolygons(chunk);
    bytes_t bytes = writer.Finish();

    be_bytes_c expected;
    expected.Text("FORM").U4(4 + 8 + 4 + 4 + 14).Text("LWO2");
    expected.Text("POLS").U4(4 + 4 + 14).Text("FACE");
    expected.U2(1).U2(5);
    // The first word is flags 3 shifted up by 10 (0x0C00) plus the 4 corners. The indices mix both
    // forms: 65280 becomes FF 00 FF 00, 70000 (0x11170) becomes FF 01 11 70, while 0 and 65279
    // stay at two bytes, giving 2 + 2 + 4 + 4 + 2 = 14.
    expected.U2(0x0C04).U2(0).U4(0xFF00FF00).U4(0xFF011170).U2(0xFEFF);
    EXPECT_EQ(Hex(bytes), Hex(expected.bytes));
}

TEST(Lwo2WriterTest, LayerWithoutHeaderOrPointsWritesOnlyWhatItHas)
{
    lwo2_layer_c layer;
    // With the header off, no points and a polygon added without a tag, neither LAYR, PNTS nor
    // PTAG may appear, not even as empty chunks.
    layer.write_header = false;
    layer.Faces().AddPolygon({0});
    lwo2_writer_c writer;
    writer.WriteLayer(layer);
    bytes_t bytes = writer.Finish();
    be_bytes_c expected;
    expected.Text("FORM").U4(4 + 16).Text("LWO2").Text("POLS").U4(8).Text("FACE").U2(1).U2(0);
    EXPECT_EQ(Hex(bytes), Hex(expected.bytes));
}

// ---------------------------------------------------------------------------------------------
// Reading the chunk tree back

// Big-endian values taken from a chunk view; every take is bounds-checked by the view.
class be_view_c
{
public:
    // Keeps a reference and no position of its own: the cursor is the chunk's. Several views of
    // one chunk, temporary ones included, therefore carry on where the last one stopped. The chunk
    // must outlive the view.
    explicit be_view_c(chunk_reader_c& _chunk) : chunk(_chunk) {}

    std::uint32_t U1() { return *chunk.Take(1); }
    std::uint32_t U2()
    {
        const std::uint8_t* b = chunk.Take(2);
        return std::uint32_t(b[0]) << 8 | b[1];
    }
    std::uint32_t U4()
    {
        // The high half is read in a statement of its own because C++ leaves the order of the two
        // operands of | open; with two calls in one expression the halves could be swapped.
        std::uint32_t high = U2();
        return high << 16 | U2();
    }
    float F4() { return std::bit_cast<float>(U4()); }
    std::uint32_t Vx()
    {
        // A first word of 0xFF00 or more starts the long form: its low byte holds bits 16 to 23
        // and the next word the rest. FF 01 11 70 gives 0x01 << 16 | 0x1170 = 70000.
        std::uint32_t first = U2();
        if (first < 0xFF00)
            return first;
        return (first & 0xFF) << 16 | U2();
    }
    std::string Id()
    {
        const std::uint8_t* b = chunk.Take(4);
        return std::string(b, b + 4);
    }
    std::string S0()
    {
        std::string text;
        for (;;)
        {
            char c = static_cast<char>(*chunk.Take(1));
            if (!c)
                break;
            text += c;
        }
        // The terminator counts towards the length, and an odd total is followed by a pad byte.
        // "uv" takes 3 bytes and a pad, "Red" exactly 4, and an empty string 1 and a pad. Leaving
        // the pad unread would shift whatever follows the string.
        if ((text.size() + 1) & 1)
            chunk.Take(1);
        return text;
    }

private:
    chunk_reader_c& chunk;
};

// The reader's identifiers carry their first character in the lowest byte, so the text is taken
// from the low end up.
std::string IdText(std::uint32_t _id)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += static_cast<char>(_id >> (8 * i));
    return text;
}

// The identifiers of the children of a chunk whose cursor stands at its first child.
std::vector<std::string> ChildIds(chunk_reader_c& _parent, int _width)
{
    // _width is the number of bytes in the children's size field: 4 directly under FORM, 2 for
    // sub-chunks. An identifier of 0 after NextChunk means that no child is left. The walk uses up
    // the parent's cursor, so a caller must rewind before looking at the children again.
    std::vector<std::string> ids;
    chunk_reader_c child;
    for (;;)
    {
        _parent.NextChunk(child, _width);
        if (!child.GetId())
            break;
        ids.push_back(IdText(child.GetId()));
    }
    return ids;
}

// Finds the next child of that identifier.
bool FindChild(chunk_reader_c& _parent, const char* _id, chunk_reader_c& _child, int _width)
{
    // Searches forward from the parent's cursor and skips what does not match, so calls must
    // follow the order of the file. Repeating a call finds the next child of the same kind. After
    // a false result the parent has been read to its end.
    for (;;)
    {
        _parent.NextChunk(_child, _width);
        if (!_child.GetId())
            return false;
        if (IdText(_child.GetId()) == _id)
            return true;
    }
}

lwo2_object_c RichObject()
{
    // Sets nearly each optional part at least once, with values that the tree test reads back. The
    // order of the assignments does not matter within a surface: the writer puts the sub-chunks in
    // its own order.
    lwo2_object_c object;
    std::uint16_t skin = object.AddTag("Skin");
    std::uint16_t group = object.AddTag("group1");

    lwo2_layer_c base;
    base.number = 0;
    base.name = "Body";
    for (int i = 0; i < 4; ++i)
        base.AddPoint({float(i), float(i * i), -float(i)});
    lwo2_polygon_chunk_c& faces = base.Faces();
    faces.AddPolygon({0, 1, 2}, skin);
    faces.AddPolygon({0, 2, 3}, skin);
    // A second kind of tag on the same polygons goes out as a PTAG of its own, after the SURF one
    // that AddPolygon filled.
    faces.tags.push_back({"SMGP", {{0, group}, {1, group}}});
    // This entry is for point 2 in polygon 1, whose corners are 0, 2 and 3. Here both indices are
    // written, since the value holds for that one polygon.
    faces.discontinuous_maps.push_back({"TXUV", 2, "uv", {{2, 1, {0.25f, 0.75f}}}});
    base.vertex_maps.push_back({"TXUV", 2, "uv", {{0, 0, {0.0f, 0.0f}}, {1, 0, {1.0f, 0.25f}}}});
    base.vertex_maps.push_back({"RGBA", 4, "paint", {{3, 0, {1.0f, 0.5f, 0.25f, 1.0f}}}});
    base.vertex_maps.push_back({"MORF", 3, "smile", {{1, 0, {0.0f, 0.1f, 0.0f}}}});
    object.layers.push_back(base);

    lwo2_layer_c second;
    second.number = 1;
    second.name = "Extra";
    // Names the first layer by its number, 0, so this parent must be written although its value is
    // zero.
    second.parent = 0;
    second.AddPoint({0.0f, 0.0f, 0.0f});
    lwo2_polygon_chunk_c patches;
    patches.type = "PTCH";
    patches.AddPolygon({0});
    second.polygon_chunks.push_back(patches);
    object.layers.push_back(second);

    lwo2_envelope_c envelope;
    envelope.index = 1;
    envelope.pre = 1;
    envelope.post = 2;
    envelope.keys.push_back({0.0f, 0.2f, std::nullopt});
    // A key's span is written as a SPAN right after its KEY. This one has 4 bytes of identifier
    // and three floats, 16 in all; the one after it has no parameters and comes to 4.
    envelope.keys.push_back({1.0f, 0.8f, lwo2_span_c{"TCB ", {0.5f, 0.0f, -0.5f}}});
    envelope.keys.push_back({2.0f, 0.4f, lwo2_span_c{"LINE", {}}});
    object.envelopes.push_back(envelope);

    lwo2_clip_c still;
    still.index = 1;
    still.still = "Images:skin.png";
    object.clips.push_back(still);
    lwo2_clip_c sequence;
    sequence.index = 2;
    sequence.sequence = lwo2_image_sequence_c{3, 0, 0, 0, 1, 10, "Images/fire", ".png"};
    sequence.time = lwo2_clip_time_c{0.0f, 2.0f, 15.0f};
    object.clips.push_back(sequence);
    lwo2_clip_c reference;
    reference.index = 3;
    reference.reference = lwo2_clip_reference_c{2, "fire"};
    object.clips.push_back(reference);

    lwo2_surface_c surface;
    surface.name = "Skin";
    // The trailing 1 is the index of the envelope added above; 0 stands for none.
    surface.color = lwo2_vector_value_c{{0.5f, 0.25f, 1.0f}, 1};
    surface.diffuse = lwo2_value_c{0.9f, 0};
    surface.luminosity = lwo2_value_c{0.1f, 0};
    surface.specularity = lwo2_value_c{0.3f, 0};
    surface.glossiness = lwo2_value_c{0.5f, 0};
    surface.reflection = lwo2_value_c{0.2f, 0};
    surface.transparency = lwo2_value_c{0.0f, 1};
    surface.bump = lwo2_value_c{1.5f, 0};
    surface.smoothing_angle = 1.0f;
    surface.sidedness = 3;
    surface.additive_transparency = lwo2_value_c{1.0f, 0};
    surface.glow = lwo2_glow_c{0, 1.0f, 0, 0.5f, 0};
    surface.glow_value = lwo2_value_c{0.7f, 0};
    surface.color_highlights = lwo2_value_c{1.0f, 0};
    // Refers to a vertex map by type and name, so the pair has to match the "paint" map of the
    // first layer.
    surface.vertex_color = lwo2_vertex_color_c{1.0f, 0, "RGBA", "paint"};
    surface.reflection_options = 2;
    surface.reflection_image = 1;
    surface.comment = "MIPMAPPING";
    lwo2_block_c color;
    color.channel = "COLR";
    color.enabled = 1;
    color.opacity = lwo2_opacity_c{7, 1.0f, 0};
    color.texture_map = lwo2_texture_map_c{lwo2_vector_value_c{{1.0f, 2.0f, 3.0f}, 0},
                                           lwo2_vector_value_c{{1.0f, 1.0f, 1.0f}, 0},
                                           lwo2_vector_value_c{{0.0f, 0.0f, 0.0f}, 0},
                                           std::string("(none)"),
                                           {}};
    color.projection = 5;
    color.axis = 1;
    color.image = 1;
    color.wrap = lwo2_wrap_c{0, 3};
    color.wrap_width = lwo2_value_c{2.0f, 0};
    color.wrap_height = lwo2_value_c{3.0f, 0};
    color.uv_map = "uv";
    color.antialiasing = lwo2_antialiasing_c{1, 1.0f};
    color.pixel_blending = 1;
    color.amplitude = lwo2_value_c{1.0f, 0};
    surface.blocks.push_back(color);
    // Sets just a channel, an image and an amplitude, to show that unset members of a block leave
    // no sub-chunk behind.
    lwo2_block_c bump;
    bump.channel = "BUMP";
    bump.image = 2;
    bump.amplitude = lwo2_value_c{0.5f, 1};
    surface.blocks.push_back(bump);
    surface.extra.push_back({"TRNL", {0, 0, 0, 0, 0, 0}});
    object.surfaces.push_back(surface);
    return object;
}

TEST(Lwo2WriterTest, ChunkTreeReadsBackThroughTheChunkReader)
{
    bytes_t bytes = BuildLwo2(RichObject());

    chunk_reader_c form;
    std::uint32_t consumed = 0;
    form.ReadHeader("rich.lwo", bytes.data(), static_cast<std::uint32_t>(bytes.size()), consumed, 4);
    ASSERT_EQ(IdText(form.GetId()), "FORM");
    // The form must span the whole buffer: no bytes are left over and its size field is not too
    // large.
    ASSERT_EQ(consumed, bytes.size());
    EXPECT_EQ(form.GetSize() % 2, 0u);
    // Steps over the form type "LWO2", leaving the cursor at the first child. The temporary view
    // moves the form's own cursor.
    be_view_c(form).Id();
    // VMAD has to follow POLS because its entries name polygons of that chunk, while VMAP names
    // just points and comes ahead of it. The second layer was given no polygon tag and so has no
    // PTAG.
    EXPECT_EQ(ChildIds(form, 4), (std::vector<std::string>{"TAGS", "LAYR", "PNTS", "VMAP", "VMAP", "VMAP",
                                                           "POLS", "PTAG", "PTAG", "VMAD", "LAYR", "PNTS",
                                                           "POLS", "ENVL", "CLIP", "CLIP", "CLIP", "SURF"}));

    // ChildIds ran to the end. Rewind goes back to the start of the body, so the four bytes of the
    // form type must be skipped again. From here on the searches move once through the file, in
    // order.
    form.Rewind();
    form.Take(4);
    chunk_reader_c chunk;
    ASSERT_TRUE(FindChild(form, "TAGS", chunk, 4));
    {
        be_view_c view(chunk);
        EXPECT_EQ(view.S0(), "Skin");
        EXPECT_EQ(view.S0(), "group1");
        EXPECT_EQ(chunk.GetRemaining(), 0u);
    }
    ASSERT_TRUE(FindChild(form, "LAYR", chunk, 4));
    {
        be_view_c view(chunk);
        EXPECT_EQ(view.U2(), 0u);
        view.U2();
        view.F4(), view.F4(), view.F4();
        EXPECT_EQ(view.S0(), "Body");
        EXPECT_EQ(chunk.GetRemaining(), 0u) << "no parent was given";
    }
    ASSERT_TRUE(FindChild(form, "PNTS", chunk, 4));
    EXPECT_EQ(chunk.GetSize(), 4u * 12u);
    ASSERT_TRUE(FindChild(form, "VMAP", chunk, 4));
    {
        be_view_c view(chunk);
        EXPECT_EQ(view.Id(), "TXUV");
        EXPECT_EQ(view.U2(), 2u);
        EXPECT_EQ(view.S0(), "uv");
        EXPECT_EQ(view.Vx(), 0u);
        view.F4(), view.F4();
        EXPECT_EQ(view.Vx(), 1u);
        EXPECT_EQ(view.F4(), 1.0f);
        EXPECT_EQ(view.F4(), 0.25f);
        EXPECT_EQ(chunk.GetRemaining(), 0u);
    }
    ASSERT_TRUE(FindChild(form, "PTAG", chunk, 4));
    {
        be_view_c view(chunk);
        EXPECT_EQ(view.Id(), "SURF");
        EXPECT_EQ(view.Vx(), 0u);
        EXPECT_EQ(view.U2(), 0u);
        EXPECT_EQ(view.Vx(), 1u);
        EXPECT_EQ(view.U2(), 0u);
        EXPECT_EQ(chunk.GetRemaining(), 0u);
    }
    ASSERT_TRUE(FindChild(form, "PTAG", chunk, 4));
    EXPECT_EQ(be_view_c(chunk).Id(), "SMGP");
    ASSERT_TRUE(FindChild(form, "VMAD", chunk, 4));
    {
        be_view_c view(chunk);
        EXPECT_EQ(view.Id(), "TXUV");
        EXPECT_EQ(view.U2(), 2u);
        EXPECT_EQ(view.S0(), "uv");
        EXPECT_EQ(view.Vx(), 2u);
        EXPECT_EQ(view.Vx(), 1u);
        EXPECT_EQ(view.F4(), 0.25f);
        EXPECT_EQ(view.F4(), 0.75f);
        EXPECT_EQ(chunk.GetRemaining(), 0u);
    }
    ASSERT_TRUE(FindChild(form, "LAYR", chunk, 4));
    {
        be_view_c view(chunk);
        EXPECT_EQ(view.U2(), 1u);
        view.U2();
        view.F4(), view.F4(), view.F4();
        EXPECT_EQ(view.S0(), "Extra");
        EXPECT_EQ(view.U2(), 0u);
        EXPECT_EQ(chunk.GetRemaining(), 0u);
    }
    ASSERT_TRUE(FindChild(form, "POLS", chunk, 4));
    EXPECT_EQ(be_view_c(chunk).Id(), "PTCH");

    ASSERT_TRUE(FindChild(form, "ENVL", chunk, 4));
    {
        be_view_c view(chunk);
        EXPECT_EQ(view.Vx(), 1u);
        EXPECT_EQ(ChildIds(chunk, 2),
                  (std::vector<std::string>{"PRE ", "POST", "KEY ", "KEY ", "SPAN", "KEY ", "SPAN"}));
        // Rewinding also goes back before the envelope's index, which must be read again before
        // the children can be walked.
        chunk.Rewind();
        view.Vx();
        chunk_reader_c sub;
        ASSERT_TRUE(FindChild(chunk, "POST", sub, 2));
        EXPECT_EQ(be_view_c(sub).U2(), 2u);
        // The first call lands on the key at time 0, the second on the key at time 1, whose values
        // are checked.
        ASSERT_TRUE(FindChild(chunk, "KEY ", sub, 2));
        ASSERT_TRUE(FindChild(chunk, "KEY ", sub, 2));
        EXPECT_EQ(be_view_c(sub).F4(), 1.0f);
        EXPECT_EQ(be_view_c(sub).F4(), 0.8f);
        ASSERT_TRUE(FindChild(chunk, "SPAN", sub, 2));
        EXPECT_EQ(sub.GetSize(), 16u);
        EXPECT_EQ(be_view_c(sub).Id(), "TCB ");
        ASSERT_TRUE(FindChild(chunk, "SPAN", sub, 2));
        EXPECT_EQ(sub.GetSize(), 4u);
    }
    ASSERT_TRUE(FindChild(form, "CLIP", chunk, 4));
    {
        be_view_c view(chunk);
        EXPECT_EQ(view.U4(), 1u);
        chunk_reader_c sub;
        ASSERT_TRUE(FindChild(chunk, "STIL", sub, 2));
        EXPECT_EQ(be_view_c(sub).S0(), "Images:skin.png");
    }
    ASSERT_TRUE(FindChild(form, "CLIP", chunk, 4));
    {
        be_view_c view(chunk);
        EXPECT_EQ(view.U4(), 2u);
        chunk_reader_c sub;
        ASSERT_TRUE(FindChild(chunk, "ISEQ", sub, 2));
        be_view_c iseq(sub);
        EXPECT_EQ(iseq.U1(), 3u);
        EXPECT_EQ(iseq.U1(), 0u);
        EXPECT_EQ(iseq.U2(), 0u);
        EXPECT_EQ(iseq.U2(), 0u);
        EXPECT_EQ(iseq.U2(), 1u);
        EXPECT_EQ(iseq.U2(), 10u);
        EXPECT_EQ(iseq.S0(), "Images/fire");
        EXPECT_EQ(iseq.S0(), ".png");
        EXPECT_EQ(sub.GetRemaining(), 0u);
        ASSERT_TRUE(FindChild(chunk, "TIME", sub, 2));
        EXPECT_EQ(sub.GetSize(), 12u);
    }
    ASSERT_TRUE(FindChild(form, "CLIP", chunk, 4));
    {
        be_view_c view(chunk);
        EXPECT_EQ(view.U4(), 3u);
        chunk_reader_c sub;
        ASSERT_TRUE(FindChild(chunk, "XREF", sub, 2));
        EXPECT_EQ(be_view_c(sub).U4(), 2u);
        EXPECT_EQ(be_view_c(sub).S0(), "fire");
    }

    ASSERT_TRUE(FindChild(form, "SURF", chunk, 4));
    be_view_c surface(chunk);
    EXPECT_EQ(surface.S0(), "Skin");
    EXPECT_EQ(surface.S0(), "");
    // Remembers where the sub-chunks start, since Rewind returns to the start of the body and the
    // two strings come first. "Skin" takes 6 bytes with its pad and the empty string 2, so the
    // later Take skips 8.
    const std::uint8_t* first_sub_chunk = chunk.GetCursor();
    EXPECT_EQ(ChildIds(chunk, 2),
              (std::vector<std::string>{"COLR", "DIFF", "LUMI", "SPEC", "GLOS", "REFL", "TRAN",
                                        "BUMP", "ADTR", "SMAN", "SIDE", "GLOW", "GVAL", "CLRH",
                                        "VCOL", "RFOP", "RIMG", "CMNT", "BLOK", "BLOK", "TRNL"}));
    EXPECT_EQ(chunk.GetRemaining(), 0u);

    chunk.Rewind();
    chunk.Take(static_cast<std::uint32_t>(first_sub_chunk - chunk.GetData()));
    chunk_reader_c sub;
    ASSERT_TRUE(FindChild(chunk, "COLR", sub, 2));
    {
        be_view_c view(sub);
        EXPECT_EQ(view.F4(), 0.5f);
        EXPECT_EQ(view.F4(), 0.25f);
        EXPECT_EQ(view.F4(), 1.0f);
        EXPECT_EQ(view.Vx(), 1u);
    }
    // Four bytes: the angle is a bare float, with no envelope index after it as the colour has.
    ASSERT_TRUE(FindChild(chunk, "SMAN", sub, 2));
    EXPECT_EQ(sub.GetSize(), 4u);
    EXPECT_EQ(be_view_c(sub).F4(), 1.0f);
    ASSERT_TRUE(FindChild(chunk, "GLOW", sub, 2));
    EXPECT_EQ(sub.GetSize(), 2u + 4 + 2 + 4 + 2);
    ASSERT_TRUE(FindChild(chunk, "VCOL", sub, 2));
    {
        be_view_c view(sub);
        EXPECT_EQ(view.F4(), 1.0f);
        EXPECT_EQ(view.Vx(), 0u);
        EXPECT_EQ(view.Id(), "RGBA");
        EXPECT_EQ(view.S0(), "paint");
    }
    ASSERT_TRUE(FindChild(chunk, "CMNT", sub, 2));
    EXPECT_EQ(be_view_c(sub).S0(), "MIPMAPPING");

    ASSERT_TRUE(FindChild(chunk, "BLOK", sub, 2));
    chunk_reader_c header;
    // The first child of a block is its header, which has children of its own behind a string.
    // Taking it with NextChunk leaves the block's cursor at the header's siblings, listed further
    // down.
    sub.NextChunk(header, 2);
    ASSERT_EQ(IdText(header.GetId()), "IMAP");
    EXPECT_EQ(be_view_c(header).S0(), "\x80");
    EXPECT_EQ(ChildIds(header, 2), (std::vector<std::string>{"CHAN", "ENAB", "OPAC"}));
    EXPECT_EQ(ChildIds(sub, 2), (std::vector<std::string>{"TMAP", "PROJ", "AXIS", "IMAG", "WRAP", "WRPW",
                                                          "WRPH", "VMAP", "AAST", "PIXB", "TAMP"}));
    sub.Rewind();
    sub.NextChunk(header, 2);
    chunk_reader_c field;
    ASSERT_TRUE(FindChild(sub, "TMAP", field, 2));
    EXPECT_EQ(ChildIds(field, 2), (std::vector<std::string>{"CNTR", "SIZE", "ROTA", "OREF"}));
    ASSERT_TRUE(FindChild(sub, "PROJ", field, 2));
    EXPECT_EQ(be_view_c(field).U2(), 5u);
    ASSERT_TRUE(FindChild(sub, "WRAP", field, 2));
    EXPECT_EQ(be_view_c(field).U2(), 0u);
    EXPECT_EQ(be_view_c(field).U2(), 3u);
    ASSERT_TRUE(FindChild(sub, "VMAP", field, 2));
    EXPECT_EQ(be_view_c(field).S0(), "uv");

    ASSERT_TRUE(FindChild(chunk, "BLOK", sub, 2));
    sub.NextChunk(header, 2);
    be_view_c(header).S0();
    chunk_reader_c channel;
    ASSERT_TRUE(FindChild(header, "CHAN", channel, 2));
    EXPECT_EQ(be_view_c(channel).Id(), "BUMP");
    EXPECT_EQ(ChildIds(sub, 2), (std::vector<std::string>{"IMAG", "TAMP"}));
}

TEST(Lwo2WriterTest, WriterChunksCanBeWrittenInAnyOrderAndByHand)
{
    // A surface ahead of the polygon tags that use it, and an envelope span with no key before
    // it: orders a fixture may need to show how a reader copes.
    lwo2_writer_c writer;
    lwo2_surface_c surface;
    surface.name = "Early";
    writer.WriteSurface(surface);
    // The tag index 0 points at nothing here, as no TAGS chunk is written. The writer passes it
    // through; keeping such references valid is up to the caller.
    writer.WritePolygonTags({"SURF", {{0, 0}}});
    // The builder is the writer's own, so what is written by hand lands in the same form, between
    // the chunks written before and after it.
    iff_builder_c& builder = writer.Builder();
    builder.BeginChunk("ENVL");
    builder.WriteVx(1);
    builder.BeginSubChunk("SPAN");
    builder.WriteId("STEP");
    builder.EndChunk();
    builder.EndChunk();
    writer.WriteChunk({"BBOX", bytes_t(24, 0)});
    bytes_t bytes = writer.Finish();

    chunk_reader_c form;
    std::uint32_t consumed = 0;
    form.ReadHeader("order.lwo", bytes.data(), static_cast<std::uint32_t>(bytes.size()), consumed, 4);
    ASSERT_EQ(consumed, bytes.size());
    form.Take(4);
    EXPECT_EQ(ChildIds(form, 4), (std::vector<std::string>{"SURF", "PTAG", "ENVL", "BBOX"}));
}

// ---------------------------------------------------------------------------------------------
// Files

bytes_t ReadFile(const std::string& _path)
{
    // Binary mode and stream buffer iterators keep each byte as it is, whitespace included. A file
    // that cannot be opened gives an empty vector, which then fails the comparison.
    std::ifstream in(_path, std::ios::binary);
    return bytes_t(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Lwo2WriterTest, SaveWritesTheBuiltBytes)
{
    temp_dir_c directory;
    ASSERT_TRUE(directory.IsValid());
    lwo2_object_c object = RichObject();
    std::string path = directory.File("rich.lwo");
    SaveLwo2(object, path);
    // The object is built a second time for the comparison, so this also needs two builds of one
    // object to give the same bytes.
    EXPECT_EQ(ReadFile(path), BuildLwo2(object));

    try
    {
        // SaveBytes must report the missing directory instead of creating it, and the message must
        // hold the path so that a user can tell which file failed.
        SaveBytes({1, 2, 3}, directory.File("missing/dir/x.lwo"));
        FAIL() << "writing into a missing directory must throw";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("missing/dir/x.lwo"), std::string::npos);
    }
}

// ---------------------------------------------------------------------------------------------
// assimp as an independent reader

using Lwo2AssimpTest = assimp_test_c<::testing::Test>;

TEST_F(Lwo2AssimpTest, ReadsTheTriangulatedBox)
{
    std::string file = directory.File("box.lwo");
    SaveLwo2(TriangulatedBox(), file);

    std::string output = AssimpInfo(file, "");
    // Stops here if assimp gave no report, since the numbers below would have nothing to be read
    // from. The output is attached to each check to show what it said.
    ASSERT_NE(output.find("Meshes:"), std::string::npos) << output;
    EXPECT_EQ(ReportedNumber(output, "Meshes"), 1) << output;
    EXPECT_EQ(ReportedNumber(output, "Materials"), 1) << output;
    EXPECT_EQ(ReportedNumber(output, "Faces"), 12) << output;
    // Its default steps join equal corners: four per side, as the sides' normals differ.
    EXPECT_EQ(ReportedNumber(output, "Vertices"), 24) << output;

    // Read raw, every triangle corner is a vertex of its own.
    std::string raw = AssimpInfo(file, " -r");
    EXPECT_EQ(ReportedNumber(raw, "Meshes"), 1) << raw;
    EXPECT_EQ(ReportedNumber(raw, "Faces"), 12) << raw;
    EXPECT_EQ(ReportedNumber(raw, "Vertices"), 36) << raw;
}

TEST_F(Lwo2AssimpTest, ReadsIndicesInTheLongForm)
{
    // 70000 points, point i at (i, i mod 2, i mod 3); two triangles reach past index 0xFF00.
    lwo2_object_c object;
    std::uint16_t tag = object.AddTag("Far");
    lwo2_layer_c layer;
    // The x coordinate equals the point's index, which a float holds exactly at this size, so the
    // reported bounds reveal which points the corners hit.
    for (std::uint32_t i = 0; i < 70000; ++i)
        layer.AddPoint({float(i), float(i % 2), float(i % 3)});
    // 65400 is 0xFF78 and is written as FF 00 FF 78. The second triangle puts 65401 and 69999
    // ahead of the short index 2, so a reader that mistakes the length of a long index also loses
    // the one after it.
    layer.Faces().AddPolygon({0, 1, 65400}, tag);
    layer.Faces().AddPolygon({65401, 69999, 2}, tag);
    object.layers.push_back(layer);
    lwo2_surface_c surface;
    // Has to equal the tag's text: polygons refer to a tag, and the tag names the surface.
    surface.name = "Far";
    object.surfaces.push_back(surface);
    std::string file = directory.File("far.lwo");
    SaveLwo2(object, file);

    std::string output = AssimpInfo(file, " -r");
    EXPECT_EQ(ReportedNumber(output, "Meshes"), 1) << output;
    EXPECT_EQ(ReportedNumber(output, "Faces"), 2) << output;
    EXPECT_EQ(ReportedNumber(output, "Vertices"), 6) << output;
    // The corners landed on the points the long indices name.
    EXPECT_EQ(ReportedNumber(output, "Maximum point"), 69999) << output;
    EXPECT_EQ(ReportedNumber(output, "Minimum point"), 0) << output;
}

} // namespace
