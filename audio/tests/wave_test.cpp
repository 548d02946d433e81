/*
 * Checks how RIFF wave files are parsed and read, through a loader that keeps the samples in
 * memory and one that holds none. Most tests build a file image from chunks, write it to a
 * temporary directory and load it, with failures compared as the text of the file error raised
 * during construction. The images cover chunk order, short format records, truncation and false
 * sizes. The last test instead compares the samples read with raw output from sox.
 */
#include <gtest/gtest.h>

#include <string>

#include "audio/tests/audio_test_support.h"
#include "audio/wave.h"

namespace
{
using namespace audio_test;

// The message of the file error that loading the file raises, or "" when it loads.
std::string LoadError(const std::string& _path, bool _memory)
{
    // The object lives only inside the try block, so just the constructor is tested. Exceptions
    // other than file_error_c pass through and fail the calling test.
    try
    {
        if (_memory)
        {
            wave_memory_data_c data(_path.c_str());
        }
        else
        {
            wave_file_data_c data(_path.c_str());
        }
    }
    catch (const file_error_c& _error)
    {
        return _error.what();
    }
    return "";
}

// GoogleTest builds a new fixture for each test, so files put by one test are not shared with
// another through dir.
class wave_test_c : public ::testing::Test
{
protected:
    // Calls that keep the default name write to the same path, so finish checking one image before
    // putting the next.
    std::string Put(const bytes_t& _bytes, const char* _name = "x.wav")
    {
        std::string path = dir.File(_name);
        WriteFile(path, _bytes);
        return path;
    }

