/*
 * Checks the ASCII export reader by feeding it small texts and comparing the scene it builds with
 * values worked out by hand. Most tests go through ase_library_c, which stores the text and a few
 * bitmaps as files in memory and loads the text by name with the engine's scene loader;
 * FirstObject and Part then reach the triangles. One test drives ase_reader_c directly to see its
 * material list, one reads exports as items of a larger stream, and the last compares counts with
 * an external importer. The texts come from the shared header, one full sample and QuadObject, and
 * several tests alter them by exact substring, so their spacing matters.
 */
#include "importers/ase_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/byte_reader.h"
#include "base/file.h"
#include "engine/aggregate.h"
#include "engine/camera.h"
#include "engine/engine_object.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_map.h"
#include "tools/testing/recording_renderer.h"

namespace
{
// Detection needs the tab before 200, so every text meant to load starts with this header.
const char header[] = "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"AsciiExport Version  2,00\"\n";

// A material list whose first entry has two sub-materials, and a quad of three triangles whose
// material ids are 0, 1 and 7.
const char materials_and_mesh[] = R"(
*SCENE {
	*SCENE_FILENAME "level.max"
	*SCENE_AMBIENT_STATIC 0.1000	0.2000	0.3000
	*SCENE_BACKGROUND_STATIC 0.5000	0.6000	0.7000
	*SCENE_ENVMAP {
		*MAP_NAME "Sky"
		*MAP_CLASS "Bitmap"
		*MAP_AMOUNT 1.0000
		*BITMAP "C:\maps\sky.bmp"
		*BITMAP_FILTER None
	}
}
*MATERIAL_LIST {
	*MATERIAL_COUNT 2
	*MATERIAL 0 {
		*MATERIAL_NAME "Multi"
		*MATERIAL_CLASS "Multi/Sub-Object"
		*MATERIAL_DIFFUSE 0.2000	0.4000	0.6000
		*MATERIAL_SPECULAR 0.9000	0.9000	0.9000
		*MATERIAL_SHINE 0.2500
		*MATERIAL_SHINESTRENGTH 0.5000
		*MATERIAL_TRANSPARENCY 0.2500
		*MATERIAL_XP_TYPE Filter
		*MATERIAL_SELFILLUM 0.1000
		*MATERIAL_TWOSIDED
		*MAP_DIFFUSE {
			*MAP_NAME "Wood"
			*MAP_CLASS "Bitmap"
			*MAP_AMOUNT 1.0000
			*BITMAP "D:\textures\wood.bmp"
			*UVW_U_OFFSET 0.2500
			*UVW_V_OFFSET 0.0000
			*UVW_U_TILING 2.0000
			*UVW_V_TILING 1.0000
			*UVW_ANGLE 0.0000
			*BITMAP_FILTER Pyramidal
		}
		*MAP_BUMP {
			*MAP_CLASS "Bitmap"
			*MAP_AMOUNT 0.4000
			*BITMAP "bumps.bmp"
		}
		*NUMSUBMTLS 2
		*SUBMATERIAL 0 {
			*MATERIAL_NAME "Red"
			*MATERIAL_DIFFUSE 1.0000	0.0000	0.0000
			*MATERIAL_SHADING Constant
		}
		*SUBMATERIAL 1 {
			*MATERIAL_NAME "Blue"
			*MATERIAL_DIFFUSE 0.0000	0.0000	1.0000
			*MATERIAL_XP_TYPE Additive
			*MATERIAL_TRANSPARENCY 0.5000
		}
	}
	*MATERIAL 5 {
		*MATERIAL_NAME "Skipped"
	}
}
*GEOMOBJECT {
	*NODE_NAME "Quad"
	*NODE_TM {
		*NODE_NAME "Quad"
		*TM_ROW0 1.0000	0.0000	0.0000
		*TM_ROW1 0.0000	1.0000	0.0000
		*TM_ROW2 0.0000	0.0000	1.0000
		*TM_ROW3 5.0000	6.0000	7.0000
		*TM_POS 5.0000	6.0000	7.0000
	}
	*MESH {
		*TIMEVALUE 0
		*MESH_NUMVERTEX 4
		*MESH_NUMFACES 3
		*MESH_VERTEX_LIST {
			*MESH_VERTEX    0	0.0000	1.0000	2.0000
			*MESH_VERTEX    1	1.0000	0.0000	0.0000
			*MESH_VERTEX    2	1.0000	1.0000	0.0000
			*MESH_VERTEX    3	0.0000	1.0000	0.0000
		}
		*MESH_FACE_LIST {
			*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    0	 *MESH_SMOOTHING 1 	*MESH_MTLID 0
			*MESH_FACE    1:    A:    0 B:    2 C:    3 AB:    1 BC:    1 CA:    0	 *MESH_SMOOTHING 1 	*MESH_MTLID 1
			*MESH_FACE    2:    A:    1 B:    2 C:    3 AB:    1 BC:    1 CA:    0	 *MESH_SMOOTHING 	*MESH_MTLID 7
		}
		*MESH_NUMTVERTEX 2
		*MESH_TVERTLIST {
			*MESH_TVERT 0	0.2500	0.2500	0.0000
			*MESH_TVERT 1	1.0000	0.0000	0.0000
		}
		*MESH_NUMTVFACES 3
		*MESH_TFACELIST {
			*MESH_TFACE 0	0	1	0
			*MESH_TFACE 1	1	1	9
		}
	}
	*PROP_CASTSHADOW 1
	*MATERIAL_REF 0
}
)";

// The files and the renderer behind one test. Declare it before the scenes it loads: locals are
// destroyed in reverse order, so the scenes, which were given a pointer to the renderer, then go
// first.
struct ase_library_c
{
    ase_library_c()
    {
        // The bitmaps sit beside the export under their bare names, while the sample text gives
        // other directories, such as "D:\textures\wood.bmp" for levels\wood.bmp.
        files.Add("levels\\sky.bmp", PatternImage(4, 4, FORMAT_BGR));
        files.Add("levels\\wood.bmp", PatternImage(4, 4, FORMAT_BGR, 3));
        files.Add("levels\\bumps.bmp", PatternImage(4, 4, FORMAT_GREY));
        renderer.SetResolution(640, 480);
    }

