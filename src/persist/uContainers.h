// Small counted containers that the marshaller saves into data-tree nodes and makes again from
// their class IDs: lists of strings, GUIDs, pointers, integers and interfaces, maps from string
// keys to pointers, classes, interfaces or serializable objects, and boxed single values.
// InitializeKxContainers registers all of them with GlobalMarshal.
//
// Choices made here where the behaviour is left open:
// - A map is read back by taking each "Key" child with the "Value" child right after it (what
//   the map writes); any other child is read as one entry holding "Key" and "Value" children.
// - A class reference in a class map is the platform's TClass.
// - Assertions of this unit name "base/lib/Core/uContainers" with this build's line numbers.
// - Clearing an interface list or map empties it first and then releases the values, so code run
//   by a release never meets a half-cleared container.
// Sound behaviour where the original was not:
// - The default comparison of pointer-family lists answers the 32-bit difference while it fits
//   and otherwise -1 or 1 by the values' order, so values far apart still sort in order.
// - Split with an empty separator adds the whole trimmed text as one entry instead of never ending.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/uClasses.h"
#include "persist/uMarshal.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Objects.h"

namespace kx {

inline constexpr StringView SKxContainersUnit = u"base/lib/Core/uContainers";
// The text has one %s slot, so whoever formats it must supply exactly one string argument, the
// text of the duplicated value.
inline constexpr StringView SKxListDuplicateValue = u"Zoznam už obsahuje hodnotu %s";
// A sorted list decides positions itself. A position picked by the caller could put an item out of
// order, and every later sorted search rests on that order.
inline constexpr StringView SKxListSortedInsert = u"Nie je možné vkladať do zoradeného zoznamu.";
// An interface list accepts any IInterface, so whether an entry can be saved is known only at run
// time, not when it is added.
inline constexpr StringView SKxListInterfaceNotSerializable = u"Interface objekt nepodporuje serializáciu";
inline constexpr StringView SKxListInterfaceNotDeserializable = u"Interface objekt nepodporuje deserializáciu";

KX_EXCEPTION_CLASS(EKxList, Exception);

// compare(AValue1, AValue2) of an object: negative, zero or positive.
struct TKxCompareValuesProcObject {
  using TCode = std::int32_t (*)(void* AData, void* AValue1, void* AValue2);
  // A null Code means "no comparison given". Only Code is tested for this, so Data may be null for
  // a plain function that needs no object.
  TCode Code = nullptr;
  void* Data = nullptr;

  constexpr TKxCompareValuesProcObject() = default;
  // Lets a caller write nullptr where a comparison parameter is wanted and so pass the empty
  // value, which tests false.
  constexpr TKxCompareValuesProcObject(std::nullptr_t) {}
  constexpr TKxCompareValuesProcObject(TCode ACode, void* AData) : Code(ACode), Data(AData) {}
  // Binds a member function, fixed at compile time, to an object. The object is kept as a bare
  // pointer with no ownership, so it must outlive every copy of the result. C is deduced from the
  // pointer passed in, and the matching Thunk casts back to that same C, which keeps the trip
  // through void* exact.
  template <auto Method, typename C>
  static TKxCompareValuesProcObject Of(C* AObject) {
    return TKxCompareValuesProcObject(&Thunk<Method, C>, static_cast<void*>(AObject));
  }
  explicit operator bool() const { return Code != nullptr; }
  // Calls Code without a null test, so an empty value must be ruled out first through the bool
  // conversion.
  std::int32_t operator()(void* AValue1, void* AValue2) const { return Code(Data, AValue1, AValue2); }
  // Two values are equal when they run the same code on the same object. The same method bound to
  // two different objects compares unequal.
  friend bool operator==(const TKxCompareValuesProcObject& A, const TKxCompareValuesProcObject& B) {
    return A.Code == B.Code && A.Data == B.Data;
  }

