/*
 * Drives sky_box_c against a recording renderer and checks what it holds, submits for drawing and
 * serializes. Faces get their maps from SetFaceMap or from script lines through ReadParameters;
 * the tests then look at them as image file names, as recorded draw calls, or as the bytes that
 * Write puts out. The chunk tests build the expected bytes by hand and compare them as hex, so a
 * change of the stored layout fails here. Every test declares its effect_frame_c first, so the
 * renderer is destroyed after the sky boxes that use it.
 */
#include "engine/sky_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/script.h"
#include "engine/camera.h"
#include "engine/engine_object.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/tests/effect_test_support.h"
#include "engine/texture_map.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// The result is a whole chunk, header included, so it can be compared with ChunkLayout or handed
// back to ReadSkyBox.
bytes_t Written(null_object_c& _item)
{
    ofs_file_c out;
    _item.Write(out);
    return Contents(out);
}

// Takes ownership of what Read returns. A sky box that was read must have used up its chunk to the
// last byte; a null result is passed on for the caller to assert on.
std::unique_ptr<sky_box_c> ReadSkyBox(const bytes_t& _bytes, renderer_c* _renderer)
{
    stream_c stream(_bytes);
    std::unique_ptr<sky_box_c> sky_box(sky_box_c::Read(*stream.file, _renderer));
    if (sky_box)
    {
        EXPECT_TRUE(stream.file->IsAtEnd());
    }
    return sky_box;
}

// The image file of a face's map, "" for none.
std::string FaceImage(const sky_box_c& _sky_box, std::uint32_t _face)
{
    const map_c* map = _sky_box.GetFaceMap(_face);
    if (!map)
        return "";
    const std::string path = map->GetTexture(0)->GetDefinition().GetImagePath().c_str();
    // Cuts after the last slash of either kind. For a bare name find_last_of gives npos, and npos
    // + 1 wraps to 0, so the whole name is kept.
    return path.substr(path.find_last_of("\\/") + 1);
}

// Ordered by face index: right, left, up, down, front, back. The expected lists below rely on this
// order.
std::vector<std::string> FaceImages(const sky_box_c& _sky_box)
{
    std::vector<std::string> images;
    for (std::uint32_t face = 0; face < sky_box_c::face_count; ++face)
        images.push_back(FaceImage(_sky_box, face));
    return images;
}

