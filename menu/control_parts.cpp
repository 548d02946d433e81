/*
 * Gives menu controls their building blocks: keyword comparison, scene loading, fonts from
 * records, viewport ratios and shortened texts. The functions are independent of each other and
 * share no state, and the scenes and fonts they create belong to the caller.
 */
#include "menu/control_parts.h"

#include <cfloat>

#include "base/script.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "platform/win_string.h"

namespace
{
// Flag bit of a scene item: depth test.
constexpr std::uint32_t depth_test_flag = 4;
} // namespace

bool IsKeyword(const char* _keyword, const char* _name)
{
    return _stricmp(_keyword, _name) == 0;
}

std::unique_ptr<scene_c> LoadControlScene(const char* _file_name, renderer_c* _renderer, bool _depth_test_off)
{
    // Owned from the start, so an exception in the setup below does not leak the scene.
    std::unique_ptr<scene_c> scene(LoadScene(_file_name, _renderer));
    if (scene)
    {
        scene->SetClipPlanes(1.0f, 1000.0f);
        // Clears the one flag bit and leaves the other flags alone.
        if (_depth_test_off)
            scene->SetFlags(depth_test_flag, false);
    }
    return scene;
}

std::unique_ptr<screen_font_c> ReadCharset(const script_record_c& _record, renderer_c* _renderer)
{
    // The definition has to be complete before the last line, where the font is built from it.
    font_def_c definition(_record.GetParameter("name"), _record.GetParameterFloat("height"));
    definition.bold = _record.GetParameterInt("bold") != 0;
    definition.italic = _record.GetParameterInt("italic") != 0;
    definition.underline = _record.GetParameterInt("underline") != 0;
    definition.strikeout = _record.GetParameterInt("strikeout") != 0;
    definition.antialiasing = _record.GetParameterInt("antialiasing") != 0;
    return std::make_unique<screen_font_c>(definition, _renderer);
}

float ViewportAspect(float _height, float _width)
{
    // Written so that a width of 0 and a ratio that is not a number both give the floor.
    if (!(_width > 0.0f))
        return FLT_EPSILON;
    // 0.2 / 0.8 gives 0.25; a zero or negative height falls to the floor.
    const float ratio = _height / _width;
    return ratio > FLT_EPSILON ? ratio : FLT_EPSILON;
}

string_c CutText(screen_font_c& _font, const char* _text, float _width)
{
    string_c text(_text);
    if (_font.GetTextWidth(text.c_str()) <= _width)
        return text;
    while (text.GetLength() > 0)
    {
        // Shortens first and measures afterwards: "Menu" that is too wide is tried as "Men...",
        // then "Me...".
        text.Truncate(static_cast<int>(text.GetLength()) - 1);
        string_c cut = text + "...";
        if (_font.GetTextWidth(cut.c_str()) <= _width)
            return cut;
    }
    // The last resort, not checked against _width again.
    return string_c("...");
}
