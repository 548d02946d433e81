// A plain greedy wrap, kept apart from the text window's own, to check it and to time it against:
// it walks the text one character at a time and measures the growing line at every character that
// is not a space. Newlines end paragraphs, lines break at spaces between words, a word that does
// not fit a line of its own breaks at the character that overflows, every line keeps at least one
// character, and the spaces at a break belong to no line.
#pragma once

#include <functional>
#include <string>
#include <vector>

inline std::vector<std::string> GreedyWrap(const std::string& _text, float _width,
                                           const std::function<float(const char*)>& _measure)
{
    std::vector<std::string> lines;
    std::size_t paragraph = 0;
    while (paragraph <= _text.size())
    {
        std::size_t newline = _text.find('\n', paragraph);
        const bool last = newline == std::string::npos;
        const std::string p = _text.substr(paragraph, last ? std::string::npos : newline - paragraph);
        paragraph = last ? _text.size() + 1 : newline + 1;

        auto skip_spaces = [&](std::size_t _at)
        {
            while (_at < p.size() && p[_at] == ' ')
                ++_at;
            return _at;
        };
        std::size_t start = skip_spaces(0);
        if (start == p.size())
        {
            // A blank paragraph is an empty line, but blanks after the last newline are nothing.
            if (!last)
                lines.emplace_back();
            continue;
        }
        std::size_t word_end = std::string::npos; // the end of the line's last whole word
        std::size_t i = start;
        while (i < p.size())
        {
            if (p[i] == ' ')
            {
                if (p[i - 1] != ' ')
                    word_end = i;
                ++i;
                continue;
            }
            if (_measure(p.substr(start, i + 1 - start).c_str()) <= _width)
            {
                ++i;
                continue;
            }
            const std::size_t cut = word_end != std::string::npos ? word_end : std::max(i, start + 1);
            lines.push_back(p.substr(start, cut - start));
            start = skip_spaces(cut);
            word_end = std::string::npos;
            i = start;
        }
        if (start < p.size())
        {
            std::size_t end = p.size();
            while (p[end - 1] == ' ')
                --end;
            lines.push_back(p.substr(start, end - start));
        }
    }
    return lines;
}
