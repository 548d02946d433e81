// Tables of keywords and what each one does, for the readers of text formats: a word is looked up
// in its table instead of being compared along a chain, and the table says in one place which
// words a block knows.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// A keyword and what reading it does.
template <class handler_t> struct keyword_c
{
    std::string_view word;
    handler_t handler;
};

// The first entry of the table (of keyword_c or of any entries with a string_view word) whose word
// is _word exactly: case counts, and a word that only begins with an entry's word is not that
// entry. Null when there is none.
template <class entry_t, std::size_t count>
const entry_t* FindKeyword(const entry_t (&_table)[count], std::string_view _word)
{
    for (const entry_t& entry : _table)
        if (entry.word == _word)
            return &entry;
    return nullptr;
}

// The words of a table, in its order.
template <class entry_t, std::size_t count>
std::vector<std::string_view> KeywordsOf(const entry_t (&_table)[count])
{
    std::vector<std::string_view> words;
    for (const entry_t& entry : _table)
        words.push_back(entry.word);
    return words;
}
