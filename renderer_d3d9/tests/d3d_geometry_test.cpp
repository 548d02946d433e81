/*
 * Builds geometries from small hand-made definitions and checks the device buffers, the draw
 * ranges and the draw calls that come out of them. The helpers make numbered vertices, collect
 * them into primitive sets, wrap the sets in a definition and pass it to the renderer's
 * CreateGeometry. The results are then read back by locking the buffers or from the calls recorded
 * by the fixture's device. Several tests clear that recording after creating a geometry, so that
 * the calls they count come from the step under test.
 */
#include "renderer_d3d9/d3d_geometry.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "renderer_d3d9/tests/renderer_support.h"

namespace
{
using D3dGeometry = renderer_test_c;

// Derives every field from the number with a different offset, so a part that is missing, swapped
// or taken from the wrong vertex changes the bytes. Vertex 7 has position (7, 7.25, 7.5), matrix
// indices 7 to 10 and first texture coordinates (17, -3).
vertex_c NumberedVertex(std::uint32_t _n)
{
    vertex_c vertex;
    const float f = float(_n);
    vertex.position = {f, f + 0.25f, f + 0.5f};
    vertex.blendWeights[0] = f + 0.1f;
    vertex.blendWeights[1] = f + 0.2f;
    vertex.blendWeights[2] = f + 0.3f;
    for (int i = 0; i < 4; ++i)
        vertex.matrixIndices[i] = std::uint8_t(_n + i);
    vertex.normal = {-f, -f - 0.25f, -f - 0.5f};
    vertex.color = 0x80000000u | _n;
    for (int i = 0; i < 3; ++i)
        vertex.texCoords[i] = {f + 10.0f * float(i + 1), f - 10.0f * float(i + 1)};
    return vertex;
}

// A triangle list of _count vertices whose triangles fan out from vertex 0.
triangle_set_c* TriangleList(std::uint32_t _count, std::uint32_t _first_number = 0)
{
    auto* set = new triangle_set_c;
    for (std::uint32_t i = 0; i < _count; ++i)
        set->vertices.push_back(NumberedVertex(_first_number + i));
    // Gives _count - 2 triangles; four vertices make (0, 1, 2) and (0, 2, 3). Writing the test as
    // i + 1 < _count keeps an unsigned count of 0 from wrapping round.
    for (std::uint32_t i = 1; i + 1 < _count; ++i)
        set->indices.push_back(triangle_c(0, i, i + 1));
    return set;
}

// Leaves the indices empty, which is what makes the geometry treat the set as a strip: _count
// vertices then give _count - 2 triangles.
triangle_set_c* TriangleStrip(std::uint32_t _count)
{
    auto* set = new triangle_set_c;
    for (std::uint32_t i = 0; i < _count; ++i)
        set->vertices.push_back(NumberedVertex(i));
    return set;
}

// The default format is position, normal and one set of texture coordinates: 12 + 12 + 8 = 32
// bytes a vertex. The sets arrive as raw pointers and are handed to the definition's list; the
// tests do not delete them.
geometry_def_c Definition(std::initializer_list<primitive_set_c*> _sets,
                          vertex_format_c _format = vertex_format_c(true, 0, 0, true, false, 1))
{
    geometry_def_c definition("geometry");
    definition.format = _format;
    for (primitive_set_c* set : _sets)
        definition.primitiveSets.emplace_back(set);
    return definition;
}

// The caller owns the geometry that CreateGeometry returns, so it goes straight into a unique_ptr
// of the Direct3D type, which gives the tests its buffers and ranges.
std::unique_ptr<d3d_geometry_c> Make(d3d_renderer_c& _renderer, const geometry_def_c& _definition)
{
    geometry_c* geometry = _renderer.CreateGeometry("geometry", _definition);
    auto* device = dynamic_cast<d3d_geometry_c*>(geometry);
    EXPECT_NE(device, nullptr);
    return std::unique_ptr<d3d_geometry_c>(device);
}

// Works for vertex and index buffers alike, as both have the same Lock and Unlock. Offset and size
// 0 lock the whole buffer, so _size must not exceed what the buffer holds.
template <class B> std::vector<std::uint8_t> BufferBytes(B* _buffer, std::size_t _size)
{
    void* data = nullptr;
    EXPECT_EQ(_buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(data),
                                    static_cast<std::uint8_t*>(data) + _size);
    _buffer->Unlock();
    return bytes;
}

std::string MessageOf(d3d_renderer_c& _renderer, const geometry_def_c& _definition)
{
    // The delete matters when nothing is thrown: the geometry would otherwise leak while the
    // message comparison fails.
    return ThrownMessage([&] { delete _renderer.CreateGeometry("test", _definition); });
}

TEST_F(D3dGeometry, SixteenBitIndicesUpTo65535Vertices)
{
    d3d_renderer_c& r = Start();
    for (const std::uint32_t count : {65535u, 65536u})
    {
        SCOPED_TRACE(count);
        d3d->ClearCalls();
        auto geometry = Make(r, Definition({TriangleList(count)}));
        // With 65535 vertices the highest index is 65534; one more vertex would bring in index
        // 65535, and there the geometry changes to 32 bits. The index buffers are 2 x 65533 x 3 =
        // 393198 and 4 x 65534 x 3 = 786408 bytes.
        EXPECT_EQ(geometry->GetIndexSize(), count > 65535 ? 4u : 2u);
        const auto creates = d3d->CallsNamed("CreateIndexBuffer");
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].args[2], count > 65535 ? D3DFMT_INDEX32 : D3DFMT_INDEX16);
        EXPECT_EQ(creates[0].args[0], std::uint64_t(geometry->GetIndexSize()) * (count - 2) * 3);
    }
}

