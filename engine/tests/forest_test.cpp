/*
 * Checks a forest of crossed-quad trees by working out every expected tree a second time from the
 * same settings and random draws. plan_c holds the settings and does that arithmetic;
 * PlannedForest applies them to a real forest and copies back the seeds it drew, after which
 * ExpectTrees compares the planted geometry vertex by vertex, in order. frame_c supplies the
 * camera and renderer for tests that go through Render, while chunk_plan_c writes stored forests
 * by hand for ReadForest. The global random generator is shared state, so its state is set just
 * before a forest draws its seeds, and the plan can predict trees only once it has those seeds.
 */
#include "engine/forest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/maths.h"
#include "base/path.h"
#include "base/script.h"
#include "base/vector_helpers.h"
#include "engine/chunk.h"
#include "engine/engine_object.h"
#include "engine/primitive_set.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/mesh_test_support.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_map.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// ---- Expected trees, worked out from the planting rules ------------------------------------------

struct tree_c
{
    // Index from 0 of the tree's strip in the map; ExpectTree turns it into a range of u.
    std::uint32_t species;
    // The foot of the tree, midway between its two lower corners.
    vector3_c position;
    // Turn about the upright axis in radians, drawn from one full circle.
    float angle;
    float width;
    float height;
    vector3_c colour;
};

// What the planting of one forest depends on.
struct plan_c
{
    float extent = 40.0f;
    // Trees per unit of area where the density pixel is white; darker pixels scale it down.
    float density = 1.0f;
    std::uint32_t species = 1;
    float width_min = 1.0f, width_max = 1.0f;
    float height_min = 1.0f, height_max = 1.0f;
    vector3_c colour_min{1.0f, 1.0f, 1.0f};
    vector3_c colour_max{1.0f, 1.0f, 1.0f};
    // Cells along one side, which is also the side of the density image. It must be set before any
    // of the methods below run, since they divide by it.
    std::uint32_t n = 0;
    // One grey value per cell, row by row from the +z edge, so it needs n x n entries, as seeds
    // does.
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> seeds;

    float CellSize() const { return extent / static_cast<float>(n); }
    // The room each cell has for trees, whatever its pixel. Forty units at density 1 over 4 x 4
    // cells give 1 x 1600 / 16 = 100.
    std::uint32_t TreesPerCell() const
    {
        return static_cast<std::uint32_t>(density * extent * extent / static_cast<float>(n * n));
    }
    // int(pixel / 255 x fade x density x cellArea), never more than treesPerCell - 1.
    std::uint32_t Count(std::uint32_t _cell, float _fade) const
    {
        const float cell = CellSize();
        // For a cell of 10 x 10 at density 1, a pixel of 128 at full fade gives 128 / 255 x 100 =
        // 50.2, which the cast cuts to 50. A fade of 0.5 would leave 25.
        const float value = static_cast<float>(pixels[_cell]) / 255.0f * _fade * density * (cell * cell);
        // A white pixel would reach the full 100 and is held at 99. TreesPerCell() must be at
        // least 1, because the subtraction is unsigned and would wrap round at 0.
        return std::min(static_cast<std::uint32_t>(value), TreesPerCell() - 1);
    }

    // The first _count trees of a cell on flat ground: the draws in their fixed order.
    std::vector<tree_c> CellTrees(std::uint32_t _cell, std::uint32_t _count) const
    {
        const float cell = CellSize();
        // Cells are numbered row by row, with x growing along a row and z falling from row to row.
        // Cell 6 of a 4 x 4 forest over 40 units is column 2 of row 1, so it spans x 0 to 10 and z
        // 0 to 10.
        const float x_left = -extent / 2 + static_cast<float>(_cell % n) * cell;
        const float z_top = extent / 2 - static_cast<float>(_cell / n) * cell;
        random_c random;
        // Each cell starts from its own seed, so its trees do not depend on which other cells were
        // planted before it. A smaller _count therefore gives the first trees of the same list,
        // which is how a faded cell loses trees without moving the ones it keeps.
        random.SetSeed(seeds[_cell]);
        std::vector<tree_c> trees;
        for (std::uint32_t t = 0; t < _count; ++t)
        {
            tree_c tree;
            // Pick chooses between two byte pointers. Here the pointers are plain numbers, null
            // for 0 and species - 1 for the upper end, so the returned address read back as an
            // integer is the species index. Nothing is ever read through them.
            tree.species = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(
                random.Pick(nullptr, reinterpret_cast<const std::uint8_t*>(std::uintptr_t{species - 1}))));
            // The order of these draws is part of the rule: z comes before x, and the colour below
            // goes z, y, x. Swapping two lines would hand each value the other's random number,
            // and no tree would match.
            tree.position.z = random.Range(z_top - cell, z_top);
            tree.position.x = random.Range(x_left, x_left + cell);
            tree.position.y = 0.0f;
            tree.angle = random.Range(0.0f, 6.2831855f);
            tree.width = random.Range(width_min, width_max);
            tree.height = random.Range(height_min, height_max);
            tree.colour.z = random.Range(colour_min.z, colour_max.z);
            tree.colour.y = random.Range(colour_min.y, colour_max.y);
            tree.colour.x = random.Range(colour_min.x, colour_max.x);
            trees.push_back(tree);
        }
        return trees;
    }

    // Every tree of every cell at full fade, in cell order.
    std::vector<tree_c> AllTrees() const
    {
        std::vector<tree_c> trees;
        for (std::uint32_t cell = 0; cell < n * n; ++cell)
        {
            // Cells are appended by rising index because ExpectTrees compares trees by position in
            // the list, not as a set.
            const std::vector<tree_c> more = CellTrees(cell, Count(cell, 1.0f));
            trees.insert(trees.end(), more.begin(), more.end());
        }
        return trees;
    }

    // The trees a dynamic pass places on flat ground, seen from _eye along _view within _range.
    std::vector<tree_c> ViewedTrees(const vector3_c& _eye, const vector3_c& _view, float _range) const
    {
        std::vector<tree_c> trees;
        const float cell = CellSize();
        for (std::uint32_t k = 0; k < n * n; ++k)
        {
            // A cell is judged by its four corners alone: at least one must lie in front of the
            // eye, and at least one must be within range.
            bool any_front = false;
            bool any_near = false;
            float farthest = 0.0f;
            for (std::uint32_t i = k / n; i <= k / n + 1; ++i)
                for (std::uint32_t j = k % n; j <= k % n + 1; ++j)
                {
                    // i counts grid rows and j grid columns, so the loops visit the corners shared
                    // with the neighbours to the right and below. Row i lies at z = extent / 2 - i
                    // x cell.
                    const vector3_c corner{-extent / 2 + static_cast<float>(j) * cell, 0.0f,
                                           extent / 2 - static_cast<float>(i) * cell};
                    vector3_c d;
                    SubtractVector3(d, corner, _eye);
                    const vector3_c u = d.Normalized();
                    // Only the sign of the dot product matters. A corner exactly at right angles
                    // to the view gives 0 and counts as behind.
                    const bool front = u.x * _view.x + u.y * _view.y + u.z * _view.z > 0.0f;
                    // A corner behind the eye gets distance 0. It then passes the range test and
                    // never raises the farthest distance, so a cell the camera stands in is judged
                    // by its front corners only.
                    const float distance = front ? Vector3Length(d) : 0.0f;
                    any_front |= front;
                    any_near |= distance <= _range;
                    farthest = std::max(farthest, distance);
                }
            if (!any_front || !any_near)
                continue;
            // A cell keeps all its trees while its farthest front corner is within half the range,
            // then loses them evenly up to the full range. With a range of 60 and that corner at
            // 45, the fade is 1 - (45 - 30) / 30 = 0.5.
            const float half = _range / 2;
            const float fade =
                farthest <= half ? 1.0f : std::clamp(1.0f - (farthest - half) / half, 0.0f, 1.0f);
            for (const tree_c& tree : CellTrees(k, Count(k, fade)))
            {
                vector3_c d;
                // Trees are cut one by one on their distance from the eye to the foot, even in a
                // cell that passed. Direction is not tested here, so trees behind the camera stay
                // if their cell was kept.
                if (Vector3Length(SubtractVector3(d, tree.position, _eye)) <= _range)
                    trees.push_back(tree);
            }
        }
        return trees;
    }
};

