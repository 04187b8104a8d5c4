// String lists whose strings each carry one typed value: the framework's keyed tables (class
// registries by name, sorted keys with integer data, script variable tables). The strings live in
// a framework string list with its platform behaviour; each string's object slot holds the index
// of its value in a separate value list, so a value follows its string through every sort,
// exchange and move. Also the (string, value) pairs handed out by enumeration, the thread-safe
// wrapper, and the integer- and interface-valued lists.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/KRLStringList.h"
#include "core/KxCollections.h"
#include "platform/rtl/IndexSort.h"

namespace kx {

// ---------------------------------------------------------------------------------------------
// Interfaces.

template <typename T>
class IKxStringsPair : public IInterface {
 public:
  // The same GUID text serves the instantiation for each T, so the GUID alone does not tell which
  // value type a pair carries.
  KX_GENERIC_INTERFACE(IInterface, "{63F67397-9CFD-43C4-92A5-4B9239261F8A}");
  virtual String GetStr() = 0;
  virtual T GetData() = 0;
  virtual void SetStr(const String& Value) = 0;
  virtual void SetData(const T& Value) = 0;
};

template <typename T>
class IKxStringsPairEnumerator : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{FBBE6962-7B0B-4EAA-823C-8072D8803595}");
  // A new pair with the string and value at the current position; before the first MoveNext
  // the position is -1 and this fails with the list's index error.
  virtual Ref<IKxStringsPair<T>> GetCurrent() = 0;
  virtual bool MoveNext() = 0;
};

template <typename T>
class IKxStringsComparer : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{E37927F1-C9AD-4F31-9428-395B1B29C504}");
  // The sign of the result orders the two entries: above zero puts the left one after the right
  // one. Both strings and both values are passed, so an order can use either or combine them.
  virtual int Compare(const String& LeftString, const String& RightString, const T& LeftData,
                      const T& RightData) = 0;
};

