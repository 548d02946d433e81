// The registry store: the input written as the store file of a configuration folder of the input's
// own, then read back through the key and value calls, which load and check the whole file every
// time.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/registry.h"
#include "fuzz/fuzz_input_folder.h"
#include "fuzz/fuzz_support.h"
#include "platform/win/win_registry.h"

namespace
{
const char kind[] = "registry";

// The configuration folder is the input folder, whose path is the same for every input; the store
// file's name within it.
const std::string& StoreName()
{
    static const std::string name = []
    {
        const std::filesystem::path folder = fuzz_input_folder_c::PathFor(kind);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        std::string path;
        if (!GetRegistryStorePath(path))
            std::abort();
        return std::filesystem::path(path).lexically_relative(folder).string();
    }();
    return name;
}

void QueryValues(HKEY _key)
{
    for (const char* name : {"", "Width", "Height", "Windowed", "Name"})
    {
        DWORD type = 0;
        DWORD size = 0;
        RegQueryValueExA(_key, name, nullptr, &type, nullptr, &size);
        BYTE data[64];
        size = sizeof(data);
        RegQueryValueExA(_key, name, nullptr, &type, data, &size);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    const fuzz_input_folder_c folder(kind, false);
    folder.Write(StoreName(), _data, _size);
    for (const char* sub_key : {"", "Software\\Brevanto\\Tovrane3D", "Software\\Brevanto\\Tovrane3D\\Video"})
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, sub_key, 0, KEY_READ, &key) == ERROR_SUCCESS)
        {
            QueryValues(key);
            RegCloseKey(key);
        }
    }
    registry_reader_c reader(HKEY_CURRENT_USER, "Software\\Brevanto\\Tovrane3D");
    DWORD value = 0;
    reader.GetDword("Width", value);
    return 0;
}
