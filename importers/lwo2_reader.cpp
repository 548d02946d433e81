/*
 * Turns the chunks of an LWO2 object file into lists of points, polygons, tags, surfaces and
 * vertex maps, then derives morph shapes and normals from them. Read drives it: it walks the outer
 * chunk once, hands each body to the reader for its tag, and carries the current layer and the
 * last polygon type from one chunk to the next. The readers append to one shared lwo2_lists_c, so
 * file order matters: polygon tags refer to polygons and tags already collected. After the walk
 * the order is fixed: morph copies first, then normals for each shape, then assembly. Reading
 * moves the cursor, so the public methods rewind before they start.
 */
#include "importers/lwo2_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "base/file.h"
#include "engine/geom_object.h"
#include "engine/renderer.h"

namespace
{

constexpr std::uint32_t kForm = MakeTag("FORM");
constexpr std::uint32_t kLwo2 = MakeTag("LWO2");
constexpr std::uint32_t kLayer = MakeTag("LAYR");
constexpr std::uint32_t kPoints = MakeTag("PNTS");
constexpr std::uint32_t kPolygons = MakeTag("POLS");
constexpr std::uint32_t kTags = MakeTag("TAGS");
constexpr std::uint32_t kPolygonTags = MakeTag("PTAG");
constexpr std::uint32_t kVertexMap = MakeTag("VMAP");
constexpr std::uint32_t kDiscontinuousMap = MakeTag("VMAD");
constexpr std::uint32_t kSurface = MakeTag("SURF");
constexpr std::uint32_t kEnvelope = MakeTag("ENVL");
constexpr std::uint32_t kClip = MakeTag("CLIP");
constexpr std::uint32_t kFace = MakeTag("FACE");
constexpr std::uint32_t kSmoothingGroup = MakeTag("SMGP");
constexpr std::uint32_t kUv = MakeTag("TXUV");
constexpr std::uint32_t kRgb = MakeTag("RGB ");
constexpr std::uint32_t kRgba = MakeTag("RGBA");
constexpr std::uint32_t kWeight = MakeTag("WGHT");
constexpr std::uint32_t kMorph = MakeTag("MORF");
constexpr std::uint32_t kSpot = MakeTag("SPOT");

// The colour and diffuse value that a surface starts with, before its SURF chunk says more.
constexpr float kDefaultSurfaceColor = 0.784314f;

// Lets the checks that work on raw pointers or leftover bytes fail with the same error as the
// bounded reads. Callers rely on it not returning and use the checked value straight after.
[[noreturn]] void ThrowTruncated(const chunk_reader_c& _chunk)
{
    throw file_error_c(_chunk.GetFileName(), "Unexpected end of file!");
}

// The record of that name in a list of named records (case does not count), or null.
template <class T> T* FindByName(std::vector<T>& _list, const string_c& _name)
{
    // A linear search in which the first match wins. The pointer refers into the vector, so it is
    // good only until the list grows.
    for (T& item : _list)
        if (item.name == _name)
            return &item;
    return nullptr;
}

// Adds the entries of one vertex map: a point, the polygon in a discontinuous map, the values.
template <class MAP, class READ>
void ReadEntries(chunk_reader_c& _chunk, MAP& _map, bool _discontinuous, READ _read)
{
    while (_chunk.GetRemaining() > 0)
    {
        // Point and polygon are taken in separate statements because they are consecutive in the
        // stream. As arguments of one call their order of evaluation would be unspecified and the
        // two could be swapped.
        const std::uint32_t point = TakeVx(_chunk);
        const std::uint32_t polygon = _discontinuous ? TakeVx(_chunk) : 0;
        (_discontinuous ? _map.discontinuous : _map.continuous).push_back(_read(point, polygon));
    }
}

// The number of polygons a FACE body holds from the reader's position on, without moving it: each
// is a corner count and that many indices of two or four bytes. A body cut short counts the
// polygons that start in it.
std::uint32_t CountPolygons(const byte_reader_c& _body)
{
    const std::uint8_t* bytes = _body.GetCursor();
    const std::uint32_t size = _body.GetRemaining();
    std::uint32_t count = 0;
    std::uint32_t at = 0;
    // The subtraction is unsigned, so at must not be greater than size here. The break at the
    // bottom of the loop keeps that true.
    while (size - at >= 2)
    {
        // The low ten bits are the corner count, and the upper six are masked off, as in
        // ReadPolygons. The body 00 03 00 00 00 01 00 02 gives three corners, moves at to 8 and
        // counts one polygon.
        std::uint32_t corners = LoadU16Be(bytes + at) & 0x3FFu;
        at += 2;
        ++count;
        // A first byte of 0xFF marks a four-byte index, the same test as in TakeVx. Only that byte
        // is looked at, so a last index that is cut short can push at beyond size.
        for (; corners > 0 && at < size; --corners)
            at += bytes[at] == 0xFF ? 4 : 2;
        if (at > size)
            break;
    }
    return count;
}

// Chunks that name the same map add to one record, which is how continuous and discontinuous
// entries come together. The reference is good until another map is added to the same list.
template <class MAP> MAP& FindOrAddMap(std::vector<MAP>& _maps, const string_c& _name)
{
    if (MAP* map = FindByName(_maps, _name))
        return *map;
    _maps.emplace_back();
    _maps.back().name = _name;
    return _maps.back();
}

} // namespace