 private:
  // Gives a member function the plain signature of TCode: AData is turned back into the object and
  // the method is called on it. One instance of this function exists per pair of method and class.
  template <auto Method, typename C>
  static std::int32_t Thunk(void* AData, void* AValue1, void* AValue2) {
    return (static_cast<C*>(AData)->*Method)(AValue1, AValue2);
  }
};

// ---------------------------------------------------------------------------------------------
// List interfaces.

class IKxStringList;
class IKxIntegerList;

// The virtual inheritance matters: TKxStringList reaches IKxCommonList both through
// TKxCustomStringList and through IKxStringList, and without it the object would hold two separate
// copies of the base and leave conversions to it ambiguous.
class IKxCommonList : public virtual IKxSerializable {
 public:
  KX_INTERFACE(IKxSerializable, "{1AC69EDD-4D25-46EC-802C-2D72E57773AA}");
  virtual int GetCount() = 0;
  virtual TDuplicates GetDuplicates() = 0;
  virtual bool GetSorted() = 0;
  virtual void SetDuplicates(TDuplicates AValue) = 0;
  virtual void SetSorted(bool AValue) = 0;
  virtual void Exchange(int AIndex1, int AIndex2) = 0;
};

class IKxStringList : public virtual IKxCommonList {
 public:
  KX_INTERFACE(IKxCommonList, "{5C589158-F6D0-4FA5-911A-56EDF67CF53C}");
  virtual bool GetCaseSensitive() = 0;
  virtual void SetCaseSensitive(bool AValue) = 0;
  virtual int Add(StringView AValue) = 0;
  // Value first, index second, the reverse of SetItem below.
  virtual void Insert(StringView AValue, int AIndex) = 0;
  virtual String Remove(int AIndex) = 0;
  virtual void RemoveValue(StringView AValue) = 0;
  virtual String GetItem(int AIndex) = 0;
  virtual void SetItem(int AIndex, StringView AValue) = 0;
  virtual int IndexOf(StringView AValue) = 0;
  virtual String Join(StringView ASeparator, StringView APrefix, StringView ASuffix) = 0;
  virtual void Split(StringView ASeparator, StringView AValue) = 0;
  virtual Ref<IKxStringList> Complement(const Ref<IKxStringList>& AList) = 0;
  virtual Ref<IKxStringList> Intersection(const Ref<IKxStringList>& AList) = 0;
  virtual Ref<IKxStringList> Union(const Ref<IKxStringList>& AList) = 0;
  virtual void MergeWith(const Ref<IKxStringList>& AList) = 0;
  virtual void CopyFrom(const Ref<IKxStringList>& AList) = 0;
  virtual String GetTextStr() = 0;
  virtual void SetTextStr(StringView AValue) = 0;
};

class IKxGUIDList : public virtual IKxCommonList {
 public:
  KX_INTERFACE(IKxCommonList, "{94221745-4338-433E-ABBF-86A077840DAD}");
  virtual int Add(const TGUID& AValue) = 0;
  virtual void Insert(const TGUID& AValue, int AIndex) = 0;
  virtual TGUID Remove(int AIndex) = 0;
  virtual void RemoveValue(const TGUID& AValue) = 0;
  virtual TGUID GetItem(int AIndex) = 0;
  virtual void SetItem(int AIndex, const TGUID& AValue) = 0;
  virtual int IndexOf(const TGUID& AValue) = 0;
};

// Has no GUID of its own: it cannot be asked for by identity.
class IKxCustomPointerList : public virtual IKxCommonList {
 public:
  KX_INTERFACE(IKxCommonList, "{00000000-0000-0000-0000-000000000000}");
  virtual TKxCompareValuesProcObject GetCompareValues() = 0;
  virtual void SetCompareValues(const TKxCompareValuesProcObject& ACompareValues) = 0;
};

class IKxPointerList : public virtual IKxCustomPointerList {
 public:
  KX_INTERFACE(IKxCustomPointerList, "{B389FCA8-19E8-4C3D-983F-964A4C475405}");
  virtual int Add(void* AValue) = 0;
  virtual void Insert(void* AValue, int AIndex) = 0;
  virtual void* Remove(int AIndex) = 0;
  virtual void RemoveValue(void* AValue) = 0;
  virtual void* GetItem(int AIndex) = 0;
  virtual void SetItem(int AIndex, void* AValue) = 0;
  virtual int IndexOf(void* AValue) = 0;
  virtual bool Exist(void* AValue, const TKxCompareValuesProcObject& ACompareValuesProc) = 0;
  // AIndex is an output.
  virtual bool FindFirst(void* AValue, int& AIndex, const TKxCompareValuesProcObject& ACompareValuesProc) = 0;
  virtual bool FindLast(void* AValue, int& AIndex, const TKxCompareValuesProcObject& ACompareValuesProc) = 0;
};

class IKxIntegerList : public virtual IKxCommonList {
 public:
  KX_INTERFACE(IKxCommonList, "{3776AF14-D043-44F5-9148-5F1FBF98484D}");
  virtual int Add(std::int32_t AValue) = 0;
  // Here both parameters are integers, so swapping them still compiles: Insert(7, 0) puts the
  // value 7 at index 0, while SetItem(0, 7) writes 7 over the item at index 0.
  virtual void Insert(std::int32_t AValue, int AIndex) = 0;
  virtual std::int32_t Remove(int AIndex) = 0;
  virtual void RemoveValue(std::int32_t AValue) = 0;
  virtual std::int32_t GetItem(int AIndex) = 0;
  virtual void SetItem(int AIndex, std::int32_t AValue) = 0;
  virtual int IndexOf(std::int32_t AValue) = 0;
  virtual String Join(StringView ASeparator, StringView APrefix, StringView ASuffix) = 0;
  virtual Ref<IKxIntegerList> Complement(const Ref<IKxIntegerList>& AList) = 0;
  virtual Ref<IKxIntegerList> Intersection(const Ref<IKxIntegerList>& AList) = 0;
  virtual Ref<IKxIntegerList> Union(const Ref<IKxIntegerList>& AList) = 0;
};

class IKxInterfaceList : public virtual IKxCustomPointerList {
 public:
  KX_INTERFACE(IKxCustomPointerList, "{02654D86-3FB8-4083-B922-83C5DB6BB807}");
  virtual int Add(const Ref<IInterface>& AValue) = 0;
  virtual void Insert(const Ref<IInterface>& AValue, int AIndex) = 0;
  virtual Ref<IInterface> Remove(int AIndex) = 0;
  virtual void RemoveValue(const Ref<IInterface>& AValue) = 0;
  virtual Ref<IInterface> GetItem(int AIndex) = 0;
  virtual void SetItem(int AIndex, const Ref<IInterface>& AValue) = 0;
  virtual int IndexOf(const Ref<IInterface>& AValue) = 0;
  virtual bool Exist(const Ref<IInterface>& AValue, const TKxCompareValuesProcObject& ACompareValuesProc) = 0;
  virtual bool FindFirst(const Ref<IInterface>& AValue, int& AIndex,
                         const TKxCompareValuesProcObject& ACompareValuesProc) = 0;
  virtual bool FindLast(const Ref<IInterface>& AValue, int& AIndex,
                        const TKxCompareValuesProcObject& ACompareValuesProc) = 0;
};

// ---------------------------------------------------------------------------------------------
// String lists.

// Every operation goes to a hashed string list that accepts duplicates, unsorted and without case.
class TKxCustomStringList : public TKxSerializableObject, public virtual IKxCommonList {
  KX_SERIALIZABLE_CLASS(TKxCustomStringList, TKxSerializableObject)
  KX_IMPLEMENTS(TKxSerializableObject, IKxCommonList)
 public:
  TKxCustomStringList();

  // This method and the inline ones after it use fItems without a null test, so the constructor
  // has to create the list before any of them can run.
  int GetCount() override { return fItems->GetCount(); }
  TDuplicates GetDuplicates() override { return fItems->Duplicates(); }
  bool GetSorted() override { return fItems->Sorted(); }
  void SetDuplicates(TDuplicates AValue) override { fItems->SetDuplicates(AValue); }
  void SetSorted(bool AValue) override { fItems->SetSorted(AValue); }
  void Exchange(int AIndex1, int AIndex2) override { fItems->Exchange(AIndex1, AIndex2); }
  // Case sensitivity is not part of IKxCommonList, so this pair is not virtual at this level.
  // TKxStringList publishes it through IKxStringList, while TKxGUIDList has no interface method
  // for it.
  bool GetCaseSensitive() { return fItems->CaseSensitive(); }
  void SetCaseSensitive(bool AValue) { fItems->SetCaseSensitive(AValue); }

