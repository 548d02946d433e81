/*
 * These tests pin the behaviour of geometry definitions: text key, sharing of primitive sets
 * between copies, vertex welding, the byte layout of the stream and the geometry objects built
 * from a definition. Welding is checked twice, by small hand-worked sets and by random ones where
 * the fast search must agree with a reference search. Stream tests write a definition to memory,
 * then read it back whole, cut short or with hostile counts, and a failed read must leave its
 * target as it was. Small builders make the sets, and their indices are compared as flat words.
 */
#include "engine/geometry_def.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "engine/tests/geom_stream_support.h"

namespace
{

// Fields other than the position keep their defaults, so two such vertices can differ in position
// alone, and the welding cases below depend on that.
vertex_c At(float _x, float _y, float _z)
{
    vertex_c v;
    v.position = {_x, _y, _z};
    return v;
}

// The set comes from new and the caller must take ownership, by a definition's set list or a
// unique_ptr. With no triangles the index list stays empty, which makes the set a strip: n
// vertices then count as n - 2 triangles, so 5 vertices give 3.
triangle_set_c* NewTriangles(std::vector<vertex_c> _vertices, std::vector<triangle_c> _triangles)
{
    auto* set = new triangle_set_c;
    set->vertices = std::move(_vertices);
    for (const triangle_c& triangle : _triangles)
        set->indices.push_back(triangle);
    return set;
}

// Ownership passes to the caller as in NewTriangles.
line_set_c* NewLines(std::vector<vertex_c> _vertices, std::vector<line_c> _lines)
{
    auto* set = new line_set_c;
    set->vertices = std::move(_vertices);
    for (const line_c& line : _lines)
        set->indices.push_back(line);
    return set;
}

// Flattens the index records into plain words, so that sets of different kinds compare with one
// vector equality. Two triangles give 2 * 3 = 6 words. A set without indices, such as a strip,
// gives an empty vector although its primitive count is not zero.
std::vector<std::uint32_t> Words(const primitive_set_c& _set)
{
    const std::uint32_t count =
        _set.GetIndices() ? _set.GetPrimitiveCount(0) * _set.GetVerticesPerPrimitive() : 0;
    std::vector<std::uint32_t> words(count);
    // An empty vector's data() may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (count)
        std::memcpy(words.data(), _set.GetIndices(), count * sizeof(std::uint32_t));
    return words;
}

// Stricter than the vertex ==, which accepts small differences: this tells 0 from -0 and a vertex
// from its near-equal twin. That is how the tests see which of several equal vertices survived a
// weld. A NaN with the same bits does match here.
bool SameBytes(const vertex_c& _a, const vertex_c& _b)
{
    return std::memcmp(&_a, &_b, sizeof(vertex_c)) == 0;
}

// ---- Key, copies and counts -----------------------------------------------------------------

TEST(GeometryDefTest, KeyText)
{
    const geometry_def_c unnamed;
    EXPECT_STREQ(unnamed.ToString().c_str(),
                 "Name=\"(Unnamed)\" Vertex={0 0 0 0 0 0} Dyn=0 Proc=0 Morf=0 Maps=0");
    EXPECT_STREQ(unnamed.name.c_str(), "(Unnamed)");
    EXPECT_TRUE(unnamed.primitiveSets.empty());
    EXPECT_FALSE(unnamed.needsWelding);

    // The six numbers in the key's braces follow the order of the format's constructor arguments:
    // position, blend weights, matrix indices, normal, colour, coordinate sets.
    geometry_def_c tree("Tree");
    tree.format = vertex_format_c(true, 2, 3, true, true, 2);
    tree.dynamic = true;
    tree.morph = true;
    tree.weightMapCount = 4;
    EXPECT_STREQ(tree.ToString().c_str(), "Name=\"Tree\" Vertex={1 2 3 1 1 2} Dyn=1 Proc=0 Morf=1 Maps=4");

    // Welding requests and vertex data take no part in the key; the colour switch does.
    geometry_def_c same = tree;
    same.needsWelding = true;
    same.primitiveSets.emplace_back(NewTriangles({At(1, 2, 3)}, {}));
    EXPECT_EQ(same.ToString(), tree.ToString());
    same.format.hasColor = false;
    EXPECT_NE(same.ToString(), tree.ToString());
    same.procedural = true;
    EXPECT_STREQ(same.ToString().c_str(), "Name=\"Tree\" Vertex={1 2 3 1 0 2} Dyn=1 Proc=1 Morf=1 Maps=4");
}

// Counts destructions in an int owned by the test, which must therefore outlive the sets that
// refer to it.
struct counted_set_c : triangle_set_c
{
    explicit counted_set_c(int& _deaths) : deaths(_deaths) {}
    ~counted_set_c() override { ++deaths; }
    int& deaths;
};

TEST(GeometryDefTest, CopiesShareTheirSets)
{
    int deaths = 0;
    auto source = std::make_unique<geometry_def_c>("Shared");
    source->primitiveSets.emplace_back(new counted_set_c(deaths));
    source->primitiveSets.emplace_back(new counted_set_c(deaths));
    source->primitiveSets[0]->vertices.push_back(At(1, 1, 1));
    source->weightMapCount = 2;
    source->needsWelding = true;

    // A copy duplicates the list of set pointers and the plain fields, not the sets, so both
    // definitions hold the same two objects.
    auto copy = std::make_unique<geometry_def_c>(*source);
    ASSERT_EQ(copy->primitiveSets.size(), 2u);
    EXPECT_EQ(copy->primitiveSets[0].Get(), source->primitiveSets[0].Get());
    EXPECT_EQ(copy->primitiveSets[1].Get(), source->primitiveSets[1].Get());
    EXPECT_TRUE(copy->primitiveSets[0].IsShared());
    EXPECT_STREQ(copy->name.c_str(), "Shared");
    EXPECT_EQ(copy->weightMapCount, 2u);
    EXPECT_TRUE(copy->needsWelding);

    // Vertices written through one are seen through the other.
    copy->primitiveSets[0]->vertices[0].position.x = 5;
    EXPECT_EQ(source->primitiveSets[0]->vertices[0].position.x, 5.0f);

    geometry_def_c assigned;
    // Now three definitions hold the sets. Destroying the source and then the copy leaves the
    // count at 0, because the assigned one still refers to them; clearing its list drops the last
    // references and both sets die, giving 2.
    assigned = *copy;
    source.reset();
    EXPECT_EQ(deaths, 0);
    copy.reset();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(assigned.primitiveSets[0]->vertices[0].position.x, 5.0f);
    assigned.primitiveSets.clear();
    EXPECT_EQ(deaths, 2);
}

TEST(GeometryDefTest, ValidityAndCounts)
{
    geometry_def_c definition;
    EXPECT_TRUE(definition.IsValid()); // no sets at all
    definition.primitiveSets.emplace_back(NewTriangles(std::vector<vertex_c>(4), {{0, 1, 2}, {1, 2, 3}}));
    definition.primitiveSets.emplace_back(NewLines(std::vector<vertex_c>(3), {{0, 1}, {1, 2}, {2, 0}}));
    definition.primitiveSets.emplace_back(NewTriangles(std::vector<vertex_c>(5), {})); // strip of 3
    EXPECT_TRUE(definition.IsValid());

    // Vertices add up as 4 + 3 + 5 = 12. Primitive kinds are named by their vertices per
    // primitive, with 0 for the total: no points, 3 lines, and 2 indexed triangles plus 3 from the
    // strip make 5, so 8 together.
    EXPECT_EQ(definition.GetVertexCount(), 12u);
    EXPECT_EQ(definition.GetPrimitiveCount(0), 8u);
    EXPECT_EQ(definition.GetPrimitiveCount(1), 0u);
    EXPECT_EQ(definition.GetPrimitiveCount(2), 3u);
    EXPECT_EQ(definition.GetPrimitiveCount(3), 5u);

    // Two blend weights with two matrix indices are refused, while three indices are accepted. The
    // sets do not change between the two checks, so the answer comes from the format alone.
    definition.format = vertex_format_c(true, 2, 2, false, false, 0);
    EXPECT_FALSE(definition.IsValid());
    definition.format = vertex_format_c(true, 2, 3, false, false, 0);
    EXPECT_TRUE(definition.IsValid());

    // Index 5 is one past the end of five vertices. The format was just found valid, so this set
    // alone makes the definition invalid.
    definition.primitiveSets.emplace_back(NewLines(std::vector<vertex_c>(5), {{0, 1}, {1, 5}}));
    EXPECT_FALSE(definition.IsValid());
}

// ---- Welding --------------------------------------------------------------------------------

TEST(GeometryDefTest, WeldingMergesLaterDuplicatesIntoTheFirst)
{
    const vertex_c p = At(1, 2, 3);
    const vertex_c q = At(4, 5, 6);
    const vertex_c p2 = At(1, 2, 3 + 1e-7f); // equal to P within FLT_EPSILON
    const vertex_c r = At(7, 8, 9);
    geometry_def_c definition;
    definition.primitiveSets.emplace_back(NewTriangles({p, q, p2, r}, {{0, 1, 2}, {2, 3, 1}}));
    definition.needsWelding = true;

    // Prepare welds once per request and clears the flag. Removing vertex 2 closes the gap, so r
    // moves from slot 3 to slot 2 and the indices must be both redirected and renumbered: 0 1 2, 2
    // 3 1 becomes 0 1 0, 0 2 1.
    definition.Prepare();
    EXPECT_FALSE(definition.needsWelding);
    const primitive_set_c& set = *definition.primitiveSets[0];
    ASSERT_EQ(set.vertices.size(), 3u);
    EXPECT_TRUE(SameBytes(set.vertices[0], p));
    EXPECT_TRUE(SameBytes(set.vertices[1], q));
    EXPECT_TRUE(SameBytes(set.vertices[2], r));
    // Index 2 went to 0, index 3 to 2.
    EXPECT_EQ(Words(set), (std::vector<std::uint32_t>{0, 1, 0, 0, 2, 1}));

    // A second Prepare does nothing, even with a fresh duplicate in the set.
    definition.primitiveSets[0]->vertices.push_back(p);
    definition.Prepare();
    EXPECT_EQ(definition.primitiveSets[0]->vertices.size(), 4u);
}

TEST(GeometryDefTest, WeldingFollowsAChainToItsFirstVertex)
{
    // Vertex 1 equals vertex 0, vertex 2 equals vertex 1 but not vertex 0.
    const std::vector<vertex_c> vertices = {At(0, 0, 0), At(1e-7f, 0, 0), At(2e-7f, 0, 0), At(1, 0, 0)};
    ASSERT_TRUE(vertices[1] == vertices[0]);
    ASSERT_TRUE(vertices[2] == vertices[1]);
    ASSERT_FALSE(vertices[2] == vertices[0]);
    // Each entry is the lowest index whose vertex equals this one, or the vertex's own index when
    // no earlier one does. Equality with a tolerance is not transitive: 2e-7 is within FLT_EPSILON
    // (about 1.19e-7) of 1e-7 but not of 0, so vertex 2 points at 1 and not at 0.
    const std::vector<std::uint32_t> first = {0, 0, 1, 3};
    EXPECT_EQ(FindFirstEqualVerticesReference(vertices), first);
    EXPECT_EQ(FindFirstEqualVertices(vertices), first);

    geometry_def_c definition;
    definition.primitiveSets.emplace_back(NewTriangles(vertices, {{0, 1, 2}, {3, 2, 1}}));
    definition.needsWelding = true;
    // Welding must follow 2 to 1 to 0, since vertex 1 is itself removed and an index left on it
    // would have no vertex. Vertices 0 and 3 remain and become slots 0 and 1, so 0 1 2, 3 2 1
    // turns into 0 0 0, 1 0 0.
    definition.Prepare();
    const primitive_set_c& set = *definition.primitiveSets[0];
    ASSERT_EQ(set.vertices.size(), 2u);
    EXPECT_TRUE(SameBytes(set.vertices[0], vertices[0]));
    EXPECT_TRUE(SameBytes(set.vertices[1], vertices[3]));
    EXPECT_EQ(Words(set), (std::vector<std::uint32_t>{0, 0, 0, 1, 0, 0}));
}

TEST(GeometryDefTest, WeldingWithoutDuplicatesOrRequestChangesNothing)
{
    // The first two vertices are 2e-7 apart, just outside the tolerance, so a weld must keep both.
    const std::vector<vertex_c> vertices = {At(0, 0, 0), At(2e-7f, 0, 0), At(0, 0, 1)};
    geometry_def_c definition;
    definition.primitiveSets.emplace_back(NewTriangles(vertices, {{2, 1, 0}}));
    definition.primitiveSets.emplace_back(NewLines({At(5, 5, 5), At(5, 5, 5)}, {{1, 0}}));
    definition.needsWelding = false;
    definition.Prepare();
    EXPECT_EQ(definition.primitiveSets[1]->vertices.size(), 2u); // not asked for

    definition.needsWelding = true;
    definition.Prepare();
    const primitive_set_c& triangles = *definition.primitiveSets[0];
    ASSERT_EQ(triangles.vertices.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(SameBytes(triangles.vertices[i], vertices[i]));
    EXPECT_EQ(Words(triangles), (std::vector<std::uint32_t>{2, 1, 0}));
    // Each set welds on its own: the line set's two equal ends became one.
    EXPECT_EQ(definition.primitiveSets[1]->vertices.size(), 1u);
    EXPECT_EQ(Words(*definition.primitiveSets[1]), (std::vector<std::uint32_t>{0, 0}));
}

// A vertex drawn from small pools, so that many vertices are equal, near-equal (0, 1e-8, 2e-7
// apart) or equal in position but not in other parts. The positions sit on and around the hash
// cells' borders, around 1.0 where the float spacing changes, at -0.0, far out and beyond the
// finite numbers.
vertex_c RandomVertex(std::mt19937& _random)
{
    // The order matters: the first ten entries, up to 1000.25, are the everyday ones that the
    // coordinate picker addresses by index. A new ordinary value belongs among them, with the 10
    // below raised to match; the huge and non-finite values must stay behind them.
    static const float bases[] = {0.0f,
                                  -0.0f,
                                  1.0f,
                                  std::nextafter(1.0f, 0.0f),
                                  -1.0f,
                                  0.5f,
                                  2.384185791015625e-7f,  // 2^-22, a cell border
                                  3.5762786865234375e-7f, // 1.5 cells
                                  -2.384185791015625e-7f,
                                  1000.25f,
                                  3.0e9f,
                                  -7.5e37f,
                                  std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()};
    // The steps lie on both sides of the tolerance: 1e-8 and 1e-7 are inside it, 2e-7 is outside.
    // Signs are mixed so that neighbours fall on either side of a base.
    static const float offsets[] = {0.0f, 1e-8f, -1e-8f, 2e-7f, -2e-7f, 1e-7f, -6e-8f, 1.1920929e-7f};
    const auto pick = [&](const auto& _pool) { return _pool[_random() % std::size(_pool)]; };
    const auto coordinate = [&]()
    {
        // Mostly finite, so that the unusual ones stay a minority.
        const float base = _random() % 8 == 0 ? pick(bases) : bases[_random() % 10];
        return base + pick(offsets);
    };
    vertex_c v;
    v.position = {coordinate(), coordinate(), coordinate()};
    // The other parts are changed now and then, so that vertices with equal positions may still
    // differ and must not be merged on position alone.
    if (_random() % 4 == 0)
        v.normal = {pick(offsets), 1.0f, 0.0f};
    if (_random() % 4 == 0)
        v.texCoords[_random() % 3] = {pick(offsets), 0.5f};
    if (_random() % 8 == 0)
        v.color = 0xFF000000u;
    if (_random() % 8 == 0)
        v.blendWeights[0] = 1e-8f;
    return v;
}

TEST(GeometryDefTest, FastWeldingEqualsTheFullScan)
{
    // The fixed seed makes the run repeatable. The totals checked at the end depend on the whole
    // sequence of draws, so a change to the pools, the number of rounds or the calls to random()
    // shifts them.
    std::mt19937 random(20240607);
    int merged = 0;
    int chained = 0;
    int across_cells = 0;
    for (int round = 0; round < 120; ++round)
    {
        // Sizes run from 1 to 400, which includes the single vertex that has nothing to be
        // compared with.
        const std::size_t n = 1 + random() % 400;
        std::vector<vertex_c> vertices;
        for (std::size_t i = 0; i < n; ++i)
        {
            // Repeat earlier vertices, exactly or slightly moved, to make chains.
            if (i > 0 && random() % 3 == 0)
            {
                // The source may itself be a moved copy, so repeated small steps build chains
                // whose ends are no longer equal. Near 1000.25 floats lie about 6e-5 apart, so
                // there the nudges round away and leave an exact duplicate.
                vertex_c v = vertices[random() % i];
                static const float nudges[] = {0.0f, 1e-8f, 2e-7f, -1e-7f, 6e-8f};
                v.position.x += nudges[random() % 5];
                v.position.z -= nudges[random() % 5];
                vertices.push_back(v);
            }
            else
                vertices.push_back(RandomVertex(random));
        }
        const std::vector<std::uint32_t> first = FindFirstEqualVerticesReference(vertices);
        ASSERT_EQ(FindFirstEqualVertices(vertices), first) << "round " << round;
        for (std::size_t i = 0; i < n; ++i)
        {
            merged += first[i] != i;
            // Counts vertices whose first equal is itself merged into an earlier one. With first =
            // 0 0 1 3, vertex 2 counts, as it points at 1 and 1 points at 0.
            chained += first[first[i]] != first[i];
            // Equal, but with positions in different hash cells.
            across_cells += first[i] != i && std::floor(vertices[i].position.x * 4194304.0) !=
                                                 std::floor(vertices[first[i]].position.x * 4194304.0);
        }

        // Indices are below n, so the sets are valid before welding. The order in which the three
        // arguments are drawn is unspecified in C++, but both sets are built from this one vector
        // and so stay comparable.
        std::vector<triangle_c> triangles;
        for (std::size_t t = 0; t < n; ++t)
            triangles.push_back(triangle_c(random() % n, random() % n, random() % n));
        // Welding changes a set in place, so the two methods need separate sets with the same
        // content.
        std::unique_ptr<triangle_set_c> fast(NewTriangles(vertices, triangles));
        std::unique_ptr<triangle_set_c> slow(NewTriangles(vertices, triangles));
        WeldVertices(*fast);
        WeldVerticesReference(*slow);
        ASSERT_EQ(fast->vertices.size(), slow->vertices.size()) << "round " << round;
        for (std::size_t i = 0; i < fast->vertices.size(); ++i)
            ASSERT_TRUE(SameBytes(fast->vertices[i], slow->vertices[i]))
                << "round " << round << " vertex " << i;
        // Equal vertices are not enough: the indices must also agree, or triangles would point at
        // the wrong survivors. Validate then checks the fast result on its own.
        ASSERT_EQ(Words(*fast), Words(*slow)) << "round " << round;
        ASSERT_TRUE(fast->Validate());
    }
    // The cases that matter did come up.
    EXPECT_GT(merged, 1000);
    // These lower bounds guard the test itself: without chains and pairs split between cells, the
    // fast search could agree with the reference while its hard cases went untested.
    EXPECT_GT(chained, 10);
    EXPECT_GT(across_cells, 100);
}

TEST(GeometryDefTest, WeldingKeepsVerticesThatEqualNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A NaN equals nothing, itself included. The difference of two equal infinities is NaN, so a
    // tolerance test on it cannot pass and those vertices stay apart too. Zero and -0 differ in
    // their bits but are equal, so vertex 5 goes to vertex 4; a hash over raw bits would miss that
    // pair.
    const std::vector<vertex_c> vertices = {At(nan, 0, 0), At(nan, 0, 0), At(inf, 0, 0),
                                            At(inf, 0, 0), At(0, 0, 0),   At(-0.0f, 0, 0)};
    const std::vector<std::uint32_t> first = {0, 1, 2, 3, 4, 4};
    EXPECT_EQ(FindFirstEqualVerticesReference(vertices), first);
    EXPECT_EQ(FindFirstEqualVertices(vertices), first);
}

// ---- Streams --------------------------------------------------------------------------------

geometry_def_c SampleDefinition()
{
    geometry_def_c definition("Sample");
    // The format keeps the position, one blend weight, two matrix indices, the normal and two
    // coordinate sets, and leaves out the colour.
    definition.format = vertex_format_c(true, 1, 2, true, false, 2);
    definition.dynamic = true;
    definition.morph = true;
    definition.weightMapCount = 3;
    definition.needsWelding = true;

    std::vector<vertex_c> vertices;
    for (int i = 0; i < 5; ++i)
    {
        // The parts left out by the format get nonzero values as well, so that defaults after a
        // read show they were not stored.
        vertex_c v;
        v.position = {float(i), float(i * 2), -float(i)};
        v.blendWeights[0] = 0.25f * i;
        v.blendWeights[1] = 9.0f; // not in the format
        v.matrixIndices[0] = static_cast<std::uint8_t>(i);
        v.matrixIndices[1] = static_cast<std::uint8_t>(i + 10);
        v.matrixIndices[2] = 99; // not in the format
        v.normal = {0, 0, 1};
        v.color = 0x12345678u; // not in the format
        v.texCoords[0] = {0.5f * i, 1.0f};
        v.texCoords[1] = {0.0f, 0.125f * i};
        v.texCoords[2] = {7.0f, 7.0f}; // not in the format
        vertices.push_back(v);
    }
    definition.primitiveSets.emplace_back(NewTriangles(vertices, {{0, 1, 2}, {2, 3, 4}}));
    definition.primitiveSets.emplace_back(NewLines({vertices[0], vertices[4]}, {{1, 0}}));
    auto* points = new point_set_c;
    points->vertices = {vertices[3], vertices[2], vertices[1]};
    points->indices.push_back(2);
    definition.primitiveSets.emplace_back(points);
    // A strip: vertices only.
    definition.primitiveSets.emplace_back(
        NewTriangles({vertices[0], vertices[1], vertices[2], vertices[3]}, {}));
    return definition;
}

// The vertex as the format keeps it.
vertex_c Selected(const vertex_c& _v, const vertex_format_c& _format)
{
    // Writes the vertex and reads it into a fresh one, so unselected parts fall back to their
    // defaults. This uses the same vertex code as the definition's stream and cannot reveal a
    // wrong layout; LayoutIsByteExact does that with literal bytes.
    ofs_file_c out;
    _v.Write(out, _format);
    stream_image_c image(out);
    vertex_c read;
    read.Read(*image.file, _format);
    return read;
}

TEST(GeometryDefStreamTest, RoundTrip)
{
    const geometry_def_c written = SampleDefinition();
    ofs_file_c out;
    written.Write(out);

    stream_image_c image(out);
    // The target starts with another name and a set of its own, to show that a read replaces the
    // old content instead of adding to it.
    geometry_def_c read("Old");
    read.primitiveSets.emplace_back(NewTriangles({At(1, 1, 1)}, {}));
    read.Read(*image.file);
    EXPECT_TRUE(image.file->IsAtEnd());

    EXPECT_STREQ(read.name.c_str(), "Sample");
    EXPECT_EQ(read.format, written.format);
    EXPECT_EQ(read.ToString(), written.ToString());
    // Reading restores the request for welding but does not carry it out; that is left to a later
    // Prepare.
    EXPECT_TRUE(read.needsWelding);
    EXPECT_EQ(read.GetVertexCount(), written.GetVertexCount());
    for (std::uint32_t kind = 0; kind <= 3; ++kind)
        EXPECT_EQ(read.GetPrimitiveCount(kind), written.GetPrimitiveCount(kind)) << "kind " << kind;
    ASSERT_EQ(read.primitiveSets.size(), 4u);
    for (std::size_t s = 0; s < 4; ++s)
    {
        SCOPED_TRACE(::testing::Message() << "set " << s);
        const primitive_set_c& a = *written.primitiveSets[s];
        const primitive_set_c& b = *read.primitiveSets[s];
        // Through a reference to a polymorphic base, typeid gives the type of the actual object,
        // so this checks that the reader created the right kind of set.
        EXPECT_EQ(typeid(a), typeid(b));
        ASSERT_EQ(a.vertices.size(), b.vertices.size());
        for (std::size_t i = 0; i < a.vertices.size(); ++i)
            EXPECT_TRUE(SameBytes(b.vertices[i], Selected(a.vertices[i], written.format))) << "vertex " << i;
        EXPECT_EQ(Words(a), Words(b));
        // Words gives an empty vector for a set without indices, so this separate check makes sure
        // that a strip comes back as a strip.
        EXPECT_EQ(a.GetIndices() == nullptr, b.GetIndices() == nullptr);
    }
    // Unselected parts come back at their defaults.
    EXPECT_EQ(read.primitiveSets[0]->vertices[2].color, 0u);
    EXPECT_EQ(read.primitiveSets[0]->vertices[2].blendWeights[1], 0.0f);
    EXPECT_EQ(read.primitiveSets[0]->vertices[2].texCoords[2].x, 0.0f);
    EXPECT_EQ(read.primitiveSets[0]->vertices[2].texCoords[1].y, 0.25f);

    // Writing what was read gives the same bytes.
    ofs_file_c again;
    read.Write(again);
    EXPECT_EQ(Contents(again), Contents(out));
}

TEST(GeometryDefStreamTest, LayoutIsByteExact)
{
    geometry_def_c definition("G");
    definition.format = vertex_format_c(true, 0, 1, false, false, 0);
    definition.procedural = true;
    definition.weightMapCount = 1;
    vertex_c a = At(1, 2, 3);
    a.matrixIndices[0] = 5;
    vertex_c b = At(4, 5, 6);
    b.matrixIndices[0] = 6;
    definition.primitiveSets.emplace_back(NewLines({a, b}, {{0, 1}}));
    definition.primitiveSets.emplace_back(NewTriangles({a, b, a}, {}));
    ofs_file_c out;
    definition.Write(out);

    // Words and floats start on a multiple of four, with zeros filling the gap, while bytes follow
    // directly. The text takes 4 + 2 bytes and the next byte makes 7, so the following word starts
    // at 8. A set record opens with vertices per primitive, vertex count and primitive count, then
    // come the vertices and the indices. Nothing pads the end: the last byte is a matrix index.
    const bytes_t expected = expected_bytes_c()
                                 .Text("G")
                                 .Byte(1) // hasPosition
                                 .Word(0)
                                 .Word(1)
                                 .Byte(0)
                                 .Byte(0)
                                 .Word(0) // texCoordSetCount
                                 .Byte(0) // dynamic
                                 .Byte(1) // procedural
                                 .Byte(0) // morph
                                 .Word(1) // weightMapCount
                                 .Byte(0) // needsWelding
                                 .Word(2) // sets
                                 .Word(2)
                                 .Word(2)
                                 .Word(1)
                                 .Float(1)
                                 .Float(2)
                                 .Float(3)
                                 .Byte(5)
                                 .Float(4)
                                 .Float(5)
                                 .Float(6)
                                 .Byte(6)
                                 .Word(0)
                                 .Word(1)
                                 .Word(3) // the strip: no index records
                                 .Word(3)
                                 .Word(0)
                                 .Float(1)
                                 .Float(2)
                                 .Float(3)
                                 .Byte(5)
                                 .Float(4)
                                 .Float(5)
                                 .Float(6)
                                 .Byte(6)
                                 .Float(1)
                                 .Float(2)
                                 .Float(3)
                                 .Byte(5)
                                 .bytes;
    EXPECT_EQ(Contents(out), expected);
}

// Expects the read to fail with this message and with the file name that stream_image_c gives its
// image. An exception of another type is not caught here and fails the test through the framework.
void ExpectFileError(ifs_file_c& _file, geometry_def_c& _definition, const char* _message)
{
    try
    {
        _definition.Read(_file);
        ADD_FAILURE() << "no file error";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), _message);
        EXPECT_STREQ(error.GetFileName().c_str(), "stream.bin");
    }
}

