/*
 * Turns calls on the renderer interface into text and pointers that a test can compare, without
 * touching a device. An operation calls Record, which adds an entry to calls and hands back a
 * call_builder_c; the chained builder calls then write the arguments into that entry in order. The
 * factories record first and then validate, so a refused request still leaves its entry. The
 * resources they build answer from figures stored at creation or computed by simple formulas, and
 * count how often they are assigned, updated or measured.
 */
#include "tools/testing/recording_renderer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/bound_box.h"
#include "engine/font.h"

// Appends the arguments of one call to its text and object list.
class recording_renderer_c::call_builder_c
{
public:
    // The builder holds a reference to an entry inside the calls vector, so it is meant to live
    // for one chained statement. Recording another call may move the entries and leave the
    // reference dangling.
    explicit call_builder_c(recorded_call_c& _call) : call(_call) {}

    // %g keeps six significant digits, so 0.1f widened to double still reads 0.1, while 1048575
    // would read 1.04858e+06. Whole numbers that must stay exact go through Integer.
    call_builder_c& Number(double _value)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%g", _value);
        return Append(text);
    }

    // The 64-bit parameter holds both signed and unsigned 32-bit arguments unchanged: a stencil
    // value of 0xFFFFFFFF is written as 4294967295, not -1.
    call_builder_c& Integer(std::int64_t _value) { return Append(std::to_string(_value)); }

    call_builder_c& Flag(bool _value) { return Append(_value ? "true" : "false"); }

    // A null pointer is written without quotes, which keeps it apart from the text "null". Quotes
    // inside the text are copied as they are, without escaping.
    call_builder_c& Text(const char* _text)
    {
        if (!_text)
            return Append("null");
        return Append(std::string("\"") + _text + "\"");
    }

    // The three parts are joined first and appended once, so the vector counts as one argument
    // even though it contains the separator itself.
    call_builder_c& Vector(const vector3_c& _vector)
    {
        std::string text = "(";
        text += Format(_vector.x);
        text += ", ";
        text += Format(_vector.y);
        text += ", ";
        text += Format(_vector.z);
        text += ")";
        return Append(text);
    }

    // Rows are written one after another, so m[1][0] is the fourth number. The numbers are
    // separated by blanks, not commas.
    call_builder_c& Matrix(const matrix4x3_c& _matrix)
    {
        std::string text = "[";
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
            {
                // False for the very first element alone, so no blank follows the opening bracket.
                if (row || column)
                    text += ' ';
                text += Format(_matrix.m[row][column]);
            }
        text += ']';
        return Append(text);
    }

    // A null pointer is stored too, so the indexes in objects keep matching the order of the
    // pointer arguments.
    call_builder_c& Object(const void* _object)
    {
        call.objects.push_back(_object);
        return Append(_object ? "object" : "null");
    }

    // Each element takes its own place in objects, while the text stays one argument: a valid and
    // a null pointer give "[object, null]". An empty vector gives "[]" and adds nothing to
    // objects, so the pointers of later arguments move forward.
    template <class T> call_builder_c& Objects(const std::vector<T*>& _objects)
    {
        std::string text = "[";
        for (std::size_t i = 0; i < _objects.size(); ++i)
        {
            call.objects.push_back(_objects[i]);
            text += (i ? ", " : "") + std::string(_objects[i] ? "object" : "null");
        }
        return Append(text + "]");
    }

private:
    // Same number format as Number, but it returns the text so that Vector and Matrix can assemble
    // several numbers into one argument.
    static std::string Format(float _value)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%g", static_cast<double>(_value));
        return text;
    }

    // The separator goes before each argument except the first, so there is none at the end. A
    // call without arguments never gets here and keeps an empty string.
    call_builder_c& Append(const std::string& _text)
    {
        if (!first)
            call.arguments += ", ";
        first = false;
        call.arguments += _text;
        return *this;
    }

    recorded_call_c& call;
    bool first = true;
};

// ---------------------------------------------------------------------------------------------
// Resources

