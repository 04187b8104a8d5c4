// show: the settings a blob file holds, one NAME=VALUE a line, read without the module and
// without waiting for the lock, so that a dialog open on the blob does not hold it up (a blob is
// replaced whole; only one that a group shares is written in place, Files.h). Where no run holds
// the lock, it is taken for the read: a blob whose write in place a kill cut short is then put
// right first, so that show gives the settings that the next run reads, not a torn blob's.
// "--blob -" reads standard input, and any stream may be read. A value is given as it was written
// (a command's backslashes and quotes too), so that it can be pasted back into config; one that
// holds a control character is shown in the shell's $'…' form (Output.h), so that each setting is
// one line and a text "\n" and a new line show apart.
#include <string>

#include "Blob.h"
#include "BlobLock.h"
#include "Commands.h"
#include "Files.h"
#include "Output.h"

namespace kx::hbdhost {

int RunShow(const TInvocation& AInvocation) {
  const std::string path = AInvocation.Options.Value("--blob");
  TBlobLock lock;
  if (path != "-" && !IsDescriptorName(path)) lock.TryTake(path);
  const kx::TBytes blob = ReadFinished(path, BlobLimit);
  if (blob.empty()) Fail(path + " is not a properties blob: it is empty");
  kx::TKxParameters params;
  LoadBlob(blob, path, params);
  for (int i = 0; i < params.Count(); ++i) {
    const kx::TKxParameter* param = params.Params(i);
    std::string value;
    try {
      value = kx::StringToUtf8(param->GetAsString());
    } catch (const kx::Exception&) {
      value = "(list)";
    }
    Print(kx::StringToUtf8(param->Name()) + "=" + AsWritten(value), true);
  }
  return 0;
}

}  // namespace kx::hbdhost
