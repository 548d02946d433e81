#include "menu/menu_manager.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "engine/scene.h"
#include "menu/button_control.h"
#include "menu/tests/menu_fixture.h"
#include "menu/tests/placed_access.h"

namespace
{
class manager_test_c : public menu_fixture_c
{
protected:
    void SetUp() override
    {
        menu_fixture_c::SetUp();
        Write("strings.txt", "Start\nQuit\n");
        Write("main.txt", "StringTableFile \"" + dir.File("strings.txt") + "\"\n" +
                              Button("Startgame", "x=0.1 y=0.1 w=0.2 h=0.1 text=0") +
                              Button("quit", "x=0.1 y=0.3 w=0.2 h=0.1 text=1"));
        Write("res.txt", Button("resolution_back", "x=0.1 y=0.1 w=0.2 h=0.1") +
                             Button("resolution_640", "x=0.1 y=0.3 w=0.2 h=0.1") +
                             Button("resolution_800", "x=0.1 y=0.5 w=0.2 h=0.1"));
        list = Write("allmenu.txt", "BackgroundScene \"" + dir.File("body.scn") + "\"\n" + "AddMenu main \"" +
                                        dir.File("main.txt") + "\"\n" + "AddMenu res_main \"" +
                                        dir.File("res.txt") + "\"\n");
    }

    float FadeOf(menu_manager_c& _manager, const char* _page, const char* _control)
    {
        return _manager.FindMenu(_page)->FindControl(_control)->GetFade();
    }

    // 2^17 records before a page of 256: near the page's start and its end, its part of a record is
    // below the float's resolution at that many records, and a sum of the records done and the
    // page's part would round to the whole list.
    std::string WriteLongList() const
    {
        std::string records;
        for (int i = 0; i < 256; ++i)
            records += "Nothing\n";
        const std::string page = Write("long_page.txt", records);
        std::string long_list;
        for (int i = 0; i < (1 << 17); ++i)
            long_list += "X\n";
        long_list += "AddMenu last \"" + page + "\"\n";
        return Write("long_list.txt", long_list);
    }

    std::string list;
};

TEST_F(manager_test_c, LoadsABackgroundAndTwoPagesInOneCallAllHidden)
{
    menu_manager_c manager(&renderer, nullptr);
    EXPECT_EQ(manager.LoadMenus(list.c_str(), 0), 1.0f);
    EXPECT_NE(manager.GetBackgroundScene(), nullptr);
    ASSERT_EQ(manager.GetPages().GetCount(), 2u);
    EXPECT_EQ(manager.GetRecordTotal(), 3);
    for (const char* name : {"main", "RES_MAIN"})
    {
        any_menu_c* page = manager.FindMenu(name);
        ASSERT_NE(page, nullptr) << name;
        EXPECT_FALSE(page->IsVisible());
        EXPECT_FALSE(page->HasScript());
    }
    // The last page's script ran to its end too.
    EXPECT_EQ(manager.FindMenu("res_main")->GetControls().GetCount(), 3u);
    EXPECT_EQ(manager.FindMenu("nothing"), nullptr);

    // Hidden pages draw nothing: only the background (which sets its viewport).
    renderer.ClearCalls();
    manager.Render();
    EXPECT_EQ(renderer.CountCalls("ClearViewport"), 0u);
    manager.SetActiveMenu("main");
    renderer.ClearCalls();
    manager.Render();
    EXPECT_EQ(renderer.CountCalls("ClearViewport"), 1u);
    EXPECT_EQ(renderer.GetCallNames().front(), "OnViewport");
}

TEST_F(manager_test_c, IncrementalProgressNeverFallsAndEndsAtOne)
{
    menu_manager_c manager(&renderer, nullptr);
    std::vector<float> progress;
    for (int i = 0; i < 50 && (progress.empty() || progress.back() < 1.0f); ++i)
        progress.push_back(manager.LoadMenus(list.c_str(), 1));
    ASSERT_EQ(progress.back(), 1.0f);
    // One step for the background, three for each page script.
    EXPECT_EQ(progress.size(), 7u);
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1], progress[i]) << i;
    EXPECT_EQ(manager.GetPages().GetCount(), 2u);
    EXPECT_EQ(manager.FindMenu("res_main")->GetControls().GetCount(), 3u);
}

TEST_F(manager_test_c, EmptyListsAndUnknownRecordsDoNotStall)
{
    menu_manager_c empty(&renderer, nullptr);
    EXPECT_EQ(empty.LoadMenus(Write("empty.txt", "").c_str(), 0), 1.0f);
    menu_manager_c odd(&renderer, nullptr);
    const std::string path =
        Write("odd.txt", "Something else\nAddMenu main \"" + dir.File("main.txt") + "\"\nMore\n");
    EXPECT_EQ(odd.LoadMenus(path.c_str(), 0), 1.0f);
    EXPECT_EQ(odd.FindMenu("main")->GetControls().GetCount(), 2u);
    menu_manager_c broken(&renderer, nullptr);
    EXPECT_THROW(broken.LoadMenus(Write("broken.txt", "AddMenu main\n").c_str(), 0), command_error_c);
}

