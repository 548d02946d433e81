/*
 * Checks the life of a texture descriptor: how it is built, how its key is spelled, how it loads
 * or paints an image, and how it goes to a stream and back. The key, a readable text, serves as
 * the main measure of equality, and the written bytes cover what the key leaves out. Loading tests
 * set up in-memory files first, because LoadImage looks the path up at the moment it is called.
 * Failure tests examine the descriptor after the exception as well, since a failed load or read
 * has to leave it in a known state.
 */
#include "engine/texture_def.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/path.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/render_test_support.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// Returns a std::string, so the characters are copied before the local buffer that ToString fills
// goes away.
std::string Key(const texture_def_c& _definition)
{
    string_c text;
    return _definition.ToString(text).c_str();
}

// Gives the stream form as plain bytes, which lets tests compare it, cut it short or alter single
// bytes before reading it back.
bytes_t Written(const texture_def_c& _definition)
{
    ofs_file_c out;
    _definition.Write(out);
    return Contents(out);
}

// ---- Keys and construction ----------------------------------------------------------------------

TEST(TextureDefTest, KeysOfEveryKind)
{
    struct key_case_s
    {
        texture_def_c definition;
        const char* key;
    };
    // The parts of a key depend on the kind. Image, alpha and cube keys carry both flags, a bump
    // key drops HQ, and a flare key lists its parameters and size but no flags. A default
    // descriptor has a fixed placeholder, while a null path gives an ordinary image key with an
    // empty name.
    const key_case_s cases[] = {
        {texture_def_c("\\tex\\Wall.bmp", true, false), "Image=\"\\tex\\Wall.bmp\" Mip=1 HQ=0"},
        {texture_def_c(TEXTURE_IMAGE, "\\tex\\Wall.bmp", false, true),
         "Image=\"\\tex\\Wall.bmp\" Mip=0 HQ=1"},
        {texture_def_c(TEXTURE_ALPHA, "\\tex\\Mask.png", true, true), "Alpha=\"\\tex\\Mask.png\" Mip=1 HQ=1"},
        {texture_def_c(TEXTURE_BUMP, "\\tex\\Bump.bmp", true, true), "Bump=\"\\tex\\Bump.bmp\" Mip=1"},
        {texture_def_c(TEXTURE_BUMP, "\\tex\\Bump.bmp", false, false), "Bump=\"\\tex\\Bump.bmp\" Mip=0"},
        {texture_def_c(TEXTURE_CUBE, "\\sky\\Sky.jpg", false, false), "Cube=\"\\sky\\Sky.jpg\" Mip=0 HQ=0"},
        {texture_def_c(flare_image_desc_c(), 64), "Flare={0x000000 1 1 0x000000 1 6 0x000000 1 2 0x000000 "
                                                  "0.97 0.06 0x000000 0.22 0.02 90 0 1 0.07 0.18 "
                                                  "0 0.5 0.07 0.1 0 1 0.0166667 0.03} W=64 H=64"},
        {texture_def_c(), "(Unnamed)"},
        {texture_def_c(nullptr, false, false), "Image=\"\" Mip=0 HQ=0"},
    };
    for (const key_case_s& c : cases)
        EXPECT_EQ(Key(c.definition), c.key);

    // A high-quality bump map and a plain one share their key; the other kinds do not.
    EXPECT_EQ(Key(texture_def_c(TEXTURE_BUMP, "\\b.bmp", true, true)),
              Key(texture_def_c(TEXTURE_BUMP, "\\b.bmp", true, false)));
    // Alpha keeps HQ in its key, so these two stay apart where the bump pair above falls together.
    EXPECT_NE(Key(texture_def_c(TEXTURE_ALPHA, "\\b.bmp", true, true)),
              Key(texture_def_c(TEXTURE_ALPHA, "\\b.bmp", true, false)));

    // A long path is never cut, so it cannot make two keys equal.
    const std::string long_path = "\\" + std::string(3000, 'd') + "\\";
    // The two paths differ only after 3002 equal characters, so a fixed-size buffer shorter than
    // that would make the keys equal.
    EXPECT_NE(Key(texture_def_c((long_path + "a.bmp").c_str(), false, false)),
              Key(texture_def_c((long_path + "b.bmp").c_str(), false, false)));
    // 7 characters for Image=" plus 3007 for the path (two backslashes, 3000 letters, 5 for a.bmp)
    // plus 12 for the closing quote and both flags.
    EXPECT_EQ(Key(texture_def_c((long_path + "a.bmp").c_str(), false, false)).size(), 7u + 3007u + 12u);
}