    // Stores the text under the name and then loads that name, so the loader sees an ordinary
    // file. Loops below call it again with one name and new text, and count on the newest text
    // being the one read. The caller owns the scene.
    std::unique_ptr<scene_c> Load(const std::string& _text, const char* _name = "levels\\export.ase")
    {
        files.AddBytes(_name, Bytes(_text));
        return std::unique_ptr<scene_c>(LoadScene(_name, &renderer));
    }

    image_files_c files;
    recording_renderer_c renderer;
};

// Null when the first item is not a geometry object, so callers assert on the result before using
// it.
geom_object_c* FirstObject(const scene_c& _scene)
{
    return dynamic_cast<geom_object_c*>(_scene.GetItems().GetHead());
}

// The triangles of one part of the object's primary mesh. An index past the last part throws from
// at(), and the set there has to be a triangle set. The reference points into the mesh, so it is
// good only while the scene lives.
const triangle_set_c& Part(const geom_object_c& _object, std::uint32_t _index)
{
    const geometry_def_c& definition = _object.GetPrimaryMesh()->GetDefinition();
    return *dynamic_cast<const triangle_set_c*>(definition.primitiveSets.at(_index).Get());
}

// Compares each component within an absolute 1e-5, enough for the decimal fractions in the texts
// after they become floats; _what names the vector in a failure.
void ExpectVector(const vector3_c& _actual, const vector3_c& _expected, const char* _what)
{
    EXPECT_NEAR(_actual.x, _expected.x, 1e-5f) << _what;
    EXPECT_NEAR(_actual.y, _expected.y, 1e-5f) << _what;
    EXPECT_NEAR(_actual.z, _expected.z, 1e-5f) << _what;
}

TEST(AseDetection, NeedsTheTabAndTheWholeSignature)
{
    // The second case ends right after 200, so the line end is no part of the signature. The
    // fourth is one digit short and the last has no bytes at all: both must give false without
    // reading past the end.
    struct
    {
        const char* text;
        bool expected;
    } cases[] = {
        {"*3DSMAX_ASCIIEXPORT\t200\n", true},
        {"*3DSMAX_ASCIIEXPORT\t200", true},
        {"*3DSMAX_ASCIIEXPORT 200\n", false},
        {"*3DSMAX_ASCIIEXPORT\t20", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        const std::string text = c.text;
        input_stream_c input(Bytes(text), "x.ase");
        EXPECT_EQ(IsAseFile(*input.file), c.expected) << c.text;
    }
}

TEST(AseReader, SceneColoursAndEnvironmentMap)
{
    ase_library_c library;
    auto scene = library.Load(std::string(header) + materials_and_mesh);
    // The scene is named after the file, levels\export.ase without directory and extension, and
    // not after the "level.max" in the text.
    EXPECT_STREQ(scene->GetName().c_str(), "export");
    ExpectVector(scene->GetAmbientColor(), {0.1f, 0.2f, 0.3f}, "ambient");
    ExpectVector(scene->GetBackgroundColor(), {0.5f, 0.6f, 0.7f}, "background");
    ASSERT_NE(scene->GetReflectionMap(), nullptr);
    // "BITMAP_FILTER None" in the environment map's block turns filtering off; the diffuse map of
    // the sample, with "Pyramidal", keeps it on.
    EXPECT_FALSE(scene->GetReflectionMap()->GetFiltering());
}

TEST(AseReader, MeshAxesWindingTextureCoordinatesAndParts)
{
    ase_library_c library;
    auto scene = library.Load(std::string(header) + materials_and_mesh);
    ASSERT_EQ(scene->GetItems().GetCount(), 1u);
    geom_object_c* object = FirstObject(*scene);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName().c_str(), "Quad");

    // Parts: the base material (id 7 is past the two sub-materials), then Red, then Blue.
    ASSERT_EQ(object->GetPrimaryMesh()->GetPartCount(), 3u);
    // Part n uses material n. Material ids count sub-materials from 0 while part 0 is the base
    // material, so id 0 gives part 1 (Red) and id 1 gives part 2 (Blue).
    const char* names[] = {"Multi", "Red", "Blue"};
    for (std::uint32_t part = 0; part < 3; ++part)
    {
        EXPECT_STREQ(object->GetPrimaryMesh()->GetMaterial(part)->GetName().c_str(), names[part]);
        // One entry of indices stands for a whole triangle, so a part with a single face has one
        // entry but three vertices.
        EXPECT_EQ(Part(*object, part).indices.size(), 1u);
        EXPECT_EQ(Part(*object, part).vertices.size(), 3u);
    }
    // Only the referenced material and its two sub-materials reach the object; the list entry
    // numbered 5 does not.
    EXPECT_EQ(object->GetMaterials().GetCount(), 3u);

    // Face 0 (A 0, B 1, C 2) is stored C, B, A; vertex 0 (0, 1, 2) is (0, 2, 1) in the engine.
    const triangle_set_c& red = Part(*object, 1);
    // File y and z change places, so vertex 2 at (1, 1, 0) becomes (1, 0, 1). The node's position
    // (5, 6, 7) is not added to the mesh's vertices.
    ExpectVector(red.vertices[0].position, {1, 0, 1}, "corner C");
    ExpectVector(red.vertices[1].position, {1, 0, 0}, "corner B");
    ExpectVector(red.vertices[2].position, {0, 2, 1}, "corner A");
    // Texture face 0 (0, 1, 0) reversed; the texture vertex (0.25, 0.25) reads as (0.25, 0.75).
    EXPECT_FLOAT_EQ(red.vertices[0].texCoords[0].x, 0.25f);
    EXPECT_FLOAT_EQ(red.vertices[0].texCoords[0].y, 0.75f);
    // Texture vertex 1 is (1, 0) in the file; v is turned over as 1 - v, which gives (1, 1).
    EXPECT_FLOAT_EQ(red.vertices[1].texCoords[0].x, 1.0f);
    EXPECT_FLOAT_EQ(red.vertices[1].texCoords[0].y, 1.0f);
    // Texture face 1 names a texture vertex that does not exist and is passed over.
    const triangle_set_c& blue = Part(*object, 2);
    // The face keeps texture vertex 0 at its corners, whose v is 1 - 0.25 = 0.75. Had the two good
    // indices of (1, 1, 9) been taken before the bad one was noticed, corner 2 would hold texture
    // vertex 1 and read 1.0.
    EXPECT_FLOAT_EQ(blue.vertices[0].texCoords[0].y, 0.75f);
    EXPECT_FLOAT_EQ(blue.vertices[2].texCoords[0].y, 0.75f);

    // The format follows what the mesh really has: the sample lists texture vertices but no vertex
    // colours, hence one texture set and no colour.
    const vertex_format_c& format = object->GetPrimaryMesh()->GetDefinition().format;
    EXPECT_TRUE(format.hasPosition && format.hasNormal);
    EXPECT_FALSE(format.hasColor);
    EXPECT_EQ(format.texCoordSetCount, 1u);
}

