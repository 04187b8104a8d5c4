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
// trash names them ("stmt.2.xml"), so that it is not received again; the numbers go on as far as
// names are taken ("stmt.10000.xml" after ten thousand of them). The trash is the user's
// (RecycleBin.h), named on success since where it lies depends on the environment.
//
// The after-processing is done by the host rather than by the framework's operation, which knows
// the file by its name alone; it does what the operation does for a run nobody attends (AAuto):
// no zip archive goes with the statement, the move folder's last level is made when missing.
//
// What the action needs is checked before the statement is delivered (AfterProcessingTrouble): the
// statement's folder writable and the file free to leave it (neither it nor the folder immutable
// or append-only, chattr; not in a sticky folder whose owner and the file's are both others, for a
// user without CAP_FOWNER; not where a move is a link, on a file system without renames that never
// replace, that the system refuses this user: another user's file he may not write, under
// fs.protected_hardlinks), the move folder there or makeable under a folder that is, writable,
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
// of it, which keeps its number from going to another file while the run lives. The files the
// driver may read that the run knows of before (the default file, one named) are opened before it
// reads, and the one it read is held through that descriptor: a chmod after the read (000) takes
// away no byte from the proof, nor from the copy of a move across file systems, which reads the file
// held rather than its name. A file the run could only open once the driver was back that this user
// can no longer read is not received (status 1): nothing could prove its bytes at the move, and a
// statement delivered and left would be delivered again. What was read the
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
//
// Delivered once, kills included (TDeliveryRecord): before OUTPUT is named the run records what it
// is about to do in a leftover of its own beside the statement (".NAME.PID.kx-deliver", held by its
// lock while the run lives, FileMoves.h): the statement's name, device and inode, its size and the
// SHA-256 of the bytes read (its size and modification time where the run could not hold it), the
// path of OUTPUT with the device and inode of the file that will stand under it and the SHA-256 of
// its bytes, and the action with its move folder. Once OUTPUT is named (a stream's bytes written)
// the record says "delivered"; once the statement is moved or deleted, or found to be no longer the
// file read, it goes as the run's last act where the run ends with status 0 (Signals.h), and with
// the run when nothing was delivered. A run that ends in any other way once OUTPUT is named leaves
// it: where the statement has left its name already, the next run only tells which OUTPUT holds it
// (its caller never learnt of it), and where that is its own OUTPUT it receives nothing more and
// its record goes as its own would. Where the after-processing was not done, the next run that reads
// statements from that folder, of whichever blob, finishes it before its driver reads (FinishTakenStatements,
// under the folder's lock held alone, tried without waiting; a run that reads anyway finishes what
// is left once it holds the folder alone, before it looks at the file read): the statement was
// delivered where the record says so, or where OUTPUT is still the file recorded with the bytes
// recorded (a kill between the naming and the mark; inode numbers are used again, so the bytes
// decide); it is then moved or deleted as the record says (its action, its folder: not as the
// finding run's blob says, so that a statement goes into one archive), and only where its name
// still stands for the file recorded with the content recorded (a newer file stays, silently), or
// where a move to another file system took it aside (".kx-gone", the same file with that content):
// the aside file is then removed where its copy is whole in the record's folder, and moved on there
// where it is not. That proof is made in one place (Prove): the device, the inode and the content
// (its digest) recorded, never the file's change time or links, which a chmod or an ln changes, and
// which a file system without renames that never replace (a FUSE mount, NFS, CIFS: the move is a
// link and an unlink, FileMoves.h) refreshes late; a move that finds the file changed is proved
// again and tried again, and only a proof that fails ends the record. A kill between such a move's
// link and its unlink leaves the statement under both names: the move folder's (or the trash's)
// name of the same file tells that only the old name's removal is left to do. Otherwise nothing was
// delivered, and the statement stays to be received. A record whose move or delete fails stays too
// (the line says why, and the record that its run tried: a later run's line blames no kill), and
// so does the statement: later runs try the move again and deliver
// nothing of it meanwhile (status 1), rather than deliver it with every poll. A stream's delivery
// cannot be looked at later: only the mark tells, so a kill between its last byte and the mark (a
// write of ten bytes) leaves the statement to be received again, and one during the stream's write
// too, its reader having had part of it. The after-processing that fails in the run itself leaves
// the record the same way. A record of another user (a group sharing the folder) is followed only
// where it moves or deletes as this run's settings do: one put into the folder by hand must not send
// statements elsewhere. Finished by such a run, or found with its statement gone, it is named on
// that run's stderr and left for its owner, renamed as told (".NAME.PID.kx-delivered"): only the
// owner's caller imports its OUTPUT, so the owner's next run tells it as its own and removes it.
// Where it proves a delivery (whole, delivered, its statement the file and content recorded) its
// statement is not delivered again meanwhile (status 1, a line says whose record holds it); one cut
// short proves nothing and is left to its user. A record is read by every user who may read its
// statement, whatever the umask (ShareRecord, Files.h), as its rights are when the record is made;
// where they let nobody but its owner at it then (a sync's chmod 000 for a moment), by the group of
// its folder too, where that group may list and enter it (no run widens a record's rights later:
// only its owner may). It has those rights and all its lines before it has its name
// (kx::MakeWholeLeftover), so that a kill leaves no record that another user cannot read; an empty
// one (an older run's, named before it was written) tells that its run named no OUTPUT. One another
// user's run left that this user cannot read all the same is a delivery it cannot rule out: the
// statement under its name is not delivered (status 1, the line names the record and its user), nor
// a statement taken aside beside it moved, until that user finishes it or it is removed.
//
// Told or not (ToldMark): a run whose move or delete failed after the delivery ends with status 0,
// its caller told of OUTPUT, and marks its record "told" as its last act rather than removing it
// (Signals.h); so does a run that tells an untold record's OUTPUT whose statement is still to be
// moved. A told record never makes a later run end 0 for its statement, nor names its OUTPUT to be
// imported: later runs move or delete it as it says, and deliver nothing of it while that fails.
// An untold record alone makes the next run with its OUTPUT end 0 (one of an older version, without
// the mark, is untold). Whose: a record names the blob whose run made it ("blob=", its path made
// absolute with its links resolved; not its device and inode, which every save of the blob changes,
// the file being replaced); only a run of that blob and user tells it and removes it. Another
// blob's run, as another user's, may finish the move and say so on its own stderr, and leaves the
// record renamed as told (".kx-delivered") for that blob's next run. A record without the line is
// any blob's of its user. What cannot be read proves nothing (Prove): a statement that is the file
// recorded but cannot be read now, or that left its name and that the folder it goes into is not
// known to hold (its file, or a file with its content), keeps its record, and nothing of it is
// received; one line says what the run waits for and what a person may do. A statement taken aside
// whose whole copy cannot be proved in the folder it goes into (a file of its size there that this
// user cannot read, a folder it may not list) is moved there again under a free name, said in a
// line, so that the import folder never stalls; a file taken aside is removed only once its bytes
// prove it the statement read (FileMoves.h), and stays in the import folder where they do not.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "persist/uKxParameters.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FileMoves.h"

