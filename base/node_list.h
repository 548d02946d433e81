// Intrusive lists of nodes that carry their own links. Scene items, cameras, lights, cached
// resources and menu pages all live in these; an element is in at most one list of its kind.
#pragma once

#include <cstdint>

#include "base/string.h"
#include "platform/win/win_string.h"

template <class T> class node_c
{
public:
    T* previous = nullptr;
    T* next = nullptr;
};

// The virtual destructor lets an element be deleted through a T pointer, whatever its derived
// class.
template <class T> class virtual_node_c : public node_c<T>
{
public:
    virtual ~virtual_node_c() = default;
};

// The virtual base gives a class that reaches node_c<T> by several virtual paths one pair of
// links. Combining this with virtual_node_c would add a second pair, and the cast in Links would
// then be ambiguous.
template <class T> class named_node_c : public virtual node_c<T>
{
public:
    named_node_c() = default;
    explicit named_node_c(const char* _name) : name(_name) {}

    const string_c& GetName() const { return name; }
    void SetName(const char* _name) { name = _name; }

protected:
    string_c name;
};

template <class T> class virtual_named_node_c : public virtual virtual_node_c<T>
{
public:
    virtual_named_node_c() = default;
    explicit virtual_named_node_c(const char* _name) : name(_name) {}

    const string_c& GetName() const { return name; }
    void SetName(const char* _name) { name = _name; }

protected:
    string_c name;
};

// Links elements without owning them: destroying the list neither deletes nor unlinks them.
// Copying is disabled because the links sit in the elements, so two lists could not share them.
template <class T> class node_list_c
{
public:
    node_list_c() = default;
    node_list_c(const node_list_c&) = delete;
    node_list_c& operator=(const node_list_c&) = delete;

    T* GetHead() const { return head; }
    T* GetTail() const { return tail; }
    std::uint32_t GetCount() const { return count; }
    bool IsEmpty() const { return count == 0; }

    // The element must not be null, since its links are read unchecked.
    static T* Next(const T* _element) { return Links(_element)->next; }
    static T* Previous(const T* _element) { return Links(_element)->previous; }

    // The element must not be in a list already, as its links are overwritten. Pushing A then B
    // gives head A, tail B, A.next = B, B.previous = A and count 2.
    void PushBack(T* _element)
    {
        if (!_element)
            return;
        node_c<T>* links = Links(_element);
        links->previous = tail;
        links->next = nullptr;
        if (tail)
            Links(tail)->next = _element;
        else
            head = _element;
        tail = _element;
        ++count;
    }

    // Unlinks in constant time and leaves deletion to the caller. Membership is not checked, so
    // the element must be in this list; otherwise the ends and the count go wrong.
    void Remove(T* _element)
    {
        if (!_element)
            return;
        node_c<T>* links = Links(_element);
        if (links->previous)
            Links(links->previous)->next = links->next;
        else
            head = links->next;
        if (links->next)
            Links(links->next)->previous = links->previous;
        else
            tail = links->previous;
        --count;
        // Cleared last because the steps above read them. A loop that removes while walking must
        // fetch Next before calling Remove, or it ends here.
        links->previous = nullptr;
        links->next = nullptr;
    }

    // 0 .. count-1 from the head; -1 .. -count from the tail; anything else gives null.
    T* At(std::int64_t _index) const
    {
        // Widened to signed 64 bits so that -n below is truly negative; negating the unsigned
        // count would wrap.
        const std::int64_t n = count;
        if (_index >= 0 && _index < n)
        {
            T* element = head;
            for (std::int64_t i = 0; i < _index; ++i)
                element = Next(element);
            return element;
        }
        if (_index < 0 && _index >= -n)
        {
            T* element = tail;
            // Starts at -1, the tail. With 3 elements, index -3 takes two steps back and reaches
            // the head.
            for (std::int64_t i = -1; i > _index; --i)
                element = Previous(element);
            return element;
        }
        return nullptr;
    }

    // Position from the head, or -1 when the element is not in this list.
    int IndexOf(const T* _element) const
    {
        int index = 0;
        for (T* element = head; element; element = Next(element), ++index)
            if (element == _element)
                return index;
        return -1;
    }

    // The first element whose name equals the text without regard to case, or null.
    T* FindByName(const char* _name) const
    {
        // Keeps a null pointer away from _stricmp.
        const char* wanted = _name ? _name : "";
        for (T* element = head; element; element = Next(element))
            if (_stricmp(element->GetName().c_str(), wanted) == 0)
                return element;
        return nullptr;
    }

    T* FindByKey(const char* _key) const { return FindByName(_key); }

private:
    static node_c<T>* Links(T* _element) { return static_cast<node_c<T>*>(_element); }
    static const node_c<T>* Links(const T* _element) { return static_cast<const node_c<T>*>(_element); }

    // Head and tail are both null exactly when the count is 0.
    T* head = nullptr;
    T* tail = nullptr;
    std::uint32_t count = 0;
};

template <class T> T* IntrusiveListAt(const node_list_c<T>& _list, std::int64_t _index)
{
    return _list.At(_index);
}

template <class T> T* FindByName(const node_list_c<T>& _list, const char* _name)
{
    return _list.FindByName(_name);
}

// A named list whose lookup must succeed.
template <class T> class named_list_c : public node_list_c<T>
{
public:
    T* GetItem(const char* _name) const
    {
        // The this-> picks the inherited member; a plain call would find the free function of the
        // same name.
        T* element = this->FindByName(_name);
        if (!element)
            throw list_error_c(_name, "Could not find item!");
        return element;
    }
};