// ---- Values --------------------------------------------------------------------------------------

vector3_c TakeVec12(chunk_reader_c& _chunk)
{
    // Taken whole first, so that a vector cut short moves nothing.
    byte_reader_c fields = _chunk.Body().Sub(12);
    vector3_c value;
    value.x = fields.F32Be();
    value.y = fields.F32Be();
    value.z = fields.F32Be();
    return value;
}

std::uint32_t TakeVx(chunk_reader_c& _chunk)
{
    // Peek leaves the cursor alone, so the first byte can choose the length before anything is
    // consumed.
    const std::uint8_t* first = _chunk.Body().Peek(2);
    if (!first)
        _chunk.Body().ThrowUnexpectedEnd();
    // 00 05 is the short form of 5. FF 01 00 00 is the long form: masking off the marker byte
    // leaves 0x010000, which is 65536.
    if (first[0] != 0xFF)
        return TakeU2(_chunk);
    return TakeU4(_chunk) & 0x00FFFFFFu;
}

string_c TakeS0(chunk_reader_c& _chunk)
{
    const char* text = reinterpret_cast<const char*>(_chunk.GetCursor());
    const std::uint32_t remaining = _chunk.GetRemaining();
    // The search is bounded by what is left in the chunk, so a missing terminator is found here
    // and does not run into the next chunk. A null cursor skips memchr and ends in the same error.
    const void* end = text ? std::memchr(text, 0, remaining) : nullptr;
    if (!end)
        ThrowTruncated(_chunk);
    const std::uint32_t length = static_cast<std::uint32_t>(static_cast<const char*>(end) - text);
    string_c result(std::string(text, length));
    // The terminator, and the pad byte that makes the stored length even when it is there.
    _chunk.Take(length + 1);
    // "abc" takes 4 bytes with its terminator and needs no pad, while "ab" takes 3 and one more is
    // skipped. An empty text takes 2. At the very end of a chunk the pad may be absent, so its
    // lack is not an error.
    if ((length + 1) % 2 != 0 && _chunk.GetRemaining() > 0)
        _chunk.Take(1);
    return result;
}

string_c TakeFileName(chunk_reader_c& _chunk, bool _drop_separator)
{
    string_c name = TakeS0(_chunk);
    const int colon = name.Find(':');
    if (colon >= 0)
    {
        std::uint32_t start = static_cast<std::uint32_t>(colon) + 1;
        // The length test comes first because the colon may be the last character. In
        // "device:/folder/file" start is 7, the slash there moves it to 8, and the result is
        // "folder\file"; without _drop_separator it is "\folder\file".
        if (_drop_separator && start < name.GetLength() &&
            (*name.At(static_cast<int>(start)) == '/' || *name.At(static_cast<int>(start)) == '\\'))
            ++start;
        name = name.SubString(static_cast<int>(start), name.GetLength() - start);
    }
    for (std::uint32_t i = 0; i < name.GetLength(); ++i)
        if (*name.At(static_cast<int>(i)) == '/')
            *name.At(static_cast<int>(i)) = '\\';
    return name;
}

bool NextChunkOf(chunk_reader_c& _parent, chunk_reader_c& _child, int _width)
{
    _parent.NextChunk(_child, _width);
    if (_child.GetId() != 0)
        return true;
    // An id of 0 means that no further chunk was found. That is the normal end only when the
    // parent is used up; bytes left over are a header or body that does not fit.
    if (_parent.GetRemaining() > 0)
        ThrowTruncated(_parent);
    return false;
}

// ---- Records -------------------------------------------------------------------------------------

