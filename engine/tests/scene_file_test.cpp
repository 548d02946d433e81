/*
 * Tests how a scene is written to, and read back from, its binary chunk form. Small layout helpers
 * build the expected bytes by hand, and library_c puts such bytes into an in-memory file system
 * and loads them through LoadScene with a recording renderer. Scenes built in code go the other
 * way, through Write or Save, so both directions can be compared as bytes and field by field. The
 * later tests pass in unknown, damaged or shortened bytes and check which exception comes out and
 * what a failed load gives back.
 */
#include "engine/scene_file.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/path.h"
#include "engine/camera.h"
#include "engine/chunk.h"
#include "engine/engine_object.h"
#include "engine/light.h"
#include "engine/scene.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/render_test_support.h"
#include "engine/tests/scene_test_support.h"
#include "engine/texture_map.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// ---- Expected layouts ----------------------------------------------------------------------------

bytes_t Chunk(const char* _tag, std::uint32_t _version, const bytes_t& _body)
{
    // The header placed before the body takes 12 bytes, with the tag at byte 0 and the version at
    // byte 4. Two tests below rely on those offsets: one cuts the header off a written scene, the
    // other patches the version of a written map.
    return ChunkLayout(_tag, _version, _body);
}

// Parts are put end to end with no padding between them, so a part that must end on a word
// boundary has to bring its own padding. An empty part adds nothing, which lets a test case with
// an empty tail stand for "no record".
bytes_t Join(std::initializer_list<bytes_t> _parts)
{
    bytes_t all;
    for (const bytes_t& part : _parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A name, then the default transform record.
layout_c& NameAndTransform(layout_c& _body, const char* _name)
{
    return ItemHeadLayout(_body, _name);
}

// With a one-letter name this comes to 92 bytes: 84 for the name and transform, 4 for the float
// and 4 for the flags. The same fields open a scene's body, so SceneBody builds on it.
bytes_t NullBody(const char* _name, std::uint32_t _flags)
{
    layout_c body;
    NameAndTransform(body, _name).F32(0).U32(_flags);
    return body.bytes;
}

// The fixed fields of a new scene, from the ambient colour to the last frame.
bytes_t DefaultSettings()
{
    layout_c fields;
    fields.F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);              // ambient, intensities
    // The flag is a single byte, and the three padding bytes bring the next float back to a word
    // boundary. The six floats are the colour, then start, end and density.
    fields.U8(0).Pad(3).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0); // fog
    fields.F32(0).F32(0).F32(0);                                   // background colour
    fields.F32(0).F32(0);                                          // foreground value, blur
    fields.F32(0).F32(0).F32(1).F32(1).F32(1);                     // viewport, aspect
    // Three pairs, each with the lower end first: near and far clip plane, near and far depth
    // weight, first and last frame. FLT_MAX stands for a far plane and a last frame that set no
    // practical limit.
    fields.F32(1).F32(FLT_MAX).F32(0).F32(1).F32(0).F32(FLT_MAX);  // planes, weights, frames
    return fields.bytes;
}

// Gives only the fixed front part of a scene. Children and records are joined on after it by the
// caller, and the whole is then wrapped in a "SCNE" chunk.
bytes_t SceneBody(const char* _name, std::uint32_t _flags)
{
    return Join({NullBody(_name, _flags), DefaultSettings()});
}

// A record is lighter than a chunk: tag, byte count, words, and no version. One word gives a count
// of 4 and 12 bytes in all; an empty list gives a count of 0 and just the 8 bytes of tag and
// count.
bytes_t Record(const char* _tag, std::initializer_list<std::uint32_t> _words)
{
    layout_c record;
    record.Text(_tag).U32(static_cast<std::uint32_t>(_words.size() * 4));
    for (std::uint32_t word : _words)
        record.U32(word);
    return record.bytes;
}

// A camera's body has one float after the name and transform and, unlike a null object's, no flags
// word. For a one-letter name the chunk is 12 + 84 + 4 = 100 bytes.
bytes_t CameraChunk(const char* _name)
{
    layout_c body;
    NameAndTransform(body, _name).F32(3.2f);
    return Chunk("CMRA", 1, body.bytes);
}

bytes_t Written(null_object_c& _object)
{
    ofs_file_c file;
    _object.Write(file);
    return Contents(file);
}

