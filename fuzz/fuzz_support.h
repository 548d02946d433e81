// Shared by the fuzz targets: the input served from memory as a file, the renderer the readers
// build their meshes and textures on, and the one rule of every target, that a reader of outside
// data ends either with its result or with an error it reports.
//
// Each target defines LLVMFuzzerTestOneInput. Built for libFuzzer it is driven by the fuzzer;
// built for the tests it is driven by corpus_runner.cpp over the target's seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/tests/file_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size);

// The in-memory file system every target reads from; it is made current on first use and stays
// current for the whole run.
memory_file_system_c& FuzzFiles();

// Replaces every file of the last input with the input alone, stored as _name.
void SetFuzzFile(const char* _name, const std::uint8_t* _data, std::size_t _size);

// The input stored as _name and opened from the start.
std::unique_ptr<ifs_file_c> OpenFuzzFile(const char* _name, const std::uint8_t* _data, std::size_t _size);

// The input cut into parts at every separator line "%%" (the separator and its line ends are
// dropped): the parts of a multi-file input such as a script and the scripts it includes.
std::vector<bytes_t> SplitFuzzInput(const std::uint8_t* _data, std::size_t _size);

// Runs the reader. The errors readers report for malformed input (file, command, list and
// device errors, invalid arguments) end the input cleanly; running out of memory does not, since
// no input of a few kilobytes may ask for that much, and neither does anything else thrown.
template <class READ> void ReadCleanly(READ _read)
{
    try
    {
        _read();
    }
    catch (const std::bad_alloc&)
    {
        throw;
    }
    catch (const std::exception&)
    {
    }
}
