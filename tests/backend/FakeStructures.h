// Test doubles of the structure interfaces the business-object layer implements: a keys
// structure over a vector of key records, and a structure manager that hands out one such
// structure and records which operations were called.
#pragma once

#include <vector>

#include "backend/iBusinessStructure.h"
#include "backend/iStructureManager.h"
#include "core/KxInterfacedObjects.h"

namespace kx {

class TFakeKeysStructure : public TKRLInterfacedObject, public IKxKeysStructure {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxKeysStructure)
 public:
  std::vector<TKxBusinessKeyDescRecord> keys;

  bool GetCloned() override { return false; }
  String GetClsid() override { return String(); }
  std::int32_t GetCount() override { return static_cast<std::int32_t>(keys.size()); }
  void FillNames(TStrings*, bool) override {}
  bool FindDesc(StringView, PKxBusinessKeyDescRecord& ADesc) override {
    ADesc = nullptr;
    return false;
  }
  Ref<IKxKeysStructure> Clone() override { return nullptr; }
  bool IndexOfName(StringView, std::int32_t& AIndex) override {
    AIndex = -1;
    return false;
  }
  bool IsEmpty() override { return !keys.empty(); }
  PKxBusinessKeyDescRecord GetDesc(std::int32_t Indx) override { return &keys.at(static_cast<std::size_t>(Indx)); }
};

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
    if (structure->QueryInterface(IID, Obj) != S_OK) throw EAssertionFailed(u"no such interface");
  }
};

}  // namespace kx