TEST(AseReader, MaterialValuesAndMaps)
{
    ase_library_c library;
    auto scene = library.Load(std::string(header) + materials_and_mesh);
    geom_object_c* object = FirstObject(*scene);
    ASSERT_NE(object, nullptr);
    const material_c& multi = *object->GetMaterial(0);
    ExpectVector(multi.color, {0.2f, 0.4f, 0.6f}, "diffuse");
    ExpectVector(multi.color2, {0.9f, 0.9f, 0.9f}, "specular");
    // The self-illumination goes into scalar1 as it stands. The file gives no diffuse level, so
    // the 1.0 in scalar2 is the reader's own value.
    EXPECT_FLOAT_EQ(multi.scalar1, 0.1f);
    EXPECT_FLOAT_EQ(multi.scalar2, 1.0f);
    // Specular level, then the specular power.
    EXPECT_FLOAT_EQ(multi.scalar3, 0.5f);
    // MATERIAL_SHINE is scaled by 100, so 0.25 becomes 25, whereas MATERIAL_SHINESTRENGTH is
    // stored unscaled.
    EXPECT_FLOAT_EQ(multi.scalar4, 25.0f);
    EXPECT_FLOAT_EQ(multi.transparency, 0.25f);
    // The mask includes MATERIAL_NOT_OPAQUE to show that it is absent: a "Filter" transparency
    // sets the value alone, the opposite of the "Additive" one in Blue.
    EXPECT_EQ(multi.GetFlags() & (MATERIAL_TWO_SIDED | MATERIAL_LIGHTING | MATERIAL_NOT_OPAQUE),
              MATERIAL_TWO_SIDED | MATERIAL_LIGHTING);

    map_c* diffuse = multi.GetColorMap(0);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_TRUE(diffuse->GetFiltering());
    // Offset 0.25 and tiling 2 in u about the centre: u' = 2 (u - 0.25 - 0.5) + 0.5, v unchanged.
    const matrix4x3_c* matrix = diffuse->GetTextureMatrix();
    ASSERT_NE(matrix, nullptr);
    // Applies the matrix to a row vector (u, v, 1): rows 0 and 1 scale and turn, and row 2 is the
    // offset.
    auto apply = [matrix](float _u, float _v)
    {
        const matrix4x3_c& m = *matrix;
        return vector2_c{_u * m[0][0] + _v * m[1][0] + m[2][0], _u * m[0][1] + _v * m[1][1] + m[2][1]};
    };
    // Three points that are not on one line fix an affine map completely, so these are enough to
    // check the whole transform. For u = 0 the result is 2 * (0 - 0.75) + 0.5 = -1, and for u = 1
    // it is 1.
    for (auto [u, v] : {std::pair{0.0f, 0.0f}, std::pair{1.0f, 0.5f}, std::pair{0.25f, 1.0f}})
    {
        const vector2_c out = apply(u, v);
        EXPECT_NEAR(out.x, 2.0f * (u - 0.75f) + 0.5f, 1e-5f);
        EXPECT_NEAR(out.y, v, 1e-5f);
    }
    // A plain bitmap fills one colour layer; the second is used when a combining map brings two,
    // as the next test shows.
    EXPECT_EQ(multi.GetColorMap(1), nullptr);
    ASSERT_NE(multi.GetBumpMap(), nullptr);
    // The bump amount is stored with its sign turned: 0.4 in the file becomes -0.4.
    EXPECT_FLOAT_EQ(multi.scalar7, -0.4f);
    EXPECT_EQ(multi.GetReflectionMap(), nullptr);

    const material_c& red = *object->GetMaterial(1);
    // "MATERIAL_SHADING Constant" switches lighting off for this sub-material alone; its parent
    // Multi stays lit.
    EXPECT_FALSE(red.GetFlags() & MATERIAL_LIGHTING);
    // A sub-material starts without maps: the wood texture of its parent is not handed down.
    EXPECT_EQ(red.GetColorMap(0), nullptr);
    const material_c& blue = *object->GetMaterial(2);
    EXPECT_TRUE(blue.GetFlags() & MATERIAL_NOT_OPAQUE);
    // Additive transparency marks the material; only a filter takes the value.
    EXPECT_FLOAT_EQ(blue.transparency, 0.0f);
}