recording_texture_c::recording_texture_c(const char* _name, const texture_def_c& _definition,
                                         const image_c& _image)
    : texture_c(_name, _definition), image(_image), imageFormat(_image.GetFormat()),
      width(_definition.GetWidth()), height(_definition.GetHeight()), bitsPerPixel(_image.BitsPerPixel()),
      cube(_definition.GetType() == TEXTURE_CUBE), uploadCount(1), assignCount(0)
{
}

// Takes over the picture and figures of the other texture, which itself stays unchanged. Upload
// counts add up: two fresh textures with one upload each leave 2 here. The source's own assign
// count is not carried over.
void recording_texture_c::Assign(texture_c& _texture)
{
    recording_texture_c* source = dynamic_cast<recording_texture_c*>(&_texture);
    // A texture of another class has none of the fields copied below, so it is refused before
    // anything here changes.
    if (!source)
        throw std::invalid_argument("void recording_texture_c::Assign(texture_c& _texture)");
    image = source->image;
    imageFormat = source->imageFormat;
    width = source->width;
    height = source->height;
    bitsPerPixel = source->bitsPerPixel;
    cube = source->cube;
    uploadCount += source->uploadCount;
    ++assignCount;
}

std::uint32_t recording_texture_c::GetTexelCount() const
{
    // Negative sizes count as 0. The product is formed in 64 bits because 32 would wrap: 65536 x
    // 65536 would become 0. A 256 x 256 cube gives 393216.
    const std::uint64_t texels = static_cast<std::uint64_t>(width > 0 ? width : 0) *
                                 static_cast<std::uint64_t>(height > 0 ? height : 0) * (cube ? 6 : 1);
    // A count too large for the return type is held at its maximum instead of being cut to its low
    // bits.
    return texels > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(texels);
}

recording_font_c::recording_font_c(const char* _name, const font_def_c& _definition)
    : font_c(_name, _definition), measureCount(0), printMeasureCount(0)
{
}

// Shared by both public measuring methods, and leaves the counters to them. The width is truncated
// once, at the end: three characters at size 15 give 22.5, so 22, not three times 7. Null text has
// width 0 but still the full height. Length is counted in bytes, and a line break counts like any
// other character.
void recording_font_c::Measure(std::int32_t& _width, std::int32_t& _height, const char* _text) const
{
    const double length = _text ? static_cast<double>(std::strlen(_text)) : 0.0;
    _width = static_cast<std::int32_t>(length * definition.size / 2.0);
    _height = static_cast<std::int32_t>(definition.size);
}

// Counted apart from MeasureText, so a test can tell which of the two paths asked for the size
// although the results are equal.
void recording_font_c::MeasurePrintText(std::int32_t& _width, std::int32_t& _height, const char* _text)
{
    ++printMeasureCount;
    Measure(_width, _height, _text);
}

void recording_font_c::MeasureText(std::int32_t& _width, std::int32_t& _height, const char* _text)
{
    ++measureCount;
    Measure(_width, _height, _text);
}

recording_geometry_c::recording_geometry_c(const char* _name, const geometry_def_c& _definition)
    : geometry_c(_name, _definition), updateCount(0)
{
}

// The format check comes first, so a refused update is not counted. Nothing is copied from the
// passed definition here.
void recording_geometry_c::Update(const geometry_def_c& _definition)
{
    if (_definition.format != definition.format)
        throw std::invalid_argument("void recording_geometry_c::Update(const geometry_def_c& _geometry_def)");
    ++updateCount;
}

// The figure does not depend on the vertex format: 100 vertices give 6800.
std::uint32_t recording_geometry_c::GetMemorySize() const
{
    return definition.GetVertexCount() * 68u;
}

// ---------------------------------------------------------------------------------------------
// recording_renderer_c

recording_renderer_c::recording_renderer_c() = default;

recording_renderer_c::~recording_renderer_c() = default;

// Adds the entry before any argument is known, then lets the builder fill it in place. The
// returned builder must be finished before the next Record or ClearCalls, since either can
// invalidate the entry it refers to.
recording_renderer_c::call_builder_c recording_renderer_c::Record(const char* _name)
{
    calls.push_back(recorded_call_c{_name, std::string(), {}});
    return call_builder_c(calls.back());
}

