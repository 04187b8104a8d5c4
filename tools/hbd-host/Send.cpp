// send: hands a payment order to the driver, which writes it into the export folder. The blob must
// name an absolute export folder: an empty or relative one would put the order wherever the run
// starts. When the driver fails, its reasons follow the host's line, and where the export folder
// stands in the way the host adds the system's cause.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "Blob.h"
#include "BlobLock.h"
#include "CommandWatch.h"
#include "Commands.h"
#include "Dialogs.h"
#include "Files.h"
#include "Module.h"
#include "Output.h"
#include "core/uCoreFunc.h"

namespace kx::hbdhost {
namespace {

// What the host can add when the driver did not write the order: the export folder's trouble.
void TellExportTrouble(const std::string& AFolder, std::size_t AOrderSize) {
  struct stat info {};
  if (::stat(AFolder.c_str(), &info) != 0 && errno == ENOENT) {
    Complain("the export folder " + AFolder +
             " does not exist: make it, or name another with 'hbd-host config --export-path DIR'");
    return;
  }
  const std::string trouble = FolderTrouble(AFolder, AOrderSize);
  if (!trouble.empty()) Complain("the export folder " + AFolder + " cannot be written into: " + trouble);
}

}  // namespace

int RunSend(const TInvocation& AInvocation) {
  const TOptions& options = AInvocation.Options;
  const std::string blob = options.Value("--blob");
  const std::string orderFile = options.Positional[0];
  const bool png = options.Has("--png");
  if (png) {
    const std::string& image = options.Value("--png");
    RefuseSameFile(image, "--png", blob, "blob file");
    RefuseSameFile(image, "--png", orderFile == "-" ? "/dev/stdin" : orderFile, "order file");
  } else if (options.Visual) {
    RequireDisplay(AInvocation.Module);
  }
  RequireBlobFile(blob);
  // send never saves the blob: where its folder cannot be written, it goes on without the lock.
  TBlobLock lock;
  lock.Take(blob, true);
  const kx::TBytes stored = TransferBlob(blob);
  kx::TKxParameters params;
  LoadBlob(stored, blob, params);
  const std::string exportFolder = TransferFolder(params, blob, u"ExportPath", "export", "--export-path");
  const kx::TBytes order = ReadInput(orderFile);
  TDialogImage image;
  if (png) image.Prepare(options.Value("--png"));
  THostModule host;
  host.Start(AInvocation.Module, stored, blob, options);
  TDriverReasons reasons;
  reasons.Ask(host);
  TCommandWatch watch(!kx::IsBlank(params.ParamAsString(u"RunAfterExport", u"")));
  watch.Start();
  const std::int32_t sent = host.Hbd.SendPaymentOrder(order.data(), static_cast<std::int32_t>(order.size()));
  watch.Finish();
  // The dialog painted and cancelled: the driver's answer tells nothing then.
  if (image.Painted()) {
    image.Publish();
    return 0;
  }
  int result = 0;
  if (sent != 1) {
    RequireDisplayKept(options.Visual && !png, AInvocation.Module, "no payment order was written");
    Complain("the driver did not write the payment order");
    reasons.Tell(AInvocation.Module);
    TellExportTrouble(exportFolder, order.size());
    result = ExitFailure;
  } else {
    Say("sent " + std::to_string(order.size()) + " bytes");
    // A warning of the driver's: the after-export command failed; the order was written all the same.
    reasons.Tell(AInvocation.Module);
  }
  // No dialog opened although one was to be painted: said after what the send did.
  if (png) image.Publish();
  return result;
}

}  // namespace kx::hbdhost
