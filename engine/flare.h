// The lens flare: a camera-facing glow at an item or light whose brightness fades off screen, in
// fog and behind scene items (nine occlusion rays), with a chain of child flares (ghost rings) on
// the line from the flare through the centre of the view. Its texture is an image file or a flare
// description painted by the image library. It travels as the "FLRE" chunk, children nested.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "base/node_list.h"
#include "engine/bound_box.h"
#include "engine/chunk.h"
#include "engine/sprite.h"

class camera_c;
class flare_image_desc_c;
class ifs_file_c;
class map_c;
class ofs_file_c;
class renderer_c;
class scene_c;
class script_record_c;

// Item flags with a meaning of their own in a lens flare. "GlowBehindObjects" is the depth-test
// flag ITEM_DEPTH_TEST.
enum flare_flag_e : std::uint32_t
{
    FLARE_FADE_OFF_SCREEN = 0x10000,
    FLARE_FADE_WITH_DISTANCE = 0x20000,
    FLARE_FADE_IN_FOG = 0x80000,
    FLARE_FADE_BEHIND_OBJECTS = 0x100000,
};

// Channel table of flare_c: sprite_c's channels 0-132, then its own fields in order in 4-byte
// slots; a list is its head, tail and count. The intensity (driven by the LightWave readers) and
// the axis position are animatable; the nominal distance and distortion factor keep their floor
// through their setters and are not.
//
//   133-161 flare box       162 flare map            163-174 flare matrix     175 intensity
//   176 nominal distance    177 distortion factor    178-180 child flares     181 axis position
//   182 local time          183 renderer
class flare_c : public sprite_c
{
public:
    static constexpr std::uint32_t CHANNEL_INTENSITY = 175;
    static constexpr std::uint32_t CHANNEL_AXIS_POSITION = 181;
    static constexpr std::uint32_t channel_count = 184;
    static constexpr std::uint32_t tag = MakeTag("FLRE");
    static constexpr std::uint32_t chunk_version = 4;
    // Drawn and additive.
    static constexpr std::uint32_t default_flags = std::uint32_t{ITEM_DRAWN} | SPRITE_ADDITIVE;
    // Where the off-screen fade reaches 0, in units of the view's half extent.
    static constexpr float off_screen_limit = 1.2f;
    static constexpr int occlusion_ray_count = 9;

    flare_c(const char* _name, renderer_c* _renderer);
    // Copies everything; the flare map and every child (in order) are cloned.
    flare_c(const flare_c& _flare);
    // Deletes every child and the flare map.
    ~flare_c() override;

    // Reads a "FLRE" chunk with its nested child flares into a new flare; null, with nothing
    // consumed, when the next chunk is not "FLRE" of this version. The stored floats are kept as
    // they are. A nested flare of another version is skipped whole; children nested deeper than
    // max_object_nesting throw file_error_c ("Objects nested too deeply!"), a chunk cut short
    // throws file_error_c, a map without a renderer std::invalid_argument.
    static flare_c* Read(ifs_file_c& _file, renderer_c* _renderer);

    // The value, or FLT_EPSILON when it is not above FLT_EPSILON (a value that is not a number
    // included).
    void SetNominalDistance(float _value);
    void SetDistortionFactor(float _value);
    float GetNominalDistance() const { return nominal_distance; }
    float GetDistortionFactor() const { return distortion_factor; }
    void SetIntensity(float _intensity) { intensity = _intensity; }
    float GetIntensity() const { return intensity; }
    // 1 at the parent flare, 0 at the centre of the view, below 0 beyond it; used as a child.
    void SetAxisPosition(float _position) { axis_position = _position; }
    float GetAxisPosition() const { return axis_position; }
    // The local time of the last Animate.
    float GetLocalTime() const { return local_time; }

    // The flare map becomes a still map over a Flare texture painted from the description at
    // _size x _size texels, mipmapped and of high quality, in the renderer's texture cache.
    void SetFlareMap(const flare_image_desc_c& _description, int _size);
    // The flare map becomes a still map over an Image texture of the file, as sprite_c::SetMap
    // does for the sprite's map; a null name only removes it.
    void SetImageMap(const char* _file_name, bool _mipmapping, bool _high_quality);

    // Appends a child flare, owned from now on; null is ignored.
    void AddChild(flare_c* _child);
    const node_list_c<null_object_c>& GetChildren() const { return children; }
    flare_c* GetChild(std::uint32_t _index) const { return static_cast<flare_c*>(children.At(_index)); }

    const bound_rect_c& GetFlareBox() const { return flare_box; }
    const matrix4x3_c& GetFlareMatrix() const { return flare_matrix; }

    // null_object_c
    flare_c* Clone() const override;
    // The "FLRE" chunk with every child nested in it.
    void Write(ofs_file_c& _file) override;
    // The flare map, then every child.
    void PrepareMaps() override;
    // The null object's keywords, then the flare's ("Map", the fades, "GlowBehindObjects",
    // "NominalDistance", "DistortionFactor"); the plain sprite's keywords are not the flare's.
    bool ReadParameters(const script_record_c& _record) override;
    // The flare matrix.
    const matrix4x3_c& GetBoxMatrix() const override { return flare_matrix; }
    // Fades, sizes and clips the flare, renders the children on the axis through the centre of the
    // view, and puts the flare into the translucent list.
    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                scene_c* _scene, camera_c* _camera, float _parent_transparency,
                std::uint32_t _parent_clip_code, int _depth) override;
    // DrawSprite with the flare box's clip state.
    void Draw(bool _translucent) override;
    void DrawBoundingBox() override;

    // sprite_c
    map_c* GetMap() const override { return flare_map.get(); }

    // entity_c. Keeps the local time, which the children are animated with.
    float Animate(float _time) override;
    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

    // The fraction of the flare left visible by the scene's items: nine rays from the camera to
    // points around the flare at camera-space position _p, weighted towards the centre.
    float Visibility(scene_c& _scene, const camera_c& _camera, const vector3_c& _p) const;

private:
    static flare_c* Read(ifs_file_c& _file, renderer_c* _renderer, int _depth);
    // The fade value f of a flare at camera-space position _p; 0 or less means not drawn.
    float FadeValue(scene_c& _scene, const camera_c& _camera, const vector3_c& _p, int _depth) const;
    void RenderChildren(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                        scene_c* _scene, camera_c* _camera, const vector3_c& _p, float _fade, int _depth);

    bound_rect_c flare_box;
    std::unique_ptr<map_c> flare_map;
    matrix4x3_c flare_matrix;
    float intensity;
    float nominal_distance;
    float distortion_factor;
    node_list_c<null_object_c> children;
    float axis_position;
    float local_time;
};
