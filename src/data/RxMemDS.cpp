/*
 * An in-memory dataset: records are heap objects in one list, and TDataSet works on them through
 * record buffers. Opening computes a byte layout for the fields, GetRecord copies the record at
 * FRecordPos into a buffer, field access works on that buffer, and posting copies it back. Blob
 * and variant values travel beside the bytes, in vectors of the record and in a side object per
 * buffer. FRecordPos is the cursor shared by navigation, filtering, posting and deletion, while
 * IDs drawn from FLastID identify records in bookmarks. Sorting reorders the list itself.
 */
#include "data/RxMemDS.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "app/KxDialogs.h"
#include "app/iPerformance.h"
#include "core/iKRLStrings.h"
#include "data/rxDBUtils.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"

namespace kx {

inline constexpr StringView SRxMemDSUnit = u"RxMemDS";

// Types outside this list get no room in the record, and CopyStructure drops their definitions.
bool RxMemDSSupportedType(TFieldType AType) {
  switch (AType) {
    case ftString:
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
    case ftBytes:
    case ftVarBytes:
    case ftAutoInc:
    case ftFixedChar:
    case ftWideString:
    case ftLargeint:
    case ftADT:
    case ftVariant:
    case ftGuid:
      return true;
    default:
      return RxMemDSBlobType(AType);
  }
}

bool RxMemDSBlobType(TFieldType AType) {
  switch (AType) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
      return true;
    default:
      return false;
  }
}

// Gives the payload length in bytes, without the marker byte that InitRecordLayout adds in front.
// A negative size counts as 0. Texts get room for a closing zero: size 10 gives 11 bytes for
// ftString and (10 + 1) * 2 = 22 for ftWideString. Blob types answer 4, but StoredInDataArea keeps
// them out of the data area.
std::size_t RxMemDSCalcFieldLen(TFieldType AType, int ASize) {
  const std::size_t size = ASize > 0 ? static_cast<std::size_t>(ASize) : 0;
  if (!RxMemDSSupportedType(AType)) return 0;
  if (RxMemDSBlobType(AType)) return 4;
  switch (AType) {
    case ftString:
    case ftFixedChar:
      return AddBufferSize(size, 1);
    case ftWideString:
      return AddBufferSize(size, 1) * 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc:
      return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint:
      return 8;
    case ftBCD:
      return 34;
    case ftBytes:
      return size;
    case ftVarBytes:
      return AddBufferSize(size, 2);
    // These bytes are only reserved; the value itself is kept in the Variants vector, and the
    // marker byte in front says whether it is set.
    case ftVariant:
      return 24;
    case ftGuid:
      return 39;
    default:  // ftADT
      return 0;
  }
}

