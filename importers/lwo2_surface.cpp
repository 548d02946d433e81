// Surfaces, image blocks, clips and envelopes of LWO2 objects.
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/file.h"
#include "base/script.h"
#include "engine/texture_map.h"
#include "importers/importer_common.h"
#include "importers/lwo2_reader.h"

namespace
{

// ReadSurface compares these tags with sub-chunk ids. kColor and kBump serve a second time there,
// as the channel a texture block applies to.
constexpr std::uint32_t kColor = MakeTag("COLR");
constexpr std::uint32_t kDiffuse = MakeTag("DIFF");
constexpr std::uint32_t kLuminosity = MakeTag("LUMI");
constexpr std::uint32_t kTransparency = MakeTag("TRAN");
constexpr std::uint32_t kSpecularity = MakeTag("SPEC");
constexpr std::uint32_t kReflection = MakeTag("REFL");
constexpr std::uint32_t kBump = MakeTag("BUMP");
constexpr std::uint32_t kGlossiness = MakeTag("GLOS");
constexpr std::uint32_t kSmoothingAngle = MakeTag("SMAN");
constexpr std::uint32_t kSidedness = MakeTag("SIDE");
constexpr std::uint32_t kAdditive = MakeTag("ADTR");
constexpr std::uint32_t kGlow = MakeTag("GLOW");
constexpr std::uint32_t kGlowValue = MakeTag("GVAL");
constexpr std::uint32_t kHighlights = MakeTag("CLRH");
constexpr std::uint32_t kVertexColor = MakeTag("VCOL");
constexpr std::uint32_t kReflectionImage = MakeTag("RIMG");
constexpr std::uint32_t kReflectionOptions = MakeTag("RFOP");
constexpr std::uint32_t kComment = MakeTag("CMNT");
constexpr std::uint32_t kBlock = MakeTag("BLOK");
// These two are not chunk ids but vertex color map types, read from inside a kVertexColor
// sub-chunk. Tags are four characters long, hence the trailing space.
constexpr std::uint32_t kRgb = MakeTag("RGB ");
constexpr std::uint32_t kRgba = MakeTag("RGBA");

// Tags of a texture block. ReadImageMap expects kImageMap as the id of the block's header;
// kChannel, kEnable and kOpacity come inside that header, kCenter to kReferenceObject inside
// kTextureMap, and the others directly in the block.
constexpr std::uint32_t kImageMap = MakeTag("IMAP");
constexpr std::uint32_t kChannel = MakeTag("CHAN");
constexpr std::uint32_t kEnable = MakeTag("ENAB");
constexpr std::uint32_t kOpacity = MakeTag("OPAC");
constexpr std::uint32_t kTextureMap = MakeTag("TMAP");
constexpr std::uint32_t kCenter = MakeTag("CNTR");
constexpr std::uint32_t kRotation = MakeTag("ROTA");
constexpr std::uint32_t kSize = MakeTag("SIZE");
constexpr std::uint32_t kReferenceObject = MakeTag("OREF");
constexpr std::uint32_t kProjection = MakeTag("PROJ");
constexpr std::uint32_t kAxis = MakeTag("AXIS");
constexpr std::uint32_t kImage = MakeTag("IMAG");
constexpr std::uint32_t kWrap = MakeTag("WRAP");
constexpr std::uint32_t kWrapWidth = MakeTag("WRPW");
constexpr std::uint32_t kWrapHeight = MakeTag("WRPH");
constexpr std::uint32_t kUvMap = MakeTag("VMAP");
constexpr std::uint32_t kAntialiasing = MakeTag("AAST");
constexpr std::uint32_t kPixelBlending = MakeTag("PIXB");
constexpr std::uint32_t kAmplitude = MakeTag("TAMP");

// Sub-chunks of a clip, read by ReadClip.
constexpr std::uint32_t kStill = MakeTag("STIL");
constexpr std::uint32_t kSequence = MakeTag("ISEQ");
constexpr std::uint32_t kCrossReference = MakeTag("XREF");
constexpr std::uint32_t kTime = MakeTag("TIME");

// Sub-chunks of an envelope are kPre, kPost, kKey and kSpan; the tags from kTcb on are
// interpolation types that a kSpan names in its data.
constexpr std::uint32_t kPre = MakeTag("PRE ");
constexpr std::uint32_t kPost = MakeTag("POST");
constexpr std::uint32_t kKey = MakeTag("KEY ");
constexpr std::uint32_t kSpan = MakeTag("SPAN");
constexpr std::uint32_t kTcb = MakeTag("TCB ");
constexpr std::uint32_t kHermite = MakeTag("HERM");
constexpr std::uint32_t kBezier = MakeTag("BEZI");
constexpr std::uint32_t kBezier2 = MakeTag("BEZ2");
constexpr std::uint32_t kLinear = MakeTag("LINE");
constexpr std::uint32_t kStep = MakeTag("STEP");

constexpr float kDefaultColor = 0.784314f;

// Drives _count floats from _members on by the envelopes _index, _index + 1, ...; index 0 and
// indices that no envelope read so far has drive nothing.
void AttachEnvelopes(material_c& _material, const std::vector<lwo_envelope_c>& _envelopes,
                     std::uint32_t _index, float* const* _members, std::uint32_t _count)
{
    // Files write index 0 for a value without an envelope, so it must not match an envelope that
    // happens to carry that index.
    if (_index == 0)
        return;
    // The sum is taken in 64 bits so that an index near the top of the 32-bit range cannot wrap
    // round to a small one. With _index 5 and _count 3, envelopes 5, 6 and 7 drive members 0, 1
    // and 2; a missing 6 leaves only member 1 undriven.
    for (std::uint32_t i = 0; i < _count; ++i)
        for (const lwo_envelope_c& envelope : _envelopes)
            if (envelope.index == std::uint64_t(_index) + i)
            {
                // When several envelopes share an index, the first one read wins.
                _material.AddEnvelope(envelope.envelope, _members[i]);
                break;
            }
}

// A value and its envelope index; a value whose envelope cannot be followed warns with _ignored.
float TakeValue(chunk_reader_c& _chunk, const char* _ignored, const char*& _warning)
{
    const float value = TakeF4(_chunk);
    // The index has to be consumed even though it is not followed, because callers such as
    // kVertexColor read further fields after it. _warning is left alone when the index is 0, so an
    // earlier warning survives.
    if (TakeVx(_chunk) != 0)
        _warning = _ignored;
    return value;
}

// Returns a pointer into _clips, valid until the vector changes, or null when nothing matches. The
// first of several clips with the same index wins.
const lwo_clip_c* FindClip(const std::vector<lwo_clip_c>& _clips, std::uint32_t _index)
{
    // Index 0 stands for "no clip", even if a clip in the file carries it.
    if (_index == 0)
        return nullptr;
    for (const lwo_clip_c& clip : _clips)
        if (clip.index == _index)
            return &clip;
    return nullptr;
}

// The clip whose image a block shows: the clip of that index, or, for a cross-reference, the
// image of the clip it names with this clip's own times. A chain of references that comes back
// on itself leads nowhere.
bool ResolveClip(const std::vector<lwo_clip_c>& _clips, std::uint32_t _index, lwo_clip_c& _out)
{
    // This clip stays the source of the times, while the pointer that follows moves along the
    // references to the clip that holds the image.
    const lwo_clip_c* clip = FindClip(_clips, _index);
    if (!clip)
        return false;
    const lwo_clip_c* image = clip;
    // Without a loop, a chain can take at most one step fewer than there are clips, so reaching
    // the clip count proves a cycle. With two clips that refer to each other, steps 0 and 1 go
    // there and back, and step 2 gives up.
    for (std::size_t steps = 0; image->reference != 0; ++steps)
    {
        if (steps >= _clips.size())
            return false;
        image = FindClip(_clips, image->reference);
        if (!image)
            return false;
    }
    // _out is written only once the chain has been resolved, so a false return leaves it as it
    // was. The copy brings along the names, frame range, digits, offset and flags of the image's
    // clip.
    _out = *image;
    // The image is opened by its bare name in the object's folder; a name that ends in a
    // separator names no image.
    _out.still = StripPath(_out.still.c_str());
    // These fields go back to the referring clip, so two references to one image sequence can play
    // different parts of it at different rates.
    _out.index = clip->index;
    _out.startTime = clip->startTime;
    _out.duration = clip->duration;
    _out.frameRate = clip->frameRate;
    return true;
}

// A frame bound: trunc(_time x _rate + 0.5), or _fallback when that does not fit in 32 bits.
std::int64_t FrameBound(double _time, double _rate, std::int64_t _fallback)
{
    // Adding 0.5 before truncation rounds non-negative frames to the nearest: 0.99 s at 25 frames
    // per second gives 24.75 + 0.5 = 25.25, so frame 25.
    const double frame = _time * _rate + 0.5;
    // The comparisons are negated so that NaN, for which both are false, also takes the fallback.
    // Converting a value outside the target's range to an integer would be undefined behavior, so
    // the test must come before the cast.
    if (!(frame >= double(std::numeric_limits<std::int32_t>::min())) ||
        !(frame <= double(std::numeric_limits<std::int32_t>::max())))
        return _fallback;
    return static_cast<std::int64_t>(frame);
}

// The file names of the frames of an image sequence, each without its directory.
// A clip's 16-bit frame fields can name 65,536 frames, each a texture to look up; a few bytes of
// file must not cost seconds of loading, so a sequence keeps at most this many frames.
constexpr std::int64_t kMaxSequenceFrames = 1024;

// Intersects the clip's frame range with the frames its times cover, then formats one name per
// frame. A range of 1 to 100 with start time 0, duration 2 and rate 24 gives first = max(1, 0) = 1
// and last = min(100, 48 - 1) = 47, so 47 names.
std::vector<string_c> SequenceFrames(const lwo_clip_c& _clip, const char*& _warning)
{
    const std::int64_t first =
        std::max<std::int64_t>(_clip.start, FrameBound(_clip.startTime, _clip.frameRate, _clip.start));
    // The end time is exclusive, hence the -1. The fallback is end + 1 so that the same
    // subtraction brings it back to the clip's own end when the time is unusable.
    std::int64_t last =
        std::min<std::int64_t>(_clip.end, FrameBound(double(_clip.startTime) + _clip.duration,
                                                     _clip.frameRate, std::int64_t(_clip.end) + 1) -
                                              1);
    std::vector<string_c> frames;
    // Both bounds are inclusive, so the count is last - first + 1: frames 0 to 1023 pass
    // unchanged, while 0 to 1024 are cut back to 1023 with a warning.
    if (last - first >= kMaxSequenceFrames)
    {
        _warning = "Image sequence too long!";
        last = first + kMaxSequenceFrames - 1;
    }
    // The frame number is padded with zeros to the clip's digit count: prefix "img", 3 digits,
    // frame 7 and suffix ".png" give "img007.png". When last is below first the loop does not run
    // and the list is empty.
    for (std::int64_t n = first; n <= last; ++n)
        frames.push_back(StripPath(string_c::Format("%s%0*d%s", _clip.prefix.c_str(), int(_clip.digits),
                                                    int(n), _clip.suffix.c_str())
                                       .c_str()));
    return frames;
}

// Gives a map made for a texture layer the coordinate set and the block's switches.
void SetUpLayerMap(map_c* _map, const lwo_block_c& _block, std::uint32_t _set)
{
    // Callers pass the result of a map getter directly, so a null map is accepted here and nothing
    // is set.
    if (!_map)
        return;
    _map->SetTexCoordSet(_set);
    _map->SetBlendMode(_block.blendMode);
    _map->SetFiltering(_block.antialiasing);
    _map->SetWrap(!_block.noWrap);
}

// Records the layer of a map made for it in the surface's next slot.
void AddSurfaceLayer(lwo_surface_c& _surface, const lwo_block_c& _block)
{
    // The count before the increment is both the slot filled here and the set number the caller
    // has just given to SetUpLayerMap. Calling the two in the other order would point the map at
    // the next layer's coordinates.
    const std::uint32_t slot = _surface.texCoordSetCount;
    _surface.layers[slot] = _block.layer;
    // A UV map name is kept only when the block has no projection of its own; with any projection
    // the name is stored empty, even if the block gave one.
    _surface.uvMapNames[slot] =
        _block.layer.projection == texture_projection_none ? _block.uvMap : string_c();
    ++_surface.texCoordSetCount;
}

} // namespace

