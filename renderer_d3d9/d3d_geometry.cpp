/*
 * Packs the primitive sets of a geometry definition into one shared vertex buffer and one shared
 * index buffer, and draws them back one range at a time. BuildRanges lays out the table first,
 * since the buffer sizes, both fill passes and Draw all depend on it. The table runs parallel to
 * the definition's sets, so a range number is also a set number. Update repeats the layout and the
 * filling inside buffers whose size and index width were fixed at construction.
 */
#include "renderer_d3d9/d3d_geometry.h"

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "engine/d3d_error.h"
#include "renderer_d3d9/d3d_utility.h"

namespace
{
constexpr const char* kUpdateSignature = "void d3d_geometry_c::Update(const geometry_def_c& _geometry_def)";

// Copies a run of whole 32-bit words; each size is a constant to the compiler, so the copy becomes
// a few moves instead of a call.
template <std::size_t... W>
void CopyWordsImpl(std::uint8_t* _out, const std::uint8_t* _in, std::size_t _words, std::index_sequence<W...>)
{
    // The fold tries each word count from 1 up and stops at the first match. A count of 0, or one
    // larger than a whole vertex_c, matches nothing and copies nothing.
    static_cast<void>(((_words == W + 1 ? (std::memcpy(_out, _in, 4 * (W + 1)), true) : false) || ...));
}

// _bytes has to be a multiple of 4, as the division drops a remainder. PackVertices meets this
// because its parts are 4, 8 or 12 bytes or multiples of those.
void CopyWords(std::uint8_t* _out, const std::uint8_t* _in, std::size_t _bytes)
{
    CopyWordsImpl(_out, _in, _bytes / 4, std::make_index_sequence<sizeof(vertex_c) / 4>());
}

bool IsList(const primitive_set_c& _set)
{
    return _set.GetIndices() != nullptr;
}
} // namespace

// Position, normal and one coordinate set make 12 + 12 + 8 = 32 bytes. Matrix indices take one
// 4-byte word however many are used. The caps on weights and coordinate sets must match those in
// PackVertices, or the runs would no longer add up to the stride.
std::uint32_t d3d_geometry_c::GetStride(const vertex_format_c& _format)
{
    std::uint32_t bytes = 0;
    if (_format.hasPosition)
        bytes += 12;
    bytes += 4 * std::min<std::uint32_t>(_format.blendWeightCount, vertex_c::kMaxBlendWeights);
    if (_format.matrixIndexCount != 0)
        bytes += 4;
    if (_format.hasNormal)
        bytes += 12;
    if (_format.hasColor)
        bytes += 4;
    bytes += 8 * std::min<std::uint32_t>(_format.texCoordSetCount, vertex_c::kMaxTexCoordSets);
    return bytes;
}

// _out must have room for _count times the stride. Absent parts leave no gap in the output, while
// the source is always a full vertex_c.
void d3d_geometry_c::PackVertices(std::uint8_t* _out, const vertex_c* _vertices, std::size_t _count,
                                  const vertex_format_c& _format)
{
    const std::uint32_t bytes = GetStride(_format);
    if (bytes == sizeof(vertex_c))
    {
        // Every part: the record is the buffer's layout.
        std::memcpy(_out, _vertices, _count * sizeof(vertex_c));
        return;
    }
    // The parts present, as runs of the record: neighbouring parts that are both present are one
    // run, so most formats copy two or three runs a vertex.
    struct run_c
    {
        std::size_t offset;
        std::size_t size;
    };
    const std::uint32_t weights =
        std::min<std::uint32_t>(_format.blendWeightCount, vertex_c::kMaxBlendWeights);
    const std::uint32_t sets = std::min<std::uint32_t>(_format.texCoordSetCount, vertex_c::kMaxTexCoordSets);
    // The order of this list is the order of the parts in the buffer. A size of 0 marks a part
    // that the format lacks.
    const run_c parts[] = {
        {offsetof(vertex_c, position), _format.hasPosition ? 12u : 0u},
        {offsetof(vertex_c, blendWeights), 4u * weights},
        {offsetof(vertex_c, matrixIndices), _format.matrixIndexCount != 0 ? 4u : 0u},
        {offsetof(vertex_c, normal), _format.hasNormal ? 12u : 0u},
        {offsetof(vertex_c, color), _format.hasColor ? 4u : 0u},
        {offsetof(vertex_c, texCoords), 8u * sets},
    };
    run_c runs[6];
    std::size_t count = 0;
    for (const run_c& part : parts)
    {
        if (part.size == 0)
            continue;
        // Runs join only when the previous one ends exactly where this part starts in the record.
        // A skipped part, or weights cut short of their maximum, leaves a gap, and the next part
        // then opens a new run.
        if (count != 0 && runs[count - 1].offset + runs[count - 1].size == part.offset)
            runs[count - 1].size += part.size;
        else
            runs[count++] = part;
    }
    for (std::size_t i = 0; i < _count; ++i)
    {
        const auto* record = reinterpret_cast<const std::uint8_t*>(&_vertices[i]);
        std::uint8_t* out = _out;
        for (std::size_t r = 0; r < count; ++r)
        {
            CopyWords(out, record + runs[r].offset, runs[r].size);
            out += runs[r].size;
        }
        _out += bytes;
    }
}

