// What several control kinds share: the records of their definition scripts for a font
// ("Charset") and a named frame range with an optional sound ("MouseOver", "Action", ...), and the
// texts their records name by string index.
#pragma once

#include <cstdint>
#include <memory>

#include "base/string.h"

class anim_clip_c;
class audio_c;
class renderer_c;
class scene_c;
class sample_c;
class screen_font_c;
class script_record_c;
class string_array_c;

// The scene of a control's "BodyFile" (or like) record: clip planes 1 and 1000 and, with
// _depth_test_off, drawn over what is on the screen.
std::unique_ptr<scene_c> LoadControlScene(const char* _file_name, renderer_c* _renderer,
                                          bool _depth_test_off = true);
// The font of a "Charset" record: "name", "height", "bold", "italic", "underline", "strikeout" and
// "antialiasing" (flags non-zero = on), all required (command_error_c when one is missing).
std::unique_ptr<screen_font_c> ReadCharset(const script_record_c& _record, renderer_c* _renderer);

// A frame range record: "start" and "end" (frames) and "loop" (non-zero loops), all required. With
// _sound given, the optional "sound" file becomes that sound when there is an audio device.
void ReadClip(const script_record_c& _record, anim_clip_c& _clip, audio_c* _audio = nullptr,
              std::unique_ptr<sample_c>* _sound = nullptr);

// The names of the four state ranges, in the order of the controls' clip enumerations: disabled,
// enabled, mouse over, action.
extern const char* const state_clip_names[4];

// When the keyword is one of _names (without regard to case), reads that record into the clip of the
// same index with ReadClip, the mouse-over range's sound into _over_sound and the action range's into
// _action_sound (either may be null: no sound) and returns true. False for any other keyword.
bool ReadStateClip(const char* _keyword, const script_record_c& _record, const char* const (&_names)[4],
                   anim_clip_c* _clips, audio_c* _audio, std::unique_ptr<sample_c>* _over_sound,
                   std::unique_ptr<sample_c>* _action_sound);

// The string-table text of the record's _parameter (an index) and that index in _index. Null, with
// _index -1, when the record lacks the parameter, and also, after the message "<_name> -
// <_parameter>=<index> - String index out of range!" and the table's file and size, when the table
// has no such entry.
const char* CheckedStringText(const string_array_c* _table, const script_record_c& _record,
                              const char* _parameter, const char* _name, std::int32_t& _index);

// True when the keyword is the name, without regard to case.
bool IsKeyword(const char* _keyword, const char* _name);

// Height / width of a viewport, never below FLT_EPSILON (also for a width of 0 or less).
float ViewportAspect(float _height, float _width);

// The text as it fits _width: unchanged when it fits, else shortened one character at a time with
// "..." appended until it fits ("..." alone when nothing of it does).
string_c CutText(screen_font_c& _font, const char* _text, float _width);
