/*
 * Hands out the program's Direct3D object: null for a wrong SDK version, else an installed
 * recorder's, else OpenGL's.
 */
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_recording.h"
#include "platform/gl/gl_device.h"

IDirect3D9* Direct3DCreate9(UINT SdkVersion)
{
    if (SdkVersion != D3D_SDK_VERSION)
        return nullptr;
    IDirect3D9* recording = nullptr;
    if (CreateInstalledRecordingDirect3D9(SdkVersion, &recording))
        return recording;
    return CreateGLDirect3D9();
}
