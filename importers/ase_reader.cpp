#include "importers/ase_reader.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/file.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/geom_object.h"
#include "engine/geometry_def.h"
#include "engine/light.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/scene.h"
#include "engine/texture_map.h"
#include "importers/importer_common.h"
#include "platform/win/win_string.h"

namespace
{
constexpr char ase_signature[] = "*3DSMAX_ASCIIEXPORT\t200";
constexpr std::size_t ase_signature_length = sizeof(ase_signature) - 1;
// Longer tokens are outside the format; the rest of such a word is dropped.
constexpr std::size_t max_token_length = 255;
// Sub-materials and generic sub-maps nest blocks of their own kind; a file may not nest them
// deeper than this.
constexpr int max_nesting = 32;
constexpr float degrees_to_radians = 0.017453292519943295f;

bool Same(std::string_view _a, const char* _b)
{
    return _a.size() == std::strlen(_b) && _strnicmp(_a.data(), _b, _a.size()) == 0;
}

// What a byte of the image is to the tokens: part of a word, a separator, or a NUL or
// carriage-return byte, which counts as nothing at all (a word goes on after it).
enum char_class_e : std::uint8_t
{
    char_word,
    char_space,
    char_dropped,
};

constexpr std::array<char_class_e, 256> MakeCharClasses()
{
    std::array<char_class_e, 256> classes{};
    for (const unsigned char c : {' ', '\t', '\n', '\v', '\f'})
        classes[c] = char_space;
    classes[0] = char_dropped;
    classes['\r'] = char_dropped;
    return classes;
}

constexpr std::array<char_class_e, 256> char_classes = MakeCharClasses();

char_class_e CharClass(char _c)
{
    return char_classes[static_cast<unsigned char>(_c)];
}

// std::atoi's value for a word: an optional sign and the leading digits, clamped to a long and then
// cut to an int.
int ParseInt(std::string_view _word)
{
    const char* c = _word.data();
    const char* stop = c + _word.size();
    bool negative = false;
    if (c != stop && (*c == '-' || *c == '+'))
        negative = *c++ == '-';
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<long>::max());
    std::uint64_t value = 0;
    // Past the limit the value stays just above it.
    for (; c != stop && *c >= '0' && *c <= '9'; ++c)
        value = value > limit / 10 ? limit + 1
                                   : std::min(value * 10 + static_cast<unsigned>(*c - '0'), limit + 1);
    long result;
    if (negative)
        result = value > limit ? std::numeric_limits<long>::min() : -static_cast<long>(value);
    else
        result = value > limit ? std::numeric_limits<long>::max() : static_cast<long>(value);
    return static_cast<int>(result);
}

// std::atof's value for a word, as a float. Plain decimals take the correctly rounded parse of
// std::from_chars, which gives the same double; hexadecimal, infinities, NaNs, values out of range
// and text that is no number at all go to std::strtod itself.
float ParseFloat(std::string_view _word)
{
    const char* first = _word.data();
    const char* stop = first + _word.size();
    const char* digits = first != stop && *first == '-' ? first + 1 : first;
    const bool plain = digits != stop && ((*digits >= '0' && *digits <= '9') || *digits == '.') &&
                       !(*digits == '0' && digits + 1 != stop && (digits[1] == 'x' || digits[1] == 'X'));
    if (plain)
    {
        double value;
        const std::from_chars_result result = std::from_chars(first, stop, value);
        if (result.ec == std::errc())
            return static_cast<float>(value);
    }
    char text[max_token_length + 1];
    const std::size_t length = std::min(_word.size(), max_token_length);
    std::memcpy(text, first, length);
    text[length] = 0;
    return static_cast<float>(std::strtod(text, nullptr));
}

bool NearlyZero(float _value)
{
    return std::fabs(_value) < FLT_EPSILON;
}

bool InRange(int _index, std::size_t _count)
{
    return _index >= 0 && static_cast<std::size_t>(_index) < _count;
}

// A map takes part only with a positive amount; its class then says what it is.
bool Plays(const ase_map_c& _map, const char* _class_name)
{
    return _map.amount > 0.0f && Same(_map.className, _class_name);
}

// The 2D transform of a map's offsets, tiling and angle, about the centre of the texture and with
// v counted from the bottom as the exporter counts it; null when the map has none.
std::optional<matrix4x3_c> TextureMatrix(const ase_map_c& _map)
{
    const bool offset = !(NearlyZero(_map.uOffset) && NearlyZero(_map.vOffset));
    const bool tiling = !(NearlyZero(_map.uTiling - 1.0f) && NearlyZero(_map.vTiling - 1.0f));
    const bool angle = !NearlyZero(_map.angle);
    if (!offset && !tiling && !angle)
        return std::nullopt;
    return TextureTransform2d(_map.uOffset, _map.vOffset, _map.angle, _map.uTiling, _map.vTiling);
}

void SetMapOptions(map_c* _target, const ase_map_c& _map, bool _with_matrix)
{
    if (!_target)
        return;
    _target->SetFiltering(_map.filter);
    if (!_with_matrix)
        return;
    if (std::optional<matrix4x3_c> matrix = TextureMatrix(_map))
        _target->SetTextureMatrix(*matrix);
}

