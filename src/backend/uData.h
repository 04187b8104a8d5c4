// Row buffers: one database row, or many rows of one shape, as a flat little-endian byte area with
// a typed, nullable value per field, as the backend's SQL commands bind and fetch them and as they
// travel between client and application server. The structure lists the fields and identifies
// each of its versions by a check value, so a sender can leave the structure out when the receiver
// already holds it.
//
// Choices made here:
// - SetStrDataN of a text longer than the field's room is an assertion failure and writes nothing.
// - A received message is checked before it is used: offsets and sizes that do not add up, a data
//   type a row cannot hold, a record size other than the structure's, negative counts or lengths,
//   a text longer (or of an odd byte count) than its field, and sizes beyond 64 MiB a row or 1 GiB
//   a message raise KxError 12201 with the structure text; the rows read so far stay, the row that
//   failed is left empty and a structure that failed is not taken.
// - NewRow on a capacity of 0 (after loading no rows) grows the capacity to 100 rows.
// - The current row of a multi-row buffer is never outside its block: NextRow from one past the
//   last row and typed access to a row beyond the block are assertion failures.
// - Reading a float as an integer that is not a number or lies beyond 64 bits raises the 12200
//   overflow text instead of an undefined conversion.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "backend/iTCPComm.h"
#include "core/KxFunctional.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SDataUnit = u"uData";

inline constexpr std::int32_t KxErrRowDataType = 12200;
inline constexpr std::int32_t KxErrRowStructure = 12201;
inline constexpr std::int32_t KxErrRowBlobAsText = 12202;
inline constexpr std::int32_t KxErrRowCharLength = 12203;
inline constexpr std::int32_t KxErrRowMinusLength = 12204;

inline constexpr StringView SRowDataTypeError =
    u"Metóda %s:\r\nDáta stĺpca \"%s\" nie je možné čítať ako typ \"%s\", dáta načítané z databázy sú typu \"%s\".";
inline constexpr StringView SRowDataOverflowError =
    u"Metóda %s:\r\nDáta stĺpca \"%s\" nie je možné čítať ako typ \"%s\", dáta načítané z databázy sú typu \"%s\" a "
    u"obsahujú väčšiu hodnotu, ako sa vojde do typu Integer.";
inline constexpr StringView SRowBlobAsText = u"Dáta typu BLOB nie je možné vrátiť ako text";
inline constexpr StringView SRowCharLength = u"Cannot return character length for not string data.";
inline constexpr StringView SRowMinusLength = u"Problem with data - minus length beeing returned.";
inline constexpr StringView SRowDataVersion = u"Cannot load data because of data version.";
inline constexpr StringView SRowStructureDifferent = u"Cannot load data because structure is different.";
inline constexpr StringView SRowUnknownFieldName = u"<neznámy názov>";
inline constexpr StringView SRowCannotChangeStructure = u"Cannot change structure!";
inline constexpr StringView SRowCheckStructure = u"Check structure!";
inline constexpr StringView SRowNotSupported = u"NotSupported";
inline constexpr StringView SRowAssignNotImplemented = u"This assignment is not implemented";

// The enumerator name of a data type ("dtString", "dtVarBytes"); the number for one outside the
// enumeration.
String DataTypeName(TKxDataType ADataType);

class TKxCustomRowBuffer;

// One field of a row: its area of fBufferSize bytes at fFieldOffset, the last byte the null flag.
struct TKxRowBufferField {
  static constexpr int MaxFieldNameLength = 30;

  String fFieldName;
  std::int32_t fBufferSize = 0;
  TKxDataType fDataType = dtUnknown;
  std::int32_t fFieldOffset = 0;
  // The longest text stored in the field, in bytes, as a batch buffer measured it.
  std::int32_t MaxStrSize = 0;

  // Name (cut to 30 characters), type and area size from the declared length in characters;
  // the offset and MaxStrSize stay.
  void Init(StringView AFieldName, TKxDataType ADataType, std::int32_t ADBLength);
  std::int32_t GetValueSize() const { return fBufferSize - 1; }
  std::int32_t GetNullFlagPos() const { return fFieldOffset + fBufferSize - 1; }
  void SetFieldOffset(std::int32_t AValue) { fFieldOffset = AValue; }
  void SetFieldName(StringView AValue);
  // Bytes of value a consumer may use.
  std::int32_t GetDataSize() const;
  // Characters a text field holds.
  std::int32_t GetCharLength() const;
  void LoadField(IKxTCPReader* AReader);
  void SaveField(IKxTCPWriter* AWriter) const;
};
using TKxRowBufferFields = std::vector<TKxRowBufferField>;

