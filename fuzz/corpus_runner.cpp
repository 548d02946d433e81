// The fuzz target as a plain program for the tests: every file named on the command line, and
// every file below every folder named, is fed to the target once. Any fault ends the run through
// the sanitizers; a clean run prints how many inputs it read.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace
{
void RunFile(const std::filesystem::path& _path)
{
    std::ifstream stream(_path, std::ios::binary);
    if (!stream)
    {
        std::fprintf(stderr, "%s: cannot be read\n", _path.c_str());
        std::exit(1);
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                    std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}
} // namespace

int main(int _argc, char** _argv)
{
    std::size_t count = 0;
    for (int i = 1; i < _argc; ++i)
    {
        const std::filesystem::path path(_argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        }
        else
            files.push_back(path);
        for (const auto& file : files)
        {
            RunFile(file);
            ++count;
        }
    }
    if (count == 0)
    {
        std::fprintf(stderr, "no inputs\n");
        return 1;
    }
    std::printf("%zu inputs read cleanly\n", count);
    return 0;
}
