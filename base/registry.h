// Holders of one registry key each, with which the game keeps its window settings. Nothing here
// throws: a missing key or value reads as false and 0, and callers keep their defaults.
#pragma once

#include "platform/win/win_registry.h"
#include "platform/win/win_types.h"

// The open key (null when none) and the access it was opened with; shared by the reader and the
// writer as a virtual base, so a class that is both holds a single key.
class registry_key_c
{
public:
    registry_key_c() = default;
    registry_key_c(const registry_key_c&) = delete;
    registry_key_c& operator=(const registry_key_c&) = delete;
    virtual ~registry_key_c();

    void Close();
    bool IsOpen() const { return key != nullptr; }
    REGSAM GetAccess() const { return access; }

protected:
    HKEY key = nullptr;
    REGSAM access = 0;
};

class registry_reader_c : public virtual registry_key_c
{
public:
    // Opens an existing key for reading; when it does not exist the reader holds no key.
    registry_reader_c(HKEY _root, const char* _sub_key);

    // True only for a 4-byte REG_DWORD value; otherwise _value is 0.
    bool GetDword(const char* _name, DWORD& _value) const;
};

class registry_writer_c : public virtual registry_key_c
{
public:
    // Opens the key for writing, creating it when missing.
    registry_writer_c(HKEY _root, const char* _sub_key);

    // False when no key is held or the value could not be stored.
    bool SetDword(const char* _name, DWORD _value);
};
