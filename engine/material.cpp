/*
 * Builds, loads, saves and edits a surface whose floats double as animation channels and whose
 * maps are owned objects fed by the renderer's texture cache. Reading offers the stream to the
 * registered importers first and falls back to the native chunk, filling the floats through the
 * same channel table that animation uses. Writing must therefore put out the floats in channel
 * order. The map setters and the chunk reader reach the cache through one checked accessor, so a
 * material without a renderer works until a map has to be made. After maps are set or read,
 * PrepareMaps passes the request for textures on to each of them.
 */
#include "engine/material.h"

#include <stdexcept>

#include "base/file.h"
#include "base/script.h"
#include "base/vector_helpers.h"
#include "engine/chunk_io.h"
#include "engine/importer_registry.h"
#include "engine/renderer.h"
#include "engine/texture_def.h"
#include "engine/texture_map.h"
#include "platform/win/win_string.h"

namespace
{
// Record tags shared by Read and Write. Changing one makes Read skip that map in files already
// written.
constexpr std::uint32_t kColorMap0Tag = MakeTag("col0");
constexpr std::uint32_t kColorMap1Tag = MakeTag("col1");
constexpr std::uint32_t kReflectionTag = MakeTag("refl");
constexpr std::uint32_t kBumpTag = MakeTag("bump");

} // namespace

// A null name becomes the empty name. A null renderer is accepted here and is noticed only when
// TextureCache is called.
material_c::material_c(const char* _name, renderer_c* _renderer)
    : named_node_c<material_c>(_name ? _name : ""), color{0.0f, 0.0f, 0.0f}, scalar1(0.0f),
      scalar2(0.0f), color2{0.0f, 0.0f, 0.0f}, scalar3(0.0f), scalar4(0.0f), transparency(0.0f),
      scalar6(0.0f), scalar7(0.0f), pointSize(0.005f), alphaThreshold(0.01f), renderer(_renderer),
      flags(default_flags)
{
}

// The list node is default-constructed instead of copied, so the copy does not take over the
// source's links. Maps are cloned because each material deletes its own, while the renderer
// pointer is simply shared.
material_c::material_c(const material_c& _material)
    : node_c<material_c>(), named_node_c<material_c>(_material.GetName().c_str()), graph_c(_material),
      color(_material.color), scalar1(_material.scalar1), scalar2(_material.scalar2),
      color2(_material.color2), scalar3(_material.scalar3), scalar4(_material.scalar4),
      transparency(_material.transparency), scalar6(_material.scalar6), scalar7(_material.scalar7),
      pointSize(_material.pointSize),
      alphaThreshold(_material.alphaThreshold), color_maps{CloneMap(_material.color_maps[0]),
                                                           CloneMap(_material.color_maps[1])},
      reflection_map(CloneMap(_material.reflection_map)), bump_map(CloneMap(_material.bump_map)),
      renderer(_material.renderer), flags(_material.flags)
{
}

// Defined where map_c is a complete type, which unique_ptr needs to delete the maps. They go in
// the reverse order of their declaration.
material_c::~material_c()
{
    bump_map.reset();
    reflection_map.reset();
    color_maps[1].reset();
    color_maps[0].reset();
}

// The renderer is itself a texture cache, so the return is a plain conversion to its base.
// _operation becomes the exception text, which is why callers pass their own signature.
texture_cache_c* material_c::TextureCache(const char* _operation) const
{
    if (!renderer)
        throw std::logic_error(_operation);
    return renderer;
}

