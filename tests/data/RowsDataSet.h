// A framework dataset over rows kept as parameter sets, one parameter per data field: records
// move between the rows and the record buffers through ParamsToBuffer and BufferToParams, as the
// data dataset moves them between its items and its buffers. Blobs are read and written through
// the buffer's blob cache. The bookmark is the row number (4 bytes); the filter event hides rows.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "core/iKRLStreams.h"
#include "data/uDataSet.h"
#include "data/uFieldParameters.h"

namespace kx::test {

class TRowsDataSet : public TKxCustomDataSet {
  KX_PUBLISHED(TRowsDataSet)
 public:
  explicit TRowsDataSet(TComponent* AOwner = nullptr) : TKxCustomDataSet(AOwner) {}
  ~TRowsDataSet() override {
    Destroying();
    try {
      Close();
    } catch (...) {
    }
  }

  TKxParameters* Row() override { return &fRow; }
  int RecordCount() const override { return static_cast<int>(fRows.size()); }
  TKxParameters& Rows(int AIndex) { return *fRows[static_cast<std::size_t>(AIndex)]; }
  bool RefreshCurrentItemMode = false;
  bool IsRefreshCurrentItemMode() const override { return RefreshCurrentItemMode; }
  int OpenCount = 0;
  // Puts the dataset into a state for a moment, as the platform does while it computes; returns
  // the state before.
  TDataSetState SwapState(TDataSetState AState) { return SetTempState(AState); }

  // The bytes of a data field in the record buffer the state selects.
  std::uint8_t* FieldBytes(const TField* AField) {
    TRecordBuffer record;
    if (!GetActiveRecBuf(record)) return nullptr;
    return record + FieldOffset(AField);
  }

  std::unique_ptr<TStream> CreateBlobStream(TField* AField, TBlobStreamMode AMode) override {
    TRecordBuffer record;
    if (!GetActiveRecBuf(record)) return nullptr;
    TStream* cache = BlobCacheStream(AField, record);
    if (AMode == bmRead) {
      auto copy = std::make_unique<TKRLMemoryStream>();
      copy->CopyFrom(*cache, 0);
      copy->SetPosition(0);
      return copy;
    }
    cache->SetSize(0);
    return std::make_unique<TCacheWriter>(*this, AField, *cache);
  }

 protected:
  // Writes straight into the blob cache and reports the change of the field when it is freed.
  class TCacheWriter : public TStream {
   public:
    TCacheWriter(TRowsDataSet& ADataSet, TField* AField, TStream& ACache)
        : fDataSet(ADataSet), fField(AField), fCache(ACache) {}
    ~TCacheWriter() override {
      try {
        fDataSet.DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(fField));
      } catch (...) {
      }
    }
    std::int64_t Read(void* ABuffer, std::int64_t ACount) override { return fCache.Read(ABuffer, ACount); }
    std::int64_t Write(const void* ABuffer, std::int64_t ACount) override { return fCache.Write(ABuffer, ACount); }
    std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override { return fCache.Seek(AOffset, AOrigin); }
    std::int64_t Size() override { return fCache.Size(); }
    void SetSize(std::int64_t ANewSize) override { fCache.SetSize(ANewSize); }

   private:
    TRowsDataSet& fDataSet;
    TField* fField;
    TStream& fCache;
  };

  TGetResult GetRecord(TRecordBuffer ABuffer, TGetMode AGetMode, bool) override {
    for (;;) {
      switch (AGetMode) {
        case gmNext:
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
          if (fCursor < 0 || fCursor >= RecordCount()) return grError;
          break;
      }
      FreeBlobCache(ABuffer);
      std::memset(ABuffer, 0, RecBufSize());
      ParamsToBuffer(&Rows(fCursor), ABuffer, true, false);
      std::memcpy(ABuffer + BookmarkOfs(), &fCursor, 4);
      SetBookmarkFlag(ABuffer, bfCurrent);
      if (RecordFilter(ABuffer)) break;
      if (AGetMode == gmCurrent) return grError;
    }
    GetCalcFields(ABuffer);
    return grOK;
  }

  void InternalOpen() override {
    ProfilerEnter(u"InternalOpen");
    LogEvent(llEnter, u"InternalOpen", u"");
    ++OpenCount;
    if (FieldDefs().Count() == 0 && FieldCount() > 0) {
      InitFieldDefsFromFields();
    } else {
      InternalInitFieldDefs();
    }
    for (int i = 0; i < FieldDefs().Count(); ++i) FieldDefs().Items(i)->SetFieldNo(i + 1);
    if (DefaultFields()) CreateFields();
    BindFields(true);
    SetBookmarkSize(4);
    InitRecordLayout(true);
    fCursor = -1;
    LogEvent(llLeave, u"InternalOpen", u"");
    ProfilerExit(u"InternalOpen");
  }
  void InternalClose() override {
    InitRecordLayout(false);
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    TKxCustomDataSet::InternalClose();
  }
  void InternalFirst() override { fCursor = -1; }
  void InternalLast() override { fCursor = RecordCount(); }
  void InternalGotoBookmark(const TBookmark& ABookmark) override { std::memcpy(&fCursor, ABookmark.data(), 4); }
  void InternalPost() override {
    TRecordBuffer buffer = ActiveBuffer();
    if (State() == dsInsert) {
      auto row = std::make_unique<TKxParameters>();
      for (TField* field : Fields()) {
        if (field->FieldNo() <= 0) continue;
        if (TKxParameter* param = FieldToParameter(field)) row->Add(param);
      }
      fRows.push_back(std::move(row));
      fCursor = RecordCount() - 1;
    }
    BufferToParams(&Rows(fCursor), buffer, true);
  }

 private:
  TKxParameters fRow;
  std::vector<std::unique_ptr<TKxParameters>> fRows;
  int fCursor = -1;
};

inline const TClassInfo& TRowsDataSet::StaticClassInfo() {
  static const TClassInfo info(u"TRowsDataSet", &TKxCustomDataSet::StaticClassInfo());
  return info;
}

}  // namespace kx::test
