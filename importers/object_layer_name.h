// The names of an object file's layers, which LightWave scenes use to pick a layer of an object.
#pragma once

#include <cstdint>

class ifs_file_c;
class string_c;

// The name of layer _layer of an object-file image. An LWO2 object names its layers in its "LAYR"
// chunks; for the engine's own files it is the item name of the chunk of that index among the
// "GEOM" chunks that follow the read position, empty when the chunks end first. The read position
// is left where it was. Throws file_error_c with "Unexpected end of file!" when a "GEOM" chunk that
// the walk reaches is cut short.
string_c& ReadObjectLayerName(string_c& _name, ifs_file_c& _file, std::uint32_t _layer);
