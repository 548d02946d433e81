/*
 * Implements Direct3D 9 textures, surfaces and buffers over OpenGL, with their locking rules. Lock
 * and LockRect hand out a pointer into bytes kept in memory and note what kind of lock it is; the
 * matching unlock sends those bytes to the OpenGL object unless the lock was read-only. Textures
 * are made of gl_levels_c, which owns the OpenGL name and holds a surface for every level of every
 * face. The GLCreate functions refuse bad sizes and formats first, because the constructors do not
 * check them. Creation, upload and deletion all make the device's context current before calling
 * OpenGL.
 */
#include "platform/gl_resources.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>

#include "platform/gl_device.h"

namespace
{
// The unit uploads bind textures on, past the units of the texture stages, so that an upload
// leaves every stage's binding alone.
constexpr GLenum uploadUnit = GL_TEXTURE0 + d3d9_state_record_c::samplerCount;

// Pairs a Direct3D format with its OpenGL layout; formats without a row cannot become textures.
struct format_entry_c
{
    D3DFORMAT format;
    gl_format_c gl;
};

// Names for the swizzle columns: each position says where the shader's red, green, blue or alpha
// comes from, so {ZERO, ZERO, ZERO, R} gives black with the stored byte as alpha.
constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;

// D3DCOLOR-style formats name their channels from the top bit down, and little-endian memory
// holds them from the bottom bit up: A8R8G8B8 is B, G, R, A in memory, OpenGL's BGRA bytes; the
// packed 16-bit formats are OpenGL's packed types of the same bit order.
const format_entry_c formats[] = {
    {D3DFMT_A8R8G8B8, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, A}}},
    {D3DFMT_X8R8G8B8, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, ONE}}},
    {D3DFMT_A8B8G8R8, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}}},
    {D3DFMT_X8B8G8R8, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, ONE}}},
    {D3DFMT_R8G8B8, {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {R, G, B, ONE}}},
    {D3DFMT_R5G6B5, {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {R, G, B, ONE}}},
    {D3DFMT_X1R5G5B5, {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, ONE}}},
    {D3DFMT_A1R5G5B5, {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, A}}},
    {D3DFMT_A4R4G4B4, {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, A}}},
    {D3DFMT_X4R4G4B4, {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, ONE}}},
    {D3DFMT_R3G3B2, {GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, {R, G, B, ONE}}},
    {D3DFMT_L8, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, ONE}}},
    {D3DFMT_A8, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {ZERO, ZERO, ZERO, R}}},
    {D3DFMT_A8L8, {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}}},
    // U first in memory, then V; both signed. Direct3D reads the missing channels as 1.
    {D3DFMT_V8U8, {GL_RG8_SNORM, GL_RG, GL_BYTE, {R, G, ONE, ONE}}},
};

// Accepts a face target as well as GL_TEXTURE_2D, and binds the cube map for a face since
// glBindTexture takes no single face. It changes the active unit and does not put it back.
void BindForUpload(GLenum _target, GLuint _texture)
{
    glActiveTexture(uploadUnit);
    glBindTexture(_target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, _texture);
}

