// The 3D Studio meshes of the loading benchmarks, all in one smoothing group of a smooth material.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/tds/tds_writer.h"

// Meshes become file bytes in two steps: TdsSmoothFile wraps a mesh in one material and one
// object, and BuildTds serialises the result. Any groups or smoothing already in the mesh are
// replaced: every face is listed under the material's name and gets smoothing mask 1. Face numbers
// and point indices are cast to 16 bits, so both must stay below 65536.
inline tds_file_c TdsSmoothFile(tds_mesh_c _mesh)
{
    tds_file_c file;
    tds_material_c material;
    material.name = "Smooth";
    material.shading = 3;
    file.materials.push_back(material);
    _mesh.groups = {{"Smooth", {}}};
    for (std::size_t face = 0; face < _mesh.faces.size(); ++face)
        _mesh.groups[0].faces.push_back(static_cast<std::uint16_t>(face));
    _mesh.smoothing.assign(_mesh.faces.size(), 1);
    tds_object_c object;
    object.name = "Mesh";
    object.mesh = std::move(_mesh);
    file.objects.push_back(object);
    return file;
}

// A height field of about _faces triangles.
inline std::vector<std::uint8_t> TdsGridFile(std::int64_t _faces)
{
    // Rounds down, so the count is at most _faces: 65000 gives side 180, hence 64,800 triangles
    // over 32,761 points.
    const int side = static_cast<int>(std::sqrt(static_cast<double>(_faces) / 2.0));
    tds_mesh_c mesh;
    for (int z = 0; z <= side; ++z)
        for (int x = 0; x <= side; ++x)
            mesh.points.push_back({x * 1.0f, std::sin(x * 0.3f) * std::cos(z * 0.2f), z * 1.0f});
    const auto point = [side](int _x, int _z) { return static_cast<std::uint16_t>(_z * (side + 1) + _x); };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
        {
            mesh.faces.push_back({point(x, z), point(x + 1, z), point(x, z + 1), 7});
            mesh.faces.push_back({point(x + 1, z), point(x + 1, z + 1), point(x, z + 1), 7});
        }
    return BuildTds(TdsSmoothFile(std::move(mesh)));
}
