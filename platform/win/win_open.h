// The one way the platform's file calls open a file of the game (the runtime's _open and fopen, the
// registry store, the flush of a moved file). A FIFO opened for reading waits until some other
// process writes to it, and one opened for writing until some other process reads it: a FIFO, a
// terminal or a socket left where the game expects its own file would stop the game for good
// before it could say anything. The file is opened without waiting and its type checked on the
// open descriptor, before anything reads or writes it.
#pragma once

#include <sys/types.h>

// Opens _path with the POSIX _flags and _mode (O_CLOEXEC is added) and never waits on it. What is
// opened must be a regular file; for writing only, a character device is taken too (/dev/null
// swallows what is written and /dev/full says the disk is full, and neither keeps anyone waiting).
// Anything else is closed again and refused: -1 with errno EISDIR for a folder, ENXIO for any other
// kind (and for a FIFO opened for writing that nobody reads); other failures keep open's errno. The
// descriptor that is returned blocks as an ordinary one does.
int OpenWithoutWaiting(const char* _path, int _flags, mode_t _mode = 0);
