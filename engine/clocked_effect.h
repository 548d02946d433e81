// What the particle emitter and the trail share: a dynamic mesh rebuilt on change and rewritten
// every frame, the cube that bounds it and the matrix it was last placed with, one colour map, the
// renderer, the effect's own clock and the fastest the item has moved. Both go into the
// translucent list only when they are drawn, not wholly transparent and in view, and only then
// move their particles or cross-sections on, so that an effect nobody sees does no work.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "engine/bound_box.h"
#include "engine/effect_item.h"
#include "engine/null_object.h"

class camera_c;
class map_c;
class mesh_c;
class renderer_c;

// What tells one effect from the other where their steps are alike: the chunk it travels as, the
// flag that marks its mesh for rebuilding and the flag of its additive blending.
struct effect_kind_c
{
    std::uint32_t tag;
    std::uint32_t chunk_version;
    std::uint32_t mesh_dirty_flag;
    std::uint32_t additive_flag;
};

class clocked_effect_c : public null_object_c
{
public:
    // A new map from the image file; none when it cannot be made.
    void SetMap(const char* _file_name, bool _mipmapping, bool _high_quality);

    map_c* GetMap() const { return map.get(); }
    mesh_c* GetMesh() const { return mesh.get(); }
    renderer_c* GetRenderer() const { return renderer; }
    const bound_box_c& GetBox() const { return box; }
    float GetMaximumSpeed() const { return motion.maximum_speed; }

    // Rebuilds the mesh while the item marks it dirty (BuildMesh).
    void Build();
    // The cube around the item that whatever it has put out can reach.
    virtual void UpdateBoundingCube() = 0;

    // null_object_c
    // The null object's part, the item's own fields (WriteFields) and the map's record, in the
    // item's chunk.
    void Write(ofs_file_c& _file) override;
    // The null object's keywords, "Map" and "Additive", then the item's own (ReadKeyword).
    bool ReadParameters(const script_record_c& _record) override;
    void PrepareMaps() override;
    void GetBoundingBox(box_extent_c& _box) override;
    const matrix4x3_c& GetBoxMatrix() const override { return box_matrix; }
    // Puts the item into the translucent list when it has a mesh, is drawn, not wholly
    // transparent and in view, and only then moves it on (Step).
    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                scene_c* _scene, camera_c* _camera, float _parent_transparency,
                std::uint32_t _parent_clip_code, int _depth) override;
    // The item's own renderer pass with the effect's clock; the pass clips unless the cube lies
    // wholly inside the view. Nothing without a renderer.
    void Draw(bool _translucent) override;
    void DrawBoundingBox() override;

    // entity_c
    // A rewound animation (Rewind) forgets the previous position too.
    float Animate(float _time) override;
    // Keeps the world position before the move.
    void UpdateTransform(entity_c* _default_parent) override;
    // null_object_c's channels; the item adds its own in front.
    float* GetChannel(std::uint32_t _channel) override;

protected:
    // _renderer is kept unowned; the mesh and the map are made with it.
    clocked_effect_c(const char* _name, renderer_c* _renderer, const effect_kind_c& _kind);
    // The mesh with vertices of its own, the map cloned.
    clocked_effect_c(const clocked_effect_c& _effect);
    ~clocked_effect_c() override;

    // The frame's work of an item in view.
    virtual void Step(const camera_c& _camera) = 0;
    // The animation went back in time.
    void Rewind() override = 0;
    // The item's pass of _renderer at the effect time _time, clipped when _clip.
    virtual void DrawPass(renderer_c& _renderer, float _time, bool _clip) = 0;

    // The new mesh, made while the settings ask for one; the old one is gone already.
    virtual void BuildMesh() = 0;
    // The item's own fields in the chunk's body, after the null object's part.
    virtual void ReadFields(ifs_file_c& _body) = 0;
    virtual void WriteFields(ofs_file_c& _body) = 0;
    // A keyword of the item's own; false when it is not one.
    virtual bool ReadKeyword(const char* _keyword, const script_record_c& _record) = 0;

    // Reads a chunk of effect_t's tag and version into a new effect_t ("(Unnamed)"): the null
    // object's part, the item's fields and the map's record, the mesh then marked for rebuilding;
    // null, with nothing consumed, for any other chunk.
    template <class effect_t> static effect_t* ReadEffect(ifs_file_c& _file, renderer_c* _renderer)
    {
        ifs_file_c body;
        if (!OpenChunk(_file, effect_t::tag, effect_t::chunk_version, body))
            return nullptr;
        std::unique_ptr<effect_t> effect(new effect_t("(Unnamed)", _renderer));
        clocked_effect_c& item = *effect;
        item.ReadBody(body);
        item.ReadFields(body);
        item.ReadMapRecord(body, _renderer);
        return effect.release();
    }
    // The count that leads the item's own fields; above _max it throws file_error_c with _message.
    static std::uint32_t ReadCount(ifs_file_c& _body, std::uint32_t _max, const char* _message);
    // _count, at most _max, into _field; a changed count marks the mesh for rebuilding.
    void SetMeshCount(std::uint32_t& _field, std::uint32_t _count, std::uint32_t _max);
    // The MIPMAPPING (MIP, default on) and HIGH_QUALITY (HQ, default off) parameters of a map keyword.
    static bool MipmappingParameter(const script_record_c& _record);
    static bool HighQualityParameter(const script_record_c& _record);

    bound_box_c box;
    std::unique_ptr<mesh_c> mesh;
    matrix4x3_c box_matrix;
    std::unique_ptr<map_c> map;
    renderer_c* renderer;
    effect_clock_c clock;
    motion_tracker_c motion;

private:
    // The map's record at the end of the body; the mesh is then marked for rebuilding.
    void ReadMapRecord(ifs_file_c& _body, renderer_c* _renderer);

    effect_kind_c kind;
};
