#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "engine/vertex.h"
#include "renderer_d3d9/tests/state_cache_support.h"

namespace
{
render_states_t StartStates(bool _stencil, bool _two_sided, bool _tweening, bool _skinning)
{
    // The sub-caches first: no colour vertex, ambient 0 and lighting off, texture factor 0.
    render_states_t states = {
        {D3DRS_COLORVERTEX, 0},
        {D3DRS_AMBIENT, 0},
        {D3DRS_LIGHTING, 0},
        {D3DRS_TEXTUREFACTOR, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_RANGEFOGENABLE, 1},
        {D3DRS_POINTSCALE_A, FloatState(0.0f)},
        {D3DRS_POINTSCALE_B, FloatState(0.0f)},
        {D3DRS_POINTSCALE_C, FloatState(1.0f)},
        {D3DRS_NORMALIZENORMALS, 0},
        {D3DRS_CULLMODE, 1},
        {D3DRS_CLIPPING, 0},
        {D3DRS_FILLMODE, 3},
        {D3DRS_ZENABLE, 0},
        {D3DRS_ZWRITEENABLE, 0},
        {D3DRS_ZFUNC, 2},
    };
    if (_stencil)
    {
        states.insert(states.end(), {{D3DRS_STENCILENABLE, 0},
                                     {D3DRS_STENCILREF, 0},
                                     {D3DRS_STENCILFUNC, 8},
                                     {D3DRS_STENCILPASS, 1},
                                     {D3DRS_STENCILFAIL, 1},
                                     {D3DRS_STENCILZFAIL, 1}});
        if (_two_sided)
            states.insert(states.end(), {{D3DRS_CCW_STENCILFUNC, 8},
                                         {D3DRS_CCW_STENCILPASS, 1},
                                         {D3DRS_CCW_STENCILFAIL, 1},
                                         {D3DRS_CCW_STENCILZFAIL, 1},
                                         {D3DRS_TWOSIDEDSTENCILMODE, 0}});
    }
    states.insert(states.end(), {{D3DRS_ALPHATESTENABLE, 0},
                                 {D3DRS_ALPHAREF, 0},
                                 {D3DRS_ALPHABLENDENABLE, 0},
                                 {D3DRS_SRCBLEND, 2},
                                 {D3DRS_DESTBLEND, 1},
                                 {D3DRS_SHADEMODE, 1},
                                 {D3DRS_SPECULARENABLE, 0},
                                 {D3DRS_FOGENABLE, 0},
                                 {D3DRS_FOGVERTEXMODE, 3},
                                 {D3DRS_FOGCOLOR, 0},
                                 {D3DRS_FOGSTART, FloatState(0.0f)},
                                 {D3DRS_FOGEND, FloatState(1.0f)},
                                 {D3DRS_FOGDENSITY, FloatState(1.0f)},
                                 {D3DRS_POINTSIZE, FloatState(1.0f)},
                                 {D3DRS_POINTSCALEENABLE, 0},
                                 {D3DRS_POINTSPRITEENABLE, 0}});
    if (_tweening || _skinning)
        states.push_back({D3DRS_VERTEXBLEND, 0});
    if (_tweening)
        states.push_back({D3DRS_TWEENFACTOR, FloatState(0.0f)});
    return states;
}

using StateCache = state_cache_test_c;

TEST_F(StateCache, CreateSendsTheStartStatesInOrder)
{
    struct variant_c
    {
        bool stencil, twoSided, tweening, skinning;
    };
    const variant_c variants[] = {{true, true, true, true},
                                  {true, false, false, true},
                                  {false, true, true, false},
                                  {false, false, false, false}};
    for (const variant_c& v : variants)
    {
        SCOPED_TRACE(testing::Message() << v.stencil << v.twoSided << v.tweening << v.skinning);
        if (!v.twoSided)
            d3d->caps.StencilCaps &= ~D3DSTENCILCAPS_TWOSIDED;
        else
            d3d->caps.StencilCaps |= D3DSTENCILCAPS_TWOSIDED;
        ASSERT_TRUE(Create(D3D_VP_HARDWARE, v.tweening, v.skinning, false, v.stencil, kProgramTable, false));
        EXPECT_EQ(d3d->RenderStates(), StartStates(v.stencil, v.twoSided, v.tweening, v.skinning));
    }
}

TEST_F(StateCache, CreateEndsWithNoStreamsNoProgramsAndHardwareProcessingInMixedMode)
{
    for (const std::int32_t mode : {D3D_VP_HARDWARE, D3D_VP_MIXED})
    {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(Create(mode, false, false, false, false, kProgramTable, false));
        std::vector<std::string> names = CallNames();
        std::vector<std::string> tail;
        for (auto it = names.rbegin(); it != names.rend() && *it != "SetRenderState"; ++it)
            tail.insert(tail.begin(), *it);
        std::vector<std::string> expected = {"SetStreamSource", "SetStreamSource", "SetIndices"};
        if (mode == D3D_VP_MIXED)
            expected.push_back("SetSoftwareVertexProcessing");
        expected.insert(expected.end(), {"SetVertexShader", "SetPixelShader"});
        EXPECT_EQ(tail, expected);
        EXPECT_EQ(d3d->CallsNamed("CreateVertexDeclaration").size(), 512u);
        if (mode == D3D_VP_MIXED)
        {
            EXPECT_EQ(d3d->CallsNamed("SetSoftwareVertexProcessing")[0].args,
                      (std::vector<std::uint64_t>{0}));
        }
        cache.Release();
        device->Release();
        device = nullptr;
    }
}

// ---- Every setter: nothing for the start value, one send for a change, nothing for a repeat -----

struct setter_case_c
{
    const char* name;
    std::function<void(d3d_state_cache_c&)> initial;
    std::function<void(d3d_state_cache_c&)> changed;
    // The render states the change sends; other calls are counted by name.
    render_states_t states;
    std::vector<std::string> calls;
};

TEST_F(StateCache, EverySetterSendsOnlyOnAChange)
{
    const vector3_c black = {0.0f, 0.0f, 0.0f};
    const vertex_format_c none;
    const vertex_format_c screen(false, 0, 0, false, true, 1);
    const setter_case_c cases[] = {
        {"viewport",
         [](auto& c) { c.SetViewport(0, 0, 0, 0); },
         [](auto& c) { c.SetViewport(1, 2, 3, 4); },
         {},
         {"SetViewport"}},
        {"normalize",
         [](auto& c) { c.SetNormalizeNormals(false); },
         [](auto& c) { c.SetNormalizeNormals(true); },
         {{D3DRS_NORMALIZENORMALS, 1}},
         {}},
        {"cull",
         [](auto& c) { c.SetCullMode(D3DCULL_NONE); },
         [](auto& c) { c.SetCullMode(D3DCULL_CCW); },
         {{D3DRS_CULLMODE, D3DCULL_CCW}},
         {}},
        {"clipping",
         [](auto& c) { c.SetClipping(false); },
         [](auto& c) { c.SetClipping(true); },
         {{D3DRS_CLIPPING, 1}},
         {}},
        {"fill",
         [](auto& c) { c.SetFillMode(D3DFILL_SOLID); },
         [](auto& c) { c.SetFillMode(D3DFILL_WIREFRAME); },
         {{D3DRS_FILLMODE, D3DFILL_WIREFRAME}},
         {}},
        {"depth",
         [](auto& c) { c.SetDepthState(false, false, D3DCMP_LESS); },
         [](auto& c) { c.SetDepthState(true, true, D3DCMP_LESSEQUAL); },
         {{D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_ZWRITEENABLE, 1}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}},
         {}},
        {"stencil",
         [](auto& c) { c.SetStencilState(false, 0, 8, 1, 1, 1, false, 8, 1, 1, 1); },
         [](auto& c) { c.SetStencilState(true, 0, 8, 1, 1, 1, false, 8, 1, 1, 1); },
         {{D3DRS_STENCILENABLE, 1}},
         {}},
        {"blend",
         [](auto& c) { c.SetBlendState(false, D3DBLEND_ONE, D3DBLEND_ZERO); },
         [](auto& c) { c.SetBlendState(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA); },
         {{D3DRS_ALPHABLENDENABLE, 1},
          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
          {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}},
         {}},
        {"shade",
         [](auto& c) { c.SetShadeMode(false); },
         [](auto& c) { c.SetShadeMode(true); },
         {{D3DRS_SHADEMODE, D3DSHADE_GOURAUD}},
         {}},
        {"specular",
         [](auto& c) { c.SetSpecular(false); },
         [](auto& c) { c.SetSpecular(true); },
         {{D3DRS_SPECULARENABLE, 1}},
         {}},
        {"point sprites",
         [](auto& c) { c.SetPointSprites(false); },
         [](auto& c) { c.SetPointSprites(true); },
         {{D3DRS_POINTSPRITEENABLE, 1}},
         {}},
        {"alpha test",
         [](auto& c) { c.SetAlphaTest(false, 0.0f); },
         [](auto& c) { c.SetAlphaTest(true, 0.5f); },
         {{D3DRS_ALPHATESTENABLE, 1}, {D3DRS_ALPHAREF, 127}},
         {}},
        {"fog",
         [black](auto& c) { c.SetFog(false, D3DFOG_LINEAR, black, 0.0f, 1.0f, 1.0f); },
         [](auto& c) {
             c.SetFog(true, D3DFOG_EXP, {1.0f, 0.5f, 0.0f}, 2.0f, 3.0f, 0.5f);
         },
         {{D3DRS_FOGENABLE, 1},
          {D3DRS_FOGVERTEXMODE, D3DFOG_EXP},
          {D3DRS_FOGCOLOR, 0xFF7F00},
          {D3DRS_FOGSTART, FloatState(2.0f)},
          {D3DRS_FOGEND, FloatState(3.0f)},
          {D3DRS_FOGDENSITY, FloatState(0.5f)}},
         {}},
        {"point size",
         [](auto& c) { c.SetPointSize(1.0f, false); },
         [](auto& c) { c.SetPointSize(4.0f, true); },
         {{D3DRS_POINTSIZE, FloatState(4.0f)}, {D3DRS_POINTSCALEENABLE, 1}},
         {}},
        {"tween factor",
         [](auto& c) { c.SetTweenFactor(0.0f); },
         [](auto& c) { c.SetTweenFactor(0.25f); },
         {{D3DRS_TWEENFACTOR, FloatState(0.25f)}},
         {}},
        // A format without positions but with a normal has neither a declaration nor an FVF code.
        {"vertex program",
         [none](auto& c)
         { c.SetVertexProgram(0, vertex_format_c(false, 0, 0, true, false, 0), none, false, 0, 0); },
         [screen, none](auto& c) { c.SetVertexProgram(0, screen, none, true, 4, 2); },
         {{D3DRS_INDEXEDVERTEXBLENDENABLE, 1}, {D3DRS_VERTEXBLEND, 2}},
         {"SetFVF"}},
        {"pixel program",
         [](auto& c) { c.SetPixelShader(0); },
         [](auto& c) { c.SetPixelShader(1); },
         {},
         {"SetPixelShader"}},
    };
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, true, true, false, true));
    for (const setter_case_c& test : cases)
    {
        SCOPED_TRACE(test.name);
        cache.Release();
        ASSERT_TRUE(Create(D3D_VP_HARDWARE, true, true, false, true));

        test.initial(cache);
        EXPECT_TRUE(d3d->Calls().empty()) << ToString(d3d->Calls().front());

        test.changed(cache);
        EXPECT_EQ(d3d->RenderStates(), test.states);
        std::vector<std::string> others;
        for (const std::string& name : CallNames())
            if (name != "SetRenderState")
                others.push_back(name);
        EXPECT_EQ(others, test.calls);

        d3d->ClearCalls();
        test.changed(cache);
        EXPECT_TRUE(d3d->Calls().empty()) << ToString(d3d->Calls().front());
    }
}

