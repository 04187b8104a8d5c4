/*
 * Gives stream access to one blob field by way of the dataset's blob cache, keeping its own
 * position and a modified flag. The constructor decides whether the stream is opened; when it is
 * not, reads and writes move nothing. Writes go straight to the cache and tell the dataset, while
 * the business object gets the finished blob when the stream is destroyed. The stream must
 * therefore be freed before the object is expected to hold the new value.
 */
#include "data/uKxBlobStream.h"

#include "data/uDataSet.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Forms.h"

namespace kx {

TKxBlobStream::TKxBlobStream(TBlobField* AField, TBlobStreamMode AMode)
    : FField(AField),
      FDataSet(dynamic_cast<TKxCustomDataSet*>(AField->DataSet())),
      FMode(AMode),
      FFieldNo(AField->FieldNo()) {
  // Leaving here keeps FOpened false: the field belongs to another kind of dataset, or there is no
  // active record buffer.
  if (FDataSet == nullptr || !FDataSet->GetActiveRecBuf(FBuffer)) return;
  if (FDataSet->State() == dsFilter) DatabaseErrorFmt(SNoFieldAccess, {FField->DisplayName()}, FDataSet);
  FOpened = true;
  // Truncating also sets FModified, so a bmWrite stream that is never written to still stores an
  // empty blob when it is destroyed.
  if (FMode == bmWrite) Truncate();
}

TKxBlobStream::~TKxBlobStream() {
  if (FOpened && FModified) FField->SetModified(true);
  if (!FModified) return;
  try {
    if (auto* source = dynamic_cast<TKxBlobStreamObjectSource*>(FDataSet)) {
      const Ref<IKxBusinessData> object = source->GetBlobStreamObject();
      if (object) WriteBlobToBusinessData(object.get(), FField->FieldName(), *Cache());
    }
    FDataSet->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(FField));
  } catch (...) {
    try {
      Application()->HandleException(FDataSet);
    } catch (...) {
      // Destructors never throw.
    }
  }
}

TStream* TKxBlobStream::Cache() const { return FDataSet->BlobCacheStream(FField, FBuffer); }

std::int64_t TKxBlobStream::Read(void* ABuffer, std::int64_t ACount) {
  if (FMode == bmWrite) DatabaseErrorFmt(SFieldNotReadable, {FField->DisplayName()}, FDataSet);
  if (!FOpened || FPosition < 0) return 0;
  TStream* cache = Cache();
  // The cache keeps a position of its own, so this stream's position is set before the transfer
  // and taken back after it.
  cache->SetPosition(FPosition);
  const std::int64_t count = cache->Read(ABuffer, ACount);
  FPosition = static_cast<std::int32_t>(cache->Position());
  return count;
}

std::int64_t TKxBlobStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (FMode == bmRead) DatabaseErrorFmt(SFieldReadOnly, {FField->DisplayName()}, FDataSet);
  if (!FOpened || FPosition < 0) return 0;
  TStream* cache = Cache();
  cache->SetPosition(FPosition);
  const std::int64_t count = cache->Write(ABuffer, ACount);
  FPosition = static_cast<std::int32_t>(cache->Position());
  FModified = true;
  FDataSet->FieldValueChanged(FField, FBuffer);
  return count;
}

std::int64_t TKxBlobStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  switch (AOrigin) {
    case soBeginning:
      FPosition = static_cast<std::int32_t>(AOffset);
      break;
    case soCurrent:
      FPosition = static_cast<std::int32_t>(FPosition + AOffset);
      break;
    case soEnd:
      // With a size of 10 and an offset of -4 the position becomes 6. Nothing is clamped here.
      FPosition = static_cast<std::int32_t>(Size() + AOffset);
      break;
  }
  return FPosition;
}

std::int64_t TKxBlobStream::Size() { return FOpened ? Cache()->Size() : 0; }

void TKxBlobStream::Truncate() {
  if (FMode == bmRead) DatabaseErrorFmt(SFieldReadOnly, {FField->DisplayName()}, FDataSet);
  if (!FOpened) return;
  Cache()->SetSize(FPosition < 0 ? 0 : FPosition);
  FModified = true;
}

void WriteBlobToBusinessData(IKxBusinessData* AObject, const String& AFieldName, TStream& ABlob) {
  TStringList names;
  names.Add(AFieldName);
  TKxParameters values;
  // The object supplies the parameter, so its class tells how the blob is loaded; a parameter of
  // another class keeps the value it came with.
  AObject->GetFields(&names, &values);
  TKxParameter* param = values.ParamByName(AFieldName);
  if (auto* raw = dynamic_cast<TKxRawParameter*>(param)) {
    raw->LoadDataFromStream(ABlob);
  } else if (auto* memo = dynamic_cast<TKxCustomMemoParameter*>(param)) {
    memo->LoadDataFromStream(ABlob);
  }
  AObject->SetFieldValues(&values);
}

}  // namespace kx
