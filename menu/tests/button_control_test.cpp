#include "menu/button_control.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/dsound_audio.h"
#include "audio/sample.h"
#include "base/file.h"
#include "engine/font.h"
#include "engine/scene.h"
#include "menu/string_array.h"
#include "menu/tests/menu_sound_fixture.h"
#include "menu/tests/placed_access.h"
#include "platform/testing/dsound_test.h"
#include "tools/content/sound_writer.h"

namespace
{
class button_test_c : public menu_sound_fixture_c
{
protected:
    static std::string Charsets()
    {
        return "Charset name=Sans height=20 bold=1 italic=0 underline=0 strikeout=0 antialiasing=1\n"
               "Enabled_Charset Color={0.5 0.25 1} DeltaY=0.01 DeltaX=0.02\n"
               "MouseOver_Charset Color={1 0 0} DeltaY=0.03 DeltaX=0.04\n"
               "Disabled_Charset Color={0.25 0.25 0.25} DeltaY=0 DeltaX=0\n"
               "Action_Charset Color={0 1 0} DeltaY=0 DeltaX=0\n";
    }

    std::unique_ptr<button_control_c> Make(const std::string& _definition, const char* _name = "Startgame")
    {
        const std::string path = dir.File(std::string(_name) + ".txt");
        std::ofstream(path) << _definition;
        return std::make_unique<button_control_c>(_name, path.c_str(), &renderer, audio.get(), &table);
    }
    std::unique_ptr<button_control_c> MakeFull() { return Make(Body() + Clips() + Charsets()); }

    // One page frame: the time, Process, then the state read.
    std::uint32_t Frame(button_control_c& _button, float _time)
    {
        _button.Process(_time);
        menu_ret_c ret;
        _button.GetState(ret);
        return ret.state;
    }

    string_array_c table;
};

TEST_F(button_test_c, ReadsItsDefinitionAndStartsEnabled)
{
    auto button = Make(Body() + Clips() + Charsets() + "FadeSize\nDeltaTextPos y=0.1 x=0.2\nUnknown a=1\n");
    scene_c* scene = button->GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetNearClipPlane(), 1.0f);
    EXPECT_EQ(scene->GetFarClipPlane(), 1000.0f);
    EXPECT_EQ(scene->GetFlags() & 4u, 0u);

    const anim_clip_c& action = button->GetClip(button_control_c::clip_action);
    EXPECT_EQ(action.firstFrame, 5.0f);
    EXPECT_EQ(action.lastFrame, 5.5f);
    EXPECT_EQ(action.looping, 0);
    EXPECT_EQ(button->GetClip(button_control_c::clip_mouse_over).looping, 1);
    EXPECT_NE(placed_access_c::OverSound(*button), nullptr);
    EXPECT_NE(button->GetClickSound(), nullptr);
    EXPECT_NE(button->GetFont(), nullptr);
    EXPECT_TRUE(placed_access_c::IsFadeSize(*button));

    // The constructor enables the button: state 1 and the "Enabled" range playing.
    EXPECT_EQ(button->GetStateValue(), 1u);
    EXPECT_TRUE(button->IsDisabled()); // true for every state but 0
    EXPECT_EQ(scene->GetFirstFrame(), 1.0f);
    EXPECT_EQ(scene->GetLastFrame(), 2.0f);
    EXPECT_EQ(placed_access_c::PointerX(*button), -1.0f);
    EXPECT_EQ(placed_access_c::PointerY(*button), -1.0f);
}

TEST_F(button_test_c, AButtonWithoutSoundsOrDeviceHasNone)
{
    audio.reset();
    auto button = Make(Body() + Clips());
    EXPECT_EQ(placed_access_c::OverSound(*button), nullptr);
    EXPECT_EQ(button->GetClickSound(), nullptr);
    EXPECT_EQ(button->GetFont(), nullptr);
}

TEST_F(button_test_c, MissingParametersAndFilesThrow)
{
    ExpectRefused(
        {
            {"BodyFile\n", false},
            {"BodyFile absent.scn\n", true},
            {"Enabled start=1 loop=0\n", false},
            {"Action start=1 end=2\n", false},
            {"Charset name=Sans height=20 bold=1 italic=0 underline=0 strikeout=0\n", false},
            {"MouseOver_Charset Color={1 0 0} DeltaY=0\n", false},
            {"DeltaTextPos y=0.1\n", false},
        },
        [&](const char* _path) { button_control_c button("bad", _path, &renderer, audio.get(), &table); });
}

