/*
 * Runs a Direct3D 9 device on an OpenGL 3.3 core context. Render state changes set dirty bits or
 * change counts; a draw or clear calls FlushState to send the dirty groups, and PrepareDraw then
 * binds the vertex input, picks a program by its pipeline key and loads the uniforms. Drawing goes
 * into an offscreen back buffer, which Show puts on a window through the gamma ramp before it
 * restores the device's own bindings. OpenGL calls need the device's context current, which
 * MakeCurrent sees to. The Direct3D object at the end answers capability questions and creates the
 * devices.
 */
#include "platform/gl/gl_device.h"

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/d3d9/d3d9_pixels.h"
#include "platform/gl/gl_resources.h"
#include "platform/win/win_time.h"
#include "platform/win/win_window.h"
#include "platform/win/win_window_sdl.h"

namespace
{
// ---- Direct3D values as OpenGL values ----

GLenum CompareFunction(DWORD _compare)
{
    // D3DCMP_NEVER .. D3DCMP_ALWAYS are 1 .. 8 in the order of GL_NEVER .. GL_ALWAYS.
    return _compare >= D3DCMP_NEVER && _compare <= D3DCMP_ALWAYS ? GL_NEVER + (_compare - D3DCMP_NEVER)
                                                                 : GL_ALWAYS;
}

// The plain names mean different things in the two APIs: GL_INCR and GL_DECR stop at the ends of
// the range as INCRSAT and DECRSAT do, while Direct3D's INCR and DECR wrap, so 255 plus one gives
// 0. D3DSTENCILOP_KEEP and unknown values end in the default.
GLenum StencilOperation(DWORD _operation)
{
    switch (_operation)
    {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

// D3DBLEND_ONE has no case of its own and takes the default, as does a value out of range. The two
// BOTH* values would get GL_ONE here as well; BlendPair handles them as sources before it calls
// this.
GLenum BlendFactor(DWORD _blend)
{
    switch (_blend)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// Source and destination factors of one blend pair; the BOTH* sources set the destination too.
void BlendPair(DWORD _source, DWORD _destination, GLenum& _gl_source, GLenum& _gl_destination)
{
    // The destination argument is ignored for the BOTH* sources: BOTHSRCALPHA with D3DBLEND_ZERO
    // as the destination still gives GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA.
    if (_source == D3DBLEND_BOTHSRCALPHA)
    {
        _gl_source = GL_SRC_ALPHA;
        _gl_destination = GL_ONE_MINUS_SRC_ALPHA;
    }
    else if (_source == D3DBLEND_BOTHINVSRCALPHA)
    {
        _gl_source = GL_ONE_MINUS_SRC_ALPHA;
        _gl_destination = GL_SRC_ALPHA;
    }
    else
    {
        _gl_source = BlendFactor(_source);
        _gl_destination = BlendFactor(_destination);
    }
}

// The operand order agrees in both APIs: SUBTRACT is source minus destination and REVSUBTRACT is
// destination minus source, so the names map straight across. D3DBLENDOP_ADD and unknown values
// take the default.
GLenum BlendOperation(DWORD _operation)
{
    switch (_operation)
    {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// _target is the index of a draw buffer, as each render target has a write mask of its own.
// ClearTargets overrides them together with glColorMask and marks DIRTY_MASKS, so that FlushState
// sends them through here again.
void ColourMask(GLuint _target, DWORD _mask)
{
    glColorMaski(_target, (_mask & D3DCOLORWRITEENABLE_RED) != 0, (_mask & D3DCOLORWRITEENABLE_GREEN) != 0,
                 (_mask & D3DCOLORWRITEENABLE_BLUE) != 0, (_mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
}

void SetEnabled(GLenum _capability, bool _on)
{
    if (_on)
        glEnable(_capability);
    else
        glDisable(_capability);
}

// The renderbuffer format and attachment of a depth-stencil format of the profile.
bool DepthStorage(D3DFORMAT _format, GLenum& _internal, GLenum& _attachment)
{
    // The outputs are set only when the result is true. BindRenderTargets relies on that: on a
    // device without a depth format it gets false and attaches nothing. D24X8 carries no stencil
    // bits and so is attached as depth alone.
    switch (_format)
    {
    case D3DFMT_D16:
        _internal = GL_DEPTH_COMPONENT16;
        _attachment = GL_DEPTH_ATTACHMENT;
        return true;
    case D3DFMT_D24X8:
        _internal = GL_DEPTH_COMPONENT24;
        _attachment = GL_DEPTH_ATTACHMENT;
        return true;
    case D3DFMT_D24S8:
        _internal = GL_DEPTH24_STENCIL8;
        _attachment = GL_DEPTH_STENCIL_ATTACHMENT;
        return true;
    case D3DFMT_D32:
        _internal = GL_DEPTH_COMPONENT32F;
        _attachment = GL_DEPTH_ATTACHMENT;
        return true;
    default:
        return false;
    }
}

// A core profile has no single GL_EXTENSIONS string, so the names are read one at a time by index.
// The whole name must match; a longer name that merely begins with the wanted one does not count.
bool HasExtension(const char* _name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension && std::strcmp(extension, _name) == 0)
            return true;
    }
    return false;
}

// Keeps the OpenGL driver (the DRI module the context loaded) in the process until exit. The driver
// keeps some allocations until the end; were it unloaded when the last context goes, a leak report
// at exit could not name the library they belong to.
void PinDriver()
{
    dl_iterate_phdr(
        [](dl_phdr_info* _info, size_t, void*)
        {
            // RTLD_NOLOAD makes dlopen find only a library that is already loaded, and
            // RTLD_NODELETE marks that library to stay. The returned handle is not needed, as the
            // mark holds without it.
            if (_info->dlpi_name && std::strstr(_info->dlpi_name, "_dri.so"))
                dlopen(_info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero tells dl_iterate_phdr to go on to the next library; any other value would end
            // the walk.
            return 0;
        },
        nullptr);
}

// A program compiled from its GLSL source; the shader object goes with it. Its serial number
// names it in pipeline keys, so a later program never meets the keys of a released one.
template <class I> class gl_shader_c : public d3d9_shader_c<I>
{
public:
    // _name is a shader that has already compiled. This object owns it from here on and deletes it
    // in its destructor.
    gl_shader_c(gl_device_c* _device, const D3DPROGRAM_DESC* _program, GLuint _name)
        : d3d9_shader_c<I>(_device, _program), device(_device)
    {
        // The count starts at 1, so a serial of 0 in a pipeline key means that there is no
        // program. The vertex and the pixel instantiation of this template each count on their
        // own; equal numbers do no harm, because the key keeps the two in separate fields.
        static std::uint32_t serials = 0;
        info.shader = _name;
        info.serial = ++serials;
        info.program = _program;
        // What the program writes is worked out from its source once. PipelineKey passes it on in
        // the key, where SelectProgram tests it for the point size.
        outputs = GLProgramOutputs(_program->Source);
    }

    GLuint Name() const { return info.shader; }
    const gl_program_shader_c& Info() const { return info; }
    std::uint32_t Outputs() const { return outputs; }

protected:
    // The shader is the device's context's, which need not be the current one.
    ~gl_shader_c() override
    {
        device->MakeCurrent();
        glDeleteShader(info.shader);
    }

private:
    gl_device_c* device;
    gl_program_shader_c info;
    std::uint32_t outputs = 0;
};

// The present pass: a triangle over the whole window whose fragments read the back buffer at the
// point of the source rectangle they stand for and look each channel up in the gamma ramp.
const char* const presentVertexSource = R"(#version 330 core
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Worked through for a 640 x 480 back buffer shown on a 1280 x 960 window: the bottom-left
// fragment has gl_FragCoord (0.5, 0.5), which makes screen (0.5, 959.5) and at (0.25, 479.75), a
// point in the last row of the back buffer. In the ramp variant a channel of 128/255 becomes index
// 128; adding 0.5 rounds to the nearest level instead of cutting off.
const char* const presentFragmentSource = R"(#version 330 core
uniform sampler2D picture;
uniform sampler2D ramp;
uniform vec4 source;      // left, top, width, height in back-buffer pixels
uniform vec4 destination; // left, top, width, height in window pixels from the top-left
uniform float windowHeight;
out vec4 colour;
void main()
{
    // The window's rows run bottom-up, the back buffer's top-down.
    vec2 screen = vec2(gl_FragCoord.x, windowHeight - gl_FragCoord.y);
    vec2 at = source.xy + (screen - destination.xy) * source.zw / destination.zw;
    vec3 picked = texture(picture, at / vec2(textureSize(picture, 0))).rgb;
#ifdef THROUGH_RAMP
    ivec3 index = ivec3(picked * 255.0 + 0.5);
    colour = vec4(texelFetch(ramp, ivec2(index.r, 0), 0).r, texelFetch(ramp, ivec2(index.g, 0), 0).g,
                  texelFetch(ramp, ivec2(index.b, 0), 0).b, 1.0);
#else
    colour = vec4(picked, 1.0);
#endif
}
)";

// How OpenGL reads an element of a declaration type: components, type, normalised.
bool AttributeFormat(BYTE _type, GLint& _size, GLenum& _gl_type, GLboolean& _normalised)
{
    // Floats and plain integers keep this value. UBYTE4 and UBYTE4N share a case below and differ
    // only in this flag: a byte of 255 reaches the program as 255.0 from the first and as 1.0 from
    // the second.
    _normalised = GL_FALSE;
    switch (_type)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
        // The four float types follow one another, so FLOAT3 is two past FLOAT1 and gives 2 + 1 =
        // 3 components.
        _size = GLint(_type - D3DDECLTYPE_FLOAT1 + 1), _gl_type = GL_FLOAT;
        return true;
    case D3DDECLTYPE_D3DCOLOR:
        // B, G, R, A in memory: OpenGL's BGRA size hands the program red in x.
        _size = GL_BGRA, _gl_type = GL_UNSIGNED_BYTE, _normalised = GL_TRUE;
        return true;
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
        _size = 4, _gl_type = GL_UNSIGNED_BYTE, _normalised = _type == D3DDECLTYPE_UBYTE4N;
        return true;
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
        _size = 2, _gl_type = GL_SHORT, _normalised = _type == D3DDECLTYPE_SHORT2N;
        return true;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
        _size = 4, _gl_type = GL_SHORT, _normalised = _type == D3DDECLTYPE_SHORT4N;
        return true;
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_USHORT4N:
        _size = _type == D3DDECLTYPE_USHORT2N ? 2 : 4, _gl_type = GL_UNSIGNED_SHORT, _normalised = GL_TRUE;
        return true;
    case D3DDECLTYPE_UDEC3:
        // OpenGL accepts packed 10-10-10-2 data only with a size of 4 (or GL_BGRA), though the
        // Direct3D type has three components; the extra one comes from the top two bits.
        _size = 4, _gl_type = GL_UNSIGNED_INT_2_10_10_10_REV;
        return true;
    case D3DDECLTYPE_DEC3N:
        _size = 4, _gl_type = GL_INT_2_10_10_10_REV, _normalised = GL_TRUE;
        return true;
    case D3DDECLTYPE_FLOAT16_2:
    case D3DDECLTYPE_FLOAT16_4:
        _size = _type == D3DDECLTYPE_FLOAT16_2 ? 2 : 4, _gl_type = GL_HALF_FLOAT;
        return true;
    default:
        return false;
    }
}

// OpenGL 3.3 guarantees at least this many vertex attributes. BindVertexInput turns them all off
// before it enables those of the current layout, and records each enabled location as one bit of
// inputMask.
constexpr GLuint attributeCount = 16;

// Direct3D's front faces are clockwise on the screen. OpenGL decides facing in window coordinates,
// and with the upper-left clip origin those run top-down like the screen's, so its clockwise is
// the screen's clockwise.
constexpr GLenum frontFaceWinding = GL_CW;

// Software OpenGL bins every frame's triangles into memory it takes and gives back each frame:
// tens of megabytes for a frame with many shadow volumes. By default glibc hands the freed top of
// its heap back to the system once it exceeds a threshold that adapts only to large blocks, and
// the next frame faults the same memory in again page by page; a frame that also cleared another
// render target (the glow buffer) spent more of its time in those page faults than in drawing.
// The heap keeps up to this much freed memory, and blocks up to the adaptive threshold's ceiling
// come from it.
constexpr int kKeptHeapBytes = 256 << 20;
constexpr int kHeapBlockBytes = 32 << 20;

void KeepFrameMemory()
{
    // A static local, so mallopt runs once per process however many devices start. The second call
    // is made only if the first succeeded. Setting either value also stops glibc from adjusting
    // its thresholds by itself.
    static const bool kept =
        mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes) == 1 && mallopt(M_MMAP_THRESHOLD, kHeapBlockBytes) == 1;
    (void)kept;
}
} // namespace

// ---- Creation ----

gl_device_c::gl_device_c(gl_direct3d_c* _d3d, HWND _window, SDL_Window* _sdl, DWORD _behaviour,
                         const D3DPRESENT_PARAMETERS& _parameters)
    : d3d9_device_base_c(_behaviour, _parameters), d3d(_d3d), window(_window), sdl(_sdl),
      parameters(_parameters)
{
    // The device holds a reference on the Direct3D object for its whole life, because Direct3D and
    // DisplayMode go back to it. The destructor gives the reference up as its last step.
    d3d->AddRef();
    for (std::uint64_t& change : changes)
        change = changeCount;
}

// A failure after the context exists returns with the context still set. The destructor deletes it
// then, since CreateDevice releases a device whose Start failed.
bool gl_device_c::StartContext()
{
    // SDL applies these attributes to the next context it creates, so they must be set before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    context = SDL_GL_CreateContext(sdl);
    if (!context)
    {
        std::fprintf(stderr, "OpenGL 3.3 core context failed: %s\n", SDL_GetError());
        return false;
    }
    MakeCurrent();
    PinDriver();
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Major and minor make one number to compare: 3.3 gives 33 and 4.5 gives 45. Clip control is
    // part of OpenGL from 4.5 on, so only an older context is asked for the extension.
    if (major * 10 + minor < 33)
    {
        std::fprintf(stderr, "OpenGL %d.%d is below 3.3\n", int(major), int(minor));
        return false;
    }
    // Direct3D's clip space: y up with the top row first in memory, depth 0 to 1.
    if (major * 10 + minor < 45 && !HasExtension("GL_ARB_clip_control"))
    {
        std::fprintf(stderr, "OpenGL without ARB_clip_control\n");
        return false;
    }
    // From here on row 0 of a picture drawn into is its top row, so viewports, scissor rectangles
    // and copy rectangles pass through the device without being flipped. Only the window itself,
    // in Show, still counts its rows from the bottom.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(frontFaceWinding);
    return true;
}

// Builds three framebuffers: the back buffer, targetFramebuffer, which BindRenderTargets fills
// when other targets are set, and the front copy that CopyFrontBuffer reads. The back buffer's
// colour is a texture, because the present pass samples it; the front copy is only blitted to and
// read back, so a renderbuffer will do.
bool gl_device_c::MakeBackBuffer()
{
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(1, &colourTexture);
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    // X8R8G8B8 has no alpha to read back: blending with the destination alpha then sees 1.
    glTexImage2D(GL_TEXTURE_2D, 0, parameters.BackBufferFormat == D3DFMT_A8R8G8B8 ? GL_RGBA8 : GL_RGB8,
                 GLsizei(parameters.BackBufferWidth), GLsizei(parameters.BackBufferHeight), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    // The texture has a single level. Without this limit it would count as incomplete under
    // OpenGL's default minifying filter, which expects mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
    // Without a depth format the framebuffer has colour alone. An enabled depth test does no harm
    // then, as OpenGL lets every fragment pass when there is no depth buffer.
    if (DepthFormat() != D3DFMT_UNKNOWN)
    {
        GLenum internal = 0, attachment = 0;
        DepthStorage(DepthFormat(), internal, attachment);
        glGenRenderbuffers(1, &depthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, internal, GLsizei(parameters.BackBufferWidth),
                              GLsizei(parameters.BackBufferHeight));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depthBuffer);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        std::fprintf(stderr, "OpenGL back buffer incomplete\n");
        return false;
    }
    glGenFramebuffers(1, &targetFramebuffer);
    // The picture last presented, as Present found it.
    glGenFramebuffers(1, &frontFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frontFramebuffer);
    glGenRenderbuffers(1, &frontBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, frontBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(parameters.BackBufferWidth),
                          GLsizei(parameters.BackBufferHeight));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frontBuffer);
    // Setting up the front copy moved the binding away, so the back buffer is bound again as the
    // place where drawing starts.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return true;
}

// Runs once, straight after the constructor. The order counts: the heap settings come before the
// driver begins to allocate, the context before any other OpenGL call, and the closing flush after
// everything it relies on. On false the device is not usable and the caller releases it.
bool gl_device_c::Start()
{
    KeepFrameMemory();
    if (!StartContext() || !MakeBackBuffer() || !StartPresentPass())
        return false;
    // Core profile draws need a vertex array object bound.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    // Each unit gets a sampler object. A bound sampler object overrides the texture's own filter
    // and address settings, so one texture used in two stages can be sampled in two ways.
    // ApplySampler fills the objects when a draw needs them.
    glGenSamplers(GLsizei(d3d9_state_record_c::samplerCount), samplers);
    for (GLuint unit = 0; unit < d3d9_state_record_c::samplerCount; ++unit)
        glBindSampler(unit, samplers[unit]);
    glGenBuffers(2, memoryBuffers);
    // Flat shading takes the first vertex's colours, as Direct3D does.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Sprite coordinates start at the top of the point, which is the bottom in OpenGL's terms
    // since the clip-space origin puts row 0 of the picture first.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // IMMEDIATE swaps without waiting for the display; any other interval value gives 1, a swap at
    // the next refresh.
    SDL_GL_SetSwapInterval(parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

    const D3DSURFACE_DESC desc = {parameters.BackBufferFormat, D3DRTYPE_SURFACE,
                                  D3DUSAGE_RENDERTARGET,       D3DPOOL_DEFAULT,
                                  parameters.MultiSampleType,  parameters.MultiSampleQuality,
                                  parameters.BackBufferWidth,  parameters.BackBufferHeight};
    // The back buffer as a surface: its description, and no lock (it was not made lockable).
    StartBackBuffer(new d3d9_surface_c(this, desc, false));
    // None of the state groups has reached the new context yet, so all are marked and sent. Later
    // changes mark only their own group.
    dirty = DIRTY_ALL;
    FlushState();
    return true;
}

gl_device_c::~gl_device_c()
{
    if (context)
    {
        // Objects that hold OpenGL names go while the context still exists.
        MakeCurrent();
        ReleaseBindings();
        pipeline.Release();
        glDeleteSamplers(GLsizei(d3d9_state_record_c::samplerCount), samplers);
        glDeleteBuffers(2, memoryBuffers);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteVertexArrays(1, &presentVertexArray);
        glDeleteProgram(presentProgram);
        glDeleteProgram(presentCopyProgram);
        glDeleteTextures(1, &gammaTexture);
        glDeleteRenderbuffers(1, &depthBuffer);
        glDeleteTextures(1, &colourTexture);
        glDeleteRenderbuffers(1, &frontBuffer);
        glDeleteFramebuffers(1, &frontFramebuffer);
        glDeleteFramebuffers(1, &targetFramebuffer);
        glDeleteFramebuffers(1, &framebuffer);
        // A context that is still current would not really be destroyed until it is let go, so it
        // is unbound first.
        SDL_GL_MakeCurrent(sdl, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    }
    d3d->Release();
}

// Skips the switch when the context is already current, since a switch can force a flush in the
// driver. The test looks at the context and not at the window, so after Show has drawn into
// another window RestoreAfterPresent has to switch back by itself.
void gl_device_c::MakeCurrent()
{
    if (SDL_GL_GetCurrentContext() != context)
        SDL_GL_MakeCurrent(sdl, static_cast<SDL_GLContext>(context));
}

// ---- State ----

unsigned gl_device_c::GroupOf(D3DRENDERSTATETYPE _state)
{
    // Maps a render state to the group of OpenGL state that FlushState must send again. States
    // that only the programs read give 0 here and are covered by ProgramInputsOf. D3DRS_POINTSIZE
    // appears in both, as it sets glPointSize and is also an input of the programs.
    switch (_state)
    {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
        return DIRTY_DEPTH;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TWOSIDEDSTENCILMODE:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
    case D3DRS_CCW_STENCILFUNC:
        return DIRTY_STENCIL;
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_BLENDFACTOR:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA:
        return DIRTY_BLEND;
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_COLORWRITEENABLE1:
    case D3DRS_COLORWRITEENABLE2:
    case D3DRS_COLORWRITEENABLE3:
        return DIRTY_MASKS;
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
    case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_POINTSIZE:
        return DIRTY_RASTER;
    case D3DRS_SCISSORTESTENABLE:
        return DIRTY_SCISSOR;
    default:
        return 0;
    }
}

// Sends the groups marked in dirty and clears the marks, so many state changes between two draws
// cost one update for each group. Without a context it returns and keeps the marks. Code that
// changes OpenGL state directly, as ClearTargets and Show do, must mark the groups it touched, or
// the next draw runs with the wrong state.
void gl_device_c::FlushState()
{
    if (!dirty || !context)
        return;
    MakeCurrent();
    const DWORD* rs = State().RenderStates();
    const D3DVIEWPORT9& viewport = Viewport();
    const RECT& scissor = Scissor();
    if (dirty & DIRTY_DEPTH)
    {
        // D3DZB_TRUE and D3DZB_USEW both test depth (the profile has no W-buffer).
        SetEnabled(GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != D3DZB_FALSE);
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        // D3DCMP_LESSEQUAL is 4, so CompareFunction adds 3 to GL_NEVER and arrives at GL_LEQUAL.
        glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC]));
    }
    if (dirty & DIRTY_STENCIL)
    {
        SetEnabled(GL_STENCIL_TEST, rs[D3DRS_STENCILENABLE] != FALSE);
        // Only the low byte counts in an 8-bit stencil buffer. OpenGL would clamp a larger
        // reference instead of cutting it: 0x100 would turn into 255, where the mask makes it 0.
        const GLint reference = GLint(rs[D3DRS_STENCILREF] & 0xFF);
        const GLuint mask = rs[D3DRS_STENCILMASK];
        glStencilFuncSeparate(GL_FRONT, CompareFunction(rs[D3DRS_STENCILFUNC]), reference, mask);
        glStencilOpSeparate(GL_FRONT, StencilOperation(rs[D3DRS_STENCILFAIL]),
                            StencilOperation(rs[D3DRS_STENCILZFAIL]),
                            StencilOperation(rs[D3DRS_STENCILPASS]));
        // Without two-sided mode the back faces use the front faces' settings.
        const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != FALSE;
        // GL_FRONT is the clockwise side here, so the CCW_* states belong to GL_BACK. The
        // reference and the two masks have no second set and serve both sides.
        const D3DRENDERSTATETYPE func = twoSided ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC;
        const D3DRENDERSTATETYPE fail = twoSided ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL;
        const D3DRENDERSTATETYPE zfail = twoSided ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL;
        const D3DRENDERSTATETYPE pass = twoSided ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS;
        glStencilFuncSeparate(GL_BACK, CompareFunction(rs[func]), reference, mask);
        glStencilOpSeparate(GL_BACK, StencilOperation(rs[fail]), StencilOperation(rs[zfail]),
                            StencilOperation(rs[pass]));
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    }
    if (dirty & DIRTY_BLEND)
        FlushBlend();
    if (dirty & DIRTY_MASKS)
    {
        ColourMask(0, rs[D3DRS_COLORWRITEENABLE]);
        ColourMask(1, rs[D3DRS_COLORWRITEENABLE1]);
        ColourMask(2, rs[D3DRS_COLORWRITEENABLE2]);
        ColourMask(3, rs[D3DRS_COLORWRITEENABLE3]);
    }
    if (dirty & DIRTY_RASTER)
        FlushRaster();
    if (dirty & DIRTY_VIEWPORT)
    {
        // Rows run top-down in the back buffer, so the viewport keeps its Direct3D origin.
        glViewport(GLint(viewport.X), GLint(viewport.Y), GLsizei(viewport.Width), GLsizei(viewport.Height));
        glDepthRange(viewport.MinZ, viewport.MaxZ);
        // The programs read the viewport too.
        NoteChange(1u << GL_UNIFORM_GROUP_SCREEN);
    }
    if (dirty & DIRTY_SCISSOR)
    {
        SetEnabled(GL_SCISSOR_TEST, rs[D3DRS_SCISSORTESTENABLE] != FALSE);
        // OpenGL refuses a negative width or height, so a rectangle turned inside out becomes an
        // empty one. The right and bottom edges lie outside the rectangle: left 10 and right 110
        // give a width of 100.
        glScissor(scissor.left, scissor.top, std::max(0, scissor.right - scissor.left),
                  std::max(0, scissor.bottom - scissor.top));
    }
    dirty = 0;
}

void gl_device_c::FlushBlend()
{
    const DWORD* rs = State().RenderStates();
    SetEnabled(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != FALSE);
    GLenum source = GL_ONE, destination = GL_ZERO;
    BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], source, destination);
    // Alpha starts as a copy of the colour pair and operation, which is what Direct3D uses while
    // separate alpha blending is off. When it is on, the alpha states replace all three values.
    GLenum alphaSource = source, alphaDestination = destination;
    GLenum alphaOperation = BlendOperation(rs[D3DRS_BLENDOP]);
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE])
    {
        BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], alphaSource, alphaDestination);
        alphaOperation = BlendOperation(rs[D3DRS_BLENDOPALPHA]);
    }
    glBlendFuncSeparate(source, destination, alphaSource, alphaDestination);
    glBlendEquationSeparate(BlendOperation(rs[D3DRS_BLENDOP]), alphaOperation);
    // A D3DCOLOR holds alpha, red, green and blue from the top byte down, and glBlendColor wants
    // red first: 0x80FF4000 becomes red 1.0, green 0.25, blue 0 and alpha 0.5, rounded.
    const D3DCOLOR factor = rs[D3DRS_BLENDFACTOR];
    glBlendColor(float((factor >> 16) & 0xFF) / 255.0f, float((factor >> 8) & 0xFF) / 255.0f,
                 float(factor & 0xFF) / 255.0f, float(factor >> 24) / 255.0f);
}