TEST(SkyBoxTest, TheFaceMeshIsTheUnitCubeSeenFromInside)
{
    effect_frame_c frame;
    sky_box_c sky_box("Sky", &frame.renderer);
    EXPECT_EQ(sky_box.GetFlags(), 5u);
    box_extent_c box;
    sky_box.GetBoundingBox(box);
    ExpectVectorNear(box.minimum, {-1, -1, -1}, "minimum", 0.0f);
    ExpectVectorNear(box.maximum, {1, 1, 1}, "maximum", 0.0f);
    // Runs to 7 on purpose: index 6 is one past the last face and has to give null instead of
    // reading beyond the maps.
    for (std::uint32_t face = 0; face < 7; ++face)
        EXPECT_EQ(sky_box.GetFaceMap(face), nullptr);

    ASSERT_NE(sky_box.GetMesh(), nullptr);
    const geometry_def_c& definition = sky_box.GetMesh()->GetDefinition();
    EXPECT_STREQ(definition.name.c_str(), "Sky");
    EXPECT_TRUE(definition.format == vertex_format_c(true, 0, 0, false, false, 1));
    EXPECT_FALSE(definition.dynamic);
    ASSERT_EQ(definition.primitiveSets.size(), 6u);
    // One row per face in index order, each corner as x, y, z, u, v. Seen from the centre, u grows
    // to the right and v downwards: the front face (z = 1) has u 0 at x = -1 and v 0 at y = 1. The
    // lower edge of the up face (v = 1) lies at z = 1, where it meets the front face's upper edge.
    const float corners[6][4][5] = {
        {{1, 1, 1, 0, 0}, {1, 1, -1, 1, 0}, {1, -1, 1, 0, 1}, {1, -1, -1, 1, 1}},
        {{-1, 1, -1, 0, 0}, {-1, 1, 1, 1, 0}, {-1, -1, -1, 0, 1}, {-1, -1, 1, 1, 1}},
        {{-1, 1, -1, 0, 0}, {1, 1, -1, 1, 0}, {-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}},
        {{-1, -1, 1, 0, 0}, {1, -1, 1, 1, 0}, {-1, -1, -1, 0, 1}, {1, -1, -1, 1, 1}},
        {{-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}},
        {{1, 1, -1, 0, 0}, {-1, 1, -1, 1, 0}, {1, -1, -1, 0, 1}, {-1, -1, -1, 1, 1}},
    };
    for (std::uint32_t face = 0; face < 6; ++face)
    {
        const auto* set = dynamic_cast<const triangle_set_c*>(definition.primitiveSets[face].Get());
        ASSERT_NE(set, nullptr);
        // With no index list the order of the vertices alone defines the face, which is why the
        // corners are compared position by position.
        EXPECT_EQ(set->GetIndices(), nullptr);
        ASSERT_EQ(set->vertices.size(), 4u);
        for (std::uint32_t v = 0; v < 4; ++v)
        {
            const float* expected = corners[face][v];
            // Tolerance zero is fine here, as 1 and -1 are exact floats.
            ExpectVectorNear(set->vertices[v].position, {expected[0], expected[1], expected[2]},
                             sky_box_c::face_names[face] + std::to_string(v), 0.0f);
            EXPECT_EQ(set->vertices[v].texCoords[0].x, expected[3]) << face << " " << v;
            EXPECT_EQ(set->vertices[v].texCoords[0].y, expected[4]) << face << " " << v;
        }
    }

    // Without a renderer there is no mesh, and nothing is drawn.
    sky_box_c bare("Bare", nullptr);
    EXPECT_EQ(bare.GetMesh(), nullptr);
    EXPECT_FALSE(frame.Render(bare));
}

