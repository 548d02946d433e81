/*
 * Creates textures through the renderer on a recording device and checks both sides of the result:
 * the arguments the device was given and the bytes that ended up in the surfaces. A test sets the
 * device's capabilities and formats first, then calls Start, builds a definition around a
 * generated image and passes it to Make, or to MessageOf if a refusal is expected. The cases run
 * from choosing size and format through copying, converting and filling mipmaps and cube faces to
 * the error messages and the sharing of texture objects.
 */
#include "renderer_d3d9/d3d_texture.h"

#include <memory>
#include <string>

#include "platform/d3d9/d3d9_objects.h"
#include "platform/d3d9/d3d9_pixels.h"
#include "renderer_d3d9/tests/renderer_support.h"

namespace
{
using D3dTexture = renderer_test_c;

// The image travels inside the definition as its own copy, so the generated picture may be a
// temporary. Mipmaps and high quality are wishes; the renderer's settings and the device's formats
// can still decide otherwise.
texture_def_c Descriptor(texture_type_e _type, const image_c& _image, bool _mipmap, bool _high_quality)
{
    texture_def_c definition(_type, nullptr, _mipmap, _high_quality);
    definition.GetImage() = _image;
    return definition;
}

// Takes ownership of the raw pointer that CreateTexture returns. A result of another class is
// reported and gives an empty pointer, which the caller would then dereference.
std::unique_ptr<d3d_texture_c> Make(d3d_renderer_c& _renderer, const texture_def_c& _definition)
{
    texture_c* texture = _renderer.CreateTexture("test", _definition);
    auto* device = dynamic_cast<d3d_texture_c*>(texture);
    EXPECT_NE(device, nullptr);
    return std::unique_ptr<d3d_texture_c>(device);
}

// The delete is reached only if the creation does not throw, and then frees the texture, so an
// expected refusal that fails to happen does not leak.
std::string MessageOf(d3d_renderer_c& _renderer, const texture_def_c& _definition)
{
    return ThrownMessage([&] { delete _renderer.CreateTexture("test", _definition); });
}

TEST_F(D3dTexture, SizesFitTheDevice)
{
    struct size_case_c
    {
        int width, height;
        bool powers;
        DWORD aspect;
        int expectedWidth, expectedHeight;
    };
    // With powers of two, 300 x 200 becomes 256 x 128: a side is rounded down, never up. For the
    // aspect the short side grows instead of the long one shrinking: 1024 / 8 = 128, so 16 is
    // raised to 128.
    const size_case_c cases[] = {
        {300, 200, true, 512, 256, 128},  // powers of two: the largest not above the size
        {2, 2, false, 512, 4, 4},         // the minimum is 4
        {1024, 16, false, 8, 1024, 128},  // at most 8 : 1
        {16, 1024, false, 8, 128, 1024},  // the other way round
        {300, 200, false, 512, 300, 200}, // kept as it is
        {4096, 64, false, 512, 2048, 64}, // the maximum width
    };
    for (const size_case_c& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The capabilities are reset and changed before Start, because the power-of-two flag of
        // one case must not reach the next and the renderer has to find the new limits when it
        // starts.
        d3d->caps = FullCaps();
        d3d->caps.MaxTextureWidth = 2048;
        d3d->caps.MaxTextureAspectRatio = c.aspect;
        if (c.powers)
            d3d->caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
        d3d_renderer_c& r = Start();
        auto texture =
            Make(r, Descriptor(TEXTURE_IMAGE, PatternImage(c.width, c.height, FORMAT_BGR), false, true));
        EXPECT_EQ(texture->GetWidth(), c.expectedWidth);
        EXPECT_EQ(texture->GetHeight(), c.expectedHeight);
        const auto creates = d3d->CallsNamed("CreateTexture");
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].args,
                  (std::vector<std::uint64_t>{std::uint64_t(c.expectedWidth), std::uint64_t(c.expectedHeight),
                                              1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED}));
        // The texture goes first, then the renderer it was made with. Both are gone before the
        // next turn starts a renderer with other capabilities.
        texture.reset();
        renderer.reset();
    }
}

