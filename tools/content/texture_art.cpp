/*
 * Paints textures by formula onto canvases of float colours with alpha, and saves them as PNG
 * files. Most of the painters lay a base from lattice noise whose period matches the canvas, which
 * lets the result tile, and some then scatter strokes, stones or leaves placed by a small seeded
 * generator. A picture depends on the arguments alone, so changing a seed offset, or the number or
 * order of random draws, changes what an existing seed paints. Colours stay floats, possibly above
 * 1, until ToImage clamps them to bytes and picks RGB or RGBA by the alpha it finds.
 */
#include "tools/content/texture_art.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "base/file.h"
#include "image/image.h"
#include "tools/content/content_maths.h"

namespace
{
// An alpha of exactly 1 matters: HasTransparency takes anything less as a reason to write an alpha
// channel.
vector4_c Opaque(const vector3_c& _colour)
{
    return {_colour.x, _colour.y, _colour.z, 1.0f};
}

// A lattice value in [0, 1], a hash of the cell and the seed.
float Lattice(int _x, int _y, std::uint32_t _seed)
{
    // The casts to unsigned make negative cells and overflowing products wrap in a defined way, so
    // the hash is the same on each run.
    std::uint32_t h = static_cast<std::uint32_t>(_x) * 0x8da6b343u ^
                      static_cast<std::uint32_t>(_y) * 0xd8163841u ^ _seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    // The low 24 bits fit a float exactly, and dividing by the largest of them makes both 0 and 1
    // reachable.
    return static_cast<float>(h & 0xffffffu) / static_cast<float>(0xffffff);
}

// The remainder in C++ takes the sign of the value: -1 % 8 is -1, which is moved up to 7. The
// period must be positive, as zero would divide by zero.
int Wrap(int _value, int _period)
{
    const int r = _value % _period;
    return r < 0 ? r + _period : r;
}

// Fractal noise sampled at a pixel of a canvas _size wide, _cells lattice cells across it.
float CanvasNoise(int _x, int _y, int _size, int _cells, std::uint32_t _seed, int _octaves)
{
    // A step of one canvas width advances the noise by exactly _cells, its period, and that is
    // what makes the pattern tile. With 64 pixels and 4 cells, pixel 63 samples 3.94 and a pixel
    // 64 would sample 4, the same as 0.
    const float scale = static_cast<float>(_cells) / static_cast<float>(_size);
    return FractalNoise(static_cast<float>(_x) * scale, static_cast<float>(_y) * scale, _seed, _cells,
                        _octaves);
}
} // namespace

// ---- Random numbers ------------------------------------------------------------------------------

art_random_c::art_random_c(std::uint32_t _seed) : state(_seed * 0x9e3779b9u + 0x7f4a7c15u)
{
    // Zero is the one state the shifts below cannot leave: each draw would return 0.
    if (state == 0)
        state = 0x6d2b79f5u;
}

// A xorshift step. The three shifts and their order belong to the sequence, so altering them
// repaints whatever draws from this generator.
std::uint32_t art_random_c::Next()
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The upper 24 bits over 2^24 give [0, 1): the largest result is 16777215 / 16777216, which a
// float holds without rounding up to 1.
float art_random_c::Unit()
{
    return static_cast<float>(Next() >> 8) / static_cast<float>(1u << 24);
}

// Takes one draw from the state per call, so callers must keep the order of their Range calls to
// get the same picture.
float art_random_c::Range(float _low, float _high)
{
    return _low + (_high - _low) * Unit();
}

// ---- Noise ---------------------------------------------------------------------------------------

float ValueNoise(float _x, float _y, std::uint32_t _seed, int _period)
{
    // Guards the remainder in Wrap against a period of zero.
    const int period = std::max(_period, 1);
    // floor, not a cast, which would round negatives towards zero: -6.79 must give cell -7 with a
    // fraction of 0.21.
    const float fx = std::floor(_x), fy = std::floor(_y);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    // Smoothing the fractions flattens the slope at the lattice points, where plain linear mixing
    // would show creases.
    const float tx = SmoothStep(0.0f, 1.0f, _x - fx), ty = SmoothStep(0.0f, 1.0f, _y - fy);
    // Both corners are wrapped after adding 1, so the last cell blends towards column 0 and the
    // noise closes on itself.
    const int xa = Wrap(x0, period), xb = Wrap(x0 + 1, period);
    const int ya = Wrap(y0, period), yb = Wrap(y0 + 1, period);
    const float top = Mix(Lattice(xa, ya, _seed), Lattice(xb, ya, _seed), tx);
    const float bottom = Mix(Lattice(xa, yb, _seed), Lattice(xb, yb, _seed), tx);
    return Mix(top, bottom, ty);
}

