/*
 * Emits particles from a fixed pool of four-vertex quads and passes the pool to the renderer
 * together with the effect clock. BuildMesh lays out the pool; Step, called from the base's
 * Render, picks UpdateEruption or UpdateExplosion, which refill slots through Spawn and
 * SetParticle and then refresh the geometry. A slot keeps the start position, velocity, birth time
 * and lifetime of its particle and is not written again until it is reused. Both modes are paced
 * by last_emission_time, which lives on the effect clock and is reset by Rewind.
 */
#include "engine/emitter.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "base/file.h"
#include "base/script.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/chunk_io.h"
#include "engine/geometry_def.h"
#include "engine/mesh.h"
#include "engine/primitive_set.h"
#include "engine/renderer.h"
#include "platform/win/win_string.h"

namespace
{
constexpr float kFullTurn = 6.2831855f;
constexpr float kRadiansPerDegree = 0.017453292519943295f;

// The texture corners of a particle's four vertices.
constexpr vector2_c kCorners[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

// _v turned by a rotation matrix and brought to unit length.
vector3_c& TurnAndNormalize(vector3_c& _v, const matrix3x3_c& _rotation)
{
    // Normalizing removes any scale the matrix carries, so speeds and distances applied to the
    // result keep their set values.
    MulVector3Matrix3x3(_v, _v, _rotation);
    return NormalizeVector3(_v);
}

// The particles the mesh holds: a count changed since the last build is not there yet.
std::uint32_t PooledCount(const triangle_set_c& _particles)
{
    // The update loops use this count, not particle_count, so a count raised after the last build
    // cannot index past the vertices. 400 vertices make 100 particles.
    return static_cast<std::uint32_t>(_particles.vertices.size() / 4);
}

void SetParticle(triangle_set_c& _particles, std::uint32_t _index, const vector3_c& _position,
                 const vector3_c& _velocity, float _birth_time, float _lifetime)
{
    vertex_c* vertex = &_particles.vertices[4 * static_cast<std::size_t>(_index)];
    for (int corner = 0; corner < 4; ++corner, ++vertex)
    {
        // All four corners get the same values; what tells them apart is texCoords[0], written
        // once in BuildMesh and left alone here.
        vertex->position = _position;
        vertex->normal = _velocity;
        vertex->texCoords[1] = {_birth_time, _lifetime};
    }
}
} // namespace

emitter_c::emitter_c(const char* _name, renderer_c* _renderer)
    : clocked_effect_c(_name, _renderer, effect_kind), particle_count(0), size_start(1.0f),
      size_end(1.0f), color_start{1.0f, 1.0f, 1.0f}, color_end{1.0f, 1.0f, 1.0f}, velocity_minimum(0.0f),
      velocity_maximum(0.0f), angle_minimum(0.0f), angle_maximum(0.0f), lifetime_minimum(0.0f),
      lifetime_maximum(0.0f), gravity{0.0f, 0.0f, 0.0f}, radius(0.0f), emission_interval(0.1f),
      last_emission_time(-FLT_MAX)
{
    // Added in the body because the base constructors have to set up the flag word first.
    flags |= default_flags;
}

// The virtual base is named here because C++ lets only the most derived class initialize it; the
// base class's own initializer for it is ignored. The last emission time is copied along with the
// clock and the vertices, so the copy carries on with the particles in flight.
emitter_c::emitter_c(const emitter_c& _emitter)
    : virtual_node_c<null_object_c>(), clocked_effect_c(_emitter), particle_count(_emitter.particle_count),
      size_start(_emitter.size_start), size_end(_emitter.size_end), color_start(_emitter.color_start),
      color_end(_emitter.color_end), velocity_minimum(_emitter.velocity_minimum),
      velocity_maximum(_emitter.velocity_maximum), angle_minimum(_emitter.angle_minimum),
      angle_maximum(_emitter.angle_maximum), lifetime_minimum(_emitter.lifetime_minimum),
      lifetime_maximum(_emitter.lifetime_maximum), gravity(_emitter.gravity), radius(_emitter.radius),
      emission_interval(_emitter.emission_interval), last_emission_time(_emitter.last_emission_time)
{
}

emitter_c* emitter_c::Clone() const
{
    return new emitter_c(*this);
}

// ---------------------------------------------------------------------------------------------
// The "EMIT" chunk

void emitter_c::ReadFields(ifs_file_c& _body)
{
    // Stored without SetParticleCount: too large a count is refused here, not cut, and ReadEffect
    // marks the mesh for rebuilding afterwards. The order of the fields below is the file format
    // and must match WriteFields.
    particle_count = ReadCount(_body, max_particle_count, "Too many particles!");
    for (float* value : {&size_start, &size_end, &velocity_minimum, &velocity_maximum, &angle_minimum,
                         &angle_maximum, &lifetime_minimum, &lifetime_maximum, &gravity.x, &gravity.y,
                         &gravity.z, &radius, &emission_interval})
        ReadChecked(_body, *value);
}

void emitter_c::WriteFields(ofs_file_c& _body)
{
    // Angles are stored in radians and the emission rate as an interval in seconds, unlike the
    // degrees and frequency of the script keywords.
    _body << particle_count << size_start << size_end << velocity_minimum << velocity_maximum << angle_minimum
          << angle_maximum << lifetime_minimum << lifetime_maximum << gravity.x << gravity.y << gravity.z
          << radius << emission_interval;
}

emitter_c* emitter_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    return ReadEffect<emitter_c>(_file, _renderer);
}