void gl_device_c::FlushRaster()
{
    const DWORD* rs = State().RenderStates();
    const DWORD cull = rs[D3DRS_CULLMODE];
    SetEnabled(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW);
    // Clockwise triangles are the front ones, so D3DCULL_CW drops GL_FRONT and D3DCULL_CCW drops
    // GL_BACK. For D3DCULL_NONE the culling is off and the face set here has no effect.
    glCullFace(cull == D3DCULL_CW ? GL_FRONT : GL_BACK);
    const DWORD fill = rs[D3DRS_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT       ? GL_POINT
                                     : fill == D3DFILL_WIREFRAME ? GL_LINE
                                                                 : GL_FILL);
    // Direct3D's bias is in depth units; OpenGL's units are the smallest step of a 24-bit
    // buffer (2^-24), or of a 16-bit one.
    const float bias = D3DDWORDToFloat(rs[D3DRS_DEPTHBIAS]);
    const float slope = D3DDWORDToFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    // Turns a bias in depth units into steps: 0.001 becomes about 65.5 on a D16 buffer and about
    // 16777 with the other factor. The slope factor means the same in both APIs and goes in
    // unscaled.
    const float steps = DepthFormat() == D3DFMT_D16 ? 65535.0f : 16777215.0f;
    const bool offset = bias != 0.0f || slope != 0.0f;
    // OpenGL has a separate offset switch for each polygon mode, while Direct3D's bias holds in
    // whichever fill mode is set, so the three switches move together.
    SetEnabled(GL_POLYGON_OFFSET_FILL, offset);
    SetEnabled(GL_POLYGON_OFFSET_LINE, offset);
    SetEnabled(GL_POLYGON_OFFSET_POINT, offset);
    glPolygonOffset(slope, bias * steps);
    // Takes effect only while GL_PROGRAM_POINT_SIZE is off, which SelectProgram decides. OpenGL
    // refuses a size of 0 or less; the lower bound of 1 keeps such a value from reaching it.
    glPointSize(std::clamp(D3DDWORDToFloat(rs[D3DRS_POINTSIZE]), 1.0f, 64.0f));
}

