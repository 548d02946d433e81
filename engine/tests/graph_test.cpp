/*
 * Checks how an entity numbers its animatable floats as channels, drives them from envelopes,
 * copies itself and streams its transform. Envelopes are attached by a pointer to a field, which
 * is turned into a channel number; Animate and Rewind later write key values into the fields
 * behind those numbers. The stream tests compare written bytes with a layout built by hand, read a
 * record back, and cut it short at each length. The tests build their entities locally and share
 * no state, so their order does not matter.
 */
#include "engine/graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/tests/engine_test_support.h"

namespace
{

// The smallest concrete entity: the transform operations are not under test here.
class test_entity_c : public entity_c
{
public:
    void UpdateTransform(entity_c*) override {}
    const matrix4x3_c& GetWorldMatrix() const override { return matrix; }
    bool GetMatrixFlag() const override { return true; }

    // GetWorldMatrix hands out a reference, so the matrix must be a member that lives as long as
    // the entity.
    matrix4x3_c matrix{};
};

envelope_c Ramp(float _from, float _to)
{
    // The first key keeps its default time, and the expected values need that to be 0: halfway,
    // Ramp(0, 10) must give 5. The shape is set on the key that ends the span, while the first
    // key's is left at its default.
    envelope_c envelope;
    envelope.keys.resize(2);
    envelope.keys[0].value = _from;
    envelope.keys[1].time = 1.0f;
    envelope.keys[1].value = _to;
    envelope.keys[1].shape = SHAPE_LINEAR;
    return envelope;
}

TEST(EntityChannelTest, TableFollowsTheFieldOrder)
{
    test_entity_c entity;
    // The numbers jump from 12 to 14 because slot 13 holds the pivot position's set flag, which is
    // no float to animate. Slots follow the field order, so a field inserted or moved shifts the
    // channels after it, and with them the meaning of the numbers kept in streamed envelopes.
    struct row_c
    {
        std::uint32_t channel;
        const float* member;
    } rows[] = {
        {1, &entity.GetPosition().x},       {2, &entity.GetPosition().y},
        {3, &entity.GetPosition().z},       {4, &entity.GetRotation().x},
        {5, &entity.GetRotation().y},       {6, &entity.GetRotation().z},
        {7, &entity.GetScale().x},          {8, &entity.GetScale().y},
        {9, &entity.GetScale().z},          {10, &entity.GetPivotPosition().x},
        {11, &entity.GetPivotPosition().y}, {12, &entity.GetPivotPosition().z},
        {14, &entity.GetPivotRotation().x}, {15, &entity.GetPivotRotation().y},
        {16, &entity.GetPivotRotation().z},
    };
    // Both directions are compared by address, so two fields of equal value cannot hide a swapped
    // entry.
    for (const row_c& row : rows)
    {
        EXPECT_EQ(entity.GetChannel(row.channel), row.member) << row.channel;
        EXPECT_EQ(entity.ChannelOf(row.member), row.channel) << row.channel;
    }
    // The start time is the last float of the table.
    ASSERT_NE(entity.GetChannel(entity_c::CHANNEL_START_TIME), nullptr);
    *entity.GetChannel(entity_c::CHANNEL_START_TIME) = 2.5f;
    EXPECT_EQ(entity.GetStartTime(), 2.5f);

    // The envelope list, the two flags, the links and anything past the table drive nothing.
    for (std::uint32_t channel : {0u, 13u, 17u, 18u, 19u, 21u, 22u, 1000u, 0xFFFFFFFFu})
        EXPECT_EQ(entity.GetChannel(channel), nullptr) << channel;
    // The count includes slots that hold no float, so a number inside it, such as 13, can still
    // give null and the pointer has to be tested.
    EXPECT_EQ(entity.GetChannelCount(), 21u);
}

TEST(EntityEnvelopeTest, AddEnvelopeTakesTheChannelFromThePointer)
{
    test_entity_c entity;
    envelope_c envelope = Ramp(0.0f, 10.0f);
    envelope.channel = 99; // the pointer decides, not this
    // Set to see that the other fields are taken over while the channel is replaced.
    envelope.pre_behavior = BEHAVIOR_RESET;
    entity.AddEnvelope(envelope, &entity.GetScale().z);
    entity.AddEnvelope(Ramp(1.0f, 2.0f), &entity.GetPosition().x);
    // Indexing follows, so a wrong count has to stop the test here.
    ASSERT_EQ(entity.GetEnvelopes().GetCount(), 2u);
    EXPECT_EQ(entity.GetEnvelopes()[0].channel, 9u);
    EXPECT_EQ(entity.GetEnvelopes()[0].pre_behavior, static_cast<std::uint32_t>(BEHAVIOR_RESET));
    EXPECT_EQ(entity.GetEnvelopes()[0].keys.size(), 2u);
    EXPECT_EQ(entity.GetEnvelopes()[1].channel, 1u);
}

TEST(EntityEnvelopeTest, EnvelopesOfFewerThanTwoKeysAreNotAdded)
{
    test_entity_c entity;
    // 4 differs from both the key's 9 and from 0, so the last check tells an untouched field from
    // one that was driven or reset.
    entity.GetPosition().y = 4.0f;
    envelope_c one_key;
    one_key.keys.resize(1);
    one_key.keys[0].value = 9.0f;
    entity.AddEnvelope(one_key, &entity.GetPosition().y);
    entity.AddEnvelope(envelope_c(), &entity.GetPosition().y);
    EXPECT_EQ(entity.GetEnvelopes().GetCount(), 0u);
    entity.Animate(0.5f);
    EXPECT_EQ(entity.GetPosition().y, 4.0f);
}

TEST(EntityEnvelopeTest, APointerOutsideTheTableThrows)
{
    test_entity_c entity;
    test_entity_c other;
    float outside = 0.0f;
    const envelope_c envelope = Ramp(0.0f, 1.0f);
    // A float of another entity is not one of this entity's channels.
    float* bad[] = {&outside, nullptr, &other.GetPosition().x};
    for (float* pointer : bad)
    {
        // A plain try block is used because the message is compared too, which EXPECT_THROW does
        // not do. ADD_FAILURE records a call that returned normally, and the loop still goes on to
        // the next pointer.
        try
        {
            entity.AddEnvelope(envelope, pointer);
            ADD_FAILURE() << "no error";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_STREQ(error.what(), "void graph_c::AddEnvelope()");
        }
    }
    // A one-key envelope on a bad pointer is refused as well: the pointer is checked first.
    envelope_c one_key;
    one_key.keys.resize(1);
    EXPECT_THROW(entity.AddEnvelope(one_key, &outside), std::invalid_argument);
    // A refused call leaves the list as it was, with no half-added entry.
    EXPECT_EQ(entity.GetEnvelopes().GetCount(), 0u);
}

TEST(EntityEnvelopeTest, AnimateRunsOnLocalTimeAndRewindGoesToTheFirstKeys)
{
    test_entity_c entity;
    entity.AddEnvelope(Ramp(0.0f, 10.0f), &entity.GetPosition().y);
    entity.AddEnvelope(Ramp(1.0f, 3.0f), &entity.GetScale().x);
    // Local time is the given time less the start time: 1.5 - 1 = 0.5. There the ramps give 0 + 10
    // * 0.5 = 5 and 1 + 2 * 0.5 = 2.
    entity.SetStartTime(1.0f);
    EXPECT_FLOAT_EQ(entity.Animate(1.5f), 0.5f);
    EXPECT_FLOAT_EQ(entity.GetPosition().y, 5.0f);
    EXPECT_FLOAT_EQ(entity.GetScale().x, 2.0f);
    entity.Rewind();
    EXPECT_EQ(entity.GetPosition().y, 0.0f);
    EXPECT_EQ(entity.GetScale().x, 1.0f);
}

TEST(EntityPivotTest, SetFlagFollowsTheComponents)
{
    // One component that differs from zero is enough to set the flag. NaN counts as set because it
    // compares unequal to zero, while -0.0 compares equal and leaves the flag clear.
    struct pivot_case_c
    {
        vector3_c pivot;
        bool set;
    } cases[] = {
        {{0, 0, 0}, false},     {{0, 0, 1}, true}, {{-0.5f, 0, 0}, true}, {{0, std::nanf(""), 0}, true},
        {{-0.0f, 0, 0}, false},
    };
    for (const pivot_case_c& test : cases)
    {
        test_entity_c entity;
        entity.SetPivotPosition(test.pivot);
        entity.SetPivotRotation(test.pivot);
        EXPECT_EQ(entity.IsPivotPositionSet(), test.set);
        EXPECT_EQ(entity.IsPivotRotationSet(), test.set);
    }
    // The flag is worked out anew when the pivot is set again, so going back to zero clears it.
    test_entity_c entity;
    entity.SetPivotPosition({1, 2, 3});
    entity.SetPivotPosition({0, 0, 0});
    EXPECT_FALSE(entity.IsPivotPositionSet());
}

TEST(EntityCopyTest, CopiesEverythingButTheLinks)
{
    test_entity_c parent;
    test_entity_c entity;
    entity.SetPosition({1, 2, 3});
    entity.SetRotation({0.1f, 0.2f, 0.3f});
    entity.SetScale({4, 5, 6});
    entity.SetPivotPosition({7, 8, 9});
    entity.SetPivotRotation({0, 0.5f, 0});
    entity.SetStartTime(3.0f);
    entity.SetParent(&parent);
    entity.SetTarget(&parent);
    entity.AddEnvelope(Ramp(0, 1), &entity.GetRotation().z);

    test_entity_c copy(entity);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.GetTarget(), nullptr);
    EXPECT_EQ(copy.GetPosition().z, 3.0f);
    EXPECT_EQ(copy.GetRotation().y, 0.2f);
    EXPECT_EQ(copy.GetScale().x, 4.0f);
    EXPECT_EQ(copy.GetPivotPosition().y, 8.0f);
    EXPECT_TRUE(copy.IsPivotPositionSet());
    EXPECT_EQ(copy.GetPivotRotation().y, 0.5f);
    EXPECT_TRUE(copy.IsPivotRotationSet());
    EXPECT_EQ(copy.GetStartTime(), 3.0f);
    ASSERT_EQ(copy.GetEnvelopes().GetCount(), 1u);
    // The copy's envelopes drive the copy's own fields.
    copy.Animate(3.5f);
    // 3.5 less the copied start time 3 is local time 0.5, where the ramp from 0 to 1 stands at
    // 0.5. The original keeps 0.3, so the copied envelope does not reach back into the entity it
    // came from.
    EXPECT_FLOAT_EQ(copy.GetRotation().z, 0.5f);
    EXPECT_EQ(entity.GetRotation().z, 0.3f);
}

