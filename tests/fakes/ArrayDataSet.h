// A data set over rows held in memory, for tests of anything that binds to data sets: it fills
// in the record-buffer protocol with the simplest layout (per data field a null flag and the
// native bytes, then the calculated area, then the bookmark and its flag), keeps variants and
// blobs in side slots per buffer, and counts how often a record is fetched. Bookmarks are row
// identities, so they survive inserts and deletes; the filter event hides rows.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/db/DB.h"

namespace kx::test {

// Serves records from a vector of rows through one cursor, fCursor, an index into fRows that may
// also rest at -1, before the first row, or at RowCount(), after the last. InternalOpen gives the
// fields their slots and so fixes the buffer size, which must happen before a buffer is allocated.
// GetRecord steps the cursor and copies a row into a buffer, field access goes to the buffer
// RecordBuffer picks for the state, and InternalPost copies the active buffer back. Closing drops
// the slots but keeps the rows.
class TArrayDataSet : public TDataSet {
 public:
  explicit TArrayDataSet(TComponent* AOwner = nullptr) : TDataSet(AOwner) {}
  ~TArrayDataSet() override {
    // Closing has to happen here, while virtual calls such as InternalClose still reach this
    // class; in the base destructor they no longer would.
    Destroying();
    try {
      Close();
    } catch (...) {
    }
  }

  // GetRecord calls that fetched a record; tests check that moves inside the window fetch none.
  int FetchCount = 0;
  bool ReadOnlySet = false;
  int RowCount() const { return static_cast<int>(fRows.size()); }

  // One-based position among all rows, hidden ones included: with ids 7, 9 and 4 in fRows and 9 in
  // the active buffer, the result is 2.
  int RecNo() const override {
    if (!Active() || State() == dsInsert || WindowRecordCount() == 0) return -1;
    return IndexOfId(BufferId(ActiveBuffer())) + 1;
  }
  void SetRecNo(int AValue) override {
    CheckBrowseMode();
    if (AValue < 1 || AValue > RowCount()) return;
    DoBeforeScroll();
    fCursor = AValue - 1;
    Resync(ResyncMode({rmCenter}));
    DoAfterScroll();
  }
  int RecordCount() const override { return RowCount(); }
  // RecNo also counts the rows a filter hides, so under a filter the visible numbers can have
  // gaps.
  bool IsSequenced() const override { return !Filtered(); }

  bool BookmarkValid(const TBookmark& ABookmark) const override {
    // The size test comes first because IdOf reads four bytes whatever the vector holds. A row
    // hidden by the filter is still valid here.
    return ABookmark.size() == 4 && IndexOfId(IdOf(ABookmark.data())) >= 0;
  }
  // Orders by current row position, not by id: a row with id 4 inserted ahead of id 2 compares as
  // less. The bookmark of a deleted row has index -1 and sorts before those of existing rows.
  int CompareBookmarks(const TBookmark& A, const TBookmark& B) const override {
    if (A.empty() || B.empty()) return A.empty() == B.empty() ? 0 : (A.empty() ? -1 : 1);
    const int a = IndexOfId(IdOf(A.data()));
    const int b = IndexOfId(IdOf(B.data()));
    return a < b ? -1 : (a > b ? 1 : 0);
  }

  bool Locate(StringView AKeyFields, const Variant& AKeyValues, TLocateOptions AOptions) override {
    CheckBrowseMode();
    const int index = Find(AKeyFields, AKeyValues, AOptions);
    if (index < 0) return false;
    DoBeforeScroll();
    fCursor = index;
    Resync(ResyncMode({rmExact, rmCenter}));
    DoAfterScroll();
    return true;
  }
  // Reads the matching row through the temp buffer, so the cursor and the active record stay where
  // they are.
  Variant Lookup(StringView AKeyFields, const Variant& AKeyValues, StringView AResultFields) override {
    const int index = Find(AKeyFields, AKeyValues, 0);
    if (index < 0) return Null();
    Variant result;
    ReadRow(index, [&] { result = FieldValues(AResultFields); });
    return result;
  }

  std::unique_ptr<TStream> CreateBlobStream(TField* AField, TBlobStreamMode AMode) override;

  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;

