// The OpenGL device on a real window: after each Direct3D setter and a flush, OpenGL's own state
// says what Direct3D meant. Needs an X display (Xvfb with software OpenGL will do); skips without.
#include "platform/gl_device.h"

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/d3dx9.h"
#include "platform/win_window.h"

namespace
{
bool HaveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

LRESULT TestWindowProc(HWND _window, UINT _message, WPARAM _wparam, LPARAM _lparam)
{
    return DefWindowProcA(_window, _message, _wparam, _lparam);
}

GLint Integer(GLenum _name)
{
    GLint value = 0;
    glGetIntegerv(_name, &value);
    return value;
}

struct rgb_c
{
    int r, g, b;
    bool operator==(const rgb_c&) const = default;
};

void PrintTo(const rgb_c& _colour, std::ostream* _out)
{
    *_out << '(' << _colour.r << ", " << _colour.g << ", " << _colour.b << ')';
}

class gl_device_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no X display";
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = TestWindowProc;
        window_class.lpszClassName = "gl device test";
        RegisterClassA(&window_class); // once per process; later calls are refused
        window = CreateWindowExA(0, "gl device test", "test", WS_POPUP, 0, 0, windowWidth, windowHeight,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }

    void TearDown() override
    {
        if (device)
        {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d)
        {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        if (window && IsWindow(window))
            DestroyWindow(window);
    }

    // A device whose back buffer is _width x _height with the depth-stencil format _depth
    // (D3DFMT_UNKNOWN: none).
    void MakeDevice(UINT _width = windowWidth, UINT _height = windowHeight, D3DFORMAT _depth = D3DFMT_D24S8)
    {
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = _width;
        parameters.BackBufferHeight = _height;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = window;
        parameters.EnableAutoDepthStencil = _depth != D3DFMT_UNKNOWN;
        parameters.AutoDepthStencilFormat = _depth;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        IDirect3DDevice9* made = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &parameters, &made),
                  D3D_OK);
        device = made;
        gl = static_cast<gl_device_c*>(made);
    }

    void Set(D3DRENDERSTATETYPE _state, DWORD _value)
    {
        ASSERT_EQ(device->SetRenderState(_state, _value), D3D_OK);
        gl->FlushState();
    }

    // A pixel of the back buffer, counted from its top-left corner as Direct3D counts.
    rgb_c BackBufferPixel(int _x, int _y)
    {
        gl->MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->GetBackBufferFramebuffer());
        unsigned char pixel[4] = {};
        glReadPixels(_x, _y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return {pixel[0], pixel[1], pixel[2]};
    }

    // A pixel of the window's own framebuffer after Present (software rendering keeps the
    // presented picture in it), counted from its top-left corner.
    rgb_c WindowPixel(int _x, int _y)
    {
        gl->MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        unsigned char pixel[4] = {};
        glReadPixels(_x, windowHeight - 1 - _y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->GetBackBufferFramebuffer());
        return {pixel[0], pixel[1], pixel[2]};
    }

    static constexpr int windowWidth = 320;
    static constexpr int windowHeight = 240;
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    gl_device_c* gl = nullptr;
};
} // namespace

TEST_F(gl_device_test_c, CompareFunctionsReachDepthAndStencilTests)
{
    MakeDevice();
    const struct
    {
        DWORD d3d;
        GLenum gl;
    } cases[] = {{D3DCMP_NEVER, GL_NEVER},         {D3DCMP_LESS, GL_LESS},
                 {D3DCMP_EQUAL, GL_EQUAL},         {D3DCMP_LESSEQUAL, GL_LEQUAL},
                 {D3DCMP_GREATER, GL_GREATER},     {D3DCMP_NOTEQUAL, GL_NOTEQUAL},
                 {D3DCMP_GREATEREQUAL, GL_GEQUAL}, {D3DCMP_ALWAYS, GL_ALWAYS}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.d3d);
        Set(D3DRS_ZFUNC, entry.d3d);
        EXPECT_EQ(Integer(GL_DEPTH_FUNC), GLint(entry.gl));
        Set(D3DRS_STENCILFUNC, entry.d3d);
        EXPECT_EQ(Integer(GL_STENCIL_FUNC), GLint(entry.gl));
        EXPECT_EQ(Integer(GL_STENCIL_BACK_FUNC), GLint(entry.gl)); // one-sided: both faces
    }
}

