/*
 * Turns an object file of the older form into one mesh, or its surfaces into a single material.
 * Read walks the form's chunks into a shared set of lists, checks the point indices once the walk
 * is over, and only then computes normals and builds the mesh. Polygons name their surfaces by
 * number and surface chunks are passed over until a polygon uses them, so names, polygons and
 * surfaces have to come in that order. ReadSurface walks the same form for its surface chunks
 * alone. Both paths end in ReadTexture, which returns a fault as text so that the caller, who
 * knows the file name, can throw it.
 */
#include "importers/lwob_reader.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "base/file.h"
#include "engine/geom_object.h"
#include "engine/material.h"
#include "engine/texture_map.h"
#include "importers/importer_common.h"
#include "importers/lwo2_reader.h"

namespace
{

// The tags are compile-time constants so that they can serve as case labels in the chunk switches.
constexpr std::uint32_t kLwob = MakeTag("LWOB");
constexpr std::uint32_t kSurfaceNames = MakeTag("SRFS");
constexpr std::uint32_t kPoints = MakeTag("PNTS");
constexpr std::uint32_t kPolygons = MakeTag("POLS");
constexpr std::uint32_t kSurface = MakeTag("SURF");

constexpr std::uint32_t kColor = MakeTag("COLR");
constexpr std::uint32_t kFlags = MakeTag("FLAG");
constexpr std::uint32_t kLuminosity = MakeTag("LUMI");
// Several values have two tags, one for a fixed-point form and one for a float form. Both write
// the same field, so whichever comes later in the surface wins.
constexpr std::uint32_t kLuminosityValue = MakeTag("VLUM");
constexpr std::uint32_t kDiffuse = MakeTag("DIFF");
constexpr std::uint32_t kDiffuseValue = MakeTag("VDIF");
constexpr std::uint32_t kSpecularity = MakeTag("SPEC");
constexpr std::uint32_t kSpecularityValue = MakeTag("VSPC");
constexpr std::uint32_t kReflection = MakeTag("REFL");
constexpr std::uint32_t kReflectionValue = MakeTag("VRFL");
constexpr std::uint32_t kTransparency = MakeTag("TRAN");
constexpr std::uint32_t kTransparencyValue = MakeTag("VTRN");
constexpr std::uint32_t kGlossiness = MakeTag("GLOS");
constexpr std::uint32_t kSmoothingAngle = MakeTag("SMAN");
constexpr std::uint32_t kReflectionMode = MakeTag("RFLT");
constexpr std::uint32_t kReflectionImage = MakeTag("RIMG");
constexpr std::uint32_t kColorTexture = MakeTag("CTEX");
constexpr std::uint32_t kBumpTexture = MakeTag("BTEX");
constexpr std::uint32_t kLuminosityTexture = MakeTag("LTEX");
constexpr std::uint32_t kDiffuseTexture = MakeTag("DTEX");
constexpr std::uint32_t kSpecularityTexture = MakeTag("STEX");
constexpr std::uint32_t kReflectionTexture = MakeTag("RTEX");
constexpr std::uint32_t kTransparencyTexture = MakeTag("TTEX");
constexpr std::uint32_t kTextureImage = MakeTag("TIMG");
constexpr std::uint32_t kTextureReference = MakeTag("TREF");
constexpr std::uint32_t kTextureFlags = MakeTag("TFLG");
constexpr std::uint32_t kTextureCenter = MakeTag("TCTR");
constexpr std::uint32_t kTextureSize = MakeTag("TSIZ");
constexpr std::uint32_t kTextureHeightWrap = MakeTag("TFP0");
constexpr std::uint32_t kTextureWidthWrap = MakeTag("TFP1");
constexpr std::uint32_t kTextureAmplitude = MakeTag("TAMP");

// FLAG bits.
constexpr std::uint16_t kFlagLuminous = 1;
constexpr std::uint16_t kFlagSmoothing = 4;
constexpr std::uint16_t kFlagColorHighlights = 8;
constexpr std::uint16_t kFlagDoubleSided = 256;
constexpr std::uint16_t kFlagAdditive = 512;

// TFLG bits.
constexpr std::uint16_t kTextureAxisX = 1;
// The axis bits are tested in the order X, Y, Z, so a value with several of them set takes the
// first.
constexpr std::uint16_t kTextureAxisY = 2;
constexpr std::uint16_t kTextureAxisZ = 4;
constexpr std::uint16_t kTexturePixelBlending = 32;

// The angle that the smoothing flag sets, a hair wider than the one a surface starts with.
constexpr float kFlaggedSmoothingAngle = 1.5620700f;
// Reflection modes that show the reflection image.
constexpr std::uint16_t kReflectImage = 2;
// Also the mode assumed for a surface that gives none, so a reflection image alone is enough to
// get a map.
constexpr std::uint16_t kReflectImageAndRays = 3;

// A texture of the colour or bump channel as its sub-chunks describe it.
class lwob_texture_c
{
public:
    // Copied to the caller's layer array only when a map is made from this texture; otherwise it
    // is dropped with the record.
    texture_layer_def_c layer;
    string_c image;
    string_c referenceObject;
    // Handed to the map as its filtering switch once the map exists.
    bool pixelBlending = false;
};

// A fixed-point fraction: a signed 16-bit value over 256.
float TakeFraction(chunk_reader_c& _chunk)
{
    // The factor is 1/256: a raw 256 gives 1.0, 128 gives 0.5 and -64 gives -0.25. Nothing is
    // clamped, so results run from -128 to just under 128.
    return static_cast<float>(TakeI2(_chunk)) * 0.00390625f;
}

// The projection of a map type, or texture_projection_none for a type this reader cannot show.
std::uint32_t MapTypeProjection(const string_c& _type)
{
    // The order is tied to the engine's projection constants: the index found is added to
    // texture_projection_planar, so "Cubic Image Map" at index 3 yields planar + 3. Reordering
    // either side alone would mix up the projections.
    static const char* const types[] = {"Planar Image Map", "Cylindrical Image Map", "Spherical Image Map",
                                        "Cubic Image Map"};
    for (std::uint32_t i = 0; i < 4; ++i)
        if (std::strcmp(_type.c_str(), types[i]) == 0)
            return texture_projection_planar + i;
    // Also the result for an empty name or one that differs only in case, since the comparison is
    // exact. ReadTexture turns it into a fault.
    return texture_projection_none;
}

// A name other than "(none)" from the sub-chunk; "(none)" leaves _name as it was.
void TakeOptionalName(chunk_reader_c& _chunk, string_c& _name, bool _file_name)
{
    // The name is taken from the sub-chunk before it is judged. An empty name is not "(none)", so
    // it does replace an earlier one.
    const string_c name = _file_name ? TakeFileName(_chunk, true) : TakeS0(_chunk);
    if (std::strcmp(name.c_str(), "(none)") != 0)
        _name = name;
}

// ReadTexture fills up to lwob_reader_c::max_layers entries of the array it is given, and
// ReadSurfaceChunk gives it a surface's own array, so that array must not be shorter.
static_assert(lwob_reader_c::max_layers <= lwo_surface_c::max_layers);

// The counts come from ReadPolygons, so the answer means something only after the polygon chunk
// has been read.
bool HasPolygons(const lwo_surface_c& _surface)
{
    return _surface.pointCount != 0 || _surface.lineCount != 0 || _surface.triangleCount != 0;
}

} // namespace

