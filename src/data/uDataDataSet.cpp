/*
 * Presents the data items of a collection as dataset records, with a navigator holding the
 * position. Reading runs from the navigator's current item through the shared parameter row into
 * the record buffer, then calculated fields and the filter follow. Posting runs back from buffer
 * to row to item, validates the item, and then either saves it at once or queues it in fUpdates
 * when updates are cached. Items deleted under cached updates wait in fDeleted until they are
 * applied or cancelled. The collection and navigator are created together on first use, and fRecNo
 * follows the navigator as a zero-based position. Closing applies what is still queued before the
 * collections are emptied.
 */
#include "data/uDataDataSet.h"

#include <algorithm>
#include <cstring>

#include "app/KxDialogs.h"
#include "backend/iBusinessFields.h"
#include "core/iDateTime.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"
#include "core/uRegex.h"
#include "data/uFieldParameters.h"
#include "bo/uMonikerData.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/ui/Forms.h"
#include "platform/win/DebugOutput.h"
#include "platform/rtl/Variants.h"

namespace kx {

namespace {

inline constexpr StringView SDataDataSetUnit = u"data/uDataDataSet";
// ItemReference copies a whole pointer into a bookmark of this width, so it must not be smaller
// than a pointer.
inline constexpr std::size_t DataBookmarkSize = 8;

// Runs its action when the scope ends, by return or by exception. Several guards in one scope run
// in reverse order of declaration, which some methods below depend on. The action should not
// throw, because an exception leaving a destructor terminates the program.
template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F AAction) : fAction(AAction) {}
  ~TScopeExit() { fAction(); }
  // A copy would run the action a second time.
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F fAction;
};

// A static inside the function is built on the first call, so callers do not depend on the order
// in which globals are initialised.
TKxFocusHighlightSeam& FocusSeam() {
  static TKxFocusHighlightSeam seam;
  return seam;
}

// Field types whose definitions carry no size.
bool IsFixedSizeType(TFieldType AType) {
  switch (AType) {
    case ftUnknown:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
    case ftLargeint:
      return true;
    // Types not listed count as sized: a wide string described with size 50 keeps 50 in its
    // definition, while an integer gets 0 whatever its description says.
    default:
      return false;
  }
}

// Several data types share one field type, for example dtBytes, dtVarBytes and dtBlob all give
// ftBlob, so the mapping cannot be reversed. An unmapped type gives ftUnknown, which
// IsFixedSizeType then treats as having no size.
TFieldType DataTypeToFieldType(TKxDataType AType) {
  switch (AType) {
    case dtString: return ftWideString;
    case dtSmallint: return ftSmallint;
    case dtInteger: return ftInteger;
    case dtWord: return ftWord;
    case dtBoolean: return ftBoolean;
    case dtFloat: return ftFloat;
    case dtCurrency: return ftCurrency;
    case dtBCD: return ftBCD;
    case dtDate: return ftDate;
    case dtTime: return ftTime;
    case dtDateTime: return ftDateTime;
    case dtBytes:
    case dtVarBytes:
    case dtBlob: return ftBlob;
    case dtAutoInc: return ftAutoInc;
    case dtMemo: return ftWideMemo;
    case dtGraphic: return ftGraphic;
    case dtFmtMemo: return ftFmtMemo;
    case dtTypedBinary: return ftTypedBinary;
    case dtCursor: return ftCursor;
    case dtInt64: return ftLargeint;
    default: return ftUnknown;
  }
}

// The bookmark is the item's address and not its key. It identifies this one object and means
// nothing once that object has been destroyed.
TBookmark ItemReference(TKxDataItem* AItem) {
  TBookmark bookmark(DataBookmarkSize, 0);
  std::memcpy(bookmark.data(), &AItem, sizeof(AItem));
  return bookmark;
}

// Copies no more bytes than the bookmark has; a shorter one leaves the remaining bytes of the
// address zero.
std::intptr_t BookmarkAddress(const TBookmark& ABookmark) {
  std::intptr_t address = 0;
  std::memcpy(&address, ABookmark.data(), std::min(ABookmark.size(), sizeof(address)));
  return address;
}

}  // namespace

// ---- The focus-highlight seam ----

void SetFocusHighlightSeam(TKxFocusHighlightSeam ASeam) { FocusSeam() = std::move(ASeam); }

// False while no seam is installed, so callers need not test for one.
bool FocusHighlightOn() { return FocusSeam().IsOn && FocusSeam().IsOn(); }

void FlashActiveControl() {
  if (FocusSeam().FlashActiveControl) FocusSeam().FlashActiveControl();
}

TFieldType DataDataSetFieldType(TKxDataType AType) { return DataTypeToFieldType(AType); }
bool DataDataSetFixedSizeType(TFieldType AType) { return IsFixedSizeType(AType); }

// ---- Cached updates ----

TKxDataUpdateBucket::TKxDataUpdateBucket(TKxDataItem* AItem) : TKxBucket(TVarRec(static_cast<void*>(AItem))) {}

// Null while the bucket belongs to no update collection. Apply and Cancel use the result without a
// test, so they may be called only on a bucket that is in the dataset's fUpdates.
TKxDataDataSet* TKxDataUpdateBucket::DataSet() const {
  auto* owner = dynamic_cast<TKxDataUpdateCollection*>(GetOwner());
  return owner != nullptr ? owner->DataSet() : nullptr;
}

// Carries out one queued change. The bucket leaves the queue after the delete or save has
// succeeded, so an exception keeps it there for a later attempt.
void TKxDataUpdateBucket::Apply() {
  TKxDataDataSet* dataSet = DataSet();
  TKxDataItem* item = DataItem();
  if (fState.Contains(uoDelete)) {
    // An object still in state osNew was not stored yet, so there is nothing to delete in storage.
    // Items that are not TKxMonikerData are treated as stored.
    bool isNew = false;
    if (auto* moniker = dynamic_cast<TKxMonikerData*>(item)) {
      isNew = moniker->Moniker()->GetBusinessObject()->GetState().Contains(osNew);
    }
    if (!isNew) dataSet->DeleteItem(item);
    // AddCachedUpdate moved the item into fDeleted when the delete was queued, so that is where it
    // is removed from.
    dataSet->fDeleted->Remove(item);
  } else {
    dataSet->SaveItem(item);
  }
  // Kept as the last statement because the bucket takes itself out of its owner; nothing after it
  // should touch this object.
  dataSet->fUpdates->Remove(this);
}

// Undoes one queued change in one of three ways: an inserted item is discarded, a deleted one goes
// back to the main collection, an edited one is refreshed. uoNew is tested first, because an item
// inserted and then edited carries both uoNew and uoUpdate and must be discarded, not refreshed.
void TKxDataUpdateBucket::Cancel() {
  TKxDataDataSet* dataSet = DataSet();
  TKxDataItem* item = DataItem();
  // Takes back the selection mark that RegisterUpdate set under the same option.
  if (dataSet->Options().Contains(doAutoSelectOnPost)) item->SetSelected(false);
  if (fState.Contains(uoNew)) {
    dataSet->DiscardNewItem(item);
    dataSet->Collection()->Remove(item);
  } else if (fState.Contains(uoDelete)) {
    item->SetCollection(dataSet->Collection());
  } else {
    // With doNoRefresh set RefreshItem does nothing, and the item keeps its edited values.
    dataSet->RefreshItem(item);
  }
  dataSet->fUpdates->Remove(this);
}

// Compares addresses, not keys. AddCachedUpdate looks here before adding, which keeps it to one
// bucket per item.
TKxDataUpdateBucket* TKxDataUpdateCollection::FindItem(const TKxDataItem* AItem) {
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    if (Buckets(i)->DataItem() == AItem) return Buckets(i);
  }
  return nullptr;
}

// ---- TKxDataDataSet ----

TKxDataDataSet::TKxDataDataSet(TComponent* AOwner)
    : TKxCustomDataSet(AOwner),
      fRow(std::make_unique<TKxParameters>()),
      fUpdates(std::make_unique<TKxDataUpdateCollection>(this)),
      fFakeFields(std::make_unique<TKxParameters>()),
      fEventHandlers(MakeRef<TKxDataSetNotifyEventHandlers>()) {
  // Built right away, unlike the main collection, so InternalOpen and AddCachedUpdate can use
  // fDeleted without testing it.
  Ref<TKxDataCollection> deleted = MakeRef<TKxDataCollection>(this);
  fDeleted = Ref<IKxCustomDataCollection>(deleted.get());
}

