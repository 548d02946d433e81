/*
 * Turns a flare's world position into a sized, faded, camera-facing quad each frame and queues it
 * for drawing. Animate must come before Render, because the local time it stores is what the
 * children are animated with. Render finds the camera-space position, lets FadeValue combine the
 * fades, builds flare_matrix, clips the box, renders the children and then queues the flare. Draw
 * and DrawBoundingBox only use the box and matrix that Render left behind. Write and the two Read
 * functions share one field order, with children nested as chunks of their own.
 */
#include "engine/flare.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "base/file.h"
#include "base/script.h"
#include "base/vector_helpers.h"
#include "engine/camera.h"
#include "engine/chunk_io.h"
#include "engine/engine_object.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/texture_def.h"
#include "engine/texture_map.h"
#include "platform/win/win_string.h"

namespace
{
// The occlusion samples: a 3 x 3 grid of offsets around the flare in units of the view's half
// extent at the flare's depth, x varying fastest, and their weights (the centre weighs most; all
// nine sum to 1).
constexpr float kSampleX[3] = {-0.005f, 0.0f, 0.005f};
constexpr float kSampleY[3] = {0.005f, 0.0f, -0.005f};
// Indexed like the offsets: ray i uses kSampleX[i % 3] and kSampleY[i / 3]. Ray 5, for example,
// looks right of the centre (0.005, 0) and weighs 0.125.
constexpr float kSampleWeight[flare_c::occlusion_ray_count] = {0.0625f, 0.125f,  0.0625f, 0.125f, 0.25f,
                                                               0.125f,  0.0625f, 0.125f,  0.0625f};

float AtLeastEpsilon(float _value)
{
    // Comparing with > sends a value that is not a number to the epsilon branch as well.
    return _value > FLT_EPSILON ? _value : FLT_EPSILON;
}

// 1 up to the edge of the view, falling to 0 at the off-screen limit.
float EdgeFactor(float _value)
{
    // A value of 1.1 gives 0.5 and 1.2 gives 0. Beyond that the result is negative, and two
    // negative factors would multiply to a positive fade, so FadeValue rejects such positions
    // before calling this.
    return _value > 1.0f ? 1.0f - (_value - 1.0f) * 5.0f : 1.0f;
}

const char* const kReadSignature =
    "flare_c* flare_c::Read(ifs_file_c& _file, renderer_c* _renderer): a map needs a renderer";
} // namespace

// The box spans -1 to 1 in x and y, so the size that Render computes is half the height of the
// drawn quad. The default flags are added to those sprite_c has already set.
flare_c::flare_c(const char* _name, renderer_c* _renderer)
    : sprite_c(_name, _renderer), flare_box({-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}), intensity(1.0f),
      nominal_distance(1.0f), distortion_factor(1.0f), axis_position(0.0f), local_time(0.0f)
{
    flare_matrix.SetIdentity();
    flags |= default_flags;
}

flare_c::flare_c(const flare_c& _flare)
    : virtual_node_c<null_object_c>(), sprite_c(_flare), flare_box(_flare.flare_box),
      flare_map(_flare.flare_map ? _flare.flare_map->Clone() : nullptr), flare_matrix(_flare.flare_matrix),
      intensity(_flare.intensity), nominal_distance(_flare.nominal_distance),
      distortion_factor(_flare.distortion_factor), axis_position(_flare.axis_position),
      local_time(_flare.local_time)
{
    for (null_object_c* child = _flare.children.GetHead(); child;
         child = node_list_c<null_object_c>::Next(child))
        children.PushBack(child->Clone());
}

flare_c::~flare_c()
{
    // Each child is unlinked before it is deleted, so the list never holds a dead node and GetHead
    // yields the next one.
    while (null_object_c* child = children.GetHead())
    {
        children.Remove(child);
        delete child;
    }
}

flare_c* flare_c::Clone() const
{
    return new flare_c(*this);
}

void flare_c::AddChild(flare_c* _child)
{
    children.PushBack(_child);
}

// ---------------------------------------------------------------------------------------------
// Settings

void flare_c::SetNominalDistance(float _value)
{
    nominal_distance = AtLeastEpsilon(_value);
}

void flare_c::SetDistortionFactor(float _value)
{
    distortion_factor = AtLeastEpsilon(_value);
}

void flare_c::SetFlareMap(const flare_image_desc_c& _description, int _size)
{
    // The new map is complete before it replaces the old one, so an exception while making it
    // leaves the flare with its previous map.
    std::unique_ptr<map_c> made(new still_map_c(texture_def_c(_description, _size), renderer));
    flare_map = std::move(made);
}

