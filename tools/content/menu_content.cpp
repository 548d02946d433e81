/*
 * Builds the whole menu in memory (solid models, keyframed scenes and the text scripts that name
 * them) and hands each file to one content_sink_c, which writes it or just notes its name. MakeAll
 * is the single path through the generators, so the list from MenuContentFiles and the files from
 * MakeMenuContent come from the same calls. A generator fills a solid_c with polygons and saves
 * it, samples pose functions into motions with Sampled, and adds the resulting objects to a scene
 * begun by MenuScene. Scenes name their objects without a folder, so an object has to be saved in
 * the folder of the scene that uses it. The tables of looks, boards and pages tie the scripts
 * together by name, and the helpers that build definition paths are shared by the writers and the
 * scripts that refer to them.
 */
#include "tools/content/menu_content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <tuple>

#include "base/vector_helpers.h"
#include "tools/content/content_maths.h"
#include "tools/content/lettering.h"
#include "tools/content/model_kit.h"
#include "tools/lws/lws_writer.h"

namespace
{
// Both the key spacing in Sampled and the frame count in MenuScene come from this, so the two stay
// in step: a scene of 6 s ends at frame 180.
constexpr float frames_per_second = 30.0f;
// Every menu camera keeps this zoom: at depth d it sees d / zoom above and below its axis and
// 4/3 of that to either side, whatever the shape of the viewport it is drawn into.
constexpr float camera_zoom = 3.2f;
// With the zoom of 3.2, the view at depth 80 reaches 80 / 3.2 = 25 above and below the axis and 25
// * 4 / 3 = 33.3 to either side.
constexpr float view_aspect = 4.0f / 3.0f;
// Items that take no part in a stretch of the timeline wait far above the view.
constexpr float parked = 200.0f;

// Where a point at a fraction of the screen (from the top left) lies at _depth in front of a menu
// camera that fills the screen.
vector3_c AtScreen(float _x, float _y, float _depth)
{
    // Screen fractions grow downwards while y in the scene grows upwards, hence the reversed sign
    // for y. For (0.5, 0.15) at depth 14, x is 0 and y is 0.7 * 14 / 3.2 = 3.06. Fractions outside
    // 0 to 1 give points beyond the view's edge.
    return {(2.0f * _x - 1.0f) * _depth * view_aspect / camera_zoom,
            (1.0f - 2.0f * _y) * _depth / camera_zoom, _depth};
}

// Quick at first and slow at the end: halfway through it has already covered 0.875 of the way.
// Callers pass times before the start and after the end, and the clamp turns those into a held 0
// or 1.
float EaseOut(float _t)
{
    _t = Clamp01(_t);
    return 1.0f - (1.0f - _t) * (1.0f - _t) * (1.0f - _t);
}

// Slow at first and quick at the end: halfway through it has covered 0.125 of the way. It leaves
// its start without a jump, which is why the departures use it after a pose at rest.
float EaseIn(float _t)
{
    _t = Clamp01(_t);
    return _t * _t * _t;
}

// Overshoots a little before it settles, like something dropped onto a spring.
float EaseOutBack(float _t)
{
    _t = Clamp01(_t);
    const float c = 1.70158f;
    const float u = _t - 1.0f;
    // At 0 the terms give 1 - (c + 1) + c = 0 and at 1 both vanish, leaving 1. In between the
    // value peaks at about 1.1 near 0.58, so a move of length d overshoots its goal by about d /
    // 10 and then returns.
    return 1.0f + (c + 1.0f) * u * u * u + c * u * u;
}

// ---- Files -----------------------------------------------------------------------------------

// Writes files under the content root, or only lists them.
class content_sink_c
{
public:
    // With _write false nothing touches the disk and the root goes unused, so a caller that wants
    // just the list can pass any root.
    content_sink_c(std::string _root, bool _write) : root(std::move(_root)), write(_write) {}

    // Text, Scene and solid_c::Save all end here, so this is the one place that decides whether a
    // file reaches the disk.
    void Bytes(const std::string& _file, const std::vector<std::uint8_t>& _bytes)
    {
        // Noted before the test of the write flag, so that a listing run and a writing run collect
        // the same names in the same order. Saving one name twice would list it twice and write
        // over the first file.
        files.push_back(_file);
        if (!write)
            return;
        std::filesystem::path path = std::filesystem::path(root) / _file;
        // Makes the missing folders on the way and leaves existing ones alone. A failure throws
        // std::filesystem::filesystem_error, which leaves the files written so far in place.
        std::filesystem::create_directories(path.parent_path());
        SaveBytes(_bytes, path.string());
    }

    void Text(const std::string& _file, const std::string& _text)
    {
        // The characters are passed on as they stand, so the line ends are those in the string:
        // the string tables and the note use CR LF, the scripts a bare LF.
        Bytes(_file, std::vector<std::uint8_t>(_text.begin(), _text.end()));
    }

    void Scene(const std::string& _file, const lws_scene_c& _scene) { Text(_file, BuildLws(_scene)); }

    // Relative to the root and with forward slashes, in the order of the calls. MenuContentFiles
    // returns this list as its result.
    std::vector<std::string> files;

private:
    std::string root;
    bool write;
};

// A content path as the scripts spell it.
std::string Backslashed(std::string _path)
{
    // The path comes in by value, so the caller's string keeps its forward slashes: the sink gets
    // "menu/main.txt" while the script text says "menu\main.txt".
    std::replace(_path.begin(), _path.end(), '/', '\\');
    return _path;
}

// ---- Solids ----------------------------------------------------------------------------------

struct look_c
{
    // Has to stay the first member: Glowing, Shiny and Soft, and the places that write
    // look_c{colour}, set it by position and leave the rest at their defaults.
    vector3_c color;
    float diffuse = 0.85f;
    float luminosity = 0.0f;
    float specularity = 0.0f;
    float glossiness = 0.3f;
    // Neighbouring polygons within this angle are shaded as one smooth surface (0: flat).
    float smoothing = 0.0f;
};

// A look that shows its colour exactly, unlit.
look_c Glowing(const vector3_c& _color)
{
    look_c look{_color};
    // Without diffuse light the lamps of the scene have no say, and full luminosity gives back the
    // colour as it is. The sky bands and the labels need this to look the same wherever the sun
    // stands.
    look.diffuse = 0.0f;
    look.luminosity = 1.0f;
    return look;
}

// Flat unless the caller gives an angle, which suits boxes and letter strokes with their hard
// edges. The rounded parts, such as nails and eyes, pass an angle of their own.
look_c Shiny(const vector3_c& _color, float _smoothing = 0.0f)
{
    look_c look{_color};
    look.specularity = 0.5f;
    look.glossiness = 0.5f;
    look.smoothing = _smoothing;
    return look;
}

// The default of 1.3 radians, about 74 degrees, is far more than the angle between neighbouring
// faces of the rounded bodies, so their facets blend into one curved surface.
look_c Soft(const vector3_c& _color, float _smoothing = 1.3f)
{
    look_c look{_color};
    look.smoothing = _smoothing;
    return look;
}

// One LWO2 object of closed, lit solids. Each polygon is turned to face away from a point given as
// inside it, so the one-sided surfaces show their outside; a squash scales every point afterwards
// (a button's scene is stretched across its wide viewport, so its solids are drawn narrower).
class solid_c : public model_c
{
public:
    // The factors have to be positive: Polygon settles which way a face points before it scales
    // the corners, and a single negative factor would mirror the face and turn it inwards.
    explicit solid_c(const vector3_c& _squash = {1.0f, 1.0f, 1.0f}) : squash(_squash) {}

    // Turns a look into an LWO2 surface and returns the index that the shape methods take. It
    // hides the base's method of the same name, which is why the last line names model_c.
    std::uint16_t Surface(const std::string& _name, const look_c& _look)
    {
        lwo2_surface_c surface;
        surface.name = _name;
        surface.color = lwo2_vector_value_c{_look.color, 0};
        surface.diffuse = lwo2_value_c{_look.diffuse, 0};
        surface.luminosity = lwo2_value_c{_look.luminosity, 0};
        surface.specularity = lwo2_value_c{_look.specularity, 0};
        surface.glossiness = lwo2_value_c{_look.glossiness, 0};
        // A flat look leaves the angle as the surface was created, in place of storing a 0.
        if (_look.smoothing > 0.0f)
            surface.smoothing_angle = _look.smoothing;
        // Shown from the front alone, so a face wound the wrong way would be missing from the
        // picture. That is why the shapes go through Polygon, which settles the winding.
        surface.sidedness = 1;
        return model_c::Surface(surface);
    }

    // A convex polygon facing away from _inside, written as a fan of triangles (the object reader
    // takes at most three corners).
    void Polygon(std::vector<vector3_c> _points, std::uint16_t _surface, const vector3_c& _inside)
    {
        // The corners are averaged to get a point on the polygon, which the facing test below
        // needs. At least three corners are required: with none the average would divide by zero,
        // and with fewer than three there is no normal. The list is a copy because it may be
        // reversed.
        vector3_c centre{0.0f, 0.0f, 0.0f};
        for (const vector3_c& point : _points)
            centre = Add(centre, point);
        centre = Scale(centre, 1.0f / static_cast<float>(_points.size()));
        // A polygon listed clockwise as seen from its front has its front along this cross product.
        vector3_c normal{0.0f, 0.0f, 0.0f};
        // Adds the cross products of the fan's triangles, so one triangle of no area can't spoil
        // the direction. For the corners (0,1,0), (1,1,0), (1,0,0), (0,0,0) each triangle gives
        // (0,0,-1), and the sum (0,0,-2) points towards a camera that looks along +z.
        for (std::size_t i = 1; i + 1 < _points.size(); ++i)
            normal = Add(normal, Cross(Sub(_points[i], _points[0]), Sub(_points[i + 1], _points[0])));
        // A negative product means that the front looks towards _inside, so the order is turned
        // round. With _inside in the polygon's own plane the product is 0 and the given order
        // stays, so callers have to pass a point off that plane.
        if (Dot(normal, Sub(centre, _inside)) < 0.0f)
            std::reverse(_points.begin(), _points.end());
        std::vector<std::uint32_t> indices;
        for (const vector3_c& point : _points)
        {
            // Neighbouring polygons share their corners, so that smooth surfaces shade as one.
            const vector3_c placed{point.x * squash.x, point.y * squash.y, point.z * squash.z};
            // The key is the exact position after the squash, so corners are joined when their
            // floats come out equal and not when they are merely close. The map covers the whole
            // object, so polygons of different surfaces share points too.
            const auto key = std::make_tuple(placed.x, placed.y, placed.z);
            // Point is called just for a position not met before. Otherwise the index stored for
            // it is used again, so a box ends up with 8 points in place of 24.
            auto found = shared.find(key);
            if (found == shared.end())
                found = shared.emplace(key, Point(placed)).first;
            indices.push_back(found->second);
        }
        Fan(indices, _surface);
    }

    // A box of eight corners (four at the front, four at the back, each clockwise from the top
    // left as seen from the front); the sides take _side.
    void Block(const std::array<vector3_c, 8>& _c, std::uint16_t _front, std::uint16_t _side)
    {
        // The mean of the eight corners lies inside any block with some thickness, so all six
        // faces can be turned outwards from this one point.
        vector3_c inside{0.0f, 0.0f, 0.0f};
        for (const vector3_c& corner : _c)
            inside = Add(inside, corner);
        inside = Scale(inside, 1.0f / 8.0f);
        // The front and the back both take _front, so a block looks the same from either end.
        Polygon({_c[0], _c[1], _c[2], _c[3]}, _front, inside);
        Polygon({_c[4], _c[5], _c[6], _c[7]}, _front, inside);
        // Joins the edge from corner i to the next at the front with the same edge at the back.
        // The remainder closes the ring: for i = 3 the corners are 3, 0, 4 and 7.
        for (int i = 0; i < 4; ++i)
            Polygon({_c[i], _c[(i + 1) % 4], _c[4 + (i + 1) % 4], _c[4 + i]}, _side, inside);
    }

    // The two corners have to differ on all three axes. With no thickness on one of them, the
    // middle of the block would lie in the plane of two faces and Polygon could not tell their
    // outside.
    void Box(const vector3_c& _low, const vector3_c& _high, std::uint16_t _surface)
    {
        const float x0 = _low.x, y0 = _low.y, z0 = _low.z, x1 = _high.x, y1 = _high.y, z1 = _high.z;
        Block({{{x0, y1, z0},
                {x1, y1, z0},
                {x1, y0, z0},
                {x0, y0, z0},
                {x0, y1, z1},
                {x1, y1, z1},
                {x1, y0, z1},
                {x0, y0, z1}}},
              _surface, _surface);
    }

