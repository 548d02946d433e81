// The whole scene that the game and the menu load, animate and draw: an aggregate with the current
// camera, the animation range, clip planes, depth weights, a viewport rectangle, ambient, fog and
// background settings and four optional maps, and the products of each frame's Prepare (the lights
// in use, the rendered items and the opaque, translucent and shadow lists). A frame is SetTime,
// Prepare, Draw; Pick may follow Prepare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "base/vector_helpers.h"
#include "engine/aggregate.h"

class camera_c;
class ifs_file_c;
class light_c;
class map_c;
class ofs_file_c;
class renderer_c;
class script_record_c;

// Fog settings: filled by the scene readers, written with the scene and read by the renderer.
struct fog_record_c
{
    std::uint8_t flag = 0;
    vector3_c color = {0.0f, 0.0f, 0.0f};
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
};

// Channel table of scene_c: null_object_c's channels 0-66 (the aggregate adds no animatable float),
// then the scene's own fields in order. The slots of the maps and of the fog flag drive nothing.
//
//   67-69 ambient colour       70 ambient intensity       71 global light intensity
//   72 global flare intensity  73 illumination map        74 reflection map
//   75 fog flag                76-78 fog colour           79 fog start   80 fog end   81 fog density
//   82-84 background colour    85 background map          86 foreground map
//   87 foreground value        88 blur strength           89-92 viewport x, y, width, height
//   93 aspect                  94 near clip plane         95 far clip plane
//   96 near depth weight       97 far depth weight        98 first frame   99 last frame
class scene_c : public aggregate_c
{
public:
    static constexpr std::uint32_t CHANNEL_AMBIENT_COLOR = null_object_c::channel_count;
    static constexpr std::uint32_t CHANNEL_AMBIENT_INTENSITY = 70;
    static constexpr std::uint32_t CHANNEL_GLOBAL_LIGHT_INTENSITY = 71;
    static constexpr std::uint32_t CHANNEL_GLOBAL_FLARE_INTENSITY = 72;
    static constexpr std::uint32_t CHANNEL_FOG_COLOR = 76;
    static constexpr std::uint32_t CHANNEL_FOG_START = 79;
    static constexpr std::uint32_t CHANNEL_FOG_END = 80;
    static constexpr std::uint32_t CHANNEL_FOG_DENSITY = 81;
    static constexpr std::uint32_t CHANNEL_BACKGROUND_COLOR = 82;
    static constexpr std::uint32_t CHANNEL_FOREGROUND_VALUE = 87;
    static constexpr std::uint32_t CHANNEL_BLUR_STRENGTH = 88;
    static constexpr std::uint32_t CHANNEL_VIEWPORT = 89;
    static constexpr std::uint32_t CHANNEL_ASPECT = 93;
    static constexpr std::uint32_t CHANNEL_NEAR_CLIP = 94;
    static constexpr std::uint32_t CHANNEL_FAR_CLIP = 95;
    static constexpr std::uint32_t CHANNEL_NEAR_DEPTH_WEIGHT = 96;
    static constexpr std::uint32_t CHANNEL_FAR_DEPTH_WEIGHT = 97;
    static constexpr std::uint32_t CHANNEL_FIRST_FRAME = 98;
    static constexpr std::uint32_t CHANNEL_LAST_FRAME = 99;
    static constexpr std::uint32_t channel_count = 100;

    static constexpr std::uint32_t chunk_version = 5;
    // The aggregate's flags, looping time and a cleared background.
    static constexpr std::uint32_t default_flags =
        aggregate_c::default_flags | ITEM_SCENE_LOOPING | ITEM_CLEAR_BACKGROUND;

    scene_c(const char* _name, renderer_c* _renderer);
    // Copies the aggregate (children cloned, links carried over), every setting and a clone of each
    // map; the copy's current camera is the copy of the source's. The frame's lists start empty.
    scene_c(const scene_c& _scene);
    scene_c& operator=(const scene_c&) = delete;
    // Deletes the maps; the aggregate deletes the children.
    ~scene_c() override;

    // Reads a "SCNE" chunk with everything in it into a new scene named _name (the stored name then
    // replaces it); null, with nothing consumed, when the next chunk is not "SCNE" of this version.
    // A chunk cut short or corrupt throws file_error_c, a reference to a child that is not there
    // list_error_c; nothing read is kept then. Maps need a renderer: reading one without throws
    // std::invalid_argument.
    static scene_c* Read(ifs_file_c& _file, renderer_c* _renderer, const char* _name = "(Unnamed)");

