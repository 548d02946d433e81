/*
 * Tests the particle emitter from its script settings and animation channels to particle births,
 * drawing, chunks and copies. A typical test makes an emitter with Emitter, moves its clock with
 * Animate and then calls frame.Render, the step in which particles are born; Particle reads the
 * outcome back from the mesh vertices. Births are random, so a test seeds the shared random state,
 * peeks at the coming values with NextRandoms and applies the same formulas itself. That makes the
 * order and number of draws part of what is tested, and NextRandoms has to run before the render
 * that spends the values.
 */
#include "engine/emitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/script.h"
#include "engine/aggregate.h"
#include "engine/camera.h"
#include "engine/engine_object.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/scene.h"
#include "engine/sky_box.h"
#include "engine/tests/effect_test_support.h"
#include "engine/texture_map.h"
#include "engine/trail.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// Radians in a full turn, the upper end of the ranges from which angles around an axis are drawn.
constexpr float kTurn = 6.2831855f;
// Radians in a degree. Several tests compare products of this constant with EXPECT_EQ, so its
// precision and the order of the multiplications matter.
constexpr float kDegree = 0.017453292519943295f;

// Applies the lines in order, so where two set the same thing the later one wins. The ASSERT
// leaves this helper at the first line that is not recognised, but the calling test goes on.
void Configure(null_object_c& _item, std::initializer_list<const char*> _lines)
{
    for (const char* line : _lines)
        ASSERT_TRUE(_item.ReadParameters(script_record_c(line))) << line;
}

// An emitter of the given settings at (0, 0, 10), in front of the camera.
std::unique_ptr<emitter_c> Emitter(effect_frame_c& _frame, std::initializer_list<const char*> _lines,
                                   const char* _name = "Fx")
{
    auto emitter = std::make_unique<emitter_c>(_name, &_frame.renderer);
    Configure(*emitter, _lines);
    emitter->SetPosition({0.0f, 0.0f, 10.0f});
    emitter->UpdateTransform(nullptr);
    return emitter;
}

// Multiplies a row vector by the first three rows of the matrix. Row 3 plays no part, so a
// direction is turned but never moved.
vector3_c Times(const vector3_c& _v, const matrix4x3_c& _m)
{
    return {_v.x * _m[0][0] + _v.y * _m[1][0] + _v.z * _m[2][0],
            _v.x * _m[0][1] + _v.y * _m[1][1] + _v.z * _m[2][1],
            _v.x * _m[0][2] + _v.y * _m[1][2] + _v.z * _m[2][2]};
}

// Needs a vector of non-zero length, since it divides by the length without a test.
vector3_c Unit(const vector3_c& _v)
{
    const float length = std::sqrt(_v.x * _v.x + _v.y * _v.y + _v.z * _v.z);
    return {_v.x / length, _v.y / length, _v.z / length};
}

vector3_c Scaled(const vector3_c& _v, float _s)
{
    return {_v.x * _s, _v.y * _s, _v.z * _s};
}

vector3_c Plus(const vector3_c& _a, const vector3_c& _b)
{
    return {_a.x + _b.x, _a.y + _b.y, _a.z + _b.z};
}

// The birth data the four vertices of particle _index share.
struct particle_c
{
    // The place of birth in world space. Later frames leave it alone until the particle is born
    // again.
    vector3_c position;
    // Carried in the vertex normal.
    vector3_c velocity;
    // A time on the emitter's own clock, carried in the x of the second texture coordinates.
    float birth;
    // Carried in the y of the second texture coordinates. The particle is dead once clock - birth
    // reaches this value.
    float lifetime;
};

// Particle _index owns the vertices from 4 * _index to 4 * _index + 3, so particle 2 has 8 to 11.
// The first corner is returned after the other three are checked against it. The mesh must have
// been built and hold that particle, as neither is tested here.
particle_c Particle(const emitter_c& _emitter, std::uint32_t _index)
{
    const triangle_set_c* particles = _emitter.GetParticles();
    const vertex_c& vertex = particles->vertices[4 * _index];
    for (std::uint32_t corner = 1; corner < 4; ++corner)
    {
        const vertex_c& other = particles->vertices[4 * _index + corner];
        // Compares bits and not values, so even 0 and -0 in two corners would count as different.
        EXPECT_EQ(std::memcmp(&other.position, &vertex.position, sizeof(vector3_c)), 0) << _index;
        EXPECT_EQ(std::memcmp(&other.normal, &vertex.normal, sizeof(vector3_c)), 0) << _index;
        EXPECT_EQ(other.texCoords[1].x, vertex.texCoords[1].x) << _index;
        EXPECT_EQ(other.texCoords[1].y, vertex.texCoords[1].y) << _index;
    }
    return {vertex.position, vertex.normal, vertex.texCoords[1].x, vertex.texCoords[1].y};
}

// How often the vertices were sent to the geometry, which tells a render that gave birth from one
// that did not. The cast holds because the tests build the mesh with a recording renderer; without
// a mesh the call would go through a null pointer.
std::uint32_t UpdateCount(const emitter_c& _emitter)
{
    return static_cast<const recording_geometry_c*>(_emitter.GetMesh()->GetGeometry())->GetUpdateCount();
}

bytes_t Written(null_object_c& _item)
{
    ofs_file_c out;
    _item.Write(out);
    return Contents(out);
}

// Gives null when the reader does not take the chunk. When it does, the stream must be at its end,
// which catches a reader that stops short of the chunk's last byte.
std::unique_ptr<emitter_c> ReadEmitter(const bytes_t& _bytes, renderer_c* _renderer)
{
    stream_c stream(_bytes);
    std::unique_ptr<emitter_c> emitter(emitter_c::Read(*stream.file, _renderer));
    if (emitter)
    {
        EXPECT_TRUE(stream.file->IsAtEnd());
    }
    return emitter;
}

// ---- Settings ------------------------------------------------------------------------------------

TEST(EmitterTest, StartsAsAnEruptingDiscWithoutParticles)
{
    effect_frame_c frame;
    emitter_c emitter("Fx", &frame.renderer);
    // 0x8000 is the disc and 0x2000 the eruption; 0x15 is the remainder. The mesh-dirty bit
    // 0x20000 is absent because no particle count has been set yet.
    EXPECT_EQ(emitter.GetFlags(), 0xA015u);
    EXPECT_EQ(emitter.GetParticleCount(), 0u);
    EXPECT_EQ(emitter.GetSizeStart(), 1.0f);
    EXPECT_EQ(emitter.GetSizeEnd(), 1.0f);
    ExpectVectorNear(emitter.GetColorStart(), {1, 1, 1}, "colour start", 0.0f);
    ExpectVectorNear(emitter.GetColorEnd(), {1, 1, 1}, "colour end", 0.0f);
    EXPECT_EQ(emitter.GetEmissionInterval(), 0.1f);
    // The mark of an emitter that has not emitted yet. The first eruption sees it and spreads
    // births over whole lifetimes.
    EXPECT_EQ(emitter.GetLastEmissionTime(), -FLT_MAX);
    EXPECT_EQ(emitter.GetMesh(), nullptr);
    EXPECT_EQ(emitter.GetMap(), nullptr);
    box_extent_c box;
    emitter.GetBoundingBox(box);
    // Nothing but half the particle size.
    ExpectVectorNear(box.minimum, {-0.5f, -0.5f, -0.5f}, "minimum", 0.0f);
    ExpectVectorNear(box.maximum, {0.5f, 0.5f, 0.5f}, "maximum", 0.0f);
}

