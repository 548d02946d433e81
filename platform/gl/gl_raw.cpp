/*
 * Drives OpenGL directly beside the Direct3D-style device: test uploads, device counters and
 * switches, and a mesh drawn with its own small programs instead of the generated pipeline. Each
 * entry point casts the interface to `gl_device_c`, does no GL work if that fails, and makes the
 * context current before its own GL calls. A mesh is built once by `Build`, which links a program
 * and fills a vertex array, and is then drawn any number of times by `DrawFrame`. The context is
 * shared with the device, so the bindings touched here are mostly saved and put back.
 */
#include "platform/gl/gl_raw.h"

#include <cstddef>

// Must come before the include: glcorearb.h declares callable functions only when this is defined,
// otherwise just the pointer types.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_pipeline.h"

namespace
{
// A mipmapped texture of the _width x _height BGRA image, made and left bound on the unit after the
// last stage, as the device's own uploads are, so that no stage loses its texture.
GLuint UploadMipmapped(const void* _pixels, int _width, int _height)
{
    glActiveTexture(GL_TEXTURE0 + d3d9_state_record_c::samplerCount);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Unpack state persists in the context, so both values are set here. Row length 0 means rows
    // of exactly _width pixels, and at 4 bytes a pixel each row already meets the alignment: 3
    // pixels take 12 bytes, with no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _width, _height, 0, GL_BGRA, GL_UNSIGNED_BYTE, _pixels);
    glGenerateMipmap(GL_TEXTURE_2D);
    return texture;
}
} // namespace

bool GLRawUploadBGRA(IDirect3DDevice9* _device, const void* _pixels, int _width, int _height)
{
    auto* device = dynamic_cast<gl_device_c*>(_device);
    if (!device || !_pixels || _width <= 0 || _height <= 0)
        return false;
    device->MakeCurrent();
    const GLuint texture = UploadMipmapped(_pixels, _width, _height);
    // Waits until the upload and the mipmap generation have completed, so the time this call takes
    // includes both.
    glFinish();
    glDeleteTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

unsigned GLProgramVariantCount(IDirect3DDevice9* _device)
{
    // The cast yields null for a null pointer as well as for another kind of device, and both
    // report 0.
    const auto* device = dynamic_cast<gl_device_c*>(_device);
    return device ? device->GetProgramVariantCount() : 0;
}

void GLRebuildEveryDraw(IDirect3DDevice9* _device, bool _every)
{
    if (auto* device = dynamic_cast<gl_device_c*>(_device))
        device->SetRebuildEveryDraw(_every);
}

void GLFinish(IDirect3DDevice9* _device)
{
    auto* device = dynamic_cast<gl_device_c*>(_device);
    if (!device)
        return;
    device->MakeCurrent();
    glFinish();
}

namespace
{
const char* const kRawVertexSource = "#version 330 core\n"
                                     "layout(location = 0) in vec3 position;\n"
                                     "uniform mat4 matrix;\n"
                                     "void main() { gl_Position = matrix * vec4(position, 1.0); }\n";
const char* const kRawFragmentSource = "#version 330 core\n"
                                       "out vec4 colour;\n"
                                       "void main() { colour = vec4(0.8, 0.7, 0.6, 1.0); }\n";
const char* const kTexturedVertexSource =
    "#version 330 core\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec2 texCoord;\n"
    "uniform mat4 matrix;\n"
    "out vec2 uv;\n"
    "void main() { uv = texCoord; gl_Position = matrix * vec4(position, 1.0); }\n";
const char* const kTexturedFragmentSource = "#version 330 core\n"
                                            "uniform sampler2D map;\n"
                                            "in vec2 uv;\n"
                                            "out vec4 colour;\n"
                                            "void main() { colour = texture(map, uv); }\n";

// A buffer of _count vertices' _components floats each, fed to attribute _location of the bound
// vertex array.
GLuint AttributeBuffer(GLuint _location, GLint _components, const float* _data, unsigned _count)
{
    // The caller must have bound the target vertex array. glVertexAttribPointer records whichever
    // buffer is bound to GL_ARRAY_BUFFER at that moment, so the bind has to precede it. Data is
    // tightly packed: 1000 positions of 3 floats make a stride of 12 and a buffer of 12000 bytes.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(_count) * _components * GLsizeiptr(sizeof(float)), _data,
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(_location);
    glVertexAttribPointer(_location, _components, GL_FLOAT, GL_FALSE, _components * GLsizei(sizeof(float)),
                          nullptr);
    return buffer;
}
} // namespace

gl_raw_mesh_c::gl_raw_mesh_c(IDirect3DDevice9* _device, const float* _positions, unsigned _vertex_count,
                             const unsigned* _indices, unsigned _index_count)
{
    // Null texture coordinates make `Build` choose the plain-coloured program and skip the
    // texture.
    Build(_device, _positions, nullptr, _vertex_count, _indices, _index_count, nullptr, 0, 0);
}

gl_raw_mesh_c::gl_raw_mesh_c(IDirect3DDevice9* _device, const float* _positions, const float* _tex_coords,
                             unsigned _vertex_count, const unsigned* _indices, unsigned _index_count,
                             const void* _pixels, int _width, int _height)
{
    // Checked here because `Build` tests only the geometry; with an incomplete image or no
    // coordinates nothing is built.
    if (_tex_coords && _pixels && _width > 0 && _height > 0)
        Build(_device, _positions, _tex_coords, _vertex_count, _indices, _index_count, _pixels, _width,
              _height);
}

void gl_raw_mesh_c::Build(IDirect3DDevice9* _device, const float* _positions, const float* _tex_coords,
                          unsigned _vertex_count, const unsigned* _indices, unsigned _index_count,
                          const void* _pixels, int _width, int _height)
{
    auto* gl = dynamic_cast<gl_device_c*>(_device);
    if (!gl || !_positions || !_indices || _vertex_count == 0 || _index_count == 0)
        return;
    gl->MakeCurrent();
    const bool textured = _tex_coords != nullptr;
    const GLuint vertex =
        GLCompileShader(true, textured ? kTexturedVertexSource : kRawVertexSource, "raw vertex program");
    const GLuint fragment = GLCompileShader(false, textured ? kTexturedFragmentSource : kRawFragmentSource,
                                            "raw fragment program");
    if (vertex && fragment)
    {
        const GLuint linked = glCreateProgram();
        glAttachShader(linked, vertex);
        glAttachShader(linked, fragment);
        glLinkProgram(linked);
        GLint status = GL_FALSE;
        glGetProgramiv(linked, GL_LINK_STATUS, &status);
        // `program` is assigned only on a successful link. After a failure it keeps its initial
        // value, which the test below relies on being zero.
        if (status == GL_TRUE)
            program = linked;
        else
            glDeleteProgram(linked);
    }
    // A shader attached to a linked program is only marked for deletion and lives until that
    // program goes. The separate tests also cover one stage compiling and the other not.
    if (vertex)
        glDeleteShader(vertex);
    if (fragment)
        glDeleteShader(fragment);
    if (!program)
        return;
    // Set only once a program exists, since `DrawFrame` and the destructor take the device from
    // here.
    device = _device;
    matrixLocation = glGetUniformLocation(program, "matrix");
    indexCount = _index_count;

    GLint oldVertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &oldVertexArray);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    vertexBuffer = AttributeBuffer(0, 3, _positions, _vertex_count);
    if (textured)
        texCoordBuffer = AttributeBuffer(1, 2, _tex_coords, _vertex_count);
    glGenBuffers(1, &indexBuffer);
    // The element buffer binding belongs to the vertex array, so this must happen while the new
    // one is bound; `DrawFrame` then gets the indices by binding the vertex array alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(_index_count) * GLsizeiptr(sizeof(unsigned)), _indices,
                 GL_STATIC_DRAW);
    glBindVertexArray(GLuint(oldVertexArray));
    if (textured)
    {
        texture = UploadMipmapped(_pixels, _width, _height);
        // These act on the texture that `UploadMipmapped` left bound on the active unit, so they
        // must run before unit 0 is selected again.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glActiveTexture(GL_TEXTURE0);
        GLint oldProgram = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &oldProgram);
        // glUniform1i writes to the program in use, so this one is put in use briefly. The sampler
        // reads unit 0, where `DrawFrame` binds the texture.
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "map"), 0);
        glUseProgram(GLuint(oldProgram));
    }
}