// Indexes in this interface are positions in the string list. Where a value is stored is the
// implementation's own matter, so callers address values through the position of their string and
// must look that position up again after a sort, insertion or deletion.
template <typename T>
class IKxStrings : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{9CAFFDE3-9AA7-443C-9849-8C1EC877A2AC}");
  virtual String GetString(int AIndex) = 0;
  virtual void SetString(int AIndex, const String& Value) = 0;
  virtual T GetDataValue(int AIndex) = 0;
  virtual void SetDataValue(int AIndex, const T& Value) = 0;
  virtual int GetCount() = 0;
  virtual TDuplicates GetDuplicates() = 0;
  virtual void SetDuplicates(TDuplicates AValue) = 0;
  virtual bool GetSorted() = 0;
  virtual void SetSorted(bool AValue) = 0;
  virtual bool GetCaseSensitive() = 0;
  virtual void SetCaseSensitive(bool AValue) = 0;
  virtual int GetCapacity() = 0;
  virtual void SetCapacity(int AValue) = 0;
  virtual String GetCommaText() = 0;
  virtual void SetCommaText(const String& AValue) = 0;
  virtual const TEncoding* GetDefaultEncoding() = 0;
  virtual void SetDefaultEncoding(const TEncoding* AValue) = 0;
  virtual char16_t GetDelimiter() = 0;
  virtual void SetDelimiter(char16_t AValue) = 0;
  virtual String GetDelimitedText() = 0;
  virtual void SetDelimitedText(const String& AValue) = 0;
  virtual const TEncoding* GetEncoding() = 0;
  virtual String GetLineBreak() = 0;
  virtual void SetLineBreak(const String& AValue) = 0;
  virtual char16_t GetQuoteChar() = 0;
  virtual void SetQuoteChar(char16_t AValue) = 0;
  virtual String GetValue(const String& AName) = 0;
  virtual void SetValue(const String& AName, const String& AValue) = 0;
  virtual String GetName(int AIndex) = 0;
  virtual String GetValueFromIndex(int AIndex) = 0;
  virtual void SetValueFromIndex(int AIndex, const String& AValue) = 0;
  virtual char16_t GetNameValueSeparator() = 0;
  virtual void SetNameValueSeparator(char16_t AValue) = 0;
  virtual bool GetStrictDelimiter() = 0;
  virtual void SetStrictDelimiter(bool AValue) = 0;
  virtual String GetTextStr() = 0;
  virtual void SetTextStr(const String& AValue) = 0;
  virtual Ref<IStringsAdapter> GetStringAdapter() = 0;
  virtual void SetStringsAdapter(const Ref<IStringsAdapter>& AValue) = 0;
  virtual bool GetWriteBOM() = 0;
  virtual void SetWriteBOM(bool AValue) = 0;
  virtual TNotifyEvent GetOnChange() = 0;
  virtual TNotifyEvent GetOnChanging() = 0;
  virtual void SetOnChange(TNotifyEvent AValue) = 0;
  virtual void SetOnChanging(TNotifyEvent AValue) = 0;
  virtual int Add(const String& AStr) = 0;
  virtual int AddData(const String& AStr, const T& AData) = 0;
  virtual void Append(const String& AStr) = 0;
  virtual void AddGenericStrings(const Ref<IKxStrings<T>>& ACollection) = 0;
  virtual void AddStrings(const TStrings& AStrings) = 0;
  virtual void Assign(const Ref<IKxStrings<T>>& ASource) = 0;
  virtual void Clear() = 0;
  virtual void Delete(int AIndex) = 0;
  virtual bool Equals(const Ref<IKxStrings<T>>& ACollection) = 0;
  virtual bool Equals(const Ref<IKxStrings<T>>& ACollection, const Ref<IEqualityComparer<T>>& AComparer) = 0;
  virtual void Exchange(int AIndex1, int AIndex2) = 0;
  virtual Ref<IKxStringsPairEnumerator<T>> GetEnumerator() = 0;
  virtual bool Find(const String& S, int& Index) = 0;
  virtual bool Find(const String& S, int& Index, const Ref<IComparerString>& AComparer) = 0;
  // Value is written only when the string is found; after false it still holds what the caller put
  // there.
  virtual bool TryGetValue(const String& S, T& Value) = 0;
  virtual int IndexOf(const String& AStr) = 0;
  virtual int IndexOfName(const String& AName) = 0;
  virtual int IndexOfData(const T& AValue) = 0;
  virtual void Insert(int AIndex, const String& AStr) = 0;
  virtual void InsertData(int AIndex, const String& AStr, const T& AData) = 0;
  virtual void Sort() = 0;
  virtual void CustomSort(const Ref<IKxStringsComparer<T>>& AComparer) = 0;
  virtual void LoadFromFile(const String& AFileName) = 0;
  virtual void LoadFromFile(const String& AFileName, const TEncoding* AEncoding) = 0;
  virtual void LoadFromStream(TStream& AStream) = 0;
  virtual void LoadFromStream(TStream& AStream, const TEncoding* AEncoding) = 0;
  virtual void Move(int ACurIndex, int ANewIndex) = 0;
  virtual void SaveToFile(const String& AFileName) = 0;
  virtual void SaveToFile(const String& AFileName, const TEncoding* AEncoding) = 0;
  virtual void SaveToStream(TStream& AStream) = 0;
  virtual void SaveToStream(TStream& AStream, const TEncoding* AEncoding) = 0;
  virtual TArray<String> ToStringArray() = 0;
  virtual TArray<T> ToDataValuesArray() = 0;
};

template <typename T>
class IKxThreadStrings : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{1CE6184E-9947-45BA-8214-83CBFFFF9B70}");
  virtual int Add(const String& AStr) = 0;
  virtual int AddData(const String& AStr, const T& AData) = 0;
  virtual void Clear() = 0;
  virtual int Remove(const String& AStr) = 0;
  // LockList must be paired with UnlockList, also when the work in between throws, or other
  // threads stay blocked. The inner list it returns must not be used after unlocking.
  virtual Ref<IKxStrings<T>> LockList() = 0;
  virtual void UnlockList() = 0;
  virtual bool GetSorted() = 0;
  virtual void SetSorted(bool AValue) = 0;
};

// The base is virtual because the implementing class also reaches IKxStrings through TKxStrings.
// With one shared base, the methods of TKxStrings implement this interface too; with two separate
// ones, those inherited here would stay abstract.
class IKxIntegerStrings : public virtual IKxStrings<std::int32_t> {
 public:
  KX_INTERFACE(IKxStrings<std::int32_t>, "{A4410F6A-01EC-4C3D-A7ED-E9815F1BD514}");
  // Orders the strings by their values, ascending (signed); equal values end in no set order.
  virtual void SortDataValues() = 0;
};

