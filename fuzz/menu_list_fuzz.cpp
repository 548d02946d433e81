// The menu list script with the page scripts it names (see menu_fuzz_support.h for the parts and
// the files they may name): the list is loaded whole and, on a second manager, step by step; every
// page is shown in turn, pointed at and clicked, and the menu drawn.
#include "fuzz/menu_fuzz_support.h"
#include "menu/menu_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    static const menu_fuzz_world_c world("menu_list");
    menu_fuzz_input_c input(world);
    input.WriteParts("list.txt", _data, _size);
    ReadCleanly(
        [&]
        {
            menu_manager_c menu(&input.renderer, input.audio.get());
            menu.LoadMenus("list.txt", 0);
            menu.SetActiveMenu(nullptr);
            float time = 0.0f;
            for (any_menu_c* page = menu.GetPages().GetHead(); page; page = menu.GetPages().Next(page))
            {
                menu.ShowMenu(page->GetName().c_str(), 0.5f);
                time += 1.0f;
                menu.Process(time);
                menu_fuzz_world_c::Poke(menu, time);
            }
            menu.ShowMenu(nullptr, 0.25f);
            menu.Process(time + 1.0f);
            menu.Render();
        });
    ReadCleanly(
        [&]
        {
            menu_manager_c menu(&input.renderer, input.audio.get());
            // A step a record; a list that names a long script many times takes more steps than
            // are run here.
            for (int step = 0; step < 2000 && menu.LoadMenus("list.txt", 1) < 1.0f; ++step)
            {
            }
        });
    return 0;
}