// Resolution happens in the constructor, so the result depends on the directory that is current
// when the descriptor is built and not on the one at load time.
TEST(TextureDefTest, PathsAreMadeFullAgainstTheCurrentDirectory)
{
    {
        // The scope takes the path of a file and makes that file's directory current, here
        // \levels\one\, until the block ends.
        directory_cache_c scope(string_c("\\levels\\one\\scene.lws"));
        EXPECT_STREQ(texture_def_c("tex/Grass.bmp", false, false).GetImagePath().c_str(),
                     "\\levels\\one\\tex\\Grass.bmp");
        EXPECT_STREQ(texture_def_c(TEXTURE_ALPHA, "..\\shared\\a.bmp", false, false).GetImagePath().c_str(),
                     "\\levels\\shared\\a.bmp");
        // A path with a drive is already full and passes through unchanged.
        EXPECT_STREQ(texture_def_c(TEXTURE_CUBE, "C:\\sky.bmp", false, false).GetImagePath().c_str(),
                     "C:\\sky.bmp");
        // "No file" stays no file.
        EXPECT_TRUE(texture_def_c("", false, false).GetImagePath().IsEmpty());
        // This path is refused while the descriptor is being built, so the caller has to expect
        // file_error_c from the constructor and not just from LoadImage.
        EXPECT_THROW(texture_def_c(".x", false, false), file_error_c);
    }
    // With the scope closed the current directory is empty again, so there is nothing to put in
    // front of the name.
    EXPECT_STREQ(texture_def_c("a.bmp", false, false).GetImagePath().c_str(), "a.bmp");
}

// The four file kinds are consecutive values, which lets the loop run from TEXTURE_IMAGE to
// TEXTURE_CUBE. Values just below and just above that range, and the largest 32-bit value, have to
// throw std::invalid_argument with the constructor's signature as the message.
TEST(TextureDefTest, TheFourArgumentConstructorTakesTheFileKindsOnly)
{
    for (std::uint32_t kind = TEXTURE_IMAGE; kind <= TEXTURE_CUBE; ++kind)
    {
        const texture_def_c definition(static_cast<texture_type_e>(kind), "a.bmp", true, false);
        EXPECT_EQ(definition.GetType(), kind);
        EXPECT_TRUE(definition.IsMipmapping());
        EXPECT_FALSE(definition.IsHighQuality());
    }
    for (std::uint32_t kind : {0u, 5u, 6u, 0xFFFFFFFFu})
    {
        try
        {
            texture_def_c(static_cast<texture_type_e>(kind), "a.bmp", false, false);
            ADD_FAILURE() << "kind " << kind << " accepted";
        }
        catch (const std::invalid_argument& _error)
        {
            EXPECT_STREQ(_error.what(),
                         "texture_def_c::texture_def_c(texture_type_e _type, const char* _image_path, "
                         "bool _mipmapping, bool _high_quality)");
        }
    }
}

// The flare constructor takes a single size for both sides and no flags, so mipmapping and high
// quality come from the constructor itself. The size is known at once, whereas a file texture
// learns its size by loading.
TEST(TextureDefTest, AFlareIsSquareMipmappedAndOfHighQuality)
{
    flare_image_desc_c flare;
    flare.starCount = 6;
    const texture_def_c definition(flare, 32);
    EXPECT_EQ(definition.GetType(), TEXTURE_FLARE);
    EXPECT_EQ(definition.GetWidth(), 32);
    EXPECT_EQ(definition.GetHeight(), 32);
    EXPECT_TRUE(definition.IsMipmapping());
    EXPECT_TRUE(definition.IsHighQuality());
    EXPECT_EQ(definition.GetFlare().starCount, 6u);
    EXPECT_TRUE(definition.GetImagePath().IsEmpty());
}