TEST(EmitterTest, SettersKeepTheirValuesInRange)
{
    // The interval is 1 / frequency with the frequency held between FLT_EPSILON and 30: 4 gives
    // 0.25, and 100 gives 1/30. Zero, negative values and NaN all end at the lower bound, so the
    // division never meets a zero or a NaN.
    struct
    {
        float frequency;
        float interval;
    } const frequencies[] = {
        {10.0f, 0.1f},
        {4.0f, 0.25f},
        {29.0f, 1.0f / 29.0f},
        {30.0f, 1.0f / 30.0f},
        {100.0f, 1.0f / 30.0f},
        {0.0f, 1.0f / FLT_EPSILON},
        {FLT_EPSILON, 1.0f / FLT_EPSILON},
        {-3.0f, 1.0f / FLT_EPSILON},
        {NAN, 1.0f / FLT_EPSILON},
    };
    effect_frame_c frame;
    emitter_c emitter("Fx", &frame.renderer);
    for (const auto& test : frequencies)
    {
        emitter.SetFrequency(test.frequency);
        EXPECT_EQ(emitter.GetEmissionInterval(), test.interval) << test.frequency;
    }

    // Each end is clamped by itself: the negative start becomes 0 while the end keeps its 2.
    emitter.SetParticleSize(-1.0f, 2.0f);
    EXPECT_EQ(emitter.GetSizeStart(), 0.0f);
    EXPECT_EQ(emitter.GetSizeEnd(), 2.0f);
    emitter.SetRadius(-4.0f);
    EXPECT_EQ(emitter.GetRadius(), 0.0f);
    emitter.SetRadius(4.0f);
    EXPECT_EQ(emitter.GetRadius(), 4.0f);

    // Only a change of the count marks the mesh.
    emitter.SetParticleCount(0);
    EXPECT_EQ(emitter.GetFlags() & EMITTER_MESH_DIRTY, 0u);
    emitter.SetParticleCount(7);
    EXPECT_EQ(emitter.GetFlags() & EMITTER_MESH_DIRTY, EMITTER_MESH_DIRTY);
    // Building clears the mark, so the next call with the same 7 can show that it does not set it
    // again.
    emitter.Build();
    emitter.SetParticleCount(7);
    EXPECT_EQ(emitter.GetFlags() & EMITTER_MESH_DIRTY, 0u);
    // No Build follows, so the clamped count is checked without making a pool of that size.
    emitter.SetParticleCount(0xFFFFFFFFu);
    EXPECT_EQ(emitter.GetParticleCount(), emitter_c::max_particle_count);
}

TEST(EmitterTest, ExactlyOneModeAndOneShapeStaySet)
{
    effect_frame_c frame;
    emitter_c emitter("Fx", &frame.renderer);
    const std::uint32_t modes = EMITTER_ERUPTION | EMITTER_EXPLOSION;
    const std::uint32_t shapes = EMITTER_DISC | EMITTER_CIRCLE;

    // Adding the other mode or shape to an eruption from a disc is undone at once.
    emitter.AddFlags(EMITTER_EXPLOSION | EMITTER_CIRCLE);
    EXPECT_EQ(emitter.GetFlags() & (modes | shapes), EMITTER_ERUPTION | EMITTER_DISC);

    // The keywords replace the mode and the shape, unlike AddFlags, which merely adds a bit beside
    // the existing one.
    Configure(emitter, {"Explosion", "Circle R=1"});
    EXPECT_EQ(emitter.GetFlags() & (modes | shapes), EMITTER_EXPLOSION | EMITTER_CIRCLE);
    // Removing the only mode or shape brings the default back.
    emitter.RemoveFlags(EMITTER_EXPLOSION | EMITTER_CIRCLE);
    EXPECT_EQ(emitter.GetFlags() & (modes | shapes), EMITTER_ERUPTION | EMITTER_DISC);

    emitter.SetEmissionMode(EMITTER_EXPLOSION);
    emitter.SetShape(EMITTER_CIRCLE);
    // 0x1000 is the additive bit and not a mode, and 0 is not a shape. Both calls must be ignored,
    // and the stray bit must not slip into the flags, which the last check looks at.
    emitter.SetEmissionMode(0x1000);
    emitter.SetShape(0);
    EXPECT_EQ(emitter.GetFlags() & (modes | shapes), EMITTER_EXPLOSION | EMITTER_CIRCLE);
    EXPECT_EQ(emitter.GetFlags() & EMITTER_ADDITIVE, 0u);
}

TEST(EmitterKeywordTest, EachKeywordSetsItsValues)
{
    // A row pairs a script line with the values it must leave behind. The rows also cover the
    // short forms of names, mixed case, clamping and text where a number belongs, such as
    // "Particles many", which counts as 0.
    struct
    {
        const char* line;
        std::function<void(const emitter_c&)> check;
    } const tests[] = {
        {"Eruption", [](const emitter_c& _e) { EXPECT_EQ(_e.GetEmissionInterval(), 0.1f); }},
        {"eruption FREQUENCY=4", [](const emitter_c& _e) { EXPECT_EQ(_e.GetEmissionInterval(), 0.25f); }},
        {"Eruption F=100", [](const emitter_c& _e) { EXPECT_EQ(_e.GetEmissionInterval(), 1.0f / 30.0f); }},
        {"Eruption F=0",
         [](const emitter_c& _e) { EXPECT_EQ(_e.GetEmissionInterval(), 1.0f / FLT_EPSILON); }},
        {"Explosion", [](const emitter_c& _e) { EXPECT_EQ(_e.GetFlags() & 0x6000u, 0x4000u); }},
        {"Circle RADIUS=3",
         [](const emitter_c& _e)
         {
             EXPECT_EQ(_e.GetFlags() & 0x18000u, 0x10000u);
             EXPECT_EQ(_e.GetRadius(), 3.0f);
         }},
        {"Disc R=-2",
         [](const emitter_c& _e)
         {
             // The keyword sets the shape even though its negative radius is clamped to 0.
             EXPECT_EQ(_e.GetFlags() & 0x18000u, 0x8000u);
             EXPECT_EQ(_e.GetRadius(), 0.0f);
         }},
        {"Particles 12", [](const emitter_c& _e) { EXPECT_EQ(_e.GetParticleCount(), 12u); }},
        {"Particles -5", [](const emitter_c& _e) { EXPECT_EQ(_e.GetParticleCount(), 0u); }},
        {"Particles many", [](const emitter_c& _e) { EXPECT_EQ(_e.GetParticleCount(), 0u); }},
        {"Additive 1", [](const emitter_c& _e) { EXPECT_EQ(_e.GetFlags() & 0x1000u, 0x1000u); }},
        {"ParticleSize",
         [](const emitter_c& _e)
         {
             // The loop below sets both sizes to 7 first, so a 1 here shows that the bare keyword
             // writes its defaults and does not just leave the old sizes.
             EXPECT_EQ(_e.GetSizeStart(), 1.0f);
             EXPECT_EQ(_e.GetSizeEnd(), 1.0f);
         }},
        {"ParticleSize 2 END=5",
         [](const emitter_c& _e)
         {
             EXPECT_EQ(_e.GetSizeStart(), 2.0f);
             EXPECT_EQ(_e.GetSizeEnd(), 5.0f);
         }},
        {"ParticleSize START=-1",
         [](const emitter_c& _e)
         {
             // START is clamped to 0, and the END that was not given falls back to 1 and not to
             // the 7 set before.
             EXPECT_EQ(_e.GetSizeStart(), 0.0f);
             EXPECT_EQ(_e.GetSizeEnd(), 1.0f);
         }},
        {"ParticleColor {0.5 0.25 0} END={0 0 1}",
         [](const emitter_c& _e)
         {
             ExpectVectorNear(_e.GetColorStart(), {0.5f, 0.25f, 0.0f}, "start", 0.0f);
             ExpectVectorNear(_e.GetColorEnd(), {0.0f, 0.0f, 1.0f}, "end", 0.0f);
         }},
        {"ParticleColor START={255 0 0}",
         [](const emitter_c& _e)
         {
             // Components given up to 255 are brought down to the range up to 1, whereas the row
             // above keeps its 0.5 and 0.25 as they are. The division may round, hence the small
             // tolerance.
             ExpectVectorNear(_e.GetColorStart(), {1.0f, 0.0f, 0.0f}, "start", 1e-6f);
             ExpectVectorNear(_e.GetColorEnd(), {1.0f, 1.0f, 1.0f}, "end", 0.0f);
         }},
        {"Velocity 2",
         [](const emitter_c& _e)
         {
             // A single value fills both ends of the range, so nothing is left to chance.
             EXPECT_EQ(_e.GetVelocityMinimum(), 2.0f);
             EXPECT_EQ(_e.GetVelocityMaximum(), 2.0f);
         }},
        {"Velocity 2 MAX=6",
         [](const emitter_c& _e)
         {
             // A named end replaces its own side and the plain value keeps the other.
             EXPECT_EQ(_e.GetVelocityMinimum(), 2.0f);
             EXPECT_EQ(_e.GetVelocityMaximum(), 6.0f);
         }},
        {"Velocity MINIMUM=1 MAXIMUM=3",
         [](const emitter_c& _e)
         {
             EXPECT_EQ(_e.GetVelocityMinimum(), 1.0f);
             EXPECT_EQ(_e.GetVelocityMaximum(), 3.0f);
         }},
        {"Angle 90",
         [](const emitter_c& _e)
         {
             // A cone whose half-angle is 45 degrees.
             EXPECT_EQ(_e.GetAngleMinimum() * 0.5f, 45.0f * kDegree);
             EXPECT_EQ(_e.GetAngleMaximum() * 0.5f, 45.0f * kDegree);
         }},
        {"Angle 60 MIN=20",
         [](const emitter_c& _e)
         {
             // Here the plain value ends up as the maximum, because the named end is the minimum.
             // Both are full cone angles in radians.
             EXPECT_EQ(_e.GetAngleMinimum(), 20.0f * kDegree);
             EXPECT_EQ(_e.GetAngleMaximum(), 60.0f * kDegree);
         }},
        {"Lifetime 1.5 MAX=4",
         [](const emitter_c& _e)
         {
             EXPECT_EQ(_e.GetLifetimeMinimum(), 1.5f);
             EXPECT_EQ(_e.GetLifetimeMaximum(), 4.0f);
         }},
        {"Lifetime",
         [](const emitter_c& _e)
         {
             EXPECT_EQ(_e.GetLifetimeMinimum(), 0.0f);
             EXPECT_EQ(_e.GetLifetimeMaximum(), 0.0f);
         }},
        {"Gravity {0 -9.5 2}",
         [](const emitter_c& _e) {
             ExpectVectorNear(_e.GetGravity(), {0.0f, -9.5f, 2.0f}, "gravity", 0.0f);
         }},
        {"DepthTest 0", [](const emitter_c& _e) { EXPECT_EQ(_e.GetFlags() & ITEM_DEPTH_TEST, 0u); }},
    };
    effect_frame_c frame;
    for (const auto& test : tests)
    {
        // A fresh emitter for each row keeps the settings of one line from hiding a fault in the
        // next.
        emitter_c emitter("Fx", &frame.renderer);
        emitter.SetParticleSize(7.0f, 7.0f);
        EXPECT_TRUE(emitter.ReadParameters(script_record_c(test.line))) << test.line;
        SCOPED_TRACE(test.line);
        test.check(emitter);
    }
}

