/*
 * Checks how an engine item builds its matrices, keeps its flags and transparency, animates,
 * clones itself and passes through its binary chunk. The transform tests set position, rotation,
 * scale and pivots and then call UpdateTransform, which brings the matrices they read up to date.
 * The chunk tests take their expected bytes from SmallBody and Chunk, compare them with the output
 * of Write, and feed whole, foreign and damaged bytes back through the readers. The file tests go
 * one level higher, from Save into a memory writer to LoadObjectFile on a memory file system.
 * There is no fixture: the tests build their own objects.
 */
#include "engine/null_object.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>

#include "base/node_list.h"
#include "base/path.h"
#include "base/script.h"
#include "base/vector_helpers.h"
#include "engine/bound_box.h"
#include "engine/engine_object.h"
#include "engine/tests/engine_test_support.h"

namespace
{

// A quarter turn in radians. As a float it is not exactly half of pi, so its cosine is not exactly
// zero, and points turned by it are compared with a tolerance.
const float kHalfPi = 1.5707963267948966f;

// ---- Transform -----------------------------------------------------------------------------------

TEST(NullObjectTransformTest, ScaleThenPosition)
{
    null_object_c item;
    item.SetScale({2, 3, 4});
    item.SetPosition({1, 2, 3});
    item.UpdateTransform(nullptr);
    const matrix4x3_c& w = item.GetWorldMatrix();
    // Points are row vectors: the scale stands on the diagonal and the position in row 3, not
    // multiplied by the scale. There is no rotation and the numbers are small integers, so exact
    // comparison holds.
    const float expected[4][3] = {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {1, 2, 3}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(w[row][column], expected[row][column]) << row << column;
}

TEST(NullObjectTransformTest, PivotPositionIsMovedToTheOriginBeforeScaling)
{
    null_object_c item;
    item.SetScale({2, 3, 4});
    item.SetPivotPosition({1, 1, 0});
    item.SetPosition({5, 0, 0});
    item.UpdateTransform(nullptr);
    // (p - pivot) x scale + position.
    ExpectVectorNear(ApplyPoint(item.GetWorldMatrix(), {1, 1, 0}), {5, 0, 0}, "the pivot itself");
    // (2, 0, 1) less the pivot (1, 1, 0) is (1, -1, 1); times the scale (2, 3, 4) it is (2, -3,
    // 4), and the position adds 5 to x.
    ExpectVectorNear(ApplyPoint(item.GetWorldMatrix(), {2, 0, 1}), {7, -3, 4}, "another point");

    // A zero pivot clears the flag: plain scaling, the pivot no longer subtracted.
    item.SetPivotPosition({0, 0, 0});
    item.UpdateTransform(nullptr);
    // Now (1, 1, 0) is only scaled to (2, 3, 0) and moved by 5. With the old pivot still in force
    // it would land on (5, 0, 0) as before.
    ExpectVectorNear(ApplyPoint(item.GetWorldMatrix(), {1, 1, 0}), {7, 3, 0}, "no pivot");
}

TEST(NullObjectTransformTest, RotationThenPivotRotationThenPosition)
{
    null_object_c item;
    // A heading of a quarter turn takes the z axis to the x axis.
    item.SetRotation({kHalfPi, 0, 0});
    item.SetPosition({0, 0, 5});
    item.UpdateTransform(nullptr);
    ExpectVectorNear(ApplyPoint(item.GetWorldMatrix(), {0, 0, 1}), {1, 0, 5}, "heading");

    // Another quarter turn from the pivot rotation: half a turn in all.
    item.SetPivotRotation({kHalfPi, 0, 0});
    item.UpdateTransform(nullptr);
    // Half a turn takes (0, 0, 1) to (0, 0, -1), and the position, which neither rotation touches,
    // lifts z by 5 to 4.
    ExpectVectorNear(ApplyPoint(item.GetWorldMatrix(), {0, 0, 1}), {0, 0, 4}, "heading and pivot heading");

    // Scaling happens before any rotation.
    item.SetPivotRotation({0, 0, 0});
    item.SetScale({1, 1, 3});
    item.UpdateTransform(nullptr);
    // Scaling first gives (0, 0, 3), which the heading turns to (3, 0, 0). In the other order the
    // point would already lie on x, the z scale would miss it, and the result would be (1, 0, 5).
    ExpectVectorNear(ApplyPoint(item.GetWorldMatrix(), {0, 0, 1}), {3, 0, 5}, "scale before rotation");
}

// An item is combined with its own parent if it has one, else with the item passed to
// UpdateTransform, else with nothing. The three steps below go through these cases with one child.
TEST(NullObjectTransformTest, ParentOrDefaultParentComesLast)
{
    null_object_c parent("parent");
    parent.SetRotation({kHalfPi, 0, 0});
    parent.SetPosition({10, 0, 0});
    // The parent is updated before the child, so that its world matrix is current when the child
    // is combined with it.
    parent.UpdateTransform(nullptr);
    null_object_c other("other");
    other.SetPosition({0, 100, 0});
    other.UpdateTransform(nullptr);

    null_object_c child("child");
    child.SetPosition({0, 0, 1});
    child.UpdateTransform(&parent); // the default parent stands in
    // The child's origin sits at its position (0, 0, 1); the parent's heading turns that to (1, 0,
    // 0) and its position adds 10 to x.
    ExpectVectorNear(ApplyPoint(child.GetWorldMatrix(), {0, 0, 0}), {11, 0, 0}, "default parent");

    child.SetParent(&parent);
    child.UpdateTransform(&other); // the own parent wins
    // Had the passed item been used instead, the origin would have come out at (0, 100, 1).
    ExpectVectorNear(ApplyPoint(child.GetWorldMatrix(), {0, 0, 0}), {11, 0, 0}, "own parent");

    child.SetParent(nullptr);
    child.UpdateTransform(nullptr);
    ExpectVectorNear(ApplyPoint(child.GetWorldMatrix(), {0, 0, 0}), {0, 0, 1}, "no parent");
}

TEST(NullObjectTransformTest, InverseAndRotationMatrices)
{
    // Uneven scale, three rotation angles and a pivot are combined, so that a mistake in the order
    // of inversion can't cancel out.
    null_object_c item;
    item.SetScale({2, 0.5f, 4});
    item.SetRotation({0.3f, -0.7f, 1.1f});
    item.SetPosition({3, -2, 8});
    item.SetPivotPosition({0.5f, 0, 0});
    item.UpdateTransform(nullptr);
    const matrix4x3_c& w = item.GetWorldMatrix();
    const matrix4x3_c& inverse = item.GetWorldToLocal();
    for (vector3_c p : {vector3_c{0, 0, 0}, vector3_c{1, 2, 3}, vector3_c{-4, 0.5f, 7}})
        ExpectVectorNear(ApplyPoint(inverse, ApplyPoint(w, p)), p, "world to local undoes local to world");
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // The inverse rotation is just the transpose of the world matrix's upper 3 x 3 part,
            // scale included; it is a true inverse only without scaling. The world rotation is the
            // transpose of the inverse matrix, the form that keeps normals perpendicular under
            // uneven scale.
            EXPECT_EQ(item.GetInverseRotation()[row][column], w[column][row]);
            EXPECT_EQ(item.GetWorldRotation()[row][column], inverse[column][row]);
        }
    // Addresses are compared, not values: for a plain item the box matrix is the world matrix
    // object itself.
    EXPECT_EQ(&item.GetBoxMatrix(), &item.GetWorldMatrix());
}

// The matrix flag says that no item on the way up to the root scales its axes unevenly. It takes
// in the item's own scale and the flag of whichever parent UpdateTransform used.
TEST(NullObjectTransformTest, UniformScaleFlagFollowsTheChain)
{
    null_object_c stretched("stretched");
    stretched.SetScale({1, 2, 1});
    stretched.UpdateTransform(nullptr);
    EXPECT_FALSE(stretched.GetMatrixFlag());

    null_object_c even("even");
    even.SetScale({3, 3, 3});
    even.UpdateTransform(nullptr);
    EXPECT_TRUE(even.GetMatrixFlag());

    null_object_c child("child");
    child.UpdateTransform(&even);
    EXPECT_TRUE(child.GetMatrixFlag());
    // The same child turns from true to false just because another default parent is passed, so
    // the flag is worked out anew by the update and doesn't stick.
    child.UpdateTransform(&stretched);
    EXPECT_FALSE(child.GetMatrixFlag());
    child.SetParent(&stretched);
    child.UpdateTransform(nullptr);
    EXPECT_FALSE(child.GetMatrixFlag());

    null_object_c grandchild("grandchild");
    grandchild.SetParent(&child);
    grandchild.UpdateTransform(nullptr);
    // The grandchild and its direct parent both have even scales; the false comes from two levels
    // up, through the child's flag. The child therefore has to be updated first.
    EXPECT_FALSE(grandchild.GetMatrixFlag());

    child.SetParent(&even);
    child.SetScale({2, 2, 3});
    child.UpdateTransform(nullptr);
    // The other way round: the parent is even, and the item's own scale (2, 2, 3) is enough to
    // clear the flag.
    EXPECT_FALSE(child.GetMatrixFlag());
}

// ---- Flags, transparency, parameters ------------------------------------------------------------

TEST(NullObjectStateTest, ConstructionDefaults)
{
    null_object_c item;
    EXPECT_STREQ(item.GetName().c_str(), "(Unnamed)");
    EXPECT_EQ(item.GetFlags(), 0u);
    EXPECT_EQ(item.GetTransparency(), 0.0f);
    EXPECT_EQ(item.GetEffectiveTransparency(), 0.0f);
    EXPECT_TRUE(item.GetMatrixFlag());
    matrix4x3_c identity;
    identity.SetIdentity();
    // Both matrices are identity right after construction, before UpdateTransform has been called.
    EXPECT_TRUE(EqualMatrix4x3(item.GetWorldMatrix(), identity));
    EXPECT_TRUE(EqualMatrix4x3(item.GetWorldToLocal(), identity));
    EXPECT_EQ(item.GetScale().y, 1.0f);
    EXPECT_STREQ(null_object_c("lamp").GetName().c_str(), "lamp");
}

TEST(NullObjectStateTest, SetTransparencyCombinesWithTheParent)
{
    // The two values combine as 1 - (1 - own) x (1 - parent): 0.5 and 0.5 leave a quarter of the
    // light, so 0.75. A value of 1 on either side gives 1, and 0 on one side gives the other
    // value.
    struct transparency_case_c
    {
        float own, parent, expected;
    } cases[] = {
        {0.5f, 0.5f, 0.75f}, {0.0f, 0.3f, 0.3f}, {0.2f, 0.0f, 0.2f}, {1.0f, 0.0f, 1.0f}, {0.25f, 1.0f, 1.0f},
    };
    for (const transparency_case_c& test : cases)
    {
        null_object_c item;
        item.SetOwnTransparency(test.own);
        item.SetTransparency(test.parent);
        EXPECT_FLOAT_EQ(item.GetEffectiveTransparency(), test.expected) << test.own << " " << test.parent;
        // SetTransparency takes the parent's value and changes only the effective one; the item's
        // own transparency stays as it was set.
        EXPECT_EQ(item.GetTransparency(), test.own);
    }
}

TEST(NullObjectStateTest, FlagSetters)
{
    null_object_c item;
    item.AddFlags(0x30);
    item.SetEnabled(true, false);
    // SetEnabled drives two bits, the first argument bit 0 and the second bit 1, and leaves the
    // rest alone: 0x30 becomes 0x31, then 0x32 when the arguments are swapped.
    EXPECT_EQ(item.GetFlags(), 0x31u);
    item.SetEnabled(false, true);
    EXPECT_EQ(item.GetFlags(), 0x32u);
    item.SetFlags(0x10, false);
    EXPECT_EQ(item.GetFlags(), 0x22u);
    item.SetFlags(0x1000, true);
    item.RemoveFlags(0x2);
    // 0x22 with 0x1000 set is 0x1022, and removing 0x2 leaves 0x1020.
    EXPECT_EQ(item.GetFlags(), 0x1020u);
}

// Records the flag operations that go through the virtual slots.
class flag_watcher_c : public null_object_c
{
public:
    void AddFlags(std::uint32_t _mask) override
    {
        // Masks are gathered with OR, so several calls add up in one field. The base method is
        // still called, or the item's real flags would no longer change.
        added |= _mask;
        null_object_c::AddFlags(_mask);
    }
    void RemoveFlags(std::uint32_t _mask) override
    {
        removed |= _mask;
        null_object_c::RemoveFlags(_mask);
    }
    std::uint32_t added = 0;
    std::uint32_t removed = 0;
};

TEST(NullObjectStateTest, SetFlagsGoesThroughTheVirtualSlots)
{
    flag_watcher_c item;
    item.SetEnabled(true, false);
    EXPECT_EQ(item.added, 1u);
    // Bit 1 was not set to begin with, yet its removal is recorded: the setter calls the slot
    // without looking at the current state first.
    EXPECT_EQ(item.removed, 2u);
}

TEST(NullObjectParameterTest, KeywordTable)
{
    // DepthTest drives flag 0x4 and ShadowCasting flag 0x40. Keywords match whole and in any case,
    // a value other than 0 counts as on (7 sets the flag), and further words on the line do no
    // harm. An unknown keyword or an empty line returns false and leaves the flags as they were.
    struct parameter_case_c
    {
        const char* line;
        std::uint32_t flags_before;
        bool known;
        std::uint32_t flags_after;
    } cases[] = {
        {"DepthTest 0", 0x45, true, 0x41},
        {"DepthTest 1", 0x40, true, 0x44},
        {"DEPTHTEST 7", 0, true, 4},
        {"SHADOWCASTING 1", 4, true, 0x44},
        {"shadowcasting 0", 0x44, true, 4},
        {"ShadowCasting 1 extra=2", 0, true, 0x40},
        {"DepthTesting 1", 0, false, 0},
        {"Scale 2 2 2", 0x40, false, 0x40},
        {"", 0x40, false, 0x40},
        {"size=4", 0, false, 0},
    };
    for (const parameter_case_c& test : cases)
    {
        null_object_c item;
        item.AddFlags(test.flags_before);
        script_record_c record(test.line);
        EXPECT_EQ(item.ReadParameters(record), test.known) << test.line;
        EXPECT_EQ(item.GetFlags(), test.flags_after) << test.line;
    }
}

// A known keyword without its value is an error, not an unknown line, so it throws where
// "DepthTesting 1" above merely returns false.
TEST(NullObjectParameterTest, AMissingValueThrows)
{
    null_object_c item;
    script_record_c record("DepthTest");
    EXPECT_THROW(item.ReadParameters(record), command_error_c);
}

// ---- Channels ------------------------------------------------------------------------------------

TEST(NullObjectChannelTest, TransparencyFollowsTheEntityChannels)
{
    null_object_c item;
    // Channel numbers start at 1. The count reaches beyond the channels that have a value: 22 to
    // 67 give null here, so a caller has to test the pointer even for a number within the count.
    EXPECT_EQ(item.GetChannelCount(), 67u);
    EXPECT_EQ(item.GetChannel(1), &item.GetPosition().x);
    EXPECT_EQ(item.GetChannel(9), &item.GetScale().z);
    ASSERT_NE(item.GetChannel(null_object_c::CHANNEL_TRANSPARENCY), nullptr);
    for (std::uint32_t channel = 22; channel <= 67; ++channel)
        EXPECT_EQ(item.GetChannel(channel), nullptr) << channel;

    // The first key keeps its defaults, time 0 and value 0. The line to value 1 at time 2 passes
    // through 0.25 at time 0.5.
    envelope_c fade;
    fade.keys.resize(2);
    fade.keys[1].time = 2.0f;
    fade.keys[1].value = 1.0f;
    fade.keys[1].shape = SHAPE_LINEAR;
    item.AddEnvelope(fade, item.GetChannel(null_object_c::CHANNEL_TRANSPARENCY));
    ASSERT_EQ(item.GetEnvelopes().GetCount(), 1u);
    // AddEnvelope is given a pointer to the animated value, not a number; the item finds the
    // channel, 21, from that address.
    EXPECT_EQ(item.GetEnvelopes()[0].channel, 21u);
    item.Animate(0.5f);
    EXPECT_FLOAT_EQ(item.GetTransparency(), 0.25f);
}

// ---- Clone and the default slots -----------------------------------------------------------------

TEST(NullObjectCloneTest, CopiesEverythingButLinksAndListPlace)
{
    null_object_c parent("parent");
    null_object_c neighbour("neighbour");
    node_list_c<null_object_c> list;
    auto item = std::make_unique<null_object_c>("original");
    list.PushBack(&neighbour);
    list.PushBack(item.get());
    item->SetPosition({1, 2, 3});
    item->SetScale({1, 2, 1});
    item->SetPivotPosition({0, 1, 0});
    item->SetOwnTransparency(0.4f);
    // The effective transparency becomes 1 - 0.6 x 0.5 = 0.7, unlike the own 0.4, so the clone has
    // to carry both values.
    item->SetTransparency(0.5f);
    item->AddFlags(0x45);
    item->SetParent(&parent);
    item->SetTarget(&parent);
    item->AddEnvelope(envelope_c(), &item->GetPosition().x); // not added: no keys
    envelope_c two_keys;
    two_keys.keys.resize(2);
    two_keys.keys[1].time = 1.0f;
    item->AddEnvelope(two_keys, &item->GetRotation().y);
    item->UpdateTransform(nullptr);

    // Cloning goes through a const reference, so it has to work without changing its source.
    const null_object_c& source = *item;
    std::unique_ptr<null_object_c> copy(source.Clone());
    EXPECT_STREQ(copy->GetName().c_str(), "original");
    // The source has a neighbour before it in the list. Had its links been copied, the clone would
    // point into a list that doesn't point back to it.
    EXPECT_EQ(copy->previous, nullptr);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(copy->GetTarget(), nullptr);
    EXPECT_EQ(copy->GetPosition().z, 3.0f);
    EXPECT_TRUE(copy->IsPivotPositionSet());
    EXPECT_EQ(copy->GetTransparency(), 0.4f);
    EXPECT_EQ(copy->GetEffectiveTransparency(), item->GetEffectiveTransparency());
    EXPECT_EQ(copy->GetFlags(), 0x45u);
    // The clone has not been updated, so the flag, which the scale (1, 2, 1) cleared, and both
    // matrices must have been copied as they stood.
    EXPECT_FALSE(copy->GetMatrixFlag());
    EXPECT_TRUE(EqualMatrix4x3(copy->GetWorldMatrix(), item->GetWorldMatrix()));
    EXPECT_TRUE(EqualMatrix4x3(copy->GetWorldToLocal(), item->GetWorldToLocal()));
    EXPECT_EQ(copy->GetEnvelopes().GetCount(), 1u);
    // The source stays where it was in its list.
    EXPECT_EQ(list.GetTail(), item.get());
    EXPECT_EQ(item->previous, &neighbour);
    // The item is declared after the list and so destroyed before it; it is unlinked first, so
    // that the list holds no dead pointer.
    list.Remove(item.get());
}

TEST(NullObjectCloneTest, ACopyOfADerivedClassIsInNoListEither)
{
    // The implicit copy constructor of a derived class copies the virtual base with the links.
    flag_watcher_c first;
    flag_watcher_c second;
    node_list_c<null_object_c> list;
    list.PushBack(&first);
    list.PushBack(&second);
    // The first item's next link points to the second at this moment, so a link carried over by
    // the copy would show up as a non-null next.
    flag_watcher_c copy(first);
    EXPECT_EQ(copy.previous, nullptr);
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(first.next, &second);
    list.Remove(&first);
    list.Remove(&second);
}

TEST(NullObjectSlotTest, BaseBehaviourOfTheFrameSlots)
{
    null_object_c item;
    // Both enable bits are on, so the refusals below come from the base class having nothing to
    // show, not from a disabled item.
    item.SetEnabled(true, true);
    box_extent_c box{{1, 2, 3}, {4, 5, 6}};
    item.GetBoundingBox(box);
    // The valid box passed in is overwritten with an inverted one, minimum above maximum. Merging
    // another box into it by minimum and maximum gives just that other box.
    EXPECT_EQ(box.minimum.x, FLT_MAX);
    EXPECT_EQ(box.minimum.z, FLT_MAX);
    EXPECT_EQ(box.maximum.y, -FLT_MAX);
    EXPECT_FALSE(box.IsValid());

    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
    EXPECT_FALSE(item.Render(opaque, translucent, nullptr, nullptr, 0.0f, 0, 0));
    EXPECT_TRUE(opaque.empty());
    EXPECT_TRUE(translucent.empty());
    EXPECT_FALSE(item.CollectShadowCasters(opaque, nullptr));
    EXPECT_TRUE(opaque.empty());

    float distance = 5.0f;
    vector3_c hit{1, 1, 1};
    ray_c ray{{0, 0, -10}, {0, 0, 1}};
    EXPECT_FALSE(item.RayTest(distance, hit, ray, 0, 0, FLT_MAX));
    // A miss leaves the caller's distance alone, so one variable can carry the nearest hit over
    // many items.
    EXPECT_EQ(distance, 5.0f);

    // These slots have no result to check; the test is that a plain item accepts the calls with no
    // renderer set up here.
    item.PrepareMaps();
    item.Draw(false);
    item.Draw(true);
    item.DrawShadow();
    item.DrawShadowVolume();
    item.DrawBones();
    item.DrawBoundingBox();
}

// ---- The "NULL" chunk ------------------------------------------------------------------------------

// The body of an item named "ab" with the default transform, transparency 0.25 and flags 0x41.
layout_c SmallBody()
{
    layout_c body;
    ItemHeadLayout(body, "ab");
    body.F32(0.25f); // transparency
    body.U32(0x41);  // flags
    return body;
}

// Puts the 12-byte header in front of a body: tag, version, then the block length at offset 8.
bytes_t Chunk(const char* _tag, std::uint32_t _version, const bytes_t& _body)
{
    return ChunkLayout(_tag, _version, _body);
}

TEST(NullChunkTest, SmallItemHasTheDocumentedBytes)
{
    null_object_c item("ab");
    item.SetOwnTransparency(0.25f);
    item.AddFlags(0x41);
    ofs_file_c file;
    item.Write(file);
    bytes_t expected = Chunk("NULL", 2, SmallBody().bytes);
    // 12 bytes of header and 92 of body, of which the last 8 are transparency and flags. This
    // guards the layout helpers themselves, since the next comparison trusts them.
    ASSERT_EQ(expected.size(), 104u);
    EXPECT_EQ(Hex(Contents(file)), Hex(expected));
}

TEST(NullChunkTest, RoundTripKeepsTheBody)
{
    // Fields get values other than their defaults, so one that is skipped or read in the wrong
    // place is noticed. Flags 0x10045 also need more than 16 bits.
    null_object_c item("Lamp post");
    item.SetPosition({1, 2, 3});
    item.SetRotation({0.5f, 0, -0.5f});
    item.SetScale({2, 2, 2});
    item.SetPivotPosition({0, 0.5f, 0});
    item.SetPivotRotation({0, 0, 0.25f});
    item.SetStartTime(4.0f);
    item.SetOwnTransparency(0.125f);
    item.AddFlags(0x10045);
    envelope_c envelope;
    envelope.keys.resize(3);
    envelope.keys[1].time = 1.0f;
    envelope.keys[2].time = 3.0f;
    envelope.keys[2].value = 6.0f;
    envelope.keys[2].shape = SHAPE_BEZIER2;
    envelope.post_behavior = BEHAVIOR_REPEAT;
    item.AddEnvelope(envelope, item.GetChannel(null_object_c::CHANNEL_TRANSPARENCY));

    ofs_file_c file;
    item.Write(file);
    // A marker behind the chunk: if Read took too few or too many bytes, the number read at the
    // end would not be 77.
    file << std::uint32_t(77);
    input_images_c images;
    auto input = images.Open(Contents(file));
    std::unique_ptr<null_object_c> read(null_object_c::Read(*input));
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName().c_str(), "Lamp post");
    EXPECT_EQ(read->GetPosition().y, 2.0f);
    EXPECT_EQ(read->GetRotation().z, -0.5f);
    EXPECT_EQ(read->GetScale().x, 2.0f);
    EXPECT_EQ(read->GetPivotPosition().y, 0.5f);
    EXPECT_TRUE(read->IsPivotPositionSet());
    EXPECT_EQ(read->GetPivotRotation().z, 0.25f);
    EXPECT_TRUE(read->IsPivotRotationSet());
    EXPECT_EQ(read->GetStartTime(), 4.0f);
    EXPECT_EQ(read->GetTransparency(), 0.125f);
    EXPECT_EQ(read->GetFlags(), 0x10045u);
    ASSERT_EQ(read->GetEnvelopes().GetCount(), 1u);
    EXPECT_EQ(read->GetEnvelopes()[0].channel, 21u);
    EXPECT_EQ(read->GetEnvelopes()[0].keys.size(), 3u);
    EXPECT_EQ(read->GetEnvelopes()[0].keys[2].shape, static_cast<std::uint32_t>(SHAPE_BEZIER2));
    EXPECT_EQ(read->GetEnvelopes()[0].post_behavior, static_cast<std::uint32_t>(BEHAVIOR_REPEAT));
    // The stream stands right after the chunk.
    std::uint32_t after = 0;
    *input >> after;
    EXPECT_EQ(after, 77u);
}

