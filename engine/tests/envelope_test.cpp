#include "engine/envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <string>

#include "engine/tests/engine_test_support.h"

namespace
{

envelope_key_c Key(float _time, float _value, std::uint32_t _shape = SHAPE_TCB)
{
    envelope_key_c key;
    key.time = _time;
    key.value = _value;
    key.shape = _shape;
    return key;
}

envelope_key_c WithTcb(envelope_key_c _key, float _tension, float _continuity, float _bias)
{
    _key.tension = _tension;
    _key.continuity = _continuity;
    _key.bias = _bias;
    return _key;
}

envelope_key_c WithParams(envelope_key_c _key, float _p0, float _p1, float _p2, float _p3)
{
    _key.param[0] = _p0;
    _key.param[1] = _p1;
    _key.param[2] = _p2;
    _key.param[3] = _p3;
    return _key;
}

envelope_c Envelope(std::initializer_list<envelope_key_c> _keys, std::uint32_t _pre = BEHAVIOR_CONSTANT,
                    std::uint32_t _post = BEHAVIOR_CONSTANT)
{
    envelope_c envelope;
    envelope.keys = _keys;
    envelope.pre_behavior = _pre;
    envelope.post_behavior = _post;
    return envelope;
}

struct value_case_c
{
    const char* what;
    envelope_c envelope;
    float time;
    float expected;
    float tolerance;
};

void PrintTo(const value_case_c& _case, std::ostream* _stream)
{
    *_stream << _case.what << " at " << _case.time;
}

class EnvelopeValueTest : public ::testing::TestWithParam<value_case_c>
{
};

TEST_P(EnvelopeValueTest, MatchesTheHandComputedValue)
{
    const value_case_c& test = GetParam();
    EXPECT_NEAR(test.envelope.Evaluate(test.time), test.expected, test.tolerance) << test.what;
}

// Two linear keys (0 s, 1) and (2 s, 5): inside them the value is 1 + 2t.
envelope_c Ramp(std::uint32_t _pre, std::uint32_t _post)
{
    return Envelope({Key(0, 1), Key(2, 5, SHAPE_LINEAR)}, _pre, _post);
}

// Uneven spacing, so that every time ratio differs from 1; the middle key has all three TCB values.
envelope_c UnevenTcb()
{
    return Envelope({Key(0, 0), WithTcb(Key(1, 10), 0.5f, 0.2f, -0.4f), Key(3, 4)});
}

// Hermite keys with explicit tangents, unevenly spaced.
envelope_c Hermite()
{
    return Envelope({WithParams(Key(0, 0, SHAPE_HERMITE), 0, 2, 0, 0),
                     WithParams(Key(2, 4, SHAPE_HERMITE), 1, -1, 0, 0),
                     WithParams(Key(3, 5, SHAPE_HERMITE), 3, 0, 0, 0)});
}

// Both handles given: time control points 0, 0.5, 1.5, 2 and values 0, 1, 4, 4.
envelope_c BezierBoth()
{
    return Envelope({WithParams(Key(0, 0, SHAPE_BEZIER2), 0, 0, 0.5f, 1),
                     WithParams(Key(2, 4, SHAPE_BEZIER2), -0.5f, 0, 0, 0)});
}

// The first key is Hermite: its handle is a third of the way in time and a third of its outgoing
// tangent (3) in value, so the time control points are 0, 1, 2, 3 and the curve is linear in time.
envelope_c BezierAfterHermite()
{
    return Envelope({WithParams(Key(0, 0, SHAPE_HERMITE), 0, 3, 0, 0),
                     WithParams(Key(3, 6, SHAPE_BEZIER2), -1, 0, 0, 0)});
}

const float kExact = 1e-5f;

INSTANTIATE_TEST_SUITE_P(
    Shapes, EnvelopeValueTest,
    ::testing::Values(
        // The worked example: (0 s, 0) and (1 s, 10).
        value_case_c{"linear inside", Envelope({Key(0, 0), Key(1, 10, SHAPE_LINEAR)}), 0.5f, 5.0f, kExact},
        value_case_c{"linear post constant", Envelope({Key(0, 0), Key(1, 10, SHAPE_LINEAR)}), 2.0f, 10.0f,
                     kExact},
        value_case_c{"linear post linear",
                     Envelope({Key(0, 0), Key(1, 10, SHAPE_LINEAR)}, BEHAVIOR_CONSTANT, BEHAVIOR_LINEAR),
                     2.0f, 20.0f, kExact},
        value_case_c{"linear pre reset",
                     Envelope({Key(0, 0), Key(1, 10, SHAPE_LINEAR)}, BEHAVIOR_RESET, BEHAVIOR_CONSTANT),
                     -0.5f, 0.0f, kExact},
        // TCB, segment 0-1: out = b d = 10; in = r (a d + b (4 - 10)) with r = 1/3, a = 0.24,
        // b = 0.84, so -0.88; Hermite weights at u = 0.5: 0.5, 0.5, 0.125, -0.125.
        value_case_c{"tcb first segment", UnevenTcb(), 0.5f, 6.36f, kExact},
        // Segment 1-3 at u = 0.5: out = 2/3 (0.36 x 10 + 0.56 x -6) = 0.16; in = a d = -6.
        value_case_c{"tcb second segment", UnevenTcb(), 2.0f, 7.77f, kExact},
        value_case_c{"tcb at a key", UnevenTcb(), 1.0f, 10.0f, 0.0f},
        value_case_c{"tcb at the last key", UnevenTcb(), 3.0f, 4.0f, 0.0f},
        // Hermite, segment 0-2 at u = 0.5: out = 2, in = 1 x (2 / 3).
        value_case_c{"hermite first segment", Hermite(), 1.0f, 2.0f + 0.25f - 0.125f * 2.0f / 3.0f, kExact},
        // Segment 2-3 at u = 0.5: out = -1 x (1 / 3), in = 3 (no next key).
        value_case_c{"hermite second segment", Hermite(), 2.5f, 4.5f - 0.125f / 3.0f - 0.375f, kExact},
        // X(0.5) is exactly 1: Y(0.5) = -5/8 + 6/4 + 3/2.
        value_case_c{"bezier at the middle", BezierBoth(), 1.0f, 2.375f, kExact},
        // X(s) = 0.5 at s = 0.27254795, Y there 1.1621106; the search stops within 0.0001 in time.
        value_case_c{"bezier off the middle", BezierBoth(), 0.5f, 1.1621106f, 5e-4f},
        // X(s) = 3s: t = 1.5 is s = 0.5, Y = -9/8 + 12/4 + 3/2; t = 0.75 is s = 0.25.
        value_case_c{"bezier after hermite middle", BezierAfterHermite(), 1.5f, 3.375f, kExact},
        value_case_c{"bezier after hermite quarter", BezierAfterHermite(), 0.75f, 1.359375f, kExact},
        // A step key holds the previous value until its own time.
        value_case_c{"step before its key",
                     Envelope({Key(0, 1), Key(1, 5, SHAPE_STEP), Key(2, 9, SHAPE_LINEAR)}), 0.999f, 1.0f,
                     0.0f},
        value_case_c{"step at its key", Envelope({Key(0, 1), Key(1, 5, SHAPE_STEP), Key(2, 9, SHAPE_LINEAR)}),
                     1.0f, 5.0f, 0.0f},
        value_case_c{"linear after a step",
                     Envelope({Key(0, 1), Key(1, 5, SHAPE_STEP), Key(2, 9, SHAPE_LINEAR)}), 1.5f, 7.0f,
                     kExact},
        value_case_c{"unknown shape gives the offset alone", Envelope({Key(0, 3), Key(1, 5, 9)}), 0.5f, 0.0f,
                     0.0f},
        value_case_c{"no keys", Envelope({}), 1.0f, 0.0f, 0.0f},
        value_case_c{"one key", Envelope({Key(4, 7)}), -100.0f, 7.0f, 0.0f}));

INSTANTIATE_TEST_SUITE_P(
    Behaviors, EnvelopeValueTest,
    ::testing::Values(
        value_case_c{"post reset", Ramp(BEHAVIOR_CONSTANT, BEHAVIOR_RESET), 3.0f, 0.0f, 0.0f},
        value_case_c{"post constant", Ramp(BEHAVIOR_CONSTANT, BEHAVIOR_CONSTANT), 3.0f, 5.0f, 0.0f},
        // 5 s wraps to 1 s.
        value_case_c{"post repeat", Ramp(BEHAVIOR_CONSTANT, BEHAVIOR_REPEAT), 5.0f, 3.0f, kExact},
        // Odd cycles mirror: 3 s gives 1 s, 3.5 s gives 0.5 s; the even cycle at 4.5 s does not.
        value_case_c{"post oscillate odd", Ramp(BEHAVIOR_CONSTANT, BEHAVIOR_OSCILLATE), 3.0f, 3.0f, kExact},
        value_case_c{"post oscillate odd off centre", Ramp(BEHAVIOR_CONSTANT, BEHAVIOR_OSCILLATE), 3.5f, 2.0f,
                     kExact},
        value_case_c{"post oscillate even", Ramp(BEHAVIOR_CONSTANT, BEHAVIOR_OSCILLATE), 4.5f, 2.0f, kExact},
        // Cycle 2 adds 2 x (5 - 1).
        value_case_c{"post offset repeat", Ramp(BEHAVIOR_CONSTANT, BEHAVIOR_OFFSET_REPEAT), 5.0f, 11.0f,
                     kExact},
        // Slope in / span = 4 / 2.
        value_case_c{"post linear", Ramp(BEHAVIOR_CONSTANT, BEHAVIOR_LINEAR), 3.0f, 7.0f, kExact},
        value_case_c{"pre reset", Ramp(BEHAVIOR_RESET, BEHAVIOR_CONSTANT), -1.0f, 0.0f, 0.0f},
        value_case_c{"pre constant", Ramp(BEHAVIOR_CONSTANT, BEHAVIOR_CONSTANT), -1.0f, 1.0f, 0.0f},
        // -0.5 s wraps to 1.5 s in cycle -1.
        value_case_c{"pre repeat", Ramp(BEHAVIOR_REPEAT, BEHAVIOR_CONSTANT), -0.5f, 4.0f, kExact},
        value_case_c{"pre oscillate", Ramp(BEHAVIOR_OSCILLATE, BEHAVIOR_CONSTANT), -0.5f, 2.0f, kExact},
        value_case_c{"pre offset repeat", Ramp(BEHAVIOR_OFFSET_REPEAT, BEHAVIOR_CONSTANT), -0.5f, 0.0f,
                     kExact},
        // -2.5 s wraps to 1.5 s in cycle -2: 4 - 2 x 4.
        value_case_c{"pre offset repeat two cycles", Ramp(BEHAVIOR_OFFSET_REPEAT, BEHAVIOR_CONSTANT), -2.5f,
                     -4.0f, kExact},
        value_case_c{"pre linear", Ramp(BEHAVIOR_LINEAR, BEHAVIOR_CONSTANT), -1.0f, -1.0f, kExact},
        // Unknown behaviour codes hold the end keys' values.
        value_case_c{"unknown pre code", Ramp(7, BEHAVIOR_CONSTANT), -1.0f, 1.0f, 0.0f},
        value_case_c{"unknown post code", Ramp(BEHAVIOR_CONSTANT, 200), 9.0f, 5.0f, 0.0f},
        // Keys from 1 s to 3 s: 3.5 s is half a second back from the end, so 2.5 s, value 1 + 2 x 1.5.
        value_case_c{"oscillate mirrors within the keys' range",
                     Envelope({Key(1, 1), Key(3, 5, SHAPE_LINEAR)}, BEHAVIOR_CONSTANT, BEHAVIOR_OSCILLATE),
                     3.5f, 4.0f, kExact},
        value_case_c{"oscillate before keys starting late",
                     Envelope({Key(1, 1), Key(3, 5, SHAPE_LINEAR)}, BEHAVIOR_OSCILLATE, BEHAVIOR_CONSTANT),
                     0.5f, 2.0f, kExact},
        // Linear extrapolation with the tangent of the shape of the first key: Hermite param[1] = 3
        // over a span of 2; Bezier param[3] x span / param[2] = 1 x 2 / 0.5 over 2; a Bezier
        // param[2] of 0 multiplies by 100000 instead.
        value_case_c{"pre linear hermite",
                     Envelope({WithParams(Key(0, 1, SHAPE_HERMITE), 0, 3, 0, 0), Key(2, 9, SHAPE_LINEAR)},
                              BEHAVIOR_LINEAR),
                     -2.0f, -2.0f, kExact},
        value_case_c{"pre linear bezier",
                     Envelope({WithParams(Key(0, 0, SHAPE_BEZIER2), 0, 0, 0.5f, 1), Key(2, 4, SHAPE_LINEAR)},
                              BEHAVIOR_LINEAR),
                     -1.0f, -2.0f, kExact},
        value_case_c{"pre linear flat bezier handle",
                     Envelope({WithParams(Key(0, 0, SHAPE_BEZIER2), 0, 0, 0, 1), Key(2, 4, SHAPE_LINEAR)},
                              BEHAVIOR_LINEAR),
                     -1.0f, -100000.0f, 0.5f},
        // Post linear with a TCB last key: in = a d with a = (1 - 0.5)(1 - 0)(1 + 0) = 0.5.
        value_case_c{
            "post linear tcb",
            Envelope({Key(0, 0), WithTcb(Key(2, 4), 0.5f, 0, 0)}, BEHAVIOR_CONSTANT, BEHAVIOR_LINEAR), 4.0f,
            6.0f, kExact}));

// Keys at equal times make time spans of zero; every value must stay a number.
TEST(EnvelopeEdgeTest, KeysAtEqualTimesGiveFiniteValues)
{
    envelope_c same_time = Envelope({Key(1, 3), Key(1, 7, SHAPE_LINEAR)}, BEHAVIOR_LINEAR, BEHAVIOR_LINEAR);
    EXPECT_EQ(same_time.Evaluate(0.0f), 3.0f);
    EXPECT_EQ(same_time.Evaluate(2.0f), 7.0f);
    EXPECT_EQ(same_time.Evaluate(1.0f), 3.0f);
    same_time.post_behavior = BEHAVIOR_REPEAT;
    EXPECT_EQ(same_time.Evaluate(5.0f), 3.0f);

    // Three keys at one time: the ratios around the zero-length segments divide 0 by 0.
    envelope_c crowded = Envelope({Key(0, 0), Key(1, 2), Key(1, 6), Key(1, 7), Key(2, 8)});
    for (int step = -4; step <= 12; ++step)
        EXPECT_TRUE(std::isfinite(crowded.Evaluate(step * 0.25f))) << step;

    // Keys out of order: the key after a segment can share the time of the segment's first key.
    envelope_c unordered = Envelope({Key(0, 0), Key(2, 4), Key(0, 8), Key(3, 9)});
    for (int step = -4; step <= 12; ++step)
        EXPECT_TRUE(std::isfinite(unordered.Evaluate(step * 0.25f))) << step;
    envelope_c unordered_hermite =
        Envelope({Key(0, 0), WithParams(Key(2, 4, SHAPE_HERMITE), 1, 1, 0, 0), Key(0, 8), Key(3, 9)});
    EXPECT_TRUE(std::isfinite(unordered_hermite.Evaluate(1.0f)));
}

TEST(EnvelopeEdgeTest, BezierSearchStopsOnACurveThatNeverComesClose)
{
    // Handles a million seconds long fold the time coordinate back and forth: where the search
    // closes in on 0.7 s or 0.9 s, one step of the curve parameter moves the time by far more than
    // the tolerance, and without a bound the halving would go on for ever.
    envelope_c folded = Envelope({WithParams(Key(0, 0, SHAPE_BEZIER2), 0, 0, 1e6f, 0),
                                  WithParams(Key(1, 1, SHAPE_BEZIER2), -1e6f, 0, 0, 0)});
    for (float time : {0.7f, 0.9f})
    {
        float value = folded.Evaluate(time);
        EXPECT_TRUE(std::isfinite(value)) << time;
        // The values' control points are 0, 0, 1, 1: the curve stays within them.
        EXPECT_GE(value, 0.0f) << time;
        EXPECT_LE(value, 1.0f) << time;
    }
}

TEST(EnvelopeEdgeTest, TimesFarOutsideAndNotANumberStayFinite)
{
    envelope_c repeat = Ramp(BEHAVIOR_OFFSET_REPEAT, BEHAVIOR_OSCILLATE);
    EXPECT_TRUE(std::isfinite(repeat.Evaluate(1e30f)));
    EXPECT_TRUE(std::isfinite(repeat.Evaluate(-1e30f)));
    EXPECT_TRUE(std::isnan(repeat.Evaluate(std::nanf(""))));
}

// An owner with a few float channels.
class owner_c : public animated_c
{
public:
    float* GetChannel(std::uint32_t _channel) override
    {
        return _channel >= 1 && _channel <= 3 ? &values[_channel - 1] : nullptr;
    }

