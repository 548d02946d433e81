// The device-pair fuzz target's seed corpus is what the seed writer writes: each seed is a list of
// calls in device_pair_seeds.cpp, not bytes made by hand. After a change of the seeds or of the
// encoding, "tovrane_device_pair_seeds fuzz/corpus/device_pair" writes the corpus again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "tools/device_calls/device_pair_seeds.h"

namespace
{
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& _path)
{
    std::ifstream stream(_path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}
} // namespace

TEST(device_pair_seeds_test, TheCorpusIsWhatTheWriterWrites)
{
    const std::filesystem::path corpus = DEVICE_PAIR_CORPUS;
    std::set<std::string> written;
    for (const device_pair_seed_c& seed : DevicePairSeeds())
    {
        SCOPED_TRACE(seed.name);
        written.insert(seed.name);
        const std::filesystem::path path = corpus / seed.name;
        ASSERT_TRUE(std::filesystem::exists(path)) << "write the corpus again with tovrane_device_pair_seeds";
        EXPECT_EQ(ReadFile(path), seed.bytes) << "write the corpus again with tovrane_device_pair_seeds";
    }
    // Besides the seeds, the corpus keeps the inputs the fuzzer found (libFuzzer names them crash-...).
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(written.contains(name) || name.starts_with("crash-"))
            << entry.path() << " is neither a seed the writer writes nor a fuzzer's find";
    }
}

// Reading a value back gives what was written, for every kind of argument.
TEST(device_pair_seeds_test, ValuesReadBackAsWritten)
{
    device_call_writer_c out;
    const std::uint32_t counts[] = {0, 1, 0xFD, 0xFE, 0xFFFF, 0x10000, 0xFFFFFFFFu};
    for (std::uint32_t count : counts)
        out.Count(count);
    out.Choice(formats_table, D3DFMT_L8);
    out.Choice(formats_table, D3DFORMAT(12345));
    out.Float(0.5f);
    out.Float(3.25f);
    out.Word(0x12345678u);
    device_call_reader_c in(out.Bytes().data(), out.Bytes().size());
    for (std::uint32_t count : counts)
        EXPECT_EQ(in.Count(), count);
    EXPECT_EQ(in.Choice(formats_table), DWORD(D3DFMT_L8));
    EXPECT_EQ(in.Choice(formats_table), 12345u);
    EXPECT_EQ(in.Float(), 0.5f);
    EXPECT_EQ(in.Float(), 3.25f);
    EXPECT_EQ(in.Word(), 0x12345678u);
    EXPECT_FALSE(in.Ended());
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(in.Byte(), 0);
    EXPECT_TRUE(in.Ended());
}
