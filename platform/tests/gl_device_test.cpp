// The OpenGL device on a real window: after each Direct3D setter and a flush, OpenGL's own state
// says what Direct3D meant. Needs an X display (Xvfb with software OpenGL will do); skips without.
#include "platform/gl/gl_device.h"

#include <SDL.h>
// Has to stand before the include of glcorearb.h: the header declares the OpenGL functions as
// callable prototypes when this is defined, and the tests call them directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3dx9.h"
#include "platform/gl/gl_resources.h"
#include "platform/testing/x_screen_test.h"
#include "platform/tests/gl_device_support.h"
#include "platform/tests/texture_support.h"
#include "platform/win/win_window.h"

// SetUp of the fixture has made the window and the Direct3D object; the device comes from
// MakeDevice, so each test can choose its size and depth format. Set writes one render state and
// flushes it, after which Integer can read what reached OpenGL.
TEST_F(gl_device_test_c, CompareFunctionsReachDepthAndStencilTests)
{
    MakeDevice();
    // Pairs of the Direct3D value to set and the OpenGL value to expect. A new row is enough to
    // cover another value, since the loop below treats every row alike.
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
        // Adds the Direct3D value to every failure message in this round, so that a failing row
        // can be told from the others.
        SCOPED_TRACE(entry.d3d);
        Set(D3DRS_ZFUNC, entry.d3d);
        EXPECT_EQ(Integer(GL_DEPTH_FUNC), GLint(entry.gl));
        Set(D3DRS_STENCILFUNC, entry.d3d);
        EXPECT_EQ(Integer(GL_STENCIL_FUNC), GLint(entry.gl));
        EXPECT_EQ(Integer(GL_STENCIL_BACK_FUNC), GLint(entry.gl)); // one-sided: both faces
    }
}

// Each pair of checks sets the depth test and the depth writes to opposite values, so a mix-up of
// the two switches would show.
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

    // Six different numbers, so that swapped fields are noticed: x 10, y 20, width 100, height 50,
    // and a depth range that is neither end of 0 to 1.
    const D3DVIEWPORT9 viewport = {10, 20, 100, 50, 0.25f, 0.75f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    // SetViewport alone need not have reached OpenGL yet. The flush sends the pending state, so
    // that the two queries below see the new viewport and range.
    gl->FlushState();
    GLfloat range[2] = {};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_FLOAT_EQ(range[0], 0.25f);
    EXPECT_FLOAT_EQ(range[1], 0.75f);
    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 10);
    // y arrives as 20 and not as a value counted from the bottom (240 - 20 - 50 = 170), because
    // the clip origin checked below is the upper left.
    EXPECT_EQ(box[1], 20);
    EXPECT_EQ(box[2], 100);
    EXPECT_EQ(box[3], 50);
    EXPECT_EQ(Integer(GL_CLIP_ORIGIN), GL_UPPER_LEFT);
    // Direct3D clip space has a depth from 0 to 1 where OpenGL's default is -1 to 1. With this
    // mode the depth of a Direct3D projection needs no change in the vertex program.
    EXPECT_EQ(Integer(GL_CLIP_DEPTH_MODE), GL_ZERO_TO_ONE);

    // The right edge would be 300 + 100 = 400, beyond the back buffer's 320, so the call is
    // refused.
    const D3DVIEWPORT9 outside = {300, 0, 100, 50, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&outside), D3DERR_INVALIDCALL);
}

// The names invite a mistake: Direct3D's INCR and DECR wrap around, while OpenGL's GL_INCR and
// GL_DECR stop at the ends and match INCRSAT and DECRSAT. On 8 bits, 255 becomes 0 with INCR and
// stays 255 with INCRSAT.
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
        // All three operations get the same value in a round, and each is read back from its own
        // OpenGL state. The back face is checked through the depth-fail operation, as two-sided
        // mode is off and both faces share the states.
        Set(D3DRS_STENCILPASS, entry.d3d);
        Set(D3DRS_STENCILFAIL, entry.d3d);
        Set(D3DRS_STENCILZFAIL, entry.d3d);
        EXPECT_EQ(Integer(GL_STENCIL_PASS_DEPTH_PASS), GLint(entry.gl));
        EXPECT_EQ(Integer(GL_STENCIL_FAIL), GLint(entry.gl));
        EXPECT_EQ(Integer(GL_STENCIL_PASS_DEPTH_FAIL), GLint(entry.gl));
        EXPECT_EQ(Integer(GL_STENCIL_BACK_PASS_DEPTH_FAIL), GLint(entry.gl));
    }
    // Three different values, so that the reference, the mask for comparing and the mask for
    // writing cannot be exchanged unnoticed.
    Set(D3DRS_STENCILREF, 7);
    Set(D3DRS_STENCILMASK, 0x0F);
    Set(D3DRS_STENCILWRITEMASK, 0x3C);
    EXPECT_EQ(Integer(GL_STENCIL_REF), 7);
    EXPECT_EQ(Integer(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(Integer(GL_STENCIL_WRITEMASK), 0x3C);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_WRITEMASK), 0x3C);
}

