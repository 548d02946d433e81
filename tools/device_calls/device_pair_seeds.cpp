/*
 * Builds the starting inputs for the device-pair fuzz target, one for each entry of a table of
 * named recipes. A seed_c writes the device header when it is constructed, then its helpers and
 * the recipe's own calls append to the same byte stream. Beside the bytes it keeps a model of the
 * objects the target will be holding, because a handle is only a position among live objects. Each
 * recipe must therefore write its arguments in the order device_call_e gives and record created
 * and released objects in step with the calls. DevicePairSeeds runs each recipe on a new seed_c
 * and collects the names and bytes.
 */
#include "tools/device_calls/device_pair_seeds.h"

#include <functional>
#include <limits>
#include <tuple>
#include <utility>

namespace
{
// Writes a seed and keeps the list of objects the fuzz target will hold, so that a handle names
// an object by the order the target picks in.
class seed_c
{
public:
    // A 320 x 240 X8R8G8B8 device with a D24S8 depth buffer, processing vertices in hardware.
    seed_c()
    {
        // The header comes before any call and has no field markers, so these six writes must keep
        // the order of the format: behaviour, depth format, back-buffer format, width, height,
        // multisample type.
        out.Choice(behaviours_table, D3DCREATE_HARDWARE_VERTEXPROCESSING);
        out.Choice(depth_formats_table, D3DFMT_D24S8);
        out.Choice(formats_table, D3DFMT_X8R8G8B8);
        // Width and height are one raw byte each, so neither can go past 255, and 0 would ask for
        // the default instead of a size. The presentation recipe makes its readback surface 160 x
        // 120 to match these two bytes.
        out.Byte(160);
        out.Byte(120);
        out.Choice(multisamples_table, D3DMULTISAMPLE_NONE);
    }

    // Public because the recipes mix direct writes with the helpers below. Both append to this one
    // stream, so the order of the statements is the order of the bytes.
    device_call_writer_c out;

    // An object joins the target's list; its number is what Handle takes.
    int Made(device_object_e _kind)
    {
        // Numbers go up and are not reused after a release, so a recipe can hold on to one while
        // the position it stands for moves. With objects 0 and 1 of one kind, releasing 0 moves 1
        // from position 0 to position 0 + 0 = 0, and its number stays 1.
        objects.push_back({next, _kind});
        return next++;
    }
    void Released(int _object)
    {
        // Erasing keeps the order of the remaining entries, which Handle relies on when it counts
        // positions. A number that is not in the list, such as -1, removes nothing.
        std::erase_if(objects, [&](const entry_c& _entry) { return _entry.id == _object; });
    }
    // The handle of _object among the objects of _kinds; -1 for null.
    void Handle(unsigned _kinds, int _object, bool _foreign = false)
    {
        // Walks the list in creation order and counts the entries whose kind is in _kinds. With a
        // texture 0, a cube texture 1 and a surface 2, object 2 is written as 2 among lockables
        // but as 0 among surfaces. _kinds must be the set the call's argument takes, or the byte
        // picks another object.
        std::uint8_t index = 0, count = 0;
        for (const entry_c& entry : objects)
            if (entry.kind & _kinds)
            {
                // A number that is not among the matching entries leaves index at 0, which names
                // the first match, or null if there are none. Callers must pass a live object of
                // one of _kinds, or a negative number for null.
                if (entry.id == _object)
                    index = count;
                ++count;
            }
        // Null is the position one past the last match, so it depends on the list: with two
        // textures live it is 2, with none it is 0. Bit 7 carries the foreign flag, which leaves
        // seven bits for the position and so room for at most 127 matching objects.
        out.Byte(std::uint8_t((_object < 0 ? count : index) | (_foreign ? 0x80 : 0)));
    }

