// The menu's generated content, loaded as the game loads it: the menu manager with the real pages
// and buttons on the recording renderer and the sound device over the mixer. Every string index a
// page script uses is in its table, every button the game reads is on its page with a body scene,
// a camera, a caption, sounds and a rectangle of its own, a click on each one is reported, and the
// credits and the boards play for as long as the game times them.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsound_audio.h"
#include "audio/ogg.h"
#include "audio/wave.h"
#include "base/file.h"
#include "base/script.h"
#include "engine/camera.h"
#include "engine/null_object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "menu/board_control.h"
#include "menu/button_control.h"
#include "menu/check_box_control.h"
#include "menu/combo_box_control.h"
#include "menu/drag_control.h"
#include "menu/gfx_button_control.h"
#include "menu/list_box_control.h"
#include "menu/menu_manager.h"
#include "menu/menu_page.h"
#include "menu/progress_bar_control.h"
#include "menu/slider_control.h"
#include "menu/string_array.h"
#include "menu/tab_control.h"
#include "menu/tests/placed_access.h"
#include "menu/text_box_control.h"
#include "menu/text_window_control.h"
#include "platform/testing/dsound_test.h"
#include "tools/content/menu_content.h"
#include "tools/content/sounds.h"
#include "tools/testing/recording_renderer.h"
#include "tools/testing/temp_dir.h"

namespace
{
// Takes its argument by value, so the shared path constants stay as they are and only the returned
// copy carries backslashes. The tests use it to hand the loaders paths in the form the scripts
// use.
std::string Backslashed(std::string _path)
{
    std::replace(_path.begin(), _path.end(), '/', '\\');
    return _path;
}

// The records of a script file, read by the engine's own reader.
std::vector<script_record_c> Records(const std::string& _file)
{
    std::vector<script_record_c> records;
    script_c script(_file.c_str());
    // NextRecord has to succeed before GetRecord is read, so a file that yields no record gives an
    // empty vector and the caller's own checks must notice it.
    while (script.NextRecord())
        records.push_back(script.GetRecord());
    return records;
}

// Returns the first record whose keyword matches, ignoring case, or null when there is none. The
// pointer leads into the caller's vector, so that vector must be a named local that outlives every
// use of the result.
const script_record_c* FindRecord(const std::vector<script_record_c>& _records, const char* _keyword)
{
    for (const script_record_c& record : _records)
        if (_stricmp(record.GetKeyword(), _keyword) == 0)
            return &record;
    return nullptr;
}

// A null result is how the tests tell a plain button from a graphic one. The name must match
// exactly, including case, and the pointer stays valid only as long as the page content it was
// found in.
const menu_graphic_button_c* GraphicButton(const menu_page_content_c& _page, const char* _name)
{
    for (const menu_graphic_button_c& button : _page.graphic_buttons)
        if (std::string(button.name) == _name)
            return &button;
    return nullptr;
}

// Reads the length of a scene from its channel. The result is compared with clip ends and passed
// back as a time to PositionAt, so it shares their unit.
float LastFrame(scene_c& _scene)
{
    return *_scene.GetChannel(scene_c::CHANNEL_LAST_FRAME);
}

// Moves the scene to the given time and returns where the named item then stands in the world. The
// scene is left at that time, so each call disturbs the pose but not the positions returned
// earlier, which are copies. A missing item fails the test and yields the origin, so later
// distance checks may fail as well.
vector3_c PositionAt(scene_c& _scene, const char* _item, float _time)
{
    // The time is set first and the scene prepared after it, so that the matrix read below belongs
    // to this time and not to the pose of the call before.
    _scene.SetTime(_time, true);
    _scene.Prepare();
    null_object_c* item = _scene.GetItems().FindByName(_item);
    EXPECT_NE(item, nullptr) << _item;
    if (!item)
        return {0.0f, 0.0f, 0.0f};
    // Row 3 of the 4x3 world matrix is the translation; rows 0 to 2 hold the rotation and scale.
    const matrix4x3_c& matrix = item->GetWorldMatrix();
    return {matrix[3][0], matrix[3][1], matrix[3][2]};
}

// The content is generated once for the whole suite, while each test gets a renderer, a sound
// recorder, an audio device and a manager of its own. Every test runs with the generated directory
// as its working directory, which is why the relative paths in the tests and in the scripts
// resolve. A test must not change the generated files, as the next one reads the same ones.
class menu_content_test_c : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new temp_dir_c("tovrane_menu_content");
        // On this early return root stays empty, and SetUp turns that into a failure of each test.
        if (!dir->IsValid())
            return;
        root = dir->File("content");
        MakeSounds(root);
        MakeMenuContent(root);
    }

    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to look
        // for content that was never generated.
        ASSERT_FALSE(root.empty());
        saved = std::filesystem::current_path();
        std::filesystem::current_path(root);
        renderer.SetResolution(1024, 768);
        renderer.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        // Manual output and the recorder are in place before the device below is created, so the
        // device meets them from its first call on.
        dsound_test::SetManualOutput(true);
        dsound_test::SetRecorder(&sound);
        audio = std::make_unique<dsound_audio_c>(nullptr, 2, 44100, 16, audio_c::flag_3d);
    }

    void TearDown() override
    {
        // The manager was given a raw pointer to the audio device, so it goes first. The recorder
        // is detached only after the device is gone, so whatever the device does while closing
        // still finds a live recorder.
        manager.reset();
        audio.reset();
        dsound_test::SetRecorder(nullptr);
        dsound_test::SetManualOutput(false);
        std::filesystem::current_path(saved);
    }

    // The whole menu as the game loads it: every page hidden, then none current.
    void LoadMenu()
    {
        // The manager receives raw pointers to the fixture's renderer and audio device, so both
        // must outlive it.
        manager = std::make_unique<menu_manager_c>(&renderer, audio.get());
        // The capture surrounds the load alone. Anything a script reader writes to stderr ends up
        // in the string compared below and fails the test, even if the load itself reaches its
        // end.
        testing::internal::CaptureStderr();
        const float progress = manager->LoadMenus(Backslashed(menu_list_file).c_str(), 0);
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(progress, 1.0f);
        EXPECT_EQ(messages, "") << "the menu scripts showed messages";
        manager->SetActiveMenu(nullptr);
    }

    // Returns null when the page does not exist and also when the control found there is not a
    // button_control_c, so callers assert on the result before using it.
    button_control_c* Button(const char* _page, const char* _name)
    {
        any_menu_c* page = manager->FindMenu(_page);
        if (!page)
            return nullptr;
        return dynamic_cast<button_control_c*>(page->FindControl(_name));
    }

    static temp_dir_c* dir;
    // Empty until the temporary directory has been made; SetUp relies on this as its sign of
    // success.
    static std::string root;
    // The working directory from before the test, put back in TearDown. The directory belongs to
    // the whole process, so leaving it changed would reach into the tests that follow.
    std::filesystem::path saved;
    recording_renderer_c renderer;
    // The device layer is handed the address of this recorder, so it has to stay alive until
    // TearDown has detached it.
    dsound_test::recorder_c sound;
    std::unique_ptr<dsound_audio_c> audio;
    std::unique_ptr<menu_manager_c> manager;
};

