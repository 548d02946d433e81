// Thread-fed DirectSound streams: a looping buffer divided into equal blocks, refilled from a
// decoder block by block after the play cursor has left each one. Notification positions at the
// block ends signal one event per block; a worker thread (made only with the worker flag) polls
// them once per block period.
//
// Locking: the stream's lock exists only while a worker does. Every state change, the worker's
// refills and the block counters (which the worker changes) go through it; Clang checks the
// members and functions marked below.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "audio/dsound_buffer.h"
#include "audio/mp3.h"
#include "audio/ogg.h"
#include "audio/sample.h"
#include "platform/win/thread_safety.h"
#include "platform/win/win_thread.h"

class dsound_stream_c : public dsound_buffer_c, public virtual stream_sample_c
{
public:
    dsound_stream_c(dsound_audio_c& _device, const char* _name, std::uint32_t _flags);
    // Copies the buffer settings only; the copy has no set-up of its own until Setup.
    dsound_stream_c(const dsound_stream_c& _stream);
    ~dsound_stream_c() override;

    bool SetFrequency(int _hertz) override;
    bool SetVolume(float _decibels) override;
    bool SetPan(float _decibels) override;
    bool SetDistances(float _minimum, float _maximum) override;
    bool SetPosition(const vector3_c& _position) override;
    bool SetVelocity(const vector3_c& _velocity) override;
    bool SetLoopStart(float _seconds) override;
    bool Play() override;
    bool Stop() override;
    bool IsPlaying() const override { return playing; }

    bool Update() override;
    bool NeedsWorker() const override { return (flags & flag_worker) != 0; }

    std::int32_t GetBlockBytes() const { return block_bytes; }
    std::int32_t GetBlocks() const { return blocks; }
    std::int32_t GetEndBlock() const;
    std::int32_t GetNextBlock() const;
    bool HasWorker() const { return thread != nullptr; }
    bool HasLock() const { return lock.Exists(); }
    const std::vector<DSBPOSITIONNOTIFY>& GetPositions() const { return positions; }
    // Milliseconds the worker sleeps between refills.
    DWORD GetWorkerPeriod() const;

protected:
    // Throws dsound_error_c, releasing what it made.
    void Setup(float _seconds, int _blocks);
    void Teardown();
    void DumpBuffer(std::ostream& _stream) const;

    // Runs _operation inside the lock.
    template <class F> auto Locked(F _operation) -> decltype(_operation())
    {
        scoped_lock_c<shared_section_c> guard(lock);
        return _operation();
    }

private:
    static DWORD Worker(LPVOID _stream);
    bool Refill() REQUIRES(lock);
    bool StreamPlay() REQUIRES(lock);
    bool StreamStop() REQUIRES(lock);
    bool StopLocked() REQUIRES(lock);
    // Tests events[first .. end-1] without waiting; stops at the first unsignalled one. At the
    // recorded end block the stream stops instead. Returns the count, or -1 when stopped.
    int CountSignalled(int _first, int _end) REQUIRES(lock);

    // Made and ended only while no worker runs.
    mutable shared_section_c lock;
    IDirectSoundNotify* notify = nullptr;
    std::vector<HANDLE> events;
    std::vector<DSBPOSITIONNOTIFY> positions;
    std::int32_t block_bytes = 0;
    std::int32_t blocks = 0;
    std::int32_t next_block GUARDED_BY(lock) = 0;
    std::int32_t end_block GUARDED_BY(lock) = -1;
    float buffer_seconds = 0.0f;
    HANDLE thread = nullptr;
    std::atomic<bool> running{false};
    bool resumed GUARDED_BY(lock) = false;
    std::atomic<bool> playing{false};
};

// A stream over one decoder: Decoder is ogg_decoder_c or mp3_decoder_c.
template <class Decoder> class dsound_decoded_stream_c : public Decoder, public dsound_stream_c
{
public:
    dsound_decoded_stream_c(dsound_audio_c& _device, const char* _file_name, float _buffer_seconds,
                            int _blocks, std::uint32_t _flags);
    dsound_decoded_stream_c(const dsound_decoded_stream_c& _stream);
    ~dsound_decoded_stream_c() override;

    sample_c* Clone() const override { return new dsound_decoded_stream_c(*this); }
    bool Seek(float _seconds) override;
    std::uint32_t GetMemoryBytes() const override;
    void Dump(std::ostream& _stream) const override;

private:
    float setup_seconds;
    int setup_blocks;
};

extern template class dsound_decoded_stream_c<ogg_decoder_c>;
extern template class dsound_decoded_stream_c<mp3_decoder_c>;
using dsound_ogg_stream_c = dsound_decoded_stream_c<ogg_decoder_c>;
using dsound_mp3_stream_c = dsound_decoded_stream_c<mp3_decoder_c>;
