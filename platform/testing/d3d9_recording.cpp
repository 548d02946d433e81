/*
 * Stands in for Direct3D 9 in tests: a call is written to a log, a scripted result may replace
 * success, and the answers come from settable claims or a built-in profile. CreateInstalled is
 * hooked into Direct3DCreate9 and hands out the installed object, whose CreateDevice makes devices
 * that send their calls back through Announce to Record, so one log holds everything in order.
 * Pixels live in plain surface memory: clears and stretches write it, Show copies the back buffer
 * and CopyFrontBuffer reads that copy. A device holds a reference to its Direct3D object and
 * reports its own end to it, while the installed pointer and lastDevice hold no reference.
 */
#include "platform/testing/d3d9_recording.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/d3d9/d3d9_pixels.h"
#include "platform/win/win_window.h"

namespace
{
// Widens an address to the log's 64-bit argument type, so the same object logs the same number in
// 32-bit and 64-bit builds alike.
std::uint64_t Ptr(const void* _pointer)
{
    return reinterpret_cast<std::uintptr_t>(_pointer);
}

// ---- Recording resources ----

// Buffers and surfaces keep their bytes for Lock and send them nowhere.
using rec_vertex_buffer_c = d3d9_buffer_c<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using rec_index_buffer_c = d3d9_buffer_c<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// Every surface a recording device sees was made by one.
d3d9_surface_c* AsRecording(IDirect3DSurface9* _surface)
{
    // The cast has no run-time check. It is valid only for surfaces made by a recording device;
    // one from another implementation would be read with the wrong layout.
    return static_cast<d3d9_surface_c*>(_surface);
}

// A chain of levels, one surface each, for each face (one face for a 2D texture).
class rec_levels_c : public d3d9_levels_c<d3d9_surface_c>
{
public:
    rec_levels_c(d3d9_owner_c _owner, IDirect3DDevice9* _device, UINT _faces, UINT _width, UINT _height,
                 UINT _levels, DWORD _usage, D3DFORMAT _format, D3DPOOL _pool)
    {
        // Face and level numbers are ignored because each surface is fully described by the
        // description MakeLevels passes in.
        MakeLevels(_faces, _levels, _width, _height, _usage, _format, _pool,
                   [&](UINT, UINT, const D3DSURFACE_DESC& _desc)
                   { return new d3d9_surface_c(_device, _desc, true, _owner); });
    }
};

using rec_texture_c = d3d9_texture_c<rec_levels_c>;
using rec_cube_texture_c = d3d9_cube_texture_c<rec_levels_c>;

// Holds no reference. The destructor of the object clears it, so it does not outlive what it
// points to.
d3d9_recording_c* installed = nullptr;
// What Direct3DCreate9 called before the first object was installed, put back when none is.
direct3d_create_f replaced = nullptr;

// The reference is added only after the script has let the call through, so a scripted failure
// leaves the count unchanged. The caller's Release balances it.
IDirect3D9* CreateInstalled(UINT _sdk_version)
{
    // No null check is needed: this function is hooked in only by InstallRecordingDirect3D9, which
    // sets the pointer in the same call.
    if (FAILED(installed->Record("Direct3DCreate9", {_sdk_version})))
        return nullptr;
    installed->AddRef();
    return installed;
}
} // namespace

// A call X with args {3, 1}, floats {0.5, 1} and 24 bytes prints as "X(3, 1; 0.5 1; 24 bytes)".
// Only the number of bytes is shown, so two calls that differ just in their bytes compare unequal
// yet print the same.
std::string ToString(const d3d9_call_c& _call)
{
    std::ostringstream out;
    out << _call.name << '(';
    for (size_t i = 0; i < _call.args.size(); ++i)
        out << (i ? ", " : "") << _call.args[i];
    if (!_call.floats.empty())
    {
        out << ';';
        for (float value : _call.floats)
            out << ' ' << value;
    }
    if (!_call.bytes.empty())
        out << "; " << _call.bytes.size() << " bytes";
    out << ')';
    return out.str();
}

// ---- The recording Direct3D object ----

