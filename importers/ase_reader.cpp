/*
 * Turns a text scene export held in memory into engine materials, meshes, cameras and lights,
 * which it adds to a scene. One cursor runs through the image from front to back. Each kind of
 * block has a table of keywords and handlers, driven by a shared walker that counts braces, and
 * most engine objects are built from gathered values once their block has ended. Materials collect
 * in a list on the reader, and a geometry object looks its own up there at the end of its block,
 * so the material list must come before the objects that refer to it. Axes and corner order are
 * converted while reading, so the later steps work in the engine's frame. Tokens are mostly views
 * into the image, which must stay in memory while the reader is in use.
 */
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
#include "importers/keyword_table.h"
#include "platform/win/win_string.h"

namespace
{
// The keyword, one tab and the version number must match byte for byte; what follows them is not
// looked at.
constexpr char ase_signature[] = "*3DSMAX_ASCIIEXPORT\t200";
// sizeof also counts the closing NUL of the literal, so 24 bytes of array give a length of 23.
constexpr std::size_t ase_signature_length = sizeof(ase_signature) - 1;
// Longer tokens are outside the format; the rest of such a word is dropped.
constexpr std::size_t max_token_length = 255;
// Sub-materials and generic sub-maps nest blocks of their own kind; a file may not nest them
// deeper than this.
constexpr int max_nesting = 32;
// Used for the cone angles of lights, which the file gives in degrees: 45 becomes 0.7853982. The
// camera's field of view is taken without it.
constexpr float degrees_to_radians = 0.017453292519943295f;

// Compares without regard to case. The sizes are compared first because a token has no NUL at its
// end, and because a bare prefix must not match: "Bit" is not "Bitmap".
bool Same(std::string_view _a, const char* _b)
{
    return _a.size() == std::strlen(_b) && _strnicmp(_a.data(), _b, _a.size()) == 0;
}

// What a byte of the image is to the tokens: part of a word, a separator, or a NUL or
// carriage-return byte, which counts as nothing at all (a word goes on after it).
enum char_class_e : std::uint8_t
{
    // Must stay the zero value: MakeCharClasses starts from a zeroed table, so any byte it does
    // not name is part of a word.
    char_word,
    char_space,
    char_dropped,
};

// Built while compiling, so the tokenizer classifies a byte with one table lookup and does not
// depend on the C locale as isspace would.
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
    // char may be signed; without the cast a byte above 127 would become a negative index.
    return char_classes[static_cast<unsigned char>(_c)];
}

// std::atoi's value for a word: an optional sign and the leading digits, clamped to a long and then
// cut to an int.
int ParseInt(std::string_view _word)
{
    const char* c = _word.data();
    const char* stop = c + _word.size();
    bool negative = false;
    // A sign with no digits after it leaves the value at 0, and so does a word that starts with
    // any other character.
    if (c != stop && (*c == '-' || *c == '+'))
        negative = *c++ == '-';
    // One past the limit stands for every larger number. With a 32-bit long the limit is
    // 2147483647, so "4294967295" ends at 2147483648 and gives 2147483647, while "-2147483648"
    // reaches the same mark and gives the smallest long, which is its exact value.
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
    // Only a minus is stepped over, since std::from_chars accepts no leading plus: "+1.5" is not
    // plain and is parsed by std::strtod.
    const char* digits = first != stop && *first == '-' ? first + 1 : first;
    const bool plain = digits != stop && ((*digits >= '0' && *digits <= '9') || *digits == '.') &&
                       !(*digits == '0' && digits + 1 != stop && (digits[1] == 'x' || digits[1] == 'X'));
    if (plain)
    {
        // Like std::atof, the parse stops at the first character that does not fit, so "2.5abc"
        // gives 2.5. A failed parse, such as a lone "." or a number too large for a double, falls
        // through to the slower path below.
        double value;
        const std::from_chars_result result = std::from_chars(first, stop, value);
        if (result.ec == std::errc())
            return static_cast<float>(value);
    }
    // std::strtod needs a NUL at the end, which a view into the image does not have. The buffer
    // has room for the longest token and that NUL.
    char text[max_token_length + 1];
    const std::size_t length = std::min(_word.size(), max_token_length);
    std::memcpy(text, first, length);
    text[length] = 0;
    return static_cast<float>(std::strtod(text, nullptr));
}

bool NearlyZero(float _value)
{
    // The threshold is absolute, about 1.19e-7. It suits offsets, angles and differences from 1,
    // not values that are tiny by nature.
    return std::fabs(_value) < FLT_EPSILON;
}

bool InRange(int _index, std::size_t _count)
{
    // The sign is tested first because a negative index would turn into a huge unsigned number.
    // With an empty list no index passes.
    return _index >= 0 && static_cast<std::size_t>(_index) < _count;
}

// A map takes part only with a positive amount; its class then says what it is.
bool Plays(const ase_map_c& _map, const char* _class_name)
{
    // A NaN amount fails the comparison too, so such a map is left out.
    return _map.amount > 0.0f && Same(_map.className, _class_name);
}

// The 2D transform of a map's offsets, tiling and angle, about the centre of the texture and with
// v counted from the bottom as the exporter counts it; null when the map has none.
std::optional<matrix4x3_c> TextureMatrix(const ase_map_c& _map)
{
    // Each part is compared with its neutral value, 0 for offsets and angle but 1 for tiling.
    // Offsets 0 and 0, tiling 1 and 1 and angle 0 give no matrix; a tiling of 2 in one direction
    // is enough to need one.
    const bool offset = !(NearlyZero(_map.uOffset) && NearlyZero(_map.vOffset));
    const bool tiling = !(NearlyZero(_map.uTiling - 1.0f) && NearlyZero(_map.vTiling - 1.0f));
    const bool angle = !NearlyZero(_map.angle);
    if (!offset && !tiling && !angle)
        return std::nullopt;
    return TextureTransform2d(_map.uOffset, _map.vOffset, _map.angle, _map.uTiling, _map.vTiling);
}

// Accepts null, so callers can pass on whatever the material returns for a slot. With _with_matrix
// false only the filter setting is carried over and the offsets, tiling and angle of the map are
// ignored.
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
    // The file's shine times 100, so 0.25 in the file is held as 25.
    float glossiness = 0.0f;
    float specularLevel = 0.0f;
    float transparency = 0.0f;
    float selfIllumination = 0.0f;
    // Turned off by the shading type "Constant". The flag ends up on the material, where it also
    // decides whether faces of a smoothing group get smoothed normals.
    bool lit = true;
    bool twoSided = false;
    // While empty it matches neither "Additive" nor "Filter", so a transparency value alone has no
    // effect.
    std::string transparencyType;
    ase_map_c diffuseMap;
    ase_map_c bumpMap;
    ase_map_c reflectionMap;
    // Set as soon as the map's block is met, even an empty one. FillMaterial looks at a map only
    // when its flag is set.
    bool hasDiffuseMap = false;
    bool hasBumpMap = false;
    bool hasReflectionMap = false;
};