TEST(EmitterKeywordTest, MissingRequiredValuesThrowAndChangeNothing)
{
    effect_frame_c frame;
    // "Circle 3" is in the list because the radius has to be named, and "Map MIP=0" because an
    // option does not stand in for the file.
    for (const char* line : {"Disc", "Circle RADIUS", "Circle 3", "Particles", "Gravity", "Additive", "Map",
                             "MapList", "Map MIP=0"})
    {
        emitter_c emitter("Fx", &frame.renderer);
        // The checks after the throw matter as much as the throw: a keyword must validate its
        // values before it touches shape, radius, count or map.
        EXPECT_THROW(emitter.ReadParameters(script_record_c(line)), command_error_c) << line;
        EXPECT_EQ(emitter.GetFlags(), 0xA015u) << line;
        EXPECT_EQ(emitter.GetRadius(), 0.0f) << line;
        EXPECT_EQ(emitter.GetParticleCount(), 0u) << line;
        EXPECT_EQ(emitter.GetMap(), nullptr) << line;
    }
    emitter_c emitter("Fx", &frame.renderer);
    // A keyword the emitter does not know and an empty record are answered with false and no
    // exception.
    EXPECT_FALSE(emitter.ReadParameters(script_record_c("Segments 4")));
    EXPECT_FALSE(emitter.ReadParameters(script_record_c("")));
    // A file that is not there is the file's error.
    EXPECT_THROW(emitter.ReadParameters(script_record_c("Map missing.bmp")), file_error_c);
    EXPECT_THROW(emitter.ReadParameters(script_record_c("MapList missing.txt")), file_error_c);
    EXPECT_EQ(emitter.GetMap(), nullptr);
}

TEST(EmitterKeywordTest, MapAndMapListMakeMapsThatDoNotWrap)
{
    effect_frame_c frame;
    // Leading blanks, a trailing tab, a carriage return, lines of pure white space and a last line
    // without a newline must together yield just three names.
    frame.images.system.Add("list.txt", std::string("  a.bmp\t\r\n\n \t \nb.bmp\nc.bmp"));
    frame.images.system.Add("blank.txt", std::string(" \n\t\n\n"));
    emitter_c emitter("Fx", &frame.renderer);

    Configure(emitter, {"Map a.bmp"});
    auto* still = dynamic_cast<still_map_c*>(emitter.GetMap());
    ASSERT_NE(still, nullptr);
    EXPECT_FALSE(still->GetWrap());
    EXPECT_TRUE(still->GetTexture(0)->GetDefinition().IsMipmapping());
    EXPECT_FALSE(still->GetTexture(0)->GetDefinition().IsHighQuality());
    Configure(emitter, {"Map b.bmp MIP=0 HQ=1"});
    // Fetched again because the keyword has put a new map in place of the one the pointer named.
    still = dynamic_cast<still_map_c*>(emitter.GetMap());
    ASSERT_NE(still, nullptr);
    EXPECT_FALSE(still->GetTexture(0)->GetDefinition().IsMipmapping());
    EXPECT_TRUE(still->GetTexture(0)->GetDefinition().IsHighQuality());

    Configure(emitter, {"MapList list.txt"});
    auto* sequence = dynamic_cast<sequent_map_c*>(emitter.GetMap());
    ASSERT_NE(sequence, nullptr);
    EXPECT_FALSE(sequence->GetWrap());
    ASSERT_EQ(sequence->GetFrameCount(), 3u);
    const char* names[] = {"a.bmp", "b.bmp", "c.bmp"};
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        const texture_def_c& definition = sequence->GetFrame(i)->GetDefinition();
        // The definition may hold a longer path than the list gave, so the name is searched for
        // inside it.
        EXPECT_EQ(std::string(definition.GetImagePath().c_str()).find(names[i]) != std::string::npos, true)
            << i;
        EXPECT_TRUE(definition.IsMipmapping());
        EXPECT_FALSE(definition.IsHighQuality());
    }
    // The values that hold when the line names no options; the next MapList line changes each of
    // them.
    EXPECT_EQ(sequence->GetFrameOffset(), 0);
    EXPECT_EQ(sequence->GetFramesPerSecond(), 30.0f);
    EXPECT_TRUE(sequence->IsLooping());
    EXPECT_FALSE(sequence->IsBidirectional());

    Configure(emitter, {"MapList list.txt OFFSET=2 FPS=12.5 LOOP=0 BIDIRECTIONAL=1 MIPMAPPING=0 HQ=1"});
    sequence = dynamic_cast<sequent_map_c*>(emitter.GetMap());
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetFrameOffset(), 2);
    EXPECT_EQ(sequence->GetFramesPerSecond(), 12.5f);
    EXPECT_FALSE(sequence->IsLooping());
    EXPECT_TRUE(sequence->IsBidirectional());
    EXPECT_FALSE(sequence->GetFrame(0)->GetDefinition().IsMipmapping());
    EXPECT_TRUE(sequence->GetFrame(0)->GetDefinition().IsHighQuality());

    // A list of blank lines leaves the emitter without a map.
    Configure(emitter, {"MapList blank.txt"});
    // The sequence set by the previous line must be gone as well, not kept because the new list
    // has nothing to offer.
    EXPECT_EQ(emitter.GetMap(), nullptr);
}