 protected:
  void DoLoad(const Ref<IKxDataTreeNode>& AData) override;
  void DoSave(const Ref<IKxDataTreeNode>& AData) override;
  // Clears the entries by way of the string list alone; a string owns nothing that must be let go
  // separately, unlike the slots of the interface lists.
  void DoClear() override { fItems->Clear(); }

  std::unique_ptr<TKxHashedStringList> fItems;
};

class TKxStringList : public TKxCustomStringList, public virtual IKxStringList {
  KX_SERIALIZABLE_CLASS(TKxStringList, TKxCustomStringList)
  KX_IMPLEMENTS(TKxCustomStringList, IKxStringList)
 public:
  static Ref<IKxStringList> New();
  static Ref<IKxStringList> New(const std::vector<String>& AItems);

  // The class name in front of the call is needed: an unqualified call would find this same
  // override and recurse without end. SetCaseSensitive follows the same pattern.
  bool GetCaseSensitive() override { return TKxCustomStringList::GetCaseSensitive(); }
  void SetCaseSensitive(bool AValue) override { TKxCustomStringList::SetCaseSensitive(AValue); }
  int Add(StringView AValue) override { return fItems->Add(AValue); }
  // The inner list takes the index first, so the arguments change places here.
  void Insert(StringView AValue, int AIndex) override { fItems->Insert(AIndex, AValue); }
  String Remove(int AIndex) override;
  void RemoveValue(StringView AValue) override;
  String GetItem(int AIndex) override { return fItems->Get(AIndex); }
  void SetItem(int AIndex, StringView AValue) override { fItems->Put(AIndex, AValue); }
  int IndexOf(StringView AValue) override { return fItems->IndexOf(AValue); }
  // The trimmed entries, empty ones left out, each as APrefix + entry + ASuffix.
  String Join(StringView ASeparator, StringView APrefix, StringView ASuffix) override;
  // Replaces the entries with the trimmed pieces of AValue between separators.
  void Split(StringView ASeparator, StringView AValue) override;
  Ref<IKxStringList> Complement(const Ref<IKxStringList>& AList) override;
  Ref<IKxStringList> Intersection(const Ref<IKxStringList>& AList) override;
  Ref<IKxStringList> Union(const Ref<IKxStringList>& AList) override;
  void MergeWith(const Ref<IKxStringList>& AList) override;
  void CopyFrom(const Ref<IKxStringList>& AList) override;
  // Built on Join, so the result holds trimmed entries without the empty ones: "a", "" and " b"
  // give "a\r\nb". Reading the text and setting it again can therefore shorten the list.
  String GetTextStr() override { return Join(u"\r\n", u"", u""); }
  // Built on Split, so the old entries are replaced, not added to, and each new one is stored
  // trimmed.
  void SetTextStr(StringView AValue) override { Split(u"\r\n", AValue); }
};

// GUIDs kept as their packed texts.
class TKxGUIDList : public TKxCustomStringList, public virtual IKxGUIDList {
  KX_SERIALIZABLE_CLASS(TKxGUIDList, TKxCustomStringList)
  KX_IMPLEMENTS(TKxCustomStringList, IKxGUIDList)
 public:
  static Ref<IKxGUIDList> New();

  // Each method of this interface takes or answers a TGUID while the entry itself is text, so a
  // value is converted on its way in and on its way out. A search must use the same text form as
  // storing does, or equal GUIDs would not meet.
  int Add(const TGUID& AValue) override;
  void Insert(const TGUID& AValue, int AIndex) override;
  TGUID Remove(int AIndex) override;
  void RemoveValue(const TGUID& AValue) override;
  TGUID GetItem(int AIndex) override;
  void SetItem(int AIndex, const TGUID& AValue) override;
  int IndexOf(const TGUID& AValue) override;
};

// ---------------------------------------------------------------------------------------------
// Pointer-family lists: items are pointer-sized values in the platform's pointer list.

class TKxCustomPointerList : public TKxSerializableObject, public virtual IKxCustomPointerList {
  KX_SERIALIZABLE_CLASS(TKxCustomPointerList, TKxSerializableObject)
  KX_IMPLEMENTS(TKxSerializableObject, IKxCustomPointerList)
 public:
  TKxCustomPointerList();
  ~TKxCustomPointerList() override;

  // Unchecked casts between typed and untyped pointers. A static_cast from void* is right only
  // when the pointer became void* from that very type. With several bases in play, a pointer to
  // another part of the same object would come back as a wrong address.
  struct CFxTypeCast {
    static TKxCustomPointerList* PointerToTKxCustomPointerList(void* AValue) {
      return static_cast<TKxCustomPointerList*>(AValue);
    }
    static TObject* PointerToTObject(void* AValue) { return static_cast<TObject*>(AValue); }
    static void* TObjectToPointer(TObject* AValue) { return AValue; }
  };

  int GetCount() override { return fItems->Count(); }
  TDuplicates GetDuplicates() override { return fDuplicates; }
  bool GetSorted() override { return fSorted; }
  // Only stores the new rule. Duplicates already in the list stay where they are.
  void SetDuplicates(TDuplicates AValue) override { fDuplicates = AValue; }
  // Switching on sorts at once; switching off only clears the flag.
  void SetSorted(bool AValue) override;
  // Swaps in a sorted list too, without checking the order.
  void Exchange(int AIndex1, int AIndex2) override { fItems->Exchange(AIndex1, AIndex2); }
  TKxCompareValuesProcObject GetCompareValues() override { return fCompareValues; }
  // Does not sort again.
  void SetCompareValues(const TKxCompareValuesProcObject& ACompareValues) override { fCompareValues = ACompareValues; }

  // The difference of the values' low 32 bits.
  std::int32_t CompareDefault(void* AValue1, void* AValue2);

