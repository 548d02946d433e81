#include "menu/text_window_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/font.h"
#include "engine/scene.h"
#include "menu/control_common.h"
#include "platform/win/win_crt.h"

namespace
{
bool IsBlank(char _c)
{
    return _c == ' ' || _c == '\t' || _c == '\r' || _c == '\n';
}

const char* SkipSpaces(const char* _at, const char* _end)
{
    while (_at < _end && *_at == ' ')
        ++_at;
    return _at;
}

// Wraps one paragraph, [_begin, _end) without newlines. Characters are bytes here, as they are in
// mb_string_c on this platform.
class paragraph_wrap_c
{
public:
    paragraph_wrap_c(float _width, const text_measure_t& _measure, std::vector<mb_string_c>& _lines)
        : width(_width), measure(_measure), lines(_lines)
    {
    }

    void Wrap(const char* _begin, const char* _end)
    {
        const char* line = nullptr; // the open line's start, null while none is open
        const char* lineEnd = nullptr;
        bool any_word = false;
        for (const char* word = SkipSpaces(_begin, _end); word < _end;)
        {
            any_word = true;
            const char* wordEnd = word;
            while (wordEnd < _end && *wordEnd != ' ')
                ++wordEnd;
            if (line != nullptr && Fits(line, wordEnd))
                lineEnd = wordEnd;
            else
            {
                if (line != nullptr)
                    Emit(line, lineEnd);
                // The word starts a line; while what is left of it does not fit alone, the part
                // before the overflowing character makes a line of its own.
                const char* piece = word;
                while (piece < wordEnd && !Fits(piece, wordEnd))
                {
                    const char* cut = LongestFit(piece, wordEnd);
                    Emit(piece, cut);
                    piece = cut;
                }
                line = piece < wordEnd ? piece : nullptr;
                lineEnd = wordEnd;
            }
            word = SkipSpaces(wordEnd, _end);
        }
        if (line != nullptr)
            Emit(line, lineEnd);
        else if (!any_word)
            lines.emplace_back("");
    }

private:
    float Width(const char* _begin, const char* _end)
    {
        // Cleared and appended rather than assigned: GCC at -O3 takes assign's overlap handling for
        // an overlapping copy and warns.
        scratch.clear();
        scratch.append(_begin, static_cast<std::size_t>(_end - _begin));
        return measure(scratch.c_str());
    }
    bool Fits(const char* _begin, const char* _end) { return Width(_begin, _end) <= width; }

    // The end of the longest start of [_begin, _end) that fits, at least one character; _end itself
    // is known not to fit. Widths grow with the text, so the search halves the range.
    const char* LongestFit(const char* _begin, const char* _end)
    {
        std::ptrdiff_t best = 1;
        std::ptrdiff_t low = 2;
        std::ptrdiff_t high = _end - _begin - 1;
        if (!Fits(_begin, _begin + 1))
            return _begin + 1;
        while (low <= high)
        {
            const std::ptrdiff_t middle = low + (high - low) / 2;
            if (Fits(_begin, _begin + middle))
            {
                best = middle;
                low = middle + 1;
            }
            else
                high = middle - 1;
        }
        return _begin + best;
    }

    void Emit(const char* _begin, const char* _end)
    {
        scratch.assign(_begin, _end);
        lines.emplace_back(scratch.c_str());
    }

    float width;
    const text_measure_t& measure;
    std::vector<mb_string_c>& lines;
    std::string scratch;
};
} // namespace

void WrapText(const char* _text, float _width, const text_measure_t& _measure,
              std::vector<mb_string_c>& _lines)
{
    paragraph_wrap_c wrap(_width, _measure, _lines);
    const char* at = _text;
    while (true)
    {
        const char* newline = std::strchr(at, '\n');
        const char* end = newline != nullptr ? newline : at + std::strlen(at);
        // The text after the last newline is what is left of a paragraph's closing space.
        if (newline != nullptr || SkipSpaces(at, end) < end)
            wrap.Wrap(at, end);
        if (newline == nullptr)
            break;
        at = newline + 1;
    }
}

text_window_control_c::text_window_control_c(const char* _name, const char* _definition_file,
                                             renderer_c* _renderer, audio_c* _audio,
                                             string_array_c* _string_table)
    : placed_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
    ProcessScript();
}

text_window_control_c::~text_window_control_c() = default;

