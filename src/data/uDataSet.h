// The base of every framework dataset that presents business data to data-aware controls: the
// layout of a record buffer (data fields, calculated fields, a per-record blob cache, record
// information, bookmark) with the reading and writing of field values in it, the calculated-field
// snapshot that lets only real changes of calculated fields be notified, the filter hook, the
// master/detail link, the dataset and row parameters through which descendants move values
// between business data and record buffers, the profiling bracket and the "DataSet" log lines.
//
// Choices of this build:
// - Sizes are computed in size_t. A record buffer whose whole size (not only its data-field area)
//   would pass 65535 bytes is refused with the record-size text, so every 16-bit offset is exact.
// - A field write in a state without a record buffer (dsSetKey, dsInternalCalc) is refused with
//   "Dataset not in edit or insert mode" before anything is validated or written.
// - A component that offers the form-provider interface answers the form it provides, before the
//   form and frame rules are asked; a frame's parent control is searched by the same rules.
// - Whether a master object dataset is in its refresh-current-item mode is asked through the
//   virtual IsRefreshCurrentItemMode, which the object dataset answers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/iProfiler.h"
#include "app/uLogs.h"
#include "bo/uDbUtil.h"
#include "persist/uKxParameters.h"
#include "platform/db/DB.h"

namespace kx {

class TCustomForm;
class TKxCustomDataSet;

inline constexpr StringView SKxRecordSizeExceeded =
    u"Bola prekročená max. veľkosť alokovanej pamäti pre riadok datasetu.\r\n"
    u"K tejto situácii môže dôjsť, pokiaľ select dopyt vracia viac stĺpcov s text. výrazmi.\r\n"
    u"Pokiaľ bola použitá konštrukcia pre vrátenie všetkých stĺpcov (select * from ...), je vhodné vrátiť len "
    u"stĺpce, ktoré sú skutočne potrebné.\r\n"
    u"Pokiaľ sa vracajú len stĺpce, ktoré sú potrebné, pretypujte stĺpce pomocou CAST funkcie na text. typ s "
    u"určenou dĺžkou.";
inline constexpr StringView SKxUnknownDataSetState = u"Neznámy stav datasetu pri volaní GetFieldData";
inline constexpr StringView SKxDataSetLogName = u"DataSet";

// The framework's database error with the code it was raised with.
class EKxDatabaseError : public EDatabaseError {
 public:
  EKxDatabaseError(StringView AMessage, std::int32_t AErrorCode) : EDatabaseError(AMessage), fErrorCode(AErrorCode) {}
  String ClassName() const override { return u"EKxDatabaseError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EKxDatabaseError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
  std::int32_t ErrorCode() const { return fErrorCode; }

 private:
  std::int32_t fErrorCode;
};

using TKxCustomDataSetEvent = TMethodEvent<TKxCustomDataSet*>;

// The link of a detail dataset to its master: it keeps the master's key values last seen and
// refreshes the detail when they change.
class TKxMasterDataLink : public TDataLink {
 public:
  explicit TKxMasterDataLink(TKxCustomDataSet* ADataSet);
  ~TKxMasterDataLink() override;
  String ClassName() const override { return u"TKxMasterDataLink"; }

  // Clears AParams, then, with an active master, adds a parameter made from each master field
  // MasterFields names, in order.
  void FillMasterParams(TKxParameters* AParams) const;
  const TKxParameters& MasterFieldValues() const { return *fMasterFields; }

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(TField* AField) override;

 private:
  TKxCustomDataSet* fDataSet;
  std::unique_ptr<TKxParameters> fMasterFields;
};

class TKxCustomDataSet : public TKxCommonDataSet, public IKxProfilerProperty {
  KX_PUBLISHED(TKxCustomDataSet)
 public:
  explicit TKxCustomDataSet(TComponent* AOwner);
  ~TKxCustomDataSet() override;

  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  // The row parameter set through which descendants move a record's values.
  virtual TKxParameters* Row() = 0;
  TKxParameters* DataParams() const { return fDataParams.get(); }
  // Copies AValue into the owned set.
  virtual void SetDataParams(const TKxParameters* AValue);
  TDataSource* MasterSource() const { return GetDataSource(); }
  // A data source linked to this dataset raises "Circular datalinks are not allowed".
  virtual void SetMasterSource(TDataSource* AValue);
  String MasterFields() const { return fMasterFields; }
  // Only while inactive. The names are separated by any of ";", ",", blank, CR and LF.
  void SetMasterFields(const String& AValue);
  // The names MasterFields lists, empty pieces skipped.
  std::vector<String> MasterFieldNames() const;
  TObject* DataPointer() const { return fDataPointer; }
  void SetDataPointer(TObject* AValue) { fDataPointer = AValue; }
  bool DirectFieldReading() const { return fDirectFieldReading; }
  void SetDirectFieldReading(bool AValue) { fDirectFieldReading = AValue; }
  // Whether this dataset, as a master, counts every record change as a change of its key values.
  virtual bool IsRefreshCurrentItemMode() const { return false; }

  TDataSource* GetDataSource() const override;

  // The record-buffer layout, computed when opening (true) and dropped when closing (false).
  void InitRecordLayout(bool AOpen);
  std::uint16_t RecordSize() const { return FRecordSize; }
  std::uint16_t BlobCacheOfs() const { return FBlobCacheOfs; }
  std::uint16_t RecInfoOfs() const { return FRecInfoOfs; }
  std::uint16_t BookmarkOfs() const { return FBookmarkOfs; }
  std::uint16_t RecBufSize() const { return FRecBufSize; }
  // The offset of a data field in the data-field area, -1 without a layout.
  std::int32_t FieldOffset(const TField* AField) const;

