/*
 * Stores database rows as packed byte areas and moves them between typed getters and setters,
 * parameter lists and network messages. A structure gives fields their offset and size; a field's
 * bytes end with a null flag, and blobs sit in separate heap blocks that the row refers to through
 * slots. Those blocks can be found only through the layout they were stored with, so a buffer
 * frees its rows before its structure changes, except the input buffer, which grows one row field
 * by field. Loading takes the header, then row images, then blob parts. The many-row and batch
 * buffers reuse this path with their own allocation and blob types.
 */
#include "backend/uData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "app/uFrameworkHelpers.h"
#include "core/KALCRC32.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLStreams.h"
#include "core/uKxError.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {

// What a received message may ask for at most: one row, and all the rows of one message.
constexpr std::int64_t kMaxRowBytes = std::int64_t{64} * 1024 * 1024;
// This bounds two things: row count times row size in TKxMultiRowsBuffer::NetLoad, and the length
// of a single blob in ReadRowImage. The value, 1073741824, still fits the 32-bit sizes used for
// blocks.
constexpr std::int64_t kMaxMessageBytes = std::int64_t{1024} * 1024 * 1024;
// Lengths and row counts of a received message are the peer's word. What they ask for is taken
// as the message brings it: room for this much first, then never more than twice what arrived,
// so a declaration the rest of the message cannot back ends in the reader's read error without
// the room it asked for.
constexpr std::int64_t kFirstPieceBytes = std::int64_t{64} * 1024;
// A blob slot: the 32-bit length, then the 8-byte block reference.
constexpr std::int32_t kSlotSize = 12;
// Bit n stands for the data type with number n. In the order of kDataTypeNames dtVarBytes is 13
// and dtMemo is 16, so this mask is 0x12000.
constexpr std::uint32_t kBlobTypes = (1u << dtVarBytes) | (1u << dtMemo);
// A batch keeps its strings in blob slots too, so rows of one fixed size can carry texts of any
// length.
constexpr std::uint32_t kBatchBlobTypes = kBlobTypes | (1u << dtString);
// A field is null when its flag byte is exactly this letter. A freshly zeroed row therefore reads
// as not null, with zeros and empty texts.
constexpr std::uint8_t kNullFlag = 'A';
constexpr std::uint8_t kValueFlag = 'N';

// The line number is passed in because __LINE__ taken inside this helper would be the same for
// every check.
void Check(bool ACondition, int ALine) { Assert(ACondition, SDataUnit, ALine); }
void Check(bool ACondition, StringView AMessage, int ALine) { Assert(ACondition, AMessage, SDataUnit, ALine); }

// Fields are packed without padding, so a number may start at an odd address; an integer after a
// 5-byte integer field starts at offset 5. Reading byte by byte, lowest first, needs no alignment
// and gives the same result on any machine: 01 02 00 00 is 513.
std::int32_t GetI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}
std::uint64_t GetU64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  // Going from the highest byte down, each step shifts the earlier bytes up, so p[0] ends as the
  // lowest byte.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