namespace {

// Whether a definition's value lives in the data area.
bool StoredInDataArea(TFieldType AType) { return RxMemDSSupportedType(AType) && !RxMemDSBlobType(AType); }

std::int32_t ReadID(const std::uint8_t* AData) {
  std::int32_t id;
  std::memcpy(&id, AData, sizeof(id));
  return id;
}

void WriteID(std::uint8_t* AData, std::int32_t AID) { std::memcpy(AData, &AID, sizeof(AID)); }

// Values follow a one-byte marker, so they are often not aligned for T; memcpy reads them without
// an unaligned access.
template <class T>
T ReadValue(const std::uint8_t* AData) {
  T value;
  std::memcpy(&value, AData, sizeof(T));
  return value;
}

template <class T>
int CompareValues(const T& A, const T& B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}

// The search for the zero stops at AMax, so a text that fills its whole place without one is still
// read within its bounds.
String AnsiZText(const std::uint8_t* AData, std::size_t AMax) {
  const std::size_t length = strnlen(reinterpret_cast<const char*>(AData), AMax);
  return AnsiBytesToString(std::string_view(reinterpret_cast<const char*>(AData), length), DefaultSystemCodePage());
}

// AMaxChars counts 16-bit units, not bytes. Each unit is copied out because the text may start at
// an odd address.
String WideZText(const std::uint8_t* AData, std::size_t AMaxChars) {
  String text;
  for (std::size_t i = 0; i < AMaxChars; ++i) {
    char16_t c;
    std::memcpy(&c, AData + i * 2, 2);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// Runs ABody, then ACleanUp whether ABody failed or not; when both fail, ABody's failure is the
// one reported.
template <class Body, class CleanUp>
void WithCleanUp(Body&& ABody, CleanUp&& ACleanUp) {
  try {
    ABody();
  } catch (...) {
    try {
      ACleanUp();
    } catch (...) {
    }
    throw;
  }
  ACleanUp();
}

}  // namespace

// ---- TMemoryRecord ----

const TClassInfo& TMemoryRecord::StaticClassInfo() {
  static const TClassInfo info(u"TMemoryRecord", &TPersistent::StaticClassInfo());
  return info;
}

// With AUpdateParent the record joins the end of the dataset's list and takes the next ID;
// otherwise it stays outside the list and draws no ID. Its storage is sized from the dataset's
// current layout, so InitRecordLayout must have run before. After ClearRecords the first ID is
// INT32_MIN + 1.
TMemoryRecord::TMemoryRecord(TRxMemoryData* AMemoryData, bool AUpdateParent) : fMemoryData(AMemoryData) {
  if (fMemoryData == nullptr) return;
  if (AUpdateParent) {
    fMemoryData->FRecords.push_back(this);
    ++fMemoryData->FLastID;
    fID = fMemoryData->FLastID;
  }
  if (fMemoryData->BlobFieldCount() > 0) fBlobs.resize(static_cast<std::size_t>(fMemoryData->BlobFieldCount()));
  fVariants.resize(static_cast<std::size_t>(fMemoryData->FVariantCount));
  fData.resize(fMemoryData->FDataSize);
}

// A record that is still attached takes itself out of the list; after DropMemoryData there is no
// dataset and nothing to do.
TMemoryRecord::~TMemoryRecord() {
  if (fMemoryData == nullptr) return;
  auto& list = fMemoryData->FRecords;
  // Records mostly leave from the end.
  const auto found = std::find(list.rbegin(), list.rend(), this);
  // The base() of a reverse iterator points one element further on, so the iterator is advanced
  // first: for the last of three records found.base() is end(), while next(found).base() is index
  // 2.
  if (found != list.rend()) list.erase(std::next(found).base());
  fMemoryData = nullptr;
}

int TMemoryRecord::Index() const {
  if (fMemoryData == nullptr) return -1;
  const auto& list = fMemoryData->FRecords;
  const auto found = std::find(list.begin(), list.end(), this);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

// Moves the record within the list; AValue is its final index. The range is checked before the
// erase, so a bad index raises an error and leaves the list unchanged. A detached record, whose
// Index is -1, is left alone.
void TMemoryRecord::SetIndex(int AValue) {
  const int current = Index();
  if (current < 0 || current == AValue) return;
  auto& list = fMemoryData->FRecords;
  if (AValue < 0 || static_cast<std::size_t>(AValue) >= list.size()) {
    throw EListError(Format(u"List index out of bounds (%d)", {AValue}));
  }
  list.erase(list.begin() + current);
  list.insert(list.begin() + AValue, this);
}

// Detaches the record, so that its destructor no longer searches the list. The entry is erased
// only if it really holds this record; the caller must therefore pass the record's own index, or
// the list keeps a pointer to it.
void TMemoryRecord::DropMemoryData(int AIndex) {
  if (fMemoryData == nullptr) return;
  auto& list = fMemoryData->FRecords;
  if (AIndex >= 0 && static_cast<std::size_t>(AIndex) < list.size() && list[static_cast<std::size_t>(AIndex)] == this) {
    list.erase(list.begin() + AIndex);
  }
  fBlobs.clear();
  fVariants.clear();
  fData.clear();
  fMemoryData = nullptr;
}

// ---- TRxMemoryData: creation and records ----

const TClassInfo& TRxMemoryData::StaticClassInfo() {
  static const TClassInfo info(u"TRxMemoryData", &TDataSet::StaticClassInfo(),
                               {Published(u"Capacity", &TRxMemoryData::Capacity, &TRxMemoryData::SetCapacity)});
  return info;
}

TRxMemoryData::TRxMemoryData(TComponent* AOwner) : TDataSet(AOwner) {}

TRxMemoryData::~TRxMemoryData() {
  // The platform's destructor cannot reach the buffer protocol of this class: close here.
  Destroying();
  try {
    Close();
  } catch (...) {
    // Destructors never throw.
  }
  FIndexList.clear();
  ClearRecords();
  // Buffers that are still registered are freed here, because the map is the one place that knows
  // them all.
  for (auto& entry : fBufferSides) delete[] const_cast<std::uint8_t*>(entry.first);
  fBufferSides.clear();
}

// This only reserves room: zero and negative values are ignored, and no record is added or
// removed.
void TRxMemoryData::SetCapacity(int AValue) {
  if (AValue > 0) FRecords.reserve(static_cast<std::size_t>(AValue));
}

TMemoryRecord* TRxMemoryData::AddRecord() { return new TMemoryRecord(this); }

// The record is appended first, so AIndex may equal the old record count: with 3 records, index 3
// simply leaves the new one last.
TMemoryRecord* TRxMemoryData::InsertRecord(int AIndex) {
  TMemoryRecord* record = AddRecord();
  record->SetIndex(AIndex);
  return record;
}

// Inserting and sorting take the IDs out of list order, so the list is searched from the front.
TMemoryRecord* TRxMemoryData::FindRecordID(std::int32_t AID) const {
  for (TMemoryRecord* record : FRecords) {
    if (record->ID() == AID) return record;
  }
  return nullptr;
}

// Going from the end keeps the indexes still to be visited valid and makes each erase cheap.
// FLastID starts over, so bookmarks must not be kept across this call.
void TRxMemoryData::ClearRecords() {
  for (int i = static_cast<int>(FRecords.size()) - 1; i >= 0; --i) {
    TMemoryRecord* record = FRecords[static_cast<std::size_t>(i)];
    record->DropMemoryData(i);
    delete record;
  }
  FLastID = INT32_MIN;
  FRecordPos = -1;
}

void TRxMemoryData::ExchangeRecords(int AIndex1, int AIndex2) {
  std::swap(FRecords.at(static_cast<std::size_t>(AIndex1)), FRecords.at(static_cast<std::size_t>(AIndex2)));
}

// ---- Opening and closing ----

void TRxMemoryData::OpenCursor(bool AInfoQuery) {
  // With fields present the definitions are cleared, so that InitRecordLayout rebuilds them from
  // the fields. The layout has to exist before the base class opens, because InternalOpen takes
  // the record size from it. An info query skips both steps.
  if (!AInfoQuery) {
    if (FieldCount() > 0) FieldDefs().Clear();
    InitRecordLayout();
  }
  FActive = true;
  TDataSet::OpenCursor(AInfoQuery);
}

// Works out where each field sits in the data area. A stored field takes one marker byte, 0 for
// null, and then its payload: an ftInteger followed by an ftString of size 10 gets offsets 0 and
// 5, and the record is 5 + 12 = 17 bytes long. Blobs are listed in FOffsets too, but without an
// offset.
void TRxMemoryData::InitRecordLayout() {
  if (FieldDefs().Count() == 0) {
    for (TField* field : FieldList()) {
      if (field->FieldKind() == fkData && !RxMemDSSupportedType(field->DataType())) {
        DatabaseErrorFmt(SUnknownFieldType, {field->DisplayName()}, this);
      }
    }
    InitFieldDefsFromFields();
  }
  const std::vector<TFieldDefListEntry> defs = FieldDefList();
  // The first pass only adds up the size, so an oversized record is refused before FDataSize,
  // FOffsets or FVariantCount change.
  std::size_t size = 0;
  for (const TFieldDefListEntry& entry : defs) {
    const TFieldType type = entry.Def->DataType();
    if (StoredInDataArea(type)) size = AddBufferSize(size, AddBufferSize(RxMemDSCalcFieldLen(type, entry.Def->Size()), 1));
  }
  if (size > RxMemDSMaxRecordSize) {
    throw ERxMemDSRecordSizeOverflow(Format(SRxMemDSRecordSizeOverflow,
                                            {static_cast<std::int64_t>(RxMemDSMaxRecordSize),
                                             static_cast<std::int64_t>(size)}));
  }
  FDataSize = size;
  FOffsets.clear();
  FVariantCount = 0;
  std::size_t offset = 0;
  for (const TFieldDefListEntry& entry : defs) {
    TFieldPlace place;
    place.FullName = entry.FullName;
    place.DataType = entry.Def->DataType();
    place.Size = entry.Def->Size();
    if (StoredInDataArea(place.DataType)) {
      place.Offset = offset;
      offset += RxMemDSCalcFieldLen(place.DataType, place.Size) + 1;
      // A variant also gets its index into the Variants vectors, counted from 0 in the order of
      // the definitions.
      if (place.DataType == ftVariant) place.VariantIndex = FVariantCount++;
    }
    FOffsets.push_back(std::move(place));
  }
}

// Lays out a buffer as record data, then calculated fields from FRecordSize, the bookmark from
// FBookmarkOfs and the blob slots from FBlobOfs. Each offset builds on the one before, so the
// order of these lines matters. Sort passes false and keeps the record size it has.
void TRxMemoryData::InitBufferPointers(bool AGetProps) {
  if (AGetProps) FRecordSize = FDataSize;
  FBookmarkOfs = AddBufferSize(FRecordSize, CalcFieldsSize());
  InitBlobOffset();
  FRecBufSize = AddBufferSize(FBlobOfs, BlobSlotSize * static_cast<std::size_t>(std::max(0, BlobFieldCount())));
}

// Fields are created and bound before the buffer offsets are computed, because InitBufferPointers
// reads CalcFieldsSize and BlobFieldCount.
void TRxMemoryData::InternalOpen() {
  InitBookmarkSize();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  InitBufferPointers(true);
  InternalFirst();
}

// Closing discards all records and restarts the auto-increment numbering at 1. FIndexList points
// at field objects that may be destroyed here, so it is emptied as well.
void TRxMemoryData::InternalClose() {
  ClearRecords();
  FAutoInc = 1;
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FIndexList.clear();
  FActive = false;
}

void TRxMemoryData::InternalHandleException() { Application()->HandleException(this); }

// Creates no definitions but fills in display formats. A float field is touched only if it has no
// format yet and the handler returns true with its decimal counts. DisplayWidth 10 with 2 decimals
// gives 10 - 2 - 1 = 7 leading '#' signs; a width too small for the decimals gives none.
void TRxMemoryData::InternalInitFieldDefs() {
  if (!OnGetFieldFormatDecimalPlaces) return;
  for (TField* field : FieldList()) {
    auto* floatField = dynamic_cast<TFloatField*>(field);
    if (floatField == nullptr || !floatField->DisplayFormat().empty()) continue;
    std::uint8_t decimals = 0;
    std::uint8_t mandatory = 0;
    if (!OnGetFieldFormatDecimalPlaces(this, field, decimals, mandatory)) continue;
    Assert(decimals >= mandatory, SRxMemDSUnit, __LINE__);
    String format(static_cast<std::size_t>(std::max(0, field->DisplayWidth() - decimals - 1)), u'#');
    format += u"0,";
    if (decimals > 0) {
      format += u'.';
      format.append(mandatory, u'0');
      format.append(std::max(decimals - mandatory, 9), u'#');
    }
    floatField->SetDisplayFormat(format);
  }
}

// Takes over the structure, not the records, and needs a closed dataset. The existing fields are
// deleted first, even when ASource is null, which then leaves the dataset without fields.
void TRxMemoryData::CopyStructure(TDataSet* ASource) {
  CheckInactive();
  for (int i = FieldCount() - 1; i >= 0; --i) delete Fields().Fields(i);
  if (ASource == nullptr) return;
  ASource->FieldDefs().Update();
  FieldDefs().Assign(&ASource->FieldDefs());
  struct Pruner {
    static void Prune(TFieldDefs& ADefs) {
      // Backwards, so that a deletion does not shift the indexes still to come. Child definitions
      // are pruned by the same rule through the recursion.
      for (int i = ADefs.Count() - 1; i >= 0; --i) {
        TFieldDef* def = ADefs.Items(i);
        if (!RxMemDSSupportedType(def->DataType())) {
          ADefs.Delete(i);
        } else if (def->HasChildDefs()) {
          Prune(def->ChildDefs());
        }
      }
    }
  };
  Pruner::Prune(FieldDefs());
  CreateFields();
}

// ---- Record buffers ----

TRecordBuffer TRxMemoryData::AllocRecordBuffer() {
  // The trailing parentheses zero the buffer. Blob and variant values are real objects that raw
  // bytes cannot own, so each buffer gets a side object, found again through the buffer's address.
  // Its vectors take their sizes from the layout in force now.
  auto* buffer = new std::uint8_t[FRecBufSize == 0 ? 1 : FRecBufSize]();
  auto side = std::make_unique<TBufferSide>();
  side->Blobs.resize(static_cast<std::size_t>(std::max(0, BlobFieldCount())));
  side->Variants.resize(static_cast<std::size_t>(FVariantCount));
  fBufferSides[buffer] = std::move(side);
  return buffer;
}

void TRxMemoryData::FreeRecordBuffer(TRecordBuffer& ABuffer) {
  if (ABuffer == nullptr) return;
  fBufferSides.erase(ABuffer);
  delete[] ABuffer;
  ABuffer = nullptr;
}

// A buffer that did not come from AllocRecordBuffer, or has already been freed, fails the
// assertion.
TRxMemoryData::TBufferSide& TRxMemoryData::Side(TRecordBuffer ABuffer) const {
  const auto found = fBufferSides.find(ABuffer);
  Assert(found != fBufferSides.end(), SRxMemDSUnit, __LINE__);
  return *found->second;
}

// Zeroed marker bytes make every stored field null. The side vectors keep their size, because
// fields reach into them by index; only their elements are emptied.
void TRxMemoryData::InternalInitRecord(TRecordBuffer ABuffer) {
  std::memset(ABuffer, 0, FBlobOfs);
  TBufferSide& side = Side(ABuffer);
  for (TBytes& blob : side.Blobs) blob.clear();
  for (Variant& value : side.Variants) value = Variant();
}

void TRxMemoryData::InitRecord(TRecordBuffer ABuffer) {
  TDataSet::InitRecord(ABuffer);
  InitNewRecordBookmark(ABuffer);
}

void TRxMemoryData::ClearCalcFields(TRecordBuffer ABuffer) { std::memset(ABuffer + FRecordSize, 0, CalcFieldsSize()); }

// INT32_MIN belongs to no stored record, since IDs start one above it, so a bookmark taken from a
// row not yet posted leads to no record.
void TRxMemoryData::InitNewRecordBookmark(TRecordBuffer ABuffer) {
  WriteID(ABuffer + FBookmarkOfs, INT32_MIN);
  ABuffer[FBookmarkOfs + 4] = static_cast<std::uint8_t>(bfInserted);
}

void TRxMemoryData::SetRecordBookmark(TMemoryRecord* ARec, TRecordBuffer ABuffer) {
  WriteID(ABuffer + FBookmarkOfs, ARec->ID());
  ABuffer[FBookmarkOfs + 4] = static_cast<std::uint8_t>(bfCurrent);
}

// GetCalcFields comes last, so that calculated values can be worked out from the fields just
// copied into this buffer.
void TRxMemoryData::RecordToBuffer(TMemoryRecord* ARec, TRecordBuffer ABuffer) {
  if (FRecordSize > 0) std::memcpy(ABuffer, ARec->Data(), FRecordSize);
  SetRecordBookmark(ARec, ABuffer);
  TBufferSide& side = Side(ABuffer);
  side.Blobs = ARec->Blobs();
  side.Variants = ARec->Variants();
  GetCalcFields(ABuffer);
}

void TRxMemoryData::StoreBuffer(TRecordBuffer ABuffer, int AIndex) { SetMemoryRecordData(ABuffer, Records(AIndex)); }

// The way back from a buffer into a record. Calculated fields and the bookmark stay behind, as
// they lie beyond FRecordSize. The call is refused in dsFilter, where the buffer in use is just a
// copy made for the filter handler.
void TRxMemoryData::SetMemoryRecordData(TRecordBuffer ABuffer, TMemoryRecord* ARec) {
  if (State() == dsFilter) DatabaseError(SNotEditing, this);
  if (FRecordSize > 0) std::memcpy(ARec->Data(), ABuffer, FRecordSize);
  const TBufferSide& side = Side(ABuffer);
  ARec->Blobs() = side.Blobs;
  ARec->Variants() = side.Variants;
}

// Picks the buffer that field access works on in the current state; false means there is none, as
// when browsing an empty dataset. In dsFilter it is TempBuffer, so a filter handler reads the
// record being tested and not the active one.
bool TRxMemoryData::GetActiveRecBuf(TRecordBuffer& ARecBuf) const {
  switch (State()) {
    case dsBrowse:
      ARecBuf = WindowRecordCount() > 0 ? TDataSet::ActiveBuffer() : nullptr;
      break;
    case dsEdit:
    case dsInsert:
      ARecBuf = TDataSet::ActiveBuffer();
      break;
    case dsCalcFields:
      ARecBuf = CalcBuffer();
      break;
    case dsFilter:
      ARecBuf = TempBuffer();
      break;
    default:
      ARecBuf = nullptr;
      break;
  }
  return ARecBuf != nullptr;
}

// ---- Navigation ----

bool TRxMemoryData::RecordFilter() {
  // The handler is asked about the record at FRecordPos, so callers set the position first.
  // Without a handler every record passes; with one, a position outside the list is rejected.
  if (!OnFilterRecord) return true;
  if (FRecordPos < 0 || FRecordPos >= RecordListCount()) return false;
  bool accept = true;
  const TDataSetState saved = SetTempState(dsFilter);
  try {
    RecordToBuffer(Records(FRecordPos), TempBuffer());
    OnFilterRecord(this, accept);
  } catch (...) {
    try {
      // An exception from the handler is reported and not passed on, unless the reporting itself
      // throws. The variable accept then keeps its value, which is true if the handler had not
      // changed it, so the record stays visible.
      InternalHandleException();
    } catch (...) {
      RestoreState(saved);
      throw;
    }
  }
  RestoreState(saved);
  return accept;
}

// Moves FRecordPos as AGetMode asks, stepping over records the filter rejects, and fills ABuffer
// only when the result is grOK.
TGetResult TRxMemoryData::GetRecord(TRecordBuffer ABuffer, TGetMode AGetMode, bool ADoCheck) {
  const int count = RecordListCount();
  auto accepted = [this] { return !Filtered() || RecordFilter(); };
  TGetResult result = grOK;
  switch (AGetMode) {
    case gmCurrent:
      if (FRecordPos < 0 || FRecordPos >= count || !accepted()) result = grError;
      break;
    case gmNext:
      // On the last record the position stays where it is. If the filter rejects all that is left,
      // the cursor ends on the last record: with 3 records, starting from 0 and with 1 and 2
      // rejected, FRecordPos becomes 2 and the answer is grEOF.
      if (FRecordPos >= count - 1) {
        result = grEOF;
      } else {
        bool accept;
        do {
          ++FRecordPos;
          accept = accepted();
        } while (!accept && FRecordPos < count - 1);
        if (!accept) {
          result = grEOF;
          FRecordPos = count - 1;
        }
      }
      break;
    case gmPrior:
      // Running off the front leaves -1, the place before the first record, so that a following
      // gmNext starts with index 0.
      if (FRecordPos <= 0) {
        result = grBOF;
        FRecordPos = -1;
      } else {
        bool accept;
        do {
          --FRecordPos;
          accept = accepted();
        } while (!accept && FRecordPos > 0);
        if (!accept) {
          result = grBOF;
          FRecordPos = -1;
        }
      }
      break;
  }
  if (result == grOK) {
    RecordToBuffer(Records(FRecordPos), ABuffer);
  } else if (result == grError && ADoCheck) {
    DatabaseError(SRxMemDSNoDataFound, this);
  }
  return result;
}

// Counts all records, also those that the filter hides.
int TRxMemoryData::RecordCount() const { return RecordListCount(); }

// The number is the 1-based place in the whole list, hidden records included. Before the first
// record of a non-empty list the answer is 1, while an empty list at position -1 gives 0.
int TRxMemoryData::RecNo() const {
  CheckActive();
  const_cast<TRxMemoryData*>(this)->UpdateCursorPos();
  if (FRecordPos == -1 && RecordListCount() > 0) return 1;
  return FRecordPos + 1;
}

// A number out of range is ignored and fires no event. DoAfterScroll runs even when Resync throws,
// so the two scroll events stay paired.
void TRxMemoryData::SetRecNo(int AValue) {
  if (AValue < 1 || AValue > RecordListCount()) return;
  DoBeforeScroll();
  FRecordPos = AValue - 1;
  try {
    Resync(0);
  } catch (...) {
    DoAfterScroll();
    throw;
  }
  DoAfterScroll();
}

// Copies just the raw data area, without blobs, variants or calculated fields. The cursor is
// synchronised first only if the active buffer holds a stored record, since a newly inserted row
// has no position in the list.
bool TRxMemoryData::GetCurrentRecord(TRecordBuffer ABuffer) {
  if (WindowRecordCount() > 0 && ActiveRecord() < WindowRecordCount() &&
      GetBookmarkFlag(TDataSet::ActiveBuffer()) == bfCurrent) {
    UpdateCursorPos();
  }
  if (FRecordPos < 0 || FRecordPos >= RecordListCount()) return false;
  if (FRecordSize > 0) std::memcpy(ABuffer, Records(FRecordPos)->Data(), FRecordSize);
  return true;
}

void TRxMemoryData::SetFiltered(bool AValue) {
  if (!Active()) {
    TDataSet::SetFiltered(AValue);
    return;
  }
  CheckBrowseMode();
  if (Filtered() == AValue) return;
  TDataSet::SetFiltered(AValue);
  // The current record may be hidden under the new setting, so the cursor starts again from the
  // first visible one.
  First();
}

void TRxMemoryData::SetOnFilterRecord(const TFilterRecordEvent& AValue) {
  if (!Active()) {
    TDataSet::SetOnFilterRecord(AValue);
    return;
  }
  CheckBrowseMode();
  TDataSet::SetOnFilterRecord(AValue);
  // A new handler affects the visible records only while filtering is on; otherwise the cursor can
  // stay.
  if (Filtered()) First();
}

// ---- Bookmarks ----

void TRxMemoryData::GetBookmarkData(TRecordBuffer ABuffer, std::uint8_t* AData) const {
  // The bookmark is the record's 4-byte ID, so it stays good when sorting or inserting moves the
  // record. The flag in the fifth byte is not part of it.
  std::memcpy(AData, ABuffer + FBookmarkOfs, 4);
}

void TRxMemoryData::SetBookmarkData(TRecordBuffer ABuffer, const std::uint8_t* AData) {
  std::memcpy(ABuffer + FBookmarkOfs, AData, 4);
}

TBookmarkFlag TRxMemoryData::GetBookmarkFlag(TRecordBuffer ABuffer) const {
  return static_cast<TBookmarkFlag>(ABuffer[FBookmarkOfs + 4]);
}

void TRxMemoryData::SetBookmarkFlag(TRecordBuffer ABuffer, TBookmarkFlag AFlag) {
  ABuffer[FBookmarkOfs + 4] = static_cast<std::uint8_t>(AFlag);
}

std::int32_t TRxMemoryData::BufferID(TRecordBuffer ABuffer) const { return ReadID(ABuffer + FBookmarkOfs); }

// A bookmark that is too short or has an unknown ID leaves the cursor where it is. RecordFilter
// looks at FRecordPos, so the new position is set before the test and taken back when the filter
// hides the record.
void TRxMemoryData::InternalGotoBookmark(const TBookmark& ABookmark) {
  if (ABookmark.size() < 4) return;
  TMemoryRecord* record = FindRecordID(ReadID(ABookmark.data()));
  if (record == nullptr) return;
  const int previous = FRecordPos;
  FRecordPos = record->Index();
  if (Filtered() && !RecordFilter()) FRecordPos = previous;
}

void TRxMemoryData::InternalSetToRecord(TRecordBuffer ABuffer) {
  TBookmark bookmark(4);
  GetBookmarkData(ABuffer, bookmark.data());
  InternalGotoBookmark(bookmark);
}

// Compares the ID with the range handed out so far, without searching the list: above INT32_MIN,
// which marks a new row, and up to FLastID.
bool TRxMemoryData::BookmarkValid(const TBookmark& ABookmark) const {
  if (ABookmark.size() < 4 || !FActive) return false;
  const std::int32_t id = ReadID(ABookmark.data());
  return id != INT32_MIN && id <= FLastID;
}

// Bookmarks are ordered by ID, which is the order of creation and not the position in the list.
// One shorter than 4 bytes counts as missing and comes before any other; two missing ones are
// equal.
int TRxMemoryData::CompareBookmarks(const TBookmark& ABookmark1, const TBookmark& ABookmark2) const {
  const bool has1 = ABookmark1.size() >= 4;
  const bool has2 = ABookmark2.size() >= 4;
  if (!has1 && !has2) return 0;
  if (!has2) return 1;
  if (!has1) return -1;
  return CompareValues(ReadID(ABookmark1.data()), ReadID(ABookmark2.data()));
}

// ---- Editing ----

void TRxMemoryData::InternalAddRecord(TRecordBuffer ABuffer, bool AAppend) {
  TMemoryRecord* record;
  if (AAppend) {
    record = AddRecord();
    FRecordPos = RecordListCount() - 1;
  } else {
    const int index = FRecordPos == -1 ? 0 : FRecordPos;
    record = InsertRecord(index);
    FRecordPos = index;
  }
  // The number must be in the buffer before the buffer is copied, or the stored record would lack
  // it.
  SetAutoIncValue(ABuffer);
  SetMemoryRecordData(ABuffer, record);
}

// An edit overwrites the record in place, and its ID and auto-increment value stay. A new row
// takes the cursor's index and pushes the record there back by one; -1 is treated as 0, and a
// position past the last record appends.
void TRxMemoryData::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer buffer = TDataSet::ActiveBuffer();
  if (State() == dsEdit) {
    StoreBuffer(buffer, FRecordPos);
    return;
  }
  if (State() == dsInsert) SetAutoIncValue(buffer);
  if (FRecordPos < RecordListCount()) {
    const int index = FRecordPos == -1 ? 0 : FRecordPos;
    TMemoryRecord* record = InsertRecord(index);
    SetMemoryRecordData(buffer, record);
    FRecordPos = index;
  } else {
    TMemoryRecord* record = AddRecord();
    SetMemoryRecordData(buffer, record);
    FRecordPos = RecordListCount() - 1;
  }
}

void TRxMemoryData::InternalDelete() {
  if (FRecordPos < 0 || FRecordPos >= RecordListCount()) return;
  TMemoryRecord* record = Records(FRecordPos);
  record->DropMemoryData(FRecordPos);
  delete record;
  // After the deletion the same index names the following record. Only when the last one went does
  // the cursor step back, from 2 to 1 in a list of 3. With a filter it then walks back to a
  // visible record, or to -1 if there is none.
  if (FRecordPos >= RecordListCount()) --FRecordPos;
  while (Filtered() && FRecordPos >= 0 && !RecordFilter()) --FRecordPos;
  if (RecordListCount() == 0) FLastID = INT32_MIN;
}

// All auto-increment fields of a record get the same number, replacing what the buffer held, and
// the counter moves on once per record. Without such a field it does not move.
void TRxMemoryData::SetAutoIncValue(TRecordBuffer ABuffer) {
  bool set = false;
  for (TField* field : FieldList()) {
    if (field->FieldKind() != fkData || field->DataType() != ftAutoInc) continue;
    std::uint8_t* data = FindFieldData(ABuffer, field);
    if (data == nullptr) continue;
    data[0] = 1;
    std::memcpy(data + 1, &FAutoInc, sizeof(FAutoInc));
    set = true;
  }
  if (set) ++FAutoInc;
}

// The dataset stays open with its layout. Unlike InternalClose this does not reset FAutoInc, so
// the numbering continues where it was.
void TRxMemoryData::EmptyTable() {
  if (!Active()) return;
  CheckBrowseMode();
  ClearRecords();
  ClearBuffers();
  DataEvent(deDataSetChange, 0);
}

// ---- Field values ----

const TRxMemoryData::TFieldPlace* TRxMemoryData::FindFieldPlace(const TField* AField) const {
  // Places are matched by name, ignoring case, and not by field object, because InternalOpen may
  // create the fields only after the layout has been computed.
  const String name = AField->FullName();
  for (const TFieldPlace& place : FOffsets) {
    if (SameText(place.FullName, name)) return &place;
  }
  return nullptr;
}

// The result points at the marker byte; the value starts one byte later. Null means that the field
// has no place in the data area, as with blobs.
std::uint8_t* TRxMemoryData::FindFieldData(std::uint8_t* AData, const TField* AField) const {
  if (AData == nullptr) return nullptr;
  const TFieldPlace* place = FindFieldPlace(AField);
  if (place == nullptr || place->Offset == NoOffset) return nullptr;
  return AData + place->Offset;
}

const std::uint8_t* TRxMemoryData::FindFieldData(const std::uint8_t* AData, const TField* AField) const {
  return FindFieldData(const_cast<std::uint8_t*>(AData), AField);
}

// Returns whether the field has a value; ABuffer may be null when only that is asked. Otherwise it
// must hold the full field length, and for ftVariant it must be a live Variant, because that value
// is assigned and not copied as bytes.
bool TRxMemoryData::GetFieldData(const TField* AField, void* ABuffer, bool) const {
  TRecordBuffer record;
  if (!GetActiveRecBuf(record)) return false;
  if (AField->FieldKind() == fkCalculated || AField->FieldKind() == fkLookup) {
    switch (State()) {
      case dsBrowse:
      case dsEdit:
      case dsInsert:
      case dsCalcFields:
        return ReadCalcField(record + FRecordSize, AField, ABuffer);
      default:
        return false;
    }
  }
  const TFieldPlace* place = FindFieldPlace(AField);
  if (place == nullptr || place->Offset == NoOffset) return false;
  const std::uint8_t* data = record + place->Offset;
  const bool has = data[0] != 0;
  if (has && ABuffer != nullptr) {
    if (place->DataType == ftVariant) {
      *static_cast<Variant*>(ABuffer) = Side(record).Variants[static_cast<std::size_t>(place->VariantIndex)];
    } else {
      std::memcpy(ABuffer, data + 1, RxMemDSCalcFieldLen(place->DataType, place->Size));
    }
  }
  return has;
}

// Writes into the active buffer; the stored record changes only when that buffer is posted. A null
// ABuffer makes the field null. Calculated and lookup fields go to their own area behind the
// record data and skip the read-only check and validation.
void TRxMemoryData::SetFieldData(TField* AField, const void* ABuffer, bool) {
  const TDataSetState state = State();
  if (!IsWriteMode(state)) DatabaseError(SNotEditing, this);
  TRecordBuffer record = nullptr;
  const bool hasBuffer = GetActiveRecBuf(record);
  if (AField->FieldKind() == fkCalculated || AField->FieldKind() == fkLookup) {
    // No buffer in this state: there is nothing to write into.
    if (!hasBuffer) DatabaseError(SNotEditing, this);
    WriteCalcField(record + FRecordSize, AField, ABuffer);
  } else {
    if (state == dsCalcFields || state == dsFilter) DatabaseError(SNotEditing, this);
    if (AField->ReadOnly() && state != dsSetKey && state != dsFilter) {
      DatabaseErrorFmt(SFieldReadOnly, {AField->DisplayName()});
    }
    // Validation comes before the write, so a value it rejects with an exception leaves the buffer
    // unchanged.
    AField->Validate(ABuffer);
    const TFieldPlace* place = FindFieldPlace(AField);
    if (AField->FieldKind() != fkInternalCalc && hasBuffer && place != nullptr && place->Offset != NoOffset) {
      std::uint8_t* data = record + place->Offset;
      const std::size_t length = RxMemDSCalcFieldLen(place->DataType, place->Size);
      if (place->DataType == ftVariant) {
        const auto* value = static_cast<const Variant*>(ABuffer);
        // Null and empty variants both count as no value; the marker, the reserved bytes and the
        // stored Variant are then cleared together.
        const bool has = value != nullptr && !VarIsNull(*value) && !VarIsEmpty(*value);
        Variant& stored = Side(record).Variants[static_cast<std::size_t>(place->VariantIndex)];
        data[0] = has ? 1 : 0;
        if (has) {
          stored = *value;
        } else {
          std::memset(data, 0, length + 1);
          stored = Variant();
        }
      } else {
        data[0] = ABuffer != nullptr ? 1 : 0;
        if (ABuffer != nullptr) {
          // The full field length is copied, not just the text up to its zero, so ABuffer must be
          // that long: 11 bytes for an ftString of size 10.
          std::memcpy(data + 1, ABuffer, length);
        } else {
          std::memset(data + 1, 0, length);
        }
      }
    }
  }
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(AField));
  }
}