// The eight vertices of a tree: two crossed quads, the second a quarter turn from the first.
void ExpectTree(const triangle_set_c& _set, std::size_t _index, const tree_c& _tree,
                std::uint32_t _species_count, const std::string& _what)
{
    // Each tree owns 8 vertices and 4 index entries, an entry being a whole triangle. Failing here
    // leaves the function before the indexing below can run past the end.
    ASSERT_LE(8 * (_index + 1), _set.vertices.size()) << _what;
    ASSERT_LE(4 * (_index + 1), _set.indices.size()) << _what;
    // Upper left, upper right, lower left and lower right, relative to the foot and before any
    // turn. Vertex 2 and vertex 3 are thus the lower corners, which other tests rely on to find a
    // tree's foot.
    vector3_c corners[4] = {{-_tree.width / 2, _tree.height, 0.0f},
                            {_tree.width / 2, _tree.height, 0.0f},
                            {-_tree.width / 2, 0.0f, 0.0f},
                            {_tree.width / 2, 0.0f, 0.0f}};
    std::uint32_t colour = 0;
    PackColorRgb(colour, _tree.colour);
    const float u0 = static_cast<float>(_tree.species) / static_cast<float>(_species_count);
    const float u1 = u0 + 1.0f / static_cast<float>(_species_count);
    const std::uint32_t b = static_cast<std::uint32_t>(8 * _index);
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        vector3_c corner = corners[i % 4];
        RotateAboutAxis(corner, 1, _tree.angle);
        // The second quad is the first one, already turned, swung a quarter further by (x, z) to
        // (z, -x). An unturned corner (1, 4, 0) becomes (0, 4, -1).
        if (i >= 4)
            corner = {corner.z, corner.y, -corner.x};
        const vertex_c& vertex = _set.vertices[b + i];
        const std::string what = _what + " vertex " + std::to_string(b + i);
        ExpectVectorNear(
            vertex.position,
            {_tree.position.x + corner.x, _tree.position.y + corner.y, _tree.position.z + corner.z}, what,
            1e-4f);
        EXPECT_EQ(vertex.color, colour) << what;
        // u changes between left and right corners, and v is 0 at the top and 1 at the foot, so
        // the picture stands upright on both quads.
        EXPECT_FLOAT_EQ(vertex.texCoords[0].x, i % 2 == 0 ? u0 : u1) << what;
        EXPECT_FLOAT_EQ(vertex.texCoords[0].y, i % 4 < 2 ? 0.0f : 1.0f) << what;
    }
    // Both triangles of a quad wind the same way round, and the indices are offset by the vertices
    // of the trees before this one.
    const triangle_c expected[4] = {
        {b, b + 1, b + 2}, {b + 1, b + 3, b + 2}, {b + 4, b + 5, b + 6}, {b + 5, b + 7, b + 6}};
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(_set.indices[4 * _index + i], expected[i]) << _what << " triangle " << i;
}

// The sizes are compared first, so a missing or extra tree shows up as a count and not as a run of
// mismatched vertices. After that tree i of the set must equal tree i of the list, which makes the
// planting order part of what is checked.
void ExpectTrees(const triangle_set_c& _set, const std::vector<tree_c>& _trees, std::uint32_t _species_count)
{
    ASSERT_EQ(_set.vertices.size(), 8 * _trees.size());
    ASSERT_EQ(_set.indices.size(), 4 * _trees.size());
    for (std::size_t i = 0; i < _trees.size(); ++i)
        ExpectTree(_set, i, _trees[i], _species_count, "tree " + std::to_string(i));
}

image_c GreyImage(std::uint32_t _side, const std::vector<std::uint8_t>& _pixels)
{
    image_c image;
    image.Create(static_cast<int>(_side), static_cast<int>(_side), FORMAT_GREY);
    // Rows are addressed through RowBytes(), not _side, because a row in the image may be longer
    // than its pixels. _pixels must hold _side x _side values.
    for (std::uint32_t row = 0; row < _side; ++row)
        for (std::uint32_t column = 0; column < _side; ++column)
            image.GetPixels()[row * image.RowBytes() + column] = _pixels[row * _side + column];
    return image;
}

// The seeds the global generator gives from a state: one RandomInt per cell.
std::vector<std::uint32_t> SeedsFrom(std::uint32_t _state, std::uint32_t _count)
{
    // This resets the global generator and leaves it _count draws further on. Call it after the
    // forest has drawn its own seeds, or set the state again before the next draw.
    SetRandomStateForTesting(_state);
    std::vector<std::uint32_t> seeds;
    for (std::uint32_t i = 0; i < _count; ++i)
        seeds.push_back(static_cast<std::uint32_t>(RandomInt(0, 0x7fffffff)));
    return seeds;
}

// A 4 x 4 forest over 40 units: cells of 10 x 10, 100 possible trees each. Row 0 holds black, white,
// mid grey and a few trees; the rest varies.
plan_c MixedPlan()
{
    plan_c plan;
    // Wide ranges for width, height and colour give every draw a visible effect on the tree, so a
    // draw taken out of order cannot go unnoticed.
    plan.species = 4;
    plan.width_min = 2.0f;
    plan.width_max = 3.0f;
    plan.height_min = 5.0f;
    plan.height_max = 8.0f;
    plan.colour_min = {0.2f, 0.5f, 0.1f};
    plan.colour_max = {0.4f, 0.9f, 0.3f};
    plan.n = 4;
    plan.pixels = {0, 255, 128, 3, 200, 0, 255, 60, 90, 255, 10, 0, 255, 170, 40, 230};
    return plan;
}

// A forest set up as the plan says; the plan takes the seeds the forest drew.
std::unique_ptr<forest_c> PlannedForest(renderer_c& _renderer, plan_c& _plan, const char* _name = "Wood",
                                        std::uint32_t _state = 4242)
{
    auto forest = std::make_unique<forest_c>(_name, &_renderer);
    forest->SetExtent(_plan.extent);
    forest->SetTreeDensity(_plan.density);
    forest->SetSpeciesCount(static_cast<std::int32_t>(_plan.species));
    forest->SetTreeWidth(_plan.width_min, _plan.width_max);
    forest->SetTreeHeight(_plan.height_min, _plan.height_max);
    forest->SetTreeColor(_plan.colour_min, _plan.colour_max);
    // Setting the density map is what draws the cell seeds, so the state is fixed right before it.
    // Any random draw between these two lines would shift the seeds away from SeedsFrom(_state, n
    // x n).
    SetRandomStateForTesting(_state);
    forest->SetDensityMap(GreyImage(_plan.n, _plan.pixels));
    // The plan can compute trees only from here on; before this its seeds are empty and CellTrees
    // would read past them.
    _plan.seeds = forest->GetCellSeeds();
    forest->UpdateTransform(nullptr);
    return forest;
}

// Gives the trees of a mesh as its first primitive set. The mesh must have one; if it holds
// another kind of set, the cast to a reference throws std::bad_cast. The result refers into the
// mesh, so later planting is visible through it.
triangle_set_c& SetOf(const mesh_c& _mesh)
{
    return dynamic_cast<triangle_set_c&>(*_mesh.GetDefinition().primitiveSets[0].Get());
}

// A view that also keeps the lists a forest adds itself to when rendered.
struct frame_c : view_c
{
    // The lists are emptied first, so after each call they hold the objects of that one frame
    // only. _parent_code is passed on as the clip code, with 0 as the ordinary case.
    bool Render(forest_c& _forest, std::uint32_t _parent_code = 0)
    {
        opaque.clear();
        translucent.clear();
        return _forest.Render(opaque, translucent, nullptr, &camera, 0.0f, _parent_code, 0);
    }

    // Update() comes last so that it works from both the new position and the new rotation.
    void Place(const vector3_c& _position, const vector3_c& _rotation = {0.0f, 0.0f, 0.0f})
    {
        camera.SetPosition(_position);
        camera.SetRotation(_rotation);
        Update();
    }

    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
};

// The forest's chunk as bytes, which lets tests compare two forests by everything they store.
bytes_t Written(forest_c& _forest)
{
    ofs_file_c out;
    _forest.Write(out);
    return Contents(out);
}

// ---- Settings ------------------------------------------------------------------------------------

TEST(ForestTest, StartsWithTheDefaults)
{
    recording_renderer_c renderer;
    forest_c forest("Wood", &renderer);
    EXPECT_STREQ(forest.GetName().c_str(), "Wood");
    EXPECT_EQ(forest.GetFlags(), forest_c::default_flags);
    EXPECT_EQ(forest.GetExtent(), 0.0f);
    EXPECT_EQ(forest.GetVisibilityRange(), 0.0f);
    EXPECT_EQ(forest.GetSpeciesCount(), 1u);
    EXPECT_EQ(forest.GetTreeWidthMin(), 1.0f);
    EXPECT_EQ(forest.GetTreeHeightMax(), 1.0f);
    ExpectVectorNear(forest.GetTreeColorMin(), {1, 1, 1}, "colour");
    EXPECT_FALSE(forest.GetDensity().IsValid());
    EXPECT_TRUE(forest.GetRayTrees().vertices.empty());
    EXPECT_EQ(forest.GetMap(), nullptr);
    EXPECT_EQ(forest.GetChannelCount(), forest_c::channel_count);
    EXPECT_NE(forest.GetChannel(null_object_c::CHANNEL_TRANSPARENCY), nullptr);
    // The forest's own fields change only through their setters.
    EXPECT_EQ(forest.GetChannel(124), nullptr);
    // Animate hands back the time it was given, and the forest keeps it.
    EXPECT_EQ(forest.Animate(2.5f), 2.5f);
    EXPECT_EQ(forest.GetTime(), 2.5f);
}

