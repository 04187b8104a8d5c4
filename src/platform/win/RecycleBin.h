// Deleting a file with undo, as the shell's delete to the recycle bin does: without asking and
// without showing an error, the answer telling whether the file went.
//
// What the Linux build answers: the recycle bin is the user's trash of the freedesktop.org Trash
// specification, $XDG_DATA_HOME/Trash (~/.local/share/Trash by default). The file moves to its
// "files" folder and a record <name>.trashinfo in its "info" folder keeps the original path
// (percent-encoded) and the deletion date (local time, from the clock), which is what file
// managers restore from. A name already in the trash gets a number before its extension
// ("vypis.2.xml"); a name too long to have its record's name beside it is cut, and numbered as any.
// A file on another file system is copied into the trash whole (see FileMoves.h) before its record
// is made, so that no record is left without its file, and then removed. While the record stands
// without its file (reserved, the file not in yet) the process holds it as a leftover
// (HoldLeftover, FileMoves.h), so that a program cleaning up after killed runs can tell a record
// whose maker lives, however slow or stopped, from one whose maker is gone.
//
// The trash and the folders above it are made where missing, but only inside a folder that is
// there (RecycleBinRoot): the home folder, or where XDG_DATA_HOME names a data folder elsewhere,
// the folder that one lies in (the data folder itself is made, as the base-directory rules ask).
// A home folder is the system's to make: one that HOME names and that is not there (a system
// user's /nonexistent) gets no trash, for root neither, and the delete fails (ENOENT).
#pragma once

#include <string>

#include "platform/rtl/Strings.h"
#include "platform/win/FileMoves.h"

namespace kx {

// False when the file does not exist or cannot be moved; it is then where it was, and errno holds
// the system's cause where one stood in the way.
bool MoveToRecycleBin(StringView AFileName);
// The same for the file AExpected only (see FileMoves.h: ESTALE when the name stands for another
// now); its name in the trash's files folder in AName. AOriginal, where given, is the path the file
// had before it was taken aside (FileMoves.h): its record's path and its name in the trash.
bool MoveToRecycleBin(StringView AFileName, const TFileIdentity* AExpected, std::string* AName,
                      const std::string* AOriginal = nullptr);
// The trash MoveToRecycleBin moves files into (made when first needed), as the file system names
// it (MachineFacts.h: DataFolderPath); empty when the user has no data folder.
std::string RecycleBinFolder();
// The folder the trash is made inside (see the header): the home folder, or the folder a data
// folder XDG_DATA_HOME names elsewhere lies in; empty when no home folder is known.
std::string RecycleBinRoot();

}  // namespace kx
