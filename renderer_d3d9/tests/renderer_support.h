// A renderer started on the recording device, for the texture, geometry and frame tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/image.h"
#include "platform/testing/d3d9_recording.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/tests/caps_profile.h"

// The game's settings: no vsync, no DXT preference, skinning with 20 bones.
inline d3d_settings_c TestSettings()
{
    d3d_settings_c settings;
    settings.flags = (settings.flags & ~0x41u) | d3d_settings_c::kSkinning;
    settings.maxBones = 20;
    return settings;
}

// The test settings with _flags set and _cleared taken away.
inline d3d_settings_c WithFlags(std::uint32_t _flags, std::uint32_t _cleared = 0)
{
    d3d_settings_c settings = TestSettings();
    settings.flags = (settings.flags | _flags) & ~_cleared;
    return settings;
}

// An image of the size and format whose bytes count up from _seed.
inline image_c PatternImage(int _width, int _height, format_e _format, int _seed = 0)
{
    image_c image;
    image.Create(_width, _height, _format);
    for (int i = 0; i < image.ByteSize(); ++i)
        image.GetPixels()[i] = static_cast<std::uint8_t>(i * 7 + _seed);
    return image;
}

// The message of the d3d_error_c that _call throws; empty when it throws none.
template <class F> std::string ThrownMessage(F _call)
{
    try
    {
        _call();
    }
    catch (const d3d_error_c& error)
    {
        return error.what();
    }
    return "";
}

class renderer_test_c : public testing::Test
{
protected:
    void SetUp() override
    {
        d3d = CreateRecordingDirect3D9();
        d3d->caps = FullCaps();
        InstallRecordingDirect3D9(d3d);
    }

    void TearDown() override
    {
        renderer.reset();
        InstallRecordingDirect3D9(nullptr);
        EXPECT_EQ(d3d->LiveDevices(), 0);
        d3d->Release();
    }

    // A renderer with a device; the log starts empty.
    d3d_renderer_c& Start(const d3d_settings_c& _settings = TestSettings())
    {
        renderer = std::make_unique<d3d_renderer_c>(_settings);
        EXPECT_TRUE(renderer->Init(nullptr, false));
        d3d->ClearCalls();
        return *renderer;
    }

    // The bytes of one level of a surface, row by row without the pitch's padding.
    static std::vector<std::uint8_t> SurfaceBytes(IDirect3DSurface9* _surface)
    {
        D3DSURFACE_DESC desc;
        EXPECT_EQ(_surface->GetDesc(&desc), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(_surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const UINT row = D3DFormatPitch(desc.Format, desc.Width);
        std::vector<std::uint8_t> bytes;
        for (UINT y = 0; y < desc.Height; ++y)
        {
            const auto* start =
                static_cast<const std::uint8_t*>(locked.pBits) + std::ptrdiff_t(y) * locked.Pitch;
            bytes.insert(bytes.end(), start, start + row);
        }
        _surface->UnlockRect();
        return bytes;
    }

    d3d9_recording_c* d3d = nullptr;
    std::unique_ptr<d3d_renderer_c> renderer;
};