class TKxRowBufferStructure : public TObject {
 public:
  explicit TKxRowBufferStructure(TKxCustomRowBuffer* AOwner);
  String ClassName() const override { return u"TKxRowBufferStructure"; }

  void BeginUpdate();
  void EndUpdate();
  // A new last field, its offset set; the caller Inits it and brings the record size up to date.
  TKxRowBufferField& AddNewField();
  // Adds the field's size to the record size, which must stay non-negative.
  void AddToRecordSize(std::int32_t ASize);
  void Clear();
  void CalculateRecordSize();
  // The first field of the name, ASCII letters in any case; -1 when none.
  int FindField(StringView AFieldName) const;
  // No range test.
  TKxRowBufferField& GetField(int AIndex) { return fFields[static_cast<std::size_t>(AIndex)]; }
  const TKxRowBufferField& GetField(int AIndex) const { return fFields[static_cast<std::size_t>(AIndex)]; }
  TKxRowBufferField& Fields(int AIndex) { return GetField(AIndex); }
  const TKxRowBufferField& Fields(int AIndex) const { return GetField(AIndex); }
  int FieldCount() const { return static_cast<int>(fFields.size()); }
  std::int32_t RecordSize() const { return fRecordSize; }
  bool HasBlobs() const { return fHasBlobs; }
  void SetHasBlobs(bool AValue) { fHasBlobs = AValue; }
  bool UpdateHack() const { return fUpdateHack; }
  void SetUpdateHack(bool AValue) { fUpdateHack = AValue; }
  TKxCustomRowBuffer* RowBufferOwner() const { return fRowBufferOwner; }

  // The same fields and the source's check value; nothing when the check values already agree.
  void AssignFrom(TKxRowBufferStructure* AStructure);
  // Takes the structure as sent; KxError 12201 when it does not add up (the structure stays).
  void LoadStructure(IKxTCPReader* AReader);
  void SaveStructure(IKxTCPWriter* AWriter) const;
  // Eight hexadecimal digits from the names and data types.
  String Hash() const;
  bool HasReplacements() const;
  // The check value, made anew first when a change has ended since the last call.
  String GetCheckValue();
  void SetCheckValue(StringView AValue);

 private:
  void CheckCanModify() const;
  void UpdateHasBlobs();

  TKxRowBufferFields fFields;
  TKxCustomRowBuffer* fRowBufferOwner;
  std::int32_t fRecordSize = 0;
  bool fStructureChanged = false;
  String fStructureCheckSum;
  bool fHasBlobs = false;
  std::int32_t fUpdateCounter = 0;
  bool fUpdateHack = false;
};

// A typed, nullable row over the fields of its structure. Index access does no range test.
class TKxCustomRowBuffer : public TObject {
 public:
  TKxCustomRowBuffer();
  ~TKxCustomRowBuffer() override;
  String ClassName() const override { return u"TKxCustomRowBuffer"; }

  TKxRowBufferStructure* Structure() const { return fStructure; }
  std::int32_t LoadSaveVersion() const { return fLoadSaveVersion; }

  virtual void StructureChanging();
  virtual void FreeRowData();
  virtual void ReadRecord(IKxTCPReader* AReader);
  virtual void WriteRecord(IKxTCPWriter* AWriter);
  virtual void AllocRowBuffer(std::int32_t ASize, bool AClear);
  virtual std::int32_t GetRowBufferSize();
  // Bit N set: values of data type N live in blocks of their own.
  virtual std::uint32_t GetBlobTypes() const;
  virtual bool CanModifyStructure();
  virtual void Clear();
  virtual void AssignFrom(TKxCustomRowBuffer* ARowBuffer);
  virtual void NetSave(IKxTCPWriter* AWriter);
  virtual void NetSaveS(IKxTCPWriter* AWriter);
  virtual void NetLoad(IKxTCPReader* AReader);
  virtual TMaybe<String> GetStrDataN(int AIndex);
  virtual void SetStrData(int AIndex, StringView AValue);
  virtual void SetStrDataN(int AIndex, const TMaybe<String>& AValue);