// ---- Blobs ----

TBytes& TRxMemoryData::GetBlobData(TField* AField, TRecordBuffer ABuffer) const {
  // A field without a blob slot has a negative index, which at() turns into an exception instead
  // of a stray access.
  return Side(ABuffer).Blobs.at(static_cast<std::size_t>(AField->BlobIndex()));
}

// Only the active buffer can be changed; a call for another buffer is ignored without an error.
void TRxMemoryData::SetBlobData(TField* AField, TRecordBuffer ABuffer, const TBytes& AValue) {
  if (ABuffer != TDataSet::ActiveBuffer()) return;
  if (State() == dsFilter) DatabaseError(SNotEditing, this);
  GetBlobData(AField, ABuffer) = AValue;
}

// Drops blob changes made in the buffer: during an edit the slot gets back the value stored in the
// record, and in other states, such as an insert, it is emptied.
void TRxMemoryData::CloseBlob(TField* AField) {
  TRecordBuffer buffer = TDataSet::ActiveBuffer();
  if (buffer == nullptr || AField->BlobIndex() < 0) return;
  TBytes& slot = GetBlobData(AField, buffer);
  if (FRecordPos >= 0 && FRecordPos < RecordListCount() && State() == dsEdit) {
    slot = Records(FRecordPos)->Blobs().at(static_cast<std::size_t>(AField->BlobIndex()));
  } else {
    slot.clear();
  }
}

