// Interrupts: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE end hbd-host as they would end any
// program, but first remove the files of its own that it has made and not yet removed (the
// temporary files, a file being written beside its name, the lock file of a blob being made), and
// pass the signal on (a SIGPIPE as SIGTERM) to the commands the driver runs (the host's child
// processes, each leading a process group of its own, which a terminal's Ctrl-C does not reach):
// they get up to a second and a half to end as they choose and are killed then, so that none
// outlives the host. The handler then lets the signal end the process, so the shell sees 128 + the
// signal and a script that was interrupted stops too.
//
// Stops: a SIGTSTP (Ctrl-Z) stops the commands' groups with SIGSTOP, then the host; a SIGCONT
// continues them. SIGSTOP, not SIGTSTP, because the driver's wait takes a command's SIGTSTP for a
// stop of its own, which it ends (platform/win/Process.h). A SIGKILL leaves the host no say: the
// command dies with it by the parent-death signal the driver gives it, and its group's other
// processes run on (a host that must end them too kills the group, whose number is the command's
// process id, before it is killed). So do a command's descendants that left its group or session
// (setsid, a shell's job control): nothing of the host reaches them.
//
// A SIGPIPE that the process's own write raised is not taken as an interrupt: the write fails with
// EPIPE instead, so that a display connection lost under a dialog is told as such, and a reader of
// standard output that went away ends the host by EndByPipe once its files are gone.
//
// A receive holds the signals back from the moment OUTPUT is put in place to the end of the
// statement's move or delete (Receive.cpp): an interrupt then ends the run once the statement is
// taken, so that it is not left to be delivered again, and leaves the delivery's record
// (StatementFile.h), by which the next run tells the caller what OUTPUT holds. Only a SIGKILL can
// end it in between, and the next run finishes the move or delete by that record.
//
// A run that delivered a statement ends with status 0 only once nothing is left to do but to exit:
// the delivery's record (StatementFile.h) goes as its last act, once standard output is closed,
// every exit handler has run and the module has ended (its end is its object's, at the process's
// exit: the module is never unmapped), in the end of an object the program loads last for it
// (hbd-host-exit.so beside the program), with every signal held back from then on, so that a run
// that did not end with status 0 after saying so (any signal once OUTPUT is named, a SIGKILL at any
// call up to the exit) leaves the record, by which the next run finds OUTPUT still holding the
// statement.
// A record whose statement is still to be moved is marked as told there instead (StatementFile.h).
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

// Whether whoever started the host ignores SIGPIPE: a broken pipe is then an error like any other.
bool BrokenPipeIgnored();
// Ends the process by SIGPIPE, as a write into a pipe without a reader ends a program.
[[noreturn]] void EndByPipe();

// Holds the signals back while it lives (on the main thread only).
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

// Keeps the file APath, held by the descriptor AFd (which this takes), until the run ends: removed
// as its last act where it ends with status 0 (EndRun), left wherever it ends otherwise.
void RemoveLastOnSuccess(const std::string& APath, int AFd);
// Keeps APath as RemoveLastOnSuccess does, but appends ALine to it as the run's last act instead of
// removing it (a delivery's record that its caller is told of, with work left: StatementFile.h).
void MarkLastOnSuccess(const std::string& APath, int AFd, const char* ALine);
// The run ends with AStatus, which main returns: where it is 0, the files kept for it go as the
// process's last act before it exits.
int EndRun(int AStatus);

}  // namespace kx::hbdhost
