// Device textures: a managed 2D or cube texture filled level by level from an image, or a
// render-target texture without one. The renderer's CreateTexture chooses the device format and fits
// the image to the device's limits before it builds one.
#pragma once

#include <cstdint>

#include "engine/renderer.h"
#include "platform/d3d9/d3d9.h"

class d3d_texture_c : public texture_c
{
public:
    // _image_format: the image format code the texture expects (1 grey, 3 colour, 0 alpha map);
    // without a valid image in the descriptor the texture takes _width x _height. The levels are
    // filled from the descriptor's image, which the mipmap chain scales down in place. A device
    // format of D3DFMT_UNKNOWN makes an empty texture. Throws d3d_error_c "Could not create texture!",
    // "Could not create cube texture!" or "Could not upload texture!".
    d3d_texture_c(IDirect3DDevice9* _device, const char* _name, texture_def_c& _definition,
                  std::int32_t _image_format, bool _alpha, bool _mipmap, bool _render_target,
                  D3DFORMAT _format, std::int32_t _width = 0, std::int32_t _height = 0);
    ~d3d_texture_c() override;

    // Shares the other texture's device objects and sizes in place of its own.
    void Assign(texture_c& _texture) override;
    std::int32_t GetImageFormat() const override { return imageFormat; }
    bool HasAlpha() const override { return alpha; }
    // The number of mipmap levels filled (1 for a render target or an unmipmapped texture).
    std::uint32_t GetUploadCount() const override { return levelCount; }
    bool IsCube() const override { return cubeTexture != nullptr; }
    std::int32_t GetWidth() const override { return width; }
    std::int32_t GetHeight() const override { return height; }
    std::int32_t GetBitsPerPixel() const override { return bitsPerTexel; }
    // Texels written over all levels and faces x 8 / bits per texel.
    std::uint32_t GetTexelCount() const override { return texelFigure; }

    // The cube texture when there is one, else the 2D texture.
    IDirect3DBaseTexture9* GetBaseTexture() const;
    // The level-0 surface of a render target; null for other textures.
    IDirect3DSurface9* GetSurface() const { return surface; }
    IDirect3DTexture9* GetTexture2D() const { return texture; }
    IDirect3DCubeTexture9* GetCubeTexture() const { return cubeTexture; }

    // The signed height differences of a grey height image as V8U8 pairs (du, dv per texel), the
    // neighbours wrapping at the edges. _pitch is the destination's row length in bytes.
    static void ConvertBump(std::uint8_t* _destination, std::int32_t _pitch, const image_c& _heights);

private:
    void Release();
    bool Fill2D(image_c& _image, bool _bump);
    bool FillCube(image_c& _strip);
    // Copies or converts the image into the surface, which must have the image's size.
    static bool CopyToSurface(IDirect3DSurface9* _surface, const image_c& _image);
    static bool BumpToSurface(IDirect3DSurface9* _surface, const image_c& _image);

    IDirect3DDevice9* device;
    IDirect3DTexture9* texture;
    IDirect3DCubeTexture9* cubeTexture;
    IDirect3DSurface9* surface;
    std::int32_t imageFormat;
    bool alpha;
    bool mipmap;
    std::uint32_t levelCount;
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerTexel;
    std::uint64_t texels;
    std::uint32_t texelFigure;
};

// A side fitted to the device: below the minimum the minimum, above the maximum the maximum, else
// with powers of two asked the largest power of two (the maximum halved) not above the value.
std::uint32_t FitTextureSide(std::uint32_t _value, std::uint32_t _minimum, std::uint32_t _maximum,
                             bool _power_of_two);
