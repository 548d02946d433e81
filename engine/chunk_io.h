// Chunk framing of the engine's native files and the reads that must succeed inside a chunk.
//
// A chunk is its tag as one aligned 32-bit word (the characters in file order), a 32-bit
// version and a nested block holding the body. A reader that meets another tag or another
// version consumes nothing, so that loaders can try one reader after the other on the same
// position. Inside a body, a field that is not there means the file is cut short or corrupt: the
// checked reads throw file_error_c ("Unexpected end of file!") instead of silently reading
// nothing as the plain stream operators do.
#pragma once

#include <cstdint>

#include "base/file.h"
#include "base/maths.h"
#include "base/string.h"

[[noreturn]] void ThrowUnexpectedEnd(const ifs_file_c& _file);

void ReadChecked(ifs_file_c& _file, std::uint8_t& _value);
void ReadChecked(ifs_file_c& _file, std::uint32_t& _value);
void ReadChecked(ifs_file_c& _file, std::int32_t& _value);
void ReadChecked(ifs_file_c& _file, float& _value);
void ReadChecked(ifs_file_c& _file, string_c& _string);
// Three floats: x, y, z.
void ReadChecked(ifs_file_c& _file, vector3_c& _vector);
void WriteVector3(ofs_file_c& _file, const vector3_c& _vector);
// Makes _block a view of the next length-prefixed block.
void ReadChecked(ifs_file_c& _file, ifs_file_c& _block);
// A single byte read as a flag: any value but 0 is true.
bool ReadCheckedFlag(ifs_file_c& _file);

// The next aligned 32-bit word without consuming it; false when none is left.
bool PeekTag(const ifs_file_c& _file, std::uint32_t& _tag);

// Writes tag, version and the body as a nested block.
void WriteChunk(ofs_file_c& _file, std::uint32_t _tag, std::uint32_t _version, const ofs_file_c& _body);

// When the next words are _tag and _version, consumes them and the block and makes _body a view
// of the block; returns true. Otherwise returns false and consumes nothing. A chunk of this tag
// and version whose block is cut short throws file_error_c ("Unexpected end of file!").
bool OpenChunk(ifs_file_c& _file, std::uint32_t _tag, std::uint32_t _version, ifs_file_c& _body);
