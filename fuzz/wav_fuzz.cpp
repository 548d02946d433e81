// WAV files through the wave cache: the input is played as a sound of a device on the software
// mixer with no output (the mix is rendered here), once with the PCM kept in memory and once read
// from the file on use, with frequency, volume and pan changed while it plays; then read whole as a
// sample of the device-independent sound system.
#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

#include "audio/audio.h"
#include "audio/dsound_audio.h"
#include "fuzz/fuzz_support.h"
#include "platform/testing/dsound_test.h"

namespace
{
constexpr const char* file_name = "input.wav";

std::unique_ptr<dsound_audio_c> MakeDevice(std::uint32_t _flags)
{
    dsound_test::SetManualOutput(true);
    auto device = std::make_unique<dsound_audio_c>(nullptr, 2, 44100, 16, _flags);
    dsound_test::SetManualOutput(false);
    return device;
}

void PlayOnDevice(std::uint32_t _device_flags, std::uint32_t _sound_flags)
{
    // A device a run: the wave cache keeps every file it has loaded.
    std::unique_ptr<dsound_audio_c> device = MakeDevice(_device_flags);
    ReadCleanly(
        [&]
        {
            std::unique_ptr<sample_c> sound(device->CreateSource(file_name, 0.5f, _sound_flags));
            std::unique_ptr<sample_c> copy(sound->Clone());
            sound->Play();
            copy->Play();
            std::vector<std::int16_t> out(2 * 1024);
            dsound_test::RenderFrames(device->GetDirectSound(), 1024, out.data());
            sound->SetFrequency(sound->GetFrequency() / 3 + 1);
            sound->SetVolume(-6.0f);
            sound->SetPan(3.0f);
            copy->Seek(static_cast<float>(copy->GetLength() / 2.0));
            dsound_test::RenderFrames(device->GetDirectSound(), 1024, out.data());
            std::ostringstream dump;
            sound->Dump(dump);
            device->Dump(dump);
            sound->Stop();
        });
}

void ReadAsSample(std::uint32_t _flags)
{
    audio_c audio(_flags);
    ReadCleanly(
        [&]
        {
            wave_sample_c sample(audio, file_name, 0);
            // Every read starts at the beginning of the PCM, which the input holds.
            std::vector<std::uint8_t> pcm(static_cast<std::size_t>(sample.GetSize()) + 16);
            sample.Read(pcm.data(), static_cast<std::uint32_t>(pcm.size()));
            sample.GetLength();
            std::ostringstream dump;
            sample.Dump(dump);
            audio.Dump(dump);
        });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    SetFuzzFile(file_name, _data, _size);
    PlayOnDevice(audio_c::flag_keep_in_memory,
                 sample_c::flag_frequency | sample_c::flag_volume | sample_c::flag_pan);
    PlayOnDevice(0, sample_c::flag_3d | sample_c::flag_looping);
    ReadAsSample(audio_c::flag_keep_in_memory);
    ReadAsSample(0);
    return 0;
}