d3d9_recording_c::d3d9_recording_c()
{
    d3d9_profile::GetCaps(&caps);
    displayMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    // Zeroes the fields not set below, so tests that compare the whole structure get stable
    // contents.
    identifier = {};
    std::strcpy(identifier.Driver, "recording");
    std::strcpy(identifier.Description, "Recording device");
    std::strcpy(identifier.DeviceName, "\\\\.\\DISPLAY1");
    // Each half packs two 16-bit numbers, the more significant one on top: 6.14 becomes 393230 and
    // 10.4523 becomes 659883.
    identifier.DriverVersion.u.HighPart = (6 << 16) | 14;
    identifier.DriverVersion.u.LowPart = (10 << 16) | 4523;
}

d3d9_recording_c::~d3d9_recording_c()
{
    // Without this, Direct3DCreate9 would keep handing out a destroyed object.
    if (installed == this)
        InstallRecordingDirect3D9(nullptr);
}

void d3d9_recording_c::SetFormatSupport(DWORD _usage, D3DRESOURCETYPE _resource, D3DFORMAT _format,
                                        bool _supported)
{
    // The key is the exact triple. An override for one usage value does not apply to that flag
    // combined with others, and setting the same triple again replaces the earlier answer.
    formatSupport[{{_usage, _resource}, _format}] = _supported;
}

void d3d9_recording_c::SetDepthStencilMatch(D3DFORMAT _depth_format, bool _supported)
{
    depthMatch[_depth_format] = _supported;
}

void d3d9_recording_c::SetMultiSampleSupport(D3DMULTISAMPLE_TYPE _samples, bool _supported)
{
    multiSample[_samples] = _supported;
}

void d3d9_recording_c::SetDeviceTypeSupport(bool _supported)
{
    // The field has three states: -1 from the start asks the profile, 0 refuses and 1 accepts.
    // Once this has been called there is no way back to the profile.
    deviceTypeSupport = _supported ? 1 : 0;
}

void d3d9_recording_c::ScriptResult(const std::string& _call, HRESULT _result, int _times)
{
    // One script is kept per name. A second script for the same call replaces the first, with its
    // remaining count, and is not queued behind it.
    scripts[_call] = {_result, _times};
}

// Returns copies, so the result stays valid after ClearCalls or further logging, unlike references
// into Calls().
std::vector<d3d9_call_c> d3d9_recording_c::CallsNamed(const std::string& _name) const
{
    std::vector<d3d9_call_c> named;
    for (const d3d9_call_c& call : calls)
        if (call.name == _name)
            named.push_back(call);
    return named;
}

std::vector<std::pair<DWORD, DWORD>> d3d9_recording_c::RenderStates() const
{
    // Reads two arguments without checking, so whatever is logged under this name must carry the
    // state first and the value second.
    std::vector<std::pair<DWORD, DWORD>> states;
    for (const d3d9_call_c& call : calls)
        if (call.name == "SetRenderState")
            states.emplace_back(DWORD(call.args[0]), DWORD(call.args[1]));
    return states;
}

// Logs first and looks for a script afterwards, so failing calls are in the log too. With a script
// of D3DERR_DEVICELOST for 2 times, the first call lowers the count to 1, the second lowers it to
// 0 and removes the script, and the third returns D3D_OK.
HRESULT d3d9_recording_c::Record(const char* _name, std::vector<std::uint64_t> _args,
                                 std::vector<float> _floats, std::vector<std::uint8_t> _bytes)
{
    calls.push_back({_name, std::move(_args), std::move(_floats), std::move(_bytes)});
    auto script = scripts.find(_name);
    if (script == scripts.end())
        return D3D_OK;
    // Copied out before the erase below, which invalidates the iterator.
    const HRESULT result = script->second.result;
    // A negative count is never lowered, which is what keeps such a script in force until it is
    // replaced.
    if (script->second.times > 0 && --script->second.times == 0)
        scripts.erase(script);
    return result;
}

// Called from the device's destructor. The end of an older device must not clear lastDevice when a
// newer one has taken its place, hence the comparison.
void d3d9_recording_c::DeviceGone(d3d9_recording_device_c* _device)
{
    --liveDevices;
    if (lastDevice == _device)
        lastDevice = nullptr;
}

UINT d3d9_recording_c::GetAdapterCount()
{
    // The result is dropped because a count cannot carry an HRESULT. A script for this name
    // therefore does not change the answer, though the call still uses up one of its times.
    Record("GetAdapterCount", {});
    return 1;
}

