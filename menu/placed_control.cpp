/*
 * Turns a control's edges, fade and pointer position into a viewport, aspect and transparency for
 * its scene, and into hover changes with their clip and sound. Derived controls pass in script
 * records and pointer moves; on each frame they place the scene, follow the pointer and set the
 * scene's time. The placing and animating steps do nothing while there is no scene.
 */
#include "menu/placed_control.h"

#include <algorithm>
#include <cfloat>

#include "audio/sample.h"
#include "base/script.h"
#include "engine/scene.h"
#include "menu/control_common.h"

namespace
{
// The smallest side a shrinking control keeps: the scene's viewport never collapses.
constexpr float min_fade_size = 0.0051f;
} // namespace

// All four parameters are looked up before the first write, so a partial record cannot leave a
// half-changed rectangle. With x 0.1, y 0.2, w 0.3 and h 0.4, right becomes 0.4 and bottom 0.6.
bool ReadSizedRectangle(const script_record_c& _record, rectangle_c& _rectangle)
{
    if (!_record.FindParameter("w") || !_record.FindParameter("h") || !_record.FindParameter("x") ||
        !_record.FindParameter("y"))
        return false;
    const float x = _record.GetParameterFloat("x");
    const float y = _record.GetParameterFloat("y");
    _rectangle = rectangle_c::FromSize(x, y, _record.GetParameterFloat("w"), _record.GetParameterFloat("h"));
    return true;
}

// The edges are taken unsorted: x1 has to be the smaller of its pair, and y1 too, or the size is
// negative and no point is held.
bool ReadCornerRectangle(const script_record_c& _record, rectangle_c& _rectangle)
{
    if (!_record.FindParameter("x1") || !_record.FindParameter("x2") || !_record.FindParameter("y1") ||
        !_record.FindParameter("y2"))
        return false;
    _rectangle.left = _record.GetParameterFloat("x1");
    _rectangle.right = _record.GetParameterFloat("x2");
    _rectangle.top = _record.GetParameterFloat("y1");
    _rectangle.bottom = _record.GetParameterFloat("y2");
    return true;
}

placed_control_c::placed_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                                   audio_c* _audio, string_array_c* _string_table)
    : any_menu_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
}

// Defined here, where scene_c and sample_c are complete types; the header only declares them, and
// the unique_ptr members need the full types to delete.
placed_control_c::~placed_control_c() = default;

bool placed_control_c::ReadBodyRecord(const char* _keyword, const script_record_c& _record, audio_c* _audio,
                                      std::unique_ptr<sample_c>* _action_sound)
{
    if (IsKeyword(_keyword, "BodyFile"))
        scene = LoadControlScene(_record.GetToken(1), renderer);
    else if (IsKeyword(_keyword, "FadeSize"))
        fadeSize = 1;
    else
        return ReadStateClip(_keyword, _record, state_clip_names, clips.data(), _audio, &overSound,
                             _action_sound);
    return true;
}

void placed_control_c::SetRectangle(float _left, float _top, float _right, float _bottom)
{
    rectangle = {_left, _top, _right, _bottom};
}

void placed_control_c::OnMouseMove(float _x, float _y, std::uint32_t _button1, std::uint32_t _button2)
{
    pointerX = _x;
    pointerY = _y;
}

bool placed_control_c::IsInside(float _x, float _y)
{
    return IsPointerIn(rectangle);
}

void placed_control_c::PlaceFadingScene()
{
    if (!scene)
        return;
    const float width = rectangle.Width();
    const float height = rectangle.Height();
    // Half of the lost size goes to each side, which keeps the centre still: left 0.1, width 0.4
    // and fade 0.25 give left 0.15 and width 0.3, centred on 0.3 as before. The aspect comes from
    // the unfaded sides, so it holds steady while the viewport shrinks.
    if (fadeSize != 0)
    {
        scene->SetViewport(rectangle.left + width * fade * 0.5f, rectangle.top + height * fade * 0.5f,
                           std::max(width * (1.0f - fade), min_fade_size),
                           std::max(height * (1.0f - fade), min_fade_size));
        // An unplaced control has no shape to keep.
        if (width != 0.0f)
            scene->SetAspect((height * 3.0f) / (width * 4.0f));
    }
    else
    {
        scene->SetOwnTransparency(fade);
        scene->SetViewport(rectangle.left, rectangle.top, width, height);
        if (width != 0.0f)
            scene->SetAspect(height / width);
    }
}

void placed_control_c::PlaceScene(bool _fade)
{
    if (!scene)
        return;
    const float width = rectangle.Width();
    const float height = rectangle.Height();
    scene->SetViewport(rectangle.left, rectangle.top, width, height);
    // An unplaced control has no shape to keep.
    if (width != 0.0f)
        scene->SetAspect(std::max(height / width, FLT_EPSILON));
    if (_fade)
        scene->SetOwnTransparency(fade);
}

// Acts only on a change of state, so a resting pointer does not restart the clip or repeat the
// sound on each frame.
void placed_control_c::FollowPointer(bool _inside, float _time)
{
    if (_inside && state == state_normal)
    {
        if (overSound)
            overSound->Play();
        PlayClip(clip_mouse_over, _time);
        state = state_over;
        hoverStart = _time;
    }
    else if (!_inside && state == state_over)
    {
        PlayClip(clip_enabled, _time);
        state = state_normal;
    }
}

void placed_control_c::FollowPointer(float _time)
{
    if (state != state_disabled)
        FollowPointer(IsUnderPointer(), _time);
}

// The hit test uses the full rectangle even in fade-size mode, because placing the scene leaves
// the stored edges alone.
void placed_control_c::PlaceAndFollowPointer(float _time)
{
    PlaceFadingScene();
    FollowPointer(_time);
}

void placed_control_c::AnimateScene(float _time)
{
    if (!scene)
        return;
    scene->SetTime(_time, true);
    scene->Prepare();
}