// Copy construction and assignment take over the description and the size found by loading, but
// not the pixels. A copy that needs pixels has to call LoadImage itself.
TEST(TextureDefTest, CopiesLeaveTheImageBehind)
{
    image_files_c files;
    files.Add("a.bmp", PatternImage(4, 2, FORMAT_BGR));
    files.Add("b.bmp", PatternImage(8, 3, FORMAT_BGR));
    texture_def_c loaded(TEXTURE_ALPHA, "a.bmp", true, false);
    // Loading comes first so that there are pixels to leave behind and a size of 4 by 2 to carry
    // over.
    loaded.LoadImage();
    ASSERT_TRUE(loaded.GetImage().IsValid());

    const texture_def_c copy(loaded);
    EXPECT_FALSE(copy.GetImage().IsValid());
    EXPECT_EQ(Key(copy), Key(loaded));
    EXPECT_EQ(copy.GetWidth(), 4);
    EXPECT_EQ(copy.GetHeight(), 2);

    // The target differs in kind, path, flags and size and holds pixels of its own, so anything
    // that assignment failed to replace or release would show below.
    texture_def_c target("b.bmp", false, true);
    target.LoadImage();
    ASSERT_TRUE(target.GetImage().IsValid());
    target = loaded;
    EXPECT_FALSE(target.GetImage().IsValid());
    EXPECT_EQ(Key(target), Key(loaded));
    EXPECT_EQ(target.GetType(), TEXTURE_ALPHA);
    EXPECT_EQ(target.GetWidth(), 4);

    // Assigning a descriptor to itself keeps its pixels.
    texture_def_c& same = loaded;
    // An assignment that dropped the target's image without checking for this case would lose the
    // pixels here.
    loaded = same;
    EXPECT_TRUE(loaded.GetImage().IsValid());
}

// ---- Loading ------------------------------------------------------------------------------------

struct load_case_s
{
    // Becomes part of the test's name, so it has to be unique within the table and made of
    // letters, digits or underscores.
    const char* name;
    texture_type_e kind;
    format_e file_format;
    int file_width, file_height;
    int file_type;
    format_e expected_format;
    // The size the descriptor reports, not that of the loaded image. They differ for cubes, where
    // the descriptor gives the size of one face.
    int expected_width, expected_height;
};

// Holds no state; it exists to tie the parameter type to the test below.
class TextureLoadTest : public testing::TestWithParam<load_case_s>
{
};

// Saves a pattern in the file format, loads it through a descriptor and compares the format, both
// sizes and the pixels. The image keeps the full width of the file even for a cube; only the
// descriptor's width is reduced to one face.
TEST_P(TextureLoadTest, ConvertsToTheFormatOfTheKind)
{
    const load_case_s& c = GetParam();
    image_files_c files;
    const image_c source = PatternImage(c.file_width, c.file_height, c.file_format, 7);
    // The extension names no image format, so BMP and PNG have to be told apart by their content.
    files.Add("image.file", source, c.file_type);

    texture_def_c definition(c.kind, "image.file", false, false);
    definition.LoadImage();
    const image_c& image = definition.GetImage();
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetFormat(), c.expected_format);
    EXPECT_EQ(image.GetWidth(), c.file_width);
    EXPECT_EQ(image.GetHeight(), c.file_height);
    EXPECT_EQ(definition.GetWidth(), c.expected_width);
    EXPECT_EQ(definition.GetHeight(), c.expected_height);

    // Pixels kept in their format arrive unchanged; the others as the image library converts them.
    image_c expected(source, c.expected_format);
    // memcmp runs over whole rows, so both images must be free of padding bytes, whose values need
    // not agree.
    ASSERT_EQ(image.GetPadding(), 0);
    ASSERT_EQ(expected.GetPadding(), 0);
    EXPECT_EQ(
        std::memcmp(image.GetPixels(), expected.GetPixels(), static_cast<std::size_t>(expected.ByteSize())),
        0);
}