TEST_F(D3dGeometry, SetsShareTheBuffersAndIndicesFollowTheirFirstVertex)
{
    d3d_renderer_c& r = Start();
    auto geometry =
        Make(r, Definition({TriangleList(4), TriangleStrip(5), new triangle_set_c, TriangleList(3, 100)}));
    // Each row reads: primitive type, vertices per primitive, first vertex, vertex count, first
    // primitive, primitive count, first index, index count. The firsts are running totals over the
    // sets before it, so the last list starts at vertex 4 + 5 = 9, primitive 2 + 3 = 5 and index
    // 6. The empty set keeps its place, so set numbers still match the definition.
    const std::vector<d3d_geometry_c::range_c> expected = {
        {D3DPT_TRIANGLELIST, 3, 0, 4, 0, 2, 0, 6},
        {D3DPT_TRIANGLESTRIP, 3, 4, 5, 2, 3, 6, 0},
        {d3d_geometry_c::kEmptyRange, 0, 0, 0, 0, 0, 0, 0},
        {D3DPT_TRIANGLELIST, 3, 9, 3, 5, 1, 6, 3},
    };
    EXPECT_EQ(geometry->GetRanges(), expected);
    EXPECT_EQ(geometry->GetVertexCount(), 12u);
    EXPECT_EQ(geometry->GetIndexCount(), 9u);
    EXPECT_EQ(geometry->GetMemorySize(), 12u * geometry->GetStride() + 9u * 2);
    const std::vector<std::uint8_t> bytes = BufferBytes(geometry->GetIndexBuffer(), 18);
    std::vector<std::uint16_t> indices(9);
    std::memcpy(indices.data(), bytes.data(), 18);
    // Stored indices count from the start of the shared vertex buffer: the last set's 0, 1, 2
    // became 9, 10, 11. Draw can therefore pass a base vertex of 0.
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 9, 10, 11}));
    const auto vertexBuffers = d3d->CallsNamed("CreateVertexBuffer");
    ASSERT_EQ(vertexBuffers.size(), 1u);
    EXPECT_EQ(vertexBuffers[0].args,
              (std::vector<std::uint64_t>{12u * 32, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED}));
}

TEST_F(D3dGeometry, DrawsListsIndexedStripsInOrderAndEmptySetsNotAtAll)
{
    d3d_renderer_c& r = Start();
    auto geometry = Make(r, Definition({TriangleList(4), TriangleStrip(5), new triangle_set_c}));
    d3d->ClearCalls();
    geometry->Draw(0, 0);
    geometry->Draw(1, 0);
    geometry->Draw(2, 0);
    // Set 3 does not exist; a number past the last range draws nothing, just like the empty set
    // before it.
    geometry->Draw(3, 0);
    const auto calls = d3d->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "DrawIndexedPrimitive");
    EXPECT_EQ(calls[0].args, (std::vector<std::uint64_t>{D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2}));
    EXPECT_EQ(calls[1].name, "DrawPrimitive");
    EXPECT_EQ(calls[1].args, (std::vector<std::uint64_t>{D3DPT_TRIANGLESTRIP, 4, 3}));
    EXPECT_EQ(d3d->CallsNamed("CreateIndexBuffer").size(), 0u);
}