TEST_F(gl_device_test_c, DepthSwitchesAndRange)
{
    MakeDevice();
    Set(D3DRS_ZENABLE, D3DZB_TRUE);
    Set(D3DRS_ZWRITEENABLE, FALSE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE);
    Set(D3DRS_ZENABLE, D3DZB_FALSE);
    Set(D3DRS_ZWRITEENABLE, TRUE);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);

    const D3DVIEWPORT9 viewport = {10, 20, 100, 50, 0.25f, 0.75f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    gl->FlushState();
    GLfloat range[2] = {};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_FLOAT_EQ(range[0], 0.25f);
    EXPECT_FLOAT_EQ(range[1], 0.75f);
    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[1], 20);
    EXPECT_EQ(box[2], 100);
    EXPECT_EQ(box[3], 50);
    EXPECT_EQ(Integer(GL_CLIP_ORIGIN), GL_UPPER_LEFT);
    EXPECT_EQ(Integer(GL_CLIP_DEPTH_MODE), GL_ZERO_TO_ONE);

    const D3DVIEWPORT9 outside = {300, 0, 100, 50, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&outside), D3DERR_INVALIDCALL);
}

TEST_F(gl_device_test_c, StencilOperationsWrapWhereDirect3DWraps)
{
    MakeDevice();
    const struct
    {
        DWORD d3d;
        GLenum gl;
    } cases[] = {{D3DSTENCILOP_KEEP, GL_KEEP},       {D3DSTENCILOP_ZERO, GL_ZERO},
                 {D3DSTENCILOP_REPLACE, GL_REPLACE}, {D3DSTENCILOP_INCRSAT, GL_INCR},
                 {D3DSTENCILOP_DECRSAT, GL_DECR},    {D3DSTENCILOP_INVERT, GL_INVERT},
                 {D3DSTENCILOP_INCR, GL_INCR_WRAP},  {D3DSTENCILOP_DECR, GL_DECR_WRAP}};
    Set(D3DRS_STENCILENABLE, TRUE);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.d3d);
        Set(D3DRS_STENCILPASS, entry.d3d);
        Set(D3DRS_STENCILFAIL, entry.d3d);
        Set(D3DRS_STENCILZFAIL, entry.d3d);
        EXPECT_EQ(Integer(GL_STENCIL_PASS_DEPTH_PASS), GLint(entry.gl));
        EXPECT_EQ(Integer(GL_STENCIL_FAIL), GLint(entry.gl));
        EXPECT_EQ(Integer(GL_STENCIL_PASS_DEPTH_FAIL), GLint(entry.gl));
        EXPECT_EQ(Integer(GL_STENCIL_BACK_PASS_DEPTH_FAIL), GLint(entry.gl));
    }
    Set(D3DRS_STENCILREF, 7);
    Set(D3DRS_STENCILMASK, 0x0F);
    Set(D3DRS_STENCILWRITEMASK, 0x3C);
    EXPECT_EQ(Integer(GL_STENCIL_REF), 7);
    EXPECT_EQ(Integer(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(Integer(GL_STENCIL_WRITEMASK), 0x3C);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_WRITEMASK), 0x3C);
}