// The counter-clockwise states are set before two-sided mode is turned on. They must be remembered
// without effect, take hold of the back face when the mode comes on, and let go of it when the
// mode goes off.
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
    // The back face still follows the clockwise state DECR, although CCW_STENCILZFAIL was set to
    // INCR above.
    EXPECT_EQ(Integer(GL_STENCIL_BACK_PASS_DEPTH_FAIL), GL_DECR_WRAP);
    Set(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    EXPECT_EQ(Integer(GL_STENCIL_FUNC), GL_ALWAYS);
    EXPECT_EQ(Integer(GL_STENCIL_PASS_DEPTH_FAIL), GL_DECR_WRAP);
    // From here the back face differs from the front: LESS against ALWAYS, and INCR_WRAP against
    // DECR_WRAP. The front values are checked again to show that the switch left them alone.
    EXPECT_EQ(Integer(GL_STENCIL_BACK_FUNC), GL_LESS);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_PASS_DEPTH_FAIL), GL_INCR_WRAP);
    EXPECT_EQ(Integer(GL_STENCIL_BACK_PASS_DEPTH_PASS), GL_REPLACE);
    // CCW_STENCILFAIL was not set in this test, so this is its starting value, KEEP.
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
    // One factor is given to source and destination in turn. The alpha factors are expected to
    // follow the colour factors, since no separate alpha blending is turned on here.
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
    // The destination was just set to ZERO, so ONE_MINUS_SRC_ALPHA below can only come from the
    // source state: BOTHSRCALPHA overrides the destination factor, and BOTHINVSRCALPHA does so
    // with the two exchanged.
    Set(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    Set(D3DRS_SRCBLEND, D3DBLEND_BOTHINVSRCALPHA);
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST_RGB), GL_SRC_ALPHA);

    Set(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
    EXPECT_EQ(Integer(GL_BLEND_EQUATION_RGB), GL_FUNC_REVERSE_SUBTRACT);
    // The colour is packed as alpha, red, green, blue from the top byte down: 0x80 is alpha 128,
    // 0xFF red 255. OpenGL returns red, green, blue, alpha as floats, so alpha is expected at
    // index 3 as 128 / 255, about 0.502.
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
    // Each colour write state belongs to one draw buffer, and OpenGL keeps one mask per draw
    // buffer index. The masks can be read without a texture bound to targets 1 to 3.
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
            // Two loops share this message: the target first, then the mask.
            SCOPED_TRACE(testing::Message() << target.target << " " << mask);
            Set(target.state, mask);
            GLboolean written[4] = {};
            // The indexed query reads the mask of one draw buffer. Mask 0x5, for example, must
            // give red and blue on, green and alpha off, as the bits are red 1, green 2, blue 4
            // and alpha 8.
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
    // Direct3D names the winding to remove, OpenGL the face. As clockwise triangles are the front
    // faces here, removing CW means GL_FRONT and removing CCW means GL_BACK.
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

    // A RECT holds edges and OpenGL's scissor box a size: left 5, top 6, right 25, bottom 46
    // become a width of 25 - 5 = 20 and a height of 46 - 6 = 40. The top stays 6, since rows are
    // counted from the top here.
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
    // The shader calls below go straight to OpenGL and not through the device, so its context has
    // to be current first.
    gl->MakeCurrent();
    // A triangle covering the top-left corner, clockwise on the screen: (-1, 1), (1, 1), (-1, -1)
    // in clip space run top-left, top-right, bottom-left.
    const char* vertexSource =
        "#version 330 core\n"
        "const vec2 corners[3] = vec2[3](vec2(-1.0, 1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0));\n"
        "void main() { gl_Position = vec4(corners[gl_VertexID], 0.5, 1.0); }\n";
    const char* fragmentSource = "#version 330 core\nout vec4 colour;\n"
                                 "void main() { colour = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    // The program is built with plain OpenGL calls so that the drawing depends on the device's
    // culling state and not on its own shader objects. The corners come from gl_VertexID, so no
    // vertex buffer is needed.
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
    // A failed compile ends up here too, as a program with a shader that did not compile does not
    // link.
    ASSERT_EQ(linked, GL_TRUE);
    glUseProgram(program);

    // Draws the triangle under one culling mode and tells whether it appeared. Each call clears to
    // black first, so that a white corner from the call before cannot pass for a drawn triangle.
    auto drawn = [&](DWORD _cull)
    {
        Set(D3DRS_CULLMODE, _cull);
        // The depth is cleared to 1.0 as well, so that the triangle at depth 0.5 is in front of
        // what the buffer holds.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        gl->FlushState();
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // The top-left corner is inside the triangle, the bottom-right outside.
        EXPECT_EQ(BackBufferPixel(windowWidth - 2, windowHeight - 2), (rgb_c{0, 0, 0}));
        // Pixel (2, 2) lies well inside the top-left half of the picture that the triangle covers.
        // White is the colour the fragment program writes, black the colour of the clear.
        return BackBufferPixel(2, 2) == rgb_c{255, 255, 255};
    };
    // Without culling the triangle must show; this proves the program and the drawing before the
    // two culling modes are judged by them.
    EXPECT_TRUE(drawn(D3DCULL_NONE));
    EXPECT_TRUE(drawn(D3DCULL_CCW)); // Direct3D's default culls the counter-clockwise ones
    EXPECT_FALSE(drawn(D3DCULL_CW));

    // The program is unbound before it is deleted, because OpenGL only marks a program in use for
    // deletion and keeps it until it is no longer current.
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

// In Direct3D a clear is limited by the viewport, and by the scissor rectangle while its test is
// on, but not by the colour write masks. OpenGL's own clear obeys the masks and ignores the
// viewport, so the device has to make up the difference.
TEST_F(gl_device_test_c, ClearFillsTheViewportWhateverTheMasks)
{
    MakeDevice();
    // All colour writes stay off for the whole test; every colour seen below was therefore written
    // in spite of the mask.
    Set(D3DRS_COLORWRITEENABLE, 0);
    ASSERT_EQ(
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF0000FF, 1.0f, 0),
        D3D_OK);
    EXPECT_EQ(BackBufferPixel(0, 0), (rgb_c{0, 0, 255}));
    // A strip over rows 0 to 9. After the green clear, row 5 must be green and row 15 must still
    // have the blue of the first clear.
    const D3DVIEWPORT9 top = {0, 0, windowWidth, 10, 0.0f, 1.0f};
    device->SetViewport(&top);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(BackBufferPixel(5, 5), (rgb_c{0, 255, 0}));
    EXPECT_EQ(BackBufferPixel(5, 15), (rgb_c{0, 0, 255}));
    // Within the scissor rectangle while the test is on.
    const D3DVIEWPORT9 whole = {0, 0, windowWidth, windowHeight, 0.0f, 1.0f};
    device->SetViewport(&whole);
    // The rectangle ends before 20, so (19, 19) is the last pixel it holds, while row 25 is
    // outside and also below the green strip, so it is still blue.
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
    // COLORWRITEENABLE is still 0, so red writes must be off again. If a clear left its own mask
    // behind, later draws would write colours they should not.
    EXPECT_FALSE(written[0]);
}

