// A common dataset over rows held in memory, enough to open, browse, edit, insert and post: per
// data field a null flag and the native bytes, then the calculated area, then the row number and
// the bookmark flag. It can be told to fail reading the current record, and exposes the last
// field-transfer error text that descendants keep.
#pragma once

#include <cstring>
#include <vector>

#include "bo/uDbUtil.h"

namespace kx::test {

// Rows are stored in fRows as the data part alone. GetRecord copies one into a record buffer and
// stamps its row number behind it, and InternalPost copies the data part back. fCursor is the
// current row, with -1 before the first and RecordCount() after the last.
class TRowsCommonDataSet : public TKxCommonDataSet {
 public:
  explicit TRowsCommonDataSet(TComponent* AOwner = nullptr) : TKxCommonDataSet(AOwner) {}
  // Closing has to happen here, while the overrides still exist; in a base destructor the virtual
  // calls would no longer reach them. Exceptions are swallowed because one leaving a destructor
  // would end the program.
  ~TRowsCommonDataSet() override {
    Destroying();
    try {
      Close();
    } catch (...) {
    }
  }

  // Reading the current record fails: with a database error, or with another exception.
  enum class TFailure { None, RecordMissing, OtherError };
  // Affects gmCurrent reads only; moving to the next or prior row still works.
  TFailure FailCurrent = TFailure::None;
  // Opening fails once the fields are bound.
  bool FailOpen = false;
  void SetLastErrorText(const String& AText) { fFieldValueFromBusinessObjectToDatasetLastErrorText = AText; }
  int RecordCount() const override { return static_cast<int>(fRows.size()); }

  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  bool GetFieldData(const TField* AField, void* ABuffer, bool = true) const override {
    // While calculated fields are worked out, the record being filled is the calculation buffer,
    // which need not be the active one.
    TRecordBuffer record = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (record == nullptr) return false;
    // Field numbers of data fields start at 1; a field with none has no slot and lives in the
    // calculated area, which begins at fRecordSize.
    if (AField->FieldNo() <= 0) return ReadCalcField(record + fRecordSize, AField, ABuffer);
    const std::uint8_t* slot = record + fOffsets.at(static_cast<std::size_t>(AField->FieldNo() - 1));
    if (slot[0] == 0) return false;
    // A null buffer only asks whether the field has a value.
    if (ABuffer != nullptr) std::memcpy(ABuffer, slot + 1, AField->DataSize());
    return true;
  }
  void SetFieldData(TField* AField, const void* ABuffer, bool = true) override {
    CheckFieldWrite(AField, ABuffer);
    TRecordBuffer record = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (AField->FieldNo() <= 0) {
      WriteCalcField(record + fRecordSize, AField, ABuffer);
    } else {
      std::uint8_t* slot = record + fOffsets.at(static_cast<std::size_t>(AField->FieldNo() - 1));
      // A null buffer makes the field null by its flag alone; the old bytes stay in the slot but
      // are no longer read.
      slot[0] = ABuffer != nullptr ? 1 : 0;
      if (ABuffer != nullptr) std::memcpy(slot + 1, ABuffer, AField->DataSize());
    }
    FieldChanged(AField);
  }

 protected:
  TRecordBuffer AllocRecordBuffer() override { return new std::uint8_t[fBufferSize](); }
  void FreeRecordBuffer(TRecordBuffer& ABuffer) override {
    delete[] ABuffer;
    ABuffer = nullptr;
  }
  // Zeroed flags make each data field of a new record null.
  void InternalInitRecord(TRecordBuffer ABuffer) override { std::memset(ABuffer, 0, fRecordSize); }
  void ClearCalcFields(TRecordBuffer ABuffer) override { std::memset(ABuffer + fRecordSize, 0, CalcFieldsSize()); }
  std::size_t GetRecordSize() const override { return fRecordSize; }

