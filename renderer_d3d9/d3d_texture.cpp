/*
 * Creates a Direct3D 9 2D or cube texture and fills it from an image in system memory. The
 * constructor takes the size from the image if there is one, creates the device object and runs
 * one of two fill loops, which write a level, shrink the image in place and go on to the next.
 * Each level passes through a surface copy, which moves bytes directly or lets D3DX convert them,
 * or through a conversion of heights to slopes. A failed step ends in an exception after the
 * device objects are released. Assigning shares the device objects by reference count.
 */
#include "renderer_d3d9/d3d_texture.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9_objects.h"
#include "platform/d3d9/d3dx9.h"
#include "renderer_d3d9/d3d_utility.h"

namespace
{
// Strip position i of a cube image goes to this face.
constexpr D3DCUBEMAP_FACES kStripFaces[6] = {D3DCUBEMAP_FACE_POSITIVE_X, D3DCUBEMAP_FACE_POSITIVE_Z,
                                             D3DCUBEMAP_FACE_NEGATIVE_X, D3DCUBEMAP_FACE_NEGATIVE_Z,
                                             D3DCUBEMAP_FACE_POSITIVE_Y, D3DCUBEMAP_FACE_NEGATIVE_Y};

// Whether the image's pixels already are the device format's bytes.
bool SameLayout(format_e _image, D3DFORMAT _device)
{
    // D3DFMT names list channels from the high bits down, so on a little-endian machine A8R8G8B8
    // lies in memory as B, G, R, A and matches FORMAT_BGRA. The X formats match too, as their
    // fourth byte is merely ignored.
    switch (_image)
    {
    case FORMAT_GREY:
        return _device == D3DFMT_A8 || _device == D3DFMT_L8 || _device == D3DFMT_P8;
    case FORMAT_BGR:
        return _device == D3DFMT_R8G8B8;
    case FORMAT_BGRA:
        return _device == D3DFMT_A8R8G8B8 || _device == D3DFMT_X8R8G8B8;
    case FORMAT_RGBA:
        return _device == D3DFMT_A8B8G8R8 || _device == D3DFMT_X8B8G8R8;
    default:
        return false;
    }
}

// The D3DX source format of an image format; unknown for those it cannot read.
D3DFORMAT SourceFormat(format_e _image)
{
    switch (_image)
    {
    case FORMAT_GREY:
        return D3DFMT_L8;
    case FORMAT_BGR:
        return D3DFMT_R8G8B8;
    case FORMAT_BGRA:
        return D3DFMT_A8R8G8B8;
    // FORMAT_RGBA ends here, so such an image can only be uploaded to a surface for which
    // SameLayout holds.
    default:
        return D3DFMT_UNKNOWN;
    }
}

// Also hands the surface description back through _desc, where callers read the format. Rely on it
// only after a true result.
bool SurfaceMatches(IDirect3DSurface9* _surface, const image_c& _image, D3DSURFACE_DESC& _desc)
{
    return SUCCEEDED(_surface->GetDesc(&_desc)) && _desc.Width == UINT(_image.GetWidth()) &&
           _desc.Height == UINT(_image.GetHeight());
}
} // namespace

// Values outside the range return the limit itself, without rounding. Inside it, a side that is no
// power of two is rounded down by halving the maximum: 300 with a maximum of 2048 goes 1024, 512,
// 256. The halving lands on a power of two only if the maximum is one.
std::uint32_t FitTextureSide(std::uint32_t _value, std::uint32_t _minimum, std::uint32_t _maximum,
                             bool _power_of_two)
{
    if (_value < _minimum)
        return _minimum;
    if (_value > _maximum)
        return _maximum;
    if (_power_of_two && (_value & (_value - 1)) != 0)
    {
        std::uint32_t side = _maximum;
        while (side > _value)
            side /= 2;
        return side;
    }
    return _value;
}