void text_window_control_c::ProcessScript()
{
    if (!script)
        return;
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
    {
        if (IsKeyword(keyword, "BodyFile"))
            scene = LoadControlScene(record.GetToken(1), renderer, false);
        else if (IsKeyword(keyword, "Charset"))
            font = ReadCharset(record, renderer);
        else if (IsKeyword(keyword, "CharsetColor"))
            color = record.FindTokenVector(1, vector3_c{0.0f, 0.0f, 0.0f});
        else if (IsKeyword(keyword, "Justyfy"))
            justify = record.GetTokenInt(1) != 0 ? 1 : 0;
        else if (IsKeyword(keyword, "JustyfyMaxSpace"))
            justifyMaxSpace = record.GetTokenFloat(1);
        else if (IsKeyword(keyword, "LeftMargin"))
            leftMargin = record.GetTokenFloat(1);
        else if (IsKeyword(keyword, "RightMargin"))
            rightMargin = record.GetTokenFloat(1);
        else if (IsKeyword(keyword, "UpMargin"))
            upMargin = record.GetTokenFloat(1);
        else if (IsKeyword(keyword, "DownMargin"))
            downMargin = record.GetTokenFloat(1);
        else if (IsKeyword(keyword, "YSpacing"))
            lineSpacing = record.GetTokenFloat(1);
    }
}

void text_window_control_c::LoadText(const char* _file_name)
{
    textArea = {rectangle.left + leftMargin, rectangle.top + upMargin, rectangle.right - rightMargin,
                rectangle.bottom - downMargin};
    lines.clear();

    std::FILE* file = win::fopen(_file_name, "rt");
    if (file == nullptr)
        return;
    // The lines of a paragraph run together with one space; an empty line ends the paragraph.
    std::string text;
    // The kept characters of a line, its newline and the terminator.
    char buffer[max_line_length + 2];
    while (std::fgets(buffer, sizeof(buffer), file) != nullptr)
    {
        std::size_t length = std::strlen(buffer);
        if (length == sizeof(buffer) - 1 && buffer[length - 1] != '\n')
        {
            // Longer than a line may be: the rest of it is dropped.
            length = max_line_length;
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n')
            {
            }
        }
        const char* begin = buffer;
        const char* end = buffer + length;
        while (begin < end && IsBlank(*begin))
            ++begin;
        while (end > begin && IsBlank(end[-1]))
            --end;
        if (begin == end)
            text += '\n';
        else
        {
            text.append(begin, end);
            text += ' ';
        }
    }
    std::fclose(file);

    const text_measure_t measure = [this](const char* _text)
    { return font ? font->GetPrintTextWidth(_text) : 0.0f; };
    WrapText(text.c_str(), textArea.Width(), measure, lines);
}

void text_window_control_c::Process(float _time)
{
    // The window's frame does not fade with the page.
    PlaceScene(false);
    AnimateScene(_time);
}

void text_window_control_c::Render()
{
    if (rectangle.IsEmpty())
        return;
    if (scene)
        scene->Draw();
    if (!font)
        return;
    const float step = font->GetLineHeight() + lineSpacing;
    // No line height and no spacing (or a negative spacing eating the height): nothing to lay out.
    if (!(step > 0.0f))
        return;
    const double fit = std::floor(static_cast<double>(textArea.Height()) / step);
    const std::size_t count = lines.size();
    const std::size_t visible = fit <= 0.0                          ? 0
                                : fit >= static_cast<double>(count) ? count
                                                                    : static_cast<std::size_t>(fit);
    std::size_t first = 0;
    if (visible < count)
        first = std::min(
            static_cast<std::size_t>(static_cast<double>(count - visible) * std::clamp(scroll, 0.0f, 1.0f)),
            count - visible);
    for (std::size_t i = 0; i < visible; ++i)
        PrintLine(lines[first + i].c_str(), textArea.top + static_cast<float>(i) * step);
}

void text_window_control_c::PrintLine(const char* _line, float _y)
{
    if (justify == 0)
    {
        font->PrintText(textArea.left, _y, _line, color, fade, 0);
        return;
    }
    std::string words;
    std::size_t spaces = 0;
    for (const char* at = _line; *at != 0; ++at)
    {
        if (*at == ' ')
            ++spaces;
        else
            words += *at;
    }
    const float slack = std::max(textArea.Width() - font->GetPrintTextWidth(words.c_str()), 0.0f);
    // A line without spaces has no gap to widen.
    if (spaces == 0 || slack / static_cast<float>(spaces) > justifyMaxSpace)
    {
        font->PrintText(textArea.left, _y, _line, color, fade, 0);
        return;
    }
    const float gap = slack / static_cast<float>(spaces);
    float x = textArea.left;
    std::string word;
    for (const char* at = _line;; ++at)
    {
        if (*at == ' ' || *at == 0)
        {
            font->PrintText(x, _y, word.c_str(), color, fade, 0);
            x += font->GetPrintTextWidth(word.c_str()) + gap;
            word.clear();
            if (*at == 0)
                break;
        }
        else
            word += *at;
    }
}