    // A bar of square ends from _a to _b in the plane z = _a.z, _width across and _depth deep
    // (centred on that plane).
    void Bar(const vector3_c& _a, const vector3_c& _b, float _width, float _depth, std::uint16_t _front,
             std::uint16_t _side)
    {
        // _a and _b should have the same z: the sideways offset below is worked out from x and y
        // alone.
        vector3_c along = Sub(_b, _a);
        const float length = Vector3Length(along);
        // Two equal points have no direction, and the division below would be by zero. Such a bar
        // adds nothing.
        if (length <= 0.0f)
            return;
        // The direction turned by a quarter circle in the plane and cut to half the width. From
        // (0,0) to (2,0) with a width of 0.8 it is (0, 0.4), so the bar covers y from -0.4 to 0.4.
        const vector3_c across{-along.y / length * _width * 0.5f, along.x / length * _width * 0.5f, 0.0f};
        // Smaller z is nearer to the camera, so this offset makes the front corners and the next
        // one the back corners that Block expects.
        const vector3_c near{0.0f, 0.0f, -_depth * 0.5f};
        const vector3_c far{0.0f, 0.0f, _depth * 0.5f};
        const vector3_c p0 = Add(_a, across), p1 = Add(_b, across), p2 = Sub(_b, across),
                        p3 = Sub(_a, across);
        Block({{Add(p0, near), Add(p1, near), Add(p2, near), Add(p3, near), Add(p0, far), Add(p1, far),
                Add(p2, far), Add(p3, far)}},
              _front, _side);
    }

    // Slices go round the y axis and stacks go down from the top. The default of 16 by 10 gives 32
    // triangles at the poles and 128 four-sided faces, 288 triangles once Fan has split them. It
    // needs at least three slices and two stacks to close.
    void Ellipsoid(const vector3_c& _centre, const vector3_c& _radii, std::uint16_t _surface,
                   int _slices = 16, int _stacks = 10)
    {
        // A corner on the grid: stack 0 is the top pole, the last stack the bottom pole, and with
        // 10 stacks number 5 is the widest ring.
        auto at = [&](int _slice, int _stack)
        {
            const float theta = 2.0f * pi * static_cast<float>(_slice) / static_cast<float>(_slices);
            const float phi = pi * static_cast<float>(_stack) / static_cast<float>(_stacks);
            return vector3_c{_centre.x + _radii.x * std::sin(phi) * std::cos(theta),
                             _centre.y + _radii.y * std::cos(phi),
                             _centre.z + _radii.z * std::sin(phi) * std::sin(theta)};
        };
        for (int stack = 0; stack < _stacks; ++stack)
            for (int slice = 0; slice < _slices; ++slice)
            {
                // At a pole a ring shrinks to one point, so a four-sided face there would have two
                // equal corners. The first and last stacks are therefore made of triangles.
                if (stack == 0)
                    Polygon({at(slice, 0), at(slice, 1), at(slice + 1, 1)}, _surface, _centre);
                else if (stack == _stacks - 1)
                    Polygon({at(slice, stack), at(slice, stack + 1), at(slice + 1, stack)}, _surface,
                            _centre);
                else
                    Polygon({at(slice, stack), at(slice, stack + 1), at(slice + 1, stack + 1),
                             at(slice + 1, stack)},
                            _surface, _centre);
            }
    }

    // A pointed cone from a round base to _tip.
    void Cone(const vector3_c& _base, float _radius, const vector3_c& _tip, std::uint16_t _surface,
              int _sides = 8)
    {
        // A quarter of the way up the axis is inside the cone and off the plane of the base, so
        // the same point serves the slanted faces and the closing disc. _base and _tip have to
        // differ, or there is no axis.
        const vector3_c inside = Blend(_base, _tip, 0.25f);
        vector3_c axis = Sub(_tip, _base);
        NormalizeVector3(axis);
        // The cross product with a vector almost parallel to the axis would be close to zero and
        // give no usable direction. An axis near the vertical therefore takes the x axis as its
        // helper.
        vector3_c helper =
            std::fabs(axis.y) < 0.9f ? vector3_c{0.0f, 1.0f, 0.0f} : vector3_c{1.0f, 0.0f, 0.0f};
        // u and v are at right angles to the axis and to each other, so the rim lies in the plane
        // through _base whatever way the cone points.
        vector3_c u = Cross(axis, helper);
        NormalizeVector3(u);
        const vector3_c v = Cross(axis, u);
        std::vector<vector3_c> rim;
        for (int i = 0; i < _sides; ++i)
        {
            const float a = 2.0f * pi * static_cast<float>(i) / static_cast<float>(_sides);
            rim.push_back(Add(_base, Add(Scale(u, _radius * std::cos(a)), Scale(v, _radius * std::sin(a)))));
        }
        // The remainder joins the last rim point to the first. The round base is closed after the
        // loop, so the cone is solid from behind as well.
        for (int i = 0; i < _sides; ++i)
            Polygon({rim[static_cast<std::size_t>(i)], rim[static_cast<std::size_t>((i + 1) % _sides)], _tip},
                    _surface, inside);
        Polygon(rim, _surface, inside);
    }

    // A flat polygon that faces the camera (which looks along +z).
    void Facing(const std::vector<vector3_c>& _points, std::uint16_t _surface)
    {
        // A point one unit further from the camera stands in for the inside of a flat shape, so
        // Polygon turns its front to the viewer whichever way round the corners are listed. It
        // can't help a polygon seen edge-on.
        vector3_c behind = _points.front();
        behind.z += 1.0f;
        Polygon(_points, _surface, behind);
    }

    // The corners may be given in either order, since Facing settles the winding. The rectangle is
    // flat and has no back.
    void FacingRect(float _x0, float _y0, float _x1, float _y1, float _z, std::uint16_t _surface)
    {
        Facing({{_x0, _y1, _z}, {_x1, _y1, _z}, {_x1, _y0, _z}, {_x0, _y0, _z}}, _surface);
    }

    // A ring of triangles around the centre. The centre and the rim points are shared through
    // Polygon's map, so the wedges are joined.
    void FacingDisc(const vector3_c& _centre, float _radius, std::uint16_t _surface, int _segments = 32)
    {
        for (int i = 0; i < _segments; ++i)
        {
            const float a0 = 2.0f * pi * static_cast<float>(i) / static_cast<float>(_segments);
            const float a1 = 2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(_segments);
            Facing({_centre,
                    {_centre.x + _radius * std::cos(a0), _centre.y + _radius * std::sin(a0), _centre.z},
                    {_centre.x + _radius * std::cos(a1), _centre.y + _radius * std::sin(a1), _centre.z}},
                   _surface);
        }
    }

