// The particle emitter (sparks, smoke, feathers): a scene item with a fixed pool of particles kept
// as quads of a dynamic mesh. The emitter decides when each particle is born, where, how fast and
// for how long; the renderer's DrawEmitter places, sizes and colours it from that birth data, the
// emitter time and the emitter's settings. Parameter scripts configure it; it travels as "EMIT".
#pragma once

#include <cstdint>
#include <vector>

#include "base/maths.h"
#include "base/string.h"
#include "engine/chunk.h"
#include "engine/clocked_effect.h"

class triangle_set_c;

// Item flags with an emitter meaning. Exactly one emission mode and one shape are set at any time.
enum emitter_flag_e : std::uint32_t
{
    EMITTER_ADDITIVE = 0x1000,
    EMITTER_ERUPTION = 0x2000,
    EMITTER_EXPLOSION = 0x4000,
    EMITTER_DISC = 0x8000,
    EMITTER_CIRCLE = 0x10000,
    EMITTER_MESH_DIRTY = 0x20000,
};

// Channel table of emitter_c: null_object_c's channels 0-66, then its own fields in order in
// 4-byte slots (a box is its eight corners, eight clip corners and clip code). The colours,
// velocities, angles, lifetimes and gravity can be animated; the sizes and the radius keep their
// floor of 0 through their setters, and the rest is state.
//
//   67-123 box              124 particle mesh        125 particle count
//   126 size start          127 size end             128-130 colour start    131-133 colour end
//   134 velocity minimum    135 velocity maximum     136 angle minimum       137 angle maximum
//   138 lifetime minimum    139 lifetime maximum     140-142 gravity         143 radius
//   144-155 box matrix      156 map                  157 renderer
//   158 emitter time        159 previous emitter time                        160 last local time
//   161 emission interval   162 last emission time   163-165 previous world position
//   166 maximum speed       167 has previous position
class emitter_c : public clocked_effect_c
{
public:
    static constexpr std::uint32_t CHANNEL_COLOR_START = 128;
    static constexpr std::uint32_t CHANNEL_COLOR_END = 131;
    static constexpr std::uint32_t CHANNEL_VELOCITY_MINIMUM = 134;
    static constexpr std::uint32_t CHANNEL_VELOCITY_MAXIMUM = 135;
    static constexpr std::uint32_t CHANNEL_ANGLE_MINIMUM = 136;
    static constexpr std::uint32_t CHANNEL_ANGLE_MAXIMUM = 137;
    static constexpr std::uint32_t CHANNEL_LIFETIME_MINIMUM = 138;
    static constexpr std::uint32_t CHANNEL_LIFETIME_MAXIMUM = 139;
    static constexpr std::uint32_t CHANNEL_GRAVITY = 140;
    static constexpr std::uint32_t channel_count = 168;
    static constexpr std::uint32_t tag = MakeTag("EMIT");
    static constexpr std::uint32_t chunk_version = 5;
    static constexpr effect_kind_c effect_kind{tag, chunk_version, EMITTER_MESH_DIRTY, EMITTER_ADDITIVE};
    // Drawn, depth-tested, fogged, erupting from a disc.
    static constexpr std::uint32_t default_flags =
        ITEM_DRAWN | ITEM_DEPTH_TEST | ITEM_FOG | EMITTER_ERUPTION | EMITTER_DISC;
    // Four vertices a particle: the largest pool whose vertices a 20-bit device index still reaches,
    // and a bound on what a script or a file can make the emitter allocate.
    static constexpr std::uint32_t max_particle_count = 262143;
    // Emission frequencies at or above this rate all emit once a frame of 1/30 s.
    static constexpr float max_frequency = 30.0f;

    // _renderer is kept unowned; the particle mesh and the maps are made with it.
    emitter_c(const char* _name, renderer_c* _renderer);
    // Copies the box, the particle mesh (with vertices of its own), every setting and the running
    // state, and clones the map.
    emitter_c(const emitter_c& _emitter);

    // Reads an "EMIT" chunk of this version into a new emitter; null, with nothing consumed, for any
    // other chunk. A chunk cut short or corrupt throws file_error_c; a map without a renderer
    // std::invalid_argument. The particle colours are not stored: they come back white.
    static emitter_c* Read(ifs_file_c& _file, renderer_c* _renderer);

    // ---- Settings ---------------------------------------------------------------------------