TEST(EntityStreamTest, TransformRecordHasTheDocumentedBytes)
{
    test_entity_c entity;
    entity.SetPosition({1, 0, 0});
    // One pivot is set and the other left at zero, so the two flag bytes differ and an exchange of
    // them would show.
    entity.SetPivotRotation({0, 0, -2});
    entity.SetStartTime(0.5f);
    ofs_file_c file;
    entity.WriteTransform(file);

    // Twelve bytes for each vector and four for each padded flag make 76 bytes in all: 4 + 36 + 16
    // + 16 + 4. Parent and target have no place in the record.
    layout_c expected;
    expected.U32(0);                // no envelopes
    expected.F32(1).F32(0).F32(0);  // position
    expected.F32(0).F32(0).F32(0);  // rotation
    expected.F32(1).F32(1).F32(1);  // scale
    expected.F32(0).F32(0).F32(0);  // pivot position
    expected.U8(0).Pad(3);          // pivot position not set
    expected.F32(0).F32(0).F32(-2); // pivot rotation
    expected.U8(1).Pad(3);          // pivot rotation set
    expected.F32(0.5f);             // start time
    EXPECT_EQ(Hex(Contents(file)), Hex(expected.bytes));
}

TEST(EntityStreamTest, TransformRecordRoundTripsAndCutRecordsThrow)
{
    test_entity_c entity;
    entity.SetPosition({1, 2, 3});
    entity.SetRotation({0.25f, -0.5f, 0.75f});
    entity.SetScale({2, 2, 0.5f});
    entity.SetPivotPosition({0, 4, 0});
    entity.SetPivotRotation({0, 0, 0});
    entity.SetStartTime(-1.0f);
    entity.AddEnvelope(Ramp(3, 4), &entity.GetPosition().z);
    ofs_file_c file;
    entity.WriteTransform(file);
    bytes_t bytes = Contents(file);

    input_images_c images;
    auto input = images.Open(bytes);
    test_entity_c read;
    read.ReadTransform(*input);
    // The reader must stop exactly at the end of the record, since in a larger chunk other fields
    // follow the transform.
    EXPECT_EQ(input->GetPosition(), input->GetSize());
    EXPECT_EQ(read.GetPosition().y, 2.0f);
    EXPECT_EQ(read.GetRotation().y, -0.5f);
    EXPECT_EQ(read.GetScale().z, 0.5f);
    EXPECT_EQ(read.GetPivotPosition().y, 4.0f);
    EXPECT_TRUE(read.IsPivotPositionSet());
    EXPECT_FALSE(read.IsPivotRotationSet());
    EXPECT_EQ(read.GetStartTime(), -1.0f);
    ASSERT_EQ(read.GetEnvelopes().GetCount(), 1u);
    EXPECT_EQ(read.GetEnvelopes()[0].channel, 3u);

    // Every shorter length is tried, from empty to one byte missing, so the cuts also fall inside
    // the envelope's keys and the padding.
    for (std::size_t size = 0; size < bytes.size(); ++size)
    {
        auto cut = images.Open(bytes_t(bytes.begin(), bytes.begin() + size));
        test_entity_c target;
        EXPECT_THROW(target.ReadTransform(*cut), file_error_c) << size;
    }
}

