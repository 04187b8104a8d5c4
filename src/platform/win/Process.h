// Starting programs, waiting for them and reading their output: the stand-in for the original
// platform's process creation, process handles, job objects and anonymous pipes.
//
// What the Linux build answers:
// - A command line is split by the original platform's rules (SplitCommandLine) and the program
//   is started by fork and exec, searched on PATH as execvp searches; no shell ever sees the text,
//   so nothing in it can start a second command. (posix_spawn cannot tie a child's life to its
//   starter, which EndWithStarter needs.) The path is searched and the arguments made before the
//   fork; the child only makes system calls until its program runs.
// - A child gets the descriptors of its standard streams and no other: whatever else the process
//   has open (a lock a script holds through it, another thread's pipe) is closed in the child, as
//   the original platform hands a child only the handles it is given.
// - Windows have no meaning: the show/hide choice is accepted and ignored.
// - A process "handle" is its pid. Closing the handles of a process nobody waited for leaves
//   it running; it is reaped without blocking at a later start and at shutdown, so it never
//   lingers as a zombie for long.
// - The job that ends its processes with its creator is a list of pids that are killed when the
//   runtime shuts down (FinalizeProcesses), the nearest end of the creator the build controls.
// - Every child starts with no signal blocked and with SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE
//   at their default action, whatever its starter blocks or ignores: a signal passed on to it ends
//   it.
// - A child started with NewProcessGroup leads a process group of its own (its pgid is its pid):
//   a terminal's Ctrl+C reaches only its starter, which may pass the signal on to the whole group
//   (kill(-pid, sig)), so the child and whatever it started end with it. The wait for such a child
//   goes on through the starter's own signal handlers (EINTR) and tells a child ended by a signal
//   by its signal (TProcessInformation::Signal). Such a child is not in the terminal's foreground
//   group, so one that reads the terminal or changes its modes (a password prompt) is stopped by
//   SIGTTIN or SIGTTOU; the wait then ends its group rather than waiting for good, and says so
//   (TProcessInformation::TerminalStop).
// - Stops, for a child of its own group: a stop by SIGTSTP, SIGTTIN or SIGTTOU is the child's own
//   doing (no terminal sends them to a group that is not its foreground one, so the child stopped
//   itself or was stopped for the terminal), and no one would ever continue it: the wait ends its
//   group and says so (TerminalStop, or SelfStop for SIGTSTP). A stop by SIGSTOP is someone
//   else's: a starter that is stopped itself (Ctrl-Z) stops its children's groups with SIGSTOP and
//   continues them with SIGCONT, and a person may do the same; the wait waits through it. Ending
//   rather than continuing: a program that stops itself stops for a shell's user to decide (fg or
//   kill), and continuing it behind that user's back would do what it stopped to avoid.
// - A child started with EndWithStarter dies (SIGKILL) when the thread that started it ends, and
//   so with a process killed outright (SIGKILL, the out-of-memory killer); its own children do not
//   (the kernel's parent-death signal is the child's alone), which is why such a child leads its
//   group and its starter ends the group. The thread must therefore be the one that waits for it,
//   for as long as it runs: a thread that ended before the child was set up (the child finds
//   another parent then) makes the child end at once rather than run unwatched.
// - WaitForProcessRelaying waits and, meanwhile, copies what the child writes into a pipe to a
//   descriptor of the starter's (its standard error): the child never writes to the terminal
//   itself, so `stty tostop` never stops it, and a closed standard error of the starter never
//   fails its writes. The pipe and the child are served together, so a child that writes much is
//   never blocked by a full pipe. Once the child has ended, whatever it wrote is copied; a
//   descendant that still holds the pipe is read for RelayAfterEnd at most, and then the pipe is
//   closed (its later writes fail with EPIPE, or SIGPIPE ends it).
// - A child's status is known whatever the starter's process does with SIGCHLD: a host that
//   ignores it (SIG_IGN, SA_NOCLDWAIT) has its children reaped by the kernel as they end, and a
//   host's own handler may reap them with waitpid(-1). The child is therefore started with a pidfd
//   of its own (clone with CLONE_PIDFD, so there is no moment in which it could end unseen), and a
//   wait that finds it reaped elsewhere (ECHILD) asks the pidfd for its exit status (PIDFD_GET_INFO,
//   PIDFD_INFO_EXIT, Linux 6.15 and later). Nothing of the process's signal handling is changed,
//   not even for a moment: a disposition is process-wide and other host threads rely on it. On an
//   older system, where the pidfd does not keep the status, such a wait fails with ECHILD as
//   before and the caller says that the status is not known.
// - EndProcessWaits is the starter's end (the module's end at the process's exit): it ends the
//   group of every child started with EndAtStarterEnd that is not yet reaped, and of every child
//   of a relaying wait in progress, SIGTERM (with SIGCONT, for a stopped one) at once, and the
//   child's relaying wait sends SIGKILL after EndGrace and answers with
//   TProcessInformation::EndedByStarter. Such a child is known from the moment it exists: it joins
//   the end's list under the same lock as it is made (and its group is set by both sides of the
//   fork), so the end reaches it whatever its starting thread is doing then, before its wait or
//   not yet back from the fork. From the end on, a start with EndAtStarterEnd is refused
//   (ECANCELED), and a relaying wait begun later ends its child at once.
// - EndOtherThreadsProcessWaits is the same for the children of every thread but the calling one
//   (the exit's start, on the exiting thread, whose own exit handlers still start commands and
//   wait for them); EndProcessWaits after it ends the rest.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kx {

