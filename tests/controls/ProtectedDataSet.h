// A data set in memory whose protection hides the fields named in Hidden, for the data-aware
// controls' tests.
#pragma once

#include <set>

#include "bo/iDataSet.h"
#include "fakes/ArrayDataSet.h"
#include "platform/rtl/Interfaces.h"

namespace kx::test {

class TProtectedDataSet : public test::TArrayDataSet, public IKxDatasetDataProtection {
 public:
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TProtectedDataSet, IKxDatasetDataProtection>(this, AIID, AObj)) return S_OK;
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  bool Accessible(const String& AFieldName, const String&) override { return Hidden.count(AFieldName) == 0; }
  bool AccessibleByField(TField* AField) override { return Hidden.count(AField->FieldName()) == 0; }
  std::set<String> Hidden;
};

}  // namespace kx::test
