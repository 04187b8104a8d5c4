// The driver module as hbd-host loads and drives it: dlopen, the 13 exports, the blob handed in
// and taken back, the extra properties of a run, and the files the driver writes back into: a
// transfer's reasons and warnings, and the name of the statement file a receive read.
//
// Each is a note of the host's own that nothing else reads: a memfd, named to the driver as
// /proc/self/fd/N, so a full or unusable TMPDIR loses nothing; only where the system gives no
// memfd or no /proc is it a temporary file. The reasons file is "ErrorMessagesFile" (see
// uHBDriver): its lines are printed on stderr after the host's own, each under the module's file
// name; a reasons file that cannot be made is said in one line, and the transfer runs all the
// same. The statement's are "StatementFileReport", the name of the file read, and
// "StatementFileIdentityReport", "DEVICE:INODE" of the file as the driver opened it, and
// "StatementFileStateReport", its size and times then, and "StatementFileDigestReport", the
// SHA-256 digest of the bytes it read (see uOrvano): the file that is after-processed is known by
// those, never by its name alone, and only while it holds what was read (StatementFile.h).
#pragma once

#include <optional>
#include <string>

#include "CommandLine.h"
#include "Files.h"
#include "hbd/uHBDExports.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FileMoves.h"

namespace kx::hbdhost {

class THostModule {
 public:
  kx::THBDExports Hbd;

  // Loads the module, or ends the command.
  void Load(const std::string& APath);
  // Loads the module and hands it the blob ABlob read from APath and the options' extra
  // properties, as a transfer or the dialog starts.
  void Start(const std::string& AModule, const kx::TBytes& ABlob, const std::string& APath, const TOptions& AOptions);
  // Hands the stored blob to the driver (none is an empty blob, as on a first run).
  void InitBlob(const kx::TBytes& ABlob, const std::string& APath);
  // The blob as the driver holds it now.
  kx::TBytes Blob();
  void SetExtra(const std::string& AName, const std::string& AValue);
  // The extra properties a transfer or the dialog gets from the options.
  void SetExtras(const TOptions& AOptions);

 private:
  void* fModule = nullptr;
};

// A file the driver writes into and the host reads back (see the header).
class THostNote {
 public:
  THostNote() = default;
  THostNote(const THostNote&) = delete;
  THostNote& operator=(const THostNote&) = delete;
  ~THostNote();

  // Makes it; false (errno says why) when neither a memfd nor a temporary file could be made.
  bool Make(const std::string& AName);
  // The name the driver opens it by; empty while it is not made.
  const std::string& Path() const { return fPath; }
  // What it holds now.
  kx::TBytes Read() const;

 private:
  int fDescriptor = -1;
  std::string fPath;
  TTemporaryFile fFile;
};

// The file the driver writes a transfer's reasons and warnings into, a line each (see the header).
class TDriverReasons {
 public:
  // Without a file the transfer runs all the same: only its reasons are not told.
  void Ask(THostModule& AHost);
  // Prints them, each after the module's name; whether there was any. AWarningsOnly: only the
  // warnings about a command ("warning: …"), not the driver's reasons for a failure.
  bool Tell(const std::string& AModule, bool AWarningsOnly = false) const;

 private:
  THostNote fNote;
};

// The file the driver names the statement file it read in (see the header).
class TStatementReport {
 public:
  // Without a file the receive runs all the same: the host then does not know the file.
  void Ask(THostModule& AHost);
  // The name the driver wrote; empty when it wrote none.
  std::string Read() const;
  // The file's device and inode as the driver opened it, with its state then where the driver
  // said it; nothing when it said no identity.
  std::optional<kx::TFileIdentity> Identity() const;
  // The SHA-256 digest of the bytes the driver read (32 bytes); nothing when it said none (a
  // driver that does not know the report).
  std::optional<kx::TBytes> Digest() const;

 private:
  THostNote fNote;
  THostNote fIdentity;
  THostNote fState;
  THostNote fDigest;
};

}  // namespace kx::hbdhost
