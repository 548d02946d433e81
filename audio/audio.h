// The device-independent sound system: the operations every sound device offers, with defaults
// that do nothing, over the wave cache.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "audio/sample.h"
#include "audio/wave.h"
#include "base/maths.h"

class audio_c : public wave_cache_c
{
public:
    // Device flag bits.
    static constexpr std::uint32_t flag_volume = 0x2;
    static constexpr std::uint32_t flag_3d = 0x8;
    static constexpr std::uint32_t flag_environment = 0x10;
    static constexpr std::uint32_t flag_keep_in_memory = 0x1000;

    // Environment value that turns the reverb off.
    static constexpr int environment_off = 26;

    explicit audio_c(std::uint32_t _flags);
    ~audio_c() override;

    virtual sample_c* CreateSource(const char* _file_name, float _unused, std::uint32_t _flags);
    virtual sample_c* CreateMp3Stream(const char* _file_name, float _buffer_seconds, int _blocks,
                                      std::uint32_t _flags);
    virtual sample_c* CreateOggStream(const char* _file_name, float _buffer_seconds, int _blocks,
                                      std::uint32_t _flags);
    virtual bool Compact() { return false; }
    virtual float GetVolume() const { return 0.0f; }
    virtual bool SetVolume(float _decibels) { return false; }
    virtual bool SetDopplerFactor(float _factor) { return false; }
    virtual bool SetRolloffFactor(float _factor) { return false; }
    virtual bool SetListenerPosition(const vector3_c& _position) { return false; }
    virtual bool SetListenerVelocity(const vector3_c& _velocity) { return false; }
    virtual bool SetListenerOrientation(const matrix3x3_c& _orientation) { return false; }
    virtual bool CommitDeferredSettings() { return false; }
    virtual bool SetEnvironment(int _environment) { return false; }
    virtual bool SetEnvironmentVolume(float _volume) { return false; }
    virtual bool SetEnvironmentDecayTime(float _seconds) { return false; }
    virtual bool SetEnvironmentDamping(float _damping) { return false; }
    virtual std::uint32_t GetCacheBytes() const { return TotalBytes(); }
    virtual void Dump(std::ostream& _stream) const;

    std::uint32_t GetDeviceFlags() const { return flags; }

protected:
    std::uint32_t flags;
};

// A static sound with no output: it only hands out its PCM and remembers whether it plays.
class wave_sample_c : public static_sample_c
{
public:
    wave_sample_c(wave_cache_c& _cache, const char* _file_name, std::uint32_t _flags);
    wave_sample_c(const wave_sample_c& _sample) = default;

    sample_c* Clone() const override { return new wave_sample_c(*this); }
    bool Seek(float _seconds) override { return false; }
    bool Play() override;
    bool Stop() override;
    bool IsPlaying() const override { return playing; }

private:
    bool playing = false;
};

// Clamps as the device operations do: below the low bound the low bound, above the high bound
// the high bound; a value that is not a number passes unchanged.
inline float ClampFloat(float _value, float _low, float _high)
{
    if (_value < _low)
    {
        return _low;
    }
    if (_value > _high)
    {
        return _high;
    }
    return _value;
}

// Decibels to hundredths of a decibel, truncated, within [_low, _high].
long DecibelsToHundredths(float _decibels, long _low, long _high);
