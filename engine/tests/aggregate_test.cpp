/*
 * Tests the aggregate, a group item that owns child items, lights and cameras. A stub item with a
 * fixed box records what the aggregate passes down, and an entity that is in no aggregate supplies
 * links that must be dropped. The tests cover reference codes, the parents-first order,
 * transforms, rendering, boxes, rays, removal and copying. The chunk tests build expected bytes by
 * hand and read them back from memory. Links only mark the aggregate as out of date, so tests that
 * look at the entity order call RefreshEntities first.
 */
#include "engine/aggregate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/chunk.h"
#include "engine/engine_object.h"
#include "engine/light.h"
#include "engine/tests/engine_test_support.h"
#include "tools/testing/recording_renderer.h"

namespace
{

const float kPi = 3.14159265358979f;

// An item with a fixed box in its own space that records what its aggregate hands down to it.
class box_item_c : public null_object_c
{
public:
    // Drawn and ray-testable from the start, so a test has to switch off only what it wants to see
    // ignored.
    box_item_c(const char* _name, const vector3_c& _min, const vector3_c& _max) : null_object_c(_name)
    {
        extent = {_min, _max};
        AddFlags(ITEM_DRAWN | ITEM_RAY_TESTABLE);
    }
    // The copy constructor carries the counters over too, so a clone starts with the counts of its
    // source.
    null_object_c* Clone() const override { return new box_item_c(*this); }
    void GetBoundingBox(box_extent_c& _box) override { _box = extent; }
    void PrepareMaps() override { ++prepare_calls; }

    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent, scene_c*,
                camera_c*, float _parent_transparency, std::uint32_t _parent_clip_code, int _depth) override
    {
        // Counted before the checks below, so a call counts even when the item then declines to be
        // drawn.
        ++render_calls;
        parent_clip_code = _parent_clip_code;
        depth = _depth;
        // The parent's value is stored first because GetEffectiveTransparency combines it with the
        // item's own. At 1 or above nothing is listed; anything above 0 goes to the translucent
        // list.
        SetTransparency(_parent_transparency);
        if (!(GetFlags() & ITEM_DRAWN) || GetEffectiveTransparency() >= 1.0f)
            return false;
        (GetEffectiveTransparency() > 0.0f ? _translucent : _opaque).push_back(this);
        return true;
    }

    bool CollectShadowCasters(std::vector<null_object_c*>& _casters, camera_c*) override
    {
        if (!(GetFlags() & ITEM_SHADOW_CASTING))
            return false;
        _casters.push_back(this);
        return true;
    }

    // Hits its box in world space; the distance is in units of the world ray's direction.
    bool RayTest(float& _distance, vector3_c& _hit, const ray_c& _ray, std::uint32_t, std::uint32_t,
                 float _max_distance) override
    {
        ++ray_calls;
        // Keeps the distance as it came in, before a hit overwrites it, so a test can see what the
        // aggregate passed.
        received_distance = _distance;
        if (!(GetFlags() & ITEM_RAY_TESTABLE))
            return false;
        const matrix4x3_c& m = GetWorldToLocal();
        ray_c local;
        MulVector3Matrix4x3(local.origin, _ray.origin, m);
        const vector3_c& d = _ray.direction;
        // Only the 3x3 part applies to a direction. It is not normalised afterwards, so t means
        // the same along the local and the world ray and can be returned as it is.
        local.direction = {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0],
                           d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                           d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
        // FLT_MAX from the box stands for a miss. A hit beyond the maximum distance is refused
        // too, and in both cases the outputs keep their values.
        const float t = bound_box_c(extent.minimum, extent.maximum).RayTest(local);
        if (t >= FLT_MAX || t > _max_distance)
            return false;
        _distance = t;
        _hit = {_ray.origin.x + t * d.x, _ray.origin.y + t * d.y, _ray.origin.z + t * d.z};
        return true;
    }

    box_extent_c extent;
    int render_calls = 0;
    int ray_calls = 0;
    int prepare_calls = 0;
    int depth = -1;
    // This and the depth of -1 are values no test passes down, so an item that was never rendered
    // can be told apart.
    std::uint32_t parent_clip_code = 0xFFFF;
    float received_distance = 0.0f;
};

// An entity that belongs to no aggregate.
class outside_entity_c : public entity_c
{
public:
    // The matrix stays the identity, since UpdateTransform does nothing.
    outside_entity_c() { matrix.SetIdentity(); }
    void UpdateTransform(entity_c*) override {}
    const matrix4x3_c& GetWorldMatrix() const override { return matrix; }
    bool GetMatrixFlag() const override { return true; }
    matrix4x3_c matrix;
};

// A camera at (0, 0, -20) looking along +z, set up for a 1024 x 768 screen.
struct view_c
{
    view_c() : camera("eye")
    {
        // Resolution and viewport are set before UpdateAspect, which takes its figures from the
        // renderer.
        renderer.SetResolution(1024, 768);
        renderer.SetViewport(0, 0, 1, 1, 1);
        camera.SetPosition({0, 0, -20});
        camera.UpdateTransform(nullptr);
        camera.UpdateAspect(renderer);
        camera.UpdateProjection(1, 1000);
    }
    recording_renderer_c renderer;
    camera_c camera;
};

// Two units long on each side and centred on the origin. The result is a raw pointer meant to be
// handed straight to AddItem, which takes ownership.
box_item_c* UnitBox(const char* _name)
{
    return new box_item_c(_name, {-1, -1, -1}, {1, 1, 1});
}

// The entity list mixes three kinds with no common name accessor, so each kind is tried in turn.
// The names come in list order, which is the hierarchy order only after a refresh.
std::vector<std::string> Names(const aggregate_c& _aggregate)
{
    std::vector<std::string> names;
    for (entity_c* entity : _aggregate.GetEntities())
    {
        if (auto* item = dynamic_cast<null_object_c*>(entity))
            names.push_back(item->GetName().c_str());
        else if (auto* light = dynamic_cast<light_c*>(entity))
            names.push_back(light->GetName().c_str());
        else if (auto* camera = dynamic_cast<camera_c*>(entity))
            names.push_back(camera->GetName().c_str());
    }
    return names;
}

std::size_t IndexOf(const aggregate_c& _aggregate, const entity_c* _entity)
{
    const auto& entities = _aggregate.GetEntities();
    // An entity that is not in the list gives the list's size, so in ExpectHierarchyOrder a link
    // leading outside fails the comparison.
    return static_cast<std::size_t>(std::find(entities.begin(), entities.end(), _entity) - entities.begin());
}

// Every remaining link leads to an entity in front of its owner.
void ExpectHierarchyOrder(const aggregate_c& _aggregate, const std::string& _what)
{
    for (entity_c* entity : _aggregate.GetEntities())
    {
        const std::size_t at = IndexOf(_aggregate, entity);
        if (entity->GetParent())
        {
            EXPECT_LT(IndexOf(_aggregate, entity->GetParent()), at) << _what;
        }
        if (entity->GetTarget())
        {
            EXPECT_LT(IndexOf(_aggregate, entity->GetTarget()), at) << _what;
        }
    }
}

// ---- Construction and reference codes ------------------------------------------------------------

TEST(AggregateTest, Construction)
{
    recording_renderer_c renderer;
    aggregate_c aggregate("group", &renderer);
    EXPECT_STREQ(aggregate.GetName().c_str(), "group");
    // 23 is 0x17, the bits 1, 2, 4 and 16; none of the out-of-date bits in 0x7000 is set on a new
    // aggregate.
    EXPECT_EQ(aggregate.GetFlags(), 23u);
    EXPECT_EQ(aggregate.GetRenderer(), &renderer);
    EXPECT_EQ(aggregate.GetLocalTime(), 0.0f);
    box_extent_c box;
    aggregate.GetBoundingBox(box);
    // With no children there is nothing to enclose, so the box is invalid rather than a point at
    // the origin.
    EXPECT_FALSE(box.IsValid());
    matrix4x3_c identity;
    identity.SetIdentity();
    EXPECT_TRUE(EqualMatrix4x3(aggregate.GetBoxMatrix(), identity));
}

