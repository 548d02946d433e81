/*
 * Takes a camera from its settings to the results that depend on them, checking matrices and rays
 * against values worked out by hand. Setters only store values; UpdateTransform then builds the
 * world and view matrices, UpdateAspect combines the zoom with the renderer's viewport, and
 * UpdateProjection uses both, so the tests call them before they read a result. Screen rays are
 * checked by sending points on them back through the view and projection matrices. The remaining
 * tests cover the animated zoom, copying, and the chunk a camera is saved in, including input that
 * must be refused.
 */
#include "engine/camera.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include "base/node_list.h"
#include "engine/tests/engine_test_support.h"
#include "tools/testing/recording_renderer.h"

namespace
{

const float kPi = 3.14159265358979f;

// Multiplies a row vector with w = 1 by the matrix and returns clip coordinates without dividing
// by w. Callers divide themselves, and must use points off the camera plane, where w would be 0.
vector4_c Project(const matrix4x4_c& _m, const vector3_c& _p)
{
    float in[4] = {_p.x, _p.y, _p.z, 1.0f};
    float out[4] = {0, 0, 0, 0};
    // Each output component sums one column of the matrix, so the fourth row acts as the offset
    // added to the point.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out[column] += in[row] * _m[row][column];
    return {out[0], out[1], out[2], out[3]};
}

// ---- Zoom, aspect and projection -----------------------------------------------------------------

TEST(CameraProjectionTest, FieldOfViewSetsTheZoom)
{
    // The angle is the full vertical field of view in radians, and the zoom is 1 / tan(angle / 2).
    // Half of 60 degrees is 30, whose tangent is 0.57735, which gives 1.73205.
    struct fov_case_c
    {
        float angle, zoom;
    } cases[] = {
        {kPi / 2, 1.0f},
        {kPi / 3, 1.7320508f},          // 1 / tan(30 degrees)
        {2 * std::atan(0.5f), 2.0f},    // half angle whose tangent is 0.5
        {2 * std::atan(0.3125f), 3.2f}, // the default zoom
    };
    for (const fov_case_c& test : cases)
    {
        camera_c camera("eye");
        camera.SetFieldOfView(test.angle);
        EXPECT_NEAR(camera.GetZoom(), test.zoom, 2e-6f) << test.angle;
    }
    EXPECT_FLOAT_EQ(camera_c("new").GetZoom(), 3.2f);
}

TEST(CameraProjectionTest, AspectAndProjectionAtSeveralViewports)
{
    // Each expected aspect is worked out by hand: half viewport width x viewport aspect x pixel
    // aspect / (half viewport height x zoom), with the pixel aspect 4 x height / (3 x width) of the
    // screen.
    struct aspect_case_c
    {
        int width, height;
        float x, y, w, h, viewport_aspect, zoom;
        float aspect;
    } cases[] = {
        // 512 x 1 x 1 / (384 x 1)
        {1024, 768, 0, 0, 1, 1, 1, 1.0f, 4.0f / 3.0f},
        // pixel aspect 4096 / 3840; 640 x 1 x 16/15 / (512 x 2)
        {1280, 1024, 0, 0, 1, 1, 1, 2.0f, 2.0f / 3.0f},
        // the left half of 800 x 600 shown at aspect 2: 200 x 2 x 1 / (300 x 3.2)
        {800, 600, 0, 0, 0.5f, 1, 2, 3.2f, 400.0f / 960.0f},
        // a centred quarter of 640 x 480: 160 x 1 x 1 / (120 x 0.5)
        {640, 480, 0.25f, 0.25f, 0.5f, 0.5f, 1, 0.5f, 8.0f / 3.0f},
    };
    for (const aspect_case_c& test : cases)
    {
        const std::string what = std::to_string(test.width) + "x" + std::to_string(test.height);
        recording_renderer_c renderer;
        renderer.SetResolution(test.width, test.height);
        renderer.SetViewport(test.x, test.y, test.w, test.h, test.viewport_aspect);
        camera_c camera("eye");
        camera.SetZoom(test.zoom);
        // The zoom is part of the aspect, so it has to be set before this call. Changing it later
        // without another update would leave the two out of step.
        camera.UpdateAspect(renderer);
        EXPECT_NEAR(camera.GetAspect(), test.aspect, 1e-6f) << what;
        EXPECT_FLOAT_EQ(camera.GetInverseZoom(), 1.0f / test.zoom) << what;

        const float n = 2.0f;
        const float f = 500.0f;
        camera.UpdateProjection(n, f);
        // The first row needs no zoom because the aspect has it built in, while the second uses
        // the zoom directly. With n = 2 and f = 500 the depth entries are about 1.00402 and
        // -2.00803: z = 2 gives 0, and z = 500 gives 500, equal to w.
        const float expected[4][4] = {
            {1.0f / test.aspect, 0, 0, 0},
            {0, test.zoom, 0, 0},
            {0, 0, f / (f - n), 1},
            {0, 0, f * n / (n - f), 0},
        };
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(camera.GetProjection()[row][column], expected[row][column], 1e-5f)
                    << what << " row " << row << " column " << column;

        // What the projection is for: the near plane at depth 0, the far plane at depth 1, the
        // edges of the view at -1 and 1.
        const vector4_c near_point = Project(camera.GetProjection(), {0, 0, n});
        const vector4_c far_point = Project(camera.GetProjection(), {0, 0, f});
        EXPECT_NEAR(near_point.z / near_point.w, 0.0f, 1e-6f) << what;
        EXPECT_NEAR(far_point.z / far_point.w, 1.0f, 1e-6f) << what;
        const float depth = 10.0f;
        // At depth 10 the view reaches aspect * 10 to the right and 10 / zoom upwards. The
        // projection turns both into 10, and dividing by w = 10 gives 1.
        const vector4_c right_top =
            Project(camera.GetProjection(), {test.aspect * depth, depth / test.zoom, depth});
        EXPECT_NEAR(right_top.x / right_top.w, 1.0f, 1e-5f) << what;
        EXPECT_NEAR(right_top.y / right_top.w, 1.0f, 1e-5f) << what;
    }
}

TEST(CameraProjectionTest, FarPlanesThatGiveAnInfiniteProjection)
{
    // Negative planes are raised to 0 first, and then a far plane at FLT_MAX or not beyond the
    // near one gives the limit for infinite distance: 1 and -near. So near 3 and far -10 compares
    // 3 with 0 and yields 1 and -3. The last row is an ordinary case: 100.5 / 100 = 1.005, and
    // -0.5 times that is -0.5025.
    struct plane_case_c
    {
        float near_plane, far_plane;
        float row2, row3;
    } cases[] = {
        {1.0f, FLT_MAX, 1.0f, -1.0f}, // far at FLT_MAX
        {5.0f, 5.0f, 1.0f, -5.0f},    // far not beyond near
        {5.0f, 2.0f, 1.0f, -5.0f},    // far before near
        {3.0f, -10.0f, 1.0f, -3.0f},  // a negative far counts as 0
        {-1.0f, 10.0f, 1.0f, 0.0f},   // a negative near counts as 0: 10 / 10 and 0
        {0.5f, 100.5f, 1.005f, -0.5025f},
    };
    for (const plane_case_c& test : cases)
    {
        camera_c camera("eye");
        recording_renderer_c renderer;
        renderer.SetResolution(1024, 768);
        renderer.SetViewport(0, 0, 1, 1, 1);
        // The projection divides by the stored aspect, so that has to be worked out before
        // UpdateProjection even though this test looks at the depth entries.
        camera.UpdateAspect(renderer);
        camera.UpdateProjection(test.near_plane, test.far_plane);
        EXPECT_NEAR(camera.GetProjection()[2][2], test.row2, 1e-6f)
            << test.near_plane << " " << test.far_plane;
        EXPECT_NEAR(camera.GetProjection()[3][2], test.row3, 1e-6f)
            << test.near_plane << " " << test.far_plane;
        // These entries do not depend on the planes: w must be the bare camera depth in the
        // infinite case too.
        EXPECT_EQ(camera.GetProjection()[2][3], 1.0f);
        EXPECT_EQ(camera.GetProjection()[3][3], 0.0f);
        EXPECT_EQ(camera.GetProjection()[0][1], 0.0f);
    }
}

// ---- Transform and screen rays -------------------------------------------------------------------

TEST(CameraTransformTest, RotationPivotPositionAndParent)
{
    camera_c camera("eye");
    // A quarter turn of heading: the camera looks along +x.
    camera.SetRotation({kPi / 2, 0, 0});
    camera.SetPosition({1, 2, 3});
    // Scale and pivot position are no part of a camera's transform.
    camera.SetScale({5, 5, 5});
    camera.SetPivotPosition({7, 7, 7});
    // Setters leave the matrices alone until this call. A null argument means that there is no
    // default parent to fall back on.
    camera.UpdateTransform(nullptr);
    const matrix4x3_c& w = camera.GetWorldMatrix();
    // With row vectors, a camera-space step along z is multiplied by row 2, so that row is the
    // forward direction in the world.
    ExpectVectorNear({w[2][0], w[2][1], w[2][2]}, {1, 0, 0}, "forward row");
    ExpectVectorNear(ApplyPoint(w, {0, 0, 0}), {1, 2, 3}, "origin at the position");
    // Two units along +x from (1, 2, 3) give x = 3. Had the scale of 5 been applied, x would be
    // 11.
    ExpectVectorNear(ApplyPoint(w, {0, 0, 2}), {3, 2, 3}, "two units ahead");
    EXPECT_TRUE(camera.GetMatrixFlag());

    // The view matrix undoes the world matrix; the rotations are the transposed 3x3 parts.
    for (vector3_c p : {vector3_c{0, 0, 0}, vector3_c{1, -2, 5}})
        ExpectVectorNear(ApplyPoint(camera.GetViewMatrix(), ApplyPoint(w, p)), p, "view undoes world");
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // For a pure rotation the inverse is the transpose. GetRotation therefore matches the
            // world matrix's 3x3 part, and GetInverseRotation matches the view matrix's.
            EXPECT_EQ(camera.GetRotation()[row][column], camera.GetViewMatrix()[column][row]);
            EXPECT_EQ(camera.GetInverseRotation()[row][column], w[column][row]);
        }

