/*
 * Checks terrains, which are trees of nodes with up to four children, each node carrying a coarser
 * or finer mesh of the same ground. Most trees are built from small height fields with known
 * heights, so distances, normals, boxes and node names can be worked out by hand. A frame updates
 * the transform and renders, which lists either a node or its children depending on the camera's
 * distance; ray tests instead descend the tree by boxes. The remaining tests write trees to
 * chunks, read them back, damage them on purpose, clone them and look at the vertices that the
 * builder lays down. Names such as "T 3 1" give the path from the root, slot by slot.
 */
#include "engine/terrain.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/script.h"
#include "engine/bound_box.h"
#include "engine/chunk.h"
#include "engine/engine_object.h"
#include "engine/mesh.h"
#include "engine/renderer.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/mesh_test_support.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_map.h"
#include "tools/terrain/terrain_writer.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// A renderer and a camera looking straight down with a wide view, so that the whole of a terrain
// below it stays in view and only the distances choose the detail.
struct frame_c : view_c
{
    // The direction is turned into angles because the camera takes its rotation that way. A zoom
    // of 0.1 opens the view wide, and Update makes the camera's matrices follow these settings.
    frame_c()
    {
        const angles_c down(vector3_c{0.0f, -1.0f, 0.0f});
        camera.SetRotation({down.heading, down.pitch, down.roll});
        camera.SetZoom(0.1f);
        Update();
    }

    // Keeps the downward look and just moves the camera; without the Update the next frame would
    // still be seen from the old place.
    void LookFrom(const vector3_c& _position)
    {
        camera.SetPosition(_position);
        Update();
    }

    // Rendering appends to the lists, so both are emptied first and hold one frame's result. The
    // transform is updated here too, which lets tests move a terrain and render it straight away.
    bool Render(terrain_c& _terrain, std::uint32_t _parent_code = 0)
    {
        opaque.clear();
        translucent.clear();
        _terrain.UpdateTransform(nullptr);
        return _terrain.Render(opaque, translucent, nullptr, &camera, 0.0f, _parent_code, 0);
    }

    // Keeps the order in which the nodes were listed, so comparing the names also checks the order
    // of the children.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (const null_object_c* item : opaque)
            names.push_back(item->GetName().c_str());
        return names;
    }

    // Borrowed pointers to nodes of the last rendered terrain. They dangle once that terrain is
    // destroyed, until the next Render clears them.
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
};

// A flat field of _size samples, 64 units across.
height_field_c FlatField(std::uint32_t _size)
{
    // A row of n samples has n - 1 cells, so 9 samples lie 8 apart and 17 lie 4 apart. At least
    // two samples are needed, or the division is by zero.
    return height_field_c(_size, 64.0f / static_cast<float>(_size - 1));
}

// The depth of the tree follows from the field and the node size: 9 samples are 8 cells, and with
// 2 cells per node the cell count halves twice, giving 1 + 4 + 16 nodes in three levels. The
// builder returns a raw pointer that the caller owns, which is wrapped here at once.
std::unique_ptr<terrain_c> Build(renderer_c& _renderer, const char* _name, const height_field_c& _field,
                                 std::uint32_t _node_cells, float _accuracy = 0.1f)
{
    terrain_layout_c layout;
    layout.nodeCells = _node_cells;
    layout.accuracy = _accuracy;
    return std::unique_ptr<terrain_c>(BuildTerrain(_name, _field, layout, &_renderer));
}

// A tree of nodes of 2 x 2 cells whose every node shows the same texture in colour map 0.
std::unique_ptr<terrain_c> Mapped(renderer_c& _renderer, const char* _name, const height_field_c& _field,
                                  float _accuracy = 0.1f)
{
    terrain_layout_c layout;
    layout.nodeCells = 2;
    layout.accuracy = _accuracy;
    layout.colourMaps[0] = FlareTexture(4);
    return std::unique_ptr<terrain_c>(BuildTerrain(_name, _field, layout, &_renderer));
}

// The message of the file error that reading the bytes throws.
std::string ReadError(const bytes_t& _bytes, renderer_c* _renderer)
{
    // A chunk that the reader declines comes back as null and also gives "no error", because
    // deleting null does nothing. The text alone therefore does not prove that a terrain was read.
    stream_c stream(_bytes);
    try
    {
        delete terrain_c::Read(*stream.file, _renderer);
    }
    catch (const file_error_c& error)
    {
        return error.what();
    }
    return "no error";
}

// The plane y = 0.5 (x + 4) + 0.25 (z + 4) sampled on a 9 x 9 field of spacing 1 around the origin.
height_field_c SlopeField()
{
    height_field_c field(9, 1.0f);
    // The column runs along x and the row along z, with sample (4, 4) at the origin. The lowest
    // corner is 0 and the highest, (8, 8), is 4 + 2 = 6.
    for (std::uint32_t row = 0; row < 9; ++row)
        for (std::uint32_t column = 0; column < 9; ++column)
            field.At(column, row) = 0.5f * static_cast<float>(column) + 0.25f * static_cast<float>(row);
    return field;
}

// Holds between the samples as well: the field is a plane, so its triangles lie exactly on it at
// whatever level of detail. At (0.3, -2.7) it gives 2.15 + 0.325 = 2.475.
float SlopeHeight(float _x, float _z)
{
    return 0.5f * (_x + 4.0f) + 0.25f * (_z + 4.0f);
}

// Takes the terrain as non-const because writing can change it: marked bounds are recomputed and
// the mark is cleared.
bytes_t Written(terrain_c& _terrain)
{
    ofs_file_c out;
    _terrain.Write(out);
    return Contents(out);
}

std::unique_ptr<terrain_c> ReadBack(const bytes_t& _bytes, renderer_c* _renderer)
{
    stream_c stream(_bytes);
    std::unique_ptr<terrain_c> read(terrain_c::Read(*stream.file, _renderer));
    if (read)
    {
        // Checked for a successful read only. A declined chunk leaves the stream at its start, and
        // the null is handed on for the caller to judge.
        EXPECT_TRUE(stream.file->IsAtEnd());
    }
    return read;
}

// A chunk of a node whose body is the node's own body followed by _extra.
bytes_t ChunkWithExtra(terrain_c& _node, const ofs_file_c& _extra, std::uint32_t _version = 4)
{
    ofs_file_c body;
    _node.WriteBody(body);
    // Follows the order of the reader: bounds, three reserved words, accuracy, then the records.
    // The extra bytes are appended raw, without a length of their own, since records stand
    // directly in the body, whereas streaming the body into the chunk puts its length in front.
    body << _node.GetBounds() << 0u << 0u << 0u << 0.1f;
    body.WriteBytes(_extra.GetData(), _extra.GetSize());
    ofs_file_c chunk;
    chunk << MakeTag("TERN") << _version << body;
    return Contents(chunk);
}

// ---- Building -------------------------------------------------------------------------------------