HRESULT d3d9_recording_c::GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9* pIdentifier)
{
    // The log entry and the script come before the argument checks, so invalid calls are logged
    // too. Returning hr at the end, not D3D_OK, lets a scripted success code reach the caller.
    const HRESULT hr = Record("GetAdapterIdentifier", {Adapter, Flags});
    if (FAILED(hr))
        return hr;
    if (Adapter != 0 || !pIdentifier)
        return D3DERR_INVALIDCALL;
    *pIdentifier = identifier;
    return hr;
}

UINT d3d9_recording_c::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format)
{
    Record("GetAdapterModeCount", {Adapter, Format});
    // There is a single mode, listed under the current displayMode.Format. EnumAdapterModes keeps
    // to the same rule and accepts only mode 0, so the two must change together.
    return Adapter == 0 && Format == displayMode.Format ? 1 : 0;
}

HRESULT d3d9_recording_c::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode)
{
    const HRESULT hr = Record("EnumAdapterModes", {Adapter, Format, Mode});
    if (FAILED(hr))
        return hr;
    if (Adapter != 0 || Format != displayMode.Format || Mode != 0 || !pMode)
        return D3DERR_INVALIDCALL;
    *pMode = displayMode;
    return hr;
}

HRESULT d3d9_recording_c::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode)
{
    const HRESULT hr = Record("GetAdapterDisplayMode", {Adapter});
    if (FAILED(hr))
        return hr;
    if (Adapter != 0 || !pMode)
        return D3DERR_INVALIDCALL;
    *pMode = displayMode;
    return hr;
}

HRESULT d3d9_recording_c::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                          D3DFORMAT BackBufferFormat, BOOL bWindowed)
{
    // BOOL is a signed int, and a braced list refuses to narrow it to an unsigned type implicitly,
    // hence the cast.
    const HRESULT hr = Record("CheckDeviceType",
                              {Adapter, DevType, AdapterFormat, BackBufferFormat, std::uint64_t(bWindowed)});
    if (FAILED(hr))
        return hr;
    if (Adapter != 0)
        return D3DERR_INVALIDCALL;
    // A scripted failure has already won by now. From here the answer is the claim, so an override
    // decides before the profile does.
    return DeviceTypeSupport(DevType, AdapterFormat, BackBufferFormat, bWindowed);
}

HRESULT d3d9_recording_c::DeviceTypeSupport(D3DDEVTYPE _type, D3DFORMAT _adapter_format,
                                            D3DFORMAT _back_buffer_format, BOOL _windowed) const
{
    if (deviceTypeSupport >= 0)
        return deviceTypeSupport ? D3D_OK : D3DERR_NOTAVAILABLE;
    return d3d9_profile::CheckDeviceType(_type, _adapter_format, _back_buffer_format, _windowed);
}

HRESULT d3d9_recording_c::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                            DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat)
{
    const HRESULT hr =
        Record("CheckDeviceFormat", {Adapter, DeviceType, AdapterFormat, Usage, RType, CheckFormat});
    if (FAILED(hr))
        return hr;
    if (Adapter != 0)
        return D3DERR_INVALIDCALL;
    // FormatSupport is asked only when an override exists. Its own fallback assumes a HAL device
    // and the profile's display format, whereas the call below passes on the device type and
    // adapter format the caller gave.
    if (formatSupport.contains({{Usage, RType}, CheckFormat}))
        return FormatSupport(Usage, RType, CheckFormat);
    return d3d9_profile::CheckDeviceFormat(DeviceType, AdapterFormat, Usage, RType, CheckFormat);
}

HRESULT d3d9_recording_c::FormatSupport(DWORD _usage, D3DRESOURCETYPE _resource, D3DFORMAT _format) const
{
    auto entry = formatSupport.find({{_usage, _resource}, _format});
    if (entry != formatSupport.end())
        return entry->second ? D3D_OK : D3DERR_NOTAVAILABLE;
    // This signature has no device type or adapter format, so fixed ones are used. The format is
    // the profile's, not displayMode.Format, so a test that changes the display mode does not
    // alter this answer.
    return d3d9_profile::CheckDeviceFormat(D3DDEVTYPE_HAL, d3d9_profile::displayFormat, _usage, _resource,
                                           _format);
}

