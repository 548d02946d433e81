/*
 * Creates the Direct3D 9 object only as the installed recording one, otherwise returning null.
 */
#include "platform/d3d9.h"
#include "platform/d3d9_recording.h"

IDirect3D9* Direct3DCreate9(UINT SdkVersion)
{
    if (SdkVersion != D3D_SDK_VERSION)
        return nullptr;
    if (IDirect3D9* recording = CreateInstalledRecordingDirect3D9(SdkVersion))
        return recording;
    return nullptr;
}