TEST(EntityStreamTest, AnEnvelopeOnAnUnknownChannelIsKeptButDrivesNothing)
{
    // An envelope list whose channels name the pivot-set flag slot, a link slot and nothing.
    layout_c record;
    record.U32(3);
    for (std::uint32_t channel : {13u, 18u, 5000u})
    {
        // Each envelope takes 4 + 4 bytes of head, 2 * 40 bytes of keys and 4 bytes at the end, 92
        // in all.
        record.U32(channel).U32(2);
        record.F32(7).F32(0).U8(3).Pad(3).Pad(28);
        record.F32(9).F32(1).U8(3).Pad(3).Pad(28);
        record.U8(1).U8(1).Pad(2);
    }
    // The twelve floats are position, rotation, scale and pivot position; indices 6 to 8 are the
    // scale.
    for (int i = 0; i < 12; ++i)
        record.F32(i == 6 || i == 7 || i == 8 ? 1.0f : 0.0f);
    record.U8(0).Pad(3).F32(0).F32(0).F32(0).U8(0).Pad(3).F32(0);

    input_images_c images;
    auto input = images.Open(record.bytes);
    test_entity_c entity;
    entity.ReadTransform(*input);
    EXPECT_EQ(entity.GetEnvelopes().GetCount(), 3u);
    // Animate and Rewind both write key values to channels, so each has to skip a slot without a
    // float. Writing 7 or 9 into slot 13 or 18 would overwrite a flag or a link.
    entity.Animate(0.5f);
    entity.Rewind();
    EXPECT_FALSE(entity.IsPivotPositionSet());
    EXPECT_EQ(entity.GetParent(), nullptr);
    EXPECT_EQ(entity.GetScale().x, 1.0f);
    EXPECT_EQ(entity.GetPosition().x, 0.0f);
}

} // namespace