// The exit code of a process that has not ended yet.
inline constexpr std::uint32_t STILL_ACTIVE = 259;

// Splits a command line into arguments: blanks (space, tab) separate; double quotes group and
// are removed; a backslash is literal except before a double quote, where 2n backslashes give
// n and the quote keeps its meaning, and 2n+1 give n and a literal quote. "" is an empty argument.
std::vector<String> SplitCommandLine(StringView ACommandLine);

// A word of a command line as SplitCommandLine takes it, and whether any double quote stood in it
// (a quoted word stays a word even when it is or becomes empty).
struct TCommandWord {
  String Text;
  bool Quoted = false;
};
std::vector<TCommandWord> SplitCommandWords(StringView ACommandLine);

struct TStartupInfo {
  bool ShowWindow = true;
  // Descriptors for the child's standard streams; -1 keeps the caller's.
  int StdInput = -1;
  int StdOutput = -1;
  int StdError = -1;
  // The child reads /dev/null (StdInput is then ignored).
  bool NullInput = false;
  // The child leads a process group of its own (see the header).
  bool NewProcessGroup = false;
  // The child is killed when the starting thread ends (see the header).
  bool EndWithStarter = false;
  // The child is ended by EndProcessWaits from the moment it exists; after it, it is not started.
  bool EndAtStarterEnd = false;
};

struct TProcessInformation {
  int hProcess = 0;  // the pid while the handle is open, 0 once closed
  std::uint32_t dwProcessId = 0;
  std::uint32_t dwThreadId = 0;  // the main thread's id, which is the pid
  bool Ended = false;            // reaped; ExitCode is known
  std::uint32_t ExitCode = 0;    // 128 + the signal for a process ended by a signal
  int Signal = 0;                // the signal that ended it; 0 when it exited
  bool OwnGroup = false;         // it leads a process group of its own
  int TerminalStop = 0;          // SIGTTIN or SIGTTOU when the wait ended it for using the terminal
  int SelfStop = 0;              // SIGTSTP when the wait ended it for stopping itself
  bool EndedByStarter = false;   // EndProcessWaits ended it
  int ExitReport = -1;           // the process's pidfd, from its start to CloseProcessHandles; -1 when none
  std::uint64_t EndWatch = 0;    // its entry in EndProcessWaits' list; 0 when none
};