HRESULT d3d9_recording_c::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType,
                                                     D3DFORMAT SurfaceFormat, BOOL Windowed,
                                                     D3DMULTISAMPLE_TYPE MultiSampleType,
                                                     DWORD* pQualityLevels)
{
    const HRESULT hr = Record("CheckDeviceMultiSampleType",
                              {Adapter, DeviceType, SurfaceFormat, std::uint64_t(Windowed), MultiSampleType});
    if (FAILED(hr))
        return hr;
    if (Adapter != 0)
        return D3DERR_INVALIDCALL;
    return MultiSampleSupport(DeviceType, SurfaceFormat, Windowed, MultiSampleType, pQualityLevels);
}

HRESULT d3d9_recording_c::MultiSampleSupport(D3DDEVTYPE _type, D3DFORMAT _format, BOOL _windowed,
                                             D3DMULTISAMPLE_TYPE _samples, DWORD* _quality_levels) const
{
    auto entry = multiSample.find(_samples);
    if (entry != multiSample.end())
    {
        // An accepting override reports one quality level. A refusing one leaves the caller's
        // variable untouched, and a null pointer is allowed, as CreateDevice passes.
        if (entry->second && _quality_levels)
            *_quality_levels = 1;
        return entry->second ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    return d3d9_profile::CheckDeviceMultiSampleType(_type, _format, _windowed, _samples, _quality_levels);
}

HRESULT d3d9_recording_c::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                                 D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat)
{
    const HRESULT hr = Record("CheckDepthStencilMatch",
                              {Adapter, DeviceType, AdapterFormat, RenderTargetFormat, DepthStencilFormat});
    if (FAILED(hr))
        return hr;
    if (Adapter != 0)
        return D3DERR_INVALIDCALL;
    return DepthStencilMatch(DeviceType, AdapterFormat, RenderTargetFormat, DepthStencilFormat);
}

HRESULT d3d9_recording_c::DepthStencilMatch(D3DDEVTYPE _type, D3DFORMAT _adapter_format,
                                            D3DFORMAT _render_target_format, D3DFORMAT _depth_format) const
{
    // The override is found by depth format alone, so it answers for any pairing of adapter and
    // render target format.
    auto entry = depthMatch.find(_depth_format);
    if (entry != depthMatch.end())
        return entry->second ? D3D_OK : D3DERR_NOTAVAILABLE;
    return d3d9_profile::CheckDepthStencilMatch(_type, _adapter_format, _render_target_format, _depth_format);
}

HRESULT d3d9_recording_c::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps)
{
    const HRESULT hr = Record("GetDeviceCaps", {Adapter, DeviceType});
    if (FAILED(hr))
        return hr;
    if (Adapter != 0 || !pCaps)
        return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    *pCaps = caps;
    return hr;
}

