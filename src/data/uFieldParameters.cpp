/*
 * Moves values between dataset fields and typed parameters by way of the field's native buffer.
 * FieldToParameter picks the parameter type, creates the parameter and fills it through
 * FieldBufferToParameter; ParameterToFieldBuffer goes the other way. The two copy routines must
 * agree on the width and form of each field type, and dates pass through one shared pair of
 * timestamp functions. Blobs bypass the buffer and are read from the field's stream. Posting a
 * dataset under a temporary option is a separate task at the end.
 */
#include "data/uFieldParameters.h"

#include <cstring>
#include <memory>

#include "bo/iDataSet.h"
#include "core/iKRLStreams.h"
#include "data/uDataDataSet.h"

namespace kx {

namespace {

inline constexpr StringView SFieldParametersUnit = u"data/uFieldParameters";

// Copying bytes puts no alignment demand on the buffer, but it must hold at least sizeof(T) bytes.
template <class T>
T ReadNativeValue(const void* ABuffer) {
  T value{};
  std::memcpy(&value, ABuffer, sizeof(T));
  return value;
}

// Callers name T explicitly because it sets the number of bytes written: deduced from a plain 1 or
// 0, a boolean would take four bytes instead of one.
template <class T>
void WriteNativeValue(void* ABuffer, T AValue) {
  std::memcpy(ABuffer, &AValue, sizeof(T));
}

int FieldDataSize(const TField* AField) { return static_cast<int>(AField->DataSize()); }

}  // namespace

// ADataType is written only when the result is true, so callers must test the result before
// reading it.
bool FieldTypeToDataType(TFieldType AFieldType, TKxDataType& ADataType) {
  switch (AFieldType) {
    case ftString:
    case ftWideString:
      ADataType = dtString;
      return true;
    case ftSmallint:
      ADataType = dtSmallint;
      return true;
    case ftInteger:
      ADataType = dtInteger;
      return true;
    case ftWord:
      ADataType = dtWord;
      return true;
    case ftBoolean:
      ADataType = dtBoolean;
      return true;
    case ftFloat:
      ADataType = dtFloat;
      return true;
    case ftCurrency:
      ADataType = dtCurrency;
      return true;
    case ftBCD:
      ADataType = dtBCD;
      return true;
    case ftDate:
      ADataType = dtDate;
      return true;
    case ftTime:
      ADataType = dtTime;
      return true;
    case ftDateTime:
      ADataType = dtDateTime;
      return true;
    case ftBytes:
      ADataType = dtBytes;
      return true;
    case ftVarBytes:
      ADataType = dtVarBytes;
      return true;
    case ftAutoInc:
      ADataType = dtAutoInc;
      return true;
    case ftBlob:
      ADataType = dtBlob;
      return true;
    // Two field types share one data type here, as the two string types do above, so the field
    // type cannot be recovered from the parameter's.
    case ftMemo:
    case ftWideMemo:
      ADataType = dtMemo;
      return true;
    case ftGraphic:
      ADataType = dtGraphic;
      return true;
    case ftFmtMemo:
      ADataType = dtFmtMemo;
      return true;
    case ftTypedBinary:
      ADataType = dtTypedBinary;
      return true;
    case ftCursor:
      ADataType = dtCursor;
      return true;
    case ftLargeint:
      ADataType = dtInt64;
      return true;
    default:
      return false;
  }
}

TTimeStamp NativeToTimeStamp(TFieldType AFieldType, const void* ABuffer) {
  TTimeStamp stamp;
  switch (AFieldType) {
    case ftDate:
      stamp.Date = ReadNativeValue<std::int32_t>(ABuffer);
      break;
    case ftTime:
      stamp.Time = ReadNativeValue<std::int32_t>(ABuffer);
      // A time has no day of its own. DateDelta is day zero of TDateTime, so the later conversion
      // yields just the fraction: 43200000 milliseconds become 0.5.
      stamp.Date = DateDelta;
      break;
    default: {
      const double msecs = ReadNativeValue<double>(ABuffer);
      if (msecs != 0) {
        try {
          stamp = MSecsToTimeStamp(msecs);
        } catch (const Exception&) {
          stamp = TTimeStamp{};
        }
      }
      break;
    }
  }
  // The timestamp conversions need a day of at least 1 and a time that is not negative. A
  // date-time of 0.0 skips the conversion above, keeps day 0 and leaves here as day 1, time 0.
  if (stamp.Time < 0) stamp.Time = 0;
  if (stamp.Date < 1) stamp.Date = 1;
  return stamp;
}

void TimeStampToNative(TFieldType AFieldType, const TTimeStamp& AStamp, void* ABuffer) {
  switch (AFieldType) {
    case ftDate:
      WriteNativeValue<std::int32_t>(ABuffer, AStamp.Date);
      break;
    case ftTime:
      // The day is dropped; NativeToTimeStamp puts DateDelta back when it reads the value.
      WriteNativeValue<std::int32_t>(ABuffer, AStamp.Time);
      break;
    default:
      // Days and time merge into one count: day 2 with 5 milliseconds gives 2 * 86400000 + 5 =
      // 172800005.
      WriteNativeValue<double>(ABuffer, TimeStampToMSecs(AStamp));
      break;
  }
}

TKxParameter* FieldToParameter(const TField* AField) {
  TKxDataType dataType;
  if (!FieldTypeToDataType(AField->DataType(), dataType)) return nullptr;
  // Held by a unique_ptr so that an exception during the copy frees it; release() then hands it to
  // the caller.
  std::unique_ptr<TKxParameter> param(TKxParameter::CreateFromDataType(dataType, AField->FieldName()));
  // Zero-filled because the result of GetData is not examined: if it writes nothing, the copy
  // reads zeros and not stray memory.
  std::vector<std::uint8_t> block(AField->DataSize(), 0);
  AField->GetData(block.data(), true);
  FieldBufferToParameter(param.get(), AField, block.data());
  return param.release();
}

void FieldBufferToParameter(TKxParameter* AParam, const TField* AField, const void* ABuffer) {
  if (AParam == nullptr) return;
  // Comes before the null test on ABuffer, since a blob's content is taken from the field and the
  // buffer may be null.
  if (AField->IsBlob()) {
    auto* raw = dynamic_cast<TKxRawParameter*>(AParam);
    auto* memo = dynamic_cast<TKxCustomMemoParameter*>(AParam);
    const auto* blob = dynamic_cast<const TBlobField*>(AField);
    if ((raw == nullptr && memo == nullptr) || blob == nullptr) throw EKxDataSetException(SKxFieldToParamsError);
    TKRLMemoryStream stream;
    blob->SaveToStream(stream);
    // Saving leaves the position at the end, so without the rewind the load would find nothing to
    // read.
    stream.SetPosition(0);
    if (raw != nullptr) {
      raw->LoadDataFromStream(stream);
    } else {
      memo->LoadDataFromStream(stream);
    }
    return;
  }
  if (ABuffer == nullptr) return;
  switch (AField->DataType()) {
    case ftString:
      // There is no break, so this case relies on AssertionFailure not returning.
      AssertionFailure(SKxUnsupportedFtString, SFieldParametersUnit, __LINE__);
    case ftInteger:
      AParam->SetAsInteger(ReadNativeValue<std::int32_t>(ABuffer));
      break;
    // The 16-bit and currency values go in by value, as the copy back takes them out: their raw
    // bytes would lose the sign of a small integer and read a currency's double as scaled digits.
    case ftSmallint:
      AParam->SetAsInteger(ReadNativeValue<std::int16_t>(ABuffer));
      break;
    // Read unsigned: the bytes FF FF give 65535 here and -1 in the case above.
    case ftWord:
      AParam->SetAsInteger(ReadNativeValue<std::uint16_t>(ABuffer));
      break;
    case ftCurrency:
      AParam->SetAsFloat(ReadNativeValue<double>(ABuffer));
      break;
    case ftBoolean:
      AParam->SetAsBoolean(ReadNativeValue<std::uint8_t>(ABuffer) != 0);
      break;
    case ftFloat:
      AParam->SetAsFloat(ReadNativeValue<double>(ABuffer));
      break;
    case ftDate:
    case ftTime:
    case ftDateTime:
      AParam->SetAsDateTime(TimeStampToDateTime(NativeToTimeStamp(AField->DataType(), ABuffer)));
      break;
    case ftWideString: {
      // The text up to its terminator, never past the field's bytes.
      const auto* text = static_cast<const char16_t*>(ABuffer);
      // Capacity counts characters, not bytes. A 10-byte field holds 5; if it contains "ab" and a
      // terminator, length stops at 2 and 4 bytes are passed on.
      const std::size_t capacity = AField->DataSize() / sizeof(char16_t);
      std::size_t length = 0;
      while (length < capacity && text[length] != 0) ++length;
      AParam->SetData(ABuffer, static_cast<int>(length * sizeof(char16_t)));
      break;
    }
    case ftLargeint:
      AParam->SetAsInt64(ReadNativeValue<std::int64_t>(ABuffer));
      break;
    default:
      AParam->SetData(ABuffer, FieldDataSize(AField));
      break;
  }
}

void ParameterToFieldBuffer(const TKxParameter* AParam, const TField* AField, void* ABuffer) {
  if (AParam == nullptr || ABuffer == nullptr) return;
  switch (AField->DataType()) {
    case ftString:
      AssertionFailure(SKxUnsupportedFtString, SFieldParametersUnit, __LINE__);
    case ftSmallint:
    case ftWord:
      // One cast serves both types, as it keeps the low 16 bits: -2 is stored as FFFE, which the
      // signed read turns back into -2. Larger values wrap, so 70000 is stored as 4464.
      WriteNativeValue<std::uint16_t>(ABuffer, static_cast<std::uint16_t>(AParam->GetAsInteger()));
      break;
    case ftInteger:
      WriteNativeValue<std::int32_t>(ABuffer, AParam->GetAsInteger());
      break;
    case ftBoolean:
      WriteNativeValue<std::uint8_t>(ABuffer, AParam->GetAsBoolean() ? 1 : 0);
      break;
    case ftFloat:
    case ftCurrency:
      WriteNativeValue<double>(ABuffer, AParam->GetAsFloat());
      break;
    case ftDate:
    case ftTime:
    case ftDateTime:
      TimeStampToNative(AField->DataType(), DateTimeToTimeStamp(AParam->GetAsDateTime()), ABuffer);
      break;
    case ftWideString:
      // Cleared first so that a shorter text is followed by zeros, where the reading side stops.
      std::memset(ABuffer, 0, AField->DataSize());
      AParam->GetData(ABuffer, FieldDataSize(AField));
      break;
    case ftLargeint:
      WriteNativeValue<std::int64_t>(ABuffer, AParam->GetAsInt64());
      break;
    default:
      AParam->GetData(ABuffer, FieldDataSize(AField));
      break;
  }
}

void PostDataSetIfEditing(TDataSet* ADataSet, bool ANoSoftValidate) {
  Assert(ADataSet != nullptr, SFieldParametersUnit, __LINE__);
  if (!IsEditMode(ADataSet->State())) return;
  auto* dataDataSet = dynamic_cast<TKxDataDataSet*>(ADataSet);
  // An option that is already set also takes this direct path; otherwise the Exclude below would
  // remove a setting the dataset had before the call.
  if (!ANoSoftValidate || dataDataSet == nullptr || dataDataSet->Options().Contains(doNoSoftValidate)) {
    ADataSet->Post();
    return;
  }
  // The option holds for this post only, also when the post fails.
  dataDataSet->SetOptions(TKxDataDataSetOptions(dataDataSet->Options()).Include(doNoSoftValidate));
  try {
    ADataSet->Post();
  } catch (...) {
    dataDataSet->SetOptions(TKxDataDataSetOptions(dataDataSet->Options()).Exclude(doNoSoftValidate));
    throw;
  }
  // The options are read afresh after the post, so other options changed while it ran are kept.
  dataDataSet->SetOptions(TKxDataDataSetOptions(dataDataSet->Options()).Exclude(doNoSoftValidate));
}

}  // namespace kx
