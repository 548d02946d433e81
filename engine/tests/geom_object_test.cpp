/*
 * Checks a mesh object through its whole life against a recording renderer: building it, bringing
 * its derived data up to date, listing and drawing it in a frame, casting rays at it, writing and
 * reading its chunk, and cloning it. Small builders make cube meshes, materials and a richer
 * skinned object, and the tests then compare returned values, recorded renderer calls or written
 * bytes. Changes to an object set update bits in its flags, and later calls such as Render, Write
 * or BindWeightMaps act on them, so the order of calls matters. Draw tests call Render first,
 * clear the recorded calls and then draw; ray tests cast without a Render, so their objects get
 * UpdateTransform by hand.
 */
#include "engine/geom_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "engine/aggregate.h"
#include "engine/bound_box.h"
#include "engine/chunk.h"
#include "engine/engine_object.h"
#include "engine/renderer.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/geom_stream_support.h"
#include "engine/tests/mesh_test_support.h"
#include "engine/tests/render_test_support.h"
#include "engine/texture_map.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// A quarter turn in radians. As a float it is slightly off the true value, so results that pass
// through a rotation by it are compared with a tolerance.
const float kHalfPi = 1.5707963267948966f;

// A renderer and camera with the three lists that a scene's Prepare fills.
struct frame_c : render_frame_c
{
    // Render is not given this list. Tests pass it to CollectShadowCasters themselves, so an
    // object can be rendered without ever being entered here.
    std::vector<null_object_c*> shadows;
};

// Returns a raw pointer that the caller must hand on, normally to AddMaterial, after which the
// object owns it. No renderer is given, which is enough for materials without maps.
material_c* Opaque(const char* _name = "Opaque")
{
    return new material_c(_name, nullptr);
}

// Like Opaque, but with alpha blending switched on, which moves the parts that use it from the
// opaque pass to the translucent one.
material_c* Blended(const char* _name = "Blended")
{
    material_c* material = new material_c(_name, nullptr);
    material->SetAlphaBlending(true);
    return material;
}

// A mesh of _parts cubes of half size _half around the origin, named _name.
mesh_c* CubeMesh(renderer_c& _renderer, const char* _name, std::uint32_t _parts = 1, float _half = 1.0f,
                 std::uint32_t _weight_maps = 0)
{
    // Each part is a primitive set of its own, so the part index used for materials and in
    // DrawMesh is the index in this list. The cubes coincide, so more parts leave the bounds as
    // they are.
    std::vector<primitive_set_c*> sets;
    for (std::uint32_t part = 0; part < _parts; ++part)
        sets.push_back(CubeSet({-_half, -_half, -_half}, {_half, _half, _half}));
    // One name serves both the mesh and its definition. _weight_maps only sets how many weight
    // maps the definition has; they stay unnamed until a test calls SetWeightMapName.
    return new mesh_c(_name, Definition(_name, sets, _weight_maps), &_renderer);
}

// An object with one cube mesh whose parts take the given materials (null for none); the
// materials belong to the object.
std::unique_ptr<geom_object_c> CubeObject(renderer_c& _renderer, std::vector<material_c*> _materials,
                                          const vector3_c& _position = {0.0f, 0.0f, 10.0f})
{
    // The length of _materials sets the number of parts. A null entry still makes a part, but adds
    // nothing to the object's material list, so part and material indices can drift apart: with
    // {Wood, Glass, null, Iron}, part 3 uses material 2.
    auto object = std::make_unique<geom_object_c>("Cube", &_renderer);
    mesh_c* mesh =
        object->AddMesh(CubeMesh(_renderer, "Body", static_cast<std::uint32_t>(_materials.size())));
    for (std::uint32_t part = 0; part < _materials.size(); ++part)
        if (_materials[part])
            object->SetMeshMaterial(mesh, part, object->AddMaterial(_materials[part]));
    object->SetPosition(_position);
    // Brings the world matrix up to date for an object without a parent. The ray tests cast at the
    // object without rendering it first, and would otherwise not see the position just set.
    object->UpdateTransform(nullptr);
    return object;
}

// Gives the recorded calls as "name(arguments)" in the order they were made. Creation of
// geometries and textures is left out, because it depends on what the cache already holds: a mesh
// read back shares its geometry with the original and would record other creation calls for the
// same drawing.
std::vector<std::string> CallTexts(const recording_renderer_c& _renderer)
{
    std::vector<std::string> texts;
    for (const recorded_call_c& call : _renderer.GetCalls())
        if (call.name != "CreateGeometry" && call.name != "CreateTexture")
            texts.push_back(call.name + "(" + call.arguments + ")");
    return texts;
}

// ---- Building ------------------------------------------------------------------------------------

TEST(GeomObjectTest, StartsDrawnTestableAndEmpty)
{
    frame_c frame;
    geom_object_c object("Thing", &frame.renderer);
    EXPECT_STREQ(object.GetName().c_str(), "Thing");
    // 23 is 0x17, so bits 0, 1, 2 and 4 are set in a new object and none of the update bits tested
    // below are.
    EXPECT_EQ(object.GetFlags(), 23u);
    EXPECT_EQ(object.GetReserveDistance(), FLT_MAX);
    EXPECT_EQ(object.GetPrimaryMesh(), nullptr);
    EXPECT_EQ(object.GetShadowMesh(), nullptr);
    EXPECT_EQ(object.GetRenderer(), &frame.renderer);
    EXPECT_TRUE(object.GetUniformScale());
    ExpectMatrixNear(object.GetBoxMatrix(), Identity(), "box matrix", 0.0f);
    // GetBoundingBox has no vertex to cover here, so the box must come back invalid rather than as
    // a point at the origin.
    box_extent_c box;
    object.GetBoundingBox(box);
    EXPECT_FALSE(box.IsValid());

    EXPECT_FALSE(frame.Render(object));
    float distance = 0.0f;
    vector3_c normal{0, 0, 0};
    EXPECT_FALSE(object.RayTest(distance, normal, {{0, 0, 0}, {0, 0, 1}}, 1, 1, FLT_MAX));
    // With the flag set, the refusal below can come only from the missing mesh and not from the
    // object being no shadow caster.
    object.AddFlags(ITEM_SHADOW_CASTING);
    EXPECT_FALSE(object.CollectShadowCasters(frame.shadows, &frame.camera));
    // Both draws must cope with a missing mesh and leave the renderer untouched, without even an
    // opening BeginMeshObject.
    object.Draw(false);
    object.DrawShadow();
    EXPECT_TRUE(CallTexts(frame.renderer).empty());
}

TEST(GeomObjectTest, TheFirstMeshBecomesPrimaryAndEachChangeMarksItsUpdate)
{
    recording_renderer_c renderer;
    geom_object_c object("Thing", &renderer);
    // The update bits watched in this test. They are cleared between the steps, so each
    // expectation shows the bits set by the last change alone and not those left from earlier
    // ones.
    const std::uint32_t all_dirty = 0x2000 | 0x4000 | 0x10000 | 0x20000 | 0x40000 | 0x80000;

    mesh_c* first = object.AddMesh(CubeMesh(renderer, "First"));
    EXPECT_EQ(object.GetPrimaryMesh(), first);
    // The first mesh also becomes primary, which adds 0x80000 to the three bits that any added
    // mesh sets. The second mesh, added below, sets those three without it.
    EXPECT_EQ(object.GetFlags() & all_dirty, 0x2000u | 0x4000u | 0x40000u | 0x80000u);

    object.RemoveFlags(all_dirty);
    mesh_c* second = object.AddMesh(CubeMesh(renderer, "Second"));
    EXPECT_EQ(object.GetPrimaryMesh(), first);
    EXPECT_EQ(object.GetFlags() & all_dirty, 0x2000u | 0x4000u | 0x40000u);
    EXPECT_EQ(object.GetMesh(1), second);
    // An index past the end gives null for meshes. Bones differ: GetBone throws a list_error_c, as
    // the end of this test shows.
    EXPECT_EQ(object.GetMesh(2), nullptr);

    object.RemoveFlags(all_dirty);
    // Two calls that must change nothing: choosing the mesh that is already primary, and choosing
    // one that the object does not hold. Neither may set an update bit, since that would cause
    // needless rebuilding.
    object.SetPrimaryMesh(first);
    mesh_c foreign("Foreign", CubeDefinition("Foreign"), &renderer);
    object.SetPrimaryMesh(&foreign);
    EXPECT_EQ(object.GetPrimaryMesh(), first);
    EXPECT_EQ(object.GetFlags() & all_dirty, 0u);
    object.SetPrimaryMesh(second);
    EXPECT_EQ(object.GetPrimaryMesh(), second);
    EXPECT_EQ(object.GetFlags() & all_dirty, 0x40000u | 0x80000u);
    // Null is a valid choice and leaves the object without a primary mesh, unlike a foreign mesh,
    // which is refused.
    object.SetPrimaryMesh(nullptr);
    EXPECT_EQ(object.GetPrimaryMesh(), nullptr);

    object.RemoveFlags(all_dirty);
    // Adding a material marks nothing, because no part uses it yet. The 0x4000 bit comes with
    // SetMeshMaterial, when a part really changes.
    material_c* material = object.AddMaterial(Opaque());
    EXPECT_EQ(object.GetMaterial(0), material);
    EXPECT_EQ(object.GetFlags() & all_dirty, 0u);
    object.SetMeshMaterial(first, 0, material);
    EXPECT_EQ(first->GetMaterial(0), material);
    EXPECT_EQ(object.GetFlags() & all_dirty, 0x4000u);
    object.RemoveFlags(all_dirty);
    // Setting the same material again is no change, and part 7 does not exist in a mesh of one
    // part. Both calls pass without an error and without an update bit.
    object.SetMeshMaterial(first, 0, material);
    object.SetMeshMaterial(first, 7, material);
    EXPECT_EQ(object.GetFlags() & all_dirty, 0u);

    bone_c* bone = object.AddBone(new bone_c("Root"));
    // A new bone can alter the order of the skeleton and the binding of weight maps, so it sets
    // three bits. A new parent, set below, sets 0x10000 alone, and setting the same parent twice
    // sets nothing.
    EXPECT_EQ(object.GetFlags() & all_dirty, 0x10000u | 0x20000u | 0x40000u);
    bone_c* child = object.AddBone(new bone_c("Tip"));
    object.RemoveFlags(all_dirty);
    object.SetBoneParent(child, bone);
    EXPECT_EQ(child->GetParent(), bone);
    EXPECT_EQ(object.GetFlags() & all_dirty, 0x10000u);
    object.RemoveFlags(all_dirty);
    object.SetBoneParent(child, bone);
    EXPECT_EQ(object.GetFlags() & all_dirty, 0u);
    EXPECT_EQ(object.GetBone(1), child);
    try
    {
        object.GetBone(2);
        // Reached only if GetBone returned. Without this line a missing exception would let the
        // test pass unnoticed.
        ADD_FAILURE() << "no error";
    }
    catch (const list_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Could not find item!");
    }
}

