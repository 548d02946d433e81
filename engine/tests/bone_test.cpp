/*
 * Checks how bone_c turns its rest pose, current pose and a camera into a skin matrix, and how a
 * bone is saved and read back. UpdateRest builds the rest matrix and its inverse, UpdateTransform
 * the world matrix, UpdateView the camera-space matrix, and UpdateSkin joins that one with the
 * rest inverse, so the calls have to come in that order. A parent is updated before its child,
 * because the child multiplies in the parent's finished matrix. The chunk tests start from the
 * bone built by MakeBone and compare, alter or cut its bytes.
 */
#include "engine/bone.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/file.h"
#include "engine/camera.h"
#include "engine/chunk.h"
#include "engine/null_object.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/geom_stream_support.h"
#include "engine/tests/mesh_test_support.h"

namespace
{

const float kHalfPi = 1.5707963267948966f;

// A camera moved and turned so that its view matrix is nothing simple.
void PlaceCamera(camera_c& _camera)
{
    _camera.SetPosition({3.0f, -2.0f, 1.0f});
    _camera.SetRotation({0.4f, -0.3f, 0.2f});
    _camera.UpdateTransform(nullptr);
}

TEST(BoneTest, StartsAtRest)
{
    bone_c bone("Arm");
    EXPECT_STREQ(bone.GetName().c_str(), "Arm");
    ExpectVectorNear(bone.GetRestPosition(), {0, 0, 0}, "rest position", 0.0f);
    ExpectVectorNear(bone.GetRestRotation(), {0, 0, 0}, "rest rotation", 0.0f);
    EXPECT_EQ(bone.GetRestLength(), 0.0f);
    EXPECT_TRUE(bone.GetMatrixFlag());
    EXPECT_TRUE(bone.GetWeightMapName().IsEmpty());
    EXPECT_EQ(bone.GetParent(), nullptr);
    // These five matrices hold the identity before the first update call, so a new bone leaves
    // vertices unmoved until it is posed.
    for (const matrix4x3_c* m : {&bone.GetRestMatrix(), &bone.GetRestInverse(), &bone.GetWorldMatrix(),
                                 &bone.GetViewMatrix(), &bone.GetSkinMatrix()})
        ExpectMatrixNear(*m, Identity(), "matrix", 0.0f);
}

TEST(BoneTest, ChannelTableFollowsTheFields)
{
    bone_c bone("Arm");
    const bone_c& view = bone;
    struct case_c
    {
        std::uint32_t channel;
        const float* field;
    };
    const case_c cases[] = {
        {21, &view.GetRestPosition().x}, {22, &view.GetRestPosition().y}, {23, &view.GetRestPosition().z},
        {24, &view.GetRestRotation().x}, {25, &view.GetRestRotation().y}, {26, &view.GetRestRotation().z},
        {1, &view.GetPosition().x},      {9, &view.GetScale().z},
    };
    // Addresses are compared, not values: the rest fields start at 0, so equal values would not
    // show a channel bound to the wrong one.
    for (const case_c& c : cases)
        EXPECT_EQ(bone.GetChannel(c.channel), c.field) << c.channel;
    ASSERT_NE(bone.GetChannel(bone_c::CHANNEL_REST_LENGTH), nullptr);
    // The matrices, the flag and the name keep their numbers but drive nothing.
    for (std::uint32_t channel = 28; channel < bone_c::channel_count + 5; ++channel)
        EXPECT_EQ(bone.GetChannel(channel), nullptr) << channel;
    EXPECT_EQ(bone.GetChannelCount(), 92u);
}

// LinearEnvelope takes a start time and value, then an end time and value. At 0.5 the length,
// running from 0 to 2, reads 1, and y, running from 1 to 3, reads 2. Rewind brings back the values
// for time 0, which are 0 and 1.
TEST(BoneTest, EnvelopesDriveTheRestPose)
{
    bone_c bone("Arm");
    bone.AddEnvelope(LinearEnvelope(0.0f, 0.0f, 1.0f, 2.0f), bone.GetChannel(bone_c::CHANNEL_REST_LENGTH));
    bone.AddEnvelope(LinearEnvelope(0.0f, 1.0f, 1.0f, 3.0f),
                     bone.GetChannel(bone_c::CHANNEL_REST_POSITION + 1));
    bone.Animate(0.5f);
    EXPECT_FLOAT_EQ(bone.GetRestLength(), 1.0f);
    EXPECT_FLOAT_EQ(bone.GetRestPosition().y, 2.0f);
    bone.Rewind();
    EXPECT_FLOAT_EQ(bone.GetRestLength(), 0.0f);
    EXPECT_FLOAT_EQ(bone.GetRestPosition().y, 1.0f);
}

TEST(BoneTest, ARootBoneAtItsRestPoseSkinsLikeTheCamera)
{
    bone_c bone("Root");
    bone.SetRestPosition({0.0f, 1.0f, 0.0f});
    bone.UpdateRest();
    ExpectVectorNear(ApplyPoint(bone.GetRestInverse(), {2.0f, 5.0f, -1.0f}), {2.0f, 4.0f, -1.0f},
                     "moved down");

    // The current pose equals the rest pose.
    bone.SetPosition({0.0f, 1.0f, 0.0f});
    bone.UpdateTransform(nullptr);
    camera_c camera("Eye");
    PlaceCamera(camera);
    bone.UpdateView(camera);
    // The rest inverse moves a vertex down by 1 and the world matrix moves it up by 1 again. The
    // two cancel, and what is left of the product is the camera's view matrix alone.
    bone.UpdateSkin();
    ExpectMatrixNear(bone.GetSkinMatrix(), camera.GetViewMatrix(), "skin");
}

TEST(BoneTest, TheRestPoseTurnsByThePivotAndFollowsTheParentsRest)
{
    bone_c parent("Upper");
    parent.SetRestRotation({kHalfPi, 0.0f, 0.0f});
    parent.SetRestPosition({0.0f, 2.0f, 0.0f});
    // Must come before the child's UpdateRest, which reads this matrix; otherwise the child would
    // be placed against an identity parent.
    parent.UpdateRest();

    bone_c child("Lower");
    child.SetRestPosition({1.0f, 0.0f, 0.0f});
    child.SetPivotRotation({0.0f, 0.0f, kHalfPi});
    child.SetParent(&parent);
    child.UpdateRest();

    matrix4x3_c rotation;
    matrix4x3_c pivot;
    RotationMatrix4x3(rotation, 0.0f, 0.0f, 0.0f);
    RotationMatrix4x3(pivot, 0.0f, 0.0f, kHalfPi);
    // The leftmost matrix is applied first: the child's rest rotation, which is zero here, then
    // the pivot, the rest position and last the parent's rest matrix.
    const matrix4x3_c expected =
        Product(Product(Product(rotation, pivot), Translation({1.0f, 0.0f, 0.0f})), parent.GetRestMatrix());
    ExpectMatrixNear(child.GetRestMatrix(), expected, "rest");
    ExpectMatrixNear(Product(child.GetRestMatrix(), child.GetRestInverse()), Identity(), "inverse");
    // The child's joint sits one unit along the parent's turned x axis, above the parent.
    matrix4x3_c heading;
    RotationMatrix4x3(heading, kHalfPi, 0.0f, 0.0f);
    const vector3_c along = ApplyPoint(heading, {1.0f, 0.0f, 0.0f});
    // Neither the child's rotation nor its pivot moves its own origin, so the joint depends on the
    // child's rest position and the parent's rest pose alone.
    ExpectVectorNear(ApplyPoint(child.GetRestMatrix(), {0, 0, 0}), {along.x, along.y + 2.0f, along.z},
                     "joint");
}

TEST(BoneTest, ARootBoneFollowsTheMeshObjectAndAChildItsParent)
{
    null_object_c object("Body");
    object.SetPosition({10.0f, 0.0f, 0.0f});
    object.SetRotation({0.0f, 0.0f, kHalfPi});
    object.UpdateTransform(nullptr);

    bone_c root("Root");
    root.SetScale({2.0f, 2.0f, 2.0f});
    root.SetRotation({0.3f, 0.0f, 0.0f});
    root.SetPosition({0.0f, 1.0f, 0.0f});
    root.UpdateTransform(&object);

    matrix4x3_c scale;
    matrix4x3_c rotation;
    ScalingMatrix4x3(scale, {2.0f, 2.0f, 2.0f});
    RotationMatrix4x3(rotation, 0.3f, 0.0f, 0.0f);
    // Scale comes first so that it does not stretch the bone's own offset, which stays (0, 1, 0)
    // and does not become (0, 2, 0).
    const matrix4x3_c own = Product(Product(scale, rotation), Translation({0.0f, 1.0f, 0.0f}));
    ExpectMatrixNear(root.GetWorldMatrix(), Product(own, object.GetWorldMatrix()), "root");

    bone_c child("Tip");
    child.SetPosition({0.0f, 0.0f, 3.0f});
    child.SetParent(&root);
    // The object is passed here too, but a bone with a parent does not use it: the expected
    // product holds the object's matrix once, through the root. Applying it again would add the
    // object's offset of 10 a second time.
    child.UpdateTransform(&object);
    ExpectMatrixNear(child.GetWorldMatrix(), Product(Translation({0.0f, 0.0f, 3.0f}), root.GetWorldMatrix()),
                     "child");
}

// The flag stays true while neither the bone, its parent nor the object has an uneven scale. {3,
// 3, 3} is even and keeps it; {1, 2, 1} on the root or {1, 1, 2} on the object clears it. The
// child has no scale of its own yet takes over the root's flag, so the root must be updated first.
TEST(BoneTest, UnevenScaleClearsTheMatrixFlagDownTheChain)
{
    struct case_c
    {
        const char* what;
        vector3_c object_scale;
        vector3_c root_scale;
        bool root_flag;
    };
    const case_c cases[] = {
        {"even everywhere", {1, 1, 1}, {3, 3, 3}, true},
        {"uneven bone", {1, 1, 1}, {1, 2, 1}, false},
        {"uneven object", {1, 1, 2}, {1, 1, 1}, false},
    };
    for (const case_c& c : cases)
    {
        null_object_c object("Body");
        object.SetScale(c.object_scale);
        object.UpdateTransform(nullptr);
        bone_c root("Root");
        root.SetScale(c.root_scale);
        root.UpdateTransform(&object);
        bone_c child("Tip");
        child.SetParent(&root);
        child.UpdateTransform(&object);
        EXPECT_EQ(root.GetMatrixFlag(), c.root_flag) << c.what;
        EXPECT_EQ(child.GetMatrixFlag(), c.root_flag) << c.what;
    }
    bone_c lone("Lone");
    lone.SetScale({1.0f, 2.0f, 1.0f});
    lone.UpdateTransform(nullptr);
    EXPECT_FALSE(lone.GetMatrixFlag());
}

TEST(BoneTest, TheSkinCarriesARestVertexWithTheBoneIntoCameraSpace)
{
    null_object_c object("Body");
    object.SetPosition({0.0f, 0.0f, 5.0f});
    object.UpdateTransform(nullptr);
    camera_c camera("Eye");
    PlaceCamera(camera);

    bone_c bone("Arm");
    bone.SetRestPosition({0.0f, 1.0f, 0.0f});
    bone.SetPosition({0.0f, 1.0f, 0.0f});
    bone.SetRotation({kHalfPi, 0.0f, 0.0f});
    bone.UpdateRest();
    bone.UpdateTransform(&object);
    bone.UpdateView(camera);
    bone.UpdateSkin();

    // A vertex one unit along x from the joint at rest swings a quarter turn about y with the bone.
    matrix4x3_c heading;
    RotationMatrix4x3(heading, kHalfPi, 0.0f, 0.0f);
    const vector3_c swung = ApplyPoint(heading, {1.0f, 0.0f, 0.0f});
    // The rest vertex (1, 1, 0) less the joint (0, 1, 0) is (1, 0, 0), which the bone's rotation
    // turns. Adding back the joint's 1 in y and the object's 5 in z gives the world point, and the
    // camera's view matrix takes it from there.
    const vector3_c world{swung.x, swung.y + 1.0f, swung.z + 5.0f};
    ExpectVectorNear(ApplyPoint(bone.GetSkinMatrix(), {1.0f, 1.0f, 0.0f}),
                     ApplyPoint(camera.GetViewMatrix(), world), "vertex");
}

TEST(BoneTest, ACopyKeepsEveryFieldButTheParent)
{
    bone_c parent("Upper");
    bone_c bone("Arm");
    bone.SetParent(&parent);
    bone.SetRestPosition({1, 2, 3});
    bone.SetRestRotation({0.1f, 0.2f, 0.3f});
    bone.SetRestLength(4.5f);
    bone.SetWeightMapName("ArmMap");
    bone.SetPosition({0, 1, 0});
    // The uneven scale clears the matrix flag, which is true in a new bone, so a false flag in the
    // copy must have been carried over.
    bone.SetScale({1, 3, 1});
    bone.AddEnvelope(LinearEnvelope(0, 0, 1, 1), &bone.GetPosition().x);
    bone.UpdateRest();
    bone.UpdateTransform(nullptr);
    camera_c camera("Eye");
    PlaceCamera(camera);
    bone.UpdateView(camera);
    bone.UpdateSkin();

    bone_c copy(bone);
    EXPECT_STREQ(copy.GetName().c_str(), "Arm");
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.previous, nullptr);
    EXPECT_EQ(copy.next, nullptr);
    ExpectVectorNear(copy.GetRestPosition(), {1, 2, 3}, "rest position", 0.0f);
    ExpectVectorNear(copy.GetRestRotation(), {0.1f, 0.2f, 0.3f}, "rest rotation", 0.0f);
    EXPECT_EQ(copy.GetRestLength(), 4.5f);
    EXPECT_STREQ(copy.GetWeightMapName().c_str(), "ArmMap");
    EXPECT_EQ(copy.GetEnvelopes().GetCount(), 1u);
    EXPECT_FALSE(copy.GetMatrixFlag());
    // No update is called on the copy and the tolerance is zero, so the matrices must come over
    // with the copy itself.
    ExpectMatrixNear(copy.GetRestMatrix(), bone.GetRestMatrix(), "rest", 0.0f);
    ExpectMatrixNear(copy.GetRestInverse(), bone.GetRestInverse(), "rest inverse", 0.0f);
    ExpectMatrixNear(copy.GetWorldMatrix(), bone.GetWorldMatrix(), "world", 0.0f);
    ExpectMatrixNear(copy.GetViewMatrix(), bone.GetViewMatrix(), "view", 0.0f);
    ExpectMatrixNear(copy.GetSkinMatrix(), bone.GetSkinMatrix(), "skin", 0.0f);
}

