// What the host watches while the driver runs a transfer that runs a command: a thread of its own
// beside the driver's call.
//
// A command paused by SIGSTOP (someone's kill -STOP) is waited for, as the driver waits for it; a
// few seconds into the pause one line on stderr names the command and says that SIGCONT continues
// it, so that a run that seems to hang says why. A pause of the host itself (Ctrl-Z, which stops
// the commands too) is no command's pause. The commands are looked at in the process table, whose
// records fail to read when their process ends meanwhile (ESRCH): such a command is gone, and
// nothing the watch meets ends the run by abort (Files.h's ProcessRecord).
//
// The gate: a receive that moves or deletes its statement locks the statement's folders shared
// from before the driver opens the statement (BlobLock.h), but not while the before-import command
// runs, which may fetch the statement or lock the import folder itself (flock(1) on it, to keep
// step with a bank's sync). The driver gives no call between the command and the reading; it does
// write the statement file's name into the host's "StatementFileReport" after the command has
// ended and before it opens the statement (Module.h). The gate makes that report a FIFO whose
// buffer the host keeps full: the driver's opening of it is seen (inotify), its write waits until
// the host has locked the folders and only then makes room, so the driver opens the statement
// with the folders held. A lock that cannot be had (--no-wait, --wait over) closes the FIFO: the
// driver's write fails and reads nothing, and the command ends with the lock's reason. Where no
// FIFO can be made (no usable temporary folder, no inotify), the folders are locked before the
// transfer, the command's time included.
//
// No wait of the watch is unbounded: its thread looks every quarter of a second whether it is to
// stop, whatever wakes it; a wake-up that fails ends the run with status 1 once the thread is
// gone, before anything is delivered.
#pragma once

#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BlobLock.h"
#include "Module.h"

namespace kx::hbdhost {

class TCommandWatch {
 public:
  // ACommand: the transfer runs a command; without one nothing is watched. Either way the gates'
  // FIFOs that runs killed outright left are removed first: the next run of any blob removes them,
  // with a command or not.
  explicit TCommandWatch(bool ACommand);
  TCommandWatch(const TCommandWatch&) = delete;
  TCommandWatch& operator=(const TCommandWatch&) = delete;
  ~TCommandWatch();

  // Before the transfer: AFolders (each a folder and how messages name it) are locked into ALock
  // shared once the driver reports the statement file, through a FIFO named to it in AHost's
  // "StatementFileReport". False when there is no command or no gate could be made: the caller
  // locks them itself.
  bool Gate(THostModule& AHost, TFolderLock& ALock, std::vector<std::pair<std::string, std::string>> AFolders);
  // Starts watching, just before the transfer's call.
  void Start();
  // Just after the call: stops watching; ends the command when the gate could not lock a folder.
  void Finish();
  // The statement file's name as the driver reported it through the gate; nothing without a gate.
  std::optional<std::string> Reported() const;

 private:
  void Run();
  // Wakes the thread and waits for its end: 0, or the errno of a wake-up that failed (the thread
  // then ends at its next look, a bounded wait).
  int Stop();
  // The gate's part once the driver has opened the FIFO: the folders locked, the room made.
  void Open();

  bool fCommand;
  std::thread fThread;
  int fStop = -1;
  // The gate: the FIFO (its name and the host's one descriptor of it, read and write), the inotify
  // watch on it, the bytes that keep it full, the folders and what came through.
  std::string fFifo;
  int fSlot = -1;
  // The FIFO's companion, held while the FIFO stands (see RemoveDeadReports).
  std::string fCompanion;
  int fCompanionSlot = -1;
  int fCompanionFd = -1;
  int fPipe = -1;
  int fNotify = -1;
  std::size_t fFiller = 0;
  TFolderLock* fLock = nullptr;
  std::vector<std::pair<std::string, std::string>> fFolders;
  bool fOpened = false;
  std::string fReported;
  std::exception_ptr fFailure;
  std::atomic<bool> fStopping{false};
};

}  // namespace kx::hbdhost
