// The animated sprite: a camera-facing sprite whose texture is a sequence of images played at a
// frame rate from the item's animation time (flickering fire, explosions, animated markers). It
// keeps the sprite's billboard, box and render and travels as the "ANIM" chunk.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/string.h"
#include "engine/chunk.h"
#include "engine/sprite.h"

class ifs_file_c;
class map_c;
class ofs_file_c;
class renderer_c;
class script_record_c;

// Item flags with a meaning of their own in an animated sprite, besides the sprite's blend flags.
enum anim_sprite_flag_e : std::uint32_t
{
    ANIM_SPRITE_FILTERING = 0x10000,
};

// Channel table of anim_sprite_c: sprite_c's channels 0-132, then its own fields in order. The
// frame rate is animatable; the frame time is set by every Animate.
//
//   133 frame map   134 frame rate   135 frame time   136 renderer
class anim_sprite_c : public sprite_c
{
public:
    static constexpr std::uint32_t CHANNEL_FRAME_RATE = 134;
    static constexpr std::uint32_t channel_count = 137;
    static constexpr std::uint32_t tag = MakeTag("ANIM");
    static constexpr std::uint32_t chunk_version = 3;
    static constexpr float default_frame_rate = 30.0f;
    // Drawn and filtered.
    static constexpr std::uint32_t default_flags = std::uint32_t{ITEM_DRAWN} | ANIM_SPRITE_FILTERING;

    anim_sprite_c(const char* _name, renderer_c* _renderer);
    // The sprite part, a clone of the frame map, the frame rate and the frame time.
    anim_sprite_c(const anim_sprite_c& _sprite);
    ~anim_sprite_c() override;

    // Reads an "ANIM" chunk into a new animated sprite; null, with nothing consumed, when the next
    // chunk is not "ANIM" of this version. The alpha threshold is not stored and keeps its default.
    // A chunk cut short throws file_error_c, a map without a renderer std::invalid_argument.
    static anim_sprite_c* Read(ifs_file_c& _file, renderer_c* _renderer);

    // Deletes the frame map; with names, makes a sequence of Image textures of them in the
    // renderer's texture cache (offset, looping and bidirectional as given, one frame per time
    // unit of the frame time), not wrapping. The frame rate becomes _frames_per_second in any case.
    void SetMapList(const std::vector<string_c>& _file_names, std::int32_t _offset, float _frames_per_second,
                    bool _looping, bool _bidirectional, bool _mipmapping, bool _high_quality);

    float GetFrameRate() const { return frame_rate; }
    // The local animation time of the last Animate times the frame rate.
    float GetFrameTime() const { return frame_time; }

    // null_object_c
    anim_sprite_c* Clone() const override;
    // The "ANIM" chunk.
    void Write(ofs_file_c& _file) override;
    void PrepareMaps() override;
    // The null object's keywords, then "MapList", "Additive", "AlphaBlending", "AlphaThreshold" and
    // "Filtering"; the plain sprite's "Map" is not the animated sprite's.
    bool ReadParameters(const script_record_c& _record) override;
    // DrawSprite with whether the frame time is not 0.
    void Draw(bool _translucent) override;

    // sprite_c
    map_c* GetMap() const override { return frame_map.get(); }

    // entity_c
    float Animate(float _time) override;
    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

private:
    // Reads the list file named by a "MapList" record (one image name a line, blanks and tabs
    // trimmed, empty lines skipped; names relative to the list file) and sets the frame map.
    void ReadMapList(const script_record_c& _record);

    std::unique_ptr<map_c> frame_map;
    float frame_rate;
    float frame_time;
};
