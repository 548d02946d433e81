#include "tools/content/creature_content.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "tools/content/content_maths.h"
#include "tools/content/level_content.h"
#include "tools/content/model_kit.h"
#include "tools/content/texture_art.h"
#include "tools/lws/lws_writer.h"

namespace
{
constexpr float fps = 30.0f;

vector3_c Mirror(const vector3_c& _v)
{
    return {-_v.x, _v.y, _v.z};
}

// Turns _v by _pitch about x (the nose of a -z facing model goes up for a positive value), then by
// _heading about y.
vector3_c Turn(const vector3_c& _v, float _pitch, float _heading = 0.0f)
{
    const float cp = std::cos(_pitch), sp = std::sin(_pitch);
    const vector3_c p{_v.x, _v.y * cp - _v.z * sp, _v.y * sp + _v.z * cp};
    const float ch = std::cos(_heading), sh = std::sin(_heading);
    return {p.x * ch + p.z * sh, p.y, -p.x * sh + p.z * ch};
}

// ---- Textured, smooth-shaded parts ---------------------------------------------------------------

// How a surface looks: its colour and, optionally, an image of the level folder wrapped round it
// by a cylindrical projection along the part's z axis (planar from above when flat is set).
struct skin_c
{
    const char* name;
    vector3_c colour;
    const char* image = nullptr;
    bool flat = false;
    float repeat = 2.0f;
    float shine = 0.0f;
    // The projection's axis when flat (from above or from the front) and the image's size there.
    axis_e axis = AXIS_Y;
    vector3_c size{0.5f, 0.5f, 0.5f};
    // Shown in its own colours whatever the light (a picture's backdrop).
    bool luminous = false;
};

// One part of a creature: primitives of shared points, so that the reader smooths each one.
class part_c : public model_c
{
public:
    std::uint16_t Surface(const skin_c& _skin)
    {
        lwo2_surface_c surface;
        surface.name = _skin.name;
        surface.color = lwo2_vector_value_c{_skin.colour, 0};
        surface.diffuse = lwo2_value_c{_skin.luminous ? 0.0f : 0.9f, 0};
        surface.luminosity = lwo2_value_c{_skin.luminous ? 1.0f : 0.25f, 0};
        if (_skin.shine > 0.0f)
        {
            surface.specularity = lwo2_value_c{_skin.shine, 0};
            surface.glossiness = lwo2_value_c{0.4f, 0};
        }
        surface.smoothing_angle = 1.2f;
        surface.sidedness = 3;
        if (!_skin.image)
            return model_c::Surface(surface);
        image_map_c image;
        image.file = _skin.image;
        image.projection = _skin.flat ? PROJECTION_PLANAR : PROJECTION_CYLINDRICAL;
        image.axis = _skin.flat ? _skin.axis : AXIS_Z;
        image.size = _skin.size;
        image.wrap_width = _skin.repeat;
        image.wrap_height = 1.0f;
        return model_c::Surface(surface, &image);
    }