std::unique_ptr<TStream> TRxMemoryData::CreateBlobStream(TField* AField, TBlobStreamMode AMode) {
  auto* blob = dynamic_cast<TBlobField*>(AField);
  if (blob == nullptr) DatabaseErrorFmt(SFieldAccessError, {AField->DisplayName(), u"Blob"});
  return std::make_unique<TMemBlobStream>(blob, AMode);
}

// Decides where the stream finds its value: cached means the blob slot of the active buffer,
// otherwise Value reads the stored record. Without a dataset of this class, a blob index or a
// buffer the stream stays unopened, and Read, Write and Size answer 0. Writing to a field not yet
// modified needs a writable field and an edit or insert state.
TMemBlobStream::TMemBlobStream(TBlobField* AField, TBlobStreamMode AMode)
    : fField(AField), fDataSet(dynamic_cast<TRxMemoryData*>(AField->DataSet())), fMode(AMode) {
  if (fDataSet == nullptr || AField->BlobIndex() < 0) return;
  if (!fDataSet->GetActiveRecBuf(fBuffer)) return;
  if (AField->Modified() || AMode == bmRead) {
    fCached = fBuffer == fDataSet->TDataSet::ActiveBuffer();
  } else {
    if (AField->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {AField->DisplayName()}, fDataSet);
    if (fDataSet->State() != dsEdit && fDataSet->State() != dsInsert) DatabaseError(SNotEditing, fDataSet);
    fCached = true;
  }
  fOpened = true;
  // Write mode starts from an empty value, and this alone already counts as a modification.
  if (AMode == bmWrite) Truncate();
}

