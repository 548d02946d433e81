// The LWOB object reader: fixtures written with the LWOB writer are read through the engine's
// object and material loaders into a recording renderer, and the meshes and materials are checked
// field by field against what the fixture encodes; every fault in a file throws file_error_c.
#include "importers/lwob_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/string.h"
#include "engine/geom_object.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_def.h"
#include "engine/texture_map.h"
#include "importers/tests/lwo2_test_support.h"
#include "tools/lwo2/lwob_writer.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// Absolute, so that the names inside resolve in its folder and nowhere else.
constexpr const char* kObjectFile = "\\objects\\crate.lwo";

// The box's eight corners and its twelve triangles, wound so that the normals face out.
std::vector<vector3_c> BoxPoints()
{
    // The bits of i are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z. Point 1 is
    // therefore (1, 0, 0), point 6 is (0, 1, 1) and point 7 is (1, 1, 1). The tests below name
    // points by these numbers and state the positions and normals they expect from them, so the
    // numbering must not change.
    std::vector<vector3_c> points;
    for (int i = 0; i < 8; ++i)
        points.push_back({float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)});
    return points;
}

// Each quad is cut along the diagonal from its first to its third corner, which keeps the quad's
// winding in both halves. Triangles 0 to 3 are the faces z = 0 and z = 1, 4 to 7 are y = 0 and y =
// 1, and 8 to 11 are x = 0 and x = 1; TwoSurfaceBox picks its caps by that order. _surface goes
// into the file as it stands, and LWOB counts surfaces from 1.
std::vector<lwob_polygon_c> BoxTriangles(std::int16_t _surface)
{
    const std::uint16_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<lwob_polygon_c> triangles;
    for (const auto& quad : quads)
    {
        triangles.push_back({{quad[0], quad[1], quad[2]}, _surface});
        triangles.push_back({{quad[0], quad[2], quad[3]}, _surface});
    }
    return triangles;
}

// The textured box: one surface with every value and a colour and a bump texture.
lwob_object_c TexturedBox()
{
    // The numbers are picked so that the expected material values come out evenly: 204 / 255 is
    // 0.8 and 51 / 255 is 0.2, while 64, 192, 128 and 32 over 256 are 0.25, 0.75, 0.5 and 0.125.
    // The smoothing angle is set without flag bit 4, which lets the box test show that the angle
    // alone leaves the surface flat.
    lwob_object_c object;
    object.surface_names = {"Crate"};
    object.points = BoxPoints();
    object.polygons = BoxTriangles(1);
    lwob_surface_c& surface = object.surfaces.emplace_back();
    surface.name = "Crate";
    surface.color = std::vector<std::uint8_t>{204, 51, 255, 0};
    surface.flags = 8 | 256; // colour highlights, double-sided
    surface.luminosity = 64;
    surface.diffuse = 192;
    surface.specularity = 128;
    surface.glossiness = 40;
    surface.transparency = 32;
    surface.smoothing_angle = 0.5f;
    lwob_texture_c& color = surface.textures.emplace_back();
    color.kind = "CTEX";
    color.image = "Images:/textures/wall.bmp";
    color.flags = 2 | 32; // y axis, pixel blending
    color.center = vector3_c{0.5f, 0.5f, 0.5f};
    color.size = vector3_c{1.0f, 1.0f, 1.0f};
    // No centre is written for the bump texture. The box test expects its coordinates to be
    // projected about the origin, unlike those of the colour texture, so the two layers cannot be
    // mistaken for each other.
    lwob_texture_c& bump = surface.textures.emplace_back();
    bump.kind = "BTEX";
    bump.image = "bumps.bmp";
    bump.flags = 4; // z axis
    bump.size = vector3_c{2.0f, 2.0f, 2.0f};
    bump.amplitude = 2.5f;
    return object;
}

// A plain box of one untextured surface.
lwob_object_c PlainBox()
{
    // The surface chunk holds nothing but its name. A test that sets one value on it therefore
    // sees the effect of that value against the defaults, and a fault added to it is the only
    // fault in the file.
    lwob_object_c object;
    object.surface_names = {"Plain"};
    object.points = BoxPoints();
    object.polygons = BoxTriangles(1);
    object.surfaces.emplace_back().name = "Plain";
    return object;
}

// Two triangles that meet along the edge from point 0 to point 1: "Ridge" (surface 1) lies in the
// plane z = 0, "Slope" (surface 2) rises from the edge so that their normals are 60 degrees apart.
lwob_object_c Ridge()
{
    lwob_object_c object;
    object.surface_names = {"Ridge", "Slope"};
    // 1.0471976 is pi / 3. Point 3 becomes (0.5, -0.5, 0.866), and the triangle 1, 0, 3 has the
    // normal (0, 0.866, 0.5); its dot product with (0, 0, 1) is 0.5, the cosine of 60 degrees. The
    // second triangle runs the shared edge backwards, 1 to 0, which keeps both normals on the same
    // side of the fold.
    const float c = std::cos(1.0471976f);
    const float s = std::sin(1.0471976f);
    object.points = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {0.5f, -c, s}};
    object.polygons = {{{0, 1, 2}, 1}, {{1, 0, 3}, 2}};
    object.surfaces.emplace_back().name = "Ridge";
    object.surfaces.emplace_back().name = "Slope";
    return object;
}

// An object file and the images it names, served from memory, read by a recording renderer.
class LwobReaderTest : public ::testing::Test
{
protected:
    // The images go into the folder of kObjectFile because the tests expect a bare image name to
    // be found there. The first letter of each name is handed to PatternImage, a different value
    // for each of the three.
    LwobReaderTest()
    {
        for (const char* name : {"wall.bmp", "bumps.bmp", "chrome.bmp"})
            files.Add(("\\objects\\" + std::string(name)).c_str(),
                      PatternImage(4, 2, FORMAT_BGR, static_cast<std::uint8_t>(name[0])));
    }

    // The bytes are stored under the one name kObjectFile on each call, so the tests that loop
    // over cases count on the latest bytes being the ones read. A null _renderer stands for the
    // fixture's own renderer. The loader returns a raw pointer, which the unique_ptr takes over;
    // it is null when the file has no such layer, and a fault in the file leaves here as
    // file_error_c.
    std::unique_ptr<geom_object_c> Load(const std::vector<std::uint8_t>& _bytes, std::uint32_t _layer = 0,
                                        renderer_c* _renderer = nullptr)
    {
        files.AddBytes(kObjectFile, _bytes);
        ifs_file_c file(kObjectFile);
        return std::unique_ptr<geom_object_c>(
            geom_object_c::Read(file, _renderer ? _renderer : &renderer, _layer));
    }
    std::unique_ptr<geom_object_c> Load(const lwob_object_c& _object) { return Load(BuildLwob(_object)); }

    // The material that the material loader makes of the file.
    std::unique_ptr<material_c> LoadMaterial(const std::vector<std::uint8_t>& _bytes)
    {
        files.AddBytes(kObjectFile, _bytes);
        ifs_file_c file(kObjectFile);
        return std::unique_ptr<material_c>(material_c::Read(file, &renderer));
    }

    // ReadSurface straight on the object's file, with a smoothing angle of 0.25 to start from.
    struct read_surface_c
    {
        std::unique_ptr<material_c> material;
        texture_layer_def_c layers[lwob_reader_c::max_layers];
        // ReadSurface has to write the count even when the surface has no texture. Starting from
        // 99, a count left untouched cannot pass for the 0 that some tests expect.
        std::uint32_t count = 99;
        float angle = 0.25f;
    };
    // Calls the reader's ReadSurface without the object loader around it, which shows the layers
    // and the smoothing angle that the loaders keep to themselves. The file and the reader end
    // with this call, so whatever a test looks at has to be in the returned struct. The angle goes
    // both ways: the caller's 0.25 goes in, and the surface's own angle comes out if it has one.
    read_surface_c ReadSurface(const lwob_object_c& _object)
    {
        files.AddBytes(kObjectFile, BuildLwob(_object));
        ifs_file_c file(kObjectFile);
        lwob_reader_c reader(file);
        read_surface_c result;
        result.material = std::make_unique<material_c>("(Unnamed)", &renderer);
        reader.ReadSurface(*result.material, result.layers, result.count, result.angle);
        return result;
    }

    // Members are built in this order and destroyed in reverse, so the files exist before the
    // renderer and outlast it. Objects that a test loads into local variables are gone before
    // either of them.
    image_files_c files;
    recording_renderer_c renderer;
};

// ---------------------------------------------------------------------------------------------
// Whole objects