// Plain images keep colour and alpha, and grey is widened to colour. Alpha and bump maps end up
// grey, and cubes lose their alpha. A cube file holds six faces side by side, so its face width is
// the file width divided by 6 and rounded down: 1536 gives 256, 17 gives 2 and 12 gives 2.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TextureLoadTest,
    testing::Values(
        load_case_s{"ImageFromColour", TEXTURE_IMAGE, FORMAT_BGR, 5, 3, IMAGE_FILE_BMP, FORMAT_BGR, 5, 3},
        load_case_s{"ImageWithAlpha", TEXTURE_IMAGE, FORMAT_BGRA, 4, 2, IMAGE_FILE_BMP, FORMAT_BGRA, 4, 2},
        load_case_s{"ImageFromGrey", TEXTURE_IMAGE, FORMAT_GREY, 3, 3, IMAGE_FILE_BMP, FORMAT_BGR, 3, 3},
        load_case_s{"ImageFromPngWithAlpha", TEXTURE_IMAGE, FORMAT_BGRA, 3, 5, IMAGE_FILE_PNG, FORMAT_BGRA, 3,
                    5},
        load_case_s{"AlphaFromAlphaFile", TEXTURE_ALPHA, FORMAT_BGRA, 4, 2, IMAGE_FILE_BMP, FORMAT_GREY, 4,
                    2},
        load_case_s{"AlphaFromGrey", TEXTURE_ALPHA, FORMAT_GREY, 4, 2, IMAGE_FILE_BMP, FORMAT_GREY, 4, 2},
        load_case_s{"BumpFromColour", TEXTURE_BUMP, FORMAT_BGR, 6, 1, IMAGE_FILE_PNG, FORMAT_GREY, 6, 1},
        load_case_s{"CubeOfSixFaces", TEXTURE_CUBE, FORMAT_BGR, 1536, 256, IMAGE_FILE_BMP, FORMAT_BGR, 256,
                    256},
        load_case_s{"CubeWidthRoundsDown", TEXTURE_CUBE, FORMAT_BGR, 17, 2, IMAGE_FILE_BMP, FORMAT_BGR, 2, 2},
        load_case_s{"CubeFromAlphaFile", TEXTURE_CUBE, FORMAT_BGRA, 12, 2, IMAGE_FILE_BMP, FORMAT_BGR, 2, 2}),
    [](const testing::TestParamInfo<load_case_s>& _info) { return std::string(_info.param.name); });

// Loading makes the image's directory current for its duration and restores the previous one
// afterwards, whether it returns or throws. The descriptor is built inside one directory scope and
// loaded outside it, which works because its path was made full at construction.
TEST(TextureDefTest, LoadsInTheImagesOwnDirectory)
{
    // Notes the current directory whenever a file is asked for.
    struct watching_file_system_c : memory_file_system_c
    {
        std::uint32_t FileSize(const char* _name) override
        {
            // Recorded before the base class answers, so a lookup that fails is noted as well.
            directories.push_back(GetCurrentDirectory().c_str());
            return memory_file_system_c::FileSize(_name);
        }
        std::vector<std::string> directories;
    };
    watching_file_system_c system;
    ofs_file_c out;
    PatternImage(2, 2, FORMAT_BGR).Save(out, IMAGE_FILE_BMP);
    system.files["\\levels\\one\\wall.bmp"] = Contents(out);

    std::unique_ptr<texture_def_c> definition;
    {
        directory_cache_c scope(string_c("\\levels\\one\\scene.lws"));
        definition = std::make_unique<texture_def_c>("wall.bmp", false, false);
    }
    definition->LoadImage();
    // Exactly one entry: the load asks for the file size once, with the image's directory already
    // current.
    EXPECT_EQ(system.directories, std::vector<std::string>{"\\levels\\one\\"});
    EXPECT_TRUE(GetCurrentDirectory().IsEmpty());

    // The scope is left when the load fails as well.
    texture_def_c missing("\\levels\\two\\gone.bmp", false, false);
    try
    {
        missing.LoadImage();
        FAIL() << "no exception";
    }
    catch (const file_error_c& _error)
    {
        EXPECT_STREQ(_error.what(), "File does not exist!");
        // The error names the full path, which tells the user which file a scene lacks.
        EXPECT_STREQ(_error.GetFileName().c_str(), "\\levels\\two\\gone.bmp");
    }
    EXPECT_TRUE(GetCurrentDirectory().IsEmpty());
    EXPECT_FALSE(missing.GetImage().IsValid());
    // A failed load leaves the size at 0, as it was before the call.
    EXPECT_EQ(missing.GetWidth(), 0);

    // The current directory starts out empty, so content paths may stay relative.
    system.files["levels\\three\\floor.bmp"] = Contents(out);
    texture_def_c relative("levels\\three\\floor.bmp", false, false);
    relative.LoadImage();
    EXPECT_TRUE(relative.GetImage().IsValid());
}