// The field and the dataset learn of the change only here, so a writer must destroy the stream
// before relying on either. Since fModified is set only on an opened stream, fDataSet is not null
// when the event is sent.
TMemBlobStream::~TMemBlobStream() {
  if (fOpened && fModified) fField->SetModified(true);
  if (!fModified) return;
  try {
    fDataSet->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(fField));
  } catch (...) {
    try {
      Application()->HandleException(fDataSet);
    } catch (...) {
      // Destructors never throw.
    }
  }
}

// An uncached read clamps the cursor to the list, so position -1 reads record 0. The reference
// points into live data and must not be kept across a change of that value.
const TBytes& TMemBlobStream::Value() const {
  static const TBytes empty;
  if (fCached) return fDataSet->GetBlobData(fField, fBuffer);
  const int count = fDataSet->RecordListCount();
  if (count == 0) return empty;
  const int position = std::clamp(fDataSet->FRecordPos, 0, count - 1);
  return fDataSet->Records(position)->Blobs().at(static_cast<std::size_t>(fField->BlobIndex()));
}

std::int64_t TMemBlobStream::Read(void* ABuffer, std::int64_t ACount) {
  // A seek before the start reads nothing either.
  if (!fOpened || fPosition < 0) return 0;
  const TBytes& value = Value();
  const std::int64_t count = std::min(ACount, static_cast<std::int64_t>(value.size()) - fPosition);
  // Past the end nothing is read: the answer is 0, never a negative count.
  if (count <= 0) return 0;
  std::memcpy(ABuffer, value.data() + fPosition, static_cast<std::size_t>(count));
  fPosition += count;
  return count;
}