TEST(GeometryDefStreamTest, EveryTruncationFailsAndLeavesTheDefinition)
{
    ofs_file_c out;
    SampleDefinition().Write(out);
    const bytes_t bytes = Contents(out);
    // Each proper prefix is tried, from the empty file to one that lacks just the last byte. The
    // error may thus strike at any stage of the read, and the old name and set must survive it.
    for (std::size_t size = 0; size < bytes.size(); ++size)
    {
        SCOPED_TRACE(::testing::Message() << size << " of " << bytes.size() << " bytes");
        stream_image_c image(bytes_t(bytes.begin(), bytes.begin() + size));
        geometry_def_c definition("Kept");
        definition.primitiveSets.emplace_back(NewTriangles({At(1, 1, 1)}, {}));
        ExpectFileError(*image.file, definition, "Unexpected end of file!");
        EXPECT_STREQ(definition.name.c_str(), "Kept");
        ASSERT_EQ(definition.primitiveSets.size(), 1u);
        EXPECT_EQ(definition.primitiveSets[0]->vertices.size(), 1u);
    }
}

// A stream with the given format and set records; each set record is its three counts.
bytes_t Header(const vertex_format_c& _format, std::uint32_t _sets)
{
    ofs_file_c out;
    out << string_c("H");
    _format.Write(out);
    // These are dynamic, procedural, morph, the weight map count and needsWelding, in the order
    // that LayoutIsByteExact fixes. The flags are cast to bytes because a plain 0 would be written
    // as an int.
    out << std::uint8_t(0) << std::uint8_t(0) << std::uint8_t(0) << std::uint32_t(0) << std::uint8_t(0);
    out << _sets;
    return Contents(out);
}

