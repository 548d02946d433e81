// The model builder every content writer starts from: one LWO2 object of one layer, whose surfaces
// are found by name or added, with an image of the model's folder laid over them where asked.
// Each writer puts its own shapes and its own idea of a surface's look on top.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/maths.h"
#include "tools/lwo2/lwo2_writer.h"

// How an image block projects its image (its PROJ values) and along which axis.
enum projection_e : std::uint16_t
{
    PROJECTION_PLANAR = 0,
    PROJECTION_CYLINDRICAL = 1,
    PROJECTION_CUBIC = 3,
};

enum axis_e : std::uint16_t
{
    AXIS_X = 0,
    AXIS_Y = 1,
    AXIS_Z = 2,
};

// An image laid over a surface: projected along an axis, one copy of the image every `size` units,
// centred on `centre`.
struct image_map_c
{
    std::string file;
    projection_e projection = PROJECTION_PLANAR;
    axis_e axis = AXIS_Z;
    vector3_c size{1.0f, 1.0f, 1.0f};
    vector3_c centre{0.0f, 0.0f, 0.0f};
    // How many copies a wrapped projection lays around and along its axis; unset leaves the
    // reader's own.
    std::optional<float> wrap_width{};
    std::optional<float> wrap_height{};
    // Writes the placement's rotation (none) and reference object ("(none)") as well.
    bool full_placement = false;
};

class model_c
{
public:
    model_c();

    // The tag of the surface named _surface.name. A name not seen before adds _surface, with
    // _image (and its clip) laid over it when one is given; a name seen before keeps the surface
    // it was first given.
    std::uint16_t Surface(const lwo2_surface_c& _surface, const image_map_c* _image = nullptr);

    std::uint32_t Point(const vector3_c& _point);
    const std::vector<vector3_c>& Points() const;
    // A polygon of points already added.
    void Face(const std::vector<std::uint32_t>& _corners, std::uint16_t _surface);
    // A convex polygon of points already added, written as a fan of triangles: the object reader
    // takes polygons of at most three corners.
    void Fan(const std::vector<std::uint32_t>& _corners, std::uint16_t _surface);
    // The same of new points, one for each corner.
    void Polygon(const std::vector<vector3_c>& _corners, std::uint16_t _surface);

    std::vector<std::uint8_t> Bytes() const;
    // Throws std::runtime_error naming the path when the file cannot be written.
    void Save(const std::string& _path) const;

private:
    lwo2_object_c object;
};
