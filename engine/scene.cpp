/*
 * Runs a scene's frame: it maps clock time into the animation range, gathers lights and drawables,
 * sorts them and issues the renderer calls. SetTime fixes the frame time, Prepare fills the light,
 * render and shadow lists for the current camera, and Draw consumes those lists in order. The
 * lists hold plain pointers to children, so removing a light or an item empties or trims them
 * until the next Prepare. Lights and drawables share one counting sort over float keys, luminance
 * for the first and camera depth for the second.
 */
#include "engine/scene.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "base/file.h"
#include "base/script.h"
#include "engine/bound_box.h"
#include "engine/camera.h"
#include "engine/light.h"
#include "engine/renderer.h"
#include "engine/texture_def.h"
#include "engine/texture_map.h"
#include "platform/win/win_string.h"

namespace
{
// Bucket indexes are stored as 16-bit values, so this count must not exceed 65536.
constexpr std::size_t kBucketCount = 1024;

// Weighted sum of the three components. The weights add up to 1, so a grey keeps its value: (0.2,
// 0.2, 0.2) gives 0.2, while (1, 0.5, 0) gives 0.3 + 0.295 = 0.595.
float Luminance(const vector3_c& _color)
{
    return 0.3f * _color.x + 0.59f * _color.y + 0.11f * _color.z;
}

// The comparison is false for a value that is not a number, so that gives FLT_EPSILON too, as zero
// and negative values do.
float AtLeastEpsilon(float _value)
{
    return _value > FLT_EPSILON ? _value : FLT_EPSILON;
}

// A value that is not a number fails the comparison and becomes 0.
float NotNegative(float _value)
{
    return _value > 0.0f ? _value : 0.0f;
}

// 0 when not above 0, 1 when not below 1.
float UnitFraction(float _value)
{
    // The test is negated so that a value that is not a number also ends up here and gives 0.
    if (!(_value > 0.0f))
        return 0.0f;
    if (!(_value < 1.0f))
        return 1.0f;
    return _value;
}

// The order of _keys between _low and _high in buckets; see BucketSortOrder.
std::vector<std::size_t> BucketOrder(const std::vector<float>& _keys, float _low, float _high,
                                     bool _descending)
{
    const std::size_t count = _keys.size();
    std::vector<std::size_t> order(count);
    if (count == 0)
        return order;
    if (count == 1)
    {
        order[0] = 0;
        return order;
    }
    // In double, so that no difference of finite floats overflows. A key that is not a number (or a
    // range that is not) lands below everything and is clamped to the lowest bucket.
    const double range = static_cast<double>(_high) - static_cast<double>(_low);
    std::vector<std::uint16_t> buckets(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        // Stays 0 when the range is not above 0, which happens when all keys are equal or none is
        // a number. This avoids dividing 0 by 0, and such keys then share one bucket and keep
        // their input order.
        double index = 0.0;
        if (range > 0.0)
            index = (static_cast<double>(_keys[i]) - _low) * (kBucketCount - 1) / range;
        if (!(index > 0.0))
            index = 0.0;
        else if (index > kBucketCount - 1)
            index = kBucketCount - 1;
        // Rounds to the nearest bucket. With keys from 2 to 4, key 2 goes to bucket 0, key 4 to
        // 1023, and key 3 gives 1 * 1023 / 2 = 511.5, which becomes 512 under the default rounding
        // to even.
        buckets[i] = static_cast<std::uint16_t>(std::nearbyint(index));
    }
    // Counting sort: this array first counts the keys of each bucket, and the loop after that
    // turns each count into the output position where its bucket begins.
    std::array<std::size_t, kBucketCount> start{};
    for (std::uint16_t bucket : buckets)
        ++start[bucket];
    std::size_t position = 0;
    for (std::size_t& slot : start)
    {
        const std::size_t in_bucket = slot;
        slot = position;
        position += in_bucket;
    }
    // Walking the input in order and advancing the bucket's position keeps equal buckets in input
    // order. Buckets {0, 1023, 0} give starts 0 and 2, hence the order {0, 2, 1}.
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t at = start[buckets[i]]++;
        // Descending order mirrors the position, which also reverses the items within a bucket:
        // the same {0, 1023, 0} gives {1, 2, 0}.
        order[_descending ? count - 1 - at : at] = i;
    }
    return order;
}