// Works in two steps: it first sorts the maps into the parts they play, then writes surface
// values, flags and map slots. The pointers it keeps in between lead into _values, so _values must
// not change during the call.
void FillMaterial(material_c& _material, const material_values_c& _values)
{
    // What the maps are for.
    const ase_map_c* diffuse_bitmap = nullptr;
    // Stays null unless both factors of an "RGB Multiply" map are bitmaps.
    const ase_map_c* second_bitmap = nullptr;
    const ase_map_c* reflection_bitmap = nullptr;
    const ase_map_c* bump_bitmap = nullptr;
    bool vertex_colours = false;
    // A reflection without a bitmap of its own: it sets the strength of the reflection but puts no
    // map in the slot.
    bool reflect_refract = false;

    if (_values.hasDiffuseMap)
    {
        const ase_map_c& map = _values.diffuseMap;
        if (Plays(map, "Bitmap"))
            diffuse_bitmap = &map;
        if (Plays(map, "Vertex Color"))
            vertex_colours = true;
        // Both the combining map and its factor need a positive amount to count. With the factors
        // "Vertex Color" and "Bitmap", the first turns on vertex colours and the second becomes
        // the main bitmap. Factors beyond the second, and the children of a factor, are not looked
        // at.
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
    // The two transparency types are exclusive: "Additive" uses the amount only as a yes or no for
    // this flag, while "Filter" copies the amount itself and leaves the flag off.
    _material.SetFlags(MATERIAL_NOT_OPAQUE,
                       Same(_values.transparencyType, "Additive") && _values.transparency > 0.0f);
    if (Same(_values.transparencyType, "Filter"))
        _material.transparency = _values.transparency;

    // All slots are emptied before any is filled, so the maps the material ends up with depend on
    // this block alone.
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
    // The strength is taken from the reflection map itself in both cases, since reflect_refract
    // has no bitmap pointer to take it from.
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
        // The sign is turned round here: an amount of 0.3 reaches the surface as -0.3.
        surface.bump = -bump_bitmap->amount;
        _material.SetBumpMap(bump_bitmap->bitmap.c_str(), true);
        SetMapOptions(_material.GetBumpMap(), *bump_bitmap, true);
    }
}

// Tells a corner normal that came from the file from one still at zero. One component of at least
// FLT_EPSILON is enough, and no square is taken, so very small components cannot underflow.
bool HasLength(const vector3_c& _v)
{
    return std::fabs(_v.x) >= FLT_EPSILON || std::fabs(_v.y) >= FLT_EPSILON || std::fabs(_v.z) >= FLT_EPSILON;
}

// Counts one open block for as long as the object lives. The destructor also runs when a reader
// throws, so the count is right on every way out.
class nesting_guard_c
{
public:
    nesting_guard_c(int& _nesting, const string_c& _file_name) : nesting(_nesting)
    {
        // The test comes before the increment because a constructor that throws has no destructor
        // run for it; counting first would leave the count one too high. With 32 blocks open, the
        // next one throws.
        if (nesting >= max_nesting)
            throw file_error_c(_file_name.c_str(), "Blocks nested too deeply!");
        ++nesting;
    }
    ~nesting_guard_c() { --nesting; }
    // A copy would lower the counter a second time when it is destroyed.
    nesting_guard_c(const nesting_guard_c&) = delete;
    nesting_guard_c& operator=(const nesting_guard_c&) = delete;

private:
    // The reader's own counter, shared by blocks of all kinds and not just by materials or maps.
    int& nesting;
};
// The normal of every face, from its corners as stored.
void SetFaceNormals(std::vector<ase_face_c>& _faces, const std::vector<vector3_c>& _vertices)
{
    for (ase_face_c& face : _faces)
    {
        // There is no range check here: ReadMesh has already dropped faces whose corners are
        // outside the vertex list.
        const vector3_c& a = _vertices[face.vertices[0]];
        const vector3_c& b = _vertices[face.vertices[1]];
        const vector3_c& c = _vertices[face.vertices[2]];
        vector3_c ab;
        vector3_c ac;
        vector3_c normal;
        // Takes the cross product of b - a and c - a, so the direction follows the stored corner
        // order: a = (0,0,0), b = (1,0,0), c = (0,0,1) gives (0,-1,0). Any normal the face held
        // before is replaced. The unit length gives each face the same weight in the smoothing
        // sums, whatever its area.
        face.normal = CrossVector3(normal, SubtractVector3(ab, b, a), SubtractVector3(ac, c, a)).Normalized();
    }
}

// Normals from the file are in the node's frame: they turn with the inverse transpose of its
// rotation part. A node matrix that cannot be inverted leaves them as they are.
matrix3x3_c NormalMatrix(const matrix4x3_c& _node)
{
    // The fourth row is left out because moving a node does not turn its normals.
    matrix3x3_c rotation;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rotation[row][column] = _node[row][column];
    // Expanded along the first row. It serves only to tell whether the matrix can be inverted.
    const float determinant =
        rotation[0][0] * (rotation[1][1] * rotation[2][2] - rotation[1][2] * rotation[2][1]) -
        rotation[0][1] * (rotation[1][0] * rotation[2][2] - rotation[1][2] * rotation[2][0]) +
        rotation[0][2] * (rotation[1][0] * rotation[2][1] - rotation[1][1] * rotation[2][0]);
    matrix3x3_c normal_matrix;
    // The test on isfinite catches matrices with NaN or infinite elements, whose inverse would
    // spoil all the normals of the object.
    if (std::isfinite(determinant) && std::fabs(determinant) > FLT_MIN)
    {
        // With uneven scaling a normal turned by the matrix itself would no longer stand upright
        // on its surface. For a scale of 2 along x, the inverse transpose turns (1,1,0) into
        // (0.5,1,0), which is still at right angles to the stretched face. The length is put right
        // afterwards, when the corner normal is normalized.
        InvertMatrix3x3(normal_matrix, rotation);
        TransposeMatrix3x3(normal_matrix);
    }
    else
        normal_matrix.SetIdentity();
    return normal_matrix;
}

