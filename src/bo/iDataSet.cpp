/*
 * Turns fields into evaluator records, asks datasets about data protection, and keeps lists of
 * bookmarks. Both accessibility tests get the protection interface through one helper, so a nil
 * dataset and one without the interface are treated alike. A field's record is filled from its
 * type alone and does not ask data protection; a caller that must hide values has to test access
 * itself.
 */
#include "bo/iDataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Format.h"

namespace kx {

void TFieldToEvaluatorData::Clear() {
  DataType = ftUnknown;
  DataInt = 0;
  DataDouble = 0;
  DataString.clear();
  DataBoolean = false;
}

TFieldToEvaluatorData TFieldToEvaluatorData::FromField(const TField* AField) {
  TFieldToEvaluatorData data;
  if (AField == nullptr) return data;
  data.DataType = AField->DataType();
  switch (AField->DataType()) {
    case ftString:
    case ftVarBytes:
    case ftMemo:
    case ftWideString:
    case ftGuid:
      data.DataString = AField->AsString();
      break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
      data.DataInt = AField->AsInteger();
      break;
    case ftBoolean:
      data.DataBoolean = AField->AsBoolean();
      break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      data.DataDouble = AField->AsFloat();
      break;
    case ftDate:
    case ftTime:
    case ftDateTime:
      data.DataString = AField->AsString();
      data.DataDouble = AField->AsFloat();
      break;
    default:
      // The type was copied before the switch, so it is reset here; otherwise the record would
      // claim a type with no value filled in.
      data.DataType = ftUnknown;
      break;
  }
  return data;
}

namespace {

Ref<IKxDatasetDataProtection> ProtectionOf(TDataSet* ADataSet) {
  Ref<IKxDatasetDataProtection> protection;
  if (ADataSet != nullptr) Supports<IKxDatasetDataProtection>(static_cast<IInterface*>(ADataSet), protection);
  return protection;
}

}  // namespace

bool DataProtectionAccessible(TDataSet* ADataSet, TField* AField) {
  Ref<IKxDatasetDataProtection> protection = ProtectionOf(ADataSet);
  return !protection || protection->AccessibleByField(AField);
}

bool DataProtectionAccessible(TDataSet* ADataSet, const String& AFieldName, const String& AObjectLinkField) {
  Ref<IKxDatasetDataProtection> protection = ProtectionOf(ADataSet);
  return !protection || protection->Accessible(AFieldName, AObjectLinkField);
}

TObject* CFxBookmark::BookmarkToObject(const TBookmark& AInput) {
  // The length is checked before the copy, which would otherwise read past the end of a shorter
  // bookmark.
  if (AInput.size() != sizeof(std::uint64_t)) throw EKxDataSetException(SKxBookmarkSizeMismatch);
  TObject* object = nullptr;
  static_assert(sizeof(object) <= sizeof(std::uint64_t));
  std::memcpy(&object, AInput.data(), sizeof(object));
  return object;
}

int TKxBookmarks::Add(TBookmark ABookmark) {
  fItems.push_back(std::move(ABookmark));
  return Count() - 1;
}

// The range test comes before the cast, since -1 as size_t would become a huge index.
const TBookmark& TKxBookmarks::operator[](int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(Format(SListIndexError, {AIndex}));
  return fItems[static_cast<std::size_t>(AIndex)];
}

void TKxBookmarks::Delete(int AIndex) {
  (void)(*this)[AIndex];
  // The indexing above has already raised EListError for a bad index, so this iterator is valid.
  fItems.erase(fItems.begin() + AIndex);
}

// Entries that compare as 0 may change their relative order, because std::sort is not stable.
// AComparison must order consistently: if it is negative for (a, b), it must be positive for (b,
// a).
void TKxBookmarks::Sort(const TComparison& AComparison) {
  std::sort(fItems.begin(), fItems.end(),
            [&](const TBookmark& ALeft, const TBookmark& ARight) { return AComparison(ALeft, ARight) < 0; });
}

}  // namespace kx
