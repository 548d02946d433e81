// Pictures drawn by the renderer on the OpenGL device and read back through CaptureScreen: screen
// quads, a lit textured box and a pre-lit one against references computed here from the lighting
// and stage formulas, and stencil shadows against the shadow's analytic outline. Needs an X
// display with OpenGL 3.3 (Xvfb with software rendering will do); skips without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "engine/texture_map.h"
#include "image/image.h"
#include "platform/d3d9/d3d9_pixels.h"
#include "platform/win/win_thread.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_renderer.h"
#include "renderer_d3d9/d3d_utility.h"
#include "renderer_d3d9/tests/gl_renderer_support.h"
#include "renderer_d3d9/tests/mesh_support.h"
#include "tools/testing/temp_dir.h"

namespace
{
constexpr int kWidth = gl_renderer_test_c::kWidth;
constexpr int kHeight = gl_renderer_test_c::kHeight;

struct colour_c
{
    float r, g, b;
};

colour_c operator*(const colour_c& _a, const colour_c& _b)
{
    return {_a.r * _b.r, _a.g * _b.g, _a.b * _b.b};
}

colour_c operator*(const colour_c& _a, float _s)
{
    return {_a.r * _s, _a.g * _s, _a.b * _s};
}

colour_c Saturate(const colour_c& _c)
{
    return {std::clamp(_c.r, 0.0f, 1.0f), std::clamp(_c.g, 0.0f, 1.0f), std::clamp(_c.b, 0.0f, 1.0f)};
}

using picture_c = rgb_picture_c;

// The window's corner of the X screen as the X server shows it: xwd, then ImageMagick to plain
// PPM. Empty when either tool fails.
picture_c FromXwd(const temp_dir_c& _dir, int _x, int _y)
{
    const std::string dump = _dir.File("screen.xwd");
    const std::string ppm = _dir.File("screen.ppm");
    const std::string command = "xwd -root -silent -out '" + dump + "' && convert 'xwd:" + dump + "' -crop " +
                                std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+" +
                                std::to_string(_x) + "+" + std::to_string(_y) +
                                " +repage -compress none 'ppm:" + ppm + "'";
    picture_c picture;
    if (std::system(command.c_str()) != 0)
        return picture;
    // Plain PPM: whitespace-separated numbers after "P3", comments from '#' to the line's end.
    FILE* file = std::fopen(ppm.c_str(), "r");
    if (!file)
        return picture;
    std::vector<std::string> tokens;
    std::string token;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    {
        if (c == '#')
            while (c != EOF && c != '\n')
                c = std::fgetc(file);
        if (c == EOF || std::isspace(c))
        {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        }
        else
            token += char(c);
    }
    std::fclose(file);
    if (!token.empty())
        tokens.push_back(token);
    if (tokens.size() < 4 || tokens[0] != "P3" || tokens[3] != "255")
        return picture;
    const int width = std::stoi(tokens[1]);
    const int height = std::stoi(tokens[2]);
    if (tokens.size() != 4 + std::size_t(width * height * 3))
        return picture;
    picture.width = width;
    picture.height = height;
    for (std::size_t i = 4; i < tokens.size(); i += 3)
        picture.pixels.push_back({std::stoi(tokens[i]), std::stoi(tokens[i + 1]), std::stoi(tokens[i + 2])});
    return picture;
}

// A PNG of the image in the directory; its path.
std::string WriteImage(const temp_dir_c& _dir, const char* _name, const image_c& _image)
{
    const std::string path = _dir.File(_name);
    ofs_file_c out(path.c_str());
    _image.Save(out, IMAGE_FILE_PNG);
    return path;
}

// An image of _columns x _rows texels of size _texel, texel (c, r) of colour _colours[r * columns + c].
image_c TexelImage(int _columns, int _rows, int _texel, const std::vector<colour_c>& _colours)
{
    image_c image;
    image.Create(_columns * _texel, _rows * _texel, FORMAT_BGR);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            const colour_c& c = _colours[std::size_t((y / _texel) * _columns + x / _texel)];
            std::uint8_t* pixel = image.GetPixels() + y * image.RowBytes() + x * 3;
            pixel[0] = std::uint8_t(std::lround(c.b * 255.0f));
            pixel[1] = std::uint8_t(std::lround(c.g * 255.0f));
            pixel[2] = std::uint8_t(std::lround(c.r * 255.0f));
        }
    return image;
}