d3d_geometry_c::d3d_geometry_c(IDirect3DDevice9* _device, const char* _name,
                               const geometry_def_c& _definition, bool _software)
    : geometry_c(_name, _definition), device(_device), dynamic(_definition.dynamic), primitiveCount(0),
      vertexBuffer(nullptr), stride(GetStride(_definition.format)), vertexCount(0), vertexLimit(0),
      indexBuffer(nullptr), indexSize(2), indexCount(0), indexLimit(0), totalVertices(0), points(false),
      format(_definition.format)
{
    // The layout comes first because everything below is sized from its totals. The counts of this
    // first definition become the limits that Update must stay within.
    BuildRanges(_definition);
    vertexLimit = vertexCount;
    indexLimit = indexCount;
    // 65535 vertices have 65534 as their highest index and fit 16 bits; from 65536 on, indices
    // take 32. The width stays valid for later updates because they cannot exceed vertexLimit.
    indexSize = totalVertices > 65535 ? 4 : 2;
    // Direct3D cannot create a buffer of zero bytes. Without buffers Draw does nothing, and any
    // later update that brings vertices exceeds the limit of 0.
    if (vertexCount == 0)
        return;

    DWORD usage = D3DUSAGE_WRITEONLY;
    if (dynamic)
        usage |= D3DUSAGE_DYNAMIC;
    if (_software)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    if (points)
        usage |= D3DUSAGE_POINTS;
    // Direct3D does not allow dynamic usage in the managed pool. Buffers in the default pool must
    // be released before a device reset, while managed ones survive it.
    const D3DPOOL pool = dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    try
    {
        if (FAILED(device->CreateVertexBuffer(stride * vertexCount, usage, 0, pool, &vertexBuffer, nullptr)))
        {
            vertexBuffer = nullptr;
            throw d3d_error_c("Could not create vertex buffer!");
        }
        if (!FillVertices(_definition))
            throw d3d_error_c("Could not fill vertex buffer up!");
        // Points and strips need no index buffer, so it stays null when no set is an indexed list.
        if (indexCount == 0)
            return;
        if (FAILED(device->CreateIndexBuffer(indexSize * indexCount, usage,
                                             indexSize == 4 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, pool,
                                             &indexBuffer, nullptr)))
        {
            indexBuffer = nullptr;
            throw d3d_error_c("Could not create index buffer!");
        }
        if (!FillIndices(_definition))
            throw d3d_error_c("Could not fill index buffer up!");
    }
    catch (...)
    {
        // A constructor that throws does not get its destructor run, so buffers already created
        // have to be released here.
        ReleaseBuffers();
        throw;
    }
}

d3d_geometry_c::~d3d_geometry_c()
{
    ReleaseBuffers();
}

void d3d_geometry_c::ReleaseBuffers()
{
    ReleaseObject(indexBuffer);
    ReleaseObject(vertexBuffer);
}

// Sets are laid end to end. A triangle list with 4 vertices and 2 triangles takes vertices 0 to 3
// and indices 0 to 5; a line strip of 3 vertices after it gets firstVertex 4, firstPrimitive 2,
// firstIndex 6 and an indexCount of 0.
void d3d_geometry_c::BuildRanges(const geometry_def_c& _definition)
{
    ranges.clear();
    primitiveCount = 0;
    vertexCount = 0;
    indexCount = 0;
    totalVertices = 0;
    points = false;
    for (const auto& handle : _definition.primitiveSets)
    {
        const primitive_set_c* set = handle.Get();
        range_c range = {kEmptyRange, 0, 0, 0, 0, 0, 0, 0};
        if (set)
        {
            const std::uint32_t k = set->GetVerticesPerPrimitive();
            const auto n = static_cast<std::uint32_t>(set->vertices.size());
            // For points each vertex is a primitive, so the vertex count serves directly.
            const std::uint32_t p = k == 1 ? n : set->GetPrimitiveCount(0);
            // A set that fails this test keeps kEmptyRange and takes no room in either buffer.
            if (k >= 1 && k <= 3 && n != 0 && p != 0)
            {
                const bool list = IsList(*set);
                if (k == 1)
                    range.type = D3DPT_POINTLIST;
                else if (k == 2)
                    range.type = list ? D3DPT_LINELIST : D3DPT_LINESTRIP;
                else
                    range.type = list ? D3DPT_TRIANGLELIST : D3DPT_TRIANGLESTRIP;
                range.verticesPerPrimitive = k;
                range.firstVertex = vertexCount;
                range.vertexCount = n;
                range.firstPrimitive = primitiveCount;
                range.primitiveCount = p;
                range.firstIndex = indexCount;
                // Points are drawn without indices even when the set carries some.
                range.indexCount = (k >= 2 && list) ? p * k : 0;
                vertexCount += n;
                primitiveCount += p;
                indexCount += range.indexCount;
                if (k == 1)
                    points = true;
            }
        }
        // Pushed for null and empty sets too, which keeps range numbers equal to set numbers.
        ranges.push_back(range);
    }
    totalVertices = vertexCount;
}