// A memory file system with images, in which scene files can be laid down and loaded.
struct library_c
{
    library_c()
    {
        // The tests build their maps from these names, so an image has to be present here before a
        // scene that refers to it is made or loaded. The two "fore" images differ in their last
        // argument, which gives the two-frame sequence distinct frames.
        files.Add("back.bmp", PatternImage(8, 8, FORMAT_BGR));
        files.Add("fore0.bmp", PatternImage(4, 4, FORMAT_BGR, 1));
        files.Add("fore1.bmp", PatternImage(4, 4, FORMAT_BGR, 2));
        files.Add("sky.bmp", PatternImage(24, 4, FORMAT_BGR));
        renderer.SetResolution(640, 480);
    }

    // Goes through the file system instead of a stream, so the path handling and the errors of
    // LoadScene are tested too. Exceptions pass straight to the caller. The caller owns the scene,
    // so one that loads when it should have failed is still freed.
    std::unique_ptr<scene_c> Load(const bytes_t& _bytes, const char* _name = "levels\\test.scn")
    {
        files.AddBytes(_name, _bytes);
        return std::unique_ptr<scene_c>(LoadScene(_name, &renderer));
    }

    image_files_c files;
    // Loaded scenes keep a pointer to this renderer. Declare the library before the scenes in a
    // test, so that they are destroyed first.
    recording_renderer_c renderer;
};

// Every child and every map is up to date, so that two equal scenes write equal bytes.
void Settle(scene_c& _scene)
{
    // The box is thrown away; the call is made for the updating it causes. Both scenes need it
    // before their bytes are compared, or a difference could come from stale state and not from
    // the file.
    box_extent_c box;
    _scene.GetBoundingBox(box);
}

// ---- Layout --------------------------------------------------------------------------------------

TEST(SceneFileTest, TinySceneHasTheDocumentedBytes)
{
    // No renderer is needed, because this scene holds no maps.
    scene_c scene("s", nullptr);
    scene.AddNewCamera("c");
    scene.AddItem(new null_object_c("n"))->AddFlags(1);
    scene.GetFog().flag = 1;
    scene.GetFog().end = 50.0f;
    scene.SetViewport(0.25f, 0.0f, 0.5f, 1.0f);
    scene.RefreshEntities();

    layout_c settings;
    settings.F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
    // The fog now differs from DefaultSettings in two places: the flag byte is 1 and the fifth
    // float, the end distance, is 50.
    settings.U8(1).Pad(3).F32(0).F32(0).F32(0).F32(0).F32(50).F32(0);
    settings.F32(0).F32(0).F32(0);
    settings.F32(0).F32(0);
    // Viewport x, y, width and height, followed by the aspect, which stays at its default of 1.
    settings.F32(0.25f).F32(0).F32(0.5f).F32(1).F32(1);
    settings.F32(1).F32(FLT_MAX).F32(0).F32(1).F32(0).F32(FLT_MAX);
    // Settings come first, then the children, then the record that names one of them. The code
    // 0x30000000 has the camera group in its top digit and index 0 below it, so it means the first
    // camera.
    const bytes_t body = Join({NullBody("s", scene.GetFlags()), settings.bytes, CameraChunk("c"),
                               Chunk("NULL", 2, NullBody("n", 1)), Record("cmra", {0x30000000})});
    const bytes_t expected = Chunk("SCNE", 5, body);
    EXPECT_EQ(Hex(Written(scene)), Hex(expected));
    // Header, null body, 28 words of settings and the fog byte's word, camera, item, record.
    EXPECT_EQ(expected.size(), 12u + 92u + 116u + 100u + 104u + 12u);
}

// ---- Round trip ----------------------------------------------------------------------------------