// Where a point of the scene lands on the screen, in pixels, through the camera's view and
// projection; z holds the clip w.
vector3_c ProjectPoint(const camera_c& _camera, const vector3_c& _point)
{
    vector3_c view;
    MulVector3Matrix4x3(view, _point, _camera.GetViewMatrix());
    const matrix4x4_c& p = _camera.GetProjection();
    float clip[4];
    for (int c = 0; c < 4; ++c)
        clip[c] = view.x * p.m[0][c] + view.y * p.m[1][c] + view.z * p.m[2][c] + p.m[3][c];
    return {(clip[0] / clip[3] + 1.0f) * 0.5f * kWidth, (1.0f - clip[1] / clip[3]) * 0.5f * kHeight, clip[3]};
}

class D3dPicture : public gl_renderer_test_c
{
protected:
    // A shown window at (_x, _y) on the screen and a renderer on it with the game's settings and a
    // stencil buffer.
    d3d_renderer_c& Start(int _x = 0, int _y = 0)
    {
        d3d_renderer_c& r = gl_renderer_test_c::Start(WithFlags(d3d_settings_c::kStencil), _x, _y);
        r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        return r;
    }

    // One frame: clear, the drawing, present; the whole screen captured.
    picture_c Frame(const std::function<void()>& _draw, const vector3_c& _clear = {0.0f, 0.0f, 0.0f})
    {
        d3d_renderer_c& r = *renderer;
        r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        r.Clear(_clear, 0, true, true, true, false);
        r.BeginScene();
        _draw();
        r.EndScene();
        r.Present();
        r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        image_c capture;
        r.CaptureScreen(capture);
        EXPECT_TRUE(capture.IsValid());
        return capture.IsValid() ? RgbPictureOf(capture) : picture_c();
    }
};

// ---- Screen quads ---------------------------------------------------------------------------------

TEST_F(D3dPicture, AColourQuadCoversExactlyItsPixels)
{
    // Apart from the corner where the other windows of the tests come up.
    constexpr int kLeft = 640, kTop = 480;
    d3d_renderer_c& r = Start(kLeft, kTop);
    const picture_c picture = Frame(
        [&]
        {
            d3d_state_cache_c& cache = r.GetStateCache();
            cache.SetViewport(0, 0, kWidth, kHeight);
            cache.SetCullMode(D3DCULL_NONE);
            cache.SetDepthState(false, false, D3DCMP_LESS);
            cache.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO);
            cache.GetStageSetup().Reset(0);
            cache.SetVertexProgram(VP_FIXED_FUNCTION, vertex_format_c(false, 0, 0, false, true, 0),
                                   vertex_format_c(), false, 0, 0);
            r.DrawColorQuad(10, 20, 110, 220, 0xFF20C040u);
        });
    ASSERT_EQ(picture.width, kWidth);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const bool inside = x >= 10 && x <= 109 && y >= 20 && y <= 219;
            const std::array<int, 3> expected =
                inside ? std::array<int, 3>{0x20, 0xC0, 0x40} : std::array<int, 3>{0, 0, 0};
            if (picture.At(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << picture.At(x, y)[0] << " "
                              << picture.At(x, y)[1] << " " << picture.At(x, y)[2];
        }
    EXPECT_EQ(wrong, 0);

    // The X server shows the same picture in the window. It may take a moment to get there on a
    // busy display, and another test's window may come up over it on a shared one.
    auto othersShown = []
    {
        return std::system("xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | "
                           "grep -qvx pictures") == 0;
    };
    temp_dir_c dir;
    int differing = -1;
    for (int attempt = 0; attempt < 20 && differing != 0; ++attempt)
    {
        if (attempt > 0)
            Sleep(100);
        const picture_c shown = FromXwd(dir, kLeft, kTop);
        if (shown.width != kWidth || shown.height != kHeight)
            continue;
        differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                differing += shown.At(x, y) != picture.At(x, y);
    }
    if (differing != 0 && othersShown())
        GTEST_SKIP() << "another window is on the screen";
    EXPECT_EQ(differing, 0) << "-1: xwd or convert failed";
}