// Puts a material into the state that the sub-chunks of a surface then modify: default values, no
// maps, and the flags in _cleared_flags off. Flags outside that mask keep their setting.
void StartSurface(material_c& _material, std::uint32_t _cleared_flags)
{
    surface_values_c values(_material);
    values.color = {kDefaultColor, kDefaultColor, kDefaultColor};
    values.luminosity = 0.0f;
    values.diffuse = 1.0f;
    values.specularColor = {1.0f, 1.0f, 1.0f};
    values.specularPower = 64.0f;
    values.specularity = 0.0f;
    values.transparency = 0.0f;
    values.reflection = 0.0f;
    values.bump = 1.0f;
    _material.SetFlags(_cleared_flags, false);
    _material.SetColorMap(0, nullptr, false, false);
    _material.SetColorMap(1, nullptr, false, false);
    _material.SetReflectionMap(nullptr, false);
    _material.SetBumpMap(nullptr, false);
}

lwo_block_c::lwo_block_c()
{
    // A block's own projection starts planar.
    layer.projection = texture_projection_planar;
}

const char* lwo2_reader_c::ReadSurface(chunk_reader_c& _chunk, lwo2_lists_c& _lists)
{
    // The name is the link to the surfaces already in _lists, whose counts must be filled in
    // before this runs; a chunk with an unknown name is skipped without a warning.
    const string_c name = TakeS0(_chunk);
    lwo_surface_c* surface = nullptr;
    for (const auto& candidate : _lists.surfaces)
        if (candidate->name == name)
        {
            surface = candidate.get();
            break;
        }
    // Surfaces that no polygon of the layer being read uses are never built.
    if (!surface || (surface->pointCount == 0 && surface->lineCount == 0 && surface->triangleCount == 0))
        return nullptr;

    // Only one warning is returned, so a later one replaces an earlier one, and none of them stops
    // the reading.
    const char* warning = nullptr;
    // The second name has to be read in any case, since the sub-chunks begin right after it.
    if (!TakeS0(_chunk).IsEmpty())
        warning = "Source surface ignored!";

    material_c& material = *surface->material;
    surface_values_c values(material);
    // Because these flags start cleared, the cases below only ever turn them on, and a sub-chunk
    // that is absent or below its threshold leaves its flag off.
    StartSurface(material, MATERIAL_TWO_SIDED | MATERIAL_SMOOTH | MATERIAL_NOT_OPAQUE |
                               MATERIAL_VERTEX_COLORS | MATERIAL_RENDERER_64);

    const std::vector<lwo_envelope_c>& envelopes = _lists.envelopes;
    // Sub-chunks may come in any order, so whatever depends on more than one of them is collected
    // in these locals and applied after the loop.
    bool highlights = false;
    std::uint32_t reflection_clip = 0;
    std::uint32_t reflection_options = 0;
    lwo_block_c color_blocks[2];
    bool has_color_block[2] = {false, false};
    lwo_block_c bump_block;
    bool has_bump_block = false;

    chunk_reader_c sub;
    while (NextChunkOf(_chunk, sub, 2))
    {
        switch (sub.GetId())
        {
        case kColor:
        {
            values.color = TakeVec12(sub);
            // The color has three consecutive envelopes, one per component, starting at the index
            // that follows the value.
            float* members[] = {&material.color.x, &material.color.y, &material.color.z};
            AttachEnvelopes(material, envelopes, TakeVx(sub), members, 3);
            break;
        }
        case kDiffuse:
        case kLuminosity:
        case kTransparency:
        {
            // These three share one layout. The reference selects the target once, so that the
            // value read and the address given to the envelope belong to the same field.
            float& value = sub.GetId() == kDiffuse      ? values.diffuse
                           : sub.GetId() == kLuminosity ? values.luminosity
                                                        : values.transparency;
            value = TakeF4(sub);
            float* members[] = {&value};
            AttachEnvelopes(material, envelopes, TakeVx(sub), members, 1);
            break;
        }
        case kSpecularity:
            values.specularity = TakeValue(sub, "Specularity envelope ignored!", warning);
            break;
        case kReflection:
            values.reflection = TakeValue(sub, "Reflection envelope ignored!", warning);
            break;
        case kBump:
            values.bump = TakeValue(sub, "Bump envelope ignored!", warning);
            break;
        case kGlossiness:
        {
            const float glossiness = TakeValue(sub, "Glossiness envelope ignored!", warning);
            // The exponent grows with glossiness in powers of two: 0 gives 4, 0.4 gives 2^6 = 64,
            // the same as the default in StartSurface, and 1 gives 2^12 = 4096.
            values.specularPower = std::pow(2.0f, 10.0f * glossiness + 2.0f);
            break;
        }
        case kSmoothingAngle:
        {
            const float angle = TakeF4(sub);
            // An angle of 0 leaves the surface unsmoothed. The cosine is stored in place of the
            // angle, for example 0.5 for an angle of pi/3 radians.
            if (angle > 0.0f)
            {
                material.SetFlags(MATERIAL_SMOOTH, true);
                surface->smoothingCosine = std::cos(angle);
            }
            break;
        }
        case kSidedness:
            // Only the value 3 makes a surface two-sided; any other leaves the flag cleared.
            if (TakeU2(sub) == 3)
                material.SetFlags(MATERIAL_TWO_SIDED, true);
            break;
        case kAdditive:
            // The file gives an amount but the material only has a switch, so 0.5 and above counts
            // as on. Glow, color highlights and vertex coloring use the same threshold.
            if (TakeValue(sub, "Additive transparency envelope ignored!", warning) >= 0.5f)
                material.SetFlags(MATERIAL_NOT_OPAQUE, true);
            break;
        case kGlow:
            // Once the type has been passed over, the rest has the layout of kGlowValue, so the
            // case can fall through.
            TakeU2(sub); // the glow type
            [[fallthrough]];
        case kGlowValue:
            if (TakeValue(sub, "Glow intensity envelope ignored!", warning) >= 0.5f)
                material.SetFlags(MATERIAL_RENDERER_64, true);
            break;
        case kHighlights:
            if (TakeValue(sub, "Color highlights envelope ignored!", warning) >= 0.5f)
                highlights = true;
            break;
        case kVertexColor:
        {
            // The fields are taken in file order before the intensity is tested. The map name is
            // kept only for the two known types.
            const float intensity = TakeValue(sub, "Vertex coloring envelope ignored!", warning);
            const std::uint32_t type = TakeId(sub);
            const string_c map = TakeS0(sub);
            if (intensity >= 0.5f)
            {
                material.SetFlags(MATERIAL_VERTEX_COLORS, true);
                if (type == kRgb || type == kRgba)
                    surface->vertexColorMap = map;
                else
                    warning = "Unsupported vertex color map type!";
            }
            break;
        }
        case kReflectionImage:
            reflection_clip = TakeVx(sub);
            break;
        case kReflectionOptions:
            reflection_options = TakeU2(sub);
            break;
        case kComment:
        {
            const string_c comment = TakeS0(sub);
            try
            {
                material.ReadParameters(script_record_c(comment.c_str()));
            }
            catch (const command_error_c&)
            {
                // A comment is free text: a keyword without its value is only worth a warning.
                warning = "Parameter not found!";
            }
            break;
        }
        case kBlock:
        {
            lwo_block_c block;
            bool taken = false;
            // A block can produce a warning and still not be taken, so the warning is stored
            // before that is checked.
            if (const char* block_warning = ReadImageMap(sub, block, taken))
                warning = block_warning;
            if (!taken)
                break;
            if (block.channel == kBump)
            {
                // One bump map is supported, and the first usable block gets it; later ones are
                // passed over silently.
                if (!has_bump_block)
                {
                    bump_block = block;
                    has_bump_block = true;
                }
            }
            else if (block.channel == kColor)
            {
                // The first color block becomes the base whatever its blend mode. The second slot
                // needs a block with a non-zero mode, so of three blocks with modes 0, 0 and 1 the
                // first and the third are used.
                if (!has_color_block[0])
                {
                    color_blocks[0] = block;
                    has_color_block[0] = true;
                }
                else if (!has_color_block[1] && block.blendMode != 0)
                {
                    color_blocks[1] = block;
                    has_color_block[1] = true;
                }
            }
            break;
        }
        default:
            break;
        }
    }

    // Done after the loop because the color may follow the highlights switch in the file.
    if (highlights)
        values.specularColor = values.color;

    // The amplitude scales the surface's own bump value, so 0.5 with an amplitude of 2 gives 1.
    // This precedes the renderer test so that the value is the same with and without a renderer.
    if (has_bump_block)
        values.bump *= bump_block.amplitude;
    // Maps live in the renderer's texture cache; without a renderer there are none.
    if (!material.GetRenderer())
        return warning;

    lwo_clip_c clip;
    if (has_color_block[0] && ResolveClip(_lists.clips, color_blocks[0].clipIndex, clip))
    {
        // A still image takes precedence over a sequence. A sequence is recognized by a prefix or
        // a suffix, since either alone can make up its file names.
        if (!clip.still.IsEmpty())
            material.SetColorMap(0, clip.still.c_str(), true, false);
        else if (!clip.prefix.IsEmpty() || !clip.suffix.IsEmpty())
            material.SetColorMapList(0, SequenceFrames(clip, warning), clip.offset, clip.frameRate,
                                     (clip.flags & 1) != 0, false, true, false);
        // Without a map no coordinate set is used up, so the next layer takes slot 0 instead.
        if (material.GetColorMap(0))
        {
            SetUpLayerMap(material.GetColorMap(0), color_blocks[0], surface->texCoordSetCount);
            AddSurfaceLayer(*surface, color_blocks[0]);
        }
    }
    // The second layer accepts still images only; a clip that resolves to a sequence is passed
    // over here, as it is for the reflection and bump maps.
    if (has_color_block[1] && ResolveClip(_lists.clips, color_blocks[1].clipIndex, clip) &&
        !clip.still.IsEmpty())
    {
        material.SetColorMap(1, clip.still.c_str(), true, false);
        SetUpLayerMap(material.GetColorMap(1), color_blocks[1], surface->texCoordSetCount);
        AddSurfaceLayer(*surface, color_blocks[1]);
    }
    // The reflection image counts only with option 2 or 3, so a surface without that sub-chunk
    // gets no reflection map. The map takes no layer and no coordinate set.
    if ((reflection_options == 2 || reflection_options == 3) &&
        ResolveClip(_lists.clips, reflection_clip, clip) && !clip.still.IsEmpty())
        material.SetReflectionMap(clip.still.c_str(), false);
    // Bump comes last, so its set number follows those of the color layers: 0 with none, 1 with
    // one, 2 with both.
    if (has_bump_block && ResolveClip(_lists.clips, bump_block.clipIndex, clip) && !clip.still.IsEmpty())
    {
        material.SetBumpMap(clip.still.c_str(), true);
        SetUpLayerMap(material.GetBumpMap(), bump_block, surface->texCoordSetCount);
        AddSurfaceLayer(*surface, bump_block);
    }
    return warning;
}