TEST(SceneFileTest, SavedSceneLoadsBackItemByItem)
{
    library_c library;
    recording_renderer_c& renderer = library.renderer;
    scene_c source("level", &renderer);
    source.SetPosition({1, 2, 3});
    source.SetOwnTransparency(0.25f);
    source.AddFlags(ITEM_SCENE_BLUR | ITEM_SCENE_FOG | ITEM_SHADOW_CASTING);
    source.SetAmbientColor({0.1f, 0.2f, 0.3f});
    source.SetAmbientIntensity(0.5f);
    source.SetGlobalLightIntensity(0.75f);
    source.SetGlobalFlareIntensity(0.6f);
    source.GetFog() = {2, {0.4f, 0.5f, 0.6f}, 10.0f, 90.0f, 0.05f};
    // The envelope is attached by the address of the field it drives. An address means nothing in
    // a file, so the check further down is that the link comes back as the channel
    // CHANNEL_FOG_END. The first key repeats the fog end of 90 set just above.
    source.AddEnvelope(
        []
        {
            envelope_c envelope;
            envelope.keys.resize(2);
            envelope.keys[0].value = 90.0f;
            envelope.keys[1].value = 45.0f;
            envelope.keys[1].time = 4.0f;
            return envelope;
        }(),
        &source.GetFog().end);
    source.SetBackgroundColor({0.7f, 0.8f, 0.9f});
    source.SetForegroundValue(0.3f);
    source.SetBlurStrength(2.5f);
    source.SetViewport(0.1f, 0.2f, 0.5f, 0.6f);
    source.SetAspect(0.8f);
    source.SetClipPlanes(0.5f, 400.0f);
    source.SetDepthWeights(0.25f, 0.75f);
    source.StartAnimation(0.0f, 1.0f, 9.0f, false);

    source.SetBackgroundImage("back.bmp", true);
    // The illumination and reflection maps use the same image but differ in the second argument.
    // They are expected to hold two different textures after loading, which shows that this
    // setting is kept for each map.
    source.SetIlluminationMap("sky.bmp", true);
    source.SetReflectionMap("sky.bmp", false);
    source.SetForegroundMap(
        new sequent_map_c({texture_def_c("fore0.bmp", true, false), texture_def_c("fore1.bmp", true, false)},
                          1, 12.0f, true, false, &renderer));

    null_object_c* base = source.AddItem(new null_object_c("base"));
    base->SetScale({2, 2, 2});
    base->SetPivotPosition({0, 1, 0});
    base->AddFlags(ITEM_DRAWN | ITEM_SHADOW_CASTING);
    base->SetOwnTransparency(0.5f);
    auto* group = static_cast<aggregate_c*>(source.AddItem(new aggregate_c("group", &renderer)));
    group->AddItem(new null_object_c("member"));
    // A scene within the scene, with a camera and a blur strength of its own, so that a nested
    // body is read with its own lists and settings and does not spill into the outer scene.
    auto* inner = static_cast<scene_c*>(source.AddItem(new scene_c("inner", &renderer)));
    inner->AddNewCamera("inner eye");
    inner->SetBlurStrength(4.0f);
    null_object_c* rider = source.AddItem(new null_object_c("rider"));
    rider->SetStartTime(3.0f);
    light_c* sun = source.AddNewLight("sun");
    sun->SetTypeBits(LIGHT_POINT);
    sun->SetType(LIGHT_CASTS_SHADOWS | LIGHT_INVERSE_SQUARE);
    sun->SetColor({1, 0.9f, 0.8f});
    sun->SetIntensity(1.5f);
    sun->SetParameter(7.0f);
    sun->SetSpotAngles(0.3f, 0.1f);
    sun->SetShadowColor({0.2f, 0.1f, 0.0f});
    sun->SetShadowStrength(0.4f);
    light_c* lamp = source.AddNewLight("lamp");
    camera_c* eye = source.AddNewCamera("eye");
    camera_c* spare = source.AddNewCamera("spare");
    spare->SetZoom(2.0f);
    spare->SetStartTime(1.5f);
    // The links cross the lists on purpose: item to item, light to item, light to camera, camera
    // to item and camera to aggregate. Each has to be stored as a group and index, since a
    // position in one list alone would be ambiguous.
    source.SetParent(rider, base);
    source.SetTarget(rider, sun); // an item's target is not kept
    source.SetTarget(sun, base);
    source.SetParent(lamp, eye);
    source.SetTarget(eye, base);
    source.SetParent(spare, group);
    // The second camera is chosen because a file without a "cmra" record falls back to the first.
    // With the first one here, a lost record would go unnoticed.
    source.SetCurrentCamera(spare);
    Settle(source);

    // The writer is not passed to Save; it has to exist beforehand so that the output of Save
    // lands in its files, under the full path.
    memory_file_writer_c writer;
    source.Save("levels/level.scn");
    const std::string name = MakeFullPath("levels/level.scn").c_str();
    // Checked before the lookup below, as indexing with an absent name would add an empty entry
    // and turn a failed save into a confusing load error.
    ASSERT_EQ(writer.files.count(name), 1u);
    std::unique_ptr<scene_c> read = library.Load(writer.files[name], "levels/level.scn");
    ASSERT_NE(read, nullptr);

    // Everything the file holds comes back: written again, the bytes are the same.
    Settle(*read);
    EXPECT_EQ(Hex(Written(*read)), Hex(writer.files[name]));

    EXPECT_STREQ(read->GetName().c_str(), "level");
    EXPECT_EQ(read->GetRenderer(), &renderer);
    // Exact comparison of floats is right here, because the file holds their bits and no
    // arithmetic or text conversion comes between writing and reading.
    EXPECT_EQ(read->GetPosition().z, 3.0f);
    EXPECT_EQ(read->GetTransparency(), 0.25f);
    EXPECT_EQ(read->GetFlags(), source.GetFlags());
    EXPECT_EQ(read->GetAmbientColor().y, 0.2f);
    EXPECT_EQ(read->GetAmbientIntensity(), 0.5f);
    EXPECT_EQ(read->GetGlobalLightIntensity(), 0.75f);
    EXPECT_EQ(read->GetGlobalFlareIntensity(), 0.6f);
    EXPECT_EQ(read->GetFog().flag, 2);
    EXPECT_EQ(read->GetFog().color.z, 0.6f);
    EXPECT_EQ(read->GetFog().density, 0.05f);
    EXPECT_EQ(read->GetEnvelopes().GetCount(), 1u);
    EXPECT_EQ(read->GetEnvelopes()[0].channel, scene_c::CHANNEL_FOG_END);
    EXPECT_EQ(read->GetBackgroundColor().x, 0.7f);
    EXPECT_EQ(read->GetForegroundValue(), 0.3f);
    EXPECT_EQ(read->GetBlurStrength(), 2.5f);
    EXPECT_EQ(read->GetViewportX(), 0.1f);
    EXPECT_EQ(read->GetViewportHeight(), 0.6f);
    EXPECT_EQ(read->GetAspect(), 0.8f);
    EXPECT_EQ(read->GetNearClipPlane(), 0.5f);
    EXPECT_EQ(read->GetFarClipPlane(), 400.0f);
    EXPECT_EQ(read->GetNearDepthWeight(), 0.25f);
    EXPECT_EQ(read->GetFarDepthWeight(), 0.75f);
    EXPECT_EQ(read->GetFirstFrame(), 1.0f);
    EXPECT_EQ(read->GetLastFrame(), 9.0f);

    // The maps share the source's textures through the cache.
    ASSERT_NE(read->GetBackgroundMap(), nullptr);
    EXPECT_EQ(read->GetBackgroundMap()->GetTexture(0), source.GetBackgroundMap()->GetTexture(0));
    EXPECT_EQ(read->GetIlluminationMap()->GetTexture(0), source.GetIlluminationMap()->GetTexture(0));
    EXPECT_EQ(read->GetReflectionMap()->GetTexture(0), source.GetReflectionMap()->GetTexture(0));
    EXPECT_NE(read->GetIlluminationMap()->GetTexture(0), read->GetReflectionMap()->GetTexture(0));
    // The cast shows that the kind of map was restored, not just some map with the right first
    // texture.
    auto* foreground = dynamic_cast<sequent_map_c*>(read->GetForegroundMap());
    ASSERT_NE(foreground, nullptr);
    EXPECT_EQ(foreground->GetFrameCount(), 2u);
    EXPECT_EQ(foreground->GetFramesPerSecond(), 12.0f);
    // One use by the source's background map and one by the loaded scene's. A count of 1 would
    // mean that loading had made a second texture for the same image.
    EXPECT_EQ(source.GetBackgroundMap()->GetTexture(0)->GetUseCount(), 2);

    // Children, their links and the current camera.
    ASSERT_EQ(read->GetItems().GetCount(), 4u);
    ASSERT_EQ(read->GetLights().GetCount(), 2u);
    ASSERT_EQ(read->GetCameras().GetCount(), 2u);
    // Positions follow the order in which the items were added: base 0, group 1, inner 2, rider 3.
    // The links are compared with these loaded objects, so a pointer into the source scene would
    // fail.
    null_object_c* read_base = read->GetItems().At(0);
    null_object_c* read_rider = read->GetItems().At(3);
    light_c* read_sun = read->GetLights().At(0);
    camera_c* read_eye = read->GetCameras().At(0);
    camera_c* read_spare = read->GetCameras().At(1);
    EXPECT_EQ(read->GetCurrentCamera(), read_spare);
    EXPECT_STREQ(read_base->GetName().c_str(), "base");
    EXPECT_TRUE(read_base->IsPivotPositionSet());
    EXPECT_EQ(read_base->GetScale().y, 2.0f);
    EXPECT_EQ(read_base->GetFlags(), ITEM_DRAWN | ITEM_SHADOW_CASTING);
    EXPECT_EQ(read_base->GetTransparency(), 0.5f);
    EXPECT_EQ(read_rider->GetParent(), read_base);
    EXPECT_EQ(read_rider->GetTarget(), nullptr);
    EXPECT_EQ(read_rider->GetStartTime(), 3.0f);
    EXPECT_EQ(read_sun->GetTarget(), read_base);
    EXPECT_EQ(sun->GetTarget(), base);
    EXPECT_EQ(read_sun->GetFlags(), sun->GetFlags());
    EXPECT_EQ(read_sun->GetColor().y, 0.9f);
    EXPECT_EQ(read_sun->GetIntensity(), 1.5f);
    EXPECT_EQ(read_sun->GetParameter(), 7.0f);
    EXPECT_EQ(read_sun->GetEdgeAngle(), 0.1f);
    EXPECT_EQ(read_sun->GetShadowStrength(), 0.4f);
    EXPECT_EQ(read->GetLights().At(1)->GetParent(), read_eye);
    EXPECT_EQ(read_eye->GetTarget(), read_base);
    EXPECT_EQ(read_spare->GetParent(), read->GetItems().At(1));
    EXPECT_EQ(read_spare->GetZoom(), 2.0f);
    EXPECT_EQ(read_spare->GetStartTime(), 1.5f);
    auto* read_group = dynamic_cast<aggregate_c*>(read->GetItems().At(1));
    ASSERT_NE(read_group, nullptr);
    EXPECT_STREQ(read_group->GetItems().GetHead()->GetName().c_str(), "member");
    auto* read_inner = dynamic_cast<scene_c*>(read->GetItems().At(2));
    ASSERT_NE(read_inner, nullptr);
    EXPECT_STREQ(read_inner->GetName().c_str(), "inner");
    EXPECT_EQ(read_inner->GetBlurStrength(), 4.0f);
    // The inner scene's camera code is looked up in its own list, so index 0 there means "inner
    // eye" and not the outer scene's "eye".
    EXPECT_EQ(read_inner->GetCurrentCamera(), read_inner->GetCameras().GetHead());
}