TEST_F(gl_device_test_c, ClearOfABufferTheDeviceLacksFails)
{
    // This depth format has 24 depth bits and no stencil bits, so a clear of the stencil has
    // nothing to act on and is refused, while a clear of the depth still works.
    MakeDevice(windowWidth, windowHeight, D3DFMT_D24X8);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
}

// The back buffer has its top row first, whereas the window's own framebuffer counts from the
// bottom. A red strip over the top ten rows shows whether Present turns the picture over on the
// way.
TEST_F(gl_device_test_c, PresentShowsTheBackBufferTheRightWayUp)
{
    MakeDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    const D3DVIEWPORT9 top = {0, 0, windowWidth, 10, 0.0f, 1.0f};
    device->SetViewport(&top);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(WindowPixel(5, 5), (rgb_c{255, 0, 0}));
    // Row 235 of 240, five rows from the bottom, lies outside the strip. With an upside-down
    // picture it would be red and row 5 blue.
    EXPECT_EQ(WindowPixel(5, windowHeight - 5), (rgb_c{0, 0, 255}));
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK); // never lost
}

TEST_F(gl_device_test_c, PresentScalesASmallerBackBufferToTheWindow)
{
    // The back buffer is 160 x 120, half the window in each direction. Its left half, 80 pixels
    // wide, is painted white over green and should fill the left 160 pixels of the window.
    MakeDevice(windowWidth / 2, windowHeight / 2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    const D3DVIEWPORT9 left = {0, 0, windowWidth / 4, windowHeight / 2, 0.0f, 1.0f};
    device->SetViewport(&left);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Window column 10 comes from back buffer column 5, in the white half; column 310 comes from
    // about 155, in the green half. Both are far from the border at 160, where scaling could blend
    // the colours.
    EXPECT_EQ(WindowPixel(10, windowHeight / 2), (rgb_c{255, 255, 255}));
    EXPECT_EQ(WindowPixel(windowWidth - 10, windowHeight / 2), (rgb_c{0, 255, 0}));
}

// The second BeginScene must fail without ending the first scene: Present is still refused after
// it, and one EndScene is enough to make Present work again.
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
    // Names the uniform transform as four registers from register 0, the c[0] to c[3] that the
    // program below multiplies the position by.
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
    // The call gets the address of the descriptor's Version, as Direct3D 9 takes a pointer to a
    // shader's first DWORD. The program text is reached from that address, so Version must belong
    // to a whole D3DPROGRAM_DESC.
    ASSERT_EQ(device->CreateVertexShader(&vertexProgram.Version, &shader), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(shader), D3D_OK);
    EXPECT_EQ(shader->Release(), 0u); // the device's binding keeps it, uncounted
    ASSERT_EQ(device->SetVertexShader(nullptr), D3D_OK);

    static const D3DPROGRAM_DESC broken = {
        D3DVS_VERSION(1, 1), "#version 330 core\nvoid main() { nonsense; }\n", nullptr, 0, nullptr, 0};
    // The compiler's report goes to stderr; the test keeps it out of its log.
    testing::internal::CaptureStderr();
    // An EXPECT and not an ASSERT: an ASSERT that failed would leave the test before
    // GetCapturedStderr, and the capture would still be running for the tests after it.
    EXPECT_EQ(device->CreateVertexShader(&broken.Version, &shader), D3DERR_INVALIDCALL);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("did not compile"), std::string::npos) << report;
    // Newer than the device's programs 2.0.
    static const D3DPROGRAM_DESC newer = {D3DVS_VERSION(3, 0), vertexProgram.Source, nullptr, 0, nullptr, 0};
    // The source is the one that compiled above; the version 3.0 is the sole reason for the
    // refusal.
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
    // The program text is valid for a pixel shader, as the creation right below shows, so it is
    // the kind of the version that is refused here.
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
    // A float render state travels as its bit pattern in a DWORD. D3DFloatToDWORD and
    // D3DDWORDToFloat copy the bits, so 3.5 has to come back exactly.
    Set(D3DRS_FOGSTART, D3DFloatToDWORD(3.5f));
    device->GetRenderState(D3DRS_FOGSTART, &value);
    EXPECT_EQ(D3DDWORDToFloat(value), 3.5f);
    // Direct3D keeps the translation in the fourth row: 4, 5, 6 are _41, _42 and _43, which is why
    // _42 is expected to be 5. A transposed copy would have it in _24.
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
    // The size of the display depends on the machine that runs the test, so only the width's being
    // above zero can be asked for, while the format is fixed.
    EXPECT_GT(mode.Width, 0u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    D3DCAPS9 caps = {};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_TRUE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);
    EXPECT_FALSE(caps.RasterCaps & D3DPRASTERCAPS_WBUFFER);
    const D3DFORMAT display = D3DFMT_X8R8G8B8;
    // Compressed and palette textures must be reported as missing, so that a caller who asks first
    // can pick another format, such as the L8 checked next.
    for (D3DFORMAT missing : {D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_P8})
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, 0, D3DRTYPE_TEXTURE, missing),
                  D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, 0, D3DRTYPE_TEXTURE, D3DFMT_L8), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D24S8),
              D3D_OK);
    // The display and target formats are the ones accepted elsewhere in this test, so the refusal
    // is due to D15S1 alone.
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
    // One set of parameters is changed from call to call, so that each refusal has a single cause:
    // first the depth format D15S1, then four samples with a depth format that is allowed. The
    // size stays zero throughout.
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
    // The focus window is null, while hDeviceWindow still names the test's window.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                &made),
              D3D_OK);                                        // the device window alone will do
    EXPECT_EQ(parameters.BackBufferWidth, UINT(windowWidth)); // a zero size takes the window's
    // This device is held in a local and not in the fixture's member, so TearDown does not know it
    // and the test has to release it itself.
    EXPECT_EQ(made->Release(), 0u);
}