// Closing comes first, while the collections and the update queue still exist, because
// InternalClose applies pending updates. After that the buckets go before the items they refer to,
// and the navigator before the collection it walks.
TKxDataDataSet::~TKxDataDataSet() {
  Destroying();
  try {
    Close();
  } catch (const Exception& e) {
    // Applying pending updates can fail here. The error is logged instead of passed on, because an
    // exception must not leave a destructor.
    DebugOutput(e.Message());
  }
  fUpdates->Clear();
  fUpdates.reset();
  if (fDeleted) fDeleted->Clear();
  fDeleted = nullptr;
  fNavigator = nullptr;
  if (fCollection) {
    Ref<IKxDisposable> disposable;
    // Disposal comes before Clear, so the collection still has its items when it is told to shut
    // down.
    if (Supports<IKxDisposable>(fCollection.get(), disposable)) disposable->Dispose();
    fCollection->Clear();
  }
  fCollection = nullptr;
  fFakeFields.reset();
  fRow.reset();
  fLinkedDatasetList = nullptr;
}

// Each cast selects the base subobject for the requested interface; with several bases their
// addresses can differ, so returning a plain this would be wrong. Other identifiers go to the base
// class.
HRESULT TKxDataDataSet::QueryInterface(const TGUID& AIID, void** AObj) {
  if (AIID == IKxOwnGetInvalidBookmaks::IID) {
    *AObj = static_cast<IKxOwnGetInvalidBookmaks*>(this);
    return S_OK;
  }
  if (AIID == IKxDatasetEvents::IID) {
    *AObj = static_cast<IKxDatasetEvents*>(this);
    return S_OK;
  }
  if (AIID == IKxValidationCharObject::IID) {
    *AObj = static_cast<IKxValidationCharObject*>(this);
    return S_OK;
  }
  return TKxCustomDataSet::QueryInterface(AIID, AObj);
}

// Creates the collection on first use, and the navigator in the same step already bound to it.
// Code that has called this can rely on fNavigator too.
const Ref<IKxCustomDataCollection>& TKxDataDataSet::Collection() {
  if (!fCollection) {
    fCollection = CreateCollection();
    fNavigator = CreateNavigator();
    fNavigator->SetCollection(fCollection);
  }
  return fCollection;
}

const Ref<IKxDataCollectionNavigator>& TKxDataDataSet::Navigator() {
  // Called for its side effect of creating fNavigator.
  Collection();
  return fNavigator;
}

// Const methods come through here and through Nav. The cast is needed because the first call may
// have to create the collection.
IKxCustomDataCollection* TKxDataDataSet::Col() const { return const_cast<TKxDataDataSet*>(this)->Collection().get(); }

IKxDataCollectionNavigator* TKxDataDataSet::Nav() const {
  return const_cast<TKxDataDataSet*>(this)->Navigator().get();
}

// CheckInactive bars the change on an open dataset, so RegisterUpdate works in a single mode from
// open to close.
void TKxDataDataSet::SetCachedUpdates(bool AValue) {
  CheckInactive();
  fCachedUpdates = AValue;
}

void TKxDataDataSet::SetReadOnly(bool AValue) {
  CheckInactive();
  fReadOnly = AValue;
}

// The cursor is set to the active record before Resync, because Resync refills the buffers around
// the cursor position.
void TKxDataDataSet::ResyncWhenActive() {
  if (!Active()) return;
  UpdateCursorPos();
  Resync(0);
}

// DoOnCalcFields looks the name up at each calculation, so a resync is enough to refill the
// values. The calculated field itself is not created here; InternalOpen does that for default
// fields.
void TKxDataDataSet::SetGroupFieldName(const String& AValue) {
  fGroupFieldName = AValue;
  if (Grouped()) ResyncWhenActive();
}

void TKxDataDataSet::SetSelectFieldName(const String& AValue) {
  fSelectFieldName = AValue;
  ResyncWhenActive();
}

void TKxDataDataSet::SetGroupKeyName(const String& AValue) {
  Collection()->SetGroupKeyName(AValue);
  if (Grouped()) ResyncWhenActive();
}

void TKxDataDataSet::SetGrouped(bool AValue) {
  Collection()->SetGrouped(AValue);
  if (AValue) ResyncWhenActive();
}

Ref<IKxKeysDefinition> TKxDataDataSet::GetKeysDefinition() { return Collection()->GetKeysDefinition(); }

void TKxDataDataSet::SetKeysDefinition(const Ref<IKxKeysDefinition>& AValue) {
  Collection()->SetKeysDefinition(AValue);
  // New keys can move records only when the collection is sorted, so an unsorted one needs no
  // resync.
  if (Active() && Collection()->GetSorted()) {
    UpdateCursorPosition();
    Resync(0);
  }
}

void TKxDataDataSet::EndGroupUpdate() {
  Collection()->EndGroupUpdate();
  if (Active() && Grouped()) Resync(0);
}

// ---- Opening and closing ----

void TKxDataDataSet::InternalOpen() {
  ProfilerEnter(u"InternalOpen");
  LogEvent(llEnter, u"InternalOpen", String());
  TScopeExit done([this] {
    LogEvent(llLeave, u"InternalOpen", String());
    ProfilerExit(u"InternalOpen");
  });
  if (ComponentState().Contains(csDesigning)) RaiseDatabaseError(SNotAllowedInDesignMode, this, 0);
  InitBookmarkSize();
  InternalInitFieldDefs();
  if (GetDefaultFields(this)) {
    CreateFields();
    PerfectFields();
    // Turns a new field into a calculated one and attaches it to the dataset. If that fails the
    // field is deleted and opening goes on without it. The kind matters later, since
    // DoOnCalcFields writes only to calculated fields.
    auto addCalcField = [this](TField* AField, const String& AName) {
      try {
        AField->SetFieldName(AName);
        AField->SetFieldKind(fkCalculated);
        AField->SetDataSet(this);
      } catch (const Exception&) {
        delete AField;
      }
    };
    // A field that already has this name is kept and none is added; the same holds for the
    // selection field below.
    if (!fGroupFieldName.empty() && FindField(fGroupFieldName) == nullptr) {
      addCalcField(new TIntegerField(this), fGroupFieldName);
    }
    if (!fSelectFieldName.empty() && FindField(fSelectFieldName) == nullptr) {
      addCalcField(new TBooleanField(this), fSelectFieldName);
    }
  }
  BindFields(true);
  InitRecordLayout(true);
  fFakeFields->Clear();
  TStringList names;
  for (TField* field : Fields()) {
    if (field->FieldKind() != fkData) continue;
    // Fake fields get parameters in fFakeFields and are filled by event handlers, while the other
    // data fields are named for the row that exchanges values with the items.
    if (IsFakeFieldName(field->FieldName())) {
      if (TKxParameter* param = FieldToParameter(field)) fFakeFields->Add(param);
    } else {
      names.Add(field->FieldName());
    }
  }
  PrepareRow(&names, Row());
  // Items move between the main and the deleted collection with SetCollection, so both are given
  // the same data pointer.
  fDeleted->SetDataPointer(Collection()->GetDataPointer());
  BeginGroupUpdate();
  {
    // Calls the collection directly and not this class's EndGroupUpdate, which may also resync.
    // The guard closes the group update even if DoOpen raises.
    TScopeExit endUpdate([this] { Collection()->EndGroupUpdate(); });
    DoOpen();
  }
  // -1 stands for the position before the first record. InternalFirst may then replace it with the
  // position of the ID given to OpenWithSeek.
  fRecNo = -1;
  fIsOpen = true;
  InternalFirst();
}

void TKxDataDataSet::InternalClose() {
  ProfilerEnter(u"InternalClose");
  LogEvent(llEnter, u"InternalClose", String());
  TScopeExit done([this] {
    LogEvent(llLeave, u"InternalClose", String());
    ProfilerExit(u"InternalClose");
  });
  TKxCustomDataSet::InternalClose();
  // Whatever happens to the pending updates, the dataset ends closed and its collections empty.
  TScopeExit clear([this] {
    fUpdates->Clear();
    if (fCollection) fCollection->Clear();
    fDeleted->Clear();
    InitRecordLayout(false);
    BindFields(false);
    if (DefaultFields()) DestroyFields();
  });
  if (fNavigator) fNavigator->MoveFirstBeforeClose();
  // Cleared before ApplyUpdates, which then saves the queued changes but skips its resync, as the
  // dataset is already closing.
  fIsOpen = false;
  DoClose();
  ApplyUpdates();
}

// ---- Field definitions ----