// ---- Teardown ------------------------------------------------------------------------------------

TEST_F(D3dPicture, ResourcesStillHeldWhenTheRendererGoesAreFreedBeforeItsDevice)
{
    // A texture and a geometry acquired and never let go: the renderer's caches delete them with
    // the renderer, and their OpenGL objects must go while the device that made them still lives
    // (AddressSanitizer reports the device's memory used after its free otherwise).
    d3d_renderer_c& r = Start();
    texture_def_c definition(TEXTURE_IMAGE, nullptr, false, true);
    definition.GetImage() = PatternImage(16, 16, FORMAT_BGR);
    texture_c* texture = r.texture_cache_c::Acquire(r.texture_cache_c::Find(definition));
    geometry_c* geometry =
        r.geometry_cache_c::Acquire(r.geometry_cache_c::Find(BoxDefinition("held", {-1, -1, -1}, {1, 1, 1})));
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(geometry, nullptr);
    renderer.reset();
}

// ---- Lit and pre-lit boxes ------------------------------------------------------------------------

// A point on a box face for sampling: the face's axis and side and its texture coordinates.
struct sample_c
{
    int axis;
    int side;
    float u, v;
};

vector3_c FacePoint(const sample_c& _s, float _half)
{
    float p[3];
    p[_s.axis] = _s.side ? _half : -_half;
    p[(_s.axis + 1) % 3] = -_half + 2.0f * _half * _s.u;
    p[(_s.axis + 2) % 3] = -_half + 2.0f * _half * _s.v;
    return {p[0], p[1], p[2]};
}

vector3_c FaceNormal(const sample_c& _s)
{
    float n[3] = {0.0f, 0.0f, 0.0f};
    n[_s.axis] = _s.side ? 1.0f : -1.0f;
    return {n[0], n[1], n[2]};
}

// Points on the box's faces seen by the camera, away from the edges of faces and texels.
std::vector<sample_c> VisibleSamples(const camera_c& _camera, std::size_t _count)
{
    const vector3_c eye = {_camera.GetWorldMatrix()[3][0], _camera.GetWorldMatrix()[3][1],
                           _camera.GetWorldMatrix()[3][2]};
    std::vector<sample_c> samples;
    const float spots[] = {0.15f, 0.3f, 0.7f, 0.85f};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
            for (float u : spots)
                for (float v : spots)
                {
                    const sample_c s = {axis, side, u, v};
                    vector3_c toEye;
                    SubtractVector3(toEye, eye, FacePoint(s, 1.0f));
                    if (DotVector3(toEye, FaceNormal(s)) > 0.3f * Vector3Length(toEye))
                        samples.push_back(s);
                }
    // Spread over every visible face.
    std::vector<sample_c> spread;
    for (std::size_t i = 0; i < _count && !samples.empty(); ++i)
        spread.push_back(samples[i * samples.size() / _count]);
    return spread;
}

