// The file rules of hbd-host: how it reads what it is given and writes what it makes.
//
// Reading: a folder, or a file that cannot be read, ends the command with the path and the
// system's reason. "-" as a file to read is standard input; a standard stream that was closed when
// the host started is refused before any work.
//
// Writing:
// - "-", and a name of one of the process's descriptors (/dev/stdout, /dev/stderr, /dev/fd/N,
//   /proc/self/fd/N, or a link to one), is written through that descriptor as it stands, so that
//   "OUTPUT >>log" appends and a pipe gets the bytes. Anything else that is no plain file (a named
//   pipe, a terminal, /dev/null) is opened and written in place.
// - A plain file, or a name not taken yet, is written into a file without a name (O_TMPFILE) in
//   its folder, put on the disk and linked in under its name at the end (renamed over an old file
//   from a name beside it that lives only for that moment), so it is the old file or the new one,
//   never half of one, and a kill leaves nothing behind. Where the file system has no files
//   without names, the new file is written under a hidden name beside it (".NAME.PID.kx-new", a
//   leftover as FileMoves.h names and holds them) and renamed; what a kill left so is removed by the
//   next run that writes a file in that folder, once no run holds it. A link is followed to the file it names,
//   made or not yet made, as a shell's ">" does. The new file keeps the old one's mode, owner,
//   group and extended attributes (its access list too). A file that a new one cannot stand in
//   for so (another user's, a group's that this user is no member of, one with more names than
//   one) is written where it stands instead, after a whole copy of the write (its old bytes, the new
//   ones and a record that proves them, ".NAME.PID.kx-old", Files.cpp) is on the disk beside it;
//   the copy goes once the new bytes are on the disk, and its old bytes go back when the write
//   fails. The copy may be read by whoever may read or write the file and written by whoever may
//   write it (ShareRecord), so that any writer resolves it when a kill left it (FinishLeftovers)
//   and any reader reads the old bytes of a write it cannot resolve (ReadFinished); its record is
//   read first, and the rest only once the record proves itself and gives the copy's size. A file the
//   user may not write is not written, nor one whose folder refuses a new file (the folder is
//   named). The names written beside stay within the system's limit on a name's length, and are
//   removed when the write fails, and by an interrupt (Signals.h).
// - A file the command writes may not be one it reads (RefuseSameFile): the same file on disk,
//   whatever the names, "-" as /dev/stdin or /dev/stdout.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"

namespace kx::hbdhost {

// A digest as hbd-host's records hold it: its bytes in hexadecimal digits (compared without case).
std::string DigestHex(const kx::TBytes& ADigest);
// The SHA-256 of ASize bytes at AData, as DigestHex writes it.
std::string Sha256Hex(const void* AData, std::size_t ASize);
// The one reader of a whole file: what AFd holds from where it stands to its end, into ABytes; 0,
// or the errno of the failure (EISDIR for a folder, EFBIG for more than ALimit bytes).
int ReadToEnd(int AFd, kx::TBytes& ABytes, std::size_t ALimit);
// The whole of the plain file APath (its last link followed where AFollow) into ABytes; false when
// it cannot be read, is no plain file or holds more than ALimit bytes.
bool ReadPlainFile(const std::string& APath, kx::TBytes& ABytes, std::size_t ALimit, bool AFollow = true);
// The whole of a file, or of standard input for "-"; one of more than ALimit bytes ends the command.
kx::TBytes ReadInput(const std::string& APath, std::size_t ALimit = std::size_t{1} << 40);
// Ends the command when APath names a standard stream that was closed when the host started.
void CheckReadable(const std::string& APath);

// Writes ASize bytes from AData to AFd, whatever the writes in between; false, errno set, when one
// fails.
bool WriteAll(int AFd, const void* AData, std::size_t ASize);

// A record of the system's process table, APath below its root ("locks", "self/task", "1234/stat"):
// its bytes, or nothing when it cannot be read. A process that ends while its record is read fails
// the read (ESRCH), its record goes (ENOENT): either is the process gone, never an error of the run.
// HBD_HOST_PROC names another root than /proc (a test's, whose records cannot be read).
std::optional<std::string> ProcessRecord(const std::string& APath);
// The names in the process table's folder APath ("self/task"); none when it cannot be listed.
std::vector<std::string> ProcessRecords(const std::string& APath);

// Whether AName names one of the process's descriptors (/dev/stdin, /dev/fd/3, a link to one).
bool IsDescriptorName(const std::string& AName);
// Whether writing AName writes the process's standard output.
bool IsStandardOutput(const std::string& AName);
// Writes the whole of AName by the rules above; a failure ends the command, AName as it was.
void WriteOutput(const std::string& AName, const kx::TBytes& ABytes);
// The whole of the file APath as the last write of it that was finished left it, read as
// ReadInput reads it: where a write in place that no run resolved yet tore it (this user may not
// write it back, or a run writes it now), the old bytes its copy keeps. A copy this user cannot
// read leaves that untold: the command ends, naming the copy and its user.
kx::TBytes ReadFinished(const std::string& APath, std::size_t ALimit);

// The rights of a record or a copy hbd-host leaves beside the file AFile (of AInfo), set on its
// descriptor AFd: whatever this user's umask, read by every user who may read or write the file,
// and written (AWritable) by every user who may write it; its owner, this user, reads and writes
// it. The users are those of the file's mode and access list, its owner named where another
// made the record (an access list's "user::" is the record's maker), its group the file's where
// this user may give it and named otherwise. A file system without access lists keeps the mode,
// which serves the file's owner through its group. False when the mode cannot be set.
bool ShareRecord(int AFd, const std::string& AFile, const struct stat& AInfo, bool AWritable);

// "NAME", or "user N" when the system has no name for the user AUid.
std::string UserName(uid_t AUid);
// "user NAME", or "user N".
std::string UserText(uid_t AUid);

// Removes the leftover APath that a run which no longer lives left and that only goes, unread (a
// file not named yet, a part of one), whoever's it is (kx::ClaimLeftoverToRemove). One that this
// user may not remove from its folder (a sticky folder, a folder it may not write) is named once a
// run, with its user and what to do; one a live run holds stays.
void RemoveLeftoverUnread(const std::string& APath);

// Finishes what runs that no longer live (no run holds it, kx::ClaimLeftover) left in the folder of
// the file ATarget (its links followed) when a kill ended their write of a file there, whichever
// file that was (a cron job writes a new OUTPUT name each day), whoever the user of that run: a
// hidden new file (".NAME.PID.kx-new") is removed; the copy of a write where NAME stands
// (".NAME.PID.kx-old") is resolved by its record: removed where NAME holds the old or the new bytes,
// its old bytes written back where NAME is a torn write, and left alone, as is any marked file
// whose record does not prove it or names another file than NAME, where not (a change since is
// said on stderr); one whose name was cut to fit is known beside ATarget alone. The unmarked names
// of earlier runs (".NAME.PID.old", ".NAME.PID.new"), which another program's hidden file may
// share, are left alone. Called before the file is read or written.
void FinishLeftovers(const std::string& ATarget);

// Whether the process APid may still be running (a process of another user's counts); for the
// names of earlier runs and the gate's FIFO, which no lock holds.
bool Lives(long APid);
// The number of the run that left the hidden file AEntry, named APrefix PID ASuffix, when that run
// no longer lives; 0 otherwise (not such a name, or a run that lives, this one included).
long DeadRunOf(std::string_view AEntry, std::string_view APrefix, std::string_view ASuffix);

// A write by the rules above in two steps: Prepare writes the bytes and puts them on the disk
// without putting them in place (a new file still without its name), so that what must come
// before (the blob saved) can fail with AName as it was; Commit then puts them in place. A
// descriptor, a device and a file written where it stands are written by Commit alone. What was
// not put in place goes with the object. Either step ends the command on failure.
class TPendingOutput {
 public:
  TPendingOutput() = default;
  TPendingOutput(const TPendingOutput&) = delete;
  TPendingOutput& operator=(const TPendingOutput&) = delete;
  ~TPendingOutput();

