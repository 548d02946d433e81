// The LWO2 object reader: fixtures written with the LWO2 writer are read through the engine's
// object loader into a recording renderer, and the meshes and materials are checked field by
// field against what the fixture encodes; malformed files give their warning or error.
#include "importers/lwo2_reader.h"
#include <algorithm>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/string.h"
#include "engine/geom_object.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_def.h"
#include "engine/texture_map.h"
#include "importers/object_layer_name.h"
#include "importers/tests/lwo2_test_support.h"
#include "tools/lwo2/lwo2_writer.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// Absolute, so that the names inside resolve in its folder and nowhere else.
constexpr const char* kObjectFile = "\\objects\\thing.lwo";

// An object file and the images it names, served from memory, read by a recording renderer.
class Lwo2ReaderTest : public ::testing::Test
{
protected:
    Lwo2ReaderTest()
    {
        // The images lie in the folder of kObjectFile, where the reader looks for the names an
        // object gives. The first letter of each name seeds the pattern, so the three sequence
        // frames share one picture; tests tell them apart by texture name and not by content.
        for (const char* name :
             {"wall.bmp", "glass.bmp", "chrome.bmp", "bumps.bmp", "f001.bmp", "f002.bmp", "f003.bmp"})
            files.Add(("\\objects\\" + std::string(name)).c_str(),
                      PatternImage(4, 2, FORMAT_BGR, static_cast<std::uint8_t>(name[0])));
    }

    // Serves the bytes under kObjectFile, opens that name and reads one layer through the engine's
    // loader. A null _renderer stands for the fixture's own recording renderer, so a read without
    // any renderer cannot go through here and has to call geom_object_c::Read itself. An error
    // from the reader passes through to the test.
    std::unique_ptr<geom_object_c> Load(const std::vector<std::uint8_t>& _bytes, std::uint32_t _layer = 0,
                                        renderer_c* _renderer = nullptr)
    {
        files.AddBytes(kObjectFile, _bytes);
        ifs_file_c file(kObjectFile);
        // Kept before the read, in the spelling the opened file gives its name, because Messages()
        // matches the prefix of each line against it letter by letter.
        file_name = file.GetName().c_str();
        return std::unique_ptr<geom_object_c>(
            geom_object_c::Read(file, _renderer ? _renderer : &renderer, _layer));
    }
    // Encodes the described object first, so a test can hand over a fixture and compare the result
    // with the same description.
    std::unique_ptr<geom_object_c> Load(const lwo2_object_c& _object, std::uint32_t _layer = 0)
    {
        return Load(BuildLwo2(_object), _layer);
    }

