// The engine's only view of the graphics device: the abstract renderer with its 37 virtual
// operations, and the three named resource caches (geometry, textures, fonts) from which every
// drawable takes its device resources. An implementing renderer supplies the operations and the
// three factories; the engine, the menu and the game call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "base/maths.h"
#include "base/node_list.h"
#include "base/string.h"
#include "engine/d3d_error.h"
#include "engine/font.h"
#include "engine/geometry_def.h"
#include "engine/texture_def.h"

class bone_c;
class bound_box_c;
class bound_rect_c;
class camera_c;
class emitter_c;
class forest_c;
class geom_object_c;
class image_c;
class light_c;
class map_c;
class material_c;
class scene_c;
class screen_font_c;
class sky_box_c;
class sprite_c;
class terrain_c;
class trail_c;
class water_c;

// ---- Cached resources ----------------------------------------------------------------------------
//
// Each element is named by its cache key and counts its holders. geometry_c, the third kind, is
// declared with the geometry definitions.

class texture_c : public named_node_c<texture_c>
{
public:
    texture_c(const char* _name, const texture_def_c& _definition);
    virtual ~texture_c();

    // Takes over the device objects of another texture built from the same key.
    virtual void Assign(texture_c& _texture) = 0;
    // The format_e code of the image the texture was filled from.
    virtual std::int32_t GetImageFormat() const = 0;
    virtual bool HasAlpha() const = 0;
    virtual std::uint32_t GetUploadCount() const = 0;
    virtual bool IsCube() const = 0;
    virtual std::int32_t GetWidth() const;
    virtual std::int32_t GetHeight() const;
    virtual std::int32_t GetBitsPerPixel() const;
    // The figure the cache statistics sum up and print in units of 1024.
    virtual std::uint32_t GetTexelCount() const;

    const texture_def_c& GetDefinition() const { return definition; }
    std::int32_t GetUseCount() const { return useCount; }
    void SetUseCount(std::int32_t _use_count) { useCount = _use_count; }

protected:
    texture_def_c definition;
    std::int32_t useCount;
};

class font_c : public named_node_c<font_c>
{
public:
    font_c(const char* _name, const font_def_c& _definition);
    virtual ~font_c();

    // The size of a text in pixels, for the print path and for the draw path of the screen fonts.
    virtual void MeasurePrintText(std::int32_t& _width, std::int32_t& _height, const char* _text) = 0;
    virtual void MeasureText(std::int32_t& _width, std::int32_t& _height, const char* _text) = 0;
    virtual std::uint32_t GetMemorySize() const;

    const font_def_c& GetDefinition() const { return definition; }
    std::int32_t GetUseCount() const { return useCount; }
    void SetUseCount(std::int32_t _use_count) { useCount = _use_count; }

protected:
    font_def_c definition;
    std::int32_t useCount;
};

// ---- Caches --------------------------------------------------------------------------------------

// The list part of a cache: it owns its elements, finds them by key without regard to case and
// counts their uses. An element stays cached at a use count of 0 until ReleaseUnused.
template <class T> class resource_cache_c
{
public:
    resource_cache_c() = default;
    resource_cache_c(const resource_cache_c&) = delete;
    resource_cache_c& operator=(const resource_cache_c&) = delete;
    virtual ~resource_cache_c()
    {
        while (T* element = elements.GetHead())
        {
            elements.Remove(element);
            delete element;
        }
    }

    // Use count + 1 when the element is in this cache; null otherwise.
    T* Acquire(T* _element)
    {
        if (!Contains(_element))
            return nullptr;
        _element->SetUseCount(_element->GetUseCount() + 1);
        return _element;
    }

    // Use count - 1 when the element is in this cache. The count may go below 0.
    void Release(T* _element)
    {
        if (Contains(_element))
            _element->SetUseCount(_element->GetUseCount() - 1);
    }

    // Deletes every element whose use count is below 1.
    void ReleaseUnused()
    {
        T* element = elements.GetHead();
        while (element)
        {
            T* next = node_list_c<T>::Next(element);
            if (element->GetUseCount() < 1)
            {
                elements.Remove(element);
                delete element;
            }
            element = next;
        }
    }

    bool Contains(const T* _element) const { return _element && elements.IndexOf(_element) >= 0; }

    const node_list_c<T>& GetElements() const { return elements; }

protected:
    T* FindByKey(const string_c& _key) const { return elements.FindByName(_key.c_str()); }

    // Appends a new element made by the factory; null stays out of the list.
    T* Add(T* _element)
    {
        elements.PushBack(_element);
        return _element;
    }

    node_list_c<T> elements;
};

