/*
 * Carries out the part of a Direct3D 9 device that does not depend on what draws the pixels: it
 * checks calls, records the state and bindings they set, and passes the work on to virtual methods
 * such as Show, ClearTargets and DrawStreams. A call goes to Announce first, even one that will be
 * refused, and where the call can return an error a failure there ends it before anything changes.
 * Bindings are held by Keep and LetGo, a count apart from the callers' AddRef and Release.
 * StartBackBuffer supplies the first render target, on which the viewport, the scissor rectangle
 * and the size checks rest.
 */
#include "platform/d3d9/d3d9_device.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/d3d9/d3d9_pixels.h"
#include "platform/win/win_window.h"

namespace
{
// Turns an address into a number for Announce's argument list. Widening to 64 bits lets pointers
// and integers share one list whatever the pointer size; nothing is read through the address.
std::uint64_t Ptr(const void* _pointer)
{
    return reinterpret_cast<std::uintptr_t>(_pointer);
}

// Hands out a binding (null when nothing is bound) with a reference added.
template <class T> HRESULT HandOutBinding(T* _bound, T** _out)
{
    // Only a missing out pointer is an error. An empty binding succeeds and hands out null, so a
    // caller has to test the pointer as well as the result.
    if (!_out)
        return D3DERR_INVALIDCALL;
    // The reference added here belongs to the caller, who must Release it, as COM has it for every
    // pointer handed out.
    if (_bound)
        _bound->AddRef();
    *_out = _bound;
    return D3D_OK;
}

// What the device made, as it counts its own references; every object the device holds is one.
d3d9_child_c* Child(IUnknown* _object)
{
    // The cast goes sideways from the COM interface to the device's own base class, so it has to
    // be dynamic. It gives null for a null pointer and for an object of some other making, which
    // Owns relies on.
    return dynamic_cast<d3d9_child_c*>(_object);
}

// Puts _object in _slot with a reference of the device's own (which holds no reference to the
// device), the old one's let go.
template <class T> void Bind(T*& _slot, T* _object)
{
    // The new object is kept before the old one is let go: binding the object already in the slot
    // could otherwise take its last reference away in between. The cast's result is used
    // unchecked, so callers pass only null or an object known to be this device's.
    if (_object)
        Child(_object)->Keep();
    if (_slot)
        Child(_slot)->LetGo();
    _slot = _object;
}

// Empties a slot through Bind. The null is cast to T* because a bare nullptr would not let the
// compiler deduce T.
template <class T> void Drop(T*& _slot)
{
    Bind(_slot, static_cast<T*>(nullptr));
}

// Whether a program's GLSL is whole enough to be handed to a compiler: printable text beginning
// with the version line of the language the devices speak, one entry point, brackets that close
// in order and comments that end. A device with no compiler refuses what this refuses; what only
// a compiler finds wrong is the OpenGL device's own refusal.
bool ProgramWellFormed(const char* _source)
{
    const std::string_view source(_source);
    // A second view, trimmed only to find the version line; the scan below still runs over the
    // whole source.
    std::string_view text = source;
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    // Matched as a prefix, so "#version 330 core" passes too. Only white space may come before it:
    // a comment ahead of the version line has the program refused.
    if (!text.starts_with("#version 330"))
        return false;
    // A stack of the brackets still open, the innermost last.
    std::string open;
    size_t mains = 0;
    for (size_t i = 0; i < source.size(); ++i)
    {
        const char c = source[i];
        // A byte above 126 is refused whether char is signed or not: it is either negative, and so
        // below the space, or greater than '~'.
        if ((c < ' ' || c > '~') && c != '\t' && c != '\r' && c != '\n')
            return false;
        // Comments are skipped before anything is counted, so a bracket or a "void main()" inside
        // one has no effect.
        if (source.compare(i, 2, "//") == 0)
        {
            i = source.find('\n', i);
            // A line comment may run to the end of the text. Without this break the loop's
            // increment would wrap npos round to 0 and the scan would start over without end.
            if (i == std::string_view::npos)
                break;
            continue;
        }
        if (source.compare(i, 2, "/*") == 0)
        {
            const size_t end = source.find("*/", i + 2);
            if (end == std::string_view::npos)
                return false;
            // Stands on the closing slash; the loop's increment then steps past it.
            i = end + 1;
            continue;
        }
        // Only this exact spelling counts: "void main(void)" does not. The scan moves on by one
        // character, so the brackets of the match still pass through the stack below.
        if (source.compare(i, 11, "void main()") == 0)
            ++mains;
        if (c == '(' || c == '[' || c == '{')
            open.push_back(c);
        else if (c == ')' || c == ']' || c == '}')
        {
            // A closing bracket must match the one opened last: "([)]" fails at the ")", where the
            // innermost open one is "[".
            const char expected = c == ')' ? '(' : c == ']' ? '[' : '{';
            if (open.empty() || open.back() != expected)
                return false;
            open.pop_back();
        }
    }
    // Anything left on the stack was never closed, and a second entry point is refused as a
    // missing one is.
    return open.empty() && mains == 1;
}
} // namespace

