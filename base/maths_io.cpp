/*
 * Moves a 4x3 matrix through a file stream float by float, reading and writing in the same
 * row-then-column order.
 */
#include "base/file.h"
#include "base/maths.h"

void ReadMatrix4x3(ifs_file_c& _file, matrix4x3_c& _m)
{
    for (auto& row : _m.m)
    {
        for (float& value : row)
        {
            _file >> value;
        }
    }
}

void WriteMatrix4x3(ofs_file_c& _file, const matrix4x3_c& _m)
{
    for (const auto& row : _m.m)
    {
        for (const float value : row)
        {
            _file << value;
        }
    }
}
