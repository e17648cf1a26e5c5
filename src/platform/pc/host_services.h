#pragma once
// What the modelled PC takes from the Linux host under it, and all of it: no source of
// platform/pc/ includes any other header of platform/host/. The host defines these; its own
// headers (events.h, names.h, clock.h) include this one, so the two can never disagree.
#include <cstdint>

#include "platform/host/clock.h"  // time: the adapter's model clock, the mouse's sample periods

// ---- The keyboard waits in the host's event loop ----
namespace platform::events {

bool key_waiting();
uint8_t take_key();
uint64_t input_count();  // grows with every key and mouse event

// Delivers what has come (window events; standard input in text mode, without waiting),
// presents a due frame, and ends the program in order when it was asked to.
void service();
// The program waits for the user: returns when input came or the deadline passed (the
// headless host plays one step). Ends the program when standard input has ended.
void wait_for_input(uint64_t deadline_ns);

}  // namespace platform::events

// ---- The console shows the host's file names as they are ----
namespace platform {

// Text between these two bytes passes the console's code page translation unchanged; the bytes
// themselves are not written. shown_name() never gives them, nor does any text of the program's.
constexpr char kVerbatimOn = '\x0E';   // SO, "shift out" of the console's character set
constexpr char kVerbatimOff = '\x0F';  // SI

// Called by the translating console once it is stdout: from then on shown() marks its names.
void mark_shown_names();

}  // namespace platform