TEST(GeomObjectTest, ChannelTableExtendsTheItemsWithReserveDistance)
{
    recording_renderer_c renderer;
    geom_object_c object("Thing", &renderer);
    EXPECT_NE(object.GetChannel(null_object_c::CHANNEL_TRANSPARENCY), nullptr);
    // Walks the channel numbers 67 to 159 and expects a null pointer for each one but the reserve
    // distance, so a channel added by mistake in this range shows up with its number.
    for (std::uint32_t channel = 67; channel < 160; ++channel)
    {
        if (channel != geom_object_c::CHANNEL_RESERVE_DISTANCE)
        {
            EXPECT_EQ(object.GetChannel(channel), nullptr) << channel;
        }
    }
    EXPECT_EQ(object.GetChannelCount(), 157u);
    // Animates the field through its channel pointer: the envelope runs from 10 at time 0 to 20 at
    // time 1, so time 0.5 must give 15.
    object.AddEnvelope(LinearEnvelope(0, 10, 1, 20),
                       object.GetChannel(geom_object_c::CHANNEL_RESERVE_DISTANCE));
    object.Animate(0.5f);
    EXPECT_FLOAT_EQ(object.GetReserveDistance(), 15.0f);
}

TEST(GeomObjectTest, AnimateStoresTheTimeAndRewindResetsEveryEnvelope)
{
    recording_renderer_c renderer;
    auto object = CubeObject(renderer, {Opaque()});
    mesh_c* mesh = object->GetPrimaryMesh();
    material_c* material = object->GetMaterial(0);
    bone_c* bone = object->AddBone(new bone_c("Root"));
    // The three envelopes begin at time 1 with the values 5, 0.5 and 3. These first values are
    // what Rewind has to bring back in the mesh, the material and the bone.
    mesh->AddEnvelope(LinearEnvelope(1, 5, 2, 6), mesh->GetChannel(mesh_c::CHANNEL_LOD_DISTANCE));
    material->AddEnvelope(LinearEnvelope(1, 0.5f, 2, 1), &material->transparency);
    bone->AddEnvelope(LinearEnvelope(1, 3, 2, 4), &bone->GetPosition().x);
    object->SetStartTime(1.0f);

    // Animate returns the time since the start time, 2.5 - 1 = 1.5, while GetTime keeps the time
    // as it was passed in, 2.5.
    EXPECT_FLOAT_EQ(object->Animate(2.5f), 1.5f);
    EXPECT_EQ(object->GetTime(), 2.5f);
    // Overwrites the animated values, so that the 5 and 0.5 expected below can come only from
    // Rewind and not from what Animate left behind.
    mesh->SetLodDistance(0.0f);
    material->transparency = 0.0f;
    object->Rewind();
    EXPECT_EQ(mesh->GetLodDistance(), 5.0f);
    EXPECT_EQ(material->transparency, 0.5f);
    EXPECT_EQ(bone->GetPosition().x, 3.0f);
}

// ---- Updates -------------------------------------------------------------------------------------

TEST(GeomObjectTest, BoundsCoverEveryVertexAndGrowFourfoldWhenSkinned)
{
    recording_renderer_c renderer;
    geom_object_c object("Thing", &renderer);
    // The two boxes overlap in part, so each mesh supplies some of the limits: the minimum takes x
    // and z from A and y from B, the maximum takes y from A and x and z from B.
    object.AddMesh(new mesh_c("A", Definition("A", {CubeSet({-1, 0, 2}, {1, 2, 3})}), &renderer));
    object.AddMesh(new mesh_c("B", Definition("B", {CubeSet({0, -4, 2.5f}, {3, 1, 4})}), &renderer));
    box_extent_c box;
    object.GetBoundingBox(box);
    ExpectVectorNear(box.minimum, {-1, -4, 2}, "minimum", 0.0f);
    ExpectVectorNear(box.maximum, {3, 2, 4}, "maximum", 0.0f);

    // A mesh with a weight map: centre +/- twice the size on each axis.
    object.AddMesh(new mesh_c("C", Definition("C", {CubeSet({0, 0, 3}, {1, 1, 3})}, 1), &renderer));
    // The new mesh lies inside the old box, so the growth comes from its weight map alone. The box
    // from (-1, -4, 2) to (3, 2, 4) has centre (1, -1, 3) and size (4, 6, 2); twice the size gives
    // 8, 12 and 4 on either side.
    object.GetBoundingBox(box);
    ExpectVectorNear(box.minimum, {1 - 8, -1 - 12, 3 - 4}, "skinned minimum", 0.0f);
    ExpectVectorNear(box.maximum, {1 + 8, -1 + 12, 3 + 4}, "skinned maximum", 0.0f);

    // Without vertices the box stays empty.
    geom_object_c empty("Empty", &renderer);
    // The mesh has two weight maps but no vertices. The growth for skinning must not be applied to
    // an invalid box, which could turn it into one that looks valid.
    empty.AddMesh(new mesh_c("E", Definition("E", {new triangle_set_c}, 2), &renderer));
    empty.GetBoundingBox(box);
    EXPECT_FALSE(box.IsValid());
}

TEST(GeomObjectTest, ValidateMaterialsDropsMaterialsOfOtherObjects)
{
    recording_renderer_c renderer;
    auto object = CubeObject(renderer, {Opaque(), nullptr, nullptr});
    material_c foreign("Foreign", nullptr);
    mesh_c* mesh = object->GetPrimaryMesh();
    // The foreign material reaches part 1 through the object and part 2 through the mesh itself,
    // past the object. ValidateMaterials has to look at the parts as they are and clear both,
    // while part 0 keeps the object's own material.
    object->SetMeshMaterial(mesh, 1, &foreign);
    mesh->SetMaterial(2, &foreign);
    object->ValidateMaterials();
    EXPECT_EQ(mesh->GetMaterial(0), object->GetMaterial(0));
    EXPECT_EQ(mesh->GetMaterial(1), nullptr);
    EXPECT_EQ(mesh->GetMaterial(2), nullptr);
}

TEST(GeomObjectTest, TheSkeletonIsOrderedParentsFirstAndLoopsAreBroken)
{
    recording_renderer_c renderer;
    geom_object_c object("Thing", &renderer);
    // The bones are added with children ahead of their parents, so the order they were added in is
    // wrong for a skeleton: Z hangs on Y and Y on X, but X comes last of the three.
    bone_c* z = object.AddBone(new bone_c("Z"));
    bone_c* lone = object.AddBone(new bone_c("Lone"));
    bone_c* y = object.AddBone(new bone_c("Y"));
    bone_c* x = object.AddBone(new bone_c("X"));
    bone_c* self = object.AddBone(new bone_c("Self"));
    bone_c* orphan = object.AddBone(new bone_c("Orphan"));
    bone_c* a = object.AddBone(new bone_c("A"));
    bone_c* b = object.AddBone(new bone_c("B"));
    bone_c outsider("Outsider");
    object.SetBoneParent(z, y);
    object.SetBoneParent(y, x);
    // Three kinds of parent that cannot stay: the bone itself, a bone outside the object, and a
    // loop of two. UpdateSkeleton has to repair the links as well as sort, or a walk from child to
    // parent would not end.
    object.SetBoneParent(self, self);
    object.SetBoneParent(orphan, &outsider);
    object.SetBoneParent(a, b);
    object.SetBoneParent(b, a);
    object.UpdateSkeleton();

    EXPECT_EQ(self->GetParent(), nullptr);
    EXPECT_EQ(orphan->GetParent(), nullptr);
    // Exactly one link of the loop goes.
    EXPECT_TRUE((a->GetParent() == nullptr) != (b->GetParent() == nullptr));
    const std::vector<bone_c*>& order = object.GetBoneOrder();
    ASSERT_EQ(order.size(), 8u);
    // Maps each bone to its place in the order. Eight entries from eight places prove that no bone
    // is listed twice and so none is missing.
    std::map<const entity_c*, std::size_t> place;
    for (std::size_t i = 0; i < order.size(); ++i)
        place[order[i]] = i;
    ASSERT_EQ(place.size(), 8u);
    for (const bone_c* bone : order)
    {
        if (bone->GetParent())
        {
            EXPECT_LT(place[bone->GetParent()], place[bone]) << bone->GetName().c_str();
        }
    }
    // X, Y and Z must come in this order because of their links. Lone, Self and Orphan have no
    // parent once repaired, and such bones keep the order in which they were added.
    EXPECT_LT(place[x], place[y]);
    EXPECT_LT(place[y], place[z]);
    EXPECT_LT(place[lone], place[self]);
    EXPECT_LT(place[self], place[orphan]);
    // The bone list itself keeps its order.
    EXPECT_EQ(object.GetBone(0), z);
}