TEST(AseReader, CombinedDiffuseMapsAndMapsWithoutAmount)
{
    const std::string text = std::string(header) + R"(
*MATERIAL_LIST {
	*MATERIAL_COUNT 3
	*MATERIAL 0 {
		*MAP_DIFFUSE {
			*MAP_CLASS "RGB Multiply"
			*MAP_AMOUNT 1.0
			*MAP_GENERIC {
				*MAP_CLASS "Bitmap"
				*BITMAP "wood.bmp"
			}
			*MAP_GENERIC {
				*MAP_CLASS "Bitmap"
				*BITMAP "sky.bmp"
			}
		}
		*MAP_REFLECT {
			*MAP_CLASS "Reflect/Refract"
			*MAP_AMOUNT 0.3
		}
	}
	*MATERIAL 2 {
		*MAP_DIFFUSE {
			*MAP_CLASS "Vertex Color"
			*MAP_AMOUNT 1.0
		}
	}
	*MATERIAL 1 {
		*MAP_DIFFUSE {
			*MAP_CLASS "Bitmap"
			*MAP_AMOUNT 0.0
			*BITMAP "wood.bmp"
		}
		*MAP_BUMP {
			*MAP_CLASS "Bitmap"
			*MAP_AMOUNT 0.0
			*BITMAP "bumps.bmp"
		}
	}
	*MATERIAL 2 {
		*MAP_DIFFUSE {
			*MAP_CLASS "Vertex Color"
			*MAP_AMOUNT 1.0
		}
	}
}
)";
    // The text holds materials and no object, so nothing in the scene would refer to them. The
    // reader is therefore built by hand, which leaves its material list open to inspection after
    // the load.
    ase_library_c library;
    library.files.AddBytes("levels\\m.ase", Bytes(text));
    ifs_file_c file("levels\\m.ase");
    ase_reader_c reader(file);
    std::unique_ptr<scene_c> scene(new scene_c("m", &library.renderer));
    LoadAseFile(reader, scene.get(), &library.renderer);

    // The entry numbered 2 that comes before 1 is passed over; the one after it is taken.
    ASSERT_EQ(reader.GetMaterials().size(), 3u);
    // Entries are taken only when their number is the next one expected. The list runs 0, 2, 1, 2:
    // after 0 the reader waits for 1, skips the early 2, takes 1 and then the last 2, which makes
    // three.
    const material_c& combined = *reader.GetMaterials()[0]->material;
    ASSERT_NE(combined.GetColorMap(0), nullptr);
    ASSERT_NE(combined.GetColorMap(1), nullptr);
    // The two bitmaps nested in "RGB Multiply" become colour maps 0 and 1, and the second carries
    // the blend mode that joins them.
    EXPECT_EQ(combined.GetColorMap(1)->GetBlendMode(), 1u);
    EXPECT_EQ(combined.GetReflectionMap(), nullptr);
    // "Reflect/Refract" names no bitmap, so there is no map to find, yet its amount of 0.3 is
    // still stored.
    EXPECT_FLOAT_EQ(combined.scalar6, 0.3f);

    // Both bitmaps of this material exist, so it is the amount of 0 that keeps them out, and the
    // bump strength stays 0 as well.
    const material_c& silent = *reader.GetMaterials()[1]->material;
    EXPECT_EQ(silent.GetColorMap(0), nullptr);
    EXPECT_EQ(silent.GetBumpMap(), nullptr);
    EXPECT_FLOAT_EQ(silent.scalar7, 0.0f);
    EXPECT_FALSE(silent.GetFlags() & MATERIAL_VERTEX_COLORS);

    const material_c& coloured = *reader.GetMaterials()[2]->material;
    // "Vertex Color" names no image: the map's class alone sets the flag, and the other two
    // materials must not pick it up.
    EXPECT_TRUE(coloured.GetFlags() & MATERIAL_VERTEX_COLORS);
    EXPECT_FALSE(combined.GetFlags() & MATERIAL_VERTEX_COLORS);
}

// In the sample, face 2 has "*MESH_SMOOTHING" followed at once by "*MESH_MTLID 7". A reader that
// took the next word as the smoothing value would swallow the keyword and lose the id.
TEST(AseReader, MissingSmoothingValueKeepsTheMaterialId)
{
    ase_library_c library;
    auto scene = library.Load(std::string(header) + materials_and_mesh);
    geom_object_c* object = FirstObject(*scene);
    ASSERT_NE(object, nullptr);
    // Face 2 has no smoothing group and id 7: it lands in the base part, not in sub-material 0.
    ExpectVector(Part(*object, 0).vertices[0].position, {0, 0, 1}, "face 2 corner C");
}

// A complete export with one mesh, the unit square in the file's z = 0 plane. _faces holds the
// lines of the face list, _extra goes into the mesh block after that list, and a negative
// _material_ref leaves the reference out. There is no material list, so any reference given points
// at nothing. The vertex lines are searched for by their exact spelling in the tests below.
std::string QuadObject(const std::string& _faces, const std::string& _extra = "", int _material_ref = -1)
{
    std::string text = std::string(header) +
                       "*GEOMOBJECT {\n *NODE_NAME \"Q\"\n *MESH {\n"
                       "  *MESH_VERTEX_LIST {\n"
                       "   *MESH_VERTEX 0 0 0 0\n   *MESH_VERTEX 1 1 0 0\n"
                       "   *MESH_VERTEX 2 1 1 0\n   *MESH_VERTEX 3 0 1 0\n  }\n"
                       "  *MESH_FACE_LIST {\n" +
                       _faces + "  }\n" + _extra + " }\n";
    if (_material_ref >= 0)
        text += " *MATERIAL_REF " + std::to_string(_material_ref) + "\n";
    text += " *WIREFRAME_COLOR 0.5 0.25 1.0\n}\n";
    return text;
}

TEST(AseReader, SmoothingGroupsAverageSharedCorners)
{
    // Two faces folded along the edge 0-2 (file coordinates): one in the z = 0 plane, the other
    // lifted at vertex 3. In one group their shared corners take the mean normal.
    const std::string faces = "   *MESH_FACE 0: A: 0 B: 1 C: 2 *MESH_SMOOTHING 1 *MESH_MTLID 0\n"
                              "   *MESH_FACE 1: A: 0 B: 2 C: 3 *MESH_SMOOTHING %G *MESH_MTLID 0\n";
    // Puts a smoothing group in place of the %G mark, so the two versions differ in the group of
    // face 1 and in nothing else.
    auto with_group = [&faces](const char* _group)
    {
        std::string text = faces;
        text.replace(text.find("%G"), 2, _group);
        return text;
    };
    std::string lifted = QuadObject(with_group("1"));
    // Raising vertex 3 to z = 1 folds the square along 0-2. In engine axes face 0 then points
    // along (0, 1, 0) and face 1 along (1, 1, -1), scaled to unit length; without the fold both
    // normals would be equal and smoothing could not be seen.
    lifted.replace(lifted.find("*MESH_VERTEX 3 0 1 0"), 20, "*MESH_VERTEX 3 0 1 1");

    ase_library_c library;
    auto scene = library.Load(lifted);
    geom_object_c* object = FirstObject(*scene);
    ASSERT_NE(object, nullptr);
    const triangle_set_c& set = Part(*object, 0);
    // Corners are not merged even when they share a position and a normal: two faces give six
    // vertices.
    ASSERT_EQ(set.vertices.size(), 6u);
    // Face 0 stored as (2, 1, 0): its corner 0 is vertex 2, shared with face 1.
    const vector3_c shared = set.vertices[0].normal;
    // Corner 1 of face 0 is vertex 1, which face 1 does not use, so it still has the plain face
    // normal to compare with.
    const vector3_c own = set.vertices[1].normal;
    EXPECT_NEAR(shared.x * shared.x + shared.y * shared.y + shared.z * shared.z, 1.0f, 1e-5f);
    EXPECT_GT(std::fabs(shared.x - own.x) + std::fabs(shared.y - own.y) + std::fabs(shared.z - own.z), 0.1f);
    // Face 1 starts at entry 3 and is stored as (3, 2, 0), which puts the shared vertex 2 at its
    // corner 1.
    ExpectVector(set.vertices[3 + 1].normal, shared, "the same vertex in face 1");

    // In two groups nothing is shared: every corner has its face's normal.
    std::string apart = QuadObject(with_group("2"));
    apart.replace(apart.find("*MESH_VERTEX 3 0 1 0"), 20, "*MESH_VERTEX 3 0 1 1");
    auto separate = library.Load(apart, "levels\\apart.ase");
    const triangle_set_c& separate_set = Part(*FirstObject(*separate), 0);
    ExpectVector(separate_set.vertices[0].normal, separate_set.vertices[1].normal, "face 0");
    ExpectVector(separate_set.vertices[0].normal, {0, 1, 0}, "face 0 normal");
}

