#include "engine/geometry_def.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "base/file.h"

namespace
{
const char kEndOfFile[] = "Unexpected end of file!";

// ---- Welding --------------------------------------------------------------------------------

// Position cells of 2^-16 on each axis, 128 x FLT_EPSILON (2^-23). Two floats whose float
// difference is below FLT_EPSILON differ by less than FLT_EPSILON exactly (rounding is monotonic
// and FLT_EPSILON is a float), so when they lie in different cells, each lies within FLT_EPSILON of
// the border between them. Scaling by a power of two is exact in double for every float, and so
// are the distances to the cell's borders, so no rounding can move a value across a border. Cells
// this wide leave most values far from every border: they have no neighbour to visit, and a
// search looks into one cell instead of eight. The borders lie half a cell off the multiples of
// 2^-16, so that values on a coarse grid (whole numbers, halves, ...) lie in the middle of their
// cells. Adding the half is exact too for every float below 2^36; above that, floats within
// FLT_EPSILON of each other are the same float, which always lands in the same cell.
constexpr double kCellScale = 65536.0; // 2^16
// FLT_EPSILON in scaled units.
constexpr double kScaledEpsilon = 1.0 / 128.0;

std::uint64_t Mix(std::uint64_t _value)
{
    _value ^= _value >> 30;
    _value *= 0xbf58476d1ce4e5b9ull;
    _value ^= _value >> 27;
    _value *= 0x94d049bb133111ebull;
    return _value ^ (_value >> 31);
}

std::uint64_t Bits(double _value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &_value, sizeof(bits));
    return bits;
}

// The cell of one coordinate and the neighbour a value within FLT_EPSILON of it may lie in: the
// cell itself when the value is farther than that from both borders. Adding 0.0 turns -0.0 into
// +0.0, so that both zeros share a cell key.
void CellOf(float _value, double& _cell, double& _neighbour)
{
    const double scaled = static_cast<double>(_value) * kCellScale + 0.5;
    _cell = std::floor(scaled) + 0.0;
    if (scaled - _cell < kScaledEpsilon)
        _neighbour = _cell - 1.0;
    else if (_cell + 1.0 - scaled < kScaledEpsilon)
        _neighbour = _cell + 1.0;
    else
        _neighbour = _cell;
}

bool IsFinitePosition(const vector3_c& _p)
{
    return std::isfinite(_p.x) && std::isfinite(_p.y) && std::isfinite(_p.z);
}

void ApplyWeld(primitive_set_c& _set, const std::vector<std::uint32_t>& _first)
{
    const std::size_t n = _set.vertices.size();
    std::size_t unique = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (_first[i] == i)
            ++unique;
    if (unique == n)
        return;

    std::vector<std::uint32_t> new_index(n);
    std::vector<vertex_c> kept;
    kept.reserve(unique);
    for (std::size_t i = 0; i < n; ++i)
    {
        if (_first[i] == i)
        {
            new_index[i] = static_cast<std::uint32_t>(kept.size());
            kept.push_back(_set.vertices[i]);
        }
        else
            new_index[i] = new_index[_first[i]];
    }
    _set.RemapIndices(new_index);
    _set.vertices = std::move(kept);
}

// ---- Stream reading -------------------------------------------------------------------------

[[noreturn]] void Fail(const ifs_file_c& _file, const char* _message)
{
    throw file_error_c(_file.GetName().c_str(), _message);
}

template <class T> void ReadChecked(ifs_file_c& _file, T& _value)
{
    // Every item that fits moves the position; one that does not leaves it.
    const std::uint32_t before = _file.GetPosition();
    _file >> _value;
    if (_file.GetPosition() == before)
        Fail(_file, kEndOfFile);
}

bool ReadFlagChecked(ifs_file_c& _file)
{
    std::uint8_t flag = 0;
    ReadChecked(_file, flag);
    return flag != 0;
}

// The fewest bytes one vertex can take in the stream under a format (padding only adds). A
// format that writes nothing still counts one byte, so that a vertex count can never ask for
// more records than the stream has bytes.
std::uint64_t MinimumVertexBytes(const vertex_format_c& _format)
{
    const std::uint64_t words = (_format.hasPosition ? 3 : 0) + _format.blendWeightCount +
                                (_format.hasNormal ? 3 : 0) + (_format.hasColor ? 1 : 0) +
                                2 * static_cast<std::uint64_t>(_format.texCoordSetCount);
    return std::max<std::uint64_t>(1, 4 * words + _format.matrixIndexCount);
}