d3d_texture_c::d3d_texture_c(IDirect3DDevice9* _device, const char* _name, texture_def_c& _definition,
                             std::int32_t _image_format, bool _alpha, bool _mipmap, bool _render_target,
                             D3DFORMAT _format, std::int32_t _width, std::int32_t _height)
    : texture_c(_name, _definition), device(_device), texture(nullptr), cubeTexture(nullptr),
      surface(nullptr), imageFormat(_image_format), alpha(_alpha), mipmap(_mipmap), levelCount(0),
      width(_width), height(_height), bitsPerTexel(static_cast<std::int32_t>(D3DFormatBits(_format))),
      texels(0), texelFigure(0)
{
    // The base keeps a copy of the descriptor without its pixels: the image to fill from is the caller's.
    image_c& image = _definition.GetImage();
    const bool cube = _definition.GetType() == TEXTURE_CUBE;
    if (image.IsValid())
    {
        // A cube image is a strip of six square faces side by side, so a 384 by 64 strip gives a
        // width of 64.
        width = cube ? image.GetWidth() / 6 : image.GetWidth();
        height = image.GetHeight();
    }
    // With an unknown format the object keeps its size but holds no device texture, and its level
    // count stays 0.
    if (_format == D3DFMT_UNKNOWN)
        return;

    // Zero levels makes Direct3D create the whole chain down to 1 by 1, which is as far as the
    // fill loops go.
    const UINT levels = _mipmap ? 0 : 1;
    const DWORD usage = _render_target ? D3DUSAGE_RENDERTARGET : 0;
    // Direct3D 9 allows render targets only in the default pool, whose resources must be released
    // before a device reset. Managed textures survive one.
    const D3DPOOL pool = _render_target ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    try
    {
        if (!cube)
        {
            if (FAILED(device->CreateTexture(UINT(width), UINT(height), levels, usage, _format, pool,
                                             &texture, nullptr)))
            {
                // Cleared so that the Release in the handler below never sees a pointer left by a
                // failed call.
                texture = nullptr;
                throw d3d_error_c("Could not create texture!");
            }
            if (_render_target && FAILED(texture->GetSurfaceLevel(0, &surface)))
            {
                surface = nullptr;
                throw d3d_error_c("Could not create texture!");
            }
            if (image.IsValid() && !Fill2D(image, _definition.GetType() == TEXTURE_BUMP))
                throw d3d_error_c("Could not upload texture!");
        }
        else
        {
            if (FAILED(device->CreateCubeTexture(UINT(height), levels, usage, _format, pool, &cubeTexture,
                                                 nullptr)))
            {
                cubeTexture = nullptr;
                throw d3d_error_c("Could not create cube texture!");
            }
            if (image.IsValid() && !FillCube(image))
                throw d3d_error_c("Could not upload texture!");
        }
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so the references
        // taken so far are dropped here.
        Release();
        throw;
    }
    // The 64-bit product is divided by the bits per texel: 65536 texels at 32 bits give 16384. A
    // format with 0 bits gives 0 instead of a division by zero.
    texelFigure = bitsPerTexel ? static_cast<std::uint32_t>(texels * 8 / std::uint64_t(bitsPerTexel)) : 0;
    // Counts the base level; the fill loops add one only for each further level.
    ++levelCount;
}

d3d_texture_c::~d3d_texture_c()
{
    Release();
}

void d3d_texture_c::Release()
{
    ReleaseObject(surface);
    ReleaseObject(cubeTexture);
    ReleaseObject(texture);
}

// Afterwards both objects refer to the same device textures, each with its own references, so
// either may be destroyed first. A texture of another class is ignored, and so is self-assignment,
// which would otherwise release the very objects about to be shared.
void d3d_texture_c::Assign(texture_c& _texture)
{
    auto* other = dynamic_cast<d3d_texture_c*>(&_texture);
    if (!other || other == this)
        return;
    Release();
    device = other->device;
    texture = other->texture;
    cubeTexture = other->cubeTexture;
    surface = other->surface;
    if (texture)
        texture->AddRef();
    if (cubeTexture)
        cubeTexture->AddRef();
    if (surface)
        surface->AddRef();
    width = other->width;
    height = other->height;
    bitsPerTexel = other->bitsPerTexel;
    texels = other->texels;
    texelFigure = other->texelFigure;
}

IDirect3DBaseTexture9* d3d_texture_c::GetBaseTexture() const
{
    // The constructor creates at most one of the two, so the result is null only if neither
    // exists.
    if (cubeTexture)
        return cubeTexture;
    return texture;
}

// Scales the caller's image itself, so with mipmaps it ends up 1 by 1. An 8 by 2 image is written
// as 8x2, 4x1, 2x1 and 1x1, which adds 23 texels and three further levels.
bool d3d_texture_c::Fill2D(image_c& _image, bool _bump)
{
    for (UINT level = 0;; ++level)
    {
        IDirect3DSurface9* target = nullptr;
        if (FAILED(texture->GetSurfaceLevel(level, &target)))
            return false;
        // Slopes are computed anew from the scaled heights at each level, not by scaling finished
        // slopes.
        const bool filled = _bump ? BumpToSurface(target, _image) : CopyToSurface(target, _image);
        // GetSurfaceLevel added a reference, which has to go before either return below.
        target->Release();
        if (!filled)
            return false;
        texels += std::uint64_t(_image.GetWidth()) * std::uint64_t(_image.GetHeight());
        if (!mipmap || (_image.GetWidth() < 2 && _image.GetHeight() < 2))
            return true;
        ++levelCount;
        _image.Scale(std::max(_image.GetWidth() / 2, 1), std::max(_image.GetHeight() / 2, 1),
                     RESAMPLE_BILINEAR);
    }
}

