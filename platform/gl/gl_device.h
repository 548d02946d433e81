// The Direct3D 9 device over OpenGL 3.3 core. Only platform code and tests include this; the
// renderer sees IDirect3DDevice9.
//
// The picture: the back buffer is an offscreen framebuffer (a colour texture, and the depth-stencil
// format the present parameters ask for); Present draws it into the window through the gamma ramp
// (the desktop's own ramp is never touched), scaled when the window has another size, and keeps a
// copy of it as it was for GetFrontBufferData. Clip space is Direct3D's (ARB_clip_control:
// upper-left origin, depth 0 to 1), so row 0 is the top row in the back buffer, in render-target
// textures and in uploaded images alike; viewports and scissor rectangles keep their Direct3D
// numbers, and only Present turns the picture over into the window.
//
// Render targets: while target 0 is the back buffer alone, draws go to the back buffer's own
// framebuffer; otherwise a second framebuffer holds the four targets (render-target textures or
// the back buffer's colour) with the depth-stencil buffer.
//
// State: every setter stores its value; FlushState applies what changed to OpenGL (depth, stencil
// with both faces, blending, colour masks, culling, fill mode, depth bias, viewport with its depth
// range, scissor). The draw calls flush before they draw. States OpenGL has no switch for (fog,
// lighting, alpha test, shading, texture stages, samplers, lights, material, transforms) are stored
// for the programs that stand in for the fixed-function pipeline. Textures set on a stage are bound
// to the texture unit of that number; uploads use the unit after the last stage.
//
// The Get and Set calls, the references bindings hold and the checks of their arguments are the
// shared front end's (d3d9_device.h); this device binds what the front end took, or marks it to be
// flushed.
//
// Faces: Direct3D's front faces are those clockwise on the screen; OpenGL is set up so that its
// front faces are the same triangles, so D3DCULL_CW culls GL_FRONT and the counter-clockwise
// stencil states are GL_BACK's.
//
// Draws: each draw flushes the states, points the vertex attributes at its streams (or at a buffer
// holding the memory a ...UP draw names), and runs the program gl_pipeline.h makes for the stored
// state: the generated fixed-function stages, or a bound vertex or pixel program with generated
// stages for the other half. Sampler states live in one sampler object per texture unit. The
// pipeline key is built again, and a program's uniforms loaded again, only when the state they come
// from changed (the front end's ...Changed hooks, a binding, the vertex input, the primitive kind);
// the program in use is bound again only when it is another.
//
// Programs: CreateVertexShader / CreatePixelShader compile the GLSL source of a D3DPROGRAM_DESC.
//
// The device is never lost: TestCooperativeLevel and Present never report D3DERR_DEVICELOST.
#pragma once

#include <map>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_objects.h"
#include "platform/gl/gl_pipeline.h"

struct SDL_Window;

class gl_direct3d_c;

class gl_device_c : public d3d9_device_base_c
{
public:
    // Use gl_direct3d_c::CreateDevice. _sdl must be an OpenGL window.
    gl_device_c(gl_direct3d_c* _d3d, HWND _window, SDL_Window* _sdl, DWORD _behaviour,
                const D3DPRESENT_PARAMETERS& _parameters);
    // After construction: false (and a line on stderr) when no suitable context could be made.
    bool Start();

    // Applies every stored state that changed since the last flush to OpenGL.
    void FlushState();
    // Makes the device's context current on its window.
    void MakeCurrent();

    // The OpenGL names of the back buffer, for tests reading pixels.
    unsigned GetBackBufferFramebuffer() const { return framebuffer; }
    // The framebuffer the bound render targets make: the back buffer's own while target 0 is the
    // back buffer alone.
    unsigned GetDrawFramebuffer() const;
    // Points OpenGL's vertex attributes at the bound streams as the vertex declaration (or FVF)
    // lays them out, _base_vertex vertices in, and binds the index buffer. The draws call it;
    // the memory draws pass the OpenGL buffer and stride that stand in for stream 0.
    HRESULT BindVertexInput(INT _base_vertex, unsigned _stream0_buffer = 0, UINT _stream0_stride = 0);
    // Programs the fixed-function pipeline has generated so far (each state combination once).
    unsigned GetProgramVariantCount() const { return pipeline.VariantCount(); }
    // With _every, each draw builds its pipeline key and loads all its uniforms as if every state
    // had changed: the baseline the benchmarks set the on-change path against.
    void SetRebuildEveryDraw(bool _every) { rebuildEveryDraw = _every; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return parameters; }

protected:
    ~gl_device_c() override;