std::uint32_t& IndexWord(std::uint32_t& _record, std::uint32_t)
{
    return _record;
}
std::uint32_t& IndexWord(line_c& _record, std::uint32_t _k)
{
    return _k == 0 ? _record.a : _record.b;
}
std::uint32_t& IndexWord(triangle_c& _record, std::uint32_t _k)
{
    return _k == 0 ? _record.a : _k == 1 ? _record.b : _record.c;
}

template <class SET>
std::unique_ptr<primitive_set_c> ReadSet(ifs_file_c& _file, const vertex_format_c& _format,
                                         std::uint32_t _vertex_count, std::uint32_t _record_count)
{
    auto set = std::make_unique<SET>();
    set->vertices.resize(_vertex_count);
    for (vertex_c& vertex : set->vertices)
        if (!vertex.Read(_file, _format))
            Fail(_file, kEndOfFile);
    set->indices.resize(_record_count);
    const std::uint32_t words = set->GetVerticesPerPrimitive();
    for (auto& record : set->indices)
        for (std::uint32_t k = 0; k < words; ++k)
            ReadChecked(_file, IndexWord(record, k));
    return set;
}
} // namespace

void position_cells_c::Add(const vector3_c& _position, std::uint32_t _id)
{
    if (!IsFinitePosition(_position))
        return;
    entry_c entry;
    double unused;
    CellOf(_position.x, entry.key.x, unused);
    CellOf(_position.y, entry.key.y, unused);
    CellOf(_position.z, entry.key.z, unused);
    entry.id = _id;
    entries.push_back(entry);
}

void position_cells_c::Finish()
{
    std::sort(entries.begin(), entries.end(),
              [](const entry_c& _a, const entry_c& _b)
              {
                  if (_a.key.x != _b.key.x)
                      return _a.key.x < _b.key.x;
                  if (_a.key.y != _b.key.y)
                      return _a.key.y < _b.key.y;
                  if (_a.key.z != _b.key.z)
                      return _a.key.z < _b.key.z;
                  return _a.id < _b.id;
              });
    cells.clear();
    cells.reserve(entries.size());
    for (std::size_t e = 0; e < entries.size();)
    {
        std::size_t end = e + 1;
        while (end < entries.size() && entries[end].key == entries[e].key)
            ++end;
        cells.emplace(entries[e].key, range_c{e, end});
        e = end;
    }
}

std::size_t position_cells_c::key_hash_c::operator()(const key_c& _key) const
{
    return static_cast<std::size_t>(Mix(Bits(_key.x) ^ Mix(Bits(_key.y) ^ Mix(Bits(_key.z)))));
}

bool position_cells_c::CellsOf(const vector3_c& _position, double _x[2], double _y[2], double _z[2])
{
    if (!IsFinitePosition(_position))
        return false;
    CellOf(_position.x, _x[0], _x[1]);
    CellOf(_position.y, _y[0], _y[1]);
    CellOf(_position.z, _z[0], _z[1]);
    return true;
}

// ---------------------------------------------------------------------------------------------
// geometry_def_c

geometry_def_c::geometry_def_c(const char* _name)
    : name(_name ? _name : "(Unnamed)"), dynamic(false), procedural(false), morph(false), weightMapCount(0),
      needsWelding(false)
{
}

string_c geometry_def_c::ToString() const
{
    return string_c::Format(
        "Name=\"%s\" Vertex={%d %d %d %d %d %d} Dyn=%d Proc=%d Morf=%d Maps=%d", name.c_str(),
        format.hasPosition ? 1 : 0, static_cast<int>(format.blendWeightCount),
        static_cast<int>(format.matrixIndexCount), format.hasNormal ? 1 : 0, format.hasColor ? 1 : 0,
        static_cast<int>(format.texCoordSetCount), dynamic ? 1 : 0, procedural ? 1 : 0, morph ? 1 : 0,
        static_cast<int>(weightMapCount));
}

bool geometry_def_c::IsValid() const
{
    if (!format.IsValid())
        return false;
    for (const shared_ref_c<primitive_set_c>& set : primitiveSets)
        if (set.Get() && !set->Validate())
            return false;
    return true;
}

void geometry_def_c::Prepare()
{
    if (!needsWelding)
        return;
    for (const shared_ref_c<primitive_set_c>& set : primitiveSets)
        if (set.Get())
            WeldVertices(*set);
    needsWelding = false;
}

std::uint32_t geometry_def_c::GetVertexCount() const
{
    std::uint32_t count = 0;
    for (const shared_ref_c<primitive_set_c>& set : primitiveSets)
        if (set.Get())
            count += static_cast<std::uint32_t>(set->vertices.size());
    return count;
}

std::uint32_t geometry_def_c::GetPrimitiveCount(std::uint32_t _kind) const
{
    std::uint32_t count = 0;
    for (const shared_ref_c<primitive_set_c>& set : primitiveSets)
        if (set.Get())
            count += set->GetPrimitiveCount(_kind);
    return count;
}

