// A text file shown inside a rectangle of the page: an optional body scene as its frame and, over
// it, the text wrapped to the rectangle less its margins, printed line by line, optionally
// justified. It takes no input.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "base/string.h"
#include "menu/placed_control.h"

class screen_font_c;

// The width of a text, in the units of the wrap width.
using text_measure_t = std::function<float(const char*)>;

// Appends to _lines the lines of _text wrapped to _width. Each newline ends a paragraph (the text
// after the last one makes a paragraph only when it holds more than spaces); an empty paragraph
// gives one empty line. A paragraph breaks at the spaces between its words: a line takes as many
// words as fit whole (the spaces at which it breaks belong to no line), and a word wider than
// _width on a line of its own breaks at the character that overflows, every line keeping at least
// one character. A line is measured whole, once per word it might take; _measure must never give
// a longer text a smaller width.
void WrapText(const char* _text, float _width, const text_measure_t& _measure,
              std::vector<mb_string_c>& _lines);

class text_window_control_c : public placed_control_c
{
public:
    // A line of a text file keeps this many characters; the rest of it is dropped.
    static constexpr std::uint32_t max_line_length = 2048;

    // Reads the definition script (command_error_c for a missing parameter, file_error_c for a
    // missing file).
    text_window_control_c(const char* _name, const char* _definition_file, renderer_c* _renderer,
                          audio_c* _audio, string_array_c* _string_table);
    ~text_window_control_c() override;

    void Render() override;
    void Process(float _time) override;
    void ProcessScript() override;
    // The window takes no input and keeps no state: these do nothing.
    void Disable(bool _enable = true) override {}
    bool IsDisabled() override { return false; }
    void GetState(menu_ret_c& _ret) override {}
    void SetState(menu_ret_c* _ret) override {}
    bool IsInside(float _x, float _y) override { return false; }

    // A rectangle of all 0 draws nothing. Reads a text file into the window's lines: the lines of a paragraph
    // run together, an empty line ends the paragraph, and the text is wrapped to the rectangle less the
    // margins, measured on the font's print path. A file that cannot be opened leaves the window empty.
    void LoadText(const char* _file_name);

    const std::vector<mb_string_c>& GetLines() const { return lines; }
    screen_font_c* GetFont() const { return font.get(); }
    bool IsJustified() const { return justify != 0; }
    float GetJustifyMaxSpace() const { return justifyMaxSpace; }
    float GetTextLeft() const { return textArea.left; }
    float GetTextTop() const { return textArea.top; }
    float GetTextRight() const { return textArea.right; }
    float GetTextBottom() const { return textArea.bottom; }
    float GetLineSpacing() const { return lineSpacing; }

private:
    // One line at y, word by word with the gap after each, or whole when the gap would exceed
    // the largest the justification may use (and for a line without spaces).
    void PrintLine(const char* _line, float _y);

    // The fraction of the lines that do not fit which is skipped at the top.
    float scroll = 0.0f;
    // The rectangle less the margins, where the lines go.
    rectangle_c textArea;
    std::unique_ptr<screen_font_c> font;
    vector3_c color{};
    std::vector<mb_string_c> lines;
    std::uint8_t justify = 0;
    float justifyMaxSpace = 0.0f;
    float leftMargin = 0.0f;
    float rightMargin = 0.0f;
    float upMargin = 0.0f;
    float downMargin = 0.0f;
    // Added to the font's line height.
    float lineSpacing = 0.0f;
};