  // For a data field, a null ABuffer only asks whether there is a value; on a false result ABuffer
  // is left untouched.
  bool GetFieldData(const TField* AField, void* ABuffer, bool = true) const override {
    TRecordBuffer record = RecordBuffer();
    if (record == nullptr) return false;
    if (AField->FieldKind() == fkCalculated || AField->FieldKind() == fkLookup) {
      return ReadCalcField(record + fRecordSize, AField, ABuffer);
    }
    if (AField->DataType() == ftVariant) {
      const Variant& value = Side(record).Variants[Slot(AField)];
      if (VarIsEmpty(value) || VarIsNull(value)) return false;
      if (ABuffer != nullptr) *static_cast<Variant*>(ABuffer) = value;
      return true;
    }
    const std::uint8_t* slot = record + Slot(AField);
    if (slot[0] == 0) return false;
    if (ABuffer != nullptr) std::memcpy(ABuffer, slot + 1, AField->DataSize());
    return true;
  }

  // A null ABuffer stores null. FieldChanged comes last so that whoever is notified already reads
  // the new value.
  void SetFieldData(TField* AField, const void* ABuffer, bool = true) override {
    CheckFieldWrite(AField, ABuffer);
    TRecordBuffer record = RecordBuffer();
    if (AField->FieldKind() == fkCalculated || AField->FieldKind() == fkLookup) {
      WriteCalcField(record + fRecordSize, AField, ABuffer);
    } else if (AField->DataType() == ftVariant) {
      Side(record).Variants[Slot(AField)] = ABuffer != nullptr ? *static_cast<const Variant*>(ABuffer) : Null();
    } else {
      std::uint8_t* slot = record + Slot(AField);
      slot[0] = ABuffer != nullptr ? 1 : 0;
      if (ABuffer != nullptr) {
        std::memcpy(slot + 1, ABuffer, AField->DataSize());
      } else {
        std::memset(slot + 1, 0, AField->DataSize());
      }
    }
    FieldChanged(AField);
  }

  // Blob bytes of the record the state selects (side slot of its buffer).
  TBytes& BlobSlot(const TField* AField) { return Side(RecordBuffer()).Blobs[Slot(AField)]; }
  void BlobWritten(TField* AField) {
    if (auto* blob = dynamic_cast<TBlobField*>(AField)) blob->SetModified(true);
    FieldChanged(AField);
  }

 protected:
  // Variants and byte vectors own memory, so they cannot live in a buffer that is cleared with
  // memset and copied with memcpy. Each row and each buffer has its own copy.
  struct SideSlots {
    std::vector<Variant> Variants;
    std::vector<TBytes> Blobs;
  };
  struct Row {
    std::int32_t Id = 0;
    std::vector<std::uint8_t> Data;
    SideSlots Side;
  };

  // The trailing parentheses zero the buffer, which makes its fixed-size fields null. The fSides
  // entry must exist from the start, since Side looks it up with at() and throws for an unknown
  // buffer.
  TRecordBuffer AllocRecordBuffer() override {
    auto* buffer = new std::uint8_t[fBufferSize]();
    fSides[buffer] = EmptySide();
    return buffer;
  }
  void FreeRecordBuffer(TRecordBuffer& ABuffer) override {
    fSides.erase(ABuffer);
    delete[] ABuffer;
    ABuffer = nullptr;
  }
  void InternalInitRecord(TRecordBuffer ABuffer) override {
    std::memset(ABuffer, 0, fRecordSize);
    fSides[ABuffer] = EmptySide();
  }
  void ClearCalcFields(TRecordBuffer ABuffer) override { std::memset(ABuffer + fRecordSize, 0, CalcFieldsSize()); }
  std::size_t GetRecordSize() const override { return fRecordSize; }

  // Walks until a row passes the filter. With three rows and the cursor at -1, gmNext tries index
  // 0, goes on to 1 if that is rejected, and after index 2 stops at 3 with grEOF. Another gmNext
  // leaves the cursor at 3, so a following gmPrior starts with index 2.
  TGetResult GetRecord(TRecordBuffer ABuffer, TGetMode AGetMode, bool) override {
    for (;;) {
      switch (AGetMode) {
        case gmNext:
          if (fCursor >= RowCount()) return grEOF;
          ++fCursor;
          if (fCursor >= RowCount()) return grEOF;
          break;
        case gmPrior:
          if (fCursor < 0) return grBOF;
          --fCursor;
          if (fCursor < 0) return grBOF;
          break;
        case gmCurrent:
          if (fCursor < 0 || fCursor >= RowCount()) return grError;
          break;
      }
      Fill(ABuffer, fCursor);
      if (Accepted(ABuffer)) break;
      // gmCurrent does not move the cursor, so another pass would test the same rejected row
      // forever.
      if (AGetMode == gmCurrent) return grError;
    }
    // Rows the filter skipped are not counted, and calculated fields are worked out only for the
    // accepted row.
    ++FetchCount;
    GetCalcFields(ABuffer);
    return grOK;
  }

