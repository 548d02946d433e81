// Engine scene objects placed in LightWave scenes as nulls: a name in angle brackets loads a
// ready-made engine object from its native file; other names make no object of their own, and
// the scene reader makes a plain null of them.
#pragma once

#include "base/string.h"

class null_object_c;
class renderer_c;

// The new scene item an item name asks for, or null for a plain null. The file of an angle-bracket
// name resolves in the current directory (the scene file's, while its reader lives); a file that
// cannot be read throws file_error_c.
null_object_c* CreatePluginObject(const string_c& _name, renderer_c* _renderer);