// The bilinear sample of a grey image at texture coordinates, edges clamped.
float Bilinear(const image_c& _image, float _u, float _v)
{
    const float x = _u * float(_image.GetWidth()) - 0.5f;
    const float y = _v * float(_image.GetHeight()) - 0.5f;
    const int x0 = int(std::floor(x));
    const int y0 = int(std::floor(y));
    const float fx = x - float(x0);
    const float fy = y - float(y0);
    auto at = [&](int _x, int _y)
    {
        _x = std::clamp(_x, 0, _image.GetWidth() - 1);
        _y = std::clamp(_y, 0, _image.GetHeight() - 1);
        return float(_image.GetPixels()[_y * _image.RowBytes() + _x]) / 255.0f;
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// A box of half size 1 at the origin in a scene with a camera and a light.
struct box_scene_c
{
    box_scene_c(d3d_renderer_c& _renderer, material_c* _material) : scene("pictures", &_renderer)
    {
        scene.SetFlags(ITEM_DEPTH_TEST, true);
        scene.SetClipPlanes(0.5f, 400.0f);
        scene.SetAmbientColor({0.2f, 0.2f, 0.2f});
        camera = scene.AddCamera(new camera_c("camera"));
        light = scene.AddLight(new light_c("sun"));
        light->SetColor({1.0f, 1.0f, 1.0f});
        object = static_cast<geom_object_c*>(
            scene.AddItem(BoxObject(&_renderer, "Box", {-1, -1, -1}, {1, 1, 1}, _material).release()));
    }

    void Aim(const vector3_c& _eye, const vector3_c& _light_direction)
    {
        vector3_c direction;
        SubtractVector3(direction, {0.0f, 0.0f, 0.0f}, _eye);
        const angles_c look(direction, 0.0f);
        camera->SetPosition(_eye);
        camera->SetRotation({look.heading, look.pitch, look.roll});
        const angles_c shine(_light_direction, 0.0f);
        light->SetRotation({shine.heading, shine.pitch, shine.roll});
        scene.Prepare();
    }

    scene_c scene;
    camera_c* camera;
    light_c* light;
    geom_object_c* object;
};

const std::vector<colour_c> kTexels = {
    {1.0f, 0.25f, 0.5f}, {0.25f, 1.0f, 0.75f}, {0.5f, 0.5f, 1.0f}, {1.0f, 1.0f, 0.25f}};

colour_c TexelAt(const sample_c& _s)
{
    return kTexels[std::size_t(int(_s.v * 2.0f) * 2 + int(_s.u * 2.0f))];
}

// Puts a 2 x 2 point-sampled colour map on the material.
void SetTexelMap(const temp_dir_c& _dir, material_c& _material)
{
    _material.SetColorMap(0, WriteImage(_dir, "texels.png", TexelImage(2, 2, 16, kTexels)).c_str(), false,
                          true);
    _material.GetColorMap(0)->SetFiltering(false);
}

void ExpectSamples(const picture_c& _picture, const camera_c& _camera, const std::vector<sample_c>& _samples,
                   const std::function<colour_c(const sample_c&)>& _reference)
{
    ASSERT_EQ(_samples.size(), 20u);
    for (const sample_c& s : _samples)
    {
        const vector3_c at = ProjectPoint(_camera, FacePoint(s, 1.0f));
        const int x = int(std::lround(at.x)); // pixel centres on whole coordinates
        const int y = int(std::lround(at.y));
        ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight);
        const colour_c expected = _reference(s);
        const std::array<int, 3>& got = _picture.At(x, y);
        const float want[3] = {expected.r * 255.0f, expected.g * 255.0f, expected.b * 255.0f};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(float(got[std::size_t(c)]), want[c], 2.0f)
                << "face " << s.axis << (s.side ? "+" : "-") << " at " << s.u << ", " << s.v << " channel "
                << c;
    }
}

TEST_F(D3dPicture, ALitTexturedBoxMatchesTheLightingFormula)
{
    temp_dir_c dir;
    d3d_renderer_c& r = Start();
    material_c* material = PlainMaterial(&r, {0.9f, 0.8f, 0.6f});
    SetTexelMap(dir, *material);
    box_scene_c box(r, material);
    vector3_c shine = {-0.4f, -1.0f, 0.7f};
    NormalizeVector3(shine);
    box.Aim({3.0f, 2.5f, -4.0f}, shine);
    const picture_c picture = Frame([&] { box.scene.Draw(); });
    ASSERT_EQ(picture.width, kWidth);

    // The light map of the one light: the camera-space normal measured along the light's own x and
    // y axes (rotation keeps dot products: the world's will do) on the painted 64 x 64 map.
    image_c diffuseMap;
    d3d_renderer_c::PaintLightMap(diffuseMap, 64, 64, 1.0f);
    const matrix4x3_c& light = box.light->GetWorldMatrix();
    vector3_c lx = {light[0][0], light[0][1], light[0][2]};
    vector3_c ly = {light[1][0], light[1][1], light[1][2]};
    vector3_c lz = {light[2][0], light[2][1], light[2][2]};
    NormalizeVector3(lx);
    NormalizeVector3(ly);
    NormalizeVector3(lz);
    // The colour map paints over the material's colour: the lighting sees white.
    const colour_c white = {1.0f, 1.0f, 1.0f};
    auto reference = [&](const sample_c& _s)
    {
        const vector3_c n = FaceNormal(_s);
        // Direct3D: global ambient x material ambient + material diffuse x light diffuse x N.L.
        const float lambert = std::max(0.0f, -DotVector3(n, lz));
        const colour_c lit = Saturate(white * (0.2f + lambert));
        // A normal side-on to the light reaches 0.8 of the way to the map's rim, never its black edge.
        const float reach = 0.5f * 0.8f;
        const float map =
            Bilinear(diffuseMap, 0.5f + reach * DotVector3(n, lx), 0.5f + reach * DotVector3(n, ly));
        return TexelAt(_s) * lit * map;
    };
    ExpectSamples(picture, *box.camera, VisibleSamples(*box.camera, 20), reference);
}

TEST_F(D3dPicture, ASpecularMaterialShowsItsSpecularMapUnderOneLight)
{
    d3d_renderer_c& r = Start();
    material_c* material = PlainMaterial(&r, {0.9f, 0.8f, 0.6f});
    material->color2 = {1.0f, 1.0f, 1.0f};
    material->scalar3 = 0.25f; // the specular level
    material->scalar4 = 8.0f;  // the power: "Specular Map" 1, exponent 8
    box_scene_c box(r, material);
    // The light only shines specular: no diffuse stage, so the picture is the ambient colour plus
    // the specular stage.
    box.light->ClearFlags(LIGHT_DIFFUSE);
    vector3_c shine = {3.5f, -2.5f, -3.6f};
    NormalizeVector3(shine);
    box.Aim({3.0f, 2.5f, -4.0f}, shine);
    // With a viewer at infinity the highlight and the reflection vector are the same over a face,
    // so the reference needs no interpolation.
    r.GetDevice()->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    const picture_c picture = Frame([&] { box.scene.Draw(); });
    ASSERT_EQ(picture.width, kWidth);

    image_c specularMap;
    d3d_renderer_c::PaintLightMap(specularMap, 32, 32, 8.0f);
    auto axis = [](const matrix4x3_c& _m, int _row)
    {
        vector3_c v = {_m[_row][0], _m[_row][1], _m[_row][2]};
        NormalizeVector3(v);
        return v;
    };
    const vector3_c lx = axis(box.light->GetWorldMatrix(), 0);
    const vector3_c ly = axis(box.light->GetWorldMatrix(), 1);
    const vector3_c lz = axis(box.light->GetWorldMatrix(), 2);
    const vector3_c forward = axis(box.camera->GetWorldMatrix(), 2);
    const colour_c colour = {0.9f, 0.8f, 0.6f};
    float brightest = 0.0f;
    auto reference = [&](const sample_c& _s)
    {
        const vector3_c n = FaceNormal(_s);
        // Direct3D's specular with the viewer along the view direction: the half vector of the
        // ways to the eye and to the light, the material's specular level times the light's colour.
        vector3_c toEye = {-forward.x, -forward.y, -forward.z};
        vector3_c toLight = {-lz.x, -lz.y, -lz.z};
        vector3_c half = {toEye.x + toLight.x, toEye.y + toLight.y, toEye.z + toLight.z};
        NormalizeVector3(half);
        const float highlight = DotVector3(n, toLight) > 0.0f && DotVector3(n, half) > 0.0f
                                    ? std::pow(DotVector3(n, half), 8.0f)
                                    : 0.0f;
        const float specular = std::min(1.0f, 0.25f * highlight);
        // The stage looks the map up with the camera-space reflection vector along the light's
        // x and y axes.
        const float along = 2.0f * DotVector3(n, toEye);
        const vector3_c reflected = {n.x * along - toEye.x, n.y * along - toEye.y, n.z * along - toEye.z};
        const float map = Bilinear(specularMap, 0.5f + 0.5f * DotVector3(reflected, lx),
                                   0.5f + 0.5f * DotVector3(reflected, ly));
        brightest = std::max(brightest, map * specular);
        // current + map x specular, then the enabled specular added once more.
        const colour_c stage = Saturate({colour.r * 0.2f + map * specular, colour.g * 0.2f + map * specular,
                                         colour.b * 0.2f + map * specular});
        return Saturate({stage.r + specular, stage.g + specular, stage.b + specular});
    };
    ExpectSamples(picture, *box.camera, VisibleSamples(*box.camera, 20), reference);
    EXPECT_GT(brightest, 0.1f);
}

TEST_F(D3dPicture, APreLitBoxTakesItsLightFromTheIlluminationCube)
{
    temp_dir_c dir;
    d3d_renderer_c& r = Start();
    material_c* material = PlainMaterial(&r, {0.9f, 0.8f, 0.6f});
    SetTexelMap(dir, *material);
    box_scene_c box(r, material);
    // The strip's faces in order: +x, +z, -x, -z, +y, -y.
    const std::vector<colour_c> faces = {{1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f},    {0.5f, 0.5f, 1.0f},
                                         {1.0f, 1.0f, 0.5f}, {0.75f, 0.75f, 0.75f}, {0.25f, 0.5f, 0.75f}};
    box.scene.SetIlluminationMap(WriteImage(dir, "cube.png", TexelImage(6, 1, 4, faces)).c_str(), true);
    box.Aim({3.0f, 2.5f, -4.0f}, {0.0f, -1.0f, 0.0f});
    const picture_c picture = Frame([&] { box.scene.Draw(); });
    ASSERT_EQ(picture.width, kWidth);

    auto reference = [&](const sample_c& _s)
    {
        // The world normal picks the cube's face; the colour map multiplies it.
        static const int kFaceOfAxis[3][2] = {{2, 0}, {5, 4}, {3, 1}};
        return faces[std::size_t(kFaceOfAxis[_s.axis][_s.side])] * TexelAt(_s);
    };
    ExpectSamples(picture, *box.camera, VisibleSamples(*box.camera, 20), reference);
}

// ---- Stencil shadows ------------------------------------------------------------------------------

// Whether a point lies inside a convex polygon given in either turn.
bool InsideConvex(const std::vector<vector3_c>& _polygon, float _x, float _y)
{
    int sign = 0;
    for (std::size_t i = 0; i < _polygon.size(); ++i)
    {
        const vector3_c& a = _polygon[i];
        const vector3_c& b = _polygon[(i + 1) % _polygon.size()];
        const float cross = (b.x - a.x) * (_y - a.y) - (b.y - a.y) * (_x - a.x);
        const int s = cross > 0.0f ? 1 : cross < 0.0f ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign)
            return false;
        if (s != 0)
            sign = s;
    }
    return true;
}