    // The object goes out as one file through the sink, so on a listing run it is still built and
    // turned into bytes, and just its name is kept.
    void Save(content_sink_c& _sink, const std::string& _file) const { _sink.Bytes(_file, Bytes()); }

private:
    vector3_c squash;
    // From a squashed corner position to its point index in the model. Polygon fills it, and it
    // lives as long as the solid, so later shapes join on to earlier ones where they touch
    // exactly.
    std::map<std::tuple<float, float, float>, std::uint32_t> shared;
};

// ---- Lettering -------------------------------------------------------------------------------

// A line of 3D letters centred on (0, 0, 0), each grid unit _unit long, its strokes _unit * 0.8
// wide and _unit deep.
void Lettering(solid_c& _solid, const std::string& _text, float _unit, std::uint16_t _front,
               std::uint16_t _side)
{
    // The bars end flush with the stroke's points, so two bars meeting at an angle leave a notch
    // on the outside of the bend, which the squares below cover.
    const float stroke = 0.8f * _unit;
    for (const std::vector<vector3_c>& corners : StrokeLettering(_text, _unit))
    {
        // Written as i + 1 < size so that an empty stroke does not wrap the unsigned size round. A
        // stroke of a single point gets no bar but still its square, which shows as a dot.
        for (std::size_t i = 0; i + 1 < corners.size(); ++i)
            _solid.Bar(corners[i], corners[i + 1], stroke, _unit, _front, _side);
        // Square joints fill the corners between strokes.
        for (const vector3_c& corner : corners)
        {
            // Half the stroke, so the square is as wide as the bars, and it has their depth too:
            // from -_unit / 2 to _unit / 2.
            const float h = stroke * 0.5f;
            _solid.Box({corner.x - h, corner.y - h, -_unit * 0.5f},
                       {corner.x + h, corner.y + h, _unit * 0.5f}, _side);
        }
    }
}

void SaveLettering(content_sink_c& _sink, const std::string& _file, const std::string& _text, float _unit,
                   const vector3_c& _front, const vector3_c& _side)
{
    solid_c solid;
    Lettering(solid, _text, _unit, solid.Surface("LetterFace", Shiny(_front)),
              solid.Surface("LetterSide", Shiny(_side)));
    solid.Save(_sink, _file);
}

// ---- Colours ---------------------------------------------------------------------------------

const vector3_c white{1.0f, 1.0f, 1.0f};
const vector3_c gold{1.0f, 0.78f, 0.15f};
const vector3_c orange{0.85f, 0.42f, 0.08f};
const vector3_c comb_red{0.85f, 0.08f, 0.06f};
const vector3_c beak_yellow{1.0f, 0.7f, 0.1f};
const vector3_c wood_light{0.62f, 0.4f, 0.2f};
const vector3_c wood_dark{0.32f, 0.19f, 0.09f};
const vector3_c grass{0.3f, 0.62f, 0.2f};
const vector3_c grass_light{0.38f, 0.7f, 0.24f};
const vector3_c hill_green{0.22f, 0.5f, 0.2f};

// ---- Farmyard pieces, shared by the menu's background and the credits ------------------------

// A chicken about 1.2 high standing on y = 0, facing +x.
void SaveChicken(content_sink_c& _sink, const std::string& _file)
{
    // The bird is made of closed shapes pushed into one another, not of one skin, so parts can be
    // moved freely as long as they still overlap their neighbours.
    solid_c solid;
    const std::uint16_t feathers = solid.Surface("Feathers", Soft(white));
    const std::uint16_t wing = solid.Surface("Wing", Soft({0.92f, 0.9f, 0.85f}));
    const std::uint16_t comb = solid.Surface("Comb", Soft(comb_red));
    const std::uint16_t beak = solid.Surface("Beak", Shiny(beak_yellow, 0.8f));
    const std::uint16_t eye = solid.Surface("Eye", Shiny({0.05f, 0.05f, 0.05f}, 1.3f));
    const std::uint16_t leg = solid.Surface("Leg", look_c{orange});
    solid.Ellipsoid({0.0f, 0.62f, 0.0f}, {0.46f, 0.36f, 0.33f}, feathers);
    solid.Ellipsoid({-0.42f, 0.85f, 0.0f}, {0.14f, 0.24f, 0.09f}, feathers, 10, 8);
    solid.Ellipsoid({0.36f, 1.05f, 0.0f}, {0.18f, 0.19f, 0.17f}, feathers, 12, 8);
    for (float z : {-0.3f, 0.3f})
        solid.Ellipsoid({-0.02f, 0.66f, z}, {0.3f, 0.18f, 0.06f}, wing, 12, 8);
    // The middle of the three lobes stands 0.03 higher. Comparing floats for equality is exact
    // here, because x was copied from the same literal.
    for (float x : {0.28f, 0.37f, 0.46f})
        solid.Ellipsoid({x, 1.24f + (x == 0.37f ? 0.03f : 0.0f), 0.0f}, {0.06f, 0.07f, 0.035f}, comb, 8, 6);
    solid.Ellipsoid({0.52f, 0.9f, 0.0f}, {0.04f, 0.08f, 0.035f}, comb, 8, 6);
    solid.Cone({0.5f, 1.06f, 0.0f}, 0.055f, {0.66f, 1.03f, 0.0f}, beak);
    for (float z : {-0.13f, 0.13f})
        solid.Ellipsoid({0.46f, 1.1f, z}, {0.03f, 0.035f, 0.03f}, eye, 8, 6);
    for (float z : {-0.12f, 0.12f})
    {
        // The legs reach up to 0.36, while the underside of the body above them lies at about
        // 0.28, so their tops are hidden in the feathers. The second box is a foot that sticks out
        // towards +x.
        solid.Box({-0.03f, 0.0f, z - 0.03f}, {0.03f, 0.36f, z + 0.03f}, leg);
        solid.Box({-0.06f, 0.0f, z - 0.05f}, {0.14f, 0.03f, z + 0.05f}, leg);
    }
    solid.Save(_sink, _file);
}

// The sky behind everything: bands from a deep blue overhead to a pale haze at the horizon, the
// sun, and a field with mown stripes reaching to the hills.
constexpr float sky_depth = 80.0f;
// Feet, fence posts and the centres of the hills are set on this height. A thing standing on it at
// depth 10 meets the ground at (1 + 3 * 3.2 / 10) / 2 = 0.98 of the way down the screen.
constexpr float ground_level = -3.0f;

// Writes four objects into _folder under fixed names, which AddFarmyard then uses. The background
// and the credits each call it for their own folder, so both get a copy.
void SaveSky(content_sink_c& _sink, const std::string& _folder)
{
    {
        solid_c solid;
        const vector3_c top{0.18f, 0.38f, 0.78f};
        const vector3_c horizon{0.78f, 0.88f, 0.98f};
        constexpr int bands = 32;
        // The sky goes past the view on all sides: from -3 - 2 = -5 up to 80 / 3.2 + 2 = 27, and
        // 33.3 + 10 = 43.3 to either side. The 32 bands are thus 1 unit high.
        const float low = ground_level - 2.0f;
        const float high = sky_depth / camera_zoom + 2.0f;
        const float half_width = sky_depth * view_aspect / camera_zoom + 10.0f;
        for (int band = 0; band < bands; ++band)
        {
            // Divided by one less than the number of bands, so that the lowest band has the pure
            // horizon colour and the highest the pure top colour. The edges below divide by the
            // full number, since 32 bands have 33 edges.
            const float t = static_cast<float>(band) / static_cast<float>(bands - 1);
            const std::uint16_t surface =
                solid.Surface("Sky" + std::to_string(band), Glowing(Blend(horizon, top, t)));
            const float y0 = low + (high - low) * static_cast<float>(band) / bands;
            const float y1 = low + (high - low) * static_cast<float>(band + 1) / bands;
            solid.FacingRect(-half_width, y0, half_width, y1, sky_depth, surface);
        }
        const std::uint16_t halo = solid.Surface("SunHalo", Glowing({1.0f, 0.95f, 0.7f}));
        const std::uint16_t sun = solid.Surface("Sun", Glowing({1.0f, 0.88f, 0.35f}));
        // The halo lies 1 unit in front of the sky and the sun 1 unit in front of the halo. At one
        // common depth the three flat shapes would fight for the same pixels.
        solid.FacingDisc({25.0f, 8.5f, sky_depth - 1.0f}, 4.2f, halo);
        solid.FacingDisc({25.0f, 8.5f, sky_depth - 2.0f}, 3.3f, sun);
        solid.Save(_sink, _folder + "/niebo.lwo");
    }
    {
        solid_c solid;
        const std::uint16_t dark = solid.Surface("Grass", look_c{grass});
        const std::uint16_t light = solid.Surface("GrassLight", look_c{grass_light});
        constexpr int stripes = 16;
        for (int stripe = 0; stripe < stripes; ++stripe)
        {
            // The field runs from z = 2 to z = 76 in 16 stripes of 74 / 16 = 4.625. The last of
            // them ends behind the front of the hills, which hide the far edge.
            const float z0 = 2.0f + (sky_depth - 6.0f) * static_cast<float>(stripe) / stripes;
            const float z1 = 2.0f + (sky_depth - 6.0f) * static_cast<float>(stripe + 1) / stripes;
            // The point given as inside lies 1 unit under the field, so Polygon turns the stripe
            // to face upwards.
            solid.Polygon({{-70.0f, ground_level, z0},
                           {70.0f, ground_level, z0},
                           {70.0f, ground_level, z1},
                           {-70.0f, ground_level, z1}},
                          stripe % 2 ? dark : light, {0.0f, ground_level - 1.0f, z0});
        }
        const std::uint16_t hills = solid.Surface("Hills", Soft(hill_green));
        // Centred on the ground's height, so the lower half is under the field and just the upper
        // half shows as a hill.
        solid.Ellipsoid({-24.0f, ground_level, sky_depth - 8.0f}, {30.0f, 9.0f, 5.0f}, hills, 24, 12);
        solid.Ellipsoid({22.0f, ground_level, sky_depth - 10.0f}, {26.0f, 6.5f, 5.0f}, hills, 24, 12);
        solid.Save(_sink, _folder + "/laka.lwo");
    }
    {
        solid_c solid;
        const std::uint16_t cloud = solid.Surface("Cloud",
                                                  []
                                                  {
                                                      look_c look{{1.0f, 1.0f, 1.0f}};
                                                      // Most of the light is the cloud's own and a little
                                                      // comes from the sun, so its underside stays bright
                                                      // while its shape can still be seen.
                                                      look.diffuse = 0.3f;
                                                      look.luminosity = 0.75f;
                                                      look.smoothing = 1.5f;
                                                      return look;
                                                  }());
        // Four overlapping bodies around the origin make one cloud. The scene uses the object
        // several times and sets its place by the motion.
        solid.Ellipsoid({0.0f, 0.0f, 0.0f}, {3.2f, 1.2f, 1.0f}, cloud, 16, 8);
        solid.Ellipsoid({2.4f, -0.3f, 0.2f}, {2.2f, 0.9f, 0.9f}, cloud, 16, 8);
        solid.Ellipsoid({-2.6f, -0.4f, 0.2f}, {2.0f, 0.8f, 0.9f}, cloud, 16, 8);
        solid.Ellipsoid({0.8f, 0.8f, 0.3f}, {1.8f, 1.0f, 0.8f}, cloud, 16, 8);
        solid.Save(_sink, _folder + "/chmura.lwo");
    }
    {
        // A wooden fence across the field.
        solid_c solid;
        const std::uint16_t wood = solid.Surface("Fence", look_c{wood_light});
        // Fifteen posts, 4 apart, from x = -28 to x = 28. The fence is built around z = 0 and gets
        // its distance from the motion in AddFarmyard.
        for (int post = -7; post <= 7; ++post)
        {
            const float x = static_cast<float>(post) * 4.0f;
            solid.Box({x - 0.18f, ground_level, -0.18f}, {x + 0.18f, ground_level + 2.0f, 0.18f}, wood);
        }
        // The rails end at z = -0.18, where the front of the posts begins, so they lie against the
        // posts on the viewer's side.
        for (float y : {0.7f, 1.5f})
            solid.Box({-28.5f, ground_level + y, -0.28f}, {28.5f, ground_level + y + 0.25f, -0.18f}, wood);
        solid.Save(_sink, _folder + "/plotek.lwo");
    }
}

// The sky, the ground and the fence as the first items of a scene.
void AddFarmyard(lws_scene_c& _scene, float _seconds)
{
    // These two are modelled where they belong and need no motion of their own. The names carry no
    // folder, so SaveSky has to have written them beside the scene.
    for (const char* file : {"niebo.lwo", "laka.lwo"})
    {
        lws_object_c object;
        object.file = file;
        _scene.objects.push_back(object);
    }
    lws_object_c fence;
    fence.file = "plotek.lwo";
    fence.motion = lws_motion_c::Still({0.0f, 0.0f, 30.0f});
    _scene.objects.push_back(fence);
    // All three lie between the fence at depth 30 and the sky at 80, so they pass in front of the
    // sky bands.
    const float cloud_places[][3] = {{-18.0f, 16.0f, 62.0f}, {6.0f, 20.0f, 66.0f}, {30.0f, 9.0f, 64.0f}};
    for (std::size_t i = 0; i < 3; ++i)
    {
        lws_object_c cloud;
        cloud.file = "chmura.lwo";
        // Drifting to and fro over the scene's length, so a looping scene has no seam.
        cloud.motion = lws_motion_c{};
        for (int k = 0; k <= 8; ++k)
        {
            const float t = _seconds * static_cast<float>(k) / 8.0f;
            // The sine goes through one full turn over the scene, so the keys for k = 0 and k = 8
            // agree. The index shifts the phase, so the clouds don't move as one. Cloud 0 at k = 2
            // is at its furthest: -18 + 1.5 = -16.5.
            const float drift = 1.5f * std::sin(2.0f * pi * t / _seconds + static_cast<float>(i));
            cloud.motion.Key(t, {cloud_places[i][0] + drift, cloud_places[i][1], cloud_places[i][2]},
                             {0.0f, 0.0f, 0.0f});
        }
        _scene.objects.push_back(cloud);
    }
}

struct pose_c
{
    // First, so that pose_c{place} gives a pose with no turn and its natural size. In the rotation
    // x is the heading, y the pitch and z the bank, in radians.
    vector3_c position;
    vector3_c rotation{0.0f, 0.0f, 0.0f};
    vector3_c scale{1.0f, 1.0f, 1.0f};
};

// A motion sampled from _pose on every frame from _from to _to, and on both sides of each cut (a
// moment where the pose jumps).
lws_motion_c Sampled(const std::function<pose_c(float)>& _pose, float _from, float _to,
                     const std::vector<float>& _cuts = {})
{
    // _pose is called here and not kept after the return, which is why callers may hand in lambdas
    // that capture locals and loop variables by reference.
    std::vector<float> times;
    // Rounded, because a product that comes out just below a whole number would otherwise lose the
    // last frame. 5.5 s gives 165, and with both ends counted 166 keys.
    const int frames = static_cast<int>(std::lround((_to - _from) * frames_per_second));
    for (int frame = 0; frame <= frames; ++frame)
        times.push_back(_from + static_cast<float>(frame) / frames_per_second);
    for (float cut : _cuts)
    {
        // Without this pair the motion would glide from the old pose to the new one for up to a
        // whole frame. The cut at 0.75 s falls between frames 22 and 23, and the keys at 0.748 and
        // 0.75 shorten the change to 2 ms. A cut has to lie at least that much after _from.
        times.push_back(cut - 0.002f);
        times.push_back(cut);
    }
    std::sort(times.begin(), times.end());
    // A cut may fall on a frame: 4 s is frame 120. The two times would then give two keys at one
    // moment, so those closer than 0.1 ms are merged. This needs the sorted order, as unique
    // compares neighbours.
    times.erase(std::unique(times.begin(), times.end(),
                            [](float _a, float _b) { return std::fabs(_a - _b) < 1e-4f; }),
                times.end());
    lws_motion_c motion;
    for (float t : times)
    {
        // The pose is a function of time alone, so the keys can be worked out in any order and a
        // run gives the same motion again.
        const pose_c pose = _pose(t);
        motion.Key(t, pose.position, pose.rotation, pose.scale);
    }
    return motion;
}

lws_scene_c MenuScene(float _seconds, bool _looping)
{
    // The common start of the menu's scenes: one sun and one camera, and as yet no objects. The
    // camera keeps its place at the origin looking along +z, which is what AtScreen and Facing
    // count on.
    lws_scene_c scene;
    scene.first_frame = 0;
    // The last frame follows from the length, so a caller has to pass at least the end of its last
    // clip, or that clip would run past the scene.
    scene.last_frame = static_cast<int>(std::lround(_seconds * frames_per_second));
    scene.frames_per_second = frames_per_second;
    scene.ambient_color = white;
    scene.ambient_intensity = 0.4f;
    lws_light_c sun;
    sun.name = "Sun";
    sun.color = {1.0f, 0.97f, 0.9f};
    // From the upper left, over the viewer's shoulder.
    sun.motion = lws_motion_c::Still({0.0f, 0.0f, 0.0f}, {0.5f, 0.6f, 0.0f});
    scene.lights.push_back(sun);
    lws_camera_c camera;
    camera.name = "Camera";
    camera.zoom_factor = camera_zoom;
    // Just the page background asks for a loop. The credits play through once, and the buttons and
    // boards are steered by the clips in their definition files.
    camera.parameters.push_back(_looping ? "Looping 1" : "Looping 0");
    scene.cameras.push_back(camera);
    return scene;
}

// A chicken facing the camera at _heading 0 turns to face +x at pi / 2.
lws_object_c Chicken(const std::function<pose_c(float)>& _pose, float _seconds)
{
    // The file name has no folder, so SaveChicken has to have written it beside the scene. The
    // motion is sampled without cuts, so a jump in the pose is spread over one frame.
    lws_object_c chicken;
    chicken.file = "kura.lwo";
    chicken.motion = Sampled(_pose, 0.0f, _seconds);
    return chicken;
}

// ---- The background of the pages -------------------------------------------------------------

constexpr float background_seconds = 6.0f;
// Used here for writing and in MakeAll for the BackgroundScene row, so the list and the files keep
// to the same place.
const char* const background_folder = "menu/tlo";
const char* const title_text = "TOVRANE 3D";

void MakeBackground(content_sink_c& _sink)
{
    // The scene is looped, so its motions repeat in whole turns within the 6 seconds. A motion
    // with another period would jump each time the scene starts again.
    const std::string folder = background_folder;
    SaveSky(_sink, folder);
    SaveChicken(_sink, folder + "/kura.lwo");
    SaveLettering(_sink, folder + "/tytul.lwo", title_text, 0.16f, gold, orange);

    lws_scene_c scene = MenuScene(background_seconds, true);
    AddFarmyard(scene, background_seconds);
    const float period = background_seconds;
    {
        lws_object_c title;
        title.file = "tytul.lwo";
        // Works out as (0, 3.06, 14): in the middle, 15 percent of the way down the screen. The
        // title floats around this point.
        const vector3_c place = AtScreen(0.5f, 0.15f, 14.0f);
        title.motion = Sampled(
            [&](float _t)
            {
                // a makes one turn in the period, and the motions use a or 2 * a. Both come back
                // to their start, so the first and the last key agree.
                const float a = 2.0f * pi * _t / period;
                return pose_c{{place.x, place.y + 0.08f * std::sin(2.0f * a), place.z},
                              {0.09f * std::sin(a), 0.05f * std::sin(2.0f * a + 1.0f), 0.0f}};
            },
            0.0f, background_seconds);
        scene.objects.push_back(title);
    }
    // Two chickens at each side below the pages: one pecks, one struts to and fro. Those on the
    // right stand nearer, so that their heads stay below the note of the controls.
    struct chicken_place_c
    {
        // x is a fraction of the screen's width, depth the distance in units, heading an angle in
        // radians, and phase the part of the cycle, from 0 to 1, by which a bird runs ahead of the
        // others.
        float x, depth, heading, phase;
        bool walks;
    };
    const chicken_place_c places[] = {
        {0.1f, 13.0f, 0.6f, 0.0f, false},
        {0.2f, 16.0f, -0.9f, 0.4f, true},
        {0.9f, 10.0f, -0.6f, 0.5f, false},
        {0.75f, 11.5f, 2.4f, 0.1f, true},
    };
    for (const chicken_place_c& place : places)
    {
        // Just x is used from this point. The height comes from ground_level, so the 0.5 has no
        // effect on where the bird stands.
        const vector3_c ground = AtScreen(place.x, 0.5f, place.depth);
        scene.objects.push_back(Chicken(
            [&](float _t)
            {
                // The place in the cycle, from 0 up to 1. With a phase of 0.4 it starts at 0.4,
                // wraps to 0 at 3.6 s and is back at 0.4 at 6 s, so the loop joins.
                const float u = std::fmod(_t / period + place.phase, 1.0f);
                pose_c pose{
                    {ground.x, ground_level, place.depth}, {place.heading, 0.0f, 0.0f}, {1.3f, 1.3f, 1.3f}};
                if (place.walks)
                {
                    // Out and back along its heading, with a hop in each step.
                    const float along = 1.6f * std::sin(2.0f * pi * u);
                    // The walk reaches 1.6 units to both sides of its middle. The part in depth is
                    // cut to 0.3 of its length, so the bird stays near its place on the ground as
                    // seen on the screen.
                    pose.position.x += along * std::sin(place.heading);
                    pose.position.z += along * std::cos(place.heading) * 0.3f;
                    // The absolute value makes eight hops in a cycle, one for each eighth of u,
                    // and keeps the bird from sinking below the ground between them.
                    pose.position.y += 0.08f * std::fabs(std::sin(8.0f * pi * u));
                    // The cosine is the sign of the walking speed. It is negative from u = 0.25 to
                    // u = 0.75, the way back, when the bird is turned by half a circle.
                    if (std::cos(2.0f * pi * u) < 0.0f)
                        pose.rotation.x += pi;
                }
                else
                {
                    // Two pecks in each cycle.
                    const float peck = std::max(0.0f, std::sin(2.0f * pi * (u * 2.0f)));
                    pose.rotation.z = -0.6f * peck * peck * peck;
                }
                return pose;
            },
            background_seconds));
    }
    _sink.Scene(folder + "/tlo.lws", scene);
}

// ---- Credits ---------------------------------------------------------------------------------

void MakeCredits(content_sink_c& _sink)
{
    // Sky and chicken are saved again here because the scene names them without a folder. Just the
    // lettering differs from the background's set.
    const std::string folder = "menu/credits";
    SaveSky(_sink, folder);
    SaveChicken(_sink, folder + "/kura.lwo");
    SaveLettering(_sink, folder + "/tytul_duzy.lwo", title_text, 0.2f, gold, orange);
    struct line_c
    {
        const char* file;
        const char* text;
        // y is the line's height on the screen as a fraction from the top. from gives the side it
        // comes in from: -1 is the left, 1 the right.
        float y;
        float from;
    };
    const line_c lines[] = {
        {"linia1.lwo", "MADE BY", 0.36f, -1.0f},
        {"linia2.lwo", "THE TOVRANE TEAM", 0.45f, 1.0f},
        {"linia3.lwo", "THANKS FOR PLAYING!", 0.6f, -1.0f},
    };
    for (const line_c& line : lines)
        SaveLettering(_sink, folder + "/" + line.file, line.text, 0.085f, white, {0.75f, 0.3f, 0.1f});

    // Made for credits_seconds, and the motions are sampled to the same length. The moves below
    // rest on marks at 1 s and 2 s: coming in, a pause, and going away.
    lws_scene_c scene = MenuScene(credits_seconds, false);
    AddFarmyard(scene, credits_seconds);
    {
        // The title flies in spinning, rests, then rises away.
        lws_object_c title;
        title.file = "tytul_duzy.lwo";
        // Far enough back that the whole title fits across a 4:3 screen.
        const vector3_c rest = AtScreen(0.5f, 0.17f, 17.5f);
        title.motion = Sampled(
            [&](float _t)
            {
                // The three stretches meet without a jump: EaseOut ends at 1, which is the rest
                // pose, and EaseIn starts at 0. Between 1 and 2 seconds nothing is changed.
                pose_c pose{rest};
                if (_t < 1.0f)
                {
                    // Comes from depth 60 to 17.5, starting on the view's axis and climbing to its
                    // height, while one full turn runs down to 0.
                    const float e = EaseOut(_t);
                    pose.position.z = 60.0f + (rest.z - 60.0f) * e;
                    pose.position.y = rest.y * e;
                    pose.rotation.x = 2.0f * pi * (1.0f - e);
                }
                else if (_t > 2.0f)
                {
                    // At 2.5 s e is 0.125, so the title has risen by 1.5. At 3 s it is 12 higher
                    // and tilted by 0.4 radians.
                    const float e = EaseIn(_t - 2.0f);
                    pose.position.y = rest.y + 12.0f * e;
                    pose.rotation.z = 0.4f * e;
                }
                return pose;
            },
            0.0f, credits_seconds);
        scene.objects.push_back(title);
    }
    // The bound is the number of entries in lines, so a new line of text needs it raised.
    for (std::size_t i = 0; i < 3; ++i)
    {
        const line_c& line = lines[i];
        lws_object_c object;
        object.file = line.file;
        const vector3_c rest = AtScreen(0.5f, line.y, 14.0f);
        // The second line starts 0.15 s and the third 0.3 s after the first. On the way out the
        // gaps are half as long.
        const float delay = 0.15f * static_cast<float>(i);
        object.motion = Sampled(
            [&](float _t)
            {
                pose_c pose{rest};
                // The distance from which a line comes, with its sign. The exit uses it with the
                // opposite sign, so a line that came in from the left leaves on the right.
                const float away = 14.0f * line.from;
                if (_t < 1.0f)
                    pose.position.x = rest.x + away * (1.0f - EaseOutBack((_t - 0.1f - delay) / 0.75f));
                else if (_t > 2.0f)
                    pose.position.x = rest.x - away * EaseIn((_t - 2.0f - delay * 0.5f) / 0.75f);
                return pose;
            },
            0.0f, credits_seconds);
        scene.objects.push_back(object);
    }
    // Three chickens run in, stop to look at the viewer (one with a hop), and run off again.
    const float chicken_x[] = {0.22f, 0.5f, 0.78f};
    for (int i = 0; i < 3; ++i)
    {
        const vector3_c rest = AtScreen(chicken_x[i], 0.5f, 11.0f);
        // The first chicken comes in from the left, the other two from the right.
        const float side = i == 0 ? -1.0f : 1.0f;
        scene.objects.push_back(Chicken(
            [&, i](float _t)
            {
                pose_c pose{{rest.x, ground_level, rest.z}, {0.0f, 0.0f, 0.0f}, {1.2f, 1.2f, 1.2f}};
                const float run_heading = side < 0.0f ? pi / 2.0f : -pi / 2.0f;
                if (_t < 1.0f)
                {
                    // The run lasts 0.9 s, and the clamp in EaseOut holds the bird at its place
                    // for the last tenth. The hops below shrink with 1 - e, so they die away as it
                    // slows down.
                    const float e = EaseOut(_t / 0.9f);
                    pose.position.x = rest.x + side * 12.0f * (1.0f - e);
                    pose.position.y += 0.25f * std::fabs(std::sin(9.0f * pi * _t)) * (1.0f - e);
                    pose.rotation.x = run_heading * (1.0f - Smooth((_t - 0.6f) / 0.4f));
                }
                else if (_t <= 2.0f)
                {
                    // The middle one hops up to greet, highest at 1.5 s.
                    if (i == 1)
                        pose.position.y += 0.6f * std::sin(pi * Clamp01((_t - 1.2f) / 0.6f));
                    // The sine is 0 at 1 s and at 2 s, so the tilt of at most 0.15 radians starts
                    // and ends upright and joins the stretches on both sides.
                    pose.rotation.z = 0.15f * std::sin(pi * Clamp01((_t - 1.0f) / 1.0f));
                }
                else
                {
                    const float e = EaseIn((_t - 2.0f) / 0.9f);
                    pose.rotation.x = -run_heading * Smooth((_t - 2.0f) / 0.25f);
                    pose.position.x = rest.x - side * 14.0f * e;
                    pose.position.y += 0.25f * std::fabs(std::sin(9.0f * pi * _t)) * e;
                }
                return pose;
            },
            credits_seconds));
    }
    _sink.Scene(credits_scene_file, scene);
}

// ---- Buttons ---------------------------------------------------------------------------------

// Every button is this size on the screen. Its scene is drawn squeezed from a 4:3 view into the
// button's rectangle, so its solids are made this many times narrower than they look.
constexpr float button_width = 0.32f;
constexpr float button_height = 0.075f;
// 0.075 / 0.32 = 0.234. A solid made this much narrower gets its intended proportions back when
// the view is stretched across the button.
constexpr float button_squash = button_height / button_width;

// The timeline of a button's scene, in seconds: one stretch per state.
struct button_clip_c
{
    // The word that Clip writes in front of the times, so it has to be the name the definition
    // file uses for the state.
    const char* name;
    float start;
    float end;
    int loop;
};
// Between the clips of the timeline there are gaps, and the slabs change places inside them:
// Disabled ends at 0.5 and Enabled begins at 1.
constexpr button_clip_c clip_disabled{"Disabled", 0.0f, 0.5f, 0};
constexpr button_clip_c clip_enabled{"Enabled", 1.0f, 3.0f, 1};
constexpr button_clip_c clip_over{"MouseOver", 4.0f, 4.25f, 0};
constexpr button_clip_c clip_action{"Action", 5.0f, 5.4f, 0};
// A little more than the end of the last clip at 5.4, so that the clip ends inside the scene.
constexpr float button_scene_seconds = 5.5f;
// The grey, the plain and the bright slab take turns at these moments, between the clips, so that
// a clip held at its first or last frame never shows another state's slab.
constexpr float button_enabled_from = 0.75f;
// Halfway between the end of Enabled at 3 and the start of MouseOver at 4, as 0.75 is halfway
// between 0.5 and 1. Moving a clip means moving these two along.
constexpr float button_over_from = 3.5f;

struct button_look_c
{
    // Becomes part of the file names, and the buttons in the page table name their look by it.
    const char* name;
    vector3_c color;
    vector3_c hover_color;
    const char* click_sound;
};

// A look that a page uses has to be listed here, since MakeButtons writes definition files for
// these entries alone. The bright colour serves both the pointer and the click, as one slab covers
// both stretches.
const button_look_c button_looks[] = {
    {"main", {0.78f, 0.2f, 0.08f}, {0.98f, 0.42f, 0.1f}, menu_click_sound},
    {"res", {0.13f, 0.33f, 0.72f}, {0.22f, 0.52f, 0.98f}, menu_click_sound},
    {"back", {0.2f, 0.5f, 0.18f}, {0.32f, 0.72f, 0.25f}, menu_back_sound},
};

// The writer of the definitions and the pages that refer to them both ask here, so a change of the
// name reaches both.
std::string ButtonDefinitionFile(const char* _look)
{
    return std::string("menu/buttons/przycisk_") + _look + ".txt";
}

// The slab of a button: a box whose front is bevelled all round, centred on the origin with its front
// towards the camera.
void SaveSlab(content_sink_c& _sink, const std::string& _file, const vector3_c& _color, bool _hot)
{
    // The slab is modelled at the width it should look and narrowed by the solid. What is said
    // about widths below refers to the shape before that.
    solid_c solid({button_squash, 1.0f, 1.0f});
    look_c face = Shiny(_color);
    face.specularity = 0.35f;
    // A little light of its own keeps the face bright whichever way the scene's light falls.
    face.luminosity = _hot ? 0.5f : 0.3f;
    // A copy of the face with a quarter of white mixed in, so the bevel catches the eye while its
    // shine and light stay those of the face.
    look_c edge = face;
    edge.color = Blend(_color, white, 0.25f);
    const std::uint16_t front = solid.Surface("Face", face);
    const std::uint16_t bevel = solid.Surface("Bevel", edge);
    // As it looks: 4 units wide per unit high on the screen, drawn from a view 4/3 as wide.
    const float half_height = 1.2f;
    // 1.9 / 0.234 = 8.1 before the squash, 1.9 after it. At the resting depth of 4.8 the view
    // reaches 2 to either side and 1.5 up and down, so the slab fills 95 percent of the width and
    // 80 percent of the height.
    const float half_width = 1.9f / button_squash;
    const float b = 0.28f;
    // The depths of the raised face, of the outer edge where the bevel ends, and of the back. The
    // origin lies between them, which makes it a valid inside point for all faces.
    const float zf = -0.25f, zb = -0.05f, zback = 0.25f;
    const vector3_c inside{0.0f, 0.0f, 0.0f};
    const vector3_c outer[4] = {{-half_width, half_height, zb},
                                {half_width, half_height, zb},
                                {half_width, -half_height, zb},
                                {-half_width, -half_height, zb}};
    const vector3_c inner[4] = {{-half_width + b, half_height - b, zf},
                                {half_width - b, half_height - b, zf},
                                {half_width - b, -half_height + b, zf},
                                {-half_width + b, -half_height + b, zf}};
    solid.Polygon({inner[0], inner[1], inner[2], inner[3]}, front, inside);
    // Each slanted face joins one edge of the inner ring to the same edge of the outer ring, and
    // the remainder closes the ring at the corner.
    for (int i = 0; i < 4; ++i)
        solid.Polygon({inner[i], inner[(i + 1) % 4], outer[(i + 1) % 4], outer[i]}, bevel, inside);
    for (int i = 0; i < 4; ++i)
    {
        vector3_c a = outer[i], b2 = outer[(i + 1) % 4];
        // The same edge moved to the back plane, so the four corners run round one side wall.
        vector3_c c = b2, d = a;
        c.z = d.z = zback;
        solid.Polygon({a, b2, c, d}, bevel, inside);
    }
    solid.Polygon({{-half_width, half_height, zback},
                   {half_width, half_height, zback},
                   {half_width, -half_height, zback},
                   {-half_width, -half_height, zback}},
                  bevel, inside);
    solid.Save(_sink, _file);
}

void SaveEgg(content_sink_c& _sink, const std::string& _file)
{
    // Narrowed in depth as much as across, so that its front still faces the camera and the light.
    solid_c solid({button_squash, 1.0f, button_squash});
    look_c look = Soft({1.0f, 0.95f, 0.82f}, 1.5f);
    // Strong light of its own, so the pale shell stands out against the slab whatever its colour.
    look.luminosity = 0.6f;
    const std::uint16_t shell = solid.Surface("Shell", look);
    // Wider below its middle, as an egg is.
    solid.Ellipsoid({0.0f, -0.12f, 0.0f}, {0.42f, 0.4f, 0.42f}, shell, 16, 8);
    // The wide lower body reaches down to -0.52 and this slimmer one up to 0.64. Together they
    // make an egg 1.16 high with the blunt end below.
    solid.Ellipsoid({0.0f, 0.08f, 0.0f}, {0.35f, 0.56f, 0.35f}, shell, 16, 10);
    solid.Save(_sink, _file);
}

// Puts the states of one look one after another on a single timeline. Three slabs and an egg are
// in the scene all the time, and those that have no part in a stretch are moved out of view.
void MakeButtonScene(content_sink_c& _sink, const button_look_c& _look)
{
    const std::string folder = "menu/buttons/";
    const std::string normal = std::string("plyta_") + _look.name + ".lwo";
    const std::string hot = std::string("plyta_") + _look.name + "_jasna.lwo";
    // Saved in the scene's folder, because the scene below names both slabs without one.
    SaveSlab(_sink, folder + normal, _look.color, false);
    SaveSlab(_sink, folder + hot, _look.hover_color, true);

    lws_scene_c scene = MenuScene(button_scene_seconds, false);
    scene.ambient_intensity = 0.45f;
    const float rest_z = 4.8f;
    const float near_z = 4.55f;
    // The slab's depth in each state: resting, coming forward under the pointer, pushed in by the
    // click and springing back.
    auto slab_z = [&](float _t)
    {
        // The slab and the egg both read their depth here, so they move together. Before MouseOver
        // the slab rests at 4.8, then it comes forward to 4.55 and stays there until the click.
        if (_t < clip_over.start)
            return rest_z;
        if (_t < clip_action.start)
            return rest_z +
                   (near_z - rest_z) * EaseOut((_t - clip_over.start) / (clip_over.end - clip_over.start));
        // The click pushes the slab from 4.55 to 4.95 in 0.08 s. In the next 0.32 s it springs
        // back, passing 4.55 by about 0.04 before it settles there at 5.4 s.
        const float push = _t - clip_action.start;
        if (push < 0.08f)
            return near_z + 0.4f * Smooth(push / 0.08f);
        return near_z + 0.4f * (1.0f - EaseOutBack((push - 0.08f) / 0.32f));
    };
    // Adds one slab that is seen from _from up to but not including _to. The slabs follow the same
    // moves, so at a change of slab just the colour changes.
    auto slab = [&](const std::string& _file, float _from, float _to)
    {
        lws_object_c object;
        object.file = _file;
        object.motion = Sampled(
            [&](float _t)
            {
                pose_c pose{{0.0f, 0.0f, slab_z(_t)}};
                // One full sway in the 2 s of the looping clip. It is 0 at both ends, so the loop
                // joins.
                if (_t >= clip_enabled.start && _t < clip_enabled.end)
                    pose.rotation.y = 0.035f * std::sin(2.0f * pi * (_t - clip_enabled.start) / 2.0f);
                if (_t < _from || _t >= _to)
                    pose.position.y += parked;
                return pose;
            },
            0.0f, button_scene_seconds,
            {button_enabled_from, button_over_from, clip_over.start, clip_action.start});
        scene.objects.push_back(object);
    };
    // The three stretches follow on without a gap or an overlap, so exactly one slab is in view at
    // a time.
    slab(normal, button_enabled_from, button_over_from);
    // Ends after the scene does: with the scene's own end the last key would already count as
    // outside and send the slab up.
    slab(hot, button_over_from, button_scene_seconds + 1.0f);
    // MakeButtons saves this grey slab once, as it is the same for all looks.
    slab("plyta_szara.lwo", 0.0f, button_enabled_from);

    // An egg at the button's left end bobs while it waits, hops when the pointer arrives and is
    // squashed by the click.
    lws_object_c egg;
    egg.file = "jajko_przycisk.lwo";
    const float egg_x = -1.45f;
    egg.motion = Sampled(
        [&](float _t)
        {
            // The egg keeps 0.75 in front of the slab's middle, clear of its face at 0.25, and
            // follows its moves. At rest it lies at depth 4.05, where x = -1.45 is about 7 percent
            // in from the left edge.
            pose_c pose{{egg_x, -0.05f, slab_z(_t) - 0.75f}};
            // A disabled button has no egg: it waits above the view until the plain slab appears.
            if (_t < button_enabled_from)
                pose.position.y += parked;
            else if (_t < button_over_from)
                pose.position.y += 0.05f * std::sin(2.0f * pi * (_t - clip_enabled.start) / 2.0f);
            else if (_t < clip_action.start)
                pose.position.y += 0.35f * std::sin(pi * Clamp01((_t - clip_over.start) / 0.25f));
            else
            {
                // Rises to 1 at 0.15 s after the click and is back at 0 at 0.3 s. At its height
                // the egg is 30 percent wider and 30 percent lower.
                const float squeeze = std::sin(pi * Clamp01((_t - clip_action.start) / 0.3f));
                pose.scale = {1.0f + 0.3f * squeeze, 1.0f - 0.3f * squeeze, 1.0f};
            }
            return pose;
        },
        0.0f, button_scene_seconds,
        {clip_enabled.start, clip_enabled.end, clip_over.start, clip_action.start});
    scene.objects.push_back(egg);
    _sink.Scene(folder + "przycisk_" + _look.name + ".lws", scene);
}

// Makes one row such as "MouseOver start=4 end=4.25 loop=0", followed by the sound if there is
// one. A null _sound leaves the key out.
std::string Clip(const button_clip_c& _clip, const char* _sound = nullptr)
{
    char text[160];
    // The buffer is large enough for these short names and numbers, and snprintf would cut a
    // longer row in place of running past the end. %g prints 5.4f as 5.4, without the digits of
    // its rounding error.
    std::snprintf(text, sizeof(text), "%s start=%g end=%g loop=%d", _clip.name,
                  static_cast<double>(_clip.start), static_cast<double>(_clip.end), _clip.loop);
    std::string line = text;
    if (_sound)
        line += std::string(" sound=") + Backslashed(_sound);
    return line + "\n";
}

void MakeButtons(content_sink_c& _sink)
{
    // The grey slab and the egg are shared by the scenes of all looks, so they are written once,
    // outside the loop.
    SaveSlab(_sink, "menu/buttons/plyta_szara.lwo", {0.42f, 0.42f, 0.42f}, false);
    SaveEgg(_sink, "menu/buttons/jajko_przycisk.lwo");
    for (const button_look_c& look : button_looks)
    {
        MakeButtonScene(_sink, look);
        std::string text =
            "; A menu button: its lit body, one stretch of its scene per state, and its caption.\n";
        // Has to match the name under which MakeButtonScene saved the scene for this look.
        text += "BodyFile " + Backslashed(std::string("menu/buttons/przycisk_") + look.name + ".lws") + "\n";
        // The rows take their times from the same constants as the motions, so a clip and the
        // movement it plays can't drift apart.
        text += Clip(clip_disabled);
        text += Clip(clip_enabled);
        text += Clip(clip_over, menu_over_sound);
        text += Clip(clip_action, look.click_sound);
        // One font for the caption and then a colour and a shift for each of the four states. The
        // shift is smallest under the pointer and largest on the click.
        text += "Charset name=Arial height=15 bold=1 italic=0 underline=0 strikeout=0 antialiasing=1\n";
        text += "Enabled_Charset Color={1 0.97 0.88} DeltaX=0 DeltaY=0\n";
        text += "MouseOver_Charset Color={1 1 0.55} DeltaX=0 DeltaY=-0.003\n";
        text += "Disabled_Charset Color={0.72 0.72 0.72} DeltaX=0 DeltaY=0\n";
        text += "Action_Charset Color={1 0.85 0.3} DeltaX=0.001 DeltaY=0.004\n";
        _sink.Text(ButtonDefinitionFile(look.name), text);
    }
}

// ---- Tool tip --------------------------------------------------------------------------------

const char* const tool_tip_file = "menu/tooltip/tooltip.txt";

// A label filling the whole view of a scene drawn into a box: paper inside a rim, both showing
// their colours unlit, so the box alone sets the label's shape.
void MakeLabel(content_sink_c& _sink, const std::string& _folder, const std::string& _name, float _rim,
               const vector3_c& _paper, const vector3_c& _rim_color)
{
    solid_c solid;
    const std::uint16_t rim = solid.Surface("Rim", Glowing(_rim_color));
    const std::uint16_t paper = solid.Surface("Paper", Glowing(_paper));
    const float depth = 5.0f;
    // The edges of the view at depth 5: 1.56 up and down and 2.08 to either side. The sheets are
    // measured against them.
    const float h = depth / camera_zoom;
    const float w = h * view_aspect;
    // The rim lies 0.5 further back, where the view reaches 1.72 up and down. 1.2 times the first
    // size is 1.875, so it still covers the whole view.
    solid.FacingRect(-w * 1.2f, -h * 1.2f, w * 1.2f, h * 1.2f, depth + 0.5f, rim);
    // _rim is a part of the half height, and a fifth of it is taken at the sides, since the labels
    // are stretched across wide boxes. With 0.07 the paper covers 93 percent of the height and
    // 98.6 percent of the width.
    solid.FacingRect(-w * (1.0f - _rim * 0.2f), -h * (1.0f - _rim), w * (1.0f - _rim * 0.2f),
                     h * (1.0f - _rim), depth, paper);
    solid.Save(_sink, _folder + "/" + _name + ".lwo");
    // Nothing moves in it, so one second is enough. The fixtures play ranges between 0 and 1 of
    // such a scene.
    lws_scene_c scene = MenuScene(1.0f, false);
    lws_object_c label;
    label.file = _name + ".lwo";
    scene.objects.push_back(label);
    _sink.Scene(_folder + "/" + _name + ".lws", scene);
}

// Shared by the tool tip and the fixtures' label. The note has a paper of its own and takes just
// the rim.
const vector3_c paper_cream{1.0f, 0.96f, 0.78f};
const vector3_c rim_brown{0.45f, 0.28f, 0.12f};

void MakeToolTip(content_sink_c& _sink)
{
    // The name given here and the BodyFile row below have to agree.
    MakeLabel(_sink, "menu/tooltip", "etykieta", 0.07f, paper_cream, rim_brown);
    _sink.Text(tool_tip_file,
               "; The tip shown beside the pointer over a button.\n"
               "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0 antialiasing=1\n"
               "CharsetColor {0.25 0.14 0.05}\n"
               "Time fadein=0.25 delay=0.7\n"
               "Offset x=0.015 y=0.035\n"
               "BodyFile " +
                   Backslashed("menu/tooltip/etykieta.lws") + "\n");
}

// ---- The note of the game's controls ---------------------------------------------------------

const char* const controls_definition_file = "menu/tekst/okno.txt";
// The page script names this file in the row of the text window, while the definition beside it
// holds just the look.
const char* const controls_text_file = "menu/tekst/sterowanie.txt";
// Right of the main page's board, below the title, above the nearer chickens' heads.
const char* const controls_placement = "x=0.725 y=0.26 w=0.255 h=0.44";

// A note pinned beside the main page's board: how to play, in short paragraphs. The window
// justifies a line only while the gaps between its words stay below its largest; a paragraph's
// last line, shorter than the window, would take wider gaps and keeps its words together, so only
// the full lines of a paragraph reach both margins.
void MakeControlsNote(content_sink_c& _sink)
{
    // A thinner rim than the tool tip has, because this label is drawn into a far larger box.
    MakeLabel(_sink, "menu/tekst", "kartka", 0.03f, {0.98f, 0.93f, 0.74f}, rim_brown);
    // The pieces of a string without a line end between them are joined by the language into one
    // paragraph. The window breaks the lines itself, so a CR LF here means a new paragraph or an
    // empty line.
    _sink.Text(controls_text_file,
               "How to play\r\n"
               "\r\n"
               "Shoot the chickens for the points each level asks before its clock runs out. "
               "An egg that hits you takes five seconds off it.\r\n"
               "\r\n"
               "The mouse aims.\r\n"
               "\r\n"
               "Left button: fire.\r\n"
               "\r\n"
               "Right button: next weapon.\r\n"
               "\r\n"
               "Space turns you round in levels 3 and 4, where the chickens come from every "
               "side.\r\n"
               "\r\n"
               "Escape: back to this menu.\r\n");
    _sink.Text(controls_definition_file,
               "; The note of the game's controls: a paper label and its text, justified.\n"
               "BodyFile " +
                   Backslashed("menu/tekst/kartka.lws") +
                   "\n"
                   "Charset name=Arial height=10 bold=0 italic=0 underline=0 strikeout=0 antialiasing=1\n"
                   "CharsetColor {0.25 0.14 0.05}\n"
                   "Justyfy 1\n"
                   "JustyfyMaxSpace 0.0115\n"
                   "LeftMargin 0.015\n"
                   "RightMargin 0.015\n"
                   "UpMargin 0.015\n"
                   "DownMargin 0.015\n"
                   "YSpacing 0.004\n");
}

// ---- Boards ----------------------------------------------------------------------------------

struct board_c
{
    // Part of the file names, and the value by which a page chooses its board.
    const char* name;
    // The board's edges in screen fractions.
    float left, top, right, bottom;
    // 3D letters along its top, or none.
    const char* heading;
};

const board_c boards[] = {
    {"main", 0.31f, 0.29f, 0.69f, 0.825f, nullptr},
    {"res", 0.31f, 0.25f, 0.69f, 0.825f, "SCREEN"},
};

constexpr button_clip_c board_go_in{"GoIn", 0.0f, 0.6f, 0};
// Its 4 seconds are one full sway of the board. A different length would need the period in
// MakeBoard changed with it, or the loop would jerk.
constexpr button_clip_c board_enabled{"Enabled", 1.0f, 5.0f, 1};
constexpr button_clip_c board_go_out{"GoOut", 6.0f, 6.45f, 0};
// The graphic button uses this too, to work out a drop that looks as long as the board's.
constexpr float board_depth = 9.0f;

std::string BoardDefinitionFile(const char* _name)
{
    return std::string("menu/board/tablica_") + _name + ".txt";
}

// A wooden signboard on two posts, with the page's buttons over it. It drops in from above,
// sways gently while shown, and is pulled up out of view.
void MakeBoard(content_sink_c& _sink, const board_c& _board)
{
    // The board's place is given in screen fractions and turned into units at its depth, so it
    // covers the chosen part of the screen whatever the depth is.
    const std::string folder = "menu/board/";
    const std::string object_file = std::string("tablica_") + _board.name + ".lwo";
    const vector3_c top_left = AtScreen(_board.left, _board.top, board_depth);
    const vector3_c bottom_right = AtScreen(_board.right, _board.bottom, board_depth);
    // For the main board the centre is x = 0 and y = (1 - 2 * 0.5575) * 9 / 3.2 = -0.32. The solid
    // is built around 0 and the pose adds the centre back.
    const float cx = 0.5f * (top_left.x + bottom_right.x);
    const float cy = 0.5f * (top_left.y + bottom_right.y);
    {
        // Built around the board's centre, so it turns about its middle.
        solid_c solid;
        const std::uint16_t back = solid.Surface("Planks", look_c{wood_dark});
        const std::uint16_t seam = solid.Surface("Seams", look_c{Scale(wood_dark, 0.6f)});
        const std::uint16_t frame = solid.Surface("Frame", Shiny(wood_light));
        const std::uint16_t nail = solid.Surface("Nails", Shiny({0.75f, 0.75f, 0.7f}, 1.3f));
        const float x0 = top_left.x - cx, x1 = bottom_right.x - cx;
        const float y0 = bottom_right.y - cy, y1 = top_left.y - cy;
        solid.Box({x0, y0, 0.05f}, {x1, y1, 0.25f}, back);
        // Darker lines between the planks.
        for (int i = 1; i < 6; ++i)
        {
            // Five lines part the board into six planks. They stand 0.02 in front of the wood, so
            // they are not lost in its surface.
            const float y = y0 + (y1 - y0) * static_cast<float>(i) / 6.0f;
            solid.Box({x0, y - 0.012f, 0.03f}, {x1, y + 0.012f, 0.05f}, seam);
        }
        // The frame is added outside the given edges and laps 0.02 over the planks, so no gap
        // shows between them.
        const float f = 0.16f;
        solid.Box({x0 - f, y1 - 0.02f, -0.12f}, {x1 + f, y1 + f, 0.25f}, frame);
        solid.Box({x0 - f, y0 - f, -0.12f}, {x1 + f, y0 + 0.02f, 0.25f}, frame);
        // The side pieces run just between the top and bottom ones, so the parts of the frame meet
        // at the corners without lying in each other.
        solid.Box({x0 - f, y0 + 0.02f, -0.12f}, {x0 + 0.02f, y1 - 0.02f, 0.25f}, frame);
        solid.Box({x1 - 0.02f, y0 + 0.02f, -0.12f}, {x1 + f, y1 - 0.02f, 0.25f}, frame);
        // The middle of the frame's width at its four corners, so a nail sits in each.
        for (float x : {x0 - f * 0.5f, x1 + f * 0.5f})
            for (float y : {y0 - f * 0.5f, y1 + f * 0.5f})
                solid.Ellipsoid({x, y, -0.14f}, {0.04f, 0.04f, 0.03f}, nail, 8, 5);
        // Posts from under the board to below the screen.
        for (float x : {x0 + 0.35f, x1 - 0.35f})
            solid.Box({x - 0.12f, y0 - 6.0f, 0.25f}, {x + 0.12f, y0 - f, 0.5f}, frame);
        solid.Save(_sink, folder + object_file);
    }
    if (_board.heading)
    {
        // The heading rides on the board in its own object, placed at the board's top.
        solid_c solid;
        Lettering(solid, _board.heading, 0.055f, solid.Surface("HeadingFace", Shiny(gold)),
                  solid.Surface("HeadingSide", Shiny(orange)));
        solid.Save(_sink, folder + "napis_" + _board.name + ".lwo");
    }

    lws_scene_c scene = MenuScene(board_go_out.end, false);
    // The height of the view at this depth, 5.625, and 2 more. Moved up by these 7.6 units the
    // board is out of sight.
    const float drop = 2.0f * board_depth / camera_zoom + 2.0f;
    auto pose = [&](float _t)
    {
        pose_c result{{cx, cy, board_depth}};
        if (_t < board_go_in.end)
        {
            // The overshoot takes the board about 0.76 below its place before it comes to rest, as
            // if it hung on something springy.
            result.position.y += drop * (1.0f - EaseOutBack(_t / board_go_in.end));
            result.rotation.z = 0.12f * (1.0f - Smooth(_t / board_go_in.end));
        }
        else if (_t < board_go_out.start)
            result.rotation.z = 0.01f * std::sin(2.0f * pi * (_t - board_enabled.start) / 4.0f);
        else
        {
            // Runs from 0 to 1 over the clip, so the board is fully gone at the last moment of the
            // scene.
            const float e = EaseIn((_t - board_go_out.start) / (board_go_out.end - board_go_out.start));
            result.position.y += drop * e;
            result.rotation.z = -0.1f * e;
        }
        return result;
    };
    lws_object_c board;
    board.file = object_file;
    // The cut is needed because the sway is at its largest, 0.01 radians, just before 6 s, while
    // the way out starts upright. The other stretches need none.
    board.motion = Sampled(pose, 0.0f, board_go_out.end, {board_go_out.start});
    scene.objects.push_back(board);
    if (_board.heading)
    {
        lws_object_c heading;
        heading.file = std::string("napis_") + _board.name + ".lwo";
        // The index of the board, which holds as long as the board is the first object added to
        // this scene. The heading then follows the board's drop, sway and exit.
        heading.parent = lws_item_ref_c{lws_item_ref_c::OBJECT, 0};
        // Measured from the board's centre: 0.3 below the top edge of the planks and 0.15 towards
        // the viewer. The letters are 0.055 deep, so their back is at -0.1225, just in front of
        // the frame at -0.12.
        heading.motion = lws_motion_c::Still({0.0f, top_left.y - cy - 0.3f, -0.15f});
        scene.objects.push_back(heading);
    }
    _sink.Scene(folder + "tablica_" + _board.name + ".lws", scene);

    std::string text =
        "; The board behind the page: it drops in when the page is shown and is pulled away when it hides.\n";
    // The body has to be the scene saved above. The three clips are the ones the pose was built
    // on.
    text += "BodyFile " + Backslashed(folder + "tablica_" + _board.name + ".lws") + "\n";
    text += Clip(board_go_in);
    text += Clip(board_enabled);
    text += Clip(board_go_out);
    _sink.Text(BoardDefinitionFile(_board.name), text);
}

// ---- The graphic button ----------------------------------------------------------------------

// A wooden plaque lettered in gold, drawn over the whole screen by a camera of its own and picked
// by the ray through the pointer: it hangs in the row of the main page that a button would take.
const char* const plaque_definition_file = "menu/buttons/plakietka.txt";
// Without its ending this is the name in the ObjToRayTestName row and with it the object's file,
// so the two stay the same. The plaque's files have fixed names: a second graphic button would
// write over the first one's.
const char* const plaque_object = "plakietka_credits";
constexpr float plaque_depth = 6.0f;

constexpr button_clip_c plaque_disabled{"Disabled", 0.0f, 0.5f, 0};
constexpr button_clip_c plaque_enabled{"Enabled", 1.0f, 3.0f, 1};
constexpr button_clip_c plaque_over{"MouseOver", 4.0f, 4.25f, 0};
constexpr button_clip_c plaque_action{"Action", 5.0f, 5.4f, 0};
// Lasts 0.6 s, as the board's way in does, and the way out 0.45 s, as the board's does, so the
// plaque seems to hang on the board.
constexpr button_clip_c plaque_go_in{"GoIn", 6.0f, 6.6f, 0};
constexpr button_clip_c plaque_go_out{"GoOut", 7.0f, 7.45f, 0};

void MakeGraphicButton(content_sink_c& _sink, const char* _text, float _left, float _top, float _right,
                       float _bottom)
{
    const std::string folder = "menu/buttons/";
    const vector3_c top_left = AtScreen(_left, _top, plaque_depth);
    const vector3_c bottom_right = AtScreen(_right, _bottom, plaque_depth);
    // The plaque takes 94 percent of the width and 80 percent of the height of the rectangle. For
    // a button's size at depth 6 that is a half width of 0.752 and a half height of 0.1125.
    const float half_width = 0.47f * (bottom_right.x - top_left.x);
    const float half_height = 0.4f * (top_left.y - bottom_right.y);
    {
        // One object, so that a ray through a letter picks the plaque too; the plaque's polygons
        // come first, as the button's scene is drawn without the depth test.
        solid_c solid;
        look_c wood = Shiny({0.86f, 0.62f, 0.32f});
        // A little light of its own, as the buttons' slabs have.
        wood.luminosity = 0.35f;
        const std::uint16_t board = solid.Surface("PlaqueWood", wood);
        const std::uint16_t rim = solid.Surface("PlaqueRim", look_c{wood_dark});
        // The rim is a larger box behind the wood, showing 0.05 all round. The order here is the
        // order of drawing from back to front: rim, wood, letters.
        solid.Box({-half_width - 0.05f, -half_height - 0.05f, 0.06f},
                  {half_width + 0.05f, half_height + 0.05f, 0.1f}, rim);
        solid.Box({-half_width, -half_height, 0.02f}, {half_width, half_height, 0.06f}, board);
        // For a half height of 0.1125 a grid unit is 0.027. The letters are one unit deep around z
        // = 0, so their back at 0.014 stays in front of the wood, which starts at 0.02.
        const float unit = 1.45f * half_height / 6.0f;
        look_c letters = Shiny(comb_red);
        letters.luminosity = 0.3f;
        look_c sides = letters;
        sides.color = Scale(comb_red, 0.6f);
        Lettering(solid, _text, unit, solid.Surface("PlaqueLetters", letters),
                  solid.Surface("PlaqueLetterSides", sides));
        solid.Save(_sink, folder + plaque_object + ".lwo");
    }
    const vector3_c rest{0.5f * (top_left.x + bottom_right.x), 0.5f * (top_left.y + bottom_right.y),
                         plaque_depth};
    // Dropped as far as the board behind it, on the screen.
    const float drop = (2.0f * board_depth / camera_zoom + 2.0f) * plaque_depth / board_depth;
    lws_scene_c scene = MenuScene(plaque_go_out.end, false);
    lws_object_c plaque;
    plaque.file = std::string(plaque_object) + ".lwo";
    plaque.motion = Sampled(
        [&](float _t)
        {
            // Each stretch of the timeline starts from the rest pose and sets just what differs,
            // so a state leaves nothing behind in the next one. The cuts given below keep the
            // jumps between them sharp.
            pose_c pose{rest};
            if (_t < plaque_enabled.start)
            {
                // Disabled: leaning back, as if out of reach.
                pose.position.z += 0.6f;
                pose.rotation.y = 0.5f;
            }
            else if (_t < plaque_over.start)
                pose.rotation.z = 0.02f * std::sin(2.0f * pi * (_t - plaque_enabled.start) / 2.0f);
            else if (_t < plaque_action.start)
            {
                // At the end of the clip the plaque is 0.4 nearer and 6 percent larger, and the
                // clamp holds that until the click's stretch begins.
                const float e = EaseOut((_t - plaque_over.start) / (plaque_over.end - plaque_over.start));
                pose.position.z -= 0.4f * e;
                pose.scale = {1.0f + 0.06f * e, 1.0f + 0.06f * e, 1.0f};
            }
            else if (_t < plaque_go_in.start)
            {
                const float push = _t - plaque_action.start;
                const float in =
                    push < 0.08f ? Smooth(push / 0.08f) : 1.0f - EaseOutBack((push - 0.08f) / 0.32f);
                // Starts from the nearer place of the pointer's state, so the click follows on
                // from it. The push carries it to 0.1 behind the rest depth in 0.08 s, and by 0.4
                // s it is back at -0.4.
                pose.position.z += -0.4f + 0.5f * in;
                pose.scale = {1.06f, 1.06f, 1.0f};
            }
            else if (_t < plaque_go_out.start)
            {
                // Dropped in with the board behind it.
                const float e = (_t - plaque_go_in.start) / (plaque_go_in.end - plaque_go_in.start);
                // drop is 7.625 * 6 / 9 = 5.08 here. A thing at depth 6 needs just two thirds of
                // the board's way to cross the same part of the screen, and the same easing keeps
                // the two together.
                pose.position.y += drop * (1.0f - EaseOutBack(e));
                pose.rotation.z = 0.12f * (1.0f - Smooth(e));
            }
            else
            {
                // The same curve and the same tilt as the board's way out, so the two leave as
                // one.
                const float e =
                    EaseIn((_t - plaque_go_out.start) / (plaque_go_out.end - plaque_go_out.start));
                pose.position.y += drop * e;
                pose.rotation.z = -0.1f * e;
            }
            return pose;
        },
        0.0f, plaque_go_out.end,
        {plaque_enabled.start, plaque_over.start, plaque_action.start, plaque_go_in.start,
         plaque_go_out.start});
    scene.objects.push_back(plaque);
    _sink.Scene(folder + "plakietka.lws", scene);

    std::string text =
        "; A plaque picked by the ray through the pointer: one stretch of its scene per state, and one\n"
        "; each for coming in and going out with its page.\n";
    text += "BodyFile " + Backslashed(folder + "plakietka.lws") + "\n";
    // Names the object the ray is tested against. The letters are part of it, so pointing at a
    // letter counts as pointing at the plaque.
    text += std::string("ObjToRayTestName ") + plaque_object + "\n";
    text += Clip(plaque_disabled);
    text += Clip(plaque_enabled);
    text += Clip(plaque_over, menu_over_sound);
    text += Clip(plaque_action, menu_click_sound);
    text += Clip(plaque_go_in);
    text += Clip(plaque_go_out);
    _sink.Text(plaque_definition_file, text);
}

// ---- Pages -----------------------------------------------------------------------------------

struct page_button_c
{
    // The control's name in the page script, and the one MenuPages reports.
    const char* name;
    const char* look;
    const char* caption;
    const char* tip;
    // The top left corner as fractions of the screen. The size is the same for all, so 0.34 puts
    // the middle at 0.34 + 0.32 / 2 = 0.5.
    float x, y;
    // A plaque lettered with the caption in place of a button.
    bool graphic = false;
};

struct page_c
{
    const char* name;
    const char* script;
    const char* strings;
    // Has to be the name of an entry in boards, since just those have a definition written.
    const char* board;
    std::vector<page_button_c> buttons;
    // The note of the game's controls beside the board.
    bool controls_note;
};

// The rows of the pages: x = 0.34 centres a button; rows 0.09 apart leave gaps of 0.015.
const std::vector<page_c>& Pages()
{
    // Built on the first call and kept, so the names and the references handed out stay valid for
    // the rest of the run.
    static const std::vector<page_c> pages = {
        {"main",
         "menu/main.txt",
         "menu/teksty_main.txt",
         "main",
         {
             {"Startgame", "main", "Start game", "Play from level 1", 0.34f, 0.33f},
             {"highscore", "main", "High scores", "The five best scores", 0.34f, 0.42f},
             {"credits", "main", "CREDITS", "Who made the game", 0.34f, 0.51f, true},
             {"res", "main", "Screen size", "Change the screen size", 0.34f, 0.60f},
             {"quit", "main", "Quit", "Leave the game", 0.34f, 0.71f},
         },
         true},
        {"res_main",
         "menu/res_main.txt",
         "menu/teksty_res.txt",
         "res",
         {
             {"resolution_640", "res", "640 x 480", "The game starts again, smaller", 0.34f, 0.36f},
             {"resolution_800", "res", "800 x 600", "The game starts again at this size", 0.34f, 0.45f},
             {"resolution_1024", "res", "1024 x 768", "The game starts again, larger", 0.34f, 0.54f},
             {"resolution_back", "back", "Back", "Back to the main menu", 0.34f, 0.68f},
         },
         false},
    };
    return pages;
}

// %g gives the short form, 0.6 for 0.6f, where std::to_string would write 0.600000.
std::string Number(float _value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(_value));
    return text;
}

