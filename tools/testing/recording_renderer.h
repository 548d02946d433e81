// A renderer for tests: every one of the 37 operations is recorded with its arguments instead of
// drawn, and the three factories keep the contract of a real renderer (they validate and prepare
// the definitions, load the images and throw d3d_error_c with the same messages) while building
// device-free resources with fixed, predictable figures.
//
//   recording_renderer_c renderer;
//   renderer.SetResolution(1024, 768);
//   font.DrawText(0.5f, 0.5f, "Hi", white, 0.0f, 0);
//   const recorded_call_c& call = renderer.GetCalls().back();
//   EXPECT_EQ(call.name, "DrawText");
//   EXPECT_EQ(call.arguments, "object, 512, 384, 12, 12, \"Hi\", (1, 1, 1), 0");
//   EXPECT_EQ(call.objects[0], &font);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/renderer.h"
#include "image/image.h"

// One call of a renderer operation. The arguments are written in declaration order, separated by
// ", ": numbers as printf's %g, flags as true or false, texts in double quotes, colours and
// vectors as (x, y, z), matrices as [twelve values], light and bone vectors as [...], and pointers
// to engine objects as object or null. The pointers themselves are kept in objects, in the same
// order (the members of a pointer vector in place of the vector).
struct recorded_call_c
{
    std::string name;
    std::string arguments;
    std::vector<const void*> objects;
};

// A texture without a device: it keeps the loaded image and its figures.
class recording_texture_c : public texture_c
{
public:
    // _definition has its image loaded.
    recording_texture_c(const char* _name, const texture_def_c& _definition, const image_c& _image);

    void Assign(texture_c& _texture) override;
    std::int32_t GetImageFormat() const override { return imageFormat; }
    bool HasAlpha() const override { return imageFormat == FORMAT_BGRA; }
    // 1 at creation; an Assign adds the uploads of the texture it takes over.
    std::uint32_t GetUploadCount() const override { return uploadCount; }
    bool IsCube() const override { return cube; }
    // One face for a cube texture.
    std::int32_t GetWidth() const override { return width; }
    std::int32_t GetHeight() const override { return height; }
    std::int32_t GetBitsPerPixel() const override { return bitsPerPixel; }
    // Width x height, times 6 for a cube.
    std::uint32_t GetTexelCount() const override;

    // The pixels the texture was made from.
    const image_c& GetImage() const { return image; }
    std::uint32_t GetAssignCount() const { return assignCount; }

private:
    image_c image;
    std::int32_t imageFormat;
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;
    bool cube;
    std::uint32_t uploadCount;
    std::uint32_t assignCount;
};

// A font with fixed metrics: each character is size / 2 pixels wide and a text is size pixels
// high (both truncated), on the draw and on the print path alike.
class recording_font_c : public font_c
{
public:
    recording_font_c(const char* _name, const font_def_c& _definition);

    void MeasurePrintText(std::int32_t& _width, std::int32_t& _height, const char* _text) override;
    void MeasureText(std::int32_t& _width, std::int32_t& _height, const char* _text) override;

    std::uint32_t GetMeasureCount() const { return measureCount; }
    std::uint32_t GetPrintMeasureCount() const { return printMeasureCount; }

private:
    void Measure(std::int32_t& _width, std::int32_t& _height, const char* _text) const;

    std::uint32_t measureCount;
    std::uint32_t printMeasureCount;
};

// A geometry without buffers. Update accepts a definition of the same vertex format and counts it;
// another format throws std::invalid_argument, as a real renderer refuses it.
class recording_geometry_c : public geometry_c
{
public:
    recording_geometry_c(const char* _name, const geometry_def_c& _definition);

    void Update(const geometry_def_c& _definition) override;
    // 68 bytes per vertex of the definition.
    std::uint32_t GetMemorySize() const override;

    std::uint32_t GetUpdateCount() const { return updateCount; }

private:
    std::uint32_t updateCount;
};

class recording_renderer_c : public renderer_c
{
public:
    recording_renderer_c();
    ~recording_renderer_c() override;

    // Device limits of CreateGeometry: a definition with more primitives (all kinds) or more
    // vertices throws "Maximum primitive count exceeded!" / "Maximum vertex count exceeded!".
    std::uint32_t maxPrimitiveCount = 1048575;
    std::uint32_t maxVertexCount = 1048575;

    const std::vector<recorded_call_c>& GetCalls() const { return calls; }
    // The calls of one operation, in order.
    std::vector<recorded_call_c> GetCalls(const char* _name) const;
    // The operation names of all calls, in order.
    std::vector<std::string> GetCallNames() const;
    std::size_t CountCalls(const char* _name) const;
    void ClearCalls() { calls.clear(); }

