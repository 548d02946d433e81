/*
 * Tests a light's flag rules, effective colour, transform into camera space, channels, copying and
 * its "LGHT" chunk. The flag tests lay down how SetType, SetTypeBits and ClearFlags settle on one
 * type and at most one falloff. In the transform test UpdateTransform builds the world matrix and
 * Prepare then combines it with a camera, so the order of those calls matters. The chunk tests
 * rest on one sample light described twice, once as bytes and once as an object, and the two must
 * be kept in step.
 */
#include "engine/light.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/node_list.h"
#include "engine/camera.h"
#include "engine/tests/engine_test_support.h"

namespace
{

const float kPi = 3.14159265358979f;

// ---- Type and falloff flags ----------------------------------------------------------------------

TEST(LightFlagTest, Defaults)
{
    light_c light("sun");
    EXPECT_STREQ(light.GetName().c_str(), "sun");
    // 25 is the directional bit 1 together with bits 8 and 16. Those two are on in a new light,
    // and the flag tables carry them along.
    EXPECT_EQ(light.GetFlags(), 25u);
    EXPECT_EQ(light.GetIntensity(), 1.0f);
    EXPECT_EQ(light.GetShadowStrength(), 1.0f);
    EXPECT_EQ(light.GetColor().x, 0.0f);
    EXPECT_EQ(light.GetParameter(), 0.0f);
    EXPECT_EQ(light.GetConeAngle(), 0.0f);
    EXPECT_TRUE(light.GetMatrixFlag());
    EXPECT_TRUE(light.IsUniformWithCamera());
}

TEST(LightFlagTest, TypeOperations)
{
    enum operation_e
    {
        // Adds bits to those present, after which the lowest type bit wins: point on a directional
        // light (2 with 1) stays 1, while point on a spot light (2 with 4) becomes 2. Falloff
        // works alike: of 32 and 64, the 32 remains.
        set_type,
        // Replaces the type instead of adding to it. Given several type bits it takes the lowest,
        // so 6 gives 2, and given none it falls back to 1.
        set_type_bits,
        // A light must keep a type: clearing 2 and 8 from 26 + 64 leaves 16 + 64, and the
        // directional bit is then added to make 17 + 64.
        clear_flags,
    };
    struct flag_case_c
    {
        const char* what;
        std::uint32_t before;
        operation_e operation;
        std::uint32_t bits;
        std::uint32_t after;
    } cases[] = {
        {"SetTypeBits point on a new light", 25, set_type_bits, 2, 26},
        {"SetType point on a new light stays directional", 25, set_type, 2, 25},
        {"SetType spot on a point light stays point", 26, set_type, 4, 26},
        {"SetType point on a spot light becomes point", 28, set_type, 2, 26},
        {"SetType directional on a spot light", 28 | 64, set_type, 1, 25 | 64},
        {"SetType inverse distance drops inverse square", 26 | 64, set_type, 32, 26 | 32},
        {"SetType inverse square keeps inverse distance", 26 | 32, set_type, 64, 26 | 32},
        {"SetType shadows", 26, set_type, 128, 26 | 128},
        {"SetTypeBits spot keeps the other flags", 25 | 32 | 128, set_type_bits, 4, 28 | 32 | 128},
        {"SetTypeBits directional before point", 26, set_type_bits, 3, 25},
        {"SetTypeBits point before spot", 25, set_type_bits, 6, 26},
        {"SetTypeBits without a type bit", 28, set_type_bits, 0x18, 25},
        {"ClearFlags directional sets it again", 25, clear_flags, 1, 25},
        {"ClearFlags the point type", 26 | 64, clear_flags, 2 | 8, 17 | 64},
        {"ClearFlags a spot light's falloff", 28 | 32, clear_flags, 32, 28},
    };
    for (const flag_case_c& test : cases)
    {
        light_c light("lamp");
        // Three calls bring the new light to the wanted flags. For 90 = 2 + 8 + 16 + 64, the first
        // makes the type 2, the second drops the non-type bits that 90 lacks, and the third adds
        // 8, 16 and 64. The mask ~7 keeps the last two calls away from the type bits.
        light.SetTypeBits(test.before);
        light.ClearFlags(~test.before & ~7u);
        light.SetType(test.before & ~7u);
        // A wrong start ends the test here, so that it is not taken for a wrong result of the
        // operation.
        ASSERT_EQ(light.GetFlags(), test.before) << test.what << ": setting up";
        switch (test.operation)
        {
        case set_type:
            light.SetType(test.bits);
            break;
        case set_type_bits:
            light.SetTypeBits(test.bits);
            break;
        case clear_flags:
            light.ClearFlags(test.bits);
            break;
        }
        EXPECT_EQ(light.GetFlags(), test.after) << test.what;
    }
}

TEST(LightFlagTest, FalloffFollowsTypeAndBits)
{
    struct falloff_case_c
    {
        // A directional light reports no falloff even when a falloff bit was given to it, so code
        // that needs the falloff has to ask these methods and not the bits.
        std::uint32_t type, falloff;
        bool any, inverse_distance, inverse_square;
    } cases[] = {
        {LIGHT_DIRECTIONAL, 0, false, false, false},
        {LIGHT_DIRECTIONAL, LIGHT_INVERSE_DISTANCE, false, false, false},
        {LIGHT_DIRECTIONAL, LIGHT_INVERSE_SQUARE, false, false, false},
        {LIGHT_POINT, 0, false, false, false},
        {LIGHT_POINT, LIGHT_INVERSE_DISTANCE, true, true, false},
        {LIGHT_POINT, LIGHT_INVERSE_SQUARE, true, false, true},
        {LIGHT_SPOT, LIGHT_INVERSE_DISTANCE, true, true, false},
        {LIGHT_SPOT, LIGHT_INVERSE_SQUARE, true, false, true},
    };
    for (const falloff_case_c& test : cases)
    {
        light_c light("lamp");
        light.SetTypeBits(test.type);
        light.SetType(test.falloff);
        EXPECT_EQ(light.HasFalloff(), test.any) << test.type << " " << test.falloff;
        EXPECT_EQ(light.HasInverseDistanceFalloff(), test.inverse_distance)
            << test.type << " " << test.falloff;
        EXPECT_EQ(light.HasInverseSquareFalloff(), test.inverse_square) << test.type << " " << test.falloff;
    }
}

// ---- Colour, transform, camera space -------------------------------------------------------------

TEST(LightColourTest, EffectiveColourScalesByBothIntensities)
{
    // The result is the colour times both intensities: 0.5 * 0.5 * 0.5 = 0.125 for red in the
    // third case. A negative intensity is not clamped and gives negative components.
    struct colour_case_c
    {
        float intensity, global;
        vector3_c expected;
    } cases[] = {
        {1.0f, 1.0f, {0.5f, 0.25f, 1.0f}},      {2.0f, 0.5f, {0.5f, 0.25f, 1.0f}},
        {0.5f, 0.5f, {0.125f, 0.0625f, 0.25f}}, {1.0f, 0.0f, {0, 0, 0}},
        {-1.0f, 1.0f, {-0.5f, -0.25f, -1.0f}},
    };
    for (const colour_case_c& test : cases)
    {
        light_c light("lamp");
        light.SetColor({0.5f, 0.25f, 1.0f});
        light.SetIntensity(test.intensity);
        light.UpdateColor(test.global);
        ExpectVectorNear(light.GetEffectiveColor(), test.expected, std::to_string(test.intensity));
        // The light's own colour must stay as set, or repeated updates would multiply the
        // intensities in again.
        EXPECT_EQ(light.GetColor().x, 0.5f);
    }
}

TEST(LightTransformTest, TargetPositionParentAndCameraSpace)
{
    fixed_entity_c target({0, 0, 10});
    // Passed as the default parent further down. Updating under it turns the light's matrix flag
    // false, and updating without a parent turns it true again.
    fixed_entity_c parent({0, 100, 0}, false);
    light_c light("spot");
    // The first angle turns about the vertical axis: a quarter turn takes the forward direction,
    // row 2 of the matrix, from +z to +x.
    light.SetRotation({kPi / 2, 0, 0});
    light.SetPosition({0, 0, 0});
    light.UpdateTransform(nullptr);
    // This refers to the light's own matrix, so later UpdateTransform calls show through it
    // without fetching it again.
    const matrix4x3_c& w = light.GetWorldMatrix();
    ExpectVectorNear({w[2][0], w[2][1], w[2][2]}, {1, 0, 0}, "rotation");

    light.SetTarget(&target);
    // The aim replaces the rotation set above and is taken before the parent is applied: from (0,
    // 0, 5) to (0, 0, 10) gives +z. Measured from the world position (0, 100, 5) it would tilt
    // downwards.
    light.SetPosition({0, 0, 5});
    light.SetScale({2, 2, 2}); // not part of a light's transform
    light.UpdateTransform(&parent);
    ExpectVectorNear({w[2][0], w[2][1], w[2][2]}, {0, 0, 1}, "target");
    // Local z of 1 plus the position's 5 gives 6, and the parent adds 100 to y. Had the scale of 2
    // counted, z would be 7.
    ExpectVectorNear(ApplyPoint(w, {0, 0, 1}), {0, 100, 6}, "position and default parent");
    EXPECT_FALSE(light.GetMatrixFlag());
    for (vector3_c p : {vector3_c{0, 0, 0}, vector3_c{3, -1, 2}})
        ExpectVectorNear(ApplyPoint(light.GetWorldToLocal(), ApplyPoint(w, p)), p, "world to local");
    // The inverse of a pure rotation is its transpose, so entries are expected to match exactly,
    // without a tolerance. This depends on the scale staying out of the matrix.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            EXPECT_EQ(light.GetInverseRotation()[row][column], w[column][row]);
            EXPECT_EQ(light.GetRotationMatrix()[row][column], light.GetWorldToLocal()[column][row]);
        }