bytes_t With(bytes_t _bytes, std::initializer_list<std::uint32_t> _words, std::size_t _padding = 0)
{
    // Continues the given bytes with aligned words, as the stream writer would place them. The
    // zeros added at the end give a reader something to consume, so a false count does not fail
    // merely because the file stops at once.
    expected_bytes_c tail;
    tail.bytes = std::move(_bytes);
    for (std::uint32_t word : _words)
        tail.Word(word);
    tail.bytes.resize(tail.bytes.size() + _padding, 0);
    return tail.bytes;
}

TEST(GeometryDefStreamTest, CountsAndKindsFromTheStreamAreChecked)
{
    const vertex_format_c position(true, 0, 0, false, false, 0);
    struct row_c
    {
        const char* what;
        bytes_t bytes;
        const char* message;
    };
    // The 64 zeros after a huge set count would read as a set of kind 0 and give the primitive
    // type error, so the expected message requires the count to be checked against the remaining
    // bytes first. For the vertex count, 0x40000000 * 12 bytes is 3 * 2^32, which wraps to 0 in 32
    // bits, so the size must be computed wider. The rows with a bad format declare no sets, which
    // leaves the format as the sole cause.
    const row_c rows[] = {
        {"huge set count", With(Header(position, 0xFFFFFFFFu), {}, 64), "Unexpected end of file!"},
        {"huge vertex count", With(Header(position, 1), {3, 0x40000000u, 0}, 64), "Unexpected end of file!"},
        {"huge primitive count", With(Header(position, 1), {3, 0, 0xFFFFFFFFu}, 64),
         "Unexpected end of file!"},
        {"vertices of the empty format beyond the bytes",
         With(Header(vertex_format_c(), 1), {1, 1000, 0}, 64), "Unexpected end of file!"},
        {"four vertices per primitive", With(Header(position, 1), {4, 0, 0}), "Unknown primitive type!"},
        {"zero vertices per primitive", With(Header(position, 1), {0, 0, 0}), "Unknown primitive type!"},
        {"too many blend weights", Header(vertex_format_c(true, 4, 0, false, false, 0), 0),
         "Invalid vertex format!"},
        {"too many matrix indices", Header(vertex_format_c(true, 0, 5, false, false, 0), 0),
         "Invalid vertex format!"},
        {"too many coordinate sets", Header(vertex_format_c(true, 0, 0, false, false, 4), 0),
         "Invalid vertex format!"},
    };
    for (const row_c& row : rows)
    {
        SCOPED_TRACE(row.what);
        stream_image_c image(row.bytes);
        geometry_def_c definition("Kept");
        ExpectFileError(*image.file, definition, row.message);
        EXPECT_STREQ(definition.name.c_str(), "Kept");
        EXPECT_TRUE(definition.primitiveSets.empty());
    }

    // The smallest streams that hold what their counts promise do read: three vertices of the
    // empty format in three bytes, and a set of no vertices and no primitives.
    stream_image_c empty_format(With(Header(vertex_format_c(), 1), {3, 3, 0}, 3));
    geometry_def_c definition;
    definition.Read(*empty_format.file);
    ASSERT_EQ(definition.primitiveSets.size(), 1u);
    EXPECT_EQ(definition.primitiveSets[0]->vertices.size(), 3u);
    // Two empty sets, one of lines and one of points. The definition still holds the set from the
    // read before, so the size of 2 also shows that it was replaced.
    stream_image_c nothing(With(Header(position, 2), {2, 0, 0, 1, 0, 0}));
    definition.Read(*nothing.file);
    ASSERT_EQ(definition.primitiveSets.size(), 2u);
    EXPECT_EQ(definition.primitiveSets[0]->GetVerticesPerPrimitive(), 2u);
    EXPECT_EQ(definition.primitiveSets[1]->GetVerticesPerPrimitive(), 1u);
}

