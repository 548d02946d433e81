// The one call that hands the engine's loaders the readers of this library.
#pragma once

// Adds every foreign format to the engine's importer tables, in the order the loaders try them:
// scenes as third- and first-generation LightWave scenes, 3ds Max ASCII exports and 3D Studio
// files; objects as LWO2 (any layer) and LWOB (layer 0) objects; materials as LWOB objects. The
// game, the tests, the benchmarks and the tools call it once at start; calling it again changes
// nothing.
void RegisterImporters();