  // An integer in a pointer slot, widened with its sign; a slot read back as its low 32 bits.
  static void* FromInteger(std::int32_t AValue) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(AValue)); }
  // Cuts the slot to its low 32 bits in unsigned arithmetic and only then reads them as signed.
  // With FromInteger, -1 fills the whole slot with one bits, the cut leaves 0xFFFFFFFF, and that
  // reads as -1 again. In a 64-bit slot the upper half is dropped, so 0x100000005 reads as 5.
  static std::int32_t ToInteger(void* AValue) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(AValue)));
  }

 protected:
  void DoLoad(const Ref<IKxDataTreeNode>& AData) override;
  void DoSave(const Ref<IKxDataTreeNode>& AData) override;
  void DoClear() override;
  // Compares whole lists. The item step is left to the virtual ItemSameAs, since at this level the
  // meaning of a slot is not known.
  bool DoSameAs(const Ref<IKxSerializable>& AObject) override;

  // Sorted: the leftmost item equal to AValue, else the position AIndex where it belongs.
  // Unsorted: the first (FindLast: the last) equal item; AIndex stays unchanged when none is.
  virtual bool FindFirst(void* AValue, int& AIndex, const TKxCompareValuesProcObject& ACompareValuesProc);
  // In an unsorted list holding 5, 7, 5, FindFirst for 5 gives index 0 and FindLast gives 2. In a
  // sorted list holding 3, 5, 5, 8, FindFirst for 6 answers false with index 3, the place for a 6.
  // After a false answer the index is thus a position only for a sorted list.
  virtual bool FindLast(void* AValue, int& AIndex, const TKxCompareValuesProcObject& ACompareValuesProc);
  // LoadItem and SaveItem are virtual because a slot's bits mean nothing for an object: the
  // interface lists replace both in order to work on the object behind the pointer.
  virtual void LoadItem(const Ref<IKxDataTreeNode>& AData);
  virtual void SaveItem(const Ref<IKxDataTreeNode>& AData, int AIndex);
  // IKxCommonList has no method that reads an item, so the other list has to be asked for a typed
  // interface first. TKxPointerList, TKxIntegerList and TKxInterfaceList each override this for
  // their own kind.
  virtual bool ItemSameAs(const Ref<IKxCommonList>& AList, int AIndex);
  // The low 32 bits as 8 upper-case hexadecimal digits.
  virtual String ItemToString(void* AValue);

  // The shared operations on pointer values. AddValue answers the index and whether the value
  // was stored (a sorted list under dupIgnore stores nothing for a value it holds).
  int AddValue(void* AValue, bool& AStored);
  // FindFirst (ALast false) and FindLast (ALast true).
  bool FindEqual(void* AValue, int& AIndex, const TKxCompareValuesProcObject& ACompareValuesProc, bool ALast);
  // Works on bare slot values and knows nothing of references. A list that counts references has
  // to pair each stored slot with one reference itself, and after AddValue only when AStored came
  // back true; otherwise a value dropped as a duplicate would keep a reference that no entry
  // accounts for.
  void InsertValue(void* AValue, int AIndex);
  // Index first here, unlike InsertValue. The previous slot value is not handed back, so a caller
  // that has to release it must read it beforehand.
  void SetValue(int AIndex, void* AValue);
  int IndexOfValue(void* AValue);
  // Takes no comparison, unlike FindEqual, so the order it goes by has to come from the list
  // itself.
  bool FindSorted(void* AValue, int& AIndex);
  void Sort();

  // Slots are untyped. Whoever reads one has to know whether it holds a pointer, a widened integer
  // or an IInterface pointer, which is settled by the concrete list class.
  std::unique_ptr<TList> fItems;
  TDuplicates fDuplicates = dupAccept;
  // While this is true, the items are expected to stand in the order of the current comparison.
  // Exchange and SetCompareValues can break that without touching the flag, so a caller using
  // either on a sorted list has to see to the order itself.
  bool fSorted = false;
  // Holds a bare pointer to the object it is bound to, so that object must live as long as the
  // list may still compare.
  TKxCompareValuesProcObject fCompareValues;
};

class TKxPointerList : public TKxCustomPointerList, public virtual IKxPointerList {
  KX_SERIALIZABLE_CLASS(TKxPointerList, TKxCustomPointerList)
  KX_IMPLEMENTS(TKxCustomPointerList, IKxPointerList)
 public:
  static Ref<IKxPointerList> New();

  int Add(void* AValue) override;
  void Insert(void* AValue, int AIndex) override { InsertValue(AValue, AIndex); }
  void* Remove(int AIndex) override;
  void RemoveValue(void* AValue) override;
  void* GetItem(int AIndex) override { return fItems->Get(AIndex); }
  void SetItem(int AIndex, void* AValue) override { SetValue(AIndex, AValue); }
  int IndexOf(void* AValue) override { return IndexOfValue(AValue); }
  bool Exist(void* AValue, const TKxCompareValuesProcObject& ACompareValuesProc) override;
  // One body overrides two unrelated virtual methods of the same signature: the protected one of
  // TKxCustomPointerList and the pure one of IKxPointerList. Without it the interface method would
  // stay pure and the class abstract. The qualified call reaches the base search instead of this
  // method again. FindLast below does the same.
  bool FindFirst(void* AValue, int& AIndex, const TKxCompareValuesProcObject& ACompareValuesProc) override {
    return TKxCustomPointerList::FindFirst(AValue, AIndex, ACompareValuesProc);
  }
  bool FindLast(void* AValue, int& AIndex, const TKxCompareValuesProcObject& ACompareValuesProc) override {
    return TKxCustomPointerList::FindLast(AValue, AIndex, ACompareValuesProc);
  }

 protected:
  bool ItemSameAs(const Ref<IKxCommonList>& AList, int AIndex) override;
};

// Adds no behaviour, only a class declaration of its own between TKxCustomPointerList and
// TKxIntegerList.
class TKxCustomIntegerList : public TKxCustomPointerList {
  KX_SERIALIZABLE_CLASS(TKxCustomIntegerList, TKxCustomPointerList)
};