TEST(GeomObjectTest, WeightMapsBindToTheFirstBoneOfTheirName)
{
    frame_c frame;
    geom_object_c object("Thing", &frame.renderer);
    // The mesh has three weight maps, and the third is left without a name on purpose: an unnamed
    // map must not pair up with a bone that has no map name either.
    mesh_c* mesh = object.AddMesh(CubeMesh(frame.renderer, "Body", 1, 1.0f, 3));
    mesh->SetWeightMapName(0, "Arm");
    mesh->SetWeightMapName(1, "Leg");
    bone_c* arm = object.AddBone(new bone_c("Arm bone"));
    // Names are compared without regard to case, so "arm" and "ARM" both match the map "Arm". The
    // bone added first wins, and the second one stays unbound.
    arm->SetWeightMapName("arm");
    object.AddBone(new bone_c("Second arm"))->SetWeightMapName("ARM");
    bone_c* tail = object.AddBone(new bone_c("Tail bone"));
    tail->SetWeightMapName("Tail");
    object.AddBone(new bone_c("Unmapped"));

    object.BindWeightMaps();
    // The table has one entry per weight map of the primary mesh, in the order of the maps and not
    // of the bones, with null where no bone matches.
    ASSERT_EQ(object.GetBonesByWeightMap().size(), 3u);
    EXPECT_EQ(object.GetBonesByWeightMap()[0], arm);
    EXPECT_EQ(object.GetBonesByWeightMap()[1], nullptr);
    // A weight map without a name takes no bone, not even one without a weight map.
    EXPECT_EQ(object.GetBonesByWeightMap()[2], nullptr);
    // The bone whose map the mesh lacks is unbound but keeps its name.
    EXPECT_STREQ(tail->GetWeightMapName().c_str(), "Tail");
    // One line for each map left without a bone, naming the object, the mesh and the map. The
    // third map has no name, hence the empty brackets.
    const char* expected = "[Thing] [Body] [Leg] Unused weight map!\n[Thing] [Body] [] Unused weight map!\n";
    EXPECT_STREQ(frame.renderer.GetMessageText().c_str(), expected);

    // Nothing to do until something changes; then the lines come once more.
    object.BindWeightMaps();
    EXPECT_STREQ(frame.renderer.GetMessageText().c_str(), expected);
    // AddBone marks the binding for an update, and the name set afterwards still counts because it
    // is read when BindWeightMaps runs. Now "Leg" finds its bone, so only the line for the unnamed
    // map is added.
    object.AddBone(new bone_c("Leg bone"))->SetWeightMapName("Leg");
    object.BindWeightMaps();
    EXPECT_NE(object.GetBonesByWeightMap()[1], nullptr);
    EXPECT_EQ(frame.renderer.GetMessageText(), string_c(expected) + "[Thing] [Body] [] Unused weight map!\n");
}

TEST(GeomObjectTest, TheBoneOfAnotherLevelOfDetailKeepsItsWeightMap)
{
    recording_renderer_c renderer;
    geom_object_c object("Thing", &renderer);
    mesh_c* skinned = object.AddMesh(CubeMesh(renderer, "Skinned", 1, 1.0f, 1));
    skinned->SetWeightMapName(0, "Arm");
    mesh_c* plain = object.AddMesh(CubeMesh(renderer, "Plain"));
    bone_c* arm = object.AddBone(new bone_c("Arm bone"));
    arm->SetWeightMapName("Arm");
    // With the plain mesh as primary there are no weight maps to bind, so the table is empty. The
    // bone must keep its map name all the same, since that name is needed once a level of detail
    // switches back to the skinned mesh.
    object.SetPrimaryMesh(plain);
    object.BindWeightMaps();
    EXPECT_TRUE(object.GetBonesByWeightMap().empty());
    // Changing the primary mesh marks the binding again, so the next BindWeightMaps does its work
    // instead of returning at once.
    object.SetPrimaryMesh(skinned);
    object.BindWeightMaps();
    ASSERT_EQ(object.GetBonesByWeightMap().size(), 1u);
    EXPECT_EQ(object.GetBonesByWeightMap()[0], arm);
}

// ---- Shadow volumes ------------------------------------------------------------------------------

float TriangleArea(const triangle_set_c& _set, const triangle_c& _triangle)
{
    vector3_c e1;
    vector3_c e2;
    vector3_c cross;
    SubtractVector3(e1, _set.vertices[_triangle.b].position, _set.vertices[_triangle.a].position);
    SubtractVector3(e2, _set.vertices[_triangle.c].position, _set.vertices[_triangle.a].position);
    return Vector3Length(CrossVector3(cross, e1, e2)) * 0.5f;
}

TEST(GeomObjectShadowTest, ACubeGivesTwelveFacesAndAQuadPerSharedEdge)
{
    // Traces a cube of 12 triangles through the builder. Each face gets three vertices of its own,
    // 36 in all, because neighbouring faces need different normals at the same position. The 12 *
    // 3 = 36 triangle sides pair up into 18 edges, and each adds a quad of two triangles, so the
    // set holds 12 + 36 = 48 triangles.
    frame_c frame;
    auto object = CubeObject(frame.renderer, {Opaque()});
    object->AddFlags(ITEM_SHADOW_CASTING);
    ASSERT_TRUE(object->CollectShadowCasters(frame.shadows, &frame.camera));
    ASSERT_EQ(frame.shadows.size(), 1u);
    EXPECT_EQ(frame.shadows[0], object.get());

    mesh_c* shadow = object->GetShadowMesh();
    ASSERT_NE(shadow, nullptr);
    // The name is made from the object's and the mesh's names. The geometry is cached by it, so
    // volumes of different meshes need different names.
    EXPECT_STREQ(shadow->GetName().c_str(), "Cube:Body:(Shadow Volume)");
    const geometry_def_c& definition = shadow->GetDefinition();
    EXPECT_EQ(definition.format, vertex_format_c(true, 0, 0, true, false, 0));
    ASSERT_EQ(definition.primitiveSets.size(), 1u);
    const auto* set = dynamic_cast<const triangle_set_c*>(definition.primitiveSets[0].Get());
    ASSERT_NE(set, nullptr);
    // 36 vertices; 12 face triangles, then 2 for each of the 18 edges (12 sides, 6 diagonals).
    ASSERT_EQ(set->vertices.size(), 36u);
    ASSERT_EQ(set->indices.size(), 12u + 36u);
    const triangle_set_c* cube =
        static_cast<const triangle_set_c*>(object->GetPrimaryMesh()->GetDefinition().primitiveSets[0].Get());
    for (std::uint32_t face = 0; face < 12; ++face)
    {
        // Faces come first and in the order of the source, without shared vertices: face 2 uses
        // vertices 6, 7 and 8. The edge quads follow from index 12 and refer to the same vertices.
        EXPECT_EQ(set->indices[face], triangle_c(3 * face, 3 * face + 1, 3 * face + 2));
        const triangle_c& source = cube->indices[face];
        const std::uint32_t corners[3] = {source.a, source.b, source.c};
        // The face normal points out of the cube: from the centre towards the face.
        vector3_c centre{0, 0, 0};
        for (int k = 0; k < 3; ++k)
        {
            const vertex_c& vertex = set->vertices[3 * face + k];
            // The positions are copied, not computed, so they are compared exactly.
            EXPECT_EQ(vertex.position.x, cube->vertices[corners[k]].position.x);
            EXPECT_EQ(vertex.position.y, cube->vertices[corners[k]].position.y);
            EXPECT_EQ(vertex.position.z, cube->vertices[corners[k]].position.z);
            AddVector3(centre, centre, vertex.position);
        }
        const vector3_c& normal = set->vertices[3 * face].normal;
        EXPECT_NEAR(Vector3Length(normal), 1.0f, 1e-6f);
        // The centre is the sum of the three corners and is not divided by 3, as only the sign of
        // the product matters. The cube is centred on the origin, so a positive product means that
        // the normal points outwards.
        EXPECT_GT(normal.x * centre.x + normal.y * centre.y + normal.z * centre.z, 0.0f) << face;
    }
    // The edge quads have no area: each joins two copies of one edge.
    for (std::size_t t = 12; t < set->indices.size(); ++t)
        EXPECT_EQ(TriangleArea(*set, set->indices[t]), 0.0f) << t;

    // The shadow mesh goes through the geometry cache under its name.
    EXPECT_EQ(shadow->GetGeometry()->GetUseCount(), 1);
    EXPECT_FALSE(shadow->IsDynamic());
}

TEST(GeomObjectShadowTest, OnlyShadowCastersGetAVolume)
{
    frame_c frame;
    auto object = CubeObject(frame.renderer, {Opaque()});
    // Without the shadow flag neither the frame's call nor a direct BuildShadowVolume makes a
    // mesh, and the object does not enter the list.
    EXPECT_FALSE(object->CollectShadowCasters(frame.shadows, &frame.camera));
    object->BuildShadowVolume();
    EXPECT_EQ(object->GetShadowMesh(), nullptr);
    EXPECT_TRUE(frame.shadows.empty());

    // A new primary mesh rebuilds the volume from it.
    object->AddFlags(ITEM_SHADOW_CASTING);
    object->SetPrimaryMesh(object->AddMesh(CubeMesh(frame.renderer, "Other")));
    ASSERT_TRUE(object->CollectShadowCasters(frame.shadows, &frame.camera));
    EXPECT_STREQ(object->GetShadowMesh()->GetName().c_str(), "Cube:Other:(Shadow Volume)");
    // Losing the primary mesh must also remove the old volume, or the object would go on casting
    // the shadow of a mesh it no longer shows.
    object->SetPrimaryMesh(nullptr);
    EXPECT_FALSE(object->CollectShadowCasters(frame.shadows, &frame.camera));
    EXPECT_EQ(object->GetShadowMesh(), nullptr);
}

// A random soup of triangles over a few grid points, some of them nudged by amounts around
// FLT_EPSILON so that near-equal positions, cell borders and misses all occur.
geometry_def_c RandomMesh(std::uint32_t _seed)
{
    std::mt19937 random(_seed);
    // The seed fixes the numbers that mt19937 gives, and the plain remainder avoids the library
    // distributions, whose results the standard leaves open. A failing seed can therefore be run
    // again. The slight bias of the remainder does no harm here.
    auto pick = [&](int _count) { return static_cast<int>(random() % static_cast<std::uint32_t>(_count)); };
    // Near zero these nudges survive in full, but at 1.0 they meet the spacing of floats: half an
    // FLT_EPSILON is rounded away, and 0.99 of it is rounded up to a whole one. So points come out
    // equal, just apart or clearly apart, the cases in which a hashed search could miss a
    // neighbour.
    const float nudges[] = {0.0f,
                            0.0f,
                            0.0f,
                            0.5f * FLT_EPSILON,
                            -0.5f * FLT_EPSILON,
                            0.99f * FLT_EPSILON,
                            FLT_EPSILON,
                            1.5f * FLT_EPSILON,
                            -FLT_EPSILON};
    const float bases[] = {0.0f, 1.0f, -1.0f, 0.25f, 2.3841858e-7f, 1.1920929e-7f, 3.0f};
    std::vector<primitive_set_c*> sets;
    for (int s = 0; s < 3; ++s)
    {
        auto* set = new triangle_set_c;
        const int vertices = 20 + pick(40);
        for (int v = 0; v < vertices; ++v)
        {
            vector3_c p;
            // Three coordinates in four start from 0, 1 or -1 and the rest from 0.25 or a value as
            // small as the nudges. With so few points to choose from, many triangles share edges,
            // which random floats would hardly ever do.
            for (float* c : {&p.x, &p.y, &p.z})
                *c = bases[pick(3) + (pick(4) == 0 ? 3 : 0)] + nudges[pick(9)];
            // About one vertex in 200 gets a NaN. It compares unequal to everything, itself
            // included, so both searches must come to the same answer for edges on which no
            // comparison holds.
            if (pick(200) == 0)
                p.y = std::nanf("");
            set->vertices.push_back(Vertex(p));
        }
        const int triangles = 30 + pick(120);
        // The three corners are picked independently and may be the same, so triangles without
        // area and edges shared by more than two triangles come up as well.
        for (int t = 0; t < triangles; ++t)
            set->indices.push_back(triangle_c(pick(vertices), pick(vertices), pick(vertices)));
        sets.push_back(set);
    }
    // A line set and an unindexed triangle set take no part.
    auto* lines = new line_set_c;
    lines->vertices.push_back(Vertex({0, 0, 0}));
    lines->vertices.push_back(Vertex({1, 0, 0}));
    lines->indices.push_back(line_c(0, 1));
    sets.push_back(lines);
    auto* strip = new triangle_set_c;
    for (int v = 0; v < 4; ++v)
        strip->vertices.push_back(Vertex({0, 0, static_cast<float>(v)}));
    sets.push_back(strip);
    return Definition("Random", sets);
}