// ---------------------------------------------------------------------------------------------
// Settings

void emitter_c::SetParticleCount(std::uint32_t _count)
{
    SetMeshCount(particle_count, _count, max_particle_count);
}

void emitter_c::SetParticleSize(float _start, float _end)
{
    size_start = _start < 0.0f ? 0.0f : _start;
    size_end = _end < 0.0f ? 0.0f : _end;
}

void emitter_c::SetParticleColor(const vector3_c& _start, const vector3_c& _end)
{
    color_start = _start;
    color_end = _end;
}

void emitter_c::SetFrequency(float _frequency)
{
    // The negated test catches NaN as well as zero and negative values. They give an interval of
    // about 8.4 million seconds, which avoids a division by zero. A usual frequency of 10 gives
    // 0.1 seconds.
    if (!(_frequency > FLT_EPSILON))
        emission_interval = 1.0f / FLT_EPSILON;
    else if (_frequency >= max_frequency)
        emission_interval = 1.0f / max_frequency;
    else
        emission_interval = 1.0f / _frequency;
}

void emitter_c::SetRadius(float _radius)
{
    // A radius of 0 means a point source: Spawn then skips the offset.
    radius = _radius > 0.0f ? _radius : 0.0f;
}

// Takes exactly one of the two mode flags; any other value, including both together, changes
// nothing. That keeps the modes exclusive.
void emitter_c::SetEmissionMode(std::uint32_t _mode)
{
    // The flag word directly: RemoveFlags would bring the eruption mode straight back.
    if (_mode == EMITTER_ERUPTION || _mode == EMITTER_EXPLOSION)
        flags = (flags & ~(EMITTER_ERUPTION | EMITTER_EXPLOSION)) | _mode;
}

void emitter_c::SetShape(std::uint32_t _shape)
{
    if (_shape == EMITTER_DISC || _shape == EMITTER_CIRCLE)
        flags = (flags & ~(EMITTER_DISC | EMITTER_CIRCLE)) | _shape;
}

void emitter_c::SetMapList(const std::vector<string_c>& _file_names, std::int32_t _frame_offset,
                           float _frames_per_second, bool _looping, bool _bidirectional, bool _mipmapping,
                           bool _high_quality)
{
    // The sequence goes into the same slot as the single map from SetMap, so the later of the two
    // calls wins.
    map = MakeImageSequenceMap(renderer, _file_names, _frame_offset, _frames_per_second, _looping,
                               _bidirectional, _mipmapping, _high_quality);
}

// When both flags of a pair are set, eruption beats explosion and disc beats circle. Adding
// EMITTER_EXPLOSION to an erupting emitter therefore leaves it erupting; SetEmissionMode is the
// call that switches modes.
void emitter_c::AddFlags(std::uint32_t _mask)
{
    null_object_c::AddFlags(_mask);
    if (flags & EMITTER_ERUPTION)
        flags &= ~EMITTER_EXPLOSION;
    if (flags & EMITTER_DISC)
        flags &= ~EMITTER_CIRCLE;
}