// Widens _low and _high to take in the keys. It doesn't reset them, so several calls can build one
// common range; callers start from FLT_MAX and -FLT_MAX. Keys that are not numbers fail both
// comparisons and leave the range alone.
void KeyRange(const std::vector<float>& _keys, float& _low, float& _high)
{
    for (float key : _keys)
    {
        if (key < _low)
            _low = key;
        if (key > _high)
            _high = key;
    }
}
} // namespace

std::vector<std::size_t> BucketSortOrder(const std::vector<float>& _keys, bool _descending)
{
    // An inverted range, so that the first finite key sets both ends.
    float low = FLT_MAX;
    float high = -FLT_MAX;
    KeyRange(_keys, low, high);
    return BucketOrder(_keys, low, high, _descending);
}

// ---------------------------------------------------------------------------------------------
// Construction

scene_c::scene_c(const char* _name, renderer_c* _renderer)
    : aggregate_c(_name, _renderer), ambient_color{0.0f, 0.0f, 0.0f}, ambient_intensity(1.0f),
      global_light_intensity(1.0f), global_flare_intensity(1.0f), background_color{0.0f, 0.0f, 0.0f},
      foreground_value(0.0f), blur_strength(0.0f), viewport_x(0.0f), viewport_y(0.0f), viewport_width(1.0f),
      viewport_height(1.0f), aspect(1.0f), near_clip(1.0f), far_clip(FLT_MAX), near_depth_weight(0.0f),
      far_depth_weight(1.0f), first_frame(0.0f), last_frame(FLT_MAX), current_camera(nullptr)
{
    // Added to the flags that the base constructors have set, not assigned over them.
    flags |= ITEM_SCENE_LOOPING | ITEM_CLEAR_BACKGROUND;
}

// The virtual base is initialised here because the most derived class has to do so; it is
// default-constructed, not copied. current_camera starts as null since the source's pointer refers
// to a child of the source, and the body looks up its counterpart by position.
scene_c::scene_c(const scene_c& _scene)
    : virtual_node_c<null_object_c>(), aggregate_c(_scene), ambient_color(_scene.ambient_color),
      ambient_intensity(_scene.ambient_intensity), global_light_intensity(_scene.global_light_intensity),
      global_flare_intensity(_scene.global_flare_intensity),
      illumination_map(CloneMap(_scene.illumination_map)), reflection_map(CloneMap(_scene.reflection_map)),
      fog(_scene.fog), background_color(_scene.background_color),
      background_map(CloneMap(_scene.background_map)), foreground_map(CloneMap(_scene.foreground_map)),
      foreground_value(_scene.foreground_value), blur_strength(_scene.blur_strength),
      viewport_x(_scene.viewport_x), viewport_y(_scene.viewport_y), viewport_width(_scene.viewport_width),
      viewport_height(_scene.viewport_height), aspect(_scene.aspect), near_clip(_scene.near_clip),
      far_clip(_scene.far_clip), near_depth_weight(_scene.near_depth_weight),
      far_depth_weight(_scene.far_depth_weight), first_frame(_scene.first_frame),
      last_frame(_scene.last_frame), current_camera(nullptr)
{
    // The copies stand at the same places of their lists as their sources.
    if (_scene.current_camera)
        current_camera = GetCameras().At(_scene.GetCameras().IndexOf(_scene.current_camera));
}

// Defined here, where map_c is a complete type; the header only declares it, and the unique_ptr
// members need the full type to delete their maps.
scene_c::~scene_c() {}

