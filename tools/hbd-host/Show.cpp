// show: the settings a blob file holds, one NAME=VALUE a line, read without the module and
// without the lock (a blob is replaced whole, never written in place). "--blob -" reads standard
// input.
#include <string>

#include "Blob.h"
#include "Commands.h"
#include "Files.h"
#include "Output.h"

namespace kx::hbdhost {

int RunShow(const TInvocation& AInvocation) {
  const std::string path = AInvocation.Options.Value("--blob");
  const kx::TBytes blob = ReadInput(path);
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
    Print(kx::StringToUtf8(param->Name()) + "=" + value);
  }
  return 0;
}

}  // namespace kx::hbdhost
