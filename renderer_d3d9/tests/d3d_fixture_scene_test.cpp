// The LightWave fixture scene with every bracketed object kind on the recording device: each object
// the scene renders reaches the device with a draw of its own.
#include "renderer_d3d9/tests/fixture_scene_support.h"
#include "renderer_d3d9/tests/renderer_support.h"

namespace
{
using namespace fixture_scene;

class D3dFixtureScene : public renderer_test_c
{
protected:
    level_files_c level;
};

TEST_F(D3dFixtureScene, EveryObjectKindReachesTheDevice)
{
    d3d_renderer_c& r = Start();
    r.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    std::unique_ptr<scene_c> scene = level.Load(r);
    ASSERT_NE(scene, nullptr);
    for (float time : {0.0f, 0.25f})
    {
        Pose(*scene, time);
        EXPECT_EQ(RenderedNames(*scene), kDrawn);
        r.BeginScene();
        r.BeginSceneDraw(scene.get(), scene->GetCameras().GetHead(), {}, nullptr);
        for (null_object_c* item : scene->GetRenderedItems())
        {
            d3d->ClearCalls();
            item->Draw(false);
            EXPECT_GE(
                d3d->CallsNamed("DrawPrimitive").size() + d3d->CallsNamed("DrawIndexedPrimitive").size(), 1u)
                << item->GetName().c_str() << " at " << time;
        }
        r.EndSceneDraw();
        r.EndScene();
    }
    scene.reset();
}

} // namespace
