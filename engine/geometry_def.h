// Geometry definitions: the renderer-independent description of one piece of geometry (vertex
// format, name, primitive sets, flags), its cache key, vertex welding and stream form; and the
// renderer-side geometry built from one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/node_list.h"
#include "base/string.h"
#include "engine/primitive_set.h"
#include "engine/shared_ref.h"
#include "engine/vertex.h"

class ifs_file_c;
class ofs_file_c;

class geometry_def_c
{
public:
    // A null name gives "(Unnamed)".
    explicit geometry_def_c(const char* _name = nullptr);
    // A copy shares the primitive sets of its source: its handles join the source's rings.
    geometry_def_c(const geometry_def_c&) = default;
    geometry_def_c& operator=(const geometry_def_c&) = default;
    ~geometry_def_c() = default;

    // The geometry-cache key. Definitions with the same name, format and flags share a renderer
    // geometry whatever their vertices.
    string_c ToString() const;
    // False for an invalid format or a set that does not validate; an empty list is valid.
    bool IsValid() const;
    // Welds the vertices of every set when a builder asked for it, once.
    void Prepare();
    std::uint32_t GetVertexCount() const;
    // Kind 0 counts every primitive, 1 points, 2 lines, 3 triangles.
    std::uint32_t GetPrimitiveCount(std::uint32_t _kind) const;

    // Name, format, flags, then each set: vertices per primitive, vertex count, index-record
    // count, the vertices under the format and the index words. A set without indices writes an
    // index-record count of 0 and no index words, so that it reads back as the same strip.
    void Write(ofs_file_c& _file) const;
    // The mirror of Write. A truncated or malformed stream throws file_error_c and leaves the
    // definition as it was; no count read from the stream allocates more than its bytes can hold.
    void Read(ifs_file_c& _file);

    vertex_format_c format;
    string_c name;
    std::vector<shared_ref_c<primitive_set_c>> primitiveSets;
    // Printed as "Dyn": the mesh gets a renderer geometry of its own, outside the cache.
    bool dynamic;
    // Printed as "Proc".
    bool procedural;
    // Printed as "Morf".
    bool morph;
    // Printed as "Maps": the number of weight maps (bone influences).
    std::uint32_t weightMapCount;
    // Merge duplicate vertices before the first use; cleared by Prepare.
    bool needsWelding;
};

// Welding of one set: every vertex that equals an earlier one (vertex_c::operator==) is replaced by
// the first such earlier vertex, the unique vertices keep their order and the indices follow.
// Near-equal positions are found through a hash of position cells, so a level's meshes weld in
// about linear time; only vertices that share a spot but differ in their other parts are compared
// one by one, which stays cheap unless thousands of different vertices sit on one point.
void WeldVertices(primitive_set_c& _set);
// The same result by comparing every vertex with all earlier ones; the yardstick of WeldVertices.
void WeldVerticesReference(primitive_set_c& _set);

// For each vertex, the first earlier vertex equal to it, or itself when there is none.
std::vector<std::uint32_t> FindFirstEqualVertices(const std::vector<vertex_c>& _vertices);
std::vector<std::uint32_t> FindFirstEqualVerticesReference(const std::vector<vertex_c>& _vertices);

// Points filed by position cells of 2^-16 (128 x FLT_EPSILON) on each axis, for finding near-equal positions
// in about linear time. Each point carries an id; points whose position is not finite equal no
// other and are left out.
class position_cells_c
{
public:
    // Room for _count points, so that adding them never moves the ones added before.
    void Reserve(std::size_t _count) { entries.reserve(_count); }
    void Add(const vector3_c& _position, std::uint32_t _id);
    // Orders the points by cell and, within a cell, by ascending id; call after the last Add.
    void Finish();
    // Every point within FLT_EPSILON of _position on each axis lies in the cell of _position or,
    // when _position lies that close to a border, in the neighbour behind it. Calls _visit(id) for the points
    // of those cells, each cell's in ascending id, until it gives false for that cell. A position that is not
    // finite visits none.
    template <class F> void Visit(const vector3_c& _position, F _visit) const
    {
        double x[2];
        double y[2];
        double z[2];
        if (!CellsOf(_position, x, y, z))
            return;
        // Far from the origin a neighbour may round back onto its own cell; visit it once.
        const int nx = x[1] == x[0] ? 1 : 2;
        const int ny = y[1] == y[0] ? 1 : 2;
        const int nz = z[1] == z[0] ? 1 : 2;
        for (int a = 0; a < nx; ++a)
            for (int b = 0; b < ny; ++b)
                for (int c = 0; c < nz; ++c)
                {
                    auto cell = cells.find(key_c{x[a], y[b], z[c]});
                    if (cell == cells.end())
                        continue;
                    for (std::size_t e = cell->second.begin; e < cell->second.end; ++e)
                        if (!_visit(entries[e].id))
                            break;
                }
    }

private:
    struct key_c
    {
        double x, y, z;

        bool operator==(const key_c& _key) const { return x == _key.x && y == _key.y && z == _key.z; }
    };
    struct key_hash_c
    {
        std::size_t operator()(const key_c& _key) const;
    };
    struct entry_c
    {
        key_c key;
        std::uint32_t id;
    };
    struct range_c
    {
        std::size_t begin, end;
    };

    // The cell of each coordinate in [0] and in [1] the neighbour within FLT_EPSILON of it (the
    // cell again when there is none); false for a position
    // that is not finite.
    static bool CellsOf(const vector3_c& _position, double _x[2], double _y[2], double _z[2]);

    std::vector<entry_c> entries;
    std::unordered_map<key_c, range_c, key_hash_c> cells;
};

// The renderer-side geometry: the cache lists it under its key, and it keeps a copy of the
// definition that shares the primitive sets.
class geometry_c : public named_node_c<geometry_c>
{
public:
    geometry_c(const char* _name, const geometry_def_c& _definition);
    virtual ~geometry_c();

    // Rebuilds the device buffers from a definition; an implementation refuses one whose format
    // differs from the one it was built with.
    virtual void Update(const geometry_def_c& _definition) = 0;
    virtual std::uint32_t GetMemorySize() const;

    // Rebuilds from the geometry's own definition, after the shared vertices were rewritten.
    void Refresh();

    const geometry_def_c& GetDefinition() const { return definition; }
    std::int32_t GetUseCount() const { return useCount; }
    void SetUseCount(std::int32_t _use_count) { useCount = _use_count; }

protected:
    geometry_def_c definition;
    std::int32_t useCount;
};
