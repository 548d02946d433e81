/*
 * Tests the trail item end to end: settings and keywords, the ribbon of cross-sections it drops as
 * it moves, its draw calls, its file chunk and its clones. Most cases configure a trail through
 * script lines, then step it with a time and a position and render it, since the render is where
 * the ribbon and the head edges are brought up to date. The results are read back from the
 * ribbon's vertex list and from a renderer that records its calls. Each case has its own frame, so
 * no state passes between tests.
 */
#include "engine/trail.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/script.h"
#include "engine/camera.h"
#include "engine/engine_object.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/tests/effect_test_support.h"
#include "engine/texture_map.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// An ASSERT macro needs a function returning void and leaves only that function. A rejected line
// therefore stops the remaining settings here, while the calling test carries on with a partly
// configured item.
void Configure(null_object_c& _item, std::initializer_list<const char*> _lines)
{
    for (const char* line : _lines)
        ASSERT_TRUE(_item.ReadParameters(script_record_c(line))) << line;
}

// A trail of the given settings at (0, 0, 10), in front of the camera.
std::unique_ptr<trail_c> Trail(effect_frame_c& _frame, std::initializer_list<const char*> _lines)
{
    // The trail builds its mesh later through this renderer pointer, so the frame has to outlive
    // the trail. The tests get that by declaring the frame first.
    auto trail = std::make_unique<trail_c>("Streak", &_frame.renderer);
    Configure(*trail, _lines);
    trail->SetPosition({0.0f, 0.0f, 10.0f});
    return trail;
}

// Moves the item to x at time t, in a plane 10 in front of the camera, and renders it.
bool MoveTo(effect_frame_c& _frame, trail_c& _trail, float _t, float _x)
{
    // Clock and position are both set before the render, so one ribbon update sees the two new
    // values together. The result is what the render reported: true when the trail was listed for
    // drawing.
    _trail.Animate(_t);
    _trail.SetPosition({_x, 0.0f, 10.0f});
    return _frame.Render(_trail);
}

// One cross-section of the ribbon as its two edge vertices, A and B. The stamps are the vertices'
// normals, which the ribbon uses to carry drop data instead of a direction.
struct section_c
{
    vector3_c a;
    vector3_c b;
    // Drop time, head marker, join weight.
    vector3_c stamp_a;
    vector3_c stamp_b;
    vector2_c uv_a;
    vector2_c uv_b;
};

section_c Section(const trail_c& _trail, std::size_t _index)
{
    const triangle_set_c* ribbon = _trail.GetRibbon();
    // Vertices come in pairs, so cross-section 2 is vertices 4 and 5. The checked access throws
    // when the index lies past the cross-sections in use, and the test then fails instead of
    // reading stale data.
    const vertex_c& a = ribbon->vertices.at(2 * _index);
    const vertex_c& b = ribbon->vertices.at(2 * _index + 1);
    return {a.position, b.position, a.normal, b.normal, a.texCoords[0], b.texCoords[0]};
}

// A cross-section at x (the head edges of motion along x, 2 wide), dropped at _time.
void ExpectSection(const trail_c& _trail, std::size_t _index, float _x, float _time, bool _head, float _join,
                   float _along)
{
    SCOPED_TRACE("cross-section " + std::to_string(_index));
    const section_c section = Section(_trail, _index);
    ExpectVectorNear(section.a, {_x, -1.0f, 10.0f}, "edge A");
    ExpectVectorNear(section.b, {_x, 1.0f, 10.0f}, "edge B");
    // The stamps are compared with zero tolerance because they are stored values, not computed
    // ones. The head marker also tells the edges apart: 1 on edge A, 2 on edge B, and 0 on both
    // once the cross-section is no longer the head.
    ExpectVectorNear(section.stamp_a, {_time, _head ? 1.0f : 0.0f, _join}, "edge A stamp", 0.0f);
    ExpectVectorNear(section.stamp_b, {_time, _head ? 2.0f : 0.0f, _join}, "edge B stamp", 0.0f);
    EXPECT_EQ(section.uv_a.x, 0.0f);
    EXPECT_EQ(section.uv_b.x, 1.0f);
    EXPECT_EQ(section.uv_a.y, _along);
    EXPECT_EQ(section.uv_b.y, _along);
}

// Counts vertices, not cross-sections: a head index of h goes with 2 * (h + 1) vertices, so head 1
// gives 4. A freshly built ribbon, before its first drop, has the full size instead.
std::size_t InUse(const trail_c& _trail)
{
    return _trail.GetRibbon()->vertices.size();
}

// Tells whether the ribbon was sent to the geometry again. The cast is unchecked, so the trail
// must already have a mesh, and that mesh must come from the recording renderer.
std::uint32_t UpdateCount(const trail_c& _trail)
{
    return static_cast<const recording_geometry_c*>(_trail.GetMesh()->GetGeometry())->GetUpdateCount();
}

