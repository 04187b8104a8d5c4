/*
 * Searches string lists with a caller's comparer and keeps 32-bit integers in the items' object
 * slots. TStringsHelper holds just a reference to the list, so its changes are made in the
 * caller's list, which must outlive it.
 */
#include "core/KRLStringList.h"

namespace kx {

bool TKRLStringList::FindComparer(StringView s, int& index, IComparerString& comparer) const {
  bool result = false;
  int low = 0;
  int high = GetCount() - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = comparer.Compare(Get(mid), s);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        result = true;
        // Without dupAccept this ends the loop at mid. Under dupAccept the search goes on to the
        // left: for "b" in a, b, b, c it meets index 1, then rejects index 0 and answers 1.
        if (Duplicates() != dupAccept) low = mid;
      }
    }
  }
  index = low;
  return result;
}

int TStringsHelper::AddInteger(StringView s, std::int32_t value) {
  return strings_.AddObject(s, IntegerToObject(value));
}

int TStringsHelper::IndexOfInteger(std::int32_t value) const {
  for (int i = 0; i < strings_.GetCount(); ++i) {
    // A null object slot reads as 0, so searching for 0 also finds items that were given no
    // integer.
    if (ObjectToInteger(strings_.GetObject(i)) == value) return i;
  }
  return -1;
}

void TStringsHelper::InsertInteger(int index, StringView s, std::int32_t value) {
  strings_.InsertObject(index, s, IntegerToObject(value));
}

std::int32_t TStringsHelper::GetIntegers(int index) const {
  return ObjectToInteger(strings_.GetObject(index));
}

void TStringsHelper::SetIntegers(int index, std::int32_t value) {
  strings_.PutObject(index, IntegerToObject(value));
}

std::vector<std::int32_t> TStringsHelper::ToIntegerArray() const {
  std::vector<std::int32_t> out;
  out.reserve(static_cast<std::size_t>(strings_.GetCount()));
  for (int i = 0; i < strings_.GetCount(); ++i) out.push_back(GetIntegers(i));
  return out;
}

void TStringsHelper::AddStrings(const std::vector<String>& strings, const std::vector<std::int32_t>& integers) {
  if (strings.size() != integers.size()) throw EArgumentOutOfRangeException(SStringsIntegersLengthError);
  strings_.BeginUpdate();
  try {
    for (std::size_t i = 0; i < strings.size(); ++i) AddInteger(strings[i], integers[i]);
  } catch (...) {
    // Closes the update bracket before the exception goes on; pairs added up to then stay in the
    // list.
    strings_.EndUpdate();
    throw;
  }
  strings_.EndUpdate();
}

String TStringsHelper::GetNameFromValue(StringView value) const {
  for (int i = 0; i < strings_.GetCount(); ++i) {
    const String line = strings_.Get(i);
    const std::size_t p = line.find(strings_.NameValueSeparator());
    // Splits at the first separator: with '=', "a=b=c" has the name "a" and the value "b=c". Lines
    // without a separator are passed over.
    if (p != String::npos && StringView(line).substr(p + 1) == value) return line.substr(0, p);
  }
  return String();
}

String TStringsHelper::GetNameFromValue(std::int32_t value) const {
  // Compares as text, so 5 finds "x=5" but not "x=05".
  return GetNameFromValue(IntToStr(value));
}

}  // namespace kx