class TKxIntegerList : public TKxCustomIntegerList, public virtual IKxIntegerList {
  KX_SERIALIZABLE_CLASS(TKxIntegerList, TKxCustomIntegerList)
  KX_IMPLEMENTS(TKxCustomIntegerList, IKxIntegerList)
 public:
  static Ref<IKxIntegerList> New();
  static Ref<IKxIntegerList> New(const std::vector<std::int32_t>& AValues);

  int Add(std::int32_t AValue) override;
  // Insert, SetItem and IndexOf all pass through FromInteger, so a number always takes the same
  // slot value. A negative number widened in one place and not in another would give two different
  // slots and a search could miss it.
  void Insert(std::int32_t AValue, int AIndex) override { InsertValue(FromInteger(AValue), AIndex); }
  std::int32_t Remove(int AIndex) override;
  void RemoveValue(std::int32_t AValue) override;
  // The inverse of FromInteger; every 32-bit value, negative ones included, comes back unchanged.
  std::int32_t GetItem(int AIndex) override { return ToInteger(fItems->Get(AIndex)); }
  void SetItem(int AIndex, std::int32_t AValue) override { SetValue(AIndex, FromInteger(AValue)); }
  int IndexOf(std::int32_t AValue) override { return IndexOfValue(FromInteger(AValue)); }
  // Every item in decimal, as APrefix + item + ASuffix.
  String Join(StringView ASeparator, StringView APrefix, StringView ASuffix) override;
  Ref<IKxIntegerList> Complement(const Ref<IKxIntegerList>& AList) override;
  Ref<IKxIntegerList> Intersection(const Ref<IKxIntegerList>& AList) override;
  Ref<IKxIntegerList> Union(const Ref<IKxIntegerList>& AList) override;

 protected:
  bool ItemSameAs(const Ref<IKxCommonList>& AList, int AIndex) override;
};

// Holds one reference per stored entry.
class TKxCustomInterfaceList : public TKxCustomPointerList {
  KX_SERIALIZABLE_CLASS(TKxCustomInterfaceList, TKxCustomPointerList)
 public:
  // The release has to happen in this destructor. Once the base destructor runs, the object is no
  // longer a TKxCustomInterfaceList, so a virtual call from there would not reach the DoClear
  // declared here and the references would be lost.
  ~TKxCustomInterfaceList() override;

 protected:
  void DoClear() override;
  void LoadItem(const Ref<IKxDataTreeNode>& AData) override;
  void SaveItem(const Ref<IKxDataTreeNode>& AData, int AIndex) override;
  // Drops the references that the entries stand for. The slots are plain pointers to the inner
  // list, which cannot release them on its own.
  void ReleaseAll();
};

class TKxInterfaceList : public TKxCustomInterfaceList, public virtual IKxInterfaceList {
  KX_SERIALIZABLE_CLASS(TKxInterfaceList, TKxCustomInterfaceList)
  KX_IMPLEMENTS(TKxCustomInterfaceList, IKxInterfaceList)
 public:
  static Ref<IKxInterfaceList> New();

  // The caller's Ref gives up its own reference when it goes away, so the list needs one of its
  // own for each entry it stores, and none for a value it does not store.
  int Add(const Ref<IInterface>& AValue) override;
  void Insert(const Ref<IInterface>& AValue, int AIndex) override;
  // The answer is a Ref, so the object stays alive after leaving the list for as long as the
  // caller keeps the result.
  Ref<IInterface> Remove(int AIndex) override;
  void RemoveValue(const Ref<IInterface>& AValue) override;
  Ref<IInterface> GetItem(int AIndex) override;
  void SetItem(int AIndex, const Ref<IInterface>& AValue) override;
  // The value sought is the address of the IInterface part, turned into void*. A slot must
  // therefore be cast back to IInterface* first and only then asked for another interface.
  int IndexOf(const Ref<IInterface>& AValue) override { return IndexOfValue(AValue.get()); }
  bool Exist(const Ref<IInterface>& AValue, const TKxCompareValuesProcObject& ACompareValuesProc) override;
  // An overload, not an override, of the base search on void*, and as such it would hide the
  // inherited versions; the using declarations further down keep those visible inside the class. A
  // comparison passed in receives the sought value as an IInterface* in void* form and has to cast
  // it back to exactly that type.
  bool FindFirst(const Ref<IInterface>& AValue, int& AIndex,
                 const TKxCompareValuesProcObject& ACompareValuesProc) override {
    return TKxCustomPointerList::FindFirst(AValue.get(), AIndex, ACompareValuesProc);
  }
  bool FindLast(const Ref<IInterface>& AValue, int& AIndex,
                const TKxCompareValuesProcObject& ACompareValuesProc) override {
    return TKxCustomPointerList::FindLast(AValue.get(), AIndex, ACompareValuesProc);
  }

 protected:
  using TKxCustomPointerList::FindFirst;
  using TKxCustomPointerList::FindLast;
  bool ItemSameAs(const Ref<IKxCommonList>& AList, int AIndex) override;
};

// ---------------------------------------------------------------------------------------------
// Map interfaces.

class IKxCommonMap : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7ADF44EB-3011-425D-A1B9-40136F0AD817}");
  virtual String GetKey(int AIndex) = 0;
  virtual int GetCount() = 0;
  virtual bool GetSorted() = 0;
  virtual void SetSorted(bool AValue) = 0;
  // -1 when absent.
  virtual int IndexOfKey(StringView AKey) = 0;
  // Declared here because this interface derives from IInterface and not from IKxSerializable, as
  // the list interfaces do. Someone holding only a map interface has to ask for IKxSerializable
  // before saving the map.
  virtual void Clear() = 0;
  virtual Ref<IKxStringList> GetAllKeys() = 0;
};

class IKxPointerMap : public virtual IKxCommonMap {
 public:
  KX_INTERFACE(IKxCommonMap, "{8B34C0CE-35CF-4700-9129-539595DC40C9}");
  virtual int Add(StringView AKey, void* AValue) = 0;
  virtual void* Remove(StringView AKey) = 0;
  virtual void* GetValue(StringView AKey) = 0;
  virtual void SetValue(StringView AKey, void* AValue) = 0;
  // GetItem, SetItem and RemoveItem go by position, the methods above by key. A position may go
  // stale after an entry is added or removed or sorting is switched on, since entries can move;
  // the key stays good.
  virtual void* GetItem(int AIndex) = 0;
  virtual void SetItem(int AIndex, void* AValue) = 0;
  virtual void* RemoveItem(int AIndex) = 0;
};