TEST(TerrainTest, StartsEmptyDrawnAndTestableAndNeverListsOrHitsWithoutAMesh)
{
    frame_c frame;
    terrain_c terrain("Empty", &frame.renderer);
    EXPECT_STREQ(terrain.GetName().c_str(), "Empty");
    // The flag bits are pinned as numbers because they are stored in files. The bit of value 4 is
    // the depth test, as the tree test further down shows by removing it.
    EXPECT_EQ(terrain.GetFlags(), 1u | 2u | 4u | 16u);
    EXPECT_EQ(terrain.GetAccuracy(), 0.1f);
    EXPECT_EQ(terrain.GetChildCount(), 0u);
    EXPECT_EQ(terrain.GetMesh(), nullptr);
    EXPECT_EQ(terrain.GetColourMap(0), nullptr);
    EXPECT_EQ(terrain.GetColourMap(1), nullptr);
    EXPECT_EQ(terrain.GetRenderer(), &frame.renderer);
    ExpectMatrixNear(terrain.GetBoxMatrix(), Identity(), "box matrix", 0.0f);

    frame.LookFrom({0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(frame.Render(terrain));
    float distance = 0.0f;
    vector3_c normal{0, 0, 0};
    // The ray runs straight down through the node's origin, where a mesh would lie. Neither the
    // box test nor the precise one may report a hit from the empty box.
    for (std::uint32_t precise : {0u, 1u})
        EXPECT_FALSE(terrain.RayTest(distance, normal, {{0, 10, 0}, {0, -1, 0}}, 0, precise, FLT_MAX));

    // No channel of its own can be driven.
    EXPECT_EQ(terrain.GetChannelCount(), terrain_c::channel_count);
    EXPECT_NE(terrain.GetChannel(null_object_c::CHANNEL_TRANSPARENCY), nullptr);
    // The count includes slots beyond those of the base class, yet asking for one of them gives
    // null. The loop runs two past the count to cover indices out of range as well.
    for (std::uint32_t channel = null_object_c::channel_count; channel < terrain_c::channel_count + 2;
         ++channel)
        EXPECT_EQ(terrain.GetChannel(channel), nullptr) << channel;
}

TEST(TerrainTest, AccuracyIsClampedByTheKeywordAndReachesEveryNode)
{
    recording_renderer_c renderer;
    auto terrain = Build(renderer, "Clamped", FlatField(9), 2);
    // With 8 cells and 2 per node the tree has three levels, so a grandchild is a leaf. It shows
    // that a new accuracy travels all the way down and not just to the direct children.
    terrain_c* leaf = terrain->GetChild(3)->GetChild(1);
    ASSERT_NE(leaf, nullptr);
    // The range is FLT_EPSILON to 1. Zero, negative numbers, NaN and text that is no number all
    // end at the lower limit, so the accuracy stays above zero; words after the value are ignored.
    const struct
    {
        const char* line;
        float expected;
    } cases[] = {
        {"Accuracy 0.5", 0.5f},        {"accuracy 0", FLT_EPSILON},   {"ACCURACY -3", FLT_EPSILON},
        {"Accuracy 2", 1.0f},          {"Accuracy 1", 1.0f},          {"Accuracy 0.25 extra", 0.25f},
        {"Accuracy abc", FLT_EPSILON}, {"Accuracy nan", FLT_EPSILON},
    };
    for (const auto& c : cases)
    {
        // Puts back a value that no case expects, so a line that was accepted but changed nothing
        // would fail.
        terrain->SetAccuracy(0.75f);
        EXPECT_TRUE(terrain->ReadParameters(script_record_c(c.line))) << c.line;
        EXPECT_EQ(terrain->GetAccuracy(), c.expected) << c.line;
        EXPECT_EQ(terrain->GetChild(0)->GetAccuracy(), c.expected) << c.line;
        EXPECT_EQ(leaf->GetAccuracy(), c.expected) << c.line;
    }

    // A missing value is the script's error; the accuracy stays.
    terrain->SetAccuracy(0.75f);
    // Caught by hand because two things about the error matter, its text and the keyword it names,
    // and a plain check of the exception type would see neither.
    try
    {
        terrain->ReadParameters(script_record_c("Accuracy"));
        ADD_FAILURE() << "no error";
    }
    catch (const command_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Parameter not found!");
        EXPECT_STREQ(error.GetKeyword().c_str(), "Accuracy");
    }
    EXPECT_EQ(leaf->GetAccuracy(), 0.75f);

    // The keywords of every item come first; others are not this object's.
    EXPECT_TRUE(terrain->ReadParameters(script_record_c("DepthTest 0")));
    EXPECT_EQ(terrain->GetFlags() & ITEM_DEPTH_TEST, 0u);
    // Returning false tells the caller that the line was not for this object. The accuracy checked
    // afterwards shows that such lines have no side effect.
    EXPECT_FALSE(terrain->ReadParameters(script_record_c("Density 3")));
    EXPECT_FALSE(terrain->ReadParameters(script_record_c("")));
    EXPECT_EQ(terrain->GetAccuracy(), 0.75f);
}

TEST(TerrainTest, BoundsCoverTheMeshAndTheChildrenInTheirPlacesOnlyWhenMarked)
{
    recording_renderer_c renderer;
    auto root = Build(renderer, "Root", FlatField(3), 2);
    auto child = Build(renderer, "Child", FlatField(3), 2);
    child->SetPosition({100.0f, 5.0f, 0.0f});
    child->SetScale({0.5f, 1.0f, 0.5f});
    // Ownership passes to the root with release, so the child must not be deleted separately.
    root->SetChild(2, child.release());

    // Unmarked, the box stays what it was.
    box_extent_c box;
    // Adding a child does not mark the bounds by itself. Until the flag is set the old box is
    // handed out, even though the child lies far outside it.
    root->GetBoundingBox(box);
    ExpectVectorNear(box.minimum, {-32, 0, -32}, "unmarked minimum");
    ExpectVectorNear(box.maximum, {32, 0, 32}, "unmarked maximum");

    root->AddFlags(TERRAIN_BOUNDS_DIRTY);
    root->GetBoundingBox(box);
    ExpectVectorNear(box.minimum, {-32, 0, -32}, "minimum");
    // The child is 64 across, halved to reach 16 either side of x = 100, and lifted by 5. Joined
    // with the root's own 32 on each side, the maximum becomes (116, 5, 32) while the minimum
    // stays with the root.
    ExpectVectorNear(box.maximum, {116, 5, 32}, "maximum");
    EXPECT_EQ(root->GetFlags() & TERRAIN_BOUNDS_DIRTY, 0u);

    // A node without mesh and children has the empty box.
    terrain_c empty("Empty", &renderer);
    empty.AddFlags(TERRAIN_BOUNDS_DIRTY);
    empty.GetBoundingBox(box);
    EXPECT_FALSE(box.IsValid());
}

// ---- Detail ---------------------------------------------------------------------------------------

TEST(TerrainDetailTest, ANodeIsRefinedWhileTheCameraIsNearerThanAccuracyTimesItsSize)
{
    frame_c frame;
    // 100 units across, flat: the largest edge is 100.
    auto terrain = Build(frame.renderer, "Hundred", height_field_c(5, 25.0f), 2);
    // A node is refined when the distance is below accuracy times 100, so the limit is 10 at 0.1
    // and 50 at 0.5. The distance is to the nearest point of the node and not to its centre: x =
    // 55 is 5 from the edge and refines, x = 61 is 11 away and does not. Standing inside gives 0,
    // which is below even the smallest limit, and being underneath counts like being above.
    const struct
    {
        vector3_c camera;
        float accuracy;
        bool refined;
    } cases[] = {
        {{0, 5, 0}, 0.1f, true},   {{0, 9.9f, 0}, 0.1f, true}, {{0, 10.1f, 0}, 0.1f, false},
        {{0, 50, 0}, 0.1f, false}, {{0, 49, 0}, 0.5f, true},   {{0, 51, 0}, 0.5f, false},
        {{55, 0, 0}, 0.1f, true},  {{61, 0, 0}, 0.1f, false},  {{0, 0, 0}, FLT_EPSILON, true},
        {{0, -9, 10}, 0.1f, true},
    };
    for (const auto& c : cases)
    {
        terrain->SetAccuracy(c.accuracy);
        frame.LookFrom(c.camera);
        terrain->UpdateTransform(nullptr);
        EXPECT_EQ(terrain->ShouldRefine(frame.camera), c.refined)
            << c.camera.x << ", " << c.camera.y << ", " << c.camera.z << " at " << c.accuracy;
    }

    // The distance is measured in the node's own frame.
    terrain->SetAccuracy(0.1f);
    // Moves the node away from the world origin. From (1000, 9, 0) the camera is 9 above it,
    // within the limit of 10, while from x = 0 the nearest edge is 950 away.
    terrain->SetPosition({1000.0f, 0.0f, 0.0f});
    terrain->UpdateTransform(nullptr);
    frame.LookFrom({1000.0f, 9.0f, 0.0f});
    EXPECT_TRUE(terrain->ShouldRefine(frame.camera));
    frame.LookFrom({0.0f, 9.0f, 0.0f});
    EXPECT_FALSE(terrain->ShouldRefine(frame.camera));
}

// Children replace their parent's mesh as a set of four. Refining with one missing would leave a
// quarter of the ground undrawn, so the node draws its own mesh instead, however near the camera
// is.
TEST(TerrainDetailTest, ANodeWithoutAllFourChildrenIsNeverRefined)
{
    frame_c frame;
    for (std::uint32_t removed = 0; removed < 4; ++removed)
    {
        auto terrain = Build(frame.renderer, "Three", FlatField(5), 2);
        terrain->SetChild(removed, nullptr);
        EXPECT_EQ(terrain->GetChildCount(), 3u);
        // Just above the middle: a whole tree would refine.
        frame.LookFrom({0.0f, 1.0f, 0.0f});
        terrain->UpdateTransform(nullptr);
        EXPECT_FALSE(terrain->ShouldRefine(frame.camera)) << removed;
        EXPECT_TRUE(frame.Render(*terrain));
        EXPECT_EQ(frame.Listed(), std::vector<std::string>{"Three"}) << removed;
    }
}

TEST(TerrainDetailTest, EachNodeDrawsAtTheDetailItsCameraDistanceAsksFor)
{
    frame_c frame;
    // 64 units across in three levels: the root (64), four children (32), sixteen leaves (16).
    auto terrain = Build(frame.renderer, "T", FlatField(17), 4, 0.5f);
    // With accuracy 0.5 the root splits below a distance of 32 and its children below 16; leaves
    // have nothing finer. From (-24, 10, -24) child 0 is 10 away and splits, while child 1 is
    // about 26 away and stays whole. From (20, 8, 40) child 3 is 8 beside and 8 below, about 11.3,
    // and is the only one to split. Slot 1 lies towards +x, slot 2 towards +z and slot 3 towards
    // both.
    const struct
    {
        vector3_c camera;
        std::vector<std::string> listed;
    } cases[] = {
        {{-24, 100, -24}, {"T"}},
        {{-24, 20, -24}, {"T 0", "T 1", "T 2", "T 3"}},
        {{-24, 10, -24}, {"T 0 0", "T 0 1", "T 0 2", "T 0 3", "T 1", "T 2", "T 3"}},
        {{0, 10, 0},
         {"T 0 0", "T 0 1", "T 0 2", "T 0 3", "T 1 0", "T 1 1", "T 1 2", "T 1 3", "T 2 0", "T 2 1", "T 2 2",
          "T 2 3", "T 3 0", "T 3 1", "T 3 2", "T 3 3"}},
        {{20, 8, 40}, {"T 0", "T 1", "T 2", "T 3 0", "T 3 1", "T 3 2", "T 3 3"}},
    };
    for (const auto& c : cases)
    {
        frame.LookFrom(c.camera);
        EXPECT_TRUE(frame.Render(*terrain));
        EXPECT_EQ(frame.Listed(), c.listed) << c.camera.x << ", " << c.camera.y << ", " << c.camera.z;
        EXPECT_TRUE(frame.translucent.empty());
    }

    // Moved and turned with its root, the tree keeps its choice relative to the camera.
    terrain->SetPosition({500.0f, 0.0f, 0.0f});
    terrain->SetRotation({1.5707963f, 0.0f, 0.0f});
    // Relative to the turned root this is the same spot as (-24, 10, -24) in the table above, so
    // the expected list is the one of that case.
    frame.LookFrom({500.0f - 24.0f, 10.0f, 24.0f});
    EXPECT_TRUE(frame.Render(*terrain));
    EXPECT_EQ(frame.Listed(),
              (std::vector<std::string>{"T 0 0", "T 0 1", "T 0 2", "T 0 3", "T 1", "T 2", "T 3"}));
}

TEST(TerrainRenderTest, HiddenUndrawnAndOutOfViewNodesAreNotListed)
{
    frame_c frame;
    auto terrain = Build(frame.renderer, "Hidden", FlatField(5), 2);
    frame.LookFrom({0.0f, 100.0f, 0.0f});
    ASSERT_TRUE(frame.Render(*terrain));

    // Behind the camera.
    frame.LookFrom({0.0f, -100.0f, 0.0f});
    EXPECT_FALSE(frame.Render(*terrain));
    EXPECT_TRUE(frame.opaque.empty());

    frame.LookFrom({0.0f, 100.0f, 0.0f});
    terrain->RemoveFlags(ITEM_DRAWN);
    EXPECT_FALSE(frame.Render(*terrain));
    // Put back so that the transparency check below is not decided by the drawn flag.
    terrain->AddFlags(ITEM_DRAWN);

    // Transparency does not hide a terrain: the terrain pass draws it opaque.
    terrain->SetOwnTransparency(1.0f);
    EXPECT_TRUE(frame.Render(*terrain));
    EXPECT_EQ(frame.opaque.size(), 1u);
}

TEST(TerrainRenderTest, ChildrenFollowTheirParentsTimeAndPlace)
{
    frame_c frame;
    // Accuracy 1 sets the limit to the full 64 units, so a camera 10 above splits the root, and it
    // is the children that are listed.
    auto terrain = Build(frame.renderer, "Timed", FlatField(5), 2, 1.0f);
    terrain->SetStartTime(1.0f);
    terrain->GetChild(1)->SetStartTime(0.25f);
    // The root's time is 3 less its start of 1. A child starts from the parent's time and
    // subtracts its own start, so child 1 comes to 2 - 0.25 = 1.75 and child 0, without a start,
    // stays at 2.
    EXPECT_EQ(terrain->Animate(3.0f), 2.0f);
    EXPECT_EQ(terrain->GetTime(), 2.0f);
    terrain->SetPosition({0.0f, 0.0f, 7.0f});
    frame.LookFrom({0.0f, 10.0f, 7.0f});
    ASSERT_TRUE(frame.Render(*terrain));
    ASSERT_EQ(frame.opaque.size(), 4u);
    EXPECT_EQ(terrain->GetChild(0)->GetTime(), 2.0f);
    EXPECT_EQ(terrain->GetChild(1)->GetTime(), 1.75f);
    // The child's world matrix is the root's translation alone. The child's own transform is the
    // identity, because the builder puts a node's place in the field into its vertices.
    ExpectMatrixNear(terrain->GetChild(3)->GetWorldMatrix(), Translation({0, 0, 7}),
                     "child placed below its parent");
    // The box matrix carries node space into camera space: the world matrix first and then the
    // view, in the order used for row vectors.
    ExpectMatrixNear(terrain->GetChild(3)->GetBoxMatrix(),
                     Product(terrain->GetChild(3)->GetWorldMatrix(), frame.camera.GetViewMatrix()),
                     "box matrix");
}

TEST(TerrainDrawTest, DrawPassesTheClipFlagAndTheDebugBoxItsColours)
{
    frame_c frame;
    auto terrain = Build(frame.renderer, "Drawn", FlatField(3), 2);
    frame.LookFrom({0.0f, 100.0f, 0.0f});
    // Rendering settles the clip state and the box matrix that the two draw calls use, so it has
    // to come before them.
    ASSERT_TRUE(frame.Render(*terrain));
    frame.renderer.ClearCalls();
    terrain->Draw(false);
    terrain->DrawBoundingBox();
    ASSERT_EQ(frame.renderer.GetCalls().size(), 2u);
    const recorded_call_c& draw = frame.renderer.GetCalls()[0];
    EXPECT_EQ(draw.name, "DrawTerrain");
    // Wholly inside the view: no clipping.
    EXPECT_EQ(draw.arguments, "object, false");
    EXPECT_EQ(draw.objects[0], terrain.get());
    const recorded_call_c& box = frame.renderer.GetCalls()[1];
    EXPECT_EQ(box.name, "DrawBoundingBox");
    // Searching backwards from position 0 can match at the start only, which makes this a prefix
    // test. The matrix after the bracket depends on the camera and is left out.
    EXPECT_EQ(box.arguments.rfind("(-32, 0, -32), (32, 0, 32), (0.5, 0.75, 0.75), 0.75, [", 0), 0u)
        << box.arguments;

    // Crossing the sides of the view.
    frame.LookFrom({0.0f, 1.0f, 0.0f});
    // One unit above the middle the ground, 32 to each side, runs out of even this wide view. The
    // terrain is a single node, so it is listed itself and does not split at so short a distance.
    ASSERT_TRUE(frame.Render(*terrain));
    frame.renderer.ClearCalls();
    terrain->Draw(true);
    EXPECT_EQ(frame.renderer.GetCalls()[0].arguments, "object, true");
}

TEST(TerrainTest, PrepareMapsPreparesTheMapsOfEveryNode)
{
    recording_renderer_c renderer;
    terrain_layout_c layout;
    layout.nodeCells = 2;
    layout.colourMaps[0] = FlareTexture(4);
    layout.colourMaps[1] = FlareTexture(5);
    std::unique_ptr<terrain_c> terrain(BuildTerrain("Mapped", FlatField(5), layout, &renderer));
    // One map is fetched through a child and the other through the root, since all nodes share one
    // texture per slot. The cast relies on the recording renderer creating textures of its own
    // class.
    auto* first = static_cast<recording_texture_c*>(terrain->GetChild(2)->GetColourMap(0)->GetTexture(0.0f));
    auto* second = static_cast<recording_texture_c*>(terrain->GetColourMap(1)->GetTexture(0.0f));
    EXPECT_EQ(first->GetUseCount(), 5);
    terrain->PrepareMaps();
    // The tree has five nodes, a root and four children, and each assigns the shared texture once.
    // A count of 1 would mean that the call stopped at the root.
    EXPECT_EQ(first->GetAssignCount(), 5u);
    EXPECT_EQ(second->GetAssignCount(), 5u);
}

// ---- Ray tests ------------------------------------------------------------------------------------

TEST(TerrainRayTest, PreciseRaysHitTheHeightFieldAndCoarseRaysItsBox)
{
    recording_renderer_c renderer;
    // The same field as one node, as two levels and as three. The answers must not depend on how
    // the ground is divided.
    for (std::uint32_t node_cells : {8u, 4u, 2u})
    {
        auto terrain =
            Build(renderer, string_c::Format("Slope %u", node_cells).c_str(), SlopeField(), node_cells);
        terrain->UpdateTransform(nullptr);
        const vector3_c expected_normal = vector3_c{-0.5f, 1.0f, -0.25f}.Normalized();
        for (auto [x, z] : {std::pair{0.3f, -2.7f}, std::pair{-3.9f, 3.9f}, std::pair{2.5f, 0.5f}})
        {
            float distance = 0.0f;
            vector3_c normal{0, 0, 0};
            // The direction has length 3 on purpose. The distance comes back in world units: over
            // (0.3, -2.7) it is 100 - 2.475 = 97.525 and not a third of that.
            ASSERT_TRUE(terrain->RayTest(distance, normal, {{x, 100, z}, {0, -3, 0}}, 0, 1, FLT_MAX))
                << node_cells << ": " << x << ", " << z;
            EXPECT_NEAR(distance, 100.0f - SlopeHeight(x, z), 1e-4f);
            ExpectVectorNear(normal, expected_normal, "normal");

            // The box: its top is at the highest corner, 6.
            ASSERT_TRUE(terrain->RayTest(distance, normal, {{x, 100, z}, {0, -3, 0}}, 0, 0, FLT_MAX));
            EXPECT_NEAR(distance, 94.0f, 1e-4f);
            ExpectVectorNear(normal, {0, 1, 0}, "coarse normal");
        }

        // From below the surface faces away; beside the field and beyond reach nothing is there.
        float distance = 0.0f;
        vector3_c normal{0, 0, 0};
        // The precise test takes the ground from above only, while the coarse one, on the same
        // ray, still reports the box. Callers get different answers from the two modes here.
        EXPECT_FALSE(terrain->RayTest(distance, normal, {{1, -10, 1}, {0, 1, 0}}, 0, 1, FLT_MAX));
        EXPECT_TRUE(terrain->RayTest(distance, normal, {{1, -10, 1}, {0, 1, 0}}, 0, 0, FLT_MAX));
        EXPECT_FALSE(terrain->RayTest(distance, normal, {{5, 100, 0}, {0, -1, 0}}, 0, 1, FLT_MAX));
        // The last argument is the reach. The box top is 94 below the origin of the ray, so a
        // reach of 50 misses it and 100 finds it.
        EXPECT_FALSE(terrain->RayTest(distance, normal, {{1, 100, 1}, {0, -1, 0}}, 0, 0, 50.0f));
        EXPECT_TRUE(terrain->RayTest(distance, normal, {{1, 100, 1}, {0, -1, 0}}, 0, 0, 100.0f));

        terrain->RemoveFlags(ITEM_RAY_TESTABLE);
        EXPECT_FALSE(terrain->RayTest(distance, normal, {{1, 100, 1}, {0, -1, 0}}, 0, 0, FLT_MAX));
    }
}

TEST(TerrainRayTest, AMovedAndUnevenlyScaledTerrainIsHitWhereItIs)
{
    recording_renderer_c renderer;
    auto terrain = Build(renderer, "Stretched", SlopeField(), 4);
    terrain->SetPosition({10.0f, 0.0f, 0.0f});
    terrain->SetScale({1.0f, 3.0f, 1.0f});
    terrain->UpdateTransform(nullptr);

    // From (6, 30, 0.5) along (1, -4, 0): the ground is at 3 (0.5 (x - 6) + 1.125), which the ray
    // at 30 - 4 t reaches at t = (30 - 3.375) / (4 + 1.5).
    const float t = 26.625f / 5.5f;
    float distance = 0.0f;
    vector3_c normal{0, 0, 0};
    ASSERT_TRUE(terrain->RayTest(distance, normal, {{6, 30, 0.5f}, {1, -4, 0}}, 0, 1, FLT_MAX));
    // t counts whole direction vectors, here of length sqrt(17), so the world distance is 4.841 x
    // 4.123, about 19.96.
    EXPECT_NEAR(distance, t * std::sqrt(17.0f), 1e-3f);
    // A normal does not scale like a point: stretching y by 3 divides the normal's y by 3, giving
    // (-0.5, 1/3, -0.25) before normalizing. Multiplying instead would tilt it the wrong way.
    ExpectVectorNear(normal, vector3_c{-0.5f, 1.0f / 3.0f, -0.25f}.Normalized(), "normal");

    ASSERT_TRUE(terrain->RayTest(distance, normal, {{12, 100, -1}, {0, -1, 0}}, 0, 0, FLT_MAX));
    // The coarse box is scaled as well: its top rises from 6 to 18.
    EXPECT_NEAR(distance, 100.0f - 18.0f, 1e-3f);
    ExpectVectorNear(normal, {0, 1, 0}, "coarse normal");
}

TEST(TerrainRayTest, SlopesBehindTheRaysOriginAreNotHit)
{
    recording_renderer_c renderer;
    // A ridge at x = -2 rising to 5, flat ground elsewhere; one node.
    height_field_c field(9, 1.0f);
    // Column 2 is x = -2, as the samples start at x = -4. The slopes run down to 0 at x = -3 and x
    // = -1.
    for (std::uint32_t row = 0; row < 9; ++row)
        field.At(2, row) = 5.0f;
    auto terrain = Build(renderer, "Ridge", field, 8);
    terrain->UpdateTransform(nullptr);
    float distance = 0.0f;
    vector3_c normal{0, 0, 0};
    // Along the valley away from the ridge: the ridge's far side lies on the ray's line, behind.
    EXPECT_FALSE(terrain->RayTest(distance, normal, {{2, 1, 0.5f}, {1, 0, 0}}, 0, 1, FLT_MAX));
    // Towards the ridge: its near slope rises from 0 at x = -1 to 5 at x = -2, height 1 at x = -1.2.
    ASSERT_TRUE(terrain->RayTest(distance, normal, {{2, 1, 0.5f}, {-1, 0, 0}}, 0, 1, FLT_MAX));
    // From x = 2 to x = -1.2, where the slope has risen to the ray's height of 1.
    EXPECT_NEAR(distance, 3.2f, 1e-4f);
}

// A precise ray does not fall back to a second child when the first one met holds no hit. This
// keeps the descent to one path, at the price of hits in neighbouring children that a tall box
// hides. The test pins that result, so a change to the search order shows up here.
TEST(TerrainRayTest, APreciseRayOnlySearchesTheChildWhoseBoxItMeetsFirst)
{
    recording_renderer_c renderer;
    // A spike in the far corner of child 0 makes its box tall; the ray crosses that box above
    // child 0's ground and comes down in child 1.
    height_field_c field(9, 1.0f);
    field.At(0, 0) = 10.0f;
    auto terrain = Build(renderer, "Spiked", field, 4);
    terrain->UpdateTransform(nullptr);
    // Starts inside child 0's box, which the spike makes 10 high, and leaves it at x = 0 still 3
    // above the ground. It comes down at x = 1.5, in child 1.
    const ray_c ray{{-1, 5, -2}, {1, -2, 0}};
    float distance = 0.0f;
    vector3_c normal{0, 0, 0};
    EXPECT_FALSE(terrain->RayTest(distance, normal, ray, 0, 1, FLT_MAX));
    // Child 1 alone is hit where the ray reaches the ground, at x = 1.5.
    terrain_c* child = terrain->GetChild(1);
    ASSERT_TRUE(child->RayTest(distance, normal, ray, 0, 1, FLT_MAX));
    // The ray covers 2.5 direction vectors of length sqrt(5), about 5.59 units.
    EXPECT_NEAR(distance, 2.5f * std::sqrt(5.0f), 1e-4f);

    // Where the nearest box holds the ground hit, the descent finds it.
    ASSERT_TRUE(terrain->RayTest(distance, normal, {{1.5f, 5, 2}, {0, -1, 0}}, 0, 1, FLT_MAX));
    EXPECT_NEAR(distance, 5.0f, 1e-4f);
}

// ---- The "TERN" chunk -----------------------------------------------------------------------------

TEST(TerrainChunkTest, ATreeReadsBackWithItsNodesBoxesWordsAndMaps)
{
    frame_c frame;
    auto terrain = Mapped(frame.renderer, "Tree", SlopeField(), 0.25f);
    // The changes from here on differ from node to node: a second map on one child, a missing
    // grandchild, and reserved words on the root and on child 0. A reader that gave every node the
    // root's values could not pass.
    terrain->GetChild(1)->SetColourMap(1, new still_map_c(FlareTexture(6), &frame.renderer));
    terrain->GetChild(3)->SetChild(2, nullptr);
    terrain->SetReserved(0, 7);
    terrain->GetChild(0)->SetReserved(2, 0xDEADBEEF);
    terrain->SetPosition({1, 2, 3});
    terrain->RemoveFlags(ITEM_DEPTH_TEST);

    const bytes_t bytes = Written(*terrain);
    auto read = ReadBack(bytes, &frame.renderer);
    ASSERT_NE(read, nullptr);
    // Writing the read tree again and comparing bytes covers every stored field at once; the
    // checks below say which part went wrong.
    EXPECT_EQ(Hex(Written(*read)), Hex(bytes));

    EXPECT_STREQ(read->GetName().c_str(), "Tree");
    EXPECT_EQ(read->GetFlags(), 1u | 2u | 16u);
    EXPECT_EQ(read->GetAccuracy(), 0.25f);
    EXPECT_EQ(read->GetReserved(0), 7u);
    EXPECT_EQ(read->GetChild(0)->GetReserved(2), 0xDEADBEEFu);
    ExpectVectorNear(read->GetBounds().GetCorner(7), terrain->GetBounds().GetCorner(7), "box", 0.0f);
    for (std::uint32_t slot = 0; slot < 4; ++slot)
    {
        ASSERT_NE(read->GetChild(slot), nullptr);
        EXPECT_STREQ(read->GetChild(slot)->GetName().c_str(), terrain->GetChild(slot)->GetName().c_str());
        EXPECT_NE(read->GetChild(slot)->GetColourMap(0), nullptr);
        EXPECT_EQ(read->GetChild(slot)->GetColourMap(1) != nullptr, slot == 1);
        // Cached geometries are shared with the tree that was written.
        EXPECT_EQ(read->GetChild(slot)->GetMesh()->GetGeometry(),
                  terrain->GetChild(slot)->GetMesh()->GetGeometry());
    }
    // Children are stored in slot order and read into the slots in file order: an incomplete
    // node (which is never refined) closes its gaps.
    EXPECT_EQ(read->GetChild(3)->GetChildCount(), 3u);
    EXPECT_STREQ(read->GetChild(3)->GetChild(2)->GetName().c_str(), "Tree 3 3");
    EXPECT_EQ(read->GetChild(3)->GetChild(3), nullptr);

    // And it draws the same.
    std::vector<std::string> listed[2];
    // Both trees are put back to the origin and given the same accuracy, since the written one had
    // been moved. Child 0 tops out at 3, so the camera is 1.5 above it, less than 0.5 x 4 = 2, and
    // it splits. Child 1 begins exactly 2 to the side, which is not nearer than the limit, so it
    // stays whole.
    for (int tree = 0; tree < 2; ++tree)
    {
        terrain_c& drawn = tree == 0 ? *terrain : *read;
        drawn.SetPosition({0, 0, 0});
        drawn.SetAccuracy(0.5f);
        frame.LookFrom({-2, 4.5f, -2});
        ASSERT_TRUE(frame.Render(drawn));
        listed[tree] = frame.Listed();
    }
    EXPECT_EQ(listed[1], listed[0]);
    EXPECT_EQ(listed[0], (std::vector<std::string>{"Tree 0 0", "Tree 0 1", "Tree 0 2", "Tree 0 3", "Tree 1",
                                                   "Tree 2", "Tree 3"}));
}

TEST(TerrainChunkTest, WritesTheBodyBoxWordsAccuracyMeshMapsAndChildrenInOrder)
{
    recording_renderer_c renderer;
    terrain_c root("R", &renderer);
    root.SetMesh(new mesh_c("R", CubeDefinition("R mesh"), &renderer));
    root.SetColourMap(1, new still_map_c(FlareTexture(4), &renderer));
    root.SetReserved(1, 0x01020304);
    root.SetAccuracy(0.5f);
    root.SetChild(1, new terrain_c("C", &renderer));
    // Sets the mark so that writing has to deal with it. If the flags went out first, the file
    // would carry the mark and its readers would compute the box again.
    root.AddFlags(TERRAIN_BOUNDS_DIRTY);
    // The bounds are brought up to date (and unmarked) before the flags go out.
    const bytes_t written = Written(root);
    EXPECT_EQ(root.GetFlags() & TERRAIN_BOUNDS_DIRTY, 0u);

    layout_c expected;
    expected.Text("TERN").U32(4);
    // The expected parts are taken after the tree was written, when the mark is already gone;
    // taken earlier, the head would hold other flags. The nested objects supply their own bytes,
    // so the test pins order, tags and lengths.
    ofs_file_c head;
    root.WriteBody(head);
    ofs_file_c mesh;
    root.GetMesh()->Write(mesh);
    ofs_file_c map;
    root.GetColourMap(1)->Write(map);
    ofs_file_c child_head;
    root.GetChild(1)->WriteBody(child_head);

    layout_c child;
    child.Text("TERN").U32(4);
    layout_c child_body;
    child_body.Append(Contents(child_head));
    // The empty box of a node without mesh, then the words and the default accuracy.
    child_body.F32(FLT_MAX).F32(FLT_MAX).F32(FLT_MAX).F32(-FLT_MAX).F32(-FLT_MAX).F32(-FLT_MAX);
    child_body.U32(0).U32(0).U32(0).F32(0.1f);
    child.U32(static_cast<std::uint32_t>(child_body.bytes.size())).Append(child_body.bytes);

    layout_c body;
    body.Append(Contents(head));
    // The box of the cube alone: the child's empty box adds nothing to it.
    body.F32(-1).F32(-1).F32(-1).F32(1).F32(1).F32(1);
    body.U32(0).U32(0x01020304).U32(0).F32(0.5f);
    body.Append(Contents(mesh));
    // The slot number is part of the tag, and the empty slot 0 writes no record. The child comes
    // last, with nothing to say that it sat in slot 1.
    body.Text("col1").U32(static_cast<std::uint32_t>(Contents(map).size())).Append(Contents(map));
    body.Append(child.bytes);
    expected.U32(static_cast<std::uint32_t>(body.bytes.size())).Append(body.bytes);

    EXPECT_EQ(Hex(written), Hex(expected.bytes));
}

TEST(TerrainChunkTest, OtherChunksAndVersionsAreLeftUnread)
{
    recording_renderer_c renderer;
    terrain_c node("Plain", &renderer);
    bytes_t version_3 = Written(node);
    // The version follows the four tag bytes, lowest byte first, so changing this one byte turns 4
    // into 3 and leaves the rest of the chunk valid.
    version_3[4] = 3;
    const struct
    {
        const char* what;
        bytes_t bytes;
    } cases[] = {
        {"another version", version_3},
        {"a null object", WrittenBytes(null_object_c("Plain"))},
        {"three bytes", Bytes({'T', 'E', 'R'})},
        {"nothing", {}},
    };
    for (const auto& c : cases)
    {
        stream_c stream(c.bytes);
        EXPECT_EQ(terrain_c::Read(*stream.file, &renderer), nullptr) << c.what;
        // Declining must also rewind. The engine's general reader tries several readers on the
        // same stream and needs the tag to be there for the next one.
        EXPECT_EQ(stream.file->GetPosition(), 0u) << c.what;
    }
    // No engine reader takes a terrain of another version.
    stream_c stream(version_3);
    EXPECT_EQ(ReadEngineObject(*stream.file, &renderer, false), nullptr);
}

TEST(TerrainChunkTest, InsideTheBodyOtherVersionsAndUnknownRecordsAreSkippedWhole)
{
    recording_renderer_c renderer;
    terrain_c node("Skipping", &renderer);
    ofs_file_c extra;
    // Inside the body an unsuitable version is skipped rather than refused. Known tags have a
    // version word before the length, while other tags have the length straight after the tag, so
    // the two kinds are skipped differently.
    for (const char* tag : {"MESH", "TERN"})
    {
        // A block that would read as a child chunk were the version word taken for its length.
        ofs_file_c block;
        block << MakeTag("TERN") << 4u << 0u;
        extra << MakeTag({tag[0], tag[1], tag[2], tag[3], 0}) << 99u << block;
    }
    ofs_file_c unknown;
    unknown << 1u << 2u;
    extra << MakeTag("what") << unknown;
    // A valid child behind all the skipped records. It is found only if each of them was passed
    // over to its exact end.
    terrain_c("Kept", &renderer).Write(extra);

    auto read = ReadBack(ChunkWithExtra(node, extra), &renderer);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetMesh(), nullptr);
    EXPECT_EQ(read->GetChildCount(), 1u);
    EXPECT_STREQ(read->GetChild(0)->GetName().c_str(), "Kept");

    // A map record whose block holds no map empties its slot.
    ofs_file_c maps;
    ofs_file_c map;
    still_map_c(FlareTexture(4), &renderer).Write(map);
    // Slot 1 gets a good map first and then a record without one. The later record wins, which
    // shows that a slot is replaced and not merely filled once.
    maps << MakeTag("col0") << map << MakeTag("col1") << map << MakeTag("col1") << unknown;
    read = ReadBack(ChunkWithExtra(node, maps), &renderer);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->GetColourMap(0), nullptr);
    EXPECT_EQ(read->GetColourMap(1), nullptr);

    // Maps need the renderer's texture cache.
    stream_c stream(ChunkWithExtra(node, maps));
    EXPECT_THROW(terrain_c::Read(*stream.file, nullptr), std::invalid_argument);
}