    // An ellipsoid of _radii around _centre, pitched by _pitch (about x) and turned by _heading.
    void Ellipsoid(const vector3_c& _centre, const vector3_c& _radii, float _pitch, float _heading,
                   const skin_c& _skin, int _slices = 12, int _stacks = 8)
    {
        const std::uint16_t surface = Surface(_skin);
        // Rings from the front (-z) pole to the back one, so that the cylindrical mapping along z
        // runs along the body.
        auto at = [&](float _along, float _around)
        {
            const vector3_c local{_radii.x * std::sin(_along) * std::cos(_around),
                                  _radii.y * std::sin(_along) * std::sin(_around),
                                  -_radii.z * std::cos(_along)};
            return Add(_centre, Turn(local, _pitch, _heading));
        };
        const std::uint32_t front = Point(at(0.0f, 0.0f));
        std::vector<std::uint32_t> rings;
        for (int i = 1; i < _stacks; ++i)
            for (int j = 0; j < _slices; ++j)
                rings.push_back(Point(at(pi * static_cast<float>(i) / static_cast<float>(_stacks),
                                         2.0f * pi * static_cast<float>(j) / static_cast<float>(_slices))));
        const std::uint32_t back = Point(at(pi, 0.0f));
        auto ring = [&](int _i, int _j)
        { return rings[static_cast<std::size_t>((_i - 1) * _slices + (_j + _slices) % _slices)]; };
        for (int j = 0; j < _slices; ++j)
        {
            Triangle(front, ring(1, j), ring(1, j + 1), _centre, surface);
            for (int i = 1; i + 1 < _stacks; ++i)
            {
                Triangle(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), _centre, surface);
                Triangle(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1), _centre, surface);
            }
            Triangle(back, ring(_stacks - 1, j + 1), ring(_stacks - 1, j), _centre, surface);
        }
    }

    // A tapering round limb from _a (radius _ra) to _b (radius _rb), closed at both ends; a radius
    // of 0 ends in a point.
    void Limb(const vector3_c& _a, float _ra, const vector3_c& _b, float _rb, const skin_c& _skin,
              int _sides = 8)
    {
        const std::uint16_t surface = Surface(_skin);
        const vector3_c axis = Sub(_b, _a);
        const float length = std::sqrt(Dot(axis, axis));
        const vector3_c d{axis.x / length, axis.y / length, axis.z / length};
        // Two directions across the limb.
        vector3_c side = std::fabs(d.y) < 0.9f ? vector3_c{d.z, 0.0f, -d.x} : vector3_c{1.0f, 0.0f, 0.0f};
        const float side_length = std::sqrt(Dot(side, side));
        side = {side.x / side_length, side.y / side_length, side.z / side_length};
        const vector3_c up = Cross(d, side);
        auto ring = [&](const vector3_c& _c, float _r)
        {
            std::vector<std::uint32_t> points;
            if (_r <= 0.0f)
                return std::vector<std::uint32_t>(static_cast<std::size_t>(_sides), Point(_c));
            for (int k = 0; k < _sides; ++k)
            {
                const float a = 2.0f * pi * static_cast<float>(k) / static_cast<float>(_sides);
                const float c = std::cos(a) * _r, s = std::sin(a) * _r;
                points.push_back(Point(Add(Add(_c, Scale(side, c)), Scale(up, s))));
            }
            return points;
        };
        const std::vector<std::uint32_t> ra = ring(_a, _ra), rb = ring(_b, _rb);
        const vector3_c middle = Scale(Add(_a, _b), 0.5f);
        for (std::size_t k = 0; k < ra.size(); ++k)
        {
            const std::size_t n = (k + 1) % ra.size();
            if (_ra > 0.0f)
                Triangle(ra[k], rb[k], ra[n], middle, surface);
            if (_rb > 0.0f)
                Triangle(ra[n], rb[k], rb[n], middle, surface);
        }
        // The caps: their own centre points, so they stay flat.
        if (_ra > 0.0f)
            Cap(ra, _a, middle, surface);
        if (_rb > 0.0f)
            Cap(rb, _b, middle, surface);
    }

    // A flat four-cornered face, seen from the side away from _behind.
    void Quad(const vector3_c& _a, const vector3_c& _b, const vector3_c& _c, const vector3_c& _d,
              const vector3_c& _behind, const skin_c& _skin)
    {
        const std::uint16_t surface = Surface(_skin);
        const std::uint32_t a = Point(_a), b = Point(_b), c = Point(_c), d = Point(_d);
        Triangle(a, b, c, _behind, surface);
        Triangle(a, c, d, _behind, surface);
    }

    // A box from _low to _high, each face flat.
    void Box(const vector3_c& _low, const vector3_c& _high, const skin_c& _skin)
    {
        const vector3_c m = Scale(Add(_low, _high), 0.5f);
        const float x0 = _low.x, y0 = _low.y, z0 = _low.z, x1 = _high.x, y1 = _high.y, z1 = _high.z;
        Quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, m, _skin);
        Quad({x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, m, _skin);
        Quad({x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}, m, _skin);
        Quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, m, _skin);
        Quad({x0, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, m, _skin);
        Quad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, m, _skin);
    }

private:
    void Cap(const std::vector<std::uint32_t>& _ring, const vector3_c& _centre, const vector3_c& _inside,
             std::uint16_t _surface)
    {
        const std::uint32_t c = Point(_centre);
        for (std::size_t k = 0; k < _ring.size(); ++k)
            Triangle(c, _ring[k], _ring[(k + 1) % _ring.size()], _inside, _surface);
    }

    // A triangle whose face normal points away from _inside.
    void Triangle(std::uint32_t _a, std::uint32_t _b, std::uint32_t _c, const vector3_c& _inside,
                  std::uint16_t _surface)
    {
        const vector3_c &p0 = Points()[_a], &p1 = Points()[_b], &p2 = Points()[_c];
        const vector3_c n = Cross(Sub(p1, p0), Sub(p2, p0));
        const vector3_c centre{(p0.x + p1.x + p2.x) / 3.0f, (p0.y + p1.y + p2.y) / 3.0f,
                               (p0.z + p1.z + p2.z) / 3.0f};
        if (Dot(n, Sub(centre, _inside)) < 0.0f)
            std::swap(_b, _c);
        Face({_a, _b, _c}, _surface);
    }
};

// ---- The creatures' looks --------------------------------------------------------------------------

// A creature's build, in its own space: it faces -z, y is up, and a walker's feet stand at feet_y
// below its origin (the game places a walker that far above the ground).
struct look_c
{
    const char* prefix;
    skin_c body;
    skin_c wing;
    skin_c tail;
    skin_c neck;
    float feet_y;
    // The body's pivot (on the hips' line); every other part hangs on the body.
    vector3_c pivot;
    vector3_c body_radii;
    // The body's tilt: positive lifts the breast.
    float body_pitch;
    // Where the neck leaves the body, and the neck's length.
    vector3_c neck_base;
    float neck_length;
    float head_size;
    // Left shoulder (the right one mirrors it), the wing's span and its length along the body.
    vector3_c shoulder;
    float wing_span;
    float wing_length;
    // Left hip; the legs reach from it to the feet.
    vector3_c hip;
    float comb_size;
    bool rooster;
};

const skin_c comb_skin{"Comb", {0.85f, 0.08f, 0.06f}};
const skin_c beak_skin{"Beak", {0.92f, 0.66f, 0.22f}, nullptr, false, 1.0f, 0.3f};
const skin_c shank_skin{"Shank", {0.9f, 0.6f, 0.2f}};
const skin_c eye_skin{"Eye", {0.03f, 0.03f, 0.03f}, nullptr, false, 1.0f, 0.8f};