// One state can matter twice: as OpenGL state, through dirty, and as an input of the programs,
// through NoteChange. A state that neither lookup knows changes nothing here.
void gl_device_c::RenderStateChanged(D3DRENDERSTATETYPE _state)
{
    dirty |= GroupOf(_state);
    NoteChange(ProgramInputsOf(_state));
}

// States that choose code in the generated programs give keyInput and so lead to a new pipeline
// key; states that are mere values give the uniform group that carries them. D3DRS_ALPHAFUNC
// therefore makes a new key, while D3DRS_ALPHAREF only renews a uniform group. A render state
// newly read by PipelineKey or KeyFixedVertex must join the first list, or draws go on with the
// old program.
unsigned gl_device_c::ProgramInputsOf(D3DRENDERSTATETYPE _state)
{
    switch (_state)
    {
    case D3DRS_POINTSPRITEENABLE:
    case D3DRS_SHADEMODE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_SPECULARENABLE:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_POINTSCALEENABLE:
    case D3DRS_VERTEXBLEND:
    case D3DRS_INDEXEDVERTEXBLENDENABLE:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_LIGHTING:
    case D3DRS_LOCALVIEWER:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
        return keyInput;
    case D3DRS_TWEENFACTOR:
        return 1u << GL_UNIFORM_GROUP_TRANSFORMS;
    case D3DRS_AMBIENT:
        return 1u << GL_UNIFORM_GROUP_MATERIAL;
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_FOGCOLOR:
        return 1u << GL_UNIFORM_GROUP_FOG;
    case D3DRS_TEXTUREFACTOR:
        return 1u << GL_UNIFORM_GROUP_STAGES;
    case D3DRS_ALPHAREF:
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C:
        return 1u << GL_UNIFORM_GROUP_SCREEN;
    default:
        return 0;
    }
}

// Gives each named group a new, higher number from one running counter, so that a reader who
// remembers an earlier number can tell that the group has changed since. With changeCount at 7, a
// change of two groups stamps them 8 and 9. PrepareDraw hands the whole array to LoadUniforms.
void gl_device_c::NoteChange(unsigned _inputs)
{
    if (_inputs & keyInput)
        keyStale = true;
    for (unsigned group = 0; group < GL_UNIFORM_GROUP_COUNT; ++group)
        if (_inputs & (1u << group))
            changes[group] = ++changeCount;
}

void gl_device_c::TransformChanged(D3DTRANSFORMSTATETYPE _state)
{
    // Texture matrices travel with the texture stages, not with the other transforms. The range
    // test relies on D3DTS_TEXTURE0 to D3DTS_TEXTURE7 being consecutive values.
    if (_state >= D3DTS_TEXTURE0 && _state <= D3DTS_TEXTURE7)
        NoteChange(1u << GL_UNIFORM_GROUP_STAGES);
    else if (_state == D3DTS_VIEW) // the lights go into camera space through it
        NoteChange(1u << GL_UNIFORM_GROUP_TRANSFORMS | 1u << GL_UNIFORM_GROUP_LIGHTS);
    else
        NoteChange(1u << GL_UNIFORM_GROUP_TRANSFORMS);
}

void gl_device_c::MaterialChanged()
{
    NoteChange(1u << GL_UNIFORM_GROUP_MATERIAL);
}

void gl_device_c::LightChanged(DWORD)
{
    // The key holds the types of the lights that are on.
    NoteChange(keyInput | 1u << GL_UNIFORM_GROUP_LIGHTS);
}

// A stage's constant colour and bump matrix are values and go into uniforms. Other stage states
// mark the key stale, because operations and arguments decide what code is generated. The stage
// number is not needed, as one uniform group and one key serve all the stages.
void gl_device_c::StageStateChanged(DWORD, D3DTEXTURESTAGESTATETYPE _type)
{
    const bool uniform = _type == D3DTSS_CONSTANT || _type == D3DTSS_BUMPENVMAT00 ||
                         _type == D3DTSS_BUMPENVMAT01 || _type == D3DTSS_BUMPENVMAT10 ||
                         _type == D3DTSS_BUMPENVMAT11;
    NoteChange(uniform ? 1u << GL_UNIFORM_GROUP_STAGES : keyInput);
}