class geometry_cache_c : public resource_cache_c<geometry_c>
{
public:
    // The element keyed by the definition's text form, created by CreateGeometry on a miss and
    // appended. The use count is not touched; a factory's exception leaves the cache unchanged.
    geometry_c* Find(const geometry_def_c& _definition);
    // The sum of the elements' memory sizes.
    std::uint64_t GetTotal() const;
    void PrintStatistics(std::ostream& _stream) const;

    // The factory: a new geometry named by the key (the renderer's slot 1).
    virtual geometry_c* CreateGeometry(const char* _key, const geometry_def_c& _definition) = 0;
};

class texture_cache_c : public resource_cache_c<texture_c>
{
public:
    texture_c* Find(const texture_def_c& _definition);
    // The sum of the elements' texel figures.
    std::uint64_t GetTotal() const;
    void PrintStatistics(std::ostream& _stream) const;
    // Rebuilds a cached texture in place: a fresh texture is made from its key and a copy of its
    // descriptor, and the cached one takes over the fresh one's device objects. The cached element
    // keeps its identity, name and use count. A texture of another cache is left alone.
    void Prepare(texture_c* _texture);

    virtual texture_c* CreateTexture(const char* _key, const texture_def_c& _definition) = 0;
};

class font_cache_c : public resource_cache_c<font_c>
{
public:
    font_c* Find(const font_def_c& _definition);
    std::uint64_t GetTotal() const;
    void PrintStatistics(std::ostream& _stream) const;

    virtual font_c* CreateFont(const char* _key, const font_def_c& _definition) = 0;
};

// ---- Renderer ------------------------------------------------------------------------------------

class renderer_c : public geometry_cache_c, public texture_cache_c, public font_cache_c
{
public:
    // The longest message text that AddMessage still appends to.
    static constexpr std::uint32_t kMessageLimit = 16384;

    renderer_c();
    ~renderer_c() override;

    // The element operations of the three caches are told apart by their argument types; the
    // operations without one (ReleaseUnused, GetTotal) are called through the cache's name.
    using font_cache_c::Acquire;
    using font_cache_c::Find;
    using font_cache_c::Release;
    using geometry_cache_c::Acquire;
    using geometry_cache_c::Find;
    using geometry_cache_c::Release;
    using texture_cache_c::Acquire;
    using texture_cache_c::Find;
    using texture_cache_c::Release;

    // x, y, width and height are fractions of the screen; the result is kept on the screen and
    // passed to OnViewport in pixels.
    void SetViewport(float _x, float _y, float _width, float _height, float _aspect);
    // Stores the screen size (sizes below 1 as 0) with a pixel aspect of 4:3 over the screen's
    // shape, then calls OnResolution with the arguments as given.
    void SetResolution(std::int32_t _width, std::int32_t _height);
    // The same with the pixel aspect taken from a display of shape _aspect_x by _aspect_y.
    void SetResolutionAndAspect(std::int32_t _width, std::int32_t _height, std::int32_t _aspect_x,
                                std::int32_t _aspect_y);
    // Appends the text and a newline while the message text is below kMessageLimit characters.
    void AddMessage(const char* _text);
    // The time at which the screen passes (background, foreground, wipe) show a sequenced map's
    // frame; the scene drawing them sets its own time.
    void SetMapTime(float _time) { mapTime = _time; }
    float GetMapTime() const { return mapTime; }

    std::int32_t GetScreenWidth() const { return screenWidth; }
    std::int32_t GetScreenHeight() const { return screenHeight; }
    float GetPixelAspect() const { return pixelAspect; }
    std::int32_t GetViewportX() const { return viewportX; }
    std::int32_t GetViewportY() const { return viewportY; }
    std::int32_t GetViewportWidth() const { return viewportWidth; }
    std::int32_t GetViewportHeight() const { return viewportHeight; }
    float GetHalfViewportWidth() const { return halfViewportWidth; }
    float GetHalfViewportHeight() const { return halfViewportHeight; }
    float GetViewportAspect() const { return viewportAspect; }
    const string_c& GetMessageText() const { return messageText; }