const char* lwo2_reader_c::ReadImageMap(chunk_reader_c& _chunk, lwo_block_c& _block, bool& _taken)
{
    // Cleared first so that each early return below reports the block as not taken.
    _taken = false;
    const char* warning = nullptr;
    chunk_reader_c header;
    if (!NextChunkOf(_chunk, header, 2))
        return nullptr;
    // Read only to get past it to the header's sub-chunks; blocks are used in file order.
    TakeS0(header); // the ordinal
    bool enabled = true;
    chunk_reader_c sub;
    while (NextChunkOf(header, sub, 2))
    {
        switch (sub.GetId())
        {
        case kChannel:
            _block.channel = TakeId(sub);
            break;
        case kEnable:
            enabled = TakeU2(sub) != 0;
            break;
        case kOpacity:
        {
            const std::uint16_t type = TakeU2(sub);
            // Opacity type 3 becomes blend mode 1 and type 7 becomes 3; other types fall back to
            // 0, which keeps the block out of the second color slot in ReadSurface.
            _block.blendMode = type == 3 ? 1 : type == 7 ? 3 : 0;
            break;
        }
        default:
            break;
        }
    }
    // The header is read to its end before this test, as the enable switch may stand anywhere in
    // it. Disabled blocks and other block kinds are dropped without a warning.
    if (header.GetId() != kImageMap || !enabled)
        return nullptr;

    // Continues in the block itself, after the header, reusing the same sub-chunk reader.
    while (NextChunkOf(_chunk, sub, 2))
    {
        switch (sub.GetId())
        {
        case kTextureMap:
        {
            chunk_reader_c placement;
            while (NextChunkOf(sub, placement, 2))
            {
                const std::uint32_t id = placement.GetId();
                if (id == kCenter)
                    _block.layer.center = TakeVec12(placement);
                else if (id == kRotation)
                    _block.layer.rotation = TakeVec12(placement);
                else if (id == kSize)
                    _block.layer.size = TakeVec12(placement);
                else if (id == kReferenceObject)
                {
                    // "(none)" is the file's way of saying that there is no reference object, so
                    // it must not be stored as a name.
                    const string_c object = TakeS0(placement);
                    if (object != "(none)")
                        _block.referenceObject = object;
                }
            }
            break;
        }
        case kProjection:
        {
            const std::uint16_t projection = TakeU2(sub);
            // File values 0 to 3 map to 1 to 4, and 5 selects the UV map. Any other value, such as
            // 4, warns and keeps the projection set before, planar by default.
            if (projection <= 3)
                _block.layer.projection = projection + 1u;
            else if (projection == 5)
                _block.layer.projection = texture_projection_none;
            else
                warning = "Unsupported projection mode!";
            break;
        }
        case kAxis:
        {
            const std::uint16_t axis = TakeU2(sub);
            // An axis above 2 is reported and the previous one kept.
            if (axis <= 2)
                _block.layer.axis = axis;
            else
                warning = "Invalid axis!";
            break;
        }
        case kImage:
            _block.clipIndex = TakeVx(sub);
            break;
        case kWrap:
        {
            const std::uint16_t width = TakeU2(sub);
            const std::uint16_t height = TakeU2(sub);
            // The map has a single wrap switch for both directions, so wrapping is turned off only
            // if width and height both have mode 0 or 3. Modes 0 and 1 together leave it on.
            _block.noWrap = (width == 0 || width == 3) && (height == 0 || height == 3);
            break;
        }
        case kWrapWidth:
            _block.layer.widthWrap = TakeF4(sub);
            break;
        case kWrapHeight:
            _block.layer.heightWrap = TakeF4(sub);
            break;
        case kUvMap:
            _block.uvMap = TakeS0(sub);
            break;
        case kAntialiasing:
        case kPixelBlending:
            // Either of the two sub-chunks can turn filtering on and neither turns it off, so
            // their order does not matter.
            if (TakeU2(sub) != 0)
                _block.antialiasing = true;
            break;
        case kAmplitude:
            _block.amplitude = TakeValue(sub, "Texture amplitude envelope ignored!", warning);
            break;
        default:
            break;
        }
    }
    // A block is usable only if it names a clip. Whether that clip exists is found out later, in
    // ResolveClip.
    _taken = _block.clipIndex != 0;
    return warning;
}