TEST_F(gl_device_test_c, TwoSidedStencilGivesTheCounterClockwiseFacesTheirOwnStates)
{
    MakeDevice();
    Set(D3DRS_STENCILENABLE, TRUE);
    Set(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    Set(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR);
    Set(D3DRS_CCW_STENCILFUNC, D3DCMP_LESS);
    Set(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_INCR);
    Set(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_REPLACE);
    // Off: the counter-clockwise states wait.
    EXPECT_EQ(Integer(GL_STENCIL_BACK_FUNC), GL_ALWAYS);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_PASS_DEPTH_FAIL), GL_DECR_WRAP);
    Set(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    EXPECT_EQ(Integer(GL_STENCIL_FUNC), GL_ALWAYS);
    EXPECT_EQ(Integer(GL_STENCIL_PASS_DEPTH_FAIL), GL_DECR_WRAP);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_FUNC), GL_LESS);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_PASS_DEPTH_FAIL), GL_INCR_WRAP);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_PASS_DEPTH_PASS), GL_REPLACE);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_FAIL), GL_KEEP);
    Set(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_FUNC), GL_ALWAYS);
    Set(D3DRS_STENCILENABLE, FALSE);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(gl_device_test_c, BlendFactorsAndOperations)
{
    MakeDevice();
    const struct
    {
        DWORD d3d;
        GLenum gl;
    } factors[] = {{D3DBLEND_ZERO, GL_ZERO},
                   {D3DBLEND_ONE, GL_ONE},
                   {D3DBLEND_SRCCOLOR, GL_SRC_COLOR},
                   {D3DBLEND_INVSRCCOLOR, GL_ONE_MINUS_SRC_COLOR},
                   {D3DBLEND_SRCALPHA, GL_SRC_ALPHA},
                   {D3DBLEND_INVSRCALPHA, GL_ONE_MINUS_SRC_ALPHA},
                   {D3DBLEND_DESTALPHA, GL_DST_ALPHA},
                   {D3DBLEND_INVDESTALPHA, GL_ONE_MINUS_DST_ALPHA},
                   {D3DBLEND_DESTCOLOR, GL_DST_COLOR},
                   {D3DBLEND_INVDESTCOLOR, GL_ONE_MINUS_DST_COLOR},
                   {D3DBLEND_SRCALPHASAT, GL_SRC_ALPHA_SATURATE},
                   {D3DBLEND_BLENDFACTOR, GL_CONSTANT_COLOR},
                   {D3DBLEND_INVBLENDFACTOR, GL_ONE_MINUS_CONSTANT_COLOR}};
    Set(D3DRS_ALPHABLENDENABLE, TRUE);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    for (const auto& entry : factors)
    {
        SCOPED_TRACE(entry.d3d);
        Set(D3DRS_SRCBLEND, entry.d3d);
        Set(D3DRS_DESTBLEND, entry.d3d);
        EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GLint(entry.gl));
        EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GLint(entry.gl));
        EXPECT_EQ(Integer(GL_BLEND_SRC_ALPHA), GLint(entry.gl));
        EXPECT_EQ(Integer(GL_BLEND_DST_ALPHA), GLint(entry.gl));
    }
    // The "both" sources set the destination as well.
    Set(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    Set(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    Set(D3DRS_SRCBLEND, D3DBLEND_BOTHINVSRCALPHA);
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_SRC_ALPHA);

    Set(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
    EXPECT_EQ(Integer(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);
    Set(D3DRS_BLENDFACTOR, 0x80FF0000);
    GLfloat colour[4] = {};
    glGetFloatv(GL_BLEND_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.0f);
    EXPECT_NEAR(colour[3], 128.0f / 255.0f, 1e-6f);
    Set(D3DRS_ALPHABLENDENABLE, FALSE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(gl_device_test_c, ColourWriteMasksPerTarget)
{
    MakeDevice();
    const struct
    {
        D3DRENDERSTATETYPE state;
        GLuint target;
    } targets[] = {{D3DRS_COLORWRITEENABLE, 0},
                   {D3DRS_COLORWRITEENABLE1, 1},
                   {D3DRS_COLORWRITEENABLE2, 2},
                   {D3DRS_COLORWRITEENABLE3, 3}};
    for (const auto& target : targets)
        for (DWORD mask : {0x0u, 0x1u, 0x2u, 0x4u, 0x8u, 0x5u, 0xFu})
        {
            SCOPED_TRACE(testing::Message() << target.target << " " << mask);
            Set(target.state, mask);
            GLboolean written[4] = {};
            glGetBooleani_v(GL_COLOR_WRITEMASK, target.target, written);
            EXPECT_EQ(written[0] != 0, (mask & D3DCOLORWRITEENABLE_RED) != 0);
            EXPECT_EQ(written[1] != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0);
            EXPECT_EQ(written[2] != 0, (mask & D3DCOLORWRITEENABLE_BLUE) != 0);
            EXPECT_EQ(written[3] != 0, (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
        }
}

TEST_F(gl_device_test_c, CullingFillAndScissor)
{
    MakeDevice();
    Set(D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    Set(D3DRS_CULLMODE, D3DCULL_CW);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
    Set(D3DRS_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
    GLint modes[2] = {};
    Set(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    Set(D3DRS_FILLMODE, D3DFILL_SOLID);
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);

    const RECT rect = {5, 6, 25, 46};
    ASSERT_EQ(device->SetScissorRect(&rect), D3D_OK);
    Set(D3DRS_SCISSORTESTENABLE, TRUE);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 5);
    EXPECT_EQ(box[1], 6);
    EXPECT_EQ(box[2], 20);
    EXPECT_EQ(box[3], 40);
}

// Direct3D draws the triangles that are clockwise on the screen as front faces.
TEST_F(gl_device_test_c, ClockwiseOnTheScreenIsTheFrontFace)
{
    MakeDevice();
    gl->MakeCurrent();
    // A triangle covering the top-left corner, clockwise on the screen: (-1, 1), (1, 1), (-1, -1)
    // in clip space run top-left, top-right, bottom-left.
    const char* vertexSource =
        "#version 330 core\n"
        "const vec2 corners[3] = vec2[3](vec2(-1.0, 1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0));\n"
        "void main() { gl_Position = vec4(corners[gl_VertexID], 0.5, 1.0); }\n";
    const char* fragmentSource = "#version 330 core\nout vec4 colour;\n"
                                 "void main() { colour = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertex, 1, &vertexSource, nullptr);
    glCompileShader(vertex);
    GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fragment, 1, &fragmentSource, nullptr);
    glCompileShader(fragment);
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    glUseProgram(program);

    auto drawn = [&](DWORD _cull)
    {
        Set(D3DRS_CULLMODE, _cull);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        gl->FlushState();
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // The top-left corner is inside the triangle, the bottom-right outside.
        EXPECT_EQ(BackBufferPixel(windowWidth - 2, windowHeight - 2), (rgb_c{0, 0, 0}));
        return BackBufferPixel(2, 2) == rgb_c{255, 255, 255};
    };
    EXPECT_TRUE(drawn(D3DCULL_NONE));
    EXPECT_TRUE(drawn(D3DCULL_CCW)); // Direct3D's default culls the counter-clockwise ones
    EXPECT_FALSE(drawn(D3DCULL_CW));

    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

TEST_F(gl_device_test_c, ClearFillsTheViewportWhateverTheMasks)
{
    MakeDevice();
    Set(D3DRS_COLORWRITEENABLE, 0);
    ASSERT_EQ(
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF0000FF, 1.0f, 0),
        D3D_OK);
    EXPECT_EQ(BackBufferPixel(0, 0), (rgb_c{0, 0, 255}));
    const D3DVIEWPORT9 top = {0, 0, windowWidth, 10, 0.0f, 1.0f};
    device->SetViewport(&top);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(BackBufferPixel(5, 5), (rgb_c{0, 255, 0}));
    EXPECT_EQ(BackBufferPixel(5, 15), (rgb_c{0, 0, 255}));
    // Within the scissor rectangle while the test is on.
    const D3DVIEWPORT9 whole = {0, 0, windowWidth, windowHeight, 0.0f, 1.0f};
    device->SetViewport(&whole);
    const RECT corner = {0, 0, 20, 20};
    device->SetScissorRect(&corner);
    Set(D3DRS_SCISSORTESTENABLE, TRUE);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(BackBufferPixel(19, 19), (rgb_c{255, 0, 0}));
    EXPECT_EQ(BackBufferPixel(5, 25), (rgb_c{0, 0, 255}));
    // The masks are back in force afterwards.
    gl->FlushState();
    GLboolean written[4] = {};
    glGetBooleani_v(GL_COLOR_WRITEMASK, 0, written);
    EXPECT_FALSE(written[0]);
}

TEST_F(gl_device_test_c, ClearOfABufferTheDeviceLacksFails)
{
    MakeDevice(windowWidth, windowHeight, D3DFMT_D24X8);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
}

TEST_F(gl_device_test_c, PresentShowsTheBackBufferTheRightWayUp)
{
    MakeDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    const D3DVIEWPORT9 top = {0, 0, windowWidth, 10, 0.0f, 1.0f};
    device->SetViewport(&top);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(WindowPixel(5, 5), (rgb_c{255, 0, 0}));
    EXPECT_EQ(WindowPixel(5, windowHeight - 5), (rgb_c{0, 0, 255}));
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK); // never lost
}

TEST_F(gl_device_test_c, PresentScalesASmallerBackBufferToTheWindow)
{
    MakeDevice(windowWidth / 2, windowHeight / 2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    const D3DVIEWPORT9 left = {0, 0, windowWidth / 4, windowHeight / 2, 0.0f, 1.0f};
    device->SetViewport(&left);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(WindowPixel(10, windowHeight / 2), (rgb_c{255, 255, 255}));
    EXPECT_EQ(WindowPixel(windowWidth - 10, windowHeight / 2), (rgb_c{0, 255, 0}));
}

TEST_F(gl_device_test_c, PresentInsideAFrameIsRefused)
{
    MakeDevice();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(gl_device_test_c, ProgramsCompileFromTheirDescriptors)
{
    MakeDevice();
    static const D3DPROGRAM_CONSTANT constants[] = {{"transform", 0, 4}};
    static const D3DPROGRAM_DESC vertexProgram = {D3DVS_VERSION(1, 1),
                                                  "#version 330 core\n"
                                                  "uniform vec4 c[8];\n"
                                                  "in vec3 position;\n"
                                                  "void main() { gl_Position = vec4(position, 1.0) * "
                                                  "mat4(c[0], c[1], c[2], c[3]); }\n",
                                                  constants,
                                                  1,
                                                  nullptr,
                                                  0};
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(device->CreateVertexShader(&vertexProgram.Version, &shader), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(shader), D3D_OK);
    EXPECT_EQ(shader->Release(), 1u);
    ASSERT_EQ(device->SetVertexShader(nullptr), D3D_OK);

    static const D3DPROGRAM_DESC broken = {
        D3DVS_VERSION(1, 1), "#version 330 core\nvoid main() { nonsense; }\n", nullptr, 0, nullptr, 0};
    EXPECT_EQ(device->CreateVertexShader(&broken.Version, &shader), D3DERR_INVALIDCALL);
    // Newer than the device's programs 2.0.
    static const D3DPROGRAM_DESC newer = {D3DVS_VERSION(3, 0), vertexProgram.Source, nullptr, 0, nullptr, 0};
    EXPECT_EQ(device->CreateVertexShader(&newer.Version, &shader), D3DERR_INVALIDCALL);
    // A pixel program is no vertex program.
    static const D3DPROGRAM_DESC pixelProgram = {D3DPS_VERSION(2, 0),
                                                 "#version 330 core\nout vec4 colour;\n"
                                                 "uniform sampler2D image;\n"
                                                 "void main() { colour = texture(image, vec2(0.5)); }\n",
                                                 nullptr,
                                                 0,
                                                 nullptr,
                                                 0};
    EXPECT_EQ(device->CreateVertexShader(&pixelProgram.Version, &shader), D3DERR_INVALIDCALL);
    IDirect3DPixelShader9* pixel = nullptr;
    ASSERT_EQ(device->CreatePixelShader(&pixelProgram.Version, &pixel), D3D_OK);
    EXPECT_EQ(pixel->Release(), 0u);
}

TEST_F(gl_device_test_c, StatesWithoutAnOpenGLSwitchAreKept)
{
    MakeDevice();
    DWORD value = 0;
    ASSERT_EQ(device->GetRenderState(D3DRS_LIGHTING, &value), D3D_OK);
    EXPECT_EQ(value, DWORD(TRUE));
    Set(D3DRS_FOGSTART, D3DFloatToDWORD(3.5f));
    device->GetRenderState(D3DRS_FOGSTART, &value);
    EXPECT_EQ(D3DDWORDToFloat(value), 3.5f);
    D3DXMATRIX world(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1);
    device->SetTransform(D3DTS_WORLDMATRIX(1), &world);
    D3DMATRIX back = {};
    device->GetTransform(D3DTS_WORLDMATRIX(1), &back);
    EXPECT_EQ(back._42, 5.0f);
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    DWORD fvf = 0;
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));
    EXPECT_EQ(device->SetSoftwareVertexProcessing(TRUE), D3DERR_INVALIDCALL); // hardware device
}

TEST_F(gl_device_test_c, TheObjectDescribesTheProfile)
{
    D3DDISPLAYMODE mode = {};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_GT(mode.Width, 0u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    D3DCAPS9 caps = {};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_TRUE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);
    EXPECT_FALSE(caps.RasterCaps & D3DPRASTERCAPS_WBUFFER);
    const D3DFORMAT display = D3DFMT_X8R8G8B8;
    for (D3DFORMAT missing : {D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_P8})
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, 0, D3DRTYPE_TEXTURE, missing),
                  D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, 0, D3DRTYPE_TEXTURE, D3DFMT_L8), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D24S8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, display, display, D3DFMT_D15S1),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, display, display, FALSE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, display, display, FALSE), D3DERR_NOTAVAILABLE);
    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_STREQ(identifier.Driver, "opengl");
}