class IKxClassMap : public virtual IKxCommonMap {
 public:
  KX_INTERFACE(IKxCommonMap, "{B8A6041E-AA1C-401E-8001-BCB55EA7A2AA}");
  virtual int Add(StringView AKey, TClass AValue) = 0;
  virtual TClass Remove(StringView AKey) = 0;
  virtual TClass GetValue(StringView AKey) = 0;
  virtual void SetValue(StringView AKey, TClass AValue) = 0;
  virtual TClass GetItem(int AIndex) = 0;
  virtual void SetItem(int AIndex, TClass AValue) = 0;
  virtual TClass RemoveItem(int AIndex) = 0;
};

class IKxInterfaceMap : public virtual IKxCommonMap {
 public:
  KX_INTERFACE(IKxCommonMap, "{18CE4628-A0EF-4B23-A373-88B44FFD50FB}");
  virtual int Add(StringView AKey, const Ref<IInterface>& AValue) = 0;
  virtual Ref<IInterface> Remove(StringView AKey) = 0;
  virtual Ref<IInterface> GetValue(StringView AKey) = 0;
  virtual void SetValue(StringView AKey, const Ref<IInterface>& AValue) = 0;
  virtual Ref<IInterface> GetItem(int AIndex) = 0;
  virtual void SetItem(int AIndex, const Ref<IInterface>& AValue) = 0;
  virtual Ref<IInterface> RemoveItem(int AIndex) = 0;
};

class IKxSerializableMap : public virtual IKxCommonMap {
 public:
  KX_INTERFACE(IKxCommonMap, "{19E121C2-AC25-4DC4-9420-773D34B14F9E}");
  // The parameter type keeps objects without IKxSerializable out at compile time, where
  // IKxInterfaceMap takes any interface.
  virtual int Add(StringView AKey, const Ref<IKxSerializable>& AValue) = 0;
  virtual Ref<IKxSerializable> Remove(StringView AKey) = 0;
  virtual Ref<IKxSerializable> GetValue(StringView AKey) = 0;
  virtual void SetValue(StringView AKey, const Ref<IKxSerializable>& AValue) = 0;
  virtual Ref<IKxSerializable> GetItem(int AIndex) = 0;
  virtual void SetItem(int AIndex, const Ref<IKxSerializable>& AValue) = 0;
  virtual Ref<IKxSerializable> RemoveItem(int AIndex) = 0;
};

// ---------------------------------------------------------------------------------------------
// Maps: keys unique without regard to case, each value in its key's object slot.

class TKxCustomPointerMap : public TKxSerializableObject, public virtual IKxCommonMap {
  KX_SERIALIZABLE_CLASS(TKxCustomPointerMap, TKxSerializableObject)
  KX_IMPLEMENTS(TKxSerializableObject, IKxCommonMap)
 public:
  TKxCustomPointerMap();

  String GetKey(int AIndex) override { return fItems->Get(AIndex); }
  int GetCount() override { return fItems->GetCount(); }
  bool GetSorted() override { return fItems->Sorted(); }
  void SetSorted(bool AValue) override { fItems->SetSorted(AValue); }
  int IndexOfKey(StringView AKey) override { return fItems->IndexOf(AKey); }
  // Answers the interface's Clear with the one from TKxSerializableObject. The qualified name is
  // needed, as a plain Clear() would call this method again.
  void Clear() override { TKxSerializableObject::Clear(); }
  Ref<IKxStringList> GetAllKeys() override;

 protected:
  void DoLoad(const Ref<IKxDataTreeNode>& AData) override;
  void DoSave(const Ref<IKxDataTreeNode>& AData) override;
  // Enough for slots that own nothing. The interface maps override it because emptying the string
  // list would lose the references behind the slots.
  void DoClear() override { fItems->Clear(); }
  // Adds the entry AKey read from AData (nil when the entry has no value node).
  virtual void LoadValue(const Ref<IKxDataTreeNode>& AData, StringView AKey);
  // The counterpart of LoadValue for the entry at AIndex. Derived maps override the two together,
  // since what one writes the other has to read.
  virtual void SaveValue(const Ref<IKxDataTreeNode>& AData, int AIndex);

  // The shared operations on slot values.
  int AddSlot(StringView AKey, void* AValue);
  void* RemoveSlot(StringView AKey);
  void* GetSlot(StringView AKey);
  void SetSlot(StringView AKey, void* AValue);
  void* RemoveSlotItem(int AIndex);

  // The entry's text is the key and its object slot is the value, stored as a bare pointer.
  // Keeping both in one entry means that sorting or removing can never part a key from its value.
  std::unique_ptr<TKxHashedStringList> fItems;
};

class TKxPointerMap : public TKxCustomPointerMap, public virtual IKxPointerMap {
  KX_SERIALIZABLE_CLASS(TKxPointerMap, TKxCustomPointerMap)
  KX_IMPLEMENTS(TKxCustomPointerMap, IKxPointerMap)
 public:
  static Ref<IKxPointerMap> New();

  int Add(StringView AKey, void* AValue) override { return AddSlot(AKey, AValue); }
  void* Remove(StringView AKey) override { return RemoveSlot(AKey); }
  void* GetValue(StringView AKey) override { return GetSlot(AKey); }
  void SetValue(StringView AKey, void* AValue) override { SetSlot(AKey, AValue); }
  void* GetItem(int AIndex) override { return fItems->GetObject(AIndex); }
  // Writes straight into the slot at AIndex without looking up a key, so the key and the position
  // stay as they are.
  void SetItem(int AIndex, void* AValue) override { fItems->PutObject(AIndex, AValue); }
  void* RemoveItem(int AIndex) override { return RemoveSlotItem(AIndex); }
};

// Adds no behaviour, only a class declaration of its own between TKxCustomPointerMap and
// TKxClassMap.
class TKxCustomClassMap : public TKxCustomPointerMap {
  KX_SERIALIZABLE_CLASS(TKxCustomClassMap, TKxCustomPointerMap)
};