class IKxInterfaceStrings : public virtual IKxStrings<Ref<IInterface>> {
 public:
  KX_INTERFACE(IKxStrings<Ref<IInterface>>, "{6F90C4C6-926A-418F-B0E0-DE61E6D1E8B3}");
};

// ---------------------------------------------------------------------------------------------
// The pair handed out by enumeration: a copy; changing it never changes the list.

template <typename T>
class TKxStringsPair : public TInterfacedObject, public IKxStringsPair<T> {
  KX_IMPLEMENTS(TInterfacedObject, IKxStringsPair<T>)
 public:
  TKxStringsPair(String AStr, T AData) : fStr(std::move(AStr)), fData(std::move(AData)) {}
  String ClassName() const override { return u"TKxStringsPair"; }
  String GetStr() override { return fStr; }
  T GetData() override { return fData; }
  void SetStr(const String& Value) override { fStr = Value; }
  void SetData(const T& Value) override { fData = Value; }

 private:
  String fStr;
  T fData;
};

// ---------------------------------------------------------------------------------------------
// The value-carrying string list.

template <typename T>
class TKxStrings : public KxCollectionObject, public virtual IKxStrings<T> {
  KX_IMPLEMENTS(KxCollectionObject, IKxStrings<T>)
 public:
  TKxStrings() = default;
  String ClassName() const override { return u"TKxStrings"; }

  static Ref<IKxStrings<T>> New() { return MakeRef<TKxStrings<T>>(); }

  // The enumerator keeps the list alive while it walks it.
  class TKxStringsPairEnumerator : public TInterfacedObject, public IKxStringsPairEnumerator<T> {
    KX_IMPLEMENTS(TInterfacedObject, IKxStringsPairEnumerator<T>)
   public:
    explicit TKxStringsPairEnumerator(Ref<IKxStrings<T>> AList) : FList(std::move(AList)) {}
    String ClassName() const override { return u"TKxStringsPairEnumerator"; }
    Ref<IKxStringsPair<T>> GetCurrent() override {
      // The string and its value are fetched separately at the same position, so changing the list
      // between MoveNext and GetCurrent can yield another entry than the one MoveNext reached.
      String s = FList->GetString(FIndex);
      T data = FList->GetDataValue(FIndex);
      return MakeRef<TKxStringsPair<T>>(std::move(s), std::move(data));
    }
    bool MoveNext() override {
      // The position never passes the last string. With two strings it goes from -1 to 0 and 1,
      // then the call returns false and leaves it at 1, so GetCurrent still gives the last pair.
      // An empty list compares -1 with -1 and returns false at once.
      if (FIndex < FList->GetCount() - 1) {
        ++FIndex;
        return true;
      }
      return false;
    }

   private:
    Ref<IKxStrings<T>> FList;
    std::int32_t FIndex = -1;
  };

