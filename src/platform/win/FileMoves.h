// Moving a file to a name that must not exist yet, on one file system or across two, the way a
// statement is taken out of an import folder: all or nothing.
//
// What the Linux build answers: on one file system a rename that never replaces a file. Across
// file systems the bytes are copied into a file without a name in the target's folder (O_TMPFILE),
// flushed to the disk, given the source's mode, access list, times and (for root) owner, and only then linked
// in under the target's name; the source is removed last. Whatever fails on the way (no space, no
// permission, a file of that name appearing meanwhile) removes what the move made, so the target
// folder holds the whole file or nothing of it, and the source stays. A process killed during the
// copy, even by SIGKILL, leaves nothing in the target folder. Where the file system has no files
// without names, the copy goes into a hidden file beside the target (".<name>.PID.kx-copy", a
// leftover as named and held below), which a kill leaves; a program that cleans up after its
// signals learns of it through a TMoveGuard.
//
// Where the file system renames no file without replacing another (renameat2's RENAME_NOREPLACE
// answers EINVAL: a FUSE mount such as bindfs or sshfs, NFS, CIFS), every rename of these moves is
// a link under the new name and then the old name's removal: a kill between the two leaves the file
// under both names (in the target folder and where it was, or beside it taken aside), and its device
// and inode tell whoever finishes the move that the names are one file, not two.
//
// A move may be bound to one file, known by its device and inode (a file that was read, say): when
// the name no longer stands for that file (another took its name meanwhile), nothing is moved and
// errno is ESTALE. Bound to its state too (size, modification and change times, as it was read),
// or to its content where the caller knows it (TFileIdentity::Content: then the state is not
// compared, and a copy across file systems must hold the bytes known),
// a file changed since (rewritten in place, which keeps the inode) is not moved either: ESTALE.
// Where the content is known it is proved again once the file has left its name: a file renamed on
// one file system whose bytes are others by then goes back (ESTALE), and a source taken aside is
// removed only where its bytes are still those known; one rewritten after its copy was made goes
// back to its name (its copy, named, holds the bytes known, and the move is done). The
// state is compared before the name is taken and, across file systems, before and after the copy;
// once the file is renamed its change time has moved with the rename, and the size and the
// modification time are compared alone. A symbolic link is moved as the link itself (across file systems too, as mv
// does), its target's identity being the one compared. Before a name is taken the file is checked,
// and after an atomic rename the name moved is checked again and put back when another file had
// slipped in; across file systems the copy is checked as it is opened and the source taken away
// from its name before it is removed, so that a file that took the name during the copy stays.
//
// Across file systems the source is taken aside (renamed to its hidden leftover name, below) after
// the copy is whole and before the copy is linked in, and removed last: a kill before the aside
// leaves the source in place and nothing named in the target folder; after it, the aside file,
// with or without the whole copy in place, which the next run of the program that moved finishes
// forward (the aside removed where its copy is whole in the target folder, moved there where not),
// so that the statement ends in exactly one place. A file under the source's name meanwhile stays.
// A source on which another program holds a lock that covers the whole file (the aside is held by
// a lock, below) is not moved: EBUSY.
//
// MoveFileToFreeName moves into the first free name of a numbered series ("st.xml", "st.2.xml" …),
// calling a reservation before each name is taken (the trash's record, which it must not outlive):
// across file systems the copy is made first, without a name, so that a kill during it leaves no
// reservation behind.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

// What a file held when it was read, as far as its record tells.
struct TFileState {
  long long Size = 0;
  long long ModifiedSeconds = 0;
  long ModifiedNanoseconds = 0;
  long long ChangedSeconds = 0;
  long ChangedNanoseconds = 0;
  friend bool operator==(const TFileState&, const TFileState&) = default;
};