float FractalNoise(float _x, float _y, std::uint32_t _seed, int _period, int _octaves)
{
    float sum = 0.0f, weight = 1.0f, total = 0.0f, frequency = 1.0f;
    int period = std::max(_period, 1);
    for (int i = 0; i < std::max(_octaves, 1); ++i)
    {
        // The seed moves on for each octave, so that the finer layers are not shrunken copies of
        // the first.
        sum += weight * ValueNoise(_x * frequency, _y * frequency,
                                   _seed + static_cast<std::uint32_t>(i) * 101u, period);
        total += weight;
        weight *= 0.5f;
        frequency *= 2.0f;
        // The period must double with the frequency: period 4 becomes 8 cells sampled twice as
        // fast, which still repeats after 4 units of the input.
        period *= 2;
    }
    return sum / total;
}

// ---- Canvas --------------------------------------------------------------------------------------

art_canvas_c::art_canvas_c(int _width, int _height) : width(_width), height(_height)
{
    // Checked before the casts below, where a negative size would turn into a huge one.
    if (_width <= 0 || _height <= 0)
        throw std::invalid_argument("art_canvas_c: the size must be positive");
    // The clear black start is relied on: LeavesTexture and FlareGlow leave untouched pixels
    // transparent.
    pixels.assign(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height),
                  vector4_c{0.0f, 0.0f, 0.0f, 0.0f});
}

// Pixels lie row by row from the top. The reference points into the canvas's own storage, so it
// must not outlive the canvas. Coordinates outside throw instead of wrapping; painters that cross
// an edge wrap or skip beforehand.
vector4_c& art_canvas_c::At(int _x, int _y)
{
    if (_x < 0 || _y < 0 || _x >= width || _y >= height)
        throw std::out_of_range("art_canvas_c: pixel outside the canvas");
    return pixels[static_cast<std::size_t>(_y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(_x)];
}

// Shares the bounds check of the other overload, which changes nothing itself; the result is const
// again for the caller.
const vector4_c& art_canvas_c::At(int _x, int _y) const
{
    return const_cast<art_canvas_c*>(this)->At(_x, _y);
}

void art_canvas_c::Fill(const vector4_c& _colour)
{
    std::fill(pixels.begin(), pixels.end(), _colour);
}

// Alpha is left as it is. Factors above 1 may push colours past 1, which ToImage clamps.
void art_canvas_c::Tint(const vector3_c& _factor)
{
    for (vector4_c& pixel : pixels)
    {
        pixel.x *= _factor.x;
        pixel.y *= _factor.y;
        pixel.z *= _factor.z;
    }
}

// Alpha moves along with the colour: an opaque colour blended by 0.5 over clear black leaves half
// its brightness and an alpha of 0.5. The amount is clamped, but the position is not, so a pixel
// outside the canvas throws.
void art_canvas_c::Blend(int _x, int _y, const vector4_c& _colour, float _amount)
{
    vector4_c& pixel = At(_x, _y);
    const float t = Clamp01(_amount);
    pixel = {Mix(pixel.x, _colour.x, t), Mix(pixel.y, _colour.y, t), Mix(pixel.z, _colour.z, t),
             Mix(pixel.w, _colour.w, t)};
}

bool art_canvas_c::HasTransparency() const
{
    return std::any_of(pixels.begin(), pixels.end(), [](const vector4_c& _pixel) { return _pixel.w < 1.0f; });
}

void art_canvas_c::ToImage(image_c& _image) const
{
    // Decided once for the whole picture: a single pixel below full alpha gives all of them a
    // fourth byte.
    const bool alpha = HasTransparency();
    _image.Create(width, height, alpha ? FORMAT_RGBA : FORMAT_RGB);
    const int bytes = alpha ? 4 : 3;
    // Clamping before the cast makes a colour above 1 end at 255 instead of wrapping round. The
    // rounding is to the nearest: 0.5 gives 127.5 and so 128.
    auto byte = [](float _value) { return static_cast<std::uint8_t>(std::lround(Clamp01(_value) * 255.0f)); };
    for (int y = 0; y < height; ++y)
    {
        // The row start comes from the image's own RowBytes rather than from the width times the
        // pixel size.
        std::uint8_t* row =
            _image.GetPixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(_image.RowBytes());
        for (int x = 0; x < width; ++x)
        {
            const vector4_c& pixel = At(x, y);
            std::uint8_t* out = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes);
            out[0] = byte(pixel.x);
            out[1] = byte(pixel.y);
            out[2] = byte(pixel.z);
            if (alpha)
                out[3] = byte(pixel.w);
        }
    }
}