    // The front end's bindings as OpenGL sees them.
    bool CanBind(IDirect3DBaseTexture9* _texture) override;
    bool CanBind(IDirect3DSurface9* _target) override;
    void TextureBound(DWORD _stage) override;
    void RenderTargetBound(DWORD _index) override;
    void RenderStateChanged(D3DRENDERSTATETYPE _state) override;
    void ViewportChanged() override;
    void ScissorChanged() override;
    void GammaRampChanged() override;
    void TransformChanged(D3DTRANSFORMSTATETYPE _state) override;
    void MaterialChanged() override;
    void LightChanged(DWORD _index) override;
    void StageStateChanged(DWORD _stage, D3DTEXTURESTAGESTATETYPE _type) override;
    void ConstantsChanged() override;

    // The front end's calls whose arguments passed, carried out on OpenGL.
    IDirect3D9* Direct3D() override;
    void Caps(D3DCAPS9& _caps) override;
    HRESULT DisplayMode(D3DDISPLAYMODE& _mode) override;
    IDirect3DTexture9* MakeTexture(UINT _width, UINT _height, UINT _levels, DWORD _usage, D3DFORMAT _format,
                                   D3DPOOL _pool) override;
    IDirect3DCubeTexture9* MakeCubeTexture(UINT _edge, UINT _levels, DWORD _usage, D3DFORMAT _format,
                                           D3DPOOL _pool) override;
    IDirect3DVertexBuffer9* MakeVertexBuffer(const D3DVERTEXBUFFER_DESC& _desc) override;
    IDirect3DIndexBuffer9* MakeIndexBuffer(const D3DINDEXBUFFER_DESC& _desc) override;
    IDirect3DSurface9* MakePlainSurface(const D3DSURFACE_DESC& _desc) override;
    IDirect3DVertexShader9* MakeVertexShader(const DWORD* _function) override;
    IDirect3DPixelShader9* MakePixelShader(const DWORD* _function) override;
    HRESULT Show(const RECT* _source, const RECT* _destination, HWND _window) override;
    HRESULT CopyFrontBuffer(IDirect3DSurface9* _destination) override;
    // Not there: D3DERR_NOTAVAILABLE.
    HRESULT Stretch(IDirect3DSurface9* _source, const RECT* _source_rect, IDirect3DSurface9* _destination,
                    const RECT* _destination_rect, D3DTEXTUREFILTERTYPE _filter) override;
    HRESULT ClearTargets(DWORD _count, const D3DRECT* _rects, DWORD _flags, D3DCOLOR _colour, float _z,
                         DWORD _stencil) override;
    HRESULT DrawStreams(D3DPRIMITIVETYPE _type, UINT _start, UINT _count) override;
    HRESULT DrawIndexedStreams(D3DPRIMITIVETYPE _type, INT _base, UINT _start_index, UINT _count) override;
    HRESULT DrawMemory(D3DPRIMITIVETYPE _type, UINT _count, const void* _vertices, UINT _stride) override;
    HRESULT DrawIndexedMemory(D3DPRIMITIVETYPE _type, UINT _min_index, UINT _vertex_count, UINT _count,
                              const void* _indices, D3DFORMAT _index_format, const void* _vertices,
                              UINT _stride) override;

private:
    // Groups of OpenGL state that FlushState sets together.
    enum dirty_e : unsigned
    {
        DIRTY_DEPTH = 1u << 0,
        DIRTY_STENCIL = 1u << 1,
        DIRTY_BLEND = 1u << 2,
        DIRTY_MASKS = 1u << 3,
        DIRTY_RASTER = 1u << 4,
        DIRTY_VIEWPORT = 1u << 5,
        DIRTY_SCISSOR = 1u << 6,
        DIRTY_ALL = 0x7F,
    };
    static unsigned GroupOf(D3DRENDERSTATETYPE _state);
    // What the programs are built from, beside the uniform groups (bit n: gl_uniform_group_e n):
    // the pipeline key.
    static constexpr unsigned keyInput = 1u << GL_UNIFORM_GROUP_COUNT;
    // What a render state feeds: keyInput and the bits of uniform groups.
    static unsigned ProgramInputsOf(D3DRENDERSTATETYPE _state);
    // Marks the key to be built again and the uniform groups to be loaded again that _inputs name.
    void NoteChange(unsigned _inputs);

