/*
 * Checks the DirectSound device and its sources in two ways. Some tests render output frames and
 * compare the samples with the wave that was written to disk. Others put a recorder behind the
 * device, which logs the DirectSound calls and can be told to answer a named call with an error.
 * In both, a source is made from a wave file, and sources with the same wave and flags share one
 * buffer record, which lives as long as a source uses it. The recorder is declared before the
 * device that uses it, so it is destroyed after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>

#include "audio/dsound_buffer.h"
#include "audio/tests/audio_test_support.h"

namespace
{
using namespace audio_test;

// Neighbouring values differ by 2749 until the ramp wraps, so a skipped or repeated sample shows.
// Values stay between -30000 and 29999, which fits 16 bits. A short ramp equals the start of a
// longer one: Ramp(2) gives -30000 and -27251, the first two samples of the mono wave.
std::vector<std::int16_t> Ramp(std::size_t _count)
{
    std::vector<std::int16_t> values(_count);
    for (std::size_t i = 0; i < _count; ++i)
    {
        values[i] = static_cast<std::int16_t>((static_cast<int>(i) * 2749) % 60000 - 30000);
    }
    return values;
}

class device_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.IsValid());
        mono = dir.File("mono.wav");
        // One second: 22050 samples, 44100 bytes.
        WriteFile(mono, Wave(1, 22050, 16, Samples16(Ramp(22050))));
    }

    // Valid only for samples made by a DirectSound device: for another kind the cast gives null,
    // which is then dereferenced.
    IDirectSoundBuffer* BufferOf(sample_c* _sample)
    {
        return dynamic_cast<dsound_buffer_c*>(_sample)->GetBuffer();
    }

    temp_dir_c dir;
    std::string mono;
};

TEST_F(device_test_c, TwoSourcesOfOneWaveShareOneRecordThroughADuplicate)
{
    auto device = MakeDevice(8);
    std::unique_ptr<sample_c> first(device->CreateSource(mono.c_str(), 0.5f, 0x2));
    std::unique_ptr<sample_c> second(device->CreateSource(mono.c_str(), 0.5f, 0x2));
    EXPECT_EQ(device->GetBufferRecordCount(), 1u);
    // One record, but two buffers, so that each source has its own play position and settings.
    EXPECT_NE(BufferOf(first.get()), BufferOf(second.get()));
    EXPECT_EQ(device->GetUses(device->Find(mono.c_str())), 2u);
    // The duplicate's bytes count once; the wave cache keeps no PCM.
    EXPECT_EQ(device->GetCacheBytes(), 44100u);

    // A different flag word makes a different description, so a buffer of its own.
    std::unique_ptr<sample_c> third(device->CreateSource(mono.c_str(), 0.5f, 0x4));
    EXPECT_EQ(device->GetBufferRecordCount(), 2u);
    // Two separate buffers of 44100 bytes each.
    EXPECT_EQ(device->GetCacheBytes(), 88200u);

    std::ostringstream dump;
    device->Dump(dump);
    // The wave counts three hits for its three sources but 0 KB, as its PCM is in the buffers:
    // 88200 / 1024 gives 86, and 44100 / 1024 gives 43 for each.
    EXPECT_EQ(dump.str(),
              "DIRECTSOUND AUDIO\nControl: 3D\n\nWave Cache: 0 KB, 1 sample(s)\n\"" + mono +
                  "\", 1/22050/16, 0 KB, 3 hit(s)\n\nDirectSound Buffer Cache: 86 KB, 2 buffer(s)\n\"" +
                  mono + "\", 1/22050/16, 43 KB\n\"" + mono + "\", 1/22050/16, 43 KB\n");
    std::ostringstream source_dump;
    first->Dump(source_dump);
    EXPECT_EQ(source_dump.str(),
              "DIRECTSOUND SOURCE\nTime: 1 s\nChannels: 1\nFrequency: 22050\nBits: 16\nSize: 43 KB\n");

    // The second source keeps playing from the shared memory after the first has gone.
    first.reset();
    // The record stays because the second source still uses it.
    EXPECT_EQ(device->GetBufferRecordCount(), 1u);
    ASSERT_TRUE(second->SetFrequency(0) == false); // no frequency control
    ASSERT_TRUE(second->Play());
    std::vector<std::int16_t> out = Render(*device, 4);
    std::vector<std::int16_t> ramp = Ramp(2);
    // The output is interleaved stereo at twice the rate of the wave, so each sample fills two
    // frames. Entries 0 and 1 are left and right of the first frame; entry 4 is the left side of
    // the third frame, where the second sample begins.
    EXPECT_EQ(out[0], ramp[0]);
    EXPECT_EQ(out[1], ramp[0]);
    EXPECT_EQ(out[4], ramp[1]);
    second.reset();
    third.reset();
    EXPECT_EQ(device->GetBufferRecordCount(), 0u);
    // The wave entry outlives its buffers and is found again, with no uses.
    EXPECT_EQ(device->GetUses(device->Find(mono.c_str())), 0u);
}

TEST_F(device_test_c, KeptInMemoryWavesCountInTheCacheBytes)
{
    auto device = MakeDevice(0x1008);
    std::unique_ptr<sample_c> source(device->CreateSource(mono.c_str(), 0.5f, 0));
    // 0x1000 keeps the PCM in the wave cache too, so the same 44100 bytes count there and in the
    // buffer.
    EXPECT_EQ(device->GetCacheBytes(), 88200u);
}

TEST_F(device_test_c, UnityGainSourcePlaysTheWaveBitForBitAndEndsByItself)
{
    std::string stereo = dir.File("stereo.wav");
    // 2000 values are 1000 stereo frames. With the rate and format of the output, nothing has to
    // be converted and the result can be compared exactly.
    std::vector<std::int16_t> values = Ramp(2000);
    WriteFile(stereo, Wave(2, 44100, 16, Samples16(values)));
    auto device = MakeDevice(8);
    std::unique_ptr<sample_c> source(device->CreateSource(stereo.c_str(), 0.5f, 0x2 | 0x4));
    ASSERT_TRUE(source->SetVolume(0.0f));
    ASSERT_TRUE(source->SetPan(0.0f));
    ASSERT_TRUE(source->Play());
    EXPECT_TRUE(source->IsPlaying());
    std::vector<std::int16_t> out = Render(*device, 1000);
    EXPECT_EQ(out, values);
    // Nobody called Stop: rendering exactly the length of the wave ends the source.
    EXPECT_FALSE(source->IsPlaying());
    ASSERT_TRUE(source->SetVolume(-6.0f));
    ASSERT_TRUE(source->Play());
    out = Render(*device, 1);
    // -6 dB is a factor of 10^(-6/20) = 0.501187, so -30000 becomes about -15036. The tolerance is
    // 0.1 percent plus half a step for rounding. That the first value comes out again shows that
    // Play started from the beginning.
    EXPECT_NEAR(out[0], values[0] * 0.501187, std::abs(values[0]) * 0.001 + 0.5);
}

TEST_F(device_test_c, SeekMovesTheCursorToTheByteOfThatTime)
{
    auto device = MakeDevice(8);
    std::unique_ptr<sample_c> source(device->CreateSource(mono.c_str(), 0.5f, 0));
    ASSERT_TRUE(source->Seek(0.5f));
    DWORD play = 0;
    ASSERT_EQ(BufferOf(source.get())->GetCurrentPosition(&play, nullptr), DS_OK);
    // 0.5 s * 22050 samples * 2 bytes = 22050.
    EXPECT_EQ(play, 22050u);
    // Past the end of a one-second wave the seek is refused, not clamped.
    EXPECT_FALSE(source->Seek(2.0f));
}

TEST_F(device_test_c, ClampsReachDirectSoundInHundredthsOfADecibel)
{
    dsound_test::recorder_c recorder;
    auto device = MakeDevice(8, &recorder);
    // The flags 0x7 ask for frequency, volume and pan control, which the setters below need.
    std::unique_ptr<sample_c> source(device->CreateSource(mono.c_str(), 0.5f, 0x7));
    struct case_c
    {
        std::function<bool()> call;
        const char* line;
    };
    sample_c* s = source.get();
    dsound_audio_c* d = device.get();
    // Volume and pan are limited first, then multiplied by 100 and cut towards zero: -12.345 gives
    // -1234, and -0.004 gives 0. A frequency is held between 100 and 200000, except 0, which
    // passes unchanged and means the original rate to DirectSound. The Doppler factor is held
    // between 0 and 10. The trailing 1 of the listener calls marks a deferred setting.
    const case_c cases[] = {
        {[&] { return s->SetVolume(-12.345f); }, "IDirectSoundBuffer::SetVolume(-1234)"},
        {[&] { return s->SetVolume(5.0f); }, "IDirectSoundBuffer::SetVolume(0)"},
        {[&] { return s->SetVolume(-150.0f); }, "IDirectSoundBuffer::SetVolume(-10000)"},
        {[&] { return s->SetPan(150.0f); }, "IDirectSoundBuffer::SetPan(10000)"},
        {[&] { return s->SetPan(-0.004f); }, "IDirectSoundBuffer::SetPan(0)"},
        {[&] { return s->SetPan(-100.0f); }, "IDirectSoundBuffer::SetPan(-10000)"},
        {[&] { return s->SetFrequency(50); }, "IDirectSoundBuffer::SetFrequency(100)"},
        {[&] { return s->SetFrequency(0); }, "IDirectSoundBuffer::SetFrequency(0)"},
        {[&] { return s->SetFrequency(300000); }, "IDirectSoundBuffer::SetFrequency(200000)"},
        {[&] { return d->SetDopplerFactor(-1.0f); }, "IDirectSound3DListener::SetDopplerFactor(0, 1)"},
        {[&] { return d->SetDopplerFactor(25.0f); }, "IDirectSound3DListener::SetDopplerFactor(10, 1)"},
        {[&] { return d->SetRolloffFactor(1.0f); }, "IDirectSound3DListener::SetRolloffFactor(1, 1)"},
        {[&] {
             return d->SetListenerPosition({1, 2, 3});
         },
         "IDirectSound3DListener::SetPosition(1, 2, 3, 1)"},
        {[&] { return d->CommitDeferredSettings(); }, "IDirectSound3DListener::CommitDeferredSettings()"},
    };
    for (const case_c& test : cases)
    {
        // Cleared for each case, so that the single call expected below belongs to this setter
        // alone.
        recorder.Clear();
        EXPECT_TRUE(test.call()) << test.line;
        std::vector<std::string> calls = recorder.Calls();
        ASSERT_EQ(calls.size(), 1u) << test.line;
        EXPECT_EQ(calls[0], test.line);
    }
    // The game's device has no primary volume control: the master volume request is refused.
    recorder.Clear();
    EXPECT_FALSE(d->SetVolume(-12.345f));
    // The request does reach DirectSound and is turned down there; the volume reported afterwards
    // is still 0.
    EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"IDirectSoundBuffer::SetVolume(-1234)"});
    EXPECT_EQ(d->GetVolume(), 0.0f);
}

TEST_F(device_test_c, MasterVolumeWithVolumeControl)
{
    // The extra 0x2 gives the primary buffer volume control, which makes the master volume work.
    auto device = MakeDevice(0x2 | 0x8);
    EXPECT_TRUE(device->SetVolume(-12.345f));
    // Reads back in whole hundredths: -12.345 was passed on as -1234, so it returns as -12.34.
    EXPECT_FLOAT_EQ(device->GetVolume(), -12.34f);
    EXPECT_TRUE(device->SetVolume(5.0f));
    EXPECT_EQ(device->GetVolume(), 0.0f);
}

TEST_F(device_test_c, ThreeDSettingsWaitForTheCommit)
{
    auto device = MakeDevice(8);
    std::unique_ptr<sample_c> source(device->CreateSource(mono.c_str(), 0.5f, 0x8 | 0x100));
    ASSERT_TRUE(source->SetDistances(20.0f, 50.0f));
    ASSERT_TRUE(source->SetPosition({0.0f, 0.0f, 30.0f}));
    ASSERT_TRUE(source->Play());
    // Rendering moves the source on by 8 frames, or 4 wave samples, which is why the second block
    // is compared with ramp[4].
    std::vector<std::int16_t> before = Render(*device, 8);
    ASSERT_TRUE(device->CommitDeferredSettings());
    std::vector<std::int16_t> after = Render(*device, 8);
    std::vector<std::int16_t> ramp = Ramp(16);
    // Before the commit the source still sits at the listener; after it, 30 units away with a
    // minimum distance of 20. The 22050 Hz wave advances one sample every two output frames.
    EXPECT_NEAR(before[0], ramp[0] * std::sqrt(0.5), 1.0);
    // Worked out: ramp[4] is -30000 + 4 * 2749 = -19004; the centre position scales it by 0.7071
    // and the distance by 20 / 30, giving about -8959.
    EXPECT_NEAR(after[0], ramp[4] * std::sqrt(0.5) * 20.0 / 30.0, 1.0);
    // Copies of a 3D source carry its distances and position.
    std::unique_ptr<sample_c> clone(source->Clone());
    auto* clone_buffer = dynamic_cast<dsound_buffer_c*>(clone.get());
    IDirectSound3DBuffer* sound = nullptr;
    // QueryInterface adds a reference, which the Release at the end of the test gives back.
    ASSERT_EQ(
        clone_buffer->GetBuffer()->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&sound)),
        DS_OK);
    // Commits once more, so that settings still deferred on the clone are in force before they are
    // read back.
    ASSERT_TRUE(device->CommitDeferredSettings());
    D3DVECTOR position{};
    float min_distance = 0;
    ASSERT_EQ(sound->GetPosition(&position), DS_OK);
    ASSERT_EQ(sound->GetMinDistance(&min_distance), DS_OK);
    EXPECT_EQ(position.z, 30.0f);
    EXPECT_EQ(min_distance, 20.0f);
    sound->Release();
}

TEST_F(device_test_c, EnvironmentNeedsAPropertySetWithSetSupport)
{
    auto plain = MakeDevice(8);
    // Made without 0x10, the device refuses an environment outright.
    EXPECT_FALSE(plain->SetEnvironment(3));

    // Our mixer offers no reverb.
    auto mixer = MakeDevice(0x18);
    EXPECT_FALSE(mixer->SetEnvironment(3));
    EXPECT_FALSE(mixer->SetEnvironmentVolume(0.5f));
    // 26 is accepted even where other environments fail for lack of reverb.
    EXPECT_TRUE(mixer->SetEnvironment(26));

    dsound_test::recorder_c recorder;
    auto device = MakeDevice(0x18, &recorder);
    recorder.Clear();
    // Five answers for five queries, one for each of the properties 0 to 4. Both get and set
    // support are reported for them.
    recorder.Script("IKsPropertySet::QuerySupport", DS_OK, 5);
    recorder.SetSupport(KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    recorder.Script("IKsPropertySet::Set", DS_OK, 3);
    EXPECT_TRUE(device->SetEnvironment(30));
    EXPECT_TRUE(device->SetEnvironmentVolume(2.0f));
    EXPECT_TRUE(device->SetEnvironmentDamping(-1.0f));
    // The queries come once, ahead of the first Set; the later setters rely on that result. Each
    // setter then makes one Set call, for property 1, 2 or 4.
    std::vector<std::string> expected = {"IKsPropertySet::QuerySupport(0)", "IKsPropertySet::QuerySupport(1)",
                                         "IKsPropertySet::QuerySupport(2)", "IKsPropertySet::QuerySupport(3)",
                                         "IKsPropertySet::QuerySupport(4)", "IKsPropertySet::Set(1, 4)",
                                         "IKsPropertySet::Set(2, 4)",       "IKsPropertySet::Set(4, 4)"};
    EXPECT_EQ(recorder.Calls(), expected);
    EXPECT_TRUE(device->SetEnvironment(26));
    // After environment 26 the single settings are refused, although the property set still
    // supports them.
    EXPECT_FALSE(device->SetEnvironmentDecayTime(1.0f));
}

TEST_F(device_test_c, LostBuffersAreRestoredAndRefilled)
{
    dsound_test::recorder_c recorder;
    auto device = MakeDevice(8, &recorder);
    recorder.Clear();
    // The first Lock and the first Restore both report a lost buffer, so loading has to restore
    // twice and then lock again: two calls of each.
    recorder.Script("IDirectSoundBuffer::Lock", DSERR_BUFFERLOST);
    recorder.Script("IDirectSoundBuffer::Restore", DSERR_BUFFERLOST);
    std::unique_ptr<sample_c> source(device->CreateSource(mono.c_str(), 0.5f, 0));
    EXPECT_EQ(recorder.CallsOf("IDirectSoundBuffer::Lock").size(), 2u);
    EXPECT_EQ(recorder.CallsOf("IDirectSoundBuffer::Restore").size(), 2u);

    recorder.Clear();
    recorder.Script("IDirectSoundBuffer::Play", DSERR_BUFFERLOST);
    EXPECT_TRUE(source->Play());
    // A restored buffer has its memory back but not its contents, so the whole wave of 44100 bytes
    // is written again before the second Play.
    std::vector<std::string> expected = {"IDirectSoundBuffer::Play(0, 0, 0)", "IDirectSoundBuffer::Restore()",
                                         "IDirectSoundBuffer::Lock(0, 44100, 0)",
                                         "IDirectSoundBuffer::Unlock(44100, 0)",
                                         "IDirectSoundBuffer::Play(0, 0, 0)"};
    EXPECT_EQ(recorder.Calls(), expected);

    // A restore that fails gives up.
    recorder.Clear();
    recorder.Script("IDirectSoundBuffer::Play", DSERR_BUFFERLOST);
    recorder.Script("IDirectSoundBuffer::Restore", DSERR_GENERIC);
    EXPECT_FALSE(source->Play());
}

TEST_F(device_test_c, ConstructionFailuresThrowTheirMessages)
{
    struct case_c
    {
        const char* call;
        const char* message;
    };
    // Each stage of opening the device has a message of its own, so the text tells which call
    // failed.
    const case_c cases[] = {
        {"DirectSoundCreate", "Could not initialize sound device!"},
        {"IDirectSound::SetCooperativeLevel", "Could not set cooperative level for a DirectSound object!"},
        {"IDirectSound::CreateSoundBuffer", "Could not create primary sound buffer!"},
        {"IDirectSoundBuffer::SetFormat", "Could not set primary sound buffer format!"},
    };
    for (const case_c& test : cases)
    {
        dsound_test::recorder_c recorder;
        recorder.Script(test.call, DSERR_GENERIC);
        try
        {
            MakeDevice(8, &recorder);
            // Reached only when the device was made in spite of the scripted error.
            ADD_FAILURE() << test.call;
        }
        catch (const dsound_error_c& _error)
        {
            EXPECT_STREQ(_error.what(), test.message);
        }
    }

    dsound_test::recorder_c recorder;
    auto device = MakeDevice(8, &recorder);
    // Scripted after the device is open, so the primary buffer is made normally and the failure
    // hits the source's buffer.
    recorder.Script("IDirectSound::CreateSoundBuffer", DSERR_OUTOFMEMORY);
    try
    {
        std::unique_ptr<sample_c> source(device->CreateSource(mono.c_str(), 0.5f, 0));
        ADD_FAILURE();
    }
    catch (const dsound_error_c& _error)
    {
        EXPECT_STREQ(_error.what(), "Could not create sound buffer!");
    }
    // The wave was already cached when its buffer failed. Its use must be given back and no record
    // may remain, or the counts would be wrong for later sources.
    EXPECT_EQ(device->GetUses(device->Find(mono.c_str())), 0u);
    EXPECT_EQ(device->GetBufferRecordCount(), 0u);
    // A missing file is reported as a file error, not as a DirectSound error.
    EXPECT_THROW(device->CreateSource(dir.File("missing.wav").c_str(), 0.5f, 0), file_error_c);
}

// A real device opens even where there is no sound output: SDL's dummy driver stands in.
TEST(device_output_test, GameDeviceOpensWithoutSoundHardware)
{
    // Two channels, 44100 Hz and 16 bits, with flags 8 for 3D sound. Without 0x10, the environment
    // request below is refused.
    dsound_audio_c device(nullptr, 2, 44100, 16, 8);
    EXPECT_TRUE(device.SetRolloffFactor(1.0f));
    EXPECT_TRUE(device.CommitDeferredSettings());
    EXPECT_FALSE(device.SetEnvironment(3));
}
} // namespace
