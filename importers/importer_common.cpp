/*
 * Converts colours between packed integers and float triples, and builds a texture-coordinate
 * transform from elementary steps. The transform gathers its steps in one local matrix, so their
 * order decides the result.
 */
#include "importers/importer_common.h"

namespace
{
constexpr float inverse_255 = 0.003921569f;
} // namespace

void UnpackColorRgb(float* _out, std::uint32_t _packed)
{
    _out[0] = static_cast<float>((_packed >> 16) & 0xFF) * inverse_255;
    _out[1] = static_cast<float>((_packed >> 8) & 0xFF) * inverse_255;
    _out[2] = static_cast<float>(_packed & 0xFF) * inverse_255;
}

void UnpackColorBytes(float* _out, const void* _packed)
{
    // Single-byte reads need no alignment and leave the fourth byte untouched.
    const auto* bytes = static_cast<const std::uint8_t*>(_packed);
    _out[0] = static_cast<float>(bytes[2]) * inverse_255;
    _out[1] = static_cast<float>(bytes[1]) * inverse_255;
    _out[2] = static_cast<float>(bytes[0]) * inverse_255;
}

std::uint32_t PackColorRgbInt(float _red, float _green, float _blue)
{
    std::uint32_t packed;
    return PackColorRgb(packed, {_red, _green, _blue});
}

bool Vector2NotEqual(const vector2_c& _a, const vector2_c& _b)
{
    return !Vector2Equal(_a, _b);
}

matrix4x3_c TextureTransform2d(float _u_offset, float _v_offset, float _rotation, float _u_scale,
                               float _v_scale)
{
    matrix3x3_c result;
    result.SetIdentity();
    auto apply = [&result](const matrix3x3_c& _step)
    {
        matrix3x3_c product;
        // With the new step on the right, a row vector meets it after all earlier ones.
        MultiplyMatrix3x3(product, result, _step);
        result = product;
    };
    auto scale = [&apply](float _u, float _v)
    {
        matrix3x3_c step;
        ScalingMatrix3x3(step, {_u, _v, 1.0f});
        apply(step);
    };
    auto move = [&apply](float _u, float _v)
    {
        matrix3x3_c step;
        TranslationMatrix3x3(step, {_u, _v, 1.0f});
        apply(step);
    };

    // With the next move, v becomes 1 - v: 0.25 turns into 0.75.
    scale(1.0f, -1.0f);
    move(0.0f, 1.0f);
    move(-0.5f, -0.5f);
    // Taken off before scaling, so at scale 2 without rotation a u offset of 0.1 shifts u by -0.2.
    move(-_u_offset, -_v_offset);
    if (_rotation != 0.0f)
    {
        matrix3x3_c rotation;
        RotationMatrix3x3(rotation, 2, _rotation);
        apply(rotation);
    }
    // With zero offsets the middle sits at the origin here, so 0.5 stays 0.5 at any scale.
    scale(_u_scale, _v_scale);
    move(0.5f, 0.5f);
    scale(1.0f, -1.0f);
    move(0.0f, 1.0f);

    matrix4x3_c matrix;
    matrix.SetFromMatrix3x3(result);
    return matrix;
}