// A first-primitive offset draws what is left of the range, never beyond it.
TEST_F(D3dGeometry, AnOffsetDrawsOnlyWhatTheRangeHolds)
{
    d3d_renderer_c& r = Start();
    auto geometry = Make(r, Definition({TriangleList(6), TriangleStrip(5)}));
    d3d->ClearCalls();
    geometry->Draw(0, 1);
    geometry->Draw(1, 2);
    // These offsets equal the primitive counts, 4 for the list and 3 for the strip, so nothing is
    // left and no call may be made.
    geometry->Draw(0, 4);
    geometry->Draw(1, 3);
    const auto calls = d3d->Calls();
    ASSERT_EQ(calls.size(), 2u);
    // Skipping one triangle moves the start index to 3 and leaves 4 - 1 = 3 triangles, while the
    // vertex span stays at the full 6. The strip begins at vertex 6, so an offset of 2 starts it
    // at vertex 8 with one triangle left.
    EXPECT_EQ(calls[0].args, (std::vector<std::uint64_t>{D3DPT_TRIANGLELIST, 0, 0, 6, 3, 3}));
    EXPECT_EQ(calls[1].args, (std::vector<std::uint64_t>{D3DPT_TRIANGLESTRIP, 8, 1}));
}

TEST_F(D3dGeometry, WithoutVerticesThereAreNoBuffers)
{
    d3d_renderer_c& r = Start();
    auto geometry = Make(r, Definition({new triangle_set_c}));
    EXPECT_EQ(geometry->GetVertexBuffer(), nullptr);
    EXPECT_TRUE(d3d->CallsNamed("CreateVertexBuffer").empty());
    geometry->Draw(0, 0);
    EXPECT_TRUE(d3d->CallsNamed("DrawPrimitive").empty());
}

// Every combination of parts: the buffer holds them in order, each vertex as packed by hand.
TEST_F(D3dGeometry, VertexBytesOfEveryFormatMatchAHandPackedBuffer)
{
    d3d_renderer_c& r = Start();
    int formats = 0;
    for (std::uint32_t weights = 0; weights <= 3; ++weights)
        for (const bool indices : {false, true})
            for (const bool normal : {false, true})
                for (const bool colour : {false, true})
                    for (std::uint32_t sets = 0; sets <= 3; ++sets)
                    {
                        // The format names one more matrix index than weights, yet the packed
                        // vertex holds four index bytes whatever that number is, as the expected
                        // bytes below show.
                        const vertex_format_c format(true, weights, indices ? weights + 1 : 0, normal, colour,
                                                     sets);
                        SCOPED_TRACE(testing::Message() << weights << indices << normal << colour << sets);
                        auto geometry = Make(r, Definition({TriangleList(3, 7)}, format));
                        std::vector<std::uint8_t> expected;
                        auto add = [&expected](const void* _data, std::size_t _size)
                        {
                            const auto* bytes = static_cast<const std::uint8_t*>(_data);
                            expected.insert(expected.end(), bytes, bytes + _size);
                        };
                        for (std::uint32_t n = 7; n < 10; ++n)
                        {
                            const vertex_c v = NumberedVertex(n);
                            add(&v.position.x, 4);
                            add(&v.position.y, 4);
                            add(&v.position.z, 4);
                            for (std::uint32_t w = 0; w < weights; ++w)
                                add(&v.blendWeights[w], 4);
                            if (indices)
                                add(v.matrixIndices, 4);
                            if (normal)
                            {
                                add(&v.normal.x, 4);
                                add(&v.normal.y, 4);
                                add(&v.normal.z, 4);
                            }
                            if (colour)
                                add(&v.color, 4);
                            for (std::uint32_t s = 0; s < sets; ++s)
                            {
                                add(&v.texCoords[s].x, 4);
                                add(&v.texCoords[s].y, 4);
                            }
                        }
                        EXPECT_EQ(geometry->GetStride(), expected.size() / 3);
                        EXPECT_EQ(BufferBytes(geometry->GetVertexBuffer(), expected.size()), expected);
                        ++formats;
                    }
    // 4 weight counts x 2 x 2 x 2 switches x 4 texture set counts = 128, which proves that no
    // combination was skipped.
    EXPECT_EQ(formats, 128);
}

