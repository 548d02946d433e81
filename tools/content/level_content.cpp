#include "tools/content/level_content.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/texture_def.h"
#include "tools/content/content_maths.h"
#include "tools/content/model_kit.h"
#include "tools/content/texture_art.h"
#include "tools/lws/lws_writer.h"
#include "tools/terrain/terrain_writer.h"
#include "tools/testing/recording_renderer.h"

namespace
{
// Points, clocks and chickens are set from play (the level bot of the game's tests): a player who
// turns the view at most 300 degrees a second, holds the crosshair on a target 0.3 s before each
// shot, misses one shot in three and keeps to the shotgun (the uzi the rooster brings makes every level far
// easier) reaches each level's points with about a third to spare. Eggs are what decide it: with the
// shotgun's 1.5 s between shots, more chickens than this throw faster than a player can shoot them or their
// eggs, and every egg that lands takes 5 s off the clock (with eight and ten chickens in the last two levels,
// such a player lost more than half of each clock to eggs and scored well under half the points). A hit is
// worth the score factor times the chicken's distance along z, so far chickens, and those ahead of
// or behind the player, are worth the most.
const std::vector<level_content_info_c> levels = {
    {"Level1", 5, 150, 600, {0, 1, 1, 2}},
    {"Level2", 0, 180, 800, {1, 1, 1, 2}},
    {"Level3", 0, 240, 1800, {1, 1, 1, 2}},
    {"Level4", 0, 300, 1900, {1, 2, 1, 2}},
};

struct point_c
{
    float x;
    float z;
};

// ---- Meshes ----------------------------------------------------------------------------------------

// How an image is laid on a surface, and the surface's own settings.
struct texture_c
{
    image_map_c image;
    // A material parameter line for the surface (e.g. "AlphaThreshold 0.5"), or none.
    const char* parameters = nullptr;
    // Light of its own, so that a card lit from behind is not black.
    float luminosity = 0.0f;
};

// One layer of polygons, every surface seen from both sides.
class mesh_c : public model_c
{
public:
    // A flat colour; _luminosity gives it light of its own.
    std::uint16_t Surface(const std::string& _name, const vector3_c& _color, float _luminosity = 0.0f)
    {
        return model_c::Surface(Look(_name, _color, _luminosity));
    }

    // A surface showing an image, lit like the flat ones.
    std::uint16_t Surface(const std::string& _name, const texture_c& _texture)
    {
        lwo2_surface_c surface = Look(_name, {1.0f, 1.0f, 1.0f}, _texture.luminosity);
        if (_texture.parameters)
            surface.comment = _texture.parameters;
        image_map_c image = _texture.image;
        image.full_placement = true;
        return model_c::Surface(surface, &image);
    }