TEST(EmitterTest, EnvelopesDriveTheAnimatableSettingsByChannel)
{
    effect_frame_c frame;
    emitter_c emitter("Fx", &frame.renderer);
    // Each envelope is a straight line over the times 0 to 1, so at 0.5 it gives the middle: 5
    // between 0 and 10, -2 between 0 and -4, and 0.5 between 1 and 0.
    emitter.AddEnvelope(LinearEnvelope(0.0f, 0.0f, 1.0f, 10.0f),
                        emitter.GetChannel(emitter_c::CHANNEL_VELOCITY_MAXIMUM));
    emitter.AddEnvelope(LinearEnvelope(0.0f, 0.0f, 1.0f, -4.0f),
                        emitter.GetChannel(emitter_c::CHANNEL_GRAVITY + 1));
    emitter.AddEnvelope(LinearEnvelope(0.0f, 1.0f, 1.0f, 0.0f),
                        emitter.GetChannel(emitter_c::CHANNEL_COLOR_END + 2));
    // AddEnvelope is given a pointer to the setting and must find the channel number from it.
    // Vectors take one channel for each component: gravity y is 141, so gravity starts at 140, and
    // the end colour's z is 133, so that colour starts at 131.
    EXPECT_EQ(emitter.GetEnvelopes()[0].channel, 135u);
    EXPECT_EQ(emitter.GetEnvelopes()[1].channel, 141u);
    EXPECT_EQ(emitter.GetEnvelopes()[2].channel, 133u);
    emitter.Animate(0.5f);
    EXPECT_FLOAT_EQ(emitter.GetVelocityMaximum(), 5.0f);
    EXPECT_FLOAT_EQ(emitter.GetGravity().y, -2.0f);
    EXPECT_FLOAT_EQ(emitter.GetColorEnd().z, 0.5f);
    // The count, sizes, radius and state are not channels; the item's own still are.
    for (std::uint32_t channel : {124u, 125u, 126u, 127u, 143u, 158u, 161u, 167u, 168u})
        EXPECT_EQ(emitter.GetChannel(channel), nullptr) << channel;
    EXPECT_NE(emitter.GetChannel(null_object_c::CHANNEL_TRANSPARENCY), nullptr);
    // Valid numbers stop at 167, which makes the 168 in the list above the first one past the end.
    EXPECT_EQ(emitter.GetChannelCount(), 168u);
}

// ---- Particles -----------------------------------------------------------------------------------

TEST(EmitterParticleTest, TheMeshHoldsFourVerticesAndTwoTrianglesAParticle)
{
    effect_frame_c frame;
    auto emitter = Emitter(frame, {"Particles 3"});
    emitter->Build();
    ASSERT_NE(emitter->GetMesh(), nullptr);
    const geometry_def_c& definition = emitter->GetMesh()->GetDefinition();
    EXPECT_STREQ(definition.name.c_str(), "Fx");
    // The two sets of texture coordinates are needed because the first holds the quad corners and
    // the second the birth time and lifetime.
    EXPECT_TRUE(definition.format == vertex_format_c(true, 0, 0, true, false, 2));
    EXPECT_TRUE(definition.dynamic);
    EXPECT_TRUE(definition.procedural);
    ASSERT_EQ(definition.primitiveSets.size(), 1u);
    const triangle_set_c* particles = emitter->GetParticles();
    ASSERT_NE(particles, nullptr);
    // Three particles with four vertices each give 12, and with two triangles each give 6.
    ASSERT_EQ(particles->vertices.size(), 12u);
    ASSERT_EQ(particles->indices.size(), 6u);
    const vector2_c corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        // The two triangles share the diagonal from the first to the third corner. For particle 1
        // they are (4, 5, 6) and (6, 7, 4).
        EXPECT_TRUE(particles->indices[2 * i] == triangle_c(4 * i, 4 * i + 1, 4 * i + 2)) << i;
        EXPECT_TRUE(particles->indices[2 * i + 1] == triangle_c(4 * i + 2, 4 * i + 3, 4 * i)) << i;
        for (std::uint32_t corner = 0; corner < 4; ++corner)
        {
            const vertex_c& vertex = particles->vertices[4 * i + corner];
            EXPECT_EQ(vertex.texCoords[0].x, corners[corner].x);
            EXPECT_EQ(vertex.texCoords[0].y, corners[corner].y);
            // A zero lifetime marks a particle that has not been born, since it counts as dead at
            // any clock time from 0 on.
            EXPECT_EQ(vertex.texCoords[1].x, 0.0f);
            EXPECT_EQ(vertex.texCoords[1].y, 0.0f);
        }
    }
    EXPECT_EQ(emitter->GetFlags() & EMITTER_MESH_DIRTY, 0u);

    // A new count builds a new mesh; 0 particles leave none, and nothing is drawn.
    Configure(*emitter, {"Particles 0"});
    emitter->Build();
    EXPECT_EQ(emitter->GetMesh(), nullptr);
    emitter->Animate(1.0f);
    EXPECT_FALSE(frame.Render(*emitter));
    EXPECT_TRUE(frame.translucent.empty());
    // Without a renderer there is no mesh either.
    emitter_c bare("Bare", nullptr);
    // The count is accepted without a renderer, but Build has nothing to make a geometry with and
    // must leave the mesh null.
    bare.SetParticleCount(4);
    bare.Build();
    EXPECT_EQ(bare.GetMesh(), nullptr);
}

TEST(EmitterParticleTest, UpdatesBeforeARebuildStayWithinThePool)
{
    // The wanted count and the size of the pool differ between a count change and the next Build.
    // The updates must go by the pool: with 50 wanted and 3 built, a loop up to the count would
    // write far past the 12 vertices.
    effect_frame_c frame;
    auto emitter = Emitter(frame, {"Particles 3", "Lifetime 1"});
    emitter->Build();
    Configure(*emitter, {"Particles 50"});
    emitter->Animate(1.0f);
    emitter->UpdateEruption();
    emitter->Animate(3.0f);
    emitter->UpdateExplosion();
    EXPECT_EQ(emitter->GetParticles()->vertices.size(), 12u);
    // Particle 2 is the last one in the old pool. Its birth is 3 because the explosion computes 3
    // - fmod(3 - 1, 1) = 3.
    EXPECT_EQ(Particle(*emitter, 2).birth, 3.0f);
    emitter->Build();
    // Only the rebuild brings the 50 particles, with four vertices each.
    EXPECT_EQ(emitter->GetParticles()->vertices.size(), 200u);
}

// A shape, its radius and the number of random values one Spawn should use up.
struct spawn_case_c
{
    const char* shape;
    float radius;
    int draws;
};

TEST(EmitterParticleTest, SpawnFollowsTheShapeConeSpeedAndLifetimeFormulas)
{
    // Tilt, spin, speed and lifetime take 4 draws. A shape with a radius adds one for the angle
    // around it, and a disc one more for the distance from the centre. A radius of 0 skips the
    // placement draws altogether.
    const spawn_case_c cases[] = {
        {"Disc", 2.0f, 6}, {"Circle", 2.0f, 5}, {"Disc", 0.0f, 4}, {"Circle", 0.0f, 4}};
    for (const spawn_case_c& test : cases)
    {
        SCOPED_TRACE(std::string(test.shape) + " " + std::to_string(test.radius));
        effect_frame_c frame;
        const std::string shape = std::string(test.shape) + " R=" + std::to_string(test.radius);
        auto emitter =
            Emitter(frame, {shape.c_str(), "Velocity 2 MAX=6", "Angle 60 MIN=20", "Lifetime 1 MAX=3"});
        emitter->SetRotation({0.5f, 0.3f, 0.2f});
        emitter->SetPosition({1.0f, 2.0f, 30.0f});
        // Spawn is called directly, without a render in between, so the new rotation and position
        // have to be brought into the transform here.
        emitter->UpdateTransform(nullptr);
        matrix4x3_c rotation;
        RotationMatrix4x3(rotation, 0.5f, 0.3f, 0.2f);

        SetRandomStateForTesting(4242);
        // Peeks without using anything up, so Spawn starts from the same state. The formulas below
        // then take the values in the order in which Spawn draws them; swapping two of them would
        // break the match.
        const std::vector<float> r = NextRandoms(test.draws);
        std::size_t next = 0;
        vector3_c position{1.0f, 2.0f, 30.0f};
        if (test.radius > 0.0f)
        {
            const float around = Between(0.0f, kTurn, r[next++]);
            // A circle places particles on its rim. A disc draws the distance evenly, so the area
            // near the centre gets more particles than the edge.
            const float distance = test.shape[0] == 'D' ? Between(0.0f, test.radius, r[next++]) : test.radius;
            // The offset lies in the emitter's own xy plane and is turned into the world by the
            // rotation before it is added to the position.
            position =
                Plus(position,
                     Scaled(Unit(Times({std::cos(around), std::sin(around), 0.0f}, rotation)), distance));
        }
        // The script gives full cone angles of 20 to 60 degrees, so the tilt away from the axis
        // runs from 10 to 30.
        const float tilt = Between(10.0f * kDegree, 30.0f * kDegree, r[next++]);
        const float spin = Between(0.0f, kTurn, r[next++]);
        // A tilt of 0 gives (0, 0, 1) whatever the spin, so the cone opens along the emitter's own
        // z axis. The spin carries the tilted direction around that axis.
        const vector3_c direction{std::sin(tilt) * std::sin(spin), -std::sin(tilt) * std::cos(spin),
                                  std::cos(tilt)};
        const vector3_c velocity = Scaled(Unit(Times(direction, rotation)), Between(2.0f, 6.0f, r[next++]));
        const float lifetime = Between(1.0f, 3.0f, r[next++]);

        vector3_c spawned_position;
        vector3_c spawned_velocity;
        float spawned_lifetime = 0.0f;
        emitter->Spawn(spawned_position, spawned_velocity, spawned_lifetime);
        ExpectVectorNear(spawned_position, position, "position", 1e-4f);
        ExpectVectorNear(spawned_velocity, velocity, "velocity", 1e-4f);
        EXPECT_FLOAT_EQ(spawned_lifetime, lifetime);
        // Exactly the draws the formulas need.
        const std::uint32_t after = GetRandomStateForTesting();
        // Starts again from the seed and draws the expected number of values. Equal end states
        // show that Spawn drew neither more nor fewer, which matters because an extra draw would
        // shift the values of each later particle.
        SetRandomStateForTesting(4242);
        for (int i = 0; i < test.draws; ++i)
            Random();
        EXPECT_EQ(GetRandomStateForTesting(), after);
    }
}