TEST_F(D3dGeometry, UpdateRefillsADynamicGeometryWithinItsCounts)
{
    d3d_renderer_c& r = Start();
    geometry_def_c definition = Definition({TriangleList(4)});
    definition.dynamic = true;
    auto geometry = Make(r, definition);
    const auto creates = d3d->CallsNamed("CreateVertexBuffer");
    // A dynamic buffer has to be in the default pool, since Direct3D 9 does not allow dynamic
    // usage in the managed one.
    EXPECT_EQ(creates[0].args[1], D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC);
    EXPECT_EQ(creates[0].args[3], D3DPOOL_DEFAULT);

    geometry_def_c fewer = Definition({TriangleList(3, 50)});
    d3d->ClearCalls();
    geometry->Update(fewer);
    EXPECT_EQ(geometry->GetVertexCount(), 3u);
    // The first four bytes are the x of the first vertex, numbered 50 in the new definition, so
    // the old contents were overwritten.
    const std::vector<std::uint8_t> bytes = BufferBytes(geometry->GetVertexBuffer(), 4);
    float x;
    std::memcpy(&x, bytes.data(), 4);
    EXPECT_EQ(x, 50.0f);

    EXPECT_THROW(geometry->Update(Definition({TriangleList(5)})), d3d_error_c);
    // Three vertices would fit, so the different format is the sole reason for the refusal. It
    // throws another exception type than too many vertices do, with the function's signature as
    // its text.
    geometry_def_c other = Definition({TriangleList(3)}, vertex_format_c(true, 0, 0, false, true, 0));
    try
    {
        geometry->Update(other);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ(error.what(), "void d3d_geometry_c::Update(const geometry_def_c& _geometry_def)");
    }
}

TEST_F(D3dGeometry, UpdateLeavesAStaticGeometryAlone)
{
    d3d_renderer_c& r = Start();
    auto geometry = Make(r, Definition({TriangleList(4)}));
    // Forty vertices would not fit the buffer of four, but a static geometry returns before any
    // such check and raises no error.
    EXPECT_NO_THROW(geometry->Update(Definition({TriangleList(40)})));
    EXPECT_EQ(geometry->GetVertexCount(), 4u);
}

TEST_F(D3dGeometry, CreateGeometryRefusesWhatTheDeviceCannotHold)
{
    d3d->caps.MaxPrimitiveCount = 65535;
    d3d_renderer_c& r = Start();
    // A device whose primitive limit is at most 65535 takes that number as its vertex limit too.
    EXPECT_EQ(MessageOf(r, Definition({TriangleStrip(65537)})), "Maximum vertex count exceeded!");
    EXPECT_EQ(MessageOf(r, Definition({TriangleStrip(65538)})), "Maximum primitive count exceeded!");
    auto* broken = new triangle_set_c;
    // Indices without vertices have nothing to refer to, so the set is refused instead of being
    // treated as empty.
    broken->indices.push_back(triangle_c(0, 1, 2));
    EXPECT_EQ(MessageOf(r, Definition({broken})), "Non integral geometry!");
    d3d->ScriptResult("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(MessageOf(r, Definition({TriangleList(3)})), "Could not create vertex buffer!");
    // The scripted vertex buffer failure applied to one call, so this creation gets past the
    // vertex buffer and fails at the index buffer.
    d3d->ScriptResult("CreateIndexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(MessageOf(r, Definition({TriangleList(3)})), "Could not create index buffer!");
}

TEST_F(D3dGeometry, PointsAndLinesGetTheirTypes)
{
    d3d_renderer_c& r = Start();
    auto* points = new point_set_c;
    points->vertices = {NumberedVertex(0), NumberedVertex(1)};
    auto* lines = new line_set_c;
    lines->vertices = {NumberedVertex(0), NumberedVertex(1), NumberedVertex(2)};
    lines->indices.push_back(line_c(0, 2));
    auto* strip = new line_set_c;
    strip->vertices = {NumberedVertex(0), NumberedVertex(1), NumberedVertex(2)};
    auto geometry = Make(r, Definition({points, lines, strip}));
    const auto& ranges = geometry->GetRanges();
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0], (d3d_geometry_c::range_c{D3DPT_POINTLIST, 1, 0, 2, 0, 2, 0, 0}));
    // Line sets follow the same rule as triangles: with indices they become a list, here one line
    // from two indices, and without them a strip, where three vertices make two lines.
    EXPECT_EQ(ranges[1], (d3d_geometry_c::range_c{D3DPT_LINELIST, 2, 2, 3, 2, 1, 0, 2}));
    EXPECT_EQ(ranges[2], (d3d_geometry_c::range_c{D3DPT_LINESTRIP, 2, 5, 3, 3, 2, 2, 0}));
    // The sets share one vertex buffer, so a single point set is enough to give the whole buffer
    // the points usage.
    EXPECT_EQ(d3d->CallsNamed("CreateVertexBuffer")[0].args[1], D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS);
}
} // namespace
