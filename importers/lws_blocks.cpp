// The value blocks of third-generation LightWave scene files: numbers or envelopes, motion
// channels, colours, stills, clips and plug-in blocks.
#include <cstdint>
#include <cstring>

#include "base/file.h"
#include "engine/envelope.h"
#include "engine/geom_object.h"
#include "engine/graph.h"
#include "engine/mesh.h"
#include "importers/lws_v3_reader.h"
#include "platform/win/win_string.h"

namespace
{
// Stands in the text where a plain number would, and announces that an envelope block follows.
constexpr const char* ENVELOPE_WORD = "(envelope)";

// LightWave numbers its key shapes TCB, Hermite, Bezier, linear, stepped and two-dimensional
// Bezier; the engine keeps one Hermite-like shape for its two curve kinds.
std::uint32_t KeyShape(int _file_shape)
{
    // Shape 0 has no case of its own: it takes the default, as unknown numbers do.
    switch (_file_shape)
    {
    case 1:
    case 2:
        return SHAPE_HERMITE;
    case 3:
        return SHAPE_LINEAR;
    case 4:
        return SHAPE_STEP;
    case 5:
        return SHAPE_BEZIER2;
    default:
        return SHAPE_TCB;
    }
}

// The accepted file numbers are passed on unchanged, so they must equal the engine's own
// constants. 1 and anything out of range become constant.
std::uint32_t Behavior(int _file_behavior)
{
    switch (_file_behavior)
    {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
        return static_cast<std::uint32_t>(_file_behavior);
    default:
        return BEHAVIOR_CONSTANT;
    }
}

// Block words are compared case-sensitively (string_c's own comparison ignores case).
bool Is(const string_c& _word, const char* _text)
{
    return std::strcmp(_word.c_str(), _text) == 0;
}

bool IsNoCase(const string_c& _word, const char* _text)
{
    return _stricmp(_word.c_str(), _text) == 0;
}
} // namespace

lws_v3_reader_c::lws_v3_reader_c(const ifs_file_c& _file)
    : lws_token_reader_c(_file), directory(_file.GetName())
{
}

// Consumes exactly one word, even when it is the wrong one. Running out of text throws from
// ReadToken.
void lws_v3_reader_c::Expect(const char* _word, const char* _message)
{
    string_c word;
    if (!Is(ReadToken(word), _word))
        Fail(_message);
}

// Stops at the first match without counting nested braces. The loop needs no end test, since
// ReadToken throws when the text runs out.
void lws_v3_reader_c::SkipPast(const char* _word)
{
    string_c word;
    while (!Is(ReadToken(word), _word))
    {
    }
}

// Returns the number of envelopes attached, 0 or 1. The scale applies to both forms of the value.
int lws_v3_reader_c::ReadLwsValue(float* _field, graph_c* _owner, float _scale)
{
    string_c word;
    ReadToken(word);
    if (!Is(word, ENVELOPE_WORD))
    {
        *_field = LwsWordToFloat(word.c_str()) * _scale;
        return 0;
    }
    return ReadLwsEnvelope(_field, _owner, _scale);
}

// Every normal return has stored a value in _field: the constant, or the first key's. The result
// is 1 only if an envelope was attached to _owner.
int lws_v3_reader_c::ReadLwsEnvelope(float* _field, graph_c* _owner, float _scale)
{
    Expect("{", "Begin of envelope not found!");
    Expect("Envelope", "Envelope identifier not found!");
    const int count = ReadInt();
    if (count < 1)
        Fail("Invalid number of keys!");

    string_c word;
    if (count == 1)
    {
        // A single key is a constant.
        SkipPast("Key");
        *_field = ReadFloat() * _scale;
        // Passes over the rest of the key and any behaviours, which a constant has no use for.
        SkipPast("}");
        return 0;
    }

    // Keys are appended as the text holds them, so a count larger than the file allocates
    // nothing: the text runs out first.
    envelope_c envelope;
    while (!Is(ReadToken(word), "}"))
    {
        // Keys beyond the announced count fail this test, and their numbers then go by as ordinary
        // words until the closing brace.
        if (Is(word, "Key") && envelope.keys.size() < static_cast<std::size_t>(count))
        {
            envelope_key_c key;
            // Only the value is scaled, not the time. These reads follow the order of the text and
            // must not be swapped.
            key.value = ReadFloat() * _scale;
            key.time = ReadFloat();
            key.shape = KeyShape(ReadInt());
            float p[6];
            // All six are read whatever the shape, so that the next word is again a keyword; the
            // switch then keeps those that the shape uses.
            for (float& value : p)
                value = ReadFloat();
            switch (key.shape)
            {
            case SHAPE_TCB:
                key.tension = p[0];
                key.continuity = p[1];
                key.bias = p[2];
                break;
            case SHAPE_HERMITE:
                key.param[0] = p[3];
                key.param[1] = p[4];
                break;
            case SHAPE_BEZIER2:
                for (int i = 0; i < 4; ++i)
                    key.param[i] = p[i];
                break;
            default:
                break;
            }
            envelope.keys.push_back(key);
        }
        else if (Is(word, "Behaviors"))
        {
            envelope.pre_behavior = Behavior(ReadInt());
            envelope.post_behavior = Behavior(ReadInt());
        }
    }
    // The count is at least 2 here, so passing this check also guarantees the front key read next.
    if (envelope.keys.size() < static_cast<std::size_t>(count))
        Fail("Invalid number of keys!");

    *_field = envelope.keys.front().value;
    if (!_owner)
        return 0;
    // The field's address goes with the curve to tell the owner which value it drives.
    _owner->AddEnvelope(envelope, _field);
    return 1;
}