// Feeds one forest a list of records, mostly with values outside their limits, and then checks
// what each setter made of them. The second forest covers left-out parameters and text where a
// number belongs.
TEST(ForestTest, KeywordsSetTheirFieldsWithinTheirLimits)
{
    struct case_c
    {
        const char* line;
        bool known;
    };
    recording_renderer_c renderer;
    forest_c forest("Wood", &renderer);
    // The lines run in order on the same forest. The lower-case "visibilityrange" shows that
    // keywords match whatever their case, and the last line that an unknown one returns false
    // without throwing.
    const case_c cases[] = {
        {"Extent 40", true},
        {"visibilityrange -5", true},
        {"SpeciesCount 0", true},
        {"TreeDensity 0 MAP=dens.bmp", true},
        {"TreeWidth MIN=3 MAX=2", true},
        {"TreeHeight MINIMUM=-1 MAXIMUM=-2", true},
        {"TreeColor MIN={1 0 0.5} MAX={0 1 0.5}", true},
        {"Fix", true},
        {"DepthTest 0", true},
        {"Birch 3", false},
    };
    // This has to exist before the loop, because the TreeDensity record loads dens.bmp through it.
    image_files_c files;
    files.Add("dens.bmp", GreyImage(2, {255, 255, 255, 255}));
    for (const case_c& c : cases)
        EXPECT_EQ(forest.ReadParameters(script_record_c(c.line)), c.known) << c.line;
    // A density of 0 is raised to the smallest step above it, so it stays positive.
    EXPECT_EQ(forest.GetTreeDensity(), FLT_EPSILON);
    EXPECT_EQ(forest.GetExtent(), 40.0f);
    EXPECT_EQ(forest.GetVisibilityRange(), 0.0f);
    EXPECT_EQ(forest.GetSpeciesCount(), 1u);
    // A minimum above its maximum is swapped, so 3 and 2 are kept as 2 and 3. The heights -1 and
    // -2 both end at 0.
    EXPECT_EQ(forest.GetTreeWidthMin(), 2.0f);
    EXPECT_EQ(forest.GetTreeWidthMax(), 3.0f);
    EXPECT_EQ(forest.GetTreeHeightMin(), 0.0f);
    EXPECT_EQ(forest.GetTreeHeightMax(), 0.0f);
    // Colours are put in order one component at a time: {1 0 0.5} and {0 1 0.5} become {0 0 0.5}
    // and {1 1 0.5}, neither of which was written in the record.
    ExpectVectorNear(forest.GetTreeColorMin(), {0.0f, 0.0f, 0.5f}, "colour min");
    ExpectVectorNear(forest.GetTreeColorMax(), {1.0f, 1.0f, 0.5f}, "colour max");
    EXPECT_TRUE(forest.GetFlags() & FOREST_FIXED);
    EXPECT_TRUE(forest.GetFlags() & FOREST_MESH_DIRTY);
    EXPECT_FALSE(forest.GetFlags() & ITEM_DEPTH_TEST);

    // Defaults of the optional parameters, and values that are not numbers.
    forest_c other("Other", &renderer);
    EXPECT_TRUE(other.ReadParameters(script_record_c("TreeWidth MAX=4")));
    EXPECT_EQ(other.GetTreeWidthMin(), 1.0f);
    EXPECT_EQ(other.GetTreeWidthMax(), 4.0f);
    EXPECT_TRUE(other.ReadParameters(script_record_c("TreeColor")));
    ExpectVectorNear(other.GetTreeColorMax(), {1, 1, 1}, "default colour");
    EXPECT_TRUE(other.ReadParameters(script_record_c("SpeciesCount 5")));
    EXPECT_EQ(other.GetSpeciesCount(), 5u);
    // Text that is no number reads as 0 and the record still counts as known.
    EXPECT_TRUE(other.ReadParameters(script_record_c("Extent tall")));
    EXPECT_EQ(other.GetExtent(), 0.0f);
    EXPECT_TRUE(other.ReadParameters(script_record_c("TreeDensity 2.5 MAP=dens.bmp")));
    EXPECT_EQ(other.GetTreeDensity(), 2.5f);
    EXPECT_EQ(other.GetDensity().GetWidth(), 2);
}

// Each of these records lacks a value it cannot do without, and every one must raise the same
// script error. "TreeDensity 2" has its number but no MAP, so the density still being 0 afterwards
// shows that nothing is stored until the whole record has been read.
TEST(ForestTest, MissingValuesThrowTheScriptError)
{
    recording_renderer_c renderer;
    forest_c forest("Wood", &renderer);
    image_files_c files;
    files.Add("dens.bmp", GreyImage(2, {255, 255, 255, 255}));
    for (const char* line : {"Extent", "VisibilityRange", "SpeciesCount", "TreeDensity MAP=dens.bmp",
                             "TreeDensity 2", "Map", "Map MIP=0"})
    {
        try
        {
            forest.ReadParameters(script_record_c(line));
            // Reached only if the line above did not throw.
            ADD_FAILURE() << line;
        }
        catch (const command_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Parameter not found!") << line;
        }
    }
    // A failed record changes nothing.
    EXPECT_EQ(forest.GetTreeDensity(), 0.0f);
    EXPECT_FALSE(forest.GetDensity().IsValid());
    EXPECT_EQ(forest.GetMap(), nullptr);
}

TEST(ForestTest, TreeDensityLoadsTheImageAsGreyAndDrawsSeeds)
{
    recording_renderer_c renderer;
    image_files_c files;
    // An RGB image wider than high: grey, cut down to a square of its height.
    image_c wide;
    wide.Create(6, 3, FORMAT_BGR);
    wide.Fill(0xffffff);
    files.Add("maps\\dense.bmp", wide);
    files.AddBytes("broken.bmp", Bytes("BM this is no image at all"));

    forest_c forest("Wood", &renderer);
    // A known state makes the seeds drawn by the next record predictable; nine are expected for
    // the 3 x 3 cells left after the image is cut square.
    SetRandomStateForTesting(99);
    ASSERT_TRUE(forest.ReadParameters(script_record_c("TreeDensity 0 MAP=maps\\dense.bmp")));
    EXPECT_EQ(forest.GetTreeDensity(), FLT_EPSILON);
    const image_c& density = forest.GetDensity();
    ASSERT_TRUE(density.IsValid());
    EXPECT_EQ(density.GetFormat(), FORMAT_GREY);
    EXPECT_EQ(density.GetWidth(), 3);
    EXPECT_EQ(density.GetHeight(), 3);
    EXPECT_EQ(forest.GetCellSeeds(), SeedsFrom(99, 9));

    // Seeds stay while the cell count does; another count draws new ones.
    const std::vector<std::uint32_t> seeds = forest.GetCellSeeds();
    // The state is set before an image with the same cell count. Had that image drawn seeds after
    // all, the 2 x 2 image following it would no longer get the first four numbers of state 5.
    SetRandomStateForTesting(5);
    forest.SetDensityMap(GreyImage(3, std::vector<std::uint8_t>(9, 7)));
    EXPECT_EQ(forest.GetCellSeeds(), seeds);
    forest.SetDensityMap(GreyImage(2, {1, 2, 3, 4}));
    EXPECT_EQ(forest.GetCellSeeds(), SeedsFrom(5, 4));

    // A missing or broken image fails cleanly and leaves the forest as it was.
    forest.SetTreeDensity(2.0f);
    for (const char* line : {"TreeDensity 5 MAP=nowhere.bmp", "TreeDensity 5 MAP=broken.bmp"})
    {
        // Both records carry a density of 5. The old value of 2 must survive, so the image has to
        // load before anything is assigned.
        EXPECT_THROW(forest.ReadParameters(script_record_c(line)), file_error_c) << line;
        EXPECT_EQ(forest.GetTreeDensity(), 2.0f) << line;
        EXPECT_EQ(forest.GetDensity().GetWidth(), 2) << line;
    }
}

// The options are tried both ways: the first record turns mipmaps off and high quality on, and the
// second, without options, shows the defaults are the reverse. Wrapping is off because each
// species reads only its own strip, and the outer strips must not blend across the map's edges.
TEST(ForestTest, MapKeywordMakesAStillMapThatDoesNotWrap)
{
    recording_renderer_c renderer;
    image_files_c files;
    image_c strip;
    strip.Create(8, 2, FORMAT_BGR);
    files.Add("trees.bmp", strip);
    forest_c forest("Wood", &renderer);
    ASSERT_TRUE(forest.ReadParameters(script_record_c("map trees.bmp HQ=1 MIP=0")));
    const still_map_c* map = dynamic_cast<const still_map_c*>(forest.GetMap());
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->GetWrap());
    EXPECT_TRUE(map->GetFiltering());
    const texture_def_c& definition = map->GetTexture(0.0f)->GetDefinition();
    EXPECT_EQ(definition.GetType(), TEXTURE_IMAGE);
    EXPECT_FALSE(definition.IsMipmapping());
    EXPECT_TRUE(definition.IsHighQuality());
    ASSERT_TRUE(forest.ReadParameters(script_record_c("Map trees.bmp")));
    EXPECT_TRUE(forest.GetMap()->GetTexture(0.0f)->GetDefinition().IsMipmapping());
    EXPECT_FALSE(forest.GetMap()->GetTexture(0.0f)->GetDefinition().IsHighQuality());
    // A null name takes the map away.
    forest.SetMap(nullptr, true, false);
    EXPECT_EQ(forest.GetMap(), nullptr);
}