    float values[3] = {-1.0f, -1.0f, -1.0f};
};

TEST(EnvelopeListTest, EvaluateAndRewindWriteEachChannelAndIgnoreUnknownOnes)
{
    envelope_list_c list;
    envelope_c first = Envelope({Key(0, 2), Key(1, 4, SHAPE_LINEAR)});
    first.channel = 1;
    envelope_c third = Envelope({Key(0, 10), Key(2, 30, SHAPE_LINEAR)});
    third.channel = 3;
    envelope_c nowhere = Envelope({Key(0, 5), Key(1, 6, SHAPE_LINEAR)});
    nowhere.channel = 1000;
    envelope_c empty(2);
    list.Add(first);
    list.Add(third);
    list.Add(nowhere);
    list.Add(empty);

    owner_c owner;
    list.Evaluate(owner, 0.5f);
    EXPECT_FLOAT_EQ(owner.values[0], 3.0f);
    EXPECT_FLOAT_EQ(owner.values[1], 0.0f); // no keys
    EXPECT_FLOAT_EQ(owner.values[2], 15.0f);

    owner.values[1] = -1.0f;
    list.Rewind(owner);
    EXPECT_EQ(owner.values[0], 2.0f);
    EXPECT_EQ(owner.values[1], 0.0f);
    EXPECT_EQ(owner.values[2], 10.0f);
}

// ---- Streams ----------------------------------------------------------------------------------

envelope_list_c SampleList()
{
    envelope_c a =
        Envelope({WithParams(WithTcb(Key(0.5f, 1.5f, SHAPE_HERMITE), 0.1f, 0.2f, 0.3f), 1, 2, 3, 4),
                  WithParams(Key(2, -3, SHAPE_BEZIER2), -0.5f, 0.25f, 0.75f, 8)},
                 BEHAVIOR_OSCILLATE, BEHAVIOR_LINEAR);
    a.channel = 7;
    envelope_c b = Envelope({}, BEHAVIOR_RESET, BEHAVIOR_OFFSET_REPEAT);
    b.channel = 21;
    envelope_list_c list;
    list.Add(a);
    list.Add(b);
    return list;
}

void ExpectSameKeys(const envelope_c& _a, const envelope_c& _b)
{
    ASSERT_EQ(_a.keys.size(), _b.keys.size());
    for (std::size_t i = 0; i < _a.keys.size(); ++i)
    {
        const envelope_key_c& x = _a.keys[i];
        const envelope_key_c& y = _b.keys[i];
        EXPECT_EQ(x.value, y.value);
        EXPECT_EQ(x.time, y.time);
        EXPECT_EQ(x.shape, y.shape);
        EXPECT_EQ(x.tension, y.tension);
        EXPECT_EQ(x.continuity, y.continuity);
        EXPECT_EQ(x.bias, y.bias);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(x.param[p], y.param[p]);
    }
}

TEST(EnvelopeStreamTest, OneEnvelopeHasTheDocumentedBytes)
{
    envelope_c envelope =
        Envelope({WithParams(WithTcb(Key(2.0f, 1.5f, SHAPE_LINEAR), 0.25f, 0, -1), 0, 0, 0, 0.5f)},
                 BEHAVIOR_REPEAT, BEHAVIOR_LINEAR);
    envelope.channel = 3;
    envelope_list_c list;
    list.Add(envelope);
    ofs_file_c file;
    list.Write(file);

    layout_c expected;
    expected.U32(1);                                 // envelope count
    expected.U32(3).U32(1);                          // channel, key count
    expected.U32(0x3FC00000).U32(0x40000000);        // value 1.5, time 2
    expected.U8(3).Pad(3);                           // shape, padding
    expected.U32(0x3E800000).U32(0).U32(0xBF800000); // tension, continuity, bias
    expected.U32(0).U32(0).U32(0).U32(0x3F000000);   // params
    expected.U8(2).U8(5);                            // pre, post behaviour
    EXPECT_EQ(Hex(Contents(file)), Hex(expected.bytes));
}

TEST(EnvelopeStreamTest, ListRoundTrips)
{
    envelope_list_c list = SampleList();
    ofs_file_c file;
    list.Write(file);
    file << std::uint32_t(0xC0FFEE); // something after the list

    input_images_c images;
    auto input = images.Open(Contents(file));
    envelope_list_c read;
    read.Add(envelope_c(99)); // replaced, not appended to
    read.Read(*input);
    ASSERT_EQ(read.GetCount(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(read[i].channel, list[i].channel);
        EXPECT_EQ(read[i].pre_behavior, list[i].pre_behavior);
        EXPECT_EQ(read[i].post_behavior, list[i].post_behavior);
        ExpectSameKeys(read[i], list[i]);
    }
    std::uint32_t after = 0;
    *input >> after;
    EXPECT_EQ(after, 0xC0FFEEu);
}

void ExpectUnexpectedEnd(const bytes_t& _bytes, const char* _what)
{
    input_images_c images;
    auto input = images.Open(_bytes);
    envelope_list_c list;
    list.Add(envelope_c(5));
    try
    {
        list.Read(*input);
        ADD_FAILURE() << _what << ": no error";
    }
    catch (const file_error_c& error)
    {
        EXPECT_STREQ(error.what(), "Unexpected end of file!") << _what;
        EXPECT_STREQ(error.GetFileName().c_str(), "image.bin") << _what;
    }
    EXPECT_EQ(list.GetCount(), 0u) << _what;
}

TEST(EnvelopeStreamTest, CountsBeyondTheBytesLeftAndCutStreamsAreErrors)
{
    ExpectUnexpectedEnd({}, "no count");
    ExpectUnexpectedEnd(layout_c().U32(0xFFFFFFFF).bytes, "huge envelope count");
    // Two envelopes announced, bytes for one.
    ExpectUnexpectedEnd(layout_c().U32(2).U32(1).U32(0).U8(1).U8(1).bytes, "second envelope missing");
    // One key announced: 40 bytes of key and 2 behaviour bytes needed, 41 there.
    ExpectUnexpectedEnd(layout_c().U32(1).U32(1).U32(1).Pad(41).bytes, "key count beyond the bytes");
    ExpectUnexpectedEnd(layout_c().U32(1).U32(1).U32(0x7FFFFFFF).Pad(64).bytes, "huge key count");
    ExpectUnexpectedEnd(layout_c().U32(1).U32(1).U32(0).U8(1).bytes, "post behaviour missing");

    // Every shorter prefix of a good list fails the same way.
    ofs_file_c file;
    SampleList().Write(file);
    bytes_t whole = Contents(file);
    for (std::size_t size = 0; size < whole.size(); ++size)
        ExpectUnexpectedEnd(bytes_t(whole.begin(), whole.begin() + size),
                            ("prefix " + std::to_string(size)).c_str());
}

} // namespace