void MakePage(content_sink_c& _sink, const page_c& _page)
{
    // The string table: the captions first, then the tool-tip texts, one a line.
    std::string strings;
    // The place of a text in this table is its number in the script. With n buttons the captions
    // have 0 to n - 1 and the tips n to 2n - 1: on the main page, with five, "Quit" is 4 and its
    // tip 9.
    for (const page_button_c& button : _page.buttons)
        strings += std::string(button.caption) + "\r\n";
    for (const page_button_c& button : _page.buttons)
        strings += std::string(button.tip) + "\r\n";
    _sink.Text(_page.strings, strings);

    std::string script = std::string("; The menu page \"") + _page.name + "\".\n";
    script += "StringTableFile " + Backslashed(_page.strings) + "\n";
    script += "ToolTip " + Backslashed(tool_tip_file) + "\n";
    // The paths come from the same helpers and constants as the files themselves, so the script
    // can't name another file than the one written.
    script += std::string("BoardControl board ") + Backslashed(BoardDefinitionFile(_page.board)) + "\n";
    const std::size_t count = _page.buttons.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const page_button_c& button = _page.buttons[i];
        // The plaque carries its lettering and its place in its own scene, so the row has neither
        // a caption number nor a rectangle. Its caption still has a line in the table, which keeps
        // the numbers of the other buttons right.
        if (button.graphic)
        {
            script += std::string("GfxButtonControl ") + button.name + " " +
                      Backslashed(plaque_definition_file) + " tooltiptext=" + std::to_string(count + i) +
                      "\n";
            continue;
        }
        script += std::string("ButtonControl ") + button.name + " " +
                  Backslashed(ButtonDefinitionFile(button.look)) + " x=" + Number(button.x) +
                  " y=" + Number(button.y) + " w=" + Number(button_width) + " h=" + Number(button_height) +
                  " text=" + std::to_string(i) + " tooltiptext=" + std::to_string(count + i) + "\n";
    }
    if (_page.controls_note)
        script += std::string("TextWindowControl controls ") + Backslashed(controls_definition_file) + " " +
                  controls_placement + " TextFile=" + Backslashed(controls_text_file) + "\n";
    _sink.Text(_page.script, script);
}

