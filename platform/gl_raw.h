// Plain OpenGL beside the OpenGL device, for benchmarks that set the device against the least work
// OpenGL itself does, and the device's own counters they report. Code above the platform layer
// sees no OpenGL header through this.
#pragma once

#include "platform/d3d9.h"

// On the context of _device (an OpenGL device): makes a texture of the _width x _height BGRA
// image (8 bits a channel, rows top-down) with glTexImage2D, builds its mipmaps with
// glGenerateMipmap, waits for OpenGL to finish and deletes it. False when _device is not an
// OpenGL device.
bool GLRawUploadBGRA(IDirect3DDevice9* _device, const void* _pixels, int _width, int _height);

// Programs the OpenGL device's fixed-function pipeline has generated so far; 0 for any other
// device.
unsigned GLProgramVariantCount(IDirect3DDevice9* _device);

// Waits until OpenGL has done everything asked of _device so far (nothing for any other device).
void GLFinish(IDirect3DDevice9* _device);