TEST(EmitterParticleTest, EruptionSpreadsTheFirstBirthsAndRespawnsTheDeadEachInterval)
{
    effect_frame_c frame;
    auto emitter = Emitter(frame, {"Particles 6", "Lifetime 1 MAX=2", "Velocity 3", "Eruption F=10"});
    SetRandomStateForTesting(777);
    emitter->Animate(1.0f);
    // Each particle draws its spin, lifetime and birth: the tilt and speed ranges are empty.
    std::vector<float> r = NextRandoms(18);
    // The first render also builds the mesh, which nothing has done before this point.
    ASSERT_TRUE(frame.Render(*emitter));
    EXPECT_EQ(emitter->GetLastEmissionTime(), 1.0f);
    EXPECT_EQ(UpdateCount(*emitter), 1u);
    std::vector<particle_c> first;
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        const particle_c particle = Particle(*emitter, i);
        // Each particle uses three values in a row: 3 * i is its spin, 3 * i + 1 its lifetime and
        // 3 * i + 2 its birth.
        const float lifetime = Between(1.0f, 2.0f, r[3 * i + 1]);
        // Catching up: births spread over the particle's whole lifetime.
        EXPECT_FLOAT_EQ(particle.lifetime, lifetime) << i;
        // The lifetime must be drawn first because the range of the birth depends on it. With a
        // lifetime of 1.5 the birth falls between -0.5 and 1, so the emitter looks as if it had
        // been running for a while.
        EXPECT_FLOAT_EQ(particle.birth, Between(1.0f - lifetime, 1.0f, r[3 * i + 2])) << i;
        ExpectVectorNear(particle.position, {0.0f, 0.0f, 10.0f}, "position", 0.0f);
        // The cone has no width, so the spin that was drawn has no effect and the speed of 3
        // points straight along z.
        ExpectVectorNear(particle.velocity, {0.0f, 0.0f, 3.0f}, "velocity", 1e-6f);
        first.push_back(particle);
    }

    // Less than an interval later nothing happens.
    emitter->Animate(1.05f);
    ASSERT_TRUE(frame.Render(*emitter));
    EXPECT_EQ(UpdateCount(*emitter), 1u);
    EXPECT_EQ(emitter->GetLastEmissionTime(), 1.0f);

    // Later, only the particles that have lived their lifetime are born again, within the last
    // interval before the last emission time.
    const float now = 1.65f;
    emitter->Animate(now);
    const float e = emitter->GetEmitterTime();
    // The emission time stays on the grid of intervals that starts at 1.0: 1.65 - fmod(0.65, 0.1)
    // is about 1.6. Taking the clock time itself would let the rhythm drift with the frame rate.
    const float last = e - std::fmod(e - 1.0f, 0.1f);
    std::vector<std::uint32_t> dead;
    // The same test of age against lifetime as the emitter must make, applied to the births
    // remembered from the first render.
    for (std::uint32_t i = 0; i < 6; ++i)
        if (e - first[i].birth >= first[i].lifetime)
            dead.push_back(i);
    // With none dead or all six dead, one of the two branches below would never run, so the seed
    // has to give a mixture.
    ASSERT_FALSE(dead.empty());
    ASSERT_LT(dead.size(), 6u);
    r = NextRandoms(static_cast<int>(3 * dead.size()));
    ASSERT_TRUE(frame.Render(*emitter));
    EXPECT_FLOAT_EQ(emitter->GetLastEmissionTime(), last);
    // One update for the render, however many particles were born in it.
    EXPECT_EQ(UpdateCount(*emitter), 2u);
    std::size_t k = 0;
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        const particle_c particle = Particle(*emitter, i);
        // The dead indices are in rising order, so k is both the place in that list and the number
        // of rebirths so far. It selects the three random values that belong to this particle,
        // since the living draw nothing.
        if (k < dead.size() && dead[k] == i)
        {
            EXPECT_FLOAT_EQ(particle.lifetime, Between(1.0f, 2.0f, r[3 * k + 1])) << i;
            EXPECT_FLOAT_EQ(particle.birth, Between(last - 0.1f, last, r[3 * k + 2])) << i;
            ++k;
        }
        else
        {
            // Exact equality, because a living particle must not be written at all.
            EXPECT_EQ(particle.birth, first[i].birth) << i;
            EXPECT_EQ(particle.lifetime, first[i].lifetime) << i;
        }
    }
}

TEST(EmitterParticleTest, ExplosionBirthsEveryParticleAtOnceAfterTheLongestLifetime)
{
    effect_frame_c frame;
    auto emitter = Emitter(frame, {"Explosion", "Particles 3", "Lifetime 0.5 MAX=1.5", "Angle 40"});
    SetRandomStateForTesting(99);
    emitter->Animate(2.0f);
    // Spin and lifetime each.
    std::vector<float> r = NextRandoms(6);
    ASSERT_TRUE(frame.Render(*emitter));
    EXPECT_EQ(emitter->GetLastEmissionTime(), 2.0f);
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        const particle_c particle = Particle(*emitter, i);
        EXPECT_EQ(particle.birth, 2.0f);
        EXPECT_FLOAT_EQ(particle.lifetime, Between(0.5f, 1.5f, r[2 * i + 1]));
        // No speed: the particles wait where they were born.
        ExpectVectorNear(particle.velocity, {0, 0, 0}, "velocity", 1e-6f);
    }
    // One unit after the explosion is less than the longest lifetime of 1.5, so the next one has
    // to wait.
    emitter->Animate(3.0f);
    ASSERT_TRUE(frame.Render(*emitter));
    EXPECT_EQ(UpdateCount(*emitter), 1u);

    emitter->Animate(3.7f);
    ASSERT_TRUE(frame.Render(*emitter));
    // The period is the longest lifetime: 3.7 - fmod(1.7, 1.5) is about 3.5, so the new explosion
    // is dated to when it was due and not to the frame that shows it.
    const float last = emitter->GetEmitterTime() - std::fmod(emitter->GetEmitterTime() - 2.0f, 1.5f);
    EXPECT_FLOAT_EQ(emitter->GetLastEmissionTime(), last);
    EXPECT_EQ(UpdateCount(*emitter), 2u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Particle(*emitter, i).birth, emitter->GetLastEmissionTime());
}

