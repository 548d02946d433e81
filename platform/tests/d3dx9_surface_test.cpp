// D3DXLoadSurfaceFromMemory on recording surfaces against a reference conversion built here from the
// format names themselves: fields from the most significant bit down, each channel narrowed with
// rounding, padding bits (X) all ones, L8 the rounded luminance 0.299 R + 0.587 G + 0.114 B.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_objects.h"
#include "platform/d3d9/d3dx9.h"
#include "platform/testing/d3d9_recording.h"
#include "platform/tests/recording_device_support.h"

namespace
{
struct named_format_c
{
    D3DFORMAT format;
    const char* name;
};

// Reference can only follow names made of single letters with decimal widths that add up to whole
// bytes, so a new entry has to fit that pattern or get a case of its own, as L8 has.
const named_format_c kFormats[] = {
    {D3DFMT_R8G8B8, "R8G8B8"},     {D3DFMT_A8R8G8B8, "A8R8G8B8"},
    {D3DFMT_X8R8G8B8, "X8R8G8B8"}, {D3DFMT_R5G6B5, "R5G6B5"},
    {D3DFMT_X1R5G5B5, "X1R5G5B5"}, {D3DFMT_A1R5G5B5, "A1R5G5B5"},
    {D3DFMT_A4R4G4B4, "A4R4G4B4"}, {D3DFMT_X4R4G4B4, "X4R4G4B4"},
    {D3DFMT_R3G3B2, "R3G3B2"},     {D3DFMT_A8, "A8"},
    {D3DFMT_A8R3G3B2, "A8R3G3B2"}, {D3DFMT_A8B8G8R8, "A8B8G8R8"},
    {D3DFMT_X8B8G8R8, "X8B8G8R8"}, {D3DFMT_L8, "L8"},
};

struct argb_c
{
    unsigned a, r, g, b;
};

// The bytes of one pixel of the named format.
std::vector<std::uint8_t> Reference(const std::string& _name, argb_c _colour)
{
    // The weights add up to 1000 and the 500 rounds to nearest, so white gives (255000 + 500) /
    // 1000 = 255 and the result fits the byte.
    if (_name == "L8")
        return {std::uint8_t((299 * _colour.r + 587 * _colour.g + 114 * _colour.b + 500) / 1000)};
    std::uint64_t word = 0;
    unsigned bits = 0;
    for (std::size_t i = 0; i < _name.size();)
    {
        const char channel = _name[i++];
        unsigned width = 0;
        // Reading the digits moves i on to the next channel letter, which is why the loop header
        // has no increment.
        while (i < _name.size() && _name[i] >= '0' && _name[i] <= '9')
            width = width * 10 + unsigned(_name[i++] - '0');
        const unsigned max = (1u << width) - 1;
        unsigned value = 0;
        switch (channel)
        {
        case 'A':
            value = _colour.a;
            break;
        case 'R':
            value = _colour.r;
            break;
        case 'G':
            value = _colour.g;
            break;
        case 'B':
            value = _colour.b;
            break;
        default:
            value = 255; // X: all ones
            break;
        }
        // Earlier fields move up to make room, so the first one named ends in the top bits. Adding
        // 127 before dividing by 255 rounds to nearest: 128 in 5 bits is (128 * 31 + 127) / 255 =
        // 16, and an X field at 255 becomes max.
        word = word << width | ((value * max + 127) / 255);
        bits += width;
    }
    std::vector<std::uint8_t> bytes(bits / 8);
    // The low byte comes first in memory: full red in R5G6B5 is the word 0xF800, stored as 00 F8.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(word >> (8 * i));
    return bytes;
}

using d3dx9_surface_test_c = recording_device_test_c;

TEST_F(d3dx9_surface_test_c, EverySourceConvertsIntoEveryFormat)
{
    constexpr int width = 5;
    constexpr int height = 3;
    const named_format_c sources[] = {
        {D3DFMT_L8, "L8"}, {D3DFMT_R8G8B8, "R8G8B8"}, {D3DFMT_A8R8G8B8, "A8R8G8B8"}};
    for (const named_format_c& source : sources)
    {
        const UINT bytes = D3DFormatBits(source.format) / 8;
        // An L8 row takes 8 bytes and an A8R8G8B8 row 23, so a conversion that took the rows as
        // tightly packed would go wrong from the second row on.
        const UINT pitch = width * bytes + 3; // rows padded
        std::vector<std::uint8_t> memory(pitch * height);
        // An odd factor gives a different byte at each position within 256, and the largest image
        // here has 69 bytes, so a misplaced read shows.
        for (std::size_t i = 0; i < memory.size(); ++i)
            memory[i] = std::uint8_t(i * 37 + 11);
        memory[0] = 0;
        memory[1] = 255;
        for (const named_format_c& target : kFormats)
        {
            SCOPED_TRACE(std::string(source.name) + " into " + target.name);
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(device->CreateOffscreenPlainSurface(width, height, target.format, D3DPOOL_SCRATCH,
                                                          &surface, nullptr),
                      D3D_OK);
            const RECT rect = {0, 0, width, height};
            ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, memory.data(), source.format,
                                                pitch, nullptr, &rect, D3DX_FILTER_NONE, 0),
                      D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const std::uint8_t* in = memory.data() + y * pitch + x * bytes;
                    // A one-byte source is L8: its value goes to red, green and blue alike, with
                    // alpha opaque.
                    argb_c colour = {255, in[0], in[0], in[0]};
                    // Pixels lie in memory with blue first, and R8G8B8 has no fourth byte, so its
                    // alpha counts as 255.
                    if (bytes >= 3)
                        colour = {bytes == 4 ? in[3] : 255u, in[2], in[1], in[0]};
                    const std::vector<std::uint8_t> expected = Reference(target.name, colour);
                    // Rows are stepped by the pitch the lock reports, which may exceed the width;
                    // the length of the expected pixel serves as the target's pixel size.
                    const auto* out = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch +
                                      x * expected.size();
                    ASSERT_EQ(std::vector<std::uint8_t>(out, out + expected.size()), expected)
                        << x << "," << y;
                }
            surface->UnlockRect();
            surface->Release();
        }
    }
}

// The last call succeeds, and each refused one differs from it in a single argument, so that
// argument has to be the cause.
TEST_F(d3dx9_surface_test_c, UnsupportedCallsAreRefused)
{
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &surface, nullptr),
              D3D_OK);
    std::vector<std::uint8_t> memory(64);
    const RECT whole = {0, 0, 4, 4};
    const RECT smaller = {0, 0, 2, 2};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, memory.data(), D3DFMT_V8U8, 16, nullptr,
                                        &whole, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    // A 2 by 2 source would need scaling to cover the 4 by 4 surface, which D3DX_FILTER_NONE does
    // not do.
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, memory.data(), D3DFMT_A8R8G8B8, 16,
                                        nullptr, &smaller, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    // Four pixels of 4 bytes need 16 bytes a row, so a pitch of 8 is too short.
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, memory.data(), D3DFMT_A8R8G8B8, 8, nullptr,
                                        &whole, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, memory.data(), D3DFMT_A8R8G8B8, 16,
                                        nullptr, &whole, D3DX_FILTER_NONE, 0),
              D3D_OK);
    surface->Release();
}
} // namespace
