// The sub-caches of the render-state cache on the recording device: render targets, texture stages,
// samplers, lights and materials.
#include <cfloat>
#include <stdexcept>

#include "engine/light.h"
#include "renderer_d3d9/d3d_lighting.h"
#include "renderer_d3d9/d3d_setups.h"
#include "renderer_d3d9/d3d_texture.h"
#include "renderer_d3d9/tests/state_cache_support.h"

namespace
{
using Setups = state_cache_test_c;

// Widens a pointer to the 64-bit form in which the recorder keeps call arguments, so the two can
// be compared directly. A null pointer becomes 0, which is how an unbound target or texture
// appears below.
std::uint64_t Address(const void* _pointer)
{
    return reinterpret_cast<std::uintptr_t>(_pointer);
}

TEST_F(Setups, TargetsBindTheirTextureAndFallBackToTheirDefault)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false));
    texture_def_c definition;
    d3d_texture_c target(device, "target", definition, 3, false, false, true, D3DFMT_X8R8G8B8, 64, 32);
    ASSERT_NE(target.GetSurface(), nullptr);
    d3d_target_setup_c& targets = cache.GetTargetSetup();
    // Read up front because target 0 falls back to this surface when given no texture, while the
    // other targets fall back to null.
    const std::uint64_t backBuffer = Address(targets.GetBackBuffer());

    targets.Setup(0, true, true, true, true, &target);
    targets.Setup(0, true, true, true, true, &target); // unchanged: nothing
    targets.Setup(0, true, true, true, true, nullptr); // back to the back buffer
    targets.Setup(1, true, true, true, true, &target);
    targets.Setup(1, true, true, true, true, nullptr); // unbound
    targets.Setup(4, true, true, true, true, &target); // beyond the device's four
    const auto calls = d3d->CallsNamed("SetRenderTarget");
    // Six Setup calls leave four records: the repeat on target 0 and the call on index 4 send
    // nothing.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].args, (std::vector<std::uint64_t>{0, Address(target.GetSurface())}));
    EXPECT_EQ(calls[1].args, (std::vector<std::uint64_t>{0, backBuffer}));
    EXPECT_EQ(calls[2].args, (std::vector<std::uint64_t>{1, Address(target.GetSurface())}));
    EXPECT_EQ(calls[3].args, (std::vector<std::uint64_t>{1, 0}));
    // Enabling all four channels matches the state each target starts with, so no mask has been
    // sent so far.
    EXPECT_TRUE(d3d->RenderStates().empty());

    // Masks go to each target's own state, once per change.
    targets.Setup(1, true, false, true, false, nullptr);
    targets.Setup(1, true, false, true, false, nullptr);
    targets.Reset(0);
    // Red is 1 and blue is 4, so red plus blue gives 5, and all four channels give 15. Reset(0)
    // restores target 1 as well, so its argument does not limit it to target 0. Target 0 adds no
    // entry because its mask never left 15.
    EXPECT_EQ(d3d->RenderStates(),
              (render_states_t{{D3DRS_COLORWRITEENABLE1, 5}, {D3DRS_COLORWRITEENABLE1, 15}}));
}

TEST_F(Setups, WithoutWriteMasksOnlyAllChannelsAreAllowed)
{
    // Cleared before Create, so the cache is set up on a device that reports no colour write
    // masks.
    d3d->caps.PrimitiveMiscCaps &= ~D3DPMISCCAPS_COLORWRITEENABLE;
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false));
    d3d_target_setup_c& targets = cache.GetTargetSetup();
    EXPECT_NO_THROW(targets.Setup(0, true, true, true, true, nullptr));
    try
    {
        targets.Setup(0, true, true, true, false, nullptr);
        // Reached only if Setup returns normally. An exception of another type is not caught here
        // and fails the test through the framework.
        ADD_FAILURE() << "no throw";
    }
    catch (const std::invalid_argument& error)
    {
        // The message is compared as exact text, so changing the signature string that the
        // throwing code passes fails this check.
        EXPECT_STREQ(error.what(),
                     "void d3d_target_setup_c::target_settings_c::Setup(bool _r, bool _g, bool _b, "
                     "bool _a, const texture_c* _texture)");
    }
    // Neither the accepted call nor the rejected one may leave a mask behind on the device.
    EXPECT_TRUE(d3d->RenderStates().empty());
}

