#pragma once
// The one end of the program. Every end after a message (the readers, the picture pipeline,
// adios, the platform's orderly quit) calls exit_program instead of exit, so that a program that
// embeds the readers can decide what an end means: the fuzzers turn it into an exception that
// unwinds, the sprite sheet tool into its own exit status. Ends from a signal handler or a lost
// display stay _exit: nothing may run there.
namespace host {

// Called with the status before the process exits. It may throw (the stack then unwinds to the
// embedder's catch); if it returns, the process exits with the status.
using ExitHook = void (*)(int status);
void set_exit_hook(ExitHook hook);

[[noreturn]] void exit_program(int status);

}  // namespace host