  String GetString(int AIndex) override { return Items().Get(AIndex); }
  void SetString(int AIndex, const String& Value) override { Items().Put(AIndex, Value); }
  // The position leads to the string's slot, and the slot to the value. If b was added with 1 and
  // then a with 2, they hold slots 0 and 1; after sorting, position 0 is a with slot 1, and the
  // result is 2.
  T GetDataValue(int AIndex) override { return fDatavalues[CheckedSlot(AIndex)]; }
  void SetDataValue(int AIndex, const T& Value) override { fDatavalues[CheckedSlot(AIndex)] = Value; }
  int GetCount() override { return Items().GetCount(); }
  TDuplicates GetDuplicates() override { return Items().Duplicates(); }
  void SetDuplicates(TDuplicates AValue) override { Items().SetDuplicates(AValue); }
  bool GetSorted() override { return Items().Sorted(); }
  void SetSorted(bool AValue) override { Items().SetSorted(AValue); }
  bool GetCaseSensitive() override { return Items().CaseSensitive(); }
  void SetCaseSensitive(bool AValue) override { Items().SetCaseSensitive(AValue); }
  int GetCapacity() override { return Items().GetCapacity(); }
  void SetCapacity(int AValue) override {
    Items().SetCapacity(AValue);
    // A vector's reserve only grows, so a smaller AValue leaves the storage of the values as it
    // is.
    fDatavalues.reserve(static_cast<std::size_t>(AValue));
  }
  String GetCommaText() override { return Items().GetCommaText(); }
  void SetCommaText(const String& AValue) override {
    // Setting the text discards the values along with the old strings: ReplaceStrings gives each
    // resulting string a new slot holding T{}, even where the same string was there before.
    ReplaceStrings([&] { Items().SetCommaText(AValue); });
  }
  const TEncoding* GetDefaultEncoding() override { return Items().DefaultEncoding(); }
  void SetDefaultEncoding(const TEncoding* AValue) override { Items().SetDefaultEncoding(AValue); }
  char16_t GetDelimiter() override { return Items().Delimiter(); }
  void SetDelimiter(char16_t AValue) override { Items().SetDelimiter(AValue); }
  String GetDelimitedText() override { return Items().GetDelimitedText(); }
  void SetDelimitedText(const String& AValue) override {
    ReplaceStrings([&] { Items().SetDelimitedText(AValue); });
  }
  const TEncoding* GetEncoding() override { return Items().Encoding(); }
  String GetLineBreak() override { return Items().LineBreak(); }
  void SetLineBreak(const String& AValue) override { Items().SetLineBreak(AValue); }
  char16_t GetQuoteChar() override { return Items().QuoteChar(); }
  void SetQuoteChar(char16_t AValue) override { Items().SetQuoteChar(AValue); }
  String GetValue(const String& AName) override { return Items().GetValue(AName); }
  // An empty AValue deletes the line with that name, if there is one; any other text changes the
  // existing line or adds a new one.
  void SetValue(const String& AName, const String& AValue) override {
    const int index = Items().IndexOfName(AName);
    if (!AValue.empty()) {
      if (index < 0) {
        String line = AName;
        line.push_back(Items().NameValueSeparator());
        line += AValue;
        // The new line goes through AddData so that it gets a slot of its own. For the name Host,
        // the separator = and the value a, the line is Host=a with the value T{}.
        AddData(line, T{});
      } else {
        Items().SetValue(AName, AValue);
      }
    } else if (index >= 0) {
      // This class's Delete is used rather than the inner list's, because the value has to go with
      // the string and the higher slots must be renumbered.
      Delete(index);
    }
  }
  String GetName(int AIndex) override { return Items().GetName(AIndex); }
  String GetValueFromIndex(int AIndex) override { return Items().GetValueFromIndex(AIndex); }
  void SetValueFromIndex(int AIndex, const String& AValue) override {
    if (!AValue.empty()) {
      // A negative index stands for a new line with an empty name: text x and the separator = give
      // the line =x. A negative index with empty text does nothing.
      if (AIndex < 0) {
        String line(1, Items().NameValueSeparator());
        line += AValue;
        AddData(line, T{});
      } else {
        Items().SetValueFromIndex(AIndex, AValue);
      }
    } else if (AIndex >= 0) {
      Delete(AIndex);
    }
  }
  char16_t GetNameValueSeparator() override { return Items().NameValueSeparator(); }
  void SetNameValueSeparator(char16_t AValue) override { Items().SetNameValueSeparator(AValue); }
  bool GetStrictDelimiter() override { return Items().StrictDelimiter(); }
  void SetStrictDelimiter(bool AValue) override { Items().SetStrictDelimiter(AValue); }
  String GetTextStr() override { return Items().GetTextStr(); }
  void SetTextStr(const String& AValue) override {
    ReplaceStrings([&] { Items().SetTextStr(AValue); });
  }
  Ref<IStringsAdapter> GetStringAdapter() override { return Items().StringsAdapter(); }
  void SetStringsAdapter(const Ref<IStringsAdapter>& AValue) override { Items().SetStringsAdapter(AValue); }
  bool GetWriteBOM() override { return Items().WriteBOM(); }
  void SetWriteBOM(bool AValue) override { Items().SetWriteBOM(AValue); }
  TNotifyEvent GetOnChange() override { return Items().OnChange; }
  TNotifyEvent GetOnChanging() override { return Items().OnChanging; }
  // The handlers live in the inner list, which is where changes of the strings are noticed;
  // QuietEvents takes them out for a while during slot bookkeeping.
  void SetOnChange(TNotifyEvent AValue) override { Items().OnChange = AValue; }
  void SetOnChanging(TNotifyEvent AValue) override { Items().OnChanging = AValue; }

  int Add(const String& AStr) override { return AddData(AStr, T{}); }

