// Small routines that the scene and model readers share: colour packing between 0x00RRGGBB
// integers and float triples, a two-component comparison and the lookup of named records.
// Referenced files are opened by bare name (StripPath): scenes name objects and images by paths of
// the machine they were made on.
#pragma once

#include <cstdint>

#include "base/maths.h"
#include "base/node_list.h"
#include "base/path.h"
#include "base/string.h"
#include "base/vector_helpers.h"
#include "engine/material.h"

// Each byte of 0x00RRGGBB over 255 into _out[0..2] as red, green, blue; the top byte is ignored.
void UnpackColorRgb(float* _out, std::uint32_t _packed);
// The same from a packed value in memory: byte 2 red, byte 1 green, byte 0 blue.
void UnpackColorBytes(float* _out, const void* _packed);
// Each channel times 255, truncated toward zero and clamped to 0..255, as 0x00RRGGBB.
std::uint32_t PackColorRgbInt(float _red, float _green, float _blue);

// True when either component differs by FLT_EPSILON or more (or by a NaN).
bool Vector2NotEqual(const vector2_c& _a, const vector2_c& _b);

// The texture transform of a map's offsets, rotation (radians) and scale, for texture coordinates
// whose v the file counts from the bottom: applied to row vectors, v is mirrored into the file's
// direction, the texture's middle moved to the origin, the offsets taken off, the coordinates
// turned about the axis normal to the texture and scaled, and everything moved and mirrored back.
// The 3x3 two-dimensional transform is the matrix's rotation part; its translation row is 0.
matrix4x3_c TextureTransform2d(float _u_offset, float _v_offset, float _rotation, float _u_scale,
                               float _v_scale);

// The first record of a named intrusive list whose name equals _name without regard to case.
template <class T> T* FindNamedItem(const node_list_c<T>& _list, const char* _name)
{
    return _list.FindByName(_name);
}

// The material's surface values by what the importers put in them: the renderer takes the
// specularity (the specular level) before the specular power.
class surface_values_c
{
public:
    explicit surface_values_c(material_c& _material)
        : color(_material.color), luminosity(_material.scalar1), diffuse(_material.scalar2),
          specularColor(_material.color2), specularity(_material.scalar3), specularPower(_material.scalar4),
          transparency(_material.transparency), reflection(_material.scalar6), bump(_material.scalar7)
    {
    }

    vector3_c& color;
    float& luminosity;
    float& diffuse;
    vector3_c& specularColor;
    float& specularity;
    float& specularPower;
    float& transparency;
    float& reflection;
    float& bump;
};
