// A complete dataset that keeps its records in memory: grids and dialogs fill it from other
// datasets or by appending, edit, filter, sort and search it. Each record keeps a data area of a
// flag byte and the stored value per field definition, its blob values and its variants; a bookmark
// is the record's 4-byte identifier.
//
// Choices of the Linux build:
// - Sizes and offsets are computed in size_t; the data area keeps its limit of 65535 bytes.
// - A variant keeps its place (flag and 24 bytes) in the data area, but the value itself lives in
//   side storage of the record or of the record buffer, never as the bytes of a C++ object; blob
//   values live in the same side storage, their 8-byte slots in the buffer stay for the layout.
// - A calculated or lookup field written in a state that has no record buffer is refused with
//   "Dataset not in edit or insert mode"; nothing is written.
// - A blob stream read after a seek past the end answers 0 bytes, never a negative count; after a
//   seek before the start it neither reads nor writes.
// - OnGetFieldFormatDecimalPlaces is asked with both counts starting at 0.
// - A failed sort leaves no sort fields, also when a named field was refused before the sort ran.
// - A sort first posts or cancels a pending edit, as leaving the record would: rebuilding the
//   record buffers under an edit would post a buffer that no longer holds the edited values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "data/iKALDataSet.h"
#include "platform/db/DB.h"

namespace kx {

class TRxMemoryData;

inline constexpr StringView SRxMemDSRecordSizeOverflow =
    u"Bola prekročená veľkosť pamäte pre riadok datasetu (max. možná veľkosť %0:d, aktuálna veľkosť %1:d).";
inline constexpr StringView SRxMemDSNoDataFound = u"No data found";
inline constexpr StringView SRxMemDSNotSortable = u"Field '%s' is not sortable due to its FieldKind and DataType";
inline constexpr StringView SRxMemDSLoadCaption = u"Nahrávam";
inline constexpr StringView SRxMemDSLoadText = u"Nahrávajú sa dáta";
inline constexpr StringView SRxMemDSLoadProgress = u"Nahraných %d záznamov";
inline constexpr StringView SRxMemDSLoadQuestionCaption = u"Potvrdenie";
inline constexpr StringView SRxMemDSLoadQuestion = u"Nahrávanie prebieha dlhšie ako %d sekúnd, chcete pokračovať?";
inline constexpr StringView SRxMemDSLoadInterrupted = u"Z dôvodu prerušenia nebude zobrazený obsah úplný";

// The largest data area of a record.
inline constexpr std::size_t RxMemDSMaxRecordSize = 65535;
// A load asks whether to go on once it has run this long (milliseconds), and shows its progress
// every this many records.
inline constexpr std::uint32_t RxMemDSLoadInterruptTicks = 10000;
inline constexpr int RxMemDSLoadProgressStep = 500;

// Whether the type is kept by the memory dataset, and whether it is kept as a blob.
bool RxMemDSSupportedType(TFieldType AType);
bool RxMemDSBlobType(TFieldType AType);
// The bytes a value of the type takes in the data area (without its flag byte); a blob type 4,
// a type not kept 0.
std::size_t RxMemDSCalcFieldLen(TFieldType AType, int ASize);

class TMemoryRecord : public TPersistent {
  KX_PUBLISHED(TMemoryRecord)
 public:
  // Appends itself to the dataset's records with the next identifier.
  explicit TMemoryRecord(TRxMemoryData* AMemoryData) : TMemoryRecord(AMemoryData, true) {}
  // Without AUpdateParent the record belongs to the dataset without entering its list and
  // without an identifier.
  TMemoryRecord(TRxMemoryData* AMemoryData, bool AUpdateParent);
  ~TMemoryRecord() override;

  TRxMemoryData* MemoryData() const { return fMemoryData; }
  std::int32_t ID() const { return fID; }
  // The position in the dataset's records, -1 when the record is not listed; writing moves it.
  int Index() const;
  void SetIndex(int AValue);
  std::uint8_t* Data() { return fData.data(); }
  const std::uint8_t* Data() const { return fData.data(); }
  std::vector<TBytes>& Blobs() { return fBlobs; }
  std::vector<Variant>& Variants() { return fVariants; }
  // Leaves the dataset, whose list holds the record at AIndex.
  void DropMemoryData(int AIndex);

 private:
  friend class TRxMemoryData;
  TRxMemoryData* fMemoryData = nullptr;
  std::int32_t fID = 0;
  std::vector<std::uint8_t> fData;
  std::vector<TBytes> fBlobs;
  std::vector<Variant> fVariants;
};

// The stream over one blob field of the dataset's present record buffer.
class TMemBlobStream : public TStream {
 public:
  TMemBlobStream(TBlobField* AField, TBlobStreamMode AMode);
  ~TMemBlobStream() override;
  String ClassName() const override { return u"TMemBlobStream"; }

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() override;
  void Truncate();

