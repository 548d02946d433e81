/*
 * Turns a script's list of image names into a sequence texture and plays it on a sprite.
 * ReadParameters hands a "MapList" record to ReadMapList, which reads the names and passes them to
 * SetMapList, where the sequence is built. From then on Animate scales the local time into
 * frame_time, and Draw gives the sprite to the renderer. The sprite owns its sequence and may have
 * none, so the code that uses it allows for null.
 */
#include "engine/anim_sprite.h"

#include <cstdlib>

#include "base/file.h"
#include "base/path.h"
#include "base/script.h"
#include "engine/chunk_io.h"
#include "engine/renderer.h"
#include "engine/texture_def.h"
#include "engine/texture_map.h"
#include "platform/win/win_string.h"

namespace
{
bool IsBlank(char _c)
{
    return _c == ' ' || _c == '\t';
}

// The names of a list file: one a line, leading and trailing blanks and tabs trimmed, empty lines
// skipped.
std::vector<string_c> ReadNames(const ifs_file_c& _file)
{
    std::vector<string_c> names;
    text_file_stream_c stream(_file);
    string_c line;
    while (GetLine(stream, line))
    {
        const char* text = line.c_str();
        std::uint32_t begin = 0;
        std::uint32_t end = line.GetLength();
        while (begin < end && IsBlank(text[begin]))
            ++begin;
        while (end > begin && IsBlank(text[end - 1]))
            --end;
        // A line of blanks leaves begin equal to end and adds nothing. Two blanks, "a.tga" and a
        // tab give begin 2 and end 7, so the five characters from index 2 are kept.
        if (end > begin)
            names.push_back(line.SubString(static_cast<int>(begin), end - begin));
    }
    return names;
}
} // namespace

anim_sprite_c::anim_sprite_c(const char* _name, renderer_c* _renderer)
    : sprite_c(_name, _renderer), frame_rate(default_frame_rate), frame_time(0.0f)
{
    flags |= default_flags;
}

// The virtual base starts fresh instead of being copied. The frame map is cloned because each
// sprite deletes its own.
anim_sprite_c::anim_sprite_c(const anim_sprite_c& _sprite)
    : virtual_node_c<null_object_c>(), sprite_c(_sprite),
      frame_map(_sprite.frame_map ? _sprite.frame_map->Clone() : nullptr), frame_rate(_sprite.frame_rate),
      frame_time(_sprite.frame_time)
{
}

// Defined here because deleting frame_map needs the complete map_c, which the header only
// declares.
anim_sprite_c::~anim_sprite_c() {}

anim_sprite_c* anim_sprite_c::Clone() const
{
    return new anim_sprite_c(*this);
}

// ---------------------------------------------------------------------------------------------
// Settings

void anim_sprite_c::SetMapList(const std::vector<string_c>& _file_names, std::int32_t _offset,
                               float _frames_per_second, bool _looping, bool _bidirectional, bool _mipmapping,
                               bool _high_quality)
{
    frame_map.reset();
    frame_rate = _frames_per_second;
    if (_file_names.empty())
        return;
    std::vector<texture_def_c> frames;
    frames.reserve(_file_names.size());
    for (const string_c& file_name : _file_names)
        frames.emplace_back(TEXTURE_IMAGE, file_name.c_str(), _mipmapping, _high_quality);
    // The sequence steps one frame per unit of the frame time, which already holds the rate.
    frame_map.reset(new sequent_map_c(frames, _offset, 1.0f, _looping, _bidirectional, renderer));
    frame_map->SetWrap(false);
}

void anim_sprite_c::ReadMapList(const script_record_c& _record)
{
    // The list is opened before the directory scope exists, so its own name is not looked up
    // relative to itself. The scope object must then live until SetMapList has returned.
    const ifs_file_c list(_record.GetToken(1));
    // The image names in the list are relative to the list file.
    directory_cache_c scope(list.GetName());
    // A missing offset, or text that does not start with a number, becomes 0.
    const char* offset = _record.FindParameter("OFFSET");
    SetMapList(ReadNames(list), offset ? std::atoi(offset) : 0,
               _record.FindParameterFloat("FPS", default_frame_rate),
               _record.FindEitherParameterInt("LOOPING", "LOOP", 1) != 0,
               _record.FindEitherParameterInt("BIDIRECTIONAL", "BIDI", 0) != 0,
               _record.FindEitherParameterInt("MIPMAPPING", "MIP", 1) != 0,
               _record.FindEitherParameterInt("HIGH_QUALITY", "HQ", 0) != 0);
}

bool anim_sprite_c::ReadParameters(const script_record_c& _record)
{
    // Calls null_object_c's reader directly, passing over sprite_c's. False at the end tells the
    // caller that nobody here took the keyword.
    if (null_object_c::ReadParameters(_record) || ReadBlendParameters(_record))
        return true;
    const char* keyword = _record.GetKeyword();
    if (!keyword)
        return false;
    if (_stricmp(keyword, "MapList") == 0)
        ReadMapList(_record);
    else if (_stricmp(keyword, "Filtering") == 0)
        SetFlags(ANIM_SPRITE_FILTERING, _record.GetTokenInt(1) != 0);
    else
        return false;
    return true;
}

void anim_sprite_c::PrepareMaps()
{
    if (frame_map)
        frame_map->Prepare();
}

float* anim_sprite_c::GetChannel(std::uint32_t _channel)
{
    if (_channel == CHANNEL_FRAME_RATE)
        return &frame_rate;
    return sprite_c::GetChannel(_channel);
}

// ---------------------------------------------------------------------------------------------
// The frame

float anim_sprite_c::Animate(float _time)
{
    const float local = sprite_c::Animate(_time);
    // At a rate of 30 and a local time of 2 this gives 60. Raising the rate to 60 at that moment
    // gives 120, so a changed rate rescales all the time elapsed and the sequence jumps. The
    // unscaled time is what callers get back.
    frame_time = local * frame_rate;
    return local;
}

void anim_sprite_c::Draw(bool)
{
    // A frame time that is not a number counts as not 0.
    if (renderer)
        renderer->DrawSprite(this, !(frame_time == 0.0f));
}

// ---------------------------------------------------------------------------------------------
// The "ANIM" chunk

void anim_sprite_c::Write(ofs_file_c& _file)
{
    // The frame time is not handed over, since the next Animate derives it again from the local
    // time and the rate.
    WriteSpriteChunk(_file, tag, chunk_version, frame_rate, frame_map.get());
}

anim_sprite_c* anim_sprite_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    // The member pointers are formed here, where the private fields are accessible, so that the
    // shared reader can fill them.
    return ReadSpriteChunk(
        _file, _renderer, &anim_sprite_c::frame_rate, &anim_sprite_c::frame_map,
        "anim_sprite_c* anim_sprite_c::Read(ifs_file_c& _file, renderer_c* _renderer): a map "
        "needs a renderer");
}
