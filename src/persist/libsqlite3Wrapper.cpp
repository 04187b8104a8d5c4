/*
 * Loads the SQLite library on demand and hands out the addresses of its functions, one cached slot
 * per bound entry point. An operation calls GetProc, which has the library loaded if need be, then
 * takes the address from the slot or looks it up by name and keeps it. All operations share one
 * state; Unload empties it, so the next operation loads the library again.
 */
#include "persist/libsqlite3Wrapper.h"

#include <array>
#include <atomic>

#include "core/iKRLDllFunc.h"

namespace kx {

namespace sqlite3_wrapper_impl {

// Built from the same macro list as TSlot, so a slot number is also the index of its name.
constexpr const char* kEntryPointNames[] = {
#define KX_SQLITE3_NAME(name) #name,
    KX_SQLITE3_ENTRY_POINTS(KX_SQLITE3_NAME)
#undef KX_SQLITE3_NAME
};

struct TLibraryState {
  std::atomic<HMODULE> handle{nullptr};
  std::array<std::atomic<void*>, std::size(kEntryPointNames)> slots{};
  String fileName{SSQLite3LibraryName};
};

TLibraryState& State() {
  static TLibraryState state;
  return state;
}

}  // namespace sqlite3_wrapper_impl

bool CFxSQLite3Wrapper::IsLoaded() { return sqlite3_wrapper_impl::State().handle.load() != nullptr; }

void CFxSQLite3Wrapper::Load() {
  auto& state = sqlite3_wrapper_impl::State();
  HMODULE loaded = KRLDllFunc::LoadLibrary(state.fileName);
  HMODULE expected = nullptr;
  // A second thread that loaded at the same moment gives its load back: the loader counts them.
  if (loaded != nullptr && !state.handle.compare_exchange_strong(expected, loaded)) KRLDllFunc::FreeLibrary(loaded);
}

void CFxSQLite3Wrapper::EnsureLoaded() {
  if (!IsLoaded()) Load();
  if (!IsLoaded()) {
    throw ESQLite3WrapperLoadLibrary(SSQLite3WrapperLoadLibrary, {sqlite3_wrapper_impl::State().fileName});
  }
}

void* CFxSQLite3Wrapper::GetProc(int ASlot) {
  EnsureLoaded();
  auto& state = sqlite3_wrapper_impl::State();
  std::atomic<void*>& slot = state.slots[static_cast<std::size_t>(ASlot)];
  void* address = slot.load();
  if (address == nullptr) {
    const String name = Utf8ToString(sqlite3_wrapper_impl::kEntryPointNames[ASlot]);
    address = KRLDllFunc::GetProcAddress(state.handle.load(), name);
    // A failed lookup stores null, which reads as an empty slot, so the next call tries again.
    slot.store(address);
    if (address == nullptr) throw ESQLite3WrapperLoadProcedure(SSQLite3WrapperLoadProcedure, {name, state.fileName});
  }
  return address;
}

void CFxSQLite3Wrapper::Unload() {
  auto& state = sqlite3_wrapper_impl::State();
  HMODULE loaded = state.handle.exchange(nullptr);
  if (loaded != nullptr) KRLDllFunc::FreeLibrary(loaded);
  // The addresses point into the library just freed and must not outlive it.
  for (auto& slot : state.slots) slot.store(nullptr);
}

void FinalizeSQLite3Wrapper() { CFxSQLite3Wrapper::Unload(); }

namespace sqlite3_internal {

void UseLibrary(StringView AFileName) {
  CFxSQLite3Wrapper::Unload();
  sqlite3_wrapper_impl::State().fileName = String(AFileName);
}

}  // namespace sqlite3_internal

}  // namespace kx
