/*
 * Keeps one table for each importer type, filled through a shared template that replaces an entry
 * of the same format or appends a new one.
 */
#include "engine/importer_registry.h"

#include <cstring>
#include <vector>

namespace
{

template <class T> std::vector<T>& Table()
{
    // Built on the first call, so an importer can be added even during static initialisation.
    static std::vector<T> entries;
    return entries;
}

template <class T> void Add(const T& _importer)
{
    std::vector<T>& entries = Table<T>();
    for (T& entry : entries)
    {
        if (std::strcmp(entry.format, _importer.format) == 0)
        {
            entry = _importer;
            return;
        }
    }
    entries.push_back(_importer);
}

} // namespace

void AddSceneImporter(const scene_importer_c& _importer)
{
    Add(_importer);
}

void AddObjectImporter(const object_importer_c& _importer)
{
    Add(_importer);
}

void AddMaterialImporter(const material_importer_c& _importer)
{
    Add(_importer);
}

std::span<const scene_importer_c> GetSceneImporters()
{
    // The span views the table itself; a later Add that grows the vector leaves it dangling.
    return Table<scene_importer_c>();
}

std::span<const object_importer_c> GetObjectImporters()
{
    return Table<object_importer_c>();
}

std::span<const material_importer_c> GetMaterialImporters()
{
    return Table<material_importer_c>();
}