 private:
  // The value the stream works on: the buffer's own copy when cached, else the stored record's.
  const TBytes& Value() const;

  TBlobField* fField;
  TRxMemoryData* fDataSet;
  TRecordBuffer fBuffer = nullptr;
  TBlobStreamMode fMode;
  bool fOpened = false;
  bool fModified = false;
  std::int64_t fPosition = 0;
  bool fCached = false;
};

class TRxMemoryData : public TDataSet {
  KX_PUBLISHED(TRxMemoryData)
 public:
  enum TLoadMode { lmCopy, lmAppend };
  using TRxGetFieldFormatDecimalPlacesEvent = std::function<bool(
      TObject* Sender, TField* AActField, std::uint8_t& ADecimalPlaces, std::uint8_t& AMandatoryDecimalPlaces)>;
  using TRxGetFieldPrecisionEvent =
      std::function<bool(TObject* Sender, TField* AActField, std::uint8_t& APrecision)>;

  explicit TRxMemoryData(TComponent* AOwner);
  ~TRxMemoryData() override;

  int Capacity() const { return static_cast<int>(FRecords.capacity()); }
  void SetCapacity(int AValue);

  bool IsCursorOpen() const { return FActive; }
  // Frees every record of an open dataset.
  void EmptyTable();
  // Takes the field definitions of ASource (the types this dataset keeps) and makes the fields;
  // the dataset must be closed.
  void CopyStructure(TDataSet* ASource);

  // Sorting, locating and copying.
  bool IsSortableField(const String& AFieldName) const;
  virtual void SortOnFields(const String& AFieldNames, bool ACaseInsensitive = true, bool ADescending = false);
  int IndexFieldCount() const { return static_cast<int>(FIndexList.size()); }
  TField* IndexField(int AIndex) const { return FIndexList.at(static_cast<std::size_t>(AIndex)); }
  bool DescendingSort() const { return FDescendingSort; }
  bool CaseInsensitiveSort() const { return FCaseInsensitiveSort; }
  bool Locate(StringView AKeyFields, const Variant& AKeyValues, TLocateOptions AOptions) override;
  // The number of records copied.
  int LoadFromDataSet(TDataSet* ASource, int ARecordCount, TLoadMode AMode, bool AShowWaitWin = false,
                      bool AShowInteruptDlg = false);
  int SaveToDataSet(TDataSet* ADest, int ARecordCount);

  // The platform operations.
  bool BookmarkValid(const TBookmark& ABookmark) const override;
  int CompareBookmarks(const TBookmark& ABookmark1, const TBookmark& ABookmark2) const override;
  std::unique_ptr<TStream> CreateBlobStream(TField* AField, TBlobStreamMode AMode) override;
  using TDataSet::GetFieldData;
  bool GetFieldData(const TField* AField, void* ABuffer, bool ANativeFormat = true) const override;
  using TDataSet::SetFieldData;
  void SetFieldData(TField* AField, const void* ABuffer, bool ANativeFormat = true) override;
  bool GetCurrentRecord(TRecordBuffer ABuffer) override;
  bool IsSequenced() const override { return !Filtered(); }
  int RecordCount() const override;
  int RecNo() const override;
  void SetRecNo(int AValue) override;
  void SetFiltered(bool AValue) override;
  void SetOnFilterRecord(const TFilterRecordEvent& AValue) override;
  void CloseBlob(TField* AField) override;
  // Whether the field is one of the present sort fields.
  bool GetIsIndexField(const TField* AField) const;

  TRxGetFieldFormatDecimalPlacesEvent OnGetFieldFormatDecimalPlaces;
  // Published for the owner's use; the dataset does not raise it itself.
  TRxGetFieldPrecisionEvent OnGetFieldPrecision;

 protected:
  // The new virtual operations.
  virtual void InitBlobOffset() { FBlobOfs = FBookmarkOfs + BookmarkInfoSize; }
  virtual void InitNewRecordBookmark(TRecordBuffer ABuffer);
  virtual void InitBookmarkSize() { SetBookmarkSize(4); }
  virtual bool GetActiveRecBuf(TRecordBuffer& ARecBuf) const;
  virtual void SetRecordBookmark(TMemoryRecord* ARec, TRecordBuffer ABuffer);
  virtual void StoreBuffer(TRecordBuffer ABuffer, int AIndex);
  virtual void SetMemoryRecordData(TRecordBuffer ABuffer, TMemoryRecord* ARec);
  virtual void SetAutoIncValue(TRecordBuffer ABuffer);
  virtual int CompareRecords(TMemoryRecord* ARec1, TMemoryRecord* ARec2) const;
  virtual void DoBeforeSort(String& AFieldNames, bool& ACaseInsensitive, bool& ADescending) {
    (void)AFieldNames;
    (void)ACaseInsensitive;
    (void)ADescending;
  }
  virtual void DoBeforeLoad() {}