// A code is a group in the top digit (1 items, 2 lights, 3 cameras) plus the position within that
// group's own list. The second light is therefore 0x20000001, however many items there are.
TEST(AggregateReferenceTest, CodesBothWays)
{
    aggregate_c aggregate("group", nullptr);
    null_object_c* items[3] = {aggregate.AddItem(new null_object_c("i0")), aggregate.AddItem(UnitBox("i1")),
                               aggregate.AddItem(new null_object_c("i2"))};
    light_c* lights[2] = {aggregate.AddNewLight("l0"), aggregate.AddNewLight("l1")};
    camera_c* cameras[2] = {aggregate.AddNewCamera("c0"), aggregate.AddNewCamera("c1")};
    struct code_case_c
    {
        const entity_c* entity;
        std::int32_t code;
    } cases[] = {
        {items[0], 0x10000000},  {items[1], 0x10000001},   {items[2], 0x10000002},   {lights[0], 0x20000000},
        {lights[1], 0x20000001}, {cameras[0], 0x30000000}, {cameras[1], 0x30000001},
    };
    for (const code_case_c& test : cases)
    {
        EXPECT_EQ(aggregate.GetReferenceCode(test.entity), test.code) << std::hex << test.code;
        EXPECT_EQ(aggregate.FindItem(test.code), test.entity) << std::hex << test.code;
    }
    outside_entity_c outside;
    EXPECT_EQ(aggregate.GetReferenceCode(&outside), -1);
    EXPECT_EQ(aggregate.GetReferenceCode(nullptr), -1);

    // Codes follow the list positions: a removal moves the later children down.
    std::unique_ptr<null_object_c> removed(aggregate.RemoveItem(items[0]));
    // i2 moves from index 2 to index 1, so a code is only good until the next removal.
    EXPECT_EQ(aggregate.GetReferenceCode(items[2]), 0x10000001);
    EXPECT_EQ(aggregate.GetReferenceCode(removed.get()), -1);
}

// FindItem reports an unknown code by throwing, with the code in decimal as the item name:
// 0x10000001 appears as 268435457. The catch block is spelled out because both the message and the
// name are checked.
TEST(AggregateReferenceTest, UnknownCodesThrow)
{
    aggregate_c aggregate("group", nullptr);
    aggregate.AddItem(new null_object_c("i0"));
    aggregate.AddNewLight("l0");
    aggregate.AddNewCamera("c0");
    struct bad_code_c
    {
        std::int32_t code;
        const char* text;
    } cases[] = {
        {0x10000001, "268435457"},  // one past the items
        {0x20000001, "536870913"},  // one past the lights
        {0x30000007, "805306375"},  // far past the cameras
        {0x1FFFFFFF, "536870911"},  // the largest index of the item group
        {0x40000000, "1073741824"}, // no such group
        {0, "0"},
        {-1, "-1"},
    };
    for (const bad_code_c& test : cases)
    {
        try
        {
            aggregate.FindItem(test.code);
            ADD_FAILURE() << test.text << " found";
        }
        catch (const list_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Could not find item!") << test.text;
            EXPECT_STREQ(error.GetItemName().c_str(), test.text);
        }
    }
}

// ---- Hierarchy order -----------------------------------------------------------------------------

TEST(AggregateOrderTest, ParentsAndTargetsComeFirst)
{
    aggregate_c aggregate("group", nullptr);
    // X parent of Y parent of Z, added as Z, Y, X.
    null_object_c* z = aggregate.AddItem(new null_object_c("Z"));
    null_object_c* y = aggregate.AddItem(new null_object_c("Y"));
    null_object_c* x = aggregate.AddItem(new null_object_c("X"));
    aggregate.SetParent(z, y);
    aggregate.SetParent(y, x);
    // SetParent only records the link; the list is sorted here. The children went in as Z, Y, X,
    // so the insertion order cannot pass by accident.
    aggregate.RefreshEntities();
    EXPECT_EQ(Names(aggregate), (std::vector<std::string>{"X", "Y", "Z"}));
    EXPECT_EQ(aggregate.GetFlags() & 0x6000u, 0u);

    // A light aims at a camera that is parented to Z: camera before light, both after Z.
    light_c* light = aggregate.AddNewLight("L");
    camera_c* camera = aggregate.AddNewCamera("C");
    aggregate.SetTarget(light, camera);
    aggregate.SetParent(camera, z);
    aggregate.RefreshEntities();
    EXPECT_EQ(Names(aggregate), (std::vector<std::string>{"X", "Y", "Z", "C", "L"}));
    ExpectHierarchyOrder(aggregate, "with a light and a camera");

    // An unrelated item keeps its place relative to the others.
    null_object_c* w = aggregate.AddItem(new null_object_c("W"));
    aggregate.SetParent(x, w);
    aggregate.RefreshEntities();
    // W was added last, but X now depends on it, so it moves to the front while the others keep
    // their order.
    EXPECT_EQ(Names(aggregate), (std::vector<std::string>{"W", "X", "Y", "Z", "C", "L"}));
}

// Covers the three kinds of bad link: to itself, out of the aggregate, and in a loop. Setting such
// a link is accepted; the refresh removes it. In a loop one link is cut and the rest stay, so
// which one goes depends on where the walk starts.
TEST(AggregateOrderTest, BadLinksAreDroppedAtTheNextRefresh)
{
    aggregate_c aggregate("group", nullptr);
    outside_entity_c outside;
    null_object_c* a = aggregate.AddItem(new null_object_c("A"));
    null_object_c* b = aggregate.AddItem(new null_object_c("B"));
    null_object_c* c = aggregate.AddItem(new null_object_c("C"));
    null_object_c* d = aggregate.AddItem(new null_object_c("D"));
    light_c* light = aggregate.AddNewLight("L");
    aggregate.SetParent(a, a);        // itself
    aggregate.SetTarget(c, &outside); // outside the aggregate
    aggregate.SetParent(c, d);        // C and D parent each other: a loop
    aggregate.SetParent(d, c);
    aggregate.SetTarget(b, light); // B aims at the light that hangs from B: a loop
    aggregate.SetParent(light, b);
    aggregate.RefreshEntities();
    // The self link and the link to the outside entity are dropped outright, as neither leads to
    // another child.
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(c->GetTarget(), nullptr);
    // The walk from B meets the light's parent link as the one that closes the loop.
    EXPECT_EQ(b->GetTarget(), light);
    EXPECT_EQ(light->GetParent(), nullptr);
    // Likewise from C: D's link back to C goes.
    EXPECT_EQ(c->GetParent(), d);
    EXPECT_EQ(d->GetParent(), nullptr);
    ExpectHierarchyOrder(aggregate, "after dropping");
    // A has no links left and stays first. B still aims at L, so L comes before it, and C still
    // hangs from D, so D comes before C.
    EXPECT_EQ(Names(aggregate), (std::vector<std::string>{"A", "L", "B", "D", "C"}));
}

// Three thousand items make both the ordering and the loop detection follow a very long chain.
TEST(AggregateOrderTest, LongChainsAndLoopsFinish)
{
    aggregate_c aggregate("group", nullptr);
    const int count = 3000;
    std::vector<null_object_c*> items;
    for (int i = 0; i < count; ++i)
        items.push_back(aggregate.AddItem(new null_object_c(std::to_string(i).c_str())));
    // Each item the parent of the one before it: the whole list reversed, and one long loop.
    for (int i = 0; i + 1 < count; ++i)
        aggregate.SetParent(items[i], items[i + 1]);
    // Closes the chain into a ring: item 2999 now hangs from item 0, so there is no item without a
    // parent to start from.
    aggregate.SetParent(items[count - 1], items[0]);
    aggregate.RefreshEntities();
    // Each comparison adds 0 or 1. Cutting one link opens the ring, so exactly one item may end up
    // without a parent.
    int dropped = 0;
    for (null_object_c* item : items)
        dropped += item->GetParent() == nullptr;
    EXPECT_EQ(dropped, 1);
    ExpectHierarchyOrder(aggregate, "long chain");
    aggregate.UpdateTransforms(nullptr);
}

// ---- Transforms ----------------------------------------------------------------------------------

