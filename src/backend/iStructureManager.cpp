#include "backend/iStructureManager.h"

#include "app/KxInstalled.h"

namespace kx {

namespace {

TKxInstalled<Ref<IKxStructureManager>>& Installed() {
  static TKxInstalled<Ref<IKxStructureManager>> installed;
  return installed;
}

}  // namespace

Ref<IKxStructureManager> GetStructureManager() { return Installed().Get(); }

void SetStructureManager(Ref<IKxStructureManager> AManager) { Installed().Set(std::move(AManager)); }

// The manager does its own locking; the caller's procedure runs on a reference of its own, so
// the manager stays alive for the call even if it is taken back meanwhile.
void StructureManager::Read(const TKxStructureManagerProc& AProc) {
  if (Ref<IKxStructureManager> manager = GetStructureManager()) AProc(manager.get());
}

void StructureManager::Write(const TKxStructureManagerProc& AProc) {
  Ref<IKxStructureManager> manager = GetStructureManager();
  AProc(manager.get());
}

}  // namespace kx