// ---- Renderer geometry ----------------------------------------------------------------------

struct test_geometry_c : geometry_c
{
    using geometry_c::geometry_c;
    // Records the address alone, so that the test can tell which definition was passed; the
    // pointer is good for as long as that definition lives.
    void Update(const geometry_def_c& _definition) override
    {
        ++updates;
        last = &_definition;
    }
    int updates = 0;
    const geometry_def_c* last = nullptr;
};

TEST(GeometryTest, BuiltFromACopyThatSharesTheSets)
{
    geometry_def_c definition("Mesh");
    definition.primitiveSets.emplace_back(NewTriangles({At(1, 2, 3)}, {}));
    test_geometry_c geometry(definition.ToString().c_str(), definition);
    EXPECT_EQ(geometry.GetName(), definition.ToString());
    EXPECT_EQ(geometry.GetUseCount(), 0);
    EXPECT_EQ(geometry.GetMemorySize(), 0u);
    EXPECT_EQ(geometry.GetDefinition().primitiveSets[0].Get(), definition.primitiveSets[0].Get());
    // Construction does not call Update: a virtual call from the base constructor could not reach
    // this override, so the first build has to be asked for with Refresh.
    EXPECT_EQ(geometry.updates, 0);

    // A refresh rebuilds from the geometry's own copy, which sees rewritten shared vertices.
    definition.primitiveSets[0]->vertices[0].position.x = 9;
    geometry.Refresh();
    EXPECT_EQ(geometry.updates, 1);
    EXPECT_EQ(geometry.last, &geometry.GetDefinition());
    EXPECT_EQ(geometry.last->primitiveSets[0]->vertices[0].position.x, 9.0f);

    // The count is stored as given, without a floor at zero.
    geometry.SetUseCount(geometry.GetUseCount() - 1);
    EXPECT_EQ(geometry.GetUseCount(), -1);

    // Listed in a cache by its name.
    named_list_c<geometry_c> cache;
    cache.PushBack(&geometry);
    EXPECT_EQ(cache.FindByName(definition.ToString().c_str()), &geometry);
    // The geometry is a local object that the list refers to by address, so it is taken off before
    // both go out of scope.
    cache.Remove(&geometry);
}

} // namespace