null_object_c* scene_c::Clone() const
{
    return new scene_c(*this);
}

void scene_c::Save(const char* _file_name)
{
    ofs_file_c file(_file_name);
    Write(file);
}

// ---------------------------------------------------------------------------------------------
// Children

camera_c* scene_c::AddCamera(camera_c* _camera)
{
    camera_c* added = aggregate_c::AddCamera(_camera);
    // A null result from the base leaves the current camera as it was.
    if (added && !current_camera)
        current_camera = added;
    return added;
}

camera_c* scene_c::RemoveCamera(camera_c* _camera)
{
    // Cleared before the base call, so current_camera doesn't keep pointing at a camera that has
    // left the scene.
    if (_camera && _camera == current_camera)
        current_camera = nullptr;
    return aggregate_c::RemoveCamera(_camera);
}

light_c* scene_c::RemoveLight(light_c* _light)
{
    // Emptied whole, even if _light isn't in it, so no pointer to the removed light remains. Until
    // the next Prepare, Draw has no lights to pass on.
    light_vector.clear();
    return aggregate_c::RemoveLight(_light);
}

null_object_c* scene_c::RemoveItem(null_object_c* _item)
{
    // Only the scene's direct children are in rendered_items, so taking out this one pointer is
    // enough, and PickRay can go on using the rest.
    rendered_items.erase(std::remove(rendered_items.begin(), rendered_items.end(), _item),
                         rendered_items.end());
    // The lists may hold the item's descendants as well.
    opaque_list.clear();
    translucent_list.clear();
    shadow_list.clear();
    return aggregate_c::RemoveItem(_item);
}

void scene_c::SetCurrentCamera(camera_c* _camera)
{
    // Membership is checked because the copy constructor finds the current camera by its index in
    // the camera list.
    if (!_camera)
        current_camera = nullptr;
    else if (GetCameras().IndexOf(_camera) >= 0)
        current_camera = _camera;
}

// ---------------------------------------------------------------------------------------------
// Settings

float* scene_c::GetChannel(std::uint32_t _channel)
{
    // The pointer leads straight to the field, so the limits applied by setters such as
    // SetClipPlanes and SetViewport don't act on writes made through it. The slots without a case
    // here (73 to 75, 85 and 86) fall through to the aggregate.
    switch (_channel)
    {
    case CHANNEL_AMBIENT_COLOR:
        return &ambient_color.x;
    case CHANNEL_AMBIENT_COLOR + 1:
        return &ambient_color.y;
    case CHANNEL_AMBIENT_COLOR + 2:
        return &ambient_color.z;
    case CHANNEL_AMBIENT_INTENSITY:
        return &ambient_intensity;
    case CHANNEL_GLOBAL_LIGHT_INTENSITY:
        return &global_light_intensity;
    case CHANNEL_GLOBAL_FLARE_INTENSITY:
        return &global_flare_intensity;
    case CHANNEL_FOG_COLOR:
        return &fog.color.x;
    case CHANNEL_FOG_COLOR + 1:
        return &fog.color.y;
    case CHANNEL_FOG_COLOR + 2:
        return &fog.color.z;
    case CHANNEL_FOG_START:
        return &fog.start;
    case CHANNEL_FOG_END:
        return &fog.end;
    case CHANNEL_FOG_DENSITY:
        return &fog.density;
    case CHANNEL_BACKGROUND_COLOR:
        return &background_color.x;
    case CHANNEL_BACKGROUND_COLOR + 1:
        return &background_color.y;
    case CHANNEL_BACKGROUND_COLOR + 2:
        return &background_color.z;
    case CHANNEL_FOREGROUND_VALUE:
        return &foreground_value;
    case CHANNEL_BLUR_STRENGTH:
        return &blur_strength;
    case CHANNEL_VIEWPORT:
        return &viewport_x;
    case CHANNEL_VIEWPORT + 1:
        return &viewport_y;
    case CHANNEL_VIEWPORT + 2:
        return &viewport_width;
    case CHANNEL_VIEWPORT + 3:
        return &viewport_height;
    case CHANNEL_ASPECT:
        return &aspect;
    case CHANNEL_NEAR_CLIP:
        return &near_clip;
    case CHANNEL_FAR_CLIP:
        return &far_clip;
    case CHANNEL_NEAR_DEPTH_WEIGHT:
        return &near_depth_weight;
    case CHANNEL_FAR_DEPTH_WEIGHT:
        return &far_depth_weight;
    case CHANNEL_FIRST_FRAME:
        return &first_frame;
    case CHANNEL_LAST_FRAME:
        return &last_frame;
    default:
        return aggregate_c::GetChannel(_channel);
    }
}