  TGetResult GetRecord(TRecordBuffer ABuffer, TGetMode AGetMode, bool) override {
    switch (AGetMode) {
      case gmNext:
        // The cursor moves before the test, so from -1 the first read gives row 0. At the end it
        // is held at RecordCount(): with 3 rows it stays at 3 however often gmNext is asked, and
        // the next gmPrior gives row 2.
        if (++fCursor >= RecordCount()) {
          fCursor = RecordCount();
          return grEOF;
        }
        break;
      case gmPrior:
        if (--fCursor < 0) {
          fCursor = -1;
          return grBOF;
        }
        break;
      case gmCurrent:
        // The two failures take different routes: this one leaves as an exception, a missing
        // record as grError, which a cursor outside the rows gives too.
        if (FailCurrent == TFailure::OtherError) throw EAbort(u"reading stopped");
        if (FailCurrent == TFailure::RecordMissing || fCursor < 0 || fCursor >= RecordCount()) return grError;
        break;
    }
    const std::vector<std::uint8_t>& row = fRows[static_cast<std::size_t>(fCursor)];
    std::memcpy(ABuffer, row.data(), fRecordSize);
    // The last five bytes hold the row number and then the flag: in a buffer of 20 bytes, 15 to 18
    // and 19.
    std::memcpy(ABuffer + fBufferSize - 5, &fCursor, 4);
    ABuffer[fBufferSize - 1] = bfCurrent;
    // Comes after the row is copied, since calculations may read the data fields from this buffer.
    GetCalcFields(ABuffer);
    return grOK;
  }
  void InternalOpen() override {
    InternalInitFieldDefs();
    // Numbers start at 1 in definition order, and the field accessors use the number less one as
    // the index into fOffsets.
    for (int i = 0; i < FieldDefs().Count(); ++i) FieldDefs().Items(i)->SetFieldNo(i + 1);
    if (DefaultFields()) CreateFields();
    BindFields(true);
    if (FailOpen) throw EAbort(u"cannot open");
    fOffsets.clear();
    fRecordSize = 0;
    for (int i = 0; i < FieldDefs().Count(); ++i) {
      fOffsets.push_back(fRecordSize);
      TField* field = FindField(FieldDefs().Items(i)->GetName());
      // One byte for the null flag plus the value: fields of 4 and 8 bytes get offsets 0 and 5 and
      // a record size of 14. A definition without a field takes up just the flag, which keeps the
      // later indexes aligned.
      fRecordSize += 1 + (field != nullptr ? field->DataSize() : 0);
    }
    fBufferSize = fRecordSize + CalcFieldsSize() + 5;
    // Must match the four bytes of the row number that the bookmark methods copy.
    SetBookmarkSize(4);
    fCursor = -1;
  }
  // The rows are left in place, so they are there again after reopening. Fields are destroyed only
  // when InternalOpen created them.
  void InternalClose() override {
    TKxCommonDataSet::InternalClose();
    BindFields(false);
    if (DefaultFields()) DestroyFields();
  }
  void InternalFirst() override { fCursor = -1; }
  void InternalLast() override { fCursor = RecordCount(); }
  // Returns the cursor to the row this buffer was read from, using the number stamped into it.
  void InternalSetToRecord(TRecordBuffer ABuffer) override { std::memcpy(&fCursor, ABuffer + fBufferSize - 5, 4); }
  void InternalPost() override {
    TRecordBuffer buffer = ActiveBuffer();
    std::vector<std::uint8_t> row(buffer, buffer + fRecordSize);
    // An inserted record goes to the end whatever the position was, and the cursor follows it; an
    // edited one overwrites the row at the cursor.
    if (State() == dsInsert) {
      fRows.push_back(row);
      fCursor = RecordCount() - 1;
    } else {
      fRows[static_cast<std::size_t>(fCursor)] = row;
    }
  }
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
  std::vector<std::vector<std::uint8_t>> fRows;
  std::vector<std::size_t> fOffsets;
  std::size_t fRecordSize = 0;
  std::size_t fBufferSize = 0;
  int fCursor = -1;
};

}  // namespace kx::test
