/*
 * Keeps one copy of a Direct3D 9 capability record together with the vertex-processing mode, and
 * answers limit and feature questions from the two. Read or Set fills both; until then the zeroed
 * record and software mode give the answers. The mode decides whether a vertex question is settled
 * by the hardware's caps or by the software pipeline, while the static checks look at the caps
 * alone.
 */
#include "renderer_d3d9/d3d_caps.h"

#include <cstring>
#include <ostream>

d3d_caps_c::d3d_caps_c()
{
    Clear();
}

bool d3d_caps_c::Read(IDirect3DDevice9* _device, std::int32_t _mode)
{
    Clear();
    if (!_device || FAILED(_device->GetDeviceCaps(&caps)))
    {
        // The failed call may have left the record partly written, so it is zeroed again.
        Clear();
        return false;
    }
    mode = _mode;
    return true;
}

void d3d_caps_c::Set(const D3DCAPS9& _caps, std::int32_t _mode)
{
    caps = _caps;
    mode = _mode;
}

void d3d_caps_c::Clear()
{
    std::memset(&caps, 0, sizeof(caps));
    mode = D3D_VP_SOFTWARE;
}

std::uint32_t d3d_caps_c::GetMaxAnisotropy() const
{
    return (caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) ? caps.MaxAnisotropy : 1;
}

std::int64_t d3d_caps_c::GetMaxVertexCount(bool _software) const
{
    if (caps.MaxPrimitiveCount <= 65535)
        return caps.MaxPrimitiveCount;
    // _software counts only in mixed mode, where the draw may go either way; the other modes have
    // already settled it.
    if (mode == D3D_VP_SOFTWARE || (mode == D3D_VP_MIXED && _software))
        return -1;
    return caps.MaxVertexIndex;
}

bool d3d_caps_c::SupportsVertexShader(std::uint32_t _major, std::uint32_t _minor, bool _software) const
{
    // The version word holds the major number above the minor, so a plain integer comparison
    // orders versions: 2.0 ranks above 1.4. Hardware without vertex shaders reports 0 and fails
    // each comparison.
    const std::uint32_t version = D3DVS_VERSION(_major, _minor);
    if (mode == D3D_VP_SOFTWARE || (mode == D3D_VP_MIXED && _software))
        return version <= D3DVS_VERSION(3, 0);
    return caps.VertexShaderVersion >= version;
}

bool d3d_caps_c::SupportsPixelShader(std::uint32_t _major, std::uint32_t _minor) const
{
    return caps.PixelShaderVersion >= D3DPS_VERSION(_major, _minor);
}

bool d3d_caps_c::CanTween(const D3DCAPS9& _caps)
{
    return _caps.MaxStreams >= 2 && (_caps.VertexProcessingCaps & D3DVTXPCAPS_TWEENING);
}

bool d3d_caps_c::CanSkin(const D3DCAPS9& _caps, std::uint32_t _bones)
{
    // Each bone takes two matrix slots of the device's indexed palette.
    const std::int64_t palette = (static_cast<std::int64_t>(_caps.MaxVertexBlendMatrixIndex) + 1) / 2 - 1;
    // A highest matrix index of 255 gives 256 / 2 - 1 = 127 bones. An index of 0 gives -1, which
    // refuses even zero bones; the signed 64-bit type keeps that from wrapping to a huge palette.
    return _caps.MaxVertexBlendMatrices >= 4 && (_caps.DeclTypes & D3DDTCAPS_UBYTE4) &&
           palette >= static_cast<std::int64_t>(_bones);
}

bool d3d_caps_c::CanRunVertexPrograms(const D3DCAPS9& _caps)
{
    return _caps.VertexShaderVersion >= D3DVS_VERSION(1, 1);
}

bool d3d_caps_c::NeedsSoftwareProcessing(bool _shader, bool _tweening, bool _skinning,
                                         std::uint32_t _bones) const
{
    if (mode == D3D_VP_SOFTWARE)
        return true;
    if (mode == D3D_VP_HARDWARE)
        return false;
    // In mixed mode one unmet need is enough to move the whole draw to software. Needs the draw
    // does not have are not checked, so _bones matters only with _skinning.
    return (_tweening && !CanTween(caps)) || (_skinning && !CanSkin(caps, _bones)) ||
           (_shader && !CanRunVertexPrograms(caps));
}

std::uint32_t d3d_caps_c::GetMaxAspectRatio() const
{
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        return 1;
    // A reported ratio of 0 means no separate limit, so the longer side bounds it: 4096x2048 gives
    // 4096, a strip one texel high.
    if (caps.MaxTextureAspectRatio != 0)
        return caps.MaxTextureAspectRatio;
    return caps.MaxTextureWidth > caps.MaxTextureHeight ? caps.MaxTextureWidth : caps.MaxTextureHeight;
}

void d3d_caps_c::Print(std::ostream& _stream) const
{
    // Truncated; a size beyond the integer range (or not a number) prints as its clamp, never as an
    // undefined conversion.
    const float pointSize = caps.MaxPointSize;
    // The negated comparison also catches NaN, which would pass a plain "<= 0" test.
    const std::int64_t truncated = !(pointSize > 0.0f)          ? 0
                                   : pointSize >= 2147483647.0f ? 2147483647
                                                                : static_cast<std::int64_t>(pointSize);
    _stream << "Maximum Point Size: " << truncated;
    _stream << "\nMaximum Texture Size: " << caps.MaxTextureWidth << 'x' << caps.MaxTextureHeight;
    _stream << "\nMaximum Texture Aspect Ratio: " << GetMaxAspectRatio();
    _stream << "\nMaximum Blending Stages: " << caps.MaxTextureBlendStages;
    _stream << "\nMaximum Active Textures: " << caps.MaxSimultaneousTextures;
    _stream << "\nMaximum Texture Filtering Degree: " << GetMaxAnisotropy() << '\n';
    switch (mode)
    {
    case D3D_VP_SOFTWARE:
        _stream << "Software Vertex Processing\n";
        break;
    case D3D_VP_MIXED:
        _stream << "Mixed Vertex Processing\n";
        break;
    case D3D_VP_HARDWARE:
        _stream << "Hardware Vertex Processing\n";
        break;
    default:
        break;
    }
}