TEST(AggregateTransformTest, WorldMatricesThroughAParentedHierarchy)
{
    aggregate_c aggregate("group", nullptr);
    aggregate.SetPosition({10, 0, 0});
    // The aggregate's own matrix has to be ready first, since UpdateTransforms(&aggregate) uses it
    // as the default parent.
    aggregate.UpdateTransform(nullptr);
    // Added child first, so only the ordering makes the parents' matrices ready in time.
    null_object_c* c = aggregate.AddItem(new null_object_c("C"));
    null_object_c* b = aggregate.AddItem(new null_object_c("B"));
    null_object_c* a = aggregate.AddItem(new null_object_c("A"));
    camera_c* camera = aggregate.AddNewCamera("eye");
    a->SetPosition({0, 1, 0});
    b->SetPosition({0, 0, 1});
    b->SetRotation({kPi / 2, 0, 0}); // B's x axis points along -z
    b->SetScale({2, 2, 2});
    c->SetPosition({1, 0, 0});
    camera->SetPosition({0, 3, 0});
    aggregate.SetParent(c, b);
    aggregate.SetParent(b, a);
    aggregate.SetParent(camera, c);

    aggregate.UpdateTransforms(&aggregate);
    // Here there are only translations: (10, 0, 0) plus A's (0, 1, 0) gives (10, 1, 0), and B adds
    // one along z.
    ExpectVectorNear(ApplyPoint(a->GetWorldMatrix(), {0, 0, 0}), {10, 1, 0}, "A under the aggregate");
    ExpectVectorNear(ApplyPoint(b->GetWorldMatrix(), {0, 0, 0}), {10, 1, 1}, "B under A");
    // C sits one unit along B's x axis, scaled by 2 and turned to -z.
    ExpectVectorNear(ApplyPoint(c->GetWorldMatrix(), {0, 0, 0}), {10, 1, -1}, "C under B");
    // The point (0, 1, 0) is doubled by B's scale to two units up. The quarter turn leaves the y
    // axis alone, so y goes from 1 to 3.
    ExpectVectorNear(ApplyPoint(c->GetWorldMatrix(), {0, 1, 0}), {10, 3, -1}, "C's y axis carries B's scale");
    // The camera's local offset goes through C's and B's transforms: 3 up, doubled.
    ExpectVectorNear(ApplyPoint(camera->GetWorldMatrix(), {0, 0, 0}), {10, 7, -1}, "camera under C");
    // The only scale in the chain is 2 on each axis, so the flag for a uniform scale stays true.
    EXPECT_TRUE(camera->GetMatrixFlag());

    // Without a default parent the children stand in the aggregate's own space.
    aggregate.UpdateTransforms(nullptr);
    // The same place as before less the aggregate's offset of 10 along x.
    ExpectVectorNear(ApplyPoint(c->GetWorldMatrix(), {0, 0, 0}), {0, 1, -1}, "C without the aggregate");
}

// ---- Transparency and rendering ------------------------------------------------------------------

TEST(AggregateRenderTest, TransparencyCombinesDownThreeLevels)
{
    struct transparency_case_c
    {
        float outer, middle, item;
        bool rendered;
        float middle_effective, item_effective;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, true, 0.75f, 0.875f}, {0.0f, 0.0f, 0.0f, true, 0.0f, 0.0f},
        {0.0f, 0.5f, 0.0f, true, 0.5f, 0.5f},    {0.999f, 0.0f, 0.0f, true, 0.999f, 0.999f},
        {1.0f, 0.0f, 0.0f, false, 0.0f, 0.0f}, // skipped whole: nothing below is touched
        {0.0f, 1.0f, 0.0f, false, 1.0f, 0.0f},   {0.2f, 0.5f, 1.0f, false, 0.6f, 1.0f},
    };
    // Each level combines as 1 - (1 - parent) x (1 - own). For the first row, the middle gives 1 -
    // 0.5 x 0.5 = 0.75 and the item 1 - 0.25 x 0.5 = 0.875. In the last row the middle gives 1 -
    // 0.8 x 0.5 = 0.6.
    for (const transparency_case_c& test : cases)
    {
        const std::string what =
            std::to_string(test.outer) + " " + std::to_string(test.middle) + " " + std::to_string(test.item);
        view_c view;
        aggregate_c outer("outer", &view.renderer);
        // AddItem returns the pointer it was given, so the cast goes back to the type just
        // created.
        auto* middle = static_cast<aggregate_c*>(outer.AddItem(new aggregate_c("middle", &view.renderer)));
        auto* item = static_cast<box_item_c*>(middle->AddItem(UnitBox("item")));
        outer.SetOwnTransparency(test.outer);
        middle->SetOwnTransparency(test.middle);
        item->SetOwnTransparency(test.item);
        outer.UpdateTransform(nullptr);

        std::vector<null_object_c*> opaque;
        std::vector<null_object_c*> translucent;
        EXPECT_EQ(outer.Render(opaque, translucent, nullptr, &view.camera, 0.0f, 0, 0), test.rendered)
            << what;
        EXPECT_FLOAT_EQ(outer.GetEffectiveTransparency(), test.outer) << what;
        EXPECT_FLOAT_EQ(middle->GetEffectiveTransparency(), test.middle_effective) << what;
        EXPECT_FLOAT_EQ(item->GetEffectiveTransparency(), test.item_effective) << what;
        // The item is asked only if both aggregates above it are below 1. An item that is itself
        // at 1 is still asked, but lists nothing.
        EXPECT_EQ(item->render_calls, test.outer < 1.0f && test.middle < 1.0f ? 1 : 0) << what;
        EXPECT_EQ(opaque.size() + translucent.size(), test.rendered ? 1u : 0u) << what;
        // Rendering started at depth 0, so the middle aggregate is at 1 and the item at 2.
        if (test.rendered)
        {
            EXPECT_EQ(item->depth, 2) << what;
        }
    }
}

TEST(AggregateRenderTest, CullingFlagsAndWhatIsPassedDown)
{
    view_c view;
    aggregate_c aggregate("group", &view.renderer);
    auto* item = static_cast<box_item_c*>(aggregate.AddItem(UnitBox("item")));
    aggregate.UpdateTransform(nullptr);
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;

    // Rendering at depth 3 must reach the child as depth 4, one more per level.
    EXPECT_TRUE(aggregate.Render(opaque, translucent, nullptr, &view.camera, 0.0f, 0, 3));
    EXPECT_EQ(item->depth, 4);
    EXPECT_EQ(item->parent_clip_code, 0u);
    ASSERT_EQ(opaque.size(), 1u);
    // The box matrix holds the camera's view: the aggregate's origin is 20 units ahead.
    ExpectVectorNear(ApplyPoint(aggregate.GetBoxMatrix(), {0, 0, 0}), {0, 0, 20}, "box matrix");

    // A parent's clip code is passed on unchanged.
    EXPECT_TRUE(aggregate.Render(opaque, translucent, nullptr, &view.camera, 0.0f, 127, 0));
    EXPECT_EQ(item->parent_clip_code, 127u);

    // Behind the camera: culled by the box, the child is not asked.
    aggregate.SetPosition({0, 0, -40});
    aggregate.UpdateTransform(nullptr);
    // Set back to zero so that the checks below count only the renders that must not reach the
    // child.
    item->render_calls = 0;
    EXPECT_FALSE(aggregate.Render(opaque, translucent, nullptr, &view.camera, 0.0f, 0, 0));
    EXPECT_EQ(item->render_calls, 0);

    // Not drawn: nothing happens.
    aggregate.SetPosition({0, 0, 0});
    aggregate.UpdateTransform(nullptr);
    aggregate.SetFlags(ITEM_DRAWN, false);
    EXPECT_FALSE(aggregate.Render(opaque, translucent, nullptr, &view.camera, 0.0f, 0, 0));
    EXPECT_EQ(item->render_calls, 0);

    // An aggregate with nothing drawable below it has an empty box and draws nothing.
    aggregate_c empty("empty", &view.renderer);
    empty.AddItem(new null_object_c("plain"));
    // A plain null object has no valid box, so there is nothing to project even though the
    // aggregate has a child.
    EXPECT_FALSE(empty.Render(opaque, translucent, nullptr, &view.camera, 0.0f, 0, 0));
}