// Compares vertices bit by bit, because a NaN is not equal to itself and would fail an ordinary
// comparison; it also tells 0 from -0. The first difference ends this helper, but not the calling
// test, which goes on to the next seed.
void ExpectSameSets(const triangle_set_c& _actual, const triangle_set_c& _expected, const std::string& _what)
{
    ASSERT_EQ(_actual.vertices.size(), _expected.vertices.size()) << _what;
    for (std::size_t v = 0; v < _actual.vertices.size(); ++v)
        ASSERT_EQ(std::memcmp(&_actual.vertices[v], &_expected.vertices[v], sizeof(vertex_c)), 0)
            << _what << v;
    ASSERT_EQ(_actual.indices.size(), _expected.indices.size()) << _what;
    for (std::size_t t = 0; t < _actual.indices.size(); ++t)
        ASSERT_EQ(_actual.indices[t], _expected.indices[t]) << _what << " triangle " << t;
}

TEST(GeomObjectShadowTest, TheHashedEdgeSearchGivesTheFullSearchsResult)
{
    std::size_t quads = 0;
    // Each seed goes through both builders, the fast one and the reference that searches all
    // edges. The same triangles in another order count as a failure, so a change to the hashed
    // search must keep the order of its finds too.
    for (std::uint32_t seed = 1; seed <= 60; ++seed)
    {
        const geometry_def_c definition = RandomMesh(seed);
        triangle_set_c fast;
        triangle_set_c reference;
        BuildShadowTriangles(fast, definition);
        BuildShadowTrianglesReference(reference, definition);
        ExpectSameSets(fast, reference, "seed " + std::to_string(seed));
        // Every face has three vertices of its own, so vertices / 3 is the number of face
        // triangles and the rest belong to edge quads. For the cube below this would be 48 - 36 /
        // 3 = 36, two triangles per edge.
        quads += reference.indices.size() - reference.vertices.size() / 3;
    }
    // The meshes share plenty of edges, so the comparison means something.
    EXPECT_GT(quads, 1000u);

    // And a closed cube, whose every edge is shared.
    triangle_set_c fast;
    triangle_set_c reference;
    BuildShadowTriangles(fast, CubeDefinition("Cube"));
    BuildShadowTrianglesReference(reference, CubeDefinition("Cube"));
    ExpectSameSets(fast, reference, "cube");
    EXPECT_EQ(fast.indices.size(), 48u);
}

// ---- The frame -----------------------------------------------------------------------------------

TEST(GeomObjectRenderTest, MaterialsAndTransparencyChooseTheLists)
{
    // Each row names the materials of two parts and the object's own transparency, then the
    // expected result and lists. An object enters both lists when it has parts for both passes.
    // Any transparency of its own moves it to the translucent list alone, and full transparency
    // drops it.
    const struct
    {
        const char* what;
        bool opaque_part;
        bool blended_part;
        float transparency;
        bool result;
        bool in_opaque;
        bool in_translucent;
    } cases[] = {
        {"opaque only", true, false, 0.0f, true, true, false},
        {"alpha-blended only", false, true, 0.0f, true, false, true},
        {"both", true, true, 0.0f, true, true, true},
        {"no material", false, false, 0.0f, false, false, false},
        {"opaque, object half transparent", true, false, 0.5f, true, false, true},
        {"object fully transparent", true, false, 1.0f, false, false, false},
    };
    for (const auto& c : cases)
    {
        // A new frame for each row, so that the sizes of the lists count this object alone.
        frame_c frame;
        auto object = CubeObject(frame.renderer,
                                 {c.opaque_part ? Opaque() : nullptr, c.blended_part ? Blended() : nullptr});
        object->SetOwnTransparency(c.transparency);
        EXPECT_EQ(frame.Render(*object), c.result) << c.what;
        EXPECT_EQ(frame.opaque.size(), c.in_opaque ? 1u : 0u) << c.what;
        EXPECT_EQ(frame.translucent.size(), c.in_translucent ? 1u : 0u) << c.what;
    }
}

TEST(GeomObjectRenderTest, ObjectsOutOfViewHiddenOrUndrawnAreNotListed)
{
    frame_c frame;
    auto object = CubeObject(frame.renderer, {Opaque()});
    // Half transparent within a half transparent parent: 0.75 in all, still listed.
    object->SetOwnTransparency(0.5f);
    // The second argument is the parent's transparency. What shows through multiplies: 1 - (1 -
    // 0.5) * (1 - 0.5) = 0.75. In the last call below the parent is at 1, which hides an object
    // that is itself opaque.
    EXPECT_TRUE(frame.Render(*object, 0.5f));
    EXPECT_FLOAT_EQ(object->GetEffectiveTransparency(), 0.75f);
    object->SetOwnTransparency(0.0f);
    EXPECT_FALSE(frame.Render(*object, 1.0f));

    // The camera looks along +z, so the object at z = -10 is behind it.
    object->SetPosition({0.0f, 0.0f, -10.0f});
    EXPECT_FALSE(frame.Render(*object));
    object->SetPosition({0.0f, 0.0f, 10.0f});
    // The first argument switches drawing and the second ray tests. Here drawing alone is turned
    // off.
    object->SetEnabled(false, true);
    EXPECT_FALSE(frame.Render(*object));
    object->SetEnabled(true, true);
    EXPECT_TRUE(frame.Render(*object));
    // A parent wholly inside the view passes its code on without a test.
    object->SetPosition({0.0f, 0.0f, -10.0f});
    EXPECT_TRUE(frame.Render(*object, 0.0f, CLIP_INSIDE));
    // The position is the same as in the call before, and only the parent's clip code differs.
    // With 0 the object is not listed.
    EXPECT_FALSE(frame.Render(*object, 0.0f, 0u));
}

TEST(GeomObjectRenderTest, TheBoxMatrixJoinsTheWorldAndTheView)
{
    frame_c frame;
    frame.camera.SetPosition({1.0f, 0.0f, -5.0f});
    frame.camera.SetRotation({0.2f, 0.0f, 0.0f});
    // Update follows the changes to the camera and comes before Render, which needs the new view
    // matrix.
    frame.Update();
    auto object = CubeObject(frame.renderer, {Opaque()}, {2.0f, 0.0f, 10.0f});
    object->SetScale({1.0f, 2.0f, 1.0f});
    ASSERT_TRUE(frame.Render(*object));
    // A point goes through the world matrix first and then through the view matrix, so the product
    // must be taken in this order. The camera is moved and turned, which would expose swapped
    // factors.
    ExpectMatrixNear(object->GetBoxMatrix(), Product(object->GetWorldMatrix(), frame.camera.GetViewMatrix()),
                     "box matrix");
    EXPECT_FALSE(object->GetUniformScale());
    // The uniform-scale mark is worked out anew by Render: (1, 2, 1) clears it and (2, 2, 2) sets
    // it again, since equal factors count as uniform whatever their size.
    object->SetScale({2.0f, 2.0f, 2.0f});
    ASSERT_TRUE(frame.Render(*object));
    EXPECT_TRUE(object->GetUniformScale());
}

TEST(GeomObjectRenderTest, LevelsOfDetailFollowTheCameraDistance)
{
    frame_c frame;
    geom_object_c object("Thing", &frame.renderer);
    mesh_c* near_mesh = object.AddMesh(CubeMesh(frame.renderer, "Near"));
    mesh_c* far_mesh = object.AddMesh(CubeMesh(frame.renderer, "Far"));
    near_mesh->SetLodDistance(10.0f);
    far_mesh->SetLodDistance(50.0f);
    object.SetMeshMaterial(near_mesh, 0, object.AddMaterial(Opaque()));
    object.SetMeshMaterial(far_mesh, 0, object.GetMaterial(0));

    // The limits are inclusive: distance 10 still takes the near mesh and 50 the far one. Beyond
    // the last limit, at 60, the primary mesh becomes null and nothing is listed. The rows after
    // that show that a null primary does not stop a later choice.
    const struct
    {
        float distance;
        mesh_c* primary;
    } cases[] = {
        {5.0f, near_mesh}, {30.0f, far_mesh}, {60.0f, nullptr}, {10.0f, near_mesh}, {50.0f, far_mesh}};
    for (const auto& c : cases)
    {
        object.SetPosition({0.0f, 0.0f, c.distance});
        EXPECT_EQ(frame.Render(object), c.primary != nullptr) << c.distance;
        EXPECT_EQ(object.GetPrimaryMesh(), c.primary) << c.distance;
    }

    // Without any level distance the primary mesh stays whatever the distance.
    near_mesh->SetLodDistance(0.0f);
    far_mesh->SetLodDistance(-1.0f);
    object.SetPrimaryMesh(far_mesh);
    object.SetPosition({0.0f, 0.0f, 500.0f});
    EXPECT_TRUE(frame.Render(object));
    EXPECT_EQ(object.GetPrimaryMesh(), far_mesh);
}