// The slim chicken: white, slender, standing tall on long legs.
const look_c slim = {
    "kura_chuda",
    {"WhiteFeathers", {1.0f, 1.0f, 1.0f}, "kura_biala.png"},
    {"WhiteWing", {1.0f, 1.0f, 1.0f}, "kura_biala.png", true, 1.0f},
    {"WhiteTail", {1.0f, 1.0f, 1.0f}, "kura_biala.png"},
    {"WhiteNeck", {1.0f, 1.0f, 1.0f}, "kura_biala.png"},
    -slim_walking_height,
    {0.0f, -0.3f, 0.05f},
    {0.24f, 0.27f, 0.42f},
    0.3f,
    {0.0f, 0.12f, -0.3f},
    0.3f,
    0.14f,
    {0.2f, 0.1f, -0.12f},
    0.6f,
    0.45f,
    {0.1f, -0.12f, 0.05f},
    1.0f,
    false,
};

// The fat chicken: brown with dark flecks, round and low.
const look_c fat = {
    "kura_gruba1",
    {"BrownFeathers", {1.0f, 1.0f, 1.0f}, "kura_bura.png"},
    {"BrownWing", {0.85f, 0.8f, 0.78f}, "kura_bura.png", true, 1.0f},
    {"BrownTail", {0.6f, 0.5f, 0.45f}, "kura_bura.png"},
    {"BrownNeck", {1.0f, 0.95f, 0.85f}, "kura_bura.png"},
    -fat_walking_height,
    {0.0f, -0.55f, 0.05f},
    {0.4f, 0.36f, 0.5f},
    0.12f,
    {0.0f, 0.15f, -0.38f},
    0.2f,
    0.15f,
    {0.33f, 0.12f, -0.15f},
    0.65f,
    0.5f,
    {0.16f, -0.25f, 0.05f},
    0.8f,
    false,
};

// The rooster: red-brown with a golden neck, a dark arched tail and a big comb; it walks on the
// ground (its feet at its origin).
const look_c rooster = {
    "kogut",
    {"RedFeathers", {1.0f, 1.0f, 1.0f}, "kogut_pierze.png"},
    {"RedWing", {0.85f, 0.8f, 0.8f}, "kogut_pierze.png", true, 1.0f},
    {"DarkTail", {1.0f, 1.0f, 1.0f}, "kogut_ogon.png", false, 2.0f, 0.8f},
    {"GoldNeck", {1.0f, 1.0f, 1.0f}, "kogut_szyja.png", false, 4.0f},
    0.0f,
    {0.0f, 1.0f, 0.05f},
    {0.28f, 0.34f, 0.5f},
    0.35f,
    {0.0f, 0.2f, -0.34f},
    0.42f,
    0.16f,
    {0.24f, 0.2f, -0.15f},
    0.7f,
    0.55f,
    {0.12f, -0.18f, 0.05f},
    1.7f,
    true,
};

// The parts' files: body, head, left and right wing, left and right leg.
const char* const part_files[6] = {"_tulow.lwo",      "_glowa.lwo",  "_skrzydlo_l.lwo",
                                   "_skrzydlo_p.lwo", "_noga_l.lwo", "_noga_p.lwo"};

// The body, around its pivot, with the tail.
void SaveBody(const std::string& _path, const look_c& _look)
{
    part_c part;
    const vector3_c centre{0.0f, 0.05f, 0.0f};
    part.Ellipsoid(centre, _look.body_radii, _look.body_pitch, 0.0f, _look.body);
    // A full breast below the neck.
    part.Ellipsoid(Add(centre, Turn({0.0f, -0.02f, -_look.body_radii.z * 0.45f}, _look.body_pitch)),
                   {_look.body_radii.x * 0.9f, _look.body_radii.y * 0.85f, _look.body_radii.z * 0.55f},
                   _look.body_pitch, 0.0f, _look.body, 10, 6);
    const vector3_c rear = Add(centre, Turn({0.0f, 0.1f, _look.body_radii.z * 0.8f}, _look.body_pitch));
    if (_look.rooster)
    {
        // Sickle feathers: long flat blades arching up and back, fanned out.
        for (int i = 0; i < 5; ++i)
        {
            const float spread = (static_cast<float>(i) - 2.0f) * 0.16f;
            const float rise = -0.9f + 0.12f * std::fabs(static_cast<float>(i) - 2.0f);
            part.Ellipsoid(Add(rear, Turn({0.0f, 0.0f, 0.45f}, rise, spread)), {0.03f, 0.13f, 0.55f}, rise,
                           spread, _look.tail, 8, 6);
            part.Ellipsoid(Add(rear, Turn({0.0f, 0.0f, 0.5f}, rise - 0.5f, spread * 1.3f)),
                           {0.025f, 0.1f, 0.5f}, rise - 0.5f, spread * 1.3f, _look.tail, 8, 6);
        }
    }
    else
    {
        // A hen's short tail: a tuft raised at the back.
        for (float spread : {-0.25f, 0.0f, 0.25f})
            part.Ellipsoid(Add(rear, Turn({0.0f, 0.0f, 0.18f}, -0.9f, spread)),
                           {0.05f, 0.13f, _look.body_radii.z * 0.45f}, -0.9f, spread, _look.tail, 8, 6);
    }
    part.Save(_path);
}