lwo_polygon_c::lwo_polygon_c(std::uint32_t _corner_count, const std::uint32_t* _indices)
    : cornerCount(_corner_count)
{
    // Copying stops at max_corners whatever the count says, so the fixed array cannot be overrun.
    // Corners beyond the count keep index 0.
    for (std::uint32_t k = 0; k < _corner_count && k < max_corners; ++k)
        indices[k] = _indices[k];
}

lwo_surface_c::lwo_surface_c(const char* _name, renderer_c* _renderer)
    : name(_name), material(std::make_unique<material_c>(_name, _renderer))
{
    // ReadPolygonTags makes surfaces through this constructor for tags that no surface in the list
    // matches, so their polygons get a plain grey material.
    surface_values_c values(*material);
    values.color = {kDefaultSurfaceColor, kDefaultSurfaceColor, kDefaultSurfaceColor};
    values.diffuse = 1.0f;
}

lwo2_lists_c::lwo2_lists_c()
{
    // The lists start with one empty base pair so that front() and back() can be used without a
    // check. Until ApplyMorphMaps appends targets, both name the base shape, and the chunk readers
    // fill it through back().
    pointLists.push_back(std::make_unique<lwo_point_list_c>());
    pointLists.back()->name = "(base)";
    polygonLists.push_back(std::make_unique<lwo_polygon_list_c>());
    polygonLists.back()->name = "(base)";
}

// ---- The reader ----------------------------------------------------------------------------------

lwo2_reader_c::lwo2_reader_c(const ifs_file_c& _file) : file_name(_file.GetName()), directory(_file.GetName())
{
    std::uint32_t consumed = 0;
    // The final 4 is the width of the size field, as for the chunks directly inside the form.
    ReadHeader(file_name.c_str(), _file.GetData(), _file.GetSize(), consumed, 4);
}

// noexcept(false) lets an exception from a base or member destructor leave this one instead of
// ending the program. Thrown while another exception is unwinding, it still terminates.
lwo2_reader_c::~lwo2_reader_c() noexcept(false) = default;

bool IsIffForm(chunk_reader_c& _form, std::uint32_t _type)
{
    _form.Rewind();
    // The length is checked before the load so that Peek(4) has four bytes to point at.
    if (_form.GetId() != kForm || _form.GetRemaining() < 4)
        return false;
    // Loaded little-endian, unlike the numbers in the file, because MakeTag values hold the first
    // character in the low byte.
    return LoadU32Le(_form.Body().Peek(4)) == _type;
}

bool lwo2_reader_c::IsLwo2()
{
    return IsIffForm(*this, kLwo2);
}

void lwo2_reader_c::Report(renderer_c* _renderer, const char* _text) const
{
    if (_renderer && _text)
        _renderer->AddMessage(string_c::Format("[%s] %s", file_name.c_str(), _text).c_str());
}

bool lwo2_reader_c::ReadLayer(string_c& _name, int _layer)
{
    Rewind();
    // Steps over the four bytes of the form type, which stand before the first chunk.
    Take(4);
    _name.Clear();
    // Starting at -1 makes a file without layer chunks answer false for layer 0. The 64-bit type
    // holds both -1 and any unsigned layer number.
    std::int64_t highest = -1;
    chunk_reader_c chunk;
    while (NextChunkOf(*this, chunk, 4))
    {
        if (chunk.GetId() != kLayer)
            continue;
        std::uint32_t number = 0;
        vector3_c pivot;
        string_c name;
        ReadLayerHeader(chunk, number, pivot, name);
        highest = std::max<std::int64_t>(highest, number);
        if (std::int64_t(number) == _layer)
            _name = name;
    }
    // Compares with the highest number seen, so gaps count as present: with layers 0 and 2, asking
    // for 1 returns true and leaves the name empty. If a number occurs twice, the later name
    // stays.
    return _layer <= highest;
}

