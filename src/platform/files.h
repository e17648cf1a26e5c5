#pragma once
// Files the program opens by a fixed name in the current directory (the font, the sprites), and
// the temporary file of the GIF conversion.
#include <cstdio>

// Opens an existing plain file for reading, untranslated ("rb"). Anything else under that name
// (a named pipe, a device, a directory) gives null at once, as a missing file does, instead of
// blocking the program in the open or the first read.
FILE* fopen_plain(const char* name);

// A new empty file, open for reading and writing, that no name reaches: no other file can be
// hit through it, and it is gone with its last descriptor on every end of the program (an error,
// a signal, a lost display). Made in $TMPDIR, else the system's temporary directory, else the
// current directory; -1 when none of them can hold one.
int private_temporary_file();