// A reader that doesn't recognise a chunk returns null and leaves the stream at its start, so that
// another reader can try the same bytes. Too few bytes for a tag count as unrecognised, not as an
// error.
TEST(NullChunkTest, OtherTagsAndVersionsAreDeclinedWithoutConsuming)
{
    const bytes_t body = SmallBody().bytes;
    struct decline_case_c
    {
        const char* what;
        bytes_t bytes;
        bool geometry_only;
    } cases[] = {
        {"another tag", Chunk("AGGR", 2, body), false},
        {"tag in the other case", Chunk("null", 2, body), false},
        {"version 1", Chunk("NULL", 1, body), false},
        {"version 3", Chunk("NULL", 3, body), false},
        {"geometry only", Chunk("NULL", 2, body), true},
        {"empty stream", {}, false},
        {"three bytes", {'N', 'U', 'L'}, false},
    };
    for (const decline_case_c& test : cases)
    {
        input_images_c images;
        auto input = images.Open(test.bytes);
        input->Seek(0, 0);
        EXPECT_EQ(ReadEngineObject(*input, nullptr, test.geometry_only), nullptr) << test.what;
        EXPECT_EQ(input->GetPosition(), 0u) << test.what;
        // null_object_c::Read has no geometry-only switch and would accept this valid chunk, so
        // the case ends here.
        if (test.geometry_only)
            continue;
        EXPECT_EQ(null_object_c::Read(*input), nullptr) << test.what;
        EXPECT_EQ(input->GetPosition(), 0u) << test.what;
    }
}