TEST(SceneFileTest, TheSceneAndItsItemsAsEngineObjects)
{
    recording_renderer_c renderer;
    scene_c scene("piece", &renderer);
    scene.AddItem(new null_object_c("part"));
    const bytes_t bytes = Written(scene);
    {
        input_stream_c stream(bytes);
        // With the last argument true the scene is declined, and the position must still be 0,
        // because the next call reads the same stream from its start.
        EXPECT_EQ(ReadEngineObject(*stream.file, &renderer, true), nullptr);
        EXPECT_EQ(stream.file->GetPosition(), 0u);
        std::unique_ptr<null_object_c> object(ReadEngineObject(*stream.file, &renderer, false));
        auto* read = dynamic_cast<scene_c*>(object.get());
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetName().c_str(), "piece");
        EXPECT_EQ(read->GetItems().GetCount(), 1u);
    }

    // Inside an aggregate, and as an object file.
    aggregate_c holder("holder", &renderer);
    // A clone goes in, so that the aggregate does not hold the local scene, which is destroyed on
    // its own at the end of the test.
    holder.AddItem(scene.Clone());
    {
        input_stream_c stream(Written(holder));
        std::unique_ptr<null_object_c> object(ReadEngineObject(*stream.file, &renderer, false));
        auto* read = dynamic_cast<aggregate_c*>(object.get());
        ASSERT_NE(read, nullptr);
        ASSERT_NE(dynamic_cast<scene_c*>(read->GetItems().GetHead()), nullptr);
    }
    // The stream is not read directly. It is created under the full path so that LoadObjectFile
    // can find the bytes by name.
    input_stream_c stream(bytes, MakeFullPath("piece.obj").c_str());
    std::unique_ptr<null_object_c> object(LoadObjectFile("piece.obj", &renderer, false));
    EXPECT_NE(dynamic_cast<scene_c*>(object.get()), nullptr);
}