    // The factories. Each records its call (name and "\"key\""), also when it then throws.
    // Geometry: "Non integral geometry!" for an invalid definition, else the definition is
    // prepared (welded) and its counts checked against the limits above.
    geometry_c* CreateGeometry(const char* _key, const geometry_def_c& _definition) override;
    // Loads the image through the descriptor; "Invalid texture image!" unless it is valid and of
    // the kind's format (Image: 24-bit, or 32-bit with alpha; Alpha and Bump: grey; Cube and
    // Flare: 24-bit). File errors of the load pass unchanged.
    texture_c* CreateTexture(const char* _key, const texture_def_c& _definition) override;
    // "Invalid font definition!" for a size of 0 or less (or not a number).
    font_c* CreateFont(const char* _key, const font_def_c& _definition) override;

    void OnResolution(std::int32_t _width, std::int32_t _height) override;
    void OnViewport(std::int32_t _x, std::int32_t _y, std::int32_t _width, std::int32_t _height) override;
    void SetGammaRamp(const std::vector<vector3_c>& _ramp) override;
    void Present() override;
    void Clear(const vector3_c& _colour, std::uint32_t _stencil, bool _target, bool _depth,
               bool _stencil_buffer, bool _glow) override;
    void CaptureScreen(image_c& _image) override;
    void BeginScene() override;
    void EndScene() override;
    void BeginSceneDraw(scene_c* _scene, camera_c* _camera, const std::vector<light_c*>& _lights,
                        light_c* _shadow_light) override;
    void EndSceneDraw() override;
    void BeginMeshObject(geom_object_c* _object, const std::vector<bone_c*>& _bones, bool _clip) override;
    void ResetPendingMesh() override;
    void DrawForest(forest_c* _forest, bool _clip) override;
    void DrawWater(water_c* _water, float _time, bool _clip) override;
    void DrawTerrain(terrain_c* _terrain, bool _clip) override;
    void DrawSkyBox(sky_box_c* _sky_box, bool _clip) override;
    void DrawTrail(trail_c* _trail, float _time, bool _clip) override;
    void DrawEmitter(emitter_c* _emitter, float _time, bool _clip) override;
    void DrawBlendedSprite(sprite_c* _sprite, std::uint32_t _first, std::uint32_t _second) override;
    void DrawSprite(sprite_c* _sprite, bool _flag) override;
    void DrawMesh(std::uint32_t _part, material_c* _material, float _time) override;
    void DrawShadow(geom_object_c* _object, const vector3_c& _colour, float _alpha) override;
    void DrawBone(bone_c* _bone, const vector3_c& _colour, float _alpha) override;
    // The box is written as its corners 0 and 7.
    void DrawBoundingBox(const bound_box_c& _box, const vector3_c& _colour, float _alpha,
                         const matrix4x3_c& _matrix) override;
    // The rectangle is written as its corners 0 and 3.
    void DrawBox(const bound_rect_c& _box, const vector3_c& _colour, float _alpha,
                 const matrix4x3_c& _matrix) override;
    void DrawSpriteQuad(sprite_c* _sprite) override;
    void ClearViewport(const vector3_c& _colour, std::uint32_t _stencil, bool _target, bool _depth,
                       bool _stencil_buffer) override;
    void DrawBackground(map_c* _map, float _value, bool _first, bool _second) override;
    void FadeViewport(const vector3_c& _colour, float _level, bool _first, bool _second) override;
    void DrawScreenEffect(std::int32_t _effect, float _value, std::uint32_t _a, std::uint32_t _b,
                          std::uint32_t _c) override;
    void ShadeShadows(const vector3_c& _colour, float _level) override;
    void BlurGlow(float _strength) override;
    void PrintText(screen_font_c* _font, std::int32_t _x, std::int32_t _y, std::int32_t _width,
                   std::int32_t _height, const char* _text, const vector3_c& _colour,
                   float _transparency) override;
    void DrawText(screen_font_c* _font, std::int32_t _x, std::int32_t _y, std::int32_t _width,
                  std::int32_t _height, const char* _text, const vector3_c& _colour,
                  float _transparency) override;
    // Records the call, then writes the base statistics.
    void PrintStatistics(std::ostream& _stream) override;

private:
    class call_builder_c;
    call_builder_c Record(const char* _name);

    std::vector<recorded_call_c> calls;
};