TEST(SkyBoxKeywordTest, MapLinesReplaceTheNamedFacesOnly)
{
    effect_frame_c frame;
    sky_box_c sky_box("Sky", &frame.renderer);
    ASSERT_TRUE(sky_box.ReadParameters(
        script_record_c("Map RIGHT=a.bmp LEFT=b.bmp UP=c.bmp DOWN=d.bmp FRONT=e.bmp BACK=f.bmp")));
    EXPECT_EQ(FaceImages(sky_box),
              (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"}));
    // Not mipmapped unless asked, no high quality, no wrapping.
    for (std::uint32_t face = 0; face < 6; ++face)
    {
        const map_c* map = sky_box.GetFaceMap(face);
        ASSERT_NE(dynamic_cast<const still_map_c*>(map), nullptr);
        EXPECT_FALSE(map->GetWrap());
        EXPECT_FALSE(map->GetTexture(0)->GetDefinition().IsMipmapping());
        EXPECT_FALSE(map->GetTexture(0)->GetDefinition().IsHighQuality());
    }
    // Kept to show later that a face the next line doesn't name holds the very same map object,
    // not an equal new one.
    const map_c* left = sky_box.GetFaceMap(1);

    // Keywords and face names are matched in either case, and the options apply to the faces named
    // on this line.
    ASSERT_TRUE(sky_box.ReadParameters(script_record_c("map up=f.bmp DOWN=a.bmp MIPMAPPING=1 HQ=1")));
    EXPECT_EQ(FaceImages(sky_box),
              (std::vector<std::string>{"a.bmp", "b.bmp", "f.bmp", "a.bmp", "e.bmp", "f.bmp"}));
    EXPECT_EQ(sky_box.GetFaceMap(1), left);
    EXPECT_TRUE(sky_box.GetFaceMap(2)->GetTexture(0)->GetDefinition().IsMipmapping());
    EXPECT_TRUE(sky_box.GetFaceMap(3)->GetTexture(0)->GetDefinition().IsHighQuality());
    // Face 3 has just been given a.bmp with other options. Face 0 shows the same image and must
    // keep its first settings, so the two can't share one texture by image name alone.
    EXPECT_FALSE(sky_box.GetFaceMap(0)->GetTexture(0)->GetDefinition().IsMipmapping());

    // A line naming no face changes nothing; other keywords are not the sky box's.
    ASSERT_TRUE(sky_box.ReadParameters(script_record_c("Map MIP=1")));
    EXPECT_EQ(FaceImages(sky_box),
              (std::vector<std::string>{"a.bmp", "b.bmp", "f.bmp", "a.bmp", "e.bmp", "f.bmp"}));
    // False tells the caller that the keyword was not taken, which differs from the line above,
    // taken without effect.
    EXPECT_FALSE(sky_box.ReadParameters(script_record_c("MapList sky.txt")));
    EXPECT_FALSE(sky_box.ReadParameters(script_record_c("Segments 2")));
    EXPECT_TRUE(sky_box.ReadParameters(script_record_c("DepthTest 0")));
    // The flags began as 5; DepthTest 0 clears the bit worth 4 and leaves 1.
    EXPECT_EQ(sky_box.GetFlags(), 1u);
    // A face image that is not there is the file's error; the face keeps its map.
    EXPECT_THROW(sky_box.ReadParameters(script_record_c("Map BACK=missing.bmp")), file_error_c);
    // This needs the new image to be loaded before the old map is let go.
    EXPECT_EQ(FaceImage(sky_box, 5), "f.bmp");
}

TEST(SkyBoxTest, SetFaceMapIgnoresFacesPastTheSixAndClearsForANullName)
{
    effect_frame_c frame;
    sky_box_c sky_box("Sky", &frame.renderer);
    sky_box.SetFaceMap(6, "a.bmp", true, true);
    // The largest index, which would slip through a check done on a signed value or after adding
    // one.
    sky_box.SetFaceMap(0xFFFFFFFFu, "a.bmp", true, true);
    EXPECT_EQ(FaceImages(sky_box), std::vector<std::string>(6, ""));
    sky_box.SetFaceMap(4, "e.bmp", true, false);
    EXPECT_TRUE(sky_box.GetFaceMap(4)->GetTexture(0)->GetDefinition().IsMipmapping());
    sky_box.SetFaceMap(4, nullptr, false, false);
    EXPECT_EQ(sky_box.GetFaceMap(4), nullptr);
}

TEST(SkyBoxRenderTest, DrawnAsOpaqueOnceAnyFaceHasAMap)
{
    effect_frame_c frame;
    sky_box_c sky_box("Sky", &frame.renderer);
    sky_box.SetPosition({0.0f, 0.0f, 10.0f});
    // The box is in view here, so the refusal comes from having no map at all.
    EXPECT_FALSE(frame.Render(sky_box));

    sky_box.SetFaceMap(2, "c.bmp", false, false);
    // The transparency plays no part.
    sky_box.SetOwnTransparency(1.0f);
    // Own and parent transparency are both 1, where an item such as drawn_item_c would drop out of
    // the frame.
    ASSERT_TRUE(frame.Render(sky_box, 1.0f));
    ASSERT_EQ(frame.opaque.size(), 1u);
    EXPECT_EQ(frame.opaque[0], &sky_box);
    EXPECT_TRUE(frame.translucent.empty());
    // World matrix first, then view; the product is not the same the other way round.
    ExpectMatrixNear(sky_box.GetBoxMatrix(), Product(Translation({0, 0, 10}), frame.camera.GetViewMatrix()),
                     "box matrix");

    frame.renderer.ClearCalls();
    sky_box.Draw(false);
    sky_box.DrawBoundingBox();
    const std::vector<std::string> calls = frame.DrawCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "DrawSkyBox(object, false)");
    // Compares just the beginning of the text, because rfind with position 0 can match nowhere
    // else. The matrix after the bracket is left open.
    EXPECT_EQ(calls[1].rfind("DrawBoundingBox((-1, -1, -1), (1, 1, 1), (0.5, 0.75, 0.75), 0.75, [", 0), 0u)
        << calls[1];
    // The recorded text says no more than "object", so the pointer shows which one was passed.
    EXPECT_EQ(frame.renderer.GetCalls()[0].objects[0], &sky_box);

    // Around the camera the box crosses the view's sides: drawn with clipping.
    sky_box.SetPosition({0.0f, 0.0f, 0.0f});
    // Draw gets no camera, so its clipping argument has to come from the Render before it. Moving
    // the box without rendering again would leave that stale.
    ASSERT_TRUE(frame.Render(sky_box));
    frame.renderer.ClearCalls();
    sky_box.Draw(false);
    EXPECT_EQ(frame.DrawCalls(), std::vector<std::string>{"DrawSkyBox(object, true)"});

    // Behind the camera, which looks along positive z.
    sky_box.SetPosition({0.0f, 0.0f, -10.0f});
    EXPECT_FALSE(frame.Render(sky_box));
    // Back in view first, so that the removed flag is the one reason left for the refusal.
    sky_box.SetPosition({0.0f, 0.0f, 10.0f});
    sky_box.RemoveFlags(ITEM_DRAWN);
    EXPECT_FALSE(frame.Render(sky_box));
}

TEST(SkyBoxChunkTest, FacesOneAndFourGiveTwoDigitTaggedSubChunks)
{
    effect_frame_c frame;
    sky_box_c sky_box("Sky", &frame.renderer);
    layout_c body;
    AppendItemBody(body, "Sky", 5);
    // Without maps the chunk is the plain item body; empty faces write nothing.
    EXPECT_EQ(Hex(Written(sky_box)), Hex(ChunkLayout("SBOX", 3, body.bytes)));

    // Set in the order 4, 1 but expected in the order 1, 4: sub-chunks follow the face index, not
    // the order of the calls.
    sky_box.SetFaceMap(4, "e.bmp", false, false);
    sky_box.SetFaceMap(1, "b.bmp", true, false);
    const bytes_t left = MapBytes(*sky_box.GetFaceMap(1));
    const bytes_t front = MapBytes(*sky_box.GetFaceMap(4));
    // The tag ends in the face index, and the size counts the map's bytes without the tag and the
    // size itself.
    body.Text("col1").U32(static_cast<std::uint32_t>(left.size())).Append(left);
    body.Text("col4").U32(static_cast<std::uint32_t>(front.size())).Append(front);
    EXPECT_EQ(Hex(Written(sky_box)), Hex(ChunkLayout("SBOX", 3, body.bytes)));
}

TEST(SkyBoxChunkTest, ReadsBackWhatItWroteAndSkipsOtherTags)
{
    effect_frame_c frame;
    sky_box_c sky_box("Sky", &frame.renderer);
    ASSERT_TRUE(sky_box.ReadParameters(script_record_c("Map RIGHT=a.bmp DOWN=d.bmp BACK=f.bmp MIP=1")));
    sky_box.SetOwnTransparency(0.5f);
    const bytes_t bytes = Written(sky_box);
    auto read = ReadSkyBox(bytes, &frame.renderer);
    ASSERT_NE(read, nullptr);
    // Writing the copy again and comparing bytes also covers fields that the checks below don't
    // name.
    EXPECT_EQ(Hex(Written(*read)), Hex(bytes));
    EXPECT_STREQ(read->GetName().c_str(), "Sky");
    EXPECT_EQ(read->GetTransparency(), 0.5f);
    EXPECT_EQ(FaceImages(*read), FaceImages(sky_box));
    // Same pointer, since both boxes take their textures from one renderer.
    EXPECT_EQ(read->GetFaceMap(5)->GetTexture(0), sky_box.GetFaceMap(5)->GetTexture(0));
    ASSERT_NE(read->GetMesh(), nullptr);

    // Digits past 5, other tags and blocks without a map: skipped, or an empty face.
    const bytes_t map = MapBytes(*sky_box.GetFaceMap(0));
    layout_c body;
    AppendItemBody(body, "S2", 5);
    body.Text("col7").U32(static_cast<std::uint32_t>(map.size())).Append(map);
    body.Text("colr").U32(static_cast<std::uint32_t>(map.size())).Append(map);
    body.Text("col3").U32(static_cast<std::uint32_t>(map.size())).Append(map);
    // A second block for face 3, four zero bytes holding no map. It overrides the block before it,
    // so the face ends up empty.
    body.Text("col3").U32(4).U32(0);
    // Placed last on purpose: it is found only if the blocks before it were passed by exactly
    // their stated sizes.
    body.Text("col2").U32(static_cast<std::uint32_t>(map.size())).Append(map);
    auto odd = ReadSkyBox(ChunkLayout("SBOX", 3, body.bytes), &frame.renderer);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(FaceImages(*odd), (std::vector<std::string>{"", "", "a.bmp", "", "", ""}));
}

TEST(SkyBoxChunkTest, OtherChunksVersionsAndCutsAreHandled)
{
    effect_frame_c frame;
    sky_box_c sky_box("Sky", &frame.renderer);
    sky_box.SetFaceMap(3, "d.bmp", false, false);
    const bytes_t bytes = Written(sky_box);
    auto read = [&frame](ifs_file_c& _file) { return sky_box_c::Read(_file, &frame.renderer); };
    ExpectLeftUnread(ChunkLayout("EMIT", 3, {}), read);
    bytes_t other_version = bytes;
    // Byte 4 follows the four letters of the tag and belongs to the version, which goes from 3 to
    // 4.
    other_version[4] = 4;
    ExpectLeftUnread(other_version, read);
    ExpectCutsFail(bytes, read);

    stream_c stream(bytes);
    // The general reader picks the class by the chunk's tag; the cast below shows that it chose a
    // sky box.
    std::unique_ptr<null_object_c> object(ReadEngineObject(*stream.file, &frame.renderer, false));
    auto* read_sky = dynamic_cast<sky_box_c*>(object.get());
    ASSERT_NE(read_sky, nullptr);
    EXPECT_EQ(FaceImage(*read_sky, 3), "d.bmp");
    // A face map needs the renderer's texture cache.
    stream_c again(bytes);
    // The constructor accepts a null renderer and merely goes without a mesh, but reading a stored
    // face map can't.
    EXPECT_THROW(sky_box_c::Read(*again.file, nullptr), std::invalid_argument);
}

TEST(SkyBoxTest, ACloneCopiesEveryFaceMapAndTheMesh)
{
    effect_frame_c frame;
    sky_box_c sky_box("Sky", &frame.renderer);
    sky_box.SetFaceMap(0, "a.bmp", false, false);
    sky_box.SetFaceMap(5, "f.bmp", false, false);
    // A flag outside the default 5, so a clone that merely ran the constructor's defaults would
    // fail the comparison.
    sky_box.AddFlags(0x40);
    std::unique_ptr<sky_box_c> copy(sky_box.Clone());
    EXPECT_EQ(copy->GetFlags(), sky_box.GetFlags());
    EXPECT_EQ(FaceImages(*copy), FaceImages(sky_box));
    // The map objects are separate, so changing a face of the copy leaves the original alone,
    // while the texture behind them is shared. Mesh and geometry below follow the same pattern.
    EXPECT_NE(copy->GetFaceMap(0), sky_box.GetFaceMap(0));
    EXPECT_EQ(copy->GetFaceMap(0)->GetTexture(0), sky_box.GetFaceMap(0)->GetTexture(0));
    ASSERT_NE(copy->GetMesh(), nullptr);
    EXPECT_NE(copy->GetMesh(), sky_box.GetMesh());
    EXPECT_EQ(copy->GetMesh()->GetGeometry(), sky_box.GetMesh()->GetGeometry());

    // The original is never prepared, so the one assignment counted on the shared texture comes
    // from the copy. Face 5 is the last, which shows that the loop over the faces reaches the end.
    copy->PrepareMaps();
    EXPECT_EQ(static_cast<const recording_texture_c*>(copy->GetFaceMap(5)->GetTexture(0))->GetAssignCount(),
              1u);
}

} // namespace
