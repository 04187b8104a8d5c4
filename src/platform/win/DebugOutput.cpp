#include "platform/win/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/Environment.h"

namespace kx {

namespace kx_debug_output {
void DefaultDebugOutput(StringView AText) {
  String flag;
  if (!GetEnvironmentVariable(u"KESTREL_DEBUG_OUTPUT", flag) || flag != u"1") return;
  const std::string text = StringToUtf8(AText);
  std::fprintf(stderr, "%s\n", text.c_str());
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