class TKxClassMap : public TKxCustomClassMap, public virtual IKxClassMap {
  KX_SERIALIZABLE_CLASS(TKxClassMap, TKxCustomClassMap)
  KX_IMPLEMENTS(TKxCustomClassMap, IKxClassMap)
 public:
  static Ref<IKxClassMap> New();

  // The class map reuses the slot operations of the pointer map; ToSlot on the way in and FromSlot
  // on the way out are the only difference.
  int Add(StringView AKey, TClass AValue) override { return AddSlot(AKey, ToSlot(AValue)); }
  TClass Remove(StringView AKey) override { return FromSlot(RemoveSlot(AKey)); }
  TClass GetValue(StringView AKey) override { return FromSlot(GetSlot(AKey)); }
  void SetValue(StringView AKey, TClass AValue) override { SetSlot(AKey, ToSlot(AValue)); }
  TClass GetItem(int AIndex) override { return FromSlot(fItems->GetObject(AIndex)); }
  void SetItem(int AIndex, TClass AValue) override { fItems->PutObject(AIndex, ToSlot(AValue)); }
  TClass RemoveItem(int AIndex) override { return FromSlot(RemoveSlotItem(AIndex)); }

 private:
  // The slot type is void* without const, hence the const_cast. It only lets the value be stored;
  // nothing may write through a slot filled this way.
  static void* ToSlot(TClass AValue) { return const_cast<void*>(static_cast<const void*>(AValue)); }
  // Right only for a slot that ToSlot filled. A nil slot comes back as a nil class.
  static TClass FromSlot(void* AValue) { return static_cast<TClass>(AValue); }
};

// Holds one reference per stored value.
class TKxCustomInterfaceMap : public TKxCustomPointerMap {
  KX_SERIALIZABLE_CLASS(TKxCustomInterfaceMap, TKxCustomPointerMap)
 public:
  // As with the interface list, the references have to go while the object still is of this class;
  // the base destructor could not reach the DoClear declared below.
  ~TKxCustomInterfaceMap() override;

 protected:
  void DoClear() override;
  void LoadValue(const Ref<IKxDataTreeNode>& AData, StringView AKey) override;
  void SaveValue(const Ref<IKxDataTreeNode>& AData, int AIndex) override;

  // The reference operations take a bare IInterface*, and the caller's Ref keeps the object alive
  // during the call. Both interface maps share them, so all values lie in the slots as IInterface
  // pointers whichever map stored them.
  int AddReference(StringView AKey, IInterface* AValue);
  // Answers a Ref, so the value can outlive its entry in the caller's hands.
  Ref<IInterface> RemoveReference(StringView AKey);
  Ref<IInterface> GetReference(StringView AKey);
  void SetReference(StringView AKey, IInterface* AValue);
  Ref<IInterface> GetReferenceItem(int AIndex);
  // Two references are involved: the map gains one for the new value and gives up the one for the
  // value it replaces, which keeps the rule of one reference per stored value.
  void SetReferenceItem(int AIndex, IInterface* AValue);
  Ref<IInterface> RemoveReferenceItem(int AIndex);
  void ReleaseAll();
};

class TKxInterfaceMap : public TKxCustomInterfaceMap, public virtual IKxInterfaceMap {
  KX_SERIALIZABLE_CLASS(TKxInterfaceMap, TKxCustomInterfaceMap)
  KX_IMPLEMENTS(TKxCustomInterfaceMap, IKxInterfaceMap)
 public:
  static Ref<IKxInterfaceMap> New();

  int Add(StringView AKey, const Ref<IInterface>& AValue) override { return AddReference(AKey, AValue.get()); }
  Ref<IInterface> Remove(StringView AKey) override { return RemoveReference(AKey); }
  Ref<IInterface> GetValue(StringView AKey) override { return GetReference(AKey); }
  void SetValue(StringView AKey, const Ref<IInterface>& AValue) override { SetReference(AKey, AValue.get()); }
  Ref<IInterface> GetItem(int AIndex) override { return GetReferenceItem(AIndex); }
  void SetItem(int AIndex, const Ref<IInterface>& AValue) override { SetReferenceItem(AIndex, AValue.get()); }
  Ref<IInterface> RemoveItem(int AIndex) override { return RemoveReferenceItem(AIndex); }
};

// Values answered cast to IKxSerializable (the interface-cast error for one that is not).
class TKxSerializableMap : public TKxCustomInterfaceMap, public virtual IKxSerializableMap {
  KX_SERIALIZABLE_CLASS(TKxSerializableMap, TKxCustomInterfaceMap)
  KX_IMPLEMENTS(TKxCustomInterfaceMap, IKxSerializableMap)
 public:
  // AValue.get() is an IKxSerializable* and becomes an IInterface* at this call, before it turns
  // into an untyped slot value. Storing it without that step would leave a different address
  // wherever the two parts of an object do not coincide.
  int Add(StringView AKey, const Ref<IKxSerializable>& AValue) override { return AddReference(AKey, AValue.get()); }
  // The entry leaves the map before the cast is tried, so when As raises, the entry is already
  // gone. RemoveItem behaves the same way.
  Ref<IKxSerializable> Remove(StringView AKey) override { return As<IKxSerializable>(RemoveReference(AKey)); }
  // Here a failed cast leaves the map as it was, because the value is only read.
  Ref<IKxSerializable> GetValue(StringView AKey) override { return As<IKxSerializable>(GetReference(AKey)); }
  void SetValue(StringView AKey, const Ref<IKxSerializable>& AValue) override { SetReference(AKey, AValue.get()); }
  Ref<IKxSerializable> GetItem(int AIndex) override { return As<IKxSerializable>(GetReferenceItem(AIndex)); }
  void SetItem(int AIndex, const Ref<IKxSerializable>& AValue) override { SetReferenceItem(AIndex, AValue.get()); }
  Ref<IKxSerializable> RemoveItem(int AIndex) override { return As<IKxSerializable>(RemoveReferenceItem(AIndex)); }