TEST(AggregateRenderTest, ChildrenAreAnimatedAtTheLocalTime)
{
    view_c view;
    aggregate_c aggregate("group", &view.renderer);
    aggregate.SetStartTime(2.0f);
    // The local time is the time given less the start time: 5 - 2 = 3.
    EXPECT_EQ(aggregate.Animate(5.0f), 3.0f);
    EXPECT_EQ(aggregate.GetLocalTime(), 3.0f);

    // A child added now starts its animation now.
    auto* item = static_cast<box_item_c*>(aggregate.AddItem(UnitBox("mover")));
    EXPECT_EQ(item->GetStartTime(), 3.0f);
    light_c* light = aggregate.AddNewLight("lamp");
    EXPECT_EQ(light->GetStartTime(), 3.0f);
    // The first key keeps its defaults and the second is 8 at time 4, joined linearly, so the
    // value rises by 2 per unit of time.
    envelope_c slide;
    slide.keys.resize(2);
    slide.keys[1].time = 4.0f;
    slide.keys[1].value = 8.0f;
    slide.keys[1].shape = SHAPE_LINEAR;
    // The envelope is bound to the address of the item's x coordinate and writes straight into it.
    item->AddEnvelope(slide, &item->GetPosition().x);

    aggregate.Animate(8.0f); // local time 6: the item's own time is 3
    aggregate.UpdateTransform(nullptr);
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
    aggregate.Render(opaque, translucent, nullptr, &view.camera, 0.0f, 0, 0);
    // Local time 6 less the child's start time 3 leaves 3, and 3 x 2 = 6. Taking the aggregate's
    // local time directly would give the end value 8 instead.
    EXPECT_FLOAT_EQ(item->GetPosition().x, 6.0f);
    ExpectVectorNear(ApplyPoint(item->GetWorldMatrix(), {0, 0, 0}), {6, 0, 0}, "animated child");

    // Rewind: the aggregate's own envelopes and every child's.
    item->SetPosition({9, 9, 9});
    aggregate.Rewind();
    // The envelope puts x back to its value at the start, 0. No envelope drives y, so it keeps the
    // 9 set by hand.
    EXPECT_EQ(item->GetPosition().x, 0.0f);
    EXPECT_EQ(item->GetPosition().y, 9.0f);
}

TEST(AggregateRenderTest, ShadowCastersAndMaps)
{
    view_c view;
    aggregate_c aggregate("group", &view.renderer);
    auto* caster = static_cast<box_item_c*>(aggregate.AddItem(UnitBox("caster")));
    auto* other = static_cast<box_item_c*>(aggregate.AddItem(UnitBox("other")));
    caster->AddFlags(ITEM_SHADOW_CASTING);
    std::vector<null_object_c*> casters;
    // The aggregate's own flag decides first: without it, even a child that casts shadows is not
    // collected.
    EXPECT_FALSE(aggregate.CollectShadowCasters(casters, &view.camera));
    EXPECT_TRUE(casters.empty());
    aggregate.AddFlags(ITEM_SHADOW_CASTING);
    EXPECT_TRUE(aggregate.CollectShadowCasters(casters, &view.camera));
    EXPECT_EQ(casters, (std::vector<null_object_c*>{caster}));

    // Maps are prepared for both children, including the one that casts no shadow.
    aggregate.PrepareMaps();
    EXPECT_EQ(caster->prepare_calls, 1);
    EXPECT_EQ(other->prepare_calls, 1);
}

TEST(AggregateRenderTest, DrawBoundingBoxGoesToTheRenderer)
{
    view_c view;
    aggregate_c aggregate("group", &view.renderer);
    aggregate.AddItem(new box_item_c("box", {0, 0, 0}, {1, 2, 3}));
    aggregate.UpdateTransform(nullptr);
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
    // Rendering sets up the box matrix that ends the recorded arguments. The log is cleared
    // afterwards, so the one call counted comes from DrawBoundingBox.
    aggregate.Render(opaque, translucent, nullptr, &view.camera, 0.0f, 0, 0);
    view.renderer.ClearCalls();
    aggregate.DrawBoundingBox();
    ASSERT_EQ(view.renderer.CountCalls("DrawBoundingBox"), 1u);
    const std::string arguments = view.renderer.GetCalls("DrawBoundingBox")[0].arguments;
    // Finding the text at position 0 makes this a prefix test: corners, colour and alpha are
    // checked, while the digits of the matrix after the bracket are left open.
    EXPECT_EQ(arguments.rfind("(0, 0, 0), (1, 2, 3), (0.75, 0.75, 0.5), 0.75, [", 0), 0u) << arguments;

    aggregate_c unrendered("no renderer", nullptr);
    // There is nothing to compare here: the call must simply return when the aggregate has no
    // renderer.
    unrendered.DrawBoundingBox();
}

// ---- Bounding box --------------------------------------------------------------------------------

TEST(AggregateBoxTest, UnionOfTheChildrensPlacedBoxes)
{
    aggregate_c aggregate("group", nullptr);
    // The aggregate's own place does not enter its box: the box is in its own space.
    aggregate.SetPosition({100, 100, 100});
    aggregate.UpdateTransform(nullptr);

    null_object_c* cube = aggregate.AddItem(UnitBox("cube"));
    // This puts the cube at x 4..6, with y and z at -1..1.
    cube->SetPosition({5, 0, 0});
    // x 0..1, y 0..2, z 0..2 scaled by 2 and turned a quarter: (x, y, z) goes to (z, y, -x) x 2.
    null_object_c* turned = aggregate.AddItem(new box_item_c("turned", {0, 0, 0}, {1, 2, 2}));
    turned->SetScale({2, 2, 2});
    turned->SetRotation({kPi / 2, 0, 0});
    // The turned box covers x 0..4, y 0..4 and z -2..0 before the shift, and x -3..1, y 1..5 and z
    // -2..0 after it.
    turned->SetPosition({-3, 1, 0});
    // A plain null has no box and is left out.
    aggregate.AddItem(new null_object_c("plain"))->SetPosition({-50, 0, 0});
    // An item below another: its place includes the parent's.
    null_object_c* child = aggregate.AddItem(UnitBox("child"));
    aggregate.SetParent(child, cube);
    // Placed through the cube's transform the child is centred on (5, 0, 10), so it reaches up to
    // z = 11.
    child->SetPosition({0, 0, 10});

    box_extent_c box;
    aggregate.GetBoundingBox(box);
    // The union runs x from -3 (turned) to 6 (cube), y from -1 to 5 (turned) and z from -2 to 11
    // (child). If the plain null counted, x would start at -50.
    ExpectVectorNear(box.minimum, {-3, -1, -2}, "minimum");
    ExpectVectorNear(box.maximum, {6, 5, 11}, "maximum");
    // Asking for the box rebuilds it and clears the mark, so asking again without a change costs
    // no rebuild.
    EXPECT_EQ(aggregate.GetFlags() & ITEM_BOX_DIRTY, 0u);

    // Adding, removing and re-parenting mark the box out of date.
    aggregate.AddItem(new box_item_c("far", {20, 0, 0}, {21, 1, 1}));
    EXPECT_NE(aggregate.GetFlags() & ITEM_BOX_DIRTY, 0u);
    aggregate.GetBoundingBox(box);
    EXPECT_FLOAT_EQ(box.maximum.x, 21.0f);
    aggregate.SetParent(child, nullptr);
    EXPECT_NE(aggregate.GetFlags() & ITEM_BOX_DIRTY, 0u);
    aggregate.GetBoundingBox(box);
    // Without the cube the child moves to x = 0 but stays at z = 10, so the z range of the union
    // is unchanged.
    EXPECT_FLOAT_EQ(box.maximum.z, 11.0f);
    EXPECT_FLOAT_EQ(box.minimum.z, -2.0f);
    aggregate.DeleteItem(child);
    aggregate.GetBoundingBox(box);
    // With the child gone, the farthest z is 1, shared by the cube and the box called far.
    EXPECT_FLOAT_EQ(box.maximum.z, 1.0f);

    // A nested aggregate contributes its own box, placed by its transform.
    aggregate_c outer("outer", nullptr);
    auto* inner = static_cast<aggregate_c*>(outer.AddItem(new aggregate_c("inner", nullptr)));
    inner->AddItem(UnitBox("deep"));
    inner->SetPosition({0, -10, 0});
    // Only the position of the inner aggregate was set; asking the outer one for its box must
    // bring the inner matrix up to date as well.
    outer.GetBoundingBox(box);
    ExpectVectorNear(box.minimum, {-1, -11, -1}, "nested minimum");
    ExpectVectorNear(box.maximum, {1, -9, 1}, "nested maximum");
}

