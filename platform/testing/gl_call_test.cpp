/*
 * Counts a program's OpenGL calls by defining functions with the same names as OpenGL's, which the
 * linker picks ahead of the library's. Each wrapper adds to shared atomic counters and then passes
 * its arguments on to the real function, found with dlsym. Counts reads the totals, and
 * subtracting an earlier reading from a later one gives the calls made in between. The counters
 * are never reset, so a measurement needs a reading on both sides.
 */
#include "platform/testing/gl_call_test.h"

// Must come before the header, which declares the functions themselves only when this is defined.
// The compiler then checks each wrapper's parameters against OpenGL's declaration.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{
// The values index the counters below, so a new kind also needs a larger array and a field in
// counts_c.
enum kind_e
{
    KIND_OTHER,
    KIND_UNIFORM,
    KIND_PROGRAM,
    KIND_DRAW
};

// Slot KIND_OTHER holds the total of all kinds, not just the calls without a kind of their own.
// After glEnable, glUseProgram, glUniform1i and glDrawArrays the slots read 4, 1, 1, 1 in enum
// order. Static storage starts at zero, so calls made before main count too.
std::atomic<std::uint64_t> counted[4];

// Relaxed order is enough because the counters guard no other data; each addition is still atomic,
// so calls from several threads are not lost.
void Count(kind_e _kind)
{
    counted[KIND_OTHER].fetch_add(1, std::memory_order_relaxed);
    if (_kind != KIND_OTHER)
        counted[_kind].fetch_add(1, std::memory_order_relaxed);
}

// OpenGL's own function of that name: the next definition after this program's.
void* Next(const char* _name)
{
    // RTLD_NEXT starts the search after the object that holds this code. An ordinary lookup could
    // find the wrapper itself, which would then call itself without end.
    void* found = dlsym(RTLD_NEXT, _name);
    // Stops here with the missing name, since the wrapper would otherwise call through a null
    // pointer.
    if (!found)
    {
        std::fprintf(stderr, "gl_call_test: OpenGL has no %s\n", _name);
        std::abort();
    }
    return found;
}
} // namespace

// Each counted function: counts, then calls OpenGL's own.
#define GL_COUNTED(_kind, _name, _params, _args)                                                             \
    extern "C" void APIENTRY _name _params                                                                   \
    {                                                                                                        \
        Count(_kind);                                                                                        \
        static const auto own = reinterpret_cast<void(APIENTRY*) _params>(Next(#_name));                     \
        own _args;                                                                                           \
    }

// Each line defines one wrapper. The real function is looked up on the wrapper's first call and
// kept in a local static, whose initialisation is thread-safe, so a function that is never called
// need not exist in the library. The macro fits only functions that return void, and the argument
// list must repeat the parameters in the same order.
GL_COUNTED(KIND_OTHER, glEnable, (GLenum a), (a))
GL_COUNTED(KIND_OTHER, glDisable, (GLenum a), (a))
GL_COUNTED(KIND_OTHER, glDepthMask, (GLboolean a), (a))
GL_COUNTED(KIND_OTHER, glDepthFunc, (GLenum a), (a))
GL_COUNTED(KIND_OTHER, glStencilFuncSeparate, (GLenum a, GLenum b, GLint c, GLuint d), (a, b, c, d))
GL_COUNTED(KIND_OTHER, glStencilOpSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))
GL_COUNTED(KIND_OTHER, glStencilMask, (GLuint a), (a))
GL_COUNTED(KIND_OTHER, glBlendFuncSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))
GL_COUNTED(KIND_OTHER, glBlendEquationSeparate, (GLenum a, GLenum b), (a, b))
GL_COUNTED(KIND_OTHER, glBlendColor, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))
GL_COUNTED(KIND_OTHER, glColorMaski, (GLuint a, GLboolean b, GLboolean c, GLboolean d, GLboolean e),
           (a, b, c, d, e))
