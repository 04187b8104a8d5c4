// hbd-host: the host's side of the driver module, for the command line. It loads Orvano.hbd with
// dlopen and drives its 13 exports as the ERP host does: identity, the properties blob kept in a
// file between runs, the extra properties of a run, sending an order file and receiving a
// statement into a file. "config" writes a blob with folders and commands, so that the driver is
// usable without its visual dialog.
//
// It is the only host the Linux build has and what a user types first, so it behaves as a Unix
// tool that people script. The units:
//   CommandLine  the line: commands, options, "--", "-", help
//   Output       what it says: status lines, diagnostics, exit statuses, nothing raw to a terminal
//   Files        reading, and writing beside a name and renaming, descriptors and streams in place
//   BlobLock     one run at a time per blob
//   Signals      an interrupt leaves none of the host's files behind
//   Module       the module's loading and exports, the driver's reasons for a failure
//   CommandWatch a command's pause said, the import folder locked once the before-import command ends
//   Dialogs      the display a dialog needs, and --png
//   Blob         the blob file as read
//   Info, Show, Config, Edit, Send, Receive: the commands; StatementFile: what receive does with
//   the statement file it read.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "Blob.h"
#include "BlobLock.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Files.h"
#include "Output.h"
#include "Signals.h"
#include "core/KxCoreStartup.h"
#include "persist/KxPersistStartup.h"
#include "platform/win/FileMoves.h"

namespace {

using namespace kx::hbdhost;

int Dispatch(const std::vector<std::string>& AArgs) {
  const std::optional<TInvocation> invocation = ParseCommandLine(AArgs);
  if (!invocation) return 0;
  const std::string& command = invocation->Command;
  // Every file named on the line; the folders config stores are absolute.
  for (const char* option : {"--blob", "--import-file", "--png"})
    if (invocation->Options.Has(option)) CheckCurrentFolderFor(invocation->Options.Value(option));
  for (const std::string& file : invocation->Options.Positional) CheckCurrentFolderFor(file);
  for (const auto& [name, value] : invocation->Options.Extra)
    if (SameKey(name, "ImportFile")) CheckCurrentFolderFor(value);
  CheckCurrentFolderFor(invocation->Module);
  if (invocation->Options.Has("--quiet")) BeQuiet();
  if (invocation->Options.Has("--no-wait")) SetLockWait(0.0);
  if (invocation->Options.Has("--wait")) SetLockWait(WaitSeconds(invocation->Options.Value("--wait")));
  if (command == "info") return RunInfo(*invocation);
  if (command == "show") return RunShow(*invocation);
  if (invocation->Options.Value("--blob") == "-")
    UsageError(command + " saves the blob: --blob needs a file, not '-'", command);
  RequirePlainBlob(invocation->Options.Value("--blob"));
  if (command == "config") return RunConfig(*invocation);
  if (command == "edit") return RunEdit(*invocation);
  if (command == "send") return RunSend(*invocation);
  return RunReceive(*invocation);
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardDescriptors();
  CatchInterrupts();
#ifdef HBD_HOST_TEST_SEAMS
  // The tests' way to the moves of a file system without renames that never replace and without
  // files without names (a FUSE mount, NFS, CIFS) on the one they run on.
  if (const char* forced = std::getenv("HBD_HOST_FORCE_FALLBACKS"); forced != nullptr && forced[0] == '1')
    kx::ForceFallbacks(true);
#endif
  // The host's own framework: it reads and writes parameter sets (the module has its own).
  kx::InitializeKxCore();
  kx::InitializeKxPersist();
  int result = ExitFailure;
  try {
    result = Dispatch(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const THostError& e) {
    if (e.Status() != EndByBrokenPipe) Complain(e.what());
    result = e.Status();
  } catch (const std::exception& e) {
    Complain(e.what());
  } catch (...) {
    Complain("an unknown error ended the command");
  }
  result = EndStatusLines(result);
  kx::FinalizeKxPersist();
  kx::FinalizeKxCore();
  // The last of standard output reaches its file only now on some file systems (NFS): a failure
  // there is the command's too.
  if (result == 0 && ::close(1) != 0 && errno != EINTR) {
    Complain("cannot write standard output: " + Reason(errno));
    result = ExitFailure;
  }
  // The command's files are gone by now: the reader that went away ends the host as it ends any
  // program, and the shell sees 128 + SIGPIPE.
  if (result == EndByBrokenPipe) EndByPipe();
  return EndRun(result);
}