TEST(AseReader, OutOfOrderVerticesDropTheirFacesAndBadReferencesGetDefault)
{
    std::string text =
        QuadObject("   *MESH_FACE 0: A: 0 B: 1 C: 2\n   *MESH_FACE 1: A: 0 B: 2 C: 3\n", "", 4);
    // Vertex 3 comes before vertex 2 and so is dropped with every face that uses it.
    const std::string in_order = "*MESH_VERTEX 2 1 1 0\n   *MESH_VERTEX 3 0 1 0";
    // Vertices are accepted only in index order. With the list now 0, 1, 3, 2, the reader meets 3
    // while it expects 2 and drops it, then takes 2. Face 0 (0, 1, 2) survives and face 1 (0, 2,
    // 3) goes.
    text.replace(text.find(in_order), in_order.size(), "*MESH_VERTEX 3 0 1 0\n   *MESH_VERTEX 2 1 1 0");
    ase_library_c library;
    auto scene = library.Load(text);
    geom_object_c* object = FirstObject(*scene);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->GetPrimaryMesh()->GetPartCount(), 1u);
    EXPECT_EQ(Part(*object, 0).indices.size(), 1u);
    const material_c& fallback = *object->GetMaterial(0);
    // The object refers to material 4 of a text without materials, so it gets one named "Default"
    // that borrows the object's wireframe colour.
    EXPECT_STREQ(fallback.GetName().c_str(), "Default");
    ExpectVector(fallback.color, {0.5f, 0.25f, 1.0f}, "wireframe colour");
    EXPECT_TRUE(fallback.GetFlags() & MATERIAL_LIGHTING);
    EXPECT_FLOAT_EQ(fallback.scalar2, 1.0f);

    // Without one whole face there is no object at all.
    auto empty = library.Load(QuadObject("   *MESH_FACE 0: A: 0 B: 1 C: 9\n"), "levels\\empty.ase");
    // Vertex 9 is not in the list, so the only face is dropped and the load succeeds with an empty
    // scene, without an error.
    EXPECT_EQ(empty->GetItems().GetCount(), 0u);
}

TEST(AseReader, VertexColoursAndFileNormals)
{
    // One red and one green colour, given to the corners as 0, 1, 1, and three normals after their
    // face line. Each normal also names a vertex, which must match the face's corner at that
    // place: 0 and 1 do, 7 does not match 2.
    const std::string extra =
        "  *MESH_CVERTLIST {\n   *MESH_VERTCOL 0 1.0 0.0 0.0\n   *MESH_VERTCOL 1 0.0 1.0 0.0\n  }\n"
        "  *MESH_CFACELIST {\n   *MESH_CFACE 0 0 1 1\n  }\n"
        "  *MESH_NORMALS {\n   *MESH_FACENORMAL 0 0 0 1\n"
        "   *MESH_VERTEXNORMAL 0 0 0 1\n   *MESH_VERTEXNORMAL 1 1 0 0\n"
        "   *MESH_VERTEXNORMAL 7 0 1 0\n  }\n";
    ase_library_c library;
    auto scene = library.Load(QuadObject("   *MESH_FACE 0: A: 0 B: 1 C: 2\n", extra));
    geom_object_c* object = FirstObject(*scene);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->GetPrimaryMesh()->GetDefinition().format.hasColor);
    const triangle_set_c& set = Part(*object, 0);
    // Colour corners (0, 1, 1) reversed: C and B green, A red.
    EXPECT_EQ(set.vertices[0].color, 0x0000FF00u);
    // Colours are packed as 0x00RRGGBB with the top byte zero, so full red is 0x00FF0000.
    EXPECT_EQ(set.vertices[2].color, 0x00FF0000u);
    // The file's normals fill corners A then B (stored 2, 1), exchanged to engine axes; the third
    // names the wrong vertex and leaves corner C with the face normal (the file's +z is the
    // engine's +y).
    ExpectVector(set.vertices[2].normal, {0, 1, 0}, "corner A");
    // This corner shows that the file's normals are really used: (1, 0, 0) differs from the face
    // normal, while corner A would read the same from either source.
    ExpectVector(set.vertices[1].normal, {1, 0, 0}, "corner B");
    // Had the normal for vertex 7 been accepted, (0, 1, 0) in the file would have become (0, 0, 1)
    // here.
    ExpectVector(set.vertices[0].normal, {0, 1, 0}, "corner C");
}

