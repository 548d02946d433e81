// A body of water: a flat square in the item's local x-z plane (y up), centred on its origin. A grey
// geography image laid over the square says where the water is (non-zero pixels); the object builds
// its own triangle grid from it, one cell per pixel, with vertex colours that fade out towards the
// border. It keeps the values of the renderer's water pass (three wave trains, a reflection cube map
// and an animated caustic texture), answers ray tests against the wet part of its plane and travels
// as the native "WATR" chunk.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "base/string.h"
#include "engine/bound_box.h"
#include "engine/bounded_item.h"
#include "engine/chunk.h"
#include "engine/mesh.h"
#include "engine/null_object.h"
#include "engine/texture_map.h"
#include "image/image.h"

class ifs_file_c;
class ofs_file_c;
class renderer_c;

// Item flags with a meaning of their own in a water object: what the next update has to rebuild.
enum water_flag_e : std::uint32_t
{
    WATER_BOUNDS_DIRTY = 0x2000,
    WATER_MESH_DIRTY = 0x4000,
};

// Channel table of water_c: null_object_c's channels 0-66, then its own fields in order in 4-byte
// slots; a box is its eight corners, eight clip corners and clip code, the image its table pointer
// and five fields. The wave and caustic values can be animated: the renderer reads them every
// frame. Extent and border shape the mesh, which only their setters rebuild, so they are not
// channels; the rest is built by the object itself.
//
//   67-123 bounds            124 extent               125 border            126-131 geography
//   132-134 waveAmplitude    135-137 waveLength       138-146 waveVelocity  147 mesh
//   148 reflectionMap        149 causticMap           150 causticScale      151 causticIntensity
//   152-163 boxMatrix        164 time                 165 renderer
class water_c : public bounded_item_c
{
public:
    static constexpr std::uint32_t wave_count = 3;
    static constexpr std::uint32_t CHANNEL_WAVE_AMPLITUDE = 132;
    static constexpr std::uint32_t CHANNEL_WAVE_LENGTH = 135;
    static constexpr std::uint32_t CHANNEL_WAVE_VELOCITY = 138;
    static constexpr std::uint32_t CHANNEL_CAUSTIC_SCALE = 150;
    static constexpr std::uint32_t CHANNEL_CAUSTIC_INTENSITY = 151;
    static constexpr std::uint32_t channel_count = 166;
    static constexpr std::uint32_t tag = MakeTag("WATR");
    static constexpr std::uint32_t chunk_version = 7;
    // Drawn, ray-testable, "DepthTest" and bit 4.
    static constexpr std::uint32_t default_flags =
        ITEM_DRAWN | ITEM_RAY_TESTABLE | ITEM_DEPTH_TEST | ITEM_FOG;

    // _renderer is kept unowned: the mesh takes its geometry and the maps their textures from its
    // caches, and it draws the water.
    water_c(const char* _name, renderer_c* _renderer);
    // Copies every field: the image, a new mesh copied from the source's, clones of both maps.
    water_c(const water_c& _water);
    ~water_c() override;

    // Reads a "WATR" chunk of this version into a new object on the renderer; null, with nothing
    // consumed, for any other chunk. The stored values are taken as they are and the stored mesh is
    // used until a setter asks for a rebuild. A chunk that is cut short or corrupt, or a geography
    // image that does not decode, throws file_error_c.
    static water_c* Read(ifs_file_c& _file, renderer_c* _renderer);

