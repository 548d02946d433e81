/*
 * Maps turn texture descriptors into counted uses of cached textures, and carry them to and from
 * streams together with the settings that all maps share. On reading, a chunk's descriptors are
 * parsed in full before the constructor looks them up in the cache, and the shared settings follow
 * last. Writing puts out the same fields in the same order, so a change to one side needs the same
 * change on the other. Each stored texture pointer stands for one Acquire, which a destructor pays
 * back with one Release; the cache must therefore outlive its maps.
 */
#include "engine/texture_map.h"

#include <memory>
#include <stdexcept>

#include "base/file.h"
#include "engine/chunk_io.h"
#include "engine/renderer.h"
#include "engine/texture_def.h"

namespace
{
// The fewest bytes one descriptor takes in a stream: kind, an empty path's length word, the 38
// flare values, width, height and the two option bytes. A frame count is checked against it before
// anything is allocated for the frames.
constexpr std::uint32_t kMinDescriptorBytes = 1 + 4 + 38 * 4 + 4 + 4 + 1 + 1;

// Called from the initialiser lists, so a null cache throws before any texture is looked up or
// held. The signature becomes the exception's message.
texture_cache_c* RequireCache(texture_cache_c* _cache, const char* _signature)
{
    if (!_cache)
        throw std::invalid_argument(_signature);
    return _cache;
}

// A null texture is written as a default descriptor, so the number of descriptors still agrees
// with the frame count written ahead of them.
void WriteDescriptorOf(ofs_file_c& _file, const texture_c* _texture)
{
    if (_texture)
        _texture->GetDefinition().Write(_file);
    else
        texture_def_c().Write(_file);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// map_c

map_c::map_c() : texCoordSet(0), matrixSet(false), wrap(true), filtering(true), blendMode(0)
{
    // WriteBody stores the matrix even while matrixSet is false, so it needs a defined value from
    // the start.
    textureMatrix.SetIdentity();
}

map_c::~map_c() = default;

void map_c::Save(const char* _file_name) const
{
    ofs_file_c file(_file_name);
    Write(file);
}

void map_c::SetTexCoordSet(std::uint32_t _index)
{
    // Index 2 is kept, while 3 becomes 0 and is not held at 2.
    texCoordSet = _index < 3 ? _index : 0;
}

void map_c::SetTextureMatrix(const matrix4x3_c& _matrix)
{
    textureMatrix = _matrix;
    matrix4x3_c identity;
    identity.SetIdentity();
    // Setting the identity switches the transform off again: the matrix is stored, but
    // GetTextureMatrix returns null.
    matrixSet = !EqualMatrix4x3(_matrix, identity);
}

void map_c::WriteBody(ofs_file_c& _file) const
{
    _file << texCoordSet;
    WriteMatrix4x3(_file, textureMatrix);
    // A blend mode of 0x102 goes out as 2 and comes back as 2.
    _file << static_cast<std::uint8_t>(matrixSet) << static_cast<std::uint8_t>(wrap)
          << static_cast<std::uint8_t>(filtering) << static_cast<std::uint8_t>(blendMode & 0xFF);
}

// Everything is read into locals first, so a body that ends early throws before any member has
// changed.
void map_c::ReadBody(ifs_file_c& _file)
{
    std::uint32_t set = 0;
    ReadChecked(_file, set);
    matrix4x3_c matrix;
    for (auto& row : matrix.m)
        for (float& value : row)
            ReadChecked(_file, value);
    const bool matrix_set = ReadCheckedFlag(_file);
    const bool wrapping = ReadCheckedFlag(_file);
    const bool filtered = ReadCheckedFlag(_file);
    std::uint8_t blend = 0;
    ReadChecked(_file, blend);

    // The set index is checked like SetTexCoordSet checks it: a renderer indexes with it.
    texCoordSet = set < 3 ? set : 0;
    textureMatrix = matrix;
    // The flag is taken from the stream and not worked out again from the matrix; a stored 0 makes
    // GetTextureMatrix return null whatever the matrix holds.
    matrixSet = matrix_set;
    wrap = wrapping;
    filtering = filtered;
    blendMode = blend;
}

// ---------------------------------------------------------------------------------------------
// still_map_c

still_map_c::still_map_c(const texture_def_c& _definition, texture_cache_c* _cache)
    : texture(nullptr),
      cache(RequireCache(_cache, "still_map_c::still_map_c(const texture_def_c& _texture_def, "
                                 "texture_cache_c* _texture_cache)"))
{
    // If Find throws, no use has been counted yet, so there is nothing to give back even though
    // the destructor will not run.
    texture = cache->Acquire(cache->Find(_definition));
}

still_map_c::still_map_c(const still_map_c& _map) : map_c(_map), texture(nullptr), cache(_map.cache)
{
    // The copy needs a use of its own, because both maps release the same pointer when they are
    // destroyed.
    texture = cache->Acquire(_map.texture);
}

still_map_c::~still_map_c()
{
    cache->Release(texture);
}

still_map_c* still_map_c::Read(ifs_file_c& _file, texture_cache_c* _cache)
{
    ifs_file_c body;
    if (!OpenChunk(_file, tag, chunk_version, body))
        return nullptr;
    texture_def_c definition;
    definition.Read(body);
    // From here the map owns its use of the texture. Should ReadBody throw, the unique_ptr
    // destroys the map and so releases it.
    auto map = std::make_unique<still_map_c>(definition, _cache);
    map->ReadBody(body);
    return map.release();
}

still_map_c* still_map_c::Clone() const
{
    return new still_map_c(*this);
}

void still_map_c::Write(ofs_file_c& _file) const
{
    // The body is gathered in a stream of its own and handed to WriteChunk whole.
    ofs_file_c body;
    WriteDescriptorOf(body, texture);
    WriteBody(body);
    WriteChunk(_file, tag, chunk_version, body);
}

void still_map_c::Prepare()
{
    cache->Prepare(texture);
}

// ---------------------------------------------------------------------------------------------
// sequent_map_c

sequent_map_c::sequent_map_c(const std::vector<texture_def_c>& _frames, std::int32_t _frame_offset,
                             float _frames_per_second, bool _looping, bool _bidirectional,
                             texture_cache_c* _cache)
    : frameOffset(_frame_offset), framesPerSecond(_frames_per_second), looping(_looping),
      bidirectional(_bidirectional),
      cache(RequireCache(_cache, "sequent_map_c::sequent_map_c(const std::vector<texture_def_c>& _frames, "
                                 "int _frame_offset, float _frames_per_second, bool _looping, bool "
                                 "_bidirectional, texture_cache_c* _texture_cache)"))
{
    // With the room reserved up front, push_back cannot fail after Acquire has counted a use,
    // which would then be in no list and never be released.
    frames.reserve(_frames.size());
    try
    {
        for (const texture_def_c& definition : _frames)
            frames.push_back(cache->Acquire(cache->Find(definition)));
    }
    catch (...)
    {
        // No destructor runs for an object whose constructor throws.
        ReleaseFrames();
        throw;
    }
}

sequent_map_c::sequent_map_c(const sequent_map_c& _map)
    : map_c(_map), frameOffset(_map.frameOffset), framesPerSecond(_map.framesPerSecond),
      looping(_map.looping), bidirectional(_map.bidirectional), cache(_map.cache)
{
    frames.reserve(_map.frames.size());
    // Uses are counted per entry: a texture that appears in three frames is acquired three times,
    // and ReleaseFrames gives it back three times.
    for (texture_c* frame : _map.frames)
        frames.push_back(cache->Acquire(frame));
}

sequent_map_c::~sequent_map_c()
{
    ReleaseFrames();
}

void sequent_map_c::ReleaseFrames()
{
    for (texture_c* frame : frames)
        cache->Release(frame);
    // Emptying the list makes a second call harmless, since no pointer is left to release twice.
    frames.clear();
}

sequent_map_c* sequent_map_c::Read(ifs_file_c& _file, texture_cache_c* _cache)
{
    ifs_file_c body;
    if (!OpenChunk(_file, tag, chunk_version, body))
        return nullptr;
    std::uint32_t count = 0;
    ReadChecked(body, count);
    // One descriptor takes at least 167 bytes, so with 1000 bytes left a count of 5 passes and 6
    // is refused. Dividing the rest, instead of multiplying the count, keeps a huge count from
    // wrapping around in 32 bits.
    if (count > body.GetRemaining() / kMinDescriptorBytes)
        ThrowUnexpectedEnd(body);
    // Only descriptors exist up to this point, so a read error in the loop leaves the cache
    // untouched.
    std::vector<texture_def_c> definitions(count);
    for (texture_def_c& definition : definitions)
        definition.Read(body);
    std::int32_t offset = 0;
    float frames_per_second = 0.0f;
    ReadChecked(body, offset);
    ReadChecked(body, frames_per_second);
    const bool loop = ReadCheckedFlag(body);
    const bool swing = ReadCheckedFlag(body);
    auto map = std::make_unique<sequent_map_c>(definitions, offset, frames_per_second, loop, swing, _cache);
    map->ReadBody(body);
    return map.release();
}

sequent_map_c* sequent_map_c::Clone() const
{
    return new sequent_map_c(*this);
}

void sequent_map_c::Write(ofs_file_c& _file) const
{
    ofs_file_c body;
    body << static_cast<std::uint32_t>(frames.size());
    for (const texture_c* frame : frames)
        WriteDescriptorOf(body, frame);
    body << frameOffset << framesPerSecond << static_cast<std::uint8_t>(looping)
         << static_cast<std::uint8_t>(bidirectional);
    WriteBody(body);
    WriteChunk(_file, tag, chunk_version, body);
}

void sequent_map_c::Prepare()
{
    for (texture_c* frame : frames)
        cache->Prepare(frame);
}

texture_c* sequent_map_c::GetTexture(float _time) const
{
    // FrameAt answers 0 for an empty sequence too, which would not be a valid index here.
    if (frames.empty())
        return nullptr;
    return frames[FrameAt(_time)];
}

// With 4 frames at 10 per second and offset 2, the time 0.75 gives 7.5, cut to 7, less 2 is 5.
// Without looping that shows frame 3, with looping 5 % 4 = 1, and bidirectional looping, being in
// the odd pass 5 / 4 = 1, shows 4 - 1 - 1 = 2.
std::uint32_t sequent_map_c::FrameAt(float _time) const
{
    const std::int64_t n = static_cast<std::int64_t>(frames.size());
    if (n == 0)
        return 0;
    // The product in float, as the frame times were always figured. A product that is not a number
    // counts as 0, and one beyond any frame index is pinned before its conversion.
    const float product = _time * framesPerSecond;
    std::int64_t i = 0;
    // Only a NaN differs from itself; it skips the conversion and leaves i at 0.
    if (product == product)
    {
        // The limit lies below the 64-bit maximum of about 9.2e18, so the conversion is defined
        // and taking off a 32-bit offset cannot overflow.
        constexpr float kLimit = 4.0e18f;
        i = product >= kLimit    ? static_cast<std::int64_t>(kLimit)
            : product <= -kLimit ? -static_cast<std::int64_t>(kLimit)
                                 : static_cast<std::int64_t>(product);
    }
    // A negative offset starts further in: with offset -2 the time 0 shows frame 2, if there is
    // one.
    i -= frameOffset;
    // Looping does not reach back before the start. This also keeps i % n below from being
    // negative.
    if (i < 0)
        return 0;
    if (i < n)
        return static_cast<std::uint32_t>(i);
    if (!looping)
        return static_cast<std::uint32_t>(n - 1);
    const std::int64_t r = i % n;
    // Odd passes run backwards, and the end frames show twice in a row: 3 frames give 0 1 2 2 1 0
    // 0 1 2.
    if (bidirectional)
        return static_cast<std::uint32_t>((i / n) % 2 == 1 ? n - 1 - r : r);
    return static_cast<std::uint32_t>(r);
}

// ---------------------------------------------------------------------------------------------

map_c* LoadMapFile(ifs_file_c& _file, texture_cache_c* _cache)
{
    // A still map chunk that is cut short throws, so it does not fall through to the sequent
    // reader.
    if (still_map_c* still = still_map_c::Read(_file, _cache))
        return still;
    return sequent_map_c::Read(_file, _cache);
}

void WriteMapRecord(ofs_file_c& _file, std::uint32_t _tag, const map_c* _map)
{
    if (!_map)
        return;
    ofs_file_c block;
    _map->Write(block);
    _file << _tag << block;
}

std::unique_ptr<map_c> CloneMap(const std::unique_ptr<map_c>& _map)
{
    // Clone is virtual, so the copy keeps the map's real class; the caller gets sole ownership of
    // it.
    return std::unique_ptr<map_c>(_map ? _map->Clone() : nullptr);
}

std::unique_ptr<map_c> MakeImageMap(texture_cache_c* _cache, const char* _file_name, bool _mipmapping,
                                    bool _high_quality)
{
    // The name is tested before the cache, so a null name gives null even when the cache is null
    // as well.
    if (!_file_name)
        return nullptr;
    std::unique_ptr<map_c> map(
        new still_map_c(texture_def_c(TEXTURE_IMAGE, _file_name, _mipmapping, _high_quality), _cache));
    // Particles, ribbons, sprites and sky faces are single quads: a repeating edge would bleed in.
    map->SetWrap(false);
    return map;
}
