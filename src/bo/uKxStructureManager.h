// The module-wide registry of business-object structures: one structure per business class,
// found by its CLSID in packed text form, made on first request; besides, unregistered new
// structures and one shared empty structure. The unit's start-up installs the global manager
// that StructureManager.Read and Write hand out, and its shut-down releases it.
#pragma once

#include <shared_mutex>

#include "backend/iStructureManager.h"
#include "bo/uKxStructures.h"
#include "core/uClasses.h"

namespace kx {

// Drops what the manager keeps of a class. Neither operation takes the structure's lock; the
// manager's own list is changed only under its write lock.
class IKxStructureManagerService : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{79BED8DB-14E4-4DA1-8CBD-976F7C3AE909}");
  // Clears the class's structure and forgets it: the next request makes a new one.
  virtual void UnregisterStructure(const TGUID& ACLSID) = 0;
  // Empties the class's structure and drops its clones; it stays registered.
  virtual void ClearStructure(const TGUID& ACLSID) = 0;
};

// Lookups share the lock; making and adding a structure takes it alone, and looks again first,
// so a class's structure is never made twice. The lock is never taken recursively.
class TKxCustStructureManager : public TKxInterfacedObject, public IKxStructureManagerService, public IKxStructureManager {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxStructureManagerService, IKxStructureManager)
 public:
  TKxCustStructureManager();
  String ClassName() const override { return u"TKxCustStructureManager"; }

  void GetStructure(const TGUID& ACLSID, const TGUID& IID, void** Obj) override;
  void GetStructure(StringView APackedClsid, const TGUID& IID, void** Obj) override;
  bool TryGetStructure(const TGUID& ACLSID, const TGUID& IID, void** Obj) override;
  bool TryGetStructure(StringView APackedClsid, const TGUID& IID, void** Obj) override;
  void NewStructure(const TGUID& IID, void** Obj) override;
  void NullStructure(const TGUID& IID, void** Obj) override;

  void UnregisterStructure(const TGUID& ACLSID) override;
  void ClearStructure(const TGUID& ACLSID) override;

 protected:
  virtual Ref<IInterface> CreateStructure(StringView APackedClsid) = 0;
  // Every registered structure (and the empty one) drops its clones, fields and keys: the
  // clones hold their structure, which would otherwise never go.
  void BeforeDestruction() override;

 private:
  void ClearStructureByKey(StringView APackedClsid);

  TKxSortedInterfaceList fStructureList;
  Ref<IInterface> fNullStructure;
  std::shared_mutex fMREW;
};

class TKxStructureManager : public TKxCustStructureManager {
 public:
  String ClassName() const override { return u"TKxStructureManager"; }

 protected:
  Ref<IInterface> CreateStructure(StringView APackedClsid) override;
};

// Start-up makes the global manager and installs it; shut-down takes it back, which frees it
// once no caller holds it any more.
void InitializeStructureManager();
void FinalizeStructureManager();

}  // namespace kx
