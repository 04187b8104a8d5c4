// The hook libraries a framework library loaded for itself, freed when the library ends. The list
// is made by InitializeDLLHooks and dropped by FinalizeDLLHooks; nothing in the module adds to it.
#pragma once

#include <vector>

#include "platform/win/Library.h"

namespace kx {

struct CFxDllHooks {
  CFxDllHooks() = delete;
  // The list itself; empty before InitializeDLLHooks and after FinalizeDLLHooks.
  static std::vector<HMODULE>& HookLibraries();
  // Frees every non-zero handle of the list and clears it.
  static void FreeHookLibraries();
};

void InitializeDLLHooks();
void FinalizeDLLHooks();

}  // namespace kx
