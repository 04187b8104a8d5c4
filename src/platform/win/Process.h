// Starting programs, waiting for them and reading their output: the stand-in for the original
// platform's process creation, process handles, job objects and anonymous pipes.
//
// What the Linux build answers:
// - A command line is split by the original platform's rules (SplitCommandLine) and the program
//   is started with posix_spawnp, searched on PATH; no shell ever sees the text, so nothing in
//   it can start a second command.
// - Windows have no meaning: the show/hide choice is accepted and ignored.
// - A process "handle" is its pid. Closing the handles of a process nobody waited for leaves
//   it running; it is reaped without blocking at a later start and at shutdown, so it never
//   lingers as a zombie for long.
// - The job that ends its processes with its creator is a list of pids that are killed when the
//   runtime shuts down (FinalizeProcesses), the nearest end of the creator the build controls.
// - Every child starts with no signal blocked and with SIGINT, SIGTERM, SIGHUP and SIGPIPE at their
//   default action, whatever its starter blocks or ignores: a signal passed on to it ends it.
// - A child started with NewProcessGroup leads a process group of its own (its pgid is its pid):
//   a terminal's Ctrl+C reaches only its starter, which may pass the signal on to the whole group
//   (kill(-pid, sig)), so the child and whatever it started end with it. The wait for such a child
//   goes on through the starter's own signal handlers (EINTR) and tells a child ended by a signal
//   by its signal (TProcessInformation::Signal). Such a child is not in the terminal's foreground
//   group, so one that reads the terminal or changes its modes (a password prompt) is stopped by
//   SIGTTIN or SIGTTOU; the wait then ends its group rather than waiting for good, and says so
//   (TProcessInformation::TerminalStop).
#pragma once

#include <cstddef>
#include <cstdint>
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
};

// Starts the command line. False (with the errno of the failure as the last error) when the
// line names no program or the program cannot be started; no process is left behind then.
bool CreateProcess(StringView ACommandLine, const TStartupInfo& AStartup, TProcessInformation& AInfo);
// The same with the arguments already split: each one reaches the program as it is.
bool CreateProcess(const std::vector<String>& AArguments, const TStartupInfo& AStartup, TProcessInformation& AInfo);
// Waits without time-out until the process ends; false for a closed handle, or when the process
// was reaped elsewhere (last error ECHILD).
bool WaitForProcess(TProcessInformation& AInfo);
// The exit code, or STILL_ACTIVE while the process runs; never blocks.
bool GetExitCodeProcess(TProcessInformation& AInfo, std::uint32_t& AExitCode);
void CloseProcessHandles(TProcessInformation& AInfo);

// Puts a started process into the job that ends with its creator.
void AssignProcessToKillOnCloseJob(const TProcessInformation& AInfo);
// Shutdown: ends the job's processes and reaps every closed process that has ended.
void FinalizeProcesses();

// An anonymous pipe; both ends close on exec, so only the descriptors handed to a child as
// its standard streams reach it.
bool CreatePipe(int& AReadEnd, int& AWriteEnd);
void CloseDescriptor(int& ADescriptor);
// Waits up to ATimeoutMs for the pipe: the count of bytes read (> 0), 0 at the end of the pipe
// (every write end closed), -1 when the time passed without data, -2 on an error (last error set).
long ReadPipe(int AReadEnd, void* ABuffer, std::size_t ASize, int ATimeoutMs);

}  // namespace kx
