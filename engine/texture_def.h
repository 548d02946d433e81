// Texture descriptors: everything that makes one texture (its kind, the image file or the lens-flare
// description it comes from, its size and two quality options). The text form is the key of the
// renderer's texture cache, so descriptors with the same text share one texture.
#pragma once

#include <cstdint>

#include "base/string.h"
#include "image/flare_desc.h"
#include "image/image.h"

class ifs_file_c;
class ofs_file_c;

enum texture_type_e : std::uint32_t
{
    TEXTURE_NONE = 0,
    TEXTURE_IMAGE = 1,
    TEXTURE_ALPHA = 2,
    TEXTURE_BUMP = 3,
    // Six square faces side by side in one image row.
    TEXTURE_CUBE = 4,
    // Painted from a flare_image_desc_c instead of loaded.
    TEXTURE_FLARE = 5,
};

class texture_def_c
{
public:
    texture_def_c();
    // An Image.
    texture_def_c(const char* _image_path, bool _mipmapping, bool _high_quality);
    // Kinds Image, Alpha, Bump and Cube; any other kind throws std::invalid_argument.
    texture_def_c(texture_type_e _type, const char* _image_path, bool _mipmapping, bool _high_quality);
    // A Flare of _size x _size texels, mipmapped and of high quality.
    texture_def_c(const flare_image_desc_c& _flare, int _size);
    // Copies every field but the image: a copy starts without pixels, and the assignment empties
    // the target's image, so that a descriptor never carries another texture's pixels around.
    texture_def_c(const texture_def_c& _definition);
    texture_def_c& operator=(const texture_def_c& _definition);
    ~texture_def_c();

    // The cache key, e.g. Image="C:\data\wall.bmp" Mip=1 HQ=0.
    string_c& ToString(string_c& _text) const;

    // Loads the image file (kinds Image to Cube, with a path) and converts it to the format of the
    // kind, or paints the flare (kind Flare with a size above 0 and within the image library's
    // limits on image sizes). Other descriptors do nothing.
    // File and image errors (file_error_c) pass to the caller.
    void LoadImage();

    // Kind (one byte), path, the 38 flare values, width, height, the two option bytes.
    void Write(ofs_file_c& _file) const;
    // The mirror of Write. A stream cut short or a kind outside 0..5 throws file_error_c and leaves
    // the descriptor as it was.
    void Read(ifs_file_c& _file);

    texture_type_e GetType() const { return type; }
    const string_c& GetImagePath() const { return imagePath; }
    const flare_image_desc_c& GetFlare() const { return flare; }
    // Texels: set by LoadImage for the file kinds (one face for a Cube), by the constructor for a Flare.
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    const image_c& GetImage() const { return image; }
    image_c& GetImage() { return image; }
    bool IsMipmapping() const { return mipmapping; }
    bool IsHighQuality() const { return highQuality; }

private:
    texture_type_e type;
    string_c imagePath;
    flare_image_desc_c flare;
    std::int32_t width;
    std::int32_t height;
    image_c image;
    bool mipmapping;
    bool highQuality;
};
