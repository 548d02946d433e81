/*
 * Installs a Direct3D factory that ignores the requested SDK version.
 */
#include "platform/gl/gl_create.h"

#include "platform/d3d9/d3d9.h"
#include "platform/gl/gl_device.h"

void UseGLDirect3D9()
{
    SetDirect3DCreate9([](UINT) { return CreateGLDirect3D9(); });
}
