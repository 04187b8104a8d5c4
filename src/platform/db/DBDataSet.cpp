// The data set: activation, fields and their binding, the buffer window, navigation, bookmarks,
// editing and the notices to data sources.
#include <algorithm>
#include <cstring>

#include "platform/db/DB.h"

namespace kx {

// Keeps a sliding window of record buffers over a cursor that descendants supply through the
// Internal methods and GetRecord. Opening runs InternalOpen and sizes the window from the attached
// data links; navigation, editing and bookmarks then move buffers or refill them through Resync.
// fActiveRecord is the user's row in the window, fCurrentRecord the row the underlying cursor
// stands on, so code that needs the cursor on the active row calls UpdateCursorPos first. Edits go
// through CheckBrowseMode, Post and Cancel, and state changes reach data sources through
// DataEvent, which DisableControls can hold back.
const TClassInfo& TDataSet::StaticClassInfo() {
  static const TClassInfo info(u"TDataSet", &TComponent::StaticClassInfo(),
                               {Published(u"Active", &TDataSet::Active, &TDataSet::SetActive),
                                Published(u"AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields),
                                Published(u"Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered),
                                Published(u"Filter", &TDataSet::Filter, &TDataSet::SetFilterText),
                                Published(u"ObjectView", &TDataSet::ObjectView, &TDataSet::SetObjectView),
                                PublishedEvent(u"BeforeOpen", &TDataSet::BeforeOpen),
                                PublishedEvent(u"AfterOpen", &TDataSet::AfterOpen),
                                PublishedEvent(u"BeforeClose", &TDataSet::BeforeClose),
                                PublishedEvent(u"AfterClose", &TDataSet::AfterClose),
                                PublishedEvent(u"BeforeInsert", &TDataSet::BeforeInsert),
                                PublishedEvent(u"AfterInsert", &TDataSet::AfterInsert),
                                PublishedEvent(u"BeforeEdit", &TDataSet::BeforeEdit),
                                PublishedEvent(u"AfterEdit", &TDataSet::AfterEdit),
                                PublishedEvent(u"BeforePost", &TDataSet::BeforePost),
                                PublishedEvent(u"AfterPost", &TDataSet::AfterPost),
                                PublishedEvent(u"BeforeCancel", &TDataSet::BeforeCancel),
                                PublishedEvent(u"AfterCancel", &TDataSet::AfterCancel),
                                PublishedEvent(u"BeforeDelete", &TDataSet::BeforeDelete),
                                PublishedEvent(u"AfterDelete", &TDataSet::AfterDelete),
                                PublishedEvent(u"BeforeScroll", &TDataSet::BeforeScroll),
                                PublishedEvent(u"AfterScroll", &TDataSet::AfterScroll),
                                PublishedEvent(u"BeforeRefresh", &TDataSet::BeforeRefresh),
                                PublishedEvent(u"AfterRefresh", &TDataSet::AfterRefresh),
                                PublishedEvent(u"OnCalcFields", &TDataSet::OnCalcFields),
                                PublishedEvent(u"OnNewRecord", &TDataSet::OnNewRecord),
                                PublishedEvent(u"OnEditError", &TDataSet::OnEditError),
                                PublishedEvent(u"OnPostError", &TDataSet::OnPostError),
                                PublishedEvent(u"OnDeleteError", &TDataSet::OnDeleteError),
                                PublishedEvent(u"OnFilterRecord", &TDataSet::OnFilterRecord)});
  return info;
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), fFields(this), fFieldDefs(this) {}

TDataSet::~TDataSet() {
  // Comes before the sources are detached: RemoveDataSource looks for csDestroying and then leaves
  // the window alone, instead of resizing it and fetching records for a set that is going away.
  Destroying();
  try {
    if (fState != dsInactive) {
      fState = dsInactive;
      fBuffers.clear();  // a descendant that allocated them has closed itself by now
    }
    while (!fDataSources.empty()) fDataSources.back()->SetDataSet(nullptr);
  } catch (...) {
    // Destructors never throw: a link's handler that fails while the set goes is ignored.
  }
  // Fields this set made go with it; persistent fields of other owners only leave it.
  while (fFields.Count() > 0) {
    // Takes fields from the end until the collection is empty, so every pass has to shorten it,
    // whether the field is deleted or only removed.
    TField* field = fFields.Fields(fFields.Count() - 1);
    if (field->Owner() == this || field->Owner() == nullptr) {
      delete field;
    } else {
      fFields.Remove(field);
      // The surviving field belongs to another owner and would otherwise keep pointing at a
      // destroyed set.
      field->fDataSet = nullptr;
    }
  }
}

HRESULT TDataSet::QueryInterface(const TGUID& AIID, void** AObj) {
  if (AIID == IInterface::IID) {
    *AObj = static_cast<IInterface*>(this);
    return S_OK;
  }
  *AObj = nullptr;
  return E_NOINTERFACE;
}

void TDataSet::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (auto* source = dynamic_cast<TDataSource*>(AComponent)) {
    // Drops the pointer to a source that is being freed, so that later notices in DataEvent do not
    // reach it.
    fDataSources.erase(std::remove(fDataSources.begin(), fDataSources.end(), source), fDataSources.end());
  }
}

// ---- Activation ----

void TDataSet::SetActive(bool AValue) {
  // The component model here has no reader of its own: loading counts as reading.
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) {
    // While properties are being read, the request is only remembered. Loaded carries it out once
    // the other properties, such as the filter, have their values.
    fStreamedActive = AValue;
    return;
  }
  if (Active() == AValue) return;
  if (AValue) {
    DoBeforeOpen();
    try {
      OpenCursor(false);
    } catch (...) {
      // In dsOpening the open is still under way and OpenCursorComplete does the cleanup. In other
      // states the half-open cursor is closed here; fState is set directly, so no state notice
      // goes out for a set that never became active.
      if (fState != dsOpening) {
        fState = dsInactive;
        CloseCursor();
      }
      throw;
    }
    // A descendant may leave the state at dsOpening to finish later; it then has to call
    // OpenCursorComplete itself.
    if (fState != dsOpening) OpenCursorComplete();
  } else {
    const bool destroying = ComponentState().Contains(csDestroying);
    if (!destroying) DoBeforeClose();
    // The state changes before the cursor closes, so data sources hear that the set is inactive
    // before the buffers are freed.
    SetState(dsInactive);
    CloseCursor();
    if (!destroying) DoAfterClose();
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // Goes through SetActive again, this time after the inherited Loaded, so the open runs with its
  // normal events and error handling.
  if (fStreamedActive) SetActive(true);
}

// With AInfoQuery true only the field definitions are read, with no window and no state change. In
// dsOpening nothing happens here, because OpenCursorComplete does the opening.
void TDataSet::OpenCursor(bool AInfoQuery) {
  if (AInfoQuery) {
    InternalInitFieldDefs();
  } else if (fState != dsOpening) {
    DoInternalOpen();
  }
}

void TDataSet::DoInternalOpen() {
  // Decided before InternalOpen, so fields created during the open do not count as fields that
  // were there beforehand.
  fDefaultFields = fFields.Count() == 0;
  InternalOpen();
  // Must precede UpdateBufferCount: the state is usually still dsInactive here, and
  // UpdateBufferCount returns at once for an inactive set whose open is not complete, which would
  // leave no window.
  fInternalOpenComplete = true;
  UpdateBufferCount();
  // Set after the window is filled, because the first record fetched goes through ActivateBuffers,
  // which clears fBOF.
  fBOF = true;
}

void TDataSet::OpenCursorComplete() {
  try {
    // An open left in dsOpening does its real work here; after an ordinary open the cursor is
    // ready and only the state and the events remain.
    if (fState == dsOpening) DoInternalOpen();
  } catch (...) {
    SetState(dsInactive);
    CloseCursor();
    throw;
  }
  if (fInternalOpenComplete) {
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    // Reached when the internal open never completed: the set goes back to inactive and AfterOpen
    // does not fire.
    SetState(dsInactive);
    CloseCursor();
  }
}

void TDataSet::CloseCursor() {
  // Cleared first, so an UpdateBufferCount during the close, in an inactive set, cannot build the
  // window again.
  fInternalOpenComplete = false;
  ClearBuffers();
  // The record buffers are freed while the cursor is still open; InternalClose comes after.
  SetBufListSize(0);
  InternalClose();
  fBufferCount = 0;
  fDefaultFields = false;
}

void TDataSet::InitFieldDefs() {
  // Definitions already read for an open set are kept. A closed set reads them anew on each call.
  if (fFieldDefs.Updated() && Active()) return;
  if (Active()) {
    InternalInitFieldDefs();
  } else {
    try {
      OpenCursor(true);
    } catch (...) {
      CloseCursor();
      throw;
    }
    // An info query may have opened resources in the descendant, so the cursor is closed on
    // success as well as on failure.
    CloseCursor();
  }
  fFieldDefs.SetUpdated(true);
}

void TDataSet::InitFieldDefsFromFields() {
  fFieldDefs.Clear();
  // Definitions follow the data fields, children below their object field.
  struct Builder {
    static void Add(TFieldDefs& ADefs, TField* AField) {
      // Calculated and lookup fields have no column behind them, so they get no definition;
      // internally calculated ones do, and are marked as such.
      if (AField->FieldKind() != fkData && AField->FieldKind() != fkInternalCalc) return;
      TFieldDef* def = ADefs.AddFieldDef();
      def->SetName(AField->FieldName());
      def->SetDataType(AField->DataType());
      def->SetSize(AField->Size());
      def->SetRequired(AField->Required());
      def->SetInternalCalcField(AField->FieldKind() == fkInternalCalc);
      if (auto* floatField = dynamic_cast<TFloatField*>(AField)) def->SetPrecision(floatField->Precision());
      if (auto* object = dynamic_cast<TObjectField*>(AField)) {
        // Recursion puts the children in the definition's own child list, so the nesting of the
        // fields is kept.
        for (TField* child : object->Fields()) Add(def->ChildDefs(), child);
      }
    }
  };
  for (TField* field : fFields) Builder::Add(fFieldDefs, field);
  fFieldDefs.SetUpdated(true);
}

void TDataSet::CreateFields() {
  for (int i = 0; i < fFieldDefs.Count(); ++i) {
    TFieldDef* def = fFieldDefs.Items(i);
    if (def->DataType() != ftUnknown) def->CreateField(this);
  }
}

std::vector<TFieldDefListEntry> TDataSet::FieldDefList() {
  std::vector<TFieldDefListEntry> list;
  struct Walker {
    static void Walk(std::vector<TFieldDefListEntry>& AList, TFieldDefs& ADefs, const String& APrefix) {
      for (int i = 0; i < ADefs.Count(); ++i) {
        TFieldDef* def = ADefs.Items(i);
        // Full names are dotted paths: a child CITY under ADDRESS is listed as ADDRESS.CITY.
        // BindFields compares them with the fields' full names.
        const String name = APrefix.empty() ? def->GetName() : APrefix + u"." + def->GetName();
        // A parent is listed before its children. BindFields may use the position in this list as
        // a field number, so the order matters.
        AList.push_back({name, def});
        if (def->HasChildDefs()) Walk(AList, def->ChildDefs(), name);
      }
    }
  };
  Walker::Walk(list, fFieldDefs, String());
  return list;
}

// Ties each field to its definition and lays out the calculated area. The counters start from zero
// on each call, so binding again gives the same layout; with ABinding false the fields lose their
// numbers, offsets and blob indexes.
void TDataSet::BindFields(bool ABinding) {
  fCalcFieldsSize = 0;
  fBlobFieldCount = 0;
  fHasCalcFields = false;
  const std::vector<TFieldDefListEntry> defs = ABinding ? FieldDefList() : std::vector<TFieldDefListEntry>();
  for (TField* field : FieldList()) {
    if (!ABinding) {
      field->fFieldNo = 0;
      field->fOffset = 0;
      field->fBlobIndex = -1;
      continue;
    }
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
      // The value -1 marks a field without a column, as opposed to 0 for one that is not bound.
      field->fFieldNo = -1;
      // The offset is the size reached so far. With data sizes of 8 and 4, the first field starts
      // at 0 and takes 9 bytes, the second starts at 9 and takes 5, and the area ends at 14.
      field->fOffset = fCalcFieldsSize;
      // One flag byte, then the data.
      fCalcFieldsSize = AddBufferSize(fCalcFieldsSize, AddBufferSize(field->DataSize(), 1));
      fHasCalcFields = true;
      continue;
    }
    // Such a field is computed, yet it still has a definition, so it goes on to the lookup below
    // instead of getting a slot in the calculated area.
    if (field->FieldKind() == fkInternalCalc) fHasCalcFields = true;
    const String fullName = field->FullName();
    const auto found = std::find_if(defs.begin(), defs.end(),
                                    [&](const TFieldDefListEntry& e) { return SameText(e.FullName, fullName); });
    if (found == defs.end()) DatabaseErrorFmt(SFieldNotFound, {field->DisplayName()}, this);
    TFieldDef* def = found->Def;
    // Types must match exactly, apart from three pairs where the definition is a narrower kind of
    // the field's type: fixed text with text, fixed wide text with wide text, and auto-increment
    // with integer.
    const bool compatible = def->DataType() == field->DataType() ||
                            (def->DataType() == ftFixedChar && field->DataType() == ftString) ||
                            (def->DataType() == ftFixedWideChar && field->DataType() == ftWideString) ||
                            (def->DataType() == ftAutoInc && field->DataType() == ftInteger);
    if (!compatible) {
      DatabaseErrorFmt(SFieldTypeMismatch,
                       {field->DisplayName(), FieldTypeName(field->DataType()), FieldTypeName(def->DataType())}, this);
    }
    // A definition without a number takes its place in the flattened list, counted from 1: the
    // third entry gets 3. Zero stays reserved for unbound fields.
    field->fFieldNo = def->FieldNo() != 0 ? def->FieldNo() : static_cast<int>(found - defs.begin()) + 1;
    // Blob fields are numbered from 0 in field order, and fBlobFieldCount ends as their total.
    if (field->IsBlob()) field->fBlobIndex = fBlobFieldCount++;
  }
}

void TDataSet::DestroyFields() {
  // Runs backward, so a field leaving the collection on deletion does not shift those still to be
  // visited. Fields with another lifecycle stay.
  for (int i = fFields.Count() - 1; i >= 0; --i) {
    TField* field = fFields.Fields(i);
    if (field->Lifecycle() == lcAutomatic) delete field;
  }
}

std::vector<TField*> TDataSet::FieldList() const {
  std::vector<TField*> list;
  struct Walker {
    static void Walk(std::vector<TField*>& AList, const TFields& AFields) {
      for (TField* field : AFields) {
        AList.push_back(field);
        // An object field is followed directly by its children, at whatever depth, so callers can
        // treat nested fields like plain ones.
        if (auto* object = dynamic_cast<TObjectField*>(field)) Walk(AList, object->Fields());
      }
    }
  };
  Walker::Walk(list, fFields);
  return list;
}

TField* TDataSet::FindField(StringView AFieldName) const {
  // The set's own fields are tried first; only then are all nested fields compared by their full
  // dotted name, without regard to case.
  if (TField* field = fFields.FindField(AFieldName)) return field;
  for (TField* field : FieldList()) {
    if (SameText(field->FullName(), AFieldName)) return field;
  }
  return nullptr;
}

TField* TDataSet::FieldByName(StringView AFieldName) const {
  TField* field = FindField(AFieldName);
  if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, {AFieldName}, this);
  return field;
}