// Checks what a device is to be made with, asking the claims about formats. Sizes have only an
// upper limit here, so a width or height of 0 passes.
HRESULT D3DCheckPresentParameters(const D3DPRESENT_PARAMETERS& _parameters, D3DFORMAT _display_format,
                                  const d3d9_claims_c& _claims)
{
    // An unknown format means the display's own, but only in a window; in full screen it goes on
    // to the claims as unknown.
    const D3DFORMAT format = _parameters.BackBufferFormat == D3DFMT_UNKNOWN && _parameters.Windowed
                                 ? _display_format
                                 : _parameters.BackBufferFormat;
    // The tests stop at the first that fails, and the depth format is looked at only when the
    // device is to make a depth buffer itself.
    if (FAILED(_claims.deviceType(format, _parameters.Windowed)) || _parameters.BackBufferCount > 3 ||
        _parameters.BackBufferWidth > d3d9_device_base_c::largestSurface ||
        _parameters.BackBufferHeight > d3d9_device_base_c::largestSurface ||
        FAILED(_claims.multiSample(format, _parameters.Windowed, _parameters.MultiSampleType)) ||
        (_parameters.EnableAutoDepthStencil &&
         FAILED(_claims.depthMatch(format, _parameters.AutoDepthStencilFormat))))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// With no automatic depth buffer depthFormat stays unknown, and Clear then refuses depth and
// stencil clears. A mixed-mode device starts in hardware processing, since only the software flag
// sets softwareProcessing. The ramp spreads 256 levels over 16 bits: 128 becomes 32896 and 255
// becomes 65535.
d3d9_device_base_c::d3d9_device_base_c(DWORD _behaviour, const D3DPRESENT_PARAMETERS& _parameters)
    : behaviour(_behaviour),
      depthFormat(_parameters.EnableAutoDepthStencil ? _parameters.AutoDepthStencilFormat : D3DFMT_UNKNOWN),
      softwareProcessing((_behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE),
      state(_parameters.EnableAutoDepthStencil != FALSE)
{
    // A new device shows every level as it is.
    for (int i = 0; i < 256; ++i)
        gammaRamp.red[i] = gammaRamp.green[i] = gammaRamp.blue[i] = WORD(i * 257);
}

d3d9_device_base_c::~d3d9_device_base_c()
{
    // The back buffer may be held twice, as render target 0 and as backBuffer. The bindings go
    // first, then the device's own hold on it.
    ReleaseBindings();
    if (backBuffer)
        Child(backBuffer)->LetGo();
}

// The default takes every call. An override sees the name, the integers, the floats and up to two
// blocks of memory, and can refuse the call by returning a failure or give a success code that
// most calls pass back to their caller.
HRESULT d3d9_device_base_c::Announce(const char*, std::span<const std::uint64_t>, d3d9_floats_c, d3d9_bytes_c,
                                     d3d9_bytes_c)
{
    return D3D_OK;
}

// Lets a derived device turn down a texture it cannot use. SetTexture asks it last, so it is given
// only textures this device made.
bool d3d9_device_base_c::CanBind(IDirect3DBaseTexture9*)
{
    return true;
}

// The same for render targets. SetRenderTarget does not ask it about the back buffer.
bool d3d9_device_base_c::CanBind(IDirect3DSurface9*)
{
    return true;
}

// These hooks do nothing by default and run after the new value is recorded, so an override reads
// it from the device's state. Setting render target 0 also resets the viewport and scissor
// rectangle but calls RenderTargetBound alone: an override that mirrors those two must pick them
// up there. Sampler states, streams, indices, declarations and shaders have no hook here.
void d3d9_device_base_c::TextureBound(DWORD) {}
void d3d9_device_base_c::RenderTargetBound(DWORD) {}
void d3d9_device_base_c::RenderStateChanged(D3DRENDERSTATETYPE) {}
void d3d9_device_base_c::ViewportChanged() {}
void d3d9_device_base_c::ScissorChanged() {}
void d3d9_device_base_c::GammaRampChanged() {}
void d3d9_device_base_c::TransformChanged(D3DTRANSFORMSTATETYPE) {}
void d3d9_device_base_c::MaterialChanged() {}
void d3d9_device_base_c::LightChanged(DWORD) {}
void d3d9_device_base_c::StageStateChanged(DWORD, D3DTEXTURESTAGESTATETYPE) {}
void d3d9_device_base_c::ConstantsChanged() {}

void d3d9_device_base_c::StartBackBuffer(IDirect3DSurface9* _surface)
{
    // The back buffer is the device's own: the caller's references to it alone hold the device.
    backBuffer = _surface;
    // Keep comes before Release: the reference that came with the surface may be its only one, and
    // giving it up first could destroy the surface.
    Child(_surface)->Keep();
    _surface->Release();
    // A second hold, as render target 0. It has to be in place before TargetSize, which reads the
    // size from that slot.
    Bind(renderTargets[0], _surface);
    UINT width = 0, height = 0;
    TargetSize(width, height);
    viewport = {0, 0, width, height, 0.0f, 1.0f};
    scissor = {0, 0, LONG(width), LONG(height)};
}

// Each slot is null afterwards, so a second call does no harm. The back buffer's own hold, the
// stream offsets and strides, and the vertex layout stay as they are.
void d3d9_device_base_c::ReleaseBindings()
{
    for (IDirect3DBaseTexture9*& texture : textures)
        Drop(texture);
    for (IDirect3DSurface9*& target : renderTargets)
        Drop(target);
    for (stream_c& stream : streams)
        Drop(stream.buffer);
    Drop(indices);
    Drop(declaration);
    Drop(vertexShader);
    Drop(pixelShader);
}

// Answers from the fixed profile, as a hardware device on the profile's display format.
// ResourceAllowed and StretchRect go by this answer, so an override changes what can be created
// and copied.
HRESULT d3d9_device_base_c::FormatSupport(DWORD _usage, D3DRESOURCETYPE _resource, D3DFORMAT _format)
{
    return d3d9_profile::CheckDeviceFormat(D3DDEVTYPE_HAL, d3d9_profile::displayFormat, _usage, _resource,
                                           _format);
}

// The part of render target 0 a clear may touch, right and bottom exclusive. A viewport of 640 x
// 480 at the origin and an enabled scissor rectangle (100, 50, 800, 300) give (100, 50, 640, 300).
RECT d3d9_device_base_c::ClearArea() const
{
    RECT area = {LONG(viewport.X), LONG(viewport.Y), LONG(viewport.X + viewport.Width),
                 LONG(viewport.Y + viewport.Height)};
    if (state.RenderState(D3DRS_SCISSORTESTENABLE))
    {
        area.left = std::max(area.left, scissor.left), area.top = std::max(area.top, scissor.top);
        area.right = std::min(area.right, scissor.right), area.bottom = std::min(area.bottom, scissor.bottom);
    }
    // Where the two do not overlap the result is turned over, with left beyond right or top beyond
    // bottom, and a caller must take that as empty.
    return area;
}

// The size of render target 0, or 0 x 0 while there is none; SetViewport then accepts only an
// empty viewport at the origin.
void d3d9_device_base_c::TargetSize(UINT& _width, UINT& _height) const
{
    D3DSURFACE_DESC desc = {};
    if (renderTargets[0])
        renderTargets[0]->GetDesc(&desc);
    _width = desc.Width;
    _height = desc.Height;
}

// The common path of SetIndices and the two shader setters: announce, check the maker, bind. Null
// passes the ownership test and empties the slot. No hook runs, so a derived device finds the new
// binding when it draws.
template <class T> HRESULT d3d9_device_base_c::Hold(const char* _call, T*& _slot, T* _object)
{
    const HRESULT hr = Announce(_call, {Ptr(_object)});
    if (FAILED(hr))
        return hr;
    if (_object && !Owns(_object))
        return D3DERR_INVALIDCALL;
    // Reached only with null or an object of this device, as Bind needs.
    Bind(_slot, _object);
    return hr;
}

// The getters' counterpart to Hold. The caller receives a reference of its own, or null with a
// success code when nothing is bound.
template <class T> HRESULT d3d9_device_base_c::HandOut(const char* _call, T* _bound, T** _out)
{
    const HRESULT hr = Announce(_call, {});
    return FAILED(hr) ? hr : HandOutBinding(_bound, _out);
}

// Serves both shader kinds; _store picks the register file and _registers is its size. Subtracting
// instead of adding keeps a huge count from wrapping: with 256 registers, start 250 and count 10
// compare 10 with 6 and do not fit.
HRESULT d3d9_device_base_c::StoreConstants(const char* _call, store_t _store, UINT _registers, UINT _start,
                                           const float* _data, UINT _count)
{
    // A range beyond the register file is refused, and the caller's floats for it need not be
    // there: none of them is read.
    const bool fits = _start <= _registers && _count <= _registers - _start;
    // A register is four floats, hence the factor. A range that does not fit is still announced,
    // with its numbers but no data.
    const HRESULT hr = Announce(_call, {_start, _count}, {_data, _data && fits ? size_t(_count) * 4 : 0});
    if (FAILED(hr))
        return hr;
    // The record gives the verdict on the range and the pointer; the fits test above governs only
    // what is announced.
    const HRESULT stored = (state.*_store)(_start, _data, _count);
    if (SUCCEEDED(stored))
        ConstantsChanged();
    return stored;
}

// Reads back through the record, which does the checking; _load picks the vertex or the pixel
// registers.
HRESULT d3d9_device_base_c::LoadConstants(const char* _call, load_t _load, UINT _start, float* _data,
                                          UINT _count)
{
    const HRESULT hr = Announce(_call, {_start, _count});
    return FAILED(hr) ? hr : (state.*_load)(_start, _data, _count);
}

// ---- The device itself and its frames ----

HRESULT d3d9_device_base_c::TestCooperativeLevel()
{
    // The answer is Announce's own, so an override of Announce decides what state the device
    // reports.
    return Announce("TestCooperativeLevel", {});
}

HRESULT d3d9_device_base_c::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                          IDirect3DSurface9** ppBackBuffer)
{
    const HRESULT hr = Announce("GetBackBuffer", {iSwapChain, iBackBuffer, std::uint64_t(Type)});
    if (FAILED(hr))
        return hr;
    // There is one swap chain with one buffer to hand out, so both indices must be 0. The type is
    // announced but plays no part.
    if (iSwapChain != 0 || iBackBuffer != 0 || !backBuffer)
        return D3DERR_INVALIDCALL;
    return FAILED(HandOutBinding(backBuffer, ppBackBuffer)) ? D3DERR_INVALIDCALL : hr;
}

void d3d9_device_base_c::GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp)
{
    // The call has no result to carry a refusal, so the ramp is copied whatever Announce answers.
    Announce("GetGammaRamp", {iSwapChain});
    if (pRamp)
        *pRamp = gammaRamp;
}

void d3d9_device_base_c::SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp)
{
    // The whole ramp goes with the integers: the two arguments and three times 256 entries make
    // 770. A null ramp leaves just the two.
    std::vector<std::uint64_t> args = {iSwapChain, Flags};
    if (pRamp)
    {
        args.insert(args.end(), std::begin(pRamp->red), std::end(pRamp->red));
        args.insert(args.end(), std::begin(pRamp->green), std::end(pRamp->green));
        args.insert(args.end(), std::begin(pRamp->blue), std::end(pRamp->blue));
    }
    // The call returns nothing, so a refusal is only that nothing changes. The device has one
    // swap chain.
    if (FAILED(Announce("SetGammaRamp", args, {nullptr, 0}, {}, {})) || iSwapChain != 0 || !pRamp)
        return;
    gammaRamp = *pRamp;
    GammaRampChanged();
}

HRESULT d3d9_device_base_c::GetDirect3D(IDirect3D9** ppD3D9)
{
    const HRESULT hr = Announce("GetDirect3D", {});
    if (FAILED(hr))
        return hr;
    return FAILED(D3DHandOut(Direct3D(), ppD3D9)) ? D3DERR_INVALIDCALL : hr;
}