// The normal at every corner: the file's own, turned by _normal_matrix; else, on a face of a
// smoothing group whose material is lit (_lit), the sum of the face normals of that group around
// the vertex; else the face's normal.
template <class lit_t>
void SetCornerNormals(std::vector<ase_face_c>& _faces, std::size_t _vertex_count,
                      const matrix3x3_c& _normal_matrix, lit_t _lit)
{
    // The sums are kept in a short list per vertex (a vertex rarely sits in more than one or two
    // groups).
    struct smooth_sum_c
    {
        // Compared as a whole number, so two faces are smoothed together only when their values
        // are equal.
        int group;
        // Index of the next sum for the same vertex, or -1 at the end of the list. Indices stay
        // valid when the vector grows, where pointers would not.
        int next;
        vector3_c sum;
    };
    // Index of the newest sum of each vertex, -1 for none.
    std::vector<int> first_sum(_vertex_count, -1);
    std::vector<smooth_sum_c> smooth_sums;
    // The pointer it returns leads into smooth_sums and is good only until the next push_back.
    auto find_sum = [&](int _vertex, int _group) -> smooth_sum_c*
    {
        for (int at = first_sum[_vertex]; at >= 0; at = smooth_sums[at].next)
            if (smooth_sums[at].group == _group)
                return &smooth_sums[at];
        return nullptr;
    };
    // The first pass only adds up. It has to be complete before any corner is set, because faces
    // that come later still add to the sums of earlier corners.
    for (const ase_face_c& face : _faces)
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
                // New sums go in front of the vertex's list. If vertex 7 meets group 1 and then
                // group 2 as the first two sums, entry 0 has next -1, entry 1 has next 0, and
                // first_sum[7] is 1.
                smooth_sums.push_back({face.smoothingGroup, first_sum[vertex], {0, 0, 0}});
                first_sum[vertex] = static_cast<int>(smooth_sums.size() - 1);
                entry = &smooth_sums.back();
            }
            // Adds the face whether or not its material is lit; _lit only decides which faces use
            // the sum.
            AddVector3(entry->sum, entry->sum, face.normal);
        }
    }
    for (ase_face_c& face : _faces)
    {
        // The material is asked for once per face, and only when the face belongs to a group.
        const bool smooth = face.smoothingGroup != 0 && _lit(face);
        for (int corner = 0; corner < 3; ++corner)
        {
            vector3_c& normal = face.cornerNormals[corner];
            if (HasLength(normal))
            {
                // The result goes to a separate vector, so the input is not overwritten while it
                // is still being read.
                vector3_c turned;
                TransformVector3x3(turned, normal, _normal_matrix);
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
}

// How a keyword of a block is read into the values the block gathers.
template <class values_t>
using block_keyword_t = keyword_c<void (*)(ase_reader_c& _reader, values_t& _values)>;

} // namespace

// Looks at the bytes from the file's current position and leaves that position alone, so a reader
// made afterwards starts at the same place.
bool IsAseFile(const ifs_file_c& _file)
{
    const std::uint8_t* data = _file.GetData();
    // The position is compared with the size before the subtraction, since the unsigned difference
    // would otherwise wrap to a huge number.
    if (!data || _file.GetPosition() > _file.GetSize() ||
        _file.GetSize() - _file.GetPosition() < ase_signature_length)
        return false;
    return std::memcmp(data + _file.GetPosition(), ase_signature, ase_signature_length) == 0;
}

// The placeholder name stays unless the block has a *MATERIAL_NAME.
ase_material_c::ase_material_c(renderer_c* _renderer) : material(new material_c("(Unnamed)", _renderer)) {}

ase_material_c::~ase_material_c() = default;

ase_node_tm_c::ase_node_tm_c()
    : position{0, 0, 0}, rotationAngle(0.0f), rotationAxis{0, 0, 0}, scale{0, 0, 0},
      scaleAxisAngle(0.0f), scaleAxis{0, 0, 0}
{
    // A node without matrix rows keeps the identity, and NormalMatrix then leaves its normals
    // unturned.
    matrix.SetIdentity();
}

// end is worked out from next, so next must stay declared before end in the class. Without data
// both are null, which the tokenizer takes for the end of the file.
ase_reader_c::ase_reader_c(const ifs_file_c& _file)
    : next(reinterpret_cast<const char*>(_file.GetPosPointer())),
      end(next ? next + _file.GetRemaining() : nullptr), file_name(_file.GetName()),
      directory(_file.GetName())
{
}

ase_reader_c::~ase_reader_c() = default;

// ---------------------------------------------------------------------------------------------
// Tokens

bool ase_reader_c::NextToken(std::string_view& _token)
{
    // A token that was given back is handed out again before anything more is read from the image.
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
    // Marks where the first piece of the word ends, before the cursor steps over any dropped bytes
    // that follow it.
    const char* stop = next;
    while (next != end && CharClass(*next) == char_dropped)
        ++next;
    // The usual case, which needs no copy: in "12", carriage return, newline, the dropped byte is
    // followed by a separator, so the word is complete and the token is a view straight into the
    // image.
    if (next == end || CharClass(*next) == char_space)
    {
        _token = std::string_view(start, std::min<std::size_t>(stop - start, max_token_length));
        return true;
    }
    // NUL and carriage-return bytes inside a word do not split it: the word goes on after them.
    joined.assign(start, std::min<std::size_t>(stop - start, max_token_length));
    // Goes on to the next separator even when the word is already full, so the rest of a long word
    // does not come back as a second token. "AB", carriage return, "CD" gives "ABCD".
    for (; next != end && CharClass(*next) != char_space; ++next)
        if (CharClass(*next) == char_word && joined.size() < max_token_length)
            joined.push_back(*next);
    // This view shares one buffer with every other joined word, so it is good only until the next
    // one is put together. WalkBlock copies it for that reason.
    _token = joined;
    return true;
}

// For places where a token has to follow, as inside a block. Load uses NextToken instead, because
// at the top level the end of the file is the normal end.
std::string_view ase_reader_c::Token()
{
    std::string_view token;
    if (!NextToken(token))
        ThrowUnexpectedEnd();
    return token;
}

// Returns the text between the next two quotes. It works on raw bytes rather than tokens, so
// spaces and line ends inside the quotes are kept, and whatever stands before the opening quote is
// passed over.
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
    // With the opening quote as the last byte the length is 0; std::memchr then finds nothing and
    // the text counts as cut off.
    const char* close =
        static_cast<const char*>(std::memchr(open + 1, '"', static_cast<std::size_t>(end - open - 1)));
    if (!close)
    {
        next = end;
        ThrowUnexpectedEnd();
    }
    // The cursor moves past the closing quote first, so the whole text is used up even when only
    // its first 255 characters are kept.
    next = close + 1;
    std::string text;
    for (const char* c = open + 1; c != close && text.size() < max_token_length; ++c)
        if (*c != 0 && *c != '\r')
            text.push_back(*c);
    return text;
}

// A word that is no number gives 0 and is used up all the same.
int ase_reader_c::Int()
{
    return ParseInt(Token());
}

float ase_reader_c::Float()
{
    return ParseFloat(Token());
}

// Keeps the order of the file and is used for colours. Each component has its own statement
// because the order in which function arguments are evaluated is not fixed.
vector3_c ase_reader_c::Vector()
{
    vector3_c v;
    v.x = Float();
    v.y = Float();
    v.z = Float();
    return v;
}

// Swaps the second and third components on the way in: "1 2 3" becomes x 1, y 3, z 2. Used for
// positions, axes, normals and matrix rows, so they all end up in the same frame.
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
    // With 1600 bytes left, an announced 1000000 reserves 100 entries. Zero and negative counts
    // reserve nothing.
    return _count > 0 ? std::min(static_cast<std::size_t>(_count), fits) : 0;
}

void ase_reader_c::ThrowUnexpectedEnd() const
{
    throw file_error_c(file_name.c_str(), "Unexpected end of file!");
}

// Reads one block to its closing brace and hands each token at depth one to _keyword. A handler
// must use up just its own values, or its own block with both braces; otherwise the depth counted
// here goes wrong. Values and inner blocks of keywords that are not handled need no special care:
// the values match no keyword, and the blocks lie at depth two or more.
template <class F> void ase_reader_c::WalkBlock(F&& _keyword)
{
    // Each block reader comes through here, so this one guard limits the depth of all recursion.
    nesting_guard_c guard(nesting, file_name);
    int depth = 0;
    for (;;)
    {
        std::string_view token = Token();
        // The keyword's readers read on; a word put together from pieces must outlive them.
        std::string held;
        // Comparing addresses shows whether the token lies in the shared buffer, so only joined
        // words pay for a copy.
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
            // Leaves at the brace that closes the block, and also at a closing brace that comes
            // before any opening one.
            if (--depth < 1)
                return;
            continue;
        }
        // No opening brace followed the keyword, so there is no block to walk. The token just read
        // has been used up.
        if (depth == 0)
            return;
        if (depth == 1)
            _keyword(token);
    }
}

