#include "tools/content/hud_content.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

#include "tools/content/content_maths.h"
#include "tools/content/lettering.h"
#include "tools/content/level_content.h"
#include "tools/content/model_kit.h"
#include "tools/content/texture_art.h"
#include "tools/lws/lws_writer.h"

namespace
{
// ---- Flat shapes -----------------------------------------------------------------------------

// One object of coloured surfaces. Every polygon is listed clockwise as seen from its front, and
// every surface is two-sided, so the HUD's flat shapes show whichever way they are turned.
class shape_c : public model_c
{
public:
    // A flat surface shows its colour exactly, whatever the lights and the model's scale; a lit one
    // is shaded by the scene's lights. With an image, the colour tints the image laid over it.
    std::uint16_t Surface(const std::string& _name, const vector3_c& _color, bool _lit = false,
                          const image_map_c* _image = nullptr)
    {
        lwo2_surface_c surface;
        surface.name = _name;
        surface.color = lwo2_vector_value_c{_color, 0};
        surface.diffuse = lwo2_value_c{_lit ? 0.9f : 0.0f, 0};
        surface.luminosity = lwo2_value_c{_lit ? 0.15f : 1.0f, 0};
        surface.sidedness = 3;
        return model_c::Surface(surface, _image);
    }

    // A rectangle facing the camera (which looks along +z) at depth _z.
    void Rect(float _x0, float _y0, float _x1, float _y1, float _z, std::uint16_t _surface)
    {
        Polygon({{_x0, _y1, _z}, {_x1, _y1, _z}, {_x1, _y0, _z}, {_x0, _y0, _z}}, _surface);
    }

    // A ring between radii _inner and _outer around (_cx, _cy), facing the camera.
    void Ring(float _cx, float _cy, float _inner, float _outer, int _segments, float _z,
              std::uint16_t _surface)
    {
        for (int i = 0; i < _segments; ++i)
        {
            float a0 = 2.0f * pi * static_cast<float>(i) / static_cast<float>(_segments);
            float a1 = 2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(_segments);
            Polygon({At(_cx, _cy, _inner, a0, _z), At(_cx, _cy, _inner, a1, _z), At(_cx, _cy, _outer, a1, _z),
                     At(_cx, _cy, _outer, a0, _z)},
                    _surface);
        }
    }

    void Disc(float _cx, float _cy, float _radius, int _segments, float _z, std::uint16_t _surface)
    {
        for (int i = 0; i < _segments; ++i)
        {
            float a0 = 2.0f * pi * static_cast<float>(i) / static_cast<float>(_segments);
            float a1 = 2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(_segments);
            Polygon({{_cx, _cy, _z}, At(_cx, _cy, _radius, a1, _z), At(_cx, _cy, _radius, a0, _z)}, _surface);
        }
    }

    // A bar of _width from (x0, y0) to (x1, y1), facing the camera.
    void Bar(float _x0, float _y0, float _x1, float _y1, float _width, float _z, std::uint16_t _surface)
    {
        float dx = _x1 - _x0;
        float dy = _y1 - _y0;
        float length = std::sqrt(dx * dx + dy * dy);
        float nx = -dy / length * _width * 0.5f;
        float ny = dx / length * _width * 0.5f;
        Polygon({{_x0 - nx, _y0 - ny, _z},
                 {_x0 + nx, _y0 + ny, _z},
                 {_x1 + nx, _y1 + ny, _z},
                 {_x1 - nx, _y1 - ny, _z}},
                _surface);
    }

    // A round tube of _sides along z from _z0 to _z1 around (_x, _y), closed at both ends.
    void Tube(float _x, float _y, float _z0, float _z1, float _radius, int _sides, std::uint16_t _surface)
    {
        std::vector<vector3_c> near_end, far_end;
        for (int i = 0; i < _sides; ++i)
        {
            const vector3_c a0 =
                At(_x, _y, _radius, 2.0f * pi * static_cast<float>(i) / static_cast<float>(_sides), 0.0f);
            const vector3_c a1 =
                At(_x, _y, _radius, 2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(_sides), 0.0f);
            Polygon({{a0.x, a0.y, _z0}, {a1.x, a1.y, _z0}, {a1.x, a1.y, _z1}, {a0.x, a0.y, _z1}}, _surface);
            near_end.push_back({a0.x, a0.y, _z0});
            far_end.insert(far_end.begin(), {a0.x, a0.y, _z1});
        }
        Polygon(near_end, _surface);
        Polygon(far_end, _surface);
    }