    // Another quarter turn from the pivot rotation: looking along -z.
    camera.SetPivotRotation({kPi / 2, 0, 0});
    // The headings add up to half a turn, because both rotations are about the same axis.
    camera.UpdateTransform(nullptr);
    ExpectVectorNear(
        {camera.GetWorldMatrix()[2][0], camera.GetWorldMatrix()[2][1], camera.GetWorldMatrix()[2][2]},
        {0, 0, -1}, "pivot rotation after the rotation");

    // The parent's world matrix comes last; the default parent stands in for a missing one.
    fixed_entity_c parent({100, 0, 0}, false);
    // Clears the pivot rotation left from the step above. The position (1, 2, 3) then moves by the
    // parent's 100 to x = 101.
    camera.SetPivotRotation({0, 0, 0});
    camera.UpdateTransform(&parent);
    ExpectVectorNear(ApplyPoint(camera.GetWorldMatrix(), {0, 0, 0}), {101, 2, 3}, "default parent");
    // Under this parent, which was built with false, the camera's flag turns false. It is true
    // again once the camera's own parent is used.
    EXPECT_FALSE(camera.GetMatrixFlag());
    fixed_entity_c own({0, 50, 0});
    camera.SetParent(&own);
    // The default parent is still passed but has no effect once the camera has one of its own: x
    // goes back to 1, and y becomes 2 + 50.
    camera.UpdateTransform(&parent);
    ExpectVectorNear(ApplyPoint(camera.GetWorldMatrix(), {0, 0, 0}), {1, 52, 3}, "own parent");
    EXPECT_TRUE(camera.GetMatrixFlag());
}

