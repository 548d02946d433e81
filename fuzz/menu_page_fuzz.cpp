// A menu page script with the definition scripts of its controls, its string table, tool tip and
// text files (see menu_fuzz_support.h for the parts and the files they may name): the page is
// made from it, shown, pointed at and clicked all over, typed into, and drawn.
#include "fuzz/menu_fuzz_support.h"
#include "menu/menu_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    static const menu_fuzz_world_c world("menu_page");
    menu_fuzz_input_c input(world);
    input.WriteParts("page.txt", _data, _size);
    any_menu_c page("fuzz", &input.renderer, input.audio.get());
    ReadCleanly(
        [&]
        {
            page.ExecuteScriptStep("page.txt", 0);
            page.BeginShow();
            page.Process(0.0f);
            menu_fuzz_world_c::Poke(page, 0.0f);
            for (std::uint32_t character : {97u, 55u, 32u, 8u, 13u})
                page.OnChar(character);
            page.OnKeyDown(0x28);
            page.OnKeyUp(0x28);
            page.BeginHide();
            page.Process(10.0f);
            page.Render();
        });
    return 0;
}