TEST_F(manager_test_c, LoadingEndsWhenTheRecordsRunDisagreeWithTheRecordsCounted)
{
    // Lists whose reading gives other records than their count did: a record skipped as unknown
    // runs on into a line of parameters alone (no record, though text is left), or an included
    // script is written again between the count and its reading, with fewer or more records.
    const std::string page = "\"" + Write("page.txt", "Nothing here\n") + "\"";
    const std::string more = Write("more.txt", "");
    struct case_c
    {
        std::string list;
        // The included script at the count, and after the first step when not empty.
        std::string included;
        std::string included_later;
        std::int32_t counted;
        std::uint32_t pages;
    };
    const std::string include = "#include \"" + more + "\"\n";
    const case_c cases[] = {
        {"AddMenu a " + page + "\nUnknown record\nx=1\n", "", "", 2, 1},
        {"Unknown\nx=1 y=2\n", "", "", 1, 0},
        {"BackgroundScene \"" + dir.File("body.scn") + "\"\nOther\nMore\n<x=1\n", "", "", 3, 0},
        {"AddMenu a " + page + "\n" + include,
         "AddMenu b " + page + "\nAddMenu c " + page + "\nAddMenu d " + page + "\n",
         "AddMenu b " + page + "\n", 4, 2},
        {"AddMenu a " + page + "\n" + include, "AddMenu b " + page + "\nUnknown\nOther\n",
         "AddMenu b " + page + "\nUnknown\nOther\nMore\nAndMore\nx=1\n", 4, 2},
    };
    for (const case_c& test : cases)
    {
        const std::string path = Write("list.txt", test.list);
        Write("more.txt", test.included);
        menu_manager_c manager(&renderer, nullptr);
        std::vector<float> progress;
        // Each step reads a record of the list or of a page script; there are fewer than 20.
        for (int i = 0; i < 20 && (progress.empty() || progress.back() < 1.0f); ++i)
        {
            progress.push_back(manager.LoadMenus(path.c_str(), 1));
            if (i == 0 && !test.included_later.empty())
                Write("more.txt", test.included_later);
        }
        EXPECT_EQ(manager.GetRecordTotal(), test.counted) << test.list;
        EXPECT_EQ(manager.GetPages().GetCount(), test.pages) << test.list;
        EXPECT_EQ(progress.back(), 1.0f) << test.list;
        for (std::size_t i = 1; i < progress.size(); ++i)
            EXPECT_LE(progress[i - 1], progress[i]) << test.list << " step " << i;
        // The whole list at once is tried only where the steps ended, so that a list that would
        // never end fails above instead of stalling here.
        if (progress.back() != 1.0f || !test.included_later.empty())
            continue;
        menu_manager_c whole(&renderer, nullptr);
        EXPECT_EQ(whole.LoadMenus(path.c_str(), 0), 1.0f) << test.list;
        EXPECT_EQ(whole.GetRecordsStarted(), test.counted) << test.list;
        EXPECT_EQ(whole.GetPages().GetCount(), test.pages) << test.list;
    }
}

TEST_F(manager_test_c, IncrementalProgressIsOneOnlyOnceTheLastPageScriptEnds)
{
    const std::string path = WriteLongList();
    menu_manager_c manager(&renderer, nullptr);
    int steps = 0;
    float progress = 0.0f;
    for (; steps < 300 && progress < 1.0f; ++steps)
        progress = manager.LoadMenus(path.c_str(), 1);
    EXPECT_EQ(progress, 1.0f);
    // The skipped records go in the first step; a step for each record of the page.
    EXPECT_EQ(steps, 256);
    ASSERT_NE(manager.FindMenu("last"), nullptr);
    EXPECT_FALSE(manager.FindMenu("last")->HasScript());
}

TEST_F(manager_test_c, TheWholeListAtOnceRunsTheLastPageScriptToItsEnd)
{
    // The load ends where the last record ends, not where a rounded progress first reads 1.
    const std::string path = WriteLongList();
    menu_manager_c manager(&renderer, nullptr);
    EXPECT_EQ(manager.LoadMenus(path.c_str(), 0), 1.0f);
    EXPECT_EQ(manager.GetRecordsStarted(), (1 << 17) + 1);
    any_menu_c* page = manager.FindMenu("last");
    ASSERT_NE(page, nullptr);
    // Its script ran to its end, which is where a page is hidden.
    EXPECT_FALSE(page->HasScript());
    EXPECT_FALSE(page->IsVisible());
}

