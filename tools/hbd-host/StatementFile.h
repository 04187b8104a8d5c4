// What receive does with the statement file it read, once OUTPUT is written: kept, moved or sent
// to the trash as the blob's "StatementFileAfterProcess" says, with the statement counted as
// processed whole.
//
// The file is the one the driver read, and no other: its name as the driver reports it
// ("StatementFileReport"), bound to its device and inode as the driver opened it
// ("StatementFileIdentityReport", Module.h). A name left in the blob from an earlier receive is
// never taken, a default file that appears while another file is read is left alone, and a file
// that took the name of the one read meanwhile (a bank's sync writing the next statement beside
// and renaming it into place) stays, said in one line: the moves are bound to the file read
// (FileMoves.h), checked before the name is taken and again once it is. A receive whose driver
// named no file, or did not say which file it opened, touches none, and says so.
//
// A move never replaces a file in the folder it moves into: a statement whose name is there
// already (a default file of one name, day after day) goes in under the next free number, as the
// trash names them ("stmt.2.xml"), so that it is not received again. The trash is the user's
// (RecycleBin.h), named on success since where it lies depends on the environment.
//
// The after-processing is done by the host rather than by the framework's operation, which knows
// the file by its name alone; it does what the operation does for a run nobody attends (AAuto):
// no zip archive goes with the statement, the move folder's last level is made when missing.
//
// What the action needs is checked before the statement is delivered (AfterProcessingTrouble): the
// statement's folder writable and the file free to leave it (neither it nor the folder immutable
// or append-only, chattr; not in a sticky folder whose owner and the file's are both others, for a
// user without CAP_FOWNER), the move folder there or makeable under a folder that is, writable,
// with room for a copy from another file system and not the folder the statement is read from (nor
// the import folder), the trash's folders there or makeable and writable. What stands in the way
// then ends the receive with status 1 before anything is written, the statement where it was, so
// that no poll delivers it again and again. An action that fails all the same, found only when it is
// tried, leaves the file where it was (a move is all or nothing) and says why in one line on
// stderr, with the cause the system gave or what the host sees standing in the way; the status
// stays 0, because the statement was received. A file that is no longer where it was read is said
// as such, without a guess at who took it; one that is there but changed since it was read
// (rewritten in place: its content is other) stays, said in one line, as one renamed into
// place does. "keep" calls nothing.
//
// Which file is the one read (TStatementHeld): a device and inode number prove nothing by
// themselves, since a file removed gives its number to the next one made (a bank's sync renaming
// the next statement in gets it at once), and size and times alone cannot tell a change of the
// content from one of the file's attributes. So the run holds the file read, once the driver is
// back and while the folder is still held shared (no run may take a file of it then): a descriptor
// of it, which keeps its number from going to another file while the run lives. What was read the
// driver tells by the SHA-256 digest of the very bytes it read ("StatementFileDigestReport"), and
// the content decides: at the check and at the move the name is compared with the file held:
// another file under the name, or the name gone, is as before; the same file with the content read
// is the statement read, whatever its mode, owner, links or times say now (chmod, ln, touch: no
// change, also made before the host held it or while it waited for the folder), and it is
// after-processed; the same file with other content was rewritten in place, whatever its times
// (a rewrite within their granularity keeps them), and the line says what changed (the size, or
// the content alone); no move of it is tried. The received statement cannot stand in for the
// bytes read, since the driver converts it (to UTF-16, a UTF-16 or code-page file too).
// A driver that tells no digest: the file is held, with its bytes, only while it is in the state
// that driver read it in (size and modification time); where the run could not hold it (it had
// already changed when the driver came back), its size and times as the driver read them decide,
// as they did.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "persist/uKxParameters.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FileMoves.h"

namespace kx::hbdhost {

// The default statement file the settings name, switched on or not; empty when none is named.
String DefaultStatementFile(const kx::TKxParameters& AParams);
// Whether the settings move or delete the statement file read.
bool AfterProcessTakesTheFile(const kx::TKxParameters& AParams);
// What stands in the way of moving or deleting AStatement as the settings AParams say (see the
// header), in words that follow "the statement file ... stays where it is: "; empty when nothing
// does, or nothing is to be done.
// Whether two folder names reach one folder: the same device and inode, or, for two folders not
// there yet, the same name.
bool SameFolder(const std::string& A, const std::string& B);

std::string AfterProcessingTrouble(const std::string& AStatement, const kx::TKxParameters& AParams);

// The statement file read, held by the run (see the header).
class TStatementHeld {
 public:
  TStatementHeld() = default;
  TStatementHeld(const TStatementHeld&) = delete;
  TStatementHeld& operator=(const TStatementHeld&) = delete;
  ~TStatementHeld();

  // Holds AFile when it is still AIdentity: with ADigest, the SHA-256 digest of the bytes the driver
  // read, whatever it holds now (the content is compared when it is looked at); without, only in
  // the state the driver read it in.
  void Take(const std::string& AFile, const kx::TFileIdentity& AIdentity,
            const std::optional<kx::TBytes>& ADigest = std::nullopt);

  enum class TFound { Same, Rewritten, Other, Gone };
  struct TLook {
    TFound Found = TFound::Gone;
    // The file under the name as it is now, for a move bound to it (Same).
    kx::TFileIdentity Now;
    // What changed, for a line ("its size is 12 bytes now, 10 when read") (Rewritten).
    std::string Change;
  };
  // What the name AFile stands for now, beside the file read (AIdentity, as the driver reported it).
  TLook Look(const std::string& AFile, const kx::TFileIdentity& AIdentity) const;

 private:
  // What the file open as AFd holds now beside what was read, into ALook.
  void Compare(int AFd, const kx::TFileIdentity& AIdentity, TLook& ALook) const;

  int fFd = -1;
  // The content read, where only the state told it (no digest).
  kx::TBytes fBytes;
  std::optional<kx::TBytes> fDigest;
};

// What runs killed while they moved or deleted a statement left, finished before this run reads one
// once no live run holds it (kx::ClaimLeftover, FileMoves.h), whatever its process number: a
// statement taken aside in one of AFolders (".NAME.PID.kx-gone"), which was delivered, removed where
// its copy is whole where the settings AParams move statements (the move folder, the trash) and
// moved there where it is not; a copy not named yet there (".NAME.PID.kx-copy") removed; a trash
// record without its file that no process holds and that is older than a few seconds (a process
// that does not hold its record, another program, may be putting the file in).
void FinishTakenStatements(const std::vector<std::string>& AFolders, const kx::TKxParameters& AParams);

// Keeps, moves or deletes AStatement, the file the driver read (UTF-8; empty when it named none)
// that is AIdentity, as the settings AParams say; AHeld, where given, tells the file read from a
// file of its name (see the header).
void ManageStatementFile(const std::string& AStatement, const std::optional<kx::TFileIdentity>& AIdentity,
                         const kx::TKxParameters& AParams, const TStatementHeld* AHeld = nullptr);

}  // namespace kx::hbdhost