TEST_F(D3dTexture, TheDivisorShrinksTheImage)
{
    d3d_settings_c settings = TestSettings();
    // With this bit set, both sides are divided by four: 64 x 32 becomes 16 x 8. The definition
    // asks for high quality, which does not prevent the reduction.
    settings.flags |= 0x10000000;
    auto texture =
        Make(Start(settings), Descriptor(TEXTURE_IMAGE, PatternImage(64, 32, FORMAT_BGR), false, true));
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetHeight(), 8);
}

TEST_F(D3dTexture, AMipmappedTextureFillsEveryLevelDownToOneTexel)
{
    auto texture = Make(Start(), Descriptor(TEXTURE_IMAGE, PatternImage(64, 16, FORMAT_BGRA), true, true));
    // The longer side decides the number of levels: 64 is halved six times to reach 1, which makes
    // seven levels with the first. The shorter side stays at 1 once it gets there, as the last two
    // sizes show.
    EXPECT_EQ(texture->GetUploadCount(), 7u);
    EXPECT_TRUE(texture->HasAlpha());
    EXPECT_EQ(d3d->CallsNamed("CreateTexture")[0].args[2], 0u); // the whole chain
    const int sizes[7][2] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    for (UINT level = 0; level < 7; ++level)
    {
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetTexture2D()->GetLevelDesc(level, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, UINT(sizes[level][0]));
        EXPECT_EQ(desc.Height, UINT(sizes[level][1]));
    }
    // 1367 texels of 32 bits.
    EXPECT_EQ(texture->GetTexelCount(), 1367u * 8 / 32);
    EXPECT_EQ(d3d->CallsNamed("GetSurfaceLevel").size(), 0u); // the fill goes through the texture itself
}

TEST_F(D3dTexture, WithoutTheMipmapSettingOneLevelIsFilled)
{
    d3d_settings_c settings = TestSettings();
    // The definition still asks for mipmaps, so this shows that the renderer's setting wins. One
    // level must then be requested explicitly, since 0 would make Direct3D create the whole chain.
    settings.flags &= ~d3d_settings_c::kMipmaps;
    auto texture =
        Make(Start(settings), Descriptor(TEXTURE_IMAGE, PatternImage(64, 16, FORMAT_BGR), true, true));
    EXPECT_EQ(texture->GetUploadCount(), 1u);
    EXPECT_EQ(d3d->CallsNamed("CreateTexture")[0].args[2], 1u);
}

// Pixels whose layout the device format shares are copied unchanged, on every level.
TEST_F(D3dTexture, MatchingLayoutsAreCopiedBitForBit)
{
    struct copy_case_c
    {
        texture_type_e type;
        format_e image;
        bool highQuality;
        D3DFORMAT expected;
    };
    // The same grey image goes to L8 as a picture and to A8 as an alpha map: the kind of texture
    // chooses the format, the image only has to fit it.
    const copy_case_c cases[] = {{TEXTURE_IMAGE, FORMAT_BGRA, true, D3DFMT_A8R8G8B8},
                                 {TEXTURE_IMAGE, FORMAT_GREY, true, D3DFMT_L8},
                                 {TEXTURE_ALPHA, FORMAT_GREY, false, D3DFMT_A8}};
    d3d_renderer_c& r = Start();
    for (const copy_case_c& c : cases)
    {
        SCOPED_TRACE(c.expected);
        const image_c image = PatternImage(8, 4, c.image, 3);
        auto texture = Make(r, Descriptor(c.type, image, false, c.highQuality));
        // GetSurfaceLevel adds a reference to the surface, so the Release at the end of the turn
        // is needed; without it the surface would outlive its use here.
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(texture->GetTexture2D()->GetSurfaceLevel(0, &surface), D3D_OK);
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.expected);
        EXPECT_EQ(SurfaceBytes(surface),
                  std::vector<std::uint8_t>(image.GetPixels(), image.GetPixels() + image.ByteSize()));
        surface->Release();
    }
}

// A colour image on a device without a 24-bit format goes through D3DX into X8R8G8B8: B, G, R, 255.
TEST_F(D3dTexture, OtherLayoutsAreConverted)
{
    const image_c image = PatternImage(4, 4, FORMAT_BGR, 1);
    auto texture = Make(Start(), Descriptor(TEXTURE_IMAGE, image, false, true));
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetTexture2D()->GetSurfaceLevel(0, &surface), D3D_OK);
    const std::vector<std::uint8_t> bytes = SurfaceBytes(surface);
    surface->Release();
    ASSERT_EQ(bytes.size(), 64u);
    // Four BGR pixels make 12 bytes a row, so 3 * i runs through the image from row to row. The
    // target has four bytes per pixel, and its last one must be filled with 255, as the source has
    // nothing to offer for it.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(bytes[4 * i], image.GetPixels()[3 * i]);
        EXPECT_EQ(bytes[4 * i + 1], image.GetPixels()[3 * i + 1]);
        EXPECT_EQ(bytes[4 * i + 2], image.GetPixels()[3 * i + 2]);
        EXPECT_EQ(bytes[4 * i + 3], 255);
    }
}