void flare_c::SetImageMap(const char* _file_name, bool _mipmapping, bool _high_quality)
{
    if (!_file_name)
        flare_map.reset();
    else
        flare_map = MakeImageMap(renderer, _file_name, _mipmapping, _high_quality);
}

void flare_c::PrepareMaps()
{
    if (flare_map)
        flare_map->Prepare();
    for (null_object_c* child = children.GetHead(); child; child = node_list_c<null_object_c>::Next(child))
        child->PrepareMaps();
}

bool flare_c::ReadParameters(const script_record_c& _record)
{
    // Naming null_object_c here bypasses sprite_c::ReadParameters. A keyword the null object
    // accepts never reaches the comparisons below.
    if (null_object_c::ReadParameters(_record))
        return true;
    const char* keyword = _record.GetKeyword();
    if (!keyword)
        return false;
    auto is = [keyword](const char* _word) { return _stricmp(keyword, _word) == 0; };
    // Both map options have a long and a short name and count as on when the record gives neither.
    if (is("Map"))
        SetImageMap(_record.GetToken(1), _record.FindEitherParameterInt("MIPMAPPING", "MIP", 1) != 0,
                    _record.FindEitherParameterInt("HIGH_QUALITY", "HQ", 1) != 0);
    else if (is("FadeOffScreen"))
        SetFlags(FLARE_FADE_OFF_SCREEN, _record.GetTokenInt(1) != 0);
    else if (is("FadeBehindObjects"))
    {
        SetFlags(FLARE_FADE_BEHIND_OBJECTS, _record.GetTokenInt(1) != 0);
        // Nine rays a frame are a cost worth a warning.
        if ((flags & FLARE_FADE_BEHIND_OBJECTS) && renderer)
        {
            std::string message = "[";
            message += name.c_str();
            message += "] Ray tracing enabled!";
            renderer->AddMessage(message.c_str());
        }
    }
    else if (is("GlowBehindObjects"))
        SetFlags(ITEM_DEPTH_TEST, _record.GetTokenInt(1) != 0);
    else if (is("FadeInFog"))
        SetFlags(FLARE_FADE_IN_FOG, _record.GetTokenInt(1) != 0);
    else if (is("FadeWithDistance"))
        SetFlags(FLARE_FADE_WITH_DISTANCE, _record.GetTokenInt(1) != 0);
    else if (is("NominalDistance"))
        SetNominalDistance(_record.GetTokenFloat(1));
    else if (is("DistortionFactor"))
        SetDistortionFactor(_record.GetTokenFloat(1));
    else
        return false;
    return true;
}

float* flare_c::GetChannel(std::uint32_t _channel)
{
    // Only these two of the flare's own fields are reachable here; every other number, the flare's
    // remaining slots included, is left to sprite_c to answer.
    if (_channel == CHANNEL_INTENSITY)
        return &intensity;
    if (_channel == CHANNEL_AXIS_POSITION)
        return &axis_position;
    return sprite_c::GetChannel(_channel);
}

float flare_c::Animate(float _time)
{
    local_time = sprite_c::Animate(_time);
    return local_time;
}

// ---------------------------------------------------------------------------------------------
// The frame

float flare_c::Visibility(scene_c& _scene, const camera_c& _camera, const vector3_c& _p) const
{
    // _p is in camera space with the camera at the origin, so its length is the distance from
    // camera to flare. All nine rays are compared with this one distance.
    const float distance = Vector3Length(_p);
    // Half the width and height of the view at the flare's depth. With an aspect value of 1 and a
    // depth of 10, the outer samples lie 0.05 units from the flare.
    const float reach_x = _camera.GetAspect() * _p.z;
    const float reach_y = _camera.GetInverseZoom() * _p.z;
    const matrix4x3_c& camera_world = _camera.GetWorldMatrix();
    ray_c ray;
    ray.origin = {camera_world[3][0], camera_world[3][1], camera_world[3][2]};
    float visible = 0.0f;
    for (int i = 0; i < occlusion_ray_count; ++i)
    {
        const vector3_c target = {_p.x + kSampleX[i % 3] * reach_x, _p.y + kSampleY[i / 3] * reach_y, _p.z};
        // The target is a camera-space offset, so the camera's rotation alone turns it into a
        // world direction; the camera position is already the ray's origin.
        MulVector3Matrix3x3(ray.direction, target, _camera.GetRotation());
        NormalizeVector3(ray.direction);
        float hit_distance = FLT_MAX;
        vector3_c hit = {0.0f, 0.0f, 0.0f};
        // A ray counts as clear when it hits nothing or hits something farther away than the
        // flare. If the three left samples are blocked, 0.0625 + 0.125 + 0.0625 is lost and 0.75
        // remains.
        if (!_scene.Pick(hit_distance, hit, ray, 0, 1, FLT_MAX) || distance < hit_distance)
            visible += kSampleWeight[i];
    }
    return visible;
}