const char* lwo2_reader_c::ReadClip(chunk_reader_c& _chunk, std::vector<lwo_clip_c>& _clips)
{
    lwo_clip_c clip;
    clip.index = TakeU4(_chunk);
    chunk_reader_c sub;
    while (NextChunkOf(_chunk, sub, 2))
    {
        switch (sub.GetId())
        {
        case kStill:
            clip.still = TakeFileName(sub);
            break;
        case kSequence:
            // The fields have fixed positions, so the order of these reads is the file layout and
            // must not change. Start and end are signed.
            clip.digits = TakeU1(sub);
            clip.flags = TakeU1(sub);
            clip.offset = TakeI2(sub);
            TakeU2(sub); // reserved
            clip.start = TakeI2(sub);
            clip.end = TakeI2(sub);
            clip.prefix = TakeFileName(sub);
            clip.suffix = TakeS0(sub);
            break;
        case kCrossReference:
            clip.reference = TakeU4(sub);
            break;
        case kTime:
            clip.startTime = TakeF4(sub);
            clip.duration = TakeF4(sub);
            clip.frameRate = TakeF4(sub);
            break;
        default:
            break;
        }
    }
    // A clip with no name and no reference is not stored, so a block that refers to it fails in
    // ResolveClip and gets no map.
    if (clip.still.IsEmpty() && clip.prefix.IsEmpty() && clip.suffix.IsEmpty() && clip.reference == 0)
        return "Unsupported image definition!";
    _clips.push_back(clip);
    return nullptr;
}