void scene_c::StartAnimation(float _start_time, float _first_frame, float _last_frame, bool _looping)
{
    // Only stores the range; it takes effect at the next SetTime, which also deals with an empty
    // or reversed one.
    start_time = _start_time;
    first_frame = _first_frame;
    last_frame = _last_frame;
    SetFlags(ITEM_SCENE_LOOPING, _looping);
}

float scene_c::SetTime(float _time, bool _animate_items)
{
    // This value stands when last_frame is not above first_frame, which also keeps fmod below from
    // getting a zero divisor.
    float frame = first_frame;
    if (last_frame > first_frame)
    {
        // Elapsed time since the start, counted from the first frame. With start 10, first 2 and
        // last 6, a clock time of 17 gives 9.
        frame = _time - start_time + first_frame;
        if (frame > last_frame)
        {
            // Continuing that example, looping gives fmod(9 - 2, 4) + 2 = 5, and without looping
            // the frame stays at 6. A frame exactly equal to last_frame is not wrapped.
            if (flags & ITEM_SCENE_LOOPING)
                frame = std::fmod(frame - first_frame, last_frame - first_frame) + first_frame;
            else
                frame = last_frame;
        }
        // A clock time before the start holds the first frame, even when looping.
        if (frame < first_frame)
            frame = first_frame;
    }
    // Adding start_time puts the wrapped or held frame back on the clock's scale. The children
    // below are given the scene's GetLocalTime() instead, not the clock time.
    Animate(frame + start_time);
    if (_animate_items)
    {
        RefreshEntities();
        for (entity_c* entity : GetEntities())
            entity->Animate(GetLocalTime());
    }
    return frame;
}

void scene_c::SetClipPlanes(float _near, float _far)
{
    near_clip = AtLeastEpsilon(_near);
    far_clip = AtLeastEpsilon(_far);
}

void scene_c::SetAspect(float _aspect)
{
    aspect = AtLeastEpsilon(_aspect);
}

void scene_c::SetViewport(float _x, float _y, float _width, float _height)
{
    // The sizes come first because the limits of the position depend on them: a width of 0.5 with
    // x at 0.8 moves x back to 0.5, so the rectangle stays on the screen.
    viewport_width = UnitFraction(_width);
    viewport_height = UnitFraction(_height);
    viewport_x = std::min(_x > 0.0f ? _x : 0.0f, 1.0f - viewport_width);
    viewport_y = std::min(_y > 0.0f ? _y : 0.0f, 1.0f - viewport_height);
}

void scene_c::SetDepthWeights(float _near, float _far)
{
    near_depth_weight = NotNegative(_near);
    far_depth_weight = NotNegative(_far);
}

map_c* scene_c::MakeStillMap(const char* _file_name, bool _cube, bool _high_quality) const
{
    renderer_c* renderer = GetRenderer();
    if (!renderer)
        throw std::logic_error("map_c* scene_c::MakeStillMap(const char* _file_name, bool _cube, bool "
                               "_high_quality) const: the scene has no renderer");
    // _cube selects both the texture type and the definition's third argument, so cube textures
    // differ from images in both. The caller owns the returned map.
    const texture_def_c definition(_cube ? TEXTURE_CUBE : TEXTURE_IMAGE, _file_name, _cube, _high_quality);
    return new still_map_c(definition, renderer);
}