    // The message lines the read left, without the "[file] " in front.
    std::vector<std::string> Messages() const
    {
        // Splits the renderer's collected text at line ends and strips the prefix, so "[name]
        // Point not found!" becomes "Point not found!". A line without the prefix is kept and
        // marked, which makes a comparison with the expected list fail rather than hide the
        // missing file name.
        std::vector<std::string> lines;
        std::string text = renderer.GetMessageText().c_str();
        const std::string prefix = "[" + file_name + "] ";
        std::size_t at = 0;
        while (at < text.size())
        {
            // On a last line without a line end, find gives npos; the length npos - at then
            // reaches past the text and substr cuts it at the end, and the step below moves to
            // text.size() to stop the loop.
            std::size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            if (line.compare(0, prefix.size(), prefix) == 0)
                line = line.substr(prefix.size());
            else
                line = "(unprefixed) " + line;
            lines.push_back(line);
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    image_files_c files;
    // A member of the fixture, so it outlives the objects that the test bodies hold as locals.
    recording_renderer_c renderer;
    std::string file_name;
};

// ---------------------------------------------------------------------------------------------
// Fixtures

// The image "wall.bmp" as clip 1, and a surface that shows it through a UV map.
void AddUvSurface(lwo2_object_c& _object, const char* _surface, const char* _uv_map)
{
    // The block below finds this clip by its index, 1, and not by its place in the list. The index
    // is fixed, so a second call on the same object would add a second clip numbered 1.
    lwo2_clip_c clip;
    clip.index = 1;
    clip.still = "wall.bmp";
    _object.clips.push_back(clip);
    lwo2_surface_c surface;
    surface.name = _surface;
    // The reference stays valid because no further block is added to this surface before it is
    // copied into the object.
    lwo2_block_c& block = surface.blocks.emplace_back();
    // Projection 5 takes the coordinates from the vertex map named next, so that name has to match
    // a TXUV map of the layer exactly for coordinates to be found.
    block.projection = 5;
    block.uv_map = _uv_map;
    block.image = 1;
    _object.surfaces.push_back(surface);
}

// Two layers: "Base" (layer 0, one triangle) and "Arm" (layer 1, pivot (1, 2, 3), a square of two
// triangles with a UV map and two weight maps).
lwo2_object_c TwoLayers()
{
    lwo2_object_c object;
    // Polygons name their surface through these tags, and the surfaces added at the end carry the
    // same names. That is how the reader can tell which surfaces a chosen layer needs.
    const std::uint16_t base_tag = object.AddTag("Base");
    const std::uint16_t arm_tag = object.AddTag("Arm");

    lwo2_layer_c base;
    base.number = 0;
    base.name = "Base";
    base.AddPoint({0.0f, 0.0f, 0.0f});
    base.AddPoint({1.0f, 0.0f, 0.0f});
    base.AddPoint({0.0f, 1.0f, 0.0f});
    base.Faces().AddPolygon({0, 1, 2}, base_tag);
    object.layers.push_back(base);

    lwo2_layer_c arm;
    arm.number = 1;
    arm.name = "Arm";
    arm.pivot = {1.0f, 2.0f, 3.0f};
    // Point i lies at (2 x (i & 1), 2 x (i >> 1), 0), so point 3 is (2, 2, 0). The test rebuilds
    // the expected positions from the point number with the same formula, so the order of these
    // four lines matters.
    arm.AddPoint({0.0f, 0.0f, 0.0f});
    arm.AddPoint({2.0f, 0.0f, 0.0f});
    arm.AddPoint({0.0f, 2.0f, 0.0f});
    arm.AddPoint({2.0f, 2.0f, 0.0f});
    arm.Faces().AddPolygon({0, 1, 3}, arm_tag);
    arm.Faces().AddPolygon({0, 3, 2}, arm_tag);
    lwo2_vertex_map_c uv{"TXUV", 2, "ArmUV", {}};
    // An entry is point, polygon, values; the polygon stays 0 in a map that holds for the whole
    // point. U grows with the point number, so each corner's U tells which point it came from:
    // point 3 has 0.3. V is the same everywhere and shows the flip to 1 - 0.25.
    for (std::uint32_t i = 0; i < 4; ++i)
        uv.entries.push_back({i, 0, {0.1f * float(i), 0.25f}});
    arm.vertex_maps.push_back(uv);
    // The two maps together give each kind of point: point 0 hangs on Shoulder alone, point 1 on
    // both with equal weight, point 2 on neither and point 3 on Elbow alone.
    arm.vertex_maps.push_back({"WGHT", 1, "Shoulder", {{0, 0, {1.0f}}, {1, 0, {0.5f}}}});
    arm.vertex_maps.push_back({"WGHT", 1, "Elbow", {{1, 0, {0.5f}}, {3, 0, {1.0f}}}});
    object.layers.push_back(arm);

    lwo2_surface_c base_surface;
    base_surface.name = "Base";
    object.surfaces.push_back(base_surface);
    // Gives the second layer's surface an image and the first layer's none, so that a mix-up of
    // layers shows in the material as well as in the mesh.
    AddUvSurface(object, "Arm", "ArmUV");
    return object;
}

// A layer holding the square from (_low, _low) to (_high, _high) in the z = 0 plane: points 0 to 3
// counter-clockwise from the low corner, triangles (0, 1, 2) and (0, 2, 3) with the tag.
lwo2_layer_c SquareLayer(const char* _name, std::uint16_t _tag, float _low, float _high)
{
    // The winding gives both triangles the normal (0, 0, 1), which the tests expect at every
    // corner. The corners run round the square here, unlike the "Arm" square, where points 2 and 3
    // are the other way round.
    lwo2_layer_c layer;
    layer.name = _name;
    layer.AddPoint({_low, _low, 0.0f});
    layer.AddPoint({_high, _low, 0.0f});
    layer.AddPoint({_high, _high, 0.0f});
    layer.AddPoint({_low, _high, 0.0f});
    layer.Faces().AddPolygon({0, 1, 2}, _tag);
    layer.Faces().AddPolygon({0, 2, 3}, _tag);
    return layer;
}

// A square of two triangles over points 0 to 3 whose UV map is torn along the diagonal: the
// second triangle gives point 0 coordinates of its own.
lwo2_object_c TornUvSquare()
{
    lwo2_object_c object;
    const std::uint16_t tag = object.AddTag("Torn");
    lwo2_layer_c layer = SquareLayer("Square", tag, 0.0f, 1.0f);
    lwo2_vertex_map_c uv{"TXUV", 2, "Skin", {}};
    // Coordinates follow the bits of the point number: point 1 has (1, 0), point 2 has (0, 1) and
    // point 3 has (1, 1). They need not form a flat picture of the square; the test compares them
    // point by point.
    for (std::uint32_t i = 0; i < 4; ++i)
        uv.entries.push_back({i, 0, {float(i & 1), float(i >> 1)}});
    layer.vertex_maps.push_back(uv);
    // The entry is for point 0 in polygon 1. Of the six corners 0, 1, 2, 0, 2, 3 that is corner 3,
    // while corner 0, the same point in polygon 0, keeps the value of the continuous map.
    layer.Faces().discontinuous_maps.push_back({"TXUV", 2, "Skin", {{0, 1, {0.9f, 0.8f}}}});
    // Vertex colours: RGBA per point, and an RGB value of the second triangle's corner at point 2,
    // which carries alpha 0.
    lwo2_vertex_map_c paint{"RGBA", 4, "Paint", {}};
    // Alpha rises by 0.25 with each point while red, green and blue stay the same, so a corner's
    // alpha identifies its point.
    for (std::uint32_t i = 0; i < 4; ++i)
        paint.entries.push_back({i, 0, {1.0f, 0.5f, 0.0f, 0.25f * float(i)}});
    layer.vertex_maps.push_back(paint);
    // Point 2 in polygon 1 is corner 4 of the six. The map shares the name "Paint" with the RGBA
    // one but has three values to an entry, so the test covers both layouts for one surface.
    layer.Faces().discontinuous_maps.push_back({"RGB ", 3, "Paint", {{2, 1, {0.0f, 0.0f, 1.0f}}}});
    object.layers.push_back(layer);
    AddUvSurface(object, "Torn", "Skin");
    // The surface has to name the colour map before vertex colours are taken from it. AddUvSurface
    // has just appended that surface, so it is the last in the list.
    object.surfaces.back().vertex_color = lwo2_vertex_color_c{1.0f, 0, "RGBA", "Paint"};
    return object;
}

// The box with a MORF target that moves point 7 by (1, 1, 1) and a SPOT target that puts point 0
// at (-1, -1, -1).
lwo2_object_c MorphingBox()
{
    // The two kinds of target encode a shape differently: a MORF entry is an offset from the base
    // point, a SPOT entry is the new position itself. Point 7 starts at (1, 1, 1) and ends at (2,
    // 2, 2); point 0 ends at (-1, -1, -1) whatever its start.
    lwo2_object_c object = TriangulatedBox();
    object.layers[0].vertex_maps.push_back({"MORF", 3, "Stretch", {{7, 0, {1.0f, 1.0f, 1.0f}}}});
    object.layers[0].vertex_maps.push_back({"SPOT", 3, "Pull", {{0, 0, {-1.0f, -1.0f, -1.0f}}}});
    return object;
}

// A square in the z = 0 plane from (-1, -1) to (1, 1) of two triangles whose surface "Wall" sets
// every value, animates its colour and transparency, and has colour, second colour, reflection
// and bump maps.
lwo2_object_c TexturedWall()
{
    lwo2_object_c object;
    const std::uint16_t tag = object.AddTag("Wall");
    object.layers.push_back(SquareLayer("Wall", tag, -1.0f, 1.0f));

    // The behaviours before and after the keys are given as numbers; the test expects 0 to become
    // a reset and 5 a linear continuation. Both keys carry a straight-line span, so the shape of a
    // key is checked too.
    lwo2_envelope_c rising;
    rising.index = 1;
    rising.pre = 0;
    rising.post = 5;
    rising.keys = {{0.0f, 0.0f, lwo2_span_c{"LINE", {}}}, {1.0f, 1.0f, lwo2_span_c{"LINE", {}}}};
    lwo2_envelope_c swinging;
    swinging.index = 2;
    // No behaviours are set here, so the constant default is checked. The TCB values stand on the
    // second key, which must leave those of the first at 0.
    swinging.keys = {{0.0f, 0.5f, {}}, {2.0f, 1.5f, lwo2_span_c{"TCB ", {0.5f, -0.25f, 0.125f}}}};
    lwo2_envelope_c single;
    // A single key cannot animate anything. The colour below reaches this envelope for its blue
    // channel, and the test expects no envelope to come of it.
    single.index = 3;
    single.keys = {{0.0f, 0.3f, {}}};
    object.envelopes = {rising, swinging, single};

    lwo2_clip_c wall;
    wall.index = 1;
    // Device, folder and file name together: the reader has to cut this down to "wall.bmp" to find
    // the image beside the object.
    wall.still = "Textures:images/wall.bmp";
    lwo2_clip_c glass;
    glass.index = 2;
    glass.still = "glass.bmp";
    lwo2_clip_c chrome;
    chrome.index = 3;
    chrome.still = "chrome.bmp";
    lwo2_clip_c bumps;
    bumps.index = 4;
    bumps.still = "bumps.bmp";
    object.clips = {wall, glass, chrome, bumps};

    lwo2_surface_c surface;
    surface.name = "Wall";
    // A colour names the envelope of its red channel, and green and blue take the next two.
    // Envelope 1 therefore drives red, 2 green and 3 blue; blue drops out because envelope 3 has
    // one key.
    surface.color = lwo2_vector_value_c{{0.5f, 0.25f, 1.0f}, 1};
    surface.diffuse = lwo2_value_c{0.75f, 0};
    surface.luminosity = lwo2_value_c{0.1f, 0};
    surface.specularity = lwo2_value_c{0.3f, 0};
    // Glossiness becomes the specular exponent 2 ^ (10 x 0.5 + 2) = 2 ^ 7 = 128.
    surface.glossiness = lwo2_value_c{0.5f, 0};
    surface.reflection = lwo2_value_c{0.2f, 0};
    // Envelope 2 serves a second time here, beside the green channel, so the material has to end
    // with a copy for each channel that uses it.
    surface.transparency = lwo2_value_c{0.4f, 2};
    // Multiplied with the bump block's amplitude further down: 0.5 x 2 = 1.
    surface.bump = lwo2_value_c{0.5f, 0};
    surface.smoothing_angle = 1.0f;
    surface.sidedness = 3;
    surface.additive_transparency = lwo2_value_c{0.6f, 0};
    surface.glow_value = lwo2_value_c{0.5f, 0};
    // At full strength the highlights take the surface colour, so the specular colour is expected
    // to be (0.5, 0.25, 1) rather than white.
    surface.color_highlights = lwo2_value_c{1.0f, 0};
    // A clip index, not a place in the list: clip 3 is "chrome.bmp". The reflection image hangs on
    // the surface itself and needs no texture block.
    surface.reflection_image = 3;
    surface.reflection_options = 3;
    // A surface comment can carry a keyword with its value. The material flags this fixture is
    // checked for include MATERIAL_ALPHA_BLENDING.
    surface.comment = "AlphaBlending 1";

    lwo2_block_c color;
    color.projection = 0;
    color.axis = 2;
    color.texture_map = lwo2_texture_map_c{};
    // With size 2 along each axis the square from -1 to 1 covers the image once: U = x / 2 + 0.5
    // runs from 0 to 1. The next block sets no size and is read at size 1.
    color.texture_map->size = lwo2_vector_value_c{{2.0f, 2.0f, 2.0f}, 0};
    color.texture_map->reference_object = "(none)";
    color.image = 1;
    color.wrap = lwo2_wrap_c{0, 3};
    color.antialiasing = lwo2_antialiasing_c{1, 1.0f};
    lwo2_block_c additive;
    // Opacity type 7 is what the test expects to find as blend mode 3 on the second colour map;
    // the first block sets no opacity and gets mode 0.
    additive.opacity = lwo2_opacity_c{7, 1.0f, 0};
    additive.projection = 0;
    additive.axis = 2;
    additive.image = 2;
    // A third colour block finds no slot.
    lwo2_block_c third;
    third.image = 2;
    lwo2_block_c bump;
    bump.channel = "BUMP";
    bump.projection = 0;
    bump.image = 4;
    // The amplitude scales the surface's own bump value and does not replace it.
    bump.amplitude = lwo2_value_c{2.0f, 0};
    // The order decides the slots. The first two colour blocks fill colour maps 0 and 1, the third
    // comes too late, and the bump block goes to the bump map by its channel although it stands
    // last.
    surface.blocks = {color, additive, third, bump};
    object.surfaces.push_back(surface);
    return object;
}

// A square whose surface shows an image sequence (clip 1, frames 1 to 3) and a second square
// whose surface shows the same sequence through a cross-reference with a time range of its own.
lwo2_object_c SequenceScreens()
{
    // Both surfaces lead to the same three files. "Screen" names the sequence clip directly,
    // "Echo" names a clip that refers to it, so the difference between the two maps comes from the
    // reference's time range alone.
    lwo2_object_c object;
    const std::uint16_t screen = object.AddTag("Screen");
    const std::uint16_t echo = object.AddTag("Echo");
    lwo2_layer_c layer;
    // Two rows of three points: point 4 is (1, 1, 0) and point 5 is (2, 1, 0).
    for (int i = 0; i < 6; ++i)
        layer.AddPoint({float(i % 3), float(i / 3), 0.0f});
    layer.Faces().AddPolygon({0, 1, 4}, screen);
    layer.Faces().AddPolygon({1, 2, 5}, echo);
    object.layers.push_back(layer);

    lwo2_clip_c sequence;
    sequence.index = 1;
    // Three digits, a frame offset of 2 and the frames 1 to 3 between prefix and suffix give the
    // names f001.bmp to f003.bmp. The folder "anim" is dropped as it is for a still image, so the
    // frames resolve beside the object.
    sequence.sequence = lwo2_image_sequence_c{3, 1, 2, 0, 1, 3, "anim/f", ".bmp"};
    lwo2_clip_c reference;
    reference.index = 2;
    reference.reference = lwo2_clip_reference_c{1, "Sequence"};
    // Start, length and frames per second: from 1/30 s for 2/30 s at 30 frames per second, which
    // keeps frames 1 and 2 of the sequence's three.
    reference.time = lwo2_clip_time_c{1.0f / 30.0f, 2.0f / 30.0f, 30.0f};
    object.clips = {sequence, reference};

    for (const char* name : {"Screen", "Echo"})
    {
        lwo2_surface_c surface;
        surface.name = name;
        lwo2_block_c block;
        // Clip indices as set above: 1 is the sequence, 2 the reference to it.
        block.image = std::string(name) == "Screen" ? 1 : 2;
        surface.blocks.push_back(block);
        object.surfaces.push_back(surface);
    }
    return object;
}

// One polygon of four corners, tagged with a surface.
lwo2_object_c OneQuad()
{
    // A fixture the reader has to decline: it builds points, lines and triangles and does not
    // split larger polygons.
    lwo2_object_c object;
    const std::uint16_t tag = object.AddTag("Quad");
    lwo2_layer_c layer;
    for (int i = 0; i < 4; ++i)
        layer.AddPoint({float(i & 1), float(i >> 1), 0.0f});
    // Points are numbered row by row, so the outline of the square runs 0, 1, 3, 2; in the order
    // 0, 1, 2, 3 it would cross itself.
    layer.Faces().AddPolygon({0, 1, 3, 2}, tag);
    object.layers.push_back(layer);
    lwo2_surface_c surface;
    surface.name = "Quad";
    object.surfaces.push_back(surface);
    return object;
}

// ---------------------------------------------------------------------------------------------
// Whole objects

lwo2_polygon_chunk_c& Faces(lwo2_object_c& _object)
{
    // Needs a first layer that already has a polygon chunk; neither index is checked. The
    // reference is good until the layers or their chunks are added to or removed.
    return _object.layers[0].polygon_chunks[0];
}

// Covers the plain path from file to mesh: one surface, one layer, no maps. It checks the
// material's values first, then the names and format of the mesh, and last each corner against the
// fixture's own points, so an error in the point order cannot hide behind a right count.
TEST_F(Lwo2ReaderTest, ReadsTheTriangulatedBoxIntoOneMeshWithOneMaterial)
{
    const lwo2_object_c fixture = TriangulatedBox();
    auto object = Load(fixture);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName().c_str(), "thing");
    EXPECT_FALSE(object->IsPivotPositionSet());
    EXPECT_TRUE(Messages().empty()) << renderer.GetMessageText().c_str();

    ASSERT_EQ(object->GetMaterials().GetCount(), 1u);
    material_c& material = *object->GetMaterial(0);
    EXPECT_STREQ(material.GetName().c_str(), "Box");
    ExpectVectorNear(material.color, {0.8f, 0.2f, 0.1f}, "colour");
    EXPECT_FLOAT_EQ(material.scalar1, 0.0f); // luminosity
    EXPECT_FLOAT_EQ(material.scalar2, 1.0f); // diffuse
    ExpectVectorNear(material.color2, {1.0f, 1.0f, 1.0f}, "specular colour");
    EXPECT_FLOAT_EQ(material.scalar3, 0.2f);  // specularity
    // The box's glossiness is 0.4, and 2 ^ (10 x 0.4 + 2) = 2 ^ 6 = 64.
    EXPECT_FLOAT_EQ(material.scalar4, 64.0f); // 2 ^ (10 x 0.4 + 2)
    EXPECT_FLOAT_EQ(material.transparency, 0.0f);
    EXPECT_FLOAT_EQ(material.scalar6, 0.0f); // reflection
    EXPECT_FLOAT_EQ(material.scalar7, 1.0f); // bump
    EXPECT_EQ(material.GetFlags(), MATERIAL_LIGHTING | MATERIAL_SMOOTH);
    EXPECT_EQ(material.GetColorMap(0), nullptr);
    EXPECT_TRUE(material.GetEnvelopes().IsEmpty());

    ASSERT_EQ(object->GetMeshes().GetCount(), 1u);
    mesh_c& mesh = *object->GetMesh(0);
    EXPECT_EQ(object->GetPrimaryMesh(), &mesh);
    EXPECT_STREQ(mesh.GetName().c_str(), "thing:Box:(Base)");
    const geometry_def_c& definition = mesh.GetDefinition();
    EXPECT_STREQ(definition.name.c_str(), "thing:Box:(Base)");
    // The second and third arguments count blend weights and bone indices, the fifth stands for
    // vertex colours and the last counts texture coordinate sets. This box has none of them.
    EXPECT_EQ(definition.format, vertex_format_c(true, 0, 0, true, false, 0));
    EXPECT_FALSE(definition.morph);
    EXPECT_EQ(definition.weightMapCount, 0u);
    ASSERT_EQ(mesh.GetPartCount(), 1u);
    EXPECT_EQ(mesh.GetMaterial(0), &material);

    const primitive_set_c& set = Set(mesh, 0);
    ASSERT_EQ(set.GetVerticesPerPrimitive(), 3u);
    // Two triangles for each of the six faces.
    ASSERT_EQ(set.GetPrimitiveCount(0), 12u);
    // The four corners of each face carry one normal, so welding leaves four vertices a face.
    EXPECT_EQ(set.vertices.size(), 24u);
    // Corners are compared in file order, three to a polygon: corner k of triangle t is entry 3t +
    // k, so triangle 2, corner 1 is entry 7. Welding may renumber the vertices, but this order has
    // to survive it.
    const std::vector<vertex_c> corners = Corners(set);
    const auto& polygons = fixture.layers[0].polygon_chunks[0].polygons;
    const auto& points = fixture.layers[0].points;
    for (std::uint32_t t = 0; t < 12; ++t)
    {
        // Faces at right angles lie beyond the smoothing angle: every corner takes its face's normal.
        const vector3_c normal = FaceNormal(points[polygons[t].points[0]], points[polygons[t].points[1]],
                                            points[polygons[t].points[2]]);
        for (std::uint32_t k = 0; k < 3; ++k)
        {
            const vertex_c& vertex = corners[3 * t + k];
            const std::string what = "triangle " + std::to_string(t) + " corner " + std::to_string(k);
            ExpectVectorNear(vertex.position, points[polygons[t].points[k]], what);
            ExpectVectorNear(vertex.normal, normal, what);
            EXPECT_EQ(vertex.color, 0u) << what;
            EXPECT_EQ(vertex.matrixIndices[0], 0u) << what;
        }
        // The box is wound so that its normals face out.
        const vector3_c& p = points[polygons[t].points[0]];
        // The box is centred on (0.5, 0.5, 0.5). The vector from the centre to a corner has to
        // point the same way as the face's normal: on the face at x = 1 the sum is 0.5 x 1 = 0.5,
        // and reversed winding would turn it to -0.5.
        EXPECT_GT((p.x - 0.5f) * normal.x + (p.y - 0.5f) * normal.y + (p.z - 0.5f) * normal.z, 0.0f);
    }
}

// Reads the second layer of the two, where the pivot, a UV map and two weight maps come together.
// A wrong layer would show at once, since the first has one triangle, no image and no pivot of its
// own.
TEST_F(Lwo2ReaderTest, ReadsTheChosenLayerWithItsPivotUvAndWeightMaps)
{
    auto object = Load(TwoLayers(), 1);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(Messages().empty()) << renderer.GetMessageText().c_str();
    EXPECT_TRUE(object->IsPivotPositionSet());
    ExpectVectorNear(object->GetPivotPosition(), {1.0f, 2.0f, 3.0f}, "pivot");

    // Only the surface that the chosen layer's polygons carry is built.
    ASSERT_EQ(object->GetMaterials().GetCount(), 1u);
    material_c& material = *object->GetMaterial(0);
    EXPECT_STREQ(material.GetName().c_str(), "Arm");
    EXPECT_EQ(MapKey(material.GetColorMap(0)), Key(TEXTURE_IMAGE, "\\objects\\wall.bmp", true, false));
    EXPECT_EQ(material.GetColorMap(0)->GetTexCoordSet(), 0u);

    ASSERT_EQ(object->GetMeshes().GetCount(), 1u);
    mesh_c& mesh = *object->GetMesh(0);
    EXPECT_STREQ(mesh.GetName().c_str(), "thing:Arm:(Base)");
    // Two influences at most: one blend weight and two bone indices; one coordinate set.
    EXPECT_EQ(mesh.GetDefinition().format, vertex_format_c(true, 1, 2, true, false, 1));
    // The mesh keeps the maps by name and in file order. The bone indices checked below count from
    // 1 in this order, and 0 stands for no map.
    EXPECT_EQ(mesh.GetDefinition().weightMapCount, 2u);
    ASSERT_EQ(mesh.GetWeightMapCount(), 2u);
    EXPECT_STREQ(mesh.GetWeightMapName(0).c_str(), "Shoulder");
    EXPECT_STREQ(mesh.GetWeightMapName(1).c_str(), "Elbow");

    struct expected_corner_c
    {
        std::uint32_t point;
        float weight0;
        float weight1;
        std::uint8_t bone0;
        std::uint8_t bone1;
    };
    // Point 0: Shoulder alone; point 1: Shoulder and Elbow equal, the earlier map first; point 2:
    // no weight; point 3: Elbow alone.
    const expected_corner_c expected[] = {
        {0, 1.0f, 0.0f, 1, 0}, {1, 0.5f, 0.5f, 1, 2}, {3, 1.0f, 0.0f, 2, 0},
        {0, 1.0f, 0.0f, 1, 0}, {3, 1.0f, 0.0f, 2, 0}, {2, 0.0f, 0.0f, 0, 0},
    };
    // The two triangles (0, 1, 3) and (0, 3, 2) give six corners, and the rows of the table above
    // follow that order. Points 0 and 3 occur twice and must get the same weights both times.
    const std::vector<vertex_c> corners = Corners(Set(mesh, 0));
    ASSERT_EQ(corners.size(), 6u);
    for (std::size_t c = 0; c < 6; ++c)
    {
        const vertex_c& vertex = corners[c];
        const expected_corner_c& want = expected[c];
        const std::string what = "corner " + std::to_string(c);
        // The same formula as in the fixture: point 2 has bits 1 and 0, giving (0, 2, 0).
        ExpectVectorNear(vertex.position, {2.0f * float(want.point & 1), 2.0f * float(want.point >> 1), 0.0f},
                         what);
        ExpectVectorNear(vertex.normal, {0.0f, 0.0f, 1.0f}, what);
        EXPECT_FLOAT_EQ(vertex.texCoords[0].x, 0.1f * float(want.point)) << what;
        EXPECT_FLOAT_EQ(vertex.texCoords[0].y, 0.75f) << what; // 1 - 0.25
        EXPECT_FLOAT_EQ(vertex.blendWeights[0], want.weight0) << what;
        // The format counts one blend weight for two influences, yet the vertex record holds the
        // second weight as well, 0.5 for point 1.
        EXPECT_FLOAT_EQ(vertex.blendWeights[1], want.weight1) << what;
        EXPECT_EQ(vertex.matrixIndices[0], want.bone0) << what;
        EXPECT_EQ(vertex.matrixIndices[1], want.bone1) << what;
    }
}

// The counterpart of the test before: the same file read at layer 0 must carry nothing over from
// the second layer, neither its pivot nor its weight maps, image or triangles.
TEST_F(Lwo2ReaderTest, LayerZeroLeavesTheOtherLayersAlone)
{
    auto object = Load(TwoLayers(), 0);
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->IsPivotPositionSet());
    ASSERT_EQ(object->GetMaterials().GetCount(), 1u);
    EXPECT_STREQ(object->GetMaterial(0)->GetName().c_str(), "Base");
    mesh_c& mesh = *object->GetMesh(0);
    EXPECT_STREQ(mesh.GetName().c_str(), "thing:Base:(Base)");
    EXPECT_EQ(mesh.GetDefinition().format, vertex_format_c(true, 0, 0, true, false, 0));
    EXPECT_EQ(mesh.GetWeightMapCount(), 0u);
    EXPECT_EQ(Set(mesh, 0).GetPrimitiveCount(0), 1u);
}

