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

    // Rebuilds the mesh while the item marks it dirty.
    virtual void Build() = 0;
    // The cube around the item that whatever it has put out can reach.
    virtual void UpdateBoundingCube() = 0;

    // null_object_c
    void PrepareMaps() override;
    void GetBoundingBox(box_extent_c& _box) override;
    const matrix4x3_c& GetBoxMatrix() const override { return box_matrix; }
    // Puts the item into the translucent list when it has a mesh, is drawn, not wholly
    // transparent and in view, and only then moves it on (Step).
    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                scene_c* _scene, camera_c* _camera, float _parent_transparency,
                std::uint32_t _parent_clip_code, int _depth) override;
    void DrawBoundingBox() override;

    // entity_c
    // A rewound animation (Rewind) forgets the previous position too.
    float Animate(float _time) override;
    // Keeps the world position before the move.
    void UpdateTransform(entity_c* _default_parent) override;

protected:
    // _renderer is kept unowned; the mesh and the map are made with it.
    clocked_effect_c(const char* _name, renderer_c* _renderer);
    // The mesh with vertices of its own, the map cloned.
    clocked_effect_c(const clocked_effect_c& _effect);
    ~clocked_effect_c() override;

    // The frame's work of an item in view.
    virtual void Step(const camera_c& _camera) = 0;
    // The animation went back in time.
    virtual void Rewind() = 0;

    // A new item of type effect_t ("(Unnamed)") with the null object's part read from the chunk's
    // body; null, with nothing consumed, when the next chunk is not effect_t's of its version.
    template <class effect_t>
    static std::unique_ptr<effect_t> OpenEffectChunk(ifs_file_c& _file, renderer_c* _renderer,
                                                     ifs_file_c& _body)
    {
        if (!OpenChunk(_file, effect_t::tag, effect_t::chunk_version, _body))
            return nullptr;
        std::unique_ptr<effect_t> effect(new effect_t("(Unnamed)", _renderer));
        effect->ReadBody(_body);
        return effect;
    }
    // The count that leads the item's own fields; above _max it throws file_error_c with _message.
    static std::uint32_t ReadCount(ifs_file_c& _body, std::uint32_t _max, const char* _message);
    // The map's record at the end of the body; the mesh is then marked by _dirty_flag for rebuilding.
    void ReadMapRecord(ifs_file_c& _body, renderer_c* _renderer, std::uint32_t _dirty_flag);
    // The map's record at the end of the body, and the chunk of _tag and _version around the body.
    void WriteMapRecordAndChunk(ofs_file_c& _file, ofs_file_c& _body, std::uint32_t _tag,
                                std::uint32_t _version);

    bound_box_c box;
    std::unique_ptr<mesh_c> mesh;
    matrix4x3_c box_matrix;
    std::unique_ptr<map_c> map;
    renderer_c* renderer;
    effect_clock_c clock;
    motion_tracker_c motion;
};
