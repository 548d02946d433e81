// The Direct3D 9 renderer: the engine's renderer interface on a Direct3D 9 device. This file holds
// the renderer classes with the choice of formats, depth buffer, multisampling and vertex
// processing, the creation and teardown of the device, and Present.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/renderer.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win/win_window.h"
#include "renderer_d3d9/d3d_settings.h"
#include "renderer_d3d9/d3d_state_cache.h"

struct fog_record_c;
class d3d_font_c;
class mesh_c;
struct debug_shape_c;

// The texture-format slots chosen at device creation.
enum d3d_format_slot_e : std::uint32_t
{
    TEXTURE_SLOT_COLOUR_16 = 0,
    TEXTURE_SLOT_COLOUR_DXT,
    TEXTURE_SLOT_COLOUR_32,
    TEXTURE_SLOT_ALPHA_16,
    TEXTURE_SLOT_ALPHA_DXT,
    TEXTURE_SLOT_ALPHA_32,
    TEXTURE_SLOT_CUBE_16,
    TEXTURE_SLOT_CUBE_DXT,
    TEXTURE_SLOT_CUBE_32,
    TEXTURE_SLOT_GREY,
    TEXTURE_SLOT_ALPHA_ONLY,
    TEXTURE_SLOT_BUMP,
    TEXTURE_SLOT_COUNT
};

// Colour, alpha, depth and stencil bits of a format; all 0 for the formats the renderer does not
// know.
struct d3d_format_bits_c
{
    std::uint32_t colour;
    std::uint32_t alpha;
    std::uint32_t depth;
    std::uint32_t stencil;
};

// What the device check may change: the light count and the vertex-processing mode are lowered,
// the three switches dropped or forced.
struct d3d_device_choice_c
{
    std::uint32_t lights;
    std::int32_t mode;
    bool vsync;
    bool wbuffer;
    bool paletteAlpha;
};

// A texture's device format with the image format code (1 grey, 3 colour, 0 alpha or bump map) and
// the alpha flag that go with it.
struct d3d_texture_choice_c
{
    std::int32_t imageFormat;
    bool alpha;
    D3DFORMAT format;
};

class d3d_renderer_c : public renderer_c
{
public:
    static constexpr UINT kSdkVersion = 31;

    explicit d3d_renderer_c(const d3d_settings_c& _settings);
    ~d3d_renderer_c() override;

    // Creates the Direct3D object and the device with everything that lives as long as it. False
    // on any failure, with what this call created released.
    bool Init(HWND _window, bool _windowed);

    // The adapter's driver name, description and driver version ("6.14.10.4523"). Before Init the
    // default adapter is asked through a Direct3D object of its own; false when that fails.
    bool GetAdapterInfo(string_c& _driver, string_c& _description, string_c& _version);

    // The device check on a caps record: false unless the device has every capability the renderer
    // needs; lowers or drops what the device cannot do.
    static bool CheckDeviceCaps(const D3DCAPS9& _caps, bool _stencil, bool _require_vertex_programs,
                                bool _tweening, bool _skinning, std::uint32_t _bones,
                                d3d_device_choice_c& _choice);
    // The three depth formats to try, best first, for the stencil need, the depth precision and
    // whether the display format is a 16-bit one.
    static const D3DFORMAT* GetDepthCandidates(bool _stencil, std::int32_t _precision, bool _display_16);
    static bool Is16BitFormat(D3DFORMAT _format);
    static d3d_format_bits_c GetFormatBits(D3DFORMAT _format);
    // The multisample types to try, best first, ended by D3DMULTISAMPLE_NONE.
    static const D3DMULTISAMPLE_TYPE* GetMultisampleCandidates(std::int32_t _level);

    // The device format of a texture of this kind and image, from the chosen format slots.
    d3d_texture_choice_c ChooseTextureFormat(texture_type_e _type, const image_c& _image,
                                             bool _high_quality) const;
    // Throws d3d_error_c "Invalid texture image!" when the image's pixel format does not suit the
    // kind and the choice, "Invalid texture format!" for a choice that pairs no image format.
    static void CheckTextureImage(texture_type_e _type, const image_c& _image,
                                  const d3d_texture_choice_c& _choice);
    // Scales the image to the size the device takes: divided by the settings' divisor, fitted to
    // the device's limits and aspect ratio. A cube strip that does not come out six square faces
    // wide throws d3d_error_c "Invalid texture image!".
    void FitTextureImage(texture_type_e _type, image_c& _image) const;
    // A light map: grey, 255 x (1 - d)^(exponent / 2) at the squared distance d from the centre in
    // units of the radius (the smaller half side), 0 from d = 1 on.
    static void PaintLightMap(image_c& _image, int _width, int _height, float _exponent);
    // The "Sprite Geometry": 256 white quads of four corners, the quad's number in the alpha byte.
    geometry_c* CreateSpriteGeometry(IDirect3DDevice9* _device);

