/*
 * Plays short buffers through the DirectSound mixer and compares the samples, play cursors and
 * events that result with values worked out by hand. With manual output on, a test pulls the mix
 * itself through RenderFrames, so sound advances by exact frame counts and not by the clock. The
 * output is interleaved 16-bit stereo, and sources at 44100 Hz advance one frame for each frame
 * rendered. The switch for manual output is global: it goes on before a device is created and off
 * again after the device is released. The fixtures do this for their tests, the limiter, recording
 * and thread tests do it themselves, and the last test leaves it off to exercise the real output.
 */
#include "platform/dsound/dsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/testing/dsound_test.h"

namespace
{
// Builds an integer PCM format whose block size and byte rate follow from the other values: stereo
// at 16 bits and 44100 Hz gives 4 bytes a frame and 176400 a second. Unsupported depths pass
// through unchecked, which the refusal test relies on for 24 bits.
WAVEFORMATEX Pcm(WORD _channels, DWORD _rate, WORD _bits)
{
    WORD align = static_cast<WORD>(_channels * _bits / 8);
    return {WAVE_FORMAT_PCM, _channels, _rate, _rate * align, align, _bits, 0};
}

// A secondary buffer of _device holding _data.
IDirectSoundBuffer* MakeFilledBuffer(IDirectSound* _device, DWORD _flags, const WAVEFORMATEX& _format,
                                     const std::vector<std::uint8_t>& _data)
{
    // The description takes a pointer to a format that is not const, so it gets a local copy.
    WAVEFORMATEX format = _format;
    DSBUFFERDESC description{sizeof(DSBUFFERDESC), _flags, static_cast<DWORD>(_data.size()), 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    // A fatal assertion needs a function returning void, so failure is only recorded here and the
    // caller has to cope with the null result.
    EXPECT_EQ(_device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    if (buffer == nullptr)
    {
        return nullptr;
    }
    void* first = nullptr;
    DWORD first_bytes = 0;
    // Locking from offset 0 for the whole length cannot wrap, so no second region is asked for.
    EXPECT_EQ(buffer->Lock(0, static_cast<DWORD>(_data.size()), &first, &first_bytes, nullptr, nullptr, 0),
              DS_OK);
    std::memcpy(first, _data.data(), first_bytes);
    EXPECT_EQ(buffer->Unlock(first, first_bytes, nullptr, 0), DS_OK);
    return buffer;
}

// Holds an exclusive device with its primary buffer and 3D listener, and owns the secondary
// buffers made through MakeBuffer. Manual output keeps time still between calls to Render, so a
// test can set up several sounds and have them begin on the same frame.
class mixer_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dsound_test::SetManualOutput(true);
        ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
        ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
        // A primary buffer is described with no size and no format. The 3D flag is what makes the
        // listener available, and the volume flag lets the primary's volume act as master volume.
        DSBUFFERDESC description{sizeof(DSBUFFERDESC),
                                 DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME,
                                 0,
                                 0,
                                 nullptr,
                                 {}};
        ASSERT_EQ(device->CreateSoundBuffer(&description, &primary, nullptr), DS_OK);
        ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)),
                  DS_OK);
    }

    // Everything made from the device is released before the device itself, whose count then has
    // to reach zero. An extra reference kept on the device by a test would show up here.
    void TearDown() override
    {
        for (IDirectSoundBuffer* buffer : made)
        {
            buffer->Release();
        }
        listener->Release();
        primary->Release();
        EXPECT_EQ(device->Release(), 0u);
        dsound_test::SetManualOutput(false);
    }

    // The fixture keeps the reference and drops it in TearDown, so a test may stop the buffer but
    // must not release it.
    IDirectSoundBuffer* MakeBuffer(DWORD _flags, const WAVEFORMATEX& _format,
                                   const std::vector<std::uint8_t>& _data)
    {
        IDirectSoundBuffer* buffer = MakeFilledBuffer(device, _flags, _format, _data);
        if (buffer == nullptr)
        {
            return nullptr;
        }
        made.push_back(buffer);
        return buffer;
    }

    // Advances the mix by _frames and returns two samples for each: left at index 2 * i, right at
    // 2 * i + 1. Successive calls carry on where the last one stopped.
    std::vector<std::int16_t> Render(std::uint32_t _frames)
    {
        std::vector<std::int16_t> out(_frames * 2);
        dsound_test::RenderFrames(device, _frames, out.data());
        return out;
    }

    IDirectSound* device = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    IDirectSound3DListener* listener = nullptr;
    // Each entry stands for one reference to release, duplicates added by hand included.
    std::vector<IDirectSoundBuffer*> made;
};

