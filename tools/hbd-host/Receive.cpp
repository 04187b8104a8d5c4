// receive: a bank statement into OUTPUT, the blob written back as the host does, and then the
// statement file that was read kept, moved or sent to the trash (StatementFile.h).
//
// It never writes over what it reads: OUTPUT, or --png's image, naming the blob, the statement
// file given or the default one (the same file on disk, whatever the name) is refused before the
// module is loaded; the file the driver actually read (given with --set ImportFile=, say) is
// checked once the driver says which it was, before anything is written. Which file that was the
// host learns from the driver itself ("StatementFileReport", Module.h), never from the folder
// afterwards: a file that arrives in the import folder during the receive is not taken for it. OUTPUT and the blob
// must be files that can be written, checked before anything is received, and so is what moving or
// deleting the statement needs, before anything is delivered (StatementFile.h). OUTPUT is written
// and put on the disk still without its name, the blob is saved, and only then is OUTPUT named: a
// blob that cannot be saved (the disk filled meanwhile) leaves no OUTPUT, the status is 1 and the
// statement file stays, so that a run again finds it. From OUTPUT's naming to the end of the
// after-processing the interrupts wait (Signals.h), so that a statement delivered is moved or
// deleted; a stream's reader may take its time, so for one the wait begins once its bytes are
// written. A SIGKILL in between is answered by the delivery's record (StatementFile.h), made after
// OUTPUT's bytes are on the disk and before the blob is saved, so that a blob that cannot be saved
// still leaves no OUTPUT and no record: the next run moves or deletes the statement delivered
// rather than deliver it again. A statement that a record says was delivered, and whose move or
// delete failed, is not delivered again (status 1). A default file switched on is read before a
// file given with --import-file; that is said when it happens, and a receive that fails on the
// default file says it was that file. The driver's warnings (a command that failed) follow on success too.
//
// A run that finishes a killed run's delivery (StatementFile.h) says, also under -q, which OUTPUT
// that run wrote the statement into: its caller never learnt of it. Where that OUTPUT is this run's
// own and holds the statement still (a cron line that names one file every time), the run receives
// nothing more into it and ends with status 0, so that its caller imports it before the next poll
// receives the next statement. For that a record goes only as a run's last act before it exits with
// status 0 (Signals.h): a run that ends otherwise once OUTPUT is named, an interrupt's included,
// leaves it for the next to tell.
//
// The run goes by phases (TReceive): the names checked, the blob locked and what killed runs left
// finished, the statement read, held, delivered, after-processed, and the end said.
//
// The status lines ("received N bytes into OUTPUT", "moved …") never stop the work half done:
// standard output that cannot take one (a full disk, a closed stream) ends the run with status 1
// only once the statement is moved or deleted, its lines then on stderr (Output.h), so that status
// 1 means either that nothing was delivered or that all was done and the lines say what.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Blob.h"
#include "BlobLock.h"
#include "CommandWatch.h"
#include "Commands.h"
#include "Dialogs.h"
#include "Files.h"
#include "Module.h"
#include "Output.h"
#include "Signals.h"
#include "StatementFile.h"
#include "core/uCoreFunc.h"
#include "hbd/uMixFuncHBD.h"
#include "platform/win/FileMoves.h"