// A tree may stand on the very edge of the square, so the box grows by half the widest tree: 40 /
// 2 + 3 / 2 = 21.5. It starts at the ground and ends at the tallest possible tree, whatever trees
// are actually planted.
TEST(ForestTest, BoundsCoverTheSquareTheWidestAndTheTallestTree)
{
    recording_renderer_c renderer;
    forest_c forest("Wood", &renderer);
    forest.SetExtent(40.0f);
    forest.SetTreeWidth(2.0f, 3.0f);
    forest.SetTreeHeight(5.0f, 8.0f);
    box_extent_c box;
    forest.GetBoundingBox(box);
    ExpectVectorNear(box.minimum, {-21.5f, 0.0f, -21.5f}, "minimum");
    ExpectVectorNear(box.maximum, {21.5f, 8.0f, 21.5f}, "maximum");
    EXPECT_FALSE(forest.GetFlags() & FOREST_BOUNDS_DIRTY);
}

// ---- Planting ------------------------------------------------------------------------------------

TEST(ForestPlantingTest, TheFixedPlanterPlantsEveryCellsTreesInOrder)
{
    recording_renderer_c renderer;
    plan_c plan = MixedPlan();
    auto forest = PlannedForest(renderer, plan);
    EXPECT_EQ(plan.seeds, SeedsFrom(4242, 16));
    EXPECT_EQ(forest->GetCellsPerSide(), 4u);
    EXPECT_EQ(forest->GetTreesPerCell(), 100u);

    triangle_set_c set;
    forest->PlantAll(set);
    const std::vector<tree_c> expected = plan.AllTrees();
    ExpectTrees(set, expected, plan.species);

    // Black cells hold no tree, white ones all but one of the hundred, grey ones in proportion.
    EXPECT_EQ(plan.Count(0, 1.0f), 0u);
    EXPECT_EQ(plan.Count(1, 1.0f), 99u);
    EXPECT_EQ(plan.Count(2, 1.0f), 50u);
    EXPECT_EQ(plan.Count(3, 1.0f), 1u);
    // Counts the trees per cell again from the vertices alone, so the placing is checked without
    // relying on the plan's list or its order.
    std::vector<std::uint32_t> per_cell(16, 0);
    for (std::size_t i = 0; i < set.vertices.size(); i += 8)
    {
        // The tree's foot is the middle of its two lower corners.
        const vector3_c& a = set.vertices[i + 2].position;
        // Turning a tree moves its two lower corners in opposite directions, so their average is
        // the foot at any angle.
        const vector3_c& b = set.vertices[i + 3].position;
        const float x = (a.x + b.x) / 2;
        const float z = (a.z + b.z) / 2;
        // The cell is found by undoing the placing rule: x = -3.5 gives 16.5 / 10, column 1. The
        // clamp keeps a foot lying exactly on the far edge in the last cell.
        const int column = std::clamp(static_cast<int>((x + 20.0f) / 10.0f), 0, 3);
        const int row = std::clamp(static_cast<int>((20.0f - z) / 10.0f), 0, 3);
        ++per_cell[row * 4 + column];
    }
    for (std::uint32_t cell = 0; cell < 16; ++cell)
        EXPECT_EQ(per_cell[cell], plan.Count(cell, 1.0f)) << cell;

    // Heights were prepared flat: (n + 1)^2 corners and treesPerCell per cell.
    EXPECT_EQ(forest->GetGridHeights(), std::vector<float>(25, 0.0f));
    EXPECT_EQ(forest->GetTreeHeights(), std::vector<float>(1600, 0.0f));

    // Planting again gives the same trees.
    triangle_set_c again;
    forest->PlantAll(again);
    ExpectTrees(again, expected, plan.species);

    // A new range keeps the ground; settings that change the trees discard it for the next planting.
    ASSERT_TRUE(forest->ReadParameters(script_record_c("VisibilityRange 30")));
    EXPECT_EQ(forest->GetGridHeights().size(), 25u);
    // Each record repeats the value the forest already has, so the ground is discarded on any use
    // of the setter, not only on a real change.
    for (const char* line : {"Extent 40", "SpeciesCount 4", "TreeWidth MIN=2 MAX=3", "TreeHeight MIN=5 MAX=8",
                             "TreeColor MIN={0.2 0.5 0.1} MAX={0.4 0.9 0.3}"})
    {
        // Planting fills the height arrays again. Without it they would still be empty from the
        // record before, and the checks below would prove nothing.
        forest->PlantAll(again);
        ASSERT_TRUE(forest->ReadParameters(script_record_c(line))) << line;
        EXPECT_TRUE(forest->GetGridHeights().empty()) << line;
        EXPECT_TRUE(forest->GetTreeHeights().empty()) << line;
        EXPECT_TRUE(forest->GetFlags() & FOREST_MESH_DIRTY) << line;
    }
}

// Calls AddTree directly with angle 0, so the corners can be read off by hand. The foot is at (1,
// 2, 3) with width 2 and height 4, which puts the upper left corner at (0, 6, 3).
TEST(ForestPlantingTest, SpeciesPickTheirStripOfTheMap)
{
    // With four species a tree of species 2 reads u 0.5 to 0.75.
    triangle_set_c set;
    set.vertices.resize(8);
    set.indices.resize(4);
    forest_c::AddTree(set, 0, {1, 2, 3}, 0.0f, 2.0f, 4.0f, {1.0f, 0.5f, 0.0f}, 0.5f, 0.75f);
    tree_c tree{2, {1, 2, 3}, 0.0f, 2.0f, 4.0f, {1.0f, 0.5f, 0.0f}};
    ExpectTree(set, 0, tree, 4, "species 2");
    // Red sits above green and blue, the top byte stays 0, and 0.5 x 255 = 127.5 is cut to 0x7f,
    // not rounded up.
    EXPECT_EQ(set.vertices[0].color, 0x00ff7f00u);
    ExpectVectorNear(set.vertices[0].position, {0, 6, 3}, "q0");
    ExpectVectorNear(set.vertices[5].position, {1, 6, 2}, "q5");
    // No room reserved: refused.
    triangle_set_c empty;
    EXPECT_THROW(forest_c::AddTree(empty, 0, {0, 0, 0}, 0, 1, 1, {1, 1, 1}, 0, 1), std::invalid_argument);
}

// In the first case 0.099 x 1600 / 16 gives 9.9 trees per cell, which is too few even though every
// pixel is white. In the second there are no cells at all. Both must leave the set empty and raise
// no error.
TEST(ForestPlantingTest, TooFewTreesPerCellOrNoDensityPlantNothing)
{
    recording_renderer_c renderer;
    struct case_c
    {
        const char* what;
        float density;
        bool with_image;
    };
    const case_c cases[] = {
        {"9.9 trees per cell", 0.099f, true},
        {"no density image", 1.0f, false},
    };
    for (const case_c& c : cases)
    {
        forest_c forest("Wood", &renderer);
        forest.SetExtent(40.0f);
        forest.SetTreeDensity(c.density);
        if (c.with_image)
            forest.SetDensityMap(GreyImage(4, std::vector<std::uint8_t>(16, 255)));
        triangle_set_c set;
        forest.PlantAll(set);
        EXPECT_TRUE(set.vertices.empty()) << c.what;
        // Neither kind of forest gets a mesh, so it is never drawn.
        for (bool fixed : {false, true})
        {
            frame_c frame;
            forest.SetVisibilityRange(100.0f);
            if (fixed)
                forest.ReadParameters(script_record_c("Fix"));
            // The forest stands ahead of the camera and within range, so Render can return false
            // only because there is nothing to draw.
            forest.SetPosition({0, 0, 50});
            forest.UpdateTransform(nullptr);
            EXPECT_FALSE(frame.Render(forest)) << c.what;
            EXPECT_TRUE(forest.GetMeshes().IsEmpty()) << c.what;
        }
    }
}

// Unlike a dynamic forest, a fixed one has all its trees after a single Render, in one mesh that
// carries the forest's name without a number.
TEST(ForestPlantingTest, AFixedForestIsOneMeshNamedAfterIt)
{
    frame_c frame;
    plan_c plan = MixedPlan();
    auto forest = PlannedForest(frame.renderer, plan, "Pines");
    forest->ReadParameters(script_record_c("Fix"));
    forest->SetVisibilityRange(500.0f);
    forest->SetPosition({0.0f, -5.0f, 60.0f});
    forest->UpdateTransform(nullptr);
    ASSERT_TRUE(frame.Render(*forest));
    ASSERT_EQ(frame.opaque.size(), 1u);
    EXPECT_EQ(frame.opaque[0], forest.get());
    ASSERT_EQ(forest->GetMeshes().GetCount(), 1u);
    const mesh_c* mesh = forest->GetMeshes().GetHead();
    EXPECT_STREQ(mesh->GetName().c_str(), "Pines");
    EXPECT_FALSE(mesh->IsDynamic());
    EXPECT_EQ(mesh->GetDefinition().format, vertex_format_c(true, 0, 0, false, true, 1));
    ExpectTrees(SetOf(*mesh), plan.AllTrees(), plan.species);
    // Building the mesh clears the flag, so the next frame has no reason to build it again.
    EXPECT_FALSE(forest->GetFlags() & FOREST_MESH_DIRTY);
    // Fixed forests are not replanted per frame.
    EXPECT_EQ(forest->GetPassCursor(), 0u);

    // More than 8000 trees do not fit one mesh: the forest stays without one.
    plan_c big = MixedPlan();
    big.pixels.assign(16, 255);
    big.extent = 400.0f; // cells of 100 x 100 with about 600 trees each: over 9500 trees
    big.density = 0.06f;
    auto large = PlannedForest(frame.renderer, big, "Large");
    large->ReadParameters(script_record_c("Fix"));
    // Called directly, so neither the camera nor the range can be the reason that no mesh appears.
    large->BuildMesh();
    EXPECT_TRUE(large->GetMeshes().IsEmpty());
}

