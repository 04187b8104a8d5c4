// Test doubles of the structure interfaces the business-object layer implements: a structure
// manager that hands out one keys structure and records which operations were called.
#pragma once

#include <vector>

#include "backend/iBusinessStructure.h"
#include "backend/iStructureManager.h"
#include "core/KxInterfacedObjects.h"
#include "fakes/FakeKeysStructure.h"

namespace kx {

// Answers both GetStructure overloads and the New and Null requests with the one keys structure it
// holds, by way of Answer, which asks that structure for the wanted interface. Only the two
// GetStructure overloads are logged, as the operation name followed by the class id text or the
// packed id. The Try overloads find nothing and leave no entry in the log.
class TFakeStructureManager : public TKRLInterfacedObject, public IKxStructureManager {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxStructureManager)
 public:
  Ref<TFakeKeysStructure> structure = MakeRef<TFakeKeysStructure>();
  std::vector<String> calls;

  void GetStructure(const TGUID& ACLSID, const TGUID& IID, void** Obj) override {
    calls.push_back(u"GetStructure " + ACLSID.ToString());
    Answer(IID, Obj);
  }
  void GetStructure(StringView APackedClsid, const TGUID& IID, void** Obj) override {
    calls.push_back(u"GetStructure " + String(APackedClsid));
    Answer(IID, Obj);
  }
  bool TryGetStructure(const TGUID&, const TGUID&, void** Obj) override {
    *Obj = nullptr;
    return false;
  }
  bool TryGetStructure(StringView, const TGUID&, void** Obj) override {
    *Obj = nullptr;
    return false;
  }
  void NewStructure(const TGUID& IID, void** Obj) override { Answer(IID, Obj); }
  void NullStructure(const TGUID& IID, void** Obj) override { Answer(IID, Obj); }

 private:
  void Answer(const TGUID& IID, void** Obj) {
    *Obj = nullptr;
    // An interface the structure lacks raises here, so a wrong IID stops the test at the request.
    if (structure->QueryInterface(IID, Obj) != S_OK) throw EAssertionFailed(u"no such interface");
  }
};

}  // namespace kx
