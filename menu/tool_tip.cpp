/*
 * Places a text box beside the pointer and draws it, its look read once from a definition script.
 * Per frame the caller sets the transparency, then calls Update, then Render: Update hands the
 * transparency to the scene while Render reads it for the text, so a later change would show the
 * two at different strengths. Both share textArea, which Update leaves shrunk to the text alone.
 */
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

// Defined here, where the font's type is complete, since the header only declares it and
// unique_ptr must see the whole type to delete it.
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
    // With a delay of 0.5 and a fade time of 0.25, a hover of 0.6 gives 1 - 0.1 / 0.25 = 0.6.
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
    rectangle_c& box = textArea;
    box.left = _pointer_x + offsetX - box_margin;
    box.top = _pointer_y + offsetY - box_margin;
    box.right = _pointer_x + offsetX + width + box_margin;
    box.bottom = _pointer_y + offsetY + height + box_margin;

    // Kept on the screen: the right and bottom edges first, so that a box larger than the screen
    // shows its top-left corner.
    if (box.right > 1.0f)
    {
        // The shift keeps the width: edges 0.96 and 1.08 become 0.88 and 1.0.
        box.left -= box.right - 1.0f;
        box.right = 1.0f;
    }
    if (box.bottom > 1.0f)
    {
        box.top -= box.bottom - 1.0f;
        box.bottom = 1.0f;
    }
    if (box.left < 0.0f)
    {
        box.right -= box.left;
        box.left = 0.0f;
    }
    if (box.top < 0.0f)
    {
        box.bottom -= box.top;
        box.top = 0.0f;
    }

    if (scene)
    {
        // The scene fills the box with its margin, so it must be placed before the margin is taken
        // off below.
        scene->SetViewport(box.left, box.top, box.Width(), box.Height());
        scene->SetAspect(box.Height() / box.Width());
        scene->SetOwnTransparency(transparency);
        scene->SetTime(_time, true);
        scene->Prepare();
    }

    box.left += box_margin;
    box.top += box_margin;
    box.right -= box_margin;
    box.bottom -= box_margin;
}

void tool_tip_c::Render()
{
    // An empty string counts as text in Update but draws no box.
    if (!font || !hasText || text.IsEmpty())
        return;
    if (scene)
        scene->Draw();
    font->DrawText(textArea.left, textArea.top, text.c_str(), colour, transparency, 0);
}