TEST_F(manager_test_c, ShowMenuFadesAPageInOverTheGivenLength)
{
    menu_manager_c manager(&renderer, nullptr);
    manager.LoadMenus(list.c_str(), 0);
    manager.SetActiveMenu(nullptr);
    manager.Process(1.0f);
    manager.ShowMenu("main", 0.5f);
    EXPECT_EQ(manager.GetSwitchState(), menu_manager_c::switch_show);
    EXPECT_TRUE(manager.FindMenu("main")->IsVisible());
    std::vector<float> fades;
    for (float t : {1.0f, 1.25f, 1.5f, 1.6f})
    {
        manager.Process(t);
        fades.push_back(FadeOf(manager, "main", "Startgame"));
    }
    EXPECT_FLOAT_EQ(fades[0], 1.0f);
    EXPECT_FLOAT_EQ(fades[1], 0.5f);
    EXPECT_FLOAT_EQ(fades[2], 0.0f); // the end test is strict: still switching
    EXPECT_EQ(fades[3], 0.0f);
    EXPECT_EQ(manager.GetSwitchState(), menu_manager_c::switch_idle);
    EXPECT_EQ(manager.GetCurrentMenu(), manager.FindMenu("main"));
    EXPECT_THROW(manager.ShowMenu("absent", 0.5f), list_error_c);
}

TEST_F(manager_test_c, ShowMenuDuringASwitchHidesEveryPageAndHidingLeavesThePageSet)
{
    menu_manager_c manager(&renderer, nullptr);
    manager.LoadMenus(list.c_str(), 0);
    manager.SetActiveMenu("main");
    manager.Process(1.0f);
    manager.ShowMenu("res_main", 0.5f);
    EXPECT_EQ(manager.GetSwitchState(), menu_manager_c::switch_hide_then_show);
    manager.Process(1.25f);
    EXPECT_FLOAT_EQ(FadeOf(manager, "main", "Startgame"), 0.5f);

    // A new switch cancels the running one: "main" is hidden at once, "main" fades in alone.
    manager.ShowMenu("main", 0.5f);
    EXPECT_EQ(manager.GetSwitchState(), menu_manager_c::switch_show);
    EXPECT_FALSE(manager.FindMenu("res_main")->IsVisible());
    EXPECT_TRUE(manager.FindMenu("main")->IsVisible());
    for (float t : {1.5f, 1.8f})
        manager.Process(t);
    EXPECT_EQ(manager.GetCurrentMenu(), manager.FindMenu("main"));

    manager.ShowMenu(nullptr, 0.25f);
    EXPECT_EQ(manager.GetSwitchState(), menu_manager_c::switch_hide);
    manager.Process(1.9f);
    EXPECT_FLOAT_EQ(FadeOf(manager, "main", "Startgame"), 0.4f);
    manager.Process(2.1f);
    EXPECT_EQ(manager.GetSwitchState(), menu_manager_c::switch_idle);
    EXPECT_EQ(manager.GetCurrentMenu(), manager.FindMenu("main"));
    EXPECT_FALSE(manager.FindMenu("main")->IsVisible());
    EXPECT_EQ(FadeOf(manager, "main", "Startgame"), 0.0f);
}

TEST_F(manager_test_c, AFadeOfNoLengthEndsOnTheNextLaterProcess)
{
    menu_manager_c manager(&renderer, nullptr);
    manager.LoadMenus(list.c_str(), 0);
    manager.SetActiveMenu("main");
    manager.Process(2.0f);
    manager.ShowMenu("res_main", 0.0f);
    manager.Process(2.0f);
    EXPECT_EQ(manager.GetSwitchState(), menu_manager_c::switch_hide_then_show);
    EXPECT_EQ(FadeOf(manager, "main", "Startgame"), 1.0f);
    manager.Process(2.01f); // hides "main" and, in the same call, starts showing "res_main"
    EXPECT_EQ(manager.GetSwitchState(), menu_manager_c::switch_show);
    EXPECT_FALSE(manager.FindMenu("main")->IsVisible());
    manager.Process(2.02f);
    EXPECT_EQ(manager.GetSwitchState(), menu_manager_c::switch_idle);
    EXPECT_EQ(manager.GetCurrentMenu(), manager.FindMenu("res_main"));
    EXPECT_EQ(FadeOf(manager, "res_main", "resolution_800"), 0.0f);
}

TEST_F(manager_test_c, AClickThroughTheManagerReachesTheShownPageOnly)
{
    menu_manager_c manager(&renderer, nullptr);
    manager.LoadMenus(list.c_str(), 0);
    manager.SetActiveMenu("main");
    manager.OnMouseMove(0.2f, 0.15f, 0, 0);
    manager.Process(0.1f);
    manager.OnButtonPress();
    manager.OnButtonRelease();
    std::vector<std::uint32_t> reported;
    for (float t : {0.2f, 0.61f, 0.7f})
    {
        manager.Process(t);
        reported.push_back(manager.FindMenu("main")->ControlGetStateNumber("Startgame"));
        EXPECT_EQ(manager.FindMenu("res_main")->ControlGetStateNumber("resolution_back"), 0u);
    }
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{1, 2, 0}));
    // The hidden page never saw the pointer.
    auto* back =
        dynamic_cast<button_control_c*>(manager.FindMenu("res_main")->FindControl("resolution_back"));
    EXPECT_EQ(placed_access_c::PointerX(*back), -1.0f);
}
} // namespace
