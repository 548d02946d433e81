// Scene lights: an animated transform with a colour, an intensity, a type and falloff bits, spot
// cone angles and a shadow colour. The scene evaluates them each frame and hands them to the
// renderer, which does the lighting itself.
#pragma once

#include <cstdint>

#include "base/maths.h"
#include "base/node_list.h"
#include "engine/graph.h"

class camera_c;
class ifs_file_c;
class ofs_file_c;

// Light flag bits. Exactly one of the three type bits is set at any time; a light takes part in
// lighting only with LIGHT_DIFFUSE or LIGHT_SPECULAR; the two falloff bits exclude each other.
enum light_flag_e : std::uint32_t
{
    LIGHT_DIRECTIONAL = 1,
    LIGHT_POINT = 2,
    LIGHT_SPOT = 4,
    LIGHT_TYPES = 7,
    LIGHT_DIFFUSE = 8,
    LIGHT_SPECULAR = 16,
    LIGHT_INVERSE_DISTANCE = 32,
    LIGHT_INVERSE_SQUARE = 64,
    LIGHT_CASTS_SHADOWS = 128,
};

// Channel table of light_c: entity_c's channels 0-20, then its own fields in order. The stored
// settings are animatable; the effective colour, the matrices, the two flag bytes and the flags
// are rebuilt or are no floats, and drive nothing.
//
//   21-23 colour R, G, B        24 intensity               25-27 effective colour
//   28 light parameter          29 cone angle              30 edge angle
//   31-33 shadow colour         34 shadow strength         35-46 world matrix
//   47-55 rotation              56 uniform scale flag      57-68 world-to-local matrix
//   69-77 inverse rotation      78-89 camera-space matrix  90-98 camera-space rotation
//   99 uniform with camera      100 flags
class light_c : public entity_c, public named_node_c<light_c>
{
public:
    static constexpr std::uint32_t CHANNEL_COLOR = 21;
    static constexpr std::uint32_t CHANNEL_INTENSITY = 24;
    static constexpr std::uint32_t CHANNEL_EFFECTIVE_COLOR = 25;
    static constexpr std::uint32_t CHANNEL_PARAMETER = 28;
    static constexpr std::uint32_t CHANNEL_CONE_ANGLE = 29;
    static constexpr std::uint32_t CHANNEL_EDGE_ANGLE = 30;
    static constexpr std::uint32_t CHANNEL_SHADOW_COLOR = 31;
    static constexpr std::uint32_t CHANNEL_SHADOW_STRENGTH = 34;
    static constexpr std::uint32_t channel_count = 101;
    static constexpr std::uint32_t chunk_version = 3;
    // Directional, lighting diffuse and specular.
    static constexpr std::uint32_t default_flags = LIGHT_DIRECTIONAL | LIGHT_DIFFUSE | LIGHT_SPECULAR;

    explicit light_c(const char* _name = "(Unnamed)");
    // Copies the name, the entity part (without parent and target) and every field; the copy is
    // in no list.
    light_c(const light_c& _light);
    light_c& operator=(const light_c&) = delete;
    ~light_c() override;

    // Reads an "LGHT" chunk into a new light; null, with nothing consumed, when the next chunk is
    // not "LGHT" of this version. Throws file_error_c for a chunk that is cut short.
    static light_c* Read(ifs_file_c& _file);
    // Name, transform record, colour, intensity, light parameter, cone and edge angles, shadow
    // colour, shadow strength, flags.
    void Write(ofs_file_c& _file) const;

    // Adds the bits. A directional light stays directional, a point light stays a point light,
    // and inverse-distance falloff wins over inverse-square.
    void SetType(std::uint32_t _bits);
    // Replaces the type bits by those of the argument, directional before point before spot;
    // directional when the argument has none. The other flags are kept.
    void SetTypeBits(std::uint32_t _bits);
    // Clears the bits; a light left without a type becomes directional.
    void ClearFlags(std::uint32_t _bits);
    std::uint32_t GetFlags() const { return flags; }

    // A directional light has no falloff whatever its bits.
    bool HasFalloff() const;
    bool HasInverseDistanceFalloff() const;
    bool HasInverseSquareFalloff() const;

    // Effective colour = colour x intensity x the scene's global light intensity.
    void UpdateColor(float _global_intensity);
    // Carries the light into the camera's space for this frame.
    void Prepare(const camera_c& _camera);

    const vector3_c& GetColor() const { return color; }
    void SetColor(const vector3_c& _color) { color = _color; }
    float GetIntensity() const { return intensity; }
    void SetIntensity(float _intensity) { intensity = _intensity; }
    const vector3_c& GetEffectiveColor() const { return effective_color; }
    float GetParameter() const { return parameter; }
    void SetParameter(float _parameter) { parameter = _parameter; }
    float GetConeAngle() const { return cone_angle; }
    float GetEdgeAngle() const { return edge_angle; }
    void SetSpotAngles(float _cone, float _edge)
    {
        cone_angle = _cone;
        edge_angle = _edge;
    }
    const vector3_c& GetShadowColor() const { return shadow_color; }
    void SetShadowColor(const vector3_c& _color) { shadow_color = _color; }
    float GetShadowStrength() const { return shadow_strength; }
    void SetShadowStrength(float _strength) { shadow_strength = _strength; }

    const matrix3x3_c& GetRotationMatrix() const { return rotation_matrix; }
    const matrix4x3_c& GetWorldToLocal() const { return world_to_local; }
    const matrix3x3_c& GetInverseRotation() const { return inverse_rotation; }
    const matrix4x3_c& GetCameraSpaceMatrix() const { return camera_matrix; }
    const matrix3x3_c& GetCameraSpaceRotation() const { return camera_rotation; }
    bool IsUniformWithCamera() const { return uniform_with_camera; }

    // entity_c: the camera's transform (target, pivot rotation, position, parent).
    void UpdateTransform(entity_c* _default_parent) override;
    const matrix4x3_c& GetWorldMatrix() const override { return world_matrix; }
    bool GetMatrixFlag() const override { return uniform_scale; }
    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

private:
    vector3_c color;
    float intensity;
    vector3_c effective_color;
    float parameter;
    float cone_angle;
    float edge_angle;
    vector3_c shadow_color;
    float shadow_strength;
    matrix4x3_c world_matrix;
    matrix3x3_c rotation_matrix;
    bool uniform_scale;
    matrix4x3_c world_to_local;
    matrix3x3_c inverse_rotation;
    matrix4x3_c camera_matrix;
    matrix3x3_c camera_rotation;
    bool uniform_with_camera;
    std::uint32_t flags;
};
