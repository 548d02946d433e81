// The description of a procedurally painted lens-flare texture: a main colour with an overall
// intensity and size, four round elements (glow, halo, ring, disc) and three sets of streaks.
// image_c::DrawFlare paints it; the texture descriptors store it in their chunks and key their
// cache on its text form.
#pragma once

#include <cstdint>

#include "base/maths.h"

class ifs_file_c;
class ofs_file_c;
class string_c;

// A plain record of 38 32-bit values, in the order the streams hold them. Colours are R, G, B
// from 0 to 1; radii and lengths are multiplied by `size` when painted, brightnesses by
// `intensity`.
class flare_image_desc_c
{
public:
    // Number of 32-bit values in the stream form.
    static constexpr int VALUE_COUNT = 38;

    flare_image_desc_c();

    // Reads the 38 values in order, each as an aligned 32-bit value. A value that does not fit in
    // the rest of the stream is not read and keeps its previous value (and so do all after it).
    // Returns whether all 38 were read, so that a caller can report a short stream.
    bool Read(ifs_file_c& _file);
    // Writes the 38 values in order as aligned 32-bit values (152 bytes from an aligned position).
    void Write(ofs_file_c& _file) const;

    // The texture cache key of this description painted at _width x _height: "Flare={...} W=.. H=..",
    // colours packed as 0xRRGGBB, the disc group before the ring group, the streak angle in degrees.
    string_c& ToString(string_c& _text, int _width, int _height) const;

    vector3_c color;     // 0-2: tints the glow and colours the streaks
    float intensity;     // 3: nothing is painted unless > 0
    float size;          // 4: nothing is painted unless > 0
    vector3_c glowColor; // 5-7
    float glowRadius;    // 8
    float glowExponent;  // 9: below 1 counts as 1
    vector3_c haloColor; // 10-12
    float haloRadius;    // 13
    float haloExponent;  // 14: below 1 counts as 1
    vector3_c ringColor; // 15-17
    float ringRadius;    // 18
    float ringWidth;     // 19
    vector3_c discColor; // 20-22
    float discRadius;    // 23
    float discEdge;      // 24: width of the soft edge, negative counts as 0
    float streakAngle;   // 25: radians, pi/2 points up
    std::uint32_t starCount;
    float starLength;
    float starWidth;
    float starIntensity;
    std::uint32_t star2Count; // turned by half the spacing of its own streaks
    float star2Length;
    float star2Width;
    float star2Intensity;
    std::uint32_t randomCount;
    float randomLength;
    float randomWidth;
    float randomIntensity;
};

// What a description may ask to paint. The painter visits every texel of the image once per
// element and once per streak, so a few bytes of a file could otherwise keep it busy for hours.
// A flare texture is at most max_flare_size texels a side (the largest square texture every device
// of the renderer holds; content paints 64 or 256), each streak set has at most max_flare_streaks
// streaks, and the texels times the streaks of all three sets stay within max_flare_streak_texels
// (a 256 x 256 flare may have every set full, a 2048 x 2048 one 16 streaks).
constexpr int max_flare_size = 2048;
constexpr std::uint32_t max_flare_streaks = 256;
constexpr std::uint64_t max_flare_streak_texels = std::uint64_t(2048) * 2048 * 16;

// Null when _desc painted at _width x _height is within those limits (a size of 0 or less paints
// nothing and is within them), else the file error that refuses it: "Invalid image size!" for a
// side above max_flare_size, "Invalid number of streaks!" for too many streaks.
const char* CheckFlarePaint(const flare_image_desc_c& _desc, int _width, int _height);

// Colour space helpers of the flare painter. Hue is in degrees, -1 for a colour without
// saturation; saturation and value run from 0 to 1. In the vectors x is the hue (or red), y the
// saturation (or green), z the value (or blue).
vector3_c& RgbToHsv(vector3_c& _hsv, const vector3_c& _rgb);
// A hue that is negative (or not a number), or a saturation of 0, gives a grey of the value. Hues
// of 360 and more wrap around the circle.
vector3_c& HsvToRgb(vector3_c& _rgb, const vector3_c& _hsv);

// Test seam: the state of the random streak angles, shared by every painted flare.
void SetFlareStreakStateForTesting(std::uint32_t _state);
std::uint32_t GetFlareStreakStateForTesting();