TEST_F(gl_device_test_c, TheBackBufferHasTheChosenDepthStencil)
{
    // The bits expected for each format, as OpenGL reports them for the attachments it really
    // made. The X in D24X8 stands for unused bits, so no stencil is expected there.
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
        // Without a stencil there may be no attachment, and asking for the size of a missing one
        // is an OpenGL error. The query is left out then, and stencil keeps the 0 it started with.
        if (entry.stencilBits)
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                                  GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
        EXPECT_EQ(depth, entry.depthBits);
        EXPECT_EQ(stencil, entry.stencilBits);
        DWORD zenable = 0;
        device->GetRenderState(D3DRS_ZENABLE, &zenable);
        EXPECT_EQ(zenable, DWORD(D3DZB_TRUE)); // a device with a depth buffer starts testing depth
        // The round's device has to be gone before the next one is made on the same window. A
        // result of 0 shows that no reference to it is left.
        EXPECT_EQ(device->Release(), 0u);
        // MakeDevice sets the member again in the next round; should it fail there, TearDown finds
        // null and not the device released here.
        device = nullptr;
    }
    // With D3DFMT_UNKNOWN, MakeDevice turns the automatic depth-stencil off. The depth test must
    // then start as off, since there is no buffer to test against.
    MakeDevice(windowWidth, windowHeight, D3DFMT_UNKNOWN);
    DWORD zenable = 1;
    device->GetRenderState(D3DRS_ZENABLE, &zenable);
    EXPECT_EQ(zenable, DWORD(D3DZB_FALSE));
}

namespace
{
// Bytes that differ from level to level and pixel to pixel.
BYTE Pattern(size_t _index, UINT _level, UINT _face)
{
    // Byte 9 of level 1 on face 2 is 1179 + 37 + 142 + 17 = 1375, which leaves 95 in a byte. The
    // term with the shift moves the sequence on by 32 after 256 bytes, so that data displaced by
    // exactly 256 bytes does not look right.
    return BYTE((_index * 131 + _level * 37 + _face * 71 + (_index >> 3) * 17) & 0xFF);
}

// Every format that the write-and-read-back test goes through. Each must have an OpenGL layout in
// GLFormatOf and be accepted by CreateTexture.
const D3DFORMAT textureFormats[] = {D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4, D3DFMT_X8R8G8B8,
                                    D3DFMT_X8B8G8R8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8,
                                    D3DFMT_A8B8G8R8, D3DFMT_L8,       D3DFMT_A8,       D3DFMT_V8U8,
                                    D3DFMT_A8L8};

// A level of the texture bound to the upload unit, as OpenGL keeps it, read in _format / _type
// without row padding.
std::vector<BYTE> ReadLevel(GLenum _target, GLint _level, GLenum _format, GLenum _type, size_t _bytes)
{
    // The 0xCD filler makes bytes that OpenGL did not write stand out in a comparison. The 16
    // bytes beyond the size are room to spare and are cut off before the result is returned.
    std::vector<BYTE> bytes(_bytes + 16, 0xCD);
    // OpenGL pads rows to four bytes by default. A level 6 pixels wide with one byte per pixel
    // would come back in rows of 8, and the comparison with tightly packed bytes would fail.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(_target, _level, _format, _type, bytes.data());
    bytes.resize(_bytes);
    return bytes;
}

// The channel widths of the colour formats as their names give them: a width of 0 is a channel the
// format lacks; an X field is written as all ones, so it reads as 255 like a missing alpha.
struct fields_c
{
    D3DFORMAT format;
    int bytes;
    int a, r, g, b; // widths
};

// The X formats list the width of their X field under a. The test that uses the table decides for
// itself which formats have a real alpha, and passes a width of 0 for the others.
const fields_c colourFields[] = {
    {D3DFMT_R5G6B5, 2, 0, 5, 6, 5},   {D3DFMT_X1R5G5B5, 2, 1, 5, 5, 5}, {D3DFMT_A1R5G5B5, 2, 1, 5, 5, 5},
    {D3DFMT_X4R4G4B4, 2, 4, 4, 4, 4}, {D3DFMT_A4R4G4B4, 2, 4, 4, 4, 4}, {D3DFMT_X8R8G8B8, 4, 8, 8, 8, 8},
    {D3DFMT_A8R8G8B8, 4, 8, 8, 8, 8}, {D3DFMT_X8B8G8R8, 4, 8, 8, 8, 8}, {D3DFMT_A8B8G8R8, 4, 8, 8, 8, 8},
};

// A field of _width bits as 8 bits, rounded to the nearest.
int Widen(unsigned _field, int _width)
{
    if (_width == 0)
        return 255;
    const unsigned max = (1u << _width) - 1;
    // Adding half of max before the division rounds to the nearest. Field 16 of 5 bits gives (16 *
    // 255 + 15) / 31 = 132, and the largest field, 31, gives exactly 255.
    return int((_field * 255 + max / 2) / max);
}

// The same by repeating the field's bits, which drivers may do instead (it differs by at most one).
int Replicate(unsigned _field, int _width)
{
    if (_width == 0)
        return 255;
    unsigned value = 0;
    // Appends the field until at least 8 bits are filled: two rounds for 5 bits, eight rounds for
    // 1 bit.
    for (int filled = 0; filled < 8; filled += _width)
        value = (value << _width) | _field;
    // The number of bits the loop filled, which is 8 rounded up to a multiple of the width: 10 for
    // a width of 5. The shift keeps the top 8. Field 3 of 5 bits becomes 0001100011 and then 24,
    // where Widen gives 25.
    const int bits = ((8 + _width - 1) / _width) * _width;
    return int(value >> (bits - 8));
}
} // namespace