// The 4 is the width in bytes of the size field, the same as for the chunks directly inside the
// form; a surface's sub-chunks use 2.
lwob_reader_c::lwob_reader_c(const ifs_file_c& _file) : file_name(_file.GetName()), directory(_file.GetName())
{
    std::uint32_t consumed = 0;
    ReadHeader(file_name.c_str(), _file.GetData(), _file.GetSize(), consumed, 4);
}

// Destructors are normally noexcept, and an exception leaving one ends the program. Declaring this
// one noexcept(false) lets an exception that escapes a member's destructor reach the caller
// instead.
lwob_reader_c::~lwob_reader_c() noexcept(false) = default;

// Read and ReadSurface rewind before they start, so this test may be made before either of them.
bool lwob_reader_c::IsLwob()
{
    return IsIffForm(*this, kLwob);
}

// Never returns, which is why the checks that call it need no else branch: the code after them can
// rely on the condition.
void lwob_reader_c::Fail(const char* _text) const
{
    throw file_error_c(file_name.c_str(), _text);
}

// ---- The object ----------------------------------------------------------------------------------

void lwob_reader_c::Read(geom_object_c& _object, renderer_c* _renderer)
{
    // Starting over makes the result independent of where an earlier walk left the cursor. The
    // form type must then be stepped over, or its four bytes would be taken for the first chunk's
    // tag.
    Rewind();
    Take(4); // the form type
    // The lists are expected to hold one point list and one polygon list from the start, as
    // front() needs them. Being local, they are released when a fault is thrown in mid-walk.
    lwo2_lists_c lists;
    lwo_point_list_c& points = *lists.pointLists.front();
    lwo_polygon_list_c& polygons = *lists.polygonLists.front();

    chunk_reader_c chunk;
    while (NextChunkOf(*this, chunk, 4))
    {
        switch (chunk.GetId())
        {
        case kSurfaceNames:
            ReadSurfaceNames(chunk, lists, _renderer);
            break;
        case kPoints:
            // A later point chunk stands in for an earlier one.
            points.points.clear();
            lwo2_reader_c::ReadPoints(chunk, points);
            break;
        case kPolygons:
            ReadPolygons(chunk, lists);
            break;
        case kSurface:
            ReadSurfaceChunk(chunk, lists);
            break;
        default:
            break;
        }
    }

    if (points.points.empty())
        Fail("List of points not found!");
    if (polygons.polygons.empty())
        Fail("List of polygons not found!");
    // Checked after the walk because a point chunk may follow the polygons or replace the points
    // they were read against. Indices count from zero: with 8 points, 7 is the last valid one and
    // 8 throws. The normals are computed from these indices, so this has to come first.
    for (const lwo_polygon_c& polygon : polygons.polygons)
        for (std::uint32_t k = 0; k < polygon.cornerCount; ++k)
            if (polygon.indices[k] >= points.points.size())
                Fail("Point does not exist!");
    ComputeNormals(points, polygons);
    // Keep this last: it is the step that changes the object, so a fault found earlier leaves the
    // object as it was.
    AddBaseMesh(_object, _object.GetName().c_str(), lists, 0, _renderer);
}