// The file exists and can be read, so the failure has to come from recognising its content.
TEST(TextureDefTest, AnUnknownImageFormatFails)
{
    image_files_c files;
    files.AddBytes("note.txt", Bytes("not an image at all"));
    texture_def_c definition("note.txt", false, false);
    EXPECT_THROW(definition.LoadImage(), file_error_c);
}

// Having no path is not an error: LoadImage returns quietly, and the empty request list shows that
// the file system was not even asked.
TEST(TextureDefTest, DescriptorsWithoutAnImageLoadNothing)
{
    image_files_c files;
    texture_def_c none;
    texture_def_c no_path(TEXTURE_CUBE, nullptr, false, false);
    none.LoadImage();
    no_path.LoadImage();
    EXPECT_FALSE(none.GetImage().IsValid());
    EXPECT_FALSE(no_path.GetImage().IsValid());
    EXPECT_TRUE(files.system.requests.empty());
}

TEST(TextureDefTest, AFlareIsPaintedAtItsSize)
{
    texture_def_c definition = FlareTexture(16);
    definition.LoadImage();
    const image_c& image = definition.GetImage();
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetFormat(), FORMAT_BGR);
    EXPECT_EQ(image.GetWidth(), 16);
    EXPECT_EQ(image.GetHeight(), 16);
    // The glow is brightest in the middle and coloured like the glow colour (1, 0.5, 0.25).
    const std::uint8_t* centre = image.GetPixels() + 8 * image.RowBytes() + 8 * 3;
    // Pixels are stored blue, green, red, so index 2 is red. With glow parts 1, 0.5 and 0.25 the
    // order must be red, then green, then blue. The pointer stands at column 8 of row 8, 3 bytes
    // per pixel.
    EXPECT_GT(centre[2], 0);
    EXPECT_GE(centre[2], centre[1]);
    EXPECT_GE(centre[1], centre[0]);

    // The same description painted by the image library directly.
    image_c direct;
    direct.Create(16, 16, FORMAT_BGR);
    direct.DrawFlare(definition.GetFlare());
    EXPECT_EQ(std::memcmp(direct.GetPixels(), image.GetPixels(), static_cast<std::size_t>(image.ByteSize())),
              0);

    // Nothing is painted for no size, nor for one beyond what the image library allows an image.
    for (int size : {0, -4, 32769, 20000})
    {
        texture_def_c empty = FlareTexture(size);
        empty.LoadImage();
        EXPECT_FALSE(empty.GetImage().IsValid()) << size;
    }
}

// The texture lookup ignores case in the path but not the flags. The first and third lookups each
// create a texture and the second reuses one, hence two calls.
TEST(TextureDefTest, NamesDifferingInCaseShareOneTexture)
{
    image_files_c files;
    files.Add("wall.bmp", PatternImage(2, 2, FORMAT_BGR));
    recording_renderer_c renderer;
    texture_c* lower = renderer.Find(texture_def_c("wall.bmp", true, true));
    EXPECT_EQ(renderer.Find(texture_def_c("WALL.BMP", true, true)), lower);
    EXPECT_NE(renderer.Find(texture_def_c("wall.bmp", false, true)), lower);
    EXPECT_EQ(renderer.CountCalls("CreateTexture"), 2u);
}

