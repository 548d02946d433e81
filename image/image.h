// In-memory images: 8-, 24- and 32-bit pixel blocks with a width, a height, a row padding and
// a pixel format. The readers (BMP, JPEG, PNG) fill them, the writers and the texture upload
// read them, and views (sub_image_c) look into a rectangle of another image's pixels.
#pragma once

#include <cstdint>

class ifs_file_c;
class ofs_file_c;
class flare_image_desc_c;

enum format_e : std::int32_t
{
    FORMAT_NONE = 0,
    FORMAT_GREY = 1,
    FORMAT_RGB = 2,
    FORMAT_BGR = 3,
    FORMAT_RGBA = 4,
    FORMAT_BGRA = 5,
};

enum resample_e : std::int32_t
{
    RESAMPLE_NEAREST = 0,
    RESAMPLE_BILINEAR = 1,
    RESAMPLE_BICUBIC = 2,
};

// Types of image_c::Save.
enum image_file_type_e : int
{
    IMAGE_FILE_BMP = 0,
    IMAGE_FILE_PNG = 1,
    IMAGE_FILE_JPEG = 2,
};

int BitsPerPixel(format_e _format);
int BytesPerPixel(format_e _format);
bool FormatHasAlpha(format_e _format);
// The IsValid rule on raw values: the converters and resamplers apply it to raw blocks.
bool IsValidImage(int _width, int _height, int _padding, format_e _format, const void* _pixels);

class image_c
{
public:
    image_c();
    image_c(const char* _file_name, format_e _format);
    image_c(const image_c& _image);
    image_c(const image_c& _image, format_e _format);
    virtual ~image_c();

    virtual image_c& operator=(const image_c& _image);
    virtual void Create(int _width, int _height, format_e _format);
    virtual void Release();
    virtual void ChangeFormat(format_e _format);
    virtual void Scale(int _width, int _height, resample_e _resample);
    virtual void Load(const ifs_file_c& _file, format_e _format);

    void LoadFile(const char* _file_name, format_e _format);
    void Save(ofs_file_c& _out, int _type) const;
    void Fill(std::uint32_t _colour);
    void DrawFlare(const flare_image_desc_c& _desc);

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetPadding() const { return padding; }
    format_e GetFormat() const { return format; }
    std::uint8_t* GetPixels() { return pixels; }
    const std::uint8_t* GetPixels() const { return pixels; }

    int BitsPerPixel() const { return ::BitsPerPixel(format); }
    int BytesPerPixel() const { return ::BytesPerPixel(format); }
    int RowBytes() const { return BytesPerPixel() * (width + padding); }
    int ByteSize() const { return BytesPerPixel() * width * height; }
    bool IsValid() const { return IsValidImage(width, height, padding, format, pixels); }
    bool HasAlpha() const { return FormatHasAlpha(format); }

protected:
    std::int32_t width;
    std::int32_t height;
    std::int32_t padding;
    format_e format;
    std::uint8_t* pixels;
};

// A view of a rectangle of another image; it owns nothing and is valid only while the source's
// block lives unchanged. Only copying pixels into the viewed rectangle is allowed.
class sub_image_c : public image_c
{
public:
    sub_image_c(const image_c& _source, int _x, int _y, int _width, int _height);
    // A copy of a view views the same rectangle; it never takes a block of its own.
    sub_image_c(const sub_image_c& _view);
    ~sub_image_c() override;

    image_c& operator=(const image_c& _image) override;
    // Assigning one view to another copies pixels like any other source, never the view itself.
    sub_image_c& operator=(const sub_image_c& _image);
    void Create(int _width, int _height, format_e _format) override;
    void Release() override;
    void ChangeFormat(format_e _format) override;
    void Scale(int _width, int _height, resample_e _resample) override;
    void Load(const ifs_file_c& _file, format_e _format) override;
};

// Copies width x height pixels between two blocks of the same size and format.
void CopyPixels(std::uint8_t* _destination, int _destination_padding, const std::uint8_t* _source,
                int _source_padding, int _width, int _height, format_e _format);

// Row converters and resamplers on raw blocks (pointer, size, padding, format).
void ConvertPixels(std::uint8_t* _destination, int _destination_padding, format_e _destination_format,
                   const std::uint8_t* _source, int _source_padding, format_e _source_format, int _width,
                   int _height);
void ResampleImage(std::uint8_t* _destination, int _destination_width, int _destination_height,
                   int _destination_padding, const std::uint8_t* _source, int _source_width,
                   int _source_height, int _source_padding, format_e _format, resample_e _resample);