TEST(EmitterParticleTest, AnExplosionWithoutLifetimeDoesNotTurnItsTimesIntoNaN)
{
    effect_frame_c frame;
    // No lifetime is given, so the period between explosions is 0 and fmod by 0 would be NaN. Once
    // stored as the last emission time, a NaN would spoil the later comparisons too. The emission
    // time must instead follow the clock.
    auto emitter = Emitter(frame, {"Explosion", "Particles 2"});
    for (float time : {1.0f, 1.5f, 2.0f})
    {
        emitter->Animate(time);
        ASSERT_TRUE(frame.Render(*emitter));
        EXPECT_EQ(emitter->GetLastEmissionTime(), time);
        EXPECT_EQ(Particle(*emitter, 1).birth, time);
    }
}

TEST(EmitterParticleTest, RewindingKeepsTheClockAndCatchesUpAtTheNextEruption)
{
    effect_frame_c frame;
    auto emitter = Emitter(frame, {"Particles 8", "Lifetime 3", "Eruption F=2"});
    SetRandomStateForTesting(5);
    emitter->Animate(2.0f);
    ASSERT_TRUE(frame.Render(*emitter));
    EXPECT_EQ(emitter->GetEmitterTime(), 2.0f);
    std::vector<float> births;
    for (std::uint32_t i = 0; i < 8; ++i)
        births.push_back(Particle(*emitter, i).birth);

    // An animation time below the previous one counts as a rewind. The emitter's clock does not go
    // back with it, as the births of living particles are dated on that clock.
    emitter->Animate(0.5f);
    EXPECT_EQ(emitter->GetEmitterTime(), 2.0f);
    EXPECT_EQ(emitter->GetPreviousEmitterTime(), 2.0f);
    // Forgetting the last emission is what makes the next eruption catch up.
    EXPECT_EQ(emitter->GetLastEmissionTime(), -FLT_MAX);
    emitter->Animate(2.0f);
    // The clock adds the step of the animation time to what it already had: 2 + (2 - 0.5) = 3.5.
    EXPECT_EQ(emitter->GetEmitterTime(), 3.5f);

    // The dead are born again over their whole lifetime rather than over the last interval. The
    // angle, speed and lifetime ranges are empty: each draws its spin and its birth.
    std::vector<std::uint32_t> dead;
    // The first births lie between -1 and 2, so those up to 0.5 are dead by 3.5.
    for (std::uint32_t i = 0; i < 8; ++i)
        if (3.5f - births[i] >= 3.0f)
            dead.push_back(i);
    ASSERT_FALSE(dead.empty());
    ASSERT_LT(dead.size(), 8u);
    const std::vector<float> r = NextRandoms(static_cast<int>(2 * dead.size()));
    ASSERT_TRUE(frame.Render(*emitter));
    EXPECT_EQ(emitter->GetLastEmissionTime(), 3.5f);
    std::size_t k = 0;
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        // Two values belong to each rebirth, the spin at 2 * k and the birth at 2 * k + 1. The
        // increment inside the index moves k on only when a dead particle has been checked.
        if (k < dead.size() && dead[k] == i)
            EXPECT_FLOAT_EQ(Particle(*emitter, i).birth, Between(3.5f - 3.0f, 3.5f, r[2 * k++ + 1])) << i;
        else
            EXPECT_EQ(Particle(*emitter, i).birth, births[i]) << i;
    }
}

TEST(EmitterParticleTest, HiddenOrOutOfViewEmittersSpawnNothingButTheirClockRuns)
{
    effect_frame_c frame;
    auto emitter = Emitter(frame, {"Particles 2", "Lifetime 1", "Eruption F=10"});
    emitter->SetPosition({0.0f, 0.0f, -50.0f});
    // Built by hand because the checks below read the mesh before any render has succeeded.
    emitter->Build();
    emitter->RemoveFlags(ITEM_DRAWN);
    emitter->Animate(1.0f);
    EXPECT_FALSE(frame.Render(*emitter));
    emitter->AddFlags(ITEM_DRAWN);
    emitter->Animate(2.0f);
    // Behind the camera.
    EXPECT_FALSE(frame.Render(*emitter));
    EXPECT_EQ(UpdateCount(*emitter), 0u);
    // Since nothing was emitted, the first render that succeeds still has its catching up to do.
    EXPECT_EQ(emitter->GetLastEmissionTime(), -FLT_MAX);
    EXPECT_EQ(Particle(*emitter, 0).lifetime, 0.0f);

    emitter->SetPosition({0.0f, 0.0f, 10.0f});
    emitter->Animate(3.0f);
    // Wholly transparent.
    EXPECT_FALSE(frame.Render(*emitter, 1.0f));
    EXPECT_EQ(UpdateCount(*emitter), 0u);
    // The same moment without the transparency. The refused render before it must not have used up
    // the emission, or no particle would be born here.
    ASSERT_TRUE(frame.Render(*emitter));
    // The clock follows the animation through the frames in which the emitter was not drawn.
    EXPECT_EQ(emitter->GetEmitterTime(), 3.0f);
    EXPECT_EQ(emitter->GetLastEmissionTime(), 3.0f);
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        // Caught up: born within the last lifetime.
        EXPECT_GE(Particle(*emitter, i).birth, 2.0f) << i;
        EXPECT_LE(Particle(*emitter, i).birth, 3.0f) << i;
        EXPECT_EQ(Particle(*emitter, i).lifetime, 1.0f) << i;
    }
}

// ---- Frame ---------------------------------------------------------------------------------------

TEST(EmitterRenderTest, TheCubeGrowsWithGravitySpeedAndSize)
{
    effect_frame_c frame;
    auto emitter = Emitter(
        frame, {"Particles 1", "Lifetime 2", "Velocity 1 MAX=4", "ParticleSize 1 END=3", "Gravity {1 3 -2}"});
    // The first render has no earlier position to compare with, so it must report a speed of 0 and
    // not a jump to z = 10.
    emitter->Animate(0.0f);
    ASSERT_TRUE(frame.Render(*emitter));
    EXPECT_EQ(emitter->GetMaximumSpeed(), 0.0f);
    emitter->Animate(0.5f);
    emitter->SetPosition({3.0f, 0.0f, 10.0f});
    ASSERT_TRUE(frame.Render(*emitter));
    ExpectVectorNear(emitter->GetPreviousWorldPosition(), {0.0f, 0.0f, 10.0f}, "previous", 0.0f);
    // Moving 3 units in a step of 0.5 is a speed of 6.
    EXPECT_FLOAT_EQ(emitter->GetMaximumSpeed(), 6.0f);
    // (largest gravity x lifetime / 2 + own speed + particle speed) x lifetime + larger size / 2.
    const float extent = (3.0f * 2.0f * 0.5f + 6.0f + 4.0f) * 2.0f + 1.5f;
    box_extent_c box;
    emitter->GetBoundingBox(box);
    ExpectVectorNear(box.minimum, {-extent, -extent, -extent}, "minimum");
    ExpectVectorNear(box.maximum, {extent, extent, extent}, "maximum");

    // A slower step does not lower the maximum.
    emitter->Animate(1.5f);
    emitter->SetPosition({4.0f, 0.0f, 10.0f});
    frame.Render(*emitter);
    EXPECT_FLOAT_EQ(emitter->GetMaximumSpeed(), 6.0f);
}

TEST(EmitterRenderTest, AVisibleEmitterIsListedAsTranslucentAndDrawsThroughItsSlot)
{
    effect_frame_c frame;
    auto emitter = Emitter(frame, {"Particles 2", "Lifetime 1"});
    emitter->SetOwnTransparency(0.5f);
    emitter->Animate(1.25f);
    ASSERT_TRUE(frame.Render(*emitter));
    EXPECT_TRUE(frame.opaque.empty());
    ASSERT_EQ(frame.translucent.size(), 1u);
    EXPECT_EQ(frame.translucent[0], emitter.get());
    // The box is placed by the emitter's position first and the camera's view second.
    ExpectMatrixNear(emitter->GetBoxMatrix(), Product(Translation({0, 0, 10}), frame.camera.GetViewMatrix()),
                     "box matrix");

    // Drops the calls recorded while preparing, so the list below holds just the two draws.
    frame.renderer.ClearCalls();
    emitter->Draw(true);
    emitter->DrawBoundingBox();
    const std::vector<std::string> calls = frame.DrawCalls();
    ASSERT_EQ(calls.size(), 2u);
    // The last argument tells whether clipping is needed. It is false here because the box lies
    // wholly inside the view.
    EXPECT_EQ(calls[0], "DrawEmitter(object, 1.25, false)");
    // Searching backwards from position 0 makes this a comparison with the start of the text,
    // which leaves out the matrix that follows.
    EXPECT_EQ(
        calls[1].rfind("DrawBoundingBox((-0.5, -0.5, -0.5), (0.5, 0.5, 0.5), (0.5, 0.75, 0.75), 0.75, [", 0),
        0u)
        << calls[1];
    EXPECT_EQ(frame.renderer.GetCalls()[0].objects[0], emitter.get());

    // A box that crosses the side of the view is drawn with clipping.
    emitter->SetPosition({0.0f, 0.0f, 1.0f});
    ASSERT_TRUE(frame.Render(*emitter));
    frame.renderer.ClearCalls();
    emitter->Draw(true);
    EXPECT_EQ(frame.DrawCalls(), std::vector<std::string>{"DrawEmitter(object, 1.25, true)"});
}