// For lists in which just one keyword matters. The comparison is exact, including case, and _line
// has to read the values that follow the keyword.
template <class F> void ase_reader_c::WalkLines(std::string_view _keyword, F&& _line)
{
    WalkBlock(
        [&](std::string_view _token)
        {
            if (_token == _keyword)
                _line();
        });
}

// Looks each token up in a table and runs its handler. Tokens that are not in the table are passed
// over, so a block may hold keywords this reader does not know.
template <class table_t, class values_t>
void ase_reader_c::WalkKeywords(const table_t& _keywords, values_t& _values)
{
    WalkBlock(
        [&](std::string_view _token)
        {
            if (const auto* keyword = FindKeyword(_keywords, _token))
                keyword->handler(*this, _values);
        });
}

// ---------------------------------------------------------------------------------------------
// Blocks

void ase_reader_c::Load(scene_c* _scene, renderer_c* _renderer)
{
    // Bundles what the handlers need, because they receive a single values argument beside the
    // reader.
    struct target_c
    {
        scene_c* scene;
        renderer_c* renderer;
    } target = {_scene, _renderer};
    // The lambdas capture nothing, so they convert to plain function pointers and the table can be
    // a compile-time constant. The other block readers are built the same way.
    static constexpr block_keyword_t<target_c> keywords[] = {
        {"*SCENE", [](ase_reader_c& _reader, target_c& _target) { _reader.ReadScene(_target.scene); }},
        {"*MATERIAL_LIST",
         [](ase_reader_c& _reader, target_c& _target) { _reader.ReadMaterialList(_target.renderer); }},
        {"*GEOMOBJECT", [](ase_reader_c& _reader, target_c& _target)
         { _reader.ReadGeomObject(_target.scene, _target.renderer); }},
        {"*CAMERAOBJECT",
         [](ase_reader_c& _reader, target_c& _target) { _reader.ReadCamera(_target.scene); }},
        {"*LIGHTOBJECT", [](ase_reader_c& _reader, target_c& _target) { _reader.ReadLight(_target.scene); }},
    };

    // The top level is a block without braces of its own: keywords count only outside every
    // brace, so objects inside groups and other blocks are passed over.
    int depth = 0;
    std::string_view token;
    // Handlers for blocks use up their own braces, so depth counts just the blocks that nobody
    // reads. A stray closing brace leaves it at 0 and does not hide the objects that follow.
    while (NextToken(token))
    {
        if (token == "{")
            ++depth;
        else if (token == "}")
            depth = depth > 0 ? depth - 1 : 0;
        else if (depth == 0)
            if (const auto* keyword = FindKeyword(keywords, token))
                keyword->handler(*this, target);
    }
}

// Ambient and background colours go to the scene as soon as they are read. The environment map
// waits for the end of the block, when its class, amount and bitmap are all known.
void ase_reader_c::ReadScene(scene_c* _scene)
{
    struct scene_values_c
    {
        scene_c* scene;
        ase_map_c environment;
    } values = {_scene, {}};
    static constexpr block_keyword_t<scene_values_c> keywords[] = {
        {"*SCENE_AMBIENT_STATIC", [](ase_reader_c& _reader, scene_values_c& _values)
         { _values.scene->SetAmbientColor(_reader.Vector()); }},
        {"*SCENE_BACKGROUND_STATIC", [](ase_reader_c& _reader, scene_values_c& _values)
         { _values.scene->SetBackgroundColor(_reader.Vector()); }},
        {"*SCENE_ENVMAP",
         [](ase_reader_c& _reader, scene_values_c& _values) { _reader.ReadMap(_values.environment); }},
    };
    WalkKeywords(keywords, values);

    const ase_map_c& environment = values.environment;
    if (!environment.className.empty() && Plays(environment, "Bitmap"))
    {
        _scene->SetReflectionMap(environment.bitmap.c_str(), false);
        // The scene may return no map even after the call above, so the filter setting is applied
        // only if there is one.
        if (map_c* map = _scene->GetReflectionMap())
            map->SetFiltering(environment.filter);
    }
}

// Writes only the values the block contains; the rest keep what the caller put there, which is how
// a default amount gets through. Filtering is on for any value other than "None".
void ase_reader_c::ReadMap(ase_map_c& _map)
{
    static constexpr block_keyword_t<ase_map_c> keywords[] = {
        {"*MAP_CLASS", [](ase_reader_c& _reader, ase_map_c& _map) { _map.className = _reader.Quoted(); }},
        {"*MAP_AMOUNT", [](ase_reader_c& _reader, ase_map_c& _map) { _map.amount = _reader.Float(); }},
        {"*BITMAP", [](ase_reader_c& _reader, ase_map_c& _map)
         { _map.bitmap = StripPath(_reader.Quoted().c_str()).c_str(); }},
        {"*UVW_U_OFFSET", [](ase_reader_c& _reader, ase_map_c& _map) { _map.uOffset = _reader.Float(); }},
        {"*UVW_V_OFFSET", [](ase_reader_c& _reader, ase_map_c& _map) { _map.vOffset = _reader.Float(); }},
        {"*UVW_U_TILING", [](ase_reader_c& _reader, ase_map_c& _map) { _map.uTiling = _reader.Float(); }},
        {"*UVW_V_TILING", [](ase_reader_c& _reader, ase_map_c& _map) { _map.vTiling = _reader.Float(); }},
        {"*UVW_ANGLE", [](ase_reader_c& _reader, ase_map_c& _map) { _map.angle = _reader.Float(); }},
        {"*BITMAP_FILTER",
         [](ase_reader_c& _reader, ase_map_c& _map) { _map.filter = !Same(_reader.Token(), "None"); }},
        // The factors of a combining map are maps of their own.
        {"*MAP_GENERIC",
         [](ase_reader_c& _reader, ase_map_c& _map)
         {
             // The reference to the new child stays good during the recursion, because the nested
             // call adds to the child's own list and not to this one. WalkBlock limits how deep
             // this can go.
             _map.children.emplace_back();
             _reader.ReadMap(_map.children.back());
         }},
    };
    WalkKeywords(keywords, _map);
}

void ase_reader_c::ReadMaterialList(renderer_c* _renderer)
{
    struct list_values_c
    {
        renderer_c* renderer;
        // Stays 0 until *MATERIAL_COUNT is read, so entries that come before the count are passed
        // over.
        int limit;
    } values = {_renderer, 0};
    static constexpr block_keyword_t<list_values_c> keywords[] = {
        {"*MATERIAL_COUNT",
         [](ase_reader_c& _reader, list_values_c& _values) { _values.limit = _reader.Int(); }},
        {"*MATERIAL", [](ase_reader_c& _reader, list_values_c& _values)
         { _reader.ReadMaterialEntry(_reader.materials, _values.limit, _values.renderer); }},
    };
    WalkKeywords(keywords, values);
}