bool d3d_texture_c::FillCube(image_c& _strip)
{
    for (UINT level = 0;; ++level)
    {
        const int face = _strip.GetHeight();
        for (int i = 0; i < 6; ++i)
        {
            IDirect3DSurface9* target = nullptr;
            if (FAILED(cubeTexture->GetCubeMapSurface(kStripFaces[i], level, &target)))
                return false;
            // A window on face i of the strip; its rows may be further apart than its own width,
            // which CopyToSurface allows for.
            const sub_image_c view(_strip, i * face, 0, face, face);
            const bool filled = CopyToSurface(target, view);
            target->Release();
            if (!filled)
                return false;
        }
        texels += std::uint64_t(_strip.GetWidth()) * std::uint64_t(face);
        if (!mipmap || (_strip.GetWidth() <= 6 && face < 2))
            return true;
        ++levelCount;
        // Six faces of the halved height, so that every face stays square inside the strip.
        const int next = std::max(face / 2, 1);
        _strip.Scale(next * 6, next, RESAMPLE_BILINEAR);
    }
}

bool d3d_texture_c::CopyToSurface(IDirect3DSurface9* _surface, const image_c& _image)
{
    D3DSURFACE_DESC desc;
    if (!_image.IsValid() || !SurfaceMatches(_surface, _image, desc))
        return false;
    const int rowBytes = _image.GetWidth() * _image.BytesPerPixel();
    if (SameLayout(_image.GetFormat(), desc.Format))
    {
        D3DLOCKED_RECT locked;
        if (FAILED(_surface->LockRect(&locked, nullptr, 0)))
            return false;
        auto* target = static_cast<std::uint8_t*>(locked.pBits);
        const std::uint8_t* source = _image.GetPixels();
        // One block copy is right only if neither side has padding between rows; otherwise each
        // row is copied by its own stride.
        if (_image.RowBytes() == locked.Pitch && rowBytes == locked.Pitch)
            std::memcpy(target, source, std::size_t(_image.ByteSize()));
        else
            for (int y = 0; y < _image.GetHeight(); ++y)
                std::memcpy(target + std::ptrdiff_t(y) * locked.Pitch,
                            source + std::ptrdiff_t(y) * _image.RowBytes(), std::size_t(rowBytes));
        return SUCCEEDED(_surface->UnlockRect());
    }
    const D3DFORMAT source = SourceFormat(_image.GetFormat());
    if (source == D3DFMT_UNKNOWN)
        return false;
    const RECT rect = {0, 0, _image.GetWidth(), _image.GetHeight()};
    // The sizes already match, so no filter is needed and D3DX only converts the pixel format. The
    // final 0 turns colour keying off.
    return SUCCEEDED(D3DXLoadSurfaceFromMemory(_surface, nullptr, nullptr, _image.GetPixels(), source,
                                               UINT(_image.RowBytes()), nullptr, &rect, D3DX_FILTER_NONE, 0));
}

// Writes two signed bytes per texel, U then V, each half the difference of the opposite
// neighbours. Heights of 100 on the left and 200 on the right give -50, stored as 206. Differences
// reach 255 at most, so the halves stay within -127 to 127 and fit a signed byte. The heights must
// be one byte per pixel and the size non-zero.
void d3d_texture_c::ConvertBump(std::uint8_t* _destination, std::int32_t _pitch, const image_c& _heights)
{
    const int w = _heights.GetWidth();
    const int h = _heights.GetHeight();
    const int row = _heights.RowBytes();
    const std::uint8_t* pixels = _heights.GetPixels();
    auto at = [&](int _x, int _y) { return int(pixels[std::ptrdiff_t(_y) * row + _x]); };
    for (int y = 0; y < h; ++y)
    {
        std::uint8_t* out = _destination + std::ptrdiff_t(y) * _pitch;
        // Neighbours wrap round the edges, so the slopes stay continuous when the texture is
        // tiled. Adding h - 1 instead of subtracting 1 keeps the remainder from going negative in
        // row 0.
        const int above = (y + h - 1) % h;
        const int below = (y + 1) % h;
        for (int x = 0; x < w; ++x)
        {
            const int left = (x + w - 1) % w;
            const int right = (x + 1) % w;
            const int du = (at(left, y) - at(right, y)) / 2;
            const int dv = (at(x, above) - at(x, below)) / 2;
            out[2 * x] = static_cast<std::uint8_t>(static_cast<std::int8_t>(du));
            out[2 * x + 1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(dv));
        }
    }
}

bool d3d_texture_c::BumpToSurface(IDirect3DSurface9* _surface, const image_c& _image)
{
    D3DSURFACE_DESC desc;
    // ConvertBump checks nothing itself: the grey format guarantees its single-byte heights, the
    // equal sizes and V8U8 its room for two bytes per texel.
    if (!_image.IsValid() || _image.GetFormat() != FORMAT_GREY || !SurfaceMatches(_surface, _image, desc) ||
        desc.Format != D3DFMT_V8U8)
        return false;
    D3DLOCKED_RECT locked;
    if (FAILED(_surface->LockRect(&locked, nullptr, 0)))
        return false;
    ConvertBump(static_cast<std::uint8_t*>(locked.pBits), locked.Pitch, _image);
    return SUCCEEDED(_surface->UnlockRect());
}