// Returns copies, which stay usable after further calls are recorded or cleared, unlike the
// reference from the overload without a name. Names are compared by content and case; an unknown
// name gives an empty vector. _name must not be null.
std::vector<recorded_call_c> recording_renderer_c::GetCalls(const char* _name) const
{
    std::vector<recorded_call_c> found;
    for (const recorded_call_c& call : calls)
        if (call.name == _name)
            found.push_back(call);
    return found;
}

std::vector<std::string> recording_renderer_c::GetCallNames() const
{
    std::vector<std::string> names;
    names.reserve(calls.size());
    for (const recorded_call_c& call : calls)
        names.push_back(call.name);
    return names;
}

// Gives the same number as the size of GetCalls(_name), without copying the entries.
std::size_t recording_renderer_c::CountCalls(const char* _name) const
{
    std::size_t count = 0;
    for (const recorded_call_c& call : calls)
        if (call.name == _name)
            ++count;
    return count;
}

// The caller receives a raw pointer from new, and this class keeps no copy of it.
geometry_c* recording_renderer_c::CreateGeometry(const char* _key, const geometry_def_c& _definition)
{
    Record("CreateGeometry").Text(_key);
    if (!_definition.IsValid())
        throw d3d_error_c("Non integral geometry!");
    // The copy shares the primitive sets, so the welding reaches the caller's vertices as it would
    // in a real renderer.
    geometry_def_c prepared(_definition);
    // Must come before the limit checks: welding can change the vertex count, and the limits apply
    // to the prepared geometry.
    prepared.Prepare();
    // A count equal to the limit still passes, here and for the vertices. When both limits are
    // exceeded, the primitive message is the one thrown.
    if (prepared.GetPrimitiveCount(0) > maxPrimitiveCount)
        throw d3d_error_c("Maximum primitive count exceeded!");
    if (prepared.GetVertexCount() > maxVertexCount)
        throw d3d_error_c("Maximum vertex count exceeded!");
    return new recording_geometry_c(_key, prepared);
}

texture_c* recording_renderer_c::CreateTexture(const char* _key, const texture_def_c& _definition)
{
    Record("CreateTexture").Text(_key);
    // The load runs on a local copy because _definition is const. The new texture receives that
    // loaded copy and stores its own image.
    texture_def_c loaded(_definition);
    loaded.LoadImage();
    const image_c& image = loaded.GetImage();
    // Stays false for an invalid image and for a kind the switch does not list, so both end in the
    // same error as a wrong format.
    bool suits = false;
    if (image.IsValid())
    {
        switch (loaded.GetType())
        {
        // The one kind that also accepts an alpha channel; a FORMAT_BGRA image for a cube or flare
        // texture is refused.
        case TEXTURE_IMAGE:
            suits = image.GetFormat() == FORMAT_BGR || image.GetFormat() == FORMAT_BGRA;
            break;
        case TEXTURE_ALPHA:
        case TEXTURE_BUMP:
            suits = image.GetFormat() == FORMAT_GREY;
            break;
        case TEXTURE_CUBE:
        case TEXTURE_FLARE:
            suits = image.GetFormat() == FORMAT_BGR;
            break;
        default:
            break;
        }
    }
    if (!suits)
        throw d3d_error_c("Invalid texture image!");
    return new recording_texture_c(_key, loaded, image);
}

font_c* recording_renderer_c::CreateFont(const char* _key, const font_def_c& _definition)
{
    Record("CreateFont").Text(_key);
    // Written as a negated comparison because NaN compares false with everything: a test for size
    // <= 0 would let it through.
    if (!(_definition.size > 0.0f))
        throw d3d_error_c("Invalid font definition!");
    return new recording_font_c(_key, _definition);
}

void recording_renderer_c::OnResolution(std::int32_t _width, std::int32_t _height)
{
    Record("OnResolution").Integer(_width).Integer(_height);
}

void recording_renderer_c::OnViewport(std::int32_t _x, std::int32_t _y, std::int32_t _width,
                                      std::int32_t _height)
{
    Record("OnViewport").Integer(_x).Integer(_y).Integer(_width).Integer(_height);
}