  String GetStrData(int AIndex) { return GetStrDataN(AIndex).fValue; }
  TMaybe<std::int32_t> GetIntDataN(int AIndex);
  std::int32_t GetIntData(int AIndex) { return GetIntDataN(AIndex).fValue; }
  TMaybe<std::int64_t> GetInt64DataN(int AIndex);
  std::int64_t GetInt64Data(int AIndex) { return GetInt64DataN(AIndex).fValue; }
  TMaybe<double> GetFloatDataN(int AIndex);
  double GetFloatData(int AIndex) { return GetFloatDataN(AIndex).fValue; }
  TMaybe<bool> GetBoolDataN(int AIndex);
  bool GetBoolData(int AIndex) { return GetBoolDataN(AIndex).fValue; }

  // Into the caller's stream: sized to the stored length, written from 0, left at the end; the
  // maybe becomes nothing for a null field.
  void GetBlobDataN(int AIndex, TMaybe<TStream*>& AData);
  void GetBlobData(int AIndex, TStream& AStream);
  // The buffer's own block (nil for no bytes) and its size; no copy.
  std::int32_t GetBlobDataN(int AIndex, TMaybe<const void*>& AData);
  std::int32_t GetBlobData(int AIndex, const void*& AData);
  // A copy of the stored bytes.
  TMaybe<TBytes> GetBlobDataN(int AIndex);
  TBytes GetBlobData(int AIndex) { return GetBlobDataN(AIndex).fValue; }
  void GetMemoDataN(int AIndex, TMaybe<TStream*>& AData) { GetBlobDataN(AIndex, AData); }
  void GetMemoData(int AIndex, TStream& AStream) { GetBlobData(AIndex, AStream); }
  std::int32_t GetMemoDataN(int AIndex, TMaybe<const void*>& AData) { return GetBlobDataN(AIndex, AData); }
  std::int32_t GetMemoData(int AIndex, const void*& AData) { return GetBlobData(AIndex, AData); }
  // The memo text; a text field's own text.
  TMaybe<String> GetMemoDataN(int AIndex);
  String GetMemoData(int AIndex) { return GetMemoDataN(AIndex).fValue; }
  TMaybe<String> GetDataAsStringN(int AIndex);
  String GetDataAsString(int AIndex) { return GetDataAsStringN(AIndex).fValue; }

  void SetIntDataN(int AIndex, const TMaybe<std::int32_t>& AValue);
  void SetIntData(int AIndex, std::int32_t AValue) { SetIntDataN(AIndex, Maybe::Just(AValue)); }
  void SetIntDataN(int AIndex, const TMaybe<std::int64_t>& AValue);
  void SetIntData(int AIndex, std::int64_t AValue) { SetIntDataN(AIndex, Maybe::Just(AValue)); }
  void SetFloatDataN(int AIndex, const TMaybe<double>& AValue);
  void SetFloatData(int AIndex, double AValue) { SetFloatDataN(AIndex, Maybe::Just(AValue)); }
  void SetBoolDataN(int AIndex, const TMaybe<bool>& AValue);
  void SetBoolData(int AIndex, bool AValue) { SetBoolDataN(AIndex, Maybe::Just(AValue)); }
  // The whole stream from position 0; an empty stream frees the block.
  void SetBlobDataN(int AIndex, const TMaybe<TStream*>& AData);
  void SetBlobData(int AIndex, TStream& AStream);
  void SetBlobDataN(int AIndex, const TMaybe<const void*>& AData, std::int32_t ADataSize);
  void SetBlobData(int AIndex, const void* AData, std::int32_t ADataSize);
  void SetMemoDataN(int AIndex, const TMaybe<TStream*>& AData) { SetBlobDataN(AIndex, AData); }
  void SetMemoData(int AIndex, TStream& AStream) { SetBlobData(AIndex, AStream); }
  void SetMemoDataN(int AIndex, const TMaybe<const void*>& AData, std::int32_t ADataSize) {
    SetBlobDataN(AIndex, AData, ADataSize);
  }
  void SetMemoData(int AIndex, const void* AData, std::int32_t ADataSize) { SetBlobData(AIndex, AData, ADataSize); }
  // The text's UTF-16 bytes; an empty text frees the block.
  void SetMemoDataN(int AIndex, const TMaybe<String>& AValue);
  void SetMemoData(int AIndex, StringView AValue) { SetMemoDataN(AIndex, Maybe::Just(String(AValue))); }

