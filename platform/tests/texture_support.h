// What every Direct3D 9 device of this platform must do with the levels and faces of its
// textures: hand out what exists, with a reference added, and refuse the rest.
#pragma once

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9.h"

// Makes an 8 x 8 texture and an 8-edge cube, each with its full chain of 4 levels, on _device.
inline void ExpectTextureLevelsRefusedOutsideTheChain(IDirect3DDevice9* _device)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(_device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(_device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetType(), D3DRTYPE_TEXTURE);
    EXPECT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    EXPECT_EQ(cube->GetLevelCount(), 4u);

    IDirect3DDevice9* owner = nullptr;
    EXPECT_EQ(texture->GetDevice(nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube->GetDevice(nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(cube->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, _device);
    owner->Release();

    // The last level and the last face exist.
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(texture->GetLevelDesc(3, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 3, &surface), D3D_OK);
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Height, 1u);
    surface->Release();

    // Past them, or with nowhere to put the surface, every call is refused.
    D3DLOCKED_RECT locked = {};
    surface = nullptr;
    EXPECT_EQ(texture->GetLevelDesc(4, &desc), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->GetSurfaceLevel(4, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->GetSurfaceLevel(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(4, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(4), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube->GetLevelDesc(4, &desc), D3DERR_INVALIDCALL);
    const D3DCUBEMAP_FACES beyond = D3DCUBEMAP_FACES(6);
    EXPECT_EQ(cube->GetCubeMapSurface(beyond, 0, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 4, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube->LockRect(beyond, 0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube->UnlockRect(beyond, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface, nullptr);

    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(cube->Release(), 0u);
}