material_c* material_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    // A foreign form that stands in for a material chunk (the importers register the LWOB
    // object, whose surfaces fill the material in turn) fills a material made as "(Unnamed)".
    for (const material_importer_c& importer : GetMaterialImporters())
    {
        // The first importer that accepts the stream wins, and the native chunk is then not tried.
        if (!importer.can_read(_file))
            continue;
        // Held by a unique_ptr until it is returned, so a load that throws frees the half-filled
        // material.
        std::unique_ptr<material_c> material(new material_c("(Unnamed)", _renderer));
        importer.load(_file, *material);
        return material.release();
    }

    ifs_file_c body;
    if (!OpenChunk(_file, tag, chunk_version, body))
        return nullptr;
    string_c name;
    ReadChecked(body, name);
    std::unique_ptr<material_c> material(new material_c(name.c_str(), _renderer));
    // The order of reads from here on is the file layout and must match Write: envelopes, floats,
    // flags, map records.
    material->envelopes.Read(body);
    // Channels 1 to 15 are the fifteen floats without a gap. GetChannel must return a pointer for
    // each of them, since the result is dereferenced unchecked, and renumbering a channel would
    // change the file format.
    for (std::uint32_t channel = CHANNEL_COLOR; channel <= CHANNEL_ALPHA_THRESHOLD; ++channel)
        ReadChecked(body, *material->GetChannel(channel));
    // Replaces the default flags as a whole, so lighting is off when the stored word lacks bit 16.
    ReadChecked(body, material->flags);

    // Map records to the end of the block; fewer than four bytes left end it.
    std::uint32_t record_tag = 0;
    // The peek leaves the tag in the stream, so it is read again inside the loop.
    while (PeekTag(body, record_tag))
    {
        ReadChecked(body, record_tag);
        ifs_file_c block;
        // The whole block is taken out of the body before the tag is judged. An unknown record is
        // thus skipped cleanly, and a map loader that stops early cannot misplace the next record.
        ReadChecked(body, block);
        std::unique_ptr<map_c>* slot = nullptr;
        if (record_tag == kColorMap0Tag)
            slot = &material->color_maps[0];
        else if (record_tag == kColorMap1Tag)
            slot = &material->color_maps[1];
        else if (record_tag == kReflectionTag)
            slot = &material->reflection_map;
        else if (record_tag == kBumpTag)
            slot = &material->bump_map;
        // A tag that occurs twice fills the same slot again, so the last record wins. Since the
        // skip comes before TextureCache, unknown records need no renderer.
        if (!slot)
            continue;
        // A block without a readable map empties the slot.
        slot->reset(LoadMapFile(
            block, material->TextureCache(
                       "material_c* material_c::Read(ifs_file_c& _file, renderer_c* _renderer)")));
    }
    return material.release();
}

void material_c::Write(ofs_file_c& _file) const
{
    // The contents are gathered in a body of their own first, and WriteChunk then puts them out
    // under the tag and version.
    ofs_file_c body;
    body << name;
    envelopes.Write(body);
    // Same order as channels 1 to 15, which Read walks by number.
    body << color.x << color.y << color.z << scalar1 << scalar2 << color2.x << color2.y << color2.z << scalar3
         << scalar4 << transparency << scalar6 << scalar7 << pointSize << alphaThreshold;
    body << flags;
    WriteMapRecord(body, kColorMap0Tag, color_maps[0].get());
    WriteMapRecord(body, kColorMap1Tag, color_maps[1].get());
    WriteMapRecord(body, kReflectionTag, reflection_map.get());
    WriteMapRecord(body, kBumpTag, bump_map.get());
    WriteChunk(_file, tag, chunk_version, body);
}

void material_c::SetColorMap(std::uint32_t _channel, const char* _file_name, bool _mipmapping,
                             bool _high_quality)
{
    if (_channel >= color_map_count)
        return;
    if (!_file_name)
    {
        color_maps[_channel].reset();
        return;
    }
    // If the cache is missing or the map cannot be made, the exception leaves before the
    // assignment and the channel keeps its old map.
    std::unique_ptr<map_c> map(new still_map_c(
        texture_def_c(TEXTURE_IMAGE, _file_name, _mipmapping, _high_quality),
        TextureCache("void material_c::SetColorMap(std::uint32_t _channel, const char* _file_name, bool "
                     "_mipmapping, bool _high_quality)")));
    color_maps[_channel] = std::move(map);
}

void material_c::SetReflectionMap(const char* _file_name, bool _high_quality)
{
    if (!_file_name)
    {
        reflection_map.reset();
        return;
    }
    std::unique_ptr<map_c> map(new still_map_c(
        texture_def_c(TEXTURE_IMAGE, _file_name, true, _high_quality),
        TextureCache("void material_c::SetReflectionMap(const char* _file_name, bool _high_quality)")));
    reflection_map = std::move(map);
}

void material_c::SetBumpMap(const char* _file_name, bool _mipmapping)
{
    if (!_file_name)
    {
        bump_map.reset();
        return;
    }
    std::unique_ptr<map_c> map(new still_map_c(
        texture_def_c(TEXTURE_BUMP, _file_name, _mipmapping, false),
        TextureCache("void material_c::SetBumpMap(const char* _file_name, bool _mipmapping)")));
    bump_map = std::move(map);
}