bool TKxDataDataSet::IsFakeFieldName(StringView AName) {
  // Letter case is ignored, and a name consisting of the prefix alone also counts. The length test
  // comes first so that a shorter name is rejected before it is cut.
  return AName.size() >= SFakeFieldPrefix.size() && SameText(AName.substr(0, SFakeFieldPrefix.size()), SFakeFieldPrefix);
}

// Exactly one dot is required: a calculated field named Order.Total qualifies, while Total and
// Order.Client.Name do not.
bool TKxDataDataSet::IsDottedCalcField(const TField* AField) {
  if (AField->FieldKind() != fkCalculated) return false;
  const String name = AField->FieldName();
  return std::count(name.begin(), name.end(), u'.') == 1;
}

// Builds the field definitions from the structure returned for the wanted names and, where fields
// already exist, completes them from the same descriptions. Display formats and labels that were
// already set are kept, but size, alignment and float precision follow the description.
void TKxDataDataSet::InternalInitFieldDefs() {
  ProfilerEnter(u"InternalInitFieldDefs");
  TScopeExit done([this] { ProfilerExit(u"InternalInitFieldDefs"); });
  FieldDefs().Clear();
  TStringList names;
  for (TField* field : Fields()) {
    // Besides real data fields, visible calculated fields with a one-dot name are also looked up
    // in the structure.
    const bool data = field->FieldKind() == fkData && !IsFakeFieldName(field->FieldName());
    if (data || (field->Visible() && IsDottedCalcField(field))) names.Add(field->FieldName());
  }
  // With no fields yet, just the definitions are built here; PerfectFields completes the fields
  // after CreateFields has made them.
  const bool hasFields = FieldCount() > 0;
  if (Ref<IKxFieldsStructure> structure = GetFieldsStructure(&names)) {
    for (std::int32_t i = 0; i < structure->GetCount(); ++i) {
      const TKxBusinessFieldDescRecord& desc = *structure->GetDesc(i);
      const TFieldType type = DataTypeToFieldType(desc.DataType);
      const int size = IsFixedSizeType(type) ? 0 : desc.Size;
      FieldDefs().Add(desc.Name, type, size, false);
      if (!hasFields) continue;
      TField* field = FindField(desc.Name);
      if (field == nullptr) continue;
      if (field->Size() != size) field->SetSize(size);
      auto* numeric = dynamic_cast<TNumericField*>(field);
      auto* dateTime = dynamic_cast<TDateTimeField*>(field);
      if (numeric != nullptr && numeric->DisplayFormat().empty()) numeric->SetDisplayFormat(desc.fDisplayFormat);
      if (dateTime != nullptr && dateTime->DisplayFormat().empty()) dateTime->SetDisplayFormat(desc.fDisplayFormat);
      field->SetAlignment(FieldAlignmentToAlignment(desc.Alignment));
      // A label equal to the field name means that none was set, so the described label may
      // replace it.
      if (field->DisplayLabel() == field->FieldName()) field->SetDisplayLabel(desc.fDisplayLabel);
      if (auto* floatField = dynamic_cast<TFloatField*>(field)) {
        floatField->SetPrecision(desc.Precision);
        // The numeric branch above has already tried the described format, so this builds one from
        // size and precision when that was empty as well.
        if (floatField->DisplayFormat().empty()) floatField->SetDisplayFormat(BuildNumberFormat(desc.Size, desc.Precision));
        // Durations kept in seconds are shown through DurationGetText unless the field already has
        // its own handler.
        if (desc.Kind.Contains(fkDurationInS) && !field->OnGetText) {
          field->OnGetText = TFieldGetTextEvent::Of<&TKxDataDataSet::DurationGetText>(this);
        }
      }
    }
  }
  // Fake fields are defined by the fields themselves.
  for (TField* field : Fields()) {
    if (field->FieldKind() != fkData || !IsFakeFieldName(field->FieldName())) continue;
    FieldDefs().Add(field->FieldName(), field->DataType(), IsFixedSizeType(field->DataType()) ? 0 : field->Size(), false);
  }
  // The settings the fields format their texts with.
  const TFormatSettings& settings = FormatSettings();
  for (TField* field : Fields()) {
    if (auto* dateTime = dynamic_cast<TDateTimeField*>(field)) {
      // Only fields that were not looked up in the structure, such as fake or undotted calculated
      // ones, fall back to the short date format.
      if (names.IndexOf(field->FieldName()) < 0 && dateTime->DisplayFormat().empty()) {
        dateTime->SetDisplayFormat(settings.ShortDateFormat);
      }
    } else if (auto* floatField = dynamic_cast<TFloatField*>(field)) {
      String format = floatField->DisplayFormat();
      // A comma anywhere in a float format turns on thousand separators, so 0.00 becomes 0.00,
      // with the comma at the end. A format that already has one is left alone, as is any format
      // when the locale defines no separator.
      if (format.find(u',') == String::npos && settings.ThousandSeparator != 0) {
        if (format.empty()) format = BuildNumberFormat(floatField->DisplayWidth(), floatField->Precision());
        floatField->SetDisplayFormat(format + u",");
      }
    }
  }
  // Called last, so the handler sees the finished settings and can override them.
  if (OnCorrectField) {
    for (TField* field : Fields()) OnCorrectField(this, field);
  }
}

// Gives an empty text when the text is wanted for editing and not for display. Float fields pass
// their precision on to the formatter, other numeric fields are formatted with precision 0, and
// any remaining type shows its plain string.
void TKxDataDataSet::DurationGetText(TField* Sender, String& Text, bool DisplayText) {
  if (!DisplayText) {
    Text.clear();
    return;
  }
  if (auto* floatField = dynamic_cast<TFloatField*>(Sender)) {
    Text = CFxDateTime::FormatDurationInS(floatField->AsFloat(), floatField->Precision(), false);
  } else if (dynamic_cast<TNumericField*>(Sender) != nullptr) {
    Text = CFxDateTime::FormatDurationInS(Sender->AsInteger(), 0, false);
  } else {
    Text = Sender->AsString();
  }
}

// Completes fields that CreateFields has just made, since InternalInitFieldDefs ran before they
// existed. A missing structure leaves them unchanged.
void TKxDataDataSet::PerfectFields() {
  TStringList names;
  for (TField* field : Fields()) {
    if (field->FieldKind() == fkData) names.Add(field->FieldName());
  }
  Ref<IKxFieldsStructure> structure = GetFieldsStructure(&names);
  if (!structure) return;
  for (std::int32_t i = 0; i < structure->GetCount(); ++i) {
    const TKxBusinessFieldDescRecord& desc = *structure->GetDesc(i);
    TField* field = FindField(desc.Name);
    if (field == nullptr) continue;
    if (field->DisplayLabel() == field->FieldName()) field->SetDisplayLabel(desc.fDisplayLabel);
    field->SetDisplayWidth(desc.DisplayWidth);
    // Writable means persistent and not an extra field marked fkAutoRO; fkAutoRO on a code below
    // FirstExtraFieldCode has no effect. CollectWritableParams skips read-only fields, so this
    // also decides which values can reach an item.
    field->SetReadOnly(!desc.Kind.Contains(fkPersistent) ||
                       (desc.Code >= FirstExtraFieldCode && desc.Kind.Contains(fkAutoRO)));
  }
}

void TKxDataDataSet::CreateDefaultFields() {
  // Existing fields are kept as they are; the defaults are created only for a dataset that has
  // none.
  if (FieldCount() != 0) return;
  InitFieldDefs();
  CreateFields();
  PerfectFields();
}

bool TKxDataDataSet::IsValidChar(const String& AFieldName, char16_t AKey) {
  // Input is accepted wherever no rule is found: for an empty or fake name, a calculated field, a
  // missing description or an empty pattern.
  if (Trim(AFieldName).empty() || IsFakeFieldName(AFieldName)) return true;
  if (TField* field = FindField(AFieldName); field != nullptr && field->FieldKind() == fkCalculated) return true;
  TStringList names;
  names.Add(AFieldName);
  Ref<IKxFieldsStructure> structure = GetFieldsStructure(&names);
  if (!structure || structure->GetCount() != 1) return true;
  const String& validChars = structure->GetDesc(0)->ValidChars;
  if (Trim(validChars).empty()) return true;
  // The pattern is matched against the single typed character and not the whole text. With [0-9]
  // the key 7 passes and a letter is refused.
  return KRLRegEx::Match(String(1, AKey), validChars);
}

// ---- Fetching ----