TEST_F(StateCache, DepthTestOffSendsNoCompare)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false));
    cache.SetDepthState(true, true, D3DCMP_LESSEQUAL);
    d3d->ClearCalls();
    cache.SetDepthState(false, true, D3DCMP_ALWAYS);
    EXPECT_EQ(d3d->RenderStates(), (render_states_t{{D3DRS_ZENABLE, 0}, {D3DRS_ZWRITEENABLE, 0}}));

    // The compare asked while not testing was never sent, so turning the test on sends it.
    d3d->ClearCalls();
    cache.SetDepthState(true, false, D3DCMP_ALWAYS);
    EXPECT_EQ(d3d->RenderStates(), (render_states_t{{D3DRS_ZENABLE, 1}, {D3DRS_ZFUNC, D3DCMP_ALWAYS}}));
}

TEST_F(StateCache, DepthTestUsesTheWBufferWhenCreatedWithIt)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, true, false));
    cache.SetDepthState(true, false, D3DCMP_LESS);
    EXPECT_EQ(d3d->RenderStates(), (render_states_t{{D3DRS_ZENABLE, D3DZB_USEW}}));
}

TEST_F(StateCache, StencilWithAndWithoutTwoSidedCaps)
{
    auto shadowPass = [](d3d_state_cache_c& _cache)
    {
        _cache.SetStencilState(true, 1, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_DECR, true, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                               D3DSTENCILOP_INCR);
    };

    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, true));
    shadowPass(cache);
    EXPECT_EQ(d3d->RenderStates(), (render_states_t{{D3DRS_STENCILENABLE, 1},
                                                    {D3DRS_STENCILREF, 1},
                                                    {D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR},
                                                    {D3DRS_TWOSIDEDSTENCILMODE, 1},
                                                    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_INCR}}));
    d3d->ClearCalls();
    cache.SetStencilState(false, 1, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR,
                          true, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR);
    EXPECT_EQ(d3d->RenderStates(),
              (render_states_t{{D3DRS_STENCILENABLE, 0}, {D3DRS_TWOSIDEDSTENCILMODE, 0}}));

    cache.Release();
    device->Release();
    device = nullptr;
    d3d->caps.StencilCaps &= ~D3DSTENCILCAPS_TWOSIDED;
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, true));
    shadowPass(cache);
    EXPECT_EQ(d3d->RenderStates(),
              (render_states_t{
                  {D3DRS_STENCILENABLE, 1}, {D3DRS_STENCILREF, 1}, {D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR}}));
    d3d->ClearCalls();
    cache.SetStencilState(false, 0, 8, 1, 1, 1, false, 8, 1, 1, 1);
    EXPECT_EQ(d3d->RenderStates(), (render_states_t{{D3DRS_STENCILENABLE, 0}}));
}