// The material block's values, gathered while it is read and given to the engine material at its
// end.
struct material_values_c
{
    vector3_c diffuse = {0, 0, 0};
    vector3_c specular = {0, 0, 0};
    float glossiness = 0.0f;
    float specularLevel = 0.0f;
    float transparency = 0.0f;
    float selfIllumination = 0.0f;
    bool lit = true;
    bool twoSided = false;
    std::string transparencyType;
    ase_map_c diffuseMap;
    ase_map_c bumpMap;
    ase_map_c reflectionMap;
    bool hasDiffuseMap = false;
    bool hasBumpMap = false;
    bool hasReflectionMap = false;
};

void FillMaterial(material_c& _material, const material_values_c& _values)
{
    // What the maps are for.
    const ase_map_c* diffuse_bitmap = nullptr;
    const ase_map_c* second_bitmap = nullptr;
    const ase_map_c* reflection_bitmap = nullptr;
    const ase_map_c* bump_bitmap = nullptr;
    bool vertex_colours = false;
    bool reflect_refract = false;

    if (_values.hasDiffuseMap)
    {
        const ase_map_c& map = _values.diffuseMap;
        if (Plays(map, "Bitmap"))
            diffuse_bitmap = &map;
        if (Plays(map, "Vertex Color"))
            vertex_colours = true;
        if (Plays(map, "RGB Multiply"))
        {
            // The first factor may give the bitmap or the vertex colours, the second whichever of
            // the two is still missing; a second bitmap there becomes the second colour map.
            if (!map.children.empty())
            {
                const ase_map_c& first = map.children[0];
                if (Plays(first, "Bitmap"))
                    diffuse_bitmap = &first;
                else if (Plays(first, "Vertex Color"))
                    vertex_colours = true;
            }
            if (map.children.size() > 1)
            {
                const ase_map_c& second = map.children[1];
                if (Plays(second, "Bitmap"))
                {
                    if (!diffuse_bitmap)
                        diffuse_bitmap = &second;
                    else
                        second_bitmap = &second;
                }
                else if (Plays(second, "Vertex Color"))
                    vertex_colours = true;
            }
        }
    }
    if (_values.hasReflectionMap)
    {
        if (Plays(_values.reflectionMap, "Bitmap"))
            reflection_bitmap = &_values.reflectionMap;
        if (Plays(_values.reflectionMap, "Reflect/Refract"))
            reflect_refract = true;
    }
    if (_values.hasBumpMap && Plays(_values.bumpMap, "Bitmap"))
        bump_bitmap = &_values.bumpMap;

    surface_values_c surface(_material);
    surface.color = _values.diffuse;
    surface.luminosity = _values.selfIllumination;
    surface.diffuse = 1.0f;
    surface.specularColor = _values.specular;
    surface.specularity = _values.specularLevel;
    surface.specularPower = _values.glossiness;
    _material.SetFlags(MATERIAL_TWO_SIDED, _values.twoSided);
    _material.SetFlags(MATERIAL_LIGHTING, _values.lit);
    _material.SetFlags(MATERIAL_VERTEX_COLORS, vertex_colours);
    _material.SetFlags(MATERIAL_NOT_OPAQUE,
                       Same(_values.transparencyType, "Additive") && _values.transparency > 0.0f);
    if (Same(_values.transparencyType, "Filter"))
        _material.transparency = _values.transparency;

    _material.SetColorMap(0, nullptr, false, false);
    _material.SetColorMap(1, nullptr, false, false);
    _material.SetReflectionMap(nullptr, false);
    _material.SetBumpMap(nullptr, false);

    if (diffuse_bitmap)
    {
        _material.SetColorMap(0, diffuse_bitmap->bitmap.c_str(), true, false);
        SetMapOptions(_material.GetColorMap(0), *diffuse_bitmap, true);
    }
    if (second_bitmap)
    {
        _material.SetColorMap(1, second_bitmap->bitmap.c_str(), true, false);
        SetMapOptions(_material.GetColorMap(1), *second_bitmap, true);
        if (map_c* map = _material.GetColorMap(1))
            map->SetBlendMode(1);
    }
    if (reflection_bitmap || reflect_refract)
    {
        surface.reflection = _values.reflectionMap.amount;
        if (reflection_bitmap)
        {
            _material.SetReflectionMap(reflection_bitmap->bitmap.c_str(), false);
            SetMapOptions(_material.GetReflectionMap(), *reflection_bitmap, false);
        }
    }
    if (bump_bitmap)
    {
        surface.bump = -bump_bitmap->amount;
        _material.SetBumpMap(bump_bitmap->bitmap.c_str(), true);
        SetMapOptions(_material.GetBumpMap(), *bump_bitmap, true);
    }
}

bool HasLength(const vector3_c& _v)
{
    return std::fabs(_v.x) >= FLT_EPSILON || std::fabs(_v.y) >= FLT_EPSILON || std::fabs(_v.z) >= FLT_EPSILON;
}