void gl_device_c::ConstantsChanged()
{
    NoteChange(1u << GL_UNIFORM_GROUP_CONSTANTS);
}

// Only marks the group. No OpenGL call is made until the next flush, so this needs no current
// context and several changes in a row cost one update.
void gl_device_c::ViewportChanged()
{
    dirty |= DIRTY_VIEWPORT;
}

void gl_device_c::ScissorChanged()
{
    dirty |= DIRTY_SCISSOR;
}

// ---- Vertex input and programs ----

unsigned gl_device_c::CompileProgram(const DWORD* _function, bool _vertex)
{
    MakeCurrent();
    // The function pointer leads back to the program's GLSL text. A vertex program's text goes
    // through GLVertexProgramSource first; a pixel program's is compiled as it stands.
    const char* text = D3DProgramFromFunction(_function)->Source;
    const std::string source = _vertex ? GLVertexProgramSource(text) : std::string(text);
    return GLCompileShader(_vertex, source.c_str(), _vertex ? "Vertex program" : "Pixel program");
}

// A program that does not compile comes back as shader 0 and gives a null result, so no shader
// object is ever made around the name 0. MakePixelShader keeps the same rule.
IDirect3DVertexShader9* gl_device_c::MakeVertexShader(const DWORD* _function)
{
    const unsigned shader = CompileProgram(_function, true);
    return shader ? new gl_shader_c<IDirect3DVertexShader9>(this, D3DProgramFromFunction(_function), shader)
                  : nullptr;
}

IDirect3DPixelShader9* gl_device_c::MakePixelShader(const DWORD* _function)
{
    const unsigned shader = CompileProgram(_function, false);
    return shader ? new gl_shader_c<IDirect3DPixelShader9>(this, D3DProgramFromFunction(_function), shader)
                  : nullptr;
}

// ---- Frames and presentation ----

IDirect3D9* gl_device_c::Direct3D()
{
    return d3d;
}

void gl_device_c::Caps(D3DCAPS9& _caps)
{
    d3d9_profile::GetCaps(&_caps);
}

HRESULT gl_device_c::DisplayMode(D3DDISPLAYMODE& _mode)
{
    return d3d->GetAdapterDisplayMode(0, &_mode);
}

HRESULT gl_device_c::ClearTargets(DWORD _count, const D3DRECT* _rects, DWORD _flags, D3DCOLOR _colour,
                                  float _z, DWORD _stencil)
{
    MakeCurrent();
    // The flush has to come first: done after the lines below, it could put back the very masks
    // they open. It also settles the other pending groups, so the next flush needs to restore only
    // the four marked here.
    FlushState();
    // A clear fills the viewport (or the given rectangles within it), within the scissor rectangle
    // while the scissor test is on, whatever the write masks say; those come back at the next flush.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glEnable(GL_SCISSOR_TEST);
    dirty |= DIRTY_MASKS | DIRTY_DEPTH | DIRTY_STENCIL | DIRTY_SCISSOR;
    glClearColor(float((_colour >> 16) & 0xFF) / 255.0f, float((_colour >> 8) & 0xFF) / 255.0f,
                 float(_colour & 0xFF) / 255.0f, float(_colour >> 24) / 255.0f);
    glClearDepth(std::clamp(_z, 0.0f, 1.0f));
    glClearStencil(GLint(_stencil & 0xFF));
    const GLbitfield mask = ((_flags & D3DCLEAR_TARGET) ? GL_COLOR_BUFFER_BIT : 0) |
                            ((_flags & D3DCLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0) |
                            ((_flags & D3DCLEAR_STENCIL) ? GL_STENCIL_BUFFER_BIT : 0);
    const RECT area = ClearArea();
    const LONG left = area.left, top = area.top, right = area.right, bottom = area.bottom;
    // Cuts a rectangle down to the clear area and clears what is left. glClear obeys the scissor
    // rectangle, which is how the clear is confined. In an area from 0 to 640, a rectangle from
    // -10 to 50 is cleared from 0 to 50; one that lies wholly outside ends with left not below
    // right and is skipped.
    auto clear = [&](LONG _left, LONG _top, LONG _right, LONG _bottom)
    {
        _left = std::max(_left, left), _top = std::max(_top, top);
        _right = std::min(_right, right), _bottom = std::min(_bottom, bottom);
        if (_left >= _right || _top >= _bottom)
            return;
        glScissor(_left, _top, _right - _left, _bottom - _top);
        glClear(mask);
    };
    if (_count == 0)
        clear(left, top, right, bottom);
    for (DWORD i = 0; i < _count; ++i)
        clear(_rects[i].x1, _rects[i].y1, _rects[i].x2, _rects[i].y2);
    return D3D_OK;
}

bool gl_device_c::StartPresentPass()
{
    // Two programs: one through the ramp, and one that copies the picture as it is for the identity
    // ramp, which maps every 8-bit level onto itself. The ramp's three lookups a pixel cost the
    // software rasteriser more than the rest of an empty frame.
    const std::string source = presentFragmentSource;
    // GLSL wants #version before anything else, so the define is inserted after the first line
    // break and not at the front of the text.
    const std::string::size_type line = source.find('\n') + 1;
    const std::string throughRamp = source.substr(0, line) + "#define THROUGH_RAMP\n" + source.substr(line);
    const char* const fragments[2] = {throughRamp.c_str(), presentFragmentSource};
    unsigned* const programs[2] = {&presentProgram, &presentCopyProgram};
    for (int p = 0; p < 2; ++p)
    {
        const GLuint vertex = GLCompileShader(true, presentVertexSource, "Present program");
        const GLuint fragment = GLCompileShader(false, fragments[p], "Present program");
        if (!vertex || !fragment)
        {
            glDeleteShader(vertex);
            glDeleteShader(fragment);
            return false;
        }
        // Stored in the device before the link is checked, so the destructor deletes the program
        // even when this method returns false.
        const GLuint program = *programs[p] = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        // A shader that is still attached is only marked for deletion here and goes together with
        // its program.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE)
        {
            std::fprintf(stderr, "Present program did not link\n");
            return false;
        }
        glUseProgram(program);
        // A program keeps the values of its sampler uniforms, so setting them once is enough.
        // Units 0 and 1 must agree with the units on which Show binds the picture and the ramp.
        glUniform1i(glGetUniformLocation(program, "picture"), 0);
        // The copy program does not read the ramp, so the location may be -1 there, which
        // glUniform1i ignores.
        glUniform1i(glGetUniformLocation(program, "ramp"), 1);
    }
    glUseProgram(0);
    // Stays without attributes: the present pass makes its corners from gl_VertexID, but a core
    // profile still wants a vertex array bound for a draw.
    glGenVertexArrays(1, &presentVertexArray);
    glGenTextures(1, &gammaTexture);
    glBindTexture(GL_TEXTURE_2D, gammaTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The front end's ramp (the identity until the program sets one).
    GammaRampChanged();
    return true;
}

// Finds the window and its size, makes the context current on it, saves the front copy, draws the
// present pass, swaps and then restores the device's state. Each refusal returns before the
// present pass has changed any OpenGL state.
HRESULT gl_device_c::Show(const RECT* _source, const RECT* _destination, HWND _window)
{
    SDL_Window* target = sdl;
    HWND targetWindow = window;
    if (_window)
    {
        // Only a window OpenGL draws into can show the picture.
        target = GetSdlWindow(_window);
        targetWindow = _window;
        if (!target || !(SDL_GetWindowFlags(target) & SDL_WINDOW_OPENGL))
            return D3DERR_INVALIDCALL;
    }
    int width = 0, height = 0;
    if (!GetSdlDrawableSize(targetWindow, width, height))
        return D3DERR_INVALIDCALL;
    if (SDL_GL_MakeCurrent(target, static_cast<SDL_GLContext>(context)) != 0)
        return D3DERR_INVALIDCALL;

    // Without rectangles the whole back buffer fills the whole window: 640 x 480 on a window of
    // 1280 x 960 is scaled by two. A given rectangle replaces only its own side.
    RECT source = {0, 0, LONG(parameters.BackBufferWidth), LONG(parameters.BackBufferHeight)};
    if (_source)
        source = *_source;
    RECT destination = {0, 0, width, height};
    if (_destination)
        destination = *_destination;

    KeepFrontCopy();

    // The window gets the picture through the gamma ramp; the desktop's own ramp is left alone.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The state left by the last draw could hide or alter the triangle, so what matters to the
    // pass is set outright. These calls go past the dirty marks, and RestoreAfterPresent marks
    // every group for that reason.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    // The window's rows count from the bottom, so the rectangle is turned over: top 100 and bottom
    // 300 in a window 600 high give a y of 300 and a height of 200.
    glScissor(destination.left, height - destination.bottom, destination.right - destination.left,
              destination.bottom - destination.top);
    glViewport(0, 0, width, height);
    // At equal size each window pixel falls on the centre of one texel, and GL_NEAREST copies it
    // exactly. A scaled picture is smoothed with GL_LINEAR.
    const bool sameSize = source.right - source.left == destination.right - destination.left &&
                          source.bottom - source.top == destination.bottom - destination.top;
    // Sampler objects would override the filters set on the textures below, so units 0 and 1 go
    // without them during the pass.
    glBindSampler(0, 0);
    glBindSampler(1, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colourTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sameSize ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sameSize ? GL_NEAREST : GL_LINEAR);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gammaTexture);
    const unsigned program = gammaIdentity ? presentCopyProgram : presentProgram;
    glUseProgram(program);
    glUniform4f(glGetUniformLocation(program, "source"), float(source.left), float(source.top),
                float(source.right - source.left), float(source.bottom - source.top));
    glUniform4f(glGetUniformLocation(program, "destination"), float(destination.left), float(destination.top),
                float(destination.right - destination.left), float(destination.bottom - destination.top));
    glUniform1f(glGetUniformLocation(program, "windowHeight"), float(height));
    glBindVertexArray(presentVertexArray);
    // Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3). This one triangle covers the
    // whole clip square, so the scissor rectangle alone decides which pixels are written.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    SDL_GL_SwapWindow(target);
    // A presented picture is one frame of the clocks when they count frames.
    AdvanceFrameClock();
    RestoreAfterPresent(target);
    return D3D_OK;
}

void gl_device_c::KeepFrontCopy()
{
    // The picture as presented, before the ramp: GetFrontBufferData hands it out.
    glDisable(GL_SCISSOR_TEST);
    // A blit obeys the scissor test, which is why the test is off by now; otherwise only a part of
    // the picture might be copied.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frontFramebuffer);
    glBlitFramebuffer(0, 0, GLint(parameters.BackBufferWidth), GLint(parameters.BackBufferHeight), 0, 0,
                      GLint(parameters.BackBufferWidth), GLint(parameters.BackBufferHeight),
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // CopyFrontBuffer reads the copy only once this is set; before the first blit the
    // renderbuffer's contents are undefined.
    presented = true;
}

void gl_device_c::RestoreAfterPresent(SDL_Window* _target)
{
    // Back to the device's own bindings and states; the present pass used a program of its own.
    glUseProgram(0);
    // usedProgram mirrors what OpenGL has in use. Left at its old value, it would make PrepareDraw
    // take that program for the current one and skip glUseProgram.
    usedProgram = 0;
    glBindVertexArray(vertexArray);
    // The pass touched only units 0 and 1, so just these get their sampler and texture back. The
    // 2D binding is cleared first, because a stage may hold a cube texture or nothing, and the
    // back buffer or the ramp would then stay bound.
    for (GLenum unit = 0; unit < 2; ++unit)
    {
        glBindSampler(unit, samplers[unit]);
        glActiveTexture(GL_TEXTURE0 + unit);
        unsigned textureTarget = GL_TEXTURE_2D;
        const unsigned name = GLTextureOf(BoundTexture(unit), textureTarget);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (name)
            glBindTexture(textureTarget, name);
    }
    glActiveTexture(GL_TEXTURE0);
    // MakeCurrent compares only contexts and would see no difference after a present to another
    // window, so the switch back to the device's own window is made here.
    if (_target != sdl)
        SDL_GL_MakeCurrent(sdl, static_cast<SDL_GLContext>(context));
    // Show left the window's framebuffer bound and set OpenGL state directly, so the render
    // targets are bound anew and every state group is sent again.
    BindRenderTargets();
    dirty = DIRTY_ALL;
    FlushState();
}

void gl_device_c::GammaRampChanged()
{
    const D3DGAMMARAMP* pRamp = &GammaRamp();
    // Multiplying by 257 spreads an 8-bit level over 16 bits: 0 stays 0, 128 gives 32896 and 255
    // gives 65535. Only when all 256 steps of the three channels match does Show take the plain
    // copy program; one differing step selects the ramp.
    gammaIdentity = true;
    for (int i = 0; i < 256; ++i)
        gammaIdentity = gammaIdentity && pRamp->red[i] == WORD(i * 257) && pRamp->green[i] == WORD(i * 257) &&
                        pRamp->blue[i] == WORD(i * 257);
    // One 16-bit texel a step: red, green and blue ramps side by side in a texel's channels.
    std::vector<WORD> texels(256 * 3);
    for (size_t i = 0; i < 256; ++i)
    {
        texels[i * 3] = pRamp->red[i];
        texels[i * 3 + 1] = pRamp->green[i];
        texels[i * 3 + 2] = pRamp->blue[i];
    }
    MakeCurrent();
    // The ramp is loaded on the unit just past the sampler range, so the textures bound to the
    // stages stay as they are.
    glActiveTexture(GL_TEXTURE0 + d3d9_state_record_c::samplerCount);
    glBindTexture(GL_TEXTURE_2D, gammaTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, texels.data());
    glActiveTexture(GL_TEXTURE0);
}

// ---- Render targets ----

unsigned gl_device_c::GetDrawFramebuffer() const
{
    // The back buffer's own framebuffer serves only when target 0 is the back buffer and the other
    // slots are empty. Any other mix goes through targetFramebuffer, to which the back buffer's
    // texture is attached if it takes part.
    bool own = RenderTarget(0) == BackBuffer();
    for (DWORD i = 1; i < targetCount; ++i)
        own = own && !RenderTarget(i);
    return own ? framebuffer : targetFramebuffer;
}

// Show and Stretch call this after binding framebuffers of their own, so it binds without asking
// what is current. GL_FRAMEBUFFER sets the read and the draw side together. The back buffer's
// attachments never change after MakeBackBuffer, hence the early return for it.
void gl_device_c::BindRenderTargets()
{
    const unsigned drawn = GetDrawFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, drawn);
    if (drawn == framebuffer)
        return;
    GLenum buffers[targetCount] = {};
    for (DWORD i = 0; i < targetCount; ++i)
    {
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        IDirect3DSurface9* target = RenderTarget(i);
        buffers[i] = target ? attachment : GL_NONE;
        // targetFramebuffer is used again and again, so an empty slot must be detached; the
        // texture of an earlier target would otherwise stay in it.
        if (!target)
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
        else if (target == BackBuffer())
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, colourTexture, 0);
        else
        {
            const gl_surface_c* surface = static_cast<gl_surface_c*>(target);
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, surface->Target(), surface->Texture(),
                                   surface->Level());
        }
    }
    // Sends program output i to attachment i. GL_NONE drops what a program writes for a slot
    // without a target.
    glDrawBuffers(targetCount, buffers);
    // The depth-stencil buffer goes with every target (OpenGL draws where all attachments overlap).
    GLenum internal = 0, attachment = 0;
    if (DepthStorage(DepthFormat(), internal, attachment))
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depthBuffer);
}