  int AddData(const String& AStr, const T& AData) override {
    TKRLStringList& items = Items();
    const int countBefore = items.GetCount();
    // The value is stored before its string is added, so the slot written into the string is valid
    // from the start, even for a handler that reads the value during the addition. With three
    // values present the new slot is 3.
    fDatavalues.push_back(AData);
    const std::size_t slot = fDatavalues.size() - 1;
    int index;
    try {
      index = items.AddObject(AStr, SlotToObject(slot));
    } catch (...) {
      // The inner list refused the string, so the value pushed for it is taken off again;
      // otherwise it would stay behind with no string pointing to it.
      fDatavalues.pop_back();
      throw;
    }
    // A sorted list that ignores the duplicate keeps the existing string with its own value.
    if (items.GetCount() == countBefore) fDatavalues.pop_back();
    return index;
  }

  void Append(const String& AStr) override { Add(AStr); }

  void AddGenericStrings(const Ref<IKxStrings<T>>& ACollection) override {
    if (!ACollection) return;
    // Reading the count first makes adding a list to itself end: an unsorted list of two strings
    // grows to four instead of chasing its own tail.
    const int count = ACollection->GetCount();
    UpdateBracket([&] {
      for (int i = 0; i < count; ++i) AddData(ACollection->GetString(i), ACollection->GetDataValue(i));
    });
  }

  void AddStrings(const TStrings& AStrings) override {
    const int count = AStrings.GetCount();
    UpdateBracket([&] {
      // Objects of a platform list are not slot numbers, so they never go into the inner list as
      // they are. ObjectToData turns each into a value, which AddData then stores under a new
      // slot; without an override the value is T{}.
      for (int i = 0; i < count; ++i) AddData(AStrings.Get(i), ObjectToData(AStrings.GetObject(i)));
    });
  }

  void Assign(const Ref<IKxStrings<T>>& ASource) override {
    // Clearing first would empty the source when it is this very list.
    if (ASource && static_cast<IKxStrings<T>*>(this) == ASource.get()) return;
    // Only strings and values are taken over; settings such as sorting, delimiters and case
    // sensitivity stay those of this list. A null source leaves the list empty, since
    // AddGenericStrings ignores it.
    Clear();
    AddGenericStrings(ASource);
  }

  void Clear() override {
    // The strings go first, so no string is left pointing at a slot that has already been dropped.
    Items().Clear();
    fDatavalues.clear();
  }

  void Delete(int AIndex) override {
    TKRLStringList& items = Items();
    // The slot must be read before the deletion, because afterwards AIndex names the next string
    // or none at all.
    const std::size_t slot = SlotOf(items, AIndex);
    items.Delete(AIndex);
    if (slot < fDatavalues.size()) {
      fDatavalues.erase(fDatavalues.begin() + static_cast<std::ptrdiff_t>(slot));
      QuietEvents quiet(items);
      // Erasing a value moves all later ones down by one, so the slots above it are lowered to
      // match. With slots 2, 0, 1 in list order, deleting position 1 erases slot 0 and leaves 2,
      // 1, which become 1, 0. This makes each deletion linear in the length of the list.
      for (int i = 0; i < items.GetCount(); ++i) {
        const std::size_t other = SlotOf(items, i);
        if (other > slot) items.PutObject(i, SlotToObject(other - 1));
      }
    }
  }

  bool Equals(const Ref<IKxStrings<T>>& ACollection) override {
    return EqualsWith(ACollection, [](const T& a, const T& b) { return a == b; });
  }
  bool Equals(const Ref<IKxStrings<T>>& ACollection, const Ref<IEqualityComparer<T>>& AComparer) override {
    // Without a comparer the values are compared with their own ==, so null is allowed here, while
    // Find and CustomSort can raise the nil-argument error for it.
    if (!AComparer) return Equals(ACollection);
    return EqualsWith(ACollection, [&](const T& a, const T& b) { return AComparer->Equals(a, b); });
  }

  void Exchange(int AIndex1, int AIndex2) override { Items().Exchange(AIndex1, AIndex2); }

  Ref<IKxStringsPairEnumerator<T>> GetEnumerator() override {
    // Handing over a counted reference to this list is what lets the enumerator outlive the
    // caller's own reference.
    return Ref<IKxStringsPairEnumerator<T>>(new TKxStringsPairEnumerator(Ref<IKxStrings<T>>(this)));
  }

  bool Find(const String& S, int& Index) override { return Items().Find(S, Index); }
  bool Find(const String& S, int& Index, const Ref<IComparerString>& AComparer) override {
    if (!AComparer) throw EArgumentNilException(SKRLArgumentNil);
    return Items().FindComparer(S, Index, *AComparer);
  }