TEST(TerrainChunkTest, AFifthChildOrATooDeepTreeIsRefused)
{
    recording_renderer_c renderer;
    terrain_c node("Crowded", &renderer);
    ofs_file_c four;
    for (int i = 0; i < 4; ++i)
        terrain_c("Child", &renderer).Write(four);
    auto read = ReadBack(ChunkWithExtra(node, four), &renderer);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetChildCount(), 4u);

    // Appended to the same four records, so the only difference from the tree accepted above is
    // one child too many.
    terrain_c("Fifth", &renderer).Write(four);
    EXPECT_EQ(ReadError(ChunkWithExtra(node, four), &renderer), "Too many terrain nodes!");

    // A chain of nested nodes.
    auto chain = [&](int _depth)
    {
        auto top = std::make_unique<terrain_c>("Deep", &renderer);
        terrain_c* bottom = top.get();
        for (int level = 1; level < _depth; ++level)
        {
            bottom->SetChild(0, new terrain_c("Deep", &renderer));
            bottom = bottom->GetChild(0);
        }
        return Written(*top);
    };
    // Tests both sides of the limit: a chain of exactly the maximum is read, and one node more is
    // refused. The limit bounds how deep the reader calls itself on data from a file.
    EXPECT_NE(ReadBack(chain(max_object_nesting), &renderer), nullptr);
    EXPECT_EQ(ReadError(chain(max_object_nesting + 1), &renderer), "Objects nested too deeply!");
}