// Serves both the top-level list and the sub-materials of a material. An entry's place in the list
// must equal its index in the file, because *MATERIAL_REF and *MESH_MTLID are used directly as
// positions.
void ase_reader_c::ReadMaterialEntry(std::vector<std::unique_ptr<ase_material_c>>& _list, int _limit,
                                     renderer_c* _renderer)
{
    // Read even when the entry is then refused. With two entries and a limit of 5, index 2 is
    // taken and index 3 is not. The block of a refused entry is left to the caller's walk, which
    // ignores it as a deeper block.
    const int index = Int();
    // Out-of-order and surplus entries are passed over with their blocks.
    if (index == static_cast<int>(_list.size()) && index < _limit)
    {
        _list.push_back(std::make_unique<ase_material_c>(_renderer));
        ReadMaterial(*_list.back(), _renderer);
    }
}

// Gathers the values first and fills the engine material once, after the walk, so the order of the
// keywords does not matter to it. Sub-materials are the exception: *NUMSUBMTLS has to come before
// them, since the limit starts at 0.
void ase_reader_c::ReadMaterial(ase_material_c& _material, renderer_c* _renderer)
{
    struct material_read_c
    {
        ase_material_c& material;
        renderer_c* renderer;
        material_values_c values;
        int sub_limit;
    } read = {_material, _renderer, {}, 0};
    read.values.bumpMap.amount = 0.3f;
    // *MATERIAL_TWOSIDED has no value, its presence is enough. The transparency type is kept as a
    // string of its own because the token's view would not last until the end of the block.
    static constexpr block_keyword_t<material_read_c> keywords[] = {
        {"*MATERIAL_NAME", [](ase_reader_c& _reader, material_read_c& _read)
         { _read.material.material->SetName(_reader.Quoted().c_str()); }},
        {"*MATERIAL_DIFFUSE",
         [](ase_reader_c& _reader, material_read_c& _read) { _read.values.diffuse = _reader.Vector(); }},
        {"*MATERIAL_SPECULAR",
         [](ase_reader_c& _reader, material_read_c& _read) { _read.values.specular = _reader.Vector(); }},
        {"*MATERIAL_SHINE", [](ase_reader_c& _reader, material_read_c& _read)
         { _read.values.glossiness = _reader.Float() * 100.0f; }},
        {"*MATERIAL_SHINESTRENGTH",
         [](ase_reader_c& _reader, material_read_c& _read) { _read.values.specularLevel = _reader.Float(); }},
        {"*MATERIAL_TRANSPARENCY",
         [](ase_reader_c& _reader, material_read_c& _read) { _read.values.transparency = _reader.Float(); }},
        {"*MATERIAL_SHADING", [](ase_reader_c& _reader, material_read_c& _read)
         { _read.values.lit = !Same(_reader.Token(), "Constant"); }},
        {"*MATERIAL_SELFILLUM", [](ase_reader_c& _reader, material_read_c& _read)
         { _read.values.selfIllumination = _reader.Float(); }},
        {"*MATERIAL_TWOSIDED", [](ase_reader_c&, material_read_c& _read) { _read.values.twoSided = true; }},
        {"*MATERIAL_XP_TYPE", [](ase_reader_c& _reader, material_read_c& _read)
         { _read.values.transparencyType = _reader.Token(); }},
        {"*MAP_DIFFUSE", [](ase_reader_c& _reader, material_read_c& _read)
         { _reader.ReadMaterialMap(_read.values.diffuseMap, _read.values.hasDiffuseMap, 1.0f); }},
        {"*MAP_BUMP", [](ase_reader_c& _reader, material_read_c& _read)
         { _reader.ReadMaterialMap(_read.values.bumpMap, _read.values.hasBumpMap, 0.3f); }},
        {"*MAP_REFLECT", [](ase_reader_c& _reader, material_read_c& _read)
         { _reader.ReadMaterialMap(_read.values.reflectionMap, _read.values.hasReflectionMap, 1.0f); }},
        {"*NUMSUBMTLS",
         [](ase_reader_c& _reader, material_read_c& _read) { _read.sub_limit = _reader.Int(); }},
        {"*SUBMATERIAL", [](ase_reader_c& _reader, material_read_c& _read)
         { _reader.ReadMaterialEntry(_read.material.subMaterials, _read.sub_limit, _read.renderer); }},
    };
    WalkKeywords(keywords, read);
    FillMaterial(*_material.material, read.values);
}

// Starts from a fresh map, so a second block of the same kind replaces the first and does not mix
// with it. _amount holds unless the block has its own *MAP_AMOUNT.
void ase_reader_c::ReadMaterialMap(ase_map_c& _map, bool& _present, float _amount)
{
    _map = ase_map_c();
    _map.amount = _amount;
    _present = true;
    ReadMap(_map);
}

// Values that do not appear keep what _tm already holds. Row 3 stays where it is; only rows 1 and
// 2 change places.
void ase_reader_c::ReadNodeTm(ase_node_tm_c& _tm)
{
    // The file's second and third rows are the engine's third and second.
    static constexpr block_keyword_t<ase_node_tm_c> keywords[] = {
        {"*NODE_NAME", [](ase_reader_c& _reader, ase_node_tm_c& _tm) { _tm.name = _reader.Quoted(); }},
        {"*TM_ROW0", [](ase_reader_c& _reader, ase_node_tm_c& _tm) { _reader.ReadMatrixRow(_tm, 0); }},
        {"*TM_ROW1", [](ase_reader_c& _reader, ase_node_tm_c& _tm) { _reader.ReadMatrixRow(_tm, 2); }},
        {"*TM_ROW2", [](ase_reader_c& _reader, ase_node_tm_c& _tm) { _reader.ReadMatrixRow(_tm, 1); }},
        {"*TM_ROW3", [](ase_reader_c& _reader, ase_node_tm_c& _tm) { _reader.ReadMatrixRow(_tm, 3); }},
        {"*TM_POS", [](ase_reader_c& _reader, ase_node_tm_c& _tm) { _tm.position = _reader.Position(); }},
        {"*TM_ROTAXIS",
         [](ase_reader_c& _reader, ase_node_tm_c& _tm) { _tm.rotationAxis = _reader.Position(); }},
        {"*TM_ROTANGLE",
         [](ase_reader_c& _reader, ase_node_tm_c& _tm) { _tm.rotationAngle = _reader.Float(); }},
        {"*TM_SCALE", [](ase_reader_c& _reader, ase_node_tm_c& _tm) { _tm.scale = _reader.Position(); }},
        {"*TM_SCALEAXIS",
         [](ase_reader_c& _reader, ase_node_tm_c& _tm) { _tm.scaleAxis = _reader.Position(); }},
        {"*TM_SCALEAXISANG",
         [](ase_reader_c& _reader, ase_node_tm_c& _tm) { _tm.scaleAxisAngle = _reader.Float(); }},
    };
    WalkKeywords(keywords, _tm);
}

// Position swaps the columns and the caller picks the swapped row, so the axes change on both
// sides of the matrix. The file's second row "0 1 0" becomes (0,0,1) in engine row 2, and an
// identity in the file is still an identity here.
void ase_reader_c::ReadMatrixRow(ase_node_tm_c& _tm, int _engine_row)
{
    const vector3_c v = Position();
    _tm.matrix[_engine_row][0] = v.x;
    _tm.matrix[_engine_row][1] = v.y;
    _tm.matrix[_engine_row][2] = v.z;
}