bool gl_device_c::CanBind(IDirect3DSurface9* _target)
{
    // Only render-target textures this device made can be drawn into.
    return static_cast<gl_surface_c*>(_target)->Texture() != 0;
}

// Binds at once instead of waiting for a flush. Setting target 0 in Direct3D 9 also resets the
// viewport and the scissor rectangle to the new target, so both groups are sent again.
void gl_device_c::RenderTargetBound(DWORD _index)
{
    MakeCurrent();
    BindRenderTargets();
    if (_index == 0)
        dirty |= DIRTY_VIEWPORT | DIRTY_SCISSOR;
}

// ---- Resources ----

IDirect3DTexture9* gl_device_c::MakeTexture(UINT _width, UINT _height, UINT _levels, DWORD _usage,
                                            D3DFORMAT _format, D3DPOOL _pool)
{
    return GLCreateTexture(this, _width, _height, _levels, _usage, _format, _pool);
}

IDirect3DCubeTexture9* gl_device_c::MakeCubeTexture(UINT _edge, UINT _levels, DWORD _usage, D3DFORMAT _format,
                                                    D3DPOOL _pool)
{
    return GLCreateCubeTexture(this, _edge, _levels, _usage, _format, _pool);
}

IDirect3DVertexBuffer9* gl_device_c::MakeVertexBuffer(const D3DVERTEXBUFFER_DESC& _desc)
{
    return GLCreateVertexBuffer(this, _desc);
}

IDirect3DIndexBuffer9* gl_device_c::MakeIndexBuffer(const D3DINDEXBUFFER_DESC& _desc)
{
    return GLCreateIndexBuffer(this, _desc);
}

HRESULT gl_device_c::Stretch(IDirect3DSurface9* _source, const RECT* _source_rect,
                             IDirect3DSurface9* _destination, const RECT* _destination_rect,
                             D3DTEXTUREFILTERTYPE _filter)
{
    // Both are render targets: the back buffer or a level of a render-target texture. Rows run
    // top-down in OpenGL as in Direct3D, so the rectangles are taken as they are.
    MakeCurrent();
    // Two framebuffers made just for this copy can join any pair of surfaces and leave the
    // attachments of the device's own alone. In each array here entry 0 is the source and entry 1
    // the destination.
    GLuint framebuffers[2] = {};
    glGenFramebuffers(2, framebuffers);
    IDirect3DSurface9* const surfaces[2] = {_source, _destination};
    const GLenum bindings[2] = {GL_READ_FRAMEBUFFER, GL_DRAW_FRAMEBUFFER};
    RECT rects[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        D3DSURFACE_DESC desc = {};
        surfaces[i]->GetDesc(&desc);
        rects[i] = {0, 0, LONG(desc.Width), LONG(desc.Height)};
        glBindFramebuffer(bindings[i], framebuffers[i]);
        if (surfaces[i] == BackBuffer())
            glFramebufferTexture2D(bindings[i], GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
        else
        {
            const auto* surface = static_cast<gl_surface_c*>(surfaces[i]);
            glFramebufferTexture2D(bindings[i], GL_COLOR_ATTACHMENT0, surface->Target(), surface->Texture(),
                                   surface->Level());
        }
    }
    if (_source_rect)
        rects[0] = *_source_rect;
    if (_destination_rect)
        rects[1] = *_destination_rect;
    // A blit is cut to the scissor rectangle while the test is on. DIRTY_SCISSOR below brings the
    // test back at the next flush.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(rects[0].left, rects[0].top, rects[0].right, rects[0].bottom, rects[1].left,
                      rects[1].top, rects[1].right, rects[1].bottom, GL_COLOR_BUFFER_BIT,
                      _filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    // Deleting a bound framebuffer leaves framebuffer 0, the window, bound. The device's targets
    // must therefore be bound again straight after.
    glDeleteFramebuffers(2, framebuffers);
    BindRenderTargets();
    dirty |= DIRTY_SCISSOR;
    return D3D_OK;
}

IDirect3DSurface9* gl_device_c::MakePlainSurface(const D3DSURFACE_DESC& _desc)
{
    return new gl_surface_c(this, _desc, 0, 0, 0);
}

HRESULT gl_device_c::CopyFrontBuffer(IDirect3DSurface9* _destination)
{
    auto* destination = static_cast<gl_surface_c*>(_destination);
    const D3DSURFACE_DESC& desc = destination->Desc();
    // A texture level's memory reaches its texture at an unlock: at the caller's own, when the
    // caller holds a lock, else at one made here.
    const auto sent = [destination]
    {
        D3DLOCKED_RECT locked = {};
        if (destination->Texture() != 0 && SUCCEEDED(destination->LockRect(&locked, nullptr, 0)))
            destination->UnlockRect();
        return D3D_OK;
    };
    if (!presented)
    {
        // Nothing presented yet: a black screen.
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                D3DWritePixel(destination->Bits() + size_t(y) * destination->Pitch() + size_t(x) * 4,
                              D3DFMT_A8R8G8B8, {255, 0, 0, 0});
        return sent();
    }
    MakeCurrent();
    // Row 0 of the copy is the top row, as in the surface; the back buffer has no alpha to give.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frontFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // OpenGL counts the row length in pixels and the surface counts its pitch in bytes: 2560 bytes
    // at 4 bytes a pixel make 640. It goes back to 0 after the read, so that later reads follow
    // their own width.
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(destination->Pitch() / 4));
    glReadPixels(0, 0, GLsizei(desc.Width), GLsizei(desc.Height), GL_BGRA, GL_UNSIGNED_BYTE,
                 destination->Bits());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Only the read side was moved, so only the read side returns to the framebuffer in use.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GetDrawFramebuffer());
    if (parameters.BackBufferFormat != D3DFMT_A8R8G8B8)
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                destination->Bits()[size_t(y) * destination->Pitch() + size_t(x) * 4 + 3] = 0xFF;
    return sent();
}