// ---- Fixtures of every control kind ----------------------------------------------------------

// The game's pages use buttons, a graphic button, a text window and boards only; the other kinds
// are written here, apart from the pages the game loads, so that a test can load one page holding
// every kind through the page script.
const char* const fixture_folder = "menu/fixtures/";

// Takes a bare file name and gives the path from the content root. Scripts need it passed through
// Backslashed as well.
std::string FixtureFile(const char* _name)
{
    return std::string(fixture_folder) + _name;
}

// Writes the state rows with _prefix in front of each name, so "Border_" gives "Border_Enabled
// start=0.25 end=0.5 loop=1". The times fit the one second of the label's scene. _action is false
// for parts that have no such state.
std::string Ranges(const std::string& _prefix, bool _action = true)
{
    std::string text = _prefix + "Disabled start=0 end=0.2 loop=0\n";
    text += _prefix + "Enabled start=0.25 end=0.5 loop=1\n";
    text += _prefix + "MouseOver start=0.5 end=0.75 loop=0 sound=" + Backslashed(menu_over_sound) + "\n";
    if (_action)
        text += _prefix + "Action start=0.75 end=1 loop=0 sound=" + Backslashed(menu_click_sound) + "\n";
    return text;
}

void MakeFixtures(content_sink_c& _sink)
{
    // One label serves as the body of all the parts defined in this folder, so a single scene and
    // object are enough.
    MakeLabel(_sink, "menu/fixtures", "wzor", 0.1f, paper_cream, rim_brown);
    const std::string body = Backslashed(FixtureFile("wzor.lws"));
    const std::string charset =
        "Charset name=Arial height=11 bold=0 italic=0 underline=0 strikeout=0 antialiasing=1\n";
    const std::string colours =
        "DefaultCharsetColor {0.25 0.14 0.05}\nSelectedCharsetColor {0.85 0.08 0.06}\n";
    // The vertical and the horizontal slider differ just in the names of their arrow rows and
    // share everything after them.
    const std::string slider_ranges = Ranges("Arrow_") + "Bar_Disabled start=0 end=0.2 loop=0\n"
                                                         "Bar_Action start=0.25 end=1 loop=0\n"
                                                         "Speed 0.5\n";
    _sink.Text(FixtureFile("suwak_pionowy.txt"), "ArrowUpFile " + body + "\nArrowDownFile " + body +
                                                     "\nBarFile " + body + "\n" + slider_ranges);
    _sink.Text(FixtureFile("suwak_poziomy.txt"), "ArrowRightFile " + body + "\nArrowLeftFile " + body +
                                                     "\nBarFile " + body + "\n" + slider_ranges);
    // The list and the drop-down list both take the vertical slider.
    const std::string slider = "SliderFile " + Backslashed(FixtureFile("suwak_pionowy.txt")) + "\n";
    _sink.Text(FixtureFile("lista.txt"),
               "BorderFile " + body + "\nMarkFile " + body + "\n" + charset + colours + slider +
                   "LeftMargin 0.01\nRightMargin 0.01\nUpMargin 0.01\nDownMargin 0.01\n" + Ranges("", false));
    _sink.Text(FixtureFile("rozwijana.txt"),
               "MainBorderFile " + body + "\nSelectBorderFile " + body + "\n" + charset + colours + slider +
                   "LeftMargin 0.01\nRightMargin 0.01\nMaxItems 3\n" + Ranges("MainBorder_"));
    _sink.Text(FixtureFile("pasek.txt"), "BarFile " + body +
                                             "\nBar_Disabled start=0 end=0.2 loop=0\n"
                                             "Bar_Action start=0.25 end=1 loop=0\n");
    // The check box and the tab begin with the same rows, and each adds its own after them.
    const std::string check_look =
        "BorderFile " + body + "\nCheckFile " + body + "\n" + Ranges("Border_", false) +
        "Check_Disabled start=0 end=0.2 loop=0\n"
        "Check_ON start=0.75 end=1 loop=0 sound=" +
        Backslashed(menu_click_sound) +
        "\n"
        "Check_OFF start=0.25 end=0.5 loop=0 sound=" +
        Backslashed(menu_back_sound) + "\n" + charset + "CharsetColor {0.25 0.14 0.05}\n";
    _sink.Text(FixtureFile("pole.txt"), check_look + "Size y=0.03\n");
    _sink.Text(FixtureFile("pole_tekstowe.txt"),
               "BodyFile " + body + "\n" + Ranges("") + charset +
                   "CharsetColor {0.25 0.14 0.05}\n"
                   "LeftMargin 0.01\n"
                   "InputMode AllowNumbers=1 AllowLetters=1 AllowOther=0 AllowSpace=1\n"
                   "InputLenght 12\n"
                   "Cursor char=_ color={0.85 0.08 0.06}\n");
    _sink.Text(FixtureFile("przeciagany.txt"), "BodyFile " + body + "\n" + Ranges(""));
    // Holds a check box of its own, taken from the definition above. The tab uses this file for
    // both of its options.
    _sink.Text(FixtureFile("element.txt"), "BodyFile " + body + "\n" + Ranges("") + charset +
                                               "CheckBoxControl mark " +
                                               Backslashed(FixtureFile("pole.txt")) + " x=0.005 y=0.005\n");
    // With the spaces already around it, so it can be set between a control's name and the rest of
    // its row.
    const std::string button = " " + Backslashed(ButtonDefinitionFile("main")) + " ";
    const std::string element = " " + Backslashed(FixtureFile("element.txt"));
    _sink.Text(FixtureFile("zakladka.txt"), check_look + "HideButtonControl close" + button +
                                                "x=0 y=0 w=0.03 h=0.02\n"
                                                "ButtonControl Sound" +
                                                button +
                                                "x1=0 x2=0.2 y1=0 y2=0.05 text=8 tooltiptext=1\n"
                                                "OptionsBoard board" +
                                                button +
                                                "x1=0 x2=0.4 y1=0 y2=0.3\n"
                                                "OptionsControl Detail" +
                                                button +
                                                "x1=0 x2=0.2 y1=0 y2=0.05 text=5\n"
                                                "AddOptionsElement Detail Low" +
                                                element +
                                                " text=6\n"
                                                "AddOptionsElement Detail High" +
                                                element + " text=7\n");
    // The numbers after text= count these lines from 0: "Sample" is 0, "A tip" 1, the list items 2
    // to 4, "Detail" 5, "Low" 6, "High" 7, "Sound" 8, "Check me" 9 and "Text 1" 10. A line put in
    // the middle shifts all those after it.
    _sink.Text(FixtureFile("teksty.txt"),
               "Sample\r\nA tip\r\nFirst item\r\nSecond item\r\nThird item\r\nDetail\r\n"
               "Low\r\nHigh\r\nSound\r\nCheck me\r\nText 1\r\n");

    std::string page = "; A page holding every kind of control.\n";
    page += "StringTableFile " + Backslashed(FixtureFile("teksty.txt")) + "\n";
    page += "ToolTip " + Backslashed(tool_tip_file) + "\n";
    // The board, button, plaque, note and tool tip are the menu's own, so this page works just
    // with the files that the other steps of MakeAll write.
    page += "BoardControl board " + Backslashed(BoardDefinitionFile("main")) + "\n";
    page += "ButtonControl button" + button + "x=0.02 y=0.02 w=0.3 h=0.075 text=0 tooltiptext=1\n";
    page += "GfxButtonControl plaque " + Backslashed(plaque_definition_file) + " tooltiptext=1\n";
    page += "TextWindowControl note " + Backslashed(controls_definition_file) + " " + controls_placement +
            " TextFile=" + Backslashed(controls_text_file) + "\n";
    // Keyword, name, definition in the fixture folder (none: no definition) and the rest of the row;
    // a row without a keyword is written as it stands.
    const char* const rows[][4] = {
        {"SliderControl", "vertical", "suwak_pionowy.txt", "x=0.02 y=0.12 w=0.03 h=0.3 tooltiptext=1"},
        {"SliderHorizontalControl", "horizontal", "suwak_poziomy.txt",
         "x=0.06 y=0.12 w=0.25 h=0.03 tooltiptext=1"},
        {"ListBoxControl", "list", "lista.txt", "x=0.06 y=0.17 w=0.25 h=0.12"},
        {nullptr, nullptr, nullptr, "AddItem list 2\nAddItem list 3\nAddItem list 4"},
        {"ComboBoxControl", "combo", "rozwijana.txt", "x=0.06 y=0.31 w=0.25 h=0.04"},
        {nullptr, nullptr, nullptr, "AddItem combo 2\nAddItem combo 3\nAddItem combo 4"},
        {"ProgressBarControl", "progress", "pasek.txt", "x=0.02 y=0.45 w=0.3 h=0.03"},
        {"TabControl", "tab", "zakladka.txt", "x=0.02 y=0.9 w=0.2 h=0.05 text=0 tooltiptext=1"},
        {"DragSquareControl", "square", nullptr, "x=0.4 y=0.5 w=0.2 h=0.2"},
        {"DragItemControl", "piece", "przeciagany.txt", "x=0.42 y=0.52 w=0.05 h=0.05"},
        {nullptr, nullptr, nullptr, "AddItemToDragSquare piece square"},
        {"CheckBoxControl", "check", "pole.txt", "x=0.02 y=0.5 text=9 tooltiptext=1"},
        {"TextBoxControl", "text", "pole_tekstowe.txt", "x=0.02 y=0.56 w=0.3 h=0.05 text=10 tooltiptext=1"},
    };
    // The rows go out in the order of the table: items come after their list, and the row that
    // puts the piece into the square comes after both.
    for (const auto& row : rows)
    {
        if (row[0])
        {
            page += std::string(row[0]) + " " + row[1] + " ";
            // The square has no definition file, so its row has the name followed directly by the
            // rectangle.
            if (row[2])
                page += Backslashed(FixtureFile(row[2])) + " ";
        }
        page += std::string(row[3]) + "\n";
    }
    _sink.Text(menu_fixture_page, page);
}