temp_dir_c* menu_content_test_c::dir = nullptr;
std::string menu_content_test_c::root;

TEST_F(menu_content_test_c, EveryListedFileIsWrittenAndTheGameFindsBothPages)
{
    // The listed names are relative and are found because SetUp has entered the generated
    // directory.
    for (const std::string& file : MenuContentFiles())
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    std::vector<std::string> names;
    for (const menu_page_content_c& page : MenuPages())
        names.push_back(page.name);
    // The order counts here, unlike that of the buttons below: other tests take index 0 for the
    // main page.
    EXPECT_EQ(names, (std::vector<std::string>{"main", "res_main"}));
    std::vector<std::string> main_buttons(MenuPages()[0].buttons.begin(), MenuPages()[0].buttons.end());
    // Sorting makes the check independent of the order of the buttons on the page. The comparison
    // is by character code, so the capital in "Startgame" puts it before the lower-case names.
    std::sort(main_buttons.begin(), main_buttons.end());
    EXPECT_EQ(main_buttons, (std::vector<std::string>{"Startgame", "credits", "highscore", "quit", "res"}));
    std::vector<std::string> res_buttons(MenuPages()[1].buttons.begin(), MenuPages()[1].buttons.end());
    std::sort(res_buttons.begin(), res_buttons.end());
    EXPECT_EQ(res_buttons, (std::vector<std::string>{"resolution_1024", "resolution_640", "resolution_800",
                                                     "resolution_back"}));
}

TEST_F(menu_content_test_c, EveryRunWritesTheSameBytes)
{
    const std::string again = dir->File("again");
    // Only the menu content is made a second time, without the sounds, so the comparison covers
    // just the files MenuContentFiles lists.
    MakeMenuContent(again);
    auto bytes = [](const std::filesystem::path& _path)
    {
        ifs_file_c file(_path.string().c_str());
        return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
    };
    for (const std::string& file : MenuContentFiles())
    {
        const std::string first = bytes(std::filesystem::path(root) / file);
        // Without this check, two files that both read as empty would compare equal and pass.
        EXPECT_FALSE(first.empty()) << file;
        EXPECT_EQ(first, bytes(std::filesystem::path(again) / file)) << file;
    }
}