TEST(TerrainChunkTest, ACutChunkFailsWithAFileError)
{
    recording_renderer_c renderer;
    auto terrain = Mapped(renderer, "Cut", FlatField(5));
    const bytes_t bytes = Written(*terrain);
    // Cuts at each of the first 64 bytes, where header and fixed fields lie, and then at every
    // seventh to keep the run short. With fewer than 4 bytes there is no tag and the reader
    // declines without an error; from 4 on the tag is recognised, so the missing rest is an error.
    for (std::size_t size = 0; size < bytes.size(); size += size < 64 ? 1 : 7)
    {
        const bytes_t cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(ReadError(cut, &renderer), size < 4 ? "no error" : "Unexpected end of file!") << size;
    }
}

TEST(TerrainChunkTest, TheStoredBoxStandsUnlessTheStoredFlagsMarkIt)
{
    recording_renderer_c renderer;
    auto terrain = Build(renderer, "Boxed", FlatField(3), 2);
    // A box far larger than the mesh, as a file may carry.
    ofs_file_c body;
    terrain->WriteBody(body);
    body << bound_box_c({-100, -100, -100}, {100, 100, 100}) << 0u << 0u << 0u << 0.1f;
    terrain->GetMesh()->Write(body);
    ofs_file_c chunk;
    chunk << MakeTag("TERN") << 4u << body;
    auto read = ReadBack(Contents(chunk), &renderer);
    ASSERT_NE(read, nullptr);
    box_extent_c box;
    read->GetBoundingBox(box);
    // The box from the file is believed as it stands, although the flat mesh would give 0 here. A
    // builder can thus store a box of its own choosing.
    EXPECT_EQ(box.maximum.y, 100.0f);

    terrain->AddFlags(TERRAIN_BOUNDS_DIRTY);
    ofs_file_c marked_body;
    // The body is written directly because the terrain's full Write would bring the bounds up to
    // date and clear the mark, and then the marked case could not be made.
    terrain->WriteBody(marked_body);
    marked_body << bound_box_c({-100, -100, -100}, {100, 100, 100}) << 0u << 0u << 0u << 0.1f;
    terrain->GetMesh()->Write(marked_body);
    ofs_file_c marked;
    marked << MakeTag("TERN") << 4u << marked_body;
    read = ReadBack(Contents(marked), &renderer);
    ASSERT_NE(read, nullptr);
    read->GetBoundingBox(box);
    // The mark came in with the flags, so asking for the box computes it from the mesh: 0 high and
    // 32 to the side, in place of the stored 100.
    EXPECT_EQ(box.maximum.y, 0.0f);
    EXPECT_EQ(box.maximum.x, 32.0f);
}