TEST(GeomObjectRenderTest, RenderEvaluatesEnvelopesAndSkinsTheBones)
{
    frame_c frame;
    frame.camera.SetPosition({0.0f, 1.0f, -2.0f});
    frame.Update();
    geom_object_c object("Thing", &frame.renderer);
    mesh_c* mesh = object.AddMesh(CubeMesh(frame.renderer, "Body", 1, 1.0f, 2));
    mesh->SetWeightMapName(0, "Upper");
    mesh->SetWeightMapName(1, "Lower");
    material_c* material = object.AddMaterial(Opaque());
    object.SetMeshMaterial(mesh, 0, material);
    material->AddEnvelope(LinearEnvelope(0, 0, 4, 1), &material->scalar3);
    // The child is added before its parent, and the weight maps are named in the opposite order to
    // the bones. Render therefore has to sort the skeleton and bind the maps before its results
    // can match.
    bone_c* lower = object.AddBone(new bone_c("Lower bone"));
    bone_c* upper = object.AddBone(new bone_c("Upper bone"));
    lower->SetWeightMapName("Lower");
    upper->SetWeightMapName("Upper");
    object.SetBoneParent(lower, upper);
    // Rest and current positions are the same for both bones, so the rotation of the upper bone is
    // the only thing that moves a vertex away from its rest place.
    upper->SetRestPosition({0.0f, 1.0f, 0.0f});
    lower->SetRestPosition({0.0f, 1.0f, 0.0f});
    upper->AddEnvelope(LinearEnvelope(0, 0, 4, 2 * kHalfPi), &upper->GetRotation().x);
    upper->SetPosition({0.0f, 1.0f, 0.0f});
    lower->SetPosition({0.0f, 1.0f, 0.0f});
    object.SetPosition({0.0f, 0.0f, 10.0f});
    // Time 2 is the middle of both envelopes, which run from 0 to 4: the scalar becomes 0.5 and
    // the turn half of 2 * kHalfPi, a quarter turn.
    object.Animate(2.0f);
    ASSERT_TRUE(frame.Render(object));

    EXPECT_FLOAT_EQ(material->scalar3, 0.5f);
    ASSERT_EQ(object.GetBoneOrder().size(), 2u);
    EXPECT_EQ(object.GetBoneOrder()[0], upper);
    ASSERT_EQ(object.GetBonesByWeightMap().size(), 2u);
    EXPECT_EQ(object.GetBonesByWeightMap()[0], upper);
    EXPECT_EQ(object.GetBonesByWeightMap()[1], lower);
    EXPECT_FLOAT_EQ(upper->GetRotation().x, kHalfPi);

    // A vertex one unit along x from the lower joint at rest (object space (1, 2, 0)) turns a
    // quarter about y with the upper bone and lands in camera space.
    matrix4x3_c heading;
    RotationMatrix4x3(heading, kHalfPi, 0.0f, 0.0f);
    // The upper joint rests at (0, 1, 0), so the vertex (1, 2, 0) is (1, 1, 0) as seen from it.
    // That is what gets turned; then the joint's height of 1 and the object's z of 10 are added
    // back.
    const vector3_c turned = ApplyPoint(heading, {1.0f, 1.0f, 0.0f});
    const vector3_c world{turned.x, turned.y + 1.0f, turned.z + 10.0f};
    // The skin matrix goes from the rest pose straight to camera space, so the expected point
    // needs the view matrix as well.
    ExpectVectorNear(ApplyPoint(lower->GetSkinMatrix(), {1.0f, 2.0f, 0.0f}),
                     ApplyPoint(frame.camera.GetViewMatrix(), world), "skinned vertex", 1e-4f);
}

TEST(GeomObjectDrawTest, EachPassDrawsItsPartsBetweenBeginAndReset)
{
    frame_c frame;
    // Part 2 has no material and is drawn in neither pass. It also shifts the numbering: Iron is
    // the third material added, so part 3 draws with material 2.
    auto object = CubeObject(frame.renderer, {Opaque("Wood"), Blended("Glass"), nullptr, Opaque("Iron")});
    object->Animate(1.5f);
    ASSERT_TRUE(frame.Render(*object));
    // Drops what was recorded while building and rendering, so that the list below holds the calls
    // of the two Draw calls alone.
    frame.renderer.ClearCalls();
    object->Draw(false);
    object->Draw(true);
    const std::vector<std::string> expected = {
        "BeginMeshObject(object, [], false)",
        "DrawMesh(0, object, 1.5)",
        "DrawMesh(3, object, 1.5)",
        "ResetPendingMesh()",
        "BeginMeshObject(object, [], false)",
        "DrawMesh(1, object, 1.5)",
        "ResetPendingMesh()",
    };
    EXPECT_EQ(CallTexts(frame.renderer), expected);
    const std::vector<recorded_call_c> draws = frame.renderer.GetCalls("DrawMesh");
    EXPECT_EQ(draws[0].objects[0], object->GetMaterial(0));
    EXPECT_EQ(draws[1].objects[0], object->GetMaterial(2));
    EXPECT_EQ(draws[2].objects[0], object->GetMaterial(1));
    EXPECT_EQ(frame.renderer.GetCalls("BeginMeshObject")[0].objects[0], object.get());

    // A half transparent object draws every part in the translucent pass and none in the other.
    object->SetOwnTransparency(0.5f);
    ASSERT_TRUE(frame.Render(*object));
    frame.renderer.ClearCalls();
    object->Draw(false);
    object->Draw(true);
    const std::vector<std::string> transparent = {
        "BeginMeshObject(object, [], false)",
        "ResetPendingMesh()",
        "BeginMeshObject(object, [], false)",
        "DrawMesh(0, object, 1.5)",
        "DrawMesh(1, object, 1.5)",
        "DrawMesh(3, object, 1.5)",
        "ResetPendingMesh()",
    };
    EXPECT_EQ(CallTexts(frame.renderer), transparent);
}

TEST(GeomObjectDrawTest, TheBonesAndTheClipFlagGoToTheRenderer)
{
    frame_c frame;
    geom_object_c object("Thing", &frame.renderer);
    mesh_c* mesh = object.AddMesh(CubeMesh(frame.renderer, "Body", 1, 1.0f, 2));
    // Map 0 stays unnamed and gets no bone. It must still take its place in the list passed on,
    // since vertices refer to the bones by the number of the map.
    mesh->SetWeightMapName(1, "Arm");
    object.SetMeshMaterial(mesh, 0, object.AddMaterial(Opaque()));
    bone_c* arm = object.AddBone(new bone_c("Arm bone"));
    arm->SetWeightMapName("Arm");
    // The skinned box reaches from z = -3 to 5 around z = 1: it crosses the near plane.
    object.SetPosition({0.0f, 0.0f, 1.0f});
    ASSERT_TRUE(frame.Render(object));
    frame.renderer.ClearCalls();
    object.Draw(false);
    const recorded_call_c begin = frame.renderer.GetCalls("BeginMeshObject").at(0);
    // The text lists null for map 0 and a bone for map 1, and the final true says that the object
    // needs clipping. The recorded objects are the mesh object followed by the bones, so the arm
    // is at index 2.
    EXPECT_EQ(begin.arguments, "object, [null, object], true");
    ASSERT_EQ(begin.objects.size(), 3u);
    EXPECT_EQ(begin.objects[2], arm);
}

TEST(GeomObjectDrawTest, DebugDrawsAndTheShadowPass)
{
    frame_c frame;
    auto object = CubeObject(frame.renderer, {Opaque()});
    bone_c* first = object->AddBone(new bone_c("First"));
    bone_c* second = object->AddBone(new bone_c("Second"));
    object->AddFlags(ITEM_SHADOW_CASTING);
    ASSERT_TRUE(frame.Render(*object));
    ASSERT_TRUE(object->CollectShadowCasters(frame.shadows, &frame.camera));
    frame.renderer.ClearCalls();
    // The shadow pass and the debug view draw the same volume and differ in the colour and opacity
    // passed on. The debug draws of bones and box each use their own colour.
    object->DrawShadow();
    object->DrawShadowVolume();
    object->DrawBones();
    object->DrawBoundingBox();
    // The bounding box is given in object space together with the world matrix, whose last three
    // numbers hold the position (0, 0, 10). Its corners are therefore those of the untransformed
    // cube.
    const std::vector<std::string> expected = {
        "DrawShadow(object, (0, 0, 0), 1)",
        "DrawShadow(object, (0.5, 0.5, 0.5), 0.75)",
        "DrawBone(object, (0.75, 0.5, 0.75), 0.75)",
        "DrawBone(object, (0.75, 0.5, 0.75), 0.75)",
        "DrawBoundingBox((-1, -1, -1), (1, 1, 1), (0.5, 0.75, 0.75), 0.75, [1 0 0 0 1 0 0 0 1 0 0 10])",
    };
    EXPECT_EQ(CallTexts(frame.renderer), expected);
    const std::vector<recorded_call_c> bones = frame.renderer.GetCalls("DrawBone");
    EXPECT_EQ(bones[0].objects[0], first);
    EXPECT_EQ(bones[1].objects[0], second);
    EXPECT_EQ(frame.renderer.GetCalls("DrawShadow")[0].objects[0], object.get());
}

// ---- Ray tests -----------------------------------------------------------------------------------

struct hit_c
{
    bool hit;
    float distance;
    vector3_c normal;
};

// Starts with distance -1 and a zero normal, which stand for "nothing found". The tests read
// distance and normal only after checking that hit is set. _max defaults to no limit.
hit_c Cast(geom_object_c& _object, const vector3_c& _origin, const vector3_c& _direction, bool _translucent,
           bool _mesh, float _max = FLT_MAX)
{
    hit_c result{false, -1.0f, {0, 0, 0}};
    result.hit = _object.RayTest(result.distance, result.normal, {_origin, _direction}, _translucent ? 1 : 0,
                                 _mesh ? 1 : 0, _max);
    return result;
}