void material_c::SetColorMapList(std::uint32_t _channel, const std::vector<string_c>& _file_names,
                                 std::int32_t _frame_offset, float _frames_per_second, bool _looping,
                                 bool _bidirectional, bool _mipmapping, bool _high_quality)
{
    if (_channel >= color_map_count)
        return;
    // Unlike SetColorMap, the old map goes first, so a failure further down leaves the channel
    // empty. An empty list needs no renderer.
    color_maps[_channel].reset();
    if (_file_names.empty())
        return;
    // One descriptor per name in list order, duplicates included, so a name given twice yields two
    // frames.
    std::vector<texture_def_c> frames;
    frames.reserve(_file_names.size());
    for (const string_c& file_name : _file_names)
        frames.emplace_back(TEXTURE_IMAGE, file_name.c_str(), _mipmapping, _high_quality);
    color_maps[_channel].reset(new sequent_map_c(
        frames, _frame_offset, _frames_per_second, _looping, _bidirectional,
        TextureCache("void material_c::SetColorMapList(std::uint32_t _channel, const std::vector<string_c>& "
                     "_file_names, std::int32_t _frame_offset, float _frames_per_second, bool _looping, bool "
                     "_bidirectional, bool _mipmapping, bool _high_quality)")));
}

void material_c::SetAlphaBlending(bool _on)
{
    SetFlags(MATERIAL_ALPHA_BLENDING, _on);
}

bool material_c::IsOpaque() const
{
    // Flags 16 with transparency 0 is opaque; flags 144 (16 + 128) or a transparency of 0.1 is
    // not. A negative transparency counts as opaque.
    return (flags & (MATERIAL_NOT_OPAQUE | MATERIAL_ALPHA_BLENDING)) == 0 && transparency <= 0.0f;
}

void material_c::PrepareMaps()
{
    for (std::unique_ptr<map_c>& map : color_maps)
        if (map)
            map->Prepare();
    if (reflection_map)
        reflection_map->Prepare();
    if (bump_map)
        bump_map->Prepare();
}

bool material_c::ReadParameters(const script_record_c& _record)
{
    // A record without a keyword is reported as unknown before the comparisons, which need a valid
    // string.
    const char* keyword = _record.GetKeyword();
    if (!keyword)
        return false;
    // Token 1 is the parameter after the keyword. For switches any non-zero integer means on, so
    // "Lighting 0" clears bit 16 and leaves the other flags alone.
    if (_stricmp(keyword, "Lighting") == 0)
        SetFlags(MATERIAL_LIGHTING, _record.GetTokenInt(1) != 0);
    else if (_stricmp(keyword, "PointScale") == 0)
        SetFlags(MATERIAL_POINT_SCALE, _record.GetTokenInt(1) != 0);
    else if (_stricmp(keyword, "PointSize") == 0)
        pointSize = _record.GetTokenFloat(1);
    else if (_stricmp(keyword, "AlphaBlending") == 0)
        SetAlphaBlending(_record.GetTokenInt(1) != 0);
    else if (_stricmp(keyword, "AlphaThreshold") == 0)
        alphaThreshold = _record.GetTokenFloat(1);
    else
        return false;
    return true;
}

float* material_c::GetChannel(std::uint32_t _channel)
{
    // Pointers lead straight into the fields, so a write through one takes effect at once and the
    // pointer is good only while the material lives.
    switch (_channel)
    {
    case CHANNEL_COLOR:
    case CHANNEL_COLOR + 1:
    case CHANNEL_COLOR + 2:
        return Vector3Component(color, _channel - CHANNEL_COLOR);
    case CHANNEL_SCALAR1:
        return &scalar1;
    case CHANNEL_SCALAR2:
        return &scalar2;
    // The three components share one case. Channel 7, for example, gives 7 - 6 = 1, the second
    // component of color2.
    case CHANNEL_COLOR2:
    case CHANNEL_COLOR2 + 1:
    case CHANNEL_COLOR2 + 2:
        return Vector3Component(color2, _channel - CHANNEL_COLOR2);
    case CHANNEL_SCALAR3:
        return &scalar3;
    case CHANNEL_SCALAR4:
        return &scalar4;
    case CHANNEL_TRANSPARENCY:
        return &transparency;
    case CHANNEL_SCALAR6:
        return &scalar6;
    case CHANNEL_SCALAR7:
        return &scalar7;
    case CHANNEL_POINT_SIZE:
        return &pointSize;
    case CHANNEL_ALPHA_THRESHOLD:
        return &alphaThreshold;
    default:
        // The envelope list, the maps, the renderer and the flags.
        return nullptr;
    }
}