void lwo2_reader_c::Read(geom_object_c& _object, int _layer, renderer_c* _renderer)
{
    Rewind();
    Take(4);
    lwo2_lists_c lists;
    // Geometry that comes before any layer chunk belongs to layer 0.
    std::int64_t current_layer = 0;
    // Holds the type of the last polygon chunk read for this layer. Polygon tags and discontinuous
    // maps refer to polygons by index, so they are skipped unless that type is FACE, including
    // when no polygon chunk has come yet.
    std::uint32_t polygon_type = 0;
    string_c layer_name;

    chunk_reader_c chunk;
    while (NextChunkOf(*this, chunk, 4))
    {
        // Taken before the switch, so a layer chunk affects the chunks after it, not itself.
        const bool read_layer = current_layer == _layer;
        const char* warning = nullptr;
        switch (chunk.GetId())
        {
        case kLayer:
        {
            std::uint32_t number = 0;
            vector3_c pivot;
            string_c name;
            warning = ReadLayerHeader(chunk, number, pivot, name);
            current_layer = number;
            if (current_layer == _layer)
            {
                _object.SetPivotPosition(pivot);
                layer_name = name;
            }
            break;
        }
        case kPoints:
            if (read_layer)
                warning = ReadPoints(chunk, *lists.pointLists.back());
            break;
        case kPolygons:
            if (read_layer)
                warning = ReadPolygons(chunk, *lists.polygonLists.back(), polygon_type);
            break;
        // Tags, surfaces, envelopes and clips are collected whatever the current layer is, because
        // they serve the whole file. Filtering them by layer would lose tags that a later layer's
        // polygons index.
        case kTags:
            warning = ReadTags(chunk, lists.tags);
            break;
        case kPolygonTags:
            if (read_layer && polygon_type == kFace)
                warning = ReadPolygonTags(chunk, lists, _renderer);
            break;
        case kVertexMap:
            if (read_layer)
                warning = ReadVertexMap(chunk, lists, false);
            break;
        case kDiscontinuousMap:
            if (read_layer && polygon_type == kFace)
                warning = ReadVertexMap(chunk, lists, true);
            break;
        case kSurface:
            warning = ReadSurface(chunk, lists);
            break;
        case kEnvelope:
            warning = ReadEnvelope(chunk, lists.envelopes);
            break;
        case kClip:
            warning = ReadClip(chunk, lists.clips);
            break;
        default:
            break;
        }
        Report(_renderer, warning);
    }

    // No morph target has been appended yet, so back() is still the base pair.
    const bool no_points = lists.pointLists.back()->points.empty();
    const bool no_polygons = lists.polygonLists.back()->polygons.empty();
    if (no_points && !no_polygons)
        Report(_renderer, "List of points not found!");
    if (!no_points && no_polygons)
        Report(_renderer, "List of polygons not found!");
    // A layer with neither points nor polygons ends here without a warning. Its pivot has already
    // been set on the object by then.
    if (no_points || no_polygons)
        return;

    // Morph targets are made before the normals so that each moved shape gets normals of its own.
    // Made afterwards, they would carry copies of the base normals.
    if (!lists.morphMaps.empty())
        Report(_renderer, ApplyMorphMaps(lists));
    // One warning is kept for all shapes, so a bad index that every morph copy inherits is
    // reported once rather than once per target.
    const char* normals_warning = nullptr;
    const std::size_t pairs = std::min(lists.pointLists.size(), lists.polygonLists.size());
    for (std::size_t i = 0; i < pairs; ++i)
        if (!lists.pointLists[i]->points.empty() && !lists.polygonLists[i]->polygons.empty())
            if (const char* warning = ComputeNormals(*lists.pointLists[i], *lists.polygonLists[i]))
                normals_warning = warning;
    Report(_renderer, normals_warning);
    Report(_renderer, AssembleLayer(_object, layer_name.c_str(), lists, _renderer));
}

// ---- Geometry chunks -----------------------------------------------------------------------------

const char* lwo2_reader_c::ReadLayerHeader(chunk_reader_c& _chunk, std::uint32_t& _number, vector3_c& _pivot,
                                           string_c& _name)
{
    _number = TakeU2(_chunk);
    // Read only to bring the cursor to the pivot.
    TakeU2(_chunk); // flags
    _pivot = TakeVec12(_chunk);
    _name = TakeS0(_chunk);
    // Shown names count from 1: an unnamed layer 0 becomes "Layer1".
    if (_name.IsEmpty())
        _name = string_c::Format("Layer%u", _number + 1);
    return nullptr;
}

const char* lwo2_reader_c::ReadPoints(chunk_reader_c& _chunk, lwo_point_list_c& _points)
{
    // Whole points only: a body of 40 bytes gives 3 points and leaves 4 bytes unread.
    const std::uint32_t count = _chunk.GetRemaining() / 12;
    _points.points.reserve(_points.points.size() + count);
    for (std::uint32_t i = 0; i < count; ++i)
        _points.points.push_back(TakeVec12(_chunk));
    return nullptr;
}