// The neck and the head, from the neck's base: beak to -z, comb on top, wattles below.
void SaveHead(const std::string& _path, const look_c& _look)
{
    part_c part;
    const float s = _look.head_size;
    const vector3_c top{0.0f, _look.neck_length, -0.06f};
    part.Limb({0.0f, -0.05f, 0.04f}, s * 1.05f, top, s * 0.7f, _look.neck, 10);
    if (_look.rooster)
    {
        // The hackles: a golden ruff over the neck's base.
        part.Ellipsoid({0.0f, _look.neck_length * 0.35f, 0.02f},
                       {s * 1.3f, _look.neck_length * 0.5f, s * 1.25f}, -0.2f, 0.0f, _look.neck);
    }
    const vector3_c head = Add(top, {0.0f, s * 0.35f, -s * 0.2f});
    part.Ellipsoid(head, {s * 0.8f, s * 0.85f, s * 1.05f}, 0.0f, 0.0f, _look.neck, 10, 7);
    // The beak: a short cone, a little downcurved.
    const vector3_c beak_root = Add(head, {0.0f, -s * 0.1f, -s * 0.85f});
    part.Limb(beak_root, s * 0.32f, Add(beak_root, {0.0f, -s * 0.25f, -s * 0.75f}), 0.0f, beak_skin, 6);
    // The eyes.
    for (float side : {-1.0f, 1.0f})
        part.Ellipsoid(Add(head, {side * s * 0.68f, s * 0.22f, -s * 0.45f}),
                       {s * 0.16f, s * 0.16f, s * 0.16f}, 0.0f, 0.0f, eye_skin, 6, 4);
    // The comb: a row of rounded points along the crown.
    const float c = _look.comb_size * s;
    for (int i = 0; i < 4; ++i)
    {
        const float along = (static_cast<float>(i) - 1.5f) * 0.32f;
        const float height = 0.75f - 0.15f * std::fabs(static_cast<float>(i) - 1.2f);
        part.Ellipsoid(Add(head, {0.0f, s * 0.75f + c * height * 0.6f, along * s - s * 0.1f}),
                       {c * 0.14f, c * height * 0.6f, c * 0.22f}, -0.3f * along, 0.0f, comb_skin, 6, 5);
    }
    // The wattles under the beak.
    for (float side : {-1.0f, 1.0f})
        part.Ellipsoid(Add(head, {side * s * 0.15f, -s * 0.75f - c * 0.15f, -s * 0.55f}),
                       {c * 0.1f, c * 0.3f, c * 0.15f}, 0.2f, 0.0f, comb_skin, 6, 5);
    part.Save(_path);
}

// A wing hinged at the shoulder: laid out flat along +x (the right one along -x) and swept back.
void SaveWing(const std::string& _path, const look_c& _look, bool _right)
{
    part_c part;
    const float span = _look.wing_span, length = _look.wing_length;
    auto side = [&](const vector3_c& _v) { return _right ? Mirror(_v) : _v; };
    // The arm's covert feathers and, behind them, the long flight feathers.
    part.Ellipsoid(side({span * 0.45f, 0.0f, length * 0.15f}), {span * 0.5f, 0.05f, length * 0.45f}, 0.0f,
                   _right ? 0.25f : -0.25f, _look.wing, 10, 6);
    for (int i = 0; i < 4; ++i)
    {
        const float x = span * (0.25f + 0.22f * static_cast<float>(i));
        part.Ellipsoid(side({x, -0.01f, length * (0.55f - 0.05f * static_cast<float>(i))}),
                       {span * 0.13f, 0.025f, length * 0.5f}, 0.0f,
                       (_right ? 1.0f : -1.0f) * (0.2f + 0.12f * static_cast<float>(i)), _look.tail, 6, 5);
    }
    part.Save(_path);
}

// A leg hung at the hip: a feathered thigh, a bare shank and four toes on the ground.
void SaveLeg(const std::string& _path, const look_c& _look, bool _right)
{
    part_c part;
    const float reach = _look.hip.y + _look.pivot.y - _look.feet_y;
    auto side = [&](const vector3_c& _v) { return _right ? Mirror(_v) : _v; };
    const vector3_c knee = side({0.02f, -reach * 0.35f, 0.03f});
    part.Ellipsoid(side({0.0f, -reach * 0.12f, 0.0f}), {0.1f, reach * 0.24f, 0.12f}, 0.0f, 0.0f, _look.body,
                   8, 6);
    const vector3_c ankle{knee.x, -reach + 0.04f, knee.z};
    part.Limb(knee, 0.045f, ankle, 0.035f, shank_skin, 6);
    for (float turn : {-0.5f, 0.0f, 0.5f})
        part.Limb(ankle, 0.03f, Add(ankle, Turn({0.0f, -0.03f, -0.22f}, 0.0f, turn)), 0.012f, shank_skin, 5);
    part.Limb(ankle, 0.025f, Add(ankle, {0.0f, -0.03f, 0.12f}), 0.01f, shank_skin, 5);
    part.Save(_path);
}

void SaveParts(const std::string& _folder, const look_c& _look)
{
    const std::string p = _folder + "/" + _look.prefix;
    SaveBody(p + part_files[0], _look);
    SaveHead(p + part_files[1], _look);
    SaveWing(p + part_files[2], _look, false);
    SaveWing(p + part_files[3], _look, true);
    SaveLeg(p + part_files[4], _look, false);
    SaveLeg(p + part_files[5], _look, true);
}

