/*
 * Finds resources by upper-cased name and kind, first among those added at run time, then in the
 * embedded table. Both public queries go through one lookup, which rejects a foreign module before
 * searching. One mutex guards the added items, which adding and resetting change.
 */
#include "platform/gfx/Resources.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace kx {

namespace {

struct TAddedResources {
  std::mutex Lock;
  std::map<std::pair<String, TResourceKind>, TBytes> Items;
};

// Built on first call, so static initialisers elsewhere can add resources.
TAddedResources& Added() {
  static TAddedResources added;
  return added;
}

bool OwnModule(HMODULE AInstance) { return AInstance == nullptr || AInstance == HInstance(); }

// A null AData asks only whether the resource exists; no bytes are copied.
bool Lookup(HMODULE AInstance, StringView AName, TResourceKind AKind, TBytes* AData) {
  if (!OwnModule(AInstance)) return false;
  const String key = UpperCase(AName);
  {
    std::lock_guard lock(Added().Lock);
    auto it = Added().Items.find({key, AKind});
    if (it != Added().Items.end()) {
      // Copied while the lock is held, since a reset would destroy the entry.
      if (AData != nullptr) *AData = it->second;
      return true;
    }
  }
  std::size_t count = 0;
  const TResource* table = ModuleResources(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (table[i].Kind != AKind || UpperCase(table[i].Name) != key) continue;
    if (AData != nullptr) AData->assign(table[i].Data, table[i].Data + table[i].Size);
    return true;
  }
  return false;
}

}  // namespace

bool FindResource(HMODULE AInstance, StringView AName, TResourceKind AKind) {
  return Lookup(AInstance, AName, AKind, nullptr);
}

TBytes LoadResource(HMODULE AInstance, StringView AName, TResourceKind AKind) {
  TBytes data;
  if (!Lookup(AInstance, AName, AKind, &data)) throw EResNotFound(Format(SResNotFound, {String(AName)}));
  return data;
}

void AddResource(StringView AName, TResourceKind AKind, TBytes AData) {
  std::lock_guard lock(Added().Lock);
  // An added "logo" is stored as "LOGO" and hides an embedded "Logo" of its kind.
  Added().Items[{UpperCase(AName), AKind}] = std::move(AData);
}

void ResetAddedResources() {
  std::lock_guard lock(Added().Lock);
  Added().Items.clear();
}

}  // namespace kx
