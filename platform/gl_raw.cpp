/*
 * Each function uses dynamic_cast to find out whether it was given the OpenGL device, and returns
 * false, 0 or nothing when it was not, which includes null.
 */
#include "platform/gl_raw.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "platform/gl_device.h"

bool GLRawUploadBGRA(IDirect3DDevice9* _device, const void* _pixels, int _width, int _height)
{
    auto* device = dynamic_cast<gl_device_c*>(_device);
    if (!device || !_pixels || _width <= 0 || _height <= 0)
        return false;
    device->MakeCurrent();
    // The unit after the last stage, as the device's own uploads use, so no stage loses its texture.
    glActiveTexture(GL_TEXTURE0 + d3d9_state_record_c::samplerCount);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A BGRA row is a multiple of 4 bytes at any width (5 pixels take 20), so alignment 4 adds no
    // padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _width, _height, 0, GL_BGRA, GL_UNSIGNED_BYTE, _pixels);
    glGenerateMipmap(GL_TEXTURE_2D);
    // Waiting before the delete makes a caller's timing cover the upload and the mipmaps, not just
    // the queuing of commands.
    glFinish();
    glDeleteTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

unsigned GLProgramVariantCount(IDirect3DDevice9* _device)
{
    const auto* device = dynamic_cast<gl_device_c*>(_device);
    return device ? device->GetProgramVariantCount() : 0;
}

void GLFinish(IDirect3DDevice9* _device)
{
    auto* device = dynamic_cast<gl_device_c*>(_device);
    if (!device)
        return;
    device->MakeCurrent();
    glFinish();
}