// A definition with not one record of a button (an empty file, a byte of it, bytes that are no
// script) would make a button that draws nothing and is never under the pointer: it is refused,
// naming the file. One record a button knows is enough.
TEST_F(button_test_c, ADefinitionWithoutButtonRecordsIsRefusedNamingIt)
{
    std::string noise(600, '\0');
    std::uint32_t seed = 12345;
    for (char& byte : noise)
        byte = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    for (const std::string& definition :
         {std::string(), std::string(";"), std::string("B"), noise, std::string("Unknown a=1\nOther\n")})
    {
        SCOPED_TRACE(testing::Message() << definition.size() << " bytes");
        try
        {
            Make(definition, "dead");
            ADD_FAILURE() << "made";
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), "No button records in the definition!");
            EXPECT_EQ(error.GetFileName().c_str(), dir.File("dead.txt"));
        }
    }
    for (const char* definition :
         {"FadeSize\n", "DeltaTextPos y=0.1 x=0.2", "Enabled start=1 end=2 loop=1\n"})
    {
        EXPECT_NO_THROW(Make(definition, "alive")) << definition;
    }
}

TEST_F(button_test_c, AReleaseOverTheButtonIsReportedInTheOneFrameAfterTheActionRangeEnds)
{
    auto button = MakeFull();
    button->SetRectangle(0.1f, 0.1f, 0.3f, 0.2f);
    EXPECT_EQ(Frame(*button, 0.0f), 0u);
    button->OnMouseMove(0.2f, 0.15f, 0, 0);
    EXPECT_EQ(Frame(*button, 0.1f), 0u);
    EXPECT_EQ(button->GetStateValue(), 2u);
    EXPECT_EQ(button->GetHoverStart(), 0.1f);
    EXPECT_EQ(button->GetScene()->GetFirstFrame(), 3.0f); // "MouseOver"

    sound.Clear();
    button->OnButtonPress(); // the press alone does nothing
    EXPECT_EQ(button->GetStateValue(), 2u);
    button->OnButtonRelease();
    EXPECT_EQ(button->GetStateValue(), 3u);
    EXPECT_EQ(button->GetActionStart(), 0.1f);
    EXPECT_EQ(button->GetScene()->GetFirstFrame(), 5.0f); // "Action"
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), 1u);

    // The 0.5 s range runs from 0.1 s: pressed until 0.6 s, then one click.
    std::vector<std::uint32_t> reported;
    for (float t : {0.2f, 0.4f, 0.55f, 0.6f, 0.7f, 0.8f})
        reported.push_back(Frame(*button, t));
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{1, 1, 1, 2, 0, 0}));
    EXPECT_EQ(button->GetStateValue(), 2u); // the pointer is still over it
    EXPECT_EQ(button->GetScene()->GetFirstFrame(), 3.0f);

    // Clicked and left: back to normal with "Enabled".
    button->OnButtonRelease();
    button->OnMouseMove(0.9f, 0.9f, 0, 0);
    for (float t : {0.9f, 1.7f})
        Frame(*button, t);
    EXPECT_EQ(button->GetStateValue(), 1u);
    EXPECT_EQ(button->GetScene()->GetFirstFrame(), 1.0f);
}

TEST_F(button_test_c, NoClickOutsideTheButtonOrWhileItIsDisabled)
{
    auto button = MakeFull();
    button->SetRectangle(0.1f, 0.1f, 0.3f, 0.2f);
    button->OnMouseMove(0.5f, 0.5f, 0, 0);
    Frame(*button, 0.0f);
    button->OnButtonPress();
    button->OnButtonRelease();
    std::vector<std::uint32_t> reported;
    for (float t : {0.1f, 0.7f, 1.0f})
        reported.push_back(Frame(*button, t));
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{0, 0, 0}));
    EXPECT_EQ(button->GetStateValue(), 1u);

    button->Disable(false);
    EXPECT_EQ(button->GetStateValue(), 0u);
    EXPECT_FALSE(button->IsDisabled());
    EXPECT_EQ(button->GetScene()->GetFirstFrame(), 0.0f); // "Disabled"
    EXPECT_EQ(button->GetScene()->GetLastFrame(), 0.25f);
    button->OnMouseMove(0.2f, 0.15f, 0, 0);
    Frame(*button, 1.1f);
    button->OnButtonRelease();
    reported.clear();
    for (float t : {1.2f, 1.8f, 2.0f})
        reported.push_back(Frame(*button, t));
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{0, 0, 0}));
    EXPECT_EQ(button->GetStateValue(), 0u);

    button->Disable(true);
    Frame(*button, 2.1f);
    EXPECT_EQ(button->GetStateValue(), 2u);
}