void art_canvas_c::SavePng(const std::string& _path) const
{
    image_c image;
    ToImage(image);
    ofs_file_c out;
    // The picture is encoded in memory first, and only the finished bytes go to the disk.
    image.Save(out, IMAGE_FILE_PNG);
    std::ofstream file(_path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.GetData()), static_cast<std::streamsize>(out.GetSize()));
    // Closing flushes the buffered bytes, so a late write error is seen by the check below, as is
    // a file that could not be opened. An empty encoding counts as a failure too.
    file.close();
    if (!file || out.GetSize() == 0)
        throw std::runtime_error("Cannot write " + _path);
}

// ---- Painters ------------------------------------------------------------------------------------

art_canvas_c GrassTexture(int _size, std::uint32_t _seed)
{
    art_canvas_c canvas(_size, _size);
    const vector3_c dark{0.16f, 0.33f, 0.08f}, light{0.42f, 0.62f, 0.2f}, dry{0.55f, 0.58f, 0.25f};
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
        {
            // Broad patches and fine detail use whole numbers of cells, 4 and 32, so both tile.
            // With both at 0.5 the mix is 0.45 + 0.25 - 0.2 = 0.5, halfway from dark to light.
            const float patches = CanvasNoise(x, y, _size, 4, _seed, 3);
            const float fine = CanvasNoise(x, y, _size, 32, _seed + 7u, 2);
            vector3_c colour = Mix(dark, light, Clamp01(patches * 0.9f + fine * 0.5f - 0.2f));
            // Dry spots begin where a third noise passes 0.62 and never replace more than half of
            // the green.
            colour =
                Mix(colour, dry, SmoothStep(0.62f, 0.8f, CanvasNoise(x, y, _size, 8, _seed + 3u, 2)) * 0.5f);
            canvas.At(x, y) = Opaque(colour);
        }
    // Short blades: thin strokes, lighter at the tip, wrapped at the edges.
    art_random_c random(_seed);
    // The count follows the area, 170 blades at 64 pixels, while the length follows the side, so
    // the look holds at other sizes.
    const int blades = _size * _size / 24;
    for (int i = 0; i < blades; ++i)
    {
        const float x0 = random.Range(0.0f, static_cast<float>(_size));
        const float y0 = random.Range(0.0f, static_cast<float>(_size));
        const float length = random.Range(2.0f, 6.0f) * static_cast<float>(_size) / 128.0f;
        const float lean = random.Range(-0.5f, 0.5f);
        const float shade = random.Range(-0.25f, 0.35f);
        // Half a pixel of length per step leaves no gaps in the stroke. The lower bound of 1 gives
        // even the shortest blade samples at its root, middle and tip.
        for (float t = 0.0f; t <= 1.0f; t += 0.5f / std::max(length, 1.0f))
        {
            const int x = Wrap(static_cast<int>(x0 + lean * length * t), _size);
            // Subtracting makes the blade grow up the canvas. Wrapping is needed because Blend
            // would throw past the edge, and it carries the blade over to the opposite side.
            const int y = Wrap(static_cast<int>(y0 - length * t), _size);
            const vector3_c tip = Mix(dark, light, Clamp01(0.6f + shade + t * 0.3f));
            canvas.Blend(x, y, Opaque(tip), 0.6f);
        }
    }
    return canvas;
}