HRESULT d3d9_device_base_c::GetDeviceCaps(D3DCAPS9* pCaps)
{
    // Named apart from the Direct3D object's call of the same name.
    const HRESULT hr = Announce("IDirect3DDevice9::GetDeviceCaps", {});
    if (FAILED(hr))
        return hr;
    if (!pCaps)
        return D3DERR_INVALIDCALL;
    // The derived device fills these in. The create calls, the stream setter and the draws check
    // against the same caps, so they are the limits the device holds callers to.
    Caps(*pCaps);
    return hr;
}

HRESULT d3d9_device_base_c::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode)
{
    const HRESULT hr = Announce("GetDisplayMode", {iSwapChain});
    if (FAILED(hr))
        return hr;
    if (iSwapChain != 0 || !pMode)
        return D3DERR_INVALIDCALL;
    // Filled in a local first, so that the caller's structure is untouched if the derived device
    // fails.
    D3DDISPLAYMODE mode = {};
    const HRESULT got = DisplayMode(mode);
    if (FAILED(got))
        return got;
    *pMode = mode;
    return hr;
}

HRESULT d3d9_device_base_c::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                                    const RGNDATA* pDirtyRegion)
{
    const HRESULT hr =
        Announce("Present", {Ptr(pSourceRect), Ptr(pDestRect), Ptr(hDestWindowOverride), Ptr(pDirtyRegion)});
    if (FAILED(hr))
        return hr;
    // A frame still being drawn is not shown; nor is an empty rectangle or a window that is not.
    const auto empty = [](const RECT* _rect)
    { return _rect && (_rect->right <= _rect->left || _rect->bottom <= _rect->top); };
    // Null rectangles and a null window pass and go on to Show as they are. A frame has to be
    // closed by EndScene before it can be presented.
    if (inScene || empty(pSourceRect) || empty(pDestRect) ||
        (hDestWindowOverride && !IsWindow(hDestWindowOverride)))
        return D3DERR_INVALIDCALL;
    const HRESULT shown = Show(pSourceRect, pDestRect, hDestWindowOverride);
    // Announce's own success code is returned when the work succeeds, so a code other than D3D_OK
    // reaches the caller. Other calls that end this way do the same.
    return FAILED(shown) ? shown : hr;
}

HRESULT d3d9_device_base_c::GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface)
{
    const HRESULT hr = Announce("GetFrontBufferData", {iSwapChain, Ptr(pDestSurface)});
    if (FAILED(hr))
        return hr;
    if (iSwapChain != 0 || !pDestSurface || pDestSurface == backBuffer || !Owns(pDestSurface))
        return D3DERR_INVALIDCALL;
    // The copy goes into system memory the caller can lock: not a surface drawn into, nor one
    // whose pixels the device keeps for itself.
    D3DSURFACE_DESC desc = {}, back = {};
    pDestSurface->GetDesc(&desc);
    backBuffer->GetDesc(&back);
    // The size must equal the back buffer's exactly, as no scaling is offered here, and a
    // destination of another format is refused even if its pixels are as large.
    if (desc.Format != D3DFMT_A8R8G8B8 || desc.Width != back.Width || desc.Height != back.Height ||
        (desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        (desc.Pool != D3DPOOL_SYSTEMMEM && desc.Pool != D3DPOOL_SCRATCH))
        return D3DERR_INVALIDCALL;
    const HRESULT copied = CopyFrontBuffer(pDestSurface);
    return FAILED(copied) ? copied : hr;
}

HRESULT d3d9_device_base_c::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                                  DWORD Stencil)
{
    // Z goes with the floats so that its exact value is announced. It is checked only when the
    // depth buffer is to be cleared: a clear of colour alone accepts any Z.
    const HRESULT hr = Announce("Clear", {Count, Ptr(pRects), Flags, Color, Stencil}, {&Z, 1});
    if (FAILED(hr))
        return hr;
    // The rectangles and their count go together: a count of 0 with rectangles could mean them or
    // the whole viewport. The depth and stencil buffers cleared must be there.
    // A depth cleared to lies within the depth range (a NaN does not).
    if ((Count != 0) != (pRects != nullptr) ||
        ((Flags & D3DCLEAR_ZBUFFER) && (depthFormat == D3DFMT_UNKNOWN || !(Z >= 0.0f && Z <= 1.0f))) ||
        ((Flags & D3DCLEAR_STENCIL) && !D3DFormatHasStencil(depthFormat)))
        return D3DERR_INVALIDCALL;
    const HRESULT cleared = ClearTargets(Count, pRects, Flags, Color, Z, Stencil);
    return FAILED(cleared) ? cleared : hr;
}

HRESULT d3d9_device_base_c::StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                        IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                                        D3DTEXTUREFILTERTYPE Filter)
{
    const HRESULT hr = Announce(
        "StretchRect", {Ptr(pSourceSurface), Ptr(pSourceRect), Ptr(pDestSurface), Ptr(pDestRect), Filter});
    if (FAILED(hr))
        return hr;
    // Source and destination must differ, so a copy never overlaps itself. Ownership is settled
    // before the descriptions are read.
    if (!pSourceSurface || !pDestSurface || pSourceSurface == pDestSurface || !Owns(pSourceSurface) ||
        !Owns(pDestSurface))
        return D3DERR_INVALIDCALL;
    // Both are surfaces the device draws into, of colour formats it draws in, so that the copy is
    // one between render targets; each rectangle lies within its surface and is not empty, and the
    // filter is one the device has.
    D3DSURFACE_DESC source = {}, destination = {};
    pSourceSurface->GetDesc(&source);
    pDestSurface->GetDesc(&destination);
    const auto target = [this](const D3DSURFACE_DESC& _desc)
    {
        return (_desc.Usage & D3DUSAGE_RENDERTARGET) && _desc.Pool == D3DPOOL_DEFAULT &&
               SUCCEEDED(FormatSupport(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, _desc.Format));
    };
    // A null rectangle stands for the whole surface. Right and bottom are exclusive and may equal
    // the size: on 640 x 480, (0, 0, 640, 480) passes and (0, 0, 641, 480) does not. A mirrored or
    // empty rectangle fails.
    const auto within = [](const RECT* _rect, const D3DSURFACE_DESC& _desc)
    {
        return !_rect || (_rect->left >= 0 && _rect->top >= 0 && _rect->left < _rect->right &&
                          _rect->top < _rect->bottom && _rect->right <= LONG(_desc.Width) &&
                          _rect->bottom <= LONG(_desc.Height));
    };
    if (!target(source) || !target(destination) || !within(pSourceRect, source) ||
        !within(pDestRect, destination) ||
        (Filter != D3DTEXF_NONE && Filter != D3DTEXF_POINT && Filter != D3DTEXF_LINEAR))
        return D3DERR_INVALIDCALL;
    const HRESULT stretched = Stretch(pSourceSurface, pSourceRect, pDestSurface, pDestRect, Filter);
    return FAILED(stretched) ? stretched : hr;
}

// ---- Palettes ----

HRESULT d3d9_device_base_c::SetPaletteEntries(UINT PaletteNumber, const PALETTEENTRY* pEntries)
{
    // Each entry is packed into one number with red lowest: red 0x12, green 0x34, blue 0x56 and
    // flags 0xFF give 0xFF563412. With the palette number that makes 257 arguments.
    std::vector<std::uint64_t> args = {PaletteNumber};
    if (pEntries)
        for (int i = 0; i < 256; ++i)
            args.push_back(std::uint64_t(pEntries[i].peRed) | std::uint64_t(pEntries[i].peGreen) << 8 |
                           std::uint64_t(pEntries[i].peBlue) << 16 |
                           std::uint64_t(pEntries[i].peFlags) << 24);
    const HRESULT hr = Announce("SetPaletteEntries", args, {nullptr, 0}, {}, {});
    if (FAILED(hr))
        return hr;
    // The pointer must reach 256 entries, the size of a whole palette; there is no setting part of
    // one.
    if (!pEntries)
        return D3DERR_INVALIDCALL;
    // Kept whether or not a texture format of the device reads them.
    std::copy(pEntries, pEntries + 256, palettes[PaletteNumber].begin());
    return hr;
}

HRESULT d3d9_device_base_c::SetCurrentTexturePalette(UINT PaletteNumber)
{
    const HRESULT hr = Announce("SetCurrentTexturePalette", {PaletteNumber});
    if (FAILED(hr))
        return hr;
    // A palette comes into being when SetPaletteEntries first fills it, so it has to be filled
    // before it can be made current.
    if (!palettes.contains(PaletteNumber))
        return D3DERR_INVALIDCALL;
    currentPalette = PaletteNumber;
    return hr;
}