// A release between two frames acts on where the pointer is at the release: a move that no frame
// has followed yet brings the button under the pointer (its hover sound and range, then the
// click) or takes it away (no click), as the next frame would have.
TEST_F(button_test_c, AReleaseActsOnThePointerAtTheReleaseNotAtTheLastFrame)
{
    struct case_c
    {
        float frameX;   // the pointer at the last frame
        float releaseX; // the pointer moved here, then the release, with no frame between
        bool enabled;
        std::uint32_t state; // after the release
        float firstFrame;    // the range playing after the release
        std::size_t sounds;  // hover and click sounds played by the release
    };
    // The button spans x 0.1 .. 0.3 at y 0.15.
    const case_c cases[] = {
        {0.5f, 0.2f, true, 3, 5.0f, 2},  // onto the button: hover, then the click
        {0.2f, 0.5f, true, 1, 1.0f, 0},  // off the button: "Enabled" again, no click
        {0.2f, 0.25f, true, 3, 5.0f, 1}, // over it at both: the click alone
        {0.5f, 0.6f, true, 1, 1.0f, 0},  // off it at both
        {0.5f, 0.2f, false, 0, 0.0f, 0}, // a disabled button stays so
    };
    for (const case_c& test : cases)
    {
        auto button = MakeFull();
        button->SetRectangle(0.1f, 0.1f, 0.3f, 0.2f);
        button->Disable(test.enabled);
        button->OnMouseMove(test.frameX, 0.15f, 0, 0);
        Frame(*button, 1.0f);
        sound.Clear();
        button->OnMouseMove(test.releaseX, 0.15f, 0, 0);
        button->OnButtonPress();
        button->OnButtonRelease();
        const std::string name = std::to_string(test.frameX) + " to " + std::to_string(test.releaseX);
        EXPECT_EQ(button->GetStateValue(), test.state) << name;
        EXPECT_EQ(button->GetScene()->GetFirstFrame(), test.firstFrame) << name;
        EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), test.sounds) << name;
        if (test.state == 3)
        {
            EXPECT_EQ(button->GetActionStart(), 1.0f) << name;
            EXPECT_EQ(button->GetHoverStart(), 1.0f) << name;
        }
        // The click is reported once its range has run, as any click.
        std::vector<std::uint32_t> reported;
        for (float t : {1.1f, 1.6f, 1.7f})
            reported.push_back(Frame(*button, t));
        const std::uint32_t click = test.state == 3 ? 2 : 0;
        const std::uint32_t pressed = test.state == 3 ? 1 : 0;
        EXPECT_EQ(reported, (std::vector<std::uint32_t>{pressed, click, 0})) << name;
    }
}

TEST_F(button_test_c, AnUnplacedButtonDrawsNothingAndNeverComesUnderThePointer)
{
    auto button = MakeFull();
    button->OnMouseMove(0.0f, 0.0f, 0, 0);
    EXPECT_EQ(placed_access_c::PointerX(*button), -4.0f);
    EXPECT_EQ(placed_access_c::PointerY(*button), -4.0f);
    Frame(*button, 0.5f);
    EXPECT_EQ(button->GetStateValue(), 1u);
    renderer.ClearCalls();
    button->Render();
    EXPECT_TRUE(renderer.GetCalls().empty());
}

TEST_F(button_test_c, EachFramePlacesTheSceneByTheFade)
{
    struct case_c
    {
        bool fadeSize;
        float fade;
        float x, y, width, height, aspect, transparency;
    };
    // Rectangle 0.1, 0.2 .. 0.5, 0.4: w = 0.4, h = 0.2.
    const case_c cases[] = {
        {false, 0.0f, 0.1f, 0.2f, 0.4f, 0.2f, 0.5f, 0.0f},
        {false, 0.25f, 0.1f, 0.2f, 0.4f, 0.2f, 0.5f, 0.25f},
        {true, 0.5f, 0.2f, 0.25f, 0.2f, 0.1f, 0.375f, 0.0f},
        // Fully faded, the button keeps a speck at the rectangle's centre.
        {true, 1.0f, 0.3f, 0.3f, 0.0051f, 0.0051f, 0.375f, 0.0f},
    };
    for (const case_c& test : cases)
    {
        auto button = Make(Body() + Clips() + (test.fadeSize ? "FadeSize\n" : ""));
        button->SetRectangle(0.1f, 0.2f, 0.5f, 0.4f);
        button->SetFade(test.fade);
        button->Process(1.0f);
        scene_c* scene = button->GetScene();
        EXPECT_FLOAT_EQ(scene->GetViewportX(), test.x) << test.fade;
        EXPECT_FLOAT_EQ(scene->GetViewportY(), test.y) << test.fade;
        EXPECT_FLOAT_EQ(scene->GetViewportWidth(), test.width) << test.fade;
        EXPECT_FLOAT_EQ(scene->GetViewportHeight(), test.height) << test.fade;
        EXPECT_FLOAT_EQ(scene->GetAspect(), test.aspect) << test.fade;
        EXPECT_FLOAT_EQ(scene->GetTransparency(), test.transparency) << test.fade;
        EXPECT_EQ(button->GetNow(), 1.0f);
    }
}