class nesting_guard_c
{
public:
    nesting_guard_c(int& _nesting, const string_c& _file_name) : nesting(_nesting)
    {
        if (nesting >= max_nesting)
            throw file_error_c(_file_name.c_str(), "Blocks nested too deeply!");
        ++nesting;
    }
    ~nesting_guard_c() { --nesting; }
    nesting_guard_c(const nesting_guard_c&) = delete;
    nesting_guard_c& operator=(const nesting_guard_c&) = delete;

private:
    int& nesting;
};
} // namespace

bool IsAseFile(const ifs_file_c& _file)
{
    const std::uint8_t* data = _file.GetData();
    if (!data || _file.GetPosition() > _file.GetSize() ||
        _file.GetSize() - _file.GetPosition() < ase_signature_length)
        return false;
    return std::memcmp(data + _file.GetPosition(), ase_signature, ase_signature_length) == 0;
}

ase_material_c::ase_material_c(renderer_c* _renderer) : material(new material_c("(Unnamed)", _renderer)) {}

ase_material_c::~ase_material_c() = default;

ase_node_tm_c::ase_node_tm_c()
    : position{0, 0, 0}, rotationAngle(0.0f), rotationAxis{0, 0, 0}, scale{0, 0, 0},
      scaleAxisAngle(0.0f), scaleAxis{0, 0, 0}
{
    matrix.SetIdentity();
}

ase_reader_c::ase_reader_c(const ifs_file_c& _file)
    : next(reinterpret_cast<const char*>(_file.GetPosPointer())), end(next ? next + _file.GetRemaining() : nullptr),
      file_name(_file.GetName()), directory(_file.GetName())
{
}

ase_reader_c::~ase_reader_c() = default;

// ---------------------------------------------------------------------------------------------
// Tokens

bool ase_reader_c::NextToken(std::string_view& _token)
{
    if (pending)
    {
        _token = *pending;
        pending.reset();
        return true;
    }
    while (next != end && CharClass(*next) != char_word)
        ++next;
    if (next == end)
        return false;
    const char* start = next;
    while (next != end && CharClass(*next) == char_word)
        ++next;
    const char* stop = next;
    while (next != end && CharClass(*next) == char_dropped)
        ++next;
    if (next == end || CharClass(*next) == char_space)
    {
        _token = std::string_view(start, std::min<std::size_t>(stop - start, max_token_length));
        return true;
    }
    // NUL and carriage-return bytes inside a word do not split it: the word goes on after them.
    joined.assign(start, std::min<std::size_t>(stop - start, max_token_length));
    for (; next != end && CharClass(*next) != char_space; ++next)
        if (CharClass(*next) == char_word && joined.size() < max_token_length)
            joined.push_back(*next);
    _token = joined;
    return true;
}

std::string_view ase_reader_c::Token()
{
    std::string_view token;
    if (!NextToken(token))
        ThrowUnexpectedEnd();
    return token;
}

std::string ase_reader_c::Quoted()
{
    // A token given back is always a keyword that the block walk takes first, so there is none
    // here.
    const char* open = static_cast<const char*>(std::memchr(next, '"', static_cast<std::size_t>(end - next)));
    if (!open)
    {
        next = end;
        ThrowUnexpectedEnd();
    }
    const char* close =
        static_cast<const char*>(std::memchr(open + 1, '"', static_cast<std::size_t>(end - open - 1)));
    if (!close)
    {
        next = end;
        ThrowUnexpectedEnd();
    }
    next = close + 1;
    std::string text;
    for (const char* c = open + 1; c != close && text.size() < max_token_length; ++c)
        if (*c != 0 && *c != '\r')
            text.push_back(*c);
    return text;
}

int ase_reader_c::Int()
{
    return ParseInt(Token());
}

float ase_reader_c::Float()
{
    return ParseFloat(Token());
}

vector3_c ase_reader_c::Vector()
{
    vector3_c v;
    v.x = Float();
    v.y = Float();
    v.z = Float();
    return v;
}

vector3_c ase_reader_c::Position()
{
    vector3_c v;
    v.x = Float();
    v.z = Float();
    v.y = Float();
    return v;
}

std::size_t ase_reader_c::Room(int _count) const
{
    // Every entry of a list takes a line of more than this many bytes, so a count that the rest
    // of the file cannot hold reserves no more than the file could fill.
    constexpr std::size_t min_entry_bytes = 16;
    const std::size_t fits = static_cast<std::size_t>(end - next) / min_entry_bytes;
    return _count > 0 ? std::min(static_cast<std::size_t>(_count), fits) : 0;
}

void ase_reader_c::ThrowUnexpectedEnd() const
{
    throw file_error_c(file_name.c_str(), "Unexpected end of file!");
}

