#include "menu/control_common.h"

#include "audio/audio.h"
#include "audio/sample.h"
#include "base/script.h"
#include "engine/font.h"
#include "menu/menu_control.h"

std::unique_ptr<screen_font_c> ReadCharset(const script_record_c& _record, renderer_c* _renderer)
{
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
    _clip.Set(_record.GetParameterFloat("start"), _record.GetParameterFloat("end"),
              _record.GetParameterInt("loop"));
    if (_sound == nullptr || _audio == nullptr)
        return;
    const char* sound = _record.FindParameter("sound");
    if (sound != nullptr)
        _sound->reset(_audio->CreateSource(sound, 0.5f, 0));
}

void FollowPointer(bool _inside, float _time, std::uint32_t& _state, float& _hover_start, scene_c* _scene,
                   anim_clip_c& _enabled, anim_clip_c& _mouse_over, sample_c* _over_sound)
{
    if (_inside && _state == any_menu_control_c::state_normal)
    {
        if (_over_sound != nullptr)
            _over_sound->Play();
        _mouse_over.Play(_scene, _time);
        _state = any_menu_control_c::state_over;
        _hover_start = _time;
    }
    else if (!_inside && _state == any_menu_control_c::state_over)
    {
        _enabled.Play(_scene, _time);
        _state = any_menu_control_c::state_normal;
    }
}