// Writes a pattern through LockRect into every level, then reads the levels from OpenGL in the
// same layout, so that any conversion or mix-up of levels on the way shows as different bytes.
TEST_F(gl_device_test_c, EveryLevelOfEveryFormatKeepsTheBytesWritten)
{
    MakeDevice();
    for (const D3DFORMAT format : textureFormats)
    {
        SCOPED_TRACE(format);
        gl_format_c glFormat = {};
        ASSERT_TRUE(GLFormatOf(format, glFormat));
        IDirect3DTexture9* texture = nullptr;
        // A level count of 0 asks for the whole chain: 24 x 10, 12 x 5, 6 x 2, 3 x 1 and 1 x 1.
        // The uneven sizes test halving that rounds down and stops at 1.
        ASSERT_EQ(device->CreateTexture(24, 10, 0, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        ASSERT_EQ(texture->GetLevelCount(), 5u); // 24 x 10 down to 1 x 1
        const UINT pixelBytes = D3DFormatBits(format) / 8;
        std::vector<std::vector<BYTE>> written;
        for (UINT level = 0; level < texture->GetLevelCount(); ++level)
        {
            D3DSURFACE_DESC desc = {};
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            std::vector<BYTE> bytes(size_t(desc.Width) * desc.Height * pixelBytes);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = Pattern(i, level, 0);
            // Copied row by row, because Pitch, the distance between rows in the locked memory,
            // may be larger than the bytes of a row.
            for (UINT y = 0; y < desc.Height; ++y)
                std::memcpy(static_cast<BYTE*>(locked.pBits) + size_t(y) * UINT(locked.Pitch),
                            bytes.data() + size_t(y) * desc.Width * pixelBytes, desc.Width * pixelBytes);
            ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
            // Kept until all levels have been written, so that a later level that overwrote an
            // earlier one is found by the reading loop.
            written.push_back(std::move(bytes));
        }
        unsigned target = 0;
        // The name is asked for after the last unlock, so that the texture read below has had all
        // its levels written.
        const unsigned name = GLTextureOf(texture, target);
        ASSERT_NE(name, 0u);
        glBindTexture(GL_TEXTURE_2D, name);
        for (UINT level = 0; level < texture->GetLevelCount(); ++level)
        {
            SCOPED_TRACE(level);
            EXPECT_EQ(
                ReadLevel(GL_TEXTURE_2D, GLint(level), glFormat.format, glFormat.type, written[level].size()),
                written[level]);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(texture->Release(), 0u);
    }
}

TEST_F(gl_device_test_c, LoadedSurfacesReadBackAsTheFormatDefinitionsSay)
{
    MakeDevice();
    // An A8R8G8B8 picture loaded into every colour format, read back from OpenGL as RGBA bytes: each
    // channel is the source's narrowed to its field with rounding and widened back.
    constexpr UINT width = 16, height = 4;
    // Each byte is 97 more than the one before, modulo 256. The channels of a pixel therefore
    // differ, and a swapped order of channels gives wrong values.
    std::vector<BYTE> source(width * height * 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = BYTE((i * 97 + 13) & 0xFF);
    for (const fields_c& fields : colourFields)
    {
        SCOPED_TRACE(fields.format);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(
            device->CreateTexture(width, height, 1, 0, fields.format, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
        const RECT rect = {0, 0, LONG(width), LONG(height)};
        // The source is described by its own format, a pitch of 64 bytes (16 pixels of 4) and a
        // rectangle over the whole picture. Without a filter each pixel is converted by itself.
        ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, source.data(), D3DFMT_A8R8G8B8,
                                            width * 4, nullptr, &rect, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        surface->Release();
        unsigned target = 0;
        glBindTexture(GL_TEXTURE_2D, GLTextureOf(texture, target));
        const std::vector<BYTE> read =
            ReadLevel(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, width * height * 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        for (UINT i = 0; i < width * height; ++i)
        {
            // Source memory is B, G, R, A.
            const unsigned b = source[i * 4], g = source[i * 4 + 1], r = source[i * 4 + 2],
                           a = source[i * 4 + 3];
            // Narrows 8 bits to a field, rounding to the nearest. A value of 200 in 5 bits is (200
            // * 31 + 127) / 255 = 24. A width of 0 gives 0.
            auto field = [](unsigned _value, int _width)
            { return (_value * ((1u << _width) - 1) + 127) / 255; };
            // The X formats carry a width for a in the table, but their X field has to read as
            // opaque. With this false, the width passed on is 0 and the expected alpha 255.
            const bool hasAlpha = fields.format == D3DFMT_A1R5G5B5 || fields.format == D3DFMT_A4R4G4B4 ||
                                  fields.format == D3DFMT_A8R8G8B8 || fields.format == D3DFMT_A8B8G8R8;
            const unsigned value[4] = {field(r, fields.r), field(g, fields.g), field(b, fields.b),
                                       hasAlpha ? field(a, fields.a) : 0};
            // Hides the picture's width of the same name until the end of this pixel's round; the
            // loop condition outside still uses the picture's.
            const int width[4] = {fields.r, fields.g, fields.b, hasAlpha ? fields.a : 0};
            for (int c = 0; c < 4; ++c)
            {
                const int got = read[i * 4 + c];
                // Drivers may widen a field by either method, so both results are accepted, but
                // nothing between or near them.
                ASSERT_TRUE(got == Widen(value[c], width[c]) || got == Replicate(value[c], width[c]))
                    << "pixel " << i << " channel " << c << ": " << got << " for field " << value[c];
            }
        }
        EXPECT_EQ(texture->Release(), 0u);
    }
}

TEST_F(gl_device_test_c, TexturesRefuseLevelsAndFacesOutsideTheirChain)
{
    MakeDevice();
    ExpectTextureLevelsRefusedOutsideTheChain(device);
}

// Every face and level gets its own pattern before any is read, so that faces in the wrong order
// or levels that share memory are found.
TEST_F(gl_device_test_c, CubeFacesAndTheirLevelsKeepTheirOwnBytes)
{
    MakeDevice();
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // An edge of 8 gives levels of 8, 4, 2 and 1.
    ASSERT_EQ(cube->GetLevelCount(), 4u);
    for (UINT face = 0; face < 6; ++face)
        for (UINT level = 0; level < 4; ++level)
        {
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface), D3D_OK);
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
            const UINT edge = 8 >> level;
            // Writes the level as one run of bytes without using Pitch, which requires rows that
            // follow each other without gaps, edge * 4 bytes apart.
            for (UINT i = 0; i < edge * edge * 4; ++i)
                static_cast<BYTE*>(locked.pBits)[i] = Pattern(i, level, face);
            ASSERT_EQ(surface->UnlockRect(), D3D_OK);
            surface->Release();
        }
    unsigned target = 0;
    const unsigned name = GLTextureOf(cube, target);
    EXPECT_EQ(target, unsigned(GL_TEXTURE_CUBE_MAP));
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    for (UINT face = 0; face < 6; ++face)
        for (UINT level = 0; level < 4; ++level)
        {
            const UINT edge = 8 >> level;
            std::vector<BYTE> expected(edge * edge * 4);
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = Pattern(i, level, face);
            // Direct3D and OpenGL number the faces in the same order, +X, -X, +Y, -Y, +Z, -Z, so
            // the face can be added to the first target. A8R8G8B8 lies in memory as B, G, R, A,
            // hence GL_BGRA.
            EXPECT_EQ(ReadLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GLint(level), GL_BGRA,
                                GL_UNSIGNED_BYTE, expected.size()),
                      expected)
                << "face " << face << " level " << level;
        }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // Formats the device does not offer are refused, also those it has an OpenGL layout for.
    IDirect3DTexture9* texture = nullptr;
    // One size, pool and usage for all, the format being what each call is refused for.
    for (const D3DFORMAT refused :
         {D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_P8, D3DFMT_A8R3G3B2, D3DFMT_R8G8B8, D3DFMT_R3G3B2})
        EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, refused, D3DPOOL_MANAGED, &texture, nullptr),
                  D3DERR_INVALIDCALL);
    EXPECT_EQ(cube->Release(), 0u);
}

TEST_F(gl_device_test_c, RenderTargetTexturesAreClearedWithTheBackBuffer)
{
    MakeDevice();
    IDirect3DTexture9* glow = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &glow,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* glowSurface = nullptr;
    ASSERT_EQ(glow->GetSurfaceLevel(0, &glowSurface), D3D_OK);
    D3DLOCKED_RECT locked = {};
    EXPECT_EQ(glowSurface->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL); // drawn, not locked
    IDirect3DSurface9* back = nullptr;
    device->GetRenderTarget(0, &back);

    // Target 1 next to the back buffer: a clear fills both.
    ASSERT_EQ(device->SetRenderTarget(1, glowSurface), D3D_OK);
    // With a second target the device has to draw into a framebuffer that holds both surfaces, so
    // it can no longer be the back buffer's own.
    EXPECT_NE(gl->GetDrawFramebuffer(), gl->GetBackBufferFramebuffer());
    const D3DVIEWPORT9 corner = {0, 0, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&corner), D3D_OK);
    // The colour is alpha 0x80, red 0xFF, green 0x80, blue 0. In the texture's BGRA bytes that
    // reads 00 80 FF 80, as checked below.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80FF8000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(BackBufferPixel(3, 3), (rgb_c{255, 128, 0}));
    unsigned target = 0;
    glBindTexture(GL_TEXTURE_2D, GLTextureOf(glow, target));
    std::vector<BYTE> pixels = ReadLevel(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, 64 * 32 * 4);
    // Row 0 is the top: the viewport's corner is at the start of the texture's memory.
    EXPECT_EQ(pixels[0], 0x00);
    EXPECT_EQ(pixels[1], 0x80);
    EXPECT_EQ(pixels[2], 0xFF);
    EXPECT_EQ(pixels[3], 0x80);
    // The red byte of the pixel in column 20 of row 8, past the 16 x 8 viewport in both
    // directions. It is expected to be 0, the value from before the clear.
    EXPECT_EQ(pixels[(8 * 64 + 20) * 4 + 2], 0x00); // outside the viewport
    glBindTexture(GL_TEXTURE_2D, 0);

    // Target 0 on the texture: the viewport becomes the texture's; target 1 unbinds.
    ASSERT_EQ(device->SetRenderTarget(1, nullptr), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, glowSurface), D3D_OK);
    D3DVIEWPORT9 viewport = {};
    device->GetViewport(&viewport);
    // Setting target 0 replaces the 16 x 8 viewport from above with the full size of the new
    // target, 64 x 32.
    EXPECT_EQ(viewport.Width, 64u);
    EXPECT_EQ(viewport.Height, 32u);
    // One column wider than the texture, though well within the back buffer: the limit is the size
    // of the current target 0.
    const D3DVIEWPORT9 tooLarge = {0, 0, 65, 32, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&tooLarge), D3DERR_INVALIDCALL);
    // Target 0 cannot be unbound, unlike target 1 a few lines up. The refusal leaves the texture
    // bound, so the back buffer is put back explicitly.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    EXPECT_EQ(gl->GetDrawFramebuffer(), gl->GetBackBufferFramebuffer());
    IDirect3DSurface9* none = nullptr;
    EXPECT_EQ(device->GetRenderTarget(1, &none), D3DERR_NOTFOUND);

    // A texture that is no render target cannot be one.
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
    IDirect3DSurface9* plainSurface = nullptr;
    plain->GetSurfaceLevel(0, &plainSurface);
    EXPECT_EQ(device->SetRenderTarget(1, plainSurface), D3DERR_INVALIDCALL);
    plainSurface->Release();
    EXPECT_EQ(plain->Release(), 0u);
    back->Release();
    glowSurface->Release();
    EXPECT_EQ(glow->Release(), 0u);
}