TEST_F(Setups, StagesSendOnlyWhatChanged)
{
    d3d->caps.MaxTextureBlendStages = 4;
    // Fewer texture units than blend stages, so that stages 2 and 3 exist but cannot hold a
    // texture. GetCount follows the blend stages, giving 4.
    d3d->caps.MaxSimultaneousTextures = 2;
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false));
    texture_def_c definition;
    d3d_texture_c texture(device, "texture", definition, 3, false, false, false, D3DFMT_X8R8G8B8, 8, 8);
    d3d_stage_setup_c& stages = cache.GetStageSetup();
    EXPECT_EQ(stages.GetCount(), 4u);

    const d3d_stage_op_c modulate = {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT};
    matrix4x3_c transform;
    transform.SetIdentity();
    transform[3][0] = 0.5f;
    stages.Setup(0, modulate, modulate, &texture, 1, &transform, 0.0f);
    // This is a copy, so its size stays at the count after the first Setup while the recorder goes
    // on growing. The repeat is then measured as a difference.
    const auto first = d3d->Calls();
    stages.Setup(0, modulate, modulate, &texture, 1, &transform, 0.0f);
    // Only the transform goes again (transforms are always sent).
    EXPECT_EQ(d3d->Calls().size(), first.size() + 2);
    EXPECT_EQ(d3d->CallsNamed("SetTexture").size(), 1u);
    EXPECT_EQ(d3d->CallsNamed("SetTexture")[0].args,
              (std::vector<std::uint64_t>{0, Address(texture.GetBaseTexture())}));
    const auto stageStates = d3d->CallsNamed("SetTextureStageState");
    // Fatal on purpose, since entries 8 and 9 are indexed below. The checks also pin the order of
    // sending: the colour operation first, then the coordinate index and the transform flags after
    // the eight operation and argument states.
    ASSERT_GE(stageStates.size(), 10u);
    EXPECT_EQ(stageStates[0].args, (std::vector<std::uint64_t>{0, D3DTSS_COLOROP, D3DTOP_MODULATE}));
    EXPECT_EQ(stageStates[8].args, (std::vector<std::uint64_t>{0, D3DTSS_TEXCOORDINDEX, 1}));
    EXPECT_EQ(stageStates[9].args,
              (std::vector<std::uint64_t>{0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2}));

    // Stage 3 has no texture unit, stage 4 does not exist.
    d3d->ClearCalls();
    // Stage 3 is below the stage count of 4 but past the 2 texture units, so the texture is
    // dropped. The default operations, the index of -1 and the null transform cause no call
    // either, which keeps the record empty.
    stages.Setup(3, d3d_stage_op_c(), d3d_stage_op_c(), &texture, -1, nullptr, 0.0f);
    stages.Setup(4, modulate, modulate, &texture, -1, nullptr, 0.0f);
    EXPECT_TRUE(d3d->Calls().empty());

    // Reset takes the texture away and turns the transform off.
    stages.Reset(0);
    EXPECT_EQ(d3d->CallsNamed("SetTexture")[0].args, (std::vector<std::uint64_t>{0, 0}));
    const auto reset = d3d->CallsNamed("SetTextureStageState");
    // Turning the transform off is the last stage state that Reset sends, so the check looks at
    // the end of the list.
    EXPECT_EQ(reset.back().args,
              (std::vector<std::uint64_t>{0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE}));
}