// ---- Recognition ---------------------------------------------------------------------------------

TEST(SceneFileTest, UnknownFormatsAndMissingFiles)
{
    library_c library;
    // The body is valid, so in the two wrong-version cases the version is the only thing that can
    // cause the refusal. 4 and 6 lie on either side of the accepted 5.
    const bytes_t body = SceneBody("s", scene_c::default_flags);
    struct format_case_c
    {
        const char* what;
        bytes_t bytes;
    } cases[] = {
        {"empty", {}},
        {"text", Bytes("Scene\n3\n")},
        {"version 4", Chunk("SCNE", 4, body)},
        {"version 6", Chunk("SCNE", 6, body)},
        {"an aggregate", Chunk("AGGR", 3, NullBody("a", 23))},
        {"three bytes", Bytes("SCN")},
    };
    for (const format_case_c& test : cases)
    {
        try
        {
            library.Load(test.bytes, "levels\\odd.scn");
            ADD_FAILURE() << test.what << ": loaded";
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Unknown file format!") << test.what;
            // The scene was asked for by a relative name, but the error carries the full path.
            EXPECT_STREQ(error.GetFileName().c_str(), MakeFullPath("levels\\odd.scn").c_str()) << test.what;
        }
    }
    try
    {
        std::unique_ptr<scene_c> scene(LoadScene("levels\\absent.scn", &library.renderer));
        ADD_FAILURE() << "a missing file loaded";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "File does not exist!");
    }

    // ReadSceneFile declines without consuming anything.
    input_stream_c stream(Chunk("SCNE", 4, body));
    EXPECT_EQ(ReadSceneFile(*stream.file, &library.renderer), nullptr);
    EXPECT_EQ(stream.file->GetPosition(), 0u);
}