void PutI32(std::uint8_t* p, std::int32_t AValue) {
  // The shifts are done on the unsigned form, so a negative value is stored by its bit pattern: -1
  // becomes four FF bytes.
  const auto v = static_cast<std::uint32_t>(AValue);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
double GetF64(const std::uint8_t* p) {
  const std::uint64_t bits = GetU64(p);
  double d;
  // Copying the bits with memcpy avoids reading the double through a pointer of another type,
  // which the language does not allow.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
void PutF64(std::uint8_t* p, double AValue) {
  std::uint64_t bits;
  std::memcpy(&bits, &AValue, sizeof bits);
  PutU64(p, bits);
}

// UTF-16LE bytes of a text, and the text of such bytes (an odd last byte is left out).
TBytes TextBytes(StringView AText) {
  TBytes bytes(AText.size() * 2);
  for (std::size_t i = 0; i < AText.size(); ++i) {
    // The low byte goes first whatever the machine's own order, so u'A' is stored as 41 00.
    // BytesText puts the pair together the same way.
    bytes[2 * i] = static_cast<std::uint8_t>(AText[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(AText[i] >> 8);
  }
  return bytes;
}
String BytesText(const std::uint8_t* AData, std::int32_t ASize) {
  // Seven bytes give three characters. The size must not be negative, since it becomes an unsigned
  // count here; the callers test for a length above 0 first.
  String text(static_cast<std::size_t>(ASize / 2), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(AData[2 * i] | (AData[2 * i + 1] << 8));
  return text;
}

// Blocks come from malloc because ReadBlock enlarges them with realloc and FreeBlobsOf releases
// them with std::free; new[] would not match either. Ask for more than 0 bytes: malloc may answer
// 0 with a null pointer, which would be reported here as lack of memory.
std::uint8_t* NewBlock(std::int32_t ASize) {
  auto* block = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(ASize)));
  if (block == nullptr) throw EOutOfMemory(SOutOfMemory);
  return block;
}

// A block of ALength bytes read from the message, grown piece by piece as the bytes arrive.
std::uint8_t* ReadBlock(IKxTCPReader* AReader, std::int32_t ALength) {
  // For 200000 bytes the capacity goes 65536, 131072, 200000, and the three reads take 65536,
  // 65536 and 68928 bytes.
  std::int32_t capacity = static_cast<std::int32_t>(std::min<std::int64_t>(ALength, kFirstPieceBytes));
  // The block is owned here while reading, so an error thrown by the reader frees it.
  std::unique_ptr<std::uint8_t, decltype(&std::free)> block(NewBlock(capacity), &std::free);
  std::int32_t read = 0;
  while (read < ALength) {
    if (read == capacity) {
      capacity = static_cast<std::int32_t>(std::min<std::int64_t>(ALength, std::int64_t{2} * capacity));
      // When realloc fails the old block remains valid and still belongs to the smart pointer,
      // which frees it as the exception leaves.
      auto* grown = static_cast<std::uint8_t*>(std::realloc(block.get(), static_cast<std::size_t>(capacity)));
      if (grown == nullptr) throw EOutOfMemory(SOutOfMemory);
      // After a successful realloc the old address is dead. It must be let go without being freed
      // before the new one is taken over.
      static_cast<void>(block.release());
      block.reset(grown);
    }
    // A pass fills the block up to its capacity, so from the second pass on the block has to grow
    // before anything more is read.
    AReader->ReadBinary(block.get() + read, capacity - read);
    read = capacity;
  }
  // Ownership goes to the caller, which places the block in a slot; from then on FreeBlobsOf
  // releases it.
  return block.release();
}

// These are the types that Init can size and that LoadStructure knows a least size for. A new row
// type has to be added in all three places, and to the getters and setters that should accept it.
bool IsRowDataType(std::int32_t AType) {
  switch (AType) {
    case dtString:
    case dtInteger:
    case dtFloat:
    case dtDate:
    case dtTime:
    case dtDateTime:
    case dtVarBytes:
    case dtMemo:
    case dtInt64:
      return true;
    default:
      return false;
  }
}

// Dates and times are kept as doubles, so they share the 8-byte storage and the readers of
// dtFloat.
bool IsFloatType(TKxDataType AType) {
  return AType == dtFloat || AType == dtDate || AType == dtTime || AType == dtDateTime;
}

// The integer part of a double, when it has one within 64 bits.
bool TruncToInt64(double AValue, std::int64_t& AResult) {
  constexpr double limit = 9223372036854775808.0;  // 2^63
  // The lower bound is included and the upper one is not, because -2^63 fits a signed 64-bit
  // number and 2^63 does not. The test is written as a negation so that NaN, which fails every
  // comparison, is refused too. Of accepted values 2.9 gives 2 and -2.9 gives -2.
  if (!(AValue >= -limit && AValue < limit)) return false;
  AResult = static_cast<std::int64_t>(std::trunc(AValue));
  return true;
}

// DataTypeName uses the type's number as the position here, so the order must follow the numbers
// of TKxDataType.
constexpr StringView kDataTypeNames[] = {
    u"dtUnknown",  u"dtString", u"dtSmallint", u"dtInteger",   u"dtWord",     u"dtBoolean",     u"dtFloat",
    u"dtCurrency", u"dtBCD",    u"dtDate",     u"dtTime",      u"dtDateTime", u"dtBytes",       u"dtVarBytes",
    u"dtAutoInc",  u"dtBlob",   u"dtMemo",     u"dtGraphic",   u"dtFmtMemo",  u"dtTypedBinary", u"dtCursor",
    u"dtGuid",     u"dtList",   u"dtObject",   u"dtInterface", u"dtInt64"};

// Runs AWork inside an update bracket of the structure; the bracket closes also when the work
// fails, and then the work's failure is the one that travels.
template <typename F>
void InUpdate(TKxRowBufferStructure* AStructure, F&& AWork) {
  // This stands outside the try block: if opening fails, no bracket is open and none may be
  // closed.
  AStructure->BeginUpdate();
  try {
    AWork();
  } catch (...) {
    try {
      AStructure->EndUpdate();
    } catch (...) {
    }
    throw;
  }
  // The normal close also stands outside the try block, so a failure in it is not followed by a
  // second EndUpdate.
  AStructure->EndUpdate();
}

// Sets a flag for the duration of a scope.
class TFlagScope {
 public:
  // The value found is remembered and put back, rather than false, so a scope opened inside
  // another would not end the outer permission early.
  explicit TFlagScope(bool& AFlag) : fFlag(AFlag), fOld(AFlag) { fFlag = true; }
  ~TFlagScope() { fFlag = fOld; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& fFlag;
  bool fOld;
};

}  // namespace

String DataTypeName(TKxDataType ADataType) {
  // A number past the table is shown as digits, so an error message can still name an unknown
  // type: 25 gives "dtInt64" and 26 gives "26".
  if (ADataType < std::size(kDataTypeNames)) return String(kDataTypeNames[ADataType]);
  return IntToStr(ADataType);
}

// ---- TKxRowBufferField

void TKxRowBufferField::Init(StringView AFieldName, TKxDataType ADataType, std::int32_t ADBLength) {
  // The name is set first because the size of a string field depends on it. The offset is not
  // touched here; AddNewField has already set it.
  SetFieldName(AFieldName);
  fDataType = ADataType;
  std::int64_t valueSize = 0;
  switch (ADataType) {
    case dtString:
      // A string takes two bytes a character, a 4-byte length in front and the flag byte, so 10
      // characters need 20 + 4 + 1 = 25 bytes. The sum is made in 64 bits because doubling a large
      // declared length would overflow 32.
      valueSize = std::int64_t{2} * ADBLength;
      // A field whose name passes IsIDFieldName gets room for at least 10 characters, however
      // short its declared length: 3 characters ask for 6 bytes and get 20.
      if (IsIDFieldName(fFieldName)) valueSize = std::max<std::int64_t>(valueSize, 20);
      valueSize += 4;
      break;
    case dtInteger:
      valueSize = 4;
      break;
    case dtFloat:
    case dtDate:
    case dtTime:
    case dtDateTime:
    case dtInt64:
      valueSize = 8;
      break;
    case dtVarBytes:
    case dtMemo:
      // The row holds just the slot, 13 bytes with the flag, whatever the blob's length. ADBLength
      // matters for strings alone, which is why callers may pass -1 for other types.
      valueSize = kSlotSize;
      break;
    default:
      AssertionFailure(IntToStr(ADataType), SDataUnit, __LINE__);
  }
  // The additional byte is the null flag. The check keeps the narrowing on the next line from
  // changing the value.
  Check(valueSize + 1 > 0 && valueSize + 1 <= std::numeric_limits<std::int32_t>::max(), __LINE__);
  fBufferSize = static_cast<std::int32_t>(valueSize + 1);
}

void TKxRowBufferField::SetFieldName(StringView AValue) {
  // A longer name is cut, and FindField compares with the cut form.
  fFieldName = String(AValue.substr(0, std::min<std::size_t>(AValue.size(), MaxFieldNameLength)));
}

std::int32_t TKxRowBufferField::GetDataSize() const {
  switch (fDataType) {
    case dtString:
      // The 5 bytes taken off are the 4-byte length and the null flag, which leaves the room for
      // text in bytes.
      return fBufferSize - 5;
    case dtInteger:
    case dtFloat:
    case dtInt64:
      return fBufferSize - 1;
    case dtVarBytes:
    case dtMemo:
      // The length of a blob differs from row to row, so the field itself can name none;
      // SlotLength gives it for a row.
      return 0;
    default:
      AssertionFailure(IntToStr(fDataType), SDataUnit, __LINE__);
  }
}

std::int32_t TKxRowBufferField::GetCharLength() const {
  if (fDataType != dtString) throw KxError(KxErrRowCharLength, SRowCharLength, esSerious);
  // This turns Init's sizing round: a buffer of 25 bytes gives (25 - 5) / 2 = 10 characters. An ID
  // field reports its enlarged room, not the length it was declared with.
  const std::int32_t length = (fBufferSize - 5) / 2;
  if (length < 0) throw KxError(KxErrRowMinusLength, SRowMinusLength, esSerious);
  return length;
}

void TKxRowBufferField::LoadField(IKxTCPReader* AReader) {
  // The order of reads mirrors SaveField and is the message format, so the two must change
  // together. Sizes and offsets are taken here as they come; LoadStructure tests them before the
  // fields replace the old ones.
  fFieldName = AReader->ReadString();
  const std::int32_t type = AReader->ReadInteger();
  // A type a row cannot hold is refused by the structure before anything uses it.
  fDataType = IsRowDataType(type) ? static_cast<TKxDataType>(type) : dtUnknown;
  fBufferSize = AReader->ReadInteger();
  fFieldOffset = AReader->ReadInteger();
  MaxStrSize = AReader->ReadInteger();
}

void TKxRowBufferField::SaveField(IKxTCPWriter* AWriter) const {
  AWriter->WriteString(fFieldName);
  AWriter->WriteInteger(fDataType);
  AWriter->WriteInteger(fBufferSize);
  AWriter->WriteInteger(fFieldOffset);
  AWriter->WriteInteger(MaxStrSize);
}

// ---- TKxRowBufferStructure

TKxRowBufferStructure::TKxRowBufferStructure(TKxCustomRowBuffer* AOwner) : fRowBufferOwner(AOwner) {}

void TKxRowBufferStructure::CheckCanModify() const {
  // A structure without an owner has no rows to harm and may change freely. Otherwise the owner
  // decides, unless fUpdateHack overrides it.
  const bool allowed = fRowBufferOwner == nullptr || fRowBufferOwner->CanModifyStructure() || fUpdateHack;
  Check(allowed, SRowCannotChangeStructure, __LINE__);
}

void TKxRowBufferStructure::BeginUpdate() {
  CheckCanModify();
  // The owner hears of the change before the first edit, while the old layout can still be used to
  // find and free the blobs of its rows. Inner brackets do not repeat this, and the counter goes
  // up last so that a failure here leaves no bracket open.
  if (fUpdateCounter == 0 && fRowBufferOwner != nullptr) fRowBufferOwner->StructureChanging();
  ++fUpdateCounter;
}

void TKxRowBufferStructure::EndUpdate() {
  CheckCanModify();
  Check(fUpdateCounter > 0, __LINE__);
  --fUpdateCounter;
  // Closing the outermost bracket marks the change. When AssignFrom calls Clear the counter runs
  // 1, 2, 1, 0, and the mark is set once.
  if (fUpdateCounter == 0) fStructureChanged = true;
}

TKxRowBufferField& TKxRowBufferStructure::AddNewField() {
  InUpdate(this, [this] {
    TKxRowBufferField field;
    // A field starts where the one before it ends, so that one must have been through Init
    // already. After a 5-byte field at offset 0 the new one starts at 5.
    if (!fFields.empty()) field.fFieldOffset = fFields.back().fFieldOffset + fFields.back().fBufferSize;
    fFields.push_back(std::move(field));
  });
  // The reference holds until the field list changes again, so callers finish Init before adding
  // another field. The record size does not include the new field yet; AddToRecordSize or
  // CalculateRecordSize must follow.
  return fFields.back();
}

void TKxRowBufferStructure::AddToRecordSize(std::int32_t ASize) {
  // The sum is made in 64 bits so that an overflow is seen by the check instead of wrapping.
  // HasBlobs is not refreshed here, in contrast to CalculateRecordSize.
  const std::int64_t size = std::int64_t{fRecordSize} + ASize;
  Check(size >= 0 && size <= std::numeric_limits<std::int32_t>::max(), __LINE__);
  fRecordSize = static_cast<std::int32_t>(size);
}

void TKxRowBufferStructure::Clear() {
  InUpdate(this, [this] {
    fFields.clear();
    fRecordSize = 0;
    // The bracket marks the structure as changed when it closes, so the next GetCheckValue makes a
    // new value instead of returning this empty one.
    fStructureCheckSum.clear();
  });
}

void TKxRowBufferStructure::CalculateRecordSize() {
  std::int64_t size = 0;
  for (const auto& field : fFields) size += field.fBufferSize;
  Check(size >= 0 && size <= std::numeric_limits<std::int32_t>::max(), __LINE__);
  fRecordSize = static_cast<std::int32_t>(size);
  // The blob flag is worked out again with the total, because both depend on the whole field list.
  UpdateHasBlobs();
}

void TKxRowBufferStructure::UpdateHasBlobs() {
  fHasBlobs = false;
  if (fRowBufferOwner == nullptr) return;
  // The owner says which types live in slots. The same string field counts as a blob in a batch
  // and as inline text in the other buffers, and without an owner the flag stays false.
  const std::uint32_t blobTypes = fRowBufferOwner->GetBlobTypes();
  for (const auto& field : fFields)
    if (field.fDataType < 32 && ((blobTypes >> field.fDataType) & 1u) != 0) fHasBlobs = true;
}

int TKxRowBufferStructure::FindField(StringView AFieldName) const {
  for (std::size_t i = 0; i < fFields.size(); ++i)
    if (SameText(fFields[i].fFieldName, AFieldName)) return static_cast<int>(i);
  // The first match wins when names repeat, and -1 means that there is none.
  return -1;
}

void TKxRowBufferStructure::AssignFrom(TKxRowBufferStructure* AStructure) {
  Check(AStructure != nullptr, __LINE__);
  const String source = AStructure->GetCheckValue();
  // Equal check values are taken to mean equal structures. Returning here opens no bracket, so the
  // owner's rows survive.
  if (GetCheckValue() == source) return;
  InUpdate(this, [&] {
    Clear();
    fFields = AStructure->fFields;
    // The fields are copied with their offsets, but the blob flag has to be worked out for this
    // owner, whose blob types may differ from the source's.
    CalculateRecordSize();
  });
  // This must come after the bracket has closed. EndUpdate marks a change, and without this call
  // the next GetCheckValue would make a new value, so the two structures would no longer pass for
  // equal.
  SetCheckValue(source);
}

void TKxRowBufferStructure::LoadStructure(IKxTCPReader* AReader) {
  const std::int32_t count = AReader->ReadInteger();
  if (count < 0) TKxCustomRowBuffer::RaiseMalformedMessage();
  // The fields are read into a local list, and the current structure and rows remain untouched
  // until everything has been tested.
  TKxRowBufferFields fields;
  for (std::int32_t i = 0; i < count; ++i) {
    TKxRowBufferField field;
    field.LoadField(AReader);
    fields.push_back(std::move(field));
  }
  const std::int32_t recordSize = AReader->ReadInteger();

  // Every field where the one before it ends, of a size its type can use, inside the row.
  const std::uint32_t blobTypes = fRowBufferOwner != nullptr ? fRowBufferOwner->GetBlobTypes() : kBlobTypes;
  // The running end of the fields tested so far. An integer must stand at 0 with 5 bytes, a
  // dtInt64 after it at 5 with 9, and the record size must then be 14.
  std::int64_t offset = 0;
  for (const auto& field : fields) {
    std::int32_t least = 0;
    switch (field.fDataType) {
      case dtString:
        // An inline string needs at least its length and flag, 5 bytes. Where the owner keeps
        // strings in slots it needs room for a slot and the flag, 13 bytes.
        least = ((blobTypes >> dtString) & 1u) != 0 ? kSlotSize + 1 : 5;
        break;
      case dtInteger:
        least = 5;
        break;
      case dtUnknown:
        TKxCustomRowBuffer::RaiseMalformedMessage();
      default:
        least = IsFloatType(field.fDataType) || field.fDataType == dtInt64 ? 9 : kSlotSize + 1;
    }
    // The size of a string varies with its declared length, so only a least size can be asked of
    // it. The other types must match their size exactly.
    const bool fixedSize = field.fDataType != dtString;
    if (field.fBufferSize < least || (fixedSize && field.fBufferSize != least) || field.MaxStrSize < 0 ||
        field.fFieldOffset != offset)
      TKxCustomRowBuffer::RaiseMalformedMessage();
    offset += field.fBufferSize;
    // The limit is tested at each field, so the total accepted always fits 32 bits.
    if (offset > kMaxRowBytes) TKxCustomRowBuffer::RaiseMalformedMessage();
  }
  if (offset != recordSize) TKxCustomRowBuffer::RaiseMalformedMessage();

  // The rows held so far belong to the old structure: they go before it does.
  if (fRowBufferOwner != nullptr) fRowBufferOwner->FreeRowData();
  // No update bracket is opened here, so the check value is not renewed. ReadHeader sets the
  // sender's value straight after, which lets later messages come without the structure.
  fFields = std::move(fields);
  fRecordSize = recordSize;
  UpdateHasBlobs();
}

void TKxRowBufferStructure::SaveStructure(IKxTCPWriter* AWriter) const {
  AWriter->WriteInteger(FieldCount());
  for (const auto& field : fFields) field.SaveField(AWriter);
  // The size follows the fields although it could be summed from them; LoadStructure uses it as a
  // cross-check.
  AWriter->WriteInteger(fRecordSize);
}

// Names and types alone go into the hash, in field order. Two structures that differ just in
// string lengths give the same result.
String TKxRowBufferStructure::Hash() const {
  String text;
  for (const auto& field : fFields) {
    text += field.fFieldName;
    text += IntToStr(field.fDataType);
  }
  const std::uint32_t crc = KALCRC32::Calc(StringView(text));
  // The bytes are laid out lowest first, whatever the machine: a sum of 0x12345678 is handed on as
  // 78 56 34 12.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                 static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
  return KRLBuffer::BinToHex(bytes, 4);
}

bool TKxRowBufferStructure::HasReplacements() const {
  for (const auto& field : fFields)
    if (Trim(field.fFieldName).starts_with(u"@{")) return true;
  return false;
}

// The value is an identity and not a digest: it is made new at the first question after a change.
// Two structures built separately from the same fields therefore have different values until
// AssignFrom or a loaded header makes them share one.
String TKxRowBufferStructure::GetCheckValue() {
  if (fStructureChanged) {
    fStructureCheckSum = KRLGuid::CreateNewPacked();
    fStructureChanged = false;
  }
  return fStructureCheckSum;
}

void TKxRowBufferStructure::SetCheckValue(StringView AValue) {
  fStructureCheckSum = String(AValue);
  // With the mark left on, the next GetCheckValue would replace the value just given.
  fStructureChanged = false;
}

// ---- TKxCustomRowBuffer

TKxCustomRowBuffer::TKxCustomRowBuffer() : fStructure(new TKxRowBufferStructure(this)) {
  // The number tells the message kinds apart: 0 here, 1 for many rows, 2 for a batch. ReadHeader
  // refuses a message of another kind.
  fLoadSaveVersion = 0;
  TKxCustomRowBuffer::Clear();
}

TKxCustomRowBuffer::~TKxCustomRowBuffer() {
  // The row goes before the structure, because FreeBlobsOf needs the field list to find the
  // blocks.
  TKxCustomRowBuffer::FreeRowData();
  delete fStructure;
}

void TKxCustomRowBuffer::RaiseMalformedMessage() { throw KxError(KxErrRowStructure, SRowStructureDifferent, esFatal); }

bool TKxCustomRowBuffer::IsBlobType(TKxDataType ADataType) const {
  // The bound keeps the shift defined, since a 32-bit mask cannot be shifted by 32 or more.
  return ADataType < 32 && ((GetBlobTypes() >> ADataType) & 1u) != 0;
}

// A row laid out for the old fields has no meaning under new ones, so it is dropped.
// TKxInputRowBuffer overrides this to keep its values while fields are added.
void TKxCustomRowBuffer::StructureChanging() { Clear(); }

void TKxCustomRowBuffer::FreeRowData() {
  // The blocks are reachable only through the slots in the area, so they are freed before the
  // area.
  if (fRowBuffer != nullptr) FreeBlobsOf(fRowBuffer);
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<std::uint8_t>().swap(fArea);
  fRowBuffer = nullptr;
  fOldDataSize = 0;
}

void TKxCustomRowBuffer::ReadRecord(IKxTCPReader* AReader) {
  const std::int32_t size = AReader->ReadInteger();
  // The size sent with the record must agree with the structure in use, or the offsets would point
  // at other fields.
  if (size != fStructure->RecordSize()) RaiseMalformedMessage();
  if (IsRowBufferNil()) AllocRowBuffer(size, true);
  ReadRowImage(AReader, fRowBuffer);
}

void TKxCustomRowBuffer::WriteRecord(IKxTCPWriter* AWriter) {
  AWriter->WriteInteger(fStructure->RecordSize());
  WriteRowImage(AWriter, fRowBuffer);
}

void TKxCustomRowBuffer::AllocRowBuffer(std::int32_t ASize, bool AClear) {
  Check(fStructure->FieldCount() > 0, SRowCheckStructure, __LINE__);
  Check(ASize >= 0, __LINE__);
  // The slots are about to be overwritten with zeros, and a block not freed now could not be found
  // again.
  if (AClear && fRowBuffer != nullptr) FreeBlobsOf(fRowBuffer);
  fArea.resize(static_cast<std::size_t>(ASize));  // a new tail comes zeroed
  if (AClear) std::fill(fArea.begin(), fArea.end(), std::uint8_t{0});
  // Resizing may move the area, so the row pointer is taken again each time.
  fRowBuffer = fArea.empty() ? nullptr : fArea.data();
  fOldDataSize = ASize;
}

std::int32_t TKxCustomRowBuffer::GetRowBufferSize() { return fStructure->RecordSize(); }

std::uint32_t TKxCustomRowBuffer::GetBlobTypes() const { return kBlobTypes; }

bool TKxCustomRowBuffer::CanModifyStructure() { return true; }

void TKxCustomRowBuffer::Clear() { FreeRowData(); }

const std::uint8_t* TKxCustomRowBuffer::RowImageOf(TKxCustomRowBuffer* ARowBuffer) {
  // Row() would quietly make an empty row here. A source without a row is treated as a mistake
  // instead.
  Check(!ARowBuffer->IsRowBufferNil(), __LINE__);
  ARowBuffer->CheckCurrentRow();
  return ARowBuffer->fRowBuffer;
}

void TKxCustomRowBuffer::AssignFrom(TKxCustomRowBuffer* ARowBuffer) {
  // A buffer may not be assigned from itself, since the clearing allocation below would wipe the
  // source before it is copied.
  Check(ARowBuffer != nullptr && ARowBuffer != this, __LINE__);
  fStructure->AssignFrom(ARowBuffer->Structure());
  const std::uint8_t* source = RowImageOf(ARowBuffer);
  AllocRowBuffer(ARowBuffer->Structure()->RecordSize(), true);
  // For a moment both rows refer to the same blocks. DuplicateBlobsOf ends that at once by
  // dropping the copied references and making blocks of its own.
  std::memcpy(fRowBuffer, source, static_cast<std::size_t>(fStructure->RecordSize()));
  DuplicateBlobsOf(fRowBuffer, source);
}

void TKxCustomRowBuffer::CopyRowFrom(TKxCustomRowBuffer* ASource) {
  const std::uint8_t* source = RowImageOf(ASource);
  // The fields are taken to lie at the same places in both rows; just the size is tested. The
  // structure is not assigned here, so the caller must see to it.
  Check(ASource->Structure()->RecordSize() >= fStructure->RecordSize(), __LINE__);
  std::uint8_t* row = Row();
  // The copy below overwrites the slots, so this row's own blocks have to go first.
  FreeBlobsOf(row);
  std::memcpy(row, source, static_cast<std::size_t>(fStructure->RecordSize()));
  DuplicateBlobsOf(row, source);
}

void TKxCustomRowBuffer::WriteHeader(IKxTCPWriter* AWriter, bool AWithStructure) {
  // The header is version, structure flag, the structure if asked for, and the check value.
  // ReadHeader takes the parts in this order.
  AWriter->WriteInteger(fLoadSaveVersion);
  AWriter->WriteBoolean(AWithStructure);
  if (AWithStructure) fStructure->SaveStructure(AWriter);
  AWriter->WriteString(fStructure->GetCheckValue());
}

void TKxCustomRowBuffer::ReadHeader(IKxTCPReader* AReader) {
  if (AReader->ReadInteger() != fLoadSaveVersion) throw KxError(KxErrRowDataType, SRowDataVersion, esFatal);
  if (AReader->ReadBoolean()) {
    fStructure->LoadStructure(AReader);
    // The sender's value is taken over, so a later message without the structure passes the
    // comparison below.
    fStructure->SetCheckValue(AReader->ReadString());
  } else if (AReader->ReadString() != fStructure->GetCheckValue()) {
    // A message without its structure can be read only by a buffer that already holds the one it
    // was written with.
    RaiseMalformedMessage();
  }
}

void TKxCustomRowBuffer::NetSave(IKxTCPWriter* AWriter) {
  WriteHeader(AWriter, false);
  if (fStructure->FieldCount() > 0) {
    Check(!IsRowBufferNil(), __LINE__);
    WriteRecord(AWriter);
  }
}

void TKxCustomRowBuffer::NetSaveS(IKxTCPWriter* AWriter) {
  WriteHeader(AWriter, true);
  if (fStructure->FieldCount() > 0) {
    Check(!IsRowBufferNil(), __LINE__);
    WriteRecord(AWriter);
  }
}

void TKxCustomRowBuffer::NetLoad(IKxTCPReader* AReader) {
  // This runs before the header because that may replace the structure. FreeBlobsOf also empties
  // the slots, so a second call from LoadStructure finds nothing left to free.
  if (fRowBuffer != nullptr) FreeBlobsOf(fRowBuffer);
  ReadHeader(AReader);
  AllocRowBuffer(fStructure->RecordSize(), true);
  if (fStructure->FieldCount() > 0) ReadRecord(AReader);
}

void TKxCustomRowBuffer::WriteRowImage(IKxTCPWriter* AWriter, const std::uint8_t* ARow) {
  // The row goes out as it lies in memory, then the blob flag, then a length and the bytes for
  // each blob field in field order. ReadRowImage relies on this sequence.
  AWriter->WriteBinary(ARow, fStructure->RecordSize());
  AWriter->WriteBoolean(fStructure->HasBlobs());
  if (!fStructure->HasBlobs()) return;
  for (int i = 0; i < fStructure->FieldCount(); ++i) {
    const auto& field = fStructure->GetField(i);
    if (!IsBlobType(field.fDataType)) continue;
    const std::int32_t length = SlotLength(ARow, field);
    AWriter->WriteInteger(length);
    // An empty blob sends its length alone, and the reader skips it the same way.
    if (length > 0) AWriter->WriteBinary(SlotBlock(ARow, field), length);
  }
}

void TKxCustomRowBuffer::ReadRowImage(IKxTCPReader* AReader, std::uint8_t* ARow) {
  // A row without bytes comes with a null pointer; this gives the zero-length read a real address.
  static std::uint8_t none = 0;
  const std::int32_t size = fStructure->RecordSize();
  AReader->ReadBinary(size > 0 ? ARow : &none, size);
  // The sender's block references mean nothing here; the blob parts that follow replace them.
  ForgetBlobsOf(ARow);
  for (int i = 0; i < fStructure->FieldCount(); ++i) {
    const auto& field = fStructure->GetField(i);
    // Lengths of inline strings are tested here once: not negative, even, and within the field's
    // room. A 25-byte field takes 0 to 20. Batch strings are slots and have their lengths replaced
    // below.
    if (field.fDataType != dtString || IsBlobType(dtString)) continue;
    const std::int32_t length = GetI32(ARow + field.fFieldOffset);
    if (length < 0 || length > field.fBufferSize - 5 || length % 2 != 0) {
      // The row is wiped before the error leaves, so a refused length cannot be read later from a
      // buffer that lives on.
      std::memset(ARow, 0, static_cast<std::size_t>(size));
      RaiseMalformedMessage();
    }
  }
  Check(AReader->ReadBoolean() == fStructure->HasBlobs(), __LINE__);
  if (!fStructure->HasBlobs()) return;
  for (int i = 0; i < fStructure->FieldCount(); ++i) {
    const auto& field = fStructure->GetField(i);
    if (!IsBlobType(field.fDataType)) continue;
    const std::int32_t length = AReader->ReadInteger();
    if (length < 0 || length > kMaxMessageBytes) RaiseMalformedMessage();
    // The slot was emptied above, so a blob of length 0 keeps a null reference.
    if (length == 0) continue;
    // The block is read completely before the slot is written. If reading fails, the slot is still
    // empty and ReadBlock has freed its part.
    SetSlot(ARow, field, length, ReadBlock(AReader, length));
  }
}

std::int32_t TKxCustomRowBuffer::SlotLength(const std::uint8_t* ARow, const TKxRowBufferField& AField) {
  return GetI32(ARow + AField.fFieldOffset);
}

std::uint8_t* TKxCustomRowBuffer::SlotBlock(const std::uint8_t* ARow, const TKxRowBufferField& AField) {
  // In a field at offset 9 the length takes bytes 9 to 12 and the block reference bytes 13 to 20,
  // with the null flag after them at 21.
  return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(GetU64(ARow + AField.fFieldOffset + 4)));
}

void TKxCustomRowBuffer::SetSlot(std::uint8_t* ARow, const TKxRowBufferField& AField, std::int32_t ALength,
                                 std::uint8_t* ABlock) {
  // This overwrites the slot without freeing the block it held and leaves the null flag alone;
  // both are up to the caller.
  PutI32(ARow + AField.fFieldOffset, ALength);
  PutU64(ARow + AField.fFieldOffset + 4, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ABlock)));
}