// A file on disk, whatever its names, and, where known, its state when it was read.
struct TFileIdentity {
  unsigned long long Device = 0;
  unsigned long long Inode = 0;
  std::optional<TFileState> State;
  // Where set, what proves the file instead of its state: whether the file open as AFd (read from
  // its start) holds the bytes read. A move bound to it then compares the device and inode alone,
  // and a copy across file systems by its bytes: a change of its times, mode or links (a touch, a
  // chmod, an ln, a FUSE mount that tells them late) never makes it another file.
  std::function<bool(int AFd)> Content;
  // Where not -1, a descriptor of the file open for reading that its caller holds (and closes): a
  // copy across file systems reads the file through it, so that a chmod after it was opened (000,
  // 200) stops no move of a file proved by its bytes.
  int Fd = -1;
  // The same file, whatever its state.
  friend bool operator==(const TFileIdentity& A, const TFileIdentity& B) {
    return A.Device == B.Device && A.Inode == B.Inode;
  }
};
// The folder APath lies in: its parent, or "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& APath);

// The identity of the file APath names, its links followed, with its state; false when there is none.
bool IdentityOf(const std::filesystem::path& APath, TFileIdentity& AIdentity);

// False when the file was not moved; errno then holds the system's cause (EEXIST when the target
// exists, ESTALE when ASource no longer names AExpected), and the source is where it was. Plain
// files and links only across file systems: a folder there answers false with EXDEV.
bool MoveFileNoReplace(const std::filesystem::path& ASource, const std::filesystem::path& ATarget,
                       const TFileIdentity* AExpected = nullptr);

// The steps of a move into a free name of AFolder (see the header).
struct TFreeNameMove {
  // The name of the series' ANumber-th candidate (1, 2, …); empty ends the series.
  std::function<std::string(int ANumber)> NameFor;
  // Called before the name AName is taken: 0, EEXIST to go on to the next name, or another errno
  // that ends the move.
  std::function<int(const std::string& AName)> Reserve = [](const std::string&) { return 0; };
  // Undoes Reserve when the name was not taken after all.
  std::function<void(const std::string& AName)> Release = [](const std::string&) {};
};
// Moves ASource into AFolder under the first free name; its name in AChosen. False as
// MoveFileNoReplace answers, the source where it was and nothing reserved.
bool MoveFileToFreeName(const std::filesystem::path& ASource, const std::filesystem::path& AFolder,
                        const TFreeNameMove& ASteps, const TFileIdentity* AExpected, std::string& AChosen);

// AName, or for ANumber > 1 AName with ".N" before its extension ("st.2.xml"), cut on a UTF-8
// character's edge so that it and AReserve more bytes fit the system's limit on a name's length.
std::string NumberedName(const std::string& AName, int ANumber, std::size_t AReserve = 0);

// A program that removes its own files when a signal ends it (the command-line host) is told of the
// hidden copy while it exists, and holds its signals back from the link to the source's removal,
// so that an interrupt leaves the move done or not done, and no copy behind.
class TMoveGuard {
 public:
  virtual ~TMoveGuard() = default;
  // Signals held back between Hold and Release (calls nest).
  virtual void Hold() = 0;
  virtual void Release() = 0;
  // APath was made (inside Hold); the answer names it for Gone, before it is removed or linked.
  virtual int Made(const std::string& APath) = 0;
  virtual void Gone(int AToken) = 0;
};
// The guard every move answers to from now on (none: nil); the caller keeps it alive.
void SetMoveGuard(TMoveGuard* AGuard);

// From now on the moves and OpenNameless act as on a file system that has neither renames that
// never replace nor files without names, whatever this one has: the way tests reach those paths
// on any file system. A program's test build sets it, never a release.
void ForceFallbacks(bool AForced);
// A file without a name in AFolder (O_TMPFILE with AFlags and AMode): its descriptor, or -1
// (errno; NoNamelessFiles tells where the file system has none, and a file with a name is wanted).
int OpenNameless(const std::filesystem::path& AFolder, int AFlags, unsigned AMode);
bool NoNamelessFiles(int AError);

// A move bound to a file that finds another under the source's name (ESTALE) puts that one back
// under its name. Where yet another file took the name meanwhile, the one that slipped in is kept
// in the source's folder under the first free numbered name ("st.2.xml"), never where the move was
// going and never as a hidden leftover: that name, this thread's last, is returned once and
// forgotten; empty when none.
std::string TakeDisplaced();