// How long a relaying wait reads the pipe after its child ended, for what descendants still
// write; and how long a child told by EndProcessWaits has before it is killed.
inline constexpr std::chrono::milliseconds RelayAfterEnd{250};
inline constexpr std::chrono::milliseconds EndGrace{1000};

// Starts the command line. False (with the errno of the failure as the last error) when the
// line names no program or the program cannot be started; no process is left behind then.
bool CreateProcess(StringView ACommandLine, const TStartupInfo& AStartup, TProcessInformation& AInfo);
// The same with the arguments already split: each one reaches the program as it is.
bool CreateProcess(const std::vector<String>& AArguments, const TStartupInfo& AStartup, TProcessInformation& AInfo);
// Waits without time-out until the process ends; false for a closed handle, or when the process
// was reaped elsewhere (last error ECHILD).
bool WaitForProcess(TProcessInformation& AInfo);
// WaitForProcess, copying meanwhile what comes through ARelayFrom (the read end of the pipe the
// child writes into) to ARelayTo; ARelayFrom is closed at the end. A write to ARelayTo that fails
// (a closed or read-only descriptor, a reader gone: no SIGPIPE reaches the starter; beyond the
// file-size limit: no SIGXFSZ; a full one, which is never blocked on and is given a second at most
// once in a wait, see WriteWithoutWaiting) drops the bytes and the wait goes on, and so does a
// write that AMayRelay, asked before each one with ARelayTo, refuses.
using TRelayCheck = std::function<bool(int ADescriptor)>;
bool WaitForProcessRelaying(TProcessInformation& AInfo, int& ARelayFrom, int ARelayTo,
                            const TRelayCheck& AMayRelay = nullptr);
// The starter's end: ends the children started with EndAtStarterEnd and those of the relaying
// waits, in progress or begun later (see the header).
void EndProcessWaits();
// EndProcessWaits for every thread but the calling one: the children the other threads started
// or wait for, and those they start or wait for later.
void EndOtherThreadsProcessWaits();
// The exit code, or STILL_ACTIVE while the process runs; never blocks.
bool GetExitCodeProcess(TProcessInformation& AInfo, std::uint32_t& AExitCode);
void CloseProcessHandles(TProcessInformation& AInfo);

// Puts a started process into the job that ends with its creator.
void AssignProcessToKillOnCloseJob(const TProcessInformation& AInfo);
// Shutdown: ends the job's processes and reaps every closed process that has ended.
void FinalizeProcesses();

// Holds a signal that a write raises for the writing thread (SIGPIPE for a reader gone, SIGXFSZ
// for a write beyond the process's file-size limit, RLIMIT_FSIZE) off the calling thread while it
// lives, so that the write fails (EPIPE, EFBIG) instead of ending the process: the host's own
// disposition of the signal is never changed (it is process-wide, and other host threads rely on
// it). What the held writes raised is taken before the thread's mask comes back, so it never
// reaches the host; a signal already pending when the hold began, or one the thread's own mask
// held, stays as it was.
class THeldSignal {
 public:
  explicit THeldSignal(int ASignal) noexcept;
  ~THeldSignal();
  THeldSignal(const THeldSignal&) = delete;
  THeldSignal& operator=(const THeldSignal&) = delete;

 private:
  int fSignal;
  sigset_t fOld;
  bool fTake = false;
};

// An anonymous pipe; both ends close on exec, so only the descriptors handed to a child as
// its standard streams reach it.
bool CreatePipe(int& AReadEnd, int& AWriteEnd);
void CloseDescriptor(int& ADescriptor);
// Waits up to ATimeoutMs for the pipe: the count of bytes read (> 0), 0 at the end of the pipe
// (every write end closed), -1 when the time passed without data, -2 on an error (last error set).
long ReadPipe(int AReadEnd, void* ABuffer, std::size_t ASize, int ATimeoutMs);

}  // namespace kx
