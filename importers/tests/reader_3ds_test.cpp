/*
 * Runs 3D Studio bytes built in memory through the importer and compares the resulting scene value
 * by value. A test fills a tds_file_c, or drives a tds_builder_c by hand where the order or shape
 * of the chunks matters, and passes the bytes to tds_scene_files_c, whose Load returns the scene.
 * Some tests stop at a lower step and call the chunk header, default surface or texture transform
 * functions directly. The writer is checked first against bytes written out by hand, because the
 * later tests rest on its output. The last part feeds in cut, inconsistent and randomly changed
 * files, where file_error_c is the only failure accepted.
 */
#include "importers/reader_3ds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "engine/camera.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_map.h"
#include "importers/tests/tds_fixtures.h"
#include "tools/tds/tds_writer.h"
#include "tools/testing/recording_renderer.h"

namespace
{
constexpr float kPi = 3.14159265f;

// ---------------------------------------------------------------------------------------------
// The writer

TEST(TdsWriter, FramesChunksWithLittleEndianLengths)
{
    // A chunk's length counts its own 6-byte header and all chunks nested in it, so the sizes add
    // up from the inside out: camera 6 + 32 = 38, object 6 + 2 + 38 = 46, editor 6 + 8 + 46 = 60,
    // main 6 + 60 = 66 (0x42). Resetting the version leaves its chunk out, so the editor chunk
    // directly follows the main header.
    tds_file_c file;
    file.version.reset();
    file.mesh_version = 3;
    tds_object_c camera;
    camera.name = "C";
    camera.camera = tds_camera_c{{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 2.0f};
    file.objects.push_back(camera);

    std::vector<std::uint8_t> expected = {
        0x4D, 0x4D, 0x42, 0,    0, 0,                              // main: 6 + 60
        0x3D, 0x3D, 0x3C, 0,    0, 0,                              // editor: 6 + 8 + 46
        0x3E, 0x3D, 0x08, 0,    0, 0, 3,   0,                      // mesh version 3
        0x00, 0x40, 0x2E, 0,    0, 0, 'C', 0,                      // named object "C": 6 + 2 + 38
        0x00, 0x47, 0x26, 0,    0, 0,                              // camera: 6 + 32
        0,    0,    0x80, 0x3F, 0, 0, 0,   0x40, 0, 0, 0x40, 0x40, // position 1, 2, 3
        0,    0,    0,    0,    0, 0, 0,   0,    0, 0, 0,    0,    // target
        0,    0,    0,    0,    0, 0, 0,   0x40,                   // bank 0, lens 2
    };
    EXPECT_EQ(BuildTds(file), expected);
}

TEST(TdsWriter, RefusesWhatItCannotEncode)
{
    // Begin and end calls must pair up. Bytes asked for while a chunk is open are refused, since
    // the length of that chunk is not settled yet, and an end without a matching begin is refused
    // as well. Both are std::logic_error, a mistake of the caller.
    tds_builder_c builder;
    builder.BeginChunk(0x4D4D);
    EXPECT_THROW(builder.GetBytes(), std::logic_error);
    builder.EndChunk();
    EXPECT_THROW(builder.EndChunk(), std::logic_error);

    // Points are counted in 16 bits, so 65535 is the largest count a file can state. 0x10000 is
    // one more and would be written as 0, which is why the writer throws.
    tds_mesh_c mesh;
    mesh.points.resize(0x10000);
    EXPECT_THROW(WriteTdsMesh(builder, mesh), std::length_error);
}

// ---------------------------------------------------------------------------------------------
// Framing

TEST(Reader3ds, RecognisesTheMainChunkOnly)
{
    // A chunk header is 6 bytes, a 16-bit id and a 32-bit length, so six bytes with the main id
    // 0x4D4D are the shortest file recognised. The refused inputs are the same header one byte
    // short, a whole header with the editor's id, and an empty file.
    input_images_c files;
    EXPECT_TRUE(Is3dsFile(*files.Open({0x4D, 0x4D, 6, 0, 0, 0})));
    EXPECT_FALSE(Is3dsFile(*files.Open({0x4D, 0x4D, 6, 0, 0})));
    EXPECT_FALSE(Is3dsFile(*files.Open({0x3D, 0x3D, 6, 0, 0, 0})));
    EXPECT_FALSE(Is3dsFile(*files.Open({})));
}

TEST(Reader3ds, ChunkHeaderTakesWholeChunksAndRefusesBadLengths)
{
    input_images_c files;
    // Two chunks and a remainder. The first has length 8, so its body is the two bytes AA BB; the
    // second has id 0x3412, low byte first, and length 6, which is a header with an empty body.
    // Each call moves the cursor past the whole chunk, so the next call starts at the following
    // header.
    auto file = files.Open({0x4D, 0x4D, 8, 0, 0, 0, 0xAA, 0xBB, 0x12, 0x34, 6, 0, 0, 0, 1, 2, 3});
    reader_3ds_c reader(*file);
    span_3ds_c cursor = reader.GetData();
    span_3ds_c body{};
    EXPECT_EQ(Read3dsChunkHeader(cursor, body, reader), 0x4D4D);
    ASSERT_EQ(body.size, 2u);
    EXPECT_EQ(body.data[0], 0xAA);
    EXPECT_EQ(Read3dsChunkHeader(cursor, body, reader), 0x3412);
    EXPECT_EQ(body.size, 0u);
    // Three bytes left: the end of the walk, nothing taken.
    EXPECT_EQ(Read3dsChunkHeader(cursor, body, reader), 0);
    EXPECT_EQ(cursor.size, 3u);

    // Lengths 0 and 5 are smaller than the header they should include, and 18 reaches past the 12
    // bytes present. Taking 0 would leave the cursor where it is and the walk would not end, so a
    // bad length has to throw and not merely count as the end of the data.
    for (std::uint8_t length : {0, 5, 18})
    {
        auto bad = files.Open({0x4D, 0x4D, length, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        reader_3ds_c bad_reader(*bad);
        span_3ds_c bad_cursor = bad_reader.GetData();
        ExpectFileError([&] { Read3dsChunkHeader(bad_cursor, body, bad_reader); }, "Unexpected end of file!");
    }
}

// ---------------------------------------------------------------------------------------------
// Whole scenes

TEST(Reader3ds, LoadsTheShowcaseScene)
{
    tds_scene_files_c files;
    std::unique_ptr<scene_c> scene = files.Load(ShowcaseFile(), "\\levels\\show.3ds");
    EXPECT_STREQ(scene->GetName().c_str(), "show");

    // Hull (two materials), Panel (wood), Crate and Barrel (no material), the light-less object
    // without faces left out; lights and cameras in their own lists.
    const std::vector<geom_object_c*> objects = MeshObjects(*scene);
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_STREQ(objects[0]->GetName().c_str(), "Hull");
    EXPECT_STREQ(objects[3]->GetName().c_str(), "Barrel");
    EXPECT_EQ(scene->GetLights().GetCount(), 2u);
    EXPECT_EQ(scene->GetCameras().GetCount(), 2u);
    EXPECT_STREQ(scene->GetCurrentCamera()->GetName().c_str(), "Eye");
    // The editor part carries no hierarchy: everything hangs from the scene, and cameras and
    // lights are aimed by their rotation, not by targets.
    scene->RefreshEntities();
    for (const entity_c* entity : scene->GetEntities())
    {
        EXPECT_EQ(entity->GetParent(), nullptr);
        EXPECT_EQ(entity->GetTarget(), nullptr);
    }
    // Four meshes, two lights and two cameras. The total also proves that the loop above had
    // entities to look at, as it would pass over an empty list without a complaint.
    EXPECT_EQ(scene->GetEntities().size(), 8u);

    // Parts follow the order of the materials in the file, not of the groups.
    const mesh_c* hull = objects[0]->GetPrimaryMesh();
    ASSERT_EQ(hull->GetDefinition().primitiveSets.size(), 2u);
    EXPECT_STREQ(hull->GetMaterial(0)->GetName().c_str(), "Wood");
    EXPECT_STREQ(hull->GetMaterial(1)->GetName().c_str(), "Steel");
    EXPECT_EQ(hull->GetDefinition().primitiveSets[0]->GetPrimitiveCount(3), 1u);
    EXPECT_EQ(hull->GetDefinition().primitiveSets[1]->GetPrimitiveCount(3), 3u);
    EXPECT_EQ(objects[0]->GetMaterials().GetCount(), 2u);
    // The part materials are the object's own copies.
    EXPECT_EQ(objects[0]->GetMaterials().IndexOf(hull->GetMaterial(1)), 1);

    // The textures resolve beside the scene file.
    const map_c* wood = hull->GetMaterial(0)->GetColorMap(0);
    ASSERT_NE(wood, nullptr);
    EXPECT_STREQ(wood->GetTexture(0.0f)->GetDefinition().GetImagePath().c_str(),
                 MakeFullPath("\\levels\\wood.bmp").c_str());

    // Crate and Barrel, the two objects whose faces name no material. Their faces still need a
    // part to belong to, so each gets exactly one, with the material called Default.
    for (int i : {2, 3})
    {
        const mesh_c* mesh = objects[static_cast<std::size_t>(i)]->GetPrimaryMesh();
        ASSERT_EQ(mesh->GetPartCount(), 1u);
        EXPECT_STREQ(mesh->GetMaterial(0)->GetName().c_str(), "Default");
    }
}

TEST(Reader3ds, MeshesWithoutMaterialsShareOneDefaultSurface)
{
    // Opens the file and runs Load3dsFile step by step, because the surfaces belong to the reader.
    // The reader has to be still alive after the load for its list to be examined.
    tds_scene_files_c files;
    files.Add("show.3ds", BuildTds(ShowcaseFile()));
    ifs_file_c file("show.3ds");
    reader_3ds_c reader(file);
    scene_c scene("show", &files.renderer);
    Load3dsFile(reader, scene, &files.renderer);

    int defaults = 0;
    // The comparison yields 0 or 1, so the sum is the number of surfaces with that exact name. Two
    // meshes of the showcase lack materials, yet the sum must be 1: the second mesh has to find
    // the surface made for the first. The tail check shows that it was appended behind the file's
    // own materials.
    for (surface_3ds_c* surface = reader.GetSurfaces().GetHead(); surface;
         surface = node_list_c<surface_3ds_c>::Next(surface))
        defaults += surface->GetName() == "Default";
    EXPECT_EQ(defaults, 1);
    EXPECT_STREQ(reader.GetSurfaces().GetTail()->GetName().c_str(), "Default");

    const material_c& material = reader.GetSurfaces().GetTail()->GetMaterial();
    for (float channel : {material.color.x, material.color.y, material.color.z})
        EXPECT_FLOAT_EQ(channel, 0.69803923f);
    EXPECT_FLOAT_EQ(material.scalar2, 1.0f);
    EXPECT_EQ(material.GetFlags(), material_c::default_flags | MATERIAL_SMOOTH);
}

TEST(Reader3ds, DefaultSurfaceIsAddedOnlyWhenAFaceLacksOne)
{
    // The file has no objects or materials and only serves to construct a reader. The surfaces and
    // faces are then made by hand, so CreateDefaultSurface can be tried without loading a mesh.
    tds_scene_files_c files;
    files.Add("a.3ds", BuildTds(tds_file_c{}));
    ifs_file_c file("a.3ds");
    reader_3ds_c reader(file);
    auto* stone = new surface_3ds_c("Stone", &files.renderer);
    reader.GetSurfaces().PushBack(stone);

    // Both faces already have a surface, so the call must leave the list at one entry. Adding a
    // default regardless would give every fully painted scene a surface that nothing uses.
    std::vector<face_3ds_c> faces(2, face_3ds_c{});
    faces[0].surface = stone;
    faces[1].surface = stone;
    CreateDefaultSurface(reader, &files.renderer, faces);
    EXPECT_EQ(reader.GetSurfaces().GetCount(), 1u);

    // A surface named default (any case) is the one taken.
    auto* existing = new surface_3ds_c("DEFAULT", &files.renderer);
    reader.GetSurfaces().PushBack(existing);
    // A null surface marks a face without a material. The name lookup ignores case, so "DEFAULT"
    // serves this face and the count stays at 2. The surface found is used as it is: its flags
    // lack MATERIAL_SMOOTH, which a newly made default would carry. The face that already had
    // stone keeps it.
    faces[1].surface = nullptr;
    CreateDefaultSurface(reader, &files.renderer, faces);
    EXPECT_EQ(faces[1].surface, existing);
    EXPECT_EQ(faces[0].surface, stone);
    EXPECT_EQ(reader.GetSurfaces().GetCount(), 2u);
    EXPECT_EQ(existing->GetMaterial().GetFlags(), material_c::default_flags);
}

TEST(Reader3ds, VerticesFollowTheReversedFacesWithFlippedV)
{
    // Reversing the corners turns the winding round, and with it the face normal. V is stored as 1
    // - v: point 0 goes from 0.25 to 0.75 and point 1 from 0.75 to 0.25. Only two coordinates are
    // given for three points, and the third point gets a plain (0, 0); the flip is not applied to
    // it, or its v would be 1.
    tds_scene_files_c files;
    tds_file_c file;
    tds_object_c object = TriangleObject("Tri", {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    object.mesh->uvs = {{0.0f, 0.25f}, {0.5f, 0.75f}};
    file.objects.push_back(object);
    std::unique_ptr<scene_c> scene = files.Load(file);

    const mesh_c* mesh = MeshObjects(*scene).at(0)->GetPrimaryMesh();
    EXPECT_EQ(mesh->GetDefinition().format, vertex_format_c(true, 0, 0, true, false, 1));
    const primitive_set_c& set = *mesh->GetDefinition().primitiveSets.at(0);
    ASSERT_EQ(set.vertices.size(), 3u);
    // File order 0, 1, 2 is stored as 2, 1, 0; the point without coordinates gets (0, 0).
    EXPECT_FLOAT_EQ(set.vertices[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(set.vertices[1].position.y, 1.0f);
    EXPECT_FLOAT_EQ(set.vertices[2].position.x, 0.0f);
    EXPECT_FLOAT_EQ(set.vertices[0].texCoords[0].x, 0.0f);
    EXPECT_FLOAT_EQ(set.vertices[0].texCoords[0].y, 0.0f);
    EXPECT_FLOAT_EQ(set.vertices[1].texCoords[0].x, 0.5f);
    EXPECT_FLOAT_EQ(set.vertices[1].texCoords[0].y, 0.25f);
    EXPECT_FLOAT_EQ(set.vertices[2].texCoords[0].y, 0.75f);
    // (p1 - p0) x (p2 - p0) of the stored order.
    for (const vertex_c& vertex : set.vertices)
    {
        // With the stored corners (1, 0, 0), (0, 1, 0), (0, 0, 0) the edges are (-1, 1, 0) and
        // (-1, 0, 0), whose cross product is (0, 0, 1). The file order would give -1 in z, so this
        // check fails if the reversal is lost or the normal is computed before it.
        EXPECT_FLOAT_EQ(vertex.normal.z, 1.0f);
        EXPECT_FLOAT_EQ(vertex.normal.x, 0.0f);
    }
    const auto* triangles = static_cast<const triangle_set_c*>(&set);
    ASSERT_EQ(triangles->GetPrimitiveCount(3), 1u);
}

TEST(Reader3ds, WrappedFacesMoveTheirUAcrossTheSeam)
{
    // A face across the seam of a texture has u values near both 0 and 1. Drawn as stored, it
    // would run backwards through almost the whole image. Moving the large values down by one,
    // 0.95 to -0.05 and 0.9 to -0.1, puts all corners within 0.15 of each other, and the repeating
    // texture looks the same there.
    tds_scene_files_c files;
    tds_file_c file;
    tds_object_c object =
        TriangleObject("Seam", {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}});
    // Stored corners c, b, a: u 0.05, 0.95, 0.9.
    object.mesh->uvs = {{0.9f, 0.0f}, {0.95f, 0.0f}, {0.05f, 0.0f}};
    object.mesh->faces[0].flags = 16;
    file.objects.push_back(object);
    // The same triangle again as a control. Flag 8 instead of 16 must leave u alone, so the shift
    // depends on that one bit and not on the values alone. The new name matters too, since
    // geometry is cached by mesh name and a repeated one could bring back the first mesh.
    object.name = "Unwrapped";
    object.mesh->faces[0].flags = 8;
    file.objects.push_back(object);
    std::unique_ptr<scene_c> scene = files.Load(file);

    const std::vector<geom_object_c*> objects = MeshObjects(*scene);
    const std::vector<vertex_c>& wrapped =
        objects.at(0)->GetPrimaryMesh()->GetDefinition().primitiveSets[0]->vertices;
    EXPECT_FLOAT_EQ(wrapped[0].texCoords[0].x, 0.05f);
    EXPECT_FLOAT_EQ(wrapped[1].texCoords[0].x, -0.05f);
    EXPECT_FLOAT_EQ(wrapped[2].texCoords[0].x, -0.1f);
    const std::vector<vertex_c>& plain =
        objects.at(1)->GetPrimaryMesh()->GetDefinition().primitiveSets[0]->vertices;
    EXPECT_FLOAT_EQ(plain[1].texCoords[0].x, 0.95f);
    EXPECT_FLOAT_EQ(plain[2].texCoords[0].x, 0.9f);
}

std::vector<vector3_c> CornerNormals(const scene_c& _scene)
{
    // Copies the normals in stored corner order, three for each face, from the first part of the
    // first mesh object. Callers pass a scene that is a temporary and is destroyed at the end of
    // the call's statement, so the result must not refer to the scene's data.
    std::vector<vector3_c> normals;
    for (const vertex_c& vertex :
         MeshObjects(_scene).at(0)->GetPrimaryMesh()->GetDefinition().primitiveSets[0]->vertices)
        normals.push_back(vertex.normal);
    return normals;
}

TEST(Reader3ds, SmoothingGroupsShareCornerNormals)
{
    tds_scene_files_c files;
    // The two face normals are (0, 0, -1) and (-1, 0, 0). Their sum (-1, 0, -1) has length
    // sqrt(2), so after normalising x and z are both -1 / sqrt(2), which is -sqrt(0.5) or about
    // -0.7071.
    const float half = std::sqrt(0.5f);

    // Same group, smooth material: the shared points get the mean of both faces (-z and -x).
    std::vector<vector3_c> smooth = CornerNormals(*files.Load(FoldFile(4, 4, 3)));
    ASSERT_EQ(smooth.size(), 6u);
    // First face stored as points 2, 1, 0: 2 and 1 are shared.
    EXPECT_NEAR(smooth[0].x, -half, 1e-5f);
    EXPECT_NEAR(smooth[0].z, -half, 1e-5f);
    EXPECT_NEAR(smooth[1].x, -half, 1e-5f);
    EXPECT_NEAR(smooth[2].z, -1.0f, 1e-5f);
    EXPECT_NEAR(smooth[2].x, 0.0f, 1e-5f);
    // Second face stored as 2, 3, 1: 3 is its own.
    EXPECT_NEAR(smooth[4].x, -1.0f, 1e-5f);
    EXPECT_NEAR(smooth[5].z, -half, 1e-5f);

    // The two smoothing groups and the shading value passed to FoldFile. 4 and 8 have no bit in
    // common; 0 and 0 are equal but have no bit set, so equality alone must not join faces; 4 and
    // 4 would join, but shading 1 turns smoothing off for the material.
    struct case_c
    {
        std::uint32_t a, b;
        std::int16_t shading;
    };
    // Other groups, group 0 or flat shading keep the face normals.
    for (const case_c& c : {case_c{4, 8, 3}, case_c{0, 0, 3}, case_c{4, 4, 1}})
    {
        // A renderer of its own: the geometry cache knows a mesh by its name.
        tds_scene_files_c own_files;
        std::vector<vector3_c> normals = CornerNormals(*own_files.Load(FoldFile(c.a, c.b, c.shading)));
        // Corners 0 to 2 belong to the first face, facing -z, and 3 to 5 to the second, facing -x.
        // A shared corner that was averaged by mistake would show about -0.7071 here instead of
        // -1.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(normals[static_cast<std::size_t>(i)].z, -1.0f, 1e-5f) << c.a << " " << c.b;
            EXPECT_NEAR(normals[static_cast<std::size_t>(i) + 3].x, -1.0f, 1e-5f) << c.a << " " << c.b;
        }
    }
}

TEST(Reader3ds, MaterialsTakeTheirValuesAndMaps)
{
    tds_scene_files_c files;
    std::unique_ptr<scene_c> scene = files.Load(ShowcaseFile(), "\\levels\\show.3ds");
    const geom_object_c* hull = MeshObjects(*scene).at(0);

    const material_c& wood = *hull->GetMaterial(0);
    EXPECT_FLOAT_EQ(wood.color.x, 0.6f);
    EXPECT_FLOAT_EQ(wood.color.y, 0.4f);
    EXPECT_FLOAT_EQ(wood.color.z, 0.2f);
    EXPECT_FLOAT_EQ(wood.scalar1, 0.25f);
    EXPECT_FLOAT_EQ(wood.scalar2, 1.0f);
    EXPECT_FLOAT_EQ(wood.color2.x, 1.0f);
    EXPECT_FLOAT_EQ(wood.color2.y, 128.0f / 255.0f);
    // Specularity, then the specular power.
    EXPECT_FLOAT_EQ(wood.scalar3, 0.5f);
    EXPECT_FLOAT_EQ(wood.scalar4, 40.0f);
    EXPECT_FLOAT_EQ(wood.transparency, 0.3f);
    // Flags are compared as a whole and not bit by bit, so a flag that is set without a reason in
    // the file fails the test just as a missing one does.
    EXPECT_EQ(wood.GetFlags(), material_c::default_flags | MATERIAL_SMOOTH | MATERIAL_TWO_SIDED);
    // The bump map's default amount, negated; its file on the bump slot.
    EXPECT_FLOAT_EQ(wood.scalar7, -0.3f);
    ASSERT_NE(wood.GetBumpMap(), nullptr);
    EXPECT_EQ(wood.GetBumpMap()->GetTexture(0.0f)->GetDefinition().GetType(), TEXTURE_BUMP);
    EXPECT_EQ(wood.GetReflectionMap(), nullptr);
    EXPECT_EQ(wood.GetColorMap(1), nullptr);
    // Offset 0.25 and tiling 2 in u: u' = (u - 0.75) / 2 + 0.5; v unchanged.
    const matrix4x3_c* transform = wood.GetColorMap(0)->GetTextureMatrix();
    ASSERT_NE(transform, nullptr);
    // Multiplied out, u' = u / 2 - 0.375 + 0.5 = u / 2 + 0.125, hence the 0.5 on the diagonal and
    // the 0.125 in row 2. Coordinates are row vectors (u, v, 1), so the shift stands in the third
    // row and not in a column.
    EXPECT_NEAR((*transform)[0][0], 0.5f, 1e-6f);
    EXPECT_NEAR((*transform)[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR((*transform)[2][0], 0.125f, 1e-6f);
    EXPECT_NEAR((*transform)[2][1], 0.0f, 1e-6f);
    EXPECT_NEAR((*transform)[2][2], 1.0f, 1e-6f);
    EXPECT_EQ(wood.GetBumpMap()->GetTextureMatrix(), nullptr);

    // Additive transparency marks the material instead of setting the value; a reflection of 60
    // percent; the second texture stands in for the missing first one.
    const material_c& steel = *hull->GetMaterial(1);
    EXPECT_FLOAT_EQ(steel.transparency, 0.0f);
    EXPECT_EQ(steel.GetFlags(), material_c::default_flags | MATERIAL_NOT_OPAQUE);
    EXPECT_FLOAT_EQ(steel.scalar6, 0.6f);
    ASSERT_NE(steel.GetReflectionMap(), nullptr);
    ASSERT_NE(steel.GetColorMap(0), nullptr);
    EXPECT_STREQ(steel.GetColorMap(0)->GetTexture(0.0f)->GetDefinition().GetImagePath().c_str(),
                 MakeFullPath("\\levels\\rock.bmp").c_str());
    EXPECT_EQ(steel.GetColorMap(0)->GetTextureMatrix(), nullptr);
    EXPECT_FLOAT_EQ(steel.scalar7, 0.0f);
}

TEST(Reader3ds, MapChunksFollowTheirSwitches)
{
    tds_scene_files_c files;
    tds_file_c file;
    tds_material_c material;
    material.name = "Glass";
    // A first texture wins over the second; a zero amount drops the file but an automatic
    // reflection keeps its amount without a file.
    material.texture = MapOf("wood.bmp");
    // The amount decides whether the file is used, but the mere presence of a first texture shuts
    // out the second. With amount 0 the wood image is dropped and rock.bmp still does not step in,
    // so the material ends up with no colour map at all. This differs from the showcase's steel,
    // which has no first texture.
    material.texture->amount = 0;
    material.texture2 = MapOf("rock.bmp");
    material.reflection = MapOf("chrome.bmp");
    material.reflection->amount = 20;
    material.reflection->amount_as_a252 = true;
    material.automatic_reflection = true;
    material.bump = MapOf("bumps.bmp");
    material.bump->amount = 0;
    material.bump->rotation = 90.0f;
    file.materials.push_back(material);
    tds_object_c object = TriangleObject("Pane", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The group is spelled "glass" and the material "Glass", so the load succeeds only because
    // material names are matched without regard to case.
    object.mesh->groups = {{"glass", {0}}};
    file.objects.push_back(object);
    std::unique_ptr<scene_c> scene = files.Load(file);

    const material_c& glass = *MeshObjects(*scene).at(0)->GetMaterial(0);
    EXPECT_EQ(glass.GetColorMap(0), nullptr);
    EXPECT_EQ(glass.GetReflectionMap(), nullptr);
    // 20 percent arrives as 0.2 through the alternative amount chunk. The value is kept though no
    // reflection map exists, because the automatic reflection needs no file.
    EXPECT_FLOAT_EQ(glass.scalar6, 0.2f);
    EXPECT_EQ(glass.GetBumpMap(), nullptr);
    // A stated bump amount of 0 has to be told apart from an absent one: the default would give
    // -0.3, as for the showcase's wood. Without a bump map the 90-degree rotation has nothing to
    // turn.
    EXPECT_FLOAT_EQ(glass.scalar7, 0.0f);
    EXPECT_EQ(glass.GetFlags(), material_c::default_flags);
}

TEST(Reader3ds, TextureTransformTurnsAboutTheMiddle)
{
    tds_scene_files_c files;
    still_map_c map(texture_def_c("wood.bmp", true, false), &files.renderer);
    // Zero offset, tiling 1 and no angle describe the identity, for which no matrix is stored.
    // Code that reads the matrix of a map must therefore be ready for null.
    SetMapTransform3ds(map, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(map.GetTextureMatrix(), nullptr);

    // A quarter turn keeps the middle of the texture where it is.
    SetMapTransform3ds(map, 0.0f, 0.0f, 1.0f, 1.0f, kPi / 2.0f);
    const matrix4x3_c& m = *map.GetTextureMatrix();
    // The row vector (0.5, 0.5, 1) times the matrix, written out. A turn about the origin would
    // carry the middle of the texture elsewhere, so the matrix needs a shift that brings it back
    // to (0.5, 0.5).
    const float u = 0.5f * m[0][0] + 0.5f * m[1][0] + m[2][0];
    const float v = 0.5f * m[0][1] + 0.5f * m[1][1] + m[2][1];
    EXPECT_NEAR(u, 0.5f, 1e-6f);
    EXPECT_NEAR(v, 0.5f, 1e-6f);
    // Only the size of the term is checked, so the test accepts a quarter turn in either
    // direction.
    EXPECT_NEAR(std::fabs(m[0][1]), 1.0f, 1e-6f);
    EXPECT_NEAR(m[0][0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m[3][0], 0.0f);
}

TEST(Reader3ds, LightsAndCamerasAreAimedAndSwapped)
{
    tds_scene_files_c files;
    std::unique_ptr<scene_c> scene = files.Load(ShowcaseFile(), "\\levels\\show.3ds");

    const light_c* spot = scene->GetLights().GetHead();
    EXPECT_STREQ(spot->GetName().c_str(), "Spot");
    EXPECT_EQ(spot->GetFlags() & LIGHT_TYPES, LIGHT_SPOT);
    EXPECT_FLOAT_EQ(spot->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(spot->GetPosition().y, 3.0f);
    EXPECT_FLOAT_EQ(spot->GetPosition().z, 2.0f);
    // Angles are given in degrees in the file and held in radians in the engine: 0.7853982 is 45
    // degrees and 0.2617994 is 15 degrees.
    EXPECT_NEAR(spot->GetConeAngle(), 0.7853982f, 1e-6f);
    EXPECT_NEAR(spot->GetEdgeAngle(), 0.2617994f, 1e-6f);
    EXPECT_FLOAT_EQ(spot->GetIntensity(), 0.75f);
    EXPECT_FLOAT_EQ(spot->GetColor().y, 0.5f);
    // Aimed straight down (engine y), banked by minus the roll.
    EXPECT_NEAR(spot->GetRotation().y, kPi / 2.0f, 1e-5f);
    EXPECT_NEAR(spot->GetRotation().z, -10.0f * kPi / 180.0f, 1e-6f);

    const light_c* lamp = node_list_c<light_c>::Next(spot);
    EXPECT_EQ(lamp->GetFlags() & LIGHT_TYPES, LIGHT_POINT);
    EXPECT_FLOAT_EQ(lamp->GetIntensity(), 0.0f);
    EXPECT_FLOAT_EQ(lamp->GetColor().x, 1.0f);

    // The zoom is one over the tangent of half the field of view, so a field of 50 degrees gives 1
    // / tan(25 degrees), about 2.1445. A wider field means a smaller zoom.
    const camera_c* eye = scene->GetCameras().GetHead();
    EXPECT_FLOAT_EQ(eye->GetPosition().y, 5.0f);
    EXPECT_FLOAT_EQ(eye->GetPosition().z, -10.0f);
    // Lens 48: 50 degrees.
    EXPECT_NEAR(eye->GetZoom(), 1.0f / std::tan(25.0f * kPi / 180.0f), 1e-5f);
    // Looking along engine +z, banked 15 degrees.
    const vector3_c& turn = static_cast<const entity_c*>(eye)->GetRotation();
    EXPECT_NEAR(turn.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turn.y, 0.0f, 1e-6f);
    EXPECT_NEAR(turn.z, -15.0f * kPi / 180.0f, 1e-6f);
}

TEST(Reader3ds, SceneColoursAndColourChunkRules)
{
    tds_scene_files_c files;
    tds_file_c file;
    file.ambient = tds_color_c{0x0013, {0.1f, 0.2f, 0.3f}};
    file.background = tds_color_c{0x0011, {1.0f, 0.0f, 0.0f}};
    std::unique_ptr<scene_c> scene = files.Load(file);
    EXPECT_FLOAT_EQ(scene->GetAmbientColor().z, 0.3f);
    // Without the switch the background stays the scene's own.
    EXPECT_FLOAT_EQ(scene->GetBackgroundColor().x, 0.0f);

    // Nothing but the switch changes between the two loads, so the red background seen now was
    // present in the first file as well and was left unused.
    file.use_background = true;
    scene = files.Load(file);
    EXPECT_FLOAT_EQ(scene->GetBackgroundColor().x, 1.0f);

    // A linear colour is replaced by a later one, the first plain one ends the chunk, and an
    // empty chunk is black.
    auto colour_of = [&](const std::vector<tds_color_c>& _parts)
    {
        // Assembled by hand because the ambient field of tds_file_c takes a single colour, while
        // these cases need none or several in one chunk. The lambda returns the colour by value,
        // which matters since the scene it comes from is destroyed on return.
        tds_builder_c builder;
        builder.BeginChunk(0x4D4D);
        builder.BeginChunk(0x3D3D);
        builder.BeginChunk(0x2100);
        for (const tds_color_c& part : _parts)
            WriteTdsColorValue(builder, part);
        builder.EndChunk();
        builder.EndChunk();
        builder.EndChunk();
        return files.Load(builder.GetBytes())->GetAmbientColor();
    };
    const vector3_c red{1.0f, 0.0f, 0.0f};
    const vector3_c green{0.0f, 1.0f, 0.0f};
    // 0x0012 and 0x0013 are the linear kinds, 0x0010 and 0x0011 the plain ones. Linear red then
    // linear green gives green. Plain red then plain green stays red, as reading stopped at the
    // first. In the third case plain red replaces the linear green and ends the chunk, so the
    // green after it is not reached.
    EXPECT_FLOAT_EQ(colour_of({{0x0012, red}, {0x0013, green}}).y, 1.0f);
    EXPECT_FLOAT_EQ(colour_of({{0x0011, red}, {0x0010, green}}).x, 1.0f);
    EXPECT_FLOAT_EQ(colour_of({{0x0013, green}, {0x0010, red}, {0x0012, green}}).x, 1.0f);
    EXPECT_FLOAT_EQ(colour_of({}).x, 0.0f);
}

TEST(Reader3ds, NamedObjectsTakeTheirFirstKindOnly)
{
    tds_scene_files_c files;
    const tds_object_c first = TriangleObject("Twice", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const tds_object_c second = TriangleObject("", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
    // A mesh without faces makes no item; the light after it is not read either.
    tds_object_c empty;
    empty.name = "Empty";
    empty.mesh.emplace();
    empty.mesh->points = {{0, 0, 0}};
    // Twelve zero bytes are a complete light position, so this chunk would load as a light if it
    // were read. The count of zero lights at the end thus shows that a mesh counts as the object's
    // kind even when it produces no item.
    empty.after.push_back({0x4600, std::vector<std::uint8_t>(12, 0)});

    // Written chunk by chunk, since a tds_object_c holds at most one mesh and this object needs
    // two, followed by a camera. The unknown chunk in front of the first mesh must be skipped
    // without being taken for the object's kind.
    tds_builder_c builder;
    builder.BeginChunk(0x4D4D);
    builder.BeginChunk(0x3D3D);
    builder.BeginChunk(0x4000);
    builder.WriteString("Twice");
    WriteTdsRaw(builder, {0x7F7F, {1, 2}});
    WriteTdsMesh(builder, *first.mesh);
    WriteTdsMesh(builder, *second.mesh);
    WriteTdsCamera(builder, tds_camera_c{});
    builder.EndChunk();
    WriteTdsObject(builder, empty);
    // Unknown chunks and keyframer data are passed over.
    WriteTdsRaw(builder, {0x7F7F, {}});
    builder.EndChunk();
    WriteTdsRaw(builder, {0xB000, {1, 2, 3, 4}});
    builder.EndChunk();

    std::unique_ptr<scene_c> scene = files.Load(builder.GetBytes());
    const std::vector<geom_object_c*> objects = MeshObjects(*scene);
    ASSERT_EQ(objects.size(), 1u);
    const std::vector<vertex_c>& vertices =
        objects[0]->GetPrimaryMesh()->GetDefinition().primitiveSets[0]->vertices;
    // The first stored corner is the last point of the file's face: (0, 1, 0) in the first mesh
    // and (0, 2, 0) in the second. A y of 1 tells which of the two was loaded.
    EXPECT_FLOAT_EQ(vertices[0].position.y, 1.0f);
    EXPECT_EQ(scene->GetCameras().GetCount(), 0u);
    EXPECT_EQ(scene->GetLights().GetCount(), 0u);
}

TEST(Reader3ds, FileWithoutMainChunkAddsNothing)
{
    tds_scene_files_c files;
    // The editor id comes first and the main chunk second. Is3dsFile refuses such a file, but
    // Load3dsFile walks the top level until it meets a main chunk, so it accepts it.
    files.Add("other.3ds", {0x3D, 0x3D, 6, 0, 0, 0, 0x4D, 0x4D, 6, 0, 0, 0});
    ifs_file_c file("other.3ds");
    // The reader takes the first main chunk wherever it stands.
    {
        reader_3ds_c reader(file);
        scene_c scene("other", &files.renderer);
        EXPECT_NO_THROW(Load3dsFile(reader, scene, &files.renderer));
    }
    files.Add("none.3ds", {0x3D, 0x3D, 6, 0, 0, 0});
    ifs_file_c none("none.3ds");
    reader_3ds_c reader(none);
    scene_c scene("none", &files.renderer);
    Load3dsFile(reader, scene, &files.renderer);
    // With no main chunk the load simply returns, without an exception. Not even the default
    // surface is made, as no mesh asked for one.
    EXPECT_EQ(scene.GetItems().GetCount(), 0u);
    EXPECT_TRUE(reader.GetSurfaces().IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Malformed files

struct malformed_case_c
{
    // Printed when a case fails, to tell which entry of the table it was. It takes no part in the
    // comparison.
    const char* what;
    std::vector<std::uint8_t> bytes;
    // Must equal the text of the exception exactly, so rewording an error in the reader means
    // changing it here too.
    const char* message;
};

std::vector<malformed_case_c> MalformedCases()
{
    std::vector<malformed_case_c> cases;
    auto add = [&](const char* _what, const tds_file_c& _file, const char* _message) {
        cases.push_back({_what, BuildTds(_file), _message});
    };
    auto add_bytes = [&](const char* _what, const std::vector<std::uint8_t>& _bytes, const char* _message) {
        cases.push_back({_what, _bytes, _message});
    };
    // A file whose editor holds one chunk given by its id and body.
    auto editor_chunk = [](std::uint16_t _id, const std::vector<std::uint8_t>& _body)
    {
        tds_file_c file;
        file.editor_extra.push_back({_id, _body});
        return file;
    };
    // A named object "O" whose object chunk has the given id and body.
    auto object_chunk = [](std::uint16_t _id, const std::vector<std::uint8_t>& _body)
    {
        tds_file_c file;
        tds_object_c object;
        object.name = "O";
        object.after.push_back({_id, _body});
        file.objects.push_back(object);
        return file;
    };
    // The body is given as raw sub-chunks, so a count can disagree with the data behind it.
    // WriteTdsMesh takes its counts from the arrays and could not produce that.
    auto mesh_chunk = [](const std::vector<std::uint8_t>& _body)
    {
        tds_file_c file;
        tds_object_c object;
        object.name = "O";
        object.after.push_back({0x4100, _body});
        file.objects.push_back(object);
        return file;
    };

    tds_file_c version;
    version.version = 2;
    add("file version 2", version, "Invalid file version!");
    tds_file_c mesh_version;
    mesh_version.mesh_version = 2;
    add("mesh version 2", mesh_version, "Invalid file version!");
    add(
        "empty version chunk",
        []
        {
            // The regular version chunk is removed, so the one added here is the only one. Its
            // single byte is too short for the version number, and the reader must fail on the
            // missing bytes and not treat the 3 as a valid version.
            tds_file_c file;
            file.version.reset();
            file.main_extra.push_back({0x0002, {3}});
            return file;
        }(),
        "Unexpected end of file!");

    std::vector<std::uint8_t> main_too_long = BuildTds(tds_file_c{});
    // Byte 2 is the low byte of the main chunk's length, so the chunk now claims one byte more
    // than the file has.
    main_too_long[2] += 1;
    add_bytes("main chunk longer than the file", main_too_long, "Unexpected end of file!");
    std::vector<std::uint8_t> editor_short = BuildTds(tds_file_c{});
    // Bytes 0 to 5 are the main header and 6 and 7 the id of the first chunk inside it, so its
    // length starts at byte 8. A length of 5 cannot even cover the 6 bytes of the header.
    editor_short[8] = 5;
    add_bytes("editor chunk shorter than its header", editor_short, "Unexpected end of file!");
    std::vector<std::uint8_t> huge = BuildTds(tds_file_c{});
    // The length becomes 0xFFFFFFFF. Added to a position in 32 bits it would wrap round to a small
    // number and look acceptable, so it has to be compared with the bytes that remain.
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    add_bytes("editor chunk of 4 GiB", huge, "Unexpected end of file!");

    // In the entries from here to the shading one, the chunk lengths fit inside each other, so the
    // walk itself finds nothing wrong. The failure has to come from reading a value or a string
    // that runs past the end of its own chunk.
    add("object name without its NUL", editor_chunk(0x4000, {'A', 'B'}), "Unexpected end of file!");
    add("material name without its NUL", editor_chunk(0xAFFF, {0x00, 0xA0, 8, 0, 0, 0, 'A', 'B'}),
        "Unexpected end of file!");
    add("colour cut short", editor_chunk(0x2100, {0x10, 0, 10, 0, 0, 0, 0, 0, 0, 0}),
        "Unexpected end of file!");
    add("colour bytes cut short", editor_chunk(0x1200, {0x11, 0, 8, 0, 0, 0, 1, 2}),
        "Unexpected end of file!");
    // Chunk 0xA050 of 13 bytes holds chunk 0x0030 of 7, which leaves one byte for an integer that
    // needs two.
    add("percentage cut short", editor_chunk(0xAFFF, {0x00, 0xA0, 8, 0,    0, 0, 'M', 0, 0x50, 0xA0, 13,
                                                      0,    0,    0, 0x30, 0, 7, 0,   0, 0,    1}),
        "Unexpected end of file!");
    add("map file name without its NUL",
        editor_chunk(0xAFFF, {0x00, 0xA2, 14, 0, 0, 0, 0x00, 0xA3, 8, 0, 0, 0, 'x', 'y'}),
        "Unexpected end of file!");
    add("map scale cut short", editor_chunk(0xAFFF, {0x30, 0xA2, 14, 0, 0, 0, 0x54, 0xA3, 8, 0, 0, 0, 0, 0}),
        "Unexpected end of file!");
    add("shading cut short", editor_chunk(0xAFFF, {0x00, 0xA1, 7, 0, 0, 0, 2}), "Unexpected end of file!");

    // A count of 2 calls for 2 x 12 bytes of coordinates, but only 12 follow. The faces entry has
    // 8 of 16 bytes and the texture coordinates entry 4 of 8. A count must be checked against the
    // chunk before anything is read by it.
    add("points count past the end",
        mesh_chunk({0x10, 0x41, 20, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        "Unexpected end of file!");
    add("points without a count", mesh_chunk({0x10, 0x41, 7, 0, 0, 0, 2}), "Unexpected end of file!");
    add("faces count past the end", mesh_chunk({0x20, 0x41, 16, 0, 0, 0, 2, 0, 0, 0, 1, 0, 2, 0, 0, 0}),
        "Unexpected end of file!");
    add("texture coordinates past the end", mesh_chunk({0x40, 0x41, 12, 0, 0, 0, 1, 0, 0, 0, 0, 0}),
        "Unexpected end of file!");

    // A complete file with the material Paint and one triangle, whose face chunk ends with the
    // given sub-chunks. _point is the third corner's index: the mesh has points 0 to 2, so the
    // default 2 is valid and 3 is the first index out of range.
    auto triangle_with = [](const std::vector<tds_raw_chunk_c>& _face_chunks, std::uint16_t _point = 2)
    {
        tds_builder_c builder;
        builder.BeginChunk(0x4D4D);
        builder.BeginChunk(0x3D3D);
        WriteTdsMaterial(builder, MaterialOf("Paint"));
        builder.BeginChunk(0x4000);
        builder.WriteString("O");
        builder.BeginChunk(0x4100);
        builder.BeginChunk(0x4110);
        builder.WriteU16(3);
        // Gives the points (0, 1, 2), (3, 0, 1) and (2, 3, 0), which do not lie on one line, so
        // the triangle has an area and a proper normal.
        for (int i = 0; i < 9; ++i)
            builder.WriteF32(static_cast<float>(i % 4));
        builder.EndChunk();
        builder.BeginChunk(0x4120);
        builder.WriteU16(1);
        for (std::uint16_t value : {std::uint16_t(0), std::uint16_t(1), _point, std::uint16_t(7)})
            builder.WriteU16(value);
        // The sub-chunks are written before the face chunk is closed and so lie inside it, behind
        // the face data. Material groups and smoothing groups are looked for there.
        for (const tds_raw_chunk_c& chunk : _face_chunks)
            WriteTdsRaw(builder, chunk);
        builder.EndChunk();
        builder.EndChunk();
        builder.EndChunk();
        builder.EndChunk();
        builder.EndChunk();
        return builder.GetBytes();
    };
    add_bytes("point index out of range", triangle_with({}, 3), "Point does not exist!");
    // A group is a name with its NUL, a 16-bit count and that many face indices. This one lists
    // face 1, while the only face is number 0.
    add_bytes("face index out of range", triangle_with({{0x4130, {'P', 'a', 'i', 'n', 't', 0, 1, 0, 1, 0}}}),
              "Face does not exist!");
    add_bytes("group count past the end", triangle_with({{0x4130, {'P', 'a', 'i', 'n', 't', 0, 2, 0, 0, 0}}}),
              "Unexpected end of file!");
    add_bytes("group without a count", triangle_with({{0x4130, {'P', 'a', 'i', 'n', 't', 0, 1}}}),
              "Unexpected end of file!");
    add_bytes("group name without its NUL", triangle_with({{0x4130, {'P', 'a', 'i', 'n', 't'}}}),
              "Unexpected end of file!");
    add_bytes("unknown material", triangle_with({{0x4130, {'W', 'o', 'o', 'd', 0, 1, 0, 0, 0}}}),
              "Material does not exist!");
    add_bytes("smoothing groups cut short", triangle_with({{0x4150, {1, 0, 0}}}), "Unexpected end of file!");
    add_bytes(
        "face sub-chunk longer than the faces",
        [&]
        {
            std::vector<std::uint8_t> bytes = triangle_with({{0x4150, {1, 0, 0, 0}}});
            // The smoothing chunk is the last thing in the file, 6 + 4 = 10 bytes, so the low byte
            // of its length stands 8 bytes before the end. Raising it to 11 makes it reach past
            // the face chunk and past all the chunks around it, which end at the same byte.
            bytes[bytes.size() - 8] += 1;
            return bytes;
        }(),
        "Unexpected end of file!");

    add("light without a position", object_chunk(0x4600, {0, 0, 0, 0, 0, 0, 0, 0}),
        "Unexpected end of file!");
    add("spot cut short",
        object_chunk(0x4600,
                     []
                     {
                         // Twelve zero bytes form a valid position, so reading gets as far as the
                         // spot chunk. Its 16 bytes cover the target and one angle, and the second
                         // angle is missing.
                         std::vector<std::uint8_t> body(12, 0);
                         body.insert(body.end(), {0x10, 0x46, 22, 0, 0, 0});
                         body.resize(body.size() + 16, 0);
                         return body;
                     }()),
        "Unexpected end of file!");
    add("light intensity cut short",
        object_chunk(0x4600,
                     []
                     {
                         std::vector<std::uint8_t> body(12, 0);
                         body.insert(body.end(), {0x5B, 0x46, 8, 0, 0, 0, 0, 0});
                         return body;
                     }()),
        "Unexpected end of file!");
    add("camera of 31 bytes", object_chunk(0x4700, std::vector<std::uint8_t>(31, 0)),
        "Unexpected end of file!");
    return cases;
}

TEST(Reader3ds, MalformedFilesFailWithClearMessages)
{
    for (const malformed_case_c& c : MalformedCases())
    {
        tds_scene_files_c files;
        files.Add("bad.3ds", c.bytes);
        try
        {
            // The caller owns the scene LoadScene returns, so it is deleted in case the load
            // succeeds against expectation. Only file_error_c is caught; an exception of another
            // type leaves the loop and fails the test.
            delete LoadScene("bad.3ds", &files.renderer);
            ADD_FAILURE() << c.what << ": loaded";
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), c.message) << c.what;
            // The error carries the full path of the file, although it was opened by a relative
            // name.
            EXPECT_STREQ(error.GetFileName().c_str(), MakeFullPath("bad.3ds").c_str()) << c.what;
        }
    }
}

TEST(Reader3ds, MaterialsMustPrecedeTheirMeshes)
{
    // Material names in a mesh's groups are looked up while the mesh is read, so a material
    // further down the file is not known yet. The data are those of the showcase, which loads in
    // its usual order; only the order differs here.
    tds_scene_files_c files;
    tds_file_c file = ShowcaseFile();
    // The objects first, then the materials.
    tds_builder_c builder;
    builder.BeginChunk(0x4D4D);
    builder.BeginChunk(0x3D3D);
    for (const tds_object_c& object : file.objects)
        WriteTdsObject(builder, object);
    for (const tds_material_c& material : file.materials)
        WriteTdsMaterial(builder, material);
    builder.EndChunk();
    builder.EndChunk();
    files.Add("late.3ds", builder.GetBytes());
    ExpectFileError([&] { delete LoadScene("late.3ds", &files.renderer); }, "Material does not exist!");
}

// Every cut and every changed byte of a whole file either loads or fails with file_error_c.
TEST(Reader3ds, DamagedFilesNeverReadOutOfBounds)
{
    tds_scene_files_c files;
    const std::vector<std::uint8_t> bytes = BuildTds(ShowcaseFile());
    auto try_load = [&](const std::vector<std::uint8_t>& _bytes)
    {
        files.Add("\\levels\\damaged.3ds", _bytes);
        try
        {
            delete LoadScene("\\levels\\damaged.3ds", &files.renderer);
            return true;
        }
        catch (const file_error_c&)
        {
            // Other exceptions are let through on purpose of the check: std::bad_alloc or
            // std::out_of_range from a damaged length or index would fail the test.
            return false;
        }
    };
    std::size_t cuts = 0;
    std::size_t cuts_loaded = 0;
    // Cuts are tried at every third size, starting with the empty file and stopping short of the
    // full one, which would load.
    for (std::size_t size = 0; size < bytes.size(); size += 3)
    {
        ++cuts;
        cuts_loaded += try_load(
            std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    std::size_t damaged_loaded = 0;
    // A fixed start value makes the damage the same on every run, so a failing round can be
    // repeated.
    std::uint32_t state = 12345;
    for (int round = 0; round < 400; ++round)
    {
        std::vector<std::uint8_t> damaged = bytes;
        for (int flip = 0; flip < 3; ++flip)
        {
            // A linear congruential generator on unsigned 32-bit values, where overflow wraps and
            // is well defined. The low bits of such a generator repeat quickly, so the position is
            // taken from bit 8 upwards and the new byte from the top 8 bits. The new byte may
            // happen to equal the old one.
            state = state * 1103515245u + 12345u;
            damaged[(state >> 8) % damaged.size()] = static_cast<std::uint8_t>(state >> 24);
        }
        damaged_loaded += try_load(damaged);
    }
    // The main chunk's length reaches past every cut, so no cut file loads.
    EXPECT_EQ(cuts_loaded, 0u) << "of " << cuts << " cuts";
    // A changed byte inside a value keeps the file readable; one in a chunk header does not.
    EXPECT_GT(damaged_loaded, 0u);
    // Together the two bounds show that the rounds reached both outcomes. If all of them loaded or
    // all failed, the damage would exercise only one side of the reader.
    EXPECT_LT(damaged_loaded, 400u);
}
} // namespace