void TKxCustomRowBuffer::FreeBlobsOf(std::uint8_t* ARow) {
  for (int i = 0; i < fStructure->FieldCount(); ++i) {
    const auto& field = fStructure->GetField(i);
    if (!IsBlobType(field.fDataType)) continue;
    // A slot that was never filled holds a null reference, which std::free accepts, so zeroed rows
    // may be passed too.
    std::free(SlotBlock(ARow, field));
    // Emptying the slot makes a repeated call harmless and keeps the row from referring to freed
    // memory.
    SetSlot(ARow, field, 0, nullptr);
  }
}

// Drops references without freeing them, for a row whose bytes were copied from another row or
// came in a message: those blocks are not this row's to free.
void TKxCustomRowBuffer::ForgetBlobsOf(std::uint8_t* ARow) {
  for (int i = 0; i < fStructure->FieldCount(); ++i) {
    const auto& field = fStructure->GetField(i);
    if (IsBlobType(field.fDataType)) SetSlot(ARow, field, 0, nullptr);
  }
}

void TKxCustomRowBuffer::DuplicateBlobsOf(std::uint8_t* ARow, const std::uint8_t* ASource) {
  // Each slot is cleared before its copy is made, so a failure leaves no slot sharing a block.
  ForgetBlobsOf(ARow);
  for (int i = 0; i < fStructure->FieldCount(); ++i) {
    const auto& field = fStructure->GetField(i);
    if (!IsBlobType(field.fDataType)) continue;
    const std::int32_t length = SlotLength(ASource, field);
    // The slot stays empty for an empty blob; NewBlock must not be asked for 0 bytes.
    if (length <= 0) continue;
    std::uint8_t* block = NewBlock(length);
    std::memcpy(block, SlotBlock(ASource, field), static_cast<std::size_t>(length));
    SetSlot(ARow, field, length, block);
  }
}