TEST_F(StateCache, AlphaReferenceIsScaledTruncatedAndClamped)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false));
    const std::pair<float, DWORD> cases[] = {
        {1.5f, 255}, {-0.2f, 0}, {0.999f, 254}, {0.5f, 127}, {1.0f, 255}};
    cache.SetAlphaTest(true, 0.25f);
    for (const auto& [reference, expected] : cases)
    {
        d3d->ClearCalls();
        cache.SetAlphaTest(true, reference);
        EXPECT_EQ(d3d->RenderStates(), (render_states_t{{D3DRS_ALPHAREF, expected}})) << reference;
    }
}

TEST_F(StateCache, WorldMatricesBeyondTheFirstNeedSkinning)
{
    matrix4x3_c m;
    for (int i = 0; i < 12; ++i)
        m.m[i / 3][i % 3] = static_cast<float>(i + 1);
    const std::vector<float> widened = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};

    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false));
    cache.SetWorldMatrix(2, m);
    EXPECT_TRUE(d3d->Calls().empty());
    cache.SetWorldMatrix(0, m);
    cache.SetWorldMatrix(0, m);
    ASSERT_EQ(d3d->CallsNamed("SetTransform").size(), 2u);
    EXPECT_EQ(d3d->CallsNamed("SetTransform")[0].args[0], D3DTS_WORLDMATRIX(0));
    EXPECT_EQ(d3d->CallsNamed("SetTransform")[0].floats, widened);

    cache.Release();
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, true, false, false));
    cache.SetWorldMatrix(2, m);
    ASSERT_EQ(d3d->CallsNamed("SetTransform").size(), 1u);
    EXPECT_EQ(d3d->CallsNamed("SetTransform")[0].args[0], D3DTS_WORLDMATRIX(2));
    EXPECT_EQ(d3d->CallsNamed("SetTransform")[0].floats, widened);
}