TEST(CameraTransformTest, ATargetOverridesTheRotation)
{
    // The expected forward is the target minus the camera, normalized. From (1, 1, 1) to (1, 4, 4)
    // the difference is (0, 3, 3), which gives 0.7071 on both y and z.
    struct target_case_c
    {
        vector3_c camera, target, forward;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, -4}, {0, 0, -1}},
        {{1, 1, 1}, {1, 4, 4}, {0, 0.70710678f, 0.70710678f}},
        {{2, 0, 0}, {2, 0, 9}, {0, 0, 1}},
    };
    for (const target_case_c& test : cases)
    {
        // The camera refers to the target by pointer. Declaring the target first keeps it alive
        // until the camera is gone.
        fixed_entity_c target(test.target);
        camera_c camera("eye");
        camera.SetRotation({1.0f, 0.5f, 0.7f}); // heading, pitch and bank all ignored
        camera.SetPosition(test.camera);
        camera.SetTarget(&target);
        camera.UpdateTransform(nullptr);
        const matrix4x3_c& w = camera.GetWorldMatrix();
        const std::string what =
            "target " + std::to_string(test.target.x) + " " + std::to_string(test.target.z);
        ExpectVectorNear({w[2][0], w[2][1], w[2][2]}, test.forward, what);
        // No roll: the camera's right axis stays level.
        EXPECT_NEAR(w[0][1], 0.0f, 1e-6f) << what;
        // The target replaces the rotation only, so the origin still maps to the position that was
        // set.
        ExpectVectorNear(ApplyPoint(w, {0, 0, 0}), test.camera, what);
    }
}