// The convex hull of points (x, y), in turn order.
std::vector<vector3_c> Hull(std::vector<vector3_c> _points)
{
    std::sort(_points.begin(), _points.end(),
              [](const vector3_c& _a, const vector3_c& _b)
              { return _a.x < _b.x || (_a.x == _b.x && _a.y < _b.y); });
    std::vector<vector3_c> hull;
    auto cross = [](const vector3_c& _o, const vector3_c& _a, const vector3_c& _b)
    { return (_a.x - _o.x) * (_b.y - _o.y) - (_a.y - _o.y) * (_b.x - _o.x); };
    for (int pass = 0; pass < 2; ++pass)
    {
        const std::size_t start = hull.size();
        for (const vector3_c& p : _points)
        {
            while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0.0f)
                hull.pop_back();
            hull.push_back(p);
        }
        hull.pop_back();
        std::reverse(_points.begin(), _points.end());
    }
    return hull;
}

// A box floating over a wide plane, lit straight from above, seen from the side and above.
struct shadow_scene_c
{
    static constexpr float kLow = 1.0f, kHigh = 2.5f, kHalf = 1.0f;

    explicit shadow_scene_c(d3d_renderer_c& _renderer) : scene("shadows", &_renderer)
    {
        scene.SetFlags(ITEM_DEPTH_TEST | ITEM_SHADOW_CASTING, true);
        scene.SetClipPlanes(0.5f, 400.0f);
        scene.SetAmbientColor({0.3f, 0.3f, 0.3f});
        camera = scene.AddCamera(new camera_c("camera"));
        light = scene.AddLight(new light_c("sun"));
        light->SetColor({1.0f, 1.0f, 1.0f});
        light->SetType(LIGHT_CASTS_SHADOWS);
        const angles_c down({0.0f, -1.0f, 0.0f}, 0.0f);
        light->SetRotation({down.heading, down.pitch, down.roll});
        scene.AddItem(BoxObject(&_renderer, "Ground", {-20.0f, -1.0f, -20.0f}, {20.0f, 0.0f, 20.0f},
                                PlainMaterial(&_renderer, {0.9f, 0.9f, 0.3f}, "Ground"))
                          .release());
        box = static_cast<geom_object_c*>(
            scene.AddItem(BoxObject(&_renderer, "Box", {-kHalf, kLow, -kHalf}, {kHalf, kHigh, kHalf},
                                    PlainMaterial(&_renderer, {0.2f, 0.3f, 0.9f}, "Box"))
                              .release()));
        box->AddFlags(ITEM_SHADOW_CASTING);
        const vector3_c eye = {2.0f, 7.0f, -9.0f};
        vector3_c direction;
        SubtractVector3(direction, {0.0f, 0.5f, 0.0f}, eye);
        const angles_c look(direction, 0.0f);
        camera->SetPosition(eye);
        camera->SetRotation({look.heading, look.pitch, look.roll});
        scene.Prepare();
    }