// ---- Vertex layouts ----------------------------------------------------------------------------

TEST_F(StateCache, ScreenFormatsUseAnFvfCodeAndWorldFormatsADeclaration)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false));
    const vertex_format_c none;

    cache.SetVertexProgram(0, vertex_format_c(false, 0, 0, false, true, 2), none, false, 0, 0);
    ASSERT_EQ(d3d->CallsNamed("SetFVF").size(), 1u);
    EXPECT_EQ(d3d->CallsNamed("SetFVF")[0].args[0],
              D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (2u << D3DFVF_TEXCOUNT_SHIFT));

    d3d->ClearCalls();
    cache.SetVertexProgram(0, vertex_format_c(false, 0, 0, false, false, 9), none, false, 0, 0);
    EXPECT_EQ(d3d->CallsNamed("SetFVF")[0].args[0], D3DFVF_XYZRHW | (8u << D3DFVF_TEXCOUNT_SHIFT));

    // Weights and texture sets beyond three use the declaration of three.
    d3d->ClearCalls();
    const vertex_format_c world(true, 5, 1, true, false, 7);
    const vertex_format_c tween(true, 0, 0, true, false, 0);
    cache.SetVertexProgram(0, world, tween, false, 0, 0);
    ASSERT_EQ(d3d->CallsNamed("SetVertexDeclaration").size(), 1u);
    const std::uint32_t index = d3d_state_cache_c::DeclarationIndex(3, true, true, false, 3, true, true);
    EXPECT_EQ(d3d->CallsNamed("SetVertexDeclaration")[0].args[0],
              reinterpret_cast<std::uint64_t>(cache.GetDeclaration(index)));
    EXPECT_TRUE(d3d->CallsNamed("SetFVF").empty());

    d3d->ClearCalls();
    cache.SetVertexProgram(0, world, tween, false, 0, 0);
    EXPECT_TRUE(d3d->Calls().empty());

    // Untransformed vertices with a normal have neither: no declaration is bound.
    cache.SetVertexProgram(0, vertex_format_c(false, 0, 0, true, false, 0), none, false, 0, 0);
    ASSERT_EQ(d3d->CallsNamed("SetVertexDeclaration").size(), 1u);
    EXPECT_EQ(d3d->CallsNamed("SetVertexDeclaration")[0].args[0], 0u);
}