// ---- Ray tests -----------------------------------------------------------------------------------

TEST(AggregateRayTest, NearestChildHitWins)
{
    aggregate_c aggregate("group", nullptr);
    auto* far_box = static_cast<box_item_c*>(aggregate.AddItem(UnitBox("far")));
    auto* near_box = static_cast<box_item_c*>(aggregate.AddItem(UnitBox("near")));
    auto* aside = static_cast<box_item_c*>(aggregate.AddItem(UnitBox("aside")));
    // The nearer box was added second, so taking the first hit found would give the wrong answer.
    far_box->SetPosition({0, 0, 10});
    near_box->SetPosition({0, 0, 4});
    aside->SetPosition({10, 0, 0});
    aggregate.UpdateTransform(nullptr);

    const ray_c ray = {{0, 0, -10}, {0, 0, 1}};
    float distance = -1.0f;
    vector3_c hit = {0, 0, 0};
    ASSERT_TRUE(aggregate.RayTest(distance, hit, ray, 0, 0, 1000.0f));
    // From z = -10 to the near box's front face at z = 4 - 1 = 3 is 13 units; the far box would
    // give 19.
    EXPECT_FLOAT_EQ(distance, 13.0f);
    ExpectVectorNear(hit, {0, 0, 3}, "hit");
    EXPECT_EQ(far_box->ray_calls, 1);
    EXPECT_EQ(aside->ray_calls, 1);
    // The caller's distance was -1, so the children are tested with a distance of the aggregate's
    // own, and a miss cannot disturb the caller's value.
    EXPECT_EQ(far_box->received_distance, FLT_MAX);

    // A ray that misses the aggregate's box never reaches the children.
    const ray_c miss = {{0, 50, -10}, {0, 0, 1}};
    EXPECT_FALSE(aggregate.RayTest(distance, hit, miss, 0, 0, 1000.0f));
    EXPECT_EQ(far_box->ray_calls, 1);

    // Nor does one whose origin is farther from the box than the maximum distance.
    const ray_c distant = {{0, 0, -1000}, {0, 0, 1}};
    EXPECT_FALSE(aggregate.RayTest(distance, hit, distant, 0, 0, 500.0f));
    EXPECT_EQ(far_box->ray_calls, 1);

    // Without flag 2 the children are not touched.
    aggregate.SetFlags(ITEM_RAY_TESTABLE, false);
    // A marker value, which the checks below use to show that a failed test does not write to the
    // output.
    distance = 7.0f;
    EXPECT_FALSE(aggregate.RayTest(distance, hit, ray, 0, 0, 1000.0f));
    EXPECT_EQ(far_box->ray_calls, 1);
    EXPECT_EQ(distance, 7.0f);

    // Children that all miss leave the outputs alone.
    aggregate.SetFlags(ITEM_RAY_TESTABLE, true);
    const ray_c between = {{0, 0, -10}, {0.05f, 1.0f, 1.0f}};
    // This child stretches the aggregate's box to 100 units each way, so the ray gets past the box
    // test, yet it is not ray-testable itself. The ray climbs one unit of y per unit of z and is
    // above the three unit boxes long before it reaches them.
    aggregate.AddItem(new box_item_c("wide", {-100, -100, -100}, {100, 100, 100}))->SetEnabled(true, false);
    EXPECT_FALSE(aggregate.RayTest(distance, hit, between, 0, 0, 1000.0f));
    EXPECT_EQ(distance, 7.0f);

    // An empty aggregate is never hit.
    aggregate_c empty("empty", nullptr);
    EXPECT_FALSE(empty.RayTest(distance, hit, ray, 0, 0, 1000.0f));
}

TEST(AggregateRayTest, AStretchedAggregateIsTestedAlongTheRightLine)
{
    // Stretched ten times along x, the unit box of the child covers x -10..10 in the world. The ray
    // crosses the box's z = -1 face at the world origin's x: the local direction must come out
    // as (0.1, 0, 1), not as the transposed rotation's (10, 0, 1).
    aggregate_c aggregate("stretched", nullptr);
    // Only the aggregate is stretched; the child keeps its unit box and gets the scale through its
    // parent.
    aggregate.SetScale({10, 1, 1});
    aggregate.UpdateTransform(nullptr);
    auto* box = static_cast<box_item_c*>(aggregate.AddItem(UnitBox("box")));
    const ray_c ray = {{-20, 0, -21}, {1, 0, 1}};
    float distance = 0.0f;
    vector3_c hit = {0, 0, 0};
    ASSERT_TRUE(aggregate.RayTest(distance, hit, ray, 0, 0, 1000.0f));
    EXPECT_EQ(box->ray_calls, 1);
    // In the aggregate's space the ray starts at (-2, 0, -21), and 20 steps of (0.1, 0, 1) reach
    // (0, 0, -1), on the front face. Steps of (10, 0, 1) would end at x = 198, far outside the
    // box.
    EXPECT_FLOAT_EQ(distance, 20.0f);
    ExpectVectorNear(hit, {0, 0, -1}, "hit on the stretched box");
}

// ---- Adding and removing -------------------------------------------------------------------------

TEST(AggregateChildrenTest, RemovalClearsLinksAndHandsTheChildBack)
{
    aggregate_c aggregate("group", nullptr);
    null_object_c* base = aggregate.AddItem(new null_object_c("base"));
    null_object_c* rider = aggregate.AddItem(new null_object_c("rider"));
    light_c* light = aggregate.AddNewLight("lamp");
    camera_c* camera = aggregate.AddNewCamera("eye");
    aggregate.SetParent(rider, base);
    aggregate.SetTarget(rider, base);
    aggregate.SetTarget(light, base);
    aggregate.SetParent(camera, light);
    aggregate.SetTarget(camera, rider);
    aggregate.RefreshEntities();

    // The aggregate gives up ownership, so the caller has to hold the child. Each link that led to
    // it must be cleared first, or the other children would point at an object that may soon be
    // destroyed.
    std::unique_ptr<null_object_c> removed(aggregate.RemoveItem(base));
    ASSERT_EQ(removed.get(), base);
    EXPECT_EQ(rider->GetParent(), nullptr);
    EXPECT_EQ(rider->GetTarget(), nullptr);
    EXPECT_EQ(light->GetTarget(), nullptr);
    // This link does not lead to the removed item, so it must survive.
    EXPECT_EQ(camera->GetParent(), light);
    EXPECT_EQ(aggregate.GetItems().GetCount(), 1u);
    // The list links are cleared as well, so the child no longer refers to its former neighbours.
    EXPECT_EQ(base->previous, nullptr);
    EXPECT_EQ(base->next, nullptr);
    EXPECT_NE(aggregate.GetFlags() & 0x7000u, 0x0u);
    aggregate.RefreshEntities();
    // The rider, the light and the camera are left.
    EXPECT_EQ(aggregate.GetEntities().size(), 3u);

    std::unique_ptr<light_c> removed_light(aggregate.RemoveLight(light));
    EXPECT_EQ(removed_light.get(), light);
    // Removing the light clears only the camera's parent; its target is the rider, which is still
    // a child.
    EXPECT_EQ(camera->GetParent(), nullptr);
    EXPECT_EQ(camera->GetTarget(), rider);
    std::unique_ptr<camera_c> removed_camera(aggregate.RemoveCamera(camera));
    EXPECT_EQ(removed_camera.get(), camera);
    EXPECT_TRUE(aggregate.GetCameras().IsEmpty());
    aggregate.RefreshEntities();
    EXPECT_EQ(Names(aggregate), (std::vector<std::string>{"rider"}));
}