// Writes just the number of entries, not their colours: a ramp of 256 entries is recorded as
// "256".
void recording_renderer_c::SetGammaRamp(const std::vector<vector3_c>& _ramp)
{
    Record("SetGammaRamp").Integer(static_cast<std::int64_t>(_ramp.size()));
}

void recording_renderer_c::Present()
{
    Record("Present");
}

// Clearing to black with target and depth set and the rest off reads "(0, 0, 0), 0, true, true,
// false, false".
void recording_renderer_c::Clear(const vector3_c& _colour, std::uint32_t _stencil, bool _target, bool _depth,
                                 bool _stencil_buffer, bool _glow)
{
    Record("Clear")
        .Vector(_colour)
        .Integer(_stencil)
        .Flag(_target)
        .Flag(_depth)
        .Flag(_stencil_buffer)
        .Flag(_glow);
}

// The image is recorded by address and its pixels are left as they were, so a caller gets no
// picture back.
void recording_renderer_c::CaptureScreen(image_c& _image)
{
    Record("CaptureScreen").Object(&_image);
}

// Pairing with EndScene is not checked; a test that cares about the order reads it from
// GetCallNames.
void recording_renderer_c::BeginScene()
{
    Record("BeginScene");
}

void recording_renderer_c::EndScene()
{
    Record("EndScene");
}

// With two lights, objects holds the scene at 0, the camera at 1, the lights at 2 and 3 and the
// shadow light at 4. With no lights, the shadow light is at 2.
void recording_renderer_c::BeginSceneDraw(scene_c* _scene, camera_c* _camera,
                                          const std::vector<light_c*>& _lights, light_c* _shadow_light)
{
    Record("BeginSceneDraw").Object(_scene).Object(_camera).Objects(_lights).Object(_shadow_light);
}

void recording_renderer_c::EndSceneDraw()
{
    Record("EndSceneDraw");
}

// The object is at index 0 of objects and the bones follow from index 1.
void recording_renderer_c::BeginMeshObject(geom_object_c* _object, const std::vector<bone_c*>& _bones,
                                           bool _clip)
{
    Record("BeginMeshObject").Object(_object).Objects(_bones).Flag(_clip);
}

void recording_renderer_c::ResetPendingMesh()
{
    Record("ResetPendingMesh");
}

void recording_renderer_c::DrawForest(forest_c* _forest, bool _clip)
{
    Record("DrawForest").Object(_forest).Flag(_clip);
}

void recording_renderer_c::DrawWater(water_c* _water, float _time, bool _clip)
{
    Record("DrawWater").Object(_water).Number(_time).Flag(_clip);
}

void recording_renderer_c::DrawTerrain(terrain_c* _terrain, bool _clip)
{
    Record("DrawTerrain").Object(_terrain).Flag(_clip);
}

void recording_renderer_c::DrawSkyBox(sky_box_c* _sky_box, bool _clip)
{
    Record("DrawSkyBox").Object(_sky_box).Flag(_clip);
}

void recording_renderer_c::DrawTrail(trail_c* _trail, float _time, bool _clip)
{
    Record("DrawTrail").Object(_trail).Number(_time).Flag(_clip);
}

void recording_renderer_c::DrawEmitter(emitter_c* _emitter, float _time, bool _clip)
{
    Record("DrawEmitter").Object(_emitter).Number(_time).Flag(_clip);
}

void recording_renderer_c::DrawBlendedSprite(sprite_c* _sprite, std::uint32_t _first, std::uint32_t _second)
{
    Record("DrawBlendedSprite").Object(_sprite).Integer(_first).Integer(_second);
}

void recording_renderer_c::DrawSprite(sprite_c* _sprite, bool _flag)
{
    Record("DrawSprite").Object(_sprite).Flag(_flag);
}

// The part number comes first in the text, but the material is still at index 0 of objects, which
// counts pointers alone.
void recording_renderer_c::DrawMesh(std::uint32_t _part, material_c* _material, float _time)
{
    Record("DrawMesh").Integer(_part).Object(_material).Number(_time);
}

void recording_renderer_c::DrawShadow(geom_object_c* _object, const vector3_c& _colour, float _alpha)
{
    Record("DrawShadow").Object(_object).Vector(_colour).Number(_alpha);
}