// Checks that an entry for one corner changes that corner and leaves the others at the same point
// as they were, first for the texture coordinates and then for the vertex colours. Both torn
// corners lie on the diagonal, where the two triangles share their points.
TEST_F(Lwo2ReaderTest, ADiscontinuousUvEntryChangesOnlyItsPolygonsCorner)
{
    auto object = Load(TornUvSquare());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(Messages().empty()) << renderer.GetMessageText().c_str();
    const std::vector<vertex_c> corners = Corners(Set(*object->GetMesh(0), 0));
    ASSERT_EQ(corners.size(), 6u);
    // The points of the two triangles in corner order. Corner 3 is point 0 again and corner 4 is
    // point 2 again, the two places that have entries of their own.
    const std::uint32_t points[] = {0, 1, 2, 0, 2, 3};
    for (std::size_t c = 0; c < 6; ++c)
    {
        const std::uint32_t point = points[c];
        // V is flipped on reading, so a V of 1 in the file becomes 0; the entry for the torn
        // corner is flipped in the same way, from 0.8 to 0.2.
        vector2_c uv{float(point & 1), 1.0f - float(point >> 1)};
        if (c == 3)
            uv = {0.9f, 1.0f - 0.8f};
        EXPECT_FLOAT_EQ(corners[c].texCoords[0].x, uv.x) << c;
        EXPECT_FLOAT_EQ(corners[c].texCoords[0].y, uv.y) << c;
    }
    // Colours packed as 0xAARRGGBB: red 255, green 127, alpha 63 x point; the RGB entry is blue.
    EXPECT_EQ(object->GetMesh(0)->GetDefinition().format, vertex_format_c(true, 0, 0, true, true, 1));
    // Channels are truncated, not rounded: 0.25 x 255 = 63.75 gives 0x3F, 0.5 gives 127 or 0x7F,
    // and 0.75 x 255 = 191.25 gives 0xBF.
    const std::uint32_t alphas[] = {0x00, 0x3F, 0x7F, 0xBF};
    for (std::size_t c = 0; c < 6; ++c)
    {
        // The shift binds before the |, and both before the choice, so point 1 gives 0x3FFF7F00.
        // Corner 4 comes from the three-value map, which has no alpha, and is expected with alpha
        // 0 and full blue.
        const std::uint32_t expected = c == 4 ? 0x000000FFu : alphas[points[c]] << 24 | 0xFF7F00u;
        EXPECT_EQ(corners[c].color, expected) << c;
    }
    EXPECT_NE(object->GetMaterial(0)->GetFlags() & 8, 0u);
    // The torn corner and the recoloured one keep vertices of their own through the welding.
    EXPECT_EQ(Set(*object->GetMesh(0), 0).vertices.size(), 6u);
}

TEST_F(Lwo2ReaderTest, SurfacesFindOnlyWhatEarlierChunksMade)
{
    // TAGS, then a SURF chunk before the layer's polygon tags, then an ENVL chunk after a SURF
    // chunk that names it.
    lwo2_object_c fixture = TriangulatedBox();
    // Both copies carry the box's surface name, so the values that end up in the material tell
    // which of the two chunks took effect.
    lwo2_surface_c early = fixture.surfaces[0];
    early.diffuse = lwo2_value_c{0.25f, 0};
    lwo2_surface_c late = fixture.surfaces[0];
    late.transparency = lwo2_value_c{0.5f, 1};
    lwo2_envelope_c envelope;
    envelope.index = 1;
    envelope.keys = {{0.0f, 0.0f, {}}, {1.0f, 1.0f, {}}};
    // The chunks are written one at a time because their order is the point of the test. The
    // reader goes through the file once, so a chunk can refer to nothing that comes after it.
    lwo2_writer_c writer;
    writer.WriteTags(fixture.tags);
    writer.WriteSurface(early);
    writer.WriteLayer(fixture.layers[0]);
    writer.WriteSurface(late);
    writer.WriteEnvelope(envelope);
    auto object = Load(writer.Finish());
    ASSERT_NE(object, nullptr);
    // Neither the early surface nor the absent envelope is worth a warning: both are passed over
    // in silence.
    EXPECT_TRUE(Messages().empty()) << renderer.GetMessageText().c_str();
    ASSERT_EQ(object->GetMaterials().GetCount(), 1u);
    const material_c& material = *object->GetMaterial(0);
    // The early chunk was passed over; the late one set its values but found no envelope.
    EXPECT_FLOAT_EQ(material.scalar2, 1.0f);
    EXPECT_FLOAT_EQ(material.transparency, 0.5f);
    EXPECT_TRUE(material.GetEnvelopes().IsEmpty());
}