// Lays samples out as little-endian 16-bit PCM: -2 is 0xFFFE and becomes FE FF. The masks drop the
// sign bits that the promotion to int and the right shift bring in.
std::vector<std::uint8_t> Samples16(const std::vector<std::int16_t>& _values)
{
    std::vector<std::uint8_t> bytes;
    for (std::int16_t value : _values)
    {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    return bytes;
}

// A mono 16-bit tone of constant value, enough to measure gains.
std::vector<std::uint8_t> Constant16(std::int16_t _value, std::size_t _frames)
{
    return Samples16(std::vector<std::int16_t>(_frames, _value));
}

TEST_F(mixer_test_c, UnityGainPlaysStereoSamplesBitForBitAndStopsAtTheEnd)
{
    std::vector<std::int16_t> values;
    for (int i = 0; i < 512; ++i)
    {
        // Spreads the samples over the whole 16-bit range, starting at -32768 and -24849. As 7919
        // is odd, none of the 512 values repeats, so a dropped, doubled or swapped sample cannot
        // go unnoticed.
        values.push_back(static_cast<std::int16_t>((i * 7919) % 65536 - 32768));
    }
    IDirectSoundBuffer* buffer = MakeBuffer(DSBCAPS_STATIC, Pcm(2, 44100, 16), Samples16(values));
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    // The 512 samples make 256 stereo frames. Splitting them into 200 and 56 also shows that the
    // cursor carries over between renders without a gap.
    std::vector<std::int16_t> out = Render(200);
    std::vector<std::int16_t> rest = Render(56);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, values);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    // A buffer that does not loop stops by itself at its end, which clears the playing bit, and
    // the frames after that are silence.
    EXPECT_EQ(status, 0u);
    for (std::int16_t value : Render(10))
    {
        EXPECT_EQ(value, 0);
    }
}

TEST_F(mixer_test_c, EightBitMonoGoesToBothChannels)
{
    IDirectSoundBuffer* buffer = MakeBuffer(0, Pcm(1, 44100, 8), {0x80, 0x00, 0xFF, 0x90});
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Samples of 8 bits are unsigned around 0x80 and widen as (value - 128) * 256: 0x00 gives
    // -32768, 0xFF gives 32512 and 0x90 gives 4096. The fifth frame is the first one again, since
    // the buffer loops after four.
    std::vector<std::int16_t> expected = {0, 0, -32768, -32768, 32512, 32512, 4096, 4096, 0, 0};
    EXPECT_EQ(Render(5), expected);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
}

// Volume and pan are in hundredths of a decibel, so a setting v scales by 10^(v / 2000), and -600
// gives 0.501. A negative pan turns down the right channel and a positive one the left, on top of
// the volume: -1000 with pan -600 leaves 0.316 on the left and 10^(-1600 / 2000) = 0.158 on the
// right.
TEST_F(mixer_test_c, VolumeAndPanFollowTheDecibelLaw)
{
    struct case_c
    {
        LONG volume;
        LONG pan;
        double left;
        double right;
    };
    const case_c cases[] = {
        {-600, 0, 0.501187, 0.501187},     {0, -10000, 1.0, 0.00001}, {0, 2000, 0.1, 1.0},
        {-1000, -600, 0.316228, 0.158489}, {0, 0, 1.0, 1.0},
    };
    for (const case_c& test : cases)
    {
        IDirectSoundBuffer* buffer =
            MakeBuffer(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, Pcm(1, 44100, 16), Constant16(20000, 64));
        ASSERT_EQ(buffer->SetVolume(test.volume), DS_OK);
        ASSERT_EQ(buffer->SetPan(test.pan), DS_OK);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        std::vector<std::int16_t> out = Render(4);
        // Buffers of earlier cases live on until TearDown, so each is stopped or its loop would
        // add to the next measurement.
        ASSERT_EQ(buffer->Stop(), DS_OK);
        // Allows a tenth of a percent for the gain and half a unit for rounding to whole samples.
        // At pan -10000 the right channel is 0.2, so the half unit is what lets a 0 pass.
        EXPECT_NEAR(out[0], 20000 * test.left, 20000 * test.left * 0.001 + 0.5)
            << test.volume << " " << test.pan;
        EXPECT_NEAR(out[1], 20000 * test.right, 20000 * test.right * 0.001 + 0.5)
            << test.volume << " " << test.pan;
    }
}

TEST_F(mixer_test_c, OutOfRangeControlsAndMissingCapabilitiesAreRefused)
{
    IDirectSoundBuffer* buffer =
        MakeBuffer(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY, Pcm(1, 22050, 16), Constant16(1, 16));
    // Volume runs from -10000 to 0: it can only attenuate, so even 1 is too much.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    // Zero is a valid pan; the call fails because the buffer was made without DSBCAPS_CTRLPAN.
    EXPECT_EQ(buffer->SetPan(0), DSERR_CONTROLUNAVAIL);
    // These two values lie just outside the accepted range of 100 to 200000 Hz.
    EXPECT_EQ(buffer->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(200001), DSERR_INVALIDPARAM);
    // Zero is no rate but a request to go back to the one in the buffer's format, here 22050.
    ASSERT_EQ(buffer->SetFrequency(0), DS_OK);
    DWORD frequency = 0;
    ASSERT_EQ(buffer->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 22050u);
    // The buffer holds 16 frames of 2 bytes. Offset 32 is one past the end and is refused, while
    // 30 is the start of the last frame.
    EXPECT_EQ(buffer->SetCurrentPosition(32), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetCurrentPosition(30), DS_OK);

    WAVEFORMATEX stereo = Pcm(2, 44100, 16);
    // A 3D source has to be mono, so the 3D flag with a stereo format is refused.
    DSBUFFERDESC description{sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D, 64, 0, &stereo, {}};
    IDirectSoundBuffer* refused = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&description, &refused, nullptr), DSERR_INVALIDPARAM);
    WAVEFORMATEX twenty_four = Pcm(1, 44100, 24);
    // The 63 bytes are 21 whole frames of 3 bytes, so the size is in order and the refusal
    // concerns the 24-bit depth.
    description = {sizeof(DSBUFFERDESC), 0, 63, 0, &twenty_four, {}};
    EXPECT_EQ(device->CreateSoundBuffer(&description, &refused, nullptr), DSERR_BADFORMAT);
    EXPECT_EQ(refused, nullptr);
}