// Vertex and index buffers: the bytes in memory and an OpenGL buffer they go to at each unlock.
template <class I, class DESC, GLenum TARGET> class gl_buffer_c : public d3d9_ref_c<I>
{
public:
    // The bytes in memory start as zeros, while the OpenGL store is only reserved and stays
    // undefined until an unlock fills it.
    gl_buffer_c(gl_device_c* _device, const DESC& _desc) : device(_device), desc(_desc), bytes(_desc.Size)
    {
        device->MakeCurrent();
        glGenBuffers(1, &name);
        Bind();
        glBufferData(TARGET, GLsizeiptr(bytes.size()), nullptr,
                     (desc.Usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    }

    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override { return D3DHandOut(device, ppDevice); }
    D3DRESOURCETYPE GetType() override { return desc.Type; }
    // Allows one lock at a time, and a size of 0 means everything from the offset on. In a buffer
    // of 100 bytes, offset 60 with size 40 passes, size 41 fails, and size 0 locks 40 bytes.
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override
    {
        // The offset is tested first so that the unsigned subtraction after it cannot wrap around.
        if (!ppbData || locked || OffsetToLock > bytes.size() ||
            (SizeToLock != 0 && SizeToLock > bytes.size() - OffsetToLock))
            return D3DERR_INVALIDCALL;
        locked = true;
        // Unlock takes no arguments, so the range and the kind of lock are kept here for it.
        lockStart = OffsetToLock;
        lockSize = SizeToLock == 0 ? UINT(bytes.size()) - OffsetToLock : SizeToLock;
        readOnly = (Flags & D3DLOCK_READONLY) != 0;
        // A discard hands OpenGL a new store, so a draw still reading the old one never waits.
        discard = (Flags & D3DLOCK_DISCARD) != 0 && (desc.Usage & D3DUSAGE_DYNAMIC);
        *ppbData = bytes.data() + OffsetToLock;
        return D3D_OK;
    }
    // An unlock without a lock fails. The pointer Lock gave out must not be written through after
    // this, as such changes would not reach OpenGL until a later unlock covers them.
    HRESULT Unlock() override
    {
        if (!locked)
            return D3DERR_INVALIDCALL;
        // Cleared before the read-only return, so that a read-only lock ends too and the buffer
        // can be locked again.
        locked = false;
        if (readOnly)
            return D3D_OK;
        device->MakeCurrent();
        // After a discard the whole array is sent, not just the locked range, so the new store
        // also has the bytes outside the lock. Otherwise only the range from lockStart is
        // replaced.
        Bind();
        if (discard)
            glBufferData(TARGET, GLsizeiptr(bytes.size()), bytes.data(), GL_DYNAMIC_DRAW);
        else if (lockSize != 0)
            glBufferSubData(TARGET, GLintptr(lockStart), GLsizeiptr(lockSize), bytes.data() + lockStart);
        return D3D_OK;
    }
    HRESULT GetDesc(DESC* pDesc) override
    {
        if (!pDesc)
            return D3DERR_INVALIDCALL;
        *pDesc = desc;
        return D3D_OK;
    }

    GLuint Name() const { return name; }

protected:
    // Deletes the OpenGL buffer through the device, which therefore has to outlive this object.
    ~gl_buffer_c() override
    {
        device->MakeCurrent();
        glDeleteBuffers(1, &name);
    }

private:
    // An index buffer binds to the vertex array in use: the device binds its indices again before
    // each draw (BindVertexInput).
    void Bind() { glBindBuffer(TARGET, name); }

    gl_device_c* device;
    DESC desc;
    // The size never changes after construction, so pointers handed out by Lock stay valid as long
    // as the buffer lives.
    std::vector<BYTE> bytes;
    GLuint name = 0;
    bool locked = false;
    bool readOnly = false;
    bool discard = false;
    // The range of the last lock in bytes, with a requested size of 0 already turned into the real
    // length.
    UINT lockStart = 0;
    UINT lockSize = 0;
};

using gl_vertex_buffer_c = gl_buffer_c<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC, GL_ARRAY_BUFFER>;
using gl_index_buffer_c = gl_buffer_c<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC, GL_ELEMENT_ARRAY_BUFFER>;

using gl_texture_c = d3d9_texture_c<gl_levels_c>;
using gl_cube_texture_c = d3d9_cube_texture_c<gl_levels_c>;
} // namespace

// A linear search that writes _gl only on success.
bool GLFormatOf(D3DFORMAT _format, gl_format_c& _gl)
{
    for (const format_entry_c& entry : formats)
        if (entry.format == _format)
        {
            _gl = entry.gl;
            return true;
        }
    return false;
}

// Indices beyond what the programs read give -1: NORMAL 1 is the tweening normal at 7, but NORMAL
// 2 has no place. TEXCOORD 7 takes the last location, 15.
int GLAttributeLocation(BYTE _usage, BYTE _usage_index)
{
    switch (_usage)
    {
    case D3DDECLUSAGE_POSITION:
        return _usage_index == 0 ? 0 : _usage_index == 1 ? 6 : -1;
    // Shares location 0 with POSITION, and has no second position for tweening.
    case D3DDECLUSAGE_POSITIONT:
        return _usage_index == 0 ? 0 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return _usage_index == 0 ? 1 : -1;
    case D3DDECLUSAGE_BLENDINDICES:
        return _usage_index == 0 ? 2 : -1;
    case D3DDECLUSAGE_NORMAL:
        return _usage_index == 0 ? 3 : _usage_index == 1 ? 7 : -1;
    case D3DDECLUSAGE_COLOR:
        return _usage_index < 2 ? 4 + _usage_index : -1;
    case D3DDECLUSAGE_TEXCOORD:
        return _usage_index < 8 ? 8 + _usage_index : -1;
    default:
        return -1;
    }
}

// ---- Surfaces ----

gl_surface_c::gl_surface_c(gl_device_c* _device, const D3DSURFACE_DESC& _desc, unsigned _texture,
                           unsigned _target, int _level)
    : device(_device), desc(_desc), texture(_texture), target(_target), level(_level)
{
    // A render target's bytes stay empty, and LockRect takes that emptiness as the sign to refuse
    // the lock.
    if (!(desc.Usage & D3DUSAGE_RENDERTARGET))
        bytes.resize(D3DFormatLevelSize(desc.Format, desc.Width, desc.Height));
}

HRESULT gl_surface_c::GetDevice(IDirect3DDevice9** ppDevice)
{
    return D3DHandOut(device, ppDevice);
}

HRESULT gl_surface_c::GetDesc(D3DSURFACE_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    *pDesc = desc;
    return D3D_OK;
}

// Hands out a pointer to the rectangle's first pixel, or to the first pixel of the surface when
// there is no rectangle. Nothing is changed when a lock is refused.
HRESULT gl_surface_c::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags)
{
    if (!pLockedRect || locked || bytes.empty())
        return D3DERR_INVALIDCALL;
    const UINT pitch = Pitch();
    size_t offset = 0;
    if (pRect)
    {
        // Right and bottom are exclusive, so they may equal the width and height, and an empty or
        // reversed rectangle is refused.
        if (pRect->left < 0 || pRect->top < 0 || pRect->right > LONG(desc.Width) ||
            pRect->bottom > LONG(desc.Height) || pRect->left >= pRect->right || pRect->top >= pRect->bottom)
            return D3DERR_INVALIDCALL;
        // Whole rows down, then the bytes of the pixels to the left: with a pitch of 256 and 4
        // bytes a pixel, left 3 and top 2 give 2 * 256 + 12 = 524.
        offset = size_t(pRect->top) * pitch + D3DFormatPitch(desc.Format, UINT(pRect->left));
    }
    locked = true;
    readOnly = (Flags & D3DLOCK_READONLY) != 0;
    // The pitch is that of the full surface even for a small rectangle, because the caller steps
    // through the surface's own rows.
    pLockedRect->Pitch = INT(pitch);
    pLockedRect->pBits = bytes.data() + offset;
    return D3D_OK;
}

