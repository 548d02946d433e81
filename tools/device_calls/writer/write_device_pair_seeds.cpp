// Writes the device-pair fuzz target's seeds into the folder named on the command line
// (fuzz/corpus/device_pair), one file a seed, named as the seed.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/device_calls/device_pair_seeds.h"

int main(int _argc, char** _argv)
{
    if (_argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", _argv[0]);
        return 2;
    }
    const std::filesystem::path folder = _argv[1];
    std::filesystem::create_directories(folder);
    for (const device_pair_seed_c& seed : DevicePairSeeds())
    {
        std::ofstream file(folder / seed.name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
        if (!file)
        {
            std::fprintf(stderr, "%s: cannot be written\n", (folder / seed.name).c_str());
            return 1;
        }
    }
    return 0;
}
