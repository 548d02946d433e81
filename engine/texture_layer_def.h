// Placement and projection of one texture layer of an object-file surface. The object readers
// fill it; a triangle set turns it into texture coordinates for the layers that carry no UV map.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/maths.h"

enum texture_projection_e : std::uint32_t
{
    texture_projection_none = 0, // UV-mapped, or nothing to project
    texture_projection_planar = 1,
    texture_projection_cylindrical = 2,
    texture_projection_spherical = 3,
    texture_projection_cubic = 4,
};

enum texture_axis_e : std::uint32_t
{
    texture_axis_x = 0,
    texture_axis_y = 1,
    texture_axis_z = 2,
};

// Thirteen 32-bit words.
class texture_layer_def_c
{
public:
    texture_layer_def_c()
        : center{0.0f, 0.0f, 0.0f}, rotation{0.0f, 0.0f, 0.0f}, size{1.0f, 1.0f, 1.0f},
          projection(texture_projection_none), axis(texture_axis_z), widthWrap(1.0f), heightWrap(1.0f)
    {
    }

    vector3_c center;
    // Heading, pitch and bank in radians.
    vector3_c rotation;
    vector3_c size;
    // A texture_projection_e value.
    std::uint32_t projection;
    // A texture_axis_e value.
    std::uint32_t axis;
    // How many times the image wraps around a cylinder or sphere, across and up.
    float widthWrap;
    float heightWrap;
};

static_assert(sizeof(texture_layer_def_c) == 13 * 4 && std::is_standard_layout_v<texture_layer_def_c>);
