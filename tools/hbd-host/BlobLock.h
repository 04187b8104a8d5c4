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
// processes refuses at once. Whatever the environment (env -i, su -, flock(1) around hbd-host), a
// lock whose holder this run runs under (found in /proc/locks and the parent chain in /proc) is
// refused at once too, the holder named: waiting for an ancestor would never end.
//
// A run that waits names the holder (process, program, user; a shared lock as such) once it has
// waited a moment. --wait SECONDS bounds the wait, --no-wait refuses at once (as flock(1)'s -w and
// -n): the command then ends with status 1, the holder named.
//
// A receive that moves or deletes the statement it read also locks the folders the statement may
// be read from (TFolderLock): shared from before the driver reads until the statement is written,
// then exclusive for the check that the file read is still there, the delivery and the
// after-processing. Runs of several blobs sharing a folder and a default file thus take each
// statement once: a run that held the folder shared without a break and then got it alone knows
// that no run took a file of it meanwhile, so a file gone or replaced was changed by something
// else (a bank's sync) and the statement read is delivered; a run that had to let the shared lock
// go finds a file gone or replaced as possibly taken by another run, and delivers nothing. A lock
// on the folder rather than a claim of the file (a rename away from its name), since a claim
// would leave the statement under another name when a run is killed; the folder is flocked
// itself, so no file is added to it.
#pragma once

#include <optional>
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
  // Takes the lock of the plain file ABlob where no run holds it, without waiting, and resolves
  // what a run killed during its write left beside it, as Take does; false, nothing taken, where
  // it is held, is no plain file or cannot be opened.
  bool TryTake(const std::string& ABlob);

 private:
  friend void KeepBlobLocked(int AFd, const std::string& ATarget);
  void Held(int AFd);

  std::string fBlob;
  // The lock file beside a blob not made yet; empty when the blob's own file is locked.
  std::string fLockFile;
  int fSlot = -1;
  std::vector<int> fFds;
};

// The wait for any lock from now on: for good (nothing), or at the most ASeconds (0: not at all).
void SetLockWait(std::optional<double> ASeconds);

// The locks on a statement's folders (see the header), held until it goes.
class TFolderLock {
 public:
  TFolderLock() = default;
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;
  ~TFolderLock();

  // Locks AFolder shared (AWhat names it in messages), waiting while a run has it alone; a folder
  // that cannot be opened is left to the driver to say.
  void Share(const std::string& AFolder, const std::string& AWhat);
  // Locks AFolder alone, or ends the command; true when it was held shared without a break since
  // Share. AHolder: the holders it waited for ("process N (hbd-host, user U), …"), when it waited.
  bool Take(const std::string& AFolder, const std::string& AWhat, std::string& AHolder);

 private:
  // The descriptor held for the folder AFd opens, or -1.
  int Held(int AFd) const;

  std::vector<int> fFds;
};

// A new file AFd is about to be named ATarget (a name with its links followed): where ATarget is the
// blob this run holds, the new file is locked too, so that the lock stays this run's once it is
// renamed into place.
void KeepBlobLocked(int AFd, const std::string& ATarget);

}  // namespace kx::hbdhost