TGetResult TKxDataDataSet::GetRecord(TRecordBuffer ABuffer, TGetMode AGetMode, bool ADoCheck) {
  ProfilerEnter(u"GetRecord");
  TScopeExit done([this] { ProfilerExit(u"GetRecord"); });
  fFieldValueFromBusinessObjectToDatasetLastErrorText.clear();
  try {
    // An empty collection ends here, before the navigator is used and without changing fRecNo.
    if (Col()->IsEmpty()) return grEOF;
    IKxDataCollectionNavigator* navigator = Nav();
    TGetResult result = grOK;
    bool accepted = true;
    // Repeats the move while the filter rejects records. If the second of three records is
    // rejected, gmNext from the first gives the third. The loop ends at an accepted record, at
    // either end of the data, or on an error.
    do {
      result = grOK;
      accepted = true;
      switch (AGetMode) {
        case gmCurrent:
          if (navigator->IsBOF()) {
            result = grBOF;
          } else if (navigator->IsEOF()) {
            result = grEOF;
          }
          break;
        case gmNext:
          navigator->MoveNext();
          if (navigator->IsEOF()) result = grEOF;
          break;
        case gmPrior:
          navigator->MovePrevAndGetResult(result);
          break;
      }
      if (result == grOK) {
        try {
          InitRecordBookmark(ABuffer);
          ItemToBuffer(navigator->GetCurrentItem(), ABuffer);
          // Calculated fields are filled before the filter runs, so a filter can test them.
          GetCalcFields(ABuffer);
          accepted = RecordFilter(ABuffer);
          // gmCurrent does not move, so repeating would test the same record forever; a rejected
          // current record is therefore reported as an error.
          if (AGetMode == gmCurrent && !accepted) result = grError;
        } catch (const Exception& e) {
          // The result code carries no message, so the text is kept here until the next fetch
          // clears it.
          fFieldValueFromBusinessObjectToDatasetLastErrorText = e.Message();
          result = grError;
        }
      }
    } while (result == grOK && !accepted);
    UpdateRecNo(result, ADoCheck, fRecNo);
    return result;
  } catch (...) {
    return grError;
  }
}

// Keeps the stored position in step with the fetch result. With three records, grOK gives 0 to 2,
// grBOF gives -1 and grEOF gives 3. An error leaves the previous value.
void TKxDataDataSet::UpdateRecNo(TGetResult AResult, bool ADoCheck, std::int32_t& ARecNo) {
  switch (AResult) {
    case grOK:
      ARecNo = Nav()->GetCurrent();
      break;
    case grBOF:
      ARecNo = -1;
      break;
    case grEOF:
      ARecNo = RecordCount();
      break;
    case grError:
      if (ADoCheck) RaiseDatabaseError(SNoRecords, this, 0);
      break;
  }
}

void TKxDataDataSet::InitRecordBookmark(TRecordBuffer ABuffer) {
  SetBookmarkFlag(ABuffer, bfCurrent);
  TBytes bookmark = Nav()->GetBookmarkBytes();
  // SetBookmarkData gets a bare pointer without a length, so the bytes are brought to the full
  // width first, padded with zeros if short.
  bookmark.resize(DataBookmarkSize, 0);
  SetBookmarkData(ABuffer, bookmark.data());
}

TBookmark TKxDataDataSet::ItemToBookmark(TKxDataItem* AItem) { return ItemReference(AItem); }

// The item fills the shared row, the row fills the buffer, and fake fields come last so that their
// handler can read the real values already placed in this buffer.
void TKxDataDataSet::ItemToBuffer(TKxDataItem* AItem, TRecordBuffer ABuffer) {
  AItem->GetFieldValues(Row());
  ParamsToBuffer(Row(), ABuffer, true, false);
  GetFakeFieldValues(ABuffer);
}

// When OpenWithSeek has set an ID and it is found, the position stays there and the ID is kept as
// the sign of success. Otherwise the ID is cleared and the navigator goes before the first record.
void TKxDataDataSet::InternalFirst() {
  fRecNo = -1;
  if (!fIDForOpen.empty() && Nav()->InternalFirstGotoID(fRecNo, fIDForOpen)) return;
  fIDForOpen.clear();
  Nav()->MoveToBOF();
}

// The position past the last record, from which a gmPrior fetch reaches the last one.
void TKxDataDataSet::InternalLast() {
  fRecNo = RecordCount();
  Nav()->MoveToEOF();
}

// Any failure is reported as a missing bookmark in the form of a database error; a KxError also
// passes on its code.
void TKxDataDataSet::InternalGotoBookmark(const TBookmark& ABookmark) {
  try {
    Nav()->GotoBookmark(ABookmark, fRecNo);
  } catch (const KxError& e) {
    RaiseDatabaseError(SDataBookmarkNotFound, this, e.ErrorCode());
  } catch (const Exception&) {
    RaiseDatabaseError(SDataBookmarkNotFound, this, 0);
  }
}

bool TKxDataDataSet::GetCanModify() const { return TKxCustomDataSet::GetCanModify() && !fReadOnly; }

int TKxDataDataSet::RecordCount() const { return Col()->RecordCount(); }

void TKxDataDataSet::UpdateCursorPosition() {
  if (State() != dsInactive) UpdateCursorPos();
}

// Turns the zero-based position into a one-based number: 4 gives 5. A position before the first
// record shows as 1 if there are records, and as 0 if there are none.
int TKxDataDataSet::RecNo() const {
  const_cast<TKxDataDataSet*>(this)->UpdateCursorPosition();
  if (fRecNo == -1 && RecordCount() > 0) return 1;
  return fRecNo + 1;
}

void TKxDataDataSet::SetRecNo(int AValue) {
  CheckBrowseMode();
  // Numbers outside 1 to RecordCount are ignored without an error, and no scroll event is raised
  // for them.
  if (AValue < 1 || AValue > RecordCount()) return;
  DoBeforeScroll();
  // Runs at the end of the method, after Resync, so handlers see the new record in the buffers.
  TScopeExit after([this] { DoAfterScroll(); });
  fRecNo = AValue - 1;
  Nav()->SetCurrent(AValue - 1);
  Resync(0);
}

// False in one case only: the dataset is filtered and its master's dataset has a filter handler of
// its own. SeekID uses this to decide whether it may search by sort key.
bool TKxDataDataSet::IsSequenced() const {
  if (!Filtered()) return true;
  TDataSource* master = MasterSource();
  if (master == nullptr || master->DataSet() == nullptr) return true;
  return !master->DataSet()->OnFilterRecord;
}

bool TKxDataDataSet::BookmarkValid(const TBookmark& ABookmark) const { return Col()->Exists(ABookmark); }