void emitter_c::RemoveFlags(std::uint32_t _mask)
{
    null_object_c::RemoveFlags(_mask);
    // An emitter must not be left without a mode or a shape, so removing the last flag of a pair
    // falls back to eruption or disc.
    if (!(flags & (EMITTER_ERUPTION | EMITTER_EXPLOSION)))
        flags |= EMITTER_ERUPTION;
    if (!(flags & (EMITTER_DISC | EMITTER_CIRCLE)))
        flags |= EMITTER_DISC;
}

bool emitter_c::ReadKeyword(const char* _keyword, const script_record_c& _record)
{
    auto is = [_keyword](const char* _word) { return _stricmp(_keyword, _word) == 0; };
    // A range keyword: the token (default 0) for both ends unless an end is named.
    auto range = [&_record](float& _minimum, float& _maximum, float _scale)
    {
        // A token of 5 with MAXIMUM 8 gives the range 5 to 8; a token of 5 alone gives 5 to 5, a
        // fixed value. The scale turns the degrees of "Angle" into radians.
        const float value = _record.FindTokenFloat(1, 0.0f);
        const float maximum = _record.FindEitherParameterFloat("MAXIMUM", "MAX", value);
        const float minimum = _record.FindEitherParameterFloat("MINIMUM", "MIN", value);
        _maximum = maximum * _scale;
        _minimum = minimum * _scale;
    };

    if (is("Eruption"))
    {
        const float frequency = _record.FindEitherParameterFloat("FREQUENCY", "F", 10.0f);
        SetEmissionMode(EMITTER_ERUPTION);
        SetFrequency(frequency);
    }
    else if (is("Explosion"))
        SetEmissionMode(EMITTER_EXPLOSION);
    else if (is("Disc") || is("Circle"))
    {
        // Looked up first, so that a line without its radius changes nothing.
        const float value = _record.GetEitherParameterFloat("RADIUS", "R");
        SetShape(is("Disc") ? EMITTER_DISC : EMITTER_CIRCLE);
        SetRadius(value);
    }
    else if (is("Particles"))
    {
        const int count = _record.GetTokenInt(1);
        // A negative count becomes 0 before the conversion; cast directly, -1 would turn into a
        // huge unsigned number and be cut to the maximum.
        SetParticleCount(count > 0 ? static_cast<std::uint32_t>(count) : 0u);
    }
    else if (is("MapList"))
    {
        const char* list = _record.GetToken(1);
        const char* offset = _record.FindParameter("OFFSET");
        // The list is read before SetMapList runs, so an unreadable file throws while the current
        // map is still in place.
        SetMapList(ReadNameList(list), offset ? std::atoi(offset) : 0,
                   _record.FindParameterFloat("FPS", 30.0f),
                   _record.FindEitherParameterInt("LOOPING", "LOOP", 1) != 0,
                   _record.FindEitherParameterInt("BIDIRECTIONAL", "BIDI", 0) != 0,
                   MipmappingParameter(_record), HighQualityParameter(_record));
    }
    else if (is("ParticleSize"))
    {
        // START and END each fall back to the token, and the token to 1, so a single number gives
        // a constant size.
        const float size = _record.FindTokenFloat(1, 1.0f);
        SetParticleSize(_record.FindParameterFloat("START", size), _record.FindParameterFloat("END", size));
    }
    else if (is("ParticleColor"))
    {
        const vector3_c color = _record.FindTokenVector(1, {1.0f, 1.0f, 1.0f});
        SetParticleColor(_record.FindParameterVector("START", color),
                         _record.FindParameterVector("END", color));
    }
    else if (is("Velocity"))
        range(velocity_minimum, velocity_maximum, 1.0f);
    else if (is("Angle"))
        range(angle_minimum, angle_maximum, kRadiansPerDegree);
    else if (is("Lifetime"))
        range(lifetime_minimum, lifetime_maximum, 1.0f);
    else if (is("Gravity"))
    {
        vector3_c value;
        SetGravity(_record.GetTokenVector(value, 1));
    }
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Particles

triangle_set_c* emitter_c::GetParticles() const
{
    return FirstTriangleSet(mesh.get());
}

void emitter_c::BuildMesh()
{
    // With no particles or no renderer nothing is made, and the mesh stays null because Build has
    // already dropped the old one.
    if (particle_count > 0 && renderer)
    {
        triangle_set_c* particles = nullptr;
        // The definition owns the set, so particles is usable as long as the definition lives.
        geometry_def_c definition =
            DynamicDefinition(GetName().c_str(), vertex_format_c(true, 0, 0, true, false, 2), particles);
        particles->vertices.resize(4 * static_cast<std::size_t>(particle_count));
        particles->indices.reserve(2 * static_cast<std::size_t>(particle_count));
        for (std::uint32_t i = 0; i < particle_count; ++i)
        {
            const std::uint32_t first = 4 * i;
            for (std::uint32_t corner = 0; corner < 4; ++corner)
                particles->vertices[first + corner].texCoords[0] = kCorners[corner];
            // Two triangles share the diagonal of the quad. Particle 1 starts at vertex 4 and gets
            // 4, 5, 6 and 6, 7, 4.
            particles->indices.push_back(triangle_c(first, first + 1, first + 2));
            particles->indices.push_back(triangle_c(first + 2, first + 3, first));
        }
        mesh = std::make_unique<mesh_c>(GetName().c_str(), definition, renderer);
    }
}

void emitter_c::Spawn(vector3_c& _position, vector3_c& _velocity, float& _lifetime) const
{
    const vector3_c origin = WorldPosition(world_matrix);
    const matrix3x3_c& rotation = GetWorldRotation();
    // Already the final position of a point source; the branch below replaces it only when there
    // is a radius.
    _position = origin;
    if (radius > 0.0f)
    {
        // A random direction in the emitter's local xy plane, turned into world space. A circle
        // puts particles on its rim, a disc at any distance up to the radius.
        vector3_c outward{1.0f, 0.0f, 0.0f};
        RotateAboutAxis(outward, 2, RandomRange(0.0f, kFullTurn));
        TurnAndNormalize(outward, rotation);
        const float distance = (flags & EMITTER_CIRCLE) ? radius : RandomRange(0.0f, radius);
        vector3_c offset;
        AddVector3(_position, ScaleVector3(offset, outward, distance), origin);
    }
    vector3_c direction{0.0f, 0.0f, 1.0f};
    // The angles describe the full opening of the cone, so half of each is the tilt away from the
    // local z axis: 60 degrees tilts by up to 30. The second turn spreads the tilted direction
    // around that axis.
    RotateAboutAxis(direction, 0, RandomRange(angle_minimum * 0.5f, angle_maximum * 0.5f));
    RotateAboutAxis(direction, 2, RandomRange(0.0f, kFullTurn));
    TurnAndNormalize(direction, rotation);
    // The velocity is in world space and fixed at birth, so turning the emitter later does not
    // bend particles already out.
    ScaleVector3(_velocity, direction, RandomRange(velocity_minimum, velocity_maximum));
    _lifetime = RandomRange(lifetime_minimum, lifetime_maximum);
}

void emitter_c::UpdateEruption()
{
    triangle_set_c* particles = GetParticles();
    if (!particles)
        return;
    const float now = clock.time;
    const float since = now - last_emission_time;
    // Between two emission ticks nothing is refilled, even if particles have expired in the
    // meantime.
    if (since < emission_interval)
        return;
    // True on the first update, after a rewind and after a long pause, for instance out of view.
    // By then the particles of the last tick have used up the longest lifetime.
    const bool catch_up = since >= lifetime_maximum;
    // Moved to the latest tick, not to the current time, so the rhythm does not depend on the
    // frame rate. With an interval of 0.1, a last emission at 1.0 and now 1.25, the remainder is
    // 0.05 and the new value 1.2. A negative value means no emission yet, and the ticks then start
    // from now.
    last_emission_time = last_emission_time < 0.0f ? now : now - Remainder(since, emission_interval);

    bool spawned = false;
    const std::uint32_t count = PooledCount(*particles);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const vector2_c& birth = particles->vertices[4 * static_cast<std::size_t>(i)].texCoords[1];
        // A slot is free when its particle has outlived its lifetime or has a birth time ahead of
        // the clock. Born at 1.0 with a lifetime of 0.5, a particle keeps its slot at 1.4 and
        // loses it at 1.6.
        if (!(now - birth.x >= birth.y || birth.x > now))
            continue;
        vector3_c position;
        vector3_c velocity;
        float lifetime = 0.0f;
        Spawn(position, velocity, lifetime);
        // Births are spread at random over the last interval, so slots refilled in one frame do
        // not move as one clump. When catching up they are spread over the particle's whole
        // lifetime instead, as if emission had been running all along.
        const float earliest = last_emission_time - (catch_up ? lifetime : emission_interval);
        SetParticle(*particles, i, position, velocity, RandomRange(earliest, last_emission_time), lifetime);
        spawned = true;
    }
    if (spawned)
        mesh->GetGeometry()->Refresh();
}