TEST(D3dDeclarations, IndexFormula)
{
    EXPECT_EQ(d3d_state_cache_c::DeclarationIndex(0, false, false, false, 0, false, false), 0u);
    EXPECT_EQ(d3d_state_cache_c::DeclarationIndex(0, false, false, false, 0, false, true), 1u);
    EXPECT_EQ(d3d_state_cache_c::DeclarationIndex(0, false, false, false, 0, true, false), 2u);
    EXPECT_EQ(d3d_state_cache_c::DeclarationIndex(0, false, false, false, 1, false, false), 4u);
    EXPECT_EQ(d3d_state_cache_c::DeclarationIndex(0, false, false, true, 0, false, false), 16u);
    EXPECT_EQ(d3d_state_cache_c::DeclarationIndex(0, false, true, false, 0, false, false), 32u);
    EXPECT_EQ(d3d_state_cache_c::DeclarationIndex(0, true, false, false, 0, false, false), 64u);
    EXPECT_EQ(d3d_state_cache_c::DeclarationIndex(1, false, false, false, 0, false, false), 128u);
    EXPECT_EQ(d3d_state_cache_c::DeclarationIndex(2, true, true, true, 3, true, true), 383u);
    EXPECT_EQ(d3d_state_cache_c::DeclarationIndex(3, true, true, true, 3, true, true), 511u);

    std::set<std::uint32_t> seen;
    for (std::uint32_t w = 0; w < 4; ++w)
        for (int bits = 0; bits < 32; ++bits)
            for (std::uint32_t t = 0; t < 4; ++t)
                seen.insert(d3d_state_cache_c::DeclarationIndex(w, bits & 1, bits & 2, bits & 4, t, bits & 8,
                                                                bits & 16));
    EXPECT_EQ(seen.size(), 512u);
    EXPECT_EQ(*seen.rbegin(), 511u);
}

struct element_c
{
    WORD stream, offset;
    BYTE type, usage, usageIndex;
};

void ExpectElements(const D3DVERTEXELEMENT9* _elements, const std::vector<element_c>& _expected)
{
    for (std::size_t i = 0; i < _expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(_elements[i].Stream, _expected[i].stream);
        EXPECT_EQ(_elements[i].Offset, _expected[i].offset);
        EXPECT_EQ(_elements[i].Type, _expected[i].type);
        EXPECT_EQ(_elements[i].Method, D3DDECLMETHOD_DEFAULT);
        EXPECT_EQ(_elements[i].Usage, _expected[i].usage);
        EXPECT_EQ(_elements[i].UsageIndex, _expected[i].usageIndex);
    }
    EXPECT_EQ(_elements[_expected.size()].Stream, 0xFF);
    EXPECT_EQ(_elements[_expected.size()].Type, D3DDECLTYPE_UNUSED);
}