namespace kx::hbdhost {

class TPendingOutput;

// The default statement file the settings name, switched on or not; empty when none is named.
String DefaultStatementFile(const kx::TKxParameters& AParams);
// Whether the settings move or delete the statement file read.
bool AfterProcessTakesTheFile(const kx::TKxParameters& AParams);
// What stands in the way of moving or deleting AStatement as the settings AParams say (see the
// header), in words that follow "the statement file ... stays where it is: "; empty when nothing
// does, or nothing is to be done.
std::string AfterProcessingTrouble(const std::string& AStatement, const kx::TKxParameters& AParams);

// The statement file read, held by the run (see the header).
class TStatementHeld {
 public:
  TStatementHeld() = default;
  TStatementHeld(const TStatementHeld&) = delete;
  TStatementHeld& operator=(const TStatementHeld&) = delete;
  ~TStatementHeld();

  // Opens AFile, a file the driver may read, before it reads: where it is the file the driver then
  // reports, the run holds it through this descriptor, which a chmod after it cannot take away
  // (no name is opened again to read it).
  void Expect(const std::string& AFile);
  // Holds AFile when it is still AIdentity (a descriptor of Expect's first): with ADigest, the SHA-256 digest of the bytes the driver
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
  // Whether the file read is held.
  bool Held() const { return fFd >= 0; }
  // The bytes read, where the file is held; nullptr where not.
  const kx::TBytes* Bytes() const { return fFd >= 0 && !fDigest ? &fBytes : nullptr; }
  // The SHA-256 digest of the bytes the driver read, where it told it and the file is held.
  const kx::TBytes* Digest() const { return fFd >= 0 && fDigest ? &*fDigest : nullptr; }