void recording_renderer_c::DrawBone(bone_c* _bone, const vector3_c& _colour, float _alpha)
{
    Record("DrawBone").Object(_bone).Vector(_colour).Number(_alpha);
}

// Box, colour and matrix are written by value, so objects stays empty for this call.
void recording_renderer_c::DrawBoundingBox(const bound_box_c& _box, const vector3_c& _colour, float _alpha,
                                           const matrix4x3_c& _matrix)
{
    Record("DrawBoundingBox")
        .Vector(_box.GetCorner(0))
        .Vector(_box.GetCorner(bound_box_c::kCornerCount - 1))
        .Vector(_colour)
        .Number(_alpha)
        .Matrix(_matrix);
}

void recording_renderer_c::DrawBox(const bound_rect_c& _box, const vector3_c& _colour, float _alpha,
                                   const matrix4x3_c& _matrix)
{
    Record("DrawBox")
        .Vector(_box.GetCorner(0))
        .Vector(_box.GetCorner(bound_rect_c::kCornerCount - 1))
        .Vector(_colour)
        .Number(_alpha)
        .Matrix(_matrix);
}

void recording_renderer_c::DrawSpriteQuad(sprite_c* _sprite)
{
    Record("DrawSpriteQuad").Object(_sprite);
}

// Has one flag fewer than Clear, as there is no glow argument, so the two argument texts cannot be
// compared directly.
void recording_renderer_c::ClearViewport(const vector3_c& _colour, std::uint32_t _stencil, bool _target,
                                         bool _depth, bool _stencil_buffer)
{
    Record("ClearViewport")
        .Vector(_colour)
        .Integer(_stencil)
        .Flag(_target)
        .Flag(_depth)
        .Flag(_stencil_buffer);
}

void recording_renderer_c::DrawBackground(map_c* _map, float _value, bool _first, bool _second)
{
    Record("DrawBackground").Object(_map).Number(_value).Flag(_first).Flag(_second);
}

void recording_renderer_c::FadeViewport(const vector3_c& _colour, float _level, bool _first, bool _second)
{
    Record("FadeViewport").Vector(_colour).Number(_level).Flag(_first).Flag(_second);
}

void recording_renderer_c::DrawScreenEffect(std::int32_t _effect, float _value, std::uint32_t _a,
                                            std::uint32_t _b, std::uint32_t _c)
{
    Record("DrawScreenEffect").Integer(_effect).Number(_value).Integer(_a).Integer(_b).Integer(_c);
}

void recording_renderer_c::ShadeShadows(const vector3_c& _colour, float _level)
{
    Record("ShadeShadows").Vector(_colour).Number(_level);
}

void recording_renderer_c::BlurGlow(float _strength)
{
    Record("BlurGlow").Number(_strength);
}

// Writes the same argument layout as DrawText, so the recorded name is what tells the two text
// paths apart.
void recording_renderer_c::PrintText(screen_font_c* _font, std::int32_t _x, std::int32_t _y,
                                     std::int32_t _width, std::int32_t _height, const char* _text,
                                     const vector3_c& _colour, float _transparency)
{
    Record("PrintText")
        .Object(_font)
        .Integer(_x)
        .Integer(_y)
        .Integer(_width)
        .Integer(_height)
        .Text(_text)
        .Vector(_colour)
        .Number(_transparency);
}

void recording_renderer_c::DrawText(screen_font_c* _font, std::int32_t _x, std::int32_t _y,
                                    std::int32_t _width, std::int32_t _height, const char* _text,
                                    const vector3_c& _colour, float _transparency)
{
    Record("DrawText")
        .Object(_font)
        .Integer(_x)
        .Integer(_y)
        .Integer(_width)
        .Integer(_height)
        .Text(_text)
        .Vector(_colour)
        .Number(_transparency);
}

// The entry is made before the base class writes, so it is there even if the writing throws. The
// stream is not among the recorded arguments.
void recording_renderer_c::PrintStatistics(std::ostream& _stream)
{
    Record("PrintStatistics");
    // The class name in front is needed: without it the call would come back to this override and
    // recurse without end.
    renderer_c::PrintStatistics(_stream);
}
