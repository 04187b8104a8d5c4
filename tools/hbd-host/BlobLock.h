// One run at a time per blob. A command that may save the blob (config, edit, send, receive)
// takes the blob's lock before it reads the blob and keeps it to its end, past the save and the
// statement's after-processing: a second run on the same blob waits for the first (saying so on
// stderr, with the holder's process, once it has waited a moment), so that no run saves settings
// read before another run saved its own, and two receives never take the one statement.
//
// The lock is an flock on the blob file itself, its links followed, so that every name of the file
// (hard links, a symbolic link and its target) takes the one lock, and any user who may read the
// blob can take it. A save puts a new file under the name (Files.h), which the holder locks before
// it is named (KeepBlobLocked): the name never stands for a file that nobody holds. A run that got
// the lock on a file that no longer has the name takes it again on the one that has. While no
// blob exists yet (config making it), the lock is the file ".<blob's name>.lock" beside it, made
// with the folder's group and the user's umask, removed by its holder at its end (an interrupt
// too, Signals.h); a run that took it and finds a blob made meanwhile takes the blob's lock.
// The files are opened close-on-exec, so the commands the driver starts do not hold them; the
// system lets a lock go when its holder ends however it ends.
//
// A command that the driver starts during a transfer and that calls hbd-host on the blob of the
// run that started it would wait for good for a run that waits for it: the holder names the file
// it locked, with its process, in HBD_HOST_HELD ("DEVICE:INODE:PID" words, those of the runs above
// it kept), which its commands inherit, and a run that finds its blob's lock held by one of those
// processes refuses at once.
#pragma once

#include <string>
#include <vector>

namespace kx::hbdhost {

class TBlobLock {
 public:
  TBlobLock() = default;
  TBlobLock(const TBlobLock&) = delete;
  TBlobLock& operator=(const TBlobLock&) = delete;
  ~TBlobLock();

  // Waits until this run holds the lock of ABlob. AOptional: a blob that cannot be opened is no
  // error, the run goes on without the lock; otherwise the command ends.
  void Take(const std::string& ABlob, bool AOptional);

 private:
  friend void KeepBlobLocked(int AFd, const std::string& ATarget);
  void Held(int AFd);

  std::string fBlob;
  // The lock file beside a blob not made yet; empty when the blob's own file is locked.
  std::string fLockFile;
  int fSlot = -1;
  std::vector<int> fFds;
};

// A new file AFd is about to be named ATarget (a name with its links followed): where ATarget is the
// blob this run holds, the new file is locked too, so that the lock stays this run's once it is
// renamed into place.
void KeepBlobLocked(int AFd, const std::string& ATarget);

}  // namespace kx::hbdhost
