/*
 * Places, hides and loads scene items by writing straight into the item's own position, rotation
 * and scale, so the handle keeps no copy that could fall out of step. The setters and Park do
 * nothing without an item, while GetPosition and GetRotation need one. Loading goes through
 * ReplaceItem, which throws on failure; the loading constructor turns that into a false _ok, and
 * LoadSceneObject turns that into null. level_prop_c forwards its calls to a scene_object_c of its
 * own.
 */
#include "game/scene_object.h"

#include <exception>

#include "base/file.h"
#include "engine/aggregate.h"
#include "engine/null_object.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "game/debug_log.h"
#include "game/game.h"
#include "game/hud.h"
#include "renderer_d3d9/d3d_renderer.h"

namespace
{
// A null game gives a null renderer, and ReplaceItem then skips the cache release.
renderer_c* RendererOf(game_c* _game)
{
    return _game ? _game->GetRenderer() : nullptr;
}
} // namespace

scene_object_c::scene_object_c(game_c* _game, aggregate_c* _scene, null_object_c* _item, bool& _ok)
    : game(_game), renderer(RendererOf(_game)), scene(_scene), item(_item)
{
    _ok = true;
}

scene_object_c::scene_object_c(game_c* _game, aggregate_c* _scene, const char* _file,
                               std::uint32_t _load_flag, bool& _ok)
    : game(_game), renderer(RendererOf(_game)), scene(_scene), fileName(_file)
{
    _ok = false;
    try
    {
        ReplaceItem(_file, _load_flag);
        Park();
        _ok = true;
    }
    catch (const std::exception& error)
    {
        // The log is optional: without a game or a debug log the failure shows only in _ok.
        if (game && game->GetDebugLog())
        {
            game->GetDebugLog()->Print("", "Can't Load Object: %s\n", _file);
            LogFailedFile(game->GetDebugLog(), error);
        }
    }
}

// The pointer leads into the live item: values read through it change with SetPosition or Park,
// and it must not be kept across ReplaceItem.
float* scene_object_c::GetPosition() const
{
    return &item->GetPosition().x;
}

float* scene_object_c::GetRotation() const
{
    return &item->GetRotation().x;
}

void scene_object_c::SetPosition(const float _position[3], std::uint32_t _radar)
{
    // Returning here also keeps a handle without an item off the radar.
    if (!item)
        return;
    item->GetPosition() = {_position[0], _position[1], _position[2]};
    if (_radar == 1 && game)
        if (hud_c* hud = game->GetHud())
            hud->AddRadarPoint(_position[0], _position[2]);
}

void scene_object_c::SetRotation(const float _rotation[3])
{
    if (item)
        item->GetRotation() = {_rotation[0], _rotation[1], _rotation[2]};
}

void scene_object_c::SetScale(const float _scale[3])
{
    if (item)
        item->GetScale() = {_scale[0], _scale[1], _scale[2]};
}

void scene_object_c::ReplaceItem(const char* _file, std::uint32_t _load_flag)
{
    if (item)
    {
        scene->DeleteItem(item);
        // Cleared at once because the steps below can throw: the handle is then empty instead of
        // pointing at a deleted item. The old item is not restored.
        item = nullptr;
    }
    if (renderer)
    {
        // Runs after the deletion, so what only the old item used can go before the new file is
        // loaded.
        renderer->geometry_cache_c::ReleaseUnused();
        renderer->texture_cache_c::ReleaseUnused();
    }
    ifs_file_c file(_file);
    item = scene->LoadItem(file, _load_flag != 0);
    if (!item)
        throw file_error_c(_file, "Unknown file format!");
}

void scene_object_c::Park()
{
    if (!item)
        return;
    // The item stays in the scene and keeps its scale, but its rotation is lost, so an owner
    // showing it again sets both position and heading.
    item->GetRotation() = {0.0f, 0.0f, 0.0f};
    item->GetPosition() = {0.0f, parked_y, 0.0f};
}

std::unique_ptr<scene_object_c> LoadSceneObject(game_c* _game, aggregate_c* _scene, const char* _file,
                                                std::uint32_t _load_flag)
{
    bool ok = false;
    auto object = std::make_unique<scene_object_c>(_game, _scene, _file, _load_flag, ok);
    if (!ok)
        return nullptr;
    return object;
}

level_prop_c::level_prop_c(game_c* _game, scene_c* _scene, null_object_c* _item, bool& _ok)
    : game(_game), renderer(RendererOf(_game))
{
    bool made = false;
    object = std::make_unique<scene_object_c>(_game, _scene, _item, made);
    _ok = made;
}

level_prop_c::~level_prop_c() = default;

null_object_c* level_prop_c::GetNode() const
{
    return object->GetNode();
}

void level_prop_c::SetPosition(const float _position[3])
{
    object->SetPosition(_position, 0);
}

void level_prop_c::SetRotation(const float _rotation[3])
{
    object->SetRotation(_rotation);
}

void level_prop_c::SetScale(const float _scale[3])
{
    object->SetScale(_scale);
}
