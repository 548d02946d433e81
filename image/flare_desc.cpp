// The flare description's defaults, its stream form and its text form.
#include "image/flare_desc.h"

#include "base/file.h"
#include "base/string.h"
#include "base/vector_helpers.h"

namespace
{

// One aligned value; true when it fitted in the stream. A read that fits always moves the
// position (by 4 plus any padding) and one that does not fit leaves it, so the position tells.
template <typename T> bool ReadValue(ifs_file_c& _file, T& _value)
{
    const std::uint32_t before = _file.GetPosition();
    _file >> _value;
    return _file.GetPosition() != before;
}

// Each result is stored before they are combined, since joining the calls with && would skip the
// later reads after a failure. A stream that ends inside a colour can leave x new and y and z old.
bool ReadColour(ifs_file_c& _file, vector3_c& _colour)
{
    const bool x = ReadValue(_file, _colour.x);
    const bool y = ReadValue(_file, _colour.y);
    const bool z = ReadValue(_file, _colour.z);
    return x && y && z;
}

// Keeps the x, y, z order that ReadColour expects.
void WriteColour(ofs_file_c& _file, const vector3_c& _colour)
{
    _file << _colour.x << _colour.y << _colour.z;
}

// Gives PackColorRgb the variable it writes to, so ToString can pack a colour inside its argument
// list.
std::uint32_t Packed(const vector3_c& _colour)
{
    std::uint32_t packed;
    return PackColorRgb(packed, _colour);
}

} // namespace

// By default every colour is black and all three streak counts are zero. The streak angle is in
// radians: 1.5707964 is a quarter turn, which ToString prints as 90.
flare_image_desc_c::flare_image_desc_c()
    : color{0.0f, 0.0f, 0.0f}, intensity(1.0f), size(1.0f), glowColor{0.0f, 0.0f, 0.0f}, glowRadius(1.0f),
      glowExponent(6.0f), haloColor{0.0f, 0.0f, 0.0f}, haloRadius(1.0f),
      haloExponent(2.0f), ringColor{0.0f, 0.0f, 0.0f}, ringRadius(0.22f),
      ringWidth(0.02f), discColor{0.0f, 0.0f, 0.0f}, discRadius(0.97f), discEdge(0.06f),
      streakAngle(1.5707964f), starCount(0), starLength(1.0f), starWidth(0.07f), starIntensity(0.18f),
      star2Count(0), star2Length(0.5f), star2Width(0.07f), star2Intensity(0.1f), randomCount(0),
      randomLength(1.0f), randomWidth(0.016666668f), randomIntensity(0.03f)
{
}

// Returns true only when all 38 values were read: five colours of three values and 23 single ones,
// 152 bytes before any padding. On false the record can be a mix, with the values ahead of the
// shortfall already replaced.
bool flare_image_desc_c::Read(ifs_file_c& _file)
{
    // Every value is read in turn even after one failed: the stream's own rule then leaves the
    // rest unread too, and the record keeps its previous values for all of them.
    bool complete = true;
    // The &= operator always evaluates its right side, so the later reads still run once complete
    // is false; a short-circuiting && would skip them.
    complete &= ReadColour(_file, color);
    complete &= ReadValue(_file, intensity);
    complete &= ReadValue(_file, size);
    complete &= ReadColour(_file, glowColor);
    complete &= ReadValue(_file, glowRadius);
    complete &= ReadValue(_file, glowExponent);
    complete &= ReadColour(_file, haloColor);
    complete &= ReadValue(_file, haloRadius);
    complete &= ReadValue(_file, haloExponent);
    complete &= ReadColour(_file, ringColor);
    complete &= ReadValue(_file, ringRadius);
    complete &= ReadValue(_file, ringWidth);
    complete &= ReadColour(_file, discColor);
    complete &= ReadValue(_file, discRadius);
    complete &= ReadValue(_file, discEdge);
    complete &= ReadValue(_file, streakAngle);
    // Counts are taken as stored. Their limits are tested in CheckFlarePaint, so a complete read
    // does not mean the description can be painted.
    complete &= ReadValue(_file, starCount);
    complete &= ReadValue(_file, starLength);
    complete &= ReadValue(_file, starWidth);
    complete &= ReadValue(_file, starIntensity);
    complete &= ReadValue(_file, star2Count);
    complete &= ReadValue(_file, star2Length);
    complete &= ReadValue(_file, star2Width);
    complete &= ReadValue(_file, star2Intensity);
    complete &= ReadValue(_file, randomCount);
    complete &= ReadValue(_file, randomLength);
    complete &= ReadValue(_file, randomWidth);
    complete &= ReadValue(_file, randomIntensity);
    return complete;
}

