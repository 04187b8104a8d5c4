/*
 * Builds the entity and action values and moves action items and results over the wire. An action
 * item gathers parameters and batch rows, supplies the cache key of its command, is written with
 * Serialize and rebuilt with Deserialize; a result travels the same way. Both pairs must keep one
 * field order, because the values are written without names. Parameter, batch and result buffers
 * are reference counted, so copies of an item or result see the same rows.
 */
#include "backend/Backend.Db.Types.h"

#include <utility>

#include "core/iKRLBuffers.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {
constexpr StringView kDbTypesUnit = u"Backend.Db.Types";
}  // namespace

TEntityQueryField TEntityQueryField::Create(const String& AName, const Ref<IEntityQuery>& AQuery) {
  TEntityQueryField field;
  field.fName = AName;
  field.fQuery = AQuery;
  return field;
}

TEntityQuery::TEntityQuery(const TGUID& AClassId, const TGUID& APersistClassId, TVec<TEntityQueryField> AFields)
    : fClassId(AClassId), fPersistClassId(APersistClassId), fFields(std::move(AFields)) {}

Ref<IEntityQuery> TEntityQuery::Create(const TGUID& AClassId, const TGUID& APersistClassId,
                                       TVec<TEntityQueryField> AFields) {
  return MakeRef<TEntityQuery>(AClassId, APersistClassId, std::move(AFields));
}

TEntityValuesField TEntityValuesField::Create(const String& AName, const TMaybe<Ref<IEntityValues>>& AValues) {
  TEntityValuesField field;
  field.fName = AName;
  field.fValues = AValues;
  return field;
}

TEntityValues::TEntityValues(Ref<IRc<TKxRowBuffer>> ABuffer, TEntityProc AAfterLoad, TVec<TEntityValuesField> AFields)
    : fBuffer(std::move(ABuffer)), fAfterLoad(std::move(AAfterLoad)), fFields(std::move(AFields)) {}

Ref<TEntityValues> TEntityValues::Create(const Ref<IRc<TKxRowBuffer>>& ABuffer, const TEntityProc& AAfterLoad,
                                         const TVec<TEntityValuesField>& AFields) {
  return MakeRef<TEntityValues>(ABuffer, AAfterLoad, AFields);
}

// The lookup result is kept even when it is -1, so a buffer without the field is searched once.
// Because the index is kept, the field order of the buffer must not change after the first call.
int TEntityValues::GetObjIdIndex() {
  if (fObjIdIndex.IsNothing()) fObjIdIndex = TMaybe<int>::Create(false, fBuffer->Get()->Structure()->FindField(u"ID"));
  return fObjIdIndex.fValue;
}

// Rows without an "ID" field can still be carried as values; the assertion stops a request for the
// identifier before a negative index reaches the buffer.
String TEntityValues::GetObjId() {
  const int index = GetObjIdIndex();
  Assert(index >= 0, kDbTypesUnit, __LINE__);
  return fBuffer->Get()->GetDataAsString(index);
}

TActionItem TActionItem::Create(const TGUID& APersistClassId, std::int32_t ACode, bool ATriggeredByUser) {
  TActionItem item;
  item.PersistClassId = APersistClassId;
  item.Code = ACode;
  item.Params = TRc<TKxInputRowBuffer>::New(new TKxInputRowBuffer);
  item.TriggeredByUser = ATriggeredByUser;
  return item;
}

// The buffer stays owned by the item and may be shared with copies made earlier, so fields that
// AProc adds show up in those copies too.
void TActionItem::WithParams(const TProcRef<TKxInputRowBuffer*>& AProc) {
  if (!Params) Params = TRc<TKxInputRowBuffer>::New(new TKxInputRowBuffer);
  AProc(Params->Get());
}

void TActionItem::WithBatchRows(const TProcRef<TKxBatchRowsBuffer*>& AProc) {
  if (!BatchRows) BatchRows = TRc<TKxBatchRowsBuffer>::New(new TKxBatchRowsBuffer);
  AProc(BatchRows->Get());
}

// The structure is taken from AData just when the buffer is made here. A batch whose buffer came
// from WithBatchRows must have received its structure from that caller before a row is added.
// Later rows are filled into the same structure, so their parameters should keep the fields of the
// first.
void TActionItem::AppendBatchRow(TKxParameters* AData) {
  if (!BatchRows) {
    BatchRows = TRc<TKxBatchRowsBuffer>::New(new TKxBatchRowsBuffer);
    BatchRows->Get()->CreateStructure(AData);
  }
  TKxBatchRowsBuffer* rows = BatchRows->Get();
  rows->NewRow();
  rows->FillFromParameters(AData);
}

