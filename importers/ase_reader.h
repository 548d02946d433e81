// The text export format of the 3ds Max ASCII exporter: scene colours and an environment map, a
// material list with sub-materials and texture maps, geometry objects (one mesh each, one part per
// material), cameras and lights, read into an engine scene.
//
// The format's y and z axes are the engine's z and y: every position, normal, direction and scale
// is read with the two exchanged, matrices with their second and third rows and columns exchanged,
// and triangles with their corners reversed so that the mirror keeps the winding. Texture
// coordinates are read as (u, 1 - v).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/maths.h"
#include "base/path.h"
#include "base/string.h"
#include "base/vector_helpers.h"

class ifs_file_c;
class material_c;
class renderer_c;
class scene_c;

// True when the 23 bytes from the image's read position are "*3DSMAX_ASCIIEXPORT\t200".
bool IsAseFile(const ifs_file_c& _file);

// One texture map block.
struct ase_map_c
{
    std::string className;
    float amount = 1.0f;
    // Only the part after the last backslash: bitmaps are found in the export's own directory.
    std::string bitmap;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float uTiling = 1.0f;
    float vTiling = 1.0f;
    float angle = 0.0f;
    bool filter = true;
    std::vector<ase_map_c> children;
};

// One material of the list: the engine material it fills and its sub-materials.
struct ase_material_c
{
    explicit ase_material_c(renderer_c* _renderer);
    ~ase_material_c();

    std::unique_ptr<material_c> material;
    std::vector<std::unique_ptr<ase_material_c>> subMaterials;
};

// One node transform block.
struct ase_node_tm_c
{
    ase_node_tm_c();

    std::string name;
    matrix4x3_c matrix;
    vector3_c position;
    float rotationAngle;
    vector3_c rotationAxis;
    vector3_c scale;
    float scaleAxisAngle;
    vector3_c scaleAxis;
};

// One triangle, its corners already in engine order.
struct ase_face_c
{
    int vertices[3] = {0, 0, 0};
    int texVertices[3] = {0, 0, 0};
    int colorVertices[3] = {0, 0, 0};
    vector3_c normal = {0, 0, 0};
    vector3_c cornerNormals[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    int materialId = 0;
    int smoothingGroup = 0;
};

class ase_reader_c
{
public:
    // Reads the file's image from its read position to its end; the image must outlive the reader.
    // Bitmap names resolve against the file's directory for as long as the reader lives.
    explicit ase_reader_c(const ifs_file_c& _file);
    ~ase_reader_c();

    ase_reader_c(const ase_reader_c&) = delete;
    ase_reader_c& operator=(const ase_reader_c&) = delete;

    const string_c& GetFileName() const { return file_name; }
    const std::vector<std::unique_ptr<ase_material_c>>& GetMaterials() const { return materials; }

private:
    friend void LoadAseFile(ase_reader_c& _reader, scene_c* _scene, renderer_c* _renderer);

    struct mesh_data_c
    {
        std::vector<vector3_c> vertices;
        std::vector<vector2_c> texVertices;
        std::vector<vector3_c> colorVertices;
        std::vector<ase_face_c> faces;
    };

    void Load(scene_c* _scene, renderer_c* _renderer);

    // Token reading, straight from the file image. At the top level the end of the file ends the
    // load; inside a block it throws file_error_c ("Unexpected end of file!"). A token stays valid
    // until the next one is read.
    bool NextToken(std::string_view& _token);
    std::string_view Token();
    std::string Quoted();
    int Int();
    float Float();
    // Three floats as they stand (colours).
    vector3_c Vector();
    // Three floats x, y, z as the engine's x, z, y.
    vector3_c Position();
    // Room to reserve for a list whose count the file gives.
    std::size_t Room(int _count) const;
    [[noreturn]] void ThrowUnexpectedEnd() const;

    // Walks one brace-delimited block and hands every token at its own depth to _keyword; nested
    // blocks that _keyword does not read are passed over whole.
    template <class F> void WalkBlock(F&& _keyword);
    // Walks one block and calls _line at every _keyword, to read the rest of its line.
    template <class F> void WalkLines(std::string_view _keyword, F&& _line);
    // Walks one block and reads every keyword of the table (entries of a word and a handler
    // taking the reader and _values) into _values; other words and blocks are passed over.
    template <class table_t, class values_t> void WalkKeywords(const table_t& _keywords, values_t& _values);

    // What a geometry object block gives, read before the object is made.
    struct geom_values_c
    {
        std::string name;
        ase_node_tm_c tm;
        mesh_data_c mesh;
        vector3_c wire_colour;
        int material_ref = -1;
    };

    void ReadScene(scene_c* _scene);
    void ReadMap(ase_map_c& _map);
    void ReadMaterialList(renderer_c* _renderer);
    // One "*MATERIAL" or "*SUBMATERIAL" entry of a list that the file says holds _limit.
    void ReadMaterialEntry(std::vector<std::unique_ptr<ase_material_c>>& _list, int _limit,
                           renderer_c* _renderer);
    void ReadMaterial(ase_material_c& _material, renderer_c* _renderer);
    // A map of a material, which starts again from _amount; _present is set.
    void ReadMaterialMap(ase_map_c& _map, bool& _present, float _amount);
    void ReadNodeTm(ase_node_tm_c& _tm);
    void ReadMatrixRow(ase_node_tm_c& _tm, int _engine_row);
    // A camera's or light's node transform, kept only when it is the item's own.
    void ReadOwnNodeTm(ase_node_tm_c& _tm);
    void ReadGeomObject(scene_c* _scene, renderer_c* _renderer);
    void AddGeomObject(geom_values_c& _values, scene_c* _scene, renderer_c* _renderer);
    void ReadMesh(mesh_data_c& _mesh);
    // A list of lines "_keyword index value", the value read by _read; a line is kept only when its
    // index is the next one.
    template <class value_t, class read_t>
    void ReadIndexedList(std::vector<value_t>& _list, std::string_view _keyword, read_t _read);
    void ReadFaceList(mesh_data_c& _mesh);
    // The texture or colour corners of the faces.
    void ReadFaceCorners(mesh_data_c& _mesh, bool _texture);
    void ReadNormals(mesh_data_c& _mesh);
    void ReadCamera(scene_c* _scene);
    void ReadLight(scene_c* _scene);

    // The unread rest of the file image.
    const char* next;
    const char* end;
    // A token that NUL or carriage-return bytes split in the image, put together.
    std::string joined;
    string_c file_name;
    directory_cache_c directory;
    std::vector<std::unique_ptr<ase_material_c>> materials;
    // A token read ahead and given back: the value of "*MESH_SMOOTHING" may be missing.
    std::optional<std::string_view> pending;
    int nesting = 0;
};

// Reads the whole export into the scene: materials, mesh objects, cameras and lights.
void LoadAseFile(ase_reader_c& _reader, scene_c* _scene, renderer_c* _renderer);