TEST(NullChunkTest, ReadsChunksOneAfterTheOther)
{
    null_object_c first("first");
    null_object_c second("second");
    ofs_file_c file;
    first.Write(file);
    second.Write(file);
    input_images_c images;
    auto input = images.Open(Contents(file));
    std::unique_ptr<null_object_c> a(ReadEngineObject(*input, nullptr, false));
    std::unique_ptr<null_object_c> b(ReadEngineObject(*input, nullptr, false));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->GetName().c_str(), "first");
    EXPECT_STREQ(b->GetName().c_str(), "second");
    // At the end of the stream the reader returns null instead of throwing, which lets a caller
    // read until nothing comes back.
    EXPECT_EQ(ReadEngineObject(*input, nullptr, false), nullptr);
}

void ExpectCutShort(const bytes_t& _bytes, const std::string& _what)
{
    ExpectReadCutShort(_bytes, _what,
                       [](ifs_file_c& _file) { return ReadEngineObject(_file, nullptr, false); });
}

TEST(NullChunkTest, CutOrCorruptChunksFailCleanly)
{
    const bytes_t body = SmallBody().bytes;
    const bytes_t whole = Chunk("NULL", 2, body);
    // The whole chunk cut anywhere after its tag (the version, the block length or the block's
    // bytes are missing), and a block that is whole but holds a body cut short anywhere.
    ExpectCutShortChunksFail("NULL", 2, body, body.size(),
                             [](ifs_file_c& _file) { return ReadEngineObject(_file, nullptr, false); });

    // Counts and lengths that claim far more than the block holds.
    bytes_t long_name = body;
    // Little-endian lengths: the low and high bytes are set, giving 0x7F0000FF. The top bit stays
    // clear, so the length is huge even if taken as signed.
    long_name[0] = 0xFF;
    long_name[3] = 0x7F;
    ExpectCutShort(Chunk("NULL", 2, long_name), "name length");
    bytes_t many_envelopes = body;
    many_envelopes[8] = 0xFF;
    many_envelopes[11] = 0xFF;
    ExpectCutShort(Chunk("NULL", 2, many_envelopes), "envelope count");
    bytes_t long_block = whole;
    // Bytes 8 to 11 of the whole chunk are the block length; 92 becomes 0xFF0000FF while the data
    // stays the same.
    long_block[8] = 0xFF;
    long_block[11] = 0xFF;
    ExpectCutShort(long_block, "block length");
}