    // null_object_c
    null_object_c* Clone() const override;
    void Save(const char* _file_name) override;
    // The "SCNE" chunk.
    void Write(ofs_file_c& _file) override;
    // The items' maps, then the illumination, reflection, background and foreground maps.
    void PrepareMaps() override;
    // The null object's keywords, then the scene's.
    bool ReadParameters(const script_record_c& _record) override;

    // aggregate_c. The first camera added while there is none current becomes current; removing
    // the current camera leaves none. Removing a light empties the light vector; removing an item
    // takes it out of the rendered items and empties the opaque, translucent and shadow lists.
    camera_c* AddCamera(camera_c* _camera) override;
    camera_c* RemoveCamera(camera_c* _camera) override;
    light_c* RemoveLight(light_c* _light) override;
    null_object_c* RemoveItem(null_object_c* _item) override;

    // entity_c
    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

    // ---- Time ---------------------------------------------------------------------------------

    // The scene starts at _start_time and plays from _first_frame to _last_frame (seconds).
    void StartAnimation(float _start_time, float _first_frame, float _last_frame, bool _looping);
    // Sets the scene's frame time from a clock time: wrapped into the range when looping, held at
    // its ends otherwise; a range that is empty or reversed holds the first frame. Animates the
    // scene, and with _animate_items every child, at that frame time, which it returns.
    float SetTime(float _time, bool _animate_items);

    // ---- Settings -----------------------------------------------------------------------------

    // Each plane at least FLT_EPSILON.
    void SetClipPlanes(float _near, float _far);
    // At least FLT_EPSILON.
    void SetAspect(float _aspect);
    // Fractions of the screen: sizes clamped into 0..1, the position into 0..1 - size.
    void SetViewport(float _x, float _y, float _width, float _height);
    // A camera that is not in this scene is ignored; null leaves no current camera.
    void SetCurrentCamera(camera_c* _camera);

    // A still map over the image in the renderer's texture cache replaces the old map; a null name
    // only removes it. Background and foreground are Image textures without mipmaps, illumination
    // and reflection Cube textures with mipmaps. A failing load keeps the old map.
    void SetBackgroundImage(const char* _file_name, bool _high_quality);
    void SetForegroundImage(const char* _file_name, bool _high_quality);
    void SetIlluminationMap(const char* _file_name, bool _high_quality);
    void SetReflectionMap(const char* _file_name, bool _high_quality);
    // Take over a map (null removes it); the old map is deleted.
    void SetBackgroundMap(map_c* _map);
    void SetForegroundMap(map_c* _map);
    void SetIlluminationMap(map_c* _map);
    void SetReflectionMap(map_c* _map);

    void SetAmbientColor(const vector3_c& _color) { ambient_color = _color; }
    void SetAmbientIntensity(float _intensity) { ambient_intensity = _intensity; }
    void SetGlobalLightIntensity(float _intensity) { global_light_intensity = _intensity; }
    void SetGlobalFlareIntensity(float _intensity) { global_flare_intensity = _intensity; }
    void SetBackgroundColor(const vector3_c& _color) { background_color = _color; }
    void SetForegroundValue(float _value) { foreground_value = _value; }
    void SetBlurStrength(float _strength) { blur_strength = _strength; }
    // Each at least 0.
    void SetDepthWeights(float _near, float _far);
    fog_record_c& GetFog() { return fog; }
    const fog_record_c& GetFog() const { return fog; }

    const vector3_c& GetAmbientColor() const { return ambient_color; }
    float GetAmbientIntensity() const { return ambient_intensity; }
    float GetGlobalLightIntensity() const { return global_light_intensity; }
    float GetGlobalFlareIntensity() const { return global_flare_intensity; }
    const vector3_c& GetBackgroundColor() const { return background_color; }
    float GetForegroundValue() const { return foreground_value; }
    float GetBlurStrength() const { return blur_strength; }
    float GetViewportX() const { return viewport_x; }
    float GetViewportY() const { return viewport_y; }
    float GetViewportWidth() const { return viewport_width; }
    float GetViewportHeight() const { return viewport_height; }
    float GetAspect() const { return aspect; }
    float GetNearClipPlane() const { return near_clip; }
    float GetFarClipPlane() const { return far_clip; }
    float GetNearDepthWeight() const { return near_depth_weight; }
    float GetFarDepthWeight() const { return far_depth_weight; }
    float GetFirstFrame() const { return first_frame; }
    float GetLastFrame() const { return last_frame; }
    camera_c* GetCurrentCamera() const { return current_camera; }
    map_c* GetIlluminationMap() const { return illumination_map.get(); }
    map_c* GetReflectionMap() const { return reflection_map.get(); }
    map_c* GetBackgroundMap() const { return background_map.get(); }
    map_c* GetForegroundMap() const { return foreground_map.get(); }

