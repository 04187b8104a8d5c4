#include "platform/win/DebugOutput.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/win/Environment.h"
#include "platform/win/WriteWithoutWaiting.h"

namespace kx {

namespace kx_debug_output {
void DefaultDebugOutput(StringView AText) {
  String flag;
  if (!GetEnvironmentVariable(u"KESTREL_DEBUG_OUTPUT", flag) || flag != u"1") return;
  // Never through stdio: its lock and a blocking descriptor 2 would hold up the host's call.
  WriteWithoutWaiting(STDERR_FILENO, StringToUtf8(AText) + "\n", TWriteExtent::Whole);
}

std::atomic<TDebugOutputProc>& DebugOutputProc() {
  static std::atomic<TDebugOutputProc> proc{&DefaultDebugOutput};
  return proc;
}
}  // namespace kx_debug_output

void DebugOutput(StringView AText) {
  TDebugOutputProc proc = kx_debug_output::DebugOutputProc().load();
  try {
    proc(AText);
  } catch (...) {
    // Debug output must never become a failure of its own.
  }
}

void SetDebugOutputProc(TDebugOutputProc AProc) {
  kx_debug_output::DebugOutputProc() = AProc ? AProc : &kx_debug_output::DefaultDebugOutput;
}

}  // namespace kx
