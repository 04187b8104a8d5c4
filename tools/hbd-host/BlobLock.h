// One run at a time per blob. A command that may save the blob (config, edit, send, receive)
// takes the blob's lock before it reads the blob and keeps it to its end, past the save and the
// statement's after-processing: a second run on the same blob waits for the first (saying so on
// stderr, with the holder's process, once it has waited a moment), so that no run saves settings
// read before another run saved its own, and two receives never take the one statement.
//
// The lock is an flock on a file beside the blob (".<blob's name>.lock", the blob's links
// followed), since the blob itself is replaced by a rename on every save. The file is opened
// close-on-exec, so the commands the driver starts do not hold it; the system lets it go when its
// holder ends however it ends. The holder removes the file when it is done (an interrupt too,
// Signals.h), and a run that got the lock on a file removed meanwhile takes it again on the new
// one. A lock file left by a killed run is simply taken.
//
// The file is made with the blob's permission bits and group, whatever this run's umask, so that
// every user who may write the blob can take the lock; one that this user may read but not write
// is taken through a read-only descriptor, and one that cannot be opened at all is named, with its
// owner, in the line that ends the command.
//
// Where the blob's folder cannot be written (send only reads the blob there) the run goes on
// without the lock; commands that save check first that they can (Files.h CheckReplaceable).
#pragma once

#include <string>

namespace kx::hbdhost {

class TBlobLock {
 public:
  TBlobLock() = default;
  TBlobLock(const TBlobLock&) = delete;
  TBlobLock& operator=(const TBlobLock&) = delete;
  ~TBlobLock();

  // Waits until this run holds the lock of ABlob. AOptional: a lock file that cannot be made is
  // no error, the run goes on without it; otherwise the command ends.
  void Take(const std::string& ABlob, bool AOptional);

 private:
  std::string fPath;
  int fFd = -1;
  int fSlot = -1;
};

}  // namespace kx::hbdhost
