/*
 * Checks the point, line and triangle sets, the ray-traced plane and the texture projections.
 * MakeSet and Triangles turn plain index words into sets, which the tests then count, validate,
 * clone, remap, shoot rays at or project. Remapping is compared with RemapLiterally, a slow but
 * plain model of the same rule. The projection tests build a layer with Layer and send single
 * positions through ProjectPoint or whole polygons through ProjectPolygon, then run
 * ProjectTexCoords over sets to see which vertices are written. Expected numbers are mostly worked
 * out by hand from the layer's centre, size and wrap.
 */
#include "engine/primitive_set.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// The other vertex fields keep their defaults. The projection tests depend on that: they take
// texture coordinates of zero as a sign that nothing was written.
vertex_c At(float _x, float _y, float _z)
{
    vertex_c v;
    v.position = {_x, _y, _z};
    return v;
}

// Indices are taken as given and not checked against the vertices, so tests can build damaged sets
// on purpose.
std::unique_ptr<triangle_set_c> Triangles(std::vector<vertex_c> _vertices, std::vector<triangle_c> _triangles)
{
    auto set = std::make_unique<triangle_set_c>();
    set->vertices = std::move(_vertices);
    for (const triangle_c& triangle : _triangles)
        set->indices.push_back(triangle);
    return set;
}

// ---- Counts and validation ------------------------------------------------------------------

std::unique_ptr<primitive_set_c> MakeSet(int _per_primitive, std::size_t _vertices,
                                         std::vector<std::uint32_t> _index_words)
{
    // The number of indices per primitive picks the class: 1 for points, 2 for lines, and anything
    // else for triangles.
    std::unique_ptr<primitive_set_c> set;
    switch (_per_primitive)
    {
    case 1:
    {
        auto points = std::make_unique<point_set_c>();
        for (std::uint32_t word : _index_words)
            points->indices.push_back(word);
        set = std::move(points);
        break;
    }
    case 2:
    {
        auto lines = std::make_unique<line_set_c>();
        // Words are taken in pairs and a word left over is dropped: {0, 1, 2} makes the single
        // line (0, 1). The triangle case does the same with groups of three.
        for (std::size_t i = 0; i + 1 < _index_words.size(); i += 2)
            lines->indices.push_back(line_c(_index_words[i], _index_words[i + 1]));
        set = std::move(lines);
        break;
    }
    default:
    {
        auto triangles = std::make_unique<triangle_set_c>();
        for (std::size_t i = 0; i + 2 < _index_words.size(); i += 3)
            triangles->indices.push_back(
                triangle_c(_index_words[i], _index_words[i + 1], _index_words[i + 2]));
        set = std::move(triangles);
        break;
    }
    }
    // The vertices belong to the base class, so they can be sized once here for the three kinds.
    // They are default vertices; only their number matters to most callers.
    set->vertices.resize(_vertices);
    return set;
}

TEST(PrimitiveSetTest, CountsAndValidationTable)
{
    struct row_c
    {
        const char* what;
        int perPrimitive;
        std::size_t vertices;
        std::vector<std::uint32_t> indices;
        std::uint32_t count; // for kinds 0 and its own
        bool valid;
    };
    // Without indices the vertices form a strip: n of them make n - 2 triangles, n - 1 lines or n
    // points, and too few make 0, not a wrapped-around number. With indices only those count. A
    // strip too short for one primitive is invalid, an empty set is valid, and an index has to be
    // below the vertex count, so 3 fails over 3 vertices.
    const row_c rows[] = {
        {"triangle strip of 5", 3, 5, {}, 3, true},
        {"triangle strip of 3", 3, 3, {}, 1, true},
        {"triangle strip of 2", 3, 2, {}, 0, false},
        {"triangle strip of 1", 3, 1, {}, 0, false},
        {"empty triangle set", 3, 0, {}, 0, true},
        {"triangle list", 3, 4, {0, 1, 2, 2, 1, 3}, 2, true},
        {"triangle index at the vertex count", 3, 3, {0, 1, 3}, 1, false},
        {"triangle indices without vertices", 3, 0, {0, 0, 0}, 1, false},
        {"line list (0,1) (1,5) over 5", 2, 5, {0, 1, 1, 5}, 2, false},
        {"line list (0,1) (1,4) over 5", 2, 5, {0, 1, 1, 4}, 2, true},
        {"line strip of 1", 2, 1, {}, 0, false},
        {"line strip of 2", 2, 2, {}, 1, true},
        {"line strip of 6", 2, 6, {}, 5, true},
        {"points without indices", 1, 4, {}, 4, true},
        {"point list", 1, 4, {3, 0}, 2, true},
        {"point index past the end", 1, 4, {4}, 1, false},
        {"point indices without vertices", 1, 0, {0}, 1, false},
    };
    for (const row_c& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto set = MakeSet(row.perPrimitive, row.vertices, row.indices);
        const std::uint32_t own = static_cast<std::uint32_t>(row.perPrimitive);
        EXPECT_EQ(set->GetVerticesPerPrimitive(), own);
        EXPECT_EQ(set->GetPrimitiveCount(0), row.count);
        // Kind 0 asks for the count whatever the class; another kind gets the count only from its
        // own class and 0 from the rest.
        for (std::uint32_t kind = 1; kind <= 4; ++kind)
            EXPECT_EQ(set->GetPrimitiveCount(kind), kind == own ? row.count : 0u) << "kind " << kind;
        EXPECT_EQ(set->Validate(), row.valid);
    }
}