  void InternalOpen() override {
    if (FieldDefs().Count() == 0 && FieldCount() > 0) {
      InitFieldDefsFromFields();
    } else {
      InternalInitFieldDefs();
    }
    int number = 0;
    for (const TFieldDefListEntry& entry : FieldDefList()) entry.Def->SetFieldNo(++number);
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // Per data field a flag byte and its bytes; variants and blobs keep only their slot number.
    fSlots.clear();
    std::size_t size = 0;
    fVariantCount = 0;
    fBlobCount = 0;
    for (TField* field : FieldList()) {
      if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc) continue;
      if (dynamic_cast<TObjectField*>(field) != nullptr) continue;
      if (field->DataType() == ftVariant) {
        fSlots[field] = fVariantCount++;
      } else if (field->IsBlob()) {
        fSlots[field] = fBlobCount++;
      } else {
        // The slot is the offset of the flag byte, and the value starts one byte later. Fields of
        // 4 and 8 bytes get slots 0 and 5, and the record size becomes 14.
        fSlots[field] = size;
        size = AddBufferSize(size, AddBufferSize(field->DataSize(), 1));
      }
    }
    fRecordSize = size;
    // The last five bytes are the row id and the bookmark flag. With 14 data bytes and no
    // calculated fields the buffer has 19 bytes, the id at 14 and the flag at 18.
    fBufferSize = AddBufferSize(AddBufferSize(fRecordSize, CalcFieldsSize()), 5);
    SetBookmarkSize(4);
    fCursor = -1;
  }
  void InternalClose() override {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    fSlots.clear();
  }
  void InternalFirst() override { fCursor = -1; }
  void InternalLast() override { fCursor = RowCount(); }
  // An id that no row has leaves the cursor alone, whereas InternalGotoBookmark raises an error
  // for one.
  void InternalSetToRecord(TRecordBuffer ABuffer) override {
    const int index = IndexOfId(BufferId(ABuffer));
    if (index >= 0) fCursor = index;
  }
  void InternalGotoBookmark(const TBookmark& ABookmark) override {
    const int index = ABookmark.size() == 4 ? IndexOfId(IdOf(ABookmark.data())) : -1;
    if (index < 0) DatabaseError(SRecordNotFound, this);
    fCursor = index;
  }
  void InternalPost() override {
    TDataSet::InternalPost();
    TRecordBuffer buffer = ActiveBuffer();
    if (State() == dsInsert) {
      Row row;
      // Ids start at 1 and are not reused after a delete, so an old bookmark cannot come to mean a
      // new row.
      row.Id = ++fNextId;
      Store(row, buffer);
      // The new row goes in ahead of the one at the cursor: with three rows and the cursor on 1,
      // it takes index 1 and the old row moves to 2. A buffer flagged bfEOF, or a cursor before
      // the first row, appends instead.
      const int at = GetBookmarkFlag(buffer) == bfEOF || fCursor < 0 ? RowCount() : std::min(fCursor, RowCount());
      fRows.insert(fRows.begin() + at, std::move(row));
      fCursor = at;
    } else {
      Store(fRows[static_cast<std::size_t>(fCursor)], buffer);
    }
  }
  // The cursor keeps its number, which now belongs to the following row, or equals RowCount() if
  // the last row went.
  void InternalDelete() override {
    if (fCursor >= 0 && fCursor < RowCount()) fRows.erase(fRows.begin() + fCursor);
  }
  bool GetCanModify() const override { return !ReadOnlySet; }
  void GetBookmarkData(TRecordBuffer ABuffer, std::uint8_t* AData) const override {
    std::memcpy(AData, ABuffer + fBufferSize - 5, 4);
  }
  void SetBookmarkData(TRecordBuffer ABuffer, const std::uint8_t* AData) override {
    std::memcpy(ABuffer + fBufferSize - 5, AData, 4);
  }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer ABuffer) const override {
    return static_cast<TBookmarkFlag>(ABuffer[fBufferSize - 1]);
  }
  void SetBookmarkFlag(TRecordBuffer ABuffer, TBookmarkFlag AFlag) override {
    ABuffer[fBufferSize - 1] = static_cast<std::uint8_t>(AFlag);
  }

 private:
  static std::int32_t IdOf(const std::uint8_t* AData) {
    std::int32_t id = 0;
    std::memcpy(&id, AData, 4);
    return id;
  }
  std::int32_t BufferId(TRecordBuffer ABuffer) const { return IdOf(ABuffer + fBufferSize - 5); }
  int IndexOfId(std::int32_t AId) const {
    for (std::size_t i = 0; i < fRows.size(); ++i) {
      if (fRows[i].Id == AId) return static_cast<int>(i);
    }
    return -1;
  }
  std::size_t Slot(const TField* AField) const {
    const auto it = fSlots.find(AField);
    if (it == fSlots.end()) DatabaseErrorFmt(SFieldNotFound, {AField->FieldName()}, this);
    return it->second;
  }
  SideSlots EmptySide() const {
    SideSlots side;
    side.Variants.resize(fVariantCount);
    side.Blobs.resize(fBlobCount);
    return side;
  }
  SideSlots& Side(TRecordBuffer ABuffer) const { return fSides.at(ABuffer); }
  // While a filter handler or ReadRow runs, this returns fFilterBuffer, so the same field objects
  // can read a row that is not the active record.
  TRecordBuffer RecordBuffer() const {
    switch (State()) {
      case dsCalcFields:
      case dsInternalCalc:
        return CalcBuffer();
      case dsFilter:
        return fFilterBuffer;
      default:
        return ActiveBuffer();
    }
  }
  void Fill(TRecordBuffer ABuffer, int AIndex) {
    const Row& row = fRows[static_cast<std::size_t>(AIndex)];
    // Zeroing everything first leaves fields null when the row was stored under a shorter record
    // layout, and clears old calculated values.
    std::memset(ABuffer, 0, fBufferSize);
    // A data set of variable-size fields only has no fixed bytes to copy (and no pointer to copy from).
    if (const std::size_t n = std::min(row.Data.size(), fRecordSize); n > 0) std::memcpy(ABuffer, row.Data.data(), n);
    fSides[ABuffer] = row.Side;
    std::memcpy(ABuffer + fBufferSize - 5, &row.Id, 4);
    SetBookmarkFlag(ABuffer, bfCurrent);
  }
  void Store(Row& ARow, TRecordBuffer ABuffer) {
    ARow.Data.assign(ABuffer, ABuffer + fRecordSize);
    ARow.Side = Side(ABuffer);
  }
  bool Accepted(TRecordBuffer ABuffer) {
    if (!Filtered() || !OnFilterRecord) return true;
    bool accept = true;
    WithFilterBuffer(ABuffer, [&] { OnFilterRecord(this, accept); });
    return accept;
  }
  // Runs AAction with the fields reading ABuffer.
  template <class F>
  void WithFilterBuffer(TRecordBuffer ABuffer, F AAction) {
    // Buffer and state are saved so that calls can nest, such as a Lookup made inside a filter
    // handler. They are restored after an exception too, or the data set would stay in dsFilter.
    TRecordBuffer saved = fFilterBuffer;
    fFilterBuffer = ABuffer;
    const TDataSetState state = SetTempState(dsFilter);
    try {
      AAction();
    } catch (...) {
      RestoreState(state);
      fFilterBuffer = saved;
      throw;
    }
    RestoreState(state);
    fFilterBuffer = saved;
  }
  // Runs AAction with the fields reading row AIndex.
  template <class F>
  void ReadRow(int AIndex, F AAction) {
    // The next call overwrites the temp buffer, so AAction must copy out whatever it wants to
    // keep.
    Fill(TempBuffer(), AIndex);
    WithFilterBuffer(TempBuffer(), AAction);
  }
  int Find(StringView AKeyFields, const Variant& AKeyValues, TLocateOptions AOptions) {
    const std::vector<TField*> fields = GetFieldList(AKeyFields);
    for (int i = 0; i < RowCount(); ++i) {
      bool match = true;
      ReadRow(i, [&] {
        for (std::size_t k = 0; k < fields.size() && match; ++k) {
          // A single key field takes the variant as it is; with several, AKeyValues is an array
          // indexed from 0 in field order.
          const Variant wanted = fields.size() == 1 ? AKeyValues : VarArrayGet(AKeyValues, {static_cast<int>(k)});
          if ((AOptions & (LocateOptions({loCaseInsensitive}) | LocateOptions({loPartialKey}))) != 0) {
            String have = fields[k]->AsString();
            String want = VarToStr(wanted);
            if ((AOptions & LocateOptions({loCaseInsensitive})) != 0) {
              have = UpperCase(have);
              want = UpperCase(want);
            }
            // Cuts the field text to the length of the wanted text: "Smith" sought with "Sm"
            // becomes "Sm" and matches.
            if ((AOptions & LocateOptions({loPartialKey})) != 0) have = have.substr(0, want.size());
            match = have == want;
          } else {
            // Without options a null field never matches, even when null is what was asked for.
            match = !fields[k]->IsNull() && VarSameValue(fields[k]->Value(), wanted);
          }
        }
      });
      if (match) return i;
    }
    return -1;
  }

  std::vector<Row> fRows;
  // The number's meaning depends on the field type: a byte offset into the record for fixed-size
  // fields, an index into Variants or Blobs for the others.
  std::map<const TField*, std::size_t> fSlots;
  mutable std::map<TRecordBuffer, SideSlots> fSides;
  std::size_t fVariantCount = 0;
  std::size_t fBlobCount = 0;
  std::size_t fRecordSize = 0;
  std::size_t fBufferSize = 0;
  TRecordBuffer fFilterBuffer = nullptr;
  int fCursor = -1;
  std::int32_t fNextId = 0;
};

