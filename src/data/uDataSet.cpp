/*
 * Keeps a record in one flat byte buffer and moves values between that buffer, the dataset's
 * fields and parameter lists. InitRecordLayout places the data fields first, then the calculated
 * fields, the blob stream pointers, the record info and the bookmark; it must run before buffers
 * are allocated, because their size and the release of their blob streams depend on those offsets.
 * Field reads and writes ask GetActiveRecBuf which buffer the dataset state stands for, so
 * calculating and filtering reach their own record through a state switch. The master link
 * remembers the master's field values and refreshes the detail when they differ. One log, set up
 * and torn down by counted calls, serves the datasets.
 */
#include "data/uDataSet.h"

#include <cstring>

#include "app/iProfilerACe.h"
#include "bo/iDataSet.h"
#include "core/iKRLStreams.h"
#include "data/iKCLDialogs.h"
#include "data/uFieldParameters.h"
#include "data/uKxBlobStream.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

inline constexpr StringView SDataSetUnit = u"data/uDataSet";
// The offsets and sizes of the layout are stored as 16-bit values, so 65535 is the largest buffer
// they can describe.
inline constexpr std::size_t MaxRecordBufferSize = 65535;
inline constexpr std::size_t RecInfoSize = 16;
// Position of the flag inside the record info block, so it must stay below RecInfoSize.
inline constexpr std::size_t BookmarkFlagByte = 8;
// A slot holds one stream pointer, so it may not be smaller than a pointer.
inline constexpr std::size_t BlobCacheSlotSize = 8;

bool IsMasterFieldSeparator(char16_t AChar) {
  return AChar == u';' || AChar == u',' || AChar == u' ' || AChar == u'\r' || AChar == u'\n';
}

TKRLMemoryStream* ReadBlobCacheSlot(const std::uint8_t* ASlot) {
  // The pointer is copied bytewise because the slot follows fields of arbitrary size and need not
  // be aligned for a pointer.
  TKRLMemoryStream* stream = nullptr;
  std::memcpy(&stream, ASlot, sizeof(stream));
  return stream;
}

// Overwrites the slot without freeing the stream it held; the caller must have deleted or taken
// that stream first.
void WriteBlobCacheSlot(std::uint8_t* ASlot, TKRLMemoryStream* AStream) { std::memcpy(ASlot, &AStream, sizeof(AStream)); }

// Runs AAction when the scope ends, also by an exception.
template <class F>
class TDataSetScopeExit {
 public:
  explicit TDataSetScopeExit(F AAction) : fAction(AAction) {}
  ~TDataSetScopeExit() { fAction(); }
  // A copy would run the action a second time, so copying is ruled out.
  TDataSetScopeExit(const TDataSetScopeExit&) = delete;
  TDataSetScopeExit& operator=(const TDataSetScopeExit&) = delete;

 private:
  F fAction;
};

// The form a search from a component finds (see FindParentForm).
TCustomForm* ParentFormFrom(TComponent* AComponent) {
  if (AComponent == nullptr) return nullptr;
  // A component that provides its form through the interface decides the answer, even when it is a
  // form or a frame itself.
  if (auto* intf = dynamic_cast<IInterface*>(AComponent)) {
    Ref<IKxFormProvider> provider;
    if (Supports<IKxFormProvider>(intf, provider)) return provider->GetForm(true);
  }
  if (auto* form = dynamic_cast<TCustomForm*>(AComponent)) return form;
  if (auto* frame = dynamic_cast<TCustomFrame*>(AComponent)) {
    // A frame has no form of its own: the search climbs its owners first and turns to its parent
    // when they lead to no form.
    if (TCustomForm* form = ParentFormFrom(frame->Owner())) return form;
    return ParentFormFrom(frame->Parent());
  }
  return nullptr;
}

// The log the datasets write to, and the "DataSet" log this layer made.
TKxMonitorLog* GDataSetLog = nullptr;
std::unique_ptr<TKxCustomLog> GOwnDataSetLog;
int GDataSetInitCount = 0;

}  // namespace

