// Typed values and value lists. A value holds one datum of one of eight types, reads and writes
// as any of the others, compares, clones and persists itself, and tells its listeners after every
// write; a value list keeps values in order (sorted when asked) and follows their changes through
// weak references, so a list and its values never keep each other alive.
//
// Choices made here where the behaviour is left open:
// - A notification walks a snapshot of the listeners taken when it starts: a listener added
//   meanwhile hears the next change, one removed meanwhile hears nothing more (its weak reference
//   is emptied on removal).
// - A list unregisters from all its values when it is destroyed, and from a value it no longer
//   holds after an Items write; a value that a sorted list ignored as a duplicate is not
//   registered at all, so no value ever notifies a destroyed list.
// - The XML forms give the tree's position back also when a load stops at an unknown type.
// - Assertions name "uKxValues" with this build's line numbers.
// Sound behaviour where the original was not:
// - An integer value compares three-way (a difference could wrap and break sorted lists).
// - Text and binary stream loads read the bytes from the current position to the end.
#pragma once

#include <cstdint>
#include <vector>

#include "core/KxCollections.h"
#include "core/KxInterfacedObjects.h"
#include "persist/uDataTree.h"
#include "persist/uXMLTree.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKxValuesUnit = u"uKxValues";
inline constexpr StringView SKxValueListDuplicate = u"Duplicitná hodnota \"%s\" v zozname";

enum TKxValueType : std::uint8_t {
  valInteger = 0,
  valFloat = 1,
  valBoolean = 2,
  valString = 3,
  valGUID = 4,
  valTextData = 5,
  valBinaryData = 6,
  valList = 7
};

// The only event code in use: the value changed.
inline constexpr std::int32_t KxValueChanged = 1;

class IKxValue;
class IKxValueList;
class IKxValueEvent;

class IKxValueEventListener : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{9D035C77-4335-4DD5-B557-AE013A932D2E}");
  virtual void Receive(const Ref<IKxValueEvent>& AEvent) = 0;
};

class IKxValueEvent : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{CCAE3B90-C943-4DF9-A290-AD4689D8A5A9}");
  virtual Ref<IKxValue> GetValue() = 0;
  virtual std::int32_t GetCode() = 0;
};

// A reference held without counting. Queries for anything but its own interfaces go to the
// referenced object, so asking it for a listener yields the listener it stands for.
class IKxWeakRef : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{9560373F-8FF5-48DE-95C9-86D581292D69}");
  virtual Ref<IInterface> GetObj() = 0;
  virtual void SetObj(IInterface* AValue) = 0;
};

class IKxValue : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{886101ED-3F53-405D-88B7-7A79D4FEC256}");
  virtual TKxValueType GetDataType() = 0;
  virtual std::int32_t GetAsInteger() = 0;
  virtual double GetAsFloat() = 0;
  virtual bool GetAsBoolean() = 0;
  virtual String GetAsString() = 0;
  virtual TGUID GetAsGUID() = 0;
  virtual Ref<IKxValueList> GetAsList() = 0;
  virtual TBytes GetAsBytes() = 0;
  virtual void SetAsInteger(std::int32_t AValue) = 0;
  virtual void SetAsFloat(double AValue) = 0;
  virtual void SetAsBoolean(bool AValue) = 0;
  virtual void SetAsString(StringView AValue) = 0;
  virtual void SetAsGUID(const TGUID& AValue) = 0;
  virtual void SetAsList(const Ref<IKxValueList>& AValue) = 0;
  virtual void SetAsBytes(const TBytes& AValue) = 0;
  virtual std::int32_t CompareWith(const Ref<IKxValue>& AValue) = 0;
  virtual void ResetToDefaultValue() = 0;
  virtual bool HasDefaultValue() = 0;
  virtual Ref<IKxValue> Clone() = 0;
  virtual void LoadFromStream(TStream* AStream) = 0;
  virtual void SaveToStream(TStream* AStream) = 0;
  virtual void LoadFromXML(TKxXMLTree* AXMLTree) = 0;
  virtual void SaveToXML(TKxXMLTree* AXMLTree) = 0;
  virtual void LoadFromTree(const Ref<IKxDataTreeNode>& ANode) = 0;
  virtual void SaveToTree(const Ref<IKxDataTreeNode>& ANode) = 0;
  virtual void AddListener(const Ref<IKxValueEventListener>& AListener) = 0;
  virtual void RemoveListener(const Ref<IKxValueEventListener>& AListener) = 0;

  // A literal text is a text, not a Boolean.
  void SetAsString(const char16_t* AValue) { SetAsString(StringView(AValue)); }
};