TEST(AseReader, CamerasAndLights)
{
    const std::string text = std::string(header) + R"(
*CAMERAOBJECT {
	*NODE_NAME "Cam"
	*CAMERA_TYPE Target
	*NODE_TM {
		*NODE_NAME "Cam"
		*TM_POS 1.0 2.0 3.0
	}
	*NODE_TM {
		*NODE_NAME "Cam.Target"
		*TM_POS 9.0 9.0 9.0
	}
	*CAMERA_SETTINGS {
		*TIMEVALUE 0
		*CAMERA_FOV 1.0000
	}
}
*LIGHTOBJECT {
	*NODE_NAME "Lamp"
	*LIGHT_TYPE Omni
	*NODE_TM {
		*NODE_NAME "Lamp"
		*TM_POS 4.0 5.0 6.0
	}
	*LIGHT_SHADOWS Mapped
	*LIGHT_USELIGHT 1
	*LIGHT_SETTINGS {
		*LIGHT_COLOR 1.0 0.5 0.25
		*LIGHT_INTENS 2.0
		*LIGHT_HOTSPOT 30.0
		*LIGHT_FALLOFF 45.0
	}
}
*LIGHTOBJECT {
	*NODE_NAME "Off"
	*LIGHT_TYPE Target
	*LIGHT_SHADOWS Off
	*LIGHT_USELIGHT 0
}
)";
    ase_library_c library;
    auto scene = library.Load(text);
    ASSERT_EQ(scene->GetCameras().GetCount(), 1u);
    camera_c* camera = scene->GetCameras().GetHead();
    // The camera from the file also becomes the scene's current one.
    EXPECT_EQ(scene->GetCurrentCamera(), camera);
    // The second NODE_TM belongs to "Cam.Target" and must not replace the camera's own position.
    // File (1, 2, 3) becomes (1, 3, 2) by the same exchange of y and z as for vertices.
    ExpectVector(camera->GetPosition(), {1, 3, 2}, "camera position");
    // The zoom is one over the tangent of half an angle: the field of view 1.0 times 0.75, halved,
    // is 0.375 radians.
    EXPECT_NEAR(camera->GetZoom(), 1.0f / std::tan(0.375f), 1e-5f);

    ASSERT_EQ(scene->GetLights().GetCount(), 2u);
    light_c* lamp = scene->GetLights().GetHead();
    ExpectVector(lamp->GetPosition(), {4, 6, 5}, "light position");
    ExpectVector(lamp->GetColor(), {1.0f, 0.5f, 0.25f}, "light colour");
    EXPECT_FLOAT_EQ(lamp->GetIntensity(), 2.0f);
    // The falloff of 45 degrees is the cone angle, 0.7854 radians. The edge is the band between
    // falloff and hotspot: 45 - 30 = 15 degrees, or 0.2618 radians.
    EXPECT_NEAR(lamp->GetConeAngle(), 0.7853982f, 1e-6f);
    EXPECT_NEAR(lamp->GetEdgeAngle(), 0.2617994f, 1e-6f);
    // "Mapped" shadows set the shadow flag, and "Omni" makes a point light even though cone values
    // are present.
    EXPECT_EQ(lamp->GetFlags() & (LIGHT_TYPES | LIGHT_CASTS_SHADOWS), LIGHT_POINT | LIGHT_CASTS_SHADOWS);

    light_c* off = scene->GetLights().GetTail();
    // A light switched off with LIGHT_USELIGHT 0 stays in the scene with no intensity, so the
    // count of lights above is still 2.
    EXPECT_FLOAT_EQ(off->GetIntensity(), 0.0f);
    EXPECT_EQ(off->GetFlags() & (LIGHT_TYPES | LIGHT_CASTS_SHADOWS), LIGHT_SPOT);
}

TEST(AseReader, KeywordsMatchWholeWordsWithTheirCase)
{
    // Each right keyword comes first: a reader that took a keyword in another case, or a word that
    // only begins or ends like one, would overwrite its value or add a light.
    const std::string text = std::string(header) + R"(
*SCENE {
	*SCENE_AMBIENT_STATIC 0.1000	0.2000	0.3000
	*scene_ambient_static 0.9000	0.9000	0.9000
	*SCENE_AMBIENT_STATICS 0.8000	0.8000	0.8000
	*SCENE_AMBIENT 0.7000	0.7000	0.7000
}
*LIGHTOBJECT {
	*NODE_NAME "Lamp"
	*node_name "Lower"
	*NODE_NAMES "Longer"
	*LIGHT_SETTINGS {
		*LIGHT_INTENS 0.5000
		*light_intens 2.0000
		*LIGHT_INTENSITY 3.0000
	}
}
*lightobject {
	*NODE_NAME "Lowered"
}
*LIGHTOBJECTS {
	*NODE_NAME "Extended"
}
)";
    ase_library_c library;
    auto scene = library.Load(text);
    ExpectVector(scene->GetAmbientColor(), {0.1f, 0.2f, 0.3f}, "ambient");
    // "*lightobject" and "*LIGHTOBJECTS" are unknown blocks and are passed over whole, so the
    // names inside them create nothing.
    ASSERT_EQ(scene->GetLights().GetCount(), 1u);
    light_c* lamp = scene->GetLights().GetHead();
    EXPECT_STREQ(lamp->GetName().c_str(), "Lamp");
    EXPECT_FLOAT_EQ(lamp->GetIntensity(), 0.5f);
}

TEST(AseReader, TruncatedFilesFailWithTheFileName)
{
    // The cuts fall in four different states of the reader: between the numbers of a vertex,
    // inside a quoted string, inside a colour, and just after an opening brace.
    const std::string cut_points[] = {
        "*GEOMOBJECT {\n *NODE_NAME \"Q\"\n *MESH {\n  *MESH_VERTEX_LIST {\n   *MESH_VERTEX 0 1",
        "*MATERIAL_LIST {\n *MATERIAL_COUNT 1\n *MATERIAL 0 {\n  *MATERIAL_NAME \"unterminated",
        "*SCENE {\n *SCENE_AMBIENT_STATIC 0.1 0.2",
        "*CAMERAOBJECT {",
    };
    ase_library_c library;
    for (const std::string& cut : cut_points)
    {
        // A plain try block is used because the message and the file name of the exception are
        // both checked; reaching ADD_FAILURE means the cut text was accepted.
        try
        {
            library.Load(std::string(header) + cut, "levels\\cut.ase");
            ADD_FAILURE() << "no error for: " << cut;
        }
        catch (const file_error_c& error)
        {
            EXPECT_STREQ(error.what(), "Unexpected end of file!") << cut;
            EXPECT_NE(std::string(error.GetFileName().c_str()).find("cut.ase"), std::string::npos);
        }
    }
    // A file that ends between top-level blocks is whole.
    EXPECT_NO_THROW(library.Load(std::string(header) + "*SCENE {\n}\n", "levels\\whole.ase"));
}