    temp_dir_c dir;
};

TEST_F(wave_test_c, ChunkLayoutsGiveTheirFormatAndData)
{
    // Seven bytes, an odd count, so the chunk needs a pad byte that must not be counted in the
    // size.
    const bytes_t pcm = {1, 2, 3, 4, 5, 6, 7};
    const bytes_t format = FormatBody(1, 1, 11025, 8);
    struct case_c
    {
        const char* name;
        bytes_t file;
        const char* error;
        std::uint32_t size;
    };
    // An extra size passed to Chunk or Riff replaces the true one in the header. An empty data
    // chunk is passed over and the first one with samples wins. A huge chunk ahead of fmt swallows
    // all that follows, so the result is a file without samples rather than a read past the image.
    const case_c cases[] = {
        {"plain", Riff({Chunk("fmt ", format), Chunk("data", pcm)}), "", 7},
        {"odd chunk and pad byte",
         Riff({Chunk("fmt ", format), Chunk("junk", {9, 9, 9}), Chunk("data", pcm)}), "", 7},
        {"LIST between", Riff({Chunk("fmt ", format), Chunk("LIST", bytes_t(10, 'a')), Chunk("data", pcm)}),
         "", 7},
        {"data before fmt", Riff({Chunk("data", pcm), Chunk("fmt ", format)}), "", 7},
        {"18-byte fmt", Riff({Chunk("fmt ", FormatBody(1, 1, 11025, 8, 18)), Chunk("data", pcm)}), "", 7},
        // 14 bytes pass the length test but leave no bits per sample.
        {"14-byte fmt", Riff({Chunk("fmt ", FormatBody(1, 1, 11025, 8, 14)), Chunk("data", pcm)}),
         "Unknown file format!", 0},
        {"second data ignored", Riff({Chunk("fmt ", format), Chunk("data", pcm), Chunk("data", {1})}), "", 7},
        {"empty data then data", Riff({Chunk("data", {}), Chunk("data", pcm), Chunk("fmt ", format)}), "", 7},
        // Cut to what the image holds: the samples and their pad byte.
        {"data runs past the image", Riff({Chunk("fmt ", format), Chunk("data", pcm, 1000)}), "", 8},
        {"12-byte fmt", Riff({Chunk("fmt ", FormatBody(1, 1, 11025, 8, 12)), Chunk("data", pcm)}),
         "Unexpected end of file!", 0},
        {"no data", Riff({Chunk("fmt ", format)}), "File does not contain any sample!", 0},
        {"no fmt", Riff({Chunk("data", pcm)}), "File does not contain any sample!", 0},
        {"RIFF size past the image", Riff({Chunk("fmt ", format), Chunk("data", pcm)}, 1000),
         "Unexpected end of file!", 0},
        {"huge RIFF size", Riff({Chunk("fmt ", format), Chunk("data", pcm)}, 0xFFFFFFFF),
         "Unexpected end of file!", 0},
        {"huge chunk before fmt",
         Riff({Chunk("junk", {1, 2}, 0xFFFFFFF0), Chunk("fmt ", format), Chunk("data", pcm)}),
         "File does not contain any sample!", 0},
        {"11 bytes", bytes_t{'R', 'I', 'F', 'F', 3, 0, 0, 0, 'W', 'A', 'V'}, "Unknown file format!", 0},
        {"not WAVE", bytes_t{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "Unknown file format!", 0},
        {"float format", Riff({Chunk("fmt ", FormatBody(3, 1, 11025, 32)), Chunk("data", pcm)}),
         "Unknown file format!", 0},
        {"24 bits", Riff({Chunk("fmt ", FormatBody(1, 1, 11025, 24)), Chunk("data", pcm)}),
         "Unknown file format!", 0},
        {"no channels", Riff({Chunk("fmt ", FormatBody(1, 0, 11025, 8)), Chunk("data", pcm)}),
         "Unknown file format!", 0},
        {"rate 0", Riff({Chunk("fmt ", FormatBody(1, 1, 0, 8)), Chunk("data", pcm)}), "Unknown file format!",
         0},
    };
    for (const case_c& test : cases)
    {
        std::string path = Put(test.file);
        for (bool memory : {false, true})
        {
            // Both loaders must give the same message. The assertion is fatal because the loaders
            // constructed below would throw if a case expected to load did not.
            ASSERT_EQ(LoadError(path, memory), test.error) << test.name;
        }
        if (*test.error != '\0')
        {
            continue;
        }
        wave_memory_data_c memory(path.c_str());
        wave_file_data_c file(path.c_str());
        for (const wave_data_c* data :
             {static_cast<const wave_data_c*>(&memory), static_cast<const wave_data_c*>(&file)})
        {
            EXPECT_EQ(data->GetSize(), test.size) << test.name;
            EXPECT_EQ(data->GetFormat()->nSamplesPerSec, 11025u) << test.name;
            EXPECT_EQ(data->GetFormat()->nChannels, 1) << test.name;
            EXPECT_EQ(data->GetFormat()->wBitsPerSample, 8) << test.name;
            // Twenty bytes are more than any case holds, so Read has to stop at the data size and
            // return that.
            bytes_t read(20, 0xEE);
            EXPECT_EQ(data->Read(read.data(), 20), test.size) << test.name;
            // Only seven bytes are compared, since the case cut to the image has the pad byte as
            // its eighth.
            EXPECT_EQ(bytes_t(read.begin(), read.begin() + 7), pcm) << test.name;
            // The previous call consumed all the data, so getting 3 bytes again shows that each
            // Read starts from the beginning.
            EXPECT_EQ(data->Read(read.data(), 3), 3u) << test.name;
        }
        EXPECT_EQ(memory.GetMemoryBytes(), test.size);
        EXPECT_EQ(file.GetMemoryBytes(), 0u);
    }
}

TEST_F(wave_test_c, ShortFormatIsZeroFilledBeyondItsBody)
{
    // Fourteen bytes end just before the bits per sample. The 16 passed here is therefore cut off
    // and reads as 0, while the block align of 4 (two channels of two bytes) still lies inside the
    // body.
    bytes_t format = FormatBody(1, 2, 22050, 16, 14);
    std::string path = Put(Riff({Chunk("fmt ", format), Chunk("data", {1, 2, 3, 4})}));
    ifs_file_c file(path.c_str());
    wave_chunks_c chunks = FindWaveChunks(file);
    EXPECT_EQ(chunks.format_bytes, 14u);
    WAVEFORMATEX record = ReadWaveFormat(chunks);
    EXPECT_EQ(record.nBlockAlign, 4);
    EXPECT_EQ(record.wBitsPerSample, 0);
    EXPECT_EQ(record.cbSize, 0);
}

TEST_F(wave_test_c, EveryCutOfAValidFileIsAFileError)
{
    // The odd LIST chunk makes the cuts also fall on and around a pad byte.
    bytes_t whole = Riff({Chunk("fmt ", FormatBody(1, 2, 22050, 16, 18)), Chunk("LIST", {1, 2, 3}),
                          Chunk("data", Samples16({1, -2, 3, -4, 5, -6}))});
    // Runs from an empty file to one byte short of the whole. Even the last cut fails, because the
    // RIFF size then reaches past the image.
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        std::string path = Put(bytes_t(whole.begin(), whole.begin() + static_cast<long>(length)));
        for (bool memory : {false, true})
        {
            // The message depends on where the cut falls, so only its presence is checked.
            EXPECT_NE(LoadError(path, memory), "") << length;
        }
    }
    // The uncut file loads, which shows that the errors above come from the cuts.
    EXPECT_EQ(LoadError(Put(whole), true), "");
}

TEST_F(wave_test_c, HugeChunkSizesStayInsideTheImage)
{
    const bytes_t format = FormatBody(1, 1, 8000, 16);
    // Values around the edges of 32-bit arithmetic: the sign changes at 0x80000000, 0xFFFFFFF7 is
    // the last to which an 8-byte chunk header can be added without wrapping, and 0xFFFFFFFF wraps
    // to 0 when rounded up to even.
    for (std::uint32_t size : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF7u, 0xFFFFFFFEu, 0xFFFFFFFFu})
    {
        bytes_t file = Riff({Chunk("fmt ", format), Chunk("data", {1, 2, 3, 4}, size)});
        std::string path = Put(file);
        wave_memory_data_c data(path.c_str());
        // The image holds four data bytes after the header, whatever size the header claims.
        EXPECT_EQ(data.GetSize(), 4u);
        bytes_t fmt_huge = Riff({Chunk("fmt ", format, size), Chunk("data", {1, 2})});
        // The format fields themselves are valid, so the oversized chunk must not be reported as
        // an unknown format. Other outcomes are left open.
        EXPECT_NE(LoadError(Put(fmt_huge), true), "Unknown file format!");
    }
}