bool gl_device_c::CanBind(IDirect3DBaseTexture9* _texture)
{
    unsigned target = 0;
    return GLTextureOf(_texture, target) != 0;
}

void gl_device_c::TextureBound(DWORD _stage)
{
    keyStale = true; // the key holds each stage's kind of texture
    unsigned target = GL_TEXTURE_2D;
    const unsigned name = GLTextureOf(BoundTexture(_stage), target);
    MakeCurrent();
    glActiveTexture(GL_TEXTURE0 + _stage);
    // A unit has one binding for each kind of texture, so both kinds are cleared before the new
    // texture goes in; a 2D texture would otherwise stay bound beside a new cube texture. Unlike
    // render states, textures are bound at once and not at the next flush.
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    if (name)
        glBindTexture(target, name);
    glActiveTexture(GL_TEXTURE0);
}

// ---- Vertex streams ----

HRESULT gl_device_c::BindVertexInput(INT _base_vertex, unsigned _stream0_buffer, UINT _stream0_stride)
{
    // Points the attributes at the streams of the current declaration and notes what the input
    // holds for the pipeline key. A _stream0_buffer other than 0 takes the place of stream 0, for
    // draws from the caller's memory, while other streams keep their buffers. Refuses when the
    // declaration is empty or a stream it needs has no buffer.
    const std::vector<D3DVERTEXELEMENT9>& elements = VertexLayout();
    if (elements.empty())
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    glBindVertexArray(vertexArray);
    // An attribute left on from the last layout would still be fetched, perhaps from a buffer that
    // no longer exists.
    for (GLuint location = 0; location < attributeCount; ++location)
        glDisableVertexAttribArray(location);
    inputMask = 0;
    blendWeights = 0;
    indicesNormalised = false;
    pretransformedInput = false;
    for (unsigned& size : coordinateSizes)
        size = 0;
    for (const D3DVERTEXELEMENT9& element : elements)
    {
        const int location = GLAttributeLocation(element.Usage, element.UsageIndex);
        GLint size = 0;
        GLenum type = 0;
        GLboolean normalised = GL_FALSE;
        // An element without an attribute location, or of a type that AttributeFormat does not
        // know, is passed over and does not fail the draw.
        if (location < 0 || !AttributeFormat(element.Type, size, type, normalised))
            continue;
        const bool memory = element.Stream == 0 && _stream0_buffer != 0;
        const stream_c& stream = Stream(element.Stream);
        const UINT stride = memory ? _stream0_stride : stream.stride;
        // Stream offset, base vertex and element offset add up to one byte offset: 64, base vertex
        // 10 at stride 32 and element offset 12 give 64 + 320 + 12 = 396. Memory draws start at
        // the head of their own buffer, so the stream offset is left out for them.
        const long long offset =
            (memory ? 0ll : (long long)stream.offset) + (long long)_base_vertex * stride + element.Offset;
        // The base vertex is signed, so the sum may fall below 0. It is made in 64 bits and
        // refused here, where a cast would turn it into a huge offset.
        if ((!memory && !stream.buffer) || offset < 0)
            return D3DERR_INVALIDCALL;
        glBindBuffer(GL_ARRAY_BUFFER, memory ? _stream0_buffer : GLBufferOf(stream.buffer));
        // With a buffer bound, the pointer argument is a byte offset into that buffer. The
        // attribute remembers the buffer bound at this moment, so every element can come from a
        // different one.
        glVertexAttribPointer(GLuint(location), size, type, normalised, GLsizei(stride),
                              reinterpret_cast<const void*>(std::uintptr_t(offset)));
        glEnableVertexAttribArray(GLuint(location));
        inputMask |= 1u << location;
        switch (element.Usage)
        {
        case D3DDECLUSAGE_POSITIONT:
            pretransformedInput = true;
            break;
        case D3DDECLUSAGE_BLENDWEIGHT:
            // A float type gives its own component count, so FLOAT2 means two weights. Any other
            // type counts as four.
            blendWeights = element.Type >= D3DDECLTYPE_FLOAT1 && element.Type <= D3DDECLTYPE_FLOAT4
                               ? unsigned(element.Type - D3DDECLTYPE_FLOAT1 + 1)
                               : 4;
            break;
        case D3DDECLUSAGE_BLENDINDICES:
            indicesNormalised = normalised == GL_TRUE;
            break;
        case D3DDECLUSAGE_TEXCOORD:
            // For a D3DCOLOR the size is the constant GL_BGRA and not a count, so four components
            // are noted.
            coordinateSizes[element.UsageIndex] = size == GL_BGRA ? 4u : unsigned(size);
            break;
        default:
            break;
        }
    }
    // The index buffer binding belongs to the vertex array and is made while that array is bound.
    // DrawIndexedMemory puts its own buffer in its place afterwards.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLBufferOf(Indices()));
    return D3D_OK;
}

// ---- Drawing through the programs that stand in for the fixed-function pipeline ----

namespace
{
GLenum PrimitiveMode(D3DPRIMITIVETYPE _type)
{
    switch (_type)
    {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
        return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES; // refused before: VertexCount is 0 for other types
    }
}

GLint AddressMode(DWORD _address)
{
    switch (_address)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}
} // namespace

gl_pipeline_key_c gl_device_c::PipelineKey(D3DPRIMITIVETYPE _type) const
{
    // Collects what decides the code of the programs for a draw and leaves out values that
    // uniforms can carry, such as the fog colour. Draws that differ only in such values thus share
    // a key and a program.
    const d3d9_state_record_c& state = State();
    const DWORD* rs = state.RenderStates();
    gl_pipeline_key_c key;
    // Clears the padding and the fields that the branches below may leave out, so that equal
    // states give equal bytes.
    std::memset(&key, 0, sizeof key);
    const auto* vertexProgram = static_cast<gl_shader_c<IDirect3DVertexShader9>*>(VertexProgram());
    const auto* pixelProgram = static_cast<gl_shader_c<IDirect3DPixelShader9>*>(PixelProgram());
    key.vertexProgram = vertexProgram ? vertexProgram->Info().serial : 0;
    key.pixelProgram = pixelProgram ? pixelProgram->Info().serial : 0;
    key.programOutputs = vertexProgram ? vertexProgram->Outputs() : 0;
    key.pretransformed = !vertexProgram && pretransformedInput;
    key.points = _type == D3DPT_POINTLIST;
    key.pointSprite = key.points && rs[D3DRS_POINTSPRITEENABLE];
    key.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    // The D3DCMP_* values run from 1 to 8, which leaves 0 free to mean that no alpha test is
    // generated.
    key.alphaFunction =
        !pixelProgram && rs[D3DRS_ALPHATESTENABLE] ? std::clamp<DWORD>(rs[D3DRS_ALPHAFUNC], 1, 8) : 0;
    key.specular = rs[D3DRS_SPECULARENABLE] != FALSE;
    if (rs[D3DRS_FOGENABLE])
    {
        // Table fog wins over vertex fog when both are set. Modes 1 to 3 go into the key as they
        // are; 4 marks fog that is enabled without a usable mode, so that it still differs from 0,
        // no fog.
        const DWORD mode =
            rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
        key.fog = mode >= D3DFOG_EXP && mode <= D3DFOG_LINEAR ? mode : 4;
        key.rangeFog = rs[D3DRS_RANGEFOGENABLE] != FALSE;
    }
    if (!vertexProgram)
        KeyFixedVertex(key);
    else if (key.fog && key.fog != 4)
        key.fog = 1; // the program's fog factor
    KeyStages(key, vertexProgram != nullptr, pixelProgram != nullptr);
    return key;
}

// What the generated vertex stage does: the vertex input, blending, lighting.
void gl_device_c::KeyFixedVertex(gl_pipeline_key_c& _key) const
{
    const d3d9_state_record_c& state = State();
    const DWORD* rs = state.RenderStates();
    // PipelineKey comes here only without a vertex program. With one, these fields stay 0, so the
    // vertex layout and the lighting states do not multiply the keys.
    _key.inputs = inputMask;
    _key.indicesNormalised = indicesNormalised;
    _key.weights = blendWeights;
    _key.pointScale = _key.points && rs[D3DRS_POINTSCALEENABLE];
    // Vertices that arrive already transformed are neither blended nor lit. Their key keeps 0 in
    // these fields, and a change of those states leads to no additional program.
    if (!_key.pretransformed)
    {
        const DWORD blend = rs[D3DRS_VERTEXBLEND];
        if (blend == D3DVBF_TWEENING || blend == D3DVBF_0WEIGHTS ||
            (blend >= D3DVBF_1WEIGHTS && blend <= D3DVBF_3WEIGHTS))
            _key.vertexBlend = blend;
        _key.indexedBlend =
            rs[D3DRS_INDEXEDVERTEXBLENDENABLE] && blend != D3DVBF_TWEENING && (inputMask & (1u << 2)) != 0;
        // Zero weights without matrix indices means one matrix at full weight, the same as no
        // blending, so both share one key.
        if (_key.vertexBlend == D3DVBF_0WEIGHTS && !_key.indexedBlend)
            _key.vertexBlend = 0;
        _key.normalise = rs[D3DRS_NORMALIZENORMALS] != FALSE;
        _key.lighting = rs[D3DRS_LIGHTING] != FALSE;
        _key.localViewer = rs[D3DRS_LOCALVIEWER] != FALSE;
        _key.colourVertex = rs[D3DRS_COLORVERTEX] != FALSE;
        if (_key.lighting)
        {
            _key.sources[0] = rs[D3DRS_DIFFUSEMATERIALSOURCE];
            _key.sources[1] = rs[D3DRS_SPECULARMATERIALSOURCE];
            _key.sources[2] = rs[D3DRS_AMBIENTMATERIALSOURCE];
            _key.sources[3] = rs[D3DRS_EMISSIVEMATERIALSOURCE];
            unsigned slot = 0;
            // Enabled lights are packed into slots in the order of their indices: with lights 2
            // and 5 on, slot 0 gets the type of light 2 and slot 1 that of light 5. At most eight
            // are taken, from indices 0 to 63. Colours and positions are not part of the key.
            for (DWORD index = 0; slot < 8 && index < 64; ++index)
            {
                BOOL enabled = FALSE;
                D3DLIGHT9 light;
                if (SUCCEEDED(state.GetLightEnable(index, &enabled)) && enabled &&
                    SUCCEEDED(state.GetLight(index, &light)))
                    _key.lights[slot++] = light.Type;
            }
        }
    }
}