// Works in a fixed order: log, script, argument checks, back buffer size, then the check of the
// parameters against the claims. The device is made only after all of these pass, so a failure
// leaves the returned pointer and the device count as they were.
HRESULT d3d9_recording_c::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                       DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                                       IDirect3DDevice9** ppReturnedDeviceInterface)
{
    // The log gets these 4 values, then 14 from the presentation parameters, 18 in all:
    // BackBufferWidth is args[4] and Windowed is args[12]. With null parameters only the first 4
    // are logged. The values are the caller's own, before any size is filled in below.
    std::vector<std::uint64_t> args = {Adapter, DeviceType, Ptr(hFocusWindow), BehaviorFlags};
    if (pPresentationParameters)
    {
        const D3DPRESENT_PARAMETERS& p = *pPresentationParameters;
        args.insert(args.end(), {p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat, p.BackBufferCount,
                                 p.MultiSampleType, p.MultiSampleQuality, p.SwapEffect, Ptr(p.hDeviceWindow),
                                 std::uint64_t(p.Windowed), std::uint64_t(p.EnableAutoDepthStencil),
                                 p.AutoDepthStencilFormat, p.Flags, p.FullScreen_RefreshRateInHz,
                                 p.PresentationInterval});
    }
    const HRESULT hr = Record("CreateDevice", std::move(args));
    if (FAILED(hr))
        return hr;
    if (Adapter != 0 || !pPresentationParameters || !ppReturnedDeviceInterface)
        return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (!D3DVertexProcessingValid(BehaviorFlags))
        return D3DERR_INVALIDCALL;
    // The device this object claims it can make, as CreateDevice asks of the OpenGL object.
    const d3d9_claims_c claims = {
        [&](D3DFORMAT _back_buffer, BOOL _windowed)
        { return DeviceTypeSupport(DeviceType, displayMode.Format, _back_buffer, _windowed); },
        [&](D3DFORMAT _format, BOOL _windowed, D3DMULTISAMPLE_TYPE _samples)
        { return MultiSampleSupport(DeviceType, _format, _windowed, _samples, nullptr); },
        [&](D3DFORMAT _target, D3DFORMAT _depth)
        { return DepthStencilMatch(DeviceType, displayMode.Format, _target, _depth); }};
    // A back buffer of no size takes the window's client area, as it does on the OpenGL object
    // (without a window, the display's).
    D3DPRESENT_PARAMETERS parameters = *pPresentationParameters;
    // Sizes are filled in on the local copy, so the caller's structure keeps its zeros. The device
    // window is preferred over the focus window.
    RECT client = {};
    if (GetClientRect(parameters.hDeviceWindow ? parameters.hDeviceWindow : hFocusWindow, &client))
    {
        // Each dimension is filled in separately and is at least 1, so an empty client area still
        // gives a usable surface. Zero by zero on a client area of 640 x 0 becomes 640 x 1.
        if (parameters.BackBufferWidth == 0)
            parameters.BackBufferWidth = UINT(std::max<LONG>(client.right - client.left, 1));
        if (parameters.BackBufferHeight == 0)
            parameters.BackBufferHeight = UINT(std::max<LONG>(client.bottom - client.top, 1));
    }
    // The claims call the Support methods directly and not the public Check calls, so this adds
    // nothing to the log and uses up no script.
    if (FAILED(D3DCheckPresentParameters(parameters, displayMode.Format, claims)))
        return D3DERR_INVALIDCALL;
    auto* device = new d3d9_recording_device_c(this, BehaviorFlags, parameters);
    lastDevice = device;
    // Balanced by DeviceGone when the device is destroyed.
    ++liveDevices;
    *ppReturnedDeviceInterface = device;
    return hr;
}

d3d9_recording_c* CreateRecordingDirect3D9()
{
    return new d3d9_recording_c();
}

// The previous function is saved only when going from nothing installed to something. Swapping one
// object for another changes just the pointer; saving again then would store CreateInstalled as
// its own predecessor, and uninstalling would no longer restore the original. Null when nothing is
// installed has no effect.
void InstallRecordingDirect3D9(d3d9_recording_c* _object)
{
    if (_object && !installed)
        replaced = SetDirect3DCreate9(CreateInstalled);
    else if (!_object && installed)
        SetDirect3DCreate9(replaced);
    installed = _object;
}

// ---- The recording device ----

d3d9_recording_device_c::d3d9_recording_device_c(d3d9_recording_c* _d3d, DWORD _behaviour,
                                                 const D3DPRESENT_PARAMETERS& _parameters)
    : d3d9_device_base_c(_behaviour, _parameters), d3d(_d3d), parameters(_parameters)
{
    // Keeps the Direct3D object, and with it the log, alive as long as the device, even if the
    // test releases its own reference first.
    d3d->AddRef();
    // A size is still zero here when no client area could be read; the display's size then
    // applies, 1024 x 768 unless a test changed it. These defaults must come before the
    // description below, which needs a real size and format.
    if (parameters.BackBufferWidth == 0)
        parameters.BackBufferWidth = d3d->displayMode.Width;
    if (parameters.BackBufferHeight == 0)
        parameters.BackBufferHeight = d3d->displayMode.Height;
    if (parameters.BackBufferFormat == D3DFMT_UNKNOWN)
        parameters.BackBufferFormat = d3d->displayMode.Format;
    const D3DSURFACE_DESC desc = {parameters.BackBufferFormat, D3DRTYPE_SURFACE,
                                  D3DUSAGE_RENDERTARGET,       D3DPOOL_DEFAULT,
                                  parameters.MultiSampleType,  parameters.MultiSampleQuality,
                                  parameters.BackBufferWidth,  parameters.BackBufferHeight};
    StartBackBuffer(new d3d9_surface_c(this, desc, true));
}

d3d9_recording_device_c::~d3d9_recording_device_c()
{
    // The order matters: bindings go while the device is still whole, DeviceGone needs the
    // Direct3D object, and the Release comes last because it may destroy that object.
    ReleaseBindings();
    d3d->DeviceGone(this);
    d3d->Release();
}

