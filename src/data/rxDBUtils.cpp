/*
 * Finds a record by key values and copies one record's values into another dataset. The locate
 * resolves the key names to fields once, then tests record after record, field by field, with the
 * cursor itself doing the walking.
 */
#include "data/rxDBUtils.h"

#include <algorithm>

#include "core/iKRLStrings.h"
#include "platform/rtl/Locale.h"

namespace kx {

namespace {

// For a partial key the text is cut to the key's length, so key "Nov" finds "Novák" and an empty
// key matches any text. A text shorter than the key is compared whole.
bool FieldMatches(const TField* AField, const Variant& AValue, TLocateOptions AOptions) {
  const bool partial = (AOptions & (1u << loPartialKey)) != 0;
  const bool caseInsensitive = (AOptions & (1u << loCaseInsensitive)) != 0;
  switch (AField->DataType()) {
    case ftString:
    case ftWideString: {
      String text = AField->DataType() == ftString ? AField->AsString() : AField->AsWideString();
      const String key = VarToStr(AValue);
      if (partial && text.size() > key.size()) text.resize(key.size());
      if (AField->DataType() == ftString) {
        return (caseInsensitive ? AnsiCompareText(text, key) : AnsiCompareStr(text, key)) == 0;
      }
      return (caseInsensitive ? KRLString::CompareTextWithStringSort(text, key)
                              : KRLString::CompareStrWithStringSort(text, key)) == 0;
    }
    default:
      return AField->Value() == AValue;
  }
}

bool RecordMatches(const std::vector<TField*>& AFields, const Variant& AKeyValues, TLocateOptions AOptions) {
  // With one field the key is the bare value; with several it is an array in field order, whose
  // lower bound need not be 0.
  if (AFields.size() == 1) return FieldMatches(AFields[0], AKeyValues, AOptions);
  const int low = VarArrayLowBound(AKeyValues, 1);
  for (std::size_t i = 0; i < AFields.size(); ++i) {
    if (!FieldMatches(AFields[i], VarArrayGet(AKeyValues, {low + static_cast<int>(i)}), AOptions)) return false;
  }
  return true;
}

}  // namespace

bool DataSetLocateThrough(TDataSet* ADataSet, StringView AKeyFields, const Variant& AKeyValues,
                          TLocateOptions AOptions) {
  ADataSet->CheckBrowseMode();
  if (ADataSet->Bof() && ADataSet->Eof()) return false;
  const std::vector<TField*> fields = ADataSet->GetFieldList(AKeyFields);
  if (fields.empty()) return false;
  // A matching current record wins even when an earlier one matches too, and the cursor does not
  // move.
  if (RecordMatches(fields, AKeyValues, AOptions)) return true;
  bool found = false;
  ADataSet->DisableControls();
  try {
    // Taken before First, which loses the place to return to.
    const TBookmark bookmark = ADataSet->GetBookmark();
    ADataSet->First();
    while (!ADataSet->Eof()) {
      if (RecordMatches(fields, AKeyValues, AOptions)) {
        found = true;
        break;
      }
      ADataSet->Next();
    }
    if (!found && ADataSet->BookmarkValid(bookmark)) ADataSet->GotoBookmark(bookmark);
  } catch (...) {
    // Each DisableControls needs its EnableControls, on the failing path too, or bound controls
    // would stay frozen.
    ADataSet->EnableControls();
    throw;
  }
  ADataSet->EnableControls();
  return found;
}

void AssignRecord(TDataSet* ASource, TDataSet* ADest, bool AByName) {
  if (!IsEditMode(ADest->State())) DatabaseError(SNotEditing, ADest);
  if (AByName) {
    for (TField* field : ASource->Fields()) {
      // Source fields without a namesake in the destination are skipped.
      if (TField* target = ADest->FindField(field->FieldName())) target->SetValue(field->Value());
    }
    return;
  }
  // The shorter list sets the limit: with 5 and 3 definitions the first 3 pairs are copied. A pair
  // lacking a field on either side is skipped.
  const int count = std::min(ASource->FieldDefs().Count(), ADest->FieldDefs().Count());
  for (int i = 0; i < count; ++i) {
    TField* target = ADest->FindField(ADest->FieldDefs().Items(i)->GetName());
    TField* field = ASource->FindField(ASource->FieldDefs().Items(i)->GetName());
    if (target != nullptr && field != nullptr) target->SetValue(field->Value());
  }
}

}  // namespace kx