void scene_c::SetBackgroundImage(const char* _file_name, bool _high_quality)
{
    // The new map is built before SetBackgroundMap is called, so an exception from it leaves the
    // old map in place. A null name skips the building and therefore needs no renderer. The three
    // setters that follow work the same way.
    SetBackgroundMap(_file_name ? MakeStillMap(_file_name, false, _high_quality) : nullptr);
}

void scene_c::SetForegroundImage(const char* _file_name, bool _high_quality)
{
    SetForegroundMap(_file_name ? MakeStillMap(_file_name, false, _high_quality) : nullptr);
}

void scene_c::SetIlluminationMap(const char* _file_name, bool _high_quality)
{
    SetIlluminationMap(_file_name ? MakeStillMap(_file_name, true, _high_quality) : nullptr);
}

void scene_c::SetReflectionMap(const char* _file_name, bool _high_quality)
{
    SetReflectionMap(_file_name ? MakeStillMap(_file_name, true, _high_quality) : nullptr);
}

void scene_c::SetBackgroundMap(map_c* _map)
{
    // Takes ownership: _map must come from new and must not belong to anyone else, including this
    // scene already. The same holds for the other three map setters.
    background_map.reset(_map);
}

void scene_c::SetForegroundMap(map_c* _map)
{
    foreground_map.reset(_map);
}

void scene_c::SetIlluminationMap(map_c* _map)
{
    illumination_map.reset(_map);
}

void scene_c::SetReflectionMap(map_c* _map)
{
    reflection_map.reset(_map);
}

void scene_c::PrepareMaps()
{
    aggregate_c::PrepareMaps();
    for (map_c* map :
         {illumination_map.get(), reflection_map.get(), background_map.get(), foreground_map.get()})
        if (map)
            map->Prepare();
}