void lwob_reader_c::ReadSurfaceNames(chunk_reader_c& _chunk, lwo2_lists_c& _lists, renderer_c* _renderer)
{
    // Names follow one another until the chunk is used up, and their order gives the numbers that
    // polygons use. A second name chunk adds to the list, so numbering goes on from the first.
    while (_chunk.GetRemaining() > 0)
    {
        const string_c name = TakeS0(_chunk);
        // Each surface has its own allocation, so the pointers that polygons keep stay valid when
        // this vector grows.
        _lists.surfaces.push_back(std::make_unique<lwo_surface_c>(name.c_str(), _renderer));
        // Stored as a cosine, about 0.0087 for the default angle. A surface without a chunk of its
        // own keeps this value.
        _lists.surfaces.back()->smoothingCosine = std::cos(default_smoothing_angle);
    }
}

void lwob_reader_c::ReadPolygons(chunk_reader_c& _chunk, lwo2_lists_c& _lists)
{
    // The first pass checks every polygon's size and framing, so that the second takes nothing
    // that is not there.
    std::size_t total = 0;
    while (_chunk.GetRemaining() > 0)
    {
        const std::uint16_t count = TakeU2(_chunk);
        // The upper limit also protects the second pass, which writes count entries into an array
        // of max_corners.
        if (count < 1 || count > lwo_polygon_c::max_corners)
            Fail("Polygons not supported!");
        // What follows the count is two bytes per corner and two for the surface number: 8 bytes
        // for a triangle, 4 for a single point.
        _chunk.Take(count * 2u + 2u);
        ++total;
    }
    _chunk.Rewind();

    // A later polygon chunk stands in for an earlier one, and so do the surfaces' counts.
    std::vector<lwo_polygon_c>& polygons = _lists.polygonLists.front()->polygons;
    polygons.clear();
    polygons.reserve(total);
    // The surfaces themselves stay, with the values already read for them; only the counts start
    // again, as the loop below counts the new polygons.
    for (const auto& surface : _lists.surfaces)
        surface->pointCount = surface->lineCount = surface->triangleCount = 0;

    while (_chunk.GetRemaining() > 0)
    {
        const std::uint16_t count = TakeU2(_chunk);
        // Corners beyond count stay 0, so a line between points 5 and 9 is stored as 5, 9, 0.
        // Readers of a polygon must stop at its cornerCount.
        std::uint32_t indices[lwo_polygon_c::max_corners] = {0, 0, 0};
        for (std::uint16_t k = 0; k < count; ++k)
            indices[k] = TakeU2(_chunk);
        // Read as signed because a negative number marks a polygon with detail polygons. Zero is
        // refused too, which keeps the subtraction below from wrapping: number 1 is the surface at
        // index 0, and with two surfaces 3 is already too large.
        const std::int16_t number = TakeI2(_chunk);
        if (number <= 0)
            Fail("Detail polygons not supported!");
        if (static_cast<std::size_t>(number) > _lists.surfaces.size())
            Fail("Material does not exist!");
        lwo_surface_c& surface = *_lists.surfaces[static_cast<std::size_t>(number) - 1];
        polygons.emplace_back(count, indices);
        polygons.back().surface = &surface;
        // The conditional yields the counter itself, not a copy, so the increment lands in the
        // surface. The first pass limited count to 1 to 3, so the last branch means triangles.
        ++(count == 1 ? surface.pointCount : count == 2 ? surface.lineCount : surface.triangleCount);
    }
}

