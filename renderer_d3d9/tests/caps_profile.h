// Capability records for the renderer tests: the OpenGL device's profile with what it lacks of the
// renderer's wishes added (W-buffer, palette alpha), and a few limits set apart from their usual
// values so that a report shows which field it printed. Each test takes away what it needs missing.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_objects.h"

inline D3DCAPS9 FullCaps()
{
    D3DCAPS9 caps;
    d3d9_profile::GetCaps(&caps);
    caps.RasterCaps |= D3DPRASTERCAPS_WBUFFER;
    caps.TextureCaps = (caps.TextureCaps | D3DPTEXTURECAPS_ALPHAPALETTE) & ~D3DPTEXTURECAPS_POW2;
    caps.MaxTextureHeight = 2048;
    caps.MaxTextureAspectRatio = 512;
    caps.MaxPointSize = 64.5f;
    caps.MaxVertexBlendMatrixIndex = 255;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    return caps;
}