TEST(AggregateChildrenTest, ChildrenOfAnotherAggregateAreLeftAlone)
{
    aggregate_c first("first", nullptr);
    aggregate_c second("second", nullptr);
    null_object_c* mine = first.AddItem(new null_object_c("mine"));
    null_object_c* theirs = second.AddItem(new null_object_c("theirs"));
    // A second item behind the first: unlinking the first by mistake would change the head and the
    // count of the list.
    second.AddItem(new null_object_c("after"));
    light_c* their_light = second.AddNewLight("lamp");
    camera_c* their_camera = second.AddNewCamera("eye");

    EXPECT_EQ(first.RemoveItem(theirs), nullptr);
    EXPECT_EQ(first.RemoveLight(their_light), nullptr);
    EXPECT_EQ(first.RemoveCamera(their_camera), nullptr);
    EXPECT_EQ(first.RemoveItem(nullptr), nullptr);
    first.DeleteItem(theirs); // nothing: it is not first's to delete
    EXPECT_EQ(first.GetItems().GetHead(), mine);
    EXPECT_EQ(first.GetItems().GetCount(), 1u);
    EXPECT_EQ(second.GetItems().GetHead(), theirs);
    EXPECT_EQ(second.GetItems().GetCount(), 2u);
    // Adding null is accepted and returns null, and the count below shows that no entry was made.
    EXPECT_EQ(first.AddItem(nullptr), nullptr);
    EXPECT_EQ(first.AddCamera(nullptr), nullptr);
    EXPECT_EQ(first.AddLight(nullptr), nullptr);
    EXPECT_EQ(first.GetItems().GetCount(), 1u);
}

// ---- Copies --------------------------------------------------------------------------------------

TEST(AggregateCopyTest, ClonesChildrenAndCarriesLinksOver)
{
    recording_renderer_c renderer;
    outside_entity_c outside;
    aggregate_c source("source", &renderer);
    source.SetOwnTransparency(0.25f);
    null_object_c* base = source.AddItem(UnitBox("base"));
    null_object_c* rider = source.AddItem(UnitBox("rider"));
    null_object_c* stray = source.AddItem(new null_object_c("stray"));
    auto* inner = static_cast<aggregate_c*>(source.AddItem(new aggregate_c("inner", &renderer)));
    inner->AddItem(new null_object_c("deep"));
    light_c* light = source.AddNewLight("lamp");
    camera_c* camera = source.AddNewCamera("eye");
    base->SetPosition({4, 0, 0});
    rider->SetPosition({0, 2, 0});
    source.SetParent(rider, base);
    source.SetTarget(light, rider);
    source.SetParent(camera, light);
    source.SetTarget(camera, base);
    // Set on the entity itself and not through the aggregate, which makes it possible to have a
    // link the aggregate was never told about.
    stray->SetParent(&outside); // a link out of the aggregate: the copy drops it
    camera->SetZoom(1.25f);

    std::unique_ptr<null_object_c> clone(source.Clone());
    // Clone returns the base type, so the cast also proves that the copy is a full aggregate.
    auto* copy = dynamic_cast<aggregate_c*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName().c_str(), "source");
    EXPECT_EQ(copy->GetTransparency(), 0.25f);
    EXPECT_EQ(copy->GetRenderer(), &renderer);
    ASSERT_EQ(copy->GetItems().GetCount(), 4u);
    ASSERT_EQ(copy->GetLights().GetCount(), 1u);
    ASSERT_EQ(copy->GetCameras().GetCount(), 1u);

    // The copies stand at the same positions as their sources, so they can be fetched by index.
    null_object_c* copy_base = copy->GetItems().At(0);
    null_object_c* copy_rider = copy->GetItems().At(1);
    null_object_c* copy_stray = copy->GetItems().At(2);
    auto* copy_inner = dynamic_cast<aggregate_c*>(copy->GetItems().At(3));
    light_c* copy_light = copy->GetLights().GetHead();
    camera_c* copy_camera = copy->GetCameras().GetHead();
    EXPECT_NE(copy_base, base);
    // Each child is copied by its own Clone; copying it as a plain null object would lose the
    // derived type.
    EXPECT_NE(dynamic_cast<box_item_c*>(copy_base), nullptr);
    EXPECT_STREQ(copy_rider->GetName().c_str(), "rider");
    // Links must lead to the copies. A link that still led to the source's children would dangle
    // once the source is destroyed.
    EXPECT_EQ(copy_rider->GetParent(), copy_base);
    EXPECT_EQ(copy_light->GetTarget(), copy_rider);
    EXPECT_EQ(copy_camera->GetParent(), copy_light);
    EXPECT_EQ(copy_camera->GetTarget(), copy_base);
    EXPECT_EQ(copy_stray->GetParent(), nullptr);
    EXPECT_EQ(copy_camera->GetZoom(), 1.25f);
    ASSERT_NE(copy_inner, nullptr);
    EXPECT_NE(copy_inner, inner);
    ASSERT_EQ(copy_inner->GetItems().GetCount(), 1u);
    EXPECT_STREQ(copy_inner->GetItems().GetHead()->GetName().c_str(), "deep");

    // The copy's box is up to date and the source is untouched.
    EXPECT_EQ(copy->GetFlags() & 0x7000u, 0u);
    box_extent_c box;
    copy->GetBoundingBox(box);
    // The base covers x 3..5 and the rider, two units above it, reaches y = 3. The stray and the
    // inner aggregate hold only plain nulls and add nothing.
    ExpectVectorNear(box.minimum, {3, -1, -1}, "copy's box minimum");
    ExpectVectorNear(box.maximum, {5, 3, 1}, "copy's box maximum");
    EXPECT_EQ(rider->GetParent(), base);
    EXPECT_EQ(source.GetItems().GetCount(), 4u);
}

// ---- The "AGGR" chunk ----------------------------------------------------------------------------

bytes_t Chunk(const char* _tag, std::uint32_t _version, const bytes_t& _body)
{
    return ChunkLayout(_tag, _version, _body);
}

// A name, then the default transform record with the given start time.
layout_c& NameAndTransform(layout_c& _body, const char* _name, float _start_time)
{
    return ItemHeadLayout(_body, _name, _start_time);
}

// The layout of a plain item's body, with the flags as its last word. An aggregate's body starts
// with the same layout.
bytes_t NullBody(const char* _name, std::uint32_t _flags)
{
    layout_c body;
    NameAndTransform(body, _name, 0).F32(0).U32(_flags);
    return body.bytes;
}

// A link record has no version word: a tag, a length of 8 and two codes. The first code names the
// child that has the link, the second the child it leads to.
bytes_t Record(const char* _tag, std::int32_t _first, std::int32_t _second)
{
    layout_c record;
    record.Text(_tag).U32(8).U32(static_cast<std::uint32_t>(_first)).U32(static_cast<std::uint32_t>(_second));
    return record.bytes;
}