bytes_t Written(null_object_c& _item)
{
    ofs_file_c out;
    _item.Write(out);
    return Contents(out);
}

// Takes ownership of the trail that was read and passes on null when the chunk was declined. On
// success the whole stream must have been consumed, so a reader that stops short of the chunk's
// end fails here.
std::unique_ptr<trail_c> ReadTrail(const bytes_t& _bytes, renderer_c* _renderer)
{
    stream_c stream(_bytes);
    std::unique_ptr<trail_c> trail(trail_c::Read(*stream.file, _renderer));
    if (trail)
    {
        EXPECT_TRUE(stream.file->IsAtEnd());
    }
    return trail;
}

// ---- Settings ------------------------------------------------------------------------------------

TEST(TrailTest, StartsEmptyWithoutSegments)
{
    effect_frame_c frame;
    trail_c trail("Streak", &frame.renderer);
    EXPECT_EQ(trail.GetFlags(), 0x15u);
    EXPECT_EQ(trail.GetSegments(), 0u);
    EXPECT_EQ(trail.GetSegmentSize(), 1.0f);
    EXPECT_EQ(trail.GetLifetime(), 0.0f);
    EXPECT_EQ(trail.GetMeasure(), 0.0f);
    EXPECT_EQ(trail.GetHeadIndex(), -1);
    // The lowest float stands for "no drop yet", just as head index -1 stands for an empty ribbon.
    EXPECT_EQ(trail.GetLastDropTime(), -FLT_MAX);
    EXPECT_EQ(trail.GetMesh(), nullptr);
    // Starting from 9 shows that the call writes zeros itself and doesn't leave its outputs
    // untouched.
    vector3_c a{9, 9, 9};
    vector3_c b{9, 9, 9};
    trail.GetHeadEdges(a, b);
    ExpectVectorNear(a, {0, 0, 0}, "A", 0.0f);
    ExpectVectorNear(b, {0, 0, 0}, "B", 0.0f);
    // A trail with no segments has no mesh and is never drawn.
    trail.SetPosition({0.0f, 0.0f, 10.0f});
    EXPECT_FALSE(frame.Render(trail));
    EXPECT_EQ(trail.GetMesh(), nullptr);
    // Nor has one without a renderer.
    trail_c bare("Bare", nullptr);
    bare.SetSegments(3);
    bare.Build();
    EXPECT_EQ(bare.GetMesh(), nullptr);
}

TEST(TrailTest, SettersKeepTheirFloors)
{
    effect_frame_c frame;
    trail_c trail("Streak", &frame.renderer);
    // Lifetime and measure share a floor just above zero. The NaN row matters because every
    // comparison with NaN is false: a floor written as "if the value is below the floor" would let
    // it through. The 0 that a new trail reports can't be set again afterwards.
    struct
    {
        float value;
        float floored;
    } const floors[] = {{2.0f, 2.0f},
                        {0.0f, FLT_EPSILON},
                        {-1.0f, FLT_EPSILON},
                        {FLT_EPSILON, FLT_EPSILON},
                        {NAN, FLT_EPSILON}};
    for (const auto& test : floors)
    {
        trail.SetLifetime(test.value);
        trail.SetMeasure(test.value);
        EXPECT_EQ(trail.GetLifetime(), test.floored) << test.value;
        EXPECT_EQ(trail.GetMeasure(), test.floored) << test.value;
    }
    // The segment size may be exactly 0, unlike the lifetime and the measure.
    trail.SetSegmentSize(-2.0f);
    EXPECT_EQ(trail.GetSegmentSize(), 0.0f);
    trail.SetSegmentSize(3.0f);
    EXPECT_EQ(trail.GetSegmentSize(), 3.0f);
    // Too large a count is capped here without an error, whereas the chunk reader throws for one.
    trail.SetSegments(0xFFFFFFFFu);
    EXPECT_EQ(trail.GetSegments(), trail_c::max_segments);
}

