// The three small caches of the render-state cache that bind render targets with their colour-write
// masks, set up the fixed-function texture stages and choose sampler filtering and addressing. Each
// remembers what it last sent and skips unchanged values; nothing is read back from the device.
#pragma once

#include <cstdint>
#include <vector>

#include "base/maths.h"
#include "platform/d3d9/d3d9.h"

class texture_c;

class d3d_target_setup_c
{
public:
    class target_settings_c
    {
    public:
        target_settings_c(IDirect3DDevice9* _device, std::uint32_t _index,
                          IDirect3DSurface9* _default_surface, bool _masks);

        // Binds the texture's render-target surface, or without one the default surface (the back
        // buffer for target 0, none for the others), and sets the colour-write mask. Without mask
        // support any channel left out throws std::invalid_argument.
        void Setup(bool _r, bool _g, bool _b, bool _a, const texture_c* _texture);

        IDirect3DSurface9* GetBound() const { return bound; }

    private:
        IDirect3DDevice9* device;
        std::uint32_t index;
        IDirect3DSurface9* defaultSurface;
        IDirect3DSurface9* bound;
        bool masks;
        bool r, g, b, a;
    };

    d3d_target_setup_c() = default;
    d3d_target_setup_c(const d3d_target_setup_c&) = delete;
    d3d_target_setup_c& operator=(const d3d_target_setup_c&) = delete;
    ~d3d_target_setup_c() { Release(); }

    // Takes the back buffer; false when the device cannot give it.
    bool Create(IDirect3DDevice9* _device, std::uint32_t _count, bool _masks);
    // An index beyond the device's targets does nothing.
    void Setup(std::uint32_t _index, bool _r, bool _g, bool _b, bool _a, const texture_c* _texture);
    // Every target from _from on back to its default with all channels written.
    void Reset(std::uint32_t _from);
    void Release();

    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(targets.size()); }
    IDirect3DSurface9* GetBackBuffer() const { return backBuffer; }
    const target_settings_c* GetTarget(std::uint32_t _index) const
    {
        return _index < targets.size() ? &targets[_index] : nullptr;
    }
    // How many times target 0 was bound to another surface: the device then puts its viewport
    // over the whole new target, so whoever caches the viewport compares this count.
    std::uint32_t GetFirstTargetChanges() const { return firstTargetChanges; }
    // Watches the render-target surface of _texture (none for null). IsWatchedUntouched is true
    // while a surface is watched and no target has been bound to it since Watch: nothing can
    // have been drawn into it.
    void Watch(const texture_c* _texture);
    bool IsWatchedUntouched() const { return watched && !watchedBound; }

private:
    // Sets up target _index, counting a change of target 0's surface.
    void SetupTarget(std::uint32_t _index, bool _r, bool _g, bool _b, bool _a, const texture_c* _texture);

    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    std::vector<target_settings_c> targets;
    std::uint32_t firstTargetChanges = 0;
    const IDirect3DSurface9* watched = nullptr;
    bool watchedBound = false;
};

// A texture-stage operation: operation, argument 1, argument 2, argument 0.
struct d3d_stage_op_c
{
    DWORD op = 1;
    DWORD arg1 = 1;
    DWORD arg2 = 1;
    DWORD arg0 = 1;

    bool operator==(const d3d_stage_op_c&) const = default;
};

class d3d_stage_setup_c
{
public:
    // Sets every stage to its start (no texture, both operations off, its own coordinate set, no
    // transform, no bump matrix) and the texture factor to 0.
    void Create(IDirect3DDevice9* _device, std::uint32_t _stages, std::uint32_t _textures);
    // A stage beyond the device's stages does nothing. A negative coordinate index means the
    // stage's own; the transform, when given, is a 4x3 texture matrix.
    void Setup(std::uint32_t _stage, const d3d_stage_op_c& _colour, const d3d_stage_op_c& _alpha,
               const texture_c* _texture, std::int32_t _tex_coord_index, const matrix4x3_c* _transform,
               float _bump_scale);
    // Every stage from _from on without texture and with both operations off.
    void Reset(std::uint32_t _from);
    // The factor packed 0xAARRGGBB; sent only on a change.
    void SetTextureFactor(const vector3_c& _colour, float _alpha);
    void Release();

    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(stages.size()); }

private:
    struct stage_c
    {
        IDirect3DDevice9* device;
        std::uint32_t index;
        bool hasUnit;
        d3d_stage_op_c colour;
        d3d_stage_op_c alpha;
        IDirect3DBaseTexture9* texture;
        std::uint32_t texCoordIndex;
        bool transform;
        float bumpScale;
    };

    IDirect3DDevice9* device = nullptr;
    std::vector<stage_c> stages;
    DWORD textureFactor = 0;
};

class d3d_sampler_setup_c
{
public:
    // Every sampler to point filtering without mipmaps, clamped.
    void Create(IDirect3DDevice9* _device, std::uint32_t _samplers, std::uint32_t _anisotropy);
    // Filter level 0 when unfiltered, else the anisotropy level fixed at creation: 0 point, 1
    // bilinear, 2 and above anisotropic; a linear mip filter on mipmapped textures (point at level
    // 0). A sampler beyond the count does nothing.
    void Setup(std::uint32_t _sampler, bool _unfiltered, bool _mipmapped, bool _clamp);
    void Release();

    std::uint32_t GetAnisotropy() const { return anisotropy; }

private:
    struct sampler_c
    {
        std::uint32_t filter;
        bool mipmapped;
        bool clamp;
    };

    IDirect3DDevice9* device = nullptr;
    std::uint32_t anisotropy = 0;
    std::vector<sampler_c> samplers;
};
