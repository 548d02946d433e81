// A shared handle kept as a ring of its copies: every copy links to its neighbours, and the
// last member to leave the ring deletes the object. Geometry definitions and their copies share
// primitive sets this way without a separate count block.
#pragma once

template <class T> class shared_ref_c
{
public:
    shared_ref_c() : object(nullptr), next(this), previous(this) {}
    explicit shared_ref_c(T* _object) : object(_object), next(this), previous(this) {}
    shared_ref_c(const shared_ref_c& _other) : object(nullptr), next(this), previous(this) { Join(_other); }
    ~shared_ref_c() { Release(); }

    shared_ref_c& operator=(const shared_ref_c& _other)
    {
        if (this != &_other && !(object == _other.object && object))
        {
            Release();
            Join(_other);
        }
        return *this;
    }

    // Leaves the ring; the object goes with the last member.
    void Release()
    {
        if (next == this)
            delete object;
        else
        {
            previous->next = next;
            next->previous = previous;
        }
        object = nullptr;
        next = previous = this;
    }

    T* Get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    bool IsShared() const { return next != this; }

private:
    void Join(const shared_ref_c& _other)
    {
        shared_ref_c* source = const_cast<shared_ref_c*>(&_other);
        object = source->object;
        next = source->next;
        previous = source;
        source->next->previous = this;
        source->next = this;
    }

    T* object;
    shared_ref_c* next;
    shared_ref_c* previous;
};
