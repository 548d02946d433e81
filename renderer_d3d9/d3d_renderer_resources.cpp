// The renderer's resource factories and the resources that live as long as its device: glow
// buffers, light maps and the sprite geometry.
#include <algorithm>
#include <cmath>

#include "renderer_d3d9/d3d_geometry.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/d3d_texture.h"

namespace
{
// The image format codes a texture expects.
constexpr std::int32_t kAlphaMapImage = 0;
constexpr std::int32_t kGreyImage = FORMAT_GREY;
constexpr std::int32_t kColourImage = FORMAT_BGR;
} // namespace

// ---- Textures ------------------------------------------------------------------------------------

D3DFORMAT d3d_renderer_c::FirstFormat(std::initializer_list<d3d_format_slot_e> _slots) const
{
    // The order of the list is the order of preference. A slot holding D3DFMT_UNKNOWN is passed
    // over, and that same value comes back when no slot is filled.
    for (const d3d_format_slot_e slot : _slots)
        if (formats[slot] != D3DFMT_UNKNOWN)
            return formats[slot];
    return D3DFMT_UNKNOWN;
}

// Settles three things together: the layout the image must have, whether it carries alpha, and the
// device format. Bump and cube types are decided before the image is looked at; for the rest the
// image's own alpha or grey format picks the branch. The result may hold D3DFMT_UNKNOWN, which the
// caller has to deal with.
d3d_texture_choice_c d3d_renderer_c::ChooseTextureFormat(texture_type_e _type, const image_c& _image,
                                                         bool _high_quality) const
{
    const bool dxt = settings.Has(d3d_settings_c::kPreferDxt);
    // The chains of the three columns: high quality, DXT preferred, otherwise.
    auto pick = [&](std::initializer_list<d3d_format_slot_e> _high,
                    std::initializer_list<d3d_format_slot_e> _dxt,
                    std::initializer_list<d3d_format_slot_e> _other) {
        // High quality outranks the DXT setting. With quality low, DXT preferred and the DXT slot
        // empty, a colour image falls to the 16-bit format and then to the 32-bit one.
        return FirstFormat(_high_quality ? _high : dxt ? _dxt : _other);
    };
    if (_type == TEXTURE_BUMP)
        return {kAlphaMapImage, false, formats[TEXTURE_SLOT_BUMP]};
    if (_type == TEXTURE_CUBE)
        return {kColourImage, false,
                pick({TEXTURE_SLOT_CUBE_32, TEXTURE_SLOT_CUBE_16},
                     {TEXTURE_SLOT_CUBE_DXT, TEXTURE_SLOT_CUBE_16, TEXTURE_SLOT_CUBE_32},
                     {TEXTURE_SLOT_CUBE_16, TEXTURE_SLOT_CUBE_32})};
    if (_image.HasAlpha())
        return {kColourImage, true,
                pick({TEXTURE_SLOT_ALPHA_32, TEXTURE_SLOT_ALPHA_16},
                     {TEXTURE_SLOT_ALPHA_DXT, TEXTURE_SLOT_ALPHA_16, TEXTURE_SLOT_ALPHA_32},
                     {TEXTURE_SLOT_ALPHA_16, TEXTURE_SLOT_ALPHA_32})};
    if (_image.GetFormat() == FORMAT_GREY)
    {
        // A grey picture or flare keeps its grey as brightness. For the types left over, the same
        // grey image is taken as an alpha map, which has a single slot and no fallback.
        if (_type == TEXTURE_IMAGE || _type == TEXTURE_FLARE)
            return {kGreyImage, false,
                    pick({TEXTURE_SLOT_GREY, TEXTURE_SLOT_COLOUR_32, TEXTURE_SLOT_COLOUR_16},
                         {TEXTURE_SLOT_GREY, TEXTURE_SLOT_COLOUR_DXT, TEXTURE_SLOT_COLOUR_16,
                          TEXTURE_SLOT_COLOUR_32},
                         {TEXTURE_SLOT_GREY, TEXTURE_SLOT_COLOUR_16, TEXTURE_SLOT_COLOUR_32})};
        return {kAlphaMapImage, true, formats[TEXTURE_SLOT_ALPHA_ONLY]};
    }
    return {kColourImage, false,
            pick({TEXTURE_SLOT_COLOUR_32, TEXTURE_SLOT_COLOUR_16},
                 {TEXTURE_SLOT_COLOUR_DXT, TEXTURE_SLOT_COLOUR_16, TEXTURE_SLOT_COLOUR_32},
                 {TEXTURE_SLOT_COLOUR_16, TEXTURE_SLOT_COLOUR_32})};
}

