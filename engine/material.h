// The surface of the primitive sets of a mesh: colours and scalar surface values, lighting and
// point-sprite switches, alpha blending, two colour maps, a reflection map and a bump map. The
// importers fill materials, the mesh object owns them and hands them to the renderer part by part,
// and the native files carry them as "MTRL" chunks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "base/node_list.h"
#include "base/string.h"
#include "engine/chunk.h"
#include "engine/graph.h"

class ifs_file_c;
class map_c;
class ofs_file_c;
class renderer_c;
class script_record_c;
class texture_cache_c;

// Flag bits of a material.
enum material_flag_e : std::uint32_t
{
    // Ray tests hit both faces.
    MATERIAL_TWO_SIDED = 1,
    // Smooth shading; set or cleared by the importers.
    MATERIAL_SMOOTH = 2,
    // Set by the importers for additive transparency: the material is not opaque.
    MATERIAL_NOT_OPAQUE = 4,
    // Set by the importers for surfaces coloured by their vertices.
    MATERIAL_VERTEX_COLORS = 8,
    MATERIAL_LIGHTING = 16,
    MATERIAL_POINT_SCALE = 32,
    // Read by the renderer's mesh pass.
    MATERIAL_RENDERER_64 = 64,
    MATERIAL_ALPHA_BLENDING = 128,
};

// A material is its own envelope owner. Channel table, in the order and 4-byte slots of the fields
// after the name: the fifteen floats can be animated; the map pointers, the renderer and the flags
// drive nothing.
//
//   0 envelope list      1-3 color        4 scalar1        5 scalar2        6-8 color2
//   9 scalar3            10 scalar4       11 transparency  12 scalar6       13 scalar7
//   14 pointSize         15 alphaThreshold                 16-17 colour maps
//   18 reflection map    19 bump map      20 renderer      21 flags
class material_c : public named_node_c<material_c>, public graph_c
{
public:
    static constexpr std::uint32_t CHANNEL_COLOR = 1;
    static constexpr std::uint32_t CHANNEL_SCALAR1 = 4;
    static constexpr std::uint32_t CHANNEL_SCALAR2 = 5;
    static constexpr std::uint32_t CHANNEL_COLOR2 = 6;
    static constexpr std::uint32_t CHANNEL_SCALAR3 = 9;
    static constexpr std::uint32_t CHANNEL_SCALAR4 = 10;
    static constexpr std::uint32_t CHANNEL_TRANSPARENCY = 11;
    static constexpr std::uint32_t CHANNEL_SCALAR6 = 12;
    static constexpr std::uint32_t CHANNEL_SCALAR7 = 13;
    static constexpr std::uint32_t CHANNEL_POINT_SIZE = 14;
    static constexpr std::uint32_t CHANNEL_ALPHA_THRESHOLD = 15;
    static constexpr std::uint32_t channel_count = 22;
    static constexpr std::uint32_t color_map_count = 2;
    static constexpr std::uint32_t default_flags = MATERIAL_LIGHTING;
    static constexpr std::uint32_t tag = MakeTag("MTRL");
    static constexpr std::uint32_t chunk_version = 6;

    // The defaults: lit, points of size 0.005, alpha test at 0.01, opaque, no maps.
    // _renderer is kept unowned; its texture cache serves the maps.
    material_c(const char* _name, renderer_c* _renderer);
    // Copies the name, the envelopes, the floats, the flags and the renderer, and clones the maps.
    material_c(const material_c& _material);
    material_c& operator=(const material_c&) = delete;
    ~material_c() override;

    // Reads the material at the stream's position: a LightWave LWOB object's surfaces (the last
    // one of the file wins), or an "MTRL" chunk of this version. Null, with nothing consumed, when
    // the stream holds neither. A chunk that is cut short or corrupt throws file_error_c.
    static material_c* Read(ifs_file_c& _file, renderer_c* _renderer);
    // The "MTRL" chunk: name, envelopes, the fifteen floats, flags, then a "col0", "col1", "refl"
    // and "bump" record for each map present.
    void Write(ofs_file_c& _file) const;

    // Channel 0 or 1 gets a still map over the image (an Image descriptor); a null name empties
    // the channel, another channel is ignored. The old map goes only once the new one is made.
    void SetColorMap(std::uint32_t _channel, const char* _file_name, bool _mipmapping, bool _high_quality);
    // The same for the reflection map, always mipmapped.
    void SetReflectionMap(const char* _file_name, bool _high_quality);
    // The same for the bump map, over a Bump descriptor.
    void SetBumpMap(const char* _file_name, bool _mipmapping);
    // Channel 0 or 1 is emptied, then gets a sequence map over one Image descriptor per name when
    // the list is not empty; another channel is ignored.
    void SetColorMapList(std::uint32_t _channel, const std::vector<string_c>& _file_names,
                         std::int32_t _frame_offset, float _frames_per_second, bool _looping,
                         bool _bidirectional, bool _mipmapping, bool _high_quality);
    void SetAlphaBlending(bool _on);
    // Flags 4 and 128 clear and a transparency of at most 0.
    bool IsOpaque() const;
    // Rebuilds the textures of every map present: colour maps 0 and 1, reflection, bump.
    void PrepareMaps();
    // "Lighting", "PointScale", "PointSize", "AlphaBlending", "AlphaThreshold" (any case). True for
    // a known keyword; a missing parameter throws command_error_c.
    bool ReadParameters(const script_record_c& _record);

    map_c* GetColorMap(std::uint32_t _channel) const
    {
        return _channel < color_map_count ? color_maps[_channel].get() : nullptr;
    }
    map_c* GetReflectionMap() const { return reflection_map.get(); }
    map_c* GetBumpMap() const { return bump_map.get(); }
    renderer_c* GetRenderer() const { return renderer; }

    std::uint32_t GetFlags() const { return flags; }
    void SetFlags(std::uint32_t _mask, bool _on) { flags = _on ? flags | _mask : flags & ~_mask; }
    void SetFlagWord(std::uint32_t _flags) { flags = _flags; }

    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

    // The fifteen floats, in the order in which the chunk stores them. Their meaning beyond
    // transparency, point size and alpha threshold is the importers' and the renderer's.
    vector3_c color;
    float scalar1;
    float scalar2;
    vector3_c color2;
    float scalar3;
    float scalar4;
    float transparency;
    float scalar6;
    float scalar7;
    float pointSize;
    float alphaThreshold;

private:
    // The renderer's texture cache; misuse without a renderer throws std::logic_error(_operation).
    texture_cache_c* TextureCache(const char* _operation) const;

    std::unique_ptr<map_c> color_maps[color_map_count];
    std::unique_ptr<map_c> reflection_map;
    std::unique_ptr<map_c> bump_map;
    renderer_c* renderer;
    std::uint32_t flags;
};