TEST(TerrainChunkTest, TheEngineObjectReaderAndTheFilesKnowTerrains)
{
    recording_renderer_c renderer;
    auto terrain = Build(renderer, "Filed", FlatField(5), 2);
    const bytes_t bytes = Written(*terrain);
    stream_c stream(bytes);
    std::unique_ptr<null_object_c> read(ReadEngineObject(*stream.file, &renderer, false));
    auto* as_terrain = dynamic_cast<terrain_c*>(read.get());
    ASSERT_NE(as_terrain, nullptr);
    EXPECT_EQ(as_terrain->GetChildCount(), 4u);
    stream_c geometry_only(bytes);
    // With the last argument true the same bytes give null: a terrain is not among the objects
    // taken in that mode.
    EXPECT_EQ(ReadEngineObject(*geometry_only.file, &renderer, true), nullptr);

    // Save and the writer's file both hold the chunk alone.
    memory_file_writer_c writer;
    terrain->Save("levels/filed.ter");
    terrain_layout_c layout;
    layout.nodeCells = 2;
    // The layout leaves the accuracy at its default, while Build passes 0.1. The files match byte
    // for byte below only as long as those two agree.
    WriteTerrainFile("levels/written.ter", "Filed", FlatField(5), layout, &renderer);
    const std::string saved = MakeFullPath("levels/filed.ter").c_str();
    const std::string written = MakeFullPath("levels/written.ter").c_str();
    // Both names are asserted before they are looked up, because indexing would add a missing file
    // as an empty one.
    ASSERT_EQ(writer.files.count(saved), 1u);
    ASSERT_EQ(writer.files.count(written), 1u);
    EXPECT_EQ(Hex(writer.files[saved]), Hex(bytes));
    EXPECT_EQ(Hex(writer.files[written]), Hex(bytes));
    // The writer only catches what is saved, so the bytes are handed to a separate in-memory file
    // system for loading.
    memory_file_system_c files;
    files.files[saved] = bytes;
    std::unique_ptr<null_object_c> loaded(LoadObjectFile("levels/filed.ter", &renderer, false));
    EXPECT_NE(dynamic_cast<terrain_c*>(loaded.get()), nullptr);
}

