// Primitive sets: the vertices of one part of a geometry and the index records that join them into
// points, lines or triangles; and the ray-test primitives of the water object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/vector_helpers.h"
#include "engine/texture_layer_def.h"
#include "engine/vertex.h"

// A growable array of index records that refuses to grow beyond 1073741823 records, the limit of
// the 32-bit builds whose files and renderers these arrays feed.
template <class T> class index_array_c
{
public:
    static constexpr std::size_t kMaxRecords = 1073741823;

    std::size_t size() const { return records.size(); }
    bool empty() const { return records.empty(); }
    static constexpr std::size_t max_size() { return kMaxRecords; }

    T* data() { return records.data(); }
    const T* data() const { return records.data(); }
    T& operator[](std::size_t _index) { return records[_index]; }
    const T& operator[](std::size_t _index) const { return records[_index]; }
    T& front() { return records.front(); }
    const T& front() const { return records.front(); }
    T& back() { return records.back(); }
    const T& back() const { return records.back(); }

    typename std::vector<T>::iterator begin() { return records.begin(); }
    typename std::vector<T>::iterator end() { return records.end(); }
    typename std::vector<T>::const_iterator begin() const { return records.begin(); }
    typename std::vector<T>::const_iterator end() const { return records.end(); }

    void resize(std::size_t _count)
    {
        CheckCount(_count);
        records.resize(_count);
    }
    void resize(std::size_t _count, const T& _value)
    {
        CheckCount(_count);
        records.resize(_count, _value);
    }
    void reserve(std::size_t _count)
    {
        CheckCount(_count);
        records.reserve(_count);
    }
    void push_back(const T& _value)
    {
        CheckCount(records.size() + 1);
        records.push_back(_value);
    }
    void clear() { records.clear(); }

private:
    static void CheckCount(std::size_t _count)
    {
        if (_count > kMaxRecords)
            throw std::length_error("vector<T> too long");
    }

    std::vector<T> records;
};

class primitive_set_c
{
public:
    primitive_set_c() = default;
    primitive_set_c(const primitive_set_c&) = default;
    primitive_set_c& operator=(const primitive_set_c&) = default;
    virtual ~primitive_set_c();

    // A new set of the same class with copies of both arrays.
    virtual primitive_set_c* Clone() const = 0;
    // 1 for points, 2 for lines, 3 for triangles.
    virtual std::uint32_t GetVerticesPerPrimitive() const = 0;
    // The index records as packed u32 words (GetVerticesPerPrimitive of them per record), or null
    // when the set has none and its vertices are drawn in order.
    virtual void* GetIndices() = 0;
    virtual const void* GetIndices() const = 0;
    // Kind 0 counts every primitive, 1 points, 2 lines, 3 triangles; a kind the set does not hold
    // counts 0. Without indices the count follows from the vertices (a strip).
    virtual std::uint32_t GetPrimitiveCount(std::uint32_t _kind) const = 0;
    // False for indices without vertices, for too few vertices to make one strip primitive, and
    // for any index not below the vertex count.
    virtual bool Validate() const = 0;
    // Writes texture-coordinate set _set from a projection; only triangle sets do.
    virtual void ProjectTexCoords(std::uint32_t _set, const texture_layer_def_c& _projection);
    // For each vertex v from 0 up, every index equal to v becomes _table[v], each pass seeing the
    // earlier ones. _table needs one entry per vertex (std::invalid_argument otherwise).
    virtual void RemapIndices(const std::vector<std::uint32_t>& _table) = 0;
    // The nearest hit along the ray, in units of its direction, and the hit triangle's normal
    // turned towards the side the ray comes from. Only triangle sets with indices can be hit.
    virtual bool RayHits(float& _distance, vector3_c& _normal, const ray_c& _ray, bool _two_sided) const;

    std::vector<vertex_c> vertices;
};

// The index handling shared by the three kinds of set.
template <class T, std::uint32_t K> class indexed_primitive_set_c : public primitive_set_c
{
public:
    std::uint32_t GetVerticesPerPrimitive() const override { return K; }
    void* GetIndices() override { return indices.empty() ? nullptr : indices.data(); }
    const void* GetIndices() const override { return indices.empty() ? nullptr : indices.data(); }
    std::uint32_t GetPrimitiveCount(std::uint32_t _kind) const override;
    bool Validate() const override;
    void RemapIndices(const std::vector<std::uint32_t>& _table) override;

    index_array_c<T> indices;
};

extern template class indexed_primitive_set_c<std::uint32_t, 1>;
extern template class indexed_primitive_set_c<line_c, 2>;
extern template class indexed_primitive_set_c<triangle_c, 3>;

class point_set_c : public indexed_primitive_set_c<std::uint32_t, 1>
{
public:
    point_set_c* Clone() const override { return new point_set_c(*this); }
};

class line_set_c : public indexed_primitive_set_c<line_c, 2>
{
public:
    line_set_c* Clone() const override { return new line_set_c(*this); }
};

class triangle_set_c : public indexed_primitive_set_c<triangle_c, 3>
{
public:
    triangle_set_c* Clone() const override { return new triangle_set_c(*this); }
    // Every triangle whose indices are all below the vertex count is projected as a polygon of
    // three vertices; a shared vertex keeps the values of the last triangle. Sets 3 and above
    // and projection 0 do nothing.
    void ProjectTexCoords(std::uint32_t _set, const texture_layer_def_c& _projection) override;
    // Triangles whose indices are not all below the vertex count are never hit.
    bool RayHits(float& _distance, vector3_c& _normal, const ray_c& _ray, bool _two_sided) const override;
};

// The distance along the ray, in units of its direction, to the triangle; FLT_MAX for a miss.
// The one-sided test hits only a triangle whose (p1 - p0) x (p2 - p0) faces against the ray. A
// triangle behind the origin gives a negative distance.
float IntersectTriangle(const ray_c& _ray, const vector3_c& _p0, const vector3_c& _p1, const vector3_c& _p2,
                        bool _two_sided);

// Texture coordinates of a polygon of _count vertices (at least 3) from a projection; the
// cylindrical and spherical projections mend the seam so that neighbours stay within a wrap.
void ProjectPolygon(vector2_c* _uvs, const vector3_c* _positions, std::uint32_t _count,
                    const texture_layer_def_c& _projection);

class rt_primitive_c
{
public:
    virtual ~rt_primitive_c();
    // The base cannot be copied: throws std::logic_error.
    virtual rt_primitive_c* Clone() const;
    // Distance along the ray, in units of its direction; FLT_MAX for no hit.
    virtual float Intersect(const ray_c& _ray) const = 0;
};

// The plane normal . p = D.
class rt_plane_c : public rt_primitive_c
{
public:
    // The plane _normal . p + _distance = 0, kept with a unit normal.
    rt_plane_c(const vector3_c& _normal, float _distance);

    rt_plane_c* Clone() const override { return new rt_plane_c(*this); }
    // Rays parallel to the plane and planes behind the origin give FLT_MAX.
    float Intersect(const ray_c& _ray) const override;

    const vector3_c& GetNormal() const { return normal; }
    float GetDistance() const { return distance; }

private:
    vector3_c normal;
    float distance;
};
