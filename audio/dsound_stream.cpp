#include "audio/dsound_stream.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "audio/dsound_audio.h"

dsound_stream_c::dsound_stream_c(dsound_audio_c& _device, const char* _name, std::uint32_t _flags)
    : sample_c(_flags), stream_sample_c(_name, _flags), dsound_buffer_c(_device, _name, 0.0f, true, _flags)
{
}

dsound_stream_c::dsound_stream_c(const dsound_stream_c& _stream)
    : sample_c(_stream), stream_sample_c(_stream), dsound_buffer_c(_stream)
{
}

dsound_stream_c::~dsound_stream_c()
{
    Teardown();
}

std::int32_t dsound_stream_c::GetEndBlock() const
{
    scoped_lock_c<shared_section_c> guard(lock);
    return end_block;
}

std::int32_t dsound_stream_c::GetNextBlock() const
{
    scoped_lock_c<shared_section_c> guard(lock);
    return next_block;
}

DWORD dsound_stream_c::GetWorkerPeriod() const
{
    if (blocks <= 0)
    {
        return 0;
    }
    // A block shorter than a millisecond would make the worker spin on Sleep(0): it sleeps at
    // least 1 ms and refills the blocks that ended meanwhile in one pass.
    const float period = std::trunc(buffer_seconds * 1000.0f / static_cast<float>(blocks));
    return period >= 1.0f ? static_cast<DWORD>(std::min(period, 4.0e9f)) : 1;
}

void dsound_stream_c::Setup(float _seconds, int _blocks)
{
    Teardown();
    const int channels = GetChannels();
    const int frequency = GetFrequency();
    const int bits = GetBits();
    // An empty block (no blocks, no time, or no sound) would give a buffer of nothing, and a
    // buffer beyond the largest DirectSound size cannot be made.
    const double frames = _blocks > 0 ? std::trunc(static_cast<double>(frequency) * _seconds / _blocks) : 0.0;
    const double bytes = channels * frames * (bits / 8);
    if (!(bytes >= 1.0) || bytes * _blocks > static_cast<double>(DSBSIZE_MAX))
    {
        throw dsound_error_c("Could not create sound buffer!");
    }
    block_bytes = static_cast<std::int32_t>(bytes);
    blocks = _blocks;
    buffer_seconds = _seconds;
    {
        // No worker yet, so the lock does not exist and taking it costs nothing; the counters
        // still follow their one rule.
        scoped_lock_c<shared_section_c> guard(lock);
        end_block = -1;
        next_block = 0;
    }

    Create(MakePcmFormat(channels, frequency, bits), static_cast<std::uint32_t>(block_bytes * blocks));

    if (buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)) != DS_OK)
    {
        notify = nullptr;
        Teardown();
        throw dsound_error_c("Could not setup notification!");
    }
    events.assign(blocks, nullptr);
    positions.assign(blocks, DSBPOSITIONNOTIFY{0, nullptr});
    for (int i = 0; i < blocks; ++i)
    {
        events[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (events[i] == nullptr)
        {
            Teardown();
            throw dsound_error_c("Could not create event object!");
        }
        // Event i fires when the play cursor has finished block i.
        positions[i].dwOffset = i < blocks - 1 ? static_cast<DWORD>((i + 1) * block_bytes) : 0;
        positions[i].hEventNotify = events[i];
    }
    if (notify->SetNotificationPositions(static_cast<DWORD>(blocks), positions.data()) != DS_OK)
    {
        Teardown();
        throw dsound_error_c("Could not set notification positions!");
    }
    if (!NeedsWorker())
    {
        return;
    }
    lock.Create();
    thread = CreateThread(nullptr, 65536, Worker, this, CREATE_SUSPENDED, nullptr);
    if (thread == nullptr)
    {
        Teardown();
        throw dsound_error_c("Could not create thread!");
    }
    SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    running = true;
    scoped_lock_c<shared_section_c> guard(lock);
    resumed = false;
}