    // Slot 1 is CreateGeometry (geometry_cache_c). Slots 2 to 35:
    virtual void OnResolution(std::int32_t _width, std::int32_t _height) = 0;
    virtual void OnViewport(std::int32_t _x, std::int32_t _y, std::int32_t _width, std::int32_t _height) = 0;
    // Exactly 256 RGB entries set the device gamma; other sizes are ignored.
    virtual void SetGammaRamp(const std::vector<vector3_c>& _ramp) = 0;
    virtual void Present() = 0;
    virtual void Clear(const vector3_c& _colour, std::uint32_t _stencil, bool _target, bool _depth,
                       bool _stencil_buffer, bool _glow) = 0;
    virtual void CaptureScreen(image_c& _image) = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual void BeginSceneDraw(scene_c* _scene, camera_c* _camera, const std::vector<light_c*>& _lights,
                                light_c* _shadow_light) = 0;
    virtual void EndSceneDraw() = 0;
    virtual void BeginMeshObject(geom_object_c* _object, const std::vector<bone_c*>& _bones, bool _clip) = 0;
    virtual void ResetPendingMesh() = 0;
    virtual void DrawForest(forest_c* _forest, bool _clip) = 0;
    virtual void DrawWater(water_c* _water, float _time, bool _clip) = 0;
    virtual void DrawTerrain(terrain_c* _terrain, bool _clip) = 0;
    virtual void DrawSkyBox(sky_box_c* _sky_box, bool _clip) = 0;
    virtual void DrawTrail(trail_c* _trail, float _time, bool _clip) = 0;
    virtual void DrawEmitter(emitter_c* _emitter, float _time, bool _clip) = 0;
    // The frame cross-fade of an animated sprite: _first carries the frame position as the bits of a
    // float, _second the clip flag.
    virtual void DrawBlendedSprite(sprite_c* _sprite, std::uint32_t _first, std::uint32_t _second) = 0;
    // The flag is the clip flag of sprites and lens flares; an animated sprite passes whether its
    // frame time is not 0.
    virtual void DrawSprite(sprite_c* _sprite, bool _flag) = 0;
    virtual void DrawMesh(std::uint32_t _part, material_c* _material, float _time) = 0;
    virtual void DrawShadow(geom_object_c* _object, const vector3_c& _colour, float _alpha) = 0;
    virtual void DrawBone(bone_c* _bone, const vector3_c& _colour, float _alpha) = 0;
    virtual void DrawBoundingBox(const bound_box_c& _box, const vector3_c& _colour, float _alpha,
                                 const matrix4x3_c& _matrix) = 0;
    virtual void DrawBox(const bound_rect_c& _box, const vector3_c& _colour, float _alpha,
                         const matrix4x3_c& _matrix) = 0;
    virtual void DrawSpriteQuad(sprite_c* _sprite) = 0;
    virtual void ClearViewport(const vector3_c& _colour, std::uint32_t _stencil, bool _target, bool _depth,
                               bool _stencil_buffer) = 0;
    virtual void DrawBackground(map_c* _map, float _value, bool _first, bool _second) = 0;
    virtual void FadeViewport(const vector3_c& _colour, float _level, bool _first, bool _second) = 0;
    virtual void DrawScreenEffect(std::int32_t _effect, float _value, std::uint32_t _a, std::uint32_t _b,
                                  std::uint32_t _c) = 0;
    virtual void ShadeShadows(const vector3_c& _colour, float _level) = 0;
    virtual void BlurGlow(float _strength) = 0;
    virtual void PrintText(screen_font_c* _font, std::int32_t _x, std::int32_t _y, std::int32_t _width,
                           std::int32_t _height, const char* _text, const vector3_c& _colour,
                           float _transparency) = 0;
    virtual void DrawText(screen_font_c* _font, std::int32_t _x, std::int32_t _y, std::int32_t _width,
                          std::int32_t _height, const char* _text, const vector3_c& _colour,
                          float _transparency) = 0;
    // Slot 36: the geometry, texture and font cache statistics, separated by newlines.
    virtual void PrintStatistics(std::ostream& _stream);

protected:
    std::int32_t screenWidth;
    std::int32_t screenHeight;
    float pixelAspect;
    std::int32_t viewportX;
    std::int32_t viewportY;
    std::int32_t viewportWidth;
    std::int32_t viewportHeight;
    float halfViewportWidth;
    float halfViewportHeight;
    float viewportAspect;
    string_c messageText;
    float mapTime = 0.0f;
};

// Copies at most _count characters of the NUL-terminated source and always ends the copy with a
// NUL: the destination needs _count + 1 bytes. _count must be at least 1.
char* CopyStringBounded(char* _destination, const char* _source, std::size_t _count);