class IKxValueList : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{A60A4DAF-17BA-433E-8343-7068233F3D57}");
  virtual std::int32_t GetCount() = 0;
  virtual Ref<IKxValue> GetItems(std::int32_t AIndex) = 0;
  virtual bool GetSorted() = 0;
  virtual TDuplicates GetDuplicates() = 0;
  virtual void SetItems(std::int32_t AIndex, const Ref<IKxValue>& AValue) = 0;
  virtual void SetSorted(bool AValue) = 0;
  virtual void SetDuplicates(TDuplicates AValue) = 0;
  virtual Ref<IKxValue> Add(TKxValueType ADataType) = 0;
  virtual void Add(const Ref<IKxValue>& AValue) = 0;
  virtual void Add(std::int32_t AValue) = 0;
  virtual void Add(double AValue) = 0;
  virtual void Add(bool AValue) = 0;
  virtual void Add(StringView AValue) = 0;
  virtual void Add(const TGUID& AValue) = 0;
  virtual void Add(const Ref<IKxValueList>& AValue) = 0;
  virtual Ref<IKxValue> Insert(TKxValueType ADataType, std::int32_t AIndex) = 0;
  virtual void Insert(const Ref<IKxValue>& AValue, std::int32_t AIndex) = 0;
  virtual void Insert(std::int32_t AValue, std::int32_t AIndex) = 0;
  virtual void Insert(double AValue, std::int32_t AIndex) = 0;
  virtual void Insert(bool AValue, std::int32_t AIndex) = 0;
  virtual void Insert(StringView AValue, std::int32_t AIndex) = 0;
  virtual void Insert(const TGUID& AValue, std::int32_t AIndex) = 0;
  virtual void Insert(const Ref<IKxValueList>& AValue, std::int32_t AIndex) = 0;
  virtual Ref<IKxValue> Remove(std::int32_t AIndex) = 0;
  virtual void Clear() = 0;
  virtual void Sort() = 0;
  virtual std::int32_t IndexOf(const Ref<IKxValue>& AValue) = 0;
  virtual std::int32_t BinarySearch(const Ref<IKxValue>& AValue, bool& AFound) = 0;
  virtual void Exchange(std::int32_t AIndex1, std::int32_t AIndex2) = 0;
  virtual void LoadFromStrings(TStrings* AStrings) = 0;
  virtual void SaveToStrings(TStrings* AStrings) = 0;
  virtual void LoadFromXML(TKxXMLTree* AXMLTree) = 0;
  virtual void SaveToXML(TKxXMLTree* AXMLTree) = 0;
  virtual void LoadFromTree(const Ref<IKxDataTreeNode>& ANode) = 0;
  virtual void SaveToTree(const Ref<IKxDataTreeNode>& ANode) = 0;
  virtual Ref<IKxValueList> Clone() = 0;
  virtual void Assign(const Ref<IKxValueList>& AValue) = 0;
  virtual String AsString(StringView ADelimiter) = 0;

  // A literal text is a text, not a Boolean.
  void Add(const char16_t* AValue) { Add(StringView(AValue)); }
  void Insert(const char16_t* AValue, std::int32_t AIndex) { Insert(StringView(AValue), AIndex); }
};

// ---- Values

