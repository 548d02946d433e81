// Thread-fed DirectSound streams: a looping buffer divided into equal blocks, refilled from a
// decoder block by block after the play cursor has left each one. Notification positions at the
// block ends signal one event per block; a worker thread (made only with the worker flag) polls
// them once per block period.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "audio/dsound_buffer.h"
#include "audio/mp3.h"
#include "audio/ogg.h"
#include "audio/sample.h"
#include "platform/win_thread.h"

class dsound_stream_c : public dsound_buffer_c, public virtual stream_sample_c
{
public:
    dsound_stream_c(dsound_audio_c& _device, const char* _name, std::uint32_t _flags);
    // Copies the buffer settings only; the copy has no set-up of its own until Setup.
    dsound_stream_c(const dsound_stream_c& _stream);
    ~dsound_stream_c() override;

    // Every state change runs under the stream's lock when a worker exists.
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
    // Both read under the lock: the worker changes them.
    std::int32_t GetEndBlock() const;
    std::int32_t GetNextBlock() const;
    bool HasWorker() const { return thread != nullptr; }
    bool HasLock() const { return lock != nullptr; }
    const std::vector<DSBPOSITIONNOTIFY>& GetPositions() const { return positions; }
    // Milliseconds the worker sleeps between refills.
    DWORD GetWorkerPeriod() const;

protected:
    // Throws dsound_error_c, releasing what it made.
    void Setup(float _seconds, int _blocks);
    void Teardown();
    bool Refill();
    bool StreamPlay();
    bool StreamStop();
    void DumpBuffer(std::ostream& _stream) const;

    // Runs _operation inside the lock when there is one.
    template <class F> auto Locked(F _operation) -> decltype(_operation());

private:
    static DWORD Worker(LPVOID _stream);
    // Tests events[first .. end-1] without waiting; stops at the first unsignalled one. At the
    // recorded end block the stream stops instead. Returns the count, or -1 when stopped.
    int CountSignalled(int _first, int _end);

    IDirectSoundNotify* notify = nullptr;
    std::vector<HANDLE> events;
    std::vector<DSBPOSITIONNOTIFY> positions;
    std::int32_t block_bytes = 0;
    std::int32_t blocks = 0;
    std::int32_t next_block = 0;
    std::int32_t end_block = -1;
    float buffer_seconds = 0.0f;
    CRITICAL_SECTION* lock = nullptr;
    HANDLE thread = nullptr;
    std::atomic<bool> running{false};
    bool resumed = false;
    std::atomic<bool> playing{false};
};

class dsound_ogg_stream_c : public ogg_decoder_c, public dsound_stream_c
{
public:
    dsound_ogg_stream_c(dsound_audio_c& _device, const char* _file_name, float _buffer_seconds, int _blocks,
                        std::uint32_t _flags);
    dsound_ogg_stream_c(const dsound_ogg_stream_c& _stream);
    ~dsound_ogg_stream_c() override;

    sample_c* Clone() const override { return new dsound_ogg_stream_c(*this); }
    bool Seek(float _seconds) override;
    std::uint32_t GetMemoryBytes() const override;
    void Dump(std::ostream& _stream) const override;

private:
    float setup_seconds;
    int setup_blocks;
};

class dsound_mp3_stream_c : public mp3_decoder_c, public dsound_stream_c
{
public:
    dsound_mp3_stream_c(dsound_audio_c& _device, const char* _file_name, float _buffer_seconds, int _blocks,
                        std::uint32_t _flags);
    dsound_mp3_stream_c(const dsound_mp3_stream_c& _stream);
    ~dsound_mp3_stream_c() override;

    sample_c* Clone() const override { return new dsound_mp3_stream_c(*this); }
    bool Seek(float _seconds) override;
    std::uint32_t GetMemoryBytes() const override;
    void Dump(std::ostream& _stream) const override;

private:
    float setup_seconds;
    int setup_blocks;
};