void gl_device_c::KeyStages(gl_pipeline_key_c& _key, bool _vertex_program, bool _pixel_program) const
{
    const d3d9_state_record_c& state = State();
    // The stages up to the first disabled one; under a pixel program, the coordinates of all
    // eight, which the program may read whatever the stage operations say.
    for (DWORD stage = 0; stage < d3d9_state_record_c::stageCount; ++stage)
    {
        DWORD v[D3DTSS_COUNT];
        for (DWORD type = 1; type < D3DTSS_COUNT; ++type)
            state.GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), &v[type]);
        gl_stage_key_c& k = _key.stages[stage];
        if (_pixel_program)
        {
            k.coordinates = v[D3DTSS_TEXCOORDINDEX];
            // The low 16 bits name the coordinate set and the bits above ask for generated
            // coordinates, so the mask must come before the lookup. The cap at 7 keeps a larger
            // number inside the eight entries.
            k.coordinateSize = coordinateSizes[std::min<DWORD>(v[D3DTSS_TEXCOORDINDEX] & 0xFFFF, 7)];
            k.transform = _vertex_program ? 0 : v[D3DTSS_TEXTURETRANSFORMFLAGS];
            ++_key.stageCount;
            continue;
        }
        // An operation past D3DTOP_LERP, the last one that Direct3D 9 defines, ends the stages
        // just as D3DTOP_DISABLE does. With stages 0 and 1 in use and stage 2 disabled, stageCount
        // ends at 2.
        if (v[D3DTSS_COLOROP] == D3DTOP_DISABLE || v[D3DTSS_COLOROP] > D3DTOP_LERP)
            break;
        k.colourOp = v[D3DTSS_COLOROP];
        k.colourArgs[0] = v[D3DTSS_COLORARG1];
        k.colourArgs[1] = v[D3DTSS_COLORARG2];
        k.colourArgs[2] = v[D3DTSS_COLORARG0];
        // An unknown alpha operation only switches off the alpha part; the stage itself goes on,
        // unlike with an unknown colour operation.
        k.alphaOp = v[D3DTSS_ALPHAOP] > D3DTOP_LERP ? D3DTOP_DISABLE : v[D3DTSS_ALPHAOP];
        k.alphaArgs[0] = v[D3DTSS_ALPHAARG1];
        k.alphaArgs[1] = v[D3DTSS_ALPHAARG2];
        k.alphaArgs[2] = v[D3DTSS_ALPHAARG0];
        k.result = v[D3DTSS_RESULTARG] == D3DTA_TEMP ? D3DTA_TEMP : D3DTA_CURRENT;
        unsigned target = 0;
        // The field is 1 for a 2D texture, 2 for a cube map and stays 0 without a texture.
        if (GLTextureOf(BoundTexture(stage), target))
            k.texture = target == GL_TEXTURE_CUBE_MAP ? 2 : 1;
        k.coordinates = v[D3DTSS_TEXCOORDINDEX];
        k.coordinateSize = coordinateSizes[std::min<DWORD>(v[D3DTSS_TEXCOORDINDEX] & 0xFFFF, 7)];
        k.transform = _vertex_program ? 0 : v[D3DTSS_TEXTURETRANSFORMFLAGS];
        ++_key.stageCount;
    }
}