void lwob_reader_c::ReadSurfaceChunk(chunk_reader_c& _chunk, lwo2_lists_c& _lists)
{
    // Taking the name leaves the cursor on the first sub-chunk, where ReadTexture starts. If two
    // surfaces share a name, the first one receives the values.
    const string_c name = TakeS0(_chunk);
    lwo_surface_c* surface = nullptr;
    for (const auto& candidate : _lists.surfaces)
        if (candidate->name == name)
        {
            surface = candidate.get();
            break;
        }
    if (!surface)
        Fail("Material does not exist!");
    // Surfaces that no polygon uses are never built.
    if (!HasPolygons(*surface))
        return;

    // ReadTexture changes the angle only if the surface gives one, so the default must be in place
    // before the call. The cosine is taken afterwards, from the final angle.
    float angle = default_smoothing_angle;
    if (const char* fault =
            ReadTexture(_chunk, *surface->material, surface->layers, surface->texCoordSetCount, angle))
        Fail(fault);
    surface->smoothingCosine = std::cos(angle);
}

// ---- Surfaces ------------------------------------------------------------------------------------

void lwob_reader_c::ReadSurface(material_c& _material, texture_layer_def_c (&_layers)[max_layers],
                                std::uint32_t& _count, float& _smoothing_angle)
{
    Rewind();
    Take(4); // the form type
    // Kept apart because the parameter is overwritten after each surface; without the copy, a
    // surface that gives no angle would inherit the previous one's.
    const float start_angle = _smoothing_angle;
    chunk_reader_c chunk;
    while (NextChunkOf(*this, chunk, 4))
    {
        // If no surface chunk turns up, the material, the count and the angle all stay as the
        // caller passed them.
        if (chunk.GetId() != kSurface)
            continue;
        _material.SetName(TakeS0(chunk).c_str());
        float angle = start_angle;
        if (const char* fault = ReadTexture(chunk, _material, _layers, _count, angle))
            Fail(fault);
        // Stored only after success, so a fault leaves the caller's angle at the last good
        // surface's, though the material and _count may already have changed.
        _smoothing_angle = angle;
    }
}