template <class F> void ase_reader_c::WalkBlock(F&& _keyword)
{
    nesting_guard_c guard(nesting, file_name);
    int depth = 0;
    for (;;)
    {
        std::string_view token = Token();
        // The keyword's readers read on; a word put together from pieces must outlive them.
        std::string held;
        if (token.data() == joined.data())
        {
            held = token;
            token = held;
        }
        if (token == "{")
        {
            ++depth;
            continue;
        }
        if (token == "}")
        {
            if (--depth < 1)
                return;
            continue;
        }
        if (depth == 0)
            return;
        if (depth == 1)
            _keyword(token);
    }
}

// ---------------------------------------------------------------------------------------------
// Blocks

void ase_reader_c::Load(scene_c* _scene, renderer_c* _renderer)
{
    // The top level is a block without braces of its own: keywords count only outside every
    // brace, so objects inside groups and other blocks are passed over.
    int depth = 0;
    std::string_view token;
    while (NextToken(token))
    {
        if (token == "{")
            ++depth;
        else if (token == "}")
            depth = depth > 0 ? depth - 1 : 0;
        else if (depth > 0)
            continue;
        else if (token == "*SCENE")
            ReadScene(_scene);
        else if (token == "*MATERIAL_LIST")
            ReadMaterialList(_renderer);
        else if (token == "*GEOMOBJECT")
            ReadGeomObject(_scene, _renderer);
        else if (token == "*CAMERAOBJECT")
            ReadCamera(_scene);
        else if (token == "*LIGHTOBJECT")
            ReadLight(_scene);
    }
}

void ase_reader_c::ReadScene(scene_c* _scene)
{
    ase_map_c environment;
    WalkBlock(
        [&](std::string_view _token)
        {
            if (_token == "*SCENE_AMBIENT_STATIC")
                _scene->SetAmbientColor(Vector());
            else if (_token == "*SCENE_BACKGROUND_STATIC")
                _scene->SetBackgroundColor(Vector());
            else if (_token == "*SCENE_ENVMAP")
                ReadMap(environment);
        });
    if (!environment.className.empty() && Plays(environment, "Bitmap"))
    {
        _scene->SetReflectionMap(environment.bitmap.c_str(), false);
        if (map_c* map = _scene->GetReflectionMap())
            map->SetFiltering(environment.filter);
    }
}

void ase_reader_c::ReadMap(ase_map_c& _map)
{
    WalkBlock(
        [&](std::string_view _token)
        {
            if (_token == "*MAP_CLASS")
                _map.className = Quoted();
            else if (_token == "*MAP_AMOUNT")
                _map.amount = Float();
            else if (_token == "*BITMAP")
                _map.bitmap = StripPath(Quoted().c_str()).c_str();
            else if (_token == "*UVW_U_OFFSET")
                _map.uOffset = Float();
            else if (_token == "*UVW_V_OFFSET")
                _map.vOffset = Float();
            else if (_token == "*UVW_U_TILING")
                _map.uTiling = Float();
            else if (_token == "*UVW_V_TILING")
                _map.vTiling = Float();
            else if (_token == "*UVW_ANGLE")
                _map.angle = Float();
            else if (_token == "*BITMAP_FILTER")
                _map.filter = !Same(Token(), "None");
            else if (_token == "*MAP_GENERIC")
            {
                // The factors of a combining map are maps of their own.
                _map.children.emplace_back();
                ReadMap(_map.children.back());
            }
        });
}

void ase_reader_c::ReadMaterialList(renderer_c* _renderer)
{
    int limit = 0;
    WalkBlock(
        [&](std::string_view _token)
        {
            if (_token == "*MATERIAL_COUNT")
                limit = Int();
            else if (_token == "*MATERIAL")
            {
                const int index = Int();
                // Out-of-order and surplus entries are passed over with their blocks.
                if (index == static_cast<int>(materials.size()) && index < limit)
                {
                    materials.push_back(std::make_unique<ase_material_c>(_renderer));
                    ReadMaterial(*materials.back(), _renderer);
                }
            }
        });
}

void ase_reader_c::ReadMaterial(ase_material_c& _material, renderer_c* _renderer)
{
    material_values_c values;
    values.bumpMap.amount = 0.3f;
    int sub_limit = 0;
    WalkBlock(
        [&](std::string_view _token)
        {
            if (_token == "*MATERIAL_NAME")
                _material.material->SetName(Quoted().c_str());
            else if (_token == "*MATERIAL_DIFFUSE")
                values.diffuse = Vector();
            else if (_token == "*MATERIAL_SPECULAR")
                values.specular = Vector();
            else if (_token == "*MATERIAL_SHINE")
                values.glossiness = Float() * 100.0f;
            else if (_token == "*MATERIAL_SHINESTRENGTH")
                values.specularLevel = Float();
            else if (_token == "*MATERIAL_TRANSPARENCY")
                values.transparency = Float();
            else if (_token == "*MATERIAL_SHADING")
                values.lit = !Same(Token(), "Constant");
            else if (_token == "*MATERIAL_SELFILLUM")
                values.selfIllumination = Float();
            else if (_token == "*MATERIAL_TWOSIDED")
                values.twoSided = true;
            else if (_token == "*MATERIAL_XP_TYPE")
                values.transparencyType = Token();
            else if (_token == "*MAP_DIFFUSE")
            {
                values.diffuseMap = ase_map_c();
                values.hasDiffuseMap = true;
                ReadMap(values.diffuseMap);
            }
            else if (_token == "*MAP_BUMP")
            {
                values.bumpMap = ase_map_c();
                values.bumpMap.amount = 0.3f;
                values.hasBumpMap = true;
                ReadMap(values.bumpMap);
            }
            else if (_token == "*MAP_REFLECT")
            {
                values.reflectionMap = ase_map_c();
                values.hasReflectionMap = true;
                ReadMap(values.reflectionMap);
            }
            else if (_token == "*NUMSUBMTLS")
                sub_limit = Int();
            else if (_token == "*SUBMATERIAL")
            {
                const int index = Int();
                if (index == static_cast<int>(_material.subMaterials.size()) && index < sub_limit)
                {
                    _material.subMaterials.push_back(std::make_unique<ase_material_c>(_renderer));
                    ReadMaterial(*_material.subMaterials.back(), _renderer);
                }
            }
        });
    FillMaterial(*_material.material, values);
}

