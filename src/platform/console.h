#pragma once
// The DOS text console. Text goes out with the C library's printf on stdout; the console shows
// code page 437, so stdout is translated to UTF-8 on its way out (0xF3 appears as "≤").

// Clears a terminal and homes the cursor; writes nothing when stdout is not a terminal.
void clrscr();
