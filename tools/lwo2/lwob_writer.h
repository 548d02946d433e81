// Writes LightWave objects in the older LWOB form of IFF, for test fixtures.
//
// The file is a "FORM" ... "LWOB" image of "SRFS" (surface names), "PNTS" (points), "POLS"
// (polygons, each with a 1-based surface number) and one "SURF" chunk per surface, whose values and
// textures are sub-chunks with 16-bit sizes. The chunks are framed by iff_builder_c, as in the LWO2
// writer. Like that writer, this one checks only what it cannot encode (identifiers that are not
// four characters, more than 65535 corners, a sub-chunk beyond 65535 bytes) and leaves indices and
// surface numbers as given: fixtures write broken ones on purpose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/maths.h"
#include "tools/lwo2/lwo2_writer.h"

struct lwob_polygon_c
{
    std::vector<std::uint16_t> points;
    // 1 for the first name of "SRFS"; 0 and below mark detail polygons.
    std::int16_t surface = 1;
};

// One texture of a surface: the sub-chunk that starts it ("CTEX", "BTEX", "DTEX"...) with its map
// type, and the sub-chunks that describe it, written in this order.
struct lwob_texture_c
{
    std::string kind = "CTEX";
    std::string map_type = "Planar Image Map";
    std::optional<std::string> image;            // TIMG
    std::optional<std::string> reference_object; // TREF
    // TFLG: 1 x axis, 2 y, 4 z; 32 pixel blending.
    std::optional<std::uint16_t> flags;
    std::optional<vector3_c> center;  // TCTR
    std::optional<vector3_c> size;    // TSIZ
    std::optional<float> height_wrap; // TFP0
    std::optional<float> width_wrap;  // TFP1
    std::optional<float> amplitude;   // TAMP
    std::vector<lwo2_raw_chunk_c> extra;
};

struct lwob_surface_c
{
    std::string name;
    // COLR: red, green, blue (and a zero byte).
    std::optional<std::vector<std::uint8_t>> color;
    // FLAG: 1 luminous, 4 smoothing, 8 colour highlights, 256 double-sided, 512 additive.
    std::optional<std::uint16_t> flags;
    // Fractions in 256ths (LUMI, DIFF, SPEC, REFL, TRAN) and their float forms (VLUM, VDIF...).
    std::optional<std::int16_t> luminosity, diffuse, specularity, reflection, transparency;
    std::optional<float> luminosity_value, diffuse_value, specularity_value, reflection_value,
        transparency_value;
    std::optional<std::int16_t> glossiness;       // GLOS
    std::optional<float> smoothing_angle;         // SMAN, radians
    std::optional<std::uint16_t> reflection_mode; // RFLT
    std::optional<std::string> reflection_image;  // RIMG
    std::vector<lwob_texture_c> textures;
    // Written last.
    std::vector<lwo2_raw_chunk_c> extra;
};

struct lwob_object_c
{
    std::vector<std::string> surface_names;
    std::vector<vector3_c> points;
    std::vector<lwob_polygon_c> polygons;
    std::vector<lwob_surface_c> surfaces;
    // Top-level chunks written after the surfaces.
    std::vector<lwo2_raw_chunk_c> extra;
};

class lwob_writer_c : public iff_form_writer_c
{
public:
    // Opens the "FORM" chunk and writes the form type "LWOB".
    lwob_writer_c();

    void WriteSurfaceNames(const std::vector<std::string>& _names);
    void WritePoints(const std::vector<vector3_c>& _points);
    void WritePolygons(const std::vector<lwob_polygon_c>& _polygons);
    void WriteSurface(const lwob_surface_c& _surface);

private:
    void WriteTexture(const lwob_texture_c& _texture);
};

// SRFS, PNTS and POLS (each only when it has entries), the SURF chunks, then the extra chunks.
std::vector<std::uint8_t> BuildLwob(const lwob_object_c& _object);
void SaveLwob(const lwob_object_c& _object, const std::string& _path);