  bool TryGetValue(const String& S, T& Value) override {
    // The lookup is the inner list's IndexOf, so it follows that list's rules for comparing
    // strings; an absent string ends here, before any value is touched.
    const int index = IndexOf(S);
    if (index < 0) return false;
    Value = GetDataValue(index);
    return true;
  }

  int IndexOf(const String& AStr) override { return Items().IndexOf(AStr); }
  int IndexOfName(const String& AName) override { return Items().IndexOfName(AName); }

  int IndexOfData(const T& AValue) override {
    // Values are searched in slot order, not list order, and then the string holding the slot is
    // looked up. If b with 7 has slot 0 and a with 7 has slot 1, the list sorted as a, b gives
    // position 1 for 7, the place of b.
    for (std::size_t slot = 0; slot < fDatavalues.size(); ++slot) {
      if (fDatavalues[slot] == AValue) {
        TKRLStringList& items = Items();
        for (int i = 0; i < items.GetCount(); ++i) {
          if (SlotOf(items, i) == slot) return i;
        }
        return -1;
      }
    }
    return -1;
  }

  void Insert(int AIndex, const String& AStr) override { InsertData(AIndex, AStr, T{}); }

  void InsertData(int AIndex, const String& AStr, const T& AData) override {
    // The value always goes to the end of fDatavalues, whatever AIndex is: inserting at position 0
    // of a list of three gives the new string slot 3. The existing slots therefore need no change.
    fDatavalues.push_back(AData);
    try {
      Items().InsertObject(AIndex, AStr, SlotToObject(fDatavalues.size() - 1));
    } catch (...) {
      // An insertion that fails, whatever the inner list objects to, must not leave its value
      // behind.
      fDatavalues.pop_back();
      throw;
    }
  }

  void Sort() override { Items().Sort(); }

  void CustomSort(const Ref<IKxStringsComparer<T>>& AComparer) override {
    // This test comes before the null check, so a null comparer raises only when there is
    // something to sort.
    if (GetCount() < 2) return;
    if (!AComparer) throw EArgumentNilException(SKRLArgumentNil);
    QuickSort(0, GetCount() - 1, *AComparer);
  }

  void LoadFromFile(const String& AFileName) override {
    // Files carry no values for this class, so every loaded string starts with T{}; the same holds
    // for the stream versions.
    ReplaceStrings([&] { Items().LoadFromFile(AFileName); });
  }
  void LoadFromFile(const String& AFileName, const TEncoding* AEncoding) override {
    ReplaceStrings([&] { Items().LoadFromFile(AFileName, AEncoding); });
  }
  void LoadFromStream(TStream& AStream) override {
    ReplaceStrings([&] { Items().LoadFromStream(AStream); });
  }
  void LoadFromStream(TStream& AStream, const TEncoding* AEncoding) override {
    ReplaceStrings([&] { Items().LoadFromStream(AStream, AEncoding); });
  }

  void Move(int ACurIndex, int ANewIndex) override { Items().Move(ACurIndex, ANewIndex); }

  // Saving writes the strings only.
  void SaveToFile(const String& AFileName) override { Items().SaveToFile(AFileName); }
  void SaveToFile(const String& AFileName, const TEncoding* AEncoding) override {
    Items().SaveToFile(AFileName, AEncoding);
  }
  void SaveToStream(TStream& AStream) override { Items().SaveToStream(AStream); }
  void SaveToStream(TStream& AStream, const TEncoding* AEncoding) override { Items().SaveToStream(AStream, AEncoding); }

  TArray<String> ToStringArray() override { return Items().ToStringArray(); }

  TArray<T> ToDataValuesArray() override {
    TArray<T> out;
    out.reserve(static_cast<std::size_t>(GetCount()));
    // Values are collected through their strings, not copied from fDatavalues, whose order is that
    // of the slots. Element i thus belongs to element i of ToStringArray.
    for (int i = 0; i < GetCount(); ++i) out.push_back(GetDataValue(i));
    return out;
  }

 protected:
  // The inner string list; made on first use so that a descendant's CreateItems is the one called.
  virtual std::unique_ptr<TKRLStringList> CreateItems() { return std::make_unique<TKRLStringList>(); }
  // Turns the object attached to a line of a platform string list into a value (AddStrings).
  virtual T ObjectToData(TStringsObject) { return T{}; }