void TKxCustomRowBuffer::CheckCurrentRow() {
  // The area may be larger than the record, as in the input buffer, but never smaller.
  Check(fRowBuffer != nullptr && fArea.size() >= static_cast<std::size_t>(fStructure->RecordSize()), __LINE__);
}

std::uint8_t* TKxCustomRowBuffer::Row() {
  // The first access makes a zeroed area. GetRowBufferSize is overridden in the many-row buffer,
  // so there the whole block is made and not just one row.
  if (IsRowBufferNil()) AllocRowBuffer(GetRowBufferSize(), true);
  CheckCurrentRow();
  return fRowBuffer;
}

bool TKxCustomRowBuffer::IsNull(const TKxRowBufferField& AField) { return Row()[AField.GetNullFlagPos()] == kNullFlag; }

void TKxCustomRowBuffer::WriteNullFlag(const TKxRowBufferField& AField, bool AIsNothing) {
  // The value bytes are not touched, so a field set to null still holds whatever value was stored
  // with it.
  Row()[AField.GetNullFlagPos()] = AIsNothing ? kNullFlag : kValueFlag;
}

[[noreturn]] void TKxCustomRowBuffer::RaiseTypeError(int AIndex, StringView AMethod, StringView ARequested) {
  const auto& field = fStructure->GetField(AIndex);
  // A column may come without a name, and the message then shows a general text in its place.
  const String name = Trim(field.fFieldName).empty() ? String(SRowUnknownFieldName) : field.fFieldName;
  const String stored = DataTypeName(field.fDataType);
  throw KxError::CreateFmt(KxErrRowDataType, SRowDataTypeError, esFatal, {AMethod, name, ARequested, stored});
}

[[noreturn]] void TKxCustomRowBuffer::RaiseOverflow(int AIndex, StringView AMethod, StringView ARequested) {
  const auto& field = fStructure->GetField(AIndex);
  const String stored = DataTypeName(field.fDataType);
  throw KxError::CreateFmt(KxErrRowDataType, SRowDataOverflowError, esFatal,
                           {AMethod, field.fFieldName, ARequested, stored});
}

// ---- typed reads

TMaybe<String> TKxCustomRowBuffer::GetStrDataN(int AIndex) {
  const auto& field = fStructure->GetField(AIndex);
  // Memo text lies in a block outside the row. GetMemoDataN sends string fields back here; each of
  // the two redirects only the other's type, so they do not go round in a circle.
  if (field.fDataType == dtMemo) return GetMemoDataN(AIndex);
  const std::uint8_t* area = Row() + field.fFieldOffset;
  const std::int32_t room = field.fBufferSize - 5;
  String text;
  if (room >= 0) {
    // The stored length counts bytes. It is capped at the field's room, so reading stays inside
    // the field.
    const std::int32_t length = std::min(GetI32(area), room);
    if (length > 0) text = BytesText(area + 4, length);
  }
  return TMaybe<String>::Create(IsNull(field), std::move(text));
}

TMaybe<std::int32_t> TKxCustomRowBuffer::GetIntDataN(int AIndex) {
  static constexpr StringView method = u"TKxCustomRowBuffer.GetIntData";
  const auto& field = fStructure->GetField(AIndex);
  const std::uint8_t* area = Row() + field.fFieldOffset;
  std::int32_t value = 0;
  switch (field.fDataType) {
    case dtInteger:
      value = GetI32(area);
      break;
    case dtInt64: {
      const auto wide = static_cast<std::int64_t>(GetU64(area));
      // A 64-bit value outside the 32-bit range raises an error instead of being cut.
      if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max())
        RaiseOverflow(AIndex, method, u"dtInteger");
      value = static_cast<std::int32_t>(wide);
      break;
    }
    case dtFloat:
    case dtDate:
    case dtTime:
    case dtDateTime: {
      std::int64_t wide = 0;
      if (!TruncToInt64(GetF64(area), wide)) RaiseOverflow(AIndex, method, u"dtInteger");
      // The fraction is dropped first, then the low 32 bits are kept: 2.9 gives 2, and
      // 4294967297.0 gives 1.
      value = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
      break;
    }
    default:
      RaiseTypeError(AIndex, method, u"dtInteger");
  }
  // The value is read even when the field is null, and the caller decides by the null state
  // whether to use it.
  return TMaybe<std::int32_t>::Create(IsNull(field), value);
}

TMaybe<std::int64_t> TKxCustomRowBuffer::GetInt64DataN(int AIndex) {
  static constexpr StringView method = u"TKxCustomRowBuffer.GetInt64Data";
  const auto& field = fStructure->GetField(AIndex);
  const std::uint8_t* area = Row() + field.fFieldOffset;
  std::int64_t value = 0;
  switch (field.fDataType) {
    case dtInt64:
      value = static_cast<std::int64_t>(GetU64(area));
      break;
    case dtInteger:
      // Sign extension widens the 32-bit number, so this direction cannot overflow.
      value = GetI32(area);
      break;
    case dtFloat:
    case dtDate:
    case dtTime:
    case dtDateTime:
      if (!TruncToInt64(GetF64(area), value)) RaiseOverflow(AIndex, method, u"dtInt64");
      break;
    default:
      RaiseTypeError(AIndex, method, u"dtInt64");
  }
  return TMaybe<std::int64_t>::Create(IsNull(field), value);
}

TMaybe<double> TKxCustomRowBuffer::GetFloatDataN(int AIndex) {
  const auto& field = fStructure->GetField(AIndex);
  const std::uint8_t* area = Row() + field.fFieldOffset;
  double value = 0;
  switch (field.fDataType) {
    case dtFloat:
    case dtDate:
    case dtTime:
    case dtDateTime:
      value = GetF64(area);
      break;
    case dtInteger:
      value = GetI32(area);
      break;
    case dtInt64:
      // Beyond 2^53 a double cannot hold every integer, so large 64-bit values may come back
      // rounded.
      value = static_cast<double>(static_cast<std::int64_t>(GetU64(area)));
      break;
    default:
      RaiseTypeError(AIndex, u"TKxCustomRowBuffer.GetFloatData", u"dtFloat");
  }
  return TMaybe<double>::Create(IsNull(field), value);
}

TMaybe<bool> TKxCustomRowBuffer::GetBoolDataN(int AIndex) {
  const TMaybe<String> text = GetStrDataN(AIndex);
  // A logical value is stored as text, "A" for true and "N" for false; a text other than "A" reads
  // as false. This letter belongs to the value and has nothing to do with the null flag.
  return TMaybe<bool>::Create(text.IsNothing(), SameText(text.fValue, u"A"));
}

void TKxCustomRowBuffer::GetBlobDataN(int AIndex, TMaybe<TStream*>& AData) {
  // AData works both ways: it brings the stream to fill and takes back the null state of the
  // field.
  Check(AData.fValue != nullptr, __LINE__);
  const void* block = nullptr;
  TMaybe<const void*> data;
  const std::int32_t length = std::max(GetBlobDataN(AIndex, data), 0);
  block = data.fValue;
  TStream& stream = *AData.fValue;
  // The old content is cut or stretched to the blob's length before writing from the start.
  // Afterwards the position is at the end, so a reader of the stream must go back to 0 first.
  stream.SetSize(length);
  stream.SetPosition(0);
  const std::int64_t written = length > 0 ? stream.Write(block, length) : 0;
  Check(written == length && stream.Size() == length, __LINE__);
  AData.fIsJust = data.fIsJust;
}

void TKxCustomRowBuffer::GetBlobData(int AIndex, TStream& AStream) {
  TMaybe<TStream*> data = Maybe::Just<TStream*>(&AStream);
  GetBlobDataN(AIndex, data);
}

std::int32_t TKxCustomRowBuffer::GetBlobDataN(int AIndex, TMaybe<const void*>& AData) {
  const auto& field = fStructure->GetField(AIndex);
  Check(IsBlobType(field.fDataType), __LINE__);
  const std::uint8_t* row = Row();
  const std::int32_t length = SlotLength(row, field);
  // The pointer leads into the row's own block and is no copy. It holds until the field is stored
  // again or the row is freed, and it is null for an empty blob.
  AData = TMaybe<const void*>::Create(IsNull(field), length > 0 ? SlotBlock(row, field) : nullptr);
  return length;
}

std::int32_t TKxCustomRowBuffer::GetBlobData(int AIndex, const void*& AData) {
  TMaybe<const void*> data;
  const std::int32_t length = GetBlobDataN(AIndex, data);
  AData = data.fValue;
  return length;
}

TMaybe<TBytes> TKxCustomRowBuffer::GetBlobDataN(int AIndex) {
  TMaybe<const void*> data;
  const std::int32_t length = GetBlobDataN(AIndex, data);
  TBytes bytes;
  if (length > 0) {
    const auto* begin = static_cast<const std::uint8_t*>(data.fValue);
    // The bytes are copied, so the result stays valid when the row changes.
    bytes.assign(begin, begin + length);
  }
  return TMaybe<TBytes>::Create(data.IsNothing(), std::move(bytes));
}