bytes_t Join(std::initializer_list<bytes_t> _parts)
{
    bytes_t all;
    for (const bytes_t& part : _parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The input lives only as long as this call, so the aggregate returned cannot rely on the file. A
// declined chunk gives an empty pointer.
std::unique_ptr<aggregate_c> ReadAggregate(const bytes_t& _bytes, renderer_c* _renderer = nullptr)
{
    input_images_c images;
    auto input = images.Open(_bytes);
    return std::unique_ptr<aggregate_c>(aggregate_c::Read(*input, _renderer));
}

TEST(AggregateChunkTest, SmallAggregateHasTheDocumentedBytes)
{
    // "g" holding the camera "c" (start time 0, zoom 3.2) and the plain item "n", the camera
    // parented to the item.
    aggregate_c aggregate("g", nullptr);
    camera_c* camera = aggregate.AddNewCamera("c");
    null_object_c* item = aggregate.AddItem(new null_object_c("n"));
    item->AddFlags(0x41);
    aggregate.SetParent(camera, item);
    aggregate.RefreshEntities();
    // Taken after the refresh, so the expected bytes follow whatever bits the aggregate holds when
    // it is written.
    const std::uint32_t flags = aggregate.GetFlags();

    layout_c camera_body;
    NameAndTransform(camera_body, "c", 0).F32(3.2f);
    const bytes_t body =
        Join({NullBody("g", flags), Chunk("CMRA", 1, camera_body.bytes),
              Chunk("NULL", 2, NullBody("n", 0x41)), Record("prnt", 0x30000000, 0x10000000)});
    const bytes_t expected = Chunk("AGGR", 3, body);
    ofs_file_c file;
    aggregate.Write(file);
    EXPECT_EQ(Hex(Contents(file)), Hex(expected));
    // In order: the outer head, the aggregate's own body, the camera chunk, the item chunk and the
    // link record, which is 4 + 4 + 8 = 16 bytes.
    EXPECT_EQ(expected.size(), 12u + 92u + 100u + 104u + 16u);
}

TEST(AggregateChunkTest, RoundTripKeepsChildrenAndLinks)
{
    recording_renderer_c renderer;
    aggregate_c source("scenery", &renderer);
    source.SetPosition({1, 2, 3});
    source.SetOwnTransparency(0.5f);
    source.AddFlags(ITEM_SHADOW_CASTING);
    null_object_c* base = source.AddItem(new null_object_c("base"));
    auto* inner = static_cast<aggregate_c*>(source.AddItem(new aggregate_c("inner", &renderer)));
    null_object_c* deep = inner->AddItem(new null_object_c("deep"));
    null_object_c* deeper = inner->AddItem(new null_object_c("deeper"));
    // A link inside the inner aggregate belongs to the inner chunk, and its codes count the inner
    // children only.
    inner->SetParent(deeper, deep);
    null_object_c* rider = source.AddItem(new null_object_c("rider"));
    light_c* sun = source.AddNewLight("sun");
    light_c* lamp = source.AddNewLight("lamp");
    camera_c* eye = source.AddNewCamera("eye");
    camera_c* spare = source.AddNewCamera("spare");
    source.SetParent(rider, base);
    source.SetTarget(rider, sun); // an item's target is not kept
    source.SetTarget(sun, rider);
    source.SetParent(lamp, eye);
    source.SetTarget(eye, base);
    source.SetParent(spare, inner);
    sun->SetTypeBits(LIGHT_POINT);
    sun->SetColor({1, 0.5f, 0});
    eye->SetZoom(2.5f);
    rider->SetStartTime(4.0f);
    spare->SetStartTime(1.5f);
    lamp->SetStartTime(2.5f);

    ofs_file_c file;
    source.Write(file);
    std::unique_ptr<aggregate_c> read = ReadAggregate(Contents(file), &renderer);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName().c_str(), "scenery");
    EXPECT_EQ(read->GetRenderer(), &renderer);
    EXPECT_EQ(read->GetPosition().y, 2.0f);
    EXPECT_EQ(read->GetTransparency(), 0.5f);
    // The bits in 0x7000 mark what is out of date and may differ between a source just edited and
    // one just read.
    EXPECT_EQ(read->GetFlags() & ~0x7000u, source.GetFlags() & ~0x7000u);
    ASSERT_EQ(read->GetItems().GetCount(), 3u);
    ASSERT_EQ(read->GetLights().GetCount(), 2u);
    ASSERT_EQ(read->GetCameras().GetCount(), 2u);

    // Comparing codes instead of pointers checks that a link leads to the child at the expected
    // place: 0x10000002 is the rider, the third item.
    auto code = [&](const entity_c* _entity) { return read->GetReferenceCode(_entity); };
    null_object_c* read_rider = read->GetItems().At(2);
    light_c* read_sun = read->GetLights().At(0);
    light_c* read_lamp = read->GetLights().At(1);
    camera_c* read_eye = read->GetCameras().At(0);
    camera_c* read_spare = read->GetCameras().At(1);
    EXPECT_STREQ(read_rider->GetName().c_str(), "rider");
    EXPECT_EQ(code(read_rider->GetParent()), 0x10000000);
    EXPECT_EQ(read_rider->GetTarget(), nullptr);
    EXPECT_EQ(code(read_sun->GetTarget()), 0x10000002);
    EXPECT_EQ(read_sun->GetParent(), nullptr);
    // The lamp hangs from a camera, so the records have to carry links between groups as well.
    EXPECT_EQ(code(read_lamp->GetParent()), 0x30000000);
    EXPECT_EQ(code(read_eye->GetTarget()), 0x10000000);
    EXPECT_EQ(code(read_spare->GetParent()), 0x10000001);
    EXPECT_EQ(read_sun->GetFlags(), 26u);
    EXPECT_EQ(read_sun->GetColor().y, 0.5f);
    EXPECT_EQ(read_eye->GetZoom(), 2.5f);
    // The children keep the start times they were stored with.
    EXPECT_EQ(read_rider->GetStartTime(), 4.0f);
    EXPECT_EQ(read_spare->GetStartTime(), 1.5f);
    EXPECT_EQ(read_lamp->GetStartTime(), 2.5f);

    auto* read_inner = dynamic_cast<aggregate_c*>(read->GetItems().At(1));
    ASSERT_NE(read_inner, nullptr);
    EXPECT_STREQ(read_inner->GetName().c_str(), "inner");
    ASSERT_EQ(read_inner->GetItems().GetCount(), 2u);
    // Links are restored at the inner level too, and lead to the inner aggregate's own children.
    EXPECT_EQ(read_inner->GetItems().At(1)->GetParent(), read_inner->GetItems().At(0));
    EXPECT_STREQ(read_inner->GetItems().At(1)->GetName().c_str(), "deeper");
}

TEST(AggregateChunkTest, ReadEngineObjectAndObjectFiles)
{
    aggregate_c aggregate("saved", nullptr);
    aggregate.AddItem(new null_object_c("part"));
    ofs_file_c chunk;
    aggregate.Write(chunk);
    {
        input_images_c images;
        auto input = images.Open(Contents(chunk));
        // With true as the last argument an aggregate is refused and the input is left at its
        // start, so the same input can be read again with false.
        EXPECT_EQ(ReadEngineObject(*input, nullptr, true), nullptr);
        EXPECT_EQ(input->GetPosition(), 0u);
        std::unique_ptr<null_object_c> object(ReadEngineObject(*input, nullptr, false));
        ASSERT_NE(dynamic_cast<aggregate_c*>(object.get()), nullptr);
        EXPECT_EQ(static_cast<aggregate_c*>(object.get())->GetItems().GetCount(), 1u);
    }

    memory_file_writer_c writer;
    aggregate.Save("objects/group.obj");
    // The writer files its output under the full path, so the test has to build the same name to
    // find it.
    const std::string name = MakeFullPath("objects/group.obj").c_str();
    ASSERT_EQ(writer.files.count(name), 1u);
    memory_file_system_c system;
    // Passes the bytes that were saved on to the file system the loader reads from; the disk is
    // not involved.
    system.files[name] = writer.files[name];
    std::unique_ptr<null_object_c> loaded(LoadObjectFile("objects/group.obj", nullptr, false));
    auto* group = dynamic_cast<aggregate_c*>(loaded.get());
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->GetItems().GetHead()->GetName().c_str(), "part");
}

TEST(AggregateChunkTest, OtherTagsAndVersionsAreDeclinedWithoutConsuming)
{
    const bytes_t body = NullBody("g", 23);
    // The cases are the versions on either side of 3, the tag in lower case, another tag with the
    // right version, three bytes that cannot hold a tag, and no bytes at all.
    for (const bytes_t& bytes : {Chunk("AGGR", 2, body), Chunk("AGGR", 4, body), Chunk("aggr", 3, body),
                                 Chunk("NULL", 3, body), bytes_t{'A', 'G', 'G'}, bytes_t{}})
    {
        input_images_c images;
        auto input = images.Open(bytes);
        EXPECT_EQ(aggregate_c::Read(*input, nullptr), nullptr) << Hex(bytes);
        // The position must stay at 0, so that a caller can offer the same bytes to another
        // reader.
        EXPECT_EQ(input->GetPosition(), 0u) << Hex(bytes);
    }
}

