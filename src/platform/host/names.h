#pragma once
// File names as the user sees them: on the terminal, in the window title, in the tools' lines.
#include <string>
#include <string_view>

#include "platform/pc/host_services.h"

namespace host {

// The name as typed when it is valid UTF-8; each control character (C0, DEL, C1) and each byte
// that is not part of valid UTF-8 becomes the four characters \xHH (lower-case hex), so that a
// name can never send a command to the terminal. The result is plain, valid UTF-8.
std::string shown_name(std::string_view name);

// The bytes around a name that the console passes untranslated (platform/pc/host_services.h).
using pc::kVerbatimOff;
using pc::kVerbatimOn;

// The console is stdout (it says so through the PC's host services): from now on shown() marks
// its names.
void mark_shown_names();

// A file name for printf on stdout: it reaches the terminal as shown_name() shows it, untouched
// by the console's code page translation. The text lives until a few more names have been shown.
const char* shown(const char* name);

}  // namespace host