TEST_F(StateCache, DeclarationsElementByElementOnSampledCombinations)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, true, false, false));
    struct sample_c
    {
        std::uint32_t index;
        bool skinning;
        std::vector<element_c> elements;
    };
    const sample_c samples[] = {
        {0, true, {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}}},
        // Two weights, indices, normal, colour, three sets and both second-stream elements.
        {383,
         true,
         {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {0, 20, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0},
          {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
          {0, 36, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
          {0, 40, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
          {0, 48, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
          {0, 56, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2},
          {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 1},
          {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 1}}},
        // One weight, normal, one set, tween normal only.
        {128 + 32 + 4 + 1,
         true,
         {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {0, 16, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
          {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
          {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 1}}},
        // Three weights and colour, tween position only.
        {384 + 16 + 2,
         true,
         {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
          {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 1}}},
    };
    for (const sample_c& sample : samples)
    {
        SCOPED_TRACE(sample.index);
        D3DVERTEXELEMENT9 built[12];
        EXPECT_EQ(d3d_state_cache_c::BuildDeclaration(built, sample.index, sample.skinning),
                  sample.elements.size());
        ExpectElements(built, sample.elements);

        // The device holds the same elements for the cache's declaration.
        IDirect3DVertexDeclaration9* declaration = cache.GetDeclaration(sample.index);
        ASSERT_NE(declaration, nullptr);
        D3DVERTEXELEMENT9 held[MAXD3DDECLLENGTH];
        UINT count = 0;
        ASSERT_EQ(declaration->GetDeclaration(nullptr, &count), D3D_OK);
        ASSERT_EQ(count, sample.elements.size() + 1);
        ASSERT_EQ(declaration->GetDeclaration(held, &count), D3D_OK);
        ExpectElements(held, sample.elements);
    }

    // Without skinning at creation the indices are a colour.
    D3DVERTEXELEMENT9 unskinned[12];
    d3d_state_cache_c::BuildDeclaration(unskinned, 64, false);
    ExpectElements(unskinned, {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                               {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0}});
}

TEST_F(StateCache, AFailedDeclarationFailsCreate)
{
    d3d->ScriptResult("CreateVertexDeclaration", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(Create(D3D_VP_HARDWARE, false, false, false, false));
}

// ---- Software processing in mixed mode ----------------------------------------------------------

TEST_F(StateCache, MixedModeSwitchesToSoftwareOnlyForWhatTheHardwareLacks)
{
    d3d->caps.MaxStreams = 1; // no tweening in hardware
    ASSERT_TRUE(Create(D3D_VP_MIXED, true, false, false, false));
    const vertex_format_c world(true, 0, 0, true, false, 1);
    const vertex_format_c none;
    const vertex_format_c tween(true, 0, 0, true, false, 0);

    cache.SetVertexProgram(0, world, none, false, 0, 0);
    EXPECT_TRUE(d3d->CallsNamed("SetSoftwareVertexProcessing").empty());

    d3d->ClearCalls();
    cache.SetVertexProgram(0, world, tween, false, 0, 0);
    ASSERT_EQ(d3d->CallsNamed("SetSoftwareVertexProcessing").size(), 1u);
    EXPECT_EQ(d3d->CallsNamed("SetSoftwareVertexProcessing")[0].args[0], 1u);
    EXPECT_EQ(d3d->RenderStates(),
              (render_states_t{{D3DRS_INDEXEDVERTEXBLENDENABLE, 0}, {D3DRS_VERTEXBLEND, D3DVBF_TWEENING}}));

    d3d->ClearCalls();
    cache.SetVertexProgram(0, world, tween, false, 0, 0);
    EXPECT_TRUE(d3d->Calls().empty());

    cache.SetVertexProgram(0, world, none, false, 0, 0);
    ASSERT_EQ(d3d->CallsNamed("SetSoftwareVertexProcessing").size(), 1u);
    EXPECT_EQ(d3d->CallsNamed("SetSoftwareVertexProcessing")[0].args[0], 0u);
}

TEST_F(StateCache, HardwareModeNeverSwitchesProcessing)
{
    d3d->caps.MaxStreams = 1;
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, true, false, false, false));
    const vertex_format_c world(true, 0, 0, true, false, 1);
    cache.SetVertexProgram(0, world, vertex_format_c(true, 0, 0, false, false, 0), false, 0, 0);
    EXPECT_TRUE(d3d->CallsNamed("SetSoftwareVertexProcessing").empty());
}

TEST_F(StateCache, BlendModeByWeightsWithSkinning)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, true, false, false));
    const vertex_format_c world(true, 2, 3, true, false, 1);
    const vertex_format_c none;
    const std::pair<std::uint32_t, DWORD> cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 256}, {4, 256}};
    for (const auto& [weights, blend] : cases)
    {
        d3d->ClearCalls();
        cache.SetVertexProgram(0, world, none, true, 20, weights);
        EXPECT_EQ(d3d->RenderStates(),
                  (render_states_t{{D3DRS_INDEXEDVERTEXBLENDENABLE, 1}, {D3DRS_VERTEXBLEND, blend}}))
            << weights;
    }
    d3d->ClearCalls();
    cache.SetVertexProgram(0, world, none, false, 20, 1);
    EXPECT_EQ(d3d->RenderStates(),
              (render_states_t{{D3DRS_INDEXEDVERTEXBLENDENABLE, 0}, {D3DRS_VERTEXBLEND, 0}}));
}

