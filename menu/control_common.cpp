/*
 * Turns script records into the fonts, scenes, frame ranges, sounds and texts that menu controls
 * use, and fits texts and aspect ratios to the screen. The functions keep no state between calls:
 * results go back as return values or through the caller's references and pointers, and created
 * objects are handed over in unique_ptr. ReadStateClip builds on IsKeyword and ReadClip, and its
 * result tells a control's record loop whether the keyword has been dealt with.
 */
#include "menu/control_common.h"

#include "audio/audio.h"
#include "audio/sample.h"
#include "base/script.h"
#include "engine/font.h"
#include "menu/menu_control.h"
#include "menu/string_array.h"

#include <algorithm>
#include <cfloat>

#include "engine/scene.h"
#include "engine/scene_file.h"
#include "platform/win/win_string.h"

namespace
{
// Flag bit of a scene item: depth test.
constexpr std::uint32_t depth_test_flag = 4;
} // namespace

const char* CheckedStringText(const string_array_c* _table, const script_record_c& _record,
                              const char* _parameter, const char* _name, std::int32_t& _index)
{
    // Set before the first exit, so both null returns leave -1 behind; only a text that was found
    // replaces it.
    _index = -1;
    if (_record.FindParameter(_parameter) == nullptr)
        return nullptr;
    const std::int32_t index = _record.GetParameterInt(_parameter);
    // A missing table is treated like a missing entry and ends in the same message.
    const char* text = _table ? _table->FindText(index) : nullptr;
    if (text == nullptr)
    {
        any_menu_control_c::ShowVirtualError(string_c::Format("%s - %s=%d - String index out of range! %s",
                                                              _name ? _name : "", _parameter, index,
                                                              DescribeStringTable(_table).c_str())
                                                 .c_str());
        return nullptr;
    }
    _index = index;
    return text;
}

bool IsKeyword(const char* _keyword, const char* _name)
{
    // Both strings must be non-null, as _stricmp does not accept null.
    return _stricmp(_keyword, _name) == 0;
}

float ViewportAspect(float _height, float _width)
{
    // Written so that a width of 0 and a ratio that is not a number both give the floor.
    if (!(_width > 0.0f))
        return FLT_EPSILON;
    // A height of 0.3 on a width of 0.6 gives 0.5; a height of 0 gives 0, which is raised to the
    // floor.
    const float ratio = _height / _width;
    return ratio > FLT_EPSILON ? ratio : FLT_EPSILON;
}

string_c CutText(screen_font_c& _font, const char* _text, float _width)
{
    // Measured whole and without dots first, so a text that fits exactly is not cut.
    string_c text(_text);
    if (_font.GetTextWidth(text.c_str()) <= _width)
        return text;
    while (text.GetLength() > 0)
    {
        // A character goes before the dots are first tried: "Options" is tested as "Option...",
        // then "Optio...", and so on. Each step measures the text again, so long texts in narrow
        // boxes cost the most.
        text.Truncate(static_cast<int>(text.GetLength()) - 1);
        string_c cut = text + "...";
        if (_font.GetTextWidth(cut.c_str()) <= _width)
            return cut;
    }
    // Returned even when the dots themselves are wider than _width.
    return string_c("...");
}

std::unique_ptr<scene_c> LoadControlScene(const char* _file_name, renderer_c* _renderer, bool _depth_test_off)
{
    // The unique_ptr takes ownership of the loaded scene at once, so it is freed if a later call
    // throws.
    std::unique_ptr<scene_c> scene(LoadScene(_file_name, _renderer));
    if (scene)
    {
        scene->SetClipPlanes(1.0f, 1000.0f);
        // The flag is only ever cleared here; with _depth_test_off false the scene keeps its own
        // setting.
        if (_depth_test_off)
            scene->SetFlags(depth_test_flag, false);
    }
    return scene;
}

std::unique_ptr<screen_font_c> ReadCharset(const script_record_c& _record, renderer_c* _renderer)
{
    // Name and height go in through the constructor; the style flags must be set before the font
    // is made from the definition below.
    font_def_c definition(_record.GetParameter("name"), _record.GetParameterFloat("height"));
    definition.bold = _record.GetParameterInt("bold") != 0;
    definition.italic = _record.GetParameterInt("italic") != 0;
    definition.underline = _record.GetParameterInt("underline") != 0;
    definition.strikeout = _record.GetParameterInt("strikeout") != 0;
    definition.antialiasing = _record.GetParameterInt("antialiasing") != 0;
    return std::make_unique<screen_font_c>(definition, _renderer);
}

void ReadClip(const script_record_c& _record, anim_clip_c& _clip, audio_c* _audio,
              std::unique_ptr<sample_c>* _sound)
{
    // Read before the sound checks, so a control without an audio device still gets its frame
    // range.
    _clip.Read(_record);
    if (_sound == nullptr || _audio == nullptr)
        return;
    const char* sound = _record.FindParameter("sound");
    // Without a "sound" parameter the caller's sound stays as it was; with one, reset frees the
    // earlier sound.
    if (sound != nullptr)
        _sound->reset(_audio->CreateSource(sound, 0.5f, 0));
}

const char* const state_clip_names[4] = {"Disabled", "Enabled", "MouseOver", "Action"};

bool ReadStateClip(const char* _keyword, const script_record_c& _record, const char* const (&_names)[4],
                   anim_clip_c* _clips, audio_c* _audio, std::unique_ptr<sample_c>* _over_sound,
                   std::unique_ptr<sample_c>* _action_sound)
{
    // _clips must point to at least four clips, one for each name.
    for (std::uint32_t clip = 0; clip < 4; ++clip)
    {
        if (!IsKeyword(_keyword, _names[clip]))
            continue;
        // The same order as every control's clip enumeration: the third range is the mouse-over
        // one, the fourth the action one.
        std::unique_ptr<sample_c>* sound = clip == 2 ? _over_sound : clip == 3 ? _action_sound : nullptr;
        // With state_clip_names, the keyword "mouseover" matches index 2, so its range goes to
        // _clips[2] and its sound to _over_sound. Disabled and enabled ranges pass null, and a
        // sound named in their records is not loaded.
        ReadClip(_record, _clips[clip], _audio, sound);
        return true;
    }
    return false;
}