std::int64_t TMemBlobStream::Write(const void* ABuffer, std::int64_t ACount) {
  // A seek before the start has no place to write to.
  if (!fOpened || !fCached || fMode == bmRead || ACount < 0 || fPosition < 0) return 0;
  // The change is made on a copy, and SetBlobData then replaces the whole value. A write beyond
  // the end lengthens it first: 3 bytes at position 6 of a 4-byte value make it 9 bytes long.
  TBytes value = Value();
  if (static_cast<std::int64_t>(value.size()) < fPosition + ACount) {
    value.resize(static_cast<std::size_t>(fPosition + ACount));
  }
  if (ACount > 0) std::memcpy(value.data() + fPosition, ABuffer, static_cast<std::size_t>(ACount));
  fDataSet->SetBlobData(fField, fBuffer, value);
  fPosition += ACount;
  fModified = true;
  return ACount;
}

// Any position is accepted, also before the start or past the end, and it is Read and Write that
// deal with it. From the end, offset -2 in a 10-byte value gives 8.
std::int64_t TMemBlobStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  switch (AOrigin) {
    case soBeginning:
      fPosition = AOffset;
      break;
    case soCurrent:
      fPosition += AOffset;
      break;
    case soEnd:
      fPosition = Size() + AOffset;
      break;
  }
  return fPosition;
}