// The plumage images of a level folder.
void SaveTextures(const std::string& _folder)
{
    FeatherTexture(128, 11, {0.97f, 0.96f, 0.92f}, {0.8f, 0.78f, 0.72f}, 0.0f)
        .SavePng(_folder + "/kura_biala.png");
    FeatherTexture(128, 12, {0.62f, 0.38f, 0.18f}, {0.25f, 0.14f, 0.06f}, 0.6f)
        .SavePng(_folder + "/kura_bura.png");
    FeatherTexture(128, 13, {0.62f, 0.16f, 0.08f}, {0.35f, 0.08f, 0.04f}, 0.3f)
        .SavePng(_folder + "/kogut_pierze.png");
    FeatherTexture(128, 14, {0.95f, 0.62f, 0.18f}, {0.75f, 0.35f, 0.1f}, 0.0f)
        .SavePng(_folder + "/kogut_szyja.png");
    FeatherTexture(128, 15, {0.1f, 0.3f, 0.22f}, {0.02f, 0.08f, 0.1f}, 0.3f)
        .SavePng(_folder + "/kogut_ogon.png");
}

// ---- Animation ---------------------------------------------------------------------------------------

// One pose of a creature: how far its body moves from its rest place and how each part turns.
struct pose_c
{
    vector3_c lift{0.0f, 0.0f, 0.0f};
    // The body's heading, pitch (positive lifts the breast) and bank.
    vector3_c body{0.0f, 0.0f, 0.0f};
    float head_pitch = 0.0f;
    float head_forward = 0.0f;
    // The wings' bank: 0 spread level, positive raised, about -1.3 folded against the body.
    float wings = -1.3f;
    // The wings swept back along the body (folded) or not.
    float sweep = 0.9f;
    // Each leg's swing: positive forward.
    float left_leg = 0.0f;
    float right_leg = 0.0f;
};

pose_c Folded()
{
    return pose_c{};
}

pose_c Spread(float _flap)
{
    pose_c pose;
    pose.wings = _flap;
    pose.sweep = 0.0f;
    return pose;
}

// The scene of one animation: the six parts keyed at the poses' times, with a light.
lws_scene_c Scene(const look_c& _look, float _seconds, bool _loop,
                  const std::vector<std::pair<float, pose_c>>& _keys)
{
    lws_scene_c scene;
    scene.last_frame = static_cast<int>(std::lround(_seconds * fps));
    scene.frames_per_second = fps;
    const lws_item_ref_c body{lws_item_ref_c::OBJECT, 0};
    for (int i = 0; i < 6; ++i)
    {
        lws_object_c object;
        object.file = std::string(_look.prefix) + part_files[i];
        object.motion = lws_motion_c{};
        if (_loop)
            object.motion.post_behavior = 2;
        if (i > 0)
            object.parent = body;
        for (const auto& [time, pose] : _keys)
        {
            vector3_c position{0.0f, 0.0f, 0.0f};
            vector3_c turn{0.0f, 0.0f, 0.0f};
            switch (i)
            {
            case 0:
                position = Add(_look.pivot, pose.lift);
                turn = pose.body;
                break;
            case 1:
                position = Add(_look.neck_base, {0.0f, 0.0f, -pose.head_forward});
                turn = {0.0f, pose.head_pitch, 0.0f};
                break;
            case 2:
                position = _look.shoulder;
                turn = {-pose.sweep, 0.0f, pose.wings};
                break;
            case 3:
                position = Mirror(_look.shoulder);
                turn = {pose.sweep, 0.0f, -pose.wings};
                break;
            case 4:
                position = _look.hip;
                turn = {0.0f, pose.left_leg, 0.0f};
                break;
            default:
                position = Mirror(_look.hip);
                turn = {0.0f, pose.right_leg, 0.0f};
                break;
            }
            object.motion.Key(time, position, turn);
        }
        scene.objects.push_back(object);
    }
    lws_light_c light;
    light.name = "Sun";
    light.motion = lws_motion_c::Still({0.0f, 10.0f, 0.0f}, {0.6f, 0.9f, 0.0f});
    scene.lights.push_back(light);
    return scene;
}

// Keys of a seamless loop: _count poses over _seconds, the first repeated at the end.
std::vector<std::pair<float, pose_c>> Loop(float _seconds, int _count, pose_c (*_pose)(float))
{
    std::vector<std::pair<float, pose_c>> keys;
    for (int k = 0; k <= _count; ++k)
    {
        const float phase = static_cast<float>(k % _count) / static_cast<float>(_count);
        keys.push_back({_seconds * static_cast<float>(k) / static_cast<float>(_count), _pose(phase)});
    }
    return keys;
}

// Walking: legs striding, the body rocking, the head bobbing forward with every step.
pose_c Walk(float _phase)
{
    const float a = 2.0f * pi * _phase;
    pose_c pose = Folded();
    pose.left_leg = 0.55f * std::sin(a);
    pose.right_leg = -0.55f * std::sin(a);
    pose.lift = {0.0f, 0.04f * std::fabs(std::cos(a)), 0.0f};
    pose.body = {0.0f, 0.0f, 0.06f * std::sin(a)};
    pose.head_forward = 0.06f * std::cos(2.0f * a);
    pose.head_pitch = 0.1f * std::cos(2.0f * a);
    pose.wings = -1.25f + 0.05f * std::sin(2.0f * a);
    return pose;
}

// Running: longer strides, the body low and forward, the wings held a little out.
pose_c Run(float _phase)
{
    const float a = 2.0f * pi * _phase;
    pose_c pose = Walk(_phase);
    pose.left_leg = 0.8f * std::sin(a);
    pose.right_leg = -0.8f * std::sin(a);
    pose.body.y = -0.15f;
    pose.lift.y = 0.08f * std::fabs(std::cos(a));
    pose.wings = -0.9f + 0.25f * std::sin(2.0f * a);
    pose.sweep = 0.6f;
    return pose;
}