    // The factories of the three caches.
    geometry_c* CreateGeometry(const char* _key, const geometry_def_c& _definition) override;
    texture_c* CreateTexture(const char* _key, const texture_def_c& _definition) override;
    font_c* CreateFont(const char* _key, const font_def_c& _definition) override;

    void OnResolution(std::int32_t _width, std::int32_t _height) override;
    void OnViewport(std::int32_t _x, std::int32_t _y, std::int32_t _width, std::int32_t _height) override;
    void SetGammaRamp(const std::vector<vector3_c>& _ramp) override;
    // Outside a frame: presents the back buffer. Throws d3d_error_c "Direct3D device lost!".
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
    void DrawBoundingBox(const bound_box_c& _box, const vector3_c& _colour, float _alpha,
                         const matrix4x3_c& _matrix) override;
    void DrawBox(const bound_rect_c& _box, const vector3_c& _colour, float _alpha,
                 const matrix4x3_c& _matrix) override;
    void DrawSpriteQuad(sprite_c* _sprite) override;
    // Writes the colour, depth and stencil of the viewport as asked, through a quad at the far plane.
    void ClearViewport(const vector3_c& _colour, std::uint32_t _stencil, bool _target, bool _depth,
                       bool _stencil_buffer) override;
    // The map's image over the viewport at opacity 1 - _value, _first adding it to the picture,
    // _second multiplying the picture by it.
    void DrawBackground(map_c* _map, float _value, bool _first, bool _second) override;
    // FillViewport.
    void FadeViewport(const vector3_c& _colour, float _level, bool _first, bool _second) override;
    void DrawScreenEffect(std::int32_t _effect, float _value, std::uint32_t _a, std::uint32_t _b,
                          std::uint32_t _c) override;
    // The stencil-shadow fill: darkens every pixel of the viewport whose stencil count is not 0.
    void ShadeShadows(const vector3_c& _colour, float _level) override;
    // Spreads the glow buffer over the picture: across into the small glow buffer, then down and
    // added onto the viewport.
    void BlurGlow(float _strength) override;
    void PrintText(screen_font_c* _font, std::int32_t _x, std::int32_t _y, std::int32_t _width,
                   std::int32_t _height, const char* _text, const vector3_c& _colour,
                   float _transparency) override;
    void DrawText(screen_font_c* _font, std::int32_t _x, std::int32_t _y, std::int32_t _width,
                  std::int32_t _height, const char* _text, const vector3_c& _colour,
                  float _transparency) override;
    // The adapter, the device's capabilities and the cache statistics.
    void PrintStatistics(std::ostream& _stream) override;

    // The colour over the viewport at opacity 1 - _transparency, added to the picture or
    // multiplying it as asked.
    void FillViewport(const vector3_c& _colour, float _transparency, bool _additive, bool _modulate);
    // The map's image where its alpha exceeds 1 - _progress, so that it appears as progress grows.
    void DrawWipe(map_c* _map, float _progress, bool _additive, bool _modulate);
    // An icon of the light at its place: an arrow head for a directional light, else a diamond.
    void DrawLightIcon(light_c* _light);
    // The eight blur weights for k = 0..7: exp(-k^2 / 18) x intensity over the sum of
    // exp(-k^2 / 18) for k = -7..7.
    static void GetBlurWeights(float _intensity, float _weights[8]);

    // Screen quads: four pre-transformed corners (pixels, moved up and left by half a pixel so
    // that texel and pixel centres meet) at the far plane, drawn as a strip of two triangles. The
    // caller has set every state and the matching pre-transformed vertex format.
    void DrawColorQuad(std::int32_t _left, std::int32_t _top, std::int32_t _right, std::int32_t _bottom,
                       D3DCOLOR _colour);
    // _uv: the corners' coordinates in strip order: left top, right top, left bottom, right bottom.
    void DrawTexturedQuad(std::int32_t _left, std::int32_t _top, std::int32_t _right, std::int32_t _bottom,
                          D3DCOLOR _colour, const vector2_c _uv[4]);
    // _uv: for each of the four coordinate sets its left-top and its right-bottom corner.
    void DrawBlurQuad(std::int32_t _left, std::int32_t _top, std::int32_t _right, std::int32_t _bottom,
                      const vector2_c _uv[8]);