void geometry_def_c::Write(ofs_file_c& _file) const
{
    _file << name;
    format.Write(_file);
    _file << static_cast<std::uint8_t>(dynamic ? 1 : 0) << static_cast<std::uint8_t>(procedural ? 1 : 0)
          << static_cast<std::uint8_t>(morph ? 1 : 0) << weightMapCount
          << static_cast<std::uint8_t>(needsWelding ? 1 : 0);

    std::uint32_t set_count = 0;
    for (const shared_ref_c<primitive_set_c>& set : primitiveSets)
        if (set.Get())
            ++set_count;
    _file << set_count;

    for (const shared_ref_c<primitive_set_c>& set : primitiveSets)
    {
        if (!set.Get())
            continue;
        const std::uint32_t words_per_record = set->GetVerticesPerPrimitive();
        const auto* index_bytes = static_cast<const std::uint8_t*>(set->GetIndices());
        // With indices the primitive count is the number of records; a strip has none to write.
        const std::uint32_t record_count = index_bytes ? set->GetPrimitiveCount(0) : 0;
        _file << words_per_record << static_cast<std::uint32_t>(set->vertices.size()) << record_count;
        for (const vertex_c& vertex : set->vertices)
            vertex.Write(_file, format);
        const std::uint64_t words = static_cast<std::uint64_t>(record_count) * words_per_record;
        for (std::uint64_t i = 0; i < words; ++i)
        {
            std::uint32_t value;
            std::memcpy(&value, index_bytes + i * sizeof(value), sizeof(value));
            _file << value;
        }
    }
}

void geometry_def_c::Read(ifs_file_c& _file)
{
    string_c read_name;
    ReadChecked(_file, read_name);
    vertex_format_c read_format;
    if (!read_format.Read(_file))
        Fail(_file, kEndOfFile);
    // Counts beyond the vertex record have nowhere to go.
    if (!read_format.FitsRecord())
        Fail(_file, "Invalid vertex format!");
    const bool read_dynamic = ReadFlagChecked(_file);
    const bool read_procedural = ReadFlagChecked(_file);
    const bool read_morph = ReadFlagChecked(_file);
    std::uint32_t read_weight_maps = 0;
    ReadChecked(_file, read_weight_maps);
    const bool read_welding = ReadFlagChecked(_file);

    std::uint32_t set_count = 0;
    ReadChecked(_file, set_count);
    // Each set takes at least its three count words.
    if (static_cast<std::uint64_t>(set_count) * 12 > _file.GetRemaining())
        Fail(_file, kEndOfFile);

    std::vector<shared_ref_c<primitive_set_c>> sets;
    sets.reserve(set_count);
    for (std::uint32_t s = 0; s < set_count; ++s)
    {
        std::uint32_t words_per_record = 0;
        std::uint32_t vertex_count = 0;
        std::uint32_t record_count = 0;
        ReadChecked(_file, words_per_record);
        ReadChecked(_file, vertex_count);
        ReadChecked(_file, record_count);
        if (words_per_record < 1 || words_per_record > 3)
            Fail(_file, "Unknown primitive type!");
        const std::uint64_t needed =
            static_cast<std::uint64_t>(vertex_count) * MinimumVertexBytes(read_format) +
            static_cast<std::uint64_t>(record_count) * words_per_record * 4;
        if (needed > _file.GetRemaining())
            Fail(_file, kEndOfFile);

        std::unique_ptr<primitive_set_c> set;
        switch (words_per_record)
        {
        case 1:
            set = ReadSet<point_set_c>(_file, read_format, vertex_count, record_count);
            break;
        case 2:
            set = ReadSet<line_set_c>(_file, read_format, vertex_count, record_count);
            break;
        default:
            set = ReadSet<triangle_set_c>(_file, read_format, vertex_count, record_count);
            break;
        }
        // Reserved above, so appending cannot reallocate and lose the set.
        sets.emplace_back(set.release());
    }

    name = read_name;
    format = read_format;
    primitiveSets = std::move(sets);
    dynamic = read_dynamic;
    procedural = read_procedural;
    morph = read_morph;
    weightMapCount = read_weight_maps;
    needsWelding = read_welding;
}

// ---------------------------------------------------------------------------------------------
// Welding

std::vector<std::uint32_t> FindFirstEqualVerticesReference(const std::vector<vertex_c>& _vertices)
{
    const std::size_t n = _vertices.size();
    std::vector<std::uint32_t> first(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        first[i] = static_cast<std::uint32_t>(i);
        for (std::size_t j = 0; j < i; ++j)
            if (_vertices[i] == _vertices[j])
            {
                first[i] = static_cast<std::uint32_t>(j);
                break;
            }
    }
    return first;
}

