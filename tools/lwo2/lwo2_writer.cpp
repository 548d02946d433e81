/*
 * Serializes a LightWave object model, held in plain structs, into the bytes of a big-endian IFF
 * file of form LWO2. A builder appends to one byte buffer and keeps a stack of open chunks, whose
 * sizes are filled in as they close. The form writer opens the outer FORM on construction and
 * closes it in Finish(), so chunks are written between the two. The LWO2 writer turns each struct
 * into its chunk, leaving out optional fields that are unset. BuildLwo2() runs these steps in file
 * order, and SaveLwo2() puts the result on disk.
 */
#include "tools/lwo2/lwo2_writer.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------
// iff_builder_c

void iff_builder_c::Begin(const char* _id, int _width)
{
    // The identifier goes first, so that bytes.size() below is the offset of the size field. A bad
    // identifier throws here, before anything is appended or opened.
    WriteId(_id);
    // An offset is kept, not a pointer, because the buffer may move as it grows.
    open.push_back({bytes.size(), _width});
    // Zeros hold the place of the size until EndChunk() knows it.
    bytes.insert(bytes.end(), static_cast<std::size_t>(_width), 0);
}

void iff_builder_c::BeginChunk(const char* _id)
{
    // A chunk at file level has a four-byte size field.
    Begin(_id, 4);
}

void iff_builder_c::BeginSubChunk(const char* _id)
{
    // A subchunk has a two-byte size field, so its body, nested subchunks included, ends at 65535
    // bytes. EndChunk() closes both kinds, as the width is kept with the open chunk.
    Begin(_id, 2);
}