TEST_F(LwobReaderTest, ReadsTheTexturedBoxIntoOneMeshWithOneMaterial)
{
    auto object = Load(TexturedBox());
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName().c_str(), "crate");
    EXPECT_FALSE(object->IsPivotPositionSet());

    // The twelve triangles share one surface and one corner count, so they need one material and
    // one part. The test below adds other corner counts and gets a material for each.
    ASSERT_EQ(object->GetMaterials().GetCount(), 1u);
    material_c& material = *object->GetMaterial(0);
    EXPECT_STREQ(material.GetName().c_str(), "Crate");
    ExpectVectorNear(material.color, {0.8f, 0.2f, 1.0f}, "colour");
    EXPECT_FLOAT_EQ(material.scalar1, 0.25f); // luminosity 64 / 256
    EXPECT_FLOAT_EQ(material.scalar2, 0.75f); // diffuse 192 / 256
    ExpectVectorNear(material.color2, {0.8f, 0.2f, 1.0f}, "specular colour takes the colour highlights");
    EXPECT_FLOAT_EQ(material.scalar3, 0.5f);  // specularity
    EXPECT_FLOAT_EQ(material.scalar4, 40.0f); // glossiness as it stands
    EXPECT_FLOAT_EQ(material.transparency, 0.125f);
    EXPECT_FLOAT_EQ(material.scalar6, 0.0f); // reflection
    EXPECT_FLOAT_EQ(material.scalar7, 2.5f); // bump: the bump texture's amplitude
    // Nothing in the fixture sets the point size or the alpha threshold; these two are the values
    // a surface gets when the file says nothing about them.
    EXPECT_FLOAT_EQ(material.pointSize, 0.005f);
    EXPECT_FLOAT_EQ(material.alphaThreshold, 0.01f);
    // SMAN alone does not make a surface smooth.
    EXPECT_EQ(material.GetFlags(), MATERIAL_LIGHTING | MATERIAL_TWO_SIDED);
    EXPECT_TRUE(material.GetEnvelopes().IsEmpty());

    // The device and the directories of the image names are dropped; the images are found in
    // the object's own folder.
    const map_c* color = material.GetColorMap(0);
    EXPECT_EQ(MapKey(color), Key(TEXTURE_IMAGE, "\\objects\\wall.bmp", true, false));
    EXPECT_EQ(color->GetTexCoordSet(), 0u);
    // Filtering follows bit 32 of the texture's flags. The colour texture has 2 | 32 and filters;
    // the bump texture has only its axis bit, 4, and does not.
    EXPECT_TRUE(color->GetFiltering());
    EXPECT_EQ(material.GetColorMap(1), nullptr);
    EXPECT_EQ(material.GetReflectionMap(), nullptr);
    const map_c* bump = material.GetBumpMap();
    EXPECT_EQ(MapKey(bump), Key(TEXTURE_BUMP, "\\objects\\bumps.bmp", true, false));
    // Each texture with an image takes a texture coordinate set of its own. The colour map has set
    // 0, so the bump map reads set 1, and the vertex checks below look for the matching projection
    // in texCoords[1].
    EXPECT_EQ(bump->GetTexCoordSet(), 1u);
    EXPECT_FALSE(bump->GetFiltering());

    ASSERT_EQ(object->GetMeshes().GetCount(), 1u);
    mesh_c& mesh = *object->GetMesh(0);
    EXPECT_EQ(object->GetPrimaryMesh(), &mesh);
    EXPECT_STREQ(mesh.GetName().c_str(), "crate");
    const geometry_def_c& definition = mesh.GetDefinition();
    EXPECT_STREQ(definition.name.c_str(), "crate");
    EXPECT_EQ(definition.format, vertex_format_c(true, 0, 0, true, false, 2));
    EXPECT_FALSE(definition.morph);
    ASSERT_EQ(mesh.GetPartCount(), 1u);
    EXPECT_EQ(mesh.GetMaterial(0), &material);

    const primitive_set_c& set = Set(mesh, 0);
    ASSERT_EQ(set.GetVerticesPerPrimitive(), 3u);
    ASSERT_EQ(set.GetPrimitiveCount(0), 12u);
    const std::vector<vertex_c> corners = Corners(set);
    // The fixture is built a second time to compare against, because the first one was a
    // temporary. The expected positions and normals come from its points and polygons and not from
    // the loaded mesh.
    const lwob_object_c fixture = TexturedBox();
    for (std::uint32_t t = 0; t < 12; ++t)
    {
        const auto& indices = fixture.polygons[t].points;
        const vector3_c normal =
            FaceNormal(fixture.points[indices[0]], fixture.points[indices[1]], fixture.points[indices[2]]);
        for (std::uint32_t k = 0; k < 3; ++k)
        {
            // The corners come three to a triangle in the order of the file's polygons, so corner
            // k of triangle t is at 3 * t + k: corner 1 of triangle 4 is at 13. The reader must
            // keep the polygon order within a part for this to hold.
            const vertex_c& vertex = corners[3 * t + k];
            const vector3_c& p = fixture.points[indices[k]];
            const std::string what = "triangle " + std::to_string(t) + " corner " + std::to_string(k);
            ExpectVectorNear(vertex.position, p, what);
            ExpectVectorNear(vertex.normal, normal, what);
            // Planar along y about the centre (0.5, 0.5, 0.5) at size 1; planar along z at size 2.
            EXPECT_FLOAT_EQ(vertex.texCoords[0].x, p.x) << what;
            // The second coordinate runs against its axis: 0.5 - (z - 0.5) / 1 gives 1 - z for the
            // colour texture, and 0.5 - (y - 0) / 2 gives the bump texture's value. Point 6 at (0,
            // 1, 1) gets (0, 0) in set 0 and (0.5, 0) in set 1.
            EXPECT_FLOAT_EQ(vertex.texCoords[0].y, 1.0f - p.z) << what;
            EXPECT_FLOAT_EQ(vertex.texCoords[1].x, p.x / 2.0f + 0.5f) << what;
            EXPECT_FLOAT_EQ(vertex.texCoords[1].y, 0.5f - p.y / 2.0f) << what;
            EXPECT_EQ(vertex.color, 0u) << what;
        }
        // Checks that the fixture is wound outwards: the way from the box's centre to a corner
        // must agree with the face normal. For triangle 0 that is (-0.5, -0.5, -0.5) against (0,
        // 0, -1), which gives 0.5. Without this, a box turned inside out would match its own
        // normals and go unnoticed.
        const vector3_c& p = fixture.points[indices[0]];
        EXPECT_GT((p.x - 0.5f) * normal.x + (p.y - 0.5f) * normal.y + (p.z - 0.5f) * normal.z, 0.0f);
    }
}

TEST_F(LwobReaderTest, PointsLinesAndTrianglesOfOneSurfaceBecomeThreePartsWithTheirOwnMaterials)
{
    lwob_object_c fixture = TexturedBox();
    // This replaces the flags 8 | 256 of the textured box, so the file no longer asks for a
    // double-sided surface. The two-sided flag expected below on points and lines therefore comes
    // from the reader, and the triangles go without it.
    fixture.surfaces[0].flags = 4; // smoothing
    fixture.surfaces[0].reflection_image = "chrome.bmp";
    fixture.surfaces[0].reflection_mode = 2;
    // The point and the line stand after the twelve triangles in the file, yet they come out as
    // parts 0 and 1. The parts of a surface are ordered by their corner count and not by where the
    // polygons stand.
    fixture.polygons.push_back({{6}, 1});
    fixture.polygons.push_back({{1, 7}, 1});
    auto object = Load(fixture);
    ASSERT_NE(object, nullptr);
    mesh_c& mesh = *object->GetMesh(0);
    ASSERT_EQ(mesh.GetPartCount(), 3u);
    ASSERT_EQ(object->GetMaterials().GetCount(), 3u);
    EXPECT_EQ(Set(mesh, 0).GetVerticesPerPrimitive(), 1u);
    EXPECT_EQ(Set(mesh, 1).GetVerticesPerPrimitive(), 2u);
    EXPECT_EQ(Set(mesh, 2).GetVerticesPerPrimitive(), 3u);
    EXPECT_EQ(Set(mesh, 2).GetPrimitiveCount(0), 12u);

    // What each part's material must keep of the surface. "color" is the colour map alone;
    // "others" covers the reflection map and the bump map, which come and go together in the three
    // parts.
    struct part_c
    {
        std::uint32_t flags;
        bool color;
        bool others;
    };
    // Points keep the colour map only and lose smoothing; lines keep no map; triangles keep all.
    const part_c parts[] = {
        {MATERIAL_LIGHTING | MATERIAL_TWO_SIDED, true, false},
        {MATERIAL_LIGHTING | MATERIAL_TWO_SIDED | MATERIAL_SMOOTH, false, false},
        {MATERIAL_LIGHTING | MATERIAL_SMOOTH, true, true},
    };
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        const material_c& material = *mesh.GetMaterial(i);
        EXPECT_EQ(&material, object->GetMaterial(i)) << i;
        EXPECT_STREQ(material.GetName().c_str(), "Crate") << i;
        EXPECT_EQ(material.GetFlags(), parts[i].flags) << i;
        EXPECT_EQ(material.GetColorMap(0) != nullptr, parts[i].color) << i;
        EXPECT_EQ(material.GetReflectionMap() != nullptr, parts[i].others) << i;
        EXPECT_EQ(material.GetBumpMap() != nullptr, parts[i].others) << i;
        // The bump amplitude stays on all three materials, also on the two that lose the bump map:
        // only the maps and flags are taken away, not the values.
        EXPECT_FLOAT_EQ(material.scalar7, 2.5f) << i;
    }
    EXPECT_EQ(MapKey(mesh.GetMaterial(2)->GetReflectionMap()),
              Key(TEXTURE_IMAGE, "\\objects\\chrome.bmp", true, false));

    // A point's normal is its position's direction; a smoothing line's corners take their own;
    // neither has projected coordinates.
    const std::vector<vertex_c> point = Corners(Set(mesh, 0));
    ASSERT_EQ(point.size(), 1u);
    ExpectVectorNear(point[0].position, {0.0f, 1.0f, 1.0f}, "point");
    ExpectVectorNear(point[0].normal, Normalized({0.0f, 1.0f, 1.0f}), "point");
    EXPECT_FLOAT_EQ(point[0].texCoords[0].x, 0.0f);
    const std::vector<vertex_c> line = Corners(Set(mesh, 1));
    ASSERT_EQ(line.size(), 2u);
    ExpectVectorNear(line[0].normal, {1.0f, 0.0f, 0.0f}, "line corner 0");
    ExpectVectorNear(line[1].normal, Normalized({1.0f, 1.0f, 1.0f}), "line corner 1");
    // This corner is point 7, whose x is 1, and the colour texture's projection would give 1 here.
    // The 0 shows that the line was not projected.
    EXPECT_FLOAT_EQ(line[1].texCoords[0].x, 0.0f);
}

