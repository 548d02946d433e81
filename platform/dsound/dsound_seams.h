// The mixer's hooks for the programs that check it and the audio built on it. Played through the
// real output, a device runs on the audio thread's clock and gives only the results it can give;
// a test needs the mix on a clock of its own, every call the layers above make and results the
// mixer never gives on its own (a failing Lock, a lost buffer), and the mix stopped at one chosen
// point to force a race that otherwise happens only now and then. The mixer keeps only these
// hooks; what fills them lives with the test access (platform/testing/dsound_test.h), which the
// game never links. A device made with none of them installed mixes as usual.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dsound/dsound.h"

namespace dsound_seams
{
// Sees every call of every interface a device hands out.
class call_recorder_c
{
public:
    // Given the call's name and its text line ("Name(argument, ...)"); true when a result is
    // scripted for the call (then in _result), and the call does nothing else.
    virtual bool Record(const std::string& _call, const std::string& _line, HRESULT& _result) = 0;
    // Support bits that a scripted DS_OK of QuerySupport reports.
    virtual ULONG Support() const = 0;

protected:
    ~call_recorder_c() = default;
};

// Stops a mixing pass on the mixing thread, with the device lock held, just before it signals the
// notifications of a playing buffer (Hold), until a buffer of the device starts to leave it
// (Leave, before its last Release takes the device lock).
class mix_holder_c
{
public:
    virtual void Hold() = 0;
    virtual void Leave() = 0;

protected:
    ~mix_holder_c() = default;
};

// Devices created from now on report to _recorder and hold their mix at _holder (null: neither).
// Each must outlive the devices.
void SetCallRecorder(call_recorder_c* _recorder);
void SetMixHolder(mix_holder_c* _holder);

// Devices created while it is on open no audio output; their mix is rendered only by RenderFrames.
void SetManualOutput(bool _manual);
// Mixes _frames stereo frames of the device into _out (interleaved 16-bit, 2 x _frames values) and
// moves its virtual clock on by as many, exactly as the audio callback would.
void RenderFrames(IDirectSound* _device, std::uint32_t _frames, std::int16_t* _out);
// Output frames rendered by the device so far (the virtual clock).
std::uint64_t RenderedFrames(IDirectSound* _device);
} // namespace dsound_seams