TEST_F(menu_content_test_c, EveryStringIndexOfEveryPageScriptIsInItsTable)
{
    for (const menu_page_content_c& page : MenuPages())
    {
        // The table starts empty for each page and is filled when the StringTableFile record comes
        // by. That record must therefore stand before every record with a text, or its indexes are
        // checked against an empty table.
        string_array_c table;
        // Counts the text and tooltiptext parameters, so that a button without one is noticed as
        // well as one with a wrong index. The main page has five buttons, one of them graphic, so
        // 2 * 5 - 1 = 9 are expected. The AddItem indexes are checked but not counted.
        int indexes = 0;
        for (const script_record_c& record : Records(page.script))
        {
            if (_stricmp(record.GetKeyword(), "StringTableFile") == 0)
            {
                ReadStringTable(table, record.GetToken(1));
                ASSERT_GT(table.GetCount(), 0u) << page.script;
                continue;
            }
            for (const char* parameter : {"text", "tooltiptext"})
                if (record.FindParameter(parameter))
                {
                    ++indexes;
                    EXPECT_TRUE(table.IsValidIndex(record.GetParameterInt(parameter)))
                        << page.script << ": " << record.GetToken(1) << " " << parameter;
                }
            if (_stricmp(record.GetKeyword(), "AddItem") == 0)
            {
                EXPECT_TRUE(table.IsValidIndex(static_cast<std::int32_t>(record.GetTokenFloat(2))));
            }
        }
        // A caption and a tool-tip text for every button, a tool-tip text for a graphic one.
        EXPECT_EQ(indexes,
                  2 * static_cast<int>(page.buttons.size()) - static_cast<int>(page.graphic_buttons.size()))
            << page.script;
    }
}

TEST_F(menu_content_test_c, EveryButtonTheGameReadsIsOnItsPageWithBodyCaptionSoundsAndItsOwnPlace)
{
    LoadMenu();
    EXPECT_NE(manager->GetBackgroundScene(), nullptr);
    EXPECT_NE(manager->GetBackgroundScene()->GetCurrentCamera(), nullptr);
    for (const menu_page_content_c& page : MenuPages())
    {
        any_menu_c* menu = manager->FindMenu(page.name);
        ASSERT_NE(menu, nullptr) << page.name;
        std::vector<button_control_c*> buttons;
        for (const char* name : page.buttons)
        {
            // Graphic buttons are picked by a ray and not by a rectangle, so the checks of edges
            // and caption below do not fit them; they have a test of their own.
            if (GraphicButton(page, name))
                continue;
            button_control_c* button = Button(page.name, name);
            ASSERT_NE(button, nullptr) << page.name << " " << name;
            buttons.push_back(button);
            ASSERT_NE(button->GetScene(), nullptr) << name;
            EXPECT_NE(button->GetScene()->GetCurrentCamera(), nullptr) << name;
            EXPECT_NE(button->GetFont(), nullptr) << name;
            EXPECT_FALSE(button->GetCaption().IsEmpty()) << name;
            EXPECT_NE(placed_access_c::OverSound(*button), nullptr) << name;
            EXPECT_NE(button->GetClickSound(), nullptr) << name;
            // Every state needs a stretch of its own with some length; a clip left out or with
            // equal ends would show up here as zero.
            for (auto clip : {button_control_c::clip_disabled, button_control_c::clip_enabled,
                              button_control_c::clip_mouse_over, button_control_c::clip_action})
                EXPECT_GT(button->GetClip(clip).GetLength(), 0.0f) << name << " clip " << clip;
            // The click is reported once the "Action" clip has run: short enough to feel at once.
            const anim_clip_c& action = button->GetClip(button_control_c::clip_action);
            EXPECT_LE(action.GetLength(), 0.5f) << name;
            // The edges are fractions of the screen, from 0 at the left and top to 1 at the right
            // and bottom.
            EXPECT_GE(button->GetLeft(), 0.0f);
            EXPECT_GE(button->GetTop(), 0.0f);
            EXPECT_LE(button->GetRight(), 1.0f);
            EXPECT_LE(button->GetBottom(), 1.0f);
            EXPECT_LT(button->GetLeft(), button->GetRight());
            EXPECT_LT(button->GetTop(), button->GetBottom());
            // The caption fits inside its button at the smallest resolution the menu offers.
            renderer.SetResolution(640, 480);
            // MeasureText answers in the same screen fractions as the button edges, and the same
            // font may take a larger share of a smaller screen. The resolution is put back right
            // after measuring, so that the next button starts from 1024 by 768 again.
            float width = 0.0f, height = 0.0f;
            button->GetFont()->MeasureText(width, height, button->GetCaption().c_str());
            renderer.SetResolution(1024, 768);
            // The caption may fill less than four fifths of the width: on a button 0.25 wide it
            // has to stay under 0.2. In height it only has to be smaller than the button.
            EXPECT_LT(width, 0.8f * (button->GetRight() - button->GetLeft())) << name;
            EXPECT_LT(height, button->GetBottom() - button->GetTop()) << name;
        }
        // Each pair is compared once, as b starts after a.
        for (std::size_t a = 0; a < buttons.size(); ++a)
            for (std::size_t b = a + 1; b < buttons.size(); ++b)
            {
                // Two rectangles are apart when one ends before the other begins on at least one
                // axis. Shared edges count as apart: a right edge at 0.5 beside a left edge at 0.5
                // passes.
                const bool apart = buttons[a]->GetRight() <= buttons[b]->GetLeft() ||
                                   buttons[b]->GetRight() <= buttons[a]->GetLeft() ||
                                   buttons[a]->GetBottom() <= buttons[b]->GetTop() ||
                                   buttons[b]->GetBottom() <= buttons[a]->GetTop();
                EXPECT_TRUE(apart) << page.name << ": " << page.buttons[a] << " and " << page.buttons[b];
            }
    }
}

