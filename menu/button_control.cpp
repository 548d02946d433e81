#include "menu/button_control.h"

#include <algorithm>

#include "audio/audio.h"
#include "audio/sample.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "platform/win_string.h"

namespace
{
// The smallest side a shrinking button keeps: the scene's viewport never collapses.
constexpr float min_fade_size = 0.0051f;

bool Is(const char* _keyword, const char* _name)
{
    return _stricmp(_keyword, _name) == 0;
}
} // namespace

button_control_c::button_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                                   audio_c* _audio, string_array_c* _string_table)
    : any_menu_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
    ProcessScript();
    Disable(true);
}

button_control_c::~button_control_c() = default;

void button_control_c::ProcessScript()
{
    if (!script)
        return;
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
    {
        if (Is(keyword, "BodyFile"))
        {
            scene = LoadControlScene(record.GetToken(1), renderer, true);
            continue;
        }
        static constexpr const char* clip_names[] = {"Disabled", "Enabled", "MouseOver", "Action"};
        bool done = false;
        for (std::uint32_t clip = 0; clip < 4 && !done; ++clip)
        {
            if (!Is(keyword, clip_names[clip]))
                continue;
            done = true;
            clips[clip].Read(record);
            if (clip != clip_mouse_over && clip != clip_action)
                continue;
            const char* sound = record.FindParameter("sound");
            if (sound == nullptr || audio == nullptr)
                continue;
            std::unique_ptr<sample_c>& target = clip == clip_mouse_over ? overSound : clickSound;
            target.reset(audio->CreateSource(sound, 0.5f, 0));
        }
        static constexpr const char* charset_names[] = {"Enabled_Charset", "MouseOver_Charset",
                                                        "Disabled_Charset", "Action_Charset"};
        for (std::uint32_t look = 0; look < 4 && !done; ++look)
        {
            if (!Is(keyword, charset_names[look]))
                continue;
            done = true;
            record.GetParameterVector(captionColors[look], "Color");
            captionShifts[look][1] = record.GetParameterFloat("DeltaY");
            captionShifts[look][0] = record.GetParameterFloat("DeltaX");
        }
        if (done)
            continue;
        if (Is(keyword, "Charset"))
        {
            font = ReadCharset(record, renderer);
        }
        else if (Is(keyword, "FadeSize"))
        {
            fadeSize = 1;
        }
        else if (Is(keyword, "DeltaTextPos"))
        {
            captionY = record.GetParameterFloat("y");
            captionX = record.GetParameterFloat("x");
            captionPlacement = 1;
        }
    }
}

void button_control_c::SetRectangle(float _left, float _top, float _right, float _bottom)
{
    left = _left;
    top = _top;
    right = _right;
    bottom = _bottom;
}

void button_control_c::Process(float _time)
{
    float width = right - left;
    float height = bottom - top;
    if (scene)
    {
        if (fadeSize != 0)
        {
            scene->SetViewport(left + width * fade * 0.5f, top + height * fade * 0.5f,
                               std::max(width * (1.0f - fade), min_fade_size),
                               std::max(height * (1.0f - fade), min_fade_size));
            // An unplaced button has no shape to keep.
            if (width != 0.0f)
                scene->SetAspect((height * 3.0f) / (width * 4.0f));
        }
        else
        {
            scene->SetOwnTransparency(fade);
            scene->SetViewport(left, top, width, height);
            if (width != 0.0f)
                scene->SetAspect(height / width);
        }
    }

    if (state != state_disabled)
    {
        bool inside = IsInside(pointerX, pointerY);
        if (!inside && state == state_over)
        {
            PlayClip(clip_enabled, _time);
            state = state_normal;
        }
        else if (inside && state == state_normal)
        {
            if (overSound)
                overSound->Play();
            PlayClip(clip_mouse_over, _time);
            state = state_over;
            hoverStart = _time;
        }
        if (state == state_active)
            clickPending = actionStart + clips[clip_action].GetLength() <= _time ? 1 : 0;
    }

    now = _time;
    if (scene)
    {
        scene->SetTime(_time, true);
        scene->Prepare();
    }
}

void button_control_c::OnButtonRelease()
{
    if (state != state_over)
        return;
    if (clickSound)
        clickSound->Play();
    actionStart = now;
    state = state_active;
    PlayClip(clip_action, now);
}

void button_control_c::GetState(menu_ret_c& _ret)
{
    if (clickPending != 0)
    {
        _ret.state = 2;
        clickPending = 0;
        if (IsInside(pointerX, pointerY))
        {
            state = state_over;
            PlayClip(clip_mouse_over, now);
        }
        else
        {
            state = state_normal;
            PlayClip(clip_enabled, now);
        }
        return;
    }
    _ret.state = state == state_active ? 1 : 0;
}

void button_control_c::OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2)
{
    if (IsPlaced())
    {
        pointerX = _x;
        pointerY = _y;
    }
    else
    {
        pointerX = -4.0f;
        pointerY = -4.0f;
    }
}

bool button_control_c::IsInside(float _x, float _y)
{
    return left <= pointerX && pointerX <= right && top <= pointerY && pointerY <= bottom;
}

void button_control_c::Disable(bool _enable)
{
    if (_enable)
    {
        state = state_normal;
        PlayClip(clip_enabled, now);
    }
    else
    {
        state = state_disabled;
        PlayClip(clip_disabled, now);
    }
}

bool button_control_c::IsDisabled()
{
    return state != state_disabled;
}

void button_control_c::SetVolume(float _decibels)
{
    if (overSound)
        overSound->SetVolume(_decibels);
    if (clickSound)
        clickSound->SetVolume(_decibels);
}

void button_control_c::Render()
{
    if (!IsPlaced())
        return;
    if (scene)
        scene->Draw();
    if (!font)
        return;
    float x;
    float y;
    if (captionPlacement == 1)
    {
        x = left + captionX;
        y = top + captionY;
    }
    else
    {
        float width = 0.0f;
        float height = 0.0f;
        font->MeasureText(width, height, caption.c_str());
        x = left + (right - left - width) / 2.0f;
        y = top + (bottom - top - height) / 2.0f;
    }
    static constexpr look_e looks[] = {look_disabled, look_normal, look_mouse_over, look_action};
    look_e look = state < 4 ? looks[state] : look_normal;
    font->DrawText(x + captionShifts[look][0], y + captionShifts[look][1], caption.c_str(),
                   captionColors[look], fade, 0);
}

hide_button_control_c::~hide_button_control_c()
{
    while (any_menu_control_c* item = items.GetHead())
    {
        items.Remove(item);
        delete item;
    }
}

void hide_button_control_c::Process(float _time)
{
    caption = prefix;
    caption += " > ";
    if (shownItem != nullptr)
        caption += shownItem->GetCaption();
    button_control_c::Process(_time);
}