const char* lwo2_reader_c::ReadPolygons(chunk_reader_c& _chunk, lwo_polygon_list_c& _polygons,
                                        std::uint32_t& _type)
{
    // Handed back before the type test, so that Read also learns of a type that is not read and
    // skips the chunks that index its polygons.
    _type = TakeId(_chunk);
    if (_type != kFace)
        return nullptr;
    // Counted first, so that the records are made in place once instead of being copied as the
    // list grows.
    _polygons.polygons.reserve(_polygons.polygons.size() + CountPolygons(_chunk.Body()));
    const char* warning = nullptr;
    while (_chunk.GetRemaining() > 0)
    {
        const std::uint32_t count = TakeU2(_chunk) & 0x3FFu;
        std::uint32_t indices[lwo_polygon_c::max_corners] = {0, 0, 0};
        // Every index is taken, even those that are not stored, because the next polygon starts
        // right behind the last one. A polygon of four corners still consumes four indices and is
        // then kept with a corner count of 0.
        for (std::uint32_t k = 0; k < count; ++k)
        {
            const std::uint32_t index = TakeVx(_chunk);
            if (k < lwo_polygon_c::max_corners)
                indices[k] = index;
        }
        if (count == 0 || count > lwo_polygon_c::max_corners)
        {
            // Kept in its place, so that the polygon indices of later chunks still count it.
            _polygons.polygons.emplace_back(0, indices);
            warning = "All polygons passed over!";
        }
        else
            _polygons.polygons.emplace_back(count, indices);
    }
    return warning;
}

const char* lwo2_reader_c::ReadTags(chunk_reader_c& _chunk, std::vector<lwo_tag_c>& _tags)
{
    while (_chunk.GetRemaining() > 0)
    {
        lwo_tag_c tag;
        tag.text = TakeS0(_chunk);
        // Empty and repeated texts are kept too, since polygon tags refer to a tag by its position
        // in this list.
        _tags.push_back(tag);
    }
    return nullptr;
}

const char* lwo2_reader_c::ReadPolygonTags(chunk_reader_c& _chunk, lwo2_lists_c& _lists,
                                           renderer_c* _renderer)
{
    const std::uint32_t kind = TakeId(_chunk);
    // Other kinds of polygon tag are left unread without a warning.
    if (kind != kSurface && kind != kSmoothingGroup)
        return nullptr;
    std::vector<lwo_polygon_c>& polygons = _lists.polygonLists.back()->polygons;
    const char* warning = nullptr;
    while (_chunk.GetRemaining() > 0)
    {
        // Both values are taken before either is checked, so a bad entry can be passed over with
        // the cursor already at the next one.
        const std::uint32_t polygon_index = TakeVx(_chunk);
        const std::uint16_t tag_index = TakeU2(_chunk);
        if (polygon_index >= polygons.size())
        {
            warning = "Polygon not found!";
            continue;
        }
        if (tag_index >= _lists.tags.size())
        {
            warning = "Tag not found!";
            continue;
        }
        lwo_polygon_c& polygon = polygons[polygon_index];
        if (kind == kSmoothingGroup)
        {
            // ComputeNormals only compares groups for equality. Polygons that get no entry keep -1
            // and so form a group among themselves.
            polygon.smoothingGroup = tag_index;
            continue;
        }
        lwo_tag_c& tag = _lists.tags[tag_index];
        // The first polygon that uses a tag pays for the name search, and later ones take the
        // stored pointer.
        if (!tag.surface)
        {
            for (const auto& surface : _lists.surfaces)
                if (surface->name == tag.text)
                {
                    tag.surface = surface.get();
                    break;
                }
        }
        if (!tag.surface)
        {
            _lists.surfaces.push_back(std::make_unique<lwo_surface_c>(tag.text.c_str(), _renderer));
            // The raw pointer stays good while the list grows, because each surface is held by its
            // own unique_ptr and only those pointers move.
            tag.surface = _lists.surfaces.back().get();
        }
        polygon.surface = tag.surface;
        // Counts points, lines and triangles apart. A passed-over polygon has corner count 0 and
        // adds to none of them.
        switch (polygon.cornerCount)
        {
        case 1:
            ++tag.surface->pointCount;
            break;
        case 2:
            ++tag.surface->lineCount;
            break;
        case 3:
            ++tag.surface->triangleCount;
            break;
        default:
            break;
        }
    }
    return warning;
}

