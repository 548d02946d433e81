// The fixture of the D3DX tests that need a device but draw nothing: a windowed device of the
// recording Direct3D, released at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include "platform/testing/d3d9_recording.h"

class recording_device_test_c : public ::testing::Test
{
protected:
    void SetUp() override
    {
        d3d = CreateRecordingDirect3D9();
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.Windowed = TRUE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &parameters, &device),
                  D3D_OK);
    }

    void TearDown() override
    {
        if (device)
            device->Release();
        d3d->Release();
    }

    d3d9_recording_c* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};