    // ---- The frame ----------------------------------------------------------------------------

    // Sets the renderer's viewport; with a current camera, updates the transforms, the camera's
    // aspect and projection, the lights in use (brightest first) and the render lists.
    void Prepare();
    // Background, the scene pass (opaque, translucent, shadow volumes), the shadow fill, the glow
    // blur and the foreground, through the renderer.
    void Draw();
    // An item's own pass stays callable on the scene too.
    using aggregate_c::Draw;

    // The item whose ray test hits nearest, with its distance and hit point; null, FLT_MAX and
    // (0, 0, 0) when none is hit. Pick tests every child, PickRay the rendered items of the last
    // Prepare, PickAtScreenPoint the ray of the current camera through a point of the viewport
    // (fractions from the top left; null without a camera).
    null_object_c* Pick(float& _distance, vector3_c& _hit, const ray_c& _ray, std::uint32_t _a,
                        std::uint32_t _b, float _max_distance);
    null_object_c* PickRay(float& _distance, vector3_c& _hit, const ray_c& _ray, std::uint32_t _a,
                           std::uint32_t _b, float _max_distance);
    null_object_c* PickAtScreenPoint(float _x, float _y, std::uint32_t _a, std::uint32_t _b,
                                     float _max_distance);

    const std::vector<light_c*>& GetLightVector() const { return light_vector; }
    const std::vector<null_object_c*>& GetRenderedItems() const { return rendered_items; }
    const std::vector<null_object_c*>& GetOpaqueList() const { return opaque_list; }
    const std::vector<null_object_c*>& GetTranslucentList() const { return translucent_list; }
    const std::vector<null_object_c*>& GetShadowList() const { return shadow_list; }

private:
    void PrepareLights();
    void BuildRenderLists();
    // The depth key of each candidate: its box's depth in camera space, between the nearest and
    // farthest z by the depth weights.
    std::vector<float> DepthKeys(const std::vector<null_object_c*>& _items) const;
    template <class T>
    null_object_c* PickAmong(const T& _items, float& _distance, vector3_c& _hit, const ray_c& _ray,
                             std::uint32_t _a, std::uint32_t _b, float _max_distance);
    // A still map of the descriptor on the renderer's texture cache.
    map_c* MakeStillMap(const char* _file_name, bool _cube, bool _high_quality) const;

    vector3_c ambient_color;
    float ambient_intensity;
    float global_light_intensity;
    float global_flare_intensity;
    std::unique_ptr<map_c> illumination_map;
    std::unique_ptr<map_c> reflection_map;
    fog_record_c fog;
    vector3_c background_color;
    std::unique_ptr<map_c> background_map;
    std::unique_ptr<map_c> foreground_map;
    float foreground_value;
    float blur_strength;
    float viewport_x;
    float viewport_y;
    float viewport_width;
    float viewport_height;
    float aspect;
    float near_clip;
    float far_clip;
    float near_depth_weight;
    float far_depth_weight;
    float first_frame;
    float last_frame;
    camera_c* current_camera;
    std::vector<light_c*> light_vector;
    std::vector<null_object_c*> rendered_items;
    std::vector<null_object_c*> opaque_list;
    std::vector<null_object_c*> translucent_list;
    std::vector<null_object_c*> shadow_list;
};

// The order in which a bucket sort puts items of the given keys: each key falls into one of 1024
// buckets spread evenly between the smallest and the largest key, and the buckets are taken from
// the smallest up, or from the largest down with _descending. Items of one bucket keep their input
// order (reversed when descending). Keys that are not numbers fall into the lowest bucket.
// Returns the input indexes in output order.
std::vector<std::size_t> BucketSortOrder(const std::vector<float>& _keys, bool _descending);

// _items in the order BucketSortOrder gives for _keys (one key per item).
template <class T>
void BucketSort(std::vector<T*>& _out, const std::vector<T*>& _items, const std::vector<float>& _keys,
                bool _descending)
{
    const std::vector<std::size_t> order = BucketSortOrder(_keys, _descending);
    _out.clear();
    _out.reserve(order.size());
    for (std::size_t index : order)
        _out.push_back(_items[index]);
}