  std::int32_t GetDataSize();
  std::int32_t GetAllocatedSize(int AIndex);
  bool IsRowBufferNil() const { return fRowBuffer == nullptr; }
  String Text(bool AWithCRLF);

  // KxError 12201: a received message that does not fit the structure or the row.
  [[noreturn]] static void RaiseMalformedMessage();

 protected:
  bool IsBlobType(TKxDataType ADataType) const;
  // The current row, allocated first when there is none.
  std::uint8_t* Row();
  // Asserts that the current row lies wholly inside the allocated memory.
  virtual void CheckCurrentRow();
  bool IsNull(const TKxRowBufferField& AField);
  void WriteNullFlag(const TKxRowBufferField& AField, bool AIsNothing);
  // The stored length and block of a blob-type field of a row image.
  static std::int32_t SlotLength(const std::uint8_t* ARow, const TKxRowBufferField& AField);
  static std::uint8_t* SlotBlock(const std::uint8_t* ARow, const TKxRowBufferField& AField);
  static void SetSlot(std::uint8_t* ARow, const TKxRowBufferField& AField, std::int32_t ALength, std::uint8_t* ABlock);
  // Stores ASize bytes as the field's block (none for 0).
  void StoreBlock(int AIndex, const void* AData, std::int32_t ASize);
  void StoreBlockFromStream(int AIndex, TStream& AStream);
  // Frees the blocks of a row image and clears their slots.
  void FreeBlobsOf(std::uint8_t* ARow);
  void FreeCurrentBlobs();
  // Gives a row image that was copied from ASource blocks of its own.
  void DuplicateBlobsOf(std::uint8_t* ARow, const std::uint8_t* ASource);
  // Clears every blob slot of a row image taken from elsewhere, whose references mean nothing here.
  void ForgetBlobsOf(std::uint8_t* ARow);
  // The row image with its blob parts, and the reading back that checks every length it meets.
  void WriteRowImage(IKxTCPWriter* AWriter, const std::uint8_t* ARow);
  void ReadRowImage(IKxTCPReader* AReader, std::uint8_t* ARow);
  // The version and the structure or its check value of a message.
  void WriteHeader(IKxTCPWriter* AWriter, bool AWithStructure);
  void ReadHeader(IKxTCPReader* AReader);
  [[noreturn]] void RaiseTypeError(int AIndex, StringView AMethod, StringView ARequested);
  [[noreturn]] void RaiseOverflow(int AIndex, StringView AMethod, StringView ARequested);
  // A single-row copy of ASource's row image over the current row, with blocks of its own.
  void CopyRowFrom(TKxCustomRowBuffer* ASource);
  // Another buffer's current row, which must exist.
  static const std::uint8_t* RowImageOf(TKxCustomRowBuffer* ARowBuffer);

  TKxRowBufferStructure* fStructure;
  std::uint8_t* fRowBuffer = nullptr;
  std::int32_t fLoadSaveVersion = 0;
  std::int32_t fOldDataSize = 0;
  // The single row's area.
  std::vector<std::uint8_t> fArea;
};

class TKxRowBuffer : public TKxCustomRowBuffer {
 public:
  String ClassName() const override { return u"TKxRowBuffer"; }
};

// Row access by field name, for the single-row and the multi-row parameter buffers: each name
// must be a field of the structure (an assertion failure otherwise), found without regard to case.
template <typename TBase>
class TKxNameAddressed : public TBase {
 public:
  using TBase::GetDataAsString;
  using TBase::GetDataAsStringN;
  using TBase::GetFloatData;
  using TBase::GetFloatDataN;
  using TBase::GetInt64Data;
  using TBase::GetInt64DataN;
  using TBase::GetIntData;
  using TBase::GetIntDataN;
  using TBase::GetStrData;
  using TBase::GetStrDataN;

