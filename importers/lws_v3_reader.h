// The reader of third-generation LightWave scene files ("LWSC" version 3): mesh objects loaded
// layer by layer from object files, nulls that may become engine scene objects through their
// bracketed names, bones, lights with lens flares, cameras, fog, backdrop, ambient and glow
// settings, envelopes and parenting, all built into a scene_c. The animatable values come through
// a small set of block readers: a number or an envelope block, an item's motion channels, a colour
// of three numbers or three envelopes, still-image and clip blocks and plug-in blocks.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/path.h"
#include "base/string.h"
#include "importers/lws_scanner.h"

class entity_c;
class geom_object_c;
class graph_c;
class ifs_file_c;
class renderer_c;
class scene_c;

class lws_v3_reader_c : public lws_token_reader_c
{
public:
    // While the reader lives, relative names resolve in the scene file's directory.
    explicit lws_v3_reader_c(const ifs_file_c& _file);

    // A number, or the word "(envelope)" and an envelope block, into *_field times _scale. An
    // envelope of two keys or more is attached to _owner (none: nothing is attached). Returns
    // the number of envelopes made.
    int ReadLwsValue(float* _field, graph_c* _owner, float _scale);
    // An envelope block: "{", "Envelope", the key count, "Key" lines, an optional "Behaviors"
    // line and "}". The field takes the first key's value; returns 1 when an envelope was
    // attached, 0 for a one-key block.
    int ReadLwsEnvelope(float* _field, graph_c* _owner, float _scale);
    // "NumChannels", then each channel's envelope block; the first _channels of them drive the
    // entity's position, rotation and scale values in that order, the others are skipped.
    int ReadLwsMotion(entity_c* _entity, std::uint32_t _channels);
    // Three numbers, or "(envelope)" and three envelope blocks, into red, green and blue.
    int ReadLwsColorValue(float* _color, graph_c* _owner);
    // The file name of a still-image block.
    string_c ReadLwsStill();
    // The file name of the still inside a clip block.
    string_c ReadLwsClip();
    // A "Plugin" line and its block up to "EndPlugin": a morph mixer sets the morph weights of the
    // mesh object's meshes and attaches their envelopes; any other plug-in is skipped.
    void ReadLwsPlugin(geom_object_c* _object);

    // Reads words up to and including the next one that is exactly _word.
    void SkipPast(const char* _word);

private:
    // The next word, which must be exactly _word, else _message.
    void Expect(const char* _word, const char* _message);

    directory_cache_c directory;
};

// Whether the file image begins with "LWSC", a line end and "3".
bool IsLwsV3File(const ifs_file_c& _file);

// Reads the whole scene file into the scene; throws file_error_c (list_error_c for a morph name
// that names no mesh) on failure, and then nothing of the file has been added to the scene.
void LoadLwsSceneV3(lws_v3_reader_c& _reader, scene_c* _scene, renderer_c* _renderer);

// The words of the third generation's own commands, beside the shared ones
// (lws_scene_load_c::SharedCommandWords).
std::vector<std::string_view> LwsV3CommandWords();