void ase_reader_c::ReadNodeTm(ase_node_tm_c& _tm)
{
    auto row = [this, &_tm](int _engine_row)
    {
        const vector3_c v = Position();
        _tm.matrix[_engine_row][0] = v.x;
        _tm.matrix[_engine_row][1] = v.y;
        _tm.matrix[_engine_row][2] = v.z;
    };
    WalkBlock(
        [&](std::string_view _token)
        {
            if (_token == "*NODE_NAME")
                _tm.name = Quoted();
            else if (_token == "*TM_ROW0")
                row(0);
            else if (_token == "*TM_ROW1")
                row(2);
            else if (_token == "*TM_ROW2")
                row(1);
            else if (_token == "*TM_ROW3")
                row(3);
            else if (_token == "*TM_POS")
                _tm.position = Position();
            else if (_token == "*TM_ROTAXIS")
                _tm.rotationAxis = Position();
            else if (_token == "*TM_ROTANGLE")
                _tm.rotationAngle = Float();
            else if (_token == "*TM_SCALE")
                _tm.scale = Position();
            else if (_token == "*TM_SCALEAXIS")
                _tm.scaleAxis = Position();
            else if (_token == "*TM_SCALEAXISANG")
                _tm.scaleAxisAngle = Float();
        });
}

void ase_reader_c::ReadMesh(mesh_data_c& _mesh)
{
    WalkBlock(
        [&](std::string_view _token)
        {
            // The counts announce room; the lists themselves decide what is there.
            if (_token == "*MESH_NUMVERTEX")
                _mesh.vertices.reserve(Room(Int()));
            else if (_token == "*MESH_NUMFACES")
                _mesh.faces.reserve(Room(Int()));
            else if (_token == "*MESH_NUMTVERTEX")
                _mesh.texVertices.reserve(Room(Int()));
            else if (_token == "*MESH_NUMCVERTEX")
                _mesh.colorVertices.reserve(Room(Int()));
            else if (_token == "*MESH_NUMTVFACES" || _token == "*MESH_NUMCVFACES")
                Int();
            else if (_token == "*MESH_VERTEX_LIST")
            {
                _mesh.vertices.clear();
                WalkBlock(
                    [&](std::string_view _line)
                    {
                        if (_line != "*MESH_VERTEX")
                            return;
                        const int index = Int();
                        const vector3_c position = Position();
                        if (index == static_cast<int>(_mesh.vertices.size()))
                            _mesh.vertices.push_back(position);
                    });
            }
            else if (_token == "*MESH_FACE_LIST")
            {
                _mesh.faces.clear();
                bool last_taken = false;
                WalkBlock(
                    [&](std::string_view _line)
                    {
                        if (_line == "*MESH_FACE")
                        {
                            // "n:", "A:", a, "B:", b, "C:", c.
                            Token();
                            Token();
                            const int a = Int();
                            Token();
                            const int b = Int();
                            Token();
                            const int c = Int();
                            const std::size_t count = _mesh.vertices.size();
                            last_taken = InRange(a, count) && InRange(b, count) && InRange(c, count);
                            if (last_taken)
                            {
                                ase_face_c face;
                                face.vertices[0] = c;
                                face.vertices[1] = b;
                                face.vertices[2] = a;
                                _mesh.faces.push_back(face);
                            }
                        }
                        else if (_line == "*MESH_SMOOTHING")
                        {
                            // A face of no smoothing group has no value here at all; the next
                            // keyword must not be taken for it.
                            const std::string_view value = Token();
                            int group = 0;
                            if (!value.empty() && value[0] == '*')
                                pending = value;
                            else
                                group = ParseInt(value);
                            if (last_taken)
                                _mesh.faces.back().smoothingGroup = group;
                        }
                        else if (_line == "*MESH_MTLID")
                        {
                            const int id = Int();
                            if (last_taken)
                                _mesh.faces.back().materialId = id;
                        }
                    });
            }
            else if (_token == "*MESH_TVERTLIST")
            {
                _mesh.texVertices.clear();
                WalkBlock(
                    [&](std::string_view _line)
                    {
                        if (_line != "*MESH_TVERT")
                            return;
                        const int index = Int();
                        const float u = Float();
                        const float v = Float();
                        Float();
                        if (index == static_cast<int>(_mesh.texVertices.size()))
                            _mesh.texVertices.push_back({u, 1.0f - v});
                    });
            }
            else if (_token == "*MESH_CVERTLIST")
            {
                _mesh.colorVertices.clear();
                WalkBlock(
                    [&](std::string_view _line)
                    {
                        if (_line != "*MESH_VERTCOL")
                            return;
                        const int index = Int();
                        const vector3_c colour = Vector();
                        if (index == static_cast<int>(_mesh.colorVertices.size()))
                            _mesh.colorVertices.push_back(colour);
                    });
            }
            else if (_token == "*MESH_TFACELIST" || _token == "*MESH_CFACELIST")
            {
                const bool texture = _token == "*MESH_TFACELIST";
                const char* keyword = texture ? "*MESH_TFACE" : "*MESH_CFACE";
                int previous = -1;
                WalkBlock(
                    [&](std::string_view _line)
                    {
                        if (_line != keyword)
                            return;
                        const int index = Int();
                        const int a = Int();
                        const int b = Int();
                        const int c = Int();
                        if (index != previous + 1 || !InRange(index, _mesh.faces.size()))
                            return;
                        previous = index;
                        const std::size_t count =
                            texture ? _mesh.texVertices.size() : _mesh.colorVertices.size();
                        if (!InRange(a, count) || !InRange(b, count) || !InRange(c, count))
                            return;
                        int* corners =
                            texture ? _mesh.faces[index].texVertices : _mesh.faces[index].colorVertices;
                        corners[0] = c;
                        corners[1] = b;
                        corners[2] = a;
                    });
            }
            else if (_token == "*MESH_NORMALS")
            {
                int previous = -1;
                ase_face_c* face = nullptr;
                int filled = 0;
                WalkBlock(
                    [&](std::string_view _line)
                    {
                        if (_line == "*MESH_FACENORMAL")
                        {
                            const int index = Int();
                            const vector3_c normal = Position();
                            if (index == previous + 1 && InRange(index, _mesh.faces.size()))
                            {
                                previous = index;
                                face = &_mesh.faces[index];
                                face->normal = normal;
                                filled = 0;
                            }
                            else
                                face = nullptr;
                        }
                        else if (_line == "*MESH_VERTEXNORMAL")
                        {
                            const int vertex = Int();
                            const vector3_c normal = Position();
                            if (!face || filled >= 3)
                                return;
                            // The file lists the corners in its own order, the reverse of ours.
                            const int corner = 2 - filled++;
                            if (face->vertices[corner] == vertex)
                                face->cornerNormals[corner] = normal;
                        }
                    });
            }
        });

    // Each list was checked against the others as it came, but a list given again later replaces
    // its elements: drop the faces whose corners no longer exist and point texture and colour
    // corners that lost theirs at the first element.
    const auto has_all = [](const int* _corners, std::size_t _count)
    { return InRange(_corners[0], _count) && InRange(_corners[1], _count) && InRange(_corners[2], _count); };
    std::erase_if(_mesh.faces,
                  [&](const ase_face_c& _face) { return !has_all(_face.vertices, _mesh.vertices.size()); });
    for (ase_face_c& face : _mesh.faces)
    {
        if (!has_all(face.texVertices, _mesh.texVertices.size()))
            std::fill(std::begin(face.texVertices), std::end(face.texVertices), 0);
        if (!has_all(face.colorVertices, _mesh.colorVertices.size()))
            std::fill(std::begin(face.colorVertices), std::end(face.colorVertices), 0);
    }
}