// ---- "BONE" chunk ----------------------------------------------------------------------------

bone_c MakeBone()
{
    bone_c bone("Arm");
    bone.SetPosition({1, 2, 3});
    bone.SetPivotRotation({0, 0.5f, 0});
    bone.AddEnvelope(LinearEnvelope(0, 1, 2, 3), &bone.GetRotation().y);
    bone.SetRestPosition({4, 5, 6});
    bone.SetRestRotation({0.25f, 0.5f, 0.75f});
    bone.SetRestLength(7.5f);
    bone.SetWeightMapName("ArmMap");
    return bone;
}

TEST(BoneChunkTest, WritesNameTransformRestPoseAndWeightMap)
{
    const bone_c bone = MakeBone();
    ofs_file_c transform;
    // These bytes come from the bone's own writer, so the test fixes the place of the transform
    // block within the chunk but not its inner layout.
    bone.WriteTransform(transform);

    expected_bytes_c body;
    body.Text("Arm");
    const bytes_t transform_bytes = Contents(transform);
    body.bytes.insert(body.bytes.end(), transform_bytes.begin(), transform_bytes.end());
    for (float value : {4.0f, 5.0f, 6.0f, 0.25f, 0.5f, 0.75f, 7.5f})
        body.Float(value);
    body.Text("ArmMap");

    expected_bytes_c chunk;
    // The length counts the body alone, without the 12 bytes of tag, version and length.
    chunk.Word(MakeTag("BONE")).Word(1).Word(static_cast<std::uint32_t>(body.bytes.size()));
    chunk.bytes.insert(chunk.bytes.end(), body.bytes.begin(), body.bytes.end());
    EXPECT_EQ(Hex(WrittenBytes(bone)), Hex(chunk.bytes));
}