TEST(GeomObjectRayTest, BoxAndMeshHitsAndMisses)
{
    recording_renderer_c renderer;
    auto object = CubeObject(renderer, {Opaque()});
    // The direction (0, 0, 2) is not of unit length, yet the distance is 9, so distances are in
    // world units and not in multiples of the direction. The slanted ray runs from the origin to
    // (0.5, 0, 9), which gives sqrt(0.25 + 81). The row with limit 8.5 expects a hit at 9, so the
    // limit is not compared with the exact hit distance.
    const struct
    {
        const char* what;
        vector3_c origin;
        vector3_c direction;
        bool mesh;
        float max;
        bool hit;
        float distance;
        vector3_c normal;
    } cases[] = {
        {"box, straight on", {0.25f, 0.1f, 0}, {0, 0, 2}, false, FLT_MAX, true, 9.0f, {0, 1, 0}},
        {"mesh, straight on", {0.25f, 0.1f, 0}, {0, 0, 2}, true, FLT_MAX, true, 9.0f, {0, 0, -1}},
        {"mesh, from above", {0.5f, 20, 10}, {0, -1, 0}, true, FLT_MAX, true, 19.0f, {0, 1, 0}},
        {"mesh, slanted", {0, 0, 0}, {0.5f, 0, 9}, true, FLT_MAX, true, std::sqrt(81.25f), {0, 0, -1}},
        {"passing by", {0, 0, 0}, {1, 0, 0}, true, FLT_MAX, false, 0, {0, 0, 0}},
        {"pointing away", {0, 0, 0}, {0, 0, -1}, false, FLT_MAX, false, 0, {0, 0, 0}},
        {"beyond the maximum distance", {0, 0, 0}, {0, 0, 1}, false, 7.0f, false, 0, {0, 0, 0}},
        {"within the maximum distance", {0, 0, 0}, {0, 0, 1}, true, 8.5f, true, 9.0f, {0, 0, -1}},
    };
    for (const auto& c : cases)
    {
        const hit_c hit = Cast(*object, c.origin, c.direction, false, c.mesh, c.max);
        EXPECT_EQ(hit.hit, c.hit) << c.what;
        // A wrong hit or miss has already been reported above, and comparing a distance that was
        // not set would only add noise.
        if (!hit.hit || !c.hit)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.what;
        ExpectVectorNear(hit.normal, c.normal, c.what);
    }
    // Drawing stays on and ray tests go off, the reverse of the switch used in the render tests.
    object->SetEnabled(true, false);
    EXPECT_FALSE(Cast(*object, {0, 0, 0}, {0, 0, 1}, true, true).hit);
}

TEST(GeomObjectRayTest, TranslucentPartsNeedTheFlagAndTwoSidedPartsShowTheirBack)
{
    recording_renderer_c renderer;
    auto glass = CubeObject(renderer, {Blended()});
    EXPECT_FALSE(Cast(*glass, {0, 0, 0}, {0, 0, 1}, false, true).hit);
    EXPECT_TRUE(Cast(*glass, {0, 0, 0}, {0, 0, 1}, true, true).hit);
    // The box test alone does not look at materials.
    EXPECT_TRUE(Cast(*glass, {0, 0, 0}, {0, 0, 1}, false, false).hit);

    // From inside the cube only a two-sided material is hit, and then the face ahead, not the one
    // behind the origin; the normal faces the ray.
    auto one_sided = CubeObject(renderer, {Opaque()});
    EXPECT_FALSE(Cast(*one_sided, {0, 0, 10}, {0, 0, 1}, false, true).hit);
    material_c* two_sided_material = Opaque("Two-sided");
    two_sided_material->SetFlags(MATERIAL_TWO_SIDED, true);
    auto two_sided = CubeObject(renderer, {two_sided_material});
    // From z = 10.25 the face ahead is at z = 11, a distance of 0.75. The face at z = 9 lies on
    // the same line at -1.25 and must not win as the smaller number. The face's own normal is (0,
    // 0, 1), so it has to be flipped to face the ray.
    const hit_c hit = Cast(*two_sided, {0, 0, 10.25f}, {0, 0, 1}, false, true);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.distance, 0.75f, 1e-5f);
    ExpectVectorNear(hit.normal, {0, 0, -1}, "normal");

    // A part without a material is tested one-sided.
    auto bare = CubeObject(renderer, {nullptr});
    EXPECT_TRUE(Cast(*bare, {0, 0, 0}, {0, 0, 1}, false, true).hit);
}

TEST(GeomObjectRayTest, TurnedAndUnevenlyScaledObjectsAreHitWhereTheyAre)
{
    recording_renderer_c renderer;
    auto object = CubeObject(renderer, {Opaque()});
    // Uneven scale together with a turn makes lengths in object space differ from those in the
    // world. The distance and normal below are world values, so taking them over from object space
    // unconverted would fail.
    object->SetScale({1.0f, 3.0f, 1.0f});
    object->SetRotation({kHalfPi, 0.0f, 0.0f});
    object->SetPosition({0.0f, 0.0f, 10.0f});
    object->UpdateTransform(nullptr);
    // Turned a quarter about y, the cube still spans z 9..11 and y -3..3. A slanted ray to the
    // point (0, 2.5, 9) of its front face meets it there.
    const hit_c hit = Cast(*object, {0, 0, 0}, {0, 2.5f, 9}, false, true);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.distance, std::sqrt(2.5f * 2.5f + 81.0f), 1e-4f);
    ExpectVectorNear(hit.normal, {0, 0, -1}, "normal");
    // Above the scaled top the ray passes.
    EXPECT_FALSE(Cast(*object, {0, 0, 0}, {0, 3.5f, 9}, false, true).hit);
    // The box answer gives the object's second world axis as the normal.
    const hit_c box = Cast(*object, {0, 0, 0}, {0, 2.5f, 9}, false, false);
    ASSERT_TRUE(box.hit);
    ExpectVectorNear(box.normal, {0, 1, 0}, "box normal");
}

TEST(GeomObjectRayTest, WithSeveralMeshesTheLeastDetailedOneIsTested)
{
    recording_renderer_c renderer;
    geom_object_c object("Thing", &renderer);
    // The first mesh added is the primary one, but the mesh test takes the last in the list. The
    // two are told apart by distance, as the cube's front is at 9 and the plate at 10.
    object.AddMesh(CubeMesh(renderer, "Detailed", 2));
    // A single triangle across the middle of the cube, facing -z.
    auto* plate = new triangle_set_c;
    for (vector3_c p : {vector3_c{-1, -1, 0}, vector3_c{-1, 1, 0}, vector3_c{1, -1, 0}})
        plate->vertices.push_back(Vertex(p));
    plate->indices.push_back(triangle_c(0, 1, 2));
    object.AddMesh(new mesh_c("Plate", Definition("Plate", {plate}), &renderer));
    object.SetPosition({0.0f, 0.0f, 10.0f});
    object.UpdateTransform(nullptr);

    // The plate covers the half of the square where x + y is at most 0. The point (-0.5, -0.5)
    // lies in it; (0.5, 0.5) does not, although the cube would be hit there.
    const hit_c hit = Cast(object, {-0.5f, -0.5f, 0}, {0, 0, 1}, false, true);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.distance, 10.0f, 1e-5f);
    EXPECT_FALSE(Cast(object, {0.5f, 0.5f, 0}, {0, 0, 1}, false, true).hit);
}

// ---- "GEOM" chunk and the object-file loader -----------------------------------------------------

// An object with two levels of detail, three materials (one used by no part), part materials,
// weight maps and a small skeleton.
std::unique_ptr<geom_object_c> RichObject(renderer_c& _renderer, const char* _name = "Rich")
{
    auto object = std::make_unique<geom_object_c>(_name, &_renderer);
    object->SetPosition({0.5f, -0.25f, 12.0f});
    object->SetRotation({0.1f, 0.2f, 0.0f});
    object->AddFlags(ITEM_SHADOW_CASTING);
    object->SetReserveDistance(123.0f);
    material_c* wood = object->AddMaterial(Opaque("Wood"));
    material_c* glass = object->AddMaterial(Blended("Glass"));
    object->AddMaterial(Opaque("Spare"))->scalar1 = 3.0f;
    glass->AddEnvelope(LinearEnvelope(0, 0.25f, 1, 0.5f), &glass->transparency);

    mesh_c* near_mesh = object->AddMesh(CubeMesh(_renderer, "Near", 3, 1.0f, 3));
    near_mesh->SetLodDistance(20.0f);
    near_mesh->SetWeightMapName(0, "Spine");
    near_mesh->SetWeightMapName(2, "Head");
    object->SetMeshMaterial(near_mesh, 0, wood);
    object->SetMeshMaterial(near_mesh, 2, glass);
    mesh_c* far_mesh = object->AddMesh(CubeMesh(_renderer, "Far", 1, 1.0f));
    far_mesh->SetLodDistance(100.0f);
    object->SetMeshMaterial(far_mesh, 0, wood);

    // The bones are added with children first, so their parents lie further on in the list. A
    // reader can link them only after all bones are there, which is why parents are stored as
    // index records.
    bone_c* head = object->AddBone(new bone_c("Head bone"));
    bone_c* spine = object->AddBone(new bone_c("Spine bone"));
    bone_c* hip = object->AddBone(new bone_c("Hip"));
    head->SetWeightMapName("Head");
    spine->SetWeightMapName("Spine");
    head->SetRestPosition({0, 1, 0});
    head->AddEnvelope(LinearEnvelope(0, 0, 2, 1), &head->GetRotation().z);
    object->SetBoneParent(head, spine);
    object->SetBoneParent(spine, hip);
    return object;
}

// Returns the bytes of the object's chunk. The parameter is not const because Write first brings
// the object's derived data up to date, and so may change its flags and links.
bytes_t Written(geom_object_c& _object)
{
    ofs_file_c out;
    _object.Write(out);
    return Contents(out);
}

// Renders the object in both passes and its debug draws at two distances; the calls made.
std::vector<std::string> DrawnCalls(frame_c& _frame, geom_object_c& _object)
{
    _frame.renderer.ClearCalls();
    // With limits of 20 and 100 for the two meshes, z = 12 draws the near one and z = 60 the far
    // one. Setting position and time here makes the calls of two objects comparable whatever state
    // they were in. The object stays at the last position afterwards.
    for (float z : {12.0f, 60.0f})
    {
        _object.SetPosition({0.5f, -0.25f, z});
        _object.Animate(0.5f);
        if (!_frame.Render(_object))
            continue;
        _object.Draw(false);
        _object.Draw(true);
        _object.CollectShadowCasters(_frame.shadows, &_frame.camera);
        _object.DrawShadow();
        _object.DrawBones();
        _object.DrawBoundingBox();
    }
    return CallTexts(_frame.renderer);
}