// The walk only gathers values and names. Maps are made after it, because sub-chunks come in no
// fixed order and a later one may replace an image name or the reflection mode.
const char* lwob_reader_c::ReadTexture(chunk_reader_c& _chunk, material_c& _material,
                                       texture_layer_def_c* _layers, std::uint32_t& _count,
                                       float& _smoothing_angle)
{
    surface_values_c values(_material);
    // The walk below only turns these three flags on, never off, so their starting state has to be
    // settled first.
    StartSurface(_material, MATERIAL_TWO_SIDED | MATERIAL_SMOOTH | MATERIAL_NOT_OPAQUE);
    _count = 0;

    bool highlights = false;
    std::uint16_t reflection_mode = kReflectImageAndRays;
    string_c reflection_image;
    lwob_texture_c color;
    lwob_texture_c bump;
    // The texture that the following texture sub-chunks describe. While it is null, before any
    // texture or after one of an unmapped channel, they are ignored.
    lwob_texture_c* current = nullptr;

    chunk_reader_c sub;
    while (NextChunkOf(_chunk, sub, 2))
    {
        const std::uint32_t id = sub.GetId();
        switch (id)
        {
        case kColor:
        {
            // Four bytes are taken and three used. A component of 255 becomes 1.0 and 51 becomes
            // 0.2.
            const std::uint8_t* rgb = sub.Take(4);
            values.color = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
            break;
        }
        case kFlags:
        {
            // Each bit acts alone: 260 is 256 + 4, so it sets two-sided and smoothing. A clear bit
            // undoes nothing, and values given by later sub-chunks override those set here.
            const std::uint16_t flags = TakeU2(sub);
            if (flags & kFlagLuminous)
                values.luminosity = 1.0f;
            if (flags & kFlagSmoothing)
            {
                _material.SetFlags(MATERIAL_SMOOTH, true);
                _smoothing_angle = kFlaggedSmoothingAngle;
            }
            if (flags & kFlagColorHighlights)
                highlights = true;
            if (flags & kFlagDoubleSided)
                _material.SetFlags(MATERIAL_TWO_SIDED, true);
            if (flags & kFlagAdditive)
                _material.SetFlags(MATERIAL_NOT_OPAQUE, true);
            break;
        }
        case kLuminosity:
            values.luminosity = TakeFraction(sub);
            break;
        case kLuminosityValue:
            values.luminosity = TakeF4(sub);
            break;
        case kDiffuse:
            values.diffuse = TakeFraction(sub);
            break;
        case kDiffuseValue:
            values.diffuse = TakeF4(sub);
            break;
        case kSpecularity:
            values.specularity = TakeFraction(sub);
            break;
        case kSpecularityValue:
            values.specularity = TakeF4(sub);
            break;
        case kReflection:
            values.reflection = TakeFraction(sub);
            break;
        case kReflectionValue:
            values.reflection = TakeF4(sub);
            break;
        case kTransparency:
            values.transparency = TakeFraction(sub);
            break;
        case kTransparencyValue:
            values.transparency = TakeF4(sub);
            break;
        case kGlossiness:
            // Taken as a whole number, not as a fraction: a raw 64 stays 64.0.
            values.specularPower = static_cast<float>(TakeI2(sub));
            break;
        case kSmoothingAngle:
            _smoothing_angle = TakeF4(sub);
            break;
        case kReflectionMode:
            reflection_mode = TakeU2(sub);
            break;
        case kReflectionImage:
            TakeOptionalName(sub, reflection_image, true);
            break;
        case kColorTexture:
        case kBumpTexture:
        {
            // A second texture of the same channel goes on filling the same record, so whatever it
            // leaves out keeps the first one's value.
            current = id == kColorTexture ? &color : &bump;
            const std::uint32_t projection = MapTypeProjection(TakeS0(sub));
            if (projection == texture_projection_none)
                return "Unsupported map type!";
            current->layer.projection = projection;
            break;
        }
        case kLuminosityTexture:
        case kDiffuseTexture:
        case kSpecularityTexture:
        case kReflectionTexture:
        case kTransparencyTexture:
            // Textures of channels that the engine has no map for: their sub-chunks are passed over.
            current = nullptr;
            break;
        case kTextureImage:
            if (current)
                TakeOptionalName(sub, current->image, true);
            break;
        case kTextureReference:
            if (current)
                TakeOptionalName(sub, current->referenceObject, false);
            break;
        case kTextureFlags:
        {
            if (!current)
                break;
            const std::uint16_t flags = TakeU2(sub);
            // One axis is required: 33 is X with pixel blending, 6 is Y, and 32 alone is a fault.
            // Textures being passed over never get this far, so their axis is not checked.
            if (flags & kTextureAxisX)
                current->layer.axis = texture_axis_x;
            else if (flags & kTextureAxisY)
                current->layer.axis = texture_axis_y;
            else if (flags & kTextureAxisZ)
                current->layer.axis = texture_axis_z;
            else
                return "Invalid axis!";
            current->pixelBlending = (flags & kTexturePixelBlending) != 0;
            break;
        }
        case kTextureCenter:
            if (current)
                current->layer.center = TakeVec12(sub);
            break;
        case kTextureSize:
            if (current)
                current->layer.size = TakeVec12(sub);
            break;
        case kTextureHeightWrap:
            if (current)
                current->layer.heightWrap = TakeF4(sub);
            break;
        case kTextureWidthWrap:
            if (current)
                current->layer.widthWrap = TakeF4(sub);
            break;
        case kTextureAmplitude:
            // The comparison also fails when current is null, so an amplitude counts only inside a
            // bump texture.
            if (current == &bump)
                values.bump = TakeF4(sub);
            break;
        default:
            break;
        }
    }

    // Left until the walk is over so that a colour that comes after the flags is still the one
    // used.
    if (highlights)
        values.specularColor = values.color;
    // Maps live in the renderer's texture cache; without a renderer there are none.
    if (!_material.GetRenderer())
        return nullptr;

    // The images are opened by their bare names in the object's folder; a name that ends in a
    // separator names no image.
    const string_c color_image = StripPath(color.image.c_str());
    if (!color_image.IsEmpty())
    {
        _material.SetColorMap(0, color_image.c_str(), true, false);
        map_c* map = _material.GetColorMap(0);
        map->SetTexCoordSet(0);
        map->SetFiltering(color.pixelBlending);
        // A layer's index must equal its map's texture coordinate set. _count is 0 up to here,
        // which matches the set 0 given above.
        _layers[_count++] = color.layer;
    }
    const string_c reflection = StripPath(reflection_image.c_str());
    // A reflection map takes no entry in _layers, so it does not shift the coordinate set of the
    // bump map.
    if (!reflection.IsEmpty() &&
        (reflection_mode == kReflectImage || reflection_mode == kReflectImageAndRays))
        _material.SetReflectionMap(reflection.c_str(), false);
    const string_c bump_image = StripPath(bump.image.c_str());
    if (!bump_image.IsEmpty())
    {
        _material.SetBumpMap(bump_image.c_str(), true);
        map_c* map = _material.GetBumpMap();
        // The set is the index of the layer stored just below, so it must be read before the
        // increment: 1 after a colour map, 0 without one.
        map->SetTexCoordSet(_count);
        map->SetFiltering(bump.pixelBlending);
        _layers[_count++] = bump.layer;
    }
    return nullptr;
}
