// A scene item that owns children: cameras, lights and other items. It keeps the transform parts of
// all of them in one vector ordered so that every entity comes after its parent and its target,
// bounds them with one box, and passes the frame's operations (animation, transforms, render lists,
// shadow casters, ray tests) down to them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/maths.h"
#include "base/node_list.h"
#include "engine/bound_box.h"
#include "engine/null_object.h"

class camera_c;
class ifs_file_c;
class light_c;
class ofs_file_c;
class renderer_c;

class aggregate_c : public null_object_c
{
public:
    static constexpr std::uint32_t chunk_version = 3;
    // A child's reference code is its list's base plus its index in that list.
    static constexpr std::uint32_t item_code_base = 0x10000000;
    static constexpr std::uint32_t light_code_base = 0x20000000;
    static constexpr std::uint32_t camera_code_base = 0x30000000;
    // The list part of a reference code.
    static constexpr std::uint32_t code_group_mask = 0xF0000000;
    static constexpr std::int32_t no_code = -1;
    // Drawn, ray-testable, depth-tested and bit 4.
    static constexpr std::uint32_t default_flags =
        ITEM_DRAWN | ITEM_RAY_TESTABLE | ITEM_DEPTH_TEST | ITEM_FOG;

    aggregate_c(const char* _name, renderer_c* _renderer);
    // Copies the null-object part and the box, and clones every child into the same place of its
    // list; links between the children are carried over to the copies, links that lead out of the
    // aggregate are dropped.
    aggregate_c(const aggregate_c& _aggregate);
    aggregate_c& operator=(const aggregate_c&) = delete;
    // Deletes every item, light and camera.
    ~aggregate_c() override;

    // Reads an "AGGR" chunk with its children into a new aggregate; null, with nothing consumed,
    // when the next chunk is not "AGGR" of this version. A chunk cut short or corrupt throws
    // file_error_c; a reference to a child that is not (yet) there throws list_error_c.
    static aggregate_c* Read(ifs_file_c& _file, renderer_c* _renderer);

    // null_object_c
    null_object_c* Clone() const override;
    void Write(ofs_file_c& _file) override;
    void PrepareMaps() override;
    void GetBoundingBox(box_extent_c& _box) override;
    const matrix4x3_c& GetBoxMatrix() const override { return box_matrix; }
    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                scene_c* _scene, camera_c* _camera, float _parent_transparency,
                std::uint32_t _parent_clip_code, int _depth) override;
    bool CollectShadowCasters(std::vector<null_object_c*>& _shadow_casters, camera_c* _camera) override;
    bool RayTest(float& _distance, vector3_c& _hit, const ray_c& _ray, std::uint32_t _a, std::uint32_t _b,
                 float _max_distance) override;
    void DrawBoundingBox() override;

    // The four slots an aggregate adds. A child is added with the aggregate's local time as its
    // start time. Removing a child clears every link that points at it and hands it back to the
    // caller, who owns it from then on; a child of another list is not touched and gives null.
    virtual camera_c* AddCamera(camera_c* _camera);
    virtual camera_c* RemoveCamera(camera_c* _camera);
    virtual light_c* RemoveLight(light_c* _light);
    virtual null_object_c* RemoveItem(null_object_c* _item);

    light_c* AddLight(light_c* _light);
    null_object_c* AddItem(null_object_c* _item);
    camera_c* AddNewCamera(const char* _name);
    light_c* AddNewLight(const char* _name);
    // Removes the item and deletes it.
    void DeleteItem(null_object_c* _item);
    // Reads one engine object with the aggregate's renderer and adds it; null when no reader
    // knows the chunk at the stream's position.
    null_object_c* LoadItem(ifs_file_c& _file, bool _geometry_only);

    // Set the link when it changes; the hierarchy order and the box are then out of date.
    void SetParent(entity_c* _entity, entity_c* _parent);
    void SetTarget(entity_c* _entity, entity_c* _target);

    // The entity with that reference code (for an item, its transform part). An unknown code
    // throws list_error_c with the code in decimal and "Could not find item!".
    entity_c* FindItem(std::int32_t _code) const;
    // The reference code of a child's transform part; no_code for an entity of no list here.
    std::int32_t GetReferenceCode(const entity_c* _entity) const;

    // Brings the entity vector up to date and updates every child's transform in hierarchy order;
    // _default_parent stands in for children without a parent.
    void UpdateTransforms(entity_c* _default_parent);
    // Rebuilds the entity vector when the lists changed and orders it when links changed: every
    // entity after its parent and its target. Links to entities that are not in this aggregate, to
    // the entity itself, or that would close a loop of parents and targets are dropped.
    void RefreshEntities();

    // entity_c
    void Rewind() override;
    float Animate(float _time) override;

    const node_list_c<camera_c>& GetCameras() const { return cameras; }
    const node_list_c<light_c>& GetLights() const { return lights; }
    const node_list_c<null_object_c>& GetItems() const { return items; }
    const std::vector<entity_c*>& GetEntities() const { return entities; }
    const bound_box_c& GetBoundBox() const { return bound_box; }
    float GetLocalTime() const { return local_time; }
    renderer_c* GetRenderer() const { return renderer; }

protected:
    // Refreshes the vector, animates every child at the local time and updates the transforms,
    // the children without a parent hanging from _default_parent.
    void AnimateChildren(entity_c* _default_parent);
    // Recomputes the box from the children when flag 0x1000 is set.
    void UpdateBoundingBox();

    // Writes every camera, light and item, then their links as "prnt" and "trgt" records.
    void WriteChildren(ofs_file_c& _body);
    // One turn of reading a body's children: a camera, light or engine object is read and added
    // with the start time stored with it, a known chunk in a version this engine does not read is
    // skipped, and a "prnt" or "trgt" record links two children. True when the turn is done; false
    // with the tag and block of any other record in _tag and _record, for the caller. It consumes
    // at least one word or throws.
    bool ReadChildOrLink(ifs_file_c& _body, renderer_c* _renderer, std::uint32_t& _tag, ifs_file_c& _record);

private:
    // The box is not the empty one.
    bool HasBox() const;
    void ClearLinksTo(const entity_c* _entity);
    void OrderEntities();
    void WriteReferences(ofs_file_c& _file, const entity_c* _entity, bool _with_target) const;

    bound_box_c bound_box;
    matrix4x3_c box_matrix;
    node_list_c<camera_c> cameras;
    node_list_c<light_c> lights;
    node_list_c<null_object_c> items;
    std::vector<entity_c*> entities;
    float local_time;
    renderer_c* renderer;
};
