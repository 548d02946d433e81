/*
 * Draws and drives a two-state control from two scenes, one for the border and one for the check
 * mark. The look reads the shared script records, then plays ranges, places and animates both
 * scenes; the checkable control adds the on flag and passes other records to its derived class;
 * the check box adds its square, its label and the click. The flag on is the truth and the played
 * range only shows it, so code that changes one has to update the other. Scenes, sounds and font
 * are optional and are tested before they are used directly.
 */
#include "menu/check_box_control.h"

#include <cfloat>

#include "audio/audio.h"
#include "audio/sample.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/button_control.h"
#include "menu/control_common.h"

// ---- The shared look ----------------------------------------------------------------------------

check_look_c::check_look_c(std::unique_ptr<scene_c>& _border_scene, std::unique_ptr<scene_c>& _check_scene,
                           std::array<anim_clip_c, 4>& _border_clips, std::unique_ptr<sample_c>& _over_sound)
    : borderScene(_border_scene), checkScene(_check_scene), clips(_border_clips), overSound(_over_sound)
{
}

// Defined where sample_c and screen_font_c are complete types, as their unique_ptr members need
// for deletion. The scenes and the over sound are references here and are freed by the control.
check_look_c::~check_look_c() = default;

bool check_look_c::ReadRecord(const script_record_c& _record, renderer_c* _renderer, audio_c* _audio)
{
    const char* keyword = _record.GetKeyword();
    if (IsKeyword(keyword, "BorderFile"))
    {
        borderScene = LoadControlScene(_record.GetToken(1), _renderer);
        return true;
    }
    if (IsKeyword(keyword, "CheckFile"))
    {
        checkScene = LoadControlScene(_record.GetToken(1), _renderer);
        return true;
    }
    // The order must match clip_e, because the index found here selects the range and its sound.
    static constexpr const char* clip_names[] = {"Border_Disabled", "Border_Enabled", "Border_MouseOver",
                                                 "Check_Disabled",  "Check_ON",       "Check_OFF"};
    for (std::uint32_t clip = 0; clip < clips.size(); ++clip)
    {
        if (!IsKeyword(keyword, clip_names[clip]))
            continue;
        clips[clip].Set(_record.GetParameterFloat("start"), _record.GetParameterFloat("end"),
                        _record.GetParameterInt("loop"));
        // Only the mouse-over, on and off ranges can carry a sound. On the other three a "sound"
        // parameter is ignored, and without an audio object the range is still read but stays
        // silent.
        std::unique_ptr<sample_c>* sound = clip == clip_border_mouse_over ? &overSound
                                           : clip == clip_check_on        ? &onSound
                                           : clip == clip_check_off       ? &offSound
                                                                          : nullptr;
        const char* file = _record.FindParameter("sound");
        if (sound != nullptr && file != nullptr && _audio != nullptr)
            sound->reset(_audio->CreateSource(file, 0.5f, 0));
        return true;
    }
    if (IsKeyword(keyword, "Charset"))
    {
        font = ReadCharset(_record, _renderer);
        return true;
    }
    if (IsKeyword(keyword, "CharsetColor"))
    {
        // The colour is read by position, starting at token 1, not from a named "Color" parameter
        // as in the button's records.
        _record.GetTokenVector(colour, 1);
        return true;
    }
    return false;
}

void check_look_c::Play(clip_e _clip, float _time)
{
    // Ranges 0 to 2 go to the border scene and 3 to 5 to the check scene, the same split that
    // clips_c makes when it looks up the range.
    scene_c* scene = _clip < clip_check_disabled ? borderScene.get() : checkScene.get();
    clips[_clip].Play(scene, _time);
}

void check_look_c::PlaySound(sample_c* _sound)
{
    if (_sound != nullptr)
        _sound->Play();
}

void check_look_c::ShowEnabled(bool _enabled, bool _checked, float _time)
{
    if (_enabled)
    {
        Play(clip_border_enabled, _time);
        Play(_checked ? clip_check_on : clip_check_off, _time);
    }
    else
    {
        Play(clip_border_disabled, _time);
        Play(clip_check_disabled, _time);
    }
}

void check_look_c::ShowChecked(bool _checked, bool _enabled, float _time)
{
    // A disabled control plays the off range even when _checked is true. If SetState stores 1
    // while the control is disabled, the mark appears only when Disable(true) runs ShowEnabled
    // with the stored flag.
    Play(_checked && _enabled ? clip_check_on : clip_check_off, _time);
}

void check_look_c::PlaceScenes(float _fade, float _x, float _y, float _width, float _height)
{
    // A box without width would give no aspect at all.
    float aspect = _height / _width;
    // The test is negated on purpose: a box of size 0 gives 0 / 0, which is not a number and fails
    // every ordered comparison, so a plain "less than" test would let it through. A square box of
    // 32 gives 1 and is left alone.
    if (!(aspect > FLT_EPSILON))
        aspect = FLT_EPSILON;
    for (scene_c* scene : {checkScene.get(), borderScene.get()})
    {
        if (scene == nullptr)
            continue;
        scene->SetOwnTransparency(_fade);
        scene->SetViewport(_x, _y, _width, _height);
        scene->SetAspect(aspect);
    }
}