// Each target becomes a whole mesh, the base first and then the targets in the order of the file.
// The test works out the expected shapes from the fixture's points and compares all three meshes
// corner by corner.
TEST_F(Lwo2ReaderTest, MorphTargetsBecomeMeshesOfTheirOwnInBaseOrder)
{
    const lwo2_object_c fixture = MorphingBox();
    auto object = Load(fixture);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(Messages().empty()) << renderer.GetMessageText().c_str();
    ASSERT_EQ(object->GetMeshes().GetCount(), 3u);
    EXPECT_STREQ(object->GetMesh(0)->GetName().c_str(), "thing:Box:(Base)");
    EXPECT_STREQ(object->GetMesh(1)->GetName().c_str(), "thing:Box:Stretch");
    EXPECT_STREQ(object->GetMesh(2)->GetName().c_str(), "thing:Box:Pull");
    EXPECT_EQ(object->GetPrimaryMesh(), object->GetMesh(0));
    EXPECT_EQ(object->GetMaterials().GetCount(), 1u);

    const auto& polygons = fixture.layers[0].polygon_chunks[0].polygons;
    std::vector<vector3_c> stretched = fixture.layers[0].points;
    // The MORF offset (1, 1, 1) added to point 7 at (1, 1, 1).
    stretched[7] = {2.0f, 2.0f, 2.0f};
    std::vector<vector3_c> pulled = fixture.layers[0].points;
    // The SPOT position as it stands in the file, with nothing added.
    pulled[0] = {-1.0f, -1.0f, -1.0f};
    const std::vector<vector3_c>* shapes[] = {&fixture.layers[0].points, &stretched, &pulled};
    for (std::uint32_t m = 0; m < 3; ++m)
    {
        const mesh_c& mesh = *object->GetMesh(m);
        EXPECT_TRUE(mesh.GetDefinition().morph) << m;
        ASSERT_EQ(mesh.GetPartCount(), 1u);
        // The base mesh alone holds the material; the targets give shape and leave the drawing
        // state to it.
        EXPECT_EQ(mesh.GetMaterial(0) != nullptr, m == 0) << m;
        const std::vector<vertex_c> corners = Corners(Set(mesh, 0));
        // Twelve triangles of three corners. The unmorphed box is welded to 24 vertices, but two
        // shapes could weld differently, and then vertex n of one would no longer match vertex n
        // of another.
        ASSERT_EQ(corners.size(), 36u);
        // Unwelded, so that the shapes stay vertex for vertex alike.
        EXPECT_EQ(Set(mesh, 0).vertices.size(), 36u) << m;
        const std::vector<vector3_c>& points = *shapes[m];
        for (std::uint32_t t = 0; t < 12; ++t)
        {
            const vector3_c normal = FaceNormal(points[polygons[t].points[0]], points[polygons[t].points[1]],
                                                points[polygons[t].points[2]]);
            for (std::uint32_t k = 0; k < 3; ++k)
            {
                const std::string what = "mesh " + std::to_string(m) + " corner " + std::to_string(3 * t + k);
                ExpectVectorNear(corners[3 * t + k].position, points[polygons[t].points[k]], what);
                // The target's own normals: its faces no longer all meet at right angles, so the
                // normals are checked only where the corner's face is the only one within the angle.
                if (m == 0)
                    ExpectVectorNear(corners[3 * t + k].normal, normal, what);
            }
        }
    }
}

// Follows one surface with every value set through to the material, then its envelopes, its four
// maps and the coordinates they produce on the mesh. The fixture gives most values a number of
// their own, so that a value stored in the wrong field is noticed.
TEST_F(Lwo2ReaderTest, ASurfaceFillsEveryMaterialValueMapAndEnvelope)
{
    auto object = Load(TexturedWall());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(Messages().empty()) << renderer.GetMessageText().c_str();
    ASSERT_EQ(object->GetMaterials().GetCount(), 1u);
    material_c& material = *object->GetMaterial(0);
    ExpectVectorNear(material.color, {0.5f, 0.25f, 1.0f}, "colour");
    EXPECT_FLOAT_EQ(material.scalar1, 0.1f);  // luminosity
    EXPECT_FLOAT_EQ(material.scalar2, 0.75f); // diffuse
    ExpectVectorNear(material.color2, {0.5f, 0.25f, 1.0f}, "specular colour takes the colour highlights");
    EXPECT_FLOAT_EQ(material.scalar3, 0.3f);   // specularity
    EXPECT_FLOAT_EQ(material.scalar4, 128.0f); // 2 ^ (10 x 0.5 + 2)
    EXPECT_FLOAT_EQ(material.transparency, 0.4f);
    EXPECT_FLOAT_EQ(material.scalar6, 0.2f); // reflection
    EXPECT_FLOAT_EQ(material.scalar7, 1.0f); // bump 0.5 times the bump block's amplitude 2
    EXPECT_EQ(material.GetFlags(), MATERIAL_TWO_SIDED | MATERIAL_SMOOTH | MATERIAL_NOT_OPAQUE |
                                       MATERIAL_LIGHTING | MATERIAL_RENDERER_64 | MATERIAL_ALPHA_BLENDING);

    // Envelope 1 drives red, envelope 2 green and the transparency; envelope 3 has one key only.
    const envelope_list_c& envelopes = material.GetEnvelopes();
    // Red, green and transparency. Blue would be the fourth, but its envelope has a single key.
    ASSERT_EQ(envelopes.GetCount(), 3u);
    EXPECT_EQ(envelopes[0].channel, material_c::CHANNEL_COLOR);
    // The three colour channels follow one another, so + 1 is green.
    EXPECT_EQ(envelopes[1].channel, material_c::CHANNEL_COLOR + 1);
    EXPECT_EQ(envelopes[2].channel, material_c::CHANNEL_TRANSPARENCY);
    const envelope_c& rising = envelopes[0];
    EXPECT_EQ(rising.pre_behavior, BEHAVIOR_RESET);
    EXPECT_EQ(rising.post_behavior, BEHAVIOR_LINEAR);
    ASSERT_EQ(rising.keys.size(), 2u);
    EXPECT_EQ(rising.keys[1].shape, SHAPE_LINEAR);
    EXPECT_FLOAT_EQ(rising.keys[1].time, 1.0f);
    EXPECT_FLOAT_EQ(rising.keys[1].value, 1.0f);
    const envelope_c& swinging = envelopes[1];
    EXPECT_EQ(swinging.pre_behavior, BEHAVIOR_CONSTANT);
    ASSERT_EQ(swinging.keys.size(), 2u);
    // The TCB span follows the second key in the file and must not reach back to the first.
    EXPECT_FLOAT_EQ(swinging.keys[0].tension, 0.0f);
    EXPECT_FLOAT_EQ(swinging.keys[1].tension, 0.5f);
    EXPECT_FLOAT_EQ(swinging.keys[1].continuity, -0.25f);
    EXPECT_FLOAT_EQ(swinging.keys[1].bias, 0.125f);

    // The device prefix and directories of the clip's file name are dropped; the image is found
    // in the object's own folder.
    const map_c* color0 = material.GetColorMap(0);
    EXPECT_EQ(MapKey(color0), Key(TEXTURE_IMAGE, "\\objects\\wall.bmp", true, false));
    EXPECT_EQ(color0->GetTexCoordSet(), 0u);
    EXPECT_FALSE(color0->GetWrap());
    EXPECT_TRUE(color0->GetFiltering());
    EXPECT_EQ(color0->GetBlendMode(), 0u);
    const map_c* color1 = material.GetColorMap(1);
    EXPECT_EQ(MapKey(color1), Key(TEXTURE_IMAGE, "\\objects\\glass.bmp", true, false));
    // Each map gets a coordinate set of its own in the order colour 0, colour 1, bump: 0, 1 and 2.
    // The mesh format below therefore has three sets, and the reflection map adds none.
    EXPECT_EQ(color1->GetTexCoordSet(), 1u);
    EXPECT_TRUE(color1->GetWrap());
    EXPECT_EQ(color1->GetBlendMode(), 3u);
    EXPECT_EQ(MapKey(material.GetReflectionMap()), Key(TEXTURE_IMAGE, "\\objects\\chrome.bmp", true, false));
    EXPECT_EQ(MapKey(material.GetBumpMap()), Key(TEXTURE_BUMP, "\\objects\\bumps.bmp", true, false));
    EXPECT_EQ(material.GetBumpMap()->GetTexCoordSet(), 2u);

    // Three planar layers along z: the colour layer at size 2, the other two at size 1.
    mesh_c& mesh = *object->GetMesh(0);
    EXPECT_EQ(mesh.GetDefinition().format, vertex_format_c(true, 0, 0, true, false, 3));
    const std::vector<vertex_c> corners = Corners(Set(mesh, 0));
    ASSERT_EQ(corners.size(), 6u);
    for (std::size_t c = 0; c < 6; ++c)
    {
        const vector3_c& p = corners[c].position;
        // At x = -1 this gives 0 and at x = 1 it gives 1. Set 1, at size 1, runs from -0.5 to 1.5
        // over the same square, and V falls as y rises in both.
        EXPECT_FLOAT_EQ(corners[c].texCoords[0].x, p.x / 2.0f + 0.5f) << c;
        EXPECT_FLOAT_EQ(corners[c].texCoords[0].y, 0.5f - p.y / 2.0f) << c;
        EXPECT_FLOAT_EQ(corners[c].texCoords[1].x, p.x + 0.5f) << c;
        EXPECT_FLOAT_EQ(corners[c].texCoords[1].y, 0.5f - p.y) << c;
        ExpectVectorNear(corners[c].normal, {0.0f, 0.0f, 1.0f}, "flat square");
    }
}

TEST_F(Lwo2ReaderTest, PointsLinesAndTrianglesOfOneSurfaceBecomeThreePartsWithTheirOwnMaterials)
{
    lwo2_object_c fixture = TexturedWall();
    // Added behind the two triangles with the same tag, 0. The parts of the mesh still come in the
    // order points, lines, triangles, so they are sorted by corner count and not by place in the
    // file.
    Faces(fixture).AddPolygon({0}, 0);
    Faces(fixture).AddPolygon({1, 2}, 0);
    auto object = Load(fixture);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(Messages().empty()) << renderer.GetMessageText().c_str();
    mesh_c& mesh = *object->GetMesh(0);
    ASSERT_EQ(mesh.GetPartCount(), 3u);
    // One surface in the file, three materials in the object: each kind of primitive drops
    // different maps and flags, so the parts cannot share one.
    ASSERT_EQ(object->GetMaterials().GetCount(), 3u);
    EXPECT_EQ(Set(mesh, 0).GetVerticesPerPrimitive(), 1u);
    EXPECT_EQ(Set(mesh, 1).GetVerticesPerPrimitive(), 2u);
    EXPECT_EQ(Set(mesh, 2).GetVerticesPerPrimitive(), 3u);

    // The flags that all three parts keep. Two-sidedness is written out in each row and smoothing
    // where it stays, since points lose it.
    const std::uint32_t kept =
        MATERIAL_NOT_OPAQUE | MATERIAL_LIGHTING | MATERIAL_RENDERER_64 | MATERIAL_ALPHA_BLENDING;
    struct part_c
    {
        std::uint32_t flags;
        bool color0;
        bool others;
    };
    // Points keep colour map 0 only and lose smoothing; lines keep no map; triangles keep all.
    const part_c parts[] = {
        {kept | MATERIAL_TWO_SIDED, true, false},
        {kept | MATERIAL_TWO_SIDED | MATERIAL_SMOOTH, false, false},
        {kept | MATERIAL_TWO_SIDED | MATERIAL_SMOOTH, true, true},
    };
    // Name and envelopes are the same in all three copies; flags and maps follow the table.
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        const material_c& material = *mesh.GetMaterial(i);
        EXPECT_EQ(&material, object->GetMaterial(i)) << i;
        EXPECT_STREQ(material.GetName().c_str(), "Wall") << i;
        EXPECT_EQ(material.GetFlags(), parts[i].flags) << i;
        EXPECT_EQ(material.GetColorMap(0) != nullptr, parts[i].color0) << i;
        EXPECT_EQ(material.GetColorMap(1) != nullptr, parts[i].others) << i;
        EXPECT_EQ(material.GetReflectionMap() != nullptr, parts[i].others) << i;
        EXPECT_EQ(material.GetBumpMap() != nullptr, parts[i].others) << i;
        EXPECT_EQ(material.GetEnvelopes().GetCount(), 3u) << i;
    }

    // A point's normal is its position's direction; a smoothing line's corners take their own.
    const std::vector<vertex_c> point = Corners(Set(mesh, 0));
    // Point 0 lies at (-1, -1, 0). Its coordinate is -1 / 2 + 0.5 = 0, computed because a point
    // keeps colour map 0.
    ASSERT_EQ(point.size(), 1u);
    ExpectVectorNear(point[0].position, {-1.0f, -1.0f, 0.0f}, "point");
    ExpectVectorNear(point[0].normal, Normalized({-1.0f, -1.0f, 0.0f}), "point");
    EXPECT_FLOAT_EQ(point[0].texCoords[0].x, 0.0f);
    const std::vector<vertex_c> line = Corners(Set(mesh, 1));
    // The line joins points 1 and 2, at (1, -1, 0) and (1, 1, 0). The colour map's formula would
    // give U = 1 at the second end; 0 is expected because a line keeps no map and gets no
    // coordinates.
    ASSERT_EQ(line.size(), 2u);
    ExpectVectorNear(line[0].normal, Normalized({1.0f, -1.0f, 0.0f}), "line corner 0");
    ExpectVectorNear(line[1].normal, Normalized({1.0f, 1.0f, 0.0f}), "line corner 1");
    EXPECT_FLOAT_EQ(line[1].texCoords[0].x, 0.0f);
}