TEST_F(mixer_test_c, HalfTheFrequencyHalvesThePitch)
{
    std::vector<std::int16_t> values;
    for (int i = 0; i < 100; ++i)
    {
        values.push_back(static_cast<std::int16_t>(i * 100));
    }
    IDirectSoundBuffer* buffer = MakeBuffer(DSBCAPS_CTRLFREQUENCY, Pcm(1, 44100, 16), Samples16(values));
    // At half the output rate the cursor moves half a source frame for each frame rendered, and
    // the mixer interpolates linearly between neighbours.
    ASSERT_EQ(buffer->SetFrequency(22050), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    std::vector<std::int16_t> out = Render(100);
    // Frame 3, for example, lies between values[1] = 100 and values[2] = 200 and has to be 150.
    for (int i = 0; i < 98; ++i)
    {
        // Every source sample lasts two output frames; the odd ones lie half-way between.
        EXPECT_EQ(out[2 * i], i % 2 == 0 ? values[i / 2] : (values[i / 2] + values[i / 2 + 1]) / 2) << i;
    }
    DWORD play = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    // The 100 frames rendered used up 50 source frames of 2 bytes, and the cursor counts bytes.
    EXPECT_EQ(play, 100u);
}

TEST_F(mixer_test_c, DuplicatesShareSamplesButKeepTheirOwnCursorAndVolume)
{
    IDirectSoundBuffer* original =
        MakeBuffer(DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC, Pcm(1, 44100, 16), Constant16(1000, 32));
    IDirectSoundBuffer* duplicate = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(original, &duplicate), DS_OK);
    // The duplicate carries a reference of its own, so it is handed to the fixture for release.
    made.push_back(duplicate);

    // Writing through the original changes what the duplicate plays.
    void* first = nullptr;
    DWORD bytes = 0;
    ASSERT_EQ(original->Lock(0, 64, &first, &bytes, nullptr, nullptr, 0), DS_OK);
    std::vector<std::uint8_t> data = Constant16(3000, 32);
    std::memcpy(first, data.data(), bytes);
    ASSERT_EQ(original->Unlock(first, bytes, nullptr, 0), DS_OK);

    // At -10000 the duplicate adds 3000 * 0.00001 = 0.03 to the mix, too little to change a
    // sample. The 3000 read below is therefore the original alone, and shows that its own volume
    // was left as it was.
    ASSERT_EQ(duplicate->SetVolume(-10000), DS_OK);
    ASSERT_EQ(duplicate->SetCurrentPosition(20), DS_OK);
    ASSERT_EQ(duplicate->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(original->Play(0, 0, 0), DS_OK);
    std::vector<std::int16_t> out = Render(4);
    EXPECT_EQ(out[0], 3000);
    DWORD play = 0;
    ASSERT_EQ(duplicate->GetCurrentPosition(&play, nullptr), DS_OK);
    // Four frames of 2 bytes move each cursor by 8 from its own start: 20 to 28 here, and 0 to 8
    // for the original.
    EXPECT_EQ(play, 28u);
    ASSERT_EQ(original->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 8u);
}

TEST_F(mixer_test_c, LockAcrossTheEndGivesTwoRegions)
{
    IDirectSoundBuffer* buffer = MakeBuffer(0, Pcm(1, 44100, 8), std::vector<std::uint8_t>(100, 0x80));
    void* first = nullptr;
    void* second = nullptr;
    DWORD first_bytes = 0, second_bytes = 0;
    // Bytes 90 to 99 come back as the first region and 0 to 9 as the second. Both have to be
    // handed to Unlock with their sizes.
    ASSERT_EQ(buffer->Lock(90, 20, &first, &first_bytes, &second, &second_bytes, 0), DS_OK);
    EXPECT_EQ(first_bytes, 10u);
    EXPECT_EQ(second_bytes, 10u);
    std::memset(first, 0xC0, first_bytes);
    std::memset(second, 0x40, second_bytes);
    ASSERT_EQ(buffer->Unlock(first, first_bytes, second, second_bytes), DS_OK);
    ASSERT_EQ(buffer->SetCurrentPosition(85), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<std::int16_t> out = Render(30);
    // In 8-bit mono a frame is a byte, so output frame n plays byte 85 + n, modulo 100. Frame 4 is
    // the untouched byte 89, frame 5 the first C0 at 90, frame 15 the first 40 at 0, and frame 25
    // is byte 10, silent again.
    EXPECT_EQ(out[2 * 4], 0);
    EXPECT_EQ(out[2 * 5], 0x40 * 256);
    EXPECT_EQ(out[2 * 15], -0x40 * 256);
    EXPECT_EQ(out[2 * 25], 0);
}

// Adds a measurement of distance gain to the fixture: one source straight ahead, set up with
// deferred settings that a single commit applies together.
class mixer_3d_test_c : public mixer_test_c
{
protected:
    // The gain of a constant 10000 source at (0, 0, _distance) after the commit.
    double GainAt(DWORD _flags, float _min, float _max, float _rolloff, float _distance)
    {
        IDirectSoundBuffer* buffer =
            MakeBuffer(DSBCAPS_CTRL3D | _flags, Pcm(1, 44100, 16), Constant16(10000, 64));
        IDirectSound3DBuffer* sound = nullptr;
        EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&sound)), DS_OK);
        EXPECT_EQ(sound->SetMinDistance(_min, DS3D_DEFERRED), DS_OK);
        EXPECT_EQ(sound->SetMaxDistance(_max, DS3D_DEFERRED), DS_OK);
        EXPECT_EQ(sound->SetPosition(0, 0, _distance, DS3D_DEFERRED), DS_OK);
        // The rolloff belongs to the listener, which all sources share, so it is set again for
        // each measurement.
        EXPECT_EQ(listener->SetRolloffFactor(_rolloff, DS3D_DEFERRED), DS_OK);
        EXPECT_EQ(listener->CommitDeferredSettings(), DS_OK);
        EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        std::vector<std::int16_t> out = Render(2);
        EXPECT_EQ(out[0], out[1]);
        // Without the stop, this looping source would add to the next measurement in the same
        // test.
        buffer->Stop();
        sound->Release();
        // A centred source puts sqrt(0.5) of its gain into each channel, about 7071 of 10000 at
        // full gain. Dividing by that leaves the distance gain alone.
        return out[0] / (10000.0 * std::sqrt(0.5));
    }
};

