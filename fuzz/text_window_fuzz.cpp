// A text window's text file: the input is the file of a justified window (and of a narrow one with
// a large font), wrapped to its rectangle, processed and drawn.
#include <cstdlib>

#include "fuzz/menu_fuzz_support.h"
#include "menu/string_array.h"
#include "menu/text_window_control.h"

namespace
{
const std::uint8_t justified[] =
    "BodyFile body.scn\n"
    "Charset name=Arial height=10 bold=0 italic=0 underline=0 strikeout=0 antialiasing=1\n"
    "CharsetColor {0.25 0.14 0.05}\nJustyfy 1\nJustyfyMaxSpace 0.025\n"
    "LeftMargin 0.015\nRightMargin 0.015\nUpMargin 0.015\nDownMargin 0.015\n"
    "YSpacing 0.004\n";
const std::uint8_t narrow[] =
    "Charset name=Arial height=40 bold=1 italic=1 underline=0 strikeout=0 antialiasing=0\n"
    "LeftMargin 0.01\nRightMargin 0.01\n";

void Show(menu_fuzz_input_c& _input, const char* _definition, float _left, float _top, float _right,
          float _bottom, std::size_t _size)
{
    string_array_c strings;
    ReadCleanly(
        [&]
        {
            text_window_control_c window("note", _definition, &_input.renderer, _input.audio.get(), &strings);
            window.SetRectangle(_left, _top, _right, _bottom);
            window.LoadText("text.txt");
            // Every line comes from at least one byte of the file, or from an empty paragraph.
            if (window.GetLines().size() > 2 * _size + 1)
                std::abort();
            window.Process(0.5f);
            window.Render();
        });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    static const menu_fuzz_world_c world("text_window", {menu_fuzz_world_c::Fixed("justified.txt", justified),
                                                         menu_fuzz_world_c::Fixed("narrow.txt", narrow)});
    menu_fuzz_input_c input(world);
    input.Write("text.txt", _data, _size);
    Show(input, "justified.txt", 0.725f, 0.26f, 0.98f, 0.7f, _size);
    Show(input, "narrow.txt", 0.4f, 0.1f, 0.45f, 0.9f, _size);
    return 0;
}