// Holds the image's real layout against the choice and throws on a mismatch. It belongs before
// FitTextureImage, so that a bad image is turned away before any scaling is done.
void d3d_renderer_c::CheckTextureImage(texture_type_e _type, const image_c& _image,
                                       const d3d_texture_choice_c& _choice)
{
    const format_e format = _image.GetFormat();
    if (_type == TEXTURE_BUMP || _type == TEXTURE_CUBE)
    {
        // ChooseTextureFormat ignores the image for these two types, so this is where a cube strip
        // with alpha or a coloured bump map is refused.
        if (format != (_type == TEXTURE_BUMP ? FORMAT_GREY : FORMAT_BGR))
            throw d3d_error_c("Invalid texture image!");
        return;
    }
    format_e expected;
    // Colour with alpha needs BGRA, and colour without needs BGR. Grey and alpha-map choices both
    // need a one-channel grey image; the alpha-map code without alpha belongs to bump maps, which
    // have already returned above.
    if (_choice.imageFormat == kColourImage)
        expected = _choice.alpha ? FORMAT_BGRA : FORMAT_BGR;
    else if (_choice.imageFormat == kGreyImage || (_choice.imageFormat == kAlphaMapImage && _choice.alpha))
        expected = FORMAT_GREY;
    else
        throw d3d_error_c("Invalid texture format!");
    if (format != expected)
        throw d3d_error_c("Invalid texture image!");
}

// Works out the size the device can take and rescales the image once at the end. The order is the
// quality divisor, the side limits, the aspect ratio, then the square test for cubes.
void d3d_renderer_c::FitTextureImage(texture_type_e _type, image_c& _image) const
{
    const D3DCAPS9& caps = stateCache.GetCaps().GetCaps();
    // Integer division: a divisor of 2 turns a side of 513 into 256.
    const auto divisor = static_cast<std::uint32_t>(settings.GetTextureDivisor());
    const auto imageWidth = static_cast<std::uint32_t>(_image.GetWidth()) / divisor;
    const auto imageHeight = static_cast<std::uint32_t>(_image.GetHeight()) / divisor;
    const bool cube = _type == TEXTURE_CUBE;
    std::uint32_t width;
    std::uint32_t height;
    if (cube)
    {
        // The sides of one face.
        height = FitTextureSide(imageHeight, 4, caps.MaxTextureHeight, false);
        // A cube image is a strip of six faces side by side, so one face is a sixth of the width:
        // 384 by 64 gives faces of 64 by 64.
        width = FitTextureSide(imageWidth / 6, 4, caps.MaxTextureWidth, false);
    }
    else
    {
        const bool powers = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
        width = FitTextureSide(imageWidth, 4, caps.MaxTextureWidth, powers);
        height = FitTextureSide(imageHeight, 4, caps.MaxTextureHeight, powers);
    }
    // A ratio of 0 means the device sets no limit. Otherwise the shorter side grows and the longer
    // one is kept: at a ratio of 8, 1024 by 64 is 16 to 1, so the height becomes 1024 / 8 = 128.
    const std::uint32_t ratio = stateCache.GetCaps().GetMaxAspectRatio();
    if (ratio != 0 && width != 0 && height != 0)
    {
        if (width >= height && width / height > ratio)
            height = width / ratio;
        else if (height > width && height / width > ratio)
            width = height / ratio;
    }
    // The cube's faces are read side by side at steps of the strip's height: a strip that does not
    // hold six square faces would be read beyond its end.
    if (cube && width != height)
        throw d3d_error_c("Invalid texture image!");
    // Back from one face to the whole strip, because the comparison and the scaling below work on
    // the full image.
    if (cube)
        width *= 6;
    if (width != std::uint32_t(_image.GetWidth()) || height != std::uint32_t(_image.GetHeight()))
        _image.Scale(int(width), int(height), RESAMPLE_BICUBIC);
}

