// What a roll proposes while the user types (the "whisperer"): the list and item interfaces the
// popup list and the roll combo edit consume, and the framework's own implementations of them.
// The roll interfaces themselves (IKxRoll, IKxRollKeeper, IKxRollInjection) are declared with
// the site interfaces in iKestrel.h.
//
// Choices: the list derives from the framework's counted object base, which already carries the
// self-holding (IKxHeldObject) and the instance lookup (IKxInstance); the proposals are kept in a
// plain vector of interface references, in the order they were added.
#pragma once

#include <cstdint>
#include <vector>

#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

class IKxWhispererItem : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{BD57A054-EAF0-4517-AF92-AA5C0DE0050D}");
  // The identity of this proposal object, unique per item; not the business identifier.
  virtual String GetIdentification() = 0;
  virtual String GetID() = 0;
  virtual String GetCaption() = 0;
  virtual String GetSecondaryRow() = 0;
  virtual bool GetHasSecondaryRow() = 0;
  virtual String GetHaderCaption() = 0;
  virtual bool GetIsError() = 0;
  virtual String GetClassIdentification() = 0;
};

class IKxWhispererItems : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{483A439B-55A3-4F60-81F9-BA84B3051687}");
  virtual bool First() = 0;
  virtual bool Next() = 0;
  virtual bool Eof() = 0;
  virtual Ref<IKxWhispererItem> GetItem() = 0;
  virtual Ref<IKxWhispererItem> FindItem(StringView AItemID) = 0;
  virtual void Add(const Ref<IKxWhispererItem>& AItem) = 0;
};

// A roll that searched for another text than the one typed (a normalised one, say) reports it
// here, so that the popup highlights what was really searched.
class IKxWhispererActuallySearched : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{619FDE8F-8557-40ED-9558-11C814B99E79}");
  virtual String GetActuallySearched() = 0;
  virtual bool GetUseActuallySearched() = 0;
  virtual void SetActuallySearched(StringView AValue) = 0;
  virtual void SetUseActuallySearched(bool AValue) = 0;
};

// The object identifier that stands for no business object.
inline constexpr StringView WhispererNoID = u"0000000000";

class TKxWhispererItem : public TKxInterfacedObject, public IKxWhispererItem {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxWhispererItem)
 public:
  TKxWhispererItem(StringView AID, StringView AHaderCaption);
  String ClassName() const override { return u"TKxWhispererItem"; }

  String GetIdentification() override { return fIdentification; }
  String GetID() override { return fID; }
  String GetHaderCaption() override { return fHaderCaption; }
  bool GetIsError() override { return fIsError; }

  String ID() const { return fID; }
  void SetID(StringView AValue) { fID = String(AValue); }
  String HaderCaption() const { return fHaderCaption; }
  void SetHaderCaption(StringView AValue) { fHaderCaption = String(AValue); }
  bool IsError() const { return fIsError; }
  void SetIsError(bool AValue) { fIsError = AValue; }

 protected:
  // The error form: no business object, the message in the header.
  struct ErrorTag {};
  TKxWhispererItem(ErrorTag, StringView AHaderCaption);

 private:
  String fIdentification;
  String fID;
  String fHaderCaption;
  bool fIsError = false;
};

// A proposal of one row: the caption only.
class TKxWhispererItemAutoComplete : public TKxWhispererItem {
 public:
  TKxWhispererItemAutoComplete(StringView AID, StringView ACaption, StringView AHaderCaption);
  static Ref<TKxWhispererItemAutoComplete> CreateError(StringView AHaderCaption);
  String ClassName() const override { return u"TKxWhispererItemAutoComplete"; }

  String GetCaption() override { return fCaption; }
  String GetSecondaryRow() override { return String(); }
  bool GetHasSecondaryRow() override { return false; }
  String GetClassIdentification() override { return u"TKxWhispererItemAutoComplete"; }
  void SetCaption(StringView AValue) { fCaption = String(AValue); }

 private:
  explicit TKxWhispererItemAutoComplete(ErrorTag ATag, StringView AHaderCaption)
      : TKxWhispererItem(ATag, AHaderCaption) {}
  String fCaption;
};

class TKxWhispererItems : public TKxInterfacedObject,
                          public IKxWhispererItems,
                          public IKxWhispererActuallySearched {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxWhispererItems, IKxWhispererActuallySearched)
 public:
  TKxWhispererItems() = default;
  String ClassName() const override { return u"TKxWhispererItems"; }

  bool First() override;
  bool Next() override;
  bool Eof() override { return fEof; }
  Ref<IKxWhispererItem> GetItem() override;
  Ref<IKxWhispererItem> FindItem(StringView AItemID) override;
  void Add(const Ref<IKxWhispererItem>& AItem) override { fItems.push_back(AItem); }

  String GetActuallySearched() override { return fActuallySearched; }
  bool GetUseActuallySearched() override { return fUseActuallySearched; }
  void SetActuallySearched(StringView AValue) override { fActuallySearched = String(AValue); }
  void SetUseActuallySearched(bool AValue) override { fUseActuallySearched = AValue; }

  std::int32_t Count() const { return static_cast<std::int32_t>(fItems.size()); }

 private:
  std::vector<Ref<IKxWhispererItem>> fItems;
  std::int32_t fActualItem = 0;
  bool fEof = false;
  String fActuallySearched;
  bool fUseActuallySearched = false;
};

}  // namespace kx