TEST_F(gl_device_test_c, CreateDeviceRefusesWhatTheProfileLacks)
{
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D15S1;
    IDirect3DDevice9* made = nullptr;
    EXPECT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &made),
        D3DERR_INVALIDCALL);
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    parameters.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    EXPECT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &made),
        D3DERR_INVALIDCALL);
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                &made),
              D3D_OK);                                        // the device window alone will do
    EXPECT_EQ(parameters.BackBufferWidth, UINT(windowWidth)); // a zero size takes the window's
    EXPECT_EQ(made->Release(), 0u);
}

TEST_F(gl_device_test_c, TheBackBufferHasTheChosenDepthStencil)
{
    const struct
    {
        D3DFORMAT format;
        GLint depthBits;
        GLint stencilBits;
    } cases[] = {{D3DFMT_D16, 16, 0}, {D3DFMT_D24X8, 24, 0}, {D3DFMT_D24S8, 24, 8}, {D3DFMT_D32, 32, 0}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.format);
        MakeDevice(windowWidth, windowHeight, entry.format);
        gl->MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, gl->GetBackBufferFramebuffer());
        GLint depth = 0, stencil = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
        if (entry.stencilBits)
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                                  GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
        EXPECT_EQ(depth, entry.depthBits);
        EXPECT_EQ(stencil, entry.stencilBits);
        DWORD zenable = 0;
        device->GetRenderState(D3DRS_ZENABLE, &zenable);
        EXPECT_EQ(zenable, DWORD(D3DZB_TRUE)); // a device with a depth buffer starts testing depth
        EXPECT_EQ(device->Release(), 0u);
        device = nullptr;
    }
    MakeDevice(windowWidth, windowHeight, D3DFMT_UNKNOWN);
    DWORD zenable = 1;
    device->GetRenderState(D3DRS_ZENABLE, &zenable);
    EXPECT_EQ(zenable, DWORD(D3DZB_FALSE));
}
