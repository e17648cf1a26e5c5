#pragma once
// Files the program opens by a fixed name in the current directory (the font, the sprites).
#include <cstdio>

// Opens an existing plain file for reading, untranslated ("rb"). Anything else under that name
// (a named pipe, a device, a directory) gives null at once, as a missing file does, instead of
// blocking the program in the open or the first read.
FILE* fopen_plain(const char* name);