void emitter_c::UpdateExplosion()
{
    triangle_set_c* particles = GetParticles();
    if (!particles)
        return;
    const float now = clock.time;
    const float since = now - last_emission_time;
    // The next burst waits for the longest possible lifetime, so it does not replace a particle
    // that is still alive.
    if (since < lifetime_maximum)
        return;
    // Keeps the bursts in step as in UpdateEruption: with a longest lifetime of 2, a last burst at
    // 3 and now 5.5, the new burst is dated 5.0.
    last_emission_time = last_emission_time < 0.0f ? now : now - Remainder(since, lifetime_maximum);
    const std::uint32_t count = PooledCount(*particles);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        vector3_c position;
        vector3_c velocity;
        float lifetime = 0.0f;
        Spawn(position, velocity, lifetime);
        // One birth time for the whole pool makes it a burst; only the positions, velocities and
        // lifetimes differ.
        SetParticle(*particles, i, position, velocity, last_emission_time, lifetime);
    }
    mesh->GetGeometry()->Refresh();
}

void emitter_c::UpdateBoundingCube()
{
    const float pull = std::max({gravity.x, gravity.y, gravity.z});
    // The emitter's own top speed is part of the sum because particles stay on their world-space
    // paths while the emitter, and the cube with it, moves away from them.
    const float reach =
        (pull * lifetime_maximum * 0.5f + motion.maximum_speed + velocity_maximum) * lifetime_maximum;
    SetCube(box, reach + std::max(size_start, size_end) * 0.5f);
}

