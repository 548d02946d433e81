// Records that the definition scripts of several control kinds share: a font ("Charset") and a
// named frame range with an optional sound ("MouseOver", "Action", ...).
#pragma once

#include <memory>

class anim_clip_c;
class audio_c;
class renderer_c;
class sample_c;
class screen_font_c;
class script_record_c;

// The font of a "Charset" record: "name", "height", "bold", "italic", "underline", "strikeout" and
// "antialiasing" (flags non-zero = on), all required (command_error_c when one is missing).
std::unique_ptr<screen_font_c> ReadCharset(const script_record_c& _record, renderer_c* _renderer);

// A frame range record: "start" and "end" (frames) and "loop" (non-zero loops), all required. With
// _sound given, the optional "sound" file becomes that sound when there is an audio device.
void ReadClip(const script_record_c& _record, anim_clip_c& _clip, audio_c* _audio = nullptr,
              std::unique_ptr<sample_c>* _sound = nullptr);
