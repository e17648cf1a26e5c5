#pragma once
// The environment variables that set the program up, read the same way everywhere.
#include <string_view>

namespace host::env {

// Set to anything but nothing or "0".
bool flag(const char* name);

// A whole number from lo to hi in decimal digits alone: no space, no plus sign, no unit, no
// exponent. Also the numbers of the headless host's script.
bool parse_whole(std::string_view text, int lo, int hi, int& value);
bool parse_whole(std::string_view text, long lo, long hi, long& value);

// The variable as a whole number from lo to hi; fallback when it is unset or empty. Any other
// text gives fallback too, with one line on standard error:
//   tolvar: NAME is not a whole number from LO to HI; OTHERWISE
int whole_number(const char* name, int lo, int hi, int fallback, const char* otherwise);

}  // namespace host::env
