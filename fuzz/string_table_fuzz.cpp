// A menu page's string table: the input read as the table, every entry looked up, and the table
// used by a page whose buttons and tool tips take their texts from it.
#include <cstdlib>
#include <cstring>

#include "fuzz/menu_fuzz_support.h"
#include "menu/menu_page.h"
#include "menu/string_array.h"

namespace
{
const std::uint8_t button[] =
    "BodyFile body.scn\n"
    "Disabled start=0 end=0.5 loop=0\nEnabled start=1 end=3 loop=1\n"
    "MouseOver start=4 end=4.25 loop=0\nAction start=5 end=5.4 loop=0\n"
    "Charset name=Arial height=15 bold=1 italic=0 underline=0 strikeout=0 antialiasing=1\n"
    "Enabled_Charset Color={1 0.97 0.88} DeltaX=0 DeltaY=0\n";
const std::uint8_t tip[] =
    "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0 antialiasing=1\n"
    "Time fadein=0.25 delay=0.7\nOffset x=0.015 y=0.035\nBodyFile body.scn\n";
const std::uint8_t page_script[] =
    "StringTableFile table.txt\nToolTip tip.txt\n"
    "ButtonControl first button.txt x=0.1 y=0.1 w=0.3 h=0.1 text=0 tooltiptext=1\n"
    "ButtonControl last button.txt x=0.1 y=0.5 w=0.3 h=0.1 text=2 tooltiptext=3\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    static const menu_fuzz_world_c world("string_table", {menu_fuzz_world_c::Fixed("button.txt", button),
                                                          menu_fuzz_world_c::Fixed("tip.txt", tip),
                                                          menu_fuzz_world_c::Fixed("page.txt", page_script)});
    menu_fuzz_input_c input(world);
    input.Write("table.txt", _data, _size);

    string_array_c table;
    ReadStringTable(table, "table.txt");
    // Every entry holds at least one byte of the file, and no more than a line may.
    if (table.GetCount() > _size)
        std::abort();
    for (std::uint32_t i = 0; i < table.GetCount(); ++i)
        if (std::strlen(table[i].c_str()) == 0 || std::strlen(table[i].c_str()) > 255)
            std::abort();
    table.FindText(-1);
    table.FindText(static_cast<std::int32_t>(table.GetCount()));

    any_menu_c page("fuzz", &input.renderer, input.audio.get());
    ReadCleanly(
        [&]
        {
            page.ExecuteScriptStep("page.txt", 0);
            menu_fuzz_world_c::Poke(page, 0.0f);
            page.Process(5.0f);
            page.Render();
        });
    return 0;
}
