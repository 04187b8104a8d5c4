/*
 * Hands out one structure per class: a lookup under the shared lock comes first, and only a miss
 * leads to creation and insertion under the exclusive one. Interfaces leave through a raw void**
 * that carries a counted reference, so the receiver has to release it. A structure and its clones
 * hold each other, which is why clearing comes before an entry is forgotten and before the manager
 * goes.
 */
#include "bo/uKxStructureManager.h"

#include <mutex>

#include "core/iKRLBuffers.h"

namespace kx {

namespace {

// The interface asked for, counted into Obj; a structure that lacks it is a programming error.
void QueryOrAssert(const Ref<IInterface>& AStructure, const TGUID& IID, void** Obj) {
  *Obj = nullptr;
  if (AStructure->QueryInterface(IID, Obj) != S_OK || *Obj == nullptr)
    AssertionFailure(StringView(), SKxStructuresUnit, __LINE__);
}

}  // namespace

TKxCustStructureManager::TKxCustStructureManager() : fStructureList(dupError) {}

void TKxCustStructureManager::GetStructure(const TGUID& ACLSID, const TGUID& IID, void** Obj) {
  GetStructure(KRLGuid::Pack(ACLSID), IID, Obj);
}

void TKxCustStructureManager::GetStructure(StringView APackedClsid, const TGUID& IID, void** Obj) {
  // The shared lock is given back when this call returns. A std::shared_mutex cannot be upgraded,
  // so asking for the exclusive lock while still holding the shared one would block for good.
  if (TryGetStructure(APackedClsid, IID, Obj)) return;
  std::unique_lock<std::shared_mutex> lock(fMREW);
  // Another thread may have made it between the two locks.
  if (Ref<IInterface> found = fStructureList.FindObject(APackedClsid)) {
    found->QueryInterface(IID, Obj);
    return;
  }
  Ref<IInterface> structure = CreateStructure(APackedClsid);
  void* answer = nullptr;
  // The interface is asked for before the structure is listed, so one that lacks it never enters
  // the list.
  QueryOrAssert(structure, IID, &answer);
  try {
    fStructureList.Add(APackedClsid, structure);
  } catch (...) {
    // The query counted a reference into a raw pointer, which no Ref releases when Add throws.
    static_cast<IInterface*>(answer)->_Release();
    throw;
  }
  *Obj = answer;
}

bool TKxCustStructureManager::TryGetStructure(const TGUID& ACLSID, const TGUID& IID, void** Obj) {
  return TryGetStructure(KRLGuid::Pack(ACLSID), IID, Obj);
}

bool TKxCustStructureManager::TryGetStructure(StringView APackedClsid, const TGUID& IID, void** Obj) {
  *Obj = nullptr;
  std::shared_lock<std::shared_mutex> lock(fMREW);
  Ref<IInterface> found = fStructureList.FindObject(APackedClsid);
  if (!found) return false;
  // A structure without the interface leaves Obj nil.
  found->QueryInterface(IID, Obj);
  return true;
}

void TKxCustStructureManager::NewStructure(const TGUID& IID, void** Obj) {
  // The new structure stays out of fStructureList: once this method returns, the reference in Obj
  // is what keeps it alive.
  Ref<IInterface> structure(static_cast<IKxFieldsStructure*>(MakeRef<TKxNewStructure>().get()));
  QueryOrAssert(structure, IID, Obj);
}

void TKxCustStructureManager::NullStructure(const TGUID& IID, void** Obj) {
  // Exclusive from the start, because the first call assigns fNullStructure.
  std::unique_lock<std::shared_mutex> lock(fMREW);
  if (!fNullStructure) fNullStructure = CreateStructure(KRLGuid::NullPacked());
  QueryOrAssert(fNullStructure, IID, Obj);
}

void TKxCustStructureManager::UnregisterStructure(const TGUID& ACLSID) {
  const String key = KRLGuid::Pack(ACLSID);
  // Must run before the lock below is taken: ClearStructureByKey takes the shared lock itself, and
  // the same thread would block on its own exclusive one.
  ClearStructureByKey(key);
  // Readers search the list under the shared lock: the entry goes under the exclusive one.
  std::unique_lock<std::shared_mutex> lock(fMREW);
  fStructureList.Delete(StringView(key));
}

void TKxCustStructureManager::ClearStructure(const TGUID& ACLSID) { ClearStructureByKey(KRLGuid::Pack(ACLSID)); }

void TKxCustStructureManager::ClearStructureByKey(StringView APackedClsid) {
  Ref<IInterface> found;
  {
    std::shared_lock<std::shared_mutex> lock(fMREW);
    // The counted reference keeps the structure alive after the lock is released, even if another
    // thread removes the entry meanwhile.
    found = fStructureList.FindObject(APackedClsid);
  }
  Ref<IKxManagerStructure> structure;
  if (Supports<IKxManagerStructure>(found.get(), structure)) {
    structure->ClearClonedStructures();
    structure->Clear();
  }
}

void TKxCustStructureManager::BeforeDestruction() {
  // Clearing a structure leaves its list entry in place, so the index stays valid throughout the
  // walk.
  for (int i = 0; i < fStructureList.Count(); ++i) ClearStructureByKey(fStructureList.GetItem(i));
  Ref<IKxManagerStructure> nullStructure;
  if (Supports<IKxManagerStructure>(fNullStructure.get(), nullStructure)) nullStructure->ClearClonedStructures();
  fStructureList.Clear();
  fNullStructure = nullptr;
  TKxInterfacedObject::BeforeDestruction();
}

Ref<IInterface> TKxStructureManager::CreateStructure(StringView APackedClsid) {
  return Ref<IInterface>(static_cast<IKxFieldsStructure*>(MakeRef<TKxManagerStructure>(APackedClsid).get()));
}

void InitializeStructureManager() {
  Ref<TKxStructureManager> manager = MakeRef<TKxStructureManager>();
  SetStructureManager(Ref<IKxStructureManager>(manager.get()));
}

void FinalizeStructureManager() { SetStructureManager(nullptr); }

}  // namespace kx