// Cameras and lights with a target have two node blocks, and which one this is shows only from the
// name inside it. So it is read into a local node first and copied only if it is the item's own; a
// name such as "Camera01.Target" is dropped.
void ase_reader_c::ReadOwnNodeTm(ase_node_tm_c& _tm)
{
    // The item's own node, or its target's, which the engine does not keep.
    ase_node_tm_c node;
    ReadNodeTm(node);
    if (node.name.find(".Target") == std::string::npos)
        _tm = node;
}

// Lists are checked against those already read, so their order counts: vertices before faces, and
// faces and texture or colour vertices before the lists that give corners to faces.
void ase_reader_c::ReadMesh(mesh_data_c& _mesh)
{
    // The counts announce room; the lists themselves decide what is there.
    static constexpr block_keyword_t<mesh_data_c> keywords[] = {
        {"*MESH_NUMVERTEX", [](ase_reader_c& _reader, mesh_data_c& _mesh)
         { _mesh.vertices.reserve(_reader.Room(_reader.Int())); }},
        {"*MESH_NUMFACES",
         [](ase_reader_c& _reader, mesh_data_c& _mesh) { _mesh.faces.reserve(_reader.Room(_reader.Int())); }},
        {"*MESH_NUMTVERTEX", [](ase_reader_c& _reader, mesh_data_c& _mesh)
         { _mesh.texVertices.reserve(_reader.Room(_reader.Int())); }},
        {"*MESH_NUMCVERTEX", [](ase_reader_c& _reader, mesh_data_c& _mesh)
         { _mesh.colorVertices.reserve(_reader.Room(_reader.Int())); }},
        {"*MESH_NUMTVFACES", [](ase_reader_c& _reader, mesh_data_c&) { _reader.Int(); }},
        {"*MESH_NUMCVFACES", [](ase_reader_c& _reader, mesh_data_c&) { _reader.Int(); }},
        {"*MESH_VERTEX_LIST",
         [](ase_reader_c& _reader, mesh_data_c& _mesh) {
             _reader.ReadIndexedList(_mesh.vertices, "*MESH_VERTEX",
                                     [&_reader] { return _reader.Position(); });
         }},
        {"*MESH_FACE_LIST", [](ase_reader_c& _reader, mesh_data_c& _mesh) { _reader.ReadFaceList(_mesh); }},
        {"*MESH_TVERTLIST",
         [](ase_reader_c& _reader, mesh_data_c& _mesh)
         {
             _reader.ReadIndexedList(_mesh.texVertices, "*MESH_TVERT",
                                     [&_reader]
                                     {
                                         // u and v are read in separate statements to keep the
                                         // order of the file. The third coordinate is read only to
                                         // get past it.
                                         const float u = _reader.Float();
                                         const float v = _reader.Float();
                                         _reader.Float();
                                         // Flips v, so 0.25 in the file becomes 0.75.
                                         return vector2_c{u, 1.0f - v};
                                     });
         }},
        {"*MESH_CVERTLIST",
         [](ase_reader_c& _reader, mesh_data_c& _mesh) {
             _reader.ReadIndexedList(_mesh.colorVertices, "*MESH_VERTCOL",
                                     [&_reader] { return _reader.Vector(); });
         }},
        {"*MESH_TFACELIST",
         [](ase_reader_c& _reader, mesh_data_c& _mesh) { _reader.ReadFaceCorners(_mesh, true); }},
        {"*MESH_CFACELIST",
         [](ase_reader_c& _reader, mesh_data_c& _mesh) { _reader.ReadFaceCorners(_mesh, false); }},
        {"*MESH_NORMALS", [](ase_reader_c& _reader, mesh_data_c& _mesh) { _reader.ReadNormals(_mesh); }},
    };
    WalkKeywords(keywords, _mesh);

    // Each list was checked against the others as it came, but a list given again later replaces
    // its elements: drop the faces whose corners no longer exist and point texture and colour
    // corners that lost theirs at the first element.
    const auto has_all = [](const int* _corners, std::size_t _count)
    { return InRange(_corners[0], _count) && InRange(_corners[1], _count) && InRange(_corners[2], _count); };
    std::erase_if(_mesh.faces,
                  [&](const ase_face_c& _face) { return !has_all(_face.vertices, _mesh.vertices.size()); });
    for (ase_face_c& face : _mesh.faces)
    {
        // Index 0 may point into an empty list. That does no harm, because AddGeomObject reads
        // these corners only when the matching list has elements.
        if (!has_all(face.texVertices, _mesh.texVertices.size()))
            std::fill(std::begin(face.texVertices), std::end(face.texVertices), 0);
        if (!has_all(face.colorVertices, _mesh.colorVertices.size()))
            std::fill(std::begin(face.colorVertices), std::end(face.colorVertices), 0);
    }
}

// Takes an element only if its index is the next free place, so positions in the list equal the
// indices in the file. Of the indices 0, 1, 1, 2 the second 1 is dropped and 2 is still taken.
template <class value_t, class read_t>
void ase_reader_c::ReadIndexedList(std::vector<value_t>& _list, std::string_view _keyword, read_t _read)
{
    _list.clear();
    WalkLines(_keyword,
              [&]
              {
                  const int index = Int();
                  // The value is read before the index is checked, so the cursor gets past the
                  // line in either case.
                  const value_t value = _read();
                  if (index == static_cast<int>(_list.size()))
                      _list.push_back(value);
              });
}

void ase_reader_c::ReadFaceList(mesh_data_c& _mesh)
{
    struct face_list_c
    {
        mesh_data_c& mesh;
        // Whether the last face line gave a face: its smoothing group and material id follow it.
        bool last_taken;
    } list = {_mesh, false};
    _mesh.faces.clear();
    static constexpr block_keyword_t<face_list_c> keywords[] = {
        {"*MESH_FACE",
         [](ase_reader_c& _reader, face_list_c& _list)
         {
             // "n:", "A:", a, "B:", b, "C:", c.
             _reader.Token();
             _reader.Token();
             const int a = _reader.Int();
             _reader.Token();
             const int b = _reader.Int();
             _reader.Token();
             const int c = _reader.Int();
             const std::size_t count = _list.mesh.vertices.size();
             _list.last_taken = InRange(a, count) && InRange(b, count) && InRange(c, count);
             // When the face was refused, back() would be the face before it, or nothing at all in
             // an empty list. The two handlers below therefore check this flag before they write.
             if (_list.last_taken)
             {
                 ase_face_c face;
                 // Swapping two axes mirrors the space, which would turn each face inside out.
                 // Storing the corners in reverse undoes that: 0, 1, 2 in the file is kept as 2,
                 // 1, 0. Texture corners, colour corners and corner normals have to be reversed in
                 // the same way.
                 face.vertices[0] = c;
                 face.vertices[1] = b;
                 face.vertices[2] = a;
                 _list.mesh.faces.push_back(face);
             }
         }},
        {"*MESH_SMOOTHING",
         [](ase_reader_c& _reader, face_list_c& _list)
         {
             // A face of no smoothing group has no value here at all; the next keyword must not be
             // taken for it.
             const std::string_view value = _reader.Token();
             int group = 0;
             if (!value.empty() && value[0] == '*')
                 _reader.pending = value;
             else
                 group = ParseInt(value);
             if (_list.last_taken)
                 _list.mesh.faces.back().smoothingGroup = group;
         }},
        {"*MESH_MTLID",
         [](ase_reader_c& _reader, face_list_c& _list)
         {
             const int id = _reader.Int();
             if (_list.last_taken)
                 _list.mesh.faces.back().materialId = id;
         }},
    };
    WalkKeywords(keywords, list);
}