bool d3d_geometry_c::FillVertices(const geometry_def_c& _definition)
{
    void* data = nullptr;
    // Discard hands back fresh memory, so the processor need not wait for draws still reading the
    // old contents. It is valid only for dynamic buffers, and since the old contents are lost, the
    // current sets are all written again.
    if (FAILED(vertexBuffer->Lock(0, stride * vertexCount, &data, dynamic ? D3DLOCK_DISCARD : 0)))
        return false;
    auto* out = static_cast<std::uint8_t*>(data);
    std::size_t r = 0;
    for (const auto& handle : _definition.primitiveSets)
    {
        // The counter advances before the skip, to stay in step with the sets. The empty check
        // must precede any use of the handle, which may be null.
        const range_c& range = ranges[r++];
        if (range.type == kEmptyRange)
            continue;
        PackVertices(out + std::size_t(range.firstVertex) * stride, handle->vertices.data(),
                     range.vertexCount, format);
    }
    return SUCCEEDED(vertexBuffer->Unlock());
}

// A set numbers its vertices from 0, but all sets share one buffer, so firstVertex is added: index
// 2 of a set starting at vertex 4 is stored as 6. The 16-bit cast loses nothing as long as the
// indices stay within their own set.
bool d3d_geometry_c::FillIndices(const geometry_def_c& _definition)
{
    void* data = nullptr;
    if (FAILED(indexBuffer->Lock(0, indexSize * indexCount, &data, dynamic ? D3DLOCK_DISCARD : 0)))
        return false;
    std::size_t r = 0;
    for (const auto& handle : _definition.primitiveSets)
    {
        const range_c& range = ranges[r++];
        if (range.type == kEmptyRange || range.indexCount == 0)
            continue;
        const auto* indices = static_cast<const std::uint32_t*>(handle->GetIndices());
        if (indexSize == 4)
        {
            auto* out = static_cast<std::uint32_t*>(data) + range.firstIndex;
            for (std::uint32_t i = 0; i < range.indexCount; ++i)
                out[i] = indices[i] + range.firstVertex;
        }
        else
        {
            auto* out = static_cast<std::uint16_t*>(data) + range.firstIndex;
            for (std::uint32_t i = 0; i < range.indexCount; ++i)
                out[i] = static_cast<std::uint16_t>(indices[i] + range.firstVertex);
        }
    }
    return SUCCEEDED(indexBuffer->Unlock());
}

void d3d_geometry_c::Update(const geometry_def_c& _definition)
{
    if (!dynamic)
        return;
    // The stride and the packing were fixed for the original format, so another one cannot reuse
    // the buffer.
    if (_definition.format != format)
        throw std::invalid_argument(kUpdateSignature);
    BuildRanges(_definition);
    if (vertexCount > vertexLimit || indexCount > indexLimit)
        throw d3d_error_c(kUpdateSignature);
    // An empty definition leaves the buffers as they are; its ranges alone stop the drawing.
    if (vertexCount != 0 && vertexBuffer && !FillVertices(_definition))
        throw d3d_error_c("Could not fill vertex buffer up!");
    if (indexCount != 0 && indexBuffer && !FillIndices(_definition))
        throw d3d_error_c("Could not fill index buffer up!");
}

// Follows the counts of the latest definition, so a smaller update lowers the figure although the
// buffers keep their size.
std::uint32_t d3d_geometry_c::GetMemorySize() const
{
    return vertexCount * stride + indexCount * indexSize;
}

// Binds nothing itself: the caller must already have set this geometry's buffers as stream source
// and indices, along with a matching vertex declaration or shader.
void d3d_geometry_c::Draw(std::uint32_t _range, std::uint32_t _offset) const
{
    if (!vertexBuffer || _range >= ranges.size())
        return;
    const range_c& range = ranges[_range];
    if (range.type == kEmptyRange || range.primitiveCount == 0 || _offset >= range.primitiveCount)
        return;
    // The offset never carries the draw past the range's own primitives.
    const std::uint32_t count = range.primitiveCount - _offset;
    const auto type = static_cast<D3DPRIMITIVETYPE>(range.type);
    // The base vertex is 0 because the stored indices already include firstVertex. In a list the
    // offset skips whole primitives: triangles from index 6 with offset 2 start at 6 + 3 * 2 = 12.
    // Points and strips advance one vertex per primitive, so there the offset is added to the
    // vertex directly.
    if (range.indexCount != 0)
        device->DrawIndexedPrimitive(type, 0, range.firstVertex, range.vertexCount,
                                     range.firstIndex + range.verticesPerPrimitive * _offset, count);
    else
        device->DrawPrimitive(type, range.firstVertex + _offset, count);
}