// ---- Copies ---------------------------------------------------------------------------------------

TEST(TerrainCopyTest, ACloneOwnsCopiesOfTheWholeTree)
{
    recording_renderer_c renderer;
    auto terrain = Mapped(renderer, "Original", FlatField(9));
    terrain->SetReserved(2, 9);
    terrain->SetAccuracy(0.3f);
    terrain->Animate(1.5f);
    std::unique_ptr<terrain_c> copy(terrain->Clone());
    EXPECT_EQ(Hex(Written(*copy)), Hex(Written(*terrain)));
    EXPECT_EQ(copy->GetTime(), 1.5f);
    EXPECT_EQ(copy->GetReserved(2), 9u);
    // Nodes, meshes and map objects are duplicated at every level, while the textures and
    // geometries behind them are shared. The pairs of checks here tell the two kinds apart by
    // pointer.
    EXPECT_NE(copy->GetMesh(), terrain->GetMesh());
    EXPECT_NE(copy->GetColourMap(0), terrain->GetColourMap(0));
    EXPECT_EQ(copy->GetColourMap(0)->GetTexture(0.0f), terrain->GetColourMap(0)->GetTexture(0.0f));
    EXPECT_NE(copy->GetChild(2), terrain->GetChild(2));
    EXPECT_NE(copy->GetChild(2)->GetChild(1), terrain->GetChild(2)->GetChild(1));
    EXPECT_EQ(copy->GetChild(2)->GetChild(1)->GetAccuracy(), 0.3f);
    EXPECT_EQ(copy->GetChild(2)->GetChild(1)->GetMesh()->GetGeometry(),
              terrain->GetChild(2)->GetChild(1)->GetMesh()->GetGeometry());
    // Destroying the original leaves the copy whole.
    terrain.reset();
    // Walks down to a leaf after the original is gone; a child pointer shared between the two
    // trees would be dangling by now.
    EXPECT_EQ(copy->GetChild(3)->GetChild(3)->GetChildCount(), 0u);
}