// Follows a single pass call by call: the cursor moves one cell per Render, the trees gather in
// the meshes, and the geometry is updated only when the last cell is done. It then checks what
// starts a new pass and what does not.
TEST(ForestPlantingTest, ADynamicPassPlantsASliceOfCellsPerFrameUntilTheCameraStops)
{
    frame_c frame;
    plan_c plan = MixedPlan();
    auto forest = PlannedForest(frame.renderer, plan);
    forest->SetVisibilityRange(120.0f);
    frame.Place({0.0f, 2.0f, -30.0f});

    // 120^2 x 3 pi / 8 trees of room: two full meshes and one of 964.
    EXPECT_EQ(forest->GetMaxTrees(), 16964u);
    ASSERT_TRUE(frame.Render(*forest));
    ASSERT_EQ(forest->GetMeshes().GetCount(), 3u);
    std::vector<std::string> names;
    for (const mesh_c* mesh = forest->GetMeshes().GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
    {
        names.push_back(mesh->GetName().c_str());
        EXPECT_TRUE(mesh->IsDynamic());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Wood (0)", "Wood (1)", "Wood (2)"}));

    // One cell per call (16 x 0.0333 rounded up); the pass ends with the sixteenth.
    const std::vector<tree_c> expected = plan.ViewedTrees({0.0f, 2.0f, -30.0f}, {0.0f, 0.0f, 1.0f}, 120.0f);
    // The farthest corner lies about 54 units from the camera, within half the range of 120, so no
    // cell is faded and the view leaves out no tree. That makes the counts below depend on the
    // pixels alone.
    EXPECT_EQ(expected.size(), plan.AllTrees().size());
    // The test renderer's geometry counts its updates, which shows when the vertices are handed
    // over.
    const recording_geometry_c* geometry =
        dynamic_cast<const recording_geometry_c*>(forest->GetMeshes().GetHead()->GetGeometry());
    ASSERT_NE(geometry, nullptr);
    // The Render above has already planted cell 0, so the count starts with that cell and the loop
    // begins at call 1.
    std::uint32_t placed = plan.Count(0, 1.0f);
    for (std::uint32_t call = 1; call < 16; ++call)
    {
        EXPECT_EQ(forest->GetPassCursor(), call);
        EXPECT_EQ(forest->GetPassTreeCount(), placed);
        // No update is made while the pass is still running; a half-planted set never reaches the
        // geometry.
        EXPECT_EQ(geometry->GetUpdateCount(), 0u);
        ASSERT_TRUE(frame.Render(*forest));
        placed += plan.Count(call, 1.0f);
    }
    // Cursor and tree count go back to 0 when the pass is complete, so a cursor of 0 means that no
    // pass is under way.
    EXPECT_EQ(forest->GetPassCursor(), 0u);
    EXPECT_EQ(forest->GetPassTreeCount(), 0u);
    EXPECT_EQ(geometry->GetUpdateCount(), 1u);
    // The pass records the matrix it was planted for. The tolerance is 0 because it must be the
    // same matrix, not a near one.
    ExpectMatrixNear(forest->GetPlantedMatrix(), forest->GetBoxMatrix(), "planted matrix", 0.0f);
    ExpectTrees(SetOf(*forest->GetMeshes().GetHead()), expected, plan.species);
    // The plan has far fewer than 8000 trees, so they all fit the first mesh and the last one
    // stays empty.
    EXPECT_TRUE(SetOf(*forest->GetMeshes().GetTail()).vertices.empty());

    // Standing still plants nothing more.
    ASSERT_TRUE(frame.Render(*forest));
    EXPECT_EQ(forest->GetPassCursor(), 0u);
    EXPECT_EQ(geometry->GetUpdateCount(), 1u);
    ExpectTrees(SetOf(*forest->GetMeshes().GetHead()), expected, plan.species);

    // Moving starts a new pass that empties the meshes first.
    frame.Place({0.0f, 2.0f, -31.0f});
    ASSERT_TRUE(frame.Render(*forest));
    EXPECT_EQ(forest->GetPassCursor(), 1u);
    EXPECT_TRUE(SetOf(*forest->GetMeshes().GetHead()).vertices.empty()); // cell 0 is black

    // A setter replants even for a camera that does not move.
    forest->SetTreeWidth(1.0f, 1.0f);
    // The plan must change along with the forest. The seeds stay as they are, so positions and
    // angles are unaffected and only the widths differ.
    plan.width_min = plan.width_max = 1.0f;
    frame.Place({0.0f, 2.0f, -30.0f});
    for (int call = 0; call < 16; ++call)
        ASSERT_TRUE(frame.Render(*forest));
    ExpectTrees(SetOf(*forest->GetMeshes().GetHead()), plan.ViewedTrees({0, 2, -30}, {0, 0, 1}, 120.0f),
                plan.species);
}

// Compares a whole pass with ViewedTrees for camera places where cells or single trees drop out.
// rotation is what the camera gets, and view is the direction that should result, written out by
// hand so that the plan does not depend on the camera's own matrix.
TEST(ForestPlantingTest, CellsFadeWithDistanceAndAreLeftOutBehindTheCamera)
{
    struct case_c
    {
        const char* what;
        vector3_c eye;
        vector3_c rotation;
        vector3_c view;
        float range;
        bool some_trees;
    };
    const float quarter = 1.5707964f;
    // In the third case the eye is just inside cell 6. Its two front corners are 5.1 away, so with
    // a range of 8 the fade is 1 - (5.1 - 4) / 4 = 0.725 and 72 of its trees are considered. The
    // cell ahead has its far corners at about 11.3, beyond the range, and fades to nothing.
    const case_c cases[] = {
        {"fading towards the far rows", {0, 2, -30}, {0, 0, 0}, {0, 0, 1}, 60.0f, true},
        {"standing inside, range cuts trees", {3, 1, 2}, {0, 0, 0}, {0, 0, 1}, 14.0f, true},
        {"at a cell's front edge, its far part out of range", {5, 1, 9.9f}, {0, 0, 0}, {0, 0, 1}, 8.0f, true},
        {"looking along +x from the middle", {1, 1, 0}, {quarter, 0, 0}, {1, 0, 0}, 30.0f, true},
        {"looking away", {0, 2, -30}, {2 * quarter, 0, 0}, {0, 0, -1}, 120.0f, false},
    };
    for (const case_c& c : cases)
    {
        frame_c frame;
        plan_c plan = MixedPlan();
        auto forest = PlannedForest(frame.renderer, plan);
        forest->SetVisibilityRange(c.range);
        // The box test would drop the forest seen from outside it; the planter is driven directly.
        frame.Place(c.eye, c.rotation);
        // One call plants one cell, so sixteen make a complete pass.
        for (int call = 0; call < 16; ++call)
            forest->PlantTrees(frame.camera);
        const std::vector<tree_c> expected = plan.ViewedTrees(c.eye, c.view, c.range);
        EXPECT_EQ(!expected.empty(), c.some_trees) << c.what;
        // Every case must lose some trees, or it would say nothing about fading and cutting.
        EXPECT_LT(expected.size(), plan.AllTrees().size()) << c.what;
        // The meshes are there even when no tree is in view; the case that looks away then checks
        // that they are empty.
        ASSERT_FALSE(forest->GetMeshes().IsEmpty()) << c.what;
        SCOPED_TRACE(c.what);
        ExpectTrees(SetOf(*forest->GetMeshes().GetHead()), expected, plan.species);
    }
}

// ---- The "FRST" chunk, built field by field ------------------------------------------------------

// A forest chunk with the given node name and flags, settings, arrays and density image.
struct chunk_plan_c
{
    // The defaults make a valid chunk of a forest without seeds, heights or image. Nothing here
    // passes through the forest's setters, so tests can store values those would not accept.
    const char* name = "Wood";
    std::uint32_t flags = forest_c::default_flags | FOREST_MESH_DIRTY;
    vector3_c low{-1, -2, -3};
    vector3_c high{4, 5, 6};
    float extent = 20.0f;
    float range = 15.0f;
    std::uint32_t species = 1;
    float density = 1.0f;
    float widths[2] = {1.0f, 1.0f};
    float heights[2] = {1.0f, 1.0f};
    vector3_c colours[2] = {{1, 1, 1}, {1, 1, 1}};
    std::vector<std::uint32_t> seeds;
    // Ground height at each grid corner, row by row: (n + 1)^2 values for n cells a side.
    std::vector<float> grid;
    // Ground height under each possible tree, with the full room of every cell counted.
    std::vector<float> trees;
    // Lowest and highest ground, in that order.
    float ground[2] = {0.0f, 0.0f};
    // Not owned, so the image must live until Bytes() has run. Null leaves the "dens" record out.
    const image_c* image = nullptr;

    bytes_t Bytes() const
    {
        null_object_c node(name);
        // Every flag is cleared first, so the stored word is exactly flags and nothing from the
        // node's own defaults.
        node.SetFlags(0xffffffff, false);
        node.SetFlags(flags, true);
        ofs_file_c body;
        node.WriteBody(body);
        body << low.x << low.y << low.z << high.x << high.y << high.z << extent << range << species
             << density;
        body << widths[0] << widths[1] << heights[0] << heights[1];
        for (const vector3_c& colour : colours)
            body << colour.x << colour.y << colour.z;
        body << static_cast<std::uint32_t>(seeds.size());
        for (std::uint32_t seed : seeds)
            body << seed;
        for (const std::vector<float>* values : {&grid, &trees})
        {
            body << static_cast<std::uint32_t>(values->size());
            for (float value : *values)
                body << value;
        }
        body << ground[0] << ground[1];
        if (image)
        {
            // A file written into another is stored with its length in front. The image therefore
            // goes into a block of its own, and the body below becomes the block of the whole
            // chunk in the same way.
            ofs_file_c block;
            image->Save(block, IMAGE_FILE_BMP);
            body << MakeTag("dens") << block;
        }
        ofs_file_c chunk;
        chunk << MakeTag("FRST") << std::uint32_t{4} << body;
        return Contents(chunk);
    }
};

std::unique_ptr<forest_c> ReadForest(const bytes_t& _bytes, renderer_c& _renderer)
{
    stream_c stream(_bytes);
    std::unique_ptr<forest_c> forest(forest_c::Read(*stream.file, &_renderer));
    // A successful read must use up the chunk to its last byte. A null result is passed on for the
    // caller to assert.
    if (forest)
    {
        EXPECT_TRUE(stream.file->IsAtEnd());
    }
    return forest;
}

// A white 2 x 2 forest whose ground falls away from the middle corner, read from a chunk and
// planted in one whole pass from a camera just under that corner, looking up: the camera sees that
// corner alone, so all four cells pass at full fade. _plan describes the forest's trees.
std::unique_ptr<forest_c> PlantedUnderTheMiddle(renderer_c& _renderer, float _extent, float _range,
                                                std::uint32_t _state, plan_c& _plan)
{
    const image_c white = GreyImage(2, {255, 255, 255, 255});
    chunk_plan_c chunk;
    chunk.extent = _extent;
    chunk.range = _range;
    chunk.seeds = SeedsFrom(_state, 4);
    // A 2 x 2 forest has 3 x 3 corners, and index 4 is the middle one. The other eight lie 100
    // below, behind a camera that looks up, so they count as distance 0 and only the middle
    // corner, half a unit away, sets the fade.
    chunk.grid.assign(9, -100.0f);
    chunk.grid[4] = 0.0f;
    // At density 1 the four cells together have room for extent x extent trees, 400 for an extent
    // of 20. The heights are 0 because the plan places its trees on flat ground.
    chunk.trees.assign(static_cast<std::size_t>(_extent * _extent), 0.0f);
    chunk.ground[0] = -100.0f;
    chunk.image = &white;
    auto forest = ReadForest(chunk.Bytes(), _renderer);
    if (!forest)
        return forest;
    forest->UpdateTransform(nullptr);
    camera_c camera;
    camera.SetPosition({0.0f, -0.5f, 0.0f});
    camera.SetRotation({0.0f, -1.5707964f, 0.0f});
    camera.UpdateTransform(nullptr);
    // Four calls, one per cell, finish the pass.
    for (int call = 0; call < 4; ++call)
        forest->PlantTrees(camera);
    _plan.extent = _extent;
    _plan.n = 2;
    _plan.pixels.assign(4, 255);
    _plan.seeds = chunk.seeds;
    return forest;
}

// The room is 15^2 x 3 pi / 8 = 265 trees, while the range of 15 reaches even the far corners of
// the square at 14.2. All 396 trees therefore ask for a place. The first 265 are all of cells 0
// and 1 and 67 trees of cell 2.
TEST(ForestPlantingTest, BeyondItsCapacityADynamicForestKeepsTheFirstTreesAndComplains)
{
    // 4 x 99 trees stand within range, but there is room for 265.
    recording_renderer_c renderer;
    plan_c plan;
    auto forest = PlantedUnderTheMiddle(renderer, 20.0f, 15.0f, 31, plan);
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(forest->GetMaxTrees(), 265u);
    std::vector<tree_c> expected = plan.AllTrees();
    ASSERT_EQ(expected.size(), 396u);
    expected.resize(265);
    ASSERT_EQ(forest->GetMeshes().GetCount(), 1u);
    ExpectTrees(SetOf(*forest->GetMeshes().GetHead()), expected, 1);
    std::string messages;
    // One message is written for each tree left out, 131 in all, and not one per pass.
    for (int i = 0; i < 396 - 265; ++i)
        messages += "[Wood] Out of bound!\n";
    EXPECT_EQ(renderer.GetMessageText().c_str(), messages);
}

// The four cells offer 39996 trees for 26507 places, which fill three meshes of 8000 and leave
// 2507 for a fourth. The messages at the end come from the trees that found no room.
TEST(ForestPlantingTest, TreesBeyondOneMeshGoOnInTheNext)
{
    recording_renderer_c renderer;
    plan_c plan;
    // Cells of 100 x 100 with 9999 trees each, and room for 26507 trees.
    auto forest = PlantedUnderTheMiddle(renderer, 200.0f, 150.0f, 8, plan);
    ASSERT_NE(forest, nullptr);

    std::vector<std::size_t> sizes;
    for (const mesh_c* mesh = forest->GetMeshes().GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
        sizes.push_back(SetOf(*mesh).vertices.size() / 8);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{8000, 8000, 8000, 2507}));
    // The second mesh starts with the 8001st tree, still in cell 0.
    const std::vector<tree_c> cell0 = plan.CellTrees(0, 9999);
    const triangle_set_c& second = SetOf(*node_list_c<mesh_c>::Next(forest->GetMeshes().GetHead()));
    // Each mesh counts its vertices from 0.
    ExpectTree(second, 0, cell0[8000], 1, "tree 8001");
    EXPECT_FALSE(renderer.GetMessageText().IsEmpty());
}

// ---- Render and draw -----------------------------------------------------------------------------

TEST(ForestRenderTest, FarOrUnseenForestsAreNeitherPlantedNorListed)
{
    frame_c frame;
    plan_c plan = MixedPlan();
    auto forest = PlannedForest(frame.renderer, plan);
    forest->SetVisibilityRange(50.0f);
    // The box's radius is about 31: 81 is at the edge of the range.
    frame.Place({0.0f, 0.0f, -82.0f});
    EXPECT_FALSE(frame.Render(*forest));
    EXPECT_TRUE(frame.opaque.empty());
    EXPECT_EQ(forest->GetPassCursor(), 0u);
    // The box has half sides of 21.5, 4 and 21.5 and so a radius of about 30.7. With a range of 50
    // the forest is reached up to about 80.7 from the middle of its box, which lies between the
    // two camera places.
    frame.Place({0.0f, 0.0f, -80.0f});
    EXPECT_TRUE(frame.Render(*forest));
    EXPECT_EQ(forest->GetPassCursor(), 1u);

    // Looking away.
    frame.Place({0.0f, 0.0f, -80.0f}, {3.1415927f, 0.0f, 0.0f});
    // The cursor stays at 1 in this check and the next: a forest that is not listed does not go on
    // planting either, and its pass waits where it stopped.
    EXPECT_FALSE(frame.Render(*forest));
    EXPECT_EQ(forest->GetPassCursor(), 1u);

    // Not drawn.
    frame.Place({0.0f, 0.0f, -80.0f});
    forest->SetEnabled(false, true);
    EXPECT_FALSE(frame.Render(*forest));
    EXPECT_EQ(forest->GetPassCursor(), 1u);
}

// The clip flag that Draw passes on comes from the latest Render, so the order of Render and Draw
// matters. The first Render finds the forest crossing the view, and the second is told by its
// parent code that everything is inside.
TEST(ForestRenderTest, DrawHandsTheForestAndItsClipFlagToTheRenderer)
{
    frame_c frame;
    plan_c plan = MixedPlan();
    auto forest = PlannedForest(frame.renderer, plan);
    forest->SetVisibilityRange(500.0f);
    // Near enough to cross the sides of the view.
    forest->SetPosition({0.0f, -4.0f, 30.0f});
    forest->UpdateTransform(nullptr);
    ASSERT_TRUE(frame.Render(*forest));
    frame.renderer.ClearCalls();
    forest->Draw(false);
    forest->DrawBoundingBox();
    // Wholly in view: no clipping.
    frame.Render(*forest, CLIP_INSIDE);
    forest->Draw(false);
    const std::vector<recorded_call_c>& calls = frame.renderer.GetCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "DrawForest");
    EXPECT_EQ(calls[0].arguments, "object, true");
    EXPECT_EQ(calls[0].objects[0], forest.get());
    EXPECT_EQ(calls[1].name, "DrawBoundingBox");
    // rfind with position 0 asks whether the text starts this way. The matrix that follows the
    // bracket is left unchecked.
    EXPECT_EQ(calls[1].arguments.rfind("(-21.5, 0, -21.5), (21.5, 8, 21.5), (0.5, 0.75, 0.75), 0.75, [", 0),
              0u)
        << calls[1].arguments;
    EXPECT_EQ(calls[2].arguments, "object, false");
}