TEST(PrimitiveSetTest, IndicesAreHandedOutAsPackedWords)
{
    auto set = MakeSet(3, 4, {});
    // A set without indices hands out null, not a pointer to an empty array, so callers can tell a
    // strip from a list by it.
    EXPECT_EQ(set->GetIndices(), nullptr);
    EXPECT_EQ(static_cast<const primitive_set_c&>(*set).GetIndices(), nullptr);

    set = MakeSet(3, 4, {0, 1, 2, 3, 2, 1});
    ASSERT_NE(set->GetIndices(), nullptr);
    std::uint32_t words[6];
    // The words are copied out instead of being read through a cast pointer. Two triangles fill
    // exactly six words in order, which shows that there is no padding between them.
    std::memcpy(words, set->GetIndices(), sizeof(words));
    EXPECT_EQ(std::vector<std::uint32_t>(words, words + 6), (std::vector<std::uint32_t>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(static_cast<const primitive_set_c&>(*set).GetIndices(), set->GetIndices());

    set = MakeSet(2, 4, {3, 1});
    std::uint32_t line[2];
    std::memcpy(line, set->GetIndices(), sizeof(line));
    EXPECT_EQ(line[0], 3u);
    EXPECT_EQ(line[1], 1u);
}

TEST(PrimitiveSetTest, CloneKeepsTheClassAndCopiesBothArrays)
{
    for (int per_primitive = 1; per_primitive <= 3; ++per_primitive)
    {
        // The same three words give three points, one line or one triangle, so each class has at
        // least one primitive to copy.
        auto set = MakeSet(per_primitive, 3, {0, 1, 2});
        set->vertices[1].position = {1, 2, 3};
        std::unique_ptr<primitive_set_c> clone(set->Clone());
        const primitive_set_c& original = *set;
        const primitive_set_c& copy = *clone;
        // Both sides are references to the base class, so typeid reports the class of the object
        // behind them; a clone cut down to the base would differ.
        EXPECT_EQ(typeid(copy), typeid(original));
        EXPECT_EQ(clone->GetPrimitiveCount(0), set->GetPrimitiveCount(0));
        ASSERT_EQ(clone->vertices.size(), 3u);
        EXPECT_EQ(clone->vertices[1].position.z, 3.0f);
        // Equal contents at different addresses: the clone owns its index array, and the write to
        // its vertex below leaves the source alone.
        EXPECT_NE(clone->GetIndices(), set->GetIndices());
        EXPECT_EQ(std::memcmp(clone->GetIndices(), set->GetIndices(), 4u * 1), 0);
        clone->vertices[1].position.z = 7;
        EXPECT_EQ(set->vertices[1].position.z, 3.0f);
    }
}

TEST(PrimitiveSetTest, IndexArrayRefusesMoreThanItsLimit)
{
    triangle_set_c triangles;
    triangles.indices.push_back(triangle_c(1, 2, 3));
    try
    {
        // 1073741824 is 2 to the power of 30, one more than the limit. The request is refused
        // before the array changes, so the one triangle is still there afterwards.
        triangles.indices.resize(1073741824);
        FAIL() << "no length error";
    }
    catch (const std::length_error& error)
    {
        EXPECT_STREQ(error.what(), "vector<T> too long");
    }
    EXPECT_EQ(triangles.indices.size(), 1u);
    EXPECT_EQ(triangles.indices.max_size(), 1073741823u);

    point_set_c points;
    EXPECT_THROW(points.indices.reserve(std::size_t(1) << 31), std::length_error);
    EXPECT_TRUE(points.indices.empty());
}

// ---- Index remapping ------------------------------------------------------------------------

// The passes exactly as described: for v = 0, 1, ..., every index equal to v becomes table[v].
void RemapLiterally(std::vector<std::uint32_t>& _words, std::size_t _vertex_count,
                    const std::vector<std::uint32_t>& _table)
{
    // A changed word is looked at again by later passes, so it can move more than once: with the
    // table {1, 2, 2} a 0 becomes 1 in pass 0 and 2 in pass 1. If no entry exceeds its own
    // position, the new value's pass is already over and one look-up is enough.
    for (std::uint32_t v = 0; v < _vertex_count; ++v)
        for (std::uint32_t& word : _words)
            if (word == v)
                word = _table[v];
}

// Flattens the triangles into a, b, c order, so that a whole index array can be compared at once.
std::vector<std::uint32_t> Words(const triangle_set_c& _set)
{
    std::vector<std::uint32_t> words;
    for (const triangle_c& t : _set.indices)
        words.insert(words.end(), {t.a, t.b, t.c});
    return words;
}

TEST(PrimitiveSetTest, RemapIndicesFollowsTheWeldingMap)
{
    auto set = Triangles(std::vector<vertex_c>(4), {{0, 1, 2}, {2, 3, 1}, {3, 3, 0}});
    // Index 2 becomes 0 and 3 becomes 2. The 2 that came from 3 does not go on to 0, because pass
    // 2 ran before pass 3.
    set->RemapIndices({0, 1, 0, 2});
    EXPECT_EQ(Words(*set), (std::vector<std::uint32_t>{0, 1, 0, 0, 2, 1, 2, 2, 0}));

    // Values at or past the vertex count have no pass and stay.
    set = Triangles(std::vector<vertex_c>(2), {{0, 1, 2}, {5, 1, 0}});
    set->RemapIndices({0, 0});
    EXPECT_EQ(Words(*set), (std::vector<std::uint32_t>{0, 0, 2, 5, 0, 0}));
}

TEST(PrimitiveSetTest, RemapIndicesWithEmptyArraysOrShortTable)
{
    auto no_indices = Triangles(std::vector<vertex_c>(3), {});
    no_indices->RemapIndices({}); // nothing to do, the table is not looked at
    auto no_vertices = Triangles({}, {{0, 1, 2}});
    // With no vertices there are no passes, so the indices stay even though they point at nothing.
    no_vertices->RemapIndices({});
    EXPECT_EQ(Words(*no_vertices), (std::vector<std::uint32_t>{0, 1, 2}));

    auto set = Triangles(std::vector<vertex_c>(3), {{0, 1, 2}});
    // Two entries can't serve three vertices. The table's size is checked before an index is
    // touched, as the unchanged words below show.
    EXPECT_THROW(set->RemapIndices({0, 0}), std::invalid_argument);
    EXPECT_EQ(Words(*set), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(PrimitiveSetTest, RemapIndicesEqualsThePassesOnRandomTables)
{
    // A fixed seed gives the same number sequence on each run, so a failing round can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 400; ++round)
    {
        const std::size_t n = 1 + random() % 40;
        // Half the tables never map up, as the welding map; the others go anywhere, even past
        // the vertex count, where the passes chain upwards.
        const bool never_up = round % 2 == 0;
        // In even rounds entry v is drawn from 0 to v. In odd rounds it is drawn from 0 to n + 2,
        // so it may exceed both v and the vertex count.
        std::vector<std::uint32_t> table(n);
        for (std::size_t v = 0; v < n; ++v)
            table[v] = never_up ? static_cast<std::uint32_t>(random() % (v + 1))
                                : static_cast<std::uint32_t>(random() % (n + 3));
        std::vector<triangle_c> triangles;
        const std::size_t count = random() % 30;
        // Indices go up to n + 1, two values past the last vertex, so words that have no pass
        // occur too.
        for (std::size_t t = 0; t < count; ++t)
            triangles.push_back(triangle_c(random() % (n + 2), random() % (n + 2), random() % (n + 2)));

        auto set = Triangles(std::vector<vertex_c>(n), triangles);
        // The words are copied before the set is remapped, so the model and the real method start
        // from the same input.
        std::vector<std::uint32_t> expected = Words(*set);
        RemapLiterally(expected, n, table);
        set->RemapIndices(table);
        ASSERT_EQ(Words(*set), expected) << "round " << round;

        // The same words as a point list.
        auto points = MakeSet(1, n, Words(*Triangles(std::vector<vertex_c>(n), triangles)));
        points->RemapIndices(table);
        // With no triangles the point list has no indices either, and GetPrimitiveCount would then
        // report the n vertices as points. The null test keeps the word count at 0 in that case.
        std::vector<std::uint32_t> point_words(points->GetIndices() ? points->GetPrimitiveCount(0) : 0);
        if (!point_words.empty())
            std::memcpy(point_words.data(), points->GetIndices(), point_words.size() * 4);
        ASSERT_EQ(point_words, expected) << "round " << round;
    }
}

// ---- Ray tests ------------------------------------------------------------------------------

ray_c Ray(vector3_c _origin, vector3_c _direction)
{
    return ray_c{_origin, _direction};
}

// The triangle (0,0,0) (0,0,1) (1,0,0) in the plane y = 0: (p1 - p0) x (p2 - p0) points up.
std::unique_ptr<triangle_set_c> Floor(bool _up)
{
    std::vector<vertex_c> corners = {At(0, 0, 0), At(0, 0, 1), At(1, 0, 0)};
    // Swapping the last two corners reverses the cross product, so the same triangle faces down.
    return Triangles(corners, {_up ? triangle_c(0, 1, 2) : triangle_c(0, 2, 1)});
}

TEST(RayHitsTest, NormalFacesTheRayWhicheverTheWinding)
{
    const ray_c down = Ray({0.25f, 5, 0.25f}, {0, -1, 0});
    const ray_c up = Ray({0.25f, -5, 0.25f}, {0, 1, 0});
    for (bool wound_up : {true, false})
    {
        SCOPED_TRACE(wound_up ? "wound up" : "wound down");
        const auto set = Floor(wound_up);
        float distance = 0;
        vector3_c normal{};
        // Two-sided tests accept both windings and turn the normal against the ray: +y for the ray
        // from above, and -y further down for the ray from below. The winding has no influence on
        // it.
        ASSERT_TRUE(set->RayHits(distance, normal, down, true));
        EXPECT_FLOAT_EQ(distance, 5.0f);
        EXPECT_EQ(normal.x, 0.0f);
        EXPECT_FLOAT_EQ(normal.y, 1.0f);
        EXPECT_EQ(normal.z, 0.0f);

        ASSERT_TRUE(set->RayHits(distance, normal, up, true));
        EXPECT_FLOAT_EQ(distance, 5.0f);
        EXPECT_FLOAT_EQ(normal.y, -1.0f);

        // One-sided: only the ray that runs against (p1 - p0) x (p2 - p0).
        EXPECT_EQ(set->RayHits(distance, normal, down, false), wound_up);
        // The ray from below runs along +y, so it hits one-sided only when the triangle is wound
        // to face down.
        EXPECT_EQ(set->RayHits(distance, normal, up, false), !wound_up);
    }
}

TEST(RayHitsTest, DistanceIsInUnitsOfTheDirection)
{
    const auto set = Floor(true);
    for (bool two_sided : {true, false})
    {
        float distance = 0;
        vector3_c normal{};
        ASSERT_TRUE(set->RayHits(distance, normal, Ray({0.25f, 5, 0.25f}, {0, -2, 0}), two_sided));
        // The distance is the factor on the direction, not a length: 5 + 2.5 x (-2) = 0 reaches
        // the floor. The normal keeps unit length all the same.
        EXPECT_FLOAT_EQ(distance, 2.5f);
        EXPECT_FLOAT_EQ(normal.y, 1.0f);
    }
}

TEST(RayHitsTest, EdgesAndCornersAreHitParallelRaysAreNot)
{
    // (0,0,0) (1,0,0) (0,1,0) in the plane z = 0; rays come down the z axis.
    const auto set = Triangles({At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {{0, 1, 2}});
    struct row_c
    {
        const char* what;
        ray_c ray;
        bool hit;
    };
    // A point (x, y) has u and v equal to its coordinates, and a hit needs u >= 0, v >= 0 and u +
    // v <= 1. Halves and quarters are exact in floating point, so the edge cases don't hang on
    // rounding; 0.5 + 0.5001 is just outside. Rays parallel to the plane miss, even those that lie
    // in it.
    const row_c rows[] = {
        {"inside", Ray({0.25f, 0.25f, 1}, {0, 0, -1}), true},
        {"on the long edge (u + v = 1)", Ray({0.5f, 0.5f, 1}, {0, 0, -1}), true},
        {"on the edge v = 0", Ray({0.5f, 0, 1}, {0, 0, -1}), true},
        {"on the edge u = 0", Ray({0, 0.5f, 1}, {0, 0, -1}), true},
        {"on a corner", Ray({0, 0, 1}, {0, 0, -1}), true},
        {"just outside the long edge", Ray({0.5f, 0.5001f, 1}, {0, 0, -1}), false},
        {"outside", Ray({-0.1f, 0.5f, 1}, {0, 0, -1}), false},
        {"parallel in the plane", Ray({-1, 0.25f, 0}, {1, 0, 0}), false},
        {"parallel above the plane", Ray({-1, 0.25f, 1}, {1, 0, 0}), false},
    };
    // The triangle's winding normal is +z and the rays that hit run along -z, so two-sided and
    // one-sided tests have to agree on each row.
    for (const row_c& row : rows)
        for (bool two_sided : {true, false})
        {
            SCOPED_TRACE(::testing::Message() << row.what << (two_sided ? ", two-sided" : ", one-sided"));
            float distance = -1;
            // Marker values that no hit here would produce, so a write on a miss is noticed.
            vector3_c normal{7, 7, 7};
            EXPECT_EQ(set->RayHits(distance, normal, row.ray, two_sided), row.hit);
            if (row.hit)
            {
                EXPECT_FLOAT_EQ(distance, 1.0f);
                EXPECT_FLOAT_EQ(normal.z, 1.0f);
            }
            else
            {
                // A miss leaves the out values alone.
                EXPECT_EQ(distance, -1.0f);
                EXPECT_EQ(normal.x, 7.0f);
            }
        }
}

TEST(RayHitsTest, NearestTriangleWinsAndBehindTheOriginIsNegative)
{
    // Two floors at y = 0 and y = 2 under a ray from y = 5.
    auto set = Triangles({At(0, 0, 0), At(0, 0, 1), At(1, 0, 0), At(0, 2, 0), At(0, 2, 1), At(1, 2, 0)},
                         {{0, 1, 2}, {3, 4, 5}});
    float distance = 0;
    vector3_c normal{};
    ASSERT_TRUE(set->RayHits(distance, normal, Ray({0.25f, 5, 0.25f}, {0, -1, 0}), true));
    // The upper floor is 5 - 2 = 3 away and the lower one 5. It is second in the index list, so
    // the search can't stop at the first hit.
    EXPECT_FLOAT_EQ(distance, 3.0f);

    // From between them, looking down: the upper one is behind the origin and, being nearer
    // in signed distance, wins with a negative distance.
    ASSERT_TRUE(set->RayHits(distance, normal, Ray({0.25f, 1, 0.25f}, {0, -1, 0}), true));
    // The planes lie at -1 and +1 along the ray, and the smaller number wins. A caller that wants
    // only hits ahead of the origin has to check the sign, and a triangle behind can hide one in
    // front.
    EXPECT_FLOAT_EQ(distance, -1.0f);
}

TEST(RayHitsTest, SetsThatCannotBeHit)
{
    float distance = 0;
    vector3_c normal{};
    const ray_c down = Ray({0.25f, 5, 0.25f}, {0, -1, 0});

    // Vertices without indices are never hit.
    auto strip = Triangles({At(0, 0, 0), At(0, 0, 1), At(1, 0, 0)}, {});
    // These three vertices count as one strip triangle in GetPrimitiveCount, but the ray test goes
    // by the index list alone.
    EXPECT_FALSE(strip->RayHits(distance, normal, down, true));
    EXPECT_FALSE(Triangles({}, {}).get()->RayHits(distance, normal, down, true));

    // Points and lines have no surface.
    auto points = MakeSet(1, 3, {0, 1, 2});
    auto lines = MakeSet(2, 3, {0, 1, 1, 2});
    EXPECT_FALSE(points->RayHits(distance, normal, down, true));
    EXPECT_FALSE(lines->RayHits(distance, normal, down, true));

    // A triangle that points past the vertices (as a damaged file may hold) is skipped, the
    // others are still tested.
    auto damaged = Triangles({At(0, 0, 0), At(0, 0, 1), At(1, 0, 0)}, {{0, 1, 3}, {0, 1000000, 2}});
    EXPECT_FALSE(damaged->RayHits(distance, normal, down, true));
    // The good triangle comes after the two bad ones, so the loop has to go on past them instead
    // of giving up.
    damaged->indices.push_back(triangle_c(0, 1, 2));
    EXPECT_TRUE(damaged->RayHits(distance, normal, down, true));
    EXPECT_FLOAT_EQ(distance, 5.0f);
}

TEST(RtPrimitiveTest, PlaneFromNormalAndDistance)
{
    const rt_plane_c plane({0, 2, 0}, -4); // 2y - 4 = 0: the plane y = 2
    // The normal's length 2 divides both parts: the normal becomes (0, 1, 0), and the -4 of the
    // equation becomes the distance +2 from the origin along it.
    EXPECT_FLOAT_EQ(plane.GetNormal().y, 1.0f);
    EXPECT_FLOAT_EQ(plane.GetDistance(), 2.0f);

    EXPECT_FLOAT_EQ(plane.Intersect(Ray({0, 0, 0}, {0, 1, 0})), 2.0f);
    // The plane lies behind this ray, at -2. Unlike RayHits above, Intersect gives no negative
    // distances: behind and parallel both come back as FLT_MAX.
    EXPECT_EQ(plane.Intersect(Ray({0, 0, 0}, {0, -1, 0})), FLT_MAX);
    // With a direction of length 2 the same plane is reached at factor 1.
    EXPECT_FLOAT_EQ(plane.Intersect(Ray({0, 0, 0}, {0, 2, 0})), 1.0f);
    EXPECT_EQ(plane.Intersect(Ray({0, 0, 0}, {1, 0, 0})), FLT_MAX);
    // From above, looking down.
    EXPECT_FLOAT_EQ(plane.Intersect(Ray({3, 5, 1}, {0, -1, 0})), 3.0f);
    // Starting on the plane is a hit at 0.
    EXPECT_EQ(plane.Intersect(Ray({0, 2, 0}, {0, 1, 1})), 0.0f);

    std::unique_ptr<rt_plane_c> clone(plane.Clone());
    EXPECT_EQ(clone->GetNormal().y, plane.GetNormal().y);
    EXPECT_EQ(clone->GetDistance(), plane.GetDistance());
}

TEST(RtPrimitiveTest, BareCloneThrowsItsSignature)
{
    // A primitive that overrides only Intersect, so Clone falls through to the base class. The
    // base version throws its own signature as the message.
    struct bare_c : rt_primitive_c
    {
        float Intersect(const ray_c&) const override { return FLT_MAX; }
    };
    const bare_c bare;
    const rt_primitive_c& primitive = bare;
    try
    {
        // The delete matters only if Clone returns after all; it then frees the object before the
        // test is failed.
        delete primitive.Clone();
        FAIL() << "no logic error";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ(error.what(), "rt_primitive_c* rt_primitive_c::Clone() const");
    }
}

// ---- Texture projection ---------------------------------------------------------------------

texture_layer_def_c Layer(std::uint32_t _projection, std::uint32_t _axis)
{
    // Only the kind and axis are set. Centre 0, rotation 0, size 1 and both wraps 1 come from the
    // defaults, and the hand-worked numbers of the tests rest on them.
    texture_layer_def_c layer;
    layer.projection = _projection;
    layer.axis = _axis;
    return layer;
}

// The coordinates one position gets (a polygon of three copies of it, so no seam is mended).
vector2_c ProjectPoint(const texture_layer_def_c& _layer, vector3_c _p)
{
    const vector3_c positions[3] = {_p, _p, _p};
    // The coordinates start at -9, so a projection that writes nothing shows up as a wrong result.
    vector2_c uvs[3] = {{-9, -9}, {-9, -9}, {-9, -9}};
    ProjectPolygon(uvs, positions, 3, _layer);
    return uvs[0];
}

TEST(TextureProjectionTest, LayerDefaults)
{
    const texture_layer_def_c layer;
    const vector3_c* placement[3] = {&layer.center, &layer.rotation, &layer.size};
    for (int i = 0; i < 3; ++i)
    {
        const float expected = i == 2 ? 1.0f : 0.0f;
        EXPECT_EQ(placement[i]->x, expected);
        EXPECT_EQ(placement[i]->y, expected);
        EXPECT_EQ(placement[i]->z, expected);
    }
    EXPECT_EQ(layer.projection, 0u);
    EXPECT_EQ(layer.axis, 2u);
    EXPECT_EQ(layer.widthWrap, 1.0f);
    EXPECT_EQ(layer.heightWrap, 1.0f);
}

TEST(TextureProjectionTest, PlanarOnEachAxis)
{
    texture_layer_def_c layer = Layer(texture_projection_planar, texture_axis_z);
    layer.center = {1, 2, 3};
    layer.size = {2, 4, 8};
    // r = (1, 1, 2) from the centre.
    const vector3_c p{2, 3, 5};
    struct row_c
    {
        std::uint32_t axis;
        float u, v;
    };
    // One coordinate over its size plus 0.5 gives u, and 0.5 less another over its size gives v,
    // so v falls as the position rises. Axis x reads u from z and v from y, axis y reads x and z,
    // axis z reads x and y. For axis x that is 2/8 + 0.5 = 0.75 and 0.5 - 1/4 = 0.25.
    const row_c rows[] = {
        {texture_axis_x, 2.0f / 8 + 0.5f, 0.5f - 1.0f / 4},
        {texture_axis_y, 1.0f / 2 + 0.5f, 0.5f - 2.0f / 8},
        {texture_axis_z, 1.0f / 2 + 0.5f, 0.5f - 1.0f / 4},
    };
    for (const row_c& row : rows)
    {
        layer.axis = row.axis;
        const vector2_c uv = ProjectPoint(layer, p);
        EXPECT_FLOAT_EQ(uv.x, row.u) << "axis " << row.axis;
        EXPECT_FLOAT_EQ(uv.y, row.v) << "axis " << row.axis;
    }
}

TEST(TextureProjectionTest, RotationIsUndoneHeadingFirst)
{
    // A quarter heading turns the layer's z onto the world's x: undoing it takes r = (1, 0, 0)
    // to (0, 0, 1), which axis x reads as u = 1 / size.z + 0.5.
    texture_layer_def_c layer = Layer(texture_projection_planar, texture_axis_x);
    layer.rotation = {kPi / 2, 0, 0};
    const vector2_c uv = ProjectPoint(layer, {1, 0, 0});
    EXPECT_NEAR(uv.x, 1.5f, 1e-6f);
    EXPECT_NEAR(uv.y, 0.5f, 1e-6f);

    // Heading, then pitch: (1, 0, 0) -> (0, 0, 1) -> about x by -pi/2 -> (0, 1, 0).
    layer.rotation = {kPi / 2, kPi / 2, 0};
    layer.axis = texture_axis_z;
    // On axis z the point (0, 1, 0) gives u = 0 + 0.5 and v = 0.5 - 1 = -0.5. Undoing the pitch
    // first would leave (1, 0, 0) alone, and the heading would then end at (0, 0, 1) with v 0.5.
    const vector2_c pitched = ProjectPoint(layer, {1, 0, 0});
    EXPECT_NEAR(pitched.x, 0.5f, 1e-6f);
    EXPECT_NEAR(pitched.y, -0.5f, 1e-6f);
}

TEST(TextureProjectionTest, CylindricalRingRunsOnceAroundTheAxis)
{
    texture_layer_def_c layer = Layer(texture_projection_cylindrical, texture_axis_y);
    layer.size = {1, 4, 1};
    // Around y the angle is -atan2(-x, z): a point at angle A = (1 - u) 2 pi is (sin A, h, cos A).
    for (int k = 0; k < 8; ++k)
    {
        const float angle = k * kPi / 4;
        const vector2_c uv = ProjectPoint(layer, {std::sin(angle), 1.0f, std::cos(angle)});
        // The angle is k eighths of a turn and u runs against it: k = 2 gives 0.75. Angle 0
        // belongs to the end u = 1, not to 0.
        const float expected_u = k == 0 ? 1.0f : 1.0f - k / 8.0f;
        EXPECT_NEAR(uv.x, expected_u, 1e-6f) << "k " << k;
        EXPECT_FLOAT_EQ(uv.y, 0.5f - 1.0f / 4);
    }
    // Hand-computed quarter points, and the axis itself (angle 0).
    EXPECT_NEAR(ProjectPoint(layer, {1, 0, 0}).x, 0.75f, 1e-6f);
    // Here -atan2(1, 0) is -pi / 2; negative angles are raised by a full turn to 3 pi / 2, so u is
    // 1 - 0.75 = 0.25.
    EXPECT_NEAR(ProjectPoint(layer, {-1, 0, 0}).x, 0.25f, 1e-6f);
    EXPECT_NEAR(ProjectPoint(layer, {0, 0, -1}).x, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(ProjectPoint(layer, {0, 2, 0}).x, 1.0f);

    // The other axes take their own angle pairs and heights.
    layer.size = {2, 2, 2};
    layer.axis = texture_axis_x; // angle from (z, -y): (0, -1, 0) gives -atan2(0, 1) = 0
    EXPECT_FLOAT_EQ(ProjectPoint(layer, {1, -1, 0}).x, 1.0f);
    // The height runs along the chosen axis: x = 1 over size 2 gives v = 0.5 - 0.5 = 0.
    EXPECT_FLOAT_EQ(ProjectPoint(layer, {1, -1, 0}).y, 0.0f);
    EXPECT_NEAR(ProjectPoint(layer, {0, 0, 1}).x, 0.25f, 1e-6f); // -atan2(1, 0) + 2 pi = 3 pi / 2
    layer.axis = texture_axis_z;                                 // angle from (-x, -y): (0, -1) gives 0
    EXPECT_FLOAT_EQ(ProjectPoint(layer, {0, -1, 1}).x, 1.0f);
    EXPECT_FLOAT_EQ(ProjectPoint(layer, {0, -1, 1}).y, 0.0f);
    EXPECT_NEAR(ProjectPoint(layer, {1, 0, 0}).x, 0.75f, 1e-6f); // -atan2(-1, 0) = pi / 2

    // The wrap width scales u.
    layer.axis = texture_axis_y;
    layer.widthWrap = 3;
    // The point has u 0.75 on a single wrap, and three wraps make it 2.25; v is not affected.
    EXPECT_NEAR(ProjectPoint(layer, {1, 0, 0}).x, 2.25f, 1e-5f);
}

// The inverse of the cylinder's u around y, on a ring of radius 1 at height 0: u 0.75 is the angle
// pi / 2 and so the point (1, 0, 0). It lets the seam tests state their corners as u values.
vector3_c OnCylinder(float _u)
{
    const float angle = (1.0f - _u) * 2.0f * kPi;
    return {std::sin(angle), 0.0f, std::cos(angle)};
}

TEST(TextureProjectionTest, SeamIsMendedAcrossAPolygon)
{
    const texture_layer_def_c layer = Layer(texture_projection_cylindrical, texture_axis_y);
    // u 0.95, 0.05, 0.10: the second is raised by one wrap (d = -0.9), the third follows it
    // (d = 0.10 - 1.05), and the closing pair is already close.
    const vector3_c positions[3] = {OnCylinder(0.95f), OnCylinder(0.05f), OnCylinder(0.10f)};
    vector2_c uvs[3];
    ProjectPolygon(uvs, positions, 3, layer);
    EXPECT_NEAR(uvs[0].x, 0.95f, 1e-5f);
    EXPECT_NEAR(uvs[1].x, 1.05f, 1e-5f);
    EXPECT_NEAR(uvs[2].x, 1.10f, 1e-5f);

    // The closing pair mends the first vertex: u 0.05, 0.5, 0.9 keeps steps of 0.45 but the
    // pair (0.9, 0.05) is a seam apart, so u(0) is raised.
    const vector3_c wide[3] = {OnCylinder(0.05f), OnCylinder(0.5f), OnCylinder(0.9f)};
    // The step from 0.9 back to 0.05 is -0.85, more than the 0.8125 checked for the quad below, so
    // the first vertex goes up by 1 to 1.05.
    ProjectPolygon(uvs, wide, 3, layer);
    EXPECT_NEAR(uvs[0].x, 1.05f, 1e-5f);
    EXPECT_NEAR(uvs[1].x, 0.5f, 1e-5f);
    EXPECT_NEAR(uvs[2].x, 0.9f, 1e-5f);

    // A quad that straddles the seam ends with neighbours less than 0.8125 apart.
    const vector3_c quad[4] = {OnCylinder(0.9f), OnCylinder(0.02f), OnCylinder(0.04f), OnCylinder(0.95f)};
    vector2_c quad_uvs[4];
    // 0.02 and 0.04 are raised to 1.02 and 1.04. The last corner at 0.95 is only 0.09 below its
    // neighbour and stays, and it also lies close to the first at 0.9.
    ProjectPolygon(quad_uvs, quad, 4, layer);
    // The index wraps round at 4, so the closing pair from the last corner to the first is checked
    // too.
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(std::fabs(quad_uvs[(i + 1) % 4].x - quad_uvs[i].x), 0.8125f) << "pair " << i;
}

TEST(TextureProjectionTest, SphericalLongitudeAndLatitude)
{
    texture_layer_def_c layer = Layer(texture_projection_spherical, texture_axis_y);
    layer.widthWrap = 2;
    layer.heightWrap = 3;
    struct row_c
    {
        const char* what;
        vector3_c p;
        float u, v;
    };
    // Longitude gives u as on the cylinder. Latitude gives v from 0 at the north pole to 1 at the
    // south pole, times the wraps 2 and 3: 45 degrees up is a quarter of the way down, so 0.75.
    // Distance from the centre doesn't matter, as (0, -5, 0) shows. Poles and centre have no
    // longitude and take angle 0, and the centre counts as lying on the equator.
    const row_c rows[] = {
        {"north pole", {0, 1, 0}, 2.0f, 0.0f},
        {"south pole", {0, -5, 0}, 2.0f, 3.0f},
        {"centre", {0, 0, 0}, 2.0f, 1.5f},
        {"on the equator at +x", {1, 0, 0}, 0.75f * 2, 0.5f * 3},
        {"on the equator at -x", {-1, 0, 0}, 0.25f * 2, 0.5f * 3},
        {"45 degrees up at +z", {0, 1, 1}, 2.0f, 0.25f * 3},
        {"45 degrees down at -z", {0, -1, -1}, 0.5f * 2, 0.75f * 3},
    };
    for (const row_c& row : rows)
    {
        const vector2_c uv = ProjectPoint(layer, row.p);
        EXPECT_NEAR(uv.x, row.u, 1e-5f) << row.what;
        EXPECT_NEAR(uv.y, row.v, 1e-5f) << row.what;
    }

    // Around x the triple is (z, x, -y); around z it is (-x, z, -y).
    layer.widthWrap = 1;
    layer.heightWrap = 1;
    layer.axis = texture_axis_x;
    EXPECT_NEAR(ProjectPoint(layer, {1, 0, 0}).y, 0.0f, 1e-6f);  // b = x > 0 at the pole
    EXPECT_NEAR(ProjectPoint(layer, {0, -1, 0}).x, 1.0f, 1e-6f); // H(0, 1) = 0
    EXPECT_NEAR(ProjectPoint(layer, {0, 0, 1}).x, 0.25f, 1e-6f); // H(1, 0) = 3 pi / 2
    layer.axis = texture_axis_z;
    EXPECT_NEAR(ProjectPoint(layer, {0, 0, -1}).y, 1.0f, 1e-6f); // b = z < 0 at the pole
    EXPECT_NEAR(ProjectPoint(layer, {1, 0, 0}).x, 0.75f, 1e-6f); // H(-1, 0) = pi / 2
}

TEST(TextureProjectionTest, CubicTakesTheAxisFromThePolygonNormal)
{
    texture_layer_def_c layer = Layer(texture_projection_cubic, texture_axis_z);
    // The sizes differ on each axis, so the three planar mappings give different numbers. The
    // layer's own axis z is ignored for cubic, as the rows that end on x and y show.
    layer.size = {2, 4, 8};
    struct row_c
    {
        const char* what;
        vector3_c p0, p1, p2;
        std::uint32_t axis;
    };
    // The axis is the largest part of the normal (p1 - p0) x (p2 - p0), without its sign. The ties
    // have normals (1, 1, 0), (-1, 0, -1) and (0, 1, 1): z wins its ties, and x wins over y. A
    // polygon without area has a zero normal, a tie of all three, and so goes to z.
    const row_c rows[] = {
        {"normal along x", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, texture_axis_x},
        {"normal along y", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, texture_axis_y},
        {"normal along z", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, texture_axis_z},
        {"tie of x and y goes to x", {0, 0, 0}, {0, 0, 1}, {1, -1, 0}, texture_axis_x},
        {"tie of x and z goes to z", {0, 0, 0}, {0, 1, 0}, {1, 0, -1}, texture_axis_z},
        {"tie of y and z goes to z", {0, 0, 0}, {1, 0, 0}, {0, 1, -1}, texture_axis_z},
        {"degenerate goes to z", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, texture_axis_z},
    };
    for (const row_c& row : rows)
    {
        SCOPED_TRACE(row.what);
        const vector3_c positions[3] = {row.p0, row.p1, row.p2};
        vector2_c cubic[3];
        ProjectPolygon(cubic, positions, 3, layer);
        // Cubic has no formula of its own: it should match the planar projection along the chosen
        // axis exactly, so the expected values come from there.
        texture_layer_def_c planar = layer;
        planar.projection = texture_projection_planar;
        planar.axis = row.axis;
        for (int k = 0; k < 3; ++k)
        {
            const vector2_c expected = ProjectPoint(planar, positions[k]);
            EXPECT_EQ(cubic[k].x, expected.x) << "corner " << k;
            EXPECT_EQ(cubic[k].y, expected.y) << "corner " << k;
        }
    }
}

TEST(TextureProjectionTest, TriangleSetWritesOneCoordinateSet)
{
    texture_layer_def_c layer = Layer(texture_projection_planar, texture_axis_z);
    // Vertex 1 is shared: it ends with what the last triangle gives it. Vertex 3 is only in a
    // triangle that points past the vertices and stays as it was.
    auto set =
        Triangles({At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(5, 5, 0)}, {{0, 1, 2}, {2, 1, 0}, {3, 1, 9}});
    // A marker in coordinate set 1, the set about to be written, so vertices that were passed over
    // can be told from projected ones.
    for (vertex_c& v : set->vertices)
        v.texCoords[1] = {-7, -7};
    set->ProjectTexCoords(1, layer);
    // With the default layer u is x + 0.5 and v is 0.5 - y: the origin gives (0.5, 0.5), x = 1
    // gives u 1.5, and y = 1 gives v -0.5.
    EXPECT_FLOAT_EQ(set->vertices[0].texCoords[1].x, 0.5f);
    EXPECT_FLOAT_EQ(set->vertices[0].texCoords[1].y, 0.5f);
    EXPECT_FLOAT_EQ(set->vertices[1].texCoords[1].x, 1.5f);
    EXPECT_FLOAT_EQ(set->vertices[2].texCoords[1].y, -0.5f);
    EXPECT_EQ(set->vertices[3].texCoords[1].x, -7.0f);
    // The other sets are untouched.
    EXPECT_EQ(set->vertices[1].texCoords[0].x, 0.0f);
    EXPECT_EQ(set->vertices[1].texCoords[2].x, 0.0f);

    // The last triangle decides a shared vertex's seam: with a cylinder the same vertex can get
    // different u from different triangles.
    texture_layer_def_c cylinder = Layer(texture_projection_cylindrical, texture_axis_y);
    auto ring = Triangles({At(OnCylinder(0.95f).x, 0, OnCylinder(0.95f).z),
                           At(OnCylinder(0.05f).x, 0, OnCylinder(0.05f).z),
                           At(OnCylinder(0.10f).x, 0, OnCylinder(0.10f).z)},
                          {{0, 1, 2}, {1, 2, 0}});
    // The first triangle leaves u at 0.95, 1.05 and 1.10. The second projects its corners afresh,
    // starting from vertex 1 at 0.05, and overwrites all three.
    ring->ProjectTexCoords(0, cylinder);
    // Second triangle: u(1) = 0.05, u(2) = 0.10, u(0) = 0.95 is a seam apart and lowered by 1.
    EXPECT_NEAR(ring->vertices[0].texCoords[0].x, -0.05f, 1e-5f);
    EXPECT_NEAR(ring->vertices[1].texCoords[0].x, 0.05f, 1e-5f);
}

TEST(TextureProjectionTest, CasesThatWriteNothing)
{
    // Looks at each coordinate set of each vertex, so a write to the wrong set is noticed as well.
    const auto untouched = [](const primitive_set_c& _set)
    {
        for (const vertex_c& v : _set.vertices)
            for (const vector2_c& uv : v.texCoords)
                if (uv.x != 0.0f || uv.y != 0.0f)
                    return false;
        return true;
    };
    const texture_layer_def_c planar = Layer(texture_projection_planar, texture_axis_z);
    // None of these positions projects to (0, 0): the first would become (3.5, -0.5), so a write
    // can't pass for an untouched vertex.
    auto set = Triangles({At(3, 1, 0), At(1, 3, 0), At(2, 2, 1)}, {{0, 1, 2}});

    set->ProjectTexCoords(3, planar); // no fourth set
    EXPECT_TRUE(untouched(*set));
    set->ProjectTexCoords(0, Layer(texture_projection_none, texture_axis_z));
    EXPECT_TRUE(untouched(*set));
    set->ProjectTexCoords(0, Layer(5, texture_axis_z)); // an unknown kind
    EXPECT_TRUE(untouched(*set));
    // An axis outside the three known ones makes the call do nothing; it is not replaced by a
    // default and nothing is thrown.
    set->ProjectTexCoords(0, Layer(texture_projection_planar, 3)); // an unknown axis
    EXPECT_TRUE(untouched(*set));

    auto strip = Triangles({At(3, 1, 0), At(1, 3, 0), At(2, 2, 1)}, {});
    // The vertices alone would make a strip triangle, but projection, like the ray test, works
    // only on indexed triangles.
    strip->ProjectTexCoords(0, planar);
    EXPECT_TRUE(untouched(*strip));

    auto points = MakeSet(1, 3, {0, 1, 2});
    // Moved off the origin, where this vertex would get (5.5, -4.5) if points were projected.
    points->vertices[0].position = {5, 5, 5};
    points->ProjectTexCoords(0, planar);
    EXPECT_TRUE(untouched(*points));
    auto lines = MakeSet(2, 3, {0, 1, 1, 2});
    lines->vertices[0].position = {5, 5, 5};
    lines->ProjectTexCoords(0, planar);
    EXPECT_TRUE(untouched(*lines));

    // A polygon of fewer than three vertices is left as it is.
    vector2_c uvs[2] = {{-1, -1}, {-1, -1}};
    const vector3_c two[2] = {{1, 1, 1}, {2, 2, 2}};
    // With only two corners there is no polygon, so the markers stay; the first corner would
    // otherwise become (1.5, -0.5).
    ProjectPolygon(uvs, two, 2, planar);
    EXPECT_EQ(uvs[0].x, -1.0f);
    EXPECT_EQ(uvs[1].y, -1.0f);
}

} // namespace
