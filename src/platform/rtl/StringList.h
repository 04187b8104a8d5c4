// The platform's string list: TStrings, the abstract list of texts each with an object slot, and
// TStringList, the stored list with sorting, duplicate policy and change notification.
// Text forms (Text, CommaText, DelimitedText, name=value lines) and loading and saving with an
// encoding are those of the platform. The default comparison is the locale's string sort
// (Locale.h), without case unless CaseSensitive is set.
// The Linux build answers the line break with CR LF, as the original platform wrote its files.
// An object slot is an untyped pointer-sized value: the list never owns or frees what it holds.
// The strings adapter is the platform's hook for an outside view of a list (automation); nothing
// in the Linux build provides one, so it is only kept and told when it is attached and detached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace kx {

enum TDuplicates : std::uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

inline constexpr StringView sLineBreak = u"\r\n";

// The value an object slot holds.
using TStringsObject = void*;

class TStrings;

// An outside view of a string list: told which list it serves when it is attached, and when it is
// detached (replaced, cleared or the list freed).
class IStringsAdapter : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5B0E8C7A-3D41-4F6B-9E2A-7C1D8F4A6B35}");
  virtual void ReferenceStrings(TStrings* S) = 0;
  virtual void ReleaseStrings() = 0;
};

class TStrings {
 public:
  TStrings();
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;
  virtual ~TStrings();

  virtual String ClassName() const { return u"TStrings"; }

  // Item access. An index outside 0..Count-1 raises EStringListError "List index out of bounds (%d)".
  virtual int GetCount() const = 0;
  int Count() const { return GetCount(); }
  virtual String Get(int index) const = 0;
  virtual void Put(int index, StringView s);
  virtual TStringsObject GetObject(int index) const;
  virtual void PutObject(int index, TStringsObject object);
  String operator[](int index) const { return Get(index); }

  virtual int Add(StringView s);
  virtual int AddObject(StringView s, TStringsObject object);
  void Append(StringView s) { Add(s); }
  virtual void AddStrings(const TStrings& strings);
  void AddStrings(const std::vector<String>& strings);
  virtual void Assign(const TStrings& source);
  virtual void Insert(int index, StringView s) = 0;
  virtual void InsertObject(int index, StringView s, TStringsObject object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);

  virtual int IndexOf(StringView s) const;
  int IndexOfName(StringView name) const;
  int IndexOfObject(TStringsObject object) const;
  // Same strings, compared exactly, in the same order.
  bool Equals(const TStrings& other) const;

