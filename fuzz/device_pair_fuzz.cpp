// The two Direct3D 9 devices side by side: the input is a sequence of device calls
// (tools/device_calls/device_calls.h says how it is read), and each call is made on the recording
// device and on the OpenGL device. The first call whose results differ ends the run: its HRESULT,
// what it hands out (objects are compared by which call made them, not by address), and for the
// calls that read (locked bytes, descriptions, caps, format checks, every Get of state) the bytes
// read back. The call, its arguments and both answers go to stderr first, then the run aborts.
//
// Which pixels are compared. The recording device keeps pixels in memory and draws nothing: a
// lock hands out the surface's memory, Clear fills the bound targets within the viewport, Present
// keeps the back buffer as the front buffer, GetFrontBufferData copies that, and StretchRect does
// nothing. The OpenGL device keeps a lockable surface's pixels in memory too, but draws, clears,
// stretches and presents in OpenGL. So the bytes of a lock are compared only for a surface no draw
// or StretchRect has reached: one that was never a bound render target at a draw, never a
// StretchRect's destination, and never filled by GetFrontBufferData from a back buffer so reached
// when it was presented. Every other result is compared whole.
//
// What one device may refuse alone: a program whose GLSL passes the front end's reading of it but
// not the OpenGL device's compiler (a name that is not declared, say). The recording device compiles
// nothing and takes it; the OpenGL device refuses it with D3DERR_INVALIDCALL, the one refusal the
// front end leaves to it that an input can reach (d3d9_device.h lists them). That answer of
// CreateVertexShader or CreatePixelShader is not a difference: the recording device's program is
// released and the input goes on as though both had refused. Every other answer of the two calls
// is compared, the OpenGL device taking what the recording device refused included.
//
// Objects of either device: a handle may ask for the other device's object, and then each device
// is handed the one the other made. Both should refuse it alike.
//
// No state survives an input: the Direct3D objects, both devices and every object are made for
// the input and released after it. The one window the OpenGL device draws into is made once and
// kept: what an input leaves in it is pixels on the screen, which no call reads back (the OpenGL
// device answers GetFrontBufferData from a copy of its own), and its size never changes.
//
// Known disagreements, to look past them while they are being mended: when the environment
// variable TOVRANE_DEVICE_PAIR_KNOWN names a file, each of its lines "<call> <when>" names a call
// (as DeviceCallName names it) and when it is not to end the run: "differs" ends the input
// quietly where that call's results differ, "foreign" leaves the call out when it is handed
// another device's object, "released" leaves it out once the device was released, "always" leaves
// it out. Without the variable every difference ends the run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_objects.h"
#include "platform/gl/gl_device.h"
#include "platform/testing/d3d9_recording.h"
#include "platform/win/win_window.h"
#include "tools/device_calls/device_calls.h"

// Runs one input as a chain of calls on two devices held side by side. LLVMFuzzerTestOneInput
// hands the bytes to a pair_session_c, whose Run makes both devices in Start and then decodes one
// call per turn in Step. Step reads the call's arguments, makes the call for side 0 and side 1,
// and passes the answers to the comparing helpers, which all end in Differ. The calls share the
// list of live objects, the open locks and the set of drawn surfaces. Finish releases what is left
// when the session is destroyed.
extern "C" __attribute__((weak)) void __sanitizer_report_error_summary(const char* _summary);