// Runs the same way for listing and for writing, as the steps know nothing of the mode. A new kind
// of file has to be made from here, or it is missing from both.
void MakeAll(content_sink_c& _sink)
{
    std::string list = "; The menu: the farmyard behind every page, then the pages and their scripts.\n";
    list += "BackgroundScene " + Backslashed(std::string(background_folder) + "/tlo.lws") + "\n";
    // The names given here are the ones under which the pages are known, and the scripts are
    // written by the next loop.
    for (const page_c& page : Pages())
        list += std::string("AddMenu ") + page.name + " " + Backslashed(page.script) + "\n";
    _sink.Text(menu_list_file, list);
    for (const page_c& page : Pages())
        MakePage(_sink, page);
    MakeButtons(_sink);
    // Looks through all pages for plaques and gives each the rectangle an ordinary button would
    // have in its row, so the graphic one keeps the spacing of the others.
    for (const page_c& page : Pages())
        for (const page_button_c& button : page.buttons)
            if (button.graphic)
                MakeGraphicButton(_sink, button.caption, button.x, button.y, button.x + button_width,
                                  button.y + button_height);
    MakeToolTip(_sink);
    MakeControlsNote(_sink);
    for (const board_c& board : boards)
        MakeBoard(_sink, board);
    MakeBackground(_sink);
    MakeCredits(_sink);
    MakeFixtures(_sink);
}
} // namespace