TEST(AseReader, AnExportReadAsAnItemTakesTheRestOfTheImage)
{
    // An export read as an item starts at the read position and consumes the image: a reader that
    // reads items until none is left, as the aggregate does with its children, ends.
    const std::string export_text = QuadObject("   *MESH_FACE 0: A: 0 B: 1 C: 2\n");
    ase_library_c library;
    std::string before = export_text;
    before.replace(before.find("\"Q\""), 3, "\"Before\"");
    library.files.AddBytes("levels\\item.ase", Bytes(before + export_text));
    ifs_file_c file("levels\\item.ase");
    // The image is the export named "Before" followed by the one named "Q". Its size less the
    // length of the second is where the second begins.
    file.Seek(static_cast<int>(file.GetSize() - export_text.size()), 0);
    std::unique_ptr<null_object_c> item(ReadEngineObject(file, &library.renderer, false));
    auto* scene = dynamic_cast<scene_c*>(item.get());
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->GetItems().GetCount(), 1u);
    // Finding "Q" alone shows that reading began at the position and not at the start of the
    // image.
    EXPECT_STREQ(FirstObject(*scene)->GetName().c_str(), "Q");
    ASSERT_TRUE(file.IsAtEnd());
    // At the end of the image the next read gives null, which is what ends a loop over items.
    ASSERT_EQ(std::unique_ptr<null_object_c>(ReadEngineObject(file, &library.renderer, false)), nullptr);

    // The export as the child of an aggregate: the chunk's body (after its length word) gets the
    // text after the aggregate's own fields.
    ofs_file_c out;
    // Writing an empty aggregate gives a valid chunk to extend, so the test need not spell out the
    // aggregate's own fields.
    aggregate_c("Group", &library.renderer).Write(out);
    bytes_t chunk = Contents(out);
    const std::uint32_t body_size = LoadU32Le(chunk.data() + 8);
    // The length word lies at offset 8 and the body starts at 12, so 12 + body_size is the end of
    // the body, where the child's text goes.
    chunk.insert(chunk.begin() + 12 + body_size, export_text.begin(), export_text.end());
    // The length has to grow by the same amount, or the inserted text would lie outside the
    // chunk's body.
    StoreU32Le(chunk.data() + 8, static_cast<std::uint32_t>(body_size + export_text.size()));
    library.files.AddBytes("levels\\group.obj", chunk);
    ifs_file_c group_file("levels\\group.obj");
    std::unique_ptr<aggregate_c> group(aggregate_c::Read(group_file, &library.renderer));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetItems().GetCount(), 1u);
    auto* child = dynamic_cast<scene_c*>(group->GetItems().GetHead());
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(FirstObject(*child)->GetName().c_str(), "Q");
}

TEST(AseReader, DeeplyNestedSubMaterialsAreRefused)
{
    std::string text = std::string(header) + "*MATERIAL_LIST {\n *MATERIAL_COUNT 1\n *MATERIAL 0 {\n";
    for (int i = 0; i < 200; ++i)
        text += " *NUMSUBMTLS 1\n *SUBMATERIAL 0 {\n";
    // The braces must balance: 200 sub-materials, the material and the list make 202. The text is
    // thus complete, and the exception comes from the depth of nesting and not from an early end
    // of file.
    for (int i = 0; i < 202; ++i)
        text += "}\n";
    ase_library_c library;
    EXPECT_THROW(library.Load(text), file_error_c);
}

TEST(AseReader, NumbersReadAsTheCLibraryReadsThem)
{
    // Values: the ambient colour's red, which the C library's atof would give.
    const char* floats[] = {"0.25",
                            "-.5",
                            "+2.5",
                            "1e3",
                            "12abc",
                            "abc",
                            "0x10",
                            "-0X1p-2",
                            "inf",
                            "-Infinity",
                            "1e400",
                            "1e-50",
                            "3.40282356779733661637539395458142568448e38",
                            "1.000000059604644775390625",
                            "0.1000000000000000000000000000000000000001"};
    ase_library_c library;
    for (const char* spelling : floats)
    {
        const std::string text =
            std::string(header) + "*SCENE {\n *SCENE_AMBIENT_STATIC " + spelling + " 0 0\n}\n";
        auto scene = library.Load(text, "levels\\float.ase");
        // The comparison is exact, because a last-bit rounding difference would matter here. Among
        // the spellings, 1.000000059604644775390625 lies exactly halfway between two floats, 1e400
        // overflows even a double, and 1e-50 is nonzero as a double but zero as a float. None of
        // them is a NaN, so equality also works for the infinities.
        EXPECT_EQ(scene->GetAmbientColor().x, static_cast<float>(std::atof(spelling))) << spelling;
    }
    // Indices: vertex 0 is taken only when its index reads as 0 the way strtol, cut to an int,
    // reads it; face 0 needs it.
    const char* indices[] = {"0",
                             "+0",
                             "-0",
                             "00",
                             "0x5",
                             "0.9",
                             "1",
                             "-1",
                             "4294967296",
                             "x",
                             "99999999999999999999",
                             "-99999999999999999999"};
    for (const char* spelling : indices)
    {
        std::string text = QuadObject("   *MESH_FACE 0: A: 0 B: 1 C: 2\n");
        // The 15 characters replaced are "*MESH_VERTEX 0 ", so only the index of the first vertex
        // changes and its coordinates stay.
        text.replace(text.find("*MESH_VERTEX 0 "), 15, std::string("*MESH_VERTEX ") + spelling + " ");
        auto scene = library.Load(text, "levels\\index.ase");
        // The base is 10, so "0x5" and "0.9" stop after the 0, and "x" has no digits and gives 0:
        // all are taken. Where long has 64 bits, 4294967296 is 2 to the 32nd and is cut to 0; the
        // large positive value stops at the greatest long, which is cut to -1, and the large
        // negative one at the least, which is cut to 0.
        const bool taken = static_cast<int>(std::strtol(spelling, nullptr, 10)) == 0;
        // A vertex 0 that is refused takes the only face with it, so the number of items tells
        // whether the index was accepted.
        EXPECT_EQ(scene->GetItems().GetCount(), taken ? 1u : 0u) << spelling;
    }
}