// ---- Stream form --------------------------------------------------------------------------------

TEST(TextureDefTest, WritesItsFieldsInStreamOrder)
{
    texture_def_c definition(TEXTURE_ALPHA, "\\t\\a.bmp", true, false);
    layout_c expected;
    // The kind takes one byte and 3 of padding. The text length of 8 leaves out the closing zero;
    // 8 characters, the zero and 3 bytes of padding make 12, which keeps the next field on a
    // multiple of 4.
    expected.U8(2).Pad(3).U32(8).Text("\\t\\a.bmp").U8(0).Pad(3);
    ofs_file_c flare;
    flare_image_desc_c().Write(flare);
    // The flare block is written for every kind, here with its default values, so the fields after
    // it do not depend on the kind.
    expected.Append(Contents(flare));
    // Width and height are 0 because nothing has been loaded; the mipmap and high-quality flags
    // follow as one byte each.
    expected.U32(0).U32(0).U8(1).U8(0);
    EXPECT_EQ(Hex(Written(definition)), Hex(expected.bytes));
}

TEST(TextureDefTest, ReadsBackWhatItWrote)
{
    image_files_c files;
    files.Add("\\t\\c.bmp", PatternImage(12, 2, FORMAT_BGR));
    texture_def_c cube(TEXTURE_CUBE, "\\t\\c.bmp", false, true);
    // Loading sets the face size to 2 by 2 (12 / 6 = 2), so this entry checks that a size found by
    // loading survives the stream.
    cube.LoadImage();
    flare_image_desc_c flare;
    flare.color = {0.5f, 0.25f, 1.0f};
    flare.randomCount = 12;
    flare.streakAngle = 0.5f;

    const texture_def_c definitions[] = {texture_def_c(),
                                         texture_def_c("\\t\\a.bmp", true, true),
                                         texture_def_c(TEXTURE_ALPHA, "\\t\\a.bmp", false, true),
                                         texture_def_c(TEXTURE_BUMP, "\\t\\b.bmp", true, false),
                                         cube,
                                         texture_def_c(flare, 128)};
    for (const texture_def_c& written : definitions)
    {
        input_stream_c input(Written(written));
        texture_def_c read;
        read.Read(*input.file);
        // Shows that Read consumes exactly what Write produced, so that data following a
        // descriptor would be read from the right place.
        EXPECT_TRUE(input.file->IsAtEnd());
        EXPECT_EQ(Key(read), Key(written));
        EXPECT_EQ(read.GetType(), written.GetType());
        EXPECT_EQ(read.GetWidth(), written.GetWidth());
        EXPECT_EQ(read.GetHeight(), written.GetHeight());
        EXPECT_EQ(read.IsMipmapping(), written.IsMipmapping());
        EXPECT_EQ(read.IsHighQuality(), written.IsHighQuality());
        // Compares bytes as well, since the key omits some fields, such as the HQ flag of a bump
        // map, and prints flare numbers rounded.
        EXPECT_EQ(Written(read), Written(written));
        EXPECT_FALSE(read.GetImage().IsValid());
    }
}

