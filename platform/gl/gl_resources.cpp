/*
 * Gives Direct3D 9 textures, surfaces and buffers their OpenGL objects. The GLCreate functions
 * build an object whose constructor makes the OpenGL name and reserves its store without data. The
 * contents follow through the Unlocked overrides, which send the bytes kept in memory to OpenGL
 * after a lock that may have written them. GLTextureOf, GLBufferOf and GLAttributeLocation lead
 * from Direct3D objects and usages to the OpenGL names and locations. OpenGL works on the current
 * context, so the device's context is made current before anything is created, filled or deleted.
 */
#include "platform/gl/gl_resources.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>

#include "platform/gl/gl_device.h"

namespace
{
// The unit uploads bind textures on, past the units of the texture stages, so that an upload
// leaves every stage's binding alone.
constexpr GLenum uploadUnit = GL_TEXTURE0 + d3d9_state_record_c::samplerCount;

// One row of the table GLFormatOf searches: a Direct3D format and the OpenGL layout copied out for
// it.
struct format_entry_c
{
    D3DFORMAT format;
    gl_format_c gl;
};

// Short names for the swizzles below, which list the sources of the shader's red, green, blue and
// alpha in that order: {R, R, R, G} spreads the first byte over the colour and takes alpha from
// the second.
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

// A cube face is a target for glTexImage2D and glTexSubImage2D but not for glBindTexture, so every
// target other than GL_TEXTURE_2D binds the whole cube map. The upload unit stays active
// afterwards: code that binds a texture for a stage has to select its own unit first.
void BindForUpload(GLenum _target, GLuint _texture)
{
    glActiveTexture(uploadUnit);
    glBindTexture(_target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, _texture);
}

// Vertex and index buffers: the bytes in memory and an OpenGL buffer they go to at each unlock.
template <class I, class DESC, GLenum TARGET> class gl_buffer_c : public d3d9_buffer_c<I, DESC>
{
public:
    // The store gets its full size here, with undefined contents, because the glBufferSubData in
    // Unlocked can only write into a store that exists. The base class is built first, so Bytes()
    // can already be asked for the size.
    gl_buffer_c(gl_device_c* _device, const DESC& _desc)
        : d3d9_buffer_c<I, DESC>(_device, _desc), device(_device)
    {
        device->MakeCurrent();
        glGenBuffers(1, &name);
        Bind();
        glBufferData(TARGET, GLsizeiptr(this->Bytes().size()), nullptr,
                     (_desc.Usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    }

    GLuint Name() const { return name; }

protected:
    // Protected, so outside code cannot delete a buffer directly. The device is still used here
    // and has to outlive its buffers.
    ~gl_buffer_c() override
    {
        device->MakeCurrent();
        glDeleteBuffers(1, &name);
    }

    // Sends only the locked range, unless the store is being discarded: 64 bytes locked at 256
    // update bytes 256 to 319. A discard sends the whole array, since the new store holds nothing
    // of the old one and the bytes outside the lock would otherwise be lost to OpenGL.
    void Unlocked(UINT _start, UINT _size, DWORD _flags) override
    {
        if (_flags & D3DLOCK_READONLY)
            return;
        const std::vector<BYTE>& bytes = this->Bytes();
        device->MakeCurrent();
        Bind();
        // A discard hands OpenGL a new store, so a draw still reading the old one never waits.
        if ((_flags & D3DLOCK_DISCARD) && (this->Desc().Usage & D3DUSAGE_DYNAMIC))
            glBufferData(TARGET, GLsizeiptr(bytes.size()), bytes.data(), GL_DYNAMIC_DRAW);
        else if (_size != 0)
            glBufferSubData(TARGET, GLintptr(_start), GLsizeiptr(_size), bytes.data() + _start);
    }

private:
    // An index buffer binds to the vertex array in use: the device binds its indices again before
    // each draw (BindVertexInput).
    void Bind() { glBindBuffer(TARGET, name); }

    // A plain pointer through which this class takes no reference.
    gl_device_c* device;
    GLuint name = 0;
};

using gl_vertex_buffer_c = gl_buffer_c<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC, GL_ARRAY_BUFFER>;
using gl_index_buffer_c = gl_buffer_c<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC, GL_ELEMENT_ARRAY_BUFFER>;

using gl_texture_c = d3d9_texture_c<gl_levels_c>;
using gl_cube_texture_c = d3d9_cube_texture_c<gl_levels_c>;
} // namespace

// Leaves _gl untouched when it returns false, so a caller that goes on regardless has to
// initialise it.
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

// The usage picks a base location and the index is added or checked against what the programs
// read: COLOR 1 gives 5, TEXCOORD 3 gives 11, and TEXCOORD 8 gives -1 because 8 + 8 would pass the
// last location, 15.
int GLAttributeLocation(BYTE _usage, BYTE _usage_index)
{
    switch (_usage)
    {
    case D3DDECLUSAGE_POSITION:
        return _usage_index == 0 ? 0 : _usage_index == 1 ? 6 : -1;
    // Transformed positions share location 0 with ordinary ones, so one vertex layout can feed
    // only one of the two.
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
                           unsigned _target, int _level, d3d9_owner_c _owner)
    : d3d9_surface_c(_device, _desc, !(_desc.Usage & D3DUSAGE_RENDERTARGET), _owner), device(_device),
      texture(_texture), target(_target), level(_level)
{
}

// Sends the whole level whatever part was locked, as no rectangle is passed in.
void gl_surface_c::Unlocked(DWORD _flags)
{
    const D3DSURFACE_DESC& desc = Desc();
    gl_format_c gl;
    // The format lookup comes last because it also fills gl, which is needed only once there is
    // something to upload. A texture name of 0 marks a plain surface, whose bytes in memory are
    // all there is.
    if ((_flags & D3DLOCK_READONLY) || texture == 0 || !GLFormatOf(desc.Format, gl))
        return;
    device->MakeCurrent();
    BindForUpload(target, texture);
    // Rows are packed at the format's own pitch (R8G8B8 rows need not be 4-byte aligned).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A row length of 0 means rows as long as the upload is wide. Both unpack settings belong to
    // the context and keep their last values, so they are set for each upload. With alignment 4,
    // an R8G8B8 row of 5 pixels would be stepped over as 16 bytes instead of 15.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(target, level, 0, 0, GLsizei(desc.Width), GLsizei(desc.Height), gl.format, gl.type,
                    Bits());
}

// ---- Textures ----

gl_levels_c::gl_levels_c(d3d9_owner_c _owner, gl_device_c* _device, bool _cube, UINT _width, UINT _height,
                         UINT _levels, DWORD _usage, D3DFORMAT _format, D3DPOOL _pool)
    : device(_device), target(_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D)
{
    const UINT count = _levels;
    // Zeroed because the lookup's result is not tested here; the create functions turn unknown
    // formats away before this runs.
    gl_format_c gl = {};
    GLFormatOf(_format, gl);
    device->MakeCurrent();
    glGenTextures(1, &texture);
    BindForUpload(_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D, texture);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // The highest level is an index, so 4 levels give 3. Left at OpenGL's default of 1000, a
    // shorter chain would count as incomplete and could not be sampled with mipmaps. The count has
    // to be at least 1.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(count - 1));
    // The swizzle is stored with the texture, so shaders need no case for each format: an L8 texel
    // of 255 reads as (1, 1, 1, 1).
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
    // The callback reserves one level's store and makes its surface. It relies on the texture
    // still being bound to the upload unit.
    MakeLevels(_cube ? 6 : 1, count, _width, _height, _usage, _format, _pool,
               [&](UINT _face, UINT _level, const D3DSURFACE_DESC& _desc)
               {
                   // The six face targets are consecutive values in Direct3D's face order, so face
                   // 2 is positive Y.
                   const GLenum faceTarget = _cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + _face : GL_TEXTURE_2D;
                   glTexImage2D(faceTarget, GLint(_level), GLint(gl.internal), GLsizei(_desc.Width),
                                GLsizei(_desc.Height), 0, gl.format, gl.type, nullptr);
                   // The surface is given the texture's name for its uploads but does not own it;
                   // the destructor below deletes it once for all levels.
                   return new gl_surface_c(device, _desc, texture, faceTarget, GLint(_level), _owner);
               });
}

gl_levels_c::~gl_levels_c()
{
    device->MakeCurrent();
    glDeleteTextures(1, &texture);
}

// _target is written only when a texture is found. GetType chooses the class to cast to, and the
// casts themselves check nothing.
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

// Null gives 0, the name that binds no buffer in OpenGL.
unsigned GLBufferOf(IDirect3DVertexBuffer9* _buffer)
{
    return _buffer ? static_cast<gl_vertex_buffer_c*>(_buffer)->Name() : 0;
}

unsigned GLBufferOf(IDirect3DIndexBuffer9* _buffer)
{
    return _buffer ? static_cast<gl_index_buffer_c*>(_buffer)->Name() : 0;
}

// The format is tested before anything is built. The arguments after the first _device match the
// parameters of gl_levels_c that follow its owner.
IDirect3DTexture9* GLCreateTexture(gl_device_c* _device, UINT _width, UINT _height, UINT _levels,
                                   DWORD _usage, D3DFORMAT _format, D3DPOOL _pool)
{
    gl_format_c gl;
    if (!GLFormatOf(_format, gl))
        return nullptr;
    return new gl_texture_c(_device, _device, false, _width, _height, _levels, _usage, _format, _pool);
}

// A cube face is square, so the edge serves as both width and height.
IDirect3DCubeTexture9* GLCreateCubeTexture(gl_device_c* _device, UINT _edge, UINT _levels, DWORD _usage,
                                           D3DFORMAT _format, D3DPOOL _pool)
{
    gl_format_c gl;
    if (!GLFormatOf(_format, gl))
        return nullptr;
    return new gl_cube_texture_c(_device, _device, true, _edge, _edge, _levels, _usage, _format, _pool);
}

// Size and usage are taken as they come, already checked by the front end.
IDirect3DVertexBuffer9* GLCreateVertexBuffer(gl_device_c* _device, const D3DVERTEXBUFFER_DESC& _desc)
{
    return new gl_vertex_buffer_c(_device, _desc);
}

IDirect3DIndexBuffer9* GLCreateIndexBuffer(gl_device_c* _device, const D3DINDEXBUFFER_DESC& _desc)
{
    return new gl_index_buffer_c(_device, _desc);
}