TEST(AggregateChunkTest, TheBodyLoopSkipsWhatItDoesNotRead)
{
    layout_c odd;
    // The block holds 5 bytes and 3 more pad it to a multiple of 4. A reader that skipped only 5
    // would take the next tag from the wrong place.
    odd.Text("junk").U32(5).Text("12345").Pad(3);
    layout_c camera_body;
    NameAndTransform(camera_body, "cam", 0).F32(1.0f);
    const bytes_t body = Join({
        NullBody("g", 23),
        odd.bytes, // an unknown record: tag and block
        Chunk("NULL", 2, NullBody("first", 0)),
        Chunk("CMRA", 9, camera_body.bytes),     // a camera of another version
        Chunk("SPRT", 1, NullBody("sprite", 1)), // an engine chunk this build cannot read
        Chunk("NULL", 1, NullBody("old", 0)),    // a null of another version
        Chunk("CMRA", 1, camera_body.bytes), Record("trgt", 0x30000000, 0x10000000),
        Record("prnt", 0x10000000, 0x10000000), // itself: dropped at the next refresh
        Record("cmra", 0x30000000, 0),          // a scene's record, nothing to an aggregate
        Bytes({'p', 'r', 'n'}),                 // trailing bytes that are no word
    });
    std::unique_ptr<aggregate_c> read = ReadAggregate(Chunk("AGGR", 3, body));
    ASSERT_NE(read, nullptr);
    // Only the null of version 2 counts. The old null and the sprite leave no gap in the
    // numbering, so the target code 0x10000000 still means this item.
    ASSERT_EQ(read->GetItems().GetCount(), 1u);
    EXPECT_STREQ(read->GetItems().GetHead()->GetName().c_str(), "first");
    ASSERT_EQ(read->GetCameras().GetCount(), 1u);
    // The camera of version 9 was skipped, so the code 0x30000000 in the target record means the
    // one that was read.
    EXPECT_EQ(read->GetCameras().GetHead()->GetTarget(), read->GetItems().GetHead());
    // The self link is accepted while reading and goes only here, in the refresh.
    read->RefreshEntities();
    EXPECT_EQ(read->GetItems().GetHead()->GetParent(), nullptr);
}

TEST(AggregateChunkTest, BadReferencesThrow)
{
    // The one item has code 0x10000000, so index 1 is already out of range.
    const bytes_t item = Chunk("NULL", 2, NullBody("only", 0));
    struct reference_case_c
    {
        const char* what;
        bytes_t body;
        const char* code;
    } cases[] = {
        {"index past the items", Join({NullBody("g", 23), item, Record("prnt", 0x10000000, 0x10000001)}),
         "268435457"},
        {"a light that is not there", Join({NullBody("g", 23), item, Record("trgt", 0x20000000, 0x10000000)}),
         "536870912"},
        {"a reference before its child",
         Join({NullBody("g", 23), Record("prnt", 0x10000000, 0x10000000), item}), "268435456"},
        {"no group", Join({NullBody("g", 23), item, Record("prnt", 0x10000000, 0x50000000)}), "1342177280"},
    };
    // Codes are resolved as each record is read, so a link in front of its child fails even though
    // the child follows. The name in the error is the code in decimal: 0x50000000 is 1342177280.
    for (const reference_case_c& test : cases)
    {
        try
        {
            ReadAggregate(Chunk("AGGR", 3, test.body));
            ADD_FAILURE() << test.what << ": read without error";
        }
        catch (const list_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Could not find item!") << test.what;
            EXPECT_STREQ(error.GetItemName().c_str(), test.code) << test.what;
        }
    }

    // A reference record too short for its two codes is cut short.
    layout_c short_record;
    // The block is complete by its own length of 4 but holds only the first code, so the failure
    // is one of the file and not of the lookup.
    short_record.Text("prnt").U32(4).U32(0x10000000);
    EXPECT_THROW(ReadAggregate(Chunk("AGGR", 3, Join({NullBody("g", 23), item, short_record.bytes}))),
                 file_error_c);
}

TEST(AggregateChunkTest, CutShortChunksFailCleanly)
{
    aggregate_c aggregate("g", nullptr);
    null_object_c* item = aggregate.AddItem(new null_object_c("item"));
    light_c* light = aggregate.AddNewLight("lamp");
    aggregate.AddNewCamera("eye");
    auto* inner = static_cast<aggregate_c*>(aggregate.AddItem(new aggregate_c("inner", nullptr)));
    inner->AddItem(new null_object_c("deep"));
    aggregate.SetTarget(light, item);
    aggregate.SetParent(inner, item);
    ofs_file_c file;
    aggregate.Write(file);
    const bytes_t whole = Contents(file);

    // Cut anywhere: the outer block does not fit.
    for (std::size_t size = 0; size < whole.size(); ++size)
    {
        const bytes_t cut(whole.begin(), whole.begin() + size);
        try
        {
            std::unique_ptr<aggregate_c> read = ReadAggregate(cut);
            EXPECT_LT(size, 4u) << "cut at " << size << " read";
            EXPECT_EQ(read, nullptr);
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Unexpected end of file!") << size;
        }
    }

    // The body cut anywhere inside a whole block: cut inside a child or a record, the read fails;
    // cut between them (or with up to three bytes of the next tag), it ends there.
    const bytes_t body(whole.begin() + 12, whole.end());
    // One part for each piece of the body, in the order Write puts them: the own body, cameras,
    // lights, items, target records, parent records.
    ofs_file_c parts[7];
    aggregate.WriteBody(parts[0]);
    aggregate.GetCameras().GetHead()->Write(parts[1]);
    light->Write(parts[2]);
    item->Write(parts[3]);
    inner->Write(parts[4]);
    parts[5] << MakeTag("trgt") << std::uint32_t(8) << std::uint32_t(0x20000000) << std::uint32_t(0x10000000);
    // The inner aggregate is the second item, 0x10000001, and its parent is the first.
    parts[6] << MakeTag("prnt") << std::uint32_t(8) << std::uint32_t(0x10000001) << std::uint32_t(0x10000000);
    std::vector<std::size_t> boundaries;
    bytes_t joined;
    for (const ofs_file_c& part : parts)
    {
        const bytes_t bytes = Contents(part);
        joined.insert(joined.end(), bytes.begin(), bytes.end());
        boundaries.push_back(joined.size());
    }
    // Stops here if the parts are not the real body, since the boundaries would then mean nothing.
    ASSERT_EQ(Hex(joined), Hex(body));
    for (std::size_t size = 0; size < body.size(); ++size)
    {
        const bytes_t cut(body.begin(), body.begin() + size);
        std::size_t last = 0;
        for (std::size_t boundary : boundaries)
            if (boundary <= size)
                last = boundary;
        // The last boundary at or before the cut decides. The own body of an aggregate named g is
        // 92 bytes, so cuts at 92 to 95 can be read, and at 96 the next tag is whole and its chunk
        // is missing. A cut inside the own body leaves last at 0 and must fail.
        const bool at_boundary = last > 0 && size - last < 4;
        try
        {
            std::unique_ptr<aggregate_c> read = ReadAggregate(Chunk("AGGR", 3, cut));
            EXPECT_TRUE(at_boundary) << "body cut at " << size << " read";
            ASSERT_NE(read, nullptr);
        }
        catch (const file_error_c& error)
        {
            EXPECT_FALSE(at_boundary) << "body cut at " << size << " failed";
            EXPECT_STREQ(error.what(), "Unexpected end of file!") << size;
        }
    }
}

TEST(AggregateChunkTest, NestingIsBounded)
{
    // Builds from the inside out: each pass wraps the chunk so far in another aggregate, so a
    // depth of 3 gives three shells around one plain item.
    auto nested = [](int _depth)
    {
        bytes_t chunk = Chunk("NULL", 2, NullBody("core", 0));
        for (int level = 0; level < _depth; ++level)
            chunk = Chunk("AGGR", 3, Join({NullBody("shell", 23), chunk}));
        return chunk;
    };
    {
        input_images_c images;
        // Forty levels must be accepted and a hundred refused, which holds the limit between the
        // two without fixing its exact value.
        auto input = images.Open(nested(40));
        std::unique_ptr<null_object_c> object(ReadEngineObject(*input, nullptr, false));
        ASSERT_NE(object, nullptr);
    }
    input_images_c images;
    auto input = images.Open(nested(100));
    try
    {
        // Owns the result, so if the read wrongly succeeds the object is still freed before the
        // failure is reported.
        std::unique_ptr<null_object_c> object(ReadEngineObject(*input, nullptr, false));
        ADD_FAILURE() << "read without error";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Objects nested too deeply!");
    }
    // The bound is per read: a later read starts at the top again.
    auto again = images.Open(nested(3), "again.bin");
    // The failed read above ended by an exception at full depth; if the depth were kept between
    // reads, even these three levels would be refused.
    std::unique_ptr<null_object_c> object(ReadEngineObject(*again, nullptr, false));
    EXPECT_NE(object, nullptr);
}

} // namespace
