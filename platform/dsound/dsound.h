// The DirectSound interfaces that the sound system calls, with their Win32 shapes and constants,
// implemented by a software mixer: secondary buffers are mixed into 44100 Hz stereo 16-bit output
// through an SDL2 audio callback (dsound_output.cpp). When no real output opens, SDL's dummy driver
// is used, so a machine without sound still runs. The objects are in dsound_objects.h, whose
// private lock per device guards every buffer's state between the callers and the callback; the
// arithmetic of the mix is in dsound_mix.h.
//
// What the mixer does:
// - any 8- or 16-bit PCM buffer, mono or stereo, at any rate from 100 to 200000 Hz, resampled
//   linearly to the output rate (a buffer at the output rate plays its samples unchanged);
// - duplicates share the sample memory of their original and keep their own cursor, volume,
//   pan, frequency, notification and 3D state;
// - volume in hundredths of a decibel as the gain 10^(v/2000); pan attenuates the far channel
//   by the same law;
// - 3D buffers (mono only) relative to the one listener; settings made with DS3D_DEFERRED take
//   effect at the listener's CommitDeferredSettings. Distance gain is 1 within the minimum
//   distance and min / (min + rolloff x (d - min)) beyond, frozen at the maximum distance, or
//   silent there with DSBCAPS_MUTE3DATMAXDISTANCE; the azimuth pans at constant power; Doppler
//   shifts the pitch by (c - f vl) / (c - f vs) along the line from source to listener;
// - notification positions signal their event when the play cursor passes the offset (the wrap
//   from the end to 0 passes offset 0); DSBPN_OFFSETSTOP signals when the buffer stops;
// - the property set of a 3D buffer answers QuerySupport with no support, so no reverb exists;
// - buffers are never lost.
#pragma once

#include <cstdint>

#include "platform/win/win_thread.h"
#include "platform/win/win_types.h"

using LPLONG = LONG*;
using LPCVOID = const void*;
using D3DVALUE = float;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using LPCGUID = const GUID*;

inline bool operator==(const GUID& _a, const GUID& _b)
{
    if (_a.Data1 != _b.Data1 || _a.Data2 != _b.Data2 || _a.Data3 != _b.Data3)
    {
        return false;
    }
    for (int i = 0; i < 8; ++i)
    {
        if (_a.Data4[i] != _b.Data4[i])
        {
            return false;
        }
    }
    return true;
}

// The same record as Direct3D's; whichever header comes first defines it.
#ifndef D3DVECTOR_DEFINED
#define D3DVECTOR_DEFINED
struct D3DVECTOR
{
    float x;
    float y;
    float z;
};
#endif

#pragma pack(push, 1)
struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

constexpr WORD WAVE_FORMAT_PCM = 1;

struct DSBUFFERDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
using LPCDSBUFFERDESC = const DSBUFFERDESC*;

struct DSBCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
using LPDSBCAPS = DSBCAPS*;

struct DSBPOSITIONNOTIFY
{
    DWORD dwOffset;
    HANDLE hEventNotify;
};
using LPCDSBPOSITIONNOTIFY = const DSBPOSITIONNOTIFY*;

// Results.
constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DS_NO_VIRTUALIZATION = 0x0878000A;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001E);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096);

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer capabilities.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x4;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
constexpr DWORD DSBCAPS_CTRL3D = 0x10;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;

constexpr DWORD DSBPLAY_LOOPING = 0x1;
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;
constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFF;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

// 3D.
constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;
constexpr float DS3D_MINDOPPLERFACTOR = 0.0f;
constexpr float DS3D_MAXDOPPLERFACTOR = 10.0f;
constexpr float DS3D_DEFAULTDOPPLERFACTOR = 1.0f;
constexpr float DS3D_MINROLLOFFFACTOR = 0.0f;
constexpr float DS3D_MAXROLLOFFFACTOR = 10.0f;
constexpr float DS3D_DEFAULTROLLOFFFACTOR = 1.0f;
constexpr float DS3D_DEFAULTDISTANCEFACTOR = 1.0f;
constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
constexpr float DS3D_DEFAULTMAXDISTANCE = 1000000000.0f;

// Property sets.
constexpr ULONG KSPROPERTY_SUPPORT_GET = 0x1;
constexpr ULONG KSPROPERTY_SUPPORT_SET = 0x2;

// Interface identifiers.
extern const GUID IID_IUnknown;
extern const GUID IID_IDirectSoundBuffer;
extern const GUID IID_IDirectSound3DListener;
extern const GUID IID_IDirectSound3DBuffer;
extern const GUID IID_IDirectSoundNotify;
extern const GUID IID_IKsPropertySet;
extern const GUID DSPROPSETID_EAX_ReverbProperties;
extern const GUID GUID_NULL;

using LPUNKNOWN = IUnknown*;