HRESULT d3d9_device_base_c::BeginScene()
{
    const HRESULT hr = Announce("BeginScene", {});
    if (FAILED(hr))
        return hr;
    // Scenes do not nest: a second BeginScene without an EndScene is refused and the first stays
    // open. Present refuses while this flag is set.
    if (inScene)
        return D3DERR_INVALIDCALL;
    inScene = true;
    return hr;
}

HRESULT d3d9_device_base_c::EndScene()
{
    const HRESULT hr = Announce("EndScene", {});
    if (FAILED(hr))
        return hr;
    // An EndScene without an open scene is an error, not a call to pass over.
    if (!inScene)
        return D3DERR_INVALIDCALL;
    inScene = false;
    return hr;
}

HRESULT d3d9_device_base_c::SetSoftwareVertexProcessing(BOOL bSoftware)
{
    const HRESULT hr = Announce("SetSoftwareVertexProcessing", {std::uint64_t(bSoftware)});
    if (FAILED(hr))
        return hr;
    // Only a mixed-mode device switches; the others keep the mode they were made with.
    if (!(behaviour & D3DCREATE_MIXED_VERTEXPROCESSING))
        return (bSoftware != FALSE) == (softwareProcessing != FALSE) ? hr : D3DERR_INVALIDCALL;
    // Any non-zero value counts as on and is stored as TRUE. For a device that is not of mixed
    // mode, asking for the mode it already has succeeds too.
    softwareProcessing = bSoftware ? TRUE : FALSE;
    return hr;
}

BOOL d3d9_device_base_c::GetSoftwareVertexProcessing()
{
    // The result is a flag and not an error code, so a refusal by Announce cannot be passed on and
    // is dropped.
    Announce("GetSoftwareVertexProcessing", {});
    return softwareProcessing;
}

// ---- Render targets, viewport and scissor rectangle ----

HRESULT d3d9_device_base_c::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget)
{
    const HRESULT hr = Announce("SetRenderTarget", {RenderTargetIndex, Ptr(pRenderTarget)});
    if (FAILED(hr))
        return hr;
    // Target 0 can be replaced but not emptied, while the other slots accept null. The index is
    // tested first, before it is used on the array.
    if (RenderTargetIndex >= targetCount || (RenderTargetIndex == 0 && !pRenderTarget) ||
        (pRenderTarget && !Owns(pRenderTarget)))
        return D3DERR_INVALIDCALL;
    // The back buffer was accepted when the device started, so it skips the test of its usage and
    // CanBind.
    if (pRenderTarget && pRenderTarget != backBuffer)
    {
        // Only surfaces made to be drawn into can be.
        D3DSURFACE_DESC desc = {};
        if (FAILED(pRenderTarget->GetDesc(&desc)) || !(desc.Usage & D3DUSAGE_RENDERTARGET) ||
            !CanBind(pRenderTarget))
            return D3DERR_INVALIDCALL;
    }
    Bind(renderTargets[RenderTargetIndex], pRenderTarget);
    if (RenderTargetIndex == 0)
    {
        // A new first target gets a viewport and scissor rectangle of its whole size.
        UINT width = 0, height = 0;
        // Read after the new surface is bound, since the size comes from slot 0. The reset happens
        // even when the same surface is set again, so a caller wanting its own viewport sets it
        // after the target.
        TargetSize(width, height);
        viewport = {0, 0, width, height, 0.0f, 1.0f};
        scissor = {0, 0, LONG(width), LONG(height)};
    }
    RenderTargetBound(RenderTargetIndex);
    return hr;
}

HRESULT d3d9_device_base_c::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget)
{
    const HRESULT hr = Announce("GetRenderTarget", {RenderTargetIndex});
    if (FAILED(hr))
        return hr;
    if (RenderTargetIndex >= targetCount || !ppRenderTarget)
        return D3DERR_INVALIDCALL;
    // An empty slot is an error of its own here, unlike the other getters, and the caller's
    // pointer is left as it was.
    if (!renderTargets[RenderTargetIndex])
        return D3DERR_NOTFOUND;
    // Its result can be passed over: the out pointer was tested above, and a missing one is its
    // only failure.
    HandOutBinding(renderTargets[RenderTargetIndex], ppRenderTarget);
    return hr;
}

HRESULT d3d9_device_base_c::SetViewport(const D3DVIEWPORT9* pViewport)
{
    // Tested before the announcement, unlike most null arguments, because the announcement reads
    // the structure's fields.
    if (!pViewport)
    {
        Announce("SetViewport", {});
        return D3DERR_INVALIDCALL;
    }
    // The two floats are MinZ and MaxZ, which lie next to each other in the structure.
    const HRESULT hr =
        Announce("SetViewport", {pViewport->X, pViewport->Y, pViewport->Width, pViewport->Height},
                 {&pViewport->MinZ, 2});
    if (FAILED(hr))
        return hr;
    // The viewport lies within render target 0 (summed wide, so a huge corner cannot wrap round
    // into it) and its depth range within 0 to 1.
    UINT width = 0, height = 0;
    TargetSize(width, height);
    // The depth test is written as the negation of what is allowed, so that a NaN fails. With X
    // 4294967295 and width 2 a 32-bit sum would be 1 and pass; the 64-bit sum is 4294967297 and
    // does not.
    if (!(pViewport->MinZ >= 0.0f && pViewport->MaxZ <= 1.0f && pViewport->MinZ <= pViewport->MaxZ) ||
        std::uint64_t(pViewport->X) + pViewport->Width > width ||
        std::uint64_t(pViewport->Y) + pViewport->Height > height)
        return D3DERR_INVALIDCALL;
    viewport = *pViewport;
    ViewportChanged();
    return hr;
}

HRESULT d3d9_device_base_c::GetViewport(D3DVIEWPORT9* pViewport)
{
    const HRESULT hr = Announce("GetViewport", {});
    if (FAILED(hr))
        return hr;
    if (!pViewport)
        return D3DERR_INVALIDCALL;
    *pViewport = viewport;
    return hr;
}

HRESULT d3d9_device_base_c::SetScissorRect(const RECT* pRect)
{
    if (!pRect)
    {
        Announce("SetScissorRect", {});
        return D3DERR_INVALIDCALL;
    }
    // Coordinates are signed, and a negative one is announced sign-extended to 64 bits.
    const HRESULT hr =
        Announce("SetScissorRect", {std::uint64_t(pRect->left), std::uint64_t(pRect->top),
                                    std::uint64_t(pRect->right), std::uint64_t(pRect->bottom)});
    if (FAILED(hr))
        return hr;
    // An empty rectangle passes nothing; one turned over is no rectangle.
    if (pRect->right < pRect->left || pRect->bottom < pRect->top)
        return D3DERR_INVALIDCALL;
    // The rectangle is not tested against the render target; ClearArea cuts it to the viewport
    // when it is used.
    scissor = *pRect;
    ScissorChanged();
    return hr;
}

// ---- The state record ----

HRESULT d3d9_device_base_c::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value)
{
    const HRESULT hr = Announce("SetRenderState", {std::uint64_t(State), Value});
    if (FAILED(hr))
        return hr;
    // Keeps an unknown state number away from the record, which is read for the comparison below
    // before anything is stored.
    if (State >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    // A device acts only on a change.
    if (state.RenderState(State) != Value)
    {
        // Recorded before the hook runs, so an override reads the new value. A repeated value
        // causes no hook call.
        state.SetRenderState(State, Value);
        RenderStateChanged(State);
    }
    return D3D_OK;
}

HRESULT d3d9_device_base_c::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue)
{
    const HRESULT hr = Announce("GetRenderState", {std::uint64_t(State)});
    // The record judges the state number and the pointer, and its verdict is returned as it is;
    // the other state getters work in the same way.
    return FAILED(hr) ? hr : state.GetRenderState(State, pValue);
}

HRESULT d3d9_device_base_c::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    // A matrix is announced as its 16 floats, and a null one as none, so that nothing is read
    // through it.
    const HRESULT hr = Announce("SetTransform", {std::uint64_t(State)},
                                {pMatrix, pMatrix ? sizeof(D3DMATRIX) / sizeof(float) : 0});
    if (FAILED(hr))
        return hr;
    const HRESULT stored = state.SetTransform(State, pMatrix);
    // Unlike SetRenderState, this hook and those of the material, lights, stage states and
    // constants run after every successful set, even with an unchanged value. An override that
    // does costly work should compare for itself.
    if (SUCCEEDED(stored))
        TransformChanged(State);
    return stored;
}