// ---- Programs and constants ----------------------------------------------------------------------

class StatePrograms : public state_cache_test_c
{
protected:
    void SetUp() override
    {
        state_cache_test_c::SetUp();
        const d3d_program_layout_c& water = GetVertexProgramLayout(VP_WATER);
        // Sources a device takes; the devices here record them and compile nothing.
        const char* source = "#version 330 core\nvoid main() {}\n";
        water11 = {D3DVS_VERSION(1, 1), source, water.constants, water.constantCount, nullptr, 0};
        water20 = {D3DVS_VERSION(2, 0), source, water.constants, water.constantCount, nullptr, 0};
        const d3d_program_layout_c& blur = GetPixelProgramLayout(PP_GLOW_BLUR);
        blur20 = {D3DPS_VERSION(2, 0), source,        blur.constants,
                  blur.constantCount,  blur.samplers, blur.samplerCount};
        programs[VP_WATER * 2] = &water11.Version;
        programs[VP_WATER * 2 + 1] = &water20.Version;
        programs[16 + PP_GLOW_BLUR] = &blur20.Version;
    }

    D3DPROGRAM_DESC water11, water20, blur20;
    const DWORD* programs[kProgramEntries] = {};
};

TEST_F(StatePrograms, TheWaterVariantFollowsTheVertexProgramVersion)
{
    const vertex_format_c world(true, 0, 0, true, false, 1);
    const vertex_format_c none;
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false, programs));
    ASSERT_NE(cache.GetVertexProgram(VP_WATER, 1), nullptr);
    cache.SetVertexProgram(VP_WATER, world, none, false, 0, 0);
    ASSERT_EQ(d3d->CallsNamed("SetVertexShader").size(), 1u);
    EXPECT_EQ(d3d->CallsNamed("SetVertexShader")[0].args[0],
              reinterpret_cast<std::uint64_t>(cache.GetVertexProgram(VP_WATER, 1)));

    cache.Release();
    device->Release();
    device = nullptr;
    d3d->caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false, programs));
    EXPECT_EQ(cache.GetVertexProgram(VP_WATER, 1), nullptr);
    cache.SetVertexProgram(VP_WATER, world, none, false, 0, 0);
    ASSERT_EQ(d3d->CallsNamed("SetVertexShader").size(), 1u);
    EXPECT_EQ(d3d->CallsNamed("SetVertexShader")[0].args[0],
              reinterpret_cast<std::uint64_t>(cache.GetVertexProgram(VP_WATER, 0)));
}

TEST_F(StatePrograms, NoPixelProgramsBelowVersionTwo)
{
    d3d->caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false, programs));
    EXPECT_EQ(cache.GetPixelProgram(PP_GLOW_BLUR), nullptr);
    cache.SetPixelShader(PP_GLOW_BLUR);
    ASSERT_EQ(d3d->CallsNamed("SetPixelShader").size(), 1u);
    EXPECT_EQ(d3d->CallsNamed("SetPixelShader")[0].args[0], 0u);
    // Nothing to load constants into.
    d3d->ClearCalls();
    cache.SetPixelConstantByName(PP_GLOW_BLUR, "weight", 1.0f);
    EXPECT_TRUE(d3d->Calls().empty());
}