    // The other mesh of the object with the largest morph key above 0 (the first of equals); null
    // when there is none.
    static mesh_c* FindMorphTarget(const geom_object_c& _object);
    // The number of the "Specular Map" for a specular power: floor(log2(power) - 2) kept to 0..9;
    // -1 for a power of 0 or below, which gets no specular stage.
    static std::int32_t SpecularMapNumber(float _power);
    // Draws a shadow volume mesh placed by the model-view matrix _box, the light carried into its
    // space by _world_to_local, extruded by _depth (FLT_MAX: to infinity). Alpha 1 or more counts
    // into the stencil buffer; below 1 shows the volume in the colour at opacity 1 - alpha.
    void DrawShadowVolume(const mesh_c& _volume, const matrix4x3_c& _box, const matrix4x3_c& _world_to_local,
                          float _depth, const vector3_c& _colour, float _alpha);
    bool IsMeshPending() const { return meshPending != 0; }
    geom_object_c* GetPendingObject() const { return pendingObject; }
    mesh_c* GetPendingMorphTarget() const { return pendingMorphTarget; }

    const d3d_settings_c& GetSettings() const { return settings; }
    d3d_state_cache_c& GetStateCache() { return stateCache; }
    IDirect3DDevice9* GetDevice() const { return device; }
    std::int32_t GetVertexProcessing() const { return vertexProcessing; }
    D3DFORMAT GetTextureFormat(d3d_format_slot_e _slot) const { return formats[_slot]; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return presentParameters; }
    const d3d_format_bits_c& GetBackBufferBits() const { return backBufferBits; }
    const d3d_format_bits_c& GetDepthBits() const { return depthBits; }
    const D3DADAPTER_IDENTIFIER9& GetAdapterIdentifier() const { return identifier; }
    std::uint32_t GetLightCount() const { return settings.maxLights; }
    bool IsFrameOpen() const { return frameOpen != 0; }
    bool IsScenePassOpen() const { return scenePassOpen != 0; }
    // A frame can be drawn: screen and viewport sizes are all non-zero and there is a device.
    bool IsDrawable() const;
    texture_c* GetGlowBuffer(std::uint32_t _index) const
    {
        return _index < 2 ? glowBuffers[_index] : nullptr;
    }
    texture_c* GetDiffuseMap() const { return diffuseMap; }
    texture_c* GetSpecularMap(std::uint32_t _index) const
    {
        return _index < 10 ? specularMaps[_index] : nullptr;
    }
    geometry_c* GetSpriteGeometry() const { return spriteGeometry; }
    const std::vector<light_c*>& GetDiffuseLights() const { return diffuseLights; }
    const std::vector<light_c*>& GetSpecularLights() const { return specularLights; }
    light_c* GetSceneShadowLight() const { return sceneShadowLight; }
    camera_c* GetSceneCamera() const { return sceneCamera; }
    const fog_record_c* GetSceneFog() const { return sceneFog; }
    bool GetSceneDepthTest() const { return sceneDepthTest != 0; }

protected:
    // Closes any open mesh, scene pass and frame and releases every device object, every cached
    // element (in use or not: its device objects need the device), the device and the Direct3D
    // object.
    void Teardown();
    // Deletes every element of a cache, in use or not.
    template <class T> static void ReleaseAll(node_list_c<T>& _elements);

private:
    bool CreateDevice(HWND _window, bool _windowed);
    bool ChooseDepthFormat(D3DFORMAT _display, D3DFORMAT& _depth) const;
    bool ChooseTextureFormats(D3DFORMAT _display, bool _palette_alpha);
    D3DMULTISAMPLE_TYPE ChooseMultisampleType(D3DFORMAT _display, D3DFORMAT _depth, bool _windowed) const;
    void SetGreyPalette();
    // The glow buffers, the light maps and the sprite geometry; false when one cannot be made.
    bool CreateDeviceResources(D3DFORMAT _display);
    void ReleaseDeviceResources();
    // The first chosen format of the slots, in order; unknown when none was chosen.
    D3DFORMAT FirstFormat(std::initializer_list<d3d_format_slot_e> _slots) const;
    // The renderer's font of a screen font with the target and viewport set for text; null when
    // nothing is to be drawn.
    d3d_font_c* PrepareText(screen_font_c* _font, const char* _text);
    // Scene pass open, no mesh pending.
    bool CanDrawDebug() const;
    // The shape's faces blended by the factors, then its edges added, in the colour.
    void DrawDebugShape(const debug_shape_c& _shape, const matrix4x3_c& _matrix, bool _depth_test,
                        std::uint32_t _colour, DWORD _source, DWORD _destination);
    // The image quad over the viewport, white at the alpha.
    void DrawImageQuad(float _alpha);
    // The mesh draw's material states and texture stages of the two lighting paths.
    void SetUpMeshMaterial(const material_c& _material, float _opacity, bool _pre_lit);
    std::uint32_t SetUpPreLitStages(const material_c& _material, float _opacity);
    std::uint32_t SetUpLitStages(const material_c& _material);
    // Whether the lit path sets up specular light-map stages for the material.
    bool TakesSpecularStages(const material_c& _material, bool _pre_lit) const;
    // Binds a texture to a stage with its sampler; false when the stage or the texture is missing.
    bool SetUpStage(std::uint32_t _stage, const d3d_stage_op_c& _colour, const d3d_stage_op_c& _alpha,
                    texture_c* _texture, std::int32_t _tex_coord_index, const matrix4x3_c* _transform,
                    bool _filtered, bool _wrap, float _bump_scale = 0.0f);
    // The same for a material's map with its coordinate set, matrix, filtering and wrapping; false
    // without a map.
    bool SetUpMapStage(std::uint32_t _stage, const d3d_stage_op_c& _colour, const d3d_stage_op_c& _alpha,
                       const map_c* _map, float _bump_scale = 0.0f);

