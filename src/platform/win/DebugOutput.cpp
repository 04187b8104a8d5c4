#include "platform/win/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kx {

namespace kx_debug_output {
void DefaultDebugOutput(StringView AText) {
  const char* flag = std::getenv("KESTREL_DEBUG_OUTPUT");
  if (flag == nullptr || std::strcmp(flag, "1") != 0) return;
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
