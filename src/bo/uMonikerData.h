// The data item that stands for one business object: it reaches the object through a business
// moniker and turns the item's operations (field values, refresh, save, delete, validation, ID,
// display name) into calls on that object, taken afresh through the moniker for every call. How
// the moniker is held is left to the subclasses (package items, standalone items).
// Choice of this build: reading field values, an object that the moniker cannot give (KxError
// 3301) counts as invalid, as an object whose state cannot be read does: the row shows cleared
// values instead of failing.
#pragma once

#include "bo/iBusinessObjects.h"
#include "bo/uDataCol.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TKxMonikerData : public TKxDataItem {
 public:
  String ClassName() const override { return u"TKxMonikerData"; }

  Ref<IKxBusinessMoniker> Moniker() { return GetMoniker(); }
  String MonikerOID() { return GetMonikerOID(); }

  virtual Ref<IKxBusinessMoniker> GetMoniker() = 0;
  virtual String GetMonikerOID() = 0;
  virtual bool HasMoniker() = 0;
  // Runs after every change made through the item; subclasses tell their collection.
  virtual void DataChanged() {}

  // The object's message of its last failed validation; ErrorFld receives the field in error.
  String GetErrorMsg(String& ErrorFld);

  // An invalid object (or one whose state cannot be read) gives cleared values.
  void GetFieldValues(TKxParameters* AParams) override;
  void SetFieldValues(TKxParameters* AParams) override;
  // Only a loaded object that is stored already.
  void Refresh() override;
  void Save() override;
  void Delete() override;
  // Runs inside the caller's transaction, or in a read-committed one of its own that it commits,
  // and rolls back when the validation fails with an error.
  String Validate(String& Msg, bool& ACanSave) override;
  bool ValidateDelete(String& Msg, bool& ACanDelete) override;
  String GetID() override { return GetMonikerOID(); }
  String GetDisplayName() override;
  // Whether the stored record has another version than the object; false when none is stored.
  bool NeedRefreshBeforeEdit() override;

 protected:
  Ref<IKxBusinessObject> BusinessObject() { return GetMoniker()->GetBusinessObject(); }
};

}  // namespace kx
