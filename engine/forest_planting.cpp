// How a forest turns its density image, cell seeds and settings into trees. The square is cut into
// an n x n grid of cells, one per density pixel, row 0 at +z; the trees of a cell are always drawn
// from the cell's own seed in the same order, so whichever planter asks (all at once, around the
// camera, or along a ray) gets the same trees.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "base/string.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/forest.h"
#include "engine/geometry_def.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"

namespace
{
// 3 pi / 8: the part of the visibility circle's area a dynamic forest makes room for.
constexpr double kVisibleAreaFactor = 1.1780972450961724;
constexpr float kFullTurn = 6.2831855f;
// About one thirtieth of the cells per planting call.
constexpr float kPassSlice = 0.0333333351f;

// The integer part of _value, 0 for anything not above 0 (NaN included) and _limit at most: counts
// computed from settings or a stored chunk never overflow.
std::uint64_t CountOf(double _value, std::uint64_t _limit)
{
    if (!(_value > 0.0))
        return 0;
    // The limit is applied before the cast, because converting a floating-point value that does
    // not fit the integer type is undefined in C++.
    if (_value >= static_cast<double>(_limit))
        return _limit;
    return static_cast<std::uint64_t>(_value);
}

// Tree meshes carry a position, a colour and one pair of texture coordinates.
vertex_format_c TreeFormat()
{
    return vertex_format_c(true, 0, 0, false, true, 1);
}

// The set a tree mesh plants into: the one set of its definition, shared with its geometry.
triangle_set_c* TreeSet(const mesh_c& _mesh)
{
    const geometry_def_c& definition = _mesh.GetDefinition();
    if (definition.primitiveSets.empty())
        return nullptr;
    // The result is null if the set is of another kind, so callers check it before use.
    return dynamic_cast<triangle_set_c*>(definition.primitiveSets[0].Get());
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The planting grid

std::uint32_t forest_c::GetCellsPerSide() const
{
    // A density image read from a chunk is taken as stored: only a square grey one with a seed for
    // every pixel can be planted from.
    if (!density.IsValid() || density.GetFormat() != FORMAT_GREY || density.GetWidth() != density.GetHeight())
        return 0;
    const std::uint32_t side = static_cast<std::uint32_t>(density.GetWidth());
    // The cell index is used directly on cell_seeds, so the array must have exactly one entry per
    // pixel. Returning 0 makes CanPlant fail, and that keeps the planters away from the grid.
    if (cell_seeds.size() != static_cast<std::uint64_t>(side) * side)
        return 0;
    return side;
}

std::uint32_t forest_c::GetTreesPerCell() const
{
    const std::uint32_t n = GetCellsPerSide();
    if (n == 0)
        return 0;
    const float cells = static_cast<float>(static_cast<std::uint64_t>(n) * n);
    // With a density of 0.5, an extent of 100 and a 16 x 16 image this is 0.5 * 10000 / 256 =
    // 19.53, so 19 trees. It is the stride of tree_heights as well as the upper limit for a cell.
    return static_cast<std::uint32_t>(CountOf(tree_density * extent * extent / cells, UINT32_MAX));
}

std::uint32_t forest_c::GetMaxTrees() const
{
    const double range = visibility_range;
    // With a density of 2 and a range of 100 this is 20000 * 1.1781 = 23561.9, so room for 23561
    // trees.
    return static_cast<std::uint32_t>(
        CountOf(static_cast<double>(tree_density) * range * range * kVisibleAreaFactor, max_dynamic_trees));
}

bool forest_c::CanPlant() const
{
    const std::uint64_t n = GetCellsPerSide();
    const std::uint64_t per_cell = GetTreesPerCell();
    // The planters must pass this test before they touch a cell: CellTreeCount divides by the side
    // and subtracts 1 from the trees per cell, and a zero in either place would break it.
    return n > 0 && per_cell >= min_trees_per_cell && per_cell * n * n <= max_possible_trees;
}

bool forest_c::HeightsFit() const
{
    const std::uint64_t n = GetCellsPerSide();
    // Ground heights belong to cell corners, hence one more per side than there are cells; tree
    // heights belong to the possible trees of each cell. A 16 x 16 grid with 19 trees per cell
    // needs 289 and 4864 of them.
    return grid_heights.size() == (n + 1) * (n + 1) && tree_heights.size() == GetTreesPerCell() * n * n;
}

void forest_c::PrepareHeights()
{
    if (!CanPlant())
        return;
    const std::size_t n = GetCellsPerSide();
    grid_heights.assign((n + 1) * (n + 1), 0.0f);
    tree_heights.assign(static_cast<std::size_t>(GetTreesPerCell()) * n * n, 0.0f);
    ground_min = 0.0f;
    ground_max = 0.0f;
    flags |= FOREST_BOUNDS_DIRTY;
    // A fixed mesh has the heights built into its vertices, so it must be planted again. When the
    // call comes from PlantAll inside BuildMesh, the flag is cleared at the end of BuildMesh and
    // the rebuild does not repeat.
    if (flags & FOREST_FIXED)
        flags |= FOREST_MESH_DIRTY;
}

// ---------------------------------------------------------------------------------------------
// The trees of a cell

std::uint32_t forest_c::CellTreeCount(std::uint32_t _cell, float _fade) const
{
    const std::uint32_t n = GetCellsPerSide();
    const std::uint32_t row = _cell / n;
    const std::uint32_t column = _cell % n;
    // Rows are stepped by RowBytes and not by the side, so the lookup also holds for rows with
    // padding.
    const std::uint8_t pixel =
        density.GetPixels()[static_cast<std::size_t>(row) * density.RowBytes() + column];
    const float cell_size = extent / static_cast<float>(n);
    // The pixel and the fade scale the density over one cell's area. With a density of 0.5, an
    // extent of 100 and 16 cells per side a cell covers 39.06, so a pixel of 128 at full fade
    // gives 9.8 and thus 9 trees, and half the fade gives 4. A pixel of 255 gives 19.53, which the
    // limit cuts to 18.
    const float count = static_cast<float>(pixel) / 255.0f * _fade * tree_density * (cell_size * cell_size);
    // A cell never holds all of its possible trees.
    return static_cast<std::uint32_t>(CountOf(count, GetTreesPerCell() - 1));
}

template <class F> void forest_c::ForEachTree(std::uint32_t _cell, float _fade, F&& _place) const
{
    const std::uint32_t n = GetCellsPerSide();
    const std::uint32_t per_cell = GetTreesPerCell();
    const std::uint32_t row = _cell / n;
    const std::uint32_t column = _cell % n;
    const float cell_size = extent / static_cast<float>(n);
    const float x_left = -extent * 0.5f + static_cast<float>(column) * cell_size;
    const float x_right = x_left + cell_size;
    // Rows run from +z towards -z while columns run from -x towards +x; CellInView places its
    // corners the same way, and the two must agree.
    const float z_top = extent * 0.5f - static_cast<float>(row) * cell_size;
    const float z_bottom = z_top - cell_size;
    // Species are picked as plain indexes: Pick only looks at the two addresses.
    const std::uint8_t* last_species =
        reinterpret_cast<const std::uint8_t*>(std::uintptr_t{species_count - 1});
    const float species_width = 1.0f / static_cast<float>(species_count);

    random_c random;
    // The generator is local and seeded afresh for each cell, so a cell's trees do not depend on
    // which cells were visited before.
    random.SetSeed(cell_seeds[_cell]);
    // The fade changes only how many trees are drawn, not their sequence. A thinned cell therefore
    // shows the first trees of the full one, and trees do not jump about as the camera moves.
    const std::uint32_t count = CellTreeCount(_cell, _fade);
    for (std::uint32_t t = 0; t < count; ++t)
    {
        // The order of these draws is part of the result. Adding, removing or swapping one gives
        // different trees for the same seeds, including those of stored forests.
        const std::uintptr_t species = reinterpret_cast<std::uintptr_t>(random.Pick(nullptr, last_species));
        const float z = random.Range(z_bottom, z_top);
        const float x = random.Range(x_left, x_right);
        const float angle = random.Range(0.0f, kFullTurn);
        const float width = random.Range(tree_width_min, tree_width_max);
        const float height = random.Range(tree_height_min, tree_height_max);
        const float blue = random.Range(tree_colour_min.z, tree_colour_max.z);
        const float green = random.Range(tree_colour_min.y, tree_colour_max.y);
        const float red = random.Range(tree_colour_min.x, tree_colour_max.x);
        // The strip is divided evenly in u: with four species, species 2 covers 0.5 to 0.75.
        const float u0 = static_cast<float>(species) / static_cast<float>(species_count);
        // The index stays within the cell's own stretch of the array, because the count is at most
        // one less than per_cell. The heights must already fit the grid when this runs.
        const vector3_c position{x, tree_heights[static_cast<std::size_t>(_cell) * per_cell + t], z};
        _place(position, angle, width, height, vector3_c{red, green, blue}, u0, u0 + species_width);
    }
}

bool forest_c::CellInView(std::uint32_t _cell, const vector3_c& _eye, const vector3_c& _direction,
                          float _range, float& _fade) const
{
    const std::uint32_t n = GetCellsPerSide();
    const std::uint32_t row = _cell / n;
    const std::uint32_t column = _cell % n;
    const float cell_size = extent / static_cast<float>(n);
    bool any_in_front = false;
    bool any_in_range = false;
    float farthest = 0.0f;
    for (std::uint32_t i = row; i <= row + 1; ++i)
        for (std::uint32_t j = column; j <= column + 1; ++j)
        {
            // The corner heights are read without a check, so PrepareHeights must have run if
            // HeightsFit failed.
            const vector3_c corner{-extent * 0.5f + static_cast<float>(j) * cell_size,
                                   grid_heights[static_cast<std::size_t>(i) * (n + 1) + j],
                                   extent * 0.5f - static_cast<float>(i) * cell_size};
            vector3_c d;
            SubtractVector3(d, corner, _eye);
            const vector3_c unit = d.Normalized();
            const bool in_front =
                unit.x * _direction.x + unit.y * _direction.y + unit.z * _direction.z > 0.0f;
            // A corner behind counts as at distance 0, so a cell the eye stands in always passes.
            const float distance = in_front ? Vector3Length(d) : 0.0f;
            any_in_front = any_in_front || in_front;
            any_in_range = any_in_range || distance <= _range;
            farthest = std::max(farthest, distance);
        }
    // The two conditions may be met by different corners. This errs on the side of keeping a cell,
    // and the planters then test each tree's own distance.
    if (!any_in_front || !any_in_range)
        return false;
    const float half = _range * 0.5f;
    float fade = 1.0f;
    if (!(farthest <= half))
    {
        // The fade falls from 1 at half the range to 0 at the full range, measured at the farthest
        // corner. With a range of 100 and a farthest corner at 80 it is 1 - 30 / 50 = 0.4. A cell
        // that is only partly in range can pass with a fade of 0 and then holds no trees.
        fade = 1.0f - (farthest - half) / half;
        if (!(fade > 0.0f))
            fade = 0.0f;
        else if (fade > 1.0f)
            fade = 1.0f;
    }
    _fade = fade;
    return true;
}

void forest_c::AddTree(triangle_set_c& _set, std::uint32_t _first, const vector3_c& _position, float _angle,
                       float _width, float _height, const vector3_c& _colour, float _u0, float _u1)
{
    if (static_cast<std::size_t>(_first) + 8 > _set.vertices.size() ||
        static_cast<std::size_t>(_first / 2) + 4 > _set.indices.size())
        throw std::invalid_argument(
            "void forest_c::AddTree(triangle_set_c& _set, std::uint32_t _first, ...): "
            "no room reserved for the tree");
    const float half = _width * 0.5f;
    // The corners run top left, top right, bottom left, bottom right, and the uvs below follow the
    // same order with v = 0 at the top. The bottom ones have y = 0, so the position is the foot of
    // the tree.
    vector3_c corners[8] = {
        {-half, _height, 0.0f}, {half, _height, 0.0f}, {-half, 0.0f, 0.0f}, {half, 0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
    {
        RotateAboutAxis(corners[i], 1, _angle);
        // The crossing quad: a further quarter turn about y.
        corners[i + 4] = {corners[i].z, corners[i].y, -corners[i].x};
    }
    std::uint32_t colour = 0;
    PackColorRgb(colour, _colour);
    const vector2_c uvs[4] = {{_u0, 0.0f}, {_u1, 0.0f}, {_u0, 1.0f}, {_u1, 1.0f}};
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        vertex_c vertex;
        AddVector3(vertex.position, _position, corners[i]);
        vertex.color = colour;
        vertex.texCoords[0] = uvs[i % 4];
        _set.vertices[_first + i] = vertex;
    }
    const std::uint32_t b = _first;
    // Eight vertices go with four triangles, so the triangle index is half the vertex index: a
    // tree at vertex 16 starts at triangle 8. This holds only if trees fill the set from the start
    // without gaps.
    triangle_c* triangles = &_set.indices[_first / 2];
    triangles[0] = triangle_c(b, b + 1, b + 2);
    triangles[1] = triangle_c(b + 1, b + 3, b + 2);
    triangles[2] = triangle_c(b + 4, b + 5, b + 6);
    triangles[3] = triangle_c(b + 5, b + 7, b + 6);
}

namespace
{
// Grows the set by one tree and writes it there.
void AppendTree(triangle_set_c& _set, const vector3_c& _position, float _angle, float _width, float _height,
                const vector3_c& _colour, float _u0, float _u1)
{
    // The old vertex count is taken before growing, as it is the new tree's first vertex. AddTree
    // needs both arrays resized beforehand and throws otherwise.
    const std::uint32_t first = static_cast<std::uint32_t>(_set.vertices.size());
    _set.vertices.resize(static_cast<std::size_t>(first) + 8);
    _set.indices.resize(static_cast<std::size_t>(first / 2) + 4);
    forest_c::AddTree(_set, first, _position, _angle, _width, _height, _colour, _u0, _u1);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The planters

void forest_c::BuildMesh()
{
    if (!(flags & FOREST_MESH_DIRTY))
        return;
    DeleteMeshes();
    // Without trees to plant the forest has no mesh and is never drawn.
    if (CanPlant())
    {
        if (flags & FOREST_FIXED)
        {
            // The trees are counted first, so that a forest too large for one mesh is never planted.
            std::uint64_t trees = 0;
            const std::uint32_t n = GetCellsPerSide();
            for (std::uint32_t cell = 0; cell < n * n; ++cell)
                trees += CellTreeCount(cell, 1.0f);
            // At eight vertices each, 8000 trees just fit and 8001 do not. A forest that is too
            // large ends up with an empty mesh list, and as the dirty flag is still cleared below,
            // the count is not repeated every frame.
            if (CountOf(static_cast<double>(extent) * extent * tree_density, 1) > 0 &&
                trees * 8 <= vertices_per_mesh)
            {
                triangle_set_c* set = new triangle_set_c;
                geometry_def_c definition(name.c_str());
                definition.format = TreeFormat();
                // The definition takes hold of the set before planting; the raw pointer stays
                // usable for filling it as long as the definition lives.
                definition.primitiveSets.emplace_back(set);
                PlantAll(*set);
                // A density image that is black all over plants nothing, and then no empty mesh is
                // made.
                if (!set->vertices.empty())
                    meshes.PushBack(new mesh_c(name.c_str(), definition, renderer));
            }
        }
        else
        {
            const std::uint32_t max_trees = GetMaxTrees();
            // The trees are spread over meshes of at most 8000, with the rest in the last one:
            // 23561 trees make meshes of 8000, 8000 and 7561.
            for (std::uint32_t first = 0, chunk = 0; first < max_trees; first += trees_per_mesh, ++chunk)
            {
                const std::uint32_t trees = std::min(trees_per_mesh, max_trees - first);
                triangle_set_c* set = new triangle_set_c;
                geometry_def_c definition(
                    string_c::Format("%s (%d)", name.c_str(), static_cast<int>(chunk)).c_str());
                definition.format = TreeFormat();
                definition.dynamic = true;
                definition.primitiveSets.emplace_back(set);
                // The arrays are made full size so that the mesh is built with room for all its
                // trees. They hold no real trees yet; the first slice of a pass empties them
                // before planting.
                set->vertices.resize(static_cast<std::size_t>(trees) * 8);
                set->indices.resize(static_cast<std::size_t>(trees) * 4);
                meshes.PushBack(new mesh_c(definition.name.c_str(), definition, renderer));
            }
        }
    }
    // The new meshes are empty of trees, so a pass that was running for the old ones must start
    // again from the first cell.
    pass_cursor = 0;
    pass_tree_count = 0;
    pass_finished = false;
    flags &= ~FOREST_MESH_DIRTY;
}

void forest_c::PlantAll(triangle_set_c& _set)
{
    _set.vertices.clear();
    _set.indices.clear();
    if (!CanPlant())
        return;
    if (!HeightsFit())
        PrepareHeights();
    const std::uint32_t n = GetCellsPerSide();
    for (std::uint32_t cell = 0; cell < n * n; ++cell)
        ForEachTree(cell, 1.0f,
                    [&_set](const vector3_c& _position, float _angle, float _width, float _height,
                            const vector3_c& _colour, float _u0, float _u1)
                    { AppendTree(_set, _position, _angle, _width, _height, _colour, _u0, _u1); });
}

void forest_c::PlantTrees(const camera_c& _camera)
{
    BuildMesh();
    if (meshes.IsEmpty() || !CanPlant())
        return;
    // This has to come before the cells are visited, because both the view test and the tree
    // positions read the heights.
    if (!HeightsFit())
        PrepareHeights();
    // The camera has not moved against the forest since the last finished pass.
    if (pass_finished && EqualMatrix4x3(box_matrix, planted_matrix))
    {
        pass_cursor = 0;
        pass_tree_count = 0;
        return;
    }

    const matrix4x3_c& camera_matrix = _camera.GetWorldMatrix();
    // The eye and the view direction are brought into the forest's local space, where the cells
    // and trees are laid out.
    vector3_c eye{camera_matrix[3][0], camera_matrix[3][1], camera_matrix[3][2]};
    MulVector3Matrix4x3(eye, eye, GetWorldToLocal());
    const matrix3x3_c& camera_rotation = _camera.GetRotation();
    vector3_c view{camera_rotation[2][0], camera_rotation[2][1], camera_rotation[2][2]};
    MulVector3Matrix3x3(view, view, GetInverseRotation());
    NormalizeVector3(view);

    const std::uint32_t n = GetCellsPerSide();
    const std::uint32_t cells = n * n;
    // Rounding up and the minimum of 1 make sure that each call advances. For 256 cells, 8.53
    // becomes 9 cells per call, so a pass takes 29 calls.
    const std::uint32_t cells_per_call = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(1, CountOf(std::ceil(static_cast<float>(cells) * kPassSlice), cells)));
    const std::uint32_t end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(pass_cursor) + cells_per_call, cells));
    const std::uint32_t max_trees = GetMaxTrees();

    mesh_c* target = nullptr;
    if (pass_tree_count < max_trees)
    {
        // A new pass empties all meshes at once. Without this, the full-size arrays from BuildMesh
        // or the trees of the last pass would count as planted, and no mesh would have room.
        if (pass_cursor == 0)
        {
            for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
                if (triangle_set_c* set = TreeSet(*mesh))
                {
                    set->vertices.clear();
                    set->indices.clear();
                }
            target = meshes.GetHead();
        }
        else
            // Meshes fill in list order: the first one with room goes on from where the last call
            // stopped.
            for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
            {
                const triangle_set_c* set = TreeSet(*mesh);
                if (set && set->vertices.size() / 8 < trees_per_mesh)
                {
                    target = mesh;
                    break;
                }
            }
    }

    const float range = visibility_range;
    auto place = [&](const vector3_c& _position, float _angle, float _width, float _height,
                     const vector3_c& _colour, float _u0, float _u1)
    {
        // A cell passes if one corner is near enough, so its trees still have to be tested one by
        // one.
        if (!(Vector3Distance(_position, eye) <= range))
            return;
        if (pass_tree_count < max_trees && target)
        {
            const triangle_set_c* set = TreeSet(*target);
            // The target moves on once it holds 8000 trees. The last mesh may have been sized for
            // fewer, and there the max_trees test is what stops the planting in time.
            if (!set || set->vertices.size() >= vertices_per_mesh)
                target = node_list_c<mesh_c>::Next(target);
        }
        triangle_set_c* set = target ? TreeSet(*target) : nullptr;
        if (pass_tree_count >= max_trees || !set)
        {
            // A tree beyond the capacity is dropped with a message, and the pass goes on to its
            // end.
            renderer->AddMessage(string_c::Format("[%s] Out of bound!", name.c_str()).c_str());
            return;
        }
        AppendTree(*set, _position, _angle, _width, _height, _colour, _u0, _u1);
        ++pass_tree_count;
    };
    for (std::uint32_t cell = pass_cursor; cell < end; ++cell)
    {
        float fade = 0.0f;
        if (CellInView(cell, eye, view, range, fade))
            ForEachTree(cell, fade, place);
    }

    pass_cursor = end;
    if (pass_cursor >= cells)
    {
        // The matrix is recorded only when the last cell is done, so an unfinished pass is
        // continued on the next call even if the camera stands still.
        planted_matrix = box_matrix;
        pass_finished = true;
        pass_cursor = 0;
        pass_tree_count = 0;
        // Until now the renderer kept showing the previous pass.
        for (mesh_c* mesh = meshes.GetHead(); mesh; mesh = node_list_c<mesh_c>::Next(mesh))
            mesh->GetGeometry()->Refresh();
    }
}

void forest_c::PlantTreesForRay(const ray_c& _ray, float _max_distance)
{
    // The set is emptied before the first exit, so a forest that cannot be planted leaves no trees
    // from an earlier ray behind.
    ray_trees->vertices.clear();
    ray_trees->indices.clear();
    if (!CanPlant())
        return;
    if (!HeightsFit())
        PrepareHeights();
    triangle_set_c& trees = *ray_trees;
    const std::uint32_t n = GetCellsPerSide();
    for (std::uint32_t cell = 0; cell < n * n; ++cell)
    {
        float fade = 0.0f;
        if (!CellInView(cell, _ray.origin, _ray.direction, _max_distance, fade))
            continue;
        // The cell's fade is ignored and the full count planted, so what a ray can hit does not
        // thin out with distance.
        ForEachTree(cell, 1.0f,
                    [&](const vector3_c& _position, float _angle, float _width, float _height,
                        const vector3_c& _colour, float _u0, float _u1)
                    {
                        if (Vector3Distance(_position, _ray.origin) <= _max_distance)
                            AppendTree(trees, _position, _angle, _width, _height, _colour, _u0, _u1);
                    });
    }
}