    d3d_state_cache_c stateCache;
    d3d_settings_c settings;

    HWND window;
    HDC windowDc;
    IDirect3D9* direct3d;
    IDirect3DDevice9* device;
    UINT adapter;
    D3DDEVTYPE deviceType;
    D3DADAPTER_IDENTIFIER9 identifier;
    std::int32_t vertexProcessing;
    D3DFORMAT formats[TEXTURE_SLOT_COUNT];
    D3DPRESENT_PARAMETERS presentParameters;
    d3d_format_bits_c backBufferBits;
    d3d_format_bits_c depthBits;

    texture_c* glowBuffers[2];
    // The full glow buffer holds nothing but its clear: it has been cleared and no target has
    // been bound to it since (the target setup watches it). The next clear and the blur then
    // have nothing to do.
    std::uint8_t glowCleared = 0;
    texture_c* diffuseMap;
    texture_c* specularMaps[10];
    geometry_c* spriteGeometry;

    std::uint32_t screenPixelWidth;
    std::uint32_t screenPixelHeight;
    std::uint32_t viewportPixelX;
    std::uint32_t viewportPixelY;
    std::uint32_t viewportPixelWidth;
    std::uint32_t viewportPixelHeight;

    std::uint8_t frameOpen;
    std::uint8_t scenePassOpen;
    std::uint8_t meshPending;
    geom_object_c* pendingObject;
    mesh_c* pendingMesh;
    mesh_c* pendingMorphTarget;
    // How long the device leaves the pending object's camera-space normals: 1 when it renormalises
    // them.
    float pendingNormalLength = 1.0f;

    std::vector<light_c*> diffuseLights;
    std::vector<light_c*> specularLights;
    light_c* sceneShadowLight;
    camera_c* sceneCamera;
    const fog_record_c* sceneFog;
    map_c* sceneIlluminationMap;
    map_c* sceneReflectionMap;
    std::uint8_t sceneDepthTest;
};

// The renderer that owns the display: it switches the display to its mode before creating the
// device and puts the registry's mode back when it goes.
class d3d_fullscreen_renderer_c : public d3d_renderer_c
{
public:
    // _mode: width, height, bits per pixel, refresh rate (0: the driver's default). With any of the
    // first three at 0 the display mode is left alone. Throws d3d_error_c "Could not change display
    // mode!" or "Could not create Direct3D device!".
    d3d_fullscreen_renderer_c(HWND _window, const d3d_settings_c& _settings, const std::uint32_t _mode[4]);
    ~d3d_fullscreen_renderer_c() override;

    // Fills the display-mode record for a mode; false when any of width, height and bits is 0.
    static bool BuildDisplayMode(const std::uint32_t _mode[4], DEVMODEA& _devmode);

private:
    void RestoreDisplayMode();

    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
};
