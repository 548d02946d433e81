/*
 * Groups cameras, lights and items into one scene node that owns, places, draws and stores them.
 * Three lists hold the children, while entities lists the same children sorted so that a parent or
 * target comes before whatever depends on it. Changes set dirty bits in flags, and RefreshEntities
 * and UpdateBoundingBox do the work when a later call needs it. Render and RayTest first try to
 * reject the whole group by its box, then place the children in the world and pass the call to the
 * items. In a file, links between children are codes made of a list and a place in it.
 */
#include "engine/aggregate.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/file.h"
#include "base/string.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/chunk.h"
#include "engine/chunk_io.h"
#include "engine/engine_object.h"
#include "engine/light.h"
#include "engine/renderer.h"

namespace
{
constexpr std::uint32_t kAggregateTag = MakeTag("AGGR");
constexpr std::uint32_t kParentTag = MakeTag("prnt");
constexpr std::uint32_t kTargetTag = MakeTag("trgt");
// The low 28 bits of a reference code are the place in a list; the group bits above them name the
// list.
constexpr std::uint32_t kCodeIndexMask = 0x0FFFFFFF;
// A child that comes or goes makes both the contents and the order of entities stale. The box has
// its own bit, because lights and cameras do not count towards it.
constexpr std::uint32_t kDirtyLists = ITEM_ORDER_DIRTY | ITEM_VECTOR_DIRTY;

// _v x the 3x3 part of _m: a direction carried without the translation.
vector3_c TransformDirection(const vector3_c& _v, const matrix4x3_c& _m)
{
    return {_v.x * _m[0][0] + _v.y * _m[1][0] + _v.z * _m[2][0],
            _v.x * _m[0][1] + _v.y * _m[1][1] + _v.z * _m[2][1],
            _v.x * _m[0][2] + _v.y * _m[1][2] + _v.z * _m[2][2]};
}

// Each side is widened on its own, so a box that lies inside _union changes nothing.
void Include(box_extent_c& _union, const box_extent_c& _box)
{
    _union.minimum = {std::min(_union.minimum.x, _box.minimum.x), std::min(_union.minimum.y, _box.minimum.y),
                      std::min(_union.minimum.z, _box.minimum.z)};
    _union.maximum = {std::max(_union.maximum.x, _box.maximum.x), std::max(_union.maximum.y, _box.maximum.y),
                      std::max(_union.maximum.z, _box.maximum.z)};
}

// Walks the list from its head and counts, so the cost grows with the list: the third element
// gives _base + 2. An entity that is not in this list gives no_code, which lets the caller try the
// next list.
template <class T>
std::int32_t CodeIn(const node_list_c<T>& _list, const entity_c* _entity, std::uint32_t _base)
{
    std::uint32_t index = 0;
    for (T* element = _list.GetHead(); element; element = node_list_c<T>::Next(element), ++index)
        if (static_cast<const entity_c*>(element) == _entity)
            return static_cast<std::int32_t>(_base + index);
    return aggregate_c::no_code;
}

// The head is unlinked before it is deleted, so the list never holds a freed element, and the loop
// ends when no head is left.
template <class T> void DeleteAll(node_list_c<T>& _list)
{
    while (T* element = _list.GetHead())
    {
        _list.Remove(element);
        delete element;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

aggregate_c::aggregate_c(const char* _name, renderer_c* _renderer)
    : null_object_c(_name), local_time(0.0f), renderer(_renderer)
{
    flags = default_flags;
    box_matrix.SetIdentity();
}

// Makes a deep copy in three steps: copy every child, point the links at the copies, then rebuild
// the order and the box. Links come second because a child may refer to one that is copied later.
// The renderer is shared, not copied.
aggregate_c::aggregate_c(const aggregate_c& _aggregate)
    : virtual_node_c<null_object_c>(), null_object_c(_aggregate), bound_box(_aggregate.bound_box),
      local_time(0.0f), renderer(_aggregate.renderer)
{
    box_matrix.SetIdentity();
    try
    {
        // The copies keep their sources' start times: they are not new to the scene.
        for (camera_c* camera = _aggregate.cameras.GetHead(); camera;
             camera = node_list_c<camera_c>::Next(camera))
            cameras.PushBack(new camera_c(*camera));
        for (light_c* light = _aggregate.lights.GetHead(); light; light = node_list_c<light_c>::Next(light))
            lights.PushBack(new light_c(*light));
        for (null_object_c* item = _aggregate.items.GetHead(); item;
             item = node_list_c<null_object_c>::Next(item))
            items.PushBack(item->Clone());

        // Each link of a source child leads to the copy at the same place of the same list.
        auto copy_of = [&](const entity_c* _source) -> entity_c*
        {
            // The source's code is valid in the copy because both sets of lists were filled in the
            // same order: a link to the third light is light_code_base + 2, which FindItem
            // resolves to the third light here. A link that leads out of the source has no code
            // and becomes null.
            const std::int32_t code = _source ? _aggregate.GetReferenceCode(_source) : no_code;
            return code == no_code ? nullptr : FindItem(code);
        };
        auto relink = [&](const entity_c* _source, entity_c* _copy)
        {
            // Both links are written even when the result is null, so whatever the child's own
            // copying left there cannot lead back into the source.
            _copy->SetParent(copy_of(_source->GetParent()));
            _copy->SetTarget(copy_of(_source->GetTarget()));
        };
        // The two lists are walked in step. They have equal length, since each source child was
        // copied exactly once above.
        camera_c* camera_copy = cameras.GetHead();
        for (camera_c* camera = _aggregate.cameras.GetHead(); camera;
             camera = node_list_c<camera_c>::Next(camera))
        {
            relink(camera, camera_copy);
            camera_copy = node_list_c<camera_c>::Next(camera_copy);
        }
        light_c* light_copy = lights.GetHead();
        for (light_c* light = _aggregate.lights.GetHead(); light; light = node_list_c<light_c>::Next(light))
        {
            relink(light, light_copy);
            light_copy = node_list_c<light_c>::Next(light_copy);
        }
        null_object_c* item_copy = items.GetHead();
        for (null_object_c* item = _aggregate.items.GetHead(); item;
             item = node_list_c<null_object_c>::Next(item))
        {
            relink(item, item_copy);
            item_copy = node_list_c<null_object_c>::Next(item_copy);
        }

        // entities starts empty in a copy, so the bits are set here whatever state the source was
        // in; otherwise the refresh could be skipped and no child would be placed.
        flags |= kDirtyLists | ITEM_BOX_DIRTY;
        RefreshEntities();
        UpdateBoundingBox();
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so the children
        // copied so far must be freed here.
        DeleteAll(items);
        DeleteAll(lights);
        DeleteAll(cameras);
        throw;
    }
}

aggregate_c::~aggregate_c()
{
    // entities merely borrows pointers that the lists own, so it is emptied before they are
    // deleted.
    entities.clear();
    DeleteAll(items);
    DeleteAll(lights);
    DeleteAll(cameras);
}

null_object_c* aggregate_c::Clone() const
{
    return new aggregate_c(*this);
}

// ---------------------------------------------------------------------------------------------
// Children

camera_c* aggregate_c::AddCamera(camera_c* _camera)
{
    if (!_camera)
        return nullptr;
    // A child that joins late starts at the aggregate's present time. This overwrites any start
    // time it had, which is why ReadChildOrLink puts the stored one back afterwards.
    _camera->SetStartTime(local_time);
    // From here the aggregate owns the camera and will delete it, so it must come from new and
    // must not be in a list already.
    cameras.PushBack(_camera);
    flags |= kDirtyLists;
    return _camera;
}

// Works as AddCamera does, including the passing of ownership; null is handed back as null.
light_c* aggregate_c::AddLight(light_c* _light)
{
    if (!_light)
        return nullptr;
    _light->SetStartTime(local_time);
    lights.PushBack(_light);
    flags |= kDirtyLists;
    return _light;
}

null_object_c* aggregate_c::AddItem(null_object_c* _item)
{
    if (!_item)
        return nullptr;
    _item->SetStartTime(local_time);
    items.PushBack(_item);
    // Items make up the bounding box, so unlike a camera or a light a new one also makes the box
    // stale.
    flags |= kDirtyLists | ITEM_BOX_DIRTY;
    return _item;
}

camera_c* aggregate_c::AddNewCamera(const char* _name)
{
    return AddCamera(new camera_c(_name));
}

light_c* aggregate_c::AddNewLight(const char* _name)
{
    return AddLight(new light_c(_name));
}

// Hands ownership back to the caller. Null, or a camera that is not in this aggregate, changes
// nothing and gives null.
camera_c* aggregate_c::RemoveCamera(camera_c* _camera)
{
    // Unlinking an element of another list would break both lists.
    if (!_camera || cameras.IndexOf(_camera) < 0)
        return nullptr;
    // ClearLinksTo walks entities, which may lack children added since the last refresh; a link
    // held by one of those would be missed and left dangling once the caller deletes the camera.
    RefreshEntities();
    ClearLinksTo(_camera);
    cameras.Remove(_camera);
    // entities still holds the removed pointer at this point. The dirty bits make the next refresh
    // rebuild it before it is walked again.
    flags |= kDirtyLists;
    return _camera;
}

light_c* aggregate_c::RemoveLight(light_c* _light)
{
    if (!_light || lights.IndexOf(_light) < 0)
        return nullptr;
    RefreshEntities();
    ClearLinksTo(_light);
    lights.Remove(_light);
    flags |= kDirtyLists;
    return _light;
}

null_object_c* aggregate_c::RemoveItem(null_object_c* _item)
{
    if (!_item || items.IndexOf(_item) < 0)
        return nullptr;
    // The refresh has to come before the links are cleared, as in RemoveCamera.
    RefreshEntities();
    ClearLinksTo(_item);
    items.Remove(_item);
    flags |= kDirtyLists | ITEM_BOX_DIRTY;
    return _item;
}

// RemoveItem gives null for an item that is not in this aggregate, and deleting null does nothing,
// so an item of another owner is left alone.
void aggregate_c::DeleteItem(null_object_c* _item)
{
    delete RemoveItem(_item);
}

// When the reader returns null, AddItem passes it on and the aggregate stays unchanged.
null_object_c* aggregate_c::LoadItem(ifs_file_c& _file, bool _geometry_only)
{
    return AddItem(ReadEngineObject(_file, renderer, _geometry_only));
}

// Clears the links that lead to _entity from the other children; the links _entity itself holds
// are left as they are. The caller must have refreshed entities first.
void aggregate_c::ClearLinksTo(const entity_c* _entity)
{
    for (entity_c* entity : entities)
    {
        if (entity->GetParent() == _entity)
            entity->SetParent(nullptr);
        if (entity->GetTarget() == _entity)
            entity->SetTarget(nullptr);
    }
}

// Goes through the aggregate so that the dirty bits are set: the parent decides both the order and
// where an item lies in the box. Any parent is accepted here, and one that forms a loop or is not
// a child is dropped later by OrderEntities.
void aggregate_c::SetParent(entity_c* _entity, entity_c* _parent)
{
    if (!_entity || _entity->GetParent() == _parent)
        return;
    _entity->SetParent(_parent);
    flags |= ITEM_ORDER_DIRTY | ITEM_BOX_DIRTY;
}

// A target counts in the order just as a parent does, so that it is up to date before the entity
// that refers to it.
void aggregate_c::SetTarget(entity_c* _entity, entity_c* _target)
{
    if (!_entity || _entity->GetTarget() == _target)
        return;
    _entity->SetTarget(_target);
    flags |= ITEM_ORDER_DIRTY | ITEM_BOX_DIRTY;
}

// Never returns null: an unknown group or a place with no element throws. Reading a file relies on
// this to stop at a bad link.
entity_c* aggregate_c::FindItem(std::int32_t _code) const
{
    const std::uint32_t code = static_cast<std::uint32_t>(_code);
    const std::uint32_t index = code & kCodeIndexMask;
    entity_c* entity = nullptr;
    switch (code & code_group_mask)
    {
    case item_code_base:
        entity = items.At(index);
        break;
    case light_code_base:
        entity = lights.At(index);
        break;
    case camera_code_base:
        entity = cameras.At(index);
        break;
    default:
        break;
    }
    if (!entity)
        throw list_error_c(std::to_string(_code).c_str(), "Could not find item!");
    return entity;
}

// Codes are places in the lists, so they hold only while the lists do not change: after the first
// item is removed, the item that had item_code_base + 3 has item_code_base + 2.
std::int32_t aggregate_c::GetReferenceCode(const entity_c* _entity) const
{
    if (!_entity)
        return no_code;
    std::int32_t code = CodeIn(items, _entity, item_code_base);
    if (code == no_code)
        code = CodeIn(lights, _entity, light_code_base);
    if (code == no_code)
        code = CodeIn(cameras, _entity, camera_code_base);
    return code;
}

// ---------------------------------------------------------------------------------------------
// Hierarchy order

void aggregate_c::RefreshEntities()
{
    // The rebuild must come before the sort, as it puts the plain list order back. Whoever sets
    // the vector bit must therefore set the order bit too, as kDirtyLists does.
    if (flags & ITEM_VECTOR_DIRTY)
    {
        entities.clear();
        entities.reserve(items.GetCount() + lights.GetCount() + cameras.GetCount());
        for (null_object_c* item = items.GetHead(); item; item = node_list_c<null_object_c>::Next(item))
            entities.push_back(item);
        for (light_c* light = lights.GetHead(); light; light = node_list_c<light_c>::Next(light))
            entities.push_back(light);
        for (camera_c* camera = cameras.GetHead(); camera; camera = node_list_c<camera_c>::Next(camera))
            entities.push_back(camera);
        flags &= ~ITEM_VECTOR_DIRTY;
    }
    if (flags & ITEM_ORDER_DIRTY)
    {
        OrderEntities();
        flags &= ~ITEM_ORDER_DIRTY;
    }
}

void aggregate_c::OrderEntities()
{
    // A depth-first walk from each entity in the current order puts its parent, then its target,
    // in front of it, so unrelated entities keep their order. It runs in one pass whatever the
    // links say: a link that leads out of the aggregate, to the entity itself or back into the
    // walk in progress (a loop) is dropped where it is met.
    enum : std::uint8_t
    {
        unvisited,
        in_progress,
        placed,
    };
    // Besides the progress of the walk, the map tells who belongs to the aggregate: a link that is
    // not found in it leads outside.
    std::unordered_map<const entity_c*, std::uint8_t> state;
    state.reserve(entities.size());
    for (const entity_c* entity : entities)
        state[entity] = unvisited;

    // The walk keeps its own stack instead of recursing, so a long chain of parents cannot exhaust
    // the call stack.
    struct step_c
    {
        entity_c* entity;
        int stage; // 0 parent next, 1 target next, 2 place the entity
    };
    std::vector<entity_c*> ordered;
    ordered.reserve(entities.size());
    std::vector<step_c> walk;
    for (entity_c* root : entities)
    {
        // This one was already placed as the parent or target of an earlier root.
        if (state[root] != unvisited)
            continue;
        state[root] = in_progress;
        walk.push_back({root, 0});
        while (!walk.empty())
        {
            // Entity and stage are copied out because a later push_back may move the stack's
            // memory. The stage advances before the link is followed, so the walk resumes at the
            // next step when it comes back to this entity.
            entity_c* entity = walk.back().entity;
            const int stage = walk.back().stage++;
            if (stage == 2)
            {
                // By now everything the entity depends on has been placed. With a, b, c in the
                // list, b the parent of a and c the target of b, the result is c, b, a.
                state[entity] = placed;
                ordered.push_back(entity);
                walk.pop_back();
                continue;
            }
            entity_c* link = stage == 0 ? entity->GetParent() : entity->GetTarget();
            if (!link)
                continue;
            auto found = state.find(link);
            // In a loop where a and b are each other's parent, a walk from a reaches b and finds a
            // in progress: b loses its parent and a keeps b. An entity linked to itself is in
            // progress as well and loses that link.
            if (found == state.end() || found->second == in_progress)
            {
                // This is the entity's own setter, not the aggregate's, so dropping a link does
                // not mark the order dirty again.
                if (stage == 0)
                    entity->SetParent(nullptr);
                else
                    entity->SetTarget(nullptr);
                continue;
            }
            // A link that is already placed needs no step, as it stands earlier in the result.
            if (found->second == unvisited)
            {
                found->second = in_progress;
                walk.push_back({link, 0});
            }
        }
    }
    entities.swap(ordered);
}

// The order makes a parent's matrix current before its children use it. Passing the aggregate as
// the default parent places the children in the world; passing null places them in the aggregate's
// own space.
void aggregate_c::UpdateTransforms(entity_c* _default_parent)
{
    RefreshEntities();
    for (entity_c* entity : entities)
        entity->UpdateTransform(_default_parent);
}

// All children are animated before any transform is updated, so each matrix is built from parents
// and targets that have reached the same local time.
void aggregate_c::AnimateChildren(entity_c* _default_parent)
{
    RefreshEntities();
    for (entity_c* entity : entities)
        entity->Animate(local_time);
    UpdateTransforms(_default_parent);
}

// The lists are walked directly: rewinding does not depend on the order of parents, so no refresh
// is needed.
void aggregate_c::Rewind()
{
    entity_c::Rewind();
    for (camera_c* camera = cameras.GetHead(); camera; camera = node_list_c<camera_c>::Next(camera))
        camera->Rewind();
    for (light_c* light = lights.GetHead(); light; light = node_list_c<light_c>::Next(light))
        light->Rewind();
    for (null_object_c* item = items.GetHead(); item; item = node_list_c<null_object_c>::Next(item))
        item->Rewind();
}

// Stores the time and leaves the children alone. They catch up in AnimateChildren, when a frame, a
// shadow pass, a ray test or a box update needs them.
float aggregate_c::Animate(float _time)
{
    local_time = entity_c::Animate(_time);
    return local_time;
}

// ---------------------------------------------------------------------------------------------
// Bounds and the frame

void aggregate_c::UpdateBoundingBox()
{
    if (!(flags & ITEM_BOX_DIRTY))
        return;
    box_extent_c all;
    all.SetEmpty();
    // The children are placed without the aggregate's own transform: the box is in its space.
    AnimateChildren(nullptr);
    for (null_object_c* item = items.GetHead(); item; item = node_list_c<null_object_c>::Next(item))
    {
        box_extent_c box;
        item->GetBoundingBox(box);
        // An item without extent, such as an empty aggregate, must not stretch the union. If no
        // item has a box, the union stays empty and HasBox reports that.
        if (!box.IsValid())
            continue;
        box_extent_c placed;
        TransformBoxExtent(placed, box, item->GetWorldMatrix());
        Include(all, placed);
    }
    // The children's matrices are still in the aggregate's own space at this point. Render and
    // RayTest therefore call AnimateChildren(this) after this method and before they use the
    // items.
    bound_box.Set(all.minimum, all.maximum);
    flags &= ~ITEM_BOX_DIRTY;
}

// Looks at the stored box as it is, so UpdateBoundingBox has to run first.
bool aggregate_c::HasBox() const
{
    box_extent_c extent;
    extent.SetFromBoundBox(bound_box);
    return extent.IsValid();
}

void aggregate_c::GetBoundingBox(box_extent_c& _box)
{
    UpdateBoundingBox();
    _box.SetFromBoundBox(bound_box);
}

void aggregate_c::PrepareMaps()
{
    for (null_object_c* item = items.GetHead(); item; item = node_list_c<null_object_c>::Next(item))
        item->PrepareMaps();
}

bool aggregate_c::Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                         scene_c* _scene, camera_c* _camera, float _parent_transparency,
                         std::uint32_t _parent_clip_code, int _depth)
{
    SetTransparency(_parent_transparency);
    // At full transparency the whole subtree is skipped.
    if (!(flags & ITEM_DRAWN) || effective_transparency >= 1.0f || !_camera)
        return false;
    UpdateBoundingBox();
    // Nothing below has a box: there is nothing to see.
    if (!HasBox())
        return false;
    // The box is in the aggregate's space, so it goes through the world matrix first and the view
    // matrix second. The product is a member because DrawBoundingBox uses it later.
    box_matrix = world_matrix;
    box_matrix *= _camera->GetViewMatrix();
    bound_box.Project(box_matrix, _camera->GetProjection());
    // A clip code of 0 drops the whole subtree here, before any time is spent on animating the
    // children.
    if (bound_box.UpdateClipCode(_parent_clip_code) == 0)
        return false;
    // Needed on every frame, since the local time may have moved on and a box update leaves the
    // children out of world space.
    AnimateChildren(this);
    bool rendered = false;
    // The children combine their transparency with this aggregate's combined one, so that it
    // fades its whole subtree.
    for (null_object_c* item = items.GetHead(); item; item = node_list_c<null_object_c>::Next(item))
        if (item->Render(_opaque, _translucent, _scene, _camera, effective_transparency, _parent_clip_code,
                         _depth + 1))
            rendered = true;
    return rendered;
}

bool aggregate_c::CollectShadowCasters(std::vector<null_object_c*>& _shadow_casters, camera_c* _camera)
{
    if (!(flags & ITEM_SHADOW_CASTING))
        return false;
    // There is no test against the view here, as something out of sight can still throw a shadow
    // into it. The children are placed anew so that the result does not depend on an earlier
    // Render.
    AnimateChildren(this);
    bool collected = false;
    for (null_object_c* item = items.GetHead(); item; item = node_list_c<null_object_c>::Next(item))
        if (item->CollectShadowCasters(_shadow_casters, _camera))
            collected = true;
    return collected;
}

bool aggregate_c::RayTest(float& _distance, vector3_c& _hit, const ray_c& _ray, std::uint32_t _a,
                          std::uint32_t _b, float _max_distance)
{
    if (!(flags & ITEM_RAY_TESTABLE))
        return false;
    UpdateBoundingBox();
    if (!HasBox())
        return false;

    ray_c local;
    // The box is in the aggregate's space, so the ray is brought there instead of moving the box.
    // This needs an up-to-date world_to_local.
    MulVector3Matrix4x3(local.origin, _ray.origin, world_to_local);
    const vector3_c& low = bound_box.GetCorner(0);
    const vector3_c& high = bound_box.GetCorner(7);
    const vector3_c centre = {(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    vector3_c diagonal;
    vector3_c to_centre;
    SubtractVector3(diagonal, high, low);
    SubtractVector3(to_centre, centre, local.origin);
    // A quick test with the sphere around the box, whose radius is half the diagonal: with the
    // centre 100 away and a diagonal of 40, nothing is nearer than 80, so a limit of 70 ends the
    // test and one of 90 goes on.
    if (Vector3Length(to_centre) - Vector3Length(diagonal) * 0.5f > _max_distance)
        return false;
    // The direction goes through the whole world-to-local part, not only the rotation, so that a
    // scaled aggregate is tested along the right line.
    local.direction = TransformDirection(_ray.direction, world_to_local);
    NormalizeVector3(local.direction);
    // FLT_MAX stands for a miss of the box.
    if (bound_box.RayTest(local) >= FLT_MAX)
        return false;

    AnimateChildren(this);
    bool found = false;
    float nearest = FLT_MAX;
    vector3_c nearest_hit = {0.0f, 0.0f, 0.0f};
    for (null_object_c* item = items.GetHead(); item; item = node_list_c<null_object_c>::Next(item))
    {
        float distance = FLT_MAX;
        vector3_c hit = {0.0f, 0.0f, 0.0f};
        // Items get the original world ray, as they were just placed in the world. Results go into
        // locals, so the caller's values stay untouched on a miss. The first hit is taken at any
        // distance, and on a tie the earlier item stays.
        if (item->RayTest(distance, hit, _ray, _a, _b, _max_distance) && (!found || distance < nearest))
        {
            found = true;
            nearest = distance;
            nearest_hit = hit;
        }
    }
    if (!found)
        return false;
    _distance = nearest;
    _hit = nearest_hit;
    return true;
}

void aggregate_c::DrawBoundingBox()
{
    // Uses the matrix left by the last Render that got as far as projecting the box, or the
    // identity before that.
    if (renderer)
        renderer->DrawBoundingBox(bound_box, vector3_c{0.75f, 0.75f, 0.5f}, 0.75f, box_matrix);
}

// ---------------------------------------------------------------------------------------------
// The "AGGR" chunk

void aggregate_c::WriteReferences(ofs_file_c& _file, const entity_c* _entity, bool _with_target) const
{
    // Codes are found by walking the lists: only entities with links look theirs up.
    const entity_c* target = _with_target ? _entity->GetTarget() : nullptr;
    if (!_entity->GetParent() && !target)
        return;
    const std::int32_t code = GetReferenceCode(_entity);
    auto write = [&](std::uint32_t _tag, const entity_c* _link)
    {
        if (!_link)
            return;
        // A link out of the aggregate has no code: it would make the file unreadable, and the
        // next refresh drops it anyway.
        const std::int32_t link_code = GetReferenceCode(_link);
        if (link_code == no_code)
            return;
        // The record holds the child's code and then the code it links to, in a block of its own
        // after the tag. ReadChildOrLink reads them in the same order.
        ofs_file_c record;
        record << code << link_code;
        _file << _tag << record;
    };
    write(kParentTag, _entity->GetParent());
    write(kTargetTag, target);
}

// All children come before the first link record, because the reader looks up both codes as soon
// as it meets a record. Each list is written from head to tail, so a child keeps its place and
// thereby its code.
void aggregate_c::WriteChildren(ofs_file_c& _body)
{
    for (camera_c* camera = cameras.GetHead(); camera; camera = node_list_c<camera_c>::Next(camera))
        camera->Write(_body);
    for (light_c* light = lights.GetHead(); light; light = node_list_c<light_c>::Next(light))
        light->Write(_body);
    for (null_object_c* item = items.GetHead(); item; item = node_list_c<null_object_c>::Next(item))
        item->Write(_body);
    for (camera_c* camera = cameras.GetHead(); camera; camera = node_list_c<camera_c>::Next(camera))
        WriteReferences(_body, camera, true);
    for (light_c* light = lights.GetHead(); light; light = node_list_c<light_c>::Next(light))
        WriteReferences(_body, light, true);
    // Items' targets are not kept in the file.
    for (null_object_c* item = items.GetHead(); item; item = node_list_c<null_object_c>::Next(item))
        WriteReferences(_body, item, false);
}

void aggregate_c::Write(ofs_file_c& _file)
{
    ofs_file_c body;
    // The aggregate's own fields come before the children, as Read takes them in that order.
    WriteBody(body);
    WriteChildren(body);
    WriteChunk(_file, kAggregateTag, chunk_version, body);
}

// Takes one child, one skipped chunk or one link record from _body. False means a record with some
// other tag, which is left in _tag and _record for the caller. The tag is read again after the
// three readers, so they must leave _body in place when the chunk is not theirs.
bool aggregate_c::ReadChildOrLink(ifs_file_c& _body, renderer_c* _renderer, std::uint32_t& _tag,
                                  ifs_file_c& _record)
{
    // The children keep the start times stored with them. Added anew they would all start at the
    // new aggregate's local time, 0: the field would be dead in every child of a file, and a scene
    // read and written again would not give back the bytes it was read from.
    if (camera_c* camera = camera_c::Read(_body))
    {
        // Taken before AddCamera, which overwrites it.
        const float start = camera->GetStartTime();
        AddCamera(camera)->SetStartTime(start);
        return true;
    }
    if (light_c* light = light_c::Read(_body))
    {
        const float start = light->GetStartTime();
        AddLight(light)->SetStartTime(start);
        return true;
    }
    if (null_object_c* item = ReadEngineObject(_body, _renderer, false))
    {
        const float start = item->GetStartTime();
        AddItem(item)->SetStartTime(start);
        return true;
    }

    ReadChecked(_body, _tag);
    if (IsEngineChunkTag(_tag))
    {
        // A chunk of a kind this engine knows, in a version it does not read: its block
        // follows a version word, so it cannot be taken for a reference record.
        std::uint32_t version = 0;
        ifs_file_c skipped;
        ReadChecked(_body, version);
        ReadChecked(_body, skipped);
        return true;
    }
    // The block is read before its tag is judged, so an unknown record is consumed too and the
    // next call starts at the following tag.
    ReadChecked(_body, _record);
    if (_tag != kParentTag && _tag != kTargetTag)
        return false;
    std::int32_t code = 0;
    std::int32_t link_code = 0;
    ReadChecked(_record, code);
    ReadChecked(_record, link_code);
    // Either lookup throws on a code without a child, which ends the reading instead of leaving
    // half a link.
    entity_c* entity = FindItem(code);
    entity_c* link = FindItem(link_code);
    if (_tag == kParentTag)
        SetParent(entity, link);
    else
        SetTarget(entity, link);
    return true;
}

aggregate_c* aggregate_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    ifs_file_c body;
    if (!OpenChunk(_file, kAggregateTag, chunk_version, body))
        return nullptr;
    // Held by a unique_ptr so that an error thrown further down frees the aggregate and the
    // children read so far. The caller owns the result; null means that no matching chunk was
    // opened.
    auto aggregate = std::make_unique<aggregate_c>("(Unnamed)", _renderer);
    aggregate->ReadBody(body);

    // Each turn consumes at least one word or throws, and a word that is not all there (the
    // padding at the end of a block) ends the loop. Records of other tags are skipped.
    std::uint32_t tag = 0;
    while (PeekTag(body, tag))
    {
        ifs_file_c record;
        aggregate->ReadChildOrLink(body, _renderer, tag, record);
    }
    return aggregate.release();
}