gl_raw_mesh_c::~gl_raw_mesh_c()
{
    // The stored pointer is dereferenced here, so the device must outlive the mesh.
    auto* gl = dynamic_cast<gl_device_c*>(device);
    if (!gl)
        return;
    gl->MakeCurrent();
    glDeleteBuffers(1, &indexBuffer);
    glDeleteBuffers(1, &vertexBuffer);
    if (texCoordBuffer)
        glDeleteBuffers(1, &texCoordBuffer);
    if (texture)
        glDeleteTextures(1, &texture);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteProgram(program);
}

// _matrices holds _count matrices of 16 floats, column by column, each taking positions straight
// to clip space. The mesh is drawn once per matrix into the current framebuffer and viewport; a
// count of 0 still clears.
void gl_raw_mesh_c::DrawFrame(const float* _matrices, unsigned _count)
{
    auto* gl = dynamic_cast<gl_device_c*>(device);
    if (!gl || !program)
        return;
    gl->MakeCurrent();
    GLint oldProgram = 0, oldVertexArray = 0, oldUnit = 0, oldTexture = 0, oldSampler = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &oldProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &oldVertexArray);
    // Read before switching to unit 0, because the texture and sampler queries below report the
    // active unit's bindings.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &oldUnit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
    glGetIntegerv(GL_SAMPLER_BINDING, &oldSampler);
    if (texture)
    {
        // The texture's own filtering, not the device's sampler object for stage 0.
        glBindSampler(0, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    // glClear obeys the write masks, so both are opened first; with depth writes off the old
    // depths would survive.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Back faces culled as a renderer culls a closed mesh (the device's front faces are clockwise).
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    // The depth, culling, blend, stencil, mask and clear settings stay as set here after the call;
    // only the program, vertex array, active unit and unit 0's texture and sampler are restored.
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    for (unsigned i = 0; i < _count; ++i)
    {
        // Matrix i starts at float 16 * i, so the third begins at 32; widening i first keeps the
        // product from wrapping at 32 bits.
        glUniformMatrix4fv(matrixLocation, 1, GL_FALSE, _matrices + 16 * std::size_t(i));
        glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_INT, nullptr);
    }
    glFinish();
    // Unit 0 is still active here, so its texture goes back before the caller's unit is selected.
    glBindTexture(GL_TEXTURE_2D, GLuint(oldTexture));
    glBindSampler(0, GLuint(oldSampler));
    glActiveTexture(GLenum(oldUnit));
    glBindVertexArray(GLuint(oldVertexArray));
    glUseProgram(GLuint(oldProgram));
}