// Flying: the wings beating through a wide arc, the legs trailing, the body rising with each beat.
pose_c Fly(float _phase)
{
    const float a = 2.0f * pi * _phase;
    pose_c pose = Spread(0.15f + 0.85f * std::sin(a));
    pose.lift = {0.0f, -0.12f * std::sin(a), 0.0f};
    pose.body = {0.0f, 0.15f + 0.05f * std::cos(a), 0.0f};
    pose.left_leg = -1.1f;
    pose.right_leg = -1.1f;
    pose.head_pitch = -0.15f;
    return pose;
}

// Strutting: the rooster's slow, high-stepping walk with its breast out.
pose_c Strut(float _phase)
{
    pose_c pose = Walk(_phase);
    pose.left_leg *= 1.2f;
    pose.right_leg *= 1.2f;
    pose.body.y = 0.1f;
    pose.head_forward *= 1.5f;
    return pose;
}

struct creature_scenes_c
{
    const look_c* look;
    const char* moving;
    pose_c (*gait)(float);
    float cycle;
    const char* hit;
    const char* acting;
    const char* dying;
    bool flying;
    // How far the dying scene stands above the moving one: the game lays some kinds' bodies out
    // on the ground itself rather than at their walking height.
    float dying_rise = 0.0f;
};

void MakeCreature(const std::string& _folder, const creature_scenes_c& _c)
{
    const look_c& look = *_c.look;
    SaveLws(Scene(look, _c.cycle, true, Loop(_c.cycle, 8, _c.gait)), _folder + "/" + _c.moving);

    // The hit: knocked back with the wings flung open, over the hit time.
    pose_c start = _c.flying ? Fly(0.25f) : Folded();
    pose_c jolt = Spread(1.1f);
    jolt.body = {0.0f, 0.6f, 0.25f};
    jolt.lift = {0.0f, 0.15f, 0.25f};
    jolt.head_pitch = -0.6f;
    jolt.left_leg = 0.6f;
    jolt.right_leg = -0.2f;
    if (_c.hit)
        SaveLws(Scene(look, creature_hit_seconds, false, {{0.0f, start}, {creature_hit_seconds, jolt}}),
                _folder + "/" + _c.hit);

    if (_c.acting && look.rooster)
    {
        // Crowing: breast out and head thrown back, a flap of the wings, and down again.
        pose_c proud = Folded();
        proud.body = {0.0f, 0.35f, 0.0f};
        proud.head_pitch = 0.7f;
        proud.head_forward = -0.05f;
        pose_c flap = proud;
        flap.wings = 0.3f;
        flap.sweep = 0.3f;
        SaveLws(Scene(look, 2.0f, false,
                      {{0.0f, Folded()},
                       {0.4f, proud},
                       {0.7f, flap},
                       {1.0f, proud},
                       {1.4f, flap},
                       {2.0f, Folded()}}),
                _folder + "/" + _c.acting);
    }
    else if (_c.acting)
    {
        // The throw: a crouch with the wings raised behind, a lunge forward that lets the egg go at the
        // release time, and upright again by the end.
        pose_c crouch = Spread(0.9f);
        crouch.sweep = 0.5f;
        crouch.body = {0.0f, 0.45f, 0.0f};
        crouch.lift = {0.0f, -0.08f, 0.1f};
        crouch.head_pitch = 0.35f;
        crouch.head_forward = -0.05f;
        crouch.left_leg = 0.25f;
        crouch.right_leg = 0.25f;
        pose_c lunge = Spread(-0.3f);
        lunge.sweep = 0.2f;
        lunge.body = {0.0f, -0.5f, 0.0f};
        lunge.lift = {0.0f, 0.05f, -0.15f};
        lunge.head_pitch = -0.45f;
        lunge.head_forward = 0.12f;
        lunge.left_leg = -0.3f;
        lunge.right_leg = 0.4f;
        pose_c settle = Folded();
        settle.body = {0.0f, -0.1f, 0.0f};
        SaveLws(Scene(look, creature_throw_seconds, false,
                      {{0.0f, Folded()},
                       {0.55f, crouch},
                       {creature_release_seconds, lunge},
                       {1.1f, settle},
                       {creature_throw_seconds, Folded()}}),
                _folder + "/" + _c.acting);
    }

    if (!_c.dying)
        return;
    // Dying: from the hit's pose it keels over on its side within the first second, kicks twice,
    // and lies still to the end.
    pose_c fallen = Spread(0.2f);
    fallen.sweep = 0.3f;
    fallen.body = {0.0f, 0.1f, 1.45f};
    // The lying body's side rests on the ground: the pivot drops to half the body's width above
    // the feet's level.
    fallen.lift = {0.0f, look.feet_y + look.body_radii.x + 0.05f - look.pivot.y, 0.0f};
    pose_c risen_start = start, risen_jolt = jolt;
    risen_start.lift.y += _c.dying_rise;
    risen_jolt.lift.y += _c.dying_rise;
    fallen.lift.y += _c.dying_rise;
    fallen.head_pitch = -0.9f;
    fallen.left_leg = 0.9f;
    fallen.right_leg = 0.5f;
    pose_c kick = fallen;
    kick.left_leg = 0.3f;
    kick.right_leg = 1.0f;
    SaveLws(Scene(look, creature_dying_seconds, false,
                  {{0.0f, risen_start},
                   {creature_hit_seconds, risen_jolt},
                   {1.0f, fallen},
                   {1.3f, kick},
                   {1.6f, fallen},
                   {1.9f, kick},
                   {2.3f, fallen},
                   {creature_dying_seconds, fallen}}),
            _folder + "/" + _c.dying);
}