  TKRLStringList& Items() {
    // An override of CreateItems must return a list, never null, because the result is
    // dereferenced at once and almost every method comes through here.
    if (!fItems) fItems = CreateItems();
    return *fItems;
  }

  // The slot number is stored as the pointer's bits and must never be dereferenced or freed as an
  // object. Slot 0 is the null pointer, so a string added without a slot would read as owning the
  // first value; that is why new strings enter through AddData or InsertData, or have their slots
  // reset after a bulk replacement.
  static TStringsObject SlotToObject(std::size_t slot) {
    return reinterpret_cast<TStringsObject>(static_cast<std::uintptr_t>(slot));
  }
  static std::size_t SlotOf(const TKRLStringList& items, int index) {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(items.GetObject(index)));
  }
  // The slot of string AIndex; an index outside the list fails with the list's error, a slot
  // outside the value list with "Argument out of range".
  std::size_t CheckedSlot(int AIndex) {
    const std::size_t slot = SlotOf(Items(), AIndex);
    // Guards the vector access, which does no range check of its own, against a slot number with
    // no value behind it.
    if (slot >= fDatavalues.size()) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
    return slot;
  }

 private:
  // Slot changes are bookkeeping, not changes of the strings: they raise no change events.
  struct QuietEvents {
    explicit QuietEvents(TKRLStringList& items)
        : items_(items), onChange_(items.OnChange), onChanging_(items.OnChanging) {
      // The handlers are already copied at this point, so clearing them loses nothing. The
      // destructor puts them back, also when the bookkeeping throws.
      items_.OnChange = nullptr;
      items_.OnChanging = nullptr;
    }
    ~QuietEvents() {
      items_.OnChange = onChange_;
      items_.OnChanging = onChanging_;
    }
    // A copy would put the handlers back a second time, at the end of its own life, so copying is
    // ruled out.
    QuietEvents(const QuietEvents&) = delete;
    QuietEvents& operator=(const QuietEvents&) = delete;
    TKRLStringList& items_;
    TNotifyEvent onChange_;
    TNotifyEvent onChanging_;
  };

  template <typename F>
  void UpdateBracket(F&& body) {
    TKRLStringList& items = Items();
    // BeginUpdate and EndUpdate must balance, so the failure path ends the update too before
    // passing the exception on. Otherwise the inner list would remain in its updating state.
    items.BeginUpdate();
    try {
      body();
    } catch (...) {
      items.EndUpdate();
      throw;
    }
    items.EndUpdate();
  }

  // The strings were replaced wholesale (or partly, when the replacement failed): every string
  // gets a fresh slot with the default value, so slot order equals list order again.
  template <typename F>
  void ReplaceStrings(F&& replace) {
    try {
      replace();
    } catch (...) {
      // A failed load may already have replaced some strings, whose slots would then not match the
      // old values, so the values are rebuilt here as well before the exception goes on.
      ResetValues();
      throw;
    }
    ResetValues();
  }

  void ResetValues() {
    TKRLStringList& items = Items();
    fDatavalues.clear();
    fDatavalues.reserve(static_cast<std::size_t>(items.GetCount()));
    QuietEvents quiet(items);
    for (int i = 0; i < items.GetCount(); ++i) {
      // The value is added before the string is pointed at it, so slot i exists by the time it is
      // written. Three strings end with slots 0, 1, 2 and three default values.
      fDatavalues.push_back(T{});
      items.PutObject(i, SlotToObject(static_cast<std::size_t>(i)));
    }
  }

  template <typename Eq>
  bool EqualsWith(const Ref<IKxStrings<T>>& ACollection, Eq&& equal) {
    // A null collection equals nothing, not even an empty list.
    if (!ACollection) return false;
    const int count = GetCount();
    if (count != ACollection->GetCount()) return false;
    for (int i = 0; i < count; ++i) {
      // Strings are compared position by position with the operator of String, not by the list's
      // case setting, so the same entries in another order count as different.
      if (GetString(i) != ACollection->GetString(i)) return false;
      if (!equal(GetDataValue(i), ACollection->GetDataValue(i))) return false;
    }
    return true;
  }

  int CompareAt(IKxStringsComparer<T>& comparer, int x, int y) {
    // Both positions are resolved anew for each comparison, which is needed because earlier
    // exchanges may have put other strings there.
    return comparer.Compare(GetString(x), GetString(y), GetDataValue(x), GetDataValue(y));
  }

  void QuickSort(int L, int R, IKxStringsComparer<T>& comparer) {
    // The sort works on positions alone and moves entries through Exchange, so each string takes
    // its slot along and fDatavalues stays untouched.
    QuickSortIndexes(
        L, R, [&](int x, int y) { return CompareAt(comparer, x, y); },
        [&](int x, int y) {
          // Swapping a position with itself would change nothing, so the inner list is not
          // bothered with it.
          if (x != y) Exchange(x, y);
        });
  }

  std::unique_ptr<TKRLStringList> fItems;
  // Values by slot, not by position. Each string's slot must lie below the size of this vector,
  // and no two strings share one, or writing the value of one would change the other's. Code that
  // adds, deletes or replaces strings has to keep both members in step.
  std::vector<T> fDatavalues;
};