TEST_F(LwobReaderTest, ALineOfASurfaceThatDoesNotSmoothTakesItsMidpointsDirection)
{
    // The line runs from (1, 0, 0) to (1, 1, 1), so its midpoint is (1, 0.5, 0.5) and the shared
    // normal about (0.816, 0.408, 0.408). With smoothing the two corners would differ, as in the
    // test above. Lines come before triangles, so the line is part 0 although it is the last
    // polygon of the file.
    lwob_object_c fixture = PlainBox();
    fixture.polygons.push_back({{1, 7}, 1});
    auto object = Load(fixture);
    ASSERT_NE(object, nullptr);
    const std::vector<vertex_c> line = Corners(Set(*object->GetMesh(0), 0));
    ASSERT_EQ(line.size(), 2u);
    for (const vertex_c& corner : line)
        ExpectVectorNear(corner.normal, Normalized({1.0f, 0.5f, 0.5f}), "line corner");
}

// Smoothing joins the face normals of every triangle at a corner, of any surface, within the
// smoothing angle of the surface being smoothed; a surface that does not smooth keeps its faces.
TEST_F(LwobReaderTest, SmoothingJoinsTrianglesOfAnySurfaceWithinTheAngle)
{
    const vector3_c flat{0.0f, 0.0f, 1.0f};
    const lwob_object_c ridge = Ridge();
    const vector3_c slope =
        FaceNormal(ridge.points[1], ridge.points[0], ridge.points[3]); // at 60 degrees to flat
    // The sum of the two unit normals, scaled back to length 1. With flat at (0, 0, 1) and slope
    // at (0, 0.866, 0.5) it is (0, 0.5, 0.866), halfway between them at 30 degrees from each.
    // Since both normals weigh the same, the expected value does not depend on the sizes of the
    // triangles.
    vector3_c joined;
    AddVector3(joined, flat, slope);
    NormalizeVector3(joined);

    struct case_c
    {
        const char* what;
        std::function<void(lwob_object_c&)> change;
        vector3_c shared; // the ridge's corners on the shared edge
    };
    // The cases change surface 0 only, so "Slope" does not smooth in any of them. Its face normal
    // still enters the ridge's corners when the angle allows it: 0.5 radians is about 28.6 degrees
    // and leaves the 60 degrees out, 1.1 radians is about 63 degrees and takes them in. An angle
    // in the file holds over the one that comes with the flag.
    const case_c cases[] = {
        {"no smoothing", [](lwob_object_c&) {}, flat},
        {"the flag's angle of 89.5 degrees takes in 60",
         [](lwob_object_c& _object) { _object.surfaces[0].flags = 4; }, joined},
        {"an angle of 0.5 radians leaves 60 degrees out",
         [](lwob_object_c& _object)
         {
             _object.surfaces[0].flags = 4;
             _object.surfaces[0].smoothing_angle = 0.5f;
         },
         flat},
        {"an angle of 1.1 radians takes it in",
         [](lwob_object_c& _object)
         {
             _object.surfaces[0].flags = 4;
             _object.surfaces[0].smoothing_angle = 1.1f;
         },
         joined},
    };
    for (const case_c& c : cases)
    {
        lwob_object_c fixture = Ridge();
        c.change(fixture);
        // A renderer of its own: the geometry cache would hand out the first case's geometry,
        // which has the same name.
        recording_renderer_c own;
        // The renderer is declared before the object, so the object and its mesh are destroyed
        // first, at the end of each pass.
        auto object = Load(BuildLwob(fixture), 0, &own);
        ASSERT_NE(object, nullptr) << c.what;
        mesh_c& mesh = *object->GetMesh(0);
        ASSERT_EQ(mesh.GetPartCount(), 2u) << c.what;
        const std::vector<vertex_c> first = Corners(Set(mesh, 0));
        const std::vector<vertex_c> second = Corners(Set(mesh, 1));
        // Corners 0 and 1 are the points on the shared edge, where both triangles meet. Corner 2
        // belongs to the ridge alone and has no second normal to join, so it stays flat in all
        // four cases. The slope's corners keep their face normal even where the ridge smooths.
        ExpectVectorNear(first[0].normal, c.shared, std::string(c.what) + ": ridge corner 0");
        ExpectVectorNear(first[1].normal, c.shared, std::string(c.what) + ": ridge corner 1");
        ExpectVectorNear(first[2].normal, flat, std::string(c.what) + ": ridge corner 2");
        for (const vertex_c& corner : second)
            ExpectVectorNear(corner.normal, slope, std::string(c.what) + ": slope");
    }
}

TEST_F(LwobReaderTest, ASurfaceChunkThatNoPolygonUsesIsNotRead)
{
    lwob_object_c fixture = PlainBox();
    // The name must be in the list of surface names, since a surface chunk whose name is not
    // listed is a fault of its own. No polygon has surface number 2, which is what makes the chunk
    // unused.
    fixture.surface_names.push_back("Spare");
    lwob_surface_c& spare = fixture.surfaces.emplace_back();
    spare.name = "Spare";
    spare.textures.push_back({});
    spare.textures.back().flags = 0; // would be "Invalid axis!"
    auto object = Load(fixture);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetMaterials().GetCount(), 1u);
    EXPECT_STREQ(object->GetMaterial(0)->GetName().c_str(), "Plain");
}

// The surface is still named in the list and used by the polygons; only its chunk is gone. That is
// no fault: the material is made from the starting values and keeps the name.
TEST_F(LwobReaderTest, ASurfaceWithoutItsChunkKeepsTheStartingValues)
{
    lwob_object_c fixture = PlainBox();
    fixture.surfaces.clear();
    auto object = Load(fixture);
    ASSERT_NE(object, nullptr);
    const material_c& material = *object->GetMaterial(0);
    ExpectVectorNear(material.color, {0.784314f, 0.784314f, 0.784314f}, "colour");
    EXPECT_FLOAT_EQ(material.scalar2, 1.0f);
    // 0 is the value without any surface chunk. A chunk that is there but has no glossiness gives
    // 64 instead, as the "no GLOS" case further down shows, so an absent chunk and an empty one
    // are not the same.
    EXPECT_FLOAT_EQ(material.scalar4, 0.0f);
    EXPECT_EQ(material.GetFlags(), MATERIAL_LIGHTING);
}

// Both polygon chunks are good and hold the same triangles, the first for surface 2 and the second
// for surface 1. If the reader added them up there would be 24 triangles and two materials; 12
// triangles and the material "Plain" alone show that the second chunk replaced the first. The
// writer is used directly because two polygon chunks are needed.
TEST_F(LwobReaderTest, ALaterPolygonChunkStandsInForAnEarlierOne)
{
    lwob_writer_c writer;
    writer.WriteSurfaceNames({"Plain", "Other"});
    writer.WritePoints(BoxPoints());
    writer.WritePolygons(BoxTriangles(2));
    writer.WritePolygons(BoxTriangles(1));
    auto object = Load(writer.Finish());
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->GetMaterials().GetCount(), 1u);
    EXPECT_STREQ(object->GetMaterial(0)->GetName().c_str(), "Plain");
    EXPECT_EQ(object->GetMesh(0)->GetDefinition().GetPrimitiveCount(3), 12u);
}

TEST_F(LwobReaderTest, WithoutARendererTheMaterialsAreReadAndNoMeshOrMapIsMade)
{
    // Load puts the fixture's renderer in the place of a null one, so the loader is called by hand
    // here. Without a renderer there is nothing to make meshes or maps with, but the surface
    // values need none: the diffuse level is still 192 / 256.
    files.AddBytes(kObjectFile, BuildLwob(TexturedBox()));
    ifs_file_c file(kObjectFile);
    std::unique_ptr<geom_object_c> object(geom_object_c::Read(file, nullptr, 0));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetMeshes().GetCount(), 0u);
    ASSERT_EQ(object->GetMaterials().GetCount(), 1u);
    EXPECT_FLOAT_EQ(object->GetMaterial(0)->scalar2, 0.75f);
    EXPECT_EQ(object->GetMaterial(0)->GetColorMap(0), nullptr);
    EXPECT_EQ(object->GetMaterial(0)->GetBumpMap(), nullptr);
}