TEST(BoneChunkTest, ReadsBackWhatItWrote)
{
    const bone_c bone = MakeBone();
    // A second chunk behind it stays for the next reader.
    ofs_file_c out;
    bone.Write(out);
    const std::uint32_t chunk_size = out.GetSize();
    bone_c("Next").Write(out);
    stream_c stream(Contents(out));

    std::unique_ptr<bone_c> read(bone_c::Read(*stream.file));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(stream.file->GetPosition(), chunk_size);
    EXPECT_EQ(Hex(WrittenBytes(*read)), Hex(WrittenBytes(bone)));
    EXPECT_STREQ(read->GetName().c_str(), "Arm");
    EXPECT_STREQ(read->GetWeightMapName().c_str(), "ArmMap");
    EXPECT_EQ(read->GetRestLength(), 7.5f);
    EXPECT_TRUE(read->IsPivotRotationSet());
    EXPECT_EQ(read->GetEnvelopes().GetCount(), 1u);

    std::unique_ptr<bone_c> next(bone_c::Read(*stream.file));
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->GetName().c_str(), "Next");
    EXPECT_EQ(bone_c::Read(*stream.file), nullptr);
}

TEST(BoneChunkTest, OtherChunksAndVersionsAreLeftUnread)
{
    bytes_t version_2 = WrittenBytes(MakeBone());
    // Bytes 0 to 3 are the tag and byte 4 is the low byte of the version, so this turns version 1
    // into 2 and leaves the rest valid.
    version_2[4] = 2;
    bytes_t other_tag = WrittenBytes(MakeBone());
    other_tag[0] = 'N';
    const struct
    {
        const char* what;
        bytes_t bytes;
    } cases[] = {
        {"version 2", version_2},
        {"another tag", other_tag},
        {"three bytes", Bytes({'B', 'O', 'N'})},
        {"nothing", {}},
    };
    for (const auto& c : cases)
    {
        stream_c stream(c.bytes);
        EXPECT_EQ(bone_c::Read(*stream.file), nullptr) << c.what;
        // A refused chunk leaves the position at 0, so that another reader can try the same bytes.
        EXPECT_EQ(stream.file->GetPosition(), 0u) << c.what;
    }
}

TEST(BoneChunkTest, AChunkCutShortFailsWithAFileError)
{
    bytes_t bytes = WrittenBytes(MakeBone());
    // Every cut from just after the tag to one byte short of the end, with the block length
    // mended so that the block itself is whole and only its fields are missing.
    for (std::size_t size = 4; size < bytes.size(); ++size)
    {
        stream_c stream(CutWithMendedLength(bytes, size));
        // At size 4 the tag matches but the version is missing, which throws, whereas the three
        // bytes in the test above return null. Once the tag is whole and matches, missing data
        // counts as an error and not as someone else's chunk.
        EXPECT_THROW(bone_c::Read(*stream.file), file_error_c) << size;
    }
}

} // namespace