TEST(GeomObjectChunkTest, ReadsBackWhatItWroteAndDrawsTheSame)
{
    frame_c frame;
    auto object = RichObject(frame.renderer);
    const bytes_t bytes = Written(*object);
    stream_c stream(bytes);
    std::unique_ptr<geom_object_c> read(geom_object_c::Read(*stream.file, &frame.renderer, 0));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(stream.file->IsAtEnd());
    // Writing the object just read must give the same bytes, which also covers fields that have no
    // check of their own below. Hex text makes a difference readable in the failure message.
    EXPECT_EQ(Hex(Written(*read)), Hex(bytes));

    EXPECT_STREQ(read->GetName().c_str(), "Rich");
    EXPECT_EQ(read->GetReserveDistance(), 123.0f);
    EXPECT_EQ(read->GetMaterials().GetCount(), 3u);
    EXPECT_EQ(read->GetMeshes().GetCount(), 2u);
    // The primary mesh after reading is the first one. Which mesh was primary is not restored from
    // the source, unlike in a clone.
    EXPECT_EQ(read->GetPrimaryMesh(), read->GetMesh(0));
    EXPECT_EQ(read->GetMesh(0)->GetMaterial(0), read->GetMaterial(0));
    EXPECT_EQ(read->GetMesh(0)->GetMaterial(1), nullptr);
    EXPECT_EQ(read->GetMesh(0)->GetMaterial(2), read->GetMaterial(1));
    EXPECT_EQ(read->GetMesh(1)->GetMaterial(0), read->GetMaterial(0));
    EXPECT_EQ(read->GetBone(0)->GetParent(), read->GetBone(1));
    EXPECT_EQ(read->GetBone(1)->GetParent(), read->GetBone(2));
    EXPECT_EQ(read->GetBone(2)->GetParent(), nullptr);
    // Geometries come from the cache: the meshes read share the originals'.
    EXPECT_EQ(read->GetMesh(0)->GetGeometry(), object->GetMesh(0)->GetGeometry());

    const std::vector<std::string> original_calls = DrawnCalls(frame, *object);
    const std::vector<std::string> read_calls = DrawnCalls(frame, *read);
    EXPECT_FALSE(original_calls.empty());
    EXPECT_EQ(read_calls, original_calls);
    // Part 2 exists in the near mesh alone, so this call proves that the compared lists include
    // the near level with its translucent part.
    EXPECT_NE(std::find(original_calls.begin(), original_calls.end(), "DrawMesh(2, object, 0.5)"),
              original_calls.end());
}

TEST(GeomObjectChunkTest, WritesTheItemBodyBoundsAndTheRecordsInOrder)
{
    recording_renderer_c renderer;
    auto object = CubeObject(renderer, {Opaque("Wood"), nullptr});
    // Both parts share one material, so two material records with different parts but the same
    // material index are expected below.
    object->GetPrimaryMesh()->SetMaterial(1, object->GetMaterial(0));
    bone_c* child = object->AddBone(new bone_c("Child"));
    bone_c* parent = object->AddBone(new bone_c("Parent"));
    object->SetBoneParent(child, parent);
    // Write brings these up to date before it writes the flags.
    object->UpdateBounds();
    object->ValidateMaterials();
    object->UpdateSkeleton();
    object->BindWeightMaps();

    // Builds the expected chunk by hand: item body, bounds, reserve distance, materials, meshes,
    // material records, bones, parent records. Materials and meshes must come before the records
    // that refer to them by index, and bones before theirs.
    ofs_file_c body;
    object->WriteBody(body);
    body << object->GetBounds() << FLT_MAX;
    object->GetMaterial(0)->Write(body);
    object->GetMesh(0)->Write(body);
    for (std::uint32_t part : {0u, 1u})
    {
        ofs_file_c record;
        // A material record holds mesh, part and material index, so the two records read (0, 0, 0)
        // and (0, 1, 0).
        record << std::uint32_t{0} << part << std::uint32_t{0};
        body << MakeTag("mtrl") << record;
    }
    child->Write(body);
    parent->Write(body);
    ofs_file_c record;
    // A parent record holds the bone's index and its parent's: bone 0 hangs on bone 1. The bone
    // without a parent has no record.
    record << std::uint32_t{0} << std::uint32_t{1};
    body << MakeTag("prnt") << record;
    ofs_file_c chunk;
    chunk << MakeTag("GEOM") << std::uint32_t{4} << body;
    EXPECT_EQ(Hex(Written(*object)), Hex(Contents(chunk)));
}

TEST(GeomObjectChunkTest, ReadingMarksTheSkeletonWeightMapsAndShadowForUpdate)
{
    recording_renderer_c renderer;
    auto object = RichObject(renderer);
    stream_c stream(Written(*object));
    std::unique_ptr<geom_object_c> read(geom_object_c::Read(*stream.file, &renderer, 0));
    ASSERT_NE(read, nullptr);
    // These four bits must be set after reading whatever the file's flags say, because the
    // skeleton order, the binding and the volume are not taken from the file. The mask 0xFF000
    // below leaves the update bits out when comparing the rest.
    const std::uint32_t update_flags = 0x10000 | 0x20000 | 0x40000 | 0x80000;
    EXPECT_EQ(read->GetFlags() & update_flags, update_flags);
    EXPECT_EQ(read->GetFlags() & ~0xFF000u, object->GetFlags() & ~0xFF000u);
}

TEST(GeomObjectChunkTest, LayersAreGeomChunksInSequence)
{
    recording_renderer_c renderer;
    ofs_file_c out;
    RichObject(renderer, "First")->Write(out);
    RichObject(renderer, "Second")->Write(out);
    CubeObject(renderer, {Opaque()})->Write(out);
    const bytes_t bytes = Contents(out);
    const char* names[] = {"First", "Second", "Cube"};
    for (std::uint32_t layer = 0; layer < 3; ++layer)
    {
        // Each layer gets a fresh stream, since a successful Read moves the position past the
        // chunk it took.
        stream_c stream(bytes);
        std::unique_ptr<geom_object_c> read(geom_object_c::Read(*stream.file, &renderer, layer));
        ASSERT_NE(read, nullptr) << layer;
        EXPECT_STREQ(read->GetName().c_str(), names[layer]);
    }
    stream_c stream(bytes);
    EXPECT_EQ(geom_object_c::Read(*stream.file, &renderer, 3), nullptr);
    // Asking for a layer past the last one gives null and puts the position back, so that the
    // caller can try another reader on the same file.
    EXPECT_EQ(stream.file->GetPosition(), 0u);
}