// ---- The body loop -------------------------------------------------------------------------------

TEST(SceneFileTest, CurrentCameraFromTheFile)
{
    library_c library;
    // Two cameras, one light and no items. The light matters for the failing codes below:
    // 0x20000000 names an object that exists but is not a camera.
    const bytes_t head = Join({SceneBody("s", scene_c::default_flags), CameraChunk("one"), CameraChunk("two"),
                               Chunk("LGHT", 3,
                                     []
                                     {
                                         layout_c light;
                                         NameAndTransform(light, "lamp");
                                         for (int i = 0; i < 11; ++i)
                                             light.F32(i == 3 ? 1.0f : 0.0f);
                                         light.U32(25);
                                         return light.bytes;
                                     }())});
    struct camera_case_c
    {
        const char* what;
        bytes_t tail;
        int current; // index of the current camera
    } cases[] = {
        {"no record: the first", {}, 0},
        {"the second", Record("cmra", {0x30000001}), 1},
        {"the last record wins", Join({Record("cmra", {0x30000001}), Record("cmra", {0x30000000})}), 0},
        {"a longer block", Record("cmra", {0x30000001, 99}), 1},
    };
    // The low digits of the code are the index, so 0x30000001 selects camera 1. In the longer
    // block the count is 8, and the extra word 99 has to be passed over without changing the
    // result.
    for (const camera_case_c& test : cases)
    {
        std::unique_ptr<scene_c> scene = library.Load(Chunk("SCNE", 5, Join({head, test.tail})));
        EXPECT_EQ(scene->GetCameras().IndexOf(scene->GetCurrentCamera()), test.current) << test.what;
    }

    // A code that names no camera of the scene.
    for (std::uint32_t code : {0x30000002u, 0x20000000u, 0x10000000u, 0u})
    {
        try
        {
            library.Load(Chunk("SCNE", 5, Join({head, Record("cmra", {code})})));
            ADD_FAILURE() << code << " loaded";
        }
        catch (const list_error_c& error)
        {
            // The error names the code itself as a signed decimal number, so 0x30000002, one past
            // the last camera, is reported as "805306370".
            EXPECT_STREQ(error.what(), "Could not find item!") << code;
            EXPECT_STREQ(error.GetItemName().c_str(),
                         std::to_string(static_cast<std::int32_t>(code)).c_str());
        }
    }
    // A record with a count of 0 has no room for its code, so this is a malformed file and not a
    // missing item, hence the other exception type.
    EXPECT_THROW(library.Load(Chunk("SCNE", 5, Join({head, Record("cmra", {})}))), file_error_c);
}

