// The OpenGL device builds a draw's pipeline key and loads its program's uniforms only when the
// state they come from changed. Each kind of change is checked against the same draw made with
// everything built again: the program in use, every uniform it holds and the picture must agree,
// and the change must show in one of them. The OpenGL calls are counted for repeated draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_raw.h"
#include "platform/testing/gl_call_test.h"
#include "platform/tests/gl_device_support.h"

namespace
{
// Field order and sizes must match what changeFvf declares: position, normal, packed colour, one
// coordinate pair, 12 + 12 + 4 + 8 = 36 bytes. Draw passes the struct's size as the stride, so a
// field added here without its flag there would shift what the device reads.
struct change_vertex_c
{
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD changeFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Some render states, such as the fog distances, take a float's bit pattern in their DWORD.
// Copying the bytes gives 0x40000000 for 2.0f, where a plain conversion would give 2.
DWORD Float(float _value)
{
    DWORD bits = 0;
    std::memcpy(&bits, &_value, sizeof bits);
    return bits;
}

// Vectors are rows multiplied from the left, so the move sits in the fourth row. A move of zero
// gives the identity, which Scene and Scaling rely on.
D3DMATRIX Translation(float _x, float _y, float _z)
{
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    m._41 = _x, m._42 = _y, m._43 = _z;
    return m;
}

// Starts from the identity and replaces the x and y scale, so z and w pass through unchanged.
D3DMATRIX Scaling(float _x, float _y)
{
    D3DMATRIX m = Translation(0.0f, 0.0f, 0.0f);
    m._11 = _x, m._22 = _y;
    return m;
}

// Left-handed perspective with a vertical field of view of _fov radians, depth 1 to 50.
D3DMATRIX Perspective(float _fov, float _aspect)
{
    // ys is the cotangent of half the angle. With these planes depth 1 maps to 0, as 50/49 -
    // 50/49, and depth 50 to (2500/49 - 50/49) / 50 = 1.
    const float ys = 1.0f / std::tan(_fov * 0.5f), zn = 1.0f, zf = 50.0f;
    D3DMATRIX m = {};
    m._11 = ys / _aspect, m._22 = ys;
    m._33 = zf / (zf - zn), m._34 = 1.0f;
    m._43 = -zn * zf / (zf - zn);
    return m;
}

// What a draw left in OpenGL: the program in use and every value of every uniform it holds.
struct program_snapshot_c
{
    GLint program = 0;
    std::vector<std::string> names;
    std::vector<float> values;
    // Compares the program name, then the uniform names and values in order. Floats are compared
    // exactly, which suits values loaded twice from the same states: a difference in the last bit
    // counts as a change.
    bool operator==(const program_snapshot_c&) const = default;
};

// Gives how many floats one element of a uniform takes. The default of 1 covers single floats as
// well as the integers and samplers that Snapshot reads as one integer. The count must be the
// type's true size, since Snapshot keeps just that many values.
int Components(GLenum _type)
{
    switch (_type)
    {
    case GL_FLOAT_VEC2:
        return 2;
    case GL_FLOAT_VEC3:
        return 3;
    case GL_FLOAT_VEC4:
        return 4;
    case GL_FLOAT_MAT3:
        return 9;
    case GL_FLOAT_MAT4:
        return 16;
    default:
        return 1;
    }
}

// Asks OpenGL itself what the current program holds, not the device, so a uniform the device
// wrongly believed loaded is seen with its stale value. The device's context must be current,
// which Drawn sees to before calling.
program_snapshot_c Snapshot()
{
    program_snapshot_c snapshot;
    glGetIntegerv(GL_CURRENT_PROGRAM, &snapshot.program);
    const GLuint program = GLuint(snapshot.program);
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        std::string base = name;
        // OpenGL lists an array once, under a name ending in [0], with its length in size. The
        // suffix is cut off so that the loop can build name[0], name[1] and so on, while an array
        // of one element is looked up by its bare name.
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
            base.resize(base.size() - 3);
        for (GLint element = 0; element < size; ++element)
        {
            const std::string full = size > 1 ? base + "[" + std::to_string(element) + "]" : base;
            const GLint location = glGetUniformLocation(program, full.c_str());
            float value[16] = {};
            // Floats, vectors and matrices are read as floats, up to the 16 of a mat4. The rest is
            // read as one integer and widened, so that sampler units and flags can share the one
            // list of values.
            if (Components(type) > 1 || type == GL_FLOAT)
                glGetUniformfv(program, location, value);
            else
            {
                GLint integer = 0;
                glGetUniformiv(program, location, &integer);
                value[0] = float(integer);
            }
            // One name goes in per array element but as many values as its type has, so a mat4
            // adds 1 name and 16 values. The two lists therefore don't run in step; values lines
            // up only while the names agree.
            snapshot.names.push_back(full);
            snapshot.values.insert(snapshot.values.end(), value, value + Components(type));
        }
    }
    return snapshot;
}

// Holds the device objects the cases switch between and the calls that draw and read back. A test
// calls Start once, then Scene before the draws it compares.
class gl_draw_change_test_c : public gl_device_test_c
{
protected:
    // The references held here go back before the base class tears down what it made. A test that
    // calls MakeDevice without Start leaves program null and textures empty, so both are checked
    // or looped over harmlessly.
    void TearDown() override
    {
        for (IDirect3DTexture9* texture : textures)
            if (texture)
                texture->Release();
        if (program)
            program->Release();
        gl_device_test_c::TearDown();
    }