  String GetStrData(StringView AName) { return GetStrData(IndexOfName(AName)); }
  TMaybe<String> GetStrDataN(StringView AName) { return GetStrDataN(IndexOfName(AName)); }
  std::int32_t GetIntData(StringView AName) { return GetIntData(IndexOfName(AName)); }
  TMaybe<std::int32_t> GetIntDataN(StringView AName) { return GetIntDataN(IndexOfName(AName)); }
  std::int64_t GetInt64Data(StringView AName) { return GetInt64Data(IndexOfName(AName)); }
  TMaybe<std::int64_t> GetInt64DataN(StringView AName) { return GetInt64DataN(IndexOfName(AName)); }
  double GetFloatData(StringView AName) { return GetFloatData(IndexOfName(AName)); }
  TMaybe<double> GetFloatDataN(StringView AName) { return GetFloatDataN(IndexOfName(AName)); }
  String GetDataAsString(StringView AName) { return GetDataAsString(IndexOfName(AName)); }
  TMaybe<String> GetDataAsStringN(StringView AName) { return GetDataAsStringN(IndexOfName(AName)); }

  // The current row as parameters.
  void CreateParameters(TKxParameters* AParams);

 protected:
  int IndexOfName(StringView AName);
};

class TKxParamRowBuffer : public TKxNameAddressed<TKxRowBuffer> {
 public:
  String ClassName() const override { return u"TKxParamRowBuffer"; }
  void GetParamData(int AIndex, TKxParameter* AParam);
};

// Moves values between row buffers and parameter sets.
class CFxBufferFunc {
 public:
  CFxBufferFunc() = delete;
  // The field's value into the parameter, by the parameter's data type; null flags stay behind.
  static void GetParam(TKxCustomRowBuffer* ARowBuffer, int AIndex, TKxParameter* AParam);
  // Clears AParams, then one member a field, in order.
  static void CreateParametersFromRowBuffer(TKxCustomRowBuffer* ARowBuffer, TKxParameters* AParams);
};

// Many rows of one structure in one growing block; typed access acts on the current row.
class TKxMultiRowsBuffer : public TKxCustomRowBuffer {
 public:
  static constexpr std::int32_t DefaultRowCapacity = 100;
  static constexpr std::int32_t MaxGrowthStep = 100000;

  TKxMultiRowsBuffer();
  ~TKxMultiRowsBuffer() override;
  String ClassName() const override { return u"TKxMultiRowsBuffer"; }

  std::int32_t RowCount() const { return fRowCount; }
  std::int32_t AvailableRows() const { return fAvailableRows; }
  // The index of the current row; RowCount after Each.
  std::int32_t CurrentRow() const { return fCurrentRow; }

  void FreeRowData() override;
  void ReadRecord(IKxTCPReader* AReader) override;
  void WriteRecord(IKxTCPWriter* AWriter) override;
  void AllocRowBuffer(std::int32_t ASize, bool AClear) override;
  std::int32_t GetRowBufferSize() override;
  void Clear() override;
  void AssignFrom(TKxCustomRowBuffer* ARowBuffer) override;
  void NetSave(IKxTCPWriter* AWriter) override;
  void NetSaveS(IKxTCPWriter* AWriter) override;
  void NetLoad(IKxTCPReader* AReader) override;

  void NewRow();
  void FirstRow();
  void NextRow();
  void ClearRowsData();
  void GuessRowsCount(std::int32_t ACount);
  void Each(const std::function<void(TKxMultiRowsBuffer*, std::int32_t)>& AProc);
  void Each(const std::function<void(TKxMultiRowsBuffer*)>& AProc);

 protected:
  void CheckCurrentRow() override;
  void SetCurrentRow(std::int32_t ARow);
  // Resizes the block keeping its content; the part beyond the old size is zero.
  void ResizeBlock(std::size_t ASize);
  void SaveRows(IKxTCPWriter* AWriter, bool AWithStructure);
  // The rows the block has room for, and the freeing of the blocks of every one of them.
  std::size_t BlockRows() const;
  void FreeAllBlobs();

  std::int32_t fRowCount = 0;
  std::int32_t fAvailableRows = DefaultRowCapacity;
  std::int32_t fCurrentRow = 0;
  std::vector<std::uint8_t> fMultiRowBuffer;
};