TEST_F(Setups, SamplerFilteringFollowsTheAnisotropyLevel)
{
    // The game's level: bilinear, with linear mipmaps.
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false));
    d3d_sampler_setup_c& samplers = cache.GetSamplerSetup();
    EXPECT_EQ(samplers.GetAnisotropy(), 1u);
    samplers.Setup(0, false, true, false);
    samplers.Setup(0, false, true, false);
    // Index 16 is out of range and is ignored without an error.
    samplers.Setup(16, false, true, false);
    auto calls = d3d->CallsNamed("SetSamplerState");
    // All five records come from the first Setup; the repeat adds none.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].args, (std::vector<std::uint64_t>{0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}));
    EXPECT_EQ(calls[1].args, (std::vector<std::uint64_t>{0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR}));
    EXPECT_EQ(calls[2].args, (std::vector<std::uint64_t>{0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR}));
    EXPECT_EQ(calls[3].args, (std::vector<std::uint64_t>{0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP}));
    EXPECT_EQ(calls[4].args, (std::vector<std::uint64_t>{0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP}));

    // Unfiltered is point sampling whatever the level.
    d3d->ClearCalls();
    samplers.Setup(0, true, false, false);
    calls = d3d->CallsNamed("SetSamplerState");
    // Only the three filters change. Both address modes are still wrap from the earlier Setup, so
    // they are not sent again.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args[2], D3DTEXF_POINT);
    EXPECT_EQ(calls[2].args, (std::vector<std::uint64_t>{0, D3DSAMP_MIPFILTER, D3DTEXF_NONE}));

    // A level of 4 on a device of 16: anisotropic.
    cache.Release();
    // Create runs again after Release, this time with a higher anisotropy level. The sampler setup
    // is then fetched anew instead of through the earlier reference.
    ASSERT_TRUE(cache.Create(device, D3D_VP_HARDWARE, false, false, 20, 4, false, false, 4));
    d3d->ClearCalls();
    cache.GetSamplerSetup().Setup(2, false, false, true);
    calls = d3d->CallsNamed("SetSamplerState");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].args, (std::vector<std::uint64_t>{2, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC}));
    // The level sent is the 4 that was asked for, not the device's maximum.
    EXPECT_EQ(calls[2].args, (std::vector<std::uint64_t>{2, D3DSAMP_MAXANISOTROPY, 4}));
}

// Builds a point light with a fixed colour, so that tests vary only the falloff kind and the
// radius. The falloff goes in through SetType, separately from the point bit set by SetTypeBits.
light_c PointLight(std::uint32_t _falloff, float _radius)
{
    light_c light("light");
    light.SetTypeBits(LIGHT_POINT);
    light.SetType(_falloff);
    light.SetParameter(_radius);
    light.SetColor({0.5f, 0.25f, 1.0f});
    return light;
}

TEST_F(Setups, FalloffGivesRangeAndAttenuation)
{
    // Build is called without a cache or device. With radius 2 the range is 5 * 2 = 10 and the
    // quadratic factor is 1 / (2 * 2) = 0.25, so the light at the range's edge has dropped to 1 /
    // (0.25 * 100) = 1/25.
    const D3DLIGHT9 square = d3d_light_state_c::Build(PointLight(LIGHT_INVERSE_SQUARE, 2.0f));
    EXPECT_EQ(square.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(square.Range, 10.0f);
    EXPECT_FLOAT_EQ(square.Attenuation2, 0.25f);
    EXPECT_EQ(square.Attenuation0, 0.0f);
    const D3DLIGHT9 distance = d3d_light_state_c::Build(PointLight(LIGHT_INVERSE_DISTANCE, 2.0f));
    // Inverse distance fades more slowly, so the range is 25 * 2 = 50. With a linear factor of 1/2
    // the edge is again at 1 / (0.5 * 50) = 1/25.
    EXPECT_FLOAT_EQ(distance.Range, 50.0f);
    EXPECT_FLOAT_EQ(distance.Attenuation1, 0.5f);
    light_c directional("sun");
    const D3DLIGHT9 none = d3d_light_state_c::Build(directional);
    EXPECT_EQ(none.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(none.Attenuation0, 1.0f);
    // The square root of FLT_MAX, the largest range Direct3D 9 accepts. With a constant
    // attenuation of 1 the light does not fade with distance.
    EXPECT_EQ(none.Range, 1.8446743e19f);
    // Diffuse and specular by the light's bits, alpha 0, no ambient.
    EXPECT_EQ(none.Diffuse.r, directional.GetColor().x);
    EXPECT_EQ(none.Diffuse.a, 0.0f);
    EXPECT_EQ(none.Ambient.r, 0.0f);
    light_c spot("spot");
    spot.SetTypeBits(LIGHT_SPOT);
    spot.SetSpotAngles(0.5f, 0.125f);
    const D3DLIGHT9 cone = d3d_light_state_c::Build(spot);
    EXPECT_EQ(cone.Type, D3DLIGHT_SPOT);
    EXPECT_EQ(cone.Falloff, 1.0f);
    // The inner cone is the outer angle less the second argument, 0.5 - 0.125 = 0.375, while the
    // outer angle passes through as Phi. Direct3D needs Theta to lie between 0 and Phi.
    EXPECT_FLOAT_EQ(cone.Theta, 0.375f);
    EXPECT_FLOAT_EQ(cone.Phi, 0.5f);
}

TEST_F(Setups, LightsAreSentOnlyWhenTheyChange)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false));
    d3d_light_cache_c& lights = cache.GetLightCache();
    EXPECT_EQ(lights.GetCount(), 4u);
    light_c light = PointLight(LIGHT_INVERSE_SQUARE, 2.0f);
    lights.SetLight(1, light);
    lights.SetLight(1, light);
    light.SetColor({0.5f + FLT_EPSILON / 4, 0.25f, 1.0f});
    lights.SetLight(1, light);
    // Three SetLight calls so far, one record.
    EXPECT_EQ(d3d->CallsNamed("SetLight").size(), 1u);
    light.SetColor({0.6f, 0.25f, 1.0f});
    lights.SetLight(1, light);
    // Slot 7 is past the four available, so just the new colour in slot 1 raises the count to 2.
    lights.SetLight(7, light);
    EXPECT_EQ(d3d->CallsNamed("SetLight").size(), 2u);

    lights.SetActiveCount(10);
    lights.SetActiveCount(10);
    const auto enables = d3d->CallsNamed("LightEnable");
    // A request for 10 is cut to the four slots, and repeating it sends nothing.
    ASSERT_EQ(enables.size(), 4u);
    for (std::uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ(enables[i].args, (std::vector<std::uint64_t>{i, 1}));
    lights.SetActiveCount(1);
    // Going from 4 active lights to 1 sends a call for each of slots 1, 2 and 3, and 4 + 3 = 7.
    // Slot 0 stays on and is not sent again.
    EXPECT_EQ(d3d->CallsNamed("LightEnable").size(), 7u);

    lights.SetAmbient({1.0f, 0.0f, 0.0f});
    lights.SetAmbient({1.0f, 0.0f, 0.0f});
    lights.SetLighting(true);
    lights.SetLighting(true);
    // Red lands in bits 16 to 23 and the alpha byte stays 0, so full red packs to 0xFF0000. Each
    // state appears once although it was set twice.
    EXPECT_EQ(d3d->RenderStates(), (render_states_t{{D3DRS_AMBIENT, 0xFF0000}, {D3DRS_LIGHTING, 1}}));
}