void check_look_c::Animate(float _time)
{
    for (scene_c* scene : {checkScene.get(), borderScene.get()})
    {
        if (scene == nullptr)
            continue;
        scene->SetTime(_time, true);
        scene->Prepare();
    }
}

void check_look_c::SetVolume(float _decibels)
{
    for (sample_c* sound : {onSound.get(), offSound.get(), overSound.get()})
        if (sound != nullptr)
            sound->SetVolume(_decibels);
}

// ---- Controls with the check look ---------------------------------------------------------------

void checkable_control_c::SetVolume(float _decibels)
{
    look.SetVolume(_decibels);
}

void checkable_control_c::Disable(bool _enable)
{
    // The flag on is not touched, so a checked control that is disabled and enabled again comes
    // back checked.
    state = _enable ? state_normal : state_disabled;
    look.ShowEnabled(_enable, on != 0, now);
}

bool checkable_control_c::IsDisabled()
{
    return state != state_disabled;
}

void checkable_control_c::GetState(menu_ret_c& _ret)
{
    // The whole record is reset first, so the flag has to be written after it.
    _ret.Reset();
    _ret.flag = on;
}

void checkable_control_c::SetState(menu_ret_c* _ret)
{
    if (_ret == nullptr)
        return;
    // Setting the flag from outside changes the check range but plays no sound, unlike a click.
    on = _ret->flag;
    look.ShowChecked(on != 0, state != state_disabled, now);
}

void checkable_control_c::ProcessScript()
{
    if (!script)
        return;
    // The record is fetched once and read again after each NextRecord, so it always stands for the
    // current line of the script.
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
        if (!look.ReadRecord(record, renderer, audio))
            ReadOwnRecord(keyword, record);
}

// ---- The check box ------------------------------------------------------------------------------

check_box_control_c::check_box_control_c(const char* _name, const char* _definition_file,
                                         renderer_c* _renderer, audio_c* _audio,
                                         string_array_c* _string_table)
    : checkable_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
    // Called from this constructor's body and not from a base class, because ProcessScript needs
    // ReadOwnRecord, which is pure virtual until this class is being constructed.
    ProcessScript();
    Disable(true);
}

check_box_control_c::~check_box_control_c() = default;

void check_box_control_c::ReadOwnRecord(const char* _keyword, const script_record_c& _record)
{
    if (IsKeyword(_keyword, "Size"))
    {
        // Only "y" is read and serves as both sides. The box is rebuilt around its present corner,
        // so a position already set is kept.
        size = _record.GetParameterFloat("y");
        box = rectangle_c::FromSize(box.left, box.top, size, size);
    }
    else if (IsKeyword(_keyword, "DeltaTextPos"))
    {
        labelX = _record.GetParameterFloat("x");
        labelY = _record.GetParameterFloat("y");
        labelPlacement = label_offset;
    }
    else if (IsKeyword(_keyword, "InverseRenderOrder"))
    {
        inverseRenderOrder = 1;
    }
}

void check_box_control_c::Process(float _time)
{
    // The scenes are placed from the corner last given to SetPosition. Animate comes last, so a
    // range started while following the pointer is posed in this same frame.
    look.PlaceScenes(fade, box.left, box.top, size, size);
    FollowPointer(_time);
    now = _time;
    look.Animate(_time);
}

void check_box_control_c::Render()
{
    // The scene drawn second lies over the first: normally the check mark over the border, and the
    // reverse with inverseRenderOrder.
    scene_c* first = inverseRenderOrder != 0 ? look.checkScene.get() : look.borderScene.get();
    scene_c* second = inverseRenderOrder != 0 ? look.borderScene.get() : look.checkScene.get();
    if (first != nullptr)
        first->Draw();
    if (second != nullptr)
        second->Draw();
    if (!look.font)
        return;
    float label_x = box.left + labelX;
    float label_y = box.top + labelY;
    if (labelPlacement == label_beside)
    {
        // The label starts at the box's right edge with its line centred on the box: top 100, size
        // 32 and line height 20 give 100 + 16 - 10 = 106.
        label_x = box.right;
        label_y = box.top + size * 0.5f - look.font->GetLineHeight() * 0.5f;
    }
    float transparency = state == state_disabled ? fade * 0.5f : fade;
    look.font->DrawText(label_x, label_y, label.c_str(), look.colour, transparency, 0);
}

void check_box_control_c::OnButtonRelease()
{
    // The pointer is followed first, so the state tested next is current. The flip takes effect at
    // once, with no wait for the range to finish, and any non-zero flag counts as checked and goes
    // to 0.
    FollowPointerBeforeClick();
    if (state != state_over)
        return;
    if (on != 0)
    {
        look.PlaySound(look.offSound.get());
        look.Play(check_look_c::clip_check_off, now);
        on = 0;
    }
    else
    {
        look.PlaySound(look.onSound.get());
        look.Play(check_look_c::clip_check_on, now);
        on = 1;
    }
}

bool check_box_control_c::IsInside(float _x, float _y)
{
    // A copy is widened, so the box itself keeps its size: a box from 10 to 42 with a label 50
    // wide reacts up to 92. A label at an offset adds nothing to the area.
    rectangle_c area = box;
    if (labelPlacement == label_beside && look.font)
        area.right += look.font->GetTextWidth(label.c_str());
    return IsPointerIn(area);
}
