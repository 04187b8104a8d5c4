// A keys structure over a vector of key records, found by name without regard to case as a
// business class's own structure finds them.
#pragma once

#include <vector>

#include "backend/iBusinessStructure.h"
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
  bool FindDesc(StringView AName, PKxBusinessKeyDescRecord& ADesc) override {
    std::int32_t index = -1;
    ADesc = IndexOfName(AName, index) ? &keys[static_cast<std::size_t>(index)] : nullptr;
    return ADesc != nullptr;
  }
  Ref<IKxKeysStructure> Clone() override { return nullptr; }
  bool IndexOfName(StringView AName, std::int32_t& AIndex) override {
    for (AIndex = 0; AIndex < GetCount(); ++AIndex) {
      if (SameText(keys[static_cast<std::size_t>(AIndex)].fName, AName)) return true;
    }
    AIndex = -1;
    return false;
  }
  // At least one key: the interface's reversed answer.
  bool IsEmpty() override { return !keys.empty(); }
  PKxBusinessKeyDescRecord GetDesc(std::int32_t AIndex) override { return &keys.at(static_cast<std::size_t>(AIndex)); }
};

}  // namespace kx