// The loading picture of level _number: one of the birds turning before a country backdrop, the
// level's number in eggs above it, and a bar below that fills while the loader's progress (the
// picture's time) goes from 0 to 1. The picture's keys run on a little past 1 s, so that the
// last progress value still shows a moment of the picture rather than its end.
void MakeLoadingPicture(const std::string& _folder, int _number, const look_c& _look)
{
    art_canvas_c backdrop = GradientTexture(128, 128, {0.3f, 0.5f, 0.9f}, {0.85f, 0.9f, 0.95f});
    // The backdrop is the same image in every level (the engine caches images by bare file name
    // while levels stay loaded together); the eggs above it tell the levels apart.
    const art_canvas_c grass = GrassTexture(128, 41u);
    for (int y = 78; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            backdrop.At(x, y) = grass.At(x, y);
    backdrop.SavePng(_folder + "/ekran_tlo.png");
    StripeTexture(64, 8, {1.0f, 0.85f, 0.2f}, {0.95f, 0.55f, 0.1f}, true)
        .SavePng(_folder + "/ekran_pasek.png");

    part_c plate;
    plate.Quad({-6.0f, -4.5f, 0.0f}, {-6.0f, 4.5f, 0.0f}, {6.0f, 4.5f, 0.0f}, {6.0f, -4.5f, 0.0f},
               {0.0f, 0.0f, 1.0f},
               {.name = "Backdrop",
                .colour = {1.0f, 1.0f, 1.0f},
                .image = "ekran_tlo.png",
                .flat = true,
                .repeat = 1.0f,
                .axis = AXIS_Z,
                .size = {12.0f, 9.0f, 1.0f},
                .luminous = true});
    plate.Save(_folder + "/loading_plate.lwo");
    part_c bar;
    bar.Box({0.0f, -0.09f, -0.05f}, {3.0f, 0.09f, 0.0f},
            {.name = "Progress",
             .colour = {1.0f, 1.0f, 1.0f},
             .image = "ekran_pasek.png",
             .flat = true,
             .repeat = 1.0f,
             .axis = AXIS_Z,
             .size = {0.75f, 0.18f, 1.0f},
             .luminous = true});
    bar.Save(_folder + "/loading_bar.lwo");
    part_c trough;
    trough.Box({-1.56f, -0.13f, 0.0f}, {1.56f, 0.13f, 0.05f}, {"Trough", {0.2f, 0.12f, 0.05f}});
    trough.Save(_folder + "/loading_trough.lwo");

    constexpr float seconds = 1.2f;
    // The bird, 6 units ahead, turning from one side to the other; the bar and the eggs a unit
    // nearer.
    const float depth = 6.0f;
    const float stand = -1.15f - _look.feet_y;
    pose_c left = Folded(), right = Folded();
    left.lift = {0.0f, stand, depth};
    left.body.x = -0.6f;
    right.lift = left.lift;
    right.body.x = 0.6f;
    right.head_pitch = 0.15f;
    lws_scene_c scene = Scene(_look, seconds, false, {{0.0f, left}, {seconds, right}});
    scene.ambient_color = vector3_c{1.0f, 1.0f, 1.0f};
    scene.ambient_intensity = 0.45f;
    scene.backdrop_color = vector3_c{0.0f, 0.0f, 0.0f};

    lws_camera_c camera;
    camera.name = "Camera";
    camera.parameters = {"Looping 0"};
    scene.cameras.push_back(camera);

    lws_object_c back;
    back.file = "loading_plate.lwo";
    back.motion = lws_motion_c::Still({0.0f, 0.0f, 9.0f});
    scene.objects.push_back(back);
    lws_object_c frame;
    frame.file = "loading_trough.lwo";
    frame.motion = lws_motion_c::Still({0.0f, -1.3f, depth - 1.0f});
    scene.objects.push_back(frame);
    // The bar grows from nothing at 0 s to its whole length at 1 s and stays full.
    lws_object_c fill;
    fill.file = "loading_bar.lwo";
    fill.motion = lws_motion_c{};
    const vector3_c bar_at{-1.5f, -1.3f, depth - 1.01f};
    fill.motion.Key(0.0f, bar_at, {0.0f, 0.0f, 0.0f}, {0.01f, 1.0f, 1.0f});
    fill.motion.Key(1.0f, bar_at, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    fill.motion.Key(seconds, bar_at, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    scene.objects.push_back(fill);
    // As many eggs as the level's number, rocking.
    for (int i = 0; i < _number; ++i)
    {
        lws_object_c egg;
        egg.file = "jajko.lwo";
        egg.motion = lws_motion_c{};
        const vector3_c at{0.4f * (static_cast<float>(i) - 0.5f * static_cast<float>(_number - 1)), 1.1f,
                           depth - 1.0f};
        egg.motion.Key(0.0f, at, {0.0f, 0.0f, -0.3f}, {1.4f, 1.4f, 1.4f});
        egg.motion.Key(seconds, at, {0.0f, 0.0f, 0.3f}, {1.4f, 1.4f, 1.4f});
        scene.objects.push_back(egg);
    }
    char name[64];
    std::snprintf(name, sizeof(name), "/loading_level_%d.lws", _number);
    SaveLws(scene, _folder + name);
}

// The egg: a little taller than wide, the broken one a yolk in a splash of white.
void SaveEggs(const std::string& _folder)
{
    const skin_c shell{"Shell", {1.0f, 0.96f, 0.88f}, nullptr, false, 1.0f, 0.4f};
    part_c egg;
    egg.Ellipsoid({0.0f, 0.0f, 0.0f}, {0.1f, 0.1f, 0.14f}, pi / 2.0f, 0.0f, shell, 10, 8);
    egg.Save(_folder + "/jajko.lwo");
    part_c broken;
    broken.Ellipsoid({0.0f, 0.0f, 0.0f}, {0.16f, 0.025f, 0.13f}, 0.0f, 0.3f, {"White", {0.97f, 0.97f, 0.92f}},
                     10, 5);
    broken.Ellipsoid({0.02f, 0.03f, 0.0f}, {0.06f, 0.04f, 0.06f}, 0.0f, 0.0f,
                     {"Yolk", {1.0f, 0.72f, 0.08f}, nullptr, false, 1.0f, 0.5f}, 8, 5);
    for (float turn : {0.4f, 2.3f, 4.1f})
        broken.Ellipsoid(Turn({0.0f, 0.06f, 0.12f}, 0.0f, turn), {0.06f, 0.05f, 0.04f}, 0.4f, turn, shell, 6,
                         4);
    broken.Save(_folder + "/jajko_zbite.lwo");
}

} // namespace

std::vector<std::string> CreatureSceneFiles()
{
    return {"kura_chuda_fruwa.lws",      "kura_chuda_biegnie.lws",
            "kura_chuda_hit_idacy.lws",  "kura_chuda_rzuca.lws",
            "kura_chuda_smierc.lws",     "kura_gruba1_fruwa.lws",
            "kura_gruba1_idzie.lws",     "kura_gruba1_hit_fruwajacy.lws",
            "kura_gruba1_hit_idacy.lws", "kura_gruba1_rzuca.lws",
            "kura_gruba1_smierc.lws",    "kogut_idzie.lws",
            "kogut_smierc.lws",          "kogut_pieje.lws"};
}

void MakeCreatureContent(const std::string& _root)
{
    for (std::size_t n = 0; n < LevelContent().size(); ++n)
    {
        const std::string folder = _root + "/" + LevelContent()[n].directory;
        SaveTextures(folder);
        for (const look_c* look : {&slim, &fat, &rooster})
            SaveParts(folder, *look);
        // Scenes that two kinds share are written once, by the walking kind.
        MakeCreature(folder, {&slim, "kura_chuda_fruwa.lws", Fly, 0.4f, nullptr, nullptr, nullptr, true});
        MakeCreature(folder, {&slim, "kura_chuda_biegnie.lws", Run, 0.4f, "kura_chuda_hit_idacy.lws",
                              "kura_chuda_rzuca.lws", "kura_chuda_smierc.lws", false});
        MakeCreature(folder, {&fat, "kura_gruba1_fruwa.lws", Fly, 0.5f, "kura_gruba1_hit_fruwajacy.lws",
                              nullptr, nullptr, true});
        MakeCreature(folder, {&fat, "kura_gruba1_idzie.lws", Walk, 0.6f, "kura_gruba1_hit_idacy.lws",
                              "kura_gruba1_rzuca.lws", "kura_gruba1_smierc.lws", false, -fat.feet_y});
        MakeCreature(folder, {&rooster, "kogut_idzie.lws", Strut, 0.8f, nullptr, "kogut_pieje.lws",
                              "kogut_smierc.lws", false});
        SaveEggs(folder);
        const look_c* pictured[4] = {&slim, &fat, &slim, &rooster};
        MakeLoadingPicture(folder, static_cast<int>(n) + 1, *pictured[n]);

        const char* acting = "Attacking";
        auto script =
            [&](const char* _name, const char* _moving, const char* _shot, const char* _act, const char* _hit)
        {
            WriteText(folder + "/" + _name, std::string("Moving ") + _moving + "\nShot " + _shot + "\n" +
                                                acting + " " + _act + "\nHit " + _hit + "\n");
        };
        script("SlimFastChickenFlying.zvk", "kura_chuda_fruwa.lws", "kura_chuda_smierc.lws",
               "kura_chuda_rzuca.lws", "kura_chuda_hit_idacy.lws");
        script("SlimFastChickenWalking.zvk", "kura_chuda_biegnie.lws", "kura_chuda_smierc.lws",
               "kura_chuda_rzuca.lws", "kura_chuda_hit_idacy.lws");
        script("SlowFatChickenFlying.zvk", "kura_gruba1_fruwa.lws", "kura_gruba1_smierc.lws",
               "kura_gruba1_rzuca.lws", "kura_gruba1_hit_fruwajacy.lws");
        script("SlowFatChickenWalking.zvk", "kura_gruba1_idzie.lws", "kura_gruba1_smierc.lws",
               "kura_gruba1_rzuca.lws", "kura_gruba1_hit_idacy.lws");
        acting = "Crowing";
        script("Rooster.zvk", "kogut_idzie.lws", "kogut_smierc.lws", "kogut_pieje.lws", "kogut_smierc.lws");
    }
}