// The six faces of the strip, side by side, go to +X, +Z, -X, -Z, +Y, -Y; the mipmaps halve the
// strip down to six texels by one.
TEST_F(D3dTexture, ACubeStripFillsSixFacesWithMipmaps)
{
    // Each face of the strip gets one shade, and x / 64 tells which face a column belongs to. The
    // shades are 40 apart, so a face stored in the wrong place cannot pass for its neighbour.
    const std::uint8_t shades[6] = {10, 50, 90, 130, 170, 210};
    image_c strip;
    strip.Create(6 * 64, 64, FORMAT_BGR);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 6 * 64; ++x)
            for (int c = 0; c < 3; ++c)
                strip.GetPixels()[y * strip.RowBytes() + 3 * x + c] = std::uint8_t(shades[x / 64] + c);
    auto texture = Make(Start(), Descriptor(TEXTURE_CUBE, strip, true, true));
    EXPECT_TRUE(texture->IsCube());
    EXPECT_EQ(texture->GetBaseTexture(), texture->GetCubeTexture());
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetHeight(), 64);
    // Uploads are counted per level of the strip and not per face: 384 x 64 is halved to 6 x 1 in
    // seven levels, and each of these serves six faces.
    EXPECT_EQ(texture->GetUploadCount(), 7u);
    const auto creates = d3d->CallsNamed("CreateCubeTexture");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].args, (std::vector<std::uint64_t>{64, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED}));

    // The index is the position in the strip, the value the face it must land on. Direct3D numbers
    // its faces in another order, so the strip's index cannot be used as a face directly.
    const D3DCUBEMAP_FACES faces[6] = {D3DCUBEMAP_FACE_POSITIVE_X, D3DCUBEMAP_FACE_POSITIVE_Z,
                                       D3DCUBEMAP_FACE_NEGATIVE_X, D3DCUBEMAP_FACE_NEGATIVE_Z,
                                       D3DCUBEMAP_FACE_POSITIVE_Y, D3DCUBEMAP_FACE_NEGATIVE_Y};
    for (int i = 0; i < 6; ++i)
    {
        // The first and the last level are read. Level 6 is a single texel, 4 bytes; there the
        // size is checked but not the colour.
        for (UINT level : {0u, 6u})
        {
            SCOPED_TRACE(testing::Message() << "face " << i << " level " << level);
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(texture->GetCubeTexture()->GetCubeMapSurface(faces[i], level, &surface), D3D_OK);
            const std::vector<std::uint8_t> bytes = SurfaceBytes(surface);
            surface->Release();
            ASSERT_EQ(bytes.size(), level == 0 ? 64u * 64 * 4 : 4u);
            // Every texel of the face has its own shade; the borders of a face blur into their
            // neighbours only from the first halving on, so level 0 is checked whole.
            if (level == 0)
            {
                for (std::size_t t = 0; t < bytes.size(); t += 4)
                    ASSERT_EQ(bytes[t], shades[i]) << t;
            }
        }
    }
    // Six faces of 64 x 64 halved down to 1 x 1: 6 x 5461 texels.
    EXPECT_EQ(texture->GetTexelCount(), 6u * 5461 * 8 / 32);
}

// A strip that is not six square faces wide would be read beyond its end.
TEST_F(D3dTexture, ACubeStripOfAnotherWidthIsRefused)
{
    d3d_renderer_c& r = Start();
    // For 64 rows the width has to be 6 * 64 = 384. One strip is too wide and one too narrow, and
    // both are refused before the device is asked for a cube texture.
    EXPECT_EQ(MessageOf(r, Descriptor(TEXTURE_CUBE, PatternImage(400, 64, FORMAT_BGR), false, true)),
              "Invalid texture image!");
    EXPECT_EQ(MessageOf(r, Descriptor(TEXTURE_CUBE, PatternImage(64, 64, FORMAT_BGR), false, true)),
              "Invalid texture image!");
    EXPECT_TRUE(d3d->CallsNamed("CreateCubeTexture").empty());
}