  // AName and ABytes, which must outlive the object.
  void Prepare(const std::string& AName, const kx::TBytes& ABytes);
  // Whether Commit writes a stream (a descriptor, a device), which takes as long as its reader.
  bool Streams() const;
  // The file that stands under the name once Commit is done, for a look after the run (a receive's
  // record, StatementFile.h): the name (absolute) and the device and inode of the file it leads to,
  // which the new file has before it is named; false for a stream, which cannot be looked at later.
  bool Witness(std::string& APath, unsigned long long& ADevice, unsigned long long& AInode) const;
  void Commit();

 private:
  enum class Way { None, Descriptor, Device, InPlace, Replace };
  void Drop();

  Way fWay = Way::None;
  std::string fName;
  std::string fTarget;
  const kx::TBytes* fBytes = nullptr;
  int fDescriptor = -1;
  // The new file, and its hidden name where it has one.
  int fFd = -1;
  std::string fTemp;
  int fSlot = -1;
};

// Whether two names reach one file (see the header).
bool SameFile(const std::string& A, const std::string& B);
// Refuses AWritten, the command's AWhat, when it names ARead, the command's AReadWhat.
void RefuseSameFile(const std::string& AWritten, const std::string& AWhat, const std::string& ARead,
                    const std::string& AReadWhat);

// The folder temporary files go into: TMPDIR where it is a folder that can be written, else /tmp.
std::string TemporaryFolder();

// Ends the command when AFile cannot be written where it is named: a descriptor that is closed or
// read-only, its folder missing or no folder, or AFile a folder.
void CheckFolderFor(const std::string& AFile);
// Ends the command when AFile could not be replaced by a new file later: besides CheckFolderFor,
// a folder or a file that the user may not write.
void CheckReplaceable(const std::string& AFile);

// Ends the command when APath is a relative name and the current folder was removed meanwhile: it
// would find nothing, and saying that the file does not exist would send the user looking for it.
void CheckCurrentFolderFor(const std::string& APath);

// The name AName stands for once its links are followed, the last one too even when what it
// names does not exist yet.
std::string FollowLinks(const std::string& AName);
// Why a folder cannot be written into (made, entered, written, or has no room), as the system
// says, naming the folder that stands in the way; empty when the host sees nothing in the way.
// ANeeded: the bytes a file to be written there needs.
std::string FolderTrouble(const std::string& AFolder, unsigned long long ANeeded = 1);

// A file of this run in the temporary folder, made empty and removed when the run ends or is
// interrupted.
class TTemporaryFile {
 public:
  TTemporaryFile() = default;
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile();

  // Its descriptor, open for writing, or -1 (errno says why).
  int Make(const std::string& ANamePrefix);
  const std::string& Path() const { return fPath; }

 private:
  std::string fPath;
  int fSlot = -1;
};

}  // namespace kx::hbdhost
