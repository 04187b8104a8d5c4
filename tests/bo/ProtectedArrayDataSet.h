// An array data set whose data protection hides the fields named in Hidden, and that records
// what the protection was asked.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "bo/iDataSet.h"
#include "fakes/ArrayDataSet.h"

namespace kx::test {

class TProtectedArrayDataSet : public TArrayDataSet, public IKxDatasetDataProtection {
 public:
  using TArrayDataSet::TArrayDataSet;

  std::set<String> Hidden;
  std::vector<std::string> Asked;

  // Answers for the protection interface itself and passes other requests to the base. The pointer
  // is handed out without taking a reference, in line with the uncounted _AddRef below.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (AIID == IKxDatasetDataProtection::IID) {
      *AObj = static_cast<IKxDatasetDataProtection*>(this);
      return S_OK;
    }
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  // References are not counted, so releasing an interface does not destroy the object and a test
  // can keep it on the stack.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  bool Accessible(const String& AFieldName, const String& AObjectLinkField) override {
    Asked.push_back("Accessible(" + StringToUtf8(AFieldName) + "," + StringToUtf8(AObjectLinkField) + ")");
    // A given link field decides in place of the field name: with "Partner_ID" hidden, "Code"
    // linked through it is refused although "Code" itself is not hidden.
    return Hidden.count(AObjectLinkField.empty() ? AFieldName : AObjectLinkField) == 0;
  }
  bool AccessibleByField(TField* AField) override {
    Asked.push_back("AccessibleByField(" + StringToUtf8(AField->FieldName()) + ")");
    return Hidden.count(AField->FieldName()) == 0;
  }
};

}  // namespace kx::test