class TKxAbstractValue : public TKRLInterfacedObject, public IKxValue {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxValue)
 public:
  String ClassName() const override { return u"TKxAbstractValue"; }

  // The XML and tree forms go through AsString; the other operations are each class's own.
  void LoadFromXML(TKxXMLTree* AXMLTree) override;
  void SaveToXML(TKxXMLTree* AXMLTree) override;
  void LoadFromTree(const Ref<IKxDataTreeNode>& ANode) override;
  void SaveToTree(const Ref<IKxDataTreeNode>& ANode) override;
  void AddListener(const Ref<IKxValueEventListener>& AListener) override;
  void RemoveListener(const Ref<IKxValueEventListener>& AListener) override;
  using IKxValue::SetAsString;

 protected:
  // Tells every listener registered now, each with an event of its own.
  void Notify(std::int32_t ACode);
  void Changed() { Notify(KxValueChanged); }
  static void CheckStream(TStream* AStream, int ALine);

 private:
  std::vector<Ref<IKxWeakRef>> fListeners;
};

class TKxIntegerValue : public TKxAbstractValue {
 public:
  String ClassName() const override { return u"TKxIntegerValue"; }
  TKxValueType GetDataType() override { return valInteger; }
  std::int32_t GetAsInteger() override { return fValue; }
  double GetAsFloat() override { return fValue; }
  bool GetAsBoolean() override { return fValue != 0; }
  String GetAsString() override;
  TGUID GetAsGUID() override { return TGUID{}; }
  Ref<IKxValueList> GetAsList() override;
  TBytes GetAsBytes() override { return {}; }
  void SetAsInteger(std::int32_t AValue) override;
  void SetAsFloat(double AValue) override;
  void SetAsBoolean(bool AValue) override;
  void SetAsString(StringView AValue) override;
  void SetAsGUID(const TGUID& AValue) override;
  void SetAsList(const Ref<IKxValueList>& AValue) override;
  void SetAsBytes(const TBytes& AValue) override;
  std::int32_t CompareWith(const Ref<IKxValue>& AValue) override;
  void ResetToDefaultValue() override { fValue = 0; }
  bool HasDefaultValue() override { return fValue == 0; }
  Ref<IKxValue> Clone() override;
  void LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) override;
  using TKxAbstractValue::SetAsString;

 private:
  void Store(std::int32_t AValue);
  std::int32_t fValue = 0;
};

class TKxFloatValue : public TKxAbstractValue {
 public:
  String ClassName() const override { return u"TKxFloatValue"; }
  TKxValueType GetDataType() override { return valFloat; }
  std::int32_t GetAsInteger() override;
  double GetAsFloat() override { return fValue; }
  bool GetAsBoolean() override;
  String GetAsString() override;
  TGUID GetAsGUID() override { return TGUID{}; }
  Ref<IKxValueList> GetAsList() override;
  TBytes GetAsBytes() override { return {}; }
  void SetAsInteger(std::int32_t AValue) override;
  void SetAsFloat(double AValue) override;
  void SetAsBoolean(bool AValue) override;
  void SetAsString(StringView AValue) override;
  void SetAsGUID(const TGUID& AValue) override;
  void SetAsList(const Ref<IKxValueList>& AValue) override;
  void SetAsBytes(const TBytes& AValue) override;
  std::int32_t CompareWith(const Ref<IKxValue>& AValue) override;
  void ResetToDefaultValue() override { fValue = 0.0; }
  bool HasDefaultValue() override { return fValue == 0.0; }
  Ref<IKxValue> Clone() override;
  void LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) override;
  using TKxAbstractValue::SetAsString;

 private:
  void Store(double AValue);
  double fValue = 0.0;
};

class TKxBooleanValue : public TKxAbstractValue {
 public:
  String ClassName() const override { return u"TKxBooleanValue"; }
  TKxValueType GetDataType() override { return valBoolean; }
  std::int32_t GetAsInteger() override { return fValue ? 1 : 0; }
  double GetAsFloat() override { return fValue ? 1.0 : 0.0; }
  bool GetAsBoolean() override { return fValue; }
  String GetAsString() override;
  TGUID GetAsGUID() override { return TGUID{}; }
  Ref<IKxValueList> GetAsList() override;
  TBytes GetAsBytes() override { return {}; }
  void SetAsInteger(std::int32_t AValue) override;
  void SetAsFloat(double AValue) override;
  void SetAsBoolean(bool AValue) override;
  void SetAsString(StringView AValue) override;
  void SetAsGUID(const TGUID& AValue) override;
  void SetAsList(const Ref<IKxValueList>& AValue) override;
  void SetAsBytes(const TBytes& AValue) override;
  std::int32_t CompareWith(const Ref<IKxValue>& AValue) override;
  void ResetToDefaultValue() override { fValue = false; }
  bool HasDefaultValue() override { return !fValue; }
  Ref<IKxValue> Clone() override;
  void LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) override;
  using TKxAbstractValue::SetAsString;

 private:
  void Store(bool AValue);
  bool fValue = false;
};

