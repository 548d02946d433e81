// Plain OpenGL beside the OpenGL device, for benchmarks that set the device against the least work
// OpenGL itself does, and the device's own counters they report. Code above the platform layer
// sees no OpenGL header through this.
#pragma once

#include "platform/d3d9/d3d9.h"

// On the context of _device (an OpenGL device): makes a texture of the _width x _height BGRA
// image (8 bits a channel, rows top-down) with glTexImage2D, builds its mipmaps with
// glGenerateMipmap, waits for OpenGL to finish and deletes it. False when _device is not an
// OpenGL device.
bool GLRawUploadBGRA(IDirect3DDevice9* _device, const void* _pixels, int _width, int _height);

// Programs the OpenGL device's fixed-function pipeline has generated so far; 0 for any other
// device.
unsigned GLProgramVariantCount(IDirect3DDevice9* _device);

// With _every, each draw of the OpenGL device _device builds its pipeline key and loads all its
// uniforms as if every state had changed, as the device did before it built them on change: the
// baseline of the benchmarks. Nothing for any other device.
void GLRebuildEveryDraw(IDirect3DDevice9* _device, bool _every);

// Waits until OpenGL has done everything asked of _device so far (nothing for any other device).
void GLFinish(IDirect3DDevice9* _device);

// Geometry drawn the plainest way OpenGL allows, on the context of an OpenGL device: positions and
// 32-bit indices in buffers of their own, one trivial program (a matrix times the position, one
// colour). The least work any renderer must do to draw the same triangles.
class gl_raw_mesh_c
{
public:
    // Uploads _vertex_count positions (three floats each) and _index_count indices. Nothing is
    // made when _device is not an OpenGL device or the data is empty; IsValid says so.
    gl_raw_mesh_c(IDirect3DDevice9* _device, const float* _positions, unsigned _vertex_count,
                  const unsigned* _indices, unsigned _index_count);
    // The same with one texture over it: _tex_coords holds two floats a vertex, and _pixels a
    // _width x _height BGRA image (8 bits a channel) that is mipmapped and read with trilinear
    // filtering and wrapping, as a renderer's mipmapped colour map is.
    gl_raw_mesh_c(IDirect3DDevice9* _device, const float* _positions, const float* _tex_coords,
                  unsigned _vertex_count, const unsigned* _indices, unsigned _index_count,
                  const void* _pixels, int _width, int _height);
    ~gl_raw_mesh_c();
    gl_raw_mesh_c(const gl_raw_mesh_c&) = delete;
    gl_raw_mesh_c& operator=(const gl_raw_mesh_c&) = delete;

    bool IsValid() const { return program != 0; }

    // One frame into the device's back buffer: clears colour and depth, draws every triangle once
    // per matrix (_count column-major 4 x 4 matrices from position to clip space) with depth test
    // and back faces culled,
    // the texture on unit 0 when there is one, and waits for OpenGL to finish. The program, vertex
    // array and unit 0's texture the device had bound are put back.
    void DrawFrame(const float* _matrices, unsigned _count);

private:
    void Build(IDirect3DDevice9* _device, const float* _positions, const float* _tex_coords,
               unsigned _vertex_count, const unsigned* _indices, unsigned _index_count, const void* _pixels,
               int _width, int _height);

    IDirect3DDevice9* device = nullptr;
    unsigned program = 0;
    unsigned texture = 0;
    unsigned texCoordBuffer = 0;
    int matrixLocation = -1;
    unsigned vertexArray = 0;
    unsigned vertexBuffer = 0;
    unsigned indexBuffer = 0;
    unsigned indexCount = 0;
};