void dsound_stream_c::Teardown()
{
    if (thread != nullptr)
    {
        {
            // The worker changes `resumed` under the lock when it stops the stream at its end.
            scoped_lock_c<shared_section_c> guard(lock);
            running = false;
            if (!resumed)
            {
                ResumeThread(thread);
                resumed = true;
            }
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
        running = false;
    }
    {
        scoped_lock_c<shared_section_c> guard(lock);
        resumed = false;
        next_block = 0;
        end_block = 0;
    }
    // No worker is left to share the stream.
    lock.Destroy();
    // The output may still be mixing the buffer and setting its notification events: the buffer
    // (and its notify interface, which holds it too) goes first, and only then its events, so that
    // no mixing pass can signal a closed event.
    if (notify != nullptr)
    {
        notify->Release();
        notify = nullptr;
    }
    playing = false;
    Release();
    for (HANDLE event : events)
    {
        if (event != nullptr)
        {
            CloseHandle(event);
        }
    }
    events.clear();
    positions.clear();
    block_bytes = 0;
    blocks = 0;
    buffer_seconds = 0.0f;
}

DWORD dsound_stream_c::Worker(LPVOID _stream)
{
    auto* stream = static_cast<dsound_stream_c*>(_stream);
    // Stopping only suspends the worker, which halts in this Sleep, outside the lock.
    const DWORD period = stream->GetWorkerPeriod();
    while (stream->running)
    {
        Sleep(period);
        stream->Update();
    }
    return 0;
}

bool dsound_stream_c::Update()
{
    scoped_lock_c<shared_section_c> guard(lock);
    return Refill();
}

int dsound_stream_c::CountSignalled(int _first, int _end)
{
    int count = 0;
    for (int i = _first; i < _end; ++i)
    {
        if (WaitForSingleObject(events[i], 0) != WAIT_OBJECT_0)
        {
            break;
        }
        if (i == end_block)
        {
            StopLocked();
            return -1;
        }
        ++count;
    }
    return count;
}

bool dsound_stream_c::Refill()
{
    if (events.empty() || !IsPlaying())
    {
        return false;
    }
    int first = CountSignalled(next_block, blocks);
    if (first < 0)
    {
        return false;
    }
    if (first == 0)
    {
        return true;
    }
    int second = 0;
    if (next_block > 0 && next_block + first == blocks)
    {
        second = CountSignalled(0, next_block);
        if (second < 0)
        {
            return false;
        }
    }
    std::uint32_t written = Fill(static_cast<std::uint32_t>(next_block * block_bytes),
                                 static_cast<std::uint32_t>(first * block_bytes));
    if (second > 0)
    {
        written += Fill(0, static_cast<std::uint32_t>(second * block_bytes));
    }
    if (end_block < 0 && written < static_cast<std::uint32_t>(block_bytes * (first + second)))
    {
        end_block = static_cast<std::int32_t>(written / static_cast<std::uint32_t>(block_bytes)) + next_block;
        if (end_block >= blocks)
        {
            end_block -= blocks;
        }
    }
    next_block += first + second;
    if (next_block >= blocks)
    {
        next_block -= blocks;
    }
    return true;
}

bool dsound_stream_c::StreamPlay()
{
    bool result = dsound_buffer_c::Play();
    if (thread != nullptr && !resumed)
    {
        ResumeThread(thread);
        resumed = true;
    }
    return result;
}

bool dsound_stream_c::StreamStop()
{
    if (thread != nullptr && resumed)
    {
        // Only a gate: the worker halts at its next sleep, never inside a refill.
        SuspendThread(thread);
        resumed = false;
    }
    return dsound_buffer_c::Stop();
}

bool dsound_stream_c::SetFrequency(int _hertz)
{
    return Locked([&] { return dsound_buffer_c::SetFrequency(_hertz); });
}

bool dsound_stream_c::SetVolume(float _decibels)
{
    return Locked([&] { return dsound_buffer_c::SetVolume(_decibels); });
}

bool dsound_stream_c::SetPan(float _decibels)
{
    return Locked([&] { return dsound_buffer_c::SetPan(_decibels); });
}

bool dsound_stream_c::SetDistances(float _minimum, float _maximum)
{
    return Locked([&] { return dsound_buffer_c::SetDistances(_minimum, _maximum); });
}

bool dsound_stream_c::SetPosition(const vector3_c& _position)
{
    return Locked([&] { return dsound_buffer_c::SetPosition(_position); });
}

bool dsound_stream_c::SetVelocity(const vector3_c& _velocity)
{
    return Locked([&] { return dsound_buffer_c::SetVelocity(_velocity); });
}

bool dsound_stream_c::SetLoopStart(float _seconds)
{
    return Locked([&] { return stream_sample_c::SetLoopStart(_seconds); });
}

bool dsound_stream_c::Play()
{
    scoped_lock_c<shared_section_c> guard(lock);
    playing = StreamPlay();
    return playing;
}

bool dsound_stream_c::Stop()
{
    scoped_lock_c<shared_section_c> guard(lock);
    return StopLocked();
}

bool dsound_stream_c::StopLocked()
{
    bool stopped = StreamStop();
    playing = !stopped;
    return stopped;
}

void dsound_stream_c::DumpBuffer(std::ostream& _stream) const
{
    _stream << "Buffer Size: " << block_bytes * blocks / 1024 << " KB\nBlocks: " << blocks << "\n";
}

namespace
{
// The kind of stream in its Dump.
template <class Decoder> constexpr const char* stream_kind = nullptr;
template <> constexpr const char* stream_kind<ogg_decoder_c> = "OGG";
template <> constexpr const char* stream_kind<mp3_decoder_c> = "MP3";
} // namespace

template <class Decoder>
dsound_decoded_stream_c<Decoder>::dsound_decoded_stream_c(dsound_audio_c& _device, const char* _file_name,
                                                          float _buffer_seconds, int _blocks,
                                                          std::uint32_t _flags)
    : sample_c(_flags), stream_sample_c(_file_name, _flags), Decoder(_file_name, _flags),
      dsound_stream_c(_device, _file_name, _flags), setup_seconds(_buffer_seconds), setup_blocks(_blocks)
{
    Setup(setup_seconds, setup_blocks);
}

template <class Decoder>
dsound_decoded_stream_c<Decoder>::dsound_decoded_stream_c(const dsound_decoded_stream_c& _stream)
    : sample_c(_stream), stream_sample_c(_stream), Decoder(_stream), dsound_stream_c(_stream),
      setup_seconds(_stream.setup_seconds), setup_blocks(_stream.setup_blocks)
{
    Setup(setup_seconds, setup_blocks);
}

template <class Decoder> dsound_decoded_stream_c<Decoder>::~dsound_decoded_stream_c()
{
    // The worker reads from the decoder: it ends before the decoder goes.
    Teardown();
}

template <class Decoder> bool dsound_decoded_stream_c<Decoder>::Seek(float _seconds)
{
    return Locked([&] { return Decoder::Seek(_seconds); });
}

template <class Decoder> std::uint32_t dsound_decoded_stream_c<Decoder>::GetMemoryBytes() const
{
    return Decoder::GetMemoryBytes() + 12 * static_cast<std::uint32_t>(GetBlocks());
}

template <class Decoder> void dsound_decoded_stream_c<Decoder>::Dump(std::ostream& _stream) const
{
    _stream << "DIRECTSOUND " << stream_kind<Decoder> << " STREAM\n";
    Decoder::Dump(_stream);
    DumpBuffer(_stream);
}

template class dsound_decoded_stream_c<ogg_decoder_c>;
template class dsound_decoded_stream_c<mp3_decoder_c>;