TMaybe<String> TKxCustomRowBuffer::GetMemoDataN(int AIndex) {
  // In a plain row a string is inline text and has no slot, and GetBlobDataN would refuse it.
  if (fStructure->GetField(AIndex).fDataType == dtString) return GetStrDataN(AIndex);
  TMaybe<const void*> data;
  const std::int32_t length = GetBlobDataN(AIndex, data);
  String text;
  if (length > 0) text = BytesText(static_cast<const std::uint8_t*>(data.fValue), length);
  return TMaybe<String>::Create(data.IsNothing(), std::move(text));
}

TMaybe<String> TKxCustomRowBuffer::GetDataAsStringN(int AIndex) {
  const auto& field = fStructure->GetField(AIndex);
  switch (field.fDataType) {
    case dtString:
      return GetStrDataN(AIndex);
    case dtInteger: {
      const auto value = GetIntDataN(AIndex);
      return TMaybe<String>::Create(value.IsNothing(), IntToStr(value.fValue));
    }
    case dtInt64: {
      const auto value = GetInt64DataN(AIndex);
      return TMaybe<String>::Create(value.IsNothing(), IntToStr(value.fValue));
    }
    case dtFloat: {
      const auto value = GetFloatDataN(AIndex);
      return TMaybe<String>::Create(value.IsNothing(), FloatToStr(value.fValue));
    }
    case dtMemo:
      return GetMemoDataN(AIndex);
    case dtVarBytes:
      // Bytes have no text form of their own, so the caller gets an error instead of a guess.
      throw KxError(KxErrRowBlobAsText, SRowBlobAsText, esSerious);
    default:
      AssertionFailure(IntToStr(field.fDataType), SDataUnit, __LINE__);
  }
}

// ---- writes

void TKxCustomRowBuffer::SetStrData(int AIndex, StringView AValue) { SetStrDataN(AIndex, Maybe::Just(String(AValue))); }

void TKxCustomRowBuffer::SetStrDataN(int AIndex, const TMaybe<String>& AValue) {
  const auto& field = fStructure->GetField(AIndex);
  const std::int64_t length = static_cast<std::int64_t>(AValue.fValue.size()) * 2;
  // A text the field has no room for is the caller's mistake; nothing is written.
  Check(length <= field.fBufferSize - 5, __LINE__);
  std::uint8_t* area = Row() + field.fFieldOffset;
  // The bytes of a longer earlier text remain behind the new one. They are not read, because the
  // length in front ends the text.
  PutI32(area, static_cast<std::int32_t>(length));
  const TBytes bytes = TextBytes(AValue.fValue);
  if (!bytes.empty()) std::memcpy(area + 4, bytes.data(), bytes.size());
  WriteNullFlag(field, AValue.IsNothing());
}

void TKxCustomRowBuffer::SetIntDataN(int AIndex, const TMaybe<std::int32_t>& AValue) {
  const auto& field = fStructure->GetField(AIndex);
  // The check is on room and not on the type, so the caller must choose the overload that matches
  // the field: this one for dtInteger, the 64-bit one for dtInt64.
  Check(field.GetValueSize() >= 4, __LINE__);
  PutI32(Row() + field.fFieldOffset, AValue.fValue);
  WriteNullFlag(field, AValue.IsNothing());
}

void TKxCustomRowBuffer::SetIntDataN(int AIndex, const TMaybe<std::int64_t>& AValue) {
  const auto& field = fStructure->GetField(AIndex);
  Check(field.GetValueSize() >= 8, __LINE__);
  PutU64(Row() + field.fFieldOffset, static_cast<std::uint64_t>(AValue.fValue));
  WriteNullFlag(field, AValue.IsNothing());
}

void TKxCustomRowBuffer::SetFloatDataN(int AIndex, const TMaybe<double>& AValue) {
  const auto& field = fStructure->GetField(AIndex);
  Check(field.GetValueSize() >= 8, __LINE__);
  PutF64(Row() + field.fFieldOffset, AValue.fValue);
  WriteNullFlag(field, AValue.IsNothing());
}

void TKxCustomRowBuffer::SetBoolDataN(int AIndex, const TMaybe<bool>& AValue) {
  // One character is enough for either value, which is why NewBoolDataN declares length 1. For a
  // null the letter is written too, and the flag decides.
  SetStrDataN(AIndex, TMaybe<String>::Create(AValue.IsNothing(), AValue.fValue ? u"A" : u"N"));
}

void TKxCustomRowBuffer::StoreBlock(int AIndex, const void* AData, std::int32_t ASize) {
  const auto& field = fStructure->GetField(AIndex);
  // The field must be of a blob type for this buffer. A dtString field passes in a batch and is
  // refused in a plain row.
  Check(IsBlobType(field.fDataType) && field.GetValueSize() >= kSlotSize && ASize >= 0, __LINE__);
  std::uint8_t* row = Row();
  std::uint8_t* block = nullptr;
  if (ASize > 0) {
    // The new block is made before the old one goes: AData may lie in the old one.
    block = NewBlock(ASize);
    std::memcpy(block, AData, static_cast<std::size_t>(ASize));
  }
  // By now the new block exists and is filled, so a failed allocation has left the old value in
  // place. The null flag is set by the callers once this has succeeded.
  std::free(SlotBlock(row, field));
  SetSlot(row, field, ASize, block);
}

void TKxCustomRowBuffer::StoreBlockFromStream(int AIndex, TStream& AStream) {
  const std::int64_t size = AStream.Size();
  Check(size >= 0 && size <= std::numeric_limits<std::int32_t>::max(), __LINE__);
  TBytes bytes(static_cast<std::size_t>(size));
  if (size > 0) {
    // The whole stream is stored whatever its position was, and the position is left at the end.
    AStream.SetPosition(0);
    Check(AStream.Read(bytes.data(), size) == size, __LINE__);
  }
  StoreBlock(AIndex, bytes.data(), static_cast<std::int32_t>(size));
}

void TKxCustomRowBuffer::SetBlobDataN(int AIndex, const TMaybe<TStream*>& AData) {
  // A missing stream empties the slot. If a stream comes with the null state, its bytes are stored
  // and the field still reads as null.
  if (AData.fValue != nullptr)
    StoreBlockFromStream(AIndex, *AData.fValue);
  else
    StoreBlock(AIndex, nullptr, 0);
  WriteNullFlag(fStructure->GetField(AIndex), AData.IsNothing());
}

void TKxCustomRowBuffer::SetBlobData(int AIndex, TStream& AStream) {
  SetBlobDataN(AIndex, Maybe::Just<TStream*>(&AStream));
}

void TKxCustomRowBuffer::SetBlobDataN(int AIndex, const TMaybe<const void*>& AData, std::int32_t ADataSize) {
  // A null pointer is accepted for an empty blob alone.
  Check(ADataSize == 0 || AData.fValue != nullptr, __LINE__);
  StoreBlock(AIndex, AData.fValue, ADataSize);
  WriteNullFlag(fStructure->GetField(AIndex), AData.IsNothing());
}

void TKxCustomRowBuffer::SetBlobData(int AIndex, const void* AData, std::int32_t ADataSize) {
  SetBlobDataN(AIndex, Maybe::Just(AData), ADataSize);
}

void TKxCustomRowBuffer::SetMemoDataN(int AIndex, const TMaybe<String>& AValue) {
  // A memo is not bound by the field's declared size, just by the 32-bit length of the slot. Batch
  // strings are stored through here as well.
  const TBytes bytes = TextBytes(AValue.fValue);
  Check(bytes.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()), __LINE__);
  StoreBlock(AIndex, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  WriteNullFlag(fStructure->GetField(AIndex), AValue.IsNothing());
}

std::int32_t TKxCustomRowBuffer::GetDataSize() {
  // Adds the blob lengths to the record size: an integer and a memo holding 100 bytes make 5 + 13
  // + 100 = 118. In a many-row buffer the blobs of the current row alone are counted.
  std::int64_t size = fStructure->RecordSize();
  // The test for a missing row keeps this question from allocating one through Row().
  if (fStructure->HasBlobs() && !IsRowBufferNil()) {
    const std::uint8_t* row = Row();
    for (int i = 0; i < fStructure->FieldCount(); ++i) {
      const auto& field = fStructure->GetField(i);
      if (IsBlobType(field.fDataType)) size += SlotLength(row, field);
    }
  }
  return static_cast<std::int32_t>(size);
}

std::int32_t TKxCustomRowBuffer::GetAllocatedSize(int AIndex) {
  const auto& field = fStructure->GetField(AIndex);
  // The flag byte is left out: a memo holding 100 bytes counts 12 for its slot plus 100, which is
  // 112.
  std::int32_t size = field.fBufferSize - 1;
  if (IsBlobType(field.fDataType)) size += SlotLength(Row(), field);
  return size;
}

String TKxCustomRowBuffer::Text(bool AWithCRLF) {
  String result;
  for (int i = 0; i < fStructure->FieldCount(); ++i) {
    const auto& field = fStructure->GetField(i);
    // The break goes before a field and not after it, so the text does not end in an empty line.
    if (AWithCRLF && !result.empty()) result += u"\r\n";
    const String& name = field.fFieldName;
    switch (field.fDataType) {
      case dtString:
        result += Format(u"%s=%s;", {name, GetStrData(i)});
        break;
      case dtInteger:
        result += Format(u"%s=%d;", {name, GetIntData(i)});
        break;
      case dtFloat:
        result += Format(u"%s=%s;", {name, FloatToStr(GetFloatData(i))});
        break;
      case dtVarBytes:
        result += Format(u"%s=%s;", {name, KRLBuffer::BinToHex(GetBlobData(i))});
        break;
      case dtMemo:
        result += Format(u"%s=%s;", {name, GetMemoData(i)});
        break;
      case dtInt64:
        result += Format(u"%s=%d;", {name, static_cast<long long>(GetInt64Data(i))});
        break;
      default:
        AssertionFailure(IntToStr(field.fDataType), SDataUnit, __LINE__);
    }
  }
  return result;
}

// ---- TKxParamRowBuffer and CFxBufferFunc

template <typename TBase>
int TKxNameAddressed<TBase>::IndexOfName(StringView AName) {
  Check(this->fStructure != nullptr, __LINE__);
  const int index = this->fStructure->FindField(AName);
  // An unknown name is a programming error here and fails the check, while FindField just answers
  // -1.
  Check(index >= 0, __LINE__);
  return index;
}

template <typename TBase>
void TKxNameAddressed<TBase>::CreateParameters(TKxParameters* AParams) {
  Check(AParams != nullptr, __LINE__);
  CFxBufferFunc::CreateParametersFromRowBuffer(this, AParams);
}

// The member bodies stand in this source file, so other files can link to them only for the base
// classes named here. A further base needs its own line.
template class TKxNameAddressed<TKxRowBuffer>;
template class TKxNameAddressed<TKxMultiRowsBuffer>;

void TKxParamRowBuffer::GetParamData(int AIndex, TKxParameter* AParam) {
  CFxBufferFunc::GetParam(this, AIndex, AParam);
}

