/*
 * Opens a registry key for reading, or creates one for writing, and moves 32-bit values through it
 * as four little-endian bytes. A failed open leaves the key null, which the value calls test
 * first.
 */
#include "base/registry.h"

#include "base/byte_reader.h"

registry_key_c::~registry_key_c()
{
    Close();
}

void registry_key_c::Close()
{
    // Nulling the handle afterwards makes a second Close, such as the destructor's, harmless.
    if (key != nullptr)
        RegCloseKey(key);
    key = nullptr;
    access = 0;
}

registry_reader_c::registry_reader_c(HKEY _root, const char* _sub_key)
{
    // The key is a shared virtual base, so in a class that is both reader and writer the
    // constructor run second closes the first one's key.
    Close();
    HKEY opened = nullptr;
    if (RegOpenKeyExA(_root, _sub_key, 0, KEY_READ, &opened) == ERROR_SUCCESS)
    {
        key = opened;
        access = KEY_READ;
    }
}

bool registry_reader_c::GetDword(const char* _name, DWORD& _value) const
{
    _value = 0;
    if (key == nullptr)
        return false;
    BYTE data[4] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(data);
    // A longer value makes the query fail; a shorter one fails the size test.
    if (RegQueryValueExA(key, _name, nullptr, &type, data, &size) != ERROR_SUCCESS || type != REG_DWORD ||
        size != sizeof(data))
        return false;
    // A REG_DWORD is stored little-endian.
    _value = LoadU32Le(data);
    return true;
}

registry_writer_c::registry_writer_c(HKEY _root, const char* _sub_key)
{
    Close();
    HKEY created = nullptr;
    if (RegCreateKeyExA(_root, _sub_key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &created,
                        nullptr) == ERROR_SUCCESS)
    {
        key = created;
        access = KEY_WRITE;
    }
}

bool registry_writer_c::SetDword(const char* _name, DWORD _value)
{
    if (key == nullptr)
        return false;
    BYTE data[4];
    StoreU32Le(data, _value);
    return RegSetValueExA(key, _name, 0, REG_DWORD, data, sizeof(data)) == ERROR_SUCCESS;
}