    // Camera space: the world matrix times the camera's view matrix.
    camera_c camera("eye");
    camera.SetPosition({0, 100, 0});
    camera.SetRotation({kPi, 0, 0}); // looking along -z
    // The camera has to be updated before Prepare, which uses its view matrix.
    camera.UpdateTransform(nullptr);
    light.Prepare(camera);
    // The light's origin (0, 100, 5) seen from the camera at (0, 100, 0) looking along -z is
    // 5 units behind it; right is -x.
    ExpectVectorNear(ApplyPoint(light.GetCameraSpaceMatrix(), {0, 0, 0}), {0, 0, -5}, "camera space");
    // The difference from the origin's result, (-1, 0, 0), is the light's x axis in camera space.
    // It points left because the camera faces -z.
    ExpectVectorNear(ApplyPoint(light.GetCameraSpaceMatrix(), {1, 0, 0}), {-1, 0, -5}, "camera space x");
    // The camera-space rotation is kept transposed, like the inverse rotation above.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(light.GetCameraSpaceRotation()[row][column], light.GetCameraSpaceMatrix()[column][row]);
    EXPECT_FALSE(light.IsUniformWithCamera()); // the light's flag is false
    // With no default parent the light's flag becomes true again, and Prepare is repeated because
    // the world matrix has changed.
    light.UpdateTransform(nullptr);
    light.Prepare(camera);
    EXPECT_TRUE(light.IsUniformWithCamera());
}