HRESULT d3d9_device_base_c::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix)
{
    const HRESULT hr = Announce("GetTransform", {std::uint64_t(State)});
    return FAILED(hr) ? hr : state.GetTransform(State, pMatrix);
}

HRESULT d3d9_device_base_c::SetMaterial(const D3DMATERIAL9* pMaterial)
{
    // The structure is floats throughout, four colours and the power, which makes 17.
    const HRESULT hr =
        Announce("SetMaterial", {}, {pMaterial, pMaterial ? sizeof(D3DMATERIAL9) / sizeof(float) : 0});
    if (FAILED(hr))
        return hr;
    const HRESULT stored = state.SetMaterial(pMaterial);
    if (SUCCEEDED(stored))
        MaterialChanged();
    return stored;
}

HRESULT d3d9_device_base_c::GetMaterial(D3DMATERIAL9* pMaterial)
{
    const HRESULT hr = Announce("GetMaterial", {});
    return FAILED(hr) ? hr : state.GetMaterial(pMaterial);
}

// The type is the first field and an integer, so the floats start at the next one, Diffuse: 104
// bytes are 26 fields, less the type 25. A null light is announced by its index alone, because its
// type cannot be read.
HRESULT d3d9_device_base_c::SetLight(DWORD Index, const D3DLIGHT9* pLight)
{
    // The type goes with the integers, the rest of the light with the floats.
    const HRESULT hr = pLight ? Announce("SetLight", {Index, std::uint64_t(pLight->Type)},
                                         {&pLight->Diffuse, sizeof(D3DLIGHT9) / sizeof(float) - 1})
                              : Announce("SetLight", {Index});
    if (FAILED(hr))
        return hr;
    const HRESULT stored = state.SetLight(Index, pLight);
    if (SUCCEEDED(stored))
        LightChanged(Index);
    return stored;
}

HRESULT d3d9_device_base_c::GetLight(DWORD Index, D3DLIGHT9* pLight)
{
    const HRESULT hr = Announce("GetLight", {Index});
    return FAILED(hr) ? hr : state.GetLight(Index, pLight);
}

HRESULT d3d9_device_base_c::LightEnable(DWORD Index, BOOL Enable)
{
    const HRESULT hr = Announce("LightEnable", {Index, std::uint64_t(Enable)});
    if (FAILED(hr))
        return hr;
    const HRESULT stored = state.LightEnable(Index, Enable);
    // The same hook as SetLight's: an override cannot tell which of the two happened and has to
    // read both the light and its enabled state.
    if (SUCCEEDED(stored))
        LightChanged(Index);
    return stored;
}

HRESULT d3d9_device_base_c::GetLightEnable(DWORD Index, BOOL* pEnable)
{
    const HRESULT hr = Announce("GetLightEnable", {Index});
    return FAILED(hr) ? hr : state.GetLightEnable(Index, pEnable);
}

HRESULT d3d9_device_base_c::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value)
{
    const HRESULT hr = Announce("SetTextureStageState", {Stage, std::uint64_t(Type), Value});
    if (FAILED(hr))
        return hr;
    const HRESULT stored = state.SetTextureStageState(Stage, Type, Value);
    if (SUCCEEDED(stored))
        StageStateChanged(Stage, Type);
    return stored;
}

HRESULT d3d9_device_base_c::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue)
{
    const HRESULT hr = Announce("GetTextureStageState", {Stage, std::uint64_t(Type)});
    return FAILED(hr) ? hr : state.GetTextureStageState(Stage, Type, pValue);
}

HRESULT d3d9_device_base_c::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value)
{
    const HRESULT hr = Announce("SetSamplerState", {Sampler, std::uint64_t(Type), Value});
    // No hook follows, so a derived device learns of a changed sampler state by reading the record
    // when it draws.
    return FAILED(hr) ? hr : state.SetSamplerState(Sampler, Type, Value);
}

HRESULT d3d9_device_base_c::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue)
{
    const HRESULT hr = Announce("GetSamplerState", {Sampler, std::uint64_t(Type)});
    return FAILED(hr) ? hr : state.GetSamplerState(Sampler, Type, pValue);
}

HRESULT d3d9_device_base_c::SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                                     UINT Vector4fCount)
{
    // Vertex and pixel constants take the same path and end in the same ConstantsChanged, which
    // does not say which register file changed.
    return StoreConstants("SetVertexShaderConstantF", &d3d9_state_record_c::SetVertexConstants,
                          d3d9_state_record_c::vertexRegisters, StartRegister, pConstantData, Vector4fCount);
}

HRESULT d3d9_device_base_c::GetVertexShaderConstantF(UINT StartRegister, float* pConstantData,
                                                     UINT Vector4fCount)
{
    return LoadConstants("GetVertexShaderConstantF", &d3d9_state_record_c::GetVertexConstants, StartRegister,
                         pConstantData, Vector4fCount);
}

HRESULT d3d9_device_base_c::SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData,
                                                    UINT Vector4fCount)
{
    return StoreConstants("SetPixelShaderConstantF", &d3d9_state_record_c::SetPixelConstants,
                          d3d9_state_record_c::pixelRegisters, StartRegister, pConstantData, Vector4fCount);
}

HRESULT d3d9_device_base_c::GetPixelShaderConstantF(UINT StartRegister, float* pConstantData,
                                                    UINT Vector4fCount)
{
    return LoadConstants("GetPixelShaderConstantF", &d3d9_state_record_c::GetPixelConstants, StartRegister,
                         pConstantData, Vector4fCount);
}

// ---- Textures, vertex input and programs ----

HRESULT d3d9_device_base_c::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture)
{
    const HRESULT hr = Announce("SetTexture", {Stage, Ptr(pTexture)});
    if (FAILED(hr))
        return hr;
    // Null empties the stage. The order matters: the stage number guards the array below, and
    // CanBind is reached only for a texture this device made.
    if (Stage >= d3d9_state_record_c::samplerCount || (pTexture && (!Owns(pTexture) || !CanBind(pTexture))))
        return D3DERR_INVALIDCALL;
    Bind(textures[Stage], pTexture);
    TextureBound(Stage);
    return hr;
}

HRESULT d3d9_device_base_c::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture)
{
    const HRESULT hr = Announce("GetTexture", {Stage});
    if (FAILED(hr))
        return hr;
    if (Stage >= d3d9_state_record_c::samplerCount)
        return D3DERR_INVALIDCALL;
    return FAILED(HandOutBinding(textures[Stage], ppTexture)) ? D3DERR_INVALIDCALL : hr;
}

HRESULT d3d9_device_base_c::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                            UINT OffsetInBytes, UINT Stride)
{
    const HRESULT hr = Announce("SetStreamSource", {StreamNumber, Ptr(pStreamData), OffsetInBytes, Stride});
    if (FAILED(hr))
        return hr;
    D3DCAPS9 caps;
    Caps(caps);
    // A stride of 0 is allowed, and the offset is not tested here: whether vertices fit in the
    // buffer is settled at the draw, by StreamsHold.
    if (StreamNumber >= streamCount || Stride > caps.MaxStreamStride || (pStreamData && !Owns(pStreamData)))
        return D3DERR_INVALIDCALL;
    stream_c& stream = streams[StreamNumber];
    // The offset and stride are stored even with a null buffer, so GetStreamSource gives back what
    // was last set.
    Bind(stream.buffer, pStreamData);
    stream.offset = OffsetInBytes;
    stream.stride = Stride;
    return hr;
}

HRESULT d3d9_device_base_c::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                            UINT* pOffsetInBytes, UINT* pStride)
{
    const HRESULT hr = Announce("GetStreamSource", {StreamNumber});
    if (FAILED(hr))
        return hr;
    // All three out pointers are needed. A stream without a buffer is no error: it hands out null
    // with its offset and stride.
    if (StreamNumber >= streamCount || !ppStreamData || !pOffsetInBytes || !pStride)
        return D3DERR_INVALIDCALL;
    const stream_c& stream = streams[StreamNumber];
    HandOutBinding(stream.buffer, ppStreamData);
    *pOffsetInBytes = stream.offset;
    *pStride = stream.stride;
    return hr;
}

// Whether the buffer is large enough is left to DrawIndexedPrimitive, which knows the range to be
// read.
HRESULT d3d9_device_base_c::SetIndices(IDirect3DIndexBuffer9* pIndexData)
{
    return Hold("SetIndices", indices, pIndexData);
}

HRESULT d3d9_device_base_c::GetIndices(IDirect3DIndexBuffer9** ppIndexData)
{
    return HandOut("GetIndices", indices, ppIndexData);
}

