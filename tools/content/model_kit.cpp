/*
 * Builds one LWO2 object in memory and hands it to the LWO2 writer, as bytes or as a file. A
 * caller first gets a surface's tag, then adds points and passes their indices with that tag to
 * the face methods. Polygon adds its own points, then goes through Fan, which ends in Face. All of
 * it lands in the single layer that the constructor adds.
 */
#include "tools/content/model_kit.h"

namespace
{
lwo2_block_c ImageBlock(const image_map_c& _image, std::uint32_t _clip)
{
    lwo2_texture_map_c placement;
    placement.center = lwo2_vector_value_c{_image.centre, 0};
    placement.size = lwo2_vector_value_c{_image.size, 0};
    if (_image.full_placement)
    {
        placement.rotation = lwo2_vector_value_c{{0.0f, 0.0f, 0.0f}, 0};
        placement.reference_object = "(none)";
    }
    lwo2_block_c block;
    block.enabled = 1;
    block.opacity = lwo2_opacity_c{};
    block.texture_map = placement;
    block.projection = _image.projection;
    block.axis = _image.axis;
    block.image = _clip;
    block.wrap = lwo2_wrap_c{};
    if (_image.wrap_width)
        block.wrap_width = lwo2_value_c{*_image.wrap_width, 0};
    if (_image.wrap_height)
        block.wrap_height = lwo2_value_c{*_image.wrap_height, 0};
    block.antialiasing = lwo2_antialiasing_c{};
    block.pixel_blending = 1;
    return block;
}
} // namespace

// Point, Points and Face use layers.front(), so the layer must exist before one of them runs.
model_c::model_c()
{
    object.layers.emplace_back();
}

std::uint16_t model_c::Surface(const lwo2_surface_c& _surface, const image_map_c* _image)
{
    const std::uint16_t tag = object.AddTag(_surface.name);
    // With two surfaces held, tags 0 and 1 are known names and return here; tag 2 is new and adds
    // a surface, which keeps tags and surfaces in step.
    if (tag < object.surfaces.size())
        return tag;
    lwo2_surface_c& surface = object.surfaces.emplace_back(_surface);
    if (_image)
    {
        lwo2_clip_c& clip = object.clips.emplace_back();
        // Taken after the clip is added, so indices start at 1.
        clip.index = static_cast<std::uint32_t>(object.clips.size());
        clip.still = _image->file;
        surface.blocks.push_back(ImageBlock(*_image, clip.index));
    }
    return tag;
}

std::uint32_t model_c::Point(const vector3_c& _point)
{
    return object.layers.front().AddPoint(_point);
}

const std::vector<vector3_c>& model_c::Points() const
{
    return object.layers.front().points;
}

void model_c::Face(const std::vector<std::uint32_t>& _corners, std::uint16_t _surface)
{
    object.layers.front().Faces().AddPolygon(_corners, _surface);
}

void model_c::Fan(const std::vector<std::uint32_t>& _corners, std::uint16_t _surface)
{
    // Corners 0 to 4 give (0,1,2), (0,2,3) and (0,3,4), all wound alike; fewer than three give
    // nothing.
    for (std::size_t i = 2; i < _corners.size(); ++i)
        Face({_corners[0], _corners[i - 1], _corners[i]}, _surface);
}

void model_c::Polygon(const std::vector<vector3_c>& _corners, std::uint16_t _surface)
{
    std::vector<std::uint32_t> indices;
    for (const vector3_c& corner : _corners)
        indices.push_back(Point(corner));
    Fan(indices, _surface);
}

std::vector<std::uint8_t> model_c::Bytes() const
{
    return BuildLwo2(object);
}

void model_c::Save(const std::string& _path) const
{
    SaveLwo2(object, _path);
}