TEST_F(Setups, MaterialsAreSentOnlyWhenTheyChange)
{
    ASSERT_TRUE(Create(D3D_VP_HARDWARE, false, false, false, false));
    d3d_material_cache_c& materials = cache.GetMaterialCache();
    const vector3_c colour = {0.5f, 0.5f, 0.5f};
    const vector3_c specular = {1.0f, 1.0f, 1.0f};
    materials.SetMaterial(colour, {}, specular, 0.75f, 0.0f);
    materials.SetMaterial(colour, {}, specular, 0.75f, 0.0f);
    materials.SetMaterial({0.5f + FLT_EPSILON / 4, 0.5f, 0.5f}, {}, specular, 0.75f, 0.0f);
    const auto calls = d3d->CallsNamed("SetMaterial");
    ASSERT_EQ(calls.size(), 1u);
    // Diffuse (colour, alpha), ambient (colour, 0), no specular term without a power.
    D3DMATERIAL9 sent;
    // The recorder keeps the material as raw floats. The structure is 17 of them, four colours of
    // four plus the power, so the record must hold at least that many for this copy.
    std::memcpy(&sent, calls[0].floats.data(), sizeof(sent));
    EXPECT_EQ(sent.Diffuse.a, 0.75f);
    EXPECT_EQ(sent.Ambient.a, 0.0f);
    // White specular was passed in, but the power of 0 drops it.
    EXPECT_EQ(sent.Specular.r, 0.0f);
    EXPECT_EQ(sent.Power, 0.0f);

    // Calls Build directly, so nothing reaches the recorder. The power of 8 lets the same specular
    // colour through.
    const D3DMATERIAL9 shiny = d3d_material_cache_c::Build(colour, {}, specular, 1.0f, 8.0f);
    EXPECT_EQ(shiny.Specular.r, 1.0f);
    EXPECT_EQ(shiny.Power, 8.0f);
    materials.SetColorVertex(true);
    materials.SetColorVertex(true);
    // The list covers the whole test, so sending materials sets no render state of its own.
    EXPECT_EQ(d3d->RenderStates(), (render_states_t{{D3DRS_COLORVERTEX, 1}}));
}
} // namespace
