// A folder on disk for the files of one input, for the targets whose readers open their files on
// the disk. It is made empty when the input starts and removed with everything in it when the input
// ends, so that a run stopped between inputs (-max_total_time, -runs) leaves nothing behind. Its name
// holds the process id, so one process reuses one name; a run killed inside an input (a timeout, a
// crash) leaves that input's folder, and the next folder of the same kind removes the folders of the
// processes that are gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class fuzz_input_folder_c
{
public:
    // "<temporary folder>/tovrane_fuzz_<_kind>.<process id>"; with _enter it is the working directory
    // while the object lives (the fuzzer's own paths are relative to the directory it started in).
    fuzz_input_folder_c(const std::string& _kind, bool _enter) : path(PathFor(_kind))
    {
        static const bool swept = (RemoveFoldersOfEndedProcesses(_kind), true);
        (void)swept;
        std::error_code ignored;
        // A folder of an ended process that had this process's id.
        std::filesystem::remove_all(path, ignored);
        if (!std::filesystem::create_directory(path, ignored))
            std::abort();
        if (_enter)
        {
            before = std::filesystem::current_path();
            std::filesystem::current_path(path);
        }
    }
    ~fuzz_input_folder_c()
    {
        std::error_code ignored;
        if (!before.empty())
            std::filesystem::current_path(before, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    fuzz_input_folder_c(const fuzz_input_folder_c&) = delete;
    fuzz_input_folder_c& operator=(const fuzz_input_folder_c&) = delete;

    // The folder's path for this process, the same for every input.
    static std::filesystem::path PathFor(const std::string& _kind)
    {
        return std::filesystem::temp_directory_path() / (Prefix(_kind) + ProcessId());
    }

    // Writes _size bytes as the file _name of the folder, making the folders _name passes through;
    // returns its path.
    std::string Write(const std::string& _name, const void* _data, std::size_t _size) const
    {
        const std::filesystem::path file_path = path / _name;
        std::error_code ignored;
        std::filesystem::create_directories(file_path.parent_path(), ignored);
        const std::string file = file_path.string();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(_data), static_cast<std::streamsize>(_size));
        if (!out)
            std::abort();
        return file;
    }

private:
    static std::string Prefix(const std::string& _kind) { return "tovrane_fuzz_" + _kind + "."; }

    static std::string ProcessId()
    {
        std::error_code error;
        const std::string id = std::filesystem::read_symlink("/proc/self", error).filename().string();
        if (error || id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
            std::abort();
        return id;
    }

    static void RemoveFoldersOfEndedProcesses(const std::string& _kind)
    {
        const std::string prefix = Prefix(_kind);
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error))
        {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string id = name.substr(prefix.size());
            if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code ignored;
            if (!std::filesystem::exists("/proc/" + id, ignored) && !ignored)
                std::filesystem::remove_all(entry.path(), ignored);
        }
    }

    std::filesystem::path path;
    std::filesystem::path before;
};
