// Interrupts: SIGINT, SIGTERM and SIGHUP end hbd-host as they would end any program, but first
// remove the files of its own that it has made and not yet removed (the temporary files, a file
// being written beside its name, the blob's lock). The handler then lets the signal end the
// process, so the shell sees 128 + the signal and a script that was interrupted stops too.
//
// A name is kept only while it is the host's: it is added once the file is made, with the
// signals held back (a signal that comes meanwhile, on any of the module's threads, takes effect
// when they are let through), and dropped before the file is renamed or removed, so that the
// handler never removes a file that another process made under that name since.
#pragma once

#include <string>

namespace kx::hbdhost {

// Installs the handler; once, before any file of the host's is made.
void CatchInterrupts();

// Holds the three signals back while it lives (on the main thread only).
class TInterruptsHeld {
 public:
  TInterruptsHeld();
  ~TInterruptsHeld();
  TInterruptsHeld(const TInterruptsHeld&) = delete;
  TInterruptsHeld& operator=(const TInterruptsHeld&) = delete;
};

// Adds APath to the files an interrupt removes; the answer names it for Forget (-1: no room, or
// a name too long, which is then not removed).
int RemoveOnInterrupt(const std::string& APath);
void ForgetOnInterrupt(int ASlot);

}  // namespace kx::hbdhost