// Copies the definition, finds its pixels, chooses a format, checks the image and fits it, in that
// order. Each failure throws d3d_error_c, and the new texture is handed to the caller as a plain
// pointer.
texture_c* d3d_renderer_c::CreateTexture(const char* _key, const texture_def_c& _definition)
{
    // Without a device there are no limits to fit an image to.
    if (!device)
        throw d3d_error_c("Could not create texture!");
    // A descriptor copy carries no pixels: an image the caller filled in is taken over, else the
    // descriptor loads its own.
    texture_def_c definition(_definition);
    if (_definition.GetImage().IsValid())
        definition.GetImage() = _definition.GetImage();
    else
        definition.LoadImage();
    // A reference into the local copy, so scaling it below also changes the image that goes to the
    // texture in definition.
    image_c& image = definition.GetImage();
    if (!image.IsValid())
        throw d3d_error_c("Invalid texture image!");

    // The definition's wish and the renderer's setting must both be on.
    const bool mipmap = _definition.IsMipmapping() && settings.Has(d3d_settings_c::kMipmaps);
    const std::int32_t quality = settings.GetTextureQuality();
    // The setting overrules the definition in both directions: above 0 gives high quality, below 0
    // refuses it, and 0 leaves it to the definition.
    const bool highQuality = quality > 0 || (quality == 0 && _definition.IsHighQuality());
    const texture_type_e type = _definition.GetType();
    const d3d_texture_choice_c choice = ChooseTextureFormat(type, image, highQuality);
    // The alpha map has just one slot, so an unknown format here means the device offers nothing
    // to hold it.
    if (choice.imageFormat == kAlphaMapImage && choice.alpha && choice.format == D3DFMT_UNKNOWN)
        throw d3d_error_c("Unsupported texture format!");
    CheckTextureImage(type, image, choice);
    FitTextureImage(type, image);
    return new d3d_texture_c(device, _key, definition, choice.imageFormat, choice.alpha, mipmap, false,
                             choice.format);
}

// ---- Geometry ------------------------------------------------------------------------------------

geometry_c* d3d_renderer_c::CreateGeometry(const char* _key, const geometry_def_c& _definition)
{
    if (!_definition.IsValid())
        throw d3d_error_c("Non integral geometry!");
    // The copy shares the sets, so the welding reaches the caller's definition too.
    geometry_def_c definition(_definition);
    // Preparing welds vertices, so it has to come before the primitive and vertex counts are read
    // and held against the limits.
    definition.Prepare();
    const d3d_caps_c& caps = stateCache.GetCaps();
    // Decided before the vertex limit is asked for, because that limit depends on whether vertices
    // are processed in software. The geometry is then created with the same answer.
    const bool software = caps.NeedsSoftwareProcessing(
        definition.procedural, definition.morph, definition.weightMapCount != 0, definition.weightMapCount);
    if (definition.GetPrimitiveCount(0) > caps.GetCaps().MaxPrimitiveCount)
        throw d3d_error_c("Maximum primitive count exceeded!");
    const std::int64_t limit = caps.GetMaxVertexCount(software);
    // A negative limit means there is none to check. The 64-bit comparison keeps that sign from
    // being lost against an unsigned count.
    if (limit >= 0 && std::int64_t(definition.GetVertexCount()) > limit)
        throw d3d_error_c("Maximum vertex count exceeded!");
    if (!device)
        throw d3d_error_c("Could not create vertex buffer!");
    return new d3d_geometry_c(device, _key, definition, software);
}

// ---- Resources of the device ---------------------------------------------------------------------

void d3d_renderer_c::PaintLightMap(image_c& _image, int _width, int _height, float _exponent)
{
    _image.Create(_width, _height, FORMAT_GREY);
    const int radius = std::min(_width / 2, _height / 2);
    const float squared = float(radius) * float(radius);
    std::uint8_t* pixels = _image.GetPixels();
    for (int y = 0; y < _height; ++y)
    {
        const int dy = y - _height / 2;
        for (int x = 0; x < _width; ++x)
        {
            const int dx = x - _width / 2;
            const float d = float(dx * dx + dy * dy) / squared;
            // In the 64 by 64 map with exponent 1, the centre has d = 0 and gets 255. At x = 63 on
            // the middle row, d = 961 / 1024, and the root of 0.0615 times 255 gives 63. Outside
            // the circle the test keeps pow from seeing a negative base.
            const float value = d < 1.0f ? 255.0f * std::pow(1.0f - d, _exponent / 2.0f) : 0.0f;
            // Rows are stepped by RowBytes and not by the width, so padding at the end of a row
            // does no harm.
            pixels[std::ptrdiff_t(y) * _image.RowBytes() + x] = static_cast<std::uint8_t>(value);
        }
    }
}