// Copies everything the pointers refer to, since the caller's memory may change or vanish before a
// test reads the log. Vertices go in front of indices in one run of bytes: 3 vertices of 16 bytes
// and 3 indices of 2 bytes give 54 bytes, with the indices starting at byte 48.
HRESULT d3d9_recording_device_c::Announce(const char* _call, std::span<const std::uint64_t> _args,
                                          d3d9_floats_c _floats, d3d9_bytes_c _vertices,
                                          d3d9_bytes_c _indices)
{
    std::vector<float> floats(_floats.count);
    // The count is in floats, so it is scaled to bytes. The test keeps memcpy away from a null
    // pointer when there are none.
    if (_floats.count)
        std::memcpy(floats.data(), _floats.data, _floats.count * sizeof(float));
    std::vector<std::uint8_t> bytes;
    for (const d3d9_bytes_c& range : {_vertices, _indices})
        if (range.count)
        {
            const auto* data = static_cast<const std::uint8_t*>(range.data);
            bytes.insert(bytes.end(), data, data + range.count);
        }
    return d3d->Record(_call, std::vector<std::uint64_t>(_args.begin(), _args.end()), std::move(floats),
                       std::move(bytes));
}

IDirect3D9* d3d9_recording_device_c::Direct3D()
{
    return d3d;
}

void d3d9_recording_device_c::Caps(D3DCAPS9& _caps)
{
    // Read from the Direct3D object at each call, so a test can change the caps after the device
    // exists.
    _caps = d3d->caps;
}

HRESULT d3d9_recording_device_c::FormatSupport(DWORD _usage, D3DRESOURCETYPE _resource, D3DFORMAT _format)
{
    return d3d->FormatSupport(_usage, _resource, _format);
}

HRESULT d3d9_recording_device_c::DisplayMode(D3DDISPLAYMODE& _mode)
{
    _mode = d3d->displayMode;
    return D3D_OK;
}

HRESULT d3d9_recording_device_c::Show(const RECT*, const RECT*, HWND)
{
    // The picture on the screen is the back buffer as it was presented.
    d3d9_surface_c* back = AsRecording(BackBuffer());
    // The rectangles and window are ignored and the whole buffer is kept. Copying pitch times
    // height bytes includes any row padding, so CopyFrontBuffer can step through the copy with the
    // same pitch.
    const BYTE* bits = back->Bits();
    frontBuffer.assign(bits, bits + size_t(back->Pitch()) * back->Desc().Height);
    return D3D_OK;
}

IDirect3DTexture9* d3d9_recording_device_c::MakeTexture(UINT _width, UINT _height, UINT _levels, DWORD _usage,
                                                        D3DFORMAT _format, D3DPOOL _pool)
{
    return new rec_texture_c(this, this, 1u, _width, _height, _levels, _usage, _format, _pool);
}

IDirect3DCubeTexture9* d3d9_recording_device_c::MakeCubeTexture(UINT _edge, UINT _levels, DWORD _usage,
                                                                D3DFORMAT _format, D3DPOOL _pool)
{
    // A cube has 6 faces, and the one edge length serves as both width and height.
    return new rec_cube_texture_c(this, this, 6u, _edge, _edge, _levels, _usage, _format, _pool);
}

IDirect3DVertexBuffer9* d3d9_recording_device_c::MakeVertexBuffer(const D3DVERTEXBUFFER_DESC& _desc)
{
    return new rec_vertex_buffer_c(this, _desc);
}

IDirect3DIndexBuffer9* d3d9_recording_device_c::MakeIndexBuffer(const D3DINDEXBUFFER_DESC& _desc)
{
    return new rec_index_buffer_c(this, _desc);
}

IDirect3DSurface9* d3d9_recording_device_c::MakePlainSurface(const D3DSURFACE_DESC& _desc)
{
    return new d3d9_surface_c(this, _desc, true);
}

IDirect3DVertexShader9* d3d9_recording_device_c::MakeVertexShader(const DWORD* _function)
{
    return new d3d9_shader_c<IDirect3DVertexShader9>(this, D3DProgramFromFunction(_function));
}

IDirect3DPixelShader9* d3d9_recording_device_c::MakePixelShader(const DWORD* _function)
{
    return new d3d9_shader_c<IDirect3DPixelShader9>(this, D3DProgramFromFunction(_function));
}