// ---- The "DataSet" log ----

TKxMonitorLog* DataSetLog() { return GDataSetLog; }

// Only the pointer is exchanged. The caller keeps ownership of the log it passes and can put the
// returned one back later.
TKxMonitorLog* SetDataSetLog(TKxMonitorLog* ALog) {
  TKxMonitorLog* previous = GDataSetLog;
  GDataSetLog = ALog;
  return previous;
}

void InitializeDataSet() {
  // Only the call that raises the count from 0 creates the log. It counts even when no system log
  // runs, so later nested calls do not try again.
  if (GDataSetInitCount++ != 0) return;
  // The log joins the logs of the application layer; without them running there is no log.
  if (SysLog == nullptr) return;
  GOwnDataSetLog = TKxCustomLog::CreateLog<TKxDatasetLog>(SKxDataSetLogName, true);
  GDataSetLog = GOwnDataSetLog.get();
}

void FinalizeDataSet() {
  // A surplus call at count 0 is ignored; otherwise only the call that brings the count back to 0
  // goes on.
  if (GDataSetInitCount == 0 || --GDataSetInitCount != 0) return;
  // A log installed through SetDataSetLog stays in place; the pointer is cleared only when it
  // refers to the log about to be freed.
  if (GDataSetLog == GOwnDataSetLog.get()) GDataSetLog = nullptr;
  GOwnDataSetLog.reset();
}

bool GetDefaultFields(TDataSet* ADataSet) {
  // One persistent field is enough for false; a dataset without fields answers true.
  for (TField* field : ADataSet->Fields()) {
    if (field->Lifecycle() == lcPersistent) return false;
  }
  return true;
}

// ---- TKxMasterDataLink ----

TKxMasterDataLink::TKxMasterDataLink(TKxCustomDataSet* ADataSet)
    : fDataSet(ADataSet), fMasterFields(std::make_unique<TKxParameters>()) {}

TKxMasterDataLink::~TKxMasterDataLink() = default;

void TKxMasterDataLink::FillMasterParams(TKxParameters* AParams) const {
  // Clearing comes first, so a missing or closed master leaves an empty list rather than the
  // values of an earlier record.
  AParams->Clear();
  TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
  if (master == nullptr || !master->Active()) return;
  for (const String& name : fDataSet->MasterFieldNames()) {
    if (TKxParameter* param = FieldToParameter(master->FieldByName(name))) AParams->Add(param);
  }
}

void TKxMasterDataLink::ActiveChanged() {
  // The master values are stored before the refresh, so that RecordChanged later compares with the
  // record the detail was loaded for.
  if (!fDataSet->MasterFields().empty() && fDataSet->Active()) FillMasterParams(fMasterFields.get());
  if (fDataSet->Active() && Active()) fDataSet->Refresh();
}

void TKxMasterDataLink::CheckBrowseMode() {
  // A pending edit in the detail is settled before the master goes on, while it still belongs to
  // the current master record.
  if (fDataSet->Active()) fDataSet->CheckBrowseMode();
}

void TKxMasterDataLink::RecordChanged(TField*) {
  if (fDataSet->MasterFields().empty() || !fDataSet->Active()) return;
  TKxParameters current;
  FillMasterParams(&current);
  bool changed = false;
  // An empty stored list counts as a change. Otherwise the values decide: a master moving from key
  // 5 to another record with key 5 causes no refresh by itself.
  if (fMasterFields->Count() == 0 || !TKxParameter::ParametersAreSame(fMasterFields.get(), &current)) {
    fMasterFields->Assign(&current);
    changed = true;
  } else if (auto* master = dynamic_cast<TKxCustomDataSet*>(DataSet())) {
    // With equal values the detail still follows when the master is rereading its current item.
    changed = master->IsRefreshCurrentItemMode();
  }
  if (changed && !Eof()) fDataSet->Refresh();
}

// ---- TKxCustomDataSet ----