// One routine for both kinds of corners; _texture chooses the keyword, the list to check against
// and the array to fill. The faces must have been read already.
void ase_reader_c::ReadFaceCorners(mesh_data_c& _mesh, bool _texture)
{
    const char* keyword = _texture ? "*MESH_TFACE" : "*MESH_CFACE";
    int previous = -1;
    WalkLines(keyword,
              [&]
              {
                  const int index = Int();
                  const int a = Int();
                  const int b = Int();
                  const int c = Int();
                  // Lines count only in unbroken order from 0 and only up to the number of faces.
                  // The four numbers are read before this test, so a refused line is used up.
                  if (index != previous + 1 || !InRange(index, _mesh.faces.size()))
                      return;
                  // Set before the corners are checked: a line with a bad corner leaves its face
                  // as it was, but the next line is still in order.
                  previous = index;
                  const std::size_t count = _texture ? _mesh.texVertices.size() : _mesh.colorVertices.size();
                  if (!InRange(a, count) || !InRange(b, count) || !InRange(c, count))
                      return;
                  int* corners = _texture ? _mesh.faces[index].texVertices : _mesh.faces[index].colorVertices;
                  // Reversed like the vertices of the face, so that corner i means the same point
                  // in both arrays.
                  corners[0] = c;
                  corners[1] = b;
                  corners[2] = a;
              });
}

void ase_reader_c::ReadNormals(mesh_data_c& _mesh)
{
    struct normal_list_c
    {
        mesh_data_c& mesh;
        // Index of the last accepted face normal; the next one has to be exactly one higher.
        int previous;
        // The face whose corner normals follow, and how many of them came.
        ase_face_c* face;
        // Counts lines and not matches, so a corner whose vertex does not agree still uses up its
        // place.
        int filled;
    } list = {_mesh, -1, nullptr, 0};
    static constexpr block_keyword_t<normal_list_c> keywords[] = {
        {"*MESH_FACENORMAL",
         [](ase_reader_c& _reader, normal_list_c& _list)
         {
             const int index = _reader.Int();
             const vector3_c normal = _reader.Position();
             // If the face is refused, list.face becomes null and the vertex normals that follow
             // are ignored, so they cannot land on the face before it. previous stays as it is,
             // and the right index can still come later.
             if (index == _list.previous + 1 && InRange(index, _list.mesh.faces.size()))
             {
                 _list.previous = index;
                 _list.face = &_list.mesh.faces[index];
                 _list.face->normal = normal;
                 _list.filled = 0;
             }
             else
                 _list.face = nullptr;
         }},
        {"*MESH_VERTEXNORMAL",
         [](ase_reader_c& _reader, normal_list_c& _list)
         {
             const int vertex = _reader.Int();
             const vector3_c normal = _reader.Position();
             if (!_list.face || _list.filled >= 3)
                 return;
             // The file lists the corners in its own order, the reverse of ours.
             const int corner = 2 - _list.filled++;
             // The first vertex normal goes to corner 2, which holds the file's first vertex. If
             // the vertex does not match, the corner gets no normal here, and SetCornerNormals
             // works one out unless the corner already has one.
             if (_list.face->vertices[corner] == vertex)
                 _list.face->cornerNormals[corner] = normal;
         }},
    };
    WalkKeywords(keywords, list);
}

void ase_reader_c::ReadGeomObject(scene_c* _scene, renderer_c* _renderer)
{
    geom_values_c values;
    // The colour for objects without a *WIREFRAME_COLOR, with equal parts of red, green and blue.
    // The address of x stands for three floats in a row.
    UnpackColorRgb(&values.wire_colour.x, 0xB2B2B2);
    static constexpr block_keyword_t<geom_values_c> keywords[] = {
        {"*NODE_NAME",
         [](ase_reader_c& _reader, geom_values_c& _values) { _values.name = _reader.Quoted(); }},
        {"*NODE_TM", [](ase_reader_c& _reader, geom_values_c& _values) { _reader.ReadNodeTm(_values.tm); }},
        {"*MESH", [](ase_reader_c& _reader, geom_values_c& _values) { _reader.ReadMesh(_values.mesh); }},
        {"*PROP_CASTSHADOW", [](ase_reader_c& _reader, geom_values_c&) { _reader.Int(); }},
        {"*PROP_RECVSHADOW", [](ase_reader_c& _reader, geom_values_c&) { _reader.Int(); }},
        {"*WIREFRAME_COLOR",
         [](ase_reader_c& _reader, geom_values_c& _values) { _values.wire_colour = _reader.Vector(); }},
        {"*MATERIAL_REF",
         [](ase_reader_c& _reader, geom_values_c& _values) { _values.material_ref = _reader.Int(); }},
    };
    WalkKeywords(keywords, values);

    // An object without vertices or usable faces is left out of the scene, though its block has
    // been read to the end. The object is built only after the walk, when its material reference
    // is known as well.
    if (values.mesh.vertices.empty() || values.mesh.faces.empty())
        return;
    AddGeomObject(values, _scene, _renderer);
}

