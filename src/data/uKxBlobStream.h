// The stream the framework datasets hand out for blob fields: it reads and writes the blob cache
// that the record buffer keeps for each blob field, tells the dataset of every write, and in a
// dataset whose records are business objects writes the finished blob back into the current object.
//
// Choices of this build:
// - A stream positioned before the start (a negative Seek) neither reads nor writes.
// - The object datasets answer the current object through TKxBlobStreamObjectSource, a mix-in of
//   this unit, so the stream needs nothing above the framework dataset base.
#pragma once

#include <cstdint>

#include "bo/iBusinessObjects.h"
#include "platform/db/DB.h"

namespace kx {

class TKxCustomDataSet;

// What the blob stream asks of a dataset whose records are business objects.
class TKxBlobStreamObjectSource {
 public:
  // The business data of the current record's object; nil when there is none.
  virtual Ref<IKxBusinessData> GetBlobStreamObject() = 0;

 protected:
  ~TKxBlobStreamObjectSource() = default;
};

class TKxBlobStream : public TStream {
 public:
  // In dsFilter raises "Cannot access field '%s' in a filter"; bmWrite empties the blob at once.
  TKxBlobStream(TBlobField* AField, TBlobStreamMode AMode);
  ~TKxBlobStream() override;
  String ClassName() const override { return u"TKxBlobStream"; }

  // bmWrite raises "Field '%s' cannot be read"; 0 when not opened.
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  // bmRead raises "Field '%s' cannot be modified"; nothing is written when not opened.
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() override;
  void Truncate();
  bool Opened() const { return FOpened; }

 private:
  TStream* Cache() const;

  TBlobField* FField;
  TKxCustomDataSet* FDataSet;
  TRecordBuffer FBuffer = nullptr;
  TBlobStreamMode FMode;
  std::int32_t FFieldNo;
  bool FOpened = false;
  bool FModified = false;
  std::int32_t FPosition = 0;
};

// Loads the blob into the object's parameter of the field's name when that is a raw or memo
// parameter, and stores the set back into the object.
void WriteBlobToBusinessData(IKxBusinessData* AObject, const String& AFieldName, TStream& ABlob);

}  // namespace kx
