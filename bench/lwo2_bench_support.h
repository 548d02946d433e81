// The LWO2 object of the loading benchmarks: a rolling grid of quads split into triangles, one
// smoothed surface, a UV map and a weight map.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/lwo2/lwo2_writer.h"

// Builds the object in memory and returns the bytes that BuildLwo2 makes of it. Points are added
// row by row along x, and the faces find them again by computed index, so the point loop and the
// index lambda must change together.
inline std::vector<std::uint8_t> Lwo2GridObject(int _columns, int _rows)
{
    lwo2_object_c object;
    const std::uint16_t tag = object.AddTag("Ground");
    lwo2_layer_c layer;
    layer.name = "Ground";
    lwo2_vertex_map_c uv{"TXUV", 2, "Ground", {}};
    lwo2_vertex_map_c weight{"WGHT", 1, "Root", {}};
    for (int z = 0; z <= _rows; ++z)
        for (int x = 0; x <= _columns; ++x)
        {
            const std::uint32_t point =
                layer.AddPoint({x * 0.5f, 0.25f * std::sin(x * 0.1f + z * 0.07f), z * 0.5f});
            uv.entries.push_back({point, 0, {float(x) / _columns, float(z) / _rows}});
            // Only even columns get a weight, so this map covers part of the points while the UV
            // map covers all of them.
            if (x % 2 == 0)
                weight.entries.push_back({point, 0, {1.0f}});
        }
    layer.vertex_maps = {uv, weight};
    // Relies on points being numbered from zero in the order added. With 250 columns a row holds
    // 251 points, so at(0, 1) is 251.
    const auto at = [_columns](int _x, int _z)
    { return static_cast<std::uint32_t>(_z * (_columns + 1) + _x); };
    for (int z = 0; z < _rows; ++z)
        for (int x = 0; x < _columns; ++x)
        {
            // Both triangles share the diagonal and wind the same way, which keeps their normals
            // on one side.
            layer.Faces().AddPolygon({at(x, z), at(x, z + 1), at(x + 1, z)}, tag);
            layer.Faces().AddPolygon({at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)}, tag);
        }
    object.layers.push_back(layer);

    lwo2_surface_c surface;
    surface.name = "Ground";
    surface.smoothing_angle = 1.0f;
    object.surfaces.push_back(surface);
    return BuildLwo2(object);
}