TEST_F(D3dTexture, BumpConversionWrapsAroundTheEdges)
{
    image_c heights;
    heights.Create(3, 3, FORMAT_GREY);
    const std::uint8_t values[9] = {0, 5, 20, 7, 1, 2, 100, 3, 9};
    std::copy(values, values + 9, heights.GetPixels());
    // du = (left - right) / 2, dv = (above - below) / 2, toward zero.
    const std::int8_t expected[9][2] = {{7, 46}, {-10, 1}, {2, 3},   {0, -50}, {2, 1},
                                        {-3, 5}, {3, 3},   {45, -2}, {-48, -9}};
    // A row needs 3 * 2 = 6 bytes but is given 8, so the conversion must step by the pitch it is
    // passed and not by the width.
    std::uint8_t out[3 * 8] = {};
    d3d_texture_c::ConvertBump(out, 8, heights);
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::int8_t(out[(i / 3) * 8 + (i % 3) * 2]), expected[i][0]);
        EXPECT_EQ(std::int8_t(out[(i / 3) * 8 + (i % 3) * 2 + 1]), expected[i][1]);
    }
}

TEST_F(D3dTexture, ABumpMapIsConvertedIntoV8U8)
{
    const image_c heights = PatternImage(4, 4, FORMAT_GREY, 9);
    auto texture = Make(Start(), Descriptor(TEXTURE_BUMP, heights, false, false));
    EXPECT_EQ(texture->GetImageFormat(), 0);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetTexture2D()->GetSurfaceLevel(0, &surface), D3D_OK);
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_V8U8);
    // 4 x 4 texels of two bytes are 32 bytes, 8 in a row. The expected bytes come from
    // ConvertBump, whose arithmetic the test before has checked by hand, so what is tested here is
    // the way into the surface.
    std::vector<std::uint8_t> expected(32);
    d3d_texture_c::ConvertBump(expected.data(), 8, heights);
    EXPECT_EQ(SurfaceBytes(surface), expected);
    surface->Release();
}

TEST_F(D3dTexture, WrongKindAndImagePairingsAreRefused)
{
    struct pairing_c
    {
        texture_type_e type;
        format_e image;
        const char* message;
    };
    const pairing_c pairings[] = {
        {TEXTURE_BUMP, FORMAT_BGR, "Invalid texture image!"},
        {TEXTURE_BUMP, FORMAT_BGRA, "Invalid texture image!"},
        {TEXTURE_CUBE, FORMAT_GREY, "Invalid texture image!"},
        {TEXTURE_CUBE, FORMAT_BGRA, "Invalid texture image!"},
        {TEXTURE_IMAGE, FORMAT_RGB, "Invalid texture image!"},
        {TEXTURE_IMAGE, FORMAT_RGBA, "Invalid texture image!"},
        {TEXTURE_ALPHA, FORMAT_RGB, "Invalid texture image!"},
        {TEXTURE_IMAGE, FORMAT_NONE, "Invalid texture image!"},
    };
    d3d_renderer_c& r = Start();
    for (const pairing_c& p : pairings)
    {
        SCOPED_TRACE(testing::Message() << p.type << " " << p.image);
        // 48 x 8 is a valid cube strip, six faces of 8 x 8, so the cube cases are refused for
        // their pixel format and not for their size. FORMAT_NONE stands for an image that was
        // never created.
        const image_c image = p.image == FORMAT_NONE ? image_c() : PatternImage(6 * 8, 8, p.image);
        EXPECT_EQ(MessageOf(r, Descriptor(p.type, image, false, false)), p.message);
    }
    EXPECT_TRUE(d3d->CallsNamed("CreateTexture").empty());
    EXPECT_TRUE(d3d->CallsNamed("CreateCubeTexture").empty());
    // Choices that pair no image format at all: an alpha-map code without alpha, an unknown code.
    for (const d3d_texture_choice_c& choice :
         {d3d_texture_choice_c{0, false, D3DFMT_A8}, d3d_texture_choice_c{2, false, D3DFMT_X8R8G8B8}})
    {
        try
        {
            d3d_renderer_c::CheckTextureImage(TEXTURE_IMAGE, PatternImage(4, 4, FORMAT_GREY), choice);
            ADD_FAILURE() << "no throw for " << choice.imageFormat;
        }
        catch (const d3d_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Invalid texture format!");
        }
    }
}

