// The mixer's 3D distance law against OpenAL Soft's inverse-distance-clamped model, both rendering
// the same tone on a virtual clock (OpenAL through its loopback device).
#ifdef TOVRANE_HAVE_OPENAL

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/tests/audio_test_support.h"

namespace
{
using namespace audio_test;

// At 441 Hz a period is 100 frames, so 44100 frames hold exactly 441 periods and the looped tone
// joins its end to its start without a click that would disturb the level.
constexpr int tone_frames = 44100;
// A tenth of a second, about 44 periods, so the level hardly depends on the phase at which
// measuring starts.
constexpr int measure_frames = 4410;

std::vector<std::int16_t> Tone()
{
    std::vector<std::int16_t> tone(tone_frames);
    for (int i = 0; i < tone_frames; ++i)
    {
        tone[i] = static_cast<std::int16_t>(12000.0 * std::sin(2.0 * 3.14159265358979 * 441.0 * i / 44100.0));
    }
    return tone;
}

// Root mean square over both channels of interleaved stereo.
template <class T> double Level(const std::vector<T>& _samples)
{
    double sum = 0.0;
    for (T value : _samples)
    {
        sum += static_cast<double>(value) * value;
    }
    // The division is by values, not frames, so a tone in one channel alone reads about 3 dB lower
    // than the same tone in both. An empty vector would give 0/0.
    return std::sqrt(sum / static_cast<double>(_samples.size()));
}

class openal_c
{
public:
    openal_c()
    {
        device = alcLoopbackOpenDeviceSOFT(nullptr);
        // The context stays null here, which is how IsValid reports a missing device as well as a
        // failed context.
        if (device == nullptr)
        {
            return;
        }
        // Pairs of key and value, ended by the 0. HRTF is switched off because its filtering would
        // change the level along with the distance gain.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY,
                                     44100,
                                     ALC_HRTF_SOFT,
                                     ALC_FALSE,
                                     0};
        context = alcCreateContext(device, attributes);
        // The al calls below act on the current context, so this has to come first.
        alcMakeContextCurrent(context);
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        std::vector<std::int16_t> tone = Tone();
        alGenBuffers(1, &buffer);
        // The size is in bytes, 88200 for the 44100 mono samples. OpenAL copies them, so the local
        // vector may go.
        alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), static_cast<ALsizei>(tone.size() * 2), 44100);
    }
    ~openal_c()
    {
        if (device == nullptr)
        {
            return;
        }
        // Teardown runs backwards: the buffer goes while its context is still current, the context
        // is released before it is destroyed, and the device closes last.
        alDeleteBuffers(1, &buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }

    bool IsValid() const { return context != nullptr; }

    // Level of the tone at _distance straight ahead of the listener (which faces -z).
    double LevelAt(float _min, float _max, float _distance)
    {
        ALuint source = 0;
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        // The distance is clamped to _min.._max and, with a rolloff of 1, the gain is _min divided
        // by it. For 20/50, a distance of 40 gives 0.5 (-6.0 dB), 80 counts as 50 and gives 0.4
        // (-8.0 dB), and 5 counts as 20 and gives 1.
        alSourcef(source, AL_REFERENCE_DISTANCE, _min);
        alSourcef(source, AL_MAX_DISTANCE, _max);
        alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, -_distance);
        alSourcePlay(source);
        std::vector<float> out(measure_frames * 2);
        // The first period ramps the gains in; the second is measured.
        alcRenderSamplesSOFT(device, out.data(), measure_frames);
        alcRenderSamplesSOFT(device, out.data(), measure_frames);
        alSourceStop(source);
        alDeleteSources(1, &source);
        return Level(out);
    }

private:
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint buffer = 0;
};