TEST(GeomObjectChunkTest, OtherChunksVersionsAndLwobImagesPastLayer0GiveNothing)
{
    recording_renderer_c renderer;
    bytes_t version_3 = Written(*CubeObject(renderer, {Opaque()}));
    // The version follows the four-byte tag, so byte 4 holds its low byte. Changing it from 4 to 3
    // is enough to make the chunk unknown.
    version_3[4] = 3;
    bytes_t second_version_3;
    {
        ofs_file_c out;
        CubeObject(renderer, {Opaque()})->Write(out);
        // The size before the second write is the offset of the second chunk, whose version is
        // then at that offset + 4. The first chunk stays valid, so the reader has to step over it
        // and check the version of the one it was asked for.
        const std::uint32_t second = out.GetSize();
        CubeObject(renderer, {Opaque()})->Write(out);
        second_version_3 = Contents(out);
        second_version_3[second + 4] = 3;
    }
    const struct
    {
        const char* what;
        bytes_t bytes;
        std::uint32_t layer;
    } cases[] = {
        {"version 3", version_3, 0},
        {"version 3 at the chosen layer", second_version_3, 1},
        {"a null object", WrittenBytes(null_object_c("Plain")), 0},
        {"an LWOB image, layer 1", Bytes({'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'W', 'O', 'B'}), 1},
        {"nothing", {}, 0},
    };
    for (const auto& c : cases)
    {
        stream_c stream(c.bytes);
        // None of these is an error for Read: it returns null and leaves the stream at its start.
        // LoadFile, tested below, has no other reader to fall back on and throws instead.
        EXPECT_EQ(geom_object_c::Read(*stream.file, &renderer, c.layer), nullptr) << c.what;
        EXPECT_EQ(stream.file->GetPosition(), 0u) << c.what;
    }

    memory_file_system_c files;
    files.files["old.geo"] = version_3;
    try
    {
        // The delete matters if no exception comes: the object loaded by mistake is then freed
        // before the failure is recorded.
        delete geom_object_c::LoadFile("old.geo", &renderer, 0);
        ADD_FAILURE() << "no error";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Unknown file format!");
        // Searches for the name instead of comparing it, since the error may hold the full path.
        EXPECT_NE(std::string(error.GetFileName().c_str()).find("old.geo"), std::string::npos);
    }
    files.files["cube.geo"] = Written(*CubeObject(renderer, {Opaque()}));
    std::unique_ptr<geom_object_c> loaded(geom_object_c::LoadFile("cube.geo", &renderer, 0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetName().c_str(), "Cube");
}

// A "GEOM" chunk of an object with one cube mesh, one material and two bones, followed by the
// records given.
bytes_t ChunkWithRecords(renderer_c& _renderer,
                         const std::vector<std::pair<const char*, std::vector<std::uint32_t>>>& _records)
{
    // The part starts without a material and the material is added apart from it, so any link
    // found after reading comes from the records passed in.
    auto object = CubeObject(_renderer, {nullptr});
    object->AddMaterial(Opaque());
    object->AddBone(new bone_c("A"));
    object->AddBone(new bone_c("B"));
    ofs_file_c body;
    object->WriteBody(body);
    body << object->GetBounds() << 1.0f;
    object->GetMaterial(0)->Write(body);
    object->GetMesh(0)->Write(body);
    object->GetBone(0)->Write(body);
    object->GetBone(1)->Write(body);
    for (const auto& [tag, values] : _records)
    {
        ofs_file_c record;
        for (std::uint32_t value : values)
            record << value;
        // The tag is a pointer here and not a literal, so its four letters and the closing zero
        // are passed one by one.
        body << MakeTag({tag[0], tag[1], tag[2], tag[3], 0}) << record;
    }
    ofs_file_c chunk;
    chunk << MakeTag("GEOM") << std::uint32_t{4} << body;
    return Contents(chunk);
}

TEST(GeomObjectChunkTest, RecordsNamingMissingItemsFailAndUnknownRecordsAreSkipped)
{
    recording_renderer_c renderer;
    {
        // Besides two good records there is one with an unknown tag, which has to be skipped by
        // its size, and one for part 9 of a mesh with a single part. That last one is ignored,
        // just as SetMeshMaterial ignores a part that does not exist.
        stream_c stream(ChunkWithRecords(
            renderer, {{"mtrl", {0, 0, 0}}, {"prnt", {1, 0}}, {"what", {1, 2, 3}}, {"mtrl", {0, 9, 0}}}));
        std::unique_ptr<geom_object_c> read(geom_object_c::Read(*stream.file, &renderer, 0));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetMesh(0)->GetMaterial(0), read->GetMaterial(0));
        EXPECT_EQ(read->GetBone(1)->GetParent(), read->GetBone(0));
        EXPECT_TRUE(stream.file->IsAtEnd());
    }
    // The chunk has bones 0 and 1, mesh 0 and material 0, so each index here is just past the end
    // or far beyond. 0xFFFFFFFF is not taken as "no parent". Bad indices raise a list error, while
    // records that are too short raise a file error.
    const struct
    {
        const char* what;
        const char* tag;
        std::vector<std::uint32_t> values;
        bool list_error;
    } cases[] = {
        {"bone index", "prnt", {2, 0}, true},
        {"parent index", "prnt", {0, 0xFFFFFFFF}, true},
        {"mesh index", "mtrl", {1, 0, 0}, true},
        {"material index", "mtrl", {0, 0, 1}, true},
        {"short material record", "mtrl", {0, 0}, false},
        {"short parent record", "prnt", {0}, false},
    };
    for (const auto& c : cases)
    {
        stream_c stream(ChunkWithRecords(renderer, {{c.tag, c.values}}));
        if (c.list_error)
            EXPECT_THROW(geom_object_c::Read(*stream.file, &renderer, 0), list_error_c) << c.what;
        else
            EXPECT_THROW(geom_object_c::Read(*stream.file, &renderer, 0), file_error_c) << c.what;
    }
}

TEST(GeomObjectChunkTest, ChunksOfOtherVersionsInsideAreSkippedWhole)
{
    recording_renderer_c renderer;
    auto object = CubeObject(renderer, {Opaque()});
    ofs_file_c body;
    object->WriteBody(body);
    body << object->GetBounds() << 1.0f;
    for (const char* tag : {"MTRL", "MESH", "BONE"})
    {
        // A chunk whose block looks like records, so that reading it as one would go astray.
        ofs_file_c block;
        // If the reader went into this block, it would find a parent record for bone 7 in an
        // object without bones, and fail.
        block << MakeTag("prnt") << std::uint32_t{8} << std::uint32_t{7} << std::uint32_t{7};
        body << MakeTag({tag[0], tag[1], tag[2], tag[3], 0}) << std::uint32_t{99} << block;
    }
    // A chunk of a known version after the three unknown ones proves that the reader resumed at
    // the right place instead of giving up.
    object->GetMaterial(0)->Write(body);
    ofs_file_c chunk;
    chunk << MakeTag("GEOM") << std::uint32_t{4} << body;
    stream_c stream(Contents(chunk));
    std::unique_ptr<geom_object_c> read(geom_object_c::Read(*stream.file, &renderer, 0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetMaterials().GetCount(), 1u);
    EXPECT_TRUE(read->GetMeshes().IsEmpty());
}

TEST(GeomObjectChunkTest, ACutChunkFailsWithAFileError)
{
    recording_renderer_c renderer;
    auto object = RichObject(renderer);
    const bytes_t bytes = Written(*object);
    // Cuts the chunk at every length. With fewer than 4 bytes there is not even a whole tag, so
    // the content is simply not recognised and null comes back. From 4 bytes on the tag says
    // "GEOM", and whatever is missing after it must end in a file error, wherever the cut falls.
    for (std::size_t size = 0; size < bytes.size(); ++size)
    {
        bytes_t cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        stream_c stream(cut);
        if (size < 4)
            EXPECT_EQ(geom_object_c::Read(*stream.file, &renderer, 0), nullptr) << size;
        else
            EXPECT_THROW(geom_object_c::Read(*stream.file, &renderer, 0), file_error_c) << size;
    }
}

TEST(GeomObjectChunkTest, TheEngineObjectReaderKnowsMeshObjects)
{
    recording_renderer_c renderer;
    const bytes_t bytes = Written(*CubeObject(renderer, {Opaque()}));
    // The reader has to return a mesh object with either setting of its last argument.
    for (bool geometry_only : {false, true})
    {
        stream_c stream(bytes);
        std::unique_ptr<null_object_c> read(ReadEngineObject(*stream.file, &renderer, geometry_only));
        ASSERT_NE(dynamic_cast<geom_object_c*>(read.get()), nullptr) << geometry_only;
        EXPECT_STREQ(read->GetName().c_str(), "Cube");
    }

    // Save writes the chunk as the file's whole contents.
    memory_file_writer_c writer;
    CubeObject(renderer, {Opaque()})->Save("objects/cube.geo");
    const std::string name = MakeFullPath("objects/cube.geo").c_str();
    ASSERT_EQ(writer.files.count(name), 1u);
    // The bytes come from another object built the same way, so this also shows that equal objects
    // give equal files.
    EXPECT_EQ(Hex(writer.files[name]), Hex(bytes));
    memory_file_system_c files;
    files.files[name] = bytes;
    std::unique_ptr<null_object_c> loaded(LoadObjectFile("objects/cube.geo", &renderer, true));
    EXPECT_NE(dynamic_cast<geom_object_c*>(loaded.get()), nullptr);
}

TEST(GeomObjectChunkTest, AnAggregateCarriesMeshObjectsAmongItsItems)
{
    frame_c frame;
    aggregate_c group("Group", &frame.renderer);
    // The aggregate takes ownership of its items, so the unique_ptr has to let go of the object
    // here or it would be deleted twice.
    group.AddItem(RichObject(frame.renderer).release());
    group.AddItem(new null_object_c("Marker"));
    ofs_file_c out;
    group.Write(out);
    stream_c stream(Contents(out));
    std::unique_ptr<aggregate_c> read(aggregate_c::Read(*stream.file, &frame.renderer));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetItems().GetCount(), 2u);
    auto* object = dynamic_cast<geom_object_c*>(read->GetItems().GetHead());
    ASSERT_NE(object, nullptr);
    // The head of the group is the mesh object added first, so the cast holds. Comparing bytes
    // checks the whole object after its way through the aggregate's chunk.
    EXPECT_EQ(Hex(Written(*object)), Hex(Written(*static_cast<geom_object_c*>(group.GetItems().GetHead()))));
}

// ---- Copies --------------------------------------------------------------------------------------

TEST(GeomObjectCopyTest, ACloneOwnsCopiesLinkedAsTheSourcesWere)
{
    frame_c frame;
    auto source = RichObject(frame.renderer);
    // The second mesh is made primary and the shadow volume is built before cloning. A copy that
    // fell back to the first mesh, as reading does, or that left the volume out, would be noticed.
    source->SetPrimaryMesh(source->GetMesh(1));
    ASSERT_TRUE(source->CollectShadowCasters(frame.shadows, &frame.camera));
    std::unique_ptr<geom_object_c> copy(source->Clone());

    EXPECT_EQ(Hex(Written(*copy)), Hex(Written(*source)));
    EXPECT_EQ(copy->GetPrimaryMesh(), copy->GetMesh(1));
    ASSERT_NE(copy->GetShadowMesh(), nullptr);
    // The copy has a shadow mesh of its own, but both refer to one geometry, as meshes share
    // geometries through the cache.
    EXPECT_NE(copy->GetShadowMesh(), source->GetShadowMesh());
    EXPECT_EQ(copy->GetShadowMesh()->GetGeometry(), source->GetShadowMesh()->GetGeometry());
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_NE(copy->GetMaterial(i), source->GetMaterial(i));
        EXPECT_NE(copy->GetBone(i), source->GetBone(i));
    }
    // The links must lead to the copy's own materials and bones. A pointer still aimed at the
    // source would dangle once the source is gone.
    EXPECT_EQ(copy->GetMesh(0)->GetMaterial(2), copy->GetMaterial(1));
    EXPECT_EQ(copy->GetBone(0)->GetParent(), copy->GetBone(1));
    EXPECT_EQ(copy->GetBone(1)->GetParent(), copy->GetBone(2));
    // The copy belongs to no list, so the list pointers must not be taken over from the source.
    EXPECT_EQ(copy->previous, nullptr);
    EXPECT_EQ(copy->next, nullptr);

    // Parts using materials of no list lose them in the copy.
    material_c foreign("Foreign", nullptr);
    source->GetMesh(0)->SetMaterial(1, &foreign);
    std::unique_ptr<geom_object_c> second(source->Clone());
    EXPECT_EQ(second->GetMesh(0)->GetMaterial(1), nullptr);
    // Takes the foreign material off again. Otherwise the source would draw part 1 as well, and
    // its calls would differ from those of the first copy, which has no material there.
    source->GetMesh(0)->SetMaterial(1, nullptr);

    const std::vector<std::string> source_calls = DrawnCalls(frame, *source);
    // The source is destroyed before the copy is drawn, so the copy has to manage without anything
    // the source owned.
    source.reset();
    EXPECT_EQ(DrawnCalls(frame, *copy), source_calls);
}

// ---- Materials' maps -----------------------------------------------------------------------------

TEST(GeomObjectTest, PrepareMapsPreparesEveryMaterial)
{
    image_files_c files;
    files.Add("wall.bmp", PatternImage(4, 2, FORMAT_BGR));
    frame_c frame;
    // These materials are given the renderer, unlike those of Opaque, because their maps load
    // textures. One uses a colour map and the other a bump map, so both kinds and both materials
    // have to be reached.
    auto object = CubeObject(frame.renderer,
                             {new material_c("A", &frame.renderer), new material_c("B", &frame.renderer)});
    object->GetMaterial(0)->SetColorMap(0, "wall.bmp", true, false);
    object->GetMaterial(1)->SetBumpMap("wall.bmp", true);
    object->PrepareMaps();
    // A count of exactly 1 shows that each texture received its image, and that none was filled
    // twice.
    for (map_c* map : {object->GetMaterial(0)->GetColorMap(0), object->GetMaterial(1)->GetBumpMap()})
        EXPECT_EQ(static_cast<recording_texture_c*>(map->GetTexture(0.0f))->GetAssignCount(), 1u);
}

} // namespace