// Shows that a sequence clip yields one map with a texture for each frame, and that a clip
// referring to it shares the frames but cuts them to its own time range, leaving the sequence
// itself untouched.
TEST_F(Lwo2ReaderTest, AnImageSequenceBecomesASequenceMapAndAReferenceTakesItsOwnTimes)
{
    auto object = Load(SequenceScreens());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(Messages().empty()) << renderer.GetMessageText().c_str();
    ASSERT_EQ(object->GetMaterials().GetCount(), 2u);

    // The cast tells a sequence map from a still one; a plain image map gives null and stops the
    // test before the frames are read.
    const auto* screen = dynamic_cast<const sequent_map_c*>(object->GetMaterial(0)->GetColorMap(0));
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetFrameCount(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(
            TextureName(screen->GetFrame(i)),
            Key(TEXTURE_IMAGE, ("\\objects\\f00" + std::to_string(i + 1) + ".bmp").c_str(), true, false));
    EXPECT_EQ(screen->GetFrameOffset(), 2);
    EXPECT_FLOAT_EQ(screen->GetFramesPerSecond(), 30.0f);
    EXPECT_TRUE(screen->IsLooping());
    EXPECT_FALSE(screen->IsBidirectional());

    // Frames from trunc(1/30 x 30 + 0.5) = 1 to trunc(3/30 x 30 + 0.5) - 1 = 2.
    const auto* echo = dynamic_cast<const sequent_map_c*>(object->GetMaterial(1)->GetColorMap(0));
    ASSERT_NE(echo, nullptr);
    ASSERT_EQ(echo->GetFrameCount(), 2u);
    EXPECT_EQ(TextureName(echo->GetFrame(0)), Key(TEXTURE_IMAGE, "\\objects\\f001.bmp", true, false));
    EXPECT_EQ(TextureName(echo->GetFrame(1)), Key(TEXTURE_IMAGE, "\\objects\\f002.bmp", true, false));
}

TEST_F(Lwo2ReaderTest, AnOverlongImageSequenceKeepsItsFirstFramesWithAWarning)
{
    // Frames 0 to 32767 would be 32,768 textures from a few bytes of file.
    lwo2_object_c object = SequenceScreens();
    // The last two numbers are the first and last frame. Files for frames 0 to 1023 are served
    // below, as many as the reader is expected to keep.
    object.clips[0].sequence = lwo2_image_sequence_c{3, 1, 0, 0, 0, 32767, "anim/f", ".bmp"};
    // Drops the reference clip, so the "Echo" surface names a clip that is no longer there. The
    // test looks for its warning among the lines and does not compare the whole list.
    object.clips.resize(1);
    for (int frame = 0; frame < 1024; ++frame)
        files.Add(string_c::Format("\\objects\\f%03d.bmp", frame).c_str(), PatternImage(4, 2, FORMAT_BGR, 1));
    auto loaded = Load(object);
    ASSERT_NE(loaded, nullptr);
    const std::vector<std::string> messages = Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Image sequence too long!"), messages.end());
    const auto* screen = dynamic_cast<const sequent_map_c*>(loaded->GetMaterial(0)->GetColorMap(0));
    ASSERT_NE(screen, nullptr);
    // The cut keeps the first 1,024 frames, 0 to 1023, so the last name is f1023. Three digits are
    // the least width, and a larger number takes the room it needs.
    ASSERT_EQ(screen->GetFrameCount(), 1024u);
    EXPECT_EQ(TextureName(screen->GetFrame(1023)), Key(TEXTURE_IMAGE, "\\objects\\f1023.bmp", true, false));
}

TEST_F(Lwo2ReaderTest, AQuadIsPassedOverWithAWarning)
{
    auto object = Load(OneQuad());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"All polygons passed over!"});
    // The passed-over polygon counts for no surface, so nothing is built from it.
    EXPECT_EQ(object->GetMaterials().GetCount(), 0u);
    // The mesh itself is still made, without parts, so code that walks the meshes of a loaded
    // object has to cope with an empty one.
    ASSERT_EQ(object->GetMeshes().GetCount(), 1u);
    EXPECT_EQ(object->GetMesh(0)->GetPartCount(), 0u);
}

TEST_F(Lwo2ReaderTest, WithoutARendererTheMaterialsAreReadAndNoMeshIsMade)
{
    files.AddBytes(kObjectFile, BuildLwo2(TexturedWall()));
    ifs_file_c file(kObjectFile);
    // Calls the loader directly, because Load() would put the fixture's renderer in place of null.
    std::unique_ptr<geom_object_c> object(geom_object_c::Read(file, nullptr, 0));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetMeshes().GetCount(), 0u);
    ASSERT_EQ(object->GetMaterials().GetCount(), 1u);
    // The surface's numbers are read as usual. The map below stays null although the clip and its
    // image exist, as there is no renderer to make a texture with.
    EXPECT_FLOAT_EQ(object->GetMaterial(0)->scalar2, 0.75f);
    EXPECT_EQ(object->GetMaterial(0)->GetColorMap(0), nullptr);
}