TEST(CameraRayTest, RaysThroughTheViewportAgreeWithTheProjection)
{
    struct screen_case_c
    {
        int width, height;
        float viewport_aspect, zoom;
    } cases[] = {
        {1024, 768, 1, 1},
        {1280, 1024, 1, 3.2f},
        {800, 600, 2, 0.75f},
    };
    for (const screen_case_c& test : cases)
    {
        recording_renderer_c renderer;
        renderer.SetResolution(test.width, test.height);
        renderer.SetViewport(0, 0, 1, 1, test.viewport_aspect);
        camera_c camera("eye");
        camera.SetZoom(test.zoom);
        camera.SetRotation({kPi / 2, 0, 0}); // looking along +x, right is -z, up is +y
        camera.SetPosition({4, 5, 6});
        // ScreenToRay takes no renderer or matrix argument and works from what these updates
        // stored, so they have to run before the first ray is asked for.
        camera.UpdateTransform(nullptr);
        camera.UpdateAspect(renderer);
        camera.UpdateProjection(1, 1000);
        const float a = camera.GetAspect();
        const float iz = 1.0f / test.zoom;
        const std::string what = std::to_string(test.width) + " zoom " + std::to_string(test.zoom);

        // The centre looks straight ahead.
        ray_c centre = camera.ScreenToRay(0.5f, 0.5f);
        // Rays start at the camera itself and not on the near plane.
        ExpectVectorNear(centre.origin, {4, 5, 6}, what);
        ExpectVectorNear(centre.direction, {1, 0, 0}, what);

        // The top left corner by hand: camera-space (-a, iz, 1) turned into the world as
        // -a x right + iz x up + forward = (1, iz, a), then normalized.
        ray_c corner = camera.ScreenToRay(0, 0);
        // The unnormalized direction is (1, iz, a), so this is the length to divide by. The
        // forward part is 1 because a and iz measure the view at depth 1.
        const float length = std::sqrt(1 + iz * iz + a * a);
        ExpectVectorNear(corner.direction, {1 / length, iz / length, a / length}, what);

        // Any ray, projected back, lands on its own screen point.
        for (float x : {0.0f, 0.2f, 0.9f})
            for (float y : {0.1f, 0.5f, 1.0f})
            {
                // Screen coordinates run from 0 to 1 with y pointing down, while clip space runs
                // from -1 to 1 with y pointing up. The point (0.2, 0.1) therefore has to come back
                // as (-0.6, 0.8).
                ray_c ray = camera.ScreenToRay(x, y);
                EXPECT_NEAR(Vector3Length(ray.direction), 1.0f, 1e-5f);
                vector3_c point;
                // The distance of 30 is not critical: another point further along the ray would
                // have the same x / w and y / w, because the division cancels the distance.
                ScaleVector3(point, ray.direction, 30.0f);
                AddVector3(point, point, ray.origin);
                // The view matrix brings the world point into camera space before the projection
                // is applied. Leaving it out would go wrong here, as the camera is both turned and
                // moved.
                const vector4_c clip =
                    Project(camera.GetProjection(), ApplyPoint(camera.GetViewMatrix(), point));
                EXPECT_NEAR(clip.x / clip.w, 2 * x - 1, 1e-4f) << what << " " << x << " " << y;
                EXPECT_NEAR(clip.y / clip.w, 1 - 2 * y, 1e-4f) << what << " " << x << " " << y;
            }
    }
}

