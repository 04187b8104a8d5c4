/*
 * Keeps lists of strings with an optional object per line and converts them to and from plain
 * text, delimited text, name and value pairs, and encoded bytes. TStrings builds these on a few
 * virtual steps such as Get, Insert and Delete; TStringList supplies them over a vector and can
 * hold its lines sorted. Loading runs from bytes through the encoding to SetTextStr, and saving
 * runs the other way from GetTextStr. Bulk changes sit between BeginUpdate and EndUpdate, so a
 * TStringList reports one OnChanging and one OnChange for the whole. While a list is sorted, Find
 * relies on its order, so Add picks the place and Put, Insert and Move to another index are
 * refused.
 */
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/rtl/IndexSort.h"
#include "platform/rtl/Locale.h"

namespace kx {

namespace string_list_impl {

// Control characters count as blanks too, so tabs and line ends separate items just as spaces do.
constexpr bool IsBlank(char16_t c) {
  return c <= u' ';
}

// Reads a quoted item starting at the quote at Pos; a doubled quote stands for one quote. An item
// whose closing quote is missing runs to the end of the text.
String ExtractQuoted(StringView text, std::size_t& pos, char16_t quote) {
  String out;
  // The caller has already seen the opening quote at pos. For "a""b",c the result is a"b and pos
  // ends at 6, on the comma, ready for the caller to go on.
  ++pos;
  while (pos < text.size()) {
    const char16_t c = text[pos];
    if (c == quote) {
      if (pos + 1 < text.size() && text[pos + 1] == quote) {
        out.push_back(quote);
        pos += 2;
        continue;
      }
      ++pos;
      return out;
    }
    out.push_back(c);
    ++pos;
  }
  return out;
}

// Keeps a shared encoding by reference and a caller's own one as a copy.
void KeepEncoding(const TEncoding* encoding, const TEncoding*& view, std::unique_ptr<TEncoding>& owned) {
  // Also covers being handed the copy this list already owns, which would otherwise be cloned and
  // then freed for nothing.
  if (encoding == view) return;
  if (encoding == nullptr || TEncoding::IsStandardEncoding(encoding)) {
    view = encoding;
    owned.reset();
    return;
  }
  // The copy is complete before either field changes, so a Clone that throws leaves the former
  // encoding in place. The pointer taken from it stays valid when ownership moves on the next
  // lines.
  std::unique_ptr<TEncoding> copy = encoding->Clone();
  view = copy.get();
  owned = std::move(copy);
}

}  // namespace string_list_impl

// ---------------------------------------------------------------------------------------------
// TStrings

TStrings::TStrings() = default;
TStrings::~TStrings() {
  if (stringsAdapter_) stringsAdapter_->ReleaseStrings();
}

// The old adapter lets go of the list before the new one is told of it; a null value just
// detaches.
void TStrings::SetStringsAdapter(const Ref<IStringsAdapter>& value) {
  if (stringsAdapter_) stringsAdapter_->ReleaseStrings();
  stringsAdapter_ = value;
  if (stringsAdapter_) stringsAdapter_->ReferenceStrings(this);
}

void TStrings::ErrorIndex(int index) {
  throw EStringListError(Format(SListIndexError, {index}));
}

void TStrings::Error(StringView message) {
  throw EStringListError(message);
}

void TStrings::Put(int index, StringView s) {
  // Read before the delete, which takes the object out together with its line.
  TStringsObject object = GetObject(index);
  BeginUpdate();
  try {
    Delete(index);
    InsertObject(index, s, object);
  } catch (...) {
    // EndUpdate runs on the failing path as well; a missed one would leave the update count above
    // 0 and silence later change events. The other bracketed methods follow the same pattern.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The base stores no objects: this answers null and PutObject does nothing, so a descendant
// without objects can still serve AddObject and Assign.
TStringsObject TStrings::GetObject(int) const {
  return nullptr;
}

void TStrings::PutObject(int, TStringsObject) {}

int TStrings::Add(StringView s) {
  const int result = GetCount();
  Insert(result, s);
  return result;
}

int TStrings::AddObject(StringView s, TStringsObject object) {
  const int result = Add(s);
  // Uses the index Add answered, since a descendant may place the line somewhere other than the
  // end.
  PutObject(result, object);
  return result;
}

void TStrings::InsertObject(int index, StringView s, TStringsObject object) {
  Insert(index, s);
  PutObject(index, object);
}

void TStrings::AddStrings(const TStrings& strings) {
  BeginUpdate();
  try {
    for (int i = 0; i < strings.GetCount(); ++i) AddObject(strings.Get(i), strings.GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::AddStrings(const std::vector<String>& strings) {
  BeginUpdate();
  try {
    for (const String& s : strings) Add(s);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Assign(const TStrings& source) {
  // Clear would empty the source before it could be copied.
  if (&source == this) return;
  BeginUpdate();
  try {
    Clear();
    delimiter_ = source.delimiter_;
    quoteChar_ = source.quoteChar_;
    nameValueSeparator_ = source.nameValueSeparator_;
    strictDelimiter_ = source.strictDelimiter_;
    trailingLineBreak_ = source.trailingLineBreak_;
    writeBOM_ = source.writeBOM_;
    lineBreak_ = source.lineBreak_;
    // Goes through the setter, so a custom encoding is cloned and this list does not depend on the
    // source's copy staying alive.
    SetDefaultEncoding(source.defaultEncoding_);
    AddStrings(source);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Exchange(int index1, int index2) {
  BeginUpdate();
  try {
    // The first Put overwrites this line, so its text and object are held aside for the second.
    const String s = Get(index1);
    TStringsObject o = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  // Both indexes are checked before anything is removed, so a refused move loses no line.
  if (curIndex < 0 || curIndex >= GetCount()) ErrorIndex(curIndex);
  if (newIndex < 0 || newIndex >= GetCount()) ErrorIndex(newIndex);
  BeginUpdate();
  try {
    const String s = Get(curIndex);
    TStringsObject o = GetObject(curIndex);
    Delete(curIndex);
    // newIndex counts in the list after the removal and is therefore the line's final place:
    // moving 0 to 2 in A B C D gives B C A D.
    InsertObject(newIndex, s, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The comparison behind IndexOf and IndexOfName. It ignores case here; TStringList overrides it to
// follow its own setting.
int TStrings::CompareStrings(StringView s1, StringView s2) const {
  return AnsiCompareText(s1, s2);
}

int TStrings::IndexOf(StringView s) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (CompareStrings(Get(i), s) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfName(StringView name) const {
  for (int i = 0; i < GetCount(); ++i) {
    const String s = Get(i);
    // The first separator ends the name, so with = as separator a=b=c has the name a and the value
    // b=c. A line without a separator has no name and is passed over.
    const std::size_t p = s.find(nameValueSeparator_);
    if (p != String::npos && CompareStrings(StringView(s).substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(TStringsObject object) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (GetObject(i) == object) return i;
  }
  return -1;
}

bool TStrings::Equals(const TStrings& other) const {
  if (GetCount() != other.GetCount()) return false;
  for (int i = 0; i < GetCount(); ++i) {
    // An exact comparison, case included, whatever CompareStrings does. Objects are not compared.
    if (Get(i) != other.Get(i)) return false;
  }
  return true;
}

String TStrings::GetName(int index) const {
  const String s = Get(index);
  const std::size_t p = s.find(nameValueSeparator_);
  return p == String::npos ? String() : s.substr(0, p);
}

String TStrings::GetValue(StringView name) const {
  const int i = IndexOfName(name);
  return i < 0 ? String() : GetValueFromIndex(i);
}

// An empty value removes the line, so a pair with an empty value cannot be stored this way. When
// several lines share the name, the first one is changed or removed.
void TStrings::SetValue(StringView name, StringView value) {
  const int i = IndexOfName(name);
  String line(name);
  line.push_back(nameValueSeparator_);
  line.append(value);
  if (!value.empty()) {
    // A new line is added whole: adding an empty line first and filling it afterwards would
    // leave the empty line behind in a sorted list, which refuses the second step.
    if (i < 0) {
      Add(line);
    } else {
      Put(i, line);
    }
  } else if (i >= 0) {
    Delete(i);
  }
}

String TStrings::GetValueFromIndex(int index) const {
  // Lets a failed IndexOfName result of -1 be passed straight in; an index past the end still goes
  // to Get.
  if (index < 0) return String();
  const String s = Get(index);
  const std::size_t p = s.find(nameValueSeparator_);
  return p == String::npos ? String() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int index, StringView value) {
  if (!value.empty()) {
    if (index < 0) {
      // A negative index adds a new line with an empty name, such as =5 for the value 5.
      String line(1, nameValueSeparator_);
      line.append(value);
      Add(line);
    } else {
      String line = GetName(index);
      line.push_back(nameValueSeparator_);
      line.append(value);
      Put(index, line);
    }
  } else if (index >= 0) {
    Delete(index);
  }
}

String TStrings::GetTextStr() const {
  String out;
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    out += Get(i);
    // For the lines a and b this writes two breaks with trailingLineBreak_ on, and just the one
    // between them with it off.
    if (trailingLineBreak_ || i + 1 < n) out += lineBreak_;
  }
  return out;
}

void TStrings::SetTextStr(StringView text) {
  BeginUpdate();
  try {
    // Runs before the text is read, so text must not be a view into this list's own lines.
    Clear();
    std::size_t p = 0;
    const std::size_t n = text.size();
    if (lineBreak_ == sLineBreak) {
      // The platform's own line break reads any of CR LF, CR and LF.
      while (p < n) {
        const std::size_t start = p;
        while (p < n && text[p] != u'\r' && text[p] != u'\n') ++p;
        Add(text.substr(start, p - start));
        // CR is tried before LF, so CR LF counts as one break while LF CR counts as two. A break
        // at the very end opens no further line: "a" with a break gives one line, and a CR LF LF b
        // gives a, an empty line and b.
        if (p < n && text[p] == u'\r') ++p;
        if (p < n && text[p] == u'\n') ++p;
      }
    } else if (lineBreak_.empty()) {
      // Without a line break there is nothing to split at, so the whole text becomes one line.
      if (n > 0) Add(text);
    } else {
      while (p < n) {
        const std::size_t hit = text.find(lineBreak_, p);
        const std::size_t end = hit == StringView::npos ? n : hit;
        Add(text.substr(p, end - p));
        p = hit == StringView::npos ? n : hit + lineBreak_.size();
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

String TStrings::GetDelimitedText() const {
  return BuildDelimited(delimiter_, quoteChar_, strictDelimiter_);
}

void TStrings::SetDelimitedText(StringView text) {
  ParseDelimited(text, delimiter_, quoteChar_, strictDelimiter_);
}

// Comma text is delimited text with the fixed comma, double quote and blanks as separators,
// whatever the list's own settings say.
String TStrings::GetCommaText() const {
  return BuildDelimited(u',', u'"', false);
}

void TStrings::SetCommaText(StringView text) {
  ParseDelimited(text, u',', u'"', false);
}

String TStrings::BuildDelimited(char16_t delimiter, char16_t quoteChar, bool strict) const {
  const int n = GetCount();
  // One empty line is written as a pair of quotes; as empty text it would read back as a list with
  // no lines.
  if (n == 1 && Get(0).empty()) return String(2, quoteChar);
  String out;
  for (int i = 0; i < n; ++i) {
    const String s = Get(i);
    bool quote = false;
    for (char16_t c : s) {
      // The search for characters that need quoting stops at a zero character, in keeping with
      // ParseDelimited, which ends its text there.
      if (c == 0) break;
      // With a comma as delimiter, the line a b is quoted when not strict, because its blank would
      // split it on reading; in strict mode it goes out bare.
      if ((!strict && string_list_impl::IsBlank(c)) || c == quoteChar || c == delimiter) {
        quote = true;
        break;
      }
    }
    if (i > 0) out.push_back(delimiter);
    out += quote ? QuotedStr(s, quoteChar) : s;
  }
  return out;
}

void TStrings::ParseDelimited(StringView text, char16_t delimiter, char16_t quoteChar, bool strict) {
  using string_list_impl::IsBlank;
  BeginUpdate();
  try {
    Clear();
    // The platform reads the text as a zero-terminated one.
    text = text.substr(0, text.find(u'\0'));
    const std::size_t n = text.size();
    std::size_t p = 0;
    auto skipBlanks = [&] {
      if (!strict) {
        while (p < n && IsBlank(text[p])) ++p;
      }
    };
    skipBlanks();
    while (p < n) {
      // Quotes are honoured in strict mode too. Text that follows a closing quote directly starts
      // an item of its own, so "a"b gives a and b.
      if (text[p] == quoteChar) {
        Add(string_list_impl::ExtractQuoted(text, p, quoteChar));
      } else {
        const std::size_t start = p;
        while (p < n && (strict || !IsBlank(text[p])) && text[p] != delimiter) ++p;
        // When not strict a blank ends the item just as the delimiter does: a b,c gives three
        // items, but in strict mode a b and c. A delimiter met at once gives an empty item and is
        // stepped over below, so the loop moves on.
        Add(text.substr(start, p - start));
      }
      skipBlanks();
      if (p < n && text[p] == delimiter) {
        // A delimiter that ends the text still opens an (empty) item.
        if (p + 1 == n) Add(StringView());
        ++p;
        skipBlanks();
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

const TEncoding* TStrings::DefaultEncoding() const {
  return defaultEncoding_ != nullptr ? defaultEncoding_ : &TEncoding::Default();
}

void TStrings::SetDefaultEncoding(const TEncoding* encoding) {
  string_list_impl::KeepEncoding(encoding, defaultEncoding_, ownedDefaultEncoding_);
}

void TStrings::LoadFromBytes(const TBytes& bytes, const TEncoding* encoding) {
  // Settles which encoding applies, the list's default being the fallback, and answers the length
  // of the preamble, which the decoding skips.
  const int preamble = TEncoding::GetBufferEncoding(bytes, encoding, DefaultEncoding());
  const String text = encoding->GetString(bytes, preamble, static_cast<int>(bytes.size()) - preamble);
  // Kept so that saving writes the file back the way it came.
  string_list_impl::KeepEncoding(encoding, encoding_, ownedEncoding_);
  // The text is decoded in full before the list is cleared, so bytes that fail to decode leave the
  // old lines standing.
  SetTextStr(text);
}

TBytes TStrings::SaveToBytes(const TEncoding* encoding) const {
  // An encoding given by the caller comes first, then the one remembered from the last load, then
  // the default.
  if (encoding == nullptr) encoding = encoding_ != nullptr ? encoding_ : DefaultEncoding();
  TBytes out;
  if (writeBOM_) out = encoding->GetPreamble();
  const TBytes body = encoding->GetBytes(GetTextStr());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void TStrings::LoadFromFile(StringView fileName, const TEncoding* encoding) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file, encoding);
}

void TStrings::SaveToFile(StringView fileName, const TEncoding* encoding) const {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file, encoding);
}

void TStrings::LoadFromStream(TStream& stream, const TEncoding* encoding) {
  // Takes what lies between the current position and the end, so a caller may have read a header
  // first. A position past the end counts as nothing left.
  const std::int64_t count = std::max<std::int64_t>(stream.Size() - stream.Position(), 0);
  TBytes bytes(static_cast<std::size_t>(count));
  stream.ReadBuffer(bytes.data(), count);
  LoadFromBytes(bytes, encoding);
}

void TStrings::SaveToStream(TStream& stream, const TEncoding* encoding) const {
  const TBytes bytes = SaveToBytes(encoding);
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TStrings::BeginUpdate() {
  // Signalled before the count goes up, because TStringList::Changing stays silent while an update
  // is open. EndUpdate mirrors this by lowering the count first. Nested pairs signal at the
  // outermost level.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  // A surplus EndUpdate is ignored, so the count cannot go below 0.
  if (updateCount_ <= 0) return;
  --updateCount_;
  if (updateCount_ == 0) SetUpdateState(false);
}

std::vector<String> TStrings::ToStringArray() const {
  std::vector<String> out;
  out.reserve(static_cast<std::size_t>(GetCount()));
  for (int i = 0; i < GetCount(); ++i) out.push_back(Get(i));
  return out;
}

std::vector<TStringsObject> TStrings::ToObjectArray() const {
  std::vector<TStringsObject> out;
  out.reserve(static_cast<std::size_t>(GetCount()));
  for (int i = 0; i < GetCount(); ++i) out.push_back(GetObject(i));
  return out;
}

// ---------------------------------------------------------------------------------------------
// TStringList

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= GetCount()) ErrorIndex(index);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) {
    Changing();
  } else {
    Changed();
  }
}

String TStringList::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].text;
}

void TStringList::Put(int index, StringView s) {
  // A new text could break the order Find depends on. PutObject has no such check, as objects play
  // no part in the order.
  if (sorted_) Error(SSortedListError);
  CheckIndex(index);
  Changing();
  items_[static_cast<std::size_t>(index)].text = String(s);
  Changed();
}

TStringsObject TStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].object;
}

void TStringList::PutObject(int index, TStringsObject object) {
  CheckIndex(index);
  Changing();
  items_[static_cast<std::size_t>(index)].object = object;
  Changed();
}

int TStringList::Add(StringView s) {
  return AddObject(s, nullptr);
}

// An unsorted list appends without looking at duplicates_. In a sorted one Find sets index whether
// or not it finds the text, and that index is where the line goes. With dupIgnore the existing
// line's index is answered and the object passed in is not stored.
int TStringList::AddObject(StringView s, TStringsObject object) {
  int index;
  if (!sorted_) {
    index = GetCount();
  } else if (Find(s, index)) {
    switch (duplicates_) {
      case dupIgnore:
        return index;
      case dupError:
        // Error throws, so control does not run on into the next case.
        Error(SDuplicateString);
      case dupAccept:
        break;
    }
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Insert(int index, StringView s) {
  InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, StringView s, TStringsObject object) {
  if (sorted_) Error(SSortedListError);
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > GetCount()) ErrorIndex(index);
  InsertItem(index, s, object);
}

// Checks neither index nor order; AddObject and InsertObject have settled both before calling.
void TStringList::InsertItem(int index, StringView s, TStringsObject object) {
  Changing();
  items_.insert(items_.begin() + index, Item{String(s), object});
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list raises no change events.
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

// Neither checks nor notifies, so a sort can swap many times within one pair of events; Exchange
// adds both around it.
void TStringList::ExchangeItems(int index1, int index2) {
  std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  ExchangeItems(index1, index2);
  Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  // A sorted list refuses before the line is taken out, so nothing is lost.
  if (sorted_) Error(SSortedListError);
  TStrings::Move(curIndex, newIndex);
}

int TStringList::CompareStrings(StringView s1, StringView s2) const {
  return caseSensitive_ ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}

// A binary search that needs the lines in CompareStrings order. On a miss, index is where the text
// would go: looking for d in a, c, e ends with index 2.
bool TStringList::Find(StringView s, int& index) const {
  bool result = false;
  int l = 0;
  int h = GetCount() - 1;
  while (l <= h) {
    const int i = (l + h) / 2;
    const int c = CompareStrings(items_[static_cast<std::size_t>(i)].text, s);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        result = true;
        // Without accepted duplicates one match is enough, and setting l above h ends the loop.
        // With dupAccept the search goes on to the left and ends at the first equal line: b in a,
        // b, b, c gives 1.
        if (duplicates_ != dupAccept) l = i;
      }
    }
  }
  index = l;
  return result;
}

int TStringList::IndexOf(StringView s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

void TStringList::QuickSort(int l, int r, const TStringListSortCompare& compare) {
  // The comparison gets positions, not strings, so it reads whatever lines the swaps have put
  // there by then.
  QuickSortIndexes(
      l, r, [&](int a, int b) { return compare(*this, a, b); },
      [&](int a, int b) {
        if (a != b) ExchangeItems(a, b);
      });
}

void TStringList::Sort() {
  CustomSort([](TStringList& list, int a, int b) {
    return list.CompareStrings(list.items_[static_cast<std::size_t>(a)].text,
                               list.items_[static_cast<std::size_t>(b)].text);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  // A sorted list is left as it is, since another order would break Find. Callers that must sort
  // it again clear sorted_ first.
  if (sorted_ || GetCount() <= 1) return;
  Changing();
  QuickSort(0, GetCount() - 1, compare);
  Changed();
}

void TStringList::SetSorted(bool value) {
  if (sorted_ == value) return;
  // Sorts while sorted_ is still false, because CustomSort does nothing once it is set. Duplicates
  // already in the list stay.
  if (value) Sort();
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (caseSensitive_ == value) return;
  caseSensitive_ = value;
  if (sorted_) {
    // The old order may not fit the new comparison, so the flag is lifted for the time of the
    // sort.
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}

void TStringList::SetCapacity(int value) {
  if (value < GetCount()) throw EStringListError(Format(SListCapacityError, {value}));
  // reserve does not shrink a vector, so a smaller value that still covers the count gives no
  // memory back.
  items_.reserve(static_cast<std::size_t>(value));
}

}  // namespace kx
