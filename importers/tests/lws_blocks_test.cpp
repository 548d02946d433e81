/*
 * Feeds small block texts from memory to lws_v3_reader_c and checks what its Read methods leave in
 * the engine objects. A test writes its text through Open, hands the reader a target object or
 * field, then compares the returned count or file name, the fields and the attached envelopes.
 * Many texts end in the word Next, which must be the following token, so a read has to consume its
 * whole block and nothing beyond it. Malformed texts are compared by the message of the exception
 * they raise. The final test cuts one long text at successive lengths and runs several reads over
 * each piece in the order in which the blocks stand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "engine/envelope.h"
#include "engine/geom_object.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/null_object.h"
#include "engine/tests/mesh_test_support.h"
#include "importers/lws_v3_reader.h"
#include "tools/testing/recording_renderer.h"

namespace
{

// Block texts served from memory, each read by a reader of its own.
class LwsBlocksTest : public ::testing::Test
{
protected:
    // Takes the file name from the number of files held, so texts opened side by side in one test
    // get entries of their own. The file and the reader live behind unique_ptr, so a returned
    // reference stays valid when later calls grow the vectors. It ends when readers is cleared or
    // the test is torn down.
    lws_v3_reader_c& Open(const std::string& _text)
    {
        const std::string name = "blocks" + std::to_string(files.size()) + ".lws";
        system.files[name] = bytes_t(_text.begin(), _text.end());
        files.push_back(std::make_unique<ifs_file_c>(name.c_str()));
        readers.push_back(std::make_unique<lws_v3_reader_c>(*files.back()));
        return *readers.back();
    }

    // The message of the file_error_c that _read throws; empty when it throws none.
    template <class F> static std::string FileError(F _read)
    {
        // Only file_error_c is turned into text. An exception of an unrelated type leaves this
        // helper and fails the test, so a wrong kind of error can't pass as a wrong message.
        try
        {
            _read();
        }
        catch (const file_error_c& error)
        {
            return error.what();
        }
        return "";
    }

    // Directory scopes end in the reverse order of their beginning.
    void TearDown() override
    {
        // Pops from the back because the order in which a vector destroys its elements is not
        // specified, while the scopes opened by several readers must unwind last to first.
        while (!readers.empty())
            readers.pop_back();
    }

    // Members are destroyed in reverse order of declaration, so readers go before the files they
    // were built on, and the files go before the file system that serves their bytes. Keep this
    // order when adding members.
    memory_file_system_c system;
    std::vector<std::unique_ptr<ifs_file_c>> files;
    std::vector<std::unique_ptr<lws_v3_reader_c>> readers;
};

// In a Key line the first number is the value, the second the time and the third the shape, here 3
// for linear. The curve therefore runs from 1.5 at time 0 to 4 at time 2.
const char TWO_KEYS[] = "{ Envelope\n"
                        "  2\n"
                        "  Key 1.5 0 3 0 0 0 0 0 0\n"
                        "  Key 4 2 3 0 0 0 0 0 0\n"
                        "  Behaviors 0 2\n"
                        "}\n";

// Points into the item itself, so a read that writes through it changes what GetTransparency
// returns. The tests pass the item as well, as the owner that receives envelopes.
float* Transparency(null_object_c& _item)
{
    return _item.GetChannel(null_object_c::CHANNEL_TRANSPARENCY);
}

// ---- Values and envelopes ------------------------------------------------------------------------

TEST_F(LwsBlocksTest, ValuesAreNumbersOrOneKeyConstantsTimesTheScale)
{
    // With the scale of 2 used below, 0.5 becomes 1.0 and the single key of 0.25 becomes 0.5. A
    // word that is no number counts as 0 and is consumed, not reported as an error.
    const struct
    {
        const char* text;
        float expected;
    } cases[] = {
        {"0.5", 1.0f},
        {"abc", 0.0f},
        {"(envelope)\n{ Envelope\n  1\n  Key 0.25 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}", 0.5f},
    };
    for (const auto& c : cases)
    {
        null_object_c item("item");
        lws_v3_reader_c& reader = Open(std::string(c.text) + "\nNext");
        EXPECT_EQ(reader.ReadLwsValue(Transparency(item), &item, 2.0f), 0) << c.text;
        EXPECT_FLOAT_EQ(item.GetTransparency(), c.expected) << c.text;
        // A curve with one key is a constant, so the field alone carries it. That is also why the
        // read returns 0, the number of envelopes attached.
        EXPECT_TRUE(item.GetEnvelopes().IsEmpty()) << c.text;
        string_c next;
        EXPECT_STREQ(reader.ReadToken(next).c_str(), "Next") << c.text;
    }
}

// The scale of 0.5 applies to key values but not to key times: 1.5 and 4 become 0.75 and 2.0,
// while the second key stays at time 2. Halfway, at time 1, the linear curve gives (0.75 + 2.0) /
// 2 = 1.375.
TEST_F(LwsBlocksTest, ATwoKeyBlockAttachesOneEnvelopeAndTheFieldTakesTheFirstKey)
{
    null_object_c item("item");
    lws_v3_reader_c& reader = Open(std::string("(envelope)\n") + TWO_KEYS + "Next");
    EXPECT_EQ(reader.ReadLwsValue(Transparency(item), &item, 0.5f), 1);
    EXPECT_FLOAT_EQ(item.GetTransparency(), 0.75f);
    ASSERT_EQ(item.GetEnvelopes().GetCount(), 1u);
    const envelope_c& envelope = item.GetEnvelopes()[0];
    // The read was given only a field pointer and its owner, yet the envelope must name the right
    // channel of that owner.
    EXPECT_EQ(envelope.channel, null_object_c::CHANNEL_TRANSPARENCY);
    ASSERT_EQ(envelope.keys.size(), 2u);
    EXPECT_FLOAT_EQ(envelope.keys[0].value, 0.75f);
    EXPECT_FLOAT_EQ(envelope.keys[1].value, 2.0f);
    EXPECT_FLOAT_EQ(envelope.keys[1].time, 2.0f);
    EXPECT_EQ(envelope.keys[1].shape, SHAPE_LINEAR);
    EXPECT_EQ(envelope.pre_behavior, 0u);
    EXPECT_EQ(envelope.post_behavior, 2u);
    // Linear between the keys.
    EXPECT_FLOAT_EQ(envelope.Evaluate(1.0f), 1.375f);
    string_c next;
    EXPECT_STREQ(reader.ReadToken(next).c_str(), "Next");
}

// ReadLwsEnvelope starts at the opening brace, without the word "(envelope)" that ReadLwsValue
// expects first. A null owner is allowed: the field still takes the first key, but even a two-key
// curve is dropped and the count is 0.
TEST_F(LwsBlocksTest, WithoutAnOwnerTheFieldIsSetAndNothingAttached)
{
    float field = 0.0f;
    lws_v3_reader_c& reader = Open(TWO_KEYS);
    EXPECT_EQ(reader.ReadLwsEnvelope(&field, nullptr, 1.0f), 0);
    EXPECT_FLOAT_EQ(field, 1.5f);
}

// The six numbers after the shape are 1 to 6, so each expected value shows which position it came
// from. Shape 0 takes the first three as tension, continuity and bias, shapes 1 and 2 take the
// fourth and fifth, and shape 5 takes the first four. Shapes 3 and 4 take none. The unknown shape
// 9 is treated like 0.
TEST_F(LwsBlocksTest, KeyShapesAndTheirParametersAreMapped)
{
    const struct
    {
        int file_shape;
        std::uint32_t shape;
        float tcb[3];
        float param[4];
    } cases[] = {
        {0, SHAPE_TCB, {1, 2, 3}, {0, 0, 0, 0}},     {1, SHAPE_HERMITE, {0, 0, 0}, {4, 5, 0, 0}},
        {2, SHAPE_HERMITE, {0, 0, 0}, {4, 5, 0, 0}}, {3, SHAPE_LINEAR, {0, 0, 0}, {0, 0, 0, 0}},
        {4, SHAPE_STEP, {0, 0, 0}, {0, 0, 0, 0}},    {5, SHAPE_BEZIER2, {0, 0, 0}, {1, 2, 3, 4}},
        {9, SHAPE_TCB, {1, 2, 3}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        null_object_c item("item");
        const std::string key = "Key 7 1 " + std::to_string(c.file_shape) + " 1 2 3 4 5 6\n";
        // The leading key at time 0 is needed because a block with one key attaches no envelope to
        // inspect. The key under test is therefore at index 1.
        lws_v3_reader_c& reader = Open("{ Envelope 2\nKey 0 0 0 0 0 0 0 0 0\n" + key + "}");
        ASSERT_EQ(reader.ReadLwsEnvelope(Transparency(item), &item, 1.0f), 1);
        const envelope_key_c& read = item.GetEnvelopes()[0].keys[1];
        EXPECT_EQ(read.shape, c.shape) << c.file_shape;
        EXPECT_EQ(read.tension, c.tcb[0]) << c.file_shape;
        EXPECT_EQ(read.continuity, c.tcb[1]) << c.file_shape;
        EXPECT_EQ(read.bias, c.tcb[2]) << c.file_shape;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read.param[i], c.param[i]) << c.file_shape << " " << i;
    }
}

// Numbers from 0 to 5 are kept as they stand. The values 7 and -1 lie outside the known ones and
// become 1, as does a missing Behaviors line. Each side is mapped by itself, so "5 -1" gives 5 and
// 1.
TEST_F(LwsBlocksTest, BehaviorsAreMappedAndDefaultToConstant)
{
    const struct
    {
        const char* line;
        std::uint32_t pre;
        std::uint32_t post;
    } cases[] = {
        {"Behaviors 1 7", 1, 1},
        {"Behaviors 0 2", 0, 2},
        {"Behaviors 3 4", 3, 4},
        {"Behaviors 5 -1", 5, 1},
        {"", 1, 1},
    };
    for (const auto& c : cases)
    {
        null_object_c item("item");
        lws_v3_reader_c& reader = Open(
            std::string("{ Envelope 2\nKey 0 0 0 0 0 0 0 0 0\nKey 1 1 0 0 0 0 0 0 0\n") + c.line + "\n}");
        ASSERT_EQ(reader.ReadLwsEnvelope(Transparency(item), &item, 1.0f), 1);
        EXPECT_EQ(item.GetEnvelopes()[0].pre_behavior, c.pre) << c.line;
        EXPECT_EQ(item.GetEnvelopes()[0].post_behavior, c.post) << c.line;
    }
}

// The declared count of 2 limits what is stored: the third Key line is passed over like the word
// Stuff, and the block still succeeds.
TEST_F(LwsBlocksTest, ExtraKeysAndUnknownWordsArePassedOver)
{
    null_object_c item("item");
    lws_v3_reader_c& reader = Open("{ Envelope 2\nKey 1 0 3 0 0 0 0 0 0\nStuff\nKey 2 1 3 0 0 0 0 0 0\n"
                                   "Key 9 2 3 0 0 0 0 0 0\n}");
    ASSERT_EQ(reader.ReadLwsEnvelope(Transparency(item), &item, 1.0f), 1);
    EXPECT_EQ(item.GetEnvelopes()[0].keys.size(), 2u);
}

TEST_F(LwsBlocksTest, MalformedEnvelopesFailWithTheirMessages)
{
    // Too few keys for a declared count of 3 is a count error once the closing brace is met,
    // whereas a missing brace, or a one-key block without its key, runs to the end of the file.
    // The count of two billion must end in the same count message; an attempt to reserve that much
    // memory could throw std::bad_alloc, which FileError does not catch.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"Envelope 2 }", "Begin of envelope not found!"},
        {"{ Curve 2 }", "Envelope identifier not found!"},
        {"{ Envelope 0 }", "Invalid number of keys!"},
        {"{ Envelope -3 }", "Invalid number of keys!"},
        {"{ Envelope x }", "Invalid number of keys!"},
        {"{ Envelope 3\nKey 0 0 0 0 0 0 0 0 0\nKey 1 1 0 0 0 0 0 0 0\n}", "Invalid number of keys!"},
        {"{ Envelope 2\nKey 0 0 0 0 0 0 0 0 0\n", "Unexpected end of file!"},
        {"{ Envelope 1\n}", "Unexpected end of file!"},
        {"{ Envelope 2000000000\nKey 0 0 0 0 0 0 0 0 0\nKey 1 1 0 0 0 0 0 0 0\n}", "Invalid number of keys!"},
    };
    for (const auto& c : cases)
    {
        null_object_c item("item");
        lws_v3_reader_c& reader = Open(c.text);
        EXPECT_EQ(FileError([&] { reader.ReadLwsEnvelope(Transparency(item), &item, 1.0f); }), c.message)
            << c.text;
        // A failed block must leave the owner without a half-read envelope.
        EXPECT_TRUE(item.GetEnvelopes().IsEmpty()) << c.text;
    }
}

// ---- Motion --------------------------------------------------------------------------------------

std::string Channel(int _number, float _first, float _second)
{
    // Two linear keys at times 0 and 1, so the value at time 0.5 is the mean of the two arguments.
    return "Channel " + std::to_string(_number) + "\n{ Envelope\n  2\n  Key " + std::to_string(_first) +
           " 0 3 0 0 0 0 0 0\n  Key " + std::to_string(_second) + " 1 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
}

// The declared count and the number of channels written are separate arguments so that a text can
// promise more than it holds, as Motion(9, 4) does. Channel i runs from i to i + 10, which lets a
// test tell from a value which channel it came from.
std::string Motion(int _count, int _written)
{
    std::string text = "NumChannels " + std::to_string(_count) + "\n";
    for (int i = 0; i < _written; ++i)
        text += Channel(i, static_cast<float>(i), static_cast<float>(i + 10));
    return text;
}

// Channels 0 to 2 go to position, 3 to 5 to rotation and 6 to 8 to scale, so position y reads 1,
// rotation z reads 5 and scale x reads 6. These are the first keys, applied before any animation.
TEST_F(LwsBlocksTest, MotionDrivesPositionRotationAndScaleInOrder)
{
    null_object_c item("item");
    lws_v3_reader_c& reader = Open(Motion(9, 9) + "Next");
    EXPECT_EQ(reader.ReadLwsMotion(&item, 9), 9);
    ASSERT_EQ(item.GetEnvelopes().GetCount(), 9u);
    for (std::uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(item.GetEnvelopes()[i].channel, entity_c::CHANNEL_POSITION + i);
    EXPECT_EQ(item.GetPosition().y, 1.0f);
    EXPECT_EQ(item.GetRotation().z, 5.0f);
    EXPECT_EQ(item.GetScale().x, 6.0f);
    // Channel 3 runs from 3 to 13 over one time unit, so halfway it has gained 5 and rotation x is
    // 8.
    item.Animate(0.5f);
    EXPECT_FLOAT_EQ(item.GetRotation().x, 3.0f + 5.0f);
    string_c next;
    EXPECT_STREQ(reader.ReadToken(next).c_str(), "Next");
}

// The file holds nine channels but the caller asks for six. Scale x keeps 1 instead of taking the
// 6 of the seventh channel, and the surplus blocks are still consumed up to Next.
TEST_F(LwsBlocksTest, ChannelsBeyondTheCallersAreSkipped)
{
    null_object_c item("item");
    lws_v3_reader_c& reader = Open(Motion(9, 9) + "Next");
    EXPECT_EQ(reader.ReadLwsMotion(&item, 6), 6);
    EXPECT_EQ(item.GetEnvelopes().GetCount(), 6u);
    EXPECT_EQ(item.GetScale().x, 1.0f);
    string_c next;
    EXPECT_STREQ(reader.ReadToken(next).c_str(), "Next");
}

TEST_F(LwsBlocksTest, MalformedMotionFailsWithItsMessages)
{
    // The caller asks for six channels, so a file that declares five is refused even though its
    // five are complete. Channel numbers must count up from 0, so a first channel numbered 1
    // fails. In the case with seven, substr(14) drops the line "NumChannels 6" with its line
    // break, and the surplus channel shows that a skipped block still needs its opening brace.
    const struct
    {
        std::string text;
        const char* message;
    } cases[] = {
        {"Channels 9", "Information channels not found!"},
        {Motion(5, 5), "Invalid number of information channels!"},
        {Motion(-1, 0), "Invalid number of information channels!"},
        {"NumChannels 6\n" + Channel(0, 0, 1) + "Chanel 1", "Information channel not found!"},
        {"NumChannels 6\n" + Channel(1, 0, 1), "Invalid information channel number!"},
        {"NumChannels 7\n" + Motion(6, 6).substr(14) + "Channel 6 Envelope }",
         "Begin of envelope not found!"},
        {Motion(9, 4), "Unexpected end of file!"},
    };
    for (const auto& c : cases)
    {
        null_object_c item("item");
        lws_v3_reader_c& reader = Open(c.text);
        EXPECT_EQ(FileError([&] { reader.ReadLwsMotion(&item, 6); }), c.message) << c.text;
    }
}

// ---- Colours, stills and clips --------------------------------------------------------------------

TEST_F(LwsBlocksTest, ColoursAreThreeNumbersOrThreeEnvelopes)
{
    null_object_c item("item");
    // Starting at 9 shows that all three components are written, including the last one, where the
    // word x reads as 0.
    float color[3] = {9, 9, 9};
    lws_v3_reader_c& numbers = Open("0.25 0.5 x");
    EXPECT_EQ(numbers.ReadLwsColorValue(color, &item), 0);
    EXPECT_EQ(color[0], 0.25f);
    EXPECT_EQ(color[1], 0.5f);
    EXPECT_EQ(color[2], 0.0f);

    // One "(envelope)" word introduces all three blocks. The middle one has a single key, so green
    // only gets the constant 0.5 and the count is 2. The attached envelopes must keep their own
    // channel offsets, 0 and 2, and not close the gap.
    light_c light("lamp");
    lws_v3_reader_c& envelopes =
        Open(std::string("(envelope)\n") + TWO_KEYS + "{ Envelope 1 Key 0.5 0 0 0 0 0 0 0 0 }\n" + TWO_KEYS);
    EXPECT_EQ(envelopes.ReadLwsColorValue(light.GetChannel(light_c::CHANNEL_COLOR), &light), 2);
    EXPECT_EQ(light.GetColor().x, 1.5f);
    EXPECT_EQ(light.GetColor().y, 0.5f);
    EXPECT_EQ(light.GetColor().z, 1.5f);
    ASSERT_EQ(light.GetEnvelopes().GetCount(), 2u);
    EXPECT_EQ(light.GetEnvelopes()[0].channel, light_c::CHANNEL_COLOR);
    EXPECT_EQ(light.GetEnvelopes()[1].channel, light_c::CHANNEL_COLOR + 2);
}

TEST_F(LwsBlocksTest, StillsAndClipsGiveTheQuotedFileName)
{
    // The name is taken between the quotes, so the blank in it survives. Further words inside the
    // braces are skipped up to the brace that closes the block, for a clip the outer one.
    lws_v3_reader_c& still = Open("{ Still \"Images/sky line.bmp\"\n  Extra 1\n}\nNext");
    EXPECT_STREQ(still.ReadLwsStill().c_str(), "Images/sky line.bmp");
    lws_v3_reader_c& clip = Open("{ Clip\n  { Still \"back.bmp\" }\n  Other 2\n}\nNext");
    EXPECT_STREQ(clip.ReadLwsClip().c_str(), "back.bmp");
    string_c next;
    EXPECT_STREQ(still.ReadToken(next).c_str(), "Next");
    EXPECT_STREQ(clip.ReadToken(next).c_str(), "Next");

    // Identifiers are matched by case here, so "still" is refused. A name without an opening
    // quote, or without a closing one, is not taken as it stands: the search for the quote runs to
    // the end of the file.
    const struct
    {
        const char* text;
        bool clip;
        const char* message;
    } cases[] = {
        {"Still \"a\" }", false, "Begin of still image not found!"},
        {"{ still \"a\" }", false, "Still image identifier not found!"},
        {"{ Still a.bmp }", false, "Unexpected end of file!"},
        {"{ Still \"a.bmp }", false, "Unexpected end of file!"},
        {"Clip { Still \"a\" } }", true, "Begin of clip not found!"},
        {"{ Image { Still \"a\" } }", true, "Clip identifier not found!"},
        {"{ Clip Still \"a\" } }", true, "Begin of still image not found!"},
        {"{ Clip { Still \"a\" }", true, "Unexpected end of file!"},
    };
    for (const auto& c : cases)
    {
        lws_v3_reader_c& reader = Open(c.text);
        EXPECT_EQ(FileError([&] { c.clip ? reader.ReadLwsClip() : reader.ReadLwsStill(); }), c.message)
            << c.text;
    }
}

// ---- Plug-ins --------------------------------------------------------------------------------------

// A mesh object with meshes named Base, Smile and Frown.
std::unique_ptr<geom_object_c> MorphObject(recording_renderer_c& _renderer)
{
    auto object = std::make_unique<geom_object_c>("Face", &_renderer);
    // The order of the names fixes the indices used by the tests: Base is 0, Smile 1 and Frown 2.
    for (const char* name : {"Base", "Smile", "Frown"})
        object->AddMesh(new mesh_c(name, CubeDefinition(name), &_renderer));
    return object;
}

// The first number of the second line is how many MorfForm blocks to read. The name "smile"
// differs in case from the mesh Smile and must still find it. A plain weight is followed by an
// envelope block too, while "(envelope)" hands the weight over to the block. Comment, Tail and
// Remainder are there to be skipped.
const char MORPH_MIXER[] = "DisplacementHandler 1 LW_MorphMixer\n"
                           "2 0\n"
                           "{ Comment \"x\" }\n"
                           "{ MorfForm\n"
                           "  \"smile\"\n"
                           "  0.25\n"
                           "  { Envelope 1 Key 0.25 0 0 0 0 0 0 0 0 }\n"
                           "}\n"
                           "{ MorfForm\n"
                           "  \"Frown\"\n"
                           "  (envelope)\n"
                           "  { Envelope 2\n"
                           "    Key 0.5 0 3 0 0 0 0 0 0\n"
                           "    Key 1 2 3 0 0 0 0 0 0\n"
                           "  }\n"
                           "  Tail 1\n"
                           "}\n"
                           "Remainder { x }\n"
                           "EndPlugin\n"
                           "Next";

// Smile gets its plain weight with no envelope. Frown starts at 0.5 and reaches 1 at time 2, so at
// time 1 the curve gives 0.75. Base is not named in the text and keeps 0.
TEST_F(LwsBlocksTest, TheMorphMixerSetsWeightsAndAttachesTheirEnvelopes)
{
    recording_renderer_c renderer;
    auto object = MorphObject(renderer);
    lws_v3_reader_c& reader = Open(MORPH_MIXER);
    reader.ReadLwsPlugin(object.get());
    mesh_c* smile = object->GetMesh(1);
    mesh_c* frown = object->GetMesh(2);
    EXPECT_FLOAT_EQ(smile->GetMorphKey(), 0.25f);
    EXPECT_TRUE(smile->GetEnvelopes().IsEmpty());
    EXPECT_FLOAT_EQ(frown->GetMorphKey(), 0.5f);
    ASSERT_EQ(frown->GetEnvelopes().GetCount(), 1u);
    EXPECT_EQ(frown->GetEnvelopes()[0].channel, mesh_c::CHANNEL_MORPH_KEY);
    EXPECT_FLOAT_EQ(frown->GetEnvelopes()[0].Evaluate(1.0f), 0.75f);
    EXPECT_EQ(object->GetMesh(0)->GetMorphKey(), 0.0f);
    string_c next;
    EXPECT_STREQ(reader.ReadToken(next).c_str(), "Next");
}

TEST_F(LwsBlocksTest, OtherPluginsAreSkippedToEndPluginWhateverTheyHold)
{
    recording_renderer_c renderer;
    auto object = MorphObject(renderer);
    // The first text belongs to another handler, so its MorfForm has no effect, and its end word
    // is found in lower case. The second declares 0 forms, so the block that follows is passed
    // over as well. Both would set Smile to 1 if they were read.
    for (const char* text :
         {"ItemMotionHandler 1 Jitter\n{ MorfForm \"Smile\" 1 }\nKey 1\nendplugin\nNext",
          "displacementhandler 1 lw_morphmixer\n0 0\n{ MorfForm \"Smile\" 1 }\nEndPlugin\nNext"})
    {
        lws_v3_reader_c& reader = Open(text);
        reader.ReadLwsPlugin(object.get());
        EXPECT_EQ(object->GetMesh(1)->GetMorphKey(), 0.0f) << text;
        string_c next;
        EXPECT_STREQ(reader.ReadToken(next).c_str(), "Next") << text;
    }
}

TEST_F(LwsBlocksTest, AnUnknownMorphNameOrAShortMixerFails)
{
    recording_renderer_c renderer;
    auto object = MorphObject(renderer);
    lws_v3_reader_c& unknown = Open("DisplacementHandler 1 LW_MorphMixer 1 0 { MorfForm \"Grin\" 1 { "
                                    "Envelope 1 Key 1 0 0 0 0 0 0 0 0 } }");
    // FileError is not used because the error expected here is a list_error_c, whose GetItemName
    // must also give the name that was not found.
    try
    {
        unknown.ReadLwsPlugin(object.get());
        // Without this the test would pass when nothing is thrown.
        ADD_FAILURE() << "no error";
    }
    catch (const list_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Could not find item!");
        EXPECT_STREQ(error.GetItemName().c_str(), "Grin");
    }
    // Three forms are declared and one is given. The search for the second does not stop at
    // EndPlugin, so the error is the end of the file.
    lws_v3_reader_c& short_mixer = Open("DisplacementHandler 1 LW_MorphMixer 3 0 { MorfForm \"Smile\" 1 "
                                        "{ Envelope 1 Key 1 0 0 0 0 0 0 0 0 } } EndPlugin Next");
    EXPECT_EQ(FileError([&] { short_mixer.ReadLwsPlugin(object.get()); }), "Unexpected end of file!");
}

// Every cut of a text that holds each kind of block fails cleanly or reads what is there.
TEST_F(LwsBlocksTest, EveryCutOfTheBlocksFailsCleanly)
{
    recording_renderer_c renderer;
    // The blocks stand in the order in which the reads below consume them. Motion holds seven
    // channels and six are asked for, so cuts inside a skipped channel are covered too, and the
    // three blocks after the second "(envelope)" make up one colour.
    const std::string text = std::string("(envelope)\n") + TWO_KEYS + Motion(7, 7) + "(envelope)\n" +
                             TWO_KEYS + TWO_KEYS + TWO_KEYS + "{ Clip { Still \"a b\" } }\n" + MORPH_MIXER;
    // The full text is never tried, since length stays below its size. The line break and Next
    // after EndPlugin take 5 characters, so cuts from size - 5 on may read through. A shorter cut
    // must throw one of the two caught types; an exception of an unrelated type escapes and fails
    // the test.
    for (std::size_t length = 0; length < text.size(); ++length)
    {
        auto object = MorphObject(renderer);
        null_object_c item("item");
        float color[3];
        lws_v3_reader_c& reader = Open(text.substr(0, length));
        try
        {
            reader.ReadLwsValue(Transparency(item), &item, 1.0f);
            reader.ReadLwsMotion(&item, 6);
            reader.ReadLwsColorValue(color, nullptr);
            reader.ReadLwsClip();
            reader.ReadLwsPlugin(object.get());
            // Only a cut after "EndPlugin" leaves something that still reads.
            EXPECT_GE(length, text.size() - 5) << length;
        }
        catch (const file_error_c&)
        {
        }
        catch (const list_error_c&)
        {
            // A morph name cut short names no mesh.
        }
        // Readers go first because they were built on the files. Emptying files also makes Open
        // use the same name again, so each cut replaces the last text in memory instead of adding
        // another.
        readers.clear();
        files.clear();
    }
}

} // namespace