// ---- Files ---------------------------------------------------------------------------------------

TEST(ObjectFileTest, SaveAndLoadObjectFile)
{
    // Save is given only a name, so the writer has to exist before the call to catch the bytes.
    memory_file_writer_c writer;
    null_object_c item("saved");
    item.SetPosition({0, 9, 0});
    item.Save("objects/saved.obj");
    // Files are kept under their full path, so the short name has to be expanded the same way for
    // the lookup and for the copy into the reading side.
    const std::string name = MakeFullPath("objects/saved.obj").c_str();
    ASSERT_EQ(writer.files.count(name), 1u);

    memory_file_system_c system;
    system.files[name] = writer.files[name];
    std::unique_ptr<null_object_c> loaded(LoadObjectFile("objects/saved.obj", nullptr, false));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetName().c_str(), "saved");
    EXPECT_EQ(loaded->GetPosition().y, 9.0f);
}

TEST(ObjectFileTest, FilesNoReaderTakesAreAnUnknownFormat)
{
    memory_file_system_c system;
    const std::string name = MakeFullPath("thing.bin").c_str();
    const std::string empty_name = MakeFullPath("empty.bin").c_str();
    system.files[name] = Bytes("GEOMETRY, NOT REALLY");
    system.files[empty_name] = {};
    for (const char* file : {"thing.bin", "empty.bin"})
    {
        try
        {
            std::unique_ptr<null_object_c> object(LoadObjectFile(file, nullptr, false));
            // A non-fatal failure, so that the loop still goes on to the second file.
            ADD_FAILURE() << file << ": loaded";
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Unknown file format!") << file;
            EXPECT_STREQ(error.GetFileName().c_str(), MakeFullPath(file).c_str());
        }
    }

    // A plain null is no geometry.
    ofs_file_c chunk;
    // The same file name now holds a valid "NULL" chunk. Asked for geometry only, the reader
    // declines it, and the loader reports that as a file error.
    null_object_c("n").Write(chunk);
    system.files[name] = Contents(chunk);
    EXPECT_THROW(std::unique_ptr<null_object_c>(LoadObjectFile("thing.bin", nullptr, true)), file_error_c);

    try
    {
        std::unique_ptr<null_object_c> object(LoadObjectFile("missing.bin", nullptr, false));
        ADD_FAILURE() << "missing file loaded";
    }
    catch (const file_error_c& error)
    {
        // A missing file has its own message, apart from that of a file that exists but isn't
        // recognised.
        EXPECT_STREQ(error.what(), "File does not exist!");
    }
}

} // namespace
