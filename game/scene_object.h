// The game's handle on one item of a scene, and the props of a level.
//
// scene_object_c is a model or sub-scene that the game moves, turns, scales, hides and ray-tests:
// either an existing item wrapped as it is, or a file loaded into a scene (and parked below the
// level until its owner places it). The item belongs to the scene; the handle never deletes it
// except when it replaces it with another file.
//
// level_prop_c is the small interface over a scene_object_c that the levels wrap around every item
// of their scene and hand to the creatures (the ground and the barriers).
#pragma once

#include <cstdint>
#include <memory>

#include "base/string.h"

class aggregate_c;
class game_c;
class null_object_c;
class renderer_c;
class scene_c;

class scene_object_c
{
public:
    // Hidden objects wait here, out of sight below the level.
    static constexpr float parked_y = -1000.0f;

    // Wraps an existing item of the scene; always succeeds.
    scene_object_c(game_c* _game, aggregate_c* _scene, null_object_c* _item, bool& _ok);
    // Reads the file into the scene (ReplaceItem) and parks it. A file that cannot be read or has
    // no known format is logged ("Can't Load Object: ...") and leaves _ok false and no item.
    scene_object_c(game_c* _game, aggregate_c* _scene, const char* _file, std::uint32_t _load_flag,
                   bool& _ok);
    scene_object_c(const scene_object_c&) = delete;
    scene_object_c& operator=(const scene_object_c&) = delete;

    null_object_c* GetNode() const { return item; }
    // The item's position and rotation (heading, pitch, bank), three floats each.
    float* GetPosition() const;
    float* GetRotation() const;
    // With _radar = 1 the point (x, z) also goes to this frame's HUD radar.
    void SetPosition(const float _position[3], std::uint32_t _radar);
    void SetRotation(const float _rotation[3]);
    void SetScale(const float _scale[3]);
    // Deletes the item held from the scene, releases the renderer's unused geometries and textures,
    // and adds what the file holds in its place. Throws what the file shell or the readers throw.
    void ReplaceItem(const char* _file, std::uint32_t _load_flag);
    // Rotation (0, 0, 0), position (0, -1000, 0).
    void Park();

    const string_c& GetFileName() const { return fileName; }

private:
    game_c* game;
    renderer_c* renderer;
    aggregate_c* scene;
    null_object_c* item = nullptr;
    string_c fileName;
};

// The loading constructor as a factory: the new object, or null (logged) when the file cannot be
// loaded.
std::unique_ptr<scene_object_c> LoadSceneObject(game_c* _game, aggregate_c* _scene, const char* _file,
                                                std::uint32_t _load_flag = 0);

class level_prop_c
{
public:
    // Wraps the item of the level scene; _ok is true when the object was made.
    level_prop_c(game_c* _game, scene_c* _scene, null_object_c* _item, bool& _ok);
    level_prop_c(const level_prop_c&) = delete;
    level_prop_c& operator=(const level_prop_c&) = delete;
    virtual ~level_prop_c();

    virtual bool Ok(std::uint32_t _unused) const { return true; }
    virtual null_object_c* GetNode() const;
    // Never feeds the radar.
    virtual void SetPosition(const float _position[3]);
    virtual void SetRotation(const float _rotation[3]);
    virtual void SetScale(const float _scale[3]);

    scene_object_c* GetObject() const { return object.get(); }

private:
    std::unique_ptr<scene_object_c> object;
    game_c* game;
    renderer_c* renderer;
};