// ---------------------------------------------------------------------------------------------
// The frame

void emitter_c::Step(const camera_c&)
{
    // The flag setters keep one of the two modes set, so anything but an explosion is an eruption.
    if (flags & EMITTER_EXPLOSION)
        UpdateExplosion();
    else
        UpdateEruption();
}

void emitter_c::DrawPass(renderer_c& _renderer, float _time, bool _clip)
{
    _renderer.DrawEmitter(this, _time, _clip);
}

// ---------------------------------------------------------------------------------------------
// Animation

void emitter_c::Rewind()
{
    // Makes the time since the last emission larger than any interval or lifetime, so the next
    // Step emits at once. The clock itself keeps its value on a rewind.
    last_emission_time = -FLT_MAX;
}

// Gives a pointer to the field itself, so writes through it bypass the setters. That needs no
// rebuild: none of the fields offered here affects the mesh layout, and new velocities, angles and
// lifetimes apply to particles spawned from then on.
float* emitter_c::GetChannel(std::uint32_t _channel)
{
    // A vector takes three channel numbers in a row, one for each component; the distance from the
    // first number selects the component.
    if (_channel >= CHANNEL_COLOR_START && _channel < CHANNEL_COLOR_END)
        return Vector3Component(color_start, _channel - CHANNEL_COLOR_START);
    if (_channel >= CHANNEL_COLOR_END && _channel < CHANNEL_VELOCITY_MINIMUM)
        return Vector3Component(color_end, _channel - CHANNEL_COLOR_END);
    if (_channel >= CHANNEL_GRAVITY && _channel < CHANNEL_GRAVITY + 3)
        return Vector3Component(gravity, _channel - CHANNEL_GRAVITY);
    switch (_channel)
    {
    case CHANNEL_VELOCITY_MINIMUM:
        return &velocity_minimum;
    case CHANNEL_VELOCITY_MAXIMUM:
        return &velocity_maximum;
    case CHANNEL_ANGLE_MINIMUM:
        return &angle_minimum;
    case CHANNEL_ANGLE_MAXIMUM:
        return &angle_maximum;
    case CHANNEL_LIFETIME_MINIMUM:
        return &lifetime_minimum;
    case CHANNEL_LIFETIME_MAXIMUM:
        return &lifetime_maximum;
    default:
        break;
    }
    // The box, mesh, count, sizes, radius, matrix, map, renderer and the running state.
    return clocked_effect_c::GetChannel(_channel);
}
