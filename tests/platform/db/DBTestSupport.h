// What the data-set tests share: a filled array data set and a link that records what
// reaches it, together with the data set's own events, in one log.
#pragma once

#include <string>
#include <vector>

#include "fakes/ArrayDataSet.h"
#include "platform/db/DB.h"

namespace kx::test {

// "<class>: <message>" of the exception AAction raises; "<no exception>" when it returns.
template <class F>
String ExceptionText(F&& AAction) {
  // Catches only exceptions derived from Exception; others pass through and fail the calling test.
  try {
    AAction();
  } catch (const Exception& e) {
    return e.ClassName() + u": " + e.Message();
  }
  return u"<no exception>";
}

// "ID" (integer) and "Name" (string of 20), rows 1..ACount named "Row <n>".
inline void FillDataSet(TArrayDataSet& AData, int ACount) {
  // Expects a closed data set without definitions, since the fields are created from these two
  // when it opens.
  AData.FieldDefs().Add(u"ID", ftInteger);
  AData.FieldDefs().Add(u"Name", ftString, 20);
  AData.Open();
  for (int i = 1; i <= ACount; ++i) AData.AppendRecord({i, String(u"Row ") + IntToStr(i)});
  // Appending leaves the last row current. Tests count on starting at row 1, so that a single Next
  // reaches ID 2.
  AData.First();
}

// The overrides only write to the log, except DataEvent, which also passes the event on. The log
// belongs to the caller and must outlive the link.
class TRecordingLink : public TDataLink {
 public:
  explicit TRecordingLink(std::vector<std::string>& ALog) : fLog(ALog) {}
  // Distance of the latest scroll only; the log holds them all.
  int ScrolledBy = 0;

 protected:
  // Logs the one event that has no override of its own here, then hands every event to the base,
  // which must still see them for the link to work.
  void DataEvent(TDataEvent AEvent, std::intptr_t AInfo) override {
    if (AEvent == deDisabledStateChange) fLog.push_back("DisabledStateChange(" + std::to_string(AInfo) + ")");
    TDataLink::DataEvent(AEvent, AInfo);
  }
  void ActiveChanged() override { fLog.push_back(Active() ? "ActiveChanged(on)" : "ActiveChanged(off)"); }
  void CheckBrowseMode() override { fLog.push_back("CheckBrowseMode"); }
  void DataSetChanged() override { fLog.push_back("DataSetChanged"); }
  void DataSetScrolled(int ADistance) override {
    ScrolledBy = ADistance;
    fLog.push_back("DataSetScrolled(" + std::to_string(ADistance) + ")");
  }
  void EditingChanged() override { fLog.push_back(Editing() ? "EditingChanged(on)" : "EditingChanged(off)"); }
  void LayoutChanged() override { fLog.push_back("LayoutChanged"); }
  // A null field stands for the whole record and is logged without a name.
  void RecordChanged(TField* AField) override {
    fLog.push_back(AField == nullptr ? "RecordChanged" : "RecordChanged(" + StringToUtf8(AField->FieldName()) + ")");
  }
  void UpdateData() override { fLog.push_back("UpdateData"); }
  // Dereferences both pointers, so the event must carry a field.
  void FocusControl(TField** AField) override {
    fLog.push_back("FocusControl(" + StringToUtf8((*AField)->FieldName()) + ")");
  }

 private:
  std::vector<std::string>& fLog;
};

// Puts the data set's Before/After events into the log.
class TEventRecorder {
 public:
  explicit TEventRecorder(std::vector<std::string>& ALog) : fLog(ALog) {}

  // Replaces handlers already set on these events. They are bound to this object, so it must stay
  // alive as long as the data set can raise them.
  void Attach(TDataSet& AData) {
// Pastes "On" before the event name to find the method, so an event listed here needs a KX_HANDLER
// line below. OnNewRecord is therefore handled by OnOnNewRecord.
#define KX_RECORD(Event) AData.Event = TDataSetNotifyEvent::Of<&TEventRecorder::On##Event>(this)
    KX_RECORD(BeforeOpen);
    KX_RECORD(AfterOpen);
    KX_RECORD(BeforeClose);
    KX_RECORD(AfterClose);
    KX_RECORD(BeforeInsert);
    KX_RECORD(AfterInsert);
    KX_RECORD(BeforeEdit);
    KX_RECORD(AfterEdit);
    KX_RECORD(BeforePost);
    KX_RECORD(AfterPost);
    KX_RECORD(BeforeCancel);
    KX_RECORD(AfterCancel);
    KX_RECORD(BeforeDelete);
    KX_RECORD(AfterDelete);
    KX_RECORD(BeforeScroll);
    KX_RECORD(AfterScroll);
    KX_RECORD(OnNewRecord);
#undef KX_RECORD
  }

// Logs the bare event name without the pasted "On", so the entries read "BeforeOpen" or
// "OnNewRecord".
#define KX_HANDLER(Event) \
  void On##Event(TDataSet*) { fLog.push_back(#Event); }
  KX_HANDLER(BeforeOpen)
  KX_HANDLER(AfterOpen)
  KX_HANDLER(BeforeClose)
  KX_HANDLER(AfterClose)
  KX_HANDLER(BeforeInsert)
  KX_HANDLER(AfterInsert)
  KX_HANDLER(BeforeEdit)
  KX_HANDLER(AfterEdit)
  KX_HANDLER(BeforePost)
  KX_HANDLER(AfterPost)
  KX_HANDLER(BeforeCancel)
  KX_HANDLER(AfterCancel)
  KX_HANDLER(BeforeDelete)
  KX_HANDLER(AfterDelete)
  KX_HANDLER(BeforeScroll)
  KX_HANDLER(AfterScroll)
  KX_HANDLER(OnNewRecord)
#undef KX_HANDLER

 private:
  // Given the same vector as a TRecordingLink, it shows how events and link notifications
  // interleave.
  std::vector<std::string>& fLog;
};

}  // namespace kx::test
