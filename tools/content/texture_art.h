// Procedural textures for the generated content: grass, dirt, wood, bark, sky faces with clouds,
// leaves with alpha, water, checkers and stripes, soft round sprites and flare glows. Everything is
// drawn from the seed given, with a random generator of our own, so a run always writes the same
// pixels. No text is ever drawn.
//
// A canvas holds floating-point RGBA (0..1 each). The painters return a fresh canvas; callers
// may tint or combine canvases and then save them as PNG:
//
//   art_canvas_c grass = GrassTexture(128, 7);
//   grass.Tint({1.0f, 0.9f, 0.8f});
//   grass.SavePng("content/Level1/trawa.png");
//
// The noise-based painters tile: their noise wraps at the canvas edges, so a texture repeated
// across a ground shows no seams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/maths.h"

class image_c;

// A small, fast, seedable generator (xorshift with a scrambled seed).
class art_random_c
{
public:
    explicit art_random_c(std::uint32_t _seed);
    std::uint32_t Next();
    // Uniform in [0, 1).
    float Unit();
    // Uniform in [_low, _high).
    float Range(float _low, float _high);

private:
    std::uint32_t state;
};

// Value noise in [0, 1] on an integer lattice that repeats every _period cells on both axes.
float ValueNoise(float _x, float _y, std::uint32_t _seed, int _period);
// _octaves layers of ValueNoise, each of twice the frequency and half the weight; in [0, 1].
// The lattice of the first layer repeats every _period cells.
float FractalNoise(float _x, float _y, std::uint32_t _seed, int _period, int _octaves);

class art_canvas_c
{
public:
    // Every pixel transparent black.
    art_canvas_c(int _width, int _height);

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    // Row 0 is the image's top row. Positions outside the canvas throw std::out_of_range.
    vector4_c& At(int _x, int _y);
    const vector4_c& At(int _x, int _y) const;

    void Fill(const vector4_c& _colour);
    // Multiplies every pixel's colour (not its alpha) by _factor.
    void Tint(const vector3_c& _factor);
    // Blends _colour over the pixel by _amount (0 keeps it, 1 replaces it), alpha included.
    void Blend(int _x, int _y, const vector4_c& _colour, float _amount);

    // Whether any pixel is less than fully opaque.
    bool HasTransparency() const;
    // An 8-bit image: RGBA when the canvas has transparency, RGB otherwise.
    void ToImage(image_c& _image) const;
    // Writes the canvas as a PNG file; throws std::runtime_error naming the path when that fails.
    void SavePng(const std::string& _path) const;

private:
    int width;
    int height;
    std::vector<vector4_c> pixels;
};

// Tiling ground textures: blades of grass over mottled green; dry earth with pebbles.
art_canvas_c GrassTexture(int _size, std::uint32_t _seed);
art_canvas_c DirtTexture(int _size, std::uint32_t _seed);
// Tiling planks running along x (rows of boards with grain and dark joints).
art_canvas_c WoodTexture(int _size, std::uint32_t _seed);
// Tiling bark: dark vertical furrows on brown.
art_canvas_c BarkTexture(int _size, std::uint32_t _seed);
// Tiling water: blue-green ripples with light glints.
art_canvas_c WaterTexture(int _size, std::uint32_t _seed);
// A cluster of leaves on transparency, for crowns, bushes and forest cards; opaque where leaves
// are, with a soft edge.
art_canvas_c LeavesTexture(int _size, std::uint32_t _seed);

// Tiling plumage: overlapping rows of rounded feathers in _base, each darker towards its edge and
// with a pale shaft, the rows offset by half a feather; _speckle (0..1) scatters flecks of _fleck
// over them (a hen's spotted back).
art_canvas_c FeatherTexture(int _size, std::uint32_t _seed, const vector3_c& _base, const vector3_c& _fleck,
                            float _speckle);
// Tiling brushed metal: fine streaks along x over a soft mottle of _base.
art_canvas_c MetalTexture(int _size, std::uint32_t _seed, const vector3_c& _base);

// A vertical gradient from _top (row 0) to _bottom (last row).
art_canvas_c GradientTexture(int _width, int _height, const vector3_c& _top, const vector3_c& _bottom);

// The faces of a sky box, in the engine's order. Seen from the box's centre, each face image runs
// from its top left corner: RIGHT (+x) from (1, 1, 1) towards -z, LEFT (-x) from (-1, 1, -1)
// towards +z, UP (+y) from (-1, 1, -1) towards +x with +z down the image, DOWN (-y) from
// (-1, -1, 1) towards +x with -z down, FRONT (+z) from (-1, 1, 1) towards +x, BACK (-z) from
// (1, 1, -1) towards -x; the side faces have +y at the top.
enum sky_face_e : int
{
    SKY_FACE_RIGHT = 0,
    SKY_FACE_LEFT = 1,
    SKY_FACE_UP = 2,
    SKY_FACE_DOWN = 3,
    SKY_FACE_FRONT = 4,
    SKY_FACE_BACK = 5,
};

struct sky_colours_c
{
    // The colour straight up, at the horizon, and below the horizon.
    vector3_c zenith{0.25f, 0.45f, 0.85f};
    vector3_c horizon{0.75f, 0.85f, 0.95f};
    vector3_c ground{0.45f, 0.5f, 0.4f};
    // The share of the sky the clouds cover (0..1).
    float cloud_cover = 0.45f;
};

// One face of a sky box. Every pixel is painted from its direction out of the box's centre: the
// gradient follows the elevation, and the clouds lie on a flat layer overhead, thinning towards the
// horizon; so the six faces of one seed meet without seams.
art_canvas_c SkyFace(int _size, sky_face_e _face, const sky_colours_c& _colours, std::uint32_t _seed);

// Squares of _cells x _cells alternating between two colours.
art_canvas_c CheckerTexture(int _size, int _cells, const vector3_c& _first, const vector3_c& _second);
// _count stripes of alternating colours, horizontal bands unless _vertical.
art_canvas_c StripeTexture(int _size, int _count, const vector3_c& _first, const vector3_c& _second,
                           bool _vertical);

// A round sprite of _colour fading to transparent at the rim: alpha = (1 - r)^_softness, r from 0
// at the centre to 1 at the edge.
art_canvas_c SoftSprite(int _size, const vector3_c& _colour, float _softness);
// A flare glow: a bright core in _colour, a faint halo ring at about two thirds of the radius and
// a few thin rays, all fading to transparent at the rim.
art_canvas_c FlareGlow(int _size, const vector3_c& _colour, int _rays, std::uint32_t _seed);