art_canvas_c DirtTexture(int _size, std::uint32_t _seed)
{
    art_canvas_c canvas(_size, _size);
    const vector3_c dark{0.3f, 0.22f, 0.14f}, light{0.55f, 0.43f, 0.3f};
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
        {
            const float n = CanvasNoise(x, y, _size, 6, _seed, 4);
            // One raw lattice value per pixel, not interpolated, gives a sharp grain of at most
            // 0.15 on top of the smooth noise.
            const float grain = Lattice(x, y, _seed + 11u) * 0.15f;
            canvas.At(x, y) = Opaque(Mix(dark, light, Clamp01(n * 1.2f - 0.1f + grain)));
        }
    art_random_c random(_seed + 1u);
    for (int i = 0; i < _size * _size / 180; ++i)
    {
        const float cx = random.Range(0.0f, static_cast<float>(_size));
        const float cy = random.Range(0.0f, static_cast<float>(_size));
        const float r = random.Range(0.8f, 2.2f) * static_cast<float>(_size) / 128.0f;
        const vector3_c stone = Mix({0.5f, 0.48f, 0.45f}, {0.7f, 0.66f, 0.6f}, random.Unit());
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
            {
                // The lower bound on the radius keeps tiny stones on small canvases from dividing
                // by almost nothing. The centre pixel has d = 0 and is painted whatever the
                // radius.
                const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy)) / std::max(r, 0.5f);
                if (d < 1.0f)
                    canvas.Blend(Wrap(static_cast<int>(cx) + dx, _size),
                                 Wrap(static_cast<int>(cy) + dy, _size), Opaque(Mix(stone, dark, d * d)),
                                 0.9f);
            }
    }
    return canvas;
}

art_canvas_c WoodTexture(int _size, std::uint32_t _seed)
{
    art_canvas_c canvas(_size, _size);
    const int boards = 4;
    const float board_height = static_cast<float>(_size) / boards;
    art_random_c random(_seed);
    float shades[boards];
    for (float& shade : shades)
        shade = random.Range(-0.08f, 0.08f);
    const vector3_c dark{0.36f, 0.22f, 0.11f}, light{0.62f, 0.44f, 0.25f};
    for (int y = 0; y < _size; ++y)
    {
        // The min keeps rounding in the division from indexing past the last board's shade.
        const int board = std::min(static_cast<int>(static_cast<float>(y) / board_height), boards - 1);
        // Rows counted from the board's top edge, used for the joint. At 64 pixels a board has 16
        // rows and row 0 alone is darkened, as 15 is not above 16 - 1.
        const float within = static_cast<float>(y) - static_cast<float>(board) * board_height;
        for (int x = 0; x < _size; ++x)
        {
            // Grain: stretched noise along the boards, bent by a slower noise.
            const float bend = CanvasNoise(x, y, _size, 2, _seed + 5u, 2) * 6.0f;
            // Six waves to a board, shifted by up to 1.8 board heights where the bend is
            // strongest. The phase per board breaks the grain at the joints, as between separate
            // planks.
            const float grain = 0.5f + 0.5f * std::sin((static_cast<float>(y) + bend * board_height * 0.3f) *
                                                           2.0f * pi * 6.0f / board_height +
                                                       static_cast<float>(board) * 1.7f);
            // Four cells across against 32 down draw the noise out eightfold along the board. Both
            // are multiples of the period 4, and the seed differs per board.
            const float streak = FractalNoise(static_cast<float>(x) * 4.0f / static_cast<float>(_size),
                                              static_cast<float>(y) * 32.0f / static_cast<float>(_size),
                                              _seed + static_cast<std::uint32_t>(board), 4, 2);
            float t = Clamp01(0.45f + 0.3f * grain * streak + shades[board] + (streak - 0.5f) * 0.3f);
            // A dark joint between the boards.
            if (within < 1.0f || within > board_height - 1.0f)
                t *= 0.35f;
            canvas.At(x, y) = Opaque(Mix(dark, light, t));
        }
    }
    return canvas;
}