// Compares addresses, so 0 means the same item, but the sign says nothing about which record comes
// first on screen. An empty bookmark ranks above a set one, and two empty ones are equal.
int TKxDataDataSet::CompareBookmarks(const TBookmark& ABookmark1, const TBookmark& ABookmark2) const {
  const bool nil1 = ABookmark1.empty();
  const bool nil2 = ABookmark2.empty();
  if (nil1 && nil2) return 0;
  if (nil1) return 1;
  if (nil2) return -1;
  const std::intptr_t a = BookmarkAddress(ABookmark1);
  const std::intptr_t b = BookmarkAddress(ABookmark2);
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool TKxDataDataSet::GetFieldData(const TField* AField, void* ABuffer, bool ANativeFormat) const {
  const bool result = TKxCustomDataSet::GetFieldData(AField, ABuffer, ANativeFormat);
  if (!result) return false;
  const TDataSetState state = State();
  // In these states the buffer in use is valid without a current record. In the others, Bof and
  // Eof together mean that there is no record, so the value is reported as absent.
  if (state == dsInsert || state == dsCalcFields || state == dsFilter || fFakeFieldsBuffer != nullptr) return true;
  return !(Bof() && Eof());
}

bool TKxDataDataSet::GetActiveRecBuf(TRecordBuffer& ARecBuf) const {
  // While a fake-field handler runs, field access is sent to the buffer being processed, which
  // need not be the active record.
  if (fFakeFieldsBuffer != nullptr) {
    ARecBuf = fFakeFieldsBuffer;
    return true;
  }
  return TKxCustomDataSet::GetActiveRecBuf(ARecBuf);
}

TCustomForm* TKxDataDataSet::FindParentForm() {
  TCustomForm* form = TKxCustomDataSet::FindParentForm();
  // The handler's answer replaces the base result, even when it is null.
  if (OnParentForm) form = OnParentForm();
  return form;
}

// With direct reading on, fetches the value straight from the item, so it can be newer than the
// copy in the record buffer. The base call comes first, and its result stands whenever one of the
// early returns is taken.
void TKxDataDataSet::DirectReadField(const TField* AField, std::uint8_t* AData) {
  TKxCustomDataSet::DirectReadField(AField, AData);
  if (!DirectFieldReading()) return;
  const TDataSetState state = State();
  const bool editing = state == dsEdit || state == dsInsert || state == dsSetKey;
  // While a record is edited its buffer holds the user's values, not the item's.
  if (editing) return;
  Assert(!AField->IsBlob(), SDataDataSetUnit, __LINE__);
  TKxDataItem* item = GetActiveItem();
  if (item == nullptr) return;
  TKxDataType dataType;
  if (!FieldTypeToDataType(AField->DataType(), dataType)) return;
  // An empty parameter of the field's type: reading the field itself would come back here.
  TKxParameters params;
  TKxParameter* param = TKxParameters::CreateFromDataType(dataType, AField->FieldName());
  params.Add(param);
  item->GetFieldValues(&params);
  ParameterToFieldBuffer(param, AField, AData);
}

// ---- Current and active item, bookmarks ----

TKxDataItem* TKxDataDataSet::GetCurrentItem() {
  // A record being inserted has no item yet, and fAfterInsertCalcFields covers the calculation
  // made for it in DoAfterInsert. Callers must expect null.
  if (State() == dsInactive || State() == dsInsert || Nav()->IsEmpty() || fAfterInsertCalcFields) return nullptr;
  UpdateCursorPosition();
  // The navigator can stand before or after the data while the active buffer still shows a real
  // record; Resync brings the two together. This is skipped in dsCalcFields, because GetRecord
  // itself calculates fields and a resync would fetch again from inside a fetch.
  if (State() != dsCalcFields && Nav()->GetStatus() != nsBrowse && ActiveBuffer() != nullptr &&
      GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
    Resync(0);
  }
  return Nav()->GetCurrentItem();
}

// Finds the item through the bookmark in the active buffer, so the navigator does not move. It
// calls the base GetActiveRecBuf on purpose, passing by the redirection used for fake fields.
TKxDataItem* TKxDataDataSet::GetActiveItem() {
  if (Nav()->IsEmpty()) return nullptr;
  TRecordBuffer buffer;
  if (!TKxCustomDataSet::GetActiveRecBuf(buffer)) return nullptr;
  TBytes bookmark(BookmarkSize(), 0);
  GetBookmarkData(buffer, bookmark.data());
  TKxDataItem* item = nullptr;
  Col()->GetDataItemByBookmark(bookmark, item);
  return item;
}

// Returns the item behind the current bookmark, not a bookmark; null if there is no bookmark or no
// item is found for it.
TKxDataItem* TKxDataDataSet::GetDataBookmark() {
  const TBookmark bookmark = GetBookmark();
  if (bookmark.empty()) return nullptr;
  TKxDataItem* item = nullptr;
  Col()->GetDataItemByBookmark(bookmark, item);
  return item;
}

// Needs a non-null item, as its bookmark is taken from it directly.
void TKxDataDataSet::SetDataBookmark(TKxDataItem* AItem) { GotoBookmark(AItem->AsDataBookmark()); }

Ref<IKxListOfMonikers> TKxDataDataSet::DoGetAllMonikers() {
  Ref<IKxListOfMonikers> list = CFxCollectionsFactory<Ref<IKxBusinessMoniker>>::NewList();
  Ref<IKxDataItemList> items = Col()->GetAllItems();
  for (std::int32_t i = 0; i < items->GetCount(); ++i) {
    // Items of other kinds are left out, so the list can be shorter than the collection.
    if (auto* moniker = dynamic_cast<TKxMonikerData*>(items->GetItem(i))) list->Add(moniker->Moniker());
  }
  return list;
}

bool TKxDataDataSet::HasActiveFetchedRecord() const {
  // The flag test excludes buffers that do not stand for a fetched record, such as one being
  // inserted.
  return WindowRecordCount() > 0 && ActiveBuffer() != nullptr && GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

// ---- Locate and Seek ----

bool TKxDataDataSet::RecordMatches(const std::vector<TField*>& AFields, const Variant& AKeyValues,
                                   TLocateOptions AOptions) {
  for (std::size_t i = 0; i < AFields.size(); ++i) {
    TField* field = AFields[i];
    // A single field is compared with the value itself; with several, the value is an array in
    // field order, so the second field uses element 1.
    const Variant value = AFields.size() == 1 ? AKeyValues : VarArrayGet(AKeyValues, {static_cast<int>(i)});
    if (field->DataType() == ftWideString) {
      // A null key matches only a null field, so it is not confused with an empty string.
      if (VarIsNull(value)) {
        if (!field->IsNull()) return false;
        continue;
      }
      String text = field->AsString();
      const String key = VarToStr(value);
      // Partial matching cuts the field's text to the key's length: Smithson is compared as Smith
      // for the key Smith. A text shorter than the key is not cut and so does not match.
      if ((AOptions & (1u << loPartialKey)) != 0 && text.size() > key.size()) text.resize(key.size());
      const int compared = (AOptions & (1u << loCaseInsensitive)) != 0 ? AnsiCompareText(text, key) : AnsiCompareStr(text, key);
      if (compared != 0) return false;
    } else if (!(field->Value() == value)) {
      return false;
    }
  }
  return true;
}

bool TKxDataDataSet::Locate(StringView AKeyFields, const Variant& AKeyValues, TLocateOptions AOptions) {
  CheckBrowseMode();
  if (!HasActiveFetchedRecord()) return false;
  const std::vector<TField*> fields = GetFieldList(AKeyFields);
  // A lookup by the single field ID first uses the collection's own search; a miss there still
  // goes on to the scan.
  if (fields.size() == 1 && AKeyFields == u"ID" && SeekID(VarToStr(AKeyValues))) return true;
  // Testing the current record first means a match on it moves nothing. After that the scan starts
  // at the first record, not at the current one.
  if (RecordMatches(fields, AKeyValues, AOptions)) return true;
  DisableControls();
  TScopeExit enable([this] { EnableControls(); });
  const TBookmark remembered = GetBookmark();
  First();
  while (!Eof()) {
    if (RecordMatches(fields, AKeyValues, AOptions)) return true;
    Next();
  }
  // Returns to the starting record after a failed scan, provided its bookmark still exists.
  if (!remembered.empty() && BookmarkValid(remembered)) GotoBookmark(remembered);
  return false;
}

bool TKxDataDataSet::Seek(const String& AKey, TKxSeekFlags AFlags) {
  ProfilerEnter(u"Seek");
  TScopeExit done([this] { ProfilerExit(u"Seek"); });
  // Passed in as the current position and updated by the collection. The cursor follows it even
  // when the key was not found, and stays put if the collection left it unchanged.
  TBytes bookmark = GetBookmark();
  const bool found = Col()->Seek(AKey, AFlags, bookmark);
  GotoBookmark(bookmark);
  return found;
}

bool TKxDataDataSet::SeekID(const String& AID) {
  ProfilerEnter(u"SeekID");
  TScopeExit done([this] { ProfilerExit(u"SeekID"); });
  // Here the ID is used as the sort key, and the result of Seek is final: the slower search by ID
  // below is not tried after a miss.
  if (IsSequenced() && Col()->GetSorted() && Col()->GetOrder() == 0) return Seek(AID, TKxSeekFlags());
  if (IsEmptyOID(AID)) return false;
  TBytes bookmark;
  if (!Col()->SeekID(AID, bookmark)) return false;
  GotoBookmark(bookmark);
  return true;
}

void TKxDataDataSet::FindInSort(const String& ASortValue) {
  Nav()->FindInSort(ASortValue);
  // The navigator has moved on its own, so the buffers and the scroll event must be brought up to
  // date by hand.
  if (HasActiveFetchedRecord()) {
    Resync(ResyncMode({rmExact}));
    DoAfterScroll();
  }
}

// InternalFirst reads the ID during Open and clears it if it is not found. A non-empty ID after
// Open therefore means success, and the position is set to it again because filling the buffers
// may have moved the navigator.
void TKxDataDataSet::OpenWithSeek(const String& AID, bool ADoResync) {
  fIDForOpen = AID;
  // Without this, a later First would return to the ID and not go to the first record.
  TScopeExit clear([this] { fIDForOpen.clear(); });
  Open();
  if (ADoResync) {
    if (!fIDForOpen.empty()) {
      Nav()->SetPositionToID(fRecNo, fIDForOpen);
    } else {
      Nav()->MoveFirst();
    }
    Resync(0);
  }
}

// Puts a set of bookmarks into record order by walking the dataset from first to last. Bookmarks
// the walk does not meet, such as those of filtered-out records, are missing from the result.
Ref<IKxBookmarkList> TKxDataDataSet::SortBookmarkList(const Ref<IKxHashSet<TBytes>>& ABookmarks) {
  Ref<IKxBookmarkList> result = CFxSpecializedCollectionsFactory::NewBookmarkList();
  DisableControls();
  TScopeExit enable([this] { EnableControls(); });
  const TBookmark remembered = GetBookmark();
  // Declared after the guard that enables the controls, so the cursor is back in place before they
  // refresh.
  TScopeExit restore([this, &remembered] {
    if (!remembered.empty()) GotoBookmark(remembered);
  });
  First();
  while (!Eof()) {
    const TBookmark bookmark = GetBookmark();
    if (ABookmarks->Contains(bookmark)) result->Add(bookmark);
    Next();
  }
  return result;
}

// Collects the addresses of the collection's present items and returns the given bookmarks that
// are not among them. The cursor is not moved, and the input set is left unchanged.
Ref<IKxHashSet<TBytes>> TKxDataDataSet::GetInvalidBookmarks(const Ref<IKxHashSet<TBytes>>& ABookmarkList) {
  Ref<IKxHashSet<TBytes>> present = CFxHashSetFactory<TBytes>::New();
  Ref<IKxDataItemList> items = Col()->GetAllItems();
  for (std::int32_t i = 0; i < items->GetCount(); ++i) present->Add(ItemToBookmark(items->GetItem(i)));
  Ref<IKxHashSet<TBytes>> invalid = CFxHashSetFactory<TBytes>::New();
  ABookmarkList->Each([&](const TBytes& ABookmark) {
    if (!present->Contains(ABookmark)) invalid->Add(ABookmark);
  });
  return invalid;
}

// ---- Dataset events ----

void TKxDataDataSet::InvokeHandlers(TKxDataSetNotifyEventType AType) { fEventHandlers->Invoke(AType, this); }

void TKxDataDataSet::AddEvent(const Ref<IKxDataSetNotifyEventHandler>& AEvent) {
  fEventHandlers->Add(Ref<IKxEventHandler<TKxDataSetNotifyEventType>>(AEvent.get()));
}

void TKxDataDataSet::RemoveEvent(const Ref<IKxDataSetNotifyEventHandler>& AEvent) {
  fEventHandlers->Remove(Ref<IKxEventHandler<TKxDataSetNotifyEventType>>(AEvent.get()));
}

// In the after events the base class acts first and the registered handlers follow; the before
// events below use the opposite order.
void TKxDataDataSet::DoAfterCancel() {
  TKxCustomDataSet::DoAfterCancel();
  InvokeHandlers(neAfterCancel);
}
void TKxDataDataSet::DoAfterClose() {
  TKxCustomDataSet::DoAfterClose();
  InvokeHandlers(neAfterClose);
}
void TKxDataDataSet::DoAfterDelete() {
  TKxCustomDataSet::DoAfterDelete();
  InvokeHandlers(neAfterDelete);
}
void TKxDataDataSet::DoAfterEdit() {
  TKxCustomDataSet::DoAfterEdit();
  InvokeHandlers(neAfterEdit);
}
void TKxDataDataSet::DoAfterInsert() {
  {
    // The flag makes GetCurrentItem return null while the new record is calculated, as it would
    // otherwise give the item of a neighbouring record. The inner block clears it before any
    // after-insert handler runs.
    fAfterInsertCalcFields = true;
    TScopeExit reset([this] { fAfterInsertCalcFields = false; });
    if (ActiveBuffer() != nullptr) GetCalcFields(ActiveBuffer());
  }
  TKxCustomDataSet::DoAfterInsert();
  InvokeHandlers(neAfterInsert);
}
void TKxDataDataSet::DoAfterOpen() {
  TKxCustomDataSet::DoAfterOpen();
  InvokeHandlers(neAfterOpen);
}
void TKxDataDataSet::DoAfterPost() {
  TKxCustomDataSet::DoAfterPost();
  InvokeHandlers(neAfterPost);
}
void TKxDataDataSet::DoAfterScroll() {
  TKxCustomDataSet::DoAfterScroll();
  InvokeHandlers(neAfterScroll);
}
// Registered handlers run before the base class, so one that raises stops the operation before the
// base event is reached.
void TKxDataDataSet::DoBeforeCancel() {
  InvokeHandlers(neBeforeCancel);
  TKxCustomDataSet::DoBeforeCancel();
}
void TKxDataDataSet::DoBeforeClose() {
  InvokeHandlers(neBeforeClose);
  TKxCustomDataSet::DoBeforeClose();
}
void TKxDataDataSet::DoBeforeDelete() {
  InvokeHandlers(neBeforeDelete);
  TKxCustomDataSet::DoBeforeDelete();
}
void TKxDataDataSet::DoBeforeEdit() {
  InvokeHandlers(neBeforeEdit);
  TKxCustomDataSet::DoBeforeEdit();
}
void TKxDataDataSet::DoBeforeInsert() {
  InvokeHandlers(neBeforeInsert);
  TKxCustomDataSet::DoBeforeInsert();
}
void TKxDataDataSet::DoBeforeOpen() {
  InvokeHandlers(neBeforeOpen);
  TKxCustomDataSet::DoBeforeOpen();
}
void TKxDataDataSet::DoBeforePost() {
  InvokeHandlers(neBeforePost);
  TKxCustomDataSet::DoBeforePost();
}
void TKxDataDataSet::DoBeforeScroll() {
  InvokeHandlers(neBeforeScroll);
  TKxCustomDataSet::DoBeforeScroll();
}

// Fills the group and selection fields from the navigator's item, which GetRecord has moved to the
// record being read, and then lets the base class raise the calculation event. The inner block
// keeps the time of that event out of the profile.
void TKxDataDataSet::DoOnCalcFields() {
  ProfilerEnter(u"DoOnCalcFields2");
  {
    TScopeExit done([this] { ProfilerExit(u"DoOnCalcFields2"); });
    TKxDataItem* item = Nav()->IsEmpty() ? nullptr : Nav()->GetCurrentItem();
    if (item != nullptr) {
      if (!fGroupFieldName.empty() && Col()->GetGrouped()) {
        // The kind is tested so that a data field which happens to have this name is not
        // overwritten.
        if (TField* field = FindField(fGroupFieldName); field != nullptr && field->FieldKind() == fkCalculated) {
          field->SetAsInteger(item->GroupID());
        }
      }
      if (!fSelectFieldName.empty()) {
        if (TField* field = FindField(fSelectFieldName); field != nullptr && field->FieldKind() == fkCalculated) {
          field->SetAsBoolean(item->Selected());
        }
      }
    }
  }
  TKxCustomDataSet::DoOnCalcFields();
}

// ---- Writing ----

void TKxDataDataSet::ShowWarning(const String& ACaption, const String& AText) {
  ShowMessageEx(ACaption, AText, mdWarning, FindParentForm(), false, 0);
}

bool TKxDataDataSet::AskYesNo(const String& ACaption, const String& AText) {
  return MessageBoxShow(ACaption, AText, mdConfirm, mdbYesNo, 0, TMsgDlgParams(), FindParentForm(), false, 0) ==
         mrYes;
}

// Gathers copies of the parameters that may be written, for one field or, when AField is null, for
// the whole dataset. Copies leave the shared row untouched by what the receiver does.
void TKxDataDataSet::CollectWritableParams(TKxParameters* AParams, TField* AField, bool AFromFakeFields) {
  AParams->Clear();
  TKxParameters* source = AFromFakeFields ? fFakeFields.get() : Row();
  const int start = AField != nullptr ? Fields().IndexOf(AField) : 0;
  for (int i = start < 0 ? 0 : start; i < Fields().Count(); ++i) {
    TField* field = Fields()[i];
    // Ends the loop right after the requested field. A field that is not in the list starts the
    // loop at 0 and stops at once, which gives an empty result.
    if (AField != nullptr && field != AField) break;
    if (field->FieldKind() != fkData || field->ReadOnly()) continue;
    if (TKxParameter* param = source->ParamByName(field->FieldName())) AParams->Add(param->Clone());
  }
}

void TKxDataDataSet::BufferToItem(TKxDataItem* AItem, TRecordBuffer ABuffer) {
  // With doNoUpdate the item receives nothing, and the fake-field handler is not called either.
  if (fOptions.Contains(doNoUpdate)) return;
  BufferToParams(Row(), ABuffer, true);
  TKxParameters params;
  CollectWritableParams(&params, nullptr, false);
  if (params.Count() > 0) {
    try {
      AItem->SetFieldValues(&params);
    } catch (const KxError& e) {
      // A refused change is shown to the user here and becomes a silent abort, so InternalPost
      // does not report it again. Other errors go up unchanged.
      if (e.ErrorCode() != KxErrValueChangeNotAllowed) throw;
      ShowWarning(String(SKxWarningCaption), String(SKxChangeNotAllowed));
      throw EAbort(SOperationAborted);
    }
  }
  // Runs after the item has accepted its values, so the handler is not called for a refused
  // record.
  SetFakeFieldValues(ABuffer, nullptr);
}

void TKxDataDataSet::GetFakeFieldValues(TRecordBuffer ABuffer) {
  if (fFakeFields->Count() == 0 || !OnGetFakeFields) return;
  // Fields read inside the handler must come from the record being filled, which GetActiveRecBuf
  // ensures through this pointer. The guard resets it even if the handler raises.
  fFakeFieldsBuffer = ABuffer;
  TScopeExit reset([this] { fFakeFieldsBuffer = nullptr; });
  OnGetFakeFields(this, fFakeFields.get());
  ParamsToBuffer(fFakeFields.get(), ABuffer, true, false);
}

// Passes edited fake values to the handler, for one field or for all of them if AField is null.
// Read-only fields are left out, and the handler is not called when nothing remains.
void TKxDataDataSet::SetFakeFieldValues(TRecordBuffer ABuffer, TField* AField) {
  if (fFakeFields->Count() == 0 || !OnSetFakeFields) return;
  TKxParameters params;
  CollectWritableParams(&params, AField, true);
  if (params.Count() == 0) return;
  fFakeFieldsBuffer = ABuffer;
  TScopeExit reset([this] { fFakeFieldsBuffer = nullptr; });
  BufferToParams(&params, ABuffer, true);
  OnSetFakeFields(this, &params);
}

void TKxDataDataSet::RefreshItem(TKxDataItem* AItem) {
  if (!fOptions.Contains(doNoRefresh) && AItem != nullptr) AItem->Refresh();
}

void TKxDataDataSet::SaveItem(TKxDataItem* AItem) {
  if (!fOptions.Contains(doNoSave)) AItem->Save();
}

void TKxDataDataSet::DoDeleteItem(TKxDataItem* AItem) {
  if (!fOptions.Contains(doNoDelete)) AItem->Delete();
}

String TKxDataDataSet::GetItemCaption(TKxDataItem* AItem) {
  String caption = AItem != nullptr ? AItem->GetDisplayName() : String();
  // Messages about an item without a display name carry the application's title.
  if (Trim(caption).empty()) caption = Application()->Title();
  return caption;
}

// Ends by raising in every case, so callers need no return after it.
void TKxDataDataSet::SoftValidateAbort() {
  if (OnSoftValidateAbort) OnSoftValidateAbort(this);
  throw EAbort(SOperationAborted);
}

// Tells two failures apart. If canSave is false the record is refused with a warning; a returned
// field name with canSave true is only a doubt, which the handler or the user may accept. Both
// refusals focus the field and raise EAbort, which ValidateNow turns into false.
void TKxDataDataSet::ValidateItem(TKxDataItem* AItem) {
  if (fOptions.Contains(doNoValidate)) return;
  bool canSave = true;
  String msg;
  const String fieldName = AItem->Validate(msg, canSave);
  if (!canSave) {
    if (msg.empty()) msg = String(SKxObjectCannotBeSaved);
    ShowWarning(GetItemCaption(AItem), msg);
    FocusControl(fieldName);
    throw EAbort(SOperationAborted);
  }
  if (!fieldName.empty() && !fOptions.Contains(doNoSoftValidate)) {
    // Starts as true, so a handler that leaves the flag alone lets the record through.
    bool perform = true;
    if (OnValidate) {
      OnValidate(this, msg, perform);
    } else {
      perform = AskYesNo(GetItemCaption(AItem), msg + u"\r\n" + GetSoftValidateQuestion());
    }
    if (!perform) {
      FocusControl(fieldName);
      SoftValidateAbort();
    }
  }
}

void TKxDataDataSet::ValidateDeleteItem(TKxDataItem* AItem) {
  if (fOptions.Contains(doNoValidateDelete)) return;
  bool canDelete = true;
  String msg;
  if (AItem->ValidateDelete(msg, canDelete)) return;
  // The check failed but deletion is still possible, so it becomes a question, or passes unasked
  // with doNoSoftDelete.
  if (canDelete) {
    if (fOptions.Contains(doNoSoftDelete)) return;
    bool perform = true;
    if (OnValidateDelete) {
      OnValidateDelete(this, msg, perform);
    } else {
      perform = AskYesNo(GetItemCaption(AItem), msg + u"\r\n" + String(SKxSoftDeleteQuestion));
    }
    if (!perform) throw EAbort(SOperationAborted);
    return;
  }
  if (OnValidateDelete) {
    // The handler decides by raising; its flag is not consulted.
    bool flag = false;
    OnValidateDelete(this, msg, flag);
    return;
  }
  const String text = msg + u"\r\n" + String(SKxCannotDeleteRecord);
  // The handler can replace the message box but not the outcome: the abort below follows either
  // way.
  bool show = true;
  if (OnItemValidateCannotDeleteMessage) OnItemValidateCannotDeleteMessage(this, text, show);
  if (show) ShowWarning(GetItemCaption(AItem), text);
  throw EAbort(SOperationAborted);
}

// Common end of insert, edit and delete. Cached updates are queued for ApplyUpdates; otherwise the
// change is carried out immediately.
void TKxDataDataSet::RegisterUpdate(TKxDataItem* AItem, TKxDataUpdateOperation AOperation) {
  if (fOptions.Contains(doAutoSelectOnPost)) AItem->SetSelected(true);
  if (fCachedUpdates) {
    AddCachedUpdate(AItem, AOperation);
    return;
  }
  if (AOperation == uoDelete) {
    // The deletion comes before the removal, so if it raises, the item is still in the collection.
    DeleteItem(AItem);
    Collection()->Remove(AItem);
  } else {
    SaveItem(AItem);
  }
}

// Merges a change with what is already queued for the item. Insert then edit gives one bucket with
// both marks; edit then delete gives one bucket in the same way; insert then delete leaves nothing
// queued.
void TKxDataDataSet::AddCachedUpdate(TKxDataItem* AItem, TKxDataUpdateOperation AOperation) {
  TKxDataUpdateBucket* bucket = fUpdates->FindItem(AItem);
  if (AOperation == uoDelete) {
    TKxDataUpdateOperations state;
    if (bucket != nullptr) {
      state = bucket->State();
      // The old bucket is replaced by a new one at the end of the queue, so the deletion is
      // applied after changes queued in between.
      fUpdates->Remove(bucket);
    }
    // The item was queued as new and has not been saved, so it can be dropped with nothing to
    // delete later.
    if (state.Contains(uoNew)) {
      DiscardNewItem(AItem);
      Collection()->Remove(AItem);
      return;
    }
    // Hides the item from the dataset but keeps it alive, so that Cancel can move it back.
    AItem->SetCollection(fDeleted);
    auto added = std::make_unique<TKxDataUpdateBucket>(AItem);
    state.Include(uoDelete);
    added->SetState(state);
    // The bucket is held by the unique pointer until this point, so an exception while setting it
    // up does not leak it.
    fUpdates->Add(added.release());
    return;
  }
  if (bucket == nullptr) {
    bucket = new TKxDataUpdateBucket(AItem);
    fUpdates->Add(bucket);
  }
  TKxDataUpdateOperations state = bucket->State();
  state.Include(AOperation);
  bucket->SetState(state);
}

// Takes the first bucket each time, because Apply removes its own bucket and the next one moves
// up. If one raises, it and those after it stay queued.
void TKxDataDataSet::ApplyUpdates() {
  while (fUpdates->GetCount() > 0) fUpdates->Buckets(0)->Apply();
  if (fIsOpen) {
    UpdateCursorPosition();
    Resync(0);
  }
}

// Works through the queue as ApplyUpdates does. The resync is needed because inserted items vanish
// and deleted ones return.
void TKxDataDataSet::CancelUpdates() {
  while (fUpdates->GetCount() > 0) fUpdates->Buckets(0)->Cancel();
  if (fIsOpen) {
    UpdateCursorPosition();
    Resync(0);
  }
}

void TKxDataDataSet::InternalAddRecord(TRecordBuffer ABuffer, bool AAppend) {
  TKxDataItem* item = NewDataItem();
  try {
    InsertDataItem(item, AAppend);
    // When the record is added without data, the item keeps the values it was created with.
    if (!fAppendRecordWithoutData) BufferToItem(item, ABuffer);
    RegisterUpdate(item, uoNew);
  } catch (...) {
    DiscardNewItem(item);
    Collection()->Remove(item);
    throw;
  }
}

// Adds the sentence about saving in interactive mode. Both paths raise, so control does not return
// to the caller.
void TKxDataDataSet::RaisePostError(const Exception& AError) {
  if (fInteractiveErrorMessages) {
    RaiseDatabaseError(AError.Message() + u"\r\n" + String(SKxCannotSaveRecord), this, 0);
  }
  RaiseDatabaseError(AError.Message(), this, 0);
}

void TKxDataDataSet::InternalPost() {
  const TDataSetState state = State();
  if (state != dsEdit && state != dsInsert && state != dsSetKey) return;
  TKxDataItem* item = nullptr;
  TKxDataUpdateOperation operation = uoUpdate;
  bool atEnd = false;
  try {
    if (state == dsEdit) {
      item = GetCurrentItem();
    } else {
      item = NewDataItem();
      // Read before the insertion, because inserting can change where the navigator stands; the
      // error path needs the earlier answer.
      atEnd = Nav()->IsEOF();
      InsertDataItem(item, atEnd);
      // Points the navigator at the new item, so the later steps and the resync find it as the
      // current record.
      Nav()->SetBookmarkBytes(ItemToBookmark(item));
      operation = uoNew;
    }
    if (!fAppendRecordWithoutData) BufferToItem(item, ActiveBuffer());
    // Validation works on the item, so it follows the transfer from the buffer, and it comes
    // before saving so that a refused record is not stored or queued.
    ValidateItem(item);
    RegisterUpdate(item, operation);
  } catch (const Exception& e) {
    // Only an inserted item is taken out again; an edited one belongs to the collection already.
    // If the insertion was at the end, the navigator is put back past the last record.
    if (state != dsEdit && item != nullptr) {
      DiscardNewItem(item);
      Collection()->Remove(item);
      if (atEnd) Nav()->MoveToNavigatorCountIncOne();
    }
    // Aborts, database errors and known KxErrors already have their final form and are passed on
    // with their type intact. Anything else is turned into a database error.
    if (dynamic_cast<const EAbort*>(&e) != nullptr || dynamic_cast<const EDatabaseError*>(&e) != nullptr) throw;
    if (auto* error = dynamic_cast<const KxError*>(&e); error != nullptr && error->Known()) throw;
    RaisePostError(e);
  }
  // Reached only after success, since each path through the catch block raises.
  Col()->PostFinished(item);
}

void TKxDataDataSet::InternalDelete() {
  ProfilerEnter(u"InternalDelete");
  TScopeExit done([this] { ProfilerExit(u"InternalDelete"); });
  TKxDataItem* item = GetCurrentItem();
  // Refuses by raising, so nothing has changed yet when a deletion is turned down.
  ValidateDeleteItem(item);
  RegisterUpdate(item, uoDelete);
  // Keeps the position inside the data after the last record is deleted: with three records and
  // position 2, the count drops to 2 and the position to 1. Deleting the only record gives -1.
  if (fRecNo >= RecordCount()) --fRecNo;
}

// Checks the record being edited without posting it. An edited item receives the buffer's values;
// for an insertion a temporary item is added, checked and removed again whatever the outcome. The
// result is false when validation aborted, since the user has been told by then.
bool TKxDataDataSet::ValidateNow() {
  const TDataSetState state = State();
  Assert(state == dsEdit || state == dsInsert || state == dsSetKey, SDataDataSetUnit, __LINE__);
  try {
    if (state == dsEdit) {
      TKxDataItem* item = GetCurrentItem();
      BufferToItem(item, ActiveBuffer());
      ValidateItem(item);
    } else {
      TKxDataItem* item = NewDataItem();
      const bool atEnd = Nav()->IsEOF();
      InsertDataItem(item, atEnd);
      // Runs before either catch block below, so the temporary item is gone by the time an error
      // is raised again.
      TScopeExit discard([&] {
        DiscardNewItem(item);
        Collection()->Remove(item);
        if (atEnd) Nav()->MoveToNavigatorCountIncOne();
      });
      Nav()->SetBookmarkBytes(ItemToBookmark(item));
      BufferToItem(item, ActiveBuffer());
      ValidateItem(item);
    }
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const EDatabaseError& e) {
    RaisePostError(e);
  }
}

// The flag makes posting skip the transfer from buffer to item, and the guard resets it so that
// later posts carry their data.
void TKxDataDataSet::AppendRecordWithoutData() {
  fAppendRecordWithoutData = true;
  TScopeExit reset([this] { fAppendRecordWithoutData = false; });
  AppendRecord({});
}

void TKxDataDataSet::InsertRecordWithoutData() {
  fAppendRecordWithoutData = true;
  TScopeExit reset([this] { fAppendRecordWithoutData = false; });
  // An empty dataset has no record to insert in front of, so the new one is appended.
  if (RecordCount() == 0) {
    AppendRecord({});
  } else {
    InsertRecord({});
  }
}

// ---- Focus and links ----

bool TKxDataDataSet::FocusControl(const String& AFieldName) {
  bool focused = false;
  // Tries the handler first, then the field's own control, and OnFocusControl only if no field has
  // this name. Errors are dropped, because ValidateItem calls this just before raising its abort
  // and another exception would take its place.
  try {
    if (OnBeforeFocusControl) {
      OnBeforeFocusControl(this, AFieldName, focused);
      if (focused && FocusHighlightOn()) FlashActiveControl();
    }
    if (!focused) {
      if (TField* field = FindField(AFieldName)) {
        field->FocusControl();
        if (FocusHighlightOn()) FlashActiveControl();
        focused = true;
      } else if (OnFocusControl) {
        OnFocusControl(this, AFieldName, focused);
      }
    }
  } catch (...) {
  }
  return focused;
}

// Does nothing here; NotifyLinkedDatasets calls it on each linked dataset with the sender and the
// code.
void TKxDataDataSet::LinkedDatasetNotification(TKxDataDataSet*, std::int32_t) {}

Ref<IKxDataCollectionNavigator> TKxDataDataSet::CreateNavigator() {
  Ref<TKxDataCollectionNavigator> navigator = MakeRef<TKxDataCollectionNavigator>();
  return Ref<IKxDataCollectionNavigator>(navigator.get());
}

// The list holds plain pointers, so a linked dataset must be taken out with RemoveLinkedDataset
// before it is destroyed. A null argument is ignored.
void TKxDataDataSet::AddLinkedDataset(TKxDataDataSet* ADataSet) {
  if (ADataSet == nullptr) return;
  if (!fLinkedDatasetList) fLinkedDatasetList = CFxCollectionsFactory<TKxDataDataSet*>::NewList();
  fLinkedDatasetList->Add(ADataSet);
}

void TKxDataDataSet::RemoveLinkedDataset(TKxDataDataSet* ADataSet) {
  if (fLinkedDatasetList) fLinkedDatasetList->Remove(ADataSet);
}

void TKxDataDataSet::NotifyLinkedDatasets(std::int32_t ACode) {
  if (!fLinkedDatasetList) return;
  for (std::int32_t i = 0; i < fLinkedDatasetList->GetCount(); ++i) {
    fLinkedDatasetList->GetItem(i)->LinkedDatasetNotification(this, ACode);
  }
}

// Moves the links and does not copy them: the source's list is empty afterwards.
void TKxDataDataSet::AssignLinks(TKxDataDataSet* ASource) {
  if (ASource == nullptr || !ASource->fLinkedDatasetList) return;
  while (ASource->fLinkedDatasetList->GetCount() > 0) {
    TKxDataDataSet* linked = ASource->fLinkedDatasetList->GetItem(0);
    // Added here before it is deleted from the source, so a failed addition does not lose the
    // link.
    AddLinkedDataset(linked);
    ASource->fLinkedDatasetList->Delete(0);
  }
}

}  // namespace kx
