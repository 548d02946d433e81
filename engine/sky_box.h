// The sky box: a textured cube drawn around the camera as the sky, six square faces each with an
// image of its own. The renderer's DrawSkyBox places and draws it; parameter scripts give it its
// faces, and it travels as "SBOX".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/maths.h"
#include "engine/bound_box.h"
#include "engine/chunk.h"
#include "engine/null_object.h"

class camera_c;
class ifs_file_c;
class map_c;
class mesh_c;
class ofs_file_c;
class renderer_c;

// Channel table of sky_box_c: null_object_c's channels 0-66, then its own fields in order in 4-byte
// slots. None of them is animated.
//
//   67-123 box      124 face mesh      125-130 face maps      131-142 box matrix      143 renderer
class sky_box_c : public null_object_c
{
public:
    static constexpr std::uint32_t channel_count = 144;
    static constexpr std::uint32_t tag = MakeTag("SBOX");
    static constexpr std::uint32_t chunk_version = 3;
    static constexpr std::uint32_t face_count = 6;
    // Drawn and depth-tested.
    static constexpr std::uint32_t default_flags = ITEM_DRAWN | ITEM_DEPTH_TEST;
    // The face of each index: "RIGHT", "LEFT", "UP", "DOWN", "FRONT", "BACK".
    static const char* const face_names[face_count];

    // The unit cube and its face mesh, made with the renderer (kept unowned); without a renderer
    // there is no mesh and the sky box is never drawn.
    sky_box_c(const char* _name, renderer_c* _renderer);
    // Copies the item part, the box, the mesh, a copy of every face map, the matrix and the renderer.
    sky_box_c(const sky_box_c& _sky_box);
    ~sky_box_c() override;

    // Reads an "SBOX" chunk of this version into a new sky box; null, with nothing consumed, for any
    // other chunk. A chunk cut short or corrupt throws file_error_c; a map without a renderer
    // std::invalid_argument.
    static sky_box_c* Read(ifs_file_c& _file, renderer_c* _renderer);

    // A still map over the image (an Image texture, no wrapping) replaces the face's map; a null
    // name leaves the face without one. Face indexes of 6 and more are ignored.
    void SetFaceMap(std::uint32_t _face, const char* _file_name, bool _mipmapping, bool _high_quality);

    // Null for a face without a map or an index of 6 and more.
    map_c* GetFaceMap(std::uint32_t _face) const
    {
        return _face < face_count ? face_maps[_face].get() : nullptr;
    }
    mesh_c* GetMesh() const { return mesh.get(); }
    renderer_c* GetRenderer() const { return renderer; }
    const bound_box_c& GetBox() const { return box; }

    // ---- null_object_c ----------------------------------------------------------------------

    sky_box_c* Clone() const override;
    void Write(ofs_file_c& _file) override;
    void PrepareMaps() override;
    bool ReadParameters(const script_record_c& _record) override;
    // The unit cube.
    void GetBoundingBox(box_extent_c& _box) override;
    const matrix4x3_c& GetBoxMatrix() const override { return box_matrix; }
    bool Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                scene_c* _scene, camera_c* _camera, float _parent_transparency,
                std::uint32_t _parent_clip_code, int _depth) override;
    void Draw(bool _translucent) override;
    void DrawBoundingBox() override;

    float* GetChannel(std::uint32_t _channel) override;
    std::uint32_t GetChannelCount() const override { return channel_count; }
    // Keeps the time, at which a sequenced face map shows its frame.
    float Animate(float _time) override;
    float GetTime() const { return time; }

private:
    bool HasAnyFaceMap() const;

    bound_box_c box;
    std::unique_ptr<mesh_c> mesh;
    std::unique_ptr<map_c> face_maps[face_count];
    matrix4x3_c box_matrix;
    renderer_c* renderer;
    float time = 0.0f;
};