HRESULT d3d9_device_base_c::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl)
{
    const HRESULT hr = Announce("SetVertexDeclaration", {Ptr(pDecl)});
    if (FAILED(hr))
        return hr;
    if (pDecl && !Owns(pDecl))
        return D3DERR_INVALIDCALL;
    // The declaration and the FVF code stand for each other: setting one unsets the other.
    Bind(declaration, pDecl);
    // GetFVF reports 0 from here on, until a code is set again.
    fvf = 0;
    // The elements are copied so that draws read one layout whether it came from a declaration or
    // an FVF code. The cast rests on the ownership test: this device makes its declarations as
    // d3d9_declaration_c. Null leaves no layout, and CheckDraw then refuses to draw.
    layout = pDecl ? static_cast<d3d9_declaration_c*>(pDecl)->Elements() : std::vector<D3DVERTEXELEMENT9>();
    return hr;
}

HRESULT d3d9_device_base_c::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl)
{
    return HandOut("GetVertexDeclaration", declaration, ppDecl);
}

HRESULT d3d9_device_base_c::SetFVF(DWORD FVF)
{
    const HRESULT hr = Announce("SetFVF", {FVF});
    if (FAILED(hr))
        return hr;
    // A code without a position lays out no vertices.
    std::vector<D3DVERTEXELEMENT9> elements = D3DFvfToDeclaration(FVF);
    // A code of 0 is accepted and clears the layout. The refusal comes before any field is
    // touched, so a bad code leaves the earlier layout in force.
    if (FVF != 0 && elements.empty())
        return D3DERR_INVALIDCALL;
    fvf = FVF;
    layout = std::move(elements);
    // GetVertexDeclaration hands out null after this, even when the code was 0.
    Drop(declaration);
    return hr;
}

HRESULT d3d9_device_base_c::GetFVF(DWORD* pFVF)
{
    const HRESULT hr = Announce("GetFVF", {});
    if (FAILED(hr))
        return hr;
    if (!pFVF)
        return D3DERR_INVALIDCALL;
    *pFVF = fvf;
    return hr;
}

HRESULT d3d9_device_base_c::SetVertexShader(IDirect3DVertexShader9* pShader)
{
    return Hold("SetVertexShader", vertexShader, pShader);
}

HRESULT d3d9_device_base_c::GetVertexShader(IDirect3DVertexShader9** ppShader)
{
    return HandOut("GetVertexShader", vertexShader, ppShader);
}

HRESULT d3d9_device_base_c::SetPixelShader(IDirect3DPixelShader9* pShader)
{
    return Hold("SetPixelShader", pixelShader, pShader);
}

HRESULT d3d9_device_base_c::GetPixelShader(IDirect3DPixelShader9** ppShader)
{
    return HandOut("GetPixelShader", pixelShader, ppShader);
}

// ---- Resources ----

UINT d3d9_device_base_c::LevelsOf(UINT _width, UINT _height, UINT _levels)
{
    // Turns the levels asked for into the levels made, with 0 as the answer for too many. A 256 x
    // 64 texture has 9 down to 1 x 1: asking for 0 gives 9, asking for 4 gives 4, and asking for
    // 10 gives 0, which the create calls refuse.
    const UINT full = D3DFullLevelCount(_width, _height);
    return _levels == 0 ? full : _levels <= full ? _levels : 0;
}

HRESULT d3d9_device_base_c::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                          D3DPOOL Pool, IDirect3DTexture9** ppTexture, void** pSharedHandle)
{
    const HRESULT hr = Announce("CreateTexture", {Width, Height, Levels, Usage, Format, Pool});
    if (FAILED(hr))
        return hr;
    D3DCAPS9 caps;
    Caps(caps);
    // A render target lives where the device draws, so it cannot be managed or kept in memory;
    // levels beyond the 1 x 1 one do not exist.
    const UINT levels = LevelsOf(Width, Height, Levels);
    // The levels and format are judged before anything is made, and the caller's pointer is
    // written only on success. A format without a known number of bits is refused here.
    if (!ppTexture || Width == 0 || Height == 0 || Width > caps.MaxTextureWidth ||
        Height > caps.MaxTextureHeight || levels == 0 || D3DFormatBits(Format) == 0 ||
        !ResourceAllowed(D3DRTYPE_TEXTURE, Usage, Format, Pool))
        return D3DERR_INVALIDCALL;
    IDirect3DTexture9* texture = MakeTexture(Width, Height, levels, Usage, Format, Pool);
    // A derived device reports every failure to make an object as null, which comes out as an
    // invalid call, as in the other create calls.
    if (!texture)
        return D3DERR_INVALIDCALL;
    *ppTexture = texture;
    return hr;
}

HRESULT d3d9_device_base_c::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                              D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture,
                                              void** pSharedHandle)
{
    const HRESULT hr = Announce("CreateCubeTexture", {EdgeLength, Levels, Usage, Format, Pool});
    if (FAILED(hr))
        return hr;
    D3DCAPS9 caps;
    Caps(caps);
    const UINT levels = LevelsOf(EdgeLength, EdgeLength, Levels);
    // A face is square, so the one edge has to keep within both the width and the height limit.
    if (!ppCubeTexture || EdgeLength == 0 || EdgeLength > caps.MaxTextureWidth ||
        EdgeLength > caps.MaxTextureHeight || levels == 0 || D3DFormatBits(Format) == 0 ||
        !ResourceAllowed(D3DRTYPE_CUBETEXTURE, Usage, Format, Pool))
        return D3DERR_INVALIDCALL;
    IDirect3DCubeTexture9* texture = MakeCubeTexture(EdgeLength, levels, Usage, Format, Pool);
    if (!texture)
        return D3DERR_INVALIDCALL;
    *ppCubeTexture = texture;
    return hr;
}

HRESULT d3d9_device_base_c::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                               IDirect3DVertexBuffer9** ppVertexBuffer, void** pSharedHandle)
{
    const HRESULT hr = Announce("CreateVertexBuffer", {Length, Usage, FVF, Pool});
    if (FAILED(hr))
        return hr;
    if (!ppVertexBuffer || Length == 0)
        return D3DERR_INVALIDCALL;
    // Usage and pool go into the description as given; a derived device that cannot make such a
    // buffer returns null.
    IDirect3DVertexBuffer9* buffer =
        MakeVertexBuffer({D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, Usage, Pool, Length, FVF});
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *ppVertexBuffer = buffer;
    return hr;
}

HRESULT d3d9_device_base_c::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                              IDirect3DIndexBuffer9** ppIndexBuffer, void** pSharedHandle)
{
    const HRESULT hr = Announce("CreateIndexBuffer", {Length, Usage, Format, Pool});
    if (FAILED(hr))
        return hr;
    // Only the two index formats pass, because the draws take the size of an index from the
    // format: 4 bytes for INDEX32 and otherwise 2.
    if (!ppIndexBuffer || Length == 0 || (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    IDirect3DIndexBuffer9* buffer = MakeIndexBuffer({Format, D3DRTYPE_INDEXBUFFER, Usage, Pool, Length});
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *ppIndexBuffer = buffer;
    return hr;
}

HRESULT d3d9_device_base_c::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                        D3DPOOL Pool, IDirect3DSurface9** ppSurface,
                                                        void** pSharedHandle)
{
    const HRESULT hr = Announce("CreateOffscreenPlainSurface", {Width, Height, Format, Pool});
    if (FAILED(hr))
        return hr;
    // Measured against largestSurface and not against the texture limits in the caps. The usage is
    // given as 0, since a plain surface is neither a render target nor a depth buffer.
    if (!ppSurface || Width == 0 || Height == 0 || Width > largestSurface || Height > largestSurface ||
        D3DFormatBits(Format) == 0 || !ResourceAllowed(D3DRTYPE_SURFACE, 0, Format, Pool))
        return D3DERR_INVALIDCALL;
    IDirect3DSurface9* surface =
        MakePlainSurface({Format, D3DRTYPE_SURFACE, 0, Pool, D3DMULTISAMPLE_NONE, 0, Width, Height});
    if (!surface)
        return D3DERR_INVALIDCALL;
    *ppSurface = surface;
    return hr;
}

HRESULT d3d9_device_base_c::CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                                    IDirect3DVertexDeclaration9** ppDecl)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    // The elements are read before the announcement, which lists them, while the verdict waits
    // until after it. Each element gives six numbers, so three elements make 18.
    const bool valid = D3DReadDeclaration(pVertexElements, elements);
    std::vector<std::uint64_t> args;
    for (const D3DVERTEXELEMENT9& element : elements)
        args.insert(args.end(), {element.Stream, element.Offset, element.Type, element.Method, element.Usage,
                                 element.UsageIndex});
    const HRESULT hr = Announce("CreateVertexDeclaration", args, {nullptr, 0}, {}, {});
    if (FAILED(hr))
        return hr;
    if (!valid || !ppDecl)
        return D3DERR_INVALIDCALL;
    // Each input is read from one place: no usage and index twice.
    for (size_t i = 0; i < elements.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (elements[i].Usage == elements[j].Usage && elements[i].UsageIndex == elements[j].UsageIndex)
                return D3DERR_INVALIDCALL;
    *ppDecl = new d3d9_declaration_c(this, std::move(elements));
    return hr;
}

