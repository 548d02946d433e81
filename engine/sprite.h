// The camera-facing textured square (billboard) of smoke puffs, glows and markers, and the base of
// the lens flare and the animated sprite. It keeps its own upright orientation: only the bank
// angle turns it, and only the parent's translation moves it. It travels as the "SPRT" chunk.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/file.h"
#include "base/maths.h"
#include "engine/bound_box.h"
#include "engine/chunk.h"
#include "engine/chunk_io.h"
#include "engine/null_object.h"

class camera_c;
class ifs_file_c;
class map_c;
class ofs_file_c;
class renderer_c;
class scene_c;
class script_record_c;

// Item flags with a meaning of their own in the sprite family.
enum sprite_flag_e : std::uint32_t
{
    SPRITE_ADDITIVE = 0x1000,
    SPRITE_ALPHA_BLENDING = 0x2000,
};

// Channel table of sprite_c: null_object_c's channels 0-66, then its own fields in order in 4-byte
// slots; a rectangle is its four corners, four clip corners and clip code. Nothing of its own is
// animatable: the matrices and the box are rebuilt every frame, and the alpha threshold must stay
// within 0..1.
//
//   67-95 box              96-107 world matrix      108-116 world rotation   117 uniform scale flag
//   118-129 billboard      130 map                  131 alpha threshold      132 renderer
class sprite_c : public null_object_c
{
public:
    static constexpr std::uint32_t channel_count = 133;
    static constexpr std::uint32_t tag = MakeTag("SPRT");
    static constexpr std::uint32_t chunk_version = 4;
    static constexpr float default_alpha_threshold = 0.01f;
    // The reach of the unit square turned any way: the square root of 2.
    static constexpr float box_reach = 1.4142135f;

    // _renderer is kept unowned; the maps take their textures from its texture cache. A new sprite
    // is drawn, without additive or alpha blending.
    sprite_c(const char* _name, renderer_c* _renderer);
    // Copies the item part, the box, the matrices, the flag, the alpha threshold and the renderer;
    // the map is cloned.
    sprite_c(const sprite_c& _sprite);
    ~sprite_c() override;

    // Reads an "SPRT" chunk into a new sprite; null, with nothing consumed, when the next chunk is
    // not "SPRT" of this version. A chunk cut short throws file_error_c; a map without a renderer
    // throws std::invalid_argument.
    static sprite_c* Read(ifs_file_c& _file, renderer_c* _renderer);

    // A still map over an Image texture of the file in the renderer's texture cache, not wrapping,
    // replaces the map; a null name only removes it. Without a renderer there is no cache, and the
    // map throws std::invalid_argument.
    void SetMap(const char* _file_name, bool _mipmapping, bool _high_quality);
    // Values not above 0 (and a value that is not a number) give 0, values not below 1 give 1.
    void SetAlphaThreshold(float _value);
    float GetAlphaThreshold() const { return alpha_threshold; }

    const bound_rect_c& GetBox() const { return box; }
    const matrix4x3_c& GetBillboardMatrix() const { return billboard_matrix; }
    renderer_c* GetRenderer() const { return renderer; }

    // null_object_c
    sprite_c* Clone() const override;
    // The "SPRT" chunk.
    void Write(ofs_file_c& _file) override;
    void PrepareMaps() override;
    // The null object's keywords, then "Map", "Additive", "AlphaBlending" and "AlphaThreshold".
    bool ReadParameters(const script_record_c& _record) override;
    // The box of the unit square turned any way.
    void GetBoundingBox(box_extent_c& _box) override;
    const matrix3x3_c& GetWorldRotation() const override { return world_rotation; }
    // The billboard matrix.
    const matrix4x3_c& GetBoxMatrix() const override { return billboard_matrix; }
    // Faces the camera and clips the square; a visible sprite goes into the opaque list when it
    // blends in no way and is not transparent, else into the translucent list.
    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                scene_c* _scene, camera_c* _camera, float _parent_transparency,
                std::uint32_t _parent_clip_code, int _depth) override;
    // DrawSprite with the box's clip state.
    void Draw(bool _translucent) override;
    void DrawBoundingBox() override;

    // The two slots the sprite family adds. The map may be null.
    virtual map_c* GetMap() const { return map.get(); }
    // Rebuilds the billboard matrix: the sprite's own scale and bank, turned to face the camera, at
    // the sprite's position, in camera space.
    virtual void FaceCamera(const camera_c& _camera);

    // entity_c. World rotation = the bank; world matrix = scale x bank, its translation the position
    // plus the translation of the parent (the own one, else the default). Neither the parent's
    // rotation nor its scale reaches the sprite.
    void UpdateTransform(entity_c* _default_parent) override;
    const matrix4x3_c& GetWorldMatrix() const override { return sprite_world_matrix; }
    // True when the three scale components are exactly equal.
    bool GetMatrixFlag() const override { return sprite_uniform_scale; }
    std::uint32_t GetChannelCount() const override { return channel_count; }

protected:
    static constexpr float debug_box_alpha = 0.75f;
    static const vector3_c debug_box_color;

    // The keywords every sprite kind with a blend mode shares: "Additive", "AlphaBlending" and
    // "AlphaThreshold". True when the record's keyword was one of them.
    bool ReadBlendParameters(const script_record_c& _record);
    // The chunk of a sprite kind whose body is the null-object body, one float and the map's
    // "colr" sub-chunk.
    void WriteSpriteChunk(ofs_file_c& _file, std::uint32_t _tag, std::uint32_t _version, float _value,
                          const map_c* _map) const;
    // Reads such a body: the null-object body, the float into _value, then the sub-chunks to the end
    // of the block, a map replacing _map (see ReadMapRecord).
    void ReadSpriteBody(ifs_file_c& _body, float& _value, std::unique_ptr<map_c>& _map,
                        const char* _signature);
    // A new T ("(Unnamed)", the renderer) read from a chunk of T's tag and version with such a body,
    // the float going to _value and the map to _map; null, with nothing consumed, for another chunk.
    template <class T>
    static T* ReadSpriteChunk(ifs_file_c& _file, renderer_c* _renderer, float T::*_value,
                              std::unique_ptr<map_c> T::*_map, const char* _signature)
    {
        ifs_file_c body;
        if (!OpenChunk(_file, T::tag, T::chunk_version, body))
            return nullptr;
        std::unique_ptr<T> item(new T("(Unnamed)", _renderer));
        item->ReadSpriteBody(body, (*item).*_value, (*item).*_map, _signature);
        return item.release();
    }
    // Reads one sub-chunk (tag and block). A "colr" holding a map this build reads replaces _map;
    // any other sub-chunk is skipped. A "colr" without a renderer throws std::invalid_argument.
    static void ReadMapRecord(ifs_file_c& _body, renderer_c* _renderer, std::unique_ptr<map_c>& _map,
                              const char* _signature);

    bound_rect_c box;
    matrix4x3_c sprite_world_matrix;
    matrix3x3_c world_rotation;
    bool sprite_uniform_scale;
    matrix4x3_c billboard_matrix;
    std::unique_ptr<map_c> map;
    float alpha_threshold;
    renderer_c* renderer;
};