// A batch buffer can exist without rows, so its presence alone does not answer the question.
bool TActionItem::HasAnyBatchRow() const { return BatchRows && BatchRows->Get()->RowCount() > 0; }

// With code 7 and object id "A5" the key is the packed class followed by "-17A5" when AUseObjId is
// set and by "-17" when it is not; without an object id it ends in "07". An id that is present but
// empty still selects "-1" and adds no text.
String TActionItem::Key(bool AUseObjId) const {
  String key = KRLGuid::Pack(PersistClassId) + (ObjId.IsJust() ? u"-1" : u"0") + IntToStr(Code);
  if (AUseObjId && !ObjId.fValue.empty()) key += ObjId.fValue;
  return key;
}

void TActionItem::Serialize(IKxTCPWriter* AWriter) const {
  AWriter->WriteGuid(PersistClassId);
  AWriter->WriteInteger(Code);
  Assert(static_cast<bool>(Params), kDbTypesUnit, __LINE__);
  Params->Get()->NetSaveS(AWriter);
  // A presence flag goes before each optional part, so the reader knows whether an identifier or a
  // batch follows.
  AWriter->WriteBoolean(ObjId.IsJust());
  if (ObjId.IsJust()) AWriter->WriteString(ObjId.fValue);
  AWriter->WriteBoolean(static_cast<bool>(BatchRows));
  if (BatchRows) BatchRows->Get()->NetSaveS(AWriter);
  AWriter->WriteBoolean(CheckOneRowAffected);
  AWriter->WriteString(SQL);
  AWriter->WriteInteger(DataSizeLimit);
  AWriter->WriteBoolean(UnstableInputParameters);
}

void TActionItem::Deserialize(IKxTCPReader* AReader) {
  PersistClassId = AReader->ReadGuid();
  Code = AReader->ReadInteger();
  // A new buffer is made instead of loading into the current one, which copies of this item may
  // share.
  Params = TRc<TKxInputRowBuffer>::New(new TKxInputRowBuffer);
  Params->Get()->NetLoad(AReader);
  // Cleared before the flag is read, so an item that is read into twice does not keep the
  // identifier of its earlier content; the batch below is reset for the same reason.
  ObjId = TMaybe<String>();
  if (AReader->ReadBoolean()) ObjId = TMaybe<String>::Create(false, AReader->ReadString());
  BatchRows = nullptr;
  if (AReader->ReadBoolean()) {
    BatchRows = TRc<TKxBatchRowsBuffer>::New(new TKxBatchRowsBuffer);
    BatchRows->Get()->NetLoad(AReader);
  }
  CheckOneRowAffected = AReader->ReadBoolean();
  SQL = AReader->ReadString();
  DataSizeLimit = AReader->ReadInteger();
  UnstableInputParameters = AReader->ReadBoolean();
}

TActionResult TActionResult::Create(const Ref<IRc<TKxParamMultiRowsBuffer>>& ARows, std::int32_t ARowsAffected,
                                    bool AIsSelect, std::int32_t ADataSizeLimit, const String& AHoldSQLCommandID) {
  TActionResult result;
  result.Rows = ARows;
  result.RowsAffected = ARowsAffected;
  result.IsSelect = AIsSelect;
  result.DataSizeLimit = ADataSizeLimit;
  result.HoldSQLCommandID = AHoldSQLCommandID;
  return result;
}

// Rows is nil here, so the value needs a row buffer before it can go through Serialize.
TActionResult TActionResult::Empty() { return Create(nullptr, 0, false, 0, String()); }

void TActionResult::Serialize(IKxTCPWriter* AWriter) const {
  Assert(static_cast<bool>(Rows), kDbTypesUnit, __LINE__);
  Rows->Get()->NetSaveS(AWriter);
  AWriter->WriteInteger(RowsAffected);
  AWriter->WriteBoolean(IsSelect);
  // The hold identifier goes before the size limit, the reverse of their order in Create;
  // Deserialize relies on this order.
  AWriter->WriteString(HoldSQLCommandID);
  AWriter->WriteInteger(DataSizeLimit);
}

void TActionResult::Deserialize(IKxTCPReader* AReader) {
  Rows = TRc<TKxParamMultiRowsBuffer>::New(new TKxParamMultiRowsBuffer);
  Rows->Get()->NetLoad(AReader);
  RowsAffected = AReader->ReadInteger();
  IsSelect = AReader->ReadBoolean();
  HoldSQLCommandID = AReader->ReadString();
  DataSizeLimit = AReader->ReadInteger();
}

}  // namespace kx