// ---- Ray tests -----------------------------------------------------------------------------------

// One tree in the whole forest: a faint cell 2 of a 2 x 2 grid.
struct lone_tree_c
{
    lone_tree_c(bool _fixed)
    {
        plan.extent = 20.0f;
        plan.n = 2;
        // A pixel of 3 in a cell of 10 x 10 gives 3 / 255 x 100 = 1.18, so exactly one tree. Cell
        // 2 is column 0 of row 1, with x and z both from -10 to 0.
        plan.pixels = {0, 0, 3, 0};
        plan.width_min = 2.0f;
        plan.width_max = 4.0f;
        plan.height_min = 6.0f;
        plan.height_max = 9.0f;
        forest = PlannedForest(frame.renderer, plan);
        forest->SetVisibilityRange(100.0f);
        if (_fixed)
            forest->ReadParameters(script_record_c("Fix"));
        forest->SetPosition({100.0f, 0.0f, 0.0f});
        forest->UpdateTransform(nullptr);
        const std::vector<tree_c> trees = plan.AllTrees();
        EXPECT_EQ(trees.size(), 1u);
        tree = trees[0];
        // The world point halfway up the tree's axis.
        middle = {tree.position.x + 100.0f, tree.height / 2, tree.position.z};
    }

    // Declared before the forest and so destroyed after it, since the forest was given a pointer
    // to this view's renderer.
    frame_c frame;
    plan_c plan;
    std::unique_ptr<forest_c> forest;
    tree_c tree;
    vector3_c middle;
};

