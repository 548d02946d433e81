// Linked into the test and benchmark programs that load foreign files through the engine's loaders:
// the importers join the engine's tables before main runs, as the game registers them first thing.
#include "importers/register_importers.h"

namespace
{
[[maybe_unused]] const bool kImportersRegistered = (RegisterImporters(), true);
} // namespace