TEST_F(menu_content_test_c, AClickOnEachButtonIsReportedOnceAfterItsClip)
{
    LoadMenu();
    // One clock runs through both pages and is never set back, so the manager sees time only move
    // forward.
    float now = 0.0f;
    for (const menu_page_content_c& page : MenuPages())
    {
        manager->SetActiveMenu(page.name);
        any_menu_c* menu = manager->FindMenu(page.name);
        for (const char* name : page.buttons)
        {
            // A graphic button has no rectangle to take the middle of, so its content names a
            // point on the screen that hits it.
            if (const menu_graphic_button_c* graphic = GraphicButton(page, name))
                manager->OnMouseMove(graphic->x, graphic->y, 0, 0);
            else
            {
                button_control_c* button = Button(page.name, name);
                ASSERT_NE(button, nullptr);
                manager->OnMouseMove(0.5f * (button->GetLeft() + button->GetRight()),
                                     0.5f * (button->GetTop() + button->GetBottom()), 0, 0);
            }
            // One frame passes between the move and the press, so the button already knows the
            // pointer is over it when the press arrives.
            now += 0.05f;
            manager->Process(now);
            manager->OnButtonPress();
            manager->OnButtonRelease();
            int clicks = 0;
            // 40 frames of 0.05 make 2 seconds, well beyond the 0.5 that the other tests allow an
            // action clip, so a late report would still be counted.
            for (int frame = 0; frame < 40; ++frame)
            {
                now += 0.05f;
                manager->Process(now);
                menu_ret_c state;
                menu->ControlGetState(name, state);
                // State 2 is the reported click. It is counted in every frame, so a click that
                // never comes and one that stays reported for several frames both fail.
                clicks += state.state == 2 ? 1 : 0;
            }
            EXPECT_EQ(clicks, 1) << page.name << " " << name;
        }
        // Moves the pointer off the screen, so that the next page does not open with one of its
        // buttons already under it.
        manager->OnMouseMove(-1.0f, -1.0f, 0, 0);
    }
}

