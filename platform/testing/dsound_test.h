// Test access to the software mixer behind DirectSoundCreate, through the hooks it keeps for it
// (platform/dsound/dsound_seams.h).
//
// Manual output: devices created while it is on open no audio output; a test renders their
// mix itself with RenderFrames, which moves the virtual clock forward by that many output frames
// exactly as the audio callback would.
//
// Recording: devices created while a recorder is installed log every call of every interface
// they hand out (name and arguments, one text line each) and give scripted results: a result
// scripted for a call name is returned once, in order, by the next calls of that name, and the
// call does nothing else. A scripted QuerySupport result of DS_OK also writes the scripted support
// bits. Everything not scripted runs on the mixer as usual. The device's last release, when the
// device goes, is logged as "IDirectSound::Release()".
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_mix.h"
#include "platform/dsound/dsound_seams.h"
#include "platform/win/thread_safety.h"

namespace dsound_test
{
// Output rate and channel count of every device.
constexpr DWORD output_rate = dsound_mix::output_rate;
constexpr DWORD output_channels = dsound_mix::output_channels;

// The output limiter, which turns a mix that would leave the 16-bit range down smoothly instead
// of cutting it. Its peaks come out at most at limiter_ceiling (99 % of full scale); its gain falls
// by at most limiter_attack_step per frame, reaching any lower gain within the frames that it
// looks ahead, and rises by limiter_release_db_per_second.
constexpr float limiter_ceiling = dsound_mix::limiter_c::ceiling;
constexpr std::uint32_t limiter_lookahead_frames = dsound_mix::limiter_c::lookahead_frames;
constexpr float limiter_attack_step = dsound_mix::limiter_c::attack_step;
constexpr double limiter_release_db_per_second = dsound_mix::limiter_c::release_db_per_second;

using dsound_seams::SetManualOutput;
// Mixes _frames stereo frames of the device into _out (interleaved 16-bit, 2 x _frames values).
using dsound_seams::RenderFrames;
// Output frames rendered by the device so far (the virtual clock).
using dsound_seams::RenderedFrames;

class recorder_c final : public dsound_seams::call_recorder_c
{
public:
    // Queues _count results for the next calls named _call ("Lock", "Play", "QuerySupport"...).
    void Script(const std::string& _call, HRESULT _result, int _count = 1);
    // Support bits that a scripted DS_OK of QuerySupport reports.
    void SetSupport(ULONG _support);

    // Called with each line as it is logged (outside the recorder's lock), to tell when a call
    // happened relative to other test doubles.
    void SetObserver(std::function<void(const std::string&)> _observer);

    std::vector<std::string> Calls() const;
    // Calls whose line starts with _prefix.
    std::vector<std::string> CallsOf(const std::string& _prefix) const;
    void Clear();

    // Used by the mixer: logs the line and tells whether a result is scripted for _call.
    bool Record(const std::string& _call, const std::string& _line, HRESULT& _result) override;
    ULONG Support() const override;

private:
    mutable mutex_c lock;
    std::vector<std::string> calls GUARDED_BY(lock);
    std::map<std::string, std::deque<HRESULT>> scripted GUARDED_BY(lock);
    std::function<void(const std::string&)> observer GUARDED_BY(lock);
    ULONG support GUARDED_BY(lock) = 0;
};

// Devices created from now on record into _recorder (null: no recording). The recorder must
// outlive them.
void SetRecorder(recorder_c* _recorder);

// A hold of the mix, to force what otherwise happens only now and then: a buffer's owner tearing
// it down while the output is in the middle of mixing it. The first mixing pass that reaches the
// notifications of a playing buffer stops there, on the mixing thread and with the device lock
// held, just before it signals the events its play cursor passed; it goes on once a buffer of the
// device starts to leave it (its last Release, before that takes the device lock).
class mix_hold_c final : public dsound_seams::mix_holder_c
{
public:
    mix_hold_c();
    ~mix_hold_c();
    mix_hold_c(const mix_hold_c&) = delete;
    mix_hold_c& operator=(const mix_hold_c&) = delete;

    // Returns once a mixing pass is held.
    void WaitUntilHeld() const;

    // Used by the mixer: Hold holds the first pass that calls it; Leave lets it go on, and does
    // nothing before a pass is held.
    void Hold() override;
    void Leave() override;

private:
    std::atomic<bool> taken{false};
    HANDLE held;
    HANDLE left;
};

// Devices created from now on hold their mix at _hold (null: never). The hold must outlive them.
void SetMixHold(mix_hold_c* _hold);
} // namespace dsound_test
