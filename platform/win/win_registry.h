// The registry calls the game keeps its window settings with, in their Windows shapes, backed here
// by one small file per user.
//
// Location: $XDG_CONFIG_HOME/tovrane3d/registry, or ~/.config/tovrane3d/registry when
// XDG_CONFIG_HOME is unset, empty or not an absolute path. The file holds the keys under
// HKEY_CURRENT_USER; it is read afresh by every call and replaced whole by every change (written to
// a temporary file in the same folder, then renamed over the old one), so a crash never leaves half
// a store behind.
//
// Format, all integers unsigned 32-bit little-endian:
//   "TVRG"  magic, 4 bytes
//   version (1)
//   key count
//   per key:   path length, path bytes (no terminator; components joined by '\', relative to
//              HKEY_CURRENT_USER; the empty path is HKEY_CURRENT_USER itself)
//              value count
//              per value:  name length, name bytes, type (REG_*), data size, data bytes
// A key exists when it is stored or when a stored key lies below it. Key and value names compare
// without regard to ASCII case and keep the case they were created with. A file that does not
// follow this layout exactly (bad magic or version, any length or count running past the end,
// bytes left over, empty path components, names with NUL, names too long, the same key or value
// twice) is damaged: it reads as an empty store, a line saying why goes to stderr, and the next
// change replaces it.
#pragma once

#include <string>

#include "platform/win/win_types.h"

struct registry_handle_c;
struct SECURITY_ATTRIBUTES;

using HKEY = registry_handle_c*;
using REGSAM = DWORD;

// The predefined root is the address of an object no caller touches, so it is a constant.
extern registry_handle_c registry_current_user_root;
constexpr HKEY HKEY_CURRENT_USER = &registry_current_user_root;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below _key (HKEY_CURRENT_USER or an open key); a null or empty _sub_key
// opens _key itself. ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegOpenKeyExA(HKEY _key, const char* _sub_key, DWORD _options, REGSAM _sam_desired, HKEY* _result);

// Opens the key below _key, creating it (and storing it) when missing. Only non-volatile keys exist
// here. _disposition, when given, tells whether the key was created or already there.
LONG RegCreateKeyExA(HKEY _key, const char* _sub_key, DWORD _reserved, char* _class, DWORD _options,
                     REGSAM _sam_desired, const SECURITY_ATTRIBUTES* _security, HKEY* _result,
                     DWORD* _disposition);

// Reads a value's type and bytes. With _data null only the type and size are given; when _data is
// too small, *_data_size becomes the size needed and ERROR_MORE_DATA is returned.
// The key needs KEY_QUERY_VALUE access.
LONG RegQueryValueExA(HKEY _key, const char* _value_name, DWORD* _reserved, DWORD* _type, BYTE* _data,
                      DWORD* _data_size);

// Stores a value with its type and bytes as given. The key needs KEY_SET_VALUE access.
LONG RegSetValueExA(HKEY _key, const char* _value_name, DWORD _reserved, DWORD _type, const BYTE* _data,
                    DWORD _data_size);

LONG RegCloseKey(HKEY _key);

// Where the store lives for the current environment; false when no home folder can be found.
bool GetRegistryStorePath(std::string& _path);

// Why the store last read as damaged, or "" when the last read found it sound (or missing).
std::string GetRegistryStoreProblem();