const char* lwo2_reader_c::ReadVertexMap(chunk_reader_c& _chunk, lwo2_lists_c& _lists, bool _discontinuous)
{
    const std::uint32_t type = TakeId(_chunk);
    const std::uint16_t dimension = TakeU2(_chunk);
    // The number of floats behind each index depends on the type, so a wrong dimension would make
    // every later entry be read from the wrong place. Such a map is refused before its name or
    // entries are touched.
    std::uint16_t required = 0;
    const char* dimension_warning = nullptr;
    switch (type)
    {
    case kUv:
        required = 2;
        dimension_warning = "Invalid UV mapping dimension!";
        break;
    case kRgb:
        required = 3;
        dimension_warning = "Invalid RGB mapping dimension!";
        break;
    case kRgba:
        required = 4;
        dimension_warning = "Invalid RGBA mapping dimension!";
        break;
    case kWeight:
        required = 1;
        dimension_warning = "Invalid weight mapping dimension!";
        break;
    case kMorph:
    case kSpot:
        // Morph entries have no polygon index, so the per-polygon form is turned away before
        // anything else is checked.
        if (_discontinuous)
            return "Invalid discontinuous vertex mapping type!";
        required = 3;
        dimension_warning = "Invalid vertex displacement mapping dimension!";
        break;
    default:
        // Unknown map types are ignored in silence, and the walk in Read goes on with the next
        // chunk.
        return nullptr;
    }
    if (dimension != required)
        return dimension_warning;

    const string_c name = TakeS0(_chunk);
    switch (type)
    {
    case kUv:
        ReadEntries(_chunk, FindOrAddMap(_lists.uvMaps, name), _discontinuous,
                    [&_chunk](std::uint32_t _point, std::uint32_t _polygon)
                    {
                        const float u = TakeF4(_chunk);
                        const float v = TakeF4(_chunk);
                        // V is flipped: 0.25 in the file is stored as 0.75.
                        return lwo_uv_entry_c{_point, _polygon, u, 1.0f - v};
                    });
        break;
    case kRgb:
    case kRgba:
        ReadEntries(_chunk, FindOrAddMap(_lists.colorMaps, name), _discontinuous,
                    [&_chunk, type](std::uint32_t _point, std::uint32_t _polygon)
                    {
                        // Alpha stays 0 for three-component maps. RGB and RGBA maps share one
                        // list, so a name used by both collects the entries of both.
                        lwo_color_entry_c entry{_point, _polygon, 0.0f, 0.0f, 0.0f, 0.0f};
                        entry.red = TakeF4(_chunk);
                        entry.green = TakeF4(_chunk);
                        entry.blue = TakeF4(_chunk);
                        if (type == kRgba)
                            entry.alpha = TakeF4(_chunk);
                        return entry;
                    });
        break;
    case kWeight:
        ReadEntries(_chunk, FindOrAddMap(_lists.weightMaps, name), _discontinuous,
                    [&_chunk](std::uint32_t _point, std::uint32_t _polygon) {
                        return lwo_weight_entry_c{_point, _polygon, TakeF4(_chunk)};
                    });
        break;
    default:
    {
        // Must be found out before FindOrAddMap, which creates the record. Only the chunk that
        // creates a map decides whether it is relative; later chunks of the same name just add
        // entries.
        const bool made = !FindByName(_lists.morphMaps, name);
        lwo_morph_map_c& map = FindOrAddMap(_lists.morphMaps, name);
        if (made)
            map.relative = type == kMorph;
        while (_chunk.GetRemaining() > 0)
        {
            lwo_morph_entry_c entry{TakeVx(_chunk), 0.0f, 0.0f, 0.0f};
            const vector3_c offset = TakeVec12(_chunk);
            entry.x = offset.x;
            entry.y = offset.y;
            entry.z = offset.z;
            map.entries.push_back(entry);
        }
        break;
    }
    }
    return nullptr;
}

// ---- Morph targets and normals -------------------------------------------------------------------

const char* ApplyMorphMaps(lwo2_lists_c& _lists)
{
    const char* warning = nullptr;
    // The references stay valid although the loop appends to both lists, because they refer to the
    // lists the unique_ptrs own and not to vector elements.
    const lwo_point_list_c& base_points = *_lists.pointLists.front();
    const lwo_polygon_list_c& base_polygons = *_lists.polygonLists.front();
    for (const lwo_morph_map_c& map : _lists.morphMaps)
    {
        // Starts from a full copy, so points that the map does not mention keep their base
        // position. The polygons are copied as well because the normals are stored in them.
        auto points = std::make_unique<lwo_point_list_c>(base_points);
        auto polygons = std::make_unique<lwo_polygon_list_c>(base_polygons);
        points->name = map.name;
        polygons->name = map.name;
        for (const lwo_morph_entry_c& entry : map.entries)
        {
            if (entry.point >= points->points.size())
            {
                warning = "Point not found!";
                continue;
            }
            vector3_c& point = points->points[entry.point];
            // From a base point (1, 0, 0), the entry (0, 2, 0) gives (1, 2, 0) in a relative map
            // and (0, 2, 0) in an absolute one. Entries apply in order to the moved point, so a
            // repeated point adds up in the first case and takes the last position in the second.
            if (map.relative)
                point = {point.x + entry.x, point.y + entry.y, point.z + entry.z};
            else
                point = {entry.x, entry.y, entry.z};
        }
        // Both halves are appended in the same pass, which keeps list i of points matched with
        // list i of polygons.
        _lists.pointLists.push_back(std::move(points));
        _lists.polygonLists.push_back(std::move(polygons));
    }
    return warning;
}

