// Engine scene objects placed in LightWave scenes as nulls. A name "[Word]rest" whose word is one
// of the engine's object kinds (Sprite, Anim, Flare, Emitter, Trail, Sky, Terrain, Water, Forest,
// in any case) makes a new object of that kind, which the "//" parameter lines after the item then
// configure; a name in angle brackets loads a ready-made engine object from its native file; every
// other name makes no object of its own, and the scene reader makes a plain null of it.
#pragma once

#include "base/string.h"

class null_object_c;
class renderer_c;

// The new scene item an item name asks for, or null for a plain null. A bracketed object is named
// with the whole item name, brackets included. The file of an angle-bracket name resolves in the
// current directory (the scene file's, while its reader lives); a file that cannot be read throws
// file_error_c.
null_object_c* CreatePluginObject(const string_c& _name, renderer_c* _renderer);