// An LWOB file is a single object without layers, so layer 0 is the whole file and any other
// number gives null and no error. LoadFile then opens the file by its name; it finds the bytes
// that the Load calls before it left there, and must come after them.
TEST_F(LwobReaderTest, OnlyLayer0OfAnLwobFileIsAnObject)
{
    EXPECT_NE(Load(BuildLwob(PlainBox()), 0), nullptr);
    EXPECT_EQ(Load(BuildLwob(PlainBox()), 1), nullptr);
    std::unique_ptr<geom_object_c> loaded(geom_object_c::LoadFile(kObjectFile, &renderer, 0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetMeshes().GetCount(), 1u);
}

TEST(LwobFormTest, IsLwobTellsTheFormType)
{
    memory_file_system_c files;
    // IsLwob needs both the form's chunk name and its type: a "LIST" chunk fails though LWOB
    // follows it, and an LWO2 form fails though it is a form. A file that ends before the type
    // gives false and does not throw, so a caller can ask this of any file before choosing a
    // reader.
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool lwob;
    } cases[] = {
        {"an LWOB form", BuildLwob(PlainBox()), true},
        {"an LWO2 form", BuildLwo2(TriangulatedBox()), false},
        {"a form without its type", {'F', 'O', 'R', 'M', 0, 0, 0, 0}, false},
        {"another chunk", {'L', 'I', 'S', 'T', 0, 0, 0, 4, 'L', 'W', 'O', 'B'}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases)
    {
        // The map is keyed by full path, so the name goes through MakeFullPath here, while the
        // file is opened by the short name. Each case overwrites the bytes of the one before.
        files.files[MakeFullPath("\\form.lwo").c_str()] = c.bytes;
        ifs_file_c file("\\form.lwo");
        lwob_reader_c reader(file);
        EXPECT_EQ(reader.IsLwob(), c.lwob) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Surfaces

// One SURF chunk of the plain box with the given values, read through the object loader.
TEST_F(LwobReaderTest, EverySurfaceValueLandsInItsMaterialField)
{
    // One surface value, and the one material field it must land in. The field is a pointer to a
    // member, so a single comparison at the end of the loop serves the whole table.
    struct case_c
    {
        const char* what;
        std::function<void(lwob_surface_c&)> set;
        float material_c::*field;
        float expected;
    };
    // Values in 16-bit sub-chunks are signed and count in 256ths: 128 gives 0.5, -64 gives -0.25,
    // 16 gives 0.0625 and 256 gives 1. Those whose names start with V hold floats that are taken
    // as they stand. Glossiness is the exception among the 16-bit values, as it is not divided.
    const case_c cases[] = {
        {"LUMI 128", [](lwob_surface_c& _s) { _s.luminosity = 128; }, &material_c::scalar1, 0.5f},
        {"LUMI is signed", [](lwob_surface_c& _s) { _s.luminosity = -64; }, &material_c::scalar1, -0.25f},
        {"VLUM", [](lwob_surface_c& _s) { _s.luminosity_value = 0.3f; }, &material_c::scalar1, 0.3f},
        {"FLAG luminous", [](lwob_surface_c& _s) { _s.flags = 1; }, &material_c::scalar1, 1.0f},
        {"DIFF", [](lwob_surface_c& _s) { _s.diffuse = 64; }, &material_c::scalar2, 0.25f},
        {"VDIF", [](lwob_surface_c& _s) { _s.diffuse_value = 0.6f; }, &material_c::scalar2, 0.6f},
        {"SPEC", [](lwob_surface_c& _s) { _s.specularity = 192; }, &material_c::scalar3, 0.75f},
        {"VSPC", [](lwob_surface_c& _s) { _s.specularity_value = 0.4f; }, &material_c::scalar3, 0.4f},
        {"GLOS 40", [](lwob_surface_c& _s) { _s.glossiness = 40; }, &material_c::scalar4, 40.0f},
        {"no GLOS", [](lwob_surface_c&) {}, &material_c::scalar4, 64.0f},
        {"TRAN", [](lwob_surface_c& _s) { _s.transparency = 16; }, &material_c::transparency, 0.0625f},
        {"VTRN", [](lwob_surface_c& _s) { _s.transparency_value = 0.9f; }, &material_c::transparency, 0.9f},
        {"REFL", [](lwob_surface_c& _s) { _s.reflection = 256; }, &material_c::scalar6, 1.0f},
        {"VRFL", [](lwob_surface_c& _s) { _s.reflection_value = 0.2f; }, &material_c::scalar6, 0.2f},
        {"TAMP of the bump texture",
         [](lwob_surface_c& _s)
         {
             // The texture names no image, and its amplitude reaches the material all the same.
             // The case after this one leaves the kind at its default, the colour texture, whose
             // amplitude is ignored: the bump value stays at 1.
             _s.textures.push_back({});
             _s.textures.back().kind = "BTEX";
             _s.textures.back().amplitude = 0.5f;
         },
         &material_c::scalar7, 0.5f},
        {"TAMP of the colour texture",
         [](lwob_surface_c& _s)
         {
             _s.textures.push_back({});
             _s.textures.back().amplitude = 0.5f;
         },
         &material_c::scalar7, 1.0f},
    };
    for (const case_c& c : cases)
    {
        lwob_object_c fixture = PlainBox();
        c.set(fixture.surfaces[0]);
        auto object = Load(fixture);
        ASSERT_NE(object, nullptr) << c.what;
        EXPECT_FLOAT_EQ(object->GetMaterial(0)->*c.field, c.expected) << c.what;
    }
}

// Bits 4, 256 and 512 each set one material flag, and lighting is on in each row whatever the file
// says. The last row adds bits 1 and 8, which act on the luminosity and the specular colour and
// must leave the material flags alone. Bit 512 is also the only one of these that takes a
// material's opacity away.
TEST_F(LwobReaderTest, FlagBitsSetTheMaterialFlags)
{
    const struct
    {
        std::uint16_t flags;
        std::uint32_t expected;
    } cases[] = {
        {0, MATERIAL_LIGHTING},
        {4, MATERIAL_LIGHTING | MATERIAL_SMOOTH},
        {256, MATERIAL_LIGHTING | MATERIAL_TWO_SIDED},
        {512, MATERIAL_LIGHTING | MATERIAL_NOT_OPAQUE},
        {4 | 256 | 512 | 1 | 8,
         MATERIAL_LIGHTING | MATERIAL_SMOOTH | MATERIAL_TWO_SIDED | MATERIAL_NOT_OPAQUE},
    };
    for (const auto& c : cases)
    {
        lwob_object_c fixture = PlainBox();
        fixture.surfaces[0].flags = c.flags;
        auto object = Load(fixture);
        ASSERT_NE(object, nullptr) << c.flags;
        EXPECT_EQ(object->GetMaterial(0)->GetFlags(), c.expected) << c.flags;
        EXPECT_EQ(object->GetMaterial(0)->IsOpaque(), (c.flags & 512) == 0) << c.flags;
    }
}

TEST_F(LwobReaderTest, TexturesMakeMapsAndLayersInTheirOrder)
{
    // A surface's textures in file order and what must come of them. The count is that of the
    // texture layers, and a null name means that the material gets no such map.
    struct case_c
    {
        const char* what;
        std::vector<lwob_texture_c> textures;
        std::uint32_t count;
        const char* color;
        const char* bump;
    };
    // The textures are copies of the colour one with one or two things changed. They rely on the
    // colour texture being the default kind.
    lwob_texture_c color;
    color.image = "wall.bmp";
    lwob_texture_c bump = color;
    bump.kind = "BTEX";
    bump.image = "bumps.bmp";
    lwob_texture_c none = color;
    none.image = "(none)";
    // Flags of 0 name no axis and would throw "Invalid axis!" in a colour or bump texture. The
    // case with this one passes only if the reader skips the sub-chunks that follow DTEX, and does
    // not put them on the colour texture before it.
    lwob_texture_c diffuse = color;
    diffuse.kind = "DTEX";
    diffuse.flags = 0;
    // Once the device and the directories are dropped, nothing is left of this name. It must count
    // as no image, and not as a file with an empty name.
    lwob_texture_c folder = color;
    folder.image = "Images:textures/";
    lwob_texture_c no_image = color;
    no_image.image.reset();
    const case_c cases[] = {
        {"colour", {color}, 1, "wall.bmp", nullptr},
        {"bump", {bump}, 1, nullptr, "bumps.bmp"},
        {"bump before colour", {bump, color}, 2, "wall.bmp", "bumps.bmp"},
        {"TIMG (none)", {none}, 0, nullptr, nullptr},
        {"no TIMG", {no_image}, 0, nullptr, nullptr},
        {"a folder, no file", {folder}, 0, nullptr, nullptr},
        {"DTEX and its sub-chunks change nothing", {color, diffuse}, 1, "wall.bmp", nullptr},
        {"TIMG (none) leaves the earlier image", {bump, color, none}, 2, "wall.bmp", "bumps.bmp"},
    };
    for (const case_c& c : cases)
    {
        lwob_object_c fixture = PlainBox();
        fixture.surfaces[0].textures = c.textures;
        read_surface_c read = ReadSurface(fixture);
        // Only a texture that ends up with an image counts as a layer. In the last case three
        // textures are written but the count is 2, because "(none)" neither adds a layer nor
        // clears the colour image read before it.
        EXPECT_EQ(read.count, c.count) << c.what;
        const map_c* color_map = read.material->GetColorMap(0);
        const map_c* bump_map = read.material->GetBumpMap();
        EXPECT_EQ(MapKey(color_map),
                  c.color ? Key(TEXTURE_IMAGE, ("\\objects\\" + std::string(c.color)).c_str(), true, false)
                          : "(none)")
            << c.what;
        EXPECT_EQ(MapKey(bump_map),
                  c.bump ? Key(TEXTURE_BUMP, ("\\objects\\" + std::string(c.bump)).c_str(), true, false)
                         : "(none)")
            << c.what;
        if (color_map)
        {
            EXPECT_EQ(color_map->GetTexCoordSet(), 0u) << c.what;
        }
        if (bump_map)
        {
            // The colour map has set 0 and the bump map the next one, whatever their order in the
            // file: with {bump, color} the bump map still reads set 1. Only when there is no
            // colour map does the bump map move down to set 0.
            EXPECT_EQ(bump_map->GetTexCoordSet(), c.color ? 1u : 0u) << c.what;
        }
    }
}

TEST_F(LwobReaderTest, TextureSubChunksFillTheLayer)
{
    // "set" changes the texture before the file is written, and "check" looks at the first layer
    // that ReadSurface fills from it.
    struct case_c
    {
        const char* what;
        std::function<void(lwob_texture_c&)> set;
        std::function<void(const texture_layer_def_c&)> check;
    };
    // When the flags name more than one axis, the first of x, y, z wins: 1 | 2 gives x, and 2 | 4
    // | 32 gives y, as 32 is not an axis bit. Without any flags the axis stays z, whereas flags
    // that are there but name no axis are a fault, listed under Faults. The rotation stays zero
    // since none of these sub-chunks sets one.
    const case_c cases[] = {
        {"planar", [](lwob_texture_c&) {},
         [](const texture_layer_def_c& _l) { EXPECT_EQ(_l.projection, texture_projection_planar); }},
        {"cylindrical", [](lwob_texture_c& _t) { _t.map_type = "Cylindrical Image Map"; },
         [](const texture_layer_def_c& _l) { EXPECT_EQ(_l.projection, texture_projection_cylindrical); }},
        {"spherical", [](lwob_texture_c& _t) { _t.map_type = "Spherical Image Map"; },
         [](const texture_layer_def_c& _l) { EXPECT_EQ(_l.projection, texture_projection_spherical); }},
        {"cubic", [](lwob_texture_c& _t) { _t.map_type = "Cubic Image Map"; },
         [](const texture_layer_def_c& _l) { EXPECT_EQ(_l.projection, texture_projection_cubic); }},
        {"no TFLG keeps z", [](lwob_texture_c&) {},
         [](const texture_layer_def_c& _l) { EXPECT_EQ(_l.axis, texture_axis_z); }},
        {"TFLG x", [](lwob_texture_c& _t) { _t.flags = 1; },
         [](const texture_layer_def_c& _l) { EXPECT_EQ(_l.axis, texture_axis_x); }},
        {"TFLG x and y take x", [](lwob_texture_c& _t) { _t.flags = 1 | 2; },
         [](const texture_layer_def_c& _l) { EXPECT_EQ(_l.axis, texture_axis_x); }},
        {"TFLG y and z take y", [](lwob_texture_c& _t) { _t.flags = 2 | 4 | 32; },
         [](const texture_layer_def_c& _l) { EXPECT_EQ(_l.axis, texture_axis_y); }},
        {"TCTR and TSIZ",
         [](lwob_texture_c& _t)
         {
             _t.center = vector3_c{1.0f, 2.0f, 3.0f};
             _t.size = vector3_c{4.0f, 5.0f, 6.0f};
         },
         [](const texture_layer_def_c& _l)
         {
             ExpectVectorNear(_l.center, {1.0f, 2.0f, 3.0f}, "centre");
             ExpectVectorNear(_l.size, {4.0f, 5.0f, 6.0f}, "size");
             ExpectVectorNear(_l.rotation, {0.0f, 0.0f, 0.0f}, "rotation");
         }},
        {"TFP0 and TFP1",
         [](lwob_texture_c& _t)
         {
             _t.height_wrap = 2.0f;
             _t.width_wrap = 3.0f;
         },
         [](const texture_layer_def_c& _l)
         {
             EXPECT_FLOAT_EQ(_l.heightWrap, 2.0f);
             EXPECT_FLOAT_EQ(_l.widthWrap, 3.0f);
         }},
    };
    for (const case_c& c : cases)
    {
        SCOPED_TRACE(c.what);
        lwob_object_c fixture = PlainBox();
        lwob_texture_c& texture = fixture.surfaces[0].textures.emplace_back();
        // The image is needed in each case: a texture without one makes no layer, and there would
        // be nothing at layers[0] to check.
        texture.image = "wall.bmp";
        texture.reference_object = "(none)";
        c.set(texture);
        read_surface_c read = ReadSurface(fixture);
        ASSERT_EQ(read.count, 1u);
        c.check(read.layers[0]);
        // A texture without flags has no filtering. The optional is tested before it is read,
        // because most cases leave the flags out.
        EXPECT_EQ(read.material->GetColorMap(0)->GetFiltering(), texture.flags && (*texture.flags & 32));
    }
}

TEST_F(LwobReaderTest, TheReflectionImageShowsInModes2And3)
{
    // Modes 2 and 3 show the image and modes 0 and 1 hide it. A surface with an image but no mode
    // shows it too, so the missing mode has a row of its own. The name in the third row loses its
    // device and backslash as texture names do, and "(none)" gives no map even in a mode that
    // would show one.
    const struct
    {
        std::optional<std::uint16_t> mode;
        const char* image;
        bool map;
    } cases[] = {
        {std::nullopt, "chrome.bmp", true}, {2, "chrome.bmp", true},  {3, "Images:\\chrome.bmp", true},
        {1, "chrome.bmp", false},           {0, "chrome.bmp", false}, {3, "(none)", false},
    };
    for (const auto& c : cases)
    {
        lwob_object_c fixture = PlainBox();
        fixture.surfaces[0].reflection_mode = c.mode;
        fixture.surfaces[0].reflection_image = c.image;
        read_surface_c read = ReadSurface(fixture);
        EXPECT_EQ(MapKey(read.material->GetReflectionMap()),
                  c.map ? Key(TEXTURE_IMAGE, "\\objects\\chrome.bmp", true, false) : "(none)")
            << c.image << " " << (c.mode ? *c.mode : -1);
        // The reflection map takes no texture layer.
        EXPECT_EQ(read.count, 0u);
    }
}

// The material loader returns one material, so of several surfaces one has to win, and it is the
// last. The file made here holds "First", "Crate" and "Glass" in that order; "First" and "Glass"
// differ in transparency, 0.25 against 0.5, to tell them apart.
TEST_F(LwobReaderTest, TheMaterialLoaderTakesTheLastSurfaceOfTheFile)
{
    lwob_object_c fixture = TexturedBox();
    fixture.surfaces[0].flags = 4 | 256;
    lwob_surface_c& last = fixture.surfaces.emplace_back();
    last.name = "Glass";
    last.transparency = 128;
    last.smoothing_angle = 0.75f;
    // Inserting at the front may move the whole vector, so the reference "last" must not be used
    // after this line. That is why its values are set before and the copy is changed through
    // front().
    fixture.surfaces.insert(fixture.surfaces.begin(), fixture.surfaces.back());
    fixture.surfaces.front().name = "First";
    fixture.surfaces.front().transparency = 64;

    // Each surface starts from the defaults: nothing of the textured one stays.
    std::unique_ptr<material_c> material = LoadMaterial(BuildLwob(fixture));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName().c_str(), "Glass");
    EXPECT_FLOAT_EQ(material->transparency, 0.5f);
    ExpectVectorNear(material->color, {0.784314f, 0.784314f, 0.784314f}, "colour");
    ExpectVectorNear(material->color2, {1.0f, 1.0f, 1.0f}, "specular colour");
    // The textured surface read just before has an amplitude of 2.5, the flags 4 | 256 and two
    // maps. The default amplitude, the plain lighting flag and the null maps show that none of it
    // carries over into "Glass".
    EXPECT_FLOAT_EQ(material->scalar7, 1.0f);
    EXPECT_EQ(material->GetFlags(), MATERIAL_LIGHTING);
    EXPECT_EQ(material->GetColorMap(0), nullptr);
    EXPECT_EQ(material->GetBumpMap(), nullptr);
    EXPECT_EQ(material->GetRenderer(), &renderer);

    // Straight through the reader: the last surface's layers and angle.
    fixture.surfaces.pop_back();
    // With "Glass" removed, "Crate" is the last surface. Its layers come in the order colour, then
    // bump, and its angle is the 0.5 from the file, not the 0.25 passed in or the one that the
    // smoothing flag brings.
    read_surface_c read = ReadSurface(fixture);
    EXPECT_STREQ(read.material->GetName().c_str(), "Crate");
    EXPECT_EQ(read.count, 2u);
    EXPECT_EQ(read.layers[0].axis, texture_axis_y);
    EXPECT_EQ(read.layers[1].axis, texture_axis_z);
    EXPECT_FLOAT_EQ(read.angle, 0.5f);

    // An object without surfaces leaves the material unnamed, with the constructor's values.
    lwob_object_c bare = PlainBox();
    bare.surfaces.clear();
    material = LoadMaterial(BuildLwob(bare));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName().c_str(), "(Unnamed)");
    // Black, where the object loader gives a surface without its chunk the grey 0.784314. The grey
    // belongs to a surface, and this file has none for the material loader to read.
    ExpectVectorNear(material->color, {0.0f, 0.0f, 0.0f}, "colour");
}

TEST_F(LwobReaderTest, TheSmoothingAngleStartsWhereTheCallerSaysAndTheFlagSetsItsOwn)
{
    const struct
    {
        const char* what;
        std::optional<std::uint16_t> flags;
        std::optional<float> angle;
        float expected;
    } cases[] = {
        {"nothing", std::nullopt, std::nullopt, 0.25f},
        {"FLAG smoothing", 4, std::nullopt, 1.5620700f},
        {"SMAN", std::nullopt, 0.75f, 0.75f},
        {"FLAG, then SMAN", 4, 0.75f, 0.75f},
    };
    for (const auto& c : cases)
    {
        lwob_object_c fixture = PlainBox();
        fixture.surfaces[0].flags = c.flags;
        fixture.surfaces[0].smoothing_angle = c.angle;
        EXPECT_FLOAT_EQ(ReadSurface(fixture).angle, c.expected) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Faults

std::vector<std::uint8_t> FormOf(const std::function<void(lwob_writer_c&)>& _body)
{
    // Builds a form chunk by chunk, for files that BuildLwob would not write: it puts out the
    // surface names, points, polygons and surfaces in that order and with matching sizes, while
    // the faults need chunks missing, out of order or cut short.
    lwob_writer_c writer;
    _body(writer);
    return writer.Finish();
}

// The given polygon follows twelve good triangles, so the reader has already accepted polygons
// when it meets the bad one. The plain box has 8 points and 1 surface, which are the limits that
// the cases go past.
std::vector<std::uint8_t> WithPolygon(const lwob_polygon_c& _polygon)
{
    lwob_object_c object = PlainBox();
    object.polygons.push_back(_polygon);
    return BuildLwob(object);
}

// Adds one colour texture at its defaults, which reads without error, and lets _set change it.
// What _set does is then the only thing that can make the file fail.
std::vector<std::uint8_t> WithTexture(const std::function<void(lwob_texture_c&)>& _set)
{
    lwob_object_c object = PlainBox();
    lwob_texture_c& texture = object.surfaces[0].textures.emplace_back();
    _set(texture);
    return BuildLwob(object);
}

// Adds a sub-chunk with a raw body to the surface. This gives a known sub-chunk a body shorter
// than its value needs, which the typed fields of the surface cannot do.
std::vector<std::uint8_t> WithSurfaceExtra(const char* _id, const std::vector<std::uint8_t>& _body)
{
    lwob_object_c object = PlainBox();
    object.surfaces[0].extra.push_back({_id, _body});
    return BuildLwob(object);
}

// One bad file and the exact text of the error it must raise. The bytes come from a function, so
// each file is built only when its turn comes.
struct fault_c
{
    const char* what;
    std::function<std::vector<std::uint8_t>()> bytes;
    const char* message;
};

// Each case breaks one rule and keeps the rest of the file good, so that its message can come from
// that rule alone. Where two things are missing, the message shows the order of the checks: an
// empty form lacks points and polygons, and the points are reported.
std::vector<fault_c> Faults()
{
    const char* eof = "Unexpected end of file!";
    return {
        {"a quad",
         [] {
             return WithPolygon({{0, 1, 2, 3}, 1});
         },
         "Polygons not supported!"},
        {"a polygon of no corners",
         [] {
             return WithPolygon({{}, 1});
         },
         "Polygons not supported!"},
        {"surface 0",
         [] {
             return WithPolygon({{0, 1, 2}, 0});
         },
         "Detail polygons not supported!"},
        {"surface -1",
         [] {
             return WithPolygon({{0, 1, 2}, -1});
         },
         "Detail polygons not supported!"},
        {"surface 2 of 1",
         [] {
             return WithPolygon({{0, 1, 2}, 2});
         },
         "Material does not exist!"},
        {"polygons before the surface names",
         []
         {
             // Surface number 1 would be good if the names came first. The reader checks the
             // number against the names read so far, so the names must stand before the polygons
             // in the file.
             return FormOf(
                 [](lwob_writer_c& _w)
                 {
                     _w.WritePoints(BoxPoints());
                     _w.WritePolygons(BoxTriangles(1));
                     _w.WriteSurfaceNames({"Plain"});
                 });
         },
         "Material does not exist!"},
        {"a surface chunk of an unknown name",
         []
         {
             lwob_object_c object = PlainBox();
             object.surfaces[0].name = "Other";
             return BuildLwob(object);
         },
         "Material does not exist!"},
        {"no points",
         []
         {
             lwob_object_c object = PlainBox();
             object.points.clear();
             return BuildLwob(object);
         },
         "List of points not found!"},
        {"an empty form", [] { return FormOf([](lwob_writer_c&) {}); }, "List of points not found!"},
        {"no polygons",
         []
         {
             lwob_object_c object = PlainBox();
             object.polygons.clear();
             return BuildLwob(object);
         },
         "List of polygons not found!"},
        {"point 8 of 8",
         [] {
             // The points are numbered 0 to 7, so 8 is the first number past the end. The case
             // below checks that the polygon of a single corner goes through the same test.
             return WithPolygon({{0, 8, 1}, 1});
         },
         "Point does not exist!"},
        {"a point polygon past the points",
         [] {
             return WithPolygon({{9}, 1});
         },
         "Point does not exist!"},
        {"TFLG without an axis", [] { return WithTexture([](lwob_texture_c& _t) { _t.flags = 32; }); },
         "Invalid axis!"},
        {"TFLG of a bump texture without an axis",
         []
         {
             return WithTexture(
                 [](lwob_texture_c& _t)
                 {
                     _t.kind = "BTEX";
                     _t.flags = 0;
                 });
         },
         "Invalid axis!"},
        {"a front projection",
         [] { return WithTexture([](lwob_texture_c& _t) { _t.map_type = "Front Projection Image Map"; }); },
         "Unsupported map type!"},
        {"a map type in other case",
         [] { return WithTexture([](lwob_texture_c& _t) { _t.map_type = "planar image map"; }); },
         "Unsupported map type!"},
        {"a bump map type of another kind",
         []
         {
             // The map type must match in full, so the word "Planar" without "Image Map" after it
             // is refused. The check covers bump textures as well as colour textures.
             return WithTexture(
                 [](lwob_texture_c& _t)
                 {
                     _t.kind = "BTEX";
                     _t.map_type = "Planar";
                 });
         },
         "Unsupported map type!"},
        {"the file ends inside the form",
         []
         {
             std::vector<std::uint8_t> bytes = BuildLwob(PlainBox());
             // The file ends with the surface chunk, whose body is "Plain" and its zero byte.
             // Cutting 5 bytes leaves only the "P", while the sizes of the chunk and of the form
             // still count the whole name.
             bytes.erase(bytes.end() - 5, bytes.end());
             return bytes;
         },
         eof},
        {"a polygon cut short in its chunk",
         []
         {
             return FormOf(
                 [](lwob_writer_c& _w)
                 {
                     _w.WriteSurfaceNames({"Plain"});
                     _w.WritePoints(BoxPoints());
                     // The polygon says 3 corners but has only the numbers 0 and 1; the third
                     // corner and the surface number are missing. The chunk's size fits its bytes,
                     // so the reader must notice the end of the chunk and not only the end of the
                     // file.
                     _w.WriteChunk({"POLS", {0, 3, 0, 0, 0, 1}});
                 });
         },
         eof},
        {"a polygon without its surface number",
         []
         {
             return FormOf(
                 [](lwob_writer_c& _w)
                 {
                     _w.WriteSurfaceNames({"Plain"});
                     _w.WritePoints(BoxPoints());
                     _w.WriteChunk({"POLS", {0, 1, 0, 0}});
                 });
         },
         eof},
        {"a surface name without its end",
         [] { return FormOf(
                  [](lwob_writer_c& _w) {
                      _w.WriteChunk({"SRFS", {'A', 'B'}});
                  }); }, eof},
        {"a surface sub-chunk header cut short",
         []
         {
             return FormOf(
                 [](lwob_writer_c& _w)
                 {
                     _w.WriteSurfaceNames({"Plain"});
                     _w.WritePoints(BoxPoints());
                     _w.WritePolygons(BoxTriangles(1));
                     // After the padded-out name "Plain" come 2 of the 6 bytes that a sub-chunk
                     // header takes, four for its name and two for its size.
                     _w.WriteChunk({"SURF", {'P', 'l', 'a', 'i', 'n', 0, 'C', 'O'}});
                 });
         },
         eof},
        {"a colour of three bytes",
         [] {
             return WithSurfaceExtra("COLR", {1, 2, 3});
         },
         eof},
        {"a fraction of one byte", [] { return WithSurfaceExtra("LUMI", {1}); }, eof},
        {"a float of three bytes",
         [] {
             return WithSurfaceExtra("SMAN", {1, 2, 3});
         },
         eof},
        {"a texture centre of eight bytes",
         [] {
             return WithTexture(
                 [](lwob_texture_c& _t) {
                     // Eight bytes are two floats, one short of the three that a vector needs.
                     _t.extra.push_back({"TCTR", {0, 0, 0, 0, 0, 0, 0, 0}});
                 });
         },
         eof},
        {"a sub-chunk that runs past its surface",
         []
         {
             lwob_object_c object = PlainBox();
             std::vector<std::uint8_t> bytes = BuildLwob(object);
             // The surface chunk ends the file: "SURF", size, "Plain\0", then a header of
             // "FLAG" with size 8 and two bytes of body.
             const std::vector<std::uint8_t> flag = {'F', 'L', 'A', 'G', 0, 8, 0, 4};
             bytes.insert(bytes.end(), flag.begin(), flag.end());
             // Steps back over the 8 added bytes, the 6 of "Plain" with its zero, and the chunk's
             // header of 8. The size is big-endian, so its low byte is at offset 7, and 6 becomes
             // 14. The form's size is then set to the new length less its own 8-byte header. With
             // both made right, the only wrong size is that of the sub-chunk, which asks for 8
             // bytes where 2 are left.
             const std::size_t surf = bytes.size() - flag.size() - 8 - 6;
             bytes[surf + 7] = static_cast<std::uint8_t>(6 + flag.size());
             const std::uint32_t form = static_cast<std::uint32_t>(bytes.size() - 8);
             bytes[4] = static_cast<std::uint8_t>(form >> 24);
             bytes[5] = static_cast<std::uint8_t>(form >> 16);
             bytes[6] = static_cast<std::uint8_t>(form >> 8);
             bytes[7] = static_cast<std::uint8_t>(form);
             return bytes;
         },
         eof},
    };
}

// Each fault fails the whole read with its text and the file's name, and the object is left as
// it was.
TEST_F(LwobReaderTest, EveryFaultThrowsAFileErrorAndLeavesTheObjectAlone)
{
    // The reader is called directly, on an object that the test owns. The loader would give
    // nothing back after a throw, and the test could not see whether the object was changed.
    for (const fault_c& fault : Faults())
    {
        files.AddBytes(kObjectFile, fault.bytes());
        ifs_file_c file(kObjectFile);
        lwob_reader_c reader(file);
        geom_object_c object("crate", &renderer);
        try
        {
            reader.Read(object, &renderer);
            // Records the failure without leaving the test, so one fault that goes unnoticed does
            // not hide the ones after it.
            ADD_FAILURE() << fault.what << ": no error";
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), fault.message) << fault.what;
            // The name is searched for and not compared whole, since the error may carry a fuller
            // path than the one the file was opened with.
            EXPECT_NE(std::string(error.GetFileName().c_str()).find("crate.lwo"), std::string::npos)
                << fault.what;
        }
        // Several faults stand behind good names, points and triangles, so the reader has read a
        // good part of the object by then. The zeros demand that it puts nothing into the object
        // until the whole file has been read.
        EXPECT_EQ(object.GetMaterials().GetCount(), 0u) << fault.what;
        EXPECT_EQ(object.GetMeshes().GetCount(), 0u) << fault.what;
    }
}

// The surface faults fail the material loader the same way.
TEST_F(LwobReaderTest, SurfaceFaultsFailTheMaterialLoader)
{
    // An axis fault, a map type fault and a value of one byte where two are needed: the kinds of
    // fault that lie inside a surface, which is the part of the file the material loader takes its
    // result from.
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {WithTexture([](lwob_texture_c& _t) { _t.flags = 0; }), "Invalid axis!"},
        {WithTexture([](lwob_texture_c& _t) { _t.map_type = "UV"; }), "Unsupported map type!"},
        {WithSurfaceExtra("GLOS", {1}), "Unexpected end of file!"},
    };
    for (const auto& [bytes, message] : cases)
    {
        try
        {
            LoadMaterial(bytes);
            ADD_FAILURE() << message << ": no error";
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

// Every prefix of a file and every byte of it replaced: each read ends in an object or a file
// error, never another failure, a read outside the file or a hang.
TEST_F(LwobReaderTest, DamagedFilesFailCleanly)
{
    // The fixture brings together what the reader handles: a point, a line and triangles,
    // smoothing, a colour and a bump texture, and a reflection image. Damage can then strike the
    // reading of each of them.
    lwob_object_c fixture = TexturedBox();
    fixture.surfaces[0].flags = 4;
    fixture.surfaces[0].reflection_image = "chrome.bmp";
    fixture.polygons.push_back({{6}, 1});
    fixture.polygons.push_back({{1, 7}, 1});
    const std::vector<std::uint8_t> original = BuildLwob(fixture);
    std::size_t failed = 0;
    ForEachDamagedCopy(original,
                       [&](const std::vector<std::uint8_t>& _bytes, const std::string& _what)
                       {
                           // A renderer for each copy, because the geometry cache goes by name and
                           // the object's name is the same throughout. With a shared renderer,
                           // later copies could be handed the geometry of an earlier one.
                           recording_renderer_c own;
                           try
                           {
                               // If the first load throws, the second is skipped, so a damaged
                               // copy is counted once at most. The material loader therefore only
                               // sees copies that the object loader accepts.
                               Load(_bytes, 0, &own);
                               LoadMaterial(_bytes);
                           }
                           catch (const file_error_c&)
                           {
                               ++failed;
                           }
                           catch (const std::exception& error)
                           {
                               ADD_FAILURE() << _what << ": " << error.what();
                           }
                       });
    // Keeps the test from passing on a reader that accepts anything: a file of n bytes must bring
    // at least n - 12 failures. A few cuts may still leave a readable file, which is what the 12
    // allows for.
    EXPECT_GE(failed, original.size() - 12) << "every cut but the few whole ones fails";
}

// ---------------------------------------------------------------------------------------------
// The writer

TEST(LwobWriterTest, WritesTheChunksByteForByte)
{
    // "Ab" has an odd length with its zero byte, 3, so it shows the padding: the names take 4
    // bytes, and the chunk's size counts the added one.
    lwob_object_c object;
    object.surface_names = {"Ab"};
    object.points = {{1.0f, 0.0f, -2.0f}};
    object.polygons = {{{0}, 1}};
    lwob_surface_c& surface = object.surfaces.emplace_back();
    surface.name = "Ab";
    surface.luminosity = 128;
    lwob_texture_c& texture = surface.textures.emplace_back();
    texture.map_type = "Cubic";
    texture.flags = 33;
    // Numbers are big-endian, so 1.0 is 3F 80 00 00. The surface's 32 bytes are the padded name
    // (4), LUMI (8), CTEX (12) and TFLG (8). CTEX holds only the map type; TFLG follows it as a
    // neighbour, so a texture's sub-chunks belong to it by order alone. The form's 90 are its type
    // (4) and the four chunks with their headers: 12, 20, 14 and 40.
    const std::vector<std::uint8_t> expected = {
        'F',  'O', 'R', 'M', 0,   0,   0,   90,  'L', 'W', 'O', 'B', 'S',  'R',  'F', 'S', 0, 0,   0,   4,
        'A',  'b', 0,   0,   'P', 'N', 'T', 'S', 0,   0,   0,   12,  0x3F, 0x80, 0,   0,   0, 0,   0,   0,
        0xC0, 0,   0,   0,   'P', 'O', 'L', 'S', 0,   0,   0,   6,   0,    1,    0,   0,   0, 1,   'S', 'U',
        'R',  'F', 0,   0,   0,   32,  'A', 'b', 0,   0,   'L', 'U', 'M',  'I',  0,   2,   0, 128, 'C', 'T',
        'E',  'X', 0,   6,   'C', 'u', 'b', 'i', 'c', 0,   'T', 'F', 'L',  'G',  0,   2,   0, 33,
    };
    EXPECT_EQ(BuildLwob(object), expected);
}

// ---------------------------------------------------------------------------------------------
// The LWO2 reader as an independent check

// One object for both writers: points, polygons by surface (0 the first) and the surfaces' colour
// bytes, diffuse level in 256ths and smoothing angle.
struct twin_surface_c
{
    std::string name;
    std::uint8_t rgb[3];
    std::int16_t diffuse;
    float smoothing_angle;
};

struct twin_object_c
{
    std::vector<vector3_c> points;
    std::vector<std::pair<std::vector<std::uint16_t>, std::uint16_t>> polygons;
    std::vector<twin_surface_c> surfaces;
};

// Surface numbers go up by one, since the twin counts from 0 and LWOB from 1. The surface names
// are listed in the twin's order, which is what the polygons' numbers refer to.
lwob_object_c AsLwob(const twin_object_c& _twin)
{
    lwob_object_c object;
    object.points = _twin.points;
    for (const auto& [points, surface] : _twin.polygons)
        object.polygons.push_back({points, static_cast<std::int16_t>(surface + 1)});
    for (const twin_surface_c& twin : _twin.surfaces)
    {
        object.surface_names.push_back(twin.name);
        lwob_surface_c& surface = object.surfaces.emplace_back();
        surface.name = twin.name;
        surface.color = std::vector<std::uint8_t>{twin.rgb[0], twin.rgb[1], twin.rgb[2], 0};
        surface.diffuse = twin.diffuse;
        surface.smoothing_angle = twin.smoothing_angle;
        // A smoothing surface says so in its flags too.
        if (twin.smoothing_angle > 0.0f)
            surface.flags = 4;
    }
    return object;
}

// The tags are added in the order of the surfaces, so a polygon's surface number serves as its tag
// number without change. The layer is copied into the object, and must have all its points and
// polygons before that.
lwo2_object_c AsLwo2(const twin_object_c& _twin)
{
    lwo2_object_c object;
    lwo2_layer_c layer;
    for (const vector3_c& point : _twin.points)
        layer.AddPoint(point);
    for (const twin_surface_c& twin : _twin.surfaces)
        object.AddTag(twin.name);
    for (const auto& [points, surface] : _twin.polygons)
        layer.Faces().AddPolygon(std::vector<std::uint32_t>(points.begin(), points.end()), surface);
    object.layers.push_back(layer);
    for (const twin_surface_c& twin : _twin.surfaces)
    {
        lwo2_surface_c& surface = object.surfaces.emplace_back();
        surface.name = twin.name;
        // LWO2 holds floats where LWOB holds integers. The division is the one that the LWOB
        // reader is expected to make, by 255 for colours and by 256 for the diffuse level, so that
        // both materials end up with the same numbers: 204 gives 0.8 and 192 gives 0.75.
        surface.color =
            lwo2_vector_value_c{{twin.rgb[0] / 255.0f, twin.rgb[1] / 255.0f, twin.rgb[2] / 255.0f}, 0};
        surface.diffuse = lwo2_value_c{twin.diffuse / 256.0f, 0};
        surface.smoothing_angle = twin.smoothing_angle;
    }
    return object;
}

// The box of BoxTriangles, the top and bottom of surface 1, the sides of surface 0.
twin_object_c TwoSurfaceBox()
{
    twin_object_c twin;
    twin.points = BoxPoints();
    const std::vector<lwob_polygon_c> triangles = BoxTriangles(1);
    // Only the corners are taken from BoxTriangles; the surface passed to it is dropped. The first
    // four triangles are the faces z = 0 and z = 1 and become the caps. The file thus starts with
    // polygons of the second surface, which gives the two readers room to order their parts
    // differently.
    for (std::size_t i = 0; i < triangles.size(); ++i)
        twin.polygons.push_back({triangles[i].points, std::uint16_t(i < 4 ? 1 : 0)});
    // 0.5 and 1.2 radians are about 29 and 69 degrees, both below the 90 degrees between two faces
    // of the box. Both surfaces smooth, and still no corner may take in the normal of a
    // neighbouring face.
    twin.surfaces = {{"Sides", {204, 51, 255}, 192, 0.5f}, {"Caps", {0, 128, 64}, 256, 1.2f}};
    return twin;
}

// The two triangles of Ridge and a flat pair beside them, on three surfaces.
twin_object_c RidgeAndFlat()
{
    twin_object_c twin;
    const float c = std::cos(1.0471976f);
    const float s = std::sin(1.0471976f);
    twin.points = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {0.5f, -c, s},
                   {3.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {4.0f, 1.0f, 0.0f}, {3.0f, 1.0f, 0.0f}};
    // The ridge's triangles are 60 degrees apart, within the 1.2 radians (about 69 degrees) of
    // both their surfaces, so here each side takes in the other's normal. The flat pair is a
    // square from x = 3 to x = 4 that shares no point with the ridge, and its angle of 0 leaves it
    // without smoothing.
    twin.polygons = {{{0, 1, 2}, 0}, {{1, 0, 3}, 1}, {{4, 5, 6}, 2}, {{4, 6, 7}, 2}};
    twin.surfaces = {{"Ridge", {255, 255, 255}, 256, 1.2f},
                     {"Slope", {10, 20, 30}, 128, 1.2f},
                     {"Flat", {255, 0, 0}, 64, 0.0f}};
    return twin;
}

TEST_F(LwobReaderTest, LoadsTheSameTrianglesAndSurfacesAsTheLwo2FormOfTheObject)
{
    const std::pair<const char*, twin_object_c> twins[] = {
        {"box", TwoSurfaceBox()},
        {"ridge and flat", RidgeAndFlat()},
    };
    for (const auto& [what, twin] : twins)
    {
        SCOPED_TRACE(what);
        // Each through a renderer of its own: the geometry cache knows meshes by name.
        recording_renderer_c lwob_renderer;
        // Both renderers are declared before the objects loaded through them, and so outlive them.
        recording_renderer_c lwo2_renderer;
        std::unique_ptr<geom_object_c> lwob = Load(BuildLwob(AsLwob(twin)), 0, &lwob_renderer);
        std::unique_ptr<geom_object_c> lwo2 = Load(BuildLwo2(AsLwo2(twin)), 0, &lwo2_renderer);
        ASSERT_NE(lwob, nullptr);
        ASSERT_NE(lwo2, nullptr);
        ASSERT_EQ(lwob->GetMeshes().GetCount(), 1u);
        ASSERT_EQ(lwo2->GetMeshes().GetCount(), 1u);
        const mesh_c& lwob_mesh = *lwob->GetMeshes().GetHead();
        const mesh_c& lwo2_mesh = *lwo2->GetMeshes().GetHead();
        const auto& lwob_sets = lwob_mesh.GetDefinition().primitiveSets;
        const auto& lwo2_sets = lwo2_mesh.GetDefinition().primitiveSets;
        // All polygons are triangles, so each surface makes exactly one part, and the number of
        // parts is the number of surfaces.
        ASSERT_EQ(lwob_sets.size(), twin.surfaces.size());
        ASSERT_EQ(lwo2_sets.size(), lwob_sets.size());
        // The readers may order the parts differently: they are matched by their surface.
        auto part_of = [](const mesh_c& _mesh, const std::string& _surface)
        {
            // Finds the part by its material's name and passes over parts without a material. If
            // there is none, the failure is recorded and part 0 returned, which exists because the
            // sets were counted above; the comparison goes on with it. An ASSERT cannot be used in
            // here, as it only works in functions that return nothing.
            for (std::uint32_t part = 0; part < _mesh.GetDefinition().primitiveSets.size(); ++part)
                if (_mesh.GetMaterial(part) && _surface == _mesh.GetMaterial(part)->GetName().c_str())
                    return part;
            ADD_FAILURE() << "no part of surface " << _surface;
            return 0u;
        };
        for (const twin_surface_c& surface : twin.surfaces)
        {
            SCOPED_TRACE(surface.name);
            const std::uint32_t lwob_part = part_of(lwob_mesh, surface.name);
            const std::uint32_t lwo2_part = part_of(lwo2_mesh, surface.name);
            const primitive_set_c& lwob_set = *lwob_sets[lwob_part].Get();
            const primitive_set_c& lwo2_set = *lwo2_sets[lwo2_part].Get();
            EXPECT_EQ(lwob_set.GetVerticesPerPrimitive(), 3u);
            EXPECT_EQ(lwo2_set.GetVerticesPerPrimitive(), 3u);
            const std::vector<vertex_c> lwob_corners = Corners(lwob_set);
            const std::vector<vertex_c> lwo2_corners = Corners(lwo2_set);
            // Must stop the test if the counts differ, because the loop below goes through both
            // lists with one index. That the corners are compared at the same place also demands
            // that both readers keep the file's polygon order within a surface.
            ASSERT_EQ(lwob_corners.size(), lwo2_corners.size());
            for (std::size_t i = 0; i < lwob_corners.size(); ++i)
            {
                EXPECT_TRUE(Vector3Equal(lwob_corners[i].position, lwo2_corners[i].position)) << i;
                // The normals are allowed a small difference, since the two readers may add and
                // scale them in different ways and round differently.
                EXPECT_NEAR(lwob_corners[i].normal.x, lwo2_corners[i].normal.x, 1e-5f) << i;
                EXPECT_NEAR(lwob_corners[i].normal.y, lwo2_corners[i].normal.y, 1e-5f) << i;
                EXPECT_NEAR(lwob_corners[i].normal.z, lwo2_corners[i].normal.z, 1e-5f) << i;
            }

            const material_c* lwob_material = lwob_mesh.GetMaterial(lwob_part);
            const material_c* lwo2_material = lwo2_mesh.GetMaterial(lwo2_part);
            EXPECT_TRUE(Vector3Equal(lwob_material->color, lwo2_material->color));
            EXPECT_FLOAT_EQ(lwob_material->scalar2, lwo2_material->scalar2);
            // The smoothing flag comes from the flags in the one file and from the angle alone in
            // the other, so equal flags show that both readers agree on which surfaces smooth.
            EXPECT_EQ(lwob_material->GetFlags(), lwo2_material->GetFlags());
        }
    }
}

} // namespace
