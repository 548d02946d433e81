// The settings record with which the game creates the Direct3D renderer: the light and bone limits
// and one flag word of switches and three-way levels.
#pragma once

#include <cstdint>

class d3d_settings_c
{
public:
    // Switches of the flag word.
    static constexpr std::uint32_t kVerticalSync = 0x1;
    static constexpr std::uint32_t kStencil = 0x2;
    static constexpr std::uint32_t kGlow = 0x4;
    static constexpr std::uint32_t kWBuffer = 0x10;
    static constexpr std::uint32_t kMipmaps = 0x20;
    static constexpr std::uint32_t kPreferDxt = 0x40;
    static constexpr std::uint32_t kMultisampling = 0x80;
    static constexpr std::uint32_t kFiltering = 0x100;
    static constexpr std::uint32_t kTweening = 0x200;
    static constexpr std::uint32_t kSkinning = 0x400;
    // The three-way fields: the lower bit of each gives +1, the upper -1.
    static constexpr std::uint32_t kDepthPrecisionMask = 0x3000;
    static constexpr std::uint32_t kTextureQualityMask = 0x30000;
    static constexpr std::uint32_t kMultisampleMask = 0x300000;
    static constexpr std::uint32_t kFilterLevelMask = 0x3000000;
    static constexpr std::uint32_t kTextureDivisorMask = 0x30000000;

    static constexpr std::uint32_t kDefaultLights = 4;
    static constexpr std::uint32_t kDefaultBones = 15;
    static constexpr std::uint32_t kDefaultFlags = 0x2000160;

    // Four lights, fifteen bones, mipmaps, DXT preferred, filtering on at filter level -1.
    d3d_settings_c() = default;
    d3d_settings_c(std::uint32_t _lights, std::uint32_t _bones, std::uint32_t _flags)
        : maxLights(_lights), maxBones(_bones), flags(_flags)
    {
    }

    bool Has(std::uint32_t _flag) const { return (flags & _flag) != 0; }

    // +1 when only the lower bit of the field is set, -1 when only the upper, else 0.
    std::int32_t GetDepthPrecision() const { return ReadThreeWay(kDepthPrecisionMask); }
    std::int32_t GetTextureQuality() const { return ReadThreeWay(kTextureQualityMask); }
    std::int32_t GetMultisampleLevel() const { return ReadThreeWay(kMultisampleMask); }
    std::int32_t GetFilterLevel() const { return ReadThreeWay(kFilterLevelMask); }
    // 4 for the lower bit alone, 2 for the upper alone, else 1.
    std::int32_t GetTextureDivisor() const;

    // Lowered at device creation to what the device can light at once.
    std::uint32_t maxLights = kDefaultLights;
    std::uint32_t maxBones = kDefaultBones;
    std::uint32_t flags = kDefaultFlags;

private:
    std::int32_t ReadThreeWay(std::uint32_t _mask) const;
};

static_assert(sizeof(d3d_settings_c) == 3 * sizeof(std::uint32_t));