// Holds the texts of both valString and valTextData; the type is fixed at creation.
class TKxStringValue : public TKxAbstractValue {
 public:
  explicit TKxStringValue(TKxValueType ADataType = valString);
  String ClassName() const override { return u"TKxStringValue"; }
  TKxValueType GetDataType() override { return fDataType; }
  std::int32_t GetAsInteger() override;
  double GetAsFloat() override;
  bool GetAsBoolean() override;
  String GetAsString() override { return fValue; }
  TGUID GetAsGUID() override;
  Ref<IKxValueList> GetAsList() override;
  TBytes GetAsBytes() override { return {}; }
  void SetAsInteger(std::int32_t AValue) override;
  void SetAsFloat(double AValue) override;
  void SetAsBoolean(bool AValue) override;
  void SetAsString(StringView AValue) override;
  void SetAsGUID(const TGUID& AValue) override;
  void SetAsList(const Ref<IKxValueList>& AValue) override;
  void SetAsBytes(const TBytes& AValue) override;
  std::int32_t CompareWith(const Ref<IKxValue>& AValue) override;
  void ResetToDefaultValue() override { fValue.clear(); }
  bool HasDefaultValue() override { return fValue.empty(); }
  Ref<IKxValue> Clone() override;
  void LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) override;
  using TKxAbstractValue::SetAsString;

 private:
  void Store(String AValue);
  String fValue;
  TKxValueType fDataType;
};

class TKxGUIDValue : public TKxAbstractValue {
 public:
  String ClassName() const override { return u"TKxGUIDValue"; }
  TKxValueType GetDataType() override { return valGUID; }
  std::int32_t GetAsInteger() override { return 0; }
  double GetAsFloat() override { return 0.0; }
  bool GetAsBoolean() override { return !fValue.IsEmpty(); }
  String GetAsString() override;
  TGUID GetAsGUID() override { return fValue; }
  Ref<IKxValueList> GetAsList() override;
  TBytes GetAsBytes() override { return {}; }
  void SetAsInteger(std::int32_t AValue) override;
  void SetAsFloat(double AValue) override;
  void SetAsBoolean(bool AValue) override;
  void SetAsString(StringView AValue) override;
  void SetAsGUID(const TGUID& AValue) override;
  void SetAsList(const Ref<IKxValueList>& AValue) override;
  void SetAsBytes(const TBytes& AValue) override;
  std::int32_t CompareWith(const Ref<IKxValue>& AValue) override;
  void ResetToDefaultValue() override { fValue = TGUID{}; }
  bool HasDefaultValue() override { return fValue.IsEmpty(); }
  Ref<IKxValue> Clone() override;
  void LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) override;
  using TKxAbstractValue::SetAsString;

 private:
  void Store(const TGUID& AValue);
  TGUID fValue;
};

// Bytes have no text: the XML form saves an empty text; the tree form goes through the node's
// data value.
class TKxBinaryValue : public TKxAbstractValue {
 public:
  String ClassName() const override { return u"TKxBinaryValue"; }
  TKxValueType GetDataType() override { return valBinaryData; }
  std::int32_t GetAsInteger() override { return 0; }
  double GetAsFloat() override { return 0.0; }
  bool GetAsBoolean() override { return false; }
  String GetAsString() override { return {}; }
  TGUID GetAsGUID() override { return TGUID{}; }
  Ref<IKxValueList> GetAsList() override;
  TBytes GetAsBytes() override { return fValue; }
  void SetAsInteger(std::int32_t AValue) override;
  void SetAsFloat(double AValue) override;
  void SetAsBoolean(bool AValue) override;
  void SetAsString(StringView AValue) override;
  void SetAsGUID(const TGUID& AValue) override;
  void SetAsList(const Ref<IKxValueList>& AValue) override;
  void SetAsBytes(const TBytes& AValue) override;
  std::int32_t CompareWith(const Ref<IKxValue>& AValue) override;
  void ResetToDefaultValue() override { fValue.clear(); }
  bool HasDefaultValue() override { return fValue.empty(); }
  Ref<IKxValue> Clone() override;
  void LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) override;
  void LoadFromTree(const Ref<IKxDataTreeNode>& ANode) override;
  void SaveToTree(const Ref<IKxDataTreeNode>& ANode) override;
  using TKxAbstractValue::SetAsString;

 private:
  void Store(TBytes AValue);
  TBytes fValue;
};