 private:
  // What the file open as AFd holds now beside what was read, into ALook.
  void Compare(int AFd, const kx::TFileIdentity& AIdentity, TLook& ALook) const;

  int fFd = -1;
  // Expect's descriptors, until Take.
  std::vector<int> fExpected;
  // The content read, where only the state told it (no digest).
  kx::TBytes fBytes;
  std::optional<kx::TBytes> fDigest;
};

// What came of finishing the deliveries that killed runs left.
struct TLeftDeliveries {
  // The files of statements delivered that stay where they are (their move or delete failed, or
  // another user's record this run does not follow names them), which must not be delivered again.
  std::vector<kx::TFileIdentity> Kept;
  // A delivery finished: its statement moved or deleted, the OUTPUT its run wrote (its name as
  // that run gave it, absolute; empty for a stream) and that file's device and inode as recorded.
  struct TFinished {
    std::string Statement;
    std::string Output;
    std::string OutputFile;
    // OUTPUT is that file still, with the bytes delivered; nothing where this user cannot read it.
    std::optional<bool> Holds;
    // Its run had tried the move or delete, which failed: it did not end early.
    bool Unmoved = false;
    // "move" or "delete", as the record said.
    std::string Verb;
    // The user whose run it was.
    uid_t By = 0;
    // The statement had left its name already: its run ended before it could say what it delivered.
    bool Gone = false;
    // Its record, which this run holds until it goes (Told, or with this).
    std::string Record;
    // Its caller was told of OUTPUT already (its run ended with status 0, or a run named it since):
    // no run tells it again.
    bool Told = false;
    // Its statement is still to be moved or deleted (it cannot be proved now): the record stays.
    bool Pending = false;
    // A delivery of this run's blob and user, which this run alone tells its caller of.
    bool Mine = false;
  };
  std::vector<TFinished> Finished;
  // The untold delivery of this blob whose OUTPUT is the file AOutput still holding what was
  // delivered, if one is.
  std::optional<TFinished> Into(const std::string& AOutput) const;
  // The caller of this run is told of AFinished's OUTPUT: as the run's last act where it ends with
  // status 0 (AAtTheEnd: the OUTPUT is the run's own, which its caller has still to import;
  // Signals.h), or now by a line. Its record goes then, or, with its statement still to be moved
  // (Pending), stays marked as told.
  void Told(const TFinished& AFinished, bool AAtTheEnd);

  TLeftDeliveries() = default;
  TLeftDeliveries(TLeftDeliveries&& AOther) noexcept;
  TLeftDeliveries& operator=(TLeftDeliveries&& AOther) noexcept;
  // The records of the deliveries finished go: what they say has been said.
  ~TLeftDeliveries();