class IDirectSoundBuffer : public IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID _iid, void** _object) = 0;
    virtual HRESULT GetCaps(LPDSBCAPS _caps) = 0;
    virtual HRESULT GetCurrentPosition(LPDWORD _play_cursor, LPDWORD _write_cursor) = 0;
    virtual HRESULT GetFormat(LPWAVEFORMATEX _format, DWORD _size_allocated, LPDWORD _size_written) = 0;
    virtual HRESULT GetVolume(LPLONG _volume) = 0;
    virtual HRESULT GetPan(LPLONG _pan) = 0;
    virtual HRESULT GetFrequency(LPDWORD _frequency) = 0;
    virtual HRESULT GetStatus(LPDWORD _status) = 0;
    virtual HRESULT Lock(DWORD _offset, DWORD _bytes, LPVOID* _audio1, LPDWORD _bytes1, LPVOID* _audio2,
                         LPDWORD _bytes2, DWORD _flags) = 0;
    virtual HRESULT Play(DWORD _reserved, DWORD _priority, DWORD _flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD _position) = 0;
    virtual HRESULT SetFormat(LPCWAVEFORMATEX _format) = 0;
    virtual HRESULT SetVolume(LONG _volume) = 0;
    virtual HRESULT SetPan(LONG _pan) = 0;
    virtual HRESULT SetFrequency(DWORD _frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(LPVOID _audio1, DWORD _bytes1, LPVOID _audio2, DWORD _bytes2) = 0;
    virtual HRESULT Restore() = 0;

protected:
    ~IDirectSoundBuffer() = default;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

class IDirectSound : public IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID _iid, void** _object) = 0;
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC _description, LPDIRECTSOUNDBUFFER* _buffer,
                                      LPUNKNOWN _outer) = 0;
    virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER _original, LPDIRECTSOUNDBUFFER* _duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND _window, DWORD _level) = 0;
    virtual HRESULT Compact() = 0;

protected:
    ~IDirectSound() = default;
};
using LPDIRECTSOUND = IDirectSound*;

class IDirectSound3DListener : public IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID _iid, void** _object) = 0;
    virtual HRESULT GetDopplerFactor(D3DVALUE* _factor) = 0;
    virtual HRESULT GetRolloffFactor(D3DVALUE* _factor) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* _position) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* _velocity) = 0;
    virtual HRESULT GetOrientation(D3DVECTOR* _front, D3DVECTOR* _top) = 0;
    virtual HRESULT SetDopplerFactor(D3DVALUE _factor, DWORD _apply) = 0;
    virtual HRESULT SetRolloffFactor(D3DVALUE _factor, DWORD _apply) = 0;
    virtual HRESULT SetPosition(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply) = 0;
    virtual HRESULT SetVelocity(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply) = 0;
    virtual HRESULT SetOrientation(D3DVALUE _front_x, D3DVALUE _front_y, D3DVALUE _front_z, D3DVALUE _top_x,
                                   D3DVALUE _top_y, D3DVALUE _top_z, DWORD _apply) = 0;
    virtual HRESULT CommitDeferredSettings() = 0;

protected:
    ~IDirectSound3DListener() = default;
};
using LPDIRECTSOUND3DLISTENER = IDirectSound3DListener*;

class IDirectSound3DBuffer : public IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID _iid, void** _object) = 0;
    virtual HRESULT GetMinDistance(D3DVALUE* _distance) = 0;
    virtual HRESULT GetMaxDistance(D3DVALUE* _distance) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* _position) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR* _velocity) = 0;
    virtual HRESULT GetMode(LPDWORD _mode) = 0;
    virtual HRESULT SetMinDistance(D3DVALUE _distance, DWORD _apply) = 0;
    virtual HRESULT SetMaxDistance(D3DVALUE _distance, DWORD _apply) = 0;
    virtual HRESULT SetPosition(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply) = 0;
    virtual HRESULT SetVelocity(D3DVALUE _x, D3DVALUE _y, D3DVALUE _z, DWORD _apply) = 0;
    virtual HRESULT SetMode(DWORD _mode, DWORD _apply) = 0;

protected:
    ~IDirectSound3DBuffer() = default;
};
using LPDIRECTSOUND3DBUFFER = IDirectSound3DBuffer*;

class IDirectSoundNotify : public IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID _iid, void** _object) = 0;
    virtual HRESULT SetNotificationPositions(DWORD _count, LPCDSBPOSITIONNOTIFY _positions) = 0;

protected:
    ~IDirectSoundNotify() = default;
};
using LPDIRECTSOUNDNOTIFY = IDirectSoundNotify*;

class IKsPropertySet : public IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID _iid, void** _object) = 0;
    virtual HRESULT Get(REFGUID _set, ULONG _id, LPVOID _instance, ULONG _instance_length, LPVOID _data,
                        ULONG _data_length, ULONG* _returned) = 0;
    virtual HRESULT Set(REFGUID _set, ULONG _id, LPVOID _instance, ULONG _instance_length, LPVOID _data,
                        ULONG _data_length) = 0;
    virtual HRESULT QuerySupport(REFGUID _set, ULONG _id, ULONG* _support) = 0;

protected:
    ~IKsPropertySet() = default;
};
using LPKSPROPERTYSET = IKsPropertySet*;

// The default device is the mixer; a null GUID or GUID_NULL selects it.
HRESULT DirectSoundCreate(LPCGUID _device, LPDIRECTSOUND* _direct_sound, LPUNKNOWN _outer);