TEST_F(gl_device_test_c, BuffersAndStreamsBecomeVertexArrays)
{
    MakeDevice();
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    const UINT stride = 24; // position 12, colour 4, one texture coordinate pair 8
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(stride * 8, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, fvf,
                                         D3DPOOL_DEFAULT, &vertices, nullptr),
              D3D_OK);
    void* data = nullptr;
    // An offset and size of 0 lock the whole buffer, 8 vertices of 24 bytes. The loop fills it
    // with 0 to 191, so no value repeats.
    ASSERT_EQ(vertices->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    for (UINT i = 0; i < stride * 8; ++i)
        static_cast<BYTE*>(data)[i] = BYTE(i);
    ASSERT_EQ(vertices->Unlock(), D3D_OK);
    ASSERT_EQ(vertices->Lock(stride, stride, &data, 0), D3D_OK); // a range alone goes up
    // Overwrites vertex 1 alone, bytes 24 to 47. The comparison further down finds out whether the
    // upload of this range left its neighbours as they were.
    std::memset(data, 0xEE, stride);
    ASSERT_EQ(vertices->Unlock(), D3D_OK);
    // The buffer was unlocked just before, so there is no lock left to end.
    EXPECT_EQ(vertices->Unlock(), D3DERR_INVALIDCALL);
    // Starts at byte 192, right behind the last one, and so asks for a byte the buffer does not
    // have.
    EXPECT_EQ(vertices->Lock(stride * 8, 1, &data, 0), D3DERR_INVALIDCALL);

    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
    IDirect3DIndexBuffer9* refused = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &refused, nullptr),
              D3DERR_INVALIDCALL);

    // The stream starts 8 bytes into the buffer. Together with the first vertex given to
    // BindVertexInput this makes up the offsets expected below.
    ASSERT_EQ(device->SetStreamSource(0, vertices, 8, stride), D3D_OK);
    ASSERT_EQ(device->SetIndices(indices), D3D_OK);
    ASSERT_EQ(device->SetFVF(fvf), D3D_OK);
    ASSERT_EQ(gl->BindVertexInput(2), D3D_OK);

    GLint buffer = 0;
    // Finds the OpenGL buffer through the position attribute, which shows at the same time that
    // the vertex array refers to the buffer filled above.
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    std::vector<BYTE> stored(stride * 8);
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffer));
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(stored.size()), stored.data());
    for (UINT i = 0; i < stride * 8; ++i)
        ASSERT_EQ(stored[i], i >= stride && i < 2 * stride ? 0xEE : BYTE(i)) << i;

    // Position, colour (BGRA bytes, so red reaches x), texture coordinates; two vertices in.
    struct
    {
        GLuint location;
        GLint size;
        GLint type;
        GLint normalised;
        // Stream offset 8 plus two vertices of 24 bytes is 56 for the position; the colour follows
        // 12 bytes later at 68 and the texture coordinates at 72.
        size_t offset;
    } const expected[] = {{0, 3, GL_FLOAT, GL_FALSE, 8 + 2 * stride},
                          {4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 8 + 2 * stride + 12},
                          {8, 2, GL_FLOAT, GL_FALSE, 8 + 2 * stride + 16}};
    for (const auto& attribute : expected)
    {
        SCOPED_TRACE(attribute.location);
        GLint value = 0;
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        EXPECT_EQ(value, GL_TRUE);
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &value);
        EXPECT_EQ(value, attribute.size);
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
        EXPECT_EQ(value, attribute.type);
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
        EXPECT_EQ(value, attribute.normalised);
        glGetVertexAttribiv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &value);
        EXPECT_EQ(value, GLint(stride));
        void* pointer = nullptr;
        // With a buffer bound to the attribute, the pointer OpenGL returns is a byte offset into
        // that buffer and not an address.
        glGetVertexAttribPointerv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer), attribute.offset);
    }
    // Starts as GL_TRUE, so that GL_FALSE below must come from the query.
    GLint enabled = GL_TRUE;
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled); // no normal in this format
    EXPECT_EQ(enabled, GL_FALSE);
    EXPECT_EQ(Integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(GLBufferOf(indices)));

    // A declaration replaces the FVF; a stream it names must be bound.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetVertexDeclaration(declaration);
    // The declaration takes the normal from stream 1, which has nothing bound yet. The same call
    // succeeds once the stream is set.
    EXPECT_EQ(gl->BindVertexInput(0), D3DERR_INVALIDCALL);
    device->SetStreamSource(1, vertices, 0, 12);
    EXPECT_EQ(gl->BindVertexInput(0), D3D_OK);
    // The declaration has no colour, so attribute 4, enabled by the FVF before, must be switched
    // off again. Left on, it would go on reading by the old layout.
    glGetVertexAttribiv(4, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE);

    // The bindings are taken off first, so that the device no longer refers to the objects when
    // they are released.
    device->SetVertexDeclaration(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetIndices(nullptr);
    EXPECT_EQ(declaration->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
}

TEST_F(gl_device_test_c, GammaRampChangesTheWindowButNotTheFrontBufferCopy)
{
    MakeDevice();
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(windowWidth, windowHeight, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    // Before any Present the screen is black.
    ASSERT_EQ(device->GetFrontBufferData(0, copy), D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Opaque black: the alpha byte is 0xFF although nothing has been presented.
    EXPECT_EQ(static_cast<const DWORD*>(locked.pBits)[0], 0xFF000000u);
    copy->UnlockRect();

    D3DGAMMARAMP inverting = {};
    // The ramp's entries have 16 bits. Multiplying by 257 spreads 0 to 255 over 0 to 65535, so
    // entry 0 is 255 * 257 = 65535 and entry 255 is 0.
    for (int i = 0; i < 256; ++i)
        inverting.red[i] = inverting.green[i] = inverting.blue[i] = WORD((255 - i) * 257);
    device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &inverting);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFC86432, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The cleared colour 0xC86432 is (200, 100, 50); the inverting ramp turns it into (55, 155,
    // 205) in the window.
    EXPECT_EQ(WindowPixel(10, 10), (rgb_c{55, 155, 205}));
    ASSERT_EQ(device->GetFrontBufferData(0, copy), D3D_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The copy has to hold the colour from before the ramp. The index is row 10, column 10, with
    // rows of exactly 320 pixels.
    EXPECT_EQ(static_cast<const DWORD*>(locked.pBits)[10 * windowWidth + 10], 0xFFC86432u);
    copy->UnlockRect();
    D3DGAMMARAMP back = {};
    device->GetGammaRamp(0, &back);
    EXPECT_EQ(back.red[0], 65535);

    // A copy of another size or format is refused.
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr),
              D3D_OK);
    // Here it is the size that does not match; the format is the same as that of the copy accepted
    // above.
    EXPECT_EQ(device->GetFrontBufferData(0, small), D3DERR_INVALIDCALL);
    EXPECT_EQ(small->Release(), 0u);
    EXPECT_EQ(copy->Release(), 0u);
}

using x_screen_test::HaveScreenTools;
using x_screen_test::ScreenPixels;

TEST_F(gl_device_test_c, TheScreenShowsTheFrontBufferCopyThroughTheRamp)
{
    // These checks come before the window is shown and before a device exists. TearDown copes with
    // that, as it releases only what is not null.
    if (!HaveScreenTools())
        GTEST_SKIP() << "no xwd or ImageMagick";
    if (x_screen_test::OthersShown())
        GTEST_SKIP() << "another window is on the screen";
    // A shown window away from the corner other tests' windows open at.
    const RECT place = {420, 300, 420 + windowWidth, 300 + windowHeight};
    SetWindowPos(window, nullptr, place.left, place.top, windowWidth, windowHeight, 0);
    ShowWindow(window, SW_SHOW);
    MakeDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Three separate areas in different colours on black. None is in the middle of the picture or
    // matches another when mirrored, so a shifted or flipped picture gives different pixels.
    const struct
    {
        D3DVIEWPORT9 viewport;
        D3DCOLOR colour;
    } viewports[] = {{{0, 0, 100, 40, 0.0f, 1.0f}, 0xFFFF0000},
                     {{200, 10, 120, 100, 0.0f, 1.0f}, 0xFF20C040},
                     {{30, 180, 60, 60, 0.0f, 1.0f}, 0xFF8080FF}};
    for (const auto& entry : viewports)
    {
        device->SetViewport(&entry.viewport);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, entry.colour, 1.0f, 0);
    }
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(windowWidth, windowHeight, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    bool covered = false;
    // Presents the picture and compares the screen with the front buffer copy, channel by channel.
    // A failed ASSERT in here leaves the lambda and not the test, so what follows the call still
    // runs.
    auto compare = [&](bool _inverted)
    {
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // Window events are handled and the screen gets a tenth of a second to show the picture,
        // as Present may return before the X server has drawn it.
        SDL_PumpEvents();
        SDL_Delay(100);
        ASSERT_EQ(device->GetFrontBufferData(0, copy), D3D_OK);
        // Taken before the check for other windows, so that one that came up before or during the
        // capture is still noticed, provided it stays.
        const std::vector<BYTE> screen = ScreenPixels(place);
        ASSERT_FALSE(screen.empty());
        // Another test's window that came up meanwhile may cover this one.
        if (x_screen_test::OthersShown())
        {
            // Tells the caller that nothing was compared. GTEST_SKIP in a lambda would return from
            // the lambda alone, so the skip is left to the test itself.
            covered = true;
            return;
        }
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Counts differing channels and reports once at the end; a failure message for each could
        // mean up to 320 * 240 * 3 = 230400 of them.
        size_t differing = 0;
        for (int y = 0; y < windowHeight; ++y)
            for (int x = 0; x < windowWidth; ++x)
            {
                // Surface rows are Pitch bytes apart with 4 bytes per pixel, while the screen's
                // rows are packed with 3 bytes per pixel. The two need separate offsets.
                const BYTE* bgra = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 4;
                const BYTE* rgb = screen.data() + (size_t(y) * windowWidth + x) * 3;
                for (int c = 0; c < 3; ++c)
                {
                    // The surface has blue first and the screen red first, so screen channel 0
                    // belongs to surface byte 2.
                    const int kept = bgra[2 - c];
                    // With the inverting ramp, a kept value of 0xC0 = 192 must be on the screen as
                    // 63. The comparison adds 1 for a channel that differs and 0 for one that
                    // agrees.
                    differing += rgb[c] != (_inverted ? 255 - kept : kept);
                }
            }
        copy->UnlockRect();
        EXPECT_EQ(differing, 0u);
        // The copy holds the cleared picture whatever the ramp.
        const DWORD* pixels = static_cast<const DWORD*>(locked.pBits);
        EXPECT_EQ(pixels[5 * windowWidth + 5], 0xFFFF0000u);
        EXPECT_EQ(pixels[50 * windowWidth + 250], 0xFF20C040u);
        EXPECT_EQ(pixels[200 * windowWidth + 40], 0xFF8080FFu);
        EXPECT_EQ(pixels[150 * windowWidth + 150], 0xFF000000u);
    };
    compare(false);
    if (covered)
    {
        // GTEST_SKIP returns from the test, so the surface has to be released before it.
        copy->Release();
        GTEST_SKIP() << "another window came up on the screen";
    }
    D3DGAMMARAMP inverting = {};
    for (int i = 0; i < 256; ++i)
        inverting.red[i] = inverting.green[i] = inverting.blue[i] = WORD((255 - i) * 257);
    device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &inverting);
    // The picture has not been drawn again since the first comparison; the ramp is the one thing
    // that changed before this Present.
    compare(true);
    EXPECT_EQ(copy->Release(), 0u);
    if (covered)
        GTEST_SKIP() << "another window came up on the screen";
}