// The same tone through our mixer, a 3D buffer without muting at the maximum distance.
double MixerLevelAt(IDirectSound* _device, IDirectSound3DListener* _listener, float _min, float _max,
                    float _distance)
{
    WAVEFORMATEX format = MakePcmFormat(1, 44100, 16);
    DSBUFFERDESC description{sizeof(DSBUFFERDESC), DSBCAPS_CTRL3D, tone_frames * 2, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
    EXPECT_EQ(_device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    void* bytes = nullptr;
    DWORD count = 0;
    EXPECT_EQ(buffer->Lock(0, tone_frames * 2, &bytes, &count, nullptr, nullptr, 0), DS_OK);
    bytes_t tone = Samples16(Tone());
    std::memcpy(bytes, tone.data(), count);
    buffer->Unlock(bytes, count, nullptr, 0);
    IDirectSound3DBuffer* sound = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&sound)), DS_OK);
    // The deferred settings take effect together at the commit, which comes before Play so that
    // the first rendered frame already has the right gain.
    sound->SetMinDistance(_min, DS3D_DEFERRED);
    sound->SetMaxDistance(_max, DS3D_DEFERRED);
    // DirectSound's default listener faces +z, so the positive distance is straight ahead,
    // matching the negative z given to OpenAL.
    sound->SetPosition(0.0f, 0.0f, _distance, DS3D_DEFERRED);
    _listener->CommitDeferredSettings();
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    std::vector<std::int16_t> out(measure_frames * 2);
    dsound_test::RenderFrames(_device, measure_frames, out.data());
    sound->Release();
    buffer->Release();
    // Brings 16-bit samples to the -1..1 scale of OpenAL's float output.
    return Level(out) / 32768.0;
}

TEST(openal_comparison_test, DistanceGainAgreesWithInverseDistanceClamped)
{
    openal_c openal;
    if (!openal.IsValid())
    {
        GTEST_SKIP() << "OpenAL Soft has no loopback device";
    }
    auto device = MakeDevice(8);
    IDirectSound* direct_sound = device->GetDirectSound();
    // The listener interface is obtained from a primary buffer with 3D control. Such a buffer is
    // described with no size and no format.
    DSBUFFERDESC primary_description{
        sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, {}};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(direct_sound->CreateSoundBuffer(&primary_description, &primary, nullptr), DS_OK);
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)),
              DS_OK);

    struct case_c
    {
        float min;
        float max;
        std::vector<float> distances;
    };
    // Each set has distances below the minimum, at both limits, between them and beyond the
    // maximum, so both clamps are exercised.
    const case_c cases[] = {{20.0f, 50.0f, {5.0f, 20.0f, 25.0f, 30.0f, 40.0f, 50.0f, 80.0f}},
                            {80.0f, 200.0f, {40.0f, 80.0f, 100.0f, 150.0f, 200.0f, 300.0f}}};
    for (const case_c& test : cases)
    {
        // Each engine is measured against its own level at the minimum distance, where the gain is
        // 1. This cancels constant differences such as panning gain and leaves only the distance
        // law.
        const double openal_reference = openal.LevelAt(test.min, test.max, test.min);
        const double mixer_reference = MixerLevelAt(direct_sound, listener, test.min, test.max, test.min);
        // Silence here would make the ratios below divide by zero.
        ASSERT_GT(openal_reference, 0.0);
        ASSERT_GT(mixer_reference, 0.0);
        for (float distance : test.distances)
        {
            double openal_db =
                20.0 * std::log10(openal.LevelAt(test.min, test.max, distance) / openal_reference);
            double mixer_db =
                20.0 * std::log10(MixerLevelAt(direct_sound, listener, test.min, test.max, distance) /
                                  mixer_reference);
            // Half a decibel is about 6 percent in amplitude. A missing clamp would show: 80 with
            // limits 20/50 would give -12.0 dB instead of -8.0.
            EXPECT_NEAR(mixer_db, openal_db, 0.5) << test.min << "/" << test.max << " at " << distance;
        }
    }
    listener->Release();
    primary->Release();
}
} // namespace

#endif