// Uploads the complete level even after a partial lock; the bytes outside the rectangle are still
// those last written, so sending them again changes nothing.
HRESULT gl_surface_c::UnlockRect()
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    gl_format_c gl;
    // Plain surfaces have texture 0 and end here successfully, with their pixels in memory only.
    // The lookup also fills gl for the upload.
    if (readOnly || texture == 0 || !GLFormatOf(desc.Format, gl))
        return D3D_OK;
    device->MakeCurrent();
    BindForUpload(target, texture);
    // Rows are packed at the format's own pitch (R8G8B8 rows need not be 4-byte aligned).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Unpack state is shared by all uploads on the context, so a row length left by other code
    // would shear the image.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(target, level, 0, 0, GLsizei(desc.Width), GLsizei(desc.Height), gl.format, gl.type,
                    bytes.data());
    return D3D_OK;
}

// ---- Textures ----

gl_levels_c::gl_levels_c(gl_device_c* _device, bool _cube, UINT _width, UINT _height, UINT _levels,
                         DWORD _usage, D3DFORMAT _format, D3DPOOL _pool)
    : device(_device), target(_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D), faces(_cube ? 6 : 1)
{
    // The full chain halves down to 1 x 1: 64 x 16 has 7 levels. A request for 0 levels then gives
    // 7, 3 gives 3, and 10 is cut to 7.
    const UINT full = D3DFullLevelCount(_width, _height);
    // Render targets have the one level they are drawn into.
    levelCount = (_usage & D3DUSAGE_RENDERTARGET) ? 1 : _levels == 0 ? full : std::min(_levels, full);
    gl_format_c gl = {};
    GLFormatOf(_format, gl);
    device->MakeCurrent();
    glGenTextures(1, &texture);
    BindForUpload(_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D, texture);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // Tells OpenGL where the chain ends, so that a texture with fewer levels than the full chain
    // still counts as complete for mipmapped sampling.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levelCount - 1));
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
    for (UINT face = 0; face < faces; ++face)
    {
        // OpenGL numbers the six face targets in a row from positive X, so adding the face index
        // finds the right one.
        const GLenum faceTarget = _cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        // Every face starts again from the full size, since the inner loop halves these.
        UINT width = _width, height = _height;
        for (UINT level = 0; level < levelCount; ++level)
        {
            // Reserves the level without pixels; a later UnlockRect or drawing into it supplies
            // them. The texture stays bound throughout the loops.
            glTexImage2D(faceTarget, GLint(level), GLint(gl.internal), GLsizei(width), GLsizei(height), 0,
                         gl.format, gl.type, nullptr);
            const D3DSURFACE_DESC desc = {
                _format, D3DRTYPE_SURFACE, _usage, _pool, D3DMULTISAMPLE_NONE, 0, width, height};
            // Surfaces are stored face by face, each with its levels from largest to smallest, so
            // with 3 levels, level 1 of face 2 is at 2 * 3 + 1 = 7.
            surfaces.push_back(new gl_surface_c(device, desc, texture, faceTarget, GLint(level)));
            // Stops each side at 1 so a long texture keeps valid sizes: 8 x 2 is followed by 4 x
            // 1, 2 x 1 and 1 x 1.
            width = std::max(1u, width / 2);
            height = std::max(1u, height / 2);
        }
    }
}