void ase_reader_c::AddGeomObject(geom_values_c& _values, scene_c* _scene, renderer_c* _renderer)
{
    const std::string& name = _values.name;
    mesh_data_c& mesh = _values.mesh;
    // Holds the object until it is complete, so an exception on the way frees it. The scene gets
    // it by release() at the end.
    std::unique_ptr<geom_object_c> object(new geom_object_c(name.c_str(), _renderer));
    object->AddFlags(ITEM_DRAWN);

    // The object's material: the list entry it names, else a plain one in its wireframe colour.
    const ase_material_c* entry =
        InRange(_values.material_ref, materials.size()) ? materials[_values.material_ref].get() : nullptr;
    // Lives only for this call. That is enough because each part gets its own copy of its source
    // material.
    std::unique_ptr<material_c> default_material;
    const material_c* base_material = nullptr;
    if (entry)
        base_material = entry->material.get();
    else
    {
        default_material.reset(new material_c("Default", _renderer));
        default_material->color = _values.wire_colour;
        default_material->SetFlags(MATERIAL_LIGHTING, true);
        surface_values_c(*default_material).diffuse = 1.0f;
        base_material = default_material.get();
    }
    const std::size_t sub_count = entry ? entry->subMaterials.size() : 0;
    // As an unsigned number a negative id becomes very large and fails the same comparison as one
    // that is too high. With two sub-materials, ids 0 and 1 choose them, while 2 and -1 fall back
    // to the base material.
    auto face_material = [&](const ase_face_c& _face) -> const material_c*
    {
        const auto id = static_cast<std::uint32_t>(_face.materialId);
        return id < sub_count ? entry->subMaterials[id]->material.get() : base_material;
    };

    // Has to run before SetCornerNormals, which sums these face normals and also uses them for
    // corners that are not smoothed.
    SetFaceNormals(mesh.faces, mesh.vertices);
    SetCornerNormals(mesh.faces, mesh.vertices.size(), NormalMatrix(_values.tm.matrix),
                     [&](const ase_face_c& _face)
                     { return (face_material(_face)->GetFlags() & MATERIAL_LIGHTING) != 0; });

    // One part for the base material, then one per sub-material, each with vertices of its own.
    const bool has_tex = !mesh.texVertices.empty();
    const bool has_colour = !mesh.colorVertices.empty();
    // Slot 0 is the base material and slot i + 1 is sub-material i. The lists point into
    // mesh.faces, which must not grow or shrink from here on.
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
        // Empty parts are skipped in both lists at once, so primitive sets and part_materials keep
        // the same numbering. If only sub-material 1 is used, it is part 2 here but set 0 and
        // material 0 in the mesh.
        if (part_faces[part].empty())
            continue;
        const material_c* source = part == 0 ? base_material : entry->subMaterials[part - 1]->material.get();
        auto* set = new triangle_set_c;
        definition.primitiveSets.emplace_back(set);
        set->vertices.reserve(3 * part_faces[part].size());
        set->indices.reserve(part_faces[part].size());
        // The object gets a copy, so objects that refer to the same list entry do not share one
        // engine material.
        part_materials.push_back(object->AddMaterial(new material_c(*source)));
        for (const ase_face_c* face : part_faces[part])
        {
            // Corners are not shared between faces, since each can have its own normal, texture
            // coordinates and colour. Each face adds three vertices: the third face of a part
            // starts at 6 and uses 6, 7 and 8.
            const auto first = static_cast<std::uint32_t>(set->vertices.size());
            for (int corner = 0; corner < 3; ++corner)
            {
                vertex_c vertex;
                // Positions are used just as the mesh lists give them; the node's matrix is
                // applied to normals only.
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

    // Comes after the loop because the definition must hold all its primitive sets by then.
    mesh_c* engine_mesh = object->AddMesh(new mesh_c(name.c_str(), definition, _renderer));
    for (std::size_t part = 0; part < part_materials.size(); ++part)
        object->SetMeshMaterial(engine_mesh, static_cast<std::uint32_t>(part), part_materials[part]);
    _scene->AddItem(object.release());
}

void ase_reader_c::ReadCamera(scene_c* _scene)
{
    struct camera_values_c
    {
        std::string name;
        ase_node_tm_c tm;
        // In radians, like the value from the file, and kept when the settings block has no
        // *CAMERA_FOV.
        float field_of_view = 0.7854f;
    } values;
    // A second table for the nested settings block. Its handlers write into the same values as the
    // outer table, so both levels are complete when the outer walk ends.
    static constexpr block_keyword_t<camera_values_c> settings[] = {
        {"*CAMERA_FOV",
         [](ase_reader_c& _reader, camera_values_c& _values) { _values.field_of_view = _reader.Float(); }},
    };
    static constexpr block_keyword_t<camera_values_c> keywords[] = {
        {"*NODE_NAME",
         [](ase_reader_c& _reader, camera_values_c& _values) { _values.name = _reader.Quoted(); }},
        {"*CAMERA_TYPE", [](ase_reader_c& _reader, camera_values_c&) { _reader.Token(); }},
        {"*NODE_TM",
         [](ase_reader_c& _reader, camera_values_c& _values) { _reader.ReadOwnNodeTm(_values.tm); }},
        {"*CAMERA_SETTINGS",
         [](ase_reader_c& _reader, camera_values_c& _values) { _reader.WalkKeywords(settings, _values); }},
    };
    WalkKeywords(keywords, values);

    // Built after the walk from whatever was found: without a name or a node block it still gets
    // an empty name and the origin as its position.
    auto* camera = new camera_c(values.name.c_str());
    camera->SetPosition(values.tm.position);
    // The engine gets three quarters of the file's angle: the default of 0.7854 becomes about
    // 0.589.
    camera->SetFieldOfView(0.75f * values.field_of_view);
    _scene->AddCamera(camera);
}

void ase_reader_c::ReadLight(scene_c* _scene)
{
    struct light_values_c
    {
        std::string name;
        std::string type;
        ase_node_tm_c tm;
        vector3_c colour = {1.0f, 1.0f, 1.0f};
        float intensity = 1.0f;
        // Both cone angles are held in radians; the defaults are about 43 and 45 degrees.
        float hotspot = 0.7505f;
        float falloff = 0.7853982f;
        bool in_use = true;
        bool shadows = false;
    } values;
    static constexpr block_keyword_t<light_values_c> settings[] = {
        {"*LIGHT_COLOR",
         [](ase_reader_c& _reader, light_values_c& _values) { _values.colour = _reader.Vector(); }},
        {"*LIGHT_INTENS",
         [](ase_reader_c& _reader, light_values_c& _values) { _values.intensity = _reader.Float(); }},
        {"*LIGHT_HOTSPOT", [](ase_reader_c& _reader, light_values_c& _values)
         { _values.hotspot = _reader.Float() * degrees_to_radians; }},
        {"*LIGHT_FALLOFF", [](ase_reader_c& _reader, light_values_c& _values)
         { _values.falloff = _reader.Float() * degrees_to_radians; }},
    };
    // Shadows are on for any value other than "Off", and the use flag is on for any number other
    // than 0.
    static constexpr block_keyword_t<light_values_c> keywords[] = {
        {"*NODE_NAME",
         [](ase_reader_c& _reader, light_values_c& _values) { _values.name = _reader.Quoted(); }},
        {"*LIGHT_TYPE",
         [](ase_reader_c& _reader, light_values_c& _values) { _values.type = _reader.Token(); }},
        {"*NODE_TM",
         [](ase_reader_c& _reader, light_values_c& _values) { _reader.ReadOwnNodeTm(_values.tm); }},
        {"*LIGHT_SHADOWS", [](ase_reader_c& _reader, light_values_c& _values)
         { _values.shadows = !Same(_reader.Token(), "Off"); }},
        {"*LIGHT_USELIGHT",
         [](ase_reader_c& _reader, light_values_c& _values) { _values.in_use = _reader.Int() != 0; }},
        {"*LIGHT_SETTINGS",
         [](ase_reader_c& _reader, light_values_c& _values) { _reader.WalkKeywords(settings, _values); }},
    };
    WalkKeywords(keywords, values);

    auto* light = new light_c(values.name.c_str());
    light->SetPosition(values.tm.position);
    light->SetColor(values.colour);
    // A light that is switched off is still added to the scene, with no intensity.
    light->SetIntensity(values.in_use ? values.intensity : 0.0f);
    // The second angle is the width of the soft edge and not the hotspot itself: 45 and 43 degrees
    // in the file give about 0.7854 and 0.0349.
    light->SetSpotAngles(values.falloff, values.falloff - values.hotspot);
    if (values.shadows)
        light->SetType(LIGHT_CASTS_SHADOWS);
    // Any other type name leaves the type bits as they are.
    if (Same(values.type, "Omni"))
        light->SetTypeBits(LIGHT_POINT);
    else if (Same(values.type, "Target"))
        light->SetTypeBits(LIGHT_SPOT);
    else if (Same(values.type, "Directional"))
        light->SetTypeBits(LIGHT_DIRECTIONAL);
    _scene->AddLight(light);
}

void LoadAseFile(ase_reader_c& _reader, scene_c* _scene, renderer_c* _renderer)
{
    _reader.Load(_scene, _renderer);
}