TEST(EmitterRenderTest, ASceneDrawsTheEmitterInItsTranslucentPass)
{
    recording_renderer_c renderer;
    renderer.SetResolution(1024, 768);
    scene_c scene("stage", &renderer);
    scene.AddNewCamera("eye")->SetPosition({0.0f, 0.0f, -20.0f});
    // Handed to the scene as a raw pointer and not deleted in this test; it is still read through
    // this pointer after the draw.
    auto* emitter = new emitter_c("Fx", &renderer);
    Configure(*emitter, {"Particles 4", "Lifetime 1"});
    scene.AddItem(emitter);
    scene.StartAnimation(0.0f, 0.0f, 10.0f, false);
    scene.SetTime(2.0f, true);
    // Prepare has to follow SetTime: it fills the translucent list and lets the emitter emit at
    // time 2, which Draw then shows.
    scene.Prepare();
    ASSERT_EQ(scene.GetTranslucentList().size(), 1u);
    renderer.ClearCalls();
    scene.Draw();
    const std::vector<recorded_call_c> draws = renderer.GetCalls("DrawEmitter");
    ASSERT_EQ(draws.size(), 1u);
    // The depth sort's box query between Prepare and Draw keeps the clip state.
    EXPECT_EQ(draws[0].arguments, "object, 2, false");
    EXPECT_EQ(emitter->GetLastEmissionTime(), 2.0f);
}

// ---- Chunk ---------------------------------------------------------------------------------------

TEST(EmitterChunkTest, ReadsBackEverythingButTheColours)
{
    effect_frame_c frame;
    // The explosion line is followed by an eruption line, so the emitter is written as an eruption
    // with an interval of 0.25.
    auto emitter =
        Emitter(frame, {"Particles 5", "ParticleSize 2 END=3", "ParticleColor {1 0 0} END={0 1 0}",
                        "Velocity 4 MAX=5", "Angle 60 MIN=30", "Lifetime 6 MAX=7", "Gravity {8 9 10}",
                        "Circle R=11", "Explosion", "Eruption F=4", "Additive 1", "Map a.bmp HQ=1"});
    emitter->SetOwnTransparency(0.25f);
    const bytes_t bytes = Written(*emitter);
    auto read = ReadEmitter(bytes, &frame.renderer);
    ASSERT_NE(read, nullptr);
    // Writing the copy again covers what the chunk holds. A setting that was never written would
    // pass unnoticed, so the getters are checked one by one as well.
    EXPECT_EQ(Hex(Written(*read)), Hex(bytes));
    EXPECT_STREQ(read->GetName().c_str(), "Fx");
    EXPECT_EQ(read->GetFlags(), emitter->GetFlags());
    EXPECT_EQ(read->GetTransparency(), 0.25f);
    ExpectVectorNear(read->GetPosition(), {0, 0, 10}, "position", 0.0f);
    EXPECT_EQ(read->GetParticleCount(), 5u);
    EXPECT_EQ(read->GetSizeStart(), 2.0f);
    EXPECT_EQ(read->GetSizeEnd(), 3.0f);
    EXPECT_EQ(read->GetVelocityMinimum(), 4.0f);
    EXPECT_EQ(read->GetVelocityMaximum(), 5.0f);
    EXPECT_EQ(read->GetAngleMinimum(), 30.0f * kDegree);
    EXPECT_EQ(read->GetAngleMaximum(), 60.0f * kDegree);
    EXPECT_EQ(read->GetLifetimeMinimum(), 6.0f);
    EXPECT_EQ(read->GetLifetimeMaximum(), 7.0f);
    ExpectVectorNear(read->GetGravity(), {8, 9, 10}, "gravity", 0.0f);
    EXPECT_EQ(read->GetRadius(), 11.0f);
    EXPECT_EQ(read->GetEmissionInterval(), 0.25f);
    // The colours are not part of the chunk, so a read emitter starts with white instead of the
    // red and green set above.
    ExpectVectorNear(read->GetColorStart(), {1, 1, 1}, "colour start", 0.0f);
    ExpectVectorNear(read->GetColorEnd(), {1, 1, 1}, "colour end", 0.0f);
    ASSERT_NE(read->GetMap(), nullptr);
    // The map is a new object, but its texture comes from the renderer's cache and is therefore
    // the same one.
    EXPECT_EQ(read->GetMap()->GetTexture(0), emitter->GetMap()->GetTexture(0));
    EXPECT_FALSE(read->GetMap()->GetWrap());
    // The chunk carries no mesh, so the mark must be set for the next render to build one.
    EXPECT_EQ(read->GetFlags() & EMITTER_MESH_DIRTY, EMITTER_MESH_DIRTY);

    // Read emitters render like the original.
    SetRandomStateForTesting(31);
    emitter->Animate(1.0f);
    ASSERT_TRUE(frame.Render(*emitter));
    // Seeding again gives the second emitter the random values the first one used. Without this
    // the births would differ even for identical settings.
    SetRandomStateForTesting(31);
    read->Animate(1.0f);
    ASSERT_TRUE(frame.Render(*read));
    for (std::uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Particle(*read, i).birth, Particle(*emitter, i).birth);
        ExpectVectorNear(Particle(*read, i).position, Particle(*emitter, i).position, "position", 0.0f);
    }
}

TEST(EmitterChunkTest, WritesTheItemBodyTheSettingsAndTheMap)
{
    effect_frame_c frame;
    emitter_c emitter("Fx", &frame.renderer);
    Configure(emitter, {"Particles 5", "ParticleSize 2 END=3", "Velocity 4 MAX=5", "Angle 90",
                        "Lifetime 6 MAX=7", "Gravity {8 9 10}", "Disc R=11", "Eruption F=4"});
    layout_c body;
    // 0x20000 is the mesh-dirty bit, set by "Particles 5" and written with the other flags because
    // no Build has cleared it.
    AppendItemBody(body, "Fx", 0xA015 | 0x20000);
    // The order is fixed: count, both sizes, then the minimum and maximum of speed, angle and
    // lifetime. The next line adds gravity, radius and the interval (1/4, not the frequency),
    // which makes one count and 13 floats.
    body.U32(5).F32(2).F32(3).F32(4).F32(5).F32(90 * kDegree).F32(90 * kDegree).F32(6).F32(7);
    body.F32(8).F32(9).F32(10).F32(11).F32(0.25f);
    EXPECT_EQ(Hex(Written(emitter)), Hex(ChunkLayout("EMIT", 5, body.bytes)));

    Configure(emitter, {"Map a.bmp"});
    const bytes_t map = MapBytes(*emitter.GetMap());
    // The map follows the settings as a sub-chunk whose size counts the map's bytes alone, without
    // the tag and the size field. Without a map the sub-chunk is left out, as the comparison above
    // shows.
    body.Text("colr").U32(static_cast<std::uint32_t>(map.size())).Append(map);
    EXPECT_EQ(Hex(Written(emitter)), Hex(ChunkLayout("EMIT", 5, body.bytes)));
}