    // A different count marks the particle mesh for rebuilding. Counts above max_particle_count
    // give max_particle_count.
    void SetParticleCount(std::uint32_t _count);
    // Negative sizes give 0.
    void SetParticleSize(float _start, float _end);
    void SetParticleColor(const vector3_c& _start, const vector3_c& _end);
    // Emission interval = 1 / _frequency; at most 30 emissions a second, and a frequency not above
    // FLT_EPSILON gives the interval 1 / FLT_EPSILON.
    void SetFrequency(float _frequency);
    // 0 or less gives 0: particles start at the emitter's own position.
    void SetRadius(float _radius);
    void SetGravity(const vector3_c& _gravity) { gravity = _gravity; }
    // EMITTER_ERUPTION or EMITTER_EXPLOSION replaces the mode; other values are ignored.
    void SetEmissionMode(std::uint32_t _mode);
    // EMITTER_DISC or EMITTER_CIRCLE replaces the shape; other values are ignored.
    void SetShape(std::uint32_t _shape);
    // A frame sequence over the images (no wrapping) replaces the map; an empty list removes it.
    void SetMapList(const std::vector<string_c>& _file_names, std::int32_t _frame_offset,
                    float _frames_per_second, bool _looping, bool _bidirectional, bool _mipmapping,
                    bool _high_quality);

    std::uint32_t GetParticleCount() const { return particle_count; }
    float GetSizeStart() const { return size_start; }
    float GetSizeEnd() const { return size_end; }
    const vector3_c& GetColorStart() const { return color_start; }
    const vector3_c& GetColorEnd() const { return color_end; }
    float GetVelocityMinimum() const { return velocity_minimum; }
    float GetVelocityMaximum() const { return velocity_maximum; }
    // The cone aperture in radians.
    float GetAngleMinimum() const { return angle_minimum; }
    float GetAngleMaximum() const { return angle_maximum; }
    float GetLifetimeMinimum() const { return lifetime_minimum; }
    float GetLifetimeMaximum() const { return lifetime_maximum; }
    const vector3_c& GetGravity() const { return gravity; }
    float GetRadius() const { return radius; }
    float GetEmissionInterval() const { return emission_interval; }

    // ---- Running state ----------------------------------------------------------------------

    float GetEmitterTime() const { return clock.time; }
    float GetPreviousEmitterTime() const { return clock.previous_time; }
    float GetLastEmissionTime() const { return last_emission_time; }
    const vector3_c& GetPreviousWorldPosition() const { return motion.previous_position; }

    // The particle quads, null while there is no mesh. Particle i owns vertices 4i to 4i+3, which
    // carry its birth position, velocity (as the normal) and (birth time, lifetime) in coordinate
    // set 1.
    triangle_set_c* GetParticles() const;

    // The birth position, velocity and lifetime of one new particle.
    void Spawn(vector3_c& _position, vector3_c& _velocity, float& _lifetime) const;
    // Respawns the particles that have died since the last emission (eruption mode).
    void UpdateEruption();
    // Respawns every particle at once when the longest lifetime has passed (explosion mode).
    void UpdateExplosion();
    // The cube that holds every particle, around the emitter.
    void UpdateBoundingCube() override;

    // ---- null_object_c ----------------------------------------------------------------------

    emitter_c* Clone() const override;
    // The base's; then an eruption flag drops the explosion flag and a disc flag the circle flag.
    void AddFlags(std::uint32_t _mask) override;
    // The base's; then a missing mode becomes eruption and a missing shape disc.
    void RemoveFlags(std::uint32_t _mask) override;

    // ---- entity_c ---------------------------------------------------------------------------

    // The emitter clock runs with the local time (clocked_effect_c::Animate); a rewind keeps the
    // clock and forgets the last emission and the previous position.
    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

private:
    // The particle mesh, made when it is marked (Build): none for 0 particles or without a renderer.
    void BuildMesh() override;
    void ReadFields(ifs_file_c& _body) override;
    void WriteFields(ofs_file_c& _body) override;
    bool ReadKeyword(const char* _keyword, const script_record_c& _record) override;
    // In view: an emitter out of view or hidden spawns nothing, and catches up when it is seen.
    void Step(const camera_c& _camera) override;
    void Rewind() override;
    void DrawPass(renderer_c& _renderer, float _time, bool _clip) override;

    std::uint32_t particle_count;
    float size_start;
    float size_end;
    vector3_c color_start;
    vector3_c color_end;
    float velocity_minimum;
    float velocity_maximum;
    float angle_minimum;
    float angle_maximum;
    float lifetime_minimum;
    float lifetime_maximum;
    vector3_c gravity;
    float radius;
    float emission_interval;
    float last_emission_time;
};
