/*
 * Orders and searches text keys by the meaning their declared key data type gives them.
 * SetKeyDataType picks one comparison function, and KeyCompare sends the sort and both binary
 * searches through it. The searches need a list marked sorted; SortWithData orders the keys but
 * leaves setting that mark to its caller.
 */
#include "bo/uKeyStringsCollections.h"

#include <limits>

#include "core/iKRLFloats.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {

// Compares with less-than instead of subtracting, which would overflow for the largest integer
// against -1.
template <typename T>
int CompareKeyValues(T A, T B) {
  if (A < B) return -1;
  if (B < A) return 1;
  return 0;
}

// An empty text or one that is no integer counts as the largest integer.
std::int32_t KeyInteger(StringView AText) {
  std::int32_t value = 0;
  if (AText.empty() || !TryStrToInt(AText, value)) return std::numeric_limits<std::int32_t>::max();
  return value;
}

// An empty text or one that is no number counts as the largest double.
double KeyFloat(StringView AText) {
  double value = 0;
  // NaN, the only value unequal to itself, would compare as 0 with every number and break the
  // order a binary search needs.
  if (AText.empty() || !KRLFloat::TryStrToFloat(AText, value) || value != value)
    return std::numeric_limits<double>::max();
  return value;
}

}  // namespace

TKxKeys::TKxKeys() : fKeyCompareFunc(&TKxKeys::CompareAsString) {}

bool TKxKeys::IsTextKeyDataType(TKxKeyDataType AType) {
  switch (AType) {
    case ktInteger:
    case ktFloat:
    case ktCurrency:
    case ktDateTime:
      return false;
    default:
      return true;
  }
}

// Swaps the comparison only. Keys already held keep their places, so choose the type before
// sorting.
void TKxKeys::SetKeyDataType(TKxKeyDataType AValue) {
  if (fKeyDataType == AValue) return;
  fKeyDataType = AValue;
  switch (AValue) {
    case ktString:
      fKeyCompareFunc = &TKxKeys::CompareAsString;
      break;
    case ktASCIIString:
      fKeyCompareFunc = &TKxKeys::CompareAsASCIIString;
      break;
    case ktInteger:
      fKeyCompareFunc = &TKxKeys::CompareAsInteger;
      break;
    case ktFloat:
    case ktDateTime:
      fKeyCompareFunc = &TKxKeys::CompareAsFloat;
      break;
    default:
      AssertionFailure(u"Unsupported key data type", SKeyStringsUnit, __LINE__);
  }
}

int TKxKeys::KeyCompare(StringView AKey1, StringView AKey2) const {
  Assert(fKeyCompareFunc != nullptr, SKeyStringsUnit, __LINE__);
  return (this->*fKeyCompareFunc)(AKey1, AKey2);
}

int TKxKeys::CompareAsString(StringView S1, StringView S2) const {
  return CaseSensitive() ? KRLString::CompareStrWithStringSort(S1, S2) : KRLString::CompareTextWithStringSort(S1, S2);
}

int TKxKeys::CompareAsASCIIString(StringView S1, StringView S2) const {
  return CaseSensitive() ? CompareStr(S1, S2) : CompareText(S1, S2);
}

int TKxKeys::CompareAsInteger(StringView S1, StringView S2) const { return CompareKeyValues(KeyInteger(S1), KeyInteger(S2)); }

int TKxKeys::CompareAsFloat(StringView S1, StringView S2) const { return CompareKeyValues(KeyFloat(S1), KeyFloat(S2)); }

bool TKxKeys::Find(StringView s, int& index) const {
  Assert(Sorted(), u"The key list is not sorted", SKeyStringsUnit, __LINE__);
  bool result = false;
  int l = 0;
  int h = GetCount() - 1;
  // Under dupAccept a hit does not end the halving: for B in A, B, B, C the hit at 1 sets h to 0,
  // A then moves l to 1, and 1 is the first B. A miss leaves l at the insertion point: 25 among
  // the integers 10, 20, 30 gives 2.
  while (l <= h) {
    const int i = (l + h) / 2;
    const int c = KeyCompare(Get(i), s);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        result = true;
        if (Duplicates() != dupAccept) l = i;
      }
    }
  }
  index = l;
  return result;
}

bool TKxKeys::FindEx(StringView S, int& Index, TKxSeekFlags AFlags) const {
  Assert(Sorted(), u"The key list is not sorted", SKeyStringsUnit, __LINE__);
  Index = -1;
  const int count = GetCount();
  if (count == 0) return false;
  try {
    const bool approx = AFlags.Contains(sfApprox);
    // Numeric keys never match by prefix: 123 cut to the length of 12 would pass for a different
    // number.
    const bool partial = AFlags.Contains(sfPartial) && IsTextKeyDataType(fKeyDataType);
    int l = 0;
    int h = count - 1;
    int i = -1;
    int c = -1;
    while (l <= h) {
      i = (l + h) / 2;
      String key = Get(i);
      if (partial && key.size() > S.size()) key.resize(S.size());
      c = KeyCompare(key, S);
      if (c < 0) {
        l = i + 1;
      } else {
        h = i - 1;
        if (c == 0) Index = i;
      }
    }
    // After a miss the last probe borders the gap. Among the integers 10, 20, 30 a search for 25
    // ends on 30 at 2 and answers 2; one for 35 also ends there, gets 3, and the next line turns
    // that into -1.
    if (approx && Index < 0) Index = c < 0 ? i + 1 : i;
    if (Index >= count) Index = -1;
    return Index >= 0;
  } catch (...) {
    // A search answers "not found" rather than fail.
    Index = -1;
    return false;
  }
}

int TKxKeys::CompareEntries(int AIndex1, int AIndex2, IKxKeyStringsDataComparer* ADataComparer) const {
  int c = KeyCompare(Get(AIndex1), Get(AIndex2));
  // Data values decide only between equal keys of a list that accepts duplicates; otherwise such
  // keys stay tied.
  if (c == 0 && ADataComparer != nullptr && Duplicates() == dupAccept) c = ADataComparer->Compare(AIndex1, AIndex2);
  return c;
}

void TKxKeys::SortWithData(IKxKeyStringsDataComparer* ADataComparer) {
  if (Sorted() || GetCount() < 2) return;
  Changing();
  QuickSortIndexes(
      0, GetCount() - 1, [&](int a, int b) { return CompareEntries(a, b, ADataComparer); },
      [&](int a, int b) {
        if (a != b) ExchangeItems(a, b);
      });
  Changed();
}

template class TKxKeyStrings<std::intptr_t>;

}  // namespace kx