HRESULT d3d9_device_base_c::CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader)
{
    const HRESULT hr = Announce("CreateVertexShader", {Ptr(pFunction)});
    if (FAILED(hr))
        return hr;
    // The tests lean on each other: the pointer before its first token, the token's high half,
    // 0xFFFE for a vertex program, before the lookup, and the source's presence before its text is
    // scanned.
    if (!pFunction || !ppShader || (*pFunction & 0xFFFF0000u) != 0xFFFE0000u ||
        !D3DProgramFromFunction(pFunction)->Source ||
        !ProgramWellFormed(D3DProgramFromFunction(pFunction)->Source))
        return D3DERR_INVALIDCALL;
    // Processed in hardware, a program newer than the device's is refused; software processing
    // runs any.
    D3DCAPS9 caps;
    Caps(caps);
    // The whole tokens can be compared, since the high halves are equal by now: version 3.0 is
    // 0xFFFE0300 and is more than 0xFFFE0200 for 2.0. A mixed-mode device counts as able to run
    // any version, whatever mode it is in.
    if (!(behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) &&
        *pFunction > caps.VertexShaderVersion)
        return D3DERR_INVALIDCALL;
    IDirect3DVertexShader9* shader = MakeVertexShader(pFunction);
    if (!shader)
        return D3DERR_INVALIDCALL;
    *ppShader = shader;
    return hr;
}

HRESULT d3d9_device_base_c::CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader)
{
    const HRESULT hr = Announce("CreatePixelShader", {Ptr(pFunction)});
    if (FAILED(hr))
        return hr;
    D3DCAPS9 caps;
    Caps(caps);
    // As for vertex programs, but the high half is 0xFFFF and the version limit holds for every
    // device: pixel programs have no software processing to fall back on.
    if (!pFunction || !ppShader || (*pFunction & 0xFFFF0000u) != 0xFFFF0000u ||
        !D3DProgramFromFunction(pFunction)->Source || *pFunction > caps.PixelShaderVersion ||
        !ProgramWellFormed(D3DProgramFromFunction(pFunction)->Source))
        return D3DERR_INVALIDCALL;
    IDirect3DPixelShader9* shader = MakePixelShader(pFunction);
    if (!shader)
        return D3DERR_INVALIDCALL;
    *ppShader = shader;
    return hr;
}

// Decides whether a texture or plain surface may have this combination of usage, format and pool.
// The rules on pools come first because they hold for any format; what is left is a question of
// format support.
bool d3d9_device_base_c::ResourceAllowed(D3DRESOURCETYPE _resource, DWORD _usage, D3DFORMAT _format,
                                         D3DPOOL _pool)
{
    if (_pool != D3DPOOL_DEFAULT && _pool != D3DPOOL_MANAGED && _pool != D3DPOOL_SYSTEMMEM &&
        _pool != D3DPOOL_SCRATCH)
        return false;
    // What the device draws into lives where it draws; a managed resource has a copy in memory
    // that the device refreshes itself, which a dynamic one (rewritten every frame) would defeat;
    // a plain surface is never managed, there being nothing for the device to refresh it for.
    if (((_usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && _pool != D3DPOOL_DEFAULT) ||
        ((_usage & D3DUSAGE_DYNAMIC) && _pool == D3DPOOL_MANAGED) ||
        (_resource == D3DRTYPE_SURFACE && _pool == D3DPOOL_MANAGED))
        return false;
    // A texture for software vertex processing is read by the processor, never by the device, so
    // it lives in the scratch pool.
    if ((_usage & D3DUSAGE_SOFTWAREPROCESSING) && _pool != D3DPOOL_SCRATCH)
        return false;
    // A plain surface is memory the pixel readers and writers know; a scratch one may be of any
    // such format, the rest must be of a format the device has for that use.
    if (_resource == D3DRTYPE_SURFACE && (!D3DPixelFormatKnown(_format) || _pool == D3DPOOL_SCRATCH))
        return D3DPixelFormatKnown(_format);
    // Only these usages bear on the format, so other flags are masked off and cannot make a good
    // format look unsupported.
    const DWORD kinds =
        D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
    return SUCCEEDED(FormatSupport(_usage & kinds, _resource, _format));
}

bool d3d9_device_base_c::Owns(IUnknown* _object) const
{
    // Asked of the object's type before it is taken for one of this device's kind: an object of
    // another device, or of no device, is not cast to one.
    const d3d9_child_c* child = Child(_object);
    // False for null as well, so callers that allow null test for it first.
    return child && child->Maker() == this;
}

// ---- Draws ----

HRESULT d3d9_device_base_c::CheckDraw(D3DPRIMITIVETYPE _type, UINT _count)
{
    // Has three answers: a failure, D3D_OK for a draw to carry out, and S_FALSE for a valid draw
    // of nothing. S_FALSE is a success code, so a caller must compare with D3D_OK; FAILED alone
    // would let an empty draw go on.
    D3DCAPS9 caps;
    Caps(caps);
    // A primitive type that needs no vertices for one primitive is no known type. Either a
    // declaration or an FVF code must be set, as without them there is no layout to read vertices
    // by.
    if (D3DPrimitiveVertexCount(_type, 1) == 0 || _count > caps.MaxPrimitiveCount || (!declaration && !fvf))
        return D3DERR_INVALIDCALL;
    // Nothing to draw reads nothing.
    return _count == 0 ? S_FALSE : D3D_OK;
}

// Whether the current layout can read vertices _first to _first + _count - 1 from its streams. A
// _memory_stride other than 0 means that stream 0 is the caller's memory and not a bound buffer.
bool d3d9_device_base_c::StreamsHold(std::int64_t _first, UINT _count, UINT _memory_stride) const
{
    // A negative base index can put the first vertex before the start of the buffer.
    if (_first < 0)
        return false;
    for (const D3DVERTEXELEMENT9& element : VertexLayout())
    {
        if (_memory_stride != 0 && element.Stream == 0)
        {
            // For caller's memory only the layout can be checked, as its length is not known: an
            // element at offset 12 of 8 bytes needs 20 and does not fit a stride of 16.
            if (std::uint64_t(element.Offset) + D3DDeclTypeSize(element.Type) > _memory_stride)
                return false;
            continue;
        }
        const stream_c& stream = streams[element.Stream];
        // Each stream the layout names must have a buffer, even when no vertex is read.
        if (!stream.buffer)
            return false;
        // Passed over here because the last vertex below would be _first - 1, which wraps round
        // when _first is 0.
        if (_count == 0)
            continue;
        D3DVERTEXBUFFER_DESC desc = {};
        stream.buffer->GetDesc(&desc);
        // The last vertex's start is found only once it is known to lie within the buffer, so the
        // product cannot wrap round into it.
        const std::uint64_t last = std::uint64_t(_first) + _count - 1;
        // A stride of 0 is left out to avoid dividing by it; every vertex then reads the same
        // place and the product below is 0.
        if (stream.stride != 0 && last > desc.Size / stream.stride)
            return false;
        // The last vertex needs room only for this element, not for a whole stride. 100 vertices
        // of stride 32 with 12 bytes at offset 0 end at 99 * 32 + 12 = 3180, so a buffer of 3180
        // bytes is enough.
        const std::uint64_t end = std::uint64_t(stream.offset) + last * stream.stride + element.Offset +
                                  D3DDeclTypeSize(element.Type);
        if (end > desc.Size)
            return false;
    }
    return true;
}

void d3d9_device_base_c::ForgetMemoryDrawInputs(bool _indices)
{
    // After a draw from memory a caller has to set stream 0 again, and the index buffer too if the
    // draw was indexed, before drawing from buffers.
    Drop(streams[0].buffer);
    streams[0].offset = streams[0].stride = 0;
    if (_indices)
        Drop(indices);
}

HRESULT d3d9_device_base_c::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                          UINT PrimitiveCount)
{
    const HRESULT hr = Announce("DrawPrimitive", {PrimitiveType, StartVertex, PrimitiveCount});
    if (FAILED(hr))
        return hr;
    const HRESULT checked = CheckDraw(PrimitiveType, PrimitiveCount);
    // A valid draw of nothing ends here with success, before the streams are looked at, so it
    // needs no buffers bound.
    if (checked != D3D_OK)
        return FAILED(checked) ? checked : hr;
    // The primitive count is turned into vertices: 10 triangles are 30 in a list but 12 in a
    // strip. The last argument of 0 says that all the streams are buffers.
    if (!StreamsHold(StartVertex, D3DPrimitiveVertexCount(PrimitiveType, PrimitiveCount), 0))
        return D3DERR_INVALIDCALL;
    const HRESULT drawn = DrawStreams(PrimitiveType, StartVertex, PrimitiveCount);
    return FAILED(drawn) ? drawn : hr;
}

