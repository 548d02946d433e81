// The device's capability record and the questions the renderer asks of it.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "platform/d3d9/d3d9.h"

// Vertex-processing modes of the device, as the renderer chooses them.
enum d3d_vertex_processing_e : std::int32_t
{
    D3D_VP_SOFTWARE = 0,
    D3D_VP_MIXED = 1,
    D3D_VP_HARDWARE = 2,
};

class d3d_caps_c
{
public:
    d3d_caps_c();

    // Reads the device's caps; false when the device cannot give them.
    bool Read(IDirect3DDevice9* _device, std::int32_t _mode);
    void Set(const D3DCAPS9& _caps, std::int32_t _mode);
    // All zero, mode software.
    void Clear();

    const D3DCAPS9& GetCaps() const { return caps; }
    std::int32_t GetMode() const { return mode; }

    // The caps' maximum anisotropy when the device filters anisotropically, else 1.
    std::uint32_t GetMaxAnisotropy() const;
    // A primitive limit of at most 65535 is the answer; above it, -1 (no limit) when vertices are
    // processed in software, else the maximum vertex index.
    std::int64_t GetMaxVertexCount(bool _software) const;
    // Software processing runs every version up to 3.0.
    bool SupportsVertexShader(std::uint32_t _major, std::uint32_t _minor, bool _software) const;
    bool SupportsPixelShader(std::uint32_t _major, std::uint32_t _minor) const;
    // Whether a draw with these needs has to be processed in software: always in software mode,
    // never in hardware mode, and in mixed mode when the hardware lacks one of them.
    bool NeedsSoftwareProcessing(bool _shader, bool _tweening, bool _skinning, std::uint32_t _bones) const;
    std::uint32_t GetMaxAspectRatio() const;

    // Writes the capability report (sizes, stages, filtering degree and the processing mode).
    void Print(std::ostream& _stream) const;

    // What the hardware can do, on its own caps: blend two streams, blend _bones matrices by
    // index, run vertex programs of version 1.1.
    static bool CanTween(const D3DCAPS9& _caps);
    static bool CanSkin(const D3DCAPS9& _caps, std::uint32_t _bones);
    static bool CanRunVertexPrograms(const D3DCAPS9& _caps);

private:
    D3DCAPS9 caps;
    std::int32_t mode;
};