float flare_c::FadeValue(scene_c& _scene, const camera_c& _camera, const vector3_c& _p, int _depth) const
{
    // The fades multiply, and the tests run from cheap to expensive, with the rays last. The
    // negated comparisons also stop a fade that is not a number.
    float fade = _scene.GetGlobalFlareIntensity() * intensity;
    if (!(fade > 0.0f))
        return 0.0f;
    if (flags & FLARE_FADE_OFF_SCREEN)
    {
        // Position in units of the view's half extent: 0 is the centre and 1 the edge. The
        // division relies on Render having rejected depths at or before the near plane.
        const float ax = std::fabs(_p.x / (_camera.GetAspect() * _p.z));
        const float ay = std::fabs(_p.y / (_camera.GetInverseZoom() * _p.z));
        if (!(ax < off_screen_limit) || !(ay < off_screen_limit))
            return 0.0f;
        // With ax = 1.1 and ay = 0.5 the factors are 0.5 and 1, so half the fade is left.
        fade *= EdgeFactor(ax) * EdgeFactor(ay);
    }
    if ((flags & FLARE_FADE_IN_FOG) && (_scene.GetFlags() & ITEM_SCENE_FOG))
    {
        const fog_record_c& fog = _scene.GetFog();
        const float distance = Vector3Length(_p);
        if (!(distance <= fog.start))
        {
            // Testing the end first keeps the division below valid: past this point the distance
            // lies between start and end, so their difference is above 0. With start 100, end 300
            // and distance 150, the factor is 0.75.
            if (distance >= fog.end)
                return 0.0f;
            fade *= 1.0f - (distance - fog.start) / (fog.end - fog.start);
        }
    }
    // A flare that has already faded out returns here and costs no scene picks.
    if (!(fade > 0.0f))
        return 0.0f;
    // Only a flare directly under the scene casts rays: children and flares inside aggregates do not.
    if ((flags & FLARE_FADE_BEHIND_OBJECTS) && _depth == 0)
        fade *= Visibility(_scene, _camera, _p);
    return fade;
}

bool flare_c::Render(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                     scene_c* _scene, camera_c* _camera, float _parent_transparency,
                     std::uint32_t _parent_clip_code, int _depth)
{
    // The parent's transparency is applied before effective_transparency is tested on the next
    // line. RenderChildren later hands that same effective value down.
    SetTransparency(_parent_transparency);
    if (!(flags & ITEM_DRAWN) || !(effective_transparency < 1.0f) || !_scene || !_camera)
        return false;

    vector3_c p;
    MulVector3Matrix4x3(p, {sprite_world_matrix[3][0], sprite_world_matrix[3][1], sprite_world_matrix[3][2]},
                        _camera->GetViewMatrix());
    // The near plane itself is excluded and the far plane included. This test must precede
    // FadeValue, which divides by p.z.
    if (!(_scene->GetNearClipPlane() < p.z) || p.z > _scene->GetFarClipPlane())
        return false;

    const float fade = FadeValue(*_scene, *_camera, p, _depth);
    if (!(fade > 0.0f))
        return false;

    // Without the distance fade the size grows with depth, which keeps the flare's size on screen.
    float size = fade * nominal_distance;
    // The fade scales the quad itself, so a half-faded flare is half as large. With fade 1,
    // nominal distance 1 and zoom 2, the size is 5 at depth 10 and 10 at depth 20, which look
    // equal on screen; with the distance fade it is 0.5 at both.
    if (flags & FLARE_FADE_WITH_DISTANCE)
        size /= _camera->GetZoom();
    else
        size = size * p.z / _camera->GetZoom();

    matrix4x3_c stretch;
    // A distortion factor of 2 makes the flare twice as wide as it is high. The stretch comes
    // before the camera's rotation, so width and height follow the screen's axes.
    ScalingMatrix4x3(stretch, {size * distortion_factor, size, 1.0f});
    MultiplyMatrix4x3(flare_matrix, sprite_world_matrix, stretch);
    matrix4x3_c turn;
    turn.SetFromMatrix3x3(_camera->GetRotation());
    flare_matrix *= turn;
    // The stretch and the turn have also altered the translation row. The world position is put
    // back before the view matrix is applied, otherwise the flare would be drawn away from its
    // item.
    for (int column = 0; column < 3; ++column)
        flare_matrix[3][column] = sprite_world_matrix[3][column];
    flare_matrix *= _camera->GetViewMatrix();

    // flare_matrix already includes the view transform, so only the projection is passed. The clip
    // state computed here is what Draw asks for later.
    flare_box.Project(flare_matrix, _camera->GetProjection());
    if (flare_box.UpdateClipCode(_parent_clip_code) == 0)
        return false;

    // Reached only when this flare is visible: each earlier return drops the whole chain of
    // children with it. The children enter the translucent list before their parent.
    RenderChildren(_opaque, _translucent, _scene, _camera, p, fade, _depth);
    _translucent.push_back(this);
    return true;
}