// Works on memory alone and ignores the filter. A null rectangle means the whole surface, and
// right and bottom edges are exclusive.
HRESULT d3d9_recording_device_c::Stretch(IDirect3DSurface9* _source, const RECT* _source_rect,
                                         IDirect3DSurface9* _destination, const RECT* _destination_rect,
                                         D3DTEXTUREFILTERTYPE)
{
    d3d9_surface_c* source = AsRecording(_source);
    d3d9_surface_c* destination = AsRecording(_destination);
    const D3DSURFACE_DESC& from = source->Desc();
    const D3DSURFACE_DESC& to = destination->Desc();
    const RECT s = _source_rect ? *_source_rect : RECT{0, 0, LONG(from.Width), LONG(from.Height)};
    const RECT d = _destination_rect ? *_destination_rect : RECT{0, 0, LONG(to.Width), LONG(to.Height)};
    // Pixels of an unknown format cannot be read or written, so the copy is skipped and still
    // reports success.
    if (!D3DPixelFormatKnown(from.Format) || !D3DPixelFormatKnown(to.Format))
        return D3D_OK;
    const UINT fromBytes = D3DFormatBits(from.Format) / 8, toBytes = D3DFormatBits(to.Format) / 8;
    // 64-bit values keep the products in the loop from overflowing.
    const std::int64_t sw = s.right - s.left, sh = s.bottom - s.top;
    const std::int64_t dw = d.right - d.left, dh = d.bottom - d.top;
    // Each pixel takes the source pixel its centre falls on.
    for (std::int64_t y = 0; y < dh; ++y)
        for (std::int64_t x = 0; x < dw; ++x)
        {
            // Shrinking 4 pixels to 2 reads columns 1 and 3; enlarging 2 to 4 reads 0, 0, 1, 1. As
            // x * 2 + 1 stays below dw * 2, the result never reaches the source's right edge. An
            // empty destination skips the loop, so there is no division by zero.
            const std::int64_t sx = s.left + (x * 2 + 1) * sw / (dw * 2);
            const std::int64_t sy = s.top + (y * 2 + 1) * sh / (dh * 2);
            const d3d9_argb_c colour = D3DReadPixel(
                source->Bits() + size_t(sy) * source->Pitch() + size_t(sx) * fromBytes, from.Format);
            D3DWritePixel(destination->Bits() + size_t(d.top + y) * destination->Pitch() +
                              size_t(d.left + x) * toBytes,
                          to.Format, colour);
        }
    return D3D_OK;
}

HRESULT d3d9_recording_device_c::CopyFrontBuffer(IDirect3DSurface9* _destination)
{
    d3d9_surface_c* destination = AsRecording(_destination);
    const D3DSURFACE_DESC& desc = destination->Desc();
    d3d9_surface_c* back = AsRecording(BackBuffer());
    const D3DSURFACE_DESC& backDesc = back->Desc();
    // Nothing presented yet: a black screen.
    const UINT backPitch = back->Pitch();
    // The kept copy stores no layout of its own, so rows are found with the back buffer's pitch
    // and pixels decoded in its format.
    const UINT bytes = D3DFormatBits(backDesc.Format) / 8;
    for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x)
        {
            d3d9_argb_c colour = {255, 0, 0, 0};
            if (!frontBuffer.empty())
                colour = D3DReadPixel(frontBuffer.data() + size_t(y) * backPitch + size_t(x) * bytes,
                                      backDesc.Format);
            // Writes 4 bytes for each pixel whatever format the destination describes, so the
            // destination must be an A8R8G8B8 surface.
            D3DWritePixel(destination->Bits() + size_t(y) * destination->Pitch() + size_t(x) * 4,
                          D3DFMT_A8R8G8B8, colour);
        }
    return D3D_OK;
}