void CFxBufferFunc::GetParam(TKxCustomRowBuffer* ARowBuffer, int AIndex, TKxParameter* AParam) {
  Check(ARowBuffer != nullptr, __LINE__);
  Check(AParam != nullptr, __LINE__);
  // The parameter's type chooses the getter, and the getter converts from the field's type: a
  // dtFloat parameter can be filled from a dtInteger field, while a pair that does not convert
  // raises the getter's error.
  switch (AParam->DataType()) {
    case dtString:
      AParam->SetAsString(ARowBuffer->GetStrData(AIndex));
      break;
    case dtInteger:
      AParam->SetAsInteger(ARowBuffer->GetIntData(AIndex));
      break;
    case dtFloat:
      AParam->SetAsFloat(ARowBuffer->GetFloatData(AIndex));
      break;
    case dtDate:
    case dtTime:
    case dtDateTime:
      AParam->SetAsDateTime(ARowBuffer->GetFloatData(AIndex));
      break;
    case dtInt64:
      AParam->SetAsInt64(ARowBuffer->GetInt64Data(AIndex));
      break;
    case dtVarBytes: {
      auto* raw = dynamic_cast<TKxRawParameter*>(AParam);
      Check(raw != nullptr, __LINE__);
      TKRLMemoryStream stream;
      ARowBuffer->GetBlobData(AIndex, stream);
      // GetBlobData leaves the position at the end, and loading from there would find nothing.
      stream.SetPosition(0);
      raw->LoadDataFromStream(stream);
      break;
    }
    case dtMemo: {
      auto* memo = dynamic_cast<TKxCustomMemoParameter*>(AParam);
      Check(memo != nullptr, __LINE__);
      TKRLMemoryStream stream;
      ARowBuffer->GetMemoData(AIndex, stream);
      stream.SetPosition(0);
      memo->LoadDataFromStream(stream);
      break;
    }
    default:
      AssertionFailure(IntToStr(AParam->DataType()), SDataUnit, __LINE__);
  }
}

void CFxBufferFunc::CreateParametersFromRowBuffer(TKxCustomRowBuffer* ARowBuffer, TKxParameters* AParams) {
  Check(ARowBuffer != nullptr, __LINE__);
  Check(AParams != nullptr, __LINE__);
  AParams->Clear();
  TKxRowBufferStructure* structure = ARowBuffer->Structure();
  for (int i = 0; i < structure->FieldCount(); ++i) {
    const auto& field = structure->GetField(i);
    // The parameter is made with the field's own type and name, so GetParam picks the getter that
    // fits the field, and the parameters come in field order.
    GetParam(ARowBuffer, i, AParams->NewFromDataType(field.fDataType, field.fFieldName));
  }
}

// ---- TKxMultiRowsBuffer

TKxMultiRowsBuffer::TKxMultiRowsBuffer() { fLoadSaveVersion = 1; }

// The rows must go here: the base destructor runs when this block is already destroyed.
// FreeRowData also sets fRowBuffer to null, so the base finds no row to look into.
TKxMultiRowsBuffer::~TKxMultiRowsBuffer() { TKxMultiRowsBuffer::FreeRowData(); }

std::size_t TKxMultiRowsBuffer::BlockRows() const {
  const auto size = static_cast<std::size_t>(fStructure->RecordSize());
  // This is how many whole rows the block has room for and not how many are in use: 1000 bytes
  // with 18-byte rows give 55. Rows without bytes give 0, which also avoids the division.
  return size == 0 ? 0 : fMultiRowBuffer.size() / size;
}

void TKxMultiRowsBuffer::FreeAllBlobs() {
  const auto size = static_cast<std::size_t>(fStructure->RecordSize());
  const std::size_t rows = BlockRows();
  // The walk covers all the room, beyond the row count too, since Row() can fill a row that was
  // never counted. Unused rows hold null references.
  for (std::size_t r = 0; r < rows; ++r) FreeBlobsOf(fMultiRowBuffer.data() + r * size);
}

void TKxMultiRowsBuffer::FreeRowData() {
  FreeAllBlobs();
  std::vector<std::uint8_t>().swap(fMultiRowBuffer);
  fRowBuffer = nullptr;
  // The row count stays as it is; Clear and ClearRowsData are what reset it.
  fCurrentRow = 0;
  fOldDataSize = 0;
}

void TKxMultiRowsBuffer::SetCurrentRow(std::int32_t ARow) {
  fCurrentRow = ARow;
  if (fMultiRowBuffer.empty()) {
    fRowBuffer = nullptr;
    return;
  }
  const std::size_t offset = static_cast<std::size_t>(ARow) * static_cast<std::size_t>(fStructure->RecordSize());
  // The pointer may stand at the end of the block, one past the last row, which is where a walk
  // finishes. CheckCurrentRow refuses that place when the row is used.
  fRowBuffer = fMultiRowBuffer.data() + std::min(offset, fMultiRowBuffer.size());
}

void TKxMultiRowsBuffer::CheckCurrentRow() {
  const std::size_t end =
      (static_cast<std::size_t>(fCurrentRow) + 1) * static_cast<std::size_t>(fStructure->RecordSize());
  // The whole row must lie within the block. The row count is not part of the test.
  Check(fRowBuffer != nullptr && fCurrentRow >= 0 && end <= fMultiRowBuffer.size(), __LINE__);
}

void TKxMultiRowsBuffer::ResizeBlock(std::size_t ASize) {
  // Rows that the smaller block leaves out take their blocks with them.
  const auto size = static_cast<std::size_t>(fStructure->RecordSize());
  // The loop runs from the last row down to the first one that still fits. Cutting three 18-byte
  // rows from 54 to 36 bytes frees the blobs of the third and stops at the second, which ends
  // exactly at 36.
  for (std::size_t r = BlockRows(); size > 0 && r > 0 && (r - 1) * size + size > ASize; --r)
    FreeBlobsOf(fMultiRowBuffer.data() + (r - 1) * size);
  fMultiRowBuffer.resize(ASize);  // the new part comes zeroed
  // The vector may have moved, so the row pointer is worked out again from the row number.
  SetCurrentRow(fCurrentRow);
}

void TKxMultiRowsBuffer::ReadRecord(IKxTCPReader* AReader) {
  if (fStructure->RecordSize() == 0) {
    // A row without fields still sends its blob flag, which has to be taken from the message.
    ReadRowImage(AReader, nullptr);
    return;
  }
  CheckCurrentRow();
  // No size comes before each row here, in contrast to the base class: the structure gives the
  // size for all of them.
  ReadRowImage(AReader, fRowBuffer);
}

void TKxMultiRowsBuffer::WriteRecord(IKxTCPWriter* AWriter) { WriteRowImage(AWriter, Row()); }

void TKxMultiRowsBuffer::AllocRowBuffer(std::int32_t ASize, bool AClear) {
  Check(ASize >= 0, __LINE__);
  // Blobs are freed and the count reset before the fill below wipes the slots. ASize is the size
  // of the whole block, not of one row.
  if (AClear && !fMultiRowBuffer.empty()) ClearRowsData();
  ResizeBlock(static_cast<std::size_t>(ASize));
  if (AClear) std::fill(fMultiRowBuffer.begin(), fMultiRowBuffer.end(), std::uint8_t{0});
  // Rows the block no longer holds are no longer rows.
  if (fStructure->RecordSize() > 0)
    fRowCount = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(fRowCount), BlockRows()));
  SetCurrentRow(0);
  fOldDataSize = ASize;
}

std::int32_t TKxMultiRowsBuffer::GetRowBufferSize() {
  // Capacity times row size is worked out in 64 bits, so too large a block fails the check instead
  // of wrapping round.
  const std::int64_t size = std::int64_t{fAvailableRows} * fStructure->RecordSize();
  Check(size <= std::numeric_limits<std::int32_t>::max(), __LINE__);
  return static_cast<std::int32_t>(size);
}

void TKxMultiRowsBuffer::Clear() {
  FreeRowData();
  fRowCount = 0;
  fAvailableRows = DefaultRowCapacity;
}

void TKxMultiRowsBuffer::NewRow() {
  const auto size = static_cast<std::size_t>(fStructure->RecordSize());
  // The first row of an empty buffer makes the block for the whole starting capacity.
  if (fRowBuffer == nullptr && fRowCount == 0)
    AllocRowBuffer(static_cast<std::int32_t>(std::int64_t{fAvailableRows} * fStructure->RecordSize()), true);
  if (fRowCount >= fAvailableRows) {
    // A capacity of 0 (after loading no rows) would never grow by doubling.
    const std::int32_t growth = fAvailableRows == 0 ? DefaultRowCapacity : std::min(fAvailableRows, MaxGrowthStep);
    // The capacity doubles while it is small and then grows by MaxGrowthStep at a time, so copying
    // stays rare without a large buffer doubling.
    fAvailableRows += growth;
  }
  // The block may be smaller than the capacity when a caller sized it itself.
  if (static_cast<std::size_t>(fRowCount) + 1 > BlockRows() && size > 0)
    ResizeBlock(
        std::max<std::size_t>(static_cast<std::size_t>(fAvailableRows), static_cast<std::size_t>(fRowCount) + 1) *
        size);
  SetCurrentRow(fRowCount);
  if (size > 0) {
    // The row may already hold blobs, written through Row() before it was counted. They are freed
    // before the bytes are wiped.
    FreeBlobsOf(fRowBuffer);
    std::memset(fRowBuffer, 0, size);
  }
  // The count goes up last, so a failure above leaves the number of rows as it was.
  ++fRowCount;
}

void TKxMultiRowsBuffer::FirstRow() { SetCurrentRow(0); }

void TKxMultiRowsBuffer::NextRow() {
  Check(!fMultiRowBuffer.empty() || fStructure->RecordSize() == 0, __LINE__);
  // One past the last row is as far as a walk over the rows goes.
  Check(fCurrentRow < fRowCount, __LINE__);
  SetCurrentRow(fCurrentRow + 1);
}

void TKxMultiRowsBuffer::ClearRowsData() {
  // The blobs go, but the block and its capacity stay for reuse. The other old bytes may remain,
  // since NewRow zeroes a row before it is used.
  FreeAllBlobs();
  SetCurrentRow(0);
  fRowCount = 0;
}

void TKxMultiRowsBuffer::GuessRowsCount(std::int32_t ACount) {
  Check(ACount > 0, __LINE__);
  // The capacity can be announced only before the first row, because sizing the block again wipes
  // it.
  Check(fRowCount == 0, __LINE__);
  if (ACount == fAvailableRows && !fMultiRowBuffer.empty()) return;
  ClearRowsData();
  fAvailableRows = ACount;
  AllocRowBuffer(GetRowBufferSize(), true);
}

void TKxMultiRowsBuffer::Each(const std::function<void(TKxMultiRowsBuffer*, std::int32_t)>& AProc) {
  FirstRow();
  for (std::int32_t i = 0; i < fRowCount; ++i) {
    // AProc must leave the current row where it is, because NextRow steps on from it. After the
    // walk the current row is one past the last.
    AProc(this, i);
    NextRow();
  }
}

void TKxMultiRowsBuffer::Each(const std::function<void(TKxMultiRowsBuffer*)>& AProc) {
  Each([&AProc](TKxMultiRowsBuffer* ABuffer, std::int32_t) { AProc(ABuffer); });
}