TEST(TrailKeywordTest, KeywordsSetTheSettingsAndMissingValuesThrow)
{
    // Each row runs on a new trail, so its check sees one line applied to the defaults. The second
    // row also shows that case is ignored, and that a negative count becomes 0 and does not wrap
    // to a huge unsigned value, which would end at the cap.
    struct
    {
        const char* line;
        std::function<void(const trail_c&)> check;
    } const tests[] = {
        {"Segments 4", [](const trail_c& _t) { EXPECT_EQ(_t.GetSegments(), 4u); }},
        {"segments -2", [](const trail_c& _t) { EXPECT_EQ(_t.GetSegments(), 0u); }},
        {"Additive 1", [](const trail_c& _t) { EXPECT_EQ(_t.GetFlags() & 0x1000u, 0x1000u); }},
        {"SegmentSize 2.5", [](const trail_c& _t) { EXPECT_EQ(_t.GetSegmentSize(), 2.5f); }},
        {"SegmentSize -1", [](const trail_c& _t) { EXPECT_EQ(_t.GetSegmentSize(), 0.0f); }},
        {"Lifetime 0", [](const trail_c& _t) { EXPECT_EQ(_t.GetLifetime(), FLT_EPSILON); }},
        {"Lifetime 1.5", [](const trail_c& _t) { EXPECT_EQ(_t.GetLifetime(), 1.5f); }},
        {"Measure 0.25", [](const trail_c& _t) { EXPECT_EQ(_t.GetMeasure(), 0.25f); }},
        {"ShadowCasting 1", [](const trail_c& _t) { EXPECT_EQ(_t.GetFlags() & ITEM_SHADOW_CASTING, 64u); }},
        {"Map a.bmp",
         [](const trail_c& _t)
         {
             // The assertion leaves just this lambda, which is enough to keep the lines after it
             // from going through a null map.
             ASSERT_NE(dynamic_cast<still_map_c*>(_t.GetMap()), nullptr);
             EXPECT_FALSE(_t.GetMap()->GetWrap());
             EXPECT_TRUE(_t.GetMap()->GetTexture(0)->GetDefinition().IsMipmapping());
             EXPECT_FALSE(_t.GetMap()->GetTexture(0)->GetDefinition().IsHighQuality());
         }},
        {"Map a.bmp MIP=0 HIGH_QUALITY=1",
         [](const trail_c& _t)
         {
             // Both options are the reverse of what a plain Map line gives, so this row fails if
             // either one is ignored.
             ASSERT_NE(_t.GetMap(), nullptr);
             EXPECT_FALSE(_t.GetMap()->GetTexture(0)->GetDefinition().IsMipmapping());
             EXPECT_TRUE(_t.GetMap()->GetTexture(0)->GetDefinition().IsHighQuality());
         }},
    };
    effect_frame_c frame;
    for (const auto& test : tests)
    {
        trail_c trail("Streak", &frame.renderer);
        EXPECT_TRUE(trail.ReadParameters(script_record_c(test.line))) << test.line;
        SCOPED_TRACE(test.line);
        test.check(trail);
    }

    trail_c trail("Streak", &frame.renderer);
    // One trail takes all the failing lines, so the checks after the loop prove that none of them
    // changed a setting before throwing.
    for (const char* line : {"Segments", "Map", "Additive", "SegmentSize", "Lifetime", "Measure"})
        EXPECT_THROW(trail.ReadParameters(script_record_c(line)), command_error_c) << line;
    EXPECT_EQ(trail.GetFlags(), 0x15u);
    EXPECT_EQ(trail.GetSegments(), 0u);
    EXPECT_EQ(trail.GetLifetime(), 0.0f);
    // An unknown keyword is reported by returning false, not by throwing; only a known keyword
    // with a bad value throws.
    EXPECT_FALSE(trail.ReadParameters(script_record_c("Particles 3")));
    EXPECT_THROW(trail.ReadParameters(script_record_c("Map missing.bmp")), file_error_c);
    // The failed load leaves no half-made map behind.
    EXPECT_EQ(trail.GetMap(), nullptr);
}

TEST(TrailTest, TheSameSegmentCountKeepsTheMesh)
{
    effect_frame_c frame;
    auto trail = Trail(frame, {"Segments 3"});
    trail->Build();
    const mesh_c* mesh = trail->GetMesh();
    ASSERT_NE(mesh, nullptr);
    const geometry_def_c& definition = mesh->GetDefinition();
    EXPECT_STREQ(definition.name.c_str(), "Streak");
    EXPECT_TRUE(definition.format == vertex_format_c(true, 0, 0, true, false, 1));
    EXPECT_TRUE(definition.dynamic);
    EXPECT_TRUE(definition.procedural);
    ASSERT_EQ(definition.primitiveSets.size(), 1u);
    EXPECT_EQ(definition.primitiveSets[0]->GetIndices(), nullptr);
    // Three segments need four cross-sections of two vertices each: 2 * (3 + 1) = 8.
    EXPECT_EQ(InUse(*trail), 8u);

    // Repeating the current count must not mark the mesh dirty. If it did, the next build would
    // replace the mesh and the pointer comparison below would fail.
    Configure(*trail, {"Segments 3"});
    EXPECT_EQ(trail->GetFlags() & TRAIL_MESH_DIRTY, 0u);
    trail->Build();
    EXPECT_EQ(trail->GetMesh(), mesh);
    // A count of 0 is a real change: the build then drops the old mesh and makes no new one.
    Configure(*trail, {"Segments 0"});
    trail->Build();
    EXPECT_EQ(trail->GetMesh(), nullptr);
}

