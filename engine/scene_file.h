// Loading whole scenes: the entry that recognises a scene file's format and hands it to its reader,
// ending with the engine's own "SCNE" chunk (written by scene_c::Write, read by scene_c::Read).
#pragma once

class ifs_file_c;
class renderer_c;
class scene_c;

// Reads the whole file and the scene in it; a file that no reader recognises throws file_error_c
// (file name, "Unknown file format!"), a missing file the file shell's file_error_c. A read that
// fails throws and leaves nothing behind. The caller owns the scene.
scene_c* LoadScene(const char* _file_name, renderer_c* _renderer);

// The scene in the stream, or null (with nothing consumed) when no reader recognises it. The
// registered foreign formats are tried in their order, the native "SCNE" chunk last. A scene is
// created with the base name of the stream's file (StripPath with its extension); a "SCNE" chunk then
// replaces it with the name stored in it.
scene_c* ReadSceneFile(ifs_file_c& _file, renderer_c* _renderer);