    // The pixels where the ground shows the shadow: the box's outline dropped onto the ground,
    // without the pixels the box itself covers.
    std::vector<bool> ExpectedShadow() const
    {
        std::vector<vector3_c> footprint, body;
        for (int corner = 0; corner < 8; ++corner)
        {
            const vector3_c p = {corner & 1 ? kHalf : -kHalf, corner & 2 ? kHigh : kLow,
                                 corner & 4 ? kHalf : -kHalf};
            body.push_back(ProjectPoint(*camera, p));
            if (!(corner & 2))
                footprint.push_back(ProjectPoint(*camera, {p.x, 0.0f, p.z}));
        }
        const std::vector<vector3_c> shadow = Hull(footprint);
        const std::vector<vector3_c> cover = Hull(body);
        // Direct3D's pixel centres sit on whole coordinates.
        std::vector<bool> expected(std::size_t(kWidth * kHeight));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                expected[std::size_t(y * kWidth + x)] =
                    InsideConvex(shadow, float(x), float(y)) && !InsideConvex(cover, float(x), float(y));
        return expected;
    }

    scene_c scene;
    camera_c* camera;
    light_c* light;
    geom_object_c* box;
};

bool IsBlack(const std::array<int, 3>& _pixel)
{
    return _pixel[0] < 8 && _pixel[1] < 8 && _pixel[2] < 8;
}