TEST_F(button_test_c, TheCaptionIsCentredOrOffsetWithTheStateShiftAndColour)
{
    for (bool offset : {false, true})
    {
        auto button = Make(Body() + Clips() + Charsets() + (offset ? "DeltaTextPos y=0.01 x=0.05\n" : ""));
        button->SetRectangle(0.1f, 0.2f, 0.5f, 0.4f);
        button->SetCaption("Start");
        float width = 0.0f;
        float height = 0.0f;
        button->GetFont()->MeasureText(width, height, "Start");
        const float x = offset ? 0.15f : 0.1f + (0.4f - width) / 2.0f;
        const float y = offset ? 0.21f : 0.2f + (0.2f - height) / 2.0f;

        // The expected call, drawn by a font of the same definition.
        font_def_c definition("Sans", 20.0f);
        definition.bold = 1;
        definition.antialiasing = 1;
        screen_font_c reference(definition, &renderer);

        struct look_c
        {
            float pointerX;
            vector3_c colour;
            float dx, dy;
        };
        const look_c looks[] = {{0.9f, {0.5f, 0.25f, 1.0f}, 0.02f, 0.01f},
                                {0.3f, {1.0f, 0.0f, 0.0f}, 0.04f, 0.03f}};
        for (const look_c& look : looks)
        {
            button->OnMouseMove(look.pointerX, 0.3f, 0, 0);
            button->SetFade(0.25f);
            button->Process(1.0f);
            renderer.ClearCalls();
            reference.DrawText(x + look.dx, y + look.dy, "Start", look.colour, 0.25f, 0);
            const std::string expected = renderer.GetCalls("DrawText").at(0).arguments;
            renderer.ClearCalls();
            button->Render();
            std::vector<recorded_call_c> drawn = renderer.GetCalls("DrawText");
            ASSERT_EQ(drawn.size(), 1u);
            EXPECT_EQ(drawn[0].arguments, expected) << offset << " " << look.pointerX;
            // The scene (which starts by setting its viewport), then the caption.
            const std::vector<std::string> names = renderer.GetCallNames();
            EXPECT_EQ(names.front(), "OnViewport");
            EXPECT_EQ(names.back(), "DrawText");
        }
    }
}

TEST_F(button_test_c, SoundsFollowTheHoverTheClickAndTheVolume)
{
    auto button = MakeFull();
    button->SetRectangle(0.1f, 0.1f, 0.3f, 0.2f);
    sound.Clear();
    button->OnMouseMove(0.2f, 0.15f, 0, 0);
    Frame(*button, 0.0f);
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), 1u);
    Frame(*button, 0.1f); // still over it: no second hover sound
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), 1u);
    button->OnButtonRelease();
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::Play").size(), 2u);
    button->SetVolume(-6.0f);
    EXPECT_EQ(sound.CallsOf("IDirectSoundBuffer::SetVolume(-600").size(), 2u);
}

TEST_F(button_test_c, AHideButtonCaptionsThePrefixAndTheShownItem)
{
    const std::string path = dir.File("hide.txt");
    std::ofstream(path) << Body() + Clips();
    hide_button_control_c selector("Options", path.c_str(), &renderer, nullptr, &table);
    selector.prefix = "Detail";
    selector.Process(0.0f);
    EXPECT_STREQ(selector.GetCaption().c_str(), "Detail > ");

    auto* high = new button_control_c("High", path.c_str(), &renderer, nullptr, &table);
    high->SetCaption("High");
    selector.items.PushBack(high);
    selector.shownItem = high;
    selector.Process(0.1f);
    EXPECT_STREQ(selector.GetCaption().c_str(), "Detail > High");
    EXPECT_EQ(selector.GetNow(), 0.1f);
}
} // namespace