void iff_builder_c::EndChunk()
{
    // Closes the innermost open chunk, so chunks must nest and each Begin needs its own
    // EndChunk().
    if (open.empty())
        throw std::logic_error("iff_builder_c::EndChunk(): no chunk is open");
    open_chunk_c chunk = open.back();
    open.pop_back();
    // The size counts neither the identifier nor the size field itself.
    std::size_t size = bytes.size() - chunk.start - static_cast<std::size_t>(chunk.width);
    std::size_t limit = chunk.width == 4 ? 0xFFFFFFFEu : 0xFFFFu;
    if (size > limit)
        throw std::length_error("iff_builder_c::EndChunk(): the body is too large for its size field");
    // Fills the reserved field, highest byte first: with width 2 and size 0x0102, i = 0 shifts by
    // 8 and stores 01, then i = 1 shifts by 0 and stores 02.
    for (int i = 0; i < chunk.width; ++i)
        bytes[chunk.start + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(size >> (8 * (chunk.width - 1 - i)));
    // IFF chunks start on even offsets. The pad byte is added after the size was taken, so the
    // chunk's own size leaves it out while the enclosing chunk's size includes it: a subchunk with
    // a 3-byte body stores 3 but adds 4 + 2 + 4 = 10 bytes to its parent.
    if (size & 1)
        bytes.push_back(0);
}

void iff_builder_c::WriteId(const char* _id)
{
    // Shorter names must come padded with spaces, as "PRE " and "KEY " do below. Identifiers taken
    // from the model's strings are checked here too, so an empty type throws.
    if (!_id || std::strlen(_id) != 4)
        throw std::invalid_argument("iff_builder_c::WriteId(const char*): an identifier has four characters");
    WriteBytes(_id, 4);
}

void iff_builder_c::WriteU1(std::uint8_t _value)
{
    bytes.push_back(_value);
}

void iff_builder_c::WriteU2(std::uint16_t _value)
{
    // High byte first, whatever the byte order of the machine: 0x1234 becomes 12 34. The wider
    // writers all go through here and inherit the order.
    bytes.push_back(static_cast<std::uint8_t>(_value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(_value));
}

void iff_builder_c::WriteU4(std::uint32_t _value)
{
    WriteU2(static_cast<std::uint16_t>(_value >> 16));
    WriteU2(static_cast<std::uint16_t>(_value));
}

void iff_builder_c::WriteI2(std::int16_t _value)
{
    // The cast keeps the two's complement bits, so -1 is written as FF FF.
    WriteU2(static_cast<std::uint16_t>(_value));
}

void iff_builder_c::WriteF4(float _value)
{
    // Writes the bits of the IEEE float as an integer, so 1.0f becomes 3F 80 00 00.
    WriteU4(std::bit_cast<std::uint32_t>(_value));
}

void iff_builder_c::WriteVec12(const vector3_c& _value)
{
    WriteF4(_value.x);
    WriteF4(_value.y);
    WriteF4(_value.z);
}

void iff_builder_c::WriteVx(std::uint32_t _index)
{
    // Indices below 0xFF00 take two bytes, the others four. A reader tells them apart by the first
    // byte, which is FF just in the long form: 0xFEFF is written FE FF, and 0xFF00 is written FF
    // 00 FF 00.
    if (_index < 0xFF00)
    {
        WriteU2(static_cast<std::uint16_t>(_index));
        return;
    }
    // The top byte of the long form is the FF marker, which leaves 24 bits for the index.
    if (_index > 0xFFFFFF)
        throw std::invalid_argument("iff_builder_c::WriteVx(std::uint32_t): an index has at most 24 bits");
    WriteU4(0xFF000000u | _index);
}

void iff_builder_c::WriteS0(const std::string& _text)
{
    WriteBytes(_text.data(), _text.size());
    WriteU1(0);
    // The text and its terminating zero must fill an even number of bytes. "abc" takes 4 with no
    // pad, "ab" takes 3 and gets a second zero, and an empty string is two zeros.
    if ((_text.size() + 1) & 1)
        WriteU1(0);
}

void iff_builder_c::WriteBytes(const void* _bytes, std::size_t _count)
{
    // An empty body may come with a null pointer, which is not touched here.
    if (_count == 0)
        return;
    const std::uint8_t* from = static_cast<const std::uint8_t*>(_bytes);
    // The source must not lie inside this buffer, since a vector cannot insert a range of itself.
    bytes.insert(bytes.end(), from, from + _count);
}

const std::vector<std::uint8_t>& iff_builder_c::GetBytes() const
{
    // Until the last chunk is closed some size fields still hold zeros, so the bytes are withheld.
    // The reference returned stays tied to the builder.
    if (!open.empty())
        throw std::logic_error("iff_builder_c::GetBytes(): a chunk is still open");
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Model helpers

lwo2_polygon_tags_c& lwo2_polygon_chunk_c::SurfaceTags()
{
    // Finds the first SURF list or adds an empty one. The reference is good until another list is
    // added to tags.
    for (lwo2_polygon_tags_c& list : tags)
        if (list.kind == "SURF")
            return list;
    tags.push_back({"SURF", {}});
    return tags.back();
}

std::uint32_t lwo2_polygon_chunk_c::AddPolygon(const std::vector<std::uint32_t>& _points,
                                               std::optional<std::uint16_t> _surface_tag)
{
    // The index counts polygons within this chunk, which is how the PTAG and VMAD entries written
    // after the chunk refer to them. Without a surface tag the polygon gets no entry at all.
    std::uint32_t index = static_cast<std::uint32_t>(polygons.size());
    polygons.push_back({_points, 0});
    if (_surface_tag)
        SurfaceTags().entries.push_back({index, *_surface_tag});
    return index;
}

lwo2_polygon_chunk_c& lwo2_layer_c::Faces()
{
    // Returns the first FACE chunk, or appends a new one. Adding to polygon_chunks later can
    // invalidate the reference.
    for (lwo2_polygon_chunk_c& chunk : polygon_chunks)
        if (chunk.type == "FACE")
            return chunk;
    polygon_chunks.emplace_back();
    return polygon_chunks.back();
}

std::uint32_t lwo2_layer_c::AddPoint(const vector3_c& _point)
{
    // Equal points are not merged: each call adds one and returns its position in the layer.
    points.push_back(_point);
    return static_cast<std::uint32_t>(points.size() - 1);
}

std::uint16_t lwo2_object_c::AddTag(const std::string& _tag)
{
    // A tag already present keeps its index, so the same name can be added repeatedly. The search
    // is linear.
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i] == _tag)
            return static_cast<std::uint16_t>(i);
    // Indices are 16 bits wide: with 65535 tags one more still fits, at index 65535, and with
    // 65536 the call throws.
    if (tags.size() > 0xFFFF)
        throw std::length_error("lwo2_object_c::AddTag(const std::string&): too many tags");
    tags.push_back(_tag);
    return static_cast<std::uint16_t>(tags.size() - 1);
}

// ---------------------------------------------------------------------------------------------
// lwo2_writer_c

iff_form_writer_c::iff_form_writer_c(const char* _form_type)
{
    // FORM stays open for the writer's whole life, so its size covers every chunk written before
    // Finish(). The form type is the first four bytes of its body.
    builder.BeginChunk("FORM");
    builder.WriteId(_form_type);
}

lwo2_writer_c::lwo2_writer_c() : iff_form_writer_c("LWO2") {}

void lwo2_writer_c::WriteTags(const std::vector<std::string>& _tags)
{
    // A tag's position in this chunk is the number that PTAG entries store, so the order must be
    // kept.
    builder.BeginChunk("TAGS");
    for (const std::string& tag : _tags)
        builder.WriteS0(tag);
    builder.EndChunk();
}

void lwo2_writer_c::WriteLayer(const lwo2_layer_c& _layer)
{
    // Chunks that follow a LAYR belong to that layer, so the header precedes the layer's data, and
    // the points precede the maps and polygons that index them.
    if (_layer.write_header)
        WriteLayerHeader(_layer);
    if (!_layer.points.empty())
        WritePoints(_layer.points);
    for (const lwo2_vertex_map_c& map : _layer.vertex_maps)
        WriteVertexMap(map, false);
    for (const lwo2_polygon_chunk_c& chunk : _layer.polygon_chunks)
    {
        // PTAG and VMAD entries carry polygon indices without naming a chunk; they refer to the
        // latest POLS. Each chunk's tags and discontinuous maps must therefore be written before
        // the next POLS.
        WritePolygons(chunk);
        for (const lwo2_polygon_tags_c& tags : chunk.tags)
            WritePolygonTags(tags);
        for (const lwo2_vertex_map_c& map : chunk.discontinuous_maps)
            WriteVertexMap(map, true);
    }
}

void lwo2_writer_c::WriteLayerHeader(const lwo2_layer_c& _layer)
{
    builder.BeginChunk("LAYR");
    builder.WriteU2(_layer.number);
    builder.WriteU2(_layer.flags);
    builder.WriteVec12(_layer.pivot);
    builder.WriteS0(_layer.name);
    // The parent is an optional last field with no marker; a reader knows of it from the chunk
    // size alone.
    if (_layer.parent)
        builder.WriteU2(*_layer.parent);
    builder.EndChunk();
}

void lwo2_writer_c::WritePoints(const std::vector<vector3_c>& _points)
{
    builder.BeginChunk("PNTS");
    for (const vector3_c& point : _points)
        builder.WriteVec12(point);
    builder.EndChunk();
}

void lwo2_writer_c::WriteVertexMap(const lwo2_vertex_map_c& _map, bool _discontinuous)
{
    // Both kinds share one layout, except that a VMAD entry also names a polygon, giving the point
    // a value for that polygon alone.
    builder.BeginChunk(_discontinuous ? "VMAD" : "VMAP");
    builder.WriteId(_map.type.c_str());
    builder.WriteU2(_map.dimension);
    builder.WriteS0(_map.name);
    for (const lwo2_map_entry_c& entry : _map.entries)
    {
        // Entries carry no length, so one with a wrong value count would shift all that follow.
        // With dimension 2 and small indices, a VMAP entry is 2 + 8 = 10 bytes and a VMAD entry
        // 12. A throw here leaves the chunk open, and Finish() then refuses.
        if (entry.values.size() != _map.dimension)
            throw std::invalid_argument(
                "lwo2_writer_c::WriteVertexMap(): an entry's value count differs from the "
                "map's dimension");
        builder.WriteVx(entry.point);
        if (_discontinuous)
            builder.WriteVx(entry.polygon);
        for (float value : entry.values)
            builder.WriteF4(value);
    }
    builder.EndChunk();
}

void lwo2_writer_c::WritePolygons(const lwo2_polygon_chunk_c& _chunk)
{
    builder.BeginChunk("POLS");
    builder.WriteId(_chunk.type.c_str());
    for (const lwo2_polygon_c& polygon : _chunk.polygons)
    {
        // Corner count and flags share one 16-bit word, ten bits low and six bits high. Either one
        // out of range would spill into the other or be cut off, hence both checks.
        if (polygon.points.size() > 0x3FF)
            throw std::invalid_argument("lwo2_writer_c::WritePolygons(): a polygon has at most 1023 corners");
        if (polygon.flags > 0x3F)
            throw std::invalid_argument("lwo2_writer_c::WritePolygons(): polygon flags have six bits");
        // A triangle with flags 1 gives 1 << 10 | 3 = 0x0403.
        builder.WriteU2(static_cast<std::uint16_t>(polygon.flags << 10 | polygon.points.size()));
        for (std::uint32_t point : polygon.points)
            builder.WriteVx(point);
    }
    builder.EndChunk();
}

void lwo2_writer_c::WritePolygonTags(const lwo2_polygon_tags_c& _tags)
{
    builder.BeginChunk("PTAG");
    builder.WriteId(_tags.kind.c_str());
    for (const lwo2_polygon_tag_c& entry : _tags.entries)
    {
        // The polygon index has variable length, the tag a fixed two bytes, so an entry takes four
        // or six bytes.
        builder.WriteVx(entry.polygon);
        builder.WriteU2(entry.tag);
    }
    builder.EndChunk();
}

void lwo2_writer_c::WriteEnvelope(const lwo2_envelope_c& _envelope)
{
    builder.BeginChunk("ENVL");
    // The index is written in the variable-length form, the same one the envelope references in
    // surfaces and blocks use.
    builder.WriteVx(_envelope.index);
    if (_envelope.pre)
    {
        builder.BeginSubChunk("PRE ");
        builder.WriteU2(*_envelope.pre);
        builder.EndChunk();
    }
    if (_envelope.post)
    {
        builder.BeginSubChunk("POST");
        builder.WriteU2(*_envelope.post);
        builder.EndChunk();
    }
    for (const lwo2_key_c& key : _envelope.keys)
    {
        builder.BeginSubChunk("KEY ");
        builder.WriteF4(key.time);
        builder.WriteF4(key.value);
        builder.EndChunk();
        // SPAN holds no key number, so it is tied to its key by position and has to follow it
        // directly.
        if (key.span)
        {
            builder.BeginSubChunk("SPAN");
            builder.WriteId(key.span->type.c_str());
            for (float parameter : key.span->parameters)
                builder.WriteF4(parameter);
            builder.EndChunk();
        }
    }
    for (const lwo2_raw_chunk_c& chunk : _envelope.extra)
        WriteSubChunk(chunk);
    builder.EndChunk();
}

void lwo2_writer_c::WriteClip(const lwo2_clip_c& _clip)
{
    builder.BeginChunk("CLIP");
    // A clip's own index is a fixed four bytes, though surfaces and blocks refer to images with
    // the variable-length form.
    builder.WriteU4(_clip.index);
    if (_clip.still)
    {
        builder.BeginSubChunk("STIL");
        builder.WriteS0(*_clip.still);
        builder.EndChunk();
    }
    if (_clip.sequence)
    {
        const lwo2_image_sequence_c& sequence = *_clip.sequence;
        builder.BeginSubChunk("ISEQ");
        // The two one-byte fields stand together, which keeps the 16-bit fields after them on even
        // offsets.
        builder.WriteU1(sequence.digits);
        builder.WriteU1(sequence.flags);
        builder.WriteI2(sequence.offset);
        builder.WriteU2(sequence.reserved);
        builder.WriteI2(sequence.start);
        builder.WriteI2(sequence.end);
        builder.WriteS0(sequence.prefix);
        builder.WriteS0(sequence.suffix);
        builder.EndChunk();
    }
    if (_clip.reference)
    {
        builder.BeginSubChunk("XREF");
        builder.WriteU4(_clip.reference->index);
        builder.WriteS0(_clip.reference->name);
        builder.EndChunk();
    }
    if (_clip.time)
    {
        builder.BeginSubChunk("TIME");
        builder.WriteF4(_clip.time->start);
        builder.WriteF4(_clip.time->duration);
        builder.WriteF4(_clip.time->frame_rate);
        builder.EndChunk();
    }
    for (const lwo2_raw_chunk_c& chunk : _clip.extra)
        WriteSubChunk(chunk);
    builder.EndChunk();
}

void iff_form_writer_c::WriteSubChunk(const lwo2_raw_chunk_c& _chunk)
{
    // The body is copied as it is, so it must already be in file byte order. An odd length is
    // padded by EndChunk(), and more than 65535 bytes throws there.
    builder.BeginSubChunk(_chunk.id.c_str());
    builder.WriteBytes(_chunk.body.data(), _chunk.body.size());
    builder.EndChunk();
}

void lwo2_writer_c::WriteValueSubChunk(const char* _id, const lwo2_value_c& _value)
{
    builder.BeginSubChunk(_id);
    builder.WriteF4(_value.value);
    // The envelope index is written even when no envelope is meant, so the body is 6 bytes, or 8
    // with a long index.
    builder.WriteVx(_value.envelope);
    builder.EndChunk();
}

void lwo2_writer_c::WriteVectorSubChunk(const char* _id, const lwo2_vector_value_c& _value)
{
    builder.BeginSubChunk(_id);
    builder.WriteVec12(_value.value);
    builder.WriteVx(_value.envelope);
    builder.EndChunk();
}

void lwo2_writer_c::WriteSurface(const lwo2_surface_c& _surface)
{
    builder.BeginChunk("SURF");
    builder.WriteS0(_surface.name);
    builder.WriteS0(_surface.source);
    if (_surface.color)
        WriteVectorSubChunk("COLR", *_surface.color);
    // Pairs each identifier with a pointer to its optional field, and the order of the table is
    // the order in the file. In the loop *value is the optional and **value the number inside it.
    const std::pair<const char*, const std::optional<lwo2_value_c>*> values[] = {
        {"DIFF", &_surface.diffuse},     {"LUMI", &_surface.luminosity},
        {"SPEC", &_surface.specularity}, {"GLOS", &_surface.glossiness},
        {"REFL", &_surface.reflection},  {"TRAN", &_surface.transparency},
        {"BUMP", &_surface.bump},        {"ADTR", &_surface.additive_transparency}};
    for (const auto& [id, value] : values)
        if (*value)
            WriteValueSubChunk(id, **value);
    if (_surface.smoothing_angle)
    {
        builder.BeginSubChunk("SMAN");
        builder.WriteF4(*_surface.smoothing_angle);
        builder.EndChunk();
    }
    if (_surface.sidedness)
    {
        builder.BeginSubChunk("SIDE");
        builder.WriteU2(*_surface.sidedness);
        builder.EndChunk();
    }
    if (_surface.glow)
    {
        builder.BeginSubChunk("GLOW");
        builder.WriteU2(_surface.glow->type);
        builder.WriteF4(_surface.glow->intensity);
        builder.WriteVx(_surface.glow->intensity_envelope);
        builder.WriteF4(_surface.glow->size);
        builder.WriteVx(_surface.glow->size_envelope);
        builder.EndChunk();
    }
    if (_surface.glow_value)
        WriteValueSubChunk("GVAL", *_surface.glow_value);
    if (_surface.color_highlights)
        WriteValueSubChunk("CLRH", *_surface.color_highlights);
    if (_surface.vertex_color)
    {
        builder.BeginSubChunk("VCOL");
        builder.WriteF4(_surface.vertex_color->intensity);
        builder.WriteVx(_surface.vertex_color->envelope);
        builder.WriteId(_surface.vertex_color->type.c_str());
        builder.WriteS0(_surface.vertex_color->map);
        builder.EndChunk();
    }
    if (_surface.reflection_options)
    {
        builder.BeginSubChunk("RFOP");
        builder.WriteU2(*_surface.reflection_options);
        builder.EndChunk();
    }
    if (_surface.reflection_image)
    {
        builder.BeginSubChunk("RIMG");
        builder.WriteVx(*_surface.reflection_image);
        builder.EndChunk();
    }
    if (_surface.comment)
    {
        builder.BeginSubChunk("CMNT");
        builder.WriteS0(*_surface.comment);
        builder.EndChunk();
    }
    // Blocks keep the order of the list. Each one is a subchunk, so its limit is 65535 bytes,
    // while the surface around them has a four-byte size.
    for (const lwo2_block_c& block : _surface.blocks)
        WriteBlock(block);
    for (const lwo2_raw_chunk_c& chunk : _surface.extra)
        WriteSubChunk(chunk);
    builder.EndChunk();
}

void lwo2_writer_c::WriteBlock(const lwo2_block_c& _block)
{
    builder.BeginSubChunk("BLOK");

    // The header is a subchunk inside BLOK, and its identifier tells the kind of block. CHAN,
    // ENAB, OPAC and the extra header parts nest inside it.
    builder.BeginSubChunk(_block.header.c_str());
    builder.WriteS0(_block.ordinal);
    // An empty channel means no CHAN, as WriteId() would throw on it.
    if (!_block.channel.empty())
    {
        builder.BeginSubChunk("CHAN");
        builder.WriteId(_block.channel.c_str());
        builder.EndChunk();
    }
    if (_block.enabled)
    {
        builder.BeginSubChunk("ENAB");
        builder.WriteU2(*_block.enabled);
        builder.EndChunk();
    }
    if (_block.opacity)
    {
        builder.BeginSubChunk("OPAC");
        builder.WriteU2(_block.opacity->type);
        builder.WriteF4(_block.opacity->value);
        builder.WriteVx(_block.opacity->envelope);
        builder.EndChunk();
    }
    for (const lwo2_raw_chunk_c& chunk : _block.header_extra)
        WriteSubChunk(chunk);
    // Closes the header alone. BLOK stays open, and the subchunks below become the header's
    // siblings.
    builder.EndChunk();

    if (_block.texture_map)
    {
        const lwo2_texture_map_c& map = *_block.texture_map;
        // The mapping's parts nest one level deeper, so while CNTR is written five chunks are
        // open: FORM, SURF, BLOK, TMAP and CNTR.
        builder.BeginSubChunk("TMAP");
        if (map.center)
            WriteVectorSubChunk("CNTR", *map.center);
        if (map.size)
            WriteVectorSubChunk("SIZE", *map.size);
        if (map.rotation)
            WriteVectorSubChunk("ROTA", *map.rotation);
        if (map.reference_object)
        {
            builder.BeginSubChunk("OREF");
            builder.WriteS0(*map.reference_object);
            builder.EndChunk();
        }
        for (const lwo2_raw_chunk_c& chunk : map.extra)
            WriteSubChunk(chunk);
        builder.EndChunk();
    }
    const std::pair<const char*, const std::optional<std::uint16_t>*> shorts[] = {
        {"PROJ", &_block.projection}, {"AXIS", &_block.axis}};
    for (const auto& [id, value] : shorts)
        if (*value)
        {
            builder.BeginSubChunk(id);
            builder.WriteU2(**value);
            builder.EndChunk();
        }
    if (_block.image)
    {
        builder.BeginSubChunk("IMAG");
        builder.WriteVx(*_block.image);
        builder.EndChunk();
    }
    if (_block.wrap)
    {
        builder.BeginSubChunk("WRAP");
        builder.WriteU2(_block.wrap->width);
        builder.WriteU2(_block.wrap->height);
        builder.EndChunk();
    }
    if (_block.wrap_width)
        WriteValueSubChunk("WRPW", *_block.wrap_width);
    if (_block.wrap_height)
        WriteValueSubChunk("WRPH", *_block.wrap_height);
    if (_block.uv_map)
    {
        // Inside a block VMAP holds just the name of a vertex map; the map's data is in the
        // file-level chunk of the same identifier.
        builder.BeginSubChunk("VMAP");
        builder.WriteS0(*_block.uv_map);
        builder.EndChunk();
    }
    if (_block.antialiasing)
    {
        builder.BeginSubChunk("AAST");
        builder.WriteU2(_block.antialiasing->flags);
        builder.WriteF4(_block.antialiasing->strength);
        builder.EndChunk();
    }
    if (_block.pixel_blending)
    {
        builder.BeginSubChunk("PIXB");
        builder.WriteU2(*_block.pixel_blending);
        builder.EndChunk();
    }
    if (_block.amplitude)
        WriteValueSubChunk("TAMP", *_block.amplitude);
    for (const lwo2_raw_chunk_c& chunk : _block.extra)
        WriteSubChunk(chunk);

    builder.EndChunk();
}

void iff_form_writer_c::WriteChunk(const lwo2_raw_chunk_c& _chunk)
{
    // The file-level counterpart of WriteSubChunk(). Call it with FORM alone open, or the chunk
    // lands inside another one.
    builder.BeginChunk(_chunk.id.c_str());
    builder.WriteBytes(_chunk.body.data(), _chunk.body.size());
    builder.EndChunk();
}

std::vector<std::uint8_t> iff_form_writer_c::Finish()
{
    // Checked first, since after one Finish() no chunk is open and the next check would blame a
    // chunk left open.
    if (finished)
        throw std::logic_error("iff_form_writer_c::Finish(): the file was finished already");
    // Exactly FORM may remain. A count above one also catches a write that threw halfway through
    // its chunk.
    if (builder.GetOpenChunks() != 1)
        throw std::logic_error("iff_form_writer_c::Finish(): a chunk written by hand is still open");
    builder.EndChunk();
    finished = true;
    // Returns a copy, so the result outlives the writer.
    return builder.GetBytes();
}

// ---------------------------------------------------------------------------------------------

std::vector<std::uint8_t> BuildLwo2(const lwo2_object_c& _object)
{
    // An empty object still gives a complete form of 12 bytes: FORM, the size 4, and LWO2.
    lwo2_writer_c writer;
    if (!_object.tags.empty())
        writer.WriteTags(_object.tags);
    for (const lwo2_layer_c& layer : _object.layers)
        writer.WriteLayer(layer);
    for (const lwo2_envelope_c& envelope : _object.envelopes)
        writer.WriteEnvelope(envelope);
    for (const lwo2_clip_c& clip : _object.clips)
        writer.WriteClip(clip);
    for (const lwo2_surface_c& surface : _object.surfaces)
        writer.WriteSurface(surface);
    return writer.Finish();
}

void SaveBytes(const std::vector<std::uint8_t>& _bytes, const std::string& _path)
{
    std::ofstream file(_path, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(_bytes.size()));
    // Closing flushes the stream's buffer, so a failure that shows up just then, such as a full
    // disk, still sets the fail state tested below. A file that never opened skips both steps and
    // ends in the same error.
    if (file)
        file.close();
    if (!file)
        throw std::runtime_error("Could not write " + _path);
}

void SaveLwo2(const lwo2_object_c& _object, const std::string& _path)
{
    // The bytes are built in full before the file is opened, so a model that cannot be written
    // throws without truncating an existing file.
    SaveBytes(BuildLwo2(_object), _path);
}