TEST(SceneFileTest, TheBodyLoopSkipsWhatItDoesNotRead)
{
    library_c library;
    layout_c odd;
    // The block has 5 bytes of data and 3 of padding. A reader that moved on by the count alone
    // would land inside the padding and miss the "NULL" chunk that follows.
    odd.Text("junk").U32(5).Text("12345").Pad(3);
    ofs_file_c stray_map;
    still_map_c(texture_def_c("back.bmp", false, false), &library.renderer).Write(stray_map);
    bytes_t old_map = Contents(stray_map);
    old_map[4] = 2; // a "STIL" of another version: LoadMapFile reads nothing
    // Unknown tags, known tags of another version and an empty "back" block are mixed with two
    // things that must be read: the item "first" and the "fore" map. Since these come after
    // skipped blocks, they are found only if each skip ends in the right place. The last three
    // bytes are too few for a tag and have to end the loop without an error.
    const bytes_t body = Join({
        SceneBody("s", scene_c::default_flags), odd.bytes, Chunk("NULL", 2, NullBody("first", 0)),
        Chunk("CMRA", 9, NullBody("future camera", 0)), Chunk("SPRT", 7, NullBody("sprite", 1)),
        Chunk("SCNE", 4, SceneBody("old scene", 0)), Record("back", {}),
        Join({Bytes("back"), layout_c().U32(static_cast<std::uint32_t>(old_map.size())).bytes, old_map}),
        Join({Bytes("fore"), layout_c().U32(stray_map.GetSize()).bytes, Contents(stray_map)}),
        Record("prnt", {0x10000000, 0x10000000}), // itself: dropped at the next refresh
        Bytes({'c', 'm', 'r'}),                   // trailing bytes that are no word
    });
    std::unique_ptr<scene_c> scene = library.Load(Chunk("SCNE", 5, body));
    ASSERT_EQ(scene->GetItems().GetCount(), 1u);
    EXPECT_STREQ(scene->GetItems().GetHead()->GetName().c_str(), "first");
    EXPECT_EQ(scene->GetCameras().GetCount(), 0u);
    EXPECT_EQ(scene->GetBackgroundMap(), nullptr);
    ASSERT_NE(scene->GetForegroundMap(), nullptr);
    // The self-parent link is accepted while loading, and it is this refresh that removes it. The
    // code 0x10000000 means "first" because the skipped chunks added no items.
    scene->RefreshEntities();
    EXPECT_EQ(scene->GetItems().GetHead()->GetParent(), nullptr);

    // Maps need a renderer to be read.
    library.files.AddBytes("levels\\maps.scn", Chunk("SCNE", 5, body));
    EXPECT_THROW(LoadScene("levels\\maps.scn", nullptr), std::invalid_argument);
}

TEST(SceneFileTest, BadReferencesFailWithoutLeavingAnything)
{
    library_c library;
    // A scene holding a map and children, so that a failed load has textures and items to give back.
    scene_c source("s", &library.renderer);
    source.SetBackgroundImage("back.bmp", false);
    source.AddItem(new null_object_c("item"));
    source.AddNewLight("lamp");
    const bytes_t whole = Written(source);
    // The header is cut off so that a bad record can be joined to the body and the result wrapped
    // again, with a header that fits the new length.
    const bytes_t body(whole.begin() + 12, whole.end());
    texture_c* texture = source.GetBackgroundMap()->GetTexture(0);
    // The starting point for the check at the end of the loop: a load takes a second use of this
    // texture, and a failed one has to drop it again.
    ASSERT_EQ(texture->GetUseCount(), 1);

    struct reference_case_c
    {
        const char* what;
        bytes_t record;
        const char* code;
    } cases[] = {
        {"an item past the end", Record("prnt", {0x10000000, 0x10000001}), "268435457"},
        {"a camera that is not there", Record("trgt", {0x20000000, 0x30000000}), "805306368"},
        {"no group", Record("prnt", {0x10000000, 0x50000000}), "1342177280"},
    };
    // The body has one item, one light and no cameras. In the first two cases one code is good and
    // the other is not, and the error has to name the bad one: 0x10000001 is 268435457 and
    // 0x30000000 is 805306368. In the third, no list belongs to the group 5.
    for (const reference_case_c& test : cases)
    {
        try
        {
            library.Load(Chunk("SCNE", 5, Join({body, test.record})));
            ADD_FAILURE() << test.what << ": loaded";
        }
        catch (const list_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Could not find item!") << test.what;
            EXPECT_STREQ(error.GetItemName().c_str(), test.code) << test.what;
        }
        // The half-read scene's map gave its texture back.
        EXPECT_EQ(texture->GetUseCount(), 1) << test.what;
    }
}