  // Name=value lines.
  String GetName(int index) const;
  String GetValue(StringView name) const;
  // A non-empty value replaces or adds the line; an empty value deletes it.
  void SetValue(StringView name, StringView value);
  String GetValueFromIndex(int index) const;
  void SetValueFromIndex(int index, StringView value);
  char16_t NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char16_t c) { nameValueSeparator_ = c; }

  // Text forms.
  String GetTextStr() const;
  virtual void SetTextStr(StringView text);
  String GetCommaText() const;
  void SetCommaText(StringView text);
  String GetDelimitedText() const;
  void SetDelimitedText(StringView text);
  char16_t Delimiter() const { return delimiter_; }
  void SetDelimiter(char16_t c) { delimiter_ = c; }
  char16_t QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char16_t c) { quoteChar_ = c; }
  bool StrictDelimiter() const { return strictDelimiter_; }
  void SetStrictDelimiter(bool v) { strictDelimiter_ = v; }
  const String& LineBreak() const { return lineBreak_; }
  void SetLineBreak(StringView s) { lineBreak_ = String(s); }
  bool TrailingLineBreak() const { return trailingLineBreak_; }
  void SetTrailingLineBreak(bool v) { trailingLineBreak_ = v; }

  // Loading and saving. Without an encoding, loading detects a UTF-8 or UTF-16 byte-order mark
  // and otherwise reads DefaultEncoding; saving uses the encoding of the last load, or
  // DefaultEncoding, and writes its byte-order mark when WriteBOM is set.
  // A file that cannot be opened raises EFOpenError, one that cannot be written EFCreateError.
  void LoadFromBytes(const TBytes& bytes, const TEncoding* encoding = nullptr);
  TBytes SaveToBytes(const TEncoding* encoding = nullptr) const;
  void LoadFromFile(StringView fileName, const TEncoding* encoding = nullptr);
  void SaveToFile(StringView fileName, const TEncoding* encoding = nullptr) const;
  // The stream forms read from the stream's position to its end and write at its position.
  void LoadFromStream(TStream& stream, const TEncoding* encoding = nullptr);
  void SaveToStream(TStream& stream, const TEncoding* encoding = nullptr) const;
  // The encoding of the last load; none before one. Shared encodings are kept as they are,
  // others are copied, so the caller may free what it passed.
  const TEncoding* Encoding() const { return encoding_; }
  // The process default code page's encoding unless one was set.
  const TEncoding* DefaultEncoding() const;
  void SetDefaultEncoding(const TEncoding* encoding);
  bool WriteBOM() const { return writeBOM_; }
  void SetWriteBOM(bool v) { writeBOM_ = v; }

  // Changes between BeginUpdate and the matching EndUpdate notify once, at the bracket.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  std::vector<String> ToStringArray() const;
  std::vector<TStringsObject> ToObjectArray() const;

  const Ref<IStringsAdapter>& StringsAdapter() const { return stringsAdapter_; }
  // Releases the adapter held before and references the new one to this list.
  void SetStringsAdapter(const Ref<IStringsAdapter>& value);

  virtual int GetCapacity() const { return GetCount(); }
  virtual void SetCapacity(int) {}

 protected:
  // Compares two strings the way IndexOf and IndexOfName match them.
  virtual int CompareStrings(StringView s1, StringView s2) const;
  virtual void SetUpdateState(bool) {}
  [[noreturn]] static void ErrorIndex(int index);
  String BuildDelimited(char16_t delimiter, char16_t quoteChar, bool strict) const;
  void ParseDelimited(StringView text, char16_t delimiter, char16_t quoteChar, bool strict);
  [[noreturn]] static void Error(StringView message);

 private:
  char16_t delimiter_ = u',';
  char16_t quoteChar_ = u'"';
  char16_t nameValueSeparator_ = u'=';
  bool strictDelimiter_ = false;
  bool trailingLineBreak_ = true;
  bool writeBOM_ = true;
  String lineBreak_{sLineBreak};
  int updateCount_ = 0;
  const TEncoding* encoding_ = nullptr;
  std::unique_ptr<TEncoding> ownedEncoding_;
  const TEncoding* defaultEncoding_ = nullptr;
  std::unique_ptr<TEncoding> ownedDefaultEncoding_;
  Ref<IStringsAdapter> stringsAdapter_;
};

using TStringListSortCompare = std::function<int(class TStringList& list, int index1, int index2)>;

class TStringList : public TStrings {
 public:
  TStringList() = default;
  ~TStringList() override = default;

  String ClassName() const override { return u"TStringList"; }

  int GetCount() const override { return static_cast<int>(items_.size()); }
  String Get(int index) const override;
  void Put(int index, StringView s) override;
  TStringsObject GetObject(int index) const override;
  void PutObject(int index, TStringsObject object) override;

  int Add(StringView s) override;
  int AddObject(StringView s, TStringsObject object) override;
  void Insert(int index, StringView s) override;
  void InsertObject(int index, StringView s, TStringsObject object) override;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;

  // Binary search of a sorted list. True when found; Index is the match (the first of equal
  // strings under dupAccept) or the place where S would go.
  virtual bool Find(StringView s, int& index) const;
  int IndexOf(StringView s) const override;

  virtual void Sort();
  virtual void CustomSort(const TStringListSortCompare& compare);

  bool Sorted() const { return sorted_; }
  virtual void SetSorted(bool value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates value) { duplicates_ = value; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value);

  int GetCapacity() const override { return static_cast<int>(items_.capacity()); }
  void SetCapacity(int value) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  // The comparison of the list's order: the locale's string sort, with or without case.
  int CompareStrings(StringView s1, StringView s2) const override;

 protected:
  void Changed();
  void Changing();
  void SetUpdateState(bool updating) override;
  virtual void InsertItem(int index, StringView s, TStringsObject object);
  void ExchangeItems(int index1, int index2);

 private:
  struct Item {
    String text;
    TStringsObject object = nullptr;
  };
  void CheckIndex(int index) const;
  void QuickSort(int l, int r, const TStringListSortCompare& compare);

  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

}  // namespace kx