art_canvas_c FeatherTexture(int _size, std::uint32_t _seed, const vector3_c& _base, const vector3_c& _fleck,
                            float _speckle)
{
    art_canvas_c canvas(_size, _size);
    // Four rows of four feathers; each feather is a round-tipped scale pointing down the canvas,
    // and the row below overlaps the tips of the row above.
    const int across = 4;
    // Side of one feather's cell in pixels, 16 on a canvas of 64.
    const float cell = static_cast<float>(_size) / across;
    art_random_c random(_seed);
    float shades[across][across];
    for (auto& row : shades)
        for (float& shade : row)
            shade = random.Range(-0.07f, 0.07f);
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
        {
            // The feather that shows at this pixel: the tip of the row above when it reaches this
            // far, else this row's own feather.
            float t = 0.0f;
            float shaft = 0.0f;
            float shade = 0.0f;
            const float fy = static_cast<float>(y) / cell;
            const int own_row = static_cast<int>(std::floor(fy));
            // The row above is tried first, so its tip covers the roots of this row; the second
            // pass always finds a feather. With cells of 16, y = 20 lies 1.25 cells below the
            // upper root: at u = 0 that feather reaches 1.45 and shows, at u = 0.9 it reaches only
            // 1.2 and this row's feather shows instead.
            for (int back = 1; back >= 0; --back)
            {
                const int row = Wrap(own_row - back, across);
                // Odd rows are shifted by half a feather. With four rows the alternation also
                // holds between the last and the first, and a column of -1 wraps to 3, so the
                // feather cut by the left edge continues at the right.
                const float fx = static_cast<float>(x) / cell - (row % 2 == 1 ? 0.5f : 0.0f);
                const int column = Wrap(static_cast<int>(std::floor(fx)), across);
                // Within the feather: u across (-1..1), v down from its root (the tip near 1.45).
                const float u = (fx - std::floor(fx)) * 2.0f - 1.0f;
                const float v = fy - static_cast<float>(own_row) + static_cast<float>(back);
                const float reach = 1.0f + 0.45f * std::sqrt(std::max(0.0f, 1.0f - u * u));
                if (back == 0 || v <= reach)
                {
                    t = std::min(v / reach, 1.0f);
                    // The shaft covers a twelfth of the half width on each side of the middle and
                    // fades out towards the tip.
                    shaft = std::max(0.0f, 1.0f - std::fabs(u) * 12.0f) * (1.0f - t);
                    shade = shades[row][column] - 0.35f * u * u;
                    break;
                }
            }
            // Darker towards the tip's rim, barbs along the feather, a pale shaft.
            const float rim = SmoothStep(0.75f, 1.0f, t);
            // Ten whole waves along the diagonal, so the barbs tile in both directions.
            const float barbs = 0.5f + 0.5f * std::sin(static_cast<float>(x + y) * 2.0f * pi * 10.0f /
                                                       static_cast<float>(_size));
            vector3_c colour = Scale(_base, Clamp01(1.0f + shade - 0.45f * rim) * (0.92f + 0.08f * barbs));
            colour = Mix(colour, Scale(_base, 1.25f), shaft * 0.5f);
            // A speckle of 1 flecks the noise above 0.65, a speckle of 0.5 only that above 0.825,
            // and 0 switches flecks off.
            const float fleck = CanvasNoise(x, y, _size, 24, _seed + 3u, 2);
            if (_speckle > 0.0f && fleck > 1.0f - 0.35f * _speckle)
                colour = Mix(colour, _fleck, 0.8f);
            canvas.At(x, y) = Opaque({Clamp01(colour.x), Clamp01(colour.y), Clamp01(colour.z)});
        }
    return canvas;
}

// Brushed streaks come from noise with 2 cells across and 64 down, stretched 32 to 1 along the
// rows. Together with the mottle they scale the base by 0.725 to 1.125, so a bright base can pass
// 1 and is clamped on saving.
art_canvas_c MetalTexture(int _size, std::uint32_t _seed, const vector3_c& _base)
{
    art_canvas_c canvas(_size, _size);
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
        {
            const float streak =
                FractalNoise(static_cast<float>(x) * 2.0f / static_cast<float>(_size),
                             static_cast<float>(y) * 64.0f / static_cast<float>(_size), _seed, 2, 3);
            const float mottle = CanvasNoise(x, y, _size, 4, _seed + 7u, 3);
            canvas.At(x, y) = Opaque(Scale(_base, 0.8f + 0.25f * streak + 0.15f * (mottle - 0.5f)));
        }
    return canvas;
}