namespace
{
// Index 0 is the recording device's side and 1 the OpenGL device's in every array of this size.
// The opposite side is reached as 1 - side, so the code holds for exactly two.
constexpr int sides = 2;
// The size of the one window both devices are created on. The back buffer does not follow it:
// Start takes its width and height from one input byte each, so they lie in 0 to 255.
constexpr int window_width = 320, window_height = 240;
// The most the harness hands a call that reads the caller's memory: a larger call is not made.
constexpr std::uint64_t largest_memory = 1 << 20;
// The most objects an input keeps; the rest are released as they come.
constexpr std::size_t most_objects = 64;
// The largest register file of either program kind: constants beyond it are not the caller's to
// hand over, so a call naming more is given this many.
constexpr std::uint32_t most_registers = 256;

// One bit per case of the rules file, so that several lines about one call add up: "foreign" and
// "released" together give 2 | 4 = 6.
enum known_e
{
    KNOWN_DIFFERS = 1,
    KNOWN_FOREIGN = 2,
    KNOWN_RELEASED = 4,
    KNOWN_ALWAYS = 8,
};

// The rules file as a map from call name to its known_e bits, empty when the environment variable
// is missing or empty. It is filled at the first question and kept for the whole process, so a
// later change to the file has no effect on a running fuzzer.
const std::map<std::string, int>& Known()
{
    static const std::map<std::string, int> known = []
    {
        std::map<std::string, int> rules;
        const char* path = std::getenv("TOVRANE_DEVICE_PAIR_KNOWN");
        if (!path || !*path)
            return rules;
        std::ifstream file(path);
        if (!file)
        {
            // A named file that cannot be opened aborts the run. Going on without its rules would
            // report the very differences it was meant to look past.
            std::fprintf(stderr, "device_pair: %s cannot be read\n", path);
            std::abort();
        }
        std::string line;
        while (std::getline(file, line))
        {
            std::istringstream words(line);
            std::string call, when;
            // Lines with fewer than two words are skipped, blank ones among them, and so are lines
            // whose first word starts with #. Words after the second are not read, so a remark can
            // stand there.
            if (!(words >> call >> when) || call[0] == '#')
                continue;
            const int bit = when == "differs"    ? KNOWN_DIFFERS
                            : when == "foreign"  ? KNOWN_FOREIGN
                            : when == "released" ? KNOWN_RELEASED
                            : when == "always"   ? KNOWN_ALWAYS
                                                 : 0;
            // 0 means the word matched none of the four cases. It aborts, so that a misspelt case
            // does not pass as a rule without effect.
            if (!bit)
            {
                std::fprintf(stderr, "device_pair: %s: unknown case '%s'\n", path, when.c_str());
                std::abort();
            }
            // A call not seen before starts at 0 here, so its first line stores one bit and later
            // lines add theirs.
            rules[call] |= bit;
        }
        return rules;
    }();
    return known;
}

// Whether the rules list _call with the case _bit. The name has to match callName letter for
// letter; a call without a rule is known in no case.
bool IsKnown(const std::string& _call, int _bit)
{
    const auto& known = Known();
    const auto rule = known.find(_call);
    return rule != known.end() && (rule->second & _bit);
}

LRESULT WindowProc(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
{
    return DefWindowProcA(_window, _message, _wparam, _lparam);
}

HWND Window()
{
    // The class is registered and the window made on the first use only. If that fails the handle
    // stays null for the process, and Start then gives up before it makes a device.
    static const HWND window = []
    {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = WindowProc;
        window_class.lpszClassName = "device pair";
        RegisterClassA(&window_class);
        return CreateWindowExA(0, "device pair", "device pair", WS_POPUP, 0, 0, window_width, window_height,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }();
    return window;
}

// The bytes as hex digits for a report, at most the first 64 of them. For 100 bytes the text is
// 128 digits followed by "... (100 bytes)", so a difference further back is not visible in it.
std::string Hex(const void* _data, std::size_t _size)
{
    std::string out;
    char byte[4];
    const auto* bytes = static_cast<const std::uint8_t*>(_data);
    for (std::size_t i = 0; i < _size && i < 64; ++i)
    {
        std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
        out += byte;
    }
    if (_size > 64)
        out += "... (" + std::to_string(_size) + " bytes)";
    return out;
}

std::string Result(HRESULT _hr)
{
    char text[16];
    // Eight digits with leading zeros, the usual way to write Direct3D error codes; success gives
    // 0x00000000. Ten characters and the terminator fit the 16-byte buffer.
    std::snprintf(text, sizeof text, "0x%08x", unsigned(_hr));
    return text;
}

// One object the input made or was handed, as the pair of pointers both devices gave in the same
// call. The session holds one reference on each side plus extra, and Finish gives back extra + 1.
struct object_c
{
    // Taken from nextId and not used twice within an input. Locks and reports name an object by
    // it, because positions in the objects vector shift when one is removed.
    unsigned id;
    // Tested with & against a mask of kinds in Pick. It also decides which interface the side
    // pointers may be cast to, as those casts are unchecked.
    device_object_e kind;
    IUnknown* side[sides];
    // References the input added with AddRef, released with the object.
    unsigned extra = 0;
};

// A handle as the input gave it: an object or none, and whether each device gets the other's.
struct pick_c
{
    // Points into the session's objects vector, so it holds only until an entry is added or
    // removed. Each call in Step makes its own pick.
    object_c* object = nullptr;
    // Matters where a device is handed the pointer through Side. Calls made on the object itself,
    // such as its lock, its release or its description, use each side's own pointer whatever this
    // says.
    bool foreign = false;
};

// An open lock: the bytes each device handed out.
struct lock_c
{
    // The id of the locked object, by which Remove and the unlock calls find the entry. An entry
    // left behind after its memory went would let a fill write through a dead pointer.
    unsigned object;
    bool buffer;
    // The level of a texture and the face of a cube texture; buffers leave both at 0. An unlock
    // compares them, so that locks of other levels stay listed.
    UINT face, level;
    // Where each device's memory for the area begins. The memory belongs to the device and may be
    // used until the matching unlock.
    BYTE* bits[sides];
    UINT pitch[sides];
    // rowBytes is the width of the locked area in bytes, not the pitch, so padding behind a row is
    // neither compared nor written. A buffer lock is a single row, and for compressed formats a
    // row is a row of blocks.
    UINT rowBytes, rows;
};

// Calls made, of each kind (the last counts the devices' creation), for the count the
// environment variable TOVRANE_DEVICE_PAIR_COUNT asks for at exit.
std::uint64_t calls_made[DEVICE_CALL_COUNT + 1] = {};

// One input's devices, objects and open locks.
class pair_session_c
{
public:
    // Keeps a reference to the reader, which therefore has to outlive the session.
    explicit pair_session_c(device_call_reader_c& _in) : in(_in) {}
    // Finish makes a last comparison of its own, so an input can still end in a report here, after
    // Run has returned.
    ~pair_session_c() { Finish(); }

    void Run();

private:
    device_call_reader_c& in;
    // The same object as d3d[0], kept under its own type so that Start can set displayMode. It
    // stands for no reference of its own; the release goes through d3d[0].
    d3d9_recording_c* recording = nullptr;
    IDirect3D9* d3d[sides] = {};
    // Not cleared when the input releases the device, because Identify still compares against the
    // addresses. Whether device calls may be made is told by deviceLive, not by a null test.
    IDirect3DDevice9* device[sides] = {};
    // True while both devices exist and the input has not released them. LeftOut turns device
    // calls away without it, and Finish learns from it whether the two devices are still to be
    // released.
    bool deviceLive = false;
    // Kept in the order the objects came, at most most_objects of them. A handle byte counts
    // through the entries of a fitting kind, so this order is part of what an input means.
    std::vector<object_c> objects;
    // Starts at 1 because reports print 0 for no object.
    unsigned nextId = 1;
    // The open locks, from which a fill chooses by position.
    std::vector<lock_c> locks;
    // Surfaces whose pixels one device drew and the other did not (see the top of the file).
    std::set<const void*> drawn;
    // For each side, whether the back buffer was marked as drawn at the last successful Present.
    // GetFrontBufferData passes this on to the surface it fills.
    bool frontDrawn[sides] = {};
    // Filled in Start. Its MaxPrimitiveCount bounds the memory prepared for the two draws that
    // take vertices straight from the caller.
    D3DCAPS9 caps = {};
    // Counts each turn of Step, calls that are left out included, so the number in a report is the
    // call's position in the input.
    unsigned callNumber = 0;
    // The slot of calls_made that LeftOut counts into.
    device_call_e currentCall = DEVICE_CALL_COUNT;
    // Set when a difference turned out to be a known one. Differ then returns instead of aborting,
    // so code that goes on comparing has to look at this first.
    bool stopped = false;
    std::string callName;
    // Gathered while the arguments are read, since a report is written only later, if a comparison
    // fails.
    std::string callArgs;

    bool Start();
    void Finish();
    void Step(device_call_e _call);

    // Reports a difference of the current call: the run ends, unless the call is a known one.
    void Differ(const std::string& _what, const std::string& _recording, const std::string& _gl);
    bool SameResult(const HRESULT _hr[sides]);
    // Adds "name=value" to the report's text, with a comma before all but the first. Values print
    // as unsigned, so rectangle edges are cast to 32 bits by the callers: an edge of -1 would show
    // as 4294967295.
    void Arg(const std::string& _name, std::uint64_t _value)
    {
        callArgs += (callArgs.empty() ? "" : ", ") + _name + "=" + std::to_string(_value);
    }

    pick_c Pick(unsigned _kinds);
    // The pointer to hand to _side's device: its own, the opposite side's for a foreign pick, or
    // null when nothing was picked. T has to fit the kind the object was added with, as nothing
    // checks the cast.
    template <class T> T* Side(const pick_c& _pick, int _side) const
    {
        if (!_pick.object)
            return nullptr;
        return static_cast<T*>(_pick.object->side[_pick.foreign ? 1 - _side : _side]);
    }
    // What a handed-out pointer is, as its side sees it.
    std::string Identify(const void* _pointer, int _side) const;
    // Compares what each device handed out; new objects join the input's (as _kind), known ones
    // give back the reference the call added.
    void HandedOut(IUnknown* const _out[sides], device_object_e _kind, const std::string& _what);
    void Add(device_object_e _kind, IUnknown* const _made[sides]);
    void Remove(unsigned _id);
    void Created(const HRESULT _hr[sides], device_object_e _kind, IUnknown* const _made[sides]);
    // The surface a lock of _pick's level reaches on _side (no reference kept).
    IDirect3DSurface9* LevelSurface(const pick_c& _pick, int _side, UINT _face, UINT _level) const;
    void MarkTargetsDrawn();
    // Whether the current call is left out: a known case, or a device call after the device went.
    bool LeftOut(bool _foreign, bool _device_call);

    void CompareBytes(const std::string& _what, const void* const _bytes[sides], std::size_t _size);
    // Compares two plain values byte for byte, padding included. Callers zero their outputs
    // beforehand, so a value that neither device wrote, such as one that was not asked for, is
    // equal on both sides.
    template <class T> void CompareValue(const std::string& _what, const T _values[sides])
    {
        const void* bytes[sides] = {&_values[0], &_values[1]};
        CompareBytes(_what, bytes, sizeof(T));
    }
};

void pair_session_c::Differ(const std::string& _what, const std::string& _recording, const std::string& _gl)
{
    // A known difference comes back to the caller, who still has to give back the references the
    // two calls handed out and should compare nothing further.
    if (IsKnown(callName, KNOWN_DIFFERS))
    {
        stopped = true;
        return;
    }
    std::ostringstream report;
    // Call 0 is the making of the devices, from the input's header.
    report << "device_pair: call " << callNumber << ", " << callName << "(" << callArgs << "): " << _what
           << " differs\n  recording device: " << _recording << "\n  OpenGL device:    " << _gl << "\n";
    // Through the sanitizers' report channel where there is one: libFuzzer may have closed stderr.
    if (__sanitizer_report_error_summary)
        __sanitizer_report_error_summary(report.str().c_str());
    else
        std::fputs(report.str().c_str(), stderr);
    // Both ways of writing the text lead here. The abort is what makes libFuzzer treat the input
    // as a crash and keep it.
    std::fflush(stderr);
    std::abort();
}

// Whether the caller may go on to the outputs. True means both sides gave the same HRESULT, which
// can be the same failure, so code that needs a success tests hr[0] as well.
bool pair_session_c::SameResult(const HRESULT _hr[sides])
{
    if (_hr[0] != _hr[1])
        Differ("the result", Result(_hr[0]), Result(_hr[1]));
    // Reached after a difference only when it was a known one; the answer is then false.
    return !stopped && _hr[0] == _hr[1];
}

// Both pointers need _size readable bytes. A report shows the two runs from their start, not from
// the first byte that differs.
void pair_session_c::CompareBytes(const std::string& _what, const void* const _bytes[sides],
                                  std::size_t _size)
{
    if (std::memcmp(_bytes[0], _bytes[1], _size) != 0)
        Differ(_what, Hex(_bytes[0], _size), Hex(_bytes[1], _size));
}

// Turns one handle byte into an object of the wanted kinds. The top bit asks for the other
// device's object; the low seven bits count through the candidates, with one place more for none.
// With three candidates, 0x86 is foreign and 6 % 4 = 2, the third one, while 0x03 gives 3 % 4 = 3
// and picks nothing.
pick_c pair_session_c::Pick(unsigned _kinds)
{
    const std::uint8_t handle = in.Byte();
    std::vector<object_c*> candidates;
    for (object_c& object : objects)
        if (object.kind & _kinds)
            candidates.push_back(&object);
    pick_c pick;
    pick.foreign = (handle & 0x80) != 0;
    // The + 1 also keeps the divisor above 0 when no object fits: the remainder is then 0, which
    // is not below a size of 0, and nothing is picked.
    const std::size_t index = (handle & 0x7F) % (candidates.size() + 1);
    if (index < candidates.size())
        pick.object = candidates[index];
    Arg("object", pick.object ? pick.object->id : 0);
    if (pick.object && pick.foreign)
        callArgs += " (the other device's)";
    return pick;
}

// Names a pointer by its part in the session, so that the two answers can be compared as text
// although their addresses are unrelated. The own side is tried before the opposite one, and "a
// new object" is what remains. HandedOut acts on these exact words, so a change here has to be
// made there too.
std::string pair_session_c::Identify(const void* _pointer, int _side) const
{
    if (!_pointer)
        return "null";
    for (const object_c& object : objects)
    {
        if (object.side[_side] == _pointer)
            return "object " + std::to_string(object.id);
        if (object.side[1 - _side] == _pointer)
            return "the other device's object " + std::to_string(object.id);
    }
    if (device[_side] == _pointer)
        return "the device";
    if (device[1 - _side] == _pointer)
        return "the other device";
    if (d3d[_side] == _pointer)
        return "the Direct3D object";
    if (d3d[1 - _side] == _pointer)
        return "the other Direct3D object";
    return "a new object";
}

// Takes over the one reference that each pointer carries. With 64 objects held already, the new
// one is released on both sides instead and the counts that remain are compared.
void pair_session_c::Add(device_object_e _kind, IUnknown* const _made[sides])
{
    if (objects.size() >= most_objects)
    {
        ULONG left[sides];
        for (int s = 0; s < sides; ++s)
            left[s] = _made[s]->Release();
        CompareValue("the references left", left);
        return;
    }
    // extra keeps its default of 0, since the reference taken over is the one the entry itself
    // stands for.
    objects.push_back({nextId++, _kind, {_made[0], _made[1]}});
}

// Forgets an object without releasing anything; the caller has given the last reference back. Its
// locks go with it, so that no fill reaches their memory. The id comes by value because erasing
// moves the entries a pick points into.
void pair_session_c::Remove(unsigned _id)
{
    std::erase_if(locks, [&](const lock_c& _lock) { return _lock.object == _id; });
    std::erase_if(objects, [&](const object_c& _object) { return _object.id == _id; });
}

// Each pointer in _out carries a reference, which is settled here: kept by Add for a new object,
// given back for one already known, and given back as well after a known difference.
void pair_session_c::HandedOut(IUnknown* const _out[sides], device_object_e _kind, const std::string& _what)
{
    const std::string seen[sides] = {Identify(_out[0], 0), Identify(_out[1], 1)};
    if (seen[0] != seen[1])
    {
        Differ(_what, seen[0], seen[1]);
        // Looked past: each keeps nothing of the other's answer.
        for (int s = 0; s < sides; ++s)
            if (_out[s] && seen[s] != "the device" && seen[s] != "the Direct3D object")
                _out[s]->Release();
        return;
    }
    if (seen[0] == "null")
        return;
    if (seen[0] == "a new object")
    {
        // The only use of _kind. An object already listed keeps the kind it was added with.
        Add(_kind, _out);
        return;
    }
    // The object was listed before, for instance a texture the input set and now gets back. The
    // get added one reference; once it is returned, both devices have to count the same number
    // left.
    ULONG left[sides];
    for (int s = 0; s < sides; ++s)
        left[s] = _out[s]->Release();
    CompareValue("the references left after giving back the one handed out", left);
}

// Compares the results of a create call together with whether an object came out, so a success
// that yields an object on one side only is caught too. The same failure on both sides passes and
// adds nothing.
void pair_session_c::Created(const HRESULT _hr[sides], device_object_e _kind, IUnknown* const _made[sides])
{
    // The ! turns each pointer into null or not null, which is all the two addresses have in
    // common.
    if (_hr[0] != _hr[1] || !_made[0] != !_made[1])
    {
        Differ("the result", Result(_hr[0]) + (_made[0] ? " with an object" : " without an object"),
               Result(_hr[1]) + (_made[1] ? " with an object" : " without an object"));
        for (int s = 0; s < sides; ++s)
            if (_made[s])
                _made[s]->Release();
        return;
    }
    if (_made[0])
        Add(_kind, _made);
}

// Finds the surface behind a texture level, because the drawn set holds surface pointers. A picked
// surface is returned as it is, and a level that cannot be had gives null. The pick has to hold an
// object.
IDirect3DSurface9* pair_session_c::LevelSurface(const pick_c& _pick, int _side, UINT _face, UINT _level) const
{
    IDirect3DSurface9* surface = nullptr;
    switch (_pick.object->kind)
    {
    case DEVICE_OBJECT_SURFACE:
        return Side<IDirect3DSurface9>(_pick, _side);
    case DEVICE_OBJECT_TEXTURE:
        Side<IDirect3DTexture9>(_pick, _side)->GetSurfaceLevel(_level, &surface);
        break;
    default:
        Side<IDirect3DCubeTexture9>(_pick, _side)
            ->GetCubeMapSurface(D3DCUBEMAP_FACES(_face), _level, &surface);
        break;
    }
    // Gives back the reference the getter added. The pointer stays usable because the level
    // belongs to a texture the input still holds.
    if (surface)
        surface->Release();
    return surface;
}

// Called after a draw that succeeded on both sides. Which pixels a draw touched is not worked out,
// so each bound target counts as drawn whole, and later locks of it leave the pixels uncompared.
void pair_session_c::MarkTargetsDrawn()
{
    for (int s = 0; s < sides; ++s)
        for (DWORD i = 0; i < 4; ++i)
        {
            // GetRenderTarget adds a reference, which goes back at once: the set keeps the bare
            // address. A slot without a target is passed over.
            IDirect3DSurface9* target = nullptr;
            if (SUCCEEDED(device[s]->GetRenderTarget(i, &target)) && target)
            {
                drawn.insert(target);
                target->Release();
            }
        }
}

// Reads the header, makes both devices from the same request and compares their results and back
// buffers. False ends the input: the header was cut short, there is no window, both devices
// refused, or a known difference came up. What exists by then is left to Finish.
bool pair_session_c::Start()
{
    callName = "CreateDevice";
    callNumber = 0;
    D3DPRESENT_PARAMETERS parameters = {};
    // The order of these reads is the layout of the header. Moving one would give every stored
    // input another meaning.
    const DWORD behaviour = in.Choice(behaviours_table);
    const DWORD depth = in.Choice(depth_formats_table);
    parameters.BackBufferFormat = D3DFORMAT(in.Choice(formats_table));
    parameters.BackBufferWidth = in.Byte();
    parameters.BackBufferHeight = in.Byte();
    parameters.MultiSampleType = D3DMULTISAMPLE_TYPE(in.Choice(multisamples_table));
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = Window();
    parameters.Windowed = TRUE;
    // The depth choice serves twice: D3DFMT_UNKNOWN turns the automatic depth buffer off, and any
    // other value is its format.
    parameters.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
    parameters.AutoDepthStencilFormat = D3DFORMAT(depth);
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    Arg("behaviour", behaviour);
    Arg("depth", depth);
    Arg("format", parameters.BackBufferFormat);
    Arg("width", parameters.BackBufferWidth);
    Arg("height", parameters.BackBufferHeight);
    Arg("multisample", parameters.MultiSampleType);
    // Tested before anything is made, so an input too short for a header costs no device.
    if (in.Ended() || !parameters.hDeviceWindow)
        return false;

    recording = CreateRecordingDirect3D9();
    d3d[0] = recording;
    d3d[1] = CreateGLDirect3D9();
    // Without an OpenGL side there is nothing to compare with. The run aborts rather than pass
    // every input unread.
    if (!d3d[1])
        std::abort();
    // What the recording object claims is the test's to set: here, the display the OpenGL device
    // runs on.
    d3d[1]->GetAdapterDisplayMode(0, &recording->displayMode);
    d3d9_profile::GetCaps(&caps);

    HRESULT hr[sides];
    for (int s = 0; s < sides; ++s)
    {
        // CreateDevice may write the values it settled on back into the structure. Each side gets
        // a fresh copy, so the second device sees the same request as the first.
        D3DPRESENT_PARAMETERS copy = parameters;
        hr[s] = d3d[s]->CreateDevice(0, D3DDEVTYPE_HAL, Window(), behaviour, &copy, &device[s]);
        if (FAILED(hr[s]))
            device[s] = nullptr;
    }
    // The slot after the last call code, printed as CreateDevice by the exit report. It counts
    // attempts, refused ones included.
    ++calls_made[DEVICE_CALL_COUNT];
    // Both or nothing: if only one device was made this stays false, and Finish releases the
    // single one.
    deviceLive = device[0] && device[1];
    // Two equal refusals make SameResult true, but then there is no device to call and the input
    // ends without a report.
    if (!SameResult(hr) || !deviceLive)
        return false;
    // The back buffer each made.
    D3DSURFACE_DESC desc[sides] = {};
    // A side whose GetBackBuffer fails keeps its zeroed description, which shows as a difference
    // when the other side filled its own.
    for (int s = 0; s < sides; ++s)
    {
        IDirect3DSurface9* back = nullptr;
        if (SUCCEEDED(device[s]->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        {
            back->GetDesc(&desc[s]);
            back->Release();
        }
    }
    CompareValue("the back buffer", desc);
    return !stopped;
}

// Releases the input's objects first, then the devices, then the Direct3D objects. The devices'
// last counts can be compared only after the objects, which may hold references to their device,
// have gone.
void pair_session_c::Finish()
{
    // One reference for the entry and one for each AddRef the input left open: with extra at 2,
    // each side is released three times.
    for (object_c& object : objects)
        for (int s = 0; s < sides; ++s)
            for (unsigned i = 0; i <= object.extra; ++i)
                object.side[s]->Release();
    objects.clear();
    locks.clear();
    if (deviceLive)
    {
        ULONG left[sides];
        for (int s = 0; s < sides; ++s)
            left[s] = device[s]->Release();
        deviceLive = false;
        // Gives the final comparison a call name for its report. A rules line for that name with
        // "differs" therefore covers these counts as well.
        callName = "ReleaseDevice";
        callArgs = "at the end";
        // After a known difference the two sides may hold different references, so their counts
        // are no longer compared.
        if (!stopped)
            CompareValue("the references left", left);
    }
    else
    {
        // Both pointers are still set here when the input released the devices itself, and a
        // second release must not follow. One pointer alone is a device whose partner was refused.
        for (int s = 0; s < sides; ++s)
            if (device[s] && !(device[0] && device[1]))
                device[s]->Release();
    }
    device[0] = device[1] = nullptr;
    for (IDirect3D9*& object : d3d)
        if (object)
        {
            object->Release();
            object = nullptr;
        }
}

// One byte chooses each call, taken modulo the number of calls so that every byte value names one.
// The loop ends when the bytes run out or a known difference has stopped the session.
void pair_session_c::Run()
{
    if (!Start())
        return;
    while (!stopped)
    {
        const std::uint8_t code = in.Byte();
        // Asked after the read, so that a byte the input no longer had is not taken for a call.
        if (in.Ended())
            return;
        Step(device_call_e(code % DEVICE_CALL_COUNT));
    }
}

// The last gate before a call is made, which also counts it. Step puts it at the end of its ||
// chains for that reason: a call turned away by an earlier test, such as a cut-off input or too
// much memory, is not counted.
bool pair_session_c::LeftOut(bool _foreign, bool _device_call)
{
    if (IsKnown(callName, KNOWN_ALWAYS) || (_foreign && IsKnown(callName, KNOWN_FOREIGN)))
        return true;
    // Device calls stop once the input has released the device. Calls on objects and on the
    // Direct3D object go on, unless the rules name them with "released".
    if (!deviceLive && (_device_call || IsKnown(callName, KNOWN_RELEASED)))
        return true;
    ++calls_made[currentCall];
    return false;
}

namespace
{
// An empty pick is not foreign even if its top bit was set, since null is the same for both
// devices.
bool IsForeign(const pick_c& _pick)
{
    return _pick.object && _pick.foreign;
}

// Left, top, right and bottom in the order of the input. Nothing sorts or bounds them, so a
// rectangle may be empty or inverted, and both devices have to answer it alike.
RECT ReadRect(device_call_reader_c& _in)
{
    RECT rect;
    rect.left = LONG(_in.Count());
    rect.top = LONG(_in.Count());
    rect.right = LONG(_in.Count());
    rect.bottom = LONG(_in.Count());
    return rect;
}

// Bytes that follow from a first byte, for the memory a call reads.
void Pattern(std::vector<BYTE>& _bytes, std::uint8_t _first)
{
    // Steps of 37, cut to a byte: a first byte of 5 gives 5, 42, 79, and the eighth is 5 + 7 * 37
    // = 264, stored as 8. One input byte thus fills any amount of memory, the same for both
    // devices.
    for (std::size_t i = 0; i < _bytes.size(); ++i)
        _bytes[i] = BYTE(_first + i * 37);
}
} // namespace

// Decodes one call and makes it on both sides. The cases keep one order: read the arguments, note
// them for the report, leave if the input ended, then call and compare. The reads come before the
// early returns so that the number of bytes a call uses depends on the input alone, not on what
// the devices hold.
void pair_session_c::Step(device_call_e _call)
{
    ++callNumber;
    currentCall = _call;
    callName = DeviceCallName(_call);
    callArgs.clear();
    HRESULT hr[sides] = {};
    switch (_call)
    {
    case DEVICE_CALL_CREATE_TEXTURE:
    case DEVICE_CALL_CREATE_CUBE_TEXTURE:
    {
        const bool no_output = in.Flag();
        const bool cube = _call == DEVICE_CALL_CREATE_CUBE_TEXTURE;
        const UINT width = in.Count();
        // A cube texture has one edge length, so only the flat one spends input on a height. The
        // size test below looks at a single face.
        const UINT height = cube ? width : in.Count();
        const UINT levels = in.Count();
        const DWORD usage = in.Choice(usages_table);
        const D3DFORMAT format = D3DFORMAT(in.Choice(formats_table));
        const D3DPOOL pool = D3DPOOL(in.Choice(pools_table));
        Arg("width", width), Arg("height", height), Arg("levels", levels), Arg("usage", usage);
        Arg("format", format), Arg("pool", pool), Arg("no output", no_output);
        // Each level is memory on both devices: a texture of more than the harness would hand
        // over is not asked for.
        if (in.Ended() || std::uint64_t(width) * height > largest_memory || LeftOut(false, true))
            return;
        IUnknown* made[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            if (cube)
            {
                IDirect3DCubeTexture9* texture = nullptr;
                hr[s] = device[s]->CreateCubeTexture(width, levels, usage, format, pool,
                                                     no_output ? nullptr : &texture, nullptr);
                made[s] = texture;
            }
            else
            {
                IDirect3DTexture9* texture = nullptr;
                hr[s] = device[s]->CreateTexture(width, height, levels, usage, format, pool,
                                                 no_output ? nullptr : &texture, nullptr);
                made[s] = texture;
            }
        }
        Created(hr, cube ? DEVICE_OBJECT_CUBE_TEXTURE : DEVICE_OBJECT_TEXTURE, made);
        return;
    }
    case DEVICE_CALL_CREATE_VERTEX_BUFFER:
    case DEVICE_CALL_CREATE_INDEX_BUFFER:
    {
        const bool no_output = in.Flag();
        const bool vertices = _call == DEVICE_CALL_CREATE_VERTEX_BUFFER;
        const UINT length = in.Count();
        const DWORD usage = in.Choice(usages_table);
        // One variable with two readings: a vertex buffer takes an FVF code here, an index buffer
        // a format, each from its own table.
        const DWORD format = vertices ? in.Choice(fvfs_table) : in.Choice(formats_table);
        const D3DPOOL pool = D3DPOOL(in.Choice(pools_table));
        Arg("length", length), Arg("usage", usage), Arg(vertices ? "fvf" : "format", format),
            Arg("pool", pool);
        Arg("no output", no_output);
        // The limit itself still passes: a buffer of exactly 1048576 bytes is made, one byte more
        // is not.
        if (in.Ended() || length > largest_memory || LeftOut(false, true))
            return;
        IUnknown* made[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            if (vertices)
            {
                IDirect3DVertexBuffer9* buffer = nullptr;
                hr[s] = device[s]->CreateVertexBuffer(length, usage, format, pool,
                                                      no_output ? nullptr : &buffer, nullptr);
                made[s] = buffer;
            }
            else
            {
                IDirect3DIndexBuffer9* buffer = nullptr;
                hr[s] = device[s]->CreateIndexBuffer(length, usage, D3DFORMAT(format), pool,
                                                     no_output ? nullptr : &buffer, nullptr);
                made[s] = buffer;
            }
        }
        Created(hr, vertices ? DEVICE_OBJECT_VERTEX_BUFFER : DEVICE_OBJECT_INDEX_BUFFER, made);
        return;
    }
    case DEVICE_CALL_CREATE_PLAIN_SURFACE:
    {
        const bool no_output = in.Flag();
        const UINT width = in.Count(), height = in.Count();
        const D3DFORMAT format = D3DFORMAT(in.Choice(formats_table));
        const D3DPOOL pool = D3DPOOL(in.Choice(pools_table));
        Arg("width", width), Arg("height", height), Arg("format", format), Arg("pool", pool);
        Arg("no output", no_output);
        // The product is taken in 64 bits because both factors are 32-bit: 65536 by 65536 would
        // wrap to 0 and slip under the limit of 1048576 pixels.
        if (in.Ended() || std::uint64_t(width) * height > largest_memory || LeftOut(false, true))
            return;
        IUnknown* made[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            IDirect3DSurface9* surface = nullptr;
            // Without an output pointer the local surface stays null, so Created compares two
            // absent objects and the two results.
            hr[s] = device[s]->CreateOffscreenPlainSurface(width, height, format, pool,
                                                           no_output ? nullptr : &surface, nullptr);
            made[s] = surface;
        }
        Created(hr, DEVICE_OBJECT_SURFACE, made);
        return;
    }
    case DEVICE_CALL_CREATE_DECLARATION:
    {
        const bool no_output = in.Flag();
        const bool ended = in.Flag();
        // Larger counts are cut to 16 elements, which also bounds the bytes this call can use up.
        // The report lists the elements themselves, not the count that was read.
        const std::uint32_t count = std::min<std::uint32_t>(in.Count(), 16);
        std::vector<D3DVERTEXELEMENT9> elements;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            D3DVERTEXELEMENT9 element;
            element.Stream = WORD(in.Count());
            element.Offset = WORD(in.Count());
            element.Type = in.Byte();
            element.Method = in.Byte();
            element.Usage = in.Byte();
            element.UsageIndex = in.Byte();
            elements.push_back(element);
            // Packs one element into a number for the report: 16 bits each of stream and offset,
            // then a byte each of type, method, usage and usage index. Stream 0, offset 12, type
            // 2, method 0, usage 3, index 0 gives 12 << 32 | 2 << 24 | 3 << 8 = 51573162752.
            Arg("element", std::uint64_t(element.Stream) << 48 | std::uint64_t(element.Offset) << 32 |
                               std::uint64_t(element.Type) << 24 | element.Method << 16 | element.Usage << 8 |
                               element.UsageIndex);
        }
        Arg("end marker", ended), Arg("no output", no_output);
        // Without its end marker the list is read as far as a declaration may go: the harness
        // hands over that many elements, the last one repeated.
        const D3DVERTEXELEMENT9 filler =
            elements.empty() ? D3DVERTEXELEMENT9{0, 0, D3DDECLTYPE_FLOAT3, 0, 0, 0} : elements.back();
        if (ended)
            elements.push_back(D3DDECL_END());
        // At most 17 entries exist here, so the list only grows. A device looking for the end
        // marker finds memory it may read for MAXD3DDECLLENGTH + 1 elements, whether the marker is
        // there or not.
        elements.resize(MAXD3DDECLLENGTH + 1, ended ? D3DDECL_END() : filler);
        if (in.Ended() || LeftOut(false, true))
            return;
        IUnknown* made[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            IDirect3DVertexDeclaration9* declaration = nullptr;
            hr[s] = device[s]->CreateVertexDeclaration(elements.data(), no_output ? nullptr : &declaration);
            made[s] = declaration;
        }
        Created(hr, DEVICE_OBJECT_DECLARATION, made);
        return;
    }
    case DEVICE_CALL_CREATE_VERTEX_SHADER:
    case DEVICE_CALL_CREATE_PIXEL_SHADER:
    {
        const bool no_output = in.Flag();
        // One value beyond the table stands for a null program. With a table of 10 programs, a
        // byte of 21 would give 21 % 11 = 10, which is none of them.
        const std::size_t program = in.Byte() % (programs_table.size() + 1);
        Arg("program", program), Arg("no output", no_output);
        if (in.Ended() || LeftOut(false, true))
            return;
        const DWORD* function = program < programs_table.size() ? &programs_table[program].Version : nullptr;
        const bool vertex = _call == DEVICE_CALL_CREATE_VERTEX_SHADER;
        IUnknown* made[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            if (vertex)
            {
                IDirect3DVertexShader9* shader = nullptr;
                hr[s] = device[s]->CreateVertexShader(function, no_output ? nullptr : &shader);
                made[s] = shader;
            }
            else
            {
                IDirect3DPixelShader9* shader = nullptr;
                hr[s] = device[s]->CreatePixelShader(function, no_output ? nullptr : &shader);
                made[s] = shader;
            }
        }
        // The OpenGL device's own refusal (see the top of the file): the input goes on as though
        // both had refused the program.
        if (SUCCEEDED(hr[0]) && made[0] && hr[1] == D3DERR_INVALIDCALL && !made[1])
        {
            // The result is copied too, so that Created sees two equal refusals. A success without
            // an object does not come here and still ends as a difference.
            made[0]->Release();
            made[0] = nullptr;
            hr[0] = hr[1];
        }
        Created(hr, vertex ? DEVICE_OBJECT_VERTEX_SHADER : DEVICE_OBJECT_PIXEL_SHADER, made);
        return;
    }
    case DEVICE_CALL_RELEASE:
    case DEVICE_CALL_ADD_REF:
    {
        const pick_c pick = Pick(DEVICE_OBJECTS_ANY);
        if (in.Ended() || !pick.object || LeftOut(false, false))
            return;
        // Each device counts on its own object; a foreign pick makes no difference here.
        ULONG count[sides];
        for (int s = 0; s < sides; ++s)
            count[s] = _call == DEVICE_CALL_ADD_REF ? pick.object->side[s]->AddRef()
                                                    : pick.object->side[s]->Release();
        // Keeps extra in step with the references actually held. After two AddRefs it is 2; three
        // releases then bring it to 1, to 0, and at the third the entry is removed.
        if (_call == DEVICE_CALL_ADD_REF)
            ++pick.object->extra;
        else if (pick.object->extra > 0)
            --pick.object->extra;
        else
            Remove(pick.object->id);
        // Uses the saved counts, since after a Remove neither the pick nor the object's pointers
        // may be used.
        CompareValue("the references left", count);
        return;
    }
    case DEVICE_CALL_GET_DEVICE:
    {
        const pick_c pick = Pick(DEVICE_OBJECTS_ANY);
        const bool no_output = in.Flag();
        Arg("no output", no_output);
        if (in.Ended() || !pick.object || LeftOut(false, false))
            return;
        IUnknown* out[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            IDirect3DDevice9* owner = nullptr;
            IDirect3DDevice9** where = no_output ? nullptr : &owner;
            IUnknown* object = pick.object->side[s];
            // In Direct3D 9 declarations and shaders are not resources, so each is asked through
            // its own interface. Textures, surfaces and buffers share GetDevice through
            // IDirect3DResource9.
            switch (pick.object->kind)
            {
            case DEVICE_OBJECT_DECLARATION:
                hr[s] = static_cast<IDirect3DVertexDeclaration9*>(object)->GetDevice(where);
                break;
            case DEVICE_OBJECT_VERTEX_SHADER:
                hr[s] = static_cast<IDirect3DVertexShader9*>(object)->GetDevice(where);
                break;
            case DEVICE_OBJECT_PIXEL_SHADER:
                hr[s] = static_cast<IDirect3DPixelShader9*>(object)->GetDevice(where);
                break;
            default:
                hr[s] = static_cast<IDirect3DResource9*>(object)->GetDevice(where);
                break;
            }
            out[s] = owner;
        }
        if (!SameResult(hr))
            return;
        // The names are taken before the references go back. HandedOut is not used, because it
        // would list an unrecognised pointer as an object of the input.
        const std::string seen[sides] = {Identify(out[0], 0), Identify(out[1], 1)};
        for (int s = 0; s < sides; ++s)
            if (out[s])
                out[s]->Release();
        if (seen[0] != seen[1])
            Differ("the device handed out", seen[0], seen[1]);
        return;
    }
    case DEVICE_CALL_DESCRIBE:
    {
        const pick_c pick = Pick(DEVICE_OBJECTS_ANY);
        const UINT level = in.Count();
        const bool no_output = in.Flag();
        Arg("level", level), Arg("no output", no_output);
        if (in.Ended() || !pick.object || LeftOut(false, false))
            return;
        // What a side says about the object is strung together into one run of bytes and compared
        // once at the end. Descriptions start zeroed, so one that was not filled in adds the same
        // zeros on both sides.
        std::vector<BYTE> answer[sides];
        for (int s = 0; s < sides; ++s)
        {
            IUnknown* object = pick.object->side[s];
            std::vector<BYTE>& bytes = answer[s];
            auto keep = [&](const void* _data, std::size_t _size)
            {
                const auto* data = static_cast<const BYTE*>(_data);
                bytes.insert(bytes.end(), data, data + _size);
            };
            switch (pick.object->kind)
            {
            case DEVICE_OBJECT_TEXTURE:
            case DEVICE_OBJECT_CUBE_TEXTURE:
            {
                auto* texture = static_cast<IDirect3DBaseTexture9*>(object);
                const DWORD type = texture->GetType(), count = texture->GetLevelCount();
                keep(&type, 4), keep(&count, 4);
                D3DSURFACE_DESC desc = {};
                hr[s] = pick.object->kind == DEVICE_OBJECT_TEXTURE
                            ? static_cast<IDirect3DTexture9*>(object)->GetLevelDesc(level, no_output ? nullptr
                                                                                                     : &desc)
                            : static_cast<IDirect3DCubeTexture9*>(object)->GetLevelDesc(
                                  level, no_output ? nullptr : &desc);
                keep(&desc, sizeof desc);
                break;
            }
            case DEVICE_OBJECT_SURFACE:
            {
                auto* surface = static_cast<IDirect3DSurface9*>(object);
                const DWORD type = surface->GetType();
                keep(&type, 4);
                D3DSURFACE_DESC desc = {};
                hr[s] = surface->GetDesc(no_output ? nullptr : &desc);
                keep(&desc, sizeof desc);
                break;
            }
            case DEVICE_OBJECT_VERTEX_BUFFER:
            {
                auto* buffer = static_cast<IDirect3DVertexBuffer9*>(object);
                const DWORD type = buffer->GetType();
                keep(&type, 4);
                D3DVERTEXBUFFER_DESC desc = {};
                hr[s] = buffer->GetDesc(no_output ? nullptr : &desc);
                keep(&desc, sizeof desc);
                break;
            }
            case DEVICE_OBJECT_INDEX_BUFFER:
            {
                auto* buffer = static_cast<IDirect3DIndexBuffer9*>(object);
                const DWORD type = buffer->GetType();
                keep(&type, 4);
                D3DINDEXBUFFER_DESC desc = {};
                hr[s] = buffer->GetDesc(no_output ? nullptr : &desc);
                keep(&desc, sizeof desc);
                break;
            }
            case DEVICE_OBJECT_DECLARATION:
            {
                auto* declaration = static_cast<IDirect3DVertexDeclaration9*>(object);
                UINT count = 0;
                // The first call asks for the number of elements, the second fetches them. A count
                // above MAXD3DDECLLENGTH + 1 is still compared but not used to allocate.
                hr[s] = declaration->GetDeclaration(nullptr, no_output ? nullptr : &count);
                keep(&count, 4);
                if (SUCCEEDED(hr[s]) && count <= MAXD3DDECLLENGTH + 1)
                {
                    std::vector<D3DVERTEXELEMENT9> elements(count);
                    hr[s] = declaration->GetDeclaration(elements.data(), &count);
                    keep(elements.data(), elements.size() * sizeof(D3DVERTEXELEMENT9));
                }
                break;
            }
            default:
            {
                UINT size = 0;
                // The two shader interfaces offer the same GetFunction without a common base for
                // it. Choosing by kind here lets the size query and the fetch below be written
                // once.
                auto get = [&](void* _data, UINT* _size)
                {
                    return pick.object->kind == DEVICE_OBJECT_VERTEX_SHADER
                               ? static_cast<IDirect3DVertexShader9*>(object)->GetFunction(_data, _size)
                               : static_cast<IDirect3DPixelShader9*>(object)->GetFunction(_data, _size);
                };
                hr[s] = get(nullptr, no_output ? nullptr : &size);
                keep(&size, 4);
                // A program of more than 4096 bytes is compared by its size alone, so a wild size
                // does not turn into an allocation.
                if (SUCCEEDED(hr[s]) && size <= 4096)
                {
                    std::vector<BYTE> function(size);
                    hr[s] = get(function.data(), &size);
                    keep(function.data(), function.size());
                }
                break;
            }
            }
        }
        if (!SameResult(hr))
            return;
        // The vectors' lengths count as well, so a side that reports one element more differs even
        // if the rest agrees.
        if (answer[0] != answer[1])
            Differ("the description", Hex(answer[0].data(), answer[0].size()),
                   Hex(answer[1].data(), answer[1].size()));
        return;
    }
    case DEVICE_CALL_GET_SURFACE_LEVEL:
    {
        const pick_c pick = Pick(DEVICE_OBJECTS_TEXTURES);
        const DWORD face = in.Choice(faces_table);
        const UINT level = in.Count();
        const bool no_output = in.Flag();
        Arg("face", face), Arg("level", level), Arg("no output", no_output);
        if (in.Ended() || !pick.object || LeftOut(false, false))
            return;
        IUnknown* out[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            IDirect3DSurface9* surface = nullptr;
            IDirect3DSurface9** where = no_output ? nullptr : &surface;
            hr[s] = pick.object->kind == DEVICE_OBJECT_TEXTURE
                        ? static_cast<IDirect3DTexture9*>(pick.object->side[s])->GetSurfaceLevel(level, where)
                        : static_cast<IDirect3DCubeTexture9*>(pick.object->side[s])
                              ->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, where);
            out[s] = surface;
        }
        // A level seen for the first time joins the input's objects as a surface of its own. When
        // the same pointer comes out again it is recognised, and the added reference goes back.
        if (SameResult(hr))
            HandedOut(out, DEVICE_OBJECT_SURFACE, "the surface handed out");
        return;
    }
    case DEVICE_CALL_LOCK_RECT:
    {
        const pick_c pick = Pick(DEVICE_OBJECTS_LOCKABLE);
        const DWORD face = in.Choice(faces_table);
        const UINT level = in.Count();
        const bool with_rect = in.Flag();
        // Read even when no rectangle will be passed, so that the flag does not shift the bytes
        // that follow.
        const RECT rect = ReadRect(in);
        const DWORD flags = in.Choice(lock_flags_table);
        const bool no_output = in.Flag();
        Arg("face", face), Arg("level", level), Arg("with rectangle", with_rect);
        Arg("left", std::uint32_t(rect.left)), Arg("top", std::uint32_t(rect.top));
        Arg("right", std::uint32_t(rect.right)), Arg("bottom", std::uint32_t(rect.bottom));
        Arg("flags", flags), Arg("no output", no_output);
        if (in.Ended() || !pick.object || LeftOut(false, false))
            return;
        D3DLOCKED_RECT locked[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            D3DLOCKED_RECT* where = no_output ? nullptr : &locked[s];
            const RECT* area = with_rect ? &rect : nullptr;
            IUnknown* object = pick.object->side[s];
            switch (pick.object->kind)
            {
            case DEVICE_OBJECT_SURFACE:
                hr[s] = static_cast<IDirect3DSurface9*>(object)->LockRect(where, area, flags);
                break;
            case DEVICE_OBJECT_TEXTURE:
                hr[s] = static_cast<IDirect3DTexture9*>(object)->LockRect(level, where, area, flags);
                break;
            default:
                hr[s] = static_cast<IDirect3DCubeTexture9*>(object)->LockRect(D3DCUBEMAP_FACES(face), level,
                                                                              where, area, flags);
                break;
            }
        }
        // The same refusal on both sides ends the call here, as there is no memory to look at or
        // to list.
        if (!SameResult(hr) || FAILED(hr[0]))
            return;
        // The pitch is an answer in its own right and is compared even for surfaces whose pixels
        // are left alone.
        const INT pitch[sides] = {locked[0].Pitch, locked[1].Pitch};
        CompareValue("the pitch", pitch);
        if (stopped)
            return;
        IDirect3DSurface9* surface[sides] = {LevelSurface(pick, 0, face, level),
                                             LevelSurface(pick, 1, face, level)};
        D3DSURFACE_DESC desc = {};
        // One description serves both sides. Without it the size of the locked area is unknown, so
        // the lock is not listed and its pixels are not compared.
        if (!surface[0] || FAILED(surface[0]->GetDesc(&desc)))
            return;
        // A lock without a rectangle covers the whole level, whose size comes from the level's own
        // description.
        const RECT area = with_rect ? rect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
        const bool compressed = D3DFormatIsCompressed(desc.Format);
        const UINT height = UINT(area.bottom - area.top);
        lock_c lock = {pick.object->id, false, face, level, {}, {}, 0, 0};
        lock.rowBytes = D3DFormatPitch(desc.Format, UINT(area.right - area.left));
        // Compressed formats keep blocks four pixels high, so 10 rows of pixels are (10 + 3) / 4 =
        // 3 rows of memory, and a single row is still 1.
        lock.rows = compressed ? (height + 3) / 4 : height;
        for (int s = 0; s < sides; ++s)
        {
            lock.bits[s] = static_cast<BYTE*>(locked[s].pBits);
            lock.pitch[s] = UINT(locked[s].Pitch);
        }
        // Listed before the drawn test, so that a fill can also write to surfaces whose pixels are
        // not compared.
        locks.push_back(lock);
        if (drawn.contains(surface[0]) || drawn.contains(surface[1]))
            return;
        // Going row by row names the first row that differs and leaves out the padding between
        // rows. After a known difference the loop stops.
        for (UINT row = 0; row < lock.rows && !stopped; ++row)
        {
            const void* bytes[sides] = {lock.bits[0] + std::size_t(row) * lock.pitch[0],
                                        lock.bits[1] + std::size_t(row) * lock.pitch[1]};
            CompareBytes("row " + std::to_string(row) + " of the locked pixels", bytes, lock.rowBytes);
        }
        return;
    }
    case DEVICE_CALL_UNLOCK_RECT:
    {
        const pick_c pick = Pick(DEVICE_OBJECTS_LOCKABLE);
        const DWORD face = in.Choice(faces_table);
        const UINT level = in.Count();
        Arg("face", face), Arg("level", level);
        if (in.Ended() || !pick.object || LeftOut(false, false))
            return;
        for (int s = 0; s < sides; ++s)
        {
            IUnknown* object = pick.object->side[s];
            switch (pick.object->kind)
            {
            case DEVICE_OBJECT_SURFACE:
                hr[s] = static_cast<IDirect3DSurface9*>(object)->UnlockRect();
                break;
            case DEVICE_OBJECT_TEXTURE:
                hr[s] = static_cast<IDirect3DTexture9*>(object)->UnlockRect(level);
                break;
            default:
                hr[s] =
                    static_cast<IDirect3DCubeTexture9*>(object)->UnlockRect(D3DCUBEMAP_FACES(face), level);
                break;
            }
        }
        // Only an unlock that both sides accepted takes entries off the list; after a refusal the
        // lock still counts as open.
        if (SameResult(hr) && SUCCEEDED(hr[0]))
            std::erase_if(locks,
                          [&](const lock_c& _lock)
                          {
                              // A surface is matched by its object, a texture also by level, a
                              // cube texture by face as well. Unlocking level 1 of a texture thus
                              // leaves its lock of level 0 listed.
                              return _lock.object == pick.object->id &&
                                     (pick.object->kind == DEVICE_OBJECT_SURFACE ||
                                      (_lock.level == level &&
                                       (pick.object->kind == DEVICE_OBJECT_TEXTURE || _lock.face == face)));
                          });
        return;
    }
    case DEVICE_CALL_LOCK_BUFFER:
    {
        const pick_c pick = Pick(DEVICE_OBJECTS_BUFFERS);
        const UINT offset = in.Count(), size = in.Count();
        const DWORD flags = in.Choice(lock_flags_table);
        const bool no_output = in.Flag();
        Arg("offset", offset), Arg("size", size), Arg("flags", flags), Arg("no output", no_output);
        if (in.Ended() || !pick.object || LeftOut(false, false))
            return;
        void* data[sides] = {};
        UINT length[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            void** where = no_output ? nullptr : &data[s];
            if (pick.object->kind == DEVICE_OBJECT_VERTEX_BUFFER)
            {
                auto* buffer = static_cast<IDirect3DVertexBuffer9*>(pick.object->side[s]);
                D3DVERTEXBUFFER_DESC desc = {};
                buffer->GetDesc(&desc);
                // The length comes from the description because Lock does not say how many bytes
                // it handed out.
                length[s] = desc.Size;
                hr[s] = buffer->Lock(offset, size, where, flags);
            }
            else
            {
                auto* buffer = static_cast<IDirect3DIndexBuffer9*>(pick.object->side[s]);
                D3DINDEXBUFFER_DESC desc = {};
                buffer->GetDesc(&desc);
                length[s] = desc.Size;
                hr[s] = buffer->Lock(offset, size, where, flags);
            }
        }
        // The offset has to lie within the buffer before the subtraction below, which is unsigned
        // and would wrap to a huge number.
        if (!SameResult(hr) || FAILED(hr[0]) || length[0] != length[1] || offset > length[0])
            return;
        lock_c lock = {pick.object->id, true, 0, 0, {}, {}, 0, 1};
        // A size of 0 means up to the end, and a size reaching past the end is cut. In a buffer of
        // 100 bytes with offset 40, both 0 and 80 give 60.
        lock.rowBytes = size == 0 ? length[0] - offset : std::min(size, length[0] - offset);
        for (int s = 0; s < sides; ++s)
        {
            lock.bits[s] = static_cast<BYTE*>(data[s]);
            lock.pitch[s] = lock.rowBytes;
        }
        locks.push_back(lock);
        const void* bytes[sides] = {lock.bits[0], lock.bits[1]};
        CompareBytes("the locked bytes", bytes, lock.rowBytes);
        return;
    }
    case DEVICE_CALL_UNLOCK_BUFFER:
    {
        const pick_c pick = Pick(DEVICE_OBJECTS_BUFFERS);
        if (in.Ended() || !pick.object || LeftOut(false, false))
            return;
        for (int s = 0; s < sides; ++s)
            hr[s] = pick.object->kind == DEVICE_OBJECT_VERTEX_BUFFER
                        ? static_cast<IDirect3DVertexBuffer9*>(pick.object->side[s])->Unlock()
                        : static_cast<IDirect3DIndexBuffer9*>(pick.object->side[s])->Unlock();
        // One accepted unlock drops every lock listed for the buffer, so that no later fill writes
        // through their pointers.
        if (SameResult(hr) && SUCCEEDED(hr[0]))
            std::erase_if(locks, [&](const lock_c& _lock) { return _lock.object == pick.object->id; });
        return;
    }
    case DEVICE_CALL_FILL:
    {
        const std::uint32_t which = in.Count();
        // Byte n of the area, counted row by row without padding, becomes first + n * step, cut to
        // 8 bits. With first 10, step 3 and rows of 4 bytes, byte 2 of row 1 is 10 + 6 * 3 = 28.
        // Nothing is compared here; the writes show when the area is locked again.
        const std::uint8_t first = in.Byte(), step = in.Byte();
        Arg("lock", which), Arg("first", first), Arg("step", step);
        // An empty list has to be turned away before the remainder below, whose divisor is its
        // size.
        if (in.Ended() || locks.empty() || LeftOut(false, false))
            return;
        // Chosen by position among the open locks: with two open, 5 % 2 = 1 takes the second.
        const lock_c& lock = locks[which % locks.size()];
        // The same bytes into what each device handed out: the caller's writes.
        for (int s = 0; s < sides; ++s)
            for (UINT row = 0; row < lock.rows; ++row)
                for (UINT i = 0; i < lock.rowBytes; ++i)
                    lock.bits[s][std::size_t(row) * lock.pitch[s] + i] =
                        BYTE(first + (row * lock.rowBytes + i) * step);
        return;
    }
    case DEVICE_CALL_SET_TEXTURE:
    {
        const DWORD stage = in.Count();
        // Picking nothing is a valid argument: SetTexture with null takes the texture off the
        // stage.
        const pick_c pick = Pick(DEVICE_OBJECTS_TEXTURES);
        Arg("stage", stage);
        if (in.Ended() || LeftOut(IsForeign(pick), true))
            return;
        for (int s = 0; s < sides; ++s)
        {
            // Stays null for an empty pick. Otherwise Side casts to the interface of the object's
            // kind, and from there the pointer converts to the base texture.
            IDirect3DBaseTexture9* texture = nullptr;
            if (pick.object)
                texture = pick.object->kind == DEVICE_OBJECT_TEXTURE
                              ? static_cast<IDirect3DBaseTexture9*>(Side<IDirect3DTexture9>(pick, s))
                              : static_cast<IDirect3DBaseTexture9*>(Side<IDirect3DCubeTexture9>(pick, s));
            hr[s] = device[s]->SetTexture(stage, texture);
        }
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_GET_TEXTURE:
    {
        const DWORD stage = in.Count();
        const bool no_output = in.Flag();
        Arg("stage", stage), Arg("no output", no_output);
        if (in.Ended() || LeftOut(false, true))
            return;
        IUnknown* out[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            IDirect3DBaseTexture9* texture = nullptr;
            hr[s] = device[s]->GetTexture(stage, no_output ? nullptr : &texture);
            out[s] = texture;
        }
        if (!SameResult(hr))
            return;
        // The recording side's answer decides the kind under which a new texture would be listed.
        // A null answer skips the question, and HandedOut then has nothing to do.
        const bool cube =
            out[0] && static_cast<IDirect3DBaseTexture9*>(out[0])->GetType() == D3DRTYPE_CUBETEXTURE;
        HandedOut(out, cube ? DEVICE_OBJECT_CUBE_TEXTURE : DEVICE_OBJECT_TEXTURE, "the texture handed out");
        return;
    }
    case DEVICE_CALL_SET_STREAM_SOURCE:
    {
        const UINT stream = in.Count();
        const pick_c pick = Pick(DEVICE_OBJECT_VERTEX_BUFFER);
        const UINT offset = in.Count(), stride = in.Count();
        Arg("stream", stream), Arg("offset", offset), Arg("stride", stride);
        if (in.Ended() || LeftOut(IsForeign(pick), true))
            return;
        // An empty pick arrives as null, so the input can also take a buffer off a stream.
        for (int s = 0; s < sides; ++s)
            hr[s] = device[s]->SetStreamSource(stream, Side<IDirect3DVertexBuffer9>(pick, s), offset, stride);
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_GET_STREAM_SOURCE:
    {
        const UINT stream = in.Count();
        // The low three bits each withhold one output: 1 the buffer, 2 the offset, 4 the stride. A
        // value of 5 therefore asks for the offset alone.
        const std::uint8_t left_out = in.Byte();
        Arg("stream", stream), Arg("outputs left out", left_out & 7);
        if (in.Ended() || LeftOut(false, true))
            return;
        IUnknown* out[sides] = {};
        UINT offset[sides] = {}, stride[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            IDirect3DVertexBuffer9* buffer = nullptr;
            hr[s] = device[s]->GetStreamSource(stream, (left_out & 1) ? nullptr : &buffer,
                                               (left_out & 2) ? nullptr : &offset[s],
                                               (left_out & 4) ? nullptr : &stride[s]);
            out[s] = buffer;
        }
        if (!SameResult(hr))
            return;
        // The buffer comes first, because its reference has to be settled even if the comparison
        // stops the session. The two numbers follow only while it goes on.
        HandedOut(out, DEVICE_OBJECT_VERTEX_BUFFER, "the stream's buffer");
        if (!stopped)
            CompareValue("the offset", offset);
        if (!stopped)
            CompareValue("the stride", stride);
        return;
    }
    case DEVICE_CALL_SET_INDICES:
    case DEVICE_CALL_SET_RENDER_TARGET:
    case DEVICE_CALL_SET_DECLARATION:
    case DEVICE_CALL_SET_VERTEX_SHADER:
    case DEVICE_CALL_SET_PIXEL_SHADER:
    {
        // Of these five calls only the render target takes an index, so only that one spends input
        // on it. The others read just a handle.
        const DWORD index = _call == DEVICE_CALL_SET_RENDER_TARGET ? in.Count() : 0;
        const unsigned kinds = _call == DEVICE_CALL_SET_INDICES         ? DEVICE_OBJECT_INDEX_BUFFER
                               : _call == DEVICE_CALL_SET_RENDER_TARGET ? DEVICE_OBJECT_SURFACE
                               : _call == DEVICE_CALL_SET_DECLARATION   ? DEVICE_OBJECT_DECLARATION
                               : _call == DEVICE_CALL_SET_VERTEX_SHADER ? DEVICE_OBJECT_VERTEX_SHADER
                                                                        : DEVICE_OBJECT_PIXEL_SHADER;
        if (_call == DEVICE_CALL_SET_RENDER_TARGET)
            Arg("index", index);
        const pick_c pick = Pick(kinds);
        if (in.Ended() || LeftOut(IsForeign(pick), true))
            return;
        for (int s = 0; s < sides; ++s)
            switch (_call)
            {
            case DEVICE_CALL_SET_INDICES:
                hr[s] = device[s]->SetIndices(Side<IDirect3DIndexBuffer9>(pick, s));
                break;
            case DEVICE_CALL_SET_RENDER_TARGET:
                hr[s] = device[s]->SetRenderTarget(index, Side<IDirect3DSurface9>(pick, s));
                break;
            case DEVICE_CALL_SET_DECLARATION:
                hr[s] = device[s]->SetVertexDeclaration(Side<IDirect3DVertexDeclaration9>(pick, s));
                break;
            case DEVICE_CALL_SET_VERTEX_SHADER:
                hr[s] = device[s]->SetVertexShader(Side<IDirect3DVertexShader9>(pick, s));
                break;
            default:
                hr[s] = device[s]->SetPixelShader(Side<IDirect3DPixelShader9>(pick, s));
                break;
            }
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_GET_INDICES:
    case DEVICE_CALL_GET_RENDER_TARGET:
    case DEVICE_CALL_GET_BACK_BUFFER:
    case DEVICE_CALL_GET_DECLARATION:
    case DEVICE_CALL_GET_VERTEX_SHADER:
    case DEVICE_CALL_GET_PIXEL_SHADER:
    {
        UINT index = 0, swap_chain = 0;
        // Only the back buffer names a swap chain, and it is read before the index. The render
        // target reads the index alone, and the other calls neither.
        if (_call == DEVICE_CALL_GET_BACK_BUFFER)
            swap_chain = in.Count(), Arg("swap chain", swap_chain);
        if (_call == DEVICE_CALL_GET_RENDER_TARGET || _call == DEVICE_CALL_GET_BACK_BUFFER)
            index = in.Count(), Arg("index", index);
        const bool no_output = in.Flag();
        Arg("no output", no_output);
        if (in.Ended() || LeftOut(false, true))
            return;
        IUnknown* out[sides] = {};
        // Surface is right for the render target and the back buffer. The remaining cases set
        // their own kind, which HandedOut uses if the object is new.
        device_object_e kind = DEVICE_OBJECT_SURFACE;
        for (int s = 0; s < sides; ++s)
            switch (_call)
            {
            case DEVICE_CALL_GET_INDICES:
            {
                IDirect3DIndexBuffer9* object = nullptr;
                hr[s] = device[s]->GetIndices(no_output ? nullptr : &object);
                out[s] = object, kind = DEVICE_OBJECT_INDEX_BUFFER;
                break;
            }
            case DEVICE_CALL_GET_RENDER_TARGET:
            {
                IDirect3DSurface9* object = nullptr;
                hr[s] = device[s]->GetRenderTarget(index, no_output ? nullptr : &object);
                out[s] = object;
                break;
            }
            case DEVICE_CALL_GET_BACK_BUFFER:
            {
                IDirect3DSurface9* object = nullptr;
                hr[s] = device[s]->GetBackBuffer(swap_chain, index, D3DBACKBUFFER_TYPE_MONO,
                                                 no_output ? nullptr : &object);
                out[s] = object;
                break;
            }
            case DEVICE_CALL_GET_DECLARATION:
            {
                IDirect3DVertexDeclaration9* object = nullptr;
                hr[s] = device[s]->GetVertexDeclaration(no_output ? nullptr : &object);
                out[s] = object, kind = DEVICE_OBJECT_DECLARATION;
                break;
            }
            case DEVICE_CALL_GET_VERTEX_SHADER:
            {
                IDirect3DVertexShader9* object = nullptr;
                hr[s] = device[s]->GetVertexShader(no_output ? nullptr : &object);
                out[s] = object, kind = DEVICE_OBJECT_VERTEX_SHADER;
                break;
            }
            default:
            {
                IDirect3DPixelShader9* object = nullptr;
                hr[s] = device[s]->GetPixelShader(no_output ? nullptr : &object);
                out[s] = object, kind = DEVICE_OBJECT_PIXEL_SHADER;
                break;
            }
            }
        if (SameResult(hr))
            HandedOut(out, kind, "the object handed out");
        return;
    }
    case DEVICE_CALL_SET_FVF:
    {
        const DWORD fvf = in.Choice(fvfs_table);
        Arg("fvf", fvf);
        if (in.Ended() || LeftOut(false, true))
            return;
        for (int s = 0; s < sides; ++s)
            hr[s] = device[s]->SetFVF(fvf);
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_GET_FVF:
    case DEVICE_CALL_GET_VIEWPORT:
    case DEVICE_CALL_GET_MATERIAL:
    case DEVICE_CALL_GET_DEVICE_CAPS:
    {
        const bool no_output = in.Flag();
        Arg("no output", no_output);
        if (in.Ended() || LeftOut(false, true))
            return;
        // One zeroed pair for each kind of answer. The call fills the pair its code names and only
        // that pair is compared below.
        DWORD fvf[sides] = {};
        D3DVIEWPORT9 viewport[sides] = {};
        D3DMATERIAL9 material[sides] = {};
        D3DCAPS9 device_caps[sides] = {};
        for (int s = 0; s < sides; ++s)
            hr[s] = _call == DEVICE_CALL_GET_FVF ? device[s]->GetFVF(no_output ? nullptr : &fvf[s])
                    : _call == DEVICE_CALL_GET_VIEWPORT
                        ? device[s]->GetViewport(no_output ? nullptr : &viewport[s])
                    : _call == DEVICE_CALL_GET_MATERIAL
                        ? device[s]->GetMaterial(no_output ? nullptr : &material[s])
                        : device[s]->GetDeviceCaps(no_output ? nullptr : &device_caps[s]);
        if (!SameResult(hr))
            return;
        if (_call == DEVICE_CALL_GET_FVF)
            CompareValue("the FVF code", fvf);
        else if (_call == DEVICE_CALL_GET_VIEWPORT)
            CompareValue("the viewport", viewport);
        else if (_call == DEVICE_CALL_GET_MATERIAL)
            CompareValue("the material", material);
        else
            CompareValue("the caps", device_caps);
        return;
    }
    case DEVICE_CALL_SET_VERTEX_CONSTANTS:
    case DEVICE_CALL_SET_PIXEL_CONSTANTS:
    case DEVICE_CALL_GET_VERTEX_CONSTANTS:
    case DEVICE_CALL_GET_PIXEL_CONSTANTS:
    {
        const bool set =
            _call == DEVICE_CALL_SET_VERTEX_CONSTANTS || _call == DEVICE_CALL_SET_PIXEL_CONSTANTS;
        const bool vertex =
            _call == DEVICE_CALL_SET_VERTEX_CONSTANTS || _call == DEVICE_CALL_GET_VERTEX_CONSTANTS;
        const UINT start = in.Count(), count = in.Count();
        const bool no_data = in.Flag();
        const float first = set ? in.Float() : 0.0f;
        Arg("start", start), Arg("count", count), Arg(set ? "no data" : "no output", no_data);
        if (in.Ended() || LeftOut(false, true))
            return;
        // As many floats as the count names, up to the largest register file.
        const std::size_t floats = std::size_t(std::min(count, most_registers)) * 4;
        std::vector<float> data[sides];
        for (int s = 0; s < sides; ++s)
        {
            // A count of 3 gives 12 floats, and a count of 1000 is held to 256 * 4 = 1024, while
            // the device is still told 1000. The least is one register, so that data() is a real
            // address even for a count of 0.
            data[s].resize(std::max<std::size_t>(floats, 4));
            // A set hands over first, first + 1, first + 2 and so on, so that a value stored in
            // the wrong register shows when the constants are read back. A get starts from zeros.
            for (std::size_t i = 0; i < data[s].size(); ++i)
                data[s][i] = set ? first + float(i) : 0.0f;
            float* where = no_data ? nullptr : data[s].data();
            hr[s] = _call == DEVICE_CALL_SET_VERTEX_CONSTANTS
                        ? device[s]->SetVertexShaderConstantF(start, where, count)
                    : _call == DEVICE_CALL_SET_PIXEL_CONSTANTS
                        ? device[s]->SetPixelShaderConstantF(start, where, count)
                    : vertex ? device[s]->GetVertexShaderConstantF(start, where, count)
                             : device[s]->GetPixelShaderConstantF(start, where, count);
        }
        if (!SameResult(hr) || set)
            return;
        // The whole buffer is compared, not just what the count names, so a device that writes
        // more than asked for is noticed within it.
        const void* bytes[sides] = {data[0].data(), data[1].data()};
        CompareBytes("the constants", bytes, data[0].size() * sizeof(float));
        return;
    }
    case DEVICE_CALL_SET_RENDER_STATE:
    case DEVICE_CALL_GET_RENDER_STATE:
    case DEVICE_CALL_SET_STAGE_STATE:
    case DEVICE_CALL_GET_STAGE_STATE:
    case DEVICE_CALL_SET_SAMPLER_STATE:
    case DEVICE_CALL_GET_SAMPLER_STATE:
    {
        const bool render = _call == DEVICE_CALL_SET_RENDER_STATE || _call == DEVICE_CALL_GET_RENDER_STATE;
        const bool stage_state = _call == DEVICE_CALL_SET_STAGE_STATE || _call == DEVICE_CALL_GET_STAGE_STATE;
        const bool set = _call == DEVICE_CALL_SET_RENDER_STATE || _call == DEVICE_CALL_SET_STAGE_STATE ||
                         _call == DEVICE_CALL_SET_SAMPLER_STATE;
        // Render states have no unit and take their number from a table. Stage and sampler states
        // read both as plain counts, which may lie outside what a device knows.
        const DWORD unit = render ? 0 : in.Count();
        const DWORD type = render ? in.Choice(render_states_table) : in.Count();
        const DWORD value = set ? in.Choice(values_table) : 0;
        // A set has a value and a get has an output flag, so each reads only its own. A set leaves
        // this false.
        const bool no_output = set ? false : in.Flag();
        if (!render)
            Arg(stage_state ? "stage" : "sampler", unit);
        Arg("state", type);
        if (set)
            Arg("value", value);
        else
            Arg("no output", no_output);
        if (in.Ended() || LeftOut(false, true))
            return;
        DWORD got[sides] = {};
        for (int s = 0; s < sides; ++s)
        {
            DWORD* where = no_output ? nullptr : &got[s];
            switch (_call)
            {
            case DEVICE_CALL_SET_RENDER_STATE:
                hr[s] = device[s]->SetRenderState(D3DRENDERSTATETYPE(type), value);
                break;
            case DEVICE_CALL_GET_RENDER_STATE:
                hr[s] = device[s]->GetRenderState(D3DRENDERSTATETYPE(type), where);
                break;
            case DEVICE_CALL_SET_STAGE_STATE:
                hr[s] = device[s]->SetTextureStageState(unit, D3DTEXTURESTAGESTATETYPE(type), value);
                break;
            case DEVICE_CALL_GET_STAGE_STATE:
                hr[s] = device[s]->GetTextureStageState(unit, D3DTEXTURESTAGESTATETYPE(type), where);
                break;
            case DEVICE_CALL_SET_SAMPLER_STATE:
                hr[s] = device[s]->SetSamplerState(unit, D3DSAMPLERSTATETYPE(type), value);
                break;
            default:
                hr[s] = device[s]->GetSamplerState(unit, D3DSAMPLERSTATETYPE(type), where);
                break;
            }
        }
        // A get is compared even after equal failures: both values are then still zero unless a
        // side wrote to its output.
        if (SameResult(hr) && !set)
            CompareValue("the value", got);
        return;
    }
    case DEVICE_CALL_SET_TRANSFORM:
    case DEVICE_CALL_GET_TRANSFORM:
    {
        const bool set = _call == DEVICE_CALL_SET_TRANSFORM;
        const DWORD state = in.Choice(transforms_table);
        const bool none = in.Flag();
        D3DMATRIX matrix = {};
        // A set reads its 16 floats even when no matrix will be passed, and a get reads none. They
        // fill the matrix row by row from its first element.
        for (int i = 0; set && i < 16; ++i)
            (&matrix.m[0][0])[i] = in.Float();
        Arg("state", state), Arg(set ? "no matrix" : "no output", none);
        if (in.Ended() || LeftOut(false, true))
            return;
        D3DMATRIX got[sides] = {};
        for (int s = 0; s < sides; ++s)
            hr[s] = set ? device[s]->SetTransform(D3DTRANSFORMSTATETYPE(state), none ? nullptr : &matrix)
                        : device[s]->GetTransform(D3DTRANSFORMSTATETYPE(state), none ? nullptr : &got[s]);
        if (SameResult(hr) && !set)
            CompareValue("the matrix", got);
        return;
    }
    case DEVICE_CALL_SET_VIEWPORT:
    {
        const bool none = in.Flag();
        D3DVIEWPORT9 viewport;
        // The comma operators fix the order of the reads, which is the order of the bytes in the
        // input. As separate function arguments they could run in any order.
        viewport.X = in.Count(), viewport.Y = in.Count(), viewport.Width = in.Count(),
        viewport.Height = in.Count();
        viewport.MinZ = in.Float(), viewport.MaxZ = in.Float();
        Arg("no viewport", none), Arg("x", viewport.X), Arg("y", viewport.Y), Arg("width", viewport.Width);
        Arg("height", viewport.Height);
        // Arg takes whole numbers only, so the depth range is added to the text by hand.
        callArgs += ", z " + std::to_string(viewport.MinZ) + " to " + std::to_string(viewport.MaxZ);
        if (in.Ended() || LeftOut(false, true))
            return;
        for (int s = 0; s < sides; ++s)
            hr[s] = device[s]->SetViewport(none ? nullptr : &viewport);
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_SET_SCISSOR:
    {
        const bool none = in.Flag();
        // Uses up its bytes whether or not the flag then leaves the rectangle out.
        const RECT rect = ReadRect(in);
        Arg("no rectangle", none), Arg("left", std::uint32_t(rect.left)), Arg("top", std::uint32_t(rect.top));
        Arg("right", std::uint32_t(rect.right)), Arg("bottom", std::uint32_t(rect.bottom));
        if (in.Ended() || LeftOut(false, true))
            return;
        for (int s = 0; s < sides; ++s)
            hr[s] = device[s]->SetScissorRect(none ? nullptr : &rect);
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_SET_MATERIAL:
    {
        const bool none = in.Flag();
        D3DMATERIAL9 material;
        float* values = &material.Diffuse.r;
        // D3DMATERIAL9 is floats throughout, 17 of them: four colours of four and the power. It
        // can therefore be filled as one array from its first member.
        for (std::size_t i = 0; i < sizeof material / sizeof(float); ++i)
            values[i] = in.Float();
        Arg("no material", none);
        if (in.Ended() || LeftOut(false, true))
            return;
        for (int s = 0; s < sides; ++s)
            hr[s] = device[s]->SetMaterial(none ? nullptr : &material);
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_SET_LIGHT:
    case DEVICE_CALL_GET_LIGHT:
    {
        const bool set = _call == DEVICE_CALL_SET_LIGHT;
        const DWORD index = in.Count();
        const bool none = in.Flag();
        D3DLIGHT9 light = {};
        if (set)
        {
            light.Type = D3DLIGHTTYPE(in.Choice(light_types_table));
            float* values = &light.Diffuse.r;
            // Behind the type a light is 25 floats: 12 for three colours, 6 for position and
            // direction, and 7 for range, falloff, attenuation and the two angles. The type is an
            // enumeration, so it is read apart, from a table.
            for (std::size_t i = 0; i < (sizeof light - sizeof light.Type) / sizeof(float); ++i)
                values[i] = in.Float();
        }
        Arg("index", index), Arg(set ? "no light" : "no output", none);
        if (set)
            Arg("type", light.Type);
        if (in.Ended() || LeftOut(false, true))
            return;
        D3DLIGHT9 got[sides] = {};
        for (int s = 0; s < sides; ++s)
            hr[s] = set ? device[s]->SetLight(index, none ? nullptr : &light)
                        : device[s]->GetLight(index, none ? nullptr : &got[s]);
        if (SameResult(hr) && !set)
            CompareValue("the light", got);
        return;
    }
    case DEVICE_CALL_LIGHT_ENABLE:
    case DEVICE_CALL_GET_LIGHT_ENABLE:
    {
        const bool set = _call == DEVICE_CALL_LIGHT_ENABLE;
        const DWORD index = in.Count();
        // Passed on as a BOOL without being reduced to 0 or 1, so the getter also shows what each
        // device made of other values.
        const DWORD enable = set ? in.Choice(values_table) : 0;
        const bool no_output = set ? false : in.Flag();
        Arg("index", index), Arg(set ? "enable" : "no output", set ? enable : no_output);
        if (in.Ended() || LeftOut(false, true))
            return;
        BOOL got[sides] = {};
        for (int s = 0; s < sides; ++s)
            hr[s] = set ? device[s]->LightEnable(index, BOOL(enable))
                        : device[s]->GetLightEnable(index, no_output ? nullptr : &got[s]);
        if (SameResult(hr) && !set)
            CompareValue("the enable flag", got);
        return;
    }
    case DEVICE_CALL_SET_PALETTE:
    case DEVICE_CALL_SET_CURRENT_PALETTE:
    {
        const bool entries = _call == DEVICE_CALL_SET_PALETTE;
        const UINT number = in.Count();
        const bool none = entries ? in.Flag() : false;
        const std::uint8_t first = entries ? in.Byte() : 0;
        Arg("palette", number);
        if (entries)
            Arg("no entries", none), Arg("first", first);
        if (in.Ended() || LeftOut(false, true))
            return;
        // 256 entries of four bytes, 1024 in all, grown from the one byte the input gave. Choosing
        // the current palette passes just the number and does not look at them.
        std::vector<BYTE> palette(256 * sizeof(PALETTEENTRY));
        Pattern(palette, first);
        for (int s = 0; s < sides; ++s)
            hr[s] = entries
                        ? device[s]->SetPaletteEntries(
                              number, none ? nullptr : reinterpret_cast<const PALETTEENTRY*>(palette.data()))
                        : device[s]->SetCurrentTexturePalette(number);
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_SET_SOFTWARE_PROCESSING:
    case DEVICE_CALL_GET_SOFTWARE_PROCESSING:
    {
        const bool set = _call == DEVICE_CALL_SET_SOFTWARE_PROCESSING;
        const DWORD software = set ? in.Choice(values_table) : 0;
        if (set)
            Arg("software", software);
        if (in.Ended() || LeftOut(false, true))
            return;
        // The getter returns the setting itself and no HRESULT. Cast to one, it goes through the
        // same comparison as the setter's result.
        for (int s = 0; s < sides; ++s)
            hr[s] = set ? device[s]->SetSoftwareVertexProcessing(BOOL(software))
                        : HRESULT(device[s]->GetSoftwareVertexProcessing());
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_SET_GAMMA_RAMP:
    case DEVICE_CALL_GET_GAMMA_RAMP:
    {
        const bool set = _call == DEVICE_CALL_SET_GAMMA_RAMP;
        const UINT swap_chain = in.Count();
        const DWORD flags = set ? in.Choice(values_table) : 0;
        const bool none = in.Flag();
        const std::uint8_t first = set ? in.Byte() : 0;
        Arg("swap chain", swap_chain), Arg(set ? "no ramp" : "no output", none);
        if (set)
            Arg("flags", flags), Arg("first", first);
        if (in.Ended() || LeftOut(false, true))
            return;
        D3DGAMMARAMP ramp = {};
        // 257 spreads 8 bits over 16, as 255 * 257 = 65535. first moves the ramp up, and what no
        // longer fits is cut: with first 1 the last entry is 256 * 257 = 65792, stored as 256.
        for (int i = 0; i < 256; ++i)
            ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD((first + i) * 257);
        D3DGAMMARAMP got[sides] = {};
        // The ramp calls return nothing, so a set has no result to compare. What it did shows when
        // a later get reads the ramp.
        for (int s = 0; s < sides; ++s)
            if (set)
                device[s]->SetGammaRamp(swap_chain, flags, none ? nullptr : &ramp);
            else
                device[s]->GetGammaRamp(swap_chain, none ? nullptr : &got[s]);
        if (!set)
            CompareValue("the ramp", got);
        return;
    }
    case DEVICE_CALL_BEGIN_SCENE:
    case DEVICE_CALL_END_SCENE:
    case DEVICE_CALL_TEST_COOPERATIVE_LEVEL:
    {
        // These calls read no arguments, so there is no test for the end of the input.
        if (LeftOut(false, true))
            return;
        for (int s = 0; s < sides; ++s)
            hr[s] = _call == DEVICE_CALL_BEGIN_SCENE ? device[s]->BeginScene()
                    : _call == DEVICE_CALL_END_SCENE ? device[s]->EndScene()
                                                     : device[s]->TestCooperativeLevel();
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_CLEAR:
    {
        std::uint32_t count = in.Count();
        const bool with_rects = in.Flag();
        // The harness hands over as many rectangles as the count names, so it keeps the count to
        // what it has.
        if (with_rects)
            count = std::min<std::uint32_t>(count, 16);
        // Holds at least one element, so that an empty list with its flag set still passes a real
        // address along with a count of 0.
        std::vector<D3DRECT> rects(std::max<std::uint32_t>(with_rects ? count : 0, 1));
        for (std::uint32_t i = 0; with_rects && i < count; ++i)
        {
            const RECT rect = ReadRect(in);
            rects[i] = {rect.left, rect.top, rect.right, rect.bottom};
            // Packs the four edges into one number for the report, each cut to 16 bits, with left
            // at the top. The text shows it in decimal, so it has to be turned into hex to read
            // the edges off.
            Arg("rectangle", std::uint64_t(std::uint16_t(rect.left)) << 48 |
                                 std::uint64_t(std::uint16_t(rect.top)) << 32 |
                                 std::uint64_t(std::uint16_t(rect.right)) << 16 | std::uint16_t(rect.bottom));
        }
        const DWORD flags = in.Choice(clear_flags_table);
        const D3DCOLOR colour = in.Word();
        const float z = in.Float();
        const DWORD stencil = in.Choice(values_table);
        Arg("count", count), Arg("with rectangles", with_rects), Arg("flags", flags), Arg("colour", colour);
        callArgs += ", z " + std::to_string(z);
        Arg("stencil", stencil);
        if (in.Ended() || LeftOut(false, true))
            return;
        // Without rectangles the count goes through as it was read, next to a null list, and both
        // devices have to treat that pairing alike.
        for (int s = 0; s < sides; ++s)
            hr[s] = device[s]->Clear(count, with_rects ? rects.data() : nullptr, flags, colour, z, stencil);
        // Clear does not mark its targets as drawn, so a later lock still compares the pixels each
        // device filled in.
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_PRESENT:
    {
        const bool with_source = in.Flag();
        const RECT source = ReadRect(in);
        const bool with_destination = in.Flag();
        const RECT destination = ReadRect(in);
        const DWORD window = in.Choice(windows_table);
        Arg("with source", with_source), Arg("with destination", with_destination), Arg("window", window);
        if (in.Ended() || LeftOut(false, true))
            return;
        // 0 leaves the choice of window to the device and 1 names the window it was created on.
        // Any other value passes a handle that did not come from Window.
        const HWND target = window == 0 ? nullptr : window == 1 ? Window() : reinterpret_cast<HWND>(0x1234);
        for (int s = 0; s < sides; ++s)
        {
            hr[s] = device[s]->Present(with_source ? &source : nullptr,
                                       with_destination ? &destination : nullptr, target, nullptr);
            IDirect3DSurface9* back = nullptr;
            // The front buffer now shows what the back buffer held, so the back buffer's drawn
            // mark is carried over to the front. A Present that was refused leaves the earlier
            // state.
            if (SUCCEEDED(hr[s]) && SUCCEEDED(device[s]->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
            {
                frontDrawn[s] = drawn.contains(back);
                back->Release();
            }
        }
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_GET_FRONT_BUFFER_DATA:
    {
        const UINT swap_chain = in.Count();
        const pick_c pick = Pick(DEVICE_OBJECT_SURFACE);
        Arg("swap chain", swap_chain);
        if (in.Ended() || LeftOut(IsForeign(pick), true))
            return;
        for (int s = 0; s < sides; ++s)
        {
            IDirect3DSurface9* surface = Side<IDirect3DSurface9>(pick, s);
            hr[s] = device[s]->GetFrontBufferData(swap_chain, surface);
            if (SUCCEEDED(hr[s]))
            {
                // The copy replaces the surface's pixels, so its own earlier mark no longer
                // counts. It takes the front buffer's state, and a surface once drawn to becomes
                // comparable again when that state is unmarked.
                if (frontDrawn[s])
                    drawn.insert(surface);
                else
                    drawn.erase(surface);
            }
        }
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_STRETCH_RECT:
    {
        const pick_c source = Pick(DEVICE_OBJECT_SURFACE);
        const bool with_source = in.Flag();
        const RECT source_rect = ReadRect(in);
        const pick_c destination = Pick(DEVICE_OBJECT_SURFACE);
        const bool with_destination = in.Flag();
        const RECT destination_rect = ReadRect(in);
        const DWORD filter = in.Choice(values_table);
        Arg("with source rectangle", with_source), Arg("with destination rectangle", with_destination);
        Arg("filter", filter);
        // One foreign handle of the two is enough for the rules' "foreign" case to leave the call
        // out.
        if (in.Ended() || LeftOut(IsForeign(source) || IsForeign(destination), true))
            return;
        for (int s = 0; s < sides; ++s)
        {
            hr[s] = device[s]->StretchRect(
                Side<IDirect3DSurface9>(source, s), with_source ? &source_rect : nullptr,
                Side<IDirect3DSurface9>(destination, s), with_destination ? &destination_rect : nullptr,
                D3DTEXTUREFILTERTYPE(filter));
            // Each side marks its own destination, and only when it accepted the call. This comes
            // before the results are compared, so the marks are in place either way.
            if (SUCCEEDED(hr[s]))
                drawn.insert(Side<IDirect3DSurface9>(destination, s));
        }
        SameResult(hr);
        return;
    }
    case DEVICE_CALL_DRAW_PRIMITIVE:
    case DEVICE_CALL_DRAW_INDEXED_PRIMITIVE:
    {
        const bool indexed = _call == DEVICE_CALL_DRAW_INDEXED_PRIMITIVE;
        const D3DPRIMITIVETYPE type = D3DPRIMITIVETYPE(in.Choice(primitives_table));
        // Taken as signed because Direct3D allows a negative base vertex. The plain draw has no
        // base and reads nothing for it.
        const INT base = indexed ? INT(in.Word()) : 0;
        const UINT min_index = indexed ? in.Count() : 0;
        const UINT vertices = indexed ? in.Count() : 0;
        const UINT start = in.Count(), count = in.Count();
        Arg("type", type);
        if (indexed)
            Arg("base", std::uint32_t(base)), Arg("min index", min_index), Arg("vertices", vertices);
        Arg("start", start), Arg("count", count);
        if (in.Ended() || LeftOut(false, true))
            return;
        for (int s = 0; s < sides; ++s)
            hr[s] = indexed ? device[s]->DrawIndexedPrimitive(type, base, min_index, vertices, start, count)
                            : device[s]->DrawPrimitive(type, start, count);
        // A draw that was refused leaves the targets comparable, so they are marked only after a
        // success on both sides.
        if (SameResult(hr) && SUCCEEDED(hr[0]))
            MarkTargetsDrawn();
        return;
    }
    case DEVICE_CALL_DRAW_PRIMITIVE_UP:
    {
        const D3DPRIMITIVETYPE type = D3DPRIMITIVETYPE(in.Choice(primitives_table));
        const UINT count = in.Count(), stride = in.Count();
        const bool no_vertices = in.Flag();
        const std::uint8_t first = in.Byte();
        Arg("type", type), Arg("count", count), Arg("stride", stride), Arg("no vertices", no_vertices);
        // The caller hands over the vertices the call names, when it names no more than a draw
        // takes; a draw of more is refused before they are read.
        const std::uint64_t needed = count <= caps.MaxPrimitiveCount
                                         ? std::uint64_t(D3DPrimitiveVertexCount(type, count)) * stride
                                         : 64;
        if (in.Ended() || needed > largest_memory || LeftOut(false, true))
            return;
        // Ten triangles of a list are 30 vertices, which at a stride of 20 makes 600 bytes. A
        // stride of 0 would need none, but one byte is kept so that data() is a real address.
        std::vector<BYTE> memory(std::max<std::uint64_t>(needed, 1));
        Pattern(memory, first);
        for (int s = 0; s < sides; ++s)
            hr[s] = device[s]->DrawPrimitiveUP(type, count, no_vertices ? nullptr : memory.data(), stride);
        if (SameResult(hr) && SUCCEEDED(hr[0]))
            MarkTargetsDrawn();
        return;
    }
    case DEVICE_CALL_DRAW_INDEXED_PRIMITIVE_UP:
    {
        const D3DPRIMITIVETYPE type = D3DPRIMITIVETYPE(in.Choice(primitives_table));
        const UINT min_index = in.Count(), vertices = in.Count(), count = in.Count();
        const D3DFORMAT format = D3DFORMAT(in.Choice(formats_table));
        const bool no_indices = in.Flag(), no_vertices = in.Flag();
        const std::uint32_t first_index = in.Count(), index_step = in.Count();
        const UINT stride = in.Count();
        const std::uint8_t first = in.Byte();
        Arg("type", type), Arg("min index", min_index), Arg("vertices", vertices), Arg("count", count);
        Arg("format", format), Arg("no indices", no_indices), Arg("no vertices", no_vertices);
        Arg("first index", first_index), Arg("index step", index_step), Arg("stride", stride);
        // As in the call above, a draw over the limit is refused before its memory is read. One
        // index and 64 vertex bytes then stand in for sizes that could be enormous.
        const bool readable = count <= caps.MaxPrimitiveCount;
        const std::uint64_t index_count = readable ? D3DPrimitiveVertexCount(type, count) : 1;
        // Every format other than D3DFMT_INDEX32 gets two bytes per index, also those that are no
        // index format at all.
        const UINT index_size = format == D3DFMT_INDEX32 ? 4 : 2;
        // The vertices in use start at min_index, so the memory also covers the ones before it: a
        // min index of 2, 4 vertices and a stride of 16 make 6 * 16 = 96 bytes. The sum is taken
        // in 64 bits so that it does not wrap.
        const std::uint64_t vertex_bytes = readable ? (std::uint64_t(min_index) + vertices) * stride : 64;
        if (in.Ended() || index_count * index_size > largest_memory || vertex_bytes > largest_memory ||
            LeftOut(false, true))
            return;
        std::vector<BYTE> vertex_memory(std::max<std::uint64_t>(vertex_bytes, 1));
        Pattern(vertex_memory, first);
        std::vector<BYTE> index_memory(std::max<std::uint64_t>(index_count, 1) * index_size);
        for (std::uint64_t i = 0; i < index_count; ++i)
        {
            // Evenly spaced indices that wrap in 32 bits. The copy below takes the low bytes on a
            // little-endian machine, so 65540 becomes 4 as a 16-bit index.
            const std::uint32_t index = first_index + std::uint32_t(i) * index_step;
            std::memcpy(index_memory.data() + i * index_size, &index, index_size);
        }
        for (int s = 0; s < sides; ++s)
            hr[s] = device[s]->DrawIndexedPrimitiveUP(type, min_index, vertices, count,
                                                      no_indices ? nullptr : index_memory.data(), format,
                                                      no_vertices ? nullptr : vertex_memory.data(), stride);
        if (SameResult(hr) && SUCCEEDED(hr[0]))
            MarkTargetsDrawn();
        return;
    }
    case DEVICE_CALL_GET_DISPLAY_MODE:
    {
        const UINT swap_chain = in.Count();
        const bool no_output = in.Flag();
        Arg("swap chain", swap_chain), Arg("no output", no_output);
        if (in.Ended() || LeftOut(false, true))
            return;
        D3DDISPLAYMODE mode[sides] = {};
        for (int s = 0; s < sides; ++s)
            hr[s] = device[s]->GetDisplayMode(swap_chain, no_output ? nullptr : &mode[s]);
        // Compared after equal failures too: both modes are then still zero unless one side wrote
        // to its output.
        if (SameResult(hr))
            CompareValue("the mode", mode);
        return;
    }
    case DEVICE_CALL_GET_DIRECT3D:
    {
        const bool no_output = in.Flag();
        Arg("no output", no_output);
        if (in.Ended() || LeftOut(false, true))
            return;
        IDirect3D9* out[sides] = {};
        for (int s = 0; s < sides; ++s)
            hr[s] = device[s]->GetDirect3D(no_output ? nullptr : &out[s]);
        if (!SameResult(hr))
            return;
        // Direct3D objects are not among the input's objects. They are named and given back here,
        // since HandedOut could add an unrecognised one to the list.
        const std::string seen[sides] = {Identify(out[0], 0), Identify(out[1], 1)};
        for (int s = 0; s < sides; ++s)
            if (out[s])
                out[s]->Release();
        if (seen[0] != seen[1])
            Differ("the Direct3D object handed out", seen[0], seen[1]);
        return;
    }
    case DEVICE_CALL_CHECK_DEVICE_FORMAT:
    case DEVICE_CALL_CHECK_DEVICE_TYPE:
    case DEVICE_CALL_CHECK_DEPTH_STENCIL_MATCH:
    case DEVICE_CALL_CHECK_MULTISAMPLE:
    case DEVICE_CALL_D3D_GET_DEVICE_CAPS:
    {
        const UINT adapter = in.Count();
        const D3DDEVTYPE device_type = D3DDEVTYPE(in.Choice(device_types_table));
        const D3DFORMAT format = D3DFORMAT(in.Choice(formats_table));
        // The meaning of these three depends on the call. c is also the no-output flag of the
        // multisample check and of the caps query.
        DWORD a = 0, b = 0, c = 0;
        switch (_call)
        {
        case DEVICE_CALL_CHECK_DEVICE_FORMAT:
            a = in.Choice(usages_table), b = in.Choice(resource_types_table), c = in.Choice(formats_table);
            break;
        case DEVICE_CALL_CHECK_DEVICE_TYPE:
            a = in.Choice(formats_table), b = in.Choice(values_table);
            break;
        case DEVICE_CALL_CHECK_DEPTH_STENCIL_MATCH:
            a = in.Choice(formats_table), b = in.Choice(depth_formats_table);
            break;
        case DEVICE_CALL_CHECK_MULTISAMPLE:
            a = in.Choice(values_table), b = in.Choice(multisamples_table), c = in.Flag();
            break;
        default:
            c = in.Flag();
            break;
        }
        Arg("adapter", adapter), Arg("device type", device_type), Arg("format", format), Arg("a", a),
            Arg("b", b);
        Arg("c", c);
        // These calls go to the Direct3D object and not to the device, so they are still made
        // after the input released its device.
        if (in.Ended() || LeftOut(false, false))
            return;
        DWORD levels[sides] = {};
        D3DCAPS9 got[sides] = {};
        for (int s = 0; s < sides; ++s)
            switch (_call)
            {
            case DEVICE_CALL_CHECK_DEVICE_FORMAT:
                hr[s] = d3d[s]->CheckDeviceFormat(adapter, device_type, format, a, D3DRESOURCETYPE(b),
                                                  D3DFORMAT(c));
                break;
            case DEVICE_CALL_CHECK_DEVICE_TYPE:
                hr[s] = d3d[s]->CheckDeviceType(adapter, device_type, format, D3DFORMAT(a), BOOL(b));
                break;
            case DEVICE_CALL_CHECK_DEPTH_STENCIL_MATCH:
                hr[s] =
                    d3d[s]->CheckDepthStencilMatch(adapter, device_type, format, D3DFORMAT(a), D3DFORMAT(b));
                break;
            case DEVICE_CALL_CHECK_MULTISAMPLE:
                hr[s] = d3d[s]->CheckDeviceMultiSampleType(adapter, device_type, format, BOOL(a),
                                                           D3DMULTISAMPLE_TYPE(b), c ? nullptr : &levels[s]);
                break;
            default:
                hr[s] = d3d[s]->GetDeviceCaps(adapter, device_type, c ? nullptr : &got[s]);
                break;
            }
        if (!SameResult(hr))
            return;
        // Only the multisample check writes to levels and only the caps query to got. For the
        // other calls both pairs are still zero, so the same two comparisons serve all five.
        CompareValue("the quality levels", levels);
        if (!stopped)
            CompareValue("the caps", got);
        return;
    }
    case DEVICE_CALL_RELEASE_DEVICE:
    {
        if (LeftOut(false, true))
            return;
        ULONG left[sides];
        for (int s = 0; s < sides; ++s)
            left[s] = device[s]->Release();
        // From here on LeftOut turns device calls away and Finish does not release the devices
        // again. The input's objects stay listed and can still be called.
        deviceLive = false;
        CompareValue("the references left", left);
        return;
    }
    default:
        return;
    }
}
} // namespace

// Runs one input from beginning to end and returns 0; a difference does not come back here but
// aborts inside the session.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    // The initialiser of a static runs once, so the exit report is registered once per process and
    // not for each input, and only if the variable is set at the first one.
    static const bool counted = []
    {
        if (std::getenv("TOVRANE_DEVICE_PAIR_COUNT"))
            std::atexit(
                []
                {
                    std::uint64_t total = 0;
                    // The <= takes in the extra slot for the making of the devices. It has no call
                    // code, so its name is written out below.
                    for (int call = 0; call <= DEVICE_CALL_COUNT; ++call)
                    {
                        total += calls_made[call];
                        std::fprintf(stderr, "device_pair: %s %llu\n",
                                     call < DEVICE_CALL_COUNT ? DeviceCallName(device_call_e(call))
                                                              : "CreateDevice",
                                     (unsigned long long)calls_made[call]);
                    }
                    std::fprintf(stderr, "device_pair: %llu calls made\n", (unsigned long long)total);
                });
        return true;
    }();
    (void)counted;
    device_call_reader_c reader(_data, _size);
    // Declared after the reader it refers to, and so destroyed before it. Its destructor releases
    // the input's objects and makes the last comparison.
    pair_session_c session(reader);
    session.Run();
    return 0;
}
