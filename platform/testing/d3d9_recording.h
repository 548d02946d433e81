// The recording Direct3D 9 implementation for tests. It draws nothing: every call on the Direct3D
// object and on its devices is appended to one log with its arguments, state setters keep the value
// so the Get calls return it, and a test sets what the device claims (caps, display mode, adapter
// identifier, format support) and scripts results (D3DERR_DEVICELOST from Present, a failing
// CreateVertexDeclaration, ...).
//
// Use:
//     d3d9_recording_c* d3d = CreateRecordingDirect3D9();
//     InstallRecordingDirect3D9(d3d);      // Direct3DCreate9 now hands out d3d
//     ... code under test ...
//     EXPECT_EQ(d3d->RenderStates(), expected);
//     InstallRecordingDirect3D9(nullptr);
//     d3d->Release();
//
// Logged arguments: integers, enumerations, flags and handles in args (object pointers as their
// address, a null pointer as 0); floats of matrices, constants, lights, materials, viewport depth
// and clear depth in floats; the vertex and index bytes of the draws from memory in bytes. A draw
// from memory leaves stream 0 (and, indexed, the indices) unset, as Direct3D does. Calls are named by their
// method name, except the device's GetDeviceCaps, logged as "IDirect3DDevice9::GetDeviceCaps" to tell it from
// the Direct3D object's. Objects made by a recording device are recording objects too (buffers and textures
// keep memory for Lock). The device keeps pixels where tests look at them: Clear fills the bound render
// targets inside the viewport, Present keeps a copy of the back buffer, and GetFrontBufferData hands that
// copy out as A8R8G8B8 (black before the first Present). Nothing is drawn.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_objects.h"

struct d3d9_call_c
{
    std::string name;
    std::vector<std::uint64_t> args;
    std::vector<float> floats;
    // What a draw from memory read: its vertices (from MinVertexIndex 0 for DrawIndexedPrimitiveUP,
    // so indices index them), then its indices.
    std::vector<std::uint8_t> bytes = {};

    bool operator==(const d3d9_call_c&) const = default;
};

// Prints a call as name(args; floats), for test failure messages.
std::string ToString(const d3d9_call_c& _call);

class d3d9_recording_device_c;

class d3d9_recording_c : public d3d9_ref_c<IDirect3D9>
{
public:
    d3d9_recording_c();

    // ---- What the object claims; tests change these before the code under test asks. ----

    // Starts as the OpenGL device's profile; returned by both GetDeviceCaps calls.
    D3DCAPS9 caps;
    // Starts as 1024 x 768 X8R8G8B8 at 60 Hz.
    D3DDISPLAYMODE displayMode;
    // Starts with driver "recording", description "Recording device", version 6.14.10.4523.
    D3DADAPTER_IDENTIFIER9 identifier;

    // Overrides the profile's answer to CheckDeviceFormat for one usage, resource type and format.
    void SetFormatSupport(DWORD _usage, D3DRESOURCETYPE _resource, D3DFORMAT _format, bool _supported);
    // Overrides the profile's answer to CheckDepthStencilMatch for one depth format.
    void SetDepthStencilMatch(D3DFORMAT _depth_format, bool _supported);
    // Overrides the profile's answer to CheckDeviceMultiSampleType for one sample type (any format).
    void SetMultiSampleSupport(D3DMULTISAMPLE_TYPE _samples, bool _supported);
    // Overrides CheckDeviceType for every format pairing.
    void SetDeviceTypeSupport(bool _supported);

    // The next _times calls named _call (a method name such as "Present", or "Direct3DCreate9")
    // return _result; _times < 0 means every call from now on. Calls are logged either way; a
    // failing Create call makes no object.
    void ScriptResult(const std::string& _call, HRESULT _result, int _times = 1);

    // ---- What happened. ----

    const std::vector<d3d9_call_c>& Calls() const { return calls; }
    void ClearCalls() { calls.clear(); }
    // The logged calls with this name, in order.
    std::vector<d3d9_call_c> CallsNamed(const std::string& _name) const;
    // Every SetRenderState since the last ClearCalls as (state, value), in order.
    std::vector<std::pair<DWORD, DWORD>> RenderStates() const;
    // The device made by the last successful CreateDevice (not referenced: null once it has ended,
    // which its objects the caller still holds put off).
    d3d9_recording_device_c* LastDevice() const { return lastDevice; }
    // Number of devices made and not yet destroyed.
    int LiveDevices() const { return liveDevices; }

    // ---- IDirect3D9 ----

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9* pIdentifier) override;
    UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
    HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                            D3DFORMAT BackBufferFormat, BOOL bWindowed) override;
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                              D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
                                       BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType,
                                       DWORD* pQualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice9** ppReturnedDeviceInterface) override;

    // CheckDeviceFormat's answer without the log, for the recording device's creators.
    HRESULT FormatSupport(DWORD _usage, D3DRESOURCETYPE _resource, D3DFORMAT _format) const;
    // The other Check calls' answers without the log, for CreateDevice.
    HRESULT DeviceTypeSupport(D3DDEVTYPE _type, D3DFORMAT _adapter_format, D3DFORMAT _back_buffer_format,
                              BOOL _windowed) const;
    HRESULT MultiSampleSupport(D3DDEVTYPE _type, D3DFORMAT _format, BOOL _windowed,
                               D3DMULTISAMPLE_TYPE _samples, DWORD* _quality_levels) const;
    HRESULT DepthStencilMatch(D3DDEVTYPE _type, D3DFORMAT _adapter_format, D3DFORMAT _render_target_format,
                              D3DFORMAT _depth_format) const;

    // Logs a call and returns its scripted result (D3D_OK unless scripted). For the recording
    // objects; tests read the log instead.
    HRESULT Record(const char* _name, std::vector<std::uint64_t> _args, std::vector<float> _floats = {},
                   std::vector<std::uint8_t> _bytes = {});
    void DeviceGone(d3d9_recording_device_c* _device);