// ---- Channels and copies -------------------------------------------------------------------------

TEST(CameraChannelTest, OnlyTheZoomIsAnimatable)
{
    camera_c camera("eye");
    // The count is also the highest channel number, as numbering starts at 1 with the position's
    // x. It does not promise a field behind each number: the loop below finds null from 22 up to
    // 83.
    EXPECT_EQ(camera.GetChannelCount(), 83u);
    ASSERT_NE(camera.GetChannel(camera_c::CHANNEL_ZOOM), nullptr);
    *camera.GetChannel(21) = 4.5f;
    // The channel pointer leads to the camera's own zoom field, so writing through it changes the
    // zoom directly.
    EXPECT_EQ(camera.GetZoom(), 4.5f);
    EXPECT_EQ(camera.GetChannel(1), &camera.GetPosition().x);
    EXPECT_EQ(camera.GetChannel(20), camera.GetChannel(entity_c::CHANNEL_START_TIME));
    for (std::uint32_t channel = 22; channel <= 83; ++channel)
        EXPECT_EQ(camera.GetChannel(channel), nullptr) << channel;

    envelope_c zoom;
    zoom.keys.resize(2);
    zoom.keys[0].value = 1.0f;
    zoom.keys[1].time = 2.0f;
    zoom.keys[1].value = 3.0f;
    zoom.keys[1].shape = SHAPE_LINEAR;
    // The envelope's target is given as an address, and the camera works out the channel number
    // from it. That is why 21 can be expected although no number was passed.
    camera.AddEnvelope(zoom, camera.GetChannel(camera_c::CHANNEL_ZOOM));
    ASSERT_EQ(camera.GetEnvelopes().GetCount(), 1u);
    EXPECT_EQ(camera.GetEnvelopes()[0].channel, 21u);
    camera.Animate(1.0f);
    // Time 1 is halfway between the keys at 0 and 2, so the linear value is 1 + (3 - 1) / 2 = 2.
    EXPECT_FLOAT_EQ(camera.GetZoom(), 2.0f);
    camera.Rewind();
    // Rewinding also applies the value at the start, so the zoom returns to the first key's 1 and
    // not to the 4.5 written earlier.
    EXPECT_FLOAT_EQ(camera.GetZoom(), 1.0f);
}

TEST(CameraCopyTest, CopiesFieldsButNotLinksOrListPlace)
{
    fixed_entity_c other({1, 1, 1});
    camera_c first("first");
    camera_c second("second");
    node_list_c<camera_c> list;
    // Puts the source into a list with a neighbour, so that its next pointer is not null and a
    // copy that took the link along would show it.
    list.PushBack(&first);
    list.PushBack(&second);
    first.SetZoom(1.5f);
    first.SetPosition({3, 0, 0});
    first.SetParent(&other);
    first.SetTarget(&other);
    // Fills the world matrix before copying, so that the matrix comparison has a computed result
    // to check.
    first.UpdateTransform(nullptr);

    camera_c copy(first);
    EXPECT_STREQ(copy.GetName().c_str(), "first");
    // The list was never told about the copy. If the copy kept the links, it would look like a
    // member while its neighbours still pointed at the original.
    EXPECT_EQ(copy.previous, nullptr);
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(copy.GetTarget(), nullptr);
    EXPECT_EQ(copy.GetZoom(), 1.5f);
    EXPECT_EQ(copy.GetPosition().x, 3.0f);
    EXPECT_TRUE(EqualMatrix4x3(copy.GetWorldMatrix(), first.GetWorldMatrix()));
    // Copying must not disturb the source's place in the list either.
    EXPECT_EQ(first.next, &second);
    list.Remove(&first);
    list.Remove(&second);
}

// ---- The "CMRA" chunk ----------------------------------------------------------------------------

bytes_t Chunk(const char* _tag, std::uint32_t _version, const bytes_t& _body)
{
    return ChunkLayout(_tag, _version, _body);
}

// The body of a camera named "cam" with the default transform, start time 0.5 and zoom 2.
layout_c SmallCameraBody()
{
    layout_c body;
    // The shared item head comes first, with the name, transform and start time. The camera adds
    // its zoom after it.
    ItemHeadLayout(body, "cam", 0.5f);
    body.F32(2.0f); // zoom
    return body;
}