  // The record buffer that field reads and writes address in the present state.
  virtual bool GetActiveRecBuf(TRecordBuffer& ARecBuf) const;

  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  bool GetFieldData(const TField* AField, void* ABuffer, bool ANativeFormat = true) const override;
  void SetFieldData(TField* AField, const void* ABuffer, bool ANativeFormat = true) override;

  // The filter event on a buffer; true when there is no filter.
  virtual bool RecordFilter(TRecordBuffer ABuffer);
  // The filter event on the current record, without any state change.
  bool IsCurrentRecordAccepted();

  // A TKxBlobStream on the field, which must be a blob field ("Invalid class typecast" otherwise).
  std::unique_ptr<TStream> CreateBlobStream(TField* AField, TBlobStreamMode AMode) override;
  // The buffer's cached stream of a blob field, created when missing.
  TStream* BlobCacheStream(const TField* AField, TRecordBuffer ABuffer);
  void FreeBlobCache(TRecordBuffer ABuffer);

  // Record buffer to parameters (by field name) and back; see the unit's source.
  void BufferToParams(TKxParameters* AParams, TRecordBuffer ABuffer, bool AWithBlobs);
  void ParamsToBuffer(TKxParameters* AParams, TRecordBuffer ABuffer, bool AWithBlobs, bool ANotifyChanges);

  // The form on which the dataset's dialogs and messages are shown.
  virtual TCustomForm* FindParentForm();

  // IKxProfilerProperty
  Ref<IKxProfiler> GetProfiler() override;
  void SetProfiler(const Ref<IKxProfiler>& AValue) override { fProfiler = AValue; }
  void ProfilerEnter(const String& AMethod);
  void ProfilerExit(const String& AMethod);
  // One line in the "DataSet" log.
  void LogEvent(TKxFineLogLevel ALevel, const String& AMethod, const String& AText);

  // Raises EKxDatabaseError, the message prefixed by "<name>: " for a named component.
  [[noreturn]] static void RaiseDatabaseError(StringView AMessage, const TComponent* AComponent,
                                              std::int32_t AErrorCode);

 protected:
  // The blob stream runs the field-change hook after each write.
  friend class TKxBlobStream;

  // Called after a data field was written in dsEdit, dsInsert or dsSetKey.
  virtual void FieldValueChanged(TField* AField, TRecordBuffer ARecBuf);
  // Called by the field read just before a data field's bytes are copied out of the buffer; a
  // descendant that reads fields directly from its business data refreshes them here.
  virtual void DirectReadField(const TField* AField, std::uint8_t* AData);
  // The bookmark offset and the whole size from the record-information offset and bookmark size.
  virtual void InitBookmarkOffsets();

  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& ABuffer) override;
  void InitRecord(TRecordBuffer ABuffer) override;
  void InternalInitRecord(TRecordBuffer ABuffer) override;
  void ClearCalcFields(TRecordBuffer ABuffer) override;
  std::size_t GetRecordSize() const override { return FRecordSize; }
  void GetBookmarkData(TRecordBuffer ABuffer, std::uint8_t* AData) const override;
  void SetBookmarkData(TRecordBuffer ABuffer, const std::uint8_t* AData) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer ABuffer) const override;
  void SetBookmarkFlag(TRecordBuffer ABuffer, TBookmarkFlag AFlag) override;
  void InternalSetToRecord(TRecordBuffer ABuffer) override;
  void InternalAddRecord(TRecordBuffer, bool) override {}
  void InternalRefresh() override;
  void InternalHandleException() override;
  void CloseBlob(TField*) override {}

 private:
  void CheckWholeRecordSize(std::size_t ASize) const;

  std::unique_ptr<TKxMasterDataLink> fMasterLink;
  String fMasterFields;
  TObject* fDataPointer = nullptr;
  std::uint16_t FRecordSize = 0;
  std::uint16_t FBookmarkOfs = 0;
  std::uint16_t FRecInfoOfs = 0;
  std::uint16_t FBlobCacheOfs = 0;
  std::uint16_t FRecBufSize = 0;
  std::vector<std::int32_t> fOffsets;
  TRecordBuffer fFilterBuffer = nullptr;
  std::unique_ptr<TKxParameters> fDataParams;
  bool fDirectFieldReading = false;
  std::vector<std::uint8_t> fOldCalcFieldsBuffer;
  std::int32_t fRecursionCnt = 0;
  bool fWithChangeFields = false;
  Ref<IKxProfiler> fProfiler;
};

// True when the dataset has no persistent fields.
bool GetDefaultFields(TDataSet* ADataSet);

// The "DataSet" log all framework datasets write to; nil outside the datasets layer's lifetime.
TKxMonitorLog* DataSetLog();
// Replaces the log (tests record the lines); returns the one in place before.
TKxMonitorLog* SetDataSetLog(TKxMonitorLog* ALog);
// Creates the "DataSet" log (configuration reading on) and frees it; a counter guards both. The
// log is made only while the application layer's logs run; without them the datasets log nothing.
void InitializeDataSet();
void FinalizeDataSet();

}  // namespace kx