gl_levels_c::~gl_levels_c()
{
    // Surfaces are counted objects, so the reference held here is released instead of the surface
    // being deleted.
    for (gl_surface_c* surface : surfaces)
        surface->Release();
    device->MakeCurrent();
    glDeleteTextures(1, &texture);
}

// Asks the texture for its type to choose between the two classes, as the base interface gives no
// access to the levels. Null returns 0 and leaves _target as it was.
unsigned GLTextureOf(IDirect3DBaseTexture9* _texture, unsigned& _target)
{
    if (!_texture)
        return 0;
    const gl_levels_c* levels = nullptr;
    if (_texture->GetType() == D3DRTYPE_TEXTURE)
        levels = &static_cast<gl_texture_c*>(static_cast<IDirect3DTexture9*>(_texture))->Levels();
    else if (_texture->GetType() == D3DRTYPE_CUBETEXTURE)
        levels = &static_cast<gl_cube_texture_c*>(static_cast<IDirect3DCubeTexture9*>(_texture))->Levels();
    if (!levels)
        return 0;
    _target = levels->Target();
    return levels->Texture();
}

// Maps null to 0, so a caller can bind the result to mean no buffer.
unsigned GLBufferOf(IDirect3DVertexBuffer9* _buffer)
{
    return _buffer ? static_cast<gl_vertex_buffer_c*>(_buffer)->Name() : 0;
}

unsigned GLBufferOf(IDirect3DIndexBuffer9* _buffer)
{
    return _buffer ? static_cast<gl_index_buffer_c*>(_buffer)->Name() : 0;
}

namespace
{
// The device makes a texture of every format it has an OpenGL layout for, also those the profile
// does not advertise (R8G8B8, R3G3B2), so that callers choosing by the profile fall back as they
// would on hardware without them; render targets and cube faces keep the profile's limits.
bool CanMake(D3DFORMAT _format, DWORD _usage, D3DRESOURCETYPE _resource)
{
    // A missing OpenGL layout rules a format out before the profile is asked.
    gl_format_c gl;
    if (!GLFormatOf(_format, gl))
        return false;
    const bool advertised = SUCCEEDED(d3d9_profile::CheckDeviceFormat(
        D3DDEVTYPE_HAL, d3d9_profile::displayFormat, _usage, _resource, _format));
    // The two extra formats pass only with a usage of 0; with any usage flag set, the profile
    // alone decides.
    return advertised || (_usage == 0 && (_format == D3DFMT_R8G8B8 || _format == D3DFMT_R3G3B2));
}
} // namespace

// A size of 0 is refused here because the level count and the halving need a first level of at
// least 1 x 1.
IDirect3DTexture9* GLCreateTexture(gl_device_c* _device, UINT _width, UINT _height, UINT _levels,
                                   DWORD _usage, D3DFORMAT _format, D3DPOOL _pool)
{
    if (_width == 0 || _height == 0 || !CanMake(_format, _usage, D3DRTYPE_TEXTURE))
        return nullptr;
    return new gl_texture_c(_device, _device, false, _width, _height, _levels, _usage, _format, _pool);
}

IDirect3DCubeTexture9* GLCreateCubeTexture(gl_device_c* _device, UINT _edge, UINT _levels, DWORD _usage,
                                           D3DFORMAT _format, D3DPOOL _pool)
{
    if (_edge == 0 || !CanMake(_format, _usage, D3DRTYPE_CUBETEXTURE))
        return nullptr;
    return new gl_cube_texture_c(_device, _device, true, _edge, _edge, _levels, _usage, _format, _pool);
}

// An empty buffer is refused, so Lock has at least one byte to point at.
IDirect3DVertexBuffer9* GLCreateVertexBuffer(gl_device_c* _device, const D3DVERTEXBUFFER_DESC& _desc)
{
    return _desc.Size == 0 ? nullptr : new gl_vertex_buffer_c(_device, _desc);
}

// Only 16-bit and 32-bit indices are accepted; the size is not compared with the index width.
IDirect3DIndexBuffer9* GLCreateIndexBuffer(gl_device_c* _device, const D3DINDEXBUFFER_DESC& _desc)
{
    if (_desc.Size == 0 || (_desc.Format != D3DFMT_INDEX16 && _desc.Format != D3DFMT_INDEX32))
        return nullptr;
    return new gl_index_buffer_c(_device, _desc);
}
