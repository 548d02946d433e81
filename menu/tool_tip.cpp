#include "menu/tool_tip.h"

#include <algorithm>

#include "engine/font.h"
#include "engine/scene.h"
#include "menu/control_common.h"

namespace
{
// The box's margin around the text on every side, in screen fractions.
constexpr float box_margin = 0.01f;
} // namespace

tool_tip_c::tool_tip_c(const char* _definition_file, renderer_c* _renderer, audio_c* _audio,
                       string_array_c* _string_table)
    : any_menu_control_c("ToolTip", _definition_file, _renderer, _audio, _string_table)
{
    ProcessScript();
}

tool_tip_c::~tool_tip_c() = default;

void tool_tip_c::ProcessScript()
{
    if (!script)
        return;
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
    {
        if (IsKeyword(keyword, "Charset"))
        {
            font = ReadCharset(record, renderer);
        }
        else if (IsKeyword(keyword, "CharsetColor"))
        {
            const char* value = record.FindToken(1);
            colour = value != nullptr ? ParseVector(value) : vector3_c{0.0f, 0.0f, 0.0f};
        }
        else if (IsKeyword(keyword, "Time"))
        {
            fadeTime = record.GetParameterFloat("fadein");
            delay = record.GetParameterFloat("delay");
        }
        else if (IsKeyword(keyword, "Offset"))
        {
            offsetX = record.GetParameterFloat("x");
            offsetY = record.GetParameterFloat("y");
        }
        else if (IsKeyword(keyword, "BodyFile"))
        {
            scene = LoadControlScene(record.GetToken(1), renderer);
        }
    }
}

float tool_tip_c::TransparencyAfter(float _hover) const
{
    if (_hover < delay)
        return 1.0f;
    if (fadeTime <= 0.0f)
        return 0.0f;
    return std::max(1.0f - (_hover - delay) / fadeTime, 0.0f);
}

void tool_tip_c::Update(float _time, float _pointer_x, float _pointer_y, const char* _text)
{
    hasText = _text != nullptr;
    if (!hasText)
    {
        text.Clear();
        return;
    }
    text = _text;

    float width = 0.0f;
    float height = 0.0f;
    if (font)
        font->MeasureText(width, height, _text);
    left = _pointer_x + offsetX - box_margin;
    top = _pointer_y + offsetY - box_margin;
    right = _pointer_x + offsetX + width + box_margin;
    bottom = _pointer_y + offsetY + height + box_margin;

    // Kept on the screen: the right and bottom edges first, so that a box larger than the screen
    // shows its top-left corner.
    if (right > 1.0f)
    {
        left -= right - 1.0f;
        right = 1.0f;
    }
    if (bottom > 1.0f)
    {
        top -= bottom - 1.0f;
        bottom = 1.0f;
    }
    if (left < 0.0f)
    {
        right -= left;
        left = 0.0f;
    }
    if (top < 0.0f)
    {
        bottom -= top;
        top = 0.0f;
    }

    if (scene)
    {
        scene->SetViewport(left, top, right - left, bottom - top);
        scene->SetAspect((bottom - top) / (right - left));
        scene->SetOwnTransparency(transparency);
        scene->SetTime(_time, true);
        scene->Prepare();
    }

    left += box_margin;
    top += box_margin;
    right -= box_margin;
    bottom -= box_margin;
}

void tool_tip_c::Render()
{
    if (!font || !hasText || text.IsEmpty())
        return;
    if (scene)
        scene->Draw();
    font->DrawText(left, top, text.c_str(), colour, transparency, 0);
}