// ---------------------------------------------------------------------------------------------
// The thread-safe wrapper.

template <typename T>
class TKxThreadStrings : public TKxThreadWrapper<IKxThreadStrings<T>, IKxStrings<T>, T> {
  using Wrapper = TKxThreadWrapper<IKxThreadStrings<T>, IKxStrings<T>, T>;

 public:
  explicit TKxThreadStrings(TDuplicates ADuplicates) : Wrapper(TKxStrings<T>::New(), ADuplicates) {}
  String ClassName() const override { return u"TKxThreadStrings"; }

  // The duplicate check is the inner list's IndexOf, so it follows the inner list's case
  // sensitivity.
  int Add(const String& AStr) override { return AddData(AStr, T{}); }
  int AddData(const String& AStr, const T& AData) override {
    // The guard covers the duplicate check and the addition together, so no other thread can add
    // the same string between them.
    typename Wrapper::TLockGuard guard(*this);
    return this->AddChecked([&] { return this->fInnerList->IndexOf(AStr) != -1; },
                            [&] { return this->fInnerList->AddData(AStr, AData); });
  }
  int Remove(const String& AStr) override {
    typename Wrapper::TLockGuard guard(*this);
    // The search and the deletion share one lock, so the index still names the same string when it
    // is deleted. The result is that former index, or -1 when the string was absent.
    const int index = this->fInnerList->IndexOf(AStr);
    if (index >= 0) this->fInnerList->Delete(index);
    return index;
  }
  bool GetSorted() override { return this->fInnerList->GetSorted(); }
  void SetSorted(bool AValue) override { this->fInnerList->SetSorted(AValue); }
};

// ---------------------------------------------------------------------------------------------
// The specialised string lists.

class TKxIntegerStrings : public TKxStrings<std::int32_t>, public IKxIntegerStrings {
  KX_IMPLEMENTS(TKxStrings<std::int32_t>, IKxIntegerStrings)
 public:
  String ClassName() const override { return u"TKxIntegerStrings"; }

  // Orders by value alone: 1, -1 or 0 by signed comparison; the strings are not looked at.
  class TKRLIntegerComparer : public TInterfacedObject, public IKxStringsComparer<std::int32_t> {
    KX_IMPLEMENTS(TInterfacedObject, IKxStringsComparer<std::int32_t>)
   public:
    String ClassName() const override { return u"TKRLIntegerComparer"; }
    int Compare(const String&, const String&, const std::int32_t& LeftData, const std::int32_t& RightData) override {
      // Comparing instead of subtracting avoids overflow: 2147483647 minus -1 does not fit in 32
      // bits, whereas here it simply gives 1.
      if (LeftData > RightData) return 1;
      if (LeftData < RightData) return -1;
      return 0;
    }
  };

  void SortDataValues() override;

 protected:
  // The object slot of a platform list line, read as an integer: its low 32 bits.
  std::int32_t ObjectToData(TStringsObject AObject) override;
};

// The values are counted references, so the list keeps each object alive until its entry is
// deleted, overwritten or cleared. ObjectToData is not overridden, so lines taken over by
// AddStrings start with an empty reference.
class TKxInterfaceStrings : public TKxStrings<Ref<IInterface>>, public IKxInterfaceStrings {
  KX_IMPLEMENTS(TKxStrings<Ref<IInterface>>, IKxInterfaceStrings)
 public:
  String ClassName() const override { return u"TKxInterfaceStrings"; }
};

}  // namespace kx