protected:
    ~d3d9_recording_c() override;

private:
    struct script_c
    {
        HRESULT result;
        int times;
    };

    std::vector<d3d9_call_c> calls;
    std::map<std::string, script_c> scripts;
    std::map<std::pair<std::pair<DWORD, DWORD>, DWORD>, bool> formatSupport;
    std::map<DWORD, bool> depthMatch;
    std::map<DWORD, bool> multiSample;
    int deviceTypeSupport = -1;
    d3d9_recording_device_c* lastDevice = nullptr;
    int liveDevices = 0;
};

// A new recording object (one reference, the caller's).
d3d9_recording_c* CreateRecordingDirect3D9();
// While _object is installed, Direct3DCreate9 logs the call and returns a new reference to it (null
// when its script fails "Direct3DCreate9") instead of what the program filled in. Null puts back
// what was filled in before. The installer keeps its own reference and must uninstall before
// releasing it.
void InstallRecordingDirect3D9(d3d9_recording_c* _object);

// The recording device: every call logged on its Direct3D object, every state kept. The bindings
// and their checks are the shared front end's (d3d9_device.h); a call is logged before its
// arguments are checked.
class d3d9_recording_device_c : public d3d9_device_base_c
{
public:
    d3d9_recording_device_c(d3d9_recording_c* _d3d, DWORD _behaviour,
                            const D3DPRESENT_PARAMETERS& _parameters);

    d3d9_recording_c* GetRecording() const { return d3d; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return parameters; }

protected:
    ~d3d9_recording_device_c() override;

    // Logs the call and returns its scripted result.
    HRESULT Announce(const char* _call, std::span<const std::uint64_t> _args, d3d9_floats_c _floats,
                     d3d9_bytes_c _vertices, d3d9_bytes_c _indices) override;
    IDirect3D9* Direct3D() override;
    void Caps(D3DCAPS9& _caps) override;
    // What the recording object claims, its overrides included.
    HRESULT FormatSupport(DWORD _usage, D3DRESOURCETYPE _resource, D3DFORMAT _format) override;
    HRESULT DisplayMode(D3DDISPLAYMODE& _mode) override;
    IDirect3DTexture9* MakeTexture(UINT _width, UINT _height, UINT _levels, DWORD _usage, D3DFORMAT _format,
                                   D3DPOOL _pool) override;
    IDirect3DCubeTexture9* MakeCubeTexture(UINT _edge, UINT _levels, DWORD _usage, D3DFORMAT _format,
                                           D3DPOOL _pool) override;
    IDirect3DVertexBuffer9* MakeVertexBuffer(const D3DVERTEXBUFFER_DESC& _desc) override;
    IDirect3DIndexBuffer9* MakeIndexBuffer(const D3DINDEXBUFFER_DESC& _desc) override;
    IDirect3DSurface9* MakePlainSurface(const D3DSURFACE_DESC& _desc) override;
    IDirect3DVertexShader9* MakeVertexShader(const DWORD* _function) override;
    IDirect3DPixelShader9* MakePixelShader(const DWORD* _function) override;
    // Keeps the back buffer as the picture on the screen.
    HRESULT Show(const RECT* _source, const RECT* _destination, HWND _window) override;
    HRESULT CopyFrontBuffer(IDirect3DSurface9* _destination) override;
    // Copies the pixels between the render targets' memory, each from the nearest source pixel.
    HRESULT Stretch(IDirect3DSurface9* _source, const RECT* _source_rect, IDirect3DSurface9* _destination,
                    const RECT* _destination_rect, D3DTEXTUREFILTERTYPE _filter) override;
    // Fills the bound render targets inside the area Clear may touch and the rectangles.
    HRESULT ClearTargets(DWORD _count, const D3DRECT* _rects, DWORD _flags, D3DCOLOR _colour, float _z,
                         DWORD _stencil) override;
    // The draws draw nothing.
    HRESULT DrawStreams(D3DPRIMITIVETYPE _type, UINT _start, UINT _count) override;
    HRESULT DrawIndexedStreams(D3DPRIMITIVETYPE _type, INT _base, UINT _start_index, UINT _count) override;
    HRESULT DrawMemory(D3DPRIMITIVETYPE _type, UINT _count, const void* _vertices, UINT _stride) override;
    HRESULT DrawIndexedMemory(D3DPRIMITIVETYPE _type, UINT _min_index, UINT _vertex_count, UINT _count,
                              const void* _indices, D3DFORMAT _index_format, const void* _vertices,
                              UINT _stride) override;

private:
    d3d9_recording_c* d3d;
    D3DPRESENT_PARAMETERS parameters;
    // The back buffer's pixels at the last Present; empty before the first.
    std::vector<BYTE> frontBuffer;
};
