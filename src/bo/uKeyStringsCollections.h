// String lists whose every string is a sort key of a declared key data type, with one data value
// per key: sorting and searching compare keys as locale or ordinal text, integers or floating-
// point numbers; equal keys can be put in order by their data values; a search can match a key
// prefix or answer where a missing key would go. The storage of the sorted key index.
// Choice of this build: numeric keys are read with the framework format settings; a text that is
// empty or no number (also "NaN") counts as the largest value of its type, so such keys sort last.
#pragma once

#include <cstdint>
#include <memory>

#include "backend/iBusinessKeys.h"
#include "core/KRLStringList.h"
#include "core/KxStrings.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKeyStringsUnit = u"base/lib/Core/uKeyStrings.Collections";

// How a key search matches: sfPartial compares only the key's first Length(S) characters (text
// keys only), sfApprox answers the first key greater than a missing one.
enum TKxSeekFlag : std::uint8_t { sfPartial = 0, sfApprox = 1 };
using TKxSeekFlags = TSet<TKxSeekFlag, std::uint8_t>;

// Orders two positions of a key list by their data values: negative, 0 or positive.
class IKxKeyStringsDataComparer : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5C0D0074-75FE-4C03-99F2-FB37DDB5E359}");
  virtual int Compare(int AIndex1, int AIndex2) = 0;
};

template <typename T>
class IKxKeyStrings : public virtual IKxStrings<T> {
 public:
  KX_GENERIC_INTERFACE(IKxStrings<T>, "{D4577307-8C49-4BCE-9ED1-168988CCB6BF}");
  using IKxStrings<T>::Sort;
  virtual TKxKeyDataType GetKeyDataType() = 0;
  // ktUnknown and ktCurrency are refused by an assertion (the stored type is the new one then,
  // the comparison still the previous one).
  virtual void SetKeyDataType(TKxKeyDataType AValue) = 0;
  virtual int KeyCompare(const String& AKey1, const String& AKey2) = 0;
  // Sorts with the given comparer of equal keys (nil: equal keys in no set order).
  virtual void Sort(const Ref<IKxKeyStringsDataComparer>& ADataComparer) = 0;
  // Search of a sorted list (an assertion otherwise); Find(S, Index) is the typed binary search:
  // the first of equal keys under dupAccept, the insertion point of a missing key.
  // FindEx: always the first match; with sfApprox the first greater key of a missing one; -1
  // past the end; False for any failure during the search.
  virtual bool FindEx(const String& S, int& Index, TKxSeekFlags AFlags) = 0;
};

// The inner string list of a key list: the typed comparison, the typed binary searches and the
// sort that orders equal keys by their data values.
class TKxKeys : public TKRLStringList {
 public:
  TKxKeys();
  String ClassName() const override { return u"TKxKeys"; }

  TKxKeyDataType KeyDataType() const { return fKeyDataType; }
  void SetKeyDataType(TKxKeyDataType AValue);
  int KeyCompare(StringView AKey1, StringView AKey2) const;

  bool Find(StringView s, int& index) const override;
  bool FindEx(StringView S, int& Index, TKxSeekFlags AFlags) const;
  // Sorting always goes through SortWithData.
  void Sort() override {}
  // Nothing when the list is marked sorted or holds fewer than two keys.
  void SortWithData(IKxKeyStringsDataComparer* ADataComparer);

  // Whether keys of the type may match by prefix.
  static bool IsTextKeyDataType(TKxKeyDataType AType);

 private:
  using TKxKeyCompareFunc = int (TKxKeys::*)(StringView, StringView) const;
  int CompareAsString(StringView S1, StringView S2) const;
  int CompareAsASCIIString(StringView S1, StringView S2) const;
  int CompareAsInteger(StringView S1, StringView S2) const;
  int CompareAsFloat(StringView S1, StringView S2) const;
  int CompareEntries(int AIndex1, int AIndex2, IKxKeyStringsDataComparer* ADataComparer) const;

  TKxKeyCompareFunc fKeyCompareFunc = nullptr;
  TKxKeyDataType fKeyDataType = ktString;
};

template <typename T>
class TKxKeyStrings : public TKxStrings<T>, public IKxKeyStrings<T> {
  KX_IMPLEMENTS(TKxStrings<T>, IKxKeyStrings<T>)
 public:
  String ClassName() const override { return u"TKxKeyStrings"; }
  static Ref<IKxKeyStrings<T>> New() { return MakeRef<TKxKeyStrings<T>>(); }

  TKxKeyDataType GetKeyDataType() override { return Keys().KeyDataType(); }
  void SetKeyDataType(TKxKeyDataType AValue) override { Keys().SetKeyDataType(AValue); }
  int KeyCompare(const String& AKey1, const String& AKey2) override { return Keys().KeyCompare(AKey1, AKey2); }
  void Sort(const Ref<IKxKeyStringsDataComparer>& ADataComparer) override { SortWithData(ADataComparer); }
  // Sorting without a comparer asks for the list's own.
  void Sort() override { SortWithData(CreateDataComparer()); }
  bool FindEx(const String& S, int& Index, TKxSeekFlags AFlags) override { return Keys().FindEx(S, Index, AFlags); }

  // True sorts once, with the list's comparer of equal keys; False only unmarks.
  void SetSorted(bool AValue) override {
    TKxKeys& keys = Keys();
    if (keys.Sorted() == AValue) return;
    if (AValue) SortWithData(CreateDataComparer());
    keys.SetSorted(AValue);
  }
  // The order of a sorted list depends on the case sensitivity: the platform list sorts again
  // through its own Sort, which does nothing here, so the keys are sorted with the list's comparer
  // of equal keys instead of staying marked sorted in the old order.
  void SetCaseSensitive(bool AValue) override {
    TKxKeys& keys = Keys();
    if (keys.CaseSensitive() == AValue) return;
    const bool sorted = keys.Sorted();
    keys.SetSorted(false);
    keys.SetCaseSensitive(AValue);
    if (!sorted) return;
    SortWithData(CreateDataComparer());
    keys.SetSorted(true);
  }

 protected:
  std::unique_ptr<TKRLStringList> CreateItems() override { return std::make_unique<TKxKeys>(); }
  // The comparer of equal keys used when the list sorts itself; none here.
  virtual Ref<IKxKeyStringsDataComparer> CreateDataComparer() { return nullptr; }
  virtual void SortWithData(const Ref<IKxKeyStringsDataComparer>& ADataComparer) {
    Keys().SortWithData(ADataComparer.get());
  }

  TKxKeys& Keys() { return static_cast<TKxKeys&>(this->Items()); }
};

}  // namespace kx
