// edit: the driver's properties dialog on the blob's settings. The blob must be one that can be
// saved, checked before the dialog opens, so that a person's input is never lost to a folder
// that is missing or read-only. It is saved only when OK changed its bytes; the line says which.
// A display that goes away under the dialog (the kernel then cancels it) ends the command with
// status 1, the blob as it was.
#include <string>

#include "Blob.h"
#include "BlobLock.h"
#include "Commands.h"
#include "Dialogs.h"
#include "Files.h"
#include "Module.h"
#include "Output.h"

namespace kx::hbdhost {

int RunEdit(const TInvocation& AInvocation) {
  const TOptions& options = AInvocation.Options;
  const std::string blob = options.Value("--blob");
  const bool png = options.Has("--png");
  // The picture is all that --png makes: the dialog is cancelled and the blob never saved.
  if (png) {
    RefuseSameFile(options.Value("--png"), "--png", blob, "blob file");
  } else {
    RequireDisplay(AInvocation.Module);
    CheckReplaceable(blob);
  }
  TBlobLock lock;
  lock.Take(blob, png);
  const kx::TBytes stored = StoredBlob(blob);
  // A file that holds no settings is never written over with the dialog's.
  kx::TKxParameters storedParams;
  LoadBlob(stored, blob, storedParams);
  TDialogImage image;
  if (png) image.Prepare(options.Value("--png"));
  THostModule host;
  host.Start(AInvocation.Module, stored, blob, options);
  const kx::TBytes before = host.Blob();
  if (host.Hbd.EditProperties(0) != 1) Fail("the properties dialog failed");
  if (png) {
    image.Publish();
    return 0;
  }
  RequireDisplayKept(true, AInvocation.Module, blob + " is unchanged");
  const kx::TBytes after = host.Blob();
  if (after == before || after == stored) {
    Say("the settings were left as they were; " + blob + " is unchanged");
    return 0;
  }
  WriteOutput(blob, after);
  Say("the settings were saved into " + blob);
  return 0;
}

}  // namespace kx::hbdhost