TEST_F(Lwo2ReaderTest, LoadFileReadsAnObjectFile)
{
    // LoadFile takes a name and opens the file itself, so the bytes only have to be served under
    // that name.
    files.AddBytes(kObjectFile, BuildLwo2(TriangulatedBox()));
    std::unique_ptr<geom_object_c> object(geom_object_c::LoadFile(kObjectFile, &renderer, 0));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetMeshes().GetCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Layer names

TEST_F(Lwo2ReaderTest, ReadLayerNamesTheLayersThatAreThere)
{
    lwo2_object_c object;
    // Leaves a gap at 1 and 2, and gives layer 0 an empty name, to tell an unnamed layer from one
    // that is missing between others.
    for (std::uint16_t number : {0, 3})
    {
        lwo2_layer_c layer;
        layer.number = number;
        layer.name = number == 3 ? "Top" : "";
        object.layers.push_back(layer);
    }
    files.AddBytes(kObjectFile, BuildLwo2(object));
    ifs_file_c file(kObjectFile);
    lwo2_reader_c reader(file);
    EXPECT_TRUE(reader.IsLwo2());
    // Starts with text in it, so that a name the reader forgot to write would be seen.
    string_c name("stale");
    EXPECT_TRUE(reader.ReadLayer(name, 0));
    // A layer without a name is called by its number counted from 1: number 0 becomes "Layer1".
    EXPECT_STREQ(name.c_str(), "Layer1");
    // Number 2 is in the gap. The answer is still true, with the name emptied, so that a caller
    // counting upwards does not stop before layer 3; false comes once the number is past the last
    // layer, as for 4.
    EXPECT_TRUE(reader.ReadLayer(name, 2));
    EXPECT_STREQ(name.c_str(), "");
    EXPECT_TRUE(reader.ReadLayer(name, 3));
    EXPECT_STREQ(name.c_str(), "Top");
    EXPECT_FALSE(reader.ReadLayer(name, 4));

    string_c engine_name;
    EXPECT_STREQ(ReadObjectLayerName(engine_name, file, 3).c_str(), "Top");
    // Asking for a name leaves the file at its start, ready for a full read through the same
    // object.
    EXPECT_EQ(file.GetPosition(), 0u);
}

TEST_F(Lwo2ReaderTest, ReadLayerIsFalseWithoutLayerChunks)
{
    lwo2_object_c object = TriangulatedBox();
    // Writes the points and polygons without the chunk that introduces a layer.
    object.layers[0].write_header = false;
    files.AddBytes(kObjectFile, BuildLwo2(object));
    ifs_file_c file(kObjectFile);
    lwo2_reader_c reader(file);
    string_c name;
    EXPECT_FALSE(reader.ReadLayer(name, 0));
    // Such a file is read as layer 0.
    auto loaded = Load(object);
    EXPECT_EQ(Set(*loaded->GetMesh(0), 0).GetPrimitiveCount(0), 12u);
    // The middle part of the name is the layer's name, empty here because no layer chunk gave one.
    EXPECT_STREQ(loaded->GetMesh(0)->GetName().c_str(), "thing::(Base)");
}

// ---------------------------------------------------------------------------------------------
// Faults in the data

struct warning_case_c
{
    const char* what;
    // Damages the UV box in one way before it is encoded. A plain function pointer, so the lambdas
    // below cannot capture anything.
    void (*change)(lwo2_object_c&);
    // The complete list, in order. A warning too many fails the case just as a missing one does,
    // and an empty list means that the fault passes in silence.
    std::vector<std::string> messages;
    // Triangles of the base mesh; -1 when there is no mesh.
    int triangles;
};

// The triangulated box with a UV surface, so that every kind of vertex map is applied.
lwo2_object_c UvBox()
{
    // The coordinates are the same at all eight points, since the cases count warnings and
    // triangles and do not look at the picture.
    lwo2_object_c object = TriangulatedBox();
    lwo2_vertex_map_c uv{"TXUV", 2, "Skin", {}};
    for (std::uint32_t i = 0; i < 8; ++i)
        uv.entries.push_back({i, 0, {0.5f, 0.5f}});
    object.layers[0].vertex_maps.push_back(uv);
    // The box's own surface, with the UV block in front.
    object.surfaces.clear();
    // Takes the box's own name, so the polygons' tags lead to this surface. The cases below change
    // its clip, its vertex colour and its comment through clips[0] and surfaces[0].
    AddUvSurface(object, "Box", "Skin");
    return object;
}

class Lwo2WarningTest : public Lwo2ReaderTest, public ::testing::WithParamInterface<warning_case_c>
{
};

// Runs each fault through the whole loader: the read has to go on to an object, with exactly the
// expected messages and with the triangles that the fault does not touch.
TEST_P(Lwo2WarningTest, WarnsAndReadsOn)
{
    lwo2_object_c fixture = UvBox();
    GetParam().change(fixture);
    auto object = Load(fixture);
    ASSERT_NE(object, nullptr);
    // Compared before the meshes, so that a wrong warning is reported even when the assertions on
    // the mesh stop the case.
    EXPECT_EQ(Messages(), GetParam().messages);
    if (GetParam().triangles < 0)
        EXPECT_EQ(object->GetMeshes().GetCount(), 0u);
    else
    {
        ASSERT_GE(object->GetMeshes().GetCount(), 1u);
        ASSERT_GE(object->GetMesh(0)->GetPartCount(), 1u);
        // Counts primitives of three vertices, so points or lines that a fault might let through
        // do not make up for a lost triangle.
        EXPECT_EQ(object->GetMesh(0)->GetDefinition().GetPrimitiveCount(3),
                  std::uint32_t(GetParam().triangles));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Lwo2WarningTest,
    ::testing::Values(
        warning_case_c{"a polygon names a point that is not there",
                       [](lwo2_object_c& _o) {
                           // The box has the points 0 to 7 and the polygons 0 to 11. This
                           // thirteenth polygon is dropped for its third corner and the twelve
                           // before it stay.
                           Faces(_o).AddPolygon({0, 1, 99}, 0);
                       },
                       {"Point not found!"},
                       12},
        warning_case_c{"a UV entry names a point that is not there",
                       [](lwo2_object_c& _o) {
                           // The entry is skipped and the rest of the map still applies, so no
                           // second warning about absent coordinates follows.
                           _o.layers[0].vertex_maps[0].entries.push_back({99, 0, {1, 1}});
                       },
                       {"Point not found!"},
                       12},
        warning_case_c{"a discontinuous UV entry names a polygon that is not there",
                       [](lwo2_object_c& _o) {
                           Faces(_o).discontinuous_maps.push_back({"TXUV", 2, "Skin", {{0, 40, {1, 1}}}});
                       },
                       {"Polygon not found!"},
                       12},
        warning_case_c{"a discontinuous UV entry names a point that is not there",
                       [](lwo2_object_c& _o) {
                           // Polygon 0 is there, but none of its corners is point 80. The lookup
                           // wants both at once, and the same warning covers either one being
                           // absent.
                           Faces(_o).discontinuous_maps.push_back({"TXUV", 2, "Skin", {{80, 0, {1, 1}}}});
                       },
                       {"Polygon not found!"},
                       12},
        warning_case_c{"a weight entry names a point that is not there",
                       [](lwo2_object_c& _o) {
                           // One past the last point, to catch a bound that is off by one.
                           _o.layers[0].vertex_maps.push_back({"WGHT", 1, "W", {{8, 0, {1}}}});
                       },
                       {"Point not found!"},
                       12},
        warning_case_c{"a colour entry names a polygon that is not there",
                       [](lwo2_object_c& _o)
                       {
                           // The surface has to ask for the map "Paint", so that its entries are
                           // looked up against the polygons. Polygon 12 is one past the last.
                           _o.surfaces[0].vertex_color = lwo2_vertex_color_c{1.0f, 0, "RGB ", "Paint"};
                           Faces(_o).discontinuous_maps.push_back({"RGB ", 3, "Paint", {{0, 12, {1, 0, 0}}}});
                       },
                       {"Polygon not found!"},
                       12},
        warning_case_c{"a morph entry names a point that is not there",
                       [](lwo2_object_c& _o) {
                           _o.layers[0].vertex_maps.push_back({"MORF", 3, "M", {{8, 0, {1, 1, 1}}}});
                       },
                       {"Point not found!"},
                       12},
        warning_case_c{"a polygon tag names a polygon that is not there",
                       [](lwo2_object_c& _o) {
                           // The new entry follows the twelve good ones, which keep their effect.
                           Faces(_o).SurfaceTags().entries.push_back({12, 0});
                       },
                       {"Polygon not found!"},
                       12},
        warning_case_c{"a polygon tag names a tag that is not there",
                       [](lwo2_object_c& _o) {
                           // Polygon 0 exists and already has its tag. The bad entry must leave
                           // that tag in place, as the count of twelve shows.
                           Faces(_o).SurfaceTags().entries.push_back({0, 5});
                       },
                       {"Tag not found!"},
                       12},
        warning_case_c{"a discontinuous morph map",
                       [](lwo2_object_c& _o) {
                           // A morph target moves whole points, so an entry for one polygon's
                           // corner has no meaning for it and the map is refused by its type.
                           Faces(_o).discontinuous_maps.push_back({"MORF", 3, "M", {{0, 0, {1, 1, 1}}}});
                       },
                       {"Invalid discontinuous vertex mapping type!"},
                       12},
        warning_case_c{"a UV map of three values",
                       [](lwo2_object_c& _o) {
                           // Replaces the good map under the same name. The map is refused for its
                           // size, and then the surface finds no coordinates called "Skin", hence
                           // two warnings from one fault.
                           _o.layers[0].vertex_maps[0] = {"TXUV", 3, "Skin", {{0, 0, {1, 1, 1}}}};
                       },
                       {"Invalid UV mapping dimension!", "UV mapping coordinates not found!"},
                       12},
        warning_case_c{"a surface names a colour map that is not there",
                       [](lwo2_object_c& _o) {
                           // Vertex colours are asked for by a name that no map has; the surface
                           // goes without them and its triangles stay.
                           _o.surfaces[0].vertex_color = lwo2_vertex_color_c{1.0f, 0, "RGBA", "None"};
                       },
                       {"Color mapping coordinates not found!"},
                       12},
        warning_case_c{"points without polygons",
                       [](lwo2_object_c& _o) { _o.layers[0].polygon_chunks.clear(); },
                       {"List of polygons not found!"},
                       -1},
        warning_case_c{
            "a quad among triangles keeps its place",
            [](lwo2_object_c& _o)
            {
                // The quad becomes polygon 0 and is dropped, but has to go on counting in the
                // numbering. The shifted tags name polygons 1 to 12; if the quad were left out of
                // the count, number 12 would not be found and a second warning would appear.
                Faces(_o).polygons.insert(Faces(_o).polygons.begin(), lwo2_polygon_c{{0, 1, 2, 3}, 0});
                // The tags that named polygons 0 to 11 now name the next polygon.
                for (auto& entry : Faces(_o).SurfaceTags().entries)
                    ++entry.polygon;
            },
            {"All polygons passed over!"},
            12},
        warning_case_c{"a patch chunk and the tags after it are skipped in silence",
                       [](lwo2_object_c& _o)
                       {
                           lwo2_polygon_chunk_c patches;
                           patches.type = "PTCH";
                           patches.AddPolygon({0, 1, 2}, 0);
                           // Neither polygon 7 nor tag 9 exists for this chunk. If the tags were
                           // applied to the patches, or to the faces before them, a warning would
                           // give it away.
                           patches.SurfaceTags().entries.push_back({7, 9});
                           _o.layers[0].polygon_chunks.push_back(patches);
                       },
                       {},
                       12},
        warning_case_c{"clips that name each other",
                       [](lwo2_object_c& _o)
                       {
                           // Clip 1 now refers to clip 2 and clip 2 back to clip 1. Following the
                           // references has to come to an end, and the surface is left without an
                           // image but without a warning.
                           _o.clips[0].still.reset();
                           _o.clips[0].reference = lwo2_clip_reference_c{2, "B"};
                           lwo2_clip_c other;
                           other.index = 2;
                           other.reference = lwo2_clip_reference_c{1, "A"};
                           _o.clips.push_back(other);
                       },
                       {},
                       12},
        warning_case_c{"a clip without an image",
                       [](lwo2_object_c& _o) { _o.clips[0].still.reset(); },
                       {"Unsupported image definition!"},
                       12},
        warning_case_c{"a surface comment without the keyword's value",
                       [](lwo2_object_c& _o) { _o.surfaces[0].comment = "PointSize"; },
                       {"Parameter not found!"},
                       12}),
    [](const ::testing::TestParamInfo<warning_case_c>& _info)
    { return "Case" + std::to_string(_info.index); });

struct error_case_c
{
    const char* what;
    // Makes the damaged file when the case runs.
    std::vector<std::uint8_t> (*bytes)();
};

// Wraps what _body writes in a FORM of type LWO2 and lets the builder fill in the form's size. The
// form itself is therefore sound, and the fault lies in the chunk that the case writes.
std::vector<std::uint8_t> FormOf(void (*_body)(iff_builder_c&))
{
    iff_builder_c builder;
    builder.BeginChunk("FORM");
    builder.WriteId("LWO2");
    _body(builder);
    builder.EndChunk();
    return builder.GetBytes();
}

class Lwo2ErrorTest : public Lwo2ReaderTest, public ::testing::WithParamInterface<error_case_c>
{
};

// The cut can come at any depth, from the form down to a sub-chunk, and has to end in the same
// message with the name of the object file. Caught by hand because the test looks inside the
// error, and a read that returns is reported as a failure.
TEST_P(Lwo2ErrorTest, ThrowsAnEndOfFileError)
{
    try
    {
        Load(GetParam().bytes());
        ADD_FAILURE() << "no error";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Unexpected end of file!");
        EXPECT_NE(std::string(error.GetFileName().c_str()).find("thing.lwo"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, Lwo2ErrorTest,
                         ::testing::Values(error_case_c{"the file ends inside the form",
                                                        []()
                                                        {
                                                            std::vector<std::uint8_t> bytes =
                                                                BuildLwo2(TriangulatedBox());
                                                            // The size in the form's header still counts the ten
                                                            // bytes that are gone.
                                                            bytes.resize(bytes.size() - 10);
                                                            return bytes;
                                                        }},
                                           error_case_c{"a chunk runs past the end of the form",
                                                        []()
                                                        {
                                                            return FormOf(
                                                                [](iff_builder_c& _b)
                                                                {
                                                                    // Id and size are written singly, since the builder
                                                                    // would set the right size. 24 bytes stand for two
                                                                    // points of 12 bytes each, and one follows.
                                                                    _b.WriteId("PNTS");
                                                                    _b.WriteU4(24);
                                                                    _b.WriteVec12({1, 2, 3});
                                                                });
                                                        }},
                                           error_case_c{"a sub-chunk is larger than its surface",
                                                        []()
                                                        {
                                                            // The empty sub-chunk is appended as the surface's
                                                            // last, and the surface is the last chunk, so the
                                                            // file ends with its two size bytes. They are stored
                                                            // high byte first, which makes the final byte the
                                                            // low one: 0 becomes 100.
                                                            lwo2_object_c object = TriangulatedBox();
                                                            lwo2_raw_chunk_c broken{"COLR", {}};
                                                            object.surfaces[0].extra.push_back(broken);
                                                            std::vector<std::uint8_t> bytes =
                                                                BuildLwo2(object);
                                                            // The empty COLR sub-chunk is the last thing in
                                                            // the file: claim 100 bytes.
                                                            bytes[bytes.size() - 1] = 100;
                                                            return bytes;
                                                        }},
                                           error_case_c{"a polygon is cut short",
                                                        []()
                                                        {
                                                            return FormOf(
                                                                [](iff_builder_c& _b)
                                                                {
                                                                    _b.BeginChunk("PNTS");
                                                                    for (int i = 0; i < 3; ++i)
                                                                        _b.WriteVec12({float(i), 0, 0});
                                                                    _b.EndChunk();
                                                                    _b.BeginChunk("POLS");
                                                                    _b.WriteId("FACE");
                                                                    // The polygon announces three corners and the chunk
                                                                    // ends after two indices. All three points exist, so
                                                                    // the missing index is the one fault.
                                                                    _b.WriteU2(3);
                                                                    _b.WriteU2(0);
                                                                    _b.WriteU2(1);
                                                                    _b.EndChunk();
                                                                });
                                                        }},
                                           error_case_c{"a tag without its terminator",
                                                        []()
                                                        {
                                                            return FormOf(
                                                                [](iff_builder_c& _b)
                                                                {
                                                                    _b.BeginChunk("TAGS");
                                                                    // Writes the three letters without the zero byte
                                                                    // that ends a string, so the search for the end must
                                                                    // stop at the limit of the chunk.
                                                                    _b.WriteBytes("Box", 3);
                                                                    _b.EndChunk();
                                                                });
                                                        }},
                                           error_case_c{"an envelope key is cut short",
                                                        []()
                                                        {
                                                            return FormOf(
                                                                [](iff_builder_c& _b)
                                                                {
                                                                    _b.BeginChunk("ENVL");
                                                                    _b.WriteVx(1);
                                                                    _b.BeginSubChunk("KEY ");
                                                                    // A key is a time and a value, four bytes each; the
                                                                    // value is missing. The first EndChunk closes the
                                                                    // key and the second the envelope.
                                                                    _b.WriteF4(1.0f);
                                                                    _b.EndChunk();
                                                                    _b.EndChunk();
                                                                });
                                                        }}),
                         [](const ::testing::TestParamInfo<error_case_c>& _info)
                         { return "Case" + std::to_string(_info.index); });

// ---------------------------------------------------------------------------------------------
// Values and chunk readers

// A chunk view over bytes framed with a 2-byte size, as sub-chunks are.
struct sub_chunk_c
{
    // Takes the bytes over first and then points the reader at the member, not at the argument,
    // which is gone once the constructor returns. The last argument is the width of the size
    // field, 2 for sub-chunks.
    explicit sub_chunk_c(std::vector<std::uint8_t> _bytes) : bytes(std::move(_bytes))
    {
        std::uint32_t consumed = 0;
        chunk.ReadHeader("test.lwo", bytes.data(), static_cast<std::uint32_t>(bytes.size()), consumed, 2);
    }

    // Declared before the view that looks into it, so it is built first and destroyed last. A copy
    // of the struct would have bytes of its own, but a view still set on the first one's.
    std::vector<std::uint8_t> bytes;
    chunk_reader_c chunk;
};

// Builds one sub-chunk and opens it for reading. The result is made directly in the caller's
// variable, so the view inside stays with its bytes.
sub_chunk_c Framed(const char* _id, void (*_body)(iff_builder_c&))
{
    iff_builder_c builder;
    builder.BeginSubChunk(_id);
    _body(builder);
    builder.EndChunk();
    return sub_chunk_c(builder.GetBytes());
}

TEST(Lwo2ValueTest, IndicesTakeTwoOrFourBytes)
{
    sub_chunk_c data(Framed("DATA",
                            [](iff_builder_c& _b)
                            {
                                // 0xFEFF, or 65279, is the largest index that fits in two bytes,
                                // as a first byte of 0xFF announces the long form.
                                _b.WriteU2(0xFEFF);
                                // In the long form the marker byte is dropped and three bytes
                                // remain: 0x012345 = 74565.
                                _b.WriteBytes("\xFF\x01\x23\x45", 4);
                                _b.WriteU1(0xFF);
                            }));
    EXPECT_EQ(TakeVx(data.chunk), 65279u);
    EXPECT_EQ(data.chunk.GetRemaining(), 5u);
    EXPECT_EQ(TakeVx(data.chunk), 74565u);
    // The last byte announces four and stands alone. The read throws before taking anything, so
    // one byte is still left afterwards.
    EXPECT_THROW(TakeVx(data.chunk), file_error_c);
    EXPECT_EQ(data.chunk.GetRemaining(), 1u);
}

TEST(Lwo2ValueTest, NamesArePaddedAndFileNamesLoseTheirDevice)
{
    sub_chunk_c data(Framed("DATA",
                            [](iff_builder_c& _b)
                            {
                                _b.WriteS0("ab");
                                _b.WriteS0("Textures:images/wall.bmp");
                                _b.WriteU2(7);
                            }));
    EXPECT_STREQ(TakeS0(data.chunk).c_str(), "ab");
    // "ab" and its zero byte make 3 and are padded to 4. The file name has 24 letters, with its
    // zero byte 25, padded to 26; the number behind it adds 2, and 28 remain.
    EXPECT_EQ(data.chunk.GetRemaining(), 28u);
    // The device in front of the colon goes and the slash turns round, but the folder stays. It is
    // cut off later, when the image is looked up.
    EXPECT_STREQ(TakeFileName(data.chunk).c_str(), "images\\wall.bmp");
    // Read correctly only if the padding byte of the odd-length name was skipped too.
    EXPECT_EQ(TakeU2(data.chunk), 7u);
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412u);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
}

struct envelope_case_c
{
    const char* what;
    void (*body)(iff_builder_c&);
    // Null where the envelope is to be read without a warning; EXPECT_STREQ accepts null on both
    // sides as equal.
    const char* warning;
    void (*check)(const envelope_c&);
};

// Writes one sub-chunk of numbers. The type stands last among the parameters but first in the
// bytes: spans have one, keys do not.
void Sub(iff_builder_c& _b, const char* _id, std::initializer_list<float> _floats,
         const char* _type = nullptr)
{
    _b.BeginSubChunk(_id);
    if (_type)
        _b.WriteId(_type);
    for (float value : _floats)
        _b.WriteF4(value);
    _b.EndChunk();
}

// Writes a sub-chunk with a single two-byte number. The image map test uses it for projections and
// axes as well.
void Behaviour(iff_builder_c& _b, const char* _id, std::uint16_t _value)
{
    _b.BeginSubChunk(_id);
    _b.WriteU2(_value);
    _b.EndChunk();
}

TEST(Lwo2EnvelopeTest, ReadsBehavioursKeysAndSpans)
{
    const envelope_case_c cases[] = {
        {"a behaviour beyond linear becomes constant",
         [](iff_builder_c& _b)
         {
             // 5 is the last behaviour known. 7 warns and falls back to constant, and the POST
             // chunk after it is still read.
             Behaviour(_b, "PRE ", 7);
             Behaviour(_b, "POST", 4);
         },
         "Unsupported behavior!",
         [](const envelope_c& _e)
         {
             EXPECT_EQ(_e.pre_behavior, BEHAVIOR_CONSTANT);
             EXPECT_EQ(_e.post_behavior, BEHAVIOR_OFFSET_REPEAT);
         }},
        {"a TCB span after two keys sets only the second",
         [](iff_builder_c& _b)
         {
             Sub(_b, "KEY ", {0.0f, 1.0f});
             Sub(_b, "KEY ", {2.0f, 3.0f});
             // A span belongs to the key just before it, so the first key keeps its tension of 0.
             Sub(_b, "SPAN", {0.5f, 0.25f, -1.0f}, "TCB ");
         },
         nullptr,
         [](const envelope_c& _e)
         {
             ASSERT_EQ(_e.keys.size(), 2u);
             EXPECT_FLOAT_EQ(_e.keys[0].time, 0.0f);
             EXPECT_FLOAT_EQ(_e.keys[0].value, 1.0f);
             EXPECT_FLOAT_EQ(_e.keys[0].tension, 0.0f);
             EXPECT_FLOAT_EQ(_e.keys[1].tension, 0.5f);
             EXPECT_FLOAT_EQ(_e.keys[1].continuity, 0.25f);
             EXPECT_FLOAT_EQ(_e.keys[1].bias, -1.0f);
         }},
        {"missing span parameters read as 0",
         [](iff_builder_c& _b)
         {
             Sub(_b, "KEY ", {0.0f, 1.0f});
             // Two numbers where up to four are looked for. The end of the span is no error here:
             // the rest reads as 0.
             Sub(_b, "SPAN", {0.5f, 0.25f}, "BEZ2");
         },
         nullptr,
         [](const envelope_c& _e)
         {
             ASSERT_EQ(_e.keys.size(), 1u);
             EXPECT_EQ(_e.keys[0].shape, SHAPE_BEZIER2);
             EXPECT_FLOAT_EQ(_e.keys[0].param[0], 0.5f);
             EXPECT_FLOAT_EQ(_e.keys[0].param[1], 0.25f);
             EXPECT_FLOAT_EQ(_e.keys[0].param[2], 0.0f);
         }},
        {"Hermite, step and unknown spans",
         [](iff_builder_c& _b)
         {
             Sub(_b, "KEY ", {0.0f, 1.0f});
             Sub(_b, "SPAN", {1, 2, 3, 4}, "HERM");
             Sub(_b, "KEY ", {1.0f, 1.0f});
             Sub(_b, "SPAN", {}, "STEP");
             Sub(_b, "KEY ", {2.0f, 1.0f});
             Sub(_b, "SPAN", {0.5f, 0.5f, 0.5f}, "TCB ");
             // The third key has already been given tension 0.5 by the span before. The unknown
             // type does not leave that standing: the key goes back to a TCB shape with its
             // parameters at 0.
             Sub(_b, "SPAN", {}, "ODD!");
         },
         "Unsupported interpolation algorithm!",
         [](const envelope_c& _e)
         {
             ASSERT_EQ(_e.keys.size(), 3u);
             EXPECT_EQ(_e.keys[0].shape, SHAPE_HERMITE);
             EXPECT_FLOAT_EQ(_e.keys[0].param[3], 4.0f);
             EXPECT_EQ(_e.keys[1].shape, SHAPE_STEP);
             EXPECT_EQ(_e.keys[2].shape, SHAPE_TCB);
             EXPECT_FLOAT_EQ(_e.keys[2].tension, 0.0f);
         }},
        {"a span before any key", [](iff_builder_c& _b) { Sub(_b, "SPAN", {}, "LINE"); }, "Key not found!",
         [](const envelope_c& _e) { EXPECT_TRUE(_e.keys.empty()); }},
    };
    for (const envelope_case_c& c : cases)
    {
        iff_builder_c builder;
        // Framed as a sub-chunk, although an envelope is a full chunk in a file, because
        // sub_chunk_c reads a two-byte size. ReadEnvelope sees the contents and not the header.
        builder.BeginSubChunk("ENVL");
        builder.WriteVx(9);
        c.body(builder);
        builder.EndChunk();
        sub_chunk_c data(builder.GetBytes());
        std::vector<lwo_envelope_c> envelopes;
        // Appends one envelope to the list and returns the text of the warning, or null. The
        // envelope is kept even after a warning, so the check can look at what was saved of it.
        const char* warning = lwo2_reader_c::ReadEnvelope(data.chunk, envelopes);
        EXPECT_STREQ(warning, c.warning) << c.what;
        ASSERT_EQ(envelopes.size(), 1u) << c.what;
        EXPECT_EQ(envelopes[0].index, 9u) << c.what;
        // Names the case in failures raised inside the check functions, which do not know it.
        SCOPED_TRACE(c.what);
        c.check(envelopes[0].envelope);
    }
}

// Gives one block three things the reader cannot use and checks that each leaves the default in
// place, while the good sub-chunks around them are still taken.
TEST(Lwo2ImageMapTest, BadProjectionsAndAxesWarnAndKeepTheDefaults)
{
    iff_builder_c builder;
    builder.BeginSubChunk("BLOK");
    builder.BeginSubChunk("IMAP");
    builder.WriteS0("\x80");
    // The channel sits inside the block's header, after the ordinal string, and not beside the
    // header like the projection.
    builder.BeginSubChunk("CHAN");
    builder.WriteId("BUMP");
    builder.EndChunk();
    builder.EndChunk();
    Behaviour(builder, "PROJ", 4);
    Behaviour(builder, "AXIS", 7);
    builder.BeginSubChunk("IMAG");
    builder.WriteVx(3);
    builder.EndChunk();
    builder.BeginSubChunk("TAMP");
    builder.WriteF4(0.5f);
    // The amplitude's envelope index. The value 0.5 is kept and the envelope is reported as
    // ignored.
    builder.WriteVx(2);
    builder.EndChunk();
    builder.EndChunk();
    sub_chunk_c data(builder.GetBytes());
    lwo_block_c block;
    bool taken = false;
    // One text is returned for the whole block: the amplitude's, which comes after the projection
    // and the axis in the data.
    EXPECT_STREQ(lwo2_reader_c::ReadImageMap(data.chunk, block, taken),
                 "Texture amplitude envelope ignored!");
    EXPECT_TRUE(taken);
    EXPECT_EQ(block.channel, MakeTag("BUMP"));
    EXPECT_EQ(block.clipIndex, 3u);
    EXPECT_EQ(block.layer.projection, texture_projection_planar);
    EXPECT_EQ(block.layer.axis, texture_axis_z);
    EXPECT_FLOAT_EQ(block.amplitude, 0.5f);

    // The projection warning alone.
    iff_builder_c second;
    second.BeginSubChunk("BLOK");
    second.BeginSubChunk("IMAP");
    second.WriteS0("\x80");
    second.EndChunk();
    Behaviour(second, "PROJ", 6);
    second.EndChunk();
    // This block names no clip. The flag still holds true from the first call, so the check at the
    // end shows that ReadImageMap clears it and does not merely leave it alone.
    sub_chunk_c projection(second.GetBytes());
    lwo_block_c other;
    EXPECT_STREQ(lwo2_reader_c::ReadImageMap(projection.chunk, other, taken), "Unsupported projection mode!");
    // No clip: the block is dropped.
    EXPECT_FALSE(taken);
}

// ---------------------------------------------------------------------------------------------
// Normals and weights on records made by hand

TEST(Lwo2NormalsTest, SmoothingJoinsTrianglesWithinTheAngleAndTheirGroup)
{
    // Two triangles meeting at a right angle along the edge from point 0 to point 1.
    lwo_point_list_c points;
    // The floor lies in the plane z = 0 and the wall in y = 0. Points 0 and 1 are common to both;
    // point 2 belongs to the floor and point 3 to the wall.
    points.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    lwo_surface_c smooth("Smooth", nullptr);
    smooth.material->SetFlags(MATERIAL_SMOOTH, true);
    smooth.smoothingCosine = 0.0f; // 90 degrees
    const std::uint32_t floor[] = {0, 1, 2};
    const std::uint32_t wall[] = {0, 3, 1};
    const vector3_c up{0, 0, 1};
    const vector3_c side{0, 1, 0};
    // Where the two are joined, the corner takes the mean of both face normals.
    const vector3_c half = Normalized({0, 1, 1});

    struct case_c
    {
        const char* what;
        // Compared with the cosine between the face normals, which is 0 here. A limit of 0 just
        // lets the two join, and 0.5, an angle of 60 degrees, keeps them apart.
        float cosine;
        std::int32_t wall_group;
        vector3_c floor_corner0;
    };
    const case_c cases[] = {
        {"within the angle", 0.0f, -1, half},
        {"beyond the angle", 0.5f, -1, up},
        {"another smoothing group", 0.0f, 4, up},
    };
    for (const case_c& c : cases)
    {
        // A fresh list for each case, since ComputeNormals writes its results into the polygons.
        lwo_polygon_list_c polygons;
        polygons.polygons.emplace_back(3, floor);
        polygons.polygons.emplace_back(3, wall);
        for (lwo_polygon_c& polygon : polygons.polygons)
            polygon.surface = &smooth;
        polygons.polygons[1].smoothingGroup = c.wall_group;
        // The surface is shared by all cases, so its limit is set again each time; the polygons
        // see the change through their pointer.
        smooth.smoothingCosine = c.cosine;
        EXPECT_EQ(ComputeNormals(points, polygons), nullptr);
        const lwo_polygon_c& f = polygons.polygons[0];
        ExpectVectorNear(f.faceNormal, up, c.what);
        ExpectVectorNear(polygons.polygons[1].faceNormal, side, c.what);
        ExpectVectorNear(f.cornerNormals[0], c.floor_corner0, c.what);
        // Point 2 belongs to the floor alone.
        ExpectVectorNear(f.cornerNormals[2], up, c.what);
    }
}

// Covers shapes that have no plane: a point takes the direction of its own position, a line the
// direction of its two ends together. The last polygon has an index out of range and must not
// disturb the others.
TEST(Lwo2NormalsTest, PointsAndLinesTakeTheirPositionsAndBadIndicesWarn)
{
    lwo_point_list_c points;
    points.points = {{0, 0, 2}, {2, 0, 0}, {0, 0, 0}};
    lwo_surface_c smooth("Smooth", nullptr);
    smooth.material->SetFlags(MATERIAL_SMOOTH, true);
    const std::uint32_t point[] = {0};
    const std::uint32_t line[] = {0, 1};
    const std::uint32_t bad[] = {0, 1, 3};
    lwo_polygon_list_c polygons;
    polygons.polygons.emplace_back(1, point);
    polygons.polygons.emplace_back(2, line);
    polygons.polygons.emplace_back(2, line);
    polygons.polygons.emplace_back(3, bad);
    // The two lines have the same points. The second alone gets a smoothing surface, while the
    // other polygons go without any surface.
    polygons.polygons[2].surface = &smooth;
    // Index 3 is one past the last point. The warning is returned after the whole list has been
    // worked through, and the bad polygon keeps its zero normal.
    EXPECT_STREQ(ComputeNormals(points, polygons), "Point not found!");
    ExpectVectorNear(polygons.polygons[0].cornerNormals[0], {0, 0, 1}, "point");
    // The sum of (0, 0, 2) and (2, 0, 0), brought to length 1.
    const vector3_c middle = Normalized({1, 0, 1});
    ExpectVectorNear(polygons.polygons[1].faceNormal, middle, "line");
    ExpectVectorNear(polygons.polygons[1].cornerNormals[1], middle, "line without smoothing");
    ExpectVectorNear(polygons.polygons[2].cornerNormals[0], {0, 0, 1}, "smooth line, corner 0");
    ExpectVectorNear(polygons.polygons[2].cornerNormals[1], {1, 0, 0}, "smooth line, corner 1");
    ExpectVectorNear(polygons.polygons[3].faceNormal, {0, 0, 0}, "left as it was");
}

TEST(Lwo2WeightTest, TheLargestWeightsWinAndAreShared)
{
    lwo_point_list_c points;
    points.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    lwo_polygon_list_c polygons;
    const std::uint32_t corners[] = {0, 1, 2};
    polygons.polygons.emplace_back(3, corners);
    // Point 0: 0.6, 0.3, 0.1, 0.0 in four maps; point 1: 0.5 and 0.5 in maps 2 and 3; point 2 is
    // weighted by a discontinuous entry only.
    std::vector<lwo_weight_map_c> maps(4);
    // They are already in falling order and add up to 1, so the kept values equal these. The
    // fourth map has an entry of weight 0, which must not count as an influence.
    const float weights[4] = {0.6f, 0.3f, 0.1f, 0.0f};
    for (std::uint32_t m = 0; m < 4; ++m)
    {
        maps[m].name = string_c::Format("Map%u", m);
        maps[m].continuous.push_back({0, 0, weights[m]});
    }
    maps[2].continuous.push_back({1, 0, 0.5f});
    maps[3].continuous.push_back({1, 0, 0.5f});
    // Point 2 in polygon 0, with a weight above 1. Dividing by the corner's total, 2 / 2, brings
    // it to 1.
    maps[3].discontinuous.push_back({2, 0, 2.0f});
    std::uint32_t influences = 0;
    EXPECT_EQ(ApplyWeightMaps(points, polygons, maps, influences), nullptr);
    // The most influences that any corner has: three at point 0, two at point 1 and one at point
    // 2.
    EXPECT_EQ(influences, 3u);
    // Polygon 0: corner k, influence j is entry 3j + k.
    const std::vector<float>& kept_weights = polygons.blendWeights;
    const std::vector<std::uint8_t>& kept_maps = polygons.boneIndices;
    EXPECT_FLOAT_EQ(kept_weights[0], 0.6f);
    EXPECT_FLOAT_EQ(kept_weights[3], 0.3f);
    EXPECT_FLOAT_EQ(kept_weights[6], 0.1f);
    // Map numbers count from 1, so that 0 can stand for an unused place, as in entry 9 for the
    // fourth influence of corner 0.
    EXPECT_EQ(kept_maps[0], 1u);
    EXPECT_EQ(kept_maps[3], 2u);
    EXPECT_EQ(kept_maps[6], 3u);
    EXPECT_EQ(kept_maps[9], 0u);
    EXPECT_FLOAT_EQ(kept_weights[1], 0.5f);
    // Both weights are 0.5. On a tie the map that comes first in the list stays first: number 3,
    // then number 4.
    EXPECT_EQ(kept_maps[1], 3u);
    EXPECT_EQ(kept_maps[4], 4u);
    EXPECT_FLOAT_EQ(kept_weights[2], 1.0f);
    EXPECT_EQ(kept_maps[2], 4u);
    EXPECT_EQ(kept_maps[5], 0u);
}

// ---------------------------------------------------------------------------------------------
// assimp as an independent reader

using Lwo2ReaderAssimpTest = assimp_test_c<Lwo2ReaderTest>;

// Reads the same fixtures with assimp's command line tool and compares totals, so that a mistake
// made alike in our writer and our reader does not go unseen. Counts alone are compared, not
// positions or materials.
TEST_F(Lwo2ReaderAssimpTest, CountsTheSameTrianglesAndCornersAsOurReader)
{
    struct fixture_c
    {
        const char* name;
        lwo2_object_c object;
        // Our reader takes one layer at a time and assimp the whole file, so the layers are read
        // in turn and added up. "layers.lwo" gives 1 + 2 = 3 triangles and 9 corners.
        std::uint32_t layers;
    };
    const fixture_c fixtures[] = {
        {"box.lwo", TriangulatedBox(), 1}, {"layers.lwo", TwoLayers(), 2},  {"torn.lwo", TornUvSquare(), 1},
        {"morph.lwo", MorphingBox(), 1},   {"wall.lwo", TexturedWall(), 1},
    };
    for (const fixture_c& fixture : fixtures)
    {
        std::uint32_t triangles = 0;
        std::uint32_t corners = 0;
        for (std::uint32_t layer = 0; layer < fixture.layers; ++layer)
        {
            // Declared ahead of the object made with it, and so destroyed after it.
            recording_renderer_c own_renderer;
            files.AddBytes(kObjectFile, BuildLwo2(fixture.object));
            ifs_file_c file(kObjectFile);
            std::unique_ptr<geom_object_c> object(geom_object_c::Read(file, &own_renderer, layer));
            ASSERT_NE(object, nullptr) << fixture.name;
            // The base mesh; morph targets are shapes of the same corners.
            const geometry_def_c& definition = object->GetMesh(0)->GetDefinition();
            triangles += definition.GetPrimitiveCount(3);
            // Primitives times vertices each gives the corners before welding, which is what an
            // import that joins no vertices reports.
            for (const auto& set : definition.primitiveSets)
                corners += set.Get()->GetPrimitiveCount(0) * set.Get()->GetVerticesPerPrimitive();
        }
        const std::string path = directory.File(fixture.name);
        SaveLwo2(fixture.object, path);
        // The switch asks for a raw import; postprocessing could join vertices and change the
        // number compared below.
        const std::string output = AssimpInfo(path, " -r");
        ASSERT_NE(output.find("Faces:"), std::string::npos) << fixture.name << "\n" << output;
        EXPECT_EQ(ReportedNumber(output, "Faces"), double(triangles)) << fixture.name << "\n" << output;
        EXPECT_EQ(ReportedNumber(output, "Vertices"), double(corners)) << fixture.name << "\n" << output;
    }
}

} // namespace

namespace
{

// Every prefix of a file and every byte of it replaced by 0x00, 0x7F or 0xFF: each read ends in an
// object or a file error, never another failure, a read outside the file or a hang.
TEST_F(Lwo2ReaderTest, DamagedFilesFailCleanly)
{
    lwo2_object_c wall = TexturedWall();
    // Adds weights, a morph target, a torn UV entry, a point and a line to the fullest fixture, so
    // that the damage also lands in chunks which the plain wall does not have.
    wall.layers[0].vertex_maps.push_back({"WGHT", 1, "W", {{0, 0, {1.0f}}}});
    wall.layers[0].vertex_maps.push_back({"MORF", 3, "M", {{1, 0, {1.0f, 1.0f, 1.0f}}}});
    Faces(wall).discontinuous_maps.push_back({"TXUV", 2, "UV", {{0, 1, {0.5f, 0.5f}}}});
    Faces(wall).AddPolygon({0}, 0);
    Faces(wall).AddPolygon({1, 2}, 0);
    for (const lwo2_object_c& fixture : {wall, SequenceScreens(), TwoLayers(), TornUvSquare()})
    {
        const std::vector<std::uint8_t> original = BuildLwo2(fixture);
        std::size_t failed = 0;
        auto read = [&](const std::vector<std::uint8_t>& _bytes, const std::string& _what)
        {
            // A renderer for each read, so that messages and resources of thousands of damaged
            // copies do not pile up in the fixture's own.
            recording_renderer_c own;
            try
            {
                // Layer 1, so that the second layer of the two-layer object is read too.
                Load(_bytes, fixture.layers.size() > 1 ? 1 : 0, &own);
            }
            catch (const file_error_c&)
            {
                // A file error is a proper end for a damaged file and is counted. A read that
                // returns an object is fine too, and any other exception fails the test together
                // with the description of the damage.
                ++failed;
            }
            catch (const std::exception& error)
            {
                ADD_FAILURE() << _what << ": " << error.what();
            }
        };
        ForEachDamagedCopy(original, read);
        // Twelve bytes hold "FORM", the size and the type. The twelve cuts of 0 to 11 bytes are
        // too short to be known as this format and need not raise a file error. Errors from
        // replaced bytes are counted as well, so this is a lower bound.
        EXPECT_GE(failed, original.size() - 12) << "every cut but the few whole ones fails";
    }
}

} // namespace