void ase_reader_c::ReadGeomObject(scene_c* _scene, renderer_c* _renderer)
{
    std::string name;
    ase_node_tm_c tm;
    mesh_data_c mesh;
    vector3_c wire_colour;
    UnpackColorRgb(&wire_colour.x, 0xB2B2B2);
    int material_ref = -1;

    WalkBlock(
        [&](std::string_view _token)
        {
            if (_token == "*NODE_NAME")
                name = Quoted();
            else if (_token == "*NODE_TM")
                ReadNodeTm(tm);
            else if (_token == "*MESH")
                ReadMesh(mesh);
            else if (_token == "*PROP_CASTSHADOW" || _token == "*PROP_RECVSHADOW")
                Int();
            else if (_token == "*WIREFRAME_COLOR")
                wire_colour = Vector();
            else if (_token == "*MATERIAL_REF")
                material_ref = Int();
        });

    if (mesh.vertices.empty() || mesh.faces.empty())
        return;

    std::unique_ptr<geom_object_c> object(new geom_object_c(name.c_str(), _renderer));
    object->AddFlags(ITEM_DRAWN);

    // The object's material: the list entry it names, else a plain one in its wireframe colour.
    const ase_material_c* entry =
        InRange(material_ref, materials.size()) ? materials[material_ref].get() : nullptr;
    std::unique_ptr<material_c> default_material;
    const material_c* base_material = nullptr;
    if (entry)
        base_material = entry->material.get();
    else
    {
        default_material.reset(new material_c("Default", _renderer));
        default_material->color = wire_colour;
        default_material->SetFlags(MATERIAL_LIGHTING, true);
        surface_values_c(*default_material).diffuse = 1.0f;
        base_material = default_material.get();
    }
    const std::size_t sub_count = entry ? entry->subMaterials.size() : 0;
    auto face_material = [&](const ase_face_c& _face) -> const material_c*
    {
        const auto id = static_cast<std::uint32_t>(_face.materialId);
        return id < sub_count ? entry->subMaterials[id]->material.get() : base_material;
    };

    // Face normals from the corners as stored.
    for (ase_face_c& face : mesh.faces)
    {
        const vector3_c& a = mesh.vertices[face.vertices[0]];
        const vector3_c& b = mesh.vertices[face.vertices[1]];
        const vector3_c& c = mesh.vertices[face.vertices[2]];
        vector3_c ab;
        vector3_c ac;
        vector3_c normal;
        face.normal = CrossVector3(normal, SubtractVector3(ab, b, a), SubtractVector3(ac, c, a)).Normalized();
    }

    // Normals from the file are in the node's frame: they turn with the inverse transpose of its
    // rotation part. A node matrix that cannot be inverted leaves them as they are.
    matrix3x3_c rotation;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rotation[row][column] = tm.matrix[row][column];
    const float determinant =
        rotation[0][0] * (rotation[1][1] * rotation[2][2] - rotation[1][2] * rotation[2][1]) -
        rotation[0][1] * (rotation[1][0] * rotation[2][2] - rotation[1][2] * rotation[2][0]) +
        rotation[0][2] * (rotation[1][0] * rotation[2][1] - rotation[1][1] * rotation[2][0]);
    matrix3x3_c normal_matrix;
    if (std::isfinite(determinant) && std::fabs(determinant) > FLT_MIN)
    {
        InvertMatrix3x3(normal_matrix, rotation);
        TransposeMatrix3x3(normal_matrix);
    }
    else
        normal_matrix.SetIdentity();

    // Smoothing: the sum of the face normals of one group around each vertex, in a short list per
    // vertex (a vertex rarely sits in more than one or two groups).
    struct smooth_sum_c
    {
        int group;
        int next;
        vector3_c sum;
    };
    std::vector<int> first_sum(mesh.vertices.size(), -1);
    std::vector<smooth_sum_c> smooth_sums;
    auto find_sum = [&](int _vertex, int _group) -> smooth_sum_c*
    {
        for (int at = first_sum[_vertex]; at >= 0; at = smooth_sums[at].next)
            if (smooth_sums[at].group == _group)
                return &smooth_sums[at];
        return nullptr;
    };
    for (const ase_face_c& face : mesh.faces)
    {
        if (face.smoothingGroup == 0)
            continue;
        for (int corner = 0; corner < 3; ++corner)
        {
            const int vertex = face.vertices[corner];
            // A face counts once for a vertex that it uses at more than one corner.
            if ((corner > 0 && face.vertices[0] == vertex) || (corner > 1 && face.vertices[1] == vertex))
                continue;
            smooth_sum_c* entry = find_sum(vertex, face.smoothingGroup);
            if (!entry)
            {
                smooth_sums.push_back({face.smoothingGroup, first_sum[vertex], {0, 0, 0}});
                first_sum[vertex] = static_cast<int>(smooth_sums.size() - 1);
                entry = &smooth_sums.back();
            }
            AddVector3(entry->sum, entry->sum, face.normal);
        }
    }
    for (ase_face_c& face : mesh.faces)
    {
        const bool smooth = face.smoothingGroup != 0 && (face_material(face)->GetFlags() & MATERIAL_LIGHTING);
        for (int corner = 0; corner < 3; ++corner)
        {
            vector3_c& normal = face.cornerNormals[corner];
            if (HasLength(normal))
            {
                vector3_c turned;
                TransformVector3x3(turned, normal, normal_matrix);
                normal = turned.Normalized();
            }
            else if (smooth)
            {
                const smooth_sum_c* entry = find_sum(face.vertices[corner], face.smoothingGroup);
                normal = entry ? entry->sum.Normalized() : vector3_c{0, 0, 0}.Normalized();
            }
            else
                normal = face.normal;
        }
    }

    // One part for the base material, then one per sub-material, each with vertices of its own.
    const bool has_tex = !mesh.texVertices.empty();
    const bool has_colour = !mesh.colorVertices.empty();
    std::vector<std::vector<const ase_face_c*>> part_faces(sub_count + 1);
    for (const ase_face_c& face : mesh.faces)
    {
        const auto id = static_cast<std::uint32_t>(face.materialId);
        part_faces[id < sub_count ? id + 1 : 0].push_back(&face);
    }

    // Geometries are cached by name: the export's name keeps objects of the same name in other
    // files apart.
    const std::string definition_name = std::string(_scene->GetName().c_str()) + ":" + name;
    geometry_def_c definition(definition_name.c_str());
    definition.format = vertex_format_c(true, 0, 0, true, has_colour, has_tex ? 1 : 0);
    std::vector<material_c*> part_materials;
    for (std::size_t part = 0; part < part_faces.size(); ++part)
    {
        if (part_faces[part].empty())
            continue;
        const material_c* source = part == 0 ? base_material : entry->subMaterials[part - 1]->material.get();
        auto* set = new triangle_set_c;
        definition.primitiveSets.emplace_back(set);
        set->vertices.reserve(3 * part_faces[part].size());
        set->indices.reserve(part_faces[part].size());
        part_materials.push_back(object->AddMaterial(new material_c(*source)));
        for (const ase_face_c* face : part_faces[part])
        {
            const auto first = static_cast<std::uint32_t>(set->vertices.size());
            for (int corner = 0; corner < 3; ++corner)
            {
                vertex_c vertex;
                vertex.position = mesh.vertices[face->vertices[corner]];
                vertex.normal = face->cornerNormals[corner];
                if (has_tex)
                    vertex.texCoords[0] = mesh.texVertices[face->texVertices[corner]];
                if (has_colour)
                    PackColorRgb(vertex.color, mesh.colorVertices[face->colorVertices[corner]]);
                set->vertices.push_back(vertex);
            }
            set->indices.push_back(triangle_c(first, first + 1, first + 2));
        }
    }

    mesh_c* engine_mesh = object->AddMesh(new mesh_c(name.c_str(), definition, _renderer));
    for (std::size_t part = 0; part < part_materials.size(); ++part)
        object->SetMeshMaterial(engine_mesh, static_cast<std::uint32_t>(part), part_materials[part]);
    _scene->AddItem(object.release());
}

