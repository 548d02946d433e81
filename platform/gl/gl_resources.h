// The resources of the OpenGL Direct3D 9 device: textures and their surfaces, plain surfaces, and
// vertex and index buffers. Only the OpenGL device and its tests include this.
//
// Every lockable resource keeps its bytes in memory as Direct3D lays them out; an unlock sends
// them to its OpenGL object, so a lock reads what was last written. Rows run top-down in memory
// and in OpenGL alike (the device's clip space puts row 0 at the top), so nothing is turned over.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9_objects.h"

// How a Direct3D colour format lives in OpenGL: the internal format, the client format and type
// its Direct3D bytes are sent and read back in, and the swizzle that gives the shaders Direct3D's
// channels (alpha read as 1 for the X formats, grey to RGB for L8, alpha only for A8).
struct gl_format_c
{
    unsigned internal;
    unsigned format;
    unsigned type;
    int swizzle[4];
};

// False for a format the device makes no textures of.
bool GLFormatOf(D3DFORMAT _format, gl_format_c& _gl);

// The vertex attribute location programs read a declaration usage from: position 0, blend weights
// 1, blend indices 2, normal 3, colours 4 and 5, the second position and normal (tweening) 6 and
// 7, texture coordinates 8-15. -1 for a usage the programs have no input for (OpenGL promises
// only 16 attributes).
int GLAttributeLocation(BYTE _usage, BYTE _usage_index);

class gl_device_c;

// A surface: a level of a texture (its face of a cube texture), or a plain surface of memory only.
// Render-target levels live in OpenGL only and cannot be locked.
class gl_surface_c : public d3d9_surface_c
{
public:
    // _texture 0: a plain surface. _target: GL_TEXTURE_2D or a cube face's target. _owner: the
    // texture of a level.
    gl_surface_c(gl_device_c* _device, const D3DSURFACE_DESC& _desc, unsigned _texture, unsigned _target,
                 int _level, d3d9_owner_c _owner = {});

    unsigned Texture() const { return texture; }
    unsigned Target() const { return target; }
    int Level() const { return level; }

protected:
    // Sends the pixels to the level's texture, unless the lock was only for reading.
    void Unlocked(DWORD _flags) override;

private:
    gl_device_c* device;
    unsigned texture;
    unsigned target;
    int level;
};

// The OpenGL texture and the surfaces of its levels, for each face.
class gl_levels_c : public d3d9_levels_c<gl_surface_c>
{
public:
    gl_levels_c(d3d9_owner_c _owner, gl_device_c* _device, bool _cube, UINT _width, UINT _height,
                UINT _levels, DWORD _usage, D3DFORMAT _format, D3DPOOL _pool);
    ~gl_levels_c();

    unsigned Texture() const { return texture; }
    unsigned Target() const { return target; }

private:
    gl_device_c* device;
    unsigned texture = 0;
    unsigned target = 0;
};

// The OpenGL texture name and target of a texture this device made; 0 for anything else.
unsigned GLTextureOf(IDirect3DBaseTexture9* _texture, unsigned& _target);

// The OpenGL buffer behind a vertex or index buffer this device made; 0 for anything else.
unsigned GLBufferOf(IDirect3DVertexBuffer9* _buffer);
unsigned GLBufferOf(IDirect3DIndexBuffer9* _buffer);

// Makes the device's resources, their arguments checked by the front end (_levels: the number of
// levels, the full chain resolved); each returns null for what the device cannot make.
IDirect3DTexture9* GLCreateTexture(gl_device_c* _device, UINT _width, UINT _height, UINT _levels,
                                   DWORD _usage, D3DFORMAT _format, D3DPOOL _pool);
IDirect3DCubeTexture9* GLCreateCubeTexture(gl_device_c* _device, UINT _edge, UINT _levels, DWORD _usage,
                                           D3DFORMAT _format, D3DPOOL _pool);
IDirect3DVertexBuffer9* GLCreateVertexBuffer(gl_device_c* _device, const D3DVERTEXBUFFER_DESC& _desc);
IDirect3DIndexBuffer9* GLCreateIndexBuffer(gl_device_c* _device, const D3DINDEXBUFFER_DESC& _desc);