// With the last mode argument 0 the ray is tested against the box alone, so it hits even where no
// tree stands.
TEST(ForestRayTest, CoarseTestsHitTheBox)
{
    lone_tree_c wood(false);
    // The direction has length 2 on purpose: the distance must come back in world units, 38 from z
    // = -50 to the box side at -12, not as a multiple of the direction.
    const ray_c ray{{100.0f, 3.0f, -50.0f}, {0.0f, 0.0f, 2.0f}};
    float distance = 0.0f;
    vector3_c normal{0, 0, 0};
    ASSERT_TRUE(wood.forest->RayTest(distance, normal, ray, 0, 0, FLT_MAX));
    // The box reaches 10 + the widest tree's half.
    EXPECT_NEAR(distance, 50.0f - 12.0f, 1e-4f);
    ExpectVectorNear(normal, {0, 1, 0}, "normal");
    EXPECT_FALSE(wood.forest->RayTest(distance, normal, {{100.0f, 3.0f, -50.0f}, {0, 0, -1}}, 0, 0, FLT_MAX));
    // The hit at 38 lies beyond the limit of 20, so it does not count.
    EXPECT_FALSE(wood.forest->RayTest(distance, normal, ray, 0, 0, 20.0f));
    wood.forest->SetEnabled(true, false);
    EXPECT_FALSE(wood.forest->RayTest(distance, normal, ray, 0, 0, FLT_MAX));
}

// Neither forest has been rendered when the ray arrives, so the test itself has to provide the
// trees. The fixed one uses its mesh trees, and the dynamic one plants the cells for the ray into
// a separate set.
TEST(ForestRayTest, PreciseTestsHitTheTreesOfBothKindsOfForest)
{
    for (bool fixed : {false, true})
    {
        lone_tree_c wood(fixed);
        SCOPED_TRACE(fixed ? "fixed" : "dynamic");
        // From the west, aimed at the tree's axis: both quads cross it there.
        const ray_c ray{{wood.middle.x - 30.0f, wood.middle.y, wood.middle.z}, {1.0f, 0.0f, 0.0f}};
        float distance = 0.0f;
        vector3_c normal{0, 0, 0};
        ASSERT_TRUE(wood.forest->RayTest(distance, normal, ray, 0, 1, 1000.0f));
        EXPECT_NEAR(distance, 30.0f, 1e-3f);
        EXPECT_NEAR(Vector3Length(normal), 1.0f, 1e-5f);
        // The normal points back towards where the ray came from, and it is level because the
        // quads stand upright.
        EXPECT_LT(normal.x, 0.0f);
        EXPECT_NEAR(normal.y, 0.0f, 1e-5f);
        if (!fixed)
        {
            EXPECT_EQ(wood.forest->GetRayTrees().vertices.size(), 8u);
        }

        // Above the tree, through the empty cells, or with the tree behind the ray's origin.
        const ray_c misses[] = {
            {{wood.middle.x - 30.0f, 9.5f, wood.middle.z}, {1, 0, 0}},
            {{105.0f, 1.0f, 30.0f}, {0, 0, -1}},
            {{wood.middle.x + 0.01f, wood.middle.y, wood.middle.z}, {1, 0, 0}},
        };
        for (const ray_c& miss : misses)
            EXPECT_FALSE(wood.forest->RayTest(distance, normal, miss, 0, 1, 1000.0f))
                << miss.origin.x << " " << miss.origin.y << " " << miss.origin.z;
        // A tree farther than the distance asked for.
        if (!fixed)
        {
            EXPECT_FALSE(wood.forest->RayTest(distance, normal, ray, 0, 1, 29.0f));
        }
    }
}

// ---- The chunk -----------------------------------------------------------------------------------

TEST(ForestChunkTest, ReadsBackWhatItWroteAndPlantsTheSameTrees)
{
    frame_c frame;
    image_files_c files;
    image_c strip;
    strip.Create(8, 2, FORMAT_BGR);
    files.Add("trees.bmp", strip);
    plan_c plan = MixedPlan();
    auto forest = PlannedForest(frame.renderer, plan);
    forest->SetVisibilityRange(75.0f);
    forest->SetMap("trees.bmp", true, false);
    forest->ReadParameters(script_record_c("Fix"));
    forest->SetPosition({1.0f, 2.0f, 80.0f});
    forest->UpdateTransform(nullptr);
    // Rendering builds the mesh and clears the dirty flag before the chunk is written. The forest
    // read back has that flag set again, so its bytes can match only after BuildMesh has run on it
    // too.
    ASSERT_TRUE(frame.Render(*forest));

    const bytes_t bytes = Written(*forest);
    auto read = ReadForest(bytes, frame.renderer);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName().c_str(), "Wood");
    EXPECT_EQ(read->GetCellSeeds(), forest->GetCellSeeds());
    EXPECT_EQ(read->GetTreeHeights(), forest->GetTreeHeights());
    EXPECT_EQ(read->GetDensity().GetWidth(), 4);
    ASSERT_NE(read->GetMap(), nullptr);
    EXPECT_FALSE(read->GetMap()->GetWrap());
    EXPECT_TRUE(read->GetFlags() & FOREST_MESH_DIRTY);
    EXPECT_TRUE(read->GetMeshes().IsEmpty());
    // Once its meshes are built it writes what it read.
    read->BuildMesh();
    EXPECT_EQ(read->GetMeshes().GetCount(), 1u);
    EXPECT_EQ(Hex(Written(*read)), Hex(bytes));

    triangle_set_c before;
    triangle_set_c after;
    // PlantAll fills a set of its own, so both forests can be compared without touching their
    // meshes.
    forest->PlantAll(before);
    read->PlantAll(after);
    ExpectTrees(after, plan.AllTrees(), plan.species);
    EXPECT_EQ(after.vertices.size(), before.vertices.size());

    // ReadEngineObject knows the chunk, and Save writes it as a file's whole contents.
    stream_c stream(bytes);
    std::unique_ptr<null_object_c> object(ReadEngineObject(*stream.file, &frame.renderer, false));
    // The same bytes give no object when the last argument is true.
    EXPECT_NE(dynamic_cast<forest_c*>(object.get()), nullptr);
    stream_c again(bytes);
    EXPECT_EQ(ReadEngineObject(*again.file, &frame.renderer, true), nullptr);
    // Catches written files in memory under their full path, so it must be alive before Save runs.
    memory_file_writer_c writer;
    forest->Save("woods/wood.frs");
    EXPECT_EQ(Hex(writer.files[MakeFullPath("woods/wood.frs").c_str()]), Hex(bytes));
}

