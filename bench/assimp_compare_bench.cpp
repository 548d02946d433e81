// Our LWO2, 3D Studio and ASCII-export readers against the Open Asset Import Library (libassimp,
// benchmark only: the product never links it) on the same generated files, loaded from memory.
//
// Both sides start from the file's bytes in memory. Our side is the rest of the load as a level
// sees it: the file walk, the smoothed normals, the parts
// and the meshes, made through a fresh recording renderer each round so that no geometry cache
// answers from an earlier one. assimp's side is Importer::ReadFileFromMemory without any
// post-processing step. Each round times one of ours and one of assimp's back to back, so the
// other work on the machine weighs on both alike; "ratio" is our median time over assimp's (below
// 1.0: we are faster), "assimp_ms" assimp's median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "bench/lwo2_bench_support.h"
#include "bench/tds_bench_support.h"
#include "engine/geom_object.h"
#include "engine/scene.h"
#include "importers/ase_reader.h"
#include "importers/lwo2_reader.h"
#include "importers/reader_3ds.h"
#include "tools/testing/recording_renderer.h"

namespace
{

using clock_type = std::chrono::steady_clock;

// ASCII exports as the exporter writes them: Windows line ends, tab-indented blocks, four
// decimals. A grid of _columns x _rows quads split into triangles, in _objects objects that
// share one material with two sub-materials; with _normals the mesh carries the face and vertex
// normals block.
std::string AseGrid(int _objects, int _columns, int _rows, bool _normals)
{
    std::string text = "*3DSMAX_ASCIIEXPORT\t200\r\n*COMMENT \"AsciiExport Version  2,00\"\r\n";
    text += "*SCENE {\r\n\t*SCENE_FILENAME \"bench.max\"\r\n\t*SCENE_AMBIENT_STATIC "
            "0.1000\t0.1000\t0.1000\r\n}\r\n";
    text += "*MATERIAL_LIST {\r\n\t*MATERIAL_COUNT 1\r\n\t*MATERIAL 0 {\r\n\t\t*MATERIAL_NAME \"Multi\"\r\n"
            "\t\t*MATERIAL_DIFFUSE 0.5000\t0.5000\t0.5000\r\n\t\t*NUMSUBMTLS 2\r\n"
            "\t\t*SUBMATERIAL 0 {\r\n\t\t\t*MATERIAL_NAME \"Grass\"\r\n"
            "\t\t\t*MATERIAL_DIFFUSE 0.2000\t0.6000\t0.1000\r\n\t\t\t*MATERIAL_SHINE 0.1000\r\n\t\t}\r\n"
            "\t\t*SUBMATERIAL 1 {\r\n\t\t\t*MATERIAL_NAME \"Rock\"\r\n"
            "\t\t\t*MATERIAL_DIFFUSE 0.4000\t0.4000\t0.4000\r\n\t\t\t*MATERIAL_SHINE 0.3000\r\n\t\t}\r\n"
            "\t}\r\n}\r\n";
    char line[256];
    const auto add = [&](const char* _format, auto... _values)
    {
        std::snprintf(line, sizeof(line), _format, _values...);
        text += line;
    };
    const int points = (_columns + 1) * (_rows + 1);
    const int faces = 2 * _columns * _rows;
    const auto at = [_columns](int _x, int _z) { return _z * (_columns + 1) + _x; };
    for (int object = 0; object < _objects; ++object)
    {
        add("*GEOMOBJECT {\r\n\t*NODE_NAME \"Ground%d\"\r\n\t*NODE_TM {\r\n\t\t*NODE_NAME \"Ground%d\"\r\n",
            object, object);
        text += "\t\t*TM_ROW0 1.0000\t0.0000\t0.0000\r\n\t\t*TM_ROW1 0.0000\t1.0000\t0.0000\r\n"
                "\t\t*TM_ROW2 0.0000\t0.0000\t1.0000\r\n\t\t*TM_ROW3 0.0000\t0.0000\t0.0000\r\n\t}\r\n";
        add("\t*MESH {\r\n\t\t*TIMEVALUE 0\r\n\t\t*MESH_NUMVERTEX %d\r\n\t\t*MESH_NUMFACES %d\r\n"
            "\t\t*MESH_VERTEX_LIST {\r\n",
            points, faces);
        const float base = static_cast<float>(object) * 0.5f * static_cast<float>(_columns);
        for (int z = 0; z <= _rows; ++z)
            for (int x = 0; x <= _columns; ++x)
                add("\t\t\t*MESH_VERTEX %5d\t%.4f\t%.4f\t%.4f\r\n", at(x, z), base + x * 0.5f, z * 0.5f,
                    0.25f * std::sin(x * 0.1f + z * 0.07f));
        text += "\t\t}\r\n\t\t*MESH_FACE_LIST {\r\n";
        for (int z = 0, face = 0; z < _rows; ++z)
            for (int x = 0; x < _columns; ++x, face += 2)
            {
                const int group = 1 + (x / 16) % 2;
                add("\t\t\t*MESH_FACE %5d:    A: %5d B: %5d C: %5d AB:    1 BC:    1 CA:    0\t "
                    "*MESH_SMOOTHING %d \t*MESH_MTLID %d\r\n",
                    face, at(x, z), at(x + 1, z), at(x, z + 1), group, group - 1);
                add("\t\t\t*MESH_FACE %5d:    A: %5d B: %5d C: %5d AB:    1 BC:    1 CA:    0\t "
                    "*MESH_SMOOTHING %d \t*MESH_MTLID %d\r\n",
                    face + 1, at(x + 1, z), at(x + 1, z + 1), at(x, z + 1), group, group - 1);
            }
        add("\t\t}\r\n\t\t*MESH_NUMTVERTEX %d\r\n\t\t*MESH_TVERTLIST {\r\n", points);
        for (int z = 0; z <= _rows; ++z)
            for (int x = 0; x <= _columns; ++x)
                add("\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000\r\n", at(x, z), float(x) / _columns,
                    float(z) / _rows);
        add("\t\t}\r\n\t\t*MESH_NUMTVFACES %d\r\n\t\t*MESH_TFACELIST {\r\n", faces);
        for (int z = 0, face = 0; z < _rows; ++z)
            for (int x = 0; x < _columns; ++x, face += 2)
            {
                add("\t\t\t*MESH_TFACE %d\t%d\t%d\t%d\r\n", face, at(x, z), at(x + 1, z), at(x, z + 1));
                add("\t\t\t*MESH_TFACE %d\t%d\t%d\t%d\r\n", face + 1, at(x + 1, z), at(x + 1, z + 1),
                    at(x, z + 1));
            }
        text += "\t\t}\r\n";
        if (_normals)
        {
            text += "\t\t*MESH_NORMALS {\r\n";
            for (int z = 0, face = 0; z < _rows; ++z)
                for (int x = 0; x < _columns; ++x, face += 2)
                {
                    const int corners[2][3] = {{at(x, z), at(x + 1, z), at(x, z + 1)},
                                               {at(x + 1, z), at(x + 1, z + 1), at(x, z + 1)}};
                    for (int half = 0; half < 2; ++half)
                    {
                        add("\t\t\t*MESH_FACENORMAL %d\t0.0000\t-0.0998\t0.9950\r\n", face + half);
                        for (const int corner : corners[half])
                            add("\t\t\t\t*MESH_VERTEXNORMAL %d\t0.0123\t-0.0998\t0.9949\r\n", corner);
                    }
                }
            text += "\t\t}\r\n";
        }
        text += "\t}\r\n\t*PROP_MOTIONBLUR 0\r\n\t*PROP_CASTSHADOW 1\r\n\t*PROP_RECVSHADOW 1\r\n"
                "\t*MATERIAL_REF 0\r\n}\r\n";
    }
    return text;
}

struct file_s
{
    const char* name;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> Bytes(const std::string& _text)
{
    return std::vector<std::uint8_t>(_text.begin(), _text.end());
}

// The generated file of that index, made on first use and kept to the end of the process.
const file_s& File(int _index)
{
    static std::map<int, file_s> files;
    auto found = files.find(_index);
    if (found != files.end())
        return found->second;
    switch (_index)
    {
    case 0:
        return files[_index] = {"ground.lwo", Lwo2GridObject(400, 250)};
    case 1:
        return files[_index] = {"ground.3ds", TdsGridFile(65000)};
    case 2:
        return files[_index] = {"ground.ase", Bytes(AseGrid(1, 400, 250, true))};
    case 3:
        return files[_index] = {"ground.ase", Bytes(AseGrid(1, 400, 250, false))};
    default:
        return files[_index] = {"rocks.ase", Bytes(AseGrid(400, 16, 16, true))};
    }
}

void LoadOurs(const ifs_file_c& _file, int _kind)
{
    recording_renderer_c renderer;
    if (_kind == 0)
    {
        lwo2_reader_c reader(_file);
        geom_object_c object("ground", &renderer);
        reader.Read(object, 0, &renderer);
        benchmark::DoNotOptimize(&object);
    }
    else
    {
        scene_c scene("ground", &renderer);
        if (_kind == 1)
        {
            reader_3ds_c reader(_file);
            Load3dsFile(reader, scene, &renderer);
        }
        else
        {
            ase_reader_c reader(_file);
            LoadAseFile(reader, &scene, &renderer);
        }
        benchmark::DoNotOptimize(scene.GetItems().GetHead());
    }
}

double Median(std::vector<double> _values)
{
    std::nth_element(_values.begin(), _values.begin() + _values.size() / 2, _values.end());
    return _values[_values.size() / 2];
}

// _file: the index of the generated file; _kind: 0 LWO2, 1 3D Studio, 2 ASCII export.
void BM_LoadAgainstAssimp(benchmark::State& _state, int _file, int _kind)
{
    const file_s& source = File(_file);
    const int kind = _kind;
    memory_file_system_c files;
    files.Add(source.name, source.bytes);
    const char* hint = kind == 0 ? "lwo" : kind == 1 ? "3ds" : "ase";
    const ifs_file_c file(source.name);
    Assimp::Importer importer;
    // One load each first, so that neither side pays for its first touch of the code and data.
    LoadOurs(file, kind);
    if (!importer.ReadFileFromMemory(source.bytes.data(), source.bytes.size(), 0, hint))
    {
        _state.SkipWithError(importer.GetErrorString());
        return;
    }
    importer.FreeScene();

    std::vector<double> ours;
    std::vector<double> theirs;
    for (auto _ : _state)
    {
        const auto start = clock_type::now();
        LoadOurs(file, kind);
        const auto middle = clock_type::now();
        benchmark::DoNotOptimize(
            importer.ReadFileFromMemory(source.bytes.data(), source.bytes.size(), 0, hint));
        importer.FreeScene();
        const auto end = clock_type::now();
        ours.push_back(std::chrono::duration<double>(middle - start).count());
        theirs.push_back(std::chrono::duration<double>(end - middle).count());
        _state.SetIterationTime(ours.back());
    }
    _state.counters["ratio"] = Median(ours) / Median(theirs);
    _state.counters["assimp_ms"] = Median(theirs) * 1000.0;
    _state.counters["ours_ms"] = Median(ours) * 1000.0;
    _state.SetBytesProcessed(static_cast<std::int64_t>(_state.iterations()) *
                             static_cast<std::int64_t>(source.bytes.size()));
}

// 200,000 triangles of LWO2; 64,980 of 3D Studio (near the format's limit of one mesh); 200,000 of
// ASCII export with and without the file's normals, and 400 objects of 512.
BENCHMARK_CAPTURE(BM_LoadAgainstAssimp, lwo2_grid, 0, 0)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAgainstAssimp, 3ds_grid, 1, 1)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAgainstAssimp, ase_grid_normals, 2, 2)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAgainstAssimp, ase_grid, 3, 2)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAgainstAssimp, ase_objects, 4, 2)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

} // namespace
