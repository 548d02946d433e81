// The image file codecs behind image_c::Load and image_c::Save. Each reader decodes at the
// file's read position into the image (releasing what it held) and throws file_error_c with
// the file's name and a message on any malformed or truncated input; each writer appends the
// encoded bytes at the output file's position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image.h"

class ifs_file_c;
class ofs_file_c;

void LoadBmp(image_c& _image, const ifs_file_c& _file, format_e _format);
void SaveBmp(const image_c& _image, ofs_file_c& _out);

bool IsPngSignature(const std::uint8_t* _bytes, std::uint32_t _count);
// The signature check on the first bytes (at most eight) at the file's read position.
bool IsPng(const ifs_file_c& _file);
void LoadPng(image_c& _image, const ifs_file_c& _file, format_e _format);
void SavePng(const image_c& _image, ofs_file_c& _out);

void LoadJpeg(image_c& _image, const ifs_file_c& _file, format_e _format);
void SaveJpeg(const image_c& _image, ofs_file_c& _out);

// Appends _count bytes at the output file's position for a library's write callback: instead of
// throwing, a failure returns false with its message in _message (cut to _message_size), so the
// callback can raise the library's own error once no exception object is alive any more.
bool WriteCodecBytes(ofs_file_c& _out, const void* _bytes, std::uint32_t _count, char* _message,
                     std::size_t _message_size);