HRESULT d3d9_device_base_c::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                                 UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                                 UINT primCount)
{
    // The base index is signed and is widened as such first, so that -1 is announced as 64 set
    // bits.
    const HRESULT hr =
        Announce("DrawIndexedPrimitive", {PrimitiveType, std::uint64_t(std::int64_t(BaseVertexIndex)),
                                          MinVertexIndex, NumVertices, startIndex, primCount});
    if (FAILED(hr))
        return hr;
    // The indices reach at least one vertex.
    if (!indices || NumVertices == 0)
        return D3DERR_INVALIDCALL;
    const HRESULT checked = CheckDraw(PrimitiveType, primCount);
    if (checked != D3D_OK)
        return FAILED(checked) ? checked : hr;
    // The indices read lie in the index buffer, and the vertices they may reach, as the caller
    // declares them, in the streams.
    D3DINDEXBUFFER_DESC desc = {};
    indices->GetDesc(&desc);
    const UINT size = desc.Format == D3DFMT_INDEX32 ? 4 : 2;
    // Both sums are made in 64 bits. A 1000-byte buffer holds 500 16-bit indices, so starting at
    // 480 with a list of 10 triangles reaches 510 and is refused. A base of -10 with a lowest
    // index of 10 starts at vertex 0 and passes; with 5 it starts at -5 and does not.
    if (std::uint64_t(startIndex) + D3DPrimitiveVertexCount(PrimitiveType, primCount) > desc.Size / size ||
        !StreamsHold(std::int64_t(BaseVertexIndex) + MinVertexIndex, NumVertices, 0))
        return D3DERR_INVALIDCALL;
    // The lowest index and the vertex count are not passed on: they served only to check the
    // range.
    const HRESULT drawn = DrawIndexedStreams(PrimitiveType, BaseVertexIndex, startIndex, primCount);
    return FAILED(drawn) ? drawn : hr;
}

HRESULT d3d9_device_base_c::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                            const void* pVertexStreamZeroData, UINT VertexStreamZeroStride)
{
    // The caps are needed before the announcement, because they limit how much of the caller's
    // memory it may cover.
    D3DCAPS9 caps;
    Caps(caps);
    // The vertices are logged only when the call names as many as there can be.
    const UINT vertices = D3DPrimitiveVertexCount(PrimitiveType, PrimitiveCount);
    const bool readable = pVertexStreamZeroData && PrimitiveCount <= caps.MaxPrimitiveCount;
    const HRESULT hr = Announce(
        "DrawPrimitiveUP",
        std::initializer_list<std::uint64_t>{PrimitiveType, PrimitiveCount, Ptr(pVertexStreamZeroData),
                                             VertexStreamZeroStride},
        {nullptr, 0}, {pVertexStreamZeroData, readable ? size_t(vertices) * VertexStreamZeroStride : 0}, {});
    if (FAILED(hr))
        return hr;
    if (!pVertexStreamZeroData || VertexStreamZeroStride == 0 ||
        VertexStreamZeroStride > caps.MaxStreamStride)
        return D3DERR_INVALIDCALL;
    const HRESULT checked = CheckDraw(PrimitiveType, PrimitiveCount);
    // A draw of nothing skips the stream test but not the tests of the pointer and stride above.
    if (FAILED(checked) || (checked == D3D_OK && !StreamsHold(0, vertices, VertexStreamZeroStride)))
        return D3DERR_INVALIDCALL;
    // Direct3D leaves stream 0 unset after a draw from memory.
    ForgetMemoryDrawInputs(false);
    // An empty draw still unsets stream 0, which is why this return stands after the reset and not
    // before it.
    if (checked != D3D_OK)
        return hr;
    // The reset came first, so stream 0 stays unset even if this fails, while a call refused above
    // left the bindings alone.
    const HRESULT drawn =
        DrawMemory(PrimitiveType, PrimitiveCount, pVertexStreamZeroData, VertexStreamZeroStride);
    return FAILED(drawn) ? drawn : hr;
}

HRESULT d3d9_device_base_c::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex,
                                                   UINT NumVertices, UINT PrimitiveCount,
                                                   const void* pIndexData, D3DFORMAT IndexDataFormat,
                                                   const void* pVertexStreamZeroData,
                                                   UINT VertexStreamZeroStride)
{
    D3DCAPS9 caps;
    Caps(caps);
    const UINT count = D3DPrimitiveVertexCount(PrimitiveType, PrimitiveCount);
    // Any other format counts as 2 bytes for the announcement only; a format that is not an index
    // format is refused below.
    const UINT size = IndexDataFormat == D3DFMT_INDEX32 ? 4 : 2;
    const bool readable = pVertexStreamZeroData && pIndexData && PrimitiveCount <= caps.MaxPrimitiveCount;
    // The vertex pointer stands at vertex 0 and not at MinVertexIndex, so the block runs from the
    // start: a lowest index of 4, 8 vertices and a stride of 20 make 12 * 20 = 240 bytes.
    const HRESULT hr = Announce(
        "DrawIndexedPrimitiveUP",
        std::initializer_list<std::uint64_t>{PrimitiveType, MinVertexIndex, NumVertices, PrimitiveCount,
                                             Ptr(pIndexData), IndexDataFormat, Ptr(pVertexStreamZeroData),
                                             VertexStreamZeroStride},
        {nullptr, 0},
        {pVertexStreamZeroData,
         readable ? size_t(std::uint64_t(MinVertexIndex) + NumVertices) * VertexStreamZeroStride : 0},
        {pIndexData, readable ? size_t(count) * size : 0});
    if (FAILED(hr))
        return hr;
    if (!pIndexData || !pVertexStreamZeroData || VertexStreamZeroStride == 0 || NumVertices == 0 ||
        VertexStreamZeroStride > caps.MaxStreamStride ||
        (IndexDataFormat != D3DFMT_INDEX16 && IndexDataFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    const HRESULT checked = CheckDraw(PrimitiveType, PrimitiveCount);
    if (FAILED(checked) ||
        (checked == D3D_OK && !StreamsHold(MinVertexIndex, NumVertices, VertexStreamZeroStride)))
        return D3DERR_INVALIDCALL;
    // The vertices the indices may reach: MinVertexIndex to MinVertexIndex + NumVertices - 1. An
    // index outside them would read past the caller's memory, so the draw is refused.
    const BYTE* indexBytes = static_cast<const BYTE*>(pIndexData);
    // With nothing to draw no index is read.
    for (UINT i = 0; checked == D3D_OK && i < count; ++i)
    {
        std::uint32_t index = 0;
        // Copied byte by byte, as the caller's memory need not be aligned for the index type.
        if (size == 4)
            std::memcpy(&index, indexBytes + size_t(i) * 4, 4);
        else
        {
            std::uint16_t small = 0;
            std::memcpy(&small, indexBytes + size_t(i) * 2, 2);
            index = small;
        }
        // The first test keeps the subtraction from wrapping, and subtracting avoids the sum of
        // the two arguments, which could overflow. With a lowest index of 4 and 8 vertices, 4 to
        // 11 pass and 12 gives 8 and is refused.
        if (index < MinVertexIndex || index - MinVertexIndex >= NumVertices)
            return D3DERR_INVALIDCALL;
    }
    // Placed after the last refusal, so a rejected call leaves stream 0 and the index buffer
    // bound, and before the empty-draw return, so an empty draw unsets both.
    ForgetMemoryDrawInputs(true);
    if (checked != D3D_OK)
        return hr;
    const HRESULT drawn =
        DrawIndexedMemory(PrimitiveType, MinVertexIndex, NumVertices, PrimitiveCount, pIndexData,
                          IndexDataFormat, pVertexStreamZeroData, VertexStreamZeroStride);
    return FAILED(drawn) ? drawn : hr;
}