void ase_reader_c::ReadCamera(scene_c* _scene)
{
    std::string name;
    ase_node_tm_c tm;
    float field_of_view = 0.7854f;
    WalkBlock(
        [&](std::string_view _token)
        {
            if (_token == "*NODE_NAME")
                name = Quoted();
            else if (_token == "*CAMERA_TYPE")
                Token();
            else if (_token == "*NODE_TM")
            {
                // The camera's own node, or its target's, which the engine does not keep.
                ase_node_tm_c node;
                ReadNodeTm(node);
                if (node.name.find(".Target") == std::string::npos)
                    tm = node;
            }
            else if (_token == "*CAMERA_SETTINGS")
                WalkBlock(
                    [&](std::string_view _setting)
                    {
                        if (_setting == "*CAMERA_FOV")
                            field_of_view = Float();
                    });
        });

    auto* camera = new camera_c(name.c_str());
    camera->SetPosition(tm.position);
    camera->SetFieldOfView(0.75f * field_of_view);
    _scene->AddCamera(camera);
}

void ase_reader_c::ReadLight(scene_c* _scene)
{
    std::string name;
    std::string type;
    ase_node_tm_c tm;
    vector3_c colour = {1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float hotspot = 0.7505f;
    float falloff = 0.7853982f;
    bool in_use = true;
    bool shadows = false;
    WalkBlock(
        [&](std::string_view _token)
        {
            if (_token == "*NODE_NAME")
                name = Quoted();
            else if (_token == "*LIGHT_TYPE")
                type = Token();
            else if (_token == "*NODE_TM")
            {
                ase_node_tm_c node;
                ReadNodeTm(node);
                if (node.name.find(".Target") == std::string::npos)
                    tm = node;
            }
            else if (_token == "*LIGHT_SHADOWS")
                shadows = !Same(Token(), "Off");
            else if (_token == "*LIGHT_USELIGHT")
                in_use = Int() != 0;
            else if (_token == "*LIGHT_SETTINGS")
                WalkBlock(
                    [&](std::string_view _setting)
                    {
                        if (_setting == "*LIGHT_COLOR")
                            colour = Vector();
                        else if (_setting == "*LIGHT_INTENS")
                            intensity = Float();
                        else if (_setting == "*LIGHT_HOTSPOT")
                            hotspot = Float() * degrees_to_radians;
                        else if (_setting == "*LIGHT_FALLOFF")
                            falloff = Float() * degrees_to_radians;
                    });
        });

    auto* light = new light_c(name.c_str());
    light->SetPosition(tm.position);
    light->SetColor(colour);
    light->SetIntensity(in_use ? intensity : 0.0f);
    light->SetSpotAngles(falloff, falloff - hotspot);
    if (shadows)
        light->SetType(LIGHT_CASTS_SHADOWS);
    if (Same(type, "Omni"))
        light->SetTypeBits(LIGHT_POINT);
    else if (Same(type, "Target"))
        light->SetTypeBits(LIGHT_SPOT);
    else if (Same(type, "Directional"))
        light->SetTypeBits(LIGHT_DIRECTIONAL);
    _scene->AddLight(light);
}

void LoadAseFile(ase_reader_c& _reader, scene_c* _scene, renderer_c* _renderer)
{
    _reader.Load(_scene, _renderer);
}