// Holds a value list (never nil); reads answer through the list's first item.
class TKxListValue : public TKxAbstractValue {
 public:
  TKxListValue();
  String ClassName() const override { return u"TKxListValue"; }
  TKxValueType GetDataType() override { return valList; }
  std::int32_t GetAsInteger() override;
  double GetAsFloat() override;
  bool GetAsBoolean() override;
  String GetAsString() override;
  TGUID GetAsGUID() override;
  Ref<IKxValueList> GetAsList() override { return fValue; }
  TBytes GetAsBytes() override;
  void SetAsInteger(std::int32_t AValue) override;
  void SetAsFloat(double AValue) override;
  void SetAsBoolean(bool AValue) override;
  void SetAsString(StringView AValue) override;
  void SetAsGUID(const TGUID& AValue) override;
  void SetAsList(const Ref<IKxValueList>& AValue) override;
  void SetAsBytes(const TBytes& AValue) override;
  std::int32_t CompareWith(const Ref<IKxValue>& AValue) override;
  void ResetToDefaultValue() override;
  bool HasDefaultValue() override;
  Ref<IKxValue> Clone() override;
  void LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) override;
  void LoadFromXML(TKxXMLTree* AXMLTree) override;
  void SaveToXML(TKxXMLTree* AXMLTree) override;
  void LoadFromTree(const Ref<IKxDataTreeNode>& ANode) override;
  void SaveToTree(const Ref<IKxDataTreeNode>& ANode) override;
  using TKxAbstractValue::SetAsString;

 private:
  Ref<IKxValue> First();
  Ref<IKxValueList> fValue;
};

// ---- Events and weak references

class TKxValueEvent : public TKRLInterfacedObject, public IKxValueEvent {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxValueEvent)
 public:
  TKxValueEvent(const Ref<IKxValue>& AValue, std::int32_t ACode);
  String ClassName() const override { return u"TKxValueEvent"; }
  Ref<IKxValue> GetValue() override { return fValue; }
  std::int32_t GetCode() override { return fCode; }

 private:
  Ref<IKxValue> fValue;
  std::int32_t fCode;
};

class TKxWeakRef : public TKRLInterfacedObject, public IKxWeakRef {
 public:
  explicit TKxWeakRef(IInterface* AObj) : fObj(AObj) {}
  String ClassName() const override { return u"TKxWeakRef"; }

  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  std::int32_t _AddRef() override { return TKRLInterfacedObject::_AddRef(); }
  std::int32_t _Release() override { return TKRLInterfacedObject::_Release(); }

  Ref<IInterface> GetObj() override { return Ref<IInterface>(fObj); }
  void SetObj(IInterface* AValue) override { fObj = AValue; }

 private:
  IInterface* fObj;
};

// ---- The value list