namespace
{

bool Smooths(const lwo_surface_c* _surface)
{
    // A polygon without a surface counts as flat, so callers may use the surface's smoothing angle
    // once this is true.
    return _surface && (_surface->material->GetFlags() & MATERIAL_SMOOTH);
}

bool CornersExist(const lwo_polygon_c& _polygon, std::size_t _point_count)
{
    // Checks only the corners in use. The unused slots hold 0 and say nothing about the polygon.
    for (std::uint32_t k = 0; k < _polygon.cornerCount; ++k)
        if (_polygon.indices[k] >= _point_count)
            return false;
    return true;
}

} // namespace

// Works in three passes: a normal for each polygon, then an index from each point to the triangles
// around it, then corner normals summed over those neighbours. Points and lines are finished in
// the first pass. The index keeps the last pass from comparing every triangle with every other.
const char* ComputeNormals(const lwo_point_list_c& _points, lwo_polygon_list_c& _polygons)
{
    const std::vector<vector3_c>& points = _points.points;
    const std::size_t point_count = points.size();
    const char* warning = nullptr;

    // The triangles whose corners all exist, in order, with what the smoothing search reads of
    // them, packed: the search goes over them many times.
    struct triangle_face_c
    {
        std::uint32_t polygon;
        std::uint32_t corners[3];
        vector3_c normal;
        std::int32_t group;
    };
    std::vector<triangle_face_c> triangles;

    // Face normals, and the corner normals of points and lines.
    for (lwo_polygon_c& polygon : _polygons.polygons)
    {
        if (polygon.cornerCount == 0)
            continue;
        if (!CornersExist(polygon, point_count))
        {
            warning = "Point not found!";
            // Such a polygon keeps its zero normals and stays out of the triangle list. The later
            // passes index by corner without a check and depend on that.
            continue;
        }
        const vector3_c& p0 = points[polygon.indices[0]];
        if (polygon.cornerCount == 1)
        {
            // A single point has no plane, so its normal is the direction from the origin to it.
            polygon.faceNormal = p0;
            NormalizeVector3(polygon.faceNormal);
            polygon.cornerNormals[0] = polygon.faceNormal;
        }
        else if (polygon.cornerCount == 2)
        {
            const vector3_c& p1 = points[polygon.indices[1]];
            // A line takes the direction from the origin to its midpoint: ends (2, 0, 0) and (0,
            // 2, 0) give (1, 1, 0), normalized to about (0.707, 0.707, 0).
            AddVector3(polygon.faceNormal, p0, p1);
            ScaleVector3(polygon.faceNormal, polygon.faceNormal, 0.5f);
            NormalizeVector3(polygon.faceNormal);
            for (std::uint32_t k = 0; k < 2; ++k)
            {
                // On a smooth surface each end takes the direction of its own position, so ends
                // that lines share get matching normals.
                polygon.cornerNormals[k] =
                    Smooths(polygon.surface) ? points[polygon.indices[k]] : polygon.faceNormal;
                NormalizeVector3(polygon.cornerNormals[k]);
            }
        }
        else
        {
            vector3_c e1;
            vector3_c e2;
            SubtractVector3(e1, points[polygon.indices[1]], p0);
            SubtractVector3(e2, points[polygon.indices[2]], p0);
            // Corner order decides the side: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0, 1), and
            // swapping the last two corners turns it round.
            CrossVector3(polygon.faceNormal, e1, e2);
            NormalizeVector3(polygon.faceNormal);
            // The index comes from the element's address, which works because the polygon vector
            // is contiguous and does not grow during the loop.
            triangles.push_back({static_cast<std::uint32_t>(&polygon - _polygons.polygons.data()),
                                 {polygon.indices[0], polygon.indices[1], polygon.indices[2]},
                                 polygon.faceNormal,
                                 polygon.smoothingGroup});
        }
    }

    // The triangles that hold each point, each triangle once, for the smoothing search.
    std::vector<std::uint32_t> first(point_count + 1, 0);
    // The triangles at point p are holders[first[p]] up to, but not including, holders[first[p +
    // 1]]. Triangles (0, 1, 2) and (0, 2, 3) give first = 0, 2, 3, 5, 6 and holders = 0, 1, 0, 0,
    // 1, 1.
    std::vector<std::uint32_t> holders;
    auto each_corner_point = [&](auto _visit)
    {
        for (std::uint32_t t = 0; t < triangles.size(); ++t)
        {
            const std::uint32_t* corners = triangles[t].corners;
            for (std::uint32_t k = 0; k < 3; ++k)
            {
                const std::uint32_t point = corners[k];
                // A triangle that names a point twice is visited once for it; otherwise its normal
                // would weigh double in the sum.
                if ((k > 0 && point == corners[0]) || (k > 1 && point == corners[1]))
                    continue;
                _visit(point, t);
            }
        }
    };
    // Counts go one slot higher than the point, so that the running sum below turns them into
    // start positions.
    each_corner_point([&](std::uint32_t _point, std::uint32_t) { ++first[_point + 1]; });
    for (std::size_t i = 0; i < point_count; ++i)
        first[i + 1] += first[i];
    holders.resize(first[point_count]);
    // A separate set of write positions, since filling advances them while first must keep the
    // starts for the search.
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    // The same visit as in the count, so each range is filled exactly, with triangle numbers
    // rising.
    each_corner_point([&](std::uint32_t _point, std::uint32_t _triangle)
                      { holders[fill[_point]++] = _triangle; });

    // The face normal and smoothing group of every holder, side by side in the order of the search.
    struct holder_face_c
    {
        vector3_c normal;
        std::int32_t group;
    };
    std::vector<holder_face_c> faces(holders.size());
    for (std::size_t h = 0; h < holders.size(); ++h)
        faces[h] = {triangles[holders[h]].normal, triangles[holders[h]].group};

    struct point_normal_c
    {
        std::uint64_t mask = 0;
        vector3_c normal{0.0f, 0.0f, 0.0f};
        // Tells a slot not yet used from a stored result whose mask happens to be 0.
        bool made = false;
    };
    std::vector<point_normal_c> point_normals(point_count);
    for (const triangle_face_c& triangle : triangles)
    {
        lwo_polygon_c& polygon = _polygons.polygons[triangle.polygon];
        if (!Smooths(polygon.surface))
        {
            for (vector3_c& normal : polygon.cornerNormals)
                normal = triangle.normal;
            continue;
        }
        const float cosine = polygon.surface->smoothingCosine;
        for (std::uint32_t k = 0; k < 3; ++k)
        {
            const std::uint32_t point = triangle.corners[k];
            const std::uint32_t begin = first[point];
            const std::uint32_t end = first[point + 1];
            // The holders that take part, as a mask when there are few enough. The corners of one
            // point mostly take the same ones, and the same holders added in the same order give
            // the same normal bit for bit: the last one made for the point serves again.
            const auto takes_part = [&](const holder_face_c& _other) {
                // Face normals have unit length, so the dot product is the cosine of the angle
                // between them. With a limit of 0.5, faces up to 60 degrees apart join, and faces
                // at a right angle, with a product of 0, do not. Each holder is compared with this
                // triangle and not with its neighbours, so corners at one point can end up with
                // different normals.
                return _other.group == triangle.group && DotVector3(_other.normal, triangle.normal) >= cosine;
            };
            vector3_c sum{0.0f, 0.0f, 0.0f};
            // A 64-bit mask has no room for more holders than this, so the sum is made directly
            // and not kept for reuse.
            if (end - begin > 64)
            {
                for (std::uint32_t h = begin; h < end; ++h)
                    if (takes_part(faces[h]))
                        AddVector3(sum, sum, faces[h].normal);
                polygon.cornerNormals[k] = NormalizeVector3(sum);
                continue;
            }
            std::uint64_t mask = 0;
            for (std::uint32_t h = begin; h < end; ++h)
                if (takes_part(faces[h]))
                    mask |= std::uint64_t(1) << (h - begin);
            point_normal_c& last = point_normals[point];
            if (!last.made || last.mask != mask)
            {
                // Adds the holders from the lowest bit up. Each is added at unit length, so large
                // and small triangles count alike.
                for (std::uint32_t h = begin; h < end; ++h)
                    if (mask >> (h - begin) & 1)
                        AddVector3(sum, sum, faces[h].normal);
                last = {mask, NormalizeVector3(sum), true};
            }
            polygon.cornerNormals[k] = last.normal;
        }
    }
    return warning;
}