    // The OpenGL shader of a program's source; 0 when it does not compile.
    unsigned CompileProgram(const DWORD* _function, bool _vertex);
    // Everything a draw needs before OpenGL draws: the flushed states, the vertex input (stream 0
    // from _stream0_buffer when not 0), the program of the stored state with its uniforms, the
    // samplers. False when the draw cannot happen.
    bool PrepareDraw(D3DPRIMITIVETYPE _type, unsigned _stream0_buffer, UINT _stream0_stride);
    // BindVertexInput, marking the key to be built again when what the input feeds changed.
    bool BindDrawInput(unsigned _stream0_buffer, UINT _stream0_stride);
    // The program for a draw of _type: the key built again and its program found when their
    // state changed. False when the program does not link.
    bool SelectProgram(D3DPRIMITIVETYPE _type);
    // The pipeline key of the stored state for a draw of _type.
    gl_pipeline_key_c PipelineKey(D3DPRIMITIVETYPE _type) const;
    void KeyFixedVertex(gl_pipeline_key_c& _key) const;
    void KeyStages(gl_pipeline_key_c& _key, bool _vertex_program, bool _pixel_program) const;
    void FlushBlend();
    void FlushRaster();
    // Applies the sampler states of unit _unit to its sampler object.
    void ApplySampler(DWORD _unit);
    // Puts _size bytes into the buffer of memory draws (_index: the index one); its name.
    unsigned UploadMemory(const void* _data, size_t _size, bool _index);
    // Attaches the bound render targets to the target framebuffer and binds the one to draw into.
    void BindRenderTargets();
    bool StartContext();
    bool MakeBackBuffer();
    bool StartPresentPass();
    // Present's steps: the copy GetFrontBufferData reads, and the device's own bindings and states
    // put back afterwards (_target: the window presented to).
    void KeepFrontCopy();
    void RestoreAfterPresent(SDL_Window* _target);

    gl_direct3d_c* d3d;
    HWND window;
    SDL_Window* sdl;
    void* context = nullptr;
    D3DPRESENT_PARAMETERS parameters;
    unsigned framebuffer = 0;
    // The back buffer's colour is a texture, so the present pass can read it through the gamma ramp.
    unsigned colourTexture = 0;
    unsigned depthBuffer = 0;
    unsigned vertexArray = 0;
    // Render-target textures are drawn into through this framebuffer.
    unsigned targetFramebuffer = 0;
    // The present pass: its program, an empty vertex array, the ramp as a 256 x 1 texture.
    unsigned presentProgram = 0;
    unsigned presentCopyProgram = 0; // the present for the identity ramp
    unsigned presentVertexArray = 0;
    unsigned gammaTexture = 0;
    // The picture last presented, before the ramp (GetFrontBufferData reads it).
    unsigned frontFramebuffer = 0;
    unsigned frontBuffer = 0;
    bool presented = false;
    unsigned dirty = DIRTY_ALL;

    gl_pipeline_c pipeline;
    // One sampler object for each texture unit, and the states last given to it.
    unsigned samplers[d3d9_state_record_c::samplerCount] = {};
    DWORD samplerStates[d3d9_state_record_c::samplerCount][D3DSAMP_COUNT] = {};
    bool samplerKnown[d3d9_state_record_c::samplerCount] = {};
    // What the vertex input of the last BindVertexInput feeds: attribute locations, the
    // components of each texture-coordinate set, the blend weights, how indices come.
    unsigned inputMask = 0;
    unsigned coordinateSizes[8] = {};
    unsigned blendWeights = 0;
    bool indicesNormalised = false;
    bool pretransformedInput = false;
    // The buffers of DrawPrimitiveUP and DrawIndexedPrimitiveUP.
    unsigned memoryBuffers[2] = {};
    // The present copies the picture without the ramp while the ramp is the identity.
    bool gammaIdentity = true;

    // The key and program of the last draw, and the program OpenGL has in use (0: unknown). The key
    // is built again when keyStale says that what it comes from changed.
    gl_pipeline_key_c key = {};
    bool keyStale = true;
    gl_pipeline_program_c* program = nullptr;
    unsigned usedProgram = 0;
    // The change number of each uniform group's part of the state, from changeCount (1 at first,
    // which no program has loaded at); a program loads a group whose number differs from the one
    // it last loaded at.
    std::uint64_t changes[GL_UNIFORM_GROUP_COUNT] = {};
    std::uint64_t changeCount = 1;
    // Builds the key and loads every uniform for each draw, as if everything changed (the
    // benchmarks' baseline).
    bool rebuildEveryDraw = false;
};

// The Direct3D object of the OpenGL device: one adapter (the display the window layer drives), the
// capability profile of d3d9_objects.h, devices on the window layer's OpenGL windows.
class gl_direct3d_c : public d3d9_ref_c<IDirect3D9>
{
public:
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9* pIdentifier) override;
    UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
    HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                            D3DFORMAT BackBufferFormat, BOOL bWindowed) override;
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                              D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
                                       BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType,
                                       DWORD* pQualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice9** ppReturnedDeviceInterface) override;

protected:
    ~gl_direct3d_c() override = default;
};

// A new OpenGL Direct3D object (one reference); Direct3DCreate9 hands it out.
IDirect3D9* CreateGLDirect3D9();