TEST(AseReader, CarriageReturnsAndNulBytesCountAsNothing)
{
    // Windows line ends read like plain ones.
    std::string windows = std::string(header) + materials_and_mesh;
    // After the insertion the line feed stands at at + 1, so the search goes on from at + 2; from
    // at + 1 it would find the same one for ever.
    for (std::size_t at = windows.find('\n'); at != std::string::npos; at = windows.find('\n', at + 2))
        windows.insert(at, 1, '\r');
    ase_library_c library;
    auto scene = library.Load(windows, "levels\\windows.ase");
    ExpectVector(scene->GetBackgroundColor(), {0.5f, 0.6f, 0.7f}, "background");
    geom_object_c* object = FirstObject(*scene);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName().c_str(), "Quad");
    ASSERT_EQ(object->GetPrimaryMesh()->GetPartCount(), 3u);
    EXPECT_STREQ(object->GetPrimaryMesh()->GetMaterial(2)->GetName().c_str(), "Blue");

    // Inside a word or a name they split nothing.
    const std::string nul(1, '\0');
    // The zero byte is added as a string of length one, since inside a literal it would end the
    // text there. The stray bytes split a keyword, a number and a quoted name: "0.", zero, "25"
    // has to read as 0.25.
    const std::string joined =
        std::string(header) + "*SCENE {\n *SCENE_AMB\rIENT_STATIC 0." + nul +
        "25 0.5\r\r 0.75\n}\n*GEOMOBJECT {\n *NODE_NAME \"Q\r" + nul + "uad\"\n" +
        " *MESH {\n  *MESH_VERTEX_LIST {\n   *MESH_VERTEX 0 0 0 0\n   *MESH_VERTEX 1 1 0 0\n"
        "   *MESH_VERTEX 2 1 1 0\n  }\n  *MESH_FACE_LIST {\n   *MESH_FA" +
        nul + "CE 0: A: 0 B: 1 C: 2\n  }\n }\n}\n";
    auto pieces = library.Load(joined, "levels\\joined.ase");
    ExpectVector(pieces->GetAmbientColor(), {0.25f, 0.5f, 0.75f}, "ambient");
    geom_object_c* quad = FirstObject(*pieces);
    ASSERT_NE(quad, nullptr);
    EXPECT_STREQ(quad->GetName().c_str(), "Quad");
}

TEST(AseReader, CountsReserveNoMoreThanTheFileCanHold)
{
    // Counts far beyond the file are only room asked for: the lists decide, and loading neither
    // fails nor allocates for the count.
    const std::string counts = "  *MESH_NUMVERTEX 2000000000\n  *MESH_NUMFACES 2147483647\n"
                               "  *MESH_NUMTVERTEX 1500000000\n  *MESH_NUMCVERTEX -5\n";
    std::string text = QuadObject("   *MESH_FACE 0: A: 0 B: 1 C: 2\n");
    // The counts go in before the lists, so the reader meets them before any vertex or face. The
    // negative one would turn into a huge size if it were taken as unsigned.
    text.insert(text.find("  *MESH_VERTEX_LIST"), counts);
    ase_library_c library;
    auto scene = library.Load(text);
    geom_object_c* object = FirstObject(*scene);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Part(*object, 0).indices.size(), 1u);
}

// The counts that the command-line importer reports for a file, read without post-processing.
struct assimp_counts_c
{
    // A count stays -1 when its line never appears, which no real count equals, so a missing line
    // makes the comparison fail.
    int meshes = -1;
    int materials = -1;
    int vertices = -1;
    int faces = -1;
};

// Runs the tool on the file and picks the counts out of its text. False when the process cannot be
// started or ends with an error; the counts may then be partly filled.
bool RunAssimpInfo(const std::filesystem::path& _file, assimp_counts_c& _counts)
{
    // The quotes keep a path with spaces as one argument, and the tool's messages on the error
    // stream are discarded.
    const std::string command = "assimp info \"" + _file.string() + "\" -r 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe))
    {
        // Each line is tried against all four patterns. Where the leading word differs, sscanf
        // writes nothing, so counts found earlier stay; the space in a pattern matches any run of
        // blanks.
        std::sscanf(line, "Meshes: %d", &_counts.meshes);
        std::sscanf(line, "Materials: %d", &_counts.materials);
        std::sscanf(line, "Vertices: %d", &_counts.vertices);
        std::sscanf(line, "Faces: %d", &_counts.faces);
    }
    // pclose waits for the process and gives its status, so output from a run that failed is not
    // accepted.
    return pclose(pipe) == 0;
}

TEST(AseReader, CountsAgreeWithAssimp)
{
    // The tool is optional on the machine, so the test is skipped where the shell cannot find it.
    if (std::system("command -v assimp >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "assimp is not installed";

    // A four-sided pyramid without its base, in two sub-materials, as the exporter writes it.
    const std::filesystem::path file = std::filesystem::path(TEST_DATA_DIR) / "pyramid.ase";
    assimp_counts_c theirs;
    ASSERT_TRUE(RunAssimpInfo(file, theirs));

    std::ifstream input(file, std::ios::binary);
    // The tool reads the file from disk while the reader gets the same bytes, read in binary, as a
    // file in memory.
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    ase_library_c library;
    auto scene = library.Load(text);
    geom_object_c* object = FirstObject(*scene);
    ASSERT_NE(object, nullptr);
    int faces = 0;
    int vertices = 0;
    for (const auto& set : object->GetPrimaryMesh()->GetDefinition().primitiveSets)
    {
        faces += static_cast<int>(set->GetPrimitiveCount(0));
        // Totals are taken over all parts, because the faces are divided among them by material.
        vertices += static_cast<int>(set->vertices.size());
    }
    EXPECT_EQ(faces, theirs.faces);
    EXPECT_EQ(vertices, theirs.vertices);
    // The tool keeps one material to a mesh, so its meshes correspond to the parts of this object
    // and not to whole objects.
    EXPECT_EQ(static_cast<int>(object->GetPrimaryMesh()->GetPartCount()), theirs.meshes);
    EXPECT_EQ(static_cast<int>(object->GetMaterials().GetCount()), theirs.materials);
}
} // namespace
