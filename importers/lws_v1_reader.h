// The reader of first-generation LightWave scene files ("LWSC" version 1), the older content's
// form: whole objects, plain nulls, bones, lights with lens flares, one camera, fog, backdrop,
// ambient and glow settings, envelopes and parenting by item numbers, all built into a scene_c.
// Values are numbers or envelopes whose keys are timed in frames; colours are three integers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/path.h"
#include "importers/lws_scanner.h"

class entity_c;
class graph_c;
class ifs_file_c;
class renderer_c;
class scene_c;

class lws_v1_reader_c : public lws_token_reader_c
{
public:
    // While the reader lives, relative names resolve in the scene file's directory.
    explicit lws_v1_reader_c(const ifs_file_c& _file);

    // A number, or the word "(envelope)" and an envelope of one channel, into *_field times
    // _scale. Key times are frames over _frame_rate. An envelope of two keys or more is attached
    // to _owner (none: nothing is attached); returns the number of envelopes made.
    int ReadLwsValueV1(float* _field, graph_c* _owner, float _scale, float _frame_rate);
    // The motion's name, nine channels of keys (position, rotation in degrees, scale) and the end
    // behaviour; the first _channels channels drive the entity. Returns the number of envelopes
    // made.
    int ReadLwsMotionV1(entity_c* _entity, std::uint32_t _channels, float _frame_rate);
    // "EndBehavior" and its number as the engine's behaviour: reset, constant or repeat.
    std::uint32_t ReadLwsEndBehavior();

private:
    directory_cache_c directory;
};

// Whether the file image begins with "LWSC", a line end and "1".
bool IsLwsV1File(const ifs_file_c& _file);

// Reads the whole scene file into the scene; throws file_error_c on failure, and then nothing of
// the file has been added to the scene.
void LoadLwsSceneV1(lws_v1_reader_c& _reader, scene_c* _scene, renderer_c* _renderer);

// The words of the first generation's own commands, beside the shared ones
// (lws_scene_load_c::SharedCommandWords).
std::vector<std::string_view> LwsV1CommandWords();