// Builds one buffer of 256 identical quads, each numbered in its vertex colours so that its four
// corners can be told from those of the others.
geometry_c* d3d_renderer_c::CreateSpriteGeometry(IDirect3DDevice9* _device)
{
    geometry_def_c definition("Sprite Geometry");
    definition.format = vertex_format_c(true, 0, 0, false, true, 1);
    auto* set = new triangle_set_c;
    definition.primitiveSets.emplace_back(set);
    // 256 quads of four corners each. The number has to fit the eight alpha bits, so 256 is also
    // the most this scheme can tell apart.
    set->vertices.resize(1024);
    // Each row is x, y, u, v, in the order top left, top right, bottom left, bottom right. The v
    // coordinate runs downwards while y runs up.
    static constexpr float kCorners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
    for (std::uint32_t quad = 0; quad < 256; ++quad)
        for (std::uint32_t corner = 0; corner < 4; ++corner)
        {
            vertex_c& vertex = set->vertices[quad * 4 + corner];
            vertex.position = {kCorners[corner][0], kCorners[corner][1], 0.0f};
            vertex.texCoords[0] = {kCorners[corner][2], kCorners[corner][3]};
            // White, with the quad's number where the alpha goes.
            vertex.color = quad << 24 | 0xFFFFFF;
        }
    const bool software = stateCache.GetCaps().NeedsSoftwareProcessing(false, false, false, 0);
    return new d3d_geometry_c(_device, definition.name.c_str(), definition, software);
}

// Makes the resources that need a live device and the final screen size. A d3d_error_c from any
// step becomes false, and what was made before it stays in its members.
bool d3d_renderer_c::CreateDeviceResources(D3DFORMAT _display)
{
    try
    {
        const D3DCAPS9& caps = stateCache.GetCaps().GetCaps();
        // Glow needs the setting, pixel shaders 2.0, textures of screen size that need not be
        // powers of two, and a display format that can be rendered to as a texture. If one is
        // missing the buffers are not created, and the call can still succeed.
        if (settings.Has(d3d_settings_c::kGlow) && caps.PixelShaderVersion >= D3DPS_VERSION(2, 0) &&
            (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) &&
            SUCCEEDED(direct3d->CheckDeviceFormat(adapter, deviceType, _display, D3DUSAGE_RENDERTARGET,
                                                  D3DRTYPE_TEXTURE, _display)))
        {
            const bool alpha = GetFormatBits(_display).alpha != 0;
            texture_def_c target;
            glowBuffers[0] =
                new d3d_texture_c(device, "Glow Buffer", target, kColourImage, alpha, false, true, _display,
                                  std::int32_t(screenPixelWidth), std::int32_t(screenPixelHeight));
            // An eighth of the screen on each side, rounded down: 1366 by 768 gives 170 by 96.
            // Mipmaps are off for both buffers, as conditional support for sizes that are not
            // powers of two demands.
            glowBuffers[1] =
                new d3d_texture_c(device, "Glow Buffer", target, kColourImage, alpha, false, true, _display,
                                  std::int32_t(screenPixelWidth / 8), std::int32_t(screenPixelHeight / 8));
            // A new buffer holds whatever its memory held until its first clear.
            glowCleared = 0;
        }

        const D3DFORMAT lightMapFormat =
            FirstFormat({TEXTURE_SLOT_GREY, TEXTURE_SLOT_COLOUR_32, TEXTURE_SLOT_COLOUR_16});
        const bool mipmap = settings.Has(d3d_settings_c::kMipmaps);
        texture_def_c diffuse;
        PaintLightMap(diffuse.GetImage(), 64, 64, 1.0f);
        diffuseMap = new d3d_texture_c(device, "Diffuse Map", diffuse, kGreyImage, false, mipmap, false,
                                       lightMapFormat);
        for (int i = 0; i < 10; ++i)
        {
            texture_def_c specular;
            // The exponent doubles from map to map, 4 for the first and 2048 for the tenth, so the
            // spot gets tighter as the index rises.
            PaintLightMap(specular.GetImage(), 32, 32, float(1 << (i + 2)));
            specularMaps[i] = new d3d_texture_c(device, "Specular Map", specular, kGreyImage, false, mipmap,
                                                false, lightMapFormat);
        }

        spriteGeometry = CreateSpriteGeometry(device);
    }
    catch (const d3d_error_c&)
    {
        return false;
    }
    return true;
}