const TClassInfo& TKxCustomDataSet::StaticClassInfo() {
  static const TClassInfo info(
      u"TKxCustomDataSet", &TKxCommonDataSet::StaticClassInfo(),
      {Published(u"MasterSource", &TKxCustomDataSet::MasterSource, &TKxCustomDataSet::SetMasterSource),
       Published(u"MasterFields", &TKxCustomDataSet::MasterFields, &TKxCustomDataSet::SetMasterFields),
       Published(u"DirectFieldReading", &TKxCustomDataSet::DirectFieldReading,
                 &TKxCustomDataSet::SetDirectFieldReading)});
  return info;
}

TKxCustomDataSet::TKxCustomDataSet(TComponent* AOwner)
    : TKxCommonDataSet(AOwner),
      fMasterLink(std::make_unique<TKxMasterDataLink>(this)),
      fDataParams(std::make_unique<TKxParameters>()) {}

TKxCustomDataSet::~TKxCustomDataSet() {
  // The link refers back to this dataset, so it goes first. The reset leaves a null pointer, which
  // GetDataSource checks for when the base class still asks during destruction.
  fMasterLink.reset();
  fDataParams.reset();
}

HRESULT TKxCustomDataSet::QueryInterface(const TGUID& AIID, void** AObj) {
  if (AIID == IKxProfilerProperty::IID) {
    *AObj = static_cast<IKxProfilerProperty*>(this);
    return S_OK;
  }
  return TKxCommonDataSet::QueryInterface(AIID, AObj);
}

TDataSource* TKxCustomDataSet::GetDataSource() const { return fMasterLink ? fMasterLink->DataSource() : nullptr; }

void TKxCustomDataSet::SetDataParams(const TKxParameters* AValue) {
  fDataParams->Assign(const_cast<TKxParameters*>(AValue));
}

void TKxCustomDataSet::SetMasterSource(TDataSource* AValue) {
  // A dataset that depends on itself, directly or through a chain of masters, would set off its
  // own refresh, so such a source is refused before the link changes.
  if (AValue != nullptr && IsLinkedTo(AValue)) RaiseDatabaseError(SCircularDataLink, nullptr, 0);
  fMasterLink->SetDataSource(AValue);
}

void TKxCustomDataSet::SetMasterFields(const String& AValue) {
  // The names may change only while the dataset is closed; an open one raises here and keeps its
  // old names.
  CheckInactive();
  fMasterFields = AValue;
}

