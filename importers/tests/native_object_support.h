// Native engine object files for the scene reader tests, for names in angle brackets to load.
#pragma once

#include "base/file.h"
#include "base/tests/file_test_support.h"
#include "engine/geom_object.h"
#include "engine/mesh.h"
#include "engine/tests/mesh_test_support.h"

// A native object file of one "GEOM" chunk: a cube named Crate.
inline bytes_t CrateObjectFile(renderer_c& _renderer)
{
    geom_object_c object("Crate", &_renderer);
    object.AddMesh(new mesh_c("Crate", CubeDefinition("Crate"), &_renderer));
    ofs_file_c out;
    object.Write(out);
    return Contents(out);
}