TEST(EmitterChunkTest, OtherChunksVersionsAndCutsAreHandled)
{
    effect_frame_c frame;
    auto emitter = Emitter(frame, {"Particles 2", "Map a.bmp"});
    bytes_t bytes = Written(*emitter);
    auto read = [&frame](ifs_file_c& _file) { return emitter_c::Read(_file, &frame.renderer); };

    ExpectLeftUnread(ChunkLayout("TRAL", 5, {}), read);
    bytes_t other_version = bytes;
    // Bytes 0 to 3 are the tag and byte 4 is the low byte of the version, so this turns version 5
    // into 4.
    other_version[4] = 4;
    ExpectLeftUnread(other_version, read);
    ExpectCutsFail(bytes, read);

    // A pool beyond the limit is refused before anything is allocated.
    layout_c body;
    // The count comes right after the item body. The 13 zeros complete the settings, so the
    // refusal cannot be blamed on a body that ends too soon.
    AppendItemBody(body, "Fx", 0xA015).U32(emitter_c::max_particle_count + 1);
    for (int i = 0; i < 13; ++i)
        body.F32(0);
    stream_c huge(ChunkLayout("EMIT", 5, body.bytes));
    EXPECT_THROW(emitter_c::Read(*huge.file, &frame.renderer), file_error_c);

    // Unknown sub-chunks are skipped; a "colr" without a map inside leaves none.
    layout_c extra;
    extra.Text("junk").U32(4).U32(7).Text("colr").U32(4).U32(0);
    bytes_t with_extra(body.bytes);
    // The body ends with the count and 13 floats, so the count starts 13 * 4 + 4 = 56 bytes before
    // the end.
    const std::size_t count_at = with_extra.size() - 13 * 4 - 4;
    // Low byte first: 3 followed by three zeros is the count 3, which replaces the refused one and
    // makes the body valid.
    with_extra[count_at] = 3;
    with_extra[count_at + 1] = with_extra[count_at + 2] = with_extra[count_at + 3] = 0;
    with_extra.insert(with_extra.end(), extra.bytes.begin(), extra.bytes.end());
    auto odd = ReadEmitter(ChunkLayout("EMIT", 5, with_extra), &frame.renderer);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->GetParticleCount(), 3u);
    EXPECT_EQ(odd->GetMap(), nullptr);

    // A map needs the renderer's texture cache.
    stream_c stream(bytes);
    // Version and layout are those of a good chunk; the missing renderer is the one thing wrong.
    // It is reported as a bad argument and not as a damaged file.
    EXPECT_THROW(emitter_c::Read(*stream.file, nullptr), std::invalid_argument);
}

TEST(EmitterChunkTest, TheEngineObjectReaderAndSaveKnowEmitters)
{
    effect_frame_c frame;
    auto emitter = Emitter(frame, {"Particles 2"});
    // Has to exist before Save is called, so that the written file lands in its table.
    memory_file_writer_c writer;
    emitter->Save("fx.emt");
    const std::string name = MakeFullPath("fx.emt").c_str();
    // The file is listed under its full path and not under the short name given to Save.
    ASSERT_EQ(writer.files.count(name), 1u);
    EXPECT_EQ(Hex(writer.files[name]), Hex(Written(*emitter)));
    stream_c stream(writer.files[name]);
    std::unique_ptr<null_object_c> read(ReadEngineObject(*stream.file, &frame.renderer, false));
    // The general reader picks the class from the chunk itself, so the type has to be confirmed
    // before the static cast below.
    ASSERT_NE(dynamic_cast<emitter_c*>(read.get()), nullptr);
    EXPECT_EQ(static_cast<emitter_c*>(read.get())->GetParticleCount(), 2u);
}

TEST(EmitterChunkTest, AnAggregateCarriesEmittersTrailsAndSkyBoxesAmongItsItems)
{
    effect_frame_c frame;
    aggregate_c group("Group", &frame.renderer);
    // The items go to the group as raw pointers, and the test does not delete them.
    emitter_c* emitter = new emitter_c("Fx", &frame.renderer);
    Configure(*emitter, {"Particles 4", "Map a.bmp"});
    group.AddItem(emitter);
    trail_c* trail = new trail_c("Streak", &frame.renderer);
    Configure(*trail, {"Segments 5"});
    group.AddItem(trail);
    sky_box_c* sky_box = new sky_box_c("Sky", &frame.renderer);
    sky_box->SetFaceMap(2, "c.bmp", false, false);
    group.AddItem(sky_box);
    group.AddItem(new null_object_c("Marker"));

    stream_c stream(Written(group));
    std::unique_ptr<aggregate_c> read(aggregate_c::Read(*stream.file, &frame.renderer));
    ASSERT_NE(read, nullptr);
    // The items must come back in the order in which they were added, since the checks below go by
    // index.
    ASSERT_EQ(read->GetItems().GetCount(), 4u);
    const auto* read_emitter = dynamic_cast<const emitter_c*>(read->GetItems().At(0));
    const auto* read_trail = dynamic_cast<const trail_c*>(read->GetItems().At(1));
    const auto* read_sky = dynamic_cast<const sky_box_c*>(read->GetItems().At(2));
    ASSERT_NE(read_emitter, nullptr);
    ASSERT_NE(read_trail, nullptr);
    ASSERT_NE(read_sky, nullptr);
    EXPECT_EQ(read_emitter->GetParticleCount(), 4u);
    EXPECT_NE(read_emitter->GetMap(), nullptr);
    EXPECT_EQ(read_trail->GetSegments(), 5u);
    EXPECT_NE(read_sky->GetFaceMap(2), nullptr);
    EXPECT_STREQ(read->GetItems().At(3)->GetName().c_str(), "Marker");
}

// ---- Copies --------------------------------------------------------------------------------------

TEST(EmitterCopyTest, AClonesParticlesAndMapAreItsOwn)
{
    effect_frame_c frame;
    auto emitter = Emitter(frame, {"Particles 3", "Lifetime 1 MAX=2", "Velocity 1 MAX=2", "Map a.bmp",
                                   "ParticleColor {0.5 0.5 0.5}"});
    emitter->Animate(1.0f);
    ASSERT_TRUE(frame.Render(*emitter));
    std::unique_ptr<emitter_c> copy(emitter->Clone());
    ASSERT_NE(copy->GetMesh(), nullptr);
    EXPECT_NE(copy->GetMesh(), emitter->GetMesh());
    EXPECT_NE(copy->GetParticles(), emitter->GetParticles());
    EXPECT_NE(copy->GetMap(), emitter->GetMap());
    // The clone has its own map object, so changing the map of one leaves the other alone, while
    // the texture behind both is shared.
    EXPECT_EQ(copy->GetMap()->GetTexture(0), emitter->GetMap()->GetTexture(0));
    EXPECT_EQ(copy->GetEmitterTime(), 1.0f);
    EXPECT_EQ(copy->GetLastEmissionTime(), 1.0f);
    ExpectVectorNear(copy->GetColorStart(), {0.5f, 0.5f, 0.5f}, "colour", 0.0f);
    EXPECT_EQ(copy->GetFlags(), emitter->GetFlags());
    // Remembered before the clone moves on, to show afterwards that the original's particle was
    // not touched.
    const particle_c before = Particle(*emitter, 0);
    EXPECT_EQ(Particle(*copy, 0).birth, before.birth);

    copy->Animate(10.0f);
    ASSERT_TRUE(frame.Render(*copy));
    // At 10 each particle of the clone has outlived its lifetime of at most 2 and is born again
    // within the last interval of 0.1, far above 5. The original keeps its birth, which was at
    // most 1.
    EXPECT_GT(Particle(*copy, 0).birth, 5.0f);
    EXPECT_EQ(Particle(*emitter, 0).birth, before.birth);
    // A mesh shared with the clone would have counted the clone's update here as well.
    EXPECT_EQ(UpdateCount(*emitter), 1u);
}

TEST(EmitterTest, PrepareMapsRebuildsTheMapsTexture)
{
    effect_frame_c frame;
    auto emitter = Emitter(frame, {"Map a.bmp"});
    emitter->PrepareMaps();
    const auto* texture = static_cast<const recording_texture_c*>(emitter->GetMap()->GetTexture(0));
    EXPECT_EQ(texture->GetAssignCount(), 1u);
    // Without a map the call must simply do nothing; the test has no more to check than that it
    // returns.
    emitter_c bare("Bare", &frame.renderer);
    bare.PrepareMaps();
}

} // namespace