std::vector<String> TKxCustomDataSet::MasterFieldNames() const {
  std::vector<String> names;
  String name;
  for (char16_t c : fMasterFields) {
    if (IsMasterFieldSeparator(c)) {
      // Adjacent separators yield no empty names: in "ID; Name" the semicolon ends "ID" and the
      // blank after it finds nothing to store, giving "ID" and "Name".
      if (!name.empty()) names.push_back(std::move(name));
      // A moved-from string has no guaranteed content, so it is cleared before the next name is
      // collected.
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) names.push_back(std::move(name));
  return names;
}

// ---- The record layout ----

void TKxCustomDataSet::CheckWholeRecordSize(std::size_t ASize) const {
  if (ASize > MaxRecordBufferSize) throw EKxDataSetException(SKxRecordSizeExceeded);
}

void TKxCustomDataSet::InitRecordLayout(bool AOpen) {
  // Without offsets FieldOffset answers -1, which the transfers take as "no place in the record".
  if (!AOpen) {
    fOffsets.clear();
    return;
  }
  // Example: a 4-byte field, a blob and a 10-byte field get offsets 0, 4 and 4, and the data part
  // is 14 bytes. With 20 bytes of calculated fields the blob slot starts at 34, the record info at
  // 42 and the bookmark at 58; an 8-byte bookmark makes the buffer 66 bytes long.
  fOffsets.assign(static_cast<std::size_t>(Fields().Count()), 0);
  std::size_t recordSize = 0;
  for (int i = 0; i < Fields().Count(); ++i) {
    const TField* field = Fields()[i];
    fOffsets[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(recordSize);
    // Blobs and fields without a field number take no room here. They still receive an offset,
    // which equals that of the next stored field, so it must not be used to access data.
    if (field->FieldNo() > 0 && !field->IsBlob()) {
      if (recordSize + field->DataSize() > MaxRecordBufferSize) {
        fOffsets.clear();
        throw EKxDataSetException(SKxRecordSizeExceeded);
      }
      recordSize += field->DataSize();
    }
  }
  const std::size_t blobCacheOfs = recordSize + CalcFieldsSize();
  const std::size_t recInfoOfs = blobCacheOfs + BlobCacheSlotSize * static_cast<std::size_t>(BlobFieldCount());
  try {
    CheckWholeRecordSize(recInfoOfs + RecInfoSize);
  } catch (...) {
    // A layout that is too large leaves no offsets behind, so no field can be addressed by
    // positions that were not accepted.
    fOffsets.clear();
    throw;
  }
  // The sums are narrowed to 16 bits only after the whole size has passed the check, so nothing is
  // cut off.
  FRecordSize = static_cast<std::uint16_t>(recordSize);
  FBlobCacheOfs = static_cast<std::uint16_t>(blobCacheOfs);
  FRecInfoOfs = static_cast<std::uint16_t>(recInfoOfs);
  InitBookmarkOffsets();
}

void TKxCustomDataSet::InitBookmarkOffsets() {
  // Builds on FRecInfoOfs, which must already be set, and on the current bookmark size; a
  // different bookmark size needs this calculation again.
  const std::size_t bookmarkOfs = std::size_t{FRecInfoOfs} + RecInfoSize;
  const std::size_t recBufSize = bookmarkOfs + BookmarkSize();
  CheckWholeRecordSize(recBufSize);
  FBookmarkOfs = static_cast<std::uint16_t>(bookmarkOfs);
  FRecBufSize = static_cast<std::uint16_t>(recBufSize);
}

std::int32_t TKxCustomDataSet::FieldOffset(const TField* AField) const {
  const int index = Fields().IndexOf(AField);
  // A field of another dataset, or one added after the layout was made, has no offset either.
  if (index < 0 || static_cast<std::size_t>(index) >= fOffsets.size()) return -1;
  return fOffsets[static_cast<std::size_t>(index)];
}

// ---- Record buffers ----

TRecordBuffer TKxCustomDataSet::AllocRecordBuffer() { return new std::uint8_t[FRecBufSize](); }

void TKxCustomDataSet::FreeRecordBuffer(TRecordBuffer& ABuffer) {
  if (ABuffer == nullptr) return;
  // The buffer holds only pointers to its blob streams, so they are deleted before the memory
  // goes. The slots are found by the current offsets, which must still be those the buffer was
  // allocated with.
  FreeBlobCache(ABuffer);
  delete[] ABuffer;
  ABuffer = nullptr;
}

void TKxCustomDataSet::InitRecord(TRecordBuffer ABuffer) {
  // The initialization that follows zeroes the whole buffer, slots included; streams still held
  // there would be lost.
  FreeBlobCache(ABuffer);
  TKxCommonDataSet::InitRecord(ABuffer);
}

// Clears the blob slots without freeing them, so a buffer in use goes through InitRecord instead.
void TKxCustomDataSet::InternalInitRecord(TRecordBuffer ABuffer) { std::memset(ABuffer, 0, FRecBufSize); }

void TKxCustomDataSet::ClearCalcFields(TRecordBuffer ABuffer) {
  std::uint8_t* area = ABuffer + FRecordSize;
  // The old calculated values are kept so that SetFieldData can tell a real change from a repeated
  // value.
  fOldCalcFieldsBuffer.assign(area, area + CalcFieldsSize());
  std::memset(area, 0, CalcFieldsSize());
}

void TKxCustomDataSet::GetBookmarkData(TRecordBuffer ABuffer, std::uint8_t* AData) const {
  // The target must have room for BookmarkSize bytes.
  std::memcpy(AData, ABuffer + FBookmarkOfs, BookmarkSize());
}

void TKxCustomDataSet::SetBookmarkData(TRecordBuffer ABuffer, const std::uint8_t* AData) {
  std::memcpy(ABuffer + FBookmarkOfs, AData, BookmarkSize());
}

TBookmarkFlag TKxCustomDataSet::GetBookmarkFlag(TRecordBuffer ABuffer) const {
  return static_cast<TBookmarkFlag>(ABuffer[FRecInfoOfs + BookmarkFlagByte]);
}

void TKxCustomDataSet::SetBookmarkFlag(TRecordBuffer ABuffer, TBookmarkFlag AFlag) {
  ABuffer[FRecInfoOfs + BookmarkFlagByte] = static_cast<std::uint8_t>(AFlag);
}

void TKxCustomDataSet::InternalSetToRecord(TRecordBuffer ABuffer) {
  // The position comes from the bookmark stored in the buffer, so that bookmark must have been
  // filled before.
  InternalGotoBookmark(TBookmark(ABuffer + FBookmarkOfs, ABuffer + FBookmarkOfs + BookmarkSize()));
}

void TKxCustomDataSet::InternalRefresh() {
  // A refresh is a full reopen; this method itself does not remember the cursor position.
  Close();
  Open();
}

void TKxCustomDataSet::InternalHandleException() { Application()->HandleException(this); }

std::unique_ptr<TStream> TKxCustomDataSet::CreateBlobStream(TField* AField, TBlobStreamMode AMode) {
  auto* blob = dynamic_cast<TBlobField*>(AField);
  // Only blob fields have a stream; for another field, or null, the cast gives null and the call
  // fails here.
  if (blob == nullptr) throw EInvalidCast(SInvalidCast);
  return std::make_unique<TKxBlobStream>(blob, AMode);
}

TStream* TKxCustomDataSet::BlobCacheStream(const TField* AField, TRecordBuffer ABuffer) {
  Assert(AField != nullptr && ABuffer != nullptr && AField->BlobIndex() >= 0, SDataSetUnit, __LINE__);
  std::uint8_t* slot = ABuffer + FBlobCacheOfs + BlobCacheSlotSize * static_cast<std::size_t>(AField->BlobIndex());
  // A blob index beyond the slots counted by the layout would reach into the record info.
  Assert(slot + BlobCacheSlotSize <= ABuffer + FRecInfoOfs, SDataSetUnit, __LINE__);
  TKRLMemoryStream* stream = ReadBlobCacheSlot(slot);
  // The stream is made on first use and belongs to the buffer: callers may fill or read it but
  // must not delete it, since FreeBlobCache does.
  if (stream == nullptr) {
    stream = new TKRLMemoryStream();
    WriteBlobCacheSlot(slot, stream);
  }
  return stream;
}

void TKxCustomDataSet::FreeBlobCache(TRecordBuffer ABuffer) {
  if (ABuffer == nullptr) return;
  for (std::size_t ofs = FBlobCacheOfs; ofs + BlobCacheSlotSize <= FRecInfoOfs; ofs += BlobCacheSlotSize) {
    delete ReadBlobCacheSlot(ABuffer + ofs);
    // The emptied slot makes a second call harmless and lets BlobCacheStream start again with a
    // new stream.
    WriteBlobCacheSlot(ABuffer + ofs, nullptr);
  }
}

// ---- Field values ----

bool TKxCustomDataSet::GetActiveRecBuf(TRecordBuffer& ARecBuf) const {
  switch (State()) {
    case dsBrowse:
      // While browsing, an active index outside the fetched records means there is no current
      // record, as in an empty dataset; the caller then gets false.
      ARecBuf = ActiveRecord() >= WindowRecordCount() ? nullptr : ActiveBuffer();
      break;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsOldValue:
      ARecBuf = ActiveBuffer();
      break;
    case dsCalcFields:
      ARecBuf = CalcBuffer();
      break;
    case dsFilter:
      // Set by RecordFilter for the time of the filter event.
      ARecBuf = fFilterBuffer;
      break;
    default:
      ARecBuf = nullptr;
      break;
  }
  return ARecBuf != nullptr;
}

void TKxCustomDataSet::DirectReadField(const TField* AField, std::uint8_t* AData) {
  // A hook: a descendant may write the field's current value into AData, from which GetFieldData
  // then copies.
  Assert(AField != nullptr && AData != nullptr, SDataSetUnit, __LINE__);
}

bool TKxCustomDataSet::GetFieldData(const TField* AField, void* ABuffer, bool) const {
  if (ABuffer == nullptr) return true;
  TRecordBuffer record;
  if (!GetActiveRecBuf(record)) return false;
  if (AField->FieldNo() <= 0) {
    switch (State()) {
      case dsBrowse:
      case dsEdit:
      case dsInsert:
      case dsCalcFields:
      case dsFilter:
        break;
      default:
        AssertionFailure(SKxUnknownDataSetState, SDataSetUnit, __LINE__);
    }
    // A calculated field takes one byte that tells whether it has a value, followed by the value.
    // At offset 5 with a size of 4, the flag is byte 5 of the calculated area and the value is
    // bytes 6 to 9.
    const std::uint8_t* slot = record + FRecordSize + AField->Offset();
    if (slot[0] == 0) return false;
    std::memcpy(ABuffer, slot + 1, AField->DataSize());
    return true;
  }
  const std::int32_t offset = FieldOffset(AField);
  if (offset < 0) return false;
  std::uint8_t* data = record + offset;
  // Reading may fill the record on demand, hence the cast away from const; it has to come before
  // the copy below.
  const_cast<TKxCustomDataSet*>(this)->DirectReadField(AField, data);
  std::memcpy(ABuffer, data, AField->DataSize());
  switch (AField->DataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime:
      // The conversion works in the caller's buffer: the inner call has read the value before the
      // outer one writes it back.
      TimeStampToNative(AField->DataType(), NativeToTimeStamp(AField->DataType(), ABuffer), ABuffer);
      break;
    default:
      break;
  }
  return true;
}

void TKxCustomDataSet::SetFieldData(TField* AField, const void* ABuffer, bool) {
  const TDataSetState state = State();
  if (!IsWriteMode(state)) RaiseDatabaseError(SNotEditing, nullptr, 0);
  TRecordBuffer record;
  // No record buffer in this state: nothing to write into.
  if (!GetActiveRecBuf(record)) RaiseDatabaseError(SNotEditing, nullptr, 0);
  bool changed = true;
  if (AField->FieldNo() <= 0) {
    const std::size_t size = AField->DataSize();
    std::uint8_t* slot = record + FRecordSize + AField->Offset();
    slot[0] = ABuffer != nullptr ? 1 : 0;
    if (ABuffer != nullptr) std::memcpy(slot + 1, ABuffer, size);
    // The comparison is with the values saved by the last ClearCalcFields, not with the slot just
    // overwritten. If 5 was saved and 5 is written again, no change is reported; without a
    // matching snapshot the write counts as a change.
    if (fOldCalcFieldsBuffer.size() == CalcFieldsSize()) {
      const std::uint8_t* old = fOldCalcFieldsBuffer.data() + AField->Offset();
      const bool hadValue = old[0] != 0;
      const bool hasValue = ABuffer != nullptr;
      changed = hadValue != hasValue || (hasValue && std::memcmp(old + 1, ABuffer, size) != 0);
    }
  } else {
    // While fields are being calculated only the calculated area may be written.
    if (state == dsCalcFields) RaiseDatabaseError(SNotEditing, nullptr, 0);
    // Key and filter values are not record data, so a read-only field accepts them.
    if (AField->ReadOnly() && state != dsSetKey && state != dsFilter) {
      DatabaseErrorFmt(SFieldReadOnly, {AField->DisplayName()});
    }
    // Validation runs before the record is touched, so a value refused by an exception leaves the
    // old one in place.
    AField->Validate(ABuffer);
    const std::int32_t offset = FieldOffset(AField);
    if (AField->FieldKind() != fkInternalCalc && offset >= 0) {
      if (ABuffer != nullptr) {
        std::memcpy(record + offset, ABuffer, AField->DataSize());
      } else {
        // A null is stored as zero bytes, since the data part has no separate flag for it.
        std::memset(record + offset, 0, AField->DataSize());
      }
    }
    // Descendants are told after the buffer holds the new value, and before the change event
    // reaches the controls.
    if (IsEditMode(state)) FieldValueChanged(AField, record);
  }
  // Temporary states and calculation stay silent, as their writes are not edits by the user.
  if (changed && state != dsCalcFields && state != dsFilter && state != dsNewValue) {
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(AField));
  }
}

// Does nothing here; descendants override it to pick up a written data field. Calculated fields do
// not come this way.
void TKxCustomDataSet::FieldValueChanged(TField*, TRecordBuffer) {}

// ---- The filter ----

bool TKxCustomDataSet::RecordFilter(TRecordBuffer ABuffer) {
  if (!Filtered() || !OnFilterRecord) return true;
  // The switch to the filter state can lose the modified flag of a running edit, so it is
  // remembered and put back afterwards.
  const bool wasModified = Modified();
  const TDataSetState saved = SetTempState(dsFilter);
  // Must be set before the event, because field reads in the filter state take their values from
  // this buffer.
  fFilterBuffer = ABuffer;
  bool accept = true;
  {
    TDataSetScopeExit restore([&] {
      RestoreState(saved);
      if (wasModified && !Modified()) SetModified(true);
    });
    try {
      OnFilterRecord(this, accept);
    } catch (...) {
      // A failing handler is reported instead of stopping the scan. The record keeps the answer
      // reached so far, which is acceptance unless the handler had already changed it.
      Application()->HandleException(this);
    }
  }
  return accept;
}

bool TKxCustomDataSet::IsCurrentRecordAccepted() {
  bool accept = true;
  // Asks the same event about the current record without the filter state, so fields are read from
  // the buffer of the present state, and an exception passes on to the caller.
  if (Filtered() && OnFilterRecord) OnFilterRecord(this, accept);
  return accept;
}

// ---- Row transfers ----

void TKxCustomDataSet::BufferToParams(TKxParameters* AParams, TRecordBuffer ABuffer, bool AWithBlobs) {
  for (TField* field : Fields()) {
    if (field->FieldNo() <= 0) continue;
    TKxParameter* param = AParams->ParamByName(field->FieldName());
    // Fields without a parameter of the same name are skipped, so a list may cover just part of
    // the row.
    if (param == nullptr) continue;
    if (!field->IsBlob()) {
      const std::int32_t offset = FieldOffset(field);
      if (offset >= 0) FieldBufferToParameter(param, field, ABuffer + offset);
    } else if (AWithBlobs) {
      // Blobs are copied only into raw and memo parameters; another parameter type is left as it
      // is.
      if (auto* raw = dynamic_cast<TKxRawParameter*>(param)) {
        raw->LoadDataFromStream(*BlobCacheStream(field, ABuffer));
      } else if (auto* memo = dynamic_cast<TKxCustomMemoParameter*>(param)) {
        memo->LoadDataFromStream(*BlobCacheStream(field, ABuffer));
      }
    }
  }
}

void TKxCustomDataSet::ParamsToBuffer(TKxParameters* AParams, TRecordBuffer ABuffer, bool AWithBlobs,
                                      bool ANotifyChanges) {
  // A transfer started inside another one (by a field's change event) keeps the outer setting.
  if (fRecursionCnt == 0) fWithChangeFields = ANotifyChanges;
  ++fRecursionCnt;
  // The count also drops when a transfer fails, so an exception cannot leave change notification
  // switched on for later transfers.
  TDataSetScopeExit done([this] {
    if (--fRecursionCnt == 0) fWithChangeFields = false;
  });
  const Ref<TKxParameters::IKxFastFind> index = AParams->FastFind();
  for (TField* field : Fields()) {
    if (field->FieldNo() <= 0) continue;
    TKxParameter* param = nullptr;
    if (!index->TryGetParams(field->FieldName(), param) || param == nullptr) continue;
    if (!field->IsBlob()) {
      const std::int32_t offset = FieldOffset(field);
      if (offset < 0) continue;
      std::uint8_t* data = ABuffer + offset;
      bool differs = false;
      if (fWithChangeFields) {
        // The buffer is read into a clone so that both sides have the same parameter type. With 7
        // in the parameter and 5 in the buffer the clone becomes 5, the two differ, the buffer
        // gets 7 and the field reports a change. The comparison has to happen before the buffer is
        // overwritten.
        std::unique_ptr<TKxParameter> present(param->Clone());
        FieldBufferToParameter(present.get(), field, data);
        differs = !TKxParameter::ParametersAreSame(param, present.get());
      }
      ParameterToFieldBuffer(param, field, data);
      // Raised after the write, so handlers see the new value. Blobs below are copied without this
      // notification.
      if (differs) field->Change();
    } else if (AWithBlobs) {
      if (auto* raw = dynamic_cast<TKxRawParameter*>(param)) {
        raw->SaveDataToStream(*BlobCacheStream(field, ABuffer));
      } else if (auto* memo = dynamic_cast<TKxCustomMemoParameter*>(param)) {
        memo->SaveDataToStream(*BlobCacheStream(field, ABuffer));
      }
    }
  }
}

// ---- Forms, profiling, log, errors ----

TCustomForm* TKxCustomDataSet::FindParentForm() {
  // The dataset's own owner comes first; the owner of the master source helps when a dataset was
  // created without a form.
  if (TCustomForm* form = ParentFormFrom(Owner())) return form;
  if (TDataSource* source = MasterSource()) return ParentFormFrom(source->Owner());
  return nullptr;
}

Ref<IKxProfiler> TKxCustomDataSet::GetProfiler() {
  if (!fProfiler) {
    // Without the profiler service the profiler stays empty and is asked for again next time.
    if (Ref<IKxApplicationContext> context = ApplicationContext()) {
      Ref<IKxProfilerACe> service;
      if (TryGetExtension<IKxProfilerACe>(context.get(), service) && service) {
        // The profiler found is kept, so later calls do not look up the service again.
        fProfiler = service->GetDataSetProfiler();
      }
    }
  }
  return fProfiler;
}

void TKxCustomDataSet::ProfilerEnter(const String& AMethod) {
  if (Ref<IKxProfiler> profiler = GetProfiler()) profiler->EnterProc(ClassName(), AMethod, nullptr);
}

void TKxCustomDataSet::ProfilerExit(const String& AMethod) {
  if (Ref<IKxProfiler> profiler = GetProfiler()) profiler->ExitProc(ClassName(), AMethod, nullptr);
}

void TKxCustomDataSet::LogEvent(TKxFineLogLevel ALevel, const String& AMethod, const String& AText) {
  TKxMonitorLog* log = DataSetLog();
  // Checked before the text is formatted, so a switched-off log costs almost nothing.
  if (log == nullptr || !log->Active()) return;
  // Leaving a method is logged without AText, which is ignored at this level.
  if (ALevel == llLeave) {
    CFxLog::Log(log, llLeave, Format(u"%0:s(%1:s).%2:s", {ClassName(), GetName(), AMethod}));
  } else {
    CFxLog::LogFmt(log, ALevel, u"%0:s(%1:s).%2:s %3:s ", {ClassName(), GetName(), AMethod, AText});
  }
}

void TKxCustomDataSet::RaiseDatabaseError(StringView AMessage, const TComponent* AComponent,
                                          std::int32_t AErrorCode) {
  if (AComponent != nullptr && !AComponent->GetName().empty()) {
    // A named component is put before the message, as in "Orders: message"; without a name the
    // message stands alone. The error code is passed on both ways.
    throw EKxDatabaseError(Format(u"%s: %s", {AComponent->GetName(), AMessage}), AErrorCode);
  }
  throw EKxDatabaseError(AMessage, AErrorCode);
}

}  // namespace kx