art_canvas_c BarkTexture(int _size, std::uint32_t _seed)
{
    art_canvas_c canvas(_size, _size);
    const vector3_c dark{0.16f, 0.1f, 0.05f}, light{0.42f, 0.3f, 0.19f};
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
        {
            // Furrows run along y: noise across x only, its columns bent by a slow noise that tiles.
            const float bend = (CanvasNoise(x, y, _size, 4, _seed + 3u, 2) - 0.5f) * 2.0f;
            // The bend moves a column by up to one cell either way, so this may be negative near
            // the left edge; the noise wraps it.
            const float fx = static_cast<float>(x) * 12.0f / static_cast<float>(_size) + bend;
            // Folding the noise at its middle makes ridges: 0.5 gives 1, while 0 and 1 both give
            // 0. Squaring it below narrows them, 0.5 falling to 0.25.
            const float ridge = 1.0f - std::fabs(FractalNoise(fx, 0.5f, _seed, 12, 3) * 2.0f - 1.0f);
            const float spots = CanvasNoise(x, y, _size, 16, _seed + 9u, 2);
            canvas.At(x, y) = Opaque(Mix(dark, light, Clamp01(ridge * ridge * 1.1f + spots * 0.2f - 0.1f)));
        }
    return canvas;
}

art_canvas_c WaterTexture(int _size, std::uint32_t _seed)
{
    art_canvas_c canvas(_size, _size);
    const vector3_c deep{0.08f, 0.25f, 0.38f}, shallow{0.2f, 0.48f, 0.58f}, glint{0.85f, 0.95f, 1.0f};
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
        {
            const float n = CanvasNoise(x, y, _size, 4, _seed, 3);
            // Six whole waves down the canvas, displaced by up to two waves by a noise that tiles,
            // so the ripples meet at the edges too.
            const float ripple =
                0.5f + 0.5f * std::sin(2.0f * pi *
                                       (static_cast<float>(y) * 6.0f / static_cast<float>(_size) + n * 2.0f));
            vector3_c colour = Mix(deep, shallow, Clamp01(n * 0.8f + ripple * 0.3f));
            // Glints need a crest and high noise together: even at the top of a ripple, n must
            // pass 0.9 / 1.6 = 0.5625.
            colour = Mix(colour, glint, SmoothStep(0.9f, 1.0f, ripple * n * 1.6f) * 0.7f);
            canvas.At(x, y) = Opaque(colour);
        }
    return canvas;
}

art_canvas_c LeavesTexture(int _size, std::uint32_t _seed)
{
    art_canvas_c canvas(_size, _size);
    const vector3_c dark{0.07f, 0.26f, 0.06f}, light{0.3f, 0.58f, 0.16f};
    art_random_c random(_seed);
    const float size = static_cast<float>(_size);
    const int leaves = _size * _size / 40;
    for (int i = 0; i < leaves; ++i)
    {
        // Leaves gather in a round clump: polar placement, denser near the middle.
        const float angle = random.Range(0.0f, 2.0f * pi);
        // The square root spreads the centres evenly by area over a disc of 0.42 of the canvas;
        // the plain draw would crowd them in the middle.
        const float radius = std::sqrt(random.Unit()) * size * 0.42f;
        const float cx = size * 0.5f + std::cos(angle) * radius;
        const float cy = size * 0.5f + std::sin(angle) * radius;
        const float length = random.Range(3.0f, 6.0f) * size / 64.0f;
        const float width = length * 0.45f;
        // Half a turn covers all directions, as the ellipse looks the same when turned by pi.
        const float turn = random.Range(0.0f, pi);
        const float c = std::cos(turn), s = std::sin(turn);
        // Lower and outer leaves are darker, as if the crown shades itself.
        const vector3_c colour =
            Mix(dark, light,
                Clamp01(random.Range(0.2f, 1.0f) - (cy / size - 0.5f) * 0.5f - radius / size * 0.3f));
        const int reach = static_cast<int>(length) + 1;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
            {
                const int x = static_cast<int>(cx) + dx, y = static_cast<int>(cy) + dy;
                // Leaves are cut at the border, not wrapped, since the clump stands alone. At 64
                // pixels a centre can be 26.9 from the middle and a leaf 6 long, just beyond the
                // 32 available.
                if (x < 0 || y < 0 || x >= _size || y >= _size)
                    continue;
                // Turns the offset into the leaf's own axes, scaled so that its outline is the
                // unit circle: u runs along the leaf, v across it.
                const float u = (static_cast<float>(dx) * c + static_cast<float>(dy) * s) / length;
                const float v = (-static_cast<float>(dx) * s + static_cast<float>(dy) * c) / width;
                const float d = u * u + v * v;
                if (d < 1.0f)
                {
                    const float vein = std::fabs(v) < 0.12f ? 0.85f : 1.0f;
                    // The edges are given from high to low, so the cover is full up to d = 0.7 and
                    // fades to nothing at the rim.
                    canvas.Blend(x, y, Opaque(Scale(colour, vein)), SmoothStep(1.0f, 0.7f, d));
                }
            }
    }
    return canvas;
}

