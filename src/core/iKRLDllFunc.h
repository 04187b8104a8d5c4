// Loading dynamic libraries with a readable error text: "<loader's message>(err.code <n>)".
// The last error is kept per thread (the original kept one text for the process, so two
// threads loading at once could read each other's failure).
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/win/MachineFacts.h"

namespace kx {

inline constexpr StringView SKRLLoadErrorFormat = u"%0:s(err.code %1:d)";

class KRLDllFunc {
 public:
  KRLDllFunc() = delete;

  // Clears the calling thread's last error; on failure answers 0 and sets it.
  static HMODULE LoadLibrary(StringView ALibFileName);
  static void* GetProcAddress(HMODULE ALib, StringView AProcName);
  static bool FreeLibrary(HMODULE ALib);
  // Empty after a successful LoadLibrary on this thread.
  static String GetLoadErrorString();
};

// Clears the calling thread's last error.
void FinalizeKRLDllFunc();

}  // namespace kx
