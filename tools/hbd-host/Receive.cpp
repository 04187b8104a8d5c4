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

}  // namespace

int RunReceive(const TInvocation& AInvocation) {
  const TOptions& options = AInvocation.Options;
  const std::string blob = options.Value("--blob");
  const std::string output = options.Positional[0];
  const std::string importFile = options.Value("--import-file");
  const bool png = options.Has("--png");
  CheckReplaceable(output);
  RefuseSameFile(output, "OUTPUT", blob, "blob file");
  RefuseSameFile(output, "OUTPUT", importFile, "statement file");
  if (png) {
    const std::string& image = options.Value("--png");
    RefuseSameFile(image, "--png", blob, "blob file");
    RefuseSameFile(image, "--png", output, "OUTPUT file");
    RefuseSameFile(image, "--png", importFile, "statement file");
  } else if (options.Visual) {
    RequireDisplay(AInvocation.Module);
  }
  // Every file the line names for the driver to read, its property's name in any case.
  std::vector<std::string> named;
  if (options.Has("--import-file")) named.push_back(importFile);
  for (const auto& [name, value] : options.Extra)
    if (SameKey(name, "ImportFile")) named.push_back(value);
  for (const std::string& file : named) {
    RequirePlainStatement(file);
    if (file != importFile) {
      RefuseSameFile(output, "OUTPUT", file, "statement file");
      if (png) RefuseSameFile(options.Value("--png"), "--png", file, "statement file");
    }
  }
  RequireBlobFile(blob);
  CheckReplaceable(blob);
  TBlobLock lock;
  lock.Take(blob, false);
  const kx::TBytes stored = TransferBlob(blob);
  kx::TKxParameters storedParams;
  LoadBlob(stored, blob, storedParams);
  TransferFolder(storedParams, blob, u"ImportPath", "import", "--import-path");
  // The default file as the blob names it, whether or not it is there before the command runs.
  if (storedParams.ParamAsBoolean(u"SupportDefaultImportFileName", false))
    RefuseSameFile(output, "OUTPUT", kx::StringToUtf8(DefaultStatementFile(storedParams)), "default statement file");
  if (IsStandardOutput(output)) StatusToStderr();
  TDialogImage image;
  if (png) image.Prepare(options.Value("--png"));

  THostModule host;
  host.Start(AInvocation.Module, stored, blob, options);
  TDriverReasons reasons;
  reasons.Ask(host);
  TStatementReport report;
  report.Ask(host);
  // Shared from before the driver reads: the folders a statement to be moved or deleted may be read
  // from (BlobLock.h); but not while the before-import command runs (CommandWatch.h).
  TCommandWatch watch(!kx::IsBlank(storedParams.ParamAsString(u"RunBeforeImport", u"")));
  TFolderLock folderLock;
  // What killed runs left is finished by every run, a run that keeps statements too: a statement
  // delivered and not yet moved would otherwise be received again by it.
  std::vector<std::string> paths = {kx::StringToUtf8(kx::TrimPath(storedParams.ParamAsString(u"ImportPath", u"")))};
  for (const std::string& file : named) paths.push_back(kx::FolderOf(file).string());
  const std::vector<kx::TFileIdentity> leftDelivered = FinishTakenStatements(paths, storedParams);
  if (AfterProcessTakesTheFile(storedParams)) {
    std::vector<std::pair<std::string, std::string>> folders;
    for (const std::string& folder : paths)
      if (!folder.empty()) folders.emplace_back(folder, "the statement's folder " + folder);
    if (!watch.Gate(host, folderLock, folders))
      for (const auto& [folder, what] : folders) folderLock.Share(folder, what);
  }
  const kx::TBytes before = host.Blob();
  watch.Start();
  const std::int32_t size = host.Hbd.ReceiveBankStatement();
  watch.Finish();
  // The dialog painted and cancelled: the driver's answer tells nothing then.
  if (image.Painted()) {
    image.Publish();
    return 0;
  }
  const kx::TBytes after = host.Blob();
  kx::TKxParameters params;
  LoadBlob(after, blob, params);
  const std::string read = watch.Reported().value_or(report.Read());
  const std::optional<kx::TFileIdentity> identity = report.Identity();
  if (size <= 0) {
    RequireDisplayKept(options.Visual && !png, AInvocation.Module,
                       "no statement was received, " + blob + " is unchanged");
    const std::string importFolder = kx::StringToUtf8(kx::TrimPath(params.ParamAsString(u"ImportPath", u"")));
    std::error_code missing;
    const bool folder = std::filesystem::is_directory(importFolder, missing);
    // A poll that found nothing yet: the default file not there, and no other file named. One line,
    // which -q leaves out for a cron job, and the command's warnings; not the driver's own reason,
    // which says that no file was given.
    // So is a default file that went before the driver could open it (taken by another run while
    // this one waited for the folder, after its before-import command had named it): not there
    // now, or a plain file that opens, the next statement that arrived since.
    const bool defaultOn = params.ParamAsBoolean(u"SupportDefaultImportFileName", false);
    const bool gone = !read.empty() && !identity && defaultOn && read == kx::StringToUtf8(DefaultStatementFile(params)) &&
                      ArrivedSince(read);
    const bool looked = (read.empty() || gone) && folder && !options.Visual && named.empty() && defaultOn;
    // Something other than a statement under the default name is there: no later poll finds more.
    const std::string other = looked ? NotAStatement(kx::StringToUtf8(DefaultStatementFile(params))) : "";
    const bool nothing = looked && other.empty();
    if (!other.empty()) {
      Complain("no statement was received: the default statement file " +
               kx::StringToUtf8(DefaultStatementFile(params)) + " is not a plain file, but " + other);
      // The driver's reason, that no file was named, is not it.
      reasons.Tell(AInvocation.Module, true);
    } else if (nothing) {
      Note("no statement to receive: the default statement file " + Setting(params, u"DefaultImportFileName") +
           " is not in the import folder " + importFolder);
      reasons.Tell(AInvocation.Module, true);
    } else {
      Complain("no statement was received");
      reasons.Tell(AInvocation.Module);
      // The driver's own reason says only that no file was named; the host knows which of its
      // settings and options would have named one. A missing import folder is the driver's to say.
      if (read.empty() && folder && !params.ParamAsBoolean(u"SupportDefaultImportFileName", false))
        TellNoStatement(options);
      TellDefaultRead(importFile, read, params, true, identity.has_value());
    }
    // The driver records which file it was to read even then, as the host stores it.
    if (after != before && after != stored) WriteOutput(blob, after);
    if (png) image.Publish();
    return nothing ? ExitNoStatement : ExitFailure;
  }
  // Only now is it known which file was read: the before-import command may have brought it.
  if (!read.empty()) RefuseSameFile(output, "OUTPUT", read, "statement file");
  TellDefaultRead(importFile, read, params, false, true);
  // A run that keeps statements takes no folder lock: what the start found delivered and left in
  // place decides (a run that moves or deletes looks again below, holding the folder alone).
  if (!read.empty() && identity && !AfterProcessTakesTheFile(params) &&
      std::find(leftDelivered.begin(), leftDelivered.end(), *identity) != leftDelivered.end()) {
    Complain("nothing was received: the statement file " + read +
             " was received by an earlier run, and stays until it is moved or deleted");
    if (after != before && after != stored) WriteOutput(blob, after);
    if (png) image.Publish();
    return ExitFailure;
  }
  // A statement that this run moves or deletes is taken by one run alone: the statement's folder
  // is locked from here to its after-processing. The file read is held while the folder is still
  // shared (StatementFile.h); a run that had to let the folder go finds under the name either the
  // file read, with the content read, or something else: another file, none, or other content,
  // taken or changed meanwhile. Nothing is delivered then, so that no statement is received twice,
  // and the file stays for the next poll.
  TStatementHeld readFile;
  if (!read.empty() && identity && AfterProcessTakesTheFile(params)) {
    readFile.Take(read, *identity, report.Digest());
    const std::string folder = kx::FolderOf(read).string();
    std::string waited;
    bool alone = folderLock.Take(folder, "the statement's folder " + folder, waited);
    // What killed runs left that the start of this run could not finish (another run read then, this
    // one perhaps): a statement moved or deleted for them is one that another run received.
    std::vector<kx::TFileIdentity> kept;
    if (FinishDeliveries(folder, params, kept)) alone = false;
    const TStatementHeld::TLook look = readFile.Look(read, *identity);
    for (const kx::TFileIdentity& file : kept) {
      if (file != *identity || look.Found != TStatementHeld::TFound::Same) continue;
      Complain("nothing was received: the statement file " + read +
               " was received by an earlier run, and stays until it is moved or deleted");
      if (after != before && after != stored) WriteOutput(blob, after);
      if (png) image.Publish();
      return ExitFailure;
    }
    if (!alone && look.Found != TStatementHeld::TFound::Same) {
      const std::string others =
          waited.empty() ? "" : ", and other runs had its folder meanwhile (" + waited + ")";
      if (look.Found == TStatementHeld::TFound::Rewritten)
        Complain("the statement file " + read + " is no longer as it was read (" + look.Change + ")" + others +
                 ": nothing was received, since another run may have received it; it stays where it is");
      else
        // Another run took it: the outcome of runs that share a folder, which -q leaves out.
        Note("the statement file " + read + " is no longer where it was read" +
                 (look.Found == TStatementHeld::TFound::Other ? " (a newer file of that name is there, and stays)" : "") +
                 others + ": nothing was received, since another run may have received it");
      if (after != before && after != stored) WriteOutput(blob, after);
      if (png) image.Publish();
      return ExitNoStatement;
    }
  }
  // What the moving or deleting will need is checked before anything is delivered: a statement
  // delivered and then kept where it is would be delivered again by every later poll.
  if (!read.empty() && identity) {
    const std::string trouble = AfterProcessingTrouble(read, params);
    if (!trouble.empty()) {
      Complain("the statement file " + read + " stays where it is, and nothing was received: " + trouble);
      reasons.Tell(AInvocation.Module);
      if (png) image.Publish();
      return ExitFailure;
    }
  }
  kx::TBytes statement(static_cast<std::size_t>(size));
  statement.resize(static_cast<std::size_t>(host.Hbd.GetReceivedData(statement.data(), size)));
  // OUTPUT on the disk, still without its name, then the blob saved, then OUTPUT named: a blob that
  // cannot be saved leaves no OUTPUT, and the statement is received again by the next run.
  TPendingOutput delivery;
  delivery.Prepare(output, statement);
  // What is about to be delivered and what then follows, for the next run should this one be killed
  // before it is done (StatementFile.h); it goes with the run where nothing is delivered.
  TDeliveryRecord record;
  if (!read.empty() && identity && AfterProcessTakesTheFile(params))
    record.Make(read, *identity, readFile, delivery, statement, params);
  if (after != stored) {
    try {
      WriteOutput(blob, after);
    } catch (const THostError& e) {
      Complain(e.what());
      Complain(std::string("nothing was received") +
               (read.empty() ? "" : ", and the statement file " + read + " stays where it is,") +
               " since the blob was not saved");
      reasons.Tell(AInvocation.Module);
      return ExitFailure;
    }
  }
  // Once OUTPUT is in place the statement is moved or deleted before an interrupt ends the run; a
  // stream's reader may take its time, so the signals wait only once its bytes are written.
  std::optional<TInterruptsHeld> held;
  if (!delivery.Streams()) held.emplace();
  delivery.Commit();
  record.Delivered();
  if (!held) held.emplace();
  Say("received " + std::to_string(statement.size()) + " bytes into " + output);
  reasons.Tell(AInvocation.Module);
  // A move or delete that failed leaves the record: the next run tries it again.
  if (ManageStatementFile(read, identity, params, &readFile) != TAfterProcess::Failed) record.Remove();
  if (png) image.Publish();
  return 0;
}

}  // namespace kx::hbdhost