// ---- The writer -----------------------------------------------------------------------------------

TEST(TerrainWriterTest, EachLevelHalvesTheAreaAndTheSampleStep)
{
    recording_renderer_c renderer;
    height_field_c field = SlopeField();
    auto terrain = Build(renderer, "Levels", field, 2);
    // 8 cells: the root samples every 4th sample, its children every 2nd, the leaves every one.
    const struct
    {
        const terrain_c* node;
        std::uint32_t column, row, step;
    } nodes[] = {
        {terrain.get(), 0, 0, 4},
        {terrain->GetChild(1), 4, 0, 2},
        {terrain->GetChild(2), 0, 4, 2},
        {terrain->GetChild(3)->GetChild(2), 4, 6, 1},
    };
    for (const auto& n : nodes)
    {
        const geometry_def_c& definition = n.node->GetMesh()->GetDefinition();
        EXPECT_STREQ(definition.name.c_str(), n.node->GetName().c_str());
        ASSERT_EQ(definition.primitiveSets.size(), 1u);
        const primitive_set_c& set = *definition.primitiveSets[0];
        // Two cells a side need 3 x 3 vertices, and each of the four cells is split into two
        // triangles, giving 8.
        ASSERT_EQ(set.vertices.size(), 9u) << n.node->GetName().c_str();
        EXPECT_EQ(set.GetPrimitiveCount(3), 8u);
        for (std::uint32_t i = 0; i < 3; ++i)
            for (std::uint32_t j = 0; j < 3; ++j)
            {
                const vertex_c& vertex = set.vertices[i * 3 + j];
                // Vertices are stored row by row. For the root, i = 1 and j = 2 is vertex 5, taken
                // from sample (8, 4); for the leaf at (4, 6) the same vertex comes from (6, 7).
                const std::uint32_t column = n.column + j * n.step;
                const std::uint32_t row = n.row + i * n.step;
                ExpectVectorNear(vertex.position, field.GetPoint(column, row), n.node->GetName().c_str());
                // Texture coordinates run from 0 to 1 over the whole field and not over the node,
                // so the leaf from column 4 to 6 uses 0.5 to 0.75. That keeps a map in place when
                // a node is swapped for its children.
                EXPECT_FLOAT_EQ(vertex.texCoords[0].x, static_cast<float>(column) / 8.0f);
                EXPECT_FLOAT_EQ(vertex.texCoords[0].y, static_cast<float>(row) / 8.0f);
                // On a plane the normal is the same everywhere, so edge and corner vertices have
                // to match the inner ones too.
                ExpectVectorNear(vertex.normal, vector3_c{-0.5f, 1.0f, -0.25f}.Normalized(), "normal");
            }
    }
    EXPECT_STREQ(terrain->GetChild(3)->GetChild(2)->GetName().c_str(), "Levels 3 2");
    EXPECT_EQ(terrain->GetChild(3)->GetChild(2)->GetChildCount(), 0u);
}

TEST(TerrainWriterTest, FieldsThatDoNotSplitIntoEqualLeavesAreRefused)
{
    recording_renderer_c renderer;
    const struct
    {
        std::uint32_t size, node_cells;
    } cases[] = {{10, 2}, {13, 4}, {7, 2}, {1, 1}, {0, 1}, {9, 0}, {5, 8}};
    for (const auto& c : cases)
    {
        terrain_layout_c layout;
        layout.nodeCells = c.node_cells;
        EXPECT_THROW(BuildTerrain("Bad", height_field_c(c.size, 1.0f), layout, &renderer),
                     std::invalid_argument)
            << c.size << " / " << c.node_cells;
    }
    // Column and row are checked separately, each with the first index past the end of a 3 x 3
    // field. A check on the combined index alone would let (3, 0) through as the start of the next
    // row.
    height_field_c field(3, 1.0f);
    EXPECT_THROW(field.At(3, 0), std::out_of_range);
    EXPECT_THROW(field.At(0, 3), std::out_of_range);
}

} // namespace