    // _made is the caller's statement of whether the devices will return an object. It changes no
    // byte of this call, only whether the list grows. Passing true for a refused creation, or
    // false for one that succeeds, would put later handles out of step with the target. The other
    // creation helpers use it in the same way.
    int Texture(UINT _width, UINT _height, UINT _levels, DWORD _usage = 0,
                D3DFORMAT _format = D3DFMT_A8R8G8B8, D3DPOOL _pool = D3DPOOL_MANAGED, bool _made = true)
    {
        out.Call(DEVICE_CALL_CREATE_TEXTURE);
        out.Flag(false);
        // The comma operator evaluates left to right, so the fields leave in the order written.
        // Passing these writes as arguments of one function would not give that guarantee.
        out.Count(_width), out.Count(_height), out.Count(_levels);
        out.Choice(usages_table, _usage), out.Choice(formats_table, _format), out.Choice(pools_table, _pool);
        return _made ? Made(DEVICE_OBJECT_TEXTURE) : -1;
    }
    // Writes one edge where Texture writes a width and a height, and fixes the format at A8R8G8B8.
    // The result is a kind of its own, but it shares the DEVICE_OBJECTS_TEXTURES positions with
    // plain textures.
    int Cube(UINT _edge, UINT _levels, DWORD _usage = 0, D3DPOOL _pool = D3DPOOL_MANAGED, bool _made = true)
    {
        out.Call(DEVICE_CALL_CREATE_CUBE_TEXTURE);
        out.Flag(false);
        out.Count(_edge), out.Count(_levels);
        out.Choice(usages_table, _usage), out.Choice(formats_table, D3DFMT_A8R8G8B8),
            out.Choice(pools_table, _pool);
        return _made ? Made(DEVICE_OBJECT_CUBE_TEXTURE) : -1;
    }
    // The default 64 bytes hold five whole 12-byte positions (60 bytes) with 4 bytes left over.
    // The draw recipe's limits are worked out from that.
    int VertexBuffer(UINT _length = 64, bool _made = true)
    {
        out.Call(DEVICE_CALL_CREATE_VERTEX_BUFFER);
        out.Flag(false);
        out.Count(_length), out.Choice(usages_table, 0), out.Choice(fvfs_table, D3DFVF_XYZ);
        out.Choice(pools_table, D3DPOOL_MANAGED);
        return _made ? Made(DEVICE_OBJECT_VERTEX_BUFFER) : -1;
    }
    // The default 32 bytes are 16 indices of D3DFMT_INDEX16. Passing a colour format is how a
    // recipe asks for a creation that should be refused.
    int IndexBuffer(UINT _length = 32, D3DFORMAT _format = D3DFMT_INDEX16, bool _made = true)
    {
        out.Call(DEVICE_CALL_CREATE_INDEX_BUFFER);
        out.Flag(false);
        out.Count(_length), out.Choice(usages_table, 0), out.Choice(formats_table, _format);
        out.Choice(pools_table, D3DPOOL_MANAGED);
        return _made ? Made(DEVICE_OBJECT_INDEX_BUFFER) : -1;
    }
    // Uses the system memory pool, which GetFrontBufferData requires of its destination surface.
    int PlainSurface(UINT _width, UINT _height, bool _made = true)
    {
        out.Call(DEVICE_CALL_CREATE_PLAIN_SURFACE);
        out.Flag(false);
        out.Count(_width), out.Count(_height), out.Choice(formats_table, D3DFMT_A8R8G8B8);
        out.Choice(pools_table, D3DPOOL_SYSTEMMEM);
        return _made ? Made(DEVICE_OBJECT_SURFACE) : -1;
    }
    // A declaration of one FLOAT3 position at _offset.
    int Declaration(WORD _offset, bool _no_output = false)
    {
        // After the output flag come the end-marker flag and the element count, then for that one
        // element its stream, offset, type, method, usage and usage index. The count has to agree
        // with the number of elements written, since the reader takes the following bytes on its
        // word.
        out.Call(DEVICE_CALL_CREATE_DECLARATION);
        out.Flag(_no_output), out.Flag(true), out.Count(1);
        out.Count(0), out.Count(_offset), out.Byte(D3DDECLTYPE_FLOAT3), out.Byte(D3DDECLMETHOD_DEFAULT);
        out.Byte(D3DDECLUSAGE_POSITION), out.Byte(0);
        // Without an output pointer no object can come back, so the list stays as it is and the
        // caller gets the number that Handle writes as null.
        return _no_output ? -1 : Made(DEVICE_OBJECT_DECLARATION);
    }
    void Release(int _object)
    {
        out.Call(DEVICE_CALL_RELEASE);
        // The handle has to be written before the entry goes: the target picks the object while it
        // is still in its list. The other way round, the number would not be found and the byte
        // would name the first object.
        Handle(DEVICE_OBJECTS_ANY, _object);
        Released(_object);
    }
    // Stream 0: _buffer of D3DFVF_XYZ vertices.
    void Stream(int _buffer)
    {
        // Sets the vertex format as well as the stream, so a draw after this has both. The last
        // two counts are the offset, 0, and the stride, 12, which is the three 4-byte floats of
        // D3DFVF_XYZ.
        out.Call(DEVICE_CALL_SET_FVF), out.Choice(fvfs_table, D3DFVF_XYZ);
        out.Call(DEVICE_CALL_SET_STREAM_SOURCE), out.Count(0), Handle(DEVICE_OBJECT_VERTEX_BUFFER, _buffer);
        out.Count(0), out.Count(12);
    }
    void Rect(LONG _left, LONG _top, LONG _right, LONG _bottom)
    {
        // Edges go out as unsigned counts, so a negative one would be sent as its 32-bit pattern,
        // -1 as 0xFFFFFFFF. Calls with an optional rectangle still read its four counts when the
        // flag says there is none, which is why recipes write Rect(0, 0, 0, 0) there.
        out.Count(std::uint32_t(_left)), out.Count(std::uint32_t(_top));
        out.Count(std::uint32_t(_right)), out.Count(std::uint32_t(_bottom));
    }

private:
    // One live object: the number given to the recipe and the single kind bit that Handle tests
    // against its mask.
    struct entry_c
    {
        int id;
        device_object_e kind;
    };
    // Kept in creation order, because a position in this order is what a handle byte means.
    std::vector<entry_c> objects;
    int next = 0;
};

// A seed's name and the function that writes its calls after the header.
struct recipe_c
{
    const char* name;
    std::function<void(seed_c&)> write;
};

// The calls have no length or separator, so a recipe must write every argument the reader takes,
// even where a flag makes it meaningless. One byte too few or too many would turn the rest of the
// seed into other calls. Most recipes put refused calls beside accepted ones, so that both
// devices' error paths are compared too.
const recipe_c recipes[] = {
    {"textures_on_stages",
     [](seed_c& s)
     {
         // Zero levels asks Direct3D for the full mip chain.
         const int texture = s.Texture(16, 8, 0);
         // Stage 16 is the first past the sixteen pixel samplers, 0 to 15. The null handle is
         // written as 1 here, since one texture is live.
         s.out.Call(DEVICE_CALL_SET_TEXTURE), s.out.Count(16), s.Handle(DEVICE_OBJECTS_TEXTURES, -1);
         s.out.Call(DEVICE_CALL_SET_TEXTURE), s.out.Count(0), s.Handle(DEVICE_OBJECTS_TEXTURES, texture);
         s.out.Call(DEVICE_CALL_GET_TEXTURE), s.out.Count(16), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_TEXTURE), s.out.Count(0), s.out.Flag(true);
         // Stage 3 has had nothing bound, so this asks for an empty stage, while the next call
         // asks for the one that holds the texture.
         s.out.Call(DEVICE_CALL_GET_TEXTURE), s.out.Count(3), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_TEXTURE), s.out.Count(0), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_SET_TEXTURE), s.out.Count(0), s.Handle(DEVICE_OBJECTS_TEXTURES, -1);
     }},
    {"streams_and_indices",
     [](seed_c& s)
     {
         const int buffer = s.VertexBuffer();
         const int indices = s.IndexBuffer();
         // Stream 16 is one past the sixteen streams, 0 to 15, that Direct3D 9 allows at most.
         s.out.Call(DEVICE_CALL_SET_STREAM_SOURCE), s.out.Count(16),
             s.Handle(DEVICE_OBJECT_VERTEX_BUFFER, -1);
         s.out.Count(0), s.out.Count(0);
         s.out.Call(DEVICE_CALL_SET_STREAM_SOURCE), s.out.Count(0),
             s.Handle(DEVICE_OBJECT_VERTEX_BUFFER, buffer);
         // Offset 12 and stride 12: the stream starts at the second vertex, so the getters below
         // have an offset other than 0 to report.
         s.out.Count(12), s.out.Count(12);
         for (std::uint8_t left_out : {0, 1, 2, 4})
             s.out.Call(DEVICE_CALL_GET_STREAM_SOURCE), s.out.Count(0), s.out.Byte(left_out);
         // The loop before this leaves out no output, then each of the three in turn by its bit.
         // This call leaves out none but asks for a stream past the last.
         s.out.Call(DEVICE_CALL_GET_STREAM_SOURCE), s.out.Count(16), s.out.Byte(0);
         s.out.Call(DEVICE_CALL_SET_INDICES), s.Handle(DEVICE_OBJECT_INDEX_BUFFER, indices);
         s.out.Call(DEVICE_CALL_GET_INDICES), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_INDICES), s.out.Flag(false);
     }},
    {"render_targets",
     [](seed_c& s)
     {
         const int texture = s.Texture(16, 8, 0);
         // Direct3D 9 has at most four render targets, 0 to 3, so index 4 is out of range. The
         // next call tries to take away target 0, which Direct3D does not allow to be null.
         s.out.Call(DEVICE_CALL_SET_RENDER_TARGET), s.out.Count(4), s.Handle(DEVICE_OBJECT_SURFACE, -1);
         s.out.Call(DEVICE_CALL_SET_RENDER_TARGET), s.out.Count(0), s.Handle(DEVICE_OBJECT_SURFACE, -1);
         s.out.Call(DEVICE_CALL_GET_SURFACE_LEVEL), s.Handle(DEVICE_OBJECTS_TEXTURES, texture);
         s.out.Choice(faces_table, 0), s.out.Count(0), s.out.Flag(false);
         // The level surface is a new object to the target, so it joins the list before any handle
         // can name it. The getter itself writes no number; the recipe has to record the object.
         const int level = s.Made(DEVICE_OBJECT_SURFACE);
         // The texture was made with usage 0, not D3DUSAGE_RENDERTARGET, so its level is not a
         // valid render target. Reading target 1 further down shows whether the binding was left
         // alone.
         s.out.Call(DEVICE_CALL_SET_RENDER_TARGET), s.out.Count(1), s.Handle(DEVICE_OBJECT_SURFACE, level);
         s.out.Call(DEVICE_CALL_GET_RENDER_TARGET), s.out.Count(4), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_RENDER_TARGET), s.out.Count(0), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_RENDER_TARGET), s.out.Count(1), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_RENDER_TARGET), s.out.Count(0), s.out.Flag(false);
         // The surface from the getter above is recorded though its number is not kept. With it
         // the list has two surfaces, so a null surface handle written after this would be 2 and
         // not 1.
         s.Made(DEVICE_OBJECT_SURFACE);
         // Asks for swap chain 1, then for back buffer 1 of chain 0, then for a valid pair without
         // and with an output pointer. The recipe creates no second swap chain.
         s.out.Call(DEVICE_CALL_GET_BACK_BUFFER), s.out.Count(1), s.out.Count(0), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_BACK_BUFFER), s.out.Count(0), s.out.Count(1), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_BACK_BUFFER), s.out.Count(0), s.out.Count(0), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_BACK_BUFFER), s.out.Count(0), s.out.Count(0), s.out.Flag(false);
     }},
    {"layout_and_programs",
     [](seed_c& s)
     {
         s.out.Call(DEVICE_CALL_GET_DECLARATION), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_FVF), s.out.Flag(true);
         // A normal without a position is tried first, then a plain position format, so the GetFVF
         // that follows can tell whether the first call left anything behind.
         s.out.Call(DEVICE_CALL_SET_FVF), s.out.Choice(fvfs_table, D3DFVF_NORMAL);
         s.out.Call(DEVICE_CALL_SET_FVF), s.out.Choice(fvfs_table, D3DFVF_XYZ);
         s.out.Call(DEVICE_CALL_GET_FVF), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_VERTEX_SHADER), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_PIXEL_SHADER), s.out.Flag(true);
         // Registers 254 to 257 cross the end of the 256 vertex constants, so the start is in
         // range and the end is not. The call after it writes registers 0 and 1, which are read
         // back below.
         s.out.Call(DEVICE_CALL_SET_VERTEX_CONSTANTS), s.out.Count(254), s.out.Count(4), s.out.Flag(false);
         s.out.Float(0.0f);
         s.out.Call(DEVICE_CALL_SET_VERTEX_CONSTANTS), s.out.Count(0), s.out.Count(2), s.out.Flag(false);
         s.out.Float(1.0f);
         s.out.Call(DEVICE_CALL_GET_VERTEX_CONSTANTS), s.out.Count(0), s.out.Count(1), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_VERTEX_CONSTANTS), s.out.Count(0), s.out.Count(2), s.out.Flag(false);
         // Registers 30 to 33 cross the end of the 32 float constants that ps_2_0 has.
         s.out.Call(DEVICE_CALL_SET_PIXEL_CONSTANTS), s.out.Count(30), s.out.Count(4), s.out.Flag(false);
         s.out.Float(0.0f);
         s.out.Call(DEVICE_CALL_GET_PIXEL_CONSTANTS), s.out.Count(0), s.out.Count(1), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_PIXEL_CONSTANTS), s.out.Count(0), s.out.Count(1), s.out.Flag(false);
         // Programs of the other kind and newer than the devices', and ones they take.
         for (const auto& [call, program] :
              {std::pair{DEVICE_CALL_CREATE_VERTEX_SHADER, 1}, std::pair{DEVICE_CALL_CREATE_VERTEX_SHADER, 4},
               std::pair{DEVICE_CALL_CREATE_PIXEL_SHADER, 5}})
             s.out.Call(call), s.out.Flag(false), s.out.Byte(std::uint8_t(program));
         // A program is a raw index byte, since Choice takes only tables of DWORD. Index 0 goes to
         // vertex shader creation and 1 to pixel shader creation; the loop above gave 1 to the
         // vertex side. Only these two creations are recorded as objects, so the three in the loop
         // are expected to return none.
         s.out.Call(DEVICE_CALL_CREATE_VERTEX_SHADER), s.out.Flag(false), s.out.Byte(0);
         const int vertex = s.Made(DEVICE_OBJECT_VERTEX_SHADER);
         s.out.Call(DEVICE_CALL_CREATE_PIXEL_SHADER), s.out.Flag(false), s.out.Byte(1);
         const int pixel = s.Made(DEVICE_OBJECT_PIXEL_SHADER);
         s.out.Call(DEVICE_CALL_SET_VERTEX_SHADER), s.Handle(DEVICE_OBJECT_VERTEX_SHADER, vertex);
         s.out.Call(DEVICE_CALL_SET_PIXEL_SHADER), s.Handle(DEVICE_OBJECT_PIXEL_SHADER, pixel);
         s.out.Call(DEVICE_CALL_GET_VERTEX_SHADER), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_PIXEL_SHADER), s.out.Flag(false);
         // Among objects of any kind the vertex shader is position 0 and the pixel shader 1. The
         // declaration made next is therefore 2 when it is described, but 0 when
         // SetVertexDeclaration takes it, as that argument counts declarations alone.
         s.out.Call(DEVICE_CALL_DESCRIBE), s.Handle(DEVICE_OBJECTS_ANY, vertex), s.out.Count(0),
             s.out.Flag(false);
         const int declaration = s.Declaration(0);
         s.Declaration(0, true);
         s.out.Call(DEVICE_CALL_SET_DECLARATION), s.Handle(DEVICE_OBJECT_DECLARATION, declaration);
         s.out.Call(DEVICE_CALL_GET_DECLARATION), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_DESCRIBE), s.Handle(DEVICE_OBJECTS_ANY, declaration), s.out.Count(0);
         s.out.Flag(false);
     }},
    {"states",
     [](seed_c& s)
     {
         s.out.Call(DEVICE_CALL_SET_RENDER_STATE), s.out.Choice(render_states_table, D3DRS_COUNT);
         s.out.Choice(values_table, 0);
         s.out.Call(DEVICE_CALL_SET_RENDER_STATE), s.out.Choice(render_states_table, D3DRS_CULLMODE);
         s.out.Choice(values_table, 1);
         s.out.Call(DEVICE_CALL_GET_RENDER_STATE), s.out.Choice(render_states_table, D3DRS_ZENABLE),
             s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_RENDER_STATE), s.out.Choice(render_states_table, D3DRS_CULLMODE);
         s.out.Flag(false);
         // Stage 8 is one past the eight texture stages, 0 to 7. The sampler call below does the
         // same with 16, one past the last pixel sampler.
         s.out.Call(DEVICE_CALL_SET_STAGE_STATE), s.out.Count(8), s.out.Count(D3DTSS_COLOROP);
         s.out.Choice(values_table, D3DTOP_DISABLE);
         s.out.Call(DEVICE_CALL_GET_STAGE_STATE), s.out.Count(0), s.out.Count(D3DTSS_COLOROP),
             s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_STAGE_STATE), s.out.Count(0), s.out.Count(D3DTSS_COLOROP),
             s.out.Flag(false);
         s.out.Call(DEVICE_CALL_SET_SAMPLER_STATE), s.out.Count(16), s.out.Count(D3DSAMP_MAGFILTER);
         s.out.Choice(values_table, D3DTEXF_POINT);
         s.out.Call(DEVICE_CALL_GET_SAMPLER_STATE), s.out.Count(0), s.out.Count(D3DSAMP_MAGFILTER),
             s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_SAMPLER_STATE), s.out.Count(0), s.out.Count(D3DSAMP_MAGFILTER);
         s.out.Flag(false);
         // The matrix is withheld, yet its 16 floats are still written because the reader consumes
         // them either way. The material and light calls below keep to the same rule.
         s.out.Call(DEVICE_CALL_SET_TRANSFORM), s.out.Choice(transforms_table, D3DTS_VIEW), s.out.Flag(true);
         for (int i = 0; i < 16; ++i)
             s.out.Float(0.0f);
         // Every fifth element, 0, 5, 10 and 15, is the diagonal of a 4 x 4 matrix, so this is 2
         // on the diagonal and 0 elsewhere. It differs from the identity, so a set that had no
         // effect would show in GetTransform.
         s.out.Call(DEVICE_CALL_SET_TRANSFORM), s.out.Choice(transforms_table, D3DTS_VIEW), s.out.Flag(false);
         for (int i = 0; i < 16; ++i)
             s.out.Float(i % 5 == 0 ? 2.0f : 0.0f);
         s.out.Call(DEVICE_CALL_GET_TRANSFORM), s.out.Choice(transforms_table, D3DTS_VIEW), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_TRANSFORM), s.out.Choice(transforms_table, D3DTS_VIEW), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_SET_MATERIAL), s.out.Flag(true);
         for (int i = 0; i < 17; ++i)
             s.out.Float(0.5f);
         // 17 floats fill a D3DMATERIAL9: four colours of four components, and the power.
         s.out.Call(DEVICE_CALL_SET_MATERIAL), s.out.Flag(false);
         for (int i = 0; i < 17; ++i)
             s.out.Float(0.5f);
         s.out.Call(DEVICE_CALL_GET_MATERIAL), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_MATERIAL), s.out.Flag(false);
         // 25 floats follow the type, as in D3DLIGHT9: three colours (12), position and direction
         // (6), then range, falloff, three attenuations and two angles (7).
         s.out.Call(DEVICE_CALL_SET_LIGHT), s.out.Count(0), s.out.Flag(true);
         s.out.Choice(light_types_table, D3DLIGHT_DIRECTIONAL);
         for (int i = 0; i < 25; ++i)
             s.out.Float(1.0f);
         // Light 9 has been neither set nor enabled here, so there is nothing to return.
         s.out.Call(DEVICE_CALL_GET_LIGHT), s.out.Count(9), s.out.Flag(false);
         // Light 2 has not been set either, but Direct3D gives a light enabled in that state
         // default directional properties. The GetLight at the end of the recipe reads those
         // defaults, so it has to come after this call.
         s.out.Call(DEVICE_CALL_LIGHT_ENABLE), s.out.Count(2), s.out.Choice(values_table, 1);
         s.out.Call(DEVICE_CALL_GET_LIGHT_ENABLE), s.out.Count(2), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_LIGHT_ENABLE), s.out.Count(2), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_LIGHT), s.out.Count(2), s.out.Flag(false);
     }},
    {"viewport_and_scissor",
     [](seed_c& s)
     {
         struct viewport_c
         {
             bool none;
             std::uint32_t x, y, width, height;
             float min_z, max_z;
         };
         // The cases are no viewport, a right edge of 150 + 100 = 250, an x + width that wraps
         // (0xFFFFFF00 + 0x200 is 0x100 in 32 bits), a depth range running backwards, and a NaN
         // depth, for which every ordered comparison is false. The ordinary viewport comes last,
         // so that the GetViewport below has a known one to read.
         const viewport_c viewports[] = {
             {true, 0, 0, 0, 0, 0.0f, 1.0f},
             {false, 150, 0, 100, 50, 0.0f, 1.0f},
             {false, 0xFFFFFF00u, 0, 0x200, 50, 0.0f, 1.0f},
             {false, 0, 0, 100, 50, 1.0f, 0.25f},
             {false, 0, 0, 100, 50, std::numeric_limits<float>::quiet_NaN(), 1.0f},
             {false, 10, 10, 100, 50, 0.25f, 0.5f}};
         for (const viewport_c& v : viewports)
         {
             s.out.Call(DEVICE_CALL_SET_VIEWPORT), s.out.Flag(v.none);
             s.out.Count(v.x), s.out.Count(v.y), s.out.Count(v.width), s.out.Count(v.height);
             s.out.Float(v.min_z), s.out.Float(v.max_z);
         }
         s.out.Call(DEVICE_CALL_GET_VIEWPORT), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_VIEWPORT), s.out.Flag(false);
         // Four zero counts follow the flag that says there is no rectangle, to keep the stream
         // aligned for the next call.
         s.out.Call(DEVICE_CALL_SET_SCISSOR), s.out.Flag(true), s.Rect(0, 0, 0, 0);
         s.out.Call(DEVICE_CALL_SET_SCISSOR), s.out.Flag(false), s.Rect(10, 10, 50, 50);
         // The header made the device with hardware vertex processing and not mixed, so this asks
         // for a mode the device was not created to switch to. The getter shows what came of it.
         s.out.Call(DEVICE_CALL_SET_SOFTWARE_PROCESSING), s.out.Choice(values_table, 1);
         s.out.Call(DEVICE_CALL_GET_SOFTWARE_PROCESSING);
     }},
    {"frames_and_the_device",
     [](seed_c& s)
     {
         // Ends a scene that was not begun, then begins one twice. Present follows while the scene
         // is still open, and the scene is closed only after it.
         s.out.Call(DEVICE_CALL_END_SCENE);
         s.out.Call(DEVICE_CALL_BEGIN_SCENE), s.out.Call(DEVICE_CALL_BEGIN_SCENE);
         s.out.Call(DEVICE_CALL_PRESENT), s.out.Flag(false), s.Rect(0, 0, 0, 0), s.out.Flag(false),
             s.Rect(0, 0, 0, 0);
         s.out.Choice(windows_table, 0);
         s.out.Call(DEVICE_CALL_END_SCENE);
         s.out.Call(DEVICE_CALL_GET_DIRECT3D), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_DIRECT3D), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_DEVICE_CAPS), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_DEVICE_CAPS), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_DISPLAY_MODE), s.out.Count(0), s.out.Flag(true);
         // Swap chain 1 is asked for between the two calls on chain 0, one without an output
         // pointer and one with it.
         s.out.Call(DEVICE_CALL_GET_DISPLAY_MODE), s.out.Count(1), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_DISPLAY_MODE), s.out.Count(0), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_TEST_COOPERATIVE_LEVEL);
         // The Direct3D objects' checks.
         s.out.Call(DEVICE_CALL_CHECK_DEVICE_FORMAT), s.out.Count(0),
             s.out.Choice(device_types_table, D3DDEVTYPE_HAL);
         // Asks whether an L8 texture can be used with an X8R8G8B8 display. This check and the
         // four after it write the HAL device type straight after the adapter.
         s.out.Choice(formats_table, D3DFMT_X8R8G8B8), s.out.Choice(usages_table, 0);
         s.out.Choice(resource_types_table, D3DRTYPE_TEXTURE), s.out.Choice(formats_table, D3DFMT_L8);
         s.out.Call(DEVICE_CALL_CHECK_DEVICE_TYPE), s.out.Count(0),
             s.out.Choice(device_types_table, D3DDEVTYPE_HAL);
         s.out.Choice(formats_table, D3DFMT_X8R8G8B8), s.out.Choice(formats_table, D3DFMT_X8R8G8B8);
         s.out.Choice(values_table, 1);
         s.out.Call(DEVICE_CALL_CHECK_DEPTH_STENCIL_MATCH), s.out.Count(0);
         s.out.Choice(device_types_table, D3DDEVTYPE_HAL), s.out.Choice(formats_table, D3DFMT_X8R8G8B8);
         // The same pair of back-buffer and depth formats as the header gives the device.
         s.out.Choice(formats_table, D3DFMT_X8R8G8B8), s.out.Choice(depth_formats_table, D3DFMT_D24S8);
         s.out.Call(DEVICE_CALL_CHECK_MULTISAMPLE), s.out.Count(0),
             s.out.Choice(device_types_table, D3DDEVTYPE_HAL);
         s.out.Choice(formats_table, D3DFMT_X8R8G8B8), s.out.Choice(values_table, 1);
         s.out.Choice(multisamples_table, D3DMULTISAMPLE_NONE), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_D3D_GET_DEVICE_CAPS), s.out.Count(0),
             s.out.Choice(device_types_table, D3DDEVTYPE_HAL);
         s.out.Choice(formats_table, D3DFMT_X8R8G8B8), s.out.Flag(false);
         // Must stay last: once the device's own reference is gone, the target makes no more
         // device calls.
         s.out.Call(DEVICE_CALL_RELEASE_DEVICE);
     }},
    {"buffers",
     [](seed_c& s)
     {
         const int buffer = s.VertexBuffer();
         const int indices = s.IndexBuffer();
         const auto lock = [&](int _object, UINT _offset, UINT _size, bool _no_output)
         {
             // Buffers of both kinds share one numbering here, so the vertex buffer is 0, the
             // index buffer 1 and null 2.
             s.out.Call(DEVICE_CALL_LOCK_BUFFER), s.Handle(DEVICE_OBJECTS_BUFFERS, _object);
             s.out.Count(_offset), s.out.Count(_size), s.out.Choice(lock_flags_table, 0),
                 s.out.Flag(_no_output);
         };
         const auto unlock = [&](int _object)
         { s.out.Call(DEVICE_CALL_UNLOCK_BUFFER), s.Handle(DEVICE_OBJECTS_BUFFERS, _object); };
         // Ranges a 64-byte buffer cannot give: 32 + 48 = 80 runs past the end, 65 starts past it,
         // and 16 + 0xFFFFFFF8 wraps to 8 in 32 bits, which looks small to a check that adds
         // first. The fourth lock has a good range but no output pointer.
         lock(buffer, 32, 48, false);
         lock(buffer, 65, 0, false);
         lock(buffer, 16, 0xFFFFFFF8u, false);
         lock(buffer, 0, 0, true);
         // Unlocks after nothing but refused locks, so the devices are compared on an unlock
         // without a matching lock.
         unlock(buffer);
         // 48 + 16 = 64 ends exactly at the end of the buffer, the largest range that fits from
         // this offset. FILL then takes open lock 0, so it must come before the unlock.
         lock(buffer, 48, 16, false);
         s.out.Call(DEVICE_CALL_FILL), s.out.Count(0), s.out.Byte(7), s.out.Byte(3);
         unlock(buffer);
         // Offset 64 is the end itself, with a size of 0. The locks after it use offset 0 and size
         // 0, which in Direct3D means the whole buffer.
         lock(buffer, 64, 0, false);
         lock(buffer, 0, 0, false);
         unlock(buffer);
         lock(buffer, 0, 0, false);
         unlock(buffer);
         // 16 + 17 = 33 is one byte more than the index buffer's 32.
         lock(indices, 16, 17, false);
         s.out.Call(DEVICE_CALL_DESCRIBE), s.Handle(DEVICE_OBJECTS_ANY, buffer), s.out.Count(0),
             s.out.Flag(true);
         s.out.Call(DEVICE_CALL_DESCRIBE), s.Handle(DEVICE_OBJECTS_ANY, indices), s.out.Count(0),
             s.out.Flag(true);
         s.out.Call(DEVICE_CALL_DESCRIBE), s.Handle(DEVICE_OBJECTS_ANY, buffer), s.out.Count(0),
             s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_DEVICE), s.Handle(DEVICE_OBJECTS_ANY, buffer), s.out.Flag(false);
         // The added reference comes before the release, so the release does not drop the last one
         // the target holds. The seed's list still loses the entry, and no handle follows it here.
         s.out.Call(DEVICE_CALL_ADD_REF), s.Handle(DEVICE_OBJECTS_ANY, indices);
         s.Release(indices);
     }},
    {"texture_levels",
     [](seed_c& s)
     {
         // A full chain for 16 x 8 is 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1: five levels, 0 to 4.
         // The cube of edge 8 has four, 0 to 3. The level numbers below are chosen against these
         // limits.
         const int texture = s.Texture(16, 8, 0);
         const int cube = s.Cube(8, 0);
         // Level 5 is the first past the texture's chain, so no surface is recorded for it. The
         // next call names a real level but gives no output pointer, so it records none either.
         s.out.Call(DEVICE_CALL_GET_SURFACE_LEVEL), s.Handle(DEVICE_OBJECTS_TEXTURES, texture);
         s.out.Choice(faces_table, 0), s.out.Count(5), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_GET_SURFACE_LEVEL), s.Handle(DEVICE_OBJECTS_TEXTURES, texture);
         s.out.Choice(faces_table, 0), s.out.Count(0), s.out.Flag(true);
         s.out.Call(DEVICE_CALL_DESCRIBE), s.Handle(DEVICE_OBJECTS_ANY, texture), s.out.Count(5),
             s.out.Flag(false);
         s.out.Call(DEVICE_CALL_DESCRIBE), s.Handle(DEVICE_OBJECTS_ANY, texture), s.out.Count(0),
             s.out.Flag(true);
         s.out.Call(DEVICE_CALL_DESCRIBE), s.Handle(DEVICE_OBJECTS_ANY, cube), s.out.Count(1),
             s.out.Flag(false);
         const auto lock = [&](int _object, DWORD _face, UINT _level, bool _with_rect, RECT _rect)
         {
             s.out.Call(DEVICE_CALL_LOCK_RECT), s.Handle(DEVICE_OBJECTS_LOCKABLE, _object);
             s.out.Choice(faces_table, _face), s.out.Count(_level), s.out.Flag(_with_rect);
             // The rectangle is written whether or not _with_rect is set, as the reader takes its
             // four counts in both cases. Callers without one pass {}, which gives zeros.
             s.Rect(_rect.left, _rect.top, _rect.right, _rect.bottom);
             s.out.Choice(lock_flags_table, 0), s.out.Flag(false);
         };
         const auto unlock = [&](int _object, DWORD _face, UINT _level)
         {
             s.out.Call(DEVICE_CALL_UNLOCK_RECT), s.Handle(DEVICE_OBJECTS_LOCKABLE, _object);
             s.out.Choice(faces_table, _face), s.out.Count(_level);
         };
         lock(texture, 0, 5, false, {});
         unlock(texture, 0, 5);
         // Level 1 exists but has not been locked, unlike level 5 just above, which does not
         // exist.
         unlock(texture, 0, 1);
         s.out.Call(DEVICE_CALL_GET_SURFACE_LEVEL), s.Handle(DEVICE_OBJECTS_TEXTURES, cube);
         // Cube faces run from 0 to 5, so 6 is the first that is not there. The lock that follows
         // has a valid face and takes level 4, one past the cube's last.
         s.out.Choice(faces_table, 6), s.out.Count(0), s.out.Flag(false);
         lock(cube, D3DCUBEMAP_FACE_NEGATIVE_Z, 4, false, {});
         s.out.Call(DEVICE_CALL_GET_SURFACE_LEVEL), s.Handle(DEVICE_OBJECTS_TEXTURES, texture);
         s.out.Choice(faces_table, 0), s.out.Count(0), s.out.Flag(false);
         const int level = s.Made(DEVICE_OBJECT_SURFACE);
         // Rectangles against the 16 x 8 level: a right edge of 17, a bottom edge of 9, then an
         // empty one whose left and right are both 4. The last, 15,7 to 16,8, is the single texel
         // in the far corner and is valid, so it gives FILL an open lock to write through.
         lock(level, 0, 0, true, {8, 0, 17, 8});
         lock(level, 0, 0, true, {0, 4, 16, 9});
         lock(level, 0, 0, true, {4, 4, 4, 8});
         lock(level, 0, 0, true, {15, 7, 16, 8});
         s.out.Call(DEVICE_CALL_FILL), s.out.Count(0), s.out.Byte(1), s.out.Byte(1);
         unlock(level, 0, 0);
         // Written out by hand because the lock lambda always supplies an output pointer.
         s.out.Call(DEVICE_CALL_LOCK_RECT), s.Handle(DEVICE_OBJECTS_LOCKABLE, level),
             s.out.Choice(faces_table, 0);
         s.out.Count(0), s.out.Flag(false), s.Rect(0, 0, 0, 0), s.out.Choice(lock_flags_table, 0),
             s.out.Flag(true);
         // Locks the same level as before, now through the texture and not through its surface,
         // once the surface's lock has been closed.
         lock(texture, 0, 0, false, {});
         unlock(texture, 0, 0);
         s.out.Call(DEVICE_CALL_DESCRIBE), s.Handle(DEVICE_OBJECTS_ANY, level), s.out.Count(0),
             s.out.Flag(true);
         s.out.Call(DEVICE_CALL_GET_DEVICE), s.Handle(DEVICE_OBJECTS_ANY, level), s.out.Flag(false);
         // The surface goes before the texture it belongs to. Each Release takes its position from
         // the list as it stands then: 2 for the level, after the texture and the cube, and 0 for
         // the texture.
         s.Release(level);
         s.Release(texture);
     }},
    {"draws",
     [](seed_c& s)
     {
         s.out.Call(DEVICE_CALL_SET_FVF), s.out.Choice(fvfs_table, D3DFVF_XYZ);
         // Draws before any stream is bound: first with a count of 0, then with one triangle.
         s.out.Call(DEVICE_CALL_DRAW_PRIMITIVE), s.out.Choice(primitives_table, D3DPT_TRIANGLELIST);
         s.out.Count(0), s.out.Count(0);
         s.out.Call(DEVICE_CALL_DRAW_PRIMITIVE), s.out.Choice(primitives_table, D3DPT_TRIANGLELIST);
         s.out.Count(0), s.out.Count(1);
         const int buffer = s.VertexBuffer();
         const int indices = s.IndexBuffer();
         // 64 bytes at stride 12 give vertices 0 to 4. A triangle from vertex 2 uses 2 to 4 and
         // ends at byte 60, so it fits; from vertex 3 it needs vertex 5, which ends at 72. The
         // loop then tries a primitive type past the last, 6, and a point count far beyond the
         // buffer.
         s.Stream(buffer);
         for (const auto& [type, start, count] :
              {std::tuple{D3DPT_TRIANGLELIST, 2u, 1u}, std::tuple{D3DPT_TRIANGLELIST, 3u, 1u},
               std::tuple{D3DPRIMITIVETYPE(7), 0u, 1u}, std::tuple{D3DPT_POINTLIST, 0u, 0x01000000u}})
         {
             s.out.Call(DEVICE_CALL_DRAW_PRIMITIVE), s.out.Choice(primitives_table, type);
             s.out.Count(start), s.out.Count(count);
         }
         const auto indexed = [&](INT _base, UINT _start)
         {
             s.out.Call(DEVICE_CALL_DRAW_INDEXED_PRIMITIVE),
                 s.out.Choice(primitives_table, D3DPT_TRIANGLELIST);
             // The base vertex is four raw bytes, as it is signed and the format does not make it
             // a count. After it come the minimum index 0, three vertices, the start index and one
             // primitive.
             s.out.Word(std::uint32_t(_base)), s.out.Count(0), s.out.Count(3), s.out.Count(_start),
                 s.out.Count(1);
         };
         // Made before SetIndices, so there is no index buffer bound for this draw.
         indexed(0, 0);
         s.out.Call(DEVICE_CALL_SET_INDICES), s.Handle(DEVICE_OBJECT_INDEX_BUFFER, indices);
         // The buffer holds 16 indices, 0 to 15. A triangle from 13 reads 13 to 15 and just fits;
         // from 14 it would read index 16.
         indexed(0, 13);
         indexed(0, 14);
         // Base 3 moves the range of three vertices from 0 to 2 up to 3 to 5, and vertex 5 is past
         // the end of the vertex buffer.
         indexed(3, 0);
         // Draws from memory.
         const auto up = [&](D3DPRIMITIVETYPE _type, UINT _count, UINT _stride, bool _no_vertices)
         {
             s.out.Call(DEVICE_CALL_DRAW_PRIMITIVE_UP), s.out.Choice(primitives_table, _type);
             s.out.Count(_count), s.out.Count(_stride), s.out.Flag(_no_vertices), s.out.Byte(0);
         };
         // No vertices, then a stride of 0, then a stride of 8 that is shorter than the 12 bytes
         // of the current vertex format, and at last a draw with nothing wrong in it.
         up(D3DPT_TRIANGLELIST, 1, 12, true);
         up(D3DPT_TRIANGLELIST, 1, 0, false);
         up(D3DPT_POINTLIST, 4, 8, false);
         up(D3DPT_TRIANGLELIST, 1, 12, false);
         const auto indexed_up = [&](UINT _vertices, D3DFORMAT _format)
         {
             s.out.Call(DEVICE_CALL_DRAW_INDEXED_PRIMITIVE_UP),
                 s.out.Choice(primitives_table, D3DPT_TRIANGLELIST);
             s.out.Count(0), s.out.Count(_vertices), s.out.Count(1), s.out.Choice(formats_table, _format);
             // Neither pointer is left out. The indices start at 0 and go up by 1, so one triangle
             // uses 0, 1 and 2, with a vertex stride of 12.
             s.out.Flag(false), s.out.Flag(false), s.out.Count(0), s.out.Count(1), s.out.Count(12),
                 s.out.Byte(0);
         };
         // Two vertices allow indices 0 and 1, so index 2 is out of range. The next call has
         // enough vertices but names a colour format for its indices.
         indexed_up(2, D3DFMT_INDEX16);
         indexed_up(3, D3DFMT_A8R8G8B8);
         // Direct3D unbinds the index buffer after DrawIndexedPrimitiveUP. Binding one just before
         // the accepted draw lets the GetIndices at the end show whether both devices do so.
         s.out.Call(DEVICE_CALL_SET_INDICES), s.Handle(DEVICE_OBJECT_INDEX_BUFFER, indices);
         indexed_up(3, D3DFMT_INDEX16);
         s.out.Call(DEVICE_CALL_GET_INDICES), s.out.Flag(false);
     }},
    {"clear",
     [](seed_c& s)
     {
         const auto clear = [&](std::uint32_t _count, bool _with_rects, DWORD _flags)
         {
             // The count is written as given even without rectangles, and the loop below then
             // writes none, as the reader expects. With rectangles the format allows at most 16,
             // so _count must stay within that.
             s.out.Call(DEVICE_CALL_CLEAR), s.out.Count(_count), s.out.Flag(_with_rects);
             for (std::uint32_t i = 0; _with_rects && i < _count; ++i)
                 s.Rect(0, 0, 8, 8);
             // The colour is four raw bytes and not a choice, followed by the depth and the
             // stencil value.
             s.out.Choice(clear_flags_table, _flags), s.out.Word(0xFF336699u), s.out.Float(1.0f);
             s.out.Choice(values_table, 0);
         };
         // A count of 1 with no rectangles, then rectangles with a count of 0: the two ways in
         // which count and pointer disagree. After them come two equal rectangles clearing colour,
         // depth and stencil, which the D24S8 buffer has, and a clear of the whole target.
         clear(1, false, D3DCLEAR_TARGET);
         clear(0, true, D3DCLEAR_TARGET);
         clear(2, true, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
         clear(0, false, D3DCLEAR_TARGET);
     }},
    {"resources",
     [](seed_c& s)
     {
         // Written out by hand because the Texture helper always asks for an output.
         s.out.Call(DEVICE_CALL_CREATE_TEXTURE), s.out.Flag(true), s.out.Count(8), s.out.Count(8),
             s.out.Count(1);
         s.out.Choice(usages_table, 0), s.out.Choice(formats_table, D3DFMT_A8R8G8B8);
         s.out.Choice(pools_table, D3DPOOL_MANAGED);
         // Each call from here on has one thing out of bounds: a zero width, an unknown format, a
         // render target in the managed pool, six levels where 16 x 8 has five, and a width of
         // 8192. They pass _made as false, so none of them takes a place in the list.
         s.Texture(0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
         s.Texture(8, 8, 1, 0, D3DFORMAT(12345), D3DPOOL_MANAGED, false);
         s.Texture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
         s.Texture(16, 8, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
         s.Texture(8192, 1, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, false);
         s.Cube(8, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_MANAGED, false);
         // An edge of 8 has four levels, so five is one too many.
         s.Cube(8, 5, 0, D3DPOOL_MANAGED, false);
         s.VertexBuffer(0, false);
         s.IndexBuffer(32, D3DFMT_A8R8G8B8, false);
         s.PlainSurface(16385, 1, false);
         s.Declaration(0, true);
         // The first object this recipe records, so its handle is 0. If a device did return an
         // object for one of the calls above, that object would hold position 0 and the calls
         // below would act on it instead.
         const int texture = s.Texture(8, 8, 1);
         s.out.Call(DEVICE_CALL_GET_DEVICE), s.Handle(DEVICE_OBJECTS_ANY, texture), s.out.Flag(false);
         s.Release(texture);
     }},
    {"presentation",
     [](seed_c& s)
     {
         // Left and right are both 4, so the source rectangle is empty. The destination's four
         // counts follow although its flag is off.
         s.out.Call(DEVICE_CALL_PRESENT), s.out.Flag(true), s.Rect(4, 4, 4, 8), s.out.Flag(false),
             s.Rect(0, 0, 0, 0);
         s.out.Choice(windows_table, 0);
         s.out.Call(DEVICE_CALL_PRESENT), s.out.Flag(false), s.Rect(0, 0, 0, 0), s.out.Flag(false),
             s.Rect(0, 0, 0, 0);
         // Window choices follow the order none, the device's, one that is not there, so this
         // presents to a window that does not exist.
         s.out.Choice(windows_table, 2);
         // One surface of the size in the header and one only 8 rows high, so the front-buffer
         // reads below differ in whether the picture fits.
         const int surface = s.PlainSurface(160, 120);
         const int narrow = s.PlainSurface(160, 8);
         // Swap chain 1, then the surface that is too low, then the valid pair.
         s.out.Call(DEVICE_CALL_GET_FRONT_BUFFER_DATA), s.out.Count(1),
             s.Handle(DEVICE_OBJECT_SURFACE, surface);
         s.out.Call(DEVICE_CALL_GET_FRONT_BUFFER_DATA), s.out.Count(0),
             s.Handle(DEVICE_OBJECT_SURFACE, narrow);
         s.out.Call(DEVICE_CALL_GET_FRONT_BUFFER_DATA), s.out.Count(0),
             s.Handle(DEVICE_OBJECT_SURFACE, surface);
         s.out.Call(DEVICE_CALL_GET_BACK_BUFFER), s.out.Count(0), s.out.Count(0), s.out.Flag(false);
         // Recorded as the third surface, so back is written as 2 and a null surface handle as 3
         // from here on.
         const int back = s.Made(DEVICE_OBJECT_SURFACE);
         // The back buffer is not a system memory surface, so it is the wrong kind of destination
         // for this read.
         s.out.Call(DEVICE_CALL_GET_FRONT_BUFFER_DATA), s.out.Count(0), s.Handle(DEVICE_OBJECT_SURFACE, back);
         // A cleared back buffer, presented and read back.
         s.out.Call(DEVICE_CALL_CLEAR), s.out.Count(0), s.out.Flag(false),
             s.out.Choice(clear_flags_table, D3DCLEAR_TARGET);
         s.out.Word(0xFF336699u), s.out.Float(1.0f), s.out.Choice(values_table, 0);
         s.out.Call(DEVICE_CALL_PRESENT), s.out.Flag(false), s.Rect(0, 0, 0, 0), s.out.Flag(false),
             s.Rect(0, 0, 0, 0);
         s.out.Choice(windows_table, 1);
         // Has to follow the present, which is what brings the cleared picture to the front. The
         // lock after it opens the surface that received the copy.
         s.out.Call(DEVICE_CALL_GET_FRONT_BUFFER_DATA), s.out.Count(0),
             s.Handle(DEVICE_OBJECT_SURFACE, surface);
         s.out.Call(DEVICE_CALL_LOCK_RECT), s.Handle(DEVICE_OBJECTS_LOCKABLE, surface),
             s.out.Choice(faces_table, 0);
         s.out.Count(0), s.out.Flag(false), s.Rect(0, 0, 0, 0), s.out.Choice(lock_flags_table, 0),
             s.out.Flag(false);
         // The source is null while the destination is a real surface, so only the first argument
         // is at fault. Both rectangles are off but still take their four counts.
         s.out.Call(DEVICE_CALL_STRETCH_RECT), s.Handle(DEVICE_OBJECT_SURFACE, -1), s.out.Flag(false),
             s.Rect(0, 0, 0, 0);
         s.Handle(DEVICE_OBJECT_SURFACE, back), s.out.Flag(false), s.Rect(0, 0, 0, 0),
             s.out.Choice(values_table, 0);
         // Sets a ramp on chain 1 and then reads chain 0, so any spill from one to the other would
         // show. The same ramp is then set on chain 0 and read again.
         s.out.Call(DEVICE_CALL_SET_GAMMA_RAMP), s.out.Count(1), s.out.Choice(values_table, 0),
             s.out.Flag(false);
         s.out.Byte(9);
         s.out.Call(DEVICE_CALL_GET_GAMMA_RAMP), s.out.Count(0), s.out.Flag(false);
         s.out.Call(DEVICE_CALL_SET_GAMMA_RAMP), s.out.Count(0), s.out.Choice(values_table, 0),
             s.out.Flag(false);
         s.out.Byte(9);
         s.out.Call(DEVICE_CALL_GET_GAMMA_RAMP), s.out.Count(0), s.out.Flag(false);
     }},
    {"palettes",
     [](seed_c& s)
     {
         // Palette 3 is given no entries, and palette 4 is made current without ever having been
         // set. Palette 5 goes through the proper order, set first and then made current.
         s.out.Call(DEVICE_CALL_SET_PALETTE), s.out.Count(3), s.out.Flag(true), s.out.Byte(0);
         s.out.Call(DEVICE_CALL_SET_CURRENT_PALETTE), s.out.Count(4);
         s.out.Call(DEVICE_CALL_SET_PALETTE), s.out.Count(5), s.out.Flag(false), s.out.Byte(0);
         s.out.Call(DEVICE_CALL_SET_CURRENT_PALETTE), s.out.Count(5);
     }},
};
} // namespace

// Returns the seeds in the order of the recipes table, each under its recipe's name.
std::vector<device_pair_seed_c> DevicePairSeeds()
{
    std::vector<device_pair_seed_c> seeds;
    for (const recipe_c& recipe : recipes)
    {
        // Constructed inside the loop so that each seed starts with its own header, an empty
        // object list and numbers from 0. Sharing one would run the recipes together and carry
        // objects from one to the next.
        seed_c seed;
        recipe.write(seed);
        seeds.push_back({recipe.name, seed.out.Bytes()});
    }
    return seeds;
}