art_canvas_c GradientTexture(int _width, int _height, const vector3_c& _top, const vector3_c& _bottom)
{
    art_canvas_c canvas(_width, _height);
    for (int y = 0; y < _height; ++y)
    {
        // Dividing by the height less one puts the exact end colours in the first and last rows:
        // five rows give 0, 0.25, 0.5, 0.75 and 1. A single row takes the top colour and avoids 0
        // / 0.
        const float t = _height > 1 ? static_cast<float>(y) / static_cast<float>(_height - 1) : 0.0f;
        for (int x = 0; x < _width; ++x)
            canvas.At(x, y) = Opaque(Mix(_top, _bottom, t));
    }
    return canvas;
}

art_canvas_c SkyFace(int _size, sky_face_e _face, const sky_colours_c& _colours, std::uint32_t _seed)
{
    // Each face's top left corner and its steps along the image's rows (u) and down it (v).
    struct face_frame_c
    {
        vector3_c corner, across, down;
    };
    // Faces of a cube from -1 to 1, looked up by the value of sky_face_e, so the order here must
    // match that enum. The steps of length 2 cross a whole face; a changed sign or corner would
    // break the edges shared with its neighbours.
    static const face_frame_c frames[6] = {
        {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -2.0f}, {0.0f, -2.0f, 0.0f}},
        {{-1.0f, 1.0f, -1.0f}, {0.0f, 0.0f, 2.0f}, {0.0f, -2.0f, 0.0f}},
        {{-1.0f, 1.0f, -1.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}},
        {{-1.0f, -1.0f, 1.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -2.0f}},
        {{-1.0f, 1.0f, 1.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, -2.0f, 0.0f}},
        {{1.0f, 1.0f, -1.0f}, {-2.0f, 0.0f, 0.0f}, {0.0f, -2.0f, 0.0f}},
    };
    // A value outside the enum takes the nearest end of the table instead of reading past it.
    const face_frame_c& frame = frames[std::clamp(static_cast<int>(_face), 0, 5)];
    art_canvas_c canvas(_size, _size);
    const float size = static_cast<float>(_size);
    const vector3_c cloud{0.97f, 0.97f, 0.98f};
    const float threshold = 1.0f - _colours.cloud_cover;
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
        {
            // Pixel centres, with the edges themselves at 0 and 1, so that neighbouring faces share
            // their border colours.
            const float u = _size > 1 ? static_cast<float>(x) / (size - 1.0f) : 0.5f;
            const float v = _size > 1 ? static_cast<float>(y) / (size - 1.0f) : 0.5f;
            const vector3_c d{frame.corner.x + frame.across.x * u + frame.down.x * v,
                              frame.corner.y + frame.across.y * u + frame.down.y * v,
                              frame.corner.z + frame.across.z * u + frame.down.z * v};
            // The sine of the angle above the horizon. The length is never zero, as a point on the
            // cube has one coordinate at 1 or -1. Sky and clouds depend on this direction alone,
            // not on the face, which is why the faces meet.
            const float elevation = d.y / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            vector3_c colour;
            if (elevation >= 0.0f)
                colour = Mix(_colours.horizon, _colours.zenith, std::pow(elevation, 0.6f));
            else
                colour = Mix(_colours.horizon, _colours.ground, SmoothStep(0.0f, 0.08f, -elevation));
            // Staying above the horizon keeps the division by d.y finite. At the limit of 0.02 the
            // plane is met about 50 units away, so the coordinates stay within -30 to 130, well
            // inside the noise's period of 1024, and no cloud repeats.
            if (elevation > 0.02f)
            {
                // The cloud layer: where the direction meets a plane overhead.
                const float cx = d.x / d.y * 1.6f + 50.0f, cz = d.z / d.y * 1.6f + 50.0f;
                const float n = FractalNoise(cx, cz, _seed, 1024, 5);
                // Thins the clouds out near the horizon, where the plane squeezes them, and starts
                // from 0 so that no line shows where this branch begins.
                const float fade = SmoothStep(0.02f, 0.35f, elevation);
                // A cover of 0.6 makes clouds start at a noise of 0.3 and reach full strength at
                // 0.55; with no cover the range is 0.75 to 1.
                const float amount = SmoothStep(threshold * 0.75f, threshold * 0.75f + 0.25f, n) * fade;
                const vector3_c shaded = Mix(cloud, Scale(cloud, 0.8f), SmoothStep(0.5f, 1.0f, n));
                colour = Mix(colour, shaded, amount * 0.9f);
            }
            canvas.At(x, y) = Opaque(colour);
        }
    return canvas;
}