    // Makes a 2 x 2 checker, _a and _b in the first row and _b and _a in the second. The fixture
    // keeps the one reference and releases it in TearDown, so callers must not release the pointer
    // they get.
    IDirect3DTexture9* Texture(D3DCOLOR _a, D3DCOLOR _b)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        const D3DCOLOR texels[4] = {_a, _b, _b, _a};
        // The rows are copied one at a time because the pitch may be larger than the 8 bytes that
        // two texels take.
        for (int y = 0; y < 2; ++y)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, &texels[y * 2], 8);
        texture->UnlockRect(0);
        textures.push_back(texture);
        return texture;
    }

    // Every state the cases change, at the values they start from: a textured quad lit by one
    // directional light under linear vertex fog, a second stage modulating by the texture factor,
    // alpha test on.
    void Scene()
    {
        // The table of cases calls this again on the same device before each case, so a state that
        // a new case changes has to be put back here, or it carries over into the cases after it.
        const D3DMATRIX identity = Translation(0.0f, 0.0f, 0.0f);
        const D3DMATRIX projection = Perspective(1.0f, float(windowWidth) / float(windowHeight));
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetTransform(D3DTS_TEXTURE0, &identity);
        D3DVIEWPORT9 viewport = {0, 0, windowWidth, windowHeight, 0.0f, 1.0f};
        device->SetViewport(&viewport);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(40, 30, 20));
        // With this off the material's colours are used. The vertices are white, so turning it on
        // swaps the material's tint for white and the change can be seen.
        device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
        D3DMATERIAL9 material = {};
        material.Diffuse = {0.8f, 0.7f, 0.6f, 1.0f};
        material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
        device->SetMaterial(&material);
        device->SetLight(0, &sun);
        device->LightEnable(0, TRUE);
        // The lamp's data is loaded although the light stays off, so the case that turns on the
        // second light changes nothing but the enable flag.
        device->SetLight(1, &lamp);
        device->LightEnable(1, FALSE);
        device->SetRenderState(D3DRS_FOGENABLE, TRUE);
        device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        // The quad lies at depths 5 to 8, inside this range: the fog factor runs from (12 - 5) /
        // 10 = 0.7 down to 0.4. A change of the fog's start, colour or mode thus alters the
        // result.
        device->SetRenderState(D3DRS_FOGSTART, Float(2.0f));
        device->SetRenderState(D3DRS_FOGEND, Float(12.0f));
        device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 60, 120));
        device->SetTexture(0, first);
        // Point sampling shows hard texel edges on the enlarged 2 x 2 texture, so that switching
        // to linear filtering changes the picture.
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        // Makes stage 0 apply its texture matrix even while that is the identity, so the texture
        // transform case has to change the matrix and nothing else.
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_XRGB(250, 200, 150));
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        // Both textures have alpha 255, so the quad passes at this reference and at the 200 of the
        // alpha reference case. The picture stays the same there, and the change has to show in
        // the program or a uniform.
        device->SetRenderState(D3DRS_ALPHAREF, 1);
        device->SetFVF(changeFvf);
        device->SetVertexShader(nullptr);
        // Puts all five registers back, including c4, which the program constants case overwrites.
        device->SetVertexShaderConstantF(0, programConstants, 5);
    }

    // The quad, cleared to black first; its draw's program and picture.
    void Draw()
    {
        // A failed ASSERT returns from this method alone; the calling test goes on to its next
        // statement.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        // The corners have different depths, 5 to 8, so that fog and perspective vary across the
        // quad, and normals along -z that face the camera.
        const change_vertex_c quad[4] = {{-2.0f, 1.5f, 6.0f, 0.0f, 0.0f, -1.0f, 0xFFFFFFFF, 0.0f, 0.0f},
                                         {2.0f, 1.5f, 5.0f, 0.0f, 0.0f, -1.0f, 0xFFFFFFFF, 1.0f, 0.0f},
                                         {-2.0f, -1.5f, 8.0f, 0.0f, 0.0f, -1.0f, 0xFFFFFFFF, 0.0f, 1.0f},
                                         {2.0f, -1.5f, 7.0f, 0.0f, 0.0f, -1.0f, 0xFFFFFFFF, 1.0f, 1.0f}};
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    }

    // The two things compared between draws. A change such as the sampler filter need not touch a
    // uniform, while the alpha reference need not touch the picture.
    struct drawn_c
    {
        program_snapshot_c program;
        std::vector<rgb_c> picture;
    };

    // The snapshot is taken straight after the draw, while its program is still the current one,
    // and the pixels after that. The calls go to OpenGL directly, past the device, hence
    // MakeCurrent first.
    drawn_c Drawn()
    {
        Draw();
        gl->MakeCurrent();
        drawn_c drawn{Snapshot(), {}};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->GetBackBufferFramebuffer());
        std::vector<unsigned char> bytes(size_t(windowWidth) * windowHeight * 4);
        glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        // The alpha byte is dropped; the pictures are compared by colour alone.
        for (size_t i = 0; i < bytes.size(); i += 4)
            drawn.picture.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
        return drawn;
    }

    // Must run before Scene, which binds the first texture and loads the two lights set up here.
    // The textures, lights and program then stay as they are for the whole test; the cases change
    // copies.
    void Start()
    {
        MakeDevice();
        first = Texture(D3DCOLOR_XRGB(255, 128, 0), D3DCOLOR_XRGB(0, 128, 255));
        second = Texture(D3DCOLOR_XRGB(30, 255, 30), D3DCOLOR_XRGB(255, 255, 255));
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = {0.9f, 0.8f, 0.7f, 0.0f};
        sun.Direction = {0.3f, -0.4f, 1.0f};
        // Large enough to reach everything, while its square, 1e38, still fits in a float.
        sun.Range = 1e19f;
        // The lamp starts as a copy of the sun and becomes a point light at depth 3, between the
        // camera and the quad, in a bluish colour the sun lacks.
        lamp = sun;
        lamp.Type = D3DLIGHT_POINT;
        lamp.Diffuse = {0.0f, 0.5f, 1.0f, 0.0f};
        lamp.Position = {0.0f, 0.0f, 3.0f};
        lamp.Range = 20.0f;
        lamp.Attenuation0 = 1.0f;
        // Positions scaled into clip space by c0-c3 (rows of the transposed matrix), the vertex
        // colour times c4.
        static const D3DPROGRAM_DESC description = {D3DVS_VERSION(2, 0),
                                                    "#version 330 core\n"
                                                    "uniform vec4 c[5];\n"
                                                    "in vec3 position;\n"
                                                    "in vec4 color0;\n"
                                                    "out vec4 oD0;\n"
                                                    "out vec4 oT0;\n"
                                                    "void main()\n"
                                                    "{\n"
                                                    "    gl_Position = vec4(position, 1.0) * "
                                                    "mat4(c[0], c[1], c[2], c[3]);\n"
                                                    "    oD0 = color0 * c[4];\n"
                                                    "    oT0 = vec4(position.xy * 0.25 + 0.5, 0.0, 1.0);\n"
                                                    "}\n",
                                                    nullptr,
                                                    0,
                                                    nullptr,
                                                    0};
        // The call takes the address of the description's first member, and the description is
        // static, so it stays in place after Start returns.
        ASSERT_EQ(device->CreateVertexShader(&description.Version, &program), D3D_OK);
    }

    // Five registers of four floats: x times 0.4, y times 0.5, z times 0.1, w fixed at 1, then a
    // white tint in c4. The corner (-2, 1.5, 6) lands at (-0.8, 0.75, 0.6, 1), inside clip space.
    static constexpr float programConstants[20] = {0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f,
                                                   0.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f,
                                                   0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

    // Owns the references; first and second point into the same set and are not released on their
    // own.
    std::vector<IDirect3DTexture9*> textures;
    IDirect3DTexture9* first = nullptr;
    IDirect3DTexture9* second = nullptr;
    D3DLIGHT9 sun = {}, lamp = {};
    IDirect3DVertexShader9* program = nullptr;
};

