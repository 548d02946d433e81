/*
 * Turns an in-memory object into a big-endian LWOB image held in a byte vector. BuildLwob drives
 * the writer: construction opens the outer "FORM", each writer method then appends one complete
 * chunk through the inherited builder, and Finish closes the form and hands out the bytes. Within
 * a surface, WriteSurface keeps "SURF" open while it and WriteTexture add sub-chunks. Each Begin
 * call therefore needs its own EndChunk, innermost first, or the sizes would land on the wrong
 * chunk.
 */
#include "tools/lwo2/lwob_writer.h"

#include <stdexcept>
#include <utility>

lwob_writer_c::lwob_writer_c() : iff_form_writer_c("LWOB") {}

// The names carry no count or index, so their order alone gives the surface numbers. "Wing" takes
// six bytes: four letters, the NUL and a pad byte.
void lwob_writer_c::WriteSurfaceNames(const std::vector<std::string>& _names)
{
    builder.BeginChunk("SRFS");
    for (const std::string& name : _names)
        builder.WriteS0(name);
    builder.EndChunk();
}

void lwob_writer_c::WritePoints(const std::vector<vector3_c>& _points)
{
    builder.BeginChunk("PNTS");
    for (const vector3_c& point : _points)
        builder.WriteVec12(point);
    builder.EndChunk();
}

// Each polygon is a corner count, the point indices and a signed surface number, all 16-bit, so a
// triangle takes 2 + 6 + 2 = 10 bytes. No polygon count is stored; the chunk size marks the end.
void lwob_writer_c::WritePolygons(const std::vector<lwob_polygon_c>& _polygons)
{
    builder.BeginChunk("POLS");
    for (const lwob_polygon_c& polygon : _polygons)
    {
        // Must come before the cast: 65536 corners would wrap to a count of 0, and the indices
        // after it would be read as further polygons.
        if (polygon.points.size() > 0xFFFF)
            throw std::length_error("lwob_writer_c::WritePolygons(): more than 65535 corners");
        builder.WriteU2(static_cast<std::uint16_t>(polygon.points.size()));
        for (std::uint16_t point : polygon.points)
            builder.WriteU2(point);
        builder.WriteI2(polygon.surface);
    }
    builder.EndChunk();
}

void lwob_writer_c::WriteSurface(const lwob_surface_c& _surface)
{
    builder.BeginChunk("SURF");
    builder.WriteS0(_surface.name);
    // The bytes go out at the length given: three bytes give a size of 3 plus a pad byte, four
    // need no pad.
    if (_surface.color)
    {
        builder.BeginSubChunk("COLR");
        builder.WriteBytes(_surface.color->data(), _surface.color->size());
        builder.EndChunk();
    }
    if (_surface.flags)
    {
        builder.BeginSubChunk("FLAG");
        builder.WriteU2(*_surface.flags);
        builder.EndChunk();
    }
    // Pairs each identifier with a pointer to its optional, so table order is file order. The test
    // below is for presence, not value: a field set to 0 is still written. GLOS sits here because
    // it shares the 16-bit encoding.
    const std::pair<const char*, const std::optional<std::int16_t>*> fractions[] = {
        {"LUMI", &_surface.luminosity}, {"DIFF", &_surface.diffuse},      {"SPEC", &_surface.specularity},
        {"REFL", &_surface.reflection}, {"TRAN", &_surface.transparency}, {"GLOS", &_surface.glossiness}};
    for (const auto& [id, value] : fractions)
        if (*value)
        {
            builder.BeginSubChunk(id);
            builder.WriteI2(**value);
            builder.EndChunk();
        }
    // Independent of the integer forms above: a surface with both luminosity fields set gets LUMI
    // and VLUM.
    const std::pair<const char*, const std::optional<float>*> floats[] = {
        {"VLUM", &_surface.luminosity_value},   {"VDIF", &_surface.diffuse_value},
        {"VSPC", &_surface.specularity_value},  {"VRFL", &_surface.reflection_value},
        {"VTRN", &_surface.transparency_value}, {"SMAN", &_surface.smoothing_angle}};
    for (const auto& [id, value] : floats)
        if (*value)
        {
            builder.BeginSubChunk(id);
            builder.WriteF4(**value);
            builder.EndChunk();
        }
    if (_surface.reflection_mode)
    {
        builder.BeginSubChunk("RFLT");
        builder.WriteU2(*_surface.reflection_mode);
        builder.EndChunk();
    }
    if (_surface.reflection_image)
    {
        builder.BeginSubChunk("RIMG");
        builder.WriteS0(*_surface.reflection_image);
        builder.EndChunk();
    }
    // Texture sub-chunks lie flat in "SURF", so only their order shows which texture they belong
    // to; each texture must be written whole before the next.
    for (const lwob_texture_c& texture : _surface.textures)
        WriteTexture(texture);
    for (const lwo2_raw_chunk_c& chunk : _surface.extra)
        WriteSubChunk(chunk);
    builder.EndChunk();
}

// Needs an open "SURF" chunk. The starting sub-chunk is closed right after the map type, which
// makes the describing sub-chunks its siblings, not its children.
void lwob_writer_c::WriteTexture(const lwob_texture_c& _texture)
{
    builder.BeginSubChunk(_texture.kind.c_str());
    builder.WriteS0(_texture.map_type);
    builder.EndChunk();
    const std::pair<const char*, const std::optional<std::string>*> names[] = {
        {"TIMG", &_texture.image}, {"TREF", &_texture.reference_object}};
    for (const auto& [id, value] : names)
        if (*value)
        {
            builder.BeginSubChunk(id);
            builder.WriteS0(**value);
            builder.EndChunk();
        }
    if (_texture.flags)
    {
        builder.BeginSubChunk("TFLG");
        builder.WriteU2(*_texture.flags);
        builder.EndChunk();
    }
    const std::pair<const char*, const std::optional<vector3_c>*> vectors[] = {{"TCTR", &_texture.center},
                                                                               {"TSIZ", &_texture.size}};
    for (const auto& [id, value] : vectors)
        if (*value)
        {
            builder.BeginSubChunk(id);
            builder.WriteVec12(**value);
            builder.EndChunk();
        }
    const std::pair<const char*, const std::optional<float>*> floats[] = {
        {"TFP0", &_texture.height_wrap}, {"TFP1", &_texture.width_wrap}, {"TAMP", &_texture.amplitude}};
    for (const auto& [id, value] : floats)
        if (*value)
        {
            builder.BeginSubChunk(id);
            builder.WriteF4(**value);
            builder.EndChunk();
        }
    for (const lwo2_raw_chunk_c& chunk : _texture.extra)
        WriteSubChunk(chunk);
}

std::vector<std::uint8_t> BuildLwob(const lwob_object_c& _object)
{
    lwob_writer_c writer;
    // Empty lists are skipped here; calling the writer's method directly with an empty list writes
    // a chunk with no body.
    if (!_object.surface_names.empty())
        writer.WriteSurfaceNames(_object.surface_names);
    if (!_object.points.empty())
        writer.WritePoints(_object.points);
    if (!_object.polygons.empty())
        writer.WritePolygons(_object.polygons);
    for (const lwob_surface_c& surface : _object.surfaces)
        writer.WriteSurface(surface);
    for (const lwo2_raw_chunk_c& chunk : _object.extra)
        writer.WriteChunk(chunk);
    return writer.Finish();
}

void SaveLwob(const lwob_object_c& _object, const std::string& _path)
{
    // The image is complete before SaveBytes runs, so a value that cannot be encoded throws before
    // the file is touched.
    SaveBytes(BuildLwob(_object), _path);
}