// A blob of the data set's side slot; writes go straight into it and send one field-change
// notice when the stream is freed.
class TArrayBlobStream : public TStream {
 public:
  // fBytes stays bound to the buffer the state selects at this moment. Free the stream before that
  // buffer is freed, refilled or initialised again, since each of these replaces or erases its
  // side slots.
  TArrayBlobStream(TArrayDataSet& ADataSet, TField* AField, TBlobStreamMode AMode)
      : fDataSet(ADataSet), fField(AField), fBytes(ADataSet.BlobSlot(AField)), fMode(AMode) {
    // Truncate also sets fModified, so opening for bmWrite and freeing the stream without a write
    // still sends the notice.
    if (AMode == bmWrite) Truncate();
  }
  ~TArrayBlobStream() override {
    if (!fModified) return;
    try {
      fDataSet.BlobWritten(fField);
    } catch (...) {
      // Destructors never throw: the bytes are stored, only the notice is lost.
    }
  }
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    const std::int64_t available = static_cast<std::int64_t>(fBytes.size()) - fPosition;
    // With 10 bytes stored and the position at 8, a request for 5 yields 2. After a Seek beyond
    // the end, available is negative and the count becomes 0.
    const std::int64_t count = std::max<std::int64_t>(0, std::min(ACount, available));
    if (count > 0) std::memcpy(ABuffer, fBytes.data() + fPosition, static_cast<std::size_t>(count));
    fPosition += count;
    return count;
  }
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    if (fMode == bmRead || ACount <= 0) return 0;
    const auto end = static_cast<std::size_t>(fPosition + ACount);
    // A write may start beyond the end: at position 12 of a 10-byte blob, three bytes grow it to
    // 15 before the copy.
    if (end > fBytes.size()) fBytes.resize(end);
    std::memcpy(fBytes.data() + fPosition, ABuffer, static_cast<std::size_t>(ACount));
    fPosition += ACount;
    fModified = true;
    return ACount;
  }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    const std::int64_t base = AOrigin == soBeginning ? 0 : (AOrigin == soCurrent ? fPosition : Size());
    fPosition = std::max<std::int64_t>(0, base + AOffset);
    return fPosition;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(fBytes.size()); }
  void SetSize(std::int64_t ANewSize) override {
    if (fMode == bmRead) return;
    fBytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, ANewSize)));
    if (fPosition > ANewSize) fPosition = ANewSize;
    fModified = true;
  }
  void Truncate() { SetSize(fPosition); }

 private:
  TArrayDataSet& fDataSet;
  TField* fField;
  TBytes& fBytes;
  TBlobStreamMode fMode;
  std::int64_t fPosition = 0;
  bool fModified = false;
};

// Defined here because it needs the complete TArrayBlobStream. Without a record buffer, reading
// gives a null pointer that callers must check for, while writing raises an error.
inline std::unique_ptr<TStream> TArrayDataSet::CreateBlobStream(TField* AField, TBlobStreamMode AMode) {
  if (AMode != bmRead && !IsEditMode(State())) DatabaseError(SNotEditing, this);
  if (AMode != bmRead && AField->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, {AField->DisplayName()});
  if (RecordBuffer() == nullptr) {
    if (AMode == bmRead) return nullptr;
    DatabaseError(SDataSetEmpty, this);
  }
  return std::make_unique<TArrayBlobStream>(*this, AField, AMode);
}

}  // namespace kx::test
