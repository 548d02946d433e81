/*
 * Checks how the settings object decodes its flag word, from the default construction and from
 * hand-built words. Two-bit fields are read as signed choices, where setting both bits counts the
 * same as setting neither.
 */
#include "renderer_d3d9/d3d_settings.h"

#include <gtest/gtest.h>

namespace
{
TEST(D3dSettings, DefaultsAreFourLightsFifteenBonesAndTheDefaultFlags)
{
    const d3d_settings_c settings;
    EXPECT_EQ(settings.maxLights, 4u);
    EXPECT_EQ(settings.maxBones, 15u);
    // 0x2000160 is 0x2000000 + 0x100 + 0x40 + 0x20. The top part is the upper bit of the filter
    // field, whose lower bit is 0x1000000, hence the filter level of -1 below.
    EXPECT_EQ(settings.flags, 0x2000160u);
    EXPECT_TRUE(settings.Has(d3d_settings_c::kMipmaps));
    EXPECT_TRUE(settings.Has(d3d_settings_c::kPreferDxt));
    EXPECT_TRUE(settings.Has(d3d_settings_c::kFiltering));
    EXPECT_FALSE(settings.Has(d3d_settings_c::kStencil));
    EXPECT_EQ(settings.GetFilterLevel(), -1);
    EXPECT_EQ(settings.GetDepthPrecision(), 0);
    EXPECT_EQ(settings.GetTextureDivisor(), 1);
}

// Each three-way field read through its reader: neither bit, the lower, the upper, both.
TEST(D3dSettings, ThreeWayFieldsReadPlusOneMinusOneAndZeroForBothBits)
{
    using reader_t = std::int32_t (d3d_settings_c::*)() const;
    struct field_c
    {
        std::uint32_t lower;
        reader_t reader;
    };
    const field_c fields[] = {
        {0x1000, &d3d_settings_c::GetDepthPrecision},
        {0x10000, &d3d_settings_c::GetTextureQuality},
        {0x100000, &d3d_settings_c::GetMultisampleLevel},
        {0x1000000, &d3d_settings_c::GetFilterLevel},
    };
    for (const field_c& field : fields)
    {
        SCOPED_TRACE(field.lower);
        const std::uint32_t others = 0x1 | 0x100; // bits outside every field leave it alone
        EXPECT_EQ((d3d_settings_c(4, 15, others).*field.reader)(), 0);
        EXPECT_EQ((d3d_settings_c(4, 15, others | field.lower).*field.reader)(), 1);
        // The shift binds before the OR, so a lower bit of 0x1000 gives 0x2000 here.
        EXPECT_EQ((d3d_settings_c(4, 15, others | field.lower << 1).*field.reader)(), -1);
        EXPECT_EQ((d3d_settings_c(4, 15, others | field.lower | field.lower << 1).*field.reader)(), 0);
        // The neighbouring fields' bits are not read as this one's.
        EXPECT_EQ((d3d_settings_c(4, 15, ~(field.lower | field.lower << 1)).*field.reader)(), 0);
    }
}

TEST(D3dSettings, TextureDivisorIsFourTwoOrOne)
{
    EXPECT_EQ(d3d_settings_c(4, 15, 0x10000000).GetTextureDivisor(), 4);
    EXPECT_EQ(d3d_settings_c(4, 15, 0x20000000).GetTextureDivisor(), 2);
    // Both bits set, 0x10000000 and 0x20000000 together, cancel out and give the same divisor as
    // no bits.
    EXPECT_EQ(d3d_settings_c(4, 15, 0x30000000).GetTextureDivisor(), 1);
    EXPECT_EQ(d3d_settings_c(4, 15, 0).GetTextureDivisor(), 1);
}
} // namespace
