// edit: the driver's properties dialog on the blob's settings. The blob must be one that can be
// saved, checked before the dialog opens, so that a person's input is never lost to a folder
// that is missing or read-only. It is saved only when OK changed its bytes; the line says which.
// A display that goes away under the dialog, or under a box or a chooser over it (the kernel then
// cancels them all), ends the command with status 1, the blob as it was, whether the server went or
// only the dialog's connection to it was ended (a window manager's or xkill's kill).
#include <cstdint>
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
  const std::int32_t edited = host.Hbd.EditProperties(0);
  if (png) {
    if (edited != 1) Fail("the properties dialog failed");
    image.Publish();
    return 0;
  }
  // A display lost under the dialog, or under a box or chooser over it, however the connection
  // ended: the dialog's cancel is nobody's answer.
  RequireDisplayKept(true, AInvocation.Module, blob + " is unchanged");
  if (edited != 1) Fail("the properties dialog failed");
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