// The distance d is held between min and max, and the gain is min / (min + rolloff * (d - min)).
// For min 20, rolloff 2 and distance 30 that is 20 / (20 + 2 * 10) = 0.5. Beyond max it stays at
// its value there, 20 / 50 = 0.4, unless DSBCAPS_MUTE3DATMAXDISTANCE silences the source.
TEST_F(mixer_3d_test_c, DistanceGainFollowsTheClampedInverseLaw)
{
    struct case_c
    {
        float min;
        float max;
        float rolloff;
        float distance;
        DWORD flags;
        double gain;
    };
    const case_c cases[] = {
        {20, 50, 1, 5, 0, 1.0},          {20, 50, 1, 20, 0, 1.0},
        {20, 50, 1, 30, 0, 20.0 / 30.0}, {20, 50, 1, 50, 0, 0.4},
        {20, 50, 1, 80, 0, 0.4},         {20, 50, 1, 80, DSBCAPS_MUTE3DATMAXDISTANCE, 0.0},
        {20, 50, 2, 30, 0, 20.0 / 40.0}, {80, 200, 1, 100, 0, 0.8},
        {80, 200, 1, 200, 0, 0.4},       {80, 200, 1, 1000, 0, 0.4},
        {80, 200, 0, 150, 0, 1.0},
    };
    for (const case_c& test : cases)
    {
        double gain = GainAt(test.flags, test.min, test.max, test.rolloff, test.distance);
        // The fixed part covers rounding to whole samples, since half a unit of 7071 is about
        // 0.00007, and still applies when the expected gain is 0.
        EXPECT_NEAR(gain, test.gain, 0.0002 + test.gain * 0.001)
            << test.min << "/" << test.max << " rolloff " << test.rolloff << " at " << test.distance;
    }
}

