// D3DXLoadSurfaceFromMemory on any device's surface: through GetDesc and LockRect only.
#include "platform/d3d9/d3d9_objects.h"
#include "platform/d3d9/d3d9_pixels.h"
#include "platform/d3d9/d3dx9.h"

#include <cstring>

namespace
{
// The source formats the loader reads.
bool ReadSource(const BYTE* _pixel, D3DFORMAT _format, d3d9_argb_c& _colour)
{
    // L8 spreads its one byte over the three colours with full alpha, so a source byte of 0x80
    // gives {255, 128, 128, 128}.
    switch (_format)
    {
    case D3DFMT_L8:
        _colour = {255, _pixel[0], _pixel[0], _pixel[0]};
        return true;
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        _colour = D3DReadPixel(_pixel, _format);
        return true;
    default:
        return false;
    }
}
} // namespace

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                  const RECT* pDestRect, const void* pSrcMemory, D3DFORMAT SrcFormat,
                                  UINT SrcPitch, const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect,
                                  DWORD Filter, D3DCOLOR ColorKey)
{
    // Only the unfiltered copy of a rectangle the same size as the destination is supported.
    if (!pDestSurface || !pSrcMemory || !pSrcRect || Filter != D3DX_FILTER_NONE || ColorKey != 0)
        return D3DERR_INVALIDCALL;
    // This list must match the cases of ReadSource: the copy loop ignores its result, so a format
    // let through here but unknown there would write a colour that was never read.
    if (SrcFormat != D3DFMT_L8 && SrcFormat != D3DFMT_R8G8B8 && SrcFormat != D3DFMT_A8R8G8B8 &&
        SrcFormat != D3DFMT_X8R8G8B8)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    if (FAILED(pDestSurface->GetDesc(&desc)) || !D3DPixelFormatKnown(desc.Format))
        return D3DERR_INVALIDCALL;
    RECT destination = {0, 0, LONG(desc.Width), LONG(desc.Height)};
    if (pDestRect)
        destination = *pDestRect;
    const LONG width = pSrcRect->right - pSrcRect->left;
    const LONG height = pSrcRect->bottom - pSrcRect->top;
    // Nothing is scaled, so both sizes must agree. The source height is not passed in, so the
    // caller must provide every row down to pSrcRect->bottom.
    if (pSrcRect->left < 0 || pSrcRect->top < 0 || width <= 0 || height <= 0 ||
        width != destination.right - destination.left || height != destination.bottom - destination.top)
        return D3DERR_INVALIDCALL;
    // The pitch must cover the row up to the right edge: with right = 10, R8G8B8 needs at least 10
    // * 3 = 30 bytes.
    const UINT sourceBytes = D3DFormatBits(SrcFormat) / 8;
    if (SrcPitch < UINT(pSrcRect->right) * sourceBytes)
        return D3DERR_INVALIDCALL;

    D3DLOCKED_RECT locked;
    // The lock covers just the destination rectangle, so pBits is already its top left pixel and
    // the loop adds no offset for it.
    if (FAILED(pDestSurface->LockRect(&locked, &destination, 0)))
        return D3DERR_INVALIDCALL;
    const UINT destinationBytes = D3DFormatBits(desc.Format) / 8;
    const auto* source = static_cast<const BYTE*>(pSrcMemory) + size_t(pSrcRect->top) * SrcPitch +
                         size_t(pSrcRect->left) * sourceBytes;
    auto* target = static_cast<BYTE*>(locked.pBits);
    for (LONG y = 0; y < height; ++y)
    {
        const BYTE* from = source + size_t(y) * SrcPitch;
        BYTE* to = target + ptrdiff_t(y) * locked.Pitch;
        // Equal formats need no conversion. Only width pixels are copied per row, which leaves the
        // neighbouring pixels and the padding as they were.
        if (SrcFormat == desc.Format)
        {
            std::memcpy(to, from, size_t(width) * sourceBytes);
            continue;
        }
        d3d9_argb_c colour;
        for (LONG x = 0; x < width; ++x)
        {
            ReadSource(from + size_t(x) * sourceBytes, SrcFormat, colour);
            D3DWritePixel(to + size_t(x) * destinationBytes, desc.Format, colour);
        }
    }
    return pDestSurface->UnlockRect();
}