// Spells out the expected bytes one field at a time, without using the forest's or the node's own
// writing code, so a change in order, width or padding shows up here. The second half stores
// values no setter would leave behind and expects them back unchanged.
TEST(ForestChunkTest, TheChunkIsLaidOutFieldByField)
{
    recording_renderer_c renderer;
    forest_c forest("Tiny", &renderer);
    forest.SetExtent(4.0f);
    forest.SetVisibilityRange(9.0f);
    forest.SetSpeciesCount(3);
    forest.SetTreeDensity(2.0f);
    forest.SetTreeWidth(1.0f, 2.0f);
    forest.SetTreeHeight(3.0f, 5.0f);
    forest.SetTreeColor({0.25f, 0.5f, 0.75f}, {0.5f, 0.5f, 1.0f});

    layout_c expected;
    expected.Text("FRST").U32(4);
    layout_c body;
    // Node body: name, transform record, transparency, flags.
    body.U32(4).Text("Tiny").U8(0).Pad(3);
    body.U32(0);                                    // no envelopes
    body.F32(0).F32(0).F32(0).F32(0).F32(0).F32(0); // position, rotation
    body.F32(1).F32(1).F32(1);                      // scale
    body.F32(0).F32(0).F32(0).U8(0).Pad(3);         // pivot position, not set
    body.F32(0).F32(0).F32(0).U8(0).Pad(3);         // pivot rotation, not set
    body.F32(0);                                    // start time
    body.F32(0).U32(forest_c::default_flags | FOREST_MESH_DIRTY);
    // Box: the square of 4 widened by half the widest tree, up to the tallest.
    body.F32(-3).F32(0).F32(-3).F32(3).F32(5).F32(3);
    body.F32(4).F32(9).U32(3).F32(2);
    body.F32(1).F32(2).F32(3).F32(5);
    body.F32(0.25f).F32(0.5f).F32(0.75f).F32(0.5f).F32(0.5f).F32(1.0f);
    body.U32(0).U32(0).U32(0); // seeds, grid heights, tree heights
    body.F32(0).F32(0);        // ground range
    // The length is known only once the body is complete, so the body is laid out separately and
    // appended behind its size.
    expected.U32(static_cast<std::uint32_t>(body.bytes.size())).Append(body.bytes);
    EXPECT_EQ(Hex(Written(forest)), Hex(expected.bytes));

    // A stored forest keeps its arrays and box as they were.
    chunk_plan_c chunk;
    // Two seeds and a single grid height fit no grid, yet reading neither repairs nor rejects
    // them. The same holds for a species count of 0 and a negative density, which the setters
    // would raise.
    chunk.seeds = {7, 9};
    chunk.grid = {0.5f};
    chunk.ground[0] = -1.0f;
    chunk.ground[1] = 2.0f;
    chunk.species = 0;
    chunk.density = -3.0f;
    const bytes_t bytes = chunk.Bytes();
    auto read = ReadForest(bytes, renderer);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetCellSeeds(), (std::vector<std::uint32_t>{7, 9}));
    EXPECT_EQ(read->GetGridHeights(), std::vector<float>{0.5f});
    EXPECT_EQ(read->GetGroundMin(), -1.0f);
    EXPECT_EQ(read->GetSpeciesCount(), 0u);
    EXPECT_EQ(read->GetTreeDensity(), -3.0f);
    ExpectVectorNear(read->GetBounds().GetCorner(7), {4, 5, 6}, "box");
    EXPECT_EQ(Hex(Written(*read)), Hex(bytes));
}

// A chunk that is not a forest of the known version is declined, not reported as an error: the
// result is null and the stream stands at its start again, so another reader can try the same
// bytes.
TEST(ForestChunkTest, OtherTagsAndVersionsAreLeftUnread)
{
    recording_renderer_c renderer;
    forest_c forest("Wood", &renderer);
    bytes_t version_3 = Written(forest);
    // Byte 4 is the low byte of the version, which follows the four letters of the tag.
    version_3[4] = 3;
    bytes_t other_tag = Written(forest);
    other_tag[0] = 'G';
    for (const bytes_t* bytes : {&version_3, &other_tag})
    {
        stream_c stream(*bytes);
        EXPECT_EQ(forest_c::Read(*stream.file, &renderer), nullptr);
        EXPECT_EQ(stream.file->GetPosition(), 0u);
        std::unique_ptr<null_object_c> object(ReadEngineObject(*stream.file, &renderer, false));
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(stream.file->GetPosition(), 0u);
    }
}

TEST(ForestChunkTest, CutOrCorruptChunksFailWithAFileError)
{
    frame_c frame;
    plan_c plan = MixedPlan();
    auto forest = PlannedForest(frame.renderer, plan);
    triangle_set_c set;
    // Planting prepares the height arrays, so the chunk being cut contains every part, including
    // the long ones.
    forest->PlantAll(set);
    const bytes_t bytes = Written(*forest);
    for (std::size_t size = 0; size < bytes.size(); ++size)
    {
        bytes_t cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        stream_c stream(cut);
        // With fewer than four bytes there is no whole tag to recognise, so the answer is simply
        // null. From four on the tag has matched, and any missing byte is an error.
        if (size < 4)
            EXPECT_EQ(forest_c::Read(*stream.file, &frame.renderer), nullptr) << size;
        else
            EXPECT_THROW(forest_c::Read(*stream.file, &frame.renderer), file_error_c) << size;
    }

    // A count larger than the block, and a density block that is no image.
    chunk_plan_c chunk;
    chunk.seeds = {1, 2, 3};
    bytes_t counted = chunk.Bytes();
    // The count 3 and the seeds 1, 2 and 3 as little-endian words, a pattern used to find where
    // the seeds begin.
    const bytes_t seed_words = Bytes({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    auto at = std::search(counted.begin(), counted.end(), seed_words.begin(), seed_words.end());
    ASSERT_NE(at, counted.end());
    // This is the top byte of the count, which becomes 0x7f000003. The reader must compare it with
    // the bytes left and not try to reserve that much.
    at[3] = 0x7f;
    stream_c huge(counted);
    EXPECT_THROW(forest_c::Read(*huge.file, &frame.renderer), file_error_c);

    chunk_plan_c broken;
    bytes_t broken_bytes = broken.Bytes();
    layout_c record;
    record.Text("dens").U32(8).Text("BMgarbag");
    // Grow the chunk's block by the record.
    broken_bytes.insert(broken_bytes.end(), record.bytes.begin(), record.bytes.end());
    // The length covers what follows the tag, the version and the length field itself, four bytes
    // each. It sits at offset 8, low byte first, and must grow with the added record or the reader
    // would stop before reaching it.
    const std::uint32_t length = static_cast<std::uint32_t>(broken_bytes.size() - 12);
    for (int i = 0; i < 4; ++i)
        broken_bytes[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    stream_c bad(broken_bytes);
    EXPECT_THROW(forest_c::Read(*bad.file, &frame.renderer), file_error_c);
}

// Reading accepts all of these, but the forest then has no cells, so planting and building do
// nothing. The first two cases store one seed per pixel, so only the format or the shape can be
// the cause; the third has a usable image but 3 seeds for 4 cells.
TEST(ForestChunkTest, AStoredDensityThatCannotBePlantedFromPlantsNothing)
{
    recording_renderer_c renderer;
    struct case_c
    {
        const char* what;
        image_c image;
        std::uint32_t seeds;
    };
    image_c colour;
    colour.Create(2, 2, FORMAT_BGR);
    colour.Fill(0xffffff);
    image_c oblong;
    oblong.Create(4, 2, FORMAT_GREY);
    oblong.Fill(0xffffff);
    const case_c cases[] = {
        {"colour image", colour, 4},
        {"not square", oblong, 8},
        {"seeds missing", GreyImage(2, {255, 255, 255, 255}), 3},
    };
    for (const case_c& c : cases)
    {
        chunk_plan_c chunk;
        chunk.seeds.assign(c.seeds, 1);
        chunk.image = &c.image;
        auto forest = ReadForest(chunk.Bytes(), renderer);
        ASSERT_NE(forest, nullptr) << c.what;
        EXPECT_EQ(forest->GetCellsPerSide(), 0u) << c.what;
        triangle_set_c set;
        forest->PlantAll(set);
        EXPECT_TRUE(set.vertices.empty()) << c.what;
        forest->BuildMesh();
        EXPECT_TRUE(forest->GetMeshes().IsEmpty()) << c.what;
    }
}

// ---- Copies --------------------------------------------------------------------------------------

TEST(ForestCopyTest, ACloneKeepsEverythingAndPlantsIntoItsOwnMeshes)
{
    frame_c frame;
    plan_c plan = MixedPlan();
    auto forest = PlannedForest(frame.renderer, plan);
    forest->SetVisibilityRange(120.0f);
    frame.Place({0.0f, 2.0f, -30.0f});
    // A full pass is completed first, so the clone has finished trees to take over and both
    // forests write the same bytes.
    for (int call = 0; call < 16; ++call)
        ASSERT_TRUE(frame.Render(*forest));
    std::unique_ptr<forest_c> copy(forest->Clone());
    EXPECT_EQ(Hex(Written(*copy)), Hex(Written(*forest)));
    ASSERT_EQ(copy->GetMeshes().GetCount(), forest->GetMeshes().GetCount());
    const triangle_set_c& original = SetOf(*forest->GetMeshes().GetHead());
    const triangle_set_c& copied = SetOf(*copy->GetMeshes().GetHead());
    EXPECT_NE(&copied, &original);
    EXPECT_EQ(copied.vertices.size(), original.vertices.size());

    // The copy, moved, replants without touching the original's trees.
    copy->SetPosition({0.0f, 0.0f, 15.0f});
    copy->UpdateTransform(nullptr);
    ASSERT_TRUE(frame.Render(*copy));
    EXPECT_EQ(copy->GetPassCursor(), 1u);
    ExpectTrees(original, plan.ViewedTrees({0, 2, -30}, {0, 0, 1}, 120.0f), plan.species);
}

} // namespace