// Must match Read value for value. The stream carries no field names or tags, so a field added,
// moved or resized in one method has to change in the other too.
void flare_image_desc_c::Write(ofs_file_c& _file) const
{
    WriteColour(_file, color);
    _file << intensity << size;
    WriteColour(_file, glowColor);
    _file << glowRadius << glowExponent;
    WriteColour(_file, haloColor);
    _file << haloRadius << haloExponent;
    WriteColour(_file, ringColor);
    _file << ringRadius << ringWidth;
    WriteColour(_file, discColor);
    _file << discRadius << discEdge;
    _file << streakAngle;
    _file << starCount << starLength << starWidth << starIntensity;
    _file << star2Count << star2Length << star2Width << star2Intensity;
    _file << randomCount << randomLength << randomWidth << randomIntensity;
}

// Replaces the contents of _text and returns the same object for chaining. The disc comes before
// the ring here, the reverse of the stream order. With %g numbers keep six significant digits, so
// the default randomWidth prints as 0.0166667 and values differing only beyond that give the same
// text.
string_c& flare_image_desc_c::ToString(string_c& _text, int _width, int _height) const
{
    // The counts are printed signed, as the key has always shown them.
    _text = string_c::Format(
        "Flare={0x%06X %g %g 0x%06X %g %g 0x%06X %g %g 0x%06X %g %g 0x%06X %g %g "
        "%g %d %g %g %g %d %g %g %g %d %g %g %g} W=%d H=%d",
        Packed(color), intensity, size, Packed(glowColor), glowRadius, glowExponent, Packed(haloColor),
        haloRadius, haloExponent, Packed(discColor), discRadius, discEdge, Packed(ringColor), ringRadius,
        ringWidth, streakAngle * 57.29577951308232, static_cast<int>(starCount), starLength, starWidth,
        starIntensity, static_cast<int>(star2Count), star2Length, star2Width, star2Intensity,
        static_cast<int>(randomCount), randomLength, randomWidth, randomIntensity, _width, _height);
    return _text;
}

// Returns null when the flare may be painted, otherwise a string literal that the caller must not
// free.
const char* CheckFlarePaint(const flare_image_desc_c& _desc, int _width, int _height)
{
    if (_width > max_flare_size || _height > max_flare_size)
    {
        return "Invalid image size!";
    }
    // Each group is limited by itself first; the combined cost is checked further down.
    if (_desc.starCount > max_flare_streaks || _desc.star2Count > max_flare_streaks ||
        _desc.randomCount > max_flare_streaks)
    {
        return "Invalid number of streaks!";
    }
    // An empty picture has no texels to limit, so it passes once the counts are in range. Leaving
    // here also keeps negative sizes out of the unsigned casts below, where -1 would become a huge
    // number.
    if (_width <= 0 || _height <= 0)
    {
        return nullptr;
    }
    // Widening the first count makes the whole sum 64-bit, so it cannot wrap. The cost is texels
    // times streaks: 512 by 256 with 8 + 4 + 20 streaks is 131072 * 32 = 4194304.
    const std::uint64_t streaks = std::uint64_t(_desc.starCount) + _desc.star2Count + _desc.randomCount;
    if (std::uint64_t(_width) * std::uint64_t(_height) * streaks > max_flare_streak_texels)
    {
        return "Invalid number of streaks!";
    }
    return nullptr;
}