HRESULT d3d9_recording_device_c::ClearTargets(DWORD _count, const D3DRECT* _rects, DWORD _flags,
                                              D3DCOLOR _colour, float, DWORD)
{
    // Depth and stencil are not kept, so clearing only those succeeds without touching memory.
    if (!(_flags & D3DCLEAR_TARGET))
        return D3D_OK;
    // A D3DCOLOR holds alpha in its top byte, then red, green and blue: 0xFF204060 becomes 255,
    // 32, 64, 96.
    const d3d9_argb_c colour = {BYTE(_colour >> 24), BYTE(_colour >> 16), BYTE(_colour >> 8), BYTE(_colour)};
    // Every bound target, inside the viewport and the rectangles.
    for (DWORD index = 0; index < targetCount; ++index)
    {
        IDirect3DSurface9* target = RenderTarget(index);
        if (!target)
            continue;
        d3d9_surface_c* surface = AsRecording(target);
        const D3DSURFACE_DESC& desc = surface->Desc();
        if (!D3DPixelFormatKnown(desc.Format))
            continue;
        const UINT bytes = D3DFormatBits(desc.Format) / 8;
        const RECT area = ClearArea();
        // Worked out for each target because sizes can differ: an area reaching to 800 stops at
        // 512 on a target 512 wide.
        const D3DRECT whole = {area.left, area.top, std::min(area.right, LONG(desc.Width)),
                               std::min(area.bottom, LONG(desc.Height))};
        // The colour's bytes are made once and copied to every pixel, when the format's writer
        // sets every byte of a pixel (a game frame clears a whole screen); otherwise each pixel is
        // written in turn.
        BYTE low[16], high[16];
        // The two buffers start with opposite bits. Any bit the writer leaves alone stays 0 in one
        // and 1 in the other, so they match only if the whole pixel was set.
        std::memset(low, 0x00, sizeof(low));
        std::memset(high, 0xFF, sizeof(high));
        // A pixel larger than the probe buffers would overrun them, so it goes the slow way.
        const bool copied = bytes > 0 && bytes <= sizeof(low);
        if (copied)
        {
            D3DWritePixel(low, desc.Format, colour);
            D3DWritePixel(high, desc.Format, colour);
        }
        const bool whole_pixel = copied && std::memcmp(low, high, bytes) == 0;
        // With no rectangles the loop still runs once, using the whole area, and _rects is not
        // read.
        for (DWORD r = 0; r < std::max<DWORD>(_count, 1); ++r)
        {
            const D3DRECT rect = _count ? _rects[r] : whole;
            const LONG x1 = std::max(rect.x1, whole.x1), y1 = std::max(rect.y1, whole.y1);
            const LONG x2 = std::min(rect.x2, whole.x2), y2 = std::min(rect.y2, whole.y2);
            // Besides skipping empty or outside rectangles, this keeps a negative width from
            // turning into a huge size_t below.
            if (x1 >= x2 || y1 >= y2)
                continue;
            if (whole_pixel)
            {
                // One row is built per rectangle and copied to each line. 100 pixels of 4 bytes
                // make a 400-byte row, and pixels left and right of it stay as they were.
                std::vector<BYTE> line(size_t(x2 - x1) * bytes);
                for (size_t at = 0; at < line.size(); at += bytes)
                    std::memcpy(line.data() + at, low, bytes);
                for (LONG y = y1; y < y2; ++y)
                    std::memcpy(surface->Bits() + size_t(y) * surface->Pitch() + size_t(x1) * bytes,
                                line.data(), line.size());
                continue;
            }
            // Going through the writer for each pixel keeps the bits it does not set, which a
            // copied row would overwrite.
            for (LONG y = y1; y < y2; ++y)
                for (LONG x = x1; x < x2; ++x)
                    D3DWritePixel(surface->Bits() + size_t(y) * surface->Pitch() + size_t(x) * bytes,
                                  desc.Format, colour);
        }
    }
    return D3D_OK;
}

// The device passes calls to the log through Announce, so a draw has nothing left to do here but
// succeed. Render targets keep their contents.
HRESULT d3d9_recording_device_c::DrawStreams(D3DPRIMITIVETYPE, UINT, UINT)
{
    return D3D_OK;
}

HRESULT d3d9_recording_device_c::DrawIndexedStreams(D3DPRIMITIVETYPE, INT, UINT, UINT)
{
    return D3D_OK;
}

// The vertex bytes reach the log through Announce, so the pointer is not read again here.
HRESULT d3d9_recording_device_c::DrawMemory(D3DPRIMITIVETYPE, UINT, const void*, UINT)
{
    return D3D_OK;
}

HRESULT d3d9_recording_device_c::DrawIndexedMemory(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT,
                                                   const void*, UINT)
{
    return D3D_OK;
}