TEST_F(D3dTexture, AnAlphaMapWithoutAnAlphaFormatIsUnsupported)
{
    // The format is withdrawn before Start, so the alpha-only slot stays at UNKNOWN. An alpha map
    // has no colour format to fall back on and ends in an error, unlike a grey picture.
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_A8, false);
    d3d_renderer_c& r = Start();
    ASSERT_EQ(r.GetTextureFormat(TEXTURE_SLOT_ALPHA_ONLY), D3DFMT_UNKNOWN);
    EXPECT_EQ(MessageOf(r, Descriptor(TEXTURE_ALPHA, PatternImage(8, 8, FORMAT_GREY), false, false)),
              "Unsupported texture format!");
}

// A grey image on a device without a grey format becomes a colour texture, the 16-bit one unless
// high quality is asked.
TEST_F(D3dTexture, AGreyImageWithoutAGreyFormatFallsBackToColour)
{
    d3d->SetFormatSupport(0, D3DRTYPE_TEXTURE, D3DFMT_L8, false);
    d3d_renderer_c& r = Start();
    auto low = Make(r, Descriptor(TEXTURE_IMAGE, PatternImage(8, 8, FORMAT_GREY), false, false));
    auto high = Make(r, Descriptor(TEXTURE_IMAGE, PatternImage(8, 8, FORMAT_GREY), false, true));
    // args[4] of CreateTexture is the format. Both images are the same, so the difference between
    // the 16-bit and the 32-bit format comes from the high-quality wish alone.
    const auto creates = d3d->CallsNamed("CreateTexture");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].args[4], D3DFMT_R5G6B5);
    EXPECT_EQ(creates[1].args[4], D3DFMT_X8R8G8B8);
    EXPECT_EQ(low->GetBitsPerPixel(), 16);
    EXPECT_EQ(low->GetImageFormat(), 1);
}

TEST_F(D3dTexture, FailedDeviceCallsGiveTheirMessages)
{
    d3d_renderer_c& r = Start();
    // Each scripted failure belongs to one device method. The cube image is a proper strip of 48 x
    // 8, so it passes the check of the image and gets as far as the failing call.
    d3d->ScriptResult("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(MessageOf(r, Descriptor(TEXTURE_IMAGE, PatternImage(8, 8, FORMAT_BGR), false, true)),
              "Could not create texture!");
    d3d->ScriptResult("CreateCubeTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(MessageOf(r, Descriptor(TEXTURE_CUBE, PatternImage(48, 8, FORMAT_BGR), false, true)),
              "Could not create cube texture!");
}

TEST_F(D3dTexture, AssignSharesTheOtherTexturesObjects)
{
    d3d_renderer_c& r = Start();
    auto first = Make(r, Descriptor(TEXTURE_IMAGE, PatternImage(8, 8, FORMAT_BGR), false, true));
    auto second = Make(r, Descriptor(TEXTURE_IMAGE, PatternImage(16, 4, FORMAT_BGR), false, true));
    // The first texture takes over the object and the size of the second and gives up its own. It
    // must hold a reference of its own: after the second is destroyed, the shared object still
    // answers with its width of 16.
    first->Assign(*second);
    EXPECT_EQ(first->GetTexture2D(), second->GetTexture2D());
    EXPECT_EQ(first->GetWidth(), 16);
    second.reset();
    D3DSURFACE_DESC desc;
    EXPECT_EQ(first->GetTexture2D()->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 16u);
}

TEST_F(D3dTexture, FitTextureSideFollowsItsFourRules)
{
    // The arguments are the side, the smallest and the largest side, and whether powers of two are
    // required. A side already a power of two is kept: 256 stays 256, while 300 drops to it.
    EXPECT_EQ(FitTextureSide(2, 4, 2048, false), 4u);
    EXPECT_EQ(FitTextureSide(5000, 4, 2048, true), 2048u);
    EXPECT_EQ(FitTextureSide(300, 4, 2048, true), 256u);
    EXPECT_EQ(FitTextureSide(256, 4, 2048, true), 256u);
    EXPECT_EQ(FitTextureSide(300, 4, 2048, false), 300u);
}
} // namespace