// ---- Head edges and drops ------------------------------------------------------------------------

TEST(TrailDropTest, HeadEdgesLieAcrossTheMotionOnScreenCentredOnTheItem)
{
    // The cases cover motion along x, diagonal motion, a camera rolled by a quarter turn, and a
    // tilted camera with motion in depth. For the last one, only the centring and the right angle
    // to the view axis are checked.
    struct
    {
        vector3_c camera_rotation;
        vector3_c from;
        vector3_c to;
    } const tests[] = {
        {{0, 0, 0}, {0, 0, 10}, {3, 0, 10}},
        {{0, 0, 0}, {0, 0, 10}, {-1, 2, 10}},
        {{0, 0, 1.5707964f}, {0, 0, 10}, {3, 0, 10}},
        {{0.3f, 0, 0.7f}, {3, 0.5f, 10}, {3.8f, -0.4f, 10.6f}},
    };
    for (const auto& test : tests)
    {
        effect_frame_c frame;
        frame.camera.SetRotation(test.camera_rotation);
        frame.Update();
        // A measure of 100 is far beyond any of these moves, so nothing is dropped and the head
        // edges are tested on their own.
        auto trail = Trail(frame, {"Segments 2", "SegmentSize 2", "Measure 100", "Lifetime 10"});
        trail->SetPosition(test.from);
        // The first render fixes the position that the motion is measured from. Without it the
        // second render would have no direction to lay the edges across.
        ASSERT_TRUE(frame.Render(*trail));
        trail->SetPosition(test.to);
        ASSERT_TRUE(frame.Render(*trail));
        vector3_c a;
        vector3_c b;
        trail->GetHeadEdges(a, b);
        ExpectVectorNear({(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f}, test.to, "centre");
        const vector3_c across{a.x - b.x, a.y - b.y, a.z - b.z};
        const vector3_c motion{test.to.x - test.from.x, test.to.y - test.from.y, test.to.z - test.from.z};
        // Row 2 of the camera rotation is its view axis. The edges have to lie at right angles to
        // it to face the screen.
        const matrix3x3_c& eye = frame.camera.GetRotation();
        const vector3_c forward{eye[2][0], eye[2][1], eye[2][2]};
        auto dot = [](const vector3_c& _p, const vector3_c& _q)
        { return _p.x * _q.x + _p.y * _q.y + _p.z * _q.z; };
        EXPECT_NEAR(dot(across, forward), 0.0f, 1e-5f);
        // The exact width and the right angle to the motion are checked only when the motion has
        // no part along the view axis.
        if (test.to.z == test.from.z && test.camera_rotation.x == 0.0f)
        {
            // Motion in the screen plane: exactly one segment size apart, across the motion.
            EXPECT_NEAR(std::sqrt(dot(across, across)), 2.0f, 1e-5f);
            EXPECT_NEAR(dot(across, motion), 0.0f, 1e-5f);
        }
    }

    // Motion along the view axis has no side on screen: both edges fall on the item.
    effect_frame_c frame;
    // The motion from z = 10 to z = 12 runs straight away from the camera, so it has no sideways
    // direction. The edges must collapse onto the item and not turn into NaN from normalising a
    // zero vector.
    auto trail = Trail(frame, {"Segments 2"});
    frame.Render(*trail);
    trail->SetPosition({0.0f, 0.0f, 12.0f});
    frame.Render(*trail);
    vector3_c a;
    vector3_c b;
    trail->GetHeadEdges(a, b);
    ExpectVectorNear(a, {0, 0, 12}, "A");
    ExpectVectorNear(b, {0, 0, 12}, "B");
}

TEST(TrailDropTest, CrossSectionsAreDroppedEachMeasureOfMotion)
{
    effect_frame_c frame;
    auto trail = Trail(frame, {"Segments 3", "Lifetime 10", "Measure 1", "SegmentSize 2"});
    // The first render only records the item's position as the drop position. The distance to the
    // next drop is counted from there, so no cross-section appears yet.
    ASSERT_TRUE(MoveTo(frame, *trail, 0.0f, 0.0f));
    EXPECT_EQ(trail->GetHeadIndex(), -1);
    // Standing still, then moving less than the measure, drops nothing.
    ASSERT_TRUE(MoveTo(frame, *trail, 1.0f, 0.0f));
    // The item is 0.5 from the drop position at x = 0, under the measure of 1. The drop position
    // stays at 0, so short moves add up: the next step, to 1.5, is 1.5 away and drops.
    ASSERT_TRUE(MoveTo(frame, *trail, 2.0f, 0.5f));
    EXPECT_EQ(trail->GetHeadIndex(), -1);
    EXPECT_EQ(UpdateCount(*trail), 0u);
    ExpectVectorNear(trail->GetDropPosition(), {0, 0, 10}, "drop position", 0.0f);

    // The first drop starts the ribbon with a tail and a head at the item.
    ASSERT_TRUE(MoveTo(frame, *trail, 3.0f, 1.5f));
    // A first drop makes two cross-sections at once, because a ribbon piece needs two ends. They
    // coincide until the next drop; the tail has join weight 0 as nothing comes before it.
    EXPECT_EQ(trail->GetHeadIndex(), 1);
    EXPECT_EQ(InUse(*trail), 4u);
    EXPECT_EQ(UpdateCount(*trail), 1u);
    EXPECT_EQ(trail->GetLastDropTime(), 3.0f);
    ExpectSection(*trail, 0, 1.5f, 3.0f, false, 0.0f, 0.0f);
    ExpectSection(*trail, 1, 1.5f, 3.0f, true, 1.0f, 1.0f);

    // The next moves the old head to where the item is now and puts a new head there.
    ASSERT_TRUE(MoveTo(frame, *trail, 4.0f, 3.0f));
    EXPECT_EQ(trail->GetHeadIndex(), 2);
    EXPECT_EQ(InUse(*trail), 6u);
    ExpectSection(*trail, 0, 1.5f, 3.0f, false, 0.0f, 0.0f);
    // The old head keeps its drop time of 3 though it has moved to x = 3, and loses its head
    // marker. The new head at the same place carries the time 4.
    ExpectSection(*trail, 1, 3.0f, 3.0f, false, 1.0f, 1.0f);
    ExpectSection(*trail, 2, 3.0f, 4.0f, true, 1.0f, 0.0f);

    // Between drops the head edges follow the item; the ribbon waits for the measure.
    ASSERT_TRUE(MoveTo(frame, *trail, 4.5f, 3.5f));
    EXPECT_EQ(trail->GetHeadIndex(), 2);
    vector3_c a;
    vector3_c b;
    trail->GetHeadEdges(a, b);
    ExpectVectorNear(a, {3.5f, -1.0f, 10.0f}, "A");
    ExpectVectorNear(b, {3.5f, 1.0f, 10.0f}, "B");
}

TEST(TrailDropTest, AFullRibbonIsPushedAlongAndLosesItsJoin)
{
    effect_frame_c frame;
    auto trail = Trail(frame, {"Segments 3", "Lifetime 10", "Measure 1", "SegmentSize 2"});
    // Positions run 0, 1.5, 3 and 4.5. The first only sets the drop position, the second starts
    // the ribbon with heads 0 and 1, and the other two add one each, which brings the head to 3,
    // the last index that three segments allow.
    for (float t : {0.0f, 1.0f, 2.0f, 3.0f})
        ASSERT_TRUE(MoveTo(frame, *trail, t, t * 1.5f));
    EXPECT_EQ(trail->GetHeadIndex(), 3);
    EXPECT_EQ(InUse(*trail), 8u);

    // Nothing has expired: the oldest cross-section goes and the new first one is not joined.
    ASSERT_TRUE(MoveTo(frame, *trail, 4.0f, 6.0f));
    EXPECT_EQ(trail->GetHeadIndex(), 3);
    EXPECT_EQ(InUse(*trail), 8u);
    // Former cross-section 1 is now first. It keeps its position, time and texture coordinate, but
    // its join weight goes from 1 to 0 because the one it was joined to has gone.
    ExpectSection(*trail, 0, 3.0f, 1.0f, false, 0.0f, 1.0f);
    ExpectSection(*trail, 1, 4.5f, 2.0f, false, 1.0f, 0.0f);
    ExpectSection(*trail, 2, 6.0f, 3.0f, false, 1.0f, 1.0f);
    ExpectSection(*trail, 3, 6.0f, 4.0f, true, 1.0f, 1.0f);
}

TEST(TrailDropTest, AFullRibbonDropsItsExpiredTail)
{
    effect_frame_c frame;
    auto trail = Trail(frame, {"Segments 3", "Lifetime 2.5", "Measure 1", "SegmentSize 2"});
    for (float t : {0.0f, 1.0f, 2.0f, 3.0f})
        ASSERT_TRUE(MoveTo(frame, *trail, t, t * 1.5f));
    EXPECT_EQ(trail->GetHeadIndex(), 3);

    // Cross-sections 0 and 1 (dropped at 1) have lived their 2.5 seconds at 4; 2 (dropped at 2)
    // has not.
    ASSERT_TRUE(MoveTo(frame, *trail, 4.0f, 6.0f));
    // At time 4 the ages are 3, 3 and 2 against a lifetime of 2.5. Two cross-sections go, the
    // remaining two move down to 0 and 1, and the new head takes index 2, so the ribbon is no
    // longer full.
    EXPECT_EQ(trail->GetHeadIndex(), 2);
    EXPECT_EQ(InUse(*trail), 6u);
    // Unlike the push in a full ribbon with nothing expired, dropping an expired tail leaves the
    // join weight of the new first cross-section at 1.
    ExpectSection(*trail, 0, 4.5f, 2.0f, false, 1.0f, 0.0f);
    ExpectSection(*trail, 1, 6.0f, 3.0f, false, 1.0f, 1.0f);
    ExpectSection(*trail, 2, 6.0f, 4.0f, true, 1.0f, 0.0f);
}

TEST(TrailDropTest, AfterALifetimeWithoutDropsTheRibbonStartsAgain)
{
    effect_frame_c frame;
    auto trail = Trail(frame, {"Segments 4", "Lifetime 2", "Measure 1", "SegmentSize 2"});
    for (float t : {0.0f, 1.0f, 2.0f})
        ASSERT_TRUE(MoveTo(frame, *trail, t, t * 1.5f));
    EXPECT_EQ(trail->GetHeadIndex(), 2);
    // Standing still past the lifetime empties the ribbon at the next update.
    ASSERT_TRUE(MoveTo(frame, *trail, 4.0f, 3.0f));
    EXPECT_EQ(trail->GetHeadIndex(), -1);
    ASSERT_TRUE(MoveTo(frame, *trail, 5.0f, 4.5f));
    EXPECT_EQ(trail->GetHeadIndex(), 1);
    EXPECT_EQ(InUse(*trail), 4u);
    ExpectSection(*trail, 0, 4.5f, 5.0f, false, 0.0f, 0.0f);
    ExpectSection(*trail, 1, 4.5f, 5.0f, true, 1.0f, 1.0f);
}

TEST(TrailDropTest, OutOfViewNothingIsDroppedAndTheRibbonStartsAgainWhenSeen)
{
    effect_frame_c frame;
    // The lifetime is much shorter than the time spent out of view, so the old ribbon has expired
    // by the time the trail is seen again.
    auto trail = Trail(frame, {"Segments 4", "Lifetime 0.05", "Measure 0.1", "SegmentSize 1"});
    ASSERT_TRUE(MoveTo(frame, *trail, 1.0f, 0.0f));
    ASSERT_TRUE(MoveTo(frame, *trail, 1.2f, 0.5f));
    EXPECT_EQ(trail->GetHeadIndex(), 1);
    EXPECT_EQ(UpdateCount(*trail), 1u);

    // Behind the camera it drops nothing, however it moves.
    for (float t : {2.0f, 3.0f, 4.0f})
    {
        trail->Animate(t);
        trail->SetPosition({t, 0.0f, -50.0f});
        EXPECT_FALSE(frame.Render(*trail)) << t;
    }
    // Neither expiry nor motion touches the ribbon while the trail is out of view. Its old head
    // index of 1 is still there, although the lifetime has long passed.
    EXPECT_EQ(UpdateCount(*trail), 1u);
    EXPECT_EQ(trail->GetHeadIndex(), 1);

    ASSERT_TRUE(MoveTo(frame, *trail, 5.0f, 0.0f));
    // The index is 1 as before, but this is a new ribbon: its first cross-section is stamped 5 and
    // has join weight 0. Without the two checks below, the old ribbon could pass for it.
    EXPECT_EQ(trail->GetHeadIndex(), 1);
    EXPECT_EQ(Section(*trail, 0).stamp_a.x, 5.0f);
    EXPECT_EQ(Section(*trail, 0).stamp_a.z, 0.0f);
}

TEST(TrailDropTest, ARewindKeepsTheClockAndTakesTheItemsPositionAfresh)
{
    effect_frame_c frame;
    auto trail = Trail(frame, {"Segments 4", "Lifetime 10", "Measure 1"});
    ASSERT_TRUE(MoveTo(frame, *trail, 4.0f, 0.0f));
    ASSERT_TRUE(MoveTo(frame, *trail, 5.0f, 2.0f));
    EXPECT_EQ(trail->GetHeadIndex(), 1);

    // Going back from 5 to 1 must not turn the trail's own clock back, as the stamps in the ribbon
    // are measured against it. The rewind resets the last drop time instead.
    trail->Animate(1.0f);
    EXPECT_EQ(trail->GetTrailTime(), 5.0f);
    EXPECT_EQ(trail->GetLastDropTime(), -FLT_MAX);
    // Far from the last drop, yet nothing is dropped: the drop position is the item's own now.
    ASSERT_TRUE(MoveTo(frame, *trail, 2.0f, -3.0f));
    // The clock advances by the step since the rewind, 2 - 1 = 1, from the 5 it had kept.
    EXPECT_EQ(trail->GetTrailTime(), 6.0f);
    EXPECT_EQ(trail->GetHeadIndex(), -1);
    ExpectVectorNear(trail->GetDropPosition(), {-3, 0, 10}, "drop position", 0.0f);
}

// ---- Frame ---------------------------------------------------------------------------------------

TEST(TrailRenderTest, AVisibleTrailIsListedAsTranslucentAndDrawsThroughItsSlot)
{
    effect_frame_c frame;
    auto trail = Trail(frame, {"Segments 2", "Lifetime 2", "SegmentSize 3", "Measure 1"});
    ASSERT_TRUE(MoveTo(frame, *trail, 0.0f, 0.0f));
    ASSERT_TRUE(MoveTo(frame, *trail, 0.5f, 2.0f));
    // The item covered 2 units in 0.5 seconds, which gives 4 per second.
    EXPECT_FLOAT_EQ(trail->GetMaximumSpeed(), 4.0f);
    EXPECT_TRUE(frame.opaque.empty());
    ASSERT_EQ(frame.translucent.size(), 1u);
    EXPECT_EQ(frame.translucent[0], trail.get());
    ExpectMatrixNear(trail->GetBoxMatrix(), Product(Translation({2, 0, 10}), frame.camera.GetViewMatrix()),
                     "box matrix");
    // Maximum speed x lifetime + half the width.
    box_extent_c box;
    // Here that is 4 * 2 + 3 / 2 = 9.5 on each axis. The box is a cube around the item, as the
    // ribbon may trail off in any direction.
    trail->GetBoundingBox(box);
    ExpectVectorNear(box.maximum, {9.5f, 9.5f, 9.5f}, "maximum");
    ExpectVectorNear(box.minimum, {-9.5f, -9.5f, -9.5f}, "minimum");

    // Forgets the calls made while rendering, so the two draws below are the only ones counted.
    frame.renderer.ClearCalls();
    trail->Draw(true);
    trail->DrawBoundingBox();
    const std::vector<std::string> calls = frame.DrawCalls();
    ASSERT_EQ(calls.size(), 2u);
    // The box reaches the near plane: drawn with clipping.
    EXPECT_EQ(calls[0], "DrawTrail(object, 0.5, true)");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The matrix after the bracket is left out of the comparison.
    EXPECT_EQ(
        calls[1].rfind("DrawBoundingBox((-9.5, -9.5, -9.5), (9.5, 9.5, 9.5), (0.5, 0.75, 0.75), 0.75, [", 0),
        0u)
        << calls[1];

    // Hidden or wholly transparent trails are not listed.
    EXPECT_FALSE(frame.Render(*trail, 1.0f));
    trail->RemoveFlags(ITEM_DRAWN);
    EXPECT_FALSE(frame.Render(*trail));
}

// ---- Chunk ---------------------------------------------------------------------------------------

TEST(TrailChunkTest, ReadsBackWhatItWrote)
{
    effect_frame_c frame;
    auto trail =
        Trail(frame, {"Segments 6", "SegmentSize 2", "Lifetime 3", "Measure 0.5", "Additive 1", "Map b.bmp"});
    const bytes_t bytes = Written(*trail);
    auto read = ReadTrail(bytes, &frame.renderer);
    ASSERT_NE(read, nullptr);
    // Writing the copy again and comparing the bytes covers fields that have no getter check
    // below. Hex text makes a mismatch readable.
    EXPECT_EQ(Hex(Written(*read)), Hex(bytes));
    EXPECT_STREQ(read->GetName().c_str(), "Streak");
    EXPECT_EQ(read->GetFlags(), trail->GetFlags());
    EXPECT_EQ(read->GetSegments(), 6u);
    EXPECT_EQ(read->GetSegmentSize(), 2.0f);
    EXPECT_EQ(read->GetLifetime(), 3.0f);
    EXPECT_EQ(read->GetMeasure(), 0.5f);
    ASSERT_NE(read->GetMap(), nullptr);
    // Reading the map again yields the same texture object, not a second load of the file.
    EXPECT_EQ(read->GetMap()->GetTexture(0), trail->GetMap()->GetTexture(0));
    // The mesh itself isn't stored, so the trail must come back marked for building. Its build
    // then gives 2 * (6 + 1) = 14 vertices.
    EXPECT_EQ(read->GetFlags() & TRAIL_MESH_DIRTY, TRAIL_MESH_DIRTY);
    read->Build();
    EXPECT_EQ(InUse(*read), 14u);
}

TEST(TrailChunkTest, WritesTheItemBodyTheSettingsAndTheMap)
{
    effect_frame_c frame;
    trail_c trail("Tr", &frame.renderer);
    Configure(trail, {"Segments 6", "SegmentSize 2", "Lifetime 3", "Measure 0.5"});
    layout_c body;
    // The settings follow the item body in a fixed order: segments, segment size, lifetime,
    // measure. The flags include the bit left set by changing the segment count, as no build has
    // run since.
    AppendItemBody(body, "Tr", 0x15 | 0x10000).U32(6).F32(2).F32(3).F32(0.5f);
    EXPECT_EQ(Hex(Written(trail)), Hex(ChunkLayout("TRAL", 5, body.bytes)));

    Configure(trail, {"Map a.bmp"});
    const bytes_t map = MapBytes(*trail.GetMap());
    // The map is an optional tagged part after the settings, with its own length. The same body is
    // extended, which shows that adding a map changes nothing ahead of it.
    body.Text("colr").U32(static_cast<std::uint32_t>(map.size())).Append(map);
    EXPECT_EQ(Hex(Written(trail)), Hex(ChunkLayout("TRAL", 5, body.bytes)));
}

TEST(TrailChunkTest, OtherChunksVersionsAndCutsAreHandled)
{
    effect_frame_c frame;
    auto trail = Trail(frame, {"Segments 2", "Map a.bmp"});
    const bytes_t bytes = Written(*trail);
    auto read = [&frame](ifs_file_c& _file) { return trail_c::Read(_file, &frame.renderer); };
    ExpectLeftUnread(ChunkLayout("EMIT", 5, {}), read);
    bytes_t other_version = bytes;
    // The version word follows the four-byte tag, so index 4 is its low byte and 5 becomes 6.
    other_version[4] = 6;
    ExpectLeftUnread(other_version, read);
    ExpectCutsFail(bytes, read);

    layout_c body;
    // One above the limit must be refused with an error when it comes from a file, before a ribbon
    // of that size is made.
    AppendItemBody(body, "Tr", 0x15).U32(trail_c::max_segments + 1).F32(1).F32(1).F32(1);
    stream_c huge(ChunkLayout("TRAL", 5, body.bytes));
    EXPECT_THROW(trail_c::Read(*huge.file, &frame.renderer), file_error_c);

    layout_c fine;
    // An unknown tagged part after the settings is passed over: the trail still loads, without a
    // map, and the stream is read to its end.
    AppendItemBody(fine, "Tr", 0x15).U32(1).F32(1).F32(1).F32(1).Text("junk").U32(0);
    auto plain = ReadTrail(ChunkLayout("TRAL", 5, fine.bytes), &frame.renderer);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetMap(), nullptr);

    stream_c stream(bytes);
    // The general object reader must recognise the trail's tag and hand back the right type.
    std::unique_ptr<null_object_c> object(ReadEngineObject(*stream.file, &frame.renderer, false));
    EXPECT_NE(dynamic_cast<trail_c*>(object.get()), nullptr);
}

