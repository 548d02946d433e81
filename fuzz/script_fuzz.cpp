// Parameter scripts with includes: the input's parts (see SplitFuzzInput) are the files "main.txt",
// "1.txt", "2.txt", ..., so "#include 1.txt" reaches the second part. Every record is read back
// through the token, parameter and vector accessors.
#include <string>

#include "base/script.h"
#include "fuzz/fuzz_support.h"

namespace
{
void ReadRecordValues(const script_record_c& _record)
{
    for (std::size_t i = 0; i < _record.GetTokens().size(); ++i)
    {
        const int index = static_cast<int>(i);
        _record.FindTokenFloat(index, 0.0f);
        _record.FindTokenVector(index, vector3_c{0.0f, 0.0f, 0.0f});
        ParseColorVector(_record.GetTokens()[i].c_str());
    }
    for (const string_c& name : _record.GetNames())
    {
        _record.FindParameterFloat(name.c_str(), 0.0f);
        _record.FindParameterVector(name.c_str(), vector3_c{0.0f, 0.0f, 0.0f});
        _record.FindEitherParameterInt(name.c_str(), "x", 0);
    }
    ReadCleanly([&] { _record.GetTokenInt(1); });
    ReadCleanly([&] { _record.GetParameterFloat("position"); });
    ReadCleanly(
        [&]
        {
            vector3_c out;
            _record.GetParameterVector(out, "color");
        });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    const std::vector<bytes_t> parts = SplitFuzzInput(_data, _size);
    memory_file_system_c& files = FuzzFiles();
    files.files.clear();
    files.Add("main.txt", parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i)
        files.Add(std::to_string(i) + ".txt", parts[i]);

    ReadCleanly(
        [&]
        {
            script_c script("main.txt");
            while (script.NextRecord())
            {
                ReadRecordValues(script.GetRecord());
                script.GetProgress();
            }
        });
    return 0;
}
