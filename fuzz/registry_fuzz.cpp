// The registry store: the input written as the store file of a private configuration folder, then
// read back through the key and value calls, which load and check the whole file every time.
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/registry.h"
#include "fuzz/fuzz_support.h"
#include "platform/win/win_registry.h"

namespace
{
const std::string& StoreFile()
{
    static const std::string file = []
    {
        char folder[] = "/tmp/tovrane_fuzz_registry_XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        setenv("XDG_CONFIG_HOME", folder, 1);
        std::string path;
        if (!GetRegistryStorePath(path))
            std::abort();
        const std::string directory = path.substr(0, path.rfind('/'));
        if (std::system(("mkdir -p '" + directory + "'").c_str()) != 0)
            std::abort();
        return path;
    }();
    return file;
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
    {
        std::ofstream store(StoreFile(), std::ios::binary | std::ios::trunc);
        store.write(reinterpret_cast<const char*>(_data), static_cast<std::streamsize>(_size));
    }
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