class TKxValueList : public TKRLInterfacedObject, public IKxValueEventListener, public IKxValueList {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxValueEventListener, IKxValueList)
 public:
  using TItems = IKxList<Ref<IKxValue>>;

  // The items list and its order: by the left value's CompareWith of the right one.
  class TKxValueItems {
   public:
    TKxValueItems() = delete;
    static Ref<TItems> New();
    static Ref<IComparer<Ref<IKxValue>>> NewComparer();
  };

  TKxValueList();
  String ClassName() const override { return u"TKxValueList"; }

  void Receive(const Ref<IKxValueEvent>& AEvent) override;

  std::int32_t GetCount() override { return fItems->GetCount(); }
  Ref<IKxValue> GetItems(std::int32_t AIndex) override { return fItems->GetItem(AIndex); }
  bool GetSorted() override { return fSorted; }
  TDuplicates GetDuplicates() override { return fDuplicates; }
  void SetItems(std::int32_t AIndex, const Ref<IKxValue>& AValue) override;
  void SetSorted(bool AValue) override;
  void SetDuplicates(TDuplicates AValue) override { fDuplicates = AValue; }
  Ref<IKxValue> Add(TKxValueType ADataType) override;
  void Add(const Ref<IKxValue>& AValue) override;
  void Add(std::int32_t AValue) override;
  void Add(double AValue) override;
  void Add(bool AValue) override;
  void Add(StringView AValue) override;
  void Add(const TGUID& AValue) override;
  void Add(const Ref<IKxValueList>& AValue) override;
  Ref<IKxValue> Insert(TKxValueType ADataType, std::int32_t AIndex) override;
  void Insert(const Ref<IKxValue>& AValue, std::int32_t AIndex) override;
  void Insert(std::int32_t AValue, std::int32_t AIndex) override;
  void Insert(double AValue, std::int32_t AIndex) override;
  void Insert(bool AValue, std::int32_t AIndex) override;
  void Insert(StringView AValue, std::int32_t AIndex) override;
  void Insert(const TGUID& AValue, std::int32_t AIndex) override;
  void Insert(const Ref<IKxValueList>& AValue, std::int32_t AIndex) override;
  Ref<IKxValue> Remove(std::int32_t AIndex) override;
  void Clear() override;
  void Sort() override;
  std::int32_t IndexOf(const Ref<IKxValue>& AValue) override;
  std::int32_t BinarySearch(const Ref<IKxValue>& AValue, bool& AFound) override;
  void Exchange(std::int32_t AIndex1, std::int32_t AIndex2) override;
  void LoadFromStrings(TStrings* AStrings) override;
  void SaveToStrings(TStrings* AStrings) override;
  void LoadFromXML(TKxXMLTree* AXMLTree) override;
  void SaveToXML(TKxXMLTree* AXMLTree) override;
  void LoadFromTree(const Ref<IKxDataTreeNode>& ANode) override;
  void SaveToTree(const Ref<IKxDataTreeNode>& ANode) override;
  Ref<IKxValueList> Clone() override;
  void Assign(const Ref<IKxValueList>& AValue) override;
  String AsString(StringView ADelimiter) override;
  using IKxValueList::Add;
  using IKxValueList::Insert;

 protected:
  void BeforeDestruction() override;

 private:
  // Adds under the sorted rules; true when the value went into the list.
  bool AddValue(const Ref<IKxValue>& AValue);
  void Register(const Ref<IKxValue>& AValue);
  void Unregister(const Ref<IKxValue>& AValue);
  std::int32_t IndexOfReference(IKxValue* AValue);

  Ref<TItems> fItems;
  Ref<IComparer<Ref<IKxValue>>> fComparer;
  bool fSorted = false;
  TDuplicates fDuplicates = dupIgnore;
};

// ---- Functions

// A value of the type's class at its default; a type outside the eight is an assertion failure.
Ref<IKxValue> NewValue(TKxValueType ADataType);
Ref<IKxValue> NewValue(std::int32_t AValue);
Ref<IKxValue> NewValue(double AValue);
Ref<IKxValue> NewValue(bool AValue);
Ref<IKxValue> NewValue(StringView AValue);
Ref<IKxValue> NewValue(const char16_t* AValue);
Ref<IKxValue> NewValue(const TGUID& AValue);
Ref<IKxValue> NewValue(const Ref<IKxValueList>& AValue);

String ValueTypeToText(TKxValueType AValue);
// The type of that name, compared without regard to case; an unknown name is an assertion
// failure.
TKxValueType TextToValueType(StringView AText);

Ref<IKxValueList> NewValueList();
Ref<IKxWeakRef> NewWeakRef(IInterface* AObj);

}  // namespace kx
