/*
 * Keeps a tree of keys with typed values in one binary file in the user's configuration folder and
 * serves it through registry-style calls. A call that opens, creates, queries or sets takes
 * registry_lock, turns its handle into a key path, and parses the whole file into a fresh store_c;
 * a change is then made in that copy and the whole file is replaced. Handles carry only a path and
 * access rights, so no parsed data outlives a call and changes made to the file by others are seen
 * by the next one. A handle comes from opening or creating a key and stays valid until it is
 * closed; HKEY_CURRENT_USER needs neither step.
 */
#include "platform/win/win_registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

#include "platform/win/thread_safety.h"
#include "platform/win/win_open.h"
#include "platform/win/win_string.h"

// What an open key amounts to: its full path from the root and the rights asked for at opening. It
// holds no pointer into a store, so it stays usable while the file is rewritten.
struct registry_handle_c
{
    std::string path;
    REGSAM access = 0;
};

registry_handle_c registry_current_user_root;

namespace
{
constexpr char store_magic[4] = {'T', 'V', 'R', 'G'};
constexpr std::uint32_t store_version = 1;
// Far beyond any settings file; bounds what reading a store may allocate.
constexpr std::size_t max_store_bytes = std::size_t{4} << 20;
constexpr std::size_t max_key_name_length = 255;
// RegSetValueExA and ParseStore apply the same limit, so a name that was accepted for writing is
// not refused on reading.
constexpr std::size_t max_value_name_length = 16383;
// Smallest stored key: path length and value count; smallest value: name length, type and size.
constexpr std::size_t min_key_bytes = 8;
constexpr std::size_t min_value_bytes = 12;

// Names are matched without regard to case, and overwriting a value keeps the spelling it was
// first stored with.
struct value_c
{
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The path runs from the root without a leading backslash. Parents need no entry of their own:
// storing only "A\B" also makes "A" exist, see KeyExists.
struct key_c
{
    std::string path;
    std::vector<value_c> values;
};

struct store_c
{
    std::vector<key_c> keys;
};

// The kinds differ in what may follow: missing and damaged both read as an empty store that a save
// may replace, while unreadable stops the call before any change.
enum class load_e
{
    sound,
    missing,
    damaged,
    unreadable
};

// One lock for the handle table, the last problem and every read-modify-write of the store file.
constinit mutex_c registry_lock;

// Open handles; a handle not in here is refused, so a double close or a stale handle is an
// error code instead of a use of freed memory. Never destroyed, so late closes at exit are safe.
std::unordered_set<registry_handle_c*>& Handles() REQUIRES(registry_lock)
{
    static auto* handles = new std::unordered_set<registry_handle_c*>;
    return *handles;
}

// Why the last load found the store damaged, or empty. LoadStore sets it on each load that has a
// location, and a successful save clears it.
std::string& LastProblem() REQUIRES(registry_lock)
{
    static auto* problem = new std::string;
    return *problem;
}

// Used for the duplicate checks in ParseStore; the stored names keep their own case.
std::string Lower(const std::string& _text)
{
    std::string lower(_text);
    for (char& c : lower)
        c = static_cast<char>(AsciiToLower(static_cast<unsigned char>(c)));
    return lower;
}

// An empty name passes, since it denotes the key's default value. A NUL is refused because names
// are compared as C strings, where anything behind it would be ignored.
bool ValidName(const std::string& _name, std::size_t _max_length)
{
    return _name.size() <= _max_length && _name.find('\0') == std::string::npos;
}

// Components separated by '\', none empty or too long; the empty path is the root itself.
bool ValidKeyPath(const std::string& _path)
{
    if (_path.empty())
        return true;
    if (_path.find('\0') != std::string::npos)
        return false;
    std::size_t begin = 0;
    for (;;)
    {
        std::size_t end = _path.find('\\', begin);
        // For "A\B" the lengths are 1 and 1. For "A\" the second round starts at the end of the
        // string, finds no separator and gets length 0, so a trailing backslash is refused, as are
        // a leading and a doubled one.
        std::size_t length = (end == std::string::npos ? _path.size() : end) - begin;
        if (length == 0 || length > max_key_name_length)
            return false;
        if (end == std::string::npos)
            return true;
        begin = end + 1;
    }
}

// Base "A" with sub key "B\C" gives "A\B\C". A null or empty sub key means the base key itself,
// and under the root no separator is put in front.
LONG JoinPath(const std::string& _base, const char* _sub_key, std::string& _path)
{
    if (_sub_key == nullptr || _sub_key[0] == '\0')
    {
        _path = _base;
        return ERROR_SUCCESS;
    }
    _path = _base.empty() ? std::string(_sub_key) : _base + "\\" + _sub_key;
    return ValidKeyPath(_path) ? ERROR_SUCCESS : ERROR_BAD_PATHNAME;
}

// Turns a handle into its path and rights; the root is the empty path with full access and has no
// entry in the table.
bool Resolve(HKEY _key, std::string& _path, REGSAM& _access) REQUIRES(registry_lock)
{
    if (_key == HKEY_CURRENT_USER)
    {
        _path.clear();
        _access = KEY_ALL_ACCESS;
        return true;
    }
    // The table is asked before _key is dereferenced, because a closed handle points to freed
    // memory.
    if (_key == nullptr || Handles().count(_key) == 0)
        return false;
    _path = _key->path;
    _access = _key->access;
    return true;
}

HKEY NewHandle(const std::string& _path, REGSAM _access) REQUIRES(registry_lock)
{
    auto handle = std::make_unique<registry_handle_c>();
    handle->path = _path;
    handle->access = _access;
    // The unique_ptr still owns the handle here, so it is freed if the insertion throws; release
    // comes only once the table holds it.
    Handles().insert(handle.get());
    return handle.release();
}

// A key exists if it is stored itself or if a stored key lies below it. The root exists even in an
// empty store.
bool KeyExists(const store_c& _store, const std::string& _path)
{
    if (_path.empty())
        return true;
    for (const key_c& key : _store.keys)
    {
        if (key.path.size() == _path.size() && _stricmp(key.path.c_str(), _path.c_str()) == 0)
            return true;
        // The character after the prefix must be a separator: for "A\B", the stored "A\B\C" has
        // '\' at index 3 and counts, while "A\Bc" has 'c' there and does not. The size test keeps
        // that index inside the string.
        if (key.path.size() > _path.size() && key.path[_path.size()] == '\\' &&
            _strnicmp(key.path.c_str(), _path.c_str(), _path.size()) == 0)
            return true;
    }
    return false;
}

// Finds only keys with an entry of their own, so a key that exists merely as a parent gives null.
// The pointer goes stale once _store.keys grows.
key_c* FindKey(store_c& _store, const std::string& _path)
{
    for (key_c& key : _store.keys)
        if (_stricmp(key.path.c_str(), _path.c_str()) == 0)
            return &key;
    return nullptr;
}

value_c* FindValue(key_c& _key, const std::string& _name)
{
    for (value_c& value : _key.values)
        if (_stricmp(value.name.c_str(), _name.c_str()) == 0)
            return &value;
    return nullptr;
}

// ---- Store location -------------------------------------------------------------------------

bool ConfigHome(std::string& _home)
{
    // Sources are tried in order: XDG_CONFIG_HOME, then HOME, then the user database. A relative
    // path is passed over, as it would make the store depend on the working directory.
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    if (config_home != nullptr && config_home[0] == '/')
    {
        _home = config_home;
        return true;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
    {
        _home = std::string(home) + "/.config";
        return true;
    }
    // sysconf returns -1 when it knows no limit; a fixed size is used then.
    long buffer_size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(buffer_size > 0 ? static_cast<std::size_t>(buffer_size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and only found tells the difference.
    // pw_dir points into buffer, so it is copied before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
    {
        _home = std::string(found->pw_dir) + "/.config";
        return true;
    }
    return false;
}

// Only composes the names and creates nothing. Without a home folder it fails, which LoadStore
// takes as an empty store and SaveStore as an error.
bool StoreLocation(std::string& _folder, std::string& _file)
{
    std::string home;
    if (!ConfigHome(home))
        return false;
    _folder = home + "/tovrane3d";
    _file = _folder + "/registry";
    return true;
}

bool MakeFolders(const std::string& _path)
{
    // Starting at 1 skips the leading slash. "/a/b" gives "/a" and then, with no slash left, the
    // whole "/a/b", after which the loop ends. Folders that already exist keep their permissions.
    for (std::size_t slash = _path.find('/', 1);; slash = _path.find('/', slash + 1))
    {
        std::string prefix = _path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also reported when a plain file has the name, so the final path is checked to be a
    // folder.
    struct stat info
    {
    };
    return stat(_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ---- Reading ------------------------------------------------------------------------------------

class store_reader_c
{
public:
    // Keeps a reference, so the bytes must outlive the reader. position never passes the end,
    // which keeps the subtraction in Remaining from wrapping.
    explicit store_reader_c(const std::vector<BYTE>& _bytes) : bytes(_bytes) {}

    std::size_t Remaining() const { return bytes.size() - position; }

    bool U32(std::uint32_t& _value)
    {
        if (Remaining() < 4)
            return false;
        const BYTE* p = bytes.data() + position;
        // Lowest byte first, whatever the machine's own order: 01 02 00 00 gives 1 + 2 * 256 =
        // 513. Widening to 32 unsigned bits first keeps the shift by 24 out of the sign bit.
        _value = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                 std::uint32_t{p[3]} << 24;
        position += 4;
        return true;
    }

    // A length-prefixed run of bytes; the length is checked against what is left first.
    template <typename container_t> bool Block(container_t& _out)
    {
        std::uint32_t length = 0;
        if (!U32(length) || length > Remaining())
            return false;
        _out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(position),
                    bytes.begin() + static_cast<std::ptrdiff_t>(position + length));
        position += length;
        return true;
    }

private:
    const std::vector<BYTE>& bytes;
    std::size_t position = 0;
};

// Accepts the bytes only if every length, count and name holds and nothing is left over. On
// failure _store may already hold some keys; ReadStore clears them.
bool ParseStore(const std::vector<BYTE>& _bytes, store_c& _store, std::string& _problem)
{
    store_reader_c reader(_bytes);
    std::uint32_t version = 0;
    if (_bytes.size() < sizeof(store_magic) ||
        std::memcmp(_bytes.data(), store_magic, sizeof(store_magic)) != 0)
    {
        _problem = "does not begin with \"TVRG\"";
        return false;
    }
    std::uint32_t magic = 0;
    // Only moves the reader past the four bytes compared above; the size test has made sure they
    // are there.
    reader.U32(magic);
    if (!reader.U32(version) || version != store_version)
    {
        _problem = "unknown store version";
        return false;
    }
    std::uint32_t key_count = 0;
    // A count is held against the room left before the loop relies on it: with 20 bytes left, at
    // most 20 / 8 = 2 keys can follow.
    if (!reader.U32(key_count) || key_count > reader.Remaining() / min_key_bytes)
    {
        _problem = "key count runs past the end of the file";
        return false;
    }
    std::set<std::string> key_paths;
    for (std::uint32_t k = 0; k < key_count; ++k)
    {
        key_c key;
        if (!reader.Block(key.path))
        {
            _problem = "key path runs past the end of the file";
            return false;
        }
        if (!ValidKeyPath(key.path))
        {
            _problem = "malformed key path";
            return false;
        }
        // "Audio" and "AUDIO" are the same key. FindKey returns the first match, so a second entry
        // could never be reached.
        if (!key_paths.insert(Lower(key.path)).second)
        {
            _problem = "key stored twice";
            return false;
        }
        std::uint32_t value_count = 0;
        if (!reader.U32(value_count) || value_count > reader.Remaining() / min_value_bytes)
        {
            _problem = "value count runs past the end of the file";
            return false;
        }
        std::set<std::string> value_names;
        for (std::uint32_t v = 0; v < value_count; ++v)
        {
            value_c value;
            if (!reader.Block(value.name) || !reader.U32(value.type) || !reader.Block(value.data))
            {
                _problem = "value runs past the end of the file";
                return false;
            }
            if (!ValidName(value.name, max_value_name_length))
            {
                _problem = "malformed value name";
                return false;
            }
            if (!value_names.insert(Lower(value.name)).second)
            {
                _problem = "value stored twice";
                return false;
            }
            key.values.push_back(std::move(value));
        }
        _store.keys.push_back(std::move(key));
    }
    // Leftover bytes mean that the counts and the content disagree, so the whole store is
    // rejected.
    if (reader.Remaining() != 0)
    {
        _problem = "bytes left after the last key";
        return false;
    }
    return true;
}

load_e ReadStore(const std::string& _file, store_c& _store, std::string& _problem)
{
    // A FIFO in its place would keep this open waiting for a writer, and the game with it.
    int fd = OpenWithoutWaiting(_file.c_str(), O_RDONLY);
    if (fd < 0)
    {
        // ENOTDIR means that a parent in the path is no folder, so there is no store to lose.
        if (errno == ENOENT || errno == ENOTDIR)
            return load_e::missing;
        _problem = errno == EISDIR  ? "a folder stands in its place"
                   : errno == ENXIO ? "not a regular file"
                                    : std::strerror(errno);
        return load_e::unreadable;
    }
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0)
    {
        // The message is made before close, which may change errno.
        _problem = std::strerror(errno);
        close(fd);
        return load_e::unreadable;
    }
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(info.st_size) > max_store_bytes)
    {
        close(fd);
        _problem = "larger than any store this program writes";
        return load_e::damaged;
    }
    std::vector<BYTE> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size())
    {
        ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            _problem = std::strerror(errno);
            close(fd);
            return load_e::unreadable;
        }
        // The file became shorter after fstat; the buffer is cut to what arrived and ParseStore
        // judges the rest.
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    bytes.resize(filled);
    if (!ParseStore(bytes, _store, _problem))
    {
        // Drops the keys read before the fault, so that a damaged store is empty rather than half
        // filled.
        _store.keys.clear();
        return load_e::damaged;
    }
    return load_e::sound;
}

// Loads the current store; a missing or damaged one gives an empty store. False only when the
// file exists but cannot be read, so that a change never replaces a store it could not see.
bool LoadStore(store_c& _store) REQUIRES(registry_lock)
{
    _store.keys.clear();
    std::string folder, file;
    if (!StoreLocation(folder, file))
        return true;
    std::string problem;
    load_e result = ReadStore(file, _store, problem);
    // Only damage is recorded here; an unreadable store leaves the text empty and is reported
    // through the return value.
    LastProblem() = result == load_e::damaged ? problem : std::string();
    if (result == load_e::damaged)
        std::fprintf(stderr, "registry store \"%s\" is damaged (%s); it reads as empty\n", file.c_str(),
                     problem.c_str());
    // Every call reads the store again: a store that cannot be read is told once, not at every
    // setting the program asks for.
    static auto* unreadable_told = new std::string;
    // Holds the path already complained about. Any other outcome clears it, so a store that fails
    // again later is reported again.
    if (result != load_e::unreadable)
        unreadable_told->clear();
    else if (*unreadable_told != file)
    {
        *unreadable_told = file;
        std::fprintf(stderr, "registry store \"%s\" cannot be read (%s); no setting is kept\n", file.c_str(),
                     problem.c_str());
    }
    return result != load_e::unreadable;
}

// ---- Writing ------------------------------------------------------------------------------------

void PutU32(std::vector<BYTE>& _out, std::uint32_t _value)
{
    // The counterpart of store_reader_c::U32: 513 is written as 01 02 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        _out.push_back(static_cast<BYTE>(_value >> shift));
}

template <typename container_t> void PutBlock(std::vector<BYTE>& _out, const container_t& _bytes)
{
    PutU32(_out, static_cast<std::uint32_t>(_bytes.size()));
    _out.insert(_out.end(), _bytes.begin(), _bytes.end());
}

// The order must match ParseStore: magic, version, key count, then per key its path, value count
// and values. An empty store takes 4 + 4 + 4 = 12 bytes; a key "A" without values adds 4 + 1 + 4 =
// 9.
std::vector<BYTE> SerializeStore(const store_c& _store)
{
    std::vector<BYTE> out(store_magic, store_magic + sizeof(store_magic));
    PutU32(out, store_version);
    PutU32(out, static_cast<std::uint32_t>(_store.keys.size()));
    for (const key_c& key : _store.keys)
    {
        PutBlock(out, key.path);
        PutU32(out, static_cast<std::uint32_t>(key.values.size()));
        for (const value_c& value : key.values)
        {
            PutBlock(out, value.name);
            PutU32(out, value.type);
            PutBlock(out, value.data);
        }
    }
    return out;
}

bool WriteAll(int _fd, const std::vector<BYTE>& _bytes)
{
    std::size_t written = 0;
    while (written < _bytes.size())
    {
        ssize_t put = write(_fd, _bytes.data() + written, _bytes.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as failure too, otherwise the loop could spin without
        // progress.
        if (put <= 0)
            return false;
        written += static_cast<std::size_t>(put);
    }
    return true;
}

// Replaces the store whole: a temporary file in the same folder, flushed, then renamed over it.
LONG SaveStore(const store_c& _store) REQUIRES(registry_lock)
{
    std::string folder, file;
    if (!StoreLocation(folder, file))
        return ERROR_CANTWRITE;
    std::vector<BYTE> bytes = SerializeStore(_store);
    // Never write what a later read would refuse.
    if (bytes.size() > max_store_bytes)
        return ERROR_CANTWRITE;
    if (!MakeFolders(folder))
        return ERROR_CANTWRITE;
    std::string temp = file + ".XXXXXX";
    // mkstemp replaces the X's in temp itself, so rename and unlink below use the name really
    // created.
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return ERROR_CANTWRITE;
    // The data is flushed before the rename; otherwise a crash could leave the store's name on
    // incomplete contents.
    bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even after a failed
    // write.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), file.c_str()) == 0;
    if (!ok)
    {
        unlink(temp.c_str());
        return ERROR_CANTWRITE;
    }
    // Flushing the folder makes the rename itself durable. Failure is ignored, because the new
    // store is already in place.
    int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0)
    {
        fsync(folder_fd);
        close(folder_fd);
    }
    LastProblem().clear();
    return ERROR_SUCCESS;
}

// For the value calls, under the lock: the key path of a handle that grants _needed, and the
// store as it stands.
LONG LoadForHandle(HKEY _key, REGSAM _needed, std::string& _path, store_c& _store) REQUIRES(registry_lock)
{
    // The handle and its rights are checked before the file is read, so a refused call never
    // touches the store.
    REGSAM access = 0;
    if (!Resolve(_key, _path, access))
        return ERROR_INVALID_HANDLE;
    if ((access & _needed) == 0)
        return ERROR_ACCESS_DENIED;
    if (!LoadStore(_store))
        return ERROR_CANTREAD;
    return ERROR_SUCCESS;
}
} // namespace

// ---- The calls ------------------------------------------------------------------------------

LONG RegOpenKeyExA(HKEY _key, const char* _sub_key, DWORD _options, REGSAM _sam_desired, HKEY* _result)
{
    if (_result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *_result = nullptr;
    // Running out of memory in strings or vectors becomes an error code; no exception from this
    // block reaches the caller.
    try
    {
        scoped_lock_c<mutex_c> guard(registry_lock);
        std::string base, path;
        REGSAM base_access = 0;
        if (!Resolve(_key, base, base_access))
            return ERROR_INVALID_HANDLE;
        if (LONG error = JoinPath(base, _sub_key, path); error != ERROR_SUCCESS)
            return error;
        store_c store;
        if (!LoadStore(store))
            return ERROR_CANTREAD;
        // Opening never creates a key, but a mere parent of a stored key can be opened.
        if (!KeyExists(store, path))
            return ERROR_FILE_NOT_FOUND;
        *_result = NewHandle(path, _sam_desired);
        return ERROR_SUCCESS;
    }
    catch (...)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

LONG RegCreateKeyExA(HKEY _key, const char* _sub_key, DWORD _reserved, char* _class, DWORD _options,
                     REGSAM _sam_desired, const SECURITY_ATTRIBUTES* _security, HKEY* _result,
                     DWORD* _disposition)
{
    if (_result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *_result = nullptr;
    // Unlike in RegOpenKeyExA, a null sub key is refused; an empty one still means the key itself.
    if (_sub_key == nullptr || _reserved != 0 || _options != REG_OPTION_NON_VOLATILE)
        return ERROR_INVALID_PARAMETER;
    try
    {
        scoped_lock_c<mutex_c> guard(registry_lock);
        std::string base, path;
        REGSAM base_access = 0;
        if (!Resolve(_key, base, base_access))
            return ERROR_INVALID_HANDLE;
        // The right is needed for any named sub key, even one that turns out to exist already.
        if (_sub_key[0] != '\0' && (base_access & KEY_CREATE_SUB_KEY) == 0)
            return ERROR_ACCESS_DENIED;
        if (LONG error = JoinPath(base, _sub_key, path); error != ERROR_SUCCESS)
            return error;
        store_c store;
        if (!LoadStore(store))
            return ERROR_CANTREAD;
        DWORD disposition = REG_OPENED_EXISTING_KEY;
        if (!KeyExists(store, path))
        {
            // One entry with the full path is enough, as KeyExists derives the parents from it.
            store.keys.push_back(key_c{path, {}});
            if (LONG error = SaveStore(store); error != ERROR_SUCCESS)
                return error;
            // Reached only after the save succeeded, so a failed creation hands out no handle.
            disposition = REG_CREATED_NEW_KEY;
        }
        *_result = NewHandle(path, _sam_desired);
        if (_disposition != nullptr)
            *_disposition = disposition;
        return ERROR_SUCCESS;
    }
    catch (...)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// With _data null it reports only type and size, so a caller can ask for the size first and then
// pass a buffer that fits.
LONG RegQueryValueExA(HKEY _key, const char* _value_name, DWORD* _reserved, DWORD* _type, BYTE* _data,
                      DWORD* _data_size)
{
    if (_reserved != nullptr || (_data != nullptr && _data_size == nullptr))
        return ERROR_INVALID_PARAMETER;
    try
    {
        scoped_lock_c<mutex_c> guard(registry_lock);
        std::string path;
        store_c store;
        if (LONG error = LoadForHandle(_key, KEY_QUERY_VALUE, path, store); error != ERROR_SUCCESS)
            return error;
        key_c* key = FindKey(store, path);
        value_c* value =
            key != nullptr ? FindValue(*key, _value_name != nullptr ? _value_name : "") : nullptr;
        // A missing value and a key without an entry of its own give the same error.
        if (value == nullptr)
            return ERROR_FILE_NOT_FOUND;
        DWORD size = static_cast<DWORD>(value->data.size());
        if (_type != nullptr)
            *_type = value->type;
        if (_data != nullptr)
        {
            // For a 10-byte value and a 4-byte buffer, *_data_size becomes 10 and nothing is
            // copied; _type has been filled in already.
            if (*_data_size < size)
            {
                *_data_size = size;
                return ERROR_MORE_DATA;
            }
            // An empty vector may return a null data pointer, which memcpy must not be given even
            // for zero bytes.
            if (size != 0)
                std::memcpy(_data, value->data.data(), size);
        }
        if (_data_size != nullptr)
            *_data_size = size;
        return ERROR_SUCCESS;
    }
    catch (...)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

LONG RegSetValueExA(HKEY _key, const char* _value_name, DWORD _reserved, DWORD _type, const BYTE* _data,
                    DWORD _data_size)
{
    // Null data is allowed only with size 0, which stores an empty value. The size limit covers
    // one value; SaveStore checks the whole store.
    if (_reserved != 0 || (_data == nullptr && _data_size != 0) || _data_size > max_store_bytes)
        return ERROR_INVALID_PARAMETER;
    std::string name = _value_name != nullptr ? _value_name : "";
    if (name.size() > max_value_name_length)
        return ERROR_INVALID_PARAMETER;
    try
    {
        scoped_lock_c<mutex_c> guard(registry_lock);
        std::string path;
        store_c store;
        if (LONG error = LoadForHandle(_key, KEY_SET_VALUE, path, store); error != ERROR_SUCCESS)
            return error;
        // An open handle proves the key was there; if the store lost it (removed or damaged
        // underneath us), writing brings it back rather than failing every later save.
        key_c* key = FindKey(store, path);
        if (key == nullptr)
        {
            store.keys.push_back(key_c{path, {}});
            // Taken after push_back, since growing the vector may move its elements.
            key = &store.keys.back();
        }
        value_c* value = FindValue(*key, name);
        if (value == nullptr)
        {
            // REG_NONE is only a placeholder; type and data are set below for new and existing
            // values alike.
            key->values.push_back(value_c{name, REG_NONE, {}});
            value = &key->values.back();
        }
        value->type = _type;
        value->data.assign(_data, _data + _data_size);
        // The change lives only in the local store until this succeeds; if writing or renaming
        // fails, the old file stays.
        return SaveStore(store);
    }
    catch (...)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// Closing the root does nothing and succeeds, however often it is done.
LONG RegCloseKey(HKEY _key)
{
    if (_key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    scoped_lock_c<mutex_c> guard(registry_lock);
    // The lookup compares only the pointer's value, so a handle closed before is recognised
    // without reading its memory.
    auto found = Handles().find(_key);
    if (found == Handles().end())
        return ERROR_INVALID_HANDLE;
    Handles().erase(found);
    delete _key;
    return ERROR_SUCCESS;
}

// Takes no lock because it touches no shared state. The path is worked out from the environment on
// each call, and success does not mean that a file exists there.
bool GetRegistryStorePath(std::string& _path)
{
    try
    {
        std::string folder;
        return StoreLocation(folder, _path);
    }
    catch (...)
    {
        return false;
    }
}

// Returns a copy made under the lock, as another thread's load may change the text right
// afterwards.
std::string GetRegistryStoreProblem()
{
    scoped_lock_c<mutex_c> guard(registry_lock);
    return LastProblem();
}