    // A closed box with its six faces turned outwards.
    void Box(const vector3_c& _low, const vector3_c& _high, std::uint16_t _surface)
    {
        float x0 = _low.x, y0 = _low.y, z0 = _low.z;
        float x1 = _high.x, y1 = _high.y, z1 = _high.z;
        Polygon({{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}}, _surface); // front (-z)
        Polygon({{x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, {x1, y0, z1}}, _surface); // back (+z)
        Polygon({{x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}}, _surface); // left (-x)
        Polygon({{x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}}, _surface); // right (+x)
        Polygon({{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}, _surface); // top (+y)
        Polygon({{x1, y0, z1}, {x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}}, _surface); // bottom (-y)
    }

    using model_c::Save;
    void Save(const std::string& _root, const std::string& _file) const
    {
        Save((std::filesystem::path(_root) / _file).string());
    }

private:
    static vector3_c At(float _cx, float _cy, float _radius, float _angle, float _z)
    {
        return {_cx + _radius * std::cos(_angle), _cy + _radius * std::sin(_angle), _z};
    }
};

// ---- Lettering -------------------------------------------------------------------------------

// A line of text in the dot font, centred on (_cx, _cy); each dot is _dot wide.
void Text(shape_c& _shape, const std::string& _text, float _dot, float _cx, float _cy, float _z,
          std::uint16_t _surface)
{
    for (const dot_run_c& run : DotLettering(_text, _dot, _cx, _cy))
        _shape.Rect(run.x0, run.y0, run.x1, run.y1, _z, _surface);
}

// ---- Colours ---------------------------------------------------------------------------------

const vector3_c red{1.0f, 0.15f, 0.1f};
const vector3_c white{1.0f, 1.0f, 1.0f};
const vector3_c yolk{1.0f, 0.75f, 0.1f};
const vector3_c grey{0.45f, 0.45f, 0.45f};
const vector3_c gold{1.0f, 0.8f, 0.1f};

// ---- HUD models ------------------------------------------------------------------------------

// The images the HUD's models show, in the hud folder beside them.
void MakeHudImages(const std::string& _root)
{
    const std::filesystem::path hud = std::filesystem::path(_root) / "hud";
    auto save = [&](const art_canvas_c& _canvas, const char* _file)
    { _canvas.SavePng((hud / _file).string()); };
    save(GradientTexture(16, 64, {0.75f, 1.0f, 0.7f}, {0.1f, 0.85f, 0.25f}), "celownik.png");
    save(MetalTexture(64, 31, {0.1f, 0.1f, 0.11f}), "sniper.png");
    save(GradientTexture(16, 64, {0.55f, 0.8f, 1.0f}, {0.15f, 0.4f, 0.95f}), "zegar.png");
    save(StripeTexture(32, 8, {0.95f, 0.15f, 0.1f}, {0.7f, 0.06f, 0.05f}, false), "pocisk.png");
    save(MetalTexture(32, 32, {0.95f, 0.72f, 0.3f}), "mosiadz.png");
    save(GradientTexture(16, 64, {0.55f, 1.0f, 0.55f}, {0.1f, 0.7f, 0.25f}), "radar.png");
    save(MetalTexture(64, 33, {0.42f, 0.44f, 0.5f}), "stal.png");
    save(WoodTexture(64, 34), "kolba.png");
    save(MetalTexture(64, 35, {0.22f, 0.22f, 0.24f}), "stal_czarna.png");
}

// The digits are dot-font glyphs 0.06 wide: shown at scale 0.7 they fill most of their 0.07 step.
constexpr float digit_dot = 0.012f;

// Each colour's digits share an image beside them: the colour shading from light at the top to
// deep at the bottom. The game opens both sets by the same file names, so the two sets have the same
// shapes (the engine shares shapes by object name) and differ in their surfaces, whose images are
// named after their colour (the engine shares images by bare file name).
image_map_c DigitImage(const char* _file)
{
    return {.file = _file, .size = {0.06f, 0.084f, 1.0f}};
}
const char* const red_digit_image = "cyfra_czerwona.png";
const char* const blue_digit_image = "cyfra_niebieska.png";

void MakeDigits(const std::string& _root, const char* _folder, const char* _surface, const char* _image,
                const vector3_c& _top, const vector3_c& _bottom)
{
    const image_map_c digit_image = DigitImage(_image);
    GradientTexture(16, 64, _top, _bottom)
        .SavePng((std::filesystem::path(_root) / _folder / _image).string());
    for (int digit = 0; digit < 10; ++digit)
    {
        shape_c shape;
        Text(shape, std::string(1, static_cast<char>('0' + digit)), digit_dot, 0.0f, 0.0f, 0.0f,
             shape.Surface(_surface, white, false, &digit_image));
        shape.Save(_root, std::string(_folder) + "/" + std::to_string(digit) + ".lwo");
    }
}

// Four arms around an open centre; shown 1 unit in front of the camera.
void MakeCrosshair(const std::string& _root)
{
    shape_c shape;
    const image_map_c image{.file = "celownik.png", .size = {0.056f, 0.056f, 1.0f}};
    std::uint16_t surface = shape.Surface("Crosshair", white, false, &image);
    const float inner = 0.006f, outer = 0.028f, width = 0.0025f;
    shape.Rect(-width, inner, width, outer, 0.0f, surface);
    shape.Rect(-width, -outer, width, -inner, 0.0f, surface);
    shape.Rect(inner, -width, outer, width, 0.0f, surface);
    shape.Rect(-outer, -width, -inner, width, 0.0f, surface);
    shape.Rect(-0.0015f, -0.0015f, 0.0015f, 0.0015f, 0.0f, surface);
    shape.Save(_root, "hud/celownik.lwo");
}

// A black plane with a round hole, shown 2 units in front of the camera: the plane reaches far
// beyond the view at any aspect, the hole shows the zoomed view, and thin lines cross it.
void MakeScope(const std::string& _root)
{
    shape_c shape;
    const image_map_c image{.file = "sniper.png", .size = {0.4f, 0.4f, 1.0f}};
    std::uint16_t surface = shape.Surface("Scope", {0.35f, 0.35f, 0.35f}, false, &image);
    const float hole = 0.55f;
    shape.Ring(0.0f, 0.0f, hole, 6.0f, 64, 0.0f, surface);
    const float line = 0.004f, gap = 0.04f;
    shape.Rect(-hole, -line * 0.5f, -gap, line * 0.5f, 0.0f, surface);
    shape.Rect(gap, -line * 0.5f, hole, line * 0.5f, 0.0f, surface);
    shape.Rect(-line * 0.5f, -hole, line * 0.5f, -gap, 0.0f, surface);
    shape.Rect(-line * 0.5f, gap, line * 0.5f, hole, 0.0f, surface);
    shape.Save(_root, "hud/sniper.lwo");
}

// A clock face of radius 1 (shown at scale 0.04): rim, hour marks and two hands, none overlapping,
// since the HUD draws without depth testing.
void MakeClockFace(const std::string& _root)
{
    shape_c shape;
    const image_map_c image{.file = "zegar.png", .size = {2.0f, 2.0f, 1.0f}};
    std::uint16_t rim = shape.Surface("ClockRim", white, false, &image);
    std::uint16_t hands = shape.Surface("ClockHands", white);
    shape.Ring(0.0f, 0.0f, 0.85f, 1.0f, 32, 0.0f, rim);
    for (int hour = 0; hour < 12; ++hour)
    {
        float angle = 2.0f * pi * static_cast<float>(hour) / 12.0f;
        float c = std::cos(angle), s = std::sin(angle);
        shape.Bar(0.62f * c, 0.62f * s, 0.78f * c, 0.78f * s, 0.08f, 0.0f, rim);
    }
    shape.Bar(0.0f, 0.0f, 0.0f, 0.55f, 0.1f, 0.0f, hands);
    shape.Bar(0.0f, 0.0f, 0.38f, -0.2f, 0.12f, 0.0f, hands);
    shape.Save(_root, "hud/zegar.lwo");
}

// Shells half a unit wide and 1.3 high (shown at scale 0.03, a slot every 0.04): a red loaded one
// and an empty outline.
void MakeShells(const std::string& _root)
{
    {
        shape_c shape;
        const image_map_c ribs{
            .file = "pocisk.png", .size = {0.44f, 1.0f, 1.0f}, .centre = {0.0f, 0.15f, 0.0f}};
        const image_map_c metal{
            .file = "mosiadz.png", .size = {0.5f, 0.5f, 1.0f}, .centre = {0.0f, -0.5f, 0.0f}};
        std::uint16_t body = shape.Surface("ShellBody", white, false, &ribs);
        std::uint16_t base = shape.Surface("ShellBase", white, false, &metal);
        shape.Rect(-0.22f, -0.35f, 0.22f, 0.65f, 0.0f, body);
        shape.Rect(-0.25f, -0.65f, 0.25f, -0.38f, 0.0f, base);
        shape.Save(_root, "hud/pocisk1.lwo");
    }
    {
        shape_c shape;
        std::uint16_t outline = shape.Surface("SpentShell", grey);
        const float w = 0.06f;
        shape.Rect(-0.22f, 0.65f - w, 0.22f, 0.65f, 0.0f, outline);
        shape.Rect(-0.22f, -0.35f, -0.22f + w, 0.65f - w, 0.0f, outline);
        shape.Rect(0.22f - w, -0.35f, 0.22f, 0.65f - w, 0.0f, outline);
        shape.Rect(-0.25f, -0.65f, 0.25f, -0.38f, 0.0f, outline);
        shape.Save(_root, "hud/pocisk2.lwo");
    }
}

// The radar shown at scale 0.16: the blips stand on a disc of 0.045 HUD units around a centre a
// little right of and above the model's origin, so the ring is drawn there.
void MakeRadar(const std::string& _root)
{
    shape_c shape;
    const image_map_c image{.file = "radar.png", .size = {0.7f, 0.7f, 1.0f}};
    std::uint16_t surface = shape.Surface("Radar", white, false, &image);
    const float cx = 0.007f / 0.16f, cy = 0.007f / 0.16f;
    const float radius = 0.045f / 0.16f;
    shape.Ring(cx, cy, radius, radius + 0.025f, 40, 0.0f, surface);
    shape.Ring(cx, cy, radius * 0.5f - 0.006f, radius * 0.5f + 0.006f, 32, 0.0f, surface);
    // The player at the centre, looking up the radar.
    shape.Polygon(
        {{cx, cy + 0.04f, 0.0f}, {cx + 0.025f, cy - 0.025f, 0.0f}, {cx - 0.025f, cy - 0.025f, 0.0f}},
        surface);
    shape.Save(_root, "hud/radar.lwo");

    shape_c blip;
    std::uint16_t dot = blip.Surface("Blip", red);
    blip.Polygon({{0.0f, 0.03f, 0.0f}, {0.03f, 0.0f, 0.0f}, {0.0f, -0.03f, 0.0f}, {-0.03f, 0.0f, 0.0f}}, dot);
    blip.Save(_root, "hud/element.lwo");
}

// A fried-egg splat about 3.6 units across (shown at scale 0.1): a yolk in a ragged white.
void MakeSplat(const std::string& _root)
{
    shape_c shape;
    std::uint16_t white_surface = shape.Surface("EggWhite", white);
    std::uint16_t yolk_surface = shape.Surface("Yolk", yolk);
    const int segments = 24;
    const float yolk_radius = 0.6f;
    for (int i = 0; i < segments; ++i)
    {
        auto edge = [](int _i)
        {
            // A fixed ragged outline: three waves of different lengths.
            float angle = 2.0f * pi * static_cast<float>(_i) / static_cast<float>(segments);
            return 1.45f + 0.2f * std::sin(3.0f * angle) + 0.12f * std::sin(7.0f * angle + 1.0f) +
                   0.08f * std::cos(11.0f * angle);
        };
        float a0 = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
        float a1 = 2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(segments);
        float r0 = edge(i), r1 = edge(i + 1);
        shape.Polygon({{yolk_radius * std::cos(a0), yolk_radius * std::sin(a0), 0.0f},
                       {yolk_radius * std::cos(a1), yolk_radius * std::sin(a1), 0.0f},
                       {r1 * std::cos(a1), r1 * std::sin(a1), 0.0f},
                       {r0 * std::cos(a0), r0 * std::sin(a0), 0.0f}},
                      white_surface);
    }
    shape.Disc(0.0f, 0.0f, yolk_radius, segments, 0.0f, yolk_surface);
    shape.Save(_root, "hud/jajecznica.lwo");
}

// ---- Weapons and their scenes ----------------------------------------------------------------

// A double-barrelled shotgun along +z, its muzzle at z = 0.9.
void MakeShotgun(const std::string& _root)
{
    shape_c shape;
    const image_map_c steel{.file = "stal.png", .projection = PROJECTION_CUBIC, .size = {0.2f, 0.2f, 0.4f}};
    const image_map_c grain{
        .file = "kolba.png", .projection = PROJECTION_CUBIC, .size = {0.25f, 0.25f, 0.5f}};
    std::uint16_t metal = shape.Surface("Metal", white, true, &steel);
    std::uint16_t stock = shape.Surface("Wood", white, true, &grain);
    // Two round barrels side by side with a rib between them, the wooden forend under them, the
    // receiver and the stock dropping behind it.
    shape.Tube(-0.021f, 0.02f, 0.17f, 0.9f, 0.02f, 10, metal);
    shape.Tube(0.021f, 0.02f, 0.17f, 0.9f, 0.02f, 10, metal);
    shape.Box({-0.006f, 0.035f, 0.17f}, {0.006f, 0.045f, 0.9f}, metal);
    shape.Box({-0.034f, -0.035f, 0.3f}, {0.034f, 0.005f, 0.62f}, stock);
    shape.Box({-0.042f, -0.055f, 0.0f}, {0.042f, 0.045f, 0.18f}, metal);
    shape.Polygon(
        {{-0.036f, 0.03f, 0.0f}, {0.036f, 0.03f, 0.0f}, {0.036f, -0.06f, 0.0f}, {-0.036f, -0.06f, 0.0f}},
        stock);
    shape.Box({-0.036f, -0.15f, -0.42f}, {0.036f, 0.0f, -0.3f}, stock);
    shape.Box({-0.032f, -0.11f, -0.3f}, {0.032f, 0.02f, 0.0f}, stock);
    shape.Save(_root, "hud/szotgan.lwo");
}

// A compact machine pistol along +z.
void MakeUzi(const std::string& _root)
{
    shape_c shape;
    const image_map_c steel{
        .file = "stal_czarna.png", .projection = PROJECTION_CUBIC, .size = {0.15f, 0.15f, 0.3f}};
    const image_map_c dark{
        .file = "stal_czarna.png", .projection = PROJECTION_CUBIC, .size = {0.1f, 0.1f, 0.1f}};
    std::uint16_t metal = shape.Surface("Metal", white, true, &steel);
    std::uint16_t grip = shape.Surface("Grip", {0.4f, 0.4f, 0.4f}, true, &dark);
    shape.Box({-0.04f, -0.02f, -0.1f}, {0.04f, 0.06f, 0.35f}, metal);
    shape.Box({-0.012f, 0.005f, 0.35f}, {0.012f, 0.03f, 0.5f}, metal);
    shape.Box({-0.03f, -0.22f, 0.05f}, {0.03f, -0.02f, 0.13f}, grip);
    shape.Save(_root, "hud/uzi.lwo");
}

// Where the weapons are held: low on the right, pointing a little inwards.
const vector3_c held_position{0.08f, -0.25f, 0.8f};
const vector3_c held_rotation{-0.1f, 0.04f, 0.0f};

struct pose_c
{
    float time;
    vector3_c position;
    vector3_c rotation;
};

// A scene of one weapon with a camera at the origin and a light; the motion's first and last keys
// are the same pose, so the loop has no seam.
void WeaponScene(const std::string& _root, const std::string& _file, const char* _object,
                 const std::vector<pose_c>& _poses, int _last_frame)
{
    lws_scene_c scene;
    scene.first_frame = 0;
    scene.last_frame = _last_frame;
    scene.ambient_color = vector3_c{1.0f, 1.0f, 1.0f};
    scene.ambient_intensity = 0.35f;
    lws_object_c weapon;
    weapon.file = _object;
    weapon.motion = lws_motion_c{};
    for (const pose_c& pose : _poses)
        weapon.motion.Key(pose.time, pose.position, pose.rotation);
    scene.objects.push_back(weapon);
    lws_light_c light;
    light.name = "WeaponLight";
    light.motion = lws_motion_c::Still({0.0f, 0.0f, 0.0f}, {0.6f, 0.7f, 0.0f});
    scene.lights.push_back(light);
    lws_camera_c camera;
    camera.name = "Camera";
    scene.cameras.push_back(camera);
    SaveLws(scene, (std::filesystem::path(_root) / _file).string());
}

void MakeWeaponScenes(const std::string& _root)
{
    const vector3_c p = held_position;
    const vector3_c r = held_rotation;
    // Idle: a slow breathing sway over two seconds.
    for (auto [file, object] :
         {std::pair{"hud/szotgan_01.lws", "szotgan.lwo"}, {"hud/uzi_01.lws", "uzi.lwo"}})
        WeaponScene(_root, file, object,
                    {{0.0f, p, r},
                     {0.5f, Add(p, {0.004f, 0.006f, 0.0f}), r},
                     {1.0f, p, r},
                     {1.5f, Add(p, {-0.004f, 0.006f, 0.0f}), r},
                     {2.0f, p, r}},
                    60);
    // The shot: kicked back and up, then home again within the second.
    WeaponScene(_root, "hud/szotgan_01strzal.lws", "szotgan.lwo",
                {{0.0f, p, r},
                 {0.07f, Add(p, {0.0f, 0.03f, -0.12f}), {r.x, r.y - 0.35f, r.z}},
                 {0.5f, Add(p, {0.0f, 0.005f, -0.02f}), {r.x, r.y - 0.05f, r.z}},
                 {1.0f, p, r}},
                30);
    // The reload: tipped down and turned, the pump worked, raised again over two seconds.
    WeaponScene(_root, "hud/szotgan_01anim.lws", "szotgan.lwo",
                {{0.0f, p, r},
                 {0.5f, Add(p, {-0.05f, -0.12f, 0.0f}), {r.x + 0.5f, r.y + 0.5f, r.z + 0.3f}},
                 {1.0f, Add(p, {-0.05f, -0.12f, -0.06f}), {r.x + 0.5f, r.y + 0.5f, r.z + 0.3f}},
                 {1.3f, Add(p, {-0.05f, -0.12f, 0.0f}), {r.x + 0.5f, r.y + 0.5f, r.z + 0.3f}},
                 {2.0f, p, r}},
                60);
    // Firing: a quick shake, five times a second.
    WeaponScene(_root, "hud/uzi_02anim.lws", "uzi.lwo",
                {{0.0f, p, r},
                 {0.05f, Add(p, {0.006f, 0.01f, -0.03f}), {r.x, r.y - 0.06f, r.z}},
                 {0.1f, Add(p, {-0.004f, 0.004f, -0.015f}), {r.x, r.y - 0.02f, r.z}},
                 {0.2f, p, r}},
                6);
}

// ---- Screens ---------------------------------------------------------------------------------

// A still scene of flat shapes seen by a camera at the origin, with a light.
lws_scene_c PictureScene(int _last_frame)
{
    lws_scene_c scene;
    scene.first_frame = 0;
    scene.last_frame = _last_frame;
    scene.ambient_color = vector3_c{1.0f, 1.0f, 1.0f};
    scene.ambient_intensity = 0.5f;
    scene.backdrop_color = vector3_c{0.0f, 0.0f, 0.0f};
    lws_light_c light;
    light.name = "Light";
    scene.lights.push_back(light);
    lws_camera_c camera;
    camera.name = "Camera";
    camera.parameters.push_back("Looping 0");
    scene.cameras.push_back(camera);
    return scene;
}

// The high-score screen: a title above and a golden frame around the dark middle where the table
// is written (screen fractions 0.33 to 0.8 across and 0.25 to 0.75 down).
void MakeHighScoreScreen(const std::string& _root)
{
    shape_c title;
    Text(title, "HISCORE", 0.05f, 0.0f, 0.0f, 0.0f, title.Surface("Title", gold));
    title.Save(_root, "hud/hiscore_napis.lwo");

    // The camera's view at depth 5 is 5 / 3.2 high on either side of the centre.
    const float half_height = 5.0f / 3.2f;
    const float half_width = half_height * 4.0f / 3.0f;
    auto x = [&](float _fraction) { return (2.0f * _fraction - 1.0f) * half_width; };
    auto y = [&](float _fraction) { return (1.0f - 2.0f * _fraction) * half_height; };
    shape_c frame;
    std::uint16_t surface = frame.Surface("Frame", gold);
    const float x0 = x(0.31f), x1 = x(0.82f), y0 = y(0.77f), y1 = y(0.22f), w = 0.05f;
    frame.Rect(x0 - w, y1, x1 + w, y1 + w, 0.0f, surface);
    frame.Rect(x0 - w, y0 - w, x1 + w, y0, 0.0f, surface);
    frame.Rect(x0 - w, y0, x0, y1, 0.0f, surface);
    frame.Rect(x1, y0, x1 + w, y1, 0.0f, surface);
    frame.Save(_root, "hud/hiscore_ramka.lwo");

    lws_scene_c scene = PictureScene(0);
    lws_object_c title_object;
    title_object.file = "hiscore_napis.lwo";
    title_object.motion = lws_motion_c::Still({0.0f, y(0.12f), 5.0f});
    scene.objects.push_back(title_object);
    lws_object_c frame_object;
    frame_object.file = "hiscore_ramka.lwo";
    frame_object.motion = lws_motion_c::Still({0.0f, 0.0f, 5.0f});
    scene.objects.push_back(frame_object);
    SaveLws(scene, (std::filesystem::path(_root) / "hud/hiscore.lws").string());
}

// A line of shaded text that comes out of the distance and settles, over the picture's seconds,
// before a backdrop that fills the view. The backdrop is the scene's first object, the text its
// last.
void MakeTextPicture(const std::string& _root, const char* _scene, const char* _object, const char* _text,
                     const char* _image, const vector3_c& _top, const vector3_c& _bottom,
                     const char* _backdrop, const art_canvas_c& _backdrop_image)
{
    const std::filesystem::path hud = std::filesystem::path(_root) / "hud";
    GradientTexture(16, 64, _top, _bottom).SavePng((hud / _image).string());
    const float height = 0.06f * static_cast<float>(dot_glyph_rows);
    const image_map_c lettering{.file = _image, .size = {1.0f, height, 1.0f}};
    shape_c shape;
    Text(shape, _text, 0.06f, 0.0f, 0.0f, 0.0f, shape.Surface("Text", white, false, &lettering));
    shape.Save(_root, std::string("hud/") + _object);

    // The backdrop, 60 units away, wider and taller than the view.
    const std::string backdrop_object = std::string(_backdrop) + ".lwo";
    const std::string backdrop_image = std::string(_backdrop) + ".png";
    _backdrop_image.SavePng((hud / backdrop_image).string());
    const image_map_c painting{.file = backdrop_image, .size = {80.0f, 60.0f, 1.0f}};
    shape_c plate;
    plate.Rect(-40.0f, -30.0f, 40.0f, 30.0f, 0.0f, plate.Surface("Backdrop", white, false, &painting));
    plate.Save(_root, std::string("hud/") + backdrop_object);

    const int last_frame = static_cast<int>(picture_seconds * 30.0f);
    lws_scene_c scene = PictureScene(last_frame);
    lws_object_c back;
    back.file = backdrop_object;
    back.motion = lws_motion_c::Still({0.0f, 0.0f, 60.0f});
    scene.objects.push_back(back);
    lws_object_c text;
    text.file = _object;
    text.motion = lws_motion_c{};
    text.motion.Key(0.0f, {0.0f, 0.0f, 40.0f}, {0.0f, 0.0f, 0.6f});
    text.motion.Key(1.0f, {0.0f, 0.0f, 6.0f}, {0.0f, 0.0f, 0.0f});
    text.motion.Key(picture_seconds, {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
    scene.objects.push_back(text);
    SaveLws(scene, (hud / _scene).string());
}
} // namespace

const std::vector<std::string>& HudContentFiles()
{
    static const std::vector<std::string> files = []
    {
        std::vector<std::string> list = {"hud/settings.zvk",
                                         "hud/celownik.lwo",
                                         "hud/sniper.lwo",
                                         "hud/zegar.lwo",
                                         "hud/pocisk1.lwo",
                                         "hud/pocisk2.lwo",
                                         "hud/radar.lwo",
                                         "hud/element.lwo",
                                         "hud/jajecznica.lwo",
                                         "hud/szotgan.lwo",
                                         "hud/uzi.lwo",
                                         "hud/szotgan_01.lws",
                                         "hud/szotgan_01anim.lws",
                                         "hud/szotgan_01strzal.lws",
                                         "hud/uzi_01.lws",
                                         "hud/uzi_02anim.lws",
                                         "hud/hiscore.lws",
                                         "hud/hiscore_napis.lwo",
                                         "hud/hiscore_ramka.lwo",
                                         "hud/gameover.lws",
                                         "hud/gameover_napis.lwo",
                                         "hud/gratulacje.lws",
                                         "hud/gratulacje_napis.lwo",
                                         "hud/numbers/blue/dwukropek.lwo",
                                         "hud/numbers/red/cyfra_czerwona.png",
                                         "hud/numbers/blue/cyfra_niebieska.png",
                                         "hud/celownik.png",
                                         "hud/sniper.png",
                                         "hud/zegar.png",
                                         "hud/pocisk.png",
                                         "hud/mosiadz.png",
                                         "hud/radar.png",
                                         "hud/stal.png",
                                         "hud/kolba.png",
                                         "hud/stal_czarna.png",
                                         "hud/napis_czerwony.png",
                                         "hud/napis_zloty.png",
                                         "hud/gameover_tlo.lwo",
                                         "hud/gameover_tlo.png",
                                         "hud/gratulacje_tlo.lwo",
                                         "hud/gratulacje_tlo.png"};
        for (const char* colour : {"red", "blue"})
            for (int digit = 0; digit < 10; ++digit)
                list.push_back(std::string("hud/numbers/") + colour + "/" + std::to_string(digit) + ".lwo");
        return list;
    }();
    return files;
}

void MakeHudContent(const std::string& _root)
{
    std::filesystem::create_directories(std::filesystem::path(_root) / "hud" / "numbers" / "red");
    std::filesystem::create_directories(std::filesystem::path(_root) / "hud" / "numbers" / "blue");

    WriteText((std::filesystem::path(_root) / "hud/settings.zvk").string(),
              "ShotgunTimeBetweenShoots 1.5\nReloadingTime 2.0\n");
    MakeHudImages(_root);
    MakeDigits(_root, "hud/numbers/red", "RedDigit", red_digit_image, {1.0f, 0.4f, 0.32f},
               {0.72f, 0.04f, 0.04f});
    MakeDigits(_root, "hud/numbers/blue", "BlueDigit", blue_digit_image, {0.42f, 0.76f, 1.0f},
               {0.12f, 0.45f, 1.0f});
    {
        shape_c colon;
        const image_map_c digit_image = DigitImage(blue_digit_image);
        Text(colon, ":", digit_dot, 0.0f, 0.0f, 0.0f, colon.Surface("BlueDigit", white, false, &digit_image));
        colon.Save(_root, "hud/numbers/blue/dwukropek.lwo");
    }
    MakeCrosshair(_root);
    MakeScope(_root);
    MakeClockFace(_root);
    MakeShells(_root);
    MakeRadar(_root);
    MakeSplat(_root);
    MakeShotgun(_root);
    MakeUzi(_root);
    MakeWeaponScenes(_root);
    MakeHighScoreScreen(_root);
    // Game over: red letters before a dusk sky over a dark field; congratulations: golden letters
    // before a bright sky with clouds.
    sky_colours_c dusk;
    dusk.zenith = {0.01f, 0.01f, 0.04f};
    dusk.horizon = {0.22f, 0.08f, 0.14f};
    dusk.ground = {0.04f, 0.05f, 0.03f};
    dusk.cloud_cover = 0.2f;
    MakeTextPicture(_root, "gameover.lws", "gameover_napis.lwo", "GAME OVER", "napis_czerwony.png",
                    {1.0f, 0.6f, 0.35f}, {0.9f, 0.08f, 0.04f}, "gameover_tlo",
                    SkyFace(128, SKY_FACE_FRONT, dusk, 51));
    sky_colours_c day;
    day.zenith = {0.1f, 0.22f, 0.65f};
    day.horizon = {0.35f, 0.55f, 0.9f};
    day.ground = {0.22f, 0.45f, 0.16f};
    day.cloud_cover = 0.35f;
    MakeTextPicture(_root, "gratulacje.lws", "gratulacje_napis.lwo", "GRATULACJE", "napis_zloty.png",
                    {1.0f, 0.97f, 0.6f}, {1.0f, 0.55f, 0.0f}, "gratulacje_tlo",
                    SkyFace(128, SKY_FACE_FRONT, day, 52));
}