 protected:
  // Overrides the interface map's version again, as the values of this map are known to be
  // IKxSerializable by its interface.
  void LoadValue(const Ref<IKxDataTreeNode>& AData, StringView AKey) override;
  void SaveValue(const Ref<IKxDataTreeNode>& AData, int AIndex) override;
};

// ---------------------------------------------------------------------------------------------
// Boxed values: the value is the object's own node value.

class IKxInteger : public virtual IKxSerializable {
 public:
  KX_INTERFACE(IKxSerializable, "{EF659BFE-10E4-4CBE-B834-F0CAF7E7E989}");
  virtual std::int32_t GetValue() = 0;
  virtual void SetValue(std::int32_t AValue) = 0;
};

class IKxInt64 : public virtual IKxSerializable {
 public:
  KX_INTERFACE(IKxSerializable, "{41A0ABB3-BDF1-46B8-80E4-3C149A48E662}");
  virtual std::int64_t GetValue() = 0;
  virtual void SetValue(std::int64_t AValue) = 0;
};

class IKxBoolean : public virtual IKxSerializable {
 public:
  KX_INTERFACE(IKxSerializable, "{86D469DF-EF66-47B1-A9FC-4DF7D2B68051}");
  virtual bool GetValue() = 0;
  virtual void SetValue(bool AValue) = 0;
};

class IKxString : public virtual IKxSerializable {
 public:
  KX_INTERFACE(IKxSerializable, "{1BBF95A4-2B37-47C2-BD4D-53E2FCCB6740}");
  virtual String GetValue() = 0;
  virtual void SetValue(StringView AValue) = 0;
};

// What the four boxed values share: one value of type V, cleared to V(), kept as the value of
// the object's own node through the node's ReadNode and WriteNode.
template <typename TBoxed, typename I, typename V, V (IKxDataTreeNode::*ReadNode)(), auto WriteNode>
class TKxBoxedValue : public TKxSerializableObject, public virtual I {
  KX_IMPLEMENTS(TKxSerializableObject, I)
 public:
  using TArgument = std::conditional_t<std::is_same_v<V, String>, StringView, V>;

  // For texts TArgument is a StringView, for the other kinds the value type itself. The static
  // call knows the concrete class only through TBoxed, which each boxed class sets to itself.
  static Ref<I> New(TArgument AValue) {
    // TBoxed is still incomplete while it names this template as its base. That works because the
    // body of New is compiled only when it is used, after the class is finished.
    Ref<I> object = NewCleared<TBoxed>();
    object->SetValue(AValue);
    return object;
  }
  V GetValue() override { return fValue; }
  // V(AValue) builds a String from the view for texts and changes nothing for numbers and
  // booleans.
  void SetValue(TArgument AValue) override { fValue = V(AValue); }

 protected:
  // Nil when AValue equals ADefault (texts compared exactly).
  static Ref<I> NewOrNilOf(TArgument AValue, TArgument ADefault) { return AValue == ADefault ? nullptr : New(AValue); }
  // Calls the node getter given as a template argument. ReadNode has to answer exactly V, while
  // WriteNode is declared auto because a setter may take another type than V, such as a view for a
  // text. AData is used without a null test, so a node must be passed.
  void DoLoad(const Ref<IKxDataTreeNode>& AData) override { fValue = (AData.get()->*ReadNode)(); }
  void DoSave(const Ref<IKxDataTreeNode>& AData) override { (AData.get()->*WriteNode)(fValue); }
  // V() is 0 for the integers, false for the boolean and an empty text for the string.
  void DoClear() override { fValue = V(); }

 private:
  // The braces set a defined start value, so GetValue on a fresh object answers the same as after
  // DoClear and not leftover memory.
  V fValue{};
};

class TKxInteger : public TKxBoxedValue<TKxInteger, IKxInteger, std::int32_t, &IKxDataTreeNode::GetAsInteger,
                                        &IKxDataTreeNode::SetAsInteger> {
  // Names TKxSerializableObject as the parent and passes over TKxBoxedValue, which makes no
  // serializable class declaration of its own.
  KX_SERIALIZABLE_CLASS(TKxInteger, TKxSerializableObject)
 public:
  // NewOrNil(5, 5) answers nil and NewOrNil(7, 5) a box holding 7. A nil result therefore stands
  // for the default, and the reader has to know which default was meant.
  static Ref<IKxInteger> NewOrNil(std::int32_t AValue, std::int32_t ADefault) { return NewOrNilOf(AValue, ADefault); }
};

// Offers New but no NewOrNil: the helper NewOrNilOf is protected in the template and is not
// published here.
class TKxInt64 : public TKxBoxedValue<TKxInt64, IKxInt64, std::int64_t, &IKxDataTreeNode::GetAsInt64,
                                      &IKxDataTreeNode::SetAsInt64> {
  KX_SERIALIZABLE_CLASS(TKxInt64, TKxSerializableObject)
};

class TKxBoolean : public TKxBoxedValue<TKxBoolean, IKxBoolean, bool, &IKxDataTreeNode::GetAsBoolean,
                                        &IKxDataTreeNode::SetAsBoolean> {
  KX_SERIALIZABLE_CLASS(TKxBoolean, TKxSerializableObject)
 public:
  // The default decides which value gets a box: NewOrNil(false, true) answers a box holding false,
  // NewOrNil(true, true) nil.
  static Ref<IKxBoolean> NewOrNil(bool AValue, bool ADefault) { return NewOrNilOf(AValue, ADefault); }
};

class TKxString
    : public TKxBoxedValue<TKxString, IKxString, String, &IKxDataTreeNode::GetAsString, &IKxDataTreeNode::SetAsString> {
  KX_SERIALIZABLE_CLASS(TKxString, TKxSerializableObject)
 public:
  // Letter case counts in the comparison, so "abc" with the default "ABC" still gets a box.
  static Ref<IKxString> NewOrNil(StringView AValue, StringView ADefault) { return NewOrNilOf(AValue, ADefault); }
};

// Start-up registers the thirteen container classes with GlobalMarshal through one factory;
// shutdown takes it away again.
void InitializeKxContainers();
// Undoes InitializeKxContainers, so it belongs after the last load that has to make one of these
// containers from its class ID.
void FinalizeKxContainers();

}  // namespace kx