// ---- Channels and copies -------------------------------------------------------------------------

TEST(LightChannelTest, TableFollowsTheFieldOrder)
{
    light_c light("lamp");
    // The numbering goes on from the entity's channels: the light's floats begin at 21 and
    // inherited ones keep their numbers, as the check of channel 3 shows.
    EXPECT_EQ(light.GetChannelCount(), 101u);
    struct row_c
    {
        std::uint32_t channel;
        const char* what;
    } animatable[] = {
        {21, "red"},         {22, "green"},           {23, "blue"},
        {24, "intensity"},   {28, "parameter"},       {29, "cone"},
        {30, "edge"},        {31, "shadow red"},      {32, "shadow green"},
        {33, "shadow blue"}, {34, "shadow strength"},
    };
    // Each channel gets a value of its own, from 1 for red to 11 for shadow strength, so a getter
    // that reads a wrong slot shows which one it got.
    float value = 1.0f;
    for (const row_c& row : animatable)
    {
        float* member = light.GetChannel(row.channel);
        ASSERT_NE(member, nullptr) << row.what;
        *member = value;
        value += 1.0f;
    }
    ExpectVectorNear(light.GetColor(), {1, 2, 3}, "colour");
    EXPECT_EQ(light.GetIntensity(), 4.0f);
    EXPECT_EQ(light.GetParameter(), 5.0f);
    EXPECT_EQ(light.GetConeAngle(), 6.0f);
    EXPECT_EQ(light.GetEdgeAngle(), 7.0f);
    ExpectVectorNear(light.GetShadowColor(), {8, 9, 10}, "shadow colour");
    EXPECT_EQ(light.GetShadowStrength(), 11.0f);
    for (std::uint32_t channel : {25u, 26u, 27u})
        EXPECT_EQ(light.GetChannel(channel), nullptr) << channel;
    // The slots after shadow strength give null, up to and including the number equal to the
    // count.
    for (std::uint32_t channel = 35; channel <= 101; ++channel)
        EXPECT_EQ(light.GetChannel(channel), nullptr) << channel;
    EXPECT_EQ(light.GetChannel(3), &light.GetPosition().z);

    // The second key's value stays at its default, which the expected result needs to be 0: fading
    // from 1 to 0, a quarter of the way gives 0.75. This replaces the 4 written to the intensity
    // earlier.
    envelope_c fade;
    fade.keys.resize(2);
    fade.keys[0].value = 1.0f;
    fade.keys[1].time = 1.0f;
    fade.keys[1].shape = SHAPE_LINEAR;
    light.AddEnvelope(fade, light.GetChannel(light_c::CHANNEL_INTENSITY));
    EXPECT_EQ(light.GetEnvelopes()[0].channel, 24u);
    light.Animate(0.25f);
    EXPECT_FLOAT_EQ(light.GetIntensity(), 0.75f);
}

