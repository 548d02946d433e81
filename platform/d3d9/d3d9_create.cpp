#include "platform/d3d9/d3d9.h"

namespace
{
// Filled at start-up by the layer that makes the Direct3D object; the Direct3D library itself knows
// no device to make.
direct3d_create_f create = nullptr;
} // namespace

direct3d_create_f SetDirect3DCreate9(direct3d_create_f _create)
{
    const direct3d_create_f replaced = create;
    create = _create;
    return replaced;
}

IDirect3D9* Direct3DCreate9(UINT SdkVersion)
{
    if (SdkVersion != D3D_SDK_VERSION || create == nullptr)
        return nullptr;
    return create(SdkVersion);
}