namespace kx::hbdhost {
namespace {

// What the host can add when the driver named no statement file and no default file is switched
// on: how to name one.
void TellNoStatement(const TOptions& AOptions) {
  if (AOptions.Visual || AOptions.Has("--import-file") || !AOptions.Extra.empty()) return;
  Complain(
      "no statement file was named: give --import-file PATH, or switch a default file on with 'hbd-host config "
      "--default-import-file NAME'");
}

// The driver reads the statement file more than once (to find its kind, then to parse it): a
// stream would be empty the second time, so only a plain file is taken.
void RequirePlainStatement(const std::string& AFile) {
  if (AFile.empty()) return;
  struct stat info {};
  // A descriptor's name too: the after-processing would move or trash the name itself.
  const bool stream = AFile == "-" || IsDescriptorName(AFile);
  const bool found = !stream && ::stat(AFile.c_str(), &info) == 0;
  if (!stream && (!found || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) return;
  Fail("the statement file " + AFile + " is not a plain file (" +
       (AFile == "-"                      ? std::string("standard input")
        : found && S_ISFIFO(info.st_mode) ? "a pipe"
                                          : "a stream") +
       "): the driver reads a statement from a file more than once; save it into one and name that");
}

// Says that the driver read the default file ARead, where that is worth saying: instead of the
// file given, or when reading it failed.
// AOpened: the driver opened it; a file it could not open was looked for, not read.
void TellDefaultRead(const std::string& AImportFile, const std::string& ARead, const kx::TKxParameters& AParams,
                     bool AFailed, bool AOpened) {
  if (ARead.empty() || !AParams.ParamAsBoolean(u"SupportDefaultImportFileName", false)) return;
  const std::string defaultFile = kx::StringToUtf8(DefaultStatementFile(AParams));
  if (ARead != defaultFile && !SameFile(ARead, defaultFile)) return;
  const std::string read = AOpened ? "read" : "looked for";
  if (!AImportFile.empty() && !SameFile(ARead, AImportFile)) {
    Complain("the default statement file " + ARead + " was " + read + ", not " + AImportFile +
             ": a default file switched on comes first ('hbd-host config --default-import-file \"\"' switches it off)");
    return;
  }
  if (AFailed) Complain("the statement file " + read + " was the default statement file " + ARead);
}

// Whether the statement file AFile, which the driver could not open, is not there now or is a plain
// file that opens: it was not there when the driver looked, rather than unreadable.
bool ArrivedSince(const std::string& AFile) {
  struct stat info {};
  if (::lstat(AFile.c_str(), &info) != 0) return errno == ENOENT;
  const int fd = ::open(AFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool plain = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return plain;
}

// What stands under the name AFile where it is neither missing nor a file the driver takes up
// (a plain file, or a pipe, which it names itself): a folder or a link that leads to none; empty
// otherwise. A default file that is such a thing is there, and no poll will find it otherwise.
std::string NotAStatement(const std::string& AFile) {
  struct stat info {};
  if (::lstat(AFile.c_str(), &info) != 0) return {};
  const bool link = S_ISLNK(info.st_mode);
  if (::stat(AFile.c_str(), &info) != 0) {
    if (!link) return {};
    if (errno == ELOOP) return "a link that loops";
    if (errno != ENOENT) return "a link whose target cannot be reached: " + Reason(errno);
    std::error_code error;
    return "a link to nothing: its target " + std::filesystem::read_symlink(AFile, error).string() + " is not there";
  }
  if (S_ISDIR(info.st_mode)) return link ? "a link to a folder" : "a folder";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  return {};
}

// One receive, phase by phase: the names checked, the blob locked and what killed runs left
// finished, the statement read, held and delivered, then after-processed and said. A phase that
// ends the run answers its status; one after which the run goes on answers nothing.
class TReceive {
 public:
  explicit TReceive(const TInvocation& AInvocation)
      : fInvocation(AInvocation),
        fOptions(AInvocation.Options),
        fBlob(fOptions.Value("--blob")),
        fOutput(fOptions.Positional[0]),
        fImportFile(fOptions.Value("--import-file")),
        fPng(fOptions.Has("--png")) {}

  // What the line names, before anything is loaded: nothing written over what is read.
  void Check();
  // The blob locked and read, what killed runs left finished, the module started, the statement's
  // folders shared.
  std::optional<int> Lock();
  // The driver's transfer, and what the run says where it received nothing.
  std::optional<int> Read();
  // The statement file read, held and looked at again once its folder is this run's alone.
  std::optional<int> Hold();
  // OUTPUT written, the blob saved, OUTPUT named, the record marked.
  std::optional<int> Deliver();
  void AfterProcess();
  int Say();

 private:
  bool Takes() const { return !fRead.empty() && fIdentity && AfterProcessTakesTheFile(fParams); }
  // Ends the run with AStatus, nothing delivered: the blob as the driver left it, the image.
  int Undelivered(int AStatus);
  // Says what the deliveries of killed runs that ALeft finished put into their OUTPUT; the status 0
  // where one of them is this run's OUTPUT, which must not be written over before it is imported.
  std::optional<int> TellFinished(TLeftDeliveries& ALeft);
  std::optional<int> NothingReceived();
  int ReceivedEarlier();

  const TInvocation& fInvocation;
  const TOptions& fOptions;
  const std::string fBlob;
  const std::string fOutput;
  const std::string fImportFile;
  const bool fPng;
  // Every file the line names for the driver to read, its property's name in any case.
  std::vector<std::string> fNamed;
  TBlobLock fLock;
  kx::TBytes fStored;
  kx::TKxParameters fStoredParams;
  TDialogImage fImage;
  THostModule fHost;
  TDriverReasons fReasons;
  TStatementReport fReport;
  std::optional<TCommandWatch> fWatch;
  TFolderLock fFolderLock;
  TLeftDeliveries fLeft;
  kx::TBytes fBefore;
  kx::TBytes fAfter;
  kx::TKxParameters fParams;
  std::int32_t fSize = 0;
  std::string fRead;
  std::optional<kx::TFileIdentity> fIdentity;
  TStatementHeld fReadFile;
  kx::TBytes fStatement;
  TPendingOutput fDelivery;
  TDeliveryRecord fRecord;
  std::optional<TInterruptsHeld> fHeld;
};

void TReceive::Check() {
  CheckReplaceable(fOutput);
  RefuseSameFile(fOutput, "OUTPUT", fBlob, "blob file");
  RefuseSameFile(fOutput, "OUTPUT", fImportFile, "statement file");
  if (fPng) {
    const std::string& image = fOptions.Value("--png");
    RefuseSameFile(image, "--png", fBlob, "blob file");
    RefuseSameFile(image, "--png", fOutput, "OUTPUT file");
    RefuseSameFile(image, "--png", fImportFile, "statement file");
  } else if (fOptions.Visual) {
    RequireDisplay(fInvocation.Module);
  }
  if (fOptions.Has("--import-file")) fNamed.push_back(fImportFile);
  for (const auto& [name, value] : fOptions.Extra)
    if (SameKey(name, "ImportFile")) fNamed.push_back(value);
  for (const std::string& file : fNamed) {
    RequirePlainStatement(file);
    if (file != fImportFile) {
      RefuseSameFile(fOutput, "OUTPUT", file, "statement file");
      if (fPng) RefuseSameFile(fOptions.Value("--png"), "--png", file, "statement file");
    }
  }
  RequireBlobFile(fBlob);
  CheckReplaceable(fBlob);
}

std::optional<int> TReceive::Lock() {
  fLock.Take(fBlob, false);
  fStored = TransferBlob(fBlob);
  LoadBlob(fStored, fBlob, fStoredParams);
  TransferFolder(fStoredParams, fBlob, u"ImportPath", "import", "--import-path");
  if (fStoredParams.ParamAsInteger(u"StatementFileAfterProcess", 0) == MoveAction)
    TransferFolder(fStoredParams, fBlob, u"StatementFileMoveToDirectory", "move", "--move-to");
  // The default file as the blob names it, whether or not it is there before the command runs.
  if (fStoredParams.ParamAsBoolean(u"SupportDefaultImportFileName", false))
    RefuseSameFile(fOutput, "OUTPUT", kx::StringToUtf8(DefaultStatementFile(fStoredParams)), "default statement file");
  if (IsStandardOutput(fOutput)) StatusToStderr();
  // What killed runs left beside OUTPUT goes with every run, one that receives nothing too: only
  // the write of OUTPUT would find it otherwise.
  if (fOutput != "-" && !IsDescriptorName(fOutput)) FinishLeftovers(fOutput);
  // What killed runs left is finished by every run, a run that keeps statements too: a statement
  // delivered and not yet moved would otherwise be received again by it.
  std::vector<std::string> paths = {kx::StringToUtf8(kx::TrimPath(fStoredParams.ParamAsString(u"ImportPath", u"")))};
  for (const std::string& file : fNamed) paths.push_back(kx::FolderOf(file).string());
  fLeft = FinishTakenStatements(paths, fStoredParams, fBlob);
  if (const std::optional<int> ended = TellFinished(fLeft)) return ended;
  if (fPng) fImage.Prepare(fOptions.Value("--png"));
  fHost.Start(fInvocation.Module, fStored, fBlob, fOptions);
  fReasons.Ask(fHost);
  fReport.Ask(fHost);
  // Shared from before the driver reads: the folders a statement to be moved or deleted may be read
  // from (BlobLock.h); but not while the before-import command runs (CommandWatch.h).
  fWatch.emplace(!kx::IsBlank(fStoredParams.ParamAsString(u"RunBeforeImport", u"")));
  if (AfterProcessTakesTheFile(fStoredParams)) {
    std::vector<std::pair<std::string, std::string>> folders;
    for (const std::string& folder : paths)
      if (!folder.empty()) folders.emplace_back(folder, "the statement's folder " + folder);
    if (!fWatch->Gate(fHost, fFolderLock, folders))
      for (const auto& [folder, what] : folders) fFolderLock.Share(folder, what);
    // The files it may read, held from before it reads: the bytes a statement is proved by are
    // read through a descriptor opened while they could be (StatementFile.h).
    for (const std::string& file : fNamed) fReadFile.Expect(file);
    if (fStoredParams.ParamAsBoolean(u"SupportDefaultImportFileName", false))
      fReadFile.Expect(kx::StringToUtf8(DefaultStatementFile(fStoredParams)));
  }
  return std::nullopt;
}

std::optional<int> TReceive::Read() {
  fBefore = fHost.Blob();
  fWatch->Start();
  fSize = fHost.Hbd.ReceiveBankStatement();
  fWatch->Finish();
  // The dialog painted and cancelled: the driver's answer tells nothing then.
  if (fImage.Painted()) {
    fImage.Publish();
    return 0;
  }
  fAfter = fHost.Blob();
  LoadBlob(fAfter, fBlob, fParams);
  fRead = fWatch->Reported().value_or(fReport.Read());
  fIdentity = fReport.Identity();
  if (fSize <= 0) return NothingReceived();
  // Only now is it known which file was read: the before-import command may have brought it.
  if (!fRead.empty()) RefuseSameFile(fOutput, "OUTPUT", fRead, "statement file");
  TellDefaultRead(fImportFile, fRead, fParams, false, true);
  return std::nullopt;
}

std::optional<int> TReceive::NothingReceived() {
  RequireDisplayKept(fOptions.Visual && !fPng, fInvocation.Module,
                     "no statement was received, " + fBlob + " is unchanged");
  const std::string importFolder = kx::StringToUtf8(kx::TrimPath(fParams.ParamAsString(u"ImportPath", u"")));
  std::error_code missing;
  const bool folder = std::filesystem::is_directory(importFolder, missing);
  const bool defaultOn = fParams.ParamAsBoolean(u"SupportDefaultImportFileName", false);
  const std::string defaultFile = kx::StringToUtf8(DefaultStatementFile(fParams));
  // A poll that found nothing yet: the default file not there, and no other file named. One line,
  // which -q leaves out for a cron job, and the command's warnings; not the driver's own reason,
  // which says that no file was given.
  // So is a default file that went before the driver could open it (taken by another run while
  // this one waited for the folder, after its before-import command had named it): not there
  // now, or a plain file that opens, the next statement that arrived since.
  const bool gone = !fRead.empty() && !fIdentity && defaultOn && fRead == defaultFile && ArrivedSince(fRead);
  const bool looked = (fRead.empty() || gone) && folder && !fOptions.Visual && fNamed.empty() && defaultOn;
  // The driver took what is under the default name and refused it before opening it (a folder, a
  // link that leads nowhere): said here as for a file looked for.
  const bool refused = !fRead.empty() && !fIdentity && fRead == defaultFile && folder && !fOptions.Visual &&
                       fNamed.empty() && defaultOn;
  // Something other than a statement under the default name is there: no later poll finds more.
  const std::string other = looked || refused ? NotAStatement(defaultFile) : "";
  const bool nothing = looked && other.empty();
  if (!other.empty()) {
    Complain("no statement was received: the default statement file " + defaultFile + " is not a plain file, but " +
             other);
    // The driver's reason, that no file was named, is not it.
    fReasons.Tell(fInvocation.Module, true);
  } else if (nothing) {
    Note("no statement to receive: the default statement file " + Setting(fParams, u"DefaultImportFileName") +
         " is not in the import folder " + importFolder);
    fReasons.Tell(fInvocation.Module, true);
  } else {
    Complain("no statement was received");
    fReasons.Tell(fInvocation.Module);
    // The driver's own reason says only that no file was named; the host knows which of its
    // settings and options would have named one. A missing import folder is the driver's to say.
    if (fRead.empty() && folder && !defaultOn) TellNoStatement(fOptions);
    TellDefaultRead(fImportFile, fRead, fParams, true, fIdentity.has_value());
  }
  // The driver records which file it was to read even then, as the host stores it.
  return Undelivered(nothing ? ExitNoStatement : ExitFailure);
}

// Why this user cannot read AFile, where it is AIdentity and cannot be opened for reading; empty
// otherwise.
std::string Unreadable(const std::string& AFile, const kx::TFileIdentity& AIdentity) {
  kx::TFileIdentity now;
  if (!kx::IdentityOf(AFile, now) || now != AIdentity) return {};
  const int fd = ::open(AFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  return "this user can no longer read it (" + Reason(errno) + ")";
}

// A statement that this run moves or deletes is taken by one run alone: the statement's folder is
// locked from here to its after-processing. The file read is held while the folder is still shared
// (StatementFile.h); a run that had to let the folder go finds under the name either the file read,
// with the content read, or something else: another file, none, or other content, taken or changed
// meanwhile. Nothing is delivered then, so that no statement is received twice, and the file stays
// for the next poll. A run that keeps statements takes no folder lock: what the start found
// delivered and left in place decides.
std::optional<int> TReceive::Hold() {
  if (fRead.empty() || !fIdentity) return std::nullopt;
  const auto left = [this](const std::vector<kx::TFileIdentity>& AKept) {
    return std::find(AKept.begin(), AKept.end(), *fIdentity) != AKept.end();
  };
  if (!Takes() && left(fLeft.Kept)) return ReceivedEarlier();
  if (Takes()) {
    fReadFile.Take(fRead, *fIdentity, fReport.Digest());
    const std::string folder = kx::FolderOf(fRead).string();
    std::string waited;
    bool alone = fFolderLock.Take(folder, "the statement's folder " + folder, waited);
    // What killed runs left that the start of this run could not finish (another run read then, this
    // one perhaps): a statement moved or deleted for them is one that another run received.
    TLeftDeliveries late;
    if (FinishDeliveries(folder, fParams, fBlob, late)) alone = false;
    if (const std::optional<int> ended = TellFinished(late)) return Undelivered(*ended);
    // Not held, and not to be opened now: its bytes cannot be read, so nothing proves that the file
    // under the name holds those received; delivered, it would stay and be delivered again.
    fReadFile.Take(fRead, *fIdentity, fReport.Digest());
    if (const std::string why = Unreadable(fRead, *fIdentity); !fReadFile.Held() && !why.empty()) {
      Complain("the statement file " + fRead + " stays where it is, and nothing was received: " + why +
               ", so nothing proves that it holds the statement read");
      fReasons.Tell(fInvocation.Module);
      return Undelivered(ExitFailure);
    }
    const TStatementHeld::TLook look = fReadFile.Look(fRead, *fIdentity);
    if (look.Found == TStatementHeld::TFound::Same && left(late.Kept)) return ReceivedEarlier();
    if (!alone && look.Found != TStatementHeld::TFound::Same) {
      const std::string others = waited.empty() ? "" : ", and other runs had its folder meanwhile (" + waited + ")";
      if (look.Found == TStatementHeld::TFound::Rewritten)
        Complain("the statement file " + fRead + " is no longer as it was read (" + look.Change + ")" + others +
                 ": nothing was received, since another run may have received it; it stays where it is");
      else
        // Another run took it: the outcome of runs that share a folder, which -q leaves out.
        Note("the statement file " + fRead + " is no longer where it was read" +
             (look.Found == TStatementHeld::TFound::Other ? " (a newer file of that name is there, and stays)" : "") +
             others + ": nothing was received, since another run may have received it");
      return Undelivered(ExitNoStatement);
    }
  }
  // What the moving or deleting will need is checked before anything is delivered: a statement
  // delivered and then kept where it is would be delivered again by every later poll.
  const std::string trouble = AfterProcessingTrouble(fRead, fParams);
  if (trouble.empty()) return std::nullopt;
  Complain("the statement file " + fRead + " stays where it is, and nothing was received: " + trouble);
  fReasons.Tell(fInvocation.Module);
  if (fPng) fImage.Publish();
  return ExitFailure;
}

std::optional<int> TReceive::Deliver() {
  fStatement.resize(static_cast<std::size_t>(fSize));
  fStatement.resize(static_cast<std::size_t>(fHost.Hbd.GetReceivedData(fStatement.data(), fSize)));
  // OUTPUT on the disk, still without its name, then the blob saved, then OUTPUT named: a blob that
  // cannot be saved leaves no OUTPUT, and the statement is received again by the next run.
  fDelivery.Prepare(fOutput, fStatement);
  // What is about to be delivered and what then follows, for the next run should this one be killed
  // before it is done (StatementFile.h); it goes with the run where nothing is delivered.
  if (Takes()) fRecord.Make(fRead, *fIdentity, fReadFile, fDelivery, fStatement, fParams, fBlob);
  if (fAfter != fStored) {
    try {
      WriteOutput(fBlob, fAfter);
    } catch (const THostError& e) {
      Complain(e.what());
      Complain(std::string("nothing was received") +
               (fRead.empty() ? "" : ", and the statement file " + fRead + " stays where it is,") +
               " since the blob was not saved");
      fReasons.Tell(fInvocation.Module);
      return ExitFailure;
    }
  }
  // Once OUTPUT is in place the statement is moved or deleted before an interrupt ends the run; a
  // stream's reader may take its time, so the signals wait only once its bytes are written.
  if (!fDelivery.Streams()) fHeld.emplace();
  fDelivery.Commit();
  fRecord.Delivered();
  if (!fHeld) fHeld.emplace();
  hbdhost::Say("received " + std::to_string(fStatement.size()) + " bytes into " + fOutput);
  return std::nullopt;
}

void TReceive::AfterProcess() {
  // A move or delete that failed leaves the record, which says so: the next run tries it again.
  if (ManageStatementFile(fRead, fIdentity, fParams, &fReadFile) == TAfterProcess::Failed)
    fRecord.Unmoved();
  else
    fRecord.RemoveLast();
}

int TReceive::Say() {
  // The driver's warnings (a command that failed) follow on success too.
  fReasons.Tell(fInvocation.Module);
  if (fPng) fImage.Publish();
  return 0;
}

int TReceive::Undelivered(int AStatus) {
  if (fAfter != fBefore && fAfter != fStored && !fAfter.empty()) WriteOutput(fBlob, fAfter);
  if (fPng) fImage.Publish();
  return AStatus;
}

int TReceive::ReceivedEarlier() {
  Complain("nothing was received: the statement file " + fRead +
           " was received by an earlier run, and stays until it is moved or deleted");
  return Undelivered(ExitFailure);
}

// What the OUTPUT of a delivery another run finished holds now, as far as this user can tell.
std::string Still(const TLeftDeliveries::TFinished& AFinished) {
  if (AFinished.Holds)
    return !*AFinished.Holds ? " has changed since" : AFinished.Mine ? " holds it, to be imported" : " holds it";
  struct stat info {};
  const uid_t owner = ::stat(AFinished.Output.c_str(), &info) == 0 ? info.st_uid : AFinished.By;
  return " cannot be read by this user (it is " + UserText(owner) + "'s), so whether it still holds it is not known";
}

std::optional<int> TReceive::TellFinished(TLeftDeliveries& ALeft) {
  const std::optional<TLeftDeliveries::TFinished> own = ALeft.Into(fOutput);
  for (const TLeftDeliveries::TFinished& finished : ALeft.Finished) {
    const std::string by =
        " by an earlier run, which " + (finished.Gone      ? std::string("ended before it could say so")
                                        : finished.Unmoved ? "could not " + finished.Verb + " it then"
                                                           : "ended before it could " + finished.Verb + " it");
    const std::string into = finished.Output.empty() ? "a stream" : finished.Output;
    // Its caller learnt of OUTPUT then, or is told by the run of its own blob and user alone.
    if (finished.Told)
      Complain("the statement " + finished.Statement + " was received into " + into + by +
               ", and that OUTPUT was told to its caller then");
    else if (!finished.Mine)
      Complain("the statement " + finished.Statement + " was received into " + into + by + "; " +
               (finished.Output.empty() ? std::string() : finished.Output + Still(finished) + "; ") +
               "the next run of " + (finished.By == ::geteuid() ? "the blob that received it" : UserText(finished.By)) +
               " tells its caller");
    else if (own && finished.OutputFile == own->OutputFile)
      Complain(fOutput + " holds the statement " + finished.Statement + ", received into it" + by +
               ": nothing more is received into it by this run, so that it is imported first (status 0)");
    else
      Complain("the statement " + finished.Statement + " was received into " + into + by +
               (finished.Output.empty() ? std::string() : "; " + finished.Output + Still(finished)));
    if (finished.Mine && !finished.Told && !(own && finished.OutputFile == own->OutputFile))
      ALeft.Told(finished, false);
  }
  if (!own) return std::nullopt;
  // Its record stays until this run has ended with status 0, its caller about to import OUTPUT.
  ALeft.Told(*own, true);
  return 0;
}

}  // namespace

int RunReceive(const TInvocation& AInvocation) {
  TReceive receive(AInvocation);
  receive.Check();
  for (const auto phase : {&TReceive::Lock, &TReceive::Read, &TReceive::Hold, &TReceive::Deliver})
    if (const std::optional<int> ended = (receive.*phase)()) return *ended;
  receive.AfterProcess();
  return receive.Say();
}

}  // namespace kx::hbdhost
