// Moving a file to a name that must not exist yet, on one file system or across two, the way a
// statement is taken out of an import folder: all or nothing.
//
// What the Linux build answers: on one file system a rename that never replaces a file. Across
// file systems the bytes are copied into a file without a name in the target's folder (O_TMPFILE),
// flushed to the disk, given the source's mode, times and (for root) owner, and only then linked
// in under the target's name; the source is removed last. Whatever fails on the way (no space, no
// permission, a file of that name appearing meanwhile) removes what the move made, so the target
// folder holds the whole file or nothing of it, and the source stays. A process killed during the
// copy, even by SIGKILL, leaves nothing in the target folder. Where the file system has no files
// without names, the copy goes into a hidden file beside the target (".<name>.XXXXXX"), which a
// kill leaves; a program that cleans up after its signals learns of it through a TMoveGuard.
#pragma once

#include <filesystem>
#include <string>

namespace kx {

// False when the file was not moved; errno then holds the system's cause (EEXIST when the target
// exists), and the source is where it was. Plain files only across file systems: a folder there
// answers false with EXDEV.
bool MoveFileNoReplace(const std::filesystem::path& ASource, const std::filesystem::path& ATarget);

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

// APrefix + AName + ASuffix, AName cut on a UTF-8 character's edge so that the whole fits the
// system's limit on a name's length: the hidden names made beside a file.
std::string NameWithin(const std::string& APrefix, const std::string& AName, const std::string& ASuffix);

}  // namespace kx