void flare_c::RenderChildren(std::vector<null_object_c*>& _opaque, std::vector<null_object_c*>& _translucent,
                             scene_c* _scene, camera_c* _camera, const vector3_c& _p, float _fade, int _depth)
{
    for (null_object_c* node = children.GetHead(); node; node = node_list_c<null_object_c>::Next(node))
    {
        // The cast holds because AddChild takes only flares and the copy constructor clones
        // existing children.
        flare_c* child = static_cast<flare_c*>(node);
        // On the line from the centre of the view at the flare's depth through the flare.
        const float t = child->axis_position;
        // For a flare at (2, 1, 10), an axis position of 0.5 gives (1, 0.5, 10), and -1 gives (-2,
        // -1, 10), mirrored through the centre of the view.
        const vector3_c on_axis = {t * _p.x, t * _p.y, _p.z};
        child->Animate(local_time);
        vector3_c world;
        MulVector3Matrix4x3(world, on_axis, _camera->GetWorldMatrix());
        // Set after Animate, so the place on the axis wins over any position the child's own
        // animation produced. It is a world position, hence the null parent in UpdateTransform,
        // which must run before Render.
        child->SetPosition(world);
        // The parent's fade reaches the children as transparency: a fade of 0.75 makes a child
        // 0.25 transparent. Children thus dim behind objects without casting rays, since they
        // render at a depth above 0.
        child->SetOwnTransparency(1.0f - _fade);
        child->UpdateTransform(nullptr);
        child->Render(_opaque, _translucent, _scene, _camera, effective_transparency, 0, _depth + 1);
    }
}

void flare_c::Draw(bool)
{
    if (renderer)
        renderer->DrawSprite(this, flare_box.NeedsClipping());
}

void flare_c::DrawBoundingBox()
{
    if (renderer)
        renderer->DrawBox(flare_box, debug_box_color, debug_box_alpha, flare_matrix);
}

// ---------------------------------------------------------------------------------------------
// The "FLRE" chunk

void flare_c::Write(ofs_file_c& _file)
{
    // The contents are gathered in a stream of their own and then wrapped as one chunk. The order
    // of fields must stay the one Read expects, and a change to it needs a new chunk_version.
    ofs_file_c body;
    WriteBody(body);
    body << intensity << nominal_distance << distortion_factor << axis_position;
    WriteMapRecord(body, kColorMapTag, flare_map.get());
    for (null_object_c* child = children.GetHead(); child; child = node_list_c<null_object_c>::Next(child))
        child->Write(body);
    WriteChunk(_file, tag, chunk_version, body);
}

flare_c* flare_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
    return Read(_file, _renderer, 0);
}

flare_c* flare_c::Read(ifs_file_c& _file, renderer_c* _renderer, int _depth)
{
    ifs_file_c body;
    if (!OpenChunk(_file, tag, chunk_version, body))
        return nullptr;
    // A file of endlessly nested flares must not exhaust the stack.
    if (_depth >= max_object_nesting)
        throw file_error_c(_file.GetName().c_str(), "Objects nested too deeply!");
    // Held by a unique_ptr so that an exception from any later read frees the flare together with
    // the children already attached.
    std::unique_ptr<flare_c> flare(new flare_c("(Unnamed)", _renderer));
    flare->ReadBody(body);
    ReadChecked(body, flare->intensity);
    ReadChecked(body, flare->nominal_distance);
    ReadChecked(body, flare->distortion_factor);
    ReadChecked(body, flare->axis_position);

    // Each turn consumes at least a tag and a block or throws; the padding at the end of a block
    // ends the loop.
    std::uint32_t next = 0;
    while (PeekTag(body, next))
    {
        // Tried first for every record. A null result has consumed nothing, so the tag peeked into
        // next still describes the record at hand.
        if (flare_c* child = Read(body, _renderer, _depth + 1))
        {
            flare->AddChild(child);
            continue;
        }
        if (next == tag)
        {
            // A child of another version: its block follows a version word.
            std::uint32_t skipped_tag = 0;
            std::uint32_t version = 0;
            ifs_file_c skipped;
            ReadChecked(body, skipped_tag);
            ReadChecked(body, version);
            ReadChecked(body, skipped);
            continue;
        }
        // Whatever is not a flare chunk is taken as a map record, and the signature names this
        // function in the error for a map without a renderer.
        ReadMapRecord(body, _renderer, flare->flare_map, kReadSignature);
    }
    return flare.release();
}