std::vector<TField*> TDataSet::GetFieldList(StringView AFieldNames) const {
  std::vector<TField*> list;
  std::size_t start = 0;
  // The test includes equality so that text after the last semicolon is read too. For "A; B;" the
  // pieces are A, B and an empty one, which is skipped; start then becomes 6, past the size of 5,
  // and the loop ends.
  while (start <= AFieldNames.size()) {
    std::size_t end = AFieldNames.find(u';', start);
    if (end == StringView::npos) end = AFieldNames.size();
    const String name = Trim(AFieldNames.substr(start, end - start));
    // An unknown name raises through FieldByName, so the caller never gets a shortened list.
    if (!name.empty()) list.push_back(FieldByName(name));
    start = end + 1;
  }
  return list;
}

Variant TDataSet::FieldValues(StringView AFieldNames) const {
  const std::vector<TField*> fields = GetFieldList(AFieldNames);
  // One field yields its plain value; several, or none, yield an array. Callers that pass key
  // values on rely on this difference.
  if (fields.size() == 1) return fields[0]->Value();
  std::vector<Variant> values;
  for (TField* field : fields) values.push_back(field->Value());
  return VarArrayOf(values);
}

void TDataSet::SetObjectView(bool AValue) {
  CheckInactive();
  fObjectView = AValue;
}

