/*
 * Keeps a rectangular sheet of water: its settings, the flat grid made from a grey image, its
 * maps, its chunk and its ray test. Setters and script keywords only mark the box or the grid as
 * out of date; UpdateBounds and BuildMesh do the work when a frame, a query or a save needs the
 * result. The image decides where there is water, both for the grid and for the ray test, and both
 * rely on it being square with one byte per pixel. In a frame, Render builds and tests the sheet
 * and queues it as translucent, and Draw hands it to the renderer.
 */
#include "engine/water.h"

#include <algorithm>
#include <cfloat>
#include <stdexcept>
#include <string>

#include "base/file.h"
#include "base/path.h"
#include "base/script.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/chunk_io.h"
#include "engine/object_ray.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "engine/texture_def.h"
#include "platform/win/win_string.h"

namespace
{
// Tags of the records after the fixed fields of the chunk. Read goes by the tag and not by the
// position, so these records may come in a different order.
constexpr std::uint32_t kGeographyTag = MakeTag("geog");
constexpr std::uint32_t kReflectionTag = MakeTag("refl");
constexpr std::uint32_t kCausticTag = MakeTag("caus");
// Stands in the index rows of BuildMesh for a corner that has no vertex.
constexpr std::uint32_t kNoVertex = UINT32_MAX;

// Grids built so far in this program; every build names its definition by the next number.
int generated_mesh_count = 0;

// The clamps of the setters. Each is written so that a value that is not a number takes the low
// end of its range.
float AtLeastZero(float _value)
{
    return _value > 0.0f ? _value : 0.0f;
}

float Between(float _value, float _low, float _high)
{
    if (!(_value > _low))
        return _low;
    return _value >= _high ? _high : _value;
}

// The geography image as the grid and the ray test read it: 8-bit grey, square.
void MakeGeography(image_c& _image)
{
    _image.ChangeFormat(FORMAT_GREY);
    // The shorter side sets the size: 256 x 128 becomes 128 x 128, the longer side being squeezed
    // rather than cropped.
    const int side = std::min(_image.GetWidth(), _image.GetHeight());
    _image.Scale(side, side, RESAMPLE_BICUBIC);
}

// The fade of one side: the distance from the edge times s while that stays below 1, else 1 (also
// for a product that is not a number, as a zero border gives).
float EdgeFade(float _distance, float _scale)
{
    const float fade = _distance * _scale;
    return fade < 1.0f ? fade : 1.0f;
}

// The integer part of a colour value, kept to a byte: odd extents can push the fade a little
// below 0 or, for a negative extent read from a file, above 1.
std::uint32_t ColourPart(double _value)
{
    // Both limits are tested before the cast, since converting a double outside the range of the
    // integer type is undefined. The negated test also sends a value that is not a number to 0.
    if (!(_value > 0.0))
        return 0;
    return _value >= 255.0 ? 255u : static_cast<std::uint32_t>(_value);
}

// The pixel of a coordinate that runs from 0 to _size over the square, clamped to the image.
int PixelIndex(float _value, int _size)
{
    // For a size of 4, 2.7 gives pixel 2, and 4.0, the far edge itself, gives 3 instead of an
    // index past the end.
    if (!(_value > 0.0f))
        return 0;
    if (_value >= static_cast<float>(_size - 1))
        return _size - 1;
    return static_cast<int>(_value);
}

vector3_c PointAlong(const ray_c& _ray, float _distance)
{
    vector3_c step;
    vector3_c point;
    return AddVector3(point, _ray.origin, ScaleVector3(step, _ray.direction, _distance));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

water_c::water_c(const char* _name, renderer_c* _renderer)
    : bounded_item_c(_name, _renderer), extent(0.0f),
      border(0.05f), wave_amplitude{0.0f, 0.0f, 0.0f}, wave_length{1.0f, 1.0f, 1.0f}, wave_velocity{},
      caustic_scale(0.0f), caustic_intensity(0.0f)
{
    AddFlags(default_flags);
}

// The copy gets a mesh object and cloned maps of its own, so either water can rebuild its grid or
// replace a map without affecting the other.
water_c::water_c(const water_c& _water)
    : virtual_node_c<null_object_c>(), bounded_item_c(_water), extent(_water.extent), border(_water.border),
      geography(_water.geography), mesh(_water.mesh ? new mesh_c(*_water.mesh) : nullptr),
      reflection_map(CloneMap(_water.reflection_map)), caustic_map(CloneMap(_water.caustic_map)),
      caustic_scale(_water.caustic_scale), caustic_intensity(_water.caustic_intensity)
{
    // Nothing is copied unless it is named in the list above or here. A field added to the class
    // has to be added too, or clones lose its value.
    std::copy(_water.wave_amplitude, _water.wave_amplitude + wave_count, wave_amplitude);
    std::copy(_water.wave_length, _water.wave_length + wave_count, wave_length);
    std::copy(_water.wave_velocity, _water.wave_velocity + wave_count, wave_velocity);
}

// The members go in reverse order: the caustic map, the reflection map, the mesh, the image, the box.
water_c::~water_c() {}

water_c* water_c::Clone() const
{
    return new water_c(*this);
}

// Maps are made only with a renderer. The caller passes its own signature, which becomes the
// exception's text and so tells which operation failed.
renderer_c* water_c::TextureRenderer(const char* _operation) const
{
    if (!renderer)
        throw std::logic_error(_operation);
    return renderer;
}

// ---------------------------------------------------------------------------------------------
// Setters

void water_c::SetExtent(float _extent)
{
    // The extent sets both the sides of the box and the spacing of the grid, so both marks are
    // needed.
    extent = AtLeastZero(_extent);
    flags |= WATER_BOUNDS_DIRTY | WATER_MESH_DIRTY;
}

void water_c::SetBorder(float _border)
{
    // A fraction of the extent. At 0.5 the fades of opposite sides meet in the middle, where they
    // just reach 1; a wider border would keep the whole sheet below full strength.
    border = Between(_border, 0.0f, 0.5f);
    flags |= WATER_MESH_DIRTY;
}

void water_c::SetGeographyMap(const image_c& _image)
{
    // The conversion works on the copy, so the caller's image keeps its format and size.
    geography = _image;
    MakeGeography(geography);
    flags |= WATER_MESH_DIRTY;
}

void water_c::SetWaveAmplitude(std::uint32_t _index, float _amplitude)
{
    if (_index >= wave_count)
        return;
    // Waves change only the height of the box. The grid is flat whatever the amplitude, so it
    // needs no rebuilding.
    wave_amplitude[_index] = AtLeastZero(_amplitude);
    flags |= WATER_BOUNDS_DIRTY;
}

void water_c::SetWaveLength(std::uint32_t _index, float _length)
{
    // Neither the box nor the grid depends on the length, so nothing is marked. A value that is
    // not a number fails the comparison and gives FLT_EPSILON as well.
    if (_index < wave_count)
        wave_length[_index] = _length > FLT_EPSILON ? _length : FLT_EPSILON;
}

void water_c::SetWaveVelocity(std::uint32_t _index, const vector3_c& _velocity)
{
    if (_index < wave_count)
        wave_velocity[_index] = _velocity;
}

void water_c::SetReflectionMap(const char* _file_name, bool _high_quality)
{
    if (!_file_name)
    {
        reflection_map.reset();
        return;
    }
    // The new map is made before reset drops the old one, so an exception on the way leaves the
    // current map in place.
    reflection_map.reset(new still_map_c(
        texture_def_c(TEXTURE_CUBE, _file_name, true, _high_quality),
        TextureRenderer("void water_c::SetReflectionMap(const char* _file_name, bool _high_quality)")));
}

void water_c::SetCausticMapList(const std::vector<string_c>& _file_names, float _frames_per_second,
                                bool _bidirectional, bool _high_quality)
{
    // Cleared before anything is made, unlike the reflection map: an empty list simply removes the
    // map, and an exception further down leaves none.
    caustic_map.reset();
    if (_file_names.empty())
        return;
    std::vector<texture_def_c> frames;
    frames.reserve(_file_names.size());
    for (const string_c& file_name : _file_names)
        frames.emplace_back(TEXTURE_IMAGE, file_name.c_str(), true, _high_quality);
    caustic_map.reset(new sequent_map_c(
        frames, 0, _frames_per_second, true, _bidirectional,
        TextureRenderer("void water_c::SetCausticMapList(const std::vector<string_c>& _file_names, float "
                        "_frames_per_second, bool _bidirectional, bool _high_quality)")));
}

void water_c::SetCausticScale(float _scale)
{
    caustic_scale = AtLeastZero(_scale);
}

void water_c::SetCausticIntensity(float _intensity)
{
    caustic_intensity = Between(_intensity, 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Keywords

bool water_c::ReadParameters(const script_record_c& _record)
{
    // The keywords of null_object_c come first, so one of the same name there would hide the one
    // here. True means that the record has been dealt with.
    if (null_object_c::ReadParameters(_record))
        return true;
    const char* keyword = _record.GetKeyword();
    if (!keyword)
        return false;
    // Keywords match in either case, and their values start at token 1. Each value goes through
    // its setter and so gets the same clamps and marks as a call from code.
    if (_stricmp(keyword, "Extent") == 0)
        SetExtent(_record.GetTokenFloat(1));
    else if (_stricmp(keyword, "Border") == 0)
        SetBorder(_record.GetTokenFloat(1));
    else if (_stricmp(keyword, "GeographyMap") == 0)
    {
        // Loaded aside, so that an image that fails leaves the current one.
        const image_c image(_record.GetToken(1), FORMAT_GREY);
        SetGeographyMap(image);
    }
    else if (_stricmp(keyword, "WaveAmplitude") == 0)
    {
        for (std::uint32_t wave = 0; wave < wave_count; ++wave)
            SetWaveAmplitude(wave, _record.GetTokenFloat(static_cast<int>(wave) + 1));
    }
    else if (_stricmp(keyword, "WaveLength") == 0)
    {
        for (std::uint32_t wave = 0; wave < wave_count; ++wave)
            SetWaveLength(wave, _record.GetTokenFloat(static_cast<int>(wave) + 1));
    }
    else if (_stricmp(keyword, "WaveVelocity") == 0)
    {
        for (std::uint32_t wave = 0; wave < wave_count; ++wave)
        {
            // Each wave's velocity is a single vector token: wave 0 takes token 1, wave 1 token 2.
            vector3_c velocity;
            SetWaveVelocity(wave, _record.GetTokenVector(velocity, static_cast<int>(wave) + 1));
        }
    }
    else if (_stricmp(keyword, "ReflectionMap") == 0)
        SetReflectionMap(_record.GetToken(1), _record.FindEitherParameterInt("HIGH_QUALITY", "HQ", 0) != 0);
    else if (_stricmp(keyword, "CausticMapList") == 0)
    {
        // The token names a text file that lists one frame a line; a file without names removes
        // the map.
        const std::vector<string_c> names = ReadStringList(_record.GetToken(1));
        SetCausticMapList(names, _record.FindParameterFloat("FPS", 30.0f),
                          _record.FindEitherParameterInt("BIDIRECTIONAL", "BIDI", 0) != 0,
                          _record.FindEitherParameterInt("HIGH_QUALITY", "HQ", 0) != 0);
    }
    else if (_stricmp(keyword, "CausticScale") == 0)
        SetCausticScale(_record.GetTokenFloat(1));
    else if (_stricmp(keyword, "CausticIntensity") == 0)
        SetCausticIntensity(_record.GetTokenFloat(1));
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Updates

void water_c::UpdateBounds()
{
    if (!(flags & WATER_BOUNDS_DIRTY))
        return;
    const float h = extent / 2.0f;
    // The waves are highest where all three crests meet, so the amplitudes add up. With 1, 0.5 and
    // 0.25 and an extent of 100 the box runs from -1.75 to 1.75 in y and from -50 to 50 in x and
    // z.
    const float a = wave_amplitude[0] + wave_amplitude[1] + wave_amplitude[2];
    bounds.Set({-h, -a, -h}, {h, a, h});
    flags &= ~WATER_BOUNDS_DIRTY;
}

void water_c::BuildMesh()
{
    if (!(flags & WATER_MESH_DIRTY))
        return;
    mesh.reset();
    if (!geography.IsValid())
    {
        // Without an image there is no grid. The mark is cleared all the same, so that the attempt
        // is not repeated each frame; SetGeographyMap sets it again.
        flags &= ~WATER_MESH_DIRTY;
        return;
    }

    ++generated_mesh_count;
    geometry_def_c definition(string_c::Format("%s (%d)", name.c_str(), generated_mesh_count).c_str());
    // Position and colour only. The unselected fields of the vertices stay zero from the
    // constructor.
    definition.format = vertex_format_c(true, 0, 0, false, true, 0);
    definition.procedural = true;
    triangle_set_c* set = new triangle_set_c;
    definition.primitiveSets.emplace_back(set);

    // The image is kept grey and square (SetGeographyMap, Read). A vertex stands at each of the
    // (n + 1) x (n + 1) pixel corners that touches a non-zero pixel; only the indices of the row
    // being built and the one above are needed to join the cells.
    const int n = geography.GetWidth();
    const std::uint8_t* pixels = geography.GetPixels();
    const int row_bytes = geography.RowBytes();
    // With an extent of 8 and 4 pixels a side the step is 2, and the five corners of a row stand
    // at -4, -2, 0, 2 and 4.
    const float step = extent / static_cast<float>(n);
    const float h = extent / 2.0f;
    // Turns a distance from the edge into a fade. An extent of 100 with a border of 0.05 gives
    // 0.2, so the fade grows from 0 at the edge to 1 at 5 units inside.
    const float s = 1.0f / (border * extent);
    std::vector<std::uint32_t> above(static_cast<std::size_t>(n) + 1, kNoVertex);
    std::vector<std::uint32_t> current(static_cast<std::size_t>(n) + 1, kNoVertex);
    for (int r = 0; r <= n; ++r)
    {
        // The pixel rows on either side of corner row r, clamped at the image's edges. For n = 4,
        // row 0 looks at pixel row 0 twice, row 2 at 1 and 2, and row 4 at 3 twice.
        const std::uint8_t* upper = pixels + static_cast<std::ptrdiff_t>(std::max(r - 1, 0)) * row_bytes;
        const std::uint8_t* lower = pixels + static_cast<std::ptrdiff_t>(std::min(r, n - 1)) * row_bytes;
        // The image's first row lies at +z and its last at -z; PreciseRayTest has to turn z round
        // in the same way.
        const float z = h - static_cast<float>(r) * step;
        for (int c = 0; c <= n; ++c)
        {
            const int left = std::max(c - 1, 0);
            const int right = std::min(c, n - 1);
            if (upper[left] == 0 && upper[right] == 0 && lower[left] == 0 && lower[right] == 0)
            {
                // Has to be written each time: after the swap this vector still holds the indices
                // of the row two above.
                current[c] = kNoVertex;
                continue;
            }
            // The index is the size before the vertex is added, so nothing may be added to the set
            // between here and the push_back.
            current[c] = static_cast<std::uint32_t>(set->vertices.size());
            const float x = -h + static_cast<float>(c) * step;
            // The four sides multiply, so corners fade faster than edges: a point halfway through
            // the border of two sides gets 0.5 * 0.5 = 0.25.
            const float fade =
                EdgeFade(h + x, s) * EdgeFade(h - x, s) * EdgeFade(h + z, s) * EdgeFade(h - z, s);
            // The grey is random for each vertex, so a rebuild with the same settings gives
            // another pattern. It fades towards the edge together with the alpha.
            const std::uint32_t grey =
                ColourPart(static_cast<double>(RandomRange(0.0f, 255.0f)) * static_cast<double>(fade));
            const std::uint32_t alpha = ColourPart(static_cast<double>(fade) * 255.0);
            vertex_c vertex;
            vertex.position = {x, 0.0f, z};
            // One grey fills the three colour bytes below the alpha: alpha 255 and grey 16 give
            // 0xFF101010.
            vertex.color = alpha << 24 | grey << 16 | grey << 8 | grey;
            set->vertices.push_back(vertex);
        }
        if (r > 0)
            for (int c = 0; c < n; ++c)
            {
                const std::uint32_t top_left = above[c];
                const std::uint32_t top_right = above[c + 1];
                const std::uint32_t bottom_left = current[c];
                const std::uint32_t bottom_right = current[c + 1];
                // A cell needs all four corners. A non-zero pixel has them always; a zero pixel
                // has them too when its neighbours supply them, so a single zero pixel amid
                // non-zero ones is covered.
                if (top_left == kNoVertex || top_right == kNoVertex || bottom_left == kNoVertex ||
                    bottom_right == kNoVertex)
                    continue;
                // Both triangles share the diagonal from top right to bottom left and run the same
                // way round. A single cell with vertices 0 and 1 above 2 and 3 gives (0, 1, 2) and
                // (1, 3, 2).
                set->indices.push_back(triangle_c(top_left, top_right, bottom_left));
                set->indices.push_back(triangle_c(top_right, bottom_right, bottom_left));
            }
        above.swap(current);
    }

    mesh.reset(new mesh_c(name.c_str(), definition, renderer));
    // Cleared last, so that an exception while the mesh is made leaves the mark set and the next
    // call tries again.
    flags &= ~WATER_MESH_DIRTY;
}

// ---------------------------------------------------------------------------------------------
// The "WATR" chunk

water_c* water_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    ifs_file_c body;
    if (!OpenChunk(_file, tag, chunk_version, body))
        return nullptr;
    // Held by a unique_ptr until the end, so a chunk that fails halfway does not leak the object.
    // The fields must be read in the order in which Write puts them out.
    std::unique_ptr<water_c> object(new water_c("(Unnamed)", _renderer));
    object->ReadBody(body);
    vector3_c low;
    vector3_c high;
    for (float* value : {&low.x, &low.y, &low.z, &high.x, &high.y, &high.z})
        ReadChecked(body, *value);
    object->bounds.Set(low, high);
    // Read straight into the field, past the setter's clamp and marks; this is how a negative
    // extent can reach ColourPart.
    ReadChecked(body, object->extent);
    ReadChecked(body, object->border);
    for (float& amplitude : object->wave_amplitude)
        ReadChecked(body, amplitude);
    for (float& length : object->wave_length)
        ReadChecked(body, length);
    for (vector3_c& velocity : object->wave_velocity)
        for (float* value : {&velocity.x, &velocity.y, &velocity.z})
            ReadChecked(body, *value);
    ReadChecked(body, object->caustic_scale);
    ReadChecked(body, object->caustic_intensity);

    // Chunks and records to the end of the block; fewer than four bytes left end it.
    std::uint32_t record_tag = 0;
    while (PeekTag(body, record_tag))
    {
        // For another kind of record mesh_c::Read must leave the stream at the tag, which is read
        // again below. If there are several mesh chunks, the last one stays.
        if (mesh_c* mesh = mesh_c::Read(body, _renderer))
        {
            object->mesh.reset(mesh);
            continue;
        }
        ReadChecked(body, record_tag);
        // A mesh chunk of another version has a version word before its block.
        if (record_tag == mesh_c::tag)
        {
            std::uint32_t version = 0;
            ReadChecked(body, version);
        }
        ifs_file_c block;
        // The block is taken out whole before its tag is looked at, so a record with an unknown
        // tag, or a mesh of another version, is passed over and the loop goes on behind it.
        ReadChecked(body, block);
        if (record_tag == kGeographyTag)
        {
            image_c image;
            image.Load(block, FORMAT_NONE);
            // The grid and the ray test read one byte per pixel of a square: an image written by
            // another program is made so rather than read out of its bounds.
            MakeGeography(image);
            // Assigned directly and not through SetGeographyMap, which would mark the grid and
            // have a stored mesh built anew with other random greys.
            object->geography = image;
        }
        else if (record_tag == kReflectionTag || record_tag == kCausticTag)
        {
            // A block without a readable map leaves the slot empty.
            std::unique_ptr<map_c>& slot =
                record_tag == kReflectionTag ? object->reflection_map : object->caustic_map;
            // The renderer is asked for before the block is read, so a chunk with map records
            // needs one; without it std::logic_error ends the reading.
            slot.reset(LoadMapFile(
                block,
                object->TextureRenderer("water_c* water_c::Read(ifs_file_c& _file, renderer_c* _renderer)")));
        }
    }
    return object.release();
}

void water_c::Write(ofs_file_c& _file)
{
    // Brought up to date first, so that the box and the grid in the chunk match the settings
    // written with them.
    UpdateBounds();
    BuildMesh();

    ofs_file_c body;
    WriteBody(body);
    body << bounds << extent << border;
    for (float amplitude : wave_amplitude)
        body << amplitude;
    for (float length : wave_length)
        body << length;
    for (const vector3_c& velocity : wave_velocity)
        body << velocity.x << velocity.y << velocity.z;
    body << caustic_scale << caustic_intensity;
    if (geography.IsValid())
    {
        // Each image goes into a block of its own behind its tag, which lets Read step over it as
        // a unit.
        ofs_file_c block;
        geography.Save(block, IMAGE_FILE_BMP);
        body << kGeographyTag << block;
    }
    WriteMapRecord(body, kReflectionTag, reflection_map.get());
    WriteMapRecord(body, kCausticTag, caustic_map.get());
    if (mesh)
        mesh->Write(body);
    // Everything is gathered in the body first, so an exception above leaves _file without half a
    // chunk.
    WriteChunk(_file, tag, chunk_version, body);
}

// ---------------------------------------------------------------------------------------------
// The frame

void water_c::PrepareMaps()
{
    if (reflection_map)
        reflection_map->Prepare();
    if (caustic_map)
        caustic_map->Prepare();
}

void water_c::GetBoundingBox(box_extent_c& _box)
{
    UpdateBounds();
    _box.SetFromBoundBox(bounds);
}

bool water_c::Render(std::vector<null_object_c*>&, std::vector<null_object_c*>& _translucent, scene_c*,
                     camera_c* _camera, float _parent_transparency, std::uint32_t _parent_clip_code, int)
{
    BuildMesh();
    if (!mesh)
        return false;
    // Must come before the test below, which reads the effective transparency. At 1 the sheet is
    // invisible and is not queued.
    SetTransparency(_parent_transparency);
    if (!(flags & ITEM_DRAWN) || !(effective_transparency < 1.0f) || !_camera)
        return false;
    UpdateBounds();
    if (!IsBoxInView(bounds, box_matrix, world_matrix, *_camera, _parent_clip_code))
        return false;
    // Goes to the translucent list even when the sheet's own transparency is 0; the list for
    // opaque objects is left unused.
    _translucent.push_back(this);
    return true;
}

bool water_c::PreciseRayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, const ray_c& _local,
                             std::uint32_t, std::uint32_t, float)
{
    if (!geography.IsValid())
        return false;
    // The test takes the flat sheet at y = 0 in the object's own space and leaves the waves out. A
    // distance of FLT_MAX, or one that is not a number, counts as a miss.
    const float t = rt_plane_c({0.0f, 1.0f, 0.0f}, 0.0f).Intersect(_local);
    if (!(t < FLT_MAX))
        return false;
    const vector3_c p = PointAlong(_local, t);
    const float h = extent / 2.0f;
    if (!(p.x >= -h && p.x <= h && p.z >= -h && p.z <= h))
        return false;
    const int width = geography.GetWidth();
    const int height = geography.GetHeight();
    // With an extent of 100 and 4 pixels a side, x = 10 gives 60 * 4 / 100 = 2.4, so column 2, and
    // z = 10 gives 40 * 4 / 100 = 1.6, so row 1.
    const int column = PixelIndex((h + p.x) * static_cast<float>(width) / extent, width);
    const int row = PixelIndex((h - p.z) * static_cast<float>(height) / extent, height);
    // With one byte per pixel the column is the byte offset within the row. A zero pixel lets the
    // ray through.
    if (geography.GetPixels()[static_cast<std::ptrdiff_t>(row) * geography.RowBytes() + column] == 0)
        return false;
    // The outputs are filled only here, so a miss leaves the caller's distance and normal as they
    // were.
    UpAxisHit(_distance, _normal, _local, t, world_matrix, GetWorldRotation(), _ray.origin);
    return true;
}

void water_c::Draw(bool)
{
    if (renderer)
        renderer->DrawWater(this, time, bounds.NeedsClipping());
}

// ---------------------------------------------------------------------------------------------
// Animation

float* water_c::GetChannel(std::uint32_t _channel)
{
    // Each group ends where the next begins, so these tests hold only while the amplitude, length
    // and velocity channels follow one another in this order.
    if (_channel >= CHANNEL_WAVE_AMPLITUDE && _channel < CHANNEL_WAVE_LENGTH)
        return &wave_amplitude[_channel - CHANNEL_WAVE_AMPLITUDE];
    if (_channel >= CHANNEL_WAVE_LENGTH && _channel < CHANNEL_WAVE_VELOCITY)
        return &wave_length[_channel - CHANNEL_WAVE_LENGTH];
    if (_channel >= CHANNEL_WAVE_VELOCITY && _channel < CHANNEL_WAVE_VELOCITY + 3 * wave_count)
    {
        // Three channels make one wave: offset 7 gives wave 7 / 3 = 2 and component 7 % 3 = 1, its
        // y.
        vector3_c& velocity = wave_velocity[(_channel - CHANNEL_WAVE_VELOCITY) / 3];
        float* components[] = {&velocity.x, &velocity.y, &velocity.z};
        return components[(_channel - CHANNEL_WAVE_VELOCITY) % 3];
    }
    if (_channel == CHANNEL_CAUSTIC_SCALE)
        return &caustic_scale;
    if (_channel == CHANNEL_CAUSTIC_INTENSITY)
        return &caustic_intensity;
    // The box, extent and border, the image, the mesh, the maps, the matrix, the clock and the
    // renderer are set by the object itself.
    return bounded_item_c::GetChannel(_channel);
}

// ---------------------------------------------------------------------------------------------

std::vector<string_c> ReadStringList(const char* _file_name)
{
    text_file_stream_c stream(_file_name);
    std::vector<string_c> list;
    // Whole lines, however long: a line cut at a buffer's end would end the list early, the names
    // after it silently lost.
    std::string line;
    while (std::getline(stream, line))
    {
        // Only spaces and tabs at the two ends are cut, so a name may contain spaces, and a line
        // of nothing else adds no entry. Once a first character is found there is also a last one,
        // so end needs no test.
        const std::size_t begin = line.find_first_not_of(" \t");
        if (begin == std::string::npos)
            continue;
        const std::size_t end = line.find_last_not_of(" \t");
        list.push_back(string_c(line.substr(begin, end - begin + 1)));
    }
    return list;
}