  // The platform protocol.
  void OpenCursor(bool AInfoQuery) override;
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& ABuffer) override;
  void ClearCalcFields(TRecordBuffer ABuffer) override;
  void InitRecord(TRecordBuffer ABuffer) override;
  void InternalInitRecord(TRecordBuffer ABuffer) override;
  std::size_t GetRecordSize() const override { return FRecordSize; }
  void GetBookmarkData(TRecordBuffer ABuffer, std::uint8_t* AData) const override;
  void SetBookmarkData(TRecordBuffer ABuffer, const std::uint8_t* AData) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer ABuffer) const override;
  void SetBookmarkFlag(TRecordBuffer ABuffer, TBookmarkFlag AFlag) override;
  void InternalAddRecord(TRecordBuffer ABuffer, bool AAppend) override;
  void InternalDelete() override;
  void InternalFirst() override { FRecordPos = -1; }
  void InternalLast() override { FRecordPos = static_cast<int>(FRecords.size()); }
  void InternalGotoBookmark(const TBookmark& ABookmark) override;
  void InternalSetToRecord(TRecordBuffer ABuffer) override;
  void InternalPost() override;
  TGetResult GetRecord(TRecordBuffer ABuffer, TGetMode AGetMode, bool ADoCheck) override;
  void InternalClose() override;
  void InternalHandleException() override;
  // Builds no definitions: derives the display formats of the float fields through
  // OnGetFieldFormatDecimalPlaces.
  void InternalInitFieldDefs() override;
  void InternalOpen() override;

  // The records, in dataset order.
  int RecordListCount() const { return static_cast<int>(FRecords.size()); }
  TMemoryRecord* Records(int AIndex) const { return FRecords.at(static_cast<std::size_t>(AIndex)); }
  // Exchanges two records of the list.
  void ExchangeRecords(int AIndex1, int AIndex2);

 private:
  friend class TMemoryRecord;
  friend class TMemBlobStream;

  static constexpr std::size_t BookmarkInfoSize = 5;
  static constexpr std::size_t BlobSlotSize = 8;
  static constexpr std::size_t NoOffset = static_cast<std::size_t>(-1);

  // One definition of the flattened definition list.
  struct TFieldPlace {
    String FullName;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    std::size_t Offset = NoOffset;  // of the flag byte in the data area
    int VariantIndex = -1;
  };
  // What a record buffer keeps beside its bytes.
  struct TBufferSide {
    std::vector<TBytes> Blobs;
    std::vector<Variant> Variants;
  };

  TMemoryRecord* AddRecord();
  TMemoryRecord* InsertRecord(int AIndex);
  TMemoryRecord* FindRecordID(std::int32_t AID) const;
  void ClearRecords();
  void InitRecordLayout();
  void InitBufferPointers(bool AGetProps);
  void RecordToBuffer(TMemoryRecord* ARec, TRecordBuffer ABuffer);
  bool RecordFilter();
  const TFieldPlace* FindFieldPlace(const TField* AField) const;
  // The field's flag byte in a data area; nil when the field has no place there.
  std::uint8_t* FindFieldData(std::uint8_t* AData, const TField* AField) const;
  const std::uint8_t* FindFieldData(const std::uint8_t* AData, const TField* AField) const;
  TBufferSide& Side(TRecordBuffer ABuffer) const;
  TBytes& GetBlobData(TField* AField, TRecordBuffer ABuffer) const;
  void SetBlobData(TField* AField, TRecordBuffer ABuffer, const TBytes& AValue);
  std::int32_t BufferID(TRecordBuffer ABuffer) const;
  void CreateIndexList(const String& AFieldNames);
  void Sort();
  void QuickSort(int L, int R);
  // D1 and D2 point at the values after their flag bytes: -1, 0 or 1.
  static int CompareFields(const std::uint8_t* AData1, const std::uint8_t* AData2, const TFieldPlace& APlace,
                           bool ACaseInsensitive);

  int FRecordPos = -1;
  std::size_t FRecordSize = 0;
  std::size_t FBookmarkOfs = 0;
  std::size_t FBlobOfs = 0;
  std::size_t FRecBufSize = 0;
  std::size_t FDataSize = 0;
  std::vector<TFieldPlace> FOffsets;
  int FVariantCount = 0;
  std::int32_t FLastID = INT32_MIN;
  std::int32_t FAutoInc = 1;
  bool FActive = false;
  std::vector<TMemoryRecord*> FRecords;
  std::vector<TField*> FIndexList;
  bool FCaseInsensitiveSort = false;
  bool FDescendingSort = false;
  mutable std::unordered_map<const std::uint8_t*, std::unique_ptr<TBufferSide>> fBufferSides;
};

}  // namespace kx