const std::vector<menu_page_content_c>& MenuPages()
{
    // Made once from the table the scripts are written from, so what a caller learns here agrees
    // with the files. The returned reference stays valid.
    static const std::vector<menu_page_content_c> pages = []
    {
        std::vector<menu_page_content_c> list;
        for (const page_c& page : Pages())
        {
            menu_page_content_c entry{page.name, page.script, {}, {}};
            for (const page_button_c& button : page.buttons)
            {
                entry.buttons.push_back(button.name);
                // A graphic button is in both lists. Its middle is added because it has no
                // rectangle in the script: for the one at (0.34, 0.51) that is (0.5, 0.5475).
                if (button.graphic)
                    entry.graphic_buttons.push_back(
                        {button.name, button.x + 0.5f * button_width, button.y + 0.5f * button_height});
            }
            list.push_back(entry);
        }
        return list;
    }();
    return pages;
}

std::vector<std::string> MenuContentFiles()
{
    // All content is still built, as on a real run, and just the writing is left out. The order is
    // that of the calls in MakeAll.
    content_sink_c sink("", false);
    MakeAll(sink);
    return sink.files;
}

void MakeMenuContent(const std::string& _root)
{
    // Writes over files that are already there and leaves others in the folders alone. An
    // exception from a failed step passes through to the caller, with the earlier files already
    // written.
    content_sink_c sink(_root, true);
    MakeAll(sink);
}