bool scene_c::ReadParameters(const script_record_c& _record)
{
    // The null object's keywords are tried first, so a keyword it accepts never reaches the
    // scene's own list.
    if (null_object_c::ReadParameters(_record))
        return true;
    const char* keyword = _record.GetKeyword();
    if (!keyword)
        return false;
    // Keywords match regardless of case.
    auto is = [keyword](const char* _word) { return _stricmp(keyword, _word) == 0; };
    auto high_quality = [&_record]() { return _record.FindEitherParameter("HIGH_QUALITY", "HQ") != nullptr; };

    // Each setting takes its value from token 1, the viewport alone from named parameters. Values
    // pass through the same limits as in the setters; the clip planes and depth weights are
    // limited here one at a time because their setters take both together. An unknown keyword
    // returns false.
    if (is("Looping"))
        SetFlags(ITEM_SCENE_LOOPING, _record.GetTokenInt(1) != 0);
    else if (is("GlobalIlluminationMap"))
        SetIlluminationMap(_record.GetToken(1), high_quality());
    else if (is("GlobalReflectionMap"))
        SetReflectionMap(_record.GetToken(1), high_quality());
    else if (is("Aspect"))
        SetAspect(_record.GetTokenFloat(1));
    else if (is("NearClipPlane"))
        near_clip = AtLeastEpsilon(_record.GetTokenFloat(1));
    else if (is("FarClipPlane"))
        far_clip = AtLeastEpsilon(_record.GetTokenFloat(1));
    else if (is("NearDepthWeight"))
        near_depth_weight = NotNegative(_record.GetTokenFloat(1));
    else if (is("FarDepthWeight"))
        far_depth_weight = NotNegative(_record.GetTokenFloat(1));
    else if (is("ClearBackground"))
        SetFlags(ITEM_CLEAR_BACKGROUND, _record.GetTokenInt(1) != 0);
    else if (is("Viewport"))
    {
        // Centred unless placed.
        const float width = _record.FindEitherParameterFloat("WIDTH", "W", 1.0f);
        const float height = _record.FindEitherParameterFloat("HEIGHT", "H", 1.0f);
        // The default centres the rectangle: width 0.5 gives x = 0.25. A width of 2 gives -0.5,
        // which SetViewport turns into 0 along with limiting the width to 1.
        const float x = _record.FindParameterFloat("X", (1.0f - width) * 0.5f);
        const float y = _record.FindParameterFloat("Y", (1.0f - height) * 0.5f);
        SetViewport(x, y, width, height);
    }
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The frame

void scene_c::Prepare()
{
    renderer_c* renderer = GetRenderer();
    if (renderer)
        renderer->SetViewport(viewport_x, viewport_y, viewport_width, viewport_height, aspect);
    // Without a camera the lists keep their earlier content, but Draw then skips the scene pass,
    // so they aren't drawn.
    if (!current_camera)
        return;
    // Comes before the lights and the render lists, which work from the camera and from the items'
    // matrices.
    UpdateTransforms(nullptr);
    if (renderer)
        current_camera->UpdateAspect(*renderer);
    current_camera->UpdateProjection(near_clip, far_clip);
    PrepareLights();
    BuildRenderLists();
    // Cleared outside the flag test, so switching ITEM_SHADOW_CASTING off leaves no casters from
    // an earlier frame.
    shadow_list.clear();
    if (flags & ITEM_SHADOW_CASTING)
        for (null_object_c* item = GetItems().GetHead(); item; item = node_list_c<null_object_c>::Next(item))
            item->CollectShadowCasters(shadow_list, current_camera);
}

// Collects the lights that contribute to this frame, brightest first. It dereferences
// current_camera, so it may only run after Prepare has checked it.
void scene_c::PrepareLights()
{
    light_vector.clear();
    // The vector is already empty at this point, so a global intensity of 0 or below means no
    // lights at all.
    if (!(global_light_intensity > 0.0f))
        return;
    std::vector<light_c*> lit;
    std::vector<float> keys;
    for (light_c* light = GetLights().GetHead(); light; light = node_list_c<light_c>::Next(light))
    {
        if (!(light->GetIntensity() > 0.0f) || !(light->GetFlags() & (LIGHT_DIFFUSE | LIGHT_SPECULAR)))
            continue;
        // Has to precede the luminance test, which reads the effective colour that takes in the
        // global intensity. A light can pass the test above and still be dropped here for being
        // black.
        light->UpdateColor(global_light_intensity);
        const float luminance = Luminance(light->GetEffectiveColor());
        if (!(luminance > 0.0f))
            continue;
        light->Prepare(*current_camera);
        lit.push_back(light);
        // lit and keys grow together, since BucketSort pairs them by index.
        keys.push_back(luminance);
    }
    // Draw takes the first suitable light of this order for the shadows, so the order decides
    // which light casts them. Lights whose luminances fall into one bucket come out in reverse
    // list order.
    BucketSort(light_vector, lit, keys, true);
}

std::vector<float> scene_c::DepthKeys(const std::vector<null_object_c*>& _items) const
{
    // Without any weight the key would be 0 / 0: such a scene orders by the middle of each box.
    float near_weight = near_depth_weight;
    float far_weight = far_depth_weight;
    if (!(near_weight + far_weight > 0.0f))
        near_weight = far_weight = 0.5f;
    // Scales the weights to a sum of 1. For a box from z = 10 to 20 with weights 1 and 3, the key
    // is (10 * 1 + 20 * 3) * 0.25 = 17.5; with the default weights 0 and 1 it is the farthest z,
    // 20.
    const float factor = 1.0f / (near_weight + far_weight);
    std::vector<float> keys;
    keys.reserve(_items.size());
    for (null_object_c* item : _items)
    {
        box_extent_c box;
        item->GetBoundingBox(box);
        const matrix4x3_c& matrix = item->GetBoxMatrix();
        if (box.IsValid())
        {
            // The corners are transformed before z is read, because a rotated item's nearest and
            // farthest z differ from those of its untransformed box.
            box_extent_c placed;
            TransformBoxExtent(placed, box, matrix);
            keys.push_back((placed.minimum.z * near_weight + placed.maximum.z * far_weight) * factor);
        }
        else
            keys.push_back(matrix[3][2]);
    }
    return keys;
}

void scene_c::BuildRenderLists()
{
    rendered_items.clear();
    opaque_list.clear();
    translucent_list.clear();
    // Render fills these in traversal order, and they may receive an item's descendants.
    // rendered_items below holds only the direct children whose Render returned true.
    std::vector<null_object_c*> opaque;
    std::vector<null_object_c*> translucent;
    for (null_object_c* item = GetItems().GetHead(); item; item = node_list_c<null_object_c>::Next(item))
        if (item->Render(opaque, translucent, this, current_camera, transparency, 0, 0))
            rendered_items.push_back(item);

    // One key range over both lists: the buckets have the same depth in either.
    const std::vector<float> opaque_keys = DepthKeys(opaque);
    const std::vector<float> translucent_keys = DepthKeys(translucent);
    float low = FLT_MAX;
    float high = -FLT_MAX;
    KeyRange(opaque_keys, low, high);
    KeyRange(translucent_keys, low, high);
    // Near to far lets the depth test reject hidden pixels early; without it the painter's order.
    const bool opaque_descending = !(flags & ITEM_DEPTH_TEST);
    for (std::size_t index : BucketOrder(opaque_keys, low, high, opaque_descending))
        opaque_list.push_back(opaque[index]);
    // Translucent items go far to near whatever the depth test flag says, because each blends over
    // what is already drawn behind it.
    for (std::size_t index : BucketOrder(translucent_keys, low, high, true))
        translucent_list.push_back(translucent[index]);
}

void scene_c::Draw()
{
    renderer_c* renderer = GetRenderer();
    if (!renderer)
        return;
    // Set again here, so Draw doesn't rely on the viewport that was in force after Prepare.
    renderer->SetViewport(viewport_x, viewport_y, viewport_width, viewport_height, aspect);
    // The background and foreground show the frame of the scene's time, as its items do.
    renderer->SetMapTime(GetLocalTime());
    if (background_map)
        renderer->DrawBackground(background_map.get(), 0.0f, false, false);

    // With no camera or nothing listed, no pass is opened, while the background, blur and
    // foreground still go ahead.
    if (current_camera && (!opaque_list.empty() || !translucent_list.empty() || !shadow_list.empty()))
    {
        // At most one light casts shadows in a frame. While this stays null, the shadow volumes
        // and the shading after the pass are both skipped.
        light_c* shadow_light = nullptr;
        if (!shadow_list.empty())
        {
            // Both of these bits must be set, whereas one of directional or point is enough. The
            // loop stops at the first match, which is the brightest because light_vector is sorted
            // that way.
            constexpr std::uint32_t required = LIGHT_DIFFUSE | LIGHT_CASTS_SHADOWS;
            for (light_c* light : light_vector)
                if ((light->GetFlags() & (LIGHT_DIRECTIONAL | LIGHT_POINT)) &&
                    (light->GetFlags() & required) == required)
                {
                    shadow_light = light;
                    break;
                }
        }
        renderer->BeginSceneDraw(this, current_camera, light_vector, shadow_light);
        try
        {
            // Opaque items come first so that the translucent ones can blend over them; the shadow
            // volumes follow once both are drawn.
            for (null_object_c* item : opaque_list)
                item->Draw(false);
            for (null_object_c* item : translucent_list)
                item->Draw(true);
            if (shadow_light)
                for (null_object_c* item : shadow_list)
                    item->DrawShadow();
        }
        catch (...)
        {
            // A draw that fails (a resource that cannot be made) must not leave the pass open.
            renderer->EndSceneDraw();
            // Passing the exception on also skips the shadow shading, the blur and the foreground
            // of this frame.
            throw;
        }
        renderer->EndSceneDraw();
        if (shadow_light)
        {
            // The shading is as strong as the light's luminance above the ambient one, scaled by
            // the shadow strength: a white light, ambient 0.2 and strength 0.5 give (1 - 0.2) *
            // 0.5 = 0.4. Ambient brighter than the light makes the level negative, and it is
            // passed on as it is.
            const float ambient = Luminance(ambient_color) * ambient_intensity;
            const float level =
                (Luminance(shadow_light->GetColor()) - ambient) * shadow_light->GetShadowStrength();
            renderer->ShadeShadows(shadow_light->GetShadowColor(), level);
        }
    }

    // Comes before the foreground, which is therefore drawn over the blurred picture and stays
    // sharp.
    if (flags & ITEM_SCENE_BLUR)
        renderer->BlurGlow(blur_strength);
    if (foreground_map)
        renderer->DrawBackground(foreground_map.get(), foreground_value, false, false);
}

// ---------------------------------------------------------------------------------------------
// Picking

template <class T>
null_object_c* scene_c::PickAmong(const T& _items, float& _distance, vector3_c& _hit, const ray_c& _ray,
                                  std::uint32_t _a, std::uint32_t _b, float _max_distance)
{
    null_object_c* nearest = nullptr;
    float nearest_distance = FLT_MAX;
    vector3_c nearest_hit = {0.0f, 0.0f, 0.0f};
    for (null_object_c* item : _items)
    {
        // Fresh for each item, so values left by a test that failed can't carry over to the next.
        float distance = FLT_MAX;
        vector3_c hit = {0.0f, 0.0f, 0.0f};
        // The first hit is taken whatever its distance, even FLT_MAX. After that only a strictly
        // smaller distance wins, so of two equal hits the earlier item stays.
        if (item->RayTest(distance, hit, _ray, _a, _b, _max_distance) &&
            (!nearest || distance < nearest_distance))
        {
            nearest = item;
            nearest_distance = distance;
            nearest_hit = hit;
        }
    }
    // Written even when nothing was hit, so callers needn't initialise their outputs.
    _distance = nearest_distance;
    _hit = nearest_hit;
    return nearest;
}

null_object_c* scene_c::Pick(float& _distance, vector3_c& _hit, const ray_c& _ray, std::uint32_t _a,
                             std::uint32_t _b, float _max_distance)
{
    // PickAmong iterates with a range-based for, so the linked list of children is first copied
    // into a vector.
    std::vector<null_object_c*> children;
    children.reserve(GetItems().GetCount());
    for (null_object_c* item = GetItems().GetHead(); item; item = node_list_c<null_object_c>::Next(item))
        children.push_back(item);
    return PickAmong(children, _distance, _hit, _ray, _a, _b, _max_distance);
}

null_object_c* scene_c::PickRay(float& _distance, vector3_c& _hit, const ray_c& _ray, std::uint32_t _a,
                                std::uint32_t _b, float _max_distance)
{
    return PickAmong(rendered_items, _distance, _hit, _ray, _a, _b, _max_distance);
}

null_object_c* scene_c::PickAtScreenPoint(float _x, float _y, std::uint32_t _a, std::uint32_t _b,
                                          float _max_distance)
{
    if (!current_camera)
        return nullptr;
    // PickRay needs somewhere to put its results; the caller of this method gets only the item.
    float distance = FLT_MAX;
    vector3_c hit = {0.0f, 0.0f, 0.0f};
    return PickRay(distance, hit, current_camera->ScreenToRay(_x, _y), _a, _b, _max_distance);
}
