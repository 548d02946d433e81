// A state cache on a recording device, for the renderer tests.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/d3d9_recording.h"
#include "renderer_d3d9/d3d_state_cache.h"
#include "renderer_d3d9/tests/caps_profile.h"

using render_states_t = std::vector<std::pair<DWORD, DWORD>>;

// Test fixture that runs a state cache against a recording Direct3D 9 object, so tests can check
// which calls the cache makes. SetUp makes the recorder, a test then calls Create for the device
// and cache, and CallNames reads back the log. FloatState gives a float's raw bits, the form in
// which SetRenderState takes float values: 1.0f becomes 0x3F800000.
inline DWORD FloatState(float _value)
{
    DWORD bits;
    std::memcpy(&bits, &_value, sizeof(bits));
    return bits;
}

class state_cache_test_c : public testing::Test
{
protected:
    void SetUp() override
    {
        d3d = CreateRecordingDirect3D9();
        d3d->caps = FullCaps();
    }

    void TearDown() override
    {
        // The cache goes first, while the device it was created on still exists; device stays null
        // in a test that never called Create.
        cache.Release();
        if (device)
            device->Release();
        d3d->Release();
    }

    // A device of the mode's behaviour and a cache created on it; the log starts empty when
    // _clear is set.
    bool Create(std::int32_t _mode, bool _tweening, bool _skinning, bool _wbuffer, bool _stencil,
                const DWORD* const* _programs = kProgramTable, bool _clear = true)
    {
        // Indexed by _mode, which must be 0, 1 or 2.
        static constexpr DWORD kBehaviour[] = {D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                               D3DCREATE_MIXED_VERTEXPROCESSING,
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING};
        // A repeated Create keeps the first device, so a different _mode then reaches only the
        // cache.
        if (!device)
        {
            D3DPRESENT_PARAMETERS parameters = {};
            parameters.BackBufferWidth = 640;
            parameters.BackBufferHeight = 480;
            parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
            EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, kBehaviour[_mode], &parameters, &device),
                      D3D_OK);
        }
        // Drops the device creation calls, so with _clear false the log holds just what
        // cache.Create did.
        d3d->ClearCalls();
        const bool created =
            cache.Create(device, _mode, _tweening, _skinning, 20, 4, _wbuffer, _stencil, 1, _programs);
        if (_clear)
            d3d->ClearCalls();
        return created;
    }

    std::vector<std::string> CallNames() const
    {
        std::vector<std::string> names;
        for (const d3d9_call_c& call : d3d->Calls())
            names.push_back(call.name);
        return names;
    }

    d3d9_recording_c* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    d3d_state_cache_c cache;
};