// Leftovers: the hidden files a process makes beside others for a moment (a new file not named yet,
// the old bytes of a file written where it stands, a source taken aside, a copy not named yet),
// which a kill leaves. Each is named "." NAME "." PID ".kx-" KIND (PID-N where the plain name is
// taken, NAME cut as NameWithin cuts): the ".kx-" part makes it ours, never another program's
// hidden file of the same shape. Whether its process still lives is told by a lock, never by the
// number in its name (numbers are reused, and a process of another PID namespace sharing the folder
// has a number of its own): the process holds an open file description lock (F_OFD_SETLK) on one
// byte far beyond any content of the leftover's file while it exists, which the system lets go when
// the process ends however it ends, across PID namespaces too. The byte is far from the content so
// that no lock a program takes on the file's bytes, nor flock(2), meets it; a program that locks a
// whole file makes a leftover of it look alive, and it is then left for a later run.
// The name of this process's leftover of kind AKind beside the file AName (AAttempt > 0: the
// attempt-th other one, for a name taken).
std::string LeftoverName(const std::string& AName, const std::string& AKind, unsigned AAttempt = 0);
// Whether AEntry is a leftover's name; its file's name (cut where the leftover's name was) and its kind.
bool IsLeftoverName(std::string_view AEntry, std::string& AName, std::string& AKind);
// Whether a leftover of AName may have been cut (its file's name then cannot be told from it).
bool LeftoverNameCut(std::string_view AEntry);
// Marks the open file AFd as this process's while the description stays open; false when another
// holds a lock that stands in the way.
bool HoldLeftover(int AFd);
// Opens the leftover APath for the process that finishes it, when no live process holds it: its
// descriptor, holding the lock itself where it can be written so that no other finisher acts on it
// at once; -1 when a process holds it, or that cannot be told. The caller closes it.
int ClaimLeftover(const std::string& APath);
// As ClaimLeftover, for a leftover that its finisher only removes, unread (a file not named yet,
// a part of one): one this user may neither read nor write (another user's, made under umask 077)
// is claimed too where the system's lock table (/proc/locks) shows no lock on it, its descriptor
// then only naming it (O_PATH); whoever may remove it from its folder may act on it.
int ClaimLeftoverToRemove(const std::string& APath);
// Whether a live process holds the file APath as a leftover (a lock on it).
bool LeftoverHeld(const std::string& APath);
// Makes this process's leftover of kind AKind beside the file named AName in AFolder, open for
// writing (AFlags added) and held: its descriptor, its path in APath; -1 (errno) when it cannot.
int MakeLeftover(const std::filesystem::path& AFolder, const std::string& AName, const std::string& AKind,
                 int AFlags, unsigned AMode, std::string& APath);

// Makes this process's leftover of kind AKind beside the file named AName in AFolder whole before it
// has its name, so that its name always marks a whole one, with its rights: AFill is given its
// descriptor (open for writing, held) to set its rights and write it, and only then is it named: a
// file without a name linked in, or where the file system has none a hidden one of kind AKind +
// "part" (which a kill leaves, for the next run to remove once no run holds it) renamed so as never
// to replace a file. Its descriptor and path (APath); -1 (errno) when it cannot, nothing left behind.
int MakeWholeLeftover(const std::filesystem::path& AFolder, const std::string& AName, const std::string& AKind,
                      const std::function<bool(int AFd)>& AFill, std::string& APath);

// Whether a move of the file APath needs a link that the system refuses this user: its file system
// renames no file without replacing another (a move is a link and an unlink there, or the fallbacks
// are forced), and the system protects links (fs.protected_hardlinks) to a file of another user
// that this user may not read and write.
bool LinkRefused(const std::filesystem::path& APath);

// APrefix + AName + ASuffix, AName cut on a UTF-8 character's edge so that the whole fits the
// system's limit on a name's length: the hidden names made beside a file.
std::string NameWithin(const std::string& APrefix, const std::string& AName, const std::string& ASuffix);

}  // namespace kx
