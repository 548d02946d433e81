// Texture maps: the texture source of one material channel or scene-object slot. A still map shows
// one cached texture, a sequent map a timed sequence of them. Maps hold their textures with one use
// each for as long as they live, and travel as "STIL" and "SQNT" chunks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "engine/chunk.h"

class ifs_file_c;
class ofs_file_c;
class texture_c;
class texture_cache_c;
class texture_def_c;

class map_c
{
public:
    map_c();
    map_c(const map_c& _map) = default;
    map_c& operator=(const map_c&) = delete;
    virtual ~map_c();

    virtual map_c* Clone() const = 0;
    // Writes the map's chunk into a file of that name, through the current file writer.
    virtual void Save(const char* _file_name) const;
    virtual void Write(ofs_file_c& _file) const = 0;
    // Rebuilds every texture of the map in its cache.
    virtual void Prepare() = 0;
    // The texture shown at a time in seconds; null when the map has none.
    virtual texture_c* GetTexture(float _time) const = 0;
    virtual std::uint32_t GetFrameCount() const = 0;

    // Sets 0, 1 and 2 are the vertex's texture-coordinate sets; any other index stores 0.
    void SetTexCoordSet(std::uint32_t _index);
    std::uint32_t GetTexCoordSet() const { return texCoordSet; }
    void SetTextureMatrix(const matrix4x3_c& _matrix);
    // The texture matrix, or null while it is the identity (the renderer then skips the transform).
    const matrix4x3_c* GetTextureMatrix() const { return matrixSet ? &textureMatrix : nullptr; }

    // Whether the texture repeats outside 0..1.
    void SetWrap(bool _wrap) { wrap = _wrap; }
    bool GetWrap() const { return wrap; }
    // Whether sampling is filtered.
    void SetFiltering(bool _filtering) { filtering = _filtering; }
    bool GetFiltering() const { return filtering; }
    // How the renderer combines the map's colour; the stream keeps the low byte.
    void SetBlendMode(std::uint32_t _mode) { blendMode = _mode; }
    std::uint32_t GetBlendMode() const { return blendMode; }

protected:
    // Written after each map's own fields: the set, the matrix and four single bytes.
    void WriteBody(ofs_file_c& _file) const;
    // Throws file_error_c ("Unexpected end of file!") when the body is cut short.
    void ReadBody(ifs_file_c& _file);

private:
    std::uint32_t texCoordSet;
    matrix4x3_c textureMatrix;
    bool matrixSet;
    bool wrap;
    bool filtering;
    std::uint32_t blendMode;
};

class still_map_c : public map_c
{
public:
    static constexpr std::uint32_t tag = MakeTag("STIL");
    static constexpr std::uint32_t chunk_version = 3;

    // Finds (or creates) the descriptor's texture in the cache and holds it; the factory's errors
    // pass to the caller.
    still_map_c(const texture_def_c& _definition, texture_cache_c* _cache);
    // The copy holds the same texture once more.
    still_map_c(const still_map_c& _map);
    ~still_map_c() override;

    // Reads a "STIL" chunk of this version into a new map on the cache; null, with nothing
    // consumed, for any other chunk. A chunk cut short throws file_error_c.
    static still_map_c* Read(ifs_file_c& _file, texture_cache_c* _cache);

    still_map_c* Clone() const override;
    void Write(ofs_file_c& _file) const override;
    void Prepare() override;
    texture_c* GetTexture(float _time) const override { return texture; }
    std::uint32_t GetFrameCount() const override { return 1; }

    texture_cache_c* GetCache() const { return cache; }

private:
    texture_c* texture;
    texture_cache_c* cache;
};

class sequent_map_c : public map_c
{
public:
    static constexpr std::uint32_t tag = MakeTag("SQNT");
    static constexpr std::uint32_t chunk_version = 2;

    // Finds and holds the descriptors' textures in order. Should one of them fail, those already
    // held are given back before the error passes on.
    sequent_map_c(const std::vector<texture_def_c>& _frames, std::int32_t _frame_offset,
                  float _frames_per_second, bool _looping, bool _bidirectional, texture_cache_c* _cache);
    sequent_map_c(const sequent_map_c& _map);
    ~sequent_map_c() override;

    static sequent_map_c* Read(ifs_file_c& _file, texture_cache_c* _cache);

    sequent_map_c* Clone() const override;
    void Write(ofs_file_c& _file) const override;
    void Prepare() override;
    texture_c* GetTexture(float _time) const override;
    std::uint32_t GetFrameCount() const override { return static_cast<std::uint32_t>(frames.size()); }

    // The frame index shown at a time: frames per second times the time, less the offset, held at
    // the first frame before the start and, past the end, at the last frame, wrapped, or swung back
    // and forth.
    std::uint32_t FrameAt(float _time) const;

    texture_c* GetFrame(std::uint32_t _index) const
    {
        return _index < frames.size() ? frames[_index] : nullptr;
    }
    std::int32_t GetFrameOffset() const { return frameOffset; }
    float GetFramesPerSecond() const { return framesPerSecond; }
    bool IsLooping() const { return looping; }
    bool IsBidirectional() const { return bidirectional; }
    texture_cache_c* GetCache() const { return cache; }

private:
    void ReleaseFrames();

    std::vector<texture_c*> frames;
    std::int32_t frameOffset;
    float framesPerSecond;
    bool looping;
    bool bidirectional;
    texture_cache_c* cache;
};

// Reads the map at the stream's position: a "STIL" chunk, else a "SQNT" chunk; null, with nothing
// consumed, when neither is there. The caller owns the map.
map_c* LoadMapFile(ifs_file_c& _file, texture_cache_c* _cache);

// The helpers of the owners that keep maps in their chunks and copy them with themselves.
// The record that carries an item's one map.
constexpr std::uint32_t kColorMapTag = MakeTag("colr");
// A map record: the tag, then a block holding the map's own chunk; nothing for a null map.
void WriteMapRecord(ofs_file_c& _file, std::uint32_t _tag, const map_c* _map);
// A clone of the map, or null for none.
std::unique_ptr<map_c> CloneMap(const std::unique_ptr<map_c>& _map);
// A still map over an Image descriptor in the texture cache, not wrapping; null for a null name.
// Without a cache: std::invalid_argument.
std::unique_ptr<map_c> MakeImageMap(texture_cache_c* _cache, const char* _file_name, bool _mipmapping,
                                    bool _high_quality);
