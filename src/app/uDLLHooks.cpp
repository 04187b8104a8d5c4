/*
 * Keeps one process-wide list of library handles and frees them on request or at shutdown.
 */
#include "app/uDLLHooks.h"

#include <mutex>

namespace kx {

namespace {

std::vector<HMODULE>& List() {
  static std::vector<HMODULE> list;
  return list;
}

}  // namespace

std::vector<HMODULE>& CFxDllHooks::HookLibraries() { return List(); }

void CFxDllHooks::FreeHookLibraries() {
  std::vector<HMODULE> handles;
  // The shared list is emptied before anything is freed, so a second call finds no handle to free
  // twice.
  handles.swap(List());
  for (HMODULE handle : handles)
    if (handle != HMODULE{}) FreeLibrary(handle);
}

void InitializeDLLHooks() { List().clear(); }

void FinalizeDLLHooks() { CFxDllHooks::FreeHookLibraries(); }

}  // namespace kx