int lws_v3_reader_c::ReadLwsMotion(entity_c* _entity, std::uint32_t _channels)
{
    Expect("NumChannels", "Information channels not found!");
    const int count = ReadInt();
    // The sign is tested first because -1 cast to unsigned would be huge and pass the second test.
    if (count < 0 || static_cast<std::uint32_t>(count) < _channels)
        Fail("Invalid number of information channels!");

    int made = 0;
    string_c word;
    for (int channel = 0; channel < count; ++channel)
    {
        Expect("Channel", "Information channel not found!");
        // Channels must be numbered from 0 without gaps, as the number picks the entity's field.
        if (ReadInt() != channel)
            Fail("Invalid information channel number!");
        if (static_cast<std::uint32_t>(channel) < _channels)
        {
            // Position, rotation and scale follow one another in the entity's channel table.
            float* field =
                _entity->GetChannel(entity_c::CHANNEL_POSITION + static_cast<std::uint32_t>(channel));
            made += ReadLwsEnvelope(field, _entity, 1.0f);
        }
        else
        {
            // Surplus channels are still consumed, so that reading resumes after the block: with 9
            // in the text and _channels at 6, channels 6 to 8 end up here.
            Expect("{", "Begin of envelope not found!");
            SkipPast("}");
        }
    }
    return made;
}

int lws_v3_reader_c::ReadLwsColorValue(float* _color, graph_c* _owner)
{
    string_c word;
    ReadToken(word);
    if (!Is(word, ENVELOPE_WORD))
    {
        // The first word is already consumed by the test above, so it is converted here and only
        // two more are read.
        _color[0] = LwsWordToFloat(word.c_str());
        _color[1] = ReadFloat();
        _color[2] = ReadFloat();
        return 0;
    }
    int made = 0;
    // One "(envelope)" word covers all three components, whose blocks follow one another. The
    // result can be 0 to 3, as a single-key block attaches nothing.
    for (int component = 0; component < 3; ++component)
        made += ReadLwsEnvelope(&_color[component], _owner, 1.0f);
    return made;
}

string_c lws_v3_reader_c::ReadLwsStill()
{
    Expect("{", "Begin of still image not found!");
    Expect("Still", "Still image identifier not found!");
    string_c name;
    ReadQuoted(name);
    SkipPast("}");
    return name;
}

string_c lws_v3_reader_c::ReadLwsClip()
{
    Expect("{", "Begin of clip not found!");
    Expect("Clip", "Clip identifier not found!");
    // The nested still block consumes its own closing brace, so the skip below finds the clip's.
    string_c name = ReadLwsStill();
    SkipPast("}");
    return name;
}

void lws_v3_reader_c::ReadLwsPlugin(geom_object_c* _object)
{
    string_c plugin_class;
    string_c server;
    ReadToken(plugin_class);
    ReadInt();
    ReadToken(server);
    // Only this plug-in is interpreted, and _object is used for it alone. The words of others are
    // passed over up to "EndPlugin".
    if (IsNoCase(plugin_class, "DisplacementHandler") && IsNoCase(server, "LW_MorphMixer"))
    {
        int remaining = ReadInt();
        ReadInt();
        string_c word;
        // Every turn consumes a word, so a count the text cannot hold ends at its end.
        while (remaining != 0)
        {
            if (!Is(ReadToken(word), "{"))
                continue;
            // Only entries of this kind lower the remaining count; others are skipped to their
            // closing brace.
            if (IsNoCase(ReadToken(word), "MorfForm"))
            {
                string_c name;
                ReadQuoted(name);
                // The mesh must already be in the object, or the scene fails to load.
                mesh_c* mesh = _object->GetMeshes().FindByName(name.c_str());
                if (!mesh)
                    throw list_error_c(name.c_str(), "Could not find item!");
                float* weight = mesh->GetChannel(mesh_c::CHANNEL_MORPH_KEY);
                *weight = LwsWordToFloat(ReadToken(word).c_str());
                // The word before the envelope has to be consumed, but its value lasts only until
                // this call stores the first key's.
                ReadLwsEnvelope(weight, mesh, 1.0f);
                --remaining;
            }
            // Past the closing brace of the entry, whatever it held.
            string_c inner;
            while (!IsNoCase(ReadToken(inner), "}"))
            {
            }
        }
    }
    string_c word;
    while (!IsNoCase(ReadToken(word), "EndPlugin"))
    {
    }
}