// Tries every length short of the full one, so the stream ends once inside or before each field.
// The target must keep its old key each time, which means Read may not leave a half-read
// descriptor behind.
TEST(TextureDefTest, AStreamCutShortFailsAndChangesNothing)
{
    flare_image_desc_c flare;
    flare.starCount = 3;
    const bytes_t full = Written(texture_def_c(flare, 16));
    for (std::size_t length = 0; length < full.size(); ++length)
    {
        input_stream_c input(bytes_t(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
        texture_def_c target("\\kept.bmp", true, false);
        try
        {
            target.Read(*input.file);
            ADD_FAILURE() << "read " << length << " bytes";
        }
        catch (const file_error_c& _error)
        {
            EXPECT_STREQ(_error.what(), "Unexpected end of file!");
        }
        EXPECT_EQ(Key(target), "Image=\"\\kept.bmp\" Mip=1 HQ=0");
    }
}

// Read limits the image size and the number of streaks, and the streak limit tightens as the
// texture grows: three sets of 256 pass at size 256 but fail at 1024. At the largest size 16
// streaks pass and 17 fail. The limits hold in Read; building and writing such a descriptor goes
// through, which is how the bad streams are made here.
TEST(TextureDefTest, AStreamMayNotAskForAnOversizedFlare)
{
    const struct
    {
        const char* what;
        int size;
        std::uint32_t star;
        std::uint32_t star2;
        std::uint32_t random;
        const char* error; // null: read
    } cases[] = {
        {"found by fuzzing a map", 1084, 458752, 0, 0, "Invalid number of streaks!"},
        {"found by fuzzing a terrain", 64, 0, 0, 3373259581u, "Invalid number of streaks!"},
        {"a second star set too many", 16, 0, max_flare_streaks + 1, 0, "Invalid number of streaks!"},
        {"every set full on a large texture", 1024, 256, 256, 256, "Invalid number of streaks!"},
        {"too large a texture", 4096, 0, 0, 0, "Invalid image size!"},
        {"every set full", 256, 256, 256, 256, nullptr},
        {"the largest texture", max_flare_size, 8, 8, 0, nullptr},
        {"the largest texture, one streak more", max_flare_size, 8, 8, 1, "Invalid number of streaks!"},
        {"no size paints nothing", 0, 3373259581u, 0, 0, "Invalid number of streaks!"},
        {"what the LightWave readers make", 256, 8, 8, 4, nullptr},
    };
    for (const auto& c : cases)
    {
        flare_image_desc_c flare;
        flare.color = {1.0f, 1.0f, 1.0f};
        flare.starCount = c.star;
        flare.star2Count = c.star2;
        flare.randomCount = c.random;
        input_stream_c input(Written(texture_def_c(flare, c.size)));
        texture_def_c target("\\kept.bmp", true, false);
        if (!c.error)
        {
            target.Read(*input.file);
            EXPECT_EQ(target.GetFlare().starCount, c.star) << c.what;
            continue;
        }
        try
        {
            target.Read(*input.file);
            ADD_FAILURE() << c.what << ": no error";
        }
        catch (const file_error_c& _error)
        {
            EXPECT_STREQ(_error.what(), c.error) << c.what;
        }
        // A refused flare leaves the target as it was, just as a stream cut short does.
        EXPECT_EQ(Key(target), "Image=\"\\kept.bmp\" Mip=1 HQ=0") << c.what;
    }
}

// A descriptor built in code does not pass through Read, so LoadImage needs a limit of its own. It
// reports the refusal by leaving the image invalid, not by throwing.
TEST(TextureDefTest, AnOversizedFlareMadeInCodeIsNotPainted)
{
    flare_image_desc_c flare;
    flare.color = {1.0f, 1.0f, 1.0f};
    flare.randomCount = 2147483647u;
    texture_def_c definition(flare, 256);
    definition.LoadImage();
    EXPECT_FALSE(definition.GetImage().IsValid());
}

TEST(TextureDefTest, AnUnknownKindInAStreamIsRejected)
{
    bytes_t bytes = Written(texture_def_c("\\a.bmp", false, false));
    // The first byte of the stream is the kind. The rest stays well formed, so the kind alone can
    // cause the error.
    bytes[0] = 6;
    input_stream_c input(bytes);
    texture_def_c target;
    try
    {
        target.Read(*input.file);
        FAIL() << "no exception";
    }
    catch (const file_error_c& _error)
    {
        EXPECT_STREQ(_error.what(), "Invalid texture type!");
    }
    // The target was a default descriptor and must still be one, without the rejected kind stored
    // in it.
    EXPECT_EQ(target.GetType(), TEXTURE_NONE);
}

} // namespace