 private:
  friend bool FinishDeliveries(const std::string&, const kx::TKxParameters&, const std::string&, TLeftDeliveries&);
  void Drop();
  // The record APath of a delivery finished, claimed as AClaimed (AOwn: this user's): held until it
  // goes, or, another user's, left for that user's next run (see the header).
  void Keep(const std::string& APath, int AClaimed, bool AOwn);
  // A record of this user's delivery that another user's run finished, APath, told and then removed
  // as one finished here is.
  static void FoundFinished(const std::string& APath, const std::string& ABlob, TLeftDeliveries& ALeft);
  // The records of Finished, each held by its descriptor.
  std::vector<std::pair<std::string, int>> fRecords;
};

// What runs killed while they moved or deleted a statement left, finished before this run reads one
// once no live run holds it (kx::ClaimLeftover, FileMoves.h), whatever its process number and
// whatever this run's own settings (a run that keeps statements too): first the records of
// deliveries left in AFolders (see the header), in each folder that this run gets alone at once,
// each finished as its record says; then a statement taken aside in one of AFolders
// (".NAME.PID.kx-gone") that no record speaks for, which was delivered: removed where its copy is
// whole where the settings AParams move statements (the move folder, the trash) and moved there
// where it is not (an aside name of a file still under its own name is a rename that a kill cut
// between its link and its unlink: only the name goes); a copy not named yet there
// (".NAME.PID.kx-copy") removed; a trash record without its file that no process holds and that is
// older than a few seconds (a process that does not hold its record, another program, may be
// putting the file in).
TLeftDeliveries FinishTakenStatements(const std::vector<std::string>& AFolders, const kx::TKxParameters& AParams,
                                      const std::string& ABlob);

// Finishes the records of deliveries left in AFolder by runs that no longer live (see the header),
// the folder held alone, each as it says (its action, its folder), the statement found under its
// name or taken aside, into ALeft; whether a statement was moved or deleted for one of them, or
// kept. ALeft.Kept: the files of the statements delivered whose move or delete failed (this run's
// earlier tries included), or whose record is another user's that this run does not follow, which
// must not be delivered again. A record of another user is followed only where it does what
// AParams do (a record put into a shared folder must not send statements elsewhere), and only
// where it proves itself whole; one cut short is left to its user.
bool FinishDeliveries(const std::string& AFolder, const kx::TKxParameters& AParams, const std::string& ABlob,
                      TLeftDeliveries& ALeft);

// The record of this run's delivery (see the header).
class TDeliveryRecord {
 public:
  TDeliveryRecord() = default;
  TDeliveryRecord(const TDeliveryRecord&) = delete;
  TDeliveryRecord& operator=(const TDeliveryRecord&) = delete;
  // Removes the record where nothing was delivered; leaves it where the statement was delivered
  // and not yet moved or deleted.
  ~TDeliveryRecord();

  // Records, before OUTPUT is named, that AStatement (AIdentity, AHeld) is about to be delivered
  // into AOutput as ABytes and then moved or deleted as AParams say; ends the command when it cannot.
  void Make(const std::string& AStatement, const kx::TFileIdentity& AIdentity, const TStatementHeld& AHeld,
            const TPendingOutput& AOutput, const kx::TBytes& ABytes, const kx::TKxParameters& AParams,
            const std::string& ABlob);
  // OUTPUT is named, or the stream's bytes are written.
  void Delivered();
  // The move or delete was tried and failed: the record stays, and says that its run did not end
  // before it (the next run's line must not blame a kill), and, as the last act of a run that ends
  // with status 0, that its caller was told.
  void Unmoved();
  // Nothing is left to do: the record goes.
  void Remove();
  // The after-processing is done: the record goes as the run's last act where it ends with status
  // 0, and stays wherever it ends otherwise (Signals.h).
  void RemoveLast();

 private:
  std::string fPath;
  int fFd = -1;
  int fSlot = -1;
  bool fDelivered = false;
};

// What came of the after-processing.
enum class TAfterProcess { Done, NotTheFile, Failed };

// Keeps, moves or deletes AStatement, the file the driver read (UTF-8; empty when it named none)
// that is AIdentity, as the settings AParams say; AHeld, where given, tells the file read from a
// file of its name (see the header). Done also where nothing is to be done (keep); NotTheFile where
// the name no longer stands for the statement read (gone, another file, rewritten).
TAfterProcess ManageStatementFile(const std::string& AStatement, const std::optional<kx::TFileIdentity>& AIdentity,
                         const kx::TKxParameters& AParams, const TStatementHeld* AHeld = nullptr);

}  // namespace kx::hbdhost