void TKxMultiRowsBuffer::AssignFrom(TKxCustomRowBuffer* ARowBuffer) {
  Check(ARowBuffer != nullptr && ARowBuffer != this, __LINE__);
  if (auto* rows = dynamic_cast<TKxMultiRowsBuffer*>(ARowBuffer)) {
    // The old rows are freed while their own structure still describes them.
    Clear();
    fStructure->Clear();
    fStructure->AssignFrom(rows->Structure());
    const auto size = static_cast<std::size_t>(fStructure->RecordSize());
    for (std::int32_t r = 0; r < rows->fRowCount; ++r) {
      NewRow();
      if (size == 0) continue;
      // The source row is reached by its number, so the source's current row does not move.
      const std::uint8_t* source = rows->fMultiRowBuffer.data() + static_cast<std::size_t>(r) * size;
      std::memcpy(fRowBuffer, source, size);
      // The copied slots still refer to the source's blocks until this call gives the row its own.
      DuplicateBlobsOf(fRowBuffer, source);
    }
  } else if (dynamic_cast<TKxRowBuffer*>(ARowBuffer) != nullptr) {
    // The structures are taken as equal; the current row must exist already.
    Check(!IsRowBufferNil(), __LINE__);
    // A single row replaces the content of the current row; no row is added.
    CopyRowFrom(ARowBuffer);
  } else {
    AssertionFailure(SRowAssignNotImplemented, SDataUnit, __LINE__);
  }
}

void TKxMultiRowsBuffer::SaveRows(IKxTCPWriter* AWriter, bool AWithStructure) {
  WriteHeader(AWriter, AWithStructure);
  // The count stands between the header and the rows, and NetLoad needs it there. Rows are written
  // by position, so saving leaves the current row where it was.
  AWriter->WriteInteger(fRowCount);
  const auto size = static_cast<std::size_t>(fStructure->RecordSize());
  for (std::int32_t r = 0; r < fRowCount; ++r)
    WriteRowImage(AWriter, size == 0 ? nullptr : fMultiRowBuffer.data() + static_cast<std::size_t>(r) * size);
}

void TKxMultiRowsBuffer::NetSave(IKxTCPWriter* AWriter) { SaveRows(AWriter, false); }

void TKxMultiRowsBuffer::NetSaveS(IKxTCPWriter* AWriter) { SaveRows(AWriter, true); }

void TKxMultiRowsBuffer::NetLoad(IKxTCPReader* AReader) {
  // The rows go before the header is read, as it may bring another structure, under which the old
  // blobs could not be found.
  ClearRowsData();
  ReadHeader(AReader);
  const std::int32_t count = AReader->ReadInteger();
  const std::int32_t size = fStructure->RecordSize();
  if (count < 0 || std::int64_t{count} * size > kMaxMessageBytes) RaiseMalformedMessage();
  // Room for the first rows only; the rows that follow grow the block as they arrive.
  const auto first = static_cast<std::int32_t>(
      std::min<std::int64_t>(count, std::max<std::int64_t>(1, kFirstPieceBytes / std::max(size, 1))));
  // With 100-byte rows the first piece holds 65536 / 100 = 655 rows, or 65500 bytes. A row larger
  // than the piece still gets room for one, and a count of 0 gives an empty block.
  AllocRowBuffer(first * size, true);
  // The capacity must match the block just made, so that NewRow grows from there as further rows
  // arrive.
  fAvailableRows = first;
  FirstRow();
  for (std::int32_t i = 0; i < count; ++i) {
    NewRow();
    // NewRow has made the zeroed row current, and the image is read straight into it.
    ReadRecord(AReader);
  }
  Check(fRowCount == count, __LINE__);
  // All rows came: the block holds exactly them, as when it is sized for them.
  if (fAvailableRows != count) {
    fAvailableRows = count;
    ResizeBlock(static_cast<std::size_t>(count) * static_cast<std::size_t>(size));
  }
}

// ---- TKxInputRowBuffer

void TKxInputRowBuffer::StructureChanging() {}

void TKxInputRowBuffer::AllocRowBuffer(std::int32_t ASize, bool) {
  Check(ASize >= 0, __LINE__);
  // The area only ever grows here, and the clear flag is ignored: earlier fields hold values that
  // must survive while further ones are added.
  if (!IsRowBufferNil() && ASize <= fDataSize) return;
  if (IsRowBufferNil()) {
    // At least 1024 bytes are taken at first, and later twice what is needed, so adding many small
    // fields does not resize each time. Needing 1100 bytes gives an area of 2200.
    fDataSize = std::max(ASize, 1024);
    fArea.assign(static_cast<std::size_t>(fDataSize), 0);
  } else {
    fDataSize = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{2} * ASize, std::numeric_limits<std::int32_t>::max()));
    fArea.resize(static_cast<std::size_t>(fDataSize));  // the new part comes zeroed
  }
  // The area may have moved. The blob blocks lie outside it, so the references in the slots remain
  // good.
  fRowBuffer = fArea.data();
  fOldDataSize = fDataSize;
}

// The flag is set only within this class's own methods, through TFlagScope. Changes to the
// structure from outside therefore fail in CheckCanModify.
bool TKxInputRowBuffer::CanModifyStructure() { return fCanModifyStructure; }

void TKxInputRowBuffer::Clear() {
  // The row is freed first, while the structure can still lead to its blobs; StructureChanging
  // does nothing in this class and would not free it.
  FreeRowData();
  {
    TFlagScope allow(fCanModifyStructure);
    fStructure->Clear();
  }
  fDataSize = 0;
}

void TKxInputRowBuffer::AssignFrom(TKxCustomRowBuffer* ARowBuffer) {
  Check(ARowBuffer != nullptr && ARowBuffer != this, __LINE__);
  // The blocks of the old row are found only through the old structure.
  FreeRowData();
  // The size must follow the freed area, so that the next allocation starts anew.
  fDataSize = 0;
  TFlagScope allow(fCanModifyStructure);
  TKxParamRowBuffer::AssignFrom(ARowBuffer);
}

void TKxInputRowBuffer::NetSave(IKxTCPWriter*) { AssertionFailure(SRowNotSupported, SDataUnit, __LINE__); }

int TKxInputRowBuffer::AddField(StringView AName, TKxDataType ADataType, std::int32_t ADBLength,
                                const std::function<void(int)>& AStore) {
  TFlagScope allow(fCanModifyStructure);
  const int index = fStructure->FieldCount();
  TKxRowBufferField& field = fStructure->AddNewField();
  field.Init(AName, ADataType, ADBLength);
  // The record size must include the field before the area is sized, and the area must exist
  // before AStore writes into it. This order cannot be changed.
  fStructure->AddToRecordSize(field.fBufferSize);
  // AddToRecordSize does not work out the blob flag, so it is set by hand. Without it the blob
  // would be left out when the row is written.
  if (ADataType == dtVarBytes || ADataType == dtMemo) fStructure->SetHasBlobs(true);
  AllocRowBuffer(fStructure->RecordSize(), false);
  // The new field's bytes are zero, so a blob setter finds a null reference to free. AStore gets
  // the index and uses the normal setters.
  AStore(index);
  return index;
}

int TKxInputRowBuffer::NewStrDataN(StringView AParamName, const TMaybe<String>& AValue) {
  // A quarter of the 32-bit range keeps two bytes a character, with length and flag, well inside a
  // 32-bit size.
  Check(AValue.fValue.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 4), __LINE__);
  // The field is made to fit this very text: "abc" takes 6 + 4 + 1 = 11 bytes. A longer text
  // cannot be stored in it later.
  return AddField(AParamName, dtString, static_cast<std::int32_t>(AValue.fValue.size()),
                  [&](int AIndex) { SetStrDataN(AIndex, AValue); });
}

int TKxInputRowBuffer::NewStrData(StringView AParamName, StringView AValue) {
  return NewStrDataN(AParamName, Maybe::Just(String(AValue)));
}

int TKxInputRowBuffer::NewIntDataN(StringView AParamName, const TMaybe<std::int32_t>& AValue) {
  return AddField(AParamName, dtInteger, -1, [&](int AIndex) { SetIntDataN(AIndex, AValue); });
}

int TKxInputRowBuffer::NewIntData(StringView AParamName, std::int32_t AValue) {
  return NewIntDataN(AParamName, Maybe::Just(AValue));
}

int TKxInputRowBuffer::NewInt64DataN(StringView AParamName, const TMaybe<std::int64_t>& AValue) {
  return AddField(AParamName, dtInt64, -1, [&](int AIndex) { SetIntDataN(AIndex, AValue); });
}

int TKxInputRowBuffer::NewInt64Data(StringView AParamName, std::int64_t AValue) {
  return NewInt64DataN(AParamName, Maybe::Just(AValue));
}

int TKxInputRowBuffer::NewFloatDataN(StringView AParamName, const TMaybe<double>& AValue, TKxDataType ADataType) {
  // The caller may choose among the types that are stored as doubles; another one would not match
  // the 8 bytes written.
  Check(IsFloatType(ADataType), __LINE__);
  return AddField(AParamName, ADataType, -1, [&](int AIndex) { SetFloatDataN(AIndex, AValue); });
}

int TKxInputRowBuffer::NewFloatData(StringView AParamName, double AValue, TKxDataType ADataType) {
  return NewFloatDataN(AParamName, Maybe::Just(AValue), ADataType);
}

int TKxInputRowBuffer::NewBoolDataN(StringView AParamName, const TMaybe<bool>& AValue) {
  // One character of room, 7 bytes in all with length and flag.
  return AddField(AParamName, dtString, 1, [&](int AIndex) { SetBoolDataN(AIndex, AValue); });
}

int TKxInputRowBuffer::NewBoolData(StringView AParamName, bool AValue) {
  return NewBoolDataN(AParamName, Maybe::Just(AValue));
}

int TKxInputRowBuffer::NewGuidDataN(StringView AParamName, const TMaybe<TGUID>& AValue) {
  // A GUID travels as its packed text in a string field and has no type of its own in a row.
  return NewStrDataN(AParamName, TMaybe<String>::Create(AValue.IsNothing(), KRLGuid::Pack(AValue.fValue)));
}

int TKxInputRowBuffer::NewGuidData(StringView AParamName, const TGUID& AValue) {
  return NewGuidDataN(AParamName, Maybe::Just(AValue));
}

int TKxInputRowBuffer::NewBlobDataN(StringView AParamName, const TMaybe<TStream*>& AValue) {
  return AddField(AParamName, dtVarBytes, -1, [&](int AIndex) { SetBlobDataN(AIndex, AValue); });
}

int TKxInputRowBuffer::NewBlobData(StringView AParamName, TStream& AValue) {
  return NewBlobDataN(AParamName, Maybe::Just<TStream*>(&AValue));
}

int TKxInputRowBuffer::NewBlobDataN(StringView AParamName, const TMaybe<TBytes>& AValue) {
  // The stream is local, which is enough because AddField runs the store step and copies the bytes
  // before it returns.
  TKRLMemoryStream stream(AValue.fValue);
  return NewBlobDataN(AParamName, TMaybe<TStream*>::Create(AValue.IsNothing(), &stream));
}

int TKxInputRowBuffer::NewBlobData(StringView AParamName, const TBytes& AValue) {
  return NewBlobDataN(AParamName, Maybe::Just(AValue));
}

int TKxInputRowBuffer::NewMemoDataN(StringView AParamName, const TMaybe<TStream*>& AValue) {
  return AddField(AParamName, dtMemo, -1, [&](int AIndex) { SetMemoDataN(AIndex, AValue); });
}