TEST_F(wave_test_c, MissingFileIsAFileError)
{
    EXPECT_NE(LoadError(dir.File("none.wav"), true), "");
    // The file loader fails in its constructor too, not at the first Read.
    EXPECT_NE(LoadError(dir.File("none.wav"), false), "");
}

TEST(wave_format_test, MakePcmFormatFillsTheRecord)
{
    WAVEFORMATEX format = MakePcmFormat(2, 44100, 16);
    // The derived fields follow from the arguments: 2 channels of 16 bits make a 4-byte block, and
    // 44100 blocks a second make 176400 bytes.
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 0);
    EXPECT_EQ(MakePcmFormat(1, 11025, 8).nAvgBytesPerSec, 11025u);
}

// Files written by sox read back as the same PCM that sox itself gives as raw samples.
TEST_F(wave_test_c, SoxFilesReadAsSoxRawSamples)
{
    if (!HasTool("sox"))
    {
        GTEST_SKIP() << "sox is not installed";
    }
    struct case_c
    {
        const char* options;
        unsigned channels;
        unsigned bits;
        unsigned rate;
    };
    const case_c cases[] = {{"-r 11025 -c 1 -b 8 -e unsigned-integer", 1, 8, 11025},
                            {"-r 44100 -c 2 -b 16 -e signed-integer", 2, 16, 44100},
                            {"-r 22050 -c 1 -b 16 -e signed-integer", 1, 16, 22050}};
    for (const case_c& test : cases)
    {
        std::string wav = dir.File("sox.wav");
        std::string raw = dir.File("sox.raw");
        ASSERT_TRUE(RunTool(std::string("sox -n ") + test.options + " '" + wav +
                            "' synth 0.25 sine 300-3000 sine 500"));
        // Raw output has no header and keeps the encoding of its input, so it is just the bytes
        // the data chunk should hold.
        ASSERT_TRUE(RunTool("sox '" + wav + "' -t raw '" + raw + "'"));
        bytes_t expected = ReadFile(raw);
        wave_memory_data_c data(wav.c_str());
        EXPECT_EQ(data.GetFormat()->nChannels, test.channels);
        EXPECT_EQ(data.GetFormat()->wBitsPerSample, test.bits);
        EXPECT_EQ(data.GetFormat()->nSamplesPerSec, test.rate);
        bytes_t read(data.GetSize());
        // The sizes must match before the contents are compared. A quarter second of 16-bit stereo
        // at 44100 Hz is 11025 frames, or 44100 bytes.
        ASSERT_EQ(data.Read(read.data(), data.GetSize()), expected.size());
        EXPECT_EQ(read, expected) << test.options;
    }
}
} // namespace