// ---- Copies --------------------------------------------------------------------------------------

TEST(TrailCopyTest, ACloneOwnsItsRibbonAndMap)
{
    effect_frame_c frame;
    auto trail = Trail(frame, {"Segments 3", "Lifetime 10", "Measure 1", "SegmentSize 2", "Map a.bmp"});
    ASSERT_TRUE(MoveTo(frame, *trail, 0.0f, 0.0f));
    ASSERT_TRUE(MoveTo(frame, *trail, 1.0f, 1.5f));
    std::unique_ptr<trail_c> copy(trail->Clone());
    EXPECT_NE(copy->GetMesh(), trail->GetMesh());
    EXPECT_NE(copy->GetRibbon(), trail->GetRibbon());
    EXPECT_NE(copy->GetMap(), trail->GetMap());
    // The copy takes over the ribbon's contents and its head, not just the settings.
    EXPECT_EQ(copy->GetHeadIndex(), 1);
    ExpectSection(*copy, 1, 1.5f, 1.0f, true, 1.0f, 1.0f);

    // The copy continues from the same drop: x = 3 is 1.5 from it, so the ribbon grows to head 2
    // and does not start afresh. The original must not follow.
    ASSERT_TRUE(MoveTo(frame, *copy, 2.0f, 3.0f));
    EXPECT_EQ(copy->GetHeadIndex(), 2);
    EXPECT_EQ(trail->GetHeadIndex(), 1);
    EXPECT_EQ(InUse(*trail), 4u);
    ExpectSection(*trail, 1, 1.5f, 1.0f, true, 1.0f, 1.0f);

    trail->PrepareMaps();
    EXPECT_EQ(static_cast<const recording_texture_c*>(trail->GetMap()->GetTexture(0))->GetAssignCount(), 1u);
}

} // namespace