TEST(CameraChunkTest, SmallCameraHasTheDocumentedBytes)
{
    camera_c camera("cam");
    camera.SetStartTime(0.5f);
    camera.SetZoom(2.0f);
    ofs_file_c file;
    camera.Write(file);
    const bytes_t expected = Chunk("CMRA", 1, SmallCameraBody().bytes);
    // The fixed size covers the chunk's header as well as its body. It ties the expected bytes to
    // a number that does not come from the layout helpers.
    ASSERT_EQ(expected.size(), 100u);
    EXPECT_EQ(Hex(Contents(file)), Hex(expected));
}

TEST(CameraChunkTest, RoundTrip)
{
    camera_c camera("Main camera");
    camera.SetPosition({1, 2, 3});
    camera.SetRotation({0.25f, -0.5f, 0});
    camera.SetPivotRotation({0, 0, 0.125f});
    camera.SetStartTime(1.5f);
    camera.SetZoom(0.75f);
    envelope_c zoom;
    // The first key keeps its defaults, and the envelope is bound to the zoom by address below.
    zoom.keys.resize(2);
    zoom.keys[1].time = 4.0f;
    zoom.keys[1].value = 8.0f;
    camera.AddEnvelope(zoom, camera.GetChannel(camera_c::CHANNEL_ZOOM));

    ofs_file_c file;
    camera.Write(file);
    // A marker behind the chunk shows whether Read stops exactly at the chunk's end. One byte too
    // many or too few would spoil the 99 read back later.
    file << std::uint32_t(99);
    input_images_c images;
    auto input = images.Open(Contents(file));
    // Read hands over a new camera that the caller has to delete, hence the unique_ptr. The null
    // check has to stop the test, because the lines after it use the pointer.
    std::unique_ptr<camera_c> read(camera_c::Read(*input));
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName().c_str(), "Main camera");
    EXPECT_EQ(read->GetPosition().z, 3.0f);
    // In camera_c the name GetRotation gives a matrix and hides the entity's version, so the cast
    // is needed to reach the stored angles.
    EXPECT_EQ(static_cast<const entity_c&>(*read).GetRotation().y, -0.5f);
    EXPECT_TRUE(read->IsPivotRotationSet());
    EXPECT_EQ(read->GetPivotRotation().z, 0.125f);
    EXPECT_EQ(read->GetStartTime(), 1.5f);
    EXPECT_EQ(read->GetZoom(), 0.75f);
    ASSERT_EQ(read->GetEnvelopes().GetCount(), 1u);
    // The envelope still names channel 21 after loading, so it drives the new camera's zoom and
    // not an address in the old one.
    EXPECT_EQ(read->GetEnvelopes()[0].channel, 21u);
    // Starts at a value other than 99, so a read that delivers nothing fails the check.
    std::uint32_t after = 0;
    *input >> after;
    EXPECT_EQ(after, 99u);
}

TEST(CameraChunkTest, OtherTagsAndVersionsAreDeclinedWithoutConsuming)
{
    const bytes_t body = SmallCameraBody().bytes;
    // The version has to be exactly 1, so both 2 and 0 are declined, and the tag is
    // case-sensitive. Three bytes are too few even for a tag, and an empty file has nothing to
    // look at. In each case the input stays where it was, which lets a caller try another reader
    // on the same bytes.
    for (const bytes_t& bytes : {Chunk("CMRA", 2, body), Chunk("CMRA", 0, body), Chunk("LGHT", 1, body),
                                 Chunk("cmra", 1, body), bytes_t{'C', 'M', 'R'}, bytes_t{}})
        ExpectLeftUnread(bytes, [](ifs_file_c& _file) { return camera_c::Read(_file); });
}

TEST(CameraChunkTest, CutShortChunksFailCleanly)
{
    const bytes_t body = SmallCameraBody().bytes;
    // Tag and version are the ones Read accepts, unlike in the test above, so a failure here has
    // to come from the missing bytes.
    ExpectCutShortChunksFail("CMRA", 1, body, body.size(),
                             [](ifs_file_c& _file) { return camera_c::Read(_file); });
}

} // namespace
