/*
 * Checks the importers' shared helpers at the edges where they could change unnoticed: channel
 * order and rounding of packed colours, the tolerance when texture coordinates are compared, and
 * name lookup without regard to case. Each test calls its helper directly, with no file or
 * renderer, and shares no state with the others.
 */
#include "importers/importer_common.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace
{
TEST(ImporterColour, UnpacksChannelsAndIgnoresTheTopByte)
{
    float rgb[3];
    UnpackColorRgb(rgb, 0xFFFF8000u);
    EXPECT_FLOAT_EQ(rgb[0], 1.0f);
    EXPECT_FLOAT_EQ(rgb[1], 0.5019608f);
    EXPECT_FLOAT_EQ(rgb[2], 0.0f);

    // 0xB2 is 178, and 178 / 255 gives 0.69803923.
    UnpackColorRgb(rgb, 0xB2B2B2u);
    for (float channel : rgb)
        EXPECT_FLOAT_EQ(channel, 0.69803923f);

    // Little-endian memory: blue, green, red, unused.
    const unsigned char bytes[4] = {0x00, 0x80, 0xFF, 0x7F};
    float from_bytes[3];
    UnpackColorBytes(from_bytes, bytes);
    EXPECT_FLOAT_EQ(from_bytes[0], 1.0f);
    EXPECT_FLOAT_EQ(from_bytes[1], 0.5019608f);
    EXPECT_FLOAT_EQ(from_bytes[2], 0.0f);
}

TEST(ImporterColour, PacksTruncatedAndClamped)
{
    // Scaling truncates: 0.5 x 255 is 127.5 and packs as 0x7F, while 1.2 and -0.1 clamp to 255 and
    // 0.
    EXPECT_EQ(PackColorRgbInt(1.2f, -0.1f, 0.5f), 0xFF007Fu);
    EXPECT_EQ(PackColorRgbInt(0.0f, 1.0f, 0.69803923f), 0x00FFB2u);
    EXPECT_EQ(PackColorRgbInt(std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f), 0x00FF00u);
}

TEST(ImporterVector2, DiffersFromEpsilonOn)
{
    const float eps = std::numeric_limits<float>::epsilon();
    EXPECT_FALSE(Vector2NotEqual({0.5f, 0.25f}, {0.5f, 0.25f}));
    // Half an epsilon still counts as equal; a difference of exactly epsilon, or a NaN, does not.
    EXPECT_FALSE(Vector2NotEqual({0.0f, 0.0f}, {eps * 0.5f, 0.0f}));
    EXPECT_TRUE(Vector2NotEqual({0.0f, 0.0f}, {0.0f, eps}));
    EXPECT_TRUE(Vector2NotEqual({0.0f, 0.0f}, {std::nanf(""), 0.0f}));
}

struct record_c : named_node_c<record_c>
{
    explicit record_c(const char* _name) : named_node_c<record_c>(_name) {}
};

TEST(ImporterNames, FindNamedItemIgnoresCase)
{
    record_c first("Wood");
    record_c second("default");
    node_list_c<record_c> list;
    list.PushBack(&first);
    list.PushBack(&second);
    EXPECT_EQ(FindNamedItem(list, "Default"), &second);
    EXPECT_EQ(FindNamedItem(list, "stone"), nullptr);
    // The records are locals, so they are unlinked before they and the list go out of scope.
    list.Remove(&second);
    list.Remove(&first);
}
} // namespace
