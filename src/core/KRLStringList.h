// The framework's string list and the helpers it adds to every platform string list: integers
// kept in the items' object slots, a reverse name lookup, and binary search with a comparer
// supplied by the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"

namespace kx {

inline constexpr StringView SStringsIntegersLengthError = u"Length of Strings and Integers arrays must be equal";
// The platform's text for a missing comparer or other required argument.
inline constexpr StringView SKRLArgumentNil = u"Argument must not be nil";

// Orders two texts for a search: negative, 0 or positive, as Left sorts before, with or after Right.
class IComparerString : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{85182EDE-23E5-4F7F-BF32-FBF964248A15}");
  virtual int Compare(StringView left, StringView right) = 0;
};

class TKRLStringListBase : public TStringList {
 public:
  String ClassName() const override { return u"TKRLStringListBase"; }
};

class TKRLStringList : public TKRLStringListBase {
 public:
  String ClassName() const override { return u"TKRLStringList"; }

  // Binary search of a list sorted in the comparer's order. True when an item compares equal to
  // S; Index is then the first equal item under dupAccept and the one met otherwise. When none is
  // equal, Index is where S would be inserted.
  bool FindComparer(StringView s, int& index, IComparerString& comparer) const;
};

// Adds integer-carrying operations to any platform string list. The integer lives in the item's
// object slot: its 32 bits widened to the slot's size, and read back from the low 32 bits.
class TStringsHelper {
 public:
  explicit TStringsHelper(TStrings& strings) : strings_(strings) {}
  virtual ~TStringsHelper() = default;

  virtual int AddInteger(StringView s, std::int32_t value);
  virtual int IndexOfInteger(std::int32_t value) const;
  virtual void InsertInteger(int index, StringView s, std::int32_t value);

  std::int32_t GetIntegers(int index) const;
  void SetIntegers(int index, std::int32_t value);
  std::vector<std::int32_t> ToIntegerArray() const;
  // Adds each pair in one update bracket; arrays of different lengths raise
  // EArgumentOutOfRangeException before anything is added.
  void AddStrings(const std::vector<String>& strings, const std::vector<std::int32_t>& integers);
  // The name of the first name=value item whose value equals Value exactly; empty when none.
  String GetNameFromValue(StringView value) const;
  String GetNameFromValue(std::int32_t value) const;

  static TStringsObject IntegerToObject(std::int32_t value) {
    return reinterpret_cast<TStringsObject>(static_cast<std::intptr_t>(value));
  }
  static std::int32_t ObjectToInteger(TStringsObject object) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object)));
  }

 private:
  TStrings& strings_;
};

}  // namespace kx