int TKxInputRowBuffer::NewMemoData(StringView AParamName, TStream& AValue) {
  return NewMemoDataN(AParamName, Maybe::Just<TStream*>(&AValue));
}

int TKxInputRowBuffer::NewMemoDataN(StringView AParamName, const TMaybe<String>& AValue) {
  return AddField(AParamName, dtMemo, -1, [&](int AIndex) { SetMemoDataN(AIndex, AValue); });
}

int TKxInputRowBuffer::NewMemoData(StringView AParamName, StringView AValue) {
  return NewMemoDataN(AParamName, Maybe::Just(String(AValue)));
}

int TKxInputRowBuffer::NewFromParam(TKxParameter* AParam) {
  Check(AParam != nullptr, __LINE__);
  const String& name = AParam->Name();
  switch (AParam->DataType()) {
    case dtString:
    case dtBoolean:
      // A row has no logical type, so a dtBoolean parameter becomes a string field holding its
      // text.
      return NewStrData(name, AParam->GetAsString());
    case dtInteger:
      return NewIntData(name, AParam->GetAsInteger());
    case dtFloat:
    case dtDate:
    case dtTime:
    case dtDateTime:
      // Dates and times are sent as plain dtFloat fields. The number is kept, but the field no
      // longer tells which kind it was.
      return NewFloatData(name, AParam->GetAsFloat(), dtFloat);
    case dtVarBytes: {
      auto* raw = dynamic_cast<TKxRawParameter*>(AParam);
      Check(raw != nullptr, __LINE__);
      TKRLMemoryStream stream;
      raw->SaveDataToStream(stream);
      // The position the stream was left in does not matter, since storing it goes back to the
      // start.
      return NewBlobData(name, stream);
    }
    case dtMemo: {
      auto* memo = dynamic_cast<TKxCustomMemoParameter*>(AParam);
      Check(memo != nullptr, __LINE__);
      TKRLMemoryStream stream;
      memo->SaveDataToStream(stream);
      return NewMemoData(name, stream);
    }
    case dtInt64:
      return NewInt64Data(name, AParam->GetAsInt64());
    default:
      AssertionFailure(IntToStr(AParam->DataType()), SDataUnit, __LINE__);
  }
}

void TKxInputRowBuffer::NewFromParams(TKxParameters* AParams) {
  if (AParams == nullptr) return;
  // The fields are added behind those already there, in the order of the list; a null list adds
  // nothing.
  for (int i = 0; i < AParams->Count(); ++i) NewFromParam(AParams->Params(i));
}

void TKxInputRowBuffer::Assign(TKxInputRowBuffer* ASource) {
  Check(ASource != nullptr && ASource != this, __LINE__);
  // This empties the buffer before the source is read, which is why the source may not be the
  // buffer itself.
  Clear();
  TKxRowBufferStructure* source = ASource->Structure();
  for (int i = 0; i < source->FieldCount(); ++i) {
    const auto& field = source->GetField(i);
    const String name = field.fFieldName;
    switch (field.fDataType) {
      case dtString:
        // The copy is built field by field with the getters that keep the null state. Strings are
        // sized again to their present text, unlike in AssignFrom, which takes over the structure
        // as it is.
        NewStrDataN(name, ASource->GetStrDataN(i));
        break;
      case dtInteger:
        NewIntDataN(name, ASource->GetIntDataN(i));
        break;
      case dtFloat:
      case dtDate:
      case dtTime:
      case dtDateTime:
        // As in NewFromParam, all four types kept as doubles end as dtFloat.
        NewFloatDataN(name, ASource->GetFloatDataN(i), dtFloat);
        break;
      case dtVarBytes:
      case dtMemo: {
        TKRLMemoryStream stream;
        TMaybe<TStream*> data = Maybe::Just<TStream*>(&stream);
        // The call also writes the field's null state into data, which is then passed on with the
        // stream.
        ASource->GetBlobDataN(i, data);
        if (field.fDataType == dtVarBytes)
          NewBlobDataN(name, data);
        else
          NewMemoDataN(name, data);
        break;
      }
      case dtInt64:
        NewInt64DataN(name, ASource->GetInt64DataN(i));
        break;
      default:
        AssertionFailure(IntToStr(field.fDataType), SDataUnit, __LINE__);
    }
  }
}

// ---- TKxBatchRowsBuffer

TKxBatchRowsBuffer::TKxBatchRowsBuffer() { fLoadSaveVersion = 2; }

// Rows must be freed at this level: in the base destructors GetBlobTypes no longer answers for
// this class, and the blocks of string fields would be passed over.
TKxBatchRowsBuffer::~TKxBatchRowsBuffer() { TKxBatchRowsBuffer::FreeRowData(); }

std::uint32_t TKxBatchRowsBuffer::GetBlobTypes() const { return kBatchBlobTypes; }

void TKxBatchRowsBuffer::AssignFrom(TKxCustomRowBuffer*) { AssertionFailure(SRowNotSupported, SDataUnit, __LINE__); }

void TKxBatchRowsBuffer::NetSave(IKxTCPWriter*) { AssertionFailure(SRowNotSupported, SDataUnit, __LINE__); }

TMaybe<String> TKxBatchRowsBuffer::GetStrDataN(int AIndex) {
  // The base method would take the slot of a batch string for inline text, so strings are read
  // from their block here. Other types go the normal way.
  if (fStructure->GetField(AIndex).fDataType != dtString) return TKxMultiRowsBuffer::GetStrDataN(AIndex);
  TMaybe<const void*> data;
  const std::int32_t length = GetBlobDataN(AIndex, data);
  String text;
  if (length > 0) text = BytesText(static_cast<const std::uint8_t*>(data.fValue), length);
  return TMaybe<String>::Create(data.IsNothing(), std::move(text));
}

void TKxBatchRowsBuffer::SetStrDataN(int AIndex, const TMaybe<String>& AValue) {
  if (fStructure->GetField(AIndex).fDataType != dtString) {
    TKxMultiRowsBuffer::SetStrDataN(AIndex, AValue);
    return;
  }
  // The text goes into a block, so its length is not bound by the field's declared 4 characters.
  SetMemoDataN(AIndex, AValue);
}

namespace {
// The field type and declared length a batch gives a parameter of ADataType.
TKxDataType BatchFieldType(TKxDataType ADataType, std::int32_t& ALength) {
  switch (ADataType) {
    case dtString:
    case dtInteger:
      // For a string, Init turns 4 characters into 2 * 4 + 4 = 12 bytes, exactly a slot. For an
      // integer the length is ignored.
      ALength = 4;
      return ADataType;
    case dtBoolean:
      ALength = 12;
      return dtString;
    case dtFloat:
    case dtInt64:
      ALength = 8;
      return ADataType;
    case dtDate:
    case dtTime:
    case dtDateTime:
      ALength = 8;
      return dtFloat;
    case dtVarBytes:
    case dtMemo:
      ALength = kSlotSize;
      return ADataType;
    default:
      AssertionFailure(IntToStr(ADataType), SDataUnit, __LINE__);
  }
}
}  // namespace

void TKxBatchRowsBuffer::CreateStructure(TKxParameters* AParams) {
  Check(AParams != nullptr, __LINE__);
  // Opening the bracket drops the rows held so far. Clear and AddNewField open inner ones, so the
  // structure is marked as changed once, at the end.
  InUpdate(fStructure, [&] {
    fStructure->Clear();
    for (int i = 0; i < AParams->Count(); ++i) {
      TKxParameter* param = AParams->Params(i);
      std::int32_t length = 0;
      const TKxDataType type = BatchFieldType(param->DataType(), length);
      fStructure->AddNewField().Init(param->Name(), type, length);
    }
  });
  // Sizes are known only after Init, so the total comes last. This also sets the blob flag, for
  // which strings count here.
  fStructure->CalculateRecordSize();
}

void TKxBatchRowsBuffer::FillFromParameters(TKxParameters* AParams) {
  Check(AParams != nullptr, __LINE__);
  for (int i = 0; i < AParams->Count(); ++i) {
    TKxParameter* param = AParams->Params(i);
    Check(i < fStructure->FieldCount(), __LINE__);
    const auto& field = fStructure->GetField(i);
    // Parameters are matched to fields by position, and the name is a check. The list must keep
    // the order from which the structure was made.
    Check(SameText(param->Name(), field.fFieldName), __LINE__);
    // The pairs accepted here repeat the mapping in BatchFieldType; a type added there needs its
    // case here as well.
    const TKxDataType type = param->DataType();
    if (type == dtBoolean)
      Check(field.fDataType == dtString, __LINE__);
    else if (type == dtDate || type == dtTime || type == dtDateTime)
      Check(field.fDataType == dtFloat, __LINE__);
    else
      Check(field.fDataType == type, __LINE__);
    switch (field.fDataType) {
      case dtString:
        SetStrData(i, param->GetAsString());
        break;
      case dtInteger:
        SetIntData(i, param->GetAsInteger());
        break;
      case dtFloat:
        SetFloatData(i, param->GetAsFloat());
        break;
      case dtVarBytes: {
        auto* raw = dynamic_cast<TKxRawParameter*>(param);
        Check(raw != nullptr, __LINE__);
        TKRLMemoryStream stream;
        raw->SaveDataToStream(stream);
        SetBlobData(i, stream);
        break;
      }
      case dtMemo: {
        auto* memo = dynamic_cast<TKxCustomMemoParameter*>(param);
        Check(memo != nullptr, __LINE__);
        TKRLMemoryStream stream;
        memo->SaveDataToStream(stream);
        SetMemoData(i, stream);
        break;
      }
      case dtInt64:
        // The cast makes the argument exactly the 64-bit type, so the setter that writes 8 bytes
        // is chosen.
        SetIntData(i, static_cast<std::int64_t>(param->GetAsInt64()));
        break;
      default:
        AssertionFailure(IntToStr(field.fDataType), SDataUnit, __LINE__);
    }
  }
}

void TKxBatchRowsBuffer::NewRowFromParameters(TKxParameters* AParams) {
  // The first parameter list gives the batch its structure, and later lists must match it.
  if (fStructure->FieldCount() == 0 && fRowCount == 0) CreateStructure(AParams);
  NewRow();
  FillFromParameters(AParams);
}

void TKxBatchRowsBuffer::UpdateMaxStrSize() {
  // The old figures are cleared first, so a second call after other rows does not keep an outdated
  // maximum.
  for (int i = 0; i < fStructure->FieldCount(); ++i) fStructure->GetField(i).MaxStrSize = 0;
  if (!fStructure->HasBlobs() || fRowCount == 0) return;
  FirstRow();
  for (std::int32_t r = 0; r < fRowCount; ++r) {
    const std::uint8_t* row = Row();
    for (int i = 0; i < fStructure->FieldCount(); ++i) {
      auto& field = fStructure->GetField(i);
      // The maximum is in bytes, so "abc" counts 6. SaveField sends it with the structure, so this
      // has to run after the rows are filled and before the batch is saved.
      if (field.fDataType == dtString) field.MaxStrSize = std::max(field.MaxStrSize, SlotLength(row, field));
    }
    // The walk uses the current row and leaves it one past the last, so a caller that reads rows
    // afterwards must start again with FirstRow.
    NextRow();
  }
}

}  // namespace kx