TEST_F(StatePrograms, PixelProgramSamplersInRegisterOrder)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false, programs));
    ASSERT_NE(cache.GetPixelProgram(PP_GLOW_BLUR), nullptr);
    ASSERT_EQ(cache.GetPixelSamplerCount(PP_GLOW_BLUR), 1u);
    EXPECT_STREQ(cache.GetPixelSamplers(PP_GLOW_BLUR)[0], "image");
}

TEST_F(StatePrograms, ConstantsByNameGoToTheirRegisters)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false, programs));

    cache.SetVertexConstantByName(VP_WATER, "camera_pos", vector3_c{1.0f, 2.0f, 3.0f});
    ASSERT_EQ(d3d->Calls().size(), 1u);
    EXPECT_EQ(d3d->Calls()[0].name, "SetVertexShaderConstantF");
    EXPECT_EQ(d3d->Calls()[0].args, (std::vector<std::uint64_t>{12, 1}));
    EXPECT_EQ(d3d->Calls()[0].floats, (std::vector<float>{1.0f, 2.0f, 3.0f, 1.0f}));

    d3d->ClearCalls();
    matrix4x4_c m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = static_cast<float>(i);
    cache.SetVertexConstantMatrixByName(VP_WATER, "transformation", m);
    ASSERT_EQ(d3d->Calls().size(), 1u);
    EXPECT_EQ(d3d->Calls()[0].args, (std::vector<std::uint64_t>{0, 4}));
    EXPECT_EQ(d3d->Calls()[0].floats,
              (std::vector<float>{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));

    d3d->ClearCalls();
    cache.SetPixelConstantByName(PP_GLOW_BLUR, "delta", vector2_c{0.5f, 0.25f});
    ASSERT_EQ(d3d->Calls().size(), 1u);
    EXPECT_EQ(d3d->Calls()[0].name, "SetPixelShaderConstantF");
    EXPECT_EQ(d3d->Calls()[0].args, (std::vector<std::uint64_t>{8, 1}));
    EXPECT_EQ(d3d->Calls()[0].floats, (std::vector<float>{0.5f, 0.25f, 0.0f, 1.0f}));

    // Slot 0, an unknown name and a slot whose program was never made send nothing.
    d3d->ClearCalls();
    cache.SetVertexConstantByName(0, "camera_pos", 1.0f);
    cache.SetVertexConstantByName(VP_WATER, "no_such_constant", 1.0f);
    cache.SetVertexConstantByName(VP_SHADOW_POINT, "lt_pos", vector3_c{1.0f, 1.0f, 1.0f});
    cache.SetVertexConstantMatrixByName(VP_SHADOW_POINT, "transform", m);
    cache.SetVertexConstantByName(99, "lt_pos", 1.0f);
    EXPECT_TRUE(d3d->Calls().empty());
}

TEST_F(StateCache, ConstantFormsByRegister)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false));
    cache.SetVertexConstant(3, 2.0f);
    cache.SetVertexConstant(3, vector2_c{1.0f, 2.0f});
    cache.SetVertexConstant(3, vector3_c{1.0f, 2.0f, 3.0f});
    cache.SetVertexConstant(3, vector3_c{1.0f, 2.0f, 3.0f}, 0.5f);
    cache.SetPixelConstant(5, vector4_c{4.0f, 3.0f, 2.0f, 1.0f});
    // Constants are sent on every call, repeats included.
    cache.SetPixelConstant(5, vector4_c{4.0f, 3.0f, 2.0f, 1.0f});
    const std::vector<std::vector<float>> expected = {{2, 0, 0, 0},    {1, 2, 0, 1}, {1, 2, 3, 1},
                                                      {1, 2, 3, 0.5f}, {4, 3, 2, 1}, {4, 3, 2, 1}};
    ASSERT_EQ(d3d->Calls().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(d3d->Calls()[i].floats, expected[i]) << i;
}

TEST_F(StateCache, PrintCapsForwardsTheCapsReport)
{
    ASSERT_TRUE(Create(D3D_VP_MIXED, false, false, false, false));
    std::ostringstream report;
    cache.PrintCaps(report);
    EXPECT_NE(report.str().find("Maximum Texture Size: 4096x2048\n"), std::string::npos);
    EXPECT_TRUE(report.str().ends_with("Mixed Vertex Processing\n"));
}
} // namespace
