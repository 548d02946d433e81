#include "tools/content/level_content.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/lwo2/lwo2_writer.h"
#include "tools/lws/lws_writer.h"

namespace
{
constexpr float pi = 3.14159265f;

const std::vector<level_content_info_c> levels = {
    {"Level1", 5, 120, 1000},
    {"Level2", 0, 150, 1500},
    {"Level3", 0, 180, 2000},
    {"Level4", 0, 180, 2500},
};

// ---- Meshes ----------------------------------------------------------------------------------------

// One layer of flat-coloured polygons, every surface seen from both sides.
class mesh_c
{
public:
    std::uint16_t Surface(const std::string& _name, const vector3_c& _color)
    {
        const std::uint16_t tag = object.AddTag(_name);
        if (tag == object.surfaces.size())
        {
            lwo2_surface_c surface;
            surface.name = _name;
            surface.color = lwo2_vector_value_c{_color, 0};
            surface.diffuse = lwo2_value_c{0.9f, 0};
            surface.sidedness = 3;
            object.surfaces.push_back(surface);
        }
        return tag;
    }

    // The engine reads triangles only: a polygon of more corners is written as a fan.
    void Polygon(const std::vector<vector3_c>& _corners, std::uint16_t _surface)
    {
        std::vector<std::uint32_t> indices;
        for (const vector3_c& corner : _corners)
            indices.push_back(layer.AddPoint(corner));
        for (std::size_t i = 2; i < indices.size(); ++i)
            layer.Faces().AddPolygon({indices[0], indices[i - 1], indices[i]}, _surface);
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

    void Save(const std::string& _path)
    {
        lwo2_object_c copy = object;
        copy.layers.push_back(layer);
        SaveLwo2(copy, _path);
    }

private:
    lwo2_object_c object;
    lwo2_layer_c layer;
};

// The ground: a grid of gentle hills around ground_height, the same height at the middle, so the
// player always stands about 6 units above it.
void MakeGround(const std::string& _path, const vector3_c& _color, float _hills)
{
    mesh_c mesh;
    const std::uint16_t grass = mesh.Surface("Ground", _color);
    constexpr int cells = 24;
    const float step = 2.0f * ground_reach / cells;
    auto height = [&](float _x, float _z)
    { return ground_height + _hills * std::sin(_x * 0.05f) * std::sin(_z * 0.043f); };
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
        {
            const float x0 = -ground_reach + step * static_cast<float>(i);
            const float z0 = -ground_reach + step * static_cast<float>(j);
            const float x1 = x0 + step, z1 = z0 + step;
            mesh.Polygon({{x0, height(x0, z0), z0},
                          {x0, height(x0, z1), z1},
                          {x1, height(x1, z1), z1},
                          {x1, height(x1, z0), z0}},
                         grass);
        }
    mesh.Save(_path);
}

// A fence segment 8 units long along x, its posts and two rails.
void MakeFence(const std::string& _path)
{
    mesh_c mesh;
    const std::uint16_t wood = mesh.Surface("Wood", {0.45f, 0.3f, 0.15f});
    for (float x : {-4.0f, 0.0f, 4.0f})
        mesh.Box({x - 0.15f, 0.0f, -0.15f}, {x + 0.15f, 1.6f, 0.15f}, wood);
    mesh.Box({-4.0f, 0.5f, -0.08f}, {4.0f, 0.7f, 0.08f}, wood);
    mesh.Box({-4.0f, 1.1f, -0.08f}, {4.0f, 1.3f, 0.08f}, wood);
    mesh.Save(_path);
}

void MakeCrate(const std::string& _path)
{
    SaveBoxObject(_path, {-1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 1.0f}, {0.65f, 0.5f, 0.25f});
}

// A haystack-like block, a wide barrier.
void MakeHay(const std::string& _path)
{
    mesh_c mesh;
    const std::uint16_t hay = mesh.Surface("Hay", {0.85f, 0.75f, 0.3f});
    mesh.Box({-3.0f, 0.0f, -1.5f}, {3.0f, 2.5f, 1.5f}, hay);
    mesh.Save(_path);
}

// A tree: a trunk and a crown of four leaning faces.
void MakeTree(const std::string& _path)
{
    mesh_c mesh;
    const std::uint16_t bark = mesh.Surface("Bark", {0.35f, 0.22f, 0.1f});
    const std::uint16_t leaves = mesh.Surface("Leaves", {0.1f, 0.45f, 0.12f});
    mesh.Box({-0.4f, 0.0f, -0.4f}, {0.4f, 4.0f, 0.4f}, bark);
    const vector3_c top{0.0f, 11.0f, 0.0f};
    const float r = 3.0f, y = 3.0f;
    const vector3_c corners[4] = {{-r, y, -r}, {r, y, -r}, {r, y, r}, {-r, y, r}};
    for (int i = 0; i < 4; ++i)
        mesh.Polygon({corners[i], top, corners[(i + 1) % 4]}, leaves);
    mesh.Polygon({corners[3], corners[2], corners[1], corners[0]}, leaves);
    mesh.Save(_path);
}

// A tuft of grass: three crossed blades.
void MakeGrass(const std::string& _path)
{
    mesh_c mesh;
    const std::uint16_t blade = mesh.Surface("Grass", {0.3f, 0.7f, 0.2f});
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

// ---- Level scene -----------------------------------------------------------------------------------

struct placed_c
{
    const char* file;
    float x;
    float z;
    float heading;
};

// With _clear_line, a place near the line straight ahead of the player moves aside.
lws_object_c Placed(const placed_c& _place, float _y, bool _clear_line = false)
{
    float x = _place.x;
    if (_clear_line && _place.z > 0.0f && std::fabs(x) < 8.0f)
        x += x < 0.0f ? -10.0f : 10.0f;
    lws_object_c object;
    object.file = _place.file;
    object.motion = lws_motion_c::Still({x, _y, _place.z}, {_place.heading, 0.0f, 0.0f});
    return object;
}

// Points on a ring in front of the player (levels 1 and 2 look forward only) or all around.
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

void MakeLevel(const std::string& _root, int _number, const level_content_options_c& _options)
{
    const level_content_info_c& info = levels[static_cast<std::size_t>(_number - 1)];
    const std::string folder = _root + "/" + info.directory;
    std::filesystem::create_directories(folder);

    // Levels 1 and 2 keep the view within about a quarter turn each way; 3 and 4 turn all round.
    const bool all_round = _number >= 3;
    const float from = all_round ? -pi : -0.9f;
    const float to = all_round ? pi : 1.0f;

    // No creatures and no rooster route: the creature content replaces these three files.
    WriteText(folder + "/Chickens.zvk", "FatWalking 0\r\nFatFlying 0\r\nSlimWalking 0\r\nSlimFlying 0\r\n");
    const std::uint32_t seconds = _options.level_time ? _options.level_time : info.level_time;
    char settings[512];
    std::snprintf(settings, sizeof(settings),
                  "NormalFOV 35\r\nSniperFOV 10\r\nTimeBetweenStartingWalkingChickens %g\r\n"
                  "TimeBetweenStartingFlyingChickens %g\r\nLevelTime %u\r\nLevelPoints %u\r\n",
                  3.0 - 0.25 * _number, 2.0 - 0.2 * _number, seconds, info.level_points);
    WriteText(folder + "/Settings.zvk", settings);
    const bool aim_line = _options.aim_line && _number == 1;
    WriteText(folder + "/WalkingStartingLocations.zvk",
              Locations(aim_line ? std::vector<std::pair<float, float>>{{0.0f, 60.0f}}
                                 : Ring(6 + _number, 60.0f, from, to)));
    WriteText(folder + "/FlyingStartingLocations.zvk", Locations(Ring(4 + _number, 70.0f, from, to)));
    WriteText(folder + "/WalkingHidingLocations.zvk", Locations(Ring(5, 45.0f, from, to)));
    WriteText(folder + "/RoosterStartingPositions.zvk", "");
    WriteText(folder + "/RoosterDestinations.zvk", "");

    const vector3_c ground_colors[4] = {
        {0.35f, 0.55f, 0.2f}, {0.45f, 0.5f, 0.25f}, {0.5f, 0.45f, 0.3f}, {0.3f, 0.45f, 0.25f}};
    MakeGround(folder + "/ziemia.lwo", ground_colors[_number - 1], 0.6f);
    MakeFence(folder + "/plot.lwo");
    MakeCrate(folder + "/skrzynia.lwo");
    MakeHay(folder + "/siano.lwo");
    MakeTree(folder + "/drzewo.lwo");
    if (_number == 1)
        MakeGrass(folder + "/trawa.lwo");

    lws_scene_c scene;
    scene.first_frame = 0;
    scene.last_frame = 300;
    scene.ambient_color = vector3_c{0.9f, 0.95f, 1.0f};
    scene.ambient_intensity = 0.35f;
    const vector3_c skies[4] = {
        {0.55f, 0.75f, 0.95f}, {0.6f, 0.7f, 0.85f}, {0.85f, 0.65f, 0.45f}, {0.45f, 0.55f, 0.75f}};
    scene.backdrop_color = skies[_number - 1];

    lws_camera_c camera;
    camera.name = "Camera";
    scene.cameras.push_back(camera);

    lws_light_c sun;
    sun.name = "Sun";
    sun.type = 0;
    sun.color = {1.0f, 0.95f, 0.85f};
    sun.intensity = 0.9f;
    sun.shadow_type = 0;
    sun.motion = lws_motion_c::Still({0.0f, 50.0f, 0.0f}, {0.7f, 0.9f, 0.0f});
    scene.lights.push_back(sun);

    const float floor_y = ground_height;
    // The barriers and scenery, in front of the player first.
    std::vector<placed_c> barriers;
    const auto fences = Ring(all_round ? 10 : 6, 30.0f, from, to);
    for (std::size_t i = 0; i < fences.size(); ++i)
        barriers.push_back({"plot.lwo", fences[i].first, fences[i].second,
                            std::atan2(fences[i].first, fences[i].second) + pi * 0.5f});
    const auto crates = Ring(all_round ? 6 : 4, 20.0f, from + 0.2f, to - 0.2f);
    for (const auto& [x, z] : crates)
        barriers.push_back({"skrzynia.lwo", x, z, 0.3f});
    const auto hay = Ring(all_round ? 4 : 3, 55.0f, from + 0.1f, to - 0.1f);
    for (const auto& [x, z] : hay)
        barriers.push_back({"siano.lwo", x, z, std::atan2(x, z)});
    std::vector<placed_c> trees;
    for (const auto& [x, z] : Ring(all_round ? 12 : 7, 100.0f, from, to))
        trees.push_back({"drzewo.lwo", x, z, 0.0f});

    lws_object_c ground;
    ground.file = "ziemia.lwo";
    if (_number == 1)
    {
        // Level 1 keeps its ground as the sixth item: grass and crates come before it.
        const auto tufts = Ring(3, 12.0f, -0.6f, 0.6f);
        for (const auto& [x, z] : tufts)
            scene.objects.push_back(Placed({"trawa.lwo", x, z, 0.0f}, floor_y, aim_line));
        scene.objects.push_back(Placed(barriers[barriers.size() - 1], floor_y, aim_line));
        barriers.pop_back();
        scene.objects.push_back(Placed(barriers[barriers.size() - 1], floor_y, aim_line));
        barriers.pop_back();
        scene.objects.push_back(ground);
        for (const auto& [x, z] : Ring(12, 8.0f + 6.0f, -0.9f, 1.0f))
            scene.objects.push_back(Placed({"trawa.lwo", x * 1.7f, z * 1.7f, 0.0f}, floor_y, aim_line));
    }
    else
    {
        scene.objects.push_back(ground);
    }
    for (const placed_c& place : barriers)
        scene.objects.push_back(Placed(place, floor_y, aim_line));
    for (const placed_c& place : trees)
        scene.objects.push_back(Placed(place, floor_y, aim_line));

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
        const std::string folder = std::string(levels[i].directory) + "/";
        const std::string n = std::to_string(i + 1);
        for (const char* file :
             {"Chickens.zvk", "Settings.zvk", "WalkingStartingLocations.zvk", "FlyingStartingLocations.zvk",
              "WalkingHidingLocations.zvk", "RoosterStartingPositions.zvk", "RoosterDestinations.zvk",
              "ziemia.lwo", "plot.lwo", "skrzynia.lwo", "siano.lwo", "drzewo.lwo"})
            files.push_back(folder + file);
        files.push_back(folder + "Level_0" + n + ".lws");
        if (i == 0)
            files.push_back(folder + "trawa.lwo");
    }
    return files;
}

void MakeLevelContent(const std::string& _root, const level_content_options_c& _options)
{
    for (int number = 1; number <= 4; ++number)
        MakeLevel(_root, number, _options);
}