std::int64_t TMemBlobStream::Size() { return fOpened ? static_cast<std::int64_t>(Value().size()) : 0; }

void TMemBlobStream::Truncate() {
  if (!fOpened || !fCached || fMode == bmRead) return;
  fDataSet->SetBlobData(fField, fBuffer, TBytes());
  fModified = true;
}

// ---- Sorting ----

bool TRxMemoryData::IsSortableField(const String& AFieldName) const {
  // A sort key needs its own bytes in the data area, which rules out blobs, calculated fields and
  // lookup fields.
  const TField* field = FindField(AFieldName);
  return field != nullptr && field->FieldKind() == fkData && StoredInDataArea(field->DataType());
}

bool TRxMemoryData::GetIsIndexField(const TField* AField) const {
  return std::find(FIndexList.begin(), FIndexList.end(), AField) != FIndexList.end();
}

// The sort uses the local copies as DoBeforeSort leaves them, not the arguments. The keys stay in
// FIndexList afterwards for GetIsIndexField; a failure empties the list, so that no unfinished
// sort is reported.
void TRxMemoryData::SortOnFields(const String& AFieldNames, bool ACaseInsensitive, bool ADescending) {
  String names = AFieldNames;
  bool caseInsensitive = ACaseInsensitive;
  bool descending = ADescending;
  DoBeforeSort(names, caseInsensitive, descending);
  try {
    CreateIndexList(names);
    FCaseInsensitiveSort = caseInsensitive;
    FDescendingSort = descending;
    Sort();
  } catch (...) {
    FIndexList.clear();
    throw;
  }
}

// The order of the names is the order of importance: a later field counts only where the earlier
// ones are equal.
void TRxMemoryData::CreateIndexList(const String& AFieldNames) {
  FIndexList.clear();
  for (TField* field : GetFieldList(AFieldNames)) {
    if (!IsSortableField(field->FullName())) DatabaseErrorFmt(SRxMemDSNotSortable, {field->DisplayName()}, this);
    FIndexList.push_back(field);
  }
}

void TRxMemoryData::Sort() {
  if (!Active() || FRecords.empty()) return;
  CheckBrowseMode();
  // The bookmark holds an ID, so it still finds the same record after the list has been reordered.
  const TBookmark bookmark = GetBookmark();
  QuickSort(0, RecordListCount() - 1);
  // The buffers still hold rows in the old order. Their number is read before they are dropped, so
  // that as many can be allocated again and filled by Resync.
  const int bufferCount = BufferCount();
  ClearBuffers();
  SetBufListSize(0);
  InitBufferPointers(false);
  SetBufListSize(bufferCount);
  Resync(0);
  if (!bookmark.empty()) GotoBookmark(bookmark);
}