int Luminance(const std::array<int, 3>& _pixel)
{
    return 30 * _pixel[0] + 59 * _pixel[1] + 11 * _pixel[2];
}

// The pixels clearly darker in the shadowed picture than in the one without shadows.
std::vector<bool> Darkened(const picture_c& _shadowed, const picture_c& _plain)
{
    std::vector<bool> darker(std::size_t(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            darker[std::size_t(y * kWidth + x)] =
                Luminance(_shadowed.At(x, y)) * 4 < Luminance(_plain.At(x, y)) * 3;
    return darker;
}

// Intersection over union of two pixel sets.
double Overlap(const std::vector<bool>& _a, const std::vector<bool>& _b)
{
    int both = 0, either = 0;
    for (std::size_t i = 0; i < _a.size(); ++i)
    {
        both += _a[i] && _b[i];
        either += _a[i] || _b[i];
    }
    return either ? double(both) / double(either) : 0.0;
}

TEST_F(D3dPicture, StencilShadowsDarkenTheProjectedOutline)
{
    for (bool twoSided : {true, false})
    {
        SCOPED_TRACE(twoSided ? "two-sided" : "two passes");
        d3d_renderer_c& r = Start();
        if (!twoSided)
        {
            // The device's caps as the renderer sees them, without two-sided stencil.
            D3DCAPS9 caps = r.GetStateCache().GetCaps().GetCaps();
            caps.StencilCaps &= ~DWORD(D3DSTENCILCAPS_TWOSIDED);
            const_cast<d3d_caps_c&>(r.GetStateCache().GetCaps()).Set(caps, r.GetVertexProcessing());
        }
        auto scene = std::make_unique<shadow_scene_c>(r);
        scene->light->ClearFlags(LIGHT_CASTS_SHADOWS);
        const picture_c plain = Frame([&] { scene->scene.Draw(); }, {0.3f, 0.3f, 0.3f});
        scene->light->SetType(LIGHT_CASTS_SHADOWS);
        const picture_c shadowed = Frame([&] { scene->scene.Draw(); }, {0.3f, 0.3f, 0.3f});
        ASSERT_EQ(shadowed.width, kWidth);
        const std::vector<bool> expected = scene->ExpectedShadow();
        EXPECT_GT(std::count(expected.begin(), expected.end(), true), 500);
        const double overlap = Overlap(Darkened(shadowed, plain), expected);
        EXPECT_GT(overlap, 0.98);
        RecordProperty(twoSided ? "overlap_two_sided" : "overlap_two_passes", std::to_string(overlap));
        scene.reset();
        renderer.reset();
    }
}

TEST_F(D3dPicture, AShownVolumeTouchesNoStencilValue)
{
    d3d_renderer_c& r = Start();
    shadow_scene_c scene(r);
    // The scene without its shadows, the volume shown at a quarter opacity, then a black fill of
    // every counted pixel: nothing was counted, nothing turns black.
    scene.light->ClearFlags(LIGHT_CASTS_SHADOWS);
    const picture_c plain = Frame([&] { scene.scene.Draw(); }, {0.3f, 0.3f, 0.3f});
    const picture_c shown = Frame(
        [&]
        {
            scene.scene.Draw();
            r.BeginSceneDraw(&scene.scene, scene.camera, {scene.light}, scene.light);
            r.DrawShadow(scene.box, {0.5f, 0.5f, 0.5f}, 0.75f);
            r.EndSceneDraw();
            r.ShadeShadows({0.0f, 0.0f, 0.0f}, 1.0f);
        },
        {0.3f, 0.3f, 0.3f});
    ASSERT_EQ(shown.width, kWidth);
    // The caster's sides are black already: turned away from the light, the diffuse light map
    // gives them nothing.
    int black = 0, changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            black += IsBlack(shown.At(x, y)) && !IsBlack(plain.At(x, y));
            changed += shown.At(x, y) != plain.At(x, y);
        }
    EXPECT_EQ(black, 0);
    EXPECT_GT(changed, 500);
}
} // namespace
