// Pieces that several menu controls build the same way from their definition scripts: scenes, the
// "Charset" font, aspect ratios of viewports and texts cut to a width.
#pragma once

#include <memory>

#include "base/string.h"

class renderer_c;
class scene_c;
class screen_font_c;
class script_record_c;

// True when the keyword is the name, without regard to case.
bool IsKeyword(const char* _keyword, const char* _name);

// LoadScene with clip planes 1.0 and 1000.0; with _depth_test_off the scene draws without the depth
// test. A file that does not load throws file_error_c.
std::unique_ptr<scene_c> LoadControlScene(const char* _file_name, renderer_c* _renderer,
                                          bool _depth_test_off);

// The font of a "Charset" record: "name", "height", and the flags "bold", "italic", "underline",
// "strikeout" and "antialiasing" (non-zero is on), all required (command_error_c).
std::unique_ptr<screen_font_c> ReadCharset(const script_record_c& _record, renderer_c* _renderer);

// Height / width of a viewport, never below FLT_EPSILON (also for a width of 0 or less).
float ViewportAspect(float _height, float _width);

// The text as it fits _width: unchanged when it fits, else shortened one character at a time with
// "..." appended until it fits ("..." alone when nothing of it does).
string_c CutText(screen_font_c& _font, const char* _text, float _width);