    // An axis-aligned box from _low to _high.
    void Box(const vector3_c& _low, const vector3_c& _high, std::uint16_t _surface)
    {
        const float x0 = _low.x, y0 = _low.y, z0 = _low.z, x1 = _high.x, y1 = _high.y, z1 = _high.z;
        Polygon({{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}, _surface);
        Polygon({{x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}}, _surface);
        Polygon({{x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}}, _surface);
        Polygon({{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, _surface);
        Polygon({{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}, _surface);
        Polygon({{x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}}, _surface);
    }

    // An upright prism of _sides faces around the y axis, from radius _bottom at _y0 to _top at _y1,
    // closed at the top.
    void Prism(int _sides, float _y0, float _y1, float _bottom, float _top, std::uint16_t _surface)
    {
        std::vector<vector3_c> cap;
        for (int i = 0; i < _sides; ++i)
        {
            const float a0 = 2.0f * pi * static_cast<float>(i) / static_cast<float>(_sides);
            const float a1 = 2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(_sides);
            Polygon({{std::cos(a0) * _bottom, _y0, std::sin(a0) * _bottom},
                     {std::cos(a0) * _top, _y1, std::sin(a0) * _top},
                     {std::cos(a1) * _top, _y1, std::sin(a1) * _top},
                     {std::cos(a1) * _bottom, _y0, std::sin(a1) * _bottom}},
                    _surface);
            cap.push_back({std::cos(a0) * _top, _y1, std::sin(a0) * _top});
        }
        if (_top > 0.0f)
            Polygon(cap, _surface);
    }

private:
    static lwo2_surface_c Look(const std::string& _name, const vector3_c& _color, float _luminosity)
    {
        lwo2_surface_c surface;
        surface.name = _name;
        surface.color = lwo2_vector_value_c{_color, 0};
        surface.diffuse = lwo2_value_c{0.9f, 0};
        if (_luminosity > 0.0f)
            surface.luminosity = lwo2_value_c{_luminosity, 0};
        surface.sidedness = 3;
        return surface;
    }
};

// ---- Level layout ----------------------------------------------------------------------------------

// Where each level keeps its pond (levels 2 to 4), beyond every creature location.
struct pond_c
{
    bool present;
    point_c centre;
    float radius;
};

pond_c Pond(int _number)
{
    switch (_number)
    {
    case 2:
        return {true, {-48.0f, 92.0f}, 16.0f};
    case 3:
        return {true, {55.0f, 88.0f}, 18.0f};
    case 4:
        return {true, {-70.0f, -80.0f}, 18.0f};
    default:
        return {false, {0.0f, 0.0f}, 0.0f};
    }
}

// The ground's height at (x, z): gentle hills around ground_height, the same height at the middle,
// and the pond's hollow.
float GroundAt(int _number, float _x, float _z)
{
    float y = ground_height + 0.6f * std::sin(_x * 0.05f) * std::sin(_z * 0.043f) *
                                  std::min(1.0f, std::sqrt(_x * _x + _z * _z) / 30.0f);
    const pond_c pond = Pond(_number);
    if (pond.present)
    {
        const float d = std::hypot(_x - pond.centre.x, _z - pond.centre.z) / (pond.radius * 1.25f);
        if (d < 1.0f)
            y -= 2.5f * (1.0f - d * d) * (1.0f - d * d);
    }
    return y;
}

// The surface of the pond, a little under the ground at the hollow's rim.
float WaterLevel()
{
    return ground_height - 0.45f;
}

// Points on a ring: levels 1 and 2 use the angles the view reaches, 3 and 4 all round.
std::vector<std::pair<float, float>> Ring(int _count, float _radius, float _from, float _to)
{
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < _count; ++i)
    {
        const float a = _from + (_to - _from) * (static_cast<float>(i) + 0.5f) / static_cast<float>(_count);
        points.push_back({std::round(std::sin(a) * _radius * 10.0f) / 10.0f,
                          std::round(std::cos(a) * _radius * 10.0f) / 10.0f});
    }
    return points;
}

struct routes_c
{
    std::vector<std::pair<float, float>> walking;
    std::vector<std::pair<float, float>> flying;
    std::vector<std::pair<float, float>> hiding;
    std::vector<std::pair<float, float>> rooster_starts;
    std::vector<std::pair<float, float>> rooster_destinations;
};

routes_c Routes(int _number, bool _aim_line)
{
    const bool all_round = _number >= 3;
    // Levels 1 and 2: a little inside the view limits, so that a start is never at the very edge.
    const float from = all_round ? -pi : view_angle_lowest + 0.05f;
    const float to = all_round ? pi : view_angle_highest - 0.05f;
    routes_c routes;
    routes.walking =
        _aim_line ? std::vector<std::pair<float, float>>{{0.0f, 60.0f}} : Ring(6 + _number, 60.0f, from, to);
    routes.flying = Ring(4 + _number, 70.0f, from, to);
    routes.hiding = Ring(5, 45.0f, from, to);
    // The rooster starts in front of the player and crosses the view from side to side (in levels 3
    // and 4 one route goes on past the player's side to behind).
    switch (_number)
    {
    case 1:
        routes.rooster_starts = {{-35.0f, 42.0f}, {38.0f, 48.0f}};
        routes.rooster_destinations = {{36.0f, 36.0f}, {-34.0f, 52.0f}};
        break;
    case 2:
        routes.rooster_starts = {{-40.0f, 38.0f}, {40.0f, 55.0f}};
        routes.rooster_destinations = {{38.0f, 30.0f}, {-38.0f, 46.0f}};
        break;
    case 3:
        routes.rooster_starts = {{-40.0f, 30.0f}, {40.0f, 40.0f}, {10.0f, 55.0f}};
        routes.rooster_destinations = {{40.0f, 22.0f}, {-40.0f, 45.0f}, {-45.0f, -35.0f}};
        break;
    default:
        routes.rooster_starts = {{-42.0f, 26.0f}, {42.0f, 38.0f}, {-15.0f, 50.0f}};
        routes.rooster_destinations = {{42.0f, 30.0f}, {-40.0f, 42.0f}, {50.0f, -30.0f}};
        break;
    }
    return routes;
}

// Distance from p to the segment a-b, in the ground plane.
float SegmentDistance(point_c _p, point_c _a, point_c _b)
{
    const float dx = _b.x - _a.x, dz = _b.z - _a.z;
    const float length2 = dx * dx + dz * dz;
    float t = length2 > 0.0f ? ((_p.x - _a.x) * dx + (_p.z - _a.z) * dz) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(_p.x - (_a.x + t * dx), _p.z - (_a.z + t * dz));
}

// The lines the creatures run along: every start to the player and every rooster route, and in
// level 1 the line straight ahead (the aiming tests start a chicken there).
std::vector<std::pair<point_c, point_c>> Lanes(int _number, const routes_c& _routes)
{
    std::vector<std::pair<point_c, point_c>> lanes;
    for (const auto* list : {&_routes.walking, &_routes.flying})
        for (const auto& [x, z] : *list)
            lanes.push_back({{x, z}, {0.0f, 0.0f}});
    for (std::size_t i = 0; i < _routes.rooster_starts.size(); ++i)
        lanes.push_back({{_routes.rooster_starts[i].first, _routes.rooster_starts[i].second},
                         {_routes.rooster_destinations[i].first, _routes.rooster_destinations[i].second}});
    if (_number == 1)
        lanes.push_back({{0.0f, 70.0f}, {0.0f, 0.0f}});
    return lanes;
}

// ---- Props -----------------------------------------------------------------------------------------

// A fence segment 8 units long along x, its posts and two rails.
void MakeFence(const std::string& _path)
{
    mesh_c mesh;
    const std::uint16_t wood =
        mesh.Surface("Wood", texture_c{{"drewno.png", PROJECTION_CUBIC, AXIS_X, {2.0f, 2.0f, 2.0f}}});
    for (float x : {-4.0f, 0.0f, 4.0f})
        mesh.Box({x - 0.15f, -0.3f, -0.15f}, {x + 0.15f, 1.6f, 0.15f}, wood);
    mesh.Box({-4.0f, 0.5f, -0.08f}, {4.0f, 0.7f, 0.08f}, wood);
    mesh.Box({-4.0f, 1.1f, -0.08f}, {4.0f, 1.3f, 0.08f}, wood);
    mesh.Save(_path);
}

void MakeCrate(const std::string& _path)
{
    mesh_c mesh;
    const std::uint16_t wood = mesh.Surface(
        "Crate",
        texture_c{{"skrzynia.png", PROJECTION_CUBIC, AXIS_X, {2.0f, 2.0f, 2.0f}, {0.0f, 1.0f, 0.0f}}});
    mesh.Box({-1.0f, -0.2f, -1.0f}, {1.0f, 2.0f, 1.0f}, wood);
    mesh.Save(_path);
}

// A round hay bale lying on its side, a wide barrier.
void MakeHay(const std::string& _path)
{
    mesh_c mesh;
    const std::uint16_t hay =
        mesh.Surface("Hay", texture_c{{"siano.png", PROJECTION_CUBIC, AXIS_X, {2.0f, 2.0f, 2.0f}}});
    mesh.Box({-3.0f, -0.2f, -1.5f}, {3.0f, 2.2f, 1.5f}, hay);
    mesh.Box({-2.6f, 2.2f, -1.2f}, {2.6f, 2.6f, 1.2f}, hay);
    mesh.Save(_path);
}

// A tree: a tapering trunk and a crown of crossed leaf cards.
void MakeTree(const std::string& _path)
{
    mesh_c mesh;
    const std::uint16_t bark = mesh.Surface(
        "Bark",
        texture_c{{"kora.png", PROJECTION_CYLINDRICAL, AXIS_Y, {1.0f, 5.8f, 1.0f}, {0.0f, 2.6f, 0.0f}}});
    mesh.Prism(7, -0.3f, 5.5f, 0.55f, 0.3f, bark);
    // Two crossed cards and a lower, wider pair turned half way, each card its own projection.
    struct card_c
    {
        const char* name;
        axis_e axis;
        float y0, y1, r;
    };
    for (const card_c& card :
         {card_c{"LeavesZ", AXIS_Z, 3.5f, 11.5f, 4.0f}, card_c{"LeavesX", AXIS_X, 3.5f, 11.5f, 4.0f}})
    {
        const float mid = (card.y0 + card.y1) * 0.5f;
        const std::uint16_t leaves =
            mesh.Surface(card.name, texture_c{{"liscie.png",
                                               PROJECTION_PLANAR,
                                               card.axis,
                                               {2.0f * card.r, card.y1 - card.y0, 2.0f * card.r},
                                               {0.0f, mid, 0.0f}},
                                              "AlphaThreshold 0.5",
                                              0.35f});
        if (card.axis == AXIS_Z)
            mesh.Polygon({{-card.r, card.y0, 0.0f},
                          {-card.r, card.y1, 0.0f},
                          {card.r, card.y1, 0.0f},
                          {card.r, card.y0, 0.0f}},
                         leaves);
        else
            mesh.Polygon({{0.0f, card.y0, -card.r},
                          {0.0f, card.y1, -card.r},
                          {0.0f, card.y1, card.r},
                          {0.0f, card.y0, card.r}},
                         leaves);
    }
    const std::uint16_t top = mesh.Surface(
        "LeavesY",
        texture_c{{"liscie.png", PROJECTION_PLANAR, AXIS_Y, {8.0f, 8.0f, 8.0f}, {0.0f, 8.0f, 0.0f}},
                  "AlphaThreshold 0.5",
                  0.35f});
    mesh.Polygon({{-4.0f, 8.0f, -4.0f}, {-4.0f, 8.0f, 4.0f}, {4.0f, 8.0f, 4.0f}, {4.0f, 8.0f, -4.0f}}, top);
    mesh.Save(_path);
}

// A low bush: three crossed leaf cards.
void MakeBush(const std::string& _path)
{
    mesh_c mesh;
    for (int i = 0; i < 2; ++i)
    {
        const axis_e axis = i == 0 ? AXIS_Z : AXIS_X;
        const std::uint16_t leaves = mesh.Surface(
            i == 0 ? "BushZ" : "BushX",
            texture_c{{"krzak.png", PROJECTION_PLANAR, axis, {3.6f, 2.8f, 3.6f}, {0.0f, 1.2f, 0.0f}},
                      "AlphaThreshold 0.5",
                      0.35f});
        if (axis == AXIS_Z)
            mesh.Polygon({{-1.8f, -0.2f, 0.0f}, {-1.8f, 2.6f, 0.0f}, {1.8f, 2.6f, 0.0f}, {1.8f, -0.2f, 0.0f}},
                         leaves);
        else
            mesh.Polygon({{0.0f, -0.2f, -1.8f}, {0.0f, 2.6f, -1.8f}, {0.0f, 2.6f, 1.8f}, {0.0f, -0.2f, 1.8f}},
                         leaves);
    }
    mesh.Save(_path);
}

// A rough boulder: a squashed, uneven prism.
void MakeRock(const std::string& _path)
{
    mesh_c mesh;
    const std::uint16_t stone =
        mesh.Surface("Stone", texture_c{{"kamien.png", PROJECTION_CUBIC, AXIS_X, {2.0f, 2.0f, 2.0f}}});
    art_random_c random(17);
    constexpr int sides = 7;
    std::vector<float> radii;
    for (int i = 0; i < sides; ++i)
        radii.push_back(random.Range(1.1f, 1.6f));
    std::vector<vector3_c> top;
    for (int i = 0; i < sides; ++i)
    {
        const int j = (i + 1) % sides;
        const float a0 = 2.0f * pi * static_cast<float>(i) / sides,
                    a1 = 2.0f * pi * static_cast<float>(j) / sides;
        const vector3_c b0{std::cos(a0) * radii[i], -0.4f, std::sin(a0) * radii[i]};
        const vector3_c b1{std::cos(a1) * radii[j], -0.4f, std::sin(a1) * radii[j]};
        const vector3_c m0{std::cos(a0) * radii[i] * 0.95f, 0.7f, std::sin(a0) * radii[i] * 0.95f};
        const vector3_c m1{std::cos(a1) * radii[j] * 0.95f, 0.7f, std::sin(a1) * radii[j] * 0.95f};
        mesh.Polygon({b0, m0, m1, b1}, stone);
        const vector3_c t0{m0.x * 0.5f, 1.3f, m0.z * 0.5f};
        const vector3_c t1{m1.x * 0.5f, 1.3f, m1.z * 0.5f};
        mesh.Polygon({m0, t0, t1, m1}, stone);
        top.push_back(t0);
    }
    mesh.Polygon(top, stone);
    mesh.Save(_path);
}

// A cottage with a chimney on the roof's right (+x) half; its chimney top is at (3, 9.5, 0).
void MakeHouse(const std::string& _path)
{
    mesh_c mesh;
    const std::uint16_t wall =
        mesh.Surface("Wall", texture_c{{"sciana.png", PROJECTION_CUBIC, AXIS_X, {4.0f, 4.0f, 4.0f}}});
    const std::uint16_t roof =
        mesh.Surface("Roof", texture_c{{"dach.png", PROJECTION_PLANAR, AXIS_Z, {3.0f, 3.0f, 3.0f}}});
    const std::uint16_t roof_side =
        mesh.Surface("RoofSide", texture_c{{"dach.png", PROJECTION_PLANAR, AXIS_X, {3.0f, 3.0f, 3.0f}}});
    const std::uint16_t door = mesh.Surface("Door", vector3_c{0.3f, 0.18f, 0.08f});
    const std::uint16_t glass = mesh.Surface("Window", vector3_c{0.25f, 0.35f, 0.45f});
    mesh.Box({-6.0f, -0.5f, -4.0f}, {6.0f, 4.5f, 4.0f}, wall);
    // Gables and the two roof planes.
    for (float x : {-6.0f, 6.0f})
        mesh.Polygon({{x, 4.5f, -4.0f}, {x, 8.0f, 0.0f}, {x, 4.5f, 4.0f}}, wall);
    mesh.Polygon({{-6.6f, 4.2f, -4.6f}, {-6.6f, 8.2f, 0.0f}, {6.6f, 8.2f, 0.0f}, {6.6f, 4.2f, -4.6f}},
                 roof_side);
    mesh.Polygon({{-6.6f, 4.2f, 4.6f}, {-6.6f, 8.2f, 0.0f}, {6.6f, 8.2f, 0.0f}, {6.6f, 4.2f, 4.6f}}, roof);
    mesh.Box({2.5f, 6.0f, -0.5f}, {3.5f, 9.5f, 0.5f}, wall);
    // Door and windows on both long sides.
    for (float z : {-4.05f, 4.05f})
    {
        mesh.Polygon({{-0.8f, -0.5f, z}, {-0.8f, 2.6f, z}, {0.8f, 2.6f, z}, {0.8f, -0.5f, z}}, door);
        for (float x : {-3.8f, 3.8f})
            mesh.Polygon({{x - 0.8f, 1.5f, z}, {x - 0.8f, 3.0f, z}, {x + 0.8f, 3.0f, z}, {x + 0.8f, 1.5f, z}},
                         glass);
    }
    mesh.Save(_path);
}

// A tuft of grass: three crossed blades.
void MakeGrass(const std::string& _path)
{
    mesh_c mesh;
    const std::uint16_t blade = mesh.Surface("Grass", vector3_c{0.35f, 0.72f, 0.22f}, 0.35f);
    for (int i = 0; i < 3; ++i)
    {
        const float a = pi * static_cast<float>(i) / 3.0f;
        const float dx = std::cos(a) * 0.8f, dz = std::sin(a) * 0.8f;
        mesh.Polygon(
            {{-dx, 0.0f, -dz}, {-dx * 0.3f, 1.2f, -dz * 0.3f}, {dx * 0.3f, 1.2f, dz * 0.3f}, {dx, 0.0f, dz}},
            blade);
    }
    mesh.Save(_path);
}

// The name of a file of level _number's own look, such as "trawa_2.png". The engine caches images
// and object shapes by their bare file names and keeps the levels loaded side by side, so a file
// that differs from level to level needs a name that no other level uses.
std::string OwnFile(const char* _stem, int _number, const char* _extension)
{
    return std::string(_stem) + "_" + std::to_string(_number) + _extension;
}

// The ground: a grid of gentle hills (GroundAt), grass with patches of bare earth.
void MakeGround(const std::string& _path, int _number)
{
    const std::string grass_image = OwnFile("trawa", _number, ".png");
    const std::string earth_image = OwnFile("ziemia", _number, ".png");
    mesh_c mesh;
    const std::uint16_t grass =
        mesh.Surface("Ground", texture_c{{grass_image, PROJECTION_PLANAR, AXIS_Y, {9.0f, 9.0f, 9.0f}}});
    const std::uint16_t earth =
        mesh.Surface("Earth", texture_c{{earth_image, PROJECTION_PLANAR, AXIS_Y, {7.0f, 7.0f, 7.0f}}});
    constexpr int cells = 30;
    const float step = 2.0f * ground_reach / cells;
    const pond_c pond = Pond(_number);
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
        {
            const float x0 = -ground_reach + step * static_cast<float>(i);
            const float z0 = -ground_reach + step * static_cast<float>(j);
            const float x1 = x0 + step, z1 = z0 + step;
            const float cx = (x0 + x1) * 0.5f, cz = (z0 + z1) * 0.5f;
            // Bare earth in noisy patches and around the pond.
            const bool near_pond =
                pond.present && std::hypot(cx - pond.centre.x, cz - pond.centre.z) < pond.radius * 1.3f;
            const bool bare = near_pond || FractalNoise(cx * 0.03f + 5.0f, cz * 0.03f + 5.0f,
                                                        static_cast<std::uint32_t>(_number), 64, 3) > 0.64f;
            mesh.Polygon({{x0, GroundAt(_number, x0, z0), z0},
                          {x0, GroundAt(_number, x0, z1), z1},
                          {x1, GroundAt(_number, x1, z1), z1},
                          {x1, GroundAt(_number, x1, z0), z0}},
                         bare ? earth : grass);
        }
    mesh.Save(_path);
}

// ---- Textures --------------------------------------------------------------------------------------

struct level_look_c
{
    sky_colours_c sky;
    // Multiplies the ground, leaves and hills.
    vector3_c ground_tint;
    vector3_c sun_color;
    float sun_intensity;
    float ambient;
    // The sun's heading and pitch.
    float sun_heading;
    float sun_pitch;
};

// A clear noon, a hazy day, a warm late afternoon and a dusk.
const level_look_c looks[4] = {
    {{{0.22f, 0.45f, 0.85f}, {0.72f, 0.84f, 0.96f}, {0.42f, 0.5f, 0.36f}, 0.4f},
     {1.0f, 1.0f, 1.0f},
     {1.0f, 0.96f, 0.88f},
     0.95f,
     0.45f,
     0.5f,
     0.75f},
    {{{0.3f, 0.48f, 0.78f}, {0.78f, 0.84f, 0.9f}, {0.45f, 0.5f, 0.4f}, 0.6f},
     {0.95f, 1.0f, 0.9f},
     {1.0f, 0.95f, 0.85f},
     0.85f,
     0.5f,
     -0.6f,
     0.6f},
    {{{0.28f, 0.4f, 0.72f}, {0.98f, 0.78f, 0.55f}, {0.5f, 0.45f, 0.35f}, 0.35f},
     {1.1f, 0.95f, 0.7f},
     {1.0f, 0.82f, 0.6f},
     0.9f,
     0.45f,
     0.25f,
     0.3f},
    {{{0.12f, 0.18f, 0.42f}, {0.85f, 0.55f, 0.45f}, {0.3f, 0.3f, 0.3f}, 0.3f},
     {0.8f, 0.85f, 0.8f},
     {1.0f, 0.7f, 0.55f},
     0.8f,
     0.42f,
     2.6f,
     0.15f},
};

const level_look_c& Look(int _number)
{
    return looks[std::clamp(_number, 1, 4) - 1];
}

// The sky box's face file names (each level's own, see OwnFile), in the engine's face order.
const char* const sky_faces[6] = {"niebo_prawo", "niebo_lewo",  "niebo_gora",
                                  "niebo_dol",   "niebo_przod", "niebo_tyl"};

// The forest's picture strip: three kinds of tree side by side on transparency.
art_canvas_c ForestStrip(std::uint32_t _seed, const vector3_c& _tint)
{
    constexpr int width = 64, height = 128, kinds = 3;
    art_canvas_c strip(width * kinds, height);
    const art_canvas_c bark = BarkTexture(32, _seed);
    for (int kind = 0; kind < kinds; ++kind)
    {
        art_canvas_c leaves = LeavesTexture(64, _seed + static_cast<std::uint32_t>(kind) * 3u);
        leaves.Tint({_tint.x * (kind == 2 ? 0.8f : 1.0f), _tint.y, _tint.z * (kind == 1 ? 1.3f : 1.0f)});
        const int left = kind * width;
        // The trunk.
        for (int y = height / 2; y < height; ++y)
            for (int x = width / 2 - 3; x <= width / 2 + 3; ++x)
                strip.At(left + x, y) = bark.At(x % 32, y % 32);
        // The crown: the leaf cluster stretched over the upper part, a pine (kind 1) narrowing up.
        const int crown_bottom = kind == 1 ? height - 16 : height * 3 / 4;
        for (int y = 0; y < crown_bottom; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float v = static_cast<float>(y) / static_cast<float>(crown_bottom);
                float u = (static_cast<float>(x) + 0.5f) / width;
                if (kind == 1)
                {
                    // A cone: the crown's half width grows with v.
                    const float half = 0.08f + 0.42f * v;
                    u = 0.5f + (u - 0.5f) * 0.5f / half;
                    if (u < 0.0f || u >= 1.0f)
                        continue;
                }
                const int sx = std::clamp(static_cast<int>(u * 64.0f), 0, 63);
                const int sy = std::clamp(static_cast<int>(v * 64.0f), 0, 63);
                const vector4_c& leaf = leaves.At(sx, sy);
                if (leaf.w > 0.0f)
                    strip.Blend(left + x, y, {leaf.x, leaf.y, leaf.z, 1.0f}, leaf.w);
            }
    }
    // Hard alpha: the forest draws with an alpha test.
    for (int y = 0; y < strip.GetHeight(); ++y)
        for (int x = 0; x < strip.GetWidth(); ++x)
            strip.At(x, y).w = strip.At(x, y).w >= 0.5f ? 1.0f : 0.0f;
    return strip;
}

// Writes the level's images into its folder.
void MakeTextures(const std::string& _folder, int _number)
{
    const level_look_c& look = Look(_number);
    const std::uint32_t seed = static_cast<std::uint32_t>(_number) * 1000u;
    // The props, the pond's shape and its caustics look the same in every level: their files are
    // the same bytes under the same names.
    const std::uint32_t shared_seed = 1000u;
    const vector3_c& shared_tint = Look(1).ground_tint;
    auto save = [&_folder](art_canvas_c _canvas, const std::string& _file, const vector3_c& _tint)
    {
        _canvas.Tint(_tint);
        _canvas.SavePng(_folder + "/" + _file);
    };
    const vector3_c none{1.0f, 1.0f, 1.0f};
    save(GrassTexture(128, seed + 1), OwnFile("trawa", _number, ".png"), look.ground_tint);
    save(DirtTexture(128, seed + 2), OwnFile("ziemia", _number, ".png"), none);
    save(WoodTexture(128, shared_seed + 3), "drewno.png", none);
    save(WoodTexture(64, shared_seed + 4), "skrzynia.png", {1.15f, 1.05f, 0.9f});
    save(GrassTexture(128, shared_seed + 5), "siano.png", {2.0f, 1.45f, 0.55f});
    save(BarkTexture(64, shared_seed + 6), "kora.png", none);
    save(LeavesTexture(128, shared_seed + 7), "liscie.png", shared_tint);
    save(LeavesTexture(64, shared_seed + 8), "krzak.png",
         {shared_tint.x * 0.9f, shared_tint.y * 1.05f, 0.8f});
    save(DirtTexture(64, shared_seed + 9), "kamien.png", {1.1f, 1.25f, 1.45f});
    save(StripeTexture(64, 8, {0.75f, 0.68f, 0.55f}, {0.68f, 0.6f, 0.48f}, false), "sciana.png", none);
    save(StripeTexture(64, 8, {0.55f, 0.2f, 0.14f}, {0.42f, 0.15f, 0.1f}, false), "dach.png", none);

    for (int face = 0; face < 6; ++face)
    {
        save(SkyFace(128, static_cast<sky_face_e>(face), look.sky, seed + 20),
             OwnFile(sky_faces[face], _number, ".png"), none);
    }
    save(FlareGlow(128, look.sun_color, 8, seed + 30), OwnFile("slonce", _number, ".png"), none);
    save(ForestStrip(seed + 40, look.ground_tint), OwnFile("las", _number, ".png"), none);

    // The forest's density: a ring between 118 and 148 units from the player, broken by noise
    // (the forest's square is 340 units wide); levels 1 and 2 only plant in front of the player.
    {
        constexpr int side = 16;
        constexpr float extent = 340.0f;
        art_canvas_c density(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const float wx = (static_cast<float>(x) + 0.5f) / side * extent - extent * 0.5f;
                const float wz = extent * 0.5f - (static_cast<float>(y) + 0.5f) / side * extent;
                const float r = std::hypot(wx, wz);
                float d = r > 118.0f && r < 148.0f ? 1.0f : 0.0f;
                if (_number <= 2 && wz < -30.0f)
                    d = 0.0f;
                d *= FractalNoise(static_cast<float>(x) * 0.25f, static_cast<float>(y) * 0.25f, seed + 41, 8,
                                  2) > 0.4f
                         ? 1.0f
                         : 0.35f;
                density.At(x, y) = {d, d, d, 1.0f};
            }
        density.SavePng(_folder + "/" + OwnFile("las_gestosc", _number, ".png"));
    }

    if (Pond(_number).present)
    {
        // The pond's shape: a disc with a wavy rim; the reflection: the sky faces in a strip.
        constexpr int side = 32;
        art_canvas_c shape(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const float u = (static_cast<float>(x) + 0.5f) / side * 2.0f - 1.0f;
                const float v = (static_cast<float>(y) + 0.5f) / side * 2.0f - 1.0f;
                const float rim =
                    0.82f +
                    0.12f * (ValueNoise(std::atan2(v, u) * 1.5f + 4.0f, 0.5f, shared_seed + 50, 64) - 0.5f);
                const float d = std::hypot(u, v) < rim ? 1.0f : 0.0f;
                shape.At(x, y) = {d, d, d, 1.0f};
            }
        shape.SavePng(_folder + "/woda_mapa.png");
        constexpr int face_size = 64;
        art_canvas_c cube(face_size * 6, face_size);
        for (int face = 0; face < 6; ++face)
        {
            art_canvas_c part = SkyFace(face_size, static_cast<sky_face_e>(face), look.sky, seed + 20);
            for (int y = 0; y < face_size; ++y)
                for (int x = 0; x < face_size; ++x)
                {
                    // The reflection shows the sky through the water's own colour.
                    const vector4_c& p = part.At(x, y);
                    cube.At(face * face_size + x, y) = {p.x * 0.55f + 0.05f, p.y * 0.6f + 0.12f,
                                                        p.z * 0.6f + 0.15f, 1.0f};
                }
        }
        cube.SavePng(_folder + "/" + OwnFile("woda_odbicie", _number, ".png"));
        std::string list;
        for (int frame = 0; frame < 4; ++frame)
        {
            art_canvas_c caustic = WaterTexture(64, shared_seed + 60 + static_cast<std::uint32_t>(frame));
            caustic.Tint({1.6f, 1.5f, 1.3f});
            const std::string name = "kaustyka_" + std::to_string(frame + 1) + ".png";
            caustic.SavePng(_folder + "/" + name);
            list += name + "\r\n";
        }
        WriteText(_folder + "/kaustyka.txt", list);
        // Water lilies: sprites on the pond.
        save(SoftSprite(32, {1.0f, 0.92f, 0.95f}, 1.2f), "lilia.png", none);
    }

    if (_number == 3)
    {
        save(SoftSprite(64, {0.75f, 0.75f, 0.78f}, 1.6f), "dym.png", none);
        save(SoftSprite(64, {1.0f, 1.0f, 1.0f}, 2.0f), "smuga.png", none);
        save(SoftSprite(32, {0.12f, 0.1f, 0.1f}, 0.4f), "ptak.png", none);
        save(SoftSprite(64, {1.0f, 0.75f, 0.35f}, 1.5f), "blask.png", none);
        // The camp fire's flames: four frames of a flickering flame.
        std::string list;
        for (int frame = 0; frame < 4; ++frame)
        {
            art_canvas_c flame(32, 64);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 32; ++x)
                {
                    const float v = static_cast<float>(y) / 63.0f;
                    const float n = FractalNoise(
                        static_cast<float>(x) * 0.15f,
                        static_cast<float>(y) * 0.1f + static_cast<float>(frame) * 1.7f, seed + 70, 32, 3);
                    const float width = 0.45f * std::sqrt(v) * (0.8f + 0.4f * n);
                    const float u = std::fabs((static_cast<float>(x) + 0.5f) / 32.0f - 0.5f);
                    const float a =
                        std::clamp((width - u) * 8.0f, 0.0f, 1.0f) * std::clamp(v * 3.0f, 0.0f, 1.0f);
                    flame.At(x, y) = {1.0f, 0.35f + 0.6f * (1.0f - v) * n + 0.2f * v, 0.1f * v, a};
                }
            const std::string name = "ogien_" + std::to_string(frame + 1) + ".png";
            flame.SavePng(_folder + "/" + name);
            list += name + "\r\n";
        }
        WriteText(_folder + "/ogien.txt", list);
    }
}

// Distant hills: a terrain ring rising beyond the ground's reach, low (under the ground) inside it.
void MakeTerrain(const std::string& _root, const char* _directory, int _number)
{
    const std::string folder = _root + "/" + _directory;
    constexpr std::uint32_t size = 16 * 4 + 1;
    constexpr float spacing = 6.0f;
    height_field_c field(size, spacing);
    const std::uint32_t seed = static_cast<std::uint32_t>(_number) * 77u;
    art_canvas_c colour(128, 128);
    for (std::uint32_t row = 0; row < size; ++row)
        for (std::uint32_t column = 0; column < size; ++column)
        {
            const vector3_c p = field.GetPoint(column, row);
            const float r = std::hypot(p.x, p.z);
            const float rise = std::clamp((r - 140.0f) / 45.0f, 0.0f, 1.0f);
            const float hills = FractalNoise(p.x * 0.02f + 3.0f, p.z * 0.02f + 3.0f, seed, 64, 3);
            field.At(column, row) = -9.0f + rise * rise * (14.0f + 38.0f * hills);
        }
    const level_look_c& look = Look(_number);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // The image covers the whole field: column x, row y.
            const std::uint32_t column = static_cast<std::uint32_t>(x) * (size - 1) / 127;
            const std::uint32_t row = static_cast<std::uint32_t>(y) * (size - 1) / 127;
            const float h = field.At(column, row);
            const float n =
                FractalNoise(static_cast<float>(x) * 0.1f, static_cast<float>(y) * 0.1f, seed + 1, 16, 3);
            const float rock = std::clamp((h - 12.0f) / 20.0f + (n - 0.5f) * 0.6f, 0.0f, 1.0f);
            const vector3_c grass{(0.25f + 0.2f * n) * look.ground_tint.x,
                                  (0.42f + 0.2f * n) * look.ground_tint.y,
                                  (0.16f + 0.1f * n) * look.ground_tint.z};
            const vector3_c stone{0.5f + 0.15f * n, 0.48f + 0.15f * n, 0.45f + 0.12f * n};
            colour.At(x, y) = {grass.x + (stone.x - grass.x) * rock, grass.y + (stone.y - grass.y) * rock,
                               grass.z + (stone.z - grass.z) * rock, 1.0f};
        }
    colour.SavePng(folder + "/" + OwnFile("teren", _number, ".png"));

    // The terrain file names its image from the game's working directory, the content root; the
    // writer's renderer loads the image by that name too.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(_root);
    try
    {
        recording_renderer_c renderer;
        terrain_layout_c layout;
        layout.nodeCells = 16;
        layout.accuracy = 0.25f;
        layout.colourMaps[0] = texture_def_c(
            (std::string(_directory) + "\\" + OwnFile("teren", _number, ".png")).c_str(), true, false);
        WriteTerrainFile((std::string(_directory) + "\\" + OwnFile("teren", _number, ".ter")).c_str(),
                         "Wzgorza", field, layout, &renderer);
    }
    catch (...)
    {
        std::filesystem::current_path(saved);
        throw;
    }
    std::filesystem::current_path(saved);
}

// ---- Level scene -----------------------------------------------------------------------------------

struct prop_kind_c
{
    const char* file;
    // How far the prop reaches from its origin in the ground plane.
    float radius;
    float inner;
    float outer;
    int count;
};

lws_object_c Placed(int _number, const char* _file, float _x, float _z, float _heading, float _sink = 0.15f)
{
    lws_object_c object;
    object.file = _file;
    object.motion = lws_motion_c::Still({_x, GroundAt(_number, _x, _z) - _sink, _z}, {_heading, 0.0f, 0.0f});
    return object;
}

// An engine scene object: a null whose bracketed name makes it, with its parameter lines.
lws_object_c Effect(const std::string& _name, const vector3_c& _position,
                    std::vector<std::string> _parameters, const vector3_c& _scale = {1.0f, 1.0f, 1.0f})
{
    lws_object_c object;
    object.null_name = _name;
    object.motion = lws_motion_c::Still(_position, {0.0f, 0.0f, 0.0f}, _scale);
    object.parameters = std::move(_parameters);
    return object;
}

// The places of the props of one level: kept off every lane, off each other and away from the player.
std::vector<lws_object_c> PlaceProps(int _number, const std::vector<std::pair<point_c, point_c>>& _lanes)
{
    const bool all_round = _number >= 3;
    const prop_kind_c kinds[] = {
        {"plot.lwo", 4.3f, 24.0f, 45.0f, all_round ? 9 : 6},
        {"skrzynia.lwo", 1.5f, 16.0f, 40.0f, all_round ? 6 : 4},
        {"siano.lwo", 3.4f, 35.0f, 58.0f, all_round ? 5 : 3},
        {"kamien.lwo", 1.7f, 20.0f, 55.0f, all_round ? 6 : 4},
        {"krzak.lwo", 2.0f, 22.0f, 58.0f, all_round ? 10 : 6},
        {"drzewo.lwo", 4.2f, 78.0f, 108.0f, all_round ? 14 : 8},
    };
    const pond_c pond = Pond(_number);
    art_random_c random(static_cast<std::uint32_t>(_number) * 31u + 5u);
    struct taken_c
    {
        point_c at;
        float radius;
    };
    std::vector<taken_c> taken;
    if (pond.present)
        taken.push_back({pond.centre, pond.radius * 1.3f});
    // The cottage of level 3 and the camp fire stand where the scene objects put them.
    if (_number == 3)
    {
        taken.push_back({{-60.0f, 95.0f}, 10.0f});
        taken.push_back({{24.0f, 92.0f}, 4.0f});
    }
    const float from = all_round ? -pi : view_angle_lowest - 0.25f;
    const float to = all_round ? pi : view_angle_highest + 0.25f;
    std::vector<lws_object_c> props;
    for (const prop_kind_c& kind : kinds)
    {
        int placed = 0;
        for (int attempt = 0; attempt < 400 && placed < kind.count; ++attempt)
        {
            const float a = random.Range(from, to);
            const float r = random.Range(kind.inner, kind.outer);
            const point_c p{std::sin(a) * r, std::cos(a) * r};
            const float heading = random.Range(0.0f, 2.0f * pi);
            bool clear = true;
            for (const auto& [start, end] : _lanes)
                clear = clear && SegmentDistance(p, start, end) > kind.radius + 3.0f;
            for (const taken_c& other : taken)
                clear = clear &&
                        std::hypot(p.x - other.at.x, p.z - other.at.z) > kind.radius + other.radius + 1.5f;
            if (!clear)
                continue;
            taken.push_back({p, kind.radius});
            props.push_back(Placed(_number, kind.file, std::round(p.x * 10.0f) / 10.0f,
                                   std::round(p.z * 10.0f) / 10.0f, std::round(heading * 100.0f) / 100.0f));
            ++placed;
        }
    }
    return props;
}

// The scene objects beyond the play area: sky, hills, forest and the level's sun, and the effects.
void AddSceneObjects(lws_scene_c& _scene, int _number)
{
    const level_look_c& look = Look(_number);
    // The sky box reaches 225 units each way: beyond the hills and the forest, within the far clip
    // plane (400) at its corners.
    std::string faces = "Map";
    for (int face = 0; face < 6; ++face)
        faces += std::string(" ") +
                 (face == 0   ? "RIGHT"
                  : face == 1 ? "LEFT"
                  : face == 2 ? "UP"
                  : face == 3 ? "DOWN"
                  : face == 4 ? "FRONT"
                              : "BACK") +
                 "=" + OwnFile(sky_faces[face], _number, ".png");
    lws_object_c sky =
        Effect("[Sky]Niebo", {0.0f, 0.0f, 0.0f}, {faces, "DepthTest 1"}, {225.0f, 225.0f, 225.0f});
    sky.unseen_by_rays = true;
    _scene.objects.push_back(sky);

    // The hills: a terrain file loaded by name.
    lws_object_c hills;
    hills.null_name = "<" + OwnFile("teren", _number, ".ter") + ">";
    hills.unseen_by_rays = true;
    hills.parameters = {"Accuracy 0.25"};
    _scene.objects.push_back(hills);

    lws_object_c forest =
        Effect("[Forest]Las", {0.0f, ground_height - 0.3f, 0.0f},
               {"Extent 340", "VisibilityRange 260", "SpeciesCount 3",
                "TreeDensity 0.026 MAP=" + OwnFile("las_gestosc", _number, ".png"), "TreeWidth MIN=5 MAX=8",
                "TreeHeight MIN=8 MAX=14", "TreeColor MIN={0.8 0.85 0.8} MAX={1 1 1}",
                "Map " + OwnFile("las", _number, ".png"), "Fix"});
    forest.unseen_by_rays = true;
    _scene.objects.push_back(forest);

    // The sun: a flare far off in the light's direction.
    const float d = 200.0f;
    const vector3_c sun{-std::sin(look.sun_heading) * std::cos(look.sun_pitch) * d,
                        std::sin(look.sun_pitch) * d,
                        std::cos(look.sun_heading) * std::cos(look.sun_pitch) * d};
    lws_object_c flare = Effect("[Flare]Slonce", sun,
                                {"Map " + OwnFile("slonce", _number, ".png"), "FadeOffScreen 1",
                                 "NominalDistance 200", "DepthTest 1"},
                                {45.0f, 45.0f, 45.0f});
    flare.unseen_by_rays = true;
    _scene.objects.push_back(flare);

    const pond_c pond = Pond(_number);
    if (pond.present)
    {
        lws_object_c water =
            Effect("[Water]Staw", {pond.centre.x, WaterLevel(), pond.centre.z},
                   {"Extent " + std::to_string(static_cast<int>(pond.radius * 2.4f)), "Border 0.15",
                    "GeographyMap woda_mapa.png", "WaveAmplitude 0.08 0.05 0.03", "WaveLength 6 3.5 2",
                    "WaveVelocity {1 0 0.3} {-0.4 0 0.8} {0.6 0 -0.6}",
                    "ReflectionMap " + OwnFile("woda_odbicie", _number, ".png"),
                    "CausticMapList kaustyka.txt FPS=6", "CausticScale 4", "CausticIntensity 0.35"});
        water.unseen_by_rays = true;
        _scene.objects.push_back(water);
        // Lilies floating on the water.
        art_random_c random(static_cast<std::uint32_t>(_number) * 7u);
        for (int i = 0; i < 5; ++i)
        {
            const float a = random.Range(0.0f, 2.0f * pi), r = random.Range(0.2f, 0.6f) * pond.radius;
            lws_object_c lily = Effect(
                "[Sprite]Lilia",
                {pond.centre.x + std::sin(a) * r, WaterLevel() + 0.35f, pond.centre.z + std::cos(a) * r},
                {"Map lilia.png", "AlphaBlending 1", "DepthTest 1"}, {0.8f, 0.8f, 0.8f});
            lily.unseen_by_rays = true;
            _scene.objects.push_back(lily);
        }
    }

    if (_number == 3)
    {
        // A cottage off to the left, smoke rising from its chimney.
        lws_object_c house = Placed(_number, "chata.lwo", -60.0f, 95.0f, 0.5f, 0.3f);
        _scene.objects.push_back(house);
        const float ground = GroundAt(_number, -60.0f, 95.0f) - 0.3f;
        // The chimney top (3, 9.5, 0) turned with the cottage's heading.
        const float c = std::cos(0.5f), s = std::sin(0.5f);
        lws_object_c smoke = Effect("[Emitter]Dym", {-60.0f + 3.0f * c, ground + 9.8f, 95.0f + 3.0f * s},
                                    {"Eruption F=6", "Particles 40", "Map dym.png", "Lifetime 5 MAX=7",
                                     "Velocity 1.2 MAX=2", "Angle 30", "ParticleSize START=1.2 END=5",
                                     "ParticleColor START={0.85 0.85 0.85} END={0.55 0.55 0.6}",
                                     "Gravity {0.25 0.15 0}", "Disc R=0.4", "DepthTest 1"});
        smoke.unseen_by_rays = true;
        _scene.objects.push_back(smoke);

        // A camp fire at the edge of the field: its flames, a glow above them and the stones.
        const float fire_y = GroundAt(_number, 24.0f, 92.0f);
        _scene.objects.push_back(Placed(_number, "kamien.lwo", 24.0f, 92.0f, 0.0f, 0.9f));
        lws_object_c flames =
            Effect("[Anim]Ogien", {24.0f, fire_y + 1.8f, 92.0f},
                   {"MapList ogien.txt FPS=8", "Filtering 1", "AlphaBlending 1", "Additive 1", "DepthTest 1"},
                   {1.6f, 3.0f, 1.6f});
        flames.unseen_by_rays = true;
        _scene.objects.push_back(flames);
        lws_object_c glow =
            Effect("[Sprite]Blask", {24.0f, fire_y + 2.2f, 92.0f},
                   {"Map blask.png", "Additive 1", "AlphaBlending 1", "DepthTest 1"}, {5.0f, 5.0f, 5.0f});
        glow.unseen_by_rays = true;
        _scene.objects.push_back(glow);

        // A bird circling high over the field, a white streak behind it.
        lws_motion_c circle;
        circle.post_behavior = 2;
        constexpr int keys = 16;
        constexpr float period = 12.0f;
        for (int i = 0; i <= keys; ++i)
        {
            const float t = period * static_cast<float>(i) / keys;
            const float a = 2.0f * pi * static_cast<float>(i) / keys;
            circle.Key(t,
                       {std::sin(a) * 35.0f, 28.0f + 3.0f * std::sin(a * 2.0f), 70.0f + std::cos(a) * 25.0f},
                       {0.0f, 0.0f, 0.0f}, {1.2f, 1.2f, 1.2f});
        }
        lws_object_c bird =
            Effect("[Sprite]Ptak", {0.0f, 0.0f, 0.0f}, {"Map ptak.png", "AlphaBlending 1", "DepthTest 1"});
        bird.motion = circle;
        bird.unseen_by_rays = true;
        _scene.objects.push_back(bird);
        lws_object_c trail = Effect("[Trail]Smuga", {0.0f, 0.0f, 0.0f},
                                    {"Segments 24", "SegmentSize 0.5", "Lifetime 2.5", "Measure 1.5",
                                     "Map smuga.png", "DepthTest 1"});
        trail.motion = circle;
        trail.unseen_by_rays = true;
        _scene.objects.push_back(trail);
    }
}

void MakeLevel(const std::string& _root, int _number, const level_content_options_c& _options)
{
    const level_content_info_c& info = levels[static_cast<std::size_t>(_number - 1)];
    const std::string folder = _root + "/" + info.directory;
    std::filesystem::create_directories(folder);

    const routes_c routes = Routes(_number, _options.aim_line);
    char counts[160];
    std::snprintf(counts, sizeof(counts),
                  "FatWalking %u\r\nFatFlying %u\r\nSlimWalking %u\r\nSlimFlying %u\r\n", info.chickens[3],
                  info.chickens[2], info.chickens[1], info.chickens[0]);
    WriteText(folder + "/Chickens.zvk", counts);
    const std::uint32_t seconds = _options.level_time ? _options.level_time : info.level_time;
    const std::uint32_t points =
        _options.level_points >= 0 ? static_cast<std::uint32_t>(_options.level_points) : info.level_points;
    char settings[512];
    std::snprintf(settings, sizeof(settings),
                  "NormalFOV 35\r\nSniperFOV 10\r\nTimeBetweenStartingWalkingChickens %g\r\n"
                  "TimeBetweenStartingFlyingChickens %g\r\nLevelTime %u\r\nLevelPoints %u\r\n",
                  3.0 - 0.25 * _number, 2.0 - 0.2 * _number, seconds, points);
    WriteText(folder + "/Settings.zvk", settings);
    WriteText(folder + "/WalkingStartingLocations.zvk", Locations(routes.walking));
    WriteText(folder + "/FlyingStartingLocations.zvk", Locations(routes.flying));
    WriteText(folder + "/WalkingHidingLocations.zvk", Locations(routes.hiding));
    WriteText(folder + "/RoosterStartingPositions.zvk", Locations(routes.rooster_starts));
    WriteText(folder + "/RoosterDestinations.zvk", Locations(routes.rooster_destinations));

    MakeTextures(folder, _number);
    MakeTerrain(_root, info.directory, _number);

    MakeGround(folder + "/" + OwnFile("ziemia", _number, ".lwo"), _number);
    MakeFence(folder + "/plot.lwo");
    MakeCrate(folder + "/skrzynia.lwo");
    MakeHay(folder + "/siano.lwo");
    MakeTree(folder + "/drzewo.lwo");
    MakeBush(folder + "/krzak.lwo");
    MakeRock(folder + "/kamien.lwo");
    if (_number == 1)
        MakeGrass(folder + "/trawa.lwo");
    if (_number == 3)
        MakeHouse(folder + "/chata.lwo");

    const level_look_c& look = Look(_number);
    lws_scene_c scene;
    scene.first_frame = 0;
    scene.last_frame = 300;
    scene.ambient_color = vector3_c{0.9f, 0.95f, 1.0f};
    scene.ambient_intensity = look.ambient;
    scene.backdrop_color = look.sky.horizon;

    lws_camera_c camera;
    camera.name = "Camera";
    scene.cameras.push_back(camera);

    lws_light_c sun;
    sun.name = "Sun";
    sun.type = 0;
    sun.color = look.sun_color;
    sun.intensity = look.sun_intensity;
    sun.shadow_type = 0;
    // The light shines from the flare's side of the sky.
    sun.motion = lws_motion_c::Still({0.0f, 50.0f, 0.0f},
                                     {look.sun_heading + pi, std::max(look.sun_pitch, 0.9f), 0.0f});
    scene.lights.push_back(sun);

    std::vector<lws_object_c> props = PlaceProps(_number, Lanes(_number, routes));
    lws_object_c ground;
    ground.file = OwnFile("ziemia", _number, ".lwo");
    if (_number == 1)
    {
        // Level 1 keeps its ground as the sixth item: three grass tufts and two props come before it.
        for (const auto& [x, z] : Ring(3, 12.0f, -0.6f, 0.6f))
            scene.objects.push_back(Placed(_number, "trawa.lwo", x, z, 0.0f));
        scene.objects.push_back(props[props.size() - 1]);
        props.pop_back();
        scene.objects.push_back(props[props.size() - 1]);
        props.pop_back();
        scene.objects.push_back(ground);
        for (const auto& [x, z] : Ring(12, 14.0f, -0.9f, 1.0f))
            scene.objects.push_back(Placed(_number, "trawa.lwo", x * 1.7f, z * 1.7f, 0.0f));
    }
    else
    {
        scene.objects.push_back(ground);
    }
    for (const lws_object_c& prop : props)
        scene.objects.push_back(prop);
    AddSceneObjects(scene, _number);

    char name[64];
    std::snprintf(name, sizeof(name), "/Level_0%d.lws", _number);
    SaveLws(scene, folder + name);
}
} // namespace

void WriteText(const std::string& _path, const std::string& _text)
{
    std::ofstream out(_path, std::ios::binary);
    out << _text;
    out.close();
    if (!out)
        throw std::runtime_error("Cannot write " + _path);
}

std::string Locations(const std::vector<std::pair<float, float>>& _points)
{
    std::string text;
    char line[64];
    for (const auto& [x, z] : _points)
    {
        std::snprintf(line, sizeof(line), "%g %g\r\n", static_cast<double>(x), static_cast<double>(z));
        text += line;
    }
    return text;
}

void SaveBoxObject(const std::string& _path, const vector3_c& _low, const vector3_c& _high,
                   const vector3_c& _color)
{
    mesh_c mesh;
    mesh.Box(_low, _high, mesh.Surface("Box", _color));
    mesh.Save(_path);
}

const std::vector<level_content_info_c>& LevelContent()
{
    return levels;
}

std::vector<std::string> LevelContentFiles()
{
    std::vector<std::string> files;
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        const int number = static_cast<int>(i + 1);
        const std::string folder = std::string(levels[i].directory) + "/";
        const std::string n = std::to_string(number);
        for (const char* file : {"Chickens.zvk",
                                 "Settings.zvk",
                                 "WalkingStartingLocations.zvk",
                                 "FlyingStartingLocations.zvk",
                                 "WalkingHidingLocations.zvk",
                                 "RoosterStartingPositions.zvk",
                                 "RoosterDestinations.zvk",
                                 "plot.lwo",
                                 "skrzynia.lwo",
                                 "siano.lwo",
                                 "drzewo.lwo",
                                 "krzak.lwo",
                                 "kamien.lwo",
                                 "drewno.png",
                                 "skrzynia.png",
                                 "siano.png",
                                 "kora.png",
                                 "liscie.png",
                                 "krzak.png",
                                 "kamien.png",
                                 "sciana.png",
                                 "dach.png"})
            files.push_back(folder + file);
        for (const char* stem : {"trawa", "ziemia", "slonce", "las", "las_gestosc", "teren"})
            files.push_back(folder + OwnFile(stem, number, ".png"));
        for (const char* face : sky_faces)
            files.push_back(folder + OwnFile(face, number, ".png"));
        files.push_back(folder + OwnFile("ziemia", number, ".lwo"));
        files.push_back(folder + OwnFile("teren", number, ".ter"));
        files.push_back(folder + "Level_0" + n + ".lws");
        if (number == 1)
            files.push_back(folder + "trawa.lwo");
        if (Pond(number).present)
        {
            for (const char* file : {"woda_mapa.png", "kaustyka.txt", "lilia.png"})
                files.push_back(folder + file);
            files.push_back(folder + OwnFile("woda_odbicie", number, ".png"));
            for (int frame = 1; frame <= 4; ++frame)
                files.push_back(folder + "kaustyka_" + std::to_string(frame) + ".png");
        }
        if (number == 3)
        {
            for (const char* file :
                 {"chata.lwo", "dym.png", "smuga.png", "ptak.png", "blask.png", "ogien.txt"})
                files.push_back(folder + file);
            for (int frame = 1; frame <= 4; ++frame)
                files.push_back(folder + "ogien_" + std::to_string(frame) + ".png");
        }
    }
    return files;
}

void MakeLevelContent(const std::string& _root, const level_content_options_c& _options)
{
    for (int number = 1; number <= 4; ++number)
        MakeLevel(_root, number, _options);
}