TEST(LightCopyTest, CopiesFieldsButNotLinksOrListPlace)
{
    fixed_entity_c other({0, 0, 0});
    light_c first("first");
    light_c second("second");
    node_list_c<light_c> list;
    // The list links lights through their own previous and next members. A copy that took these
    // over would point at neighbours that do not point back to it.
    list.PushBack(&first);
    list.PushBack(&second);
    first.SetColor({0.1f, 0.2f, 0.3f});
    first.SetSpotAngles(0.5f, 0.25f);
    first.SetTypeBits(LIGHT_SPOT);
    first.SetParent(&other);
    first.SetTarget(&other);
    light_c copy(first);
    EXPECT_STREQ(copy.GetName().c_str(), "first");
    EXPECT_EQ(copy.previous, nullptr);
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.GetTarget(), nullptr);
    EXPECT_EQ(copy.GetColor().z, 0.3f);
    EXPECT_EQ(copy.GetEdgeAngle(), 0.25f);
    EXPECT_EQ(copy.GetFlags(), 28u);
    // Copying must not disturb the original's place in the list either.
    EXPECT_EQ(first.next, &second);
    // The lights are locals, so they are unlinked before the list and the lights go out of scope.
    list.Remove(&first);
    list.Remove(&second);
}

// ---- The "LGHT" chunk ----------------------------------------------------------------------------

bytes_t Chunk(const char* _tag, std::uint32_t _version, const bytes_t& _body)
{
    return ChunkLayout(_tag, _version, _body);
}

// A point light "L" with the default transform, colour (1, 0.5, 0.25), intensity 2, parameter 3,
// spot angles 0.5 and 0.75, shadow colour (0.125, 0, 1), shadow strength 0.5, flags 26 + 128.
layout_c SmallLightBody()
{
    layout_c body;
    // Supplies the name and the default transform, which stand before the light's own fields.
    ItemHeadLayout(body, "L");
    body.F32(1).F32(0.5f).F32(0.25f); // colour
    body.F32(2);                      // intensity
    body.F32(3);                      // light parameter
    body.F32(0.5f).F32(0.75f);        // spot angles
    body.F32(0.125f).F32(0).F32(1);   // shadow colour
    body.F32(0.5f);                   // shadow strength
    // The sum is 154: the point type 2, bits 8 and 16 of a new light, and the shadow bit 128.
    body.U32(26 + 128);               // flags
    return body;
}