GL_COUNTED(KIND_OTHER, glCullFace, (GLenum a), (a))
GL_COUNTED(KIND_OTHER, glPolygonMode, (GLenum a, GLenum b), (a, b))
GL_COUNTED(KIND_OTHER, glPolygonOffset, (GLfloat a, GLfloat b), (a, b))
GL_COUNTED(KIND_OTHER, glPointSize, (GLfloat a), (a))
GL_COUNTED(KIND_OTHER, glViewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
GL_COUNTED(KIND_OTHER, glDepthRange, (GLdouble a, GLdouble b), (a, b))
GL_COUNTED(KIND_OTHER, glScissor, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
GL_COUNTED(KIND_OTHER, glBindVertexArray, (GLuint a), (a))
GL_COUNTED(KIND_OTHER, glEnableVertexAttribArray, (GLuint a), (a))
GL_COUNTED(KIND_OTHER, glDisableVertexAttribArray, (GLuint a), (a))
GL_COUNTED(KIND_OTHER, glVertexAttribPointer,
           (GLuint a, GLint b, GLenum c, GLboolean d, GLsizei e, const void* f), (a, b, c, d, e, f))
GL_COUNTED(KIND_OTHER, glBindBuffer, (GLenum a, GLuint b), (a, b))
GL_COUNTED(KIND_OTHER, glBufferData, (GLenum a, GLsizeiptr b, const void* c, GLenum d), (a, b, c, d))
GL_COUNTED(KIND_PROGRAM, glUseProgram, (GLuint a), (a))
GL_COUNTED(KIND_UNIFORM, glUniform1i, (GLint a, GLint b), (a, b))
GL_COUNTED(KIND_UNIFORM, glUniform1f, (GLint a, GLfloat b), (a, b))
GL_COUNTED(KIND_UNIFORM, glUniform2f, (GLint a, GLfloat b, GLfloat c), (a, b, c))
GL_COUNTED(KIND_UNIFORM, glUniform3f, (GLint a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))
GL_COUNTED(KIND_UNIFORM, glUniform4f, (GLint a, GLfloat b, GLfloat c, GLfloat d, GLfloat e), (a, b, c, d, e))
GL_COUNTED(KIND_UNIFORM, glUniform3fv, (GLint a, GLsizei b, const GLfloat* c), (a, b, c))
GL_COUNTED(KIND_UNIFORM, glUniform4fv, (GLint a, GLsizei b, const GLfloat* c), (a, b, c))
GL_COUNTED(KIND_UNIFORM, glUniformMatrix3fv, (GLint a, GLsizei b, GLboolean c, const GLfloat* d),
           (a, b, c, d))
GL_COUNTED(KIND_UNIFORM, glUniformMatrix4fv, (GLint a, GLsizei b, GLboolean c, const GLfloat* d),
           (a, b, c, d))
GL_COUNTED(KIND_OTHER, glSamplerParameteri, (GLuint a, GLenum b, GLint c), (a, b, c))
GL_COUNTED(KIND_OTHER, glSamplerParameterf, (GLuint a, GLenum b, GLfloat c), (a, b, c))
GL_COUNTED(KIND_OTHER, glSamplerParameterfv, (GLuint a, GLenum b, const GLfloat* c), (a, b, c))
GL_COUNTED(KIND_OTHER, glActiveTexture, (GLenum a), (a))
GL_COUNTED(KIND_OTHER, glBindTexture, (GLenum a, GLuint b), (a, b))
GL_COUNTED(KIND_DRAW, glDrawArrays, (GLenum a, GLint b, GLsizei c), (a, b, c))
GL_COUNTED(KIND_DRAW, glDrawElements, (GLenum a, GLsizei b, GLenum c, const void* d), (a, b, c, d))
GL_COUNTED(KIND_DRAW, glDrawElementsBaseVertex, (GLenum a, GLsizei b, GLenum c, const void* d, GLint e),
           (a, b, c, d, e))

namespace gl_call_test
{
// The values follow the field order of counts_c: calls, uniforms, programs, draws. The four loads
// are not one snapshot: a draw on another thread between the first and the last shows in draws but
// not yet in calls. For exact figures, read while no other thread calls OpenGL.
counts_c Counts()
{
    return {counted[KIND_OTHER].load(std::memory_order_relaxed),
            counted[KIND_UNIFORM].load(std::memory_order_relaxed),
            counted[KIND_PROGRAM].load(std::memory_order_relaxed),
            counted[KIND_DRAW].load(std::memory_order_relaxed)};
}

// The later reading goes on the left: 120 calls minus 100 gives 20. The fields are unsigned, so
// swapped operands wrap round to huge numbers instead of going negative.
counts_c operator-(const counts_c& _later, const counts_c& _earlier)
{
    return {_later.calls - _earlier.calls, _later.uniforms - _earlier.uniforms,
            _later.programs - _earlier.programs, _later.draws - _earlier.draws};
}
} // namespace gl_call_test