TEST_F(mixer_3d_test_c, NothingChangesBeforeTheCommit)
{
    IDirectSoundBuffer* buffer = MakeBuffer(DSBCAPS_CTRL3D, Pcm(1, 44100, 16), Constant16(10000, 64));
    IDirectSound3DBuffer* sound = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&sound)), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    std::vector<std::int16_t> before = Render(2);
    ASSERT_EQ(sound->SetPosition(0, 0, 10, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(listener->SetPosition(-5, 0, 0, DS3D_DEFERRED), DS_OK);
    EXPECT_EQ(Render(2), before);
    D3DVECTOR position{};
    ASSERT_EQ(sound->GetPosition(&position), DS_OK);
    // Reading the position gives the setting in force, not the pending 10.
    EXPECT_EQ(position.z, 0.0f);
    // The commit is called on the listener but also applies what is pending on the buffers. The
    // source then lies at (5, 0, 10) as seen from the listener.
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    std::vector<std::int16_t> after = Render(2);
    EXPECT_NE(after, before);
    // The source lies ahead and to the right of the listener now.
    EXPECT_GT(after[1], after[0]);
    // An immediate change needs no commit.
    ASSERT_EQ(sound->SetPosition(0, 0, 0.5f, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(listener->SetPosition(0, 0, 0, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(Render(2), before);
    sound->Release();
}

TEST_F(mixer_3d_test_c, AzimuthPansAtConstantPower)
{
    IDirectSoundBuffer* buffer = MakeBuffer(DSBCAPS_CTRL3D, Pcm(1, 44100, 16), Constant16(10000, 64));
    IDirectSound3DBuffer* sound = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&sound)), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // All within the minimum distance, so only the direction counts.
    const float directions[][3] = {{1, 0, 0}, {-1, 0, 0}, {0.7f, 0, 0.7f}, {0, 0, -1}, {-0.3f, 0.5f, 0.8f}};
    for (const auto& direction : directions)
    {
        ASSERT_EQ(sound->SetPosition(direction[0], direction[1], direction[2], DS3D_IMMEDIATE), DS_OK);
        std::vector<std::int16_t> out = Render(1);
        // Squares both channels and divides by 10000 squared. A centred source has about 7071 on
        // each side, and 2 * 7071 * 7071 is about 1e8, the same power as 10000 on one side alone.
        double power = (out[0] * out[0] + out[1] * out[1]) / 1e8;
        EXPECT_NEAR(power, 1.0, 0.001);
    }
    // Turning the listener to face +x puts a source at +x straight ahead.
    ASSERT_EQ(listener->SetOrientation(1, 0, 0, 0, 1, 0, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(sound->SetPosition(1, 0, 0, DS3D_IMMEDIATE), DS_OK);
    std::vector<std::int16_t> out = Render(1);
    EXPECT_EQ(out[0], out[1]);
    sound->Release();
}

TEST_F(mixer_3d_test_c, DopplerRaisesThePitchOfAnApproachingSource)
{
    // The source moves on by about 11111 frames in this test, so a length of 44100 keeps the
    // cursor from wrapping.
    IDirectSoundBuffer* buffer = MakeBuffer(DSBCAPS_CTRL3D, Pcm(1, 44100, 16), Constant16(100, 44100));
    IDirectSound3DBuffer* sound = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&sound)), DS_OK);
    ASSERT_EQ(sound->SetPosition(0, 0, 100, DS3D_IMMEDIATE), DS_OK);
    // The source is ahead at +z, so a negative z velocity brings it closer. The speed is a tenth
    // of the speed of sound, which raises the pitch by 1 / (1 - 0.1).
    ASSERT_EQ(sound->SetVelocity(0, 0, -34.33f, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Render(10000);
    DWORD play = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    // Halving the byte offset gives source frames: 10000 rendered frames should use up about
    // 11111. The tolerance leaves room for the fractional cursor position.
    EXPECT_NEAR(play / 2.0, 10000 / 0.9, 2.0);
    sound->Release();
}

TEST_F(mixer_test_c, NotificationsFireWhenTheCursorPassesTheirOffsets)
{
    // 4 blocks of 100 mono 16-bit frames; offsets at the block ends, the last one at 0.
    IDirectSoundBuffer* buffer =
        MakeBuffer(DSBCAPS_CTRLPOSITIONNOTIFY, Pcm(1, 44100, 16), std::vector<std::uint8_t>(800, 0));
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
    HANDLE events[5];
    DSBPOSITIONNOTIFY positions[5];
    for (int i = 0; i < 5; ++i)
    {
        // These events reset themselves when a wait succeeds, so each signal is seen once and a
        // later one shows as new.
        events[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        // Events 0 to 2 get byte offsets 200, 400 and 600 and event 3 gets 0. Event 4 also starts
        // with 0 and is turned into the stop notification below.
        positions[i] = {i < 3 ? static_cast<DWORD>((i + 1) * 200) : 0u, events[i]};
    }
    positions[4].dwOffset = DSBPN_OFFSETSTOP;
    ASSERT_EQ(notify->SetNotificationPositions(5, positions), DS_OK);
    ASSERT_EQ(buffer->SetCurrentPosition(300), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Positions can only be changed while the buffer is stopped, so the same call that worked
    // before Play now fails.
    EXPECT_EQ(notify->SetNotificationPositions(5, positions), DSERR_INVALIDCALL);

    // From frame 150 the cursor passes 400 after 50 frames, 600 after 150, 0 after 250, 200 after 350.
    const int expected_event_at[] = {350, 50, 150, 250};
    for (int frame = 1; frame <= 400; ++frame)
    {
        // Rendering one frame at a time pins each event to a single frame, and 400 frames make one
        // full lap, so each offset is passed exactly once.
        Render(1);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(WaitForSingleObject(events[i], 0),
                      frame == expected_event_at[i] ? WAIT_OBJECT_0 : WAIT_TIMEOUT)
                << "event " << i << " frame " << frame;
        }
    }
    // Looping past the end is not a stop, so the last event stays quiet until Stop is called.
    EXPECT_EQ(WaitForSingleObject(events[4], 0), WAIT_TIMEOUT);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    EXPECT_EQ(WaitForSingleObject(events[4], 0), WAIT_OBJECT_0);
    notify->Release();
    for (HANDLE event : events)
    {
        CloseHandle(event);
    }
}

TEST_F(mixer_test_c, PropertySetOffersNoReverb)
{
    IDirectSoundBuffer* buffer =
        MakeBuffer(DSBCAPS_CTRL3D | DSBCAPS_STATIC, Pcm(1, 44100, 16), Constant16(0, 64));
    IKsPropertySet* properties = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties)), DS_OK);
    // Starts at a value other than 0 to show that the query writes its answer. The query succeeds
    // and reports no support, and setting the property then has to fail.
    ULONG support = 99;
    ASSERT_EQ(properties->QuerySupport(DSPROPSETID_EAX_ReverbProperties, 1, &support), DS_OK);
    EXPECT_EQ(support, 0u);
    DWORD environment = 3;
    EXPECT_NE(properties->Set(DSPROPSETID_EAX_ReverbProperties, 1, nullptr, 0, &environment, 4), DS_OK);
    properties->Release();
}

TEST_F(mixer_test_c, MasterVolumeScalesTheMix)
{
    MakeBuffer(0, Pcm(1, 44100, 16), Constant16(10000, 64))->Play(0, 0, DSBPLAY_LOOPING);
    // The sound itself has no volume control; -2000 on the primary is a factor of 0.1, which takes
    // 10000 to 1000.
    ASSERT_EQ(primary->SetVolume(-2000), DS_OK);
    LONG volume = 0;
    ASSERT_EQ(primary->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -2000);
    EXPECT_EQ(Render(1)[0], 1000);
}

// Many loud sounds at once through a device's own periods of 1024 frames: the output as it
// leaves the mixer and the sum as it would be without any limit. Every sound is a mono tone at
// unit gain: _lead_in frames at 3000, then 20000, rising over _rise frames (0: at once) and falling
// over its last 5 ms, as the game's sounds do. After a lead-in every tone is at its crest as the
// loud part begins. Eight start together, eight more 11 periods later on top of them, and after a
// second of silence a quiet tone of 8000 plays alone.
struct loud_mix_c
{
    std::vector<std::int16_t> out;
    // Holds one value for each frame, where out holds two, and is double because the sum goes far
    // beyond 16 bits.
    std::vector<double> sum;
    // Counted in frames, so the tone's samples in out begin at twice this index.
    std::size_t quiet_start = 0;
    std::vector<std::int16_t> quiet;
};

constexpr std::uint32_t loud_period = 1024;
// A whole number of periods, so the second group starts exactly on the first frame of a period. At
// 11264 frames it comes well inside the one second that the first group lasts.
constexpr std::size_t second_group_start = 11 * loud_period;

std::vector<std::int16_t> Tone(double _hertz, double _amplitude, int _rise, int _lead_in)
{
    constexpr int frames = 44100;
    std::vector<std::int16_t> values(frames);
    for (int i = 0; i < frames; ++i)
    {
        // Stays at 1 until the last 220 frames, 5 ms at 44100 Hz, and then falls in a straight
        // line to 1 / 220 on the last one.
        double envelope = std::min(1.0, (frames - i) / 220.0);
        if (i < _lead_in)
        {
            // Scaled so that the lead-in peaks at 3000 whatever the amplitude: for 20000 the
            // factor is 0.15.
            envelope *= 3000.0 / _amplitude;
        }
        else if (i - _lead_in < _rise)
        {
            envelope *= static_cast<double>(i - _lead_in) / _rise;
        }
        // The phase is zero at the first loud frame, where the cosine is at its crest. Tones
        // without a lead-in use the sine and begin at zero.
        const double phase = 2.0 * 3.14159265358979 * _hertz * (i - _lead_in) / 44100.0;
        values[i] = static_cast<std::int16_t>(
            std::lround(_amplitude * envelope * (_lead_in > 0 ? std::cos(phase) : std::sin(phase))));
    }
    return values;
}

// Manual output has to be on already, because the function makes and releases a device of its own.
// If that device cannot be made, the mix comes back empty and the failure is recorded.
loud_mix_c RenderLoudMix(int _rise, int _lead_in)
{
    loud_mix_c mix;
    IDirectSound* device = nullptr;
    EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    if (device == nullptr)
    {
        return mix;
    }
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    std::vector<IDirectSoundBuffer*> buffers;
    auto start = [&](const std::vector<std::int16_t>& _values)
    {
        IDirectSoundBuffer* buffer = MakeFilledBuffer(device, 0, Pcm(1, 44100, 16), Samples16(_values));
        if (buffer == nullptr)
        {
            return;
        }
        EXPECT_EQ(buffer->Play(0, 0, 0), DS_OK);
        buffers.push_back(buffer);
        // A sound started now begins at the next frame rendered.
        const std::size_t at = mix.out.size() / 2;
        // The reference grows to cover the new sound but never shrinks, because sounds that
        // started earlier may end later.
        mix.sum.resize(std::max(mix.sum.size(), at + _values.size()), 0.0);
        for (std::size_t i = 0; i < _values.size(); ++i)
        {
            mix.sum[at + i] += _values[i];
        }
    };
    auto render = [&](std::size_t _until)
    {
        // Only whole periods are rendered, so the output may run up to 1023 frames past _until.
        while (mix.out.size() / 2 < _until)
        {
            std::vector<std::int16_t> out(loud_period * 2);
            dsound_test::RenderFrames(device, loud_period, out.data());
            mix.out.insert(mix.out.end(), out.begin(), out.end());
        }
    };

    for (int k = 0; k < 8; ++k)
    {
        start(Tone(190.0 + 61.0 * k, 20000.0, _rise, _lead_in));
    }
    render(second_group_start);
    for (int k = 0; k < 8; ++k)
    {
        start(Tone(230.0 + 47.0 * k, 20000.0, _rise, _lead_in));
    }
    // The sum is 11264 + 44100 = 55364 frames long here, and a second more makes 99464. The next
    // whole period ends at 100352, which is where the quiet tone starts.
    render(mix.sum.size() + 44100);
    mix.quiet_start = mix.out.size() / 2;
    mix.quiet = Tone(440.0, 8000.0, 220, 0);
    start(mix.quiet);
    render(mix.sum.size());
    // Fills up the frames rendered past the last sound, so that sum and out cover the same length.
    mix.sum.resize(mix.out.size() / 2, 0.0);
    for (IDirectSoundBuffer* buffer : buffers)
    {
        buffer->Release();
    }
    EXPECT_EQ(device->Release(), 0u);
    return mix;
}

TEST(mixer_limiter_test, ManyLoudSoundsAreTurnedDownSmoothlyNotCut)
{
    dsound_test::SetManualOutput(true);
    struct case_c
    {
        const char* name;
        int rise;
        int lead_in;
        // Loud sounds that start at full strength with the first frame of a period cannot be
        // foreseen: the gain meets them at once, and its fall there is not held to the attack.
        bool unforeseen;
    };
    const case_c cases[] = {{"rising in 5 ms", 220, 0, false},
                            {"rising in 1 ms", 44, 0, false},
                            {"at once after a quiet period", 0, static_cast<int>(loud_period), false},
                            {"at once", 0, 0, true}};
    for (const case_c& test : cases)
    {
        SCOPED_TRACE(test.name);
        const loud_mix_c mix = RenderLoudMix(test.rise, test.lead_in);
        ASSERT_EQ(mix.out.size(), mix.sum.size() * 2);
        double loudest = 0.0;
        for (double value : mix.sum)
        {
            loudest = std::max(loudest, std::fabs(value));
        }
        // Without a limit the sum would reach many times full scale.
        EXPECT_GT(loudest, 3.0 * 32768.0);

        int highest = 0;
        // The gain is measured where the sum is large enough to tell it within 0.0002; between two
        // frames measured it may fall by the attack's step for each frame between them.
        double fastest_fall = 0.0;
        std::size_t fastest_at = 0;
        // Negative until a first frame has been measured, as there is nothing to compare that one
        // with.
        double previous_gain = -1.0;
        std::size_t previous_at = 0;
        for (std::size_t i = 0; i < mix.sum.size(); ++i)
        {
            // Mono sounds at unit gain: both channels carry the sum.
            ASSERT_EQ(mix.out[2 * i], mix.out[2 * i + 1]) << i;
            highest = std::max(highest, std::abs(static_cast<int>(mix.out[2 * i])));
            // Rounding the output by half a unit changes the gain by at most 0.5 / 4096, about
            // 0.00012. Nearer to zero the ratio would say nothing.
            if (std::fabs(mix.sum[i]) < 4096.0)
            {
                continue;
            }
            const double gain = mix.out[2 * i] / mix.sum[i];
            EXPECT_LE(gain, 1.0002) << i;
            // Leaves out only the one pair of measured frames that straddles the start of the
            // second group. Measuring goes on from the frame after the jump.
            const bool across_unforeseen =
                test.unforeseen && previous_at < second_group_start && i >= second_group_start;
            if (previous_gain >= 0.0 && !across_unforeseen)
            {
                // The frames skipped between two measurements count too, so this is the average
                // fall for each frame and not the whole difference.
                const double fall = (previous_gain - gain) / static_cast<double>(i - previous_at);
                if (fall > fastest_fall)
                {
                    fastest_fall = fall;
                    fastest_at = i;
                }
            }
            previous_gain = gain;
            previous_at = i;
        }
        EXPECT_LT(highest, 32767) << "a sample at full scale";
        EXPECT_LE(highest, static_cast<int>(dsound_test::limiter_ceiling));
        EXPECT_LE(fastest_fall, dsound_test::limiter_attack_step + 0.0005) << "at frame " << fastest_at;

        // The gain is back at 1 after the loud sounds: the quiet tone leaves bit for bit.
        for (std::size_t i = 0; i < mix.quiet.size(); ++i)
        {
            ASSERT_EQ(mix.out[2 * (mix.quiet_start + i)], mix.quiet[i]) << i;
        }
        // The same calls give the same samples.
        EXPECT_EQ(RenderLoudMix(test.rise, test.lead_in).out, mix.out);
    }
    dsound_test::SetManualOutput(false);
}

TEST(recording_device_test, RecordsEveryCallAndGivesScriptedResults)
{
    // Declared before the device, so it outlives the calls that are recorded into it.
    dsound_test::recorder_c recorder;
    dsound_test::SetManualOutput(true);
    dsound_test::SetRecorder(&recorder);
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    // The recorder is attached only around DirectSoundCreate, yet the calls below are still
    // recorded: the device and its buffers keep to the one that was set when the device was made.
    dsound_test::SetRecorder(nullptr);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    WAVEFORMATEX format = Pcm(1, 22050, 16);
    DSBUFFERDESC description{sizeof(DSBUFFERDESC), DSBCAPS_STATIC, 64, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);

    // The next two Lock calls return the scripted error and the third works normally. All three
    // are recorded, the failed ones included.
    recorder.Script("IDirectSoundBuffer::Lock", DSERR_BUFFERLOST, 2);
    void* first = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(buffer->Lock(0, 64, &first, &bytes, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Lock(0, 64, &first, &bytes, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(buffer->Lock(0, 64, &first, &bytes, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(buffer->Unlock(first, bytes, nullptr, 0), DS_OK);
    EXPECT_EQ(buffer->Play(0, 0, 1), DS_OK);

    // Arguments appear as plain numbers: 3 is DSSCL_EXCLUSIVE, 2 is DSBCAPS_STATIC and the final 1
    // is DSBPLAY_LOOPING. Lock lists offset, size and flags, while Unlock lists its two sizes. The
    // comparison comes before the releases, which are therefore not in the list.
    std::vector<std::string> expected = {"DirectSoundCreate()",
                                         "IDirectSound::SetCooperativeLevel(null, 3)",
                                         "IDirectSound::CreateSoundBuffer(2, 64)",
                                         "IDirectSoundBuffer::Lock(0, 64, 0)",
                                         "IDirectSoundBuffer::Lock(0, 64, 0)",
                                         "IDirectSoundBuffer::Lock(0, 64, 0)",
                                         "IDirectSoundBuffer::Unlock(64, 0)",
                                         "IDirectSoundBuffer::Play(0, 0, 1)"};
    EXPECT_EQ(recorder.Calls(), expected);
    EXPECT_EQ(recorder.CallsOf("IDirectSoundBuffer::Lock").size(), 3u);
    buffer->Release();
    EXPECT_EQ(device->Release(), 0u);
    dsound_test::SetManualOutput(false);
}

// The cooperative level is device state like any other: a thread that makes buffers and compacts
// while another changes the level reads it under the device lock (ThreadSanitizer watches this).
TEST(mixer_threads_test, CooperativeLevelChangesWhileAnotherThreadMakesBuffers)
{
    dsound_test::SetManualOutput(true);
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    std::atomic<bool> started{false};
    std::thread changer(
        [device, &started]
        {
            started = true;
            for (int i = 0; i < 2000; ++i)
            {
                EXPECT_EQ(device->SetCooperativeLevel(nullptr, i % 2 == 0 ? DSSCL_EXCLUSIVE : DSSCL_PRIORITY),
                          DS_OK);
            }
        });
    // Waits until the other thread is running, so that the two loops have a chance to overlap.
    while (!started)
    {
        std::this_thread::yield();
    }
    WAVEFORMATEX format = Pcm(1, 22050, 16);
    DSBUFFERDESC description{sizeof(DSBUFFERDESC), DSBCAPS_STATIC, 64, 0, &format, {}};
    for (int i = 0; i < 2000; ++i)
    {
        // Compact needs at least the priority level, and both levels the other thread sets allow
        // it, so the result is DS_OK whichever is in force.
        EXPECT_EQ(device->Compact(), DS_OK);
        // Buffers are made and released in one pass out of a hundred, 20 in all.
        if (i % 100 == 0)
        {
            IDirectSoundBuffer* buffer = nullptr;
            EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
            if (buffer != nullptr)
            {
                buffer->Release();
            }
        }
    }
    // The other thread uses the device until its loop ends, so it has to finish before the
    // release.
    changer.join();
    EXPECT_EQ(device->Release(), 0u);
    dsound_test::SetManualOutput(false);
}

// The real output through SDL (the dummy driver in tests) consumes the mix on its own thread.
TEST(mixer_output_test, AudioCallbackMovesThePlayCursor)
{
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    WAVEFORMATEX format = Pcm(2, 44100, 16);
    // One second of stereo at 16 bits, 44100 frames of 4 bytes.
    DSBUFFERDESC description{sizeof(DSBUFFERDESC), DSBCAPS_GETCURRENTPOSITION2, 44100 * 4, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD play = 0;
    // Output runs in real time here, so the test polls every 10 ms and gives up after about 2
    // seconds, ending as soon as the cursor has moved.
    for (int i = 0; i < 200 && play == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    }
    EXPECT_GT(play, 0u);
    EXPECT_GT(dsound_test::RenderedFrames(device), 0u);
    buffer->Release();
    EXPECT_EQ(device->Release(), 0u);
}
} // namespace