std::vector<std::uint32_t> FindFirstEqualVertices(const std::vector<vertex_c>& _vertices)
{
    constexpr std::uint32_t kNone = ~0u;
    const std::size_t n = _vertices.size();
    std::vector<std::uint32_t> first(n);

    // One pass in vertex order. Each vertex is filed in its position cell after its own search, so
    // a cell holds only earlier vertices, chained in ascending order: the first match in a cell is
    // its earliest. The table maps a cell to the first and last vertex of its chain; a slot's cell
    // is that of its first vertex, worked out again when a probe meets it, which keeps the table at
    // eight bytes a slot.
    struct slot_c
    {
        std::uint32_t head;
        std::uint32_t tail;
    };
    std::size_t capacity = 16;
    while (capacity < n + n / 2)
        capacity *= 2;
    const std::size_t mask = capacity - 1;
    std::vector<slot_c> slots(capacity, slot_c{kNone, kNone});
    std::vector<std::uint32_t> next(n, kNone);

    struct cell_c
    {
        double x, y, z;
        bool operator==(const cell_c& _cell) const { return x == _cell.x && y == _cell.y && z == _cell.z; }
    };
    const auto hash = [](const cell_c& _cell)
    { return static_cast<std::size_t>(Mix(Bits(_cell.x) ^ Mix(Bits(_cell.y) ^ Mix(Bits(_cell.z))))); };
    const auto cell_of = [&](std::uint32_t _vertex)
    {
        const vector3_c& p = _vertices[_vertex].position;
        cell_c cell;
        double unused;
        CellOf(p.x, cell.x, unused);
        CellOf(p.y, cell.y, unused);
        CellOf(p.z, cell.z, unused);
        return cell;
    };
    // The slot of the cell, or the empty slot where it would go.
    const auto find = [&](const cell_c& _cell) -> slot_c&
    {
        for (std::size_t at = hash(_cell) & mask;; at = (at + 1) & mask)
        {
            slot_c& slot = slots[at];
            if (slot.head == kNone || cell_of(slot.head) == _cell)
                return slot;
        }
    };

    for (std::size_t i = 0; i < n; ++i)
    {
        const vertex_c& vertex = _vertices[i];
        const std::uint32_t id = static_cast<std::uint32_t>(i);
        // A vertex whose position is not finite equals no vertex at all (its differences are not
        // numbers or infinite), so it stays out of the cells and keeps itself.
        if (!IsFinitePosition(vertex.position))
        {
            first[i] = id;
            continue;
        }
        double x[2];
        double y[2];
        double z[2];
        CellOf(vertex.position.x, x[0], x[1]);
        CellOf(vertex.position.y, y[0], y[1]);
        CellOf(vertex.position.z, z[0], z[1]);
        // Every vertex within FLT_EPSILON lies in the vertex's cell or the neighbour it leans to on
        // each axis; far from the origin a neighbour may round back onto its own cell, visited once.
        const int nx = x[1] == x[0] ? 1 : 2;
        const int ny = y[1] == y[0] ? 1 : 2;
        const int nz = z[1] == z[0] ? 1 : 2;
        std::uint32_t best = id;
        for (int a = 0; a < nx; ++a)
            for (int b = 0; b < ny; ++b)
                for (int c = 0; c < nz; ++c)
                {
                    const slot_c& slot = find(cell_c{x[a], y[b], z[c]});
                    // Stop at the best match found in another cell so far.
                    for (std::uint32_t j = slot.head; j != kNone && j < best; j = next[j])
                        if (vertex == _vertices[j])
                        {
                            best = j;
                            break;
                        }
                }
        first[i] = best;

        slot_c& own = find(cell_c{x[0], y[0], z[0]});
        if (own.head == kNone)
            own.head = id;
        else
            next[own.tail] = id;
        own.tail = id;
    }
    return first;
}

void WeldVertices(primitive_set_c& _set)
{
    if (_set.vertices.empty())
        return;
    ApplyWeld(_set, FindFirstEqualVertices(_set.vertices));
}

void WeldVerticesReference(primitive_set_c& _set)
{
    if (_set.vertices.empty())
        return;
    ApplyWeld(_set, FindFirstEqualVerticesReference(_set.vertices));
}

// ---------------------------------------------------------------------------------------------
// geometry_c

geometry_c::geometry_c(const char* _name, const geometry_def_c& _definition)
    : named_node_c<geometry_c>(_name), definition(_definition), useCount(0)
{
}

geometry_c::~geometry_c() {}

std::uint32_t geometry_c::GetMemorySize() const
{
    return 0;
}

void geometry_c::Refresh()
{
    Update(definition);
}