// The caller owns the returned light. Its values must match SmallLightBody field for field, or the
// byte comparison fails.
light_c* SmallLight()
{
    light_c* light = new light_c("L");
    light->SetColor({1, 0.5f, 0.25f});
    light->SetIntensity(2);
    light->SetParameter(3);
    light->SetSpotAngles(0.5f, 0.75f);
    light->SetShadowColor({0.125f, 0, 1});
    light->SetShadowStrength(0.5f);
    // SetTypeBits is needed here: SetType would add the point bit to the directional bit of a new
    // light, and directional would win. For the shadow bit SetType is right, since it keeps the
    // type.
    light->SetTypeBits(LIGHT_POINT);
    light->SetType(LIGHT_CASTS_SHADOWS);
    return light;
}

TEST(LightChunkTest, SmallLightHasTheDocumentedBytes)
{
    std::unique_ptr<light_c> light(SmallLight());
    ofs_file_c file;
    light->Write(file);
    const bytes_t expected = Chunk("LGHT", 3, SmallLightBody().bytes);
    // The light's own fields take 48 of the 144 bytes; the chunk's header, the name and the
    // transform take the other 96.
    ASSERT_EQ(expected.size(), 144u);
    EXPECT_EQ(Hex(Contents(file)), Hex(expected));
}

TEST(LightChunkTest, RoundTrip)
{
    std::unique_ptr<light_c> light(SmallLight());
    light->SetPosition({4, 5, 6});
    light->SetStartTime(2.0f);
    // An envelope makes the chunk longer than the sample, so the reader has to follow the stored
    // counts to find the light's fields behind it.
    envelope_c pulse;
    pulse.keys.resize(2);
    pulse.keys[1].time = 1.0f;
    pulse.keys[1].value = 1.0f;
    light->AddEnvelope(pulse, light->GetChannel(light_c::CHANNEL_CONE_ANGLE));
    ofs_file_c file;
    light->Write(file);
    // A marker behind the chunk: reading 55 back shows that the reader stopped exactly at the
    // chunk's end.
    file << std::uint32_t(55);
    input_images_c images;
    auto input = images.Open(Contents(file));
    std::unique_ptr<light_c> read(light_c::Read(*input));
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName().c_str(), "L");
    EXPECT_EQ(read->GetPosition().y, 5.0f);
    EXPECT_EQ(read->GetStartTime(), 2.0f);
    ExpectVectorNear(read->GetColor(), {1, 0.5f, 0.25f}, "colour");
    EXPECT_EQ(read->GetIntensity(), 2.0f);
    EXPECT_EQ(read->GetParameter(), 3.0f);
    EXPECT_EQ(read->GetConeAngle(), 0.5f);
    EXPECT_EQ(read->GetEdgeAngle(), 0.75f);
    ExpectVectorNear(read->GetShadowColor(), {0.125f, 0, 1}, "shadow colour");
    EXPECT_EQ(read->GetShadowStrength(), 0.5f);
    EXPECT_EQ(read->GetFlags(), 154u);
    ASSERT_EQ(read->GetEnvelopes().GetCount(), 1u);
    EXPECT_EQ(read->GetEnvelopes()[0].channel, 29u);
    std::uint32_t after = 0;
    *input >> after;
    EXPECT_EQ(after, 55u);
}

TEST(LightChunkTest, OtherTagsAndVersionsAreDeclinedWithoutConsuming)
{
    const bytes_t body = SmallLightBody().bytes;
    // The neighbouring versions 2 and 4, another tag, the tag in lower case, a file too short for
    // a tag and an empty one must all be declined. The read position has to stay put so that
    // another reader can try the same data.
    for (const bytes_t& bytes : {Chunk("LGHT", 2, body), Chunk("LGHT", 4, body), Chunk("CMRA", 3, body),
                                 Chunk("lght", 3, body), bytes_t{'L', 'G'}, bytes_t{}})
        ExpectLeftUnread(bytes, [](ifs_file_c& _file) { return light_c::Read(_file); });
}

TEST(LightChunkTest, CutShortChunksFailCleanly)
{
    const bytes_t body = SmallLightBody().bytes;
    // Here tag and version match, so missing data has to count as a failure and not as a chunk of
    // some other kind.
    ExpectCutShortChunksFail("LGHT", 3, body, body.size(),
                             [](ifs_file_c& _file) { return light_c::Read(_file); });
}

} // namespace