// The main page's credits is a plaque picked by the ray through the pointer: over it, the pointer
// brings its "MouseOver" stretch; beside it, nothing; a click runs "Action" and reports state 2 once.
TEST_F(menu_content_test_c, TheGraphicButtonIsPickedByItsNamedItemAndReportsItsClick)
{
    // Guards the index below; the test is written for a page with exactly one graphic button.
    ASSERT_EQ(MenuPages()[0].graphic_buttons.size(), 1u);
    const menu_graphic_button_c& credits = MenuPages()[0].graphic_buttons[0];
    EXPECT_EQ(std::string(credits.name), "credits");
    LoadMenu();
    manager->SetActiveMenu("main");
    any_menu_c* menu = manager->FindMenu("main");
    auto* button = dynamic_cast<gfx_button_control_c*>(menu->FindControl("credits"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->GetScene(), nullptr);
    EXPECT_NE(button->GetScene()->GetCurrentCamera(), nullptr);
    // The name has to be set and also to exist in the button's scene, as the ray is tested against
    // that one item.
    ASSERT_FALSE(button->GetRayTestName().IsEmpty());
    EXPECT_NE(button->GetScene()->GetItems().FindByName(button->GetRayTestName().c_str()), nullptr);
    EXPECT_NE(placed_access_c::OverSound(*button), nullptr);
    EXPECT_NE(button->GetActionSound(), nullptr);
    for (auto clip : {gfx_button_control_c::clip_disabled, gfx_button_control_c::clip_enabled,
                      gfx_button_control_c::clip_mouse_over, gfx_button_control_c::clip_action,
                      gfx_button_control_c::clip_go_in, gfx_button_control_c::clip_go_out})
        EXPECT_GT(button->GetClip(clip).GetLength(), 0.0f) << clip;
    EXPECT_LE(button->GetClip(gfx_button_control_c::clip_action).GetLength(), 0.5f);

    // Settled after the page's showing, then the pointer beside the plaque and over it.
    float now = 0.0f;
    // 30 frames of 0.05 give the page 1.5 seconds to finish appearing before the pointer matters.
    for (int frame = 0; frame < 30; ++frame)
        manager->Process(now += 0.05f);
    manager->OnMouseMove(credits.x, credits.y - 0.06f, 0, 0);
    manager->Process(now += 0.05f);
    // The same arguments are expected to give false here and true further down, so the answer must
    // come from the pointer the manager was told of and not from the point passed in.
    EXPECT_FALSE(button->IsInside(0.0f, 0.0f));
    EXPECT_EQ(button->GetStateValue(), any_menu_control_c::state_normal);
    manager->OnMouseMove(credits.x, credits.y, 0, 0);
    manager->Process(now += 0.05f);
    EXPECT_TRUE(button->IsInside(0.0f, 0.0f));
    EXPECT_EQ(button->GetStateValue(), any_menu_control_c::state_over);
    // Has to be fatal, as building a std::string from a null pointer is undefined.
    ASSERT_NE(button->GetToolTipText(), nullptr);
    EXPECT_EQ(std::string(button->GetToolTipText()), "Who made the game");
    manager->OnButtonPress();
    manager->OnButtonRelease();
    // One state per frame for a full second, twice the longest action clip accepted above, so the
    // report of the click falls inside the record.
    std::vector<int> states;
    for (int frame = 0; frame < 20; ++frame)
    {
        manager->Process(now += 0.05f);
        menu_ret_c state;
        menu->ControlGetState("credits", state);
        states.push_back(state.state);
    }
    EXPECT_EQ(std::count(states.begin(), states.end(), 2), 1);
    // Active while its "Action" stretch runs, before the click is reported.
    EXPECT_EQ(states.front(), 1);
}

// The fixture page, which the menu list does not name, holds one control of every kind: each is made
// by the real page script without a message and draws on the renderer (but the drag square, an
// area that holds the drag item, which stays a control of the page).
TEST_F(menu_content_test_c, TheFixturePageMakesAndDrawsEveryKindOfControl)
{
    // The list is searched as plain text, so the word must not appear in it anywhere, not even in
    // a comment.
    ifs_file_c list(Backslashed(menu_list_file).c_str());
    const std::string listed(reinterpret_cast<const char*>(list.GetData()), list.GetSize());
    EXPECT_EQ(listed.find("fixtures"), std::string::npos);

    // The page is built directly, without a manager, so the test itself has to run its script,
    // show it and process it.
    any_menu_c page("fixtures", &renderer, audio.get());
    testing::internal::CaptureStderr();
    const float progress = page.ExecuteScriptStep(Backslashed(menu_fixture_page).c_str(), 0);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_EQ(progress, 1.0f);
    EXPECT_EQ(messages, "");

    auto* square = dynamic_cast<drag_square_control_c*>(page.FindControl("square"));
    ASSERT_NE(square, nullptr);
    // Checked before front() is called, which is undefined on an empty container.
    ASSERT_EQ(square->GetItems().size(), 1u);
    any_menu_control_c* piece = square->GetItems().front();
    // The drag item sits inside the square and must still be found by name on the page, as the
    // same object.
    EXPECT_EQ(page.FindControl("piece"), piece);
    // Keeps the control together with the outcome of the cast, so a wrong or missing kind is
    // reported by name and can be skipped in the drawing loop.
    struct kind_c
    {
        const char* name;
        any_menu_control_c* control;
        bool made;
    };
    // Looks the control up by name and tries the cast to T. A dynamic_cast of null gives null, so
    // a missing control counts as not made instead of crashing. The kind cannot be deduced from
    // the name, so each call spells out operator() with its type.
    auto made = [&]<typename T>(const char* _name)
    {
        any_menu_control_c* control = page.FindControl(_name);
        return kind_c{_name, control, dynamic_cast<T*>(control) != nullptr};
    };
    const kind_c kinds[] = {
        made.operator()<board_control_c>("board"),
        made.operator()<button_control_c>("button"),
        made.operator()<gfx_button_control_c>("plaque"),
        made.operator()<text_window_control_c>("note"),
        made.operator()<slider_control_c>("vertical"),
        made.operator()<slider_horizontal_control_c>("horizontal"),
        made.operator()<list_box_control_c>("list"),
        made.operator()<combo_box_control_c>("combo"),
        made.operator()<progress_bar_control_c>("progress"),
        made.operator()<tab_control_c>("tab"),
        {"square", square, true},
        {"piece", piece, dynamic_cast<drag_item_control_c*>(piece) != nullptr},
        made.operator()<check_box_control_c>("check"),
        made.operator()<text_box_control_c>("text"),
    };
    for (const kind_c& kind : kinds)
        EXPECT_TRUE(kind.made) << kind.name;
    if (auto* list = dynamic_cast<list_box_control_c*>(page.FindControl("list")))
    {
        EXPECT_EQ(list->GetItems().size(), 3u);
    }

    page.BeginShow();
    // About two seconds of frames, so that the controls are drawn after the page has been shown
    // and not at its very first moment.
    for (float now = 0.0f; now < 2.0f; now += 0.1f)
        page.Process(now);
    for (const kind_c& kind : kinds)
    {
        // Already reported by the loop above; its control may be null, so it must not be drawn.
        if (!kind.made)
            continue;
        // Clears the calls of the control before, so that what is recorded next comes from this
        // one alone. The check then compares two truths: the square must leave the record empty
        // and every other control must not.
        renderer.ClearCalls();
        kind.control->Render();
        // The square is an invisible area.
        EXPECT_EQ(renderer.GetCalls().empty(), kind.control == square) << kind.name;
    }
}

// A null state record changes no control of any kind: each keeps the state it reported.
TEST_F(menu_content_test_c, ANullStateRecordLeavesEveryKindOfControlAsItWas)
{
    any_menu_c page("fixtures", &renderer, audio.get());
    testing::internal::CaptureStderr();
    ASSERT_EQ(page.ExecuteScriptStep(Backslashed(menu_fixture_page).c_str(), 0), 1.0f);
    // States other than the first ones, so that a reset would show too.
    for (const auto& [name, position] :
         {std::pair{"vertical", 0.5f}, {"horizontal", 0.25f}, {"progress", 0.75f}})
    {
        // The record carries a position between 0 and 1, and each of the three controls gets a
        // different one, so that mixed-up states would show.
        menu_ret_c ret;
        ret.SetPosition(position);
        page.ControlSetState(name, &ret);
    }
    // The exact argument types choose the overload of ControlSetState: a 32-bit number for the
    // selections, a string for the text and an 8-bit value for the check box.
    page.ControlSetState("list", std::uint32_t{2});
    page.ControlSetState("combo", std::uint32_t{1});
    page.ControlSetState("text", string_c("typed"));
    page.ControlSetState("check", std::uint8_t{1});
    page.Process(1.0f);
    std::vector<std::string> names;
    // The names come from the page's own list of states, so a control added to the fixture page
    // with a state of its own is covered without a change here.
    for (const control_state_record_c* record = page.GetStates().GetHead(); record;
         record = node_list_c<control_state_record_c>::Next(record))
        names.emplace_back(record->GetName().c_str());
    // Without this guard, a list lacking some kind, or even an empty one, would let the comparison
    // below pass without testing it.
    for (const char* kind : {"vertical", "horizontal", "progress", "list", "combo", "text", "check", "tab"})
        ASSERT_NE(std::find(names.begin(), names.end(), kind), names.end()) << kind;
    // Turns each control's state into one line with its name, flag, value, state and text, so a
    // mismatch prints which control changed and how.
    auto snapshot = [&]
    {
        std::vector<std::string> states;
        for (const std::string& name : names)
        {
            menu_ret_c ret;
            page.ControlGetState(name.c_str(), ret);
            states.push_back(name + " " + std::to_string(ret.flag) + " " + std::to_string(ret.value) + " " +
                             std::to_string(ret.state) + " " + ret.text.c_str());
        }
        return states;
    };
    const std::vector<std::string> before = snapshot();
    // The cast picks the overload that takes a record pointer; a bare nullptr would not say which
    // one is meant.
    for (const std::string& name : names)
        page.ControlSetState(name.c_str(), static_cast<menu_ret_c*>(nullptr));
    // Gives a change that only takes effect while processing the chance to show before the second
    // snapshot.
    page.Process(1.0f);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(menu_content_test_c, ButtonSoundsAreShortMonoPcm)
{
    for (const char* file : {menu_over_sound, menu_click_sound, menu_back_sound})
    {
        wave_memory_data_c data(Backslashed(file).c_str());
        const WAVEFORMATEX& format = *data.GetFormat();
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM) << file;
        EXPECT_EQ(format.nChannels, 1) << file;
        EXPECT_EQ(format.wBitsPerSample, 16) << file;
        // Bytes divided by bytes per second: at 88200 bytes per second, 8820 bytes of data would
        // last 0.1 seconds.
        const double seconds = static_cast<double>(data.GetSize()) / format.nAvgBytesPerSec;
        EXPECT_GT(seconds, 0.05) << file;
        EXPECT_LT(seconds, 0.5) << file;
    }
    // The hover and the click sound differ.
    wave_memory_data_c over(Backslashed(menu_over_sound).c_str());
    wave_memory_data_c click(Backslashed(menu_click_sound).c_str());
    // Only the sizes are compared. Different sizes prove different data, but two distinct sounds
    // of equal length would fail, so the generated lengths have to stay different.
    EXPECT_NE(over.GetSize(), click.GetSize());
}

TEST_F(menu_content_test_c, MusicIsStereoAt44100AndLongerThanItsLoopStart)
{
    ogg_stream_c music(Backslashed(music_file).c_str(), 0);
    EXPECT_EQ(music.GetChannels(), 2);
    EXPECT_EQ(music.GetFrequency(), 44100);
    // The end must lie beyond the loop start, or there would be nothing left to repeat.
    EXPECT_GT(music.GetLength(), 5.977);
}

TEST_F(menu_content_test_c, CreditsOpenHoldAStillAndClose)
{
    std::unique_ptr<scene_c> credits(LoadScene(Backslashed(credits_scene_file).c_str(), &renderer));
    ASSERT_NE(credits, nullptr);
    EXPECT_NE(credits->GetCurrentCamera(), nullptr);
    // The positions below are sampled up to time 3, so the animation has to reach at least that
    // far.
    EXPECT_GE(LastFrame(*credits), 3.0f);
    const vector3_c start = PositionAt(*credits, "tytul_duzy", 0.0f);
    const vector3_c opened = PositionAt(*credits, "tytul_duzy", 1.0f);
    const vector3_c held = PositionAt(*credits, "tytul_duzy", 1.5f);
    const vector3_c closed = PositionAt(*credits, "tytul_duzy", 3.0f);
    // The title arrives in the opening second, stays put through the still and leaves in the last.
    EXPECT_GT(Vector3Distance(start, held), 1.0f);
    // Times 1.0 and 1.5 both lie within the still, so the title may differ between them by
    // rounding at most.
    EXPECT_LT(Vector3Distance(opened, held), 1e-3f);
    EXPECT_GT(Vector3Distance(closed, held), 1.0f);
    // At the still it stands in front of the camera, in the upper part of the view.
    EXPECT_GT(held.z, 1.0f);
    EXPECT_LT(std::fabs(held.x), 0.1f);
    EXPECT_GT(held.y, 0.0f);
    // The height allowed grows with the distance from the camera: a title at depth 8 has to stay
    // below 2.5.
    EXPECT_LT(held.y, held.z / 3.2f);
    for (const char* line : {"linia1", "linia2", "linia3"})
    {
        const vector3_c at = PositionAt(*credits, line, 1.5f);
        EXPECT_LT(std::fabs(at.x), 0.1f) << line;
        // The inner call moves the scene back to 1.2, which is harmless because the position at
        // 1.5 was already copied out.
        EXPECT_LT(Vector3Distance(at, PositionAt(*credits, line, 1.2f)), 1e-3f) << line;
    }
}

TEST_F(menu_content_test_c, ToolTipAndBoardsHaveTheirRecordsAndScenes)
{
    for (const menu_page_content_c& page : MenuPages())
    {
        // Kept as a local for the whole pass, because tool_tip and board point into it.
        const std::vector<script_record_c> script = Records(page.script);
        const script_record_c* tool_tip = FindRecord(script, "ToolTip");
        ASSERT_NE(tool_tip, nullptr) << page.script;
        const std::vector<script_record_c> tip = Records(tool_tip->GetToken(1));
        for (const char* keyword : {"Charset", "CharsetColor", "Time", "Offset", "BodyFile"})
            EXPECT_NE(FindRecord(tip, keyword), nullptr) << keyword;
        const script_record_c* time = FindRecord(tip, "Time");
        ASSERT_NE(time, nullptr);
        EXPECT_GT(time->GetParameterFloat("fadein"), 0.0f);
        EXPECT_GT(time->GetParameterFloat("delay"), 0.0f);
        std::unique_ptr<scene_c> tip_scene(LoadScene(FindRecord(tip, "BodyFile")->GetToken(1), &renderer));
        EXPECT_NE(tip_scene->GetCurrentCamera(), nullptr);

        // Looked up by keyword first and then by position: the check below wants it at index 2, so
        // exactly two records may stand before it. Adding another one ahead of it in a page script
        // fails this test.
        const script_record_c* board = FindRecord(script, "BoardControl");
        ASSERT_NE(board, nullptr) << page.script;
        // The board comes first, so that the page draws its buttons over it.
        EXPECT_EQ(_stricmp(script[2].GetKeyword(), "BoardControl"), 0);
        const std::vector<script_record_c> definition = Records(board->GetToken(2));
        std::unique_ptr<scene_c> body(LoadScene(FindRecord(definition, "BodyFile")->GetToken(1), &renderer));
        EXPECT_NE(body->GetCurrentCamera(), nullptr);
        // Each stretch must have some length and end no later than the body's last frame. A clip
        // from 1.0 to 1.8 has the length 0.8 and needs a scene that runs to at least 1.8.
        for (const char* clip : {"GoIn", "Enabled", "GoOut"})
        {
            const script_record_c* record = FindRecord(definition, clip);
            ASSERT_NE(record, nullptr) << clip;
            const float length = record->GetParameterFloat("end") - record->GetParameterFloat("start");
            EXPECT_GT(length, 0.0f) << clip;
            EXPECT_LE(record->GetParameterFloat("end"), LastFrame(*body)) << clip;
            // The limit on the length covers only the opening and the closing; the stretch between
            // them may be longer.
            if (_stricmp(clip, "Enabled") != 0)
            {
                EXPECT_LE(length, 1.0f) << clip << ": a page switch takes this long";
            }
        }
    }
}

TEST_F(menu_content_test_c, TheMainPageCarriesANoteOfTheControlsBesideItsButtons)
{
    const std::vector<script_record_c> script = Records(MenuPages()[0].script);
    const script_record_c* note = FindRecord(script, "TextWindowControl");
    ASSERT_NE(note, nullptr);
    const float left = note->GetParameterFloat("x"), top = note->GetParameterFloat("y");
    // The script gives a corner and a size, so the far edges are worked out here for the same test
    // of separation that the buttons get among themselves.
    const float right = left + note->GetParameterFloat("w"), bottom = top + note->GetParameterFloat("h");
    EXPECT_GE(left, 0.0f);
    EXPECT_LE(right, 1.0f);
    EXPECT_GE(top, 0.0f);
    EXPECT_LE(bottom, 1.0f);
    // Only the plain buttons are compared, as they are the records that carry a rectangle under
    // this keyword.
    for (const script_record_c& record : script)
        if (_stricmp(record.GetKeyword(), "ButtonControl") == 0)
        {
            const float x = record.GetParameterFloat("x"), y = record.GetParameterFloat("y");
            const bool apart = x + record.GetParameterFloat("w") <= left || right <= x ||
                               y + record.GetParameterFloat("h") <= top || bottom <= y;
            EXPECT_TRUE(apart) << record.GetToken(1);
        }

    // Read through the engine's file shell, which folds the script's backslashes.
    ifs_file_c file(note->GetParameter("TextFile"));
    const std::string text(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
    // The note must name each of these controls word for word, so a rewording of the generated
    // text has to be matched here.
    for (const char* control : {"mouse", "Left button", "Right button", "Space", "levels 3 and 4", "Escape"})
        EXPECT_NE(text.find(control), std::string::npos) << control;

    const std::vector<script_record_c> definition = Records(note->GetToken(2));
    // The keywords are matched letter by letter apart from case, so their spelling has to stay as
    // the definition file has it.
    for (const char* keyword : {"BodyFile", "Charset", "CharsetColor", "Justyfy", "JustyfyMaxSpace",
                                "LeftMargin", "RightMargin", "UpMargin", "DownMargin", "YSpacing"})
        EXPECT_NE(FindRecord(definition, keyword), nullptr) << keyword;
    std::unique_ptr<scene_c> body(LoadScene(FindRecord(definition, "BodyFile")->GetToken(1), &renderer));
    EXPECT_NE(body->GetCurrentCamera(), nullptr);
}

TEST_F(menu_content_test_c, TheBackgroundLoopsWithoutASeam)
{
    LoadMenu();
    scene_c& background = *manager->GetBackgroundScene();
    const float last = LastFrame(background);
    EXPECT_GT(last, 1.0f);
    // The position is copied, so moving the same scene to its last frame does not alter it. If the
    // title stands in the same place at both ends, the jump from the last frame back to the first
    // does not show on it.
    const vector3_c first = PositionAt(background, "tytul", 0.0f);
    const vector3_c again = PositionAt(background, "tytul", last);
    EXPECT_LT(Vector3Distance(first, again), 1e-3f);
}
} // namespace