// Sorts the inclusive range L to R, which must not be empty, by swapping record pointers. The left
// part is sorted by recursion, the right part by the next turn of the loop.
void TRxMemoryData::QuickSort(int L, int R) {
  int I;
  do {
    I = L;
    int J = R;
    // The pivot is held as a pointer and not as an index, because the exchanges may move it. For L
    // = 0 and R = 5 it is the record that starts at index 2.
    TMemoryRecord* pivot = Records((L + R) / 2);
    do {
      while (CompareRecords(Records(I), pivot) < 0) ++I;
      while (CompareRecords(Records(J), pivot) > 0) --J;
      if (I <= J) {
        ExchangeRecords(I, J);
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) QuickSort(L, J);
    L = I;
  } while (I < R);
}

// The first key that differs decides. A null sorts before a value, or after it when descending. If
// all keys match, the ID decides, so different records do not tie and the result does not depend
// on the swaps QuickSort made.
int TRxMemoryData::CompareRecords(TMemoryRecord* ARec1, TMemoryRecord* ARec2) const {
  for (TField* field : FIndexList) {
    const TFieldPlace* place = FindFieldPlace(field);
    if (place == nullptr || place->Offset == NoOffset) continue;
    const std::uint8_t* data1 = ARec1->Data() + place->Offset;
    const std::uint8_t* data2 = ARec2->Data() + place->Offset;
    int result;
    if (data1[0] != 0 && data2[0] != 0) {
      result = CompareFields(data1 + 1, data2 + 1, *place, FCaseInsensitiveSort);
    } else if (data1[0] != 0) {
      result = 1;
    } else if (data2[0] != 0) {
      result = -1;
    } else {
      result = 0;
    }
    if (FDescendingSort) result = -result;
    if (result != 0) return result;
  }
  int result = CompareValues(ARec1->ID(), ARec2->ID());
  if (FDescendingSort) result = -result;
  return result;
}

// Both values must be present, which CompareRecords checks. Types without a case here, such as
// ftBytes, ftBCD and ftVariant, compare as equal, so the next key or the ID decides.
int TRxMemoryData::CompareFields(const std::uint8_t* AData1, const std::uint8_t* AData2, const TFieldPlace& APlace,
                                 bool ACaseInsensitive) {
  // Texts end at their zero or at their stored length, whichever comes first.
  const std::size_t length = RxMemDSCalcFieldLen(APlace.DataType, APlace.Size);
  switch (APlace.DataType) {
    case ftString:
    case ftFixedChar:
      return ACaseInsensitive ? KRLString::CompareTextWithStringSort(AnsiZText(AData1, length), AnsiZText(AData2, length))
                              : KRLString::CompareStrWithStringSort(AnsiZText(AData1, length), AnsiZText(AData2, length));
    // The length is in bytes and is halved to count characters: size 10 gives 22 bytes and 11
    // characters.
    case ftWideString:
      return ACaseInsensitive
                 ? KRLString::CompareTextWithStringSort(WideZText(AData1, length / 2), WideZText(AData2, length / 2))
                 : KRLString::CompareStrWithStringSort(WideZText(AData1, length / 2), WideZText(AData2, length / 2));
    case ftGuid:
      return KRLString::CompareTextWithStringSort(AnsiZText(AData1, length), AnsiZText(AData2, length));
    case ftSmallint:
      return CompareValues(ReadValue<std::int16_t>(AData1), ReadValue<std::int16_t>(AData2));
    case ftWord:
      return CompareValues(ReadValue<std::uint16_t>(AData1), ReadValue<std::uint16_t>(AData2));
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc:
      return CompareValues(ReadValue<std::int32_t>(AData1), ReadValue<std::int32_t>(AData2));
    case ftLargeint:
      return CompareValues(ReadValue<std::int64_t>(AData1), ReadValue<std::int64_t>(AData2));
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
      return CompareValues(ReadValue<double>(AData1), ReadValue<double>(AData2));
    // Any non-zero value is true, so 1 and 0xFFFF compare as equal.
    case ftBoolean:
      return CompareValues(ReadValue<std::uint16_t>(AData1) != 0, ReadValue<std::uint16_t>(AData2) != 0);
    default:
      return 0;
  }
}

// ---- Locating ----

bool TRxMemoryData::Locate(StringView AKeyFields, const Variant& AKeyValues, TLocateOptions AOptions) {
  // This event fires even if nothing is found; DoAfterScroll follows only a hit.
  DoBeforeScroll();
  const bool result = DataSetLocateThrough(this, AKeyFields, AKeyValues, AOptions);
  if (result) {
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
  }
  return result;
}

// ---- Copying ----

int TRxMemoryData::LoadFromDataSet(TDataSet* ASource, int ARecordCount, TLoadMode AMode, bool AShowWaitWin,
                                   bool AShowInteruptDlg) {
  // Appends records of ASource and returns their number. An ARecordCount of 0 or less copies from
  // the first record to the end; a positive one starts at the source's current record and copies
  // at most that many. With lmCopy this dataset is closed first, which drops its old records, and
  // takes over the source's structure.
  if (ASource == this || ASource == nullptr) return 0;
  int count = 0;
  // Remembered so that the clean-up closes the source only if this call opened it.
  const bool sourceActive = ASource->Active();
  ASource->DisableControls();
  DisableControls();
  bool waitWinStarted = false;
  // Each DisableControls needs its EnableControls, so the enabling calls also run when First or
  // Close throws.
  auto cleanUp = [&] {
    try {
      if (Active()) First();
    } catch (...) {
      EnableControls();
      if (waitWinStarted) StopWaitWin(100);
      if (!sourceActive) ASource->Close();
      ASource->EnableControls();
      throw;
    }
    EnableControls();
    if (waitWinStarted) StopWaitWin(100);
    waitWinStarted = false;
    try {
      if (!sourceActive) ASource->Close();
    } catch (...) {
      ASource->EnableControls();
      throw;
    }
    ASource->EnableControls();
  };
  WithCleanUp([&] {
    SetFiltered(false);
    ASource->Open();
    ASource->CheckBrowseMode();
    ASource->UpdateCursorPos();
    if (AMode == lmCopy) {
      Close();
      CopyStructure(ASource);
    }
    // Appended records do not follow the last sort, so its keys no longer describe the order.
    FIndexList.clear();
    if (!Active()) Open();
    CheckBrowseMode();
    int limit = INT_MAX;
    if (ARecordCount <= 0) {
      ASource->First();
    } else {
      limit = ARecordCount;
    }
    DoBeforeLoad();
    std::uint32_t startTick = 0;
    if (AShowWaitWin) {
      StartWaitWin(String(SRxMemDSLoadCaption), String(SRxMemDSLoadText), 0);
      waitWinStarted = true;
      startTick = CFxPerformance::GetTickCount();
    }
    bool answered = false;
    while (!ASource->Eof()) {
      Append();
      AssignRecord(ASource, this, true);
      Post();
      ++count;
      if (AShowWaitWin && count % RxMemDSLoadProgressStep == 0) {
        // After a yes the question is not asked again; any other answer ends the load with EAbort,
        // and the records copied so far stay. The tick difference is unsigned, so it survives a
        // wrap of the counter: from 0xFFFFFFF0 to 0x10 is 0x20.
        if (AShowInteruptDlg && !answered &&
            static_cast<std::uint32_t>(CFxPerformance::GetTickCount() - startTick) > RxMemDSLoadInterruptTicks) {
          const std::int32_t answer = KCLMessageBox::Show(
              String(SRxMemDSLoadQuestionCaption),
              Format(SRxMemDSLoadQuestion, {static_cast<int>(RxMemDSLoadInterruptTicks / 1000)}), mdConfirm,
              mdbYesNo, 2, TMsgDlgParams(), false, nullptr, 0);
          if (answer == mrYes) {
            answered = true;
          } else {
            KCLMessageBox::ShowMessage(String(SRxMemDSLoadQuestionCaption), String(SRxMemDSLoadInterrupted),
                                       mdInformation, false, nullptr, 0);
            throw EAbort(SOperationAborted);
          }
        }
        SetWaitWinText(Format(SRxMemDSLoadProgress, {count / RxMemDSLoadProgressStep * RxMemDSLoadProgressStep}));
      }
      // Tested before Next, so that a reached limit leaves the source on the last record copied.
      if (count >= limit) break;
      ASource->Next();
    }
  }, cleanUp);
  return count;
}

int TRxMemoryData::SaveToDataSet(TDataSet* ADest, int ARecordCount) {
  // The counterpart of LoadFromDataSet, with the same rule for ARecordCount, applied to this
  // dataset's cursor. Reading goes through First and Next, so records hidden by the filter are not
  // written. A destination opened here stays open.
  if (ADest == this || ADest == nullptr) return 0;
  int count = 0;
  CheckBrowseMode();
  UpdateCursorPos();
  ADest->DisableControls();
  DisableControls();
  auto cleanUp = [&] {
    try {
      if (ADest->Active()) ADest->First();
    } catch (...) {
      ADest->EnableControls();
      EnableControls();
      throw;
    }
    ADest->EnableControls();
    EnableControls();
  };
  WithCleanUp([&] {
    if (ADest->Active()) {
      ADest->CheckBrowseMode();
    } else {
      ADest->Open();
    }
    int limit = INT_MAX;
    if (ARecordCount <= 0) {
      First();
    } else {
      limit = ARecordCount;
    }
    while (!Eof()) {
      ADest->Append();
      AssignRecord(this, ADest, true);
      ADest->Post();
      ++count;
      if (count >= limit) break;
      Next();
    }
  }, cleanUp);
  return count;
}

}  // namespace kx
