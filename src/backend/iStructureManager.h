// The module-wide registry of business-object structures, one per business class, as the
// layers below the business-object layer reach it. That layer implements the manager and
// installs it at its start-up (SetStructureManager); until then there is none, and
// StructureManager.Read does nothing.
#pragma once

#include <functional>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

// IID names the interface wanted from the structure; Obj receives a counted reference to it.
class IKxStructureManager : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4189C510-6BB7-49DF-8235-5F3567E7B6B6}");
  // The registered structure of the class, made and registered on first request.
  virtual void GetStructure(const TGUID& ACLSID, const TGUID& IID, void** Obj) = 0;
  virtual void GetStructure(StringView APackedClsid, const TGUID& IID, void** Obj) = 0;
  // Only a registered structure; false, and nothing registered, otherwise.
  virtual bool TryGetStructure(const TGUID& ACLSID, const TGUID& IID, void** Obj) = 0;
  virtual bool TryGetStructure(StringView APackedClsid, const TGUID& IID, void** Obj) = 0;
  // A new structure of no class, not registered.
  virtual void NewStructure(const TGUID& IID, void** Obj) = 0;
  // The one empty structure of the null class, never registered.
  virtual void NullStructure(const TGUID& IID, void** Obj) = 0;
};

// The typed form of GetStructure: the structure of the class as T.
template <typename T>
Ref<T> GetStructure(IKxStructureManager* AManager, const TGUID& ACLSID) {
  void* p = nullptr;
  AManager->GetStructure(ACLSID, T::IID, &p);
  return Ref<T>::Adopt(static_cast<T*>(p));
}

using TKxStructureManagerProc = std::function<void(IKxStructureManager*)>;

class StructureManager {
 public:
  StructureManager() = delete;

  // Calls AProc with the global manager when one is installed; does nothing otherwise.
  static void Read(const TKxStructureManagerProc& AProc);
  // Calls AProc with the global manager, nil when none is installed.
  static void Write(const TKxStructureManagerProc& AProc);
};

// The global manager; nil until the business-object layer installs one, and after it takes it
// back (SetStructureManager(nullptr)).
Ref<IKxStructureManager> GetStructureManager();
void SetStructureManager(Ref<IKxStructureManager> AManager);

}  // namespace kx