class TKxParamMultiRowsBuffer : public TKxNameAddressed<TKxMultiRowsBuffer> {
 public:
  String ClassName() const override { return u"TKxParamMultiRowsBuffer"; }
  using TKxNameAddressed<TKxMultiRowsBuffer>::GetBoolData;
  using TKxNameAddressed<TKxMultiRowsBuffer>::GetBoolDataN;

  bool GetBoolData(StringView AName) { return GetBoolData(IndexOfName(AName)); }
  TMaybe<bool> GetBoolDataN(StringView AName) { return GetBoolDataN(IndexOfName(AName)); }
};

// A one-row parameter buffer whose structure grows by one field for each value added.
class TKxInputRowBuffer : public TKxParamRowBuffer {
 public:
  TKxInputRowBuffer() = default;
  String ClassName() const override { return u"TKxInputRowBuffer"; }

  void StructureChanging() override;
  void AllocRowBuffer(std::int32_t ASize, bool AClear) override;
  bool CanModifyStructure() override;
  void Clear() override;
  void AssignFrom(TKxCustomRowBuffer* ARowBuffer) override;
  void NetSave(IKxTCPWriter* AWriter) override;
  virtual int NewIntData(StringView AParamName, std::int32_t AValue);
  virtual int NewInt64Data(StringView AParamName, std::int64_t AValue);
  virtual int NewIntDataN(StringView AParamName, const TMaybe<std::int32_t>& AValue);
  virtual int NewInt64DataN(StringView AParamName, const TMaybe<std::int64_t>& AValue);

  std::int32_t DataSize() const { return fDataSize; }

  // Each returns the new field's index.
  int NewStrDataN(StringView AParamName, const TMaybe<String>& AValue);
  int NewStrData(StringView AParamName, StringView AValue);
  int NewFloatDataN(StringView AParamName, const TMaybe<double>& AValue, TKxDataType ADataType);
  int NewFloatData(StringView AParamName, double AValue, TKxDataType ADataType);
  int NewBoolDataN(StringView AParamName, const TMaybe<bool>& AValue);
  int NewBoolData(StringView AParamName, bool AValue);
  int NewGuidDataN(StringView AParamName, const TMaybe<TGUID>& AValue);
  int NewGuidData(StringView AParamName, const TGUID& AValue);
  int NewBlobDataN(StringView AParamName, const TMaybe<TStream*>& AValue);
  int NewBlobData(StringView AParamName, TStream& AValue);
  int NewBlobDataN(StringView AParamName, const TMaybe<TBytes>& AValue);
  int NewBlobData(StringView AParamName, const TBytes& AValue);
  int NewMemoDataN(StringView AParamName, const TMaybe<TStream*>& AValue);
  int NewMemoData(StringView AParamName, TStream& AValue);
  int NewMemoDataN(StringView AParamName, const TMaybe<String>& AValue);
  int NewMemoData(StringView AParamName, StringView AValue);
  // By the parameter's data type; -1 after the assertion for a type without a field form.
  int NewFromParam(TKxParameter* AParam);
  void NewFromParams(TKxParameters* AParams);
  void Assign(TKxInputRowBuffer* ASource);

 private:
  // Appends a field and sizes the row for it; AStore then writes the value.
  int AddField(StringView AName, TKxDataType ADataType, std::int32_t ADBLength, const std::function<void(int)>& AStore);

  std::int32_t fDataSize = 0;
  bool fCanModifyStructure = false;
};

// One row per parameter list of a batch of statements; texts live in blocks of their own.
class TKxBatchRowsBuffer : public TKxMultiRowsBuffer {
 public:
  TKxBatchRowsBuffer();
  // Its texts are blocks too, which only its own blob types name.
  ~TKxBatchRowsBuffer() override;
  String ClassName() const override { return u"TKxBatchRowsBuffer"; }

  std::uint32_t GetBlobTypes() const override;
  void AssignFrom(TKxCustomRowBuffer* ARowBuffer) override;
  void NetSave(IKxTCPWriter* AWriter) override;
  TMaybe<String> GetStrDataN(int AIndex) override;
  void SetStrDataN(int AIndex, const TMaybe<String>& AValue) override;

  void CreateStructure(TKxParameters* AParams);
  void FillFromParameters(TKxParameters* AParams);
  void NewRowFromParameters(TKxParameters* AParams);
  void UpdateMaxStrSize();
};

}  // namespace kx