void TDataSet::ClearFields() {
  if (!IsEditMode(fState)) DatabaseError(SNotEditing, this);
  for (TField* field : FieldList()) {
    // Object fields are passed over themselves, but their children are in the list too and are
    // cleared one by one.
    if (field->FieldKind() == fkData && !field->ReadOnly() && !dynamic_cast<TObjectField*>(field)) field->Clear();
  }
}

void TDataSet::CheckActive() const {
  if (fState == dsInactive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckBiDirectional() const {
  if (fUniDirectional) DatabaseError(SDataSetUnidirectional, this);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::SetState(TDataSetState AValue) {
  if (fState == AValue) return;
  fState = AValue;
  // Entering another state starts with no pending changes, and this happens before the notice, so
  // listeners see the flag already reset.
  fModified = false;
  DataEvent(deUpdateState, 0);
}

// Changes the state without a notice and without touching fModified, for short internal work such
// as computing fields. The caller must give the returned state back to RestoreState, also when an
// exception passes.
TDataSetState TDataSet::SetTempState(TDataSetState AValue) {
  const TDataSetState previous = fState;
  fState = AValue;
  return previous;
}

void TDataSet::RestoreState(TDataSetState AValue) { fState = AValue; }

// ---- The buffer window ----

void TDataSet::SetBufListSize(int ACount) {
  // One buffer more than the window holds: a window of 10 has 11 buffers. The spare receives the
  // next fetch, so a failed read does not spoil a visible record. A count of zero frees them all.
  const std::size_t wanted = ACount > 0 ? static_cast<std::size_t>(ACount) + 1 : 0;
  try {
    while (fBuffers.size() > wanted) {
      TRecordBuffer buffer = fBuffers.back();
      fBuffers.pop_back();
      FreeRecordBuffer(buffer);
    }
    while (fBuffers.size() < wanted) {
      TRecordBuffer buffer = AllocRecordBuffer();
      // Each buffer enters the list as soon as it is allocated, so the handler below can free
      // those already made when a later allocation fails.
      fBuffers.push_back(buffer);
    }
  } catch (...) {
    // A window that cannot be built leaves the set closed.
    while (!fBuffers.empty()) {
      TRecordBuffer buffer = fBuffers.back();
      fBuffers.pop_back();
      FreeRecordBuffer(buffer);
    }
    fBufferCount = 0;
    fRecordCount = 0;
    if (fState != dsInactive) {
      // The state is set directly and the notice sent only after InternalClose, so listeners find
      // a set that is already closed.
      fState = dsInactive;
      fInternalOpenComplete = false;
      InternalClose();
      DataEvent(deUpdateState, 0);
    }
    throw;
  }
  fBufferCount = ACount > 0 ? ACount : 0;
}

// Empties the window without freeing its buffers. With no records the set is at both ends at once,
// hence both flags.
void TDataSet::ClearBuffers() {
  fRecordCount = 0;
  fActiveRecord = 0;
  fCurrentRecord = -1;
  fBOF = true;
  fEOF = true;
}

// Declares the first buffer to be the only record, active and under the cursor. The caller must
// already have put a fetched record there.
void TDataSet::ActivateBuffers() {
  fRecordCount = 1;
  fActiveRecord = 0;
  fCurrentRecord = 0;
  fBOF = false;
  fEOF = false;
}

// Moves only the buffer pointer; those between shift by one place. From A B C D, moving 0 to 3
// gives B C D A, which is how a window scrolls without copying record data.
void TDataSet::MoveBuffer(int ACurIndex, int ANewIndex) {
  if (ACurIndex == ANewIndex) return;
  TRecordBuffer buffer = fBuffers[static_cast<std::size_t>(ACurIndex)];
  fBuffers.erase(fBuffers.begin() + ACurIndex);
  fBuffers.insert(fBuffers.begin() + ANewIndex, buffer);
}

void TDataSet::UpdateBufferCount() {
  if (!fInternalOpenComplete && fState == dsInactive) return;
  // The window is as large as the most demanding link asks for, and at least one record even when
  // nothing is attached.
  int count = 1;
  for (TDataSource* source : fDataSources) {
    for (TDataLink* link : source->fDataLinks) count = std::max(count, link->fBufferCount);
  }
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int AValue) {
  if (AValue == fBufferCount) return;
  int delta = 0;
  // Shrinking from 10 full rows to 5 with row 7 active gives delta 7 - 5 + 1 = 3. Three records
  // leave at the top, the active row becomes 4, the last of the new window, and 5 of the 7
  // remaining records are kept.
  if (AValue < fBufferCount && fRecordCount > AValue && fActiveRecord >= AValue) {
    // Keep the active record in the smaller window: the records before it leave first.
    delta = fActiveRecord - AValue + 1;
    for (int i = 0; i < delta; ++i) MoveBuffer(0, fBufferCount);
    fActiveRecord -= delta;
    if (fCurrentRecord >= 0) fCurrentRecord -= delta;
  }
  const int kept = std::min(fRecordCount - delta, AValue);
  // The record the cursor stood on is no longer in the window, so -1 forces the next
  // SetCurrentRecord to position it again.
  if (fCurrentRecord >= kept) fCurrentRecord = -1;
  SetBufListSize(AValue);
  fRecordCount = std::max(0, kept);
  GetNextRecords();
  // A larger window at or near the end finds too few records after its last: those before its
  // first fill it, so a grid made taller there shows records in every row, not blanks below.
  if (fState == dsBrowse && fRecordCount > 0 && fRecordCount < fBufferCount) delta -= GetPriorRecords();
  for (TDataSource* source : fDataSources) {
    for (TDataLink* link : source->fDataLinks) {
      if (link->fActive) {
        // The links' first rows are counted from the start of the window, so they move with it:
        // down when records left at the top, up when earlier records came in.
        link->fFirstRecord -= delta;
        link->UpdateRange();
      }
    }
  }
}

// Scrolls the window until the active record stands on the given row, without changing which
// record is active. Where the data ends too early it stops at the nearest row it can reach.
void TDataSet::PlaceActiveRecord(int ARow) {
  if (fState != dsBrowse || fRecordCount == 0) return;
  ARow = std::clamp(ARow, 0, fBufferCount - 1);
  // Records the window moved toward the end (negative: toward the start).
  int shift = 0;
  while (fActiveRecord < ARow) {
    const bool full = fRecordCount == fBufferCount;
    if (!GetPriorRecord()) break;
    // The record before comes in at the top: a full window drops its last, and the current
    // record moves a row down either way (a window not full counts it itself).
    if (full) ++fActiveRecord;
    --shift;
  }
  while (fActiveRecord > ARow) {
    const bool full = fRecordCount == fBufferCount;
    if (!GetNextRecord()) break;
    // Only a full window drops its first record and so moves the active one up. One that is not
    // full merely grows at the end, and the loop goes on.
    if (full) {
      --fActiveRecord;
      ++shift;
    }
  }
  if (fRecordCount < fBufferCount) shift -= GetPriorRecords();
  for (TDataSource* source : fDataSources) {
    for (TDataLink* link : source->fDataLinks) {
      if (link->fActive) {
        // With 5 full rows and row 0 active, asking for row 2 brings in two earlier records: shift
        // is -2 and each link's first row grows by 2, following the same records.
        link->fFirstRecord -= shift;
        link->UpdateRange();
      }
    }
  }
  DataEvent(deDataSetChange, 0);
}

void TDataSet::SetCurrentRecord(int AIndex) {
  // Skipping the move is right only while fCurrentRecord is accurate; code that moves the cursor
  // in other ways has to invalidate it.
  if (fCurrentRecord == AIndex) return;
  TRecordBuffer buffer = fBuffers[static_cast<std::size_t>(AIndex)];
  // A buffer for a new record may stand at an end instead of at a real position: bfBOF and bfEOF
  // send the cursor to that end, the other flags to the record itself.
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  fCurrentRecord = AIndex;
}

void TDataSet::UpdateCursorPos() {
  if (fRecordCount > 0) SetCurrentRecord(fActiveRecord);
}

TGetResult TDataSet::GetRecord(TRecordBuffer, TGetMode, bool) { return grError; }

// Reads the record after the last one into the spare buffer, then either grows the window or drops
// its first record. It leaves fActiveRecord alone, so after a full window scrolls, the caller must
// adjust that.
bool TDataSet::GetNextRecord() {
  if (fRecordCount > 0) SetCurrentRecord(fRecordCount - 1);
  TGetMode mode = gmNext;
  // While inserting, the active buffer can carry the position of an existing record. Reading the
  // next one from there would skip that record, so it is read as the current one.
  if (fState == dsInsert && fCurrentRecord == fActiveRecord && GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
    mode = gmCurrent;
  }
  const bool ok = GetRecord(fBuffers[static_cast<std::size_t>(fRecordCount)], mode, true) == grOK;
  if (!ok) {
    CursorPosChanged();
    return false;
  }
  if (fRecordCount == 0) {
    ActivateBuffers();
  } else {
    if (fRecordCount < fBufferCount) {
      ++fRecordCount;
    } else {
      // In a full window the first buffer goes to the end and becomes the new spare, and the
      // freshly read one becomes the last visible row.
      MoveBuffer(0, fRecordCount);
    }
    fCurrentRecord = fRecordCount - 1;
  }
  return true;
}

bool TDataSet::GetPriorRecord() {
  CheckBiDirectional();
  if (fRecordCount > 0) SetCurrentRecord(0);
  const bool ok = GetRecord(fBuffers[static_cast<std::size_t>(fRecordCount)], gmPrior, true) == grOK;
  if (!ok) {
    CursorPosChanged();
    return false;
  }
  if (fRecordCount == 0) {
    ActivateBuffers();
  } else {
    // The spare with the new record goes to the front. If the window was full, the former last
    // record ends up in the spare place and so leaves the window.
    MoveBuffer(fRecordCount, 0);
    if (fRecordCount < fBufferCount) {
      ++fRecordCount;
      // The window grew at the top, so the active record now lies one row lower; the increment
      // keeps the same record active.
      ++fActiveRecord;
    }
    fCurrentRecord = 0;
  }
  return true;
}

int TDataSet::GetNextRecords() {
  int count = 0;
  while (fRecordCount < fBufferCount && GetNextRecord()) ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (fRecordCount < fBufferCount && GetPriorRecord()) ++count;
  return count;
}

// ---- Navigation ----

void TDataSet::First() { Refill(false); }

void TDataSet::Last() {
  CheckBiDirectional();
  Refill(true);
}

// Settles pending edits, empties the window and fills it from the chosen end. The active row ends
// on the first or the last record, as the fetch methods leave it.
void TDataSet::Refill(bool AFromLast) {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  // The window is rebuilt from one end; the links hear of it even when fetching fails.
  auto finish = [&] {
    (AFromLast ? fEOF : fBOF) = true;
    DataEvent(deDataSetChange, 0);
  };
  try {
    if (AFromLast) {
      InternalLast();
      GetPriorRecord();
      GetPriorRecords();
    } else {
      InternalFirst();
      GetNextRecord();
      GetNextRecords();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  DoAfterScroll();
}

int TDataSet::MoveBy(int ADistance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  // An attempt to move past an end already reached returns 0 without a fetch or a notice, though
  // BeforeScroll has fired.
  if (!((ADistance > 0 && !fEOF) || (ADistance < 0 && !fBOF))) return 0;
  fBOF = false;
  fEOF = false;
  // If the window grew, the rows have to be drawn afresh and a full change is reported; otherwise
  // a scroll by scrollBy rows is enough.
  const int oldRecordCount = fRecordCount;
  int scrollBy = 0;
  auto notify = [&] {
    if (fRecordCount != oldRecordCount) {
      DataEvent(deDataSetChange, 0);
    } else {
      DataEvent(deDataSetScroll, scrollBy);
    }
  };
  try {
    while (ADistance > 0) {
      if (fActiveRecord < fRecordCount - 1) {
        ++fActiveRecord;
      } else {
        // Only a full window scrolls. With 5 full rows and the last active, MoveBy(2) fetches two
        // records, scrollBy ends at -2, the active row stays at 4 and the result is 2.
        const int shift = fRecordCount < fBufferCount ? 0 : 1;
        if (!GetNextRecord()) {
          fEOF = true;
          break;
        }
        scrollBy -= shift;
        fActiveRecord = fRecordCount - 1;
      }
      --ADistance;
      // The result counts the records really passed, negative when moving back, so it falls short
      // of ADistance when an end is reached.
      ++result;
    }
    while (ADistance < 0) {
      if (fActiveRecord > 0) {
        --fActiveRecord;
      } else {
        const int shift = fRecordCount < fBufferCount ? 0 : 1;
        if (!GetPriorRecord()) {
          fBOF = true;
          break;
        }
        scrollBy += shift;
        fActiveRecord = 0;
      }
      ++ADistance;
      --result;
    }
  } catch (...) {
    notify();
    throw;
  }
  notify();
  DoAfterScroll();
  return result;
}

// Rebuilds the window around the cursor's position. The record there is read into the spare buffer
// first, so the old window is still intact if the exact mode raises.
void TDataSet::Resync(TResyncMode AMode) {
  TRecordBuffer spare = fBuffers[static_cast<std::size_t>(fRecordCount)];
  if ((AMode & (1u << rmExact)) != 0) {
    CursorPosChanged();
    // The exact mode accepts no substitute for a missing record. Otherwise the next record is
    // tried, then the prior one, as after a deletion, and the window is emptied only when all
    // three fail.
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // The number of records wanted before the current one. Centering in 10 rows gives (10 - 1) / 2 =
  // 4; otherwise the record goes back to the row it had. Read now because ActivateBuffers sets
  // fActiveRecord to 0.
  int count = (AMode & (1u << rmCenter)) != 0 ? (fBufferCount - 1) / 2 : fActiveRecord;
  MoveBuffer(fRecordCount, 0);
  ActivateBuffers();
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    // Near the end of the data the rows below may stay unfilled, so earlier records make up the
    // rest.
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetChange, 0);
}

void TDataSet::Refresh() {
  DoBeforeRefresh();
  CheckBrowseMode();
  // Done after pending edits are settled, so InternalRefresh starts from the active record and
  // Resync can find it again.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  DoAfterRefresh();
}

// ---- Bookmarks ----

TBookmark TDataSet::GetBookmark() const {
  // A bookmark exists only for a stored record: one being inserted, or an empty set, yields an
  // empty bookmark, which GotoBookmark ignores.
  const bool available = fState != dsInactive && fState != dsOpening && fState != dsSetKey && fRecordCount > 0 &&
                         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
  if (!available || fBookmarkSize == 0) return {};
  TBookmark bookmark(fBookmarkSize, 0);
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& ABookmark) {
  if (ABookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(ABookmark);
  Resync(ResyncMode({rmExact, rmCenter}));
  DoAfterScroll();
}

// ---- Editing ----

void TDataSet::InitRecord(TRecordBuffer ABuffer) {
  InternalInitRecord(ABuffer);
  ClearCalcFields(ABuffer);
  // Marks the buffer as a new record; Insert and Append may replace the flag with one for an end
  // of the data.
  SetBookmarkFlag(ABuffer, bfInserted);
}

void TDataSet::CheckOperation(void (TDataSet::*AOperation)(), const TDataSetErrorEvent& AErrorEvent) {
  for (;;) {
    try {
      // Repeated before each attempt, since a failed operation or its handler may have moved the
      // cursor.
      UpdateCursorPos();
      (this->*AOperation)();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (AErrorEvent) AErrorEvent(this, e, action);
      // Fail passes the original error on, abort replaces it with a silent EAbort, and any other
      // action tries the operation again. A handler that keeps asking for a retry must remove the
      // cause, or the loop does not end.
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort(SOperationAborted);
    }
  }
}

void TDataSet::Edit() {
  if (fState == dsEdit || fState == dsInsert) return;
  // An empty set has nothing to edit, so editing starts a new record.
  if (fRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  // Computed before the state changes, so the notices that follow already show current calculated
  // values.
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

// Runs the checks and events shared by Insert and Append while the window is still unchanged, so a
// handler that raises leaves the records as they were.
void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  // Defaults assigned in OnNewRecord do not count as changes. A new record the user never touches
  // is therefore cancelled, not posted, when CheckBrowseMode runs.
  fModified = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the buffers move, because afterwards the active buffer holds the new record.
  const TBookmark current = fRecordCount > 0 && GetBookmarkFlag(ActiveBuffer()) == bfCurrent && fBookmarkSize > 0
                                ? GetBookmark()
                                : TBookmark();
  // The spare buffer becomes the new record at the active row and the others shift down. In a full
  // window the last record moves to the spare place.
  MoveBuffer(fRecordCount, fActiveRecord);
  TRecordBuffer buffer = fBuffers[static_cast<std::size_t>(fActiveRecord)];
  InitRecord(buffer);
  if (fRecordCount == 0) {
    SetBookmarkFlag(buffer, bfBOF);
  } else if (!current.empty()) {
    // The new record sits before the one that was current: the cursor goes back there.
    SetBookmarkData(buffer, current.data());
  }
  if (fRecordCount < fBufferCount) ++fRecordCount;
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = fBuffers[0];
  InitRecord(buffer);
  // The end flag sends the cursor past the last record when SetCurrentRecord meets this buffer, so
  // GetPriorRecords below fills the rows above with the last existing records.
  SetBookmarkFlag(buffer, bfEOF);
  fRecordCount = 1;
  // ClearBuffers set both flags; only fEOF should stay, since the new record is at the end.
  fBOF = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::SetFields(const std::vector<Variant>& AValues) {
  if (!IsEditMode(fState)) DatabaseError(SNotEditing, this);
  for (std::size_t i = 0; i < AValues.size() && i < static_cast<std::size_t>(fFields.Count()); ++i) {
    // An empty value leaves the field as it is, a null clears it. Surplus values or fields are
    // ignored.
    if (VarIsEmpty(AValues[i])) continue;
    TField* field = fFields.Fields(static_cast<int>(i));
    if (VarIsNull(AValues[i])) {
      field->Clear();
    } else {
      field->SetValue(AValues[i]);
    }
  }
}

void TDataSet::AppendRecord(const std::vector<Variant>& AValues) {
  Append();
  try {
    SetFields(AValues);
    Post();
  } catch (...) {
    // Cancel does nothing outside edit and insert, so an error raised after the record was posted
    // does not undo it.
    Cancel();
    throw;
  }
}

void TDataSet::InsertRecord(const std::vector<Variant>& AValues) {
  Insert();
  try {
    SetFields(AValues);
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

void TDataSet::CheckRequiredFields() {
  for (TField* field : FieldList()) {
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData &&
        dynamic_cast<TObjectField*>(field) == nullptr && field->IsNull()) {
      // Takes the user to the first missing field before the error stops the post.
      field->FocusControl();
      DatabaseErrorFmt(SFieldRequired, {field->DisplayName()});
    }
  }
}

void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::Post() {
  // Has the links write their pending input into the fields first, and raises when the state does
  // not allow writing.
  UpdateRecord();
  if (fState != dsEdit && fState != dsInsert) return;
  // Sent before BeforePost and again ahead of any change of state, so a listener that raises keeps
  // the record in edit mode.
  DataEvent(deCheckBrowseMode, 0);
  DoBeforePost();
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  SetState(dsBrowse);
  Resync(0);
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (fState != dsEdit && fState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  // The cursor returns to the record being edited, so InternalCancel acts on it and Resync has a
  // place to start from.
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(0);
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  // A record not yet stored has nothing to delete, so deleting it means giving up the insert.
  if (fState == dsInsert || fState == dsSetKey) {
    Cancel();
    return;
  }
  if (fRecordCount == 0) DatabaseError(SDataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(dsBrowse);
  Resync(0);
  DoAfterDelete();
  DoAfterScroll();
}

// Brings the set back to browsing before navigation or another operation: pending input is
// fetched, then a changed record is posted and an unchanged one cancelled. An error in Post passes
// on and stops the caller.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (fState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (fModified) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (!IsWriteMode(fState)) DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::InternalHandleException() {
  // Rethrows the exception being handled; called outside a handler, it does nothing.
  if (std::current_exception()) throw;
}

// ---- Field data ----

bool TDataSet::GetFieldData(const TField*, void*, bool) const { return false; }

bool TDataSet::GetFieldData(const TField* AField, TBytes& ABuffer) const {
  // Filled with zeros at the field's full size first, so the buffer has a defined content even
  // when the field is null and the call returns false.
  ABuffer.assign(AField->DataSize(), 0);
  return GetFieldData(AField, ABuffer.data());
}

void TDataSet::SetFieldData(TField* AField, const void* ABuffer, bool) {
  CheckFieldWrite(AField, ABuffer);
  DatabaseErrorFmt(SFieldReadOnly, {AField->DisplayName()}, this);
}

void TDataSet::CheckFieldWrite(TField* AField, const void* ABuffer) {
  if (!IsWriteMode(fState)) DatabaseError(SNotEditing, this);
  // Values the set computes itself may go into read-only fields and skip validation. Key entry
  // also passes the read-only check but is still validated.
  const bool computing = fState == dsCalcFields || fState == dsInternalCalc || fState == dsFilter;
  if (AField->ReadOnly() && !computing && fState != dsSetKey) {
    DatabaseErrorFmt(SFieldReadOnly, {AField->DisplayName()});
  }
  if (!computing) AField->Validate(ABuffer);
}

void TDataSet::FieldChanged(TField* AField) {
  // Writes made while computing or filtering raise no notice; otherwise a calculated field's own
  // assignment would start the calculation again through DataEvent.
  if (fState == dsCalcFields || fState == dsInternalCalc || fState == dsFilter || fState == dsNewValue) return;
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(AField));
}

bool TDataSet::ReadCalcField(const std::uint8_t* ACalcArea, const TField* AField, void* ABuffer) {
  const std::uint8_t* slot = ACalcArea + AField->Offset();
  // The leading byte tells null from a value, so a stored zero differs from no value. A null
  // ABuffer asks only whether there is one.
  if (slot[0] == 0) return false;
  if (ABuffer != nullptr) std::memcpy(ABuffer, slot + 1, AField->DataSize());
  return true;
}

void TDataSet::WriteCalcField(std::uint8_t* ACalcArea, const TField* AField, const void* ABuffer) {
  std::uint8_t* slot = ACalcArea + AField->Offset();
  slot[0] = ABuffer != nullptr ? 1 : 0;
  if (ABuffer != nullptr) {
    std::memcpy(slot + 1, ABuffer, AField->DataSize());
  } else {
    // Cleared as well, so no old value stays behind the null flag.
    std::memset(slot + 1, 0, AField->DataSize());
  }
}

void TDataSet::GetCalcFields(TRecordBuffer ABuffer) {
  if (!fHasCalcFields || ABuffer == nullptr) return;
  const TDataSetState saved = SetTempState(dsCalcFields);
  // Kept and restored because calculations can nest; the fields write to fCalcBuffer only for the
  // duration of this call.
  TRecordBuffer savedBuffer = fCalcBuffer;
  fCalcBuffer = ABuffer;
  try {
    CalculateFields(ABuffer);
  } catch (...) {
    fCalcBuffer = savedBuffer;
    RestoreState(saved);
    throw;
  }
  fCalcBuffer = savedBuffer;
  RestoreState(saved);
}

void TDataSet::CalculateFields(TRecordBuffer ABuffer) {
  // Everything starts as null, so a value no handler sets again does not survive from the buffer's
  // previous record. Lookups come before OnCalcFields, so the handler can use them.
  ClearCalcFields(ABuffer);
  for (TField* field : FieldList()) {
    if (field->FieldKind() == fkLookup) CalcLookupValue(field);
  }
  DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField* AField) {
  TDataSet* lookup = AField->LookupDataSet();
  if (lookup == nullptr || !lookup->Active() || AField->KeyFields().empty() || AField->LookupKeyFields().empty()) {
    return;
  }
  const Variant keys = FieldValues(AField->KeyFields());
  const Variant value = lookup->Lookup(AField->LookupKeyFields(), keys, AField->LookupResultField());
  // No match leaves the field null, as ClearCalcFields left it.
  if (!VarIsNull(value) && !VarIsEmpty(value)) AField->SetValue(value);
}

bool TDataSet::Locate(StringView, const Variant&, TLocateOptions) { return false; }

Variant TDataSet::Lookup(StringView, const Variant&, StringView) { return Null(); }

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

void TDataSet::SetFiltered(bool AValue) {
  if (Active()) {
    // Pending edits are settled under the old setting, before the flag changes. This method only
    // stores the flag; it does not fetch records again.
    CheckBrowseMode();
    UpdateCursorPos();
  }
  fFiltered = AValue;
}

// ---- Notices ----

void TDataSet::DataEvent(TDataEvent AEvent, std::intptr_t AInfo) {
  switch (AEvent) {
    case deFieldChange: {
      auto* field = reinterpret_cast<TField*>(AInfo);
      if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) fModified = true;
      // Calculated fields are brought up to date before the field's change handler runs, so the
      // handler sees results that fit the new value.
      if (fState != dsSetKey && fAutoCalcFields) GetCalcFields(ActiveBuffer());
      field->Change();
      break;
    }
    case deLayoutChange:
      if (fDisableCount != 0) fEnableEvent = deLayoutChange;
      break;
    default:
      break;
  }
  if (fDisableCount == 0) {
    // Iterates over a copy, because a handler may attach or detach sources and so change the list.
    const std::vector<TDataSource*> sources = fDataSources;
    for (TDataSource* source : sources) source->DataEvent(AEvent, AInfo);
  } else if (AEvent == deUpdateState && fState == dsInactive) {
    // The set closed while notices were held back, so its fields may have changed; a later enable
    // then reports a new layout instead of just new data.
    fEnableEvent = deLayoutChange;
  }
}

void TDataSet::DisableControls() {
  // Only the outermost call records the state and tells the sources; nested calls just count, and
  // each needs its own EnableControls.
  if (fDisableCount == 0) {
    fDisableState = fState;
    fEnableEvent = deDataSetChange;
    for (TDataSource* source : std::vector<TDataSource*>(fDataSources)) source->DataEvent(deDisabledStateChange, 1);
  }
  ++fDisableCount;
}

void TDataSet::EnableControls() {
  if (fDisableCount == 0) return;
  if (--fDisableCount != 0) return;
  for (TDataSource* source : std::vector<TDataSource*>(fDataSources)) source->DataEvent(deDisabledStateChange, 0);
  if (fDisableState != fState) DataEvent(deUpdateState, 0);
  // Sent only if the set was active both before and now; opening or closing in between is already
  // covered by the state notice above.
  if (fDisableState != dsInactive && fState != dsInactive) DataEvent(fEnableEvent, 0);
}

// Follows the chain from a source to its set and on to that set's own master source, to find
// whether linking would form a circle.
bool TDataSet::IsLinkedTo(TDataSource* ADataSource) const {
  std::vector<const TDataSource*> seen;
  while (ADataSource != nullptr) {
    if (ADataSource->DataSet() == this) return true;
    // A circle that does not include this set would never end, so a source met twice stops the
    // search.
    if (std::find(seen.begin(), seen.end(), ADataSource) != seen.end()) return false;
    seen.push_back(ADataSource);
    ADataSource = ADataSource->DataSet() != nullptr ? ADataSource->DataSet()->GetDataSource() : nullptr;
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* ADataSource) {
  fDataSources.push_back(ADataSource);
  FreeNotification(ADataSource);
  // The new source's links may need more rows than the window has; in an open set this fetches
  // records at once.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* ADataSource) {
  fDataSources.erase(std::remove(fDataSources.begin(), fDataSources.end(), ADataSource), fDataSources.end());
  // Shrinks the window if the source that left was the most demanding one.
  if (!ComponentState().Contains(csDestroying)) UpdateBufferCount();
}

}  // namespace kx