// The counters run on through the test, so each measurement is the difference between a copy taken
// before the draw and the total after it.
TEST_F(gl_draw_change_test_c, ARepeatedDrawLoadsNoUniformAndBindsNoProgram)
{
    Start();
    Scene();
    // Two draws come before the measured one, so that the states are already loaded and the draw
    // being counted follows one made with the same states.
    Draw();
    Draw();
    const gl_call_test::counts_c before = gl_call_test::Counts();
    Draw();
    const gl_call_test::counts_c repeated = gl_call_test::Counts() - before;
    EXPECT_EQ(repeated.draws, 1u);
    EXPECT_EQ(repeated.uniforms, 0u);
    EXPECT_EQ(repeated.programs, 0u);

    // A transform moved: the program stays in use and loads again what it reads of it.
    const D3DMATRIX moved = Translation(0.1f, 0.0f, 0.0f);
    device->SetTransform(D3DTS_WORLD, &moved);
    const gl_call_test::counts_c start = gl_call_test::Counts();
    Draw();
    const gl_call_test::counts_c transformed = gl_call_test::Counts() - start;
    EXPECT_GT(transformed.uniforms, 0u);
    EXPECT_EQ(transformed.programs, 0u);

    // The benchmarks' baseline loads everything for every draw.
    GLRebuildEveryDraw(device, true);
    const gl_call_test::counts_c again = gl_call_test::Counts();
    Draw();
    const gl_call_test::counts_c rebuilt = gl_call_test::Counts() - again;
    GLRebuildEveryDraw(device, false);
    // The moved world matrix reloads just the uniforms derived from it, which must be fewer than
    // the full set. The rebuilt draw also binds its program once, where the other two bound none.
    EXPECT_GT(rebuilt.uniforms, transformed.uniforms);
    EXPECT_EQ(rebuilt.programs, 1u);
    EXPECT_GT(rebuilt.calls, repeated.calls);
}