art_canvas_c CheckerTexture(int _size, int _cells, const vector3_c& _first, const vector3_c& _second)
{
    art_canvas_c canvas(_size, _size);
    const int cells = std::max(_cells, 1);
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
        {
            // Multiplying before dividing spreads the cells over the whole canvas even when their
            // number does not divide the size. With 32 pixels and 4 cells, x = 8 gives 32 / 32 =
            // 1, the second cell.
            const bool odd = ((x * cells / _size) + (y * cells / _size)) % 2 != 0;
            canvas.At(x, y) = Opaque(odd ? _second : _first);
        }
    return canvas;
}

art_canvas_c StripeTexture(int _size, int _count, const vector3_c& _first, const vector3_c& _second,
                           bool _vertical)
{
    art_canvas_c canvas(_size, _size);
    const int count = std::max(_count, 1);
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
        {
            // Counting along x gives upright stripes, along y level ones. An even count tiles;
            // with an odd one the first and last stripes share a colour and merge at the seam.
            const int along = _vertical ? x : y;
            canvas.At(x, y) = Opaque((along * count / _size) % 2 != 0 ? _second : _first);
        }
    return canvas;
}

art_canvas_c SoftSprite(int _size, const vector3_c& _colour, float _softness)
{
    art_canvas_c canvas(_size, _size);
    const float half = static_cast<float>(_size) * 0.5f;
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
        {
            // Measured from the pixel's centre, so a canvas of even size is symmetrical about its
            // middle.
            const float dx = (static_cast<float>(x) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y) + 0.5f - half) / half;
            // The corners lie beyond radius 1; without the clamp the power below would get a
            // negative base and yield NaN.
            const float r = std::min(std::sqrt(dx * dx + dy * dy), 1.0f);
            // A higher softness falls off faster: at half the radius, 1 gives an alpha of 0.5 and
            // 2 gives 0.25. The lower bound avoids a power of 0, which would make even the rim
            // opaque.
            canvas.At(x, y) = {_colour.x, _colour.y, _colour.z,
                               std::pow(1.0f - r, std::max(_softness, 0.01f))};
        }
    return canvas;
}

art_canvas_c FlareGlow(int _size, const vector3_c& _colour, int _rays, std::uint32_t _seed)
{
    art_canvas_c canvas(_size, _size);
    const float half = static_cast<float>(_size) * 0.5f;
    art_random_c random(_seed);
    // The seed's sole use: it turns the rays, while the core and ring stay the same.
    const float twist = random.Range(0.0f, pi);
    for (int y = 0; y < _size; ++y)
        for (int x = 0; x < _size; ++x)
        {
            const float dx = (static_cast<float>(x) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y) + 0.5f - half) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r >= 1.0f)
                continue;
            const float core = std::pow(1.0f - r, 4.0f);
            // A faint ring that peaks at 0.25 at radius 0.68 and has dropped to about 0.09 when
            // 0.05 away from it.
            const float ring = 0.25f * std::exp(-std::pow((r - 0.68f) / 0.05f, 2.0f));
            float rays = 0.0f;
            if (_rays > 0)
            {
                // Half the ray count inside an absolute cosine yields one peak per ray over a full
                // turn, 60 degrees apart for six, and hides the jump of atan2 at pi. The high
                // power makes the rays thin.
                const float a = std::atan2(dy, dx) + twist;
                rays = std::pow(std::fabs(std::cos(a * static_cast<float>(_rays) * 0.5f)), 40.0f) *
                       (1.0f - r) * 0.5f;
            }
            // The last factor brings the rays to zero at the circle's rim, which would otherwise
            // show as an edge.
            const float alpha = Clamp01(core + ring + rays) * SmoothStep(1.0f, 0.9f, r);
            // The core whitens.
            const vector3_c colour = Mix(_colour, {1.0f, 1.0f, 1.0f}, core * 0.7f);
            canvas.At(x, y) = {colour.x, colour.y, colour.z, alpha};
        }
    return canvas;
}