    // The setters of the keyword table, each keeping its value in range. The indexed ones ignore an
    // index of wave_count or more.
    // Not below 0; the bounds and the mesh are rebuilt.
    void SetExtent(float _extent);
    // Into [0, 0.5]; the mesh is rebuilt.
    void SetBorder(float _border);
    // A copy of the image, made 8-bit grey and scaled (bicubic) to a square of its smaller side;
    // the mesh is rebuilt. An image that is not valid leaves the object without mesh.
    void SetGeographyMap(const image_c& _image);
    // Not below 0; the bounds are rebuilt.
    void SetWaveAmplitude(std::uint32_t _index, float _amplitude);
    // Above FLT_EPSILON.
    void SetWaveLength(std::uint32_t _index, float _length);
    void SetWaveVelocity(std::uint32_t _index, const vector3_c& _velocity);
    // A still map over the cube texture of that image (mipmapped), taken from the renderer's texture
    // cache, replaces the reflection map; a null name removes it. A texture that fails leaves the
    // previous map.
    void SetReflectionMap(const char* _file_name, bool _high_quality);
    // Removes the caustic map, then makes a looping sequence over the images of the list (mipmapped)
    // on the renderer's texture cache; an empty list leaves none.
    void SetCausticMapList(const std::vector<string_c>& _file_names, float _frames_per_second,
                           bool _bidirectional, bool _high_quality);
    // Not below 0.
    void SetCausticScale(float _scale);
    // Into [0, 1].
    void SetCausticIntensity(float _intensity);

    // The lazy updates, each run only while its flag is set.
    // The box from (-extent / 2, -A, -extent / 2) to (extent / 2, A, extent / 2), A the sum of the
    // three amplitudes.
    void UpdateBounds() override;
    // The grid of the geography image, a new mesh whose definition is named "<name> (<count>)" after
    // a program-wide counter of built grids, so that every rebuild is a new cache entry.
    void BuildMesh();

    float GetExtent() const { return extent; }
    float GetBorder() const { return border; }
    const image_c& GetGeography() const { return geography; }
    float GetWaveAmplitude(std::uint32_t _index) const
    {
        return _index < wave_count ? wave_amplitude[_index] : 0.0f;
    }
    float GetWaveLength(std::uint32_t _index) const
    {
        return _index < wave_count ? wave_length[_index] : 0.0f;
    }
    vector3_c GetWaveVelocity(std::uint32_t _index) const
    {
        return _index < wave_count ? wave_velocity[_index] : vector3_c{0.0f, 0.0f, 0.0f};
    }
    mesh_c* GetMesh() const { return mesh.get(); }
    map_c* GetReflectionMap() const { return reflection_map.get(); }
    map_c* GetCausticMap() const { return caustic_map.get(); }
    float GetCausticScale() const { return caustic_scale; }
    float GetCausticIntensity() const { return caustic_intensity; }

    // null_object_c
    water_c* Clone() const override;
    void Write(ofs_file_c& _file) override;
    void PrepareMaps() override;
    bool ReadParameters(const script_record_c& _record) override;
    void GetBoundingBox(box_extent_c& _box) override;
    // Puts the object into the translucent list when it has a mesh, is drawn, not wholly
    // transparent and in view.
    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                scene_c* _scene, camera_c* _camera, float _parent_transparency,
                std::uint32_t _parent_clip_code, int _depth) override;
    // The renderer's water pass with the local time; the pass clips unless the box lies wholly
    // inside the view.
    void Draw(bool _translucent) override;

    // entity_c
    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }

protected:
    // bounded_item_c
    // The hit on the plane y = 0 over a non-zero pixel of the geography image; the normal is the
    // local up axis in world space.
    bool PreciseRayTest(float& _distance, vector3_c& _normal, const ray_c& _ray, const ray_c& _local,
                        std::uint32_t _pass_on, std::uint32_t _precise, float _max_distance) override;

private:
    // The renderer, whose texture cache the maps need; throws std::logic_error with _operation when
    // there is none.
    renderer_c* TextureRenderer(const char* _operation) const;

    float extent;
    float border;
    image_c geography;
    float wave_amplitude[wave_count];
    float wave_length[wave_count];
    vector3_c wave_velocity[wave_count];
    std::unique_ptr<mesh_c> mesh;
    std::unique_ptr<map_c> reflection_map;
    std::unique_ptr<map_c> caustic_map;
    float caustic_scale;
    float caustic_intensity;
};

// The lines of a text file in order, each without its leading and trailing blanks and tabs; lines
// that are then empty are left out. A file that cannot be read throws file_error_c.
std::vector<string_c> ReadStringList(const char* _file_name);