// Runs a table of single changes on one device. A case that fails names itself through the trace,
// and the expectations don't stop the loop, so later cases still run.
TEST_F(gl_draw_change_test_c, EachKindOfChangeReachesTheNextDraw)
{
    Start();
    // The lambdas below capture these matrices by reference, so they are declared ahead of the
    // table and outlive it.
    const D3DMATRIX moved = Translation(0.4f, -0.2f, 1.0f);
    const D3DMATRIX narrow = Perspective(0.7f, 1.0f);
    const D3DMATRIX stretched = Scaling(2.0f, 0.5f);
    const struct
    {
        const char* name;
        std::function<void()> change;
        bool shows = true; // the change alters the program, a uniform or the picture
    } cases[] = {
        {"world transform", [&] { device->SetTransform(D3DTS_WORLD, &moved); }},
        {"view transform", [&] { device->SetTransform(D3DTS_VIEW, &moved); }},
        {"projection", [&] { device->SetTransform(D3DTS_PROJECTION, &narrow); }},
        {"texture transform", [&] { device->SetTransform(D3DTS_TEXTURE0, &stretched); }},
        {"material",
         [&]
         {
             D3DMATERIAL9 material = {};
             material.Diffuse = {0.2f, 0.9f, 0.3f, 1.0f};
             device->SetMaterial(&material);
         }},
        {"ambient light", [&] { device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(0, 90, 0)); }},
        {"light colour",
         [&]
         {
             // Works on a copy so that the member keeps its values for the next call of Scene.
             D3DLIGHT9 red = sun;
             red.Diffuse = {1.0f, 0.0f, 0.0f, 0.0f};
             device->SetLight(0, &red);
         }},
        {"light direction",
         [&]
         {
             D3DLIGHT9 turned = sun;
             turned.Direction = {-0.5f, 0.2f, 1.0f};
             device->SetLight(0, &turned);
         }},
        {"second light on", [&] { device->LightEnable(1, TRUE); }},
        {"first light off", [&] { device->LightEnable(0, FALSE); }},
        {"lighting off", [&] { device->SetRenderState(D3DRS_LIGHTING, FALSE); }},
        {"colour from the vertex", [&] { device->SetRenderState(D3DRS_COLORVERTEX, TRUE); }},
        {"fog start", [&] { device->SetRenderState(D3DRS_FOGSTART, Float(5.0f)); }},
        {"fog colour", [&] { device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(200, 0, 0)); }},
        {"fog mode", [&] { device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP); }},
        {"fog off", [&] { device->SetRenderState(D3DRS_FOGENABLE, FALSE); }},
        {"texture factor", [&] { device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_XRGB(20, 250, 90)); }},
        {"stage operation", [&] { device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1); }},
        {"stage constant",
         [&]
         {
             // Two states change here: stage 1 stops reading the texture factor and reads its own
             // constant. Scene puts back the argument alone, which leaves the constant unread.
             device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CONSTANT);
             device->SetTextureStageState(1, D3DTSS_CONSTANT, D3DCOLOR_XRGB(10, 20, 250));
         }},
        {"another texture", [&] { device->SetTexture(0, second); }},
        {"no texture", [&] { device->SetTexture(0, nullptr); }},
        {"sampler filter", [&] { device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR); }},
        {"alpha reference", [&] { device->SetRenderState(D3DRS_ALPHAREF, 200); }},
        {"viewport",
         [&]
         {
             D3DVIEWPORT9 viewport = {40, 30, 200, 150, 0.0f, 1.0f};
             device->SetViewport(&viewport);
         }},
        {"vertex layout without coordinates",
         [&] { device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE); }},
        {"vertex program", [&] { device->SetVertexShader(program); }},
        {"program constants",
         [&]
         {
             device->SetVertexShader(program);
             // This extra draw puts the vertex program in use first, so the constant set after it
             // is the one thing that differs at the next draw. Without it the case would merely
             // repeat a change of program.
             Draw();
             const float tint[4] = {0.2f, 1.0f, 0.5f, 1.0f};
             device->SetVertexShaderConstantF(4, tint, 1);
         }},
        {"present between the draws",
         [&] { ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); }, false},
        {"clear between the draws",
         [&] { ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene();
        // Drawn before the change, so that the device has the old states loaded when the change
        // arrives.
        const drawn_c before = Drawn();
        c.change();
        const drawn_c changed = Drawn();
        // The reference draw uses the same states as the one before it and loads everything, so a
        // difference between the two is a value the device failed to reload. The switch goes off
        // again at once, or the next case would not test the selective path.
        GLRebuildEveryDraw(device, true);
        const drawn_c rebuilt = Drawn();
        GLRebuildEveryDraw(device, false);
        // Program, names, values and picture are checked one by one so that a failure tells which
        // of them went stale.
        EXPECT_EQ(changed.program.program, rebuilt.program.program);
        EXPECT_EQ(changed.program.names, rebuilt.program.names);
        EXPECT_EQ(changed.program.values, rebuilt.program.values);
        EXPECT_TRUE(changed.picture == rebuilt.picture);
        if (c.shows)
        {
            // Guards against a case that proves nothing: if neither the program state nor the
            // picture moved, the agreement with the rebuilt draw would hold without the change
            // having been noticed.
            EXPECT_FALSE(changed.program == before.program && changed.picture == before.picture)
                << "the change shows nowhere";
        }
    }
}
} // namespace

namespace
{
// A new device's first draw loads every uniform, though no state was set before it: here the
// identity transforms it starts with.
TEST_F(gl_draw_change_test_c, AFreshDeviceDrawsThroughItsDefaultTransforms)
{
    // Calls MakeDevice and not Start, so that no transform, light or texture is set before the
    // draw.
    MakeDevice();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    struct
    {
        float x, y, z;
        D3DCOLOR colour;
    } const quad[4] = {{-0.5f, 0.5f, 0.5f, 0xFFFF0000},
                       {0.5f, 0.5f, 0.5f, 0xFFFF0000},
                       {-0.5f, -0.5f, 0.5f, 0xFFFF0000},
                       {0.5f, -0.5f, 0.5f, 0xFFFF0000}};
    // Depth is cleared to 1 as well, because the depth test is left at its default and the quad
    // lies at 0.5.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    // With identity transforms the corners at plus and minus 0.5 cover the middle half of the
    // window both ways. The centre must be red, and a pixel near the corner still black.
    EXPECT_EQ(BackBufferPixel(windowWidth / 2, windowHeight / 2), (rgb_c{255, 0, 0}));
    EXPECT_EQ(BackBufferPixel(4, 4), (rgb_c{0, 0, 0}));
}
} // namespace