// Reads all sampler states of the unit and sends them only if they differ from the set sent last,
// so draws with unchanged samplers make no OpenGL calls here. samplerKnown covers the first use of
// a unit, when there is no earlier set to compare with.
void gl_device_c::ApplySampler(DWORD _unit)
{
    DWORD v[D3DSAMP_COUNT];
    for (DWORD type = 1; type < D3DSAMP_COUNT; ++type)
        State().GetSamplerState(_unit, D3DSAMPLERSTATETYPE(type), &v[type]);
    // Sampler states are numbered from 1. Entry 0 is filled so that the comparison of the whole
    // array does not depend on an undefined value.
    v[0] = 0;
    if (samplerKnown[_unit] && std::memcmp(v, samplerStates[_unit], sizeof v) == 0)
        return;
    samplerKnown[_unit] = true;
    std::memcpy(samplerStates[_unit], v, sizeof v);
    const GLuint sampler = samplers[_unit];
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(v[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(v[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(v[D3DSAMP_ADDRESSW]));
    const DWORD border = v[D3DSAMP_BORDERCOLOR];
    const float colour[4] = {float((border >> 16) & 0xFF) / 255.0f, float((border >> 8) & 0xFF) / 255.0f,
                             float(border & 0xFF) / 255.0f, float(border >> 24) / 255.0f};
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
    // D3DTEXF_ANISOTROPIC comes after D3DTEXF_LINEAR and so counts as linear too; the degree of
    // anisotropy is set separately below.
    const bool magLinear = v[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    const bool minLinear = v[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    // Direct3D sets the filter within a level and the one between levels apart, and OpenGL joins
    // them in one value: a linear MINFILTER with a point MIPFILTER gives GL_LINEAR_MIPMAP_NEAREST.
    // Without a MIPFILTER the plain filter stays and the smaller levels are not read.
    GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    if (v[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (v[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, D3DDWORDToFloat(v[D3DSAMP_MIPMAPLODBIAS]));
    // The largest level Direct3D lets the sampler use is OpenGL's smallest level of detail.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(v[D3DSAMP_MAXMIPLEVEL]));
    // A value of 1 means no anisotropic filtering, so a sampler that changes from anisotropic to
    // linear loses the old setting.
    const float anisotropy = v[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC
                                 ? float(std::clamp<DWORD>(v[D3DSAMP_MAXANISOTROPY], 1, 16))
                                 : 1.0f;
    glSamplerParameterf(sampler, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, anisotropy);
}

unsigned gl_device_c::UploadMemory(const void* _data, size_t _size, bool _index)
{
    const GLuint buffer = memoryBuffers[_index ? 1 : 0];
    const GLenum target = _index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    // Binding an index buffer alters whichever vertex array is bound, so the device's own must be
    // in place first.
    glBindVertexArray(vertexArray);
    glBindBuffer(target, buffer);
    // A new store each time, so a draw still reading the last one is not waited for.
    glBufferData(target, GLsizeiptr(_size), _data, GL_STREAM_DRAW);
    return buffer;
}

// Does everything that must precede a draw call, in a fixed order: state, vertex input, program,
// uniforms, samplers. The input comes before the program because the key is built from what
// BindVertexInput found. On false the caller must not draw.
bool gl_device_c::PrepareDraw(D3DPRIMITIVETYPE _type, unsigned _stream0_buffer, UINT _stream0_stride)
{
    if (!context || D3DPrimitiveVertexCount(_type, 1) == 0)
        return false;
    MakeCurrent();
    FlushState();
    if (!BindDrawInput(_stream0_buffer, _stream0_stride))
        return false;
    // Makes the draw behave as if everything had changed: usedProgram at 0 forces glUseProgram,
    // the key goes stale and each uniform group gets a new number. The mask sets one bit for each
    // group; three groups would give binary 111.
    if (rebuildEveryDraw)
    {
        usedProgram = 0;
        NoteChange(keyInput | ((1u << GL_UNIFORM_GROUP_COUNT) - 1));
    }
    if (!SelectProgram(_type))
        return false;
    // Draws that share a program skip the switch. SelectProgram sets usedProgram to 0 whenever it
    // has looked a program up, so the comparison holds after that as well.
    if (usedProgram != program->name)
    {
        glUseProgram(program->name);
        usedProgram = program->name;
    }
    gl_pipeline_c::LoadUniforms(*program, key, {&State(), Viewport(), changes});
    // Units without a texture are passed over; their samplers are brought up to date by the first
    // draw that has a texture there.
    for (DWORD unit = 0; unit < d3d9_state_record_c::samplerCount; ++unit)
        if (BoundTexture(unit))
            ApplySampler(unit);
    return true;
}

bool gl_device_c::BindDrawInput(unsigned _stream0_buffer, UINT _stream0_stride)
{
    // The key holds what the vertex input feeds; it is built again only when that changed.
    const unsigned mask = inputMask, weights = blendWeights;
    const bool normalised = indicesNormalised, pretransformed = pretransformedInput;
    unsigned sizes[8];
    std::memcpy(sizes, coordinateSizes, sizeof sizes);
    // The base vertex is 0 here because DrawIndexedStreams gives its base to
    // glDrawElementsBaseVertex; added in both places, it would count twice.
    if (FAILED(BindVertexInput(0, _stream0_buffer, _stream0_stride)))
        return false;
    if (mask != inputMask || weights != blendWeights || normalised != indicesNormalised ||
        pretransformed != pretransformedInput || std::memcmp(sizes, coordinateSizes, sizeof sizes) != 0)
        keyStale = true;
    return true;
}

bool gl_device_c::SelectProgram(D3DPRIMITIVETYPE _type)
{
    const auto* vertexProgram = static_cast<gl_shader_c<IDirect3DVertexShader9>*>(VertexProgram());
    const auto* pixelProgram = static_cast<gl_shader_c<IDirect3DPixelShader9>*>(PixelProgram());
    // Programs are told apart by their serial numbers, which no later program takes over.
    if (key.vertexProgram != (vertexProgram ? vertexProgram->Info().serial : 0) ||
        key.pixelProgram != (pixelProgram ? pixelProgram->Info().serial : 0) ||
        key.points != (_type == D3DPT_POINTLIST ? 1u : 0u))
        keyStale = true;
    // A null program is remembered as well: a key whose program could not be made keeps failing,
    // without another attempt, until something marks the key stale.
    if (!keyStale)
        return program != nullptr;
    key = PipelineKey(_type);
    keyStale = false;
    program = pipeline.Program(key, vertexProgram ? &vertexProgram->Info() : nullptr,
                               pixelProgram ? &pixelProgram->Info() : nullptr);
    // Making a program leaves it in use.
    usedProgram = 0;
    // Pre-transformed vertices are not clipped against the depth range.
    SetEnabled(GL_DEPTH_CLAMP, key.pretransformed != 0);
    // While GL_PROGRAM_POINT_SIZE is on, OpenGL takes the point size from gl_PointSize and ignores
    // glPointSize. With a vertex program this follows bit 16 of its outputs; the generated vertex
    // stage gets it for point lists.
    const bool programSize = vertexProgram ? (key.programOutputs & (1u << 16)) != 0 : key.points != 0;
    SetEnabled(GL_PROGRAM_POINT_SIZE, programSize);
    return program != nullptr;
}

HRESULT gl_device_c::DrawStreams(D3DPRIMITIVETYPE _type, UINT _start, UINT _count)
{
    if (!PrepareDraw(_type, 0, 0))
        return D3DERR_INVALIDCALL;
    // Direct3D counts primitives and OpenGL counts vertices: 10 triangles are 30 vertices as a
    // list and 12 as a strip.
    glDrawArrays(PrimitiveMode(_type), GLint(_start), GLsizei(D3DPrimitiveVertexCount(_type, _count)));
    return D3D_OK;
}

HRESULT gl_device_c::DrawIndexedStreams(D3DPRIMITIVETYPE _type, INT _base, UINT _start_index, UINT _count)
{
    if (!PrepareDraw(_type, 0, 0))
        return D3DERR_INVALIDCALL;
    D3DINDEXBUFFER_DESC desc = {};
    Indices()->GetDesc(&desc);
    const UINT size = desc.Format == D3DFMT_INDEX32 ? 4 : 2;
    // The start index becomes a byte offset into the bound index buffer: index 100 lies at byte
    // 200 with 16-bit indices and at byte 400 with 32-bit ones. OpenGL adds _base to each index it
    // reads, so a negative base works too.
    glDrawElementsBaseVertex(PrimitiveMode(_type), GLsizei(D3DPrimitiveVertexCount(_type, _count)),
                             size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(std::uintptr_t(_start_index) * size), _base);
    return D3D_OK;
}

HRESULT gl_device_c::DrawMemory(D3DPRIMITIVETYPE _type, UINT _count, const void* _vertices, UINT _stride)
{
    const UINT count = D3DPrimitiveVertexCount(_type, _count);
    MakeCurrent();
    // Uploaded before PrepareDraw, which needs the buffer's name to put it in the place of stream
    // 0. An unknown primitive type gives a count of 0 and an empty upload, and PrepareDraw then
    // refuses the draw.
    const unsigned buffer = UploadMemory(_vertices, size_t(count) * _stride, false);
    if (!PrepareDraw(_type, buffer, _stride))
        return D3DERR_INVALIDCALL;
    glDrawArrays(PrimitiveMode(_type), 0, GLsizei(count));
    return D3D_OK;
}

HRESULT gl_device_c::DrawIndexedMemory(D3DPRIMITIVETYPE _type, UINT _min_index, UINT _vertex_count,
                                       UINT _count, const void* _indices, D3DFORMAT _index_format,
                                       const void* _vertices, UINT _stride)
{
    const UINT count = D3DPrimitiveVertexCount(_type, _count);
    const UINT size = _index_format == D3DFMT_INDEX32 ? 4 : 2;
    MakeCurrent();
    // The upload starts at vertex 0, not at _min_index, so the indices can be used unchanged: a
    // lowest index of 10 and 20 vertices at stride 24 send 30 x 24 = 720 bytes.
    const unsigned buffer = UploadMemory(_vertices, size_t(_min_index + _vertex_count) * _stride, false);
    if (!PrepareDraw(_type, buffer, _stride))
        return D3DERR_INVALIDCALL;
    // Must follow PrepareDraw, which binds the device's current index buffer to the vertex array
    // and would replace this one.
    UploadMemory(_indices, size_t(count) * size, true);
    glDrawElements(PrimitiveMode(_type), GLsizei(count), size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   nullptr);
    return D3D_OK;
}

// ---- The Direct3D object ----

UINT gl_direct3d_c::GetAdapterCount()
{
    // There is one adapter, so the methods below accept only index 0.
    return 1;
}

HRESULT gl_direct3d_c::GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9* pIdentifier)
{
    if (Adapter != 0 || !pIdentifier)
        return D3DERR_INVALIDCALL;
    *pIdentifier = {};
    // The identity is fixed text and not the name of the host's graphics card, so a program that
    // adapts to certain cards gets the same answer on every machine.
    std::snprintf(pIdentifier->Driver, sizeof pIdentifier->Driver, "%s", "opengl");
    std::snprintf(pIdentifier->Description, sizeof pIdentifier->Description, "%s", "OpenGL 3.3 core device");
    std::snprintf(pIdentifier->DeviceName, sizeof pIdentifier->DeviceName, "%s", "\\\\.\\DISPLAY1");
    // Version 1.0.0.0 of this driver.
    pIdentifier->DriverVersion.u.HighPart = 1 << 16;
    pIdentifier->DriverVersion.u.LowPart = 0;
    return D3D_OK;
}

namespace
{
bool ModeOf(DWORD _number, D3DDISPLAYMODE& _mode)
{
    DEVMODEA devmode = {};
    // EnumDisplaySettingsA needs dmSize filled in before the call. _number is a mode's index or
    // ENUM_CURRENT_SETTINGS; past the last mode the call fails, which is what ends the loop in
    // GetAdapterModeCount. The colour depth of the mode is not looked at, and the format is that
    // of the profile.
    devmode.dmSize = sizeof devmode;
    if (!EnumDisplaySettingsA(nullptr, _number, &devmode))
        return false;
    _mode = {devmode.dmPelsWidth, devmode.dmPelsHeight, devmode.dmDisplayFrequency,
             d3d9_profile::displayFormat};
    return true;
}
} // namespace

UINT gl_direct3d_c::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format)
{
    // Modes are listed only in the profile's display format. Another format gets a count of 0, as
    // this method has no error result.
    if (Adapter != 0 || Format != d3d9_profile::displayFormat)
        return 0;
    UINT count = 0;
    D3DDISPLAYMODE mode;
    while (ModeOf(count, mode))
        ++count;
    return count;
}

HRESULT gl_direct3d_c::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode)
{
    // Evaluated from left to right, so pMode is known not to be null when ModeOf writes through
    // it. An index past the last mode leaves *pMode unchanged.
    if (Adapter != 0 || Format != d3d9_profile::displayFormat || !pMode || !ModeOf(Mode, *pMode))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT gl_direct3d_c::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode)
{
    // The mode the program set with ChangeDisplaySettingsA, or the desktop's: the back buffer
    // keeps the size the program asked for even where the screen could not switch.
    if (Adapter != 0 || !pMode || !ModeOf(ENUM_CURRENT_SETTINGS, *pMode))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT gl_direct3d_c::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                       D3DFORMAT BackBufferFormat, BOOL bWindowed)
{
    if (Adapter != 0)
        return D3DERR_INVALIDCALL;
    // The profile decides everything but the adapter. CreateDevice checks its parameters against
    // the same profile, so what a program learns here agrees with what it can create.
    return d3d9_profile::CheckDeviceType(DevType, AdapterFormat, BackBufferFormat, bWindowed);
}

HRESULT gl_direct3d_c::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                         DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat)
{
    if (Adapter != 0)
        return D3DERR_INVALIDCALL;
    return d3d9_profile::CheckDeviceFormat(DeviceType, AdapterFormat, Usage, RType, CheckFormat);
}

HRESULT gl_direct3d_c::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType,
                                                  D3DFORMAT SurfaceFormat, BOOL Windowed,
                                                  D3DMULTISAMPLE_TYPE MultiSampleType, DWORD* pQualityLevels)
{
    if (Adapter != 0)
        return D3DERR_INVALIDCALL;
    return d3d9_profile::CheckDeviceMultiSampleType(DeviceType, SurfaceFormat, Windowed, MultiSampleType,
                                                    pQualityLevels);
}

HRESULT gl_direct3d_c::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                              D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat)
{
    if (Adapter != 0)
        return D3DERR_INVALIDCALL;
    return d3d9_profile::CheckDepthStencilMatch(DeviceType, AdapterFormat, RenderTargetFormat,
                                                DepthStencilFormat);
}

HRESULT gl_direct3d_c::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps)
{
    if (Adapter != 0 || !pCaps)
        return D3DERR_INVALIDCALL;
    // Only the hardware device type exists. Others get NOTAVAILABLE, as in CreateDevice, and not
    // the result for a bad argument.
    if (DeviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    d3d9_profile::GetCaps(pCaps);
    return D3D_OK;
}

HRESULT gl_direct3d_c::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                    DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                                    IDirect3DDevice9** ppReturnedDeviceInterface)
{
    // The result pointer is tested and cleared ahead of the other checks, so the caller finds null
    // in it after any later failure.
    if (!ppReturnedDeviceInterface)
        return D3DERR_INVALIDCALL;
    *ppReturnedDeviceInterface = nullptr;
    if (Adapter != 0 || !pPresentationParameters)
        return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (!D3DVertexProcessingValid(BehaviorFlags))
        return D3DERR_INVALIDCALL;

    // Works on a copy: the caller's parameters change only on success, when they receive the
    // sizes, format and buffer count filled in here.
    D3DPRESENT_PARAMETERS parameters = *pPresentationParameters;
    HWND window = parameters.hDeviceWindow ? parameters.hDeviceWindow : hFocusWindow;
    SDL_Window* sdl = GetSdlWindow(window);
    // The context can be made only for a window that SDL created for OpenGL. Show asks the same of
    // another window it is told to present to.
    if (!sdl || !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL))
        return D3DERR_INVALIDCALL;
    // A windowed device without a size takes the window's.
    int width = 0, height = 0;
    // The result is not tested, since the lines below make each side at least 1 pixel; a texture
    // of size 0 could not serve as a back buffer.
    GetSdlDrawableSize(window, width, height);
    if (parameters.BackBufferWidth == 0)
        parameters.BackBufferWidth = UINT(std::max(width, 1));
    if (parameters.BackBufferHeight == 0)
        parameters.BackBufferHeight = UINT(std::max(height, 1));
    if (parameters.BackBufferFormat == D3DFMT_UNKNOWN && parameters.Windowed)
        parameters.BackBufferFormat = d3d9_profile::displayFormat;
    if (parameters.BackBufferCount == 0)
        parameters.BackBufferCount = 1;
    // The parameter check puts its questions through these three functions and so judges by the
    // rules that the capability methods report. They hold DeviceType by reference and are valid
    // only during this call.
    const d3d9_claims_c claims = {[&](D3DFORMAT _back_buffer, BOOL _windowed) {
                                      return d3d9_profile::CheckDeviceType(
                                          DeviceType, d3d9_profile::displayFormat, _back_buffer, _windowed);
                                  },
                                  [&](D3DFORMAT _format, BOOL _windowed, D3DMULTISAMPLE_TYPE _samples) {
                                      return d3d9_profile::CheckDeviceMultiSampleType(
                                          DeviceType, _format, _windowed, _samples, nullptr);
                                  },
                                  [&](D3DFORMAT _target, D3DFORMAT _depth) {
                                      return d3d9_profile::CheckDepthStencilMatch(
                                          DeviceType, d3d9_profile::displayFormat, _target, _depth);
                                  }};
    if (FAILED(D3DCheckPresentParameters(parameters, d3d9_profile::displayFormat, claims)))
        return D3DERR_INVALIDCALL;

    auto* device = new gl_device_c(this, window, sdl, BehaviorFlags, parameters);
    // A constructor has no result to return, so the steps that can fail are in Start. After a
    // failure, Release lets the destructor free what was made up to that point, and the caller's
    // two outputs are not filled.
    if (!device->Start())
    {
        device->Release();
        return D3DERR_NOTAVAILABLE;
    }
    *pPresentationParameters = parameters;
    *ppReturnedDeviceInterface = device;
    return D3D_OK;
}

// Each call makes a separate object. A device created from it holds its own reference, so the
// caller may release this one first.
IDirect3D9* CreateGLDirect3D9()
{
    return new gl_direct3d_c();
}
