// The scene item without geometry: a named node with an animated transform, transparency and
// flags, and the virtual operations through which every drawable engine object takes part in a
// frame (render lists, shadows, ray tests, draws) and in the native files.
#pragma once

#include <cstdint>
#include <vector>

#include "base/maths.h"
#include "base/node_list.h"
#include "engine/graph.h"

class camera_c;
class ifs_file_c;
class ofs_file_c;
class scene_c;
class script_record_c;
struct box_extent_c;
struct ray_c;

// Flag bits shared by every item; derived classes give further bits their own meaning.
enum item_flag_e : std::uint32_t
{
    ITEM_DRAWN = 1,
    ITEM_RAY_TESTABLE = 2,
    ITEM_DEPTH_TEST = 4,
    ITEM_FOG = 0x10,
    ITEM_SHADOW_CASTING = 64,
    ITEM_BOX_DIRTY = 0x1000,
    ITEM_ORDER_DIRTY = 0x2000,
    ITEM_VECTOR_DIRTY = 0x4000,
    ITEM_CLEAR_BACKGROUND = 0x10000,
    ITEM_SCENE_FOG = 0x2000000,
    ITEM_SCENE_BLUR = 0x4000000,
    ITEM_SCENE_LOOPING = 0x8000000,
};

// Channel table of null_object_c: entity_c's channels 0-20, then its own fields in order. Only the
// own transparency is an animatable float; the other slots keep their numbers for the channels of
// derived classes, which start at channel_count.
//
//   21 transparency            22 effective transparency   23-34 world matrix
//   35-43 normal rotation      44 uniform scale flag       45-56 world-to-local matrix
//   57-65 inverse rotation     66 flags
class null_object_c : public virtual_named_node_c<null_object_c>, public entity_c
{
public:
    static constexpr std::uint32_t CHANNEL_TRANSPARENCY = 21;
    static constexpr std::uint32_t channel_count = 67;
    static constexpr std::uint32_t chunk_version = 2;

    explicit null_object_c(const char* _name = "(Unnamed)");
    // Copies the name, the entity part (without parent and target), both transparencies, the
    // matrices, the uniform scale flag and the flags; the copy is in no list.
    null_object_c(const null_object_c& _object);
    null_object_c& operator=(const null_object_c&) = delete;
    ~null_object_c() override;

    // Reads a "NULL" chunk into a new object; null, with nothing consumed, when the next chunk
    // is not "NULL" of this version. Throws file_error_c for a chunk that is cut short.
    static null_object_c* Read(ifs_file_c& _file);

    // Virtual operations, in slot order after the destructor.
    virtual null_object_c* Clone() const;
    // Writes the object's chunk into a file of that name, through the current file writer.
    virtual void Save(const char* _file_name);
    virtual void Write(ofs_file_c& _file);
    virtual void PrepareMaps();
    // True when the record's keyword was one this object knows.
    virtual bool ReadParameters(const script_record_c& _record);
    virtual void AddFlags(std::uint32_t _mask);
    virtual void RemoveFlags(std::uint32_t _mask);
    virtual void GetBoundingBox(box_extent_c& _box);
    virtual const matrix3x3_c& GetWorldRotation() const;
    virtual const matrix4x3_c& GetWorldToLocal() const;
    virtual const matrix3x3_c& GetInverseRotation() const;
    virtual const matrix4x3_c& GetBoxMatrix() const;
    virtual bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                        scene_c* _scene, camera_c* _camera, float _parent_transparency,
                        std::uint32_t _parent_clip_code, int _depth);
    virtual bool CollectShadowCasters(std::vector<null_object_c*>& _shadow_casters, camera_c* _camera);
    virtual bool RayTest(float& _distance, vector3_c& _hit, const ray_c& _ray, std::uint32_t _a,
                         std::uint32_t _b, float _max_distance);
    virtual void Draw(bool _translucent);
    virtual void DrawShadow();
    virtual void DrawShadowVolume();
    virtual void DrawBones();
    virtual void DrawBoundingBox();

    // entity_c
    void UpdateTransform(entity_c* _default_parent) override;
    const matrix4x3_c& GetWorldMatrix() const override { return world_matrix; }
    bool GetMatrixFlag() const override { return uniform_scale; }
    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

    void SetFlags(std::uint32_t _mask, bool _on);
    void SetEnabled(bool _drawn, bool _ray_testable);
    std::uint32_t GetFlags() const { return flags; }

    // Effective transparency = the own one combined with the parent's: 1 - (1 - own)(1 - parent).
    void SetTransparency(float _parent_transparency);
    void SetOwnTransparency(float _transparency) { transparency = _transparency; }
    float GetTransparency() const { return transparency; }
    float GetEffectiveTransparency() const { return effective_transparency; }

    // The body every item's chunk starts with: name, transform record, transparency, flags.
    void WriteBody(ofs_file_c& _file) const;
    // Throws file_error_c ("Unexpected end of file!") for a body that is cut short.
    void ReadBody(ifs_file_c& _file);

protected:
    float transparency;
    float effective_transparency;
    matrix4x3_c world_matrix;
    matrix3x3_c normal_rotation;
    bool uniform_scale;
    matrix4x3_c world_to_local;
    matrix3x3_c inverse_rotation;
    std::uint32_t flags;
};