TEST(SceneFileTest, CutShortFilesFail)
{
    library_c library;
    scene_c source("s", &library.renderer);
    source.SetBackgroundImage("back.bmp", false);
    source.AddNewCamera("eye");
    light_c* light = source.AddNewLight("lamp");
    null_object_c* item = source.AddItem(new null_object_c("item"));
    source.SetTarget(light, item);
    const bytes_t whole = Written(source);
    // Tries each proper prefix, from the empty file to one byte short. Even a cut that falls
    // exactly between two blocks has to fail, because the scene's body is then shorter than its
    // header says.
    for (std::size_t size = 0; size < whole.size(); ++size)
    {
        try
        {
            library.Load(bytes_t(whole.begin(), whole.begin() + size));
            ADD_FAILURE() << "cut at " << size << " loaded";
        }
        catch (const file_error_c& error)
        {
            // Under 4 bytes there is no full tag, so the format cannot be recognised. From 4 on
            // the tag is there, and what is missing counts as a file that ends too early.
            EXPECT_STREQ(error.what(), size < 4 ? "Unknown file format!" : "Unexpected end of file!") << size;
        }
    }
    // Shows that the failures above come from the cutting and not from the scene itself.
    EXPECT_NE(library.Load(whole), nullptr);
}

TEST(SceneFileTest, CorruptFilesFailCleanly)
{
    library_c library;
    scene_c source("s", &library.renderer);
    source.SetBackgroundImage("back.bmp", false);
    source.SetIlluminationMap("sky.bmp", false);
    camera_c* eye = source.AddNewCamera("eye");
    source.AddNewCamera("spare");
    light_c* light = source.AddNewLight("lamp");
    light->SetColor({1, 1, 1});
    // Maps, an item that draws, a group, links and an envelope are all included so that the
    // inverted bytes fall in many kinds of block.
    null_object_c* item = source.AddItem(new drawn_item_c("item", &library.renderer, 1));
    auto* group = static_cast<aggregate_c*>(source.AddItem(new aggregate_c("group", &library.renderer)));
    group->AddItem(new null_object_c("member"));
    source.SetTarget(light, item);
    source.SetParent(eye, group);
    source.AddEnvelope(
        []
        {
            envelope_c envelope;
            envelope.keys.resize(2);
            envelope.keys[1].time = 1.0f;
            return envelope;
        }(),
        &source.GetFog().start);
    const bytes_t whole = Written(source);

    // Every byte inverted in turn: the load succeeds or fails with a file or list error, and a
    // scene that loads can be prepared and drawn.
    int loaded = 0;
    for (std::size_t at = 0; at < whole.size(); ++at)
    {
        bytes_t bytes = whole;
        bytes[at] ^= 0xFF;
        try
        {
            std::unique_ptr<scene_c> scene = library.Load(bytes);
            // Counted before the scene is used, so a file that loads but throws a file or list
            // error in the steps below still counts as loaded.
            ++loaded;
            // A damaged value can pass the load and do harm only when used, so the scene is also
            // run for a frame. Any exception type other than the two caught here leaves the loop
            // and fails the test.
            scene->SetTime(0.5f, true);
            scene->Prepare();
            scene->Draw();
        }
        catch (const file_error_c&)
        {
        }
        catch (const list_error_c&)
        {
        }
    }
    // Without this, a loader that rejected every altered file would pass, and the drawing steps
    // would not have been tested at all.
    EXPECT_GT(loaded, 0);
}

} // namespace