// Builds one envelope from its key and span sub-chunks in file order; a span describes the key
// read just before it. The envelope is stored even if it has no keys or caused a warning.
const char* lwo2_reader_c::ReadEnvelope(chunk_reader_c& _chunk, std::vector<lwo_envelope_c>& _envelopes)
{
    const char* warning = nullptr;
    lwo_envelope_c envelope;
    envelope.index = TakeVx(_chunk);
    std::vector<envelope_key_c>& keys = envelope.envelope.keys;
    chunk_reader_c sub;
    while (NextChunkOf(_chunk, sub, 2))
    {
        switch (sub.GetId())
        {
        case kPre:
        case kPost:
        {
            std::uint32_t behavior = TakeU2(sub);
            // Behaviors beyond the last supported one are replaced by the constant one, so no
            // unknown number reaches the envelope.
            if (behavior > BEHAVIOR_LINEAR)
            {
                behavior = BEHAVIOR_CONSTANT;
                warning = "Unsupported behavior!";
            }
            (sub.GetId() == kPre ? envelope.envelope.pre_behavior : envelope.envelope.post_behavior) =
                behavior;
            break;
        }
        case kKey:
        {
            envelope_key_c key;
            key.time = TakeF4(sub);
            key.value = TakeF4(sub);
            keys.push_back(key);
            break;
        }
        case kSpan:
        {
            const std::uint32_t type = TakeId(sub);
            // A span ahead of the first key has nothing to describe, and calling back() on an
            // empty vector would be undefined.
            if (keys.empty())
            {
                warning = "Key not found!";
                break;
            }
            envelope_key_c& key = keys.back();
            // Parameters that the span leaves out read as 0.
            auto next = [&sub]() { return sub.GetRemaining() >= 4 ? TakeF4(sub) : 0.0f; };
            if (type == kTcb)
            {
                key.shape = SHAPE_TCB;
                key.tension = next();
                key.continuity = next();
                key.bias = next();
            }
            else if (type == kHermite || type == kBezier || type == kBezier2)
            {
                // Hermite and Bezier spans share one shape and differ from the second Bezier kind
                // only in that tag; all three fill the parameters in file order.
                key.shape = type == kBezier2 ? SHAPE_BEZIER2 : SHAPE_HERMITE;
                for (float& parameter : key.param)
                    parameter = next();
            }
            else if (type == kLinear)
                key.shape = SHAPE_LINEAR;
            else if (type == kStep)
                key.shape = SHAPE_STEP;
            else
            {
                // An unknown type becomes a TCB key with all three parameters at 0, so the key
                // keeps its time and value and stays usable.
                key.shape = SHAPE_TCB;
                key.tension = key.continuity = key.bias = 0.0f;
                warning = "Unsupported interpolation algorithm!";
            }
            break;
        }
        default:
            break;
        }
    }
    _envelopes.push_back(envelope);
    return warning;
}
